#pragma once
// The arithmetic and drawing of a one-note staff column, shared by the
// notation staff (music_control.h) and the curriculum editor's lighter staves.
//
// A staff position counts half interlines downward from the top of the
// control: with `above` ledger lines above and `below` below there are
// N = 2 x above + 2 x below + 11 positions 0..N, the five lines at T, T+2 ..
// T+8 with T = 2 x above + 2. Ledger marks are one byte a position, 1 where a
// line is drawn.

#include <QColor>
#include <Qt>
#include <algorithm>
#include <cstdint>
#include <span>

class QPainter;

namespace vocaris::staffcol {

// Clamps a line spacing to 2..maxSpacing and a line width to 1..5; a
// spacing under 8 takes a line width of 1.
void ApplyLineLimits(int& spacing, int& lineWidth, int maxSpacing);
// A column narrower than 2.4 spacings becomes 2.6 spacings wide.
int ColumnWidth(int width, int spacing);
// The note head's width and the ledger lines' length for a line spacing.
int HeadWidth(int spacing);
int LedgerLength(int spacing);

// y of the note head's top at a position (0 at position 0 and N).
int PositionTop(int position, int positionCount, int interline, int lineWidth);
// The same, one pixel lower on a line when the interline leaves room.
int HeadTop(int position, int positionCount, int interline, int lineWidth);
// The position under a pointer at y.
int PositionAtY(int y, int interline);
// A position as the staves store it.
int8_t ClampPosition(int position);

// Marks the ledger lines up to `position`, leaving those on the other side
// of the staff.
void MarkLedgerLines(std::span<uint8_t> marks, int topLinePosition, int position);
// Clears every ledger line.
void ClearLedgerMarks(std::span<uint8_t> marks, int topLinePosition);
// Clears every ledger line, then marks those up to `position`.
void SetLedgerMarks(std::span<uint8_t> marks, int topLinePosition, int position);

// The five staff lines from the top-line row y0.
void FillStaffLines(QPainter& painter, int x, int y0, int width, int interline, int lineWidth, const QColor& colour);
// The marked ledger lines of the even positions from..to-1, with the column's
// top at y.
void FillLedgerLines(QPainter& painter, std::span<const uint8_t> marks, int from, int to, int x, int y, int length,
                     int interline, int lineWidth, const QColor& colour);

// The octave sign a position beyond the range needs: above the staff for
// position p <= 0, below it `beyond` positions past N.
int8_t OctaveValueAbove(int p);
int8_t OctaveValueBelow(int beyond);

// 0 left, 1 right, 2 middle; -1 for the other buttons.
int ButtonNumber(Qt::MouseButton button);

// The chain of neighbouring octave signs, for the two sign classes (members
// PreviousSign, NextSign, Value, Staff; LayoutAlone, JoinPrevious, Render).
template <class TSignT>
bool SignJoinsPrevious(const TSignT& sign) {
  return sign.PreviousSign && sign.Value != 0 && sign.PreviousSign->Value == sign.Value;
}

// From the previous sign's left to the staff's right edge.
template <class TSignT>
void JoinSignToPrevious(TSignT& sign) {
  auto* staff = sign.Staff.data();
  if (staff == nullptr || !SignJoinsPrevious(sign)) return;
  const int left = sign.PreviousSign->x();
  sign.setGeometry(left, sign.y(), std::max(1, staff->x() + staff->width() - left), sign.height());
  sign.Render();
}

// Lays the sign out, then the next one (joined or alone).
template <class TSignT>
void RelayoutSignChain(TSignT& sign) {
  if (SignJoinsPrevious(sign))
    sign.JoinPrevious();
  else
    sign.LayoutAlone();
  if (TSignT* next = sign.NextSign) {
    if (next->Value == sign.Value)
      next->JoinPrevious();
    else
      next->LayoutAlone();
  }
}

// Lays the sign out; the previous sign drops or regains its end stroke.
template <class TSignT>
void PaintSignInChain(TSignT& sign) {
  if (SignJoinsPrevious(sign))
    sign.JoinPrevious();
  else
    sign.LayoutAlone();
  if (sign.PreviousSign) sign.PreviousSign->Render();
}

// Takes a sign being freed out of the chain; the next sign, left alone, lays
// itself out on its own.
template <class TSignT>
void UnlinkSign(TSignT& sign) {
  sign.Value = 0;
  TSignT* next = sign.NextSign;
  if (sign.PreviousSign && sign.PreviousSign->NextSign == &sign) sign.PreviousSign->NextSign = nullptr;
  if (next != nullptr && next->PreviousSign == &sign) next->PreviousSign = nullptr;
  if (next != nullptr) next->Paint();
}

}  // namespace vocaris::staffcol
