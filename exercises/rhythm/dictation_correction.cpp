#include "exercises/rhythm/dictation_correction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "foundation/numbers.h"

namespace vocaris {

using namespace correction_detail;

namespace {

// ---------------------------------------------------------------------------
// Anchors: runs of consecutive items of exactly equal lengths in both lists.

// Run length of equal lengths from model item i and copy item j, for every
// pair; a remainder's runs are those of the full lists (they share the ends).
class TCorrectionRuns {
 public:
  TCorrectionRuns(const TCorrectionList& model, const TCorrectionList& copy)
      : m_(static_cast<int>(model.size()) - 1), c_(static_cast<int>(copy.size()) - 1),
        runs_(static_cast<std::size_t>((m_ + 2) * (c_ + 2)), 0) {
    for (int i = m_; i >= 1; --i)
      for (int j = c_; j >= 1; --j)
        if (model[i].Length == copy[j].Length) runs_[Index(i, j)] = 1 + runs_[Index(i + 1, j + 1)];
  }
  int operator()(int i, int j) const { return runs_[Index(i, j)]; }

 private:
  std::size_t Index(int i, int j) const { return static_cast<std::size_t>(i * (c_ + 2) + j); }
  int m_, c_;
  std::vector<int> runs_;
};

// Onsets of a remainder taken as a fresh list: sums from its first item.
std::vector<float> CorrectionOnsets(const TCorrectionList& list, int from) {
  std::vector<float> onsets(list.size(), 0.0f);
  float sum = 0;
  for (int i = from; i < static_cast<int>(list.size()); ++i) {
    onsets[i] = sum;
    sum += list[i].Length;
  }
  return onsets;
}

// The best chain of the remainder starting at model item a and copy item b,
// as its first anchor and the remainder its tail continues with.
struct TChainNode {
  int Score = 0;
  int Count = 0;  // anchors
  TAnchor First;
  int NextModel = 0, NextCopy = 0;  // 0: no tail
};

// Searches every pair of starts of a remainder; `tail` gives the best chain
// of a further remainder (memoised or searched again).
template <class TailFn>
TChainNode SearchCorrectionRemainder(const TCorrectionList& model, const TCorrectionList& copy,
                                     const TCorrectionRuns& runs, int a, int b, TailFn&& tail) {
  const int m = static_cast<int>(model.size()) - 1;
  const int c = static_cast<int>(copy.size()) - 1;
  const std::vector<float> modelOnsets = CorrectionOnsets(model, a);
  const std::vector<float> copyOnsets = CorrectionOnsets(copy, b);
  TChainNode best;
  for (int i = a; i <= m - 1; ++i) {
    for (int j = b; j <= c - 1; ++j) {
      const int run = runs(i, j);
      int score = -2 + 2 * run + (modelOnsets[i] == copyOnsets[j] ? run : 0);
      if (score < 2) continue;
      TChainNode candidate{score, 1, {i, j}, 0, 0};
      const int restModel = i + run, restCopy = j + run;
      if (m - restModel + 1 > 1 && c - restCopy + 1 > 1) {
        const TChainNode next = tail(restModel, restCopy);
        if (next.Count > 0) {
          candidate.Score += next.Score;
          candidate.Count += next.Count;
          candidate.NextModel = restModel;
          candidate.NextCopy = restCopy;
        }
      }
      if (candidate.Score > best.Score || (candidate.Score == best.Score && candidate.Count < best.Count))
        best = candidate;
    }
  }
  return best;
}

template <class NodeFn>
TAnchorChain CorrectionChainFrom(const TChainNode& top, NodeFn&& node) {
  TAnchorChain chain;
  if (top.Count == 0) return chain;
  chain.Score = top.Score;
  TChainNode at = top;
  for (;;) {
    chain.Anchors.push_back(at.First);
    if (at.NextModel == 0) break;
    at = node(at.NextModel, at.NextCopy);
  }
  return chain;
}

// Lengths whole and positive, small enough that every sum of a list is exact
// in single precision: onsets of remainders then compare as differences of
// the full lists' onsets.
bool CorrectionLengthsWhole(const TCorrectionList& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    const float v = list[i].Length;
    if (!(v >= 1 && v <= 65536) || v != std::floor(v)) return false;
  }
  return list.size() <= 200;
}

// The best chain of every remainder in one sweep over the pairs of starts.
// A candidate anchor at (i, j) is worth the same to every remainder that
// contains it, except for its onset bonus, which it earns in the remainders
// whose starts lie at the same offset between the two lists' onsets: those
// starts and the anchor lie on one rising line of pairs (lengths are
// positive), so the bonus is carried along that line, and the rest by a plain
// suffix best. Ties are settled as the search settles them: the higher score,
// then the fewer anchors, then the first pair in (model, copy) order.
TAnchorChain FindDictationAnchorsSweep(const TCorrectionList& model, const TCorrectionList& copy) {
  const int m = static_cast<int>(model.size()) - 1;
  const int c = static_cast<int>(copy.size()) - 1;
  const TCorrectionRuns runs(model, copy);
  std::vector<int64_t> modelOnset(static_cast<std::size_t>(m + 1), 0), copyOnset(static_cast<std::size_t>(c + 1), 0);
  for (int i = 1; i < m; ++i) modelOnset[i + 1] = modelOnset[i] + static_cast<int64_t>(model[i].Length);
  for (int j = 1; j < c; ++j) copyOnset[j + 1] = copyOnset[j] + static_cast<int64_t>(copy[j].Length);

  struct TPick {
    int Score = 0, Count = 0, Model = 0, Copy = 0;  // Count 0: none
  };
  // True when a wins over b; of equal picks the earlier pair wins.
  auto better = [](const TPick& a, const TPick& b) {
    if (a.Count == 0 || b.Count == 0) return b.Count == 0 && a.Count > 0;
    if (a.Score != b.Score) return a.Score > b.Score;
    if (a.Count != b.Count) return a.Count < b.Count;
    return std::tie(a.Model, a.Copy) < std::tie(b.Model, b.Copy);
  };
  const int w = c + 1;
  auto at = [w](int i, int j) { return static_cast<std::size_t>(i * w + j); };
  const std::size_t cells = static_cast<std::size_t>((m + 1) * w);
  std::vector<TChainNode> anchor(cells);  // the candidate at (i, j) with its tail, without the bonus
  std::vector<TChainNode> best(cells);    // the best chain of the remainder starting at (i, j)
  std::vector<TPick> plain(cells), line(cells);  // suffix best without the bonus; along the line, with it
  std::unordered_map<int64_t, int> lineNext;       // offset -> the nearest later pair's cell
  for (int i = m - 1; i >= 1; --i) {
    TPick rowBest;
    for (int j = c - 1; j >= 1; --j) {
      const int run = runs(i, j);
      TChainNode& cand = anchor[at(i, j)];
      TPick mine, withBonus;
      if (run >= 2) {
        cand = {2 * run - 2, 1, {i, j}, 0, 0};
        const int restModel = i + run, restCopy = j + run;
        if (restModel < m && restCopy < c) {
          const TChainNode& next = best[at(restModel, restCopy)];
          if (next.Count > 0) {
            cand.Score += next.Score;
            cand.Count += next.Count;
            cand.NextModel = restModel;
            cand.NextCopy = restCopy;
          }
        }
        mine = {cand.Score, cand.Count, i, j};
        withBonus = {cand.Score + run, cand.Count, i, j};
      }
      if (better(mine, rowBest)) rowBest = mine;
      const TPick below = i + 1 < m ? plain[at(i + 1, j)] : TPick{};
      plain[at(i, j)] = better(below, rowBest) ? below : rowBest;
      TPick onLine;
      if (const auto later = lineNext.find(modelOnset[i] - copyOnset[j]); later != lineNext.end())
        onLine = line[static_cast<std::size_t>(later->second)];
      line[at(i, j)] = better(onLine, withBonus) ? onLine : withBonus;
    }
    for (int j = c - 1; j >= 1; --j) {
      lineNext[modelOnset[i] - copyOnset[j]] = static_cast<int>(at(i, j));
      const TPick& a = plain[at(i, j)];
      const TPick& b = line[at(i, j)];
      const TPick& pick = better(b, a) ? b : a;
      if (pick.Count == 0) continue;
      const TChainNode& chosen = anchor[at(pick.Model, pick.Copy)];
      best[at(i, j)] = {pick.Score, pick.Count, chosen.First, chosen.NextModel, chosen.NextCopy};
    }
  }
  return CorrectionChainFrom(best[at(1, 1)], [&](int i, int j) { return best[at(i, j)]; });
}

}  // namespace

namespace correction_detail {

TAnchorChain FindDictationAnchors(const TCorrectionList& model, const TCorrectionList& copy) {
  const int m = static_cast<int>(model.size()) - 1;
  const int c = static_cast<int>(copy.size()) - 1;
  if (m < 2 || c < 2) return {};
  if (CorrectionLengthsWhole(model) && CorrectionLengthsWhole(copy)) return FindDictationAnchorsSweep(model, copy);
  return FindDictationAnchorsRemembered(model, copy);
}

TAnchorChain FindDictationAnchorsRemembered(const TCorrectionList& model, const TCorrectionList& copy) {
  const int m = static_cast<int>(model.size()) - 1;
  const int c = static_cast<int>(copy.size()) - 1;
  if (m < 2 || c < 2) return {};
  const TCorrectionRuns runs(model, copy);
  // A remainder's best chain depends on its two starts only: search each once.
  std::vector<std::optional<TChainNode>> memo(static_cast<std::size_t>((m + 2) * (c + 2)));
  std::function<TChainNode(int, int)> solve = [&](int a, int b) -> TChainNode {
    std::optional<TChainNode>& slot = memo[static_cast<std::size_t>(a * (c + 2) + b)];
    if (!slot) slot = SearchCorrectionRemainder(model, copy, runs, a, b, solve);
    return *slot;
  };
  return CorrectionChainFrom(solve(1, 1), solve);
}

TAnchorChain FindDictationAnchorsExhaustive(const TCorrectionList& model, const TCorrectionList& copy) {
  const int m = static_cast<int>(model.size()) - 1;
  const int c = static_cast<int>(copy.size()) - 1;
  if (m < 2 || c < 2) return {};
  const TCorrectionRuns runs(model, copy);
  std::function<TChainNode(int, int)> solve = [&](int a, int b) -> TChainNode {
    return SearchCorrectionRemainder(model, copy, runs, a, b, solve);
  };
  return CorrectionChainFrom(solve(1, 1), solve);
}

}  // namespace correction_detail

uint8_t CompareLengths(float a, float b) {
  if (a - b == 0) return 1;
  return a < b ? 2 : 3;
}

namespace {

uint8_t CorrectionOnsetFromShift(float shift) {
  if (shift == 0) return 1;
  return shift > 0 ? 3 : 2;
}

// Start of an item against the item before: the lengths before it, written
// and dictated.
uint8_t CorrectionAttack(float written, float model) {
  if (written - model == 0) return 1;
  return written > model ? 3 : 2;
}

bool CorrectionIsMatched(const TCorrectedItem& item) { return item.Length >= 1 && item.Length <= 3; }

struct TPosition {
  std::vector<TCorrectedItem> Items;  // from 1
  int Equal = 0;
  int MissedBefore = 0;
};

class TDictationCorrector {
 public:
  TDictationCorrector(const TCorrectionList& model, const TCorrectionList& copy, TDictationCorrection& result)
      : model_(model), copy_(copy), m_(static_cast<int>(model.size()) - 1), c_(static_cast<int>(copy.size()) - 1),
        r_(result) {}

  void Run();

 private:
  float ModelLength(int i) const { return i >= 1 && i <= m_ ? model_[i].Length : 0.0f; }
  float CopyLength(int j) const { return j >= 1 && j <= c_ ? copy_[j].Length : 0.0f; }
  uint8_t Kinds(int copyItem, int modelItem) const {
    if (modelItem < 1 || modelItem > m_ || copyItem < 1 || copyItem > c_) return 0;
    return (copy_[copyItem].Rest != 0) != (model_[modelItem].Rest != 0) ? 1 : 0;
  }
  float ModelSum(int from, int to) const {
    float sum = 0;
    for (int i = from; i <= to; ++i) sum += ModelLength(i);
    return sum;
  }
  float CopySum(int from, int to) const {
    float sum = 0;
    for (int j = from; j <= to; ++j) sum += CopyLength(j);
    return sum;
  }
  static void MakeExtra(TCorrectedItem& item) { item = {4, 0, 0, 0, 0}; }

  std::vector<TCorrectedItem> CompareGap(int m0, int gm, int c0, int gc, float shift) const;
  void TakeGap(int m0, int gm, int c0, int gc, float& shift);
  void TakeGapEntries(const std::vector<TCorrectedItem>& entries, int c0, int gm);
  void AfterLastAnchor(int m, int c, float shift);
  void FinalPass();
  void WithoutAnchors();
  TPosition ByPosition(int a, int b, float shift);

  const TCorrectionList& model_;
  const TCorrectionList& copy_;
  int m_, c_;
  TDictationCorrection& r_;
  std::map<std::tuple<int, int, uint32_t>, TPosition> positions_;
};

// Pairs written and dictated items of a gap whose onsets in the gap are
// equal, each with the model items left out after it; then judges the
// written items of the gap. Entries from 1.
std::vector<TCorrectedItem> TDictationCorrector::CompareGap(int m0, int gm, int c0, int gc, float shift) const {
  std::vector<TCorrectedItem> entries(static_cast<std::size_t>(gc + 1));
  auto mod = [&](int i) { return ModelLength(m0 + i - 1); };
  auto cop = [&](int j) { return CopyLength(c0 + j - 1); };
  auto kinds = [&](int j, int i) { return Kinds(c0 + j - 1, m0 + i - 1); };

  struct TOnsetPair {
    int Written, Model, Left;
  };
  std::vector<TOnsetPair> pairs;
  {
    int i = 1, j = 1;
    float modelSum = 0, copySum = 0;
    while (i <= gm && j <= gc) {
      if (copySum == modelSum) {
        pairs.push_back({j, i, 0});
        copySum += cop(j++);
        modelSum += mod(i++);
      } else if (copySum < modelSum) {
        copySum += cop(j++);
      } else {
        if (!pairs.empty() && pairs.back().Written == j - 1) ++pairs.back().Left;
        modelSum += mod(i++);
      }
    }
    if (!pairs.empty() && pairs.back().Written == gc) pairs.back().Left = gm - pairs.back().Model;
  }
  for (const TOnsetPair& p : pairs) entries[p.Written].Onset = 1;
  if (!pairs.empty() && pairs.front().Written == 1 && pairs.front().Model == 1) entries[1].Attack = 1;

  const bool allPaired = static_cast<int>(pairs.size()) == gc;
  if (allPaired && gc == gm) {
    for (int j = 1; j <= gc; ++j)
      entries[j] = {CompareLengths(cop(j), mod(j)), CorrectionOnsetFromShift(shift), entries[j].Attack, kinds(j, j), 0};
    return entries;
  }
  if (allPaired && gc < gm) {
    for (const TOnsetPair& p : pairs) {
      int target = p.Model;
      int left = p.Left;
      // A written item that differs from the model item at its onset but equals
      // the next one, left out, is taken for that one; the skipped item counts
      // as left out after the written item before.
      if (left > 0 && p.Written > 1 && p.Model + 1 <= gm && cop(p.Written) != mod(p.Model) &&
          cop(p.Written) == mod(p.Model + 1) && kinds(p.Written, p.Model + 1) == 0) {
        ++target;
        --left;
        ++entries[p.Written - 1].MissedAfter;
      }
      TCorrectedItem& e = entries[p.Written];
      e = {CompareLengths(cop(p.Written), mod(target)), CorrectionOnsetFromShift(shift), 1, kinds(p.Written, target),
           static_cast<uint8_t>(e.MissedAfter + left)};
    }
    return entries;
  }

  // Walk the written items against the model items and the pairs.
  const float lastWritten = cop(gc), lastModel = mod(gm);
  std::size_t next = 0;  // the next pair
  int mi = 1;
  int lastKept = 0;
  float s = shift;
  for (int j = 1; j <= gc; ++j) {
    const float w = cop(j);
    TCorrectedItem& e = entries[j];
    if (next < pairs.size() && pairs[next].Written == j) {
      const TOnsetPair& p = pairs[next++];
      e = {CompareLengths(w, mod(p.Model)), 1, 0, kinds(j, p.Model), static_cast<uint8_t>(p.Left)};
      s += w - mod(p.Model);
      mi = p.Model + 1 + p.Left;
      lastKept = j;
      continue;
    }
    const bool pairAhead = next < pairs.size() && pairs[next].Model > mi;
    const bool enough = gc - j >= gm - mi;
    const bool extra = mi > gm || (w < lastWritten && lastWritten <= lastModel) ||
                       (w > lastWritten && lastWritten >= lastModel) ||
                       (next < pairs.size() && pairs[next].Model == mi);
    if (mi <= gm && ((pairAhead && enough) || !extra)) {
      const float before = lastKept >= 1 ? CopySum(c0 + lastKept - 1, c0 + j - 2) : 0.0f;
      const uint8_t attack = mi >= 2 && lastKept >= 1 ? CorrectionAttack(before, mod(mi - 1)) : 1;
      e = {CompareLengths(w, mod(mi)), static_cast<uint8_t>(s == 0 ? 1 : CorrectionOnsetFromShift(s)), attack,
           kinds(j, mi), 0};
      s += w - mod(mi);
      ++mi;
      lastKept = j;
    } else {
      MakeExtra(e);
      s += w;
    }
  }
  return entries;
}

// Judges the written items c0.. of a gap between anchors (or before the
// first) against its model items m0.., and moves the shift past it.
void TDictationCorrector::TakeGap(int m0, int gm, int c0, int gc, float& shift) {
  if (gc == 0 && gm == 0) return;
  if (gm == 0) {
    for (int j = c0; j < c0 + gc; ++j) {
      MakeExtra(r_.Items[j]);
      shift += CopyLength(j);
    }
    return;
  }
  if (gc == 0) {
    if (c0 - 1 >= 1) {
      r_.Items[c0 - 1].MissedAfter = static_cast<uint8_t>(r_.Items[c0 - 1].MissedAfter + gm);
    } else {
      r_.MissedBefore = static_cast<uint8_t>(r_.MissedBefore + gm);
    }
    shift -= ModelSum(m0, m0 + gm - 1);
    return;
  }
  if (gm == 1 && gc == 1) {
    r_.Items[c0] = {CompareLengths(CopyLength(c0), ModelLength(m0)), CorrectionOnsetFromShift(shift), 1,
                    Kinds(c0, m0), 0};
    shift += CopyLength(c0) - ModelLength(m0);
    return;
  }
  if (gc == 1) {
    // One written item for several model items: the first model item, unless
    // a later one fits it better.
    const float w = CopyLength(c0);
    const bool writtenRest = copy_[c0].Rest != 0;
    int winner = 0;
    for (int t = gm; t >= 2; --t) {
      const int i = m0 + t - 1;
      const bool sameKind = (model_[i].Rest != 0) == writtenRest;
      const bool firstOtherKind = (model_[m0].Rest != 0) != writtenRest;
      if (ModelLength(i) == w || (sameKind && firstOtherKind)) winner = t;
    }
    TCorrectedItem& e = r_.Items[c0];
    if (winner == 0) {
      e = {CompareLengths(w, ModelLength(m0)), CorrectionOnsetFromShift(shift), 1, Kinds(c0, m0),
           static_cast<uint8_t>(gm - 1)};
    } else {
      const int i = m0 + winner - 1;
      e = {CompareLengths(w, ModelLength(i)), CorrectionOnsetFromShift(shift - ModelSum(m0, i - 1)), 2, Kinds(c0, i),
           static_cast<uint8_t>(gm - winner)};
      if (c0 - 1 >= 1) {
        r_.Items[c0 - 1].MissedAfter = static_cast<uint8_t>(r_.Items[c0 - 1].MissedAfter + winner - 1);
      } else {
        r_.MissedBefore = static_cast<uint8_t>(r_.MissedBefore + winner - 1);
      }
    }
    shift += w - ModelSum(m0, m0 + gm - 1);
    return;
  }
  if (gm == 1) {
    // Several written items for one model item: one is taken, the others are
    // extra. An item of exactly its length wins (of its kind first); else the
    // longest, of the model's kind when the last written item is not.
    const float target = ModelLength(m0);
    const bool modelRest = model_[m0].Rest != 0;
    const bool lastOtherKind = (copy_[c0 + gc - 1].Rest != 0) != modelRest;
    int taken = 0;
    for (int pass = 0; pass < 2 && taken == 0; ++pass)
      for (int j = c0; j < c0 + gc && taken == 0; ++j)
        if (CopyLength(j) == target && (pass == 1 || (copy_[j].Rest != 0) == modelRest)) taken = j;
    if (taken == 0) {
      for (int j = c0; j < c0 + gc; ++j) {
        if (lastOtherKind && (copy_[j].Rest != 0) != modelRest) continue;
        if (taken == 0 || CopyLength(j) > CopyLength(taken)) taken = j;
      }
    }
    if (taken == 0) taken = c0 + gc - 1;
    for (int j = c0; j < c0 + gc; ++j) {
      if (j != taken) {
        MakeExtra(r_.Items[j]);
        continue;
      }
      const float before = CopySum(c0, j - 1);
      r_.Items[j] = {CompareLengths(CopyLength(j), target), CorrectionOnsetFromShift(shift + before),
                     CorrectionAttack(CopyLength(j - 1), ModelLength(m0 - 1)), Kinds(j, m0), 0};
    }
    shift += CopySum(c0, c0 + gc - 1) - target;
    return;
  }
  TakeGapEntries(CompareGap(m0, gm, c0, gc, shift), c0, gm);
  shift += CopySum(c0, c0 + gc - 1) - ModelSum(m0, m0 + gm - 1);
}

// Takes a gap comparison's entries for the written items from c0; model
// items of the gap that no entry accounts for are left out after its last
// item, so that every model item is either matched or counted missing.
void TDictationCorrector::TakeGapEntries(const std::vector<TCorrectedItem>& entries, int c0, int gm) {
  const int gc = static_cast<int>(entries.size()) - 1;
  int accounted = 0;
  for (int k = 1; k <= gc; ++k) {
    r_.Items[c0 + k - 1] = entries[k];
    if (CorrectionIsMatched(entries[k])) ++accounted;
    accounted += entries[k].MissedAfter;
  }
  if (accounted < gm) {
    TCorrectedItem& last = r_.Items[c0 + gc - 1];
    last.MissedAfter = static_cast<uint8_t>(last.MissedAfter + gm - accounted);
  }
}

void TDictationCorrector::AfterLastAnchor(int m, int c, float shift) {
  if (c > c_) {
    if (m <= m_) r_.Items[c_].MissedAfter = static_cast<uint8_t>(r_.Items[c_].MissedAfter + m_ - m + 1);
    return;
  }
  if (m > m_) {
    for (int j = c; j <= c_; ++j) MakeExtra(r_.Items[j]);
    return;
  }
  if (c == c_) {
    TCorrectedItem& e = r_.Items[c];
    const float w = CopyLength(c);
    int found = 0;
    for (int t = m_; t >= m; --t)
      if (ModelLength(t) == w) found = t;
    if (found != 0) {
      if (c - 1 >= 1) r_.Items[c - 1].MissedAfter = static_cast<uint8_t>(r_.Items[c - 1].MissedAfter + found - m);
      e = {1, CorrectionOnsetFromShift(shift - ModelSum(m, found - 1)), static_cast<uint8_t>(found > m ? 2 : 1),
           Kinds(c, found), static_cast<uint8_t>(m_ - found)};
    } else {
      e = {static_cast<uint8_t>(w >= ModelLength(m) ? 3 : 2), CorrectionOnsetFromShift(shift), 1, Kinds(c, m),
           static_cast<uint8_t>(m_ - m)};
    }
    return;
  }
  const int gm = m_ - m + 1, gc = c_ - c + 1;
  std::vector<TCorrectedItem> entries = CompareGap(m, gm, c, gc, shift);
  const bool anyExtra = std::any_of(entries.begin() + 1, entries.end(), [](const auto& e) { return e.Length == 4; });
  if (gm > gc && anyExtra) {
    // More model items than written ones: judge place by place instead.
    for (int k = 1; k <= gc; ++k) {
      if (entries[k].Length == 1) continue;
      entries[k] = {CompareLengths(CopyLength(c + k - 1), ModelLength(m + k - 1)), entries[k].Onset,
                    static_cast<uint8_t>(k == 1 ? entries[k].Attack : 0), Kinds(c + k - 1, m + k - 1), 0};
    }
  }
  TakeGapEntries(entries, c, gm);
}

void TDictationCorrector::FinalPass() {
  const int n = c_;
  auto& items = r_.Items;
  // Totals, kinds and each item's start against the item before.
  int j = 1 + r_.MissedBefore;
  for (int k = 1; k <= n; ++k) {
    TCorrectedItem& it = items[k];
    if (CorrectionIsMatched(it)) {
      it.Mismatch = j <= m_ ? Kinds(k, j) : it.Mismatch;
    } else {
      it.Mismatch = 0;  // an extra item has no model item to differ from
    }
    TCorrectedItem* next = k < n ? &items[k + 1] : nullptr;
    switch (it.Length) {
      case 1:
        ++r_.EqualCount;
        if (next) next->Attack = it.MissedAfter > 0 ? 2 : 1;
        j += 1 + it.MissedAfter;
        break;
      case 2:
        ++r_.ShortCount;
        if (next) next->Attack = 2;
        j += 1 + it.MissedAfter;
        break;
      case 3:
        ++r_.LongCount;
        if (next && it.MissedAfter == 0) next->Attack = 3;
        j += 1 + it.MissedAfter;
        break;
      default:
        ++r_.ExtraCount;
        if (next) next->Attack = j - 1 >= 1 ? CorrectionAttack(CopyLength(k), ModelLength(j - 1)) : 3;
        it.Attack = 0;
        j += it.MissedAfter;
        break;
    }
    if (it.Mismatch) ++r_.MismatchCount;
    ++r_.WrittenCount;
  }

  // Time line: each matched item's onset against the model's, following the
  // alignment (its model item and the items left out).
  float modelTime = ModelSum(1, r_.MissedBefore);
  float writtenTime = 0;
  int modelItem = 1 + r_.MissedBefore;
  for (int k = 1; k <= n; ++k) {
    TCorrectedItem& it = items[k];
    if (CorrectionIsMatched(it)) {
      it.Onset = modelTime == writtenTime ? 1 : (modelTime > writtenTime ? 2 : 3);
      modelTime += ModelLength(modelItem++);
    } else {
      it.Onset = 0;
    }
    writtenTime += CopyLength(k);
    modelTime += ModelSum(modelItem, modelItem + it.MissedAfter - 1);
    modelItem += it.MissedAfter;
    if (k >= 2) {
      const TCorrectedItem& before = items[k - 1];
      const bool beforeExtra = !CorrectionIsMatched(before);
      if (it.Attack == 1 && ((!beforeExtra && before.Onset != 0) || before.Length == 1 || it.Onset == 1))
        it.Attack = 0;
      if (it.Attack == 2 && it.Onset == 2 && before.Length == 1 && before.MissedAfter == 0) it.Attack = 0;
    }
  }
}

// Compares the lists item by item from model item a and copy item b, and
// tries to re-synchronise after the first difference; keeps the result with
// the most equal items.
TPosition TDictationCorrector::ByPosition(int a, int b, float shift) {
  const auto key = std::make_tuple(a, b, std::bit_cast<uint32_t>(shift));
  if (const auto found = positions_.find(key); found != positions_.end()) return found->second;

  const int mn = m_ - a + 1, cn = c_ - b + 1;
  TPosition plain;
  plain.Items.assign(static_cast<std::size_t>(cn + 1), TCorrectedItem{});
  const int n = std::min(mn, cn);
  int firstDifference = 0;
  float modelOnset = 0, writtenOnset = 0;
  for (int i = 1; i <= n; ++i) {
    const float mo = modelOnset, wo = writtenOnset + shift;
    TCorrectedItem& e = plain.Items[i];
    e = {CompareLengths(CopyLength(b + i - 1), ModelLength(a + i - 1)),
         static_cast<uint8_t>(mo == wo ? 1 : (mo > wo ? 2 : 3)), 0, Kinds(b + i - 1, a + i - 1), 0};
    if (e.Length == 1) {
      ++plain.Equal;
    } else if (firstDifference == 0) {
      firstDifference = i;
    }
    modelOnset += ModelLength(a + i - 1);
    writtenOnset += CopyLength(b + i - 1);
  }
  for (int i = n + 1; i <= cn; ++i) MakeExtra(plain.Items[i]);
  if (mn > cn) plain.Items[cn].MissedAfter = static_cast<uint8_t>(mn - cn);

  TPosition best = plain;
  if (plain.Equal < n) {
    TPosition gap;
    gap.Items = CompareGap(a, mn, b, cn, shift);
    gap.Equal = static_cast<int>(
        std::count_if(gap.Items.begin() + 1, gap.Items.end(), [](const auto& e) { return e.Length == 1; }));
    if (gap.Equal > best.Equal) best = gap;

    if (firstDifference >= 1 && firstDifference < cn && cn >= 2) {
      // The written item at the first difference taken as extra; the rest
      // compared from the model item it stood for.
      const int restModel = mn - firstDifference + 1, restCopy = cn - firstDifference;
      // A remainder outside its list is not compared (that branch is skipped).
      if (restModel >= 1 && restModel <= mn && restCopy >= 1 && restCopy <= cn) {
        const float restShift =
            shift + CopySum(b, b + firstDifference - 1) - ModelSum(a, a + firstDifference - 2);
        const TPosition rest = ByPosition(a + firstDifference - 1, b + firstDifference, restShift);
        if (firstDifference - 1 + rest.Equal > best.Equal) {
          TPosition joined;
          joined.Items.assign(plain.Items.begin(), plain.Items.begin() + firstDifference);
          TCorrectedItem extra{4, 0, 0, 0, static_cast<uint8_t>(rest.MissedBefore)};
          joined.Items.push_back(extra);
          joined.Items.insert(joined.Items.end(), rest.Items.begin() + 1, rest.Items.end());
          joined.Equal = firstDifference - 1 + rest.Equal;
          best = joined;
        }
      }
    }
    if (firstDifference == 1) {
      // The model start whose run of equal lengths with the copy's start is
      // the longest (the first such).
      int bestStart = 0, bestRun = 0;
      for (int s = a; s <= m_; ++s) {
        int run = 0;
        while (s + run <= m_ && b + run <= c_ && ModelLength(s + run) == CopyLength(b + run)) ++run;
        if (run > bestRun) {
          bestRun = run;
          bestStart = s;
        }
        if (s + run > m_ || b + run > c_) break;  // a run to the end cannot be beaten
      }
      if (bestStart > a && bestRun > plain.Equal) {
        TPosition later = ByPosition(bestStart, b, shift - ModelSum(a, bestStart - 1));
        later.MissedBefore += bestStart - a;
        if (later.Equal > best.Equal) best = later;
      }
    }
  }
  positions_.emplace(key, best);
  return best;
}

void TDictationCorrector::WithoutAnchors() {
  if (c_ > m_ + 6) {
    r_.NothingCompared = 1;
    return;
  }
  const TPosition best = ByPosition(1, 1, 0);
  r_.MissedBefore = static_cast<uint8_t>(best.MissedBefore);
  for (int k = 1; k <= c_; ++k) r_.Items[k] = best.Items[k];
  r_.Items[0] = {1, 1, 1, 0, 0};
  r_.Items[1].Attack = r_.MissedBefore > 0 ? 2 : 1;

  const int n = c_;
  auto& items = r_.Items;
  for (int k = 1; k <= n; ++k) {
    TCorrectedItem& it = items[k];
    if (!CorrectionIsMatched(it)) {
      it.Mismatch = 0;
      it.Onset = 0;
    }
    TCorrectedItem* next = k < n ? &items[k + 1] : nullptr;
    switch (it.Length) {
      case 1:
        ++r_.EqualCount;
        if (next) next->Attack = it.MissedAfter > 0 ? 2 : 1;
        break;
      case 2:
        ++r_.ShortCount;
        if (next) next->Attack = 2;
        break;
      case 3:
        ++r_.LongCount;
        if (next && it.MissedAfter == 0) next->Attack = 3;
        break;
      default:
        ++r_.ExtraCount;
        if (next) next->Attack = it.Attack != 1 ? 1 : 3;
        it.Attack = 0;
        break;
    }
    if (it.Mismatch) ++r_.MismatchCount;
    ++r_.WrittenCount;
  }
  for (int k = 2; k <= n; ++k) {
    TCorrectedItem& it = items[k];
    const TCorrectedItem& before = items[k - 1];
    if (it.Attack == 1 && ((before.Onset == 1 && CorrectionIsMatched(before)) || before.Length == 1)) it.Attack = 0;
    if (it.Attack == 2 && it.Onset == 2 && before.Length == 1 && before.MissedAfter == 0) it.Attack = 0;
  }
}

void TDictationCorrector::Run() {
  const TAnchorChain chain = FindDictationAnchors(model_, copy_);
  if (chain.Anchors.empty()) {
    WithoutAnchors();
    return;
  }
  r_.Items[0] = {1, 1, 1, 0, 0};
  const TAnchor first = chain.Anchors.front();
  float shift = 0;
  if (first.Copy == 1 && first.Model > 1) {
    r_.MissedBefore = static_cast<uint8_t>(first.Model - 1);
    shift = -ModelSum(1, first.Model - 1);
    r_.Items[1].Attack = 2;
  } else {
    r_.Items[1].Attack = 1;
  }
  if (first.Model == 1 && first.Copy > 1) {
    for (int j = 1; j < first.Copy; ++j) {
      MakeExtra(r_.Items[j]);
      shift += CopyLength(j);
    }
    r_.Items[first.Copy].Attack = 3;
  } else if (first.Model > 1 && first.Copy > 1) {
    const int gm = first.Model - 1, gc = first.Copy - 1;
    TakeGapEntries(CompareGap(1, gm, 1, gc, 0), 1, gm);
    shift = CopySum(1, gc) - ModelSum(1, gm);
  }

  int m = 0, c = 0;
  for (std::size_t k = 0; k < chain.Anchors.size(); ++k) {
    const TAnchor anchor = chain.Anchors[k];
    if (k > 0) TakeGap(m, anchor.Model - m, c, anchor.Copy - c, shift);
    m = anchor.Model;
    c = anchor.Copy;
    while (m <= m_ && c <= c_ && ModelLength(m) == CopyLength(c) && CopyLength(c) > 0) {
      TCorrectedItem& e = r_.Items[c];
      e.Length = 1;
      e.Onset = CorrectionOnsetFromShift(shift);
      e.MissedAfter = 0;
      if (c != 1) e.Attack = 0;
      ++m;
      ++c;
    }
  }
  AfterLastAnchor(m, c, shift);
  FinalPass();
}

TCorrectionList CorrectionListOf(const TSeriesEntryList& entries, int count) {
  const int n = std::clamp(count, 0, TDictationCorrection::Capacity);
  TCorrectionList list(static_cast<std::size_t>(n + 1));
  for (int i = 1; i <= n; ++i) list[i] = {entries[i].Value, static_cast<uint8_t>(entries[i].Flag != 0 ? 1 : 0)};
  return list;
}

}  // namespace

void CorrectDictation(const TSeriesEntryList& model, const TSeriesEntryList& copy, int modelCount,
                      TDictationCorrection& result, int copyCount) {
  result = TDictationCorrection{};
  if (copyCount <= 0 || modelCount <= 0) {
    result.NothingCompared = 1;
    return;
  }
  const TCorrectionList modelList = CorrectionListOf(model, modelCount);
  const TCorrectionList copyList = CorrectionListOf(copy, copyCount);
  TDictationCorrector(modelList, copyList, result).Run();
}

uint8_t DictationMark(const TDictationCorrection& result, int modelCount, int copyCount) {
  if (modelCount <= 0 || result.NothingCompared) return 0;
  const int n = std::clamp(copyCount, 0, TDictationCorrection::Capacity);
  int points = 0;
  bool beforeRight = false;
  for (int k = 1; k <= n; ++k) {
    const TCorrectedItem& it = result.Items[k];
    const bool right = it.Length == 1 && it.Mismatch == 0;
    if (right) points += beforeRight ? 2 : 1;
    beforeRight = right;
  }
  const int m = std::min(modelCount, TDictationCorrection::Capacity);
  const int64_t mark = Round(points * 20.0 / (2.0 * m - 1));
  return static_cast<uint8_t>(std::clamp<int64_t>(mark, 0, 20));
}

TTimeSignatureVerdict CheckTimeSignature(int a, int d, int b, int e) {
  auto twice = [](int x, int y) { return x == 2 * y || y == 2 * x; };
  int verdict = 10;
  if (a == b && d == e) verdict = 0;
  if (a == b && d != e && twice(d, e)) verdict = 1;
  if (a == b && d != e && !twice(d, e)) verdict = 2;
  if (d == e && twice(a, b)) verdict = 3;
  if (twice(d, e) && twice(a, b)) verdict = 4;
  if (b == 6 && e == 8 && a == 3 && d == 4) verdict = 5;
  if (b == 6 && e == 8 && a == 2 && d == 4) verdict = 6;
  if (b == 2 && a == 6 && d == 8) verdict = 7;
  if (b == 3 && a == 9 && d == 8) verdict = 8;
  if (b == 4 && a == 12 && d == 8) verdict = 9;
  static constexpr int kSecondMessage[11] = {0, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113, 1114};
  if (verdict == 0) return {0, 1104, 0};
  return {verdict, 1103, kSecondMessage[verdict]};
}

}  // namespace vocaris
