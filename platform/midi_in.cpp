/*
 * Opens MIDI inputs under numbered handles, and supplies an injectable input that needs no
 * hardware. Each open ties together the device, the caller's callback and a start time shared by
 * the handle table and the delivery function. A message goes from the device's thread into that
 * function, which drops it while the start time is -1, so an input must be opened and then started
 * before data arrives. The table's mutex is not held while devices open or close or callbacks run.
 */
#include "platform/midi_in.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/device_list.h"
#include "platform/mm_timer.h"
#include "platform/midi_out.h"

namespace vocaris {

namespace {

struct OpenInput {
  std::shared_ptr<TMidiInDevice> device;
  MidiInCallback callback;
  std::shared_ptr<std::atomic<int64_t>> startedAt;  // clock micros; -1 while stopped
};

TDeviceList<TMidiInDevice>& Devices() {
  static TDeviceList<TMidiInDevice> list(
      [] {
        return TDeviceList<TMidiInDevice>::List{
            std::make_shared<TInjectedMidiIn>(QStringLiteral("Vocaris Keyboard 1")),
            std::make_shared<TInjectedMidiIn>(QStringLiteral("Vocaris Keyboard 2"))};
      },
      CreateSystemMidiInDevices);
  return list;
}

std::mutex g_mutex;  // guards the open inputs
std::map<HMidiIn, OpenInput> g_inputs;
HMidiIn g_lastHandle = 0x9000;

}  // namespace

void SetMidiInDevices(std::vector<std::shared_ptr<TMidiInDevice>> devices) { Devices().Set(std::move(devices)); }

// Open handles become invalid here without a MIM_CLOSE; a later MidiInClose on one returns
// MIDI_INVALHANDLE.
void ResetMidiInDevices() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inputs.clear();
  }
  for (auto& device : Devices().Reset()) device->Close();
}

std::shared_ptr<TMidiInDevice> MidiInDevice(uint32_t deviceId) { return Devices().At(deviceId); }

uint32_t MidiInGetNumDevs() { return Devices().Count(); }

uint32_t MidiInGetDevCaps(uint32_t deviceId, TMidiInCaps& caps) {
  const auto device = MidiInDevice(deviceId);
  if (!device) return MIDI_BADDEVICEID;
  return device->GetCaps(caps) ? MIDI_OK : MIDI_NODRIVER;
}

bool MidiInGetErrorText(uint32_t code, QString& text) {
  switch (code) {
    case MIDI_OK: text = QStringLiteral("The specified command was carried out."); return true;
    case MIDI_ERROR: text = QStringLiteral("Undefined external error."); return true;
    case MIDI_BADDEVICEID: text = QStringLiteral("A device ID has been used that is out of range for your system."); return true;
    case MIDI_ALLOCATED: text = QStringLiteral("The specified device is already in use."); return true;
    case MIDI_INVALHANDLE: text = QStringLiteral("The specified device handle is invalid."); return true;
    case MIDI_NODRIVER: text = QStringLiteral("There is no driver installed on your system."); return true;
    case MIDI_NOTSUPPORTED: text = QStringLiteral("The function requested is not supported."); return true;
  }
  return false;
}

uint32_t MidiInOpen(HMidiIn& handle, uint32_t deviceId, MidiInCallback callback) {
  const auto device = MidiInDevice(deviceId);
  if (!device) return MIDI_BADDEVICEID;
  auto startedAt = std::make_shared<std::atomic<int64_t>>(-1);
  HMidiIn h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Taken before the device opens, because the delivery function carries the handle. The first
    // one is 0x9001, and a failed open uses its number up.
    h = ++g_lastHandle;
  }
  // Messages count only while the input is started; their time runs from the start.
  const bool opened = device->Open([h, callback, startedAt](uint32_t message) {
    const int64_t start = startedAt->load();
    if (start < 0 || !callback) return;
    // Microseconds become whole milliseconds, rounded down: a start at 5000000 and a message at
    // 5012900 give 12.
    callback(h, MIM_DATA, message, static_cast<uintptr_t>((ClockMicros() - start) / 1000));
  });
  if (!opened) return MIDI_ALLOCATED;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inputs[h] = {device, callback, startedAt};
  }
  handle = h;
  if (callback) callback(h, MIM_OPEN, 0, 0);
  return MIDI_OK;
}

namespace {
// The caller must hold g_mutex for as long as it uses the pointer, since a close erases the entry.
OpenInput* FindLocked(HMidiIn handle) {
  auto it = g_inputs.find(handle);
  return it == g_inputs.end() ? nullptr : &it->second;
}
}  // namespace

uint32_t MidiInStart(HMidiIn handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  OpenInput* input = FindLocked(handle);
  if (!input) return MIDI_INVALHANDLE;
  // Starting an input that already runs keeps its first start time, so the time stamps do not fall
  // back to 0.
  if (input->startedAt->load() < 0) input->startedAt->store(ClockMicros());
  return MIDI_OK;
}

uint32_t MidiInStop(HMidiIn handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  OpenInput* input = FindLocked(handle);
  if (!input) return MIDI_INVALHANDLE;
  input->startedAt->store(-1);
  return MIDI_OK;
}

uint32_t MidiInReset(HMidiIn handle) { return MidiInStop(handle); }

uint32_t MidiInClose(HMidiIn handle) {
  // The entry is copied out and erased first so that the device closes without g_mutex held:
  // TInjectedMidiIn::Close joins its worker, whose callback may at that moment be waiting for the
  // mutex in MidiInStop.
  OpenInput input;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_inputs.find(handle);
    if (it == g_inputs.end()) return MIDI_INVALHANDLE;
    input = it->second;
    g_inputs.erase(it);
  }
  input.startedAt->store(-1);
  input.device->Close();  // after this no delivery runs any more
  if (input.callback) input.callback(handle, MIM_CLOSE, 0, 0);
  return MIDI_OK;
}

struct TInjectedMidiIn::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<uint32_t> queue;
  std::function<void(uint32_t)> deliver;
  bool open = false;
  // True while a message already taken off the queue is being delivered; without it Flush would
  // return on an empty queue too early.
  bool busy = false;
  bool quit = false;
  std::thread worker;
};

TInjectedMidiIn::TInjectedMidiIn(QString name) : name_(std::move(name)), state_(std::make_shared<State>()) {}

TInjectedMidiIn::~TInjectedMidiIn() { Close(); }

bool TInjectedMidiIn::GetCaps(TMidiInCaps& caps) const {
  caps = TMidiInCaps();
  caps.Name = name_;
  caps.DriverVersion = 0x0100;
  return true;
}

bool TInjectedMidiIn::Open(std::function<void(uint32_t)> deliver) {
  if (openFails_) return false;
  // A second open ends the earlier worker and drops what it had queued; an open refused above
  // leaves that worker running.
  Close();
  auto s = state_;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->deliver = std::move(deliver);
  s->open = true;
  s->quit = false;
  // The worker keeps its own reference to the state, and cannot pass its first lock until `worker`
  // has been assigned.
  s->worker = std::thread([s] {
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
      s->changed.wait(lock, [&] { return s->quit || !s->queue.empty(); });
      if (s->quit) return;
      const uint32_t message = s->queue.front();
      s->queue.pop_front();
      s->busy = true;
      auto deliver = s->deliver;
      // Delivery runs unlocked, so the callback may call Inject, and Close can set `quit`
      // meanwhile.
      lock.unlock();
      deliver(message);
      lock.lock();
      s->busy = false;
      s->changed.notify_all();
    }
  });
  return true;
}

void TInjectedMidiIn::Close() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->open) return;
    state_->open = false;
    state_->quit = true;
    state_->queue.clear();
    // Joined outside the lock, because after a delivery the worker must take the mutex again
    // before it can see `quit`.
    worker = std::move(state_->worker);
  }
  state_->changed.notify_all();
  if (worker.joinable()) worker.join();
}

void TInjectedMidiIn::Inject(uint32_t message) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->open) return;
    state_->queue.push_back(message);
  }
  // The worker and Flush wait on the same condition, so waking a single waiter could miss the
  // worker.
  state_->changed.notify_all();
}

void TInjectedMidiIn::Flush() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return !state_->open || (state_->queue.empty() && !state_->busy); });
}

}  // namespace vocaris
