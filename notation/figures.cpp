/*
 * Draws time-signature figures as filled vector shapes from coordinates given in units of the
 * size. The digits 2 to 9 come from a font outline that is fitted once, cached, then scaled for
 * each drawing; 0 and 1 are built from fixed proportions, each passed through R, and the
 * common-time sign is a fixed path. The width table serves both the fitting and FigureWidth, so
 * spacing and ink stay in step.
 */
#include "notation/figures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <array>

#include "foundation/numbers.h"
#include "notation/glyphs.h"

namespace vocaris {

namespace {

// Advance widths in sizes, indexed by figure; entry 10 is the common-time sign. Figure 4 at size
// 10 gives 14.757 before R.
constexpr std::array<double, 11> kWidths = {1.6161, 1.1122, 1.5096, 1.3271, 1.4757, 1.3628,
                                            1.4615, 1.5,    1.4425, 1.4615, 1.5972};
// Height of a digit, in sizes (the foot of the figure 1).
constexpr double kDigitHeight = 1.8469;

using pixels::R;

// The digit's outline in sizes, fitted into its box (ink from 4 % to 96 % of
// the advance width, from the top down to the digit height). The engraved
// time-signature digits of the music font give the shape; without the font
// a bold serif digit stands in.
QPainterPath DigitOutline(int digit) {
  // The outline does not depend on the drawing size, so the digit alone is the key. A fallback
  // outline is cached too, and then stays in use for that digit.
  static QHash<int, QPainterPath> cache;
  auto it = cache.find(digit);
  if (it != cache.end()) return it.value();
  QPainterPath path;
  const QString file = MusicFontFile(10.0);
  if (!file.isEmpty()) {
    QRawFont font(file, 1000.0);
    if (font.isValid()) {
      // Glyph index 0 is a font's missing-glyph shape; refusing it leaves the path empty, so the
      // serif digit is used instead of a box.
      const QList<quint32> ix = font.glyphIndexesForString(QString(QChar('0' + digit)));
      if (!ix.isEmpty() && ix.front() != 0) path = font.pathForGlyph(ix.front());
    }
  }
  if (path.isEmpty()) {
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setBold(true);
    serif.setPixelSize(100);
    path.addText(0, 0, serif, QString(QChar('0' + digit)));
  }
  const QRectF ink = path.boundingRect();
  const double w = kWidths[digit];
  // QTransform applies the last call first: the ink moves to the origin, is scaled to the box,
  // then shifts right by the 4 % margin. For digit 4 the width is 1.4757, so the ink runs from
  // 0.059 to 1.417. The scaling also cancels the differing font sizes of 1000 and 100.
  QTransform fit;
  fit.translate(0.04 * w, 0.0);
  fit.scale(0.92 * w / ink.width(), kDigitHeight / ink.height());
  fit.translate(-ink.left(), -ink.top());
  path = fit.map(path);
  path.setFillRule(Qt::OddEvenFill);
  cache.insert(digit, path);
  return path;
}

// Fills a path given in sizes at (x, y): stroked with a 1-pixel pen and
// filled, as the figures are.
void FillScaled(QPainter& canvas, const QPainterPath& units, int x, int y, int size, const QColor& colour) {
  // The path is scaled, not the painter, so the pen stays 1 pixel wide at every size. With size 10
  // at (20, 5), the point (1.5, 1.0) lands on (35, 15).
  const QPainterPath p = QTransform(size, 0, 0, size, x, y).map(units);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(QPen(colour, 1));
  canvas.setBrush(colour);
  canvas.drawPath(p);
  canvas.restore();
}

void DrawDigit(QPainter& canvas, int digit, int x, int y, int size, const QColor& colour) {
  FillScaled(canvas, DigitOutline(digit), x, y, size, colour);
}

// The "C" of common time, in sizes: a thick open ring, thinner at top and
// bottom, with a round terminal at the upper end of its opening.
QPainterPath CommonTimeOutline() {
  // One closed contour: along the outer edge, round the terminal, and back along the inner edge to
  // the starting point. Its top is at -0.24, so at size 10 the ink begins about 2.4 pixels above
  // the given y.
  static const QPainterPath outline = [] {
    QPainterPath outer;
    outer.moveTo(1.5972, 1.1667);
    outer.cubicTo(1.52, 1.85, 1.12, 2.25, 0.74, 2.25);
    outer.cubicTo(0.28, 2.25, 0.0, 1.62, 0.0, 1.0);
    outer.cubicTo(0.0, 0.32, 0.36, -0.24, 0.86, -0.24);
    outer.cubicTo(1.22, -0.24, 1.52, -0.02, 1.52, 0.3);
    outer.cubicTo(1.52, 0.52, 1.38, 0.66, 1.2, 0.66);
    outer.cubicTo(1.02, 0.66, 0.9, 0.52, 0.98, 0.3);
    outer.lineTo(1.04, 0.12);
    outer.cubicTo(0.98, -0.04, 0.9, -0.08, 0.84, -0.08);
    outer.cubicTo(0.56, -0.08, 0.48, 0.5, 0.4792, 1.0);
    outer.lineTo(0.4792, 1.2847);
    outer.cubicTo(0.5, 1.8, 0.62, 2.08, 0.86, 2.08);
    outer.cubicTo(1.16, 2.08, 1.42, 1.76, 1.5972, 1.1667);
    outer.closeSubpath();
    outer.setFillRule(Qt::WindingFill);
    return outer;
  }();
  return outline;
}

}  // namespace

int FigureWidth(int figure, int size) {
  // Keeps the table index in range; 10 is accepted here although DrawFigure draws nothing for it.
  if (figure < 0 || figure > 10) return 0;
  return R(kWidths[figure] * size);
}

int CutTimeSignOffset(int size) { return R(0.458 * size); }

void DrawFigureZero(QPainter& canvas, int x, int y, int size, const QColor& colour) {
  // The hole takes the colour of the canvas's top-left pixel, the background.
  QColor hole = Qt::white;
  // Any device other than a QImage keeps the white hole. The pixel is read at each call, so the
  // image's corner must still show the background when a zero is drawn.
  if (const QImage* image = dynamic_cast<const QImage*>(canvas.device()); image != nullptr && !image->isNull())
    hole = image->pixelColor(0, 0);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(QPen(colour, 1));
  canvas.setBrush(colour);
  canvas.drawEllipse(QRectF(QPointF(x, y), QPointF(x + R(1.6161 * size), y + R(1.9286 * size))));
  // The hole is painted over the filled ellipse, not cut out of it, so it must come second. At
  // size 10 it spans 4.643 to 11.429 across, inside an outer width of 16.161, before R.
  canvas.setPen(QPen(hole, 1));
  canvas.setBrush(hole);
  canvas.drawEllipse(
      QRectF(QPointF(x + R(0.4643 * size), y + R(0.1607 * size)), QPointF(x + R(1.1429 * size), y + R(1.7768 * size))));
  canvas.restore();
}

void DrawFigureOne(QPainter& canvas, int x, int y, int size, const QColor& colour) {
  // Starts at the top left of the stem, goes down round the flag and the foot, and up the right
  // side; drawPolygon closes it. The greatest x and y equal the table width of figure 1 and
  // kDigitHeight, so a change here must be made there too.
  static const std::array<QPointF, 13> points = {{{0.4082, 0},
                                                  {0, 0.9898},
                                                  {0.1122, 0.9898},
                                                  {0.4388, 0.5408},
                                                  {0.4388, 1.551},
                                                  {0.2857, 1.6939},
                                                  {0.1633, 1.6939},
                                                  {0.1633, 1.8469},
                                                  {1.1122, 1.8469},
                                                  {1.1122, 1.6939},
                                                  {1.0204, 1.6939},
                                                  {0.8878, 1.551},
                                                  {0.8878, 0}}};
  QPolygonF polygon;
  for (const QPointF& p : points) polygon << QPointF(x + R(p.x() * size), y + R(p.y() * size));
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(QPen(colour, 1));
  canvas.setBrush(colour);
  canvas.drawPolygon(polygon);
  canvas.restore();
}

void DrawFigureTwo(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 2, x, y, s, k); }
void DrawFigureThree(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 3, x, y, s, k); }
void DrawFigureFour(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 4, x, y, s, k); }
void DrawFigureFive(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 5, x, y, s, k); }
void DrawFigureSix(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 6, x, y, s, k); }
void DrawFigureSeven(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 7, x, y, s, k); }
void DrawFigureEight(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 8, x, y, s, k); }
void DrawFigureNine(QPainter& c, int x, int y, int s, const QColor& k) { DrawDigit(c, 9, x, y, s, k); }

void DrawFigure(QPainter& canvas, int figure, int x, int y, int size, const QColor& colour) {
  switch (figure) {
    case 0: DrawFigureZero(canvas, x, y, size, colour); break;
    case 1: DrawFigureOne(canvas, x, y, size, colour); break;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      DrawDigit(canvas, figure, x, y, size, colour);
      break;
    default: break;
  }
}

void DrawCommonTimeSign(QPainter& canvas, int x, int y, int size, const QColor& colour) {
  FillScaled(canvas, CommonTimeOutline(), x, y, size, colour);
}

void DrawCutTimeSign(QPainter& canvas, int x, int y, int size, const QColor& colour) {
  // Here y is the top of the stroke, and the C hangs below it by the same offset that callers get
  // from CutTimeSignOffset.
  const int offset = CutTimeSignOffset(size);
  DrawCommonTimeSign(canvas, x, y + offset, size, colour);
  const int x1 = x + R(0.8931 * size);
  int x2 = x + R(0.9924 * size);
  // At small sizes both edges can fall on the same pixel, which would leave the stroke without
  // width; this keeps it at least one pixel wide.
  if (x2 == x1) x2 = x1 + 1;
  // QRect built from two points includes both corners, hence x2 - 1: edges of 18 and 20 fill
  // columns 18 and 19. The stroke ends 2.6504 sizes below the C's origin, past the C's own foot at
  // 2.25.
  canvas.fillRect(QRect(QPoint(x1, y), QPoint(x2 - 1, y + offset + R(2.6504 * size))), colour);
}

}  // namespace vocaris
