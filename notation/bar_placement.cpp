/*
 * Cuts a requested duration down to the one value that can be written at the bar's current
 * position, and gathers what is cut off as the remainder. PlaceDuration limits the request to the
 * longest sign and to the room left in the bar, then hands it to a TPlacer: FitToBeats cuts it at
 * beat or group boundaries, and SplitValue turns the kept part into a writable value. The order
 * matters, because FitToBeats leaves behind the unit and boundary index (U_, i_) that SplitValue
 * measures from. Positions and lengths are floats in ticks, 1536 to the whole note, and are
 * compared exactly.
 */
#include "notation/bar_placement.h"

#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"
#include "notation/note_values.h"

namespace vocaris {

namespace {

constexpr float kUnbounded = 2147483648.0f;  // 2^31
constexpr float kSmallestValue = 4;

bool IsWhole(float x) { return std::isfinite(x) && x == std::trunc(x); }

bool IsCompoundNumerator(int n) { return n == 3 || n == 6 || n == 9 || n == 12; }

bool IsIrregularNumerator(int n) {
  return n == 5 || n == 7 || n == 10 || n == 11 || n == 13 || n == 14 || n == 15;
}

// W is the part to write now and A the part moved to later signs. A branch that shortens one must
// lengthen the other by the same amount, or ticks are lost.
struct TFit {
  float W = 0;
  float A = 0;
  bool Done = false;
};

// One construction's working state, as the fitting and the splitting share it.
class TPlacer {
public:
  // B_ is the beat and G_ the group, in ticks: 6/8 gives G_ 192 and B_ 576, while 4/8 gives B_ 192
  // and G_ 384. A denominator of 0 leaves both at kUnbounded.
  TPlacer(const TBarSpace& bar, const TPlacementOptions& options)
      : n_(bar.Numerator), q_(bar.Denominator), L_(bar.Length()), P_(bar.Filled),
        previousTernary_(bar.PreviousIsTernary), beatRule_(options.BeatRule) {
    compound_ = IsCompoundNumerator(n_) && (q_ == 8 || q_ == 16);
    if (q_ != 0) {
      B_ = 1536.0f / q_;
      G_ = B_;
      if (q_ == 8 || q_ == 16) {
        if (n_ == 4) G_ = 2 * B_;
        else if (n_ == 5) G_ = 3 * B_;
        else if (n_ == 7) G_ = 4 * B_;
      }
      if (compound_) B_ = 3 * G_;
    }
    U_ = B_;
  }

  bool compound() const { return compound_; }
  float beat() const { return B_; }
  float group() const { return G_; }
  void setDoubleDots(bool on) { doubleDots_ = on; }

  TFit FitToBeats(float D);
  TDurationSplit SplitValue(float D) const;

private:
  bool accepted(float d) const {
    return doubleDots_ ? IsAcceptedValue(d) : IsAcceptedPlainValue(d);
  }
  float lastResort(float D) const;

  int n_;
  int q_;
  float L_;
  float P_;
  bool previousTernary_;
  bool beatRule_;
  bool doubleDots_ = false;
  bool compound_ = false;
  float B_ = kUnbounded;
  float G_ = kUnbounded;
  float f_ = 1;
  float U_;
  int i_ = 0;
};

// Shortens D where the metre or a missing double dot demands it, picks a subdivision u that suits
// its size, finds the next boundary at or after P_ and decides how much to keep there. The
// denominator must not be 0.
TFit TPlacer::FitToBeats(float D) {
  TFit fit;
  float& A = fit.A;
  float u = 1536.0f / (q_ * f_);
  float g = u;
  const float ph = std::fmod(P_, u);
  float pc = P_;
  if (compound_) {
    g = 3 * u;
    f_ /= 3;
    pc = std::fmod(P_, g);
    // In 6/8 with 384 ticks filled, a D of 384 would run to 768. It is cut to 192, ending on the
    // beat at 576, and the other 192 go to A.
    if (D + pc > g && D < L_) {  // the value stops at the next dotted beat
      A += D + pc - g;
      D = g - pc;
    }
  }
  if (!doubleDots_ && D == 42) {
    D = 36;
    A += 6;
  }
  // With double dots off, 168 at the start of a quarter beat becomes 96 with 72 moved. A is
  // updated first because it needs the uncut D.
  if (!doubleDots_ && ph == 0 && IsDoubleDottedValue(D) && D < u) {
    A += 3 * D / 7;
    D = 4 * D / 7;
  }
  // A double-dotted stretch before the position lacks one seventh of itself to fill the beat: at
  // phase 336 in 4/4, 336 / 7 = 48 ticks are kept.
  if (IsDoubleDottedValue(ph) && 8 * ph / 7 <= D) {
    A += D - ph / 7;
    D = ph / 7;
    while (D < u) {
      u /= 2;
      f_ *= 2;
    }
  }
  if (D <= u / 2) {
    if (!compound_) {
      if (!IsDottedValue(D) && !IsDoubleDottedValue(D) && !IsTupletValue(D)) {
        while (D < u) {
          u /= 2;
          f_ *= 2;
        }
      }
    } else if (D < g / 3) {
      u = g / 3;
      f_ *= 3;
    }
  }
  if (!beatRule_ && (D == 2 * u || D == 4 * u || D == 8 * u) && IsWhole(P_ / u) &&
      !IsCompoundNumerator(n_)) {
    u *= 2;
    f_ /= 2;
  }
  if (!compound_ && 3 * D == 4 * u && IsWhole(3 * P_ / u)) {
    u *= 2;
    f_ /= 2;
  }
  if (!compound_ && (D == u || D == 2 * u || D == 4 * u || D == 1.5f * u) && beatRule_) {
    g /= 2;
    if (D != u) u = D;
    f_ *= 2;
  }
  U_ = u;
  // Here the boundaries are searched on the same grid as the subdivision; irregular metres, and
  // simple ones under the beat rule, keep their own g.
  if (!IsIrregularNumerator(n_) && (!beatRule_ || compound_)) g = u;

  const int64_t last = Round(L_ / g);
  int i = 0;
  bool found = false;
  for (; i <= last; ++i) {
    if (i * g >= P_) {
      found = true;
      break;
    }
  }
  if (!found) i = static_cast<int>(last);
  i_ = i;
  if (!found) {  // the position lies past the bar's groups: nothing to cut at
    fit.W = D;
    fit.Done = A == 0;
    return fit;
  }

  float& W = fit.W;
  if (i * g == P_) {
    const float next = (i + 1) * u - P_;
    if (IsDoubleDottedValue(D) && D > u && !beatRule_) {
      W = compound_ ? u : 4 * D / 7;
      A += D - W;
    } else if ((IsDottedValue(D) && D > u) || D == 2 * u || D + P_ <= (i + 1) * u ||
               !IsAcceptedValue2(next)) {
      W = D;
      fit.Done = A == 0;
    } else if (!IsTupletValue(D)) {
      if (D > 2 * u && !(doubleDots_ && beatRule_ && IsDoubleDottedValue(D)) &&
          !(!compound_ && !beatRule_)) {
        W = 2 * u;
      } else if (IsDoubleDottedValue(D) && beatRule_ && doubleDots_) {
        W = D;
        fit.Done = true;
      } else {
        W = next;
      }
      A += D - W;
    } else {
      const TDurationSplit s = SplitDuration(D);
      W = s.Value;
      A += s.Rest;
    }
    return fit;
  }

  const float r = i * g - P_;  // distance to the next group boundary
  if (!compound_) {
    const float into = P_ - (i - 1) * g;
    if (beatRule_ && IsBeatValue(D) && IsWhole(into / u)) {
      W = D;
    } else {
      W = r;
      // Lets a syncopation stand. In 4/4 with 96 filled and D 192, u is 192 and the boundary lies
      // 96 away, but 2 * 96 == 192 and the end at 288 stays inside the beat of 384, so 192 is kept
      // whole.
      if (2 * into == D && ph + D < (std::trunc((i - 1) / f_) + 1) * B_) W = D;
      // Neither the kept nor the moved part may drop below 4 ticks, as it could not be written; D
      // then stays whole.
      if (W > D || W < kSmallestValue || D - W + A < kSmallestValue) W = D;
      if (!doubleDots_ && IsDoubleDottedValue(W)) W = 3 * W / 7;
    }
  } else if (r <= 2 * u) {
    // In 6/8 with 24 filled and D 384, r is 168, more than three quarters of u (192), so W becomes
    // 168 - 96 = 72 and the sign ends at 96.
    if (r == 2 * u && D >= 2 * u) W = 2 * u;
    else if (r <= u) W = r == u ? u : (r <= 3 * u / 4 ? r : r - u / 2);
    else W = (r <= 7 * u / 4 || IsAcceptedValue(r - u)) ? r - u : r - 3 * u / 2;
  } else {
    if (IsAcceptedValue(r - u) && IsAcceptedValue(D)) W = r - u;
    else if (r <= 11 * u / 4) W = r - 2 * u;
    else W = r - 5 * u / 2;
  }
  if (W >= D) {
    W = D;
    fit.Done = A == 0;
  }
  A += D - W;
  return fit;
}

// Takes the largest table entry that is not above D and leaves at least 6 ticks over, or the first
// entry if none does. This relies on PlainSplitTable rising.
float TPlacer::lastResort(float D) const {
  int k = static_cast<int>(PlainSplitTable.size()) - 1;
  while (k > 0 && PlainSplitTable[k] > D) --k;
  while (k > 0 && D - PlainSplitTable[k] < 6) --k;
  return PlainSplitTable[k];
}

TDurationSplit TPlacer::SplitValue(float D) const {
  // The negated range test also turns away NaN.
  if (!(D >= kSmallestValue && D <= kLargestSignDuration)) return {};
  if (accepted(D)) return {D, 0};

  int k = 1;
  float V = D;
  // Finds the smallest k for which D / k is accepted. D itself is divided each time, so V is its
  // k-th part.
  while (!IsAcceptedValue(V) && V > kSmallestValue) {
    ++k;
    V = D / k;
  }
  const float into = P_ - (i_ - 1) * U_;
  // Stays -1 when no rule below applies; the last test rejects that together with values above D
  // and values that need a forbidden double dot.
  float value = -1;
  if (3 * V == into) {
    value = V;
  } else if (!compound_ && [&] {
               const float e = i_ * U_ - P_;
               return e != 0 && IsWhole(e / V) && !IsAcceptedValue2(D) && 3 * into != V &&
                      ((IsTupletValue(into) && into == V) ||
                       (IsTupletValue(into - U_ / 2) && into - U_ / 2 == V));
             }()) {
    value = static_cast<float>(Round(2 * V));
  } else if (V >= kSmallestValue && D + P_ <= i_ * U_ && !IsAcceptedValue2(i_ * U_ - U_ / 2 - P_)) {
    // Starts from about half of the k parts, rounded up (3 of 5), and adds parts until their sum
    // is accepted.
    int j = k <= 2 ? 1 : (k + 1) / 2;
    while (!IsAcceptedValue(j * V) && j * V <= kLargestSignDuration) ++j;
    const float a = j * V;
    const float b = (k - j) * V;
    // After a ternary sign a tuplet part is preferred, so that the group carries on; otherwise a
    // plain b wins over a.
    if (previousTernary_) {
      value = IsTupletValue(a) ? a : b;
      if (!IsAcceptedValue(value)) {
        float c = value;
        while (!IsAcceptedValue(c) && c > kSmallestValue) c -= 4;
        value = IsTupletValue(c) ? c : value - c;
      }
    } else {
      value = (IsTupletValue(b) || !IsAcceptedValue(b)) ? a : b;
    }
  }
  // A sign must hold a writable value within the duration; anything else the
  // steps above may give falls back to the largest plain part.
  if (!(value > 0 && value <= D && accepted(value))) value = lastResort(D);
  return {value, D - value};
}

}  // namespace

float BarLength(uint8_t numerator, uint8_t denominator) {
  if (denominator == 0) return kUnbounded;
  return numerator * kTicksPerWhole / denominator;
}

TPlacement PlaceDuration(const TBarSpace& bar, float duration, const TPlacementOptions& options) {
  TPlacement out;
  out.Filled = bar.Filled;
  float D = duration;
  // Below 2 ticks, or not a number of ticks at all: nothing to write.
  if (!(2 * D >= 4) || !std::isfinite(D)) return out;
  out.Created = true;

  if (D < kSmallestValue) D = kSmallestValue;
  // The accepted-value tests depend on this global, so it must be settled before the placer runs.
  // The reset keeps an earlier sign's setting from carrying over.
  DoubleDotsAllowed = 0;
  float X = 0;
  // The excess over the longest sign waits in X and rejoins the remainder at the end.
  if (D > kLargestSignDuration) {
    X = D - kLargestSignDuration;
    D = kLargestSignDuration;
  }
  out.DoubleDots = options.DoubleDots || D == 21;
  if (out.DoubleDots) DoubleDotsAllowed = 1;

  TPlacer placer(bar, options);
  placer.setDoubleDots(out.DoubleDots);
  const float P = bar.Filled;
  const int n = bar.Numerator;
  if (placer.compound()) {
    for (int i = 0; i <= n / 3 - 1; ++i)
      if (P == i * placer.beat()) out.OnBeat = true;
  }
  for (int i = 0; i <= n - 1; ++i) {
    if (i * placer.group() == P) {
      if (placer.compound()) out.OnSubBeat = !out.OnBeat;
      else out.OnBeat = true;
      break;
    }
  }

  const float remaining = bar.Remaining();
  float R = 0;
  if (D > remaining) {
    // An overfull bar has no room at all rather than a negative one.
    const float room = std::max(remaining, 0.0f);
    R = D - room;
    D = room;
  }
  // Keep room for a smallest value after the sign, when there is room to keep.
  const float left = remaining - D;
  // With 100 ticks remaining and D 98, only 2 would be left. y goes from 96 to 92, so the sign
  // gets 92 and R becomes 6. R can be overwritten here, because it is still 0 whenever left is
  // positive.
  if (left > 0 && left < kSmallestValue) {
    float y = remaining - kSmallestValue;
    while (D - y < kSmallestValue) y -= kSmallestValue;
    if (y >= kSmallestValue) {
      R = D - y;
      D = y;
    }
  }

  if (D > 0) {
    // A denominator of 0 gives no beats to cut at, and FitToBeats would divide by it.
    if (bar.Denominator != 0) {
      const TFit fit = placer.FitToBeats(D);
      // A moved part is never dropped, even when the fit calls itself done.
      R += fit.A;
      D = fit.W;
    }
    const TDurationSplit s = placer.SplitValue(D);
    R += s.Rest;
    D = s.Value;
  }
  R += X;
  // A full bar also ends here: 384 requested with no room gives Duration 0, Remainder 384, a beep
  // and the notice Remainder rather than Refused.
  if (D == 0) out.Beep = true;

  out.Remainder = R;
  if (D == 0 && R == 0) out.Notice = TPlacementNotice::Refused;
  else if (R == 0) out.Notice = TPlacementNotice::Whole;
  else out.Notice = TPlacementNotice::Remainder;
  out.Duration = D;
  out.Filled = bar.Filled + D;
  return out;
}

}  // namespace vocaris
