#include "shell/hint_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "controls/panels.h"

namespace vocaris {

namespace {

// The panel with the hint's lines over its gradient.
class HintPanel : public TCustomPanel32 {
public:
  HintPanel(TForm_Hint* hint, const QString* text) : TCustomPanel32(hint), hint_(hint), text_(text) {}

protected:
  void paintEvent(QPaintEvent* event) override {
    TCustomPanel32::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(22);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int step = metrics.height() + 2;
    const QStringList lines = text_->isEmpty() ? QStringList() : text_->split(QLatin1Char('\r'));
    // The light band under the lines: the panel's own light colour, so the
    // text keeps its contrast where the gradient turns dark blue.
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    if (!lines.isEmpty()) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(157, 255, 255, 235));
      const QRectF band(6, 6, std::min(widest + 10, width() - 12), std::min(step * static_cast<int>(lines.size()) + 8, height() - 12));
      p.drawRoundedRect(band, 6, 6);
    }
    if (!hint_->ShowLetters) return;
    int y = 0;
    for (const QString& line : lines) {
      const int ascent = metrics.ascent();
      p.setPen(Qt::white);  // a one-pixel white shadow up and to the left
      p.drawText(10, y + 10 + ascent, line);
      p.setPen(TForm_Hint::TextColour());
      p.drawText(11, y + 11 + ascent, line);
      y += step;
    }
  }

private:
  TForm_Hint* hint_;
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
