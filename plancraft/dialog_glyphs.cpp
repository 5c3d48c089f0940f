/*
 * Draws the tick or the cross on a transparent square and returns it as an icon.
 */
#include "plancraft/dialog_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vocaris::plancraft {

QIcon EditorDialogGlyph(TDialogGlyph glyph, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Coordinates and pen widths are fractions of the side, so the picture keeps its proportions at
  // any size: at 20, the tick starts at (3, 11).
  const qreal s = size;
  if (glyph == TDialogGlyph::Ok) {
    QPainterPath tick;
    tick.moveTo(0.15 * s, 0.55 * s);
    tick.lineTo(0.40 * s, 0.80 * s);
    tick.lineTo(0.85 * s, 0.22 * s);
    p.setPen(QPen(QColor(0, 128, 0), 0.16 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  } else {
    p.setPen(QPen(QColor(200, 0, 0), 0.15 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0.22 * s, 0.22 * s), QPointF(0.78 * s, 0.78 * s));
    p.drawLine(QPointF(0.78 * s, 0.22 * s), QPointF(0.22 * s, 0.78 * s));
  }
  return QIcon(pixmap);
}

}  // namespace vocaris::plancraft
