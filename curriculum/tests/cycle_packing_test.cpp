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
  // And back from the voice index, for every voice count.
  for (int index = 0; index < 4; ++index) EXPECT_EQ(PolyphonyToVoices(VoicesToPolyphony(index)), index + 1);
  EXPECT_EQ(VoicesToPolyphony(0), 128);
  EXPECT_EQ(VoicesToPolyphony(3), 16);
}

TEST(CyclePacking, TwelveBitGroupMasksAndTheirFlagSets) {
  EXPECT_EQ(FlagsToMask12(FlagsOn({1})), 0x0FFE);
  EXPECT_EQ(FlagsToMask12(FlagsOn({13, 24})), 0x0FFF);  // bytes past 12 are not read
  TFlags25 flags;
  flags.fill(9);
  Mask12ToFlags(0x0FFE, flags);
  EXPECT_EQ(flags[0], 9);  // untouched outside 1..12
  EXPECT_EQ(flags[13], 9);
  EXPECT_EQ(flags[1], 1);
  for (int k = 2; k <= 12; ++k) EXPECT_EQ(flags[k], 0) << k;
  for (uint16_t w : {0, 0x0555, 0x0FFF, 0x0123}) {
    TFlags25 f{};
    Mask12ToFlags(w, f);
    EXPECT_EQ(FlagsToMask12(f), w);
  }
  TGroupWords words{};
  words[0] = 0x0FFE;
  words[1] = 0x0FFD;
  words[2] = 0;
  const std::vector<TFlags25> sets = GroupWordsToFlagSets(2, words);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0], FlagsOn({1}));
  EXPECT_EQ(sets[1], FlagsOn({2}));
  EXPECT_EQ(GroupWordsToFlagSets(20, words).size(), 12u);
}

TEST(CyclePacking, ActivityByteHasTheFirstFlagInBitSeven) {
  EXPECT_EQ(PackEightFlags(true, false, false, false, false, false, false, false), 128);
  EXPECT_EQ(PackEightFlags(false, false, false, false, false, false, false, true), 1);
  EXPECT_EQ(PackEightFlags(true, true, true, true, true, true, true, true), 255);
  const TActivityFlags a = UnpackActivityByte(0x81);
  EXPECT_EQ(a.Count, 2);
  EXPECT_TRUE(a.Flags[0]);
  EXPECT_TRUE(a.Flags[7]);
  for (int i = 1; i < 7; ++i) EXPECT_FALSE(a.Flags[i]);
  for (int v : {0, 16, 32, 64, 128, 0xA5}) {
    const TActivityFlags f = UnpackActivityByte(static_cast<uint8_t>(v));
    EXPECT_EQ(PackEightFlags(f.Flags[0], f.Flags[1], f.Flags[2], f.Flags[3], f.Flags[4], f.Flags[5], f.Flags[6],
                             f.Flags[7]),
              v);
  }
}

TEST(CyclePacking, GroupWordTexts) {
  TGroupWords words{};
  words[0] = 4095;
  words[1] = 12;
  EXPECT_EQ(GroupWordsToText(2, words), "4095;12;");
  EXPECT_EQ(GroupWordsToText(0, words), "");
  EXPECT_EQ(TextToGroupWords("4095;12;"), words);

  struct Case {
    const char* text;
    TGroupWords words;
  };
  const Case cases[] = {
      {"4095;;12;", {4095}},     // an empty field ends the reading
      {"no used", {}},           // no ";" at all
      {"", {}},
      {"7;x;9;", {7, 0, 9}},     // a field that is not a number is 0
      {"1;2;3;4;5;6;7;8;9;10;11;12;13;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"65535;1", {65535}},      // a last field without ";" is not read
  };
  for (const Case& c : cases) EXPECT_EQ(TextToGroupWords(c.text), c.words) << c.text;

  TGroupWords all{};
  for (int k = 0; k < 12; ++k) all[k] = static_cast<uint16_t>(k * 341);
  EXPECT_EQ(TextToGroupWords(GroupWordsToText(12, all)), all);
}

TEST(CyclePacking, HexTextsOfByteBuffers) {
  QByteArray buffer(kHexBufferSize, '\0');
  buffer[1] = 0x00;
  buffer[2] = 0x1F;
  EXPECT_EQ(BytesToHex(buffer, 2), "001F");
  EXPECT_EQ(BytesToHex(buffer, 0), "erreur sur count");
  EXPECT_EQ(BytesToHex(buffer, -3), "erreur sur count");
  EXPECT_EQ(BytesToHex(QByteArray(3, '\xAB'), 100), "ABAB");  // never past the buffer

  QByteArray out(kHexBufferSize, '\x77');
  HexToBytes("1F2", out);
  EXPECT_EQ(uint8_t(out[0]), 0);
  EXPECT_EQ(uint8_t(out[1]), 0x1F);
  EXPECT_EQ(uint8_t(out[2]), 0x02);
  EXPECT_EQ(uint8_t(out[3]), 0);
  EXPECT_EQ(uint8_t(out[4]), 0x77);  // past the text's length nothing is cleared

  QByteArray untouched(kHexBufferSize, '\x77');
  HexToBytes("", untouched);
  EXPECT_EQ(untouched, QByteArray(kHexBufferSize, '\x77'));

  HexToBytes("zz0a", out);  // a pair that is not hexadecimal gives 0
  EXPECT_EQ(uint8_t(out[1]), 0);
  EXPECT_EQ(uint8_t(out[2]), 0x0A);

  // A text longer than the buffer is cut at its end and never written past it.
  QByteArray small;
  HexToBytes(QString(80000, QLatin1Char('F')), small);
  EXPECT_EQ(small.size(), kHexBufferSize);

  // Round trip over every byte value.
  QByteArray all(kHexBufferSize, '\0');
  for (int i = 1; i <= 256; ++i) all[i] = static_cast<char>(i - 1);
  const QString hex = BytesToHex(all, 256);
  EXPECT_EQ(hex.size(), 512);
  QByteArray back;
  HexToBytes(hex, back);
  EXPECT_EQ(back.mid(1, 256), all.mid(1, 256));

  QByteArray exact;
  EXPECT_TRUE(HexToBytesExact("00ff1F", 3, exact));
  EXPECT_EQ(exact, QByteArray("\x00\xff\x1f", 3));
  for (const char* bad : {"00ff1", "00ff1F00", "00fg1F", ""}) EXPECT_FALSE(HexToBytesExact(bad, 3, exact)) << bad;
}

TEST(CyclePacking, ModeTonicNoteAndActivityNames) {
  EXPECT_EQ(TonicOfKey(-4, 4, 99), 10);
  EXPECT_EQ(NoteNameOfIndex(TonicOfKey(-4, 4, 99)), "Fa");
  EXPECT_EQ(TonicOfKey(-4, 1, 99), 15);
  EXPECT_EQ(NoteNameOfIndex(15), "Lab");
  EXPECT_EQ(TonicOfKey(2, 5, 99), 99);
  EXPECT_EQ(TonicOfKey(8, 1, 42), 42);
  EXPECT_EQ(MajorTonicOfKey(-7, 0), 0);
  EXPECT_EQ(MajorTonicOfKey(7, 0), 2);
  EXPECT_EQ(MinorTonicOfKey(0, 0), 16);
  EXPECT_EQ(MinorTonicOfKey(7, 0), 17);
  EXPECT_EQ(TonicOfKey(0, 3, 5), 16);  // descending melodic minor reads as minor
  EXPECT_EQ(NoteNameOfIndex(4), "Ré");
  EXPECT_EQ(NoteNameOfIndex(20), "Si#");
  EXPECT_EQ(NoteNameOfIndex(21, "avant"), "avant");
  EXPECT_EQ(ModeShortName(3), "--");
  EXPECT_EQ(ModeShortName(10), "Pjap");
  EXPECT_EQ(ModeDisplayName(3), "indéterminé");
  EXPECT_EQ(ModeDisplayName(11), "indéterminé");
  EXPECT_FALSE(ModeDisplayName(5).isEmpty());
  EXPECT_EQ(ActivityShortName(16), "LectCha");
  EXPECT_EQ(ActivityShortName(128), "LectNot");
  EXPECT_EQ(ActivityShortName(2), "inconnu");
}

}  // namespace
}  // namespace vocaris
