// The melody window's exercise loop: the command button's states (a new
// melody is generated and played, stopped, replayed in part), the end of
// playback, the next melody, the check of the pupil's notes with the mark
// out of 20, the solution, the exercise buttons and the keyboard shortcuts.
#include <QCursor>
#include <QTime>

#include "controls/ctrl_params.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_window.h"
#include "foundation/date_time.h"
#include "notation/music_control.h"
#include "platform/key_codes.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"

namespace vocaris {

namespace {

// A column holds an answer when the pupil placed a note in it (a note head
// only following the pointer is none).
bool Placed(const TNoteGraph* g) {
  // The null test comes first because the lines below read g->Staff without checking it again; a
  // column with no graph or no staff counts as empty.
  if (!g || !g->Staff) return false;
  // Both conditions must hold here. When they fail on this staff, the paired staff is tried in the
  // same way, so a note written on the other half of a grand staff also counts as an answer.
  if (g->Staff->NoteVisible && g->Staff->ClickMode == 1) return true;
  const TStaff* pair = g->Staff->PairedStaff;
  return pair && pair->NoteVisible && pair->ClickMode == 1;
}

}  // namespace

// Fills the arrays whole, whatever the current number of notes, so no column keeps a flag from the
// last melody. CheckAnswer later rewrites Entered column by column, and ShowSolution sets the
// opposite pair of values.
void TForm_Cantabo::MarkAllEntered() {
  if (TCantabo* m = canvas_->MonoEngine()) {
    m->Entered.fill(true);
    m->Revealed.fill(false);
  }
  if (TPolyCantabo* p = canvas_->PolyEngine())
    for (int v = 1; v <= p->VoiceCount; ++v) {
      p->Entered[v].fill(true);
      p->Revealed[v].fill(false);
    }
}

void TForm_Cantabo::ResetLeds() { canvas_->ResetAnswerState(); }

void TForm_Cantabo::ClearTint() {
  // The flag is raised by ShowScore when it tints the staves. Testing it lets callers clear the
  // tint at any moment without repainting an untinted page.
  if (!colourCorrectionShown_) return;
  canvas_->SetPageColour(canvas_->PageColour);
  colourCorrectionShown_ = false;
}

// ---------------------------------------------------------------- the command button

void TForm_Cantabo::NextQuestion() {
  // What happens depends on commandState_: 0 generates the first melody after a reset, 2 generates
  // the next one after NextMelody, 1 stops the playback, 3 replays a part or stops. A paused
  // window ignores the command.
  if (!canvas_ || paused_) return;
  TMeloCadre::PlayerFeedbackMuted = false;
  TMelodyGenerator* g = Generator();
  switch (commandState_) {
    case 0:
    case 2: {
      // Taken before anything below can change commandState_; the later steps of this case still
      // need to know whether this is the first melody.
      const bool fresh = commandState_ == 0;
      if (fresh && CSizeNote1->SizeNote() < 3) SetNoteCount(3);
      ResetLeds();
      // In state 2 NextMelody has already cleared and unlocked the staves, so only a first melody
      // does it here.
      if (fresh) {
        canvas_->Staffs()->ClearNotes();
        canvas_->Staffs()->ResetPlaced();
        canvas_->Staffs()->UnlockAll();
        if (readingMode_) canvas_->LockAllColumns();
      }
      OpenMidiOutput();
      g->GenerateMelody();
      if (readingMode_) {
        // The melody is shown, not played: the pupil plays it.
        canvas_->FirstNoteSeen = false;
        CommandButton->SetState(fresh ? 8 : 6);
        AnswerButton->ShowIdle();
        AnswerButton->show();
        canvas_->SetTempo(CTempo1->Tempo());
        NextButton->show();
        SuspendButton->hide();
      } else {
        g->PlayMelody();
        SendMain(MsgChildClosed, 100, 3);
        NextButton->hide();
        AnswerButton->show();
        SuspendButton->Reset();
        SuspendButton->show();
        canvas_->NotesSounded = 1;
      }
      Suivant->setEnabled(true);
      CSizeNote1->Lock();
      // Remembers where the sounding part begins; the partial replay in state 3 updates it in the
      // same way.
      canvas_->PlayedFrom = canvas_->FirstAudible;
      if (fresh) {
        Clock->Start();
        MarkAllEntered();
      }
      g->QuestionTime = Now();
      if (readingMode_) {
        // The state must leave 0 before ShowMelody is called: that method returns early in state
        // 0, and the first melody of a reading would stay unseen.
        commandState_ = 3;
        ShowMelody();
        canvas_->WaitingForStart = true;
      } else {
        commandState_ = 1;
        CommandButton->SetState(3);
      }
      update();
      break;
    }
    // The same button that started the melody stops it while it plays.
    case 1: StopPlayback(true); break;
    case 3:
      // With both bounds at 0 there is no part to replay. With only LastAudible at 0 the tint is
      // cleared, but control still falls through to StopPlayback. SetNoteCount sets LastAudible to
      // the number of notes, so a replay reaches the last column until the bound is changed.
      if (canvas_->FirstAudible != 0 || canvas_->LastAudible != 0) {
        ClearTint();
        if (canvas_->LastAudible != 0) {
          OpenMidiOutput();
          g->PlayRange(canvas_->FirstAudible, canvas_->LastAudible);
          canvas_->PlayedFrom = canvas_->FirstAudible;
          canvas_->NotesSounded = 1;
          CSizeNote1->Lock();
          NextButton->hide();
          SuspendButton->Reset();
          SuspendButton->show();
          // Back to the playing state, so that the next press takes case 1 and stops the replay.
          commandState_ = 1;
          CommandButton->SetState(3);
          break;
        }
      }
      StopPlayback(true);
      break;
    default: break;
  }
}

// Ends the sound, then brings the buttons to the waiting state through OnPlayerEnd. showNext has
// the last word on the next button; SetNoteCount passes false because it is about to return to
// state 0.
void TForm_Cantabo::StopPlayback(bool showNext) {
  if (!canvas_) return;
  Generator()->StopMelody();
  // Read before the Reset below. A melody that was suspended sends no end message to the canvas.
  const bool suspended = SuspendButton->Suspended();
  if (!suspended) SendWindowMessage(canvas_->Handle, MsgPlayerEnd, canvas_->NotesSounded, 1);
  SuspendButton->Reset();
  // Set before the call because OnPlayerEnd does nothing in states 0 and 2.
  commandState_ = 3;
  OnPlayerEnd();
  // Must follow OnPlayerEnd, which shows the next button unconditionally.
  NextButton->setVisible(showNext);
}

void TForm_Cantabo::OnPlayerEnd() {
  // An end reported in state 0 or 2 is ignored. Moving those states to 3 would make the next
  // command replay instead of generating a melody.
  if (!canvas_ || commandState_ == 0 || commandState_ == 2) return;
  SuspendButton->hide();
  CommandButton->SetState(1);
  NextButton->show();
  AnswerButton->show();
  commandState_ = 3;
}

// ---------------------------------------------------------------- next melody

void TForm_Cantabo::NextMelody() {
  // In state 0 no melody has been given yet, so there is nothing to move on from.
  if (!canvas_ || commandState_ == 0) return;
  canvas_->StopPlay();
  StopPlayback(true);
  // StopPlayback has just left state 3. State 2 makes the NextQuestion call at the end generate a
  // melody without repeating the first-time clearing.
  commandState_ = 2;
  CommandButton->SetState(3);
  TStaffs* staffs = canvas_->Staffs();
  staffs->ClearNotes();
  ClearTint();
  Generator()->ClearAnswerMarks();
  staffs->SetLineColour(canvas_->LineColour);
  MarkAllEntered();
  staffs->ResetPlaced();
  staffs->UnlockAll();
  if (readingMode_) canvas_->LockAllColumns();
  for (int s = 1; s <= staffs->StaffCountValue; ++s)
    for (int c = 1; c <= staffs->ColumnCount; ++c)
      if (TNoteGraph* g = staffs->Column(s, c)) {
        // Notes coloured by the solution or by ShowMelody go back to black before the columns are
        // used again.
        g->Staff->NoteColor = Qt::black;
        g->RefreshColumn();
      }
  // Puts the mouse pointer on the command button, except when a key asked for the next melody.
  // KeyDown raises the flag before each call and it is dropped here, so it serves once.
  if (!keyboardNext_ && CommandButton->isVisible())
    QCursor::setPos(CommandButton->mapToGlobal(QPoint(20, 10)));
  keyboardNext_ = false;
  checkedRight_ = false;
  if (readingMode_) AnswerButton->ShowIdle();
  else AnswerButton->hide();
  NextQuestion();
}

void TForm_Cantabo::ShowMelody() {
  if (!canvas_) return;
  // The view returns to the first column even in state 0, where nothing else is done.
  if (QSlider* bar = canvas_->ScrollBar(); bar && bar->value() != 0) {
    bar->setValue(0);
    canvas_->ScrollToTrackBar();
  }
  if (commandState_ == 0) return;
  ClearTint();
  TStaffs* staffs = canvas_->Staffs();
  TCantabo* m = canvas_->MonoEngine();
  // Only the one-voice engine has a melody to write here; with several voices the method stops
  // after clearing the tint.
  if (!m) return;
  for (int i = 1; i <= staffs->ColumnCount; ++i) {
    // A 0 in MelodyNotes means that the column has no note, so it is left as it is.
    if (m->MelodyNotes[i] == 0) continue;
    staffs->PlaceNoteOnStaff(m->MelodyNotes[i], 1, i);
    if (TNoteGraph* g = staffs->Column(1, i)) {
      g->Staff->SetLocked(true);
      g->Staff->NoteColor = canvas_->LineColour;
      g->Staff->PrepareNoteHead();
      g->Staff->Redraw();
    }
  }
  staffs->Refresh();
}

void TForm_Cantabo::StartByVoice() {
  if (!canvas_) return;
  AnswerButton->ShowMode(2);
  // Code 9 is the one OnExerciseButton answers by stopping a playing melody and calling StartPlay.
  PostWindowMessage(handle_, WM_EXERCISEBUTTON, 9, 0);
  canvas_->WaitingForStart = false;
  canvas_->NextGesture = false;
  canvas_->CloseSecondNote = false;
  canvas_->FirstNoteSeen = false;
}

double TForm_Cantabo::ReadingZoom() const {
  const int n = settings_.NoteCount;
  // Up to 12 notes the zoom is fixed. Beyond that it grows with the notes and shrinks with the
  // width: at 1280 pixels 13 notes give about 1.05, which joins the fixed value, and 20 notes give
  // 1.62. The floor of 1 prevents a division by zero.
  return n < 13 ? 1.05 : 1280.0 / std::max(1, Panel321->width()) * n * 0.081;
}

// ---------------------------------------------------------------- the check and the mark

void TForm_Cantabo::CheckAnswer() {
  if (!canvas_) return;
  TMelodyGenerator* g = Generator();
  // Without a generated melody there is nothing to compare with the pupil's notes.
  if (g->QuestionCount == 0 || commandState_ == 0) return;
  TStaffs* staffs = canvas_->Staffs();
  if (TCantabo* m = canvas_->MonoEngine()) {
    TStaffs::TAnswers a{};
    // Reading: the notes played are on the answer row, written by the canvas.
    if (readingMode_) staffs->ReadStaffAnswers(2, a);
    else staffs->ReadAnswers(a);
    // Runs to kMaxNotes, not to the column count, so slots past the last column are set to 0 and
    // to not entered.
    for (int i = 1; i <= TMelodyGenerator::kMaxNotes; ++i) {
      const bool placed = i <= staffs->ColumnCount && (readingMode_ ? a[static_cast<size_t>(i)] != 0
                                                                     : Placed(staffs->Column(1, i)));
      if (!placed) a[static_cast<size_t>(i)] = 0;
      // A column filled in by ShowSolution is not counted as entered, even though a note now
      // stands in it.
      m->Entered[i] = placed && !m->Revealed[i];
    }
    // The answers and the Entered flags must be in place, and the old marks gone, before
    // ScoreAnswer runs.
    m->Answers = a;
    m->ClearAnswerMarks();
    m->ScoreAnswer();
  } else if (TPolyCantabo* p = canvas_->PolyEngine()) {
    for (int v = 1; v <= p->VoiceCount; ++v) {
      TStaffs::TAnswers a{};
      staffs->ReadStaffAnswers(v, a);
      for (int i = 1; i <= TMelodyGenerator::kMaxNotes; ++i) {
        const bool placed = i <= staffs->ColumnCount && Placed(staffs->Column(v, i));
        if (!placed) a[static_cast<size_t>(i)] = 0;
        p->Entered[v][i] = placed && !p->Revealed[v][i];
      }
      p->Answers[v] = a;
    }
    p->ClearAnswerMarks();
    p->ScoreAnswer();
  }
  // A curriculum cycle's counters (Level, Misses) change here.
  CountCycleAnswer();
  if (g->AnswerCount > 0) results_.Saved = false;
  // ShowScore and the cycle's follow-up wait until the generator says the answer was scored.
  if (g->Scored) {
    ShowScore();
    CycleAfterScore();
  }
}

void TForm_Cantabo::ShowScore() {
  if (!canvas_) return;
  TMelodyGenerator* g = Generator();
  // The figures are refreshed even when there is no score yet; the note marks and the tint below
  // need one.
  canvas_->SetStatCaptions(QString::number(g->AnswerCount), QString::number(g->MelodyWrongCount),
                           QString::number(g->MelodyIntervalErrors), QString::number(g->Score));
  if (!g->Scored) return;
  if (TCantabo* m = canvas_->MonoEngine()) {
    canvas_->MarkAnswer(m->NoteRight);
  } else if (TPolyCantabo* p = canvas_->PolyEngine()) {
    for (int v = 1; v <= p->VoiceCount; ++v) canvas_->MarkVoiceAnswer(p->NoteRight[v], v);
  }
  if (FeuVert->isChecked()) {
    // One wrong note is enough for the red tint; green needs a count of zero. The flag set after
    // it tells ClearTint that there is something to undo.
    canvas_->Staffs()->SetBackgroundColour(g->MelodyWrongCount == 0 ? QColor(0, 0x80, 0) : QColor(0x90, 0, 0));
    colourCorrectionShown_ = true;
  }
}

void TForm_Cantabo::ShowSolution() {
  if (!canvas_) return;
  if (QSlider* bar = canvas_->ScrollBar(); bar && bar->value() != 0) {
    bar->setValue(0);
    canvas_->ScrollToTrackBar();
  }
  if (commandState_ == 0) return;
  ClearTint();
  TStaffs* staffs = canvas_->Staffs();
  // Accepts a null column, since the callers pass whatever Column returns. The colour is set
  // before the note head is prepared and redrawn.
  auto mark = [this](TNoteGraph* g) {
    if (!g || !g->Staff) return;
    g->Staff->SetLocked(true);
    g->Staff->NoteColor = canvas_->SolutionColour;
    g->Staff->PrepareNoteHead();
    g->Staff->Redraw();
  };
  if (TCantabo* m = canvas_->MonoEngine()) {
    for (int i = 1; i <= staffs->ColumnCount; ++i) {
      // Flagged before the test for an empty column, so every column counts as revealed and a
      // later check cannot take one as the pupil's own.
      m->Entered[i] = false;
      m->Revealed[i] = true;
      if (m->MelodyNotes[i] == 0) continue;
      staffs->PlaceNote(m->MelodyNotes[i], i);
      // PlaceNote is given no staff number, so the column is marked on every staff, which covers
      // both halves of a grand staff.
      for (int s = 1; s <= staffs->StaffCountValue; ++s) mark(staffs->Column(s, i));
    }
  } else if (TPolyCantabo* p = canvas_->PolyEngine()) {
    for (int v = 1; v <= p->VoiceCount; ++v)
      for (int i = 1; i <= staffs->ColumnCount; ++i) {
        p->Entered[v][i] = false;
        p->Revealed[v][i] = true;
        if (p->MelodyNotes[v][i] == 0) continue;
        // With several voices, voice v is written on staff v.
        staffs->PlaceNoteOnStaff(p->MelodyNotes[v][i], v, i);
        mark(staffs->Column(v, i));
      }
  }
  staffs->Refresh();
}

// ---------------------------------------------------------------- number of notes

void TForm_Cantabo::SetNoteCount(int n) {
  if (!canvas_) return;
  n = std::clamp(n, 3, 20);
  // A curriculum cycle's maximum number of notes bounds n here.
  CycleNoteCountAllowed(n);
  // Stored before ReadingZoom is called further down, since that method reads the count from the
  // settings.
  settings_.NoteCount = static_cast<uint8_t>(n);
  // Playback ends before the columns are rebuilt. It leaves state 3, which is why state 0 is set
  // only near the end.
  StopPlayback(false);
  if (QSlider* bar = canvas_->ScrollBar(); bar && bar->value() != 0) {
    bar->setValue(0);
    canvas_->ScrollToTrackBar();
  }
  canvas_->ClearStatusText();
  canvas_->SetNoteCount(n);
  canvas_->LastAudible = static_cast<uint8_t>(n);
  Generator()->NoteCount = static_cast<uint8_t>(n);
  TStaffs* staffs = canvas_->Staffs();
  staffs->ClearNotes();
  staffs->SetLineColour(canvas_->LineColour);
  ResetLeds();
  Generator()->ClearAnswerMarks();
  if (readingMode_) canvas_->SetScaleFactor(ReadingZoom());
  canvas_->Relayout();
  canvas_->DrawNoteNumbers();
  if (readingMode_) {
    canvas_->LockAllColumns();
  } else {
    staffs->ResetPlaced();
    staffs->UnlockAll();
  }
  ClearTint();
  // Back to the start: the next command takes the first-melody path of NextQuestion.
  commandState_ = 0;
  CommandButton->SetState(0);
  NextButton->hide();
  AnswerButton->hide();
  CSizeNote1->SetSizeNote(n);
  CSizeNote1->ShowSizeNote(n);
  CSizeNote1->Unlock();
  LayoutExercise();
}

// ---------------------------------------------------------------- buttons and keys

void TForm_Cantabo::FasterReplay(int percent) {
  TMelodyGenerator* g = Generator();
  const int tempo = canvas_->MonoEngine() ? canvas_->MonoEngine()->Note->Tempo
                                          : canvas_->PolyEngine()->VoiceNoteObjects[1]->Tempo;
  // The override applies only from the second question on; before that the key acts like the plain
  // command.
  const bool faster = g->QuestionCount > 1;
  // The percentage is taken of the note object's own tempo: 160 with a tempo of 90 gives 144.
  if (faster) g->SetTempoOverride(static_cast<uint16_t>(std::lround(percent * tempo / 100.0)));
  NextQuestion();
  // The override lasts for this one call of NextQuestion, so later melodies keep the normal tempo.
  if (faster) g->RestoreTempo();
}

void TForm_Cantabo::OnExerciseButton(WParam w, LParam l) {
  if (paused_) return;
  if (canvas_) canvas_->ClearStatusText();
  switch (w) {
    case 1: NextQuestion(); break;
    case 2: ExitCommand(); break;
    case 3: ShowSolution(); break;
    case 4:
      if (TMelodyGenerator* g = Generator()) g->PauseMelody();
      break;
    case 5:
      if (TMelodyGenerator* g = Generator()) g->ResumeMelody();
      break;
    case 6:
      NextMelody();
      if (readingMode_ && AnswerButton) AnswerButton->ShowIdle();
      break;
    case 8:
      CheckAnswer();
      if (readingMode_ && AnswerButton) AnswerButton->ShowIdle();
      break;
    case 9:
      if (!canvas_) break;
      // The melody being played is stopped before the pupil's own playing starts.
      if (commandState_ == 1) StopPlayback(true);
      canvas_->StartPlay();
      break;
    case 10:
      if (canvas_) canvas_->StopPlay();
      break;
    case 15:
      // Percentages outside 100 to 400 are ignored. Unlike FasterReplay, the override stays until
      // code 16 restores the tempo.
      if (TMelodyGenerator* g = Generator(); g && g->QuestionCount > 1 && l >= 100 && l <= 400) {
        const int tempo = canvas_->MonoEngine() ? canvas_->MonoEngine()->Note->Tempo
                                                : canvas_->PolyEngine()->VoiceNoteObjects[1]->Tempo;
        g->SetTempoOverride(static_cast<uint16_t>(std::lround(l * tempo / 100.0)));
      }
      break;
    case 16:
      if (TMelodyGenerator* g = Generator()) g->RestoreTempo();
      break;
    default: break;
  }
}

// Returns true when the key was used here, so the caller can pass on the others. Readings and a
// paused window use none.
bool TForm_Cantabo::KeyDown(uint16_t key) {
  if (!canvas_ || readingMode_ || paused_) return false;
  switch (key) {
    case 13:
    case 'Z':
    case VK_OEM_6:
      // The same keys check and then move on: once a check finds everything right, the next press
      // asks for a new melody; otherwise it checks again.
      if (checkedRight_) {
        keyboardNext_ = true;
        NextMelody();
        checkedRight_ = false;
      } else {
        CheckAnswer();
        checkedRight_ = Generator()->AllRight;
      }
      return true;
    case 32: NextQuestion(); return true;
    case 'M':
    case 'S': ShowSolution(); return true;
    case 'N':
    case 'X':
    case VK_OEM_2:
      keyboardNext_ = true;
      NextMelody();
      return true;
    case 22:
    case '1':
    case VK_OEM_PLUS: FasterReplay(160); return true;
    case '2':
    case VK_OEM_4: FasterReplay(260); return true;
    case '0':
    case '3': FasterReplay(360); return true;
    // Tab, Shift, Ctrl, Alt, Caps Lock and the Windows keys are left to the system.
    case 9:
    case 16:
    case 17:
    case 18:
    case 20:
    case 91:
    case 92: return false;
    default:
      // The remaining keys go to the canvas and are reported as used, whatever the canvas does
      // with them.
      SendWindowMessage(canvas_->Handle, MsgCanvasKey, key, 0);
      return true;
  }
}

}  // namespace vocaris
