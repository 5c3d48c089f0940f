/*
 * Turns music signs into filled outlines, taken from a font file when one loads and from shapes
 * drawn here otherwise. A drawing call picks a design size from the staff space, loads that font
 * on first need, scales the glyph's outline to staff spaces and keeps it for later calls. This
 * state sits in one static cache, which looks for files once and is thrown away whole when the
 * font folder changes. The natural sign has its own routine that rounds its strokes to device
 * pixels. The cache has no lock, so callers must stay on one thread.
 */
#include "notation/glyphs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRawFont>
#include <QTransform>
#include <array>
#include <cmath>
#include <memory>

namespace vocaris {

namespace {

// The font's em is 1000 units and its staff space a quarter of the 1000-unit
// staff height.
constexpr double kUnitsPerSpace = 250.0;
// Must stay in ascending order for ties to go to the smaller size: DesignSizeFor replaces its
// choice only on a strictly smaller distance.
constexpr std::array<int, 8> kDesignSizes = {11, 13, 14, 16, 18, 20, 23, 26};

// Indexed by the value of MusicGlyph, as kBoxes is, so both tables must keep the order of the
// enum.
constexpr std::array<char16_t, kMusicGlyphCount> kCodePoints = {
    0xE085,  // clefs.G
    0xE07F,  // clefs.C
    0xE083,  // clefs.F
    0xE013,  // accidentals.sharp
    0xE021,  // accidentals.flat
    0xE01D,  // accidentals.natural
    0xE01C,  // accidentals.doublesharp
    0xE02A,  // accidentals.flatflat
    0xE0E8,  // noteheads.s0
    0xE0E9,  // noteheads.s1
    0xE0EA,  // noteheads.s2
    0xE038,  // dots.dot
};

// Ink boxes of the 20-point design, in staff spaces (y downward): the boxes of
// the stand-in shapes, so a missing font changes no layout.
constexpr std::array<std::array<double, 4>, kMusicGlyphCount> kBoxes = {{
    {0.008, -4.784, 2.572, 7.324},  // left, top, width, height
    {0.0, -2.0, 2.72, 4.0},
    {-0.052, -1.052, 2.688, 3.104},
    {0.0, -1.5, 1.1, 3.0},
    {-0.108, -1.86, 0.908, 2.512},
    {-0.028, -1.528, 0.724, 3.056},
    {-0.044, -0.544, 1.088, 1.088},
    {-0.108, -1.86, 1.556, 2.512},
    {0.0, -0.544, 1.964, 1.088},
    {0.0, -0.544, 1.376, 1.088},
    {0.0, -0.544, 1.304, 1.088},
    {0.0, -0.224, 0.448, 0.448},
}};

struct FontCache {
  QString folder;  // empty: the default search
  bool searched = false;
  QHash<int, QString> files;                             // design size -> file
  QHash<int, std::shared_ptr<QRawFont>> fonts;           // design size -> font
  // The factor 32 leaves room for the glyph number, so keys cannot collide while there are at most
  // 32 glyphs. Size 23 with Natural (5) gives 741.
  QHash<int, QPainterPath> outlines;                     // size * 32 + glyph -> outline in spaces
};

FontCache& Cache() {
  static FontCache cache;
  return cache;
}

// Runs once per cache, even when it finds nothing, so font files installed later are noticed only
// after SetMusicFontFolder has replaced the cache.
void Search(FontCache& c) {
  if (c.searched) return;
  c.searched = true;
  QStringList folders;
  if (!c.folder.isEmpty()) {
    folders << c.folder;
  } else {
    // The newest installed version first.
    QDir root(QStringLiteral("/usr/share/lilypond"));
    const QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& v : versions) folders << root.filePath(v + QStringLiteral("/fonts/otf"));
  }
  for (const QString& folder : folders) {
    for (int size : kDesignSizes) {
      // The first folder that holds a size keeps it; later folders only fill in sizes still
      // absent, so the sizes may come from different folders.
      if (c.files.contains(size)) continue;
      const QString file = QDir(folder).filePath(QStringLiteral("emmentaler-%1.otf").arg(size));
      if (QFileInfo::exists(file)) c.files.insert(size, file);
    }
  }
}

// The design size nearest to the staff's height in points (a 96-dpi pixel is
// three quarters of a point, and a staff is four spaces high).
int DesignSizeFor(FontCache& c, double staffSpace) {
  Search(c);
  if (c.files.isEmpty()) return 0;
  // Four spaces times three quarters gives the factor 3. A staff space of 8 pixels is 24 points:
  // 23 is 1 away and 26 is 2 away, so 23 wins if its file was found.
  const double points = 3.0 * staffSpace;
  int best = 0;
  double bestDistance = 1e9;
  for (int size : kDesignSizes) {
    if (!c.files.contains(size)) continue;
    const double d = std::abs(points - size);
    if (d < bestDistance) {
      bestDistance = d;
      best = size;
    }
  }
  return best;
}

// Loads a font once per size and remembers a failure as null, so a broken file is not opened again
// at each drawing.
std::shared_ptr<QRawFont> FontOf(FontCache& c, int size) {
  auto it = c.fonts.find(size);
  if (it != c.fonts.end()) return it.value();
  // A pixel size of 1000 equals the em, so the outlines come out in font units and kUnitsPerSpace
  // can divide them directly.
  auto font = std::make_shared<QRawFont>(c.files.value(size), 1000.0);
  if (!font->isValid()) font.reset();
  c.fonts.insert(size, font);
  return font;
}

// Gives the area a pen stroke would cover as a path of its own, so that strokes can be united,
// subtracted and filled like the other shapes.
QPainterPath Stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path);
}

QPainterPath Line(double x1, double y1, double x2, double y2) {
  QPainterPath p;
  p.moveTo(x1, y1);
  p.lineTo(x2, y2);
  return p;
}

// A slanted bar with upright ends. The thickness is measured vertically, not across the slant, so
// the ends sit flush with vertical stems.
QPainterPath Slab(double x1, double y1, double x2, double y2, double thickness) {
  QPainterPath p;
  p.moveTo(x1, y1 - thickness / 2);
  p.lineTo(x2, y2 - thickness / 2);
  p.lineTo(x2, y2 + thickness / 2);
  p.lineTo(x1, y1 + thickness / 2);
  p.closeSubpath();
  return p;
}

// dx is the centre line of the stem; the double flat unites two of these shapes at different
// offsets.
QPainterPath FlatShape(double dx) {
  QPainterPath stem = Stroked(Line(dx, -1.8, dx, 0.62), 0.1);
  QPainterPath belly;
  belly.moveTo(dx, -0.2);
  belly.cubicTo(dx + 0.35, -0.65, dx + 0.95, -0.5, dx + 0.7, -0.05);
  belly.cubicTo(dx + 0.55, 0.25, dx + 0.2, 0.5, dx, 0.62);
  QPainterPath shape = stem.united(Stroked(belly, 0.14, Qt::RoundCap));
  return shape;
}

// Plain shapes inside the engraved glyphs' boxes, for a machine without the font.
QPainterPath StandIn(MusicGlyph glyph) {
  QPainterPath p;
  switch (glyph) {
    case MusicGlyph::TrebleClef: {
      QPainterPath s;
      s.moveTo(1.3, 0.6);
      s.cubicTo(0.4, 0.6, 0.3, -0.8, 1.3, -0.9);
      s.cubicTo(2.4, -0.9, 2.5, 0.9, 1.2, 1.0);
      s.cubicTo(-0.3, 1.0, 0.0, -1.2, 1.4, -2.6);
      s.cubicTo(2.3, -3.5, 2.0, -4.7, 1.6, -4.7);
      s.cubicTo(1.1, -4.7, 1.0, -3.5, 1.1, -2.6);
      s.lineTo(1.6, 2.0);
      s.cubicTo(1.6, 2.5, 0.9, 2.6, 0.8, 2.1);
      p = Stroked(s, 0.18, Qt::RoundCap);
      p.addEllipse(QPointF(0.95, 2.05), 0.28, 0.28);
      break;
    }
    case MusicGlyph::CClef:
      p.addRect(0.0, -2.0, 0.45, 4.0);
      p.addRect(0.65, -2.0, 0.14, 4.0);
      p.addPath(Stroked(Line(0.8, 0.0, 1.3, -0.4), 0.12));
      p.addPath(Stroked(Line(0.8, 0.0, 1.3, 0.4), 0.12));
      {
        QPainterPath top;
        top.moveTo(1.3, -0.4);
        top.cubicTo(1.5, -1.0, 2.7, -1.2, 2.6, -1.6);
        top.cubicTo(2.5, -2.0, 1.6, -2.0, 1.5, -1.6);
        // Mirrors the upper curl in the middle line (y becomes -y), so the two halves of the clef
        // stay symmetrical when the upper one is changed.
        QPainterPath bottom = QTransform(1, 0, 0, -1, 0, 0).map(top);
        p.addPath(Stroked(top, 0.2, Qt::RoundCap));
        p.addPath(Stroked(bottom, 0.2, Qt::RoundCap));
      }
      break;
    case MusicGlyph::FClef: {
      p.addEllipse(QPointF(0.35, 0.0), 0.33, 0.33);
      QPainterPath s;
      s.moveTo(0.1, -0.3);
      s.cubicTo(0.6, -1.2, 2.1, -1.1, 2.0, 0.0);
      s.cubicTo(1.9, 1.0, 1.0, 1.7, 0.0, 2.0);
      p.addPath(Stroked(s, 0.2, Qt::RoundCap));
      p.addEllipse(QPointF(2.45, -0.5), 0.13, 0.13);
      p.addEllipse(QPointF(2.45, 0.5), 0.13, 0.13);
      break;
    }
    case MusicGlyph::Sharp:
      p = Stroked(Line(0.3, -1.3, 0.3, 1.5), 0.09).united(Stroked(Line(0.8, -1.5, 0.8, 1.3), 0.09));
      p = p.united(Slab(0.0, -0.3, 1.1, -0.6, 0.2)).united(Slab(0.0, 0.6, 1.1, 0.3, 0.2));
      break;
    case MusicGlyph::Natural:
      p = Stroked(Line(0.05, -1.5, 0.05, 0.6), 0.09).united(Stroked(Line(0.62, -0.6, 0.62, 1.5), 0.09));
      p = p.united(Slab(0.05, -0.3, 0.62, -0.45, 0.2)).united(Slab(0.05, 0.45, 0.62, 0.3, 0.2));
      break;
    case MusicGlyph::Flat:
      p = FlatShape(-0.05);
      break;
    case MusicGlyph::DoubleFlat:
      p = FlatShape(-0.05).united(FlatShape(0.6));
      break;
    case MusicGlyph::DoubleSharp:
      p = Stroked(Line(0.0, -0.5, 1.0, 0.5), 0.12).united(Stroked(Line(0.0, 0.5, 1.0, -0.5), 0.12));
      for (double x : {0.0, 1.0})
        for (double y : {-0.5, 0.5}) p.addRect(QRectF(x - 0.12, y - 0.12, 0.24, 0.24));
      break;
    case MusicGlyph::WholeHead: {
      p.addEllipse(QRectF(0.0, -0.544, 1.964, 1.088));
      QPainterPath hole;
      hole.addEllipse(QPointF(0.98, 0.0), 0.35, 0.42);
      // Transform calls apply to a point in reverse order: the hole's centre is moved to the
      // origin, turned there and moved back. Without the two moves it would swing around the
      // glyph's origin and leave the head.
      p = p.subtracted(QTransform().translate(0.98, 0).rotate(-40).translate(-0.98, 0).map(hole));
      break;
    }
    case MusicGlyph::HalfHead: {
      p.addEllipse(QRectF(0.0, -0.544, 1.376, 1.088));
      QPainterPath hole;
      hole.addEllipse(QPointF(0.688, 0.0), 0.55, 0.2);
      p = p.subtracted(QTransform().translate(0.688, 0).rotate(-30).translate(-0.688, 0).map(hole));
      break;
    }
    case MusicGlyph::BlackHead:
      p.addEllipse(QRectF(0.0, -0.544, 1.304, 1.088));
      break;
    case MusicGlyph::Dot:
      p.addEllipse(QRectF(0.0, -0.224, 0.448, 0.448));
      break;
  }
  // The pieces joined with addPath and addEllipse overlap. Under the default odd-even rule the
  // overlaps would show as gaps.
  p.setFillRule(Qt::WindingFill);
  // Stretched onto the engraved glyph's box, so layouts do not change.
  const QRectF have = p.boundingRect();
  const auto& b = kBoxes[static_cast<int>(glyph)];
  // Guards the divisions below. The steps apply from the last to the first: top left corner to
  // zero, scale, then move to the box. The double sharp is drawn 1.24 wide and its box is 1.088,
  // so it shrinks by about 0.877.
  if (have.width() > 0 && have.height() > 0) {
    QTransform fit;
    fit.translate(b[0], b[1]);
    fit.scale(b[2] / have.width(), b[3] / have.height());
    fit.translate(-have.left(), -have.top());
    p = fit.map(p);
  }
  return p;
}

// The outline in staff spaces, from the font of the size that suits the staff.
QPainterPath OutlineInSpaces(MusicGlyph glyph, double staffSpace) {
  FontCache& c = Cache();
  const int size = DesignSizeFor(c, staffSpace);
  const int key = size * 32 + static_cast<int>(glyph);
  auto it = c.outlines.find(key);
  if (it != c.outlines.end()) return it.value();
  QPainterPath path;
  if (size != 0) {
    if (const auto font = FontOf(c, size)) {
      const QList<quint32> indexes = font->glyphIndexesForString(QString(QChar(kCodePoints[static_cast<int>(glyph)])));
      if (!indexes.isEmpty() && indexes.front() != 0)
        path = QTransform::fromScale(1.0 / kUnitsPerSpace, 1.0 / kUnitsPerSpace)
                   .map(font->pathForGlyph(indexes.front()));
    }
  }
  if (path.isEmpty()) path = StandIn(glyph);
  c.outlines.insert(key, path);
  return path;
}

}  // namespace

// Checks a single design size, the one chosen for a staff space of 8, and loads it if it is not
// loaded yet.
bool MusicFontAvailable() {
  FontCache& c = Cache();
  const int size = DesignSizeFor(c, 8.0);
  return size != 0 && FontOf(c, size) != nullptr;
}

void SetMusicFontFolder(const QString& folder) {
  FontCache& c = Cache();
  // Resets everything, including the searched flag, so the next use looks in the new folder. The
  // folder has to be set afterwards, or this assignment would erase it.
  c = FontCache{};
  c.folder = folder;
}

// Reports the file chosen by distance without trying to load it, so a name here does not prove
// that the font is usable.
QString MusicFontFile(double staffSpace) {
  FontCache& c = Cache();
  const int size = DesignSizeFor(c, staffSpace);
  return size == 0 ? QString() : c.files.value(size);
}

QPainterPath MusicGlyphPath(MusicGlyph glyph, double staffSpace) {
  return QTransform::fromScale(staffSpace, staffSpace).map(OutlineInSpaces(glyph, staffSpace));
}

// Comes from the fixed table, not from the loaded outline, so layouts built on it are the same at
// every design size.
QRectF MusicGlyphBox(MusicGlyph glyph) {
  const auto& b = kBoxes[static_cast<int>(glyph)];
  return QRectF(b[0], b[1], b[2], b[3]);
}

void DrawNaturalSign(QPainter& painter, double x, double y, double staffSpace, const QColor& colour) {
  const QTransform t = painter.worldTransform();
  // Pixel rounding works only when the axes stay upright and unmirrored. A rotated, sheared or
  // flipped painter gets the plain outline instead.
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(MusicGlyphPath(MusicGlyph::Natural, staffSpace).translated(x, y), colour);
    painter.restore();
    return;
  }
  // In device pixels from here on.
  const QPointF origin = t.map(QPointF(x, y));
  // Heights follow the vertical scale and widths the horizontal one (m11), so unequal scaling is
  // respected. With s = 8 the stem is 1 pixel, the bar 3, the width 6 and the rise 2.
  const double s = staffSpace * t.m22();
  const QRectF box = MusicGlyphBox(MusicGlyph::Natural);
  const int stem = std::max(1, static_cast<int>(std::lround(0.11 * s)));
  const int bar = std::max(2, static_cast<int>(std::lround(0.34 * s)));
  // The minimum keeps three clear pixels between the two stems, so the sign cannot close up at
  // small sizes.
  const int width = std::max(2 * stem + 3, static_cast<int>(std::lround(box.width() * staffSpace * t.m11())));
  const int left = static_cast<int>(std::lround(origin.x() + box.left() * staffSpace * t.m11()));
  const int right = left + width;
  const double cy = origin.y();
  const double gap = std::max(1.5, 0.4 * s);  // from the centre to a bar's inner edge
  const int rise = std::max(1, static_cast<int>(std::lround(0.2 * s)));
  const double reach = 1.5 * s;
  // The bars' inner edges on whole pixels at both ends, so that only their
  // slant is shaded.
  const int upperInner = static_cast<int>(std::lround(cy - gap + rise / 2.0));  // at the left
  const int lowerInner = static_cast<int>(std::lround(cy + gap + rise / 2.0));
  painter.save();
  // The coordinates are already device pixels, so the painter's own transform would apply a second
  // time if it were left in place.
  painter.resetTransform();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // The verticals, whole pixels wide: the left one from the top to the lower
  // bar, the right one from the upper bar to the bottom.
  const int leftTop = static_cast<int>(std::lround(cy - reach));
  const int rightBottom = static_cast<int>(std::lround(cy + reach));
  painter.fillRect(QRect(left, leftTop, stem, lowerInner + bar - leftTop), colour);
  // The right end of the upper bar's outer edge: higher than the left end by the rise, and by the
  // bar's thickness beyond the inner edge.
  const int rightTop = upperInner - rise - bar;
  painter.fillRect(QRect(right - stem, rightTop, stem, rightBottom - rightTop), colour);
  // The bars, rising to the right between the verticals' outer edges.
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const int inner : {upperInner, lowerInner}) {
    // The comparison can tell the bars apart because the gap is at least 1.5 on both sides of the
    // centre, so the two inner edges never coincide.
    const int side = inner == upperInner ? -bar : bar;  // a bar lies outward of its inner edge
    const QPointF a(left, inner);
    const QPointF b(right, inner - rise);
    painter.drawPolygon(QPolygonF({a, b, b + QPointF(0, side), a + QPointF(0, side)}));
  }
  painter.restore();
}

void DrawMusicGlyph(QPainter& painter, MusicGlyph glyph, double x, double y, double staffSpace,
                    const QColor& colour) {
  if (glyph == MusicGlyph::Natural) {
    DrawNaturalSign(painter, x, y, staffSpace, colour);
    return;
  }
  const QPainterPath outline = OutlineInSpaces(glyph, staffSpace);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Move first, then scale: x and y are in the painter's units, and in the reverse order they
  // would be multiplied by the staff space.
  painter.translate(x, y);
  painter.scale(staffSpace, staffSpace);
  painter.drawPath(outline);
  painter.restore();
}

void DrawMusicGlyphInBox(QPainter& painter, MusicGlyph glyph, const QRectF& box, const QColor& colour) {
  // The staff space at which the glyph would have this height, needed only to choose a design
  // size. The stretch below sets the real size.
  const double space = box.height() / MusicGlyphBox(glyph).height();
  const QPainterPath outline = OutlineInSpaces(glyph, space);
  const QRectF ink = outline.boundingRect();
  // Scales by the outline's measured ink, not by the table's box, so the target is covered exactly
  // even where the two differ. Empty ink would mean a division by zero. Width and height scale
  // separately, so the glyph may be distorted.
  if (ink.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.translate(box.left(), box.top());
  painter.scale(box.width() / ink.width(), box.height() / ink.height());
  painter.translate(-ink.left(), -ink.top());
  painter.drawPath(outline);
  painter.restore();
}

QImage MusicGlyphImage(MusicGlyph glyph, int width, int height, const QColor& colour) {
  // A painter cannot open an image without pixels, hence the minimum of one pixel each way.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawMusicGlyphInBox(painter, glyph, QRectF(0, 0, width, height), colour);
  return image;
}

}  // namespace vocaris
