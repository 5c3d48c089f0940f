/*
 * Checks the conversion between note numbers and frequencies, the samples of the reference tone
 * and the object that plays it. The tuning is a global that these functions read, so each test
 * sets it through a guard that puts the old one back. Expected values are worked out from A = 440
 * Hz at note 69.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio_out.h"
#include "platform/mm_timer.h"
#include "sound/frequency.h"

namespace vocaris {
namespace {

class TuningGuard {
public:
  // The old tuning is saved in the initialiser, before the body replaces it. Guards may be nested,
  // as they are undone in reverse order.
  explicit TuningGuard(uint8_t system) : saved_(TuningSystem) { SetTuningSystem(system); }
  ~TuningGuard() { SetTuningSystem(saved_); }

private:
  uint8_t saved_;
};

TEST(Frequency, NotesToFrequenciesInTheThreeTunings) {
  // Note 69 is 440 Hz in each tuning. Twelve notes up is exactly double only in tuning 0; the
  // others give 881.71 and 880.63.
  const struct {
    uint8_t system, note;
    float hz;
  } cases[] = {{0, 69, 440.0f}, {1, 69, 440.0f}, {2, 69, 440.0f}, {0, 57, 220.0f},   {0, 81, 880.0f},
               {1, 81, 881.71f}, {2, 81, 880.63f}, {0, 60, 261.6256f}, {0, 21, 27.5f}, {0, 108, 4186.01f}};
  for (const auto& c : cases) {
    TuningGuard tuning(c.system);
    EXPECT_NEAR(NoteToFrequency(c.note), c.hz, 0.01) << int(c.system) << "/" << int(c.note);
  }
  TuningGuard unknown(3);
  EXPECT_EQ(NoteToFrequency(69), 0.0f);
}

TEST(Frequency, FrequenciesToNotesWithTheirDeviation) {
  TuningGuard tuning(0);
  // The deviation is in semitones from the nearest note. 452.8 Hz lies 12 * log2(452.8 / 440) =
  // 0.496 above 69; 452.9 passes the half and counts as 70, slightly flat.
  const struct {
    float hz;
    uint8_t note;
    float deviation;
  } cases[] = {{440.0f, 69, 0.0f}, {452.8f, 69, 0.496f}, {452.9f, 70, -0.4997f}, {220.0f, 57, 0.0f},
               {261.6256f, 60, 0.0f}, {27.5f, 21, 0.0f}};
  for (const auto& c : cases) {
    float deviation = 9;
    EXPECT_EQ(FrequencyToNote(c.hz, deviation), c.note) << c.hz;
    EXPECT_NEAR(deviation, c.deviation, 0.001) << c.hz;
  }
  float deviation = 0.25f;
  EXPECT_EQ(FrequencyToNote(9.9f, deviation), 0);
  EXPECT_EQ(deviation, 0.25f);  // left as it was
  // Every note comes back from its own frequency in every tuning.
  for (uint8_t system : {0, 1, 2}) {
    TuningGuard t(system);
    for (int note = 21; note <= 108; ++note) {
      float d = 1;
      ASSERT_EQ(FrequencyToNote(NoteToFrequency(static_cast<uint8_t>(note)), d), note);
      ASSERT_NEAR(d, 0, 1e-4);
    }
  }
}

TEST(Frequency, ReferenceTonesAreWholeSecondsOfWholeCycles) {
  TuningGuard tuning(0);
  std::vector<int16_t> samples;
  int count = 0;
  MakeReferenceTone(samples, count, 69, 1, 2000, 110);
  // Two seconds at 44100 samples per second, and 2 * 440 = 880 cycles, so the tone ends where it
  // began.
  EXPECT_EQ(count, 88200);  // 880 whole cycles
  int16_t peak = 0;
  for (int16_t s : samples) peak = std::max<int16_t>(peak, std::abs(s));
  EXPECT_NEAR(peak, 24000 * 0.87, 700);  // 87 % of the fundamental's weight, plus the weak partials
  MakeReferenceTone(samples, count, 69, 0, 2500, 127);  // whole seconds only: 2 s
  EXPECT_EQ(count, 88200);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[25], static_cast<int16_t>(std::trunc(std::sin(2.0 * 25 * M_PI * 440 / 44100) * 30000)));
  // An unknown kind of tone empties the samples left by the call before.
  MakeReferenceTone(samples, count, 69, 2, 2000, 110);
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(count, 0);
}

TEST(Frequency, TheReferenceToneVolumeAndItsPreparedNote) {
  TuningGuard tuning(0);
  TSoundSupport tone;
  // The scale is linear from -5000 at 0 to 0 at 127: 64 gives -(127 - 64) * 5000 / 127 = -2480.
  // Values above 127 count as 127.
  const struct {
    uint8_t volume;
    int db;
  } cases[] = {{127, 0}, {0, -5000}, {64, -2480}, {200, 0}};
  for (const auto& c : cases) {
    tone.SetVolume(c.volume);
    EXPECT_EQ(tone.VolumeHundredthsDb(), c.db) << int(c.volume);
  }
  ASSERT_TRUE(tone.HasSound());
  tone.PrepareTone(69);
  const auto first = tone.ToneBuffer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Size(), 88200);
  tone.PrepareTone(69);  // the same note: nothing is rebuilt
  EXPECT_EQ(tone.ToneBuffer(), first);
  tone.PrepareTone(72);
  EXPECT_NE(tone.ToneBuffer(), first);
  tone.PlayTone();
  EXPECT_TRUE(tone.Playing());
  EXPECT_TRUE(tone.ToneBuffer()->IsPlaying());
  tone.StopTone();
  EXPECT_FALSE(tone.ToneBuffer()->IsPlaying());
  EXPECT_EQ(tone.ToneBuffer()->Position(), 0);
}

}  // namespace
}  // namespace vocaris
