#pragma once
// Marks of the rhythm exercise: every reading or dictation question ends in
// counts of missing, late, correct, early and other items, which give the
// question mark, the session mark and, in a curriculum cycle, the cycle's
// mark or streaks that decide when the cycle adapts.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "exercises/rhythm/dictation_correction.h"

namespace vocaris {

// Always handled in this order (as the bar graphs show them).
struct TRhythmCounts {
  int Missing = 0;
  int Late = 0;
  int Correct = 0;
  int Early = 0;
  int Other = 0;
  int Total() const { return Missing + Late + Correct + Early + Other; }
  // In reading, the values of the series: Other counts the stray taps apart.
  int Values() const { return Missing + Late + Correct + Early; }
  TRhythmCounts& operator+=(const TRhythmCounts& o);
  bool operator==(const TRhythmCounts&) const = default;
};

// The mark out of 20 of counts over `total` items: 0 when total is 0.
uint8_t RhythmMark(const TRhythmCounts& counts, int total);
// The five bars, Round(100 x count / total), missing first.
std::array<int, 5> RhythmPercentages(const TRhythmCounts& counts, int total);

// Sign states of a reading: 0 missing, 1 correct, 2 early, 3 late, 4 needs no
// tap, 5 a stray tap (on a rest, or on a note already missed), 6 to 8 judged 1
// to 3 and tapped once more, above 8 other. Every note but a tied
// continuation is one value of the series, counted once by its verdict (a
// note struck by a stray tap was missed); the stray taps are counted apart,
// and a rest only by a stray tap on it.
struct TSignCount {
  enum TCategory { Missing, Late, Correct, Early, NotCounted } Value;
  bool StrayTap;
};
TSignCount SignStateCount(uint8_t state);

// The counts of a corrected dictation: missing (model items left out),
// correct (right length and kind), other (wrong kind), early (too short),
// late (too long).
TRhythmCounts DictationCounts(const TDictationCorrection& result, int copyCount);

// The session record's counters.
struct TRhythmSessionCounters {
  uint16_t SignCount = 0;
  uint16_t Missing = 0;
  uint16_t Early = 0;
  uint16_t Correct = 0;
  uint16_t Late = 0;
  uint16_t Other = 0;
  uint16_t QuestionCount = 0;  // dictation questions counted
  uint8_t Mark = 0;
  TRhythmCounts Counts() const { return {Missing, Late, Correct, Early, Other}; }
};

enum class TCycleAdaptation { None, Success, Failure };

// A sign whose look follows a changed state.
struct TSignLook {
  int Sign = 0;
  uint8_t State = 0;
  bool operator==(const TSignLook&) const = default;
};

struct TReadingScore {
  bool Scored = false;
  TRhythmCounts Question;
  uint8_t QuestionMark = 0;
  std::array<int, 5> QuestionBars{};
  std::array<int, 5> SessionBars{};
  std::vector<TSignLook> Looks;  // signs repaired at the end of the reading
  TCycleAdaptation Adaptation = TCycleAdaptation::None;
  bool CaptionChanged = false;
};

struct TDictationScore {
  bool Scored = false;
  bool CountedInSession = false;  // the session changed: its results are no longer saved
  TRhythmCounts Question;
  std::array<int, 5> QuestionBars{};
  bool SessionBarsShown = false;
  std::array<int, 5> SessionBars{};
  TCycleAdaptation Adaptation = TCycleAdaptation::None;
  bool CaptionChanged = false;
};

// The scoring state of the rhythm window: the session counters, the question
// flags of a dictation and the cycle counters of curriculum mode.
class TRhythmScoring {
 public:
  // states: the sign states from place 1 (place 0 unused), cleared to 0 as
  // they are counted; signIsRest the same places. itemCount: the rhythm's
  // items N. The question and the session count the values to tap of the
  // series (its notes: missing, late, correct or early, whatever was tapped)
  // and, apart, the stray taps (Other).
  TReadingScore ScoreReading(std::vector<uint8_t>& states, const std::vector<bool>& signIsRest, int itemCount);
  // After the correction of a dictation of modelCount items; the mark is the
  // correction window's.
  TDictationScore ScoreDictation(const TDictationCorrection& result, int modelCount, int copyCount,
                                 uint8_t dictationMark);

  // After a saved session: the counts restart, the question count and the
  // mark stay.
  void ResetSessionCounters();
  // Entering an activity.
  void EnterActivity() { ResetSessionCounters(); }
  // Leaving the activities for the start page.
  void LeaveActivities() { session_.QuestionCount = 0; }
  // A new question; a new series lets the cycle count the taps again.
  void NewQuestion() {
    SolutionSeen = false;
    QuestionScored = false;
  }
  void NewSeries() { CycleCountingStopped = false; }
  // What the adaptation of the cycle clears.
  void ClearCycleCounters();

  // The caption with "Score interne : " and the cycle's mark out of 20
  // (reading) or its two streaks (dictation) in place of any earlier score.
  QString CycleCaption(const QString& caption, bool dictation) const;

  const TRhythmSessionCounters& Session() const { return session_; }
  TRhythmSessionCounters& Session() { return session_; }

  bool CurriculumMode = false;
  bool SolutionSeen = false;
  bool QuestionScored = false;
  TRhythmCounts CycleCounters;
  uint8_t CycleMark = 0;  // in dictation, the good streak
  uint8_t BadStreak = 0;
  uint16_t CycleSignCount = 0;
  bool CycleCountingStopped = false;

 private:
  void AddToSession(const TRhythmCounts& counts, int signs);

  TRhythmSessionCounters session_;
};

}  // namespace vocaris
