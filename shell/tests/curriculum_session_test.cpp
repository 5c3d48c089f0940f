// The rules of the curriculum session: which cycles follow a validated one,
// the objective each window gets, the share of a time limit, and the order
// in which the open cycles get their windows.
#include <gtest/gtest.h>

#include "curriculum/curriculum_model.h"
#include "shell/curriculum_session.h"

namespace vocaris {
namespace {

TDateTime Hms(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

// A pupil whose open cycles are the entries at `indexes` of `cadres`, with
// the given progress texts.
TUser Pupil(const QStringList& cadres, const QList<int>& indexes, const QStringList& progress) {
  TUser u;
  u.Name = "Anne";
  u.Code = 3;
  for (int k = 0; k < indexes.size(); ++k) {
    u.Cycles << cadres[indexes[k]];
    u.CycleIndexes << QString::number(indexes[k]);
    u.CycleStates << "01";
    u.CycleProgress << progress[k];
  }
  return u;
}

TCycleStart FakeStart(const QString& entry) { return {"S" + CycleNameFromEntry(entry), "P"}; }

TEST(CurriculumSession, FollowUpsAreTheChildrenOfTheTreeOrTheNextEntryWhenItSkipsASteps) {
  struct Case {
    QStringList cadres;
    int p;
    QList<int> expected;
  };
  const Case cases[] = {
      {{"10%A", "11%C", "12%D", "20%B"}, 0, {1}},          // D is C's child, B a new root
      {{"10%A", "11%C", "12%D", "20%B"}, 1, {2}},
      {{"10%A", "11%C", "12%D", "20%B"}, 2, {}},           // B is shallower: the scan stops
      {{"10%A", "11%C", "12%D", "20%B"}, 3, {}},           // the last entry
      {{"10%A", "12%X", "12%Y", "11%Z"}, 0, {1, 3}},       // skipped step: only the first of them
      {{"10%A", "11%B", "12%B1", "11%C", "20%D"}, 0, {1, 3}},
      {{"10%A", "1x%B"}, 0, {}},                           // a step that is not a number reads 0
      {{"10%A"}, 5, {}},                                   // an index beyond the list
  };
  for (const Case& c : cases) EXPECT_EQ(FollowUpsOf(c.cadres, c.p), c.expected) << c.cadres.join(' ').toStdString();
}

TEST(CurriculumSession, ValidatedCyclesGiveWayToTheirFollowUpsInPlaceAndTheRestStay) {
  const QStringList cadres{"10%A", "11%C", "12%D", "20%B"};
  struct Case {
    QList<int> open;
    QStringList progress;
    QStringList cycles, indexes, states;
    bool remains;
  };
  const Case cases[] = {
      // A validated: C takes its place, B stays; the stored lines start with 11% and 23%.
      {{0, 3}, {"00@", "x"}, {"11%C", "20%B"}, {"1", "3"}, {"SC", "01"}, true},
      // Nothing validated: nothing changes.
      {{0, 3}, {"00", ""}, {"10%A", "20%B"}, {"0", "3"}, {"01", "01"}, true},
      // C validated later: D replaces it.
      {{1, 3}, {"0@", ""}, {"12%D", "20%B"}, {"2", "3"}, {"SD", "01"}, true},
      // The last cycles validated without follow-ups: nothing remains.
      {{2, 3}, {"@", "00@"}, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    TUser u = Pupil(cadres, c.open, c.progress);
    TCurriculumSession session(u);
    session.StartState = FakeStart;
    EXPECT_EQ(session.AnyValidated(), c.progress.join("").contains('@'));
    EXPECT_EQ(session.AdvanceValidated(cadres), c.remains);
    EXPECT_EQ(u.Cycles, c.cycles);
    EXPECT_EQ(u.CycleIndexes, c.indexes);
    EXPECT_EQ(u.CycleStates, c.states);
    EXPECT_EQ(u.CycleProgress.size(), c.cycles.size());
    EXPECT_EQ(session.OpenCycleCount(), c.cycles.size());
  }
  // The text stored for the first case.
  TUser u = Pupil(cadres, {0, 3}, {"00@", "x"});
  TCurriculumSession session(u);
  session.StartState = FakeStart;
  session.AdvanceValidated(cadres);
  EXPECT_EQ(CurrentCycleText(u), QString("11%SC") + kProgressSeparator + "P\r\n23%01" + kProgressSeparator + "x\r\n");
}

TEST(CurriculumSession, EachWindowGetsTheCycleObjectiveUnlessTheSessionIsTimeLimited) {
  TUser u = Pupil({"10%A", "20%B", "30%C"}, {0, 1, 2}, {"", "", ""});
  TCurriculumSession session(u);
  const TCycleObjective byCount{2, 0, 30}, byTime{1, Hms(0, 10, 0), 0}, none{};
  struct Case {
    bool limited;
    TDateTime limit;
    TCycleObjective own;
    int32_t count;
    TDateTime time;
  };
  const Case cases[] = {
      {false, 0, byCount, 30, 0},
      {false, 0, byTime, 0, Hms(0, 10, 0)},
      {false, 0, none, 0, 0},                                // a harmony cycle has none of its own
      {true, Hms(0, 15, 0), byCount, 0, Hms(0, 5, 0)},       // 15 minutes over three cycles
      {true, Hms(0, 15, 0), none, 0, Hms(0, 5, 0)},
      {true, 1.0 + Hms(1, 30, 0), byTime, 0, Hms(0, 30, 0)},  // only the time of day counts
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(session.Begin(c.limited, c.limit));
    const TCycleWindowObjective got = session.ObjectiveOf(c.own);
    EXPECT_EQ(got.Count, c.count);
    EXPECT_NEAR(got.Time, c.time, 1e-9);
  }
}

TEST(CurriculumSession, TheOpenCyclesGetTheirWindowsInTurnAndNoneStartsWithoutCycles) {
  TUser u = Pupil({"10%A", "50%H", "40%R"}, {0, 1, 2}, {"", "", ""});
  TCurriculumSession session(u);
  ASSERT_TRUE(session.Begin(false, 0));
  QStringList order;
  do order << session.CurrentEntry();
  while (session.Next());
  EXPECT_EQ(order, (QStringList{"10%A", "50%H", "40%R"}));
  EXPECT_EQ(session.CurrentEntry(), QString());

  // Modules: a harmony cycle runs in the interval window; unknown digits have none.
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("10%A")), TModule::Intervals);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("50%H")), TModule::Intervals);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("20%I")), TModule::Intonation);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("30%M")), TModule::Melody);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("40%R")), TModule::Rhythm);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("60%X")), std::nullopt);

  TUser nobody;
  TCurriculumSession empty(nobody);
  EXPECT_FALSE(empty.Begin(true, Hms(0, 15, 0)));
  EXPECT_EQ(empty.CycleTime, 0);
}

}  // namespace
}  // namespace vocaris
