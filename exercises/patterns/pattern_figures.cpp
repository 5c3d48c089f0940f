/*
 * Draws the rhythm figures of the catalogue and the tie glyph into transparent images. Each
 * duration of a cell is first split into written signs (value, dots, triplet, tie), and those
 * signs decide the heads, stems, flags, beams and ties. Cells are drawn in the units of the large
 * picture, and the small picture comes from scaling the painter. The ink is black;
 * RecolourPatternPicture changes it afterwards through the alpha channel.
 */
#include "exercises/patterns/pattern_figures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "exercises/patterns/rhythm_pattern.h"

namespace vocaris {

namespace {

// One drawn note: its plain value (1536 whole ... 12), its dots, whether it
// belongs to a triplet, whether it is tied to the next drawn note.
struct FigureSign {
  float Base = 384;
  int Dots = 0;
  bool Triplet = false;
  bool TieToNext = false;
};

bool FigureIsPlain(float d) {
  for (float b = 1536; b >= 6; b /= 2)
    if (std::fabs(d - b) < 0.01F) return true;
  return false;
}

// The signs of one duration: a plain, dotted or double-dotted value; a
// triplet value; else a dotted value tied to what is left.
void FigureSignsOf(float d, bool tripletFamily, std::vector<FigureSign>& out) {
  for (int dots = 0; dots <= 2; ++dots) {
    const float factor = dots == 0 ? 1.0F : (dots == 1 ? 1.5F : 1.75F);
    if (FigureIsPlain(d / factor)) {
      out.push_back({d / factor, dots, false, false});
      return;
    }
  }
  if (FigureIsPlain(d * 1.5F)) {
    out.push_back({d * 1.5F, 0, true, false});
    return;
  }
  (void)tripletFamily;
  // Takes the longest dotted value that fits and recurses on the rest: 960 is neither plain,
  // dotted nor triplet, so it becomes a dotted 384 (576) tied to 384. Each pass takes off at least
  // 9, so the recursion ends.
  for (float b = 1536; b >= 6; b /= 2) {
    if (b * 1.5F <= d + 0.01F) {
      out.push_back({b, 1, false, true});
      FigureSignsOf(d - b * 1.5F, false, out);
      return;
    }
  }
  out.push_back({d, 0, false, false});
}

int FigureFlags(float base) {
  int flags = 0;
  // One flag at 192 and one more for each halving: 96 gives 2, 384 gives none. The limit of 6 ends
  // the loop for very small values.
  for (float b = 192; b >= base - 0.01F && b >= 6; b /= 2) ++flags;
  return flags;
}

// Draws the figure of one cell (large-picture units) with its top-left at
// the painter's origin.
void DrawFigureCell(QPainter& p, const TFigureCell& cell) {
  std::vector<FigureSign> signs;
  for (int n = 0; n < cell.NoteCount; ++n) FigureSignsOf(cell.Values[n], cell.Row > 12, signs);
  const int count = static_cast<int>(signs.size());
  if (count == 0) return;
  const double cellW = 63, headY = 29, stemTop = 9;
  // Notes stand 18 apart until the cell gets too narrow: four notes get 49 / 4 = 12.25. x0 centres
  // the row, less 3 because stems and dots sit right of the heads.
  const double step = std::min(18.0, (cellW - 14) / count);
  const double x0 = (cellW - step * (count - 1)) / 2 - 3;
  const QColor ink = Qt::black;
  p.setPen(QPen(ink, 1.2));
  std::vector<double> stemX(count, -1);
  for (int i = 0; i < count; ++i) {
    const FigureSign& s = signs[i];
    const double x = x0 + i * step;
    const bool hollow = s.Base >= 768;
    QPainterPath head;
    head.addEllipse(QPointF(x, headY), 3.6, 2.6);
    QTransform t;
    t.translate(x, headY);
    t.rotate(-20);
    t.translate(-x, -headY);
    head = t.map(head);
    if (hollow) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(ink, 1.3));
    } else {
      p.setBrush(ink);
      p.setPen(QPen(ink, 1.0));
    }
    p.drawPath(head);
    if (s.Base < 1536) {
      stemX[i] = x + 3.3;
      p.setPen(QPen(ink, 1.1));
      p.drawLine(QPointF(stemX[i], headY - 1), QPointF(stemX[i], stemTop));
    }
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    for (int d = 0; d < s.Dots; ++d) p.drawEllipse(QPointF(x + 6.5 + d * 3.2, headY - 1), 1.1, 1.1);
    if (s.TieToNext && i + 1 < count) {
      QPainterPath arc;
      const double x1 = x + 1, x2 = x0 + (i + 1) * step - 1;
      arc.moveTo(x1, headY + 4);
      arc.cubicTo(x1 + 3, headY + 9, x2 - 3, headY + 9, x2, headY + 4);
      arc.cubicTo(x2 - 3, headY + 7.4, x1 + 3, headY + 7.4, x1, headY + 4);
      p.setBrush(ink);
      p.drawPath(arc);
    }
  }
  // Beams join neighbouring flagged notes; a flagged note alone keeps flags.
  p.setBrush(ink);
  p.setPen(Qt::NoPen);
  // A second pass, because a beam needs the stemX of the following note, which the first loop has
  // set by now.
  for (int i = 0; i < count; ++i) {
    const int f = FigureFlags(signs[i].Base);
    if (f == 0 || stemX[i] < 0) continue;
    const bool left = i > 0 && FigureFlags(signs[i - 1].Base) > 0;
    const bool right = i + 1 < count && FigureFlags(signs[i + 1].Base) > 0;
    if (!left && !right) {
      for (int k = 0; k < f; ++k) {
        QPainterPath flag;
        const double y = stemTop + k * 3.4;
        flag.moveTo(stemX[i], y);
        flag.cubicTo(stemX[i] + 2, y + 4, stemX[i] + 6, y + 5, stemX[i] + 4.5, y + 10);
        flag.cubicTo(stemX[i] + 4.8, y + 6, stemX[i] + 2, y + 5, stemX[i], y + 3);
        p.drawPath(flag);
      }
      continue;
    }
    for (int k = 0; k < f; ++k) {
      const double y = stemTop + k * 3.4;
      // A note draws the beams to its right. Levels the next note lacks become a stub: with 96
      // then 192, the first level reaches the next stem and the second ends after 4 units. The
      // last note of a group adds left stubs just for levels its predecessor lacks.
      if (right) {
        const int fr = FigureFlags(signs[i + 1].Base);
        const double xEnd = k < fr ? stemX[i + 1] : stemX[i] + 4;
        p.drawRect(QRectF(stemX[i] - 0.5, y, xEnd - stemX[i] + 1, 2.2));
      } else if (k >= FigureFlags(signs[i - 1].Base)) {
        p.drawRect(QRectF(stemX[i] - 4, y, 4.5, 2.2));
      }
    }
  }
  // Triplets: a small "3" over the group.
  bool anyTriplet = false;
  for (const FigureSign& s : signs) anyTriplet = anyTriplet || s.Triplet;
  if (anyTriplet) {
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPixelSize(9);
    f.setItalic(true);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    // Adding 3 undoes the shift in x0, so the numeral sits at the middle of the cell, 31.5.
    const double mid = x0 + step * (count - 1) / 2 + 3;
    p.drawText(QRectF(mid - 6, -1, 12, 10), Qt::AlignCenter, QStringLiteral("3"));
  }
}

}  // namespace

QSize PatternPictureSize(bool large) { return large ? QSize(567, 456) : QSize(342, 276); }
// Nine cells across and twelve down fill the picture exactly: 9 x 38 = 342 and 12 x 23 = 276.
QSize PatternPictureCell(bool large) { return large ? QSize(63, 38) : QSize(38, 23); }

QImage PatternFiguresPicture(bool large) {
  const QSize size = PatternPictureSize(large);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double sx = size.width() / 567.0, sy = size.height() / 456.0;
  const TFigureGrid grid = FigureCatalogue();
  for (int row = 1; row <= 12; ++row)
    for (int column = 1; column <= 9; ++column) {
      p.save();
      // Scaling comes before the translation, so the offsets are in large-picture units. Save and
      // restore keep them from adding up from cell to cell.
      p.scale(sx, sy);
      p.translate((column - 1) * 63, (row - 1) * 38);
      DrawFigureCell(p, grid[row - 1][column - 1]);
      p.restore();
    }
  return image;
}

QImage RecolourPatternPicture(const QImage& picture, const QColor& ink) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // SourceIn takes the colour from the fill and keeps the alpha already in the image, so smooth
  // edges survive and the transparent ground stays transparent.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), ink);
  return out;
}

QImage PatternTieGlyph(bool large) {
  const QSize size = large ? QSize(48, 21) : QSize(38, 14);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  // Two small heads joined by a tie.
  p.drawEllipse(QPointF(w * 0.18, h * 0.42), h * 0.17, h * 0.13);
  p.drawEllipse(QPointF(w * 0.82, h * 0.42), h * 0.17, h * 0.13);
  QPainterPath arc;
  arc.moveTo(w * 0.24, h * 0.62);
  arc.cubicTo(w * 0.38, h * 0.95, w * 0.62, h * 0.95, w * 0.76, h * 0.62);
  arc.cubicTo(w * 0.62, h * 0.82, w * 0.38, h * 0.82, w * 0.24, h * 0.62);
  p.drawPath(arc);
  return image;
}

}  // namespace vocaris
