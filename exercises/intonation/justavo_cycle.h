#pragma once
// The intonation window in a curriculum cycle. The pupil's place in an
// intonation cycle is the note range reached (state: low and high note, two
// hexadecimal digits each) and one progress digit per note of that range
// ("@" appended once validated). Every counted answer may widen the range one
// scale note toward the cycle's target range, or narrow it back toward the
// cycle's start note; a range covering the target that the pupil masters
// validates the cycle. The rules are plain functions here; the window's
// operations that use them are in justavo_cycle.cpp.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "exercises/frame/pupil_cycle_line.h"
#include "exercises/intonation/justavo_rules.h"
#include "foundation/date_time.h"

namespace vocaris {

class TForm_Justavo;
class TUser;

// Counts per MIDI note 0..127 (the window uses 21..108).
using TIntonNoteCounts = std::array<uint8_t, 128>;

// Mastered: right >= 2, asked > 0 and right x 10 div asked >= 4.
bool IntonNoteMastered(int right, int asked);
// Weak: asked >= 2 and right x 10 div asked < 7.
bool IntonNoteWeak(int right, int asked);
// The progress digit of a note: trunc(right x 10 / asked), held to one
// hexadecimal digit (15).
uint8_t IntonProgressDigit(int right, int asked);

enum class TIntonRangeMove { None, Widen, Narrow };
struct TIntonRangeView {
  TJustavoActivity activity = jaDictation;
  int low = 60, high = 84;
  const TIntonNoteCounts* right = nullptr;
  const TIntonNoteCounts* asked = nullptr;
  std::function<bool(int)> isScaleNote;
  std::function<bool(int)> isReachable;
};
// The range test after a counted answer.
TIntonRangeMove IntonRangeTest(const TIntonRangeView& v);

struct TIntonRangeStep {
  int low = 0, high = 0;
  bool moved = false;
  bool validate = false;
};
// One scale note outward on each side still short of the target; validates
// when the range already covers the target.
TIntonRangeStep WidenIntonRange(int low, int high, int targetLow, int targetHigh,
                                const std::function<int(int)>& scaleBelow, const std::function<int(int)>& scaleAbove);
// One scale note inward on each side more than 2 semitones from the centre,
// then wider again until the range holds the second smallest open interval.
TIntonRangeStep NarrowIntonRange(int low, int high, int centre, int secondOpenInterval,
                                 const std::function<int(int)>& scaleBelow, const std::function<int(int)>& scaleAbove);

// Sung reading: the target range, the range and the centre note brought
// into the pupil's vocal range.
struct TIntonVocalFit {
  int targetLow, targetHigh, low, high, centre;
};
TIntonVocalFit FitIntoVocalRange(int vocalLow, int vocalHigh, TIntonVocalFit f);

// What the window keeps of its cycle.
struct TIntonationCycle : TPupilCycleLine {
  TJustavoActivity Activity = jaNone;
  uint8_t TargetLow = 60, TargetHigh = 84, CentreNote = 72;
  TIntonNoteCounts NoteRight{}, NoteAsked{}, NoteProgress{};
  uint8_t SmallestOpenInterval = 0, SecondOpenInterval = 0;
  uint8_t ObjectiveKind = 0;  // 0 none, 1 time, 2 number of questions
  int32_t QuestionsLeft = 0;
  TDateTime TimeObjective = 0;
  bool Validated = false;
  bool Ended = false;
  bool RangeWidened = false;
};

// Opens the intonation window for the pupil's cycle `cycleNumber` (1-based)
// with an objective (a number of questions, or a working time). Null when
// the cycle is not in the pupil's lists or not found in the base.
TForm_Justavo* OpenIntonationCycle(TUser& user, int cycleNumber, int32_t questions, TDateTime time);

}  // namespace vocaris
