#include "sound/pitch_detection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/numbers.h"
#include "platform/mm_timer.h"
#include "sound/frequency.h"

namespace vocaris {

float HalfWaveRatio = 0.7f;
// Half of the main peak: the first later peak rising that far above its
// valley is the period. (With no share at all the search would stop at the
// edge of the main lobe and read every note far too high.)
float PeakRatio = 0.5f;

std::vector<float> PositiveCrossings(kMaxCrossings);
std::vector<float> NegativeCrossings(kMaxCrossings);

namespace {

// The two hot loops of the detectors, written with the processor's packed
// 16-bit multiply-add (eight products a step, added in pairs into four 32-bit
// lanes) where it has one, since the compiler packs them only above -O2; the
// plain loop elsewhere. Both give the exact sums.

#if defined(__SSE2__)
int32_t HorizontalSum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}
#endif

// Sum of a[j] * b[j] for j < n; the caller keeps it within 32 bits.
int32_t DotProduct16(const int16_t* a, const int16_t* b, int n) {
  int j = 0;
  int32_t sum = 0;
#if defined(__SSE2__)
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j + 8));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j + 8));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(a0, b0));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(a1, b1));
  }
  sum = HorizontalSum32(_mm_add_epi32(acc0, acc1));
#endif
  for (; j < n; ++j) sum += int32_t(a[j]) * int32_t(b[j]);
  return sum;
}

// Sum of (a[j] - b[j])^2 for j < n, each difference within 16 bits; the
// caller keeps the sum within 32 bits.
int32_t SquaredDifference16(const int16_t* a, const int16_t* b, int n) {
  int j = 0;
  int32_t sum = 0;
#if defined(__SSE2__)
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i e0 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)));
    const __m128i e1 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j + 8)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j + 8)));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(e0, e0));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(e1, e1));
  }
  sum = HorizontalSum32(_mm_add_epi32(acc0, acc1));
#endif
  for (; j < n; ++j) {
    const int32_t e = int32_t(a[j]) - int32_t(b[j]);
    sum += e * e;
  }
  return sum;
}

}  // namespace

uint16_t Autocorrelate(const uint8_t* samples, int count, int percent, std::vector<int16_t>& values) {
  percent = std::clamp(percent, 3, 100);
  if (count < 2) {
    values.assign(1, 0);
    return 0;
  }
  const int d = percent * (count - 1) / 200;
  const int m = count - d - 1;
  values.assign(d + 1, 0);
  // Centred samples lie in -127..128, so a product is at most 2^14 and the
  // at most 65535 terms of a sum stay below 2^31: 16-bit samples with 32-bit
  // sums give the exact values, eight products a step.
  std::vector<int16_t> x(count);
  for (int j = 0; j < count; ++j) x[j] = static_cast<int16_t>(int(samples[j]) - 127);
  for (int t = 0; t <= d; ++t) {
    const int32_t sum = DotProduct16(x.data(), x.data() + t, m + 1);
    values[t] = static_cast<int16_t>(m > 0 ? sum / m : sum);
  }
  return static_cast<uint16_t>(d);
}

int ClimbToNextPeak(const int16_t* values, int count, int start, int& valley, int& peakValue) {
  const int last = count - 1;
  int i = start;
  while (i < last && values[i + 1] < values[i]) ++i;
  valley = values[std::min(i, last)];
  while (i < last && values[i + 1] == values[i]) ++i;
  while (i < last && values[i + 1] > values[i]) ++i;
  if (i < last) peakValue = values[i];
  if (valley < 0) valley = 0;
  return i;
}

uint16_t FindAutocorrelationPeak(const int16_t* values, int count) {
  if (count < 2) return 0;
  int m = 1000;
  for (int t = 1; t < count; ++t) m = std::min<int>(m, values[t]);
  const int threshold = m + static_cast<int>(Round((values[0] - m) * 0.2));
  int j = 0;
  while (j < count - 1 && values[j + 1] > values[j]) ++j;
  while (j < count - 1 && values[j + 1] > threshold) ++j;
  int valley = 0, peak = 0;
  while ((values[0] - valley) * double(PeakRatio) > peak - valley && j + 1 < count)
    j = ClimbToNextPeak(values, count, j + 1, valley, peak);
  return static_cast<uint16_t>(j < count - 1 ? j : 0);
}

float RefinePeakLag(const int16_t* v, int b, int count) {
  int k = 1;
  while (b + k < count && v[b + k] == v[b]) ++k;
  if (k >= 3) return b + (k - 1) / 2.0f;
  if (b < 3 || b > count - 5) return static_cast<float>(b);
  int q1, q2, q3;
  if (v[b + 1] < v[b - 1]) {
    if (v[b + 1] < v[b - 2]) {
      q1 = b - 1;
      q2 = b - 2;
      q3 = v[b + 1] < v[b - 3] ? b - 3 : b + 1;
    } else {
      q1 = b - 1;
      q2 = b + 1;
      q3 = v[b - 2] > v[b + 2] ? b - 2 : b + 2;
    }
  } else if (v[b - 1] > v[b + 2]) {
    q1 = b + 1;
    q2 = b - 1;
    q3 = v[b - 2] > v[b + 2] ? b - 2 : b + 2;
  } else {
    q1 = b + 1;
    q2 = b + 2;
    q3 = v[b - 1] > v[b + 3] ? b - 1 : b + 3;
  }
  if (v[b] == v[q3] || v[b] == v[q2]) return b + 0.5f;
  const int64_t numerator = int64_t(v[q1] - v[q2]) * (b - q1) * (v[q1] - v[q3]);
  const int64_t denominator = 2 * int64_t(v[b] - v[q2]) * (v[b] - v[q3]);
  return static_cast<float>(b + double(numerator) / double(denominator));
}

float AutocorrelationPeakLag(const int16_t* values, int count) {
  const int lag = FindAutocorrelationPeak(values, count);
  return lag >= 4 ? RefinePeakLag(values, lag, count) : static_cast<float>(lag);
}

float AutocorrelationFrequency(const uint8_t* samples, int count, int rate) {
  std::vector<int16_t> values;
  const int d = Autocorrelate(samples, count, 100, values);
  const float lag = AutocorrelationPeakLag(values.data(), d);
  return lag > 1.0f ? static_cast<float>(Round(rate / lag)) : 0.0f;
}

namespace {

float CrossingPosition(const uint8_t* x, int s) {
  if (s == 0 || x[s - 1] == x[s]) return s - 0.5f;
  return s + float(int(x[s]) - 127) / float(int(x[s - 1]) - int(x[s]));
}

// One pass over the half-waves on one side of the zero line.
int CollectSide(const uint8_t* x, int n, int start, bool positive, double dropRatio, std::vector<float>& out) {
  auto inside = [&](int i) { return positive ? x[i] > 127 : x[i] < 127; };
  int64_t strongest = 0;
  int lastAmplitude = 0;
  int entries = 0;
  int i = start;
  while (i < n) {
    if (!inside(i)) {
      ++i;
      continue;
    }
    const int s = i;
    int64_t sum = 0;
    int amplitude = 0;
    while (i < n && inside(i)) {
      const int depth = positive ? int(x[i]) - 127 : 127 - int(x[i]);
      sum += depth;
      amplitude = std::max(amplitude, depth);
      ++i;
    }
    const int64_t strength = sum * amplitude * amplitude * amplitude;
    if (strength >= Round(strongest * double(HalfWaveRatio)) || amplitude >= Round(lastAmplitude * 1.05)) {
      if (entries > 0 && Round(strength * dropRatio) > strongest) --entries;
      if (entries < kMaxCrossings) out[entries++] = CrossingPosition(x, s);
      lastAmplitude = amplitude;
    }
    strongest = std::max(strongest, strength);
  }
  return entries;
}

}  // namespace

uint16_t CollectHalfWaves(const uint8_t* x, int n) {
  int i = 0;
  while (i < n - 10 && (x[i] == 127 || x[i] == 128)) ++i;
  if (i > n - 11) return 0;
  if (x[0] > 127)
    while (i < n - 10 && x[i] > 127) ++i;
  else if (x[0] < 127)
    while (i < n - 10 && x[i] < 127) ++i;
  const int positives = CollectSide(x, n, i, true, 0.8, PositiveCrossings);
  const int negatives = CollectSide(x, n, i, false, 0.7, NegativeCrossings);
  return static_cast<uint16_t>(std::min(positives, negatives));
}

float CrossingPeriod(const float* p, int n) {
  if (n < 2) return 0;
  if (n <= 3) return p[n - 1] - p[n - 2];
  float reference = p[3] - p[2];
  for (int k = 4; k < n; ++k) reference = std::min(reference, p[k] - p[k - 1]);
  struct Entry {
    float interval;
    uint16_t count;
  };
  std::vector<Entry> histogram;
  int near = 0;
  for (int k = 2; k < n; ++k) {
    const float d = p[k] - p[k - 1];
    if (d <= 1.05f * reference) {
      ++near;
      continue;
    }
    auto it = std::find_if(histogram.begin(), histogram.end(), [&](const Entry& e) { return e.interval == d; });
    if (it != histogram.end())
      ++it->count;
    else
      histogram.push_back({d, 1});
  }
  const Entry* mode = nullptr;
  for (const Entry& e : histogram)
    if (!mode || e.count > mode->count) mode = &e;
  const int modeCount = mode ? mode->count : 0;
  float low = 0.95f, high = 1.05f;
  if (near > 0 && modeCount > near) {
    reference = mode->interval;
    if (double(modeCount) / near < 4) low = 0.8f;
  } else if (modeCount > 0 && double(near) / modeCount < 4) {
    high = 1.2f;
  }
  double sum = 0;
  int used = 0;
  for (int k = 2; k < n; ++k) {
    const float d = p[k] - p[k - 1];
    if (d >= low * reference && d <= high * reference) {
      sum += d;
      ++used;
    }
  }
  return used ? static_cast<float>(sum / used) : 0.0f;
}

float PeriodToFrequency(int rate, float period) { return period > 0 ? rate / period : 0.0f; }

float CrossingFrequency(const float* positions, int count, int rate) {
  return PeriodToFrequency(rate, CrossingPeriod(positions, count));
}

float HalfWaveFrequencies(const uint8_t* samples, int count, int rate, float& negativeFrequency) {
  const int c = CollectHalfWaves(samples, count);
  if (c == 0) {
    negativeFrequency = 0;
    return 0;
  }
  negativeFrequency = CrossingFrequency(NegativeCrossings.data(), c, rate);
  return CrossingFrequency(PositiveCrossings.data(), c, rate);
}

namespace {

// A block seen as a period search: the normalised squared difference of the
// block with itself `lag` samples later is about 0 where the sound repeats
// and about 1 (or more) where it does not. Noise raises it by its share of
// the power, so it also tells how sure a period is.
class TPeriodSearch {
public:
  TPeriodSearch(const uint8_t* samples, int count) : n_(count), x_(count), sum_(count + 1), squares_(count + 1) {
    for (int i = 0; i < n_; ++i) {
      x_[i] = static_cast<int16_t>(int(samples[i]) - 128);
      sum_[i + 1] = sum_[i] + x_[i];
      squares_[i + 1] = squares_[i] + int64_t(x_[i]) * x_[i];
    }
  }

  // Lags from 2 to half the block: at least a period's worth of overlap.
  int MinLag() const { return 2; }
  int MaxLag() const { return n_ / 2; }

  double Difference(int lag) const {
    const int w = n_ - lag;
    const int16_t* a = x_.data();
    const int16_t* b = x_.data() + lag;
    // Differences are at most 255, so 16384 squares fit a 32-bit sum.
    int64_t total = 0;
    for (int from = 0; from < w; from += 16384) {
      const int to = std::min(w, from + 16384);
      total += SquaredDifference16(a + from, b + from, to - from);
    }
    const double power = Power(0, w) + Power(lag, w);
    return power > 0 ? double(total) / power : 2.0;
  }

  struct Dip {
    double lag = 0;     // with its fraction
    double depth = 9;   // the normalised difference there
  };

  // The deepest dip between two lags, placed between samples by a parabola.
  Dip Deepest(double from, double to) const {
    const int lo = std::max(MinLag(), int(std::floor(from)));
    const int hi = std::min(MaxLag(), int(std::ceil(to)));
    Dip best;
    if (lo > hi) return best;
    std::vector<double> d(hi - lo + 3);
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
      d[lag - lo + 1] = lag >= 1 && lag <= n_ - 2 ? Difference(lag) : 2.0;
    int at = -1;
    for (int lag = lo; lag <= hi; ++lag)
      if (at < 0 || d[lag - lo + 1] < d[at - lo + 1]) at = lag;
    const double a = d[at - lo], b = d[at - lo + 1], c = d[at - lo + 2];
    // Only a dip counts: not the lowest point of a slope that runs on past
    // the edge of the range, nor a lag at which the sound has not yet
    // changed. Within a period the sound must differ from itself somewhere:
    // half a period on when the fundamental leads, a quarter when the second
    // harmonic does, and so on.
    if (b > a || b > c) return best;
    double rise = 0;
    for (int h = 1; h <= 5 && rise < b + 0.2; ++h) {
      const int lag = int(std::lround(at / (2.0 * h)));
      if (lag >= 1) rise = std::max(rise, Difference(lag));
    }
    if (rise < b + 0.2) return best;
    best.lag = at;
    best.depth = b;
    const double curve = a - 2 * b + c;
    if (curve > 0) {
      const double shift = std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
      best.lag = at + shift;
      best.depth = std::max(0.0, b - 0.25 * (a - c) * shift);
    }
    return best;
  }

  // Around a period, within a share of it either way.
  Dip Around(double period, double share) const { return Deepest(period * (1 - share), period * (1 + share)); }

private:
  // Power of `w` samples from `from`, about their own mean.
  double Power(int from, int w) const {
    const double s = double(sum_[from + w] - sum_[from]);
    return double(squares_[from + w] - squares_[from]) - s * s / w;
  }

  int n_;
  std::vector<int16_t> x_;
  std::vector<int64_t> sum_, squares_;
};

// A dip this shallow is a period; above it the block is doubtful and no note
// is confirmed. (Sung or played tones lie well below; 10 dB of noise adds
// about 0.1.)
constexpr double kPitchSureDepth = 0.3;
// How far around a first estimate the period is looked for (the half-wave
// estimates are within a few per cent when they are right at all).
constexpr double kPitchSearchShare = 0.06;

// A dip at a shorter lag that is about as deep as one at a longer lag is the
// sound's own period (the longer one a multiple of it); noticeably shallower,
// it is a harmonic that dominates the sound.
bool AsDeep(const TPeriodSearch::Dip& shorter, const TPeriodSearch::Dip& longer) {
  return shorter.depth <= 1.5 * longer.depth + 0.02;
}

}  // namespace

uint8_t DetectPitch(const uint8_t* samples, int count, int /*bits*/, float& deviation, float& frequency,
                    uint8_t& secondNote, int rate) {
  deviation = 0;
  float f2 = 0;
  const float f1 = HalfWaveFrequencies(samples, count, rate, f2);
  frequency = f1;
  const uint8_t hint = secondNote;
  if (f1 <= 0 && f2 <= 0 && CollectHalfWaves(samples, count) == 0) {  // no crossings at all: the hint stands
    secondNote = hint;
    return hint;
  }

  // The two half-wave estimates give the first periods to try; each is
  // checked on the block itself and refined there. A half-wave estimate may
  // read a whole number of times too high (the period then repeats at a
  // multiple of it) or too low (the sound then also repeats at a fraction).
  // A sound that repeats after a period also repeats after every multiple of
  // it, as deeply: of the sure dips, the shortest is taken.
  const TPeriodSearch search(samples, count);
  std::vector<double> tried;
  TPeriodSearch::Dip best;
  auto better = [](const TPeriodSearch::Dip& a, const TPeriodSearch::Dip& b) {
    const bool bothSure = a.depth <= kPitchSureDepth && b.depth <= kPitchSureDepth;
    if (bothSure && std::max(a.lag, b.lag) > 1.5 * std::min(a.lag, b.lag))
      return a.lag < b.lag ? AsDeep(a, b) : !AsDeep(b, a);
    return a.depth < b.depth;
  };
  auto consider = [&](double period) {
    if (period < search.MinLag() || period > search.MaxLag()) return;
    for (double t : tried)
      if (std::abs(period - t) <= t * kPitchSearchShare / 2) return;
    tried.push_back(period);
    const TPeriodSearch::Dip dip = search.Around(period, kPitchSearchShare);
    if (better(dip, best)) best = dip;
  };
  for (float f : {f1, f2})
    if (f > 0) consider(rate / double(f));
  if (hint != 0) consider(rate / double(NoteToFrequency(hint)));
  if (best.depth > kPitchSureDepth)
    for (float f : {f1, f2})
      if (f > 0) consider(2 * rate / double(f));
  if (best.depth > kPitchSureDepth) {
    const float hz = AutocorrelationFrequency(samples, count, rate);
    if (hz > 0) consider(rate / double(hz));
  }
  if (best.lag <= 0) {  // no period could be looked for within the block: nothing is sure
    const uint8_t note = f1 > 0 ? FrequencyToNote(f1, deviation) : hint;
    secondNote = 0;
    return note;
  }
  // The shortest lag at which the sound repeats as well is its period: a
  // whole fraction of the best one, when the sound repeats there too.
  for (bool shorter = true; shorter;) {
    shorter = false;
    for (int k = 6; k >= 2 && !shorter; --k) {
      const double part = best.lag / k;
      if (part < search.MinLag()) continue;
      const TPeriodSearch::Dip dip = search.Around(part, 0.03);
      if (dip.depth <= kPitchSureDepth && AsDeep(dip, best)) {
        best = dip;
        shorter = true;
      }
    }
  }
  frequency = static_cast<float>(rate / best.lag);
  const uint8_t note = FrequencyToNote(frequency, deviation);
  // A doubtful block confirms nothing.
  secondNote = best.depth <= kPitchSureDepth ? note : 0;
  return note;
}

uint8_t FrequencyToMidiNote(float frequency) {
  // The lowest whole frequency of each note's band, notes 19 to 111.
  static constexpr uint16_t kLowest[] = {
      24,   25,   27,   29,   30,   32,   34,   36,   38,   40,   42,   45,   48,   50,   53,   57,
      60,   64,   67,   71,   76,   80,   85,   90,   95,   101,  107,  113,  120,  127,  135,  143,
      151,  160,  170,  180,  190,  202,  214,  226,  239,  254,  269,  285,  302,  320,  339,  359,
      381,  404,  428,  453,  480,  509,  539,  571,  605,  641,  679,  719,  762,  807,  855,  906,
      960,  1017, 1078, 1142, 1210, 1282, 1358, 1438, 1524, 1615, 1711, 1812, 1920, 2034, 2155, 2283,
      2419, 2562, 2715, 2876, 3047, 3228, 3420, 3624, 3839, 4067, 4310, 4567, 4838};
  const int64_t hz = Round(frequency);
  if (hz < 24 || hz > 5126) return 0;
  // 26 Hz lies between the listed bands of notes 20 and 21: it is nearest note 20.
  if (hz == 26) return 20;
  int note = 19;
  for (size_t i = 0; i < std::size(kLowest); ++i)
    if (hz >= kLowest[i]) note = 19 + static_cast<int>(i);
  return static_cast<uint8_t>(note);
}

// ---------------------------------------------------------------- held pitches

TValidTimePitchs::TValidTimePitchs() {
  Clear();
  Reset();
}

TValidTimePitchs::~TValidTimePitchs() { Reset(); }

void TValidTimePitchs::Remove(uint8_t note) {
  heldTime_[note - kLow] = -1;
  endTime_[note - kLow] = 0;
  deviation_[note - kLow] = 0;
  auto it = std::find(heard_.begin(), heard_.end(), note);
  if (it == heard_.end()) return;
  *it = heard_.back();  // the last note of the list takes its place
  heard_.pop_back();
}

void TValidTimePitchs::AddPitch(uint8_t note, float deviation) {
  if (!Valid(note)) return;
  const uint32_t now = TimeGetTime();
  if (idle_) {
    idle_ = false;
  } else if (!heard_.empty() && Valid(lastNote_) && heldTime_[lastNote_ - kLow] >= 0) {
    heldTime_[lastNote_ - kLow] += static_cast<int32_t>(now - lastAddTime_);
    endTime_[lastNote_ - kLow] = now;
  }
  if (heldTime_[note - kLow] == -1) {
    heldTime_[note - kLow] = 0;
    if (heard_.size() < 255) heard_.push_back(note);
  }
  deviation_[note - kLow] = deviation;
  lastAddTime_ = now;
  lastNote_ = note;
  Decay();
}

void TValidTimePitchs::Decay() {
  const uint32_t now = TimeGetTime();
  const std::vector<uint8_t> visiting = heard_;  // each note once, even as the list changes
  for (uint8_t note : visiting) {
    const int i = note - kLow;
    if (heldTime_[i] < 0 || endTime_[i] == 0) continue;
    if (int64_t(endTime_[i]) > int64_t(now) - kDecayWindow) {
      heldTime_[i] = static_cast<int32_t>(Round(heldTime_[i] / 3.0));
      if (heldTime_[i] == 0) Remove(note);
    }
  }
}

void TValidTimePitchs::AccumulateCurrent() {
  if (heard_.empty() || !Valid(lastNote_) || heldTime_[lastNote_ - kLow] < 0) return;
  const uint32_t now = TimeGetTime();
  heldTime_[lastNote_ - kLow] += static_cast<int32_t>(now - lastAddTime_);
  endTime_[lastNote_ - kLow] = now;
}

void TValidTimePitchs::CloseCurrent() {
  if (idle_) return;
  AccumulateCurrent();
  idle_ = true;
}

uint8_t TValidTimePitchs::LongestPitch() {
  CloseCurrent();
  uint8_t best = 0;
  int32_t bestTime = -1;
  for (uint8_t note : heard_)
    if (heldTime_[note - kLow] > bestTime) {
      best = note;
      bestTime = heldTime_[note - kLow];
    }
  return best;
}

void TValidTimePitchs::Clear() {
  for (int i = 0; i <= kHigh - kLow; ++i) {
    heldTime_[i] = -1;
    endTime_[i] = 0;
    deviation_[i] = 0;
  }
  heard_.clear();
}

void TValidTimePitchs::Reset() {
  Clear();
  startTime_ = lastAddTime_ = TimeGetTime();
  idle_ = true;
}

namespace {
std::unique_ptr<TValidTimePitchs> g_validPitches;
}  // namespace

void CreateValidPitches() {
  if (!g_validPitches) g_validPitches = std::make_unique<TValidTimePitchs>();
}

void FreeValidPitches() { g_validPitches.reset(); }

TValidTimePitchs* ValidPitches() { return g_validPitches.get(); }

void AddValidPitch(uint8_t note, float deviation) {
  if (g_validPitches) g_validPitches->AddPitch(note, deviation);
}

void ResetValidPitches() {
  if (g_validPitches) g_validPitches->Reset();
}

uint8_t GetLongestValidPitch() { return g_validPitches ? g_validPitches->LongestPitch() : 0; }

}  // namespace vocaris
