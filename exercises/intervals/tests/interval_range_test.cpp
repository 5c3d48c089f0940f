/*
 * Tests the range dialog of the interval exercise, from its number rules up to its pixels and
 * sounds. Plain tests feed notes and keys to the naming, rounding and limit rules. The fixture
 * tests put a real dialog on a FakeOwner, drive it with mouse and buttons, and read back its key
 * state, labels, colours, MIDI output and the messages its owner received. Two numberings meet
 * here: MIDI notes 21 to 108, and white keys 1 to 52 counted from A0. Limits change inside the
 * dialog first and reach owner and engine when applied. Notes sound on a virtual clock, which a
 * test must run forward to hear them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/intervals/interval_window_link.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/mm_timer.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;

TEST(RangeRules, NotesAreNamedWithTheirOctaveAndThereIsNoOctaveZero) {
  const struct {
    int note, octave;
  } cases[] = {{21, -2}, {23, -2}, {24, -1}, {35, -1}, {36, 1}, {40, 1}, {59, 2}, {60, 3}, {84, 5}, {108, 7}};
  // The French numbers follow note / 12 - 2 from note 36 up and lie one lower below it, which
  // skips zero: 60 gives 5 - 2 = 3, while 35 gives 2 - 2 = 0 and so becomes -1.
  for (const auto& c : cases) {
    EXPECT_EQ(RangeOctave(c.note), c.octave) << c.note;
    EXPECT_EQ(RangeNoteName(c.note), PitchClassName(c.note % 12).left(9) + " " + QString::number(c.octave));
  }
  // English readers number octaves from C with middle C in octave 4.
  LanguageGuard english(1);
  // English numbers are note / 12 - 1 with no gap, so 59 gives 4 - 1 = 3 and 21 gives 0.
  for (const auto& [note, octave] : {std::pair{21, 0}, {24, 1}, {59, 3}, {60, 4}, {108, 8}})
    EXPECT_EQ(RangeOctave(note), octave) << note;
}

// White keys count from 1 at A0 (note 21) to 52 at C8 (note 108). A black note has no number of
// its own, so the low limit takes the white key below and the high limit the one above; the range
// can widen but never lose a note.
TEST(RangeRules, LimitsTakeBlackKeysOutwardsOntoTheWhiteKeys) {
  const struct {
    int note;
    uint8_t lowKey, highKey;
  } cases[] = {
      {21, 1, 1},    {22, 1, 2},    {24, 3, 3},   {40, 12, 12},
      {42, 13, 14},  // F sharp: F below, G above
      {70, 29, 30},  // B flat: A below, B above
      {84, 38, 38},  {106, 50, 51}, {107, 51, 51}, {108, 52, 52},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LowLimitKey(c.note), c.lowKey) << c.note;
    EXPECT_EQ(HighLimitKey(c.note), c.highKey) << c.note;
  }
}

TEST(RangeRules, EachButtonFirstClearsItsLimitThenSetsItWithoutCrossingTheOther) {
  TRangeKeys k;
  k.Open(40, 84);
  EXPECT_EQ(k.LowKey, 12);
  EXPECT_EQ(k.HighKey, 38);
  EXPECT_TRUE(k.LowSet && k.HighSet);

  // The first click clears the mark wherever it lands: key 20 is a valid limit here, yet it is not
  // taken until a second click.
  EXPECT_TRUE(k.ClickLow(20));  // only removes the old mark
  EXPECT_FALSE(k.LowSet);
  EXPECT_EQ(k.LowKey, kNoLowKey);
  // With the high limit on key 38, a low limit must lie from 1 to 37. A refused click returns
  // false and leaves the limit cleared.
  EXPECT_FALSE(k.ClickLow(40));  // above the high limit
  EXPECT_FALSE(k.ClickLow(38));  // on it
  EXPECT_FALSE(k.ClickLow(0));   // no key
  EXPECT_FALSE(k.LowSet);
  EXPECT_TRUE(k.ClickLow(20));
  EXPECT_EQ(k.LowKey, 20);

  // Key 5 lies below the low limit 20, but that does not matter for a click that only clears.
  EXPECT_TRUE(k.ClickHigh(5));
  EXPECT_EQ(k.HighKey, kNoHighKey);
  EXPECT_FALSE(k.ClickHigh(20));
  EXPECT_FALSE(k.ClickHigh(10));
  // Key 53 is past the last white key, 52, so it is refused even though it lies above the low
  // limit.
  EXPECT_FALSE(k.ClickHigh(53));
  EXPECT_TRUE(k.ClickHigh(52));
  EXPECT_EQ(k.HighKey, 52);
  EXPECT_TRUE(k.HighSet);
}

TEST(RangeRules, AppliedRangesUseTheKeyboardEndsAndKeepTwoNotesAtLeast) {
  const struct {
    uint8_t lowKey, highKey;
    TRangeNotes want;
  } cases[] = {
      {kNoLowKey, kNoHighKey, {21, 108}},  // both removed: the whole keyboard
      {12, 38, {40, 84}},
      {kNoLowKey, 38, {21, 84}},
      {52, kNoHighKey, {107, 108}},  // the same key: a semitone below the high note
      {20, 20, {52, 53}},
      {kNoLowKey, 1, {21, 22}},  // at A0 the high note rises instead of going below the keyboard
  };
  // Fields are set directly, because clicks refuse equal limits such as 20 and 20. Key 20 is F3,
  // note 53, so that row keeps 53 as the high note and lowers the low one to 52.
  for (const auto& c : cases) {
    TRangeKeys k;
    k.LowKey = c.lowKey;
    k.HighKey = c.highKey;
    EXPECT_EQ(k.Applied(), c.want) << int(c.lowKey) << ".." << int(c.highKey);
  }
}

// The interval window as the range dialog sees it.
class FakeOwner : public TRangeOwner {
public:
  WindowHandle Handle() const override { return window.handle; }
  uint8_t RangeLowNote() const override { return low; }
  uint8_t RangeHighNote() const override { return high; }
  // Stores the notes and counts the call, but leaves the engine alone. Engine limits found changed
  // after applying were therefore set by the dialog.
  void SetRangeNotes(uint8_t l, uint8_t h) override {
    low = l;
    high = h;
    ++applied;
  }
  // Null once a test has reset the engine, which stands for an interval window without a table.
  TSpanivo* RangeEngine() override { return engine.get(); }
  void EnableRangeItem() override { ++itemEnabled; }

  // Its handle receives the dialog's messages; Take hands them over for comparison.
  testing::TTestWindow window;
  uint8_t low = 40, high = 84;
  int applied = 0, itemEnabled = 0;
  std::unique_ptr<TSpanivo> engine = std::make_unique<TSpanivo>(40, 84);
};

class RangeDialog : public ::testing::Test {
protected:
  // Runs before the members are destroyed, so the dialog goes while its owner and the clock still
  // exist. The QPointer is null if a test or the modal opening already freed the dialog, and
  // deleting null does nothing. The language is reset because the relabelling test ends in
  // English.
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  // The dialog is not modal here, so the test keeps control and can send it events. The fixture
  // keeps only the latest dialog: delete an earlier one before calling this again.
  TForm_Ambitus_Inter* Open() {
    dialog = new TForm_Ambitus_Inter(&owner);
    dialog->show();
    return dialog;
  }
  // The centre of a white key below the black keys.
  QPoint KeyPoint(int key) const { return QPoint(9 * key + 4, 36); }
  // Reads the dialog's drawn picture, not the screen, at a point that black keys do not cover.
  QColor KeyColour(int key) const { return dialog->Keyboard->Picture.pixelColor(KeyPoint(key)); }
  // A message packs the status in its low byte, then the note, then the velocity: 0x403C90 is a
  // note-on for 0x3C = 60. Note-ons of velocity 0 are left out because MIDI treats them as
  // note-offs.
  std::vector<int> NotesPlayed() {
    std::vector<int> notes;
    for (uint32_t m : testing::Recorder(0)->Messages())
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
    return notes;
  }
  TVirtualClock clock;
  FakeOwner owner;
  QPointer<TForm_Ambitus_Inter> dialog;
};

TEST_F(RangeDialog, OpensOnTheWindowsRangeWithBothLimitsMarkedAndNamed) {
  TForm_Ambitus_Inter* d = Open();
  d->activateWindow();
  QCoreApplication::processEvents();
  // Announced to the window, which takes the devices back when it activates.
  EXPECT_EQ(owner.window.Take(),
            (std::vector<TRecordedMessage>{{MsgDialogOpened, 0, d->Handle()}, {MsgExerciseTakeOver, 0, 0}}));
  EXPECT_EQ(d->Keys.LowKey, 12);
  EXPECT_EQ(d->Keys.HighKey, 38);
  EXPECT_EQ(d->Panel3->text(), RangeNoteName(40));
  EXPECT_TRUE(d->Panel3->text().endsWith(" 1"));
  EXPECT_TRUE(d->Panel4->text().endsWith(" 5"));
  EXPECT_FALSE(d->Panel4->text().contains("  "));  // the name and the octave one blank apart
  EXPECT_EQ(d->windowTitle(), GetMessageText(249));
  // Maroon low key, olive high key, white keys elsewhere.
  const QColor low = KeyColour(12), high = KeyColour(38), plain = KeyColour(20);
  // Channel thresholds tell the marks apart without fixing exact shades: maroon has little green,
  // olive has red and green but little blue, white has much blue.
  EXPECT_GT(low.red(), 100);
  EXPECT_LT(low.green(), 60);
  EXPECT_GT(high.red(), 100);
  EXPECT_GT(high.green(), 100);
  EXPECT_LT(high.blue(), 60);
  EXPECT_GT(plain.blue(), 230);
  // The width 477 is 53 * 9: a left margin counted as key 0, then 52 white keys of 9 pixels.
  EXPECT_EQ(d->Keyboard->geometry(), QRect(5, d->height() - 47, 477, 47));

  // A black-key range opens on the white keys outside it.
  owner.low = 42;
  owner.high = 70;
  // Never shown: the limits are already read from the owner when the dialog is constructed. Notes
  // 42 and 70 give keys 13 and 30.
  TForm_Ambitus_Inter other(&owner);
  EXPECT_EQ(other.Keys.LowKey, 13);
  EXPECT_EQ(other.Keys.HighKey, 30);
}

TEST_F(RangeDialog, HoveringAKeyPlaysAndNamesItsNoteAndLeavesTheQuestionAlone) {
  TForm_Ambitus_Inter* d = Open();
  TSpanivo& e = *owner.engine;
  // Recognisable values for the pending question, so that a hover playing its note through the
  // same engine would be noticed if it left them changed.
  e.SetBaseNote(50);
  e.SetCurrentInterval(7);
  testing::Recorder(0)->Clear();
  testing::Move(d->Keyboard, KeyPoint(24));  // C4
  EXPECT_EQ(d->HoverKey, 24);
  EXPECT_TRUE(d->Panel2->text().endsWith(" 3"));
  // The note comes only as the virtual clock runs, so the test drives the clock until one is
  // recorded.
  testing::RunUntil(clock, [&] { return !NotesPlayed().empty(); }, 2000);
  EXPECT_EQ(NotesPlayed(), std::vector<int>{60});
  EXPECT_EQ(e.BaseNote, 50);
  EXPECT_EQ(e.CurrentInterval, 7);
  const QColor hover = KeyColour(24);
  EXPECT_LT(hover.red(), 100);
  EXPECT_GT(hover.green(), 200);

  testing::Move(d->Keyboard, KeyPoint(1));  // A0
  EXPECT_TRUE(d->Panel2->text().endsWith(" -2"));
  EXPECT_EQ(d->PrevHoverKey, 24);
  EXPECT_GT(KeyColour(24).blue(), 230);  // white again

  // The left margin (key 0) and the same key again do nothing.
  testing::RunUntil(clock, [&] { return NotesPlayed().size() >= 2; }, 2000);
  // Cleared only after the A0 note has sounded; otherwise that late note would spoil the check for
  // silence below.
  testing::Recorder(0)->Clear();
  testing::Move(d->Keyboard, QPoint(3, 30));
  // x = 16 divided by 9 is key 1, the key already hovered; x = 3 above gives key 0.
  testing::Move(d->Keyboard, QPoint(9 + 7, 30));
  // Gives a wrongly started note time to come out before silence is checked.
  clock.AdvanceMs(500);
  QCoreApplication::processEvents();
  EXPECT_EQ(d->HoverKey, 1);
  EXPECT_TRUE(NotesPlayed().empty());
}

TEST_F(RangeDialog, ClicksChangeALimitInTwoStepsAndRefuseCrossingLimits) {
  TForm_Ambitus_Inter* d = Open();
  // Moves come before presses because a click acts on the hovered key.
  testing::Move(d->Keyboard, KeyPoint(40));
  testing::Press(d->Keyboard, KeyPoint(40));  // removes the low limit only
  EXPECT_FALSE(d->Keys.LowSet);
  EXPECT_TRUE(d->Panel3->text().isEmpty());
  EXPECT_GT(KeyColour(12).blue(), 230);
  testing::Press(d->Keyboard, KeyPoint(40));  // above the high limit: refused
  EXPECT_FALSE(d->Keys.LowSet);
  testing::Move(d->Keyboard, KeyPoint(17));
  testing::Press(d->Keyboard, KeyPoint(17));
  EXPECT_EQ(d->Keys.LowKey, 17);
  EXPECT_EQ(d->Panel3->text(), RangeNoteName(DiatonicStepToNote(17)));

  // The right button works on the high limit by the same two steps, so this press clears it
  // although key 17 lies below it.
  testing::Press(d->Keyboard, KeyPoint(17), Qt::RightButton);  // removes the high limit
  EXPECT_EQ(d->Keys.HighKey, kNoHighKey);
  EXPECT_TRUE(d->Panel4->text().isEmpty());
  testing::Press(d->Keyboard, KeyPoint(17), Qt::RightButton);  // on the low limit: refused
  EXPECT_FALSE(d->Keys.HighSet);
  testing::Move(d->Keyboard, KeyPoint(45));
  testing::Press(d->Keyboard, KeyPoint(45), Qt::RightButton);
  EXPECT_EQ(d->Keys.HighKey, 45);
  EXPECT_EQ(d->Panel4->text(), RangeNoteName(DiatonicStepToNote(45)));
}

TEST_F(RangeDialog, ApplyingGivesTheRangeToEngineAndWindowAndAsksANewQuestion) {
  TForm_Ambitus_Inter* d = Open();
  // Drops the messages of the opening, so that the list taken at the end holds only what applying
  // caused.
  owner.window.Take();
  testing::Move(d->Keyboard, KeyPoint(30));
  testing::Press(d->Keyboard, KeyPoint(30));
  testing::Press(d->Keyboard, KeyPoint(30), Qt::RightButton);  // both removed
  const uint16_t asked = owner.engine->QuestionCount;
  // Set to false by hand, so that finding it true afterwards shows the new question has reset it.
  owner.engine->AnswerRight = false;
  testing::Click(d->BitBtnAppliquer);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(owner.applied, 1);
  EXPECT_EQ(owner.low, 21);
  EXPECT_EQ(owner.high, 108);
  EXPECT_EQ(owner.engine->LowNote, 21);
  EXPECT_EQ(owner.engine->HighNote, 108);
  EXPECT_TRUE(owner.engine->AnswerRight);
  EXPECT_EQ(owner.engine->QuestionCount, asked + 1);
  EXPECT_FALSE(d->isVisible());
  QCoreApplication::processEvents();
  const auto got = owner.window.Take();
  // Counts the closing message instead of comparing the whole list, so other messages may arrive
  // around it.
  EXPECT_EQ(std::count(got.begin(), got.end(), TRecordedMessage{MsgChildClosed, 4, d->Handle()}), 1);
}

TEST_F(RangeDialog, CancelOrAnOwnerWithoutTableAppliesNothing) {
  TForm_Ambitus_Inter* d = Open();
  testing::Move(d->Keyboard, KeyPoint(30));
  // Clears the low limit in the dialog's own keys only, which gives Cancel a change to discard.
  testing::Press(d->Keyboard, KeyPoint(30));
  testing::Click(d->BitBtnAnnuler);
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(owner.applied, 0);
  EXPECT_EQ(owner.engine->LowNote, 40);
  // Frees the dialog before the engine it was opened on is reset; the fixture's QPointer turns
  // null by itself.
  delete d;

  owner.engine.reset();  // no table: the dialog plays on its own engine
  d = Open();
  testing::Move(d->Keyboard, KeyPoint(30));
  ASSERT_NE(d->Engine(), nullptr);
  testing::Click(d->BitBtnAppliquer);
  // Without a table there is nothing to apply to, so even the Apply button ends the dialog as
  // rejected.
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(owner.applied, 0);
  EXPECT_EQ(owner.low, 40);
}

TEST_F(RangeDialog, ModalOpeningFreesTheDialogAndTellsTheWindow) {
  // The handler acts in place of the user while the dialog is modal, and its return value becomes
  // the result. It calls the dialog's methods directly: the position 0, 0 does not choose the key,
  // the hover on 30 does.
  testing::Dialogs().SetDialogHandler([](QDialog& dlg) {
    auto& d = static_cast<TForm_Ambitus_Inter&>(dlg);
    d.HoverOver(30);
    d.ClickKey(Qt::LeftButton, 0, 0);
    d.ClickKey(Qt::LeftButton, 0, 0);  // low limit on key 30 (C5)
    d.BitBtnAppliquerClick();
    return d.result();
  });
  EXPECT_EQ(OpenRangeDialog(owner, nullptr), QDialog::Accepted);
  EXPECT_EQ(owner.low, 71);  // B4
  EXPECT_EQ(owner.high, 84);
  QCoreApplication::processEvents();
  const auto got = owner.window.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, MsgDialogOpened);
  EXPECT_EQ(got[1].msg, MsgChildClosed);
  EXPECT_EQ(got[1].w, 4u);
  // The closing message still carries the handle as a number, but no window answers to it: the
  // dialog has been freed by now.
  EXPECT_FALSE(IsWindow(static_cast<WindowHandle>(got[1].l)));
}

TEST_F(RangeDialog, HelpAndLosingTheFocusGoThroughTheWindowsHelpAndMenu) {
  const QString folder = HelpFolder(CurrentHelpFileName());
  // Creating the popup folder also creates the help folder above it, where the page file goes.
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (auto [name, text] : {std::pair{"/55.html", "<p>range</p>"}, std::pair{"/popup/2100.txt", "hovered note"}}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  THelpRecorder help;
  TForm_Ambitus_Inter* d = Open();
  testing::Key(d, Qt::Key_F1);
  EXPECT_TRUE(d->HelpShown);
  // What's-this mode: the popup of the control clicked; none for a control without help.
  QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), d->Panel2->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(d->Panel2, &whatsThis);
  // Panel1 has no help, so this event must add no request; the count of two below covers F1 and
  // Panel2 only.
  QCoreApplication::sendEvent(d->Panel1, &whatsThis);
  ASSERT_EQ(help.Requests().size(), 2);
  EXPECT_EQ(help.Requests()[0].kind, THelpRequest::Page);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/55.html"));
  EXPECT_EQ(help.Requests()[1], (THelpRequest{THelpRequest::Popup, "hovered note"}));

  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(d, &deactivate);
  EXPECT_EQ(owner.itemEnabled, 1);
}

// The interval window implements both interfaces: one override of the
// range reads serves the tables and the dialog.
class BothInterfaces : public TIntervalWindowLink, public TRangeOwner {
public:
  // One function overrides the same signature in both bases. The override keyword is satisfied by
  // a match in either, so the test below calls through both to notice if they drift apart.
  WindowHandle Handle() const override { return 7; }
  uint8_t RangeLowNote() const override { return 50; }
  uint8_t RangeHighNote() const override { return 60; }
  void SetRangeNotes(uint8_t, uint8_t) override {}
  TSpanivo* RangeEngine() override { return nullptr; }
};

TEST(RangeOwnerInterface, TheWindowsOverridesServeTheTablesAndTheDialog) {
  BothInterfaces w;
  const TIntervalWindowLink& link = w;
  const TRangeOwner& owner = w;
  EXPECT_EQ(link.RangeLowNote(), owner.RangeLowNote());
  EXPECT_EQ(link.Handle(), owner.Handle());
}

TEST_F(RangeDialog, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  TForm_Ambitus_Inter* d = Open();
  // Fills the label of the hovered note, so that its width is checked with real text too.
  testing::Move(d->Keyboard, KeyPoint(24));
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    // Setting the language does not by itself rewrite an open dialog; this announcement has it
    // fetch its texts again.
    AnnounceLanguageChange(d);
    EXPECT_EQ(d->windowTitle(), GetMessageText(249));
    EXPECT_EQ(d->Panel5->text(), GetMessageText(361));
    EXPECT_EQ(d->BitBtnAppliquer->Caption(), GetMessageText(350));
    for (QLabel* l : {d->Panel1, d->Panel2, d->Panel3, d->Panel4, d->Panel5, d->Panel6})
      EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
    // Label1 wraps, so its needed height at the present width is compared, not its width; it must
    // also end above the keyboard.
    EXPECT_LE(d->Label1->heightForWidth(d->Label1->width()), d->Label1->height());
    EXPECT_LE(d->Label1->geometry().bottom(), d->Keyboard->y());
    d->grab().save(testing::ScreenshotPath(QString("interval_range_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
