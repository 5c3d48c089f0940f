#pragma once
// The rhythm generator of the rhythm exercise: fills a number of bars of a
// time signature with rhythm drawn at random from a rhythm pattern, walking
// down from the bar's value through the pattern's figures.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/patterns/rhythm_series.h"

namespace vocaris {

class TPulsaru {
 public:
  // random(n): a uniform integer from 0 to n - 1.
  using TRandomSource = std::function<int(int n)>;

  // 3 bars of 4/4, simple metre, an empty list; random numbers from a
  // generator seeded from the clock at each `Generate`.
  TPulsaru();

  // Tests and callers that need repeatable rhythms: a fixed seed for every
  // `Generate`, or a source that replaces the generator altogether.
  void SetSeed(std::optional<uint32_t> seed) { seed_ = seed; }
  void SetRandomSource(TRandomSource source) { source_ = std::move(source); }

  // signature: bits 0-7 numerator, 8-15 denominator, 16-23 the compound flag.
  // The earlier list is replaced.
  void Generate(uint32_t signature);
  static uint32_t SignatureWord(uint8_t numerator, uint8_t denominator, bool compound);

  void ChooseCell(uint8_t code, uint8_t top);
  void AppendValue(float duration);
  void AppendCellValue(const TFigureCell& cell, int j);

  // Pattern input. A grid arriving gets its column numbers written.
  void SetGrid(const TFigureGrid& grid);
  void SetCellColumn(int row, int column);
  void SetRestPermissions(const TRestPermissions& rests) { rests_ = rests; }
  void SetTieFlags(const TTieFlags& ties) { ties_ = ties; }
  void SetKeepDepth(const TFamilyDepths& depth) { keepDepth_ = depth; }
  void SetDevelopDepth(const TFamilyDepths& depth) { developDepth_ = depth; }
  // The grid, rests, ties and both depths of a pattern.
  void SetPattern(const TRhythmPattern& pattern);
  void SetTimeSignature(uint8_t numerator, uint8_t denominator, bool compound);
  void SetBarCount(int bars) { bars_ = bars; }

  void Clear() { list_.Count = 0; }
  // Copies a whole list block and its count (at most 300).
  void Restore(const TSeriesEntryList& block, int count);

  const TRhythmList& List() const { return list_; }
  int BarCount() const { return bars_; }
  uint8_t Numerator() const { return numerator_; }
  uint8_t Denominator() const { return denominator_; }
  bool Compound() const { return compound_; }
  const TFigureGrid& Grid() const { return grid_; }

 private:
  int Random(int n);
  bool WithinDepth(uint8_t code, const TFamilyDepths& depth) const;
  // Develops a note of a figure of `row`.
  void DevelopNote(uint8_t row, float duration, int& kept);
  void ApplyRestRule(TSeriesEntry& item, bool cellValue);
  void MergeRests();
  bool AppendItem(float duration);

  TRhythmList list_;
  TFigureGrid grid_ = FigureCatalogue();
  TRestPermissions rests_{};
  TTieFlags ties_{};
  TFamilyDepths keepDepth_{};
  TFamilyDepths developDepth_{};
  uint8_t numerator_ = 4;
  uint8_t denominator_ = 4;
  bool compound_ = false;
  int bars_ = 3;
  // During generation.
  uint8_t fallback_ = 0;
  bool deadEnd_ = false;
  double passEnd_ = 0;  // the list's total duration when the pass is done
  bool compoundNow_ = false;

  std::optional<uint32_t> seed_;
  TRandomSource source_;
  std::mt19937 engine_;
};

}  // namespace vocaris
