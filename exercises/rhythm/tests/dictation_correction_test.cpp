/*
 * Tests the correction of a written rhythm dictation against its model, the mark drawn from it and
 * the check of the time signature. Small rhythms written as text are turned into entry lists,
 * corrected, and the result is turned back into short strings that can be compared at a glance.
 * Larger random lists check two other things: that the anchor searches agree with one another, and
 * that each item is accounted for. The lists count from 1 throughout, with slot 0 left outside the
 * rhythm.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <random>

#include "exercises/rhythm/dictation_correction.h"

namespace vocaris {
namespace {

using correction_detail::FindDictationAnchors;
using correction_detail::FindDictationAnchorsExhaustive;
using correction_detail::FindDictationAnchorsRemembered;
using correction_detail::TCorrectionList;

// A rhythm written as note values: "4" a quarter (384 ticks), "8." a dotted
// eighth, "r2" a half rest.
struct TWritten {
  // Filled from slot 1, so Count is also the index of the last item.
  TSeriesEntryList Items{};
  int Count = 0;
};
// Reads the tokens in a fixed order: the rest sign comes off the front and the dot off the end
// before the rest is read as a number. "8." gives 1536 / 8 = 192, times 1.5 = 288 ticks, and "r2"
// gives 768 ticks with the flag set to 1.
TWritten Rhythm(const char* text) {
  TWritten w;
  for (QString token : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const bool rest = token.startsWith(QLatin1Char('r'));
    if (rest) token.remove(0, 1);
    const bool dotted = token.endsWith(QLatin1Char('.'));
    if (dotted) token.chop(1);
    float value = 1536.0f / token.toFloat();
    if (dotted) value *= 1.5f;
    w.Items[++w.Count] = {value, static_cast<uint8_t>(rest ? 1 : 0), 0, 0};
  }
  return w;
}

TDictationCorrection Correct(const char* model, const char* copy) {
  const TWritten m = Rhythm(model), c = Rhythm(copy);
  TDictationCorrection r;
  // The two counts are not side by side: the model's comes before the result and the copy's after
  // it.
  CorrectDictation(m.Items, c.Items, m.Count, r, c.Count);
  return r;
}

// Per written item: its length verdict and the model items missed after it.
std::string Verdicts(const TDictationCorrection& r, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    const TCorrectedItem& it = r.Items[k];
    // The length verdict picks the character: 0 none, 1 equal, 2 shorter, 3 longer, 4 extra. An
    // item that is too long and followed by one missed model item thus reads ">1".
    text += "?=<>x"[it.Length];
    if (it.Mismatch) text += '!';
    if (it.MissedAfter) text += std::to_string(it.MissedAfter);
    if (k < n) text += ' ';
  }
  return text;
}
std::string Onsets(const TDictationCorrection& r, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "-=el"[r.Items[k].Onset];  // none, on time, early, late
  return text;
}

// Items missed before the first written one have no item to be attached to and are counted in
// MissedBefore, so the full total needs both parts.
int MissedTotal(const TDictationCorrection& r, int n) {
  int missed = r.MissedBefore;
  for (int k = 1; k <= n; ++k) missed += r.Items[k].MissedAfter;
  return missed;
}

TEST(DictationCorrection, IdenticalCopyIsAllRight) {
  const char* model = "4 8 8 2 4. 8 r4 4 1";
  const TDictationCorrection r = Correct(model, model);
  const int n = Rhythm(model).Count;
  EXPECT_EQ(Verdicts(r, n), "= = = = = = = = =");
  EXPECT_EQ(Onsets(r, n), "=========");
  EXPECT_EQ(r.EqualCount, n);
  EXPECT_EQ(r.WrittenCount, n);
  EXPECT_EQ(r.ExtraCount + r.ShortCount + r.LongCount + r.MismatchCount + r.MissedBefore, 0);
  // The written items start at 1, but the content of slot 0 is fixed by this test as well.
  EXPECT_EQ(r.Items[0], (TCorrectedItem{1, 1, 1, 0, 0}));
  EXPECT_EQ(DictationMark(r, n, n), 20);
}

// Each row isolates one kind of mistake. Leaving out an eighth marks the item before it with 1 and
// makes the later ones early, since they start 192 ticks too soon. Writing a half as two quarters
// gives a shorter item and an extra one, but the onsets after them are on time again, because two
// quarters fill the same 768 ticks.
TEST(DictationCorrection, TableOfWrittenAgainstDictated) {
  const struct {
    const char* name;
    const char* model;
    const char* copy;
    std::string verdicts;  // = equal, < shorter, > longer, x extra, ! wrong kind, digits: missed after
    std::string onsets;    // = on time, e early, l late, - none
    int missedBefore;
  } cases[] = {
      {"one item left out in the middle", "4 4 2 8 8 4 4 2", "4 4 2 8 4 4 2", "= = = =1 = = =", "====eee", 0},
      {"an extra item between two runs", "4 4 2 4 4 2", "4 4 2 8 4 4 2", "= = = x = = =", "===-lll", 0},
      {"a half written as two quarters", "4 4 2 4 4 2", "4 4 4 4 4 4 2", "= = < x = = =", "===-===", 0},
      {"two quarters merged into a half", "4 4 4 4 2 4 4", "4 4 2 2 4 4", "= = >1 = = =", "======", 0},
      {"a rest written as a note", "4 4 r4 4 2 2", "4 4 4 4 2 2", "= = =! = = =", "======", 0},
      {"the first item left out", "2 4 4 8 8 2", "4 4 8 8 2", "= = = = =", "eeeee", 1},
      {"the last items left out", "4 4 2 4 4 2", "4 4 2 4", "= = = =2", "====", 0},
      {"an extra item at the start", "4 4 2 2", "8 4 4 2 2", "x = = = =", "-llll", 0},
      {"extra items at the end", "4 4 2 2", "4 4 2 2 8 8", "= = = = x x", "====--", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDictationCorrection r = Correct(c.model, c.copy);
    const int n = Rhythm(c.copy).Count;
    EXPECT_EQ(Verdicts(r, n), c.verdicts);
    EXPECT_EQ(Onsets(r, n), c.onsets);
    EXPECT_EQ(r.MissedBefore, c.missedBefore);
    EXPECT_EQ(r.WrittenCount, n);
    // Each written item must have exactly one of the four length verdicts, so the counts add up to
    // the copy's length.
    EXPECT_EQ(r.EqualCount + r.ShortCount + r.LongCount + r.ExtraCount, n);
    // Every model item is either matched by a written item or counted missing.
    EXPECT_EQ(r.EqualCount + r.ShortCount + r.LongCount + MissedTotal(r, n), Rhythm(c.model).Count);
  }
}

TEST(DictationCorrection, WithoutAnchorsTheItemsAreComparedByPlace) {
  // No two consecutive items alike anywhere.
  TDictationCorrection r = Correct("4 8 2 16", "8 4 16 2");
  EXPECT_EQ(r.NothingCompared, 0);
  EXPECT_EQ(r.WrittenCount, 4);
  // With no anchors to fix the pairing, only the totals are checked here and not which item was
  // paired with which.
  EXPECT_EQ(r.EqualCount + r.ShortCount + r.LongCount + r.ExtraCount, 4);
  EXPECT_LE(MissedTotal(r, 4), 4);
  // A copy starting one item late in the model re-synchronises on it.
  r = Correct("2 4 8 16 1", "4 1 16 8");
  // The copy opens with the model's second item, so the half before it counts as missed and the
  // quarter itself is right.
  EXPECT_EQ(r.MissedBefore, 1);
  EXPECT_EQ(r.Items[1].Length, 1);
  EXPECT_EQ(r.Items[1].Attack, 2);
  // Differences at the very end leave nothing or one item to re-compare.
  EXPECT_EQ(Correct("4 8", "4 2 16").WrittenCount, 3);
  EXPECT_EQ(Correct("4", "2 8").WrittenCount, 2);
  EXPECT_EQ(Correct("4 8 16", "4 2").WrittenCount, 2);
  // Far too many items, or nothing to compare.
  EXPECT_EQ(Correct("4 2", "8 8 8 8 8 8 8 8 8").NothingCompared, 1);
  EXPECT_EQ(Correct("4 2", "").NothingCompared, 1);
  EXPECT_EQ(Correct("", "4").NothingCompared, 1);
  EXPECT_EQ(Correct("4", "4").EqualCount, 1);
}

// The correction is run on duplicates, whose values are then compared with the originals, so a
// search that altered its input would be noticed.
TEST(DictationCorrection, InputListsStayUnchanged) {
  const TWritten m = Rhythm("4 4 2 8 8 4"), c = Rhythm("4 4 2 8 4");
  TWritten m2 = m, c2 = c;
  TDictationCorrection r;
  CorrectDictation(m2.Items, c2.Items, m2.Count, r, c2.Count);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(m2.Items[i].Value, m.Items[i].Value);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(c2.Items[i].Value, c.Items[i].Value);
}

TEST(DictationCorrection, MarkCountsRunsOfRightItemsDouble) {
  TDictationCorrection r;
  // With items 1, 2 and 4 right, the first earns 1, the second 2 for following a right one, and
  // the fourth 1 again because item 3 broke the run. The full score of four items is 1 + 2 + 2 + 2
  // = 7, so the mark is 4 * 20 / 7 = 11.4, rounded to 11.
  for (const int k : {1, 2, 4}) r.Items[k].Length = 1;
  r.Items[3].Length = 2;
  EXPECT_EQ(DictationMark(r, 4, 4), 11);  // 1 + 2 + 1 points of 7
  r.Items[2].Mismatch = 1;                // a rest for a note does not count
  EXPECT_EQ(DictationMark(r, 4, 4), 6);   // 1 + 0 + 0 + 1 = 2 points: Round(40 / 7)
  // This flag overrides the verdicts, which are still in the items, and brings the mark to 0.
  r.NothingCompared = 1;
  EXPECT_EQ(DictationMark(r, 4, 4), 0);
}

TEST(DictationCorrection, LongRepetitiveRhythmsAreCorrected) {
  // 100 items of a repeated bar, with a value left out and one added.
  std::string model, copy;
  for (int bar = 0; bar < 25; ++bar) {
    model += "4 8 8 4 4 ";
    // Bar 7 loses an eighth and bar 15 gains a sixteenth, so the copy has 125 items again, but the
    // bars between the two are shifted by one item.
    copy += bar == 7 ? "4 8 4 4 " : bar == 15 ? "4 8 8 16 4 4 " : "4 8 8 4 4 ";
  }
  const TWritten m = Rhythm(model.c_str());
  ASSERT_EQ(m.Count, 125);
  const TDictationCorrection r = Correct(model.c_str(), copy.c_str());
  // The correction stops at 100 written items. Both edits fall within them, which leaves 99 that
  // can match and the one added sixteenth. The bound of 97 allows a little freedom in how the
  // repeated bars are paired.
  EXPECT_EQ(r.WrittenCount, 100);
  EXPECT_GE(r.EqualCount, 97);
  EXPECT_EQ(r.ExtraCount, 1);
}

// The exhaustive search is the reference for the two faster ones. Anchors are compared as well as
// scores, so where several chains score alike the searches must also choose the same one.
TEST(DictationCorrection, RememberedAnchorSearchMatchesThePlainRecursion) {
  // Short lists over few values, repetitive enough for many candidate chains.
  std::mt19937 random(2024);
  const float values[] = {96, 192, 384, 576, 768};
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    // Two to four distinct values over at most nine items make repeats frequent, and the short
    // lists keep the exhaustive search affordable.
    const int alphabet = 2 + round % 3;
    std::uniform_int_distribution<int> value(0, alphabet - 1), size(2, 9);
    TCorrectionList model(static_cast<std::size_t>(size(random) + 1)), copy;
    for (std::size_t i = 1; i < model.size(); ++i) model[i] = {values[value(random)], 0};
    copy = model;
    // Edit the copy: drop, insert or change a few items.
    for (int edit = round % 4; edit > 0; --edit) {
      // Positions start at 1, so an edit never touches slot 0.
      const int at = 1 + static_cast<int>(random() % (copy.size() - 1));
      switch (random() % 3) {
        // An item is dropped only while more than two remain, slot 0 being part of the size.
        case 0: if (copy.size() > 3) copy.erase(copy.begin() + at); break;
        case 1: copy.insert(copy.begin() + at, {values[value(random)], 0}); break;
        default: copy[at].Length = values[value(random)]; break;
      }
    }
    const auto plain = FindDictationAnchorsExhaustive(model, copy);
    for (const auto& fast : {FindDictationAnchors(model, copy), FindDictationAnchorsRemembered(model, copy)}) {
      ASSERT_EQ(fast.Score, plain.Score) << "round " << round;
      ASSERT_EQ(fast.Anchors, plain.Anchors) << "round " << round;
    }
    // Counts the rounds that found an anchor, so that the test cannot pass on empty results alone.
    compared += !plain.Anchors.empty();
  }
  EXPECT_GT(compared, 300);  // the table really exercises chains
}

TEST(DictationCorrection, SweptAnchorsMatchTheRememberedSearchOnFullLengthLists) {
  // Lists up to the 100 compared items, repetitive bars edited here and there,
  // or few values at random; triplet values too, and lengths with fractions
  // (taken by the remembered search itself).
  std::mt19937 random(51);
  const float whole[] = {64, 128, 192, 384, 768, 96, 288};
  const float fractional[] = {192, 384, 127.5f, 0.25f};
  int swept = 0;
  for (int round = 0; round < 400; ++round) {
    // One round in ten uses lengths with fractions. These rounds have odd numbers, so their lists
    // are drawn item by item and not from a repeated bar.
    const bool fraction = round % 10 == 9;
    const int alphabet = 2 + round % 4;
    std::uniform_int_distribution<int> value(0, alphabet - 1), size(2, 100), barSize(1, 6);
    TCorrectionList model(static_cast<std::size_t>(size(random) + 1));
    std::vector<float> bar(static_cast<std::size_t>(barSize(random)));
    // A value of the round's alphabet, within the table it is drawn from.
    const auto pick = [&] { return fraction ? fractional[value(random) % std::size(fractional)] : whole[value(random)]; };
    for (float& v : bar) v = pick();
    const bool repeated = round % 2 == 0;
    // In even rounds the bar is laid end to end: with a bar of three values, item 4 takes bar[0]
    // again. About one item in five is given the flag of a rest.
    for (std::size_t i = 1; i < model.size(); ++i)
      model[i] = {repeated ? bar[(i - 1) % bar.size()] : pick(),
                  static_cast<uint8_t>(random() % 5 == 0)};
    TCorrectionList copy = model;
    for (int edit = round % 7; edit > 0; --edit) {
      const int at = 1 + static_cast<int>(random() % (copy.size() - 1));
      switch (random() % 3) {
        case 0: if (copy.size() > 3) copy.erase(copy.begin() + at); break;
        // The size includes slot 0, so inserting only below 101 keeps the copy at 100 items or
        // fewer.
        case 1: if (copy.size() < 101) copy.insert(copy.begin() + at, {whole[value(random)], 0}); break;
        default: copy[at].Length = whole[value(random)]; break;
      }
    }
    const auto fast = FindDictationAnchors(model, copy);
    const auto reference = FindDictationAnchorsRemembered(model, copy);
    ASSERT_EQ(fast.Score, reference.Score) << "round " << round;
    ASSERT_EQ(fast.Anchors, reference.Anchors) << "round " << round;
    // Only rounds with whole lengths and more than one anchor count here, as the fractional ones
    // say nothing about the swept search.
    swept += !fraction && reference.Anchors.size() > 1;
  }
  EXPECT_GT(swept, 200);
}

// Each row gives the pupil's signature a/d, the right one b/e, and the expected verdict and
// message. For a wrong answer the second message is 1104 plus the verdict: 3/8 for 3/4 is verdict
// 1 and message 1105. A right answer has no second message and 1104 as its first.
TEST(DictationCorrection, TimeSignatureCheck) {
  const struct {
    int a, d, b, e, verdict, second;
  } cases[] = {
      {4, 4, 4, 4, 0, 0},     {3, 8, 3, 4, 1, 1105}, {3, 2, 3, 8, 2, 1106}, {2, 4, 4, 4, 3, 1107},
      {2, 8, 4, 4, 4, 1108},  {3, 4, 6, 8, 5, 1109}, {2, 4, 6, 8, 6, 1110}, {6, 8, 2, 4, 7, 1111},
      {9, 8, 3, 4, 8, 1112},  {12, 8, 4, 4, 9, 1113}, {5, 4, 3, 4, 10, 1114}, {3, 8, 5, 8, 10, 1114},
  };
  for (const auto& c : cases) {
    const TTimeSignatureVerdict v = CheckTimeSignature(c.a, c.d, c.b, c.e);
    EXPECT_EQ(v.Verdict, c.verdict) << c.a << "/" << c.d << " for " << c.b << "/" << c.e;
    EXPECT_EQ(v.FirstMessage, c.verdict == 0 ? 1104 : 1103);
    EXPECT_EQ(v.SecondMessage, c.second);
  }
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// Checks the bookkeeping on random dictations rather than exact verdicts. Whatever pairing is
// chosen, each written item must get a length verdict from 1 to 4, and the matched and missed
// items together must make up the model.
TEST(DictationCorrection, EveryWrittenItemIsJudgedAndEveryModelItemAccountedFor) {
  std::mt19937 random(77);
  const float values[] = {96, 192, 288, 384, 576, 768, 1536};
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    const int size = 1 + static_cast<int>(random() % 40);
    TWritten m, c;
    m.Count = size;
    // The modulus widens the choice from the first two values to all seven as the rounds go by, so
    // both repetitive and varied models occur.
    for (int i = 1; i <= size; ++i) m.Items[i] = {values[random() % (2 + round % 6)], uint8_t(random() % 5 == 0), 0, 0};
    for (int i = 1; i <= size; ++i) {
      // Of eight equally likely outcomes, one leaves the item out, one puts an extra item before
      // it, one redraws its length and five copy it. The redrawn length may happen to equal the
      // old one. At most two items are written for each of the model's 40, so the copy stays
      // within 80.
      switch (random() % 8) {
        case 0: break;  // left out
        case 1: c.Items[++c.Count] = {values[random() % 7], 0, 0, 0}; [[fallthrough]];
        default: c.Items[++c.Count] = m.Items[i]; break;
        case 2: c.Items[++c.Count] = {values[random() % 7], m.Items[i].Flag, 0, 0}; break;
      }
    }
    // A copy left with no items is skipped here, and lists the correction declines to compare are
    // skipped below, as their counts have nothing to add up to.
    if (c.Count == 0) continue;
    TDictationCorrection r;
    CorrectDictation(m.Items, c.Items, m.Count, r, c.Count);
    if (r.NothingCompared) continue;
    const int n = c.Count;
    bool ok = r.WrittenCount == n && r.EqualCount + r.ShortCount + r.LongCount + r.ExtraCount == n;
    for (int k = 1; k <= n; ++k) ok = ok && r.Items[k].Length >= 1 && r.Items[k].Length <= 4;
    ok = ok && r.EqualCount + r.ShortCount + r.LongCount + MissedTotal(r, n) == m.Count;
    // The counter rises with each failing round, but only the first seven are printed in full,
    // which keeps the output readable. The final check still reports the total.
    if (!ok && ++failures < 8) {
      std::string ms, cs;
      for (int i = 1; i <= m.Count; ++i) ms += std::to_string(int(m.Items[i].Value)) + (m.Items[i].Flag ? "r " : " ");
      for (int i = 1; i <= n; ++i) cs += std::to_string(int(c.Items[i].Value)) + (c.Items[i].Flag ? "r " : " ");
      ADD_FAILURE() << "round " << round << "\n" << ms << "\n" << cs << "\n" << Verdicts(r, n) << " before "
                    << int(r.MissedBefore) << " counts " << int(r.EqualCount) << " " << int(r.ShortCount) << " "
                    << int(r.LongCount) << " " << int(r.ExtraCount) << " missed " << MissedTotal(r, n);
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vocaris
