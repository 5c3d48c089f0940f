/*
 * Draws the editor's staves and their signs as separate Qt widgets and turns pointer movements
 * into notes. A staff counts positions downwards from its top, half an interline apart, and
 * combines the position with its clef, octave sign and accidental to get a note. A pointer
 * movement takes the key's accidental, tells the parent panel, then moves the head; a press sends
 * the note to the window. The widgets point at one another and share line metrics, so those must
 * be ready before a dependent widget is laid out. Painting is requested by update() and done later
 * from the stored state.
 */
#include "plancraft/editor_staff_controls.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/glyphs.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "notation/staff_column.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft::staves {

namespace {

int EdRound(double x) { return static_cast<int>(Round(x)); }

using staffcol::ClampPosition;
using staffcol::FillStaffLines;

// The value is the figure printed on the sign, counted inclusively: 8 is seven steps, 15 is
// fourteen; a sign below the staff has a negative one.
int EdOctaveValue(const TStaff* staff) { return staff->OctaveSign ? staff->OctaveSign->Value : 0; }

// The note at a position with a given accidental; 0 without a clef.
int EdNoteAt(const TStaff* staff, int position, int accidental) {
  // Callers accept notes 21 to 108, so this 0 makes a staff without a clef ignore the pointer and
  // clicks.
  if (staff == nullptr || !staff->Clef) return 0;
  return StaffStepNumberToNote(
      StaffStepNumber(position, staff->Clef->ReferenceStep, staff->TopLinePosition, EdOctaveValue(staff)),
      accidental);
}

// What the key signature gives the step at a position.
int EdKeyAccidental(const TStaff* staff, int position) {
  if (staff == nullptr || !staff->KeySignature) return 0;
  const int step = StaffPositionStep(position, staff);
  // The range test keeps the 0 of a staff without a clef from being used as an index; the
  // accidentals sit at 1 to 7.
  return step >= 1 && step <= 7 ? staff->KeySignature->StepAccidental[step] : 0;
}

}  // namespace

// ---------------------------------------------------------------- pitch

int StaffPositionToNote(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->Clef) return 0;
  // Uses the accidental control's value, not the key signature: MouseMove has copied the key's
  // accidental there, and a click on the control may have changed it since. Without that control
  // the step is natural.
  return EdNoteAt(staff, position, staff->Alteration ? staff->Alteration->Value : 0);
}

int StaffPositionStep(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->Clef) return 0;
  return StaffStepNumberToStep(
      StaffStepNumber(position, staff->Clef->ReferenceStep, staff->TopLinePosition, EdOctaveValue(staff)));
}

// ---------------------------------------------------------------- TMusicControl

TMusicControl::TMusicControl(QWidget* owner) : QWidget(owner), owner_(owner) {
  // Qt no longer clears the background, so Render must cover the whole rectangle first or old
  // pixels stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMusicControl::PaintTo(QPainter&, int, int) {}

void TMusicControl::Render(QPainter& painter) { painter.fillRect(rect(), BackgroundColor); }

void TMusicControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter);
}

void ClearMusicControl(TMusicControl* control) {
  if (control != nullptr) control->update();
}

// ---------------------------------------------------------------- TStaff

TStaff::TStaff(QWidget* owner, int ledgerBelow, int ledgerAbove, int lineWidth, int spacing, int width, int topLineY,
               int left, TAlteration* alteration, TArmature* keySignature, TCustomCle* clef)
    : TMusicControl(owner) {
  Alteration = alteration;
  KeySignature = keySignature;
  Clef = clef;
  // A clef overrides the spacing, line width and top line passed in, so that both draw the same
  // lines; without one the values are limited here.
  if (clef != nullptr) {
    clef->Staff = this;
    spacing = clef->Spacing;
    lineWidth = clef->LineWidth;
    topLineY = clef->TopLineY;
  } else {
    staffcol::ApplyLineLimits(spacing, lineWidth, 35);
  }
  Spacing = static_cast<uint8_t>(spacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  width = staffcol::ColumnWidth(width, Spacing);
  // The ledger marks hold positions 0..63.
  LedgerAbove = static_cast<uint8_t>(std::clamp(ledgerAbove, 0, 26));
  // The two ledger counts share 26, which keeps PositionCount at 63 or less and the position just
  // past the last one inside the marks.
  LedgerBelow = static_cast<uint8_t>(std::clamp(ledgerBelow, 0, 26 - LedgerAbove));
  Interline = static_cast<uint8_t>(Spacing + LineWidth);
  // Two positions per interline. With two ledger lines on each side there are 4 + 4 + 11 = 19
  // positions and the top staff line is at 6, followed by 8, 10, 12 and 14.
  PositionCount = static_cast<uint16_t>(2 * LedgerAbove + 2 * LedgerBelow + 11);
  TopLinePosition = static_cast<uint8_t>(2 * LedgerAbove + 2);
  HalfInterline = static_cast<uint8_t>(Interline / 2);
  // Distance from the widget's top to the top line: with an interline of 10 and two ledger lines
  // above, 10 + 20 + 2 = 32. The widget is placed that much higher than TopLineY, so the line
  // lands on it.
  TopLineInside = static_cast<uint16_t>(Interline + LedgerAbove * Interline + Interline / 4);
  TopLineY = static_cast<uint16_t>(topLineY);
  const int height = Interline + PositionCount * Interline / 2;
  setGeometry(left, TopLineY - TopLineInside, width, height);
  RightEdge = left + width;

  NoteWidth = static_cast<uint8_t>(staffcol::HeadWidth(Spacing));
  LedgerLength = static_cast<uint8_t>(staffcol::LedgerLength(Spacing));
  // UpdateLayout reads the staff's size and metrics, so it comes after setGeometry. With an
  // accidental control the head stands near the left edge, next to it; without one it is centred.
  if (alteration != nullptr) {
    alteration->Staff = this;
    alteration->UpdateLayout();
    LedgerX = 1;
    NoteX = EdRound(0.3 * NoteWidth);
  } else {
    LedgerX = width / 2 - LedgerLength / 2;
    NoteX = width / 2 - NoteWidth / 2;
  }
  PrepareNoteBitmap();
  HoldsNote = 1;
  for (int k = 0; k <= 4; ++k) SetMark(TopLinePosition + 2 * k, 1);
  // MouseMove works on hovering, and Qt sends moves without a pressed button only to widgets that
  // track the mouse.
  setMouseTracking(true);
  if (owner != nullptr) show();
}

// The sign is a child of the staff's parent, so Qt would not delete it with the staff.
TStaff::~TStaff() { FreeOctaveSign(); }

int TStaff::ShownNote() const {
  if (!NoteShown || !InRange(Position)) return 0;
  return StaffPositionToNote(Position, this);
}

void TStaff::SetMark(int position, uint8_t value) {
  if (position >= 0 && position < kMarkCount) LedgerMarks[position] = value;
}

void TStaff::PrepareNoteBitmap() {
  // The engraved black note head, its corners left clear so the lines show.
  NoteBitmap = MusicGlyphImage(MusicGlyph::BlackHead, NoteWidth, Spacing, NoteColor);
  update();
}

int TStaff::PositionToY(int position) const {
  return staffcol::PositionTop(position, PositionCount, Interline, LineWidth);
}

void TStaff::Render(QPainter& painter) {
  painter.fillRect(rect(), BackgroundColor);
  FillStaffLines(painter, 0, TopLineInside, width(), Interline, LineWidth, LineColor);
  staffcol::FillLedgerLines(painter, LedgerMarks, 2, PositionCount, LedgerX, 0, LedgerLength, Interline, LineWidth,
                            LineColor);
  if (NoteShown && InRange(Position)) painter.drawImage(NoteX, NoteY, NoteBitmap);
}

void TStaff::Redraw() {
  if (!isHidden()) update();
}

// Nothing is drawn here: like DrawLedgerLines this asks for a repaint of the whole widget, and Qt
// merges several requests into one paintEvent. What counts is the state stored by the time Qt
// paints.
void TStaff::DrawLines() { update(); }

void TStaff::DrawLedgerLines() { update(); }

void TStaff::RedrawAroundNote() {
  if (Position < 1) return;
  update();
}

// Turns Position into the stored head height and ledger marks that Render uses, so Position must
// be set first. Outside the range just the ledger marks go; NoteShown keeps its value.
void TStaff::DrawCurrentNote() {
  if (!InRange(Position)) {
    ClearLedgerLines();
    return;
  }
  NoteY = staffcol::HeadTop(Position, PositionCount, Interline, LineWidth);
  MarkLedgerLines(Position);
  HoldsNote = 1;
  NoteShown = 1;
  update();
}

void TStaff::MarkLedgerLines(int position) {
  staffcol::MarkLedgerLines(LedgerMarks, TopLinePosition, position);
  update();
}

void TStaff::ClearLedgerLines() {
  ClearLedgerFlags(this);
  update();
}

void TStaff::EraseNoteHead(int position) {
  NoteShown = 0;
  if (position == 0 || position == PositionCount - 1) ClearLedgerLines();
  update();
}

void TStaff::ResetAlteration() {
  if (TAlteration* a = Alteration) {
    a->Value = 0;
    a->Shown = 0;
    a->DragLock = 0;
    a->UpdateLayout();
    a->Clear();
    a->Refresh();
  }
}

// HoldsNote decides which of two linked staves may show a head: MouseMove gives it to the staff
// under the pointer and takes it from the other, whose head is erased here.
void TStaff::MoveNoteHead(int position) {
  if (!HoldsNote) return;
  if (TStaff* linked = LinkedStaff; linked != nullptr && linked->NoteShown) linked->EraseNoteHead(linked->Position);
  if (InRange(position)) {
    Position = ClampPosition(position);
    DrawCurrentNote();
    if (TAlteration* a = Alteration) {
      a->UpdateLayout();
      a->Clear();
      a->Refresh();
    }
  } else {
    ClearLedgerLines();
    ResetAlteration();
  }
}

void TStaff::SetLocked(bool flag) {
  PointerLocked = flag ? 1 : 0;
  StaffSelected = PointerLocked;
}

// ---- Octave signs

TOctaveTranspose* TStaff::EnsureOctaveSign(int startValue) {
  // startValue counts for a new sign; an existing one keeps its value. The parent is the staff's
  // own, since the sign lies outside the staff's rectangle and would be clipped as its child.
  if (!OctaveSign) {
    OctaveSign = new TOctaveTranspose(parentWidget(), this);
    OctaveSign->Value = static_cast<int8_t>(startValue);
  }
  return OctaveSign;
}

void TStaff::FreeOctaveSign() {
  delete OctaveSign.data();
  OctaveSign = nullptr;
  RightEdge = x() + width();
}

void TStaff::PlaceSignAbove(int extraRise) {
  TOctaveTranspose* sign = OctaveSign;
  sign->move(x() - sign->height(), y() - sign->height() - extraRise);
}

void TStaff::PlaceSignBelow() {
  TOctaveTranspose* sign = OctaveSign;
  sign->move(x() - sign->height(), y() + height());
}

void TStaff::ShowSign() {
  TOctaveTranspose* sign = OctaveSign;
  if (sign == nullptr) return;
  if (sign->parentWidget() != nullptr && !isHidden()) sign->show();
  sign->Paint();
  sign->raise();
}

// Called by MouseMove when the pointer crosses the first or last position. The sign starts at 1 or
// -1 because an octave adds 7: 1 becomes 8, then 15, 22 and 29, where the tests stop it. Above,
// the head restarts at position 7, the same note written an octave lower.
void TStaff::ExtendOctaveShift() {
  const int note = StaffPositionToNote(Position, this);
  if (note < 21 || note > 108) return;
  TOctaveTranspose* sign = EnsureOctaveSign(Position <= 0 ? 1 : -1);
  if (Position <= 0) {
    if (sign->Value <= 28) {
      sign->Value = static_cast<int8_t>(sign->Value + 7);
      PlaceSignAbove(Interline);
      PreviousPosition = 6;
      Position = 7;
      MovePointerBy(4 * Interline);
      MarkLedgerLines(Position);
    }
  } else if (Position >= PositionCount) {
    if (sign->Value >= -28) {
      sign->Value = static_cast<int8_t>(sign->Value - 7);
      PlaceSignBelow();
      PreviousPosition = ClampPosition(PositionCount - 6);
      MovePointerBy(-4 * Interline);
    }
  }
  ShowSign();
}

// Takes one octave off the sign once the head is far enough from it: a sign above stays while the
// position is under 8. 22 becomes 15, and 8 removes the sign.
void TStaff::ReduceOctaveShift() {
  if (!OctaveSign) return;
  TOctaveTranspose* sign = OctaveSign;
  int v = sign->Value;
  if ((v > 0 && Position < 8) || (v < 0 && Position > PositionCount - 8)) return;
  // At the far edge the whole sign goes at once: with 22 and the last position, v becomes 8 and
  // the sign is freed. The next line does the same for a sign below.
  if (Position > PositionCount - 2) v = std::min(v, 8);
  if (Position < 3) v = std::max(v, -8);
  if (v == 8) {
    FreeOctaveSign();
    MovePointerBy(-4 * Interline);
  } else if (v == -8) {
    FreeOctaveSign();
    MovePointerBy(4 * Interline);
  } else if (v == 15 || v == 22 || v == 29) {
    sign->Value = static_cast<int8_t>(v - 7);
    MovePointerBy(-4 * Interline);
    sign->Relayout();
    ShowSign();
  } else if (v == -15 || v == -22 || v == -29) {
    sign->Value = static_cast<int8_t>(v + 7);
    MovePointerBy(4 * Interline);
    sign->Relayout();
    ShowSign();
  }
}

void TStaff::RemoveOctaveShift() {
  if (!OctaveSign) return;
  TOctaveTranspose* sign = OctaveSign;
  int v = sign->Value;
  // One octave less on a sign above means writing the note seven positions higher, towards 0, to
  // keep its pitch; below, seven lower. With 15 at position 12 the head goes to 5 and the sign to
  // 8.
  if (v > 0) Position = ClampPosition(Position - 7);
  if (v < 0) Position = ClampPosition(Position + 7);
  if (v == 0 || v == 8 || v == -8) {
    FreeOctaveSign();
    return;
  }
  v = v > 0 ? v - 7 : v + 7;
  sign->Value = static_cast<int8_t>(v);
  if (Position <= 0) {
    PlaceSignAbove(0);
    Position = ClampPosition(Position + v - 1);
    MarkLedgerLines(Position);
  } else if (Position >= PositionCount) {
    PlaceSignBelow();
    Position = ClampPosition(Position + v + 1);
  }
  ShowSign();
}

void TStaff::ApplyOctaveShift() {
  TOctaveTranspose* sign = EnsureOctaveSign(0);
  // A new sign starts at 0, so the first octave adds 8 and later ones 7: 0, 8, 15, 22, 29. The
  // head moves seven positions the other way, which keeps the pitch.
  const int step = sign->Value == 0 ? 8 : 7;
  if (Position <= 0) {
    sign->Value = static_cast<int8_t>(std::min(29, sign->Value + step));
    Position = ClampPosition(Position + 7);
  } else if (Position >= PositionCount) {
    sign->Value = static_cast<int8_t>(std::max(-29, sign->Value - step));
    Position = ClampPosition(Position - 7);
  }
  if (sign->Value > 0) {
    PlaceSignAbove(0);
    MarkLedgerLines(Position);
  } else if (sign->Value < 0) {
    PlaceSignBelow();
  }
  ShowSign();
}

// Chooses the whole sign in one go from how far the position lies outside. A value is one more
// than its steps, so with 15 the position moves by 14: -10 would become 4.
void TStaff::SetOctaveShiftForPosition() {
  const int p = Position;
  if (InRange(p)) return;
  TOctaveTranspose* sign = EnsureOctaveSign(0);
  if (p <= 0) {
    // Four octaves is the most a sign shows.
    sign->Value = staffcol::OctaveValueAbove(p);
    PlaceSignAbove(0);
    Position = ClampPosition(p + sign->Value - 1);
    MarkLedgerLines(Position);
  } else {
    const int beyond = p - PositionCount;
    sign->Value = staffcol::OctaveValueBelow(beyond);
    PlaceSignBelow();
    Position = ClampPosition(p + sign->Value + 1);
  }
  ShowSign();
}

// ---- Pointer

void TStaff::MouseMove(int y) {
  if (PointerLocked || StaffSelected) return;
  const int old = Position;
  // PreviousPosition may be altered just below, so PositionBefore keeps the true old position to
  // put back when the move is refused.
  PreviousPosition = Position;
  PositionBefore = Position;
  if (RangeMode == 0) {
    if (PreviousPosition == 0)
      PreviousPosition = 2;
    else if (PreviousPosition == PositionCount - 1)
      PreviousPosition = ClampPosition(PositionCount - 3);
  }
  const int position = staffcol::PositionAtY(y, Interline);
  // A position whose note lies beyond the keyboard leaves everything as it was.
  const int note = EdNoteAt(this, position, EdKeyAccidental(this, position));
  // The note was judged with the key's accidental, which is what it will take at this position. 21
  // to 108 are the 88 piano keys in MIDI numbering.
  if (note < 21 || note > 108) {
    PreviousPosition = PositionBefore;
    return;
  }
  if (TStaff* linked = LinkedStaff) linked->StaffSelected = 0;
  // The first movement goes on even if the position is unchanged, otherwise the head would not
  // appear when the pointer enters at the starting position.
  if (position == old && hovered_) return;
  hovered_ = true;
  Position = ClampPosition(position);

  // RangeMode says where octave signs may appear: 1 above, 2 below, 3 on both sides, 0 nowhere.
  const bool top = RangeMode == 1 || RangeMode == 3;
  const bool bottom = RangeMode == 2 || RangeMode == 3;
  bool handled = false;
  if (top) {
    // A sign grows when the pointer steps from 1 to 0, and shrinks when it crosses from 9 or less
    // to beyond 9; the gap between keeps it from flickering at the edge. The handled flag keeps
    // one movement from shifting at both ends.
    if (Position == 0 && PreviousPosition == 1) {
      ExtendOctaveShift();
      handled = true;
    } else if (Position > 9 && PreviousPosition <= 9 && OctaveSign && OctaveSign->Value > 0) {
      ReduceOctaveShift();
      handled = true;
    }
  }
  if (bottom && !handled) {
    // The mirror image: with 19 positions the sign grows on the step from 18 to 19 and shrinks on
    // crossing below 10. ReduceOctaveShift itself returns when there is no sign.
    if (Position == PositionCount && PreviousPosition == PositionCount - 1)
      ExtendOctaveShift();
    else if (Position < PositionCount - 9 && PreviousPosition >= PositionCount - 9)
      ReduceOctaveShift();
  }
  if (RangeMode != 0 && PreviousPosition == 0 && Position == 1) PreviousPosition = 2;

  if (TAlteration* a = Alteration) {
    a->Value = static_cast<int8_t>(EdKeyAccidental(this, Position));
    a->DragLock = 0;
  }
  // The panel's answer may rebuild its staves: a staff gone meanwhile stops here.
  const QPointer<TStaff> alive(this);
  SendWindowMessage(HandleOf(parentWidget()), MsgStaffHover, StaffId(), NoteRole);
  if (alive.isNull()) return;
  HoldsNote = 1;

  if (TStaff* linked = LinkedStaff) {
    linked->HoldsNote = 0;
    linked->FreeOctaveSign();
    linked->ResetAlteration();
    linked->ClearLedgerLines();
  }

  staffcol::SetLedgerMarks(LedgerMarks, TopLinePosition, Position);
  // EraseNoteHead clears NoteShown and MoveNoteHead sets it again, so the two cannot change
  // places; HoldsNote, set above, is what lets the head move.
  EraseNoteHead(PreviousPosition);
  MoveNoteHead(Position);
  RedrawAroundNote();
}

// A press does nothing without a visible head. Button 1 on a selected staff just deselects it, so
// the pointer moves the head again and no note is sent.
void TStaff::MouseDown(int button) {
  if (!NoteShown) return;
  if (button == 1 && StaffSelected && !PointerLocked) {
    StaffSelected = 0;
    return;
  }
  const int note = StaffPositionToNote(Position, this);
  // Never a note off the keyboard, whatever state the pointer left.
  if (note < 21 || note > 108) return;
  QWidget* form = Owner();
  while (form != nullptr && !form->isWindow()) form = form->parentWidget();
  // Packs button, role and note into one number: button 1, role 2 and note 60 give 65536 + 512 +
  // 60 = 66108. Receivers must unpack it the same way.
  const LParam lParam = static_cast<LParam>(button) * 65536 + NoteRole * 256 + (note & 0x7F);
  if (ClickMode == 1)
    SendWindowMessage(HandleOf(form), MsgStaffClick1, StaffId(), lParam);
  else if (ClickMode == 2)
    SendWindowMessage(HandleOf(form), MsgStaffClick2, StaffId(), lParam);
}

void TStaff::mouseMoveEvent(QMouseEvent* event) { MouseMove(event->position().toPoint().y()); }

void TStaff::mousePressEvent(QMouseEvent* event) {
  const int button = staffcol::ButtonNumber(event->button());
  if (button >= 0) MouseDown(button);
}

// Qt sends the second press of a fast pair as a double click, so it is passed on as a press,
// except in click mode 2, where the pair counts once.
void TStaff::mouseDoubleClickEvent(QMouseEvent* event) {
  if (ClickMode == 2) return;
  const int button = staffcol::ButtonNumber(event->button());
  if (button >= 0) MouseDown(button);
}

void ClearLedgerFlags(TStaff* staff) {
  if (staff == nullptr) return;
  staffcol::ClearLedgerMarks(staff->LedgerMarks, staff->TopLinePosition);
  staff->update();
}

// RightEdge is a stored copy, so moving the staff by move() alone would leave it stale.
void SetStaffLeft(TStaff* staff, int left) {
  if (staff == nullptr) return;
  staff->move(left, staff->y());
  staff->RightEdge = left + staff->width();
}

// ---------------------------------------------------------------- TVoidStaff

TVoidStaff::TVoidStaff(QWidget* owner, int lineWidth, int spacing, int width, int topLineY, int left)
    : TMusicControl(owner) {
  Spacing = static_cast<uint8_t>(std::clamp(spacing, 2, 35));
  LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  Interline = static_cast<uint8_t>(Spacing + LineWidth);
  TopLineY = topLineY;
  width = std::max(width, 0);
  setGeometry(left, TopLineY - LineWidth / 2, width, 4 * Interline + LineWidth + 4);
  TopLineInside = TopLineY - y();
  RightEdge = left + width;
  setMouseTracking(false);
  if (owner != nullptr) show();
}

void TVoidStaff::RenderLines(QPainter& painter, int x, int y) const {
  FillStaffLines(painter, x, y + TopLineInside, width() + 1, Interline, LineWidth, LineColor);
}

// BarKind 10 puts the bar line at the left edge, 11 in the middle and 12 at the right edge, still
// inside the segment; other values draw none.
void TVoidStaff::RenderBar(QPainter& painter, int x, int y) const {
  int bx;
  switch (BarKind) {
    case 10: bx = 0; break;
    case 11: bx = width() / 2; break;
    case 12: bx = width() - LineWidth; break;
    default: return;
  }
  painter.fillRect(QRect(x + bx, y + TopLineInside, LineWidth, 4 * Interline + LineWidth), LineColor);
}

void TVoidStaff::Render(QPainter& painter) {
  painter.fillRect(rect(), BackgroundColor);
  RenderLines(painter, 0, 0);
  RenderBar(painter, 0, 0);
}

void TVoidStaff::Draw() { update(); }

void TVoidStaff::Clear() { update(); }

void TVoidStaff::Refresh() {
  if (isHidden()) return;
  Clear();
  Draw();
}

void TVoidStaff::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  RenderLines(canvas, x, y);
  RenderBar(canvas, x, y);
}

void TVoidStaff::PaintBarLineTo(QPainter& canvas, int x, int y) { RenderBar(canvas, x, y); }

void SetVoidStaffLeft(TVoidStaff* segment, int left) {
  if (segment == nullptr) return;
  segment->move(left, segment->y());
  segment->RightEdge = left + segment->width();
  segment->Draw();
}

// ---------------------------------------------------------------- TArmature

TArmature::TArmature(QWidget* owner, int lineWidth, int spacing, int topLineY, int left)
    : TVoidStaff(owner, lineWidth, spacing, std::clamp(spacing, 2, 35) + std::clamp(lineWidth, 1, 5), topLineY,
                 left) {
  // Two interlines are added above and below for signs outside the lines. The top moves, so
  // TopLineInside must be computed again or the lines would shift.
  setGeometry(x(), y() - 2 * Interline, width(), height() + 4 * Interline);
  TopLineInside = TopLineY - y();
  RightEdge = x() + width();
}

void TArmature::SetKey(int count) {
  Count = static_cast<int8_t>(std::clamp(count, -7, 7));
  StepAccidental = KeySignatureStepAccidentals(Count);
  resize(GlyphWidth() * (std::abs(Count) + 1), height());
  RightEdge = x() + width();
  Draw();
}

void TArmature::SetLineMetrics(int spacing, int lineWidth) {
  Spacing = static_cast<uint8_t>(std::clamp(spacing, 2, 35));
  LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  Interline = static_cast<uint8_t>(Spacing + LineWidth);
  // Computed from TopLineY rather than from the present y(), so repeated calls do not drift. With
  // spacing 8 and line width 2 the widget starts 21 pixels above the top line and is 86 high.
  setGeometry(x(), TopLineY - LineWidth / 2 - 2 * Interline, GlyphWidth() * (std::abs(Count) + 1),
              8 * Interline + LineWidth + 4);
  TopLineInside = TopLineY - y();
  RightEdge = x() + width();
  Draw();
}

void TArmature::Draw() { update(); }

void TArmature::Render(QPainter& painter) { PaintTo(painter, 0, 0); }

void TArmature::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  const int clefOffset = Clef ? Clef->KeyOffset1 : 0;
  RenderKeySignatureSigns(canvas, Count, x, y,
                          KeySignatureSignCentres(Count, Interline, LineWidth, TopLineInside, clefOffset),
                          GlyphWidth(), Interline, LineColor);
  RenderLines(canvas, x, y);
}

// ---------------------------------------------------------------- TSign

TSign::TSign(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TMusicControl(owner) {
  if (staff != nullptr) {
    Staff = staff;
    LineWidth = staff->LineWidth;
    Spacing = staff->Spacing;
    Interline = staff->Interline;
    TopLineY = staff->TopLineY;
  } else {
    ApplyLineLimits(spacing, lineWidth);
    TopLineY = topLineY;
  }
  move(left, y());
  RightEdge = left + width();
}

void TSign::ApplyLineLimits(int spacing, int lineWidth) {
  staffcol::ApplyLineLimits(spacing, lineWidth, 35);
  Spacing = static_cast<uint8_t>(spacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  Interline = static_cast<uint8_t>(spacing + lineWidth);
}

void TSign::RenderLines(QPainter& painter, int x, int y) const {
  FillStaffLines(painter, x, y + TopLineInside, width(), Interline, LineWidth, LineColor);
}

void TSign::Render(QPainter& painter) {
  painter.fillRect(rect(), BackgroundColor);
  RenderLines(painter, 0, 0);
}

void TSign::Draw() { update(); }

void TSign::Clear() { update(); }

void TSign::SetLineMetrics(int spacing, int lineWidth) {
  Clear();
  ApplyLineLimits(spacing, lineWidth);
}

void TSign::PaintTo(QPainter& canvas, int x, int y) { RenderLines(canvas, x, y); }

void TSign::PrintAt(QPainter& printer, int x, int y) { RenderLines(printer, x - 1, y); }

// ---------------------------------------------------------------- clefs

TCustomCle::TCustomCle(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TSign(owner, lineWidth, spacing, topLineY, left, staff) {}

// Called by the concrete clefs' constructors and not by the base one, because UpdateGlyphShift is
// overridden further down and a base constructor would not reach the override. glyphLine counts
// from 0 at the top line: 3 is the second line from the bottom, where the treble clef sits.
void TCustomCle::SetClefValues(int kind, int offset1, int glyphLine) {
  ClefKind = static_cast<uint8_t>(kind);
  ReferenceStep = static_cast<uint8_t>(ClefReferenceStep(kind));
  KeyOffset1 = static_cast<int8_t>(offset1);
  KeyOffset2 = static_cast<int8_t>(25 - ReferenceStep);
  glyphLine_ = glyphLine;
  UpdateGlyphShift();
  UpdateSize();
  if (Owner() != nullptr) show();
}

void TCustomCle::UpdateSize() {
  const int h = 9 * Interline;
  const int w = EdRound(4.4 * Interline);
  const int top = TopLineY - EdRound(h / 4.5);
  setGeometry(x(), top, w, h);
  TopLineInside = TopLineY - top;
  RightEdge = x() + w;
}

void TCustomCle::RenderGlyph(QPainter& painter, int x, int y) const {
  const MusicGlyph glyph = ClefKind == 2 ? MusicGlyph::TrebleClef
                           : ClefKind >= 7 ? MusicGlyph::FClef
                                           : MusicGlyph::CClef;
  RenderClefGlyph(painter, glyph, GlyphRect().translated(x, y),
                  y + TopLineInside + glyphLine_ * Interline + LineWidth / 2.0, Interline, LineColor);
}

void TCustomCle::Render(QPainter& painter) { PaintTo(painter, 0, 0); }

void TCustomCle::Draw() { update(); }

void TCustomCle::Refresh() {
  if (!isHidden() && !Frozen) Draw();
}

void TCustomCle::SetLineMetrics(int spacing, int lineWidth) {
  TSign::SetLineMetrics(spacing, lineWidth);
  UpdateGlyphShift();
  UpdateSize();
  Refresh();
}

void TCustomCle::SetTopLine(int y) {
  TopLineY = y;
  const int top = y - EdRound(height() / 4.5);
  move(x(), top);
  TopLineInside = TopLineY - top;
}

void TCustomCle::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  RenderGlyph(canvas, x, y);
  RenderLines(canvas, x, y);
}

void TCustomCle::PrintAt(QPainter& printer, int x, int y) { PaintTo(printer, x, y); }

void TCustomCle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SendWindowMessage(HandleOf(Owner()), MsgClefClick, 8, Tag);
}

TSolCle::TSolCle(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TCustomCle(owner, lineWidth, spacing, topLineY, left, staff) {
  SetClefValues(2, 0, 3);
}

QRect TSolCle::GlyphRect() const {
  const int top = Spacing / 3;
  return QRect(QPoint(3, top), QPoint(EdRound(0.85 * 4 * Interline) - 1, EdRound(0.85 * height()) + top - 1));
}

QRect TFaCle::GlyphRect() const {
  const int h = height();
  // Kind 7 sits one line lower than kind 8; a tenth of the nine-interline height is 0.9 interline,
  // nearly one line.
  const double top = ClefKind == 7 ? 0.33 : 0.23;
  const double bottom = ClefKind == 7 ? 0.69 : 0.59;
  return QRect(QPoint(3, EdRound(top * h)), QPoint(EdRound(0.4 * h) + 2, EdRound(bottom * h) + 2));
}

TFaCle3::TFaCle3(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TFaCle(owner, lineWidth, spacing, topLineY, left, staff) {
  SetClefValues(7, 4, 2);
}

TFaCle4::TFaCle4(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TFaCle(owner, lineWidth, spacing, topLineY, left, staff) {
  SetClefValues(8, 2, 1);
}

// The factors of the four C clefs differ by 1, one interline each: with 10 the shifts are 39, 29,
// 19 and 9.
void TUtCle::UpdateGlyphShift() { GlyphShift = EdRound(shiftFactor_ * Interline) + 2; }

QRect TUtCle::GlyphRect() const {
  int left = 3, t = 0, b = 0;
  // Small and large spacings get corrections; 7 to 14 get none. With 22, b is 2 and t is -2, so
  // the rectangle shrinks by 2 at both ends; with 4, b is 2 and just the bottom rises.
  if (Spacing == 2) {
    left = 1;
    t = 2;
  } else if (Spacing > 14) {
    b = Spacing / 11;
    t = -EdRound(Spacing / 11.0);
  } else if (Spacing <= 6) {
    b = 10 / Spacing;
  }
  return QRect(QPoint(left, GlyphShift - t), QPoint(EdRound(0.8 * width()) - 1, EdRound(4.3 * Interline) + GlyphShift - b - 1));
}

TUtCle1::TUtCle1(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TUtCle(owner, lineWidth, spacing, topLineY, left, staff) {
  // Set before SetClefValues, which computes the glyph shift from it; the other C clefs keep the
  // same order.
  shiftFactor_ = 3.7;
  SetClefValues(3, -2, 4);
}

TUtCle2::TUtCle2(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TUtCle(owner, lineWidth, spacing, topLineY, left, staff) {
  shiftFactor_ = 2.7;
  SetClefValues(4, 3, 3);
}

TUtCle3::TUtCle3(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TUtCle(owner, lineWidth, spacing, topLineY, left, staff) {
  shiftFactor_ = 1.7;
  SetClefValues(5, 1, 2);
}

TUtCle4::TUtCle4(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TUtCle(owner, lineWidth, spacing, topLineY, left, staff) {
  shiftFactor_ = 0.7;
  SetClefValues(6, -1, 1);
}

// Other kinds give null, so callers must test the result. The new clef belongs to owner, or to the
// caller when owner is null.
TCustomCle* CreateClefOfKind(int kind, QWidget* owner, int lineWidth, int spacing, int topLineY, int left,
                             TStaff* staff) {
  switch (kind) {
    case 2: return new TSolCle(owner, lineWidth, spacing, topLineY, left, staff);
    case 3: return new TUtCle1(owner, lineWidth, spacing, topLineY, left, staff);
    case 4: return new TUtCle2(owner, lineWidth, spacing, topLineY, left, staff);
    case 5: return new TUtCle3(owner, lineWidth, spacing, topLineY, left, staff);
    case 6: return new TUtCle4(owner, lineWidth, spacing, topLineY, left, staff);
    case 7: return new TFaCle3(owner, lineWidth, spacing, topLineY, left, staff);
    case 8: return new TFaCle4(owner, lineWidth, spacing, topLineY, left, staff);
    default: return nullptr;
  }
}

void SetSignLeft(TSign* sign, int left) {
  if (sign == nullptr) return;
  sign->move(left, sign->y());
  sign->RightEdge = left + sign->width();
  sign->Draw();
}

// ---------------------------------------------------------------- TAlteration

TAlteration::TAlteration(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff)
    : TSign(owner, lineWidth, spacing, topLineY, left, staff) {
  resize(2 * (Spacing + LineWidth), std::max(1, 10 * Interline));
  GlyphX = EdRound(0.2 * width());
  if (staff != nullptr) {
    staff->Alteration = this;
    TopLineY = staff->TopLineY;
    move(x(), staff->y() - Interline);
  } else {
    move(x(), topLineY - Interline);
  }
  RightEdge = x() + width();
  Value = 0;
  UpdateLayout();
  if (owner != nullptr) show();
  if (staff != nullptr) SetStaffLeft(staff, RightEdge);
}

// Follows the staff, so it must run again after a change of the staff's metrics or position, or of
// Value. The widget starts two interlines above the staff and TopLineInside grows by the same
// amount, which keeps the lines level.
void TAlteration::UpdateLayout() {
  TStaff* staff = Staff;
  if (staff == nullptr) {
    TopLineInside = 2 * Interline;
    GlyphBottom = GlyphTop + 3 * Interline;
    return;
  }
  const int i = staff->Interline;
  Interline = staff->Interline;
  Spacing = staff->Spacing;
  LineWidth = staff->LineWidth;
  TopLineY = staff->TopLineY;
  TopLineInside = staff->TopLineInside + 2 * i;
  setGeometry(x(), TopLineY - TopLineInside, 2 * (i + LineWidth), staff->height() + 2 * i + LineWidth);
  GlyphTop = i + (i * staff->Position) / 2 - i / 9 - (Value < 0 ? EdRound(i * 0.5) : EdRound(i * 0.25));
  GlyphBottom = GlyphTop + 3 * i;
  RightEdge = x() + width();
}

// The sign is drawn when it tells something the key does not: where the key gives 1, a Value of 1
// stays hidden and a Value of 0 shows, if allowed. KeyOverride lifts that comparison. The head
// must be visible, strictly between 0 and PositionCount.
bool TAlteration::GlyphVisible() const {
  TStaff* staff = Staff;
  if (!Shown || staff == nullptr || !staff->HoldsNote || !staff->NoteShown) return false;
  if (staff->Position <= 0 || staff->Position >= staff->PositionCount) return false;
  if (!IsAllowed(Value)) return false;
  return KeyOverride || EdKeyAccidental(staff, staff->Position) != Value;
}

void TAlteration::Render(QPainter& painter) { PaintTo(painter, 0, 0); }

void TAlteration::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  if (GlyphVisible()) {
    const TStaff* staff = Staff;
    // Centred on the note head's line or space, right-aligned against the staff.
    const double centre = staff->y() - this->y() +
                          staffcol::HeadTop(staff->Position, staff->PositionCount, staff->Interline, staff->LineWidth) +
                          staff->Spacing / 2.0;
    // The control reaches under the staff by two line widths: the glyph
    // ends before the staff begins.
    const int right = std::min(width(), staff->x() - this->x());
    RenderAccidentalGlyph(canvas, Value, x + right - std::max(1, EdRound(0.1 * Interline)), y + centre, Interline,
                          right - 1, LineColor);
  }
  RenderLines(canvas, x, y);
}

void TAlteration::Draw() { update(); }

void TAlteration::Refresh() {
  if (isHidden() || Frozen) return;
  Draw();
  if (TStaff* staff = Staff) {
    // Octave signs lie over the accidental controls, the next staff's included, so they are
    // painted again after this one.
    if (staff->OctaveSign) staff->OctaveSign->Paint();
    if (staff->NextStaff && staff->NextStaff->OctaveSign) staff->NextStaff->OctaveSign->Paint();
  }
}

void TAlteration::SetTopLine(int y) {
  TopLineY = y;
  UpdateLayout();
  GlyphX = width() / 2;
}

void TAlteration::SetLineMetrics(int spacing, int lineWidth) {
  TSign::SetLineMetrics(spacing, lineWidth);
  UpdateLayout();
}

void TAlteration::mousePressEvent(QMouseEvent* event) {
  if (NoMouse) return;
  // Outside the editor's panels a click lowers (left) or raises (right) the
  // accidental of the note shown.
  TStaff* staff = Staff;
  if (staff == nullptr || !staff->NoteShown || staff->PointerLocked) return;
  // From 0, repeated left clicks give -1, -2, -1 and right clicks 1, 2, 1. StaffPositionToNote
  // reads Value, so the note sent by the staff's next click changes too.
  if (event->button() == Qt::LeftButton) Value = static_cast<int8_t>(Value <= -2 ? -1 : Value - 1);
  if (event->button() == Qt::RightButton) Value = static_cast<int8_t>(Value >= 2 ? 1 : Value + 1);
  Shown = 1;
  UpdateLayout();
  Refresh();
}

// ---------------------------------------------------------------- TOctaveTranspose

TOctaveTranspose::TOctaveTranspose(QWidget* owner, TStaff* staff) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (staff == nullptr) return;
  Staff = staff;
  BackgroundColor = staff->BackgroundColor;
  FontColor = staff->LineColor;
  const int i = staff->Interline;
  resize(std::max(1, staff->width()), std::max(9, i + i / 2));
  // Both directions are linked here, so the chain is complete whichever neighbour was made first.
  if (staff->PreviousStaff && staff->PreviousStaff->OctaveSign) {
    PreviousSign = staff->PreviousStaff->OctaveSign;
    PreviousSign->NextSign = this;
  }
  if (staff->NextStaff && staff->NextStaff->OctaveSign) {
    NextSign = staff->NextStaff->OctaveSign;
    NextSign->PreviousSign = this;
  }
}

TOctaveTranspose::~TOctaveTranspose() {
  QPointer<TOctaveTranspose> previous = PreviousSign;
  staffcol::UnlinkSign(*this);
  // The previous sign regains its end hook.
  if (previous) previous->Render();
}

void TOctaveTranspose::Render() { update(); }

void TOctaveTranspose::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int h = height();
  p.fillRect(rect(), BackgroundColor);
  QPen dotted(FontColor, 1, Qt::DotLine);
  p.setPen(dotted);
  // A neighbour with the same value continues the dotted line, so the closing hook is left out;
  // between 8 and 15 it is drawn.
  const bool joinedOnward = NextSign && NextSign->Value == Value;
  if (Value > 0) {
    // The line runs near the edge away from the staff and the hook points towards it; below the
    // staff both are mirrored.
    const int lineY = h / 3;
    p.drawLine(10, lineY, w - 2, lineY);
    if (!joinedOnward) p.drawLine(w - 2, lineY, w - 2, h);
  } else if (Value < 0) {
    const int lineY = h - h / 3;
    p.drawLine(10, lineY, w - 2, lineY);
    if (!joinedOnward) p.drawLine(w - 2, lineY, w - 2, 1);
  }
  QFont font(QStringLiteral("Liberation Serif"));
  font.setBold(true);
  font.setItalic(true);
  font.setPointSize(std::max(1, EdRound(0.8 * h)));
  p.setFont(font);
  const QString text = QString::number(std::abs(Value));
  const QFontMetrics metrics(font);
  const QRect box(0, -2, metrics.horizontalAdvance(text) + 1, metrics.height());
  p.fillRect(box, BackgroundColor);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(FontColor);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

void TOctaveTranspose::LayoutAlone() {
  TStaff* staff = Staff;
  if (staff == nullptr) return;
  // Over the accidental control and the staff, not beyond the staff's right
  // edge: the accidental control reaches under the staff by two line widths,
  // and a sign as wide as both would hide the next cell's sign's start.
  if (TAlteration* a = staff->Alteration)
    setGeometry(a->x(), y(), std::max(1, staff->x() + staff->width() - a->x()), height());
  else
    setGeometry(staff->x() - height(), y(), staff->width() + height(), height());
  Render();
}

void TOctaveTranspose::JoinPrevious() { staffcol::JoinSignToPrevious(*this); }

void TOctaveTranspose::Relayout() {
  // A sign joined to the previous one keeps its place until it is painted;
  // the next sign joins it where it stands.
  if (!JoinsPrevious()) LayoutAlone();
  if (TOctaveTranspose* next = NextSign) {
    if (next->Value != Value)
      next->LayoutAlone();
    else
      next->JoinPrevious();
  }
}

void TOctaveTranspose::Paint() { staffcol::PaintSignInChain(*this); }

}  // namespace vocaris::plancraft::staves
