/*
 * Plays a MIDI file on an output device from a thread of its own. Open loads the file before it
 * opens the device, Play hands the thread copies of what it needs, and Close stops the thread
 * before it releases the device. The playing and abort flags are shared between thread and player.
 */
#include "exercises/intervals/midi_file_player.h"

#include <QFile>

#include "platform/mm_timer.h"

namespace vocaris {

TLecteurMidi::TLecteurMidi(WindowHandle notifyWindow, uint32_t deviceId)
    : NotifyWindow(notifyWindow), DeviceId(deviceId) {}

TLecteurMidi::~TLecteurMidi() { Close(); }

void TLecteurMidi::PlayFile(const QString& fileName) {
  FileName = fileName;
  Open();
  SetPort();
  Play();
}

bool TLecteurMidi::Open() {
  if (open_) return true;
  if (!QFile::exists(FileName)) {
    error_ = kLecteurNoFile;
    return false;
  }
  const auto content = LoadMidiFile(FileName.toStdString());
  if (!content) {
    error_ = kLecteurBadFile;
    return false;
  }
  if (MidiOutOpen(handle_, DeviceId) != MIDI_OK) {
    error_ = kLecteurNoDevice;
    handle_ = 0;
    return false;
  }
  content_ = *content;
  error_ = kLecteurOk;
  open_ = true;
  return true;
}

void TLecteurMidi::Play() {
  // After a failed Open this makes Play do nothing; the reason stays in error_.
  if (!open_ || playing_->load()) return;
  if (thread_.joinable()) thread_.join();  // a file that played to its end
  *playing_ = true;
  *abort_ = false;
  thread_ = std::thread([events = content_.Events, handle = handle_, window = NotifyWindow, device = DeviceId,
                         playing = playing_, abort = abort_] {
    const int64_t start = ClockMicros();
    for (const TMidiFileEvent& e : events) {
      // Times count from one common start, so delays do not add up. A stopped playback leaves
      // without notifying the window.
      if (!SleepUntilMicros(start + e.Micros, *abort) || abort->load()) return;
      MidiOutShortMsg(handle, e.Message);
    }
    *playing = false;
    // Posted after the flag is cleared, so a window that reacts by calling Play is not turned
    // away.
    PostWindowMessage(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LParam>(device));
  });
}

void TLecteurMidi::Close() {
  if (thread_.joinable()) {
    *abort_ = true;
    // Without this the join could wait until the next event is due.
    WakeSleepers();
    thread_.join();
  }
  *playing_ = false;
  if (!open_) return;
  MidiOutReset(handle_);  // no note of a stopped file keeps sounding
  MidiOutClose(handle_);
  handle_ = 0;
  open_ = false;
}

QString TLecteurMidi::LastErrorText() const {
  switch (error_) {
    case kLecteurOk: return QString();
    case kLecteurNoFile: return QStringLiteral("The file %1 does not exist.").arg(FileName);
    case kLecteurBadFile: return QStringLiteral("The file %1 is not a readable MIDI file.").arg(FileName);
    default: return QStringLiteral("The MIDI output device %1 cannot be opened.").arg(DeviceId);
  }
}

}  // namespace vocaris
