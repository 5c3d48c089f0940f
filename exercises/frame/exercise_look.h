#pragma once
// What the exercise windows look like alike: the panel under the whole
// window, painted with a gradient, and the buttons whose caption fits their
// face in the largest font that can.

#include <QLinearGradient>
#include <QWidget>
#include <functional>

#include "controls/control_support.h"

namespace vocaris {

// A gradient from `top` at the top of `size` to `bottom` at its bottom.
QLinearGradient VerticalGradient(QSize size, const QColor& top, const QColor& bottom);

// The client panel of an exercise window: its gradient fills it, and the
// window lays itself out again when the panel takes a new size.
class TExercisePanel : public QWidget {
public:
  TExercisePanel(QWidget* parent, std::function<QLinearGradient(QSize)> gradient);
  // Top to bottom.
  TExercisePanel(QWidget* parent, const QColor& top, const QColor& bottom);
  std::function<void()> OnResize;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  std::function<QLinearGradient(QSize)> gradient_;
};

// A button of the kind `Button` (a TBouton) whose caption may run over
// several lines (split at its line breaks), drawn over the face less
// `CaptionMargin` in the largest font that fits (PaintFittedCaption, with
// `SpareLines`).
template <class Button>
class TFittedCaptionButton : public Button {
public:
  using Button::Button;
  QPointF CaptionMargin{5, 4};
  double SpareLines = 0.4;

protected:
  void paintEvent(QPaintEvent* event) override {
    const QStringList saved = this->CaptionList;
    const QString text = this->Caption();
    this->CaptionList = QStringList{QString()};
    Button::paintEvent(event);
    this->CaptionList = saved;
    QColor colour = this->isEnabled() ? ToQColor(this->FontColor) : QColor(0x60, 0x60, 0x80);
    if (this->isEnabled() && this->MouseOver() && this->MouseAction) colour = ToQColor(this->MouseActionColor);
    const QRectF face = this->FaceRect().adjusted(CaptionMargin.x(), CaptionMargin.y(), -CaptionMargin.x(),
                                                  -CaptionMargin.y());
    PaintFittedCaption(this, face, text, -this->FontHeight, SpareLines, colour);
  }
};

}  // namespace vocaris
