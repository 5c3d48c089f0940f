#pragma once
// The screens pupils have. The rhythm window chooses its note size from the
// screen when it opens, so a test sets the screen first, then shows the
// window filling it, as a pupil sees it: what the screenshots show is what
// is seen.

#include <QSize>
#include <QWidget>

#include "controls/tests/control_test_support.h"
#include "platform/screen.h"

namespace vocaris::testing {

inline constexpr QSize kSmallLaptopScreen(1280, 720);
inline constexpr QSize kSchoolScreen(1366, 768);
inline constexpr QSize kWideScreen(1920, 1080);

inline QString ScreenTag(QSize s) { return QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height()); }

// The window over the whole screen in force.
inline void ShowOnTheScreen(QWidget* w) {
  w->setWindowState(Qt::WindowNoState);
  w->setGeometry(QRect(QPoint(0, 0), ScreenSize()));
  w->show();
  Settle();
}

}  // namespace vocaris::testing
