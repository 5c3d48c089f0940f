// The intonation window's answer input: the one input message every answer
// comes through (the staff, the pad, the keyboards, a MIDI keyboard, a sung
// note), the full keyboard window, the pitch detector with its sound support,
// and the keyboard shortcuts with their help.
#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window_parts.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "foundation/dial_vocar.h"
#include "foundation/language.h"
#include "foundation/numbers.h"
#include "platform/key_codes.h"
#include "platform/window_messages.h"
#include "shell/filter_window.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

namespace {

// The keyboard shortcuts of an activity. Sung reading has its message; the
// tables carry none for the other activities, so the window writes its own.
QString JustavoShortcutHelp(TJustavoActivity activity, bool instrumentalDictation) {
  // Sung reading returns here, so the texts below serve the other activities. Interface language 1
  // gets English and any other gets French.
  if (activity == jaSungReading) return JustavoLines(1228);
  const bool english = InterfaceLanguage == 1;
  QStringList lines;
  if (activity == jaPadReading) {
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer over a note name and press",
                                  "Enter or A (slow), Q (medium) or W (fast): the name answers,",
                                  "then the next note comes.", "", "Space: hear the note again",
                                  "N: next question", "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris sur un nom de note et appuyer sur",
                                  "Entrée ou A (lent), Q (moyen) ou W (rapide) : le nom répond,",
                                  "puis la note suivante arrive.", "", "Espace : réentendre la note",
                                  "N : question suivante", "S : voir la solution"};
  } else if (activity == jaKeyboardReading || instrumentalDictation) {
    // Keyboard reading and dictation with the instrumental option share this text, because both
    // are answered on the keyboard window. The pad was tested first, so the option has no effect
    // on its help.
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer over a key of the keyboard and press",
                                  "Enter or A (slow), Q (medium) or W (fast): the key answers,",
                                  "then the next note comes.", "", "Space: hear the note again",
                                  "N: next question", "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris sur une touche du clavier et appuyer sur",
                                  "Entrée ou A (lent), Q (moyen) ou W (rapide) : la touche répond,",
                                  "puis la note suivante arrive.", "", "Espace : réentendre la note",
                                  "N : question suivante", "S : voir la solution"};
  } else {
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer at the height of the note on the staff",
                                  "and press Q or W: the note answers, and after a right answer",
                                  "the next note comes.", "", "Space or R: hear the note again",
                                  "D: hear the reference note", "G: hear the scale", "N: next question",
                                  "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris à la hauteur de la note sur la portée",
                                  "et appuyer sur Q ou W : la note répond, et après une bonne réponse",
                                  "la note suivante arrive.", "", "Espace ou R : réentendre la note",
                                  "D : entendre la note de référence", "G : entendre la gamme",
                                  "N : question suivante", "S : voir la solution"};
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---------------------------------------------------------------- input

void TForm_Justavo::HandleInput(WParam w, LParam l) {
  // The routing function gets a copy of the window's state and decides; this method carries the
  // decision out. Only repeatedKey is copied back from that state, and the other changes arrive as
  // flags of the route.
  TInputState state{Activity, Answered, paused_, LastKeyNote, RepeatedKey};
  const TInputRoute route = RouteStaffClick2(state, w, l);
  RepeatedKey = state.repeatedKey;
  switch (route.action) {
    case TInputAction::AnswerFromStaff: AnswerFromStaff(route.note); break;
    case TInputAction::NextPadQuestion: NextPadQuestion(); break;
    case TInputAction::Replay:
      // The engine can be missing, so it is tested at each use and the input is then dropped.
      if (TJustavo* e = Engine()) e->PlayCurrentNote();
      break;
    case TInputAction::AnswerNoteName: AnswerNoteName(route.note); break;
    case TInputAction::ShowSolution: ShowSolution(); break;
    case TInputAction::DictationPlayed:
      // The answer is judged before the note is shown and before LastKeyNote changes, so judging
      // still sees the previous key.
      AnswerPlayedNote(route.note);
      if (LayoutReady) ShowCurrentNote(route.note);
      LastKeyNote = route.note;
      if (Engine() && !Engine()->AnswerRight) NextDictationQuestion();
      break;
    case TInputAction::AnswerPlayedNote: AnswerPlayedNote(route.note); break;
    case TInputAction::AnswerSungNote: AnswerSungNote(route.note); break;
    case TInputAction::ShowCurrentNote:
      if (TJustavo* e = Engine()) ShowNoteInSlot(e->CurrentNote, 3);
      break;
    case TInputAction::None: break;
  }
  // Applied after the action, which therefore ran with the old Answered value. An action that must
  // see a fresh value has to set it itself.
  if (route.clearAnswered) Answered = false;
  if (route.rememberKey) LastKeyNote = route.note;
  // The test keeps the count of presses from going below zero.
  if (route.lowerNextPresses && NextPresses > 0) --NextPresses;
}

// Reports may repeat while a note is held; heldPitch_ hands back a note only when one has ended.
// It is sent to this window as a message instead of being answered directly, so it passes through
// the same routing as the other inputs.
void TForm_Justavo::OnPitchChanged(uint8_t note) {
  // A sung note answers once, when the singer stops.
  if (const std::optional<uint8_t> ended = heldPitch_.Report(note))
    SendWindowMessage(handle_, MsgStaffClick2, *ended, StaffClick2LParam(3, 11));
}

TForm_Lecture* TForm_Justavo::Pad() const { return pad_.data(); }
TForm_GrandClavier* TForm_Justavo::FullKeyboard() const { return keyboard_.data(); }
TForm_SoundSupportInterface* TForm_Justavo::SoundSupportWindow() const { return support_.data(); }

// Without the full size option the keyboard shows one semitone more on each side, within 21..108:
// a range of 60..84 gives 59..85.
uint16_t TForm_Justavo::FullKeyboardRange() const {
  if (sizeClavier->isChecked()) return static_cast<uint16_t>(21 | (108 << 8));
  const int low = std::max(21, (Range & 0xFF) - 1), high = std::min(108, (Range >> 8) + 1);
  return static_cast<uint16_t>(low | (high << 8));
}

void TForm_Justavo::OpenFullKeyboard() {
  // An open keyboard is kept as it is, so a second call neither makes another nor changes its note
  // range.
  if (keyboard_) return;
  const int H = Panel321->height();
  keyboard_ = new TForm_GrandClavier(Panel321, FullKeyboardRange(), pixels::R(H * 0.2),
                                     std::max(100, Edit_Juste->x() - 10), handle_);
  // A tenth of a beat in milliseconds: tempo 60 gives 100. The lower limit of 1 avoids a division
  // by zero.
  keyboard_->PauseMs = static_cast<int>(Round(6000.0 / std::max(1, CTempo1->Tempo())));
  keyboard_->show();
  PlaceFullKeyboard();
}

void TForm_Justavo::ToggleFullKeyboard() {
  if (Activity != jaDictation) return;
  if (keyboard_) {
    // The pointer is not reset by hand. The tests of keyboard_ elsewhere rely on it becoming null
    // when the widget is deleted, as a QPointer does; support_ is handled in the same way.
    delete keyboard_.data();
    return;
  }
  OpenFullKeyboard();
}

void TForm_Justavo::PlaceFullKeyboard() {
  if (!keyboard_) return;
  const int H = Panel321->height();
  // Qt's bottom() is the last row inside the widget, so adding 2 leaves one free row under the
  // page. Without a canvas the keyboard stands at the foot of the panel.
  const int top = canvas_ ? canvas_->geometry().bottom() + 2 : H - keyboard_->height();
  // No wider than the room left of the score board, and lower rather than
  // over the page (its base band shows the scale) while its keys stay a
  // size to click; sized again at each layout, as when it opened.
  const int room = std::max(100, Edit_Juste->x() - 10);
  constexpr int kLeastHeight = 72;
  int height = pixels::R(H * 0.2);
  // With a panel of 600 the wanted height is 120. If the page ends so that top is 500, the 100
  // left are enough and the height becomes 100. With top at 550 only 50 are left, below the least
  // height, so 120 is kept and the move below lifts the keyboard over the page.
  if (top + height > H && H - top >= kLeastHeight) height = H - top;
  keyboard_->ResizeKeyboard(room, height);
  const int left = pixels::R((Edit_Juste->x() - keyboard_->width() - 10) / 2.0) + 1;
  // Reads the height back after resizing, as the keyboard may not have taken exactly the size
  // asked for. Left is held at 0 when the keyboard is wider than its room.
  keyboard_->move(std::max(0, left), top + keyboard_->height() <= H ? top : H - keyboard_->height());
  keyboard_->raise();
  // On a short screen it stands over the page's base band: the scale label moves aside.
  if (canvas_) {
    canvas_->KeepScaleLabelClearOf(keyboard_);
    canvas_->PlaceScaleLabel();
  }
}

// Does nothing while the keyboard is closed, so callers need not test for it.
void TForm_Justavo::SendKeyboard(WParam w, LParam l) {
  if (keyboard_) SendWindowMessage(keyboard_->Handle(), MsgPadState, w, l);
}

// Brings the tone and the support window in line with the menu option, and may be called again at
// will: an existing window is only placed anew. It needs the detector, which the support window is
// built on.
void TForm_Justavo::UpdateSoundSupport() {
  if (!detector_) return;
  if (SoundSupport1->isChecked()) {
    detector_->SetReferenceTone(1);
    if (!support_) {
      support_ = new TForm_SoundSupportInterface(Panel321, detector_);
      support_->show();
    }
    // Runs on each call, not just on creation, so the support window follows the page when that
    // has moved or changed size.
    if (canvas_) {
      support_->PlaceOver(canvas_->x(), canvas_->y(), canvas_->height(), canvas_->width());
      support_->raise();
    }
  } else {
    detector_->StopReferenceTone();
    delete support_.data();
  }
}

// May be called again while the detector is held, and then just returns true. False means that no
// sound input is available and nothing is held.
bool TForm_Justavo::AcquireDetector() {
  if (detector_) return true;
  TWaveToMidiControl* d = AcquireWaveToMidi(this, KeptDXSound, KeptCaptureStream, KeptInputFilter);
  if (!d || !d->HasCapture()) {
    // A control without capture was still acquired, so it is released here to keep the two calls
    // paired.
    if (d) ReleaseWaveToMidi();
    return false;
  }
  // Stored only once capture is confirmed, so a detector_ that is not null can be used without a
  // further test.
  detector_ = d;
  d->SetNotifyWindow(handle_);
  d->SetNoteRange(VocalRange);
  d->SetReferenceToneVolume(SupportVolume);
  d->SetFilterOn(FilterOnSetting);
  // One setting holds both cuts: the low cut in the upper 16 bits, the high cut in the lower 16.
  d->SetFilterLowCut(settings_.FilterBandPass >> 16);
  d->SetFilterHighCut(settings_.FilterBandPass & 0xFFFF);
  d->SetBoosterOn(BoosterOnSetting);
  d->SetBoosterCoef(BoosterLevel);
  // The filter window receives a plain pointer to this adapter, so the member must keep it alive
  // until ReleaseFilterForm has been called.
  filterDetector_ = std::make_shared<TWaveToMidiDetector>(d);
  ShowFilterFormFor(handle_, filterDetector_.get(), FilterOnSetting);
  d->StopReferenceTone();
  // Forgets any note held in an earlier listening period, so that it cannot end now and count as
  // an answer.
  heldPitch_.Reset();
  return true;
}

// Undoes AcquireDetector in a fixed order: the volume is read while the detector is still held,
// the windows that use it go next, and the control itself is released last. Calling it with
// nothing held has no effect.
void TForm_Justavo::ReleaseDetector() {
  if (!detector_) return;
  SupportVolume = detector_->ToneVolume();
  delete support_.data();
  ReleaseFilterForm();
  filterDetector_.reset();
  detector_->StopReferenceTone();
  detector_->HideTuningView();
  detector_ = nullptr;
  ReleaseWaveToMidi();
}

bool TForm_Justavo::eventFilter(QObject* watched, QEvent* event) {
  // Reacts when the button is released over the help label and uses the event up. With no activity
  // chosen there is no help to show, and the event goes on to the base class.
  if (watched == Label_ShortCut && event->type() == QEvent::MouseButtonRelease && Activity != jaNone) {
    ShowDialogText(JustavoShortcutHelp(Activity, Dicteinstrumentale1->isChecked()));
    return true;
  }
  return TExerciseWindow::eventFilter(watched, event);
}

// Keys are tried from the most specific use to the most general, and each branch that uses a key
// returns. What is left goes to QMainWindow, as does every key while paused or without a canvas.
// The order matters: answer keys must reach the pad or keyboard before the general keys are looked
// at.
void TForm_Justavo::keyPressEvent(QKeyEvent* event) {
  const uint16_t key = VirtualKeyCode(*event, KeyboardLayoutForLanguage(InterfaceLanguage));
  if (canvas_ && !paused_) {
    // Windows virtual key codes: 13 is Enter, and 65, 81 and 87 are A, Q and W. The remaining four
    // are punctuation keys whose character depends on the keyboard layout.
    static constexpr uint16_t kJustavoAnswerKeys[] = {13, 65, 81, 87, 186, 192, 220, 226};
    const bool answerKey = std::find(std::begin(kJustavoAnswerKeys), std::end(kJustavoAnswerKeys), key) !=
                           std::end(kJustavoAnswerKeys);
    if (Activity == jaPadReading && answerKey && pad_) {
      pad_->KeyAnswer(key);
      return;
    }
    if (Activity == jaKeyboardReading && answerKey && keyboard_ && keyboard_->Piano()) {
      const int wait = keyboard_->Piano()->KeyAnswer(key);
      // The answer may just have made WidenRange move the range. The next question is then asked
      // at once, in place of the timed KeyNext, and the flag is cleared so that this happens once
      // per widening.
      if (cycle_ && cycle_->RangeWidened) {
        NextKeyboardQuestion();
        cycle_->RangeWidened = false;
      } else if (LayoutReady && keyboard_) {
        keyboard_->Piano()->KeyNext(key, wait);
      }
      return;
    }
    // In the two reading activities the space bar acts as the command button. Dictation and sung
    // reading handle it further down, where sung reading gives it another meaning.
    if ((Activity == jaPadReading || Activity == jaKeyboardReading) && key == 32) {
      CommandClick();
      return;
    }
    const bool reading = Activity == jaPadReading || Activity == jaKeyboardReading;
    switch (key) {
      case 78:  // N: the next question
        if (reading || Activity == jaDictation || Activity == jaSungReading) {
          // The state is forced to next before the click, so N moves on whatever the command
          // button was about to do.
          SetCommandState(csNext);
          CommandClick();
          return;
        }
        break;
      case 83:  // S: the solution
        // The key is used up even when the button is hidden, so S does nothing as long as no
        // solution is on offer.
        if (SolutionButton->isVisible()) SolutionClick();
        return;
      default: break;
    }
    // From here on only dictation and sung reading are served; their letter keys must not act
    // during pad or keyboard reading.
    if (!reading) {
      switch (key) {
        case 8:
          // Backspace breaks off the current read of the sound input, and is used up even when no
          // detector is held.
          if (detector_) detector_->AbortCaptureRead();
          return;
        case 32:
        case 82:
          // Space and R play the scale in sung reading, the same as G does, and press the command
          // button otherwise.
          if (Activity == jaSungReading) {
            if (TJustavo* e = Engine()) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
          } else {
            CommandClick();
          }
          return;
        case 37:
        case 39:
          // The left and right arrows only bring the support window back; V further down both
          // shows and hides it. The window exists only while its menu option is checked.
          if (support_) support_->show();
          Clock->Start();
          return;
        case 68:
          if (TJustavo* e = Engine()) e->PlayReferenceNote();
          return;
        case 70:
          FiltreClick();
          Clock->Start();
          return;
        case 71:
          if (TJustavo* e = Engine()) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
          return;
        case 86:
          if (support_) support_->setVisible(!support_->isVisible());
          Clock->Start();
          return;
        default: break;
      }
      // With the instrumental option the answer keys belong to the keyboard under the pointer, so
      // this must come before the canvas, which would take them as answers on the staff. If the
      // keyboard is closed, the canvas gets them.
      if (answerKey && Dicteinstrumentale1->isChecked() && keyboard_ && keyboard_->Piano()) {
        const int wait = keyboard_->Piano()->KeyAnswer(key);
        if (LayoutReady && keyboard_) keyboard_->Piano()->KeyNext(key, wait);
        return;
      }
      if (canvas_->KeyDown(key)) {
        // A key answer may be given again at once (except Enter, A and 186).
        if (answerKey && key != 13 && key != 65 && key != 186) {
          Answered = false;
          SetSlotFrozen(false, 3);
        }
        return;
      }
    }
  }
  // Reached by keys that no branch above has used, so that Qt's normal handling still applies to
  // them.
  QMainWindow::keyPressEvent(event);
}
}  // namespace vocaris
