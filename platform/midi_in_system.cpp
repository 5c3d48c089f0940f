#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <mutex>

#include "platform/midi_in.h"
#include "platform/midi_ports.h"

namespace vocaris {

namespace {

class TPortMidiIn : public TMidiInDevice {
public:
  explicit TPortMidiIn(std::string portName) : portName_(std::move(portName)) {}
  ~TPortMidiIn() override { Close(); }

  bool GetCaps(TMidiInCaps& caps) const override {
    caps = TMidiInCaps();
    caps.Name = QString::fromStdString(portName_);
    return true;
  }

  bool Open(std::function<void(uint32_t message)> deliver) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (in_) return false;  // one client at a time
    try {
      auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Vocaris");
      in->setErrorCallback(midiports::QuietRtMidiError);
      // Port numbers shift as ports come and go: find ours by name now.
      const int index = midiports::FindPort(*in, portName_);
      if (index < 0) return false;
      in->ignoreTypes(true, false, false);  // timing bytes are filtered later, by the caller
      deliver_ = std::move(deliver);
      in->setCallback(&TPortMidiIn::OnMessage, this);
      in->openPort(static_cast<unsigned>(index), "Vocaris Input");
      if (!in->isPortOpen()) {
        in.reset();
        deliver_ = nullptr;
        return false;
      }
      in_ = std::move(in);
      return true;
    } catch (const std::exception& e) {
      qCDebug(midiports::lcPorts) << "cannot open" << portName_.c_str() << e.what();
      deliver_ = nullptr;
      return false;
    }
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Destroying the RtMidiIn joins its thread: no delivery runs after this.
    in_.reset();
    deliver_ = nullptr;
  }

private:
  // On RtMidi's thread. deliver_ is set before the thread starts and cleared
  // after it ended, so it needs no lock here.
  static void OnMessage(double, std::vector<unsigned char>* bytes, void* self) {
    if (!bytes || bytes->empty()) return;
    uint32_t message = 0;
    for (size_t i = 0; i < bytes->size() && i < 3; ++i) message |= uint32_t((*bytes)[i]) << (8 * i);
    static_cast<TPortMidiIn*>(self)->deliver_(message);
  }

  const std::string portName_;
  std::mutex mutex_;
  std::unique_ptr<RtMidiIn> in_;
  std::function<void(uint32_t)> deliver_;
};

}  // namespace

std::vector<std::shared_ptr<TMidiInDevice>> CreateSystemMidiInDevices() {
  return midiports::EnumeratePorts<RtMidiIn, TMidiInDevice>(
      [](const std::string& name) { return std::make_shared<TPortMidiIn>(name); });
}

}  // namespace vocaris
