/*
 * Tests the players directly, without the library or its window: intervals, scale runs, single
 * notes and the built-in melody. A player runs on its own thread, sleeps on the virtual clock,
 * sends MIDI to the recorder and posts notices to a window, here a RecordingWindow that keeps
 * them. Playing is followed from both sides, by the timed messages and by the notices for slots
 * and end. The later tests cover lifetime: freeing an object in mid-note, a melody that outlives
 * its object, and suspending a run.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "helpplayer/example_players.h"
#include "helpplayer/tests/helpplayer_test_support.h"

namespace vocaris::midvoc {
namespace {

using ::vocaris::testing::NotesOf;
using ::vocaris::testing::Recorder;
using ::vocaris::testing::RecordingWindow;
using ::vocaris::testing::RunUntil;
using ::vocaris::testing::TimedMsgs;
using ::vocaris::testing::TimedMessages;

// Players are locals of the test bodies, and those are destroyed before the fixture's members; a
// clock declared inside a test after its player would break that order.
class ExamplePlayers : public ::testing::Test {
protected:
  void SetUp() override { Recorder(0)->Clear(); }
  TVirtualClock clock_;  // outlives every player
};

TEST_F(ExamplePlayers, AMelodicIntervalNotifiesItsFourSlotsThenTheEnd) {
  RecordingWindow window;
  TMusicObject1 interval(0);
  interval.Interval.SetNotifyWindow(window.handle);
  interval.Play(60, 7, 1);
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // Program slot, first note, the silent gap note, second note.
  EXPECT_EQ(window.Params(MsgPlayerNote), (std::vector<WParam>{1, 2, 3, 4}));
  // The notice carries the MIDI message in its second parameter; got[0] is the program slot, so
  // got[1] belongs to the first note, 60.
  EXPECT_EQ(window.got[1].l, 0x643C90);
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{0});
  // The gap is note 126 (0x7E) switched on with velocity 0 and off again within the same
  // millisecond, so the second note follows the first without a pause. Note-offs carry velocity
  // 64.
  EXPECT_EQ(NotesOf(*Recorder(0)), (TimedMsgs{{0x643C90, 0},
                                               {0x403C80, 500},
                                               {0x007E90, 500},
                                               {0x407E80, 500},
                                               {0x644390, 500},
                                               {0x404380, 1000}}));
}

TEST_F(ExamplePlayers, IntervalsTurnRoundAtTheKeyboardsEdges) {
  struct Case {
    uint8_t base, size;
    int8_t direction;
    int second;
  };
  // 100 + 12 = 112 would lie above 108, so the second note goes down to 88; 22 - 5 = 17 would lie
  // below 21, so it goes up to 27. The base itself stays, and the other two cases keep their
  // direction.
  const Case cases[] = {{100, 12, 1, 88}, {22, 5, -1, 27}, {60, 12, -1, 48}, {72, 12, 1, 84}};
  for (const Case& c : cases) {
    TIntervalle interval;
    interval.SetBase(c.base);
    interval.SetSize(c.size);
    interval.SetDirection(c.direction);
    EXPECT_EQ(interval.SecondNote(), c.second) << int(c.base) << " " << int(c.size);
  }
}

TEST_F(ExamplePlayers, AHarmonicIntervalSoundsBothNotesOnTheirChannels) {
  RecordingWindow window;
  TMusicObject1 interval(0);
  interval.Interval.SetMelodic(false);
  interval.Interval.SetNotifyWindow(window.handle);
  Recorder(0)->Clear();
  interval.Play(60, 4, 1);
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_FALSE(window.Has(MsgPlayerNote));
  // The two notes share their start and end, so each gets its own channel, 0 and 1, with a program
  // change before it. The full message list is compared here because those changes matter too.
  EXPECT_EQ(TimedMessages(*Recorder(0)), (TimedMsgs{{0x00C0, 0},
                                                    {0x00C1, 0},
                                                    {0x643C90, 0},
                                                    {0x644091, 0},
                                                    {0x403C80, 500},
                                                    {0x404081, 500}}));
}

TEST_F(ExamplePlayers, ScaleRunsCoverTheOctaveOfTheirScale) {
  // StepCount includes the base, while the steps passed in leave it out and are stored from index
  // 1: the whole-tone scale has count 6 and five steps.
  auto scale = [](uint8_t count, std::vector<uint8_t> steps) {
    TScaleRecord r;
    r.StepCount = count;
    for (size_t k = 0; k < steps.size(); ++k) r.Steps[k + 1] = steps[k];
    return r;
  };
  const TScaleRecord wholeTone = scale(6, {2, 4, 6, 8, 10});
  const TScaleRecord major = scale(7, {2, 4, 5, 7, 9, 11});
  const TScaleRecord octave = scale(1, {});
  EXPECT_EQ(RunNotes(60, wholeTone, false), (std::vector<uint8_t>{60, 62, 64, 66, 68, 70, 72}));
  EXPECT_EQ(RunNotes(60, wholeTone, true), (std::vector<uint8_t>{72, 70, 68, 66, 64, 62, 60}));
  EXPECT_EQ(RunNotes(69, octave, false), (std::vector<uint8_t>{69, 81}));
  // A downward run starts an octave above the base, 62 + 12 = 74, and walks the same notes back to
  // 62.
  EXPECT_EQ(RunNotes(62, major, true), (std::vector<uint8_t>{74, 73, 71, 69, 67, 66, 64, 62}));  // on the base's pitch class
  // Pitch class 0 with the major steps gives C major across the range; 21 is an A and 108 a C, so
  // both ends belong to the scale.
  const std::vector<uint8_t> overRange = BuildScaleOverRange(0, major);
  EXPECT_EQ(overRange.front(), 21);
  EXPECT_EQ(overRange.back(), 108);
  EXPECT_TRUE(BuildScaleOverRange(0, TScaleRecord{}).empty());  // a record without steps has no run
}

TEST_F(ExamplePlayers, ARunPlaysHalfTheNoteLengthAndTwoMelodiesPlayTogether) {
  RecordingWindow window;
  TMusicObject2 object(0);
  TScaleRecord octave;
  // A count of 1 is the shortest run, the base and its octave: 60 and 72, at 500 ms each.
  octave.StepCount = 1;
  ASSERT_TRUE(object.PlayRunUp(60, octave, window.handle));
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_EQ(NotesOf(*Recorder(0)),
            (TimedMsgs{{0x5A3C90, 0}, {0x403C80, 500}, {0x5A4890, 500}, {0x404880, 1000}}));

  Recorder(0)->Clear();
  const int64_t start = clock_.NowMicros() / 1000;
  object.PlayBuiltInMelody();
  object.PlayBuiltInMelody();
  // Waiting for both threads to sleep before time moves is what gives them the same starting
  // moment.
  ASSERT_TRUE(clock_.WaitForSleepers(2));
  RunUntil(clock_, [&] { return NotesOf(*Recorder(0)).size() >= 28; });
  const TimedMsgs notes = NotesOf(*Recorder(0));
  ASSERT_EQ(notes.size(), 28u);
  // Both melodies start at once: 57 twice, then 60 twice 400 ms later.
  EXPECT_EQ(notes[0], (std::pair<uint32_t, int64_t>{0x503990, start}));
  EXPECT_EQ(notes[1], (std::pair<uint32_t, int64_t>{0x503990, start}));
  // Each plays its seven notes (two threads on one stepped clock: their ends
  // are not compared to the millisecond).
  EXPECT_GE(notes.back().second, start + 7 * 400);
}

TEST_F(ExamplePlayers, ANoteLastsByItsValueAndTempo) {
  struct Case {
    float value;
    uint16_t tempo;
    uint32_t ms;
  };
  // The length is 60000 / tempo * 24 / value milliseconds: value 36 at tempo 80 gives 750 * 24 /
  // 36 = 500. Value 0 counts as 24, so at tempo 60 it gives 1000 instead of a division by zero.
  const Case cases[] = {{24, 80, 750}, {12, 80, 1500}, {48, 80, 375}, {36, 80, 500}, {0, 60, 1000}};
  for (const Case& c : cases) {
    TNote note;
    note.SetTempo(c.tempo);
    note.SetValue(c.value);
    EXPECT_EQ(note.Duration, c.ms) << c.value;
  }
}

TEST_F(ExamplePlayers, FreeingAnObjectInTheMiddleOfANoteEndsItAndJoinsItsThread) {
  RecordingWindow window;
  auto object = std::make_unique<TNoteOnly>(0);
  object->Note().SetTempo(1);
  object->Note().SetValue(1);  // 24 minutes long
  object->Note().SetNotifyWindow(window.handle);
  Recorder(0)->Clear();
  object->Note().Play();
  // The note notice is answered; then the player sleeps in its note.
  QElapsedTimer wait;
  // The limit is in real time because the test's clock stands still here. Events must be processed
  // meanwhile, since the player waits for its notice to be answered before it sleeps.
  wait.start();
  while (clock_.Sleepers() == 0 && wait.elapsed() < 60000) QCoreApplication::processEvents();
  // The note sleeps on the test's clock, which nobody moves here: a free
  // that waited for it would never come back.
  const int64_t now = clock_.NowMicros();
  object.reset();
  EXPECT_EQ(clock_.NowMicros(), now);
  EXPECT_EQ(clock_.Sleepers(), 0);
  const TimedMsgs notes = NotesOf(*Recorder(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.back().first, 0x403C80u);  // the note was let go
  // A notice still in the queue would arrive now; a note that was cut off must not report its end.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.Has(MsgPlayerEnd));
}

TEST_F(ExamplePlayers, ABuiltInMelodyOutlivesItsObjectUntilItEnds) {
  auto object = std::make_unique<TMusicObject2>(0);
  object->PlayBuiltInMelody();
  // Makes sure the melody has really begun before its object is freed.
  clock_.WaitForSleepers(1);
  object.reset();
  EXPECT_EQ(LoosePlayerCount(), 1);
  RunUntil(clock_, [&] { return NotesOf(*Recorder(0)).size() >= 14; });
  // The last note-off is recorded before the player has wound up, so its leaving the count needs a
  // wait of its own.
  RunUntil(clock_, [&] { return LoosePlayerCount() == 0; }, 10000);
  EXPECT_EQ(NotesOf(*Recorder(0)).size(), 14u);
  EXPECT_EQ(LoosePlayerCount(), 0);
  EXPECT_EQ(Recorder(0)->OpenCount(), 0);
}

TEST_F(ExamplePlayers, ASuspendedRunHoldsAndGoesOnWhenResumed) {
  RecordingWindow window;
  TMusicObject2 object(0);
  TScaleRecord octave;
  octave.StepCount = 1;
  object.PlayRunUp(60, octave, window.handle);
  // At 100 ms the first note, 500 ms long, is still sounding.
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 100000; });
  object.SuspendRun();
  // The first note ends, then the player waits at its gate, asleep on nothing.
  RunUntil(clock_, [&] { return clock_.Sleepers() == 0 && NotesOf(*Recorder(0)).size() >= 2; }, 1000);
  // Three seconds exceed the one-second run, so a player that ignored the suspension would have
  // finished by now.
  clock_.AdvanceMs(3000);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(window.Params(MsgPlayerNote).size(), 2u);  // program slot and first note
  object.ResumeRun();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // A run has no gap slot, so its two notes end at slot 3, where an interval would reach 4.
  EXPECT_EQ(window.Params(MsgPlayerNote), (std::vector<WParam>{1, 2, 3}));
}

}  // namespace
}  // namespace vocaris::midvoc
