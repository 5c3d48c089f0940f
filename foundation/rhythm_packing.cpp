/*
 * Converts rhythms and rhythm patterns between their working structures and their stored bytes and
 * texts. An event's value passes through PackDecimalValue into a five-byte cell, and the series
 * text is those cells in hexadecimal behind a 12-digit header, so text and blob share one packing.
 * A pattern grid is reduced to three bytes per cell, then to half a byte in the order StoredCells
 * fixes. Reading takes the same steps backwards; ExpandPatternGrid comes last and needs a grid
 * already filled with the figures' note counts and values.
 */
#include "foundation/rhythm_packing.h"

#include <QStringView>
#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/param_records.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

constexpr uint32_t kMantissaMask = 0x0FFFFFFF;

double PowerOfTen(int n) {
  double p = 1;  // exact up to 10^22
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The digits after "0." of a fraction 0 < f < 1 written with 15 significant
// digits and no trailing zeros; nothing when that form rounds up to 1.
std::optional<QString> FractionDigits(double f) {
  // Scientific form keeps 15 significant digits however small the fraction is. 0.05 gives
  // 5.00000000000000e-02, so one zero goes before the digit and the result is "05".
  const QString sci = QString::number(f, 'e', 14);  // d.dddddddddddddde-XX, always with '.'
  const qsizetype e = sci.indexOf(QLatin1Char('e'));
  const int exponent = sci.mid(e + 1).toInt();
  // A fraction just below 1 can round up to 1.00000000000000e+00, which has no digits after "0."
  // to return.
  if (exponent >= 0) return std::nullopt;
  QString digits = sci.left(1) + sci.mid(2, e - 2);
  while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  return QString(-exponent - 1, QLatin1Char('0')) + digits;
}

// A two-character group at a 1-based position, or `fallback` when it is
// missing or damaged.
uint32_t GroupOr(const QString& text, int position, int width, uint32_t fallback) {
  // A group cut off by the end of the text is read from the characters left, so it does not take
  // the fallback.
  if (position > text.size()) return fallback;
  return ReadHexItem(QStringView(text).mid(position - 1, width)).value_or(fallback);
}

// A mark holding 2 or more would otherwise spill into its neighbour's bit when shifted.
uint8_t Bit(uint8_t value) { return value != 0 ? 1 : 0; }

// The 120 cells a pattern stores, in their order: rows 1-12 with their nine
// cells, then rows 13-18 with two.
struct TCellPlace {
  uint8_t row, col;  // 0-based
};
// Packing and unpacking both walk this table, built once on first use: 12 x 9 + 6 x 2 = 120
// places. Its order is part of the stored format, so changing it would move the marks of existing
// patterns to other cells.
const std::array<TCellPlace, 120>& StoredCells() {
  static const std::array<TCellPlace, 120> places = [] {
    std::array<TCellPlace, 120> p{};
    int k = 0;
    for (uint8_t row = 0; row < 18; ++row)
      for (uint8_t col = 0; col < (row < 12 ? 9 : 2); ++col) p[k++] = {row, col};
    return p;
  }();
  return places;
}

}  // namespace

uint32_t PackDecimalValue(double value) {
  // Written as a negated comparison so that NaN is rejected too.
  if (!(value > 0) || !std::isfinite(value)) return 0;
  int exponent = 0;
  double power = 1;
  while (value >= power) {
    // The exponent has four bits, so 15 is the largest that fits.
    if (++exponent > 15) return 0;
    power *= 10;
  }
  // One division by an exact power of ten: the fraction is the double nearest
  // to the true one, so its 15-digit form shows only the number's own digits.
  const std::optional<QString> digits = FractionDigits(value / power);
  if (!digits) return 0;
  // Ten digits can reach 9999999999, beyond 32 bits, hence the 64-bit number before the limit is
  // tested. For 2.5 the loop ends with exponent 1 and power 10, the fraction is 0.25 and the
  // mantissa 25. For 100 the exponent is 3 and the mantissa just 1.
  const uint64_t mantissa = digits->left(10).toULongLong();
  if (mantissa > kMantissaMask) return 0;
  return static_cast<uint32_t>(exponent) << 28 | static_cast<uint32_t>(mantissa);
}

double UnpackDecimalValue(uint32_t word) {
  const uint32_t mantissa = word & kMantissaMask;
  const int exponent = static_cast<int>(word >> 28);
  // 0.m x 10^e, computed as m x 10^(e - digits of m) in one step.
  const int shift = exponent - static_cast<int>(QString::number(mantissa).size());
  // For 2.5 the shift is 1 - 2 = -1, giving 25 / 10; for 100 it is 3 - 1 = 2, giving 1 x 100.
  // Dividing by an exact power rounds once, where multiplying by 0.1 would bring in that factor's
  // own error. A zero word gives 0 / 10 = 0.
  return shift >= 0 ? mantissa * PowerOfTen(shift) : mantissa / PowerOfTen(-shift);
}

QByteArray PackRhythmEvents(const TRhythmEventList& events) {
  const int count = std::min<int>(events.Count, TRhythmEventList::Capacity);
  QByteArray cells(1 + 5 * count, '\0');
  cells[0] = static_cast<char>(count);
  for (int k = 0; k < count; ++k) {
    const TRhythmEvent& event = events.Events[k];
    // A value that does not fit gives a zero word; the event keeps its cell, so the count and the
    // later cells stay in place.
    const uint32_t word = PackDecimalValue(event.Value);
    char* cell = cells.data() + 1 + 5 * k;
    cell[0] = event.Flag == 1 ? 1 : 0;
    for (int b = 0; b < 4; ++b) cell[1 + b] = static_cast<char>(word >> (24 - 8 * b));
  }
  return cells;
}

TRhythmEventList UnpackRhythmEvents(const QByteArray& cells) {
  TRhythmEventList events;
  if (cells.isEmpty()) return events;
  const int whole = static_cast<int>((cells.size() - 1) / 5);
  // The count byte is read as unsigned, since 200 would be negative in a signed char. A blob of 13
  // bytes that claims 3 events yields 2, as (13 - 1) / 5 = 2.
  const int count = std::min({static_cast<int>(static_cast<uint8_t>(cells[0])), TRhythmEventList::Capacity, whole});
  events.Count = static_cast<uint8_t>(count);
  for (int k = 0; k < count; ++k) {
    // Unsigned bytes matter here: a sign-extended 0x80 would set all higher bits of the word.
    const auto* cell = reinterpret_cast<const uint8_t*>(cells.constData()) + 1 + 5 * k;
    uint32_t word = 0;
    for (int b = 1; b <= 4; ++b) word = word << 8 | cell[b];
    events.Events[k] = {static_cast<float>(UnpackDecimalValue(word)), static_cast<uint8_t>(cell[0] == 1 ? 1 : 0)};
  }
  return events;
}

TRhythmEventList CopyRhythmEventCells(const TSeriesEntryList& entries, int count) {
  TRhythmEventList events;
  events.Count = static_cast<uint8_t>(std::clamp(count, 0, TRhythmEventList::Capacity));
  // Event k lies at place k + 1, because place 0 of the item list is unused.
  for (int k = 0; k < events.Count; ++k) events.Events[k] = {entries[k + 1].Value, entries[k + 1].Flag};
  return events;
}

uint8_t CopyRhythmEventList(const TRhythmEventList& events, TSeriesEntryList& entries) {
  const int count = std::min<int>(events.Count, TRhythmEventList::Capacity);
  for (int k = 0; k < count; ++k) {
    entries[k + 1].Value = events.Events[k].Value;
    entries[k + 1].Flag = events.Events[k].Flag;
  }
  return static_cast<uint8_t>(count);
}

void CopyRhythmSeriesEntries(const TSeriesEntryList& source, TSeriesEntryList& destination) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    destination[i].Value = source[i].Value;
    destination[i].Flag = source[i].Flag;
    // The drawn-sign fields go along as well, unlike in CopyRhythmEventList, which leaves them as
    // they are.
    destination[i].FirstSign = source[i].FirstSign;
    destination[i].SignCount = source[i].SignCount;
  }
}

TPatternCell PatternCellToBytes(const TFigureCell& cell) {
  return {cell.DevelopMark, cell.KeepMark, cell.DevelopNote};
}

TPatternGrid CompactPatternGrid(const TFigureGrid& grid) {
  TPatternGrid compact;
  for (int row = 0; row < 18; ++row)
    for (int col = 0; col < 9; ++col) compact[row][col] = PatternCellToBytes(grid[row][col]);
  return compact;
}

bool ExpandPatternGrid(const TPatternGrid& compact, TFigureGrid& grid) {
  for (int row = 0; row < 18; ++row) {
    for (int col = 0; col < 9; ++col) {
      const TPatternCell& from = compact[row][col];
      TFigureCell& cell = grid[row][col];
      cell.DevelopMark = from.DevelopMark;
      cell.KeepMark = from.KeepMark;
      cell.DevelopNote = from.DevelopNote;
      // NoteCount and Values are read from the grid passed in, not from the compact cells, so the
      // catalogue must be in place before this call.
      if (cell.NoteCount <= 1) continue;
      if (cell.DevelopNote == 0) {
        // Equal notes develop together; uneven figures keep their marks.
        if (cell.Values[1] == cell.Values[0]) {
          cell.NoteMarks[0] = cell.NoteMarks[1] = 1;
          if (cell.Values[2] == cell.Values[0]) cell.NoteMarks[2] = 1;
        }
      } else {
        // A develop note of 2 gives the marks 0, 1, 0, clearing earlier ones.
        for (int n = 0; n < 3; ++n) cell.NoteMarks[n] = cell.DevelopNote == n + 1 ? 1 : 0;
      }
    }
  }
  return true;
}

TValPat PackPatternValues(const TPatternGrid& grid) {
  TValPat values{};
  const auto& places = StoredCells();
  for (std::size_t k = 0; k < places.size(); ++k) {
    const TPatternCell& c = grid[places[k].row][places[k].col];
    // Develop and keep marks set with develop note 2 make binary 1110, or 0xE. As the first cell
    // of a pair it becomes 0xE0 in the byte.
    const uint8_t half = static_cast<uint8_t>(Bit(c.DevelopMark) << 3 | Bit(c.KeepMark) << 2 | (c.DevelopNote & 3));
    values[k / 2] |= k % 2 == 0 ? half << 4 : half;
  }
  return values;
}

void UnpackPatternValues(const TValPat& values, TPatternGrid& grid) {
  const auto& places = StoredCells();
  for (std::size_t k = 0; k < places.size(); ++k) {
    const uint8_t half = k % 2 == 0 ? values[k / 2] >> 4 : values[k / 2] & 0x0F;
    grid[places[k].row][places[k].col] = {static_cast<uint8_t>(half >> 3 & 1), static_cast<uint8_t>(half >> 2 & 1),
                                          static_cast<uint8_t>(half & 3)};
  }
  // The finest cells have no deeper row to develop into, and column 9 is
  // never developed.
  auto noDevelop = [&](int row, int firstCol, int lastCol) {
    for (int col = firstCol; col <= lastCol; ++col) grid[row - 1][col - 1].DevelopMark = 0;
  };
  noDevelop(4, 5, 6);
  noDevelop(5, 3, 6);
  noDevelop(11, 3, 6);
  for (const int row : {6, 12, 18}) noDevelop(row, 1, 9);
  // These cells are not stored, so the loop above has not written them and the caller's grid may
  // still hold old marks.
  for (int row = 13; row <= 18; ++row) {
    for (int col = 3; col <= 9; ++col) {
      grid[row - 1][col - 1].DevelopMark = 0;
      grid[row - 1][col - 1].KeepMark = 0;
    }
  }
  for (int row = 1; row <= 18; ++row) noDevelop(row, 9, 9);
}

bool PatternDevelopsInPlace(const TPatternGrid& grid) {
  // Index 0 of a row is column 1. Unpacking has already cleared this mark in rows 6, 12 and 18, so
  // after it only the other rows can answer true.
  return std::any_of(grid.begin(), grid.end(), [](const auto& row) { return row[0].DevelopMark != 0; });
}

TSilNote PackSilenceFlags(const TRestPermissions& items) {
  TSilNote bytes{};
  // Four codes share a byte, the first in the top two bits: 1, 2, 0, 1 become binary 01100001, or
  // 0x61.
  for (int i = 0; i < 24; ++i) bytes[i / 4] |= static_cast<uint8_t>((items[i] & 3) << (6 - 2 * (i % 4)));
  return bytes;
}

TRestPermissions UnpackSilenceFlags(const TSilNote& bytes) {
  TRestPermissions items{};
  for (int i = 0; i < 24; ++i) items[i] = static_cast<uint8_t>(bytes[i / 4] >> (6 - 2 * (i % 4)) & 3);
  return items;
}

TTied PackTieFlags(const TTieFlags& flags) {
  uint8_t byte = 0;
  // Flags 1 and 3 set bits 7 and 5, giving 0xA0 in all eighteen bytes.
  for (int k = 1; k <= 8; ++k) byte |= static_cast<uint8_t>(Bit(flags[k]) << (8 - k));
  TTied tied;
  tied.fill(byte);
  return tied;
}

TTieFlags UnpackFlagByte(const TTied& tied) {
  TTieFlags flags{};
  for (int k = 1; k <= 8; ++k) flags[k] = tied[0] >> (8 - k) & 1;
  flags[0] = tied[0] == 0xFF ? 1 : 0;
  return flags;
}

QString EncodePatternText(const TValPat& values, const TSilNote& silences, const TTied& ties) {
  QString text;
  // Two digits for each of the 60 + 6 + 18 bytes. DecodePatternText must read the blocks in this
  // same order, as nothing in the text marks where one ends.
  text.reserve(168);
  for (const uint8_t b : values) text += HexDigits(b, 2);
  for (const uint8_t b : silences) text += HexDigits(b, 2);
  for (const uint8_t b : ties) text += HexDigits(b, 2);
  return text;
}

TPatternBlocks DecodePatternText(const QString& text) {
  TPatternBlocks blocks;
  int position = 1;
  auto read = [&](auto& block) {
    for (auto& b : block) {
      b = static_cast<uint8_t>(GroupOr(text, position, 2, 0));
      // Advances even past a damaged group, so the damage stays in one byte. The blocks start at
      // characters 1, 121 and 133.
      position += 2;
    }
  };
  read(blocks.ValPat);
  read(blocks.SilNote);
  read(blocks.Tied);
  return blocks;
}

QString EncodeRhythmSeriesText(const TRhythmEventList& events, uint8_t numerator, uint8_t denominator,
                               uint16_t tempo, int count) {
  // The cells hold at most 100 events; a larger count would make a text that
  // no reader takes.
  const int n = std::clamp(count, 0, TRhythmEventList::Capacity);
  const QByteArray packed = PackRhythmEvents(events);
  QString text = HexDigits(numerator, 2) + HexDigits(denominator, 2) + HexDigits(tempo, 4) + HexDigits(n, 4);
  // Starts at 1 to skip the blob's count byte, since the header carries the count. One event of
  // value 384 without a rest, in 4/4 at tempo 70, gives 040400460001 and then 0030000180.
  for (int i = 1; i <= 5 * n; ++i) text += HexDigits(i < packed.size() ? static_cast<uint8_t>(packed[i]) : 0, 2);
  return text;
}

bool DecodeRhythmSeriesText(const QString& text, TRhythmSeriesHeader& header, TRhythmEventList& events) {
  header.Numerator = static_cast<uint8_t>(GroupOr(text, 1, 2, 4));
  header.Denominator = static_cast<uint8_t>(GroupOr(text, 3, 2, 4));
  header.Tempo = static_cast<uint16_t>(GroupOr(text, 5, 4, 70));
  header.Count = static_cast<uint16_t>(GroupOr(text, 9, 4, 0));
  const QString cells = text.mid(12);
  // The length has to match exactly, ten digits per cell. An empty text passes: its count falls
  // back to 0 and no cells are expected, so `events` is emptied and the result is true.
  if (header.Count > TRhythmEventList::Capacity || cells.size() != 10 * header.Count) {
    Beep();
    // Only the count is reset; the numerator, denominator and tempo already read stay in the
    // header.
    header.Count = 0;
    return false;
  }
  // Rebuilds the blob with its count byte in front so that UnpackRhythmEvents can do the decoding.
  // A damaged group inside a cell becomes a zero byte and does not reject the text.
  QByteArray blob(1 + 5 * header.Count, '\0');
  blob[0] = static_cast<char>(header.Count);
  for (int i = 0; i < 5 * header.Count; ++i) blob[1 + i] = static_cast<char>(GroupOr(cells, 1 + 2 * i, 2, 0));
  events = UnpackRhythmEvents(blob);
  return true;
}

}  // namespace vocaris
