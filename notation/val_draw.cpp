/*
 * Draws one note value or rest into three ready-made images and shows one of them at each paint.
 * The constructor derives flags, dots and tuplet state from the duration, runs a layout pass that
 * fills layout_ and sets the widget's geometry, and then calls Render, which reads both, so that
 * order has to stay. Selecting and pointing only change which image shown_ points at and ask for a
 * repaint; the glyph itself is not drawn again. Mouse moves and releases go to the parent as
 * window messages that carry Tag.
 */
#include "notation/val_draw.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/note_values.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

using pixels::R;

QFont MarkFont(int pixels) {
  QFont font(QStringLiteral("Liberation Serif"));
  font.setBold(true);
  font.setItalic(true);
  // QFont takes only pixel sizes above zero, and a small glyph can give a very small number, so
  // the size is held at 6 or more.
  font.setPixelSize(std::max(pixels, 6));
  return font;
}

}  // namespace

TValDraw::TValDraw(QWidget* owner, float duration, bool rest, uint16_t size, int left, int referenceLine, bool tie,
                   uint8_t stemDirection, bool noStem, const QColor& background, const QColor& glyph)
    : QWidget(owner), Duration(duration), Rest(rest), Size(std::max<uint16_t>(size, 3)),
      ReferenceLine(referenceLine), Tie(tie), StemDirection(stemDirection), NoStem(noStem), GlyphColor(glyph),
      BackColor(background) {
  Flags = FlagCount(duration);
  Dots = IsDottedValue(duration) ? 1 : (IsDoubleDottedValue(duration) ? 2 : 0);
  Tuplet = IsTupletValue(duration);
  setMouseTracking(true);  // every move reports, with or without a button held
  // Both layout passes read x() when they set the geometry, so the left edge has to be in place
  // before them. They replace y.
  move(left, y());
  if (Rest) LayoutRest();
  else LayoutNote();
  Render();
}

// Works in pixels from the top of the widget. C is the distance down to the centre of the head,
// and the widget is put at ReferenceLine - C, which brings the heads of notes with different stems
// and marks onto one line.
void TValDraw::LayoutNote() {
  const int S = Size, H = S;
  const float d = Duration;
  const bool whole = IsWholeLike(d);
  int P = Tie ? R(1.7 * S) : 0;
  const int W = NoteHeadWidth(S, whole);
  const int F = Flags;
  const bool down = StemDirection == 1;
  int L, height;
  if (whole) {
    L = S / 2;
    height = H + 2 + (Tie ? S : 0) + (Tuplet ? S + 5 : 0);
  } else {
    // With S = 10 the stem length is 32. An upward stem with three flags needs at least 34, so it
    // becomes 35 + 6 = 41, and 46 with a dot; the height is then 46 + 5 + 2 = 53 without tie or
    // triplet.
    L = R(3.2 * H);
    if (down) {
      if (L < R((F + 1.4) * S)) L = R((F + 1.5) * S) + 6;
    } else if (L < R((F + 0.4) * S)) {
      L = R((F + 0.5) * S) + 6;
      if (Dots > 0) L += R(0.5 * S);
    }
    height = L + S / 2 + 2 + (Tie ? S : 0) + (Tuplet ? S + 2 : 0);
  }
  P += (down && F > 0) ? R(0.4 * S) : 1;
  TGlyphLayout& l = layout_;
  l = TGlyphLayout{};
  l.Duration = d;
  l.Glyph = l.Size = S;
  l.Margin = P;
  l.HeadWidth = W;
  l.StemPen = std::max(H / 11, 1);
  l.StemDown = down && !whole;
  l.Stemless = NoStem;
  l.Flags = F;
  l.Dots = Dots;
  l.DotDiameter = H / 6 + 2;
  // A triplet's "3" stands on the stem's side: its band is above a stem
  // up and below a stem down.
  const int band = Tuplet && !whole ? S + 2 : 0;
  int C;
  if (!down || whole) {
    C = L + 1 + band;
    l.StemX = RightStemX(P, W, S);
    l.StemTop = band;
    l.StemBottom = C - S / 6;
  } else {
    C = H / 2 + 1 + (Tie ? S / 2 : 0);
    l.StemX = P;
    l.StemTop = S / 6 + C;
    l.StemBottom = height - band;
  }
  if (whole) C = L + 1;
  l.HeadCentreY = C;
  FinishNoteLayout(l);
  l.Height = height;
  // Tie arc measures: it ends just left of the head.
  tieWidth_ = R(1.7 * S);
  tieDepth_ = std::max(R(0.2 * S), 3);
  tieThickness_ = std::max(R(0.12 * S), 1);
  tieY_ = down ? C - S / 2 - tieDepth_ : S / 2 + C;
  setGeometry(x(), ReferenceLine - C, l.Width, height);
}

void TValDraw::LayoutRest() {
  const int S = Size;
  const float d = Duration;
  TGlyphLayout& l = layout_;
  int top = ReferenceLine - LayOutRest(l, d, S, Flags, Dots);
  int left = x();
  if (IsQuarterLike(d) && !IsHalfLike(d)) left += R(0.8 * S);
  // A triplet rest stands where the plain rest stands, the band that
  // carries its "3" above it.
  if (Tuplet) {
    const int band = R(1.3 * S);
    // With Size 10 the band is 13 and the height grows by 13; at small sizes Size + 2 is the
    // larger. Moving the top up by the band leaves the rest itself on its line.
    l.Height += std::max(S + 2, band);
    top -= band;
  }
  setGeometry(left, top, l.Width, l.Height);
}

// Draws a filled crescent: the outer curve goes out with its control points h + t away, the inner
// one comes back with them h away. A cubic curve reaches three quarters of that distance, so h = 3
// and t = 1 give 3 and 2.25 pixels. It bulges down for a stem up, and up otherwise.
void TValDraw::DrawTieArc(QPainter& p) const {
  const int T = tieWidth_, h = tieDepth_, t = tieThickness_, y0 = tieY_;
  const int sign = StemDirection == 0 ? 1 : -1;
  QPainterPath arc;
  arc.moveTo(0, y0);
  arc.cubicTo(T / 4, y0 + sign * (h + t), 3 * (T / 4), y0 + sign * (h + t), T, y0);
  arc.cubicTo(3 * (T / 4), y0 + sign * h, T / 4, y0 + sign * h, 0, y0);
  p.setPen(Qt::NoPen);
  p.setBrush(GlyphColor);
  p.drawPath(arc);
}

void TValDraw::DrawTripletMark(QPainter& p) const {
  const int S = Size;
  const TGlyphLayout& l = layout_;
  if (Rest) return;
  const int W = l.HeadWidth, P = l.Margin;
  const bool whole = IsWholeLike(Duration);
  const QFont font = MarkFont(whole ? R(0.5 * W) : R(0.7 * W));
  p.setFont(font);
  p.setPen(GlyphColor);
  if (whole) {
    const int x = R((W + P) * 0.5) + P / 2 - R(0.2 * W);
    const int y = Tie ? height() - 2 * S : height() - S - 2;
    p.drawText(QRect(x, y, width() - x, QFontMetrics(font).height()), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("3"));
    return;
  }
  // Over the stem's end: at the top above a stem up, at the bottom under a
  // stem down.
  const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("3"));
  // std::clamp needs an upper bound that is not below the lower one, hence the inner max for a
  // digit wider than the widget.
  const int x = std::clamp(l.StemX - textWidth / 2, 0, std::max(0, width() - textWidth));
  const int y = StemDirection == 1 ? height() - S - 1 : 1;
  p.drawText(QRect(x, y, width() - x, QFontMetrics(font).height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("3"));
}

void TValDraw::Render() {
  normal_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  normal_.fill(BackColor);
  {
    QPainter p(&normal_);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (Rest && Tuplet) {
      // The rest stands lower, under a band that carries the "3".
      const int shift = R(1.3 * Size);
      QImage glyph(normal_.size(), QImage::Format_ARGB32_Premultiplied);
      glyph.fill(Qt::transparent);
      {
        QPainter g(&glyph);
        DrawValueGlyph(g, layout_, GlyphColor, BackColor);
      }
      p.drawImage(0, shift, glyph);
      const int S = Size, E = layout_.Extra;
      int x;
      if (Duration == 384 || Duration == 256 || Duration == 576 || Duration == 672) x = width() - E - R(2.4 * S);
      else if (Duration >= 512) x = width() - E - R(1.8 * S);
      else x = width() - E - 2 * S;
      const QFont font = MarkFont(R(0.8 * S));
      p.setFont(font);
      p.setPen(GlyphColor);
      p.drawText(QRect(std::max(x, 0), 1, width(), QFontMetrics(font).height()), Qt::AlignLeft | Qt::AlignTop,
                 QStringLiteral("3"));
    } else {
      DrawValueGlyph(p, layout_, GlyphColor, BackColor);
      if (!Rest && Tie) DrawTieArc(p);
      if (!Rest && Tuplet) DrawTripletMark(p);
    }
  }
  pointed_ = RecolourInk(normal_, GlyphColor, BackColor, PointedColor);
  selected_ = RecolourInk(normal_, GlyphColor, BackColor, SelectedColor);
  shown_ = nullptr;
  // Leaves the widget hidden: whoever calls Render again has to show it again.
  setVisible(false);
}

void TValDraw::Show(const QImage* image) {
  shown_ = image;
  update();
}

void TValDraw::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With no image chosen the look follows Selected. That is how a pointed control falls back to
  // its proper look at the following paint.
  const QImage& image = shown_ != nullptr ? *shown_ : (Selected ? selected_ : normal_);
  p.drawImage(0, 0, image);
  // A pointed look lasts until the next paint.
  if (shown_ == &pointed_) shown_ = nullptr;
}

void TValDraw::ShowPointed() { Show(&pointed_); }
void TValDraw::Repaint() { Show(Selected ? &selected_ : &normal_); }
void TValDraw::Select() {
  Selected = true;
  Show(&selected_);
}
void TValDraw::Unselect() {
  Selected = false;
  Show(&normal_);
}

void TValDraw::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (parentWidget() != nullptr)
    if (const WindowHandle h = HandleOf(parentWidget())) SendWindowMessage(h, MsgValDrawHover, static_cast<WParam>(Tag), 0);
}

void TValDraw::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  LParam button = 0;
  if (event->button() == Qt::RightButton) button = 1;
  else if (event->button() == Qt::MiddleButton) button = 2;
  if (parentWidget() != nullptr)
    if (const WindowHandle h = HandleOf(parentWidget())) SendWindowMessage(h, MsgValDrawClick, static_cast<WParam>(Tag), button);
}

}  // namespace vocaris
