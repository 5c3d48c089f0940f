#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "notation/bar_placement.h"
#include "notation/note_values.h"

namespace vocaris {
namespace {

using N = TPlacementNotice;

TBarSpace Bar(uint8_t n, uint8_t q, float filled = 0) {
  TBarSpace bar;
  bar.Numerator = n;
  bar.Denominator = q;
  bar.Filled = filled;
  return bar;
}

TEST(BarLength, CommonAndIrregularMetres) {
  const struct {
    uint8_t n, q;
    float length;
  } cases[] = {
      {4, 4, 1536}, {3, 4, 1152}, {2, 4, 768},   {2, 2, 1536}, {6, 8, 1152},  {5, 8, 960},
      {7, 8, 1344}, {9, 8, 1728}, {12, 8, 2304}, {5, 4, 1920}, {11, 16, 1056}, {3, 16, 288},
      {0, 4, 0},    {4, 0, 2147483648.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BarLength(c.n, c.q), c.length) << int(c.n) << "/" << int(c.q);
    EXPECT_EQ(Bar(c.n, c.q, 100).Remaining(), c.length - 100);
  }
}

struct TCase {
  uint8_t n, q;
  float filled, request;
  bool beatRule, doubleDots;
  float held, remainder;
  N notice;
};

void Check(const TCase& c) {
  const TPlacement p = PlaceDuration(Bar(c.n, c.q, c.filled), c.request, {c.beatRule, c.doubleDots});
  const std::string where = std::to_string(c.n) + "/" + std::to_string(c.q) + " at " +
                            std::to_string(c.filled) + " asking " + std::to_string(c.request);
  EXPECT_EQ(p.Duration, c.held) << where;
  EXPECT_EQ(p.Remainder, c.remainder) << where;
  EXPECT_EQ(p.Notice, c.notice) << where;
  EXPECT_EQ(p.Filled, c.filled + p.Duration) << where;
}

TEST(BarPlacement, DurationsThatFitAreHeldWhole) {
  const TCase cases[] = {
      {4, 4, 0, 384, false, false, 384, 0, N::Whole},
      {4, 4, 384, 384, false, false, 384, 0, N::Whole},
      {4, 4, 0, 1536, false, false, 1536, 0, N::Whole},
      {4, 4, 0, 96, false, false, 96, 0, N::Whole},
      {4, 4, 768, 576, false, false, 576, 0, N::Whole},
      {3, 4, 0, 1152, false, false, 1152, 0, N::Whole},
      {2, 2, 0, 768, false, false, 768, 0, N::Whole},
      {6, 8, 0, 576, false, false, 576, 0, N::Whole},
      {6, 8, 576, 192, false, false, 192, 0, N::Whole},
      {12, 8, 0, 2304, false, false, 2304, 0, N::Whole},
      {4, 4, 0, 21, false, false, 21, 0, N::Whole},  // 21 ticks allow double dots on their own
      {4, 4, 0, 672, true, true, 672, 0, N::Whole},  // double dots and the beat rule
      {4, 4, 0, 3, false, false, 4, 0, N::Whole},  // raised to the smallest value
      {4, 0, 0, 384, false, false, 384, 0, N::Whole},  // no denominator: only the value tables
      {4, 4, 0, 256, false, false, 256, 0, N::Whole},  // ternary values
      {4, 4, 0, 512, false, false, 512, 0, N::Whole},
      {3, 4, 384, 768, false, false, 768, 0, N::Whole},
      {6, 8, 0, 1152, false, false, 1152, 0, N::Whole},
  };
  for (const auto& c : cases) Check(c);
}

TEST(BarPlacement, WhatDoesNotFitIsLeftForATiedSign) {
  const TCase cases[] = {
      // Past the bar's end.
      {4, 4, 0, 2000, false, false, 1536, 464, N::Remainder},
      // Past the bar's end and past the largest sign (768 + 696).
      {4, 4, 0, 3000, false, false, 1536, 1464, N::Remainder},
      {3, 4, 768, 768, false, false, 384, 384, N::Remainder},
      // Past the dotted beat, then to the next eighth.
      {6, 8, 288, 384, false, false, 96, 288, N::Remainder},
      // Double dots not allowed: the dot's part is left over.
      {4, 4, 0, 42, false, false, 36, 6, N::Remainder},
      // Off the beat: the sign stops at the next beat.
      {4, 4, 96, 384, false, false, 288, 96, N::Remainder},
      {4, 4, 192, 384, false, false, 192, 192, N::Remainder},
      // A ternary whole note is no single sign in a binary bar.
      {2, 4, 0, 1024, false, false, 768, 256, N::Remainder},
      {4, 4, 0, 1024, false, false, 768, 256, N::Remainder},
      // Double dots allowed but no beat rule: on a beat the dots go to a tied sign.
      {4, 4, 0, 672, false, true, 384, 288, N::Remainder},
      // 2 ticks would stay in the bar: the sign leaves room for a smallest value.
      {4, 4, 1152, 382, false, false, 288, 94, N::Remainder},
  };
  for (const auto& c : cases) Check(c);
}

TEST(BarPlacement, AfterATernarySignTheTripletGoesOn) {
  TBarSpace bar = Bar(4, 4, 128);
  bar.PreviousIsTernary = true;
  const TPlacement p = PlaceDuration(bar, 256, {});
  EXPECT_EQ(p.Duration, 256);
  EXPECT_EQ(p.Notice, N::Whole);
}

TEST(BarPlacement, DoubleDotsFollowTheOwnersAnswer) {
  const TPlacement without = PlaceDuration(Bar(4, 4), 42, {false, false});
  EXPECT_FALSE(without.DoubleDots);
  EXPECT_EQ(DoubleDotsAllowed, 0);
  const TPlacement with = PlaceDuration(Bar(4, 4), 42, {false, true});
  EXPECT_TRUE(with.DoubleDots);
  EXPECT_EQ(DoubleDotsAllowed, 1);
  EXPECT_EQ(with.Duration, 42);
  EXPECT_EQ(with.Notice, N::Whole);
  const TPlacement twentyOne = PlaceDuration(Bar(4, 4), 21, {false, false});
  EXPECT_TRUE(twentyOne.DoubleDots);
  DoubleDotsAllowed = 0;
}

TEST(BarPlacement, TooShortOrNotANumberIsRefusedAtOnce) {
  for (float d : {1.5f, 0.f, -384.f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    const TPlacement p = PlaceDuration(Bar(4, 4, 384), d, {});
    EXPECT_EQ(p.Notice, N::Refused) << d;
    EXPECT_FALSE(p.Created) << d;
    EXPECT_EQ(p.Duration, 0) << d;
    EXPECT_EQ(p.Remainder, 0) << d;
    EXPECT_EQ(p.Filled, 384) << d;
  }
}

TEST(BarPlacement, AFullOrOverfullBarHoldsNothingAndPassesAllOn) {
  for (float filled : {1536.f, 1600.f}) {
    const TPlacement p = PlaceDuration(Bar(4, 4, filled), 384, {});
    EXPECT_EQ(p.Duration, 0) << filled;
    EXPECT_EQ(p.Remainder, 384) << filled;  // not more than was asked for
    EXPECT_EQ(p.Notice, N::Remainder) << filled;
    EXPECT_TRUE(p.Beep) << filled;
    EXPECT_EQ(p.Filled, filled) << filled;
  }
}

TEST(BarPlacement, RoomForASmallestValueIsKeptOnlyWhenItCanBe) {
  // 2 ticks would be left: the sign gives up 6 so that 8 stay in the bar.
  const TPlacement kept = PlaceDuration(Bar(4, 4, 1152), 382, {});
  EXPECT_EQ(kept.Duration + kept.Remainder, 382);
  EXPECT_LE(kept.Filled, 1536 - 4);
  // 5 ticks of room, 4 asked for: no shorter sign can keep room, so none is made
  // shorter (a negative duration would follow).
  const TPlacement tight = PlaceDuration(Bar(4, 4, 1531), 4, {});
  EXPECT_EQ(tight.Duration, 4);
  EXPECT_EQ(tight.Remainder, 0);
  EXPECT_EQ(tight.Notice, N::Whole);
}

TEST(BarPlacement, BeatAndSubBeatOfTheStart) {
  const struct {
    uint8_t n, q;
    float filled;
    bool onBeat, onSubBeat;
  } cases[] = {
      {4, 4, 0, true, false},    {4, 4, 768, true, false},  {4, 4, 96, false, false},
      {6, 8, 0, true, false},    {6, 8, 576, true, false},  {6, 8, 192, false, true},
      {6, 8, 96, false, false},  {9, 8, 1152, true, false}, {9, 8, 384, false, true},
      {7, 8, 768, true, false},  {7, 8, 384, false, false}, {3, 4, 1152, false, false},
  };
  for (const auto& c : cases) {
    const TPlacement p = PlaceDuration(Bar(c.n, c.q, c.filled), 48, {});
    EXPECT_EQ(p.OnBeat, c.onBeat) << int(c.n) << "/" << int(c.q) << " at " << c.filled;
    EXPECT_EQ(p.OnSubBeat, c.onSubBeat) << int(c.n) << "/" << int(c.q) << " at " << c.filled;
  }
}

// Whatever the metre, the start and the duration: the sign holds a writable
// value inside the bar and nothing of the request is lost or invented.
TEST(BarPlacement, NothingLostAndEverySignWritable) {
  const std::pair<uint8_t, uint8_t> metres[] = {{2, 4}, {3, 4}, {4, 4}, {2, 2}, {3, 8},
                                                {6, 8}, {9, 8}, {12, 8}, {5, 8}, {7, 8},
                                                {5, 4}, {6, 16}, {7, 16}, {11, 16}};
  // Every multiple of 4 ticks up to past the largest sign, plus odd ones.
  std::vector<float> requests;
  for (float d = 4; d <= 2400; d += 4) requests.push_back(d);
  for (float extra : {2.f, 3.f, 7.f, 30.f, 3000.f, 5000.f}) requests.push_back(extra);
  for (bool beatRule : {false, true}) {
    for (bool doubleDots : {false, true}) {
      for (const auto& [n, q] : metres) {
        const float length = BarLength(n, q);
        for (float start = 0; start < length; start += 16) {
          for (float d : requests) {
            const TPlacement p = PlaceDuration(Bar(n, q, start), d, {beatRule, doubleDots});
            DoubleDotsAllowed = p.DoubleDots ? 1 : 0;
            const bool sound = p.Duration + p.Remainder == std::max(d, 4.f) &&
                               p.Duration <= length - start && p.Duration >= 0 &&
                               (p.Duration == 0 || IsAcceptedValue(p.Duration));
            if (!sound) {
              ADD_FAILURE() << int(n) << "/" << int(q) << " at " << start << " asking " << d
                            << (beatRule ? " beat rule" : "") << (doubleDots ? " double dots" : "")
                            << ": held " << p.Duration << ", left " << p.Remainder;
              DoubleDotsAllowed = 0;
              return;
            }
          }
        }
      }
    }
  }
  DoubleDotsAllowed = 0;
}

}  // namespace
}  // namespace vocaris
