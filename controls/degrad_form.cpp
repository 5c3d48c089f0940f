/*
 * Paints a two-colour gradient behind a window by watching its paint events: an event filter fills
 * the window, runs ParentOnPaint, then lets the event go on to the window itself.
 */
#include "controls/degrad_form.h"

#include <QEvent>
#include <QPainter>

namespace vocaris {

TCustomDegradForm::TCustomDegradForm(QWidget* owner) : QObject(owner), owner_(owner) {
  if (owner_) owner_->installEventFilter(this);
}

TCustomDegradForm::~TCustomDegradForm() {
  if (owner_) {
    owner_->removeEventFilter(this);
    owner_->update();
  }
}

void TCustomDegradForm::SetColor1(TColor value) {
  color1_ = value;
  if (owner_) owner_->update();
}

void TCustomDegradForm::SetColor2(TColor value) {
  color2_ = value;
  if (owner_) owner_->update();
}

void TCustomDegradForm::SetGradientAngle(int degrees) {
  angle_ = degrees;
  if (owner_) owner_->update();
}

void TCustomDegradForm::PaintGradient(QPainter& g) const {
  if (!owner_) return;
  // The gradient spans the whole window, frame included; the client clips it.
  const QSize outer = owner_->frameGeometry().size().expandedTo(owner_->size());
  const QRectF r(0, 0, outer.width(), outer.height());
  g.fillRect(r, AngleGradient(r, ToQColor(color1_), ToQColor(color2_), angle_, true));
}

bool TCustomDegradForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && event->type() == QEvent::Paint) {
    // The inner block closes this painter before the event goes on. Qt allows one active painter
    // on a widget at a time, so a painter still open here would stop the window's own paintEvent
    // from drawing.
    QPainter g(owner_);
    g.setRenderHint(QPainter::Antialiasing);
    PaintGradient(g);
    if (ParentOnPaint) ParentOnPaint(this, g);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vocaris
