/*
 * Checks the players of melodies, chords, notes and intervals by the exact messages and times they
 * leave on a recording device. A player runs on its own thread, sleeps on the virtual clock and
 * tells a window about each note and the end. RunUntil has to keep moving the clock and pumping
 * events, or the player stands still. Most tests set up a player, give it a window, play it until
 * MsgPlayerEnd and compare the recording. Others stop, pause or free it halfway and check that no
 * key is left sounding.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>

#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Recorder;
using testing::RecordingWindow;
using testing::RunUntil;
using testing::TimedMessages;
using Timed = std::vector<std::pair<uint32_t, int64_t>>;

class Players : public ::testing::Test {
protected:
  void SetUp() override {
    out_ = std::make_unique<TMidiOut>();
    // Drops what opening the device recorded, so the recordings below hold only what the players
    // send.
    Recorder(0)->Clear();
  }
  TVirtualClock clock_;  // declared first: outlives every player
  std::unique_ptr<TMidiOut> out_;
};

TEST_F(Players, AMelodyWithProgramChangesPlaysItsSlotsInOrderAndOnTime) {
  RecordingWindow window;
  TMelodie melody;
  melody.NoteCount = 3;
  // The arrays count from 1, and entry 0 is unused.
  const uint8_t notes[] = {0, 60, 62, 64}, programs[] = {0, 0, 0, 5};
  for (int k = 1; k <= 3; ++k) {
    melody.Notes[k] = notes[k];
    melody.Programs[k] = programs[k];
    melody.Velocities[k] = 100;
    melody.Durations[k] = 100 * k;
  }
  melody.PlayBlock().NotifyWindow = window.handle;
  melody.Play();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });

  const TMelodyPlayBlock& b = melody.PlayBlock();
  // Three notes and two program slots, one before note 1 and one before note 3, where the program
  // changes from 0 to 5.
  ASSERT_EQ(b.SlotCount, 5);
  // A program slot keeps its program change in the note-off place and 9 in the note-on place, and
  // lasts 0 ms.
  EXPECT_EQ(b.NoteOffMsgs[1], 0x00C0u);  // program 0
  EXPECT_EQ(b.NoteOnMsgs[1], 9u);
  EXPECT_EQ(b.NoteOffMsgs[4], 0x05C0u);  // program 5
  EXPECT_EQ(b.Durations[4], 0u);
  // A program slot reports the number of the note before it, which is why 2 appears twice.
  EXPECT_EQ(window.Params(MsgPlayerNote), (std::vector<WParam>{0, 1, 2, 2, 3}));
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{3});
  EXPECT_EQ(window.got[1].l, 0x643C90);

  // The durations 100, 200 and 300 put the ends at 100, 300 and 600. Each release comes before the
  // next note-on of the same moment, and the program change falls between them.
  EXPECT_EQ(TimedMessages(*Recorder(0)),
            (Timed{{0x81, 0}, {0x00C0, 0}, {0x643C90, 0}, {0x403C80, 100}, {0x643E90, 100}, {0x403E80, 300},
                   {0x05C0, 300}, {0x644090, 300}, {0x404080, 600}}));
}

// Four notes of 100 ms, 60 62 64 65, on channel 0.
void FourNotes(TMelodie& melody, WindowHandle window) {
  melody.NoteCount = 4;
  const uint8_t notes[] = {0, 60, 62, 64, 65};
  for (int k = 1; k <= 4; ++k) melody.Notes[k] = notes[k];
  melody.SetAllVelocities(100);
  melody.SetAllDurations(100);
  melody.PlayBlock().NotifyWindow = window;
}

// The times (ms) of the note-ons on the recorder.
std::vector<int64_t> NoteOnTimes() {
  // A note-on with velocity 0 is a release in MIDI, so only messages with a velocity in the third
  // byte count.
  std::vector<int64_t> times;
  for (const auto& [msg, ms] : TimedMessages(*Recorder(0)))
    if ((msg & 0xF0) == 0x90 && (msg >> 16) != 0) times.push_back(ms);
  return times;
}

TEST_F(Players, ALateWakeUpDelaysOneNoteAndTheRestKeepTheirTimes) {
  RecordingWindow window;
  TMelodie melody;
  FourNotes(melody, window.handle);
  melody.Play();
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 90000; });
  // One step from 90 to 120 ms jumps over the note due at 100. That note starts at 120, but the
  // next stays at 200, because times are kept from the start of the melody and not from the last
  // wake-up.
  clock_.AdvanceMs(30);  // the scheduler wakes the player 20 ms after its note was due
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_EQ(NoteOnTimes(), (std::vector<int64_t>{0, 120, 200, 300}));
  EXPECT_EQ(TimedMessages(*Recorder(0)).back(), (std::pair<uint32_t, int64_t>{0x404180, 400}));
}

// A window that takes its time over one MsgPlayerNote (the clock moves on
// while it works).
class SlowWindow : public RecordingWindow {
public:
  SlowWindow(TVirtualClock& clock, WParam slowNote, int64_t ms) : clock_(clock), slowNote_(slowNote), ms_(ms) {}
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    RecordingWindow::HandleMessage(msg, w, l);
    // A program slot's message carries 9 and can have the same number as a note, so it is left
    // out. The message is recorded before the clock moves and therefore bears the time at which it
    // arrived.
    if (msg == MsgPlayerNote && w == slowNote_ && l != 9) clock_.AdvanceMs(ms_);
    return 0;
  }

private:
  TVirtualClock& clock_;
  WParam slowNote_;
  int64_t ms_;
};

TEST_F(Players, TheWindowHearsOfEachNoteBeforeItSoundsAndOffTheSchedule) {
  // A window that answers within the lead costs the notes nothing; one that
  // holds the player longer moves the rest on, and the held note still sounds
  // in full.
  const struct {
    int64_t windowMs;
    std::vector<int64_t> onTimes;
  } cases[] = {{15, {0, 100, 200, 300}}, {60, {0, 140, 240, 340}}};
  // The window hears of note 2 at 80 ms, 20 ms before it is due. An answer after 15 ms comes at
  // 95, in time for 100; one after 60 ms comes at 140, and the later notes move by the same 40 ms.
  for (const auto& c : cases) {
    Recorder(0)->Clear();
    SlowWindow window(clock_, 2, c.windowMs);
    TMelodie melody;
    FourNotes(melody, window.handle);
    // The clock runs on from one case to the next, so times are taken from the start of each.
    const int64_t start = clock_.NowMicros() / 1000;
    melody.Play();
    RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); }, start + 5000);
    std::vector<int64_t> on = NoteOnTimes();
    for (int64_t& t : on) t -= start;
    EXPECT_EQ(on, c.onTimes) << c.windowMs;
    // Each note's message (after the program slot's) came before its note-on.
    std::vector<int64_t> told;
    for (const auto& g : window.got)
      if (g.msg == MsgPlayerNote && g.l != 9) told.push_back(g.micros / 1000 - start);
    ASSERT_EQ(told.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_LE(told[k], on[k]) << c.windowMs << " note " << k + 1;
    EXPECT_EQ(window.Params(MsgPlayerNote), (std::vector<WParam>{0, 1, 2, 3, 4}));
  }
}

TEST_F(Players, StoppingDuringANoteLetsItEndAndPlaysNoMore) {
  RecordingWindow window;
  TMelodie melody;
  melody.NoteCount = 3;
  for (int k = 1; k <= 3; ++k) melody.Notes[k] = static_cast<uint8_t>(60 + k);
  melody.SetAllVelocities(90);
  melody.SetAllDurations(200);
  melody.PlayBlock().NotifyWindow = window.handle;
  melody.Play();
  // 250 ms lies inside the second note, which sounds from 200 to 400.
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 250000; });
  melody.Stop();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{2});
  const Timed played = TimedMessages(*Recorder(0));
  EXPECT_EQ(played.back(), (std::pair<uint32_t, int64_t>{0x403E80, 400}));  // the second note ends in full
  // The opening message, the program change, and an on and off for each of two notes.
  EXPECT_EQ(played.size(), 6u);
}

TEST_F(Players, APausedPlayerHoldsSilentlyAndGoesOnWhenResumed) {
  RecordingWindow window;
  TMelodie melody;
  melody.NoteCount = 2;
  melody.Notes[1] = 60;
  melody.Notes[2] = 67;
  melody.SetAllVelocities(90);
  melody.SetAllDurations(100);
  melody.PlayBlock().NotifyWindow = window.handle;
  melody.Play();
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 50000; });
  melody.Pause();
  // The first note ends; then the player waits at its gate, asleep on nothing.
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 100000; });
  // The release is sent by the player's thread, so it is awaited in real time, with the virtual
  // clock standing still. Four messages mean the opening one, the program, and the first note on
  // and off.
  QElapsedTimer t;
  t.start();
  while (Recorder(0)->Messages().size() < 4 && t.elapsed() < 60000) QCoreApplication::processEvents();
  // Five times the length of a note passes, so a player that did not hold would have gone on to
  // the second.
  clock_.AdvanceMs(500);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(window.Params(MsgPlayerNote).size(), 2u);  // program slot and first note only
  EXPECT_TRUE(melody.PlayBlock().Paused);
  const auto events = Recorder(0)->Events();
  // Pausing also resets the device, which leaves nothing sounding during the pause.
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const auto& e) { return e.kind == TRecordingMidiDevice::Event::Reset; }));
  melody.Resume();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{2});
}

TEST_F(Players, FreeingAPausedOrBusyPlayerEndsItsThreadAtOnce) {
  // Variant 0 is prepared but not started, 1 is paused, and 2 is playing.
  for (int variant = 0; variant < 3; ++variant) {
    RecordingWindow window;  // never pumped: the player's sends stay unanswered
    auto melody = std::make_unique<TMelodie>();
    melody->SetAllDurations(60000);
    melody->PlayBlock().NotifyWindow = window.handle;
    if (variant == 0) {
      melody->PrepareOnChannel(2);  // ready, never started
    } else {
      melody->Play();
      if (variant == 1) melody->Pause();
    }
    // Its notes wait on the test's clock, which nobody moves here: a free
    // that waited for them would never come back.
    const int64_t now = clock_.NowMicros();
    melody.reset();
    EXPECT_EQ(clock_.NowMicros(), now) << variant;
    EXPECT_EQ(clock_.Sleepers(), 0) << variant;
  }
  // A player stopped in the middle of a long note also ends when freed.
  RecordingWindow window;
  auto melody = std::make_unique<TMelodie>();
  melody->SetAllDurations(60000);
  melody->PlayBlock().NotifyWindow = window.handle;
  melody->Play();
  // Waits until the player sleeps in its note, so that the free has to break a wait already begun.
  RunUntil(clock_, [&] { return clock_.Sleepers() > 0; });
  melody.reset();
  EXPECT_EQ(TimedMessages(*Recorder(0)).back().first, 0x403C80u);  // its note was ended
}

// The mouse running over the keys of a range dialog: each key plays a note
// while the previous one still sounds. Every key started must be released.
TEST_F(Players, NotesStartedWhileTheLastOneSoundsLeaveNoKeyHanging) {
  RecordingWindow window;
  TNote note;
  note.Melody->PlayBlock().NotifyWindow = window.handle;
  for (int k = 0; k < 10; ++k) {
    note.SetPitch(static_cast<uint8_t>(60 + k));
    note.Play();
    // 30 ms is far shorter than a note's 1000 ms, so each new key interrupts the one before.
    const int64_t next = clock_.NowMicros() + 30000;
    RunUntil(clock_, [&] { return clock_.NowMicros() >= next; });
  }
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  std::map<int, int> sounding;  // key -> note-ons not yet released
  for (const auto& [msg, ms] : TimedMessages(*Recorder(0))) {
    const int status = msg & 0xF0, key = (msg >> 8) & 0x7F, velocity = (msg >> 16) & 0x7F;
    if (status == 0x90 && velocity > 0) ++sounding[key];
    // One release silences a key however often it was struck, hence 0 and not a decrement.
    // Releases of keys never started are skipped, as they would add entries and upset the count of
    // ten below.
    if ((status == 0x80 || (status == 0x90 && velocity == 0)) && sounding.count(key)) sounding[key] = 0;
  }
  for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "key " << key << " hangs";
  EXPECT_EQ(sounding.size(), 10u);
}

TEST_F(Players, PreparedVoicesWaitForTheirStartOnTheirOwnChannel) {
  RecordingWindow window;
  TMelodie voice;
  voice.Notes[1] = 72;
  voice.Durations[1] = 100;
  voice.PlayBlock().NotifyWindow = window.handle;
  voice.PrepareOnChannel(3);
  clock_.AdvanceMs(20);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  // Preparing sends nothing, not even the program change; that waits for Start.
  EXPECT_TRUE(Recorder(0)->Messages().empty());
  voice.Start();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // The last digit of the status bytes is the channel, 3. Velocity 0x78 is the default.
  EXPECT_EQ(Recorder(0)->Messages(), (std::vector<uint32_t>{0x81, 0x00C3, 0x784893, 0x404883}));
}

TEST_F(Players, ChordsPlayTogetherAndAStopEndsAfterTheCurrentChord) {
  RecordingWindow window;
  TMultivox chords;
  chords.PlayBlock().NotifyWindow = window.handle;
  chords.Play();  // four default chords of four notes
  // Chords last 500 ms, so 700 falls in the second, which still sounds to its end at 1000.
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 700000; });
  chords.Stop();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  EXPECT_EQ(window.Params(MsgPlayerNote), (std::vector<WParam>{1, 2}));
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{2});
  const Timed played = TimedMessages(*Recorder(0));
  // One opening message, then two chords of four notes, each with an on and an off.
  ASSERT_EQ(played.size(), 1u + 16u);
  EXPECT_EQ(played[1], (std::pair<uint32_t, int64_t>{0x643C90, 0}));   // 60
  EXPECT_EQ(played[4], (std::pair<uint32_t, int64_t>{0x644590, 0}));   // 69
  EXPECT_EQ(played[16], (std::pair<uint32_t, int64_t>{0x404680, 1000}));  // 70 off, end of chord 2
}

TEST(Note, DurationsFollowTempoAndValue) {
  TNote note;
  EXPECT_EQ(note.Pitch, 60);
  EXPECT_EQ(note.DurationMs, 1000u);
  // The beat is cut to whole milliseconds before the note value is applied: at tempo 90 it is
  // 60000 / 90 = 666, and a value of 16 gives 666 * 24 / 16 = 999, not 1000.
  const struct {
    float value;
    uint16_t tempo;
    uint32_t ms;
  } cases[] = {{24, 90, 666}, {16, 90, 999}, {48, 120, 250}, {12, 100, 1200}, {24, 7, 8571}};
  for (const auto& c : cases) {
    TNote n;
    n.Value = c.value;
    n.SetTempo(c.tempo);
    EXPECT_EQ(n.DurationMs, c.ms) << c.value << "@" << c.tempo;
  }
}

TEST(Note, PitchesAreKeptInRangeAndNamed) {
  // Note names depend on the language, so it is fixed for this test.
  LanguageGuard english(1);
  // Pitches are held between 21 and 108, so 12 becomes 21 and 110 becomes 108. The pitch class
  // counts from 1: 66 % 12 + 1 = 7.
  const struct {
    uint8_t in, pitch, pitchClass;
    const char* name;
  } cases[] = {{12, 21, 10, "A"}, {110, 108, 1, "C"}, {66, 66, 7, "F sharp "}, {70, 70, 11, "B flat"}};
  for (const auto& c : cases) {
    TNote n;
    n.SetPitch(c.in);
    EXPECT_EQ(n.Pitch, c.pitch);
    EXPECT_EQ(n.PitchClass, c.pitchClass);
    EXPECT_EQ(n.Name, c.name);
  }
}

TEST_F(Players, IntervalsTurnAtTheEdgesOfTheirRange) {
  TIntervalle i;
  EXPECT_EQ(i.BaseNote, 60);
  EXPECT_EQ(i.SecondNote(), 68);
  EXPECT_EQ(i.NoteDuration, 500u);
  i.SetBaseNote(100);
  i.SetSize(12);
  EXPECT_EQ(i.Direction, -1);  // 112 would pass 108
  // Asking for upwards changes nothing while the second note would leave the range.
  i.SetDirection(1);
  EXPECT_EQ(i.Direction, -1);
  // 255 is -1 in a byte and means downwards, so the second note is 100 - 12 = 88.
  i.SetDirection(255);
  EXPECT_EQ(i.SecondNote(), 88);
  // The clamp comes first, and the direction is then judged from 21: 21 - 12 = 9 is too low, so it
  // turns up.
  i.SetBaseNote(10);  // clamped to the low note
  EXPECT_EQ(i.BaseNote, 21);
  EXPECT_EQ(i.Direction, 1);  // 9 would be below the range

  ::vocaris::testing::Dialogs().Clear();
  i.SetBaseNote(100);
  i.SetDirection(1);
  EXPECT_EQ(i.Direction, -1);
  i.PlayTransposed(30);  // 130 - 12 = 118 is out of range
  EXPECT_EQ(::vocaris::testing::Dialogs().Beeps(), 1);
}

TEST_F(Players, AMelodicIntervalSoundsNoteGapNote) {
  RecordingWindow window;
  TIntervalle i;
  i.SetArticulation(5);
  i.SetTempo(120);
  EXPECT_EQ(i.NoteDuration, 250u);
  // Half of the 250 ms is silence, so the first note sounds from 0 to 125 and the second starts at
  // 250.
  EXPECT_EQ(i.Gap, 125u);
  i.Melody->PlayBlock().NotifyWindow = window.handle;
  i.Play();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // The gap is played as a note with velocity 0, which makes no sound but keeps the time. It also
  // counts as a note, so the end message reports 3.
  EXPECT_EQ(TimedMessages(*Recorder(0)),
            (Timed{{0x81, 0}, {0x00C0, 0}, {0x643C90, 0}, {0x403C80, 125}, {0x007E90, 125}, {0x407E80, 250},
                   {0x644490, 250}, {0x404480, 375}}));
  EXPECT_EQ(window.Params(MsgPlayerEnd), std::vector<WParam>{3});
}

TEST_F(Players, PlayNoteSoundsTheBaseNoteAlone) {
  RecordingWindow window;
  TIntervalle i;
  i.Melody->PlayBlock().NotifyWindow = window.handle;
  i.PlayNote(64);
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // The second note and the gap are left out: one note-on and one release.
  EXPECT_EQ(Recorder(0)->Messages(), (std::vector<uint32_t>{0x81, 0x00C0, 0x644090, 0x404080}));
}

TEST_F(Players, AHarmonicIntervalSendsBothProgramsThenOneChord) {
  RecordingWindow window;
  TIntervalle i;
  i.SetMelodic(false);
  i.SetFirstInstrument(40);
  i.SetSecondInstrument(41);
  i.Chords->PlayBlock().NotifyWindow = window.handle;
  i.Play();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  // Instruments 40 and 41 are 0x28 and 0x29. Both go out before the first note-on, and the two
  // notes start and end together.
  EXPECT_EQ(TimedMessages(*Recorder(0)),
            (Timed{{0x28C0, 0}, {0x29C1, 0}, {0x81, 0}, {0x643C90, 0}, {0x644490, 0}, {0x403C80, 500},
                   {0x404480, 500}}));
}

}  // namespace
}  // namespace vocaris
