#pragma once
// The figures of time signatures: the digits 0 to 9 and the common-time and
// cut-time signs, as filled vector shapes scaled from one size (the staff
// interline), so they stay sharp at every staff size. A figure is drawn with
// its top-left corner at (x, y) and is a little less than two sizes high.

#include <QColor>
#include <cstdint>

class QPainter;

namespace vocaris {

// Advance width of figure 0..9, or 10 for the common-time sign; 0 for any
// other number.
int FigureWidth(int figure, int size);
// How far the cut-time sign's "C" stands below its stroke's top.
int CutTimeSignOffset(int size);

void DrawFigureZero(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureOne(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureTwo(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureThree(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureFour(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureFive(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureSix(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureSeven(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureEight(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawFigureNine(QPainter& canvas, int x, int y, int size, const QColor& colour);
// Figure 0..9 by number; nothing for another number.
void DrawFigure(QPainter& canvas, int figure, int x, int y, int size, const QColor& colour);
void DrawCommonTimeSign(QPainter& canvas, int x, int y, int size, const QColor& colour);
void DrawCutTimeSign(QPainter& canvas, int x, int y, int size, const QColor& colour);

}  // namespace vocaris
