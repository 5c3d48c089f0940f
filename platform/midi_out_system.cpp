#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <atomic>

#include "platform/midi_out.h"
#include "platform/midi_ports.h"

namespace vocaris {

namespace midiports {
Q_LOGGING_CATEGORY(lcPorts, "vocaris.midi", QtWarningMsg)
}  // namespace midiports

using namespace midiports;

namespace {

// Library chatter is kept for QT_LOGGING_RULES="vocaris.*.debug=true".
Q_LOGGING_CATEGORY(lcSynth, "vocaris.synth", QtWarningMsg)

constexpr int kSampleRate = 44100;
// FluidSynth's default gain (0.2) is quiet with the GM soundfont.
constexpr float kBaseGain = 0.5f;
constexpr int kPolyphony = 256;

QString SoundFontPath() {
  const QString chosen = qEnvironmentVariable("VOCARIS_SOUNDFONT");
  return chosen.isEmpty() ? QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2") : chosen;
}

void FluidLog(int, const char* message, void*) { qCDebug(lcSynth) << message; }

// The sound library's own complaints go to our log, not to the terminal.
void QuietAlsa(const char* file, int line, const char*, int, const char* format, ...) {
  qCDebug(lcSynth) << "alsa" << file << line << format;
}

// FluidSynth's gain change unlocks a GLib mutex that GLib locked by futex,
// unseen by ThreadSanitizer, which then reports an unlock of an unlocked
// mutex. FluidSynth is not instrumented, so none of its frames enter the
// sanitizer's stack and the report's innermost frame is the caller: this
// routine, which the sanitizer's suppressions name and which does nothing
// else (no lock of ours is taken here).
[[gnu::noinline]] void SetFluidSynthGain(fluid_synth_t* synth, float gain) { fluid_synth_set_gain(synth, gain); }

// The one synthesiser of the process: created at the first open and kept
// until exit, so the audio output is set up once.
class TSynthEngine {
public:
  static TSynthEngine& Instance() {
    static TSynthEngine engine;
    return engine;
  }

  ~TSynthEngine() {
    if (driver_) delete_fluid_audio_driver(driver_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  // Creates the synthesiser at first use and loads the soundfont chosen now
  // (it only changes when a test points VOCARIS_SOUNDFONT elsewhere).
  void Prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!synth_) Create();
    const QString path = SoundFontPath();
    if (path == fontPath_) return;
    if (fontId_ >= 0) {
      fluid_synth_all_sounds_off(synth_, -1);
      fluid_synth_sfunload(synth_, fontId_, 1);
      fontId_ = -1;
      fontPath_.clear();
    }
    const int id = QFileInfo::exists(path) ? fluid_synth_sfload(synth_, path.toLocal8Bit().constData(), 1) : FLUID_FAILED;
    if (id == FLUID_FAILED) {
      if (!reported_.contains(path)) qCWarning(lcSynth) << "soundfont" << path << "not loaded; the synthesiser stays silent";
      reported_.insert(path);
      return;
    }
    fontId_ = id;
    fontPath_ = path;
  }

  // Null until the first open; never changes afterwards.
  fluid_synth_t* Synth() const { return published_.load(std::memory_order_acquire); }

  bool Render(float* left, float* right, int frames, int sampleRate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!synth_ || driver_ || sampleRate != kSampleRate || frames < 0) return false;
    return fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
  }

private:
  void Create() {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, FluidLog, nullptr);
    settings_ = new_fluid_settings();
    // synth.threadsafe-api stays on (the default): Send comes from several threads.
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings_, "synth.gain", kBaseGain);
    fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
    fluid_settings_setint(settings_, "audio.period-size", 128);
    fluid_settings_setint(settings_, "audio.periods", 4);
    synth_ = new_fluid_synth(settings_);
    if (qgetenv("VOCARIS_AUDIO") != "offline") {
      for (const char* name : {"pulseaudio", "alsa"}) {
        fluid_settings_setstr(settings_, "audio.driver", name);
        snd_lib_error_set_handler(QuietAlsa);  // a machine without a sound card says so once, below
        driver_ = new_fluid_audio_driver(settings_, synth_);
        if (driver_) break;
      }
      // Without a sound card the synthesiser still takes every message, silently.
      if (!driver_) qCWarning(lcSynth) << "no audio output; the synthesiser plays silently";
    }
    published_.store(synth_, std::memory_order_release);
  }

  std::mutex mutex_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::atomic<fluid_synth_t*> published_{nullptr};
  fluid_audio_driver_t* driver_ = nullptr;
  int fontId_ = -1;
  QString fontPath_;
  QSet<QString> reported_;
};

class TBuiltInSynthDevice : public TMidiOutDevice {
public:
  bool GetCaps(TMidiOutCaps& caps) const override {
    caps = TMidiOutCaps();
    caps.Name = QStringLiteral("Vocaris Synthesiser");
    caps.DriverVersion = (FLUIDSYNTH_VERSION_MAJOR << 8) | FLUIDSYNTH_VERSION_MINOR;
    caps.Technology = 7;  // software synthesiser
    caps.Voices = 16;     // one instrument per channel
    caps.Notes = kPolyphony;
    caps.Support = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    return true;
  }

  bool Open() override {
    TSynthEngine::Instance().Prepare();
    ++opens_;
    return true;
  }

  // The synthesiser stays loaded for the next open.
  void Close() override {
    if (opens_.fetch_sub(1) <= 0) opens_.fetch_add(1);  // more closes than opens
  }

  void Send(uint32_t message) override {
    fluid_synth_t* synth = TSynthEngine::Instance().Synth();
    if (!synth || opens_.load() == 0) return;
    const int channel = message & 0x0F;
    const int data1 = (message >> 8) & 0x7F;
    const int data2 = (message >> 16) & 0x7F;
    switch (message & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
      case 0x90: fluid_synth_noteon(synth, channel, data1, data2); break;  // velocity 0 is a note-off
      case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
      case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
      case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
      case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
      case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7)); break;
      default: break;  // system messages mean nothing to the synthesiser
    }
  }

  // Cuts every sound at once; programs and controllers stay as they were.
  void Reset() override {
    fluid_synth_t* synth = TSynthEngine::Instance().Synth();
    if (!synth) return;
    fluid_synth_all_sounds_off(synth, -1);
    for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(synth, channel, 64, 0);  // sustain pedal up
  }

  bool SetVolume(uint32_t volume) override {
    fluid_synth_t* synth = TSynthEngine::Instance().Synth();
    const float left = (volume & 0xFFFF) / 65535.0f;
    const float right = (volume >> 16) / 65535.0f;
    if (synth) SetFluidSynthGain(synth, kBaseGain * (left + right) / 2);
    return true;
  }

private:
  std::atomic<int> opens_{0};
};

// Bytes of a short message on the wire; 0 for what cannot be sent as one.
size_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) return 3;
  if (status < 0xE0) return 2;
  switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    default: return 0;  // system exclusive and undefined
  }
}

class TPortMidiOut : public TMidiOutDevice {
public:
  explicit TPortMidiOut(std::string portName) : portName_(std::move(portName)) {}

  bool GetCaps(TMidiOutCaps& caps) const override {
    caps = TMidiOutCaps();
    caps.Name = QString::fromStdString(portName_).left(31);
    caps.Technology = 1;  // MIDI port
    return true;
  }

  bool Open() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_) {
      ++opens_;
      return true;
    }
    try {
      auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Vocaris");
      out->setErrorCallback(QuietRtMidiError);
      const int index = FindPort(*out, portName_);
      if (index < 0) return false;
      out->openPort(static_cast<unsigned>(index), "Vocaris Output");
      if (!out->isPortOpen()) return false;
      out_ = std::move(out);
      opens_ = 1;
      return true;
    } catch (const std::exception& e) {
      qCDebug(lcPorts) << "cannot open" << portName_.c_str() << e.what();
      return false;
    }
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_ && --opens_ == 0) out_.reset();
  }

  void Send(uint32_t message) override {
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>((message >> 8) & 0x7F),
                              static_cast<uint8_t>((message >> 16) & 0x7F)};
    const size_t length = ShortMessageLength(bytes[0]);
    if (length == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);  // RtMidi objects are not thread-safe
    if (out_) out_->sendMessage(bytes, length);
  }

private:
  const std::string portName_;
  std::mutex mutex_;
  std::unique_ptr<RtMidiOut> out_;
  int opens_ = 0;
};

}  // namespace

std::vector<std::shared_ptr<TMidiOutDevice>> CreateSystemMidiOutDevices() {
  static const std::vector<std::shared_ptr<TMidiOutDevice>> ports =
      midiports::EnumeratePorts<RtMidiOut, TMidiOutDevice>(
          [](const std::string& name) { return std::make_shared<TPortMidiOut>(name); });
  std::vector<std::shared_ptr<TMidiOutDevice>> devices{std::make_shared<TBuiltInSynthDevice>()};
  devices.insert(devices.end(), ports.begin(), ports.end());
  return devices;
}

bool RenderBuiltInSynth(float* left, float* right, int frames, int sampleRate) {
  return TSynthEngine::Instance().Render(left, right, frames, sampleRate);
}

}  // namespace vocaris
