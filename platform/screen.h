#pragma once
// The display the windows are laid out for: its size and colour depth. Windows
// and start-up checks read these instead of asking Qt, so that tests and a
// simulated display choose them.

#include <QRect>
#include <QSize>

class QScreen;

namespace vocaris {

// Size of the primary screen in pixels (1024 x 768 when there is none).
QSize ScreenSize();
int ScreenWidth();
int ScreenHeight();
// Bits per pixel of the primary screen (32 when there is none).
int ScreenColourDepth();
// The part of a screen (the primary one when none is named) that windows may
// take: the desktop's panels left out.
QRect ScreenArea(const QScreen* screen = nullptr);

// Replaces the screen for its lifetime; overrides nest. `area` is the part
// windows may take (the whole screen when empty).
class TScreenOverride {
public:
  explicit TScreenOverride(QSize size, int colourDepth = 32, QRect area = {});
  ~TScreenOverride();
  TScreenOverride(const TScreenOverride&) = delete;
  TScreenOverride& operator=(const TScreenOverride&) = delete;

private:
  TScreenOverride* previous_;
  QSize size_;
  int depth_;
  QRect area_;
  friend QSize ScreenSize();
  friend int ScreenColourDepth();
  friend QRect ScreenArea(const QScreen*);
};

}  // namespace vocaris
