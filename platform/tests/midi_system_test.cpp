/*
 * Tests the system's MIDI devices, mainly the built-in synthesiser, by listening to what it
 * renders. Notes go in as packed short messages, sound comes out as sample buffers, and the
 * helpers reduce a buffer to a level, a pitch or a timbre distance. No audio hardware is involved:
 * time passes in the synthesiser only as frames are rendered. As its state is shared by the whole
 * process, the fixture quietens it around each test, and tests do so between cases.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <functional>

#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

constexpr int kRate = 44100;
const char* const kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// Short messages hold the status and channel in the low byte, then the two data bytes: NoteOn(0,
// 60) is 0x643C90, with 0x3C for note 60 and 0x64 for velocity 100.
uint32_t NoteOn(int channel, int note, int velocity = 100) { return 0x90 | channel | (note << 8) | (velocity << 16); }
uint32_t NoteOff(int channel, int note) { return 0x80 | channel | (note << 8) | (64 << 16); }
uint32_t Program(int channel, int program) { return 0xC0 | channel | (program << 8); }
uint32_t Control(int channel, int number, int value) { return 0xB0 | channel | (number << 8) | (value << 16); }
// The 14-bit bend is split into two 7-bit halves, low half first: the centre 0x2000 gives 0x00 and
// 0x40.
uint32_t Bend(int channel, int value) { return 0xE0 | channel | ((value & 0x7F) << 8) | ((value >> 7) << 16); }

// Root mean square over [from, to), with the end clamped to the buffer; an empty range gives 0.
double Rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Normalised autocorrelation for lags 0..maxLag; it does not depend on where
// the sound starts, which the synthesiser rounds to its block size.
std::vector<double> Autocorrelation(const std::vector<float>& x, int maxLag) {
  // The sound must be longer than maxLag. Every lag then uses the same n samples, and x[i + lag]
  // stays inside the buffer.
  const size_t n = x.size() - maxLag;
  std::vector<double> r(maxLag + 1, 0.0);
  for (int lag = 0; lag <= maxLag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      xy += double(x[i]) * x[i + lag];
      xx += double(x[i]) * x[i];
      yy += double(x[i + lag]) * x[i + lag];
    }
    // Dividing by the energy of both windows keeps a fading note from scoring lower at long lags
    // just for being quieter there. Silence gives 0 instead of a division by zero.
    r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  }
  return r;
}

// Fundamental: the first autocorrelation peak that comes close to the best
// one (so an octave below is not taken), refined by a parabola.
double EstimatePitch(const std::vector<float>& x) {
  // Lags 22 to 882, which limits the search to pitches from about 50 to 2000 Hz.
  const int minLag = kRate / 2000, maxLag = kRate / 50;
  // One lag more than is searched, so that r[lag + 1] exists at the last one.
  const auto r = Autocorrelation(x, maxLag + 1);
  const double best = *std::max_element(r.begin() + minLag, r.end());
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    // A period of P samples also peaks at 2P and 3P, perhaps slightly higher; taking the first
    // peak within 10% of the best finds P itself.
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      // The vertex of the parabola through the three points, as a fraction of a lag: 0.96, 1.0,
      // 0.98 give 0.5 * -0.02 / -0.06, about 0.17 towards the higher neighbour. Whole lags are too
      // coarse: 440 Hz has a period of 100.2 samples, and lag 100 would read 441 Hz.
      const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
      return kRate / (lag + shift);
    }
  }
  // No peak found; 0 Hz then fails any comparison with a real pitch.
  return 0.0;
}

// How far apart two sounds' timbres are: the RMS distance of their
// autocorrelations over a few periods (0 for the same sound).
double TimbreDistance(const std::vector<float>& a, const std::vector<float>& b) {
  // 441 lags, or 10 ms: a little over four periods of the 440 Hz note compared below.
  const int maxLag = kRate / 100;
  const auto ra = Autocorrelation(a, maxLag), rb = Autocorrelation(b, maxLag);
  double sum = 0;
  for (int lag = 0; lag <= maxLag; ++lag) sum += (ra[lag] - rb[lag]) * (ra[lag] - rb[lag]);
  return std::sqrt(sum / (maxLag + 1));
}

TEST(SystemMidi, BuiltInSynthesiserComesFirstAndListingPortsIsQuiet) {
  ::testing::internal::CaptureStderr();
  std::vector<std::shared_ptr<TMidiOutDevice>> outputs;
  std::vector<std::shared_ptr<TMidiInDevice>> inputs;
  EXPECT_NO_THROW(outputs = CreateSystemMidiOutDevices());
  EXPECT_NO_THROW(inputs = CreateSystemMidiInDevices());
  // Captured at the stream, so that text a library prints by itself is caught too.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ASSERT_FALSE(outputs.empty());
  TMidiOutCaps caps;
  ASSERT_TRUE(outputs[0]->GetCaps(caps));
  EXPECT_EQ(caps.Name, "Vocaris Synthesiser");
  EXPECT_EQ(caps.Support & (MIDICAPS_VOLUME | MIDICAPS_LRVOLUME), uint32_t(MIDICAPS_VOLUME | MIDICAPS_LRVOLUME));
  EXPECT_EQ(caps.Technology, 7);
  EXPECT_GT(caps.Notes, 0);
  // Ports, when this machine has any.
  for (size_t i = 1; i < outputs.size(); ++i) {
    ASSERT_TRUE(outputs[i]->GetCaps(caps));
    EXPECT_FALSE(caps.Name.isEmpty());
    EXPECT_LE(caps.Name.size(), 31);
    EXPECT_EQ(caps.Support, 0u);
    EXPECT_FALSE(caps.Name.startsWith("Vocaris:")) << "a port of our own";
  }
  for (const auto& input : inputs) {
    TMidiInCaps inCaps;
    ASSERT_TRUE(input->GetCaps(inCaps));
    EXPECT_FALSE(inCaps.Name.isEmpty());
  }
}

// The built-in synthesiser, opened and rendered into memory. The synthesiser
// is one per process, so each test starts from silence, full volume and
// controllers at rest.
class BuiltInSynth : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body but still runs TearDown, which is why that checks
    // synth_ for null.
    if (!QFileInfo::exists(kDefaultSoundFont)) GTEST_SKIP() << "package timgm6mb-soundfont is not installed";
    qunsetenv("VOCARIS_SOUNDFONT");
    synth_ = CreateSystemMidiOutDevices().front();
    ASSERT_TRUE(synth_->Open());
    Quieten();
  }
  void TearDown() override {
    if (!synth_) return;
    Quieten();
    synth_->Close();
    qunsetenv("VOCARIS_SOUNDFONT");
  }

  void Quieten() {
    synth_->Reset();
    synth_->SetVolume(0xFFFFFFFF);
    for (int channel = 0; channel < 16; ++channel) {
      synth_->Send(Control(channel, 121, 0));  // reset controllers
      synth_->Send(Control(channel, 91, 0));   // dry: no reverb
      synth_->Send(Control(channel, 93, 0));   // nor chorus
    }
    // The tail dies away only as frames are rendered, so a second of sound is made and thrown
    // away.
    Render(kRate);  // let what still sounds die away
  }

  // Mono (left and right averaged).
  std::vector<float> Render(int frames) {
    std::vector<float> left(frames), right(frames), mono(frames);
    // Takes no device: it renders the process's one synthesiser, whichever device object the notes
    // were sent through.
    EXPECT_TRUE(RenderBuiltInSynth(left.data(), right.data(), frames, kRate));
    for (int i = 0; i < frames; ++i) mono[i] = 0.5f * (left[i] + right[i]);
    return mono;
  }

  // A held note's level, after its attack.
  double HeldLevel(int program, int note) {
    // Skips the first 0.1 s of the half second rendered. The released note is still fading on
    // return, so callers quieten before they measure again.
    synth_->Send(Program(0, program));
    synth_->Send(NoteOn(0, note));
    const auto sound = Render(kRate / 2);
    synth_->Send(NoteOff(0, note));
    return Rms(sound, kRate / 10);
  }

  std::shared_ptr<TMidiOutDevice> synth_;
};

TEST_F(BuiltInSynth, TakesEveryKindOfMessageAndRendersOnlyAtItsRate) {
  for (uint32_t message : {Program(0, 0), NoteOn(0, 60), NoteOff(0, 60), Control(0, 7, 100), Bend(0, 0x2000),
                           0xD0u | (50 << 8), 0xA0u | (60 << 8) | (40 << 16), 9u /* placeholder */, 0x00u, 0xF0u,
                           0xF5u, 0xF8u, 0xFFu, 0xFFFFFFFFu, NoteOn(15, 127, 127), NoteOff(15, 127)})
    synth_->Send(message);
  synth_->Send(NoteOn(0, 60));
  EXPECT_GT(Rms(Render(kRate / 4)), 1e-3) << "still plays after odd messages";
  float left[64], right[64];
  // Only the return value counts here; the buffers are never read.
  EXPECT_FALSE(RenderBuiltInSynth(left, right, 64, 48000));
}

TEST_F(BuiltInSynth, PlaysTheNoteAtItsPitch) {
  struct Case {
    int program, channel, note, bend;
    double hz;
  } const cases[] = {
      {0, 0, 69, 0x2000, 440.0},    // piano A4
      {0, 0, 57, 0x2000, 220.0},    // piano A3
      {73, 3, 72, 0x2000, 523.25},  // flute C5, another channel
      {0, 5, 69, 0x3000, 466.16},   // bend up by half the range: a semitone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "program " << c.program << " note " << c.note << " bend " << c.bend);
    synth_->Send(Program(c.channel, c.program));
    synth_->Send(Bend(c.channel, c.bend));
    synth_->Send(NoteOn(c.channel, c.note));
    const auto sound = Render(kRate / 2);
    // From 0.1 to 0.4 s, past the attack; its 13230 samples are ample for the longest lag
    // searched.
    const std::vector<float> steady(sound.begin() + kRate / 10, sound.begin() + kRate * 4 / 10);
    const double hz = EstimatePitch(steady);
    RecordProperty(("hz_note" + std::to_string(c.note) + "_bend" + std::to_string(c.bend)).c_str(), std::to_string(hz));
    // Two percent is well under a semitone (about 6%), so a neighbouring note fails.
    EXPECT_NEAR(hz, c.hz, c.hz * 0.02);
    synth_->Send(NoteOff(c.channel, c.note));
    Quieten();
  }
}

TEST_F(BuiltInSynth, EachChannelKeepsItsProgram) {
  synth_->Send(Program(0, 0));
  synth_->Send(Program(1, 73));
  const auto play = [&](int channel) {
    synth_->Send(NoteOn(channel, 69));
    const auto sound = Render(kRate / 4);
    Quieten();
    return std::vector<float>(sound.begin() + kRate / 20, sound.end());
  };
  // The piano is played again after the flute to show that channel 1's program did not reach
  // channel 0. Quieten() runs in between, so the programs must survive it as well.
  const auto piano = play(0), flute = play(1), pianoAgain = play(0);
  const double same = TimbreDistance(piano, pianoAgain), different = TimbreDistance(piano, flute);
  RecordProperty("timbre_same", std::to_string(same));
  RecordProperty("timbre_different", std::to_string(different));
  // Measured against the piano's own variation, so no absolute distance has to be chosen.
  EXPECT_GT(different, 5 * same);
}

TEST_F(BuiltInSynth, ReleasedNoteFadesAndResetCutsAtOnce) {
  // Level after the stop, in a window (seconds), as a fraction of the held level.
  struct Case {
    const char* key;
    bool pedal;
    std::function<void(TMidiOutDevice&)> stop;
    double from, to, atMost;
  } const cases[] = {
      {"after_note_off", false, [](TMidiOutDevice& d) { d.Send(NoteOff(0, 69)); }, 0.5, 0.7, 0.02},
      {"after_velocity_0", false, [](TMidiOutDevice& d) { d.Send(NoteOn(0, 69, 0)); }, 0.5, 0.7, 0.02},
      // A release would still be near half the level here; a sustained note all of it.
      {"after_reset_with_pedal_down", true, [](TMidiOutDevice& d) { d.Reset(); }, 0.0, 0.1, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    synth_->Send(Program(0, 0));
    // With the sustain pedal down a note goes on after its release, so only a real cut can pass
    // this case.
    if (c.pedal) synth_->Send(Control(0, 64, 127));
    synth_->Send(NoteOn(0, 69));
    const double held = Rms(Render(kRate / 4), kRate / 10);
    c.stop(*synth_);
    const auto after = Render(kRate);
    // Frames are counted from the stop: 0.5 to 0.7 s leaves a release time to end, while the
    // reset's window opens at once.
    const double ratio = Rms(after, size_t(c.from * kRate), size_t(c.to * kRate)) / held;
    RecordProperty(c.key, std::to_string(ratio));
    EXPECT_LT(ratio, c.atMost);
    Quieten();
  }
}

TEST_F(BuiltInSynth, VolumeScalesTheLevel) {
  const double full = HeldLevel(0, 69);
  Quieten();
  struct Case {
    uint32_t volume;
    double ratio;
  } const cases[] = {{0x40004000, 0.25}, {0x0000FFFF, 0.5} /* left only */, {0x80008000, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.volume);
    EXPECT_TRUE(synth_->SetVolume(c.volume));
    const double level = HeldLevel(0, 69);
    EXPECT_NEAR(level / full, c.ratio, 0.15 * c.ratio);
    Quieten();
  }
}

TEST_F(BuiltInSynth, MissingSoundFontGivesASilentDeviceUntilOneIsThere) {
  qputenv("VOCARIS_SOUNDFONT", (testing::TestRoot() + "/missing.sf2").toUtf8());
  auto silent = CreateSystemMidiOutDevices().front();
  // The open succeeds without a soundfont, and rendering below still reports success, only with
  // silence.
  ASSERT_TRUE(silent->Open());
  silent->Send(Program(0, 0));
  silent->Send(NoteOn(0, 69));
  silent->Reset();
  silent->Send(NoteOn(0, 69));
  EXPECT_LT(Rms(Render(kRate / 2)), 1e-5);
  silent->Close();

  qunsetenv("VOCARIS_SOUNDFONT");
  ASSERT_TRUE(synth_->Open());
  EXPECT_GT(HeldLevel(0, 69), 1e-3) << "the soundfont loads again at the next open";
  // Pairs with the second Open() above; TearDown closes the one made in SetUp.
  synth_->Close();
}

}  // namespace
}  // namespace vocaris
