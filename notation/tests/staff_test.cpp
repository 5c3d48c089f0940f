#include <gtest/gtest.h>

#include <QPainter>

#include "notation/tests/notation_test_support.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::BuildRow;
using testing::Click;
using testing::DoubleClick;
using testing::IsInk;
using testing::MessageLog;
using testing::Move;
using testing::MovePointerTo;
using testing::Row;
using testing::YOf;

using Got = MessageLog::Got;

TEST(StaffGeometry, LimitsAndDerivedSizes) {
  MessageLog window;
  const struct {
    int spacing, lineWidth, width, above, below;
    int wantSpacing, wantLineWidth, wantWidth, positions, topLinePosition, topLineOffset, height, head, ledger;
  } cases[] = {
      {8, 2, 40, 2, 3, 8, 2, 40, 21, 6, 32, 115, 12, 18},
      {1, 7, 40, 0, 0, 2, 1, 40, 11, 2, 3, 19, 5, 5},  // spacing raised to 2, thin line below 8
      {6, 3, 40, 0, 0, 6, 1, 40, 11, 2, 8, 45, 9, 14},
      {8, 7, 40, 1, 1, 8, 5, 40, 15, 4, 29, 110, 12, 18},
      {8, 2, 10, 0, 0, 8, 2, 21, 11, 2, 12, 65, 12, 18},  // too narrow: round(2.6 x 8)
      {3, 1, 40, 0, 0, 3, 1, 40, 11, 2, 5, 26, 4, 7},
      {8, 2, 40, 20, 20, 8, 2, 40, 59, 42, 212, 305, 12, 18},  // at most 24 ledger lines in all
  };
  for (const auto& c : cases) {
    TStaff s(&window, nullptr, nullptr, nullptr, 100, 300, c.width, c.spacing, c.lineWidth, c.above, c.below);
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.spacing, c.lineWidth, c.width, c.above, c.below}));
    EXPECT_EQ(s.LineSpacing, c.wantSpacing);
    EXPECT_EQ(s.LineWidth, c.wantLineWidth);
    EXPECT_EQ(s.Interline, c.wantSpacing + c.wantLineWidth);
    EXPECT_EQ(s.width(), c.wantWidth);
    EXPECT_EQ(s.PositionCount, c.positions);
    EXPECT_EQ(s.TopLinePosition, c.topLinePosition);
    EXPECT_EQ(s.TopLineOffset, c.topLineOffset);
    EXPECT_EQ(s.height(), c.height);
    EXPECT_EQ(s.y(), 300 - c.topLineOffset);
    EXPECT_EQ(s.HeadWidth, c.head);
    EXPECT_EQ(s.LedgerLength, c.ledger);
    EXPECT_EQ(s.RightEdge, 100 + c.wantWidth);
    EXPECT_EQ(s.NoteHead.size(), QSize(c.head, c.wantSpacing));
    // The five lines are marked, nothing else.
    int marks = 0;
    for (int p = 0; p < TStaff::kMarkCount; ++p) marks += s.LineMarks[p];
    EXPECT_EQ(marks, 5);
    EXPECT_EQ(s.LineMarks[s.TopLinePosition], 1);
    EXPECT_EQ(s.LineMarks[s.TopLinePosition + 8], 1);
  }
}

TEST(StaffGeometry, PositionsToHeadsAndPointerToPositions) {
  MessageLog window;
  TStaff s(&window, nullptr, nullptr, nullptr, 0, 100, 40, 8, 2, 2, 3);  // interline 10
  const struct {
    int position, y;
  } heads[] = {{0, 0}, {1, 3}, {2, 9}, {3, 13}, {6, 29}, {7, 33}, {21, 0}, {20, 99}};
  for (const auto& h : heads) EXPECT_EQ(s.PositionToY(h.position), h.y) << h.position;
  // A head on a line is centred on the line's two rows, one in a space fills it.
  const int topLine = s.TopLineOffset;
  EXPECT_DOUBLE_EQ(s.HeadCentreY(6), topLine + 1);
  EXPECT_DOUBLE_EQ(s.HeadCentreY(7), topLine + 5);

  // The pointer's height picks the nearest position, halves to the even one.
  TStaff wide(&window, nullptr, nullptr, nullptr, 0, 100, 40, 10, 2, 2, 2);  // interline 12, half steps of 6
  const struct {
    int y, position;
  } pointer[] = {{3, 0}, {6, 0}, {7, 1}, {18, 2}, {30, 4}, {31, 5}, {36, 6}, {42, 6}, {43, 7}};
  for (const auto& p : pointer) {
    Move(&wide, 10, p.y);
    EXPECT_EQ(wide.CurrentPosition, p.position) << "y " << p.y;
  }
}

TEST(StaffGeometry, SetMetricsRecentresAndKeepsTheTopLine) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 0, 200, 2, 2);
  TStaff& s = *r.staff;
  s.SetMetrics(60, 10, 2);
  EXPECT_EQ(s.Interline, 12);
  EXPECT_EQ(s.width(), 60);
  EXPECT_EQ(s.TopLineOffset, 12 * 3 + 3);
  EXPECT_EQ(s.y() + s.TopLineOffset, 200);
  EXPECT_EQ(s.HeadX, 30 - 15 / 2);
  EXPECT_EQ(s.LedgerX, 30 - 23 / 2);
  EXPECT_EQ(s.x(), r.accidental->RightEdge);
  EXPECT_EQ(r.accidental->height(), s.height() + 2 * 12 + 2);
  EXPECT_EQ(s.InnerRect, QRect(QPoint(12, s.TopLineOffset + 1), QPoint(48, s.TopLineOffset + 48)));
}

// A window whose canvas holds the staves: hover and selection go to the
// staff's parent (the canvas), clicks to the owning form (the window).
struct StaffWindow {
  MessageLog form;
  MessageLog* canvas = new MessageLog(&form);
  Row row = BuildRow(canvas, 2, 0, 10, 120, 2, 2);
  TStaff& staff = *row.staff;

  StaffWindow() {
    staff.StaffGroup = 2;
    staff.StaffIndex = 5;
    staff.ClickMode = 1;
  }
  void Clear() {
    form.got.clear();
    canvas->got.clear();
  }
};

TEST(StaffMouse, HoverReportsEachNewPositionOnce) {
  StaffWindow w;
  const WParam id = 2 * 256 + 5;
  MovePointerTo(w.staff, 9);  // C5
  MovePointerTo(w.staff, 9);
  Move(&w.staff, 3, YOf(w.staff, 9) + 1);
  MovePointerTo(w.staff, 14);  // E4
  EXPECT_EQ(w.canvas->got, (std::vector<Got>{{MsgStaffHover, id, 2}, {MsgStaffHover, id, 72},
                                             {MsgStaffHover, id, 2}, {MsgStaffHover, id, 64}}));
  EXPECT_TRUE(w.form.got.empty());
  EXPECT_TRUE(w.staff.HoverSent);
  EXPECT_TRUE(w.staff.NoteVisible);
  EXPECT_EQ(w.staff.PreviousPosition, 9);

  // Selected: only LParam 3; locked: nothing at all.
  w.Clear();
  w.staff.Selected = true;
  MovePointerTo(w.staff, 10);
  EXPECT_EQ(w.canvas->got, (std::vector<Got>{{MsgStaffHover, id, 3}}));
  w.Clear();
  w.staff.SetLocked(true);
  EXPECT_TRUE(w.row.accidental->Locked);
  MovePointerTo(w.staff, 11);
  EXPECT_TRUE(w.canvas->got.empty());
}

TEST(StaffMouse, TheKeySignatureGivesTheNoteUnderThePointerItsAccidental) {
  StaffWindow w;
  w.row.key->SetKey(-2);  // B and E flat
  MovePointerTo(w.staff, 10);  // B4
  EXPECT_EQ(w.row.accidental->Value, -1);
  EXPECT_EQ(w.canvas->got.back().l, 70);
  MovePointerTo(w.staff, 9);  // C5
  EXPECT_EQ(w.row.accidental->Value, 0);
  EXPECT_EQ(w.canvas->got.back().l, 72);

  // The accidental control draws its glyph beside the note that follows the pointer.
  const TAlteration& a = *w.row.accidental;
  auto glyphInk = [&] { return testing::InkOffLines(a.Buffer(), QRect(0, 0, a.width(), a.height()), 0); };
  EXPECT_EQ(glyphInk(), 0);  // C natural, as the key has it
  w.row.accidental->AlwaysShow = true;
  MovePointerTo(w.staff, 10);  // B flat
  EXPECT_TRUE(a.Shown);
  EXPECT_GT(glyphInk(), 20);
  MovePointerTo(w.staff, 0);  // out of the range: blank
  EXPECT_EQ(glyphInk(), 0);
}

TEST(StaffMouse, ClicksByModeAndButton) {
  StaffWindow w;
  MovePointerTo(w.staff, 7);  // E5 = 76
  w.Clear();
  const WParam id = 2 * 256 + 5;
  Click(&w.staff, Qt::LeftButton, 5, YOf(w.staff, 7));
  Click(&w.staff, Qt::RightButton, 5, YOf(w.staff, 7));
  Click(&w.staff, Qt::MiddleButton, 5, YOf(w.staff, 7));
  w.staff.ClickMode = 2;
  Click(&w.staff, Qt::LeftButton, 5, YOf(w.staff, 7));
  w.staff.ClickMode = 0;
  Click(&w.staff, Qt::LeftButton, 5, YOf(w.staff, 7));
  EXPECT_EQ(w.form.got, (std::vector<Got>{{MsgStaffClick1, id, 76},
                                          {MsgStaffClick1, id, 65536 + 76},
                                          {MsgStaffClick1, id, 2 * 65536 + 76},
                                          {MsgStaffClick2, id, 76}}));
  EXPECT_TRUE(w.canvas->got.empty());

  // A right click on a selected staff only deselects it.
  w.Clear();
  w.staff.ClickMode = 1;
  w.staff.Selected = true;
  Click(&w.staff, Qt::RightButton, 5, YOf(w.staff, 7));
  EXPECT_TRUE(w.form.got.empty());
  EXPECT_FALSE(w.staff.Selected);
}

TEST(StaffMouse, DoubleClickSelectsAndToggles) {
  StaffWindow w;
  MovePointerTo(w.staff, 7);
  w.Clear();
  const WParam id = 2 * 256 + 5;
  DoubleClick(&w.staff, Qt::LeftButton, 5, YOf(w.staff, 7));
  // The press, then the double click, then the press the double click also is.
  EXPECT_EQ(w.form.got, (std::vector<Got>{{MsgStaffClick1, id, 76}, {MsgStaffClick1, id, 76}}));
  EXPECT_EQ(w.canvas->got, (std::vector<Got>{{MsgStaffSelect, id, 0}}));
  EXPECT_TRUE(w.staff.Selected);
  DoubleClick(&w.staff, Qt::LeftButton, 5, YOf(w.staff, 7));
  EXPECT_FALSE(w.staff.Selected);

  // A staff that does not follow the pointer cannot become selected.
  w.staff.Active = false;
  w.staff.DblClick();
  EXPECT_FALSE(w.staff.Selected);
  w.staff.Active = true;

  // Click mode 2 and locked staves ignore double clicks.
  w.Clear();
  w.staff.ClickMode = 2;
  w.staff.DblClick();
  w.staff.ClickMode = 1;
  w.staff.Locked = true;
  w.staff.DblClick();
  EXPECT_TRUE(w.canvas->Of(MsgStaffSelect).empty());
  EXPECT_FALSE(w.staff.Selected);

  // With the state colour the lines take it.
  w.staff.Locked = false;
  w.staff.UseStateColor = true;
  w.staff.StateColor = QColor(0, 128, 0);
  w.staff.DblClick();
  EXPECT_EQ(w.staff.LineColor, QColor(0, 128, 0));
}

TEST(StaffMouse, PairedStavesShareThePointerAndTheSelection) {
  MessageLog form;
  Row upper = BuildRow(&form, 2, 0, 10, 100, 2, 2);
  Row lower = BuildRow(&form, 8, 0, 10, 250, 2, 2);
  upper.staff->PairedStaff = lower.staff;
  lower.staff->PairedStaff = upper.staff;
  upper.staff->ClickMode = lower.staff->ClickMode = 1;

  MovePointerTo(*lower.staff, 10);
  EXPECT_TRUE(lower.staff->NoteVisible);
  MovePointerTo(*upper.staff, 10);
  // The other staff lets go: no note, no ledger lines, not following.
  EXPECT_TRUE(upper.staff->NoteVisible);
  EXPECT_FALSE(lower.staff->NoteVisible);
  EXPECT_FALSE(lower.staff->Active);

  // A click on the staff without the note sends nothing.
  form.got.clear();
  Click(lower.staff, Qt::LeftButton, 5, YOf(*lower.staff, 10));
  EXPECT_TRUE(form.got.empty());
  Click(upper.staff, Qt::LeftButton, 5, YOf(*upper.staff, 10));
  EXPECT_EQ(form.Of(MsgStaffClick1).size(), 1u);

  // A double click selects both; the next one frees both.
  upper.staff->DblClick();
  EXPECT_TRUE(upper.staff->Selected);
  EXPECT_TRUE(lower.staff->Selected);
  upper.staff->DblClick();
  EXPECT_FALSE(upper.staff->Selected);
  EXPECT_FALSE(lower.staff->Selected);

  // While the other staff is selected, this one ignores the pointer.
  lower.staff->Selected = true;
  const int before = upper.staff->CurrentPosition;
  MovePointerTo(*upper.staff, 12);
  EXPECT_EQ(upper.staff->CurrentPosition, before);
}

TEST(StaffLedgerLines, FollowThePointerAboveAndBelow) {
  MessageLog window;
  TStaff s(&window, nullptr, nullptr, nullptr, 0, 100, 40, 8, 2, 3, 3);  // lines at 8..16, 23 positions
  auto marked = [&] {
    std::vector<int> out;
    for (int p = 0; p < TStaff::kMarkCount; ++p)
      if (s.LineMarks[p] && (p < 8 || p > 16)) out.push_back(p);
    return out;
  };
  auto inkAt = [&](int position, int x) {
    return IsInk(s.Buffer(), x, (position / 2) * s.Interline + s.HalfInterline / 2);
  };
  MovePointerTo(s, 3);
  EXPECT_EQ(marked(), (std::vector<int>{4, 6}));
  EXPECT_TRUE(inkAt(4, s.LedgerX + 2));
  EXPECT_TRUE(inkAt(6, s.LedgerX + s.LedgerLength - 1));
  EXPECT_FALSE(inkAt(6, s.LedgerX + s.LedgerLength));
  EXPECT_FALSE(inkAt(6, s.LedgerX - 1));
  EXPECT_FALSE(inkAt(2, s.LedgerX + 2));
  MovePointerTo(s, 12);
  EXPECT_TRUE(marked().empty());
  EXPECT_FALSE(inkAt(4, s.LedgerX + 2));
  MovePointerTo(s, 21);
  EXPECT_EQ(marked(), (std::vector<int>{18, 20}));
  EXPECT_TRUE(inkAt(20, s.LedgerX + 2));
  // The head sits on its position, in the note colour.
  const int headY = static_cast<int>(s.HeadCentreY(21));
  EXPECT_TRUE(IsInk(s.Buffer(), s.HeadX + s.HeadWidth / 2, headY));
  EXPECT_FALSE(IsInk(s.Buffer(), s.HeadX + s.HeadWidth / 2, headY - s.Interline));

  // Erasing the head leaves the lines; clearing the ledger lines leaves the staff.
  s.EraseNoteHead(s.CurrentPosition);
  EXPECT_FALSE(s.NoteVisible);
  EXPECT_FALSE(IsInk(s.Buffer(), s.HeadX + s.HeadWidth / 2, headY));
  EXPECT_TRUE(inkAt(20, s.LedgerX + 2));
  s.ClearLedgerLines();
  EXPECT_FALSE(inkAt(20, s.LedgerX + 2));
  EXPECT_TRUE(inkAt(16, s.LedgerX + 2));
}

TEST(StaffDrawing, PaintPrintAndTint) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 0, 100, 2, 2);
  TStaff& s = *r.staff;
  s.CurrentPosition = 3;  // G5, above the staff
  s.DrawNote();

  // PaintTo: the staff on a lime ground, framed in the background colour.
  QImage canvas(200, 200, QImage::Format_RGB32);
  canvas.fill(Qt::gray);
  {
    QPainter p(&canvas);
    s.PaintTo(p, 20, 30);
  }
  EXPECT_EQ(canvas.pixelColor(20 + s.width() / 2, 30), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(20 + 2, 30 + s.TopLineOffset + 3), QColor(0, 255, 0));
  EXPECT_TRUE(IsInk(canvas, 20 + 2, 30 + s.TopLineOffset));
  EXPECT_TRUE(IsInk(canvas, 20 + s.HeadX + s.HeadWidth / 2, 30 + static_cast<int>(s.HeadCentreY(3))));

  // Printing: every staff's head at its own size, even after a smaller one
  // was printed first.
  Row big = BuildRow(&window, 2, 0, 0, 400, 2, 2, 16, 3, 60);
  big.staff->CurrentPosition = 9;
  big.staff->DrawNote();
  s.CurrentPosition = 9;
  s.DrawNote();
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    PrintStaff(&s, p, 10, 10);
    PrintStaff(big.staff, p, 150, 10);
  }
  auto headInkWidth = [&](const TStaff& staff, int x0) {
    const int y = 10 + static_cast<int>(staff.HeadCentreY(9));
    int n = 0;
    for (int x = x0 + staff.HeadX - 2; x < x0 + staff.HeadX + staff.HeadWidth + 2; ++x)
      n += IsInk(page, x, y) ? 1 : 0;
    return n;
  };
  EXPECT_NEAR(headInkWidth(s, 10), s.HeadWidth, 2);
  EXPECT_NEAR(headInkWidth(*big.staff, 150), big.staff->HeadWidth, 2);
  FreePrintNoteHead();

  // The tint is a pale blue over the inner rectangle, between the lines.
  s.Redraw();
  TintStaffArea(&s);
  const QColor tinted = s.Buffer().pixelColor(s.InnerRect.center().x(), s.TopLineOffset + s.Interline / 2 + 1);
  EXPECT_NEAR(tinted.red(), 236, 2);
  EXPECT_NEAR(tinted.green(), 236, 2);
  EXPECT_EQ(tinted.blue(), 255);
}

// ---- Octave-shift signs

struct PointerLog {
  std::vector<int> moves;
  PointerLog() {
    SetPointerMover([this](int dy) { moves.push_back(dy); });
  }
  ~PointerLog() { SetPointerMover({}); }
};

int SignValue(const TStaff& s) { return s.OctaveSign ? s.OctaveSign->Value : 0; }

TEST(OctaveShift, LeavingTheTopExtendsOneOctaveAtATime) {
  PointerLog pointer;
  MessageLog window;
  const struct {
    int clef;
    std::vector<int> values;
  } cases[] = {
      {8, {8, 15, 22, 29, 29}},  // bass: C4 above the staff rises to C8
      {2, {8, 15, 22, 22}},      // treble: A5 stops once the note would pass 108
  };
  for (const auto& c : cases) {
    Row r = BuildRow(&window, c.clef, 0, 10, 200, 0, 0);
    r.staff->OverflowMode = 1;
    std::vector<int> values;
    for (size_t k = 0; k < c.values.size(); ++k) {
      MovePointerTo(*r.staff, 1);
      MovePointerTo(*r.staff, 0);
      values.push_back(SignValue(*r.staff));
    }
    EXPECT_EQ(values, c.values) << c.clef;
  }
  // Each extension put the note back inside and sent the pointer four
  // interlines down.
  Row r = BuildRow(&window, 2, 0, 10, 400, 0, 0);
  r.staff->OverflowMode = 3;
  pointer.moves.clear();
  MovePointerTo(*r.staff, 1);
  MovePointerTo(*r.staff, 0);
  EXPECT_EQ(r.staff->CurrentPosition, 7);
  EXPECT_EQ(r.staff->PreviousPosition, 6);
  EXPECT_TRUE(r.staff->NoteVisible);
  EXPECT_EQ(pointer.moves, std::vector<int>{40});
  EXPECT_EQ(r.staff->OctaveSign->y(), r.staff->y() - r.staff->OctaveSign->height() - r.staff->Interline);
  EXPECT_EQ(r.staff->OctaveSign->x(), r.accidental->x());
}

TEST(OctaveShift, LeavingTheBottomAndComingBack) {
  PointerLog pointer;
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 10, 200, 3, 0);  // 17 positions, D4 just below
  TStaff& s = *r.staff;
  s.OverflowMode = 2;
  std::vector<int> values;
  for (int k = 0; k < 5; ++k) {
    MovePointerTo(s, s.PositionCount - 1);
    MovePointerTo(s, s.PositionCount);
    values.push_back(SignValue(s));
  }
  EXPECT_EQ(values, (std::vector<int>{-8, -15, -22, -29, -29}));
  ASSERT_TRUE(s.OctaveSign);
  EXPECT_EQ(s.OctaveSign->y(), s.y() + s.height());

  // Coming back up past the middle takes an octave off each time.
  pointer.moves.clear();
  values.clear();
  for (int k = 0; k < 4; ++k) {
    MovePointerTo(s, s.PositionCount - 9);
    MovePointerTo(s, s.PositionCount - 10);
    values.push_back(SignValue(s));
  }
  EXPECT_EQ(values, (std::vector<int>{-22, -15, -8, 0}));
  EXPECT_FALSE(s.OctaveSign);
  EXPECT_EQ(pointer.moves, (std::vector<int>{40, 40, 40, 40}));
}

TEST(OctaveShift, PlacingARequestedPosition) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 10, 200, 2, 2);  // 19 positions
  TStaff& s = *r.staff;
  const int n = s.PositionCount;
  const struct {
    int requested, value, placed;
  } cases[] = {
      {0, 8, 7},           {-6, 8, 1},         {-7, 15, 7},        {-13, 15, 1},       {-14, 22, 7},
      {-20, 22, 1},        {-21, 29, 7},       {-27, 29, 1},       {-30, 29, -2},      {n, -8, n - 7},
      {n + 6, -8, n - 1},  {n + 7, -15, n - 7}, {n + 14, -22, n - 7}, {n + 21, -29, n - 7},
  };
  for (const auto& c : cases) {
    s.CurrentPosition = static_cast<int8_t>(c.requested);
    s.SetOctaveShiftForPosition();
    EXPECT_EQ(SignValue(s), c.value) << c.requested;
    EXPECT_EQ(s.CurrentPosition, c.placed) << c.requested;
    delete s.OctaveSign.data();
  }
  // A position inside the range needs no sign.
  s.CurrentPosition = 5;
  s.SetOctaveShiftForPosition();
  EXPECT_FALSE(s.OctaveSign);
  EXPECT_EQ(s.CurrentPosition, 5);
}

TEST(OctaveShift, ApplyAndRemove) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 10, 200, 2, 2);
  TStaff& s = *r.staff;
  s.CurrentPosition = 0;
  s.ApplyOctaveShift();
  EXPECT_EQ(SignValue(s), 8);
  EXPECT_EQ(s.CurrentPosition, 7);
  s.CurrentPosition = -3;
  s.ApplyOctaveShift();
  EXPECT_EQ(SignValue(s), 15);
  EXPECT_EQ(s.CurrentPosition, 4);
  EXPECT_EQ(s.OctaveSign->y(), s.y() - s.OctaveSign->height());

  // Fifteen to eight keeps the note inside: the position moves up seven.
  s.CurrentPosition = 10;
  s.RemoveOctaveShift();
  EXPECT_EQ(SignValue(s), 8);
  EXPECT_EQ(s.CurrentPosition, 3);
  s.RemoveOctaveShift();
  EXPECT_FALSE(s.OctaveSign);
  EXPECT_EQ(s.CurrentPosition, -4);

  s.CurrentPosition = s.PositionCount;
  s.ApplyOctaveShift();
  EXPECT_EQ(SignValue(s), -8);
  EXPECT_EQ(s.CurrentPosition, s.PositionCount - 7);
  EXPECT_EQ(s.OctaveSign->y(), s.y() + s.height());
}

TEST(OctaveShift, SignSizesAndNumber) {
  MessageLog window;
  TStaff s(&window, nullptr, nullptr, nullptr, 50, 100, 40, 8, 2, 0, 0);
  TOctaveTranspose* sign = new TOctaveTranspose(&window, &s);
  EXPECT_EQ(sign->height(), 15);
  TStaff small(&window, nullptr, nullptr, nullptr, 50, 300, 40, 3, 1, 0, 0);
  TOctaveTranspose* tiny = new TOctaveTranspose(&window, &small);
  EXPECT_EQ(tiny->height(), 9);
  tiny->Value = 8;
  tiny->SetInterline(small.Interline);
  EXPECT_EQ(tiny->height(), 11);
  EXPECT_EQ(tiny->y(), small.y() - 11 - 4);

  // -15 is written 15: the number's corner is the same as for +15.
  sign->Value = 15;
  sign->LayoutAlone();
  EXPECT_EQ(sign->x(), s.x() - sign->height());
  EXPECT_EQ(sign->width(), s.width() + sign->height());
  const QImage up = sign->Buffer().copy(0, 0, 14, 8);
  sign->Value = -15;
  sign->Render();
  EXPECT_EQ(sign->Buffer().copy(0, 0, 14, 8), up);
  EXPECT_GT(testing::InkCount(up, up.rect()), 10);

  // The beep message beeps three times.
  SendWindowMessage(HandleOf(sign), MsgOctaveShiftBeep, 0, 0);
  EXPECT_EQ(vocaris::testing::Dialogs().Beeps(), 3);
}

TEST(OctaveShift, NeighbouringSignsOfOneValueJoin) {
  MessageLog window;
  Row first = BuildRow(&window, 2, 0, 10, 200, 0, 0);
  Row second = testing::AddColumn(&window, first, first.staff->RightEdge);
  first.staff->NextStaff = second.staff;
  second.staff->PreviousStaff = first.staff;
  auto endStroke = [](const TOctaveTranspose& sign) {
    int ink = 0;
    for (int y = sign.height() / 3 + 1; y < sign.height(); ++y) ink += IsInk(sign.Buffer(), sign.width() - 2, y);
    return ink;
  };

  first.staff->CurrentPosition = -8;
  first.staff->SetOctaveShiftForPosition();
  second.staff->CurrentPosition = -8;
  second.staff->SetOctaveShiftForPosition();
  TOctaveTranspose* a = first.staff->OctaveSign;
  TOctaveTranspose* b = second.staff->OctaveSign;
  ASSERT_EQ(a->Value, 15);
  ASSERT_EQ(b->Value, 15);
  EXPECT_EQ(b->PreviousSign, a);
  EXPECT_EQ(b->x(), a->x());
  EXPECT_EQ(b->x() + b->width(), second.staff->x() + second.staff->width());
  EXPECT_EQ(endStroke(*a), 0);
  EXPECT_GT(endStroke(*b), 0);

  // 15 then 8: two signs, each with its end stroke.
  second.staff->RemoveOctaveShift();
  second.staff->CurrentPosition = -1;
  second.staff->SetOctaveShiftForPosition();
  b = second.staff->OctaveSign;
  ASSERT_EQ(b->Value, 8);
  EXPECT_EQ(b->x(), second.accidental->x());
  EXPECT_GT(endStroke(*a), 0);
  EXPECT_GT(endStroke(*b), 0);

  // Freeing the first sign leaves the second alone.
  second.staff->RemoveOctaveShift();
  second.staff->CurrentPosition = -8;
  second.staff->SetOctaveShiftForPosition();
  b = second.staff->OctaveSign;
  ASSERT_EQ(b->x(), a->x());
  first.staff->RemoveOctaveShift();
  first.staff->RemoveOctaveShift();
  EXPECT_FALSE(first.staff->OctaveSign);
  EXPECT_FALSE(b->PreviousSign);
  EXPECT_EQ(b->x(), second.accidental->x());
}

TEST(VoidStaff, GeometryBarsAndHover) {
  MessageLog window;
  TVoidStaff segment(&window, 30, 100, 50, 8, 2);
  EXPECT_EQ(segment.height(), 4 * 10 + 2 + 4);
  EXPECT_EQ(segment.y(), 99);
  EXPECT_EQ(segment.BottomY, 100 + segment.height());
  EXPECT_EQ(segment.RightEdge, 80);
  const QImage& b = segment.Buffer();
  for (int k = 0; k <= 4; ++k) EXPECT_TRUE(IsInk(b, 25, 1 + 10 * k)) << k;
  EXPECT_FALSE(IsInk(b, 25, 5));

  segment.DoubleBar = true;
  segment.DrawBarLine(12);
  // The final bar line: thin, a gap, thick.
  for (int x = 50 - 8; x < 50; ++x) EXPECT_TRUE(IsInk(b, x, 5)) << x;
  for (int x : {50 - 9, 50 - 12}) EXPECT_FALSE(IsInk(b, x, 5)) << x;
  for (int x : {50 - 14, 50 - 13}) EXPECT_TRUE(IsInk(b, x, 5)) << x;
  EXPECT_FALSE(IsInk(b, 50 - 15, 5));
  segment.DoubleBar = false;
  segment.BarKind = 10;
  segment.Refresh();
  EXPECT_TRUE(IsInk(b, 0, 5));
  EXPECT_FALSE(IsInk(b, 48, 5));

  SetVoidStaffLineMetrics(&segment, 6, 1);
  EXPECT_EQ(segment.height(), 4 * 7 + 1 + 4);
  SetVoidStaffTopLine(&segment, 150);
  EXPECT_EQ(segment.y(), 150);
  SetVoidStaffLeft(&segment, 40);
  EXPECT_EQ(segment.RightEdge, 90);
  SetVoidStaffWidth(&segment, 70);
  EXPECT_EQ(segment.RightEdge, 110);

  Move(&segment, 5, 5);
  EXPECT_EQ(window.got, (std::vector<Got>{{MsgVoidStaffHover, 0, reinterpret_cast<LParam>(&segment)}}));
}

}  // namespace
}  // namespace vocaris
