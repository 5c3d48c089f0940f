#include "exercises/rhythm/rhythm_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/general_helpers.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {

bool GeneratorIsFinest(uint8_t code) { return code == 6 || code == 12 || code == 18; }

uint8_t GeneratorFinestOfFamily(uint8_t code) { return static_cast<uint8_t>(ValueCodeGroup(code) * 6); }

}  // namespace

TPulsaru::TPulsaru() {
  for (int row = 1; row <= 18; ++row)
    for (int column = 1; column <= 9; ++column) SetCellColumn(row, column);
}

uint32_t TPulsaru::SignatureWord(uint8_t numerator, uint8_t denominator, bool compound) {
  return static_cast<uint32_t>(numerator) | static_cast<uint32_t>(denominator) << 8 |
         static_cast<uint32_t>(compound ? 1 : 0) << 16;
}

void TPulsaru::SetGrid(const TFigureGrid& grid) {
  grid_ = grid;
  for (int row = 1; row <= 18; ++row)
    for (int column = 1; column <= 9; ++column) SetCellColumn(row, column);
}

void TPulsaru::SetCellColumn(int row, int column) {
  if (row < 1 || row > 18 || column < 1 || column > 9) return;
  grid_[row - 1][column - 1].Column = static_cast<uint8_t>(column);
}

void TPulsaru::SetPattern(const TRhythmPattern& pattern) {
  SetGrid(pattern.Grid);
  rests_ = pattern.Rests;
  ties_ = pattern.Ties;
  const TPatternDepths depths = PatternDepths(pattern.Grid);
  keepDepth_ = depths.Keep;
  developDepth_ = depths.Develop;
}

void TPulsaru::SetTimeSignature(uint8_t numerator, uint8_t denominator, bool compound) {
  numerator_ = numerator;
  denominator_ = denominator;
  compound_ = compound;
}

void TPulsaru::Restore(const TSeriesEntryList& block, int count) {
  Clear();
  list_.Items = block;
  list_.Count = static_cast<uint16_t>(std::clamp(count, 0, TRhythmList::Capacity));
}

int TPulsaru::Random(int n) {
  if (n <= 1) return 0;
  if (source_) return std::clamp(source_(n), 0, n - 1);
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

bool TPulsaru::WithinDepth(uint8_t code, const TFamilyDepths& depth) const {
  const uint8_t family = ValueCodeGroup(code);
  return family != 0 && code <= depth[family - 1];
}

namespace {
// The code of the largest plain or dotted value not above a duration; 0
// below a thirty-second. Bars are cut into these: a bar's parts never
// start on a triplet value.
uint8_t LargestBarValue(double duration) {
  uint8_t best = 0;
  for (uint8_t code = 1; code <= 12; ++code) {
    const float value = ValueCodeDuration(code);
    if (value <= duration + 0.01 && (best == 0 || value > ValueCodeDuration(best))) best = code;
  }
  return best;
}
}  // namespace

void TPulsaru::Generate(uint32_t signature) {
  engine_.seed(seed_ ? *seed_
                     : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  list_.Count = 0;
  const auto numerator = static_cast<uint8_t>(signature & 0xFF);
  auto denominator = static_cast<uint8_t>(signature >> 8 & 0xFF);
  compoundNow_ = (signature >> 16 & 0xFF) != 0;
  if (denominator == 0) denominator = 4;
  float beat = static_cast<float>(1536 / denominator);
  if (compoundNow_) beat *= 3;
  // The series ends on its closing note, the downbeat the reading counts
  // out. It is held for a whole bar, so that N bars asked are N complete
  // bars: N - 1 bars of rhythm, then the closing bar (one bar of rhythm and
  // the closing bar when a single bar is asked).
  const int rhythmBars = bars_ >= 2 ? bars_ - 1 : bars_;
  // 8/4 has no single bar value: a pass covers half a bar.
  const int passesPerBar = numerator == 8 && denominator == 4 && !compoundNow_ ? 2 : 1;
  const int passes = rhythmBars * passesPerBar;
  // Every pass covers its bar (or half-bar) exactly. A signature whose main
  // part and remainder do not make its bar (numerators from 16 on, which the
  // main part counts as 4/4) is covered by its largest values.
  const double barLength = DurationFromFraction(numerator, denominator);
  const double passLength = barLength / passesPerBar;
  double passStart = 0;
  for (int pass = 0; pass < passes; ++pass) {
    float remainder = 0;
    uint8_t code = TimeSignatureBeatKind(numerator, denominator, remainder);
    if (passLength > 0 && std::abs(ValueCodeDuration(code) + remainder - passLength) > 0.01) {
      code = LargestBarValue(passLength);
      remainder = static_cast<float>(passLength) - ValueCodeDuration(code);
    }
    passEnd_ = passStart + ValueCodeDuration(code) + remainder;
    fallback_ = code;
    ChooseCell(code, 1);
    for (int part = 0; part < 32 && remainder > 0; ++part) {
      code = LargestBarValue(remainder);
      if (code == 0) break;
      remainder -= ValueCodeDuration(code);
      fallback_ = code;
      ChooseCell(code, 1);
      fallback_ = 0;
    }
    deadEnd_ = false;
    passStart = passEnd_;
  }
  // The closing note (a beat when there is no bar to fill: no metre).
  const float closing = barLength > 0 ? static_cast<float>(barLength) : beat;
  if (AppendItem(closing)) list_.Items[list_.Count].Flag = 0;
}

void TPulsaru::ChooseCell(uint8_t code, uint8_t top) {
  if (deadEnd_ || code < 1 || code > 18) return;
  const auto& row = grid_[code - 1];
  std::array<int, 9> candidates{};
  int n = 0;
  for (int column = 0; column < 9; ++column) {
    const TFigureCell& cell = row[column];
    if (!cell.DevelopMark && !cell.KeepMark) continue;
    candidates[n++] = column;
    if (cell.DevelopMark && code > fallback_) fallback_ = code;
  }

  if (n == 0) {
    if (GeneratorIsFinest(code)) {
      // A dead end: the rest of the pass is skipped. The fallback's value
      // closes it when it fits exactly; otherwise what the pass still lacks
      // is written in the largest values, so that the bar stays whole.
      const double missing = passEnd_ - list_.TotalDuration();
      const float value = ValueCodeDuration(fallback_);
      if (fallback_ != 0 && std::abs(missing - value) < 0.01) {
        AppendValue(value);
      } else {
        float left = static_cast<float>(missing);
        while (left > 0) {
          const uint8_t piece = LargestBarValue(left);
          if (piece == 0) break;
          AppendValue(ValueCodeDuration(piece));
          left -= ValueCodeDuration(piece);
        }
      }
      fallback_ = 0;
      deadEnd_ = true;
      return;
    }
    const bool dotted = ValueCodeGroup(code) == 2;
    if (!dotted || (compoundNow_ && top == 1)) {
      const auto half = static_cast<uint8_t>(code + 1);
      const bool deeper = WithinDepth(half, keepDepth_) || WithinDepth(half, developDepth_);
      for (int k = 0; k < 2; ++k) deeper ? ChooseCell(half, 0) : AppendValue(ValueCodeDuration(half));
    } else {
      const auto third = static_cast<uint8_t>(code - 5);
      const bool deeper = WithinDepth(third, keepDepth_);
      for (int k = 0; k < 3; ++k) deeper ? ChooseCell(third, 0) : AppendValue(ValueCodeDuration(third));
    }
    return;
  }

  // Uniform fills: a whole row of single notes of a deeper value.
  struct TUniformFill {
    int weight;
    float value;
  };
  std::array<TUniformFill, 6> fills{};
  int k = 0;
  for (int i = code + 1; i <= GeneratorFinestOfFamily(code); ++i) {
    const TFigureCell& single = grid_[i - 1][0];
    if (!single.KeepMark) continue;
    fills[k++] = {static_cast<uint8_t>(Round(std::pow(2.0, i - code))), single.Values[0]};
  }

  const int e = Random(n + k) + 1;
  if (e > n) {
    const TUniformFill& fill = fills[e - n - 1];
    for (int w = 0; w < fill.weight; ++w) AppendValue(fill.value);
    return;
  }

  const TFigureCell& cell = row[candidates[e - 1]];
  bool develop = cell.DevelopMark != 0;
  if (cell.DevelopMark && cell.KeepMark) develop = Random(2) == 0;
  if (!develop) {
    for (int j = 1; j <= cell.NoteCount; ++j) AppendCellValue(cell, j);
    return;
  }
  int kept = 0;
  const int d = cell.DevelopNote;
  for (int j = 1; j <= cell.NoteCount; ++j) {
    const float value = cell.Values[j - 1];
    if (d > 0) {
      if (j == d) {
        DevelopNote(code, value, kept);
      } else {
        AppendValue(value);
        ++kept;
      }
    } else if (kept < cell.MarkCount - 1 && cell.NoteMarks[j - 1]) {
      if (Random(2) == 0) {
        DevelopNote(code, value, kept);
      } else {
        AppendCellValue(cell, j);
        ++kept;
      }
    } else {
      DevelopNote(code, value, kept);
    }
  }
}

void TPulsaru::DevelopNote(uint8_t row, float duration, int& kept) {
  float remainder = 0;
  const uint8_t code = LargestValueInDuration(duration, remainder);
  // A note as long as its row's value (a single-note figure marked to
  // develop, which no editor makes) would develop into the same row again,
  // endlessly: it stays as written. Every other development goes to a
  // shorter value, so the walk always ends.
  const bool progress = ValueCodeDuration(code) < ValueCodeDuration(row);
  if (code != 0 && progress && WithinDepth(code, keepDepth_)) {
    ChooseCell(code, 0);
    // A note no single value makes (a double-dotted one, which the value
    // table counts as its dotted value) develops only as far as that value:
    // the rest of it is written in the largest values, so that the bar keeps
    // its length.
    float left = duration - ValueCodeDuration(code);
    while (left > 0.01f && !deadEnd_) {
      const uint8_t piece = LargestBarValue(left);
      const float value = piece == 0 ? left : ValueCodeDuration(piece);
      AppendValue(value);
      left -= value;
    }
  } else {
    AppendValue(duration);
    ++kept;
  }
}

bool TPulsaru::AppendItem(float duration) {
  // The list ends at 300 items: further values are dropped and the list stays
  // whole.
  if (!list_.Append(duration, false)) return false;
  return true;
}

void TPulsaru::ApplyRestRule(TSeriesEntry& item, bool cellValue) {
  float remainder = 0;
  const uint8_t code = LargestValueInShortDuration(item.Value, remainder);
  const uint8_t rule = code == 0 ? 0 : rests_[code - 1];
  const int place = list_.Count;
  bool rest = false;
  if (rule == 2) {
    rest = !(cellValue && place == 1);
  } else if (rule == 1) {
    rest = Random(2) == 1;
    if (rest && cellValue) {
      const bool first = place == 1;
      const bool afterSameRest =
          place > 1 && list_.Items[place - 1].Value == item.Value && list_.Items[place - 1].Flag == 1;
      if (first || afterSameRest) rest = false;
    }
  }
  item.Flag = rest ? 1 : 0;
}

void TPulsaru::MergeRests() {
  const int count = list_.Count;
  if (count > 1 && list_.Items[count].Flag == 1 && list_.Items[count - 1].Flag == 1) {
    list_.Items[count - 1].Value += list_.Items[count].Value;
    list_.Items[count] = {};
    list_.Count = static_cast<uint16_t>(count - 1);
  }
}

void TPulsaru::AppendValue(float duration) {
  if (!AppendItem(duration)) return;
  ApplyRestRule(list_.Items[list_.Count], false);
  MergeRests();
}

void TPulsaru::AppendCellValue(const TFigureCell& cell, int j) {
  if (j < 1 || j > 3) return;
  const float value = cell.Values[j - 1];
  const bool tieFlag = cell.Column >= 1 && cell.Column <= 9 && ties_[cell.Column - 1] != 0;
  if (tieFlag && j == 1 && list_.Count > 1 && Random(3) < 2) {
    list_.Items[list_.Count].Value += value;
  } else if (!AppendItem(value)) {
    return;
  }
  ApplyRestRule(list_.Items[list_.Count], true);
  MergeRests();
}

}  // namespace vocaris
