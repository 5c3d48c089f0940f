#pragma once
// The editor's scale tables: the degrees of the ten scale kinds a cycle can
// name, and the intervals (in semitones, up to two octaves) that occur between
// two notes of a scale. The intonation and melody panels open exactly those
// intervals, with weight 10, whenever the scale changes or a cycle is loaded.

#include <cstdint>

#include "curriculum/cycle_packing.h"
#include "foundation/general_helpers.h"

namespace vocaris::plancraft {

// Kinds 1..10: 1 major, 2 melodic minor, 3 descending melodic minor,
// 4 harmonic minor, 5 chromatic, 6 whole tone, 7 mode 1-2, 8 mode 2-1,
// 9 Chinese pentatonic, 10 Japanese pentatonic. Any other kind leaves
// `scale` as it was.
void GetScaleDegrees(int scaleType, TScaleRecord& scale);

// Fills the three tables, indexed by the interval 0..24: `occurs` and
// `openIntervals` 1 where the interval occurs between two notes of the scale
// (the octave and the double octave always, the unison never), `weights` 10
// there; 0 elsewhere. Returns how many intervals occur. A scale of fewer than
// two notes leaves the tables as they are and returns -1.
int ComputeScaleIntervals(const TScaleRecord& scale, TFlags25& occurs, TFlags25& openIntervals, TFlags25& weights);

}  // namespace vocaris::plancraft
