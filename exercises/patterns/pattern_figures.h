#pragma once
// The picture of the figure catalogue that the pattern editor's cells show:
// rows 1-12 by 9 columns, every figure in standard notation (heads, stems,
// beams, dots, ties, triplet marks), drawn by us in black ink on a
// transparent ground at the two sizes of the editor: 567 x 456 (cells of
// 63 x 38) for wide screens, 342 x 276 (38 x 23) below.

#include <QColor>
#include <QImage>
#include <QSize>

namespace vocaris {

QSize PatternPictureSize(bool large);
QSize PatternPictureCell(bool large);
// "PATSVGA" (large) or "PATVGA".
QImage PatternFiguresPicture(bool large);
// The picture with its ink in another colour.
QImage RecolourPatternPicture(const QImage& picture, const QColor& ink);
// The tie glyph of the tie buttons: 48 x 21 ("TIEDSVGA") or 38 x 14.
QImage PatternTieGlyph(bool large);

}  // namespace vocaris
