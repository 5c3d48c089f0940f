#pragma once
// The way to a MIDI output device: the short-message builders every player
// uses, the process-wide output handle the players send to, and TMidiOut,
// which counts, lists, opens and closes the devices and sets their volume.

#include <QChar>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/midi_out.h"

namespace vocaris {

// The handle every player sends to; the TMidiOut that opened last owns it.
extern std::atomic<HMidiOut> MidiOutHandle;

// Kinds of short message: 0 placeholder (value 9), 1 program change,
// 2 note on, 3 note off (release velocity 64). Channel 0.
uint32_t BuildShortMsg(uint8_t data1, uint8_t data2, uint8_t kind);
// The same on the channel given by its hexadecimal digit ('0'..'F').
uint32_t BuildShortMsgOnChannel(uint8_t data1, uint8_t data2, uint8_t kind, QChar channel);
// A program change on MidiOutHandle.
void SendProgramChange(uint8_t channel, uint8_t program);

struct TOpenResult {
  HMidiOut handle = 0;
  uint32_t error = MIDI_OK;
};
// Opens a device; message 4 when it fails. Callers keep the handle in MidiOutHandle.
TOpenResult OpenMidiOut(uint8_t deviceId);
// Opens device 0 and closes it at once; the value of the (closed) handle.
HMidiOut OpenCloseMidiOut();
void ResetMidiOut(HMidiOut handle);

struct TMidiOutDeviceEntry {
  uint8_t Id = 0;
  QString Name;  // at most 40 characters
};

class TMidiOut {
public:
  static constexpr int kTableSize = 16;

  // Counts the devices, reads device 0 and opens it.
  TMidiOut();
  // Counts and lists the devices without opening any.
  static std::unique_ptr<TMidiOut> CreateClosed();
  // Resets and closes the device.
  ~TMidiOut();
  TMidiOut(const TMidiOut&) = delete;
  TMidiOut& operator=(const TMidiOut&) = delete;

  void ResetAndClose();
  void OpenDevice(uint8_t id);
  bool TryOpenDevice(uint8_t id);
  bool OpenFirstAvailable(uint16_t& id);
  bool OpenDeviceOrFirst(uint16_t& id);
  void Close();
  void ApplyVolume();
  void SetVolume(uint16_t value);
  uint8_t CountDevices();
  TMidiOutCaps ReadDeviceCaps(uint8_t id);
  void FillDeviceTable();
  void SelectDevice(uint8_t id);
  void NoteOn(uint8_t note);
  void NoteOff(uint8_t note);
  void OpenDeviceDirect(uint8_t id);
  // 255 when no entry has the name (compared ignoring case and outer blanks).
  uint8_t FindDeviceByName(const QString& name) const;

  uint8_t DeviceCount = 0;
  QString DeviceName;
  TMidiOutCaps Caps;
  std::array<TMidiOutDeviceEntry, kTableSize> Devices{};
  bool CapsKnown = false;
  bool IsOpen = false;
  HMidiOut Handle = 0;
  uint16_t RightVolume = 0;
  uint16_t LeftVolume = 0;
  bool Constructed = false;
  uint8_t CurrentDevice = 254;
  bool VolumeSupported = false;

private:
  struct ClosedTag {};
  explicit TMidiOut(ClosedTag);
  // Construction steps shared by both constructors; false with no device.
  bool CountAndReadFirst();
  void ReportOpenFailure(uint32_t error, bool always);
  // This object's device is open and becomes the one the players use.
  void Opened(uint8_t id);
};

}  // namespace vocaris
