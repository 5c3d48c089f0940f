/*
 * Checks a system of music staves built by TStaffs: where its controls stand, how notes are
 * written and read back, what it reports to other windows, how the staves dialog drives it, and
 * finally its rendered pixels. Each test fills a TOptions through Options and creates a system on
 * a TTestWindow. Pitches go in as MIDI numbers through the placing calls and come back through
 * ReadAnswers or ReadStaffAnswers. Take() hands over the messages a window has recorded and
 * empties the record, so a later Take() sees only what came after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include "controls/tests/control_test_support.h"
#include "exercises/melody/staff_system.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/octave_sign.h"
#include "notation/pitch_naming.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/staves_dialog.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

// The defaults give a unit u = spacing + width = 8 + 1 = 9 pixels, in which the expected tops and
// widths below are worked out. The fixed top of 60 and left of 10 reappear as literal numbers in
// the layout checks, so changing them here means changing those too. A negative key stands for
// flats, a positive one for sharps.
TStaffs::TOptions Options(int columns = 8, int spacing = 8, int width = 1, int above = 3, int below = 3, int key = 0) {
  TStaffs::TOptions o;
  o.top = 60;
  o.left = 10;
  o.columnCount = columns;
  o.lineSpacing = spacing;
  o.lineWidth = width;
  o.ledgerAbove = above;
  o.ledgerBelow = below;
  o.key = key;
  return o;
}

// Every staff's controls follow one another without gaps or overlaps.
void ExpectChained(const TStaffs& sys) {
  // Staves and columns count from 1, so entry 0 of the per-staff lists is not looked at.
  for (int s = 1; s <= sys.StaffCount(); ++s) {
    EXPECT_EQ(sys.Clefs[s]->x(), sys.OpeningSegments[s]->RightEdge) << "staff " << s;
    EXPECT_EQ(sys.KeySignatures[s]->x(), sys.Clefs[s]->RightEdge) << "staff " << s;
    for (int c = 1; c <= sys.ColumnCount; ++c) {
      // Within a column the order from left to right is spacer, accidental, staff. Right is the
      // end of the staff control, and Width is measured from Left to there.
      const TNoteGraph* g = sys.Column(s, c);
      EXPECT_EQ(g->Accidental->x(), g->Spacer->x() + g->Spacer->width());
      EXPECT_EQ(g->Staff->x(), g->Accidental->x() + g->Accidental->width());
      EXPECT_EQ(g->Right, g->Staff->x() + g->Staff->width());
      EXPECT_EQ(g->Width, g->Right - g->Left);
      // Column 1 has no neighbour to its left; its place beside the key signature is compared in
      // the scrolling test.
      if (c > 1) {
        EXPECT_EQ(g->Left, sys.Column(s, c - 1)->Right) << "staff " << s << " column " << c;
      }
    }
    EXPECT_EQ(sys.ClosingSegments[s]->x(), sys.Column(s, sys.ColumnCount)->Right);
  }
  EXPECT_EQ(sys.RightEdge, sys.ClosingSegments[1]->RightEdge);
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
  const char* name;
  int staves;  // 1 single, 2 pair, 20 linked pair, 3..4 stack
  int spacing, width, above, below, columns;
  // Expected StaffTop values from the first staff down; their number is also the expected
  // StaffCount.
  std::vector<int> tops;
  // Expected width of a column's staff control, round(2.38 x u): 21 for u = 9 (21.42), 24 for u =
  // 10 (23.8), 17 for u = 7 (16.66).
  int staffWidth;
  // Columns that exist once the limit of 20 has been applied; the last case asks for 25 and gets
  // 20.
  int builtColumns;
};
// Failing cases print as their names rather than as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// Turns the staves code of a case into the matching factory call. The code 20 is only a label for
// a linked pair, which has two staves; values other than 1, 2 and 20 go to CreateStack as the real
// staff count. The caller owns the returned system.
std::unique_ptr<TStaffs> Build(QWidget* owner, int staves, const TStaffs::TOptions& o) {
  if (staves == 1) return TStaffs::CreateSingle(owner, 2, o);
  if (staves == 2) return TStaffs::CreatePair(owner, 2, 8, false, o);
  if (staves == 20) return TStaffs::CreatePair(owner, 2, 8, true, o);
  return TStaffs::CreateStack(owner, {2, 3, 7, 8}, staves, o);
}

TEST_P(Layout, StavesAndColumnsAreStackedAndChained) {
  const LayoutCase& c = GetParam();
  TTestWindow owner;
  auto sys = Build(&owner, c.staves, Options(c.columns, c.spacing, c.width, c.above, c.below));
  // Stops here on a wrong staff count, because the loop below reads StaffTop up to the expected
  // number.
  ASSERT_EQ(sys->StaffCount(), static_cast<int>(c.tops.size()));
  EXPECT_EQ(sys->ColumnCount, c.builtColumns);
  for (size_t s = 1; s <= c.tops.size(); ++s) EXPECT_EQ(sys->StaffTop[s], c.tops[s - 1]) << "staff " << s;
  // Distance from one staff line to the next, so the five lines of a staff span 4u.
  const int u = c.spacing + c.width;
  EXPECT_EQ(sys->Column(1, 1)->StaffWidth, c.staffWidth);
  EXPECT_EQ(sys->Column(1, 1)->Staff->width(), c.staffWidth);
  // A staff alone opens without a bar line; a system keeps room at its left
  // for its mark: a brace for the linked pair, a bracket for voices.
  EXPECT_EQ(sys->OpeningSegments[1]->x(), 10 + sys->MarkWidth());
  EXPECT_EQ(sys->OpeningSegments[1]->width(), c.spacing / 2);
  EXPECT_EQ(sys->OpeningSegments[1]->BarKind, c.staves == 1 ? 0 : 10);
  if (c.staves == 1) {
    EXPECT_EQ(sys->Mark, nullptr);
    EXPECT_EQ(sys->MarkWidth(), 0);
  } else {
    ASSERT_NE(sys->Mark, nullptr);
    EXPECT_EQ(sys->Mark->Kind, c.staves == 20 ? TSystemMark::TKind::Brace : TSystemMark::TKind::Bracket);
    EXPECT_GE(sys->Mark->x(), 10);
    EXPECT_EQ(sys->Mark->TopLineY, sys->StaffTop[1]);
    EXPECT_EQ(sys->Mark->BottomLineY, sys->StaffTop[sys->StaffCount()] + 4 * u);
  }
  EXPECT_EQ(sys->ClosingSegments[1]->BarKind, 12);
  // The area to erase starts two units above the room for ledger lines: with u = 9 and three
  // ledger lines above, at 60 - 9 x 5 = 15.
  EXPECT_EQ(sys->EraseTop, 60 - u * (c.above + 2));
  ExpectChained(*sys);
  // Staff ids: the staff in the high byte, the column in the low one.
  EXPECT_EQ(sys->Column(sys->StaffCount(), 3)->Staff->StaffId(), uint32_t(sys->StaffCount() * 256 + 3));
  EXPECT_EQ(sys->Clefs[sys->StaffCount()]->Tag, sys->StaffCount());
}

// In a stack each staff lies 11 + above + below units under the one before: for u = 7 that is 7 x
// (11 + 2 + 1) = 98, hence 60, 158, 256, 354. The linked pair stands closer, 10 units apart: 60 +
// 10 x 10 = 160.
INSTANTIATE_TEST_SUITE_P(Cases, Layout,
                         ::testing::Values(LayoutCase{"Single", 1, 8, 1, 3, 3, 8, {60}, 21, 8},
                                           // u = 10: the next staff 10u x (11 + 3 + 3) / 10 lower.
                                           LayoutCase{"PairUnlinked", 2, 8, 2, 3, 3, 6, {60, 230}, 24, 6},
                                           LayoutCase{"PairLinked", 20, 8, 2, 4, 2, 6, {60, 160}, 24, 6},
                                           LayoutCase{"StackOfFour", 4, 6, 1, 2, 1, 12, {60, 158, 256, 354}, 17, 12},
                                           LayoutCase{"TooManyColumns", 1, 10, 1, 2, 2, 25, {60}, 26, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Linking ties the two staves of each column to each other, so both directions are checked. The
// ledger room between the staves shrinks to 1 although Options asks for 3, while the outer sides
// keep their 3. OverflowMode 1 on the upper staff leaves no shift for notes that are too low, 2 on
// the lower staff none for notes that are too high, as the refusals in the linked-pair note test
// show.
TEST(StaffSystemLayout, ALinkedPairSharesItsColumnsAndLimitsOctaveShifts) {
  TTestWindow owner;
  auto sys = TStaffs::CreatePair(&owner, 2, 8, true, Options(5));
  for (int c = 1; c <= 5; ++c) {
    TStaff* upper = sys->Column(1, c)->Staff;
    TStaff* lower = sys->Column(2, c)->Staff;
    EXPECT_EQ(upper->PairedStaff, lower);
    EXPECT_EQ(lower->PairedStaff, upper);
    EXPECT_EQ(upper->OverflowMode, 1);
    EXPECT_EQ(lower->OverflowMode, 2);
    EXPECT_EQ(upper->LedgerBelow, 1);
    EXPECT_EQ(lower->LedgerAbove, 1);
    EXPECT_EQ(upper->LedgerAbove, 3);
    EXPECT_EQ(lower->LedgerBelow, 3);
  }
  // Neighbours along one staff form a chain of their own, which is open before column 1.
  EXPECT_EQ(sys->Column(1, 1)->Staff->PreviousStaff, nullptr);
  EXPECT_EQ(sys->Column(1, 2)->Staff->PreviousStaff, sys->Column(1, 1)->Staff);
  EXPECT_EQ(sys->Column(1, 1)->Staff->NextStaff, sys->Column(1, 2)->Staff);
}

TEST(StaffSystemLayout, ColumnCountChangesKeepTheChainAndItsLimits) {
  TTestWindow owner;
  auto sys = TStaffs::CreatePair(&owner, 2, 8, true, Options(6));
  const int right = sys->RightEdge;
  // A count of 2 is refused and the system keeps its 6 columns, whereas the 30 at the end is cut
  // to the maximum of 20.
  sys->SetColumnCount(2);
  EXPECT_EQ(sys->ColumnCount, 6);
  // Asking for the present count must leave the geometry as it is.
  sys->SetColumnCount(6);
  EXPECT_EQ(sys->RightEdge, right);
  sys->SetColumnCount(9);
  ASSERT_EQ(sys->ColumnCount, 9);
  ExpectChained(*sys);
  // Added columns must get the same links and overflow limits as those built at the start, and the
  // old last column has to be joined to the first new one.
  EXPECT_EQ(sys->Column(1, 9)->Staff->PairedStaff, sys->Column(2, 9)->Staff);
  EXPECT_EQ(sys->Column(2, 9)->Staff->OverflowMode, 2);
  EXPECT_EQ(sys->Column(1, 8)->Staff->NextStaff, sys->Column(1, 9)->Staff);
  // Going from 6 to 9 columns moves the right edge by three column widths.
  EXPECT_EQ(sys->RightEdge - right, 3 * sys->Column(1, 1)->Width);
  sys->SetColumnCount(4);
  ASSERT_EQ(sys->ColumnCount, 4);
  // A column past the end reads as nullptr, and the new last column must no longer point at a
  // staff that was removed.
  EXPECT_EQ(sys->Column(1, 5), nullptr);
  EXPECT_EQ(sys->Column(1, 4)->Staff->NextStaff, nullptr);
  ExpectChained(*sys);
  sys->SetColumnCount(30);
  EXPECT_EQ(sys->ColumnCount, 20);
}

TEST(StaffSystemLayout, LineMetricsRelayTheWholeSystem) {
  TTestWindow owner;
  auto sys = TStaffs::CreateStack(&owner, {2, 8, 2, 2}, 2, Options(5, 8, 1, 3, 3));
  // New metrics recompute what is measured in units: u becomes 12 + 2 = 14, and the second staff
  // moves to 60 + 14 x (11 + 3 + 3) = 298.
  sys->SetLineMetrics(12, 2);
  const int u = 14;
  EXPECT_EQ(sys->StaffTop[1], 60);
  EXPECT_EQ(sys->StaffTop[2], 60 + u * 17);
  EXPECT_EQ(sys->Column(2, 1)->StaffWidth, 33);  // round(2.38 x 14)
  EXPECT_EQ(sys->Column(2, 3)->Staff->TopLineY, sys->StaffTop[2]);
  EXPECT_EQ(sys->Clefs[2]->LineSpacing, 12);
  // The playback dot is one line spacing high and one and a half wide: 18 x 12 here, 12 x 8 at the
  // default spacing.
  EXPECT_EQ(sys->DotBitmap.size(), QSize(18, 12));
  ExpectChained(*sys);
  sys->Column(1, 1)->SetLineMetrics(50, 9);  // cut to the maxima
  EXPECT_EQ(sys->Column(1, 1)->LineSpacing, 35);
  EXPECT_EQ(sys->Column(1, 1)->LineWidth, 5);
}

// ---------------------------------------------------------------- scrolling

TEST(StaffSystemScrolling, ColumnsScrollByWholeColumnsUnderTheKeySignature) {
  TTestWindow owner;
  auto sys = TStaffs::CreateSingle(&owner, 2, Options(10, 8, 1, 3, 3, 3));
  // ScrollMode is switched on before SetLeft, which then treats a negative offset as a distance to
  // scroll.
  sys->ScrollMode = true;
  sys->SetLeft(10);
  const int keyRight = sys->KeySignatures[1]->RightEdge;
  const int w = sys->Column(1, 1)->Width;
  const int clefX = sys->Clefs[1]->x();
  EXPECT_EQ(sys->Column(1, 1)->Left, keyRight);

  sys->SetLeft(-5);  // less than a column: nothing moves
  EXPECT_EQ(sys->Column(1, 1)->Left, keyRight);
  EXPECT_TRUE(sys->Column(1, 1)->Shown);

  // The offset is cut to whole columns: 3w + 5 pixels scroll three columns and the remaining 5 are
  // dropped. The columns that slid under the key signature are hidden, so column 4 now starts
  // where column 1 stood.
  sys->SetLeft(-3 * w - 5);
  EXPECT_EQ(sys->Clefs[1]->x(), clefX);  // clef and key stay
  EXPECT_EQ(sys->KeySignatures[1]->RightEdge, keyRight);
  EXPECT_EQ(sys->Column(1, 1)->Left, keyRight - 3 * w);
  for (int c = 1; c <= 3; ++c) EXPECT_FALSE(sys->Column(1, c)->Shown) << c;
  for (int c = 4; c <= 10; ++c) EXPECT_TRUE(sys->Column(1, c)->Shown) << c;
  EXPECT_EQ(sys->Column(1, 4)->Left, keyRight);
  // The closing segment follows the last column and is 4 pixels wide here, half the line spacing
  // of 8.
  EXPECT_EQ(sys->RightEdge, sys->Column(1, 10)->Right + 4);

  // Without scroll mode the whole system moves.
  sys->ScrollMode = false;
  // The offset is now a plain position. A single staff has no mark and so no room for one, which
  // puts its opening segment exactly at -40, and column 1, hidden before, is shown again.
  sys->SetLeft(-40);
  EXPECT_EQ(sys->OpeningSegments[1]->x(), -40);
  EXPECT_EQ(sys->Column(1, 1)->Left, sys->KeySignatures[1]->RightEdge);
  EXPECT_TRUE(sys->Column(1, 1)->Shown);
}

// ---------------------------------------------------------------- notes

struct NoteCase {
  int clef, key, note;
  int8_t accidental;  // the spelling's
  bool drawn;         // the key signature does not already give it
};

TEST(StaffSystemNotes, PlacedNotesAreReadBack) {
  // In a key of two sharps, F sharp (66) carries the value 1 but is not drawn, since the signature
  // gives it. F natural (65) in that key is the opposite case: its value is 0, yet it needs a
  // natural sign. Without a signature, 61 is spelled as a sharp and drawn.
  const std::vector<NoteCase> cases = {
      {2, 0, 64, 0, false},  {2, 0, 72, 0, false}, {2, 2, 66, 1, false}, {2, -3, 63, -1, false},
      {2, 0, 61, 1, true},   {8, 0, 43, 0, false}, {8, -1, 46, -1, false}, {5, 0, 60, 0, false},
      {7, 1, 54, 1, false},  {2, 0, 96, 0, false}, {8, 0, 28, 0, false},  {2, 2, 65, 0, true},
  };
  TTestWindow owner;
  for (const NoteCase& c : cases) {
    auto sys = TStaffs::CreateSingle(&owner, c.clef, Options(4, 8, 1, 3, 3, c.key));
    // A return of 0 means the note was placed; after a refusal the readings below would have
    // nothing to compare.
    ASSERT_EQ(sys->PlaceNote(c.note, 2), 0) << c.note;
    TStaffs::TAnswers answers{};
    // Marks the entry of an empty column, so that leaving it alone can be told from writing 0.
    answers[1] = 99;
    sys->ReadAnswers(answers);
    EXPECT_EQ(answers[2], c.note) << "clef " << c.clef << " key " << c.key;
    EXPECT_EQ(answers[1], 99);  // an empty column leaves its entry
    EXPECT_EQ(sys->Column(1, 2)->Accidental->Value, c.accidental);
    EXPECT_EQ(sys->Column(1, 2)->Accidental->DecideShown(), c.drawn) << c.note;
    sys->ReadStaffAnswers(1, answers);
    EXPECT_EQ(answers[1], 0);  // ... but reads 0 on one staff
    EXPECT_EQ(answers[2], c.note);
    EXPECT_EQ(sys->Column(1, 2)->NoteOfColumn(), c.note);
  }
}

TEST(StaffSystemNotes, ANotePutByThePupilIsReadFromItsPosition) {
  TTestWindow owner;
  auto sys = TStaffs::CreateSingle(&owner, 2, Options(4));
  TStaff* st = sys->Column(1, 3)->Staff;
  // The top line of a treble staff is F5; each position down is one step lower.
  const std::vector<std::pair<int, int>> positions = {{0, 77}, {1, 76}, {2, 74}, {8, 64}, {10, 60}};
  for (auto [below, note] : positions) {
    // Sets the fields by hand instead of calling PlaceNote, so the pitch must be derived from the
    // position alone. Positions count lines and spaces downwards: 8 below F5 is the bottom line,
    // E4 (64), and 10 is middle C (60).
    st->CurrentPosition = static_cast<int8_t>(st->TopLinePosition + below);
    st->NoteVisible = true;
    TStaffs::TAnswers a{};
    sys->ReadAnswers(a);
    EXPECT_EQ(a[3], note) << "position " << below << " below the top line";
  }
  // The accidental is added to the pitch of the position: the note still stands 10 below the top
  // line and reads 60 - 1 = 59.
  sys->Column(1, 3)->Accidental->Value = -1;
  TStaffs::TAnswers a{};
  sys->ReadAnswers(a);
  EXPECT_EQ(a[3], 59);
  sys->ClearNotes();
  TStaffs::TAnswers cleared{};
  sys->ReadStaffAnswers(1, cleared);
  EXPECT_EQ(cleared[3], 0);
}

TEST(StaffSystemNotes, ALinkedPairWritesLowNotesOnTheLowerStaff) {
  TTestWindow owner;
  auto sys = TStaffs::CreatePair(&owner, 2, 8, true, Options(4));
  // In a linked pair PlaceNote chooses the staff itself, 48 going to the lower and 67 to the upper
  // one, and ReadAnswers merges both staves into one entry per column.
  EXPECT_EQ(sys->PlaceNote(48, 1), 0);
  EXPECT_FALSE(sys->Column(1, 1)->Staff->NoteVisible);
  EXPECT_TRUE(sys->Column(2, 1)->Staff->NoteVisible);
  EXPECT_EQ(sys->PlaceNote(67, 2), 0);
  EXPECT_TRUE(sys->Column(1, 2)->Staff->NoteVisible);
  TStaffs::TAnswers a{};
  sys->ReadAnswers(a);
  EXPECT_EQ(a[1], 48);
  EXPECT_EQ(a[2], 67);
  // Very high notes take an octave-shift sign on the upper staff only.
  EXPECT_EQ(sys->PlaceNote(100, 3), 0);
  ASSERT_TRUE(sys->Column(1, 3)->Staff->OctaveSign);
  EXPECT_GT(sys->Column(1, 3)->Staff->OctaveSign->Value, 0);
  sys->ReadAnswers(a);
  EXPECT_EQ(a[3], 100);
  // A single staff without downward shifts refuses a note below its room.
  auto single = TStaffs::CreateSingle(&owner, 2, Options(4));
  single->Column(1, 1)->Staff->OverflowMode = 1;
  // The return value tells which way the note failed: 2 for too low, 1 for too high. A refused
  // note must not be left visible on the staff.
  EXPECT_EQ(single->PlaceNoteOnStaff(30, 1, 1), 2);
  EXPECT_FALSE(single->Column(1, 1)->Staff->NoteVisible);
  single->Column(1, 1)->Staff->OverflowMode = 2;
  EXPECT_EQ(single->PlaceNoteOnStaff(100, 1, 1), 1);
}

TEST(StaffSystemNotes, AClefChangeKeepsThePitchAndTellsTheWindow) {
  TTestWindow window;
  // Separate windows keep the report to OwnerWindow apart from the window that carries the
  // controls.
  TTestWindow owner;
  auto sys = TStaffs::CreateSingle(&owner, 2, Options(4));
  sys->OwnerWindow = window.handle;
  ASSERT_EQ(sys->PlaceNote(64, 1), 0);  // E4
  ASSERT_EQ(sys->PlaceNote(79, 2), 0);  // G5
  sys->SetClef(8, 1);
  // Exactly one message is expected, with the staff and the new clef kind; placing the two notes
  // before it sent none.
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgClefChanged, 1, 8}}));
  EXPECT_EQ(sys->ClefKind(1), 8);
  // The key signature must still refer to the clef of its own staff after the change.
  EXPECT_EQ(sys->KeySignatures[1]->Clef, sys->Clefs[1]);
  TStaffs::TAnswers a{};
  sys->ReadAnswers(a);
  EXPECT_EQ(a[1], 64);
  EXPECT_EQ(a[2], 79);  // high above a bass staff: with an octave-shift sign
  EXPECT_TRUE(sys->Column(1, 2)->Staff->OctaveSign);
  sys->SetClef(8, 1);  // the same kind: nothing, no message
  EXPECT_TRUE(window.Take().empty());
  sys->SetClef(2, 1);
  sys->ReadAnswers(a);
  EXPECT_EQ(a[1], 64);
  EXPECT_EQ(a[2], 79);
  ExpectChained(*sys);
}

TEST(StaffSystemNotes, KeySignatureChangesMoveTheColumnsAndKeepTheNotes) {
  TTestWindow owner;
  auto sys = TStaffs::CreatePair(&owner, 2, 8, false, Options(4));
  sys->PlaceNoteOnStaff(67, 1, 1);
  const int8_t position = sys->Column(1, 1)->Staff->CurrentPosition;
  const int left = sys->Column(1, 1)->Left;
  // Staff 0 addresses both staves at once; a number from 1 changes just that staff, as the second
  // call shows.
  sys->SetKeySignature(0, -4);
  EXPECT_EQ(sys->KeyCount(1), -4);
  EXPECT_EQ(sys->KeyCount(2), -4);
  // Four flats take four glyph widths, and the columns move right by exactly that much, while the
  // note stays on its line.
  EXPECT_EQ(sys->Column(1, 1)->Left, left + 4 * sys->KeySignatures[1]->GlyphWidth());
  EXPECT_EQ(sys->Column(1, 1)->Staff->CurrentPosition, position);
  sys->SetKeySignature(2, 1);
  EXPECT_EQ(sys->KeyCount(1), -4);
  EXPECT_EQ(sys->KeyCount(2), 1);
  ExpectChained(*sys);
}

// Pixels of the marker's colour in a column's staff control.
int MarkerPixels(const TStaffs& sys, int staff, int column) {
  // Reads the staff control's own buffer, so no window has to be shown. Only an exact match of the
  // colour counts, which leaves out blended edge pixels.
  const QImage& b = sys.Column(staff, column)->Staff->Buffer();
  int n = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) n += b.pixelColor(x, y) == sys.DotColour ? 1 : 0;
  return n;
}

TEST(StaffSystemNotes, ThePlaybackMarkerReplacesTheHeadAndGivesItBack) {
  TTestWindow owner;
  auto sys = TStaffs::CreatePair(&owner, 2, 8, true, Options(4));
  sys->PlaceNote(72, 1);
  sys->PlaceNote(45, 2);  // on the lower staff
  EXPECT_EQ(sys->DotBitmap.size(), QSize(12, 8));
  EXPECT_EQ(sys->DotBitmap.pixelColor(6, 4), sys->DotColour);
  EXPECT_EQ(sys->DotBitmap.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(MarkerPixels(*sys, 1, 1), 0);
  sys->MarkPlaying(1, false);
  // The whole bitmap has 12 x 8 = 96 pixels; more than 20 is a loose bound that does not depend on
  // the exact shape of the dot.
  EXPECT_GT(MarkerPixels(*sys, 1, 1), 20);
  // Moving on to column 2 must redraw the head in column 1. In column 2 the marker has to find the
  // staff that carries the note, which for 45 is the lower one.
  sys->MarkPlaying(2, true);
  EXPECT_EQ(MarkerPixels(*sys, 1, 1), 0);  // the head is back
  EXPECT_GT(MarkerPixels(*sys, 2, 2), 20);  // the marker went where the note is
  EXPECT_EQ(MarkerPixels(*sys, 1, 2), 0);
  EXPECT_TRUE(sys->Column(1, 1)->Staff->NoteVisible);
}

TEST(StaffSystemNotes, APreparedNoteIsThereButNotDrawn) {
  TTestWindow owner;
  auto sys = TStaffs::CreateSingle(&owner, 2, Options(3, 8, 1, 3, 3, 0));
  ASSERT_EQ(sys->PrepareNote(61, 2), 0);
  // PrepareNote stores the pitch together with its spelling, so the answer reads 61, but it keeps
  // the sharp hidden.
  EXPECT_FALSE(sys->Column(1, 2)->Accidental->Shown);
  EXPECT_EQ(sys->Column(1, 2)->Accidental->Value, 1);
  TStaffs::TAnswers a{};
  sys->ReadAnswers(a);
  EXPECT_EQ(a[2], 61);
  sys->SetShown(false);
  // isVisibleTo tells whether the control would appear if the owner did. Plain isVisible would not
  // do, because this test does not show the owner window.
  EXPECT_FALSE(sys->Column(1, 2)->Staff->isVisibleTo(&owner));
  EXPECT_FALSE(sys->Clefs[1]->isVisibleTo(&owner));
  sys->SetShown(true);
  EXPECT_TRUE(sys->Column(1, 2)->Staff->isVisibleTo(&owner));
  EXPECT_EQ(sys->Clefs[1]->toolTip(), GetMessageText(1134));
}

TEST(StaffSystemNotes, ColoursGoToEveryControlAndTheCanvasIsTold) {
  TTestWindow canvas;
  auto sys = TStaffs::CreateSingle(&canvas, 2, Options(3));
  sys->CanvasWindow = canvas.handle;
  sys->SetLineColour(QColor(0, 0, 128));
  sys->SetBackgroundColour(QColor(255, 255, 224));
  // The first number names the setting, 2 for the line colour and 1 for the background; the second
  // is the colour as 0xRRGGBB, so (0, 0, 128) arrives as 0x000080. The messages come in the order
  // of the calls.
  EXPECT_EQ(canvas.Take(), (std::vector<TRecordedMessage>{{MsgStaffsCanvasSetting, 2, 0x000080},
                                                          {MsgStaffsCanvasSetting, 1, 0xFFFFE0}}));
  EXPECT_EQ(sys->Column(1, 3)->Staff->NoteColor, QColor(0, 0, 128));
  EXPECT_EQ(sys->Column(1, 3)->Staff->BackgroundColor, QColor(255, 255, 224));
  EXPECT_EQ(sys->Clefs[1]->LineColor, QColor(0, 0, 128));
  // The state colour is separate from both settings and keeps its green.
  EXPECT_EQ(sys->Column(1, 2)->Staff->StateColor, QColor(0, 255, 0));
}

TEST(StaffSystemNotes, PlacedAndLockedFlagsAreReset) {
  TTestWindow owner;
  auto sys = TStaffs::CreateSingle(&owner, 2, Options(3));
  sys->Column(1, 2)->NotePlaced = true;
  sys->Column(1, 2)->Staff->ClickMode = 1;
  sys->Column(1, 3)->Staff->SetLocked(true);
  sys->ResetPlaced();
  EXPECT_FALSE(sys->Column(1, 2)->NotePlaced);
  // ResetPlaced also turns ClickMode from 1 back to 2, not just the flag.
  EXPECT_EQ(sys->Column(1, 2)->Staff->ClickMode, 2);
  sys->UnlockAll();
  EXPECT_FALSE(sys->Column(1, 3)->Staff->Locked);
  EXPECT_FALSE(sys->Column(1, 3)->Accidental->Locked);
}

// ---------------------------------------------------------------- dialog

TEST(StaffSystemDialog, TheStavesDialogDrivesTheSystem) {
  TTestWindow melodyWindow;
  TTestWindow canvas;
  auto sys = TStaffs::CreatePair(&canvas, 2, 8, true, Options(4));
  sys->OwnerWindow = melodyWindow.handle;
  sys->PlaceNote(64, 1);
  int finished = 0;
  sys->OnFinishEditing = [&] { ++finished; };
  // The dialog works on the system through a bare pointer, so it is deleted before sys goes.
  // QPointer turns null if closing has already destroyed the dialog, and deleting null does
  // nothing.
  QPointer<TForm_System> d = new TForm_System(sys.get(), melodyWindow.handle);
  // Drops whatever opening the dialog sent, so that the messages read later belong to the clef
  // change.
  melodyWindow.Take();
  EXPECT_EQ(d->TrackBar_Cle->value(), 2);
  d->TrackBar_Cle->setValue(5);  // alto clef on the upper staff
  EXPECT_EQ(sys->ClefKind(1), 5);
  EXPECT_EQ(sys->ClefKind(2), 8);
  const auto got = melodyWindow.Take();
  // Searched for rather than compared as a whole, which leaves room for other messages from the
  // dialog.
  EXPECT_NE(std::find(got.begin(), got.end(), TRecordedMessage{MsgClefChanged, 1, 5}), got.end());
  // The slider runs opposite to KeyCount: -2 on it gives +2 on the staff.
  d->TrackBar_Armure->setValue(-2);  // two sharps
  EXPECT_EQ(sys->KeyCount(1), 2);
  TStaffs::TAnswers a{};
  sys->ReadAnswers(a);
  EXPECT_EQ(a[1], 64);  // the written note kept its pitch
  d->done(0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(sys->Clefs[1]->LineColor, sys->LineColour);  // highlight taken back
  delete d.data();
}

TEST(StaffSystemDialog, InPolyphonicModeTheChosenVoiceAndFromTheCanvasTheClickedStaffChange) {
  TTestWindow melodyWindow;
  TTestWindow canvas;
  // Three staves take the first three clefs, 2, 2 and 5.
  auto sys = TStaffs::CreateStack(&canvas, {2, 2, 5, 8}, 3, Options(4));
  sys->OwnerWindow = melodyWindow.handle;
  sys->PolyphonicMode = true;
  sys->PlaceNoteOnStaff(55, 3, 2);
  QPointer<TForm_System> d = TForm_System::CreateFromWindow(sys.get(), melodyWindow.handle, 3);
  // VoiceButtons counts from 0 and staves from 1. The voice is chosen before the slider moves,
  // because the slider acts on the staff chosen at that moment.
  d->VoiceButtons[2]->click();  // the third voice
  d->TrackBar_Cle->setValue(7);
  EXPECT_EQ(sys->ClefKind(3), 7);
  EXPECT_EQ(sys->ClefKind(1), 2);
  EXPECT_EQ(sys->ClefKind(2), 2);
  TStaffs::TAnswers a{};
  sys->ReadStaffAnswers(3, a);
  EXPECT_EQ(a[2], 55);
  d->done(0);
  delete d.data();

  // Opened for a clicked staff, the dialog is bound to that staff and not to the voice chosen
  // earlier: staff 2 changes while staff 3 keeps the 7 from the first dialog. The highlight marks
  // the edited staff until done().
  QPointer<TForm_System> fromCanvas = TForm_System::CreateForStaff(sys.get(), canvas.handle, 2, sys->ClefKind(2));
  EXPECT_EQ(sys->Clefs[2]->LineColor, TForm_System::kCanvasHighlight);
  fromCanvas->TrackBar_Cle->setValue(4);
  EXPECT_EQ(sys->ClefKind(2), 4);
  EXPECT_EQ(sys->ClefKind(3), 7);
  fromCanvas->done(0);
  EXPECT_EQ(sys->Clefs[2]->LineColor, sys->LineColour);
  delete fromCanvas.data();
  ExpectChained(*sys);
}

// ---------------------------------------------------------------- picture

TEST(StaffSystemPicture, ATwoStaffSystemWithClefsAndKeySignature) {
  TTestWindow canvas(nullptr, QSize(620, 300));
  // The checks below judge ink by its grey value, so the ground must be white and not the
  // platform's window colour.
  canvas.setAutoFillBackground(true);
  QPalette pal = canvas.palette();
  pal.setColor(QPalette::Window, Qt::white);
  canvas.setPalette(pal);
  TStaffs::TOptions o = Options(10, 10, 1, 3, 3, -3);
  o.top = 70;
  o.left = 20;
  auto sys = TStaffs::CreatePair(&canvas, 2, 8, true, o);
  const int notes[] = {67, 72, 70, 68, 67, 65, 63, 62, 60, 48};
  for (int c = 1; c <= 10; ++c) ASSERT_EQ(sys->PlaceNote(notes[c - 1], c), 0);
  // A lower line in the bass: a second voice written on staff 2 by hand.
  sys->PlaceNoteOnStaff(43, 2, 1);
  sys->PlaceNoteOnStaff(51, 2, 5);
  sys->Refresh();
  // The right edge is known only after the layout, so the window is fitted to the system here,
  // with the same margin of 20 as on the left.
  canvas.resize(sys->RightEdge + 20, 290);
  canvas.show();
  QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  canvas.render(&image);
  // The folder has to exist first, since QImage::save does not create it.
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  ASSERT_TRUE(image.save(::vocaris::testing::ScreenshotFolder() + "/melody_staff_system.png"));
  // Ink on both staves: the lines and glyphs were drawn.
  auto inked = [&](int y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return dark;
  };
  // This length still includes the room for the brace, while the staff lines start to the right of
  // it; hence nine tenths and not the whole is required.
  const int length = sys->RightEdge - 20;
  EXPECT_GT(inked(sys->StaffTop[1]), length * 9 / 10);
  EXPECT_GT(inked(sys->StaffTop[2] + 4 * sys->Interline()), length * 9 / 10);
  EXPECT_LT(inked(sys->StaffTop[1]), length + 2);  // nothing beyond the closing bar
  // The system line joins the staves through the gap between them, and the
  // brace stands left of it, reaching its point half-way down.
  const int lineX = sys->OpeningSegments[1]->x();
  // Middle of the gap between the staves. With u = 11 they start at 70 and 180, the upper one ends
  // at 70 + 44 = 114, and gapY is (114 + 180) / 2 = 147, a row that no staff line runs along.
  const int gapY = (sys->StaffTop[1] + 4 * sys->Interline() + sys->StaffTop[2]) / 2;
  EXPECT_LT(qGray(image.pixel(lineX, gapY)), 100);
  int braceInk = 0;
  // Looks at row (70 + 147) / 2 = 108, in the upper half of the brace, and stops short of the
  // system line so that its ink is not counted.
  for (int x = 0; x < lineX - 1; ++x) braceInk += qGray(image.pixel(x, (sys->StaffTop[1] + gapY) / 2)) < 100 ? 1 : 0;
  EXPECT_GT(braceInk, 0);
  int pointX = lineX;
  // The point of the brace is thin and may be blended, so a lighter grey of up to 160 counts and
  // five rows around the middle are searched for the leftmost pixel. pointX starts at lineX, so
  // finding nothing makes the final check fail.
  for (int y = gapY - 2; y <= gapY + 2; ++y)
    for (int x = lineX - 1; x >= 0; --x)
      if (qGray(image.pixel(x, y)) < 160) pointX = std::min(pointX, x);
  EXPECT_LE(pointX, lineX - sys->Interline());
}

}  // namespace
}  // namespace vocaris
