/*
 * Checks the packed forms of rhythm data, from the single number up to whole texts. Durations
 * become 32-bit decimal words, words with a rest flag become five-byte event cells, and cells
 * behind a header become the hex text of a series. Patterns take a second path: a grid is packed
 * into half-byte cells, silence and tie flags into bits, and the three blocks into one hex text.
 * Most tests pin the exact bytes and then unpack them, so a change to a layout shows even when
 * packing and unpacking still agree with each other.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "foundation/rhythm_packing.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// The top four bits count the digits before the decimal point, and the low 28 bits hold the digits
// without trailing zeros. 42.5 gives 2 and 425 (0x1A9), so 0x200001A9; 10 gives 2 and 1, read back
// as 0.1 x 100.
TEST(RhythmPacking, DecimalValueWords) {
  const struct {
    double value;
    uint32_t word;
  } cases[] = {
      {384, 0x30000180},  {1536, 0x40000600}, {42.5, 0x200001A9},   {1, 0x10000001},
      {0.5, 0x00000005},  {10, 0x20000001},   {0.268435455, 0x0FFFFFFF}, {1e14, 0xF0000001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackDecimalValue(c.value), c.word) << c.value;
    EXPECT_EQ(UnpackDecimalValue(c.word), c.value) << c.value;
  }
}

// Zero marks a value that cannot be packed, and it unpacks to 0.0, so callers must check the word
// to notice the loss. 1e15 fails because its 16 integer digits exceed the 15 that four bits can
// count.
TEST(RhythmPacking, DecimalValuesThatDoNotFitGiveZero) {
  const double cases[] = {
      1024.0 / 3,                                // digits without end
      static_cast<float>(1024.0 / 3),            // as the event list holds it
      0.268435456,                               // one above the largest mantissa
      123.456789012,                             // more than ten fraction digits
      1e15,                                      // 16 integer digits
      0, -384, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
  };
  for (const double v : cases) EXPECT_EQ(PackDecimalValue(v), 0u) << v;
  EXPECT_EQ(UnpackDecimalValue(0), 0.0);
}

TEST(RhythmPacking, RhythmDurationsSurviveTheRoundTrip) {
  // Every note value of the rhythm generator, tied sums and odd halves.
  const float values[] = {8,    12,   16,   18,    24,   32,   36,   48,     64,       72,
                          84,   96,   128,  144,   168,  192,  256,  288,    336,      384,
                          512,  576,  672,  768,   1024, 1152, 1344, 1536,   2304,     2688,
                          3072, 0.5,  0.75, 85.5,  100,  1e6,  2.5,  123456.75, 99999.5f, 0.125};
  for (const float v : values) {
    // 123456.75 fits because its digits, 12345675, stay below the 28-bit limit of 268435455.
    const uint32_t word = PackDecimalValue(v);
    ASSERT_NE(word, 0u) << v;
    EXPECT_EQ(static_cast<float>(UnpackDecimalValue(word)), v) << v;
  }
  // Below 0.1 the zeros after the point are lost.
  EXPECT_EQ(UnpackDecimalValue(PackDecimalValue(0.05)), 0.5);
}

TEST(RhythmPacking, DecimalWordsIgnoreTheUserLocale) {
  // French writes 42,5 with a comma, so packing by way of the default locale would go wrong. That
  // default holds for the whole process, hence the saved copy.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(PackDecimalValue(42.5), 0x200001A9u);
  EXPECT_EQ(UnpackDecimalValue(0x200001A9), 42.5);
  QLocale::setDefault(saved);
}

TRhythmEventList Events(std::initializer_list<TRhythmEvent> events) {
  TRhythmEventList list;
  for (const TRhythmEvent& e : events) list.Events[list.Count++] = e;
  return list;
}

// One count byte comes first, then five bytes per event: the rest flag and the decimal word, high
// byte first. The rest of 42.5 is 01 followed by 200001A9. The flag 7 is written as 00 and so
// comes back as 0.
TEST(RhythmPacking, EventCellsLayout) {
  const TRhythmEventList list = Events({{384, 0}, {42.5f, 1}, {1536, 7}});
  const QByteArray cells = PackRhythmEvents(list);
  // Only a flag of exactly 1 is a rest.
  EXPECT_EQ(cells.toHex().toUpper(), "03" "0030000180" "01200001A9" "0040000600");

  const TRhythmEventList back = UnpackRhythmEvents(cells);
  ASSERT_EQ(back.Count, 3);
  EXPECT_EQ(back.Events[0], (TRhythmEvent{384, 0}));
  EXPECT_EQ(back.Events[1], (TRhythmEvent{42.5f, 1}));
  EXPECT_EQ(back.Events[2], (TRhythmEvent{1536, 0}));

  EXPECT_EQ(PackRhythmEvents(TRhythmEventList{}), QByteArray(1, '\0'));
}

TEST(RhythmPacking, UnpackingCapsTheCount) {
  QByteArray many(1 + 5 * 120, '\0');
  many[0] = static_cast<char>(120);
  for (int k = 0; k < 120; ++k) {
    many[1 + 5 * k] = static_cast<char>(k % 3);  // flag 2 is not a rest
    // First byte of the word: three integer digits. With k = 41 the word is 0x3000002A, which
    // reads as 0.42 x 1000 = 420.
    many[2 + 5 * k] = 0x30;
    many[5 + 5 * k] = static_cast<char>(k + 1);  // 0.(k+1) x 1000
  }
  const TRhythmEventList list = UnpackRhythmEvents(many);
  EXPECT_EQ(list.Count, 100);
  EXPECT_EQ(list.Events[99].Value, 100.0f);  // 0.100 x 1000
  EXPECT_EQ(list.Events[1].Flag, 1);
  EXPECT_EQ(list.Events[2].Flag, 0);

  // A cut blob gives only the cells it holds whole.
  EXPECT_EQ(UnpackRhythmEvents(many.left(1 + 5 * 7 + 3)).Count, 7);
  // Without even a count byte the result is an empty list.
  EXPECT_EQ(UnpackRhythmEvents(QByteArray()).Count, 0);
}

TEST(RhythmPacking, SeriesEntriesAndEventLists) {
  TSeriesEntryList entries{};
  for (int i = 0; i < 301; ++i) entries[i] = {static_cast<float>(i * 10), static_cast<uint8_t>(i % 2),
                                              static_cast<uint32_t>(1000 + i), static_cast<uint8_t>(i % 5)};

  // Place 0 is unused; a long list gives its first 100 items.
  const TRhythmEventList events = CopyRhythmEventCells(entries, 150);
  ASSERT_EQ(events.Count, 100);
  // Event 0 comes from place 1 and event 99 from place 100, so values and flags are shifted by one
  // against the source.
  EXPECT_EQ(events.Events[0], (TRhythmEvent{10, 1}));
  EXPECT_EQ(events.Events[99], (TRhythmEvent{1000, 0}));
  EXPECT_EQ(CopyRhythmEventCells(entries, 3).Count, 3);
  EXPECT_EQ(CopyRhythmEventCells(entries, -1).Count, 0);

  // Back into a list: only the value and flag of places 1..count change.
  TSeriesEntryList target = entries;
  // Returns the number of events copied. The target starts as a full copy of the entries, so a
  // field that should have been spared still shows its old value, such as 1001 at place 1.
  EXPECT_EQ(CopyRhythmEventList(Events({{384, 1}, {96, 0}}), target), 2);
  EXPECT_EQ(target[1].Value, 384.0f);
  EXPECT_EQ(target[1].Flag, 1);
  EXPECT_EQ(target[1].FirstSign, 1001u);
  EXPECT_EQ(target[2].Value, 96.0f);
  EXPECT_EQ(target[2].SignCount, 2);
  EXPECT_EQ(target[3].Value, 30.0f);
  EXPECT_EQ(target[0].Value, 0.0f);

  TSeriesEntryList copy{};
  CopyRhythmSeriesEntries(entries, copy);
  // Unlike the event copies, this one includes place 0; the last place, 300, is checked too.
  for (const int i : {0, 1, 150, 300}) {
    EXPECT_EQ(copy[i].Value, entries[i].Value);
    EXPECT_EQ(copy[i].Flag, entries[i].Flag);
    EXPECT_EQ(copy[i].FirstSign, entries[i].FirstSign);
    EXPECT_EQ(copy[i].SignCount, entries[i].SignCount);
  }
}

// Each stored cell takes four bits: develop mark, keep mark, then two bits for the develop note.
// {1, 0, 2} is 1010 and {0, 1, 3} is 0111, together 0xA7. Rows 1 to 12 store nine cells each, 54
// bytes in all; rows 13 to 18 store two each, which fills the last six bytes.
TEST(RhythmPacking, PatternValuesLayout) {
  TPatternGrid grid{};
  grid[0][0] = {1, 0, 2};
  grid[0][1] = {0, 1, 3};
  grid[12][1] = {1, 1, 1};  // row 13, cell 2: the low half of byte 54
  grid[17][0] = {0, 1, 0};  // row 18, cell 1: the high half of the last byte
  grid[12][5] = {1, 1, 3};  // not stored
  const TValPat values = PackPatternValues(grid);
  EXPECT_EQ(values[0], 0xA7);
  EXPECT_EQ(values[54], 0x0D);
  EXPECT_EQ(values[59], 0x40);
  int nonZero = 0;
  for (const uint8_t b : values) nonZero += b != 0;
  // Four stored cells fill three bytes because the first two share one. A fourth non-zero byte
  // would mean that the cell left out had been written.
  EXPECT_EQ(nonZero, 3);

  TPatternGrid back{};
  UnpackPatternValues(values, back);
  EXPECT_EQ(back[0][0], grid[0][0]);
  EXPECT_EQ(back[0][1], grid[0][1]);
  EXPECT_EQ(back[12][1], grid[12][1]);
  EXPECT_EQ(back[17][0], grid[17][0]);
  EXPECT_EQ(back[12][5], TPatternCell{});

  TPatternGrid none{};
  // Unpacking must overwrite what the grid held, so a cell is filled in beforehand.
  none[3][3] = {1, 1, 1};
  UnpackPatternValues(TValPat{}, none);
  EXPECT_EQ(none, TPatternGrid{});
}

TEST(RhythmPacking, UnpackingClearsTheMarksNoPatternMayHold) {
  TValPat all;
  all.fill(0xFF);
  TPatternGrid grid{};
  for (auto& row : grid)
    for (auto& cell : row) cell.DevelopNote = 2;  // a value the unused cells keep
  UnpackPatternValues(all, grid);

  // Rows and columns count from 1 here, while the grid counts from 0. These are the places where
  // the develop mark comes out as 0 although its bit is set in the bytes.
  auto noDevelop = [](int row, int col) {
    if (col == 9 || row == 6 || row == 12 || row == 18) return true;
    if (row == 4) return col == 5 || col == 6;
    if (row == 5 || row == 11) return col >= 3 && col <= 6;
    return row >= 13 && col >= 3;
  };
  for (int row = 1; row <= 18; ++row) {
    for (int col = 1; col <= 9; ++col) {
      const TPatternCell& c = grid[row - 1][col - 1];
      // These cells have no bits in the packed form: their marks are cleared, but the develop note
      // keeps the 2 set above.
      const bool unused = row >= 13 && col >= 3;
      EXPECT_EQ(c.DevelopMark, noDevelop(row, col) ? 0 : 1) << row << "," << col;
      EXPECT_EQ(c.KeepMark, unused ? 0 : 1) << row << "," << col;
      EXPECT_EQ(c.DevelopNote, unused ? 2 : 3) << row << "," << col;
    }
  }
  // Packing again gives the same bytes but for the cleared develop marks.
  const TValPat again = PackPatternValues(grid);
  // Clearing the top bit of the ninth cell turns its F into 7, while the first cell of row 2 keeps
  // its F.
  EXPECT_EQ(again[4], 0x7F);  // row 1, cells 9 and 1 of row 2
  EXPECT_EQ(again[0], 0xFF);
}

TFigureCell Figure(uint8_t notes, float f1, float f2, float f3, std::array<uint8_t, 3> marks) {
  TFigureCell c;
  c.NoteCount = notes;
  c.Values = {f1, f2, f3};
  c.NoteMarks = marks;
  // An arbitrary value that expanding must leave alone; the test checks that it is still 7.
  c.MarkCount = 7;
  return c;
}

// With a chosen note, only that note's mark is set, whatever the catalogue marks were. With 0, the
// marks are set when the counted notes are equally long: 768, 768 qualifies although the third
// value is 0, while 512, 256, 512 does not.
TEST(RhythmPacking, ExpandingSetsTheNoteMarks) {
  const struct {
    TFigureCell figure;
    uint8_t developNote;
    std::array<uint8_t, 3> marks;
  } cases[] = {
      {Figure(3, 512, 512, 512, {0, 0, 0}), 0, {1, 1, 1}},    // equal notes develop together
      {Figure(2, 768, 768, 0, {0, 0, 0}), 0, {1, 1, 0}},
      {Figure(2, 1152, 384, 0, {0, 1, 0}), 0, {0, 1, 0}},     // uneven: catalogue marks stay
      {Figure(3, 512, 256, 512, {0, 0, 0}), 0, {0, 0, 0}},
      {Figure(2, 1152, 384, 0, {1, 1, 1}), 2, {0, 1, 0}},     // only the chosen note
      {Figure(3, 512, 512, 512, {1, 1, 1}), 3, {0, 0, 1}},
      {Figure(1, 1536, 0, 0, {0, 1, 0}), 2, {0, 1, 0}},       // a single note is left alone
  };
  for (const auto& c : cases) {
    TFigureGrid grid{};
    grid[6][4] = c.figure;
    TPatternGrid compact{};
    compact[6][4] = {1, 1, c.developNote};
    EXPECT_TRUE(ExpandPatternGrid(compact, grid));
    const TFigureCell& cell = grid[6][4];
    EXPECT_EQ(cell.NoteMarks, c.marks) << int(c.developNote) << " " << c.figure.Values[1];
    EXPECT_EQ(cell.MarkCount, 7);
    EXPECT_EQ(cell.DevelopMark, 1);
    EXPECT_EQ(cell.KeepMark, 1);
    EXPECT_EQ(cell.DevelopNote, c.developNote);
    // The compact grid is empty but for one cell, so this also shows that expanding left no marks
    // or notes in the others.
    EXPECT_EQ(CompactPatternGrid(grid), compact);
  }
}

// Silence items take two bits each, four to a byte, the first in the highest bits: 0 1 2 0 is 00
// 01 10 00, or 0x18. The tie flags at index 1 to 8 run from the highest bit to the lowest, and the
// resulting byte is repeated through the whole block.
TEST(RhythmPacking, SilenceAndTieFlags) {
  TRestPermissions items{};
  for (int i = 0; i < 24; ++i) items[i] = static_cast<uint8_t>(i % 3);
  items[4] = 1;
  items[5] = 2;
  items[6] = 3;
  items[7] = 0;
  const TSilNote bytes = PackSilenceFlags(items);
  EXPECT_EQ(bytes[0], 0x18);  // 0 1 2 0
  EXPECT_EQ(bytes[1], 0x6C);  // 1 2 3 0
  EXPECT_EQ(UnpackSilenceFlags(bytes), items);

  TTieFlags first{};
  first[1] = 1;
  first[0] = 1;  // not stored
  TTied expected;
  expected.fill(0x80);
  EXPECT_EQ(PackTieFlags(first), expected);

  TTieFlags all{};
  all.fill(5);  // any non-zero flag counts
  TTied tied = PackTieFlags(all);
  EXPECT_EQ(tied[17], 0xFF);
  // Index 0 has no bit of its own: it comes back as 1 when the other eight are set. With 0x7F the
  // flag at index 1 is missing, so index 0 is 0 as well.
  EXPECT_EQ(UnpackFlagByte(tied), (TTieFlags{1, 1, 1, 1, 1, 1, 1, 1, 1}));

  // Only the first byte is read; seven flags are not all of them.
  tied.fill(0xFF);
  tied[0] = 0x7F;
  EXPECT_EQ(UnpackFlagByte(tied), (TTieFlags{0, 0, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(RhythmPacking, PatternText) {
  TPatternBlocks blocks;
  // The values climb from 3 to 239, so they fit a byte and differ from each other; a swapped or
  // shifted byte would show.
  for (int i = 0; i < 60; ++i) blocks.ValPat[i] = static_cast<uint8_t>(i * 4 + 3);
  blocks.SilNote = {0xAB, 1, 2, 3, 4, 0xFF};
  blocks.Tied.fill(0xC0);
  const QString text = EncodePatternText(blocks.ValPat, blocks.SilNote, blocks.Tied);
  // Two hex digits per byte: 120 for the 60 pattern bytes, 12 for the six silence bytes and 36 for
  // the 18 tie bytes.
  ASSERT_EQ(text.size(), 168);
  EXPECT_TRUE(text.startsWith("03070B0F"));
  EXPECT_EQ(text.mid(120, 12), "AB01020304FF");
  EXPECT_EQ(text, text.toUpper());

  const TPatternBlocks back = DecodePatternText(text);
  EXPECT_EQ(back.ValPat, blocks.ValPat);
  EXPECT_EQ(back.SilNote, blocks.SilNote);
  EXPECT_EQ(back.Tied, blocks.Tied);

  // Damaged and missing groups read as 0.
  QString damaged = text.left(130);
  damaged.replace(2, 2, QStringLiteral("G7"));
  const TPatternBlocks partial = DecodePatternText(damaged);
  // The damaged group costs only its own byte. The cut at 130 characters leaves ten digits of the
  // silence block, so its fifth byte is still read and its sixth is 0.
  EXPECT_EQ(partial.ValPat[0], 0x03);
  EXPECT_EQ(partial.ValPat[1], 0);
  EXPECT_EQ(partial.ValPat[2], 0x0B);
  EXPECT_EQ(partial.SilNote[4], 4);
  EXPECT_EQ(partial.SilNote[5], 0);
  EXPECT_EQ(partial.Tied, TTied{});
}

TEST(RhythmPacking, SeriesTextRoundTrip) {
  const TRhythmEventList list = Events({{384, 0}, {192, 1}});
  const QString text = EncodeRhythmSeriesText(list, 3, 4, 120, 2);
  // The header takes 12 digits: 03, 04, the tempo 0078 (120) and the count 0002. Each event adds
  // ten, the flag and the decimal word; the rest of 192 is 01 and 300000C0.
  EXPECT_EQ(text, "03040078" "0002" "0030000180" "01300000C0");

  TRhythmSeriesHeader header;
  TRhythmEventList back;
  ASSERT_TRUE(DecodeRhythmSeriesText(text, header, back));
  EXPECT_EQ(header.Numerator, 3);
  EXPECT_EQ(header.Denominator, 4);
  EXPECT_EQ(header.Tempo, 120);
  EXPECT_EQ(header.Count, 2);
  ASSERT_EQ(back.Count, 2);
  EXPECT_EQ(back.Events[0], list.Events[0]);
  EXPECT_EQ(back.Events[1], list.Events[1]);

  // A list longer than a text may carry is cut to 100 events.
  TRhythmEventList full;
  full.Count = 100;
  for (auto& e : full.Events) e = {96, 0};
  const QString cut = EncodeRhythmSeriesText(full, 4, 4, 70, 150);
  EXPECT_EQ(cut.size(), 12 + 10 * 100);
  // The count written is the shortened one, 0x64 = 100, not the 150 asked for; a larger count
  // would make the decoder refuse the text.
  EXPECT_EQ(cut.mid(8, 4), "0064");
  EXPECT_TRUE(DecodeRhythmSeriesText(cut, header, back));
  EXPECT_EQ(back.Count, 100);

  // An empty text is an empty 4/4 series at tempo 70; damaged header items
  // take the same values.
  back.Count = 9;
  EXPECT_TRUE(DecodeRhythmSeriesText(QString(), header, back));
  EXPECT_EQ(header.Numerator, 4);
  EXPECT_EQ(header.Denominator, 4);
  EXPECT_EQ(header.Tempo, 70);
  EXPECT_EQ(header.Count, 0);
  EXPECT_EQ(back.Count, 0);
  // ZZ falls back to 4 and XXXX to 70, and the text is still accepted because its count of 0
  // matches the absence of events.
  EXPECT_TRUE(DecodeRhythmSeriesText("ZZ04XXXX0000", header, back));
  EXPECT_EQ(header.Numerator, 4);
  EXPECT_EQ(header.Tempo, 70);
  EXPECT_EQ(testing::Dialogs().Beeps(), 0);
}

TEST(RhythmPacking, SeriesTextsThatDoNotMatchTheirCountAreRefused) {
  const TRhythmEventList kept = Events({{768, 0}, {384, 1}, {384, 0}});
  QString tooMany = "04040050" "0065";  // 101 events, every one present
  // With the 101 events present, the length matches the count, so only the limit of 100 can cause
  // the refusal.
  for (int i = 0; i < 101; ++i) tooMany += "0030000180";
  const struct {
    const char* what;
    QString text;
  } cases[] = {
      {"three events, 29 digits", QStringLiteral("040400500003") + QString(29, QLatin1Char('0'))},
      {"two events, nothing behind", QStringLiteral("040400500002")},
      {"count above 100", tooMany},
      {"count FFFF", QStringLiteral("04040050FFFF")},
  };
  for (const auto& c : cases) {
    // The beep counter runs on from case to case, so each case compares against the number just
    // before its own call.
    const int beeps = testing::Dialogs().Beeps();
    TRhythmSeriesHeader header;
    // A value no case contains, to show that a refusal sets the count to 0 while the caller's
    // events stay as they were.
    header.Count = 77;
    TRhythmEventList events = kept;
    EXPECT_FALSE(DecodeRhythmSeriesText(c.text, header, events)) << c.what;
    EXPECT_EQ(testing::Dialogs().Beeps(), beeps + 1) << c.what;
    EXPECT_EQ(header.Count, 0) << c.what;
    EXPECT_EQ(header.Tempo, 80) << c.what;  // the header is still read
    ASSERT_EQ(events.Count, kept.Count) << c.what;
    for (int i = 0; i < kept.Count; ++i) EXPECT_EQ(events.Events[i], kept.Events[i]) << c.what;
  }
  // Two events are 32 characters.
  EXPECT_EQ(EncodeRhythmSeriesText(kept, 4, 4, 70, 2).size(), 32);
}

}  // namespace
}  // namespace vocaris
