#pragma once
// The example player library's MIDI output: every example object and the
// rhythm frame own one TMidiOut. It lists up to 16 devices (names cut to 15
// characters), opens the chosen one, gives the 16 channels their fixed
// General MIDI programs as soon as a device opens, and sets the volume.
//
// The library keeps its own "current handle" (the handle most recently
// opened by any of its outputs), which the players read when they are built.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/midi_out.h"

namespace vocaris::midvoc {

// The handle most recently opened by an output of the library.
extern std::atomic<HMidiOut> CurrentHandle;

// Programs of channels 0 to 15 (channel 9 is the percussion channel).
inline constexpr std::array<uint8_t, 16> DefaultChannelPrograms = {0,  3,  42, 43, 72, 71, 65, 56,
                                                                   58, 49, 51, 52, 15, 16, 8,  26};

// Kinds: 0 the placeholder 9, 1 program change to `note`, 2 note-on of `note`
// with velocity `value`, 3 note-off (velocity 64); channel 0. Any other kind
// gives 0, silently.
uint32_t BuildShortMsg(uint8_t note, uint8_t value, uint8_t kind);
// A program change on `channel` (0-15), sent on the current handle.
void SendProgramChange(uint8_t channel, uint8_t program);
// The 16 programs, one per channel, on the current handle.
void SendChannelPrograms(const std::array<uint8_t, 16>& programs);

struct TMidiDeviceEntry {
  uint8_t Number = 0;
  QString Name;  // at most 15 characters
};

class TMidiOut {
public:
  static constexpr int kTableSize = 16;

  // Counts and lists the devices, opens device 0 when it can be read.
  TMidiOut();
  // Resets and closes its own device.
  ~TMidiOut();
  TMidiOut(const TMidiOut&) = delete;
  TMidiOut& operator=(const TMidiOut&) = delete;

  void SelectDevice(uint8_t device);
  void OpenDevice(uint8_t device);
  void Close();
  void Reset();
  void SetVolume();
  void FillDeviceTable();

  uint8_t DeviceCount = 0;
  QString DeviceName;
  std::array<TMidiDeviceEntry, kTableSize> DeviceTable{};
  bool CapabilitiesRead = false;
  bool Open = false;
  HMidiOut Handle = 0;
  uint16_t LeftVolume = 0xFFFA;
  uint16_t RightVolume = 0xFFFA;
  uint8_t DeviceNumber = 0;
  bool VolumeAccepted = true;
};

}  // namespace vocaris::midvoc
