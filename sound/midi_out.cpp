/*
 * Packs short MIDI messages into 32-bit words and looks after the output device that receives
 * them. Opened publishes a newly opened handle in MidiOutHandle, from which the players take
 * theirs, while NoteOn and NoteOff use the object's own Handle. Both ways of construction count
 * the devices and read device 0 first, but CreateClosed goes on to list them without opening one.
 * Failures are shown in a message box, posted to the main window or simply returned, depending on
 * the method.
 */
#include "sound/midi_out.h"

#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/messages.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"

namespace vocaris {

std::atomic<HMidiOut> MidiOutHandle{0};

namespace {

void UnknownKind(uint8_t kind) {
  ShowMessageBox(GetMessageText(17) + QString::number(kind), DialogType::Warning, DialogButton::OK);
}

// The channel's value from its hexadecimal digit; -1 for anything else.
int ChannelValue(QChar channel) {
  bool ok = false;
  const int value = QString(channel).toInt(&ok, 16);
  return ok ? value : -1;
}

}  // namespace

uint32_t BuildShortMsg(uint8_t data1, uint8_t data2, uint8_t kind) {
  return BuildShortMsgOnChannel(data1, data2, kind, QLatin1Char('0'));
}

// The status byte is the lowest, data1 the next and data2 the third: kind 2 with note 60, velocity
// 100 and channel '0' gives 0x643C90, and channel 'A' would end in 0x9A. Kind 3 ignores data2. A
// channel that is no hexadecimal digit gives 0 for kinds 1 to 3, and an unknown kind gives 0 after
// a warning.
uint32_t BuildShortMsgOnChannel(uint8_t data1, uint8_t data2, uint8_t kind, QChar channel) {
  const int ch = ChannelValue(channel);
  switch (kind) {
    case 0: return 9;
    case 1: return ch < 0 ? 0 : (uint32_t(data1) << 8) | 0xC0 | ch;
    case 2: return ch < 0 ? 0 : (uint32_t(data2) << 16) | (uint32_t(data1) << 8) | 0x90 | ch;
    case 3: return ch < 0 ? 0 : (0x40u << 16) | (uint32_t(data1) << 8) | 0x80 | ch;
  }
  UnknownKind(kind);
  return 0;
}

void SendProgramChange(uint8_t channel, uint8_t program) {
  // The mask keeps a large channel number from spilling into the 0xC0 status bits: 17 goes out as
  // channel 1.
  MidiOutShortMsg(MidiOutHandle, (uint32_t(program) << 8) | 0xC0 | (channel & 0x0F));
}

TOpenResult OpenMidiOut(uint8_t deviceId) {
  TOpenResult result;
  result.error = MidiOutOpen(result.handle, deviceId);
  if (result.error != MIDI_OK)
    ShowMessageBox(GetMessageText(4), DialogType::Warning, DialogButton::OK);
  return result;
}

HMidiOut OpenCloseMidiOut() {
  HMidiOut handle = 0;
  if (MidiOutOpen(handle, 0) == MIDI_OK) MidiOutClose(handle);
  return handle;
}

void ResetMidiOut(HMidiOut handle) { MidiOutReset(handle); }

TMidiOut::TMidiOut(ClosedTag) {}

TMidiOut::TMidiOut() {
  if (!CountAndReadFirst()) return;
  if (CapsKnown) OpenDevice(0);
  if (IsOpen && Caps.Support == (MIDICAPS_VOLUME | MIDICAPS_LRVOLUME)) ApplyVolume();
  FillDeviceTable();
  // Set last, so that a failure to open device 0 above is not posted to the main window:
  // ReportOpenFailure posts only for a constructed object or when told to always.
  Constructed = true;
}

std::unique_ptr<TMidiOut> TMidiOut::CreateClosed() {
  std::unique_ptr<TMidiOut> out(new TMidiOut(ClosedTag{}));
  if (!out->CountAndReadFirst()) {
    out->ResetAndClose();
    return out;
  }
  out->FillDeviceTable();
  out->Constructed = true;
  return out;
}

bool TMidiOut::CountAndReadFirst() {
  CurrentDevice = 254;
  Constructed = false;
  if (CountDevices() == 0) {
    ShowMessageBox(GetMessageText(1), DialogType::Warning, DialogButton::OK);
    return false;
  }
  CapsKnown = false;
  IsOpen = false;
  CurrentDevice = 0;
  RightVolume = LeftVolume = 0xFFFA;
  VolumeSupported = true;
  ReadDeviceCaps(0);
  return true;
}

TMidiOut::~TMidiOut() {
  MidiOutReset(Handle);
  Close();
}

void TMidiOut::ResetAndClose() {
  if (!IsOpen) return;
  MidiOutReset(Handle);
  MidiOutClose(Handle);
}

void TMidiOut::ReportOpenFailure(uint32_t error, bool always) {
  IsOpen = false;
  SleepMs(40);
  if ((always || Constructed) && MainWindow() != 0)
    PostWindowMessage(MainWindow(), MsgMidiOutStatus, always ? 1 : error, 0);
}

void TMidiOut::OpenDevice(uint8_t id) {
  MidiOutClose(Handle);
  const uint32_t error = MidiOutOpen(Handle, id);
  if (error != MIDI_OK) {
    ReportOpenFailure(error, false);
    return;
  }
  Opened(id);
}

void TMidiOut::Opened(uint8_t id) {
  MidiOutHandle = Handle;
  IsOpen = true;
  CurrentDevice = id;
}

bool TMidiOut::TryOpenDevice(uint8_t id) {
  // An id beyond the count returns before the close, so the device in use stays open; after a
  // failed open there is none.
  if (id >= DeviceCount) return false;
  MidiOutClose(Handle);
  if (MidiOutOpen(Handle, id) != MIDI_OK) {
    IsOpen = false;
    return false;
  }
  Opened(id);
  return true;
}

bool TMidiOut::OpenFirstAvailable(uint16_t& id) {
  for (uint16_t i = 0; i < DeviceCount; ++i) {
    if (TryOpenDevice(static_cast<uint8_t>(i))) {
      id = i;
      return true;
    }
  }
  return false;
}

bool TMidiOut::OpenDeviceOrFirst(uint16_t& id) {
  // The test comes before the cast, which would turn 256 into device 0. Either way `id` ends as
  // the device that opened, and keeps its value if none did.
  if (id <= 255 && TryOpenDevice(static_cast<uint8_t>(id))) return true;
  return OpenFirstAvailable(id);
}

void TMidiOut::Close() {
  MidiOutClose(MidiOutHandle);
  IsOpen = false;
}

void TMidiOut::ApplyVolume() {
  if (!IsOpen) return;
  // Right fills the high word and left the low one: 0x8000 on both sides is sent as 0x80008000.
  const uint32_t volume = (uint32_t(RightVolume) << 16) | LeftVolume;
  VolumeSupported = MidiOutSetVolume(Handle, volume) == MIDI_OK;
}

void TMidiOut::SetVolume(uint16_t value) {
  RightVolume = LeftVolume = value;
  ApplyVolume();
}

uint8_t TMidiOut::CountDevices() {
  const uint32_t count = MidiOutGetNumDevs();
  // Saturating matters because a plain cast would turn 256 devices into 0, which callers take for
  // no device. DeviceCount keeps its former value when nothing is found.
  const uint8_t saturated = static_cast<uint8_t>(std::min<uint32_t>(count, 255));
  if (saturated != 0)
    DeviceCount = saturated;
  else
    ShowMessageBox(GetMessageText(1), DialogType::Warning, DialogButton::OK);
  return saturated;
}

TMidiOutCaps TMidiOut::ReadDeviceCaps(uint8_t id) {
  if (MidiOutGetDevCaps(id, Caps) != MIDI_OK) {
    ShowMessageBox(GetMessageText(2), DialogType::Warning, DialogButton::OK);
  } else {
    DeviceName = Caps.Name.left(32);
    CapsKnown = true;
  }
  return Caps;
}

void TMidiOut::FillDeviceTable() {
  // The table has 16 entries: devices beyond them are not listed.
  const int listed = std::min<int>(DeviceCount, kTableSize);
  bool any = false;
  for (int id = 0; id < listed; ++id) {
    TMidiOutCaps caps;
    // A device that cannot be read leaves its entry untouched rather than moving the later ones
    // up, so FindDeviceByName can return the table index as the device id.
    if (MidiOutGetDevCaps(id, caps) != MIDI_OK) continue;
    Devices[id].Name = caps.Name.left(40);
    Devices[id].Id = static_cast<uint8_t>(id);
    any = true;
  }
  if (!any) ShowMessageBox(GetMessageText(2), DialogType::Warning, DialogButton::OK);
}

void TMidiOut::SelectDevice(uint8_t id) {
  if (id == CurrentDevice) return;
  MidiOutClose(Handle);
  CurrentDevice = id;
  DeviceName = id < kTableSize ? Devices[id].Name : QString();
  OpenDevice(id);
  ApplyVolume();
}

void TMidiOut::NoteOn(uint8_t note) { MidiOutShortMsg(Handle, BuildShortMsg(note, 125, 2)); }

void TMidiOut::NoteOff(uint8_t note) { MidiOutShortMsg(Handle, BuildShortMsg(note, 125, 3)); }

void TMidiOut::OpenDeviceDirect(uint8_t id) {
  const uint32_t error = MidiOutOpen(Handle, id);
  if (error != MIDI_OK) {
    ReportOpenFailure(error, true);
    return;
  }
  IsOpen = true;
  CurrentDevice = id;
}

uint8_t TMidiOut::FindDeviceByName(const QString& name) const {
  const QString wanted = name.trimmed();
  const int listed = std::min<int>(DeviceCount, kTableSize);
  for (int i = 0; i < listed; ++i)
    if (Devices[i].Name.compare(wanted, Qt::CaseInsensitive) == 0) return static_cast<uint8_t>(i);
  return 255;
}

}  // namespace vocaris
