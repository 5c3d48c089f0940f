// The editor's staff controls and staff systems: geometry, the note spelling,
// clicks turned into notes through real mouse events, layouts of one to four
// staves, clef replacement and octave signs.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "plancraft/editor_staff_controls.h"
#include "plancraft/editor_staff_system.h"
#include "notation/music_control.h"
#include "platform/messages.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft::staves {
namespace {

namespace vt = vocaris::testing;

// A panel stand-in: holds the systems, receives their messages and paints
// them from its paint handler as a cycle panel does.
class StaffHost : public QWidget, public TMessageReceiver {
public:
  struct Got {
    uint32_t msg;
    WParam w;
    LParam l;
  };
  StaffHost() {
    resize(760, 560);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    RegisterWindow(this);
  }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l});
    if (onMessage) onMessage(msg);
    return 0;
  }
  std::function<void(uint32_t)> onMessage;
  std::vector<Got> Of(uint32_t msg) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.msg == msg) out.push_back(g);
    return out;
  }
  std::vector<Got> got;
  std::vector<TStaffs*> systems;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    for (TStaffs* s : systems) s->Paint();
  }

public:
  int paints = 0;
};

// The y inside a staff at which the pointer stands over `position`.
int YOf(const TStaff& s, int position) { return s.HalfInterline / 2 + position * s.Interline / 2; }

// The window system drops a move to where the pointer already is (the last
// test may have left it there): a step to the empty corner of the window
// first makes the move count.
void PointAt(TStaff* s, int position) {
  QTest::mouseMove(s->window(), QPoint(0, 0));
  QTest::mouseMove(s, QPoint(s->width() / 2, YOf(*s, position)));
}

void ClickAt(TStaff* s, int position, Qt::MouseButton button = Qt::LeftButton) {
  PointAt(s, position);
  QTest::mouseClick(s, button, Qt::NoModifier, QPoint(s->width() / 2, YOf(*s, position)));
}

int NoteOf(const StaffHost::Got& g) { return static_cast<int>(g.l & 0x7F); }

QImage Snapshot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool Ink(const QImage& image, int x, int y) {
  return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
}

int InkIn(const QImage& image, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Ink(image, x, y) ? 1 : 0;
  return n;
}

class EditorStaves : public ::testing::Test {
protected:
  void SetUp() override {
    SetPointerMover([this](int dy) { pointerMoves.push_back(dy); });
  }
  void TearDown() override { SetPointerMover({}); }
  void Show(StaffHost& host) {
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void Save(QWidget& w, const QString& name) {
    QDir().mkpath(vt::ScreenshotFolder());
    EXPECT_TRUE(w.grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
  }
  std::vector<int> pointerMoves;
};

// ---------------------------------------------------------------- controls

TEST_F(EditorStaves, StaffGeometryFollowsSpacingAndLedgerCounts) {
  QWidget host;
  struct Case {
    int spacing, lineWidth;
    int wantSpacing, wantLineWidth, wantNoteWidth;
  };
  const Case cases[] = {{2, 1, 2, 1, 5}, {40, 2, 35, 2, 52}, {7, 3, 7, 1, 10}, {9, 1, 9, 1, 14}};
  for (const Case& c : cases) {
    TStaff staff(&host, 2, 2, c.lineWidth, c.spacing, 30, 100, 10, nullptr, nullptr, nullptr);
    EXPECT_EQ(staff.Spacing, c.wantSpacing) << c.spacing;
    EXPECT_EQ(staff.LineWidth, c.wantLineWidth) << c.spacing;
    EXPECT_EQ(staff.NoteWidth, c.wantNoteWidth) << c.spacing;
    // The top line of the control sits on the parent's top line.
    EXPECT_EQ(staff.y() + staff.TopLineInside, 100) << c.spacing;
    EXPECT_GE(staff.width(), static_cast<int>(2.4 * staff.Spacing) - 1) << c.spacing;
  }
  TStaff staff(&host, 2, 2, 1, 9, 30, 100, 10, nullptr, nullptr, nullptr);
  EXPECT_EQ(staff.PositionCount, 19);
  EXPECT_EQ(staff.TopLinePosition, 6);
  std::vector<int> lines;
  for (int p = 0; p < TStaff::kMarkCount; ++p)
    if (staff.LedgerMarks[p]) lines.push_back(p);
  EXPECT_EQ(lines, (std::vector<int>{6, 8, 10, 12, 14}));
}

TEST_F(EditorStaves, ClefsCarryTheirReferenceStepsAndTheirClicks) {
  StaffHost host;
  struct Case {
    int kind, reference, offset1, offset2;
  };
  const Case cases[] = {{2, 25, 0, 0},   {3, 27, -2, -2}, {4, 29, 3, -4},   {5, 31, 1, -6},
                        {6, 33, -1, -8}, {7, 35, 4, -10}, {8, 37, 2, -12}};
  for (const Case& c : cases) {
    std::unique_ptr<TCustomCle> clef(CreateClefOfKind(c.kind, &host, 1, 9, 100, 10, nullptr));
    ASSERT_TRUE(clef) << c.kind;
    EXPECT_EQ(clef->ClefKind, c.kind);
    EXPECT_EQ(clef->ReferenceStep, c.reference);
    EXPECT_EQ(clef->KeyOffset1, c.offset1);
    EXPECT_EQ(clef->KeyOffset2, c.offset2);
    EXPECT_EQ(clef->height(), 90);
    EXPECT_EQ(clef->width(), 44);
  }
  EXPECT_EQ(CreateClefOfKind(9, &host, 1, 9, 100, 10, nullptr), nullptr);

  Show(host);
  std::unique_ptr<TCustomCle> clef(CreateClefOfKind(8, &host, 1, 9, 100, 10, nullptr));
  clef->Tag = 2;
  QTest::mouseClick(clef.get(), Qt::RightButton, Qt::NoModifier, QPoint(10, 30));
  EXPECT_TRUE(host.Of(MsgClefClick).empty());
  QTest::mouseClick(clef.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 30));
  ASSERT_EQ(host.Of(MsgClefClick).size(), 1u);
  EXPECT_EQ(host.Of(MsgClefClick)[0].w, 8u);
  EXPECT_EQ(host.Of(MsgClefClick)[0].l, 2);
}

TEST_F(EditorStaves, KeySignatureMarksItsStepsAndWidth) {
  QWidget host;
  TArmature key(&host, 1, 9, 100, 0);
  EXPECT_EQ(key.width(), 10);  // count 0: one glyph wide
  key.SetKey(3);               // F C G sharp
  EXPECT_EQ(key.width(), 40);
  EXPECT_EQ(key.StepAccidental[4], 1);
  EXPECT_EQ(key.StepAccidental[7], 1);
  EXPECT_EQ(key.StepAccidental[3], 1);
  EXPECT_EQ(key.StepAccidental[6], 0);
  key.SetKey(-2);  // B E flat
  EXPECT_EQ(key.StepAccidental[1], -1);
  EXPECT_EQ(key.StepAccidental[5], -1);
  EXPECT_EQ(key.StepAccidental[4], 0);
  EXPECT_EQ(key.RightEdge, 30);
}

// ---------------------------------------------------------------- spelling

TEST_F(EditorStaves, NotesAreSpelledByTheEditorsTable) {
  QWidget host;
  auto system = TStaffs::CreateMulti(&host, {2, 2, 2, 2}, 1, 120, 1, 0, 9, 1, 2, 2, Qt::white, Qt::black, 0);
  TStaff* staff = system->Staff(1, 1);
  TArmature* key = system->KeySignature(1);
  struct Case {
    int note, keyCount;
    int wantPosition, wantAccidental;
  };
  // Treble staff with two ledger lines each side: top line F5 at position 6.
  const Case cases[] = {
      {60, 0, 16, 0},   // C4 on the first ledger line below
      {61, 0, 16, 1},   // C sharp without key signature
      {61, -3, 16, 1},  // C sharp in three flats
      {61, -4, 15, -1}, // D flat from four flats on
      {61, 5, 16, 1},   // C sharp in five sharps
      {69, -7, 11, 0},  // A natural in seven flats
      {63, 0, 14, -1},  // E flat by default
      {63, 1, 15, 1},   // D sharp from one sharp on
      {72, 6, 10, 1},   // B sharp in six sharps
      {64, -6, 13, -1}, // F flat in six flats
      {71, -6, 9, -1},  // C flat from five flats down
      {62, 5, 16, 2},   // C double sharp in five sharps
  };
  for (const Case& c : cases) {
    key->SetKey(c.keyCount);
    int8_t accidental = 9;
    EXPECT_EQ(NoteToStaffPosition(c.note, key, staff, accidental), c.wantPosition) << c.note << " in " << c.keyCount;
    EXPECT_EQ(accidental, c.wantAccidental) << c.note << " in " << c.keyCount;
  }
  int8_t accidental = 0;
  EXPECT_EQ(NoteToStaffPosition(20, key, staff, accidental), 60);
  EXPECT_EQ(NoteToStaffPosition(109, key, staff, accidental), 0);
  EXPECT_EQ(NoteToStaffPosition(60, key, nullptr, accidental), 61);
  TStaff bare(&host, 2, 2, 1, 9, 30, 100, 10, nullptr, nullptr, nullptr);
  EXPECT_EQ(NoteToStaffPosition(60, nullptr, &bare, accidental), 62);
  EXPECT_EQ(StaffPositionToNote(10, &bare), 0);
}

// ---------------------------------------------------------------- clicks

// A real pointer move and click on a cell of a one-staff system with the clef
// and key signature of the case: the note reported is the one written there.
TEST_F(EditorStaves, ClickGivesTheNoteOfEveryClefAndKeySignature) {
  struct Case {
    int clef, keyCount, position;  // position counted from the top line
    int wantNote;
  };
  const Case cases[] = {
      {2, 0, 0, 77},  {2, 0, 10, 60}, {2, 0, 4, 71},  {2, 1, 0, 78},  {2, -1, 4, 70},  // treble
      {8, 0, 0, 57},  {8, 0, 6, 47},  {8, -1, 6, 46},                                  // F on line 4
      {7, 0, 4, 53},  {7, 1, 4, 54},                                                   // F on line 3
      {3, 0, 0, 74},  {3, 0, 8, 60},  {3, 2, 8, 61},                                   // C on line 1
      {4, 0, 0, 71},  {4, 0, 6, 60},  {4, -1, 0, 70},                                  // C on line 2
      {5, 0, 0, 67},  {5, 0, 4, 60},  {5, 2, 4, 61},                                   // C on line 3
      {6, 0, 2, 60},  {6, 0, 0, 64},  {6, -3, 0, 63},                                  // C on line 4
  };
  for (const Case& c : cases) {
    StaffHost host;
    auto system =
        TStaffs::CreateMulti(&host, {c.clef, 2, 2, 2}, 1, 120, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black, c.keyCount);
    host.systems = {system.get()};
    Show(host);
    TStaff* staff = system->Staff(1, 2);
    staff->NoteRole = 3;
    ClickAt(staff, staff->TopLinePosition + c.position);
    const auto clicks = host.Of(MsgStaffClick2);
    ASSERT_EQ(clicks.size(), 1u) << "clef " << c.clef << " key " << c.keyCount;
    EXPECT_EQ(NoteOf(clicks[0]), c.wantNote) << "clef " << c.clef << " key " << c.keyCount << " at " << c.position;
    EXPECT_EQ(clicks[0].w, 1u * 256 + 2);
    EXPECT_EQ((clicks[0].l >> 8) & 0xFF, 3);
    EXPECT_EQ(clicks[0].l >> 16, 0);
    EXPECT_EQ(system->NoteInCell(2), c.wantNote);
    EXPECT_TRUE(host.Of(MsgStaffClick1).empty());
  }
}

TEST_F(EditorStaves, PointerHoverAndClickRules) {
  StaffHost host;
  auto system = TStaffs::CreateSingle(&host, 2, 120, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  TStaff* staff = system->Staff(1, 1);
  staff->NoteRole = 2;

  // A press on a staff that shows no note sends nothing.
  staff->PointerLocked = 1;
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 10)));
  EXPECT_TRUE(host.Of(MsgStaffClick2).empty());
  staff->PointerLocked = 0;

  PointAt(staff, 10);
  PointAt(staff, 10);
  const auto hovers = host.Of(MsgStaffHover);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].w, 1u * 256 + 1);
  EXPECT_EQ(hovers[0].l, 2);
  EXPECT_EQ(staff->Position, 10);
  EXPECT_EQ(staff->NoteShown, 1);

  // The right button reports too, with its number in the high word.
  QTest::mouseClick(staff, Qt::RightButton, Qt::NoModifier, QPoint(5, YOf(*staff, 10)));
  ASSERT_EQ(host.Of(MsgStaffClick2).size(), 1u);
  EXPECT_EQ(host.Of(MsgStaffClick2)[0].l >> 16, 1);
  EXPECT_EQ(NoteOf(host.Of(MsgStaffClick2)[0]), 71);

  // A selected staff ignores the pointer; a right click only unselects it.
  staff->StaffSelected = 1;
  PointAt(staff, 12);
  EXPECT_EQ(staff->Position, 10);
  QTest::mouseClick(staff, Qt::RightButton, Qt::NoModifier, QPoint(5, YOf(*staff, 12)));
  EXPECT_EQ(staff->StaffSelected, 0);
  EXPECT_EQ(host.Of(MsgStaffClick2).size(), 1u);

  // A locked staff keeps its note under the pointer but still reports clicks.
  staff->SetLocked(true);
  EXPECT_EQ(staff->StaffSelected, 1);
  PointAt(staff, 14);
  EXPECT_EQ(staff->Position, 10);
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 14)));
  EXPECT_EQ(host.Of(MsgStaffClick2).size(), 2u);

  // Double clicks are ignored by the editor's staves (ClickMode 2).
  staff->SetLocked(false);
  QTest::mouseDClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 10)));
  EXPECT_EQ(host.Of(MsgStaffClick2).size(), 2u);

  // ClickMode 1 reports by the other message; other modes stay silent.
  staff->ClickMode = 1;
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 10)));
  ASSERT_EQ(host.Of(MsgStaffClick1).size(), 1u);
  EXPECT_EQ(NoteOf(host.Of(MsgStaffClick1)[0]), 71);
  staff->ClickMode = 0;
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 10)));
  EXPECT_EQ(host.Of(MsgStaffClick1).size() + host.Of(MsgStaffClick2).size(), 3u);
}

TEST_F(EditorStaves, APanelMayRebuildItsStavesWhileThePointerMoves) {
  StaffHost host;
  auto system = TStaffs::CreatePair(&host, 2, 8, true, 100, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  host.onMessage = [&](uint32_t msg) {
    if (msg != MsgStaffHover) return;
    host.systems.clear();
    system = TStaffs::CreateSingle(&host, 8, 100, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  };
  QPointer<TStaff> first = system->Staff(2, 1);
  PointAt(first, 10);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(system->StaffCount(), 1);
}

TEST_F(EditorStaves, PointerNeverLeavesTheKeyboard) {
  // An F clef on line 4 with many ledger lines below reaches below A0.
  StaffHost host;
  auto system = TStaffs::CreateMulti(&host, {8, 2, 2, 2}, 1, 60, 1, 10, 9, 1, 1, 12, Qt::white, Qt::black, 0);
  host.systems = {system.get()};
  Show(host);
  TStaff* staff = system->Staff(1, 1);
  staff->RangeMode = 0;
  // Position T + 8 + 2k is G2, E2, C2, A1, F1, D1, B0, G0...
  const int b0 = staff->TopLinePosition + 20;
  PointAt(staff, b0);
  EXPECT_EQ(staff->Position, b0);
  const size_t hovers = host.Of(MsgStaffHover).size();
  PointAt(staff, b0 + 3);  // E0: off the keyboard
  EXPECT_EQ(staff->Position, b0);
  EXPECT_EQ(host.Of(MsgStaffHover).size(), hovers);
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, b0 + 3)));
  ASSERT_EQ(host.Of(MsgStaffClick2).size(), 1u);
  EXPECT_EQ(NoteOf(host.Of(MsgStaffClick2)[0]), 23);
}

TEST_F(EditorStaves, PointerMovesTheNoteBetweenLinkedStaves) {
  StaffHost host;
  auto system = TStaffs::CreatePair(&host, 2, 8, true, 100, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  TStaff* upper = system->Staff(1, 1);
  TStaff* lower = system->Staff(2, 1);
  ASSERT_EQ(upper->LinkedStaff, lower);
  PointAt(upper, upper->TopLinePosition + 4);
  EXPECT_EQ(upper->NoteShown, 1);
  PointAt(lower, lower->TopLinePosition + 2);
  EXPECT_EQ(lower->NoteShown, 1);
  EXPECT_EQ(upper->NoteShown, 0);
  EXPECT_EQ(upper->HoldsNote, 0);
  EXPECT_EQ(system->NoteInCell(1), 53);  // F3
  QTest::mouseClick(lower, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*lower, lower->TopLinePosition + 2)));
  ASSERT_EQ(host.Of(MsgStaffClick2).size(), 1u);
  EXPECT_EQ(host.Of(MsgStaffClick2)[0].w, 2u * 256 + 1);
}

// ---------------------------------------------------------------- layouts

TEST_F(EditorStaves, OneToFourStavesAreLaidOutInRows) {
  for (int count = 1; count <= 4; ++count) {
    QWidget host;
    const std::array<int, 4> clefs = {2, 5, 7, 8};
    auto system = TStaffs::CreateMulti(&host, clefs, count, 80, 3, 10, 9, 1, 2, 3, Qt::white, Qt::black, -2);
    ASSERT_EQ(system->StaffCount(), count);
    EXPECT_EQ(system->CellCount(), 3);
    EXPECT_TRUE(system->Ready());
    const int i = 10;
    for (int s = 1; s <= count; ++s) {
      EXPECT_EQ(system->TopLineY(s), 80 + (s - 1) * i * (11 + 2 + 3)) << count;
      TCustomCle* clef = system->Clef(s);
      ASSERT_NE(clef, nullptr);
      EXPECT_EQ(clef->ClefKind, clefs[s - 1]);
      EXPECT_EQ(clef->Tag, s);
      EXPECT_EQ(clef->toolTip(), QStringLiteral("cliquer pour modifier la clé"));
      EXPECT_EQ(system->KeySignature(s)->Count, -2);
      EXPECT_EQ(system->KeySignature(s)->x(), clef->RightEdge);
      // Left to right without gaps: bar segment, clef, key signature, cells, bar segment.
      EXPECT_EQ(clef->x(), system->LeftSegment(s)->RightEdge);
      int x = system->KeySignature(s)->RightEdge;
      for (int j = 1; j <= 3; ++j) {
        TNoteGraph* cell = system->Cell(s, j);
        EXPECT_EQ(cell->Left, x);
        EXPECT_EQ(cell->Staff->StaffId(), s * 256 + j);
        EXPECT_EQ(cell->Staff->ClickMode, 2);
        EXPECT_EQ(cell->Staff->RangeMode, 3);
        EXPECT_EQ(cell->Staff->y() + cell->Staff->TopLineInside, system->TopLineY(s));
        EXPECT_EQ(cell->Staff->PreviousStaff.data(), j > 1 ? system->Staff(s, j - 1) : nullptr);
        x = cell->RightEdge;
      }
      EXPECT_EQ(system->RightSegment(s)->x(), x);
      EXPECT_EQ(system->RightSegment(s)->BarKind, 12);
      EXPECT_EQ(system->LeftSegment(s)->BarKind, count > 1 ? 10 : 0);
      EXPECT_EQ(system->RightSegment(s)->RightEdge, system->RightEnd());
    }
    EXPECT_EQ(system->UpperLimit(), 80 - i * 4);
    EXPECT_EQ(system->LowerLimit(), system->TopLineY(count) + i * 4);

    // Hidden and shown again, apart from a key signature hidden for good.
    system->KeySignature(count)->Frozen = 1;
    system->SetVisible(false);
    EXPECT_TRUE(system->Staff(1, 1)->isHidden());
    EXPECT_TRUE(system->Clef(1)->isHidden());
    system->SetVisible(true);
    EXPECT_FALSE(system->Staff(count, 3)->isHidden());
    EXPECT_FALSE(system->Clef(count)->isHidden());
    EXPECT_TRUE(system->KeySignature(count)->isHidden());
  }
}

TEST_F(EditorStaves, ContinuationsShareClefsAndPairsLinkTheirCells) {
  StaffHost host;
  auto range = TStaffs::CreatePair(&host, 2, 8, true, 100, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  auto start = TStaffs::CreatePairContinuation(&host, true, 1, range.get());
  range->Continuation = start.get();
  ASSERT_TRUE(start);
  EXPECT_EQ(range->TopLineY(2), 200);
  EXPECT_EQ(start->TopLineY(2), 200);
  EXPECT_EQ(start->Clef(1), range->Clef(1));
  EXPECT_EQ(start->KeySignature(2), range->KeySignature(2));
  EXPECT_TRUE(start->SharesClefs());
  EXPECT_EQ(start->LeftSegment(1)->x(), range->RightEnd());
  EXPECT_EQ(start->LeftSegment(1)->width(), 36);
  // Upper staff: ledger lines above, one below, signs above; lower the mirror.
  TStaff* upper = range->Staff(1, 2);
  TStaff* lower = range->Staff(2, 2);
  EXPECT_EQ(upper->LedgerAbove, 2);
  EXPECT_EQ(upper->LedgerBelow, 1);
  EXPECT_EQ(upper->RangeMode, 1);
  EXPECT_EQ(lower->LedgerAbove, 1);
  EXPECT_EQ(lower->LedgerBelow, 2);
  EXPECT_EQ(lower->RangeMode, 2);
  EXPECT_EQ(upper->LinkedStaff, lower);
  EXPECT_EQ(start->Staff(1, 1)->LinkedStaff, start->Staff(2, 1));

  // Only the first system replaces the clefs it shares.
  start->ReplaceClef(7, 1);
  EXPECT_EQ(range->Clef(1)->ClefKind, 2);

  // A continuation's end leaves the clef it shares to its first system.
  QPointer<TCustomCle> clef = range->Clef(1);
  start.reset();
  range->Continuation = nullptr;
  EXPECT_FALSE(clef.isNull());
  range.reset();
  EXPECT_TRUE(clef.isNull());
}

// ---------------------------------------------------------------- placing notes

TEST_F(EditorStaves, PlacedNotesShowTheirAccidentalOnlyAgainstTheKey) {
  StaffHost host;
  auto system = TStaffs::CreateMulti(&host, {2, 2, 2, 2}, 1, 120, 3, 10, 9, 1, 2, 2, Qt::white, Qt::black, -1);
  host.systems = {system.get()};
  Show(host);
  system->PlaceNote(70, 1);  // B flat in F major: the key gives it
  system->PlaceNote(71, 2);  // B natural: a natural sign
  system->PlaceNote(66, 3);  // F sharp
  EXPECT_EQ(system->NoteInCell(1), 70);
  EXPECT_EQ(system->NoteInCell(2), 71);
  EXPECT_EQ(system->NoteInCell(3), 66);
  EXPECT_FALSE(system->Cell(1, 1)->Alteration->GlyphVisible());
  EXPECT_TRUE(system->Cell(1, 2)->Alteration->GlyphVisible());
  EXPECT_EQ(system->Cell(1, 2)->Alteration->Value, 0);
  EXPECT_TRUE(system->Cell(1, 3)->Alteration->GlyphVisible());
  EXPECT_EQ(system->Cell(1, 3)->Alteration->Value, 1);
  // The glyphs really show beside their notes, and only there.
  QApplication::processEvents();
  const QImage shot = Snapshot(host);
  auto inkOffLines = [&](int cell) {
    const TAlteration* a = system->Cell(1, cell)->Alteration;
    const TStaff* staff = system->Staff(1, cell);
    int n = 0;
    for (int y = a->y(); y < a->y() + a->height(); ++y) {
      if (y >= 120 && y <= 160 && (y - 120) % 10 == 0) continue;  // the staff's lines
      n += InkIn(shot, QRect(a->x(), y, staff->x() - a->x(), 1));
    }
    return n;
  };
  EXPECT_EQ(inkOffLines(1), 0);
  EXPECT_GT(inkOffLines(2), 10);
  EXPECT_GT(inkOffLines(3), 10);
  Save(host, QStringLiteral("plancraft_staves_accidentals_f_major"));

  // The panels' accidental controls ignore the mouse; others step the value.
  TAlteration* natural = system->Cell(1, 2)->Alteration;
  natural->NoMouse = 1;
  QTest::mouseClick(natural, Qt::LeftButton, Qt::NoModifier, QPoint(4, natural->height() / 2));
  EXPECT_EQ(natural->Value, 0);
  natural->NoMouse = 0;
  QTest::mouseClick(natural, Qt::LeftButton, Qt::NoModifier, QPoint(4, natural->height() / 2));
  EXPECT_EQ(natural->Value, -1);
  EXPECT_EQ(system->NoteInCell(2), 70);

  // Off the keyboard: the cell is left empty.
  system->PlaceNote(12, 1);
  EXPECT_EQ(system->NoteInCell(1), 0);
  system->PlaceNote(115, 1);
  EXPECT_EQ(system->NoteInCell(1), 0);
  EXPECT_FALSE(system->Staff(1, 1)->OctaveSign);

  // On a pair, a low note goes to the lower staff.
  auto pair = TStaffs::CreatePair(&host, 2, 8, true, 300, 1, 400, 9, 1, 2, 2, Qt::white, Qt::black);
  // A grand staff: the brace at the given left, the staves right of it.
  ASSERT_NE(pair->Mark(), nullptr);
  EXPECT_EQ(pair->Mark()->Kind, TSystemMark::TKind::Brace);
  EXPECT_GE(pair->Mark()->x(), 400);
  EXPECT_EQ(pair->Mark()->TopLineY, pair->TopLineY(1));
  EXPECT_EQ(pair->Mark()->BottomLineY, pair->TopLineY(2) + 40);
  pair->PlaceNote(40, 1);
  int staffNumber = 0;
  EXPECT_EQ(pair->NoteInCell(1, &staffNumber), 40);
  EXPECT_EQ(staffNumber, 2);
  pair->PlaceNote(64, 1);
  EXPECT_EQ(pair->NoteInCell(1, &staffNumber), 64);
  EXPECT_EQ(staffNumber, 1);
  EXPECT_EQ(pair->Staff(2, 1)->NoteShown, 0);
}

TEST_F(EditorStaves, ReplacingAClefKeepsThePitches) {
  StaffHost host;
  auto system = TStaffs::CreateSingle(&host, 2, 120, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  auto start = TStaffs::CreateContinuation(&host, 1, system.get());
  system->Continuation = start.get();
  host.systems = {system.get(), start.get()};
  Show(host);
  system->PlaceNote(64, 1);  // E4 below the treble staff
  system->PlaceNote(55, 2);  // G3 under an octave sign below
  start->PlaceNote(50, 1);   // D3 likewise
  ASSERT_TRUE(system->Staff(1, 2)->OctaveSign);
  const int before = system->Staff(1, 1)->Position;
  system->ReplaceClef(8, 1);
  EXPECT_EQ(system->Clef(1)->ClefKind, 8);
  EXPECT_EQ(start->Clef(1), system->Clef(1));
  EXPECT_EQ(system->Staff(1, 1)->Clef, system->Clef(1));
  EXPECT_EQ(start->Staff(1, 1)->Clef, system->Clef(1));
  EXPECT_EQ(system->Staff(1, 1)->Position, before - 12);
  EXPECT_EQ(system->NoteInCell(1), 64);
  EXPECT_EQ(system->NoteInCell(2), 55);
  EXPECT_FALSE(system->Staff(1, 2)->OctaveSign);  // G3 sits on the F clef's staff
  EXPECT_EQ(start->NoteInCell(1), 50);
  EXPECT_EQ(system->KeySignature(1)->Clef, system->Clef(1));
  // Back again, and through every clef: the pitch stays.
  for (int kind : {3, 4, 5, 6, 7, 2}) {
    system->ReplaceClef(kind, 1);
    EXPECT_EQ(system->NoteInCell(1), 64) << kind;
    EXPECT_EQ(system->NoteInCell(2), 55) << kind;
    EXPECT_EQ(start->NoteInCell(1), 50) << kind;
  }
}

TEST_F(EditorStaves, ReplacingAClefOnAPairRaisesASignOrPassesTheNote) {
  StaffHost host;
  auto pair = TStaffs::CreatePair(&host, 2, 2, true, 100, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {pair.get()};
  Show(host);
  // Upper staff: a high note pushed above the staff gets an octave sign.
  pair->PlaceNote(84, 1);
  ASSERT_EQ(pair->NoteInCell(1), 84);
  pair->ReplaceClef(8, 1);
  TStaff* upper = pair->Staff(1, 1);
  ASSERT_TRUE(upper->OctaveSign);
  EXPECT_GT(upper->OctaveSign->Value, 0);
  EXPECT_EQ(pair->NoteInCell(1), 84);
  // Lower staff: a low note moves within it (its octave sign below goes).
  pair->ReplaceClef(2, 1);
  pair->PlaceNote(45, 2);
  int staffNumber = 0;
  ASSERT_EQ(pair->NoteInCell(2, &staffNumber), 45);
  ASSERT_EQ(staffNumber, 2);
  ASSERT_TRUE(pair->Staff(2, 2)->OctaveSign);
  pair->ReplaceClef(8, 2);
  EXPECT_EQ(pair->NoteInCell(2, &staffNumber), 45);
  EXPECT_EQ(staffNumber, 2);
  EXPECT_FALSE(pair->Staff(2, 2)->OctaveSign);
}

TEST_F(EditorStaves, ANotePushedAboveTheLowerStaffPassesToTheUpperOne) {
  StaffHost host;
  auto pair = TStaffs::CreatePair(&host, 2, 2, true, 100, 1, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {pair.get()};
  Show(host);
  TStaff* lower = pair->Staff(2, 1);
  PointAt(lower, 5);  // E5 high above the lower treble staff
  ASSERT_EQ(pair->NoteInCell(1), 76);
  pair->ReplaceClef(8, 2);
  int staffNumber = 0;
  EXPECT_EQ(pair->NoteInCell(1, &staffNumber), 76);
  EXPECT_EQ(staffNumber, 1);
  EXPECT_EQ(lower->NoteShown, 0);
  EXPECT_EQ(pair->Staff(1, 1)->Position, 7);
}

// ---------------------------------------------------------------- octave signs

TEST_F(EditorStaves, PointerLeavingTheStaffRaisesAndDropsAnOctaveSign) {
  StaffHost host;
  auto system = TStaffs::CreateSingle(&host, 2, 120, 1, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  TStaff* staff = system->Staff(1, 1);
  PointAt(staff, 1);
  PointAt(staff, 0);
  ASSERT_TRUE(staff->OctaveSign);
  EXPECT_EQ(staff->OctaveSign->Value, 8);
  EXPECT_EQ(staff->Position, 7);
  EXPECT_EQ(pointerMoves, std::vector<int>{40});
  EXPECT_LT(staff->OctaveSign->y() + staff->OctaveSign->height(), staff->y());
  QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(5, YOf(*staff, 7)));
  ASSERT_EQ(host.Of(MsgStaffClick2).size(), 1u);
  EXPECT_EQ(NoteOf(host.Of(MsgStaffClick2)[0]), 88);  // E6 written as E5 an octave up
  PointAt(staff, 10);
  EXPECT_FALSE(staff->OctaveSign);
  EXPECT_EQ(pointerMoves, (std::vector<int>{40, -40}));

  // A staff without octave signs keeps the note inside.
  staff->RangeMode = 0;
  PointAt(staff, 1);
  PointAt(staff, 0);
  EXPECT_FALSE(staff->OctaveSign);
  EXPECT_EQ(staff->NoteShown, 0);
}

TEST_F(EditorStaves, NeighbouringSignsOfOneValueJoin) {
  StaffHost host;
  auto system = TStaffs::CreateSingle(&host, 2, 150, 3, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  for (int j = 1; j <= 3; ++j) system->PlaceNote(100, j);  // E7: two octaves up
  TOctaveTranspose* first = system->Staff(1, 1)->OctaveSign;
  TOctaveTranspose* second = system->Staff(1, 2)->OctaveSign;
  TOctaveTranspose* third = system->Staff(1, 3)->OctaveSign;
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->Value, 15);
  EXPECT_EQ(system->NoteInCell(2), 100);
  EXPECT_EQ(second->PreviousSign, first);
  EXPECT_EQ(first->NextSign, second);
  EXPECT_TRUE(second->JoinsPrevious());
  EXPECT_EQ(second->x(), first->x());
  TStaff* staff3 = system->Staff(1, 3);
  EXPECT_EQ(third->x(), first->x());
  EXPECT_EQ(third->x() + third->width(), staff3->x() + staff3->width());

  // One dotted line with a single hook, at the end of the last cell.
  QApplication::processEvents();
  const QImage shot = Snapshot(host);
  const int lineY = third->y() + third->height() / 3;
  const int hookX = third->x() + third->width() - 2;
  const int firstEnd = first->x() + first->width() - 2;
  EXPECT_GT(InkIn(shot, QRect(hookX - 1, lineY + 2, 3, third->height() - third->height() / 3 - 2)), 0);
  EXPECT_EQ(InkIn(shot, QRect(firstEnd - 1, lineY + 2, 3, first->height() - first->height() / 3 - 3)), 0);
  EXPECT_GT(InkIn(shot, QRect(first->x() + 30, lineY - 1, 40, 3)), 0);
  Save(host, QStringLiteral("plancraft_staves_octave_signs"));

  // Freeing the middle sign leaves the third alone, with its own number.
  system->PlaceNote(72, 2);
  EXPECT_FALSE(system->Staff(1, 2)->OctaveSign);
  EXPECT_FALSE(third->PreviousSign);
  EXPECT_FALSE(first->NextSign);
  EXPECT_EQ(third->x(), system->Cell(1, 3)->Alteration->x());
  EXPECT_EQ(system->NoteInCell(1), 100);
  EXPECT_EQ(system->NoteInCell(3), 100);
}

TEST_F(EditorStaves, SignsBelowAndTheirSize) {
  StaffHost host;
  auto system = TStaffs::CreateSingle(&host, 2, 120, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  host.systems = {system.get()};
  Show(host);
  system->PlaceNote(50, 1);  // D3: an octave below
  system->PlaceNote(40, 2);  // E2: two octaves below
  TStaff* staff = system->Staff(1, 1);
  ASSERT_TRUE(staff->OctaveSign);
  EXPECT_EQ(staff->OctaveSign->Value, -8);
  EXPECT_EQ(staff->OctaveSign->y(), staff->y() + staff->height());
  EXPECT_EQ(system->Staff(1, 2)->OctaveSign->Value, -15);
  EXPECT_EQ(system->NoteInCell(1), 50);
  EXPECT_EQ(system->NoteInCell(2), 40);
  // The hook of a sign below points up from its line.
  QApplication::processEvents();
  const QImage shot = Snapshot(host);
  TOctaveTranspose* sign = staff->OctaveSign;
  const int h = sign->height();
  const int lineY = sign->y() + h - h / 3;
  EXPECT_GT(InkIn(shot, QRect(sign->x() + sign->width() - 3, sign->y() + 1, 3, h - h / 3 - 2)), 0);
  EXPECT_EQ(InkIn(shot, QRect(sign->x() + sign->width() - 3, lineY + 2, 3, h / 3 - 2)), 0);

  // A staff of interline 4 gets a sign 9 pixels high.
  QWidget small;
  TStaff tiny(&small, 2, 2, 1, 3, 10, 50, 20, nullptr, nullptr, nullptr);
  TOctaveTranspose tinySign(&small, &tiny);
  EXPECT_EQ(tiny.Interline, 4);
  EXPECT_EQ(tinySign.height(), 9);
  TOctaveTranspose loose(&small, nullptr);
  EXPECT_FALSE(loose.Staff);
}

// ---------------------------------------------------------------- pictures

TEST_F(EditorStaves, StaffLinesRunUnbrokenAcrossEveryControl) {
  struct Case {
    std::array<int, 4> clefs;
    int count, keyCount;
    std::vector<int> notes;
    const char* name;
  };
  const Case cases[] = {
      {{2, 2, 2, 2}, 1, 3, {66, 73, 80, 61, 90}, "plancraft_staves_1_treble_3_sharps"},
      {{5, 8, 2, 2}, 2, -4, {60, 56, 44, 49, 67}, "plancraft_staves_2_alto_bass_4_flats"},
      {{3, 4, 6, 2}, 3, 2, {60, 62, 64, 66, 71}, "plancraft_staves_3_c_clefs_2_sharps"},
      {{2, 5, 7, 8}, 4, -1, {72, 70, 58, 40, 65}, "plancraft_staves_4_mixed_1_flat"},
  };
  for (const Case& c : cases) {
    StaffHost host;
    host.resize(520, 90 + c.count * 160);
    auto system = TStaffs::CreateMulti(&host, c.clefs, c.count, 70, 5, 10, 9, 1, 2, 2, Qt::white, Qt::black,
                                       c.keyCount);
    host.systems = {system.get()};
    for (int j = 1; j <= 5; ++j) system->PlaceNote(c.notes[j - 1], j);
    Show(host);
    QApplication::processEvents();
    const QImage shot = Snapshot(host);
    for (int s = 1; s <= c.count; ++s) {
      const int left = system->LeftSegment(s)->x();
      for (int k = 0; k <= 4; ++k) {
        const int y = system->TopLineY(s) + 10 * k;
        int gaps = 0;
        for (int x = left; x < system->RightEnd(); ++x) gaps += Ink(shot, x, y) ? 0 : 1;
        EXPECT_EQ(gaps, 0) << c.name << " staff " << s << " line " << k;
      }
      // The closing bar line; the system line joining two or more staves,
      // with its bracket left of it reaching the first staff's top.
      EXPECT_EQ(Ink(shot, left, system->TopLineY(s) + 5), c.count > 1) << c.name;
      if (s < c.count) EXPECT_TRUE(Ink(shot, left, system->TopLineY(s) + 60)) << c.name;
      EXPECT_TRUE(Ink(shot, system->RightEnd() - 1, system->TopLineY(s) + 5)) << c.name;
      // A clef draws ink between its lines.
      TCustomCle* clef = system->Clef(s);
      int clefInk = 0;
      for (int y = system->TopLineY(s) + 1; y < system->TopLineY(s) + 40; ++y)
        if ((y - system->TopLineY(s)) % 10 != 0) clefInk += InkIn(shot, QRect(clef->x() + 4, y, clef->width() - 8, 1));
      EXPECT_GT(clefInk, 20) << c.name;
    }
    ASSERT_EQ(system->Mark() != nullptr, c.count > 1) << c.name;
    if (c.count > 1) {
      EXPECT_EQ(system->Mark()->Kind, TSystemMark::TKind::Bracket);
      EXPECT_GT(InkIn(shot, QRect(system->Mark()->x(), system->TopLineY(1) - 5, system->LeftSegment(1)->x() -
                                                                                 system->Mark()->x() - 1, 10)), 10)
          << c.name;
    }
    // Every placed note shows.
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(system->NoteInCell(j), c.notes[j - 1]) << c.name << " cell " << j;
    Save(host, QString::fromLatin1(c.name));
  }
}

TEST_F(EditorStaves, PanelLikeSystemsWithContinuations) {
  StaffHost host;
  host.resize(420, 420);
  auto range = TStaffs::CreateSingle(&host, 2, 70, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  auto start = TStaffs::CreateContinuation(&host, 1, range.get());
  range->Continuation = start.get();
  auto pair = TStaffs::CreatePair(&host, 2, 8, true, 200, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  auto pairStart = TStaffs::CreatePairContinuation(&host, true, 1, pair.get());
  pair->Continuation = pairStart.get();
  host.systems = {range.get(), start.get(), pair.get(), pairStart.get()};
  range->PlaceNote(57, 1);
  range->PlaceNote(84, 2);
  start->PlaceNote(67, 1);
  pair->PlaceNote(41, 1);
  pair->PlaceNote(81, 2);
  pairStart->PlaceNote(60, 1);
  Show(host);
  EXPECT_EQ(range->NoteInCell(1), 57);
  EXPECT_EQ(start->NoteInCell(1), 67);
  EXPECT_EQ(pair->NoteInCell(1), 41);
  EXPECT_EQ(pairStart->NoteInCell(1), 60);
  Save(host, QStringLiteral("plancraft_staves_panel_systems"));
  // Repainting the system from the panel's paint handler does not make the
  // panel paint again and again.
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
  const int paints = host.paints;
  host.update();
  for (int k = 0; k < 10; ++k) QApplication::processEvents();
  EXPECT_LE(host.paints, paints + 2);
  EXPECT_GT(host.paints, 0);

  // A new background reaches every part of the system.
  range->SetColor(QColor(0xFF, 0xF4, 0xD0));
  EXPECT_EQ(range->Cell(1, 2)->Staff->BackgroundColor, QColor(0xFF, 0xF4, 0xD0));
  EXPECT_EQ(range->Clef(1)->BackgroundColor, QColor(0xFF, 0xF4, 0xD0));
  EXPECT_EQ(range->KeySignature(1)->BackgroundColor, QColor(0xFF, 0xF4, 0xD0));
  EXPECT_EQ(range->RightSegment(1)->BackgroundColor, QColor(0xFF, 0xF4, 0xD0));
  QApplication::processEvents();
  const QImage shot = Snapshot(host);
  const QRect cell = range->Cell(1, 1)->Staff->geometry();
  EXPECT_EQ(shot.pixel(cell.left() + 1, cell.top() + 2), QColor(0xFF, 0xF4, 0xD0).rgb());
}

}  // namespace
}  // namespace vocaris::plancraft::staves

namespace vocaris::plancraft::staves {
namespace {
// One-cell staves without ledger lines, one per voice row, closer than their
// controls are high (as the melody panel lays them out): raised from the
// lowest row up, every row keeps its five lines whole and its clef uncut.
TEST_F(EditorStaves, OverlappingRowsRaisedUpwardKeepTheirLinesAndClefs) {
  StaffHost host;
  host.resize(300, 300);
  std::vector<std::unique_ptr<TStaffs>> rows;
  const int clefs[] = {2, 3, 5, 8};
  for (int v = 0; v < 4; ++v)
    rows.push_back(TStaffs::CreateSingle(&host, clefs[v], 30 + 58 * v, 1, 100, 7, 1, 0, 0, Qt::white, Qt::black));
  for (int v = 3; v >= 0; --v) rows[static_cast<size_t>(v)]->Raise();
  for (auto& r : rows) host.systems.push_back(r.get());
  Show(host);
  QApplication::processEvents();
  const QImage shot = Snapshot(host);
  for (size_t v = 0; v < rows.size(); ++v) {
    const TStaffs& r = *rows[v];
    for (int k = 0; k <= 4; ++k) {
      int gaps = 0;
      for (int x = r.LeftSegment(1)->x(); x < r.RightEnd(); ++x) gaps += Ink(shot, x, r.TopLineY(1) + 8 * k) ? 0 : 1;
      EXPECT_EQ(gaps, 0) << "row " << v << " line " << k;
    }
  }
  // The C clef on the first line reaches below its staff.
  const TCustomCle* soprano = rows[1]->Clef(1);
  EXPECT_GT(InkIn(shot, QRect(soprano->x(), rows[1]->TopLineY(1) + 4 * 8 + 3, soprano->width(), 8)), 10);
}
}  // namespace
}  // namespace vocaris::plancraft::staves
