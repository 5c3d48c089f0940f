#include <gtest/gtest.h>

#include "exercises/rhythm/rhythm_scoring.h"

namespace vocaris {
namespace {

TEST(RhythmScoring, MarkOfCounts) {
  const struct {
    const char* name;
    TRhythmCounts counts;  // missing, late, correct, early, other
    int total;
    int mark;
  } cases[] = {
      {"all in time", {0, 0, 10, 0, 0}, 10, 20},
      {"one late of ten", {0, 1, 9, 0, 0}, 10, 18},
      {"all missing", {10, 0, 0, 0, 0}, 10, 0},
      {"five other taps", {0, 0, 5, 0, 5}, 10, 7},
      {"a base of 12.5 rounds to 12", {1, 2, 5, 1, 1}, 10, 11},
      {"a base of 13.5 rounds to 14", {0, 2, 5, 2, 1}, 10, 13},
      {"early and late penalties", {0, 4, 0, 4, 0}, 8, 8},  // base 10, p2 1, p3 1
      {"half missing", {5, 0, 5, 0, 0}, 10, 9},             // base 10, p1 1, p3 0
      {"nothing counted", {}, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RhythmMark(c.counts, c.total), c.mark) << c.name;
  EXPECT_EQ(RhythmPercentages({1, 2, 5, 1, 1}, 10), (std::array<int, 5>{10, 20, 50, 10, 10}));
  EXPECT_EQ(RhythmPercentages({1, 0, 7, 0, 0}, 8), (std::array<int, 5>{12, 0, 88, 0, 0}));  // 12.5 gives 12
}

TEST(RhythmScoring, ReadingQuestionCountsSignsAndRepairsTheLastItem) {
  TRhythmScoring scoring;
  // Five items; the pupil tapped item 4 twice (a correct tap, then another)
  // and never the last: that extra tap was an early tap on the last item.
  std::vector<uint8_t> states{0, 1, 1, 3, 6, 0};
  const std::vector<bool> rests(6, false);
  const TReadingScore score = scoring.ScoreReading(states, rests, 5);
  EXPECT_EQ(score.Question, (TRhythmCounts{0, 1, 3, 1, 0}));
  EXPECT_EQ(score.Looks, (std::vector<TSignLook>{{4, 1}, {5, 2}}));
  EXPECT_EQ(score.QuestionMark, RhythmMark({0, 1, 3, 1, 0}, 5));
  EXPECT_EQ(score.QuestionBars, (std::array<int, 5>{0, 20, 60, 20, 0}));
  EXPECT_EQ(states, std::vector<uint8_t>(6, 0));  // states are cleared once counted
  EXPECT_EQ(scoring.Session().SignCount, 5);
  EXPECT_EQ(scoring.Session().Mark, score.QuestionMark);

  // A tap on a rest is a stray tap, counted apart: the rest is no value to
  // tap. Signs needing no tap are skipped, and they are no values of the
  // session either.
  std::vector<uint8_t> second{0, 4, 1, 5, 0};
  const TReadingScore other = scoring.ScoreReading(second, {false, false, false, true, false}, 4);
  EXPECT_EQ(other.Question, (TRhythmCounts{1, 0, 1, 0, 1}));
  EXPECT_TRUE(other.Looks.empty());
  EXPECT_EQ(scoring.Session().SignCount, 7);
  EXPECT_EQ(scoring.Session().Counts(), (TRhythmCounts{1, 1, 4, 1, 1}));
  EXPECT_EQ(scoring.Session().Counts().Values(), scoring.Session().SignCount);
  EXPECT_EQ(scoring.Session().Mark, RhythmMark({1, 1, 4, 1, 1}, 7));

  std::vector<uint8_t> none;
  EXPECT_FALSE(scoring.ScoreReading(none, {}, 0).Scored);
  scoring.ResetSessionCounters();
  EXPECT_EQ(scoring.Session().SignCount, 0);
  EXPECT_EQ(scoring.Session().Mark, RhythmMark({1, 1, 4, 1, 1}, 7));  // the mark stays
}

// Whatever the taps, every value to tap of the series (its notes, a tie once)
// falls in exactly one count and the counts add up to those values; stray taps
// (on a rest, or a note tapped once more) are counted apart and never change
// the number of values.
TEST(RhythmScoring, ReadingCountsAddUpToTheValuesJudged) {
  const struct {
    const char* name;
    std::vector<uint8_t> states;  // from sign 1
    std::vector<bool> rests;
    int items;
    TRhythmCounts counts;  // missing, late, correct, early, other
  } cases[] = {
      {"notes tapped twice keep their verdicts", {6, 7, 8, 1}, {false, false, false, false}, 4, {0, 1, 2, 1, 3}},
      {"a tap on a rest is the one stray", {1, 5, 1, 1}, {false, true, false, false}, 4, {0, 0, 3, 0, 1}},
      {"the rest let pass", {1, 1, 1, 1}, {false, true, false, false}, 4, {0, 0, 3, 0, 0}},
      {"the rest's note let go early", {1, 2, 1, 1}, {false, true, false, false}, 4, {0, 0, 3, 0, 0}},
      {"a note tapped once more after it was missed", {1, 5, 1, 1}, {false, false, false, false}, 4, {1, 0, 3, 0, 1}},
      // Three items, the last tied across the bar line: five signs, two of
      // them tied continuations that are no values.
      {"tied continuations are no values", {1, 4, 3, 4, 0}, {false, false, false, false, false}, 3, {1, 1, 1, 0, 0}},
      {"nine items, two tied continuations", {1, 4, 1, 2, 3, 4, 0, 1, 7},
       std::vector<bool>(9, false), 9, {1, 1, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    TRhythmScoring scoring;
    std::vector<uint8_t> states = c.states;
    states.insert(states.begin(), 0);
    std::vector<bool> rests = c.rests;
    rests.insert(rests.begin(), false);
    const TReadingScore score = scoring.ScoreReading(states, rests, c.items);
    EXPECT_EQ(score.Question, c.counts) << c.name;
    EXPECT_EQ(scoring.Session().SignCount, c.counts.Values()) << c.name;
    // Every note but a tied continuation, whatever the taps.
    int notes = 0;
    for (size_t i = 0; i < c.states.size(); ++i) notes += c.states[i] != 4 && !c.rests[i];
    EXPECT_EQ(scoring.Session().SignCount, notes) << c.name;
    EXPECT_EQ(scoring.Session().Counts(), c.counts) << c.name;
    EXPECT_EQ(score.QuestionMark, RhythmMark(c.counts, c.counts.Values())) << c.name;
    int percent = 0;
    for (int bar : score.QuestionBars) percent += bar;
    EXPECT_NEAR(percent, 100, 2) << c.name;
  }
}

TEST(RhythmScoring, CurriculumReadingCountsOnceTwentySignsArePassed) {
  TRhythmScoring scoring;
  scoring.CurriculumMode = true;
  auto read = [&](std::vector<uint8_t> states) {
    const int n = static_cast<int>(states.size());
    states.insert(states.begin(), 0);
    return scoring.ScoreReading(states, std::vector<bool>(states.size(), false), n);
  };
  // Two questions of 10 signs: 20 signs, nothing counted for the cycle.
  EXPECT_FALSE(read(std::vector<uint8_t>(10, 0)).CaptionChanged);
  EXPECT_FALSE(read(std::vector<uint8_t>(10, 0)).CaptionChanged);
  EXPECT_EQ(scoring.CycleCounters, TRhythmCounts{});
  // The third brings 30: only its own counts go in. 18 keeps the cycle going.
  std::vector<uint8_t> third(10, 1);
  third[0] = 3;
  TReadingScore score = read(third);
  EXPECT_TRUE(score.CaptionChanged);
  EXPECT_EQ(score.Adaptation, TCycleAdaptation::None);
  EXPECT_EQ(scoring.CycleMark, 18);
  EXPECT_EQ(scoring.CycleCaption(QStringLiteral("Pulsaro  Score interne : 3 / 20"), false),
            QStringLiteral("Pulsaro  Score interne : 18 / 20"));
  // A perfect reading: 19 triggers success, clears the cycle counters, and
  // the series no longer counts.
  score = read(std::vector<uint8_t>(10, 1));
  EXPECT_EQ(score.Adaptation, TCycleAdaptation::Success);
  EXPECT_EQ(scoring.CycleMark, 0);
  EXPECT_EQ(scoring.CycleSignCount, 0);
  EXPECT_TRUE(scoring.CycleCountingStopped);
  EXPECT_FALSE(read(std::vector<uint8_t>(30, 0)).CaptionChanged);
  scoring.NewSeries();
  // Thirty missing signs: mark 0, failure.
  EXPECT_EQ(read(std::vector<uint8_t>(30, 0)).Adaptation, TCycleAdaptation::Failure);
}

TDictationCorrection Corrected(int equal, int shorter, int missed) {
  TDictationCorrection r;
  int k = 0;
  for (int i = 0; i < equal; ++i) r.Items[++k].Length = 1;
  for (int i = 0; i < shorter; ++i) r.Items[++k].Length = 2;
  r.Items[k].MissedAfter = static_cast<uint8_t>(missed);
  r.EqualCount = static_cast<uint8_t>(equal);
  r.ShortCount = static_cast<uint8_t>(shorter);
  return r;
}

TEST(RhythmScoring, DictationCountsComeFromTheCorrection) {
  TDictationCorrection r = Corrected(3, 1, 2);
  r.MissedBefore = 1;
  r.Items[2].Mismatch = 1;
  r.LongCount = 1;
  EXPECT_EQ(DictationCounts(r, 4), (TRhythmCounts{3, 1, 2, 1, 1}));
}

TEST(RhythmScoring, DictationSessionMarkIsTheRunningMean) {
  TRhythmScoring scoring;
  for (int q = 0; q < 15; ++q) {
    scoring.NewQuestion();
    scoring.ScoreDictation(Corrected(6, 0, 0), 6, 6, 20);
  }
  EXPECT_EQ(scoring.Session().Mark, 20);
  EXPECT_EQ(scoring.Session().QuestionCount, 15);
  EXPECT_EQ(scoring.Session().SignCount, 90);
  scoring.NewQuestion();
  scoring.ScoreDictation(Corrected(3, 3, 0), 6, 6, 4);
  EXPECT_EQ(scoring.Session().Mark, (20 * 15 + 4) / 16);
  // A second correction of the same question is not counted again.
  EXPECT_FALSE(scoring.ScoreDictation(Corrected(3, 3, 0), 6, 6, 4).CountedInSession);
  EXPECT_EQ(scoring.Session().QuestionCount, 16);
}

TEST(RhythmScoring, DictationStreaksInACycle) {
  TRhythmScoring scoring;
  scoring.CurriculumMode = true;
  // Asking for the solution keeps the question out of the session, but the
  // streaks still move.
  scoring.NewQuestion();
  scoring.SolutionSeen = true;
  TDictationScore score = scoring.ScoreDictation(Corrected(2, 2, 0), 4, 4, 9);
  EXPECT_EQ(scoring.Session().SignCount, 0);
  EXPECT_FALSE(score.SessionBarsShown);
  EXPECT_EQ(scoring.BadStreak, 1);
  EXPECT_EQ(scoring.CycleCaption(QStringLiteral("Pulsaro "), true), QStringLiteral("Pulsaro Score interne : réussies 0, ratées 1"));
  // Perfect answers: the bad streak goes down as the good one grows; the
  // sixth wins.
  for (int q = 0; q < 5; ++q) {
    scoring.NewQuestion();
    EXPECT_EQ(scoring.ScoreDictation(Corrected(4, 0, 0), 4, 4, 20).Adaptation, TCycleAdaptation::None) << q;
  }
  EXPECT_EQ(scoring.BadStreak, 0);
  scoring.NewQuestion();
  EXPECT_EQ(scoring.ScoreDictation(Corrected(4, 0, 0), 4, 4, 20).Adaptation, TCycleAdaptation::Success);
  EXPECT_EQ(scoring.CycleMark, 0);
  for (int q = 0; q < 4; ++q) {
    scoring.NewQuestion();
    EXPECT_EQ(scoring.ScoreDictation(Corrected(1, 3, 0), 4, 4, 5).Adaptation, TCycleAdaptation::None);
  }
  scoring.NewQuestion();
  EXPECT_EQ(scoring.ScoreDictation(Corrected(1, 3, 0), 4, 4, 5).Adaptation, TCycleAdaptation::Failure);
}

}  // namespace
}  // namespace vocaris
