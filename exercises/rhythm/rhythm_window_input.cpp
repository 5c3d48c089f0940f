// What the pupil gives the rhythm window: the keys of the computer keyboard,
// the shortcut commands of the MIDI keyboard and the shortcut helper, the
// exercise buttons, the metronome button and the clicks on the header's
// labels; leaving the window stops the tapping.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "controls/context_help.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "foundation/numbers.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

void TForm_Pulsaro::ShowShortCutHelper() {
  TForm_ShortCut* helper = Dialogs().ShortCut;
  if (!helper) return;
  // The window keeps the keyboard (also while its own activation is on its
  // way), where a window system activates what it shows.
  const QWidget* active = QApplication::activeWindow();
  const bool keep = isVisible() && (active == nullptr || active == this);
  PlaceShortCutHelper();
  KeepAboveOwner(helper, this);
  helper->show();
  helper->raise();
  if (keep) activateWindow();
}

void TForm_Pulsaro::PlaceShortCutHelper() {
  if (!dialogs_ || !Dialogs().ShortCut) return;
  TForm_ShortCut* helper = Dialogs().ShortCut;
  const QRect frame = frameGeometry();
  helper->move(helper->x(), frame.top() + frame.height() - helper->height() - static_cast<int>(Round(panel_->height() * 0.17)));
}

void TForm_Pulsaro::LeaveWindow() {
  // Leaving the window ends the tapping and the metronome; the clock waits.
  if (trainingOn_) StopTraining();
  Canvas->StopMetronome();
  Clock->Stop();
}

void TForm_Pulsaro::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return KeyCommand(13);
  if (event->key() == Qt::Key_F11) return KeyCommand(122);
  if (event->key() == Qt::Key_F1) {
    // The value chooser takes no focus: F1 with the pointer over it is its help.
    TForm_ValSelect* box = dialogs_ ? Dialogs().ValSelect.data() : nullptr;
    if (box && box->isVisible() && box->frameGeometry().contains(QCursor::pos())) {
      const int context = box->Help->ContextAt(box->mapFromGlobal(QCursor::pos()));
      box->Help->Request(context > 0 ? context : TForm_ValSelect::kWindowHelp);
      return;
    }
    return OpenPageHelp();
  }
  TExerciseWindow::keyPressEvent(event);
}

bool TForm_Pulsaro::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ActivationChange && dialogs_ && watched == Dialogs().ShortCut.data()) {
    if (constructed_ && !closing_ && Canvas && !Dialogs().ShortCut->isActiveWindow() && !isActiveWindow())
      LeaveWindow();
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Edit_NumBar) {
      ShowDisplaySettings();
      return true;
    }
    if (watched == Label_SerieName) {
      SaveSeriesClick();
      return true;
    }
    if (watched == Label_PatName && Label_PatName->cursor().shape() == Qt::PointingHandCursor) {
      if (Dialogs().Pattern) Dialogs().Pattern->SaveClick();
      return true;
    }
  }
  return TExerciseWindow::eventFilter(watched, event);
}

void TForm_Pulsaro::OnExerciseButton(WParam tag, LParam state) {
  if (paused_ || closing_) return;
  switch (tag) {
    case 1:
      if (state == 4 || trainingOn_) {
        StopTraining();
        CommandButton->SetState(1);
        Canvas->PlayCopy();
      } else {
        CommandClick();
      }
      break;
    case 2:
      // Leaving a cycle keeps the pupil's place in it.
      if (CurriculumMode()) StoreCycleState();
      else close();
      break;
    case 3: SolutionClick(); break;
    case 4: Canvas->PausePlayback(); break;
    case 5: Canvas->ResumePlayback(); break;
    case 6: NextClick(); break;
    case 8: CorrectClick(); break;
    case 9: TrainingClick(); break;
    case 12: StopTraining(); break;
    case 13: BackToHome(); break;
    case 14: Canvas->PlayCopy(); break;
    default: break;
  }
}

void TForm_Pulsaro::KeyCommand(int key) {
  switch (key) {
    case 13:  // Enter: the tapping armed, or stopped (the armed button's right click)
      if (activity_ != 1) break;
      if (commandState_ != 0) TrainingButton->PressTab();
      else TrainingButton->PressEnter();
      break;
    case 8:
    case 187: ShortcutCommand(key, 0); break;
    case 122:
      // In reading F11 shows or hides the shortcut helper, as its legend says.
      if (activity_ == 1 && Menu_Assistant && Menu_Assistant->isVisible()) AssistantClick();
      else OpenPageHelp();
      break;
    default: break;
  }
}

void TForm_Pulsaro::ShortcutCommand(int command, LParam l) {
  if (activity_ != 1) return;
  switch (command) {
    case 8:  // play the series, or make one first
      if (Canvas->List.Count > 0 || !patternAvailable_) {
        CommandButton->Press();
      } else if (!generating_) {
        GenerateSeries();
        ShortCutHelperShowIdle();
      }
      break;
    case 13:  // a white key of the MIDI keyboard: the training button
      if (commandState_ != 0) {
        TrainingButton->PressTab();
        if (l == 13) ShortCutHelperShowIdle();
      } else {
        TrainingButton->PressEnter();
      }
      break;
    case 187: CommandButton->Press(); break;
    default: break;
  }
}

void TForm_Pulsaro::OnTicTac(WParam code) {
  // While a series plays or is tapped the button only silences or sounds the
  // metronome, whose beat goes on.
  const bool busy = Canvas->Player().Playing() || trainingOn_;
  TRhythmMetronome& metronome = Canvas->Metronome();
  if (code == 10) {
    if (Canvas->Player().Paused()) {
      TicTacButton->DrawIdle();
    } else if (busy) {
      metronome.SetMuted(!metronome.Muted());
      TicTacButton->DrawTick();
    } else {
      Canvas->StartMetronome();
    }
  } else if (code == 11) {
    if (busy) {
      metronome.SetMuted(!metronome.Muted());
      if (metronome.Muted()) TicTacButton->DrawIdle();
      else TicTacButton->DrawTick();
    } else {
      metronome.SetMuted(false);
      Canvas->StopMetronome();
    }
  }
}

}  // namespace vocaris
