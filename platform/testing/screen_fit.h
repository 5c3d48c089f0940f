#pragma once
// Whether a window fits a small school screen with every control reachable:
// its layout's minimum fits the screen's client area, and once the window is
// given that area (or its own size when smaller) no visible control lies,
// even partly, outside it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLayout>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace vocaris::testing {

// The programs' own font (set by each program's start: 12 points, 16 pixels
// on a 96-dpi screen), larger than the test platform's; windows are measured
// with it, the former font restored after.
class TProgramFont {
public:
  TProgramFont() : before_(QApplication::font()) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    QApplication::setFont(font);
  }
  ~TProgramFont() { QApplication::setFont(before_); }
  TProgramFont(const TProgramFont&) = delete;
  TProgramFont& operator=(const TProgramFont&) = delete;

private:
  QFont before_;
};

// A 1366×768 screen under a window manager: the title bar and frame take
// about 30 pixels of height, a few of width.
inline QSize ClientAreaOf(QSize screen) { return {screen.width() - 8, screen.height() - 34}; }

// Empty when `window` fits `screen`; else what does not.
inline QString ScreenFitFault(QWidget* window, QSize screen = {1366, 768}) {
  const QSize area = ClientAreaOf(screen);
  const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
  if (least.width() > area.width() || least.height() > area.height())
    return QStringLiteral("%1 needs at least %2×%3, more than the %4×%5 of the screen")
        .arg(window->windowTitle())
        .arg(least.width())
        .arg(least.height())
        .arg(area.width())
        .arg(area.height());
  window->resize(window->size().boundedTo(area).expandedTo(least));
  if (window->layout()) window->layout()->activate();
  const QRect inside = window->rect();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    bool scrolled = false;  // reached by scrolling
    for (QWidget* p = w->parentWidget(); p && p != window && !scrolled; p = p->parentWidget())
      scrolled = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
    if (scrolled) continue;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (!control) continue;
    const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!inside.contains(at))
      return QStringLiteral("in %1 (%2×%3), the control \"%4\" (%5) lies at %6,%7 %8×%9, outside")
          .arg(window->windowTitle())
          .arg(inside.width())
          .arg(inside.height())
          .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
               qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text() : QString())
          .arg(at.x())
          .arg(at.y())
          .arg(at.width())
          .arg(at.height());
  }
  return {};
}

// Empty when no visible control or text of `window`, as it is laid out now
// (scrolled ones included), is squeezed below the height it needs: a layout
// given less room than it needs makes half-cut captions and lines over each
// other; else the first squeezed.
inline QString SqueezeFault(QWidget* window) {
  if (window->layout()) window->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // what a scrolled area lays out
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    // A spin box or list box sizes its own parts.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    const bool control = button || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w);
    const bool text = label && !label->text().isEmpty();
    const int needed = text && label->wordWrap() ? label->heightForWidth(w->width())
                       : control || text         ? w->minimumSizeHint().height()
                                                 : 0;
    if (w->height() < needed)
      return QStringLiteral("in %1 (%2×%3), \"%4\" (%5) is squeezed to %6 pixels of the %7 it needs")
          .arg(window->windowTitle())
          .arg(window->width())
          .arg(window->height())
          .arg(text ? label->text().left(40) : button ? button->text() : QString(),
               w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
          .arg(w->height())
          .arg(needed);
  }
  return {};
}
#define EXPECT_NOT_SQUEEZED(window)                                                  \
  do {                                                                               \
    const QString vocarisSqueezeFault = ::vocaris::testing::SqueezeFault(window);    \
    EXPECT_TRUE(vocarisSqueezeFault.isEmpty()) << vocarisSqueezeFault.toStdString(); \
  } while (false)

// Empty when the program placed `window` itself (a window manager may put a
// window it is left to where it runs below the screen) and its frame, taken
// as ClientAreaOf takes it, lies within `area`; else where it lies.
inline QString ScreenPlaceFault(QWidget* window, QRect area) {
  const QRect frame(window->pos(), window->size() + QSize(8, 34));
  if (!window->testAttribute(Qt::WA_Moved))
    return QStringLiteral("%1 leaves its place to the window manager").arg(window->windowTitle());
  if (!area.contains(frame))
    return QStringLiteral("%1 lies at %2,%3 %4×%5 with its frame, outside %6,%7 %8×%9")
        .arg(window->windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
  return {};
}
#define EXPECT_PLACED_ON_SCREEN(window, area)                                                 \
  do {                                                                                        \
    const QString vocarisPlaceFault = ::vocaris::testing::ScreenPlaceFault(window, area);     \
    EXPECT_TRUE(vocarisPlaceFault.isEmpty()) << vocarisPlaceFault.toStdString();              \
  } while (false)

#define EXPECT_FITS_SCREEN(window, ...)                                                    \
  do {                                                                                     \
    const QString vocarisFitFault = ::vocaris::testing::ScreenFitFault(window, ##__VA_ARGS__); \
    EXPECT_TRUE(vocarisFitFault.isEmpty()) << vocarisFitFault.toStdString();               \
  } while (false)

}  // namespace vocaris::testing
