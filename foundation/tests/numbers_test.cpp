/*
 * Checks the two rounding rules, the conversion between dates and day numbers, and the replaceable
 * clock.
 */
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/numbers.h"

namespace vocaris {
namespace {

TEST(Numbers, RoundGoesHalfToEven) {
  const struct {
    double x;
    int64_t r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999, 2}, {2.5001, 3}, {12.5, 12}, {37.5, 38}, {-7.2, -7}, {1e9 + 0.5, 1000000000}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.r) << c.x;
}

TEST(Numbers, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5
  EXPECT_EQ(MulDiv(-10, 3, 4), -8);
  EXPECT_EQ(MulDiv(10, 1, 3), 3);
  // The result would be 3000000000, above the 32-bit limit of 2147483647. Division by zero gives
  // the same -1, which a caller cannot tell from a true result of -1.
  EXPECT_EQ(MulDiv(2000000000, 3, 2), -1);  // does not fit
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(DateTime, DecodesDayFractionsToTheMillisecond) {
  const TDateTime t = EncodeDateTime(2003, 3, 3, 9, 5, 7, 250);
  const DecodedDateTime d = DecodeDateTime(t);
  EXPECT_EQ(d.year, 2003);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 3);
  EXPECT_EQ(d.dayOfWeek, 1);  // Monday
  EXPECT_EQ(d.hour, 9);
  EXPECT_EQ(d.minute, 5);
  EXPECT_EQ(d.second, 7);
  EXPECT_EQ(d.msec, 250);
  // Day 0 is 30 December 1899.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 31), 1.0);
  // Just below midnight rounds into the next day rather than to 23:59:59.1000.
  const DecodedDateTime m = DecodeDateTime(EncodeDateTime(2020, 1, 1) + 1.0 - 1e-10);
  // 1e-10 of a day is about 0.009 ms, so rounding to the millisecond reaches midnight.
  EXPECT_EQ(m.day, 2);
  EXPECT_EQ(m.hour, 0);
  EXPECT_EQ(ToQDateTime(t).toString("yyyy-MM-dd HH:mm:ss.zzz"), "2003-03-03 09:05:07.250");
}

TEST(DateTime, TheClockCanBeScripted) {
  SetClockForTesting([] { return 42.25; });
  EXPECT_EQ(Now(), 42.25);
  // A null function brings the real clock back; otherwise later tests would still read 42.25.
  SetClockForTesting(nullptr);
  EXPECT_GT(Now(), EncodeDateTime(2020, 1, 1));
}

}  // namespace
}  // namespace vocaris
