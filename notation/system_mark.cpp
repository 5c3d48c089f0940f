/*
 * Places and paints the mark that joins a system of staves. Place stores the geometry in the
 * parent's coordinates and sizes the widget around it; paintEvent shifts the painter back to those
 * coordinates and calls PaintTo, which can also draw on another painter.
 */
#include "notation/system_mark.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vocaris {

TSystemMark::TSystemMark(QWidget* owner) : QWidget(owner) { setAttribute(Qt::WA_TransparentForMouseEvents); }

int TSystemMark::WidthFor(TKind kind, int interline) {
  switch (kind) {
    case TKind::Brace: return std::max(6, interline * 2);
    case TKind::Bracket: return std::max(5, interline * 3 / 2);
    default: return 2;
  }
}

void TSystemMark::Place(TKind kind, int lineX, int topLineY, int bottomLineY, int interline, int lineWidth) {
  Kind = kind;
  TopLineY = topLineY;
  BottomLineY = bottomLineY;
  Interline = std::max(2, interline);
  LineWidth = std::max(1, lineWidth);
  // The extra Interline lies right of the system line and leaves room for the bracket's hooks,
  // which reach over the staves.
  const int w = WidthFor(kind, Interline) + Interline;
  const int margin = Interline;  // the bracket's hooks stand above and below the staves
  setGeometry(lineX - WidthFor(kind, Interline), topLineY - margin, w, bottomLineY - topLineY + 2 * margin + 1);
  update();
}

void TSystemMark::PaintTo(QPainter& p, int lineX) const {
  const int top = TopLineY;
  // Adding LineWidth takes in the thickness of the last staff line: lines at 100 and 140 with
  // width 2 give h = 42, rows 100..141.
  const int bottom = BottomLineY + LineWidth;
  const int h = bottom - top;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(QRect(lineX, top, LineWidth, h), Ink);
  const double s = Interline;
  if (Kind == TKind::Brace) {
    // Two mirrored strokes, thick in their middle, meeting in a point.
    const double right = lineX - 0.3 * s;
    const double w = 1.5 * s;
    const double left = right - w;
    const double mid = top + h / 2.0;
    QPainterPath path;
    path.moveTo(right, top);
    path.cubicTo(left - 0.1 * w, top + 0.05 * h, right - 0.1 * w, mid - 0.1 * h, left, mid);
    path.cubicTo(right + 0.25 * w, mid - 0.08 * h, left + 0.35 * w, top + 0.06 * h, right, top);
    path.moveTo(right, bottom);
    path.cubicTo(left - 0.1 * w, bottom - 0.05 * h, right - 0.1 * w, mid + 0.1 * h, left, mid);
    path.cubicTo(right + 0.25 * w, mid + 0.08 * h, left + 0.35 * w, bottom - 0.06 * h, right, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawPath(path);
  } else if (Kind == TKind::Bracket) {
    // A thick line left of the system line, its ends hooked towards the staves.
    const double thick = std::max(2.0, 0.5 * s);
    const double x = lineX - 0.4 * s - thick;
    p.fillRect(QRectF(x, top - 0.3 * s, thick, h + 0.6 * s), Ink);
    QPainterPath hooks;
    // The sign mirrors one hook shape: -1 bends it upward at the top, 1 downward at the bottom.
    for (const int sign : {-1, 1}) {
      const double y = sign < 0 ? top - 0.3 * s : bottom + 0.3 * s;
      hooks.moveTo(x, y);
      hooks.cubicTo(x + 0.6 * s, y, x + 1.1 * s, y + sign * 0.2 * s, x + 1.4 * s, y + sign * 0.8 * s);
      hooks.cubicTo(x + 1.0 * s, y + sign * 0.1 * s, x + 0.6 * s, y - sign * 0.35 * s, x, y - sign * 0.35 * s);
      hooks.closeSubpath();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawPath(hooks);
  }
  p.restore();
}

void TSystemMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Undoes the widget's own offset. Adding WidthFor reverses the subtraction in Place: a brace at
  // lineX 100 with Interline 10 has x() = 80, and 80 + 20 = 100. Changing Kind or Interline
  // without calling Place would shift the line.
  p.translate(-x(), -y());
  PaintTo(p, x() + WidthFor(Kind, Interline));
}

}  // namespace vocaris
