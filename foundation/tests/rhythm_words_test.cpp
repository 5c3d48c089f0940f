/*
 * Pins the bit and byte layouts of the rhythm settings by comparing unpacked, stored and copied
 * results with literal values. The display word carries the option byte in its low eight bits and
 * six more flags above it, at the same positions the six-argument setter writes, so those layouts
 * must change together.
 */
#include <gtest/gtest.h>

#include "foundation/rhythm_words.h"

namespace vocaris {
namespace {

// On unpacking, a zero byte gives way to its field's default while other values pass through: 0,
// 9, 0, 33 reads as 115, 9, 0, 33, the third default being zero itself.
TEST(RhythmWords, SoundBytesAndTheirDefaults) {
  const TMidiParam stored = StoreRhythmParamBytes(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(stored, (TMidiParam{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(UnpackRhythmSoundParams(stored), stored);
  EXPECT_EQ(UnpackRhythmSoundParams(TMidiParam{}), (TMidiParam{115, 0, 0, 60, 60, 64, 98, 125, 80}));
  EXPECT_EQ(UnpackRhythmSoundParams(StoreRhythmParamBytes(0, 9, 0, 33, 0, 0, 1, 0, 255)),
            (TMidiParam{115, 9, 0, 33, 60, 64, 1, 125, 255}));
}

// The braces fill the flags by position, so the arguments must keep the order in which the struct
// declares its members.
TRhythmOptionFlags Options(bool beam, bool staff, bool restsInBeams, bool stemsDown, bool syncopated,
                           bool doubleDots, bool autoSave) {
  return {beam, staff, restsInBeams, stemsDown, syncopated, doubleDots, autoSave};
}

TEST(RhythmWords, OptionByte) {
  const struct {
    uint8_t byte;
    TRhythmOptionFlags flags;
  } cases[] = {
      {0x00, Options(0, 0, 0, 1, 0, 0, 0)},   // the stem bit is stored inverted
      {0xFF, Options(1, 1, 1, 0, 1, 1, 1)},
      {0x10, Options(0, 0, 0, 1, 0, 0, 0)},   // note size is not unpacked
      {0x08, Options(0, 0, 0, 0, 0, 0, 0)},
      {0x01, Options(1, 0, 0, 1, 0, 0, 0)},
      {0x02, Options(0, 1, 0, 1, 0, 0, 0)},
      {0x04, Options(0, 0, 1, 1, 0, 0, 0)},
      {0x20, Options(0, 0, 0, 1, 1, 0, 0)},
      {0x40, Options(0, 0, 0, 1, 0, 1, 0)},
      {0x80, Options(0, 0, 0, 1, 0, 0, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(UnpackRhythmOptionFlags(c.byte), c.flags) << int(c.byte);
}

TEST(RhythmWords, DisplayWord) {
  auto sessions = [](uint32_t word) {
    const TRhythmDisplayFlags f = UnpackRhythmDisplayFlags(word);
    return std::array<bool, 6>{f.AutoSaveSessions, f.WritingModality, f.FindTimeSignature,
                               f.ShowTestPlayback, f.ShowCorrection, f.FurtherOption};
  };
  // Bit 8 lands in element 0 and bit 13 in element 5; comparing all six also catches a bit that
  // raises a neighbour's flag.
  for (int bit = 8; bit <= 13; ++bit) {
    std::array<bool, 6> expected{};
    expected[bit - 8] = true;
    EXPECT_EQ(sessions(1u << bit), expected) << bit;
  }
  EXPECT_EQ(sessions(0xFFFFC0FF), (std::array<bool, 6>{}));  // bits above 13 are not read

  // The low byte reads as the option byte.
  for (const uint32_t word : {0x0u, 0x3A5Bu, 0xFFFFu, 0x12345608u})
    EXPECT_EQ(UnpackRhythmDisplayFlags(word).Options, UnpackRhythmOptionFlags(static_cast<uint8_t>(word))) << word;
}

TEST(RhythmWords, SettingSingleBits) {
  // These names count bits from one: SetRhythmFlagBit8 changes mask 128, which is 1 << 7.
  const struct {
    bool (*set)(uint32_t&, bool);
    uint32_t bit;
  } cases[] = {{SetRhythmFlagBit8, 128}, {SetRhythmFlagBit9, 256}, {SetRhythmFlagBit10, 512}, {SetRhythmFlagBit11, 1024}};
  for (const auto& c : cases) {
    uint32_t word = 0;
    EXPECT_TRUE(c.set(word, true));
    EXPECT_EQ(word, c.bit);
    word = 0xFFFFFFFF;
    c.set(word, false);
    EXPECT_EQ(word, ~c.bit);
    word = 0x00050003;
    c.set(word, false);
    EXPECT_EQ(word, 0x00050003u);
  }
}

TEST(RhythmWords, SettingBits9to14) {
  // The first two arguments are crossed: the first sets 512 and the second 256, then the masks
  // rise in order.
  const struct {
    int which;  // the one argument set, 1 to 6
    uint32_t value;
  } cases[] = {{1, 512}, {2, 256}, {3, 1024}, {4, 2048}, {5, 4096}, {6, 8192}};
  for (const auto& c : cases) {
    bool b[7] = {};
    b[c.which] = true;
    uint32_t word = 0;
    EXPECT_TRUE(SetRhythmFlagBits9to14(word, b[1], b[2], b[3], b[4], b[5], b[6]));
    EXPECT_EQ(word, c.value) << c.which;
  }
  uint32_t word = 0xFFFFFFFF;
  SetRhythmFlagBits9to14(word, false, false, false, false, false, false);
  EXPECT_EQ(word, 0xFFFFC0FFu);
}

TEST(RhythmWords, SessionRecordBlob) {
  TRhythmSessionBytes record;
  // Each byte's value gives its source index, so blob[13] being 119 means record byte 19, with
  // bytes 17 and 18 left out.
  for (int i = 0; i < 50; ++i) record[i] = static_cast<uint8_t>(100 + i);
  const TRytParam blob = CopyRhythmSessionRecord(record);
  EXPECT_EQ(blob[0], 100);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(blob[i], 100 + i + 4) << i;   // bytes 5-16
  EXPECT_EQ(blob[13], 119);
  for (int i = 14; i <= 41; ++i) EXPECT_EQ(blob[i], 100 + i + 6) << i;  // bytes 20-47
}

TEST(RhythmWords, TestBit) {
  // Negative values and indexes outside 0 to 30 yield false. Wrapping the shift modulo 32 would
  // turn index 40 into 8 and find a set bit in 0x7FFFFFFF.
  const struct {
    int index;
    int32_t value;
    bool set;
  } cases[] = {
      {0, 1, true},           {0, 2, false},      {1, 2, true},      {30, 0x40000000, true},
      {31, INT32_MAX, false}, {31, -1, false},    {0, -1, false},    {32, 1, false},
      {40, 0x7FFFFFFF, false}, {-1, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TestBit(c.index, c.value), c.set) << c.index << " " << c.value;
}

}  // namespace
}  // namespace vocaris
