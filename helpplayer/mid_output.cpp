#include "helpplayer/mid_output.h"

#include <algorithm>

#include "sound/midi_out.h"

namespace vocaris::midvoc {

std::atomic<HMidiOut> CurrentHandle{0};

uint32_t BuildShortMsg(uint8_t note, uint8_t value, uint8_t kind) {
  // The suite's builder for the kinds it knows; the library stays silent on
  // any other kind rather than asking the user about it.
  if (kind > 3) return 0;
  return ::vocaris::BuildShortMsg(note, value, kind);
}

void SendProgramChange(uint8_t channel, uint8_t program) {
  MidiOutShortMsg(CurrentHandle, (uint32_t(program) << 8) | 0xC0u | (channel & 0x0Fu));
}

void SendChannelPrograms(const std::array<uint8_t, 16>& programs) {
  for (uint8_t channel = 0; channel < 16; ++channel) SendProgramChange(channel, programs[channel]);
}

TMidiOut::TMidiOut() {
  // More than 255 devices would not fit the byte the count is kept in.
  DeviceCount = static_cast<uint8_t>(MidiOutGetNumDevs() & 0xFF);
  TMidiOutCaps caps;
  if (DeviceCount > 0 && MidiOutGetDevCaps(0, caps) == MIDI_OK) {
    DeviceName = caps.Name.left(32);
    CapabilitiesRead = true;
  }
  FillDeviceTable();
  if (CapabilitiesRead) OpenDevice(0);
  if (Open) SetVolume();
}

TMidiOut::~TMidiOut() {
  Reset();
  Close();
}

void TMidiOut::FillDeviceTable() {
  // The table holds 16 devices; further ones are not listed.
  const int listed = std::min<int>(DeviceCount, kTableSize);
  for (int d = 0; d < listed; ++d) {
    TMidiOutCaps caps;
    if (MidiOutGetDevCaps(static_cast<uint32_t>(d), caps) != MIDI_OK) continue;
    DeviceTable[static_cast<size_t>(d)] = {static_cast<uint8_t>(d), caps.Name.left(15)};
  }
}

void TMidiOut::SelectDevice(uint8_t device) {
  if (Handle != 0) {
    MidiOutClose(Handle);
    if (CurrentHandle == Handle) CurrentHandle = 0;
    Handle = 0;
  }
  DeviceNumber = device;
  DeviceName = device < kTableSize ? DeviceTable[device].Name : QString();
  if (Open) OpenDevice(device);
  SetVolume();
}

void TMidiOut::OpenDevice(uint8_t device) {
  HMidiOut handle = 0;
  if (MidiOutOpen(handle, device) != MIDI_OK) {
    Open = false;
    return;
  }
  Handle = handle;
  CurrentHandle = Handle;
  SendChannelPrograms(DefaultChannelPrograms);
  Open = true;
}

// Closes this output's own device: another output of the library may still be
// playing on the current handle.
void TMidiOut::Close() {
  if (Handle != 0) {
    MidiOutClose(Handle);
    HMidiOut mine = Handle;
    CurrentHandle.compare_exchange_strong(mine, 0);
  }
  Handle = 0;
  Open = false;
}

void TMidiOut::Reset() {
  if (!Open) return;
  MidiOutReset(Handle);
  Close();
}

void TMidiOut::SetVolume() {
  if (!Open) return;
  const uint32_t volume = (uint32_t(LeftVolume) << 16) | RightVolume;
  VolumeAccepted = MidiOutSetVolume(Handle, volume) == MIDI_OK;
}

}  // namespace vocaris::midvoc
