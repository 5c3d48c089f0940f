/*
 * Draws staves into an off-screen image per control and turns pointer movement over them into
 * positions, notes and window messages. Changes to a staff redraw its buffer and call update(),
 * and paintEvent only copies the buffer to the screen. On a staff, positions count downward in
 * half line steps; a mouse move sets the current position, adjusts the octave sign, informs the
 * parent and then redraws the head. Metrics must be settled before geometry, and geometry before
 * the head is made. Two paired staves share one pointer, so activity on one clears the other.
 * Plain five-line segments with bar lines use the same buffer scheme.
 */
#include "notation/music_control.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/glyphs.h"
#include "notation/octave_sign.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "notation/staff_column.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

using pixels::R;

// A static inside a function exists from its first use on, so the mover can be set before any
// control is made.
TPointerMover& PointerMover() {
  static TPointerMover mover;
  return mover;
}

using staffcol::ButtonNumber;
using staffcol::ClampPosition;

}  // namespace

// ---------------------------------------------------------------- TMusicControl

TMusicControl::TMusicControl(QWidget* owner) : QWidget(owner), owner_(owner) {
  // Qt then leaves out its own background fill before a paint, so paintEvent has to cover every
  // pixel of the exposed rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMusicControl::PaintTo(QPainter&, int, int) {}

// The buffer grows and never shrinks, each direction on its own: a 100 by 50 buffer asked for 80
// by 70 becomes 100 by 70. Old pixels are copied over and new ones get the background colour.
// Callers must therefore not take the buffer's size for the control's size.
QImage& TMusicControl::EnsureBuffer(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (buffer_.width() < w || buffer_.height() < h) {
    QImage grown(std::max(w, buffer_.width()), std::max(h, buffer_.height()), QImage::Format_ARGB32_Premultiplied);
    grown.fill(BackgroundColor);
    if (!buffer_.isNull()) {
      QPainter p(&grown);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, buffer_);
    }
    buffer_ = std::move(grown);
  }
  return buffer_;
}

// Erases only the area of the control; pixels of a larger buffer beyond it stay as they are.
void TMusicControl::ClearBuffer() {
  QImage& b = EnsureBuffer();
  QPainter p(&b);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(0, 0, width(), height()), BackgroundColor);
  update();
}

void TMusicControl::ShowControl() {
  // A widget without a parent would open as a window of its own, so it stays hidden.
  if (parentWidget() != nullptr) setVisible(true);
}

void TMusicControl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  // Fills first because the buffer may be smaller than the exposed area or partly transparent.
  p.fillRect(r, BackgroundColor);
  p.drawImage(r.topLeft(), buffer_, r);
}

void PaintMusicControlTo(TMusicControl* control, QPainter* canvas, int x, int y) {
  if (control != nullptr && canvas != nullptr) control->PaintTo(*canvas, x, y);
}

void ClearMusicControl(TMusicControl* control) {
  if (control != nullptr) control->ClearBuffer();
}

// Both end points are drawn and may come in either order. QRect built from two points includes its
// corners, hence the - 1: thickness 3 at y = 10 fills rows 10 to 12.
void DrawBitmapLine(QImage& bitmap, int x1, int y, const QColor& colour, int thickness, int x2) {
  if (thickness <= 0 || bitmap.isNull()) return;
  QPainter p(&bitmap);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(QPoint(std::min(x1, x2), y), QPoint(std::max(x1, x2), y + thickness - 1)), colour);
}

// The upright counterpart of DrawBitmapLine, with the thickness growing to the right of x.
void DrawBitmapVLine(QImage& bitmap, int x, int y1, const QColor& colour, int thickness, int y2) {
  if (thickness <= 0 || bitmap.isNull()) return;
  QPainter p(&bitmap);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(QPoint(x, std::min(y1, y2)), QPoint(x + thickness - 1, std::max(y1, y2))), colour);
}

void SetPointerMover(TPointerMover mover) { PointerMover() = std::move(mover); }

// Prefers the installed mover; without one it moves the real cursor. Positive values go down.
void MovePointerBy(int dy) {
  if (PointerMover()) {
    PointerMover()(dy);
    return;
  }
  QCursor::setPos(QCursor::pos() + QPoint(0, dy));
}

// ---------------------------------------------------------------- TStaff

TStaff::TStaff(QWidget* owner, TCustomCle* clef, TArmature* keySignature, TAlteration* accidental, int left,
               int topLineY, int width, int lineSpacing, int lineWidth, int ledgerAbove, int ledgerBelow)
    : TMusicControl(owner) {
  Clef = clef;
  KeySignature = keySignature;
  Accidental = accidental;
  // The marks hold 61 positions and 60 means "below the range": at most 24
  // ledger lines in all.
  ledgerAbove = std::clamp(ledgerAbove, 0, 24);
  // The space above is served first and the space below gets what is left of the 24: asking for 20
  // and 10 yields 20 and 4.
  ledgerBelow = std::clamp(ledgerBelow, 0, 24 - ledgerAbove);
  LedgerAbove = static_cast<uint8_t>(ledgerAbove);
  LedgerBelow = static_cast<uint8_t>(ledgerBelow);
  // Two positions per ledger line plus 11 for the staff and its margins. With 2 ledger lines above
  // and 2 below there are 19 positions and the top line is position 6; with the full 24 there are
  // 59, still below the reserved 60.
  PositionCount = 2 * LedgerAbove + 2 * LedgerBelow + 11;
  TopLinePosition = static_cast<uint8_t>(2 * LedgerAbove + 2);

  if (clef != nullptr) {
    // A clef's metrics replace the arguments, so that its lines meet those of the staff.
    lineSpacing = clef->LineSpacing;
    lineWidth = clef->LineWidth;
  }
  ApplyLineLimits(lineSpacing, lineWidth);
  ApplyWidthRule(width);
  TopLineY = topLineY;
  // The height of 1 is provisional. ComputeVerticalGeometry reads x() and width() back from the
  // widget, so these have to be set before it runs.
  setGeometry(left, 0, width, 1);
  ComputeVerticalGeometry();
  RightEdge = left + width;
  if (clef != nullptr) {
    clef->Staff = this;
    clef->SetTopLine(topLineY);
  }

  LedgerLength = staffcol::LedgerLength(LineSpacing);
  HeadWidth = staffcol::HeadWidth(LineSpacing);
  NoteColor = LineColor;
  if (accidental != nullptr) {
    // The accidental needs its link to the staff before its layout is worked out. With an
    // accidental the head and its ledger lines sit near the left edge, close to the sign;
    // otherwise they are centred.
    accidental->Staff = this;
    accidental->UpdateLayout();
    LedgerX = 1;
    HeadX = R(0.3 * HeadWidth);
  } else {
    LedgerX = width / 2 - LedgerLength / 2;
    HeadX = width / 2 - HeadWidth / 2;
  }
  ComputeInnerRect();
  // Both need HeadWidth and LineSpacing in their final form, and Redraw at the end needs the
  // finished head.
  CreateNoteHead();
  PrepareNoteHead();
  Active = true;
  MarkStaffLines();
  ThisStaff = this;
  setMouseTracking(true);
  ShowControl();
  Redraw();
}

// The octave sign is a child of the staff's parent, not of the staff, so Qt would not delete it
// together with the staff.
TStaff::~TStaff() { FreeOctaveSign(); }

void TStaff::ApplyLineLimits(int lineSpacing, int lineWidth) {
  staffcol::ApplyLineLimits(lineSpacing, lineWidth, 255);
  LineSpacing = static_cast<uint8_t>(lineSpacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  // Capped because the sum of two byte-sized values may not fit the byte that stores it.
  Interline = static_cast<uint8_t>(std::min(255, lineSpacing + lineWidth));
  HalfInterline = Interline / 2;
}

void TStaff::ApplyWidthRule(int& width) const { width = staffcol::ColumnWidth(width, LineSpacing); }

// Places the widget so that the top line lands on TopLineY in the parent. With Interline 10 and 2
// ledger lines on either side, the offset is 32 (30 plus 5 / 2) and the height 105; a TopLineY of
// 100 puts the widget at y = 68.
void TStaff::ComputeVerticalGeometry() {
  TopLineOffset = Interline * (LedgerAbove + 1) + HalfInterline / 2;
  const int h = Interline + PositionCount * Interline / 2;
  setGeometry(x(), TopLineY - TopLineOffset, width(), h);
}

void TStaff::ComputeInnerRect() {
  // The middle three fifths of the width, from just below the top line down across the four
  // spaces.
  InnerRect = QRect(QPoint(R(0.2 * width()), TopLineOffset + 1), QPoint(R(0.8 * width()), TopLineOffset + 4 * Interline));
}

void TStaff::SetMark(int position, uint8_t value) {
  if (position >= 0 && position < kMarkCount) LineMarks[position] = value;
}

void TStaff::MarkStaffLines() {
  // Lines take every second position, with the spaces between them. A top line at 6 marks 6, 8,
  // 10, 12 and 14.
  for (int k = 0; k <= 4; ++k) SetMark(TopLinePosition + 2 * k, 1);
}

void TStaff::SetMetrics(int width, int lineSpacing, int lineWidth) {
  // Clears the old ledger marks before the metrics change. Below, the width is resized before the
  // vertical geometry is worked out, because that step reads width() back.
  ClearLedgerFlags(this);
  ApplyLineLimits(lineSpacing, lineWidth);
  ApplyWidthRule(width);
  resize(width, height());
  ComputeVerticalGeometry();
  UpdateAlteration();
  LedgerLength = staffcol::LedgerLength(LineSpacing);
  HeadWidth = staffcol::HeadWidth(LineSpacing);
  LedgerX = width / 2 - LedgerLength / 2;
  HeadX = width / 2 - HeadWidth / 2;
  CreateNoteHead();
  PrepareNoteHead();
  // Has to follow UpdateAlteration, which may have moved the staff, because it reads x(). An
  // octave sign then replaces this value with its own right edge.
  RightEdge = x() + width;
  if (OctaveSign) {
    OctaveSign->SetInterline(Interline);
    OctaveSign->Relayout();
    RightEdge = OctaveSign->x() + OctaveSign->width();
  }
  ComputeInnerRect();
  Redraw();
}

// Hands the staff's metrics to the accidental, lets it lay itself out, and moves the staff to
// start where the accidental now ends.
void TStaff::UpdateAlteration() {
  if (!Accidental) return;
  Accidental->LineWidth = LineWidth;
  Accidental->LineSpacing = LineSpacing;
  Accidental->Interline = Interline;
  Accidental->UpdateLayout();
  SetStaffLeft(this, Accidental->RightEdge);
}

int TStaff::PositionToY(int position) const {
  return staffcol::PositionTop(position, PositionCount, Interline, LineWidth);
}

// The head image is LineSpacing pixels high, so its middle lies half of that below its top. The
// division keeps the half pixel: a spacing of 9 adds 4.5.
double TStaff::HeadCentreY(int position) const {
  return staffcol::HeadTop(position, PositionCount, Interline, LineWidth) + LineSpacing / 2.0;
}

// ---- Drawing

void TStaff::CreateNoteHead() { NoteHead = QImage(HeadWidth, LineSpacing, QImage::Format_ARGB32_Premultiplied); }

// The colour is part of the bitmap, so this has to run again after each change of NoteColor,
// HeadWidth or LineSpacing.
void TStaff::PrepareNoteHead() {
  if (NoteHead.isNull()) CreateNoteHead();
  // The head's corners stay transparent so the lines around it show.
  NoteHead = MusicGlyphImage(MusicGlyph::BlackHead, HeadWidth, LineSpacing, NoteColor);
}

// Shared by the screen buffer, PaintTo and PrintStaff. It changes no state, and relies on HeadY
// and LineMarks having been set by one of the methods that place a note.
void TStaff::RenderStaff(QPainter& painter, int x, int y, bool withHead) const {
  staffcol::FillStaffLines(painter, x, y + TopLineOffset, width(), Interline, LineWidth, LineColor);
  staffcol::FillLedgerLines(painter, LineMarks, 0, kMarkCount, x + LedgerX, y, LedgerLength, Interline, LineWidth,
                            LineColor);
  if (withHead && NoteVisible && (InRange(CurrentPosition) || headUnchecked_)) {
    // A glyph handed to DrawNoteGlyph takes the place of the ordinary head until another method
    // resets it.
    const QImage& head = shownGlyph_.isNull() ? NoteHead : shownGlyph_;
    painter.drawImage(x + HeadX, y + HeadY, head);
  }
}

void TStaff::Render() {
  QImage& b = EnsureBuffer(width() + 20, height() + 20);
  QPainter p(&b);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(b.rect(), BackgroundColor);
  // Back to blending, so that the head's transparent corners let the lines show through. The
  // background fill before it replaces the old pixels outright.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  RenderStaff(p, 0, 0, true);
  update();
}

// Shows the bare five lines without ledger lines or head. The marks and NoteVisible keep their
// values, so the next Render brings both back.
void TStaff::DrawLines() {
  QImage& b = EnsureBuffer(width() + 20, height() + 20);
  QPainter p(&b);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(b.rect(), BackgroundColor);
  staffcol::FillStaffLines(p, 0, TopLineOffset, width(), Interline, LineWidth, LineColor);
  update();
}

void TStaff::MarkLedgerLines(int position) { staffcol::MarkLedgerLines(LineMarks, TopLinePosition, position); }

void TStaff::DrawLedgerLines() { Render(); }

void TStaff::Redraw() {
  // Only Redraw checks visibility. Render itself always updates the buffer.
  if (!Visible()) return;
  Render();
}

// Works out the head's height and marks its ledger lines before rendering, since RenderStaff only
// reads them. A position out of range clears the ledger marks and leaves the note's other state
// alone.
void TStaff::DrawNote() {
  if (!InRange(CurrentPosition)) {
    ClearLedgerLines();
    return;
  }
  HeadY = staffcol::HeadTop(CurrentPosition, PositionCount, Interline, LineWidth);
  MarkLedgerLines(CurrentPosition);
  shownGlyph_ = QImage();
  headUnchecked_ = false;
  Active = true;
  NoteVisible = true;
  Render();
}

void TStaff::ShowNoteHead() {
  HeadY = staffcol::HeadTop(CurrentPosition, PositionCount, Interline, LineWidth);
  MarkLedgerLines(CurrentPosition);
  shownGlyph_ = QImage();
  // Lets RenderStaff draw the head even where InRange refuses the position; this is the difference
  // from DrawNote.
  headUnchecked_ = true;
  Active = true;
  NoteVisible = true;
  Render();
}

// As DrawNote, with the caller's image in place of the head. The image is drawn unscaled with its
// top left corner where the head's would be.
void TStaff::DrawNoteGlyph(const QImage& glyph) {
  if (!InRange(CurrentPosition)) {
    ClearLedgerLines();
    return;
  }
  HeadY = staffcol::HeadTop(CurrentPosition, PositionCount, Interline, LineWidth);
  MarkLedgerLines(CurrentPosition);
  shownGlyph_ = glyph;
  headUnchecked_ = false;
  Active = true;
  NoteVisible = true;
  Render();
}

void TStaff::MoveNoteHead(int position) {
  if (!Active) return;
  // The pointer serves both staves, so a note on the other one disappears before this one appears.
  if (PairedStaff && PairedStaff->NoteVisible) PairedStaff->EraseNoteHead(PairedStaff->CurrentPosition);
  if (InRange(position)) {
    CurrentPosition = ClampPosition(position);
    // The head first: the accidental control draws its glyph only beside a shown note.
    DrawNote();
    if (Accidental) {
      Accidental->Clear();
      Accidental->Refresh();
    }
  } else {
    ClearLedgerLines();
    if (Accidental) {
      Accidental->Value = 0;
      Accidental->Shown = false;
      Accidental->Clear();
      Accidental->Refresh();
    }
  }
}

// The position does not choose what is erased, since everything is redrawn anyway. It only decides
// whether the ledger marks go too, which happens at 0 and at the last position.
void TStaff::EraseNoteHead(int position) {
  NoteVisible = false;
  shownGlyph_ = QImage();
  headUnchecked_ = false;
  if (position != 0 && position != PositionCount - 1)
    Render();
  else
    ClearLedgerLines();
}

void TStaff::ClearLedgerLines() {
  ClearLedgerFlags(this);
  Render();
}

void TStaff::ClearOutsideStaff() { Render(); }

void TStaff::PaintTo(QPainter& canvas, int x, int y) {
  const QRect area(x, y, width(), height());
  canvas.fillRect(area, QColor(0, 255, 0));
  canvas.save();
  canvas.setPen(QPen(BackgroundColor, 1));
  canvas.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so the rectangle
  // is shrunk by one to keep the frame inside the area.
  canvas.drawRect(area.adjusted(0, 0, -1, -1));
  canvas.restore();
  const bool head = NoteVisible && InRange(CurrentPosition);
  // This has a side effect on the screen: the ledger marks are removed from the staff itself and
  // its buffer is redrawn, not just the canvas. Unlike Render, this method does not honour
  // headUnchecked_.
  if (!head) ClearLedgerLines();
  RenderStaff(canvas, x, y, head);
}

void TStaff::SetLocked(bool flag) {
  // Locking also selects the staff and unlocking deselects it, so a separate selection does not
  // survive the call.
  Selected = flag;
  Locked = flag;
  if (Accidental) Accidental->Locked = flag;
}

// ---- Octave-shift sign

TOctaveTranspose* TStaff::EnsureOctaveSign(int8_t startValue) {
  // The start value applies only to a newly made sign; an existing one keeps its shift. The sign
  // belongs to the staff's parent because it lies outside the staff's rectangle, where a child
  // would be cut off.
  if (!OctaveSign) {
    OctaveSign = new TOctaveTranspose(parentWidget(), this);
    OctaveSign->Value = startValue;
  }
  return OctaveSign;
}

void TStaff::FreeOctaveSign() {
  // Deleting a null pointer does nothing, so this may be called without a sign. RightEdge returns
  // from the sign's edge to the staff's.
  delete OctaveSign.data();
  OctaveSign = nullptr;
  RightEdge = x() + width();
}

void TStaff::PlaceSignAbove(int extraRise, bool atAccidental) {
  // The sign has to exist, as in PlaceSignBelow and ShowSign; none of the three checks for it.
  TOctaveTranspose* sign = OctaveSign;
  const int left = atAccidental && Accidental ? Accidental->x() : x() - sign->height();
  sign->move(left, y() - sign->height() - extraRise);
}

void TStaff::PlaceSignBelow() {
  TOctaveTranspose* sign = OctaveSign;
  sign->move(x() - sign->height(), y() + height());
}

void TStaff::ShowSign() {
  TOctaveTranspose* sign = OctaveSign;
  sign->ShowControl();
  sign->Paint();
  sign->raise();
  RightEdge = sign->x() + sign->width();
}

void TStaff::ExtendOctaveShift() {
  // Notes outside 21 to 108 are refused before a sign is made, so no sign is left behind for them.
  const int note = StaffPositionToNote(CurrentPosition, this);
  if (note < 21 || note > 108) return;
  // The start values of 1 and -1 make the first step of 7 arrive at 8 or -8. Further steps give
  // 15, 22 and 29, where the guards below stop.
  TOctaveTranspose* sign = EnsureOctaveSign(CurrentPosition <= 0 ? 1 : -1);
  if (CurrentPosition <= 0) {
    if (sign->Value < 29) {
      sign->Value = static_cast<int8_t>(sign->Value + 7);
      PlaceSignAbove(Interline, true);
      PreviousPosition = 6;
      // An octave is seven positions, so the note written at 0 is now written at 7 under the
      // raised sign. The pointer is moved down to follow it.
      CurrentPosition = 7;
      MovePointerBy(4 * Interline);
      MarkLedgerLines(CurrentPosition);
    }
  } else if (CurrentPosition >= PositionCount) {
    if (sign->Value > -29) {
      sign->Value = static_cast<int8_t>(sign->Value - 7);
      PlaceSignBelow();
      PreviousPosition = ClampPosition(PositionCount - 6);
      MovePointerBy(-4 * Interline);
    }
  }
  ShowSign();
}

void TStaff::ReduceOctaveShift() {
  if (!OctaveSign) return;
  TOctaveTranspose* sign = OctaveSign;
  int v = sign->Value;
  const int position = CurrentPosition;
  // With a raised sign nothing happens until the position is at least 8, and with a lowered one
  // until it is at most PositionCount - 8. This margin keeps the sign from flickering at the edge.
  if ((v > 0 && position < 8) || (v < 0 && position > PositionCount - 8)) return;
  // At the far end of the staff the whole shift goes at once: 22 is treated as 8 here and so
  // removes the sign, instead of stepping down to 15.
  if (position > PositionCount - 2) v = std::min(v, 8);
  if (position < 3) v = std::max(v, -8);
  if (v == 8) {
    FreeOctaveSign();
    MovePointerBy(-4 * Interline);
  } else if (v == 15 || v == 22 || v == 29) {
    sign->Value = static_cast<int8_t>(v - 7);
    MovePointerBy(-4 * Interline);
    PlaceSignAbove(Interline, true);
    sign->Relayout();
    ShowSign();
  } else if (v == -15 || v == -22 || v == -29) {
    sign->Value = static_cast<int8_t>(v + 7);
    MovePointerBy(4 * Interline);
    sign->Relayout();
    ShowSign();
  } else if (v == -8) {
    FreeOctaveSign();
    MovePointerBy(4 * Interline);
  }
}

void TStaff::RemoveOctaveShift() {
  if (!OctaveSign) return;
  TOctaveTranspose* sign = OctaveSign;
  int v = sign->Value;
  // Taking away a raised octave means writing the note seven positions higher, which is a smaller
  // number; for a lowered octave it is the reverse.
  if (v > 0) CurrentPosition = ClampPosition(CurrentPosition - 7);
  if (v < 0) CurrentPosition = ClampPosition(CurrentPosition + 7);
  if (v == 0 || v == 8 || v == -8) {
    FreeOctaveSign();
    return;
  }
  // The two steps cannot both apply, because a value lowered by 7 here is still at least 8.
  if (v >= 15 && v <= 29) v -= 7;
  if (v >= -29 && v <= -15) v += 7;
  sign->Value = static_cast<int8_t>(v);
  if (CurrentPosition <= 0) {
    PlaceSignAbove(0, false);
    CurrentPosition = ClampPosition(CurrentPosition + v - 1);
    MarkLedgerLines(CurrentPosition);
  } else if (CurrentPosition >= PositionCount) {
    PlaceSignBelow();
    CurrentPosition = ClampPosition(CurrentPosition + v + 1);
  }
  ShowSign();
}

void TStaff::ApplyOctaveShift() {
  TOctaveTranspose* sign = EnsureOctaveSign(0);
  // Intervals count both end notes, so the first octave adds 8 and each further one 7: 0, 8, 15.
  const int step = sign->Value == 0 ? 8 : 7;
  if (CurrentPosition <= 0) {
    sign->Value = static_cast<int8_t>(sign->Value + step);
    // The head moves seven positions back toward the staff, one octave, to balance the octave
    // added to the sign.
    CurrentPosition = ClampPosition(CurrentPosition + 7);
  } else if (CurrentPosition >= PositionCount) {
    sign->Value = static_cast<int8_t>(sign->Value - step);
    CurrentPosition = ClampPosition(CurrentPosition - 7);
  }
  if (sign->Value > 0) {
    PlaceSignAbove(0, false);
    MarkLedgerLines(CurrentPosition);
  } else if (sign->Value < 0) {
    PlaceSignBelow();
  }
  ShowSign();
}

void TStaff::SetOctaveShiftForPosition() {
  const int p = CurrentPosition;
  // A position inside the range needs no sign.
  if (InRange(p)) return;
  TOctaveTranspose* sign = EnsureOctaveSign(0);
  if (p <= 0) {
    // Four octaves is the most a sign shows.
    sign->Value = staffcol::OctaveValueAbove(p);
    PlaceSignAbove(0, false);
    // A value of 8 moves the note 7 positions and 15 moves it 14, which is why 1 is taken off. For
    // instance, p = -3 with a value of 8 becomes 4. The lower branch adds 1 to its negative value
    // for the same reason.
    CurrentPosition = ClampPosition(p + sign->Value - 1);
    MarkLedgerLines(CurrentPosition);
  } else {
    const int beyond = p - PositionCount;
    sign->Value = staffcol::OctaveValueBelow(beyond);
    PlaceSignBelow();
    CurrentPosition = ClampPosition(p + sign->Value + 1);
  }
  ShowSign();
}

// ---- Mouse

void TStaff::SendToParent(uint32_t msg, intptr_t lParam) {
  SendWindowMessage(HandleOf(parentWidget()), msg, StaffId(), lParam);
}

void TStaff::SendToForm(uint32_t msg, intptr_t lParam) {
  // Climbs from the owner to the first widget that is a window, since clicks are answered by the
  // form and hover messages by the direct parent.
  QWidget* form = Owner();
  while (form != nullptr && !form->isWindow()) form = form->parentWidget();
  SendWindowMessage(HandleOf(form), msg, StaffId(), lParam);
}

void TStaff::MouseMove(int, int y) {
  // Follows the pointer in a fixed order: set the position, adjust the octave sign, set the
  // accidental, report the note, silence the paired staff, then redraw. A locked staff, or one
  // whose partner is selected, ignores the pointer; a selected staff only reports that it was
  // touched.
  if (Locked) return;
  if (PairedStaff && PairedStaff->Selected) return;
  if (Selected) {
    SendToParent(MsgStaffHover, 3);
    return;
  }
  const int old = CurrentPosition;
  SavedPosition = CurrentPosition;
  PreviousPosition = CurrentPosition;
  if (OverflowMode == 0) {
    if (PreviousPosition == 0)
      PreviousPosition = 2;
    else if (PreviousPosition == PositionCount - 1)
      PreviousPosition = ClampPosition(PositionCount - 3);
  }
  const int position = staffcol::PositionAtY(y, Interline);
  CurrentPosition = ClampPosition(position);
  if (PairedStaff) PairedStaff->Selected = false;
  // Movement within one position stops here, so no messages or redraws pile up. HoverSent lets the
  // first movement through even if the position has not changed.
  if (CurrentPosition == old && HoverSent) return;
  SendToParent(MsgStaffHover, 2);
  HoverSent = true;

  if (OverflowMode == 1 || OverflowMode == 3) {
    // Extends only on the exact step from 1 to 0, so the pointer has to pass the edge position by
    // position. Reduction looks for a crossing of position 9 instead, which also catches a fast
    // pointer. The lower edge below mirrors both tests.
    if (CurrentPosition == 0 && PreviousPosition == 1)
      ExtendOctaveShift();
    else if (CurrentPosition > 9 && PreviousPosition <= 9)
      ReduceOctaveShift();
  }
  if (OverflowMode == 2 || OverflowMode == 3) {
    if (CurrentPosition == PositionCount && PreviousPosition == PositionCount - 1)
      ExtendOctaveShift();
    else if (CurrentPosition < PositionCount - 9 && PreviousPosition >= PositionCount - 9)
      ReduceOctaveShift();
  }
  if (OverflowMode >= 1 && OverflowMode <= 3 && CurrentPosition == 1 && PreviousPosition == 0) PreviousPosition = 2;

  if (Accidental) {
    const int step = StaffPositionStep(CurrentPosition, this);
    // The key signature supplies the accidental for the note's step; a step of 0 or less, or no
    // signature, means none.
    Accidental->Value = (step > 0 && KeySignature) ? KeySignature->StepAccidental[step] : 0;
    Accidental->Frozen = false;
  }

  // Sent after the octave handling above, which may have changed the position and the sign. The
  // mask keeps the note within 0 to 127.
  SendToParent(MsgStaffHover, StaffPositionToNote(CurrentPosition, this) & 0x7F);
  Active = true;

  if (TStaff* paired = PairedStaff) {
    // MoveNoteHead ignores an inactive staff, so the partner shows no moving note until the
    // pointer enters it.
    paired->Active = false;
    paired->FreeOctaveSign();
    if (TAlteration* a = paired->Accidental) {
      a->Value = 0;
      a->Shown = false;
      a->Clear();
      a->Frozen = false;
      a->Refresh();
    }
    paired->ClearLedgerLines();
  }

  if (UseStateColor && LineColor != StateColor) {
    LineColor = StateColor;
    NoteColor = StateColor;
    // The head is a coloured bitmap, so a new NoteColor shows only once it has been rebuilt.
    PrepareNoteHead();
  }
  if (TintAccidental && Accidental) {
    Accidental->LineColor = StateColor;
    Accidental->Refresh();
  }

  staffcol::SetLedgerMarks(LineMarks, TopLinePosition, CurrentPosition);

  // Erase before move: EraseNoteHead turns NoteVisible off, and MoveNoteHead turns it on again for
  // the new position.
  if (PreviousPosition >= 0) EraseNoteHead(PreviousPosition);
  MoveNoteHead(CurrentPosition);
  ClearOutsideStaff();
}

void TStaff::MouseDown(int button, int, int) {
  // A click here first releases a selection held by the partner. If there was none to release and
  // this staff shows no note, the click is ignored.
  if (PairedStaff && PairedStaff->NoteVisible && PairedStaff->Selected && !PairedStaff->Locked) {
    PairedStaff->ClearLedgerLines();
    PairedStaff->Selected = false;
  } else if (PairedStaff && !NoteVisible) {
    return;
  }
  // Button 1 on a selected staff only ends the selection and sends no message.
  if (button == 1 && Selected && !Locked) {
    Selected = false;
    return;
  }
  // Packs the button above the low 16 bits and the note into them: button 1 with note 60 gives
  // 65596.
  const intptr_t lParam = static_cast<intptr_t>(button) * 65536 + (StaffPositionToNote(CurrentPosition, this) & 0x7F);
  // One click, one message: the form's answer to the first may change the
  // mode (a written note freed to follow the pointer), which must not send
  // the second at once and write the note back where it was.
  if (ClickMode == 1)
    SendToForm(MsgStaffClick1, lParam);
  else if (ClickMode == 2)
    SendToForm(MsgStaffClick2, lParam);
}

void TStaff::DblClick() {
  if (Locked || ClickMode == 2) return;
  if (TStaff* paired = PairedStaff) {
    // Paired staves are selected together: if both are selected both are released, and in every
    // other case, even with just one selected, both become selected.
    const bool both = Selected && paired->Selected;
    Selected = !both;
    paired->Selected = !both;
    if (paired->NoteVisible) {
      paired->EraseNoteHead(paired->CurrentPosition);
      if (paired->Accidental) paired->Accidental->Clear();
    }
  } else {
    // A staff on its own can be selected only while it is active, but it can always be released.
    Selected = !Selected && Active;
  }
  SendToParent(MsgStaffSelect, 0);
  if (UseStateColor) LineColor = StateColor;
  PrepareNoteHead();
  ClearOutsideStaff();
  Redraw();
}

void TStaff::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(p.x(), p.y());
}

void TStaff::mousePressEvent(QMouseEvent* event) {
  const int button = ButtonNumber(event->button());
  const QPoint p = event->position().toPoint();
  // Negative numbers stand for buttons the staff does not handle.
  if (button >= 0) MouseDown(button, p.x(), p.y());
}

void TStaff::mouseDoubleClickEvent(QMouseEvent* event) {
  // As the window system does: the double click, then the press it also is.
  const int button = ButtonNumber(event->button());
  const QPoint p = event->position().toPoint();
  // Only button 0 selects by double click, and the press that follows sees the selection already
  // changed.
  if (button == 0) DblClick();
  if (button >= 0) MouseDown(button, p.x(), p.y());
}

// ---- Free operations

void SetStaffTopLine(TStaff* staff, int y) {
  if (staff == nullptr) return;
  staff->TopLineY = y;
  // Moves the widget so that the top line, not the widget's edge, lands on y. A raised sign then
  // goes one Interline above the staff and any other directly below it.
  staff->move(staff->x(), y - staff->TopLineOffset);
  if (TOctaveTranspose* sign = staff->OctaveSign) {
    if (sign->Value > 0)
      sign->move(sign->x(), staff->y() - sign->height() - staff->Interline);
    else
      sign->move(sign->x(), staff->y() + staff->height());
    sign->Paint();
  }
}

void SetStaffLeft(TStaff* staff, int x) {
  if (staff == nullptr) return;
  staff->move(x, staff->y());
  staff->RightEdge = x + staff->width();
  if (TOctaveTranspose* sign = staff->OctaveSign) {
    sign->Paint();
    // With a sign present, the right edge is the sign's, as in ShowSign. The sign itself is
    // repainted but not moved here.
    staff->RightEdge = sign->x() + sign->width();
  }
}

void ClearLedgerFlags(TStaff* staff) {
  if (staff == nullptr) return;
  staffcol::ClearLedgerMarks(staff->LineMarks, staff->TopLinePosition);
}

void PrintStaff(TStaff* staff, QPainter& printer, int x, int y) {
  if (staff == nullptr) return;
  printer.fillRect(QRect(x, y, staff->width(), staff->height()), staff->BackgroundColor);
  // The head is left out because RenderStaff would paint the screen-sized bitmap.
  staff->RenderStaff(printer, x, y, false);
  if (staff->NoteVisible && staff->CurrentPosition > 0 && staff->CurrentPosition < staff->PositionCount) {
    // Each staff's head at its own size, drawn as an outline for the printer's resolution.
    DrawMusicGlyphInBox(printer, MusicGlyph::BlackHead,
                        QRectF(x + staff->HeadX, y + staff->HeadY, staff->HeadWidth, staff->LineSpacing),
                        staff->NoteColor);
  }
}

void FreePrintNoteHead() {
  // Heads are printed as outlines; no bitmap is kept between prints.
}

void TintStaffArea(TStaff* staff) {
  if (staff == nullptr || staff->buffer_.isNull()) return;
  QPainter p(&staff->buffer_);
  // The colour is translucent and blends into the buffer, so repeated calls deepen it. The next
  // Render refills the whole buffer and removes the tint.
  p.fillRect(staff->InnerRect, QColor(0xAD, 0xAD, 0xFF, 0x3C));
  p.end();
  staff->update(staff->InnerRect);
}

// ---------------------------------------------------------------- TVoidStaff

TVoidStaff::TVoidStaff(QWidget* owner, int left, int topLineY, int width, int lineSpacing, int lineWidth)
    : TMusicControl(owner) {
  LineSpacing = static_cast<uint8_t>(std::clamp(lineSpacing, 1, 255));
  LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  Interline = static_cast<uint8_t>(std::min(255, LineSpacing + LineWidth));
  TopLineY = topLineY;
  // Four line distances, the last line's own width and 4 spare pixels: spacing 8 and width 2 give
  // a height of 46.
  const int h = 4 * Interline + LineWidth + 4;
  setGeometry(left, TopLineY - LineWidth / 2, std::max(width, 1), h);
  BottomY = TopLineY + h;
  RightEdge = left + this->width();
  setMouseTracking(true);
  ShowControl();
  TVoidStaff::Draw();
}

// The lines begin half a line width below TopOffset, which balances the half line width by which
// the widget is placed above TopLineY.
void TVoidStaff::RenderLines(QPainter& painter, int x, int y) const {
  for (int k = 0; k <= 4; ++k)
    painter.fillRect(QRect(x, y + TopOffset + LineWidth / 2 + k * Interline, width(), LineWidth), LineColor);
}

// Kind 10 stands at the left edge, 11 in the middle and 12 at the right edge; other kinds draw
// nothing. In a 100-pixel segment with line width 2, a double bar has its thick line at 92 to 99
// and the thin one at 86 and 87.
void TVoidStaff::RenderBar(QPainter& painter, int kind, int x, int y, bool) const {
  int bx;
  int thickness = LineWidth;
  switch (kind) {
    case 10: bx = 0; break;
    case 11: bx = width() / 2; break;
    case 12:
      if (DoubleBar) thickness = 4 * LineWidth;
      bx = width() - thickness;
      break;
    default: return;
  }
  const int top = y + TopOffset + LineWidth / 2;
  const int length = 4 * Interline + LineWidth;
  painter.fillRect(QRect(x + bx, top, thickness, length), LineColor);
  // The final bar line: a thin line, then the thick one.
  if (kind == 12 && DoubleBar) painter.fillRect(QRect(x + bx - 3 * LineWidth, top, LineWidth, length), LineColor);
}

// Rebuilds the whole picture: background, lines, then the remembered bar line on top. A hidden
// segment is left as it is.
void TVoidStaff::Draw() {
  if (!Visible()) return;
  LineWidth = std::min<uint8_t>(LineWidth, 5);
  Interline = static_cast<uint8_t>(LineSpacing + LineWidth);
  QImage& b = EnsureBuffer(width() + 1, height() + 1);
  QPainter p(&b);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(0, 0, width() + 1, height() + 1), BackgroundColor);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  RenderLines(p, 0, 0);
  RenderBar(p, BarKind, 0, 0, false);
  update();
}

void TVoidStaff::DrawBarLine(int kind) {
  // Remembered so that later calls of Draw repeat the bar. The new bar is painted over the present
  // picture, and an earlier one at another place stays until Draw clears it.
  BarKind = static_cast<uint8_t>(kind);
  QImage& b = EnsureBuffer(width() + 1, height() + 1);
  QPainter p(&b);
  RenderBar(p, kind, 0, 0, false);
  update();
}

void TVoidStaff::PaintBarLineTo(int kind, QPainter& canvas, int x, int y) { RenderBar(canvas, kind, x, y, true); }

void TVoidStaff::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  RenderLines(canvas, x, y);
  RenderBar(canvas, BarKind, x, y, true);
}

void TVoidStaff::Clear() { ClearBuffer(); }

void TVoidStaff::Refresh() {
  if (!Visible()) return;
  Clear();
  Draw();
}

void TVoidStaff::mouseMoveEvent(QMouseEvent*) {
  // The segment's own address travels in lParam, so the receiver can tell which segment the
  // pointer is over.
  SendWindowMessage(HandleOf(Owner()), MsgVoidStaffHover, 0, reinterpret_cast<LParam>(this));
}

void SetVoidStaffTopLine(TVoidStaff* segment, int y) {
  if (segment == nullptr) return;
  segment->TopLineY = y;
  segment->move(segment->x(), y - segment->LineWidth / 2);
  // The height does not change here, so only the edge derived from it follows the new top line.
  segment->BottomY = y + segment->height();
  segment->Draw();
}

void SetVoidStaffLineMetrics(TVoidStaff* segment, int lineSpacing, int lineWidth) {
  if (segment == nullptr) return;
  segment->LineSpacing = static_cast<uint8_t>(std::clamp(lineSpacing, 1, 255));
  segment->LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  segment->Interline = static_cast<uint8_t>(segment->LineSpacing + segment->LineWidth);
  // New metrics change the height, so geometry and BottomY are worked out again in the same way as
  // in the constructor.
  const int h = 4 * segment->Interline + segment->LineWidth + 4;
  segment->setGeometry(segment->x(), segment->TopLineY - segment->LineWidth / 2, segment->width(), h);
  segment->BottomY = segment->TopLineY + h;
  segment->Draw();
}

void SetVoidStaffWidth(TVoidStaff* segment, int width) {
  if (segment == nullptr) return;
  segment->resize(std::max(width, 1), segment->height());
  // Reads the width back from the widget, so the minimum of one pixel is included in the edge.
  segment->RightEdge = segment->x() + segment->width();
  segment->Draw();
}

void SetVoidStaffLeft(TVoidStaff* segment, int x) {
  if (segment == nullptr) return;
  segment->move(x, segment->y());
  // RightEdge is a stored value and has to be renewed with each move or change of width.
  segment->RightEdge = x + segment->width();
  segment->Draw();
}

}  // namespace vocaris
