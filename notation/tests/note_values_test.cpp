/*
 * Checks how durations, counted with a quarter as 384, are sorted into dotted, double-dotted and
 * tuplet families, accepted as writable, split, given flags and named. Acceptance also depends on
 * the process-wide DoubleDotsAllowed, and names on the current language. Tests that rely on either
 * setting put a guard object in scope before they call the routines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/tests/language_guard.h"
#include "notation/note_values.h"

namespace vocaris {
namespace {

// Puts the process-wide double-dot permission back after a test.
class DoubleDotsGuard {
public:
  // The old value is saved in the initializer, before the body overwrites it; the destructor then
  // restores it even when a fatal assertion leaves the test early.
  explicit DoubleDotsGuard(uint8_t value) : saved_(DoubleDotsAllowed) { DoubleDotsAllowed = value; }
  ~DoubleDotsGuard() { DoubleDotsAllowed = saved_; }

private:
  uint8_t saved_;
};

// Dotted values are 1.5 times a plain one (288 = 192 x 1.5), double-dotted ones 1.75 times (42 =
// 24 x 1.75) and the tuplet ones here two thirds (16 = 24 x 2/3). The families have limits: 4.5 is
// dotted but 2.25 is not.
TEST(NoteValueFamilies, MembershipOfEachFamily) {
  const struct {
    float d;
    bool dotted, doubleDotted, tuplet;
  } cases[] = {
      {4.5f, true, false, false}, {9, true, false, false},     {18, true, false, false},
      {288, true, false, false},  {4608, true, false, false},  {21, false, true, false},
      {42, false, true, false},   {5376, false, true, false},  {4, false, false, true},
      {16, false, false, true},   {1024, false, false, true},  {6, false, false, false},
      {2, false, false, false},   {384, false, false, false},  {0, false, false, false},
      {-4, false, false, false},  {100, false, false, false},  {2.25f, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDottedValue(c.d), c.dotted) << c.d;
    EXPECT_EQ(IsDoubleDottedValue(c.d), c.doubleDotted) << c.d;
    EXPECT_EQ(IsTupletValue(c.d), c.tuplet) << c.d;
  }
}

TEST(NoteValueFamilies, NonFiniteDurationsBelongToNoFamilyAndReturn) {
  // Infinity stays infinity when halved or doubled, so a search by scaling could run forever;
  // coming back at all is part of the test.
  for (float d : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(IsDottedValue(d));
    EXPECT_FALSE(IsDoubleDottedValue(d));
    EXPECT_FALSE(IsTupletValue(d));
    EXPECT_FALSE(IsAcceptedValue(d));
  }
}

TEST(NoteValueAcceptance, DoubleDotGateAndTheTables) {
  DoubleDotsGuard off(0);
  EXPECT_FALSE(IsAcceptedValue(42));
  EXPECT_FALSE(IsAcceptedValue2(336));
  EXPECT_FALSE(IsAcceptedPlainValue(42));
  for (float d : {4.f, 6.f, 36.f, 384.f, 1024.f, 2304.f}) EXPECT_TRUE(IsAcceptedValue(d)) << d;
  // 9, 18 and 4608 belong to the dotted family yet are refused, so membership must not be taken
  // for acceptance.
  for (float d : {9.f, 18.f, 2688.f, 3.f, 100.f, 4608.f}) EXPECT_FALSE(IsAcceptedValue(d)) << d;
  // The permission is written directly here; the guard above still restores the value found before
  // the test.
  DoubleDotsAllowed = 1;
  EXPECT_TRUE(IsAcceptedValue(42));
  EXPECT_TRUE(IsAcceptedValue2(1344));
  EXPECT_FALSE(IsAcceptedPlainValue(42));
  EXPECT_TRUE(IsAcceptedPlainValue(576));
  EXPECT_FALSE(IsAcceptedValue(2688));  // never a single sign
  // Every value the tables write is accepted once double dots are allowed.
  for (float d : NoteValueTable) EXPECT_TRUE(IsAcceptedValue(d)) << d;
  for (float d : PlainSplitTable) EXPECT_TRUE(IsAcceptedPlainValue(d)) << d;
}

TEST(NoteValueAcceptance, BeatValues) {
  for (float d : {96.f, 192.f, 256.f, 384.f, 512.f, 576.f, 768.f}) EXPECT_TRUE(IsBeatValue(d)) << d;
  for (float d : {48.f, 128.f, 288.f, 1152.f, 1536.f}) EXPECT_FALSE(IsBeatValue(d)) << d;
}

// From 6 to 2304, Value plus Rest gives back the duration: 22 becomes 21 and 1. The rest may need
// splitting again, as the 464 left from 2000 does. The cases outside that range give 0 for both
// parts.
TEST(NoteValueSplit, LargestWritablePartAndRest) {
  const struct {
    float d, value, rest;
  } cases[] = {
      {5, 0, 0},       {2305, 0, 0},     {-10, 0, 0},     {6, 6, 0},       {7, 6, 1},
      {8, 6, 2},       {12, 12, 0},      {16, 16, 0},     {20, 16, 4},     {22, 21, 1},
      {32, 24, 8},     {100, 96, 4},     {256, 192, 64},  {300, 288, 12},  {1024, 768, 256},
      {1600, 1536, 64}, {2000, 1536, 464}, {2304, 2304, 0},
  };
  for (const auto& c : cases) {
    const TDurationSplit s = SplitDuration(c.d);
    EXPECT_EQ(s.Value, c.value) << c.d;
    EXPECT_EQ(s.Rest, c.rest) << c.d;
  }
}

// Each halving below 384 adds a flag: 192 has 1, 96 has 2. Dotted and tuplet values follow their
// base rather than their size, so 144 has 2 like 96, while the shorter 100 has 1.
TEST(NoteValueFlags, FlagsOfEveryFamily) {
  const struct {
    float d;
    int flags;
  } cases[] = {
      {3, 7},    {4.5f, 7},  {4, 6},    {6, 6},    {9, 6},    {8, 5},    {12, 5},   {18, 5},
      {21, 5},   {16, 4},    {24, 4},   {36, 4},   {42, 4},   {32, 3},   {48, 3},   {72, 3},
      {84, 3},   {64, 2},    {96, 2},   {144, 2},  {168, 2},  {128, 1},  {192, 1},  {288, 1},
      {336, 1},  {256, 0},   {384, 0},  {576, 0},  {1536, 0}, {2688, 0}, {100, 1},  {200, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FlagCount(c.d), c.flags) << c.d;
}

TEST(NoteValueNames, NoteAndRestNamesInBothLanguages) {
  const struct {
    float d;
    uint8_t lang;
    const char* note;
    const char* rest;
  } cases[] = {
      {384, 0, "noire", "soupir"},
      {384, 1, "Quarter-note", "Quarter-note rest"},
      {18, 0, "quintuple croche pointée", "trente-deuxième de soupir pointé"},
      {4.5f, 1, "Ternary two-hundred-and-fifty-six note", "Ternary two-hundred-and-fifty-six note rest"},
      {2688, 1, "Double dotted whole-note", "Double dotted whole-note rest"},
      {2304, 0, "ronde pointée", "pause pointée"},
      {9, 1, "Indéterminé", "Indéterminé"},
      {100, 0, "Indéterminé", "Indéterminé"},
      {-4, 1, "Indéterminé", "Indéterminé"},
      {1e30f, 0, "Indéterminé", "Indéterminé"},
  };
  for (const auto& c : cases) {
    LanguageGuard language(c.lang);
    EXPECT_EQ(NoteValueName(c.d), QString::fromUtf8(c.note)) << c.d;
    EXPECT_EQ(RestValueName(c.d), QString::fromUtf8(c.rest)) << c.d;
  }
}

TEST(NoteValueNames, EveryAcceptedValueHasANameAndTheRestIs36On) {
  for (float d : NoteValueTable) {
    const uint32_t note = NoteValueMessage(d);
    EXPECT_GE(note, 1028u) << d;
    EXPECT_LE(note, 1061u) << d;
    EXPECT_FALSE(note == 1062 || note == 1063) << d;
  }
  EXPECT_EQ(NoteValueMessage(18), 1032u);
  // 9 has no message number, and the name test expects Indéterminé for it; 18 has one although it
  // is refused as an accepted value.
  EXPECT_EQ(NoteValueMessage(9), 0u);
}

}  // namespace
}  // namespace vocaris
