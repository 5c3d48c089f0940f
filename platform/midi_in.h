#pragma once
// MIDI input devices: every MIDI input port of the system. An open input
// delivers each incoming short message to its callback on a worker thread,
// with its time in milliseconds since the input was started.
// System-exclusive data is not delivered.
// VOCARIS_MIDI=recording gives two injectable inputs (tests); none gives none.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vocaris {

using HMidiIn = uintptr_t;

// What a callback is told, with its two parameters.
enum : uint32_t {
  MIM_OPEN = 961,      // 0, 0
  MIM_CLOSE = 962,     // 0, 0
  MIM_DATA = 963,      // short message, time stamp (ms since start)
  MIM_ERROR = 965,     // an invalid message, time stamp
};

using MidiInCallback = std::function<void(HMidiIn handle, uint32_t event, uintptr_t param1, uintptr_t param2)>;

struct TMidiInCaps {
  uint16_t ManufacturerId = 0;
  uint16_t ProductId = 0;
  uint32_t DriverVersion = 0;
  QString Name;
};

uint32_t MidiInGetNumDevs();
uint32_t MidiInGetDevCaps(uint32_t deviceId, TMidiInCaps& caps);
// A readable text for a result code; false for an unknown code.
bool MidiInGetErrorText(uint32_t code, QString& text);
uint32_t MidiInOpen(HMidiIn& handle, uint32_t deviceId, MidiInCallback callback);
uint32_t MidiInStart(HMidiIn handle);
uint32_t MidiInStop(HMidiIn handle);
uint32_t MidiInReset(HMidiIn handle);
uint32_t MidiInClose(HMidiIn handle);

// One input device, as the backends provide it. The device calls Deliver for
// every message it receives, from its own thread, while it is started.
class TMidiInDevice {
public:
  virtual ~TMidiInDevice() = default;
  virtual bool GetCaps(TMidiInCaps& caps) const = 0;
  virtual bool Open(std::function<void(uint32_t message)> deliver) = 0;
  virtual void Close() = 0;
};

std::vector<std::shared_ptr<TMidiInDevice>> CreateSystemMidiInDevices();
void SetMidiInDevices(std::vector<std::shared_ptr<TMidiInDevice>> devices);
std::shared_ptr<TMidiInDevice> MidiInDevice(uint32_t deviceId);
void ResetMidiInDevices();

// An input that plays what a test injects, on a worker thread of its own.
class TInjectedMidiIn : public TMidiInDevice {
public:
  explicit TInjectedMidiIn(QString name);
  ~TInjectedMidiIn() override;
  bool GetCaps(TMidiInCaps& caps) const override;
  bool Open(std::function<void(uint32_t message)> deliver) override;
  void Close() override;

  void SetOpenFails(bool fails) { openFails_ = fails; }
  // Queues messages for the worker thread; Flush waits until it delivered them.
  void Inject(uint32_t message);
  void Flush();

private:
  struct State;
  QString name_;
  bool openFails_ = false;
  std::shared_ptr<State> state_;
};

}  // namespace vocaris
