/*
 * Draws the shaped caption buttons and the two-picture toggle, and turns mouse events into clicks.
 * The public fields are plain data that paintEvent reads afresh, so code that changes one directly
 * must call update() itself, while the setters do so where the picture changes. Mouse handlers
 * keep the held and hover flags, which painting turns into a sunken face and a different caption.
 * A shaped button reports a click through OnClick; the toggle instead sends a window message to
 * its parent.
 */
#include "controls/bouton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/button_colours.h"
#include "controls/control_pictures.h"
#include "foundation/numbers.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;

// The factor is a percentage, as in Qt: 260 divides the brightness by 2.6.
QColor Darker(const QColor& c, int factor) { return c.darker(factor); }
}  // namespace

// ---- TShapedButton

TShapedButton::TShapedButton(QWidget* parent) : QWidget(parent) {
  // Without a parent, Color keeps its silver default.
  if (parent) Color = QColorToColor(parent->palette().color(QPalette::Window));
  setCursor(Qt::PointingHandCursor);
  resize(75, 25);
}

void TShapedButton::SetCaption(const QString& text) {
  if (CaptionList.isEmpty()) CaptionList.append(text);
  else CaptionList[0] = text;
  update();
}

QFont TShapedButton::Font() const { return MakeFont(FontName, FontHeight, FontBold, FontItalic); }

void TShapedButton::SetHint(const QString& text) {
  hint_ = text;
  setToolTip(showHint_ ? DisplayText(text) : QString());
}

void TShapedButton::SetShowHint(bool value) {
  // The text stays in `hint_` while hints are off, so switching them on again brings it back.
  showHint_ = value;
  setToolTip(value ? DisplayText(hint_) : QString());
}

QRectF TShapedButton::FaceRect() const {
  const int depth = Button3DKind == dk3D ? std::max(0, ButtonDepth) : 0;
  // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
  // antialiasing. The depth is taken from the right and bottom: a 75 by 25 button with depth 3 has
  // a 71 by 21 face.
  return QRectF(0.5, 0.5, width() - depth - 1.0, height() - depth - 1.0);
}

void TShapedButton::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.setRenderHint(QPainter::TextAntialiasing);
  const int depth = Button3DKind == dk3D ? std::max(0, ButtonDepth) : 0;
  // Held down, the face sinks into its depth.
  const double sink = held_ ? std::min(depth, 2) : 0;
  // At depth 3 a held face moves 2 pixels right and down, leaving 1 pixel of depth visible; a flat
  // button does not move.
  QRectF face = FaceRect().translated(sink, sink);
  auto shape = [&](const QRectF& r) {
    QPainterPath p;
    // Rounding follows the shorter side: a 71 by 21 face gets a radius of 21 * 0.28 = 5.88.
    const double radius = std::min(r.width(), r.height()) * 0.28;
    if (ButtonKind == bkEllipse) p.addEllipse(r);
    else if (ButtonKind == bkRoundRect) p.addRoundedRect(r, radius, radius);
    else p.addRect(r);
    return p;
  };
  const QColor base = ToQColor(ButtonColor);
  // Painted before the face, which covers most of it, and placed from the unsunk FaceRect so that
  // it stays still during a press.
  if (depth > 0) g.fillPath(shape(FaceRect().translated(depth, depth)), Darker(base, 260));
  QBrush fill = GradientKind == gkLinear
                    ? AngleGradient(face, base, ToQColor(ButtonColor1), GradientAngle, true)
                    : QBrush(base);
  const QPainterPath facePath = shape(face);
  g.fillPath(facePath, fill);
  // A soft gloss over the upper half.
  QLinearGradient gloss(face.topLeft(), QPointF(face.left(), face.center().y()));
  gloss.setColorAt(0, QColor(255, 255, 255, 90));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  // The gloss shape ends at the face's centre line, just where its gradient reaches full
  // transparency, so no lower edge shows.
  g.fillPath(shape(face.adjusted(2, 1.5, -2, -face.height() / 2)), gloss);
  g.setPen(QPen(Darker(base, 180), 1));
  g.setBrush(Qt::NoBrush);
  g.drawPath(facePath);

  QRectF textRect = face.adjusted(3, 0, -3, 0);
  if (Glyph != bgNone) {
    // The width limit keeps the symbol from crowding the caption on narrow buttons. A 71 by 21
    // face gives min(13.02, 17.75) = 13.02, and the caption is then centred in the space that
    // remains.
    const double s = std::min(face.height() * 0.62, face.width() * 0.25);
    const QRectF box(face.left() + face.height() * 0.2, face.center().y() - s / 2, s, s);
    if (Glyph == bgOk) FillApplySymbol(g, 0xFF20C040u, 200, box.x(), box.y(), box.width(), box.height());
    else FillCancelSymbol(g, 0xFFE03030u, 200, box.x(), box.y(), box.width(), box.height());
    textRect.setLeft(box.right() + 2);
  }
  const QString text = Caption();
  if (text.isEmpty()) return;
  QFont f = Font();
  QColor colour = ToQColor(FontColor);
  if (hover_ && MouseAction && isEnabled()) {
    f = MakeFont(FontName, FontHeightFromSize(MouseActionFontSize), FontBold, FontItalic);
    colour = ToQColor(MouseActionColor);
  }
  if (!isEnabled()) colour = QColor(150, 150, 150);
  g.setFont(f);
  const int align = Qt::AlignCenter | Qt::TextSingleLine;
  // Shadow and lowered captions are drawn alike. The offset copy comes first so that the real
  // caption lies over it.
  if (Caption3dKind == ckShadow || Caption3dKind == ckLowered) {
    g.setPen(QColor(0, 0, 0, 150));
    g.drawText(textRect.translated(1.2, 1.2), align, text);
  } else if (Caption3dKind == ckRaised) {
    g.setPen(QColor(255, 255, 255, 150));
    g.drawText(textRect.translated(-1, -1), align, text);
  }
  g.setPen(colour);
  g.drawText(textRect, align, text);
}

void TShapedButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  hover_ = true;
  update();
}

void TShapedButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hover_ = false;
  update();
}

void TShapedButton::mousePressEvent(QMouseEvent* e) {
  // Accepting the event, whichever button it is, stops Qt from passing it on to the parent.
  e->accept();
  if (e->button() == Qt::LeftButton) {
    held_ = true;
    update();
  }
}

void TShapedButton::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // A click needs the left button pressed here and released inside the rectangle; dragging off
  // cancels it. The test must come before `held_` is cleared, and the clearing before OnClick, so
  // that the handler finds the button up.
  const bool click = held_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  if (e->button() == Qt::LeftButton) held_ = false;
  update();
  if (click && isEnabled() && OnClick) OnClick(*this);
}

// ---- TBouton

TBouton::TBouton(QWidget* owner) : TShapedButton(owner) {
  resize(113, 33);
  BevelWidth = 3;
  BevelInner = BevelOuter = bvLowered;
  FontName = QStringLiteral("Arial");
  FontHeight = R(ScreenWidth() * 0.025);
  FontBold = true;
  // Although virtual, this call runs TBouton's own version during construction, never an override.
  // The height passes through a uint8_t and must stay below 256; a screen 1920 wide gives 48.
  SetCaptionAndFont(QString(), QStringLiteral("Arial"), static_cast<uint8_t>(FontHeight), true, Color, 1, 1);
  MouseAction = true;
  MouseActionFontSize = FontSize();
  MouseActionColor = clYellow;
}

void TBouton::SetCaptionAndFont(const QString& caption, const QString& fontName, uint8_t fontHeight, bool bold,
                                TColor fontColor, int16_t left, int16_t top) {
  // Unlike SetCaption, this adds no line to an empty list, so the caption is then ignored.
  if (!CaptionList.isEmpty()) CaptionList[0] = caption;
  FontName = fontName;
  FontHeight = fontHeight;
  FontBold = bold;
  FontItalic = false;
  FontColor = fontColor;
  MouseActionFontSize = FontSize();
  move(left, top);
  update();
}

void TBouton::SetButtonHeight(int height) {
  resize(width(), height);
  // A button 40 high gets a font height of 24. With FixedFontHeight the font stays, but the
  // mouse-over size is still recomputed, slightly larger than the normal one.
  if (!FixedFontHeight) FontHeight = R(height * 0.6);
  MouseActionFontSize = R(FontSize() * 1.03);
  update();
}

void TBouton::mousePressEvent(QMouseEvent* e) {
  TShapedButton::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  BevelInner = BevelOuter = bvRaised;
  update();
}

void TBouton::mouseReleaseEvent(QMouseEvent* e) {
  // Reset before the base call, because that call may run OnClick and its handler should see the
  // released bevels.
  if (e->button() == Qt::LeftButton) BevelInner = BevelOuter = bvLowered;
  TShapedButton::mouseReleaseEvent(e);
}

// ---- looks

void ApplyIntonLook(TShapedButton& b) {
  // These values equal TShapedButton's defaults, so they matter only for a button altered earlier.
  // No repaint is requested here.
  b.Caption3dKind = ckShadow;
  b.ButtonKind = bkRoundRect;
  b.ButtonDepth = 3;
  b.Button3DKind = dk3D;
  b.GradientKind = gkLinear;
  b.GradientAngle = 90;
}

TCustomIntonButton::TCustomIntonButton(QWidget* owner) : TBouton(owner) { ApplyIntonLook(*this); }

TCustomBouton_PolyMono::TCustomBouton_PolyMono(QWidget* owner) : TBouton(owner) { ApplyIntonLook(*this); }

// ---- TCustomButton

TCustomButton::TCustomButton(QWidget* owner, const QString& upImage, const QString& downImage, int16_t width,
                             int16_t height)
    : QWidget(owner) {
  // Only the widget is enlarged: 40 by 20 becomes 52 by 26, and the pictures are centred at their
  // own size.
  resize(R(width * 1.3), R(height * 1.3));
  images_[0] = ControlPicture(upImage);
  images_[1] = ControlPicture(downImage);
  sameImages_ = downImage == upImage;
  setCursor(Qt::PointingHandCursor);
}

void TCustomButton::SetState(uint8_t state) {
  // Any nonzero state shows the second picture. The parent is not told, unlike after a mouse
  // release.
  state_ = state;
  update();
}

void TCustomButton::ShowButton(bool visible) {
  setVisible(visible);
  update();
}

void TCustomButton::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), ToQColor(clYellow));
  g.setPen(ToQColor(clRed));
  g.drawRect(rect().adjusted(0, 0, -1, -1));
  const QImage& img = images_[state_ ? 1 : 0];
  if (img.isNull()) return;
  g.drawImage((width() - img.width()) / 2, (height() - img.height()) / 2, img);
  // With one picture for both states, a red cross is what marks state 0.
  if (state_ == 0 && sameImages_) {
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(ToQColor(clRed), 2));
    g.drawLine(QPointF(0, 0), QPointF(width(), height()));
    g.drawLine(QPointF(width(), 0), QPointF(0, height()));
  }
}

void TCustomButton::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // Releasing another button still sends the message, but with 0 instead of Tag and without
  // toggling.
  WParam w = 0;
  if (e->button() == Qt::LeftButton) {
    state_ = state_ ? 0 : 1;
    update();
    w = static_cast<WParam>(Tag);
  }
  // Sent after the toggle, so a parent that reads State() while handling it gets the new value.
  SendWindowMessage(HandleOf(parentWidget()), WM_IMAGEBUTTONCLICK, w, 0);
}

}  // namespace vocaris
