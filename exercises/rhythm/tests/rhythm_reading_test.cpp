#include <gtest/gtest.h>

#include <algorithm>

#include "exercises/rhythm/rhythm_reading.h"

namespace vocaris {
namespace {

using A = TReadingAction;

TReadingSign Note(float d) { return {d, false, false, 0}; }
TReadingSign Rest(float d) { return {d, true, false, 0}; }

bool Has(const std::vector<A>& actions, A::Kind kind, int value = -1) {
  return std::any_of(actions.begin(), actions.end(),
                     [&](const A& a) { return a.What == kind && (value < 0 || a.Value == value); });
}

// A reading at 60 beats a minute (quarter = 1000 ms), tolerance 50, in
// virtual time: the metronome ticks at 1000, 2000, ...
struct ReadingFixture {
  TRhythmReading r;
  explicit ReadingFixture(std::vector<TReadingSign> signs) {
    r.Timing.SetTempo(60);
    r.Timing.SetBeatTicks(384);
    r.Tolerance = 50;
    r.SetSigns(std::move(signs));
    r.StartReading();
    r.Tick(1000);
  }
  // Lets the sign windows up to `t` pass, then taps (down and up 100 ms later
  // unless held).
  std::vector<A> Tap(int64_t t, bool release = true) {
    r.Advance(t);
    std::vector<A> actions = r.KeyDown(t, 'A');
    r.Advance(t);
    if (release) {
      r.Advance(t + 100);
      r.KeyUp(t + 100);
    }
    return actions;
  }
};

TEST(RhythmReading, OnsetsAndWindows) {
  TRhythmReading r;
  r.Timing.SetTempo(120);
  r.SetSigns({Note(384), Note(192), Note(192), Note(768)});
  EXPECT_EQ(r.Onset(1), 0);
  EXPECT_EQ(r.Onset(2), 500);
  EXPECT_EQ(r.Onset(3), 750);
  EXPECT_EQ(r.Onset(4), 1000);
  EXPECT_EQ(r.WindowStart(2), 500 - 167);
  EXPECT_EQ(r.WindowStart(4), 1000 - 83);
  // A beat of a dotted quarter keeps the music's speed.
  r.Timing.SetBeatTicks(576);
  EXPECT_EQ(r.Timing.MsPerBeat, 750);
  EXPECT_EQ(r.Timing.Tempo, 80);
  r.Timing.SetTempo(1000);
  EXPECT_EQ(r.Timing.Tempo, 500);
}

TEST(RhythmReading, TapsAtTheToleranceEdges) {
  const struct {
    int offset;  // ms from the note's onset
    uint8_t state;
  } cases[] = {{0, 1}, {40, 1}, {50, 1}, {51, 3}, {60, 3}, {-50, 1}, {-51, 2}, {-60, 2}};  // centred on the onset
  for (const auto& c : cases) {
    ReadingFixture f({Note(384), Note(384), Note(384), Note(384)});
    f.Tap(1000);  // the first tap on the tick
    ASSERT_EQ(f.r.State(1), 1);
    f.Tap(2000 + c.offset);
    EXPECT_EQ(f.r.State(2), c.state) << c.offset;
  }
}

TEST(RhythmReading, FirstTapFallsOnTheNearestTick) {
  {  // late in the beat before the first note: judged against the next tick
    ReadingFixture f({Note(384), Note(384)});
    const std::vector<A> actions = f.Tap(1700);
    EXPECT_TRUE(Has(actions, A::FirstTap));
    EXPECT_EQ(f.r.Origin(), 2000);
    EXPECT_EQ(f.r.State(1), 2);
  }
  {  // early in the beat after the tick: late against that tick
    ReadingFixture f({Note(384), Note(384)});
    f.Tap(1400);
    EXPECT_EQ(f.r.Origin(), 1000);
    EXPECT_EQ(f.r.State(1), 3);
  }
}

TEST(RhythmReading, LeadingRestPassesAndTheFirstNoteFollowsIt) {
  ReadingFixture f({Rest(384), Note(384), Note(384)});
  f.Tap(2000);  // one beat after the tick
  EXPECT_EQ(f.r.State(1), 1);
  EXPECT_EQ(f.r.ExpectedSign(), 2);
  EXPECT_EQ(f.r.State(2), 1);
  f.Tap(3010);
  EXPECT_EQ(f.r.State(3), 1);
}

TEST(RhythmReading, TiedNotesTakeOneTapAndEndNotJudged) {
  TReadingSign half = Note(768);
  half.TiedFollowers = 1;
  TReadingSign tied = Note(384);
  tied.TiedContinuation = true;
  ReadingFixture f({half, tied, Note(384), Note(384)});
  f.Tap(1000);
  EXPECT_EQ(f.r.State(1), 1);
  EXPECT_EQ(f.r.State(2), 1);
  f.Tap(2520);  // within the tied quarter: the key was already counted
  f.Tap(4000);
  f.Tap(5000);
  EXPECT_EQ(f.r.State(3), 1);
  // The end count runs down on the ticks after the last sign.
  std::vector<A> end;
  for (int64_t tick = 5000; tick <= 9000 && !Has(end, A::StatesReady); tick += 1000) end = f.r.Tick(tick);
  EXPECT_TRUE(Has(end, A::ReadingOver));
  EXPECT_TRUE(Has(end, A::MetronomeStop));
  EXPECT_EQ(f.r.State(2), 4);
  EXPECT_EQ(f.r.State(4), 1);
  EXPECT_FALSE(f.r.Started());
}

TEST(RhythmReading, ExtraTapsAreMarkedAndMayMoveOn) {
  {  // a second tap on a judged note, then nothing on the next one
    ReadingFixture f({Note(384), Note(384), Note(384), Note(384)});
    f.Tap(1000);
    f.Tap(1300);
    EXPECT_EQ(f.r.State(1), 6);
    f.r.Advance(2700);  // sign 3's window: sign 2 got no tap
    EXPECT_EQ(f.r.State(1), 1);
    EXPECT_EQ(f.r.State(2), 2);
  }
  {  // a tap on a rest
    ReadingFixture f({Note(384), Rest(384), Note(384), Note(384)});
    f.Tap(1000);
    f.Tap(2000);
    EXPECT_EQ(f.r.State(2), 5);
    f.r.Advance(3700);
    EXPECT_EQ(f.r.State(3), 2);
  }
}

TEST(RhythmReading, ReleasingBeforeARest) {
  ReadingFixture f({Note(384), Note(384), Rest(384), Note(384)});
  f.Tap(1000);
  f.Tap(2000, false);
  f.r.KeyUp(2300);  // during its own time
  EXPECT_EQ(f.r.State(3), 2);
}

TEST(RhythmReading, KeysForTheWindowPassOn) {
  ReadingFixture f({Note(384), Note(384)});
  for (const int key : {8, 13, 122, 187}) EXPECT_TRUE(Has(f.r.KeyDown(1000, key), A::ForwardKey, key)) << key;
  TRhythmReading idle;
  idle.SetSigns({Note(384)});
  EXPECT_TRUE(Has(idle.KeyDown(0, 'A'), A::ForwardKey, 'A'));
}

TEST(RhythmReading, MidiMessageKinds) {
  const struct {
    uint32_t message;
    TMidiNoteKind kind;
  } cases[] = {
      {0x403C80, TMidiNoteKind::NoteOff}, {0x403C8F, TMidiNoteKind::NoteOff},  // channel 16 note-off
      {0x643C90, TMidiNoteKind::NoteOn},  {0x643C9F, TMidiNoteKind::NoteOn},
      {0x003C95, TMidiNoteKind::NoteOff}, {0x0040B0, TMidiNoteKind::Other},
      {0x00057C, TMidiNoteKind::Other},   {0x0005C0, TMidiNoteKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(MidiNoteKind(c.message), c.kind) << std::hex << c.message;
}

TEST(RhythmReading, MidiKeyboardTapsAndShortcuts) {
  TRhythmReading idle;
  idle.SetSigns({Note(384)});
  EXPECT_TRUE(Has(idle.MidiInput(0, 0x643C90), A::Shortcut, 13));  // white key: play
  EXPECT_TRUE(Has(idle.MidiInput(0, 0x643D90), A::Shortcut, 8));   // black key: generate
  EXPECT_TRUE(idle.MidiInput(0, 0x643C91).empty());                // other channels: nothing

  ReadingFixture f({Note(384), Note(384), Note(384)});
  f.r.MidiInput(1000, 0x643C90);
  EXPECT_EQ(f.r.State(1), 1);
  f.r.MidiInput(1080, 0x003C90);  // released (velocity 0)
  f.r.Advance(2010);
  f.r.MidiInput(2010, 0x643E90);  // another key
  EXPECT_EQ(f.r.State(2), 1);

  // A fifth struck within 20 ms interrupts the reading; a third does not.
  ReadingFixture fifth({Note(384), Note(384)});
  EXPECT_FALSE(Has(fifth.r.MidiInput(1000, 0x643C90), A::Shortcut));
  const std::vector<A> chord = fifth.r.MidiInput(1020, 0x644390);
  EXPECT_TRUE(Has(chord, A::Shortcut, 13));
  EXPECT_TRUE(Has(chord, A::StopAllNotes));
  ReadingFixture third({Note(384), Note(384)});
  third.r.MidiInput(1000, 0x643C90);
  EXPECT_FALSE(Has(third.r.MidiInput(1020, 0x644090), A::Shortcut));
}

// Key stamps on the window system's clock, mapped by the least gap seen.
TEST(RhythmReading, KeyStampsMapOntoTheClockOfTheBeats) {
  TEventStampClock clock;
  const struct {
    uint64_t stamp;
    int64_t now;
    int64_t at;
  } steps[] = {
      {0, 500, 500},          // no stamp: when handled
      {90'020, 1'030, 1'030},  // the first stamp gives the gap (it was handled 10 ms late)
      {90'500, 1'500, 1'500},  // handled at once: the smaller gap holds from now on
      {91'000, 2'150, 2'000},  // handled 150 ms late: when the key went down
      {91'000, 2'400, 2'000},  // an old event is never later than it was made
      {10, 3'000, 3'000},      // the other clock started again: mapped anew
      {510, 3'520, 3'500},
  };
  for (const auto& s : steps) EXPECT_EQ(clock.At(s.stamp, s.now), s.at) << s.stamp;
}

}  // namespace
}  // namespace vocaris
