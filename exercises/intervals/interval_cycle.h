#pragma once
// The interval window in a curriculum cycle. An interval-name cycle is a row
// of numbered groups of intervals: the pupil works through them in order;
// when every open interval of the group is mastered the next group opens,
// when every one keeps failing the previous group opens again, and mastering
// the last group validates the cycle. A direction cycle has no groups: a run
// of right answers in time validates it. The group reached (state, two hex
// digits) and the mastery counters of its intervals (progress, 24 hex
// digits, "@" once validated) are kept in the pupil's cycle lines, which the
// main window stores when the session ends.

#include <QString>
#include <array>
#include <cstdint>

#include "exercises/frame/pupil_cycle_line.h"
#include "foundation/date_time.h"

namespace vocaris {

class TForm_Spanivo;
class TUser;

// What the window keeps of its cycle.
struct TIntervalCycle : TPupilCycleLine {
  uint8_t GroupNumber = 0;
  uint8_t GroupCount = 0;
  bool GoBack = false;
  uint8_t ObjectiveKind = 0;  // 0 none, 1 time, 2 number of answers
  int32_t Remaining = 0;
  TDateTime TimeObjective = 0;
  std::array<uint8_t, 12> GroupState{};
  bool Validated = false;
};

// One beat at the cycle's tempo (tempo 0 counts as 5): the time within
// which a right answer raises the mastery.
TDateTime CycleAnswerTime(uint16_t tempo);

enum class TGroupMove { None, Next, Previous };
// After an answer on the interval-name table: every open interval 1..12 is
// mastered (3) → Next; a wrong try was made and every open interval 1..12
// has failed at least three times and more often than it is mastered →
// Previous. A group without an open interval 1..12 moves nowhere.
TGroupMove GroupMoveAfterAnswer(const std::array<uint8_t, 25>& weights, const std::array<uint8_t, 13>& mastery,
                                const std::array<uint8_t, 13>& errors, uint8_t wrongTries);
// A direction cycle is validated once every open interval 1..12 was answered
// right at least once and more than six right answers in time came in a row.
bool DirectionCycleDone(const std::array<uint8_t, 25>& weights, const std::array<uint8_t, 13>& mastery,
                        uint16_t streak);

struct TGroupStep {
  bool Validate = false;  // the last group is mastered
  bool Moved = false;     // the group changes to Group
  uint8_t Group = 0;
};
TGroupStep NextGroupStep(uint8_t group, uint8_t count, bool goBack);

// Opens the interval window for the pupil's cycle `cycleNumber` (1-based) in
// curriculum mode with an objective (a number of answers, or a time). The
// window is Form_Spanivo.
TForm_Spanivo* OpenIntervalCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time);

}  // namespace vocaris
