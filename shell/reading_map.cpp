/*
 * Turns the note-reading counts of a session into rows of notes, one row per clef, and draws each
 * as a staff with the wrong and right counts below the notes. ReadingMapRows builds the rows,
 * WrapReadingRow can split one that is too wide, and TReadingMapBox sizes itself to the rows and
 * paints them one below the other. Measuring and drawing share the same widths and extents, so a
 * change to one must be made in the other.
 */
#include "shell/reading_map.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "notation/glyphs.h"
#include "shell/session_report.h"

namespace vocaris {

namespace {

// Widths in staff spaces.
constexpr double kReadingMapClefWidth = 3.6;
constexpr double kReadingMapNoteWidth = 3.0;
constexpr double kReadingMapAccidentalWidth = 1.6;
constexpr double kReadingMapEndWidth = 1.5;

// The range also guards the tables: code minus 2 is used as their clef index, 0 to 6.
bool ReadingMapValidClef(int code) { return code >= 2 && code <= 8; }

MusicGlyph ReadingMapClefGlyph(uint8_t clef) {
  if (clef == 2) return MusicGlyph::TrebleClef;
  if (clef >= 7) return MusicGlyph::FClef;
  return MusicGlyph::CClef;
}

// The staff position of the line the clef names (treble: G on the second
// line; C clefs on lines 1 to 4; F clefs on the third and fourth lines).
int ReadingMapClefPosition(uint8_t clef) {
  // Positions count half staff spaces up from the middle line, so the five lines lie at -4, -2, 0,
  // 2 and 4.
  switch (clef) {
    case 2: return -2;
    case 3: return -4;
    case 4: return -2;
    case 5: return 0;
    case 6: return 2;
    case 7: return 0;
    default: return 2;
  }
}

MusicGlyph ReadingMapAccidentalGlyph(int accidental) {
  switch (accidental) {
    case -2: return MusicGlyph::DoubleFlat;
    case -1: return MusicGlyph::Flat;
    case 1: return MusicGlyph::Sharp;
    case 2: return MusicGlyph::DoubleSharp;
    default: return MusicGlyph::Natural;
  }
}

double ReadingMapNoteWidth(const TReadingMapNote& n) {
  return kReadingMapNoteWidth + (n.showAccidental ? kReadingMapAccidentalWidth : 0);
}

// The wider caption decides, plus one staff space as a gap. The result is in the painter's units,
// not in staff spaces.
double ReadingMapCaptionWidth(const TReadingMapStyle& style) {
  const QFontMetricsF fm(style.countFont);
  return std::max(fm.horizontalAdvance(style.rightCaption), fm.horizontalAdvance(style.wrongCaption)) +
         style.spacing;
}

}  // namespace

// Returns no rows when the clef list or the tables for the session's layout are absent. A valid
// clef without any answers still gets a row, drawn as an empty staff.
std::vector<TReadingMapRow> ReadingMapRows(const TResultat& r) {
  std::vector<TReadingMapRow> rows;
  if (!r.ClefCodes) return rows;
  const TSessionLayout layout = SessionLayoutOf(r);
  const bool byAccidental = layout == TSessionLayout::ReadingWithAccidentals;
  if (byAccidental ? (!r.ExactReadingsByAccidental || !r.InexactReadingsByAccidental)
                   : (!r.ExactReadings || !r.InexactReadings))
    return rows;
  // The clef codes are read from index 1, and at most seven of them.
  const int count = std::min<int>(r.ClefCount, 7);
  for (int k = 1; k <= count; ++k) {
    const int clef = (*r.ClefCodes)[static_cast<size_t>(k)];
    if (!ReadingMapValidClef(clef)) continue;
    TReadingMapRow row;
    row.clef = static_cast<uint8_t>(clef);
    const size_t c = static_cast<size_t>(clef - 2);
    // Going upwards makes the notes run from low to high. Position -29 is stored at index 0, the
    // middle line at 29 and position 29 at 58.
    for (int pos = -29; pos <= 29; ++pos) {
      const size_t i = static_cast<size_t>(pos + 29);
      if (!byAccidental) {
        const uint16_t right = (*r.ExactReadings)[c][i], wrong = (*r.InexactReadings)[c][i];
        if (right || wrong) row.notes.push_back({pos, 0, false, right, wrong});
        continue;
      }
      // Accidentals -2 to 2, double flat to double sharp, are stored at indices 0 to 4. Each one
      // that was answered becomes a note of its own.
      for (int a = -2; a <= 2; ++a) {
        const size_t ai = static_cast<size_t>(a + 2);
        const uint16_t right = (*r.ExactReadingsByAccidental)[c][ai][i];
        const uint16_t wrong = (*r.InexactReadingsByAccidental)[c][ai][i];
        if (!right && !wrong) continue;
        // A natural shows its sign only beside another accidental of the same position.
        const bool samePosition = !row.notes.empty() && row.notes.back().position == pos;
        row.notes.push_back({pos, a, a != 0 || samePosition, right, wrong});
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

QColor ReadingNoteColour(uint16_t right, uint16_t wrong, const QColor& ink) {
  if (wrong == 0) return QColor(0, 150, 0);
  // The max spares a note missed only once: 0 right and 1 wrong keeps the ink colour, 0 and 2
  // turns red. Equal counts, such as 3 and 3, keep the ink colour too.
  if (std::max<int>(right, 1) < wrong) return QColor(210, 0, 0);
  return ink;
}

// Works in half spaces and leaves two beyond the outermost note. With spacing 10 and the highest
// note at 10, high is 12 and low stays -7, so the middle line lies 60 down and the staff part is
// 19 * 5 = 95 high; two lines of counts and one space follow.
TReadingRowExtent ReadingRowExtent(const TReadingMapRow& row, const TReadingMapStyle& style) {
  int high = 4 + 4, low = -4 - 3;  // room for the clef above and below the staff
  for (const TReadingMapNote& n : row.notes) {
    high = std::max(high, n.position + 2);
    low = std::min(low, n.position - 2);
  }
  const double half = style.spacing / 2;
  const double textLine = QFontMetricsF(style.countFont).height();
  TReadingRowExtent e;
  e.middle = high * half;
  e.height = (high - low) * half + 2 * textLine + style.spacing;
  return e;
}

double ReadingRowWidth(const TReadingMapRow& row, const TReadingMapStyle& style) {
  double w = ReadingMapCaptionWidth(style) + (kReadingMapClefWidth + kReadingMapEndWidth) * style.spacing;
  for (const TReadingMapNote& n : row.notes) w += ReadingMapNoteWidth(n) * style.spacing;
  return w;
}

// Every piece repeats the clef and has room for the captions. With spacing 10, captions 60 wide
// and a limit of 200, a piece starts at 60 + 51 = 111; two plain notes reach 171 and a third would
// reach 201, so it opens a new piece.
std::vector<TReadingMapRow> WrapReadingRow(const TReadingMapRow& row, const TReadingMapStyle& style,
                                           double maxWidth) {
  std::vector<TReadingMapRow> pieces;
  TReadingMapRow piece{row.clef, {}};
  const double start = ReadingMapCaptionWidth(style) + (kReadingMapClefWidth + kReadingMapEndWidth) * style.spacing;
  double width = start;
  for (const TReadingMapNote& n : row.notes) {
    const double w = ReadingMapNoteWidth(n) * style.spacing;
    // A piece takes at least one note even when that exceeds the limit, so no empty pieces arise.
    // A row without notes comes back as one piece.
    if (!piece.notes.empty() && width + w > maxWidth) {
      pieces.push_back(std::move(piece));
      piece = TReadingMapRow{row.clef, {}};
      width = start;
    }
    piece.notes.push_back(n);
    width += w;
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

// Returns the y just below the row, from which the caller places the next one.
double DrawReadingRow(QPainter& p, const TReadingMapRow& row, double left, double top,
                      const TReadingMapStyle& style) {
  const double s = style.spacing;
  const TReadingRowExtent extent = ReadingRowExtent(row, style);
  const double middle = top + extent.middle;
  auto yOf = [&](int position) { return middle - position * s / 2; };
  const double staffLeft = left + ReadingMapCaptionWidth(style);
  const double staffRight = staffLeft + ReadingRowWidth(row, style) - ReadingMapCaptionWidth(style);

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(style.ink, style.lineWidth);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  for (int line = -4; line <= 4; line += 2) p.drawLine(QPointF(staffLeft, yOf(line)), QPointF(staffRight, yOf(line)));
  p.drawLine(QPointF(staffLeft, yOf(4)), QPointF(staffLeft, yOf(-4)));
  p.drawLine(QPointF(staffRight, yOf(4)), QPointF(staffRight, yOf(-4)));

  const MusicGlyph clef = ReadingMapClefGlyph(row.clef);
  const QRectF clefBox = MusicGlyphBox(clef);
  DrawMusicGlyph(p, clef, staffLeft + 0.5 * s - clefBox.left() * s, yOf(ReadingMapClefPosition(row.clef)), s,
                 style.ink);

  const QRectF headBox = MusicGlyphBox(MusicGlyph::WholeHead);
  const double headWidth = headBox.width() * s;
  const QFontMetricsF fm(style.countFont);
  // The same limits as in ReadingRowExtent, so the two lines of counts end half a space above the
  // bottom of the height reported there.
  const double lowest = [&] {
    int low = -4 - 3;
    for (const TReadingMapNote& n : row.notes) low = std::min(low, n.position - 2);
    return yOf(low);
  }();
  const double wrongY = lowest + s / 2, rightY = wrongY + fm.height();
  p.setFont(style.countFont);
  p.drawText(QRectF(left, wrongY, staffLeft - left, fm.height()), Qt::AlignLeft | Qt::AlignTop, style.wrongCaption);
  p.drawText(QRectF(left, rightY, staffLeft - left, fm.height()), Qt::AlignLeft | Qt::AlignTop, style.rightCaption);

  double x = staffLeft + kReadingMapClefWidth * s;
  for (const TReadingMapNote& n : row.notes) {
    const double w = ReadingMapNoteWidth(n) * s;
    // Each note stands in a cell of its own: a line parts it from the note
    // before (none between the clef and the first note).
    p.setPen(pen);
    // Compares addresses, which works because n refers to the element in the row itself.
    if (&n != &row.notes.front()) p.drawLine(QPointF(x, yOf(4)), QPointF(x, yOf(-4)));
    // Centres the head in the last three spaces of the cell, so the extra width for an accidental
    // stays free on its left.
    const double headLeft = x + w - (kReadingMapNoteWidth * s + headWidth) / 2;
    const double y = yOf(n.position);
    // Ledger lines start one line beyond the staff: a note at 9 gets them at 6 and 8. At most one
    // of the two loops draws anything.
    for (int ledger = 6; ledger <= n.position; ledger += 2)
      p.drawLine(QPointF(headLeft - 0.4 * s, yOf(ledger)), QPointF(headLeft + headWidth + 0.4 * s, yOf(ledger)));
    for (int ledger = -6; ledger >= n.position; ledger -= 2)
      p.drawLine(QPointF(headLeft - 0.4 * s, yOf(ledger)), QPointF(headLeft + headWidth + 0.4 * s, yOf(ledger)));
    const QColor colour = ReadingNoteColour(n.right, n.wrong, style.ink);
    DrawMusicGlyph(p, MusicGlyph::WholeHead, headLeft - headBox.left() * s, y, s, colour);
    if (n.showAccidental) {
      const MusicGlyph sign = ReadingMapAccidentalGlyph(n.accidental);
      const QRectF box = MusicGlyphBox(sign);
      DrawMusicGlyph(p, sign, headLeft - 0.3 * s - box.right() * s, y, s, colour);
    }
    const double centre = headLeft + headWidth / 2;
    const double cell = kReadingMapNoteWidth * s;
    p.setPen(style.ink);
    p.drawText(QRectF(centre - cell / 2, wrongY, cell, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(n.wrong));
    p.drawText(QRectF(centre - cell / 2, rightY, cell, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(n.right));
    // Must advance by the width ReadingRowWidth adds up, or the notes would miss the end of the
    // staff.
    x += w;
  }
  p.restore();
  return top + extent.height;
}

// Adds up the heights and gaps in the same steps as paintEvent. The 4 extra pixels of width cover
// the left margin of 2 used there and as much on the right.
void TReadingMapBox::SetRows(std::vector<TReadingMapRow> rows, const TReadingMapStyle& style) {
  rows_ = std::move(rows);
  style_ = style;
  double width = 0, height = style.spacing;
  for (const TReadingMapRow& row : rows_) {
    width = std::max(width, ReadingRowWidth(row, style_));
    height += ReadingRowExtent(row, style_).height + style_.spacing;
  }
  resize(static_cast<int>(width) + 4, static_cast<int>(height) + 2);
  update();
}

void TReadingMapBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  double y = style_.spacing;
  for (const TReadingMapRow& row : rows_) y = DrawReadingRow(p, row, 2, y, style_) + style_.spacing;
}

}  // namespace vocaris
