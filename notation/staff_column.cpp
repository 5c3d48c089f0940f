/*
 * Converts between staff positions and pixel rows, and keeps and paints the ledger marks of a
 * column. The functions hold no state: callers pass the metrics and the mark array, and the marks
 * set here are what FillLedgerLines later draws. Even positions are lines and odd ones spaces,
 * which the rounding and the loops rely on.
 */
#include "notation/staff_column.h"

#include <QPainter>
#include <QRect>

#include "foundation/numbers.h"

namespace vocaris::staffcol {

using pixels::R;

void ApplyLineLimits(int& spacing, int& lineWidth, int maxSpacing) {
  // maxSpacing must be at least 2, since std::clamp needs ordered bounds.
  spacing = std::clamp(spacing, 2, maxSpacing);
  lineWidth = std::clamp(lineWidth, 1, 5);
  if (spacing < 8) lineWidth = 1;
}

int ColumnWidth(int width, int spacing) { return width < R(2.4 * spacing) ? R(2.6 * spacing) : width; }

int HeadWidth(int spacing) { return spacing == 2 ? 5 : R(1.5 * spacing); }

int LedgerLength(int spacing) { return R(2.3 * spacing); }

int PositionTop(int position, int positionCount, int interline, int lineWidth) {
  // positionCount is N, the last position, not the N + 1 positions there are. With interline 10
  // and line width 1, position 4 gives 20 + 0 - 2 = 18 and position 5 gives 20 + 2 + 1 = 23.
  if (position == 0 || position == positionCount) return 0;
  const int halfInterline = interline / 2;
  int y;
  if (position % 2 != 0)
    y = (position / 2) * interline + halfInterline / 2 + lineWidth - lineWidth / 2;
  else
    y = (position / 2) * interline + lineWidth / 2 - halfInterline / 2;
  return std::max(y, 0);
}

int HeadTop(int position, int positionCount, int interline, int lineWidth) {
  // The extra pixel applies when interline modulo 4 is 0 or 1: 9 gets it, 10 does not.
  return PositionTop(position, positionCount, interline, lineWidth) +
         ((position % 2 == 0 && (interline & 2) == 0) ? 1 : 0);
}

// Takes off the quarter interline at which FillLedgerLines draws a line: with interline 10, y = 22
// gives 20 / 5 = 4. The result is not limited to 0..N.
int PositionAtY(int y, int interline) { return R((y - (interline / 2) / 2) / (interline / 2.0)); }

// Without the clamp, 300 would wrap to 44 in an int8_t instead of stopping at 127.
int8_t ClampPosition(int position) { return static_cast<int8_t>(std::clamp(position, -128, 127)); }

namespace {

// Marks the ledger lines between the staff and `position`.
void MarkTowards(std::span<uint8_t> marks, int topLinePosition, int position) {
  // Only adds marks, within the array's bounds. With the top line at 6, position 2 marks 2 and 4,
  // while position 5, the space touching the staff, marks none.
  const int count = static_cast<int>(marks.size());
  const int bottom = topLinePosition + 8;
  if (position < topLinePosition) {
    for (int p = std::max(position, 0); p < topLinePosition; ++p)
      if (p % 2 == 0) marks[p] = 1;
  } else if (position > bottom) {
    for (int p = bottom + 1; p <= std::min(position, count - 1); ++p)
      if (p % 2 == 0) marks[p] = 1;
  }
}

}  // namespace

void MarkLedgerLines(std::span<uint8_t> marks, int topLinePosition, int position) {
  const int count = static_cast<int>(marks.size());
  const int bottom = topLinePosition + 8;
  for (int p = 0; p < count; ++p) {
    if (p < topLinePosition && p < position) marks[p] = 0;
    if (p > bottom && p > position) marks[p] = 0;
  }
  MarkTowards(marks, topLinePosition, position);
}

void ClearLedgerMarks(std::span<uint8_t> marks, int topLinePosition) {
  const int count = static_cast<int>(marks.size());
  const int bottom = topLinePosition + 8;
  for (int p = 0; p < count; ++p)
    if (p < topLinePosition || p > bottom) marks[p] = 0;
}

void SetLedgerMarks(std::span<uint8_t> marks, int topLinePosition, int position) {
  ClearLedgerMarks(marks, topLinePosition);
  MarkTowards(marks, topLinePosition, position);
}

void FillStaffLines(QPainter& painter, int x, int y0, int width, int interline, int lineWidth, const QColor& colour) {
  for (int k = 0; k <= 4; ++k) painter.fillRect(QRect(x, y0 + k * interline, width, lineWidth), colour);
}

void FillLedgerLines(QPainter& painter, std::span<const uint8_t> marks, int from, int to, int x, int y, int length,
                     int interline, int lineWidth, const QColor& colour) {
  to = std::min(to, static_cast<int>(marks.size()));
  // Steps by two, so `from` must be even and not negative.
  for (int p = from; p < to; p += 2) {
    if (marks[p] == 0) continue;
    const int ly = (p / 2) * interline + (interline / 2) / 2;
    painter.fillRect(QRect(x, y + ly, length, lineWidth), colour);
  }
}

// An octave is seven positions: 0..-6 give 8, -7..-13 give 15, and anything past -20 stays at 29.
int8_t OctaveValueAbove(int p) { return static_cast<int8_t>(p >= -6 ? 8 : p >= -13 ? 15 : p >= -20 ? 22 : 29); }

int8_t OctaveValueBelow(int beyond) {
  return static_cast<int8_t>(beyond >= 21 ? -29 : beyond >= 14 ? -22 : beyond >= 7 ? -15 : -8);
}

int ButtonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return -1;
  }
}

}  // namespace vocaris::staffcol
