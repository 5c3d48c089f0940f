// The reading canvas on a plain window: its sizes, its staves as the mouse
// and the keys reach them, clef changes, and what it draws.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "controls/tests/control_test_support.h"
#include "exercises/intonation/justavo_rules.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/staff_system.h"
#include "foundation/message_tables.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TTestWindow;

struct CanvasOnWindow {
  explicit CanvasOnWindow(bool grand, int clef1 = 2, int clef2 = 8, int above = 3, int below = 3)
      : screen(QSize(1280, 1024)), win(nullptr, QSize(1000, 700)) {
    TCadreOwnerSettings s;
    s.doubleStaves = grand;
    s.clef1 = clef1;
    s.clef2 = clef2;
    canvas = new TNotaCadre(&win, s, 700 / (grand ? 52 : 44), 1, above, below);
    canvas->show();
  }
  TScreenOverride screen;
  TTestWindow win;
  TNotaCadre* canvas;
};

// The y inside a staff of the middle of a position's note head.
int HeadY(TStaff* st, int position) { return static_cast<int>(st->HeadCentreY(position)); }

TEST(ReadingCanvas, SizesFollowTheRulesAtCreationAndAfterARebuild) {
  for (bool grand : {false, true}) {
    CanvasOnWindow c(grand);
    TCadreSizeInput in;
    in.clientWidth = 1000;
    in.clientHeight = 700;
    in.screenWidth = 1280;
    in.screenHeight = 1024;
    in.interline = 700 / (grand ? 52 : 44);
    in.linesAbove = in.linesBelow = 3;
    in.systems = grand ? 2 : 1;
    const TCadreSizes first = InitialCadreSizes(in);
    EXPECT_EQ(c.canvas->size(), QSize(first.canvasWidth, first.canvasHeight));
    // A grand staff always links its two staves.
    EXPECT_EQ(c.canvas->SystemCount, grand ? 2 : 1);
    EXPECT_EQ(c.canvas->Linked, grand);
    if (grand) {
      EXPECT_EQ(c.canvas->Page()->SlotStaff(1, 3)->PairedStaff, c.canvas->Page()->SlotStaff(2, 3));
    }
    c.canvas->Rebuild();
    const TCadreSizes again = ResizedCadreSizes(in, first);
    EXPECT_EQ(c.canvas->size(), QSize(again.canvasWidth, again.canvasHeight));
    // The staves lie on the page.
    TStaff* answer = c.canvas->Page()->SlotStaff(grand ? 2 : 1, 3);
    const QRect page(again.pageLeft, again.pageTop, again.pageWidth, again.pageHeight);
    EXPECT_TRUE(page.contains(answer->geometry().center())) << grand;
  }
}

// A click on the top line of the answer staff answers with that line's note,
// whatever the clef; slots 1 and 2 play theirs.
TEST(ReadingCanvas, AClickOnAStaffLineGivesItsNoteForEveryClef) {
  struct Case {
    bool grand;
    int system, clef, topLineNote;
  } cases[] = {{false, 1, 2, 77}, {false, 1, 3, 74}, {false, 1, 4, 71}, {false, 1, 5, 67},
               {false, 1, 6, 64}, {false, 1, 7, 60}, {false, 1, 8, 57}, {true, 1, 2, 77},
               {true, 2, 8, 57},  {true, 2, 7, 60}};
  for (const Case& k : cases) {
    CanvasOnWindow c(k.grand, k.system == 1 ? k.clef : 2, k.system == 2 ? k.clef : 8);
    TStaff* st = c.canvas->Page()->SlotStaff(k.system, 3);
    ASSERT_NE(st, nullptr);
    const int y = HeadY(st, st->TopLinePosition);
    testing::PointAndClick(st, QPointF(st->width() / 2.0, y));
    std::vector<testing::TRecordedMessage> got = c.win.Take();
    ASSERT_FALSE(got.empty()) << k.clef;
    const auto& m = got.back();
    EXPECT_EQ(m.msg, MsgStaffClick2);
    EXPECT_EQ(m.w, static_cast<WParam>(3 * 256 + PageStaffId(k.system, 3)));
    EXPECT_EQ(m.l & 0xFF, k.topLineNote) << "clef " << k.clef << " system " << k.system;
    EXPECT_EQ(m.l >> 16, 0);
    // The right button asks for a replay (kind 1).
    testing::Click(st, QPointF(st->width() / 2.0, y), Qt::RightButton);
    got = c.win.Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().l >> 16, 1);
    // A left slot plays its note.
    TStaff* left = c.canvas->Page()->SlotStaff(k.system, 1);
    testing::PointAndClick(left, QPointF(left->width() / 2.0, HeadY(left, left->TopLinePosition)));
    got = c.win.Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().msg, MsgStaffClick1);
    EXPECT_EQ(got.back().w, static_cast<WParam>(1 * 256 + PageStaffId(k.system, 1)));
    EXPECT_EQ(got.back().l & 0xFF, k.topLineNote);
  }
}

TEST(ReadingCanvas, AClefChangeKeepsThePitchShown) {
  CanvasOnWindow c(false);
  TStaffs* staffs = c.canvas->Page()->Staffs();
  ASSERT_EQ(staffs->PlaceNote(67, 3), 0);
  TStaff* st = c.canvas->Page()->SlotStaff(1, 3);
  EXPECT_EQ(StaffPositionToNote(st->CurrentPosition, st), 67);
  int written = 0;
  c.canvas->OnClefChanged = [&](int system, int kind) { written = system * 10 + kind; };
  c.canvas->Page()->SetClef(5, 1);
  EXPECT_EQ(c.canvas->Page()->ClefKind(1), 5);
  EXPECT_EQ(written, 15);
  st = c.canvas->Page()->SlotStaff(1, 3);
  EXPECT_EQ(StaffPositionToNote(st->CurrentPosition, st), 67);
  // The same kind, a kind out of range, or a missing system change nothing.
  written = 0;
  c.canvas->Page()->SetClef(5, 1);
  c.canvas->Page()->SetClef(9, 1);
  c.canvas->Page()->SetClef(2, 2);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(c.canvas->Page()->ClefKind(1), 5);
}

TEST(ReadingCanvas, KeySignatureIsClampedAndTheScaleLabelKeepsUnknownTypes) {
  CanvasOnWindow c(true);
  c.canvas->SetKeySignatureAll(9);
  EXPECT_EQ(c.canvas->Page()->KeyCount(1), 7);
  EXPECT_EQ(c.canvas->Page()->KeyCount(2), 7);
  c.canvas->SetKeySignatureAll(-3);
  EXPECT_EQ(c.canvas->Page()->KeyCount(2), -3);
  c.canvas->Engine->ScaleKind = 2;
  c.canvas->UpdateScaleLabel();
  const QString minor = c.canvas->ScaleLabel->text();
  EXPECT_TRUE(minor.contains(GetMessageText(233).trimmed()));
  c.canvas->Engine->ScaleKind = 3;
  c.canvas->UpdateScaleLabel();
  EXPECT_EQ(c.canvas->ScaleLabel->text(), minor);
}

// Q over the answer staff clicks the hovered note; once a right answer was
// shown it clicks again 300 ms later (W 10 ms); other keys click once, and
// no key does anything without a hovered staff.
TEST(ReadingCanvas, KeysClickTheHoveredStaff) {
  CanvasOnWindow c(false);
  std::vector<int> waits;
  c.canvas->Wait = [&](int ms) { waits.push_back(ms); };
  EXPECT_FALSE(c.canvas->KeyDown(81));
  EXPECT_TRUE(c.win.Take().empty());
  TStaff* st = c.canvas->Page()->SlotStaff(1, 3);
  testing::Move(st, QPointF(3, HeadY(st, st->TopLinePosition)));
  ASSERT_EQ(c.canvas->HoveredStaff, st);
  struct Case {
    uint16_t key;
    bool shown;
    size_t clicks;
    int wait;
  } cases[] = {{81, true, 2, 300}, {87, true, 2, 10}, {220, true, 2, 300}, {81, false, 1, 0}, {65, true, 1, 0}};
  for (const Case& k : cases) {
    waits.clear();
    c.win.Take();
    c.canvas->Engine->CountersShown = k.shown;
    EXPECT_TRUE(c.canvas->KeyDown(k.key));
    const auto got = c.win.Take();
    EXPECT_EQ(got.size(), k.clicks) << k.key;
    for (const auto& m : got) EXPECT_EQ(m.l & 0xFF, 77);
    EXPECT_EQ(waits.empty() ? 0 : waits[0], k.wait) << k.key;
  }
}

TEST(ReadingCanvas, TheTuningForkPlaysTheReferenceAndTellsTheWindow) {
  CanvasOnWindow c(false);
  c.canvas->TuningFork->NotifyWindow = c.win.handle;
  int dialogs = 0;
  c.canvas->TuningFork->OnOpenDialog = [&] { ++dialogs; };
  testing::Click(c.canvas->TuningFork, Qt::RightButton);
  EXPECT_EQ(dialogs, 1);
  const auto got = c.win.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (testing::TRecordedMessage{MsgDialogShown, 4, 1}));
  // Under the pointer it lights up; the canvas puts it out.
  testing::Move(c.canvas->TuningFork, QPointF(5, 5));
  EXPECT_TRUE(c.canvas->TuningFork->Hot);
  testing::Move(c.canvas, QPointF(2, 2));
  EXPECT_FALSE(c.canvas->TuningFork->Hot);
}

// The frame is drawn in its colour family; the page in the page colour.
TEST(ReadingCanvas, FramePresetsPaintTheirBaseBand) {
  for (int frame = 1; frame <= 4; ++frame) {
    CanvasOnWindow c(true);
    c.canvas->SetFrameColour(frame);
    const QImage shot = c.canvas->grab().toImage();
    const TCadreSizes& s = c.canvas->Sizes();
    EXPECT_EQ(shot.pixelColor(s.canvasWidth / 8, s.canvasHeight - 2).rgb() & 0xFFFFFF, BaseBandColour(frame)) << frame;
    EXPECT_EQ(shot.pixelColor(s.pageLeft + 3, s.pageTop + 3), c.canvas->PageColour);
    if (frame == 3) {
      QDir().mkpath(::vocaris::testing::ScreenshotFolder());
      shot.save(::vocaris::testing::ScreenshotFolder() + "/justavo_canvas_green.png");
    }
  }
}

}  // namespace
}  // namespace vocaris
