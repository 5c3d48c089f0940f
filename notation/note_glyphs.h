#pragma once
// The shapes of a note or rest of a given value: heads, stems, flags, dots
// and rests, drawn antialiased from the measures that the sign's layout has
// computed (TSignG and TValDraw share them). Every shape scales with the
// glyph size g, the staff interline in pixels. Heads below size 16 (whole
// heads below 15) are the engraved heads of the music font in the boxes of
// the small head bitmaps; larger heads are vector shapes of their own.

#include <QColor>
#include <QImage>
#include <cstdint>

class QPainter;

namespace vocaris {

// Whole-like: a whole note or longer, or the whole-note triplet.
inline bool IsWholeLike(float d) { return d >= 1536 || d == 1024; }
// Hollow heads and the half rest: a half note or longer, or the half-note triplet.
inline bool IsHalfLike(float d) { return d >= 768 || d == 512; }
// The quarter rest: a quarter or longer, or the quarter-note triplet.
inline bool IsQuarterLike(float d) { return d >= 384 || d == 256; }

struct TGlyphLayout {
  float Duration = 384;
  bool Rest = false;
  int Glyph = 9;  // g
  int Size = 9;   // s, the size of the layout; normally g
  int Margin = 1;
  int HeadWidth = 10;
  int HeadCentreY = 0;
  int StemX = 0, StemTop = 0, StemBottom = 0, StemPen = 1;
  bool StemDown = false;
  bool Stemless = false;
  int Flags = 0;
  bool WithFlags = true;  // false for a note under a beam
  int Dots = 0;
  int DotX = 0;
  int DotSpacing = 0;     // from one dot to the next
  int DotBottom = 0;      // y of the dots' bottom
  int DotDiameter = 3;
  int Extra = 0;          // E, the room on the right
  int Width = 1, Height = 1;
  // Vector-head measures.
  int K1 = 0, K2 = 0, K3 = 0, K4 = 0, K5 = 0, K6 = 0;
};

// The measures both the canvas's signs and the value buttons lay out their
// glyphs with.

// The head's width at glyph size g.
int NoteHeadWidth(int g, bool whole);
// Where a stem on the head's right stands: at the head's right edge, nudged
// at the sizes where the engraved head ends short or long.
int RightStemX(int margin, int headWidth, int g);
// Completes a note's layout once its head and stem are placed (Duration,
// Glyph, Size, Margin, HeadWidth, HeadCentreY, StemX, StemDown, Flags,
// WithFlags, Dots, Extra): the width, the dots and the vector heads'
// measures. The height is the caller's.
void FinishNoteLayout(TGlyphLayout& layout);
// Lays out a rest of `duration` at glyph size g, replacing `layout`, and
// returns how far the rest's top stands above the line it is placed on.
int LayOutRest(TGlyphLayout& layout, float duration, int g, int flags, int dots);

// Head-outline box of the small heads ("Note_3" .. "Note_15", "Ronde_3" ..
// "Ronde_13"): width and height in pixels for a glyph size.
QSize SmallHeadBox(int glyphSize, bool whole);

// Draws the note (head, stem, flags, dots) or the rest of the layout on
// `painter`, whose origin is the control's top-left corner.
void DrawValueGlyph(QPainter& painter, const TGlyphLayout& layout, const QColor& ink, const QColor& back);

// Shapes, each at the painter's origin, g the glyph size.
void DrawNoteFlags(QPainter& painter, int flags, int g, int stemX, int stemTop, int stemBottom, bool stemDown,
                   const QColor& ink);
void DrawQuarterRest(QPainter& painter, int x, int y, int g, const QColor& ink);
// A short rest of `flags` hooks whose stroke's top is at (topX, 0).
void DrawShortRest(QPainter& painter, int topX, int g, int flags, const QColor& ink);

// The image with its glyph ink turned to `colour`: each pixel keeps its
// coverage and its share of the background colour (a hollow head's hole
// stays background); the transparent background stays transparent.
QImage RecolourInk(const QImage& image, const QColor& ink, const QColor& back, const QColor& colour);

}  // namespace vocaris
