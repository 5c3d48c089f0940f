#pragma once
// Stored forms of rhythms: decimal value words, the packed event cells of a
// rhythm series (the `Serie` blob and the series text), and the three blocks
// of a rhythm pattern (`ValPat`, `SilNote`, `Tied`) with their text.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace vocaris {

// A positive number as a 32-bit word: bits 28-31 a decimal exponent e, bits
// 0-27 the digits m of the fraction "0.m"; the number is 0.m x 10^e. 384 is
// 30000180 hexadecimal (e 3, m 384). 0 when it does not fit: a non-positive
// number, more than 15 integer digits, or fraction digits (at most 10 are
// taken, from the 15-significant-digit form) above 268435455, as for a third
// of 1024. A number below 0.1 loses the zeros after the point (0.05 gives 0.5).
uint32_t PackDecimalValue(double value);
double UnpackDecimalValue(uint32_t word);

// A rhythm as events: a value in ticks and a flag (1 for a rest).
struct TRhythmEvent {
  float Value = 0;
  uint8_t Flag = 0;
  bool operator==(const TRhythmEvent&) const = default;
};
struct TRhythmEventList {
  static constexpr int Capacity = 100;
  uint8_t Count = 0;
  std::array<TRhythmEvent, Capacity> Events{};
};

// One place of the rhythm window's item list; places 1 to 300 hold the items,
// place 0 is never used. The canvas keeps an item's first drawn sign and its
// number of drawn signs in the last two fields.
struct TSeriesEntry {
  float Value = 0;
  uint8_t Flag = 0;
  uint32_t FirstSign = 0;
  uint8_t SignCount = 0;
};
using TSeriesEntryList = std::array<TSeriesEntry, 301>;

// A count byte, then per event a flag byte (1 for a rest) and the value's
// decimal word, most significant byte first: 1 + 5 x count bytes.
QByteArray PackRhythmEvents(const TRhythmEventList& events);
// At most 100 events, and no more than the blob holds whole cells for.
TRhythmEventList UnpackRhythmEvents(const QByteArray& cells);

// The first min(count, 100) items of the list as events.
TRhythmEventList CopyRhythmEventCells(const TSeriesEntryList& entries, int count);
// Writes the events' values and flags into places 1 to count of `entries`
// (their other fields stay) and returns the count.
uint8_t CopyRhythmEventList(const TRhythmEventList& events, TSeriesEntryList& entries);
// Copies the values and flags of all 301 places.
void CopyRhythmSeriesEntries(const TSeriesEntryList& source, TSeriesEntryList& destination);

// One cell of the pattern editor's grid. Row 1-18 (the value code whose beat
// the cell fills), column 1-9 (the figure).
struct TFigureCell {
  uint8_t Row = 0;
  uint8_t Column = 0;
  uint8_t DevelopMark = 0;  // the figure may be used with its notes developed
  uint8_t NoDevelop = 0;
  uint8_t KeepMark = 0;     // the figure may be used unchanged
  uint8_t NoteCount = 0;    // 1 to 3
  std::array<float, 3> Values{};
  uint8_t DevelopNote = 0;  // 0: the marked notes develop; 1-3: only that note
  uint8_t MarkCount = 0;
  std::array<uint8_t, 3> NoteMarks{};
  uint8_t NoteChoice = 0;
};
// Grids are indexed [row - 1][column - 1]. Rows 13 to 18 use columns 1 and 2.
using TFigureGrid = std::array<std::array<TFigureCell, 9>, 18>;

// The three bytes of a figure cell that a pattern stores.
struct TPatternCell {
  uint8_t DevelopMark = 0;
  uint8_t KeepMark = 0;
  uint8_t DevelopNote = 0;  // 0 to 3
  bool operator==(const TPatternCell&) const = default;
};
using TPatternGrid = std::array<std::array<TPatternCell, 9>, 18>;

using TValPat = std::array<uint8_t, 60>;
using TSilNote = std::array<uint8_t, 6>;
using TTied = std::array<uint8_t, 18>;
// Per rest code 1-24: 0 note only, 1 note or rest, 2 rest only.
using TRestPermissions = std::array<uint8_t, 24>;
// Byte 0: the first note tied for all figures; byte k (1-8): the first note
// of a figure of column k + 1 may be tied.
using TTieFlags = std::array<uint8_t, 9>;

TPatternCell PatternCellToBytes(const TFigureCell& cell);
TPatternGrid CompactPatternGrid(const TFigureGrid& grid);
// Writes the compact bytes into `grid` (which holds the figure catalogue) and
// sets the note marks of figures of several notes from them.
bool ExpandPatternGrid(const TPatternGrid& compact, TFigureGrid& grid);

// The 120 used cells, two per byte, first in the high half: develop mark,
// keep mark, then the two bits of the develop note.
TValPat PackPatternValues(const TPatternGrid& grid);
// Also clears the marks that no stored pattern may hold: develop marks of
// column 9 and of the finest cells, and both marks of rows 13-18 from column 3.
void UnpackPatternValues(const TValPat& values, TPatternGrid& grid);
// Whether a single-note figure (column 1) carries a develop mark: it would
// develop into its own row again and never fill it. The editor makes no
// such mark; a grid holding one comes from a damaged or foreign file.
bool PatternDevelopsInPlace(const TPatternGrid& grid);

TSilNote PackSilenceFlags(const TRestPermissions& items);
TRestPermissions UnpackSilenceFlags(const TSilNote& bytes);

// Byte 0 of the tie flags is not stored: eighteen copies of one byte of
// flags 1 (bit 7) to 8 (bit 0).
TTied PackTieFlags(const TTieFlags& flags);
// Reads the first byte; byte 0 is set when all eight flags are.
TTieFlags UnpackFlagByte(const TTied& tied);

struct TPatternBlocks {
  TValPat ValPat{};
  TSilNote SilNote{};
  TTied Tied{};
};
// 168 upper-case digits.
QString EncodePatternText(const TValPat& values, const TSilNote& silences, const TTied& ties);
// Missing or damaged groups read as 0.
TPatternBlocks DecodePatternText(const QString& text);

// The header of a series text: numerator and denominator (2 digits each),
// tempo and event count (4 digits each); then 10 digits per event cell.
struct TRhythmSeriesHeader {
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  uint16_t Tempo = 70;
  uint16_t Count = 0;
};
// Writes min(count, 100) cells of `events` (cells beyond the list's count as
// zeros).
QString EncodeRhythmSeriesText(const TRhythmEventList& events, uint8_t numerator, uint8_t denominator,
                               uint16_t tempo, int count);
// `header` receives the header (damaged items take 4, 4, 70 and 0). A text
// whose length does not match its count, or whose count is above 100, beeps,
// gives the count 0, leaves `events` unchanged and returns false.
bool DecodeRhythmSeriesText(const QString& text, TRhythmSeriesHeader& header, TRhythmEventList& events);

}  // namespace vocaris
