#pragma once
// The list of devices of one kind (MIDI outputs, MIDI inputs...), built at
// first use from the environment's choice: VOCARIS_MIDI=recording gives the
// test devices, none gives no device, anything else the system's devices.

#include <QByteArray>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vocaris {

template <class Device>
class TDeviceList {
public:
  using List = std::vector<std::shared_ptr<Device>>;
  TDeviceList(std::function<List()> recording, std::function<List()> system)
      : recording_(std::move(recording)), system_(std::move(system)) {}

  List All() {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLocked();
    return devices_;
  }
  std::shared_ptr<Device> At(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLocked();
    return id < devices_.size() ? devices_[id] : nullptr;
  }
  uint32_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLocked();
    return static_cast<uint32_t>(devices_.size());
  }
  void Set(List devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = true;
    devices_ = std::move(devices);
  }
  // Forgets the list; returns it so the caller can close what it must.
  List Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_ = false;
    List old;
    old.swap(devices_);
    return old;
  }

private:
  void EnsureLocked() {
    if (initialised_) return;
    initialised_ = true;
    const QByteArray choice = qgetenv("VOCARIS_MIDI");
    if (choice == "none") return;
    devices_ = choice == "recording" ? recording_() : system_();
  }
  std::function<List()> recording_, system_;
  std::mutex mutex_;
  bool initialised_ = false;
  List devices_;
};

}  // namespace vocaris
