#include <gtest/gtest.h>

#include "curriculum/cycle_packing.h"

namespace vocaris {
namespace {

TFlags25 FlagsOn(std::initializer_list<int> on, uint8_t value = 1) {
  TFlags25 f{};
  for (int i : on) f[i] = value;
  return f;
}

TEST(CyclePacking, MasksHaveInvertedBitsInFlagOrder) {
  struct Case {
    TFlags25 flags;
    uint32_t mask;
  };
  const Case cases[] = {
      {FlagsOn({1}), 0xFFFFFE},
      {FlagsOn({}), 0xFFFFFF},
      {FlagsOn({24}), 0x7FFFFF},
      {FlagsOn({3, 7, 12}), 0xFFFFFF & ~((1u << 2) | (1u << 6) | (1u << 11))},
      {FlagsOn({0}), 0xFFFFFF},  // byte 0 is not a flag
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlagsToMask24(c.flags), c.mask);
    // Any non-zero value counts as on.
    TFlags25 wide = c.flags;
    for (int i = 1; i <= 24; ++i)
      if (wide[i]) wide[i] = 200;
    EXPECT_EQ(BoolFlagsToMask24(wide), c.mask);
  }
  // FlagsToMask24 itself tests for 0 only, so values other than 1 are on too.
  EXPECT_EQ(FlagsToMask24(FlagsOn({2}, 10)), 0xFFFFFDu);
}

TEST(CyclePacking, MaskBackToFlagsMarksAndIntersections) {
  const TFlags25 all = Mask24ToFlags(0);
  EXPECT_EQ(all[0], 0);
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(all[i], 1) << i;
  // Bits above 23 are ignored; a round trip keeps the flags.
  const TFlags25 some = FlagsOn({1, 5, 24});
  EXPECT_EQ(Mask24ToFlags(FlagsToMask24(some) | 0xFF000000u), some);

  const TFlags25 marks = Mask24ToMarks(FlagsToMask24(FlagsOn({2, 9})));
  EXPECT_EQ(marks, FlagsOn({2, 9}, 10));

  // 10 only where both the flag is on and the mask selects the interval.
  TFlags25 flags = FlagsOn({0, 2, 3, 20}, 7);
  const TFlags25 both = IntersectFlagsWithMask24(flags, FlagsToMask24(FlagsOn({3, 4, 20})));
  EXPECT_EQ(both, FlagsOn({3, 20}, 10));

  flags[0] = 5;
  const TFlags25 oneZero = FlagsToOneZero(flags);
  EXPECT_EQ(oneZero, FlagsOn({0, 2, 3, 20}, 1));
}

TEST(CyclePacking, GroupWordsPackIntoEighteenBytesAndBack) {
  TGroupWords words{};
  words[0] = 0x0ABC;
  words[1] = 0x0DEF;
  const TGroupBytes bytes = PackGroupWords(words);
  TGroupBytes expected{};
  expected[0] = 0xBC;
  expected[1] = 0xEF;
  expected[12] = 0xAD;
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(UnpackGroupWords(bytes), words);

  // Every word keeps exactly 12 bits, in its own place.
  TGroupWords full{};
  for (int k = 0; k < 12; ++k) full[k] = static_cast<uint16_t>(0x0100 * (k + 1) + 0x11 * k);
  EXPECT_EQ(UnpackGroupWords(PackGroupWords(full)), full);
  // Word 12 takes its nibble from the low half of the last byte.
  TGroupBytes last{};
  last[11] = 0x34;
  last[17] = 0x5F;
  EXPECT_EQ(UnpackGroupWords(last)[11], 0x0F34);
  EXPECT_EQ(UnpackGroupWords(last)[10], 0x0500);
}

TEST(CyclePacking, PolyphonyGivesVoicesFromItsHighNibble) {
  const std::pair<uint8_t, int> cases[] = {{128, 1}, {64, 2}, {32, 3}, {16, 4}, {0x30, 1}, {0x4F, 2}, {0, 1}, {0xFF, 1}};
  for (const auto& [code, voices] : cases) EXPECT_EQ(PolyphonyToVoices(code), voices) << int(code);
}

}  // namespace
}  // namespace vocaris
