/*
 * Keeps a list of ARGB colours with a text form for storage, and paints small symbols with a
 * QPainter. The setters change only stops that exist, so a set has to be filled by AddColors or
 * FromValues before colours can be stored in it. A symbol's geometry is worked out first, as a
 * rectangle, three points or a path, and then goes to FillPath, which fills it and puts the
 * painter's state back. DrawGlowFrame strokes outlines instead and saves the painter itself.
 */
#include "controls/button_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris {

// The returned reference points into the vector, so use it at once: the next AddColor may move the
// items.
TButtonColorElement& TButtonColorCollection::AddColor() {
  TButtonColorElement e;
  e.OwnerControl = OwnerControl;
  items_.push_back(e);
  items_.back().ColorIndex = Count() - 1;
  return items_.back();
}

void TButtonColorCollection::AddColors(int count) {
  for (int i = 0; i < count; ++i) AddColor();
}

ARGB TButtonColorCollection::GetColor(int index) const {
  return index >= 0 && index < Count() ? items_[index].Color : 0;
}

void TButtonColorCollection::SetColor(int index, ARGB color) {
  if (index >= 0 && index < Count()) items_[index].Color = color;
}

void TButtonColorCollection::SetAlpha(int index, uint8_t alpha) {
  // The qualified name reaches the free function, which this method's own name hides inside the
  // class.
  if (index >= 0 && index < Count()) items_[index].Color = vocaris::SetAlpha(items_[index].Color, alpha);
}

void TButtonColorCollection::SetColorQuiet(int index, ARGB color) { SetColor(index, color); }

// The number of stops stays as it is: three stops assigned from five take the first three, and
// five assigned from three keep their last two.
void TButtonColorCollection::AssignColors(const TButtonColorCollection& source) {
  for (int i = 0; i < std::min(Count(), source.Count()); ++i) items_[i].Assign(source.items_[i]);
}

QString TButtonColorCollection::ColorToText(ARGB color) {
  return QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// `color` is written only when the result is true. A negative int keeps its bits, so -1 reads as
// FFFFFFFF.
bool TButtonColorCollection::ColorFromValue(const QVariant& value, ARGB& color) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
      color = static_cast<ARGB>(value.toUInt());
      return true;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      color = static_cast<ARGB>(value.toULongLong() & 0xFFFFFFFFu);
      return true;
    case QMetaType::QString: {
      bool ok = false;
      // Parsed as 64 bits and cut afterwards: 1FF00FF00 gives FF00FF00. Empty text fails.
      const qulonglong v = value.toString().trimmed().toULongLong(&ok, 16);
      if (!ok) return false;
      color = static_cast<ARGB>(v & 0xFFFFFFFFu);
      return true;
    }
    default:
      return false;
  }
}

QStringList TButtonColorCollection::ToTexts() const {
  QStringList texts;
  for (const TButtonColorElement& e : items_) texts << ColorToText(e.Color);
  return texts;
}

// Replaces the whole set. A value that cannot be read adds no stop, so later ones move down: of
// three values with a bad second, the third becomes stop 1.
void TButtonColorCollection::FromValues(const QVariantList& values) {
  items_.clear();
  for (const QVariant& v : values) {
    ARGB c = 0;
    if (!ColorFromValue(v, c)) continue;
    AddColor().Color = c;
  }
}

namespace {

// Fills a path in a colour with antialiasing, leaving the painter as it was.
void FillPath(QPainter& g, const QPainterPath& path, ARGB color) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.fillPath(path, ArgbToQColor(color));
  g.restore();
}

}  // namespace

void FillSymbolRect(const QRectF& rect, QPainter& g, ARGB color) {
  QPainterPath p;
  p.addRect(rect);
  FillPath(g, p, color);
}

void FillStopSymbol(QPainter& g, ARGB color, float x, float y, float w, float h) {
  FillSymbolRect(QRectF(x, y, w, h), g, color);
}

void FillPlaySymbol(QPainter& g, ARGB color, float x, float y, float w, float h) {
  FillTriangle({QPointF(x, y), QPointF(x, y + h), QPointF(x + w, y + h / 2)}, g, color);
}

void FillTriangle(const std::array<QPointF, 3>& points, QPainter& g, ARGB color) {
  QPainterPath p(points[0]);
  p.lineTo(points[1]);
  p.lineTo(points[2]);
  p.closeSubpath();
  FillPath(g, p, color);
}

// The coordinate across the arrow's axis is the middle of the box.
bool ArrowPoints(int direction, std::array<QPointF, 3>& points, float x, float y, float w, float h) {
  // The first point is the tip, the other two the ends of the base, and the triangle is centred
  // along its axis. For direction 0 in a 100 x 100 box at the origin, L is 70 and d is min(30, 24)
  // = 24, so the tip is at x = 62 and the base at 38.
  const double cx = x + w / 2.0, cy = y + h / 2.0;
  switch (direction) {
    case 0:
    case 2: {
      const double L = 0.7 * h, d = std::min(0.3 * h, 0.24 * w);
      const double ax = direction == 0 ? x + (w + d) / 2 : x + (w - d) / 2;
      const double bx = direction == 0 ? ax - d : ax + d;
      points = {QPointF(ax, cy), QPointF(bx, cy - L / 2), QPointF(bx, cy + L / 2)};
      return true;
    }
    case 1:
    case 3: {
      const double L = 0.7 * w, d = std::min(0.3 * w, 0.24 * h);
      const double ay = direction == 1 ? y + (h + d) / 2 : y + (h - d) / 2;
      const double by = direction == 1 ? ay - d : ay + d;
      points = {QPointF(cx, ay), QPointF(cx - L / 2, by), QPointF(cx + L / 2, by)};
      return true;
    }
    default:
      return false;
  }
}

void FillArrow(int direction, QPainter& g, ARGB color, float x, float y, float w, float h) {
  std::array<QPointF, 3> p;
  if (ArrowPoints(direction, p, x, y, w, h)) FillTriangle(p, g, color);
}

bool ArrowBarPoints(int direction, QRectF& bar, std::array<QPointF, 3>& points, float x, float y, float w,
                    float h) {
  // This has to come first, because the switch below handles direction 3 in its default case. On
  // false neither output is written.
  if (direction < 0 || direction > 3) return false;
  const bool vertical = direction == 1 || direction == 3;
  const double T = vertical ? 0.1 * w : 0.1 * h;
  const double L = vertical ? 0.7 * w : 0.7 * h;
  const double D = std::sqrt(double(w) * w + double(h) * h);
  const double d = vertical ? std::min(2.99 * T, 0.24 * h) : std::min(2.99 * T, 0.24 * w);
  const double cx = x + w / 2.0, cy = y + h / 2.0;
  switch (direction) {
    case 0: {
      // In a 100 x 100 box at the origin T is 10 and D about 141.4, so the bar starts at x = 58.5.
      // The tip lies 0.2 * T = 2 before it at 56.5, and the base 24 further back at 32.5.
      bar = QRectF(x + w / 2.0 + 0.06 * D, y + (h - L) / 2, T, L);
      const double ax = bar.x() - 0.2 * T;
      points = {QPointF(ax, cy), QPointF(ax - d, cy - L / 2), QPointF(ax - d, cy + L / 2)};
      break;
    }
    case 1: {
      bar = QRectF(x + (w - L) / 2, y + h / 2.0 + 0.06 * D, L, T);
      const double ay = bar.y() - 0.2 * T;
      points = {QPointF(cx, ay), QPointF(cx - L / 2, ay - d), QPointF(cx + L / 2, ay - d)};
      break;
    }
    case 2: {
      bar = QRectF(x + w / 2.0 - 0.06 * D, y + (h - L) / 2, T, L);
      const double ax = bar.x() + 1.2 * T;
      points = {QPointF(ax, cy), QPointF(ax + d, cy - L / 2), QPointF(ax + d, cy + L / 2)};
      break;
    }
    default: {
      bar = QRectF(x + (w - L) / 2, y + h / 2.0 - 0.08 * D, L, T);
      const double ay = bar.y() + 1.2 * T;
      points = {QPointF(cx, ay), QPointF(cx - L / 2, ay + d), QPointF(cx + L / 2, ay + d)};
      break;
    }
  }
  return true;
}

void FillArrowBar(int direction, QPainter& g, ARGB color, float x, float y, float w, float h) {
  QRectF bar;
  std::array<QPointF, 3> p;
  if (!ArrowBarPoints(direction, bar, p, x, y, w, h)) return;
  FillSymbolRect(bar, g, color);
  FillTriangle(p, g, color);
}

// Draws nested square outlines of side w, fading inwards; the height plays no part. For w = 50
// there are 5 outlines, the step is 46 and the alphas run 255, 209, 163, 117, 71. A width that
// rounds to no outline returns before the division by n.
void DrawGlowFrame(QPainter& g, ARGB color, float x, float y, float w, float /*h*/) {
  const int n = static_cast<int>(Round(w / 10.0));
  if (n <= 0) return;
  const uint8_t step = static_cast<uint8_t>(Round(230.0 / n));
  const int side = static_cast<int>(Round(w));
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(Qt::NoBrush);
  uint8_t alpha = 255;
  for (int i = 0; i < n; ++i) {
    QPen pen(ArgbToQColor(SetAlpha(color, alpha)), 1);
    pen.setJoinStyle(Qt::MiterJoin);
    g.setPen(pen);
    const double s = side - 2 * i - 1;
    // Centred on the pixel grid so that each outline is one crisp pixel wide.
    g.drawRect(QRectF(x + i + 0.5, y + i + 0.5, s, s));
    alpha = static_cast<uint8_t>(255 - (((i + 1) * step) % 256));
  }
  g.restore();
}

namespace {

// Fractions of the box's width and height, in drawing order. Points 0, 3, 6, 7, 10, 13 and 14 lie
// on the outline and the others are Bezier control points. The last equals the first, which closes
// the shape.
constexpr double kTick[15][2] = {
    {0.9, 0.05},
    {0.794314381, 0.220735786},
    {0.494983278, 0.683946488},
    {0.397993311, 0.923076923},
    {0.311036789, 0.698996656},
    {0.168896321, 0.441471572},
    {0.016722408, 0.381270903},
    {0.080267559, 0.361204013},
    {0.205685619, 0.401337793},
    {0.349498328, 0.637123746},
    {0.39632107, 0.804347826},
    {0.434782609, 0.608695652},
    {0.638795987, 0.222408027},
    {0.82, 0.05},
    {0.9, 0.05},
};

// The tick's outline; control points move right by `shift`.
QPainterPath TickPath(float x, float y, float w, float h, double shift) {
  // The shift is in pixels and does not scale with the box. Outline points ignore it, so only the
  // curves between them move.
  auto P = [&](int i, bool control) {
    return QPointF(x + kTick[i][0] * w + (control ? shift : 0.0), y + kTick[i][1] * h);
  };
  QPainterPath p(P(0, false));
  p.cubicTo(P(1, true), P(2, true), P(3, false));
  p.cubicTo(P(4, true), P(5, true), P(6, false));
  p.lineTo(P(7, false));
  p.cubicTo(P(8, true), P(9, true), P(10, false));
  p.cubicTo(P(11, true), P(12, true), P(13, false));
  p.lineTo(P(14, false));
  return p;
}

constexpr int kPassShift[4] = {0, 1, 3, 6};

}  // namespace

void FillTickSymbol(QPainter& g, ARGB color, float x, float y, float w, float h) {
  FillPath(g, TickPath(x, y, w, h, 0), color);
}

void FillApplySymbol(QPainter& g, ARGB color, uint8_t alpha, float x, float y, float w, float h) {
  // `alpha` replaces the colour's own. The passes overlap, so translucent ink builds up: where
  // four passes of alpha 128 meet, the cover is about 94 per cent, and it is thinner where fewer
  // reach.
  const ARGB c = SetAlpha(color, alpha);
  for (int k = 0; k < 4; ++k) FillPath(g, TickPath(x, y, w, h, kPassShift[k]), c);
}

void FillCancelSymbol(QPainter& g, ARGB color, uint8_t alpha, float x, float y, float w, float h) {
  const ARGB c = SetAlpha(color, alpha);
  for (int k = 0; k < 4; ++k) {
    const double xs = x + kPassShift[k];
    // Each stroke is a closed sliver between two opposite corners, out along one curve and back
    // along another. The corners use x and not xs, so they stay put while the passes shift the
    // curves.
    QPainterPath a(QPointF(x + w, y));
    a.cubicTo(QPointF(xs + 0.93865 * w, y + 0.64331 * h), QPointF(xs + 0.08589 * w, y + 0.75796 * h),
              QPointF(x, y + h));
    a.cubicTo(QPointF(xs + k + 0.14724 * w, y + 0.56051 * h), QPointF(xs + k + 0.66258 * w, y + 0.55414 * h),
              QPointF(x + w, y));
    a.closeSubpath();
    a.setFillRule(Qt::OddEvenFill);
    FillPath(g, a, c);
    QPainterPath b(QPointF(x, y));
    b.cubicTo(QPointF(xs + 0.45399 * w, y), QPointF(xs + 0.43558 * w, y + 0.78344 * h), QPointF(x + w, y + h));
    b.cubicTo(QPointF(xs + 0.66258 * w, y + 0.71975 * h), QPointF(xs + 0.55215 * w, y - 0.06369 * h),
              QPointF(x, y));
    b.closeSubpath();
    b.setFillRule(Qt::OddEvenFill);
    FillPath(g, b, c);
  }
}

}  // namespace vocaris
