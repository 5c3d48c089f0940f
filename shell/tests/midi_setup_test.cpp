/*
 * Drives the MIDI setup window with a recording device, a fake exercise engine and an owner window
 * that records messages. Choosing an instrument goes three ways at once: a program change to the
 * device, a message to the owner and a narrowed note range to the engine; the tests check all
 * three. Recorded messages pile up, so most tests empty the owner's record or the device's before
 * the step they measure. The fixture shares one output and one dialog pointer, and puts the
 * globals back after each test.
 */
#include "shell/midi_setup.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

// Stands in for the owner's exercise engine.
class TFakeEngine : public TMidiSetupEngine {
public:
  // The range starts at 40 to 90 and the start note at 0, so a start note written by the window is
  // easy to tell.
  uint8_t LowNote() const override { return low; }
  uint8_t HighNote() const override { return high; }
  void SetLowNote(uint8_t n) override { low = n; }
  void SetHighNote(uint8_t n) override { high = n; }
  void SetStartNote(uint8_t n) override { start = n; }
  TMidiOut* MidiOut() override { return out; }
  uint8_t low = 40, high = 90, start = 0;
  TMidiOut* out = nullptr;
};

// The cast gives null if device 0 is not a recording one, so the tests rely on the fixture having
// reset the devices first.
std::shared_ptr<TRecordingMidiDevice> Recorder() {
  return std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
}

// The menu holds groups of eight programs: program 58 is item 2 of group 7.
QAction* Item(TForm_Midi_SetUp* d, int program) {
  const QList<QAction*> groups = d->PopupMenuInstrument->actions();
  return groups[program / 8]->menu()->actions()[program % 8];
}

class MidiSetup : public ::testing::Test {
protected:
  void SetUp() override {
    // The devices are reset before the output is made, so that it does not hold on to one from an
    // earlier test.
    ResetMidiOutDevices();
    out = std::make_unique<TMidiOut>();
    engine.out = out.get();
  }
  void TearDown() override {
    // The pointer turns null by itself when the window has already been deleted, so this never
    // deletes twice. It also has to happen before the fixture's output goes away, since the window
    // still points to it.
    delete dialog.data();
    MidiSetupDialog = nullptr;
    InterfaceLanguage = 0;
  }
  // A test may call this more than once. The earlier window is then no longer tracked here, so it
  // must have been closed or deleted by that point.
  TForm_Midi_SetUp* Open(uint16_t program = 0) {
    dialog = new TForm_Midi_SetUp(nullptr, program, out.get(), owner.handle, &engine);
    MidiSetupDialog = dialog;
    return dialog;
  }
  TTestWindow owner;
  TFakeEngine engine;
  std::unique_ptr<TMidiOut> out;
  QPointer<TForm_Midi_SetUp> dialog;
  TDialogScript script;
};

// A short MIDI message is packed with the status in the lowest byte: 0xC2 is a program change on
// channel index 2, with the program in the byte above, so program 40 reads 0x28C2. Creating the
// window sends the owner its handle; the take-over message and the program follow on activation.
TEST_F(MidiSetup, CreateTellsTheOwnerAndActivateTakesTheDevicesBackAndSetsTheProgram) {
  TForm_Midi_SetUp* d = Open(40);
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgDialogShown, WParam(d->Handle), 0}}));
  EXPECT_NE(d->Handle, 0);
  EXPECT_EQ(d->InstrumentName, "Piano1");
  Recorder()->Clear();
  d->FormActivate();
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgExerciseTakeOver, 0, 0}}));
  EXPECT_EQ(Recorder()->Messages(), std::vector<uint32_t>{(40u << 8) | 0xC2});
  EXPECT_FALSE(d->Edit_Instrument->text().isEmpty());
  EXPECT_EQ(d->Edit_Instrument->text(), d->InstrumentName);
}

// The bar runs from loud to soft, so its value is 65535 minus the volume: 0x1000 is 4096 and shows
// as 61439. The device takes left and right in the two halves of one word, hence 0x10001000.
TEST_F(MidiSetup, VolumeTrackBarShowsAndSetsTheEngineVolumeCountingDown) {
  out->SetVolume(0x1000);
  TForm_Midi_SetUp* d = Open();
  d->FormActivate();
  ASSERT_TRUE(out->VolumeSupported);
  EXPECT_TRUE(d->TrackBar_Volume->isEnabled());
  EXPECT_EQ(d->TrackBar_Volume->value(), 65535 - 0x1000);
  EXPECT_EQ(Recorder()->LastVolume(), 0x10001000u);  // showing it did not change it
  d->TrackBar_Volume->setValue(65535 - 0x2000);
  EXPECT_EQ(Recorder()->LastVolume(), 0x20002000u);
  EXPECT_EQ(out->RightVolume, 0x2000);
}

TEST_F(MidiSetup, WithoutVolumeControlTheBarIsDisabledAndTheNoteShown) {
  out->VolumeSupported = false;
  TForm_Midi_SetUp* d = Open();
  // A child widget counts as visible only when its window is shown, so without this the check on
  // the panel would fail whatever activation did.
  d->show();
  d->FormActivate();
  EXPECT_FALSE(d->TrackBar_Volume->isEnabled());
  EXPECT_TRUE(d->Panel_NotVol->isVisible());
  EXPECT_EQ(d->Label_NotVol->text(), GetMessageText(200));
}

// Where the two ranges overlap, the overlap is taken. Otherwise the engine keeps its width and
// moves: 60 to 84 is 24 wide and an instrument ending at 55 gives 31 to 55; 30 to 50 is 20 wide
// and one starting at 74 gives 74 to 94.
TEST_F(MidiSetup, ChoosingAnInstrumentNarrowsTheEngineRange) {
  struct Case {
    int program;
    uint8_t low, high;          // engine before
    uint8_t wantLow, wantHigh;  // engine after
  } cases[] = {
      {11, 40, 90, 53, 89},   // within both ranges
      {58, 48, 72, 58, 82},   // the inverted instrument range: high := low + distance
      {32, 60, 84, 31, 55},   // no overlap above: low := high - distance
      {72, 30, 50, 74, 94},   // no overlap below: from the instrument's low
      {0, 40, 90, 40, 90},    // wider instrument: unchanged
  };
  for (const Case& c : cases) {
    engine.low = c.low;
    engine.high = c.high;
    TForm_Midi_SetUp* d = Open();
    // Drops the message sent on creation, so that the comparison below sees the choice alone.
    owner.Take();
    Recorder()->Clear();
    Item(d, c.program)->trigger();
    EXPECT_EQ(d->Program, c.program);
    EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgInstrumentChosen, WParam(c.program), 0}}));
    EXPECT_EQ(Recorder()->Messages(), std::vector<uint32_t>{(uint32_t(c.program) << 8) | 0xC2});
    EXPECT_EQ(engine.low, c.wantLow) << c.program;
    EXPECT_EQ(engine.high, c.wantHigh) << c.program;
    // The start note follows the new upper end, and the window's own limits hold the narrowed
    // range, not the full range of the instrument.
    EXPECT_EQ(engine.start, c.wantHigh);
    EXPECT_EQ(d->InstrumentLow, c.wantLow);
    EXPECT_EQ(d->InstrumentHigh, c.wantHigh);
    // The window goes at the end of each round, so the next case starts from program 0 with the
    // new engine range.
    delete d;
  }
}

TEST_F(MidiSetup, AnEffectNeedsConfirmationAndNoRestoresThePreviousProgram) {
  TForm_Midi_SetUp* d = Open(11);
  owner.Take();
  Recorder()->Clear();
  // The answer must be queued before the trigger, because the question is asked and answered
  // inside that call.
  script.QueueAnswer(mrNo);
  Item(d, 127)->trigger();
  EXPECT_EQ(script.ShownTexts(), QStringList{GetMessageText(202)});
  EXPECT_EQ(d->Program, 11);
  // The effect goes to the device before the answer counts, so declining must send the old program
  // again or the device would keep the effect.
  EXPECT_EQ(Recorder()->Messages(), (std::vector<uint32_t>{(127u << 8) | 0xC2, (11u << 8) | 0xC2}));
  QString name;
  // This function counts programs from 1, so 12 names program 11.
  GeneralMidiProgramName(12, name);
  EXPECT_EQ(d->Edit_Instrument->text(), name);
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_EQ(engine.low, 40);

  script.QueueAnswer(mrYes);
  Item(d, 127)->trigger();
  EXPECT_EQ(d->Program, 127);
  EXPECT_EQ(d->InstrumentName, "Gun Shot");
}

// A normal close sends the choice first and the closing second. Button1 skips the choice and marks
// the closing message with 5, by which the owner can tell a cancel from a plain close.
TEST_F(MidiSetup, ClosingReportsTheProgramUnlessCancelled) {
  TForm_Midi_SetUp* d = Open(24);
  owner.Take();
  d->close();
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgInstrumentChosen, 24, 0}, {MsgSetupClosed, 24, 0}}));

  d = Open(24);
  owner.Take();
  d->Button1->click();
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgSetupClosed, 24, 5}}));
  // The window deletes itself through a deferred event, which no event loop delivers here, so the
  // test has to push it through.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

// Each call ends the note before it and starts the next of 60, 62, 64, 65, 67, then begins again.
// Seven calls give 1 + 6 x 2 = 13 messages, the first having no note to end, and leave 62
// sounding, which stopping must silence.
TEST_F(MidiSetup, TestPhraseCyclesOnChannelTwoAndStopsWithANoteOff) {
  Open();
  Recorder()->Clear();
  for (int i = 0; i < 7; ++i) TestPhraseTimerProc();
  // Status 0x92 is note on and 0x82 note off for channel index 2, with the note and then the
  // velocity in the bytes above: on(60) is 0x7F3C92.
  auto on = [](uint32_t n) { return (0x7Fu << 16) | (n << 8) | 0x92; };
  auto off = [](uint32_t n) { return (0x40u << 16) | (n << 8) | 0x82; };
  EXPECT_EQ(Recorder()->Messages(),
            (std::vector<uint32_t>{on(60), off(60), on(62), off(62), on(64), off(64), on(65), off(65), on(67),
                                   off(67), on(60), off(60), on(62)}));
  Recorder()->Clear();
  dialog->StopTestPhrase();
  EXPECT_EQ(Recorder()->Messages(), std::vector<uint32_t>{off(62)});
}

TEST_F(MidiSetup, HearTheInstrumentPlaysEveryHalfSecondUntilUntickedOrClosed) {
  TVirtualClock clock;
  auto on = [](uint32_t n) { return (0x7Fu << 16) | (n << 8) | 0x92; };
  auto off = [](uint32_t n) { return (0x40u << 16) | (n << 8) | 0x82; };
  for (bool untick : {true, false}) {
    TForm_Midi_SetUp* d = Open();
    Recorder()->Clear();
    d->CheckBox1->click();
    // Ticks fall at 500 and 1000 ms, so two notes start and the first has ended. The first note
    // comes half a second after the tick of the box, not with it.
    clock.AdvanceMs(1000);
    EXPECT_EQ(Recorder()->Messages(), (std::vector<uint32_t>{on(60), off(60), on(62)}));
    Recorder()->Clear();
    if (untick)
      d->CheckBox1->click();
    else
      d->close();
    // Four more periods pass with just the one note off recorded, which shows that the timer
    // itself has stopped and not merely the sound.
    clock.AdvanceMs(2000);
    EXPECT_EQ(Recorder()->Messages(), std::vector<uint32_t>{off(62)}) << untick;
    delete dialog.data();
  }
}

TEST_F(MidiSetup, WithoutAnOutputTheWindowOpensItsOwn) {
  dialog = new TForm_Midi_SetUp(nullptr, 5, nullptr, owner.handle, &engine);
  ASSERT_TRUE(dialog->OwnsMidiOut);
  ASSERT_NE(dialog->MidiOut, out.get());
  Recorder()->Clear();
  dialog->FormActivate();
  EXPECT_EQ(Recorder()->Messages(), std::vector<uint32_t>{(5u << 8) | 0xC2});
  // The window can still be read after closing because its deletion is deferred. Its own output
  // has to be gone by then, unlike one that was handed in.
  dialog->close();
  EXPECT_EQ(dialog->MidiOut, nullptr);
}

// Titles and captions change with InterfaceLanguage, but object names stay the same, so code can
// find an item by name in either language. Program 87 is item 7 of group 10, whose title is
// message 894. The doubled ampersand in a caption is Qt's way to show a single one.
TEST_F(MidiSetup, InstrumentMenusFollowTheLanguage) {
  struct Case {
    int language, program;
    const char *group, *caption, *name;
  } cases[] = {
      {0, 0, "Pianos", "Piano1", "Acoustic_Grand_Piano"},
      {1, 0, "Piano", "Acoustic_Grand_Piano", "Acoustic_Grand_Piano"},
      {0, 87, nullptr, "Bass  && Lead", "Lead_8"},
      {1, 45, "Strings", "Pizzicato_Strings", "Pizzicato_Strings"},
      {0, 127, nullptr, "Gun Shot", "Gunshot"},
      {1, 127, "Sound effects", "Gunshot", "Gunshot"},
  };
  for (const Case& c : cases) {
    InterfaceLanguage = c.language;
    QMenu popup;
    int clicked = -1;
    const auto menus = BuildInstrumentSubmenus([&](QAction* a) { clicked = a->data().toInt(); }, &popup);
    ASSERT_EQ(popup.actions().size(), 16);
    for (QMenu* m : menus) ASSERT_EQ(m->actions().size(), 8);
    QMenu* group = menus[c.program / 8];
    EXPECT_EQ(group->title(), GetMessageText(884 + c.program / 8));
    if (c.group) {
      EXPECT_EQ(group->title(), QString::fromUtf8(c.group));
    }
    QAction* item = group->actions()[c.program % 8];
    EXPECT_EQ(item->text(), QString::fromLatin1(c.caption));
    EXPECT_EQ(item->objectName(), QString::fromLatin1(c.name));
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(clicked, c.program);
  }
  QMenu popup;
  EXPECT_EQ(BuildInstrumentSubmenus([](QAction*) {}, &popup)[9]->objectName(), "gFlutes");
}

TEST_F(MidiSetup, ClickingTheInstrumentBoxPopsTheMenuUpBelowIt) {
  TForm_Midi_SetUp* d = Open();
  d->show();
  testing::Click(d->Edit_Instrument);
  ASSERT_TRUE(d->PopupMenuInstrument->isVisible());
  const QRect box = d->Edit_Instrument->geometry();
  // The menu opens two box heights below the top of the box, which leaves a gap of one height
  // under it.
  EXPECT_EQ(d->PopupMenuInstrument->pos(), d->mapToGlobal(box.topLeft() + QPoint(0, 2 * box.height())));
  d->PopupMenuInstrument->hide();
}

TEST_F(MidiSetup, LosingTheFocusClosesItButNotToItsOwnMenuOrQuestion) {
  TForm_Midi_SetUp* d = Open(3);
  d->show();
  owner.Take();
  d->PopupMenuInstrument->popup(QPoint(0, 0));
  // The event is sent by hand because a test cannot count on the display to move the focus. It
  // lives on the stack and serves twice, as sendEvent does not take it over.
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(d, &deactivate);
  EXPECT_TRUE(d->isVisible());
  d->PopupMenuInstrument->hide();
  QCoreApplication::sendEvent(d, &deactivate);
  EXPECT_FALSE(d->isVisible());
  // Losing the focus reports the same pair as a normal close, so the choice is kept and not
  // cancelled.
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgInstrumentChosen, 3, 0}, {MsgSetupClosed, 3, 0}}));
}

TEST_F(MidiSetup, Screenshot) {
  InterfaceLanguage = 1;
  TForm_Midi_SetUp* d = Open(40);
  d->show();
  d->FormActivate();
  d->grab().save(testing::ScreenshotPath("midi_setup_english.png"));
  // The first window goes before the language changes, so that each picture is made from a window
  // opened in its own language.
  delete d;
  InterfaceLanguage = 0;
  d = Open(40);
  // Switched off after opening but before activation, since that is the step which reads it and
  // sets up the volume part.
  out->VolumeSupported = false;
  d->show();
  d->FormActivate();
  d->grab().save(testing::ScreenshotPath("midi_setup_french_novolume.png"));
}

}  // namespace
}  // namespace vocaris
