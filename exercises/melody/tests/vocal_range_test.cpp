/*
 * Checks how a singer's range is measured and handed over, first in the plain rules, then in the
 * dialog around them. PitchChanged takes one pitch report at a time; a report of 0 turns the note
 * held before it into a new low or high limit, and Applied gives the resulting pair. The dialog
 * tests send the same reports as window messages, or let the detector find them in an artificial
 * voice, and read the outcome from panels, staves and the fake owner. Capture source, main window
 * and tuning are global, so the VocalRange fixture sets them before each test and puts them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <cmath>

#include "controls/bouton.h"
#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/tests/range_staves_check.h"
#include "exercises/melody/vocal_range.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/audio_in.h"
#include "platform/help.h"
#include "platform/mm_timer.h"
#include "platform/testing/sung_voice.h"
#include "platform/window_messages.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/iir_filter.h"
#include "sound/tests/sound_test_support.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

using range_rules::TNoteRange;
using testing::TRecordedMessage;

// Limits and the hover position are kept as diatonic steps, not semitones: middle C (60) is step
// 24, and the D above it step 25.
int Sharp(int note) { return NoteToDiatonicStepSharp(note); }

// ---------------------------------------------------------------- rules

TEST(VocalRangeRules, HeldNotesBecomeTheLimits) {
  TJustavo engine;  // C major: F#, C# ... are off the scale
  const struct {
    const char* what;
    std::vector<int> reports;  // pitch reports, 0 = the singer stopped
    int lowStep, highStep;
    TNoteRange applied;
  } cases[] = {
      {"nothing sung keeps the owner's range", {}, Sharp(48), NoteToDiatonicStepFlat(79), {48, 79}},
      {"one note is a new low and a new high", {60, 0}, 24, 24, {60, 61}},
      {"one note at the top moves the low one down", {105, 0}, Sharp(105), Sharp(105), {104, 105}},
      {"lowest and highest of several", {57, 0, 72, 0, 55, 0, 64, 0}, Sharp(55), Sharp(72), {55, 72}},
      {"only the note held before the silence counts", {60, 64, 0}, Sharp(64), Sharp(64), {64, 65}},
      {"repeats change nothing", {60, 60, 0, 0}, 24, 24, {60, 61}},
      {"notes off the scale are ignored", {66, 0}, Sharp(48), NoteToDiatonicStepFlat(79), {48, 79}},
      {"an off-scale note keeps the held one", {62, 61, 0}, Sharp(62), Sharp(62), {62, 63}},
  };
  for (const auto& c : cases) {
    TVocalRangeRules r;
    // The opening range becomes steps as well, the low note by its sharp spelling and the high one
    // by its flat spelling, as the rows without a counted note expect.
    r.Open(48, 79);
    // Each 0 judges the note held before it. In 57, 72, 55, 64 the first becomes both limits, 72
    // the new high and 55 the new low, while 64 lies between them and changes nothing.
    for (int n : c.reports) r.PitchChanged(static_cast<uint8_t>(n), &engine);
    EXPECT_EQ(r.Keys.LowKey, c.lowStep) << c.what;
    EXPECT_EQ(r.Keys.HighKey, c.highStep) << c.what;
    // A single held note is widened to two different ones: 60 becomes 60 to 61, but 105 is widened
    // downwards to 104 and 105.
    EXPECT_EQ(r.Applied(), c.applied) << c.what;
    // Each row ends in silence or has no singing at all, so no note may remain as the held one.
    EXPECT_EQ(r.LastNote, 0) << c.what;
  }
}

TEST(VocalRangeRules, ReportsSayWhatTheDialogShows) {
  TJustavo engine;
  TVocalRangeRules r;
  r.Open(48, 79);
  auto shown = r.PitchChanged(43, &engine);  // G2
  EXPECT_EQ(shown.Event, TVocalRangeRules::TEvent::ShowNote);
  EXPECT_EQ(shown.Step, Sharp(43));
  EXPECT_EQ(r.HoverStep, Sharp(43));
  // The same note again is no event, yet the 0 that follows still judges it.
  EXPECT_EQ(r.PitchChanged(43, &engine).Event, TVocalRangeRules::TEvent::None);
  auto held = r.PitchChanged(0, &engine);
  EXPECT_EQ(held.Event, TVocalRangeRules::TEvent::HeldNote);
  EXPECT_TRUE(held.NewLow && held.NewHigh);
  // 50 lies above 43, which is both limits at this point, so it replaces only the high one.
  r.PitchChanged(50, &engine);
  held = r.PitchChanged(0, &engine);
  EXPECT_FALSE(held.NewLow);
  EXPECT_TRUE(held.NewHigh);
  // Without an engine every note counts.
  EXPECT_EQ(r.PitchChanged(66, nullptr).Event, TVocalRangeRules::TEvent::ShowNote);
}

TEST(VocalRangeRules, MouseClicksSetAndClearTheLimits) {
  TJustavo engine;
  TVocalRangeRules r;
  r.Open(48, 79);
  // Clearing the high limit hands over C8.
  r.Hover(30);
  // A click works as a switch: a limit that is set gets cleared, an empty one takes the hovered
  // step. Step 30 is therefore not used here, while the later ClickHigh finds no limit and sets
  // step 40.
  EXPECT_TRUE(r.ClickHigh());
  EXPECT_EQ(r.Keys.HighKey, kNoHighKey);
  EXPECT_EQ(r.Applied(), (TNoteRange{48, 108}));
  // Clearing the low limit hands over A0.
  EXPECT_TRUE(r.ClickLow());
  EXPECT_EQ(r.Applied(), (TNoteRange{21, 108}));
  // A low limit at or above the high one is refused.
  r.Hover(40);
  EXPECT_TRUE(r.ClickHigh());
  r.Hover(41);
  // Step 41 lies above the high limit of 40. The low limit stays empty after the refusal, which is
  // why the next click, on step 20, sets it instead of clearing it.
  EXPECT_FALSE(r.ClickLow());
  r.Hover(20);
  EXPECT_TRUE(r.ClickLow());
  EXPECT_EQ(r.Keys.LowKey, 20);
}

TEST(VocalRangeRules, AfterALimitIsClearedSingingMeasuresItAgain) {
  TJustavo engine;
  TVocalRangeRules r;
  r.Open(48, 79);
  for (int n : {60, 0, 67, 0}) r.PitchChanged(static_cast<uint8_t>(n), &engine);
  ASSERT_EQ(r.Keys.LowKey, 24);
  r.ClickLow();  // cleared after a silence
  // Without the clearing, 64 would change nothing, as it lies between the limits 60 and 67.
  for (int n : {64, 0}) r.PitchChanged(static_cast<uint8_t>(n), &engine);
  EXPECT_EQ(r.Keys.LowKey, Sharp(64)) << "the next held note is the new low";
  EXPECT_EQ(r.Keys.HighKey, Sharp(67));
  // Cleared while singing: measuring starts from the note being sung.
  r.PitchChanged(65, &engine);
  r.ClickHigh();
  EXPECT_EQ(r.VocalHighNote, 65);
  r.PitchChanged(0, &engine);
  EXPECT_EQ(r.Keys.HighKey, kNoHighKey) << "the note sung while clearing is no new high";
  // The 65 sung while clearing remains the mark to beat: 62 is below it and leaves the limit
  // empty, 69 exceeds it and sets it.
  for (int n : {62, 0}) r.PitchChanged(static_cast<uint8_t>(n), &engine);
  EXPECT_EQ(r.Keys.HighKey, kNoHighKey);
  for (int n : {69, 0}) r.PitchChanged(static_cast<uint8_t>(n), &engine);
  EXPECT_EQ(r.Keys.HighKey, Sharp(69));
}

TEST(VocalRangeRules, VoiceTypesLightWhenTheirRangeHoldsTheNote) {
  // The outer rows sit on the edges of the ranges: 40 and 41 around the lowest bass note, 81 and
  // 82 around the highest soprano note.
  const struct {
    int note;
    std::array<bool, 6> lit;  // soprano, mezzo, contralto, tenor, baritone, bass
  } cases[] = {
      {40, {false, false, false, false, false, false}}, {41, {false, false, false, false, false, true}},
      {48, {false, false, false, true, true, true}},    {60, {true, true, true, true, true, true}},
      {75, {true, true, false, false, false, false}},   {81, {true, false, false, false, false, false}},
      {82, {false, false, false, false, false, false}},
  };
  for (const auto& c : cases)
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(vocal_range::CategoryHolds(i, c.note), c.lit[i]) << c.note << " " << i;
}

// ---------------------------------------------------------------- dialog

class FakeVocalOwner : public TVocalRangeOwner {
public:
  WindowHandle Handle() const override { return window.handle; }
  bool ReceivesDialogOpened() const override { return intonation; }
  TJustavo* VocalRangeEngine() override { return engine; }
  uint8_t CurrentNote() const override { return engine ? engine->CurrentNote : 62; }
  uint16_t VocalRangeWord() const override { return vocal; }
  void SetVocalRange(uint16_t range) override { applied = range; }
  bool ReferenceToneOn() const override { return tone; }
  bool intonation = false, tone = false;
  // Null makes the dialog bring its own engine, and CurrentNote then answers 62.
  TJustavo* engine = nullptr;
  testing::TTestWindow window;
  // Both limits packed in one word, the low note in the low byte and the high note in the high
  // byte: 48 + 79 x 256 = 20272.
  uint16_t vocal = 48 | (79 << 8);
  // Stays 0 until a range is applied, which lets a test see that nothing was handed over.
  uint16_t applied = 0;
};

using testing::Singer;
using testing::Sung;

// Fixture for the tests that open the real dialog. GoogleTest runs TearDown before it destroys the
// members, so the shared capture objects are released while both windows still exist.
class VocalRange : public ::testing::Test {
protected:
  void SetUp() override {
    // The capture objects live with the main window, as in the program.
    SetMainWindow(mainWindow.handle);
    SetTuningSystem(0);
    // A silent source, so that a detector opened by the dialog adds no notes of its own to the
    // reports a test sends.
    SetCaptureSource(Singer({{0, 600}}), 1.0, true);
  }
  void TearDown() override {
    InterfaceLanguage = 0;
    while (SharedWaveToMidi()) ReleaseWaveToMidi();
    // Comes after the loop above, which gives back the shared detector as often as it was
    // acquired, including an acquisition that a test left open.
    FreeKeptCaptureObjects();
    SetTuningSystem(2);
    SetMainWindow(0);
  }
  // Lists the notes switched on, in order. A MIDI short message holds the status in its low byte,
  // then note and velocity: 0x00644390 is a note-on for 67 with velocity 100. The mask 0xF0 drops
  // the channel, and a note-on with velocity 0 is left out because it means note-off.
  static std::vector<int> NotesOn() {
    std::vector<int> notes;
    for (uint32_t m : testing::Recorder(0)->Messages())
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
    return notes;
  }
  // Runs the interface thread in real time (players and capture both run on
  // the process clock).
  template <typename Done>
  static bool WaitFor(Done done, int limitMs = 20000) {
    // Gives up after limitMs and returns the condition as it is then. Callers that ignore the
    // result depend on their next checks to fail.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  // Takes the place of the detector: each report goes to the dialog as MsgPitchChanged with the
  // note, or 0 for silence, and has been handled when the call returns.
  static void Sing(TForm_Vocal_Ambitus& d, std::initializer_list<int> reports) {
    for (int n : reports) SendWindowMessage(d.Handle(), MsgPitchChanged, static_cast<WParam>(n), 0);
  }
  testing::TTestWindow mainWindow;
  FakeVocalOwner owner;
};

TEST_F(VocalRange, OpensOnTheOwnersRangeAndTakesTheDetector) {
  TJustavo engine;
  engine.CurrentNote = 64;
  owner.engine = &engine;
  {
    // With no detector passed in, the dialog acquires the shared one itself and holds it until the
    // end of this block.
    TForm_Vocal_Ambitus d(&owner, nullptr);
    EXPECT_EQ(d.Engine(), &engine);
    EXPECT_EQ(d.OwnerCurrentNote, 64);
    EXPECT_EQ(d.Panel3->text(), RangeNoteName(48));
    EXPECT_EQ(d.Panel4->text(), RangeNoteName(79));
    EXPECT_TRUE(d.LowBass->NoteVisible);
    EXPECT_TRUE(d.HighTreble->NoteVisible);
    ASSERT_TRUE(d.OwnDetector());
    EXPECT_EQ(d.Detector(), SharedWaveToMidi());
    EXPECT_EQ(d.Detector()->LowNote(), 31);
    EXPECT_EQ(d.Detector()->HighNote(), 108);
    EXPECT_EQ(d.Detector()->Tone(), nullptr);  // no reference tone while listening
    EXPECT_TRUE(owner.window.Take().empty()) << "the melody window learns the handle itself";
    // The take-over is sent on activation and not on creation, which is why the record was still
    // empty just before.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&d, &activate);
    EXPECT_EQ(owner.window.Take(), (std::vector<TRecordedMessage>{{MsgExerciseTakeOver, 0, 0}}));
  }
  EXPECT_EQ(SharedWaveToMidi(), nullptr) << "the detector taken is given back";
  // The intonation window is told of the creation; its detector stays its own.
  owner.engine = nullptr;
  owner.intonation = true;
  owner.tone = true;
  // Acquired here on behalf of the owner and lent to the dialog, which must not release it when it
  // closes.
  TWaveToMidiControl* shared = AcquireWaveToMidi(&owner.window, KeptDXSound, KeptCaptureStream, KeptInputFilter);
  {
    TForm_Vocal_Ambitus d(&owner, shared);
    EXPECT_EQ(owner.window.Take(), (std::vector<TRecordedMessage>{{MsgDialogOpened, 0, d.Handle()}}));
    EXPECT_FALSE(d.OwnDetector());
    EXPECT_NE(d.Engine(), nullptr);
    EXPECT_EQ(d.OwnerCurrentNote, 62);
  }
  EXPECT_EQ(SharedWaveToMidi(), shared);
  EXPECT_NE(shared->Tone(), nullptr) << "the owner's reference tone comes back";
}

TEST_F(VocalRange, ASungNoteIsShownNamedSoundedAndClassified) {
  TForm_Vocal_Ambitus d(&owner, nullptr);
  // Cleared once the dialog is open, so that only notes caused by the singing are counted.
  testing::Recorder(0)->Clear();
  Sing(d, {67});  // G4 on the treble staff
  EXPECT_TRUE(d.TrebleStaff->NoteVisible);
  // The note is sounded by a player with its own timing, so the record fills a little later.
  // Waiting here makes sure that 67 has started before 41 is sung.
  WaitFor([&] { return NotesOn().size() >= 1; });
  EXPECT_EQ(d.Panel2->text(), RangeNoteName(67));
  Sing(d, {41});  // F2: below step 24, on the bass staff, the treble one cleared
  EXPECT_TRUE(d.BassStaff->NoteVisible);
  EXPECT_FALSE(d.TrebleStaff->NoteVisible);
  EXPECT_EQ(d.Rules.HoverStep, Sharp(41));
  EXPECT_EQ(d.Panel2->text(), RangeNoteName(41));
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(d.CategoryLit(i), i == 5) << i;
  EXPECT_EQ(d.Engine()->CurrentNote, 69) << "the engine's note comes back after sounding";
  WaitFor([&] { return NotesOn().size() >= 2; });
  EXPECT_EQ(NotesOn(), (std::vector<int>{67, 41}));
  // Stopping makes the held note both limits.
  Sing(d, {0});
  // 67 went straight over into 41 without a silence, so it never counted as held, and 41 alone
  // gives both limits.
  EXPECT_EQ(d.Panel3->text(), RangeNoteName(41));
  EXPECT_EQ(d.Panel4->text(), RangeNoteName(41));
  EXPECT_TRUE(d.LowBass->NoteVisible && d.HighBass->NoteVisible);
  EXPECT_FALSE(d.LowTreble->NoteVisible || d.HighTreble->NoteVisible);
}

TEST_F(VocalRange, ApplyHandsTheLimitsToTheOwnerAndCancelDoesNot) {
  {
    TForm_Vocal_Ambitus d(&owner, nullptr);
    Sing(d, {60, 0});
    testing::Click(d.BitBtnAppliquer);
    // The dialog ends with 3 when applying and with 2 when cancelling.
    EXPECT_EQ(d.result(), 3);
    // The one held note is widened to 60 and 61, packed as 60 + 61 x 256 = 15676.
    EXPECT_EQ(owner.applied, 60 | (61 << 8));
  }
  // Reset so that the value from the first dialog cannot be mistaken for one handed over by the
  // cancelled dialog.
  owner.applied = 0;
  {
    TForm_Vocal_Ambitus d(&owner, nullptr);
    Sing(d, {60, 0});
    testing::Click(d.BitBtnAnnuler);
    EXPECT_EQ(d.result(), 2);
    EXPECT_EQ(owner.applied, 0);
  }
  {
    // Clearing the high limit with the right button hands over C8.
    TForm_Vocal_Ambitus d(&owner, nullptr);
    testing::Click(d.Keyboard, QPointF(9 * 30 + 4, 36), Qt::RightButton);
    EXPECT_TRUE(d.Panel4->text().isEmpty());
    EXPECT_FALSE(d.HighTreble->NoteVisible || d.HighBass->NoteVisible);
    d.BitBtnAppliquerClick();
    // The low limit is unchanged and the empty high one counts as 108: 48 + 108 x 256 = 27696.
    EXPECT_EQ(owner.applied, 48 | (108 << 8));
  }
}

TEST_F(VocalRange, TheRangeIsFoundFromTheMicrophone) {
  // Silence, G3, silence, F#4 (off C major), silence, C5, silence.
  SetCaptureSource(Singer({{0, 0.3}, {55, 0.8}, {0, 0.8}, {66, 0.8}, {0, 0.8}, {72, 0.8}, {0, 30}}), 4.0, true);
  TForm_Vocal_Ambitus d(&owner, nullptr);
  ASSERT_TRUE(d.Detector() && d.Detector()->HasCapture());
  // The silences between the notes are needed, because a held note becomes a limit only when the
  // singing stops. Once 72 has been taken as the high note, 55 has long been judged as the low
  // one, so both can be read.
  WaitFor([&] { return d.Rules.VocalHighNote >= 72; });
  EXPECT_EQ(d.Rules.VocalLowNote, 55);
  EXPECT_EQ(d.Rules.VocalHighNote, 72);
  EXPECT_EQ(d.Rules.Keys.LowKey, Sharp(55));
  EXPECT_EQ(d.Rules.Keys.HighKey, Sharp(72));
  d.BitBtnAppliquerClick();
  EXPECT_EQ(owner.applied, 55 | (72 << 8));
}

TEST_F(VocalRange, HelpOpensItsTopicsAndThePanelsPopups) {
  const QString folder = HelpFolder(CurrentHelpFileName());
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  // Writes the pages and popups that the clicks and events below lead to, so the requests name
  // files that exist.
  for (const char* name : {"/510.html", "/64.html", "/popup/2119.txt", "/popup/2097.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("help");
  }
  THelpRecorder help;
  TForm_Vocal_Ambitus d(&owner, nullptr);
  testing::Click(d.BitBtnTheoria);
  testing::Click(d.BitBtnTechno);
  for (QWidget* w : {static_cast<QWidget*>(d.CategoryLabels[0]), static_cast<QWidget*>(d.LowTreble)}) {
    // Sends the event Qt itself uses for What's This help, once to a category label and once to a
    // staff.
    QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(w, &whatsThis);
  }
  // Stops on any other count, because the entries are read by index below.
  ASSERT_EQ(help.Requests().size(), 4);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/510.html"));
  EXPECT_TRUE(help.Requests()[1].target.endsWith("/64.html"));
  EXPECT_EQ(help.Requests()[2].kind, THelpRequest::Popup);
  EXPECT_EQ(help.Requests()[3].kind, THelpRequest::Popup);
  EXPECT_TRUE(d.HelpShown);
}

TEST_F(VocalRange, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  TForm_Vocal_Ambitus d(&owner, nullptr);
  d.show();
  // 50 and 74 are each ended by a silence and become the limits; 65 is still being sung, so the
  // current note is on display as well.
  Sing(d, {50, 0, 74, 0, 65});  // D3..D5, singing F4
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    // The language is a global that the texts are looked up by, so it has to change before the
    // dialog is told to relabel itself. TearDown sets it back to 0.
    InterfaceLanguage = lang;
    AnnounceLanguageChange(&d);
    EXPECT_EQ(d.windowTitle(), GetMessageText(798));
    EXPECT_EQ(d.CategoryLabels[3]->text(), GetMessageText(120));
    EXPECT_EQ(d.BitBtnAppliquer->Caption(), GetMessageText(350));
    EXPECT_EQ(d.Panel3->text(), RangeNoteName(50));
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->isVisibleTo(&d)) {
        // A size hint wider than the label would mean that its text is cut off.
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
      }
    // Requires 40 pixels of the button's width to remain beside its caption, in either language.
    for (TShapedButton* b : {d.BitBtnTechno, d.BitBtnTheoria, d.BitBtnAnnuler, d.BitBtnAppliquer})
      EXPECT_LE(QFontMetrics(b->Font()).horizontalAdvance(b->Caption()) + 40, b->width()) << b->Caption().toStdString();
    EXPECT_LE(d.Keyboard->geometry().right(), d.width());
    // A fatal check inside a helper leaves only the helper; this macro makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(testing::ExpectGrandStaff(&d, d));
    d.grab().save(testing::ScreenshotPath(QString("vocal_range_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
