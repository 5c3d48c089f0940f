/*
 * Checks the rules that turn staff positions, steps and notes into one another, then drives
 * TForm_Ambitus with simulated moves and clicks. Steps count the white keys from 1 (note 21) to 52
 * (note 108), while the engine holds semitone note numbers, so a limit goes from step to note and,
 * outside instrumental mode, is fitted to the scale before the engine gets it. The fixture's
 * engine and fake owner outlive the dialogs, and a virtual clock lets pointed notes sound without
 * real waiting. Results are read from the engine, the owner's recorded calls and messages, and the
 * sound recorder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/tests/range_staves_check.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_range_dialog.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using namespace range_rules;
using testing::TRecordedMessage;

// Positions grow downwards while steps grow upwards: treble position 10 is step 44, bass position
// 16 is step 10. Step 24 (note 60) belongs to both staves, as the last treble position and the
// first bass one.
TEST(MelodyRangeRules, TheStavesCoverTheKeyboardAndPositionsComeBack) {
  EXPECT_EQ(StepOfPosition(true, kFirstPosition), 52);  // C8
  EXPECT_EQ(StepOfPosition(true, kLastTreblePosition), 24);
  EXPECT_EQ(StepOfPosition(false, kFirstPosition), 24);
  EXPECT_EQ(StepOfPosition(false, 16), 10);  // C2
  EXPECT_EQ(StepOfPosition(false, kLastBassPosition), 1);
  // StepOnTreble settles which staff writes a step, so the round trip must also hold for the
  // shared step 24.
  for (int step = 1; step <= 52; ++step)
    EXPECT_EQ(StepOfPosition(StepOnTreble(step), PositionOfStep(step)), step) << step;
}

TEST(MelodyRangeRules, InstrumentsAndInstrumentalRanges) {
  ASSERT_EQ(Instruments().size(), 15u);
  EXPECT_EQ(Instruments()[0].Low, 21);
  EXPECT_EQ(Instruments()[14].High, 84);
  EXPECT_EQ(InstrumentalRange(24, 31), (TNoteRange{60, 72}));
  EXPECT_EQ(InstrumentalRange(24, 24), (TNoteRange{60, 61}));  // one note: the high one rises
  EXPECT_EQ(InstrumentalRange(52, 52), (TNoteRange{107, 108}));  // ... unless at 96 or above
}

// The low limit rises and the high one falls to a scale note: 61..70 becomes 62..69 in C major.
// When fewer than two notes would remain, the range is widened: 61..61 becomes 62..64, but
// 100..100 grows downwards to 98..100.
TEST(MelodyRangeRules, RangesSnapInwardsToTheScaleAndKeepTwoNotes) {
  TJustavo e;  // C major over the keyboard
  const struct {
    int low, high;
    TNoteRange snapped;
  } cases[] = {
      {21, 108, {21, 108}}, {61, 70, {62, 69}}, {60, 60, {60, 62}}, {61, 61, {62, 64}},
      {66, 66, {67, 69}},   {100, 100, {98, 100}}, {97, 97, {96, 98}},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapRangeToScale(e, c.low, c.high), c.snapped) << c.low << ".." << c.high;
}

// Stands in for the window that opens the dialog and keeps what the dialog hands over. Its handle
// is that of the test window, so messages to the owner can be taken from there.
class FakeRangeOwner : public TMelodyRangeOwner {
public:
  WindowHandle Handle() const override { return window.handle; }
  void SetRangeWord(uint16_t range) override { rangeWord = range; }
  void SetInstrumentalRange(uint8_t low, uint8_t high) override { instrumental = {low, high}; }
  // The polyphonic test expects this 3 to arrive in the engine's Overlap.
  uint8_t VoiceOverlap() const override { return 3; }
  void EnableRangeItem() override { ++enabled; }
  // Decides whether the owner is sent MsgDialogOpened; a test flips it between two dialogs to see
  // both outcomes.
  bool ReceivesDialogOpened() const override { return intonation; }
  bool intonation = false;
  testing::TTestWindow window;
  // Low note in the low byte, high note in the high byte. It stays 0 until a range is applied, so
  // 0 proves that nothing was handed over.
  uint16_t rangeWord = 0;
  TNoteRange instrumental;
  int enabled = 0;
};

class MelodyRange : public ::testing::Test {
protected:
  // 48 and 79 are white keys (steps 17 and 35), so they match a step exactly. 64 differs from the
  // notes the tests point at, which makes its return after a cancel visible.
  void SetUp() override {
    engine.RangeLow = 48;
    engine.RangeHigh = 79;
    engine.CurrentNote = 64;
  }
  // The language is global and the last test leaves it at 1, which would carry over into later
  // tests of the same process.
  void TearDown() override { InterfaceLanguage = 0; }
  // Tries the rows from the top and returns the first whose rounded distance gives the position,
  // or -1 when no row of the widget does.
  static int YOf(const TStaff* s, int position) {
    for (int y = 0; y < s->height(); ++y)
      if (Round((y - s->HalfInterline / 2) / (s->Interline / 2.0)) == position) return y;
    return -1;
  }
  // Keys are 9 pixels apart and 4 more reaches the middle of one, so key 29 is at x 265.
  static QPoint KeyPoint(int key) { return QPoint(9 * key + 4, 36); }
  // A message packs status, note and velocity from the low byte upwards: 0x403C90 starts note 60
  // (0x3C). Velocity 0 is left out because MIDI treats such a note-on as a note-off.
  static std::vector<int> NotesOn() {
    std::vector<int> notes;
    for (uint32_t m : testing::Recorder(0)->Messages())
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
    return notes;
  }
  // Lets the players run until `count` notes have begun.
  void RunPlayers(size_t count) { testing::RunUntil(clock, [&] { return NotesOn().size() >= count; }, 3000); }
  // Declared first, so it is constructed before the owner and engine and destroyed after them.
  TVirtualClock clock;
  FakeRangeOwner owner;
  TJustavo engine;
};

TEST_F(MelodyRange, OpensWithTheEnginesLimitsMarked) {
  TForm_Ambitus d(&owner, &engine);
  EXPECT_EQ(d.Keys.LowKey, NoteToDiatonicStepSharp(48));
  EXPECT_EQ(d.Keys.HighKey, NoteToDiatonicStepFlat(79));
  EXPECT_EQ(d.Panel3->text(), RangeNoteName(48));
  EXPECT_EQ(d.Panel4->text(), RangeNoteName(79));
  EXPECT_TRUE(d.LowBass->NoteVisible);     // C3 on the bass limit staff
  EXPECT_TRUE(d.HighTreble->NoteVisible);  // G5 on the treble one
  EXPECT_FALSE(d.LowTreble->NoteVisible || d.HighBass->NoteVisible);
  // Only the intonation window is told of the creation.
  EXPECT_TRUE(owner.window.Take().empty());
  owner.intonation = true;
  TForm_Ambitus d2(&owner, &engine);
  EXPECT_EQ(owner.window.Take(), (std::vector<TRecordedMessage>{{MsgDialogOpened, 0, d2.Handle()}}));
}

TEST_F(MelodyRange, PointingSoundsNamesAndLightsTheInstruments) {
  TForm_Ambitus d(&owner, &engine);
  // NotesOn counts from the last Clear, so the numbers given to RunPlayers below are running
  // totals, not notes per move.
  testing::Recorder(0)->Clear();
  testing::Move(d.TrebleStaff, QPointF(20, YOf(d.TrebleStaff, 2)));
  EXPECT_EQ(d.Step, 52);
  EXPECT_EQ(engine.CurrentNote, 108);
  EXPECT_EQ(d.Panel2->text(), RangeNoteName(108));
  RunPlayers(1);
  EXPECT_TRUE(d.InstrumentSounds(0));   // piano
  EXPECT_FALSE(d.InstrumentSounds(1));  // violin
  testing::Move(d.BassStaff, QPointF(20, YOf(d.BassStaff, 16)));
  EXPECT_EQ(d.Step, 10);
  EXPECT_EQ(engine.CurrentNote, 36);
  RunPlayers(2);
  EXPECT_TRUE(d.InstrumentSounds(3));   // cello
  EXPECT_FALSE(d.InstrumentSounds(5));  // flute
  // Outside the positions that choose a step: nothing.
  testing::Move(d.BassStaff, QPointF(20, YOf(d.BassStaff, 26)));
  EXPECT_EQ(d.Step, 10);
  // The keyboard writes the note on the staves.
  testing::Move(d.Keyboard, KeyPoint(29));
  EXPECT_EQ(engine.CurrentNote, 69);
  EXPECT_TRUE(d.TrebleStaff->NoteVisible);
  EXPECT_FALSE(d.BassStaff->NoteVisible);
  testing::Move(d.Keyboard, QPointF(3, 30));  // the margin
  EXPECT_EQ(d.Step, 29);
  RunPlayers(3);
  // The extra time lets an unwanted fourth note appear. The exact list then shows that neither the
  // move outside the positions nor the one on the margin made a sound.
  clock.AdvanceMs(20);
  EXPECT_EQ(NotesOn(), (std::vector<int>{108, 36, 69}));
}

// The first click of a button clears its limit (left for low, right for high) and the next one
// sets it to the pointed step. Step 40 is refused as low limit because the high one is still 35,
// and the limit stays cleared until step 20 is clicked.
TEST_F(MelodyRange, ClicksChangeALimitInTwoStepsWithoutCrossing) {
  TForm_Ambitus d(&owner, &engine);
  testing::Move(d.Keyboard, KeyPoint(40));
  testing::Click(d.Keyboard, KeyPoint(40), Qt::LeftButton);  // clears the low limit
  EXPECT_FALSE(d.Keys.LowSet);
  EXPECT_TRUE(d.Panel3->text().isEmpty());
  testing::Click(d.Keyboard, KeyPoint(40), Qt::LeftButton);  // above the high limit: refused
  EXPECT_FALSE(d.Keys.LowSet);
  testing::Move(d.Keyboard, KeyPoint(20));
  testing::Click(d.Keyboard, KeyPoint(20), Qt::LeftButton);
  EXPECT_EQ(d.Keys.LowKey, 20);
  EXPECT_EQ(d.Panel3->text(), RangeNoteName(DiatonicStepToNote(20)));
  EXPECT_TRUE(d.LowBass->NoteVisible);
  testing::Move(d.TrebleStaff, QPointF(20, YOf(d.TrebleStaff, 10)));  // step 44
  // The same two clicks work from a staff; step 44 is above the low limit 20, so it is accepted.
  testing::Click(d.TrebleStaff, QPointF(20, YOf(d.TrebleStaff, 10)), Qt::RightButton);
  testing::Click(d.TrebleStaff, QPointF(20, YOf(d.TrebleStaff, 10)), Qt::RightButton);
  EXPECT_EQ(d.Keys.HighKey, 44);
  EXPECT_TRUE(d.HighTreble->NoteVisible);
}

// A cleared limit falls back to its end of the keyboard. 21 and 108 are both in C major, so the
// scale leaves them alone, and the word is 21 + 108 * 256 = 27669.
TEST_F(MelodyRange, ApplyWithoutLimitsGivesTheWholeKeyboardSnappedToTheScale) {
  TForm_Ambitus d(&owner, &engine);
  d.ClickLimit(Qt::LeftButton);
  d.ClickLimit(Qt::RightButton);
  testing::Click(d.BitBtnAppliquer);
  EXPECT_EQ(d.result(), 3);
  EXPECT_EQ(engine.RangeLow, 21);
  EXPECT_EQ(engine.RangeHigh, 108);
  EXPECT_EQ(owner.rangeWord, 21 + 108 * 256);
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.window.Take().back(), (TRecordedMessage{MsgChildClosed, 4, 0}));
}

// Step 24 twice gives 60..60, which grows to 60..62 in C major. These notes are 2 semitones apart,
// so intervals of 3 to 24 semitones cannot fit and their weights must be 0.
TEST_F(MelodyRange, ANarrowRangeClosesTheWiderIntervals) {
  TForm_Ambitus d(&owner, &engine);
  d.Keys.LowKey = d.Keys.HighKey = 24;  // one note: C4
  d.BitBtnAppliquerClick();
  EXPECT_EQ(engine.RangeLow, 60);
  EXPECT_EQ(engine.RangeHigh, 62);
  for (int i = 3; i <= 24; ++i) EXPECT_EQ(engine.IntervalWeights[static_cast<size_t>(i)], 0) << i;
  EXPECT_GT(engine.IntervalWeights[2], 0);
  EXPECT_EQ(owner.rangeWord, 60 + 62 * 256);
}

// The third constructor argument selects instrumental mode. The same equal steps as in the test
// above now give 60..61 instead of 60..62, and the result goes to SetInstrumentalRange alone.
TEST_F(MelodyRange, InstrumentalModeGivesTheRangeUnsnappedToTheWindow) {
  TForm_Ambitus d(&owner, &engine, true);
  d.Keys.LowKey = 24;
  d.Keys.HighKey = 24;
  d.BitBtnAppliquerClick();
  EXPECT_EQ(owner.instrumental, (TNoteRange{60, 61}));
  EXPECT_EQ(engine.RangeLow, 48);  // the engine is the window's business here
  EXPECT_EQ(owner.rangeWord, 0);
}

TEST_F(MelodyRange, CancelKeepsTheRangeAndTriesTheSavedNote) {
  TForm_Ambitus d(&owner, &engine);
  testing::Move(d.Keyboard, KeyPoint(40));
  d.ClickLimit(Qt::RightButton);
  testing::Click(d.BitBtnAnnuler);
  EXPECT_EQ(engine.RangeLow, 48);
  EXPECT_EQ(engine.RangeHigh, 79);
  EXPECT_EQ(engine.CurrentNote, 64);
  EXPECT_EQ(owner.rangeWord, 0);
  QEvent deactivate(QEvent::WindowDeactivate);
  TForm_Ambitus d2(&owner, &engine);
  QCoreApplication::sendEvent(&d2, &deactivate);
  // The counter is not reset between the two dialogs, so 1 is the total for both.
  EXPECT_EQ(owner.enabled, 1);
}

// Voices are numbered from 1. The first one's Program is borrowed while the dialog is active, and
// the inner scope ends the dialog so that the return of program 7 can be checked while the engine
// still lives.
TEST_F(MelodyRange, PolyphonicVoicesGetTheNewRangeAndMoveInsideIt) {
  TPolyCantabo poly(2);
  poly.RangeLow = 48;
  poly.RangeHigh = 84;
  poly.SetRange(static_cast<uint16_t>(48 | (84 << 8)), 0);
  poly.ReferenceInstrument = 20;
  poly.VoiceNoteObjects[1]->Program = 7;
  {
    TForm_Ambitus d(&owner, &poly);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&d, &activate);
    EXPECT_EQ(owner.window.Take(), (std::vector<TRecordedMessage>{{MsgExerciseTakeOver, 0, 0}}));
    EXPECT_EQ(poly.VoiceNoteObjects[1]->Program, 20);  // pointed notes sound with the reference instrument
    d.Keys.LowKey = NoteToDiatonicStepSharp(55);
    d.Keys.HighKey = NoteToDiatonicStepFlat(79);
    d.BitBtnAppliquerClick();
    EXPECT_EQ(poly.RangeLow, 55);
    EXPECT_EQ(poly.RangeHigh, 79);
    EXPECT_EQ(poly.Overlap, 3);  // the owner's overlap
    EXPECT_EQ(poly.VoiceHigh[1], 79);
  }
  EXPECT_EQ(poly.VoiceNoteObjects[1]->Program, 7);
  // The comparisons are strict: after the change a voice's note may not sit on either limit.
  for (int v = 1; v <= 2; ++v) {
    EXPECT_GT(poly.VoiceCurrentNote[static_cast<size_t>(v)], poly.VoiceLow[static_cast<size_t>(v)]) << v;
    EXPECT_LT(poly.VoiceCurrentNote[static_cast<size_t>(v)], poly.VoiceHigh[static_cast<size_t>(v)]) << v;
  }
}

TEST_F(MelodyRange, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  TForm_Ambitus d(&owner, &engine);
  d.show();
  testing::Move(d.Keyboard, KeyPoint(33));
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    AnnounceLanguageChange(&d);
    EXPECT_EQ(d.windowTitle(), GetMessageText(249));
    EXPECT_EQ(d.InstrumentLabels[2]->text(), GetMessageText(101));
    EXPECT_EQ(d.BitBtnAppliquer->Caption(), GetMessageText(350));
    // sizeHint is the room the text needs, so a text too long in either language fails here.
    for (QLabel* l : d.findChildren<QLabel*>()) EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
    for (TShapedButton* b : {d.BitBtnTechno, d.BitBtnTheoria, d.BitBtnAnnuler, d.BitBtnAppliquer})
      EXPECT_LE(QFontMetrics(b->Font()).horizontalAdvance(b->Caption()) + 40, b->width()) << b->Caption().toStdString();
    EXPECT_LE(d.Keyboard->geometry().right(), d.width());
    // A failed ASSERT leaves only the helper it stands in; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(testing::ExpectGrandStaff(&d, d));
    d.grab().save(testing::ScreenshotPath(QString("melody_range_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
