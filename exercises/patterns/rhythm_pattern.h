#pragma once
// A rhythm pattern: which figures may fill each beat value, which of their
// notes develop further, which figures begin tied to the note before, which
// values may be rests, and its time signature. Held as the figure grid the
// generator and the editor use, stored as the three blobs of a `Pattern` row
// or as the 86-byte record of a curriculum's rhythm cycle.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/rhythm_packing.h"

namespace vocaris {

// The figures of every row (value code 1-18) and column (1-9) with their
// default marks; rows 13-18 hold columns 1 and 2 only.
TFigureGrid FigureCatalogue();

// The triplet row a mark of rows 2-6, columns 1-2 goes with (twelve rows
// lower); 0 for other cells.
inline int LinkedTripletRow(int row, int column) { return row >= 2 && row <= 6 && column <= 2 ? row + 12 : 0; }

// Per row family (plain, dotted, triplet): the deepest row (a value code)
// holding a keep mark, resp. a develop mark; 0 when none.
using TFamilyDepths = std::array<uint8_t, 3>;
struct TPatternDepths {
  TFamilyDepths Keep{};
  TFamilyDepths Develop{};
  bool operator==(const TPatternDepths&) const = default;
};
TPatternDepths PatternDepths(const TFigureGrid& grid);

struct TRhythmPattern {
  TFigureGrid Grid = FigureCatalogue();
  TRestPermissions Rests{};
  TTieFlags Ties{};
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
};

// The `ValPat` (60 bytes), `SilNote` (6) and `Tied` (18) blobs of a row.
struct TPatternRowBlobs {
  QByteArray ValPat;
  QByteArray SilNote;
  QByteArray Tied;
};
TPatternRowBlobs PackPatternBlobs(const TRhythmPattern& pattern);
// Blobs shorter than their size read as if padded with zeros; longer ones are
// cut. The grid starts from the catalogue.
TRhythmPattern UnpackPatternBlobs(const QByteArray& valPat, const QByteArray& silNote, const QByteArray& tied,
                                  uint8_t numerator, uint8_t denominator);

// Bytes 0-59 `ValPat`, 60-65 `SilNote`, 66-83 `Tied`, 84 numerator, 85
// denominator.
using TPatternPack = std::array<uint8_t, 86>;
TPatternPack PackPatternRecord(const TRhythmPattern& pattern);
TRhythmPattern UnpackPatternRecord(const TPatternPack& record);

// The `Patterns` blob of a rhythm cycle: a leading 0, the records, a
// trailing 0.
QByteArray PackCyclePatterns(const std::vector<TPatternPack>& records);
// The first `count` records that the blob holds whole (the leading byte is
// skipped; the trailing one is not needed).
std::vector<TPatternPack> UnpackCyclePatterns(const QByteArray& blob, int count);

// What a numerator and denominator pair stands for. With denominator 0 the
// numerator is a symbol code, read in the code set of where it was stored.
enum class TMetreKind { Fraction, CommonTime, AllaBreve, NoMetre, NotChosen };
enum class TMetreCodeSet { Series, PatternEditor };
struct TMetre {
  TMetreKind Kind = TMetreKind::NoMetre;
  uint8_t Numerator = 0;  // of the fraction the kind plays as (4/4, 2/2)
  uint8_t Denominator = 0;
  bool operator==(const TMetre&) const = default;
};
TMetre ReadMetre(uint8_t numerator, uint8_t denominator, TMetreCodeSet codes);

// The time signature a curriculum cycle's pattern record starts with: a
// symbol code (denominator 0) becomes a fraction (2 → 2/2, 5 → 5/4, above
// 5 → n/8, 3 → no metre as 0/4, others → 4/4); fractions stay.
struct TTimeSignature {
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  bool operator==(const TTimeSignature&) const = default;
};
TTimeSignature CycleTimeSignature(uint8_t numerator, uint8_t denominator);

}  // namespace vocaris
