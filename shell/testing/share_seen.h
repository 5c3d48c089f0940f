#pragma once
// For the stacking probes that run on a virtual display with a window
// manager: how much of a window the screen really shows.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>

namespace vocaris::testing {

// The share of the widget's own pixels found on the screen where it stands.
inline double ShareSeenOnScreen(QWidget* w) {
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QImage own = w->grab().toImage().convertToFormat(screen.format());
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  int same = 0, total = 0;
  for (int y = 4; y < own.height() - 4; y += 5)
    for (int x = 4; x < own.width() - 4; x += 5) {
      const QPoint p = at + QPoint(x, y);
      if (!screen.rect().contains(p)) continue;
      const QColor a = own.pixelColor(x, y), b = screen.pixelColor(p);
      ++total;
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24) ++same;
    }
  return total == 0 ? 0.0 : double(same) / total;
}

// Whether the window manager has taken the widget's window: shown, exposed
// and framed (Qt finds the frame the manager put it in). On a loaded machine
// that takes from a few milliseconds to seconds.
inline bool FramedByTheManager(QWidget* w) {
  const QWindow* window = w->windowHandle();
  return w->isVisible() && window != nullptr && window->isExposed() && !window->frameMargins().isNull();
}

// Runs `then` once `state` holds, looked at every 50 ms by a timer of
// `context`'s (the event loop runs meanwhile).
inline void WhenState(QObject* context, std::function<bool()> state, std::function<void()> then) {
  auto* look = new QTimer(context);
  QObject::connect(look, &QTimer::timeout, context, [look, state = std::move(state), then = std::move(then)] {
    if (!state()) return;
    look->stop();
    look->deleteLater();
    then();
  });
  look->start(50);
}

}  // namespace vocaris::testing
