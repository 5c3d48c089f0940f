/*
 * Checks the starter library from both ends: the shipped databases must read back to what the text
 * source says, and the source reader must refuse faulty text. The first test parses the source
 * once, then uses it as the reference for patterns and series read from one database and for the
 * curriculum and cycles read from another. Both databases are opened as copies under the test
 * root. The second test needs no database: it feeds short texts to the parser and compares the
 * start of each error.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>

#include "curriculum/cycle_storage.h"
#include "dbstructure/connection.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/rhythm/rhythm_generator.h"
#include "platform/testing/test_env.h"
#include "exercises/patterns/starter_library.h"

namespace vocaris {
namespace {

// Both macros must be defined by the build as quoted string literals, since QStringLiteral accepts
// nothing else.
const QString kSource = QStringLiteral(VOCARIS_STARTER_SOURCE);
const QString kShipped = QStringLiteral(VOCARIS_SHIPPED_DIR);

// The shipped file as a base of the test's own (a reader may leave a
// journal beside it).
QString CopyOfShipped(const QString& sub, const QString& file) {
  const QString target = testing::TestRoot() + "/" + file;
  // QFile::copy never overwrites, so a copy left by an earlier run would make the next line fail.
  QFile::remove(target);
  // EXPECT rather than ASSERT, because a gtest ASSERT returns void and cannot be used in a
  // function that returns a value. After a failed copy the path is still returned, and the
  // caller's own checks fail next.
  EXPECT_TRUE(QFile::copy(kShipped + "/" + sub + "/" + file, target)) << file.toStdString();
  // The copy takes over the permissions of its source; a read-only shipped file would otherwise
  // give a base that cannot be opened for writing.
  QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

struct TMarks {
  std::vector<std::tuple<int, int, int, int>> Cells;  // row, column, develop, keep
  bool operator==(const TMarks&) const = default;
};
// Collects the marked cells row by row, so two grids with the same marks give equal lists whatever
// their other fields hold. Rows and columns count from 1: a mark in grid[0][2] is listed as row 1,
// column 3, which makes a failure easier to read.
TMarks MarksOf(const TFigureGrid& grid) {
  TMarks m;
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 9; ++c)
      if (grid[r][c].DevelopMark || grid[r][c].KeepMark)
        m.Cells.emplace_back(r + 1, c + 1, grid[r][c].DevelopMark, grid[r][c].KeepMark);
  return m;
}

TEST(StarterLibrary, EveryShippedPatternSeriesAndCycleReadsBackThroughTheExercisesReaders) {
  QString why;
  const std::optional<TStarterLibrary> source = ReadStarterLibraryFile(kSource, &why);
  ASSERT_TRUE(source) << why.toStdString();
  TDataModule2 data(CopyOfShipped("Base", "NBase.abs"));
  EXPECT_EQ(data.PatternCount(), static_cast<int>(source->Patterns.size()));
  EXPECT_EQ(data.SerieCount(), static_cast<int>(source->Series.size()));
  QStringList categories = data.Categories(), expected = source->Categories;
  // Both lists are sorted because only the set of categories matters here, not the order in which
  // the base returns them.
  categories.sort();
  expected.sort();
  EXPECT_EQ(categories, expected);

  // Every signature of the chooser's usual range is there.
  QStringList signatures;
  for (const TStarterPattern& p : source->Patterns) {
    SCOPED_TRACE(p.Row.Name.toStdString());
    const std::optional<TPatternRow> row = data.ReadPattern(p.Row.Name);
    ASSERT_TRUE(row);
    // The stored pair is a code and not always a plain fraction, so it has to go through ReadMetre
    // with the code set of the pattern editor; series are decoded with another set below.
    const TMetre metre = ReadMetre(static_cast<uint8_t>(row->Numera), static_cast<uint8_t>(row->Denomina),
                                   TMetreCodeSet::PatternEditor);
    signatures << (metre.Kind == TMetreKind::Fraction ? QStringLiteral("%1/%2").arg(metre.Numerator).arg(metre.Denominator)
                   : metre.Kind == TMetreKind::CommonTime ? QStringLiteral("C")
                                                          : QStringLiteral("C|"));
    const TRhythmPattern read = UnpackPatternBlobs(row->ValPat, row->SilNote, row->Tied,
                                                   static_cast<uint8_t>(row->Numera), static_cast<uint8_t>(row->Denomina));
    EXPECT_EQ(MarksOf(read.Grid), MarksOf(p.Pattern.Grid));
    EXPECT_EQ(read.Rests, p.Pattern.Rests);
    EXPECT_EQ(read.Ties, p.Pattern.Ties);
    EXPECT_EQ(row->Niveau, p.Row.Niveau);
    EXPECT_TRUE(source->Categories.contains(row->Categorie));
    // A pattern must keep at least one figure; the source reader refuses one that keeps none, and
    // this checks that the marks survived packing.
    EXPECT_NE(PatternDepths(read.Grid).Keep, TFamilyDepths{});

    // The generator makes whole bars of the pattern's signature from it.
    const uint8_t num = metre.Numerator, den = metre.Denominator;
    // Fixed seeds give varied draws while a failure can still be repeated from the seed it prints.
    for (uint32_t seed = 1; seed <= 25; ++seed) {
      TPulsaru g;
      g.SetPattern(read);
      g.SetBarCount(4);
      g.SetSeed(seed);
      // The last argument is true for numerators 6, 9 and 12 only, so 3/8 is passed as false.
      g.Generate(TPulsaru::SignatureWord(num, den, num == 6 || num == 9 || num == 12));
      ASSERT_GT(g.List().Count, 3);
      // A whole note lasts 1536 units. Four bars of 6/8 must total 4 * 6 * 1536 / 8 = 4608; the .0
      // keeps the division from truncating.
      ASSERT_EQ(g.List().TotalDuration(), 4 * num * 1536.0 / den) << "seed " << seed;
    }
  }
  for (const char* wanted : {"2/4", "3/4", "4/4", "C", "C|", "2/2", "3/2", "3/8", "6/8", "9/8", "12/8", "5/4", "7/8"})
    EXPECT_TRUE(signatures.contains(QLatin1String(wanted))) << wanted;

  for (const TStarterSeries& s : source->Series) {
    SCOPED_TRACE(s.Row.Name.toStdString());
    const std::optional<TSerieRow> row = data.ReadSerie(s.Row.Name);
    ASSERT_TRUE(row);
    const TRhythmList list = UnpackSerieBlob(row->Serie);
    ASSERT_EQ(list.Count, s.List.Count);
    EXPECT_EQ(row->Size, list.Count);
    // Items is filled from index 1, so the loop runs up to and including Count.
    for (int i = 1; i <= list.Count; ++i) {
      EXPECT_EQ(list.Items[i].Value, s.List.Items[i].Value) << i;
      EXPECT_EQ(list.Items[i].Flag, s.List.Items[i].Flag) << i;
    }
    const TMetre metre = ReadMetre(static_cast<uint8_t>(row->Numera), static_cast<uint8_t>(row->Denomina),
                                   TMetreCodeSet::Series);
    // Stops here when the code is no signature, since the next line divides by the denominator.
    ASSERT_NE(metre.Kind, TMetreKind::NoMetre);
    EXPECT_EQ(list.TotalDuration(), s.Bars * metre.Numerator * 1536.0 / metre.Denominator);
    EXPECT_EQ(row->Tempo, s.Row.Tempo);
  }

  // The sample curriculum and its rhythm cycles, with the patterns as the
  // rhythm window unpacks a cycle's records.
  QSqlDatabase schema =
      OpenVocarDatabase(CopyOfShipped("ShemaBase", "NSchemaBase.abs"), "StarterSchema", OpenMode::ExistingOnly);
  ASSERT_TRUE(schema.isOpen());
  ASSERT_EQ(source->Curricula.size(), 1u);
  const std::optional<TCurriculumRow> curriculum = ReadCurriculumRow(schema, source->Curricula[0].Name);
  ASSERT_TRUE(curriculum);
  // The loop below indexes Cycles by the position in Cadres, so the sizes must agree first.
  ASSERT_EQ(curriculum->Cadres.size(), source->Curricula[0].Cycles.size());
  for (int i = 0; i < curriculum->Cadres.size(); ++i)  // the rhythm module's digit, then the cycle
    EXPECT_TRUE(curriculum->Cadres[i].startsWith('4') && curriculum->Cadres[i].endsWith("%" + source->Curricula[0].Cycles[i]))
        << curriculum->Cadres[i].toStdString();
  // Each cycle sets one of the two flags; the sample must hold at least one of each kind.
  bool reading = false, dictation = false;
  for (const TStarterCycle& c : source->Cycles) {
    SCOPED_TRACE(c.Row.Nom.toStdString());
    const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(schema, c.Row.Nom);
    ASSERT_TRUE(row);
    (row->Dictee ? dictation : reading) = true;
    EXPECT_EQ(row->PatternName, c.Row.PatternName);
    const std::vector<TPatternPack> records = UnpackCyclePatterns(row->Patterns, row->CountPattern);
    ASSERT_EQ(records.size(), static_cast<size_t>(c.Row.PatternName.size()));
    for (size_t k = 0; k < records.size(); ++k) {
      // Records carry no name that is used here: record k is matched to the k-th pattern name of
      // the cycle, so their order counts.
      const auto p = std::find_if(source->Patterns.begin(), source->Patterns.end(),
                                  [&](const TStarterPattern& sp) { return sp.Row.Name == c.Row.PatternName[int(k)]; });
      ASSERT_NE(p, source->Patterns.end());
      const TRhythmPattern read = UnpackPatternRecord(records[k]);
      EXPECT_EQ(MarksOf(read.Grid), MarksOf(p->Pattern.Grid));
      EXPECT_EQ(CycleTimeSignature(read.Numerator, read.Denominator),
                (TTimeSignature{p->Pattern.Numerator, p->Pattern.Denominator}));
    }
    // Only the bits above the low 16 are compared.
    EXPECT_EQ(row->WorkParam >> 16, c.Row.WorkParam >> 16);
    EXPECT_EQ(row->NumBar, c.Row.NumBar);
  }
  EXPECT_TRUE(reading && dictation);
  // The handle is dropped before the connection is closed, as Qt expects no QSqlDatabase copy to
  // be in use when a connection is removed.
  schema = QSqlDatabase();
  CloseVocarDatabase("StarterSchema");
}

TEST(StarterLibrary, MistakesInTheSourceStopTheReadingAtTheirLine) {
  const QString head = QStringLiteral("category Débutant\n");
  const QString pattern = QStringLiteral("pattern P\n time 4/4\n keep q/1\nend\n");
  // Each case holds one mistake. A fault of a whole block, such as a missing end or a pattern
  // keeping nothing, is reported at the line that opens it. In the first case bar 2 holds 384 +
  // 192 = 576 units.
  const struct {
    const char* name;
    QString text;
    const char* error;
  } cases[] = {
      {"a bar one eighth short", head + "series S\n time 3/4\n bars q q q | q e\nend\n", "line 4: bar 2 holds 576"},
      {"a value that is none", head + "series S\n time 4/4\n bars q q q x\nend\n", "line 4: no value x"},
      {"two rests in a row", head + "series S\n time 2/4\n bars rq rq\nend\n", "line 4: write two rests"},
      {"a develop mark the editor refuses", head + "pattern P\n time 4/4\n develop q/1\nend\n",
       "line 4: cannot develop q/1"},
      {"a figure a triplet row lacks", head + "pattern P\n time 4/4\n keep 3q/5\nend\n", "line 4: no figure 3q/5"},
      {"a pattern keeping nothing", head + "pattern P\n time 4/4\n develop q/2\nend\n", "line 2: the pattern keeps no"},
      {"an unknown category", head + "pattern P\n time 4/4\n category Autre\n keep q/1\nend\n",
       "line 4: unknown category"},
      {"a cycle on a pattern not written", head + pattern + "cycle C\n activity reading\n patterns Q\nend\n",
       "line 8: unknown pattern Q"},
      {"an end tolerance above the start", head + pattern + "cycle C\n tolerance 80 100\n patterns P\nend\n",
       "line 7: wrong value for tolerance"},
      {"a signature that is none", head + "pattern P\n time 4/3\n keep q/1\nend\n", "line 3: no time signature"},
      {"a block left open", head + pattern + "series S\n time 4/4\n", "line 6: the block has no end"},
      {"a name too long", head + "series Un nom bien trop long\n time 4/4\n bars w\nend\n", "line 2: a name of"},
  };
  for (const auto& c : cases) {
    QString why;
    EXPECT_FALSE(ReadStarterLibrary(c.text, &why)) << c.name;
    // Only the start of the message is compared, so its ending may be reworded freely.
    EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.error))) << c.name << ": " << why.toStdString();
  }
  // The same pieces, sound, are read.
  QString why;
  const auto ok = ReadStarterLibrary(head + pattern + "series S\n time C|\n bars h h | w\nend\n", &why);
  ASSERT_TRUE(ok) << why.toStdString();
  // Cut time is stored in a series as the code 2, 0; the zero is no real denominator. The last 2
  // is the number of bars.
  EXPECT_EQ(std::tuple(ok->Series[0].Row.Numera, ok->Series[0].Row.Denomina, ok->Series[0].Bars), std::tuple(2, 0, 2));
}

}  // namespace
}  // namespace vocaris
