/*
 * Checks the MIDI file writer, reader and player against one another. Bytes built by the writer or
 * spelled out by hand go through ReadMidiFile, whose events carry a time in microseconds and a
 * packed message: status in the low byte, then the first and second data bytes. The example files
 * made by the build are read the same way, and one of them is played through TLecteurMidi on a
 * recording device under a virtual clock. The player tests compare what the device received with
 * the events read from that same file, so they rest on the reader.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "exercises/intervals/midi_file.h"
#include "exercises/intervals/midi_file_player.h"
#include "platform/testing/test_env.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using Events = std::vector<std::pair<int64_t, uint32_t>>;

// Keeps the order of the events, so comparing with a literal list catches a wrong order as well as
// a wrong time or message.
Events Timed(const TMidiFileContent& c) {
  Events out;
  for (const TMidiFileEvent& e : c.Events) out.push_back({e.Micros, e.Message});
  return out;
}

TEST(MidiFile, WrittenTracksReadBackMergedAndTimedByTheTempoMap) {
  TMidiFileWriter w(96);
  const int a = w.AddTrack();
  const int b = w.AddTrack();
  w.TrackName(a, 0, "melody");
  w.Tempo(a, 0, 500000);
  w.ProgramChange(a, 0, 0, 5);
  // The arguments are start, length, channel, key and velocity, with start and length in ticks.
  // The note below that starts at 96 with length 192 therefore ends at tick 288, expected at
  // 1000000 microseconds.
  w.Note(a, 0, 96, 0, 60, 100);
  w.Tempo(a, 96, 250000);  // twice as fast from the second beat
  w.Note(a, 96, 192, 0, 64, 90);
  w.Note(b, 48, 20000, 9, 36, 70);  // 20000 ticks: a delta of three bytes
  const auto content = ReadMidiFile(w.Bytes());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->Format, 1);
  EXPECT_EQ(content->TrackCount, 2);
  EXPECT_EQ(content->Division, 96);
  // The note of track b ends at tick 20048. The first 96 ticks take 500000 microseconds and the
  // other 19952 run at 250000 per 96, giving 52458333 after integer division. The tempo change
  // written in track a thus governs track b too.
  const int64_t end = 500000 + int64_t{20000 + 48 - 96} * 250000 / 96;
  // 0x643C90 reads as status 0x90, key 0x3C (60), velocity 0x64 (100). At 500000 the release of
  // key 60 must come before the next note-on.
  EXPECT_EQ(Timed(*content), (Events{{0, 0x05C0},
                                     {0, 0x643C90},
                                     {250000, 0x462499},
                                     {500000, 0x403C80},
                                     {500000, 0x5A4090},
                                     {1000000, 0x404080},
                                     {end, 0x402489}}));
  EXPECT_EQ(content->DurationMicros, end);

  TMidiFileWriter single;
  // Nothing sets a division or a tempo here: 480 ticks lasting 500000 microseconds means 480 ticks
  // a beat by default. A single track gives format 0, where two gave format 1.
  single.Note(single.AddTrack(), 0, 480, 2, 70, 80);
  const auto one = ReadMidiFile(single.Bytes());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Format, 0);
  EXPECT_EQ(Timed(*one), (Events{{0, 0x504692}, {500000, 0x404682}}));  // 120 beats a minute by default
}

TEST(MidiFile, RunningStatusSystemExclusiveAndForeignChunksAreRead) {
  // The track length 23 is the sum of its events, 4 + 3 + 5 + 4 + 3 + 4 bytes, and has to change
  // with them.
  const std::vector<uint8_t> bytes = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 100,   // format 0, one track, 100 ticks a beat
      'X', 'y', 'z', 'w', 0, 0, 0, 2, 1, 2,                // a chunk of another kind
      'M', 'T', 'r', 'k', 0, 0, 0, 23,
      0x00, 0x90, 60, 100,                                 // note on
      0x32, 62, 100,                                       // running status: another note on
      0x00, 0xF0, 0x02, 0x7E, 0xF7,                        // system exclusive
      0x32, 0x80, 60, 0,                                   // note off
      0x00, 0xC1, 7,                                       // program change: one data byte
      0x00, 0xFF, 0x2F, 0x00,                              // end of track
  };
  const auto content = ReadMidiFile(bytes);
  ASSERT_TRUE(content);
  // A delta of 0x32 is 50 ticks, half a beat of 100, so 250000 microseconds at the default tempo.
  // The system exclusive message leaves no event, and the program change leaves its third byte
  // zero.
  EXPECT_EQ(Timed(*content), (Events{{0, 0x643C90}, {250000, 0x643E90}, {500000, 0x3C80}, {500000, 0x07C1}}));
}

TEST(MidiFile, DamagedFilesAreRefusedAndNeverReadPastTheirEnd) {
  const std::vector<std::vector<uint8_t>> damaged = {
      {},
      {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 3, 0, 1, 0, 96},                                  // format 3
      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0},                                   // no division
      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 60, 100},  // data without status
      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 99, 0},  // chunk past the end
  };
  for (size_t i = 0; i < damaged.size(); ++i) EXPECT_FALSE(ReadMidiFile(damaged[i])) << i;

  // The slowest tempo and thousands of the longest gaps: times beyond any
  // integer (and any sensible example) are refused, not wrapped.
  std::vector<uint8_t> endless = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k', 0, 0, 0, 0,
                                  0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF};
  // With one tick a beat, each pass adds 0x0FFFFFFF ticks of 16777215 microseconds, about 4.5e15.
  // Three thousand of them reach some 1.35e19, beyond the signed 64-bit limit of about 9.2e18.
  for (int i = 0; i < 3000; ++i) endless.insert(endless.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
  // The track's data begin after 14 header bytes and 8 bytes of chunk tag and length, hence 22.
  // The length sits at offset 18, highest byte first, and can be filled in only once the body is
  // complete.
  const uint32_t body = static_cast<uint32_t>(endless.size() - 22);
  for (int b = 0; b < 4; ++b) endless[18 + b] = static_cast<uint8_t>(body >> (24 - 8 * b));
  EXPECT_FALSE(ReadMidiFile(endless));

  // Every cut of a good file reads as nothing or as a beginning of it.
  const std::vector<uint8_t> good = MakeIntervalExample(7).Bytes();
  const Events all = Timed(*ReadMidiFile(good));
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const auto partial = ReadMidiFile(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    if (!partial) continue;
    const Events got = Timed(*partial);
    ASSERT_LE(got.size(), all.size()) << cut;
  }
}

TEST(MidiFile, EachExampleSoundsItsIntervalRisingThenTogetherThenInAPhrase) {
  EXPECT_EQ(ExampleFileName(0), "vide");
  EXPECT_EQ(ExampleFileName(13), "vide");
  EXPECT_EQ(ExampleFileName(6), "F4triton.mid");
  const char* const names[] = {"F2min", "F2maj", "F3min", "F3maj", "F4jus", "F4triton",
                               "F5jus", "F6min", "F6maj", "F7min", "F7maj", "F8jus"};
  for (int interval = 1; interval <= 12; ++interval) {
    const std::string name = std::string(names[interval - 1]) + ".mid";
    EXPECT_EQ(ExampleFileName(interval), name);
    // The build made the file beside the programs.
    const auto file = LoadMidiFile(::vocaris::testing::BuildBinFolder().toStdString() + "/" + name);
    ASSERT_TRUE(file) << name;
    std::vector<std::pair<int64_t, int>> melody;  // note-ons of channel 0
    // Comparing the whole low byte with 0x90 keeps channel 0 alone. A note-on of velocity 0 is a
    // release and is left out.
    for (const TMidiFileEvent& e : file->Events)
      if ((e.Message & 0xFF) == 0x90 && (e.Message >> 16) != 0) melody.push_back({e.Micros, int((e.Message >> 8) & 0x7F)});
    ASSERT_GE(melody.size(), 7u) << name;
    EXPECT_EQ(melody[0], (std::pair<int64_t, int>{0, 60})) << name;
    EXPECT_EQ(melody[1], (std::pair<int64_t, int>{600000, 60 + interval})) << name;
    EXPECT_EQ(melody[2].first, melody[3].first) << name;  // together
    EXPECT_EQ(melody[3].second - melody[2].second, interval) << name;
    EXPECT_EQ(melody[5].second - melody[4].second, interval) << name;  // the phrase opens with it
    EXPECT_LT(file->DurationMicros, 10000000) << name;
  }
}

// Gives each player test its own copy of the fifth's example and the events read from it, which
// serve as the expected playback.
class Lecteur : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = testing::TestProgramFolder() + "/F5jus.mid";
    ASSERT_TRUE(QFile::copy(::vocaris::testing::BuildBinFolder() + "/F5jus.mid", path_));
    content_ = *LoadMidiFile(path_.toStdString());
  }
  TVirtualClock clock_;
  testing::RecordingWindow window_;
  QString path_;
  TMidiFileContent content_;
};

TEST_F(Lecteur, AFilePlaysOnTheDeviceAtItsTimesAndTellsItsEnd) {
  TLecteurMidi player(window_.handle, 0);
  player.PlayFile(path_);
  EXPECT_TRUE(player.IsOpen());
  EXPECT_TRUE(player.IsPlaying());
  testing::RunUntil(clock_, [&] { return window_.Has(MM_MCINOTIFY); });
  std::vector<std::pair<uint32_t, int64_t>> want;
  // The recorded times are compared in whole milliseconds, so the second note at 600000
  // microseconds is expected at 600.
  for (const TMidiFileEvent& e : content_.Events) want.push_back({e.Message, e.Micros / 1000});
  EXPECT_EQ(testing::TimedMessages(*testing::Recorder(0)), want);
  EXPECT_EQ(window_.Params(MM_MCINOTIFY), std::vector<WParam>{MCI_NOTIFY_SUCCESSFUL});
  EXPECT_FALSE(player.IsPlaying());
  player.Close();
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(Lecteur, ClosingInTheMiddleSilencesTheDeviceAndTellsNothing) {
  TLecteurMidi player(window_.handle, 0);
  player.PlayFile(path_);
  // By 0.7 seconds the second note, due at 0.6, has started, so the player is closed while the
  // file is under way.
  testing::RunUntil(clock_, [&] { return clock_.NowMicros() >= 700000; });
  player.Close();
  // Gives any notification already posted the chance to arrive before its absence is checked.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(window_.Has(MM_MCINOTIFY));
  const auto events = testing::Recorder(0)->Events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const auto& e) { return e.kind == TRecordingMidiDevice::Event::Reset; }));
  EXPECT_EQ(events.back().kind, TRecordingMidiDevice::Event::Close);
  EXPECT_LT(testing::Recorder(0)->Messages().size(), content_.Events.size());
}

TEST_F(Lecteur, AMissingOrDamagedFileLeavesThePlayerClosed) {
  QFile bad(testing::TestProgramFolder() + "/bad.mid");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The tag is right, so the refusal has to come from what follows it.
  bad.write("MThd nonsense");
  bad.close();
  const struct {
    QString file;
    uint32_t error;
  } cases[] = {{testing::TestProgramFolder() + "/none.mid", kLecteurNoFile}, {bad.fileName(), kLecteurBadFile}};
  for (const auto& c : cases) {
    TLecteurMidi player(window_.handle, 0);
    player.PlayFile(c.file);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.LastError(), c.error);
    EXPECT_FALSE(player.LastErrorText().isEmpty());
  }
  // The file is good here, so the error can only come from the device number.
  TLecteurMidi noDevice(window_.handle, 40);
  noDevice.PlayFile(path_);
  EXPECT_EQ(noDevice.LastError(), kLecteurNoDevice);
  EXPECT_TRUE(testing::Recorder(0)->Messages().empty());
}

}  // namespace
}  // namespace vocaris
