/*
 * Tests the melody canvas from its layout and tick arithmetic up to whole reading runs. Window
 * plays the melody window: it passes staff clicks and canvas keys back to the canvas and records
 * what the canvas reports. The small helpers find a pointer height for a note, click it and read
 * the staff back. Reading runs use a virtual clock that RunUntil() moves on by one millisecond at
 * a time, so MIDI times can be compared exactly. The last test feeds a synthetic voice to the
 * pitch detector and waits in real time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "controls/led_button.h"
#include "controls/tests/control_test_support.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_canvas_rules.h"
#include "foundation/numbers.h"
#include "foundation/tests/language_guard.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "shell/staves_dialog.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "platform/audio_in.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/midi_out.h"
#include "sound/pseudo_midi_sound.h"
#include "sound/wave_to_midi.h"
#include <QElapsedTimer>
#include <cmath>
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Recorder;
using testing::TTestWindow;

// ---------------------------------------------------------------- rules

TAudibleFlags AllAudible() {
  // Indexed as [voice][note]; the tests count both from 1.
  TAudibleFlags f{};
  for (auto& v : f) v.fill(true);
  return f;
}

TEST(AudibleNotes, RightClickFlipsTheRunToTheLeft) {
  TAudibleFlags f = AllAudible();
  // The clicked note sets the direction: it and its left neighbours in the same state flip
  // together, up to the first note in the other state.
  FlipRunLeft(f, 1, 1);  // first LED of an all-audible voice: only that note
  EXPECT_FALSE(f[1][1]);
  EXPECT_TRUE(f[1][2]);
  // 3..6 silent, then a right click on silent 5: 3..5 audible again, 6 stays.
  f = AllAudible();
  for (int n = 3; n <= 6; ++n) f[1][n] = false;
  FlipRunLeft(f, 1, 5);
  EXPECT_TRUE(f[1][3] && f[1][4] && f[1][5]);
  EXPECT_FALSE(f[1][6]);
  EXPECT_TRUE(f[1][2]);
  // An audible note silences the audible run to its left, up to a silent one.
  f = AllAudible();
  f[1][2] = false;
  // Note 6 is audible, so 3 to 6 fall silent. The run stops at 2, which was silent already, and 1
  // is not reached.
  FlipRunLeft(f, 1, 6);
  EXPECT_TRUE(f[1][2] == false && f[1][3] == false && f[1][6] == false);
  EXPECT_TRUE(f[1][1]);
  EXPECT_TRUE(f[1][7]);
  ToggleAudible(f, 1, 7);
  EXPECT_FALSE(f[1][7]);
}

// One case of the replay range: notes start audible, voice 1 is silenced as a whole if asked, then
// the listed pairs are silenced one by one.
struct RangeCase {
  const char* name;
  int rows;
  bool linked;
  std::vector<std::pair<int, int>> silent;  // (voice, note)
  bool allSilentVoice1;
  int first, last;
};

TEST(AudibleNotes, TheReplayedRangeFollowsTheVoices) {
  // An empty range is 1..0 for one row, but 0..0 for a linked pair. With several voices the
  // earliest audible note counts: in the last case voices 1 and 2 start at 4 and voice 3 at 2, so
  // the range starts at 2.
  const RangeCase cases[] = {
      {"linked pair, all silent", 2, true, {}, true, 0, 0},
      {"one row, all silent", 1, false, {}, true, 1, 0},
      {"one row, ends silent", 1, false, {{1, 1}, {1, 2}, {1, 8}}, false, 3, 7},
      {"voice 1 silent, voice 2 from 1", 2, false, {}, true, 1, 8},
      {"voice 1 from 4, voice 3 from 2", 3, false, {{1, 1}, {1, 2}, {1, 3}, {3, 1}, {2, 1}, {2, 2}, {2, 3}}, false, 2, 8},
  };
  for (const RangeCase& c : cases) {
    TAudibleFlags f = AllAudible();
    if (c.allSilentVoice1) f[1].fill(false);
    for (auto [v, n] : c.silent) f[v][n] = false;
    const TAudibleRange r = ComputeAudibleRange(f, 8, c.rows, c.linked);
    EXPECT_EQ(r.First, c.first) << c.name;
    EXPECT_EQ(r.Last, c.last) << c.name;
  }
  // Voice 1 wholly silent: First is 1 whatever the others.
  TAudibleFlags f = AllAudible();
  f[1].fill(false);
  // Voice 2 is first heard at note 5, yet the range starts at 1, because a silent voice 1 outranks
  // the others.
  for (int n = 1; n <= 4; ++n) f[2][n] = false;
  EXPECT_EQ(ComputeAudibleRange(f, 8, 2, false).First, 1);
}

TEST(CanvasRules, StaffUnitCountsSmallLedgerReservesAsFour) {
  // Both calls reckon 24 units: 24 x 1.05 = 25.2, rounded to 25, and 400 / 25 = 16 pixels per
  // unit. The top line then lies at 4 x 16 + 30 + 20 = 114.
  const TStaffUnit zero = ComputeStaffUnit(0, 0, 1, false, 400, 1.05, 30, 1, 20);
  const TStaffUnit four = ComputeStaffUnit(4, 4, 1, false, 400, 1.05, 30, 1, 20);
  EXPECT_EQ(zero.Unit, four.Unit);
  EXPECT_EQ(zero.Unit, 400 / 25);  // rnd(24 x 1.05) = 25
  EXPECT_EQ(zero.LineSpacing, zero.Unit - 1);
  EXPECT_EQ(zero.FirstTopLineY, 4 * zero.Unit + 30 + 20);  // the real LedgerAbove
  // Three unlinked rows: 3 x 4 + 3 x 5 + 30 = 57 units, rnd(59.85) = 60.
  EXPECT_EQ(ComputeStaffUnit(3, 5, 3, false, 600, 1.05, 0, 3, 0).Unit, 10);
  // The linked pair counts as one voice on two staves: 4 + 4 + 8 + 12 = 28 -> rnd(29.4) = 29.
  EXPECT_EQ(ComputeStaffUnit(2, 2, 2, true, 290, 1.05, 0, 1, 0).Unit, 10);
}

TEST(ReadingPlayer, PeriodsMasksAndTickActions) {
  // A beat at tempo 120 lasts 60000 / 120 = 500 ms. Mode 3 ticks twice a beat (250), mode 4 once
  // (500), and mode 1 has no tick.
  EXPECT_EQ(TickPeriodFor(3, 120), 250);
  EXPECT_EQ(TickPeriodFor(3, 400), 75);
  EXPECT_EQ(TickPeriodFor(4, 120), 500);
  EXPECT_EQ(TickPeriodFor(1, 120), 0);
  // MaskCount 0: nothing hidden; 4: note 1 hidden at count-in tick -2
  // (MaskIndex 0 reaches 1 after three tick procedures); 6: notes 1, 2 at once.
  EXPECT_EQ(MaskStartFor(0).MaskIndex, -4);
  EXPECT_EQ(MaskStartFor(4).MaskIndex, 0);
  EXPECT_EQ(MaskStartFor(6).HiddenAtOnce, 2);
  EXPECT_EQ(MaskStartFor(6).MaskIndex, 3);
  // Mode 3: advance, sound, ..., and the end on the advancing tick of the last note.
  EXPECT_EQ(MidiTickAction(-4, false, 3), TMidiTickAction::Advance);
  EXPECT_EQ(MidiTickAction(-3, true, 3), TMidiTickAction::Work);
  EXPECT_EQ(MidiTickAction(3, true, 3), TMidiTickAction::Work);
  // With the half flag clear the call moves on, and moving on from note 3 of 3 ends the run. At 4
  // the run is over, so a further tick does nothing.
  EXPECT_EQ(MidiTickAction(3, false, 3), TMidiTickAction::End);
  EXPECT_EQ(MidiTickAction(4, false, 3), TMidiTickAction::Nothing);
}

TEST(ReadingPlayer, CountInThenClicksOnChannelSeven) {
  TTickMessages m;
  // Slot 0 is a filler: tick -3 plays entry 1 and tick 0 entry 4, that is entry tick + 4.
  m.CountInNotes = {0, 57, 55, 59, 60};
  uint32_t pending = 0;
  // The status is the lowest byte, then the note, then the velocity: 0x503996 is a note on (0x96)
  // for note 0x39 = 57 at velocity 0x50. The program change 0xC6 goes before it.
  EXPECT_EQ(m.ForTick(-3, pending), (std::vector<uint32_t>{0x00C6, 0x503996}));
  EXPECT_EQ(pending, 0x403986u);
  // The leading note off follows from the tick number: it releases 59, the note of tick -1,
  // although pending still holds the one for 57.
  EXPECT_EQ(m.ForTick(0, pending), (std::vector<uint32_t>{0x403B86, 0x00C6, 0x503C96}));
  EXPECT_EQ(m.ForTick(1, pending), (std::vector<uint32_t>{0x403C86, 0x73C6, 0x503296}));
  // After the count-in a repeated click on note 0x32 = 50 replaces the melody notes, so from the
  // second click on the release is for 50 as well.
  EXPECT_EQ(m.ForTick(5, pending), (std::vector<uint32_t>{0x403286, 0x73C6, 0x503296}));
  EXPECT_EQ(pending, 0x403286u);
}

void SaveShot(const QImage& image, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  ASSERT_TRUE(image.save(::vocaris::testing::ScreenshotFolder() + "/" + name));
}

// ---------------------------------------------------------------- the canvas

// The melody window as the canvas sees it: it passes the staff clicks and
// the canvas key on to the canvas, and records the rest.
struct Window {
  explicit Window(QSize size = QSize(1000, 700)) : w(nullptr, size) {
    // The canvas pointer stays null until the factory has returned, so messages sent during
    // construction are recorded but not forwarded. The handler keeps this object's address, so a
    // Window must stay where it was built.
    w.onMessage = [this](uint32_t msg, WParam wp, LParam lp) {
      if ((msg == MsgStaffClick1 || msg == MsgStaffClick2 || msg == MsgCanvasKey) && canvas)
        SendWindowMessage(canvas->Handle, msg, wp, lp);
    };
  }
  // Counts over everything recorded so far; the tests here do not empty the record in between.
  int Count(uint32_t msg) const {
    int n = 0;
    for (const auto& m : w.got) n += m.msg == msg;
    return n;
  }
  TTestWindow w;
  TMeloCadre* canvas = nullptr;
};

// A linked pair is one melody on two staves, so it takes two rows but still uses the single-voice
// factory.
TMeloCadre* Single(Window& win, int notes = 8, bool linked = false) {
  win.canvas = TMeloCadre::CreateSingle(&win.w, linked ? 2 : 1, notes, linked, 3, 3, {}, 2, 8);
  win.canvas->show();
  return win.canvas;
}

// The pointer over a column at the height of `note`, then a click.
void Hover(TMeloCadre* c, int row, int col, int note) {
  // Moves the pointer down pixel by pixel and stops at the first height that reads as the note.
  // The staff sees each of these moves, so its head ends on the note and a click can follow at
  // once.
  TStaff* st = c->Staffs()->Column(row, col)->Staff;
  for (int y = 0; y < st->height(); ++y) {
    st->MouseMove(3, y);
    if (StaffPositionToNote(st->CurrentPosition, st) == note) return;
  }
  FAIL() << "note " << note << " not reachable in column " << col;
}
// The click passes no height: the note written is the one where Hover() left the head.
void Write(TMeloCadre* c, int row, int col, int note) {
  Hover(c, row, col, note);
  c->Staffs()->Column(row, col)->Staff->MouseDown(0, 3, 0);
}
// The answers start at zero, so a column without a written note reads as 0.
int Written(TMeloCadre* c, int row, int col) {
  TStaffs::TAnswers a{};
  c->Staffs()->ReadStaffAnswers(row, a);
  return a[col];
}

TEST(MeloCadre, ConstructionFollowsTheWindowProportions) {
  Window win;
  TMeloCadre* c = Single(win);
  EXPECT_EQ(c->height(), 595);  // rnd(700 x 0.85)
  EXPECT_EQ(c->y(), 700 - 595 - 1);
  EXPECT_EQ(c->Strip(1)->height(), 35);
  EXPECT_NE(c->MonoEngine(), nullptr);
  EXPECT_EQ(c->PolyEngine(), nullptr);
  EXPECT_EQ(c->LastAudible, 8);
  EXPECT_EQ(c->Staffs()->StaffTop[1], c->Unit.FirstTopLineY);
  // Click mode 2 marks a free column whose head follows the pointer; 1 marks a written note.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(c->Staffs()->Column(1, n)->Staff->ClickMode, 2);

  Window four;
  four.canvas = TMeloCadre::CreateVoices(&four.w, 4, 6, 2, 2, {}, {2, 8, 0, 0});
  // rnd(700 x 0.92) would leave the buttons above it too little room.
  EXPECT_EQ(four.canvas->height(), 700 - kStackedCanvasBand - 1);
  EXPECT_GE(four.canvas->y(), kStackedCanvasBand);
  EXPECT_NE(four.canvas->PolyEngine(), nullptr);
  // Of the clefs {2, 8, 0, 0} the first goes to the top staff and the second to the bottom one.
  // The zeros leave the inner rows at their defaults, 3 and 5.
  EXPECT_EQ(four.canvas->Staffs()->ClefKind(1), 2);
  EXPECT_EQ(four.canvas->Staffs()->ClefKind(2), 3);  // second row: default C clef
  EXPECT_EQ(four.canvas->Staffs()->ClefKind(3), 5);
  EXPECT_EQ(four.canvas->Staffs()->ClefKind(4), 8);
  for (int v = 1; v <= 4; ++v) {
    ASSERT_NE(four.canvas->Strip(v), nullptr);
    ASSERT_NE(four.canvas->InstrumentField(v), nullptr);
    // The columns of the four staves must clear the instrument field, otherwise the field would
    // cover the first notes.
    EXPECT_GE(four.canvas->Staffs()->Column(v, 1)->Left, four.canvas->InstrumentField(1)->geometry().right());
  }
}

TEST(MeloCadre, ThePupilWritesAndTakesBackNotesWithTheMouseAndTheKey) {
  Window win;
  TMeloCadre* c = Single(win);
  Write(c, 1, 3, 67);
  EXPECT_EQ(c->HoverIndex, 3);
  EXPECT_EQ(c->Staffs()->Column(1, 3)->Staff->ClickMode, 1);
  EXPECT_EQ(Written(c, 1, 3), 67);
  // Moving to another column leaves the placed note where it is.
  Hover(c, 1, 4, 72);
  EXPECT_EQ(Written(c, 1, 3), 67);
  // An empty column loses its following head when the pointer leaves it.
  Hover(c, 1, 5, 60);
  EXPECT_FALSE(c->Staffs()->Column(1, 4)->Staff->NoteVisible);
  // A click on a placed note takes it back (the column is empty again).
  c->Staffs()->Column(1, 3)->Staff->MouseDown(0, 3, 0);
  EXPECT_EQ(c->Staffs()->Column(1, 3)->Staff->ClickMode, 2);
  EXPECT_FALSE(c->Staffs()->Column(1, 3)->Staff->Selected);
  // The canvas key toggles the hovered column.
  Hover(c, 1, 6, 64);
  // The key goes to the window, whose handler forwards it to the canvas, which is the path a key
  // takes in the melody window.
  SendWindowMessage(win.w.handle, MsgCanvasKey, 0, 0);
  EXPECT_EQ(c->Staffs()->Column(1, 6)->Staff->ClickMode, 1);
  EXPECT_EQ(Written(c, 1, 6), 64);
  SendWindowMessage(win.w.handle, MsgCanvasKey, 0, 0);
  EXPECT_EQ(c->Staffs()->Column(1, 6)->Staff->ClickMode, 2);
}

// The pointer at the height of `note` over a column, in the window's own
// coordinates: real events go through the window, which finds the widget.
QPoint PointOf(TMeloCadre* c, QWidget* window, int row, int col, int note) {
  // Works out the position for each height itself instead of calling MouseMove(), so that looking
  // for a point does not move the head.
  TStaff* st = c->Staffs()->Column(row, col)->Staff;
  for (int y = 0; y < st->height(); ++y)
    if (StaffPositionToNote(static_cast<int8_t>((Round((y - st->HalfInterline / 2) / (st->Interline / 2.0)))), st) == note)
      return st->mapTo(window, QPoint(st->width() / 2, y));
  // FAIL() returns without a value and would not compile here, hence the non-fatal form and an
  // empty point.
  ADD_FAILURE() << "note " << note << " not reachable in column " << col;
  return {};
}

TEST(MeloCadre, RealMouseEventsWriteMoveAndTakeBackANote) {
  Window win;
  TMeloCadre* c = Single(win);
  win.w.show();
  // The events are sent through the native window, which exists and can be fetched below only once
  // the widget is shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.w));
  QWindow* window = win.w.windowHandle();
  TStaff* st = c->Staffs()->Column(1, 3)->Staff;
  auto moveTo = [&](int note) {
    QTest::mouseMove(window, PointOf(c, &win.w, 1, 3, note));
    QApplication::processEvents();
  };
  // The pointer is moved to the height first and the events are handled, so the head is already at
  // the note when the click arrives.
  auto clickAt = [&](int note) {
    moveTo(note);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, PointOf(c, &win.w, 1, 3, note));
    QApplication::processEvents();
  };
  moveTo(67);
  EXPECT_EQ(c->HoverIndex, 3);
  clickAt(67);
  EXPECT_EQ(st->ClickMode, 1);
  EXPECT_EQ(Written(c, 1, 3), 67);
  // A click on the written note frees it: the head follows the pointer...
  clickAt(67);
  EXPECT_EQ(st->ClickMode, 2);
  moveTo(72);
  EXPECT_EQ(StaffPositionToNote(st->CurrentPosition, st), 72);
  // ...and a click writes it at its new pitch.
  clickAt(72);
  EXPECT_EQ(st->ClickMode, 1);
  EXPECT_EQ(Written(c, 1, 3), 72);

  // Freed again, the arrows move it a step at a time and a key writes it.
  clickAt(72);
  ASSERT_EQ(st->ClickMode, 2);
  // Positions count downwards on the staff, so two steps up and one down leave the number one
  // smaller. The arrows move the free head without writing it.
  const int position = st->CurrentPosition;
  SendWindowMessage(win.w.handle, MsgCanvasKey, VK_UP, 0);
  SendWindowMessage(win.w.handle, MsgCanvasKey, VK_UP, 0);
  SendWindowMessage(win.w.handle, MsgCanvasKey, VK_DOWN, 0);
  EXPECT_EQ(st->CurrentPosition, position - 1);
  EXPECT_EQ(st->ClickMode, 2);
  SendWindowMessage(win.w.handle, MsgCanvasKey, VK_SPACE, 0);
  EXPECT_EQ(st->ClickMode, 1);
  EXPECT_EQ(Written(c, 1, 3), StaffPositionToNote(position - 1, st));
  EXPECT_NE(Written(c, 1, 3), 72);
}

TEST(MeloCadre, ARightNoteStaysLockedAndGreen) {
  Window win;
  TMeloCadre* c = Single(win);
  Write(c, 1, 2, 65);
  // Both columns count as answered but only 2 is flagged right: its LED takes state 1 and its
  // staff locks, while column 3 gets state 3.
  c->MonoEngine()->Entered[2] = true;
  c->MonoEngine()->Entered[3] = true;
  TCantabo::TNoteFlags right{};
  right[2] = true;
  c->MarkAnswer(right);
  EXPECT_EQ(c->Strip(1)->Led(2)->State, 1);
  EXPECT_EQ(c->Strip(1)->Led(3)->State, 3);
  EXPECT_TRUE(c->Staffs()->Column(1, 2)->Staff->Locked);
  // A plain click on the locked column must change neither the note nor the LED.
  SendWindowMessage(c->Handle, MsgStaffClick1, 2, 0);
  EXPECT_EQ(c->Staffs()->Column(1, 2)->Staff->ClickMode, 1);
  EXPECT_EQ(c->Strip(1)->Led(2)->State, 1);
  // A double click empties a column whatever its LED shows.
  SendWindowMessage(c->Handle, MsgStaffSelect, (1 << 8) | 2, 0);
  // The word sent packs the row in its high byte and the column in the low one: 0x102 is row 1,
  // column 2.
  EXPECT_EQ(c->Staffs()->Column(1, 2)->Staff->ClickMode, 2);
}

TEST(MeloCadre, LedClicksChooseTheNotesAReplayPlays) {
  Window win;
  TMeloCadre* c = Single(win);
  TToolBar2* strip = c->Strip(1);
  const WindowHandle h = HandleOf(strip);
  // The first value is the note; the second holds the voice in its high word and 9 in its low
  // word. With another low word, such as 7 further down, the click is ignored.
  SendWindowMessage(h, kLedLeftButtonDown, 1, (1 << 16) | 9);
  EXPECT_FALSE(c->Audible[1][1]);
  EXPECT_TRUE(strip->Led(1)->Muted);
  EXPECT_TRUE(c->MonoEngine()->Silenced[1]);
  EXPECT_EQ(c->FirstAudible, 2);
  SendWindowMessage(h, kLedRightButtonDown, 8, (1 << 16) | 9);  // 2..8 silent
  EXPECT_EQ(c->FirstAudible, 1);
  EXPECT_EQ(c->LastAudible, 0);
  // Everything is silent by now, so the run left of 5 reaches back to note 1 and becomes audible
  // as a whole.
  SendWindowMessage(h, kLedRightButtonDown, 5, (1 << 16) | 9);  // 1..5 audible
  EXPECT_EQ(c->FirstAudible, 1);
  EXPECT_EQ(c->LastAudible, 5);
  EXPECT_FALSE(strip->Led(5)->Muted);
  SendWindowMessage(h, kLedLeftButtonDown, 3, (1 << 16) | 7);  // not an LED click
  EXPECT_TRUE(c->Audible[1][3]);
  // Makes all the notes audible again, on the canvas and in the engine's silenced flags alike.
  c->ResetAnswerState();
  EXPECT_EQ(c->LastAudible, 8);
  EXPECT_FALSE(c->MonoEngine()->Silenced[6]);

  // Linked pair: all silent gives 0 and 0.
  Window pair;
  TMeloCadre* p = Single(pair, 6, true);
  SendWindowMessage(HandleOf(p->Strip(1)), kLedRightButtonDown, 6, (1 << 16) | 9);
  EXPECT_EQ(p->FirstAudible, 0);
  EXPECT_EQ(p->LastAudible, 0);
}

TEST(MeloCadre, TheSolutionButtonWritesTheNoteInTheSolutionColour) {
  Window win;
  TMeloCadre* c = Single(win, 6, true);
  c->MonoEngine()->MelodyNotes[4] = 48;
  bool solutionMode = false;
  // The hook is asked at the time of the click, so switching the captured variable is enough to
  // change what the same LED does.
  c->Hooks.SolutionMode = [&] { return solutionMode; };
  SendWindowMessage(c->Handle, WM_LEDBUTTONCLICK, 4, 1);
  // Outside the solution mode the LED writes nothing, and two empty staves add up to 0.
  EXPECT_EQ(Written(c, 1, 4) + Written(c, 2, 4), 0);
  solutionMode = true;
  SendWindowMessage(c->Handle, WM_LEDBUTTONCLICK, 4, 1);
  EXPECT_EQ(Written(c, 2, 4), 48);  // below middle C: the bass staff of the pair
  EXPECT_TRUE(c->MonoEngine()->Revealed[4]);
  // The column locks on both staves, although the note stands on just one of them.
  EXPECT_TRUE(c->Staffs()->Column(1, 4)->Staff->Locked);
  EXPECT_TRUE(c->Staffs()->Column(2, 4)->Staff->Locked);
  EXPECT_EQ(c->Staffs()->Column(2, 4)->Staff->NoteColor, c->SolutionColour);
}

TEST(MeloCadre, AClefClickOpensTheStavesDialogAndTheCanvasLaysOutAgain) {
  Window win;
  TMeloCadre* c = Single(win, 8, true);
  TDialogScript script;
  int opened = 0;
  script.SetDialogHandler([&](QDialog& d) {
    ++opened;
    // The cast relies on the clef click opening the staves dialog and nothing else through this
    // handler.
    auto& dialog = static_cast<TForm_System&>(d);
    EXPECT_TRUE(dialog.FromCanvas());
    dialog.TrackBar_Cle->setValue(7);  // F clef on the third line
    dialog.done(0);
    return 0;
  });
  // The last value names the staff, so the second one takes the new clef and the first keeps 2.
  SendWindowMessage(c->Handle, MsgClefClick, 8, 2);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(c->Staffs()->ClefKind(2), 7);
  EXPECT_EQ(c->Staffs()->ClefKind(1), 2);
}

TEST(MeloCadre, ColourSchemesAndStatusText) {
  Window win;
  TMeloCadre* c = Single(win);
  c->SetColourScheme(2);
  EXPECT_EQ(c->DotColour, QColor(255, 0, 0));
  EXPECT_EQ(c->PageColour, QColor(0xF7, 0xE3, 0xE3));
  EXPECT_EQ(c->Staffs()->BackgroundColour, c->PageColour);
  c->ShowStatusText("abc");
  EXPECT_GT(c->StatusRect.left(), c->Fork()->geometry().right());
  c->ClearStatusText();
  EXPECT_TRUE(c->StatusText.isEmpty());
  c->MonoEngine()->ScaleKind = 3;
  // Asking for the label is not enough: for scale kind 3 the line stays empty.
  c->ShowScaleLabel(true);
  EXPECT_TRUE(c->ScaleLine1.isEmpty());
}

TEST(MeloCadre, WideStavesScrollUnderTheClefWithTheirLeds) {
  Window narrow(QSize(700, 560));
  TMeloCadre* c = Single(narrow, 20);
  QSlider* bar = c->ScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->geometry().left(), c->StatPanel(4)->geometry().right());
  EXPECT_TRUE(c->Staffs()->Column(1, 1)->Shown);
  // Twenty columns do not fit into 700 pixels, so before scrolling the last one reaches past the
  // right edge.
  EXPECT_FALSE(c->Staffs()->Column(1, 20)->Staff->geometry().right() < c->width());
  bar->setValue(bar->maximum());
  EXPECT_FALSE(c->Staffs()->Column(1, 1)->Shown);
  // The LEDs travel with their columns; one left behind would sit under the clef, out of line with
  // the notes.
  EXPECT_FALSE(c->Strip(1)->Led(1)->Led()->isVisible());
  EXPECT_LE(c->Staffs()->Column(1, 20)->Right, c->width());
  // At the end of the scroll the last column must lie between the key signature, which stays put,
  // and the right edge.
  EXPECT_GE(c->Staffs()->Column(1, 20)->Left, c->Staffs()->KeySignatures[1]->RightEdge);
  bar->setValue(0);
  EXPECT_TRUE(c->Staffs()->Column(1, 1)->Shown);
  // Fewer notes fit: the bar goes away.
  c->RebuildStaves(1, 6, false);
  EXPECT_EQ(c->ScrollBar(), nullptr);
}


TEST(MeloCadre, ScreenshotWithAWrittenMelodyInBothLanguages) {
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    Window win(QSize(1000, 560));
    win.w.setAutoFillBackground(true);
    QPalette pal = win.w.palette();
    pal.setColor(QPalette::Window, QColor(0xD8, 0xDC, 0xE6));
    win.w.setPalette(pal);
    TMeloCadre* c = Single(win, 10, true);
    c->MonoEngine()->ScaleKind = 1;
    c->ShowScaleLabel(true);
    c->SetStatCaptions("12", "3", "2", "17");
    const int notes[10] = {67, 72, 71, 69, 67, 65, 64, 62, 55, 48};
    // Only the first eight notes are written, which leaves column 9 free for the hovering head and
    // column 10 for a muted LED.
    for (int n = 1; n <= 8; ++n) Write(c, 1, n, notes[n - 1]);
    c->MonoEngine()->MelodyNotes = {0, 67, 72, 71, 69, 67, 65, 64, 62, 55, 48};
    for (int n = 1; n <= 8; ++n) c->MonoEngine()->Entered[n] = true;
    TCantabo::TNoteFlags right{};
    // The flags are set by hand: 4 and 7 match the melody but are left out, so the picture shows
    // both LED colours.
    for (int n : {1, 2, 3, 5, 6, 8}) right[n] = true;
    c->MarkAnswer(right);
    SendWindowMessage(HandleOf(c->Strip(1)), kLedLeftButtonDown, 10, (1 << 16) | 9);
    Hover(c, 2, 9, 55);
    win.w.show();
    SaveShot(win.w.grab(QRect(0, c->y(), c->width(), c->height())).toImage(), language == 1 ? "melody_canvas_en.png" : "melody_canvas_fr.png");
  }
}

TEST(MeloCadre, ScreenshotOfThreeVoices) {
  Window win(QSize(1000, 620));
  win.canvas = TMeloCadre::CreateVoices(&win.w, 3, 8, 2, 2, {}, {2, 8, 0, 3});
  TMeloCadre* c = win.canvas;
  c->SetColourScheme(3);
  // The first row is empty so that the index equals the voice number.
  const int voices[4][8] = {{}, {76, 74, 72, 71, 72, 74, 76, 77}, {67, 67, 64, 62, 64, 65, 67, 69}, {48, 43, 45, 43, 48, 50, 48, 41}};
  for (int v = 1; v <= 3; ++v)
    for (int n = 1; n <= 8; ++n) ASSERT_EQ(c->Staffs()->PlaceNoteOnStaff(voices[v][n - 1], v, n), 0);
  win.w.show();
  SaveShot(win.w.grab(QRect(0, c->y(), c->width(), c->height())).toImage(), "melody_canvas_voices_fr.png");
  EXPECT_EQ(c->Staffs()->ClefKind(2), 3);
}

// ---------------------------------------------------------------- playback

TEST(MeloCadrePlayback, LedsFollowAReplayAndTheEndGoesToTheWindow) {
  Window win;
  TMeloCadre* c = Single(win);
  // A static flag shared by the canvases; while it is set a replay would not drive the LEDs, so
  // the test fixes its value and leaves it false.
  TMeloCadre::PlayerFeedbackMuted = false;
  c->PlayedFrom = 3;
  // The player counts from 1 within the replay: its note 1 is column PlayedFrom + 1 - 1 = 3, its
  // note 2 column 4.
  SendWindowMessage(c->Handle, MsgPlayerNote, 1, 0);
  EXPECT_EQ(c->Strip(1)->Led(3)->Led()->LedColor, clYellow);
  SendWindowMessage(c->Handle, MsgPlayerNote, 2, 0);
  EXPECT_EQ(c->Strip(1)->Led(4)->Led()->LedColor, clYellow);
  EXPECT_NE(c->Strip(1)->Led(3)->Led()->LedColor, clYellow);
  c->MonoEngine()->NoteRight[4] = true;
  // The end takes the yellow off the last LED and gives it its result colour, and the message is
  // passed on to the window.
  SendWindowMessage(c->Handle, MsgPlayerEnd, 2, 0);
  EXPECT_EQ(c->Strip(1)->Led(4)->Led()->LedColor, clLime);
  EXPECT_EQ(win.Count(MsgPlayerEnd), 1);
  EXPECT_TRUE(c->WaitingForStart);
  // A tuning-fork click stops the LEDs following.
  c->ForkClicked(0);
  SendWindowMessage(c->Handle, MsgPlayerNote, 1, 0);
  EXPECT_EQ(c->NotesSounded, 0);
  TMeloCadre::PlayerFeedbackMuted = false;
}

// Timers run inside the virtual clock's advance: time moves 1 ms at a time,
// with the interface thread's events handled in between.
template <typename Done>
void RunUntil(TVirtualClock& clock, Done done, int64_t limitMs) {
  // The limit is a time on the clock, not a duration from now. Reaching it ends the loop without a
  // failure, so the caller has to check the state itself.
  while (!done() && clock.NowMicros() < limitMs * 1000) {
    QCoreApplication::processEvents();
    clock.AdvanceMs(1);
  }
  QCoreApplication::processEvents();
}

// Provides the MIDI output handle, a global, for the length of one test, and the virtual clock
// that drives the tick timers.
class Reading : public ::testing::Test {
protected:
  void SetUp() override {
    const TOpenResult r = OpenMidiOut(0);
    MidiOutHandle = r.handle;
  }
  void TearDown() override {
    MidiOutClose(MidiOutHandle.load());
    MidiOutHandle = 0;
  }
  // Each note is put in two places: on the model staff, which the pupil reads, and in the engine
  // at index i + 1, as notes count from 1.
  TMeloCadre* Model(Window& win, int answerMode, std::vector<int> notes) {
    TMeloCadre* c = TMeloCadre::CreateReading(&win.w, static_cast<int>(notes.size()), 3, 3, {}, 2, answerMode);
    win.canvas = c;
    for (size_t i = 0; i < notes.size(); ++i) {
      c->Staffs()->PlaceNoteOnStaff(notes[i], 1, static_cast<int>(i + 1));
      c->MonoEngine()->MelodyNotes[i + 1] = static_cast<uint8_t>(notes[i]);
    }
    c->SetTempo(120);
    return c;
  }
  TVirtualClock clock_;
};

std::vector<std::pair<uint32_t, int64_t>> NoteOnsOnChannel7() {
  std::vector<std::pair<uint32_t, int64_t>> out;
  // 0x96 is a note on for channel index 6, the seventh; other messages, note offs included, are
  // left out. Each entry is the note and its time in milliseconds.
  for (auto [m, t] : testing::TimedMessages(*Recorder(0)))
    if ((m & 0xFF) == 0x96) out.push_back({(m >> 8) & 0x7F, t});
  return out;
}

// The model and the answer are two staves one above the other, not parts
// that sound together: no bracket, no system line joins them, and neither
// opens with a bar line. One melody on treble and bass keeps its brace.
TEST_F(Reading, TheModelAndTheAnswerStandApart) {
  for (const bool reading : {true, false}) {
    Window win;
    TMeloCadre* c = reading ? Model(win, 3, {60, 62, 64}) : Single(win, 3, true);
    win.w.show();
    c->show();
    QCoreApplication::processEvents();
    TStaffs& sys = *c->Staffs();
    ASSERT_EQ(sys.StaffCount(), 2);
    if (!reading) {
      ASSERT_NE(sys.Mark, nullptr);
      EXPECT_EQ(sys.Mark->Kind, TSystemMark::TKind::Brace);
      continue;
    }
    EXPECT_EQ(sys.Mark, nullptr);
    for (int s = 1; s <= 2; ++s) EXPECT_EQ(sys.OpeningSegments[s]->BarKind, 0) << s;
    // Nothing of the line colour between the two staves, left of the clefs.
    const QImage image = c->grab().toImage();
    const int u = sys.Interline();
    const QPoint top = sys.OpeningSegments[1]->mapTo(c, QPoint(0, 0));
    // The strip starts 4 pixels below the bottom line of the first staff, which is 4 interlines
    // under its top, and ends 4 pixels above the second staff. The remaining terms convert to
    // canvas coordinates.
    const int from = sys.StaffTop[1] + 4 * u + 4 - sys.OpeningSegments[1]->y() + top.y();
    const int to = sys.StaffTop[2] - 4 - sys.OpeningSegments[1]->y() + top.y();
    // An empty strip would pass the ink count without having looked at anything.
    ASSERT_LT(from, to);
    int ink = 0;
    for (int x = 0; x < sys.Clefs[1]->mapTo(c, QPoint(0, 0)).x(); ++x)
      for (int y = from; y < to; ++y) ink += image.pixelColor(x, y) == sys.LineColour;
    EXPECT_EQ(ink, 0);
  }
}

TEST_F(Reading, KeyboardRunCountsInClicksEachNoteAndAsksForTheCorrection) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62, 64});
  EXPECT_EQ(c->TickPeriod, 250);
  Recorder(0)->Clear();
  c->StartPlay();
  RunUntil(clock_, [&] { return win.Count(WM_EXERCISEBUTTON) > 0; }, 10000);
  const auto ons = NoteOnsOnChannel7();
  ASSERT_EQ(ons.size(), 7u);  // four count-in notes, three clicks
  // With a period of 250 ms a tick takes two timer calls, one to move on and one to sound, so
  // notes fall every 500 ms: four of the count-in, then a click for each of the three model notes.
  const int64_t expected[7] = {500, 1000, 1500, 2000, 2500, 3000, 3500};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ons[i].second, expected[i]) << i;
  EXPECT_EQ(ons[4].first, 50u);  // the click
  for (int i = 0; i < 4; ++i) EXPECT_NE(ons[i].first, 50u);
  // One past the last note, which is the state a finished run stays in.
  EXPECT_EQ(c->TickIndex, 4);
  EXPECT_FALSE(c->Playing);
  // Two periods after the end the canvas waits for a gesture again.
  RunUntil(clock_, [&] { return c->WaitingForStart.load(); }, 12000);
  EXPECT_TRUE(c->WaitingForStart);
}

TEST_F(Reading, WithTheSoftwareSynthesiserTheMidiOutputStaysQuiet) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62});
  c->SetSoftSynth(true, 90, 90);
  // The synthesiser pointer stays null where no audio output can be opened, and then there is
  // nothing to test.
  if (!c->SoftSynth) GTEST_SKIP() << "no audio output";
  Recorder(0)->Clear();
  c->StartPlay();
  RunUntil(clock_, [&] { return win.Count(WM_EXERCISEBUTTON) > 0; }, 10000);
  EXPECT_TRUE(NoteOnsOnChannel7().empty());
  c->SetSoftSynth(false, 90, 90);
  EXPECT_EQ(c->SoftSynth, nullptr);
}

TEST_F(Reading, NotesPlayedOnTheKeyboardAreWrittenAtTheirTick) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62, 64});
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  ASSERT_FALSE(c->MidiInputs.empty());
  c->StartPlay();
  // The tick index picks the column for a played note, so the key is sent while the run stands at
  // that tick.
  RunUntil(clock_, [&] { return c->TickIndex == 1; }, 10000);
  keyboard->Inject(0x503C90);  // C4: right
  keyboard->Flush();
  RunUntil(clock_, [&] { return c->TickIndex == 2; }, 10000);
  keyboard->Inject(0x504190);  // F4: wrong
  keyboard->Flush();
  RunUntil(clock_, [&] { return win.Count(WM_EXERCISEBUTTON) > 0; }, 10000);
  EXPECT_EQ(Written(c, 2, 1), 60);
  EXPECT_EQ(Written(c, 2, 2), 65);
  // Nothing was played at the third tick, so the answer staff, row 2, stays empty there.
  EXPECT_EQ(Written(c, 2, 3), 0);
  c->StopPlay();
}

TEST_F(Reading, GesturesBeforeTheRunPressNextOrStart) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62});
  int next = 0, start = 0;
  c->Hooks.NextButtonClick = [&] { ++next; };
  c->Hooks.StartByVoice = [&] { ++start; };
  struct Case {
    int a, b;
    int next, start;
  } cases[] = {{60, 65, 1, 0}, {60, 64, 0, 0}, {60, 0, 0, 1}};
  for (const Case& k : cases) {
    next = start = 0;
    // Set again for each case, because notes count as gestures while the canvas waits for a start.
    c->WaitingForStart = true;
    SendWindowMessage(c->Handle, MsgMidiInput, 0, 0x500090 | (k.a << 8));
    if (k.b) SendWindowMessage(c->Handle, MsgMidiInput, 0, 0x500090 | (k.b << 8));
    // Lets 700 ms of virtual time pass, so that a lone note has time to turn out to have no
    // successor.
    const int64_t until = clock_.NowMicros() / 1000 + 700;
    RunUntil(clock_, [&] { return clock_.NowMicros() / 1000 >= until; }, until + 100);
    EXPECT_EQ(next, k.next) << k.a << " " << k.b;
    EXPECT_EQ(start, k.start) << k.a << " " << k.b;
  }
}

TEST_F(Reading, SungNotesGoToTheCurrentColumnAndAfterTheEndToTheLast) {
  Window win;
  TMeloCadre* c = Model(win, 4, {60, 62, 64});
  EXPECT_EQ(c->TickPeriod, 500);
  c->Hooks.CommandState = [] { return 3; };
  c->StartPlay();
  RunUntil(clock_, [&] { return c->TickIndex == -2; }, 10000);
  // The tick index is -2 here, before the first column, so the sung note goes to column 1 instead
  // of being lost.
  SendWindowMessage(c->Handle, MsgPitchChanged, 59, 0);  // during the count-in: column 1
  EXPECT_EQ(Written(c, 2, 1), 59);
  RunUntil(clock_, [&] { return c->TickIndex == 2; }, 10000);
  SendWindowMessage(c->Handle, MsgPitchChanged, 62, 0);
  EXPECT_EQ(Written(c, 2, 2), 62);
  RunUntil(clock_, [&] { return win.Count(WM_EXERCISEBUTTON) > 0; }, 10000);
  // Cleared because the finished run goes back to waiting for a gesture; the test wants a late
  // pitch to count as an answer. The index is past the end by then and the note lands in the last
  // column, 3.
  c->WaitingForStart = false;
  SendWindowMessage(c->Handle, MsgPitchChanged, 64, 0);
  EXPECT_EQ(Written(c, 2, 3), 64);
}

// A rough measure of what is drawn. Use it to compare the same kind of widget, since the absolute
// number depends on the size and the drawing.
int DarkPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 80;
  return n;
}

TEST_F(Reading, MaskedModelNotesVanishBeforeTheirTurnAndComeBackAtTheEnd) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62, 64});
  win.w.show();
  TStaff* first = c->Staffs()->Column(1, 1)->Staff;
  TStaff* second = c->Staffs()->Column(1, 2)->Staff;
  const int shown = DarkPixels(first);
  c->MaskCount = 4;  // note 1 hides at count-in tick -2
  c->StartPlay();
  // Waiting for the half flag to clear as well makes sure that the sounding step of the tick,
  // where hiding takes place, is over.
  RunUntil(clock_, [&] { return c->TickIndex == -3 && !c->HalfTick; }, 10000);  // tick -3 sounded
  EXPECT_EQ(DarkPixels(first), shown);
  RunUntil(clock_, [&] { return c->TickIndex == -2 && !c->HalfTick; }, 10000);
  EXPECT_LT(DarkPixels(first), shown);
  // Only the first column is hidden so far; the second still shows its head.
  EXPECT_GT(DarkPixels(second), DarkPixels(first));
  // Played right while hidden: still compared with the model.
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  RunUntil(clock_, [&] { return c->TickIndex == 1; }, 10000);
  keyboard->Inject(0x503C90);
  keyboard->Flush();
  RunUntil(clock_, [&] { return win.Count(WM_EXERCISEBUTTON) > 0; }, 10000);
  EXPECT_EQ(Written(c, 2, 1), 60);
  // Masking affects the drawing alone: the column keeps its note, which is why the answer could
  // still be compared.
  EXPECT_EQ(c->Staffs()->Column(1, 1)->NoteOfColumn(), 60);
  EXPECT_GE(DarkPixels(first), shown);
}

TEST_F(Reading, ScreenshotOfAKeyboardRunDuringTheCountIn) {
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    Window win(QSize(1000, 560));
    TMeloCadre* c = Model(win, 3, {60, 62, 64, 65, 67, 65, 64, 62});
    c->Relabel();
    win.w.show();
    c->StartPlay();
    // Tick -1 is the third of the count-in, so slots up to 3 are shown and the fourth is still to
    // come.
    RunUntil(clock_, [&] { return c->TickIndex == -1 && !c->HalfTick; }, 10000);
    EXPECT_TRUE(c->CountIn()->SlotShown[3]);
    EXPECT_FALSE(c->CountIn()->SlotShown[4]);
    SaveShot(win.w.grab(QRect(0, c->y(), c->width(), c->height())).toImage(),
             language == 1 ? "melody_canvas_reading_en.png" : "melody_canvas_reading_fr.png");
    c->StopPlay();
  }
}

TEST_F(Reading, StopDuringTheCountInSilencesItAndResetsTheFigures) {
  Window win;
  TMeloCadre* c = Model(win, 3, {60, 62, 64});
  c->StartPlay();
  RunUntil(clock_, [&] { return c->TickIndex == -2 && !c->HalfTick; }, 10000);
  ASSERT_TRUE(c->CountIn()->SlotShown[1]);
  // Cleared just before the stop, so the first message below comes from StopPlay() itself. It must
  // be the release of the sounding count-in note, which would otherwise hang.
  Recorder(0)->Clear();
  c->StopPlay();
  const auto msgs = Recorder(0)->Messages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0] & 0xFF, 0x86u);  // the count-in note off
  EXPECT_EQ(c->CountIn()->Figure, 4);
  EXPECT_FALSE(c->CountIn()->SlotShown[1]);
  // Stopping does not make the canvas ready at once: the flag comes back only as the clock runs
  // on.
  EXPECT_FALSE(c->WaitingForStart);
  RunUntil(clock_, [&] { return c->WaitingForStart.load(); }, 10000);
  EXPECT_TRUE(c->WaitingForStart);
}

// A voice-like tone with a few harmonics (note 0: silence), as the capture source.
TCaptureGenerator Singer(std::vector<std::pair<double, double>> parts) {
  // The sample position is behind a shared pointer because the generator is a copyable function
  // object: copies go on from the same sample instead of starting over.
  auto position = std::make_shared<int64_t>(0);
  return [parts, position](float* out, int count, int rate) {
    for (int i = 0; i < count; ++i, ++*position) {
      // The time is reduced by the length of each part passed, so it counts from the start of the
      // current part. Once the parts are used up, the value stays 0 and the source is silent.
      double t = double(*position) / rate;
      double value = 0;
      for (const auto& [note, seconds] : parts) {
        if (t < seconds) {
          if (note > 0) {
            const double phase = 2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12) * t;
            // The amplitudes add up to 0.8 at most, so the samples stay inside -1..1 without
            // clipping.
            value = 0.5 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
          }
          break;
        }
        t -= seconds;
      }
      out[i] = static_cast<float>(value);
    }
  };
}

TEST(SungReading, TheSungPitchDetectorWritesTheNoteInTheAnswerColumn) {
  SetTuningSystem(0);
  SetCaptureSource(Singer({{0, 0.3}, {62, 1.0}, {0, 5}}), 4.0, true);
  Window win;
  TMeloCadre* c = TMeloCadre::CreateReading(&win.w, 3, 3, 3, {}, 2, 4);
  win.canvas = c;
  // Places 60, 62 and 64 on the model staff; the voice sings 62, the second of them.
  for (int n = 1; n <= 3; ++n) c->Staffs()->PlaceNoteOnStaff(58 + 2 * n, 1, n);
  // The canvas is the detector's window: it answers its analysis requests.
  TWaveToMidiControl* d = AcquireWaveToMidi(c, KeptDXSound, KeptCaptureStream, KeptInputFilter);
  ASSERT_TRUE(d && d->HasCapture());
  c->PitchDetector = d;
  // No run is started, so the tick index is set by hand to choose the column.
  c->TickIndex = 2;  // the second note of a run
  QElapsedTimer t;
  t.start();
  while (Written(c, 2, 2) == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(Written(c, 2, 2), 62);
  EXPECT_EQ(Written(c, 2, 1), 0);
  // The canvas must let go of the detector before the shared one is released, and the capture
  // objects it used are freed after that.
  c->PitchDetector = nullptr;
  while (SharedWaveToMidi()) ReleaseWaveToMidi();
  FreeKeptCaptureObjects();
  SetTuningSystem(2);
}

}  // namespace
}  // namespace vocaris
