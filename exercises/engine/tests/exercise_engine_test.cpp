/*
 * Drives the note-sequence engine through its public fields and methods and compares the notes,
 * weights, statistics, message boxes and MIDI messages that come out. A test of note choice sets
 * the range, lays the scale and then opens intervals by hand; SetScale sets the weights from the
 * mode, so opening them earlier would be undone. Draws come from a script, which makes the chosen
 * note and the size of the draw predictable. The playback tests run on a virtual clock and read
 * what the recorder of output 0 received.
 */
#include <gtest/gtest.h>

#include <set>

#include "exercises/engine/exercise_engine.h"
#include "exercises/engine/tests/engine_test_support.h"
#include "foundation/message_tables.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::FixedClock;
using testing::ScriptedDraws;

// The frame's melody operations are the generators'; these do nothing.
class MelodyEngine : public TCustomJustavo {
public:
  // TCustomJustavo is abstract until these eight operations have bodies; the tests need a concrete
  // one to reach SetRange and DegreeNote.
  void ClearAnswerMarks() override {}
  void StopMelody() override {}
  void GenerateMelody() override {}
  void PlayMelody() override {}
  void Reserved() override {}
  void PlayRange(int, int) override {}
  void PauseMelody() override {}
  void ResumeMelody() override {}
};

// Reads the weights rather than OpenIntervals, so the answer holds even when the list has not been
// rebuilt. Index 0 is looked at too, so an opened unison would show up against Range(1, 24).
std::set<int> OpenWeights(const TJustavo& e) {
  std::set<int> open;
  for (int i = 0; i <= 24; ++i)
    if (e.IntervalWeights[i] > 0) open.insert(i);
  return open;
}

// Both ends belong to the set; it is empty when from is above to.
std::set<int> Range(int from, int to) {
  std::set<int> s;
  for (int i = from; i <= to; ++i) s.insert(i);
  return s;
}

// Only the given intervals open, weight 10, list rebuilt.
void OpenOnly(TJustavo& e, std::initializer_list<int> intervals) {
  // SavedWeights keeps its former values, so a test that goes on to RestoreSavedWeights must set
  // that table as well.
  e.IntervalWeights.fill(0);
  for (int i : intervals) e.IntervalWeights[i] = 10;
  e.BuildIntervalList();
}

TEST(Justavo, AFreshEngineLaysCMajorOverTheKeyboardWithEveryIntervalOpen) {
  TJustavo e;
  EXPECT_EQ(e.RangeLow, 21);
  EXPECT_EQ(e.RangeHigh, 108);
  // The white keys from 21 to 108: A and B at the bottom, seven octaves of seven notes from 24 to
  // 107, and the C at 108, so 2 + 49 + 1 = 52.
  ASSERT_EQ(e.ScaleNoteCount, 52);
  EXPECT_EQ(e.ScaleNotes[1], 21);
  EXPECT_EQ(e.ScaleNotes[52], 108);
  EXPECT_EQ(e.ScaleNotes[53], 0);
  for (int p = 1; p <= 52; ++p) EXPECT_TRUE(std::set<int>({0, 2, 4, 5, 7, 9, 11}).count(e.ScaleNotes[p] % 12)) << p;
  EXPECT_EQ(OpenWeights(e), Range(1, 24));
  EXPECT_EQ(e.IntervalWeights[1], 10);
  EXPECT_EQ(e.OpenIntervalCount, 24);
  EXPECT_EQ(e.OpenIntervals[1], 1);
  EXPECT_EQ(e.OpenIntervals[24], 24);
  EXPECT_EQ(e.SelectedCount, 24);
  EXPECT_EQ(e.ReferenceNote, 69);
  EXPECT_EQ(e.CurrentNote, 69);
  EXPECT_EQ(e.Note->Pitch, 69);
  EXPECT_EQ(e.DirectionLevel, 3);
  EXPECT_EQ(e.KeyIndex, 1);
  EXPECT_FALSE(e.Adaptator);
}

TEST(Justavo, ScalesCoverTheKeyboardFromTheLastNoteAtOrBelow21ToTheFirstAtOrAbove108) {
  for (uint8_t kind = 1; kind <= 10; ++kind) {
    TScaleSteps mode;
    GetScaleSteps(kind, mode);
    std::set<int> classes{0};
    // Steps holds the offsets of degrees 2..Count, hence Count - 1 entries; the tonic's class 0 is
    // put in the set beforehand.
    for (int k = 0; k < mode.Count - 1; ++k) classes.insert(mode.Steps[k]);
    for (int tonic = 0; tonic < 12; ++tonic) {
      const auto list = TJustavo::BuildScaleNotes(tonic, mode);
      std::vector<int> expected;
      for (int n = 0; n <= 127; ++n)
        if (classes.count(((n - tonic) % 12 + 12) % 12)) expected.push_back(n);
      // Keep the stretch from the last scale note <= 21 to the first >= 108.
      auto first = std::find_if(expected.rbegin(), expected.rend(), [](int n) { return n <= 21; });
      auto last = std::find_if(expected.begin(), expected.end(), [](int n) { return n >= 108; });
      // The base of a reverse iterator lies one past the note it found, hence the - 1; last + 1
      // makes the end exclusive, so both outer notes are kept.
      const std::vector<int> want(first.base() - 1, last + 1);
      const std::vector<int> got(list.Notes.begin() + 1, list.Notes.begin() + 1 + list.Count);
      EXPECT_EQ(got, want) << "kind " << int(kind) << " tonic " << tonic;
    }
  }
  TScaleSteps major;
  GetScaleSteps(1, major);
  // D flat major holds no A, so the list cannot begin at 21 and starts from the A flat at 20; 108
  // is a C and belongs to it.
  const auto dFlat = TJustavo::BuildScaleNotes(1, major);
  EXPECT_EQ(dFlat.Notes[1], 20);
  EXPECT_EQ(dFlat.Notes[dFlat.Count], 108);
}

TEST(Justavo, SetScaleWidensTheRangeToTheScaleExceptNearTheKeyboardEnds) {
  const struct {
    uint8_t tonic, low, high, wantLow, wantHigh;
  } cases[] = {
      {1, 21, 108, 22, 108},  // D flat major: 21 is raised, 108 is a scale note
      {0, 34, 97, 33, 96},    // lowered above 33 and from 96 up
      {0, 22, 94, 23, 95},    // raised at and below 33 and below 96
  };
  for (const auto& c : cases) {
    TJustavo e;
    e.RangeLow = c.low;
    e.RangeHigh = c.high;
    // The range must be in place before the call, which moves its ends onto scale notes. The mode
    // is still the major one of a fresh engine: with tonic 0, 34 is B flat and goes down to 33,
    // while 22, also B flat, goes up to 23.
    e.SetScale(c.tonic, e.Mode);
    EXPECT_EQ(e.RangeLow, c.wantLow) << int(c.tonic) << " " << int(c.low);
    EXPECT_EQ(e.RangeHigh, c.wantHigh) << int(c.tonic) << " " << int(c.high);
  }
}

TEST(Justavo, ScaleModesChooseTheirIntervalsAndTheRangeClipsTheWideOnes) {
  TJustavo e;
  GetScaleSteps(9, e.Mode);  // pentatonic: no semitone, tritone or major seventh
  e.SetScale(0, e.Mode);
  std::set<int> want = Range(1, 24);
  // The closed intervals are 1, 6 and 11 and the same an octave wider, so 24 - 6 = 18 stay
  // selected.
  for (int closed : {1, 6, 11, 13, 18, 23}) want.erase(closed);
  EXPECT_EQ(OpenWeights(e), want);
  EXPECT_EQ(e.SelectedCount, 18);

  GetScaleSteps(6, e.Mode);  // whole tone: even intervals only
  e.RangeLow = 60;
  e.RangeHigh = 67;
  e.SetScale(0, e.Mode);
  EXPECT_EQ(e.RangeLow, 60);
  EXPECT_EQ(e.RangeHigh, 68);  // G is not in the scale: raised to G sharp
  // The range is now 60..68, 8 semitones, so the even intervals from 10 up are clipped although
  // the mode allows them.
  EXPECT_EQ(OpenWeights(e), (std::set<int>{2, 4, 6, 8}));
  EXPECT_EQ(e.SavedWeights[24], 10);  // kept for when the range widens again
  EXPECT_EQ(e.OpenIntervalCount, 4);
  e.RangeHigh = 84;
  // The saved weights come back and are clipped against the new width, 84 - 60 = 24, which lets 10
  // to 24 open again.
  e.RestoreSavedWeights();
  EXPECT_EQ(OpenWeights(e), (std::set<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}));

  // A range narrower than every open interval opens the intervals it holds.
  TJustavo n;
  OpenOnly(n, {12});
  n.SavedWeights.fill(0);
  n.SavedWeights[12] = 10;
  n.RangeLow = 60;
  n.RangeHigh = 65;
  n.RestoreSavedWeights();
  // 60..65 holds 1 to 5. The 12 keeps its weight beside them although it does not fit the range.
  EXPECT_EQ(OpenWeights(n), (std::set<int>{1, 2, 3, 4, 5, 12}));

  // Nothing open over the whole keyboard: the intervals a range of 87
  // semitones holds are opened, but only as far as the tables go.
  TJustavo w;
  OpenOnly(w, {});
  w.SavedWeights.fill(0);
  w.RestoreSavedWeights();
  EXPECT_EQ(OpenWeights(w), Range(1, 24));
  OpenOnly(w, {});
  w.OpenAllIntervalsInRange();
  EXPECT_EQ(OpenWeights(w), Range(1, 24));
  EXPECT_EQ(w.OpenIntervalCount, 24);
}

TEST(Justavo, TheNextNoteIsAScaleNoteAtAnOpenIntervalChosenByTheDraw) {
  FixedClock clock(EncodeDateTime(2024, 5, 10, 14, 30));
  // A draw is an index among the candidate notes: 1 takes the second of two, 0 the only one.
  ScriptedDraws draws{1, 0};
  TJustavo e;
  e.SetRandomSource(draws.Source());
  e.RangeLow = 60;
  e.RangeHigh = 72;
  e.SetScale(0, e.Mode);
  OpenOnly(e, {3, 4});

  // From A: F (-4) and C (+3) are the scale notes at 3 or 4 semitones.
  e.NextNote();
  // Random was asked for 2, the number of candidates, 65 and 72. The other two notes at these
  // distances drop out: 66 is not in the scale and 73 is above the range.
  EXPECT_EQ(draws.ranges, std::vector<int>{2});
  EXPECT_EQ(e.LastNote, 69);
  EXPECT_EQ(e.CurrentNote, 72);
  EXPECT_EQ(e.Note->Pitch, 72);
  EXPECT_EQ(e.CurrentInterval, 3);
  EXPECT_EQ(e.QuestionCount, 1);
  EXPECT_EQ(e.Asked[3], 1);
  EXPECT_DOUBLE_EQ(e.SessionDate, EncodeDateTime(2024, 5, 10));
  EXPECT_NEAR(e.SessionTime, 14.5 / 24, 1e-9);

  // From C only A (-3) fits.
  e.NextNote();
  // From 72, 68 is not in the scale and 75 and 76 are above the range, which leaves 69 and a draw
  // of random 1.
  EXPECT_EQ(draws.ranges, (std::vector<int>{2, 1}));
  EXPECT_EQ(e.PreviousNote, 69);
  EXPECT_EQ(e.LastNote, 72);
  EXPECT_EQ(e.CurrentNote, 69);
  EXPECT_EQ(e.QuestionCount, 2);
  EXPECT_EQ(e.ExcludedCount, 0);
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
}

TEST(Justavo, WithoutAnOpenIntervalNoQuestionIsCountedAndTheUserIsTold) {
  TJustavo e;
  e.QuestionCount = 1;  // past the start note
  e.IntervalWeights.fill(0);
  e.IntervalWeights[7] = 10;
  e.ExcludeInterval(7);
  // The list is rebuilt after the exclusion, so NextNote finds no open interval at all.
  e.BuildIntervalList();
  e.NextNote();
  EXPECT_EQ(e.QuestionCount, 1);
  EXPECT_EQ(e.IntervalWeights[7], 10);  // the exclusions were restored
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text, GetMessageText(811));
  EXPECT_EQ(e.LastNote, 69);
}

TEST(Justavo, FallbackNotesNeverGiveAnIntervalAboveTwoOctaves) {
  const struct {
    uint8_t low, high, last;
    std::initializer_list<int> open;
    uint8_t wantNote, wantInterval;
  } cases[] = {
      // Every weight 0 but a stale list: the highest scale note within two
      // octaves (the whole keyboard's highest would be 39 semitones away).
      {21, 108, 69, {}, 93, 24},
      // The last note on the top of the range and nothing reachable: itself.
      {60, 72, 72, {24}, 72, 0},
      // No scale note within two octaves: the nearest, its interval reduced.
      {80, 100, 30, {1}, 79, 13},
      // Nothing kept from C with only the semitone open.
      {60, 100, 60, {1}, 84, 24},
  };
  for (const auto& c : cases) {
    ScriptedDraws draws;
    TJustavo e;
    e.SetRandomSource(draws.Source());
    e.RangeLow = c.low;
    e.RangeHigh = c.high;
    e.SetScale(0, e.Mode);
    // NextNote takes the current note as the one to start from, so this sets the last note of the
    // case. The question count of 1 then keeps the start-note handling out of the way.
    e.SetCurrentNote(c.last);
    e.QuestionCount = 1;
    e.IntervalWeights.fill(0);
    for (int i : c.open) e.IntervalWeights[i] = 10;
    if (c.open.size() == 0) {
      // With a count of 0 NextNote would stop at the message for no open interval; the stale 24
      // takes it past that test to the fallback.
      e.OpenIntervalCount = 24;  // stale
    } else {
      e.BuildIntervalList();
    }
    e.NextNote();
    EXPECT_EQ(e.CurrentNote, c.wantNote) << int(c.last);
    // In the third case the low end 80 is lowered to 79, and 79 - 30 = 49 loses 12 three times:
    // 37, 25, 13.
    EXPECT_EQ(e.CurrentInterval, c.wantInterval) << int(c.last);
    EXPECT_EQ(e.Asked[c.wantInterval], 1) << int(c.last);
    EXPECT_EQ(e.QuestionCount, 2);
    // A fallback is settled without a draw, and the empty script would fail the test if one were
    // made.
    EXPECT_TRUE(draws.ranges.empty());
  }
}

TEST(Justavo, TheStartNoteFailuresAreToldOnTwoLines) {
  TJustavo e;
  GetScaleSteps(6, e.Mode);  // whole tone on C: only even intervals land on it
  e.SetScale(0, e.Mode);
  // The notes of this scale are even numbers, and 3 added to an even number is odd, so no start
  // note can lead on to a scale note.
  OpenOnly(e, {3});
  e.NextNote();  // no scale note + 3 is a scale note
  ASSERT_GE(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text, GetMessageText(290) + "\r" + GetMessageText(292));
}

TEST(Justavo, AnswersAreJudgedAgainstTheQuestionNoteWithStatistics) {
  TJustavo e;
  e.CheckAnswer(64);  // before the first question
  EXPECT_EQ(e.AnswerCount, 0);

  // The question is set by hand, 60 to 64. An answer's interval is measured from LastNote, so 63
  // counts as a 3 given for a 4.
  e.QuestionCount = 1;
  e.LastNote = 60;
  e.SetCurrentNote(64);
  e.CurrentInterval = 4;
  for (uint8_t answer : {64, 63, 64, 64}) e.CheckAnswer(answer);
  EXPECT_EQ(e.AnswerCount, 4);
  EXPECT_EQ(e.RightCount, 3);
  EXPECT_EQ(e.WrongCount, 1);
  // Three right of four gives 15, three quarters of 20.
  EXPECT_EQ(e.Score, 15);
  EXPECT_TRUE(e.AnswerRight);
  EXPECT_EQ(e.Answered[4], 4);
  EXPECT_EQ(e.Wrong[4], 1);
  EXPECT_EQ(e.ErrorPercent[4], 25);
  EXPECT_EQ(e.AnsweredAs[3], 1);
  EXPECT_EQ(e.Confusion[4][3], 1);
  // This percentage is a share of the wrong answers to interval 4, not of its answers: the one
  // mistake was a 3, so 100. A second mistake elsewhere brings it down to 50.
  EXPECT_EQ(e.ConfusionPercent[4][3], 100);

  e.CheckAnswer(91);  // 31 semitones up: counted as 19
  EXPECT_FALSE(e.AnswerRight);
  EXPECT_EQ(e.AnsweredNote, 91);
  EXPECT_EQ(e.Confusion[4][19], 1);
  EXPECT_EQ(e.ConfusionPercent[4][3], 50);
  EXPECT_EQ(e.ConfusionPercent[4][19], 50);
  EXPECT_EQ(e.ErrorPercent[4], 40);
  for (int k = 0; k < 3; ++k) e.CheckAnswer(64);
  EXPECT_EQ(e.ErrorPercent[4], 25);  // 2 of 8
  e.CurrentInterval = 7;
  e.SetCurrentNote(67);
  for (uint8_t answer : {67, 67, 67, 67, 67, 67, 67, 66}) e.CheckAnswer(answer);
  EXPECT_EQ(e.ErrorPercent[7], 12);  // 12.5 rounds to the even neighbour
}

TEST(Justavo, TheTwentiethAnswerAdaptsTheWeightsOfTheSelectedIntervals) {
  TJustavo e;
  e.Adaptator = true;
  e.QuestionCount = 1;
  e.LastNote = 60;
  e.SelectedIntervals[5] = false;
  // A wrong answer is 61, one semitone above LastNote, so the helper must not be used with
  // interval 1, where 61 would be right.
  auto answer = [&](uint8_t interval, bool right) {
    e.CurrentInterval = interval;
    e.SetCurrentNote(static_cast<uint8_t>(60 + interval));
    e.CheckAnswer(right ? e.CurrentNote : 61);
  };
  answer(5, false);
  answer(4, true);
  for (int k = 0; k < 3; ++k) answer(4, false);
  for (int k = 0; k < 14; ++k) answer(7, true);
  // 1 + 1 + 3 + 14 = 19 answers so far, one short of the adaptation, so the weights have not
  // moved.
  EXPECT_EQ(e.AdaptCounter, 19);
  EXPECT_EQ(e.IntervalWeights[4], 10);
  answer(7, true);
  EXPECT_EQ(e.AdaptCounter, 0);
  // Interval 4 was missed 3 times in 4, and its error percentage, 75, becomes its weight.
  EXPECT_EQ(e.IntervalWeights[4], 75);
  EXPECT_EQ(e.IntervalWeights[5], 10);  // not selected
  EXPECT_EQ(e.IntervalWeights[7], 10);  // no error

  // With the adaptator off the weights go back to the selection.
  e.Adaptator = false;
  // Called directly, without waiting for twenty answers: a selected interval gets 10 back and the
  // unselected 5 is closed.
  e.AdaptIntervalWeights();
  EXPECT_EQ(e.IntervalWeights[4], 10);
  EXPECT_EQ(e.IntervalWeights[5], 0);
}

TEST(Justavo, DrawsChooseWeightedIntervalsAndDirectionsByLevel) {
  TJustavo e;
  ScriptedDraws draws;
  e.SetRandomSource(draws.Source());
  e.IntervalWeights.fill(0);
  e.IntervalWeights[3] = 5;
  e.IntervalWeights[7] = 15;
  // The weights add up to 20 and are walked in ascending order: draws 0..4 fall to interval 3 and
  // 5..19 to interval 7. The pairs test both edges of each stretch.
  const std::pair<int, int> intervals[] = {{0, 3}, {4, 3}, {5, 7}, {19, 7}};
  for (auto [draw, want] : intervals) {
    draws.Queue({draw});
    e.ChooseIntervalWeighted();
    EXPECT_EQ(e.CurrentInterval, want) << draw;
  }
  EXPECT_EQ(draws.ranges, (std::vector<int>{20, 20, 20, 20}));

  const struct {
    uint8_t level;
    int draw, range;
    int8_t want;
  } directions[] = {{1, 18, 40, -1}, {1, 19, 40, 1}, {2, 12, 30, -1}, {2, 13, 30, 1},
                    {3, 9, 20, -1},  {3, 10, 20, 1}, {4, 38, 80, -1}, {4, 39, 80, 1}};
  // 80 - 5 and 80 + 5 both lie within the range, so the draw alone decides the direction.
  e.LastNote = 80;
  e.CurrentInterval = 5;
  // The pairs sit on either side of the threshold: down gets 19 draws of 40 at level 1, 13 of 30
  // at level 2, 10 of 20 at level 3 and 39 of 80 at level 4.
  for (const auto& d : directions) {
    draws.ranges.clear();
    draws.Queue({d.draw});
    e.DirectionLevel = d.level;
    e.ChooseDirection();
    EXPECT_EQ(e.Direction, d.want) << int(d.level) << "/" << d.draw;
    EXPECT_EQ(draws.ranges, std::vector<int>{d.range});
  }
  // Down would leave the range: reversed once.
  e.RangeLow = 60;
  e.LastNote = 62;
  // Draw 0 means down, but 62 - 5 = 57 is below 60, so the direction turns to up, towards 67.
  draws.Queue({0});
  e.ChooseDirection();
  EXPECT_EQ(e.Direction, 1);
}

TEST(Justavo, ExclusionsAreRestoredToTheWeightsFromBeforeThemAndNeverOverflow) {
  TJustavo e;
  e.IntervalWeights[3] = 40;
  e.ExcludeInterval(3);
  e.ExcludeInterval(5);
  // Interval 3 is closed already. A second entry would record the weight 0 as the one to restore,
  // and the 40 would be lost.
  e.ExcludeInterval(3);
  EXPECT_EQ(e.IntervalWeights[3], 0);
  EXPECT_EQ(e.ExcludedCount, 2);
  e.RestoreExcludedIntervals();
  EXPECT_EQ(e.IntervalWeights[3], 40);
  EXPECT_EQ(e.IntervalWeights[5], 10);
  EXPECT_EQ(e.ExcludedCount, 0);

  const auto before = e.IntervalWeights;
  // Eight rounds over 25 intervals. An interval is recorded once at most, which keeps the count
  // within the room of 48 entries.
  for (int k = 0; k < 200; ++k) e.ExcludeInterval(static_cast<uint8_t>(k % 25));
  EXPECT_LE(e.ExcludedCount, 25);
  e.RestoreExcludedIntervals();
  EXPECT_EQ(e.IntervalWeights, before);
}

TEST(Justavo, ReachableNotesFollowTheOpenIntervalsFromTheBottomOfTheRange) {
  TJustavo e;
  e.RangeLow = 60;
  e.RangeHigh = 72;
  const struct {
    std::initializer_list<int> open;
    std::set<int> reachable;
  } cases[] = {
      {{4}, {60, 64, 68, 72}},
      {{1, 9}, Range(60, 72)},
      {{5, 7}, Range(60, 72)},  // 7 - 5 gives the whole tone, and so on
      {{13}, {}},               // wider than the range
      {{}, {}},
  };
  for (const auto& c : cases) {
    e.IntervalWeights.fill(0);
    for (int i : c.open) e.IntervalWeights[i] = 10;
    e.ComputeReachableNotes();
    std::set<int> got;
    // The probe runs past both ends of the range, so a note outside it must be answered with false
    // as well.
    for (int n = 50; n <= 80; ++n)
      if (e.IsNoteReachable(n)) got.insert(n);
    EXPECT_EQ(got, c.reachable) << c.open.size();
  }
  // A narrower range later does not answer from the former marks.
  e.IntervalWeights[4] = 10;
  e.ComputeReachableNotes();
  // The range is now a single semitone and the open 4 no longer fits, so even the bottom note is
  // unreachable; 64 was marked a moment ago.
  e.RangeHigh = 61;
  e.ComputeReachableNotes();
  EXPECT_FALSE(e.IsNoteReachable(60));
  EXPECT_FALSE(e.IsNoteReachable(64));
}

TEST(Justavo, SmallRulesOfNotesReferencesTempoAndKeys) {
  MelodyEngine e;
  EXPECT_EQ(e.SnapToScale(61, 1), 61);  // tolerance 0 never snaps
  e.DiatonicTolerance = 3;
  // With tolerance 3, moves of -1, 0 and 1 are snapped, upwards only for the positive one; 3 and
  // -4 leave the note as it is.
  const std::tuple<int, int, int> snaps[] = {{61, 1, 62}, {61, -1, 60}, {61, 0, 60}, {61, 3, 61}, {61, -4, 61}};
  for (auto [note, move, want] : snaps) EXPECT_EQ(e.SnapToScale(note, move), want) << note << " " << move;
  EXPECT_EQ(e.DegreeNote(0), 60);
  EXPECT_EQ(e.DegreeNote(2), 64);
  EXPECT_EQ(e.DegreeNote(-1), 59);
  e.KeyIndex = 13;  // G
  e.ComputeTonicPitchClass();
  EXPECT_EQ(e.TonicPitchClass, 7);
  EXPECT_EQ(e.DegreeNote(0), 67);
  // An index beyond 20 has no pitch class, so the tonic found before stays.
  e.KeyIndex = 25;
  e.ComputeTonicPitchClass();
  EXPECT_EQ(e.TonicPitchClass, 7);

  e.SetReferenceNote(0);
  EXPECT_EQ(e.ReferenceNote, 69);
  e.AdaptReferenceToTonic(4);
  EXPECT_EQ(e.ReferenceNote, 69);  // the tuning fork does not follow the key
  e.AdaptReference = true;
  e.AdaptReferenceToTonic(4);
  EXPECT_EQ(e.ReferenceNote, 64);  // key beyond 20: the fallback class
  e.KeyIndex = 2;
  e.AdaptReferenceToTonic(4);
  EXPECT_EQ(e.ReferenceNote, 61);

  TScaleSteps mode;
  GetScaleSteps(4, mode);
  const TScaleSteps harmonic = mode;
  GetScaleSteps(0, mode);
  // Neither 0 nor 11 is a known kind, so both calls must leave the harmonic minor of kind 4
  // untouched.
  GetScaleSteps(11, mode);
  EXPECT_EQ(mode, harmonic);

  e.SetRange(0x5430, 0);
  EXPECT_EQ(e.RangeLow, 0x30);
  EXPECT_EQ(e.RangeHigh, 0x54);

  EXPECT_EQ(e.Note->Tempo, 60);
  e.RestoreTempo();  // nothing saved yet
  EXPECT_EQ(e.Note->Tempo, 60);
  e.SetTempoOverride(90);
  // The second override must not save 90 over the 60 kept by the first, or RestoreTempo would
  // bring back the wrong tempo.
  e.SetTempoOverride(120);
  EXPECT_EQ(e.Note->Tempo, 120);
  EXPECT_EQ(e.SavedTempo, 60);
  e.RestoreTempo();
  EXPECT_EQ(e.Note->Tempo, 60);
  EXPECT_FALSE(e.TempoOverridden);
}

class JustavoPlayback : public ::testing::Test {
protected:
  // A fixture member is built before the test body and destroyed after it, so the clock outlives
  // the engine that plays by it.
  TVirtualClock clock_;
};

TEST_F(JustavoPlayback, TheReferenceThenTheQuestionNotePlayAsOneMelody) {
  TJustavo e;
  testing::Recorder(0)->Clear();
  e.SetCurrentNote(64);
  e.PlayReferenceAndNote();
  testing::RunUntil(clock_, [&] { return testing::Recorder(0)->Messages().size() >= 6; });
  using Timed = std::vector<std::pair<uint32_t, int64_t>>;
  // The status is in the low byte, then the note, then the velocity: 0x5A4590 is note-on for 0x45,
  // 69, with velocity 90. The reference sounds from 0 to 1000 ms and 0x40, 64, follows from 1000
  // to 2000.
  EXPECT_EQ(testing::TimedMessages(*testing::Recorder(0)),
            (Timed{{0x81, 0}, {0x00C0, 0}, {0x5A4590, 0}, {0x404580, 1000}, {0x5A4090, 1000}, {0x404080, 2000}}));

  testing::Recorder(0)->Clear();
  e.MidiOut->IsOpen = false;  // no output: nothing plays
  e.PlayReferenceAndNote();
  clock_.AdvanceMs(50);
  EXPECT_TRUE(testing::Recorder(0)->Messages().empty());
}

TEST_F(JustavoPlayback, AScaleClimbsOneOctaveFromTheTonicNearMiddleC) {
  // Declared before the engine, so it is destroyed after it and the player's window is there as
  // long as the engine is.
  testing::RecordingWindow window;
  TJustavo e;
  testing::Recorder(0)->Clear();
  TScaleSteps major;
  GetScaleSteps(1, major);
  e.PlayScaleWithInstrument(1, major, 5, window.handle);
  ASSERT_NE(e.ScaleRunning, nullptr);
  EXPECT_TRUE(e.ScaleRunning->load());
  testing::RunUntil(clock_, [&] { return window.Has(MsgPlayerEnd); });
  std::vector<int> notes;
  for (auto [msg, ms] : testing::TimedMessages(*testing::Recorder(0)))
    if ((msg & 0xF0) == 0x90) {
      notes.push_back(static_cast<int>((msg >> 8) & 0x7F));
      // The size is read after the note went in, so the first is due at 0 ms and the eighth at
      // 3500.
      EXPECT_EQ(ms, 500 * static_cast<int64_t>(notes.size() - 1));  // half the note's length each
    }
  EXPECT_EQ(notes, (std::vector<int>{61, 63, 65, 66, 68, 70, 72, 73}));
  // The low byte 0xC0 is a program change on the first channel, the next byte the program, 5.
  EXPECT_EQ(testing::Recorder(0)->Messages()[1], 0x05C0u);  // the scale's instrument
  EXPECT_EQ(e.ScaleInstrument, 5);
}

}  // namespace
}  // namespace vocaris
