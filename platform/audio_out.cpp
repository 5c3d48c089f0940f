#include "platform/audio_out.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vocaris {

struct TSoundBuffer::State {
  // Guarded by the mixer's mutex, as every field below.
  std::vector<int16_t> samples;
  int position = 0;
  bool playing = false;  // playing <=> listed in the mixer
  bool looping = false;
  int volume = 0;
  float gain = 1.0f;
};

namespace {

Q_LOGGING_CATEGORY(lcAudioOut, "vocaris.audio.out")

using State = TSoundBuffer::State;

enum class Mode { Device, Offline, None };

// Read at every use, so that a test that changes it cannot leak its choice
// into the next test.
Mode CurrentMode() {
  const QByteArray value = qgetenv("VOCARIS_AUDIO");
  if (value == "offline") return Mode::Offline;
  if (value == "none") return Mode::None;
  return Mode::Device;
}

constexpr int kMinVolume = -10000;
constexpr int kMaxVolume = 0;
constexpr int kMixChunk = 512;      // frames mixed per hold of the mutex
// Latency of the device stream. Qt's PulseAudio sink pulls 20 ms at a time and
// only while that much is free: at 40 ms it stalls before playback starts, at
// 60 ms it underruns often; 80 ms plays steadily.
constexpr int kOutputBufferMs = 80;

class Mixer {
public:
  std::mutex mutex;
  std::vector<std::shared_ptr<State>> playing;

  void Start(const std::shared_ptr<State>& s) {
    if (s->playing) return;
    s->playing = true;
    playing.push_back(s);
  }
  void Stop(State& s) {
    if (!s.playing) return;
    s.playing = false;
    playing.erase(std::remove_if(playing.begin(), playing.end(),
                                 [&](const std::shared_ptr<State>& p) { return p.get() == &s; }),
                  playing.end());
  }

  // Mixes the next frames of everything playing into out, advancing it.
  void Render(int16_t* out, int frames) {
    float acc[kMixChunk];
    while (frames > 0) {
      const int n = std::min(frames, kMixChunk);
      std::fill(acc, acc + n, 0.0f);
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& s : playing) MixInto(*s, acc, n);
        playing.erase(std::remove_if(playing.begin(), playing.end(),
                                     [](const std::shared_ptr<State>& p) { return !p->playing; }),
                      playing.end());
      }
      for (int j = 0; j < n; ++j) {
        const long v = std::lrint(acc[j]);
        out[j] = static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
      }
      out += n;
      frames -= n;
    }
  }

private:
  static void MixInto(State& s, float* acc, int n) {
    const int size = static_cast<int>(s.samples.size());
    int j = 0;
    while (j < n && s.playing) {
      const int run = std::min(n - j, size - s.position);
      if (s.gain != 0.0f) {
        const int16_t* src = s.samples.data() + s.position;
        for (int k = 0; k < run; ++k) acc[j + k] += static_cast<float>(src[k]) * s.gain;
      }
      j += run;
      s.position += run;
      if (s.position >= size) {
        s.position = 0;
        if (!s.looping) s.playing = false;  // taken out of the list by Render
      }
    }
  }
};

// Never destroyed: the output thread may still pull from it while the
// process exits.
Mixer& TheMixer() {
  static Mixer* mixer = new Mixer;
  return *mixer;
}

// ---- device output -------------------------------------------------------

// The sink pulls the mix through this device.
class MixDevice : public QIODevice {
public:
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return (1 << 20) + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const int frames = static_cast<int>(std::min<qint64>(maxSize / 2, 1 << 16));
    scratch_.resize(static_cast<size_t>(frames));
    TheMixer().Render(scratch_.data(), frames);
    std::memcpy(data, scratch_.data(), static_cast<size_t>(frames) * 2);  // data may be unaligned
    return static_cast<qint64>(frames) * 2;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  std::vector<int16_t> scratch_;
};

// The sink and its device live on their own thread with an event loop (the
// sink feeds itself from timers); they are made at the first play and torn
// down when the application object goes away.
struct Output {
  std::mutex mutex;
  bool started = false;
  QThread* thread = nullptr;
  QObject* home = nullptr;  // lives on `thread`, parent of the sink and the device
  QAudioSink* sink = nullptr;
  MixDevice* device = nullptr;
};

Output& TheOutput() {
  static Output* output = new Output;  // outlives static destruction, see Mixer
  return *output;
}

void StopOutput() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> lock(o.mutex);
  if (!o.thread) return;
  QMetaObject::invokeMethod(
      o.home,
      [&o] {
        if (o.sink) o.sink->stop();
        delete o.sink;
        delete o.device;
        o.sink = nullptr;
        o.device = nullptr;
      },
      Qt::BlockingQueuedConnection);
  o.thread->quit();
  o.thread->wait();
  delete o.home;
  delete o.thread;
  o.home = nullptr;
  o.thread = nullptr;
  o.started = false;
}

void EnsureOutputStarted() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> lock(o.mutex);
  if (o.started || !QCoreApplication::instance()) return;
  o.started = true;
  o.thread = new QThread;
  o.thread->setObjectName(QStringLiteral("vocaris-audio-out"));
  o.home = new QObject;
  o.home->moveToThread(o.thread);
  o.thread->start(QThread::TimeCriticalPriority);
  // Queued, not blocking: a first note may come from a player thread, which
  // must not wait for the device to open.
  QMetaObject::invokeMethod(
      o.home,
      [&o] {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(kAudioOutRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
          qCWarning(lcAudioOut) << "the output device does not list 44100 Hz mono 16-bit; trying anyway";
        o.device = new MixDevice;
        o.device->setParent(o.home);
        o.device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);  // no read-ahead: latency
        o.sink = new QAudioSink(device, format, o.home);
        o.sink->setBufferSize(kAudioOutRate * 2 * kOutputBufferMs / 1000);
        o.sink->start(o.device);
        if (o.sink->error() != QAudio::NoError)
          qCWarning(lcAudioOut) << "the audio output did not start:" << o.sink->error();
      },
      Qt::QueuedConnection);
  qAddPostRoutine(StopOutput);
}

bool DeviceExists() {
  // Without an application object there is no event loop for the sink.
  if (!QCoreApplication::instance()) return false;
  static const bool exists = !QMediaDevices::defaultAudioOutput().isNull();
  return exists;
}

float GainOf(int hundredthsOfDb) {
  if (hundredthsOfDb <= kMinVolume) return 0.0f;  // the bottom of the scale is silence
  return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

}  // namespace

bool AudioOutAvailable() {
  switch (CurrentMode()) {
    case Mode::Offline: return true;
    case Mode::None: return false;
    case Mode::Device: return DeviceExists();
  }
  return false;
}

TSoundBuffer::TSoundBuffer(int samples) {
  if (samples <= 0 || !AudioOutAvailable()) return;
  state_ = std::make_shared<State>();
  state_->samples.assign(static_cast<size_t>(samples), 0);
}

TSoundBuffer::~TSoundBuffer() { Stop(); }

bool TSoundBuffer::Valid() const { return state_ != nullptr; }

int TSoundBuffer::Size() const { return state_ ? static_cast<int>(state_->samples.size()) : 0; }

void TSoundBuffer::Load(const int16_t* samples, int count, int offset) {
  if (!state_ || !samples || count <= 0 || offset < 0 || offset >= Size()) return;
  const int n = std::min(count, Size() - offset);
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  std::memcpy(state_->samples.data() + offset, samples, static_cast<size_t>(n) * sizeof(int16_t));
}

void TSoundBuffer::Play(bool looping) {
  if (!state_) return;
  {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    state_->looping = looping;
    mixer.Start(state_);
  }
  if (CurrentMode() == Mode::Device) EnsureOutputStarted();
}

void TSoundBuffer::Stop() {
  if (!state_) return;
  Mixer& mixer = TheMixer();
  std::lock_guard<std::mutex> lock(mixer.mutex);
  mixer.Stop(*state_);
}

bool TSoundBuffer::IsPlaying() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  return state_->playing;
}

void TSoundBuffer::SetPosition(int sample) {
  if (!state_ || sample < 0 || sample >= Size()) return;
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  state_->position = sample;
}

int TSoundBuffer::Position() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  return state_->position;
}

bool TSoundBuffer::SetVolume(int hundredthsOfDb) {
  if (!state_ || hundredthsOfDb < kMinVolume || hundredthsOfDb > kMaxVolume) return false;
  const float gain = GainOf(hundredthsOfDb);
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  state_->volume = hundredthsOfDb;
  state_->gain = gain;
  return true;
}

int TSoundBuffer::Volume() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> lock(TheMixer().mutex);
  return state_->volume;
}

std::vector<int16_t> RenderAudioOut(int frames) {
  if (frames <= 0 || CurrentMode() != Mode::Offline) return {};
  std::vector<int16_t> out(static_cast<size_t>(frames));
  TheMixer().Render(out.data(), frames);
  return out;
}

void ResetAudioOutForTesting() {
  Mixer& mixer = TheMixer();
  std::lock_guard<std::mutex> lock(mixer.mutex);
  for (const auto& s : mixer.playing) s->playing = false;
  mixer.playing.clear();
}

}  // namespace vocaris
