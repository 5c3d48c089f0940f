#pragma once
// Helpers of the example player tests: the recording MIDI device, a window
// that records the players' notices, and a driver that runs the interface
// thread and the virtual clock until a condition holds.

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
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

// Mouse events as the window system delivers them to a widget.
inline void SendMouseEvent(QWidget* w, QEvent::Type type, QPointF pos) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                    ? Qt::MouseButtons(Qt::NoButton)
                                    : Qt::MouseButtons(Qt::LeftButton);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
inline void ClickOn(QWidget* w) {
  const QPointF centre(w->rect().center());
  SendMouseEvent(w, QEvent::MouseMove, centre);
  SendMouseEvent(w, QEvent::MouseButtonPress, centre);
  SendMouseEvent(w, QEvent::MouseButtonRelease, centre);
}
// The loaded library's player window while it is shown, else null.
inline QWidget* PlayerWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Form_MidVoc") && w->isVisible()) return w;
  return nullptr;
}

inline void MoveOver(QWidget* w, QPoint pos) { SendMouseEvent(w, QEvent::MouseMove, pos); }

}  // namespace vocaris::testing
