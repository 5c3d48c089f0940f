// The interval window's answer input: the keys of the tables, the MIDI
// keyboards, the pointer over the tables and the clicks on the window's labels.
#include "exercises/intervals/interval_window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "controls/bouton.h"
#include "controls/dial_vocar_form.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_keys.h"
#include "exercises/intervals/interval_results.h"
#include "exercises/intervals/interval_window_parts.h"
#include "foundation/dial_vocar.h"
#include "foundation/language.h"
#include "notation/pitch_naming.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "shell/popup_menu.h"
#include "sound/midi_input.h"

namespace vocaris {

// Answers with the cell as if it had been clicked. A right answer shows its mark for delayMs and
// is then cleared here; a wrong one keeps its mark until the next key. Closed cells, cells without
// an interval and keys pressed before the first question do nothing.
void TForm_Spanivo::KeyAnswer(int col, int row, int delayMs) {
  TSpanivoTableau* t = IntervalTable();
  if (!t || !t->Grid.IsDataCell(col, row)) return;
  const TCellule& cell = t->Grid.Cell(col, row);
  if (!cell.Open || cell.Interval == 0 || t->Engine->QuestionCount == 0) return;
  // Read before the answer is marked, so that it tells whether the interval had been tried before
  // this key.
  const bool already = TriedIntervals[cell.Interval];
  if (already && t->Grid.Marked) t->ClearAnswerMark();
  // Clearing a mark or marking an answer can lead to another table or to none, so t is compared
  // with the current table before each further use.
  if (IntervalTable() != t) return;
  if (!t->Engine->Solved) {
    // The mark of the last answer (a wrong key answer waits here) goes first.
    if (t->Grid.Marked) t->ClearAnswerMark();
    if (IntervalTable() != t) return;
    t->MarkAnswer(col, row);
    if (NextPressCount > 0) --NextPressCount;
    pendingCol_ = col;
    pendingRow_ = row;
  }
  // Holds only when this key has just solved the question with an interval not tried before.
  if (IntervalTable() == t && !already && t->Engine->Solved && t->Grid.Marked) {
    Sleep(delayMs);
    t->ClearAnswerMark();
    pendingCol_ = pendingRow_ = 255;
  }
}

void TForm_Spanivo::ToggleIntervalAt(int col, int row) {
  TSpanivoTableau* t = IntervalTable();
  if (!t || col < 2 || row < 2 || !t->Grid.IsDataCell(col, row)) return;
  const TCellule& cell = t->Grid.Cell(col, row);
  if (cell.Interval == 0) return;
  // Closing needs at least three open cells, so two always remain open to choose between.
  if (cell.Open && t->Grid.CountOpenCells() < 3) return;
  // cell refers to the grid itself and changes with the toggle, so the old state and the interval
  // are copied first.
  const bool wasOpen = cell.Open;
  const int interval = cell.Interval;
  t->ToggleInterval(interval);
  // The settings follow only a toggle that took effect. Interval 5 flips bit 4 (0x10); intervals
  // above 16 have no bit in the 16-bit mask.
  if (t->Grid.Cell(col, row).Open != wasOpen && interval >= 1 && interval <= 16)
    settings_.IESelect ^= static_cast<uint16_t>(1u << (interval - 1));
}

// Returns true when the key is taken, and eventFilter then keeps it from the focused control.
// While paused or without a table every key is left to the controls.
bool TForm_Spanivo::KeyDown(uint16_t key) {
  if (!table_ || paused_) return false;
  if (DirectionTable()) return DirectionKey(key);
  TSpanivoTableau* t = IntervalTable();
  const TIntervalKey k = IntervalTableKey(key, InterfaceLanguage);
  using A = TIntervalKeyAction;
  switch (k.Action) {
    case A::AnswerInterval: {
      const auto [c, r] = CellOfInterval(k.Interval);
      KeyAnswer(c, r, k.DelayMs);
      return true;
    }
    case A::AnswerPointer:
      // Column or row 0 means that the pointer is off the table; the key is still taken, but
      // answers nothing.
      if (PointerCol == 0 || PointerRow == 0) return true;
      KeyAnswer(PointerCol, PointerRow, k.DelayMs);
      return true;
    case A::Command: CommandClick(); return true;
    case A::Harmonic:
      // The mode changes only if it is not already the one asked for, so repeating the key has no
      // effect. OpenIntervalCycle hides this button for a harmonic cycle, which also locks the
      // mode against the keys.
      if (Bouton_Melo->isVisible() && melodic_) ModeClick();
      return true;
    case A::Melodic:
      if (Bouton_Melo->isVisible() && !melodic_) ModeClick();
      return true;
    case A::ToggleMode:
      if (Bouton_Melo->isVisible()) ModeClick();
      return true;
    case A::Next:
      SetCommand(3, 74);
      CommandClick();
      return true;
    case A::ReplayPrevious: t->Engine->ReplayPrevious(); return true;
    case A::Replay:
      if (t->Engine->QuestionCount > 0) t->Engine->PlayQuestion();
      return true;
    case A::Transpose: Transpose(); return true;
    case A::ToggleInterval: ToggleIntervalAt(t->Grid.LastHoverCol, t->Grid.LastHoverRow); return true;
    default: return false;
  }
}

bool TForm_Spanivo::DirectionKey(uint16_t key) {
  TSensTableau* t = DirectionTable();
  // While an answer is still marked, any key acts as the command button and its own meaning is
  // ignored.
  if (t->Grid.Marked) {
    CommandClick();
    return true;
  }
  t->KeyAnswer = key == VK_UP || key == VK_DOWN;
  const TIntervalKey k = DirectionTableKey(key);
  using A = TIntervalKeyAction;
  TSpanivo& e = *t->Engine;
  // Column 2 is the downward answer and column 3 the upward one. Before the first question an
  // answer key presses the command button instead.
  auto answer = [&](int col, int delay) {
    if (e.QuestionCount == 0) {
      CommandClick();
      return;
    }
    t->MarkAnswer(col, 2);
    Sleep(delay);
    // Marking the answer may have ended the exercise, so the flag and the current table are both
    // checked before t is used again.
    if (!directionTableGone_ && DirectionTable() == t) t->ClearAnswerMark();
  };
  switch (k.Action) {
    case A::AnswerPointer:
      if (PointerCol < 2 || PointerRow < 2) return true;
      if (e.QuestionCount == 0) {
        CommandClick();
      } else if (!e.Solved) {
        // The pointer's column alone chooses the direction; the answer is marked in row 2
        // whichever data row the pointer is on.
        t->MarkAnswer(PointerCol, 2);
        Sleep(k.DelayMs);
        if (!directionTableGone_ && DirectionTable() == t) t->ClearAnswerMark();
      }
      return true;
    case A::AnswerDown: answer(2, k.DelayMs); return true;
    case A::AnswerUp: answer(3, k.DelayMs); return true;
    case A::Command: CommandClick(); return true;
    case A::Next:
      SetCommand(3, 74);
      CommandClick();
      return true;
    case A::ReplayPrevious: e.ReplayPrevious(); return true;
    case A::Replay:
      if (e.QuestionCount > 0) e.PlayQuestion();
      return true;
    case A::Transpose: Transpose(); return true;
    default: return false;
  }
}

void TForm_Spanivo::MidiInput(uint32_t message) {
  const auto note = MidiAnswerNote(message);
  if (!note) return;
  // The reference dialog (or any message of the system's dialog) is open:
  // the key sets the reference note.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = dynamic_cast<TForm_DialVocar*>(w);
    if (dialog && dialog->isVisible()) {
      // The note becomes the new reference and is not judged as an answer.
      ReferencePitchClass = PitchClassAndOctave(*note).PitchClass;
      dialog->CloseFromOutside();
      LabelPitREf->setText(SpanivoMsg(1174) + PitchClassName(ReferencePitchClass));
      LabelPitREf->adjustSize();
      return;
    }
  }
  // The octave is ignored, so a third and a tenth above the reference give the same cell. Adding
  // 12 handles a negative remainder: note 5 with reference 9 gives -4, then 8.
  const int pitchClass = ((int(*note) - ReferencePitchClass) % 12 + 12) % 12;
  if (TSpanivoTableau* t = IntervalTable()) {
    if (t->ExamplePlaying || t->Engine->QuestionCount == 0) return;
    const auto [c, r] = CellOfPitchClass(pitchClass);
    // A key whose interval is closed is not counted as an answer.
    if (t->Grid.Cell(c, r).Open) {
      t->MarkAnswer(c, r);
      if (IntervalTable() != t) return;
      Sleep(200);
      t->ClearAnswerMark();
      if (IntervalTable() != t) return;
    }
  }
  // Each input is started in its own try block, so one that fails does not keep the others from
  // starting.
  for (auto& in : midiInputs_) {
    try {
      in->Start();
    } catch (const EMidiInputError&) {
    }
  }
}

// Installed on the application: the window follows the pointer over its
// table, takes the keys of its controls and the clicks on its labels.
bool TForm_Spanivo::eventFilter(QObject* watched, QEvent* event) {
  if (table_ && watched == table_) {
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // Kept for the keys that answer with the cell under the pointer.
      PointerCol = table_->Grid.ColumnAt(at.x());
      PointerRow = table_->Grid.RowAt(at.y());
    } else if (event->type() == QEvent::Leave) {
      PointerCol = PointerRow = 0;
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      // The menu opens from the event loop, after this event has been handled. The position is
      // captured by value because the event no longer exists by then.
      QTimer::singleShot(0, this, [this, global] { PopupAt(global); });
    }
  }
  // The window sees every key of its controls first, as a form that
  // previews keys; a key it takes goes no further (the tempo box does not
  // get the digits that answer).
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    if (KeyDown(VirtualKeyCode(*static_cast<QKeyEvent*>(event), KeyboardLayoutForLanguage(InterfaceLanguage))))
      return true;
    return false;
  }
  if (watched == Panel321 && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      const bool withTable = table_ != nullptr;
      for (QAction* a : {Pop1, Pop2, Pop3, Pop4, Pop5}) a->setVisible(withTable);
      // Hidden with or without a table, which overrides the loop above for these two entries.
      Pop4->setVisible(false);
      Pop5->setVisible(false);
      Pop1->setText(SpanivoMsg(66));
      Pop2->setText(SpanivoMsg(82));
      Pop3->setText(SpanivoMsg(74));
      Pop6->setText(SpanivoMsg(withTable ? 95 : 84));
      Pop6->setVisible(true);
      for (QAction* sep : {N8, N9, N10, N11, N12}) sep->setVisible(false);
      PopupMenu1->PopupFrom(this, mouse->globalPosition().toPoint());
    }
  } else if (watched == Panel321 && event->type() == QEvent::MouseMove) {
    if (IntervalTable()) helpContext_ = 218;
    // The pointer has left the table: its hovered cell shows plain again.
    if (table_ && table_->Grid.PrevHoverCol != TTableGrid::kNone) {
      table_->HoverLeave();
      table_->Grid.PrevHoverCol = table_->Grid.PrevHoverRow = TTableGrid::kNone;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Label_Aide4) ShowDialogMessage(IntervalTable() ? 1215 : 1216);
    if (watched == Label_Aide5) ShowDialogMessage(IntervalTable() ? 1211 : 1217);
    if (watched == LabelPitREf) PitchRefer->trigger();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm_Spanivo::CreateMidiInputs() {
  // The old inputs are destroyed before the same devices are opened again.
  midiInputs_.clear();
  const uint32_t count = MidiInGetNumDevs();
  for (uint32_t i = 0; i < count; ++i) {
    auto input = std::make_unique<TMidiInput>();
    try {
      input->SetDeviceID(static_cast<uint16_t>(i));
      input->OwnerWindow = handle_;
      input->Open();
      input->Start();
    } catch (const EMidiInputError&) {
      // A keyboard that does not start gives no answers; the others still do.
    }
    // An input that failed is kept too, so MidiInput tries to start it again after an answer.
    midiInputs_.push_back(std::move(input));
  }
  midiInputsFreed_ = false;
}

void TForm_Spanivo::FreeMidiInputs() {
  midiInputs_.clear();
  // Tells inputs that were released from a computer without MIDI devices, since the list is empty
  // in both cases.
  midiInputsFreed_ = true;
}
}  // namespace vocaris
