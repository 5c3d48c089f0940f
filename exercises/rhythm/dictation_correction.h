#pragma once
// Correction of a rhythm dictation: the pupil's written rhythm (the copy) is
// aligned with the dictated one (the model) on runs of equal lengths, and
// every written item is judged for its length, its onset and its start
// against the item before. Only lengths and the note/rest kind count.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/rhythm_packing.h"

namespace vocaris {

struct TCorrectedItem {
  uint8_t Length = 0;       // 0 not decided, 1 equal, 2 shorter, 3 longer, 4 extra
  uint8_t Onset = 0;        // 0 none (extra), 1 on time, 2 early, 3 late
  uint8_t Attack = 0;       // against the item before: 0 none, 1 on time, 2 early, 3 late
  uint8_t Mismatch = 0;     // a note written for a rest, or the reverse
  uint8_t MissedAfter = 0;  // model items left out right after this item
  bool operator==(const TCorrectedItem&) const = default;
};

struct TDictationCorrection {
  static constexpr int Capacity = 100;  // items of each list that are compared
  std::array<TCorrectedItem, Capacity + 1> Items{};  // from 1; place 0 is (1, 1, 1, 0, 0)
  uint8_t EqualCount = 0;
  uint8_t ShortCount = 0;
  uint8_t LongCount = 0;
  uint8_t ExtraCount = 0;
  uint8_t MismatchCount = 0;
  uint8_t WrittenCount = 0;
  uint8_t EqualAfterDifference = 0;  // work counters of the gap comparison
  uint8_t FirstDifference = 0;
  uint8_t MissedBefore = 0;  // model items left out before the first written item
  uint8_t NothingCompared = 0;
  uint8_t Mark = 0;  // filled in by the correction window
};

// model and copy: rhythm lists (items from place 1) with their counts; at
// most 100 items of each are compared. The lists are not changed.
void CorrectDictation(const TSeriesEntryList& model, const TSeriesEntryList& copy, int modelCount,
                      TDictationCorrection& result, int copyCount);

// 1 when a equals b exactly, 2 when a is shorter, 3 when longer.
uint8_t CompareLengths(float a, float b);

// The dictation mark out of 20: a point per written item of the right length
// and kind, one more when the item before it was one too, over 2N - 1.
uint8_t DictationMark(const TDictationCorrection& result, int modelCount, int copyCount);

// The pupil's time signature against the model's: 0 exact, 1 to 9 the kinds
// of near miss, 10 wrong; and the two message numbers to show (the second 0
// when there is none).
struct TTimeSignatureVerdict {
  int Verdict = 10;
  int FirstMessage = 1103;
  int SecondMessage = 1114;
};
TTimeSignatureVerdict CheckTimeSignature(int numerator, int denominator, int modelNumerator,
                                         int modelDenominator);

namespace correction_detail {

// A length and a note/rest kind, from place 1.
struct TCorrectionItem {
  float Length = 0;
  uint8_t Rest = 0;
};
using TCorrectionList = std::vector<TCorrectionItem>;  // place 0 unused

struct TAnchor {
  int Model = 0;  // 1-based starts in the full lists
  int Copy = 0;
  bool operator==(const TAnchor&) const = default;
};
struct TAnchorChain {
  int Score = 0;
  std::vector<TAnchor> Anchors;
  bool operator==(const TAnchorChain&) const = default;
};

// The best chain of anchors: one sweep over the pairs of starts when the
// lengths are whole numbers (as every written value is), else the search of
// every remainder once.
TAnchorChain FindDictationAnchors(const TCorrectionList& model, const TCorrectionList& copy);
// Every remainder searched once, remembered: the reference of the sweep.
TAnchorChain FindDictationAnchorsRemembered(const TCorrectionList& model, const TCorrectionList& copy);
// The same by plain exhaustive recursion, every remainder searched again
// wherever it occurs: the reference the fast search must agree with.
TAnchorChain FindDictationAnchorsExhaustive(const TCorrectionList& model, const TCorrectionList& copy);

}  // namespace correction_detail

}  // namespace vocaris
