#pragma once
// MIDI output devices: count them, read their capabilities, open and close
// them, send short messages, reset them, set their volume.
//
// Devices, in id order:
//   0      the built-in General MIDI synthesiser, playing through the audio output
//   1..    every MIDI output port of the system (external synthesisers, keyboards)
// VOCARIS_MIDI=recording replaces them by recording devices (tests) and
// VOCARIS_MIDI=none by no device at all.
//
// Short messages may be sent from any thread. A message on a closed or
// unknown handle does nothing; the placeholder value 9 has no effect.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vocaris {

using HMidiOut = uintptr_t;  // 0: no device

// Result codes of the MIDI functions.
enum : uint32_t {
  MIDI_OK = 0,
  MIDI_ERROR = 1,
  MIDI_BADDEVICEID = 2,
  MIDI_ALLOCATED = 4,
  MIDI_INVALHANDLE = 5,
  MIDI_NODRIVER = 6,
  MIDI_NOTSUPPORTED = 8,
};

// Capability flags of an output.
enum : uint32_t { MIDICAPS_VOLUME = 1, MIDICAPS_LRVOLUME = 2 };

struct TMidiOutCaps {
  uint16_t ManufacturerId = 0;
  uint16_t ProductId = 0;
  uint32_t DriverVersion = 0;
  QString Name;  // up to 31 characters
  uint16_t Technology = 0;
  uint16_t Voices = 0;
  uint16_t Notes = 0;
  uint16_t ChannelMask = 0xFFFF;
  uint32_t Support = 0;
};

uint32_t MidiOutGetNumDevs();
uint32_t MidiOutGetDevCaps(uint32_t deviceId, TMidiOutCaps& caps);
uint32_t MidiOutOpen(HMidiOut& handle, uint32_t deviceId);
uint32_t MidiOutClose(HMidiOut handle);
// All sounding notes off on every channel.
uint32_t MidiOutReset(HMidiOut handle);
uint32_t MidiOutShortMsg(HMidiOut handle, uint32_t message);
// Right volume in the high word, left in the low word.
uint32_t MidiOutSetVolume(HMidiOut handle, uint32_t volume);

// One output device, as the backends provide it.
class TMidiOutDevice {
public:
  virtual ~TMidiOutDevice() = default;
  // False when the capabilities cannot be read.
  virtual bool GetCaps(TMidiOutCaps& caps) const = 0;
  // False when the device cannot be opened now.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual void Send(uint32_t message) = 0;
  virtual void Reset();  // default: note-off of every note, all-notes-off on every channel
  // False when the device has no volume control.
  virtual bool SetVolume(uint32_t volume);
};

// The devices of the system: the built-in synthesiser, then the MIDI ports.
std::vector<std::shared_ptr<TMidiOutDevice>> CreateSystemMidiOutDevices();

// Replaces the device list (tests, and the backends at first use).
void SetMidiOutDevices(std::vector<std::shared_ptr<TMidiOutDevice>> devices);
std::shared_ptr<TMidiOutDevice> MidiOutDevice(uint32_t deviceId);
// Forgets the device list and the open handles; the next call builds the
// list again from the environment.
void ResetMidiOutDevices();

// A device that keeps every message with its time on the process clock.
class TRecordingMidiDevice : public TMidiOutDevice {
public:
  struct Event {
    enum Kind { Open, Close, Message, Reset, Volume } kind;
    uint32_t value;   // the message or the volume
    int64_t micros;   // ClockMicros() when it arrived
  };
  explicit TRecordingMidiDevice(QString name, uint32_t support = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME);

  bool GetCaps(TMidiOutCaps& caps) const override;
  bool Open() override;
  void Close() override;
  void Send(uint32_t message) override;
  void Reset() override;
  bool SetVolume(uint32_t volume) override;

  // Failure injection.
  void SetOpenFails(bool fails) { openFails_ = fails; }
  void SetCapsFail(bool fails) { capsFail_ = fails; }

  std::vector<Event> Events() const;
  // Only the short messages, in order.
  std::vector<uint32_t> Messages() const;
  void Clear();
  int OpenCount() const;
  uint32_t LastVolume() const;

private:
  void Record(Event::Kind kind, uint32_t value);
  QString name_;
  uint32_t support_;
  bool openFails_ = false;
  bool capsFail_ = false;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  int opens_ = 0;
  uint32_t volume_ = 0xFFFFFFFF;
};

// Renders the built-in synthesiser into memory when it plays without audio
// output (VOCARIS_AUDIO=offline): `frames` samples to each channel. False
// before its first open, while an audio output plays it, or when sampleRate
// is not its rate (44100).
bool RenderBuiltInSynth(float* left, float* right, int frames, int sampleRate = 44100);

}  // namespace vocaris
