#pragma once
// Helpers of the example player tests: the recording MIDI device, a window
// that records the players' notices, and a driver that runs the interface
// thread and the virtual clock until a condition holds.

#include <QCoreApplication>
#include <QThread>
#include <utility>
#include <vector>

#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris::testing {

using TimedMsgs = std::vector<std::pair<uint32_t, int64_t>>;

// The note-ons and note-offs a recorder got, with their times in ms.
inline TimedMsgs NotesOf(const TRecordingMidiDevice& r) {
  TimedMsgs out;
  for (const auto& m : TimedMessages(r)) {
    const uint32_t status = m.first & 0xF0;
    if ((status == 0x90 || status == 0x80) && m.first > 0xFF) out.push_back(m);
  }
  return out;
}

// Runs events and the virtual clock until `done` holds or `limitMs` of
// virtual time have passed.
template <typename Done>
void Drive(TVirtualClock& clock, Done done, int64_t limitMs = 60000) {
  RunUntil(clock, done, limitMs);
}

}  // namespace vocaris::testing
