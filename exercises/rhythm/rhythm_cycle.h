#pragma once
// The rhythm window in a curriculum cycle. A rhythm cycle fixes the activity
// (reading or dictation), the tempo, the bars of a series, the display and a
// list of patterns; for reading, a start and an end tapping tolerance. The
// pupil's place in it is the pattern reached and the tolerance (state: two
// hex digits, then eight), with the reading counters or the dictation
// streaks as progress ("@" appended once validated).
//
// A success (a cycle mark of 19 or 20 in reading, six perfect dictations in
// a row) first brings the tempo up to the cycle's and the tolerance down to
// its end, a step at a time, then moves to the next pattern; a success at
// the last pattern validates the cycle. A failure loosens the tolerance
// back toward its start, then moves back one pattern. The rules are plain
// functions here; the window's operations that use them are in
// rhythm_cycle.cpp.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "exercises/frame/pupil_cycle_line.h"
#include "foundation/date_time.h"

namespace vocaris {

class TForm_Pulsaro;
class TUser;

// Round((start - end) / 5): 90 and 50 give 8, a gap of 42 too; at least 1
// while the start is above the end.
int RhythmToleranceStep(int startTolerance, int endTolerance);

// Where the cycle stands, and what one adaptation makes of it.
struct TRhythmCyclePlace {
  int Pattern = 1;
  int PatternCount = 1;
  int Tolerance = 72;
  int Tempo = 60;
  bool operator==(const TRhythmCyclePlace&) const = default;
};
struct TRhythmCycleLimits {
  int StartTolerance = 72;
  int EndTolerance = 72;
  int ToleranceStep = 0;
  int CycleTempo = 60;
};
struct TRhythmCycleStep {
  TRhythmCyclePlace Place;
  bool ToleranceChanged = false;
  bool TempoChanged = false;
  bool PatternChanged = false;  // Place.Pattern is the pattern to apply
  bool Validate = false;
};
// `reading`: the tempo and the tolerance adapt first (dictation moves through
// the patterns only). A new pattern starts at the start tolerance.
TRhythmCycleStep RhythmCycleSuccess(const TRhythmCyclePlace& place, const TRhythmCycleLimits& limits, bool reading);
// The tolerance loosens first in reading; the tempo is never lowered.
TRhythmCycleStep RhythmCycleFailure(const TRhythmCyclePlace& place, const TRhythmCycleLimits& limits, bool reading);

// The stored state: two upper-case hex digits of the pattern, eight of the tolerance.
QString RhythmCycleStateText(int pattern, int tolerance);

// What the window keeps of its cycle.
struct TRhythmCycle : TPupilCycleLine {
  uint8_t Activity = 1;  // 1 reading, 2 dictation
  int PatternNumber = 1;
  int PatternCount = 1;
  QString PatternName;
  int StartTolerance = 72, EndTolerance = 72, ToleranceStep = 0;
  int CycleTempo = 60;
  int NumBar = 4;
  uint8_t NoteSize = 0;
  uint8_t DisplayFlags = 0;
  uint8_t ObjectiveKind = 0;  // 0 none, 1 time, 2 count
  TDateTime ObjectiveTime = 0;
  int32_t ObjectiveCount = 0;
  bool Validated = false;
  bool StateStored = false;

  TRhythmCycleLimits Limits() const { return {StartTolerance, EndTolerance, ToleranceStep, CycleTempo}; }
};

// Opens the rhythm window for the pupil's cycle `cycleNumber` (1-based) in
// curriculum mode with an objective (a number of questions, recorded only,
// or a working time). Null when the cycle is not in the pupil's lists, not
// in the base (the reader has told the pupil) or holds no pattern, or when
// no MIDI output opens.
TForm_Pulsaro* StartRhythmCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time);

}  // namespace vocaris
