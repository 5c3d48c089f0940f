/*
 * Draws a round LED and a small button in a container, and turns clicks on them into window
 * messages. TLedButton creates both as children of the container, sizes them from its height and
 * sets the LED's colour. Clicks do not pass through TLedButton: the LED reports to the container,
 * the button to the container's parent. State and Muted hold the lasting condition, from which
 * RestoreColor can repaint the LED after a passing colour.
 */
#include "controls/led_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;

// 30 % of the height: 100 gives 30. A missing or very low container gives 3, so the LED never has
// size 0.
int LedSide(int containerHeight) {
  const int side = R(containerHeight * 0.3);
  return side == 0 ? 3 : side;
}
}  // namespace

// ---- TLed

TLed::TLed(QWidget* container) : QWidget(container), container_(container) {
  const int h = container ? container->height() : 0;
  const int side = LedSide(h);
  setGeometry(0, h - side - 2, side, side);
  DrawLed();
  setToolTip(DisplayText(GetMessageText(696)));
  setCursor(Qt::PointingHandCursor);
  show();
}

void TLed::DrawLed() {
  // At least 1 x 1, because a painter cannot open on an empty image.
  bitmap_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  bitmap_.fill(Qt::black);
  QPainter g(&bitmap_);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor c = ToQColor(LedColor);
  g.setPen(QPen(c, 1));
  g.setBrush(c);
  g.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
  QPen dash(Qt::white, 1, Qt::DashLine);
  g.setPen(dash);
  g.setBrush(Qt::NoBrush);
  g.drawEllipse(QRectF(1.5, 1.5, width() - 2.5, height() - 2.5));
}

void TLed::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.drawImage(0, 0, bitmap_);
}

void TLed::mousePressEvent(QMouseEvent* e) {
  e->accept();
  uint32_t msg = 0;
  if (e->button() == Qt::LeftButton) msg = kLedLeftButtonDown;
  else if (e->button() == Qt::RightButton) msg = kLedRightButtonDown;
  if (msg == 0) return;
  // The position is packed as in a Windows mouse message, x in the low word and y in the high one:
  // note 3 gives 3 * 65536 + 9 = 196617.
  SendWindowMessage(HandleOf(container_), msg, static_cast<WParam>(Tag & 0xFFFF),
                    static_cast<LParam>(NoteIndex) * 65536 + 9);
}

void TLed::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) setToolTip(DisplayText(GetMessageText(696)));
}

// ---- TLButton

TLButton::TLButton(QWidget* container) : TBouton(container), container_(container) {
  Color = clYellow;
  ButtonColor = clYellow;
  ButtonColor1 = 0x80FFFF;
  ButtonDepth = 2;
  const int h = container ? container->height() : 0;
  const int side = R(h * 0.4);
  setGeometry(0, R(h * 0.1), side, side);
  show();
  BevelWidth = 1;
  SetHint(GetMessageText(697));
}

void TLButton::mouseReleaseEvent(QMouseEvent* e) {
  TBouton::mouseReleaseEvent(e);
  // The message goes one level above the container; a container without a parent sends none.
  QWidget* owner = container_ ? container_->parentWidget() : nullptr;
  if (owner) SendWindowMessage(HandleOf(owner), WM_LEDBUTTONCLICK, static_cast<WParam>(Tag), NoteIndex);
}

void TLButton::changeEvent(QEvent* e) {
  TBouton::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SetHint(GetMessageText(697));
}

// ---- TLedButton

TLedButton::TLedButton(uint8_t noteIndex, QWidget* container) : NoteIndex(noteIndex), container_(container) {
  led_ = new TLed(container);
  led_->NoteIndex = noteIndex;
  led_->Owner = this;
  button_ = new TLButton(container);
  button_->NoteIndex = noteIndex;
  led_->move(leftOffset_, led_->y());
  button_->move(leftOffset_, button_->y());
  lastHeight_ = container ? container->height() : 0;
}

TLedButton::~TLedButton() {
  // The container owns both widgets too. If it went first, the QPointers are null and these
  // deletes do nothing.
  delete led_.data();
  delete button_.data();
}

// Must be called when the container's height changes. With height 100 and offset 20 the button is
// 40 square at (30, 10), and the LED 30 square with its top at 68. Both x positions are computed
// afresh, so repeated calls do not add up.
void TLedButton::Arrange() {
  if (!container_ || !led_ || !button_) return;
  const int h = container_->height();
  lastHeight_ = h;
  const int b = R(h * 0.4);
  button_->setGeometry(button_->x(), R(h * 0.1), b, b);
  const int side = LedSide(h);
  led_->setGeometry(led_->x(), h - side - 2, side, side);
  led_->DrawLed();
  led_->move(R(h * 0.148) + leftOffset_, led_->y());
  button_->move(R(h * 0.1) + leftOffset_, button_->y());
}

void TLedButton::SetLeftOffset(int value) {
  leftOffset_ = std::max(value, 0);
  Arrange();
}

void TLedButton::Show(TColor colour) {
  if (!led_) return;
  led_->LedColor = colour;
  led_->DrawLed();
  // repaint draws at once, without waiting for the event loop.
  led_->repaint();
}

void TLedButton::ShowBlue() {
  Show(clBlue);
  State = 2;
}
// Yellow and sky blue leave State alone, so RestoreColor can bring back the colour that was there
// before.
void TLedButton::ShowYellow() { Show(clYellow); }
void TLedButton::ShowSkyBlue() { Show(clSkyBlue); }
void TLedButton::ShowGreen() {
  Show(clLime);
  State = 1;
}
void TLedButton::ShowRed() {
  Show(clRed);
  State = 3;
}
// State is kept while muted, for Unmute to return to.
void TLedButton::ShowMuted() {
  Show(clGray);
  Muted = true;
}

// Muted goes before State. With State 0 nothing is redrawn and the last colour stays.
void TLedButton::RestoreColor() {
  if (Muted) return ShowMuted();
  switch (State) {
    case 1: ShowGreen(); break;
    case 2: ShowBlue(); break;
    case 3: ShowRed(); break;
    default: break;
  }
}

void TLedButton::Unmute() {
  Muted = false;
  RestoreColor();
}

void TLedButton::SetVisible(bool value) {
  Visible = value;
  if (button_) button_->setVisible(value);
  if (led_) led_->setVisible(value);
}

}  // namespace vocaris
