// The intonation window's questions: the next note of each activity, the
// answers checked and counted with their feedback, the solution, and the
// session's result row with the reading counts by clef and position.
#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "controls/bouton.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window_parts.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/staff_system.h"
#include "foundation/date_time.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "shell/session_report.h"

namespace vocaris {

// ---------------------------------------------------------------- questions

void TForm_Justavo::NextQuestion() {
  // Asks a note and opens the answering controls for it. Dictation only plays the note; the other
  // activities also show it in slot 3, and there Mute can silence it.
  TJustavo* e = Engine();
  if (!e) return;
  Suivant->setEnabled(true);
  e->NextNote();
  // The marks of notes and cells already tried belong to one question. Left over, they would make
  // a first answer to the new note look like a repeat.
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  if (Activity == jaDictation) {
    if (DiapasonAuto->isChecked())
      e->PlayReferenceAndNote();
    else
      e->PlayCurrentNote();
  } else {
    ShowNoteInSlot(e->CurrentNote, 3);
    if (!Mute->isChecked()) e->PlayCurrentNote();
  }
  SetCommandState(csReplay);
  e->QuestionTime = Now();
  if (Solution1->isChecked()) SolutionButton->show();
  SendPad(1);
  SendKeyboard(1);
}

// Puts an already chosen note on the staves, so NextNote has to come first. Slot 3 holds the
// current note, slot 2 the one before and slot 1 the one before that.
void TForm_Justavo::PresentQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  // Two earlier notes exist only from the third question on; slot 2 needs one and so is filled
  // from the second.
  if (e->QuestionCount > 2) ShowNoteInSlot(e->PreviousNote, 1);
  // In dictation slot 3 stays empty after this, ready for the pupil's answer.
  ClearNoteSlot(3);
  if (Activity != jaSungReading) SetCommandState(csReplay);
  if (AttemptCount > 24) QApplication::beep();
  if (Activity != jaDictation) {
    ShowNoteInSlot(e->CurrentNote, 3);
    if (e->QuestionCount > 1) ShowNoteInSlot(e->LastNote, 2);
  } else if (e->QuestionCount > 1) {
    ShowNoteInSlot(e->LastNote, 2);
  }
  e->QuestionTime = Now();
}

void TForm_Justavo::AnswerFromStaff(uint8_t note) {
  SetActivityText(87);
  // After an answer, a further click on the staff moves on instead of being judged as a second
  // answer.
  if (Answered)
    NextDictationQuestion();
  else
    AnswerNote(note);
}

void TForm_Justavo::AnswerNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  // A note already tried for this question is not counted again: the pupil gets a message and the
  // counters stay as they are.
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    SetActivityText(89);
    Answered = true;
    SetSlotFrozen(true, 3);
    return;
  }
  // The mask keeps the index at 127 or below: 60 stays 60, while 130 would become 2.
  answeredNotes_[note & 0x7F] = true;
  Answered = true;
  SetSlotFrozen(true, 3);
  // In dictation the engine does the counting, so the board is filled from its figures just after.
  // CountReading keeps the counts itself.
  e->CheckAnswer(note);
  Edit_Total->setText(QString::number(e->AnswerCount));
  Edit_Juste->setText(QString::number(e->RightCount));
  Edit_Note->setText(QString::number(e->Score));
  e->CountersShown = false;
  ResultsSaved = false;
  if (e->AnswerRight)
    ShowRightFeedback();
  else
    ShowWrongFeedback();
  CycleCountAnswer(e->AnswerRight, note);
}

void TForm_Justavo::ColourFeedback(const QColor& page) {
  // "Corrigé couleur": the page says right or wrong, with black lines.
  if (!FeuVert->isChecked() || !canvas_) return;
  // Only the canvas and its page change. The window's PageColour and InkColour keep the pupil's
  // choice, from which AfterNextQuestion restores the staves.
  canvas_->PageColour = page;
  canvas_->Page()->SetPageColour(page);
  canvas_->Page()->SetInkColour(Qt::black);
  canvas_->update();
}

void TForm_Justavo::ShowRightFeedback() {
  TJustavo* e = Engine();
  ColourFeedback(QColor(0, 0x80, 0));
  Edit_1->setStyleSheet(QStringLiteral("QLineEdit { background: #008000; color: white; border: 1px solid #80c0ff; }"));
  Edit_1->setText(JustavoMsg(193));
  FitVerdict();
  SetActivityText(306);
  if (e && !e->CountersShown) e->CountersShown = true;
  if (canvas_)
    if (TStaff* st = canvas_->Page()->SlotStaff(1, 3)) {
      // A found note takes no further input. A paired staff is locked as well, or it would still
      // accept clicks.
      st->SetLocked(true);
      if (st->PairedStaff) st->PairedStaff->SetLocked(true);
    }
  SetCommandState(csNext);
  SolutionButton->hide();
}

void TForm_Justavo::ShowWrongFeedback() {
  ColourFeedback(QColor(0xFF, 0, 0));
  Edit_1->setStyleSheet(QStringLiteral("QLineEdit { background: #ff0000; color: white; border: 1px solid #80c0ff; }"));
  Edit_1->setText(JustavoMsg(192));
  FitVerdict();
  // AnswerSungNote leaves 109 here for a note sung too low and 111 for one too high, which pick
  // messages 93 and 92. Without a tag the general message 307 appears.
  const int tag = Label_Activite->property("directionTag").toInt();
  SetActivityText(tag == 109 ? 93 : tag == 111 ? 92 : 307);
}

// The common counting for pad, keyboard and sung readings: it updates the engine, the board and
// the answering controls. The caller must already have ruled out repeats.
void TForm_Justavo::CountReading(bool right, uint8_t given) {
  TJustavo* e = Engine();
  CountReadingPosition(right);
  // A wrong reading leaves the question open, so that the pupil can try another note.
  Answered = right;
  if (right) {
    ++e->RightCount;
    e->AnswerRight = true;
  } else {
    ++e->WrongCount;
    e->AnswerRight = false;
  }
  ++e->AnswerCount;
  // The mark is out of 20 and rounds down: 7 right of 9 answers give 140 / 9 = 15. The answer
  // count has just been raised, so the divisor is at least 1.
  e->Score = static_cast<uint8_t>(e->RightCount * 20 / e->AnswerCount);
  ResultsSaved = false;
  // The board adds to its own displayed numbers, not the engine's. A cleared field reads as 0, so
  // counting starts afresh after StartNewSession.
  const int juste = Edit_Juste->text().toInt() + (right ? 1 : 0);
  const int total = Edit_Total->text().toInt() + 1;
  Edit_Juste->setText(QString::number(juste));
  Edit_Total->setText(QString::number(total));
  Edit_Note->setText(QString::number(BoardMark(juste, total)));
  if (right) {
    Label_Activite->setProperty("directionTag", 0);
    ShowRightFeedback();
    SendPad(0);
    if (pad_) {
      pad_->ForgetLastCell();
      pad_->LastAnswerWrong = false;
    }
    SendKeyboard(5, given);
    SendKeyboard(2);
    if (keyboard_) keyboard_->LastAnswerWrong = false;
  } else {
    ShowWrongFeedback();
    // ShowRightFeedback sets this state itself, but ShowWrongFeedback does not, so it is done
    // here.
    SetCommandState(csNext);
    SendPad(1);
    if (pad_) pad_->LastAnswerWrong = true;
    if (Activity == jaKeyboardReading) {
      SendKeyboard(7, given);
      SendKeyboard(1);
    }
    if (keyboard_) keyboard_->LastAnswerWrong = true;
  }
  CycleCountAnswer(right, given);
}

void TForm_Justavo::AnswerNoteName(uint8_t cell) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0 || cell < 1 || cell > 8) return;
  if (answeredCells_[cell]) {
    if (pad_) pad_->LastAnswerWrong = true;
    SetActivityText(89);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredCells_[cell] = true;
  const int letter = NoteLetterIndex(e->CurrentNote, 1);
  // Letters run from 1 to 7 and the pad has eight cells, so cell 8 repeats the letter of cell 1 an
  // octave on. The octave is not judged. A cell names no exact note, so the current one is passed
  // as the note given.
  CountReading(letter == (cell == 8 ? 1 : cell), e->CurrentNote);
}

void TForm_Justavo::AnswerPlayedNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (Activity == jaDictation) {
    AnswerNote(note);
    return;
  }
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    // The flag lets one repeat of a key pass without a reproach and is used up by it.
    if (RepeatedKey) {
      RepeatedKey = false;
      return;
    }
    if (keyboard_) keyboard_->LastAnswerWrong = true;
    SendKeyboard(7, note);
    SetActivityText(89);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredNotes_[note & 0x7F] = true;
  CountReading(note == e->CurrentNote, note);
}

void TForm_Justavo::AnswerSungNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    // Singing the same wrong note again repeats the hint about its direction without counting
    // another error.
    const int tag = Label_Activite->property("directionTag").toInt();
    SetActivityText(tag == 109 ? 93 : tag == 111 ? 92 : 91);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredNotes_[note & 0x7F] = true;
  const bool right = note == e->CurrentNote;
  // Set before CountReading, because ShowWrongFeedback reads the tag during that call.
  if (!right) Label_Activite->setProperty("directionTag", note > e->CurrentNote ? 111 : 109);
  CountReading(right, note);
  // CountReading ends in CycleCountAnswer, so the release flag is tested before the engine is used
  // again.
  if (right && AutoMatic1->isChecked() && !ActivityReleased) {
    e->CountersShown = false;
    NextSungQuestion();
  }
}

// Takes back the feedback of the last answer. The colours are restored only with FeuVert checked,
// since ColourFeedback changes them only then.
void TForm_Justavo::AfterNextQuestion() {
  if (FeuVert->isChecked() && canvas_) {
    canvas_->PageColour = PageColour;
    canvas_->Page()->SetPageColour(PageColour);
    canvas_->Page()->SetInkColour(InkColour);
    canvas_->update();
  }
  Edit_1->setStyleSheet(JustavoVerdictIdleStyle());
  Edit_1->clear();
  if (Solution1->isChecked()) SolutionButton->show();
}

void TForm_Justavo::NextDictationQuestion() {
  TJustavo* e = Engine();
  // When CountQuestionObjective returns true, no further question is asked.
  if (!e || CountQuestionObjective()) return;
  Answered = false;
  ResultsSaved = false;
  SetSlotFrozen(false, 3);
  AfterNextQuestion();
  // Three ways on: a right answer brings a new note if AutoMatic1 is checked, or else waits for
  // the command button; a wrong one replays the same note if ReplayAuto is checked.
  if (e->AnswerRight) {
    if (AutoMatic1->isChecked()) {
      e->CountersShown = false;
      e->NextNote();
      e->PlayCurrentNote();
      PresentQuestion();
      if (TStaff* st = canvas_->Page()->SlotStaff(1, 3)) {
        // ShowRightFeedback locked this staff and its pair, so both have to be opened again for
        // the new note.
        st->ClickMode = 2;
        st->SetLocked(false);
        if (st->PairedStaff) {
          st->PairedStaff->ClickMode = 2;
          st->PairedStaff->SetLocked(false);
        }
      }
    } else {
      SetCommandState(csNext);
    }
  } else if (ReplayAuto->isChecked()) {
    e->PlayCurrentNote();
  }
}

void TForm_Justavo::NextPadQuestion() {
  // The keyboard case is passed on before CountQuestionObjective, which this method consults for
  // the pad alone.
  if (Activity == jaKeyboardReading) {
    NextKeyboardQuestion();
    return;
  }
  if (!Engine() || CountQuestionObjective()) return;
  NextReadingQuestion(&TForm_Justavo::SendPad);
}

void TForm_Justavo::NextKeyboardQuestion() {
  if (Engine()) NextReadingQuestion(&TForm_Justavo::SendKeyboard);
}

// After a right answer the next note is shown (and played) and the answering
// control is told to take it; after a wrong one the pupil moves on by hand.
void TForm_Justavo::NextReadingQuestion(void (TForm_Justavo::*tellInput)(WParam, LParam)) {
  TJustavo* e = Engine();
  Answered = false;
  AfterNextQuestion();
  if (e->AnswerRight) {
    e->CountersShown = false;
    e->NextNote();
    PresentQuestion();
    SetActivityText(88);
    if (!Mute->isChecked()) e->PlayCurrentNote();
    CommandButton->CaptionList = {JustavoMsg(302)};
    CommandButton->SetHint(JustavoMsg(649));
    CommandButton->update();
    (this->*tellInput)(1, 0);
  } else {
    SetCommandState(csNext);
  }
}

void TForm_Justavo::NextSungQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  Answered = false;
  AfterNextQuestion();
  // Forgets the pitch held for the previous note, so it does not run on into the new one.
  heldPitch_.Reset();
  if (e->AnswerRight) {
    e->CountersShown = false;
    e->NextNote();
    PresentQuestion();
    SetActivityText(90);
    SetCommandState(csNext);
    // Follows SetCommandState so that this hint is the one that remains.
    CommandButton->SetHint(JustavoMsg(677));
  } else {
    SetCommandState(csNext);
  }
}

void TForm_Justavo::ShowSolution() {
  TJustavo* e = Engine();
  if (!e) return;
  // The name of the note as the answer slot shows it (its position and accidental).
  QString name;
  // Takes the first system whose answer slot shows a note; if there is none, the name stays empty.
  for (int sys = 1; sys <= canvas_->SystemCount; ++sys) {
    TStaff* st = canvas_->Page()->SlotStaff(sys, 3);
    if (!st || !st->NoteVisible) continue;
    StaffPositionLetterName(st->CurrentPosition, st, name);
    if (st->Accidental && st->Accidental->Value != 0) name += QLatin1Char(' ') + AccidentalName(st->Accidental->Value);
    break;
  }
  switch (Activity) {
    case jaDictation: Label_Activite->setText(JustavoMsg(304) + QLatin1Char('\n') + name); break;
    case jaSungReading: e->PlayCurrentNote(); break;
    default: Label_Activite->setText(name); break;
  }
  if (Activity != jaDictation) ColourNoteSlot(3);
  // The pad names the note: steps 1 B .. 7 C.
  SendPad(5, 8 - NoteLetterIndex(e->CurrentNote, 1));
  SendKeyboard(5, e->CurrentNote);
  // Marking the question as answered right lets the next step move on to a new note. The counters
  // are not touched, so a shown solution earns no point.
  Answered = true;
  e->AnswerRight = true;
  SetCommandState(csNext);
  SolutionButton->hide();
  LockSlot(true, 3);
  if (LayoutReady) LayoutControls();
}

// ---------------------------------------------------------------- results

void TForm_Justavo::FillResultRecord() {
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  TJustavo* e = Engine();
  if (!e) return;
  static const char* const kSessionNames[] = {"Justavo", "Justavo", "Lecture", "Lecture instrumentale",
                                              "Lecture chantée"};
  // An activity beyond the list falls back to the first name, which keeps the index inside the
  // array.
  results_.SessionName = QString::fromUtf8(kSessionNames[Activity <= jaSungReading ? Activity : 0]);
  // Dictation is kind 3 and the others follow by their number: an Activity of 3 gives 5.
  results_.SessionKind = static_cast<uint8_t>(Activity == jaDictation ? 3 : 3 + Activity - 1);
  results_.SessionDate = e->SessionDate;
  results_.SessionStart = e->SessionTime;
  results_.Questions = e->QuestionCount;
  results_.Answers = e->AnswerCount;
  results_.WrongAnswers = e->WrongCount;
  results_.RightAnswers = e->RightCount;
  results_.Mark = e->Score;
  results_.AskedByInterval = e->Asked;
  results_.AnswersByInterval = e->Answered;
  results_.ErrorsByInterval = e->Wrong;
  results_.AnsweredNotAsked = e->AnsweredAs;
  results_.Confusion = e->Confusion;
  results_.ErrorPercent = e->ErrorPercent;
  results_.ConfusionPercent = e->ConfusionPercent;
  QString tonic, scale;
  SpelledPitchName(e->KeyIndex, tonic);
  ScaleTypeName(e->ScaleKind, scale);
  results_.ScaleName = tonic + QStringLiteral("  ") + scale;
  results_.ClefCount = clefCount_;
  // This and the reading tables below are pointers to the window's own members, not copies. The
  // record must be used while the window lives and before ClearPadCounts empties them.
  results_.ClefCodes = &clefList_;
  // Pad readings are counted without accidentals and the others with them, in tables of different
  // shape. One pair is set and the other is null, which tells the two apart.
  const bool pad = Activity == jaPadReading;
  results_.ExactReadings = pad ? &padRight_ : nullptr;
  results_.InexactReadings = pad ? &padWrong_ : nullptr;
  results_.ExactReadingsByAccidental = pad ? nullptr : &readRight_;
  results_.InexactReadingsByAccidental = pad ? nullptr : &readWrong_;
  results_.RangeLow = e->RangeLow;
  results_.RangeHigh = e->RangeHigh;
  FillDuration(cycle_ != nullptr);
  // A session without answers has nothing worth storing, so it counts as saved already.
  if (results_.Answers == 0) ResultsSaved = true;
  results_.Saved = ResultsSaved;
}

std::optional<TStoredSession> TForm_Justavo::SessionToStore() {
  // The figures live in the activity: none once it is released.
  if (ResultsSaved || !canvas_ || !Engine()) return std::nullopt;
  return TExerciseWindow::SessionToStore();
}

void TForm_Justavo::ClearPadCounts() {
  padRight_ = {};
  padWrong_ = {};
  readRight_ = {};
  readWrong_ = {};
  clefList_ = {};
  clefCount_ = 0;
}

void TForm_Justavo::CountReadingPosition(bool right) {
  TJustavo* e = Engine();
  if (!canvas_ || !e) return;
  TStaff* shown = nullptr;
  int system = 0;
  // There is no early exit, so if several systems show a note, the last one is used.
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, 3); st && st->NoteVisible) {
      shown = st;
      system = s;
    }
  if (!shown) return;
  const int clef = canvas_->Page()->ClefKind(system);
  // The tables cover clef kinds 2 to 8; a reading in another clef is left out of these counts.
  if (clef < 2 || clef > 8) return;
  const int accidental = Activity == jaPadReading || !shown->Accidental ? 0 : shown->Accidental->Value;
  // The clefs of the session in order of first use.
  if (e->QuestionCount <= 1 && clefCount_ == 0) {
    clefList_ = {};
    clefList_[1] = static_cast<uint8_t>(clef);
    clefCount_ = 1;
  } else {
    bool known = false;
    for (int i = 1; i <= clefCount_; ++i) known = known || clefList_[static_cast<size_t>(i)] == clef;
    // Entries start at 1 and stop at seven, as many as there are accepted clef kinds.
    if (!known && clefCount_ < 7) clefList_[static_cast<size_t>(++clefCount_)] = static_cast<uint8_t>(clef);
  }
  // Taking the accidental off gives the natural note, which decides the staff position: a
  // sharpened 61 is placed as 60.
  const int position =
      ClefNotePosition(clef, e->CurrentNote - accidental, LinesAbove, LinesBelow).Position;
  if (position < -29 || position > 29) return;
  // Shifts both values to start at 0: clef 5 at position -4 goes to row 3, column 25. The checks
  // above keep the column between 0 and 58.
  const size_t c = static_cast<size_t>(clef - 2), p = static_cast<size_t>(position + 29);
  if (Activity == jaPadReading) {
    ++(right ? padRight_ : padWrong_)[c][p];
  } else {
    // Accidentals from -2 to 2 become 0 to 4, so a flat counts in row 1 and a natural in row 2.
    const size_t a = static_cast<size_t>(std::clamp(accidental, -2, 2) + 2);
    ++(right ? readRight_ : readWrong_)[c][a][p];
  }
}

void TForm_Justavo::ResetStatistics() {
  if (TJustavo* e = Engine()) e->ResetStatistics();
  // The notes read and their clefs are the session's too: the next row
  // holds only its own.
  ClearPadCounts();
  // Freshly emptied counts have nothing to store; the next answer sets this back to false.
  ResultsSaved = true;
}

bool TForm_Justavo::NoteToAnswer() const {
  const TJustavo* e = Engine();
  // A note answered wrong stays to be found (a dictation keeps it after the
  // answer, a reading at once).
  return e && e->QuestionCount > 0 && (!Answered || !e->AnswerRight);
}

void TForm_Justavo::StartNewSession() {
  // Asked before the reset, which may clear the question count and the answer state this depends
  // on. A true result also means that an engine exists, so the last line can use it unchecked.
  const bool toAnswer = NoteToAnswer();
  ResetStatistics();
  // The board shows the new session's counts from now on, not the saved
  // one's until the next answer (the report may stay open a while).
  for (QLineEdit* e : {Edit_Juste, Edit_Note, Edit_Total}) e->clear();
  RestartSessionClock();  // the clock times the session, as when the report closes
  // The note on screen, still to be answered, is the new session's first:
  // the pupil's answer to it counts there, and the activity goes on as it was.
  if (toAnswer) Engine()->AskCurrentNoteAgain();
}
}  // namespace vocaris
