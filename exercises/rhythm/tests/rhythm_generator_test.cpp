#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "exercises/patterns/starter_library.h"
#include "exercises/rhythm/rhythm_generator.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "foundation/exchange_file.h"
#include "foundation/rhythm_packing.h"

namespace vocaris {
namespace {

struct TItem {
  float Value;
  uint8_t Rest;
  bool operator==(const TItem&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TItem& i) { return os << i.Value << (i.Rest ? "r" : ""); }

std::vector<TItem> Items(const TPulsaru& g) {
  std::vector<TItem> items;
  for (int i = 1; i <= g.List().Count; ++i) items.push_back({g.List().Items[i].Value, g.List().Items[i].Flag});
  return items;
}

std::vector<TItem> Notes(std::initializer_list<float> values) {
  std::vector<TItem> items;
  for (const float v : values) items.push_back({v, 0});
  return items;
}

TRhythmPattern Keep(std::initializer_list<std::pair<int, int>> cells) {
  TRhythmPattern p;
  for (const auto& [row, column] : cells) p.Grid[row - 1][column - 1].KeepMark = 1;
  return p;
}

// Generates with a pattern; the random source always answers `pick(n)`.
std::vector<TItem> Generate(const TRhythmPattern& pattern, uint8_t num, uint8_t den, bool compound, int bars,
                            std::function<int(int)> pick = [](int) { return 0; }) {
  TPulsaru g;
  g.SetPattern(pattern);
  g.SetBarCount(bars);
  g.SetRandomSource(std::move(pick));
  g.Generate(TPulsaru::SignatureWord(num, den, compound));
  return Items(g);
}

TEST(RhythmGenerator, FixedPatternsGiveExactRhythms) {
  const TRhythmPattern halves = Keep({{1, 2}});
  const TRhythmPattern none;  // no mark: every bar splits down to its beats
  const struct {
    const char* name;
    const TRhythmPattern& pattern;
    uint8_t num, den;
    bool compound;
    int bars;
    std::vector<TItem> expected;
  } cases[] = {
      {"4/4 halves", halves, 4, 4, false, 3, Notes({768, 768, 768, 768, 1536})},
      {"8/4 makes two passes a bar", halves, 8, 4, false, 2, Notes({768, 768, 768, 768, 3072})},
      {"6/8 splits into dotted beats", none, 6, 8, true, 2, Notes({576, 576, 1152})},
      {"3/4 splits into three beats", none, 3, 4, false, 2, Notes({384, 384, 384, 1152})},
      {"5/4 is a dotted half and a half", none, 5, 4, false, 1, Notes({384, 384, 384, 384, 384, 1920})},
      {"no metre counts as 4", halves, 4, 0, false, 1, Notes({768, 768, 1536})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Generate(c.pattern, c.num, c.den, c.compound, c.bars), c.expected) << c.name;
}

TEST(RhythmGenerator, UniformFillAppendsItsWeight) {
  // Row 1 offers halves; the quarter row's single note is a uniform fill
  // of weight 4, taken when the draw picks the last candidate.
  const TRhythmPattern p = Keep({{1, 2}, {3, 1}});
  EXPECT_EQ(Generate(p, 4, 4, false, 2, [](int n) { return n - 1; }), Notes({384, 384, 384, 384, 1536}));
  EXPECT_EQ(Generate(p, 4, 4, false, 1, [](int) { return 0; }), Notes({768, 768, 1536}));
}

TEST(RhythmGenerator, TiesJoinAFigureToTheNoteBefore) {
  TRhythmPattern p = Keep({{1, 2}});
  p.Ties[1] = 1;  // column 2
  // Never on the first two items; then always when the draw says so.
  EXPECT_EQ(Generate(p, 4, 4, false, 3), Notes({768, 1536, 768, 1536}));
  EXPECT_EQ(Generate(p, 4, 4, false, 3, [](int n) { return n - 1; }),
            Notes({768, 768, 768, 768, 1536}));
}

TEST(RhythmGenerator, DevelopedNotesFollowTheDeeperRows) {
  // A half-note figure whose second note develops into quarter-quarter.
  TRhythmPattern p = Keep({{2, 2}});
  p.Grid[0][1].DevelopMark = 1;  // row 1 column 2, develop
  p.Grid[0][1].DevelopNote = 2;
  EXPECT_EQ(Generate(p, 2, 2, false, 1), Notes({768, 384, 384, 1536}));
}

TEST(RhythmGenerator, RestRules) {
  TRhythmPattern p = Keep({{1, 2}, {2, 2}});
  p.Grid[0][1].DevelopMark = 1;
  p.Rests.fill(2);  // rests only
  const std::vector<TItem> rests = Generate(p, 4, 4, false, 2);
  // A figure's value that opens the list is a note; rests in a row merge;
  // the closing note, held for its bar, stays a note.
  ASSERT_GE(rests.size(), 2u);
  EXPECT_EQ(rests.front().Rest, 0);
  EXPECT_EQ(rests.back(), (TItem{1536, 0}));
  for (std::size_t i = 1; i < rests.size(); ++i) EXPECT_FALSE(rests[i].Rest && rests[i - 1].Rest) << i;
  float total = 0;
  for (const TItem& i : rests) total += i.Value;
  EXPECT_EQ(total, 2 * 1536);
}

TEST(RhythmGenerator, SeededRhythmsFillTheirBars) {
  // A rich pattern over the plain, dotted and triplet rows, with ties and
  // rests allowed: whatever is drawn, the bars add up.
  TRhythmPattern p = Keep({{1, 2}, {2, 2}, {2, 3}, {2, 9}, {3, 2}, {3, 4}, {4, 2}, {8, 2}, {9, 9}, {10, 3}, {14, 2}});
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {2, 9}, {3, 2}, {8, 2}, {9, 9}})
    p.Grid[row - 1][column - 1].DevelopMark = 1;
  p.Ties = {1, 1, 0, 1, 0, 0, 0, 0, 1};
  p.Rests.fill(1);
  p.Rests[0] = 0;
  const struct {
    uint8_t num, den;
    bool compound;
    float bar;
  } signatures[] = {{4, 4, false, 1536}, {3, 4, false, 1152}, {6, 8, true, 1152}, {5, 4, false, 1920},
                    {7, 8, false, 1344}, {2, 2, false, 1536}, {12, 8, true, 2304}, {9, 8, true, 1728}};
  for (const auto& s : signatures) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      TPulsaru g;
      g.SetPattern(p);
      g.SetBarCount(4);
      g.SetSeed(seed);
      g.Generate(TPulsaru::SignatureWord(s.num, s.den, s.compound));
      const std::vector<TItem> items = Items(g);
      SCOPED_TRACE(testing::Message() << int(s.num) << "/" << int(s.den) << " seed " << seed);
      EXPECT_EQ(g.List().TotalDuration(), 4 * s.bar);
      for (std::size_t i = 1; i < items.size(); ++i) ASSERT_FALSE(items[i].Rest && items[i - 1].Rest);
      // The same seed gives the same rhythm.
      TPulsaru again;
      again.SetPattern(p);
      again.SetBarCount(4);
      again.SetSeed(seed);
      again.Generate(TPulsaru::SignatureWord(s.num, s.den, s.compound));
      ASSERT_EQ(Items(again), items);
    }
  }
}

TEST(RhythmGenerator, EverySignatureOfTheChooserGivesWholeBars) {
  // Every numerator (1-24) over every denominator (1-32): N bars asked, N
  // complete bars made, the last one the closing note held for the bar.
  const TRhythmPattern plain = Keep({{3, 1}, {3, 2}, {4, 1}, {4, 2}, {9, 1}, {9, 9}});
  for (uint8_t den : {1, 2, 4, 8, 16, 32}) {
    for (uint8_t num = 1; num <= 24; ++num) {
      const bool compound = num == 6 || num == 9 || num == 12;
      for (int bars : {1, 5}) {
        TPulsaru g;
        g.SetPattern(plain);
        g.SetBarCount(bars);
        g.SetSeed(static_cast<uint32_t>(num * 100 + den));
        g.Generate(TPulsaru::SignatureWord(num, den, compound));
        if (g.List().Count == TRhythmList::Capacity) continue;  // the list's end, tested below
        // A single bar asked is one bar of rhythm and the closing bar.
        const double bar = num * 1536.0 / den;
        EXPECT_EQ(g.List().TotalDuration(), std::max(bars, 2) * bar) << int(num) << "/" << int(den) << " x" << bars;
        EXPECT_EQ(g.List().Items[g.List().Count].Value, bar);
        EXPECT_EQ(g.List().Items[g.List().Count].Flag, 0);
      }
    }
  }
}

// A generator after one generation from a pattern under a fixed seed.
TPulsaru Seeded(const TRhythmPattern& pattern, int bars, uint32_t seed, uint8_t num, uint8_t den, bool compound) {
  TPulsaru g;
  g.SetPattern(pattern);
  g.SetBarCount(bars);
  g.SetSeed(seed);
  g.Generate(TPulsaru::SignatureWord(num, den, compound));
  return g;
}

// A pattern from marks given as {row, column, develop, keep}.
struct TMark {
  int row, column;
  bool develop, keep;
};
TRhythmPattern Marked(std::initializer_list<TMark> marks) {
  TRhythmPattern p;
  for (const TMark& m : marks) {
    p.Grid[m.row - 1][m.column - 1].DevelopMark = m.develop ? 1 : 0;
    p.Grid[m.row - 1][m.column - 1].KeepMark = m.keep ? 1 : 0;
  }
  return p;
}

TEST(RhythmGenerator, FiguresThatDevelopIntoThemselvesStayAsWritten) {
  // Single-note figures marked to develop (no editor makes them; a damaged
  // exchange file can): each would develop into its own row again. Alone,
  // some reached only through another figure's development, with or
  // without a keep mark beside them.
  const struct {
    const char* name;
    TRhythmPattern pattern;
  } cases[] = {
      {"whole note, a half figure below (the damaged file's grid)", Marked({{1, 1, true, false}, {2, 3, true, true}})},
      {"whole note, kept or developed", Marked({{1, 1, true, true}, {3, 1, false, true}})},
      {"halves developing into a half that develops into itself",
       Marked({{1, 2, true, false}, {2, 1, true, false}, {4, 1, false, true}})},
      {"a dotted value developing into a dotted row of its own",
       Marked({{1, 3, true, false}, {8, 1, true, false}, {8, 2, true, true}, {3, 1, false, true}})},
      {"a triplet value developing into itself", Marked({{1, 7, true, false}, {13, 1, true, false}, {14, 1, false, true}})},
      {"every single note of every row", [] {
         TRhythmPattern p;
         for (int row = 1; row <= 18; ++row) p.Grid[row - 1][0].DevelopMark = p.Grid[row - 1][0].KeepMark = 1;
         return p;
       }()},
  };
  const struct {
    uint8_t num, den;
    bool compound;
  } signatures[] = {{4, 4, false}, {3, 4, false}, {6, 8, true}, {2, 2, false}, {5, 4, false}, {7, 8, false}};
  for (const auto& c : cases)
    for (const auto& s : signatures)
      for (uint32_t seed = 1; seed <= 25; ++seed) {
        const TPulsaru g = Seeded(c.pattern, 3, seed, s.num, s.den, s.compound);
        ASSERT_EQ(g.List().TotalDuration(), 3 * s.num * 1536.0 / s.den)
            << c.name << ", " << int(s.num) << "/" << int(s.den) << " seed " << seed;
      }
  // With nothing else to draw, the whole note is written as it stands.
  EXPECT_EQ(Generate(cases[0].pattern, 4, 4, false, 3), Notes({1536, 1536, 1536}));
}

// A pattern as an exchange file carries it, read as the rhythm window reads
// it; nullopt when the reader refuses the section.
std::optional<TRhythmPattern> FromExchangeText(const QString& text) {
  TRhythmImport in;
  if (!ParseRhythmSection({"3", "", "", text, ""}, in)) return std::nullopt;
  const TImportedPattern imported = ImportedPatternOf(in.Pattern);
  if (!imported.Present) return std::nullopt;
  TRhythmPattern p;
  p.Grid = imported.Grid;
  p.Rests = imported.Rests;
  p.Ties = imported.Ties;
  return p;
}

// Marks given as {row, column, develop, keep, develop note}.
struct TTextMark {
  int row, column;
  bool develop, keep;
  uint8_t developNote;
};
QString PatternText(std::initializer_list<TTextMark> marks) {
  TPatternGrid grid{};
  for (const TTextMark& m : marks) grid[m.row - 1][m.column - 1] = {m.develop, m.keep, m.developNote};
  return EncodePatternText(PackPatternValues(grid), {}, {});
}

// What is wrong with the bars of a generated series: empty when the series
// is `bars` bars of `bar` ticks (a single bar asked makes a bar of rhythm and
// the closing bar) and, with `barLines`, every bar line falls between two
// items (a tie or two merged rests may carry an item over one).
std::string BarFaults(const TPulsaru& g, double bar, int bars, bool barLines) {
  const TRhythmList& list = g.List();
  if (list.Count == TRhythmList::Capacity) return {};  // the list's end cuts the series
  std::ostringstream out;
  const int whole = std::max(bars, 2);
  if (list.TotalDuration() != whole * bar) out << list.TotalDuration() << " ticks, not " << whole * bar << "; ";
  if (list.Count > 0 && list.Items[list.Count].Value != bar) out << "closing note " << list.Items[list.Count].Value;
  double at = 0;
  for (int i = 1, line = 1; barLines && i <= list.Count; ++i) {
    at += list.Items[i].Value;
    for (; line < whole && at >= line * bar; ++line)
      if (at > line * bar) out << "item " << i << " runs over bar line " << line << "; ";
  }
  return out.str();
}

TEST(RhythmGenerator, ANoteNoSingleValueMakesDevelopsWithItsWholeLength) {
  // A double-dotted note (a figure's long note beside a short one) develops
  // as far as its dotted value; what is left of it is written as it stands.
  const struct {
    const char* name;
    QString text;
    uint8_t num, den;
    bool compound;
    int bars;
    std::vector<TItem> expected;
  } cases[] = {
      {"4/4: the long note of the whole note's double-dotted figure", PatternText({{1, 5, true, false, 1}, {8, 2, false, true, 0}}),
       4, 4, false, 3, Notes({576, 576, 192, 192, 576, 576, 192, 192, 1536})},
      {"both notes of an uneven figure, none chosen", PatternText({{1, 6, true, false, 0}, {4, 2, false, true, 0}, {8, 2, false, true, 0}}),
       4, 4, false, 2, Notes({96, 96, 576, 576, 192, 1536})},
      {"3/4: a dotted row's figure", PatternText({{8, 5, true, false, 1}, {2, 2, false, true, 0}}), 3, 4, false, 2,
       Notes({384, 384, 192, 192, 1152})},
      {"12/8: the dotted whole's figure", PatternText({{7, 5, true, false, 1}, {1, 2, false, true, 0}}), 12, 8, true, 2,
       Notes({768, 768, 384, 384, 2304})},
  };
  for (const auto& c : cases) {
    const std::optional<TRhythmPattern> pattern = FromExchangeText(c.text);
    ASSERT_TRUE(pattern) << c.name;
    EXPECT_EQ(Generate(*pattern, c.num, c.den, c.compound, c.bars), c.expected) << c.name;
  }
}

TEST(RhythmGenerator, EveryPatternTextTheReaderTakesGivesWholeBars) {
  // Pattern texts drawn at random (sparse to dense marks, any develop note;
  // half of them with rests and ties too), each refused by the reader or
  // generating whole bars in every signature, under several seeds.
  const struct {
    uint8_t num, den;
    bool compound;
  } signatures[] = {{4, 4, false}, {3, 4, false}, {2, 4, false}, {2, 2, false}, {5, 4, false}, {7, 8, false},
                    {6, 8, true},  {9, 8, true},  {12, 8, true}, {3, 8, false}, {8, 4, false}, {11, 16, false}};
  std::mt19937 random(85);
  int taken = 0;
  for (int t = 0; t < 600; ++t) {
    TPatternGrid grid{};
    const unsigned density = 2 + random() % 20;  // per cent of the cells, for each mark
    for (auto& row : grid)
      for (TPatternCell& cell : row) {
        // A third of the texts keep column 1 free of develop marks, which
        // the reader refuses.
        const bool firstColumn = &cell == &row[0];
        cell.DevelopMark = random() % 100 < density && !(firstColumn && t % 3 == 0);
        cell.KeepMark = random() % 100 < density;
        cell.DevelopNote = random() % 4;
      }
    const bool restsAndTies = t % 2 == 1;
    TSilNote rests{};
    TTied ties{};
    if (restsAndTies) {
      for (uint8_t& b : rests) b = static_cast<uint8_t>(random());
      for (uint8_t& b : ties) b = static_cast<uint8_t>(random());
    }
    const QString text = EncodePatternText(PackPatternValues(grid), rests, ties);
    const std::optional<TRhythmPattern> pattern = FromExchangeText(text);
    if (!pattern) continue;
    ++taken;
    for (const auto& s : signatures)
      for (int bars : {1, 3})
        for (uint32_t seed = 1; seed <= 4; ++seed) {
          const TPulsaru g = Seeded(*pattern, bars, seed, s.num, s.den, s.compound);
          const std::string faults = BarFaults(g, s.num * 1536.0 / s.den, bars, !restsAndTies);
          ASSERT_EQ(faults, "") << text.toStdString() << ", " << int(s.num) << "/" << int(s.den) << " x" << bars
                                << " seed " << seed;
        }
  }
  EXPECT_GE(taken, 150);  // the sweep reaches the generator
}

TEST(RhythmGenerator, ShippedPatternsGenerateAsTheyAlwaysHave) {
  // Every pattern a new base starts with, under fixed seeds and several
  // signatures, folded into one digest recorded from the generator as it
  // was before the guards against endless developments: a well-formed
  // pattern must keep its rhythms exactly.
  QString why;
  const std::optional<TStarterLibrary> library = ReadStarterLibraryFile(VOCARIS_STARTER_SOURCE, &why);
  ASSERT_TRUE(library) << why.toStdString();
  ASSERT_GE(library->Patterns.size(), 20u);
  uint64_t digest = 14695981039346656037ull;
  const auto fold = [&digest](uint32_t word) {
    for (int b = 0; b < 4; ++b) digest = (digest ^ (word >> (8 * b) & 0xFF)) * 1099511628211ull;
  };
  int items = 0;
  for (const TStarterPattern& shipped : library->Patterns) {
    const struct {
      uint8_t num, den;
      bool compound;
    } signatures[] = {{shipped.Pattern.Numerator, shipped.Pattern.Denominator,
                       shipped.Pattern.Numerator % 3 == 0 && shipped.Pattern.Numerator > 3},
                      {4, 4, false}, {3, 4, false}, {6, 8, true}, {5, 4, false}, {7, 8, false}, {2, 2, false}};
    for (const auto& s : signatures)
      for (uint32_t seed = 1; seed <= 12; ++seed) {
        const TPulsaru g = Seeded(shipped.Pattern, 4, seed, s.num, s.den, s.compound);
        for (int i = 1; i <= g.List().Count; ++i) {
          fold(std::bit_cast<uint32_t>(g.List().Items[i].Value));
          fold(g.List().Items[i].Flag);
        }
        fold(0xFFFFFFFFu);
        items += g.List().Count;
      }
  }
  EXPECT_EQ(digest, 16559433876439867499ull) << items << " items";
}

TEST(RhythmGenerator, ListStopsAtThreeHundredItems) {
  // Thirty-seconds only: 32 items a bar, 10 bars of rhythm would need 320
  // (and the closing note one more).
  const TRhythmPattern p = Keep({{6, 1}});
  TPulsaru g;
  g.SetPattern(p);
  g.SetBarCount(11);
  g.Generate(TPulsaru::SignatureWord(4, 4, false));
  ASSERT_EQ(g.List().Count, 300);
  EXPECT_EQ(g.List().TotalDuration(), 300 * 48);
  for (int i = 1; i <= 300; ++i) ASSERT_EQ(g.List().Items[i].Value, 48);
  EXPECT_EQ(g.List().Items[0].Value, 0);  // place 0 never used
}

TEST(RhythmGenerator, RestoreAndClear) {
  TPulsaru g;
  TSeriesEntryList block{};
  block[1] = {384, 0, 0, 0};
  block[2] = {768, 1, 0, 0};
  g.Restore(block, 2);
  EXPECT_EQ(Items(g), (std::vector<TItem>{{384, 0}, {768, 1}}));
  g.Restore(block, 0);
  EXPECT_EQ(g.List().Count, 0);
  g.Restore(block, 1000);
  EXPECT_EQ(g.List().Count, 300);
  g.Clear();
  EXPECT_EQ(g.List().Count, 0);
  // Defaults: 3 bars of 4/4.
  EXPECT_EQ(g.BarCount(), 3);
  EXPECT_EQ(g.Numerator(), 4);
  EXPECT_EQ(g.Denominator(), 4);
  EXPECT_EQ(g.Grid()[4][6].Column, 7);
}

}  // namespace
}  // namespace vocaris
