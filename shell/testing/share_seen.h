#pragma once
// For the stacking probes that run on a virtual display with a window
// manager: how much of a window the screen really shows.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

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

}  // namespace vocaris::testing
