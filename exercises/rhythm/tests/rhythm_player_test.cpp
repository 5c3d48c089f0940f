/*
 * Drives the rhythm player and the metronome in virtual time and checks the MIDI messages they
 * send and the window messages they post. The fixture opens device 0, whose recorder logs the MIDI
 * traffic, while a receiver registered as a window collects the posted messages. RunUntil moves
 * the clock on by one millisecond at a time and pumps Qt events, so timers fire at exact,
 * repeatable times and the tests can compare timings for equality.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <vector>

#include "exercises/rhythm/rhythm_player.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

struct TGot {
  uint32_t Msg;
  WParam W;
  LParam L;
  int64_t Ms;
};

class TRhythmReceiver : public QObject, public TMessageReceiver {
 public:
  TRhythmReceiver() { Handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l, ClockMicros() / 1000});
    return 0;
  }
  // Keeps arrival order, so index 0 is the first such message and back() the latest. The result
  // may be empty, so wait for a message before indexing.
  std::vector<TGot> Of(uint32_t msg) const {
    std::vector<TGot> out;
    for (const TGot& g : got)
      if (g.Msg == msg) out.push_back(g);
    return out;
  }
  WindowHandle Handle = 0;
  std::vector<TGot> got;
};

// The player and metronome on the recording MIDI device, in virtual time.
class RhythmPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MidiOutOpen(out_, 0), MIDI_OK);
    recorder_ = std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
    ASSERT_TRUE(recorder_);
    // Drops whatever opening the device recorded, so each test sees its own messages alone.
    recorder_->Clear();
  }
  void TearDown() override { MidiOutClose(out_); }

  // limitMs is a point on the clock, not a duration: a call with 1500 followed by one with 4000
  // ends at 4000. Reaching the limit is no failure in itself, so callers check the outcome
  // afterwards. The last pump delivers what the final step made due.
  template <typename Done>
  void RunUntil(Done done, int64_t limitMs) {
    while (!done() && clock_.NowMicros() < limitMs * 1000) {
      QCoreApplication::processEvents();
      clock_.AdvanceMs(1);
    }
    QCoreApplication::processEvents();
  }
  std::vector<std::pair<uint32_t, int64_t>> Messages() const {
    std::vector<std::pair<uint32_t, int64_t>> out;
    for (const auto& e : recorder_->Events())
      if (e.kind == TRecordingMidiDevice::Event::Message) out.push_back({e.value, e.micros / 1000});
    return out;
  }

  TVirtualClock clock_;
  HMidiOut out_ = 0;
  std::shared_ptr<TRecordingMidiDevice> recorder_;
  TRhythmReceiver canvas_;
};

// Events at 60 beats a minute from (duration in beats, rest, tied).
std::vector<TPlayerEvent> PlayerEvents(std::initializer_list<std::tuple<double, bool, bool>> items) {
  std::vector<TPlayerEvent> events;
  uint32_t end = 0;
  for (const auto& [beats, rest, tied] : items) {
    const auto ms = static_cast<uint32_t>(beats * 1000);
    // Ends are running totals: beats 2, 1, 1, 1 give 2000, 3000, 4000, 5000.
    end += ms;
    events.push_back({60, static_cast<uint8_t>(rest ? 0 : 125), 0, tied, ms, end});
  }
  return events;
}

TEST_F(RhythmPlayerTest, OneQuarterNote) {
  TRythmie player;
  player.Output = out_;
  player.Notify = canvas_.Handle;
  player.Events = PlayerEvents({{1, false, false}});
  player.Play();
  RunUntil([&] { return !canvas_.Of(MsgPlayerEnd).empty(); }, 5000);
  using P = std::pair<uint32_t, int64_t>;
  // The status is the low byte, then come the data bytes: 0x7D3C90 is note-on, pitch 0x3C (60),
  // velocity 0x7D (125). A program change has to come before the first note.
  EXPECT_EQ(Messages(), (std::vector<P>{{0x00C0, 0}, {0x7D3C90, 0}, {0x403C80, 1000}}));
  ASSERT_EQ(canvas_.Of(MsgPlayerEnd).size(), 1u);
  EXPECT_EQ(canvas_.Of(MsgPlayerEnd)[0].W, 1u);
  EXPECT_EQ(canvas_.Of(MsgPlayerEnd)[0].Ms, 1000);
  EXPECT_EQ(canvas_.Of(MsgPlayerNote)[0].W, 1u);
  EXPECT_FALSE(player.Playing());
}

TEST_F(RhythmPlayerTest, TiesAndRests) {
  TRythmie player;
  player.Output = out_;
  player.Notify = canvas_.Handle;
  // A half tied to a quarter, a quarter rest, a quarter.
  player.Events = PlayerEvents({{2, false, false}, {1, false, true}, {1, true, false}, {1, false, false}});
  player.Play();
  RunUntil([&] { return !canvas_.Of(MsgPlayerEnd).empty(); }, 10000);
  using P = std::pair<uint32_t, int64_t>;
  // Order counts at equal times: at 4000 the rest's note-off must precede the next note-on, as
  // both use pitch 60 and the new note would otherwise be cut off.
  EXPECT_EQ(Messages(), (std::vector<P>{{0x00C0, 0},
                                        {0x7D3C90, 0},
                                        {0x403C80, 3000},   // one note of three beats
                                        {0x003C90, 3000},   // the rest: velocity 0
                                        {0x403C80, 4000},
                                        {0x7D3C90, 4000},
                                        {0x403C80, 5000}}));
  // Counts events, not sounded notes: the tied quarter and the rest are included.
  EXPECT_EQ(canvas_.Of(MsgPlayerEnd)[0].W, 4u);
}

TEST_F(RhythmPlayerTest, LongRhythmKeepsItsScheduleWithFiveTimersAhead) {
  TRythmie player;
  player.Output = out_;
  player.Notify = canvas_.Handle;
  std::vector<std::tuple<double, bool, bool>> items;
  for (int i = 0; i < 40; ++i) items.emplace_back(i % 3 == 0 ? 0.5 : 0.25, false, false);
  player.Events.clear();
  uint32_t end = 0;
  std::vector<uint32_t> onsets;
  for (const auto& [beats, rest, tied] : items) {
    // Taken before the duration is added, so the onsets run 0, 500, 750, 1000 and so on.
    onsets.push_back(end);
    const auto ms = static_cast<uint32_t>(beats * 1000);
    end += ms;
    player.Events.push_back({72, 100, 0, false, ms, end});
  }
  player.Play();
  RunUntil([&] { return !canvas_.Of(MsgPlayerEnd).empty(); }, 30000);
  std::vector<uint32_t> noteOns;
  for (const auto& [m, t] : Messages())
    if ((m & 0xF0) == 0x90) noteOns.push_back(static_cast<uint32_t>(t));
  EXPECT_EQ(noteOns, onsets);
  EXPECT_EQ(canvas_.Of(MsgPlayerEnd)[0].Ms, end);
  EXPECT_EQ(canvas_.Of(MsgPlayerNote).size(), 40u);
}

TEST_F(RhythmPlayerTest, StopEndsAtOnce) {
  TRythmie player;
  player.Output = out_;
  player.Notify = canvas_.Handle;
  player.Events = PlayerEvents({{1, false, false}, {1, false, false}, {1, false, false}});
  player.Play();
  RunUntil([] { return false; }, 1500);
  player.Stop();
  // No events are pumped after Stop, so the end message must arrive during that call. At 1500 ms
  // the second event is under way, hence 2.
  EXPECT_EQ(canvas_.Of(MsgPlayerEnd).back().W, 2u);
  const size_t sent = Messages().size();
  // Runs past 3000, where the last event would have ended, so a timer left alive would show up as
  // an extra message.
  RunUntil([] { return false; }, 4000);
  EXPECT_EQ(Messages().size(), sent);
}

TEST_F(RhythmPlayerTest, MetronomeTicksFromItsStartAndStartsThePlayer) {
  TRhythmMetronome metronome;
  metronome.Output = out_;
  metronome.Canvas = canvas_.Handle;
  ASSERT_TRUE(metronome.Start(500));
  TRythmie player;
  player.Output = out_;
  player.Notify = canvas_.Handle;
  player.Events = PlayerEvents({{1, false, false}});
  metronome.StartPlayerAtNextTick(&player);
  RunUntil([&] { return canvas_.Of(WM_TICTAC).size() >= 4; }, 5000);
  metronome.Stop();
  std::vector<int64_t> ticks;
  for (const TGot& g : canvas_.Of(WM_TICTAC)) ticks.push_back(g.Ms);
  EXPECT_EQ(ticks, (std::vector<int64_t>{500, 1000, 1500, 2000}));
  // The player started on the first tick.
  EXPECT_EQ(canvas_.Of(MsgPlayerNote).at(0).Ms, 500);
  // Clicks on channel 3.
  int clicks = 0;
  // Compares the whole message, so the player's own note on the same pitch, sent as 0x7D3C90,
  // isn't counted.
  for (const auto& [m, t] : Messages()) clicks += m == 0x783C92;
  EXPECT_EQ(clicks, 5);  // the first at once, then each tick
}

TEST_F(RhythmPlayerTest, MetronomeWithoutATimerStaysOffAndSaysSoOnce) {
  TRhythmMetronome metronome;
  metronome.Output = out_;
  int reports = 0;
  metronome.ReportFailure = [&] { ++reports; };
  // A timer id of 0 stands for failure to create one.
  metronome.MakeTimer = [](uint32_t, bool, std::function<void()>) { return TimerId(0); };
  EXPECT_FALSE(metronome.Start(500));
  EXPECT_FALSE(metronome.On());
  // The second attempt fails too, but must not raise the report count.
  EXPECT_FALSE(metronome.Start(500));
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace vocaris
