/*
 * Runs a pupil's rhythm cycle in the exercise window. StartRhythmCycle decodes the stored entry
 * and state, builds the window and fills its TRhythmCycle, which BeginCycle then turns into
 * settings, a loaded pattern and a started activity. AdaptCycle reports a success or failure: the
 * place (pattern, tolerance, tempo) is read from the window, free functions without side effects
 * work out the next step, and ApplyCycleStep carries it out. The cycle ends through ValidateCycle
 * or KeepCycleProgress; their flags, Validated and StateStored, shut each other out.
 */
#include "exercises/rhythm/rhythm_cycle.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <algorithm>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "curriculum/curriculum_model.h"
#include "dbstructure/user.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/window_messages.h"
#include "shell/curriculum_reading.h"
#include "shell/routing.h"

namespace vocaris {

namespace {

// The word before a cycle's pattern number in the window's caption.
QString RhythmPatternWord() { return InterfaceLanguage == 1 ? QStringLiteral("Pattern") : QStringLiteral("Motif"); }

// The hourglass while the cycle is read and laid out.
struct TRhythmCycleWaitCursor {
  // Qt stacks override cursors, so each one set needs its own restore; the destructor gives it on
  // every early return.
  TRhythmCycleWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TRhythmCycleWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Changes pattern at the widest tolerance and leaves the tempo alone. ToleranceChanged stays unset
// because ApplyPattern puts the start tolerance back itself.
TRhythmCycleStep RhythmCycleMoveTo(TRhythmCycleStep step, int pattern, const TRhythmCycleLimits& limits) {
  step.Place.Pattern = pattern;
  step.Place.Tolerance = limits.StartTolerance;
  step.PatternChanged = true;
  return step;
}

}  // namespace

// One fifth of the gap, so about five successes lead from the start tolerance to the end one: 200
// to 100 ms gives steps of 20.
int RhythmToleranceStep(int startTolerance, int endTolerance) {
  const int step = static_cast<int>(Round(static_cast<double>(startTolerance - endTolerance) / 5.0));
  // A gap under 3 ms rounds to no step at all, and a reading cycle would
  // then never reach its end tolerance nor its next pattern.
  if (step == 0 && startTolerance > endTolerance) return 1;
  return step;
}

// A reading first climbs to the cycle's tempo, then narrows the tolerance, and changes pattern
// only on a further success with both limits reached. A dictation changes pattern on each success.
// Success on the last pattern asks for validation.
TRhythmCycleStep RhythmCycleSuccess(const TRhythmCyclePlace& place, const TRhythmCycleLimits& limits, bool reading) {
  TRhythmCycleStep step{place};
  if (reading && (place.Tolerance > limits.EndTolerance || place.Tempo < limits.CycleTempo)) {
    if (place.Tempo < limits.CycleTempo) {
      // Capped at the cycle's tempo: from 55 with a goal of 60 the next tempo is 60, not 65.
      step.Place.Tempo = std::min(place.Tempo + 10, limits.CycleTempo);
      step.TempoChanged = true;
    } else {
      // Never goes under the end tolerance: 110 with a step of 20 and an end of 100 gives 100, not
      // 90.
      step.Place.Tolerance = std::max(place.Tolerance - limits.ToleranceStep, limits.EndTolerance);
      step.ToleranceChanged = true;
    }
    return step;
  }
  if (place.Pattern < place.PatternCount) return RhythmCycleMoveTo(step, place.Pattern + 1, limits);
  step.Validate = true;
  return step;
}

// The way back: a reading widens its tolerance up to the start value before it loses a pattern.
// The tempo is never lowered here.
TRhythmCycleStep RhythmCycleFailure(const TRhythmCyclePlace& place, const TRhythmCycleLimits& limits, bool reading) {
  TRhythmCycleStep step{place};
  if (reading && place.Tolerance < limits.StartTolerance) {
    step.Place.Tolerance = std::min(place.Tolerance + limits.ToleranceStep, limits.StartTolerance);
    step.ToleranceChanged = true;
    return step;
  }
  if (place.Pattern > 1) return RhythmCycleMoveTo(step, place.Pattern - 1, limits);
  // On the first pattern, with no tolerance left to give back, the step carries no change flag and
  // the pupil stays in place.
  return step;
}

// Ten upper-case hexadecimal digits, two for the pattern and eight for the tolerance: pattern 3 at
// 150 ms gives "0300000096". The pattern is cut to one byte, so it must stay within 255.
QString RhythmCycleStateText(int pattern, int tolerance) {
  return QStringLiteral("%1%2")
      .arg(static_cast<uint8_t>(pattern), 2, 16, QLatin1Char('0'))
      .arg(static_cast<uint32_t>(tolerance), 8, 16, QLatin1Char('0'))
      .toUpper();
}

// Returns the shown window, or null when the number is out of range, the cycle cannot be read or
// the window refuses to open. cycleNumber counts from 1.
TForm_Pulsaro* StartRhythmCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time) {
  const int index = cycleNumber - 1;
  // Cycles, CycleStates and CycleProgress run in parallel, so the index must exist in all three
  // before any is read.
  if (index < 0 || index >= user.Cycles.size() || index >= user.CycleStates.size() ||
      index >= user.CycleProgress.size())
    return nullptr;
  TRhythmCycleWaitCursor wait;
  const QString entry = user.Cycles[index];
  // A cycle missing from the base: the reader has told the pupil, and the
  // cycle stays for a later session.
  const int activity = GetActiviteRythmoFromData(entry);
  if (activity == 0) return nullptr;
  const TRhythmState state = DecodeRythmoCycleState(user.CycleStates[index]);
  TRythmoParams params;
  if (!GetParamRythmoFromData(entry, state.Level, params) || params.CountPattern <= 0) return nullptr;
  int pattern = state.Level;
  // A stored place beyond the cycle's patterns (the cycle was edited since)
  // starts again at its first pattern.
  if (params.Pattern.size() != static_cast<qsizetype>(std::tuple_size_v<TPatternPack>)) {
    pattern = 1;
    if (!GetParamRythmoFromData(entry, pattern, params) ||
        params.Pattern.size() != static_cast<qsizetype>(std::tuple_size_v<TPatternPack>))
      return nullptr;
  }

  // The window is created only once the cycle has been read, so a cycle that fails to load leaves
  // nothing to close.
  TForm_Pulsaro* w = TForm_Pulsaro::CreateForCycle(nullptr, user);
  if (w->Tag() == kRefusedTag || w->Failed()) {
    delete w;
    return nullptr;
  }
  // These fields must be filled before BeginCycle, which reads the activity, display, tempo, bars
  // and progress from them.
  TRhythmCycle& c = w->Cycle();
  c.User = &user;
  c.Index = index;
  c.Entry = entry;
  c.Activity = static_cast<uint8_t>(activity);
  c.PatternNumber = pattern;
  c.PatternCount = params.CountPattern;
  c.PatternName = params.PatternName;
  c.StartTolerance = static_cast<int>(params.StartTolerance);
  c.EndTolerance = static_cast<int>(params.EndTolerance);
  c.ToleranceStep = RhythmToleranceStep(c.StartTolerance, c.EndTolerance);
  // A cycle stored without a tempo plays at the window's usual 60.
  c.CycleTempo = params.WorkHigh == 0 ? 60 : std::clamp<int>(params.WorkHigh, 40, 400);
  c.NumBar = params.NumBar;
  c.NoteSize = params.WorkMid;
  c.DisplayFlags = params.WorkLow;
  w->BeginCycle(params.Pattern, static_cast<int>(state.Tolerance));
  // A count takes precedence over a time; when neither is positive, no objective is set here.
  if (count > 0) w->SetCountObjective(count);
  else if (time > 0) w->SetTimeObjective(time);
  if (w->MaximiseOnStart) w->showMaximized();
  else w->show();
  w->raise();
  w->activateWindow();
  return w;
}

// ---------------------------------------------------------------- the window's cycle operations

TForm_Pulsaro* TForm_Pulsaro::CreateForCycle(QWidget* owner, const TUser& user) {
  // The constructor runs before cycle_ exists. The caller still has to fill Cycle() and call
  // BeginCycle before showing the window.
  auto* w = new TForm_Pulsaro(owner, user);
  w->cycle_ = std::make_unique<TRhythmCycle>();
  w->scoring_.CurriculumMode = true;
  // In a cycle there is no home page to go back to.
  if (w->ReadingButton) w->ReadingButton->hide();
  if (w->DictationButton) w->DictationButton->hide();
  if (w->BackButton) w->BackButton->hide();
  return w;
}

// Creates the cycle on first use, so the reference is always valid. Code that must not turn an
// ordinary window into a cycle tests cycle_ directly, as AdaptCycle and SetCycleCaption do.
TRhythmCycle& TForm_Pulsaro::Cycle() {
  if (!cycle_) cycle_ = std::make_unique<TRhythmCycle>();
  return *cycle_;
}

// Puts the window under the cycle's control. The pattern and tolerance are set before the activity
// starts, and the canvas is emptied and laid out last.
void TForm_Pulsaro::BeginCycle(const QByteArray& patternRecord, int tolerance) {
  TRhythmCycle& c = Cycle();
  scoring_.CurriculumMode = true;
  // Note size: the cycle's when it names one, else the middle preset.
  settings_.NoteSize = c.NoteSize > 3 ? c.NoteSize : middleNoteSize_;
  Canvas->SetNoteSize(settings_.NoteSize);
  Canvas->Copy()->SetNoteSize(settings_.NoteSize);
  // The cycle's display; its settings are not the pupil's to keep.
  TRhythmOptionFlags& o = settings_.Flags.Options;
  // o is a reference into settings_, so this assignment replaces the window's own options.
  o = UnpackRhythmOptionFlags(c.DisplayFlags);
  settings_.AutoSaveWork = false;
  Canvas->Beaming = o.BeamEighths;
  Canvas->StaffShown = o.ShowStaff;
  Canvas->RestsInBeams = o.RestsInBeams;
  Canvas->DoubleDots = o.DoubleDots;
  Canvas->Stems = o.StemsDown ? 1 : 0;
  // Comes after the display fields above, since the copy takes the values the canvas holds at this
  // moment.
  Canvas->CopySettingsToCopy();
  // Where the pupil stands.
  if (c.Activity == 1) {
    const TRhythmProgress progress = RythmoProgressMark(c.Progress());
    const TRhythmCounters& k = progress.Counters;
    // The braces fill the counters in member order, which must match the order in which
    // KeepCycleProgress writes them.
    scoring_.CycleCounters = {k[0], k[1], k[2], k[3], k[4]};
    scoring_.CycleMark = static_cast<uint8_t>(progress.Mark);
  } else {
    const TTwoBytes streaks = DecodeRythmoCycleProgress(c.Progress());
    scoring_.CycleMark = streaks.First;
    scoring_.BadStreak = streaks.Second;
  }
  // Forced by the cycle: results saved, writing with assistance, the time
  // signature given, the score shown rather than the correction.
  settings_.AutoSaveResults = true;
  MenuAutoSession->setChecked(true);
  MenuAutoSession->setEnabled(false);
  settings_.Flags.WritingModality = true;
  settings_.Flags.FindTimeSignature = false;
  settings_.Flags.ShowTestPlayback = false;
  settings_.Flags.ShowCorrection = false;
  // A bar count of zero or less keeps the window's own number; others are held to 1 to 99.
  if (c.NumBar > 0) SetNumBar(static_cast<uint8_t>(std::clamp(c.NumBar, 1, 99)));
  LoadCyclePattern(patternRecord, c.PatternName);
  // Both need the tempo: the canvas plays with it, while ApplyCycleStep reads the current tempo
  // back from the box.
  RytmBoxTempo1->SetTempo(c.CycleTempo);
  Canvas->SetTempo(c.CycleTempo);
  // The origin is the cycle's pattern; the tolerance is the cycle's to move.
  OriginItems[1]->setChecked(true);
  RadioGroup_Origine->setEnabled(false);
  GenesisPanel->Labels[0]->setEnabled(false);  // no stored series
  GenesisPanel->Labels[2]->setEnabled(false);  // no other pattern
  ToleranceBox->setEnabled(false);
  // value(0) gives a null pointer when the menu has no actions, hence the test.
  if (QAction* tolerance = Config->actions().value(0)) tolerance->setEnabled(false);
  Label_PatName->setEnabled(false);
  if (scriptMenu) scriptMenu->setEnabled(false);
  SetCycleTolerance(tolerance);
  if (c.Activity == 1) StartCycleReading();
  else StartCycleDictation();
  Canvas->Clear();
  Canvas->ClearList();
  LayOut();
}

void TForm_Pulsaro::LoadCyclePattern(const QByteArray& record, const QString& name) {
  TPatternPack pack{};
  // Copies at most the size of the pack. A shorter record leaves the remaining bytes at zero, and
  // a longer one is cut.
  std::copy_n(reinterpret_cast<const uint8_t*>(record.constData()),
              std::min<qsizetype>(record.size(), static_cast<qsizetype>(pack.size())), pack.begin());
  const TRhythmPattern pattern = UnpackPatternRecord(pack);
  Canvas->Generator().SetPattern(pattern);
  SetPatternAvailable(true);
  // The time signature travels in the pattern record, so each pattern of a cycle can bring its
  // own.
  const TTimeSignature signature = CycleTimeSignature(pack[84], pack[85]);
  ApplyCycleSignature(signature);
  Label_PatName->setText(name);
  // The pattern editor shows the cycle's pattern and its signature, locked:
  // the pupil may look at the pattern, not change it.
  if (TForm_Pattern* editor = Dialogs().Pattern) {
    editor->Grid = pattern.Grid;
    editor->Rests = pattern.Rests;
    editor->Ties = pattern.Ties;
    editor->Numerator = signature.Numerator;
    editor->Denominator = signature.Denominator;
    editor->RefreshGrid();
    editor->Lock();
    editor->setWindowTitle(GetMessageText(432) + QStringLiteral(" *** ") + name + QStringLiteral(" *** ") +
                           GetMessageText(1178));
  }
}

// Gives the signature to the canvas, its copy and the generator together, and remembers it so that
// starting an activity can apply it again.
void TForm_Pulsaro::ApplyCycleSignature(const TTimeSignature& sig) {
  cycleSignature_ = sig;
  const bool compound = sig.Numerator == 6 || sig.Numerator == 9 || sig.Numerator == 12;
  Canvas->SetNumerator(sig.Numerator);
  Canvas->SetDenominator(sig.Denominator);
  Canvas->Copy()->SetNumerator(sig.Numerator);
  Canvas->Copy()->SetDenominator(sig.Denominator);
  // The beat is the denominator's note, or three of them in compound time: 4/4 gives 1536 / 4 =
  // 384 ticks, 6/8 gives 192 * 3 = 576. The test avoids a division by zero.
  if (sig.Denominator > 0)
    Canvas->SetBeatTicks(static_cast<float>((1536 / sig.Denominator) * (compound ? 3 : 1)));
  Canvas->Generator().SetTimeSignature(sig.Numerator, sig.Denominator, compound);
}

// The signature and the hidden Back button follow EnterActivity, so that the cycle's choices have
// the last word.
void TForm_Pulsaro::StartCycleReading() {
  EnterActivity(1);
  ApplyCycleSignature(cycleSignature_);
  BackButton->hide();
  UpdateSeriesCaption();
  SetCycleCaption();
}

void TForm_Pulsaro::StartCycleDictation() {
  StartDictation();
  ApplyCycleSignature(cycleSignature_);
  BackButton->hide();
  SetCycleCaption();
}

// Keeps the setting, the box and the canvas in step. The setting is the value that ApplyCycleStep
// and KeepCycleProgress read back; the message carries its low 16 bits only.
void TForm_Pulsaro::SetCycleTolerance(int ms) {
  settings_.TapTolerance = ms;
  ToleranceBox->Tolerance = ms;
  ToleranceBox->update();
  // The canvas judges with it from the next tap (MsgTolerance).
  SendWindowMessage(Canvas->Handle(), MsgTolerance, static_cast<WParam>(ms & 0xFFFF), 0);
}

void TForm_Pulsaro::SetCycleCaption() {
  if (!cycle_) return;
  const TRhythmCycle& c = *cycle_;
  const QString caption = CurriculumCaption(windowTitle(), user_.Schema, c.CycleName()) + QStringLiteral(" *** ") +
                          WithColon(RhythmPatternWord()) + QLatin1Char(' ') + QString::number(c.PatternNumber) +
                          QLatin1Char('/') + QString::number(c.PatternCount) + QStringLiteral(" = ") + c.PatternName +
                          QStringLiteral(" *** ");
  setWindowTitle(scoring_.CycleCaption(caption, c.Activity == 2));
}

void TForm_Pulsaro::ResetCycleCounters() {
  scoring_.ClearCycleCounters();
  SetCycleCaption();
}

// The gate for results: once the cycle is validated or its state stored, a late result can no
// longer move the pupil.
void TForm_Pulsaro::AdaptCycle(bool success) {
  if (!cycle_ || cycle_->Validated || cycle_->StateStored) return;
  if (success) CycleSucceeded();
  else CycleFailed();
}

void TForm_Pulsaro::CycleSucceeded() { ApplyCycleStep(true); }

void TForm_Pulsaro::CycleFailed() { ApplyCycleStep(false); }

void TForm_Pulsaro::ApplyCycleStep(bool success) {
  TRhythmCycle& c = Cycle();
  // Cleared on every step, even when a failure on the first pattern changes nothing, so the next
  // judgement starts from fresh counters.
  ResetCycleCounters();
  // The tolerance and tempo come from the live window, not from the cycle's record, so a tempo
  // lowered in the box has to be climbed again.
  const TRhythmCyclePlace place{c.PatternNumber, c.PatternCount, settings_.TapTolerance, RytmBoxTempo1->Tempo()};
  const bool reading = c.Activity == 1;
  const TRhythmCycleStep step =
      success ? RhythmCycleSuccess(place, c.Limits(), reading) : RhythmCycleFailure(place, c.Limits(), reading);
  if (step.TempoChanged) {
    RytmBoxTempo1->SetTempo(step.Place.Tempo);
    Canvas->SetTempo(step.Place.Tempo);
  }
  if (step.ToleranceChanged) SetCycleTolerance(step.Place.Tolerance);
  if (step.PatternChanged) {
    ApplyPattern(step.Place.Pattern);
    PostWindowMessage(HandleOf(panel_), MsgRhythmNotify, 150, c.Activity);
  }
  if (step.Validate) ValidateCycle();
}

// Moves without a judgement: it stops at the last pattern and, unlike ApplyCycleStep, does not
// reset the cycle's counters.
void TForm_Pulsaro::NextPattern() {
  TRhythmCycle& c = Cycle();
  if (c.PatternNumber + 1 <= c.PatternCount) ApplyPattern(c.PatternNumber + 1);
}

void TForm_Pulsaro::PreviousPattern() {
  TRhythmCycle& c = Cycle();
  if (c.PatternNumber > 1) ApplyPattern(c.PatternNumber - 1);
}

void TForm_Pulsaro::ApplyPattern(int n) {
  TRhythmCycle& c = Cycle();
  SetCycleTolerance(c.StartTolerance);
  QByteArray record;
  QString name;
  if (!GetPatternInCycle(c.Entry, n, record, name) ||
      record.size() != static_cast<qsizetype>(std::tuple_size_v<TPatternPack>))
    return;  // the reader told the pupil; the cycle stays where it was
  // The number and name change only after the record has been read and its size checked, so the
  // caption and the stored state keep naming the loaded pattern.
  c.PatternNumber = n;
  c.PatternName = name;
  // Training and playback stop before the pattern is replaced and the list they work on is
  // emptied.
  if (trainingOn_) StopTraining();
  Canvas->StopPlayback();
  LoadCyclePattern(record, name);
  Canvas->Clear();
  Canvas->ClearList();
  UpdateSeriesCaption();
  SetCycleCaption();
  LayOut();
}

void TForm_Pulsaro::ValidateCycle() {
  TRhythmCycle& c = Cycle();
  if (c.Validated || c.StateStored) return;
  // Set before anything else, so that a KeepCycleProgress call during the closing returns at once
  // and cannot overwrite the mark added below.
  c.Validated = true;
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->hide();
  // A finished cycle is marked by an '@' added to its existing progress text; its state is left as
  // it was.
  c.SetProgress(c.Progress() + QLatin1Char('@'));
  Canvas->StopPlayback();
  if (trainingOn_) StopTraining();
  Clock->Stop();
  hide();
  ShowDialogText(GetMessageText(1208) + c.CycleName() + QLatin1Char('\n') + GetMessageText(1209));
  close();
}

void TForm_Pulsaro::StoreCycleState() {
  KeepCycleProgress();
  close();
}

// Writes the place and the progress back once; StateStored turns later calls into no-ops. A
// validated cycle is left alone.
void TForm_Pulsaro::KeepCycleProgress() {
  TRhythmCycle& c = Cycle();
  if (c.StateStored || c.Validated) return;
  TRhythmCycleWaitCursor wait;
  c.SetState(RhythmCycleStateText(c.PatternNumber, settings_.TapTolerance));
  if (c.Activity == 1) {
    const TRhythmCounts& k = scoring_.CycleCounters;
    // Each counter is stored in one byte: 300 is kept as 255, where a plain cast would wrap it to
    // 44.
    auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    c.SetProgress(EncodeRythmoCycleProgress(
        {byte(k.Missing), byte(k.Late), byte(k.Correct), byte(k.Early), byte(k.Other)}));
  } else {
    // A dictation stores its mark and bad streak, in the order BeginCycle reads them back. A
    // reading stores counters only, and its mark is worked out again from them.
    c.SetProgress(EncodeRythmoCycleState(scoring_.CycleMark, scoring_.BadStreak));
  }
  c.StateStored = true;
}

// Time and count objectives exclude each other, so each setter clears the other's value.
// ObjectiveKind is 0 for none, 1 for time and 2 for count.
void TForm_Pulsaro::SetTimeObjective(TDateTime t) {
  TRhythmCycle& c = Cycle();
  c.ObjectiveCount = 0;
  if (t > 0) {
    c.ObjectiveKind = 1;
  } else {
    c.ObjectiveKind = 0;
    t = 0;
  }
  c.ObjectiveTime = t;
  SetClockCountdown(Clock, t);
}

void TForm_Pulsaro::SetCountObjective(int32_t n) {
  TRhythmCycle& c = Cycle();
  c.ObjectiveTime = 0;
  c.ObjectiveCount = n;
  c.ObjectiveKind = n > 0 ? 2 : 0;
  // A count objective runs without a countdown, so one left by an earlier time objective is set to
  // zero.
  SetClockCountdown(Clock, 0);
}

}  // namespace vocaris
