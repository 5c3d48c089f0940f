#pragma once
// Helpers of the sound tests: a window that records the messages it gets,
// and a driver that plays a player to its end on the virtual clock.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <mutex>
#include <vector>

#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"

namespace vocaris::testing {

class RecordingWindow : public QObject, public TMessageReceiver {
public:
  struct Got {
    uint32_t msg;
    WParam w;
    LParam l;
    int64_t micros;
  };
  RecordingWindow() { handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l, ClockMicros()});
    return 0;
  }
  std::vector<WParam> Params(uint32_t msg) const {
    std::vector<WParam> out;
    for (const Got& g : got)
      if (g.msg == msg) out.push_back(g.w);
    return out;
  }
  bool Has(uint32_t msg) const { return !Params(msg).empty(); }
  WindowHandle handle = 0;
  std::vector<Got> got;
};

// Runs the interface thread and the virtual clock, 1 ms at a time whenever a
// player sleeps, until `done` holds (or a limit of virtual time passes, or
// 20 s of real time: a player that ended too early must fail the test, not
// hang it).
template <typename Done>
void RunUntil(TVirtualClock& clock, Done done, int64_t limitMs = 60000) {
  QElapsedTimer real;
  real.start();
  while (!done() && clock.NowMicros() < limitMs * 1000 && real.elapsed() < 20000) {
    QCoreApplication::processEvents();
    if (clock.Sleepers() > 0)
      clock.AdvanceMs(1);
    else
      QThread::usleep(50);
  }
  QCoreApplication::processEvents();
}

inline std::shared_ptr<TRecordingMidiDevice> Recorder(uint32_t id = 0) {
  return std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(id));
}

// The short messages a recorder got, with their times in ms.
inline std::vector<std::pair<uint32_t, int64_t>> TimedMessages(const TRecordingMidiDevice& r) {
  std::vector<std::pair<uint32_t, int64_t>> out;
  for (const auto& e : r.Events())
    if (e.kind == TRecordingMidiDevice::Event::Message) out.push_back({e.value, e.micros / 1000});
  return out;
}

}  // namespace vocaris::testing
