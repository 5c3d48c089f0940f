/*
 * Fills an exercise window's panel with a gradient computed anew for the current size at each
 * paint, and passes a resize on to the OnResize callback when one is set.
 */
#include "exercises/frame/exercise_look.h"

#include <QPainter>

namespace vocaris {

QLinearGradient VerticalGradient(QSize size, const QColor& top, const QColor& bottom) {
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

TExercisePanel::TExercisePanel(QWidget* parent, std::function<QLinearGradient(QSize)> gradient)
    : QWidget(parent), gradient_(std::move(gradient)) {}

// The colours are captured by value because the stored function outlives the constructor's
// references.
TExercisePanel::TExercisePanel(QWidget* parent, const QColor& top, const QColor& bottom)
    : TExercisePanel(parent, [top, bottom](QSize size) { return VerticalGradient(size, top, bottom); }) {}

void TExercisePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), gradient_(size()));
}

void TExercisePanel::resizeEvent(QResizeEvent*) {
  if (OnResize) OnResize();
}

}  // namespace vocaris
