#pragma once
// TLecteurMidi: plays a Standard MIDI File on a MIDI output device, on a
// player thread timed by the process clock, and tells its notify window when
// the file has played to its end. It opens the device itself (the interval
// window closes the exercise's own output while an example plays).

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>

#include "exercises/intervals/midi_file.h"
#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"

namespace vocaris {

// The end of a played file (MM_MCINOTIFY of window_messages.h) carries
// MCI_NOTIFY_SUCCESSFUL and the player's device id.
constexpr WParam MCI_NOTIFY_SUCCESSFUL = 1;

// Error codes kept by the player (nothing is shown).
enum : uint32_t { kLecteurOk = 0, kLecteurNoFile = 1, kLecteurBadFile = 2, kLecteurNoDevice = 3 };

class TLecteurMidi {
public:
  TLecteurMidi(WindowHandle notifyWindow, uint32_t deviceId);
  ~TLecteurMidi();  // closes first
  TLecteurMidi(const TLecteurMidi&) = delete;
  TLecteurMidi& operator=(const TLecteurMidi&) = delete;

  // Open, SetPort, Play.
  void PlayFile(const QString& fileName);
  // Reads the file and opens the device; on an error the player stays closed.
  bool Open();
  // The port is the device given at creation: nothing to set (kept so that
  // callers open, set the port and play in one sequence).
  void SetPort() {}
  // When open and not playing: plays from the start.
  void Play();
  // Stops, ends the sounding notes and closes the device.
  void Close();

  bool IsOpen() const { return open_; }
  bool IsPlaying() const { return playing_->load(); }
  uint32_t LastError() const { return error_; }
  QString LastErrorText() const;

  QString FileName;
  WindowHandle NotifyWindow;
  uint32_t DeviceId;

private:
  bool open_ = false;
  uint32_t error_ = kLecteurOk;
  HMidiOut handle_ = 0;
  TMidiFileContent content_;
  std::shared_ptr<std::atomic<bool>> playing_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace vocaris
