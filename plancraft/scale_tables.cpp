#include "plancraft/scale_tables.h"

#include <algorithm>

namespace vocaris::plancraft {

void GetScaleDegrees(int scaleType, TScaleRecord& scale) {
  // The foundation keeps the one table of scale degrees; the editor offers
  // its first ten kinds.
  if (scaleType < 1 || scaleType > 10) return;
  uint8_t unusedPitchClass = 0;
  GetScaleDefinition(static_cast<uint8_t>(scaleType), 255, unusedPitchClass, scale);
}

int ComputeScaleIntervals(const TScaleRecord& scale, TFlags25& occurs, TFlags25& openIntervals, TFlags25& weights) {
  if (scale.Count < 2) return -1;
  // A stored count above twelve cannot be a scale of one octave; the degrees
  // beyond the record are not there to read.
  const int count = std::min<int>(scale.Count, 12);
  occurs.fill(0);
  openIntervals.fill(0);
  weights.fill(0);

  // The scale over two octaves: s[count] is the octave, s[2 * count] the
  // double octave.
  std::array<int, 25> s{};
  for (int k = 1; k < count; ++k) s[k] = scale.Steps[k - 1];
  s[count] = 12;
  for (int k = 1; k <= count; ++k) s[count + k] = s[k] + 12;

  // Every degree, the tonic an octave up included, is a start.
  for (int d = 1; d <= count; ++d)
    for (int j = d + 1; j <= d + count; ++j) {
      const int interval = s[j] - s[d];
      for (const int i : {interval, interval + 12}) {
        if (i < 0 || i > 24) continue;
        occurs[i] = 1;
        openIntervals[i] = 1;
        weights[i] = 10;
      }
    }
  return static_cast<int>(std::count_if(occurs.begin(), occurs.end(), [](uint8_t v) { return v != 0; }));
}

}  // namespace vocaris::plancraft
