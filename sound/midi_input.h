#pragma once
// Answers on a MIDI keyboard: one TMidiInput per MIDI input device. The
// device's worker thread queues each message in a ring and tells a hidden
// receiver on the interface thread, which sends every usable short message
// to the owner window as MsgMidiInput.

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/messages.h"
#include "platform/midi_in.h"
#include "platform/midi_out.h"

namespace vocaris {

class EMidiInputError : public std::runtime_error {
public:
  explicit EMidiInputError(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}
  QString Text;
};

struct TRingEvent {
  uint32_t TimeStamp = 0;  // ms since the input was started
  uint32_t Message = 0;
};

// A ring of events between one producer (the device's thread) and one
// consumer (the interface thread); its indices are atomic, so no event is
// lost or read twice, and a full ring refuses the new event.
class TEventRing {
public:
  explicit TEventRing(uint16_t capacity);
  bool Push(const TRingEvent& event);  // producer; false when full
  bool Read(TRingEvent& event) const;  // consumer: the oldest, left in place
  bool Drop();                         // consumer: forget the oldest
  uint16_t Capacity() const { return static_cast<uint16_t>(entries_.size()); }
  uint16_t Count() const;

private:
  std::vector<TRingEvent> entries_;
  std::atomic<uint32_t> written_{0};  // events ever pushed
  std::atomic<uint32_t> read_{0};     // events ever dropped
};

struct TMyMidiEvent {
  uint8_t StatusByte = 0;
  uint8_t DataByte1 = 0;
  uint8_t DataByte2 = 0;
  uint32_t ShortMessage = 0;
  uint32_t TimeStamp = 0;
};

class TMidiInput {
public:
  enum State : uint8_t { StateOpen = 0, StateClosed = 1, StateCreating = 2 };

  TMidiInput();
  ~TMidiInput();
  TMidiInput(const TMidiInput&) = delete;
  TMidiInput& operator=(const TMidiInput&) = delete;

  // Throws EMidiInputError while open or for an id that is not a device.
  void SetDeviceID(uint16_t id);
  static QString GetErrorText(uint32_t code);
  // Opens the device; a failure leaves the input closed and silent.
  void Open();
  void Start();  // throws EMidiInputError on a device error
  void Stop();
  void Close();
  // The oldest queued event, or nothing.
  std::unique_ptr<TMyMidiEvent> GetMidiEvent();

  uint16_t DeviceId = 0;
  HMidiIn InputHandle = 0;
  uint8_t InputState = StateCreating;
  uint32_t LastError = 0;
  uint32_t DriverVersion = 0;
  QString ProductName;
  uint16_t ManufacturerId = 0;
  uint16_t ProductId = 0;
  uint16_t RingCapacity = 1024;
  uint16_t DeviceCount = 0;
  WindowHandle OwnerWindow = 0;  // set by the window that creates the input
  WindowHandle Window() const;   // the hidden receiver

private:
  class Receiver;
  void Handle(uint32_t msg);
  void Check(uint32_t result);
  std::unique_ptr<Receiver> receiver_;
  std::shared_ptr<TEventRing> ring_;
};

// Every MIDI input device of the machine, opened and started, reporting to
// `owner`. A device that cannot start is left out: the others still answer.
std::vector<std::unique_ptr<TMidiInput>> OpenAllMidiInputs(WindowHandle owner);
// Stops and closes every input of the list, and empties it.
void CloseMidiInputs(std::vector<std::unique_ptr<TMidiInput>>& inputs);

}  // namespace vocaris
