#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cmath>
#include <mutex>
#include <random>

#include "platform/audio_in.h"
#include "platform/midi_out.h"
#include "platform/testing/sung_voice.h"
#include "platform/window_messages.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/iir_filter.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

using testing::Singer;
using testing::Sung;

// The same with another timbre, sin t + 1.2 cos 2t (its positive half-waves
// read an octave high), and white noise at a given SNR over the whole take.
TCaptureGenerator NoisySinger(std::vector<Sung> parts, double snrDb) {
  auto position = std::make_shared<int64_t>(0);
  auto rng = std::make_shared<std::mt19937>(5);
  // The tone's power is (1 + 1.44) / 2 at amplitude 0.25.
  const double sigma = 0.25 * std::sqrt(1.22 / std::pow(10, snrDb / 10));
  return [parts, position, rng, sigma](float* out, int count, int rate) {
    std::normal_distribution<double> noise(0, sigma);
    for (int i = 0; i < count; ++i, ++*position) {
      double t = double(*position) / rate;
      double value = 0;
      if (const Sung* part = testing::PartAt(parts, t); part != nullptr && part->note > 0) {
        const double phase = 2 * M_PI * 440.0 * std::pow(2.0, (part->note - 69) / 12) * t;
        value = 0.25 * (std::sin(phase) + 1.2 * std::cos(2 * phase));
      }
      out[i] = static_cast<float>(value + noise(*rng));
    }
  };
}

// The exercise window's stand-in: answers the detector as a window does and
// keeps every note it is told.
class SingingWindow : public QWidget, public TMessageReceiver {
public:
  SingingWindow() { RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    if (!detector) return 0;
    if (msg == MsgCapturePitch && answer) detector->AnalyseNow(static_cast<uint8_t>(w));
    if (msg == MsgCaptureSilence && answer) detector->ReportSilence();
    if (msg == MsgCaptureSilence) ++silences;
    if (msg == MsgCapturePitch) ++pitches;
    if (msg == MsgPitchChanged) {
      std::lock_guard<std::mutex> lock(mutex);
      changes.push_back({static_cast<int>(w), static_cast<int>(l)});
    }
    return 0;
  }
  // The notes reported, each run of one note counted once.
  std::vector<int> Notes() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> notes;
    for (const auto& c : changes)
      if (notes.empty() || notes.back() != c.first) notes.push_back(c.first);
    return notes;
  }
  TWaveToMidiControl* detector = nullptr;
  bool answer = true;
  int silences = 0, pitches = 0;
  std::mutex mutex;
  std::vector<std::pair<int, int>> changes;  // note, hundredths of a step
};

class Detector : public ::testing::Test {
protected:
  void SetUp() override { SetTuningSystem(0); }
  void TearDown() override {
    while (SharedWaveToMidi()) ReleaseWaveToMidi();
    FreeKeptCaptureObjects();
    SetTuningSystem(2);
  }
  TWaveToMidiControl* Acquire(SingingWindow& window) {
    TWaveToMidiControl* d = AcquireWaveToMidi(&window, KeptDXSound, KeptCaptureStream, KeptInputFilter);
    window.detector = d;
    return d;
  }
  // Runs the interface thread (the source plays faster than real time).
  template <typename Done>
  bool Pump(Done done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
};

TEST_F(Detector, ASungNoteIsRecognisedWithItsDeviationAndTheSilenceAfterIt) {
  SetCaptureSource(Singer({{0, 0.3}, {64.2, 0.8}, {0, 0.8}, {69, 0.8}, {0, 5}}), 4.0, true);
  SingingWindow window;
  TWaveToMidiControl* d = Acquire(window);
  ASSERT_TRUE(d->HasCapture());
  EXPECT_EQ(d->SampleRate(), 44100);
  EXPECT_EQ(d->BlockLength(), 2205);
  ASSERT_TRUE(Pump([&] {
    const auto n = window.Notes();
    return n.size() >= 4 && n[3] == 0;
  })) << window.Notes().size();
  EXPECT_EQ(window.Notes(), (std::vector<int>{64, 0, 69, 0}));
  // The deviation of the first report of 64 is about +20 hundredths.
  for (const auto& c : window.changes)
    if (c.first == 64) {
      EXPECT_NEAR(c.second, 20, 8);
      break;
    }
  EXPECT_GT(window.silences, 0);
}

TEST_F(Detector, ANoisyTakeInATrickyTimbreIsHeardNoteByNote) {
  // 20 dB of noise, and half-waves that read an octave high on one side: the
  // windows are told the sung notes and their deviations all the same.
  SetCaptureSource(NoisySinger({{0, 0.3}, {57, 0.8}, {0, 0.8}, {64.3, 0.8}, {0, 5}}, 20), 4.0, true);
  SingingWindow window;
  Acquire(window);
  ASSERT_TRUE(Pump([&] {
    const auto n = window.Notes();
    return n.size() >= 3 && n.back() == 0 && std::count(n.begin(), n.end(), 64) > 0;
  })) << ::testing::PrintToString(window.changes);
  // Every note told is a sung one, in order, and the take ends in silence.
  std::vector<int> sung;
  for (int n : window.Notes())
    if (n != 0) sung.push_back(n);
  EXPECT_EQ(sung, (std::vector<int>{57, 64})) << ::testing::PrintToString(window.changes);
  EXPECT_EQ(window.Notes().back(), 0);
  // The note is told with its deviation (30 cents sharp); as it fades into
  // the noise a last reading may drift, but never out of its semitone.
  const auto first64 = std::find_if(window.changes.begin(), window.changes.end(),
                                    [](const auto& c) { return c.first == 64; });
  ASSERT_NE(first64, window.changes.end());
  EXPECT_NEAR(first64->second, 30, 4) << ::testing::PrintToString(window.changes);
  for (const auto& c : window.changes)
    if (c.first == 64) {
      EXPECT_LE(std::abs(c.second), 50) << ::testing::PrintToString(window.changes);
    }
}

TEST_F(Detector, ANoteOfTheBuiltInSynthesiserIsRecognised) {
  // Render a clarinet's A4 into memory and sing it into the capture.
  qputenv("VOCARIS_AUDIO", "offline");
  const auto devices = CreateSystemMidiOutDevices();
  ASSERT_FALSE(devices.empty());
  ASSERT_TRUE(devices[0]->Open());
  devices[0]->Send(0x47C0);    // program 72, clarinet
  devices[0]->Send(0x6E4590);  // A4, velocity 110
  std::vector<float> left(44100 * 2), right(44100 * 2);
  if (!RenderBuiltInSynth(left.data(), right.data(), int(left.size()))) GTEST_SKIP() << "no soundfont";
  devices[0]->Send(0x404580);
  devices[0]->Close();
  float peak = 0;
  for (float v : left) peak = std::max(peak, std::abs(v));
  auto samples = std::make_shared<std::vector<float>>(left);
  auto position = std::make_shared<size_t>(0);
  SetCaptureSource(
      [samples, position, peak](float* out, int count, int) {
        for (int i = 0; i < count; ++i, ++*position)
          out[i] = *position < samples->size() ? 0.6f * (*samples)[*position] / peak : 0.0f;
      },
      4.0, true);
  SingingWindow window;
  Acquire(window);
  ASSERT_TRUE(Pump([&] {
    const auto n = window.Notes();
    return n.size() >= 2 && n[1] == 0;
  }));
  EXPECT_EQ(window.Notes(), (std::vector<int>{69, 0}));
}

TEST_F(Detector, NotesFarOutsideTheRangeAreNotReported) {
  const struct {
    double note;
    bool reported;
  } cases[] = {{64, true}, {65, true}, {66, false}};
  for (const auto& c : cases) {
    SetCaptureSource(Singer({{c.note, 30}}), 4.0, true);
    SingingWindow window;
    window.answer = false;  // the test asks itself
    TWaveToMidiControl* d = Acquire(window);
    d->SetNoteRange(50 | (60 << 8));
    for (int i = 0; i < 6; ++i) d->AnalyseNow(static_cast<uint8_t>(c.note));
    EXPECT_EQ(!window.Notes().empty(), c.reported) << c.note;
    ReleaseWaveToMidi();
  }
}

TEST_F(Detector, TheSecondSilenceAfterAHeldNoteReportsTheEnd) {
  SetCaptureSource(Singer({{62, 30}}), 4.0, true);
  SingingWindow window;
  window.answer = false;
  TWaveToMidiControl* d = Acquire(window);
  d->AnalyseNow(62);
  d->AnalyseNow(62);
  ASSERT_EQ(window.Notes(), std::vector<int>{62});
  d->ReportSilence();
  EXPECT_EQ(window.Notes(), std::vector<int>{62});
  d->ReportSilence();
  EXPECT_EQ(window.Notes(), (std::vector<int>{62, 0}));
  d->ReportSilence();
  EXPECT_EQ(window.changes.size(), 2u);
}

TEST_F(Detector, SettingsAndTheirLimits) {
  SetCaptureSource(Singer({{0, 30}}), 4.0, true);
  SingingWindow window;
  TWaveToMidiControl* d = Acquire(window);
  const struct {
    uint16_t range;
    uint8_t low, high;
  } ranges[] = {{60 | (60 << 8), 59, 63}, {21 | (108 << 8), 21, 108}, {70 | (50 << 8), 69, 73}};
  for (const auto& r : ranges) {
    d->SetNoteRange(r.range);
    EXPECT_EQ(d->LowNote(), r.low);
    EXPECT_EQ(d->HighNote(), r.high);
  }
  d->SetReferenceToneVolume(200);
  EXPECT_EQ(d->ToneVolume(), 127);
  ASSERT_TRUE(d->Tone());
  EXPECT_EQ(d->Tone()->VolumeHundredthsDb(), 0);
  d->SetReferenceTone(0);
  EXPECT_EQ(d->Tone(), nullptr);
  d->FreeAttachment(3);
  d->SetFilterLowCut(120);
  EXPECT_EQ(d->GetFilterLowCut(), 120);
  // A probe while the detector exists answers at once.
  TCustomDXSound* sound = KeptDXSound;
  EXPECT_TRUE(ProbeAudioCapture(&window, &window, KeptDXSound, KeptInputFilter, KeptCaptureStream));
  EXPECT_EQ(KeptDXSound.data(), sound);
}

TEST(Booster, LouderByItsLevelAndSaturatingInsteadOfWrapping) {
  const struct {
    uint8_t in, level, out;
  } cases[] = {{150, 1, 172}, {200, 1, 255}, {40, 1, 0}, {130, 2, 134}, {130, 3, 136}, {200, 0, 200}, {128, 3, 128}};
  for (const auto& c : cases) EXPECT_EQ(BoostSample(c.in, c.level), c.out) << int(c.in) << "x" << int(c.level);
}

TEST_F(Detector, AWindowClosingDoesNotLeaveTheOtherDeaf) {
  SetCaptureSource(Singer({{0, 0.2}, {67, 60}}), 4.0, true);
  SingingWindow first, second;
  Acquire(first);
  TWaveToMidiControl* d = Acquire(second);
  EXPECT_EQ(d, first.detector);
  // The first window closes: it silences the detector and lets it go.
  d->SuspendCapture();
  ReleaseWaveToMidi();
  first.detector = nullptr;
  ASSERT_TRUE(SharedWaveToMidi());
  d->SetNotifyForm(&second);
  EXPECT_TRUE(Pump([&] { return !second.Notes().empty(); }));
  EXPECT_EQ(second.Notes().front(), 67);

  // Suspended by the last window, the detector listens again when acquired.
  d->SuspendCapture();
  ReleaseWaveToMidi();
  ASSERT_FALSE(SharedWaveToMidi());
  SingingWindow third;
  TWaveToMidiControl* again = Acquire(third);
  again->SuspendCapture();
  Acquire(third);
  EXPECT_TRUE(Pump([&] { return third.silences + third.pitches > 0; }));
  ReleaseWaveToMidi();
}

TEST_F(Detector, WithoutACaptureDeviceTheProbeSaysNo) {
  SetCaptureFormatsAccepted({{44100, 16, 1}});  // no 8-bit mono format
  SingingWindow window;
  EXPECT_FALSE(ProbeAudioCapture(&window, &window, KeptDXSound, KeptInputFilter, KeptCaptureStream));
  SetCaptureFormatsAccepted({});
}

}  // namespace
}  // namespace vocaris
