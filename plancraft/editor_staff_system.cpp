/*
 * Lays out rows of one-note staves, places MIDI notes in them and moves the shown notes when a
 * clef changes. A factory first fixes the clamped measures, staff count and row data, then builds
 * each row from left to right, where a control starts at the right edge of the one before it, and
 * finishes by recording limits and visibility. A continuation borrows the clef and key signature
 * of the system at its left, which alone paints, replaces and deletes them. A note becomes a
 * position that grows downward; the staff's range mode then decides whether a position off the
 * staff gets an octave sign, goes to the linked staff or is dropped.
 */
#include "plancraft/editor_staff_system.h"

#include <algorithm>

#include "foundation/numbers.h"

namespace vocaris::plancraft::staves {

namespace {

// One spelling: the step counted downward from the C above (1 B .. 7 C, 8
// the B below, 0 the C above) and its accidental.
struct EdSpelling {
  int8_t step;
  int8_t accidental;
};

// Per pitch class: key-signature thresholds b0..b3 and four spellings; the
// first holds for b0 <= k <= b1 (or without a key signature), the second for
// k >= b2, the third for k <= b3, the fourth otherwise. No double flats; E
// and B keep their names in the sharpest keys.
struct EdSpellingRow {
  // The bounds are compared with the key signature's Count, where high counts pick sharp spellings
  // and low ones flat spellings. For pitch class 1, counts -1 and 0 give C sharp by the first
  // test, 4 and up C sharp by the second, -4 and down D flat by the third, and -3, -2 and 1 to 3
  // fall through to the fourth.
  int8_t b0, b1, b2, b3;
  std::array<EdSpelling, 4> spellings;
};

// Steps 0 and 8 lie outside the octave's own 1 to 7 because the letter belongs to the neighbouring
// octave. Note 60 as B sharp gets step 8, one position lower than C, which is where the B of note
// 59 stands.
constexpr EdSpelling kEdC{7, 0}, kEdBSharp{8, 1}, kEdCSharp{7, 1}, kEdDFlat{6, -1}, kEdD{6, 0},
    kEdCDoubleSharp{7, 2}, kEdEFlat{5, -1}, kEdDSharp{6, 1}, kEdE{5, 0}, kEdFFlat{4, -1}, kEdF{4, 0},
    kEdESharp{5, 1}, kEdFSharp{4, 1}, kEdGFlat{3, -1}, kEdG{3, 0}, kEdFDoubleSharp{4, 2}, kEdGSharp{3, 1},
    kEdAFlat{2, -1}, kEdA{2, 0}, kEdGDoubleSharp{3, 2}, kEdBFlat{1, -1}, kEdASharp{2, 1}, kEdB{1, 0},
    kEdCFlat{0, -1};

// Indexed by pitch class with C as 0, so the order of the rows must not change. The first spelling
// of a row is also the one used without a key signature.
constexpr std::array<EdSpellingRow, 12> kEdSpellingTable = {{
    {-5, 1, 6, -5, {kEdC, kEdBSharp, kEdC, kEdBSharp}},
    {-1, 0, 4, -4, {kEdCSharp, kEdCSharp, kEdDFlat, kEdCSharp}},
    {-3, 3, 5, -4, {kEdD, kEdCDoubleSharp, kEdD, kEdCDoubleSharp}},
    {0, 0, 1, -1, {kEdEFlat, kEdDSharp, kEdEFlat, kEdEFlat}},
    {-1, 5, 10, -6, {kEdE, kEdE, kEdFFlat, kEdE}},
    {-6, 0, 3, -11, {kEdF, kEdESharp, kEdF, kEdF}},
    {0, 0, 3, -3, {kEdFSharp, kEdFSharp, kEdGFlat, kEdFSharp}},
    {-4, 2, 5, -9, {kEdG, kEdFDoubleSharp, kEdG, kEdG}},
    {0, 0, 2, -2, {kEdGSharp, kEdGSharp, kEdAFlat, kEdGSharp}},
    {-2, 4, 7, -7, {kEdA, kEdGDoubleSharp, kEdA, kEdA}},
    {0, 0, 2, -12, {kEdBFlat, kEdASharp, kEdBFlat, kEdBFlat}},
    {0, 6, 11, -5, {kEdB, kEdB, kEdCFlat, kEdB}},
}};

const QString kEdClefHint = QStringLiteral("cliquer pour modifier la clé");

}  // namespace

int NoteToStaffPosition(int note, const TArmature* keySignature, const TStaff* staff, int8_t& accidental) {
  // These early returns leave accidental untouched, so callers must give it a value beforehand.
  // The tests also keep the note within 21 to 108, on which the table index below depends.
  if (note <= 20) return 60;
  if (staff == nullptr) return 61;
  if (!staff->Clef) return 62;
  if (note > 108) return 0;
  int octaves = 0;
  // Raises the note by octaves into 108 to 119, so that note - 108 is its pitch class. Note 60
  // takes 4 steps to 108 (index 0), note 61 takes 4 to 109 (index 1), and note 21 takes 8 to 117
  // (index 9).
  while (note < 108) {
    note += 12;
    ++octaves;
  }
  const EdSpellingRow& row = kEdSpellingTable[note - 108];
  EdSpelling spelling = row.spellings[0];
  if (keySignature != nullptr) {
    const int k = keySignature->Count;
    if (k >= row.b0 && k <= row.b1)
      spelling = row.spellings[0];
    else if (k >= row.b2)
      spelling = row.spellings[1];
    else if (k <= row.b3)
      spelling = row.spellings[2];
    else
      spelling = row.spellings[3];
  }
  // Written before the range checks, so the caller gets the accidental even when the position is
  // then clipped to 0 or 60.
  accidental = spelling.accidental;
  const int shift = staff->OctaveSign ? staff->OctaveSign->Shift() : 0;
  // Positions grow as the pitch falls: before the staff and clef terms, note 60 as C gives 7 * 4 +
  // 7 = 35 and note 62 as D gives 7 * 4 + 6 = 34. An octave sign already on the staff shifts the
  // result, which is why PlaceNote frees the signs before asking for a position.
  const int a = static_cast<int8_t>(7 * octaves + spelling.step + staff->TopLinePosition - staff->Clef->ReferenceStep +
                                    shift);
  const int n = staff->PositionCount;
  // Mode 0 clips at both ends, mode 1 below the staff and mode 2 above it. Other modes, such as
  // the 3 used for unpaired staves, return the raw position, which may be zero, negative or beyond
  // PositionCount.
  switch (staff->RangeMode) {
    case 0:
      if (a <= 0) return 0;
      if (a >= n) return 60;
      break;
    case 1:
      if (a >= n) return 60;
      break;
    case 2:
      if (a <= 0) return 0;
      break;
    default:
      break;
  }
  return a;
}

// ---------------------------------------------------------------- TNoteGraph

TNoteGraph::TNoteGraph(QWidget* owner, int ledgerBelow, int ledgerAbove, int lineWidth, int spacing, int cellWidth,
                       int topLineY, int left, TArmature* keySignature, TCustomCle* clef) {
  // The widths derive from one line distance, i. With spacing 9 and line width 1, i is 10, the
  // accidental gets 20 and the staff 23.8 rounded to 24. The segment takes what is left of
  // cellWidth; BuildCells passes 0, so there it is zero wide.
  TopLineY = topLineY;
  Left = left;
  Spacing = static_cast<uint8_t>(spacing);
  LineWidth = static_cast<uint8_t>(lineWidth);
  LedgerAbove = static_cast<uint8_t>(ledgerAbove);
  LedgerBelow = static_cast<uint8_t>(ledgerBelow);
  const int i = spacing + lineWidth;
  AccidentalWidth = 2 * i;
  StaffWidth = static_cast<int>(Round(2.38 * i));
  SegmentWidth = std::max(0, cellWidth - AccidentalWidth - StaffWidth);
  Clef = clef;
  // The creation order matters: each control is placed at the RightEdge of the one before, and the
  // staff is handed the finished accidental control. CellWidth is then measured from the result,
  // so it can differ from the width asked for.
  Segment = new TVoidStaff(owner, lineWidth, spacing, SegmentWidth, topLineY, left);
  Alteration = new TAlteration(owner, lineWidth, spacing, topLineY, Segment->RightEdge, nullptr);
  Staff = new TStaff(owner, ledgerBelow, ledgerAbove, lineWidth, spacing, StaffWidth, topLineY,
                     Alteration->RightEdge, Alteration, keySignature, clef);
  RightEdge = Staff->RightEdge;
  CellWidth = RightEdge - left;
}

// A QPointer turns null once its control has been destroyed elsewhere, and deleting null does
// nothing, so the cell may be freed before or after its controls. The staff goes first because it
// was given the accidental control.
TNoteGraph::~TNoteGraph() {
  delete Staff.data();
  delete Alteration.data();
  delete Segment.data();
}

void TNoteGraph::SetBackground(const QColor& colour) {
  BackgroundColor = colour;
  if (Segment) Segment->BackgroundColor = colour;
  if (Alteration) Alteration->BackgroundColor = colour;
  if (Staff) {
    Staff->BackgroundColor = colour;
    // The note bitmap is prepared again after the colour is set, and before the redraw below uses
    // it. While BuildCells sets up a new cell, Visible is still 0, so nothing is drawn yet.
    Staff->PrepareNoteBitmap();
    if (Staff->OctaveSign) Staff->OctaveSign->BackgroundColor = colour;
  }
  if (Visible) Redraw();
}

// Works like SetBackground, but the colour also goes to the note itself and to the text of an
// octave sign, if the staff has one at that moment.
void TNoteGraph::SetLineColor(const QColor& colour) {
  LineColor = colour;
  if (Segment) Segment->LineColor = colour;
  if (Alteration) Alteration->LineColor = colour;
  if (Staff) {
    Staff->LineColor = colour;
    Staff->NoteColor = colour;
    Staff->PrepareNoteBitmap();
    if (Staff->OctaveSign) Staff->OctaveSign->FontColor = colour;
  }
  if (Visible) Redraw();
}

void TNoteGraph::SetVisible(bool flag) {
  Visible = flag ? 1 : 0;
  if (Segment) Segment->setVisible(flag);
  if (Alteration) Alteration->setVisible(flag);
  if (Staff) {
    Staff->setVisible(flag);
    if (Staff->OctaveSign) Staff->OctaveSign->setVisible(flag);
    // HoldsNote follows visibility and not the presence of a note: showing a cell sets it even on
    // an empty staff. PlaceNote later clears it on the linked staff that does not receive the
    // note.
    Staff->HoldsNote = Visible;
  }
}

void TNoteGraph::Redraw() {
  if (Segment) Segment->Refresh();
  if (Alteration) {
    Alteration->Clear();
    Alteration->Refresh();
  }
  if (Staff) Staff->Redraw();
}

// ---------------------------------------------------------------- TStaffs

void TStaffs::Keep(QWidget* owner, int cellCount, int spacing, int lineWidth, int ledgerAbove, int ledgerBelow,
                   const QColor& background, const QColor& line) {
  // The factories call this before anything else, since the building methods and Interline() read
  // the members set here. Values are clamped while still int, so the narrowing to uint8_t below
  // cannot wrap. A cell count of 0 is allowed and gives a row without cells.
  owner_ = owner;
  cellCount_ = std::clamp(cellCount, 0, kMaxCells);
  background_ = background;
  line_ = line;
  spacing = std::clamp(spacing, 2, 35);
  lineWidth = std::clamp(lineWidth, 1, 5);
  // Below a spacing of 8 the lines are forced to the thinnest width, whatever the caller asked
  // for. This changes Interline() too, so distances must be computed from the stored values and
  // not from the arguments.
  if (spacing < 8) lineWidth = 1;
  spacing_ = static_cast<uint8_t>(spacing);
  lineWidth_ = static_cast<uint8_t>(lineWidth);
  ledgerAbove_ = static_cast<uint8_t>(std::clamp(ledgerAbove, 0, 12));
  ledgerBelow_ = static_cast<uint8_t>(std::clamp(ledgerBelow, 0, 12));
}

void TStaffs::BuildCells(int s, int left) {
  // The row's top line, ledger counts, range mode, clef and key must be set before this runs,
  // because the cells copy or point to them. Cell and staff numbers stored in the controls count
  // from 1, while s counts from 0.
  StaffRow& row = rows_[s];
  int x = left;
  TStaff* previous = nullptr;
  for (int j = 1; j <= cellCount_; ++j) {
    auto cell = std::make_unique<TNoteGraph>(owner_, row.ledgerBelow, row.ledgerAbove, lineWidth_, spacing_, 0,
                                             row.topLineY, x, row.key, row.clef);
    cell->CellIndex = static_cast<uint8_t>(j);
    TStaff* staff = cell->Staff;
    staff->CellIndex = static_cast<uint8_t>(j);
    staff->StaffNumber = static_cast<uint8_t>(s + 1);
    staff->ClickMode = 2;
    staff->RangeMode = row.rangeMode;
    cell->SetBackground(background_);
    cell->SetLineColor(line_);
    staff->NoteColor = line_;
    staff->PrepareNoteBitmap();
    // Chains the staves of this row in both directions. The chain stops at the ends of the row and
    // does not run on into a continuation.
    if (previous != nullptr) {
      previous->NextStaff = staff;
      staff->PreviousStaff = previous;
    }
    previous = staff;
    x = cell->RightEdge;
    row.cells.push_back(std::move(cell));
  }
  // sharesClefs_ must be set before the cells are built, as it picks the width here: with spacing
  // 9 a continuation ends in a segment of 36, another system in one of 4. Spacing is at most 35,
  // so 4 * spacing_ reaches 140 at most and the remainder leaves it unchanged.
  const int rightWidth = sharesClefs_ ? (4 * spacing_) % 256 : spacing_ / 2;
  row.right = new TVoidStaff(owner_, lineWidth_, spacing_, rightWidth, row.topLineY, x);
  row.right->BarKind = 12;
  row.right->BackgroundColor = background_;
  row.right->LineColor = line_;
}

void TStaffs::BuildRow(int s, int clefKind, int left, int keyCount, bool setKey) {
  StaffRow& row = rows_[s];
  row.left = new TVoidStaff(owner_, lineWidth_, spacing_, spacing_ / 2, row.topLineY, left);
  // A staff alone opens without a bar line; two staves are joined by the
  // system's line.
  row.left->BarKind = staffCount_ > 1 ? 10 : 0;
  row.left->BackgroundColor = background_;
  row.left->LineColor = line_;
  // x moves along the row as controls are added. If no clef is created it stays at the left
  // segment's edge, and the key signature starts there.
  int x = row.left->RightEdge;
  row.clef = CreateClefOfKind(clefKind, owner_, lineWidth_, spacing_, row.topLineY, x, nullptr);
  if (TCustomCle* clef = row.clef) {
    clef->Tag = s + 1;
    clef->setToolTip(kEdClefHint);
    clef->BackgroundColor = background_;
    clef->LineColor = line_;
    x = clef->RightEdge;
  }
  row.key = new TArmature(owner_, lineWidth_, spacing_, row.topLineY, x);
  row.key->Clef = row.clef;
  row.key->BackgroundColor = background_;
  row.key->LineColor = line_;
  if (setKey) row.key->SetKey(keyCount);
  // The key's right edge is read after SetKey, so that any width the key takes counts before the
  // first cell is placed.
  BuildCells(s, row.key->RightEdge);
}

// Borrows the clef and key pointers instead of creating controls, so the destructor must leave
// them alone in a continuation. The previous system has to be finished already, because its
// rightEnd_ is where this row begins.
void TStaffs::BuildContinuationRow(int s, const TStaffs& previous) {
  StaffRow& row = rows_[s];
  const StaffRow& from = previous.rows_[s];
  row.topLineY = from.topLineY;
  row.clef = from.clef;
  row.key = from.key;
  row.left = new TVoidStaff(owner_, lineWidth_, spacing_, (4 * spacing_) % 256, row.topLineY, previous.rightEnd_);
  row.left->BarKind = 10;
  row.left->BackgroundColor = background_;
  row.left->LineColor = line_;
  BuildCells(s, row.left->RightEdge);
}

void TStaffs::LinkPair() {
  // Needs the cells of both rows, so it runs after they are built. The links are what lets
  // PlaceNote try the second staff and a clef change move a note across; two unpaired staves stay
  // unlinked.
  if (!pair_ || staffCount_ < 2) return;
  for (int j = 0; j < cellCount_; ++j) {
    TStaff* upper = rows_[0].cells[j]->Staff;
    TStaff* lower = rows_[1].cells[j]->Staff;
    upper->LinkedStaff = lower;
    lower->LinkedStaff = upper;
  }
}

void TStaffs::AddMark(vocaris::TSystemMark::TKind kind) {
  mark_ = new vocaris::TSystemMark(owner_);
  mark_->Ink = line_;
  // Reaches from the first staff's top line to the last staff's bottom line: five lines have four
  // distances between them. The rows must exist already, since the left segment gives the x
  // position.
  mark_->Place(kind, rows_[0].left->x(), rows_[0].topLineY, rows_[staffCount_ - 1].topLineY + 4 * Interline(),
               spacing_, lineWidth_);
}

void TStaffs::Finish(bool showAll) {
  if (mark_) mark_->show();
  // The first row alone decides where a continuation starts, for its second staff as well.
  if (rows_[0].right) rightEnd_ = rows_[0].right->RightEdge;
  const int i = Interline();
  upperLimit_ = rows_[0].topLineY - i * (ledgerAbove_ + 2);
  lowerLimit_ = rows_[staffCount_ - 1].topLineY + i * (ledgerAbove_ + 2);
  visible_ = 1;
  // With showAll the segments, clefs, keys and mark are shown explicitly as well. Otherwise this
  // touches just the cells, beyond the mark shown above, and the remaining controls keep the
  // visibility they were created with.
  if (showAll) {
    SetVisible(true);
  } else {
    for (int s = 0; s < staffCount_; ++s)
      for (auto& cell : rows_[s].cells) cell->SetVisible(true);
  }
  // Set last: until then ReplaceClefInCells exchanges the clef pointers but does not move notes.
  ready_ = 1;
}

std::unique_ptr<TStaffs> TStaffs::CreateSingle(QWidget* owner, int clefKind, int topLineY, int cellCount, int left,
                                               int spacing, int lineWidth, int ledgerAbove, int ledgerBelow,
                                               const QColor& background, const QColor& line) {
  std::unique_ptr<TStaffs> system(new TStaffs);
  system->Keep(owner, cellCount, spacing, lineWidth, ledgerAbove, ledgerBelow, background, line);
  system->staffCount_ = 1;
  StaffRow& row = system->rows_[0];
  row.topLineY = topLineY;
  row.ledgerAbove = system->ledgerAbove_;
  row.ledgerBelow = system->ledgerBelow_;
  row.rangeMode = 3;
  system->BuildRow(0, clefKind, left, 0, false);
  system->Finish(false);
  return system;
}

std::unique_ptr<TStaffs> TStaffs::CreateContinuation(QWidget* owner, int cellCount, TStaffs* previous) {
  // Without a previous system there is no clef, key or position to take over, so the caller gets
  // null and must check for it.
  if (previous == nullptr) return nullptr;
  std::unique_ptr<TStaffs> system(new TStaffs);
  system->Keep(owner, cellCount, previous->spacing_, previous->lineWidth_, previous->ledgerAbove_,
               previous->ledgerBelow_, previous->background_, previous->line_);
  system->sharesClefs_ = 1;
  system->staffCount_ = 1;
  StaffRow& row = system->rows_[0];
  row.ledgerAbove = system->ledgerAbove_;
  row.ledgerBelow = system->ledgerBelow_;
  row.rangeMode = 3;
  system->BuildContinuationRow(0, *previous);
  system->Finish(false);
  return system;
}

namespace {

// Ledger counts and range modes of the two staves of a pair: the upper staff
// leaves its notes below to the lower one and the other way round.
void EdPairRows(bool pair, int above, int below, uint8_t (&aboveOut)[2], uint8_t (&belowOut)[2],
                uint8_t (&modeOut)[2]) {
  // In a pair the upper staff keeps one ledger line below and mode 1, the lower one keeps one
  // above and mode 2. A note under the upper staff thus yields 60, which PlaceNote reads as a
  // request to try the lower staff. Unpaired staves get the full ledger counts and mode 3.
  if (pair) {
    aboveOut[0] = static_cast<uint8_t>(above);
    belowOut[0] = 1;
    modeOut[0] = 1;
    aboveOut[1] = 1;
    belowOut[1] = static_cast<uint8_t>(below);
    modeOut[1] = 2;
  } else {
    aboveOut[0] = aboveOut[1] = static_cast<uint8_t>(above);
    belowOut[0] = belowOut[1] = static_cast<uint8_t>(below);
    modeOut[0] = modeOut[1] = 3;
  }
}

}  // namespace

std::unique_ptr<TStaffs> TStaffs::CreatePair(QWidget* owner, int clefKind1, int clefKind2, bool pair, int topLineY,
                                             int cellCount, int left, int spacing, int lineWidth, int ledgerAbove,
                                             int ledgerBelow, const QColor& background, const QColor& line) {
  std::unique_ptr<TStaffs> system(new TStaffs);
  system->Keep(owner, cellCount, spacing, lineWidth, ledgerAbove, ledgerBelow, background, line);
  system->staffCount_ = 2;
  system->pair_ = pair ? 1 : 0;
  const int i = system->Interline();
  uint8_t above[2], below[2], mode[2];
  EdPairRows(pair, system->ledgerAbove_, system->ledgerBelow_, above, below, mode);
  system->rows_[0].topLineY = topLineY;
  // With a line distance of 10 and a first top line at 100, a pair puts its second staff at 200.
  // Unpaired staves need room for the ledger lines of both, so with 2 above and 2 below the second
  // starts at 200 + 10 * 5 = 250.
  system->rows_[1].topLineY =
      pair ? topLineY + 10 * i : topLineY + 10 * i + i * (system->ledgerAbove_ + system->ledgerBelow_ + 1);
  const auto markKind = pair ? vocaris::TSystemMark::TKind::Brace : vocaris::TSystemMark::TKind::Bracket;
  // The staves move right by the width of the mark, which leaves left as the outer edge of the
  // whole system.
  const int staffLeft = left + vocaris::TSystemMark::WidthFor(markKind, i);
  for (int s = 0; s < 2; ++s) {
    system->rows_[s].ledgerAbove = above[s];
    system->rows_[s].ledgerBelow = below[s];
    system->rows_[s].rangeMode = mode[s];
    system->BuildRow(s, s == 0 ? clefKind1 : clefKind2, staffLeft, 0, false);
  }
  system->AddMark(markKind);
  // Linking comes after the loop, because it reads the cells of both rows.
  system->LinkPair();
  system->Finish(false);
  return system;
}

std::unique_ptr<TStaffs> TStaffs::CreatePairContinuation(QWidget* owner, bool pair, int cellCount,
                                                         TStaffs* previous) {
  // A previous system with a single staff has no second clef, key or top line to borrow, so it is
  // refused like a null one. From a system with more than two staves, the first two are continued.
  if (previous == nullptr || previous->staffCount_ < 2) return nullptr;
  std::unique_ptr<TStaffs> system(new TStaffs);
  system->Keep(owner, cellCount, previous->spacing_, previous->lineWidth_, previous->ledgerAbove_,
               previous->ledgerBelow_, previous->background_, previous->line_);
  system->sharesClefs_ = 1;
  system->staffCount_ = 2;
  system->pair_ = pair ? 1 : 0;
  uint8_t above[2], below[2], mode[2];
  EdPairRows(pair, system->ledgerAbove_, system->ledgerBelow_, above, below, mode);
  for (int s = 0; s < 2; ++s) {
    system->rows_[s].ledgerAbove = above[s];
    system->rows_[s].ledgerBelow = below[s];
    system->rows_[s].rangeMode = mode[s];
    system->BuildContinuationRow(s, *previous);
  }
  system->LinkPair();
  system->Finish(false);
  return system;
}

std::unique_ptr<TStaffs> TStaffs::CreateMulti(QWidget* owner, const std::array<int, 4>& clefKinds, int staffCount,
                                              int topLineY, int cellCount, int left, int spacing, int lineWidth,
                                              int ledgerAbove, int ledgerBelow, const QColor& background,
                                              const QColor& line, int keyCount) {
  std::unique_ptr<TStaffs> system(new TStaffs);
  system->Keep(owner, cellCount, spacing, lineWidth, ledgerAbove, ledgerBelow, background, line);
  // The clamp to 1 to 4 also keeps s within clefKinds and rows_ in the loop below.
  system->staffCount_ = std::clamp(staffCount, 1, kMaxStaves);
  const int i = system->Interline();
  int y = topLineY;
  const auto markKind = vocaris::TSystemMark::TKind::Bracket;
  const int staffLeft = system->staffCount_ > 1 ? left + vocaris::TSystemMark::WidthFor(markKind, i) : left;
  for (int s = 0; s < system->staffCount_; ++s) {
    StaffRow& row = system->rows_[s];
    row.topLineY = y;
    row.ledgerAbove = system->ledgerAbove_;
    row.ledgerBelow = system->ledgerBelow_;
    row.rangeMode = 3;
    system->BuildRow(s, clefKinds[s], staffLeft, keyCount, true);
    // Staves follow at equal distances that leave room for their ledger lines: a line distance of
    // 10 with 2 above and 2 below gives a step of 10 * 15 = 150.
    y += i * (11 + system->ledgerAbove_ + system->ledgerBelow_);
  }
  if (system->staffCount_ > 1) system->AddMark(markKind);
  system->Finish(true);
  return system;
}

TStaffs::~TStaffs() {
  delete mark_.data();
  for (int s = 0; s < staffCount_; ++s) {
    StaffRow& row = rows_[s];
    delete row.left.data();
    delete row.right.data();
    // A continuation skips these because the system it continues owns them; deleting them here
    // would take the clef and key away from a system still in use.
    if (!sharesClefs_) {
      delete row.clef.data();
      delete row.key.data();
    }
    // Each staff frees its octave sign, which unlinks itself from its neighbours.
    row.cells.clear();
    row.clef = nullptr;
    row.key = nullptr;
  }
}

// Shared clefs and keys are refreshed by the system that owns them, so a continuation needs that
// system painted too.
void TStaffs::Paint() {
  if (!visible_) return;
  for (int s = 0; s < staffCount_; ++s) {
    StaffRow& row = rows_[s];
    for (auto& cell : row.cells)
      if (cell->Visible) cell->Redraw();
    if (row.right) row.right->Refresh();
    if (row.left) row.left->Refresh();
    if (!sharesClefs_) {
      if (row.clef) row.clef->Refresh();
      if (row.key) row.key->Refresh();
    }
  }
}

void TStaffs::Raise() {
  // Later raises end up above earlier ones, so the mark is lowest and the cells lie on top. Unlike
  // Paint and SetVisible, this includes borrowed clefs and keys, so raising a continuation lifts
  // them as well.
  if (mark_) mark_->raise();
  for (int s = 0; s < staffCount_; ++s) {
    StaffRow& row = rows_[s];
    for (QWidget* w : {static_cast<QWidget*>(row.left.data()), static_cast<QWidget*>(row.clef.data()),
                       static_cast<QWidget*>(row.key.data()), static_cast<QWidget*>(row.right.data())})
      if (w) w->raise();
    for (auto& cell : row.cells)
      for (QWidget* w : {static_cast<QWidget*>(cell->Segment.data()), static_cast<QWidget*>(cell->Alteration.data()),
                         static_cast<QWidget*>(cell->Staff.data())})
        if (w) w->raise();
  }
}

void TStaffs::SetVisible(bool flag) {
  visible_ = flag ? 1 : 0;
  if (mark_) mark_->setVisible(flag);
  for (int s = 0; s < staffCount_; ++s) {
    StaffRow& row = rows_[s];
    if (row.left) row.left->setVisible(flag);
    // A continuation leaves the clef and key signature to the system it continues.
    if (!sharesClefs_) {
      // A frozen clef or key stays hidden even when the system is shown.
      if (row.clef) row.clef->setVisible(flag && !row.clef->Frozen);
      if (row.key) row.key->setVisible(flag && !row.key->Frozen);
    }
    for (auto& cell : row.cells) cell->SetVisible(flag);
    if (row.right) row.right->setVisible(flag);
  }
}

int TStaffs::TopLineY(int staffNumber) const {
  return staffNumber >= 1 && staffNumber <= staffCount_ ? rows_[staffNumber - 1].topLineY : 0;
}

// Both numbers count from 1, and anything outside the system gives null. The system keeps
// ownership of the cell returned.
TNoteGraph* TStaffs::Cell(int staffNumber, int cell) const {
  if (staffNumber < 1 || staffNumber > staffCount_ || cell < 1 || cell > cellCount_) return nullptr;
  return rows_[staffNumber - 1].cells[cell - 1].get();
}

TStaff* TStaffs::Staff(int staffNumber, int cell) const {
  TNoteGraph* graph = Cell(staffNumber, cell);
  return graph != nullptr ? graph->Staff.data() : nullptr;
}

TCustomCle* TStaffs::Clef(int staffNumber) const {
  return staffNumber >= 1 && staffNumber <= staffCount_ ? rows_[staffNumber - 1].clef.data() : nullptr;
}

TArmature* TStaffs::KeySignature(int staffNumber) const {
  return staffNumber >= 1 && staffNumber <= staffCount_ ? rows_[staffNumber - 1].key.data() : nullptr;
}

TVoidStaff* TStaffs::LeftSegment(int staffNumber) const {
  return staffNumber >= 1 && staffNumber <= staffCount_ ? rows_[staffNumber - 1].left.data() : nullptr;
}

TVoidStaff* TStaffs::RightSegment(int staffNumber) const {
  return staffNumber >= 1 && staffNumber <= staffCount_ ? rows_[staffNumber - 1].right.data() : nullptr;
}

int TStaffs::NoteInCell(int cell, int* staffNumber) const {
  // The lowest staff number that shows a note wins. A cell number outside the system gives null
  // staves throughout and so ends in 0, with staffNumber left as it was.
  for (int s = 1; s <= staffCount_; ++s) {
    const TStaff* staff = Staff(s, cell);
    if (staff == nullptr) continue;
    const int note = staff->ShownNote();
    if (note != 0) {
      if (staffNumber != nullptr) *staffNumber = s;
      return note;
    }
  }
  return 0;
}

void TStaffs::PlaceNote(int note, int cell) {
  if (cell < 1 || cell > cellCount_) return;
  // Empties the cell on every staff before the new note is examined, so each return further down
  // leaves it empty. The head is erased while Position still tells where it was drawn.
  for (int s = 1; s <= staffCount_; ++s) {
    TStaff* staff = Staff(s, cell);
    staff->EraseNoteHead(staff->Position);
    staff->FreeOctaveSign();
    if (TAlteration* a = staff->Alteration) {
      a->Shown = 0;
      a->Clear();
      a->Refresh();
    }
  }
  // A note off the keyboard is never shown: the codes for it (60 below, 0
  // above) must not pass for positions beyond the staff.
  if (note < 21 || note > 108) return;
  TStaff* staff = Staff(1, cell);
  TArmature* key = rows_[0].key;
  int8_t accidental = 0;
  int p = NoteToStaffPosition(note, key, staff, accidental);
  // 60 is the upper staff's answer for a note below its range. The lower staff is tried with its
  // own key and clef, and may spell the note differently if the keys differ. Without a link, the
  // first staff is the one used.
  if (p == 60 && staff->LinkedStaff && staffCount_ >= 2) {
    staff = Staff(2, cell);
    key = rows_[1].key;
    p = NoteToStaffPosition(note, key, staff, accidental);
  }
  if (p == 61 || p == 62) return;
  const int n = staff->PositionCount;
  // A sign is possible on the side that the range mode does not clip: above in mode 1, below in
  // mode 2, on both sides in mode 3. A note between the two staves of a pair that fits neither is
  // therefore dropped.
  const bool signAbove = staff->RangeMode == 1 || staff->RangeMode == 3;
  const bool signBelow = staff->RangeMode == 2 || staff->RangeMode == 3;
  if (p > 0 && p < n) {
    staff->Position = static_cast<int8_t>(p);
  } else if ((p <= 0 && signAbove) || (p >= n && signBelow)) {
    staff->Position = static_cast<int8_t>(p);
    // Works on the staff's Position, which must hold the raw value first. It may change Position,
    // so p is read back before the ledger lines are marked from it.
    staff->SetOctaveShiftForPosition();
    p = staff->Position;
  } else {
    return;
  }
  // Of two linked staves, the one without the note must not keep ledger lines or the HoldsNote
  // flag.
  if (TStaff* linked = staff->LinkedStaff) {
    linked->ClearLedgerLines();
    linked->HoldsNote = 0;
  }
  if (TAlteration* a = staff->Alteration) {
    a->Value = 0;
    a->Refresh();
  }
  staff->MarkLedgerLines(p);
  staff->RedrawAroundNote();
  staff->DrawCurrentNote();
  if (TAlteration* a = staff->Alteration) {
    // The layout is updated after the new value is in and before the control is shown and
    // refreshed, so that it is drawn for the new accidental.
    a->Value = accidental;
    a->UpdateLayout();
    a->Shown = 1;
    a->Refresh();
  }
}

void TStaffs::MoveNoteToLinkedStaff(TStaff* staff) {
  TStaff* linked = staff->LinkedStaff;
  if (linked == nullptr || !linked->Clef || !staff->Clef) return;
  // Converts the position by the difference of the two staves' top lines and clef offsets. With
  // equal top lines, position 14 and an offset difference of -12 give 2 on the linked staff.
  int p = staff->Position - staff->TopLinePosition + linked->TopLinePosition +
          (linked->Clef->KeyOffset2 - staff->Clef->KeyOffset2);
  // The note keeps its octave sign's shift: the linked staff starts without one.
  if (staff->OctaveSign) p -= staff->OctaveSign->Shift();
  linked->FreeOctaveSign();
  linked->Position = static_cast<int8_t>(std::clamp(p, -128, 127));
  linked->HoldsNote = 1;
  linked->NoteShown = 1;
  if (TAlteration* from = staff->Alteration; from != nullptr && linked->Alteration) {
    linked->Alteration->Value = from->Value;
    linked->Alteration->Shown = from->Shown;
  }
  const int n = linked->PositionCount;
  const bool signAbove = linked->RangeMode == 1 || linked->RangeMode == 3;
  const bool signBelow = linked->RangeMode == 2 || linked->RangeMode == 3;
  bool placed = true;
  // In a pair the side facing the other staff allows no sign, so a note that fits neither staff is
  // given up instead of being sent back.
  if (linked->Position <= 0) {
    placed = signAbove;
    if (placed) linked->SetOctaveShiftForPosition();
  } else if (linked->Position >= n) {
    placed = signBelow;
    if (placed) linked->SetOctaveShiftForPosition();
  }
  // The source staff is cleared whether or not the linked one can take the note; if it cannot, the
  // note is shown on neither.
  staff->FreeOctaveSign();
  staff->NoteShown = 0;
  staff->HoldsNote = 0;
  ClearLedgerFlags(staff);
  if (TAlteration* a = staff->Alteration) {
    a->Shown = 0;
    a->Value = 0;
    a->Refresh();
  }
  if (!placed) {
    linked->NoteShown = 0;
    return;
  }
  linked->DrawCurrentNote();
  linked->RedrawAroundNote();
  if (TAlteration* a = linked->Alteration) {
    a->UpdateLayout();
    a->Refresh();
  }
}

void TStaffs::ReplaceClefInCells(StaffRow& row, TCustomCle* oldClef, TCustomCle* newClef) {
  // The same shift holds for the whole row, as a position changes by the difference between the
  // clefs' offsets. Both clefs must still exist here.
  const int shift = newClef->KeyOffset2 - oldClef->KeyOffset2;
  for (auto& cell : row.cells) {
    cell->Clef = newClef;
    TStaff* staff = cell->Staff;
    if (staff == nullptr) continue;
    staff->Clef = newClef;
    if (!ready_ || !staff->NoteShown) continue;
    // The note's place under the new clef without an octave sign; the sign
    // it needs there (if any) is chosen afresh, so that the pitch stays
    // whatever sign the note had.
    const int p = staff->Position - (staff->OctaveSign ? staff->OctaveSign->Shift() : 0) + shift;
    staff->FreeOctaveSign();
    staff->Position = static_cast<int8_t>(std::clamp(p, -128, 127));
    const int n = staff->PositionCount;
    const bool signAbove = staff->RangeMode == 1 || staff->RangeMode == 3;
    const bool signBelow = staff->RangeMode == 2 || staff->RangeMode == 3;
    // For example, position 5 with a sign shift of 7 and a clef shift of 2 gives 5 - 7 + 2 = 0,
    // which is above the staff. It then needs a staff that allows a sign above, or else a linked
    // staff; with neither the note is erased.
    if ((p < 1 && !signAbove) || (p > n - 1 && !signBelow)) {
      if (staff->LinkedStaff) {
        MoveNoteToLinkedStaff(staff);
      } else {
        staff->EraseNoteHead(staff->Position);
        ClearLedgerFlags(staff);
      }
      continue;
    }
    if (p < 1 || p > n - 1) staff->SetOctaveShiftForPosition();
    staff->MarkLedgerLines(staff->Position);
    staff->DrawCurrentNote();
    staff->RedrawAroundNote();
    if (TAlteration* a = staff->Alteration) {
      a->UpdateLayout();
      a->Clear();
      a->Refresh();
    }
  }
}

void TStaffs::ReplaceClef(int clefKind, int staffNumber) {
  if (staffNumber < 1 || staffNumber > staffCount_ || clefKind < 2 || clefKind > 8) return;
  // A continuation's clefs belong to the system it continues, which replaces
  // them for both.
  if (sharesClefs_) return;
  StaffRow& row = rows_[staffNumber - 1];
  TCustomCle* oldClef = row.clef;
  // Choosing the kind already shown changes nothing, so the notes are not moved or redrawn.
  if (oldClef == nullptr || oldClef->ClefKind == clefKind) return;
  const int left = row.left ? row.left->RightEdge : oldClef->x();
  TCustomCle* newClef =
      CreateClefOfKind(clefKind, owner_, oldClef->LineWidth, oldClef->Spacing, row.topLineY, left, nullptr);
  newClef->BackgroundColor = background_;
  newClef->LineColor = oldClef->LineColor;
  newClef->Tag = oldClef->Tag;
  newClef->setToolTip(kEdClefHint);
  // isHidden() reports the clef's own state; isVisible() would also be false while a parent is
  // hidden, and the new clef would then stay hidden later.
  newClef->setVisible(!oldClef->isHidden());
  row.clef = newClef;
  if (TArmature* key = row.key) {
    key->Clef = newClef;
    SetVoidStaffLeft(key, newClef->RightEdge);
  }
  ReplaceClefInCells(row, oldClef, newClef);
  // Continuation is a plain pointer, so it must be null or point to a living system. Its key
  // signature is the shared one updated above, which leaves its clef pointers and notes to change.
  if (TStaffs* next = Continuation; next != nullptr && staffNumber <= next->staffCount_) {
    StaffRow& nextRow = next->rows_[staffNumber - 1];
    nextRow.clef = newClef;
    next->ReplaceClefInCells(nextRow, oldClef, newClef);
  }
  // Deleted last, because both passes over the cells read its offset and the rows, key and cells
  // had to be pointed at the new clef first.
  delete oldClef;
  if (owner_) owner_->update();
}

void TStaffs::SetColor(const QColor& colour) {
  // Kept so that a clef made later by ReplaceClef gets the same background. A continuation holds
  // its own copy and needs its own call, while the shared clef and key take their colour from the
  // system that owns them.
  background_ = colour;
  for (int s = 0; s < staffCount_; ++s) {
    StaffRow& row = rows_[s];
    if (row.left) {
      row.left->BackgroundColor = colour;
      row.left->Refresh();
    }
    if (row.right) {
      row.right->BackgroundColor = colour;
      row.right->Refresh();
    }
    if (!sharesClefs_) {
      if (row.clef) {
        row.clef->BackgroundColor = colour;
        row.clef->Refresh();
      }
      if (row.key) {
        row.key->BackgroundColor = colour;
        row.key->SetLineMetrics(spacing_, lineWidth_);
      }
    }
    for (auto& cell : row.cells) cell->SetBackground(colour);
  }
}

}  // namespace vocaris::plancraft::staves
