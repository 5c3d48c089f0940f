/*
 * Lays out and drives a group of staves made of small widgets standing edge to edge: opening
 * segment, clef, key signature, note columns, closing segment. TNoteGraph is one column, with a
 * spacer, an accidental and a staff for a single note; TStaffs owns the columns and signs, counted
 * from 1. A note is stored as a position and read back through clef, key signature and octave
 * sign, so changing one of these moves the note or alters its pitch. After a change of geometry
 * SetLeft places everything again and decides which columns show. In a linked pair the two staves
 * of a column know each other through PairedStaff.
 */
#include "exercises/melody/staff_system.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/message_tables.h"
#include "notation/octave_sign.h"
#include "notation/pitch_naming.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

QString ClefTip() { return GetMessageText(1134); }

int Round(double x) { return static_cast<int>(std::lround(x)); }

void Dress(TMusicControl* c, const QColor& background, const QColor& line) {
  if (!c) return;
  c->BackgroundColor = background;
  c->LineColor = line;
}

// The note a staff shows: its position read through its clef, key and
// octave-shift sign.
uint8_t ShownNote(const TStaff* s) {
  if (!s || !s->NoteVisible) return 0;
  return StaffPositionToNote(s->CurrentPosition, s);
}

void FreeOctaveSign(TStaff* s) {
  // Each removal takes one octave off; the last frees the sign.
  for (int k = 0; k < 5 && s->OctaveSign; ++k) s->RemoveOctaveShift();
}

// The staff steps between a staff's written position and its pitch: a note
// keeps its pitch on another staff or clef when this stays the same.
int PitchStep(const TStaff* s, int position) {
  // Positions grow downward from the top of the staff, so a clef with a larger ReferenceStep needs
  // a smaller position for the same pitch. If the reference were 30 and the top line position 7,
  // with no octave sign, position 10 would give 10 + 30 - 7 = 33.
  const int shift = s->OctaveSign ? OctaveShiftSteps(s->OctaveSign->Value) : 0;
  return position + (s->Clef ? s->Clef->ReferenceStep : 0) - s->TopLinePosition - shift;
}

}  // namespace

const QColor TStaffs::kHighlight(0, 255, 0);

// ---------------------------------------------------------------- TNoteGraph

TNoteGraph::TNoteGraph(QWidget* owner, TCustomCle* clef, TArmature* keySignature, int left, int top, int lineSpacing,
                       int lineWidth, int ledgerAbove, int ledgerBelow, const QColor& background,
                       const QColor& line)
    : LineColour(line), BackgroundColour(background), Left(left), Top(top) {
  LineSpacing = static_cast<uint8_t>(std::min(lineSpacing, 35));
  LineWidth = static_cast<uint8_t>(std::min(lineWidth, 5));
  LedgerAbove = static_cast<uint8_t>(ledgerAbove);
  LedgerBelow = static_cast<uint8_t>(ledgerBelow);
  const int u = LineSpacing + LineWidth;
  // With spacing 9 and line width 1, u is 10 and the staff gets Round(23.8) = 24 pixels.
  StaffWidth = Round(2.38 * u);
  // Built from left to right, as each part takes its left edge from the RightEdge of the one
  // before, and the staff is handed the finished accidental.
  Spacer = new TVoidStaff(owner, left, top, 0, LineSpacing, LineWidth);
  Dress(Spacer, background, line);
  Accidental = new TAlteration(owner, nullptr, Spacer->RightEdge, top, LineSpacing, LineWidth);
  Dress(Accidental, background, line);
  Staff = new TStaff(owner, clef, keySignature, Accidental, Accidental->RightEdge, top, StaffWidth, LineSpacing,
                     LineWidth, ledgerAbove, ledgerBelow);
  Dress(Staff, background, line);
  Staff->NoteColor = line;
  Staff->StateColor = TStaffs::kHighlight;
  Staff->ClickMode = 2;
  // The head is prepared after the colours are set; a later change of colour has to prepare it
  // again, as the two colour setters do.
  Staff->PrepareNoteHead();
  Recompute();
}

TNoteGraph::~TNoteGraph() {
  delete Staff.data();
  delete Accidental.data();
  delete Spacer.data();
}

// Works from the real x and width of the widgets, not from the values they were asked for. A
// missing part counts as no width and its edge falls back to the part on its left, so Right is
// defined in each case.
void TNoteGraph::Recompute() {
  SpacerRight = Spacer ? Spacer->x() + Spacer->width() : Left;
  AccidentalRight = Accidental ? Accidental->x() + Accidental->width() : SpacerRight;
  Width = (Spacer ? Spacer->width() : 0) + (Accidental ? Accidental->width() : 0) + (Staff ? Staff->width() : 0);
  Right = Staff ? Staff->x() + Staff->width() : AccidentalRight;
}

void TNoteGraph::SetLineColour(const QColor& colour) {
  LineColour = colour;
  for (TMusicControl* c : {static_cast<TMusicControl*>(Spacer.data()), static_cast<TMusicControl*>(Accidental.data()),
                           static_cast<TMusicControl*>(Staff.data())})
    if (c) c->LineColor = colour;
  if (Staff) {
    Staff->NoteColor = colour;
    Staff->PrepareNoteHead();
  }
  if (Shown) RefreshColumn();
}

void TNoteGraph::SetBackgroundColour(const QColor& colour) {
  BackgroundColour = colour;
  for (TMusicControl* c : {static_cast<TMusicControl*>(Spacer.data()), static_cast<TMusicControl*>(Accidental.data()),
                           static_cast<TMusicControl*>(Staff.data())})
    if (c) c->BackgroundColor = colour;
  if (Staff) Staff->PrepareNoteHead();
  if (Shown) RefreshColumn();
}

void TNoteGraph::SetShown(bool shown) {
  Shown = shown;
  for (QWidget* w : {static_cast<QWidget*>(Spacer.data()), static_cast<QWidget*>(Accidental.data()),
                     static_cast<QWidget*>(Staff.data())})
    if (w) w->setVisible(shown);
  // The octave sign is a widget of its own, so it has to be shown and hidden along with the staff.
  if (Staff && Staff->OctaveSign) Staff->OctaveSign->setVisible(shown);
}

void TNoteGraph::RefreshColumn() {
  if (Spacer) Spacer->Refresh();
  if (Accidental) Accidental->Refresh();
  if (Staff) {
    Staff->Redraw();
    Staff->update();
  }
}

// 0 keeps the current value, and unchanged metrics return early. No part is given a new x here, so
// the caller has to follow up with SetLeft, as TStaffs::SetLineMetrics does.
void TNoteGraph::SetLineMetrics(int lineSpacing, int lineWidth) {
  if (lineSpacing == 0) lineSpacing = LineSpacing;
  if (lineWidth == 0) lineWidth = LineWidth;
  lineSpacing = std::min(lineSpacing, 35);
  lineWidth = std::min(lineWidth, 5);
  if (lineSpacing == LineSpacing && lineWidth == LineWidth) return;
  LineSpacing = static_cast<uint8_t>(lineSpacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  const int u = LineSpacing + LineWidth;
  StaffWidth = Round(2.38 * u);
  if (Spacer) SetVoidStaffLineMetrics(Spacer, LineSpacing, LineWidth);
  if (Accidental) {
    Accidental->SetLineMetrics(LineSpacing, LineWidth);
    Accidental->resize(2 * u, Accidental->height());
  }
  if (Staff) Staff->SetMetrics(StaffWidth, LineSpacing, LineWidth);
  Recompute();
}

void TNoteGraph::SetLeft(int x) {
  Left = x;
  if (Spacer) SetVoidStaffLeft(Spacer, x);
  const int spacerRight = Spacer ? Spacer->x() + Spacer->width() : x;
  if (Accidental) SetAlterationLeft(Accidental, spacerRight);
  if (Staff) SetStaffLeft(Staff, Accidental ? Accidental->x() + Accidental->width() : spacerRight);
  Recompute();
  if (Accidental) Accidental->UpdateLayout();
}

void TNoteGraph::SetTop(int y) {
  Top = y;
  if (Spacer) SetVoidStaffTopLine(Spacer, y);
  if (Accidental) Accidental->SetTopLine(y);
  if (Staff) SetStaffTopLine(Staff, y);
}

// Asks this staff first and then its linked partner, so either staff of a pair answers for the
// whole column; 0 means that no note is shown.
uint8_t TNoteGraph::NoteOfColumn() const {
  if (!Staff) return 0;
  if (Staff->NoteVisible) return ShownNote(Staff);
  if (Staff->PairedStaff && Staff->PairedStaff->NoteVisible) return ShownNote(Staff->PairedStaff);
  return 0;
}

// CurrentPosition and NotePlaced are left as they were. Once NoteVisible is false the old head can
// no longer be told from an empty staff, so ClearStaffColumn erases it before coming here.
void TNoteGraph::ClearColumn() {
  if (!Staff) return;
  Staff->NoteVisible = false;
  Staff->Active = false;
  Staff->ClearLedgerLines();
  FreeOctaveSign(Staff);
  Staff->ClearOutsideStaff();
  Staff->update();
  if (Accidental) {
    Accidental->Value = 0;
    Accidental->Shown = false;
    Accidental->Clear();
    Accidental->Refresh();
  }
}

// ---------------------------------------------------------------- TStaffs

TStaffs::TStaffs(QWidget* owner, int staffCount, bool linked, const std::array<int, 4>& clefs, const TOptions& o)
    : BackgroundColour(o.background), LineColour(o.line), Owner(owner) {
  // Counts and sizes are pulled into range here, so the loops below can index with them. A link
  // needs exactly two staves: asking for one with three gives an unlinked group.
  StaffCountValue = static_cast<uint8_t>(std::clamp(staffCount, 1, kMaxStaves));
  Linked = linked && StaffCountValue == 2;
  Joined = o.joined && StaffCountValue > 1;
  ColumnCount = static_cast<uint8_t>(std::clamp(o.columnCount, 1, kMaxColumns));
  LineSpacing = static_cast<uint8_t>(std::clamp(o.lineSpacing, 2, 35));
  LineWidth = static_cast<uint8_t>(std::clamp(o.lineWidth, 1, 5));
  LedgerAbove = static_cast<uint8_t>(std::clamp(o.ledgerAbove, 0, 12));
  LedgerBelow = static_cast<uint8_t>(std::clamp(o.ledgerBelow, 0, 12));
  KeepPitchOnClefChange = true;
  LeftPosition = o.left;
  ComputeStaffTops(o.top);
  for (int s = 1; s <= StaffCountValue; ++s) BuildStaff(s, clefs[static_cast<size_t>(s - 1)], o.key);
  if (Joined) {
    Mark = new TSystemMark(Owner);
    Mark->Kind = Linked ? TSystemMark::TKind::Brace : TSystemMark::TKind::Bracket;
    Mark->Ink = LineColour;
  }
  LinkColumns();
  RightEdge = ClosingSegments[1] ? ClosingSegments[1]->RightEdge : 0;
  UpdateEraseRect();
  // BuildStaff placed the staves without room for the brace or bracket. SetShown calls SetLeft,
  // which adds MarkWidth, so the mark must exist by now.
  SetShown(true);
  PrepareDot();
}

std::unique_ptr<TStaffs> TStaffs::CreateSingle(QWidget* owner, int clef, const TOptions& o) {
  return std::unique_ptr<TStaffs>(new TStaffs(owner, 1, false, {clef, 0, 0, 0}, o));
}

std::unique_ptr<TStaffs> TStaffs::CreatePair(QWidget* owner, int clef1, int clef2, bool linked, const TOptions& o) {
  return std::unique_ptr<TStaffs>(new TStaffs(owner, 2, linked, {clef1, clef2, 0, 0}, o));
}

std::unique_ptr<TStaffs> TStaffs::CreateStack(QWidget* owner, const std::array<int, 4>& clefs, int staffCount,
                                              const TOptions& o) {
  return std::unique_ptr<TStaffs>(new TStaffs(owner, std::clamp(staffCount, 2, kMaxStaves), false, clefs, o));
}

// Columns go first, since their staves point to the clefs and key signatures deleted below. Unused
// slots are null, which delete accepts.
TStaffs::~TStaffs() {
  for (auto& row : Columns)
    for (auto& c : row) c.reset();
  for (int s = 1; s <= kMaxStaves; ++s) {
    delete ClosingSegments[s].data();
    delete KeySignatures[s].data();
    delete Clefs[s].data();
    delete OpeningSegments[s].data();
  }
  delete Mark.data();
}

int TStaffs::MarkWidth() const { return Mark ? TSystemMark::WidthFor(Mark->Kind, Interline()) : 0; }

// With u = 10 the top lines of a linked pair are 100 pixels apart, whatever the ledger room.
// Separate staves with 3 ledger lines above and below are 10 * (11 + 3 + 3) = 170 apart, so their
// ledger areas do not meet.
void TStaffs::ComputeStaffTops(int top) {
  const int u = Interline();
  StaffTop[1] = top;
  for (int s = 2; s <= StaffCountValue; ++s)
    StaffTop[s] = Linked ? StaffTop[s - 1] + 10 * u : StaffTop[s - 1] + u * (11 + LedgerAbove + LedgerBelow);
}

// Tells which way a note may leave the staff under an octave sign: 1 upward, 2 downward, 3 both.
// In a linked pair the upper staff goes only up and the lower only down, because toward the middle
// the other staff takes over.
int TStaffs::Permission(int staff) const {
  if (!Linked) return 3;
  return staff == 1 ? 1 : 2;
}

// Each part needs the RightEdge of the part before it, and the columns need the clef and key
// signature to exist, so the building order is fixed.
void TStaffs::BuildStaff(int s, int clefKind, int key) {
  const int top = StaffTop[s];
  auto* opening = new TVoidStaff(Owner, LeftPosition, top, LineSpacing / 2, LineSpacing, LineWidth);
  Dress(opening, BackgroundColour, LineColour);
  // A staff standing alone opens without a bar line; the staves of a system
  // are joined by the system's line.
  opening->BarKind = Joined ? 10 : 0;
  OpeningSegments[s] = opening;
  TCustomCle* clef = CreateClefOfKind(clefKind, Owner, nullptr, opening->RightEdge, top, LineSpacing, LineWidth);
  // A kind for which no clef is created falls back to kind 2, because the lines below use the clef
  // without a test.
  if (!clef) clef = CreateClefOfKind(2, Owner, nullptr, opening->RightEdge, top, LineSpacing, LineWidth);
  Dress(clef, BackgroundColour, LineColour);
  clef->Tag = s;
  clef->setToolTip(ClefTip());
  Clefs[s] = clef;
  auto* keySignature = new TArmature(Owner, clef->RightEdge, top, 0, LineSpacing, LineWidth);
  // Hidden while it is being set up and shown by ShowControl at the end. The clef is assigned
  // before SetKey because the places of the signs on the staff depend on it.
  keySignature->hide();
  Dress(keySignature, BackgroundColour, LineColour);
  keySignature->Clef = clef;
  keySignature->SetKey(key);
  keySignature->ShowControl();
  KeySignatures[s] = keySignature;
  for (int c = 1; c <= ColumnCount; ++c) AddColumn(s, c);
  auto* closing = new TVoidStaff(Owner, Columns[s][ColumnCount]->Right, top, LineSpacing / 2, LineSpacing, LineWidth);
  Dress(closing, BackgroundColour, LineColour);
  closing->BarKind = 12;
  ClosingSegments[s] = closing;
  opening->Draw();
  closing->Draw();
  clef->Refresh();
}

// Columns must be added in order, since column c starts at the Right of column c - 1 and is
// chained to it through PreviousStaff and NextStaff.
TNoteGraph* TStaffs::AddColumn(int s, int c) {
  const int left = c == 1 ? KeySignatures[s]->RightEdge : Columns[s][c - 1]->Right;
  int above = LedgerAbove, below = LedgerBelow;
  // Between linked staves one ledger line on each side is enough, as notes further in belong to
  // the other staff.
  if (Linked) {
    if (s == 1) below = 1;
    if (s == 2) above = 1;
  }
  auto g = std::make_unique<TNoteGraph>(Owner, Clefs[s], KeySignatures[s], left, StaffTop[s], LineSpacing, LineWidth,
                                        above, below, BackgroundColour, LineColour);
  g->ColumnIndex = static_cast<uint8_t>(c);
  TStaff* st = g->Staff;
  st->StaffIndex = static_cast<uint16_t>(c);
  st->StaffGroup = static_cast<uint16_t>(s);
  st->OverflowMode = static_cast<uint8_t>(Permission(s));
  if (c > 1 && Columns[s][c - 1]) {
    st->PreviousStaff = Columns[s][c - 1]->Staff;
    Columns[s][c - 1]->Staff->NextStaff = st;
    if (Columns[s][c - 1]->Accidental && g->Accidental) g->Accidental->Locked = Columns[s][c - 1]->Accidental->Locked;
  }
  g->SetShown(true);
  Columns[s][c] = std::move(g);
  return Columns[s][c].get();
}

void TStaffs::LinkColumns() {
  if (!Linked) return;
  for (int c = 1; c <= ColumnCount; ++c) {
    TStaff* a = Columns[1][c]->Staff;
    TStaff* b = Columns[2][c]->Staff;
    a->PairedStaff = b;
    b->PairedStaff = a;
  }
}

void TStaffs::PlaceClosing(int s) {
  TVoidStaff* closing = ClosingSegments[s];
  if (!closing || !Columns[s][ColumnCount]) return;
  SetVoidStaffLeft(closing, Columns[s][ColumnCount]->Right);
}

// With u = 10, a single staff at 100 and 3 ledger lines each way, the rectangle runs from 100 - 50
// = 50 to 100 + 90 = 190. Its left edge is 0, so it takes in the mark beside the staves.
void TStaffs::UpdateEraseRect() {
  const int u = Interline();
  EraseLeft = 0;
  EraseTop = StaffTop[1] - u * (LedgerAbove + 2);
  // Down to the last staff's lowest ledger line and one interline more.
  EraseBottom = StaffTop[StaffCountValue] + u * (4 + LedgerBelow + 2);
}

TNoteGraph* TStaffs::Column(int staff, int column) const {
  if (!ValidStaff(staff) || column < 1 || column > ColumnCount) return nullptr;
  return Columns[staff][column].get();
}

// Shown is set first because SetLeft reads it. SetLeft has to come last: the loop shows every
// column, and only then are those scrolled out of view hidden again.
void TStaffs::SetShown(bool shown) {
  Shown = shown;
  for (int s = 1; s <= StaffCountValue; ++s) {
    for (QWidget* w : {static_cast<QWidget*>(OpeningSegments[s].data()), static_cast<QWidget*>(Clefs[s].data()),
                       static_cast<QWidget*>(KeySignatures[s].data()), static_cast<QWidget*>(ClosingSegments[s].data())})
      if (w) w->setVisible(shown);
    for (int c = 1; c <= ColumnCount; ++c) Columns[s][c]->SetShown(shown);
  }
  if (Mark) Mark->setVisible(shown);
  if (shown) SetLeft(LeftPosition);  // scrolled-away columns stay hidden
}

void TStaffs::RelabelClefs() {
  for (TCustomCle* clef : Clefs)
    if (clef) clef->setToolTip(ClefTip());
}

void TStaffs::Refresh() {
  if (!Shown) return;
  for (int s = 1; s <= StaffCountValue; ++s) {
    for (int c = 1; c <= ColumnCount; ++c)
      if (Columns[s][c]->Shown) Columns[s][c]->RefreshColumn();
    if (OpeningSegments[s]) OpeningSegments[s]->Refresh();
    if (ClosingSegments[s]) ClosingSegments[s]->Refresh();
    if (Clefs[s]) Clefs[s]->Refresh();
    if (KeySignatures[s]) KeySignatures[s]->Draw();
  }
}

void TStaffs::Erase() {
  if (!Owner) return;
  // The owner paints its own background in that rectangle on its next paint.
  Owner->update(QRect(QPoint(EraseLeft, EraseTop), QPoint(RightEdge, EraseBottom)));
}

// Erase comes first, while the rectangle still describes the old place, and the staves stay hidden
// while their parts change one by one. SetKey gets the count it already has, so that the signature
// is laid out at the new size; SetLeft then closes the gaps between the resized parts.
void TStaffs::SetLineMetrics(int lineSpacing, int lineWidth) {
  const bool wasShown = Shown;
  Erase();
  SetShown(false);
  LineSpacing = static_cast<uint8_t>(std::clamp(lineSpacing, 2, 35));
  LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  ComputeStaffTops(StaffTop[1]);
  for (int s = 1; s <= StaffCountValue; ++s) {
    const int top = StaffTop[s];
    SetVoidStaffLineMetrics(OpeningSegments[s], LineSpacing, LineWidth);
    SetVoidStaffWidth(OpeningSegments[s], LineSpacing / 2);
    SetVoidStaffTopLine(OpeningSegments[s], top);
    Clefs[s]->SetLineMetrics(LineSpacing, LineWidth);
    Clefs[s]->SetTopLine(top);
    KeySignatures[s]->SetLineMetrics(LineSpacing, LineWidth);
    SetKeySignatureTopLine(KeySignatures[s], top);
    KeySignatures[s]->SetKey(KeySignatures[s]->Count);
    for (int c = 1; c <= ColumnCount; ++c) {
      Columns[s][c]->SetLineMetrics(LineSpacing, LineWidth);
      Columns[s][c]->SetTop(top);
    }
    SetVoidStaffLineMetrics(ClosingSegments[s], LineSpacing, LineWidth);
    SetVoidStaffWidth(ClosingSegments[s], LineSpacing / 2);
    SetVoidStaffTopLine(ClosingSegments[s], top);
  }
  UpdateEraseRect();
  SetLeft(LeftPosition);
  if (wasShown) {
    SetShown(true);
    // Every control draws itself again at its new size and place.
    Refresh();
  }
  PrepareDot();
}

// LeftPosition keeps x as given, so calling this again with LeftPosition repeats the same layout.
// In scroll mode a negative x leaves the opening, clef and key signature where they are and moves
// the columns behind them.
void TStaffs::SetLeft(int x) {
  LeftPosition = x;
  for (int s = 1; s <= StaffCountValue; ++s) {
    TArmature* key = KeySignatures[s];
    int columnLeft = 0;
    if (ScrollMode && x < 0) {
      // With columns 40 wide and x = -95, x / w is -2 and column 1 starts 80 left of the edge:
      // columns 1 and 2 are hidden and column 3 stands at the edge. From -39 to -1 nothing moves.
      // The max keeps the divisor from being 0.
      const int w = std::max(1, Columns[s][1]->Width);
      columnLeft = key->RightEdge + (x / w) * w;  // whole columns, truncating toward zero
    } else {
      SetVoidStaffLeft(OpeningSegments[s], x + MarkWidth());
      SetSignLeft(Clefs[s], OpeningSegments[s]->RightEdge);
      SetVoidStaffLeft(key, Clefs[s]->RightEdge);
      key->RightEdge = key->x() + key->width();
      columnLeft = key->RightEdge;
    }
    const int edge = key->RightEdge;
    for (int c = 1; c <= ColumnCount; ++c) {
      TNoteGraph& g = *Columns[s][c];
      g.SetLeft(c == 1 ? columnLeft : Columns[s][c - 1]->Right);
      // A column that starts left of the key signature's edge is hidden whole, not cut. Columns of
      // equal width make the first visible one land right on that edge.
      const bool visible = c == 1 ? g.Left >= edge - 1 : g.Left >= edge;
      g.SetShown(Shown && visible);
    }
    PlaceClosing(s);
  }
  if (Mark && OpeningSegments[1])
    Mark->Place(Mark->Kind, OpeningSegments[1]->x(), StaffTop[1], StaffTop[StaffCountValue] + 4 * Interline(),
                LineSpacing, LineWidth);
  RightEdge = ClosingSegments[1] ? ClosingSegments[1]->RightEdge : 0;
}

// A number above kMaxColumns is cut to it; fewer than 3 columns, or no change, does nothing.
// ColumnCount keeps the old value until columns are removed or added, since both loops run from
// it.
void TStaffs::SetColumnCount(int n) {
  n = std::min(n, static_cast<int>(kMaxColumns));
  if (n == ColumnCount || n < 3) return;
  const bool wasShown = Shown;
  SetShown(false);
  if (n < ColumnCount) {
    for (int s = 1; s <= StaffCountValue; ++s)
      for (int c = n + 1; c <= ColumnCount; ++c) Columns[s][c].reset();
    // The staff that followed has just been freed, so the link of the last remaining one must be
    // cleared.
    for (int s = 1; s <= StaffCountValue; ++s) Columns[s][n]->Staff->NextStaff = nullptr;
  } else {
    for (int s = 1; s <= StaffCountValue; ++s)
      for (int c = ColumnCount + 1; c <= n; ++c) {
        TNoteGraph* g = AddColumn(s, c);
        // The new columns take the first column's ledger room and permission.
        g->Staff->OverflowMode = Columns[s][1]->Staff->OverflowMode;
        g->Staff->PrepareNoteHead();
      }
  }
  const int old = ColumnCount;
  ColumnCount = static_cast<uint8_t>(n);
  if (Linked && n > old)
    for (int c = old + 1; c <= n; ++c) {
      Columns[1][c]->Staff->PairedStaff = Columns[2][c]->Staff;
      Columns[2][c]->Staff->PairedStaff = Columns[1][c]->Staff;
    }
  for (int s = 1; s <= std::min<int>(2, StaffCountValue); ++s)
    for (int c = 1; c <= ColumnCount; ++c) Columns[s][c]->NotePlaced = false;
  // AddColumn shows its column even while the group is hidden; SetLeft puts that right and moves
  // the closing segment behind the new last column.
  SetLeft(LeftPosition);
  if (wasShown) SetShown(true);
}

// A column without a note leaves its entry in answers untouched, so the caller must preset it. For
// a linked pair the second staff is read when the first is empty; other groups are read from staff
// 1 alone.
void TStaffs::ReadAnswers(TAnswers& answers) const {
  for (int c = 1; c <= ColumnCount; ++c) {
    const TStaff* st = Columns[1][c]->Staff;
    if (st && st->NoteVisible)
      answers[c] = ShownNote(st);
    else if (Linked && st && st->PairedStaff && st->PairedStaff->NoteVisible)
      answers[c] = ShownNote(st->PairedStaff);
  }
}

// Unlike ReadAnswers this writes every column's entry, with 0 for an empty one, and does not look
// at the linked staff.
void TStaffs::ReadStaffAnswers(int staff, TAnswers& answers) const {
  if (!ValidStaff(staff)) return;
  for (int c = 1; c <= ColumnCount; ++c) answers[c] = ShownNote(Columns[staff][c]->Staff);
}

void TStaffs::ClearStaffColumn(TNoteGraph& g) {
  if (!g.Staff) return;
  if (g.Staff->NoteVisible) g.Staff->EraseNoteHead(g.Staff->CurrentPosition);
  g.ClearColumn();
}

// Returns 0 when the note is placed, 1 when it is too high or the staff or column does not exist,
// and 2 when it is too low. The column is cleared before the range test, so a refused note leaves
// it empty.
int TStaffs::PlaceOn(int note, int staff, int column, bool clearAllStaves, bool draw) {
  if (!ValidStaff(staff) || column < 1 || column > ColumnCount) return 1;
  if (clearAllStaves) {
    for (int s = 1; s <= StaffCountValue; ++s) ClearStaffColumn(*Columns[s][column]);
  } else {
    ClearStaffColumn(*Columns[staff][column]);
  }
  int s = staff;
  TStaff* st = Columns[s][column]->Staff;
  int8_t accidental = 0;
  int p = NoteToStaffPosition(note, accidental, KeySignatures[s], st);
  // Staff 1 of a linked pair passes the note on when its position comes out as 60. Position and
  // accidental are worked out afresh, since they depend on the second staff and its key signature.
  if (Linked && s == 1 && p == 60 && st->PairedStaff) {
    s = 2;
    st = Columns[2][column]->Staff;
    accidental = 0;
    p = NoteToStaffPosition(note, accidental, KeySignatures[2], st);
  }
  const int permission = st->OverflowMode;
  // Positions 1 to PositionCount - 1 fit as they are. Outside them the permission decides: for p =
  // -2 the upper staff of a pair (1) takes an octave sign, while the lower one (2) refuses and 1
  // is returned.
  if (p <= 0) {
    if (permission != 1 && permission != 3) return 1;
    st->CurrentPosition = static_cast<int8_t>(p);
    st->SetOctaveShiftForPosition();
  } else if (p >= st->PositionCount) {
    if (permission != 2 && permission != 3) return 2;
    st->CurrentPosition = static_cast<int8_t>(std::min(p, 127));
    st->SetOctaveShiftForPosition();
  } else {
    st->CurrentPosition = static_cast<int8_t>(p);
  }
  TNoteGraph& g = *Columns[s][column];
  if (st->PairedStaff) st->PairedStaff->ClearLedgerLines();
  TAlteration* acc = g.Accidental;
  acc->Value = 0;
  acc->Refresh();
  st->MarkLedgerLines(st->CurrentPosition);
  if (draw) {
    st->ClearOutsideStaff();
    st->DrawNote();
    st->update();
  } else {
    // Without drawing, the flags alone make the note count, so ReadAnswers finds it before it has
    // been drawn; its accidental stays hidden, as ClearColumn left it.
    st->NoteVisible = true;
    st->Active = true;
  }
  acc->Value = accidental;
  acc->UpdateLayout();
  if (draw) {
    acc->Shown = true;
    acc->Refresh();
  }
  return 0;
}

int TStaffs::PlaceNote(int note, int column) { return PlaceOn(note, 1, column, true, true); }

int TStaffs::PlaceNoteOnStaff(int note, int staff, int column) {
  if (!Linked || staff != 1) {
    // Only staff 1 of a pair hands a low note down; any other staff keeps it.
    if (!ValidStaff(staff)) return 1;
  }
  return PlaceOn(note, staff, column, false, true);
}

int TStaffs::PrepareNote(int note, int column) { return PlaceOn(note, 1, column, true, false); }

uint8_t TStaffs::ClefKind(int staff) const {
  return ValidStaff(staff) && Clefs[staff] ? Clefs[staff]->ClefKind : 0;
}

int8_t TStaffs::KeyCount(int staff) const {
  return ValidStaff(staff) && KeySignatures[staff] ? KeySignatures[staff]->Count : 0;
}

// Hands the note of one staff to its partner. The pitch step is taken before anything is cleared,
// because the octave sign of the first staff is part of it, and the accidental's value is copied
// before it is reset.
void TStaffs::MoveToLinked(TStaff* from) {
  TStaff* to = from->PairedStaff;
  if (!to) return;
  // The same pitch step on the other staff, through its clef and top line.
  const int step = PitchStep(from, from->CurrentPosition);
  const int toShift = to->OctaveSign ? OctaveShiftSteps(to->OctaveSign->Value) : 0;
  // PitchStep solved for the position on the other staff. If the references were 30 and 18, with
  // equal top line positions and no octave signs, position 15 would become 15 + 30 - 18 = 27.
  const int p = step - (to->Clef ? to->Clef->ReferenceStep : 0) + to->TopLinePosition + toShift;
  to->setVisible(true);
  to->NoteVisible = true;
  to->CurrentPosition = static_cast<int8_t>(std::clamp(p, -60, 127));
  const int perm = to->OverflowMode;
  if ((p <= 0 && (perm == 0 || perm == 2)) || (p >= to->PositionCount && (perm == 0 || perm == 1))) return;
  if (p <= 0 || p >= to->PositionCount)
    to->ApplyOctaveShift();
  else if (p >= 10 && p <= to->PositionCount - 10 && to->OctaveSign)
    to->RemoveOctaveShift();
  FreeOctaveSign(from);
  to->ClearOutsideStaff();
  from->NoteVisible = false;
  from->Active = false;
  from->ClearLedgerLines();
  from->ClearOutsideStaff();
  if (to->Accidental) {
    if (from->Accidental) to->Accidental->Value = from->Accidental->Value;
    to->Accidental->UpdateLayout();
    to->Accidental->Clear();
    to->Accidental->Refresh();
  }
  if (from->Accidental) {
    from->Accidental->Value = 0;
    from->Accidental->Clear();
  }
  to->MarkLedgerLines(to->CurrentPosition);
  to->DrawNote();
}

// Puts a new clef object in place of the old one, which is deleted only after the key signature
// and every staff of the row point to the new one. Kinds outside 2 to 8 and the present kind
// change nothing.
void TStaffs::SetClef(int kind, int staff) {
  if (!ValidStaff(staff) || !Clefs[staff] || kind < 2 || kind > 8) return;
  TCustomCle* old = Clefs[staff];
  if (old->ClefKind == kind) return;
  const bool wasShown = Shown;
  SetShown(false);
  const int oldReference = old->ReferenceStep;
  TCustomCle* clef = CreateClefOfKind(kind, Owner, nullptr, OpeningSegments[staff]->RightEdge, StaffTop[staff],
                                      LineSpacing, LineWidth);
  Dress(clef, BackgroundColour, LineColour);
  clef->Tag = staff;
  clef->setToolTip(ClefTip());
  Clefs[staff] = clef;
  // The owner hears of the change when ClefKind already gives the new kind but the notes have not
  // been moved yet.
  if (OwnerWindow != 0) SendWindowMessage(OwnerWindow, MsgClefChanged, WParam(staff), LParam(kind));
  KeySignatures[staff]->Clef = clef;
  KeySignatures[staff]->SetKey(KeySignatures[staff]->Count);
  // A reference going from 30 to 18, for instance, would move a note from position 5 to 5 + 30 -
  // 18 = 17, further down the staff.
  const int newReference = clef->ReferenceStep;
  for (int c = 1; c <= ColumnCount; ++c) {
    TStaff* st = Columns[staff][c]->Staff;
    st->Clef = clef;
    // Without KeepPitchOnClefChange a note stays where it is written and so changes its pitch.
    if (!KeepPitchOnClefChange || !st->NoteVisible) continue;
    // The written note keeps its pitch: its position moves by the clefs' difference.
    int p = st->CurrentPosition + oldReference - newReference;
    st->ClearLedgerLines();
    st->CurrentPosition = static_cast<int8_t>(std::clamp(p, -60, 127));
    const int perm = st->OverflowMode;
    // The note is now above the staff. With permission octave shifts are applied until the
    // position is back in range, so the loop relies on each one raising CurrentPosition. Otherwise
    // a linked staff takes the note and draws it, hence the continue.
    if (p <= 0) {
      if (perm == 1 || perm == 3)
        while (st->CurrentPosition <= 0) st->ApplyOctaveShift();
      else if (st->PairedStaff) {
        MoveToLinked(st);
        continue;
      }
    } else if (p >= st->PositionCount) {
      if ((perm == 0 || perm == 1) && st->PairedStaff) {
        MoveToLinked(st);
        continue;
      }
      if (perm == 2 || perm == 3)
        while (st->CurrentPosition >= st->PositionCount) st->ApplyOctaveShift();
    } else if (st->OctaveSign) {
      // Back inside the staff, one octave of shift is taken off where the position leaves room.
      // With PositionCount 20, a positive sign is reduced from position 10 downward and a negative
      // one from position 10 upward.
      if (p > 9 && st->OctaveSign->Value > 0) st->RemoveOctaveShift();
      else if (p < st->PositionCount - 9 && st->OctaveSign->Value < 0) st->RemoveOctaveShift();
    }
    if (st->CurrentPosition > 0) st->MarkLedgerLines(st->CurrentPosition);
    st->ClearOutsideStaff();
    st->DrawNote();
    if (st->Accidental) {
      st->Accidental->UpdateLayout();
      st->Accidental->Clear();
      st->Accidental->Refresh();
    }
  }
  clef->Staff = Columns[staff][1]->Staff;
  delete old;
  SetLeft(LeftPosition);
  if (wasShown) SetShown(true);
  clef->Refresh();
  if (Owner) Owner->update();
}

// Staff 0 means all staves. Since pitch is read through the key signature, a written note can
// stand for another pitch afterwards although its position is the same.
void TStaffs::SetKeySignature(int staff, int key) {
  for (int s = 1; s <= StaffCountValue; ++s) {
    if (staff != 0 && staff != s) continue;
    KeySignatures[s]->SetKey(key);
    for (int c = 1; c <= ColumnCount; ++c)
      if (TAlteration* acc = Columns[s][c]->Accidental) acc->UpdateLayout();
  }
  // The columns and closing segments move right of the new key signatures;
  // written notes keep their positions.
  SetLeft(LeftPosition);
  Refresh();
}

// The canvas window gets the colour as 24 bits, the mask dropping alpha: pure green arrives as
// 0x00FF00. The dot picture is filled with the background, so it has to be made again as well.
void TStaffs::SetBackgroundColour(const QColor& colour) {
  if (CanvasWindow != 0) SendWindowMessage(CanvasWindow, MsgStaffsCanvasSetting, 1, LParam(colour.rgb() & 0xFFFFFF));
  BackgroundColour = colour;
  for (int s = 1; s <= StaffCountValue; ++s) {
    for (TMusicControl* c : {static_cast<TMusicControl*>(OpeningSegments[s].data()),
                             static_cast<TMusicControl*>(Clefs[s].data()),
                             static_cast<TMusicControl*>(ClosingSegments[s].data())})
      if (c) c->BackgroundColor = colour;
    if (KeySignatures[s]) {
      KeySignatures[s]->BackgroundColor = colour;
      KeySignatures[s]->SetColor(KeySignatures[s]->LineColor);  // rebuilds the sign glyph
    }
    for (int c = 1; c <= ColumnCount; ++c) Columns[s][c]->SetBackgroundColour(colour);
  }
  PrepareDot();
  Refresh();
}

void TStaffs::SetLineColour(const QColor& colour) {
  if (CanvasWindow != 0) SendWindowMessage(CanvasWindow, MsgStaffsCanvasSetting, 2, LParam(colour.rgb() & 0xFFFFFF));
  LineColour = colour;
  for (int s = 1; s <= StaffCountValue; ++s) {
    for (TMusicControl* c : {static_cast<TMusicControl*>(OpeningSegments[s].data()),
                             static_cast<TMusicControl*>(Clefs[s].data()),
                             static_cast<TMusicControl*>(ClosingSegments[s].data())})
      if (c) c->LineColor = colour;
    if (KeySignatures[s]) KeySignatures[s]->SetColor(colour);
    for (int c = 1; c <= ColumnCount; ++c) Columns[s][c]->SetLineColour(colour);
  }
  if (Mark) {
    Mark->Ink = colour;
    Mark->update();
  }
  if (Shown) Refresh();
}

// Spacing 9 gives a picture 14 wide and 9 high, as 13.5 rounds up. The half pixel of inset on each
// side keeps the one-pixel outline inside the picture.
void TStaffs::PrepareDot() {
  const int h = std::max<int>(1, LineSpacing);
  const int w = std::max(1, Round(1.5 * LineSpacing));
  DotBitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  DotBitmap.fill(BackgroundColour);
  QPainter p(&DotBitmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(DotColour, 1));
  p.setBrush(DotColour);
  p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
}

void TStaffs::PaintDot(int staff, int column) {
  TNoteGraph* g = Column(staff, column);
  if (g && g->Staff) {
    g->Staff->DrawNoteGlyph(DotBitmap);
    g->Staff->update();
  }
}

// An empty column gets no dot, yet the head of the previous column is still restored, so the dot
// does not stay on the note before a gap.
void TStaffs::MarkPlayingOnStaff(int staff, int column, bool restorePrevious) {
  TNoteGraph* g = Column(staff, column);
  if (!g || !g->Staff) return;
  if (g->Staff->NoteVisible) PaintDot(staff, column);
  if (restorePrevious && column > 1) {
    TStaff* prev = Columns[staff][column - 1]->Staff;
    if (prev->NoteVisible) {
      prev->ShowNoteHead();
      prev->update();
    }
  }
}

// In a linked pair the playing note and the one before it may be on different staves, so both are
// searched for the previous head; the search ends at the first note found.
void TStaffs::MarkPlaying(int column, bool restorePrevious) {
  if (column < 1 || column > ColumnCount) return;
  if (Linked) {
    TStaff* a = Columns[1][column]->Staff;
    const int s = a->NoteVisible ? 1 : 2;
    if (Columns[s][column]->Staff->NoteVisible) PaintDot(s, column);
    if (restorePrevious && column > 1) {
      for (int t = 1; t <= 2; ++t) {
        TStaff* prev = Columns[t][column - 1]->Staff;
        if (prev->NoteVisible) {
          prev->ShowNoteHead();
          prev->update();
          break;
        }
      }
    }
    return;
  }
  for (int s = 1; s <= StaffCountValue; ++s) MarkPlayingOnStaff(s, column, restorePrevious);
}

void TStaffs::ClearNotes() {
  for (int s = 1; s <= StaffCountValue; ++s)
    for (int c = 1; c <= ColumnCount; ++c) Columns[s][c]->ClearColumn();
}

// Puts NotePlaced and ClickMode back to their starting values and keeps the notes; ClearNotes does
// the opposite, removing the notes and leaving these two alone.
void TStaffs::ResetPlaced() {
  for (int s = 1; s <= StaffCountValue; ++s)
    for (int c = 1; c <= ColumnCount; ++c) {
      Columns[s][c]->NotePlaced = false;
      Columns[s][c]->Staff->ClickMode = 2;
    }
}

void TStaffs::UnlockAll() {
  for (int s = 1; s <= StaffCountValue; ++s)
    for (int c = 1; c <= ColumnCount; ++c) {
      Columns[s][c]->Staff->SetLocked(false);
      Columns[s][c]->Staff->ClickMode = 2;
    }
}

// Colours one clef alone. SetLineColour and SetClef both put the group's LineColour back, so the
// colour has to be set again after them.
void TStaffs::SetClefColor(int staff, const QColor& colour) {
  if (!ValidStaff(staff) || !Clefs[staff]) return;
  Clefs[staff]->LineColor = colour;
  Clefs[staff]->Refresh();
}

void TStaffs::SetKeySignatureColor(int staff, const QColor& colour) {
  if (!ValidStaff(staff) || !KeySignatures[staff]) return;
  KeySignatures[staff]->SetColor(colour);
  KeySignatures[staff]->update();
}

void TStaffs::ReattachStaffClef(int staff) {
  if (!ValidStaff(staff)) return;
  for (int c = 1; c <= ColumnCount; ++c) Columns[staff][c]->Staff->Clef = Clefs[staff];
}

// A handler replaces the default completely: placing and redrawing the staves is then left to it.
void TStaffs::FinishEditing() {
  if (OnFinishEditing) {
    OnFinishEditing();
    return;
  }
  SetLeft(LeftPosition);
  Refresh();
}

}  // namespace vocaris
