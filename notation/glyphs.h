#pragma once
// The engraved music glyphs of the notation controls: clefs, note heads and
// accidentals, taken as outlines from the Emmentaler font of the Debian
// package lilypond-fonts, at the optical size that suits the staff. When the
// font files are missing, plain drawn shapes of the same boxes stand in, so
// every control still draws something of the right size.
//
// Outlines are given in staff spaces (the distance from one staff line to the
// next): x grows to the right from the glyph's origin, y grows downward from
// its reference line — the G line of the treble clef, the F line of the F
// clef, the middle of the C clef, the middle of a note head, the line or
// space an accidental stands for.
//
// The loaded fonts and outlines are cached for the interface thread.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <cstdint>

class QPainter;

namespace vocaris {

enum class MusicGlyph : uint8_t {
  TrebleClef,
  CClef,
  FClef,
  Sharp,
  Flat,
  Natural,
  DoubleSharp,
  DoubleFlat,
  WholeHead,
  HalfHead,
  BlackHead,
  Dot,
};
constexpr int kMusicGlyphCount = 12;

// True when the engraved font was found and loaded.
bool MusicFontAvailable();
// Where the font files are looked for; an empty folder restores the default
// (/usr/share/lilypond/<version>/fonts/otf). Drops every cached outline.
void SetMusicFontFolder(const QString& folder);
// The font file used for a staff of the given staff space, or "" without font.
QString MusicFontFile(double staffSpace);

// The glyph's outline scaled to `staffSpace` pixels per staff space, in
// pixels, origin at the glyph's origin and reference line.
QPainterPath MusicGlyphPath(MusicGlyph glyph, double staffSpace);
// The glyph's ink box in staff spaces, relative to its origin and reference line.
QRectF MusicGlyphBox(MusicGlyph glyph);

// Fills the glyph with its origin at (x, y), `staffSpace` pixels per space.
void DrawMusicGlyph(QPainter& painter, MusicGlyph glyph, double x, double y, double staffSpace,
                    const QColor& colour);
// The natural sign drawn on the device's pixel grid, so that it stays crisp at
// screen sizes, where the font's outline blurs into a block: two thin
// verticals, the left one high and the right one low, joined by two thick bars
// rising to the right, with an open space between them for the note's line or
// space. Origin and reference line as the glyph's (the ink box of
// MusicGlyphBox(Natural)).
void DrawNaturalSign(QPainter& painter, double x, double y, double staffSpace, const QColor& colour);
// Fills the glyph stretched so that its ink box covers `box` exactly.
void DrawMusicGlyphInBox(QPainter& painter, MusicGlyph glyph, const QRectF& box, const QColor& colour);

// An ARGB image of the given size, transparent, with the glyph stretched over it.
QImage MusicGlyphImage(MusicGlyph glyph, int width, int height, const QColor& colour);

}  // namespace vocaris
