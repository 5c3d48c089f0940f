#pragma once
// Rounding and integer arithmetic shared by the whole suite.

#include <cmath>
#include <cstdint>

namespace vocaris {

// Rounds to the nearest integer, a half going to the even neighbour
// (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Use this, never std::round.
inline int64_t Round(double x) {
  const double r = std::nearbyint(x);  // the default FP mode is half-to-even
  if (std::fabs(x - std::trunc(x)) == 0.5) {
    const double lower = std::floor(x);
    return static_cast<int64_t>(std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0);
  }
  return static_cast<int64_t>(r);
}

// Whole pixels: a drawing coordinate or size rounded as Round rounds it.
// Drawing code brings it in with `using pixels::R;`.
namespace pixels {
inline int R(double x) { return static_cast<int>(Round(x)); }
}  // namespace pixels

// Multiplies then divides with a 64-bit intermediate, rounding the quotient to
// the nearest integer, halves away from zero; -1 when the divisor is 0 or
// the result does not fit.
inline int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const int64_t a = product < 0 ? -product : product;
  const int64_t b = denominator < 0 ? -static_cast<int64_t>(denominator) : denominator;
  const int64_t q = (2 * a + b) / (2 * b);
  if (q > INT32_MAX) return -1;
  return static_cast<int32_t>(negative ? -q : q);
}

}  // namespace vocaris
