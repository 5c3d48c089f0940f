/*
 * Runs one pupil's intonation cycle in the exercise window: plain functions decide how the note
 * range moves, and window methods apply the result. OpenIntonationCycle reads the cycle's entry
 * and stored line, fills the window and its TIntonationCycle, then starts the activity. After
 * that, CycleCountAnswer updates the counts per note, asks IntonRangeTest for a verdict and calls
 * WidenRange or NarrowRange. WidenRange can end in ValidateCycle, while a spent question objective
 * ends in EndCycleSession. Both endings share the Ended flag, so the first one to run decides what
 * is stored. Ranges travel packed in 16 bits, low note in the low byte.
 */
#include "exercises/intonation/justavo_cycle.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "controls/horloge.h"
#include "curriculum/curriculum_model.h"
#include "dbstructure/user.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/reading_canvas.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "shell/curriculum_reading.h"

namespace vocaris {

// ---------------------------------------------------------------- rules

bool IntonNoteMastered(int right, int asked) { return right >= 2 && asked > 0 && right * 10 / asked >= 4; }

// The division is whole, so 2 right of 3 gives 20 / 3 = 6: weak here, yet mastered for
// IntonNoteMastered. A single miss gives asked = 1 and is not weak yet.
bool IntonNoteWeak(int right, int asked) { return asked >= 2 && right * 10 / asked < 7; }

// Right can exceed asked, because the window seeds the right counts from stored digits and leaves
// asked at 0. A seed of 5 and one timely right answer give 6 of 1, so 60, held to 15.
uint8_t IntonProgressDigit(int right, int asked) {
  if (asked <= 0) return 0;
  return static_cast<uint8_t>(std::min(15, right * 10 / asked));
}

// Two passes, widening first. The range widens unless some scale note that counts for the activity
// is not mastered; only when such a note exists can a weak note narrow it. A range without scale
// notes therefore widens.
TIntonRangeMove IntonRangeTest(const TIntonRangeView& v) {
  const auto& right = *v.right;
  const auto& asked = *v.asked;
  auto further = [&](int n, bool forWidening) {
    switch (v.activity) {
      // In dictation a note the engine cannot reach neither holds the range back nor narrows it.
      // With no reachability function set, every note counts as reachable.
      case jaDictation: return !v.isReachable || v.isReachable(n);
      // An unasked note never holds the pad's range back.
      case jaPadReading: return !forWidening || asked[static_cast<size_t>(n)] > 0;
      default: return true;
    }
  };
  bool blocks = false;
  // The limits 0 and 127 keep the index inside the 128 counts, and the loop stops at the first
  // note that blocks.
  for (int n = std::max(0, v.low); n <= std::min(127, v.high) && !blocks; ++n) {
    const size_t k = static_cast<size_t>(n);
    blocks = v.isScaleNote(n) && !IntonNoteMastered(right[k], asked[k]) && further(n, true);
  }
  if (!blocks) return TIntonRangeMove::Widen;
  for (int n = std::max(0, v.low); n <= std::min(127, v.high); ++n) {
    const size_t k = static_cast<size_t>(n);
    // One right of 2 gives 5: not mastered, since right is below 2, and weak, so the range
    // narrows. After none right of 1 the note blocks but is not weak, and the range stays.
    if (IntonNoteWeak(right[k], asked[k]) && v.isScaleNote(n) && further(n, false)) return TIntonRangeMove::Narrow;
  }
  return TIntonRangeMove::None;
}

TIntonRangeStep WidenIntonRange(int low, int high, int targetLow, int targetHigh,
                                const std::function<int(int)>& scaleBelow, const std::function<int(int)>& scaleAbove) {
  TIntonRangeStep s{low, high, false, false};
  // Coverage is tested on the range as it came in. A step that reaches the target does not
  // validate; the pupil must earn another Widen verdict on the full range first.
  if (low <= targetLow && high >= targetHigh) {
    s.validate = true;
    return s;
  }
  // The two sides move independently, and a step may pass a target that is not a scale note: in C
  // major, low 62 with target 61 goes to 60.
  if (targetLow < low) s.low = scaleBelow(low);
  if (targetHigh > high) s.high = scaleAbove(high);
  s.moved = s.low != low || s.high != high;
  return s;
}

TIntonRangeStep NarrowIntonRange(int low, int high, int centre, int secondOpenInterval,
                                 const std::function<int(int)>& scaleBelow, const std::function<int(int)>& scaleAbove) {
  TIntonRangeStep s{low, high, false, false};
  // With centre 72 in C major, 60..84 becomes 62..83. A side within 2 semitones of the centre
  // stays put, so the range cannot close on it.
  if (s.low < centre - 2) s.low = scaleAbove(s.low);
  if (s.high > centre + 2) s.high = scaleBelow(s.high);
  // Each pass raises the top by a semitone and lowers the bottom by a scale note. For 71..74 in C
  // major and an interval of 5, one pass gives 69..75, which is wide enough. The top rises every
  // time, so the loop ends at 127 at the latest.
  while (s.high - s.low < secondOpenInterval && s.high < 127) {
    ++s.high;
    const int below = scaleBelow(s.low);
    // The callback returns its own argument when it finds no lower scale note; the bottom then
    // goes down a semitone instead, not below 0.
    s.low = below < s.low ? below : std::max(0, s.low - 1);
  }
  s.moved = s.low != low || s.high != high;
  return s;
}

// Ranges are shifted before they are cut, to keep their width where possible. Voice 50..70 with
// target 60..84, range 67..77 and centre 72: the target becomes 50..70, the range 60..70, and the
// centre, now outside, moves to 70 - 5 = 65.
TIntonVocalFit FitIntoVocalRange(int vl, int vh, TIntonVocalFit f) {
  const int tw = f.targetHigh - f.targetLow, vw = vh - vl, w = f.high - f.low;
  if (vl > f.targetLow) {
    f.targetLow = vl;
    f.targetHigh = f.targetLow + std::min(tw, vw);
  }
  if (vh < f.targetHigh) {
    f.targetHigh = vh;
    f.targetLow = f.targetHigh - std::min(tw, vw);
  }
  if (vl > f.low) {
    f.low = vl;
    f.high = vl + w;
    if (f.centre <= f.low) f.centre = f.low + w / 2;
  }
  if (vh < f.high) {
    f.high = vh;
    f.low = vh - w;
    if (f.centre >= f.high) f.centre = f.high - w / 2;
  }
  // Cutting the shifted range to the target can shrink it, so the width is taken again and the
  // centre put back inside the result.
  f.low = std::max(f.low, f.targetLow);
  f.high = std::min(f.high, f.targetHigh);
  const int w2 = f.high - f.low;
  if (f.low >= f.centre) f.centre = f.low + w2 / 2;
  if (f.centre >= f.high) f.centre = f.high - w2 / 2;
  return f;
}

// ---------------------------------------------------------------- opening

TForm_Justavo* OpenIntonationCycle(TUser& user, int cycleNumber, int32_t questions, TDateTime time) {
  // The number is 1-based, and the same index must exist in the entry, state and progress lists,
  // which are read side by side.
  const int index = cycleNumber - 1;
  if (index < 0 || index >= user.Cycles.size() || index >= user.CycleStates.size() ||
      index >= user.CycleProgress.size())
    return nullptr;
  const QString entry = user.Cycles[index];
  // A cycle missing from the base: the readers have told the pupil.
  const TJustavoActivity activity = ActivityOfCycleBit(GetActiviteIntonFromData(entry));
  if (activity == jaNone) return nullptr;
  TIntonParams p;
  const uint32_t mask = GetParamIntonFromData(entry, p);

  TForm_Justavo* w = TForm_Justavo::CreateCycleMode(nullptr, user);
  // A window that failed is deleted here, so the caller receives either a started window or null.
  if (w->Failed()) {
    delete w;
    return nullptr;
  }
  TIntonationCycle& c = w->Cycle();
  c.User = &user;
  c.Index = index;
  c.Entry = entry;
  c.Activity = activity;
  c.TargetLow = p.LowNote;
  c.TargetHigh = p.HighNote;
  c.CentreNote = p.StartNote;
  w->LinesAbove = p.LineUp;
  w->LinesBelow = p.LineDown;
  w->Tonic = p.Tonic <= 20 ? p.Tonic : 1;
  w->ScaleType = p.Mode >= 1 && p.Mode <= 10 ? p.Mode : 1;
  // Bit i of the mask closes the interval of i + 1 semitones, so 24 bits cover 1 to 24.
  w->IntervalMask = mask & 0xFFFFFF;
  w->DoubleStaves = p.Cle == 9;
  if (!w->DoubleStaves && p.Cle >= 2 && p.Cle <= 8) w->Clef1 = p.Cle;
  if (w->DoubleStaves) {
    w->Clef1 = 2;
    w->Clef2 = 8;
  }
  // The answer time: a beat of the cycle's tempo (0 counts as 5).
  const int tempo = p.Tempo == 0 ? 5 : p.Tempo;
  // Milliseconds per beat turned into a fraction of a day, the unit in which CycleCountAnswer
  // compares times. Tempo 60 gives 1 second, tempo 5 gives 12.
  user.CycleTimeValue = static_cast<double>(Round(60000.0 / tempo)) / 86400000.0;
  const uint16_t state = DecodeIntonCycleState(c.State());
  int low = state & 0xFF, high = state >> 8;
  if (activity == jaPadReading) {
    // Pad reading ignores the cycle's own scale and tonic, and each end of the range moves outward
    // to a natural note: 61..70 becomes 60..71.
    w->ScaleType = 1;
    w->Tonic = 1;
    while (low > 21 && !IsNaturalNote(low)) --low;
    while (high < 108 && !IsNaturalNote(high)) ++high;
  }
  if (activity == jaSungReading) {
    const TIntonVocalFit f = FitIntoVocalRange(w->VocalRange & 0xFF, w->VocalRange >> 8,
                                               {c.TargetLow, c.TargetHigh, low, high, c.CentreNote});
    c.TargetLow = static_cast<uint8_t>(f.targetLow);
    c.TargetHigh = static_cast<uint8_t>(f.targetHigh);
    c.CentreNote = static_cast<uint8_t>(f.centre);
    low = f.low;
    high = f.high;
    // The notes are sung within the range reached.
    w->VocalRange = static_cast<uint16_t>(low | (high << 8));
  }
  // The range must be set before the stored digits are decoded, because the decoding reads it back
  // from the window.
  w->SetRange(static_cast<uint16_t>(low | (high << 8)));
  // The stored digits seed the right answers of the notes of the range.
  const TNoteValues seeded = DecodeIntonNoteProgress(c.Progress(), w->Range);
  // Asked stays at 0, so a seeded note is not mastered until it is answered in this session. The
  // table starts at note 21, hence the offset.
  for (int n = 21; n <= 108; ++n) c.NoteRight[static_cast<size_t>(n)] = seeded[static_cast<size_t>(n - 21)];
  w->StartCycleActivity(questions, time);
  return w;
}

// ---------------------------------------------------------------- the window's cycle operations

TIntonationCycle& TForm_Justavo::Cycle() {
  // Creates the cycle on first use. Code that must also run without a cycle tests cycle_ itself,
  // since calling Cycle() would make one.
  if (!cycle_) cycle_ = std::make_unique<TIntonationCycle>();
  return *cycle_;
}

// Needs the fields filled by OpenIntonationCycle. The activity is started first because it has to
// provide the canvas, whose engine then receives the weights, scale and time limit; without a
// canvas nothing more is done.
void TForm_Justavo::StartCycleActivity(int32_t questions, TDateTime time) {
  TIntonationCycle& c = Cycle();
  switch (c.Activity) {
    case jaSungReading: StartSungReading(); break;
    case jaKeyboardReading: StartKeyboardReading(); break;
    case jaPadReading: StartPadReading(); break;
    default:
      Activity = jaDictation;
      StartActivity();
      break;
  }
  if (!canvas_) return;
  TJustavo& e = *canvas_->Engine;
  for (int i = 0; i <= 23; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 10);
  e.SetIntervalWeight(0, 0);
  if (c.Activity != jaPadReading) {
    TScaleSteps mode{};
    GetScaleSteps(ScaleType, mode);
    e.Mode = mode;
    e.ScaleKind = ScaleType;
    e.KeyIndex = Tonic;
    canvas_->SetKeySignatureAll(KeySignatureOfTonic(ScaleType, Tonic));
    const uint8_t tonicClass = TonicClassOfKeyIndex(Tonic);
    e.TonicPitchClass = tonicClass;
    e.SetScale(tonicClass, mode);
  }
  e.AnswerTimeLimit = c.User ? c.User->CycleTimeValue : 0;
  StartActiveTime();
  for (int i = 0; i <= 23; ++i)
    if (IntervalMask & (1u << i)) e.SetIntervalWeight(static_cast<uint8_t>(i + 1), 0);
  e.BuildIntervalList();
  // A number of questions wins over a time: with 20 questions and a time both given, the time is
  // ignored.
  if (questions > 0)
    SetQuestionObjective(questions);
  else
    SetTimeObjective(time);
  e.SaveAndClipWeights();
  setWindowTitle(CurriculumCaption(windowTitle(), user_.Schema, c.CycleName()));
  AutoSaveSettings = false;
  ImportParam->setEnabled(false);
  ResAutSave->setChecked(true);
  Systeme1->setEnabled(c.Activity == jaSungReading);
  System2->setEnabled(false);
  ModeVoir->setChecked(true);
  canvas_->ScaleLabel->show();
  Adaptor1->setChecked(true);
  canvas_->Rebuild();
  canvas_->move(1, Panel321->height() / 59);
  LayoutReady = true;
  LayoutControls();
  canvas_->show();
  Clock->setVisible(Horloge->isChecked());
  e.ComputeReachableNotes();
  answeredNotes_.fill(false);
  if (MaximiseOnStart)
    showMaximized();
  else
    show();
  raise();
  activateWindow();
  // Showing the window can change its size, so the controls are laid out a second time.
  LayoutControls();
}

void TForm_Justavo::SetQuestionObjective(int32_t n) {
  TIntonationCycle& c = Cycle();
  c.TimeObjective = 0;
  c.QuestionsLeft = n;
  // The two objectives exclude each other: setting one clears the other's value. With n at 0 or
  // less no objective is left, and the session goes on until something else ends it.
  c.ObjectiveKind = n > 0 ? 2 : 0;
  if (Clock) SetClockCountdown(Clock, 0);
}

void TForm_Justavo::SetTimeObjective(TDateTime t) {
  TIntonationCycle& c = Cycle();
  c.TimeObjective = t;
  c.QuestionsLeft = 0;
  if (t > 0) {
    c.ObjectiveKind = 1;
    StartActiveTime();
    if (Clock) SetClockCountdown(Clock, t);
  } else {
    c.ObjectiveKind = 0;
    if (Clock) SetClockCountdown(Clock, 0);
  }
}

// True means the session was stored and close() called, so the caller should not ask another
// question. With 3 questions, the third call returns true.
bool TForm_Justavo::CountQuestionObjective() {
  if (!CycleMode || !cycle_ || cycle_->ObjectiveKind != 2) return false;
  if (--cycle_->QuestionsLeft > 0) return false;
  EndCycleSession();
  return true;
}

void TForm_Justavo::CycleCountAnswer(bool right, uint8_t given) {
  if (!CycleMode || !cycle_ || !canvas_) return;
  TJustavo& e = *canvas_->Engine;
  TIntonationCycle& c = *cycle_;
  const size_t target = e.CurrentNote & 0x7F;
  if (right) {
    // A right answer counts for the range only when it came in time.
    if (Now() - e.QuestionTime <= e.AnswerTimeLimit) {
      // A late right answer changes neither count, though the range test below still runs. The
      // counts stop at 255, as one more would wrap the byte to 0.
      if (c.NoteRight[target] < 255) ++c.NoteRight[target];
      if (c.NoteAsked[target] < 255) ++c.NoteAsked[target];
    }
  } else {
    // A wrong answer is charged to the note given, not the note asked: answering 65 for 64 raises
    // the asked count of 65. On the pad it is charged to the target. The mask keeps the index
    // below 128.
    const size_t n = Activity == jaPadReading ? target : (given & 0x7F);
    if (c.NoteAsked[n] < 255) ++c.NoteAsked[n];
  }
  TIntonRangeView v;
  v.activity = Activity;
  v.low = Range & 0xFF;
  v.high = Range >> 8;
  v.right = &c.NoteRight;
  v.asked = &c.NoteAsked;
  v.isScaleNote = [&e](int n) { return e.IsScaleNote(n); };
  v.isReachable = [&e](int n) { return e.IsNoteReachable(n); };
  // Widening may validate the cycle and close the window, so nothing that needs the window open
  // should follow this switch.
  switch (IntonRangeTest(v)) {
    case TIntonRangeMove::Widen: WidenRange(); break;
    case TIntonRangeMove::Narrow: NarrowRange(); break;
    default: break;
  }
}

namespace {

// Returns n itself when there is no scale note down to 21, which the range functions read as no
// movement.
int JustavoScaleBelow(const TJustavo& e, int n) {
  for (int m = n - 1; m >= 21; --m)
    if (e.IsScaleNote(m)) return m;
  return n;
}

int JustavoScaleAbove(const TJustavo& e, int n) {
  for (int m = n + 1; m <= 108; ++m)
    if (e.IsScaleNote(m)) return m;
  return n;
}

}  // namespace

// Uses the canvas without a test, so callers check it first. With recordOpen, the two smallest
// open intervals are kept: if only 1 is closed, they are 2 and 3.
void TForm_Justavo::ReopenIntervals(bool recordOpen) {
  TJustavo& e = *canvas_->Engine;
  for (int i = 0; i <= 23; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 0);
  bool first = true;
  for (int i = 0; i <= 23; ++i) {
    const size_t k = static_cast<size_t>(i + 1);
    if (IntervalMask & (1u << i)) {
      e.SetIntervalWeight(static_cast<uint8_t>(i + 1), 0);
      e.SelectedIntervals[k] = false;
    } else {
      e.SetIntervalWeight(static_cast<uint8_t>(i + 1), 10);
      if (recordOpen && cycle_) {
        if (first) {
          cycle_->SmallestOpenInterval = static_cast<uint8_t>(i + 1);
          first = false;
        } else if (cycle_->SecondOpenInterval <= cycle_->SmallestOpenInterval) {
          cycle_->SecondOpenInterval = static_cast<uint8_t>(i + 1);
        }
      }
    }
  }
}

void TForm_Justavo::WidenRange() {
  if (!cycle_ || !canvas_) return;
  TJustavo& e = *canvas_->Engine;
  TIntonationCycle& c = *cycle_;
  const TIntonRangeStep s = WidenIntonRange(
      Range & 0xFF, Range >> 8, c.TargetLow, c.TargetHigh, [&e](int n) { return JustavoScaleBelow(e, n); },
      [&e](int n) { return JustavoScaleAbove(e, n); });
  // Leaves before the counts and digits are touched, since validation works on the stored
  // progress.
  if (s.validate) {
    ValidateCycle();
    return;
  }
  if (s.moved) {
    SetRange(static_cast<uint16_t>(s.low | (s.high << 8)));
    c.RangeWidened = true;
  }
  // The digits must be worked out before the counts are cleared below: 3 right of 4 is kept as 7.
  // After clearing, mastery in the new range is earned from zero, seeds included.
  c.NoteProgress.fill(0);
  for (int n = s.low; n <= s.high; ++n) {
    const size_t k = static_cast<size_t>(n);
    if (c.NoteAsked[k] > 0) c.NoteProgress[k] = IntonProgressDigit(c.NoteRight[k], c.NoteAsked[k]);
  }
  c.NoteRight.fill(0);
  c.NoteAsked.fill(0);
  ReopenIntervals(false);
  e.SaveAndClipWeights();
  e.BuildIntervalList();
  e.ComputeReachableNotes();
}

void TForm_Justavo::NarrowRange() {
  if (!cycle_ || !canvas_) return;
  TJustavo& e = *canvas_->Engine;
  TIntonationCycle& c = *cycle_;
  c.NoteRight.fill(0);
  c.NoteAsked.fill(0);
  // Must come before the range step, which needs SecondOpenInterval recorded here. The counts are
  // cleared so that the same weak note does not narrow the range again at the next answer.
  ReopenIntervals(true);
  const TIntonRangeStep s = NarrowIntonRange(
      Range & 0xFF, Range >> 8, c.CentreNote, c.SecondOpenInterval, [&e](int n) { return JustavoScaleBelow(e, n); },
      [&e](int n) { return JustavoScaleAbove(e, n); });
  if (s.moved) SetRange(static_cast<uint16_t>(s.low | (s.high << 8)));
  e.SaveAndClipWeights();
  e.BuildIntervalList();
  e.ComputeReachableNotes();
}

void TForm_Justavo::ValidateCycle() {
  if (!cycle_ || cycle_->Ended) return;
  // Set before close(), so that a later StoreCycleSession returns at once and cannot overwrite the
  // progress marked here.
  cycle_->Ended = true;
  cycle_->Validated = true;
  // The validating answer's period counts, as at any other end.
  StopActiveTime();
  cycle_->SetProgress(cycle_->Progress() + QLatin1Char('@'));
  close();
}

void TForm_Justavo::EndCycleSession() {
  StoreCycleSession();
  close();
}

void TForm_Justavo::StoreCycleSession() {
  if (!cycle_ || cycle_->Ended) return;
  TIntonationCycle& c = *cycle_;
  c.Ended = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StopActiveTime();
  const int low = Range & 0xFF, high = Range >> 8;
  for (int n = low; n <= high; ++n) {
    const size_t k = static_cast<size_t>(n);
    // Digits kept from the last widening stay; only notes still at 0 take one from the counts
    // since then.
    if (c.NoteProgress[k] == 0 && c.NoteAsked[k] > 0)
      c.NoteProgress[k] = IntonProgressDigit(c.NoteRight[k], c.NoteAsked[k]);
  }
  // A range of 60..84 is stored as 3C54.
  c.SetState(HexByte(static_cast<uint8_t>(low)) + HexByte(static_cast<uint8_t>(high)));
  TNoteValues progress{};
  for (int n = 21; n <= 108; ++n) progress[static_cast<size_t>(n - 21)] = c.NoteProgress[static_cast<size_t>(n)];
  c.SetProgress(EncodeIntonNoteProgress(progress, Range));
  QApplication::restoreOverrideCursor();
}

}  // namespace vocaris
