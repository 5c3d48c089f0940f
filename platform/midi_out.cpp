/*
 * Routes the C-style MIDI output calls to device objects. A device id is looked up in the device
 * list for capabilities and opening; from then on the handle given by MidiOutOpen leads to the
 * device through g_handles. Failures come back as result codes. The recording device stamps what
 * it receives with ClockMicros(), so its events share a time base with the timers.
 */
#include "platform/midi_out.h"

#include <map>

#include "platform/device_list.h"

#include "platform/mm_timer.h"

namespace vocaris {

namespace {

struct OpenHandle {
  std::shared_ptr<TMidiOutDevice> device;
};

// A function-local static, so the list object is constructed at the first call and not during
// static initialisation. It takes one factory for the recorders and one for the system's devices.
TDeviceList<TMidiOutDevice>& Devices() {
  static TDeviceList<TMidiOutDevice> list(
      [] {
        return TDeviceList<TMidiOutDevice>::List{
            std::make_shared<TRecordingMidiDevice>(QStringLiteral("Vocaris Recorder 1")),
            std::make_shared<TRecordingMidiDevice>(QStringLiteral("Vocaris Recorder 2"))};
      },
      CreateSystemMidiOutDevices);
  return list;
}

std::mutex g_mutex;  // guards the open handles
std::map<HMidiOut, OpenHandle> g_handles;
HMidiOut g_lastHandle = 0x5000;

// Returns a shared owner, so the device outlives a MidiOutClose on another thread and can be used
// after g_mutex is released. Null means the handle is not open.
std::shared_ptr<TMidiOutDevice> DeviceOf(HMidiOut handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? nullptr : it->second.device;
}

}  // namespace

void SetMidiOutDevices(std::vector<std::shared_ptr<TMidiOutDevice>> devices) {
  Devices().Set(std::move(devices));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handles.clear();
}

void ResetMidiOutDevices() {
  Devices().Reset();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handles.clear();
}

std::shared_ptr<TMidiOutDevice> MidiOutDevice(uint32_t deviceId) { return Devices().At(deviceId); }

uint32_t MidiOutGetNumDevs() { return Devices().Count(); }

uint32_t MidiOutGetDevCaps(uint32_t deviceId, TMidiOutCaps& caps) {
  const auto device = MidiOutDevice(deviceId);
  if (!device) return MIDI_BADDEVICEID;
  return device->GetCaps(caps) ? MIDI_OK : MIDI_NODRIVER;
}

uint32_t MidiOutOpen(HMidiOut& handle, uint32_t deviceId) {
  const auto device = MidiOutDevice(deviceId);
  if (!device) return MIDI_BADDEVICEID;
  if (!device->Open()) return MIDI_ALLOCATED;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The first handle is 0x5001. Numbers count up and are not taken back at close, so a stale
  // handle does not reach a newer device. When opening fails, `handle` stays untouched.
  handle = ++g_lastHandle;
  g_handles[handle] = {device};
  return MIDI_OK;
}

uint32_t MidiOutClose(HMidiOut handle) {
  std::shared_ptr<TMidiOutDevice> device;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) return MIDI_INVALHANDLE;
    device = it->second.device;
    g_handles.erase(it);
  }
  // The entry is already erased and g_mutex released: of two racing closes only one gets here, and
  // a slow device does not hold up calls on other handles.
  device->Close();
  return MIDI_OK;
}

uint32_t MidiOutReset(HMidiOut handle) {
  const auto device = DeviceOf(handle);
  if (!device) return MIDI_INVALHANDLE;
  device->Reset();
  return MIDI_OK;
}

uint32_t MidiOutShortMsg(HMidiOut handle, uint32_t message) {
  const auto device = DeviceOf(handle);
  if (!device) return MIDI_INVALHANDLE;
  if (message == 9) return MIDI_OK;  // the placeholder of a program slot
  device->Send(message);
  return MIDI_OK;
}

uint32_t MidiOutSetVolume(HMidiOut handle, uint32_t volume) {
  const auto device = DeviceOf(handle);
  if (!device) return MIDI_INVALHANDLE;
  return device->SetVolume(volume) ? MIDI_OK : MIDI_NOTSUPPORTED;
}

void TMidiOutDevice::Reset() {
  for (uint32_t channel = 0; channel < 16; ++channel) {
    // The status byte is the lowest: 0xB0 plus the channel, then controller 0x7B with value 0.
    // Note-offs are built the same way: note 60 on channel 2 gives 0x3C82.
    Send(0x7BB0 | channel);  // all notes off
    for (uint32_t note = 0; note < 128; ++note) Send((note << 8) | 0x80 | channel);
  }
}

bool TMidiOutDevice::SetVolume(uint32_t) { return false; }

TRecordingMidiDevice::TRecordingMidiDevice(QString name, uint32_t support)
    : name_(std::move(name)), support_(support) {}

bool TRecordingMidiDevice::GetCaps(TMidiOutCaps& caps) const {
  if (capsFail_) return false;
  caps = TMidiOutCaps();
  caps.Name = name_;
  caps.Technology = 1;
  caps.Voices = 16;
  caps.Notes = 16;
  caps.Support = support_;
  return true;
}

bool TRecordingMidiDevice::Open() {
  if (openFails_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  ++opens_;
  events_.push_back({Event::Open, 0, ClockMicros()});
  return true;
}

void TRecordingMidiDevice::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  --opens_;
  events_.push_back({Event::Close, 0, ClockMicros()});
}

void TRecordingMidiDevice::Send(uint32_t message) { Record(Event::Message, message); }

void TRecordingMidiDevice::Reset() { Record(Event::Reset, 0); }

bool TRecordingMidiDevice::SetVolume(uint32_t volume) {
  if (!(support_ & MIDICAPS_VOLUME)) return false;
  // Record locks mutex_ itself and the mutex is not recursive, so this must come before the lock
  // below.
  Record(Event::Volume, volume);
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = volume;
  return true;
}

void TRecordingMidiDevice::Record(Event::Kind kind, uint32_t value) {
  // Read before locking, so waiting for the mutex does not delay the time stamp.
  const int64_t now = ClockMicros();
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({kind, value, now});
}

std::vector<TRecordingMidiDevice::Event> TRecordingMidiDevice::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<uint32_t> TRecordingMidiDevice::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> out;
  for (const Event& e : events_)
    if (e.kind == Event::Message) out.push_back(e.value);
  return out;
}

// Drops the events only; the open count and the last volume survive.
void TRecordingMidiDevice::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

int TRecordingMidiDevice::OpenCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

uint32_t TRecordingMidiDevice::LastVolume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_;
}

}  // namespace vocaris
