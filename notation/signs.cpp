/*
 * Builds, sizes and paints the controls at the left of a staff. A concrete clef's constructor
 * hands its values to SetClefValues, which derives the size from Interline, then shows and draws
 * the control. Screen drawing goes through a buffer and a cached glyph image, while PaintTo and
 * PrintAt render onto the painter they are given. These paths share LineOffset, TopLineY and
 * Interline, so new metrics go through SetLineMetrics, which updates the dependent values in
 * order.
 */
#include "notation/signs.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

using pixels::R;

}  // namespace

// ---------------------------------------------------------------- TSign

TSign::TSign(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TMusicControl(owner) {
  setVisible(false);
  move(left, y());
  RightEdge = left + width();
  // Staff metrics are copied as they stand; the limits apply to the passed values when there is no
  // staff.
  if (staff != nullptr) {
    Staff = staff;
    LineWidth = staff->LineWidth;
    LineSpacing = staff->LineSpacing;
    Interline = staff->Interline;
    TopLineY = staff->TopLineY;
  } else {
    ApplyLineLimits(lineSpacing, lineWidth);
    TopLineY = topLineY;
  }
}

void TSign::ApplyLineLimits(int lineSpacing, int lineWidth) {
  // The upper limits keep Interline inside its uint8_t: 250 + 5 = 255. Spacing 6 with width 3
  // becomes 6 and 1, so Interline is 7.
  lineSpacing = std::clamp(lineSpacing, 2, 250);
  lineWidth = std::clamp(lineWidth, 1, 5);
  if (lineSpacing < 8) lineWidth = 1;
  LineSpacing = static_cast<uint8_t>(lineSpacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  Interline = static_cast<uint8_t>(lineSpacing + lineWidth);
}

void TSign::RenderLines(QPainter& painter, int x0, int x1, int y0) const {
  for (int k = 0; k <= 4; ++k) painter.fillRect(QRect(x0, y0 + Interline * k, x1 - x0 + 1, LineWidth), LineColor);
}

void TSign::Draw() {
  QImage& b = EnsureBuffer();
  QPainter p(&b);
  RenderLines(p, 0, width() - 1, LineOffset);
  update();
}

void TSign::PaintTo(QPainter& canvas, int x, int y) { RenderLines(canvas, x, x + width() - 1, y + LineOffset); }

void TSign::PrintAt(QPainter& printer, int x, int y) { RenderLines(printer, x - 1, x + width(), y + LineOffset); }

void TSign::Refresh() {}

void TSign::Clear() { ClearBuffer(); }

void TSign::SetLineMetrics(int lineSpacing, int lineWidth) {
  Clear();
  ApplyLineLimits(lineSpacing, lineWidth);
}

void TSign::SetTopLine(int) {}

// ---------------------------------------------------------------- TCustomCle

TCustomCle::TCustomCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TSign(owner, staff, left, topLineY, lineSpacing, lineWidth) {}

// Call this from the concrete clef's constructor, once the fields its overrides read are set: Draw
// reaches GlyphRect by virtual call, and that is still pure while TCustomCle is being constructed.
// ClefKind and the size must be set before Draw, which returns at once unless the control is
// visible.
void TCustomCle::SetClefValues(uint8_t kind, int8_t keySignatureOffset, MusicGlyph glyph, int clefLine) {
  ClefKind = kind;
  ReferenceStep = static_cast<uint8_t>(ClefReferenceStep(kind));
  KeySignatureOffset = keySignatureOffset;
  PositionShift = static_cast<int8_t>(25 - ReferenceStep);
  glyphKind_ = glyph;
  clefLine_ = clefLine;
  UpdateGlyphOffset();
  UpdateClefSize();
  ShowControl();
  Draw();
}

void TCustomCle::UpdateClefSize() {
  // The control is nine interlines high, its top two interlines (h / 4.5) above the staff's top
  // line. Interline 10 gives h = 90, w = 44 and LineOffset = 20.
  const int h = 9 * Interline;
  const int w = R(4.4 * Interline);
  const int top = TopLineY - R(h / 4.5);
  setGeometry(x(), top, w, h);
  RightEdge = x() + w;
  LineOffset = TopLineY - top;
  // Draw checks the cached glyph by size and colour alone. Spacing 9 with width 1 and spacing 8
  // with width 2 both give Interline 10 and equal sizes, so emptying the cache here forces a new
  // rendering.
  Glyph = QImage();
}

void TCustomCle::RenderGlyph(QPainter& painter, int x, int y) const {
  RenderClefGlyph(painter, glyphKind_, GlyphRect().translated(x, y),
                  y + LineOffset + clefLine_ * Interline + LineWidth / 2.0, Interline, LineColor);
}

void TCustomCle::Draw() {
  if (!Visible()) return;
  if (Glyph.size() != size() || glyphColour_ != LineColor) {
    Glyph = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    Glyph.fill(Qt::transparent);
    QPainter g(&Glyph);
    RenderGlyph(g, 0, 0);
    glyphColour_ = LineColor;
  }
  QImage& b = EnsureBuffer();
  QPainter p(&b);
  // Source mode replaces the old pixels, so a translucent background does not build up over
  // repeated draws.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(0, 0, width(), height()), BackgroundColor);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(0, 0, Glyph);
  RenderLines(p, 0, width() - 1, LineOffset);
  update();
}

void TCustomCle::Refresh() {
  if (Visible()) Draw();
}

void TCustomCle::PaintTo(QPainter& canvas, int x, int y) {
  // The background covers just the glyph's rectangle here, whereas PrintAt whitens the whole
  // control.
  canvas.fillRect(GlyphRect().translated(x, y), BackgroundColor);
  RenderGlyph(canvas, x, y);
  TSign::PaintTo(canvas, x, y);
}

void TCustomCle::PrintAt(QPainter& printer, int x, int y) {
  printer.fillRect(QRect(x, y, width(), height()), Qt::white);
  RenderGlyph(printer, x, y);
  TSign::PrintAt(printer, x, y);
}

void TCustomCle::SetLineMetrics(int lineSpacing, int lineWidth) {
  TSign::SetLineMetrics(lineSpacing, lineWidth);
  UpdateGlyphOffset();
  // Every clef, the treble clef too, keeps its right edge and drawing in step
  // with its new size.
  UpdateClefSize();
  Refresh();
}

void TCustomCle::SetTopLine(int y) {
  TopLineY = y;
  // This is the offset UpdateClefSize uses, so a vertical move leaves LineOffset and the drawn
  // buffer valid without a redraw.
  const int top = y - R(height() / 4.5);
  move(x(), top);
  LineOffset = TopLineY - top;
}

void TCustomCle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SendWindowMessage(HandleOf(Owner()), MsgClefClick, 8, Tag);
}

// ---------------------------------------------------------------- the clefs

TSolCle::TSolCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TCustomCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  SetClefValues(2, 0, MusicGlyph::TrebleClef, 3);
}

QRect TSolCle::GlyphRect() const {
  const int h = height();
  const int top = LineSpacing / 3;
  return QRect(QPoint(3, top), QPoint(R(0.85 * 4 * Interline) - 1, R(0.85 * h) + top - 1));
}

TFaCle::TFaCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TCustomCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  ClefKind = 8;
}

QRect TFaCle::GlyphRect() const {
  const int h = height();
  // Kind 7 sits a tenth of the height lower, 9 pixels at h = 90, close to the one interline
  // between the two clefs' lines.
  const double top = ClefKind == 7 ? 0.33 : 0.23;
  const double bottom = ClefKind == 7 ? 0.69 : 0.59;
  return QRect(QPoint(3, R(top * h)), QPoint(R(0.4 * h) + 3 - 1, R(bottom * h) + 3 - 1));
}

TFaCle4::TFaCle4(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TFaCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  SetClefValues(8, 2, MusicGlyph::FClef, 1);
}

TFaCle3::TFaCle3(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TFaCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  SetClefValues(7, 4, MusicGlyph::FClef, 2);
}

TUtCle::TUtCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TCustomCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {}

// The subclasses' factors are the clef line's index less 0.3. For TUtCle1 with spacing 9 and
// Interline 10 the offset is 37 + 2 = 39, and GlyphRect covers rows 39..81. Their middle, 60, is
// the clef's line: LineOffset 20 + 4 x 10.
void TUtCle::UpdateGlyphOffset() { GlyphOffset = R(offsetFactor_ * Interline) + 2; }

QRect TUtCle::GlyphRect() const {
  int x0 = 3, a = 0, b = 0;
  // A positive a raises the top edge, a positive b the bottom one. Spacing 22 gives a = -2 and b =
  // 2, taking two rows off both ends; spacing 4 gives b = 2. Spacing 2 is tested first, or the
  // last branch would take it.
  if (LineSpacing == 2) {
    x0 = 1;
    a = 2;
  } else if (LineSpacing > 14) {
    b = LineSpacing / 11;
    a = -R(LineSpacing / 11.0);
  } else if (LineSpacing <= 6) {
    b = 10 / LineSpacing;
  }
  return QRect(QPoint(x0, GlyphOffset - a), QPoint(R(0.8 * width()) - 1, R(4.3 * Interline) + GlyphOffset - b - 1));
}

TUtCle1::TUtCle1(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TUtCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  // Set before SetClefValues, which reads it through UpdateGlyphOffset; otherwise the default 1.7
  // would place the rectangle.
  offsetFactor_ = 3.7;
  SetClefValues(3, -2, MusicGlyph::CClef, 4);
}

TUtCle2::TUtCle2(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TUtCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  offsetFactor_ = 2.7;
  SetClefValues(4, 3, MusicGlyph::CClef, 3);
}

TUtCle3::TUtCle3(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TUtCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  offsetFactor_ = 1.7;
  SetClefValues(5, 1, MusicGlyph::CClef, 2);
}

TUtCle4::TUtCle4(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TUtCle(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  offsetFactor_ = 0.7;
  SetClefValues(6, -1, MusicGlyph::CClef, 1);
}

TCustomCle* CreateClefOfKind(int kind, QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing,
                             int lineWidth) {
  switch (kind) {
    case 2: return new TSolCle(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 3: return new TUtCle1(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 4: return new TUtCle2(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 5: return new TUtCle3(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 6: return new TUtCle4(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 7: return new TFaCle3(owner, staff, left, topLineY, lineSpacing, lineWidth);
    case 8: return new TFaCle4(owner, staff, left, topLineY, lineSpacing, lineWidth);
    default: return nullptr;
  }
}

void SetSignLeft(TSign* clef, int x) {
  if (clef == nullptr) return;
  clef->move(x, clef->y());
  // RightEdge is a stored value that a plain move() leaves stale.
  clef->RightEdge = x + clef->width();
  clef->Draw();
}

void RenderClefGlyph(QPainter& painter, MusicGlyph glyph, const QRect& rect, double lineY, int interline,
                     const QColor& colour) {
  const QPainterPath path = MusicGlyphPath(glyph, interline);
  const QRectF ink = path.boundingRect();
  // Leaving here also keeps a zero ink width out of the division below.
  if (ink.isEmpty()) return;
  // The clef's own line carries the glyph's reference line; a glyph wider
  // than its rectangle is scaled down about that point.
  const double factor = std::min(1.0, rect.width() / ink.width());
  // QRect::right() is the last column inside, hence the + 1: columns 3..33 have their centre at
  // 18.5. The ink's centre is scaled before it is subtracted because the painter applies the scale
  // inside the translation.
  const double centreX = (rect.left() + rect.right() + 1) / 2.0;
  const double originX = centreX - (ink.left() + ink.width() / 2) * factor;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(originX, lineY);
  painter.scale(factor, factor);
  painter.fillPath(path, colour);
  painter.restore();
}

void StretchGlyph(const QRect& destination, QImage& target, const QImage& source) {
  if (target.isNull() || source.isNull()) return;
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(destination, source);
}

}  // namespace vocaris
