#pragma once
// What the intonation and melody cycle panels have in common: the intervals
// a cycle uses as its range and its scale allow them. (Their scale button is
// in scale_button.h.)

#include <array>
#include <cstdint>

#include "curriculum/cycle_packing.h"
#include "foundation/general_helpers.h"

namespace vocaris::plancraft {

// The intervals of a cycle, flags 1..24 (index = semitones; index 0 unused).
struct TCycleIntervals {
  TFlags25 Selected{};  // used by the cycle
  TFlags25 Previous{};  // Selected before the last range rule
  TFlags25 Allowed{};   // occurs between notes of the scale
  TFlags25 Weights{};   // 10 for a selected interval, else 0
  TFlags25 Usable{};    // selected, within the range and allowed

  // Every interval selected and allowed, weight 10.
  void SelectAll();
  // Intervals up to high - low selected (usable where allowed), wider ones
  // closed.
  void RangeToIntervals(int lowNote, int highNote);
  // Every interval selected again, usable where allowed.
  void AllIntervals();
  // Closes every interval wider than high - low.
  void CloseWiderThan(int lowNote, int highNote);
  // Allowed recomputed from the scale; Selected and Weights kept. False
  // when the scale has fewer than two notes (nothing changed).
  bool AllowScale(const TScaleRecord& scale);
  // Allowed, Selected and Weights set to the scale's intervals.
  bool SelectScale(const TScaleRecord& scale);
  // Selection from a stored mask (bit k-1 set: interval k not used).
  void SelectMask(uint32_t mask);
  uint32_t Mask() const { return FlagsToMask24(Selected); }
};

// The default scale record of a new cycle: the major scale.
TScaleRecord MajorScaleRecord();

}  // namespace vocaris::plancraft
