#include <gtest/gtest.h>

#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "sound/tests/sound_test_support.h"
#include "soundtest/test_tune.h"

namespace vocaris {
namespace {

using testing::Recorder;
using testing::TimedMessages;

constexpr uint32_t On(uint8_t note, uint8_t channel, uint8_t velocity = 127) {
  return (uint32_t(velocity) << 16) | (uint32_t(note) << 8) | 0x90u | channel;
}
constexpr uint32_t Off(uint8_t note, uint8_t channel) { return (0x40u << 16) | (uint32_t(note) << 8) | 0x80u | channel; }

class TestTune : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(MidiOutOpen(handle_, 0), MIDI_OK);
    tune_.SetOutput(handle_);
    recorder_ = Recorder(0);
    recorder_->Clear();
  }
  void TearDown() override {
    tune_.StopTestTune();
    MidiOutClose(handle_);
  }
  HMidiOut handle_ = 0;
  TTestTune tune_;
  std::shared_ptr<TRecordingMidiDevice> recorder_;
};

// The voices start at 0, 100 and 200 ms, each on its own period, and their
// first notes are the phrases of their first schedule row.
TEST_F(TestTune, FourVoicesPlayOnTheirOwnChannelsAtTheirScheduledTimes) {
  TVirtualClock clock;
  tune_.StartTestTune();
  clock.AdvanceMs(1250);
  EXPECT_TRUE(tune_.Playing());
  const std::vector<std::pair<uint32_t, int64_t>> expected = {
      {Off(60, 1), 400},  {On(62, 1), 400},        // voice 1: A
      {Off(60, 2), 502},  {On(62, 2), 502},        // voice 2: A, 100 + 402
      {Off(60, 3), 604},  {On(50 + 15, 3), 604},   // voice 3: D + 15, 200 + 404
      {Off(60, 4), 606},  {On(50 - 12, 4), 606},   // voice 4: D - 12, 200 + 406
      {Off(62, 1), 800},  {On(64, 1), 800},
      {Off(62, 2), 904},  {On(64, 2), 904},
      {Off(65, 3), 1008}, {On(59 + 15, 3), 1008},
      {Off(38, 4), 1012}, {On(59 - 12, 4), 1012},
      {Off(64, 1), 1200}, {On(65, 1), 1200},
  };
  EXPECT_EQ(TimedMessages(*recorder_), expected);

  // Stopping ends each voice's last note and resets the output, and nothing follows.
  recorder_->Clear();
  tune_.StopTestTune();
  EXPECT_FALSE(tune_.Playing());
  const std::vector<uint32_t> ends = {Off(65, 1), Off(64, 2), Off(74, 3), Off(47, 4)};
  EXPECT_EQ(recorder_->Messages(), ends);
  ASSERT_FALSE(recorder_->Events().empty());
  EXPECT_EQ(recorder_->Events().back().kind, TRecordingMidiDevice::Event::Reset);
  recorder_->Clear();
  clock.AdvanceMs(2000);
  EXPECT_TRUE(recorder_->Events().empty());
}

// Stopped before the delayed voices began: they never start behind the stop.
TEST_F(TestTune, AStopBeforeTheLaterVoicesBeginKeepsThemSilent) {
  TVirtualClock clock;
  tune_.StartTestTune();
  clock.AdvanceMs(50);
  tune_.StopTestTune();
  recorder_->Clear();
  clock.AdvanceMs(1000);
  EXPECT_TRUE(recorder_->Messages().empty());
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(tune_.Voice(v).Running) << v;
}

TEST_F(TestTune, PhrasesRepeatThreeTimesAndGoOnAfterARestart) {
  // Voice 1 by hand: phrase A three times (27 ticks), then B.
  tune_.NextPhrase(0);
  for (int i = 0; i < 27; ++i) tune_.VoiceTick(0);
  const auto messages = recorder_->Messages();
  ASSERT_EQ(messages.size(), 54u);
  EXPECT_EQ(messages[1], On(62, 1));
  EXPECT_EQ(messages[17], On(60, 1));   // ninth note of A
  EXPECT_EQ(messages[19], On(62, 1));   // A again: the tenth note never sounds
  EXPECT_EQ(messages[53], On(60, 1));
  EXPECT_EQ(tune_.Voice(0).PhraseCounter, 3);
  EXPECT_EQ(tune_.Voice(0).Buffer[0], 64);  // B loaded
  recorder_->Clear();
  tune_.VoiceTick(0);
  EXPECT_EQ(recorder_->Messages(), (std::vector<uint32_t>{Off(60, 1), On(64, 1)}));

  // Counters wrap after 7 (voice 2: after 5); the transpositions are each voice's own.
  struct Case {
    int voice, counter;
    uint8_t first;  // first note of that phrase
    int next;
  } cases[] = {{0, 7, 55 - 2, 1}, {1, 5, 64 - 2, 1}, {2, 4, 62 + 22, 5}, {3, 5, 64 + 8, 6}, {0, 6, 50 + 4, 7}};
  for (const Case& c : cases) {
    tune_.Voice(c.voice).PhraseCounter = c.counter;
    tune_.NextPhrase(c.voice);
    EXPECT_EQ(tune_.Voice(c.voice).Buffer[0], c.first) << c.voice << " " << c.counter;
    EXPECT_EQ(tune_.Voice(c.voice).PhraseCounter, c.next) << c.voice << " " << c.counter;
  }

  // A restart loads each voice's next phrase rather than the first.
  TVirtualClock clock;
  tune_.Voice(0).PhraseCounter = 4;
  tune_.StartVoiceTimer(0);
  EXPECT_EQ(tune_.Voice(0).Buffer[0], 62 + 4);
  tune_.StopTestTune();
}

TEST_F(TestTune, AMutedVoiceStillEndsItsNotes) {
  tune_.NextPhrase(2);
  tune_.VoiceTick(2);
  tune_.Voice(2).Velocity = 0;
  recorder_->Clear();
  tune_.VoiceTick(2);
  EXPECT_EQ(recorder_->Messages(), (std::vector<uint32_t>{Off(65, 3), On(74, 3, 0)}));
}

}  // namespace
}  // namespace vocaris
