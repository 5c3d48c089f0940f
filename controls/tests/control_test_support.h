#pragma once
// What the control tests share (and the window tests above them): a window
// that records the numbered messages its controls send it, mouse and key
// events sent straight to a widget, letting deferred work settle, and the
// place where screenshots go.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "platform/messages.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

struct TRecordedMessage {
  uint32_t msg;
  WParam w;
  LParam l;
  bool operator==(const TRecordedMessage& o) const { return msg == o.msg && w == o.w && l == o.l; }
};

inline std::ostream& operator<<(std::ostream& os, const TRecordedMessage& m) {
  return os << "{" << m.msg << ", " << m.w << ", " << m.l << "}";
}

class TTestWindow : public QWidget, public TMessageReceiver {
public:
  explicit TTestWindow(QWidget* parent = nullptr, QSize size = QSize(1000, 700)) : QWidget(parent) {
    resize(size);
    handle = RegisterWindow(this);
  }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l});
    if (onMessage) onMessage(msg, w, l);
    return 0;
  }
  std::vector<TRecordedMessage> Take() {
    std::vector<TRecordedMessage> m;
    m.swap(got);
    return m;
  }
  WindowHandle handle = 0;
  std::vector<TRecordedMessage> got;
  std::function<void(uint32_t, WParam, LParam)> onMessage;
};

inline void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, pos, b);
}
inline void Release(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, pos, b);
}
inline void Click(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton) {
  Press(w, pos, b);
  Release(w, pos, b);
}
inline void Click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) { Click(w, QPointF(w->rect().center()), b); }
inline void Move(QWidget* w, QPointF pos) {
  QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
// What a pupil's mouse sends: it comes over `pos`, then clicks there.
inline void PointAndClick(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton) {
  Move(w, pos);
  Click(w, pos, b);
}
inline void PointAndClick(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
  PointAndClick(w, QPointF(w->rect().center()), b);
}
inline void Key(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}
// Types text into a line edit as the pupil would, key by key.
inline void Type(QWidget* edit, const QString& text) {
  for (QChar c : text) Key(edit, c.toUpper().unicode(), QString(c));
}

// Lets the posted events and the deferred deletions run, a few rounds deep:
// a window freed late may free others late.
inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Handles the interface thread's events until `done` holds or `ms`
// milliseconds have passed; whether it holds.
template <typename Done>
bool WaitUntil(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

inline QString ScreenshotPath(const QString& name) {
  const QString dir = ::vocaris::testing::ScreenshotFolder();
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

}  // namespace vocaris::testing
