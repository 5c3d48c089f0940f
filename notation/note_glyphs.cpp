/*
 * Computes the pixel layout of single notes and rests and paints them with QPainter. Almost every
 * measure is a fraction of one glyph size g turned into whole pixels, with exceptions for
 * particular small sizes. A TGlyphLayout carries the result from layout to drawing: LayOutRest
 * fills one for a rest, while FinishNoteLayout completes one whose head, stem and flag fields are
 * already set. DrawValueGlyph then only reads it, choosing DrawRest or DrawHead with flags and
 * stem, and adds the dots last. RecolourInk works afterwards on a finished image and needs the
 * same ink and background colours it was drawn with.
 */
#include "notation/note_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"
#include "notation/glyphs.h"

namespace vocaris {

namespace {

using pixels::R;

// Scales a point given in units of g and rounds each coordinate separately, so control points land
// on whole pixels and may coincide at small sizes.
QPointF P(double kx, double ky, int g) { return QPointF(R(kx * g), R(ky * g)); }

// The three flag shapes, in a box whose top-left is the stem end.
enum class FlagShape { Single, Inner, Last };

// Builds the outline by walking the cubic in 24 steps, collecting the curve itself and a second
// edge offset along its normal, then joining the two. The shape is for an upward stem;
// DrawNoteFlags mirrors it for a downward one.
QPainterPath FlagPath(FlagShape shape, int g) {
  const int n = R(0.0943 * g);
  // The outer edge of each flag: a cubic from the stem, swinging right and
  // down to the tip.
  QPointF start, c1, c2, end;
  double stemWeight = 0;
  switch (shape) {
    case FlagShape::Single:
      start = QPointF(n, R(-0.2358 * g)), c1 = P(0, 1.3019, g), c2 = P(1.717, 0.9057, g), end = P(0.6981, 2.9151, g);
      stemWeight = 0.55;
      break;
    case FlagShape::Inner:
      start = QPointF(n, 0), c1 = P(0.1509, 0.8396, g), c2 = P(1.1698, 0.5943, g), end = P(0.9906, 2, g);
      stemWeight = 0.4;
      break;
    case FlagShape::Last:
      start = QPointF(n, R(-0.0472 * g)), c1 = QPointF(n, R(0.6981 * g)), c2 = P(1.566, 0.8679, g),
      end = P(0.8585, 2.283, g);
      stemWeight = 0.45;
      break;
  }
  // The body lies inside the curve, its weight tapering from the stem to the
  // tip but never below a pixel and a half, so that a flag is never a
  // hairline at the sizes the windows use.
  const double thick = std::max(stemWeight * g, 2.0);
  // With g 10 and a Single flag, thick is 5.5 and thin is 1.5, as 0.12 x 10 falls below the
  // minimum. Halfway along, the width is 1.5 + 4 x 0.5^1.5, about 2.9.
  const double thin = std::max(0.12 * g, 1.5);
  constexpr int kSteps = 24;
  QPolygonF outer, inner;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = double(k) / kSteps, u = 1 - t;
    const QPointF at = u * u * u * start + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end;
    QPointF d = 3 * u * u * (c1 - start) + 6 * u * t * (c2 - c1) + 3 * t * t * (end - c2);
    const double length = std::hypot(d.x(), d.y());
    // Where rounded control points coincide the derivative can vanish; straight down stands in for
    // the direction, which avoids a division by zero.
    if (length < 1e-6) d = QPointF(0, 1);
    else d /= length;
    const double w = thin + (thick - thin) * std::pow(u, 1.5);
    outer << at;
    // The inner side of a curve turning right, never left of the stem.
    const QPointF in = at + QPointF(-d.y(), d.x()) * w;
    inner << QPointF(std::max(in.x(), 0.0), in.y());
  }
  QPainterPath p;
  p.moveTo(outer.front());
  for (int k = 1; k < outer.size(); ++k) p.lineTo(outer[k]);
  // The inner edge is walked backwards so that the outline runs down one side and up the other
  // instead of crossing itself from tip to stem.
  for (int k = static_cast<int>(inner.size()) - 1; k >= 0; --k) p.lineTo(inner[k]);
  p.closeSubpath();
  // Clamping the inner edge at the stem can fold the outline over itself; winding fill keeps
  // overlaps of the same direction solid, where the default odd-even rule would leave gaps.
  p.setFillRule(Qt::WindingFill);
  return p;
}

void FillPath(QPainter& painter, const QPainterPath& path, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(path);
}

// The y argument is the dot's lower edge, so the box extends upward by the diameter. Below g 5 the
// dot shrinks to one pixel at the top left of that box, whatever the diameter.
void DrawDot(QPainter& painter, int x, int bottom, int diameter, int g, const QColor& ink) {
  if (g < 5) {
    painter.fillRect(QRect(x, bottom - diameter, 1, 1), ink);
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(QRectF(x, bottom - diameter, diameter, diameter));
}

// Large heads are drawn as curves, whole ones from g 15 and the others from g 16; smaller ones
// come from glyph images. Holes are painted in the background colour, not cut out, so a staff line
// drawn earlier does not show through them.
void DrawHead(QPainter& painter, const TGlyphLayout& l, const QColor& ink, const QColor& back) {
  const int m = l.Margin, c0 = l.HeadCentreY, g = l.Glyph, s = l.Size, W = l.HeadWidth;
  const bool whole = IsWholeLike(l.Duration);
  const bool hollow = IsHalfLike(l.Duration);
  if (whole && g >= 15) {
    QPainterPath outer;
    outer.addEllipse(QRectF(QPointF(m, c0 - g / 2), QPointF(m + W, c0 + g / 2)));
    FillPath(painter, outer, ink);
    QPainterPath hole;
    hole.moveTo(m + l.K6, c0 - l.K3);
    hole.cubicTo(m, c0 - l.K3, m + l.K6, c0 + l.K3, m + W - l.K6, c0 + l.K3);
    hole.cubicTo(m + W, c0 + l.K3, m + W - l.K6, c0 - l.K3, m + l.K6, c0 - l.K3);
    FillPath(painter, hole, back);
    return;
  }
  if (!whole && g >= 16) {
    const int c = R(s / 2.0) - (g == 17 ? 0 : 1);
    QPainterPath head;
    // The left end sits K1 below the centre and the right end K1 above it, which tilts the head up
    // to the right. The second curve is the first turned by 180 degrees about the head's centre,
    // so a change to one control point needs its counterpart changed too.
    head.moveTo(m, c0 + l.K1);
    head.cubicTo(m, c0 + l.K3, m + W, c0 + c, m + W, c0 - l.K1);
    head.cubicTo(m + W, c0 - l.K3, m, c0 - c, m, c0 + l.K1);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(ink);
    painter.drawPath(head);
    if (hollow) {
      QPainterPath hole;
      hole.moveTo(m + l.K6 - 1, c0 + l.K2);
      hole.cubicTo(m + l.K6 - 1, c0 + c - 1, m + W - l.K6, c0 + l.K4, m + W - l.K6, c0 - l.K2);
      hole.cubicTo(m + W - l.K6, c0 - c + 1, m + l.K6 - 1, c0 - l.K5, m + l.K6 - 1, c0 + l.K2);
      FillPath(painter, hole, back);
    }
    return;
  }
  if (g <= 0) return;
  // The small heads: the engraved head in the box of its size band. Under a
  // stem on the right the head reaches the stem, so the two join.
  const QSize box = SmallHeadBox(g, whole);
  // Only a whole head takes its size from the box; black and half heads use the layout's HeadWidth
  // and Size, which keeps them in step with the stem position.
  int w = whole ? box.width() - 2 : W;
  if (!whole && !l.Stemless && !l.StemDown) w = std::max(w, l.StemX + l.StemPen - m);
  const int h = whole ? box.height() : s;
  const MusicGlyph glyph = whole ? MusicGlyph::WholeHead : (hollow ? MusicGlyph::HalfHead : MusicGlyph::BlackHead);
  QImage head = MusicGlyphImage(glyph, w, h, ink);
  if (hollow) {
    // The font's hole is transparent: give it the background colour, so a
    // head drawn over a line shows its hole.
    QImage filled(head.size(), QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::transparent);
    QPainter p(&filled);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawEllipse(QRectF(w * 0.2, h * 0.2, w * 0.6, h * 0.6));
    p.drawImage(0, 0, head);
    p.end();
    head = filled;
  }
  painter.drawImage(m, c0 - h / 2 - (h % 2 == 0 ? 0 : 0), head);
}

// Smoothing is switched off for the bars of whole and half rests so that their edges stay on full
// pixels, and switched on again at the end because the dots follow. Whole is tested before half,
// since LayOutRest treats whole durations as a case within IsHalfLike.
void DrawRest(QPainter& painter, const TGlyphLayout& l, const QColor& ink) {
  const int g = l.Glyph, m = l.Margin;
  const float d = l.Duration;
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (IsWholeLike(d)) {
    const int h = R(0.5 * g);
    // A QRect made from two points includes both corners, hence the -1. With g 10 and margin 1 the
    // block covers columns 6 to 19 and rows 0 to 4, hanging from the line on row 0.
    painter.fillRect(QRect(QPoint(h + m, 0), QPoint(h + m + R(1.4 * g) - 1, h - 1)), ink);
    painter.fillRect(QRect(m, 0, R(2.4 * g) + 1, 1), ink);
  } else if (IsHalfLike(d)) {
    const int a = R(0.5 * g) - 1, b = R(0.4 * g);
    // The half rest stands on its line: with g 10 the block fills rows 4 to 7 and the line lies on
    // row 7, the block's last row. LayOutRest repeats the same a and b, so both places must change
    // together.
    painter.fillRect(QRect(QPoint(a + m, b), QPoint(a + m + R(1.4 * g) - 1, a + b - 1)), ink);
    painter.fillRect(QRect(m, a + b - 1, R(2.4 * g) - m + 1, 1), ink);
  } else if (IsQuarterLike(d)) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawQuarterRest(painter, 0, 0, g, ink);
  } else {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Width less Extra is the right edge of the glyph without its dot room, which is where the
    // slanted stroke starts.
    DrawShortRest(painter, l.Width - l.Extra, g, l.Flags, ink);
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
}

}  // namespace

// Sizes 11 and 13 have fixed widths of 13 and 15, wider than the 12.1 and 14.3 that the general
// factor 1.1 gives.
int NoteHeadWidth(int g, bool whole) {
  if (whole) return R(g * 1.55);
  if (g == 7 || g == 12 || g == 16) return R(g * 1.2);
  if (g == 11) return 13;
  if (g == 13) return 15;
  return R(g * 1.1);
}

// Starts at the head's right edge and corrects it for certain sizes. With margin 1, g 12 and a
// head 14 wide, the stem goes to 1 + 14 - 1 = 14.
int RightStemX(int margin, int headWidth, int g) {
  int x = margin + headWidth;
  if (g == 3 || g == 9) x += 1;
  else if (g == 6 || g == 8 || g == 12) x -= 1;
  else if (g == 15) x += 3;
  return x;
}

// Derives the width, the dot placement and the head's curve constants. Duration, Glyph, Size,
// Margin, HeadWidth, Extra, Dots, Flags, WithFlags, StemDown, StemX, HeadCentreY and DotDiameter
// must be set first, because all of them are read here.
void FinishNoteLayout(TGlyphLayout& l) {
  const int g = l.Glyph, s = l.Size, m = l.Margin, W = l.HeadWidth, E = l.Extra, dots = l.Dots, F = l.Flags;
  const bool whole = IsWholeLike(l.Duration);
  const bool flagged = F > 0 && l.WithFlags;
  const bool down = l.StemDown;
  if (!flagged) {
    // The product is formed before the halving, so an odd head width loses at most half a pixel.
    // One dot, W 11, margin 1 and no Extra give 11 + 1 + 11 + 3 = 26.
    l.Width = (dots + 1) * W / 2 + m + W + E + 3;
  } else {
    const int u = dots == 0 ? R(0.4 * g) : R(0.1 * g) + (W / 5) * (dots - 1);
    if (down) l.Width = R(0.2 * g) + u + m + E + W + R(0.56 * g) * dots + 3;
    else l.Width = R(0.91 * g) + u + m + W + (F > 1 ? R(0.1 * g) : 0) + E + 4;
  }
  int dotX = m + W + (dots > 0 ? W / 5 : 0) + 3;
  if (g == 15) dotX += 3;
  if (l.Duration > 1536 && g < 10) dotX += 3;
  // Only an upward stem has its flags at the top right, in the way of the dots; with a downward
  // stem they hang from the lower end.
  if (!down && flagged) dotX = std::max(dotX, l.StemX + R(0.9 * g));  // clear of the flag
  l.DotX = dotX;
  l.DotSpacing = W / 2;
  // Dots moved clear of a flag keep their room: the last one stays whole.
  if (dots > 0) l.Width = std::max(l.Width, dotX + (dots - 1) * l.DotSpacing + l.DotDiameter + 2);
  // The dot stands in the space above the head's line.
  l.DotBottom = l.HeadCentreY - s / 4;
  l.K1 = g == 6 ? 1 : R(s * 0.129);
  // For a whole head K6 and K3 are the inset and half height of the hole's control points. For
  // other heads K3 shapes the outer curve, while K2, K4, K5 and K6 shape the hole of a half head.
  if (whole) {
    l.K6 = R(W * 0.4045);
    l.K3 = R(s * 0.4107) - 1;
  } else {
    l.K2 = R(s * 0.259);
    switch (g) {
      case 4: l.K3 = 4; break;
      case 5: case 6: l.K3 = 5; break;
      case 10: l.K3 = 7; break;
      case 11: l.K3 = 8; break;
      case 12: l.K3 = 9; break;
      case 13: case 14: l.K3 = 10; break;
      case 15: l.K3 = 11; break;
      case 16: l.K3 = R(s * 0.71); break;
      case 18: l.K3 = R(s * 0.745); break;
      case 20: l.K3 = 16; break;
      default: l.K3 = R(s * 0.768); break;
    }
    l.K4 = l.K5 = R(s * 0.16);
    l.K6 = R(W * 0.08) + 1;
  }
}

// Resets the whole layout first, so anything a caller stored in it earlier is lost. Extra is the
// part of Width set aside to the right of the glyph. The returned rise is 0 for a whole rest, and
// for a half rest the row just below its line.
int LayOutRest(TGlyphLayout& l, float d, int g, int flags, int dots) {
  l = TGlyphLayout{};
  l.Duration = d;
  l.Rest = true;
  l.Glyph = l.Size = g;
  l.Margin = 1;
  l.Flags = flags;
  l.Dots = dots;
  l.DotDiameter = g / 6 + 2;
  int rise = 0, E;
  if (IsHalfLike(d)) {
    E = 2 * g + (dots > 1 ? R(0.5 * g) * (dots - 1) : 0);
    l.Width = R(1.5 * g) + E;
    l.Height = R(3.5 * g);
    l.DotSpacing = R(0.85 * g);
    l.DotX = std::max(l.Margin + R(2.1 * g), 2);
    if (IsWholeLike(d)) {
      // The whole rest hangs from the line.
      l.DotBottom = R(0.5 * g);
    } else {
      const int a = R(0.5 * g) - 1, b = R(0.4 * g);
      rise = a + b;
      l.DotBottom = a + R(0.18 * g);
    }
  } else if (IsQuarterLike(d)) {
    E = dots == 2 ? R(1.2 * g) : (dots == 1 ? g : 0);
    l.Width = R(1.5 * g) + E;
    l.Height = R(3.5 * g);
    rise = R(1.35 * g);
    l.DotSpacing = g;
    l.DotX = std::max(l.Width + R(0.02 * g) - E, 2);
    l.DotBottom = R(1.17 * g);
  } else {
    E = dots == 2 ? R(1.2 * g) : (dots == 1 ? R(0.8 * g) : R(0.9 * g));
    l.Width = flags * R(0.283 * g) + R(1.14 * g) + E;
    l.Height = R(1.8 * g) + g * flags;
    rise = R(0.8 * g);
    l.DotSpacing = g;
    l.DotX = std::max(l.Width + (dots == 2 ? R(0.4 * g) : R(0.5 * g)) - E, 2);
    l.DotBottom = R(0.5 * g);
  }
  // The last dot is drawn whole, clear of the glyph's right edge: the second
  // dot of a double-dotted rest would otherwise fall outside.
  if (dots > 0) {
    // A double-dotted quarter rest at g 10 has Width 27, Extra 12 and DotX 15, so its dots need 15
    // + 10 + 3 + 1 = 29 and the room is 2. Width and Extra grow by the same amount because
    // DrawRest relies on their difference.
    const int room = l.DotX + (dots - 1) * l.DotSpacing + l.DotDiameter + 1 - l.Width;
    if (room > 0) l.Width += room, E += room;
  }
  l.Extra = E;
  return rise;
}

// Sizes are grouped in bands, mostly of two, that share a box. The whole-note widths include two
// pixels that DrawHead takes off again.
QSize SmallHeadBox(int g, bool whole) {
  if (whole) {
    if (g <= 4) return {8, 4};
    if (g <= 6) return {11, 6};
    if (g <= 8) return {14, 8};
    if (g <= 10) return {17, 10};
    if (g <= 12) return {20, 12};
    return {22, 14};
  }
  if (g <= 4) return {5, 3};
  if (g <= 6) return {7, 5};
  if (g <= 8) return {9, 7};
  if (g <= 10) return {12, 9};
  if (g <= 12) return {14, 11};
  if (g <= 14) return {16, 13};
  return {20, 15};
}

// Stacks the flags from the free end of the stem towards the head, with Last nearest the head.
// Three flags at g 10 have a step of 8 + 2 = 10 and so sit at offsets 0, 10 and 20. Zero or fewer
// flags draw nothing.
void DrawNoteFlags(QPainter& painter, int flags, int g, int stemX, int stemTop, int stemBottom, bool stemDown,
                   const QColor& ink) {
  if (flags <= 0) return;
  const int step = R(0.81 * g) + 2;
  auto place = [&](FlagShape shape, int offset) {
    const bool single = shape == FlagShape::Single;
    const int o = (single ? (g < 11 || g > 15) : g >= 16) ? R(0.08 * g) : 0;
    QTransform t;
    // The negative y scale flips the flag upward from the stem's lower end. The x scale stays
    // positive, so flags point right for both stem directions.
    if (stemDown) t = QTransform(1, 0, 0, -1, stemX - o, stemBottom - offset);
    else t = QTransform(1, 0, 0, 1, stemX - o, stemTop + offset);
    FillPath(painter, t.map(FlagPath(shape, g)), ink);
  };
  if (flags == 1) {
    place(FlagShape::Single, 0);
    return;
  }
  for (int k = 0; k < flags - 1; ++k) place(FlagShape::Inner, k * step);
  place(FlagShape::Last, (flags - 1) * step);
}

// Traces one closed outline from the top, down to the lower hook and back up. It passes through
// (0.9717, 2.3396) twice, where the hook joins the body, so those two points must stay equal.
void DrawQuarterRest(QPainter& painter, int x, int y, int g, const QColor& ink) {
  QPainterPath p;
  auto at = [&](double kx, double ky) { return QPointF(x + R(kx * g), y + R(ky * g)); };
  p.moveTo(at(0.2358, 0));
  p.cubicTo(at(0.8019, 0.6981), at(0.3302, 1.2264), at(0.066, 1.2453));
  p.lineTo(at(0.9717, 2.3396));
  p.cubicTo(at(0, 1.3679), at(-0.3962, 2.4906), at(0.5849, 3.0849));
  p.lineTo(at(0.6132, 3.0283));
  p.cubicTo(at(0.2642, 2.5849), at(0.283, 2.0849), at(0.9717, 2.3396));
  p.lineTo(at(1, 2.3019));
  p.cubicTo(at(0.4811, 1.5), at(0.4717, 1.4528), at(1.0849, 0.8585));
  p.lineTo(at(0.3868, 0));
  p.closeSubpath();
  p.setFillRule(Qt::WindingFill);
  FillPath(painter, p, ink);
}

// Draws one slanted stroke from its top right at topX down to the left, then a ball with a tail
// for each flag. More flags make the stroke both longer and wider, and LayOutRest allows for that
// in Width and Height.
void DrawShortRest(QPainter& painter, int topX, int g, int flags, const QColor& ink) {
  if (flags <= 0) return;
  const int t = g < 7 ? R(0.12 * g) : R(0.06 * g);
  const int x0 = topX + (g == 10 ? 1 : 0);
  const double r = (g == 10 || g == 17) ? 0.25 : 0.22;
  const int x1 = x0 - R(g * (flags * r + 0.39));
  const int y1 = R(((flags - 1) * 0.9 + 1.8) * g) + t;
  const int pen = std::max(R(0.1 * g), 1);
  painter.setPen(QPen(ink, pen, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(x0, 2 * t), QPointF(x1, y1));
  const int reach = R(1.0377 * g);
  const int ball = std::max(R(0.528 * g), 2);
  for (int k = 1; k <= flags; ++k) {
    const int y = k == 1 ? t : (k - 1) * g;
    // Where the stroke passes on that row.
    const double along = y1 == 2 * t ? 0.0 : double(y - 2 * t) / double(y1 - 2 * t);
    // Lower balls follow the slant. With g 10 and two flags, the second ball's row is about a
    // third of the way down the stroke, so it sits about 3 pixels further left than the first.
    const int strokeX = k == 1 ? x0 : R(x0 + (x1 - x0) * along);
    const int hx = strokeX - reach - (k == 1 ? 0 : pen / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(hx, y, ball, ball));
    // Below g 7 a straight one-pixel line replaces the curved tail. Both end one reach to the
    // right of the ball's left edge, which is where the stroke passes.
    if (g < 7) {
      painter.setPen(QPen(ink, 1));
      painter.drawLine(QPointF(hx, y + R(0.283 * g)), QPointF(hx + reach, y + R(0.09 * g) / 2));
    } else {
      QPainterPath tail;
      auto at = [&](double kx, double ky) { return QPointF(hx + R(kx * g), y + R(ky * g)); };
      tail.moveTo(at(0, 0.283));
      tail.cubicTo(at(0, 0.8208), at(0.8774, 0.7264), at(1.0377, 0.09));
      tail.cubicTo(at(0.6132, 0.5849), at(0.4339, 0.5094), at(0.4717, 0.415));
      tail.closeSubpath();
      FillPath(painter, tail, ink);
    }
  }
}

// Expects a completed layout. The saved painter state is restored at the end, so the pens, brushes
// and smoothing set by the helpers do not reach the caller.
void DrawValueGlyph(QPainter& painter, const TGlyphLayout& l, const QColor& ink, const QColor& back) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (l.Rest) {
    DrawRest(painter, l, ink);
  } else {
    DrawHead(painter, l, ink, back);
    if (!l.Stemless && !IsWholeLike(l.Duration)) {
      if (l.WithFlags)
        DrawNoteFlags(painter, l.Flags, l.Glyph, l.StemX, l.StemTop, l.StemBottom, l.StemDown, ink);
      // The half-pixel offset centres the stem on its column: a pen of 1 covers exactly column
      // StemX.
      painter.fillRect(QRectF(l.StemX + 0.5 - l.StemPen / 2.0, l.StemTop, l.StemPen, l.StemBottom - l.StemTop),
                       ink);
    }
  }
  for (int k = 0; k < l.Dots; ++k) DrawDot(painter, l.DotX + k * l.DotSpacing, l.DotBottom, l.DotDiameter, l.Glyph, ink);
  painter.restore();
}

// Projects each pixel onto the line from ink to background to find its background share t, then
// mixes the new colour with the background in that proportion. With black ink on white, a grey of
// 128 has t of about 0.5 and becomes (255, 128, 128) when recoloured red. Alpha is kept.
QImage RecolourInk(const QImage& image, const QColor& ink, const QColor& back, const QColor& colour) {
  // The straight-alpha format matters: premultiplied channels are scaled down by alpha, which
  // would distort the share measured at soft edges. The input image stays unchanged, as scanLine
  // detaches any shared data.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const double ir = ink.red(), ig = ink.green(), ib = ink.blue();
  const double dr = back.red() - ir, dg = back.green() - ig, db = back.blue() - ib;
  const double span = dr * dr + dg * dg + db * db;
  for (int y = 0; y < out.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = line[x];
      if (qAlpha(px) == 0) continue;
      // How much of the pixel is background: a head's hole and the blend at
      // its edge keep their share of it.
      double t = 0;
      // If ink and background are the same colour the span is 0; t then stays 0 and every visible
      // pixel takes the new colour.
      if (span > 0)
        t = std::clamp(((qRed(px) - ir) * dr + (qGreen(px) - ig) * dg + (qBlue(px) - ib) * db) / span, 0.0, 1.0);
      const auto mix = [t](int a, int b) { return static_cast<int>(a * (1 - t) + b * t + 0.5); };
      line[x] = qRgba(mix(colour.red(), back.red()), mix(colour.green(), back.green()),
                      mix(colour.blue(), back.blue()), qAlpha(px));
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace vocaris
