#include <gtest/gtest.h>

#include "foundation/param_records.h"

namespace vocaris {
namespace {

// A record whose every byte differs from what a decoder would write, so a
// byte that a decoder touches or spares shows.
TIntonationMelodyParams Marked() {
  TIntonationMelodyParams r;
  for (std::size_t i = 0; i < r.Bytes.size(); ++i) r[i] = static_cast<uint8_t>(0xA0 + i);
  return r;
}

// A valid record, each byte inside the range its compact digit can hold.
TIntonationMelodyParams Sample() {
  TIntonationMelodyParams r;
  r.Bytes = {1, 3, 7, 4, 6, 2, 9, 45, 96, 19, 3, 1, 0, 1, 1, 0, 1, 0, 1, 1, 12, 1, 0, 0, 0, 0, 2, 9, 1};
  r.SetIntervalMask(0x00A5C3F1);
  return r;
}

QString WithChar(QString text, int position, QChar c) {
  text[position - 1] = c;
  return text;
}

TEST(ParamRecords, IntervalTextRoundTrip) {
  TIntervalParams reset;
  reset.Bytes = {0, 40, 84, 1, 1, 1, 0, 0};
  EXPECT_EQ(EncodeIntervalParams(reset), "0028540101010000");

  TIntervalParams decoded;
  ASSERT_TRUE(DecodeIntervalParams("0028540101010000", decoded));
  EXPECT_EQ(decoded, reset);

  // Booleans are written as 0 or 1 whatever non-zero byte holds them; the
  // three bytes are written in upper case.
  TIntervalParams odd;
  odd.Bytes = {0xAF, 0x15, 0x6C, 7, 0, 255, 2, 1};
  EXPECT_EQ(EncodeIntervalParams(odd), "AF156C0100010101");

  // A short text is padded with zeros; lower-case digits read as well.
  ASSERT_TRUE(DecodeIntervalParams("0028", decoded));
  EXPECT_EQ(decoded.Bytes, (std::array<uint8_t, 8>{0, 40, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(DecodeIntervalParams("af", decoded));
  EXPECT_EQ(decoded[0], 0xAF);
}

TEST(ParamRecords, DamagedTextsLeaveTheRecordUnchanged) {
  const TIntonationMelodyParams marked = Marked();
  const QString intonation = EncodeIntonationParams(Sample());
  const QString melody = EncodeMelodyParams(Sample());
  const QString intonationLong = EncodeIntonationParamsLong(Sample());
  const QString melodyLong = EncodeMelodyParamsLong(Sample());
  using Decoder = bool (*)(const QString&, TIntonationMelodyParams&);
  const struct {
    Decoder decode;
    QString text;
  } cases[] = {
      // Items without a fallback, early and late in the text (a late one
      // would otherwise leave the earlier bytes decoded).
      {DecodeIntonationParams, WithChar(intonation, 1, 'G')},
      {DecodeIntonationParams, WithChar(intonation, 2, 'x')},  // a clef: range-checked, no fallback
      {DecodeIntonationParams, WithChar(intonation, 22, '-')},
      {DecodeIntonationParams, WithChar(intonation, 29, ' ')},
      {DecodeIntonationParams, WithChar(intonation, 32, 'Z')},
      {DecodeMelodyParams, WithChar(melody, 4, 'Z')},
      {DecodeMelodyParams, WithChar(melody, 12, 'Z')},
      {DecodeMelodyParams, WithChar(melody, 36, '+')},
      {DecodeIntonationParams, WithChar(intonationLong, 2, 'Q')},
      {DecodeIntonationParamsLong, WithChar(intonationLong, 38, 'Q')},
      {DecodeMelodyParams, WithChar(melodyLong, 8, 'Q')},  // no fallback in the long melody form
      {DecodeMelodyParamsLong, WithChar(melodyLong, 34, '.')},
      {DecodeMelodyParams, QStringLiteral("réglages perdus")},
  };
  for (const auto& c : cases) {
    TIntonationMelodyParams record = marked;
    EXPECT_FALSE(c.decode(c.text, record)) << c.text.toStdString();
    EXPECT_EQ(record, marked) << c.text.toStdString();
  }

  TIntervalParams interval;
  interval.Bytes = {9, 8, 7, 6, 5, 4, 3, 2};
  const TIntervalParams kept = interval;
  for (const char* text : {"0028G40101010000", "00285401010100 0", "0x28540101010000", "-1"}) {
    EXPECT_FALSE(DecodeIntervalParams(text, interval)) << text;
    EXPECT_EQ(interval, kept) << text;
  }
}

TEST(ParamRecords, CompactTextsRoundTripAndSpareTheBytesTheyDoNotCarry) {
  const TIntonationMelodyParams sample = Sample();
  const TIntonationMelodyParams marked = Marked();

  const QString intonation = EncodeIntonationParams(sample);
  ASSERT_EQ(intonation.size(), 33);
  EXPECT_EQ(intonation, "137292D60" "00A5C3F1" "3" "101101011" "0C" "3" "291");
  TIntonationMelodyParams r = marked;
  ASSERT_TRUE(DecodeIntonationParams(intonation, r));
  for (std::size_t i = 0; i < r.Bytes.size(); ++i) {
    // Melody clefs 3 and 4 and the interval limit 9 are not in this form.
    const bool carried = i != 3 && i != 4 && i != 9;
    EXPECT_EQ(r[i], carried ? sample[i] : marked[i]) << "byte " << i;
  }

  const QString melody = EncodeMelodyParams(sample);
  ASSERT_EQ(melody, "137292D60133" "101101011" "0C" "46" "00A5C3F1" "2" "09");
  r = marked;
  ASSERT_TRUE(DecodeMelodyParams(melody, r));
  for (std::size_t i = 0; i < r.Bytes.size(); ++i) {
    const bool carried = i != 21 && i != 28;
    EXPECT_EQ(r[i], carried ? sample[i] : marked[i]) << "byte " << i;
  }

  // Fixed-size database fields hand the text back with trailing NULs.
  r = marked;
  ASSERT_TRUE(DecodeMelodyParams(melody + QString(4, QChar(0)), r));
  EXPECT_EQ(r.IntervalMask(), 0x00A5C3F1u);
  // The shorter stored lengths are compact too.
  r = marked;
  ASSERT_TRUE(DecodeIntonationParams(intonation.left(32), r));
  EXPECT_EQ(r[28], 1);  // from position 30; the 33rd character is never read
  EXPECT_EQ(r.IntervalMask(), 0x00A5C3F1u);
  r = marked;
  ASSERT_TRUE(DecodeMelodyParams(melody.left(35), r));
  EXPECT_EQ(r[27], 0);  // "0" of "09"
}

TEST(ParamRecords, CompactIntonationFallbacksAndRanges) {
  const QString good = EncodeIntonationParams(Sample());
  const struct {
    int position;
    const char* digits;
    std::size_t byte;
    uint8_t expected;
  } cases[] = {
      {2, "9", 1, 2},         {3, "1", 2, 8},        {4, "Z", 5, 3},
      {5, "Z", 6, 3},         {6, "ZZ", 7, 59},      {8, "Z0", 8, 84},
      {18, "Z", 10, 1},       {18, "7", 10, 1},      {18, "4", 10, 4},
      {27, "A", 19, 0},       {27, "7", 19, 7},
  };
  for (const auto& c : cases) {
    QString text = good;
    text.replace(c.position - 1, static_cast<int>(qstrlen(c.digits)), QString::fromLatin1(c.digits));
    TIntonationMelodyParams r = Marked();
    ASSERT_TRUE(DecodeIntonationParams(text, r)) << text.toStdString();
    EXPECT_EQ(r[c.byte], c.expected) << text.toStdString();
  }

  QString damagedMask = good;
  damagedMask.replace(9, 8, QStringLiteral("12345G78"));
  TIntonationMelodyParams r = Marked();
  ASSERT_TRUE(DecodeIntonationParams(damagedMask, r));
  EXPECT_EQ(r.IntervalMask(), 0u);

  // Position 30 holds instrumental dictation (byte 21) in its low bit and the
  // voice tuning assistant (byte 28) in the next.
  const struct {
    QChar digit;
    uint8_t b21, b28;
  } shared[] = {{'3', 1, 1}, {'1', 1, 0}, {'2', 0, 1}, {'0', 0, 0}, {'x', 0, 1}, {'A', 0, 1}};
  for (const auto& s : shared) {
    TIntonationMelodyParams d = Marked();
    ASSERT_TRUE(DecodeIntonationParams(WithChar(good, 30, s.digit), d));
    EXPECT_EQ(d[21], s.b21) << QString(s.digit).toStdString();
    EXPECT_EQ(d[28], s.b28) << QString(s.digit).toStdString();
  }
}

TEST(ParamRecords, CompactMelodyFallbacksAndRanges) {
  const QString good = EncodeMelodyParams(Sample());
  const struct {
    int position;
    const char* digits;
    std::size_t byte;
    uint8_t expected;
  } cases[] = {
      {24, "3", 3, 3}, {24, "9", 3, 3}, {24, "Z", 3, 3}, {24, "1", 3, 3},
      {25, "5", 4, 5}, {25, "Z", 4, 8}, {25, "0", 4, 5}, {2, "0", 1, 2},
      {12, "0", 10, 1}, {12, "9", 10, 9}, {22, "ZZ", 20, 5}, {21, "-", 19, 0},
  };
  for (const auto& c : cases) {
    QString text = good;
    text.replace(c.position - 1, static_cast<int>(qstrlen(c.digits)), QString::fromLatin1(c.digits));
    TIntonationMelodyParams r = Marked();
    ASSERT_TRUE(DecodeMelodyParams(text, r)) << text.toStdString();
    EXPECT_EQ(r[c.byte], c.expected) << text.toStdString();
  }
}

TEST(ParamRecords, LongTextsRoundTripWithTheirFixedValues) {
  const TIntonationMelodyParams sample = Sample();
  const TIntonationMelodyParams marked = Marked();

  const QString intonation = EncodeIntonationParamsLong(sample);
  EXPECT_EQ(intonation, "01030702092D601303" "010001010001000101" "0C");
  TIntonationMelodyParams r = marked;
  ASSERT_TRUE(DecodeIntonationParamsLong(intonation, r));
  for (std::size_t i = 0; i < r.Bytes.size(); ++i) {
    const bool carried = i <= 2 || (i >= 5 && i <= 20);
    const uint8_t expected = (i == 26 || i == 27) ? 1 : carried ? sample[i] : marked[i];
    EXPECT_EQ(r[i], expected) << "byte " << i;
  }
  // Through the choosing decoder the mask, not carried, is cleared.
  r = marked;
  ASSERT_TRUE(DecodeIntonationParams(intonation, r));
  EXPECT_EQ(r.IntervalMask(), 0u);
  EXPECT_EQ(r[26], 1);
  EXPECT_EQ(r[27], 1);
  EXPECT_EQ(r[3], marked[3]);

  const QString melody = EncodeMelodyParamsLong(sample);
  EXPECT_EQ(melody, intonation + "0406");
  r = marked;
  ASSERT_TRUE(DecodeMelodyParams(melody, r));
  for (std::size_t i = 0; i < r.Bytes.size(); ++i) {
    const bool carried = i <= 20;
    const uint8_t expected = (i >= 22 && i <= 25) ? 0 : carried ? sample[i] : marked[i];
    EXPECT_EQ(r[i], expected) << "byte " << i;
  }
}

TEST(ParamRecords, LongTextsPadAndFallBack) {
  // An empty text is all zeros: the clefs fall back, the rest reads as 0.
  TIntonationMelodyParams r = Marked();
  ASSERT_TRUE(DecodeIntonationParams(QString(), r));
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], 8);
  EXPECT_EQ(r[7], 0);
  EXPECT_EQ(r[20], 0);
  r = Marked();
  ASSERT_TRUE(DecodeMelodyParams(QString(), r));
  EXPECT_EQ(r[3], 3);  // 0 is outside 2 to 8
  EXPECT_EQ(r[4], 5);
  EXPECT_EQ(r[26], Marked()[26]);

  // Damaged items with a fallback, and byte 19 read from position 36 alone.
  QString intonation = EncodeIntonationParamsLong(Sample());
  intonation.replace(6, 12, QStringLiteral("ZZZZZZZZZZZZ"));  // bytes 5 to 10
  intonation.replace(34, 2, QStringLiteral("1Z"));
  r = Marked();
  ASSERT_TRUE(DecodeIntonationParamsLong(intonation, r));
  EXPECT_EQ((std::array<uint8_t, 6>{r[5], r[6], r[7], r[8], r[9], r[10]}),
            (std::array<uint8_t, 6>{3, 3, 59, 84, 12, 1}));
  EXPECT_EQ(r[19], 0);

  QString melody = EncodeMelodyParamsLong(Sample());
  melody.replace(36, 6, QStringLiteral("ZZZZZZ"));  // bytes 20, 3 and 4
  r = Marked();
  ASSERT_TRUE(DecodeMelodyParamsLong(melody, r));
  EXPECT_EQ(r[20], 5);
  EXPECT_EQ(r[3], 2);
  EXPECT_EQ(r[4], 8);
  melody.replace(38, 4, QStringLiteral("0901"));
  ASSERT_TRUE(DecodeMelodyParamsLong(melody, r));
  EXPECT_EQ(r[3], 3);
  EXPECT_EQ(r[4], 5);
}

TEST(ParamRecords, ScaleText) {
  TScaleRecord major;
  uint8_t pitchClass = 0;
  GetScaleDefinition(1, 1, pitchClass, major);
  QString text;
  EncodeScaleText(major.Count, major.Steps, text);
  EXPECT_EQ(text, "02040507090B00");

  // Appends to what the caller passes; a 12-note scale has 11 steps to write.
  TScaleRecord chromatic;
  GetScaleDefinition(5, 1, pitchClass, chromatic);
  QString appended = QStringLiteral(">");
  EncodeScaleText(chromatic.Count, chromatic.Steps, appended);
  EXPECT_EQ(appended, ">0102030405060708090A0B");

  TScaleRecord decoded;
  DecodeScaleText("02040507090B00", decoded);
  EXPECT_EQ(decoded.Count, 11);
  EXPECT_EQ(decoded.Steps, (std::array<uint8_t, 11>{2, 4, 5, 7, 9, 11, 0, 0, 0, 0, 0}));

  DecodeScaleText("01ZZ0a", decoded);
  EXPECT_EQ(decoded.Steps, (std::array<uint8_t, 11>{1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}));

  const TScaleRecord kept = decoded;
  DecodeScaleText(QString(), decoded);
  EXPECT_EQ(decoded, kept);
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The users table keeps 32 characters of the compact intonation text: every
// key index 0..20 comes back, with both flags of the shared digit, and an
// older text (digit 0..3 there) still reads its one-digit key.
TEST(ParamRecords, IntonationKeyIndexRoundTripsThroughTheStoredCharacters) {
  for (int key = 0; key <= 20; ++key) {
    for (int flags = 0; flags <= 3; ++flags) {
      TIntonationMelodyParams r = Sample();
      r[27] = static_cast<uint8_t>(key);
      r[21] = flags & 1;
      r[28] = (flags >> 1) & 1;
      const QString stored = EncodeIntonationParams(r).left(32);
      TIntonationMelodyParams back = Marked();
      ASSERT_TRUE(DecodeIntonationParams(stored, back)) << key;
      EXPECT_EQ(back[27], key) << stored.toStdString();
      EXPECT_EQ(back[21], flags & 1) << stored.toStdString();
      EXPECT_EQ(back[28], (flags >> 1) & 1) << stored.toStdString();
      EXPECT_EQ(back[26], r[26]);
    }
  }
  TIntonationMelodyParams old = Marked();
  const QString older = EncodeIntonationParams(Sample()).left(29) + QStringLiteral("3") + QStringLiteral("2C");
  ASSERT_TRUE(DecodeIntonationParams(older, old));
  EXPECT_EQ(old[27], 12);
  EXPECT_EQ(old[21], 1);
  EXPECT_EQ(old[28], 1);
}

}  // namespace
}  // namespace vocaris
