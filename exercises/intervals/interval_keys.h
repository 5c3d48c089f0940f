#pragma once
// What a key does in the interval window, by its virtual-key code and the
// interface language (1 English; any other value French), for the two answer
// tables. The window carries the action out.

#include <cstdint>
#include <utility>

namespace vocaris {

enum class TIntervalKeyAction : uint8_t {
  None,
  AnswerInterval,  // a number-row key: the cell of Interval semitones
  AnswerPointer,   // the cell under the pointer
  Command,         // Space: the command button
  Harmonic,        // "H"
  Melodic,         // "M", comma
  ToggleMode,      // "J", "K", "L"
  Next,            // "N"
  ReplayPrevious,  // "P"
  Replay,          // "R"
  Transpose,       // "T"
  ToggleInterval,  // F12: open or close the interval under the pointer
  AnswerDown,      // direction table: the descending arrow (Left, Down)
  AnswerUp,        // direction table: the ascending arrow (Up, Right)
};

struct TIntervalKey {
  TIntervalKeyAction Action = TIntervalKeyAction::None;
  uint8_t Interval = 0;  // AnswerInterval: 1..12
  int DelayMs = 0;       // answers: how long a right answer stays shown
};

// Keys with the interval-name table.
TIntervalKey IntervalTableKey(uint16_t key, uint8_t language);
// Keys with the direction table.
TIntervalKey DirectionTableKey(uint16_t key);

// The interval-name table's cell of an interval 1..12 (the octave is the
// pitch class 0).
std::pair<int, int> CellOfInterval(int interval);

}  // namespace vocaris
