/*
 * Checks that a rhythm pattern keeps its content through its stored forms. SamplePattern builds
 * one pattern, which is packed into three row blobs, into an 86-byte record and into a cycle blob
 * of several records, then read back. Expected bytes are spelled out, so a change of layout shows
 * even where packing and unpacking still agree. The other tests cover the figure catalogue, the
 * mark depths and the time signature codes.
 */
#include <gtest/gtest.h>

#include "exercises/patterns/rhythm_pattern.h"

namespace vocaris {
namespace {

// Takes rows and columns counted from 1, while Grid counts from 0; marks set through the reference
// stay in p.
TFigureCell& Cell(TRhythmPattern& p, int row, int column) { return p.Grid[row - 1][column - 1]; }

// A pattern touching each stored part: keep and develop marks in the plain,
// dotted and triplet rows, rests, ties and a time signature.
TRhythmPattern SamplePattern() {
  // Cells are numbered row by row from 0, nine to a row in rows 1 to 12 and two in rows 13 to 18.
  // Row 18 column 2 is thus 108 + 5 * 2 + 1 = 119, the last of 120 half bytes.
  TRhythmPattern p;
  Cell(p, 1, 2).KeepMark = 1;                                  // cell 1: low nibble of byte 0
  Cell(p, 1, 3).DevelopMark = 1;                               // cell 2: high nibble of byte 1
  Cell(p, 1, 3).DevelopNote = 2;
  Cell(p, 8, 9).KeepMark = 1;                                  // cell 71: low nibble of byte 35
  Cell(p, 13, 1).KeepMark = 1;                                 // cell 108: high nibble of byte 54
  Cell(p, 18, 2).KeepMark = 1;                                 // cell 119: low nibble of byte 59
  p.Rests[0] = 2;
  p.Rests[5] = 1;
  p.Rests[23] = 1;
  p.Ties[1] = 1;
  p.Ties[8] = 1;
  p.Numerator = 6;
  p.Denominator = 8;
  return p;
}

TEST(RhythmPattern, CatalogueHoldsTheFiguresOfEveryRow) {
  static const TFigureGrid grid = FigureCatalogue();
  // The values of a figure add up to the length of its row: 1344 + 192 = 1536 in row 1, 144 + 48 =
  // 24 + 168 = 192 in row 4. In these cases developNote is the place, from 1, of the shorter note,
  // and 0 where no note is shorter.
  const struct {
    int row, column, count;
    std::array<float, 3> values;
    uint8_t noDevelop, developNote, markCount;
  } cases[] = {
      {1, 1, 1, {1536, 0, 0}, 1, 0, 0},    {1, 5, 2, {1344, 192, 0}, 0, 2, 1},
      {4, 3, 2, {144, 48, 0}, 0, 2, 1},    {4, 6, 2, {24, 168, 0}, 1, 1, 1},
      {7, 4, 2, {576, 1728, 0}, 0, 1, 1},  {10, 9, 3, {96, 96, 96}, 0, 0, 3},
      {11, 3, 2, {108, 36, 0}, 1, 2, 1},   {12, 2, 2, {36, 36, 0}, 1, 0, 2},
      {13, 2, 2, {512, 512, 0}, 0, 0, 2},  {18, 2, 2, {16, 16, 0}, 1, 0, 2},
      {15, 3, 0, {0, 0, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const TFigureCell& cell = grid[c.row - 1][c.column - 1];
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(cell.Row, c.row);
    EXPECT_EQ(cell.Column, c.column);
    EXPECT_EQ(cell.NoteCount, c.count);
    EXPECT_EQ(cell.Values, c.values);
    EXPECT_EQ(cell.NoDevelop, c.noDevelop);
    EXPECT_EQ(cell.DevelopNote, c.developNote);
    EXPECT_EQ(cell.MarkCount, c.markCount);
    EXPECT_EQ(cell.DevelopMark + cell.KeepMark, 0);
  }
}

TEST(RhythmPattern, DepthsAreTheDeepestMarkedRowOfEachFamily) {
  TRhythmPattern p = SamplePattern();
  // Keep depths come first, then develop depths. The keep marks in rows 13 and 18 give 18, and a
  // family without marks gives 0.
  EXPECT_EQ(PatternDepths(p.Grid), (TPatternDepths{{1, 8, 18}, {1, 0, 0}}));
  Cell(p, 5, 4).DevelopMark = 1;
  EXPECT_EQ(PatternDepths(p.Grid), (TPatternDepths{{1, 8, 18}, {5, 0, 0}}));
  EXPECT_EQ(PatternDepths(FigureCatalogue()), TPatternDepths{});
}

TEST(RhythmPattern, RowBlobsHoldTheExactBytes) {
  const TPatternRowBlobs blobs = PackPatternBlobs(SamplePattern());
  // Two cells a byte: row 1 reads 0, 4 (kept), A (developed, note 2), then the
  // catalogue's develop notes 1 2 1 2 1 0 of its uneven figures; rows 13-18
  // hold only the two keep marks.
  const QByteArray valPat =
      "04a1212100021212100021212100021212100021212100021212100021212100021212140021212100021212100021212100"
      "02121210400000000004";
  // A half byte is 8 for develop plus 4 for keep plus the develop note: 8 + 2 = A in row 1 column
  // 3.
  EXPECT_EQ(blobs.ValPat.toHex(), valPat);
  // Four rests share a byte, the first in the top two bits: Rests[0] = 2 gives 80, Rests[5] = 1
  // gives 10 in byte 1, Rests[23] = 1 gives 01 in byte 5.
  EXPECT_EQ(blobs.SilNote.toHex(), QByteArray("801000000001"));
  // Ties[1] is the top bit and Ties[8] the lowest, hence 0x81, repeated in each of the 18 bytes.
  EXPECT_EQ(blobs.Tied, QByteArray(18, static_cast<char>(0x81)));
}

TEST(RhythmPattern, RowBlobsRoundTrip) {
  const TRhythmPattern p = SamplePattern();
  const TPatternRowBlobs blobs = PackPatternBlobs(p);
  const TRhythmPattern back = UnpackPatternBlobs(blobs.ValPat, blobs.SilNote, blobs.Tied, 6, 8);
  EXPECT_EQ(CompactPatternGrid(back.Grid), CompactPatternGrid(p.Grid));
  EXPECT_EQ(back.Rests, p.Rests);
  EXPECT_EQ(back.Ties, p.Ties);
  EXPECT_EQ(back.Numerator, 6);
  EXPECT_EQ(back.Denominator, 8);
  // Equal notes develop together; an uneven figure develops the chosen note.
  EXPECT_EQ(back.Grid[0][1].NoteMarks, (std::array<uint8_t, 3>{1, 1, 0}));
  EXPECT_EQ(back.Grid[0][2].NoteMarks, (std::array<uint8_t, 3>{0, 1, 0}));
  const TPatternRowBlobs again = PackPatternBlobs(back);
  EXPECT_EQ(again.ValPat, blobs.ValPat);
  EXPECT_EQ(again.SilNote, blobs.SilNote);
  EXPECT_EQ(again.Tied, blobs.Tied);
}

TEST(RhythmPattern, DamagedOrShortBlobsLoadSafely) {
  // Zero and missing blobs: a pattern without any mark, the catalogue intact.
  const TRhythmPattern empty = UnpackPatternBlobs(QByteArray(60, '\0'), QByteArray(), QByteArray("\x01", 1), 4, 4);
  EXPECT_EQ(PatternDepths(empty.Grid), TPatternDepths{});
  EXPECT_EQ(empty.Grid[0][8].NoteCount, 3);
  EXPECT_EQ(empty.Ties, (TTieFlags{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // Develop marks that no pattern may hold are dropped on loading.
  const TRhythmPattern full = UnpackPatternBlobs(QByteArray(60, static_cast<char>(0xFF)), QByteArray(6, '\xFF'),
                                                 QByteArray(18, '\xFF'), 4, 4);
  // Each half byte is F here, so both mark bits arrive set; unpacking still clears the develop
  // mark of these two figures.
  EXPECT_EQ(full.Grid[0][8].DevelopMark, 0);
  EXPECT_EQ(full.Grid[5][1].DevelopMark, 0);
  EXPECT_EQ(full.Grid[0][1].DevelopMark, 1);
  EXPECT_EQ(full.Ties[0], 1);
}

TEST(RhythmPattern, RecordsAndTheCycleBlob) {
  const TPatternPack record = PackPatternRecord(SamplePattern());
  const TPatternRowBlobs blobs = PackPatternBlobs(SamplePattern());
  const QByteArray bytes(reinterpret_cast<const char*>(record.data()), 86);
  EXPECT_EQ(bytes.left(84), blobs.ValPat + blobs.SilNote + blobs.Tied);
  EXPECT_EQ(record[84], 6);
  EXPECT_EQ(record[85], 8);
  EXPECT_EQ(PackPatternRecord(UnpackPatternRecord(record)), record);

  TRhythmPattern other;
  other.Grid[2][0].KeepMark = 1;
  const std::vector<TPatternPack> records{record, PackPatternRecord(other)};
  const QByteArray blob = PackCyclePatterns(records);
  // A zero byte stands before and after the records. The assertion ends the test before front()
  // and back() could read an empty array.
  ASSERT_EQ(blob.size(), 1 + 2 * 86 + 1);
  EXPECT_EQ(blob.front(), 0);
  EXPECT_EQ(blob.back(), 0);
  EXPECT_EQ(blob.mid(1, 86), bytes);
  EXPECT_EQ(UnpackCyclePatterns(blob, 2), records);
  EXPECT_EQ(UnpackCyclePatterns(blob, 5).size(), 2u);             // only whole records
  // 100 bytes cover the leading byte and one record, 87 in all; a second would need 173.
  EXPECT_EQ(UnpackCyclePatterns(blob.left(100), 2).size(), 1u);
  EXPECT_TRUE(UnpackCyclePatterns(QByteArray(), 3).empty());
}

TEST(RhythmPattern, TimeSignatureCodes) {
  using K = TMetreKind;
  using S = TMetreCodeSet;
  // With denominator 0 the numerator is a code that depends on the set: 3 is no metre in Series
  // but common time in PatternEditor. 99/99 means not chosen, and 30/4 reads as no metre despite
  // its denominator.
  const struct {
    uint8_t n, d;
    S set;
    TMetre metre;
  } cases[] = {
      {3, 4, S::Series, {K::Fraction, 3, 4}},       {1, 0, S::Series, {K::CommonTime, 4, 4}},
      {2, 0, S::Series, {K::AllaBreve, 2, 2}},      {3, 0, S::Series, {K::NoMetre, 0, 0}},
      {3, 0, S::PatternEditor, {K::CommonTime, 4, 4}}, {4, 0, S::PatternEditor, {K::AllaBreve, 2, 2}},
      {5, 0, S::PatternEditor, {K::NoMetre, 0, 0}}, {1, 0, S::PatternEditor, {K::CommonTime, 4, 4}},
      {99, 99, S::Series, {K::NotChosen, 0, 0}},    {30, 4, S::Series, {K::NoMetre, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadMetre(c.n, c.d, c.set), c.metre) << int(c.n) << "/" << int(c.d);

  // The codes read differently here: with denominator 0, 3 gives 0/4, 7 gives 7/8, and 0, 1 and 4
  // give 4/4. The pair 3/8 passes unchanged.
  const struct {
    uint8_t n, d;
    TTimeSignature sig;
  } cycles[] = {{2, 0, {2, 2}}, {3, 0, {0, 4}}, {5, 0, {5, 4}}, {7, 0, {7, 8}}, {12, 0, {12, 8}},
                {0, 0, {4, 4}}, {1, 0, {4, 4}}, {4, 0, {4, 4}}, {3, 8, {3, 8}}};
  for (const auto& c : cycles) EXPECT_EQ(CycleTimeSignature(c.n, c.d), c.sig) << int(c.n) << "/" << int(c.d);
}

}  // namespace
}  // namespace vocaris
