/*
 * Checks the one-voice and polyphonic melody generators from drawing notes, through scoring
 * entered answers, to playing the result. Tests that draw under chosen settings fix the random
 * source, then set the range, the scale and the interval weights, and compare the notes with
 * bounds read back from the generator. Scoring tests write melody and answers straight into the
 * generator's arrays, which count notes and voices from 1, so the expected counts can be worked
 * out by hand. Playback tests run the players against a virtual clock and read the note-on
 * messages left in a recording MIDI device, while a recording window collects the players'
 * notifications.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>
#include <random>
#include <set>

#include "exercises/engine/tests/engine_test_support.h"
#include "exercises/melody/melody_generators.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Recorder;
using testing::RecordingWindow;
using testing::RunUntil;

// A fixed-seed generator as the engine's random source.
TRandomSource Seeded(std::mt19937& rng) {
  // The generator is captured by reference, so it must live as long as the engine draws from it.
  // Results run from 0 to k - 1, which requires k to be at least 1.
  return [&rng](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
}

// Packs the low limit into the low byte and the high limit into the high byte: 60 and 72 give
// 0x483C. Both must fit in 0..255, or the two limits would mix.
uint16_t RangeWord(int low, int high) { return static_cast<uint16_t>(low | (high << 8)); }

// Stores the steps and the kind in the engine as well as passing the steps to SetScale, so that
// all three describe the same scale.
void UseScale(TCustomJustavo& e, int kind, int tonic) {
  TScaleSteps mode;
  GetScaleSteps(static_cast<uint8_t>(kind), mode);
  e.Mode = mode;
  e.ScaleKind = static_cast<uint8_t>(kind);
  e.SetScale(static_cast<uint8_t>(tonic), mode);
}

// Only the given intervals open, with their weights.
void UseWeights(TJustavo& e, const std::map<int, int>& weights) {
  // Clearing first closes intervals left open by defaults or by an earlier call. The list is
  // rebuilt last, once all the new weights are in place.
  e.IntervalWeights.fill(0);
  for (auto [i, w] : weights) e.SetIntervalWeight(static_cast<uint8_t>(i), static_cast<uint8_t>(w));
  e.BuildIntervalList();
}

// Reduces the scale notes to 0..11, so a melody note can be checked in whatever octave it lies.
// Call it after the scale is set, since it reads the notes as they stand; entry 0 is skipped.
std::set<int> PitchClasses(const TJustavo& e) {
  std::set<int> classes;
  for (int p = 1; p <= e.ScaleNoteCount; ++p) classes.insert(e.ScaleNotes[p] % 12);
  return classes;
}

// ---------------------------------------------------------------- generation

struct GenerationCase {
  // Also becomes the suffix of the test's name, so it must be unique in the suite and hold only
  // characters GoogleTest accepts there.
  const char* name;
  int scaleKind, tonic, low, high;
  // Interval size in semitones mapped to its weight; a size that is absent counts as closed.
  std::map<int, int> weights;
  int notes;
};
// Failing cases print as their names rather than as raw bytes.
void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class Generation : public ::testing::TestWithParam<GenerationCase> {};

// Repeats 200 melodies on one generator, so state carried from one melody to the next is exercised
// too. A bad pitch stops the test at once, while a closed interval is only recorded and the run
// goes on.
TEST_P(Generation, OneVoiceMelodiesKeepToRangeScaleAndOpenIntervals) {
  const GenerationCase& c = GetParam();
  std::mt19937 rng(1234);
  TCantabo g;
  g.SetRandomSource(Seeded(rng));
  g.SetRange(RangeWord(c.low, c.high), 0);
  UseScale(g, c.scaleKind, c.tonic);
  UseWeights(g, c.weights);
  g.NoteCount = static_cast<uint8_t>(c.notes);
  const std::set<int> classes = PitchClasses(g);
  for (int melody = 0; melody < 200; ++melody) {
    g.GenerateMelody();
    for (int i = 1; i <= c.notes; ++i) {
      const int n = g.MelodyNotes[i];
      ASSERT_GE(n, g.RangeLow) << "melody " << melody << " note " << i;
      ASSERT_LE(n, g.RangeHigh) << "melody " << melody << " note " << i;
      ASSERT_TRUE(classes.count(n % 12)) << n << " is not in the scale";
      // The first note has no predecessor inside this melody, so only later steps are compared.
      // The size is taken without direction: 64 to 60 and 60 to 64 both need interval 4 open.
      if (i > 1) {
        const int step = std::abs(n - g.MelodyNotes[i - 1]);
        EXPECT_TRUE(c.weights.count(step) && c.weights.at(step) > 0) << "closed interval " << step;
      }
    }
    EXPECT_EQ(g.Note->Melody->NoteCount, c.notes);
    EXPECT_EQ(g.Note->Melody->Durations[c.notes], 300u);
    EXPECT_EQ(g.Note->Melody->Velocities[1], 127);
  }
  // Questions are counted by note, not by melody: eight-note melodies give 1600 after 200 rounds.
  EXPECT_EQ(g.QuestionCount, 200 * c.notes);
}

// The cases vary scale, tonic, width of range and length. The one-note case never reaches the step
// check; it covers the count, duration and velocity of the shortest melody.
INSTANTIATE_TEST_SUITE_P(
    Cases, Generation,
    ::testing::Values(GenerationCase{"CMajorSeconds", 1, 0, 60, 72, {{1, 10}, {2, 10}}, 8},
                      GenerationCase{"DMajorThirdsAndFifths", 1, 2, 55, 79, {{3, 10}, {4, 10}, {7, 5}}, 12},
                      GenerationCase{"AHarmonicMinorWide", 4, 9, 45, 81, {{1, 5}, {2, 10}, {3, 10}, {5, 5}}, 20},
                      GenerationCase{"PentatonicNarrow", 9, 7, 67, 79, {{2, 10}, {3, 10}, {5, 10}}, 6},
                      GenerationCase{"ChromaticOneNote", 5, 0, 48, 60, {{1, 10}, {6, 10}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The weights 30, 10 and 20 add up to 60, so the expected shares are 1/2, 1/6 and 1/3. With 300
// melodies of 20 notes there are 6000 draws, enough for the tolerance of 0.03 to leave room for
// chance.
TEST(PolyphonicGeneration, IntervalWeightsAreHonouredInProportion) {
  std::mt19937 rng(77);
  TPolyCantabo g(1);
  g.SetRandomSource(Seeded(rng));
  g.SetRange(RangeWord(36, 96), 0);
  UseScale(g, 5, 0);  // chromatic: every drawn interval lands on the scale
  UseWeights(g, {{1, 30}, {2, 10}, {4, 20}});
  g.NoteCount = 20;
  for (int melody = 0; melody < 300; ++melody) g.GenerateMelody();
  const double total = g.Asked[1] + g.Asked[2] + g.Asked[4];
  // The three open intervals must account for every question, so a draw of a closed interval, or
  // one left unrecorded, shows up here.
  EXPECT_EQ(total, g.QuestionCount);
  EXPECT_NEAR(g.Asked[1] / total, 0.5, 0.03);
  EXPECT_NEAR(g.Asked[2] / total, 1.0 / 6, 0.03);
  EXPECT_NEAR(g.Asked[4] / total, 1.0 / 3, 0.03);
  // Directions are balanced too: the range test looks at the voice's own note.
  EXPECT_NEAR(double(g.UpCount) / (g.UpCount + g.DownCount), 0.5, 0.05);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_GE(g.MelodyNotes[1][i], 36);
    EXPECT_LE(g.MelodyNotes[1][i], 96);
  }
}

struct VoiceSplitCase {
  // The overlap is in tenths: 0 makes neighbouring voices meet at their edges, 10 gives every
  // voice the whole range.
  int voices, low, high, overlap;
  std::vector<std::pair<int, int>> ranges;  // voice 1 (highest) first
};
void PrintTo(const VoiceSplitCase& c, std::ostream* os) {
  *os << c.voices << " voices over " << c.low << ".." << c.high << ", overlap " << c.overlap;
}

class VoiceSplit : public ::testing::TestWithParam<VoiceSplitCase> {};

// In the expected ranges the top voice ends at the upper limit and each next voice lies a fixed
// distance lower. For 48..84 with overlap 5 each of three voices spans 18 semitones and starts 9
// below the one above: 66..84, 57..75, 48..66.
TEST_P(VoiceSplit, RangeIsSharedOutByOverlap) {
  const VoiceSplitCase& c = GetParam();
  TPolyCantabo g(c.voices);
  g.SetRange(RangeWord(c.low, c.high), static_cast<uint8_t>(c.overlap));
  for (int v = 1; v <= c.voices; ++v) {
    EXPECT_EQ(g.VoiceHigh[v], c.ranges[v - 1].second) << "voice " << v;
    EXPECT_EQ(g.VoiceLow[v], c.ranges[v - 1].first) << "voice " << v;
    // Setting the range also moves each voice to its lowest note, so a test wanting another
    // starting point must set it afterwards.
    EXPECT_EQ(g.VoiceCurrentNote[v], g.VoiceLow[v]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceSplit,
    ::testing::Values(VoiceSplitCase{3, 48, 84, 0, {{72, 84}, {60, 72}, {48, 60}}},
                      VoiceSplitCase{3, 48, 84, 5, {{66, 84}, {57, 75}, {48, 66}}},
                      VoiceSplitCase{3, 48, 84, 10, {{48, 84}, {48, 84}, {48, 84}}},
                      VoiceSplitCase{1, 50, 77, 0, {{50, 77}}}, VoiceSplitCase{1, 50, 77, 7, {{50, 77}}},
                      // c = 13: the lowest voice would reach 47 and is raised to the range.
                      VoiceSplitCase{3, 48, 86, 0, {{73, 86}, {60, 73}, {48, 60}}},
                      // c = round(480 / 34) = 14, d = round(11.2) = 11.
                      VoiceSplitCase{4, 40, 88, 2, {{74, 88}, {63, 77}, {52, 66}, {41, 55}}}),
    [](const auto& info) {
      const VoiceSplitCase& c = info.param;
      // The overlap has to be part of the name: three cases share 3 voices over 48..84, and test
      // names in a suite must differ.
      return "Voices" + std::to_string(c.voices) + "From" + std::to_string(c.low) + "To" + std::to_string(c.high) +
             "Overlap" + std::to_string(c.overlap);
    });

// Runs nine setups, two to four voices with three overlaps each. The seed is built from both
// numbers, for instance 310 for three voices and overlap 10, so each setup has its own repeatable
// sequence.
TEST(PolyphonicGeneration, EveryVoiceStaysInItsOwnRangeAndScale) {
  for (int voices = 2; voices <= 4; ++voices)
    for (int overlap : {0, 4, 10}) {
      std::mt19937 rng(voices * 100 + overlap);
      TPolyCantabo g(voices);
      g.SetRandomSource(Seeded(rng));
      g.SetRange(RangeWord(40, 88), static_cast<uint8_t>(overlap));
      UseScale(g, 1, 7);  // G major
      UseWeights(g, {{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}});
      // Moves the voices off the low ends where SetRange left them, before the first melody is
      // drawn.
      g.CenterVoiceNotes();
      g.NoteCount = 10;
      const std::set<int> classes = PitchClasses(g);
      for (int melody = 0; melody < 60; ++melody) {
        g.GenerateMelody();
        for (int v = 1; v <= voices; ++v)
          for (int i = 1; i <= 10; ++i) {
            const int n = g.MelodyNotes[v][i];
            ASSERT_GE(n, g.VoiceLow[v]) << voices << " voices, overlap " << overlap << ", voice " << v;
            ASSERT_LE(n, g.VoiceHigh[v]) << voices << " voices, overlap " << overlap << ", voice " << v;
            ASSERT_TRUE(classes.count(n % 12));
          }
      }
      for (int v = 1; v <= voices; ++v) EXPECT_EQ(g.VoiceNoteObjects[v]->Melody->Velocities[1], 120);
      EXPECT_EQ(g.CurrentNote, 0);  // the frame's own note is not used
    }
}

TEST(PolyphonicGeneration, AVoiceWithNoWayOnKeepsItsNoteSilently) {
  TPolyCantabo g(2);
  std::mt19937 rng(5);
  g.SetRandomSource(Seeded(rng));
  g.SetRange(RangeWord(60, 84), 0);
  UseScale(g, 1, 0);
  UseWeights(g, {{12, 10}});  // an octave fits in neither twelve-semitone voice... except at its ends
  // The limits are overridden by hand after SetRange, which would otherwise have given this voice
  // 60..72. From 64 an octave leads to 76 or 52, both outside 60..67.
  g.VoiceLow[2] = 60;
  g.VoiceHigh[2] = 67;  // no octave fits in voice 2
  g.VoiceCurrentNote[2] = 64;
  g.QuestionCount = 1;  // not the session's first note
  // Voice 1 covers 72..84, so from 72 the only octave that fits leads up to 84, whatever direction
  // is drawn first.
  g.VoiceCurrentNote[1] = 72;
  g.NextNote();
  EXPECT_TRUE(g.VoiceFound[1]);
  EXPECT_EQ(g.VoiceCurrentNote[1], 84);
  EXPECT_FALSE(g.VoiceFound[2]);
  EXPECT_EQ(g.VoiceCurrentNote[2], 64);
  // One voice's dead end must not close the interval for the others: nothing is excluded and the
  // weight of the octave stays as set.
  EXPECT_EQ(g.ExcludedCount, 0);
  EXPECT_EQ(g.IntervalWeights[12], 10);
}

TEST(PolyphonicGeneration, StartNoteIsAScaleNoteFromWhichAnOpenIntervalLeadsUp) {
  TPolyCantabo g(1);
  g.SetRange(RangeWord(60, 72), 0);
  UseScale(g, 1, 0);
  UseWeights(g, {{2, 10}});
  g.SetVoiceNote(1, 61);
  g.StartNoteForVoice(1);
  // From C (60), the last of degrees 2..7 from which a whole tone leads to a
  // scale note: A (69); B (71) has only a semitone above it.
  EXPECT_EQ(g.VoiceCurrentNote[1], 69);
  EXPECT_EQ(g.VoiceNoteObjects[1]->Pitch, 69);

  // Near the voice's top the start falls back two semitones below it.
  g.SetRange(RangeWord(60, 65), 0);
  // With the top at 65 the expected start is 65 - 2 = 63. That is no note of C major, so this
  // fallback is not tied to the scale.
  UseWeights(g, {{2, 10}});
  g.SetVoiceNote(1, 64);
  g.StartNoteForVoice(1);
  EXPECT_EQ(g.VoiceCurrentNote[1], 63);
}

// ---------------------------------------------------------------- scoring

class Scoring : public ::testing::Test {
protected:
  void SetUp() override {
    g.NoteCount = 4;
    const uint8_t melody[] = {0, 60, 62, 64, 65};
    for (int i = 1; i <= 4; ++i) g.MelodyNotes[i] = melody[i];
    // The note heard before the melody, from which the step to the first note is measured: here 64
    // to 60, four semitones.
    g.LastNote = 64;
  }
  // Enters the answers from note 1 on and scores them, with 0 standing for a note not entered.
  // Marks are cleared before each scoring, but session counts stay, so repeated calls act like a
  // user checking the same melody several times.
  void Check(std::initializer_list<int> answers) {
    int i = 1;
    for (int a : answers) {
      g.Answers[i] = static_cast<uint8_t>(a);
      g.Entered[i] = TMelodyGenerator::IsAnswer(a);
      ++i;
    }
    g.ClearAnswerMarks();
    g.ScoreAnswer();
  }
  TCantabo g;
};

TEST_F(Scoring, NothingEnteredCountsNothing) {
  g.Score = 13;
  Check({0, 0, 0, 0});
  EXPECT_EQ(g.AnswerCount, 0);
  EXPECT_EQ(g.Score, 13);
  EXPECT_FALSE(g.Scored);
  EXPECT_FALSE(g.AllRight);
  EXPECT_EQ(g.MelodyWrongCount + g.MelodyRightCount + g.MelodyIntervalErrors, 0);
  EXPECT_EQ(g.ScoredAnswers[1], 0);
}

TEST_F(Scoring, EachDistinctAnswerCountsOnceIntoTheSession) {
  // The wrong second note spoils the steps on both sides of it: 3 semitones instead of 2 going in,
  // 1 instead of 2 going out. The last step, 64 to 65, is right again.
  Check({60, 63, 64, 65});  // one wrong note, two wrong intervals
  EXPECT_EQ(g.AnswerCount, 4);
  EXPECT_EQ(g.SessionWrongNotes, 1);
  EXPECT_EQ(g.MelodyRightCount, 3);
  EXPECT_EQ(g.MelodyWrongCount, 1);
  EXPECT_EQ(g.MelodyIntervalErrors, 2);
  EXPECT_FALSE(g.NoteRight[2]);
  EXPECT_FALSE(g.IntervalRight[2]);
  EXPECT_FALSE(g.IntervalRight[3]);
  EXPECT_TRUE(g.IntervalRight[4]);
  EXPECT_EQ(g.Score, 15);  // (4 - 1) x 20 div 4
  // Wrong answers are booked under the pitch that was asked, 62, not under the 63 that was
  // entered.
  EXPECT_EQ(g.WrongPerPitch[62], 1);

  Check({60, 63, 64, 65});  // the same again: the session does not move
  EXPECT_EQ(g.AnswerCount, 4);
  EXPECT_EQ(g.SessionWrongNotes, 1);
  EXPECT_EQ(g.WrongPerPitch[62], 2);  // but the per-pitch count grows at every check

  Check({60, 61, 64, 65});  // another wrong pitch counts again
  EXPECT_EQ(g.AnswerCount, 5);
  EXPECT_EQ(g.SessionWrongNotes, 2);

  Check({60, 62, 64, 65});  // now right: one more right answer
  EXPECT_EQ(g.AnswerCount, 6);
  EXPECT_EQ(g.SessionWrongNotes, 2);
  EXPECT_TRUE(g.AllRight);
  EXPECT_EQ(g.Score, 13);  // 4 x 20 div 6
  // Four checks but three distinct answers, 63, 61 and 62. Unlike the count of wrong answers per
  // pitch, this one does not grow when the same answer is checked again.
  EXPECT_EQ(g.AnsweredPerPitch[62], 3);
}

TEST_F(Scoring, AllRightGivesTwentyAndAllWrongZero) {
  Check({60, 62, 64, 65});
  EXPECT_EQ(g.Score, 20);
  EXPECT_TRUE(g.AllRight);
  TCantabo wrong;
  wrong.NoteCount = 2;
  wrong.MelodyNotes[1] = 60;
  wrong.MelodyNotes[2] = 67;
  wrong.LastNote = 60;
  wrong.Answers[1] = 61;
  wrong.Answers[2] = 66;
  wrong.Entered[1] = wrong.Entered[2] = true;
  wrong.ScoreAnswer();
  EXPECT_EQ(wrong.Score, 0);
  EXPECT_TRUE(wrong.Scored);
  EXPECT_EQ(wrong.MelodyIntervalErrors, 1);  // 5 for 7: two notes make one interval
}

// A melody of n notes asks n - 1 intervals: every interval wrong counts
// n - 1 errors, never one more for the first note.
TEST_F(Scoring, AMelodyOfFiveNotesCountsAtMostFourWrongIntervals) {
  TCantabo m;
  m.NoteCount = 5;
  // The steps asked are 2, 2, 1, 2 and the steps answered 3, 1, 3, 1, so all four differ.
  const int notes[] = {60, 62, 64, 65, 67}, answers[] = {61, 64, 65, 68, 69};
  for (int i = 1; i <= 5; ++i) {
    m.MelodyNotes[i] = notes[i - 1];
    m.Answers[i] = answers[i - 1];
    m.Entered[i] = true;
  }
  // An octave above the first note, so the step into the melody is answered wrongly too (11 for
  // 12) and would make a fifth error if it were counted.
  m.LastNote = 72;
  m.ScoreAnswer();
  EXPECT_EQ(m.MelodyIntervalErrors, 4);
  EXPECT_EQ(m.SessionIntervalErrors, 4);
  int answered = 0;
  for (uint16_t a : m.Answered) answered += a;
  EXPECT_EQ(answered, 4);
}

TEST_F(Scoring, TheScoreStaysWithinTwentyWhenTheSessionCountsWereClearedApart) {
  // All four answers are wrong, leaving four wrong notes in the session for the steps below.
  Check({61, 63, 66, 67});
  EXPECT_EQ(g.SessionWrongNotes, 4);
  g.ResetStatistics();  // the frame's counts go; the window clears the wrong notes itself
  g.NoteCount = 2;
  g.GenerateMelody();  // a new melody: answers count again
  for (int i = 1; i <= 2; ++i) {
    g.Answers[i] = g.MelodyNotes[i];
    g.Entered[i] = true;
  }
  // Two answers now stand against four wrong notes. Two minus four would go below zero, so the
  // score has to stop at 0. The drawn pitches do not matter, because the answers are copied from
  // them.
  g.ScoreAnswer();
  EXPECT_EQ(g.AnswerCount, 2);
  EXPECT_EQ(g.Score, 0);  // not a wrapped-around count
}

TEST_F(Scoring, AFirstIntervalBeyondTwoOctavesIsLeftOutOfTheStatistics) {
  g.LastNote = 30;  // 30 semitones below the first note
  Check({60, 62, 64, 65});
  EXPECT_EQ(g.MelodyIntervalErrors, 0);
  int answered = 0;
  // Of the four notes only the steps 2, 2 and 1 inside the melody are counted.
  for (uint16_t a : g.Answered) answered += a;
  EXPECT_EQ(answered, 3);
}

TEST(PolyphonicScoring, EveryVoiceIsJudgedAndAllRightNeedsThemAll) {
  TPolyCantabo g(2);
  g.NoteCount = 2;
  g.MelodyNotes[1][1] = 72;
  g.MelodyNotes[1][2] = 74;
  g.MelodyNotes[2][1] = 60;
  g.MelodyNotes[2][2] = 59;
  g.VoiceLastNote[1] = 72;
  g.VoiceLastNote[2] = 60;
  for (int v = 1; v <= 2; ++v)
    for (int i = 1; i <= 2; ++i) {
      g.Answers[v][i] = g.MelodyNotes[v][i];
      g.Entered[v][i] = true;
    }
  // One wrong note in the lower voice: 60 to 57 is 3 semitones where 60 to 59 asks for 1. Three
  // right out of four gives 3 x 20 div 4 = 15.
  g.Answers[2][2] = 57;
  g.ClearAnswerMarks();
  g.ScoreAnswer();
  EXPECT_EQ(g.MelodyRightCount, 3);
  EXPECT_EQ(g.MelodyWrongCount, 1);
  EXPECT_EQ(g.MelodyIntervalErrors, 1);
  EXPECT_FALSE(g.AllRight);
  EXPECT_EQ(g.Score, 15);
  g.Answers[2][2] = 59;
  g.ScoreAnswer();
  EXPECT_TRUE(g.AllRight);
  // Only the corrected answer is new; the three unchanged ones are not counted a second time.
  EXPECT_EQ(g.AnswerCount, 5);
}

// ---------------------------------------------------------------- playback

std::vector<uint32_t> NoteOns(const TRecordingMidiDevice& r) {
  std::vector<uint32_t> out;
  for (const auto& e : r.Events())
    if (e.kind == TRecordingMidiDevice::Event::Message && (e.value & 0xF0) == 0x90) out.push_back(e.value);
  return out;
}

// Pairs each message with its time, cut down to whole milliseconds.
std::vector<std::pair<uint32_t, int64_t>> TimedNoteOns(const TRecordingMidiDevice& r) {
  std::vector<std::pair<uint32_t, int64_t>> out;
  for (const auto& e : r.Events())
    if (e.kind == TRecordingMidiDevice::Event::Message && (e.value & 0xF0) == 0x90)
      out.push_back({e.value, e.micros / 1000});
  return out;
}

uint32_t On(int channel, int note, int velocity) {
  // Builds a short MIDI message with status, note and velocity from the lowest byte up: channel 0,
  // note 69, velocity 120 give 0x784590.
  return static_cast<uint32_t>(0x90 | channel) | (note << 8) | (velocity << 16);
}

class Playback : public ::testing::Test {
protected:
  // Answers the players' messages, without moving time, until `count` of
  // them sleep: every voice has taken its start time.
  bool SettleSleepers(int count) {
    // This limit of 60 seconds is real time, not the virtual clock, so a voice that never sleeps
    // makes the test fail instead of hang.
    QElapsedTimer t;
    t.start();
    while (clock_.Sleepers() < count && t.elapsed() < 60000) QCoreApplication::processEvents();
    return clock_.Sleepers() >= count;
  }
  TVirtualClock clock_;  // outlives every player
};

TEST_F(Playback, PlayRangeClampsTransposesAndSilences) {
  RecordingWindow window;
  TCantabo g;
  g.SetNotifyWindow(window.handle);
  g.NoteCount = 5;
  const uint8_t melody[] = {0, 60, 62, 64, 65, 67};
  for (int i = 1; i <= 5; ++i) g.MelodyNotes[i] = melody[i];
  g.Transposition = 2;
  g.Silenced[3] = true;

  struct Case {
    int first, last;
    std::vector<uint32_t> played;
  };
  // A last note of 0 plays nothing; a last note before the first plays the first alone, here 67 +
  // 2 = 69; limits outside the melody are drawn in to 1..5. The silenced third note is still sent,
  // transposed to 66, with velocity 0.
  const std::vector<Case> cases = {
      {0, 0, {}},
      {5, 3, {On(0, 69, 120)}},
      {0, 30, {On(0, 62, 120), On(0, 64, 120), On(0, 66, 0), On(0, 67, 120), On(0, 69, 120)}},
      {2, 3, {On(0, 64, 120), On(0, 66, 0)}},
  };
  for (const Case& c : cases) {
    // Both records are emptied before each range, or an end message from the previous one would
    // satisfy the wait at once.
    Recorder(0)->Clear();
    window.got.clear();
    g.PlayRange(c.first, c.last);
    // An empty range starts no playing to wait for, so the wait is skipped.
    if (!c.played.empty()) RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
    EXPECT_EQ(NoteOns(*Recorder(0)), c.played) << c.first << ".." << c.last;
  }
  EXPECT_EQ(g.MelodyNotes[1], 60);  // the melody itself is not transposed

  // The whole melody ignores the transposition and plays at the note's pace.
  Recorder(0)->Clear();
  window.got.clear();
  g.SetTempoOverride(120);  // 500 ms a note
  g.PlayMelody();
  RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  const auto played = TimedNoteOns(*Recorder(0));
  ASSERT_EQ(played.size(), 5u);
  EXPECT_EQ(played[0].first & 0xFFFF, On(0, 60, 0));
  // From the first start to the fifth lie four notes of 500 ms.
  EXPECT_EQ(played[4].second - played[0].second, 2000);
  EXPECT_EQ(window.Params(MsgPlayerNote).size(), 6u);  // program slot + 5 notes
}

TEST_F(Playback, PolyphonicVoicesStartTogetherOnTheirOwnChannels) {
  RecordingWindow window;
  TPolyCantabo g(3);
  g.SetNotifyWindow(window.handle);
  g.NoteCount = 2;
  const int notes[4][2] = {{0, 0}, {72, 74}, {64, 65}, {48, 43}};
  for (int v = 1; v <= 3; ++v)
    for (int i = 1; i <= 2; ++i) g.MelodyNotes[v][i] = static_cast<uint8_t>(notes[v][i - 1]);
  g.VoiceVelocity[2] = 80;
  g.Silenced[3][2] = true;
  Recorder(0)->Clear();
  g.PlayRange(1, 2);
  // Time moves only while all three voices sleep: each keeps its own pace.
  while (clock_.NowMicros() < 1999000) {
    ASSERT_TRUE(SettleSleepers(3));
    clock_.AdvanceMs(1);
  }
  RunUntil(clock_, [&] { return window.Params(MsgPlayerEnd).size() == 3; });
  const auto played = TimedNoteOns(*Recorder(0));
  ASSERT_EQ(played.size(), 6u);
  // Voices starting in the same millisecond may be recorded in any order, so each message is
  // looked up by its value; all six values differ.
  std::map<uint32_t, int64_t> at(played.begin(), played.end());
  EXPECT_EQ(at.at(On(1, 72, 120)), 0);
  EXPECT_EQ(at.at(On(2, 64, 80)), 0);
  EXPECT_EQ(at.at(On(3, 48, 120)), 0);
  EXPECT_EQ(at.at(On(1, 74, 120)), 1000);
  EXPECT_EQ(at.at(On(2, 65, 80)), 1000);
  EXPECT_EQ(at.at(On(3, 43, 0)), 1000);
}

TEST_F(Playback, PausedVoicesHoldAndResume) {
  RecordingWindow window;
  TPolyCantabo g(2);
  g.SetNotifyWindow(window.handle);
  g.NoteCount = 3;
  for (int v = 1; v <= 2; ++v)
    for (int i = 1; i <= 3; ++i) g.MelodyNotes[v][i] = static_cast<uint8_t>(50 + 10 * v + i);
  g.PlayMelody();
  ASSERT_TRUE(SettleSleepers(2));
  // Stops partway through the melody, so that the pause catches both voices while they are
  // playing.
  RunUntil(clock_, [&] { return clock_.NowMicros() >= 500000; });
  g.PauseMelody();
  for (int i = 0; i < 2000 && NoteOns(*Recorder(0)).size() < 2; ++i) QCoreApplication::processEvents();
  // Time passes during the pause, and the event rounds after it give an end message sent by
  // mistake the chance to arrive before the check.
  clock_.AdvanceMs(3000);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(window.Has(MsgPlayerEnd));
  g.ResumeMelody();
  RunUntil(clock_, [&] { return window.Params(MsgPlayerEnd).size() == 2; });
  // Two voices of three notes make six note-ons in all: none is lost to the pause and none is
  // struck again on resuming.
  EXPECT_EQ(NoteOns(*Recorder(0)).size(), 6u);
}

}  // namespace
}  // namespace vocaris
