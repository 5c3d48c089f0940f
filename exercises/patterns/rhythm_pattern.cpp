/*
 * Builds the catalogue of rhythm figures and converts patterns between their working form and
 * their stored bytes. A pattern's grid is compacted before packing and expanded after unpacking;
 * the result is stored either as three separate blobs or as one 86-byte record, and a cycle is a
 * run of such records between two zero bytes. Both forms share the same unpacking path, so their
 * sizes and offsets must change together. The time signature travels as two raw bytes, which
 * ReadMetre and CycleTimeSignature interpret under different code tables.
 */
#include "exercises/patterns/rhythm_pattern.h"

#include <algorithm>
#include <cstring>

namespace vocaris {

namespace {

// Note durations of the nine figures in the first row of each family; the
// deeper rows halve them step by step.
struct TPatternFigure {
  uint8_t Count;
  std::array<float, 3> Values;
};
// The values of each entry add up to 1536, as in 1152 + 384; the dotted entries add up to 2304,
// one and a half times that, and the triplet entries to 1024, two thirds of it.
constexpr TPatternFigure kPatternPlainFigures[9] = {
    {1, {1536}},       {2, {768, 768}},   {2, {1152, 384}},  {2, {384, 1152}},        {2, {1344, 192}},
    {2, {192, 1344}},  {2, {1024, 512}},  {2, {512, 1024}},  {3, {512, 512, 512}},
};
constexpr TPatternFigure kPatternDottedFigures[9] = {
    {1, {2304}},       {2, {1152, 1152}}, {2, {1728, 576}},  {2, {576, 1728}},        {2, {1920, 384}},
    {2, {384, 1920}},  {2, {1536, 768}},  {2, {768, 1536}},  {3, {768, 768, 768}},
};
constexpr TPatternFigure kPatternTripletFigures[2] = {{1, {1024}}, {2, {512, 512}}};

// Default develop choice per column: develop note, mark count, note marks,
// whether the per-note choice is offered.
struct TPatternColumnDefaults {
  uint8_t DevelopNote, MarkCount;
  std::array<uint8_t, 3> NoteMarks;
  uint8_t NoteChoice;
};
// In columns 3 to 8 the two notes differ in length and the shorter one is marked: 1152, 384 marks
// note 2. Columns 2 and 9 have equal notes, so they name no single note (0) and offer the choice.
constexpr TPatternColumnDefaults kPatternColumnDefaults[9] = {
    {0, 0, {0, 0, 0}, 0}, {0, 2, {0, 1, 0}, 1}, {2, 1, {0, 1, 0}, 0}, {1, 1, {1, 0, 0}, 0}, {2, 1, {0, 1, 0}, 0},
    {1, 1, {1, 0, 0}, 0}, {2, 1, {0, 1, 0}, 0}, {1, 1, {1, 0, 0}, 0}, {0, 3, {1, 1, 1}, 1},
};

// Cells that can be kept but never developed: single notes, and the finest
// figures, which have no deeper row to develop into.
bool PatternCellNoDevelop(int row, int column) {
  if (column == 1) return true;
  // Row 4 divides by 8, so the short note of columns 5 and 6 is already 192 / 8 = 24, the same as
  // 384 / 16 in row 5, columns 3 and 4. Its dotted counterpart, row 10, still has 384 / 8 = 48
  // there and can be developed.
  if (row == 4) return column == 5 || column == 6;
  if (row == 5 || row == 11) return column >= 3 && column <= 6;
  return row == 6 || row == 12 || row == 18;
}

// Returns exactly `size` bytes: a longer blob is cut, a shorter or empty one is filled up with
// zeros.
QByteArray PatternBlobPart(const QByteArray& blob, int size) {
  QByteArray part = blob.left(size);
  part.append(QByteArray(size - part.size(), '\0'));
  return part;
}

template <std::size_t N>
std::array<uint8_t, N> PatternBytesOf(const QByteArray& blob) {
  std::array<uint8_t, N> bytes{};
  // Copies N bytes without looking at the blob's length, which is sound only because
  // PatternBlobPart has brought it to N.
  std::memcpy(bytes.data(), PatternBlobPart(blob, static_cast<int>(N)).constData(), N);
  return bytes;
}

// The QByteArray makes its own copy, so passing a temporary array is fine.
template <std::size_t N>
QByteArray PatternBlobOf(const std::array<uint8_t, N>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(N));
}

}  // namespace

TFigureGrid FigureCatalogue() {
  TFigureGrid grid{};
  for (int row = 1; row <= 18; ++row) {
    const int family = (row - 1) / 6;  // 0 plain, 1 dotted, 2 triplet
    // Each row within a family halves the one above. Row 9, column 3 is in family 1 at scale 1/4,
    // so its values are 1728 / 4 = 432 and 576 / 4 = 144.
    const float scale = 1.0f / static_cast<float>(1 << ((row - 1) % 6));
    for (int column = 1; column <= 9; ++column) {
      TFigureCell& cell = grid[row - 1][column - 1];
      cell.Row = static_cast<uint8_t>(row);
      cell.Column = static_cast<uint8_t>(column);
      // Must come before the table lookup, since the triplet table has only two entries. The
      // skipped cells still carry their row and column, which are set above.
      if (family == 2 && column > 2) continue;
      const TPatternFigure& figure = family == 0   ? kPatternPlainFigures[column - 1]
                                     : family == 1 ? kPatternDottedFigures[column - 1]
                                                   : kPatternTripletFigures[column - 1];
      cell.NoteCount = figure.Count;
      for (int n = 0; n < figure.Count; ++n) cell.Values[n] = figure.Values[n] * scale;
      const TPatternColumnDefaults& defaults = kPatternColumnDefaults[column - 1];
      cell.DevelopNote = defaults.DevelopNote;
      cell.MarkCount = defaults.MarkCount;
      cell.NoteMarks = defaults.NoteMarks;
      cell.NoteChoice = defaults.NoteChoice;
      cell.NoDevelop = PatternCellNoDevelop(row, column) ? 1 : 0;
    }
  }
  return grid;
}

// Rows are visited downwards and later ones overwrite, so the deepest marked row of each family
// remains. It is the row number in the whole grid: a keep mark in row 8 gives Keep[1] = 8.
TPatternDepths PatternDepths(const TFigureGrid& grid) {
  TPatternDepths depths;
  for (int row = 1; row <= 18; ++row) {
    const int family = (row - 1) / 6;
    for (const TFigureCell& cell : grid[row - 1]) {
      if (cell.KeepMark) depths.Keep[family] = static_cast<uint8_t>(row);
      if (cell.DevelopMark) depths.Develop[family] = static_cast<uint8_t>(row);
    }
  }
  return depths;
}

TPatternRowBlobs PackPatternBlobs(const TRhythmPattern& pattern) {
  return {PatternBlobOf(PackPatternValues(CompactPatternGrid(pattern.Grid))),
          PatternBlobOf(PackSilenceFlags(pattern.Rests)), PatternBlobOf(PackTieFlags(pattern.Ties))};
}

// Blobs that are too short are read as if filled up with zeros, so a damaged row still gives a
// pattern instead of an error.
TRhythmPattern UnpackPatternBlobs(const QByteArray& valPat, const QByteArray& silNote, const QByteArray& tied,
                                  uint8_t numerator, uint8_t denominator) {
  TRhythmPattern pattern;
  TPatternGrid compact{};
  UnpackPatternValues(PatternBytesOf<60>(valPat), compact);
  ExpandPatternGrid(compact, pattern.Grid);
  pattern.Rests = UnpackSilenceFlags(PatternBytesOf<6>(silNote));
  pattern.Ties = UnpackFlagByte(PatternBytesOf<18>(tied));
  pattern.Numerator = numerator;
  pattern.Denominator = denominator;
  return pattern;
}

// Layout: values at 0 (60 bytes), rests at 60 (6), ties at 66 (18), numerator at 84, denominator
// at 85.
TPatternPack PackPatternRecord(const TRhythmPattern& pattern) {
  TPatternPack record{};
  const TValPat values = PackPatternValues(CompactPatternGrid(pattern.Grid));
  const TSilNote rests = PackSilenceFlags(pattern.Rests);
  const TTied ties = PackTieFlags(pattern.Ties);
  std::copy(values.begin(), values.end(), record.begin());
  std::copy(rests.begin(), rests.end(), record.begin() + 60);
  std::copy(ties.begin(), ties.end(), record.begin() + 66);
  record[84] = pattern.Numerator;
  record[85] = pattern.Denominator;
  return record;
}

TRhythmPattern UnpackPatternRecord(const TPatternPack& record) {
  const auto* bytes = reinterpret_cast<const char*>(record.data());
  return UnpackPatternBlobs(QByteArray(bytes, 60), QByteArray(bytes + 60, 6), QByteArray(bytes + 66, 18),
                            record[84], record[85]);
}

// Two records give 1 + 2 * 86 + 1 = 174 bytes; no records give just the two zero bytes.
QByteArray PackCyclePatterns(const std::vector<TPatternPack>& records) {
  QByteArray blob(1, '\0');
  for (const TPatternPack& record : records) blob.append(PatternBlobOf(record));
  blob.append('\0');
  return blob;
}

std::vector<TPatternPack> UnpackCyclePatterns(const QByteArray& blob, int count) {
  std::vector<TPatternPack> records;
  // Skips the leading byte and lets the division drop the closing one: (174 - 1) / 86 = 2. A
  // record cut short at the end is dropped too.
  const int whole = blob.isEmpty() ? 0 : static_cast<int>((blob.size() - 1) / 86);
  // `count` comes from the caller and may disagree with the blob; a negative count gives no
  // records and one too large stops at the last whole record.
  const int n = std::clamp(count, 0, whole);
  records.reserve(n);
  for (int k = 0; k < n; ++k) records.push_back(PatternBytesOf<86>(blob.mid(1 + 86 * k, 86)));
  return records;
}

TMetre ReadMetre(uint8_t numerator, uint8_t denominator, TMetreCodeSet codes) {
  // Has to precede the range check below, which would turn 99 over 99 into no metre.
  if (numerator == 99 && denominator == 99) return {TMetreKind::NotChosen, 0, 0};
  if (denominator == 0) {
    // Alla breve is the code after common time: 1 and 2 for series, 3 and 4 otherwise. Numerator 4
    // over 0 is thus alla breve for a pattern but no metre for a series.
    const uint8_t common = codes == TMetreCodeSet::Series ? 1 : 3;
    // A pattern saved again keeps the symbol codes it was read with.
    if (numerator == common || (codes == TMetreCodeSet::PatternEditor && numerator == 1))
      return {TMetreKind::CommonTime, 4, 4};
    if (numerator == common + 1 || (codes == TMetreCodeSet::PatternEditor && numerator == 2))
      return {TMetreKind::AllaBreve, 2, 2};
    return {TMetreKind::NoMetre, 0, 0};
  }
  // Numerators outside 1 to 24 or denominators above 32 fall through to no metre, so 25 over 4 is
  // not shown as a fraction.
  if (denominator <= 32 && numerator >= 1 && numerator <= 24) return {TMetreKind::Fraction, numerator, denominator};
  return {TMetreKind::NoMetre, 0, 0};
}

// Its codes are not those of ReadMetre: over 0, numerator 4 means 4/4 here, not alla breve.
// Numerators above 5 count eighths, so 6 gives 6/8, and 0, 1 and 4 end in the 4/4 default.
TTimeSignature CycleTimeSignature(uint8_t numerator, uint8_t denominator) {
  if (denominator != 0) return {numerator, denominator};
  if (numerator == 2) return {2, 2};
  if (numerator == 3) return {0, 4};
  if (numerator == 5) return {5, 4};
  if (numerator > 5) return {numerator, 8};
  return {4, 4};
}

}  // namespace vocaris
