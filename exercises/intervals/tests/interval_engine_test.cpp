#include <gtest/gtest.h>

#include <QList>

#include "exercises/intervals/interval_engine.h"
#include "exercises/engine/tests/engine_test_support.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::FixedClock;
using testing::ScriptedDraws;

// An engine whose draws the test scripts: interval, first note, direction.
struct ScriptedSpanivo {
  explicit ScriptedSpanivo(uint8_t low = 40, uint8_t high = 84) : engine(low, high) {
    engine.SetRandomSource(draws.Source());
  }
  // Draws a question; `put`: the pupil hears it (as the window plays it).
  void Ask(int intervalDraw, int noteDraw, int directionDraw, bool put = true) {
    draws.Queue({intervalDraw, noteDraw, directionDraw});
    engine.NewQuestion();
    if (put) engine.QuestionPut = true;
  }
  ScriptedDraws draws;
  TSpanivo engine;
};

TEST(Spanivo, AFreshEngineOpensTheFirstTwelveIntervalsAndWeighsFirstNotesLikeABell) {
  TSpanivo e(45, 80);
  EXPECT_EQ(e.GetLowNote(), 45);
  EXPECT_EQ(e.HighLimit, 80);
  for (int i = 0; i <= 24; ++i) EXPECT_EQ(e.IntervalWeights[i], i >= 1 && i <= 12 ? 10 : 0) << i;
  EXPECT_EQ(e.NoteWeights[0], 10);        // 21
  EXPECT_EQ(e.NoteWeights[60 - 21], 200);
  EXPECT_EQ(e.NoteWeights[97 - 21], 90);  // the table dips at 97..99
  EXPECT_EQ(e.NoteWeights[98 - 21], 83);
  EXPECT_EQ(e.NoteWeights[99 - 21], 86);
  EXPECT_EQ(e.NoteWeights[87], 10);  // 108
  EXPECT_EQ(e.DirectionLevel, 1);
  EXPECT_EQ(e.PreviousBaseNote, 60);
  EXPECT_EQ(e.BaseNote, e.Interval->BaseNote);
  EXPECT_EQ(e.CurrentInterval, e.Interval->Size);
  EXPECT_FALSE(e.Solved);
  EXPECT_EQ(e.AnswerTimeLimit, 0);
}

TEST(Spanivo, QuestionsDrawAWeightedIntervalABellWeightedFirstNoteAndADirection) {
  FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
  const struct {
    std::vector<std::pair<int, int>> weights;  // (interval, weight); empty: the defaults
    uint8_t low, high;
    int intervalDraw, noteDraw, directionDraw;
    int sum, noteRange;
    uint8_t interval, base;
    int8_t direction;
  } cases[] = {
      {{}, 60, 60, 0, 0, 0, 120, 199, 1, 60, -1},
      {{}, 60, 60, 9, 198, 18, 120, 199, 1, 60, -1},
      {{}, 60, 60, 10, 50, 19, 120, 199, 2, 60, 1},
      {{}, 60, 60, 119, 0, 39, 120, 199, 12, 60, 1},
      {{}, 21, 21, 0, 8, 30, 120, 9, 1, 21, 1},          // r = 1 + random 9 lies in 1..9
      {{}, 60, 62, 0, 199, 30, 120, 599, 1, 60, 1},       // r = 200: still the first note
      {{}, 60, 62, 0, 200, 30, 120, 599, 1, 61, 1},       // r = 201: the next
      {{}, 57, 59, 0, 399, 30, 120, 598, 1, 59, 1},       // r = 400 passes 199 + 200
      {{{3, 5}, {7, 20}}, 60, 60, 4, 0, 30, 25, 199, 3, 60, 1},
      {{{3, 5}, {7, 20}}, 60, 60, 5, 0, 30, 25, 199, 7, 60, 1},
      {{{12, 10}}, 100, 100, 0, 0, 39, 10, 78, 12, 100, -1},  // up would pass 108: the player turns
  };
  for (const auto& c : cases) {
    ScriptedSpanivo s(c.low, c.high);
    if (!c.weights.empty()) {
      s.engine.IntervalWeights.fill(0);
      for (auto [i, w] : c.weights) s.engine.IntervalWeights[i] = static_cast<uint8_t>(w);
    }
    s.Ask(c.intervalDraw, c.noteDraw, c.directionDraw);
    const TSpanivo& e = s.engine;
    EXPECT_EQ(s.draws.ranges, (std::vector<int>{c.sum, c.noteRange, 40})) << c.intervalDraw << "/" << c.noteDraw;
    EXPECT_EQ(e.CurrentInterval, c.interval) << c.intervalDraw;
    EXPECT_EQ(e.BaseNote, c.base) << c.noteDraw;
    EXPECT_EQ(e.Direction, c.direction) << c.directionDraw;
    EXPECT_EQ(e.Interval->Size, c.interval);
    EXPECT_EQ(e.Interval->Direction, c.direction);
    EXPECT_EQ(e.QuestionCount, 1);
    EXPECT_EQ(e.Asked[c.interval], 1);
    EXPECT_EQ(e.UpCount + e.DownCount, 1);
    EXPECT_EQ(c.direction > 0 ? e.UpCount : e.DownCount, 1);
  }
}

TEST(Spanivo, TheFirstQuestionStampsTheSessionAndLaterOnesMoveThePreviousFields) {
  FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
  ScriptedSpanivo s(60, 72);
  TSpanivo& e = s.engine;
  s.Ask(30, 0, 39);  // a fourth up from 60
  EXPECT_DOUBLE_EQ(e.SessionDate, EncodeDateTime(2024, 3, 1));
  EXPECT_NEAR(e.SessionTime, 9.0 / 24, 1e-9);
  EXPECT_DOUBLE_EQ(e.QuestionTime, EncodeDateTime(2024, 3, 1, 9, 0));
  EXPECT_EQ(e.PreviousBaseNote, 60);
  EXPECT_EQ(e.OpenIntervalCount, 12);

  e.CheckAnswer(4);
  clock.AdvanceSeconds(10);
  s.Ask(119, 400, 0);  // an octave down from 62
  EXPECT_EQ(e.PreviousInterval, 4);
  EXPECT_EQ(e.PreviousBaseNote, 60);
  EXPECT_EQ(e.PreviousDirection, 1);
  EXPECT_EQ(e.CurrentInterval, 12);
  EXPECT_EQ(e.BaseNote, 62);
  EXPECT_EQ(e.Direction, -1);
  EXPECT_DOUBLE_EQ(e.SessionDate, EncodeDateTime(2024, 3, 1));  // kept
  EXPECT_NEAR(e.QuestionTime, EncodeDateTime(2024, 3, 1, 9, 0, 10), 1e-9);
  EXPECT_EQ(e.DownCount, 1);
  EXPECT_EQ(e.UpCount, 1);
}

// A question replaced before it got its answer (a curriculum's new group
// draws one the next question replaces; the pupil closes the interval being
// asked, or the range changes) is taken out of the questions asked, whether
// she heard it or answered it wrong, once or more: each question counted got
// its right answer, or is the last. Its wrong answers stay counted, as her
// screen showed them, and its wrong tries do not follow into the next
// question. A question found, by elimination too, or answered in direction
// mode, stays counted. The question before one never heard stays the
// previous one.
TEST(Spanivo, AQuestionReplacedBeforeItGotItsAnswerIsNotCounted) {
  const struct {
    const char* what;
    bool played;
    QList<int> answers;  // given to the octave before it is replaced
    bool direction;      // answered with a direction (code 1: downward, right)
    bool counted;
  } cases[] = {
      {"neither played nor answered", false, {}, false, false},
      {"played", true, {}, false, false},
      {"answered wrong without being played", false, {1}, false, false},
      {"played and answered wrong twice", true, {1, 2}, false, false},
      {"found", true, {12}, false, true},
      {"found by elimination", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false, true},
      {"answered with its direction", true, {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
    ScriptedSpanivo s(60, 72);
    TSpanivo& e = s.engine;
    s.Ask(30, 0, 39);  // a major third up from 60, heard
    e.CheckAnswer(e.CurrentInterval);
    s.Ask(119, 400, 0, false);  // an octave down from 62
    if (c.played) e.PlayQuestion();
    for (int a : c.answers) e.CheckAnswer(static_cast<uint8_t>(a));
    if (c.direction) e.CheckDirection(1);
    const int answers = static_cast<int>(c.answers.size());
    const int wrong = answers - (c.counted && !c.direction ? 1 : 0);
    clock.AdvanceSeconds(10);
    s.Ask(0, 0, 39);  // the next question, a minor second up
    const int questions = c.counted ? 3 : 2;
    EXPECT_EQ(e.QuestionCount, questions);
    EXPECT_EQ(e.UpCount, 2);
    EXPECT_EQ(e.DownCount, questions - 2);
    EXPECT_EQ(e.Asked[12], questions - 2);
    EXPECT_EQ(e.Asked[4] + e.Asked[1], 2);
    EXPECT_EQ(e.WrongCount, wrong);
    EXPECT_EQ(e.Wrong[12], wrong);
    EXPECT_EQ(e.Answered[12], answers);
    EXPECT_EQ(e.AnswerCount, 1 + answers + (c.direction ? 1 : 0));
    EXPECT_EQ(e.WrongTries, 0);
    const bool heard = c.played || !c.answers.isEmpty();
    EXPECT_EQ(e.PreviousInterval, heard ? 12 : 4);
    EXPECT_EQ(e.PreviousBaseNote, heard ? 62 : 60);
    EXPECT_NEAR(e.SessionDate + e.SessionTime, EncodeDateTime(2024, 3, 1, 9, 0), 1e-9);
  }
}

// Dropped at the start, a question the pupil heard still began the session;
// one never heard did not. A wrong try given to a dropped question does not
// make the next question's first right answer one found by elimination.
TEST(Spanivo, ADroppedFirstQuestionAndTheWrongTriesOfADroppedQuestion) {
  for (bool heard : {false, true}) {
    SCOPED_TRACE(heard ? "heard" : "never heard");
    FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
    ScriptedSpanivo s(60, 72);
    TSpanivo& e = s.engine;
    e.IntervalWeights.fill(0);
    e.IntervalWeights[3] = e.IntervalWeights[4] = 10;
    s.Ask(0, 0, 39, false);  // a minor third
    if (heard) e.CheckAnswer(4);
    clock.AdvanceSeconds(30);
    s.Ask(10, 0, 39);  // a major third
    EXPECT_EQ(e.QuestionCount, 1);
    EXPECT_NEAR(e.SessionDate + e.SessionTime, EncodeDateTime(2024, 3, 1, 9, 0, heard ? 0 : 30), 1e-9);
    e.CheckAnswer(4);  // two intervals open: her first try is no elimination
    EXPECT_EQ(e.RightCount, 1);
    EXPECT_EQ(e.Score, heard ? 10 : 20);
  }
}

TEST(Spanivo, AnIntervalDrawWithEveryIntervalClosedStaysWithinTheTables) {
  ScriptedSpanivo s;
  s.engine.IntervalWeights.fill(0);
  s.Ask(0, 0, 30);
  EXPECT_LE(s.engine.CurrentInterval, 24);
  EXPECT_EQ(s.engine.QuestionCount, 1);
}

TEST(Spanivo, RightAnswersFoundByEliminationAreNotCounted) {
  const struct {
    int wrongTries;
    bool counted;
  } cases[] = {{0, true}, {10, true}, {11, false}};
  for (const auto& c : cases) {
    ScriptedSpanivo s;
    s.Ask(40, 0, 30);  // a perfect fourth
    TSpanivo& e = s.engine;
    ASSERT_EQ(e.CurrentInterval, 5);
    const uint8_t others[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < c.wrongTries; ++k) e.CheckAnswer(others[k]);
    e.CheckAnswer(5);
    EXPECT_TRUE(e.AnswerRight);
    EXPECT_EQ(e.RightCount, c.counted ? 1 : 0) << c.wrongTries;
    EXPECT_EQ(e.AnswerCount, c.wrongTries + 1);
    EXPECT_EQ(e.WrongTries, 0);
  }
}

TEST(Spanivo, MasteryRisesWithTimelyRightAnswersAndFallsFastWithErrors) {
  FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
  ScriptedSpanivo s;
  TSpanivo& e = s.engine;
  s.Ask(30, 0, 30);  // a major third
  ASSERT_EQ(e.CurrentInterval, 4);

  e.CheckAnswer(4);  // no time limit in free practice
  EXPECT_EQ(e.Mastery[4], 0);
  e.AnswerTimeLimit = 5.0 / 86400;
  clock.AdvanceSeconds(4);
  for (int k = 0; k < 4; ++k) e.CheckAnswer(4);
  EXPECT_EQ(e.Mastery[4], 3);  // capped
  clock.AdvanceSeconds(2);
  e.Mastery[4] = 1;
  e.CheckAnswer(4);  // too late
  EXPECT_EQ(e.Mastery[4], 1);

  e.Mastery[4] = 3;
  e.ErrorCounter[4] = 0;
  e.CheckAnswer(3);
  EXPECT_EQ(e.Mastery[4], 1);
  EXPECT_EQ(e.ErrorCounter[4], 1);
  e.CheckAnswer(5);
  EXPECT_EQ(e.Mastery[4], 0);
  EXPECT_EQ(e.ErrorCounter[4], 2);
  for (int k = 0; k < 5; ++k) e.CheckAnswer(5);
  EXPECT_EQ(e.ErrorCounter[4], 4);

  // Intervals beyond the octave have no mastery; nothing is written past it.
  e.IntervalWeights[19] = 10;
  e.CurrentInterval = 19;
  e.CheckAnswer(7);
  e.CheckAnswer(19);
  EXPECT_EQ(e.Wrong[19], 1);
  EXPECT_EQ(e.Confusion[19][7], 1);
}

TEST(Spanivo, WrongAnswersFillTheConfusionTablesAndTheScoreIsOutOfTwenty) {
  ScriptedSpanivo s;
  TSpanivo& e = s.engine;
  e.CheckAnswer(3);  // before the first question: ignored
  EXPECT_EQ(e.AnswerCount, 0);
  s.Ask(20, 0, 0);  // a minor third down
  ASSERT_EQ(e.CurrentInterval, 3);
  ASSERT_EQ(e.Direction, -1);
  for (uint8_t a : {4, 3, 3, 4, 5, 3, 3}) e.CheckAnswer(a);
  EXPECT_EQ(e.AnswerCount, 7);
  EXPECT_EQ(e.RightCount, 4);
  EXPECT_EQ(e.WrongCount, 3);
  EXPECT_EQ(e.Score, 11);
  EXPECT_EQ(e.Answered[3], 7);
  EXPECT_EQ(e.Wrong[3], 3);
  EXPECT_EQ(e.ErrorPercent[3], 43);
  EXPECT_EQ(e.AnsweredAs[4], 2);
  EXPECT_EQ(e.AnsweredAs[5], 1);
  EXPECT_EQ(e.Confusion[3][4], 2);
  EXPECT_EQ(e.ConfusionPercent[3][4], 67);
  EXPECT_EQ(e.ConfusionPercent[3][5], 33);
  EXPECT_EQ(e.DownWrong, 3);
  EXPECT_EQ(e.UpWrong, 0);
  EXPECT_EQ(e.AnsweredInterval, 3);

  ScriptedSpanivo t;
  t.Ask(0, 0, 30);
  for (uint8_t a : {1, 1, 1, 1, 1, 2, 2}) t.engine.CheckAnswer(a);
  EXPECT_EQ(t.engine.Score, 14);  // 5 right out of 7
  t.engine.CheckAnswer(25);       // no such cell: not an answer
  EXPECT_EQ(t.engine.AnswerCount, 7);
}

TEST(Spanivo, DirectionAnswersCountTheSideOfTheSecondNote) {
  const struct {
    int directionDraw;
    int8_t direction;
    std::array<bool, 4> right;  // codes 1..4
  } cases[] = {{0, -1, {true, true, false, false}}, {39, 1, {false, false, true, true}}};
  for (const auto& c : cases) {
    for (uint8_t code = 1; code <= 4; ++code) {
      FixedClock clock(EncodeDateTime(2024, 3, 1, 9, 0));
      ScriptedSpanivo s;
      TSpanivo& e = s.engine;
      s.Ask(60, 0, c.directionDraw);
      ASSERT_EQ(e.Direction, c.direction);
      e.AnswerTimeLimit = 1.0 / 86400;
      e.Mastery[e.CurrentInterval] = 2;
      e.DirectionStreak = 5;
      e.CheckDirection(code);
      const bool right = c.right[code - 1];
      EXPECT_EQ(e.AnswerRight, right) << int(c.direction) << " code " << int(code);
      EXPECT_EQ(e.Mastery[e.CurrentInterval], right ? 3 : 0);
      EXPECT_EQ(e.DirectionStreak, right ? 6 : 0);
      EXPECT_EQ(e.Score, right ? 20 : 0);
      EXPECT_EQ(c.direction > 0 ? e.UpWrong : e.DownWrong, right ? 0 : 1);
      EXPECT_EQ(e.Answered[e.CurrentInterval], 0);  // no per-interval statistics
    }
  }
  TSpanivo e;
  e.CheckDirection(3);  // counted even before the first question
  EXPECT_EQ(e.AnswerCount, 1);
}

TEST(Spanivo, TheTwentiethAnswerWeighsEveryIntervalByItsErrors) {
  ScriptedSpanivo s;
  TSpanivo& e = s.engine;
  e.Adaptator = true;
  s.Ask(0, 0, 30);
  auto answer = [&](uint8_t asked, bool right) {
    e.CurrentInterval = asked;
    e.CheckAnswer(right ? asked : 2);
  };
  answer(15, false);  // closed, but 100 % errors
  answer(3, true);
  answer(3, false);
  for (int k = 0; k < 9; ++k) answer(5, true);
  answer(5, false);  // 10 %: keeps its weight
  e.IntervalWeights[5] = 30;
  for (int k = 0; k < 6; ++k) answer(7, true);
  EXPECT_EQ(e.AdaptCounter, 19);
  answer(7, true);
  EXPECT_EQ(e.AdaptCounter, 0);
  EXPECT_EQ(e.IntervalWeights[15], 100);
  EXPECT_EQ(e.IntervalWeights[3], 50);
  EXPECT_EQ(e.IntervalWeights[5], 30);
  EXPECT_EQ(e.IntervalWeights[7], 10);
}

TEST(Spanivo, ResettingTheStatisticsKeepsMasteryAndWeights) {
  ScriptedSpanivo s;
  TSpanivo& e = s.engine;
  s.Ask(0, 0, 0);
  e.CheckAnswer(2);
  e.Mastery[1] = 2;
  e.IntervalWeights[1] = 40;
  e.Adaptator = true;
  e.AdaptCounter = 7;
  e.ResetStatistics();
  EXPECT_EQ(e.QuestionCount, 0);
  EXPECT_EQ(e.AnswerCount, 0);
  EXPECT_EQ(e.DownCount, 0);
  EXPECT_EQ(e.DownWrong, 0);
  EXPECT_EQ(e.Asked[1], 0);
  EXPECT_EQ(e.Confusion[1][2], 0);
  EXPECT_EQ(e.SessionDate, 0);
  EXPECT_EQ(e.Mastery[1], 2);
  EXPECT_EQ(e.ErrorCounter[1], 1);
  EXPECT_EQ(e.WrongTries, 1);
  EXPECT_EQ(e.AdaptCounter, 7);
  EXPECT_EQ(e.IntervalWeights[1], 40);
}

class SpanivoPlayback : public ::testing::Test {
protected:
  std::vector<int> PlayedNotes() {
    std::vector<int> notes;
    for (uint32_t m : testing::Recorder(0)->Messages())
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
    return notes;
  }
  void PlayToEnd(const std::function<void()>& play) {
    window_.got.clear();
    testing::Recorder(0)->Clear();
    play();
    testing::RunUntil(clock_, [&] { return window_.Has(MsgPlayerEnd); });
  }
  TVirtualClock clock_;
  testing::RecordingWindow window_;
};

TEST_F(SpanivoPlayback, QuestionsPlayTheirTwoNotesOrTheFirstNoteAloneForAUnison) {
  ScriptedSpanivo s(60, 60);
  TSpanivo& e = s.engine;
  e.Interval->Melody->PlayBlock().NotifyWindow = window_.handle;
  s.Ask(60, 0, 0);  // a fifth down from 60
  ASSERT_EQ(e.CurrentInterval, 7);
  PlayToEnd([&] { e.PlayQuestion(); });
  EXPECT_EQ(PlayedNotes(), (std::vector<int>{60, 53}));

  e.IntervalWeights.fill(0);
  e.IntervalWeights[0] = 10;  // only the unison: its weight is outside the sum, no interval draw
  s.draws.Queue({0, 39});
  e.NewQuestion();
  ASSERT_EQ(e.CurrentInterval, 0);
  PlayToEnd([&] { e.PlayQuestion(); });
  EXPECT_EQ(PlayedNotes(), std::vector<int>{60});
}

TEST_F(SpanivoPlayback, ReplayingThePreviousQuestionPutsTheCurrentOneBack) {
  ScriptedSpanivo s(60, 62);
  TSpanivo& e = s.engine;
  e.Interval->Melody->PlayBlock().NotifyWindow = window_.handle;
  s.Ask(30, 0, 39);  // 60 up a major third
  testing::Recorder(0)->Clear();
  e.ReplayPrevious();  // nothing before the second question
  clock_.AdvanceMs(10);
  EXPECT_TRUE(testing::Recorder(0)->Messages().empty());

  e.CheckAnswer(4);
  s.Ask(119, 598, 0);  // 62 down an octave
  PlayToEnd([&] { e.ReplayPrevious(); });
  EXPECT_EQ(PlayedNotes(), (std::vector<int>{60, 64}));
  EXPECT_EQ(e.Interval->Size, 12);
  EXPECT_EQ(e.Interval->BaseNote, 62);
  EXPECT_EQ(e.Interval->Direction, -1);
  PlayToEnd([&] { e.PlayQuestion(); });
  EXPECT_EQ(PlayedNotes(), (std::vector<int>{62, 50}));
}

}  // namespace
}  // namespace vocaris
