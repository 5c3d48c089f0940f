/*
 * Keeps the interval flags of a pitch cycle in step as its range, scale or stored mask changes.
 * The range rules rewrite Selected and Weights and derive Usable from Allowed, so a new scale
 * reaches Usable only when one of them runs again.
 */
#include "plancraft/pitch_cycle_parts.h"

#include "plancraft/scale_tables.h"

namespace vocaris::plancraft {

// ---------------------------------------------------------------- TCycleIntervals

void TCycleIntervals::SelectAll() {
  for (int n = 1; n <= 24; ++n) {
    Selected[n] = 1;
    Allowed[n] = 1;
    Usable[n] = 1;
    Weights[n] = 10;
  }
}

// Notes 60 to 67 give range 7: intervals 1 to 7 are selected with weight 10, 8 to 24 cleared. A
// range of zero or less selects none.
void TCycleIntervals::RangeToIntervals(int lowNote, int highNote) {
  const int range = highNote - lowNote;
  for (int n = 0; n <= 24; ++n) {
    Previous[n] = Selected[n];
    const bool inside = n >= 1 && n <= range;
    Selected[n] = inside ? 1 : 0;
    Weights[n] = inside ? 10 : 0;
    Usable[n] = inside && Allowed[n] ? 1 : 0;
  }
}

void TCycleIntervals::AllIntervals() {
  for (int n = 0; n <= 24; ++n) {
    Previous[n] = Selected[n];
    const bool real = n >= 1;
    Selected[n] = real ? 1 : 0;
    Weights[n] = real ? 10 : 0;
    Usable[n] = real && Allowed[n] ? 1 : 0;
  }
}

void TCycleIntervals::CloseWiderThan(int lowNote, int highNote) {
  // For 60 to 67 closing starts at 8; the floor of 1 leaves index 0 alone when the notes are
  // reversed.
  for (int n = std::max(1, highNote - lowNote + 1); n <= 24; ++n) {
    Selected[n] = 0;
    Weights[n] = 0;
    Usable[n] = 0;
  }
}

bool TCycleIntervals::AllowScale(const TScaleRecord& scale) {
  // Scratch arrays take the selection and weights, so only Allowed can change.
  TFlags25 open{}, weights{};
  return ComputeScaleIntervals(scale, Allowed, open, weights) >= 0;
}

bool TCycleIntervals::SelectScale(const TScaleRecord& scale) {
  return ComputeScaleIntervals(scale, Allowed, Selected, Weights) >= 0;
}

void TCycleIntervals::SelectMask(uint32_t mask) {
  const TFlags25 flags = Mask24ToFlags(mask);
  for (int n = 0; n <= 24; ++n) {
    Selected[n] = flags[n];
    Weights[n] = flags[n] ? 10 : 0;
  }
}

TScaleRecord MajorScaleRecord() {
  TScaleRecord r;
  GetScaleDegrees(1, r);
  return r;
}

}  // namespace vocaris::plancraft
