/*
 * Runs a curriculum cycle in the melody window and adapts the melody's length to the pupil's
 * answers. OpenMelodyCycle decodes the stored entry into a configuration, and StartCycleExercise
 * lays it over the pupil's own settings. CountCycleAnswer then updates the level and miss
 * counters, and CycleAfterScore reads them to lengthen or shorten the melody, validate the cycle
 * or end the session. The Ended flag is shared by all the ways of finishing, so that the first one
 * decides what is stored.
 */
#include "exercises/melody/melody_cycle.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "controls/bouton.h"
#include "controls/ctrl_params.h"
#include "controls/horloge.h"
#include "curriculum/curriculum_model.h"
#include "dbstructure/user.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/staff_system.h"
#include "notation/pitch_naming.h"
#include "platform/messages.h"
#include "platform/window_messages.h"
#include "shell/curriculum_reading.h"
#include "shell/main_window.h"
#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"

namespace vocaris {

namespace {
// Dates are counted in days, so one unit is 0.864 seconds.
constexpr double kUnitsPerDay = 100000.0;

// Blocks the interface thread for `ms`; timers and paint events go on, the
// pupil's clicks wait (the length change must not be re-entered).
void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
}
}  // namespace

// Two encodings are accepted: the single bits 128 down to 16 for one to four voices, and the plain
// numbers 1 to 4. Anything else counts as one voice.
int MeloCycleVoices(uint8_t polyphonie) {
  switch (polyphonie) {
    case 128: return 1;
    case 64: return 2;
    case 32: return 3;
    case 16: return 4;
    case 1: case 2: case 3: case 4: return polyphonie;
    default: return 1;
  }
}

TDateTime MeloCycleAnswerTime(int16_t tempo) {
  // Values of zero or less, or of an hour and more, fall back to 5 seconds. The result is a
  // fraction of a day, like the other times here.
  const int s = tempo <= 0 || tempo >= 3600 ? 5 : tempo;
  return s / 86400.0;
}

TMeloCycleConfig MeloCycleConfig(uint8_t polyphonie, const TMeloParams& p, uint32_t intervalMask, uint8_t overlap) {
  TMeloCycleConfig c;
  c.Voices = MeloCycleVoices(polyphonie);
  c.LedgerAbove = p.LineUp;
  c.LedgerBelow = p.LineDown;
  c.Tonic = p.Tonic;
  c.ScaleKind = p.Mode;
  c.MinNotes = p.CountStartNotes;
  c.MaxNotes = p.CountFinalNotes;
  c.IntervalMask = intervalMask;
  // Overlaps packs one byte per number of voices, and the cast keeps only the lowest byte after
  // the shift. 0x050403 gives 5 for two voices, 4 for three and 3 for four. A single voice takes
  // the overlap passed in.
  switch (c.Voices) {
    case 2: c.VoiceOverlap = static_cast<uint8_t>(p.Overlaps >> 16); break;
    case 3: c.VoiceOverlap = static_cast<uint8_t>(p.Overlaps >> 8); break;
    case 4: c.VoiceOverlap = static_cast<uint8_t>(p.Overlaps); break;
    default: c.VoiceOverlap = overlap; break;
  }
  // Each clef is a four-bit code stored 2 lower than the clef number used here. The single-voice
  // code is in bits 16 to 19, and 7 there also asks for two staves. With several voices, 0x1234
  // gives Clef4 3, Clef3 4, Clef2 5 and Clef1 6.
  const uint32_t single = (p.Cle >> 16) & 0xF;
  c.DoubleStaff = single == 7;
  if (c.Voices == 1) {
    c.Clef1 = static_cast<uint8_t>(single + 2);
    c.StaffCount = c.DoubleStaff ? 2 : 1;
  } else {
    c.Clef4 = static_cast<uint8_t>(((p.Cle >> 12) & 0xF) + 2);
    c.Clef3 = static_cast<uint8_t>(((p.Cle >> 8) & 0xF) + 2);
    c.Clef2 = static_cast<uint8_t>(((p.Cle >> 4) & 0xF) + 2);
    c.Clef1 = static_cast<uint8_t>((p.Cle & 0xF) + 2);
    c.DoubleStaff = false;
    c.StaffCount = static_cast<uint8_t>(c.Voices);
  }
  // The low note is in the low byte: notes 48 and 72 give 0x4830.
  c.RangeWord = static_cast<uint16_t>(p.LowNote | (p.HighNote << 8));
  // In a cycle, Tempo holds the seconds allowed per note.
  c.AnswerTime = MeloCycleAnswerTime(static_cast<int16_t>(p.Tempo));
  return c;
}

// The time per note is rounded to units before it is multiplied, and two units of slack are added.
// At 5 seconds a note that is 6 units, so 8 notes are allowed 50 units, about 43 seconds. The
// elapsed time is rounded down, which favours the pupil.
bool MeloAnswerInTime(TDateTime questionTime, TDateTime checkTime, TDateTime perNote, int notes) {
  const long long elapsed = static_cast<long long>(std::floor((checkTime - questionTime) * kUnitsPerDay));
  const long long allowed = std::llround(perNote * kUnitsPerDay) * notes + 2;
  return elapsed <= allowed;
}

// A late answer changes neither counter, even when it is right. The first miss in a row leaves the
// level alone, and each further one lowers it: from level 1, two wrong answers give level 0 and 2
// misses. The limits keep the byte counters from wrapping round.
void CountMeloAnswer(TMeloCounters& c, bool inTime, bool allRight) {
  if (!inTime) return;
  if (allRight) {
    if (c.Level < 255) ++c.Level;
    c.Misses = 0;
    return;
  }
  if (c.Misses < 255) ++c.Misses;
  if (c.Misses > 1 && c.Level > 0) --c.Level;
}

TMeloLengthMove MeloLengthMove(const TMeloCounters& c) {
  // The level is tested first, so a move up wins if both counters have reached 2.
  if (c.Level >= 2) return TMeloLengthMove::Up;
  if (c.Misses >= 2) return TMeloLengthMove::Down;
  return TMeloLengthMove::None;
}

TMeloLengthStep MeloLevelUp(int notes, int maxNotes) {
  // At the greatest length there is nothing longer to move to, so the cycle is validated instead.
  if (notes >= maxNotes) return {true, false, notes};
  return {false, true, notes + 1};
}

TMeloLengthStep MeloLevelDown(int notes, int minNotes) {
  if (minNotes >= notes) return {false, false, notes};
  return {false, true, notes - 1};
}

// Returns null when the cycle cannot be opened. The cycle number counts from 1, and its index must
// exist in all three of the user's lists, since the entry, state and progress are kept side by
// side.
TForm_Cantabo* OpenMelodyCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time) {
  const int index = cycleNumber - 1;
  if (index < 0 || index >= user.Cycles.size() || index >= user.CycleStates.size() ||
      index >= user.CycleProgress.size())
    return nullptr;
  const QString entry = user.Cycles[index];
  // A cycle missing from the base has no configuration: the readers have
  // told the pupil, and the window does not open.
  const uint8_t polyphonie = GetActiviteMeloFromData(entry);
  if (polyphonie == 0) return nullptr;
  TMeloParams params;
  const uint32_t mask = GetParamMeloFromData(entry, params);
  if (params.CountFinalNotes == 0) return nullptr;

  auto* w = new TForm_Cantabo(nullptr, user);
  Form_Cantabo = w;
  TMelodyCycle& cycle = w->Cycle();
  cycle.User = &user;
  cycle.Index = index;
  cycle.Entry = entry;
  // The configuration must be in place before StartCycleExercise, which reads it from Cycle(). The
  // window's own overlap serves only a cycle with one voice.
  cycle.Config = MeloCycleConfig(polyphonie, params, mask, w->Settings().VoiceOverlap);
  user.CycleTimeValue = cycle.Config.AnswerTime;
  const TTwoBytes progress = DecodeMeloCycleProgress(cycle.Progress());
  cycle.Counters = {progress.First, progress.Second};
  w->StartCycleExercise(cycle.Config.Voices, DecodeMeloStartNotes(cycle.State()));
  // Without a MIDI output (the pupil has been told) the cycle stays for a
  // later session.
  if (w->Failed()) {
    delete w;
    return nullptr;
  }
  // A count objective takes precedence; the time is used only when there is no count.
  if (count > 0) w->SetCountObjective(count);
  else if (time > 0) w->SetTimeObjective(time);
  if (w->MaximiseOnStart) w->showMaximized();
  else w->show();
  w->raise();
  w->activateWindow();
  return w;
}

// ---------------------------------------------------------------- the window's cycle operations

TMelodyCycle& TForm_Cantabo::Cycle() {
  // Created on first use. Other methods test cycle_ itself to learn whether a cycle exists, so
  // calling this in an ordinary exercise would make one.
  if (!cycle_) cycle_ = std::make_unique<TMelodyCycle>();
  return *cycle_;
}

// Works once per window; a second call returns at once. The settings must be complete before
// StartExercise, while the generator and canvas can be adjusted only after it has succeeded.
void TForm_Cantabo::StartCycleExercise(int voices, int noteCount) {
  if (exerciseStarted_) return;
  const TMeloCycleConfig& c = Cycle().Config;
  hide();
  exerciseStarted_ = true;
  curriculumMode_ = true;
  for (TBouton* b : StartButtons)
    if (b) b->hide();
  Label_Activite->hide();
  readingMode_ = false;
  answerMode_ = 1;  // written on the staves
  voices_ = std::clamp(voices, 1, 4);
  polyphonic_ = voices_ >= 2;
  // The pupil's own settings, then the cycle's, which are not stored.
  settings_ = LoadMelodySettings(user_);
  settings_.AutoSaveParams = false;
  settings_.LedgerAbove = c.LedgerAbove;
  settings_.LedgerBelow = c.LedgerBelow;
  settings_.Tonic = c.Tonic;
  settings_.ScaleKind = c.ScaleKind;
  settings_.IntervalMask = c.IntervalMask;
  settings_.MaxInterval = 24;  // the scale and the mask alone choose the intervals
  settings_.VoiceOverlap = c.VoiceOverlap;
  settings_.DoubleStaff = !polyphonic_ && c.DoubleStaff;
  settings_.Clef1 = c.Clef1;
  if (polyphonic_) {
    settings_.Clef2 = c.Clef2;
    settings_.Clef3 = c.Clef3;
    settings_.Clef4 = c.Clef4;
  }
  settings_.StaffCount = polyphonic_ ? static_cast<uint8_t>(voices_) : c.StaffCount;
  settings_.RangeWord = c.RangeWord;
  // The stored length is held to 3 to 20 notes, 20 being the most columns the canvas has.
  settings_.NoteCount = static_cast<uint8_t>(std::clamp(noteCount, 3, 20));
  settings_.Adaptor = true;
  Solution1->setChecked(settings_.Solution);
  AlterationDroped->setChecked(settings_.QuickAccidentals);
  FeuVert->setChecked(settings_.ColourCorrection);
  ResAutSave->setChecked(true);
  ResAutSave->setEnabled(false);
  ParamImport->setEnabled(false);
  StartExercise();
  if (failed_ || !canvas_) return;

  TMelodyGenerator* g = Generator();
  g->Adaptator = true;
  g->AnswerTimeLimit = c.AnswerTime;
  // This must precede the loop, which reads the weights to see which intervals the scale leaves
  // open. A set bit i-1 in the mask closes interval i, so a mask of 5 closes intervals 1 and 3.
  // Those left get the same weight of 10, and the count and list are rebuilt once all selections
  // are final.
  g->WeightIntervalsFromScale();
  for (int i = 1; i <= 24; ++i) {
    const auto k = static_cast<size_t>(i);
    const bool closed = (c.IntervalMask >> (i - 1)) & 1u;
    g->IntervalWeights[k] = g->IntervalWeights[k] != 0 && !closed ? 10 : 0;
    g->SelectedIntervals[k] = g->IntervalWeights[k] != 0;
  }
  g->IntervalWeights[0] = 0;
  g->CountSelectedIntervals();
  g->BuildIntervalList();
  if (polyphonic_) canvas_->SetVoiceOverlap(c.VoiceOverlap);
  canvas_->ShowScaleLabel(true);
  // Staves, clefs and the note count are the cycle's.
  if (Taille1) Taille1->setEnabled(false);
  if (System2) System2->setEnabled(false);
  if (ModeVoir) ModeVoir->setChecked(true);
  if (Adaptor1) Adaptor1->setChecked(true);
  canvas_->Relayout();
  canvas_->DrawNoteNumbers();
  CSizeNote1->Lock();
  SetCycleCaption();
}

void TForm_Cantabo::SetCycleCaption() {
  if (!cycle_ || !curriculumMode_) return;
  setWindowTitle(CurriculumCaption(windowTitle(), user_.Schema, cycle_->CycleName()));
}

// Time and count objectives exclude each other, so setting one clears the other. ObjectiveKind is
// 0 for none, 1 for time and 2 for a number of answers.
void TForm_Cantabo::SetTimeObjective(TDateTime t) {
  TMelodyCycle& c = Cycle();
  c.CountObjective = 0;
  if (t > 0) {
    c.ObjectiveKind = 1;
  } else {
    c.ObjectiveKind = 0;
    t = 0;
  }
  c.TimeObjective = t;
  if (Clock) SetClockCountdown(Clock, t);
}

void TForm_Cantabo::SetCountObjective(int32_t n) {
  TMelodyCycle& c = Cycle();
  c.TimeObjective = 0;
  c.CountObjective = n;
  // A count of zero or less leaves the session without an objective.
  c.ObjectiveKind = n > 0 ? 2 : 0;
  if (Clock) SetClockCountdown(Clock, 0);
}

void TForm_Cantabo::CountCycleAnswer() {
  if (!curriculumMode_ || !cycle_ || !canvas_) return;
  TMelodyGenerator* g = Generator();
  // The allowance grows with the melody's length, because the limit is per note.
  const bool inTime = MeloAnswerInTime(g->QuestionTime, Now(), g->AnswerTimeLimit, settings_.NoteCount);
  // A polyphonic check counts once per voice.
  const int times = canvas_->PolyEngine() ? canvas_->PolyEngine()->VoiceCount : 1;
  for (int v = 1; v <= times; ++v) CountMeloAnswer(cycle_->Counters, inTime, g->AllRight);
}

// The length moves before the objective is tested. Since LevelUp may validate and close the cycle,
// cycle_ and Ended are checked again afterwards. Answered is raised last in that condition, so it
// counts only in a running session with a count objective; with an objective of 10, the tenth
// check ends it.
void TForm_Cantabo::CycleAfterScore() {
  if (!curriculumMode_ || !cycle_) return;
  switch (MeloLengthMove(cycle_->Counters)) {
    case TMeloLengthMove::Up: Wait(200); LevelUp(); break;
    case TMeloLengthMove::Down: Wait(200); LevelDown(); break;
    case TMeloLengthMove::None: break;
  }
  // A number-of-answers objective ends the session as in the interval
  // window: each checked melody counts once.
  if (cycle_ && !cycle_->Ended && cycle_->ObjectiveKind == 2 && ++cycle_->Answered >= cycle_->CountObjective)
    EndObjective();
}

void TForm_Cantabo::LevelUp() {
  if (!cycle_ || !canvas_) return;
  const TMeloLengthStep step = MeloLevelUp(canvas_->NoteCount, cycle_->Config.MaxNotes);
  if (step.Validate) {
    ValidateCycle();
    return;
  }
  canvas_->Staffs()->UnlockAll();
  SetNoteCount(step.NoteCount);
  CSizeNote1->Lock();
  // Clearing the counters makes the pupil earn the next move at the new length; a level still at 2
  // would lengthen the melody again after the next check.
  cycle_->Counters = {};
  NextQuestion();  // a melody of the new length at once
}

void TForm_Cantabo::LevelDown() {
  if (!cycle_ || !canvas_) return;
  const TMeloLengthStep step = MeloLevelDown(canvas_->NoteCount, cycle_->Config.MinNotes);
  // At the shortest length the counters stay as they are, and a right answer in time clears the
  // misses.
  if (!step.Changed) return;
  canvas_->Staffs()->UnlockAll();
  SetNoteCount(step.NoteCount);
  CSizeNote1->Lock();
  cycle_->Counters = {};
  NextQuestion();  // a melody of the new length at once
}

void TForm_Cantabo::ValidateCycle() {
  if (!cycle_ || cycle_->Ended) return;
  // Set before anything closes, so that a later KeepCycleProgress or EndObjective does not write
  // counters over the progress just marked with '@'.
  cycle_->Ended = true;
  cycle_->CycleValidated = true;
  cycle_->SetProgress(cycle_->Progress() + QLatin1Char('@'));
  StopPlayback(false);
  if (Clock) Clock->Stop();
  CloseExercise();
  hide();
  ShowDialogText(GetMessageText(838) + cycle_->CycleName() + QLatin1Char('\n') + GetMessageText(839));
  close();
}

void TForm_Cantabo::EndObjective() {
  if (!cycle_ || cycle_->Ended) {
    close();
    return;
  }
  // Set before the wait below, which lets timers run: a second call meanwhile would only close the
  // window and not write the lines twice.
  cycle_->Ended = true;
  hide();
  if (Form_Vocaris) Form_Vocaris->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on every way out of the function and uses no member of the
  // window, so it can run after close().
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (canvas_ && Generator()) {
    Generator()->StopMelody();
    Wait(100);
  }
  WriteCycleLines();
  close();
}

// Stores the length and counters of a session that has not yet ended, then marks it ended so they
// are written once. It closes nothing itself.
void TForm_Cantabo::KeepCycleProgress() {
  if (!cycle_ || cycle_->Ended) return;
  cycle_->Ended = true;
  WriteCycleLines();
}

// The length is stored as two upper-case hexadecimal digits: 12 notes give 0C and 20 give 14.
// Callers must have checked cycle_ first.
void TForm_Cantabo::WriteCycleLines() {
  cycle_->SetState(QStringLiteral("%1").arg(settings_.NoteCount, 2, 16, QLatin1Char('0')).toUpper());
  cycle_->SetProgress(EncodeMeloCycleState(cycle_->Counters.Level, cycle_->Counters.Misses));
}

// The result is true in every case; the limit works through n, which is lowered to the cycle's
// maximum after the pupil is told. Only the upper limit is checked here.
bool TForm_Cantabo::CycleNoteCountAllowed(int& n) {
  if (!curriculumMode_ || !cycle_) return true;
  if (n > cycle_->Config.MaxNotes) {
    n = cycle_->Config.MaxNotes;
    ShowDialogText(GetMessageText(842));
  }
  return true;
}

}  // namespace vocaris
