/*
 * Answers each question about the display from the innermost TScreenOverride alive, else from Qt's
 * primary screen, else from fixed defaults.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace vocaris {

namespace {
TScreenOverride* g_override = nullptr;

QScreen* Primary() {
  // The cast gives null without an application object or with a console one, and callers then use
  // their defaults.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}
}  // namespace

TScreenOverride::TScreenOverride(QSize size, int colourDepth, QRect area)
    : previous_(g_override), size_(size), depth_(colourDepth), area_(area.isEmpty() ? QRect(QPoint(0, 0), size) : area) {
  g_override = this;
}

// Puts back the override found at construction, so nested overrides must end in reverse order of
// creation.
TScreenOverride::~TScreenOverride() { g_override = previous_; }

QSize ScreenSize() {
  if (g_override) return g_override->size_;
  if (QScreen* s = Primary()) return s->size();
  return QSize(1024, 768);
}

int ScreenWidth() { return ScreenSize().width(); }
int ScreenHeight() { return ScreenSize().height(); }

QRect ScreenArea(const QScreen* screen) {
  // An override answers even when a screen is named.
  if (g_override) return g_override->area_;
  if (!screen) screen = Primary();
  if (screen) return screen->availableGeometry();
  return QRect(QPoint(0, 0), ScreenSize());
}

int ScreenColourDepth() {
  if (g_override) return g_override->depth_;
  if (QScreen* s = Primary()) return s->depth();
  return 32;
}

}  // namespace vocaris
