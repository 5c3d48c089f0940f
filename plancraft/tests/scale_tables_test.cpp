#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "plancraft/scale_tables.h"

namespace vocaris::plancraft {
namespace {

TEST(ScaleTables, EveryKindGivesItsDegrees) {
  struct Case {
    int type;
    int count;
    std::vector<int> degrees;
  };
  const Case cases[] = {
      {1, 7, {2, 4, 5, 7, 9, 11}},       {2, 7, {2, 3, 5, 7, 9, 11}}, {3, 7, {2, 3, 5, 7, 8, 10}},
      {4, 7, {2, 3, 5, 7, 8, 11}},       {5, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {6, 6, {2, 4, 6, 8, 10}},          {7, 8, {1, 3, 4, 6, 7, 9, 10}}, {8, 8, {2, 3, 5, 6, 8, 9, 11}},
      {9, 5, {2, 5, 7, 9}},              {10, 5, {1, 5, 7, 8}},
  };
  for (const Case& c : cases) {
    TScaleRecord scale;
    scale.Steps.fill(99);  // every byte is written, the unused ones 0
    GetScaleDegrees(c.type, scale);
    std::array<uint8_t, 11> expected{};
    for (size_t k = 0; k < c.degrees.size(); ++k) expected[k] = static_cast<uint8_t>(c.degrees[k]);
    EXPECT_EQ(scale.Count, c.count) << "type " << c.type;
    EXPECT_EQ(scale.Steps, expected) << "type " << c.type;
  }
  // Kinds outside the editor's ten leave the record alone (the foundation
  // knows an eleventh, the diminished scale, which the editor does not offer).
  for (const int type : {0, 11, 12, -1, 255}) {
    TScaleRecord scale{3, {4, 7}};
    GetScaleDegrees(type, scale);
    EXPECT_EQ(scale, (TScaleRecord{3, {4, 7}})) << "type " << type;
  }
}

TEST(ScaleTables, IntervalsBetweenNotesOfEachScaleOverTwoOctaves) {
  struct Case {
    int type;
    int count;
    std::set<int> missing;  // intervals 1..24 that do not occur
  };
  const Case cases[] = {
      {1, 24, {}},
      {2, 24, {}},
      {3, 24, {}},
      {4, 24, {}},
      {5, 24, {}},
      {6, 12, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
      {7, 24, {}},
      {8, 24, {}},
      {9, 18, {1, 6, 11, 13, 18, 23}},
      {10, 24, {}},
  };
  for (const Case& c : cases) {
    TScaleRecord scale;
    GetScaleDegrees(c.type, scale);
    TFlags25 occurs, open, weights;
    occurs.fill(7), open.fill(7), weights.fill(7);  // stale values are cleared
    EXPECT_EQ(ComputeScaleIntervals(scale, occurs, open, weights), c.count) << "type " << c.type;
    EXPECT_EQ(occurs[0], 0) << "the unison never occurs";
    for (int i = 1; i <= 24; ++i) {
      const bool in = !c.missing.count(i);
      EXPECT_EQ(occurs[i], in ? 1 : 0) << "type " << c.type << " interval " << i;
      EXPECT_EQ(open[i], occurs[i]);
      EXPECT_EQ(weights[i], in ? 10 : 0);
    }
  }
}

TEST(ScaleTables, AScaleOfFewerThanTwoNotesChangesNothing) {
  for (const uint8_t count : {0, 1}) {
    TFlags25 occurs, open, weights;
    occurs.fill(1), open.fill(2), weights.fill(3);
    EXPECT_EQ(ComputeScaleIntervals(TScaleRecord{count, {5}}, occurs, open, weights), -1);
    for (int i = 0; i <= 24; ++i) {
      EXPECT_EQ(occurs[i], 1);
      EXPECT_EQ(open[i], 2);
      EXPECT_EQ(weights[i], 3);
    }
  }
  // Two notes a fifth apart: the fifth, the fourth above it, and both an
  // octave higher, with the octaves.
  TFlags25 occurs{}, open{}, weights{};
  EXPECT_EQ(ComputeScaleIntervals(TScaleRecord{2, {7}}, occurs, open, weights), 6);
  for (const int i : {5, 7, 12, 17, 19, 24}) EXPECT_EQ(occurs[i], 1) << i;
}

}  // namespace
}  // namespace vocaris::plancraft
