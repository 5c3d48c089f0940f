/*
 * Checks tone synthesis on two levels. The first group of tests calls the free synthesis functions
 * and compares their sample buffers with a slow reference formula, with worked counts, or with the
 * tone itself shifted by half its length. The second group drives a TPseudoMidiSound as a player
 * would, then reads back its voices and clicks and pulls the sound they produce through
 * RenderAudioOut. The tuning system and the audio output are shared by the whole process, so the
 * synthesis tests that depend on the tuning set it first, and the fixture resets the output around
 * each of its tests.
 */
#include "sound/pseudo_midi_sound.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio_out.h"
#include "platform/testing/test_env.h"
#include "sound/frequency.h"

namespace vocaris {
namespace {

using Samples = std::vector<int16_t>;

// The range is half open, and `to` is cut to the buffer's size, so the default covers everything
// from `from` on. An empty range gives 0. Samples are widened to int before abs because -32768 has
// no positive counterpart in 16 bits.
int PeakOf(const Samples& s, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

// The tone formula evaluated directly, sine by sine, as the oracle of the
// fast synthesis.
Samples DirectFormula(float frequency, int count, uint8_t volume, bool decaying) {
  // These are the weights PartialAmplitudes(32767) gives. They add up to 32765, so even if all six
  // sines peaked together at 100 percent the sum would still fit in an int16_t.
  const double weights[6] = {12123, 6553, 5898, 3932, 2621, 1638};
  // This is half the phase advance per sample; the factor 2 << k below supplies the rest. k = 0
  // gives the fundamental, and k = 5 gives 64 half-steps, the 32nd harmonic, so the partials lie
  // an octave apart.
  const float step = static_cast<float>(frequency * 3.14159265358979323846 / 44100);
  // Multiplied in once per sample, this brings the factor from 1 to 0.01 after `count` samples,
  // whatever the length of the tone.
  const float ratio = static_cast<float>(std::pow(0.01, 1.0 / count));
  float factor = 1.0f;
  Samples out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double sum = 0;
    for (int k = 0; k < 6; ++k) sum += std::sin((2 << k) * double(i) * step) * weights[k] * (decaying ? factor : 1.0f);
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::trunc(sum * volume / 100.0));
    factor *= ratio;
  }
  return out;
}

// The period found by autocorrelation (first lag close to the best one,
// refined by a parabola), as a frequency.
double EstimateFrequency(const Samples& x) {
  // These lags cover about 44 Hz to 2205 Hz at 44100 samples per second; a tone outside that range
  // can't be measured here.
  constexpr int kMinLag = 20, kMaxLag = 1000;
  // Every lag sums the same number of products, so the sums compare fairly. The largest index read
  // is n - 1 + 1001, the last sample. The input must be longer than 1001 samples, or this unsigned
  // subtraction wraps round.
  const size_t n = x.size() - kMaxLag - 1;
  std::vector<double> r(kMaxLag + 2, 0.0);
  for (int lag = kMinLag - 1; lag <= kMaxLag + 1; ++lag)
    for (size_t i = 0; i < n; ++i) r[size_t(lag)] += double(x[i]) * x[i + size_t(lag)];
  const double best = *std::max_element(r.begin() + kMinLag, r.begin() + kMaxLag + 1);
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    const double a = r[size_t(lag - 1)], b = r[size_t(lag)], c = r[size_t(lag + 1)];
    // Multiples of the period correlate about as well as the period itself, so taking the overall
    // maximum could land an octave or more too low; the first local peak within 10 percent of it
    // is taken instead. The parabola adds the fraction of a lag: 440 Hz has a period of 100.23
    // samples, between lags 100 and 101.
    if (b >= 0.9 * best && b >= a && b >= c) return 44100.0 / (lag + 0.5 * (a - c) / (a - 2 * b + c));
  }
  return 0;
}

// ---- tone synthesis --------------------------------------------------------

TEST(SynthesisTest, PartialWeightsArePercentagesTruncated) {
  EXPECT_EQ(PartialAmplitudes(32767), (std::array<int32_t, 6>{12123, 6553, 5898, 3932, 2621, 1638}));
  EXPECT_EQ(PartialAmplitudes(100), (std::array<int32_t, 6>{37, 20, 18, 12, 8, 5}));
  // With 19, the shares 37, 20, 18, 12, 8 and 5 percent are 7.03, 3.8, 3.42, 2.28, 1.52 and 0.95.
  // Rounding to nearest would turn the second into 4 and the last into 1.
  EXPECT_EQ(PartialAmplitudes(19), (std::array<int32_t, 6>{7, 3, 3, 2, 1, 0}));
}

TEST(SynthesisTest, CountsAndDurationsOfNotes) {
  SetTuningSystem(0);
  struct Case {
    uint8_t note;
    bool decaying;
    int count;
    int durationMs;
  };
  // A sustained count is twice a rounded half: a period of note 60 is 168.56 samples, 189 of them
  // make 31858, and doubled that is 63716. The decaying counts are 400 periods: 400 * 100.227
  // gives 40091 for note 69. Durations are the counts over 44100, in rounded milliseconds.
  const Case cases[] = {
      {60, false, 63716, 1445},  // 189 periods
      {60, true, 67425, 1529},
      {69, true, 40091, 909},
      {69, false, 63944, 1450},  // 31972.5 periods' worth of samples: the half goes to even
      {21, true, 641455, 14545},
  };
  for (const Case& c : cases) {
    // The buffer and the duration start with leftover values to show that both are replaced, not
    // appended to or kept.
    Samples samples{1, 2, 3};
    int count = 0, duration = 1000;
    if (c.decaying)
      SynthesizeNoteDecaying(samples, count, c.note, duration, 125);
    else
      SynthesizeNoteSustained(samples, count, c.note, duration, 125);
    EXPECT_EQ(count, c.count) << int(c.note) << " decaying " << c.decaying;
    EXPECT_EQ(samples.size(), size_t(c.count)) << int(c.note);
    EXPECT_EQ(duration, c.durationMs) << int(c.note);
  }
}

TEST(SynthesisTest, AnUnknownTuningSystemGivesNoSamples) {
  SetTuningSystem(7);  // frequency 0
  for (bool decaying : {false, true}) {
    Samples samples{1, 2, 3};
    int count = -1, duration = -1;
    if (decaying)
      SynthesizeNoteDecaying(samples, count, 60, duration, 125);
    else
      SynthesizeNoteSustained(samples, count, 60, duration, 125);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(duration, 0);
  }
  // The tuning system outlives the test, so it is put back for whatever runs next in this process.
  SetTuningSystem(0);
}

TEST(SynthesisTest, FastSynthesisMatchesTheFormula) {
  SetTuningSystem(0);
  for (uint8_t note : {21, 60, 108}) {
    for (bool decaying : {false, true}) {
      Samples samples;
      int count = 0, duration = 0;
      const float f = NoteToFrequency(note);
      if (decaying)
        SynthesizeDecaying(samples, count, 44100, duration, 98, f);
      else
        SynthesizeSustained(samples, count, 44100, duration, 98, f);
      // The reference takes its length from the count the fast version reported, so the sizes
      // compared below show that the buffer agrees with that count, not that the count is right.
      const Samples direct = DirectFormula(f, count, 98, decaying);
      ASSERT_EQ(samples.size(), direct.size());
      int differing = 0, worst = 0;
      for (size_t i = 0; i < direct.size(); ++i) {
        const int d = std::abs(samples[i] - direct[i]);
        differing += d != 0;
        worst = std::max(worst, d);
      }
      // trunc may flip where the exact value lies a hair from an integer
      EXPECT_LE(worst, 1) << int(note) << " decaying " << decaying;
      // This is an integer division: a tone under 100000 samples must match exactly, while the
      // 641455 samples of the decaying note 21 may differ in 6 places.
      EXPECT_LE(differing, count / 100000) << int(note) << " decaying " << decaying;
    }
  }
}

TEST(SynthesisTest, VelocityGivesTheVolumeInPercent) {
  SetTuningSystem(0);
  const float f = NoteToFrequency(60);
  struct Case {
    uint8_t velocity;
    uint8_t percent;
  };
  // The percentage is velocity * 100 / 127 to the nearest whole number: 125 gives 98.4, so 98, and
  // 1 gives 0.79, so 1 and not silence.
  for (const Case& c : {Case{127, 100}, Case{125, 98}, Case{64, 50}, Case{1, 1}}) {
    Samples byNote, byPercent;
    int count = 0, duration = 0;
    SynthesizeNoteSustained(byNote, count, 60, duration, c.velocity);
    SynthesizeSustained(byPercent, count, 44100, duration, c.percent, f);
    EXPECT_EQ(byNote, byPercent) << int(c.velocity);
  }
  Samples samples;
  int count = 0, duration = 0;
  SynthesizeNoteSustained(samples, count, 60, duration, 125);
  // 32765 is the sum of the six partial weights, the highest level the sines could reach together
  // at full volume.
  EXPECT_LE(PeakOf(samples), int(32765 * 0.98));
  EXPECT_GT(PeakOf(samples), 15000);
}

TEST(SynthesisTest, SustainedHalfHoldsWholePeriodsSoItLoopsInPhase) {
  SetTuningSystem(0);
  double worst = 1.0;
  // Up to note 80; above it, the rounding of the count to whole samples
  // shifts the highest partials by up to half a sample.
  for (int note = 21; note <= 80; ++note) {
    Samples s;
    int count = 0, duration = 0;
    SynthesizeNoteSustained(s, count, uint8_t(note), duration, 125);
    // What follows the half (where a loop jumps back to 0) is the start again.
    const size_t half = s.size() / 2;
    double cross = 0, a = 0, b = 0;
    for (size_t j = 0; j < 4000; ++j) {
      cross += double(s[j]) * s[half + j];
      a += double(s[j]) * s[j];
      b += double(s[half + j]) * s[half + j];
    }
    // Dividing by both energies makes this 1 for identical shapes whatever their loudness, and a
    // phase slip at the loop point lowers it. The minimum is kept, so one badly looping note is
    // enough to fail the test.
    worst = std::min(worst, cross / std::sqrt(a * b));
  }
  EXPECT_GT(worst, 0.97);
}

TEST(SynthesisTest, DecayingToneFallsToATenthAtHalfAndAHundredthAtTheEnd) {
  SetTuningSystem(0);
  Samples s;
  int count = 0, duration = 0;
  SynthesizeNoteDecaying(s, count, 69, duration, 125);
  const size_t period = 101;  // 44100 / 440, rounded up
  // A window of one whole period contains the wave's highest point, so the ratio of two such peaks
  // follows the envelope and not the phase. The envelope falls only about 1 percent within a
  // window, which the tolerances below allow for.
  const double start = PeakOf(s, 0, period);
  const size_t half = s.size() / 2;
  EXPECT_NEAR(PeakOf(s, half - period, half) / start, 0.1, 0.01);
  EXPECT_NEAR(PeakOf(s, s.size() - period) / start, 0.01, 0.002);
}

// ---- the synthesiser -------------------------------------------------------

class PseudoMidiSoundTest : public ::testing::Test {
protected:
  // Voices and clicks play into one shared output, so anything left sounding by another test would
  // end up in the samples rendered here.
  void SetUp() override { ResetAudioOutForTesting(); }
  void TearDown() override { ResetAudioOutForTesting(); }
};

TEST_F(PseudoMidiSoundTest, CreationPreparesEveryNoteWithDefaults) {
  // A different tuning is set beforehand so that the 0 expected below must come from the
  // constructor.
  SetTuningSystem(2);
  TPseudoMidiSound sound;
  ASSERT_TRUE(sound.HasSound());
  EXPECT_EQ(TuningSystem.load(), 0);  // tones are in equal temperament
  EXPECT_EQ(sound.Timbre(), 0);
  EXPECT_EQ(sound.NoteVolume(), 90);
  EXPECT_EQ(sound.ClickVolume(), 90);
  EXPECT_EQ(sound.LastVoice(), -1);
  // 63716 is the sample count of the whole sustained tone, and also, at two bytes a sample, the
  // size in bytes of the half that a voice plays.
  EXPECT_EQ(sound.NoteBytes(60), 63716);
  EXPECT_EQ(sound.NoteDuration(60), 1445);
  for (int note = 21; note <= 108; ++note) {
    EXPECT_GT(sound.NoteBytes(uint8_t(note)), 60000) << note;
    EXPECT_EQ(sound.NoteVoice(uint8_t(note)), -1) << note;
  }
  EXPECT_EQ(sound.ClickInfo(0).size, 3660);
  EXPECT_EQ(sound.ClickInfo(1).size, 4094);
  // Volumes 0 to 127 map linearly onto -5000 to 0 hundredths of a decibel: -5000 * (127 - 90) /
  // 127 is -1457.
  EXPECT_EQ(sound.ClickInfo(0).volume, -1457);
  EXPECT_EQ(sound.ClickInfo(1).volume, -1457);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone again
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

TEST_F(PseudoMidiSoundTest, CreateWithKeepsTimbreAndVolumes) {
  // The arguments are the timbre, the click volume and the note volume, in that order.
  TPseudoMidiSound sound(1, 100, 0);
  EXPECT_EQ(sound.Timbre(), 1);
  EXPECT_EQ(sound.ClickVolume(), 100);
  EXPECT_EQ(sound.NoteVolume(), 90);  // 0 stands for 90
  EXPECT_EQ(sound.ClickInfo(0).volume, -1063);
  EXPECT_EQ(sound.NoteBytes(60), 67425);
  EXPECT_EQ(sound.NoteBytes(69), 40091);
  EXPECT_EQ(sound.NoteDuration(69), 909);
}

TEST_F(PseudoMidiSoundTest, ThirteenthNoteTakesVoiceZeroFromTheFirst) {
  TPseudoMidiSound sound;
  // Voices are handed out in turn, 0 to 11, so the thirteenth note wraps round to voice 0, which
  // note 60 still holds.
  for (int i = 0; i < 13; ++i) sound.NoteOn(uint8_t(60 + i));
  for (int i = 1; i < 12; ++i) {
    EXPECT_EQ(sound.NoteVoice(uint8_t(60 + i)), i);
    EXPECT_EQ(sound.VoiceNote(i), 60 + i);
    EXPECT_TRUE(sound.VoiceInfo(i).playing) << i;
  }
  EXPECT_EQ(sound.LastVoice(), 0);
  EXPECT_EQ(sound.VoiceNote(0), 72);
  EXPECT_EQ(sound.NoteVoice(72), 0);
  EXPECT_EQ(sound.NoteVoice(60), -1);  // the first note is silenced and owns nothing
  EXPECT_EQ(sound.VoiceInfo(0).size, sound.NoteBytes(72) / 2);
  EXPECT_TRUE(sound.VoiceInfo(0).playing);
}

TEST_F(PseudoMidiSoundTest, ReleasingATakenOverNoteLeavesTheNewNotePlaying) {
  TPseudoMidiSound sound;
  for (int i = 0; i < 13; ++i) sound.NoteOn(uint8_t(60 + i));
  // Note 60 must no longer point at voice 0, otherwise this late release would cut off note 72,
  // which plays there now.
  sound.NoteOff(60);
  EXPECT_TRUE(sound.VoiceInfo(0).playing);
  EXPECT_EQ(sound.NoteVoice(72), 0);

  // Rendering moves the voice off its start, so the position 0 expected after the release shows a
  // rewind and not a voice that never moved.
  RenderAudioOut(500);
  sound.NoteOff(72);
  const auto voice = sound.VoiceInfo(0);
  EXPECT_FALSE(voice.playing);
  EXPECT_EQ(voice.position, 0);
  EXPECT_EQ(sound.NoteVoice(72), -1);
}

TEST_F(PseudoMidiSoundTest, NotesOutsideTheRangeOrWithoutAVoiceAreIgnored) {
  TPseudoMidiSound sound;
  sound.NoteOn(60);
  // 20 and 109 lie just outside the playable range of 21 to 108, whereas 61 is inside it but was
  // never started.
  for (uint8_t note : {20, 109, 0, 255, 61}) {
    sound.NoteOff(note);
    EXPECT_TRUE(sound.VoiceInfo(0).playing) << int(note);
  }
  for (uint8_t note : {20, 109}) sound.NoteOn(note);
  // Refused notes don't use up a turn: the last voice is still the one note 60 took, and voice 1
  // hasn't been created, since voices come into being on first use.
  EXPECT_EQ(sound.LastVoice(), 0);
  EXPECT_FALSE(sound.VoiceInfo(1).exists);
  EXPECT_EQ(sound.NoteVoice(20), -1);
}

TEST_F(PseudoMidiSoundTest, StopAllNotesStopsEveryVoiceAndRestartsAtVoiceOne) {
  TPseudoMidiSound sound;
  for (uint8_t note : {60, 64, 67}) sound.NoteOn(note);
  RenderAudioOut(300);
  sound.StopAllNotes();
  for (int v = 0; v < 3; ++v) {
    EXPECT_FALSE(sound.VoiceInfo(v).playing) << v;
    EXPECT_EQ(sound.VoiceInfo(v).position, 0) << v;
  }
  for (uint8_t note : {60, 64, 67}) EXPECT_EQ(sound.NoteVoice(note), -1);
  EXPECT_EQ(RenderAudioOut(100), Samples(100, 0));
  sound.NoteOn(72);
  // Carrying on in turn would give voice 3, and a new object would give voice 0. After
  // StopAllNotes the next note goes to voice 1.
  EXPECT_EQ(sound.NoteVoice(72), 1);
}

TEST_F(PseudoMidiSoundTest, VolumesApplyToEveryVoiceAndBothClicks) {
  TPseudoMidiSound sound;
  // Twelve notes bring all twelve voices into being, so that each has a volume to check.
  for (int i = 0; i < 12; ++i) sound.NoteOn(uint8_t(48 + i));
  struct Case {
    uint8_t volume;
    int hundredthsOfDb;
  };
  for (const Case& c : {Case{127, 0}, Case{90, -1457}, Case{64, -2480}, Case{0, -5000}}) {
    // Here 0 is a real volume, the quietest at -50 dB, unlike the constructor's 0, which stands
    // for 90.
    sound.SetNoteVolume(c.volume);
    sound.SetClickVolume(c.volume);
    for (int v = 0; v < 12; ++v) EXPECT_EQ(sound.VoiceInfo(v).volume, c.hundredthsOfDb) << int(c.volume);
    EXPECT_EQ(sound.ClickInfo(0).volume, c.hundredthsOfDb);
    EXPECT_EQ(sound.ClickInfo(1).volume, c.hundredthsOfDb);
  }
  sound.NoteOn(80);  // a new voice takes the current volume
  EXPECT_EQ(sound.VoiceInfo(0).volume, -5000);
}

TEST_F(PseudoMidiSoundTest, AVoicePlaysTheFirstHalfOfItsToneLooped) {
  TPseudoMidiSound sound;
  // Volume 127 means no attenuation, so the output can be compared with the synthesised tone
  // sample for sample.
  sound.SetNoteVolume(127);
  sound.NoteOn(60);
  Samples tone;
  int count = 0, duration = 0;
  SynthesizeNoteSustained(tone, count, 60, duration, 125);
  const size_t half = size_t(count / 2);
  const Samples out = RenderAudioOut(int(half) + 1000);
  ASSERT_EQ(out.size(), half + 1000);
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + long(half), out.begin()));
  // The samples after the half must be the tone's beginning again and not its second half, which a
  // voice never reaches.
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 1000, out.begin() + long(half)));
}

TEST_F(PseudoMidiSoundTest, APlayedNoteSoundsAtItsPitch) {
  TPseudoMidiSound sound;
  sound.SetNoteVolume(127);
  for (uint8_t note : {45, 60, 69, 81}) {
    sound.NoteOn(note);
    const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // The tolerance of 0.2 percent is about 3.5 cents, far less than the 5.9 percent between
    // neighbouring semitones.
    EXPECT_NEAR(EstimateFrequency(RenderAudioOut(8192)), expected, expected * 0.002) << int(note);
    // Without the release this looped note would sound on into the next measurement.
    sound.NoteOff(note);
  }
}

TEST_F(PseudoMidiSoundTest, DecayingNotesPlayOnceAndSustainedNotesLoop) {
  TPseudoMidiSound sound(1, 0, 127);
  sound.NoteOn(69);
  const int half = sound.NoteBytes(69) / 2;
  const Samples once = RenderAudioOut(half + 200);
  EXPECT_GT(PeakOf(once, 0, 200), 15000);
  // The voice ends after the first half, 20045 of 40091 samples, by which point the decay has
  // reached about a tenth of the starting level.
  EXPECT_EQ(PeakOf(once, size_t(half)), 0);
  EXPECT_FALSE(sound.VoiceInfo(0).playing);

  // Changing the timbre prepares the tones again, so the size of note 69 goes from 40091 to 63944.
  sound.SetTimbre(0);
  EXPECT_EQ(sound.NoteBytes(69), 63944);
  sound.NoteOn(69);
  const Samples looped = RenderAudioOut(2 * 31972 + 200);
  EXPECT_GT(PeakOf(looped, looped.size() - 200), 10000);
  // The second note takes voice 1 although voice 0 has already finished: turns go on regardless of
  // which voices are idle.
  EXPECT_TRUE(sound.VoiceInfo(1).playing);
}

TEST_F(PseudoMidiSoundTest, ClickIsAudibleThenSilent) {
  TPseudoMidiSound sound;
  for (int round = 0; round < 2; ++round) {  // a second click starts again from the start
    sound.PlayClick();
    EXPECT_TRUE(sound.ClickInfo(0).playing);
    const Samples click = RenderAudioOut(3660);
    // The click volume is 90 by default, or -14.57 dB, which scales samples by about 0.187. A
    // click peak of 15000 then comes out near 2800, above this limit.
    EXPECT_GT(PeakOf(click, 0, 400), 2000) << round;
    EXPECT_EQ(RenderAudioOut(500), Samples(500, 0)) << round;
    EXPECT_FALSE(sound.ClickInfo(0).playing);
  }
  EXPECT_FALSE(sound.ClickInfo(1).playing);  // the second click is never played

  sound.PlayClick();
  // The click is stopped 100 samples into its 3660, so the silence that follows comes from
  // StopClicks and not from the click running out.
  RenderAudioOut(100);
  sound.StopClicks();
  EXPECT_EQ(RenderAudioOut(500), Samples(500, 0));
}

TEST_F(PseudoMidiSoundTest, BuiltInClicksArePercussiveAndEndInSilence) {
  for (int click : {0, 1}) {
    const Samples& s = ClickSamples(click);
    EXPECT_EQ(s.size(), click == 0 ? 3660u : 4094u);
    EXPECT_EQ(s.front(), 0);
    EXPECT_GT(PeakOf(s, 0, 441), 15000) << click;               // loud in its first 10 ms
    EXPECT_LT(PeakOf(s, s.size() / 2), 200) << click;          // faded by its middle
    EXPECT_LE(std::abs(int(s.back())), 1) << click;            // no step at its end
  }
}

TEST_F(PseudoMidiSoundTest, WithoutSoundItSaysSoAndStaysSilent) {
  // This has to be set before the object is constructed, because the message is expected as soon
  // as the constructor returns.
  qputenv("VOCARIS_AUDIO", "none");
  TPseudoMidiSound sound;
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{QStringLiteral("DirectSound not detected")});
  EXPECT_FALSE(sound.HasSound());
  sound.NoteOn(60);
  sound.PlayClick();
  sound.SetNoteVolume(10);
  sound.SetTimbre(1);
  sound.NoteOff(60);
  sound.StopAllNotes();
  EXPECT_EQ(sound.NoteVoice(60), -1);
  EXPECT_FALSE(sound.VoiceInfo(0).exists);
  EXPECT_FALSE(sound.ClickInfo(0).exists);
  EXPECT_EQ(sound.SynthesizeSustainedNote(60), 0);
}

TEST_F(PseudoMidiSoundTest, InterfaceMetronomeAndPlayerThreadsShareIt) {
  TPseudoMidiSound sound;
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    while (!done) RenderAudioOut(256);
  });
  std::thread metronome([&] {
    for (int i = 0; i < 300; ++i) {
      sound.PlayClick();
      if (i % 7 == 0) sound.StopClicks();
      sound.SetClickVolume(uint8_t(i % 128));
    }
  });
  std::thread player([&] {
    for (int i = 0; i < 300; ++i) {
      // The player uses notes 40 to 69 and the interface thread 60 to 79, so both start, take over
      // and release notes 60 to 69 at the same time.
      sound.NoteHook(uint8_t(40 + i % 30));
      sound.NoteOn(uint8_t(40 + i % 30));
      if (i % 50 == 0) sound.StopAllNotes();
      sound.SetNoteVolume(uint8_t(i % 128));
    }
  });
  for (int i = 0; i < 300; ++i) {  // the interface thread
    sound.NoteOn(uint8_t(60 + i % 20));
    sound.NoteOff(uint8_t(60 + (i + 5) % 20));
  }
  // The renderer is stopped only after the other threads have finished, so rendering runs
  // alongside all of their calls. All three are joined before the checks below read the object and
  // before it is destroyed.
  metronome.join();
  player.join();
  done = true;
  renderer.join();
  // Whatever the interleaving, a note's voice plays that note.
  for (int note = 21; note <= 108; ++note) {
    // A note without a voice gives -1 and is skipped. Which notes still hold a voice depends on
    // timing, so only the agreement between the two lookups is checked.
    const int voice = sound.NoteVoice(uint8_t(note));
    if (voice >= 0) {
      EXPECT_EQ(sound.VoiceNote(voice), note);
    }
  }
}

}  // namespace
}  // namespace vocaris
