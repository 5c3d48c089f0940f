#include "sound/iir_filter.h"

#include <algorithm>
#include <cmath>

namespace vocaris {

TdspIIRFilter::TdspIIRFilter() { Design(); }

void TdspIIRFilter::SetSampleRate(double rate) {
  rate_ = rate > 0 ? rate : 44100;
  Design();
}

void TdspIIRFilter::SetFrequency1(double hz) {
  low_ = hz;
  Design();
}

void TdspIIRFilter::SetFrequency2(double hz) {
  high_ = hz;
  Design();
}

// A band-pass biquad centred on the geometric mean of the cut-offs, with the
// bandwidth between them and unit gain at the centre.
void TdspIIRFilter::Design() {
  const double nyquist = rate_ / 2 * 0.99;
  const double lo = std::clamp(std::min(low_, high_), 1.0, nyquist - 1);
  const double hi = std::clamp(std::max(low_, high_), lo + 1, nyquist);
  const double pi = 3.14159265358979323846;
  const double centre = std::sqrt(lo * hi);
  const double q = centre / (hi - lo);
  const double w0 = 2 * pi * centre / rate_;
  const double alpha = std::sin(w0) / (2 * q);
  const double a0 = 1 + alpha;
  b0_ = alpha / a0;
  b1_ = 0;
  b2_ = -alpha / a0;
  a1_ = -2 * std::cos(w0) / a0;
  a2_ = (1 - alpha) / a0;
}

double TdspIIRFilter::Filter(double x) {
  // Transposed direct form II.
  const double y = b0_ * x + z1_;
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return y;
}

void TdspIIRFilter::Reset() { z1_ = z2_ = 0; }

}  // namespace vocaris
