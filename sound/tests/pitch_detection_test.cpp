#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "platform/mm_timer.h"
#include "sound/frequency.h"
#include "sound/iir_filter.h"
#include "sound/pitch_detection.h"

namespace vocaris {
namespace {

// A block of 8-bit samples of a tone at `hz` (with an optional second harmonic).
std::vector<uint8_t> Tone(double hz, int count, int rate = 44100, double amplitude = 100, double harmonic = 0) {
  std::vector<uint8_t> block(count);
  for (int i = 0; i < count; ++i) {
    const double t = 2 * M_PI * hz * i / rate;
    block[i] = static_cast<uint8_t>(std::lround(128 + amplitude * (std::sin(t) + harmonic * std::sin(2 * t)) /
                                                         (1 + harmonic)));
  }
  return block;
}

struct Tuning {
  Tuning() : saved(TuningSystem) { SetTuningSystem(0); }
  ~Tuning() { SetTuningSystem(saved); }
  uint8_t saved;
};

TEST(PitchDetection, TheBandTable) {
  const struct {
    float hz;
    uint8_t note;
  } cases[] = {{440.0f, 69}, {427.5f, 69}, {427.4f, 68}, {23.4f, 0}, {24.0f, 19}, {25.0f, 20}, {26.0f, 20},
               {27.0f, 21},  {5126.0f, 111}, {5127.0f, 0}, {4200.0f, 108}, {261.6f, 60}, {0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(FrequencyToMidiNote(c.hz), c.note) << c.hz;
}

TEST(PitchDetection, AutocorrelationLagsAndPercentages) {
  const auto block = Tone(440, 1800);
  std::vector<int16_t> values;
  const struct {
    int percent;
    int lastLag;
  } cases[] = {{100, 899}, {50, 449}, {200, 899}, {1, 26}};
  for (const auto& c : cases) {
    EXPECT_EQ(Autocorrelate(block.data(), 1800, c.percent, values), c.lastLag) << c.percent;
    EXPECT_EQ(values.size(), size_t(c.lastLag + 1));
  }
  Autocorrelate(block.data(), 1800, 100, values);
  EXPECT_GT(values[0], 4000);  // the power of a 100-step sine, about 100^2 / 2
  EXPECT_LT(values[50], 0);    // half a period of 440 Hz is 50 lags
}

TEST(PitchDetection, TheAutocorrelationPeakIsThePeriodNotTheEdgeOfTheMainLobe) {
  // Each tone's frequency from its autocorrelation, within a few Hz.
  for (double hz : {82.4, 110.0, 196.0, 261.6, 440.0, 659.3, 1046.5}) {
    const auto block = Tone(hz, 1800);
    EXPECT_NEAR(AutocorrelationFrequency(block.data(), 1800, 44100), hz, hz * 0.01 + 1) << hz;
  }
  // Without a share the search stops at the main lobe's edge: far too high.
  const float saved = PeakRatio;
  PeakRatio = 0;
  const auto block = Tone(440, 1800);
  EXPECT_GT(AutocorrelationFrequency(block.data(), 1800, 44100), 1000);
  PeakRatio = saved;
}

TEST(PitchDetection, PeriodsFromCrossings) {
  const std::vector<float> even = {10, 20, 30};
  EXPECT_FLOAT_EQ(CrossingPeriod(even.data(), 3), 10);
  const std::vector<float> oneLong = {0, 10, 20, 30, 40, 60};  // intervals 10, 10, 10, 10, 20
  EXPECT_FLOAT_EQ(CrossingPeriod(oneLong.data(), 6), 10);
  const std::vector<float> one = {5};
  EXPECT_EQ(CrossingPeriod(one.data(), 1), 0);
  EXPECT_EQ(PeriodToFrequency(44100, 0), 0);
  EXPECT_FLOAT_EQ(PeriodToFrequency(44100, 100.227f), 44100 / 100.227f);
}

TEST(PitchDetection, DetectPitchFindsSungNotesAndTheirDeviation) {
  Tuning tuning;
  const int block = 2205;  // 50 ms at 44100 Hz
  for (int note = 40; note <= 84; note += 4) {
    for (double cents : {0.0, 30.0, -30.0}) {
      const double hz = 440.0 * std::pow(2.0, (note - 69 + cents / 100) / 12);
      const auto samples = Tone(hz, block, 44100, 90, 0.5);
      float deviation = 0, frequency = 0;
      uint8_t second = 0;
      EXPECT_EQ(DetectPitch(samples.data(), block, 8, deviation, frequency, second, 44100), note)
          << note << " " << cents;
      EXPECT_EQ(second, note);
      EXPECT_NEAR(deviation, cents / 100, 0.06) << note << " " << cents;
    }
  }
}

// 50 ms blocks of a tone with white noise at a given SNR (against the tone's
// power), as the capture delivers them: 8-bit, 128 the zero line.
struct NoisyTone {
  double hz;
  double snrDb;  // 0: clean
  // Partials as (harmonic, amplitude, phase); a sine by default.
  std::vector<std::array<double, 3>> partials = {{1, 1, 0}};
  uint32_t seed = 7;

  std::vector<uint8_t> Samples(int count, int rate = 44100) const {
    std::vector<double> x(count);
    double power = 0;
    for (int i = 0; i < count; ++i) {
      for (const auto& p : partials) x[i] += p[1] * std::sin(2 * M_PI * hz * p[0] * i / rate + p[2]);
      power += x[i] * x[i];
    }
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, snrDb > 0 ? std::sqrt(power / count / std::pow(10, snrDb / 10)) : 0);
    std::vector<uint8_t> block(count);
    for (int i = 0; i < count; ++i)
      block[i] = static_cast<uint8_t>(std::clamp<long>(std::lround(128 + 60 * (x[i] + noise(rng)) / peak), 0, 255));
    return block;
  }
};

double CentsOff(double hz, uint8_t note, float deviation) {
  return (note + deviation - 69) * 100 - 1200 * std::log2(hz / 440);
}

TEST(PitchDetection, NoisyVoiceLikeTonesGiveTheirNoteWithinAFewCents) {
  Tuning tuning;
  const std::vector<std::array<double, 3>> voice = {{1, 1, 0.3}, {2, 0.7, 1.1}, {3, 0.45, 2.0}, {4, 0.3, 0.5}, {5, 0.2, 4.0}};
  // Every block of every tone is confirmed on its own note: 20 dB within 3
  // cents; 10 dB never more than a quarter-tone off.
  for (double snr : {20.0, 10.0})
    for (double cents = 4000; cents <= 8400; cents += 173) {
      const double hz = 440 * std::pow(2, (cents - 6900) / 1200);
      const auto samples = NoisyTone{hz, snr, voice, uint32_t(cents)}.Samples(2205 * 4);
      for (int b = 0; b < 4; ++b) {
        float deviation = 0, frequency = 0;
        uint8_t second = 0;
        const uint8_t note = DetectPitch(samples.data() + 2205 * b, 2205, 8, deviation, frequency, second, 44100);
        EXPECT_EQ(second, note) << cents << " at " << snr << " dB, block " << b;
        EXPECT_LT(std::abs(CentsOff(hz, note, deviation)), snr >= 20 ? 3 : 50) << cents << " at " << snr << " dB";
      }
    }
}

TEST(PitchDetection, ATimbreWhoseHalfWavesReadAnOctaveHighIsStillConfirmedOnItsNote) {
  Tuning tuning;
  // sin t + 1.2 cos 2t: the positive half-waves come two to a period, the
  // negative ones one; the half-wave estimates disagree by an octave in every
  // block, and the note must still be found and confirmed.
  for (int note : {45, 52, 57, 64, 69, 76}) {
    const double hz = NoteToFrequency(static_cast<uint8_t>(note));
    const auto samples = NoisyTone{hz, 30, {{1, 1, 0}, {2, 1.2, M_PI / 2}}}.Samples(2205 * 3);
    for (int b = 0; b < 3; ++b) {
      const uint8_t* block = samples.data() + 2205 * b;
      float negative = 0, d1 = 0, d2 = 0;
      const float positive = HalfWaveFrequencies(block, 2205, 44100, negative);
      ASSERT_NE(FrequencyToNote(positive, d1), FrequencyToNote(negative, d2)) << note;  // the trap is there
      float deviation = 0, frequency = 0;
      uint8_t second = 0;
      EXPECT_EQ(DetectPitch(block, 2205, 8, deviation, frequency, second, 44100), note);
      EXPECT_EQ(second, note);
      EXPECT_NEAR(deviation, 0, 0.03);
    }
  }
}

TEST(PitchDetection, NoiseAloneConfirmsNoNote) {
  Tuning tuning;
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 25);
  for (int b = 0; b < 20; ++b) {
    std::vector<uint8_t> block(2205);
    for (uint8_t& s : block) s = static_cast<uint8_t>(std::clamp<long>(std::lround(128 + noise(rng)), 0, 255));
    float deviation = 0, frequency = 0;
    uint8_t second = 0;
    const uint8_t note = DetectPitch(block.data(), 2205, 8, deviation, frequency, second, 44100);
    EXPECT_TRUE(note == 0 || note != second) << b << ": " << int(note);
  }
}

TEST(PitchDetection, TheAutocorrelationOf16BitSumsIsExact) {
  // Against the plain 64-bit definition, on full-scale samples where the
  // products are largest.
  // Every lag of blocks of the two sizes in use and of short ones whose
  // products do not fill a packed step.
  std::mt19937 rng(11);
  for (const int count : {2205, 1800, 40, 21, 3}) {
    std::vector<uint8_t> block(static_cast<std::size_t>(count));
    for (uint8_t& s : block) s = static_cast<uint8_t>(rng() & 1 ? 255 : rng() % 3 == 0 ? 0 : rng());
    std::vector<int16_t> values;
    const int d = Autocorrelate(block.data(), count, 100, values);
    const int m = count - d - 1;
    for (int t = 0; t <= d; ++t) {
      int64_t sum = 0;
      for (int j = 0; j <= m; ++j) sum += int64_t(block[j] - 127) * (block[j + t] - 127);
      ASSERT_EQ(values[t], static_cast<int16_t>(m > 0 ? sum / m : sum)) << count << " lag " << t;
    }
  }
}

TEST(PitchDetection, ABlockWithoutCrossingsGivesTheHint) {
  std::vector<uint8_t> quiet(2205, 128);
  for (int i = 0; i < 2205; i += 3) quiet[i] = 127;
  float deviation = 0.3f, frequency = 1;
  uint8_t second = 60;
  EXPECT_EQ(DetectPitch(quiet.data(), 2205, 8, deviation, frequency, second, 44100), 60);
  EXPECT_EQ(second, 60);
  EXPECT_EQ(deviation, 0);
  EXPECT_EQ(frequency, 0);
  EXPECT_EQ(CollectHalfWaves(quiet.data(), 2205), 0);
}

TEST(HeldPitches, TheLongestHeldNoteWins) {
  TVirtualClock clock;
  TValidTimePitchs held;
  EXPECT_EQ(held.LongestPitch(), 0);
  held.AddPitch(18, 0);
  held.AddPitch(112, 0);
  EXPECT_TRUE(held.HeardNotes().empty());
  EXPECT_TRUE(held.Idle());

  // 60 held 100 ms, then 62 held 300 ms: the decay of the closed runs keeps 62 ahead.
  held.AddPitch(60, 0.1f);
  clock.AdvanceMs(100);
  held.AddPitch(62, -0.2f);
  clock.AdvanceMs(300);
  EXPECT_EQ(held.LongestPitch(), 62);
  EXPECT_TRUE(held.Idle());
  EXPECT_FLOAT_EQ(held.NoteDeviation(62), -0.2f);
  held.Reset();
  EXPECT_EQ(held.LongestPitch(), 0);
  EXPECT_TRUE(held.HeardNotes().empty());

  // Equal times: the note heard first. 64 is held 30 ms, a third of which
  // stays after its run decays; 65 is then held those same 10 ms.
  held.AddPitch(64, 0);
  clock.AdvanceMs(30);
  held.AddPitch(65, 0);
  clock.AdvanceMs(10);
  EXPECT_EQ(held.LongestPitch(), 64);
  EXPECT_EQ(held.HeldTime(64), held.HeldTime(65));
}

TEST(HeldPitches, ShortRunsDecayAwayWithinTheWindow) {
  TVirtualClock clock;
  TValidTimePitchs held;
  clock.AdvanceMs(5000);
  held.AddPitch(60, 0);
  clock.AdvanceMs(2);
  held.AddPitch(61, 0);  // 60 got 2 ms, decayed to round(2 / 3) = 1
  clock.AdvanceMs(1);
  held.AddPitch(62, 0);  // 61: 1 ms, then round(1/3) = 0: it leaves the list; 60: round(1/3) = 0 too
  const auto& heard = held.HeardNotes();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 61), 0);
  EXPECT_EQ(held.HeldTime(61), -1);
}

TEST(BandPass, PassesTheVoiceAndDampsTheRest) {
  TdspIIRFilter filter;
  filter.SetSampleRate(44100);
  filter.SetFrequency1(90);
  filter.SetFrequency2(3000);
  auto gain = [&](double hz) {
    filter.Reset();
    double peak = 0;
    for (int i = 0; i < 44100; ++i) {
      const double y = filter.Filter(std::sin(2 * M_PI * hz * i / 44100));
      if (i > 22050) peak = std::max(peak, std::abs(y));
    }
    return peak;
  };
  EXPECT_GT(gain(500), 0.9);
  EXPECT_LT(gain(20), 0.3);
  EXPECT_LT(gain(15000), 0.3);
  EXPECT_NEAR(gain(std::sqrt(90.0 * 3000)), 1.0, 0.02);
}

}  // namespace
}  // namespace vocaris
