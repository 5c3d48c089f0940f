/*
 * Checks the example player library from its text arguments to the sound it makes. Digit strings
 * are first parsed into typed fields; the same kind of string then goes to a Start function, whose
 * player puts MIDI messages into a recorder that the tests compare message by message. Time comes
 * from a virtual clock that RunUntil moves on, so expected moments are exact milliseconds. The
 * window and the players hang on one shared library state, so the fixture loads the library before
 * a test and unloads it after.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "foundation/tests/language_guard.h"
#include "helpplayer/example_library.h"
#include "helpplayer/example_window.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "notation/music_control.h"
#include "platform/registry.h"

namespace vocaris::midvoc {
namespace {

using ::vocaris::testing::NotesOf;
using ::vocaris::testing::Recorder;
using ::vocaris::testing::RunUntil;
using ::vocaris::testing::TimedMsgs;

// Fields sit at fixed places: two digits of size, one of direction, two of base, one for harmonic.
// "121721" reads 12, 1 (down, so -1), 72 and 1. A field that is missing, cut short or refused
// takes its default without shifting the next ones: in "05x2499" the x gives direction 1, base 24
// becomes 60, and the 9 still means harmonic.
TEST(ExampleArguments, IntervalFields) {
  struct Case {
    const char* text;
    uint8_t size;
    int8_t direction;
    uint8_t base;
    bool harmonic;
  };
  const Case cases[] = {
      {"0706000", 7, 1, 60, false}, {"121721", 12, -1, 72, true}, {"0519", 5, -1, 60, false},
      {"", 0, 1, 60, false},        {"05x2499", 5, 1, 60, true},   {"0509091", 5, 1, 90, true},
      {"05024", 5, 1, 60, false},
  };
  for (const Case& c : cases) {
    const TIntervalArgs a = ParseIntervalArgs(c.text);
    EXPECT_EQ(a.Size, c.size) << c.text;
    EXPECT_EQ(a.Direction, c.direction) << c.text;
    EXPECT_EQ(a.Base, c.base) << c.text;
    EXPECT_EQ(a.Harmonic, c.harmonic) << c.text;
  }
}

// Two digits of note, then three of value and three of tempo. A missing value becomes 24, but a
// zero or negative one becomes 36, so "" and "69000000" differ. A short last field is still read:
// "6101" has value 1.
TEST(ExampleArguments, NoteFields) {
  struct Case {
    const char* text;
    uint8_t note;
    int32_t value;
    uint16_t tempo;
  };
  const Case cases[] = {
      {"", 60, 24, 80},         {"69000000", 69, 36, 80}, {"72012120", 72, 12, 120},
      {"99048060", 60, 48, 60}, {"60-12080", 60, 36, 80}, {"6101", 61, 1, 80},
  };
  for (const Case& c : cases) {
    const TNoteArgs a = ParseNoteArgs(c.text);
    EXPECT_EQ(a.Note, c.note) << c.text;
    EXPECT_EQ(a.Value, c.value) << c.text;
    EXPECT_EQ(a.Tempo, c.tempo) << c.text;
  }
}

TEST(ExampleArguments, ScaleFields) {
  // Split as 04 preset, 1 direction, 68 base, 12 key, 1 show, 3 display type, 5 clef, 0 lock, 02
  // and 01 ledger lines, 115 spelling. The lock digit is inverted: 0 means locked.
  const TScaleArgs full = ParseScaleArgs("041681213500201115");
  EXPECT_EQ(full.Preset, 4);
  EXPECT_EQ(full.Direction, 1);
  EXPECT_EQ(full.Base, 68);
  EXPECT_EQ(full.KeyCode, 12);
  EXPECT_TRUE(full.Show);
  EXPECT_EQ(full.DisplayType, 3);
  EXPECT_EQ(full.ClefKind, 5);
  EXPECT_TRUE(full.Locked);
  EXPECT_EQ(full.LedgerAbove, 2);
  EXPECT_EQ(full.LedgerBelow, 1);
  EXPECT_EQ(full.SpellingNumber, 115);

  struct Case {
    const char* text;
    uint8_t preset, direction, base;
    bool show;
    uint8_t type, clef;
    bool locked;
  };
  // Refused fields fall back one by one. In "0029100190" direction 2 becomes 0, base 91 becomes
  // 60, display type 9 becomes 1 and clef 0 becomes 2, while preset 0 and the show digit stand.
  const Case cases[] = {
      {"01", 1, 0, 60, false, 0, 2, true},         {"13", 1, 0, 60, false, 0, 2, true},
      {"11", 11, 0, 60, false, 0, 2, true},        {"0029100190", 0, 0, 60, true, 1, 2, true},
      {"05072000001", 5, 0, 72, false, 0, 2, false}, {"02055001171", 2, 0, 55, true, 1, 7, false},
      {"06201000", 6, 0, 60, false, 0, 2, true},   {"0106000144", 1, 0, 60, true, 1, 4, true},
  };
  for (const Case& c : cases) {
    const TScaleArgs a = ParseScaleArgs(c.text);
    EXPECT_EQ(a.Preset, c.preset) << c.text;
    EXPECT_EQ(a.Direction, c.direction) << c.text;
    EXPECT_EQ(a.Base, c.base) << c.text;
    EXPECT_EQ(a.Show, c.show) << c.text;
    EXPECT_EQ(a.DisplayType, c.type) << c.text;
    EXPECT_EQ(a.ClefKind, c.clef) << c.text;
    EXPECT_EQ(a.Locked, c.locked) << c.text;
  }
  // Presets without steps play the major scale.
  EXPECT_EQ(ScalePreset(11).StepCount, 7);
  // Steps is filled from index 1, so the major scale's last step, 11, is at index 6, while
  // StepCount is 7 because it counts the base too.
  EXPECT_EQ(ScalePreset(12).Steps[6], 11);
  EXPECT_EQ(ScalePreset(0).StepCount, 1);
  EXPECT_EQ(ScalePreset(5).StepCount, 12);
}

TEST(ExampleArguments, RhythmNumbers) {
  // One digit is enough, and 26 is still accepted; 27, zero and text that is no number give
  // example 1.
  const std::pair<const char*, int> cases[] = {{"27", 1}, {"5", 5}, {"00", 1}, {"26", 26}, {"", 1}, {"x", 1}};
  for (const auto& [text, number] : cases) EXPECT_EQ(ParseRhythmExampleNumber(text), number) << text;
}

TEST(RhythmExamples, CaptionsInBothLanguages) {
  struct Case {
    int number;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {1, "Exemple de ronde", "Example of Whole-note"},
      {9, "Exemple de triolet et croche ternaire", "Example of triplet and Ternary Eighth-note"},
      {13, "Exemple de rythme pointé longue brève", "Example of dotted rhythm long short"},
      {19, "", ""},
      {26, "hémiolia", "hemiolia"},
  };
  for (const Case& c : cases) {
    {
      // The inner braces end the French guard's life before the English guard is made, so the two
      // never overlap.
      LanguageGuard french(0);
      EXPECT_EQ(RhythmCaption(c.number), QString::fromUtf8(c.french));
    }
    LanguageGuard english(1);
    EXPECT_EQ(RhythmCaption(c.number), QString::fromUtf8(c.english));
  }
}

TEST(RhythmExamples, TheRecordHoldsEachItemsValueAndRestFlag) {
  const TRhythmExample& x = RhythmExample(24);
  const QByteArray record = BuildRhythmRecord(x);
  EXPECT_EQ(record.size(), 8428);
  // The record is read back with the item count of its source, so a value or rest flag written to
  // the wrong item shows up here.
  const std::vector<TRhythmItem> items = ReadRhythmRecord(record, static_cast<int>(x.Items.size()));
  ASSERT_EQ(items.size(), 9u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Ticks, 384.f);
    EXPECT_EQ(items[i].Rest, i == 4 || i == 6) << i;
  }
  EXPECT_EQ(record.at(0), 0);  // the header item stays empty
  EXPECT_EQ(RhythmExample(21).Numerator, 1);
  EXPECT_EQ(RhythmExample(21).Denominator, 2);
  EXPECT_EQ(RhythmExample(19).Beat, 576.f);
}

// The clock is a member, so it is built before SetUp and destroyed after TearDown has unloaded the
// library; no player may still sleep on it by then. Window() reads the library's pointer afresh
// each time, because closing and starting examples changes it.
class ExampleLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    Recorder(0)->Clear();
    LoadLibrary();
  }
  void TearDown() override { UnloadLibrary(); }
  TForm_MidVoc* Window() { return Library().ExampleWindow; }
  TVirtualClock clock_;
};

TEST_F(ExampleLibrary, DeviceAndLanguageComeFromTheUsersSettings) {
  TRegistry r(RegistryRoot::CurrentUser);
  ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Vocaris"), true));
  // 257 is 0x101, so its low byte selects device 1. Settings are read while loading, hence the
  // LoadLibrary after the writes and again after the deletes.
  r.WriteInteger(QStringLiteral("MidiOutDevice"), 257);
  r.WriteInteger(QStringLiteral("Vocar_Lang"), 1);
  LoadLibrary();
  EXPECT_EQ(Library().Device, 1);  // the low byte
  EXPECT_EQ(Library().Language, 1);
  Recorder(1)->Clear();
  StartIntervalExample("0706000");
  RunUntil(clock_, [&] { return !Window()->Busy; });
  // Two notes and the silent one between them, each with an on and an off, make six messages.
  EXPECT_EQ(NotesOf(*Recorder(1)).size(), 6u);
  r.DeleteValue(QStringLiteral("MidiOutDevice"));
  r.DeleteValue(QStringLiteral("Vocar_Lang"));
  LoadLibrary();
  EXPECT_EQ(Library().Device, 0);
  EXPECT_EQ(Library().Language, 0);
}

TEST_F(ExampleLibrary, IntervalsPlayTheirTwoNotesAndHoldTheWindowUntilTheyEnd) {
  struct Case {
    const char* text;
    TimedMsgs notes;  // note-ons only, times from the start
  };
  // A message packs status, note and velocity from the low byte up: 0x643C90 is note-on, note 60,
  // velocity 100. "0519" has no full base, so it starts from 60 and goes down 5 to 55, which is
  // 0x37.
  const Case cases[] = {
      {"0706000", {{0x643C90, 0}, {0x644390, 500}}},
      {"1217200", {{0x644890, 0}, {0x643C90, 500}}},
      {"0519", {{0x643C90, 0}, {0x643790, 500}}},
  };
  for (const Case& c : cases) {
    Recorder(0)->Clear();
    // The clock runs on from case to case, so times are taken relative to this moment.
    const int64_t start = clock_.NowMicros() / 1000;
    StartIntervalExample(c.text);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->Busy);
    EXPECT_FALSE(Window()->isVisible());
    // A second interval while the first plays is refused.
    StartIntervalExample("0106000");
    RunUntil(clock_, [&] { return !Window()->Busy; });
    TimedMsgs ons;
    // The gap between the two notes is sent as a note-on with velocity 0; the velocity test keeps
    // it out of the list.
    for (auto [m, t] : NotesOf(*Recorder(0)))
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) ons.push_back({m, t - start});
    EXPECT_EQ(ons, c.notes) << c.text;
    EXPECT_FALSE(Window()->Playing);
    EXPECT_EQ(Library().IntervalObject, nullptr);  // freed by the end notice
  }
}

TEST_F(ExampleLibrary, ANoteLastsByItsArgumentsAndIsRefusedWhileAnExamplePlays) {
  struct Case {
    const char* text;
    uint32_t on;
    int64_t ms;
  };
  // A quarter, value 24, lasts 60000 / 80 = 750 ms by default. Value 000 becomes 36 and gives 500
  // ms; value 12 gives 1500 ms.
  const Case cases[] = {{"", 0x5A3C90, 750}, {"69000000", 0x5A4590, 500}, {"60012", 0x5A3C90, 1500}};
  for (const Case& c : cases) {
    Recorder(0)->Clear();
    StartNoteExample(c.text);
    RunUntil(clock_, [&] { return !Window()->Busy; });
    const TimedMsgs notes = NotesOf(*Recorder(0));
    ASSERT_EQ(notes.size(), 2u) << c.text;
    EXPECT_EQ(notes[0].first, c.on);
    EXPECT_EQ(notes[1].second - notes[0].second, c.ms) << c.text;
  }
  // A shown run plays: the note is refused.
  StartScaleExample("010600011");
  RunUntil(clock_, [&] { return Window()->Playing; });
  Recorder(0)->Clear();
  // Note 73 (0x49) is not in the C major run from 60 to 72, so a message with that number could
  // only come from this call. The check that notes were recorded keeps the loop from passing on an
  // empty list.
  StartNoteExample("73");
  RunUntil(clock_, [&] { return !Window()->Busy; });
  EXPECT_FALSE(NotesOf(*Recorder(0)).empty());
  for (auto [m, t] : NotesOf(*Recorder(0))) EXPECT_NE(m & 0xFF00, 0x4900u);
}

TEST_F(ExampleLibrary, ARunPlaysUnshownOrShownAndDisplayTypeThreePlaysNothing) {
  StartScaleExample("01");
  EXPECT_FALSE(Window()->isVisible());
  RunUntil(clock_, [&] { return !Window()->Busy; });
  TimedMsgs ons;
  for (auto [m, t] : NotesOf(*Recorder(0)))
    if ((m & 0xF0) == 0x90) ons.push_back({(m >> 8) & 0xFF, t});
  ASSERT_EQ(ons.size(), 8u);
  EXPECT_EQ(ons.front().first, 60u);
  EXPECT_EQ(ons.back().first, 72u);

  Recorder(0)->Clear();
  // The last digit is display type 3: the eight notes are written at once and no player is
  // created, so the window is not busy. Staves are numbered from 1, which makes S[8] the last.
  StartScaleExample("010600013");
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_FALSE(Window()->Busy);
  EXPECT_EQ(Library().ScaleObject, nullptr);
  EXPECT_EQ(Window()->NoteCount, 8);
  EXPECT_TRUE(Window()->S[8]->NoteVisible);
  EXPECT_TRUE(NotesOf(*Recorder(0)).empty());
}

TEST_F(ExampleLibrary, TwoBuiltInMelodiesSoundAtOnceWithoutAWindow) {
  StartBuiltInMelody();
  StartBuiltInMelody();
  EXPECT_EQ(Window(), nullptr);
  // Both threads must be asleep before the clock moves, or the later one would begin at a later
  // time. Seven notes each, with on and off, give 2 * 7 * 2 = 28 messages.
  ASSERT_TRUE(clock_.WaitForSleepers(2));
  RunUntil(clock_, [&] { return NotesOf(*Recorder(0)).size() >= 28; });
  EXPECT_EQ(NotesOf(*Recorder(0)).size(), 28u);
  EXPECT_EQ(NotesOf(*Recorder(0))[1].first, 0x503990u);  // the second one's first note, at once
}

TEST_F(ExampleLibrary, StopPlayClosesTheWindowAndIsHarmlessWithoutOne) {
  CloseExampleWindow();
  EXPECT_EQ(Window(), nullptr);
  StartScaleExample("010600011");
  RunUntil(clock_, [&] { return Window()->Playing; });
  // A QPointer turns null when its object is destroyed, so it can prove the deletion, which the
  // DeferredDelete pass below carries out.
  QPointer<TForm_MidVoc> window = Window();
  CloseExampleWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(Library().ScaleObject, nullptr);
  EXPECT_EQ(clock_.Sleepers(), 0);
  // The next export makes a new window.
  StartIntervalExample("07");
  EXPECT_NE(Window(), nullptr);
}

TEST_F(ExampleLibrary, UnloadingWhilePlayingLeavesNothingRunning) {
  StartBuiltInMelody();
  StartRhythmExample("01");
  RunUntil(clock_, [&] { return clock_.NowMicros() > 3000000; });
  ASSERT_NE(Window(), nullptr);
  ASSERT_NE(Window()->Frame, nullptr);
  EXPECT_TRUE(Window()->Frame->Playing);
  UnloadLibrary();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(Library().ScaleObject, nullptr);
  EXPECT_EQ(LoosePlayerCount(), 0);
  EXPECT_EQ(clock_.Sleepers(), 0);
  EXPECT_EQ(Recorder(0)->OpenCount(), 0);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TForm_MidVoc*>(w), nullptr);
  // Time goes on: nothing more is played.
  Recorder(0)->Clear();
  // The recorder was emptied just before, so a player that survived the unload would betray itself
  // by new messages in these five seconds.
  clock_.AdvanceMs(5000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Recorder(0)->Messages().empty());
}

}  // namespace
}  // namespace vocaris::midvoc
