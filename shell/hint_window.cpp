#include "shell/hint_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "controls/panels.h"

namespace vocaris {

namespace {

// The panel with the hint's lines over its gradient.
class HintPanel : public TCustomPanel32 {
public:
  explicit HintPanel(QWidget* parent, const QString* text) : TCustomPanel32(parent), text_(text) {}

protected:
  void paintEvent(QPaintEvent* event) override {
    TCustomPanel32::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(22);
    p.setFont(font);
    const int step = QFontMetrics(font).height() + 2;
    int y = 0;
    for (const QString& line : text_->split(QLatin1Char('\r'))) {
      const int ascent = QFontMetrics(font).ascent();
      p.setPen(Qt::white);  // a one-pixel white shadow up and to the left
      p.drawText(10, y + 10 + ascent, line);
      p.setPen(Qt::blue);
      p.drawText(11, y + 11 + ascent, line);
      y += step;
    }
  }

private:
  const QString* text_;
};

}  // namespace

TForm_Hint::TForm_Hint(QWidget* parent)
    // Transparent for the pointer: the block under the hint keeps its hover.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  auto* panel = new HintPanel(this, &text_);
  panel->setGeometry(rect());
  panel->SetGradientColors(16776605, 7929856, false, false, false);
  panel->SetColorBorder(16776605);
  panel->SetBorder(5);
  Panel321 = panel;
  SetAlphaLevel(kAlpha);
}

void TForm_Hint::SetAlphaLevel(int level) { setWindowOpacity(level / 255.0); }

void TForm_Hint::ShowText(const QString& text) {
  text_ = text;
  Panel321->repaint();
}

void TForm_Hint::Follow(QWidget* owner) {
  if (owner_) owner_->removeEventFilter(this);
  owner_ = owner;
  if (owner_) owner_->installEventFilter(this);
}

bool TForm_Hint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_) {
    switch (event->type()) {
      case QEvent::WindowDeactivate:
      case QEvent::Hide:
      case QEvent::Close:
      case QEvent::Leave:
      case QEvent::WindowStateChange:
      case QEvent::WindowBlocked:
        hide();
        break;
      case QEvent::Destroy: owner_ = nullptr; break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_Hint::FadeIn() {
  // Over another window (an exercise, a box, another program) the hint
  // would hide what the pupil is working on.
  if (owner_ && (!owner_->isVisible() || !owner_->isActiveWindow() || owner_->isMinimized())) return;
  SetAlphaLevel(0);
  show();
  Panel321->repaint();
  for (int level = 1; level <= kAlpha; ++level) SetAlphaLevel(level);
}

void TForm_Hint::FadeOut() {
  for (int level = kAlpha; level >= 0; --level) SetAlphaLevel(level);
  Panel321->repaint();
  hide();
}

}  // namespace vocaris
