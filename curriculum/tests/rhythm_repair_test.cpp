/*
 * Checks that a zero numerator or denominator in a rhythm pattern's time signature becomes 4, at
 * three levels: hex text, cycles stored in a database, and exchange files on disk. Byte arrays
 * from Records, wrapped by Blob where a stored blob is needed, serve both as input and as expected
 * result, so a repair that alters other bytes fails too. The database and file tests also hold
 * that a second repair finds nothing to do, and that truncated data is counted but left as it was.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include "curriculum/curriculum_store.h"
#include "curriculum/rhythm_repair.h"
#include "curriculum/testing/curriculum_rows.h"
#include "curriculum/testing/sample_cycles.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Records whose time signatures are the given pairs.
QByteArray Records(std::initializer_list<std::pair<int, int>> signatures) {
  QByteArray out;
  for (auto [numerator, denominator] : signatures) {
    // Bytes 84 and 85 hold the signature; the non-zero filler keeps the other bytes from looking
    // like a missing value.
    QByteArray record(kPatternRecordSize, '\x11');
    record[84] = static_cast<char>(numerator);
    record[85] = static_cast<char>(denominator);
    out += record;
  }
  return out;
}

// The records sit between two single zero bytes, so the first signature is at 85 and 86 in a blob.
QByteArray Blob(const QByteArray& records) { return QByteArray(1, '\0') + records + QByteArray(1, '\0'); }

TEST(RhythmRepair, HexTextGetsFourWhereASignatureIsMissing) {
  // Each half is judged on its own: 0/8 becomes 4/8 and 1/0 becomes 1/4, while 12/8 stays.
  const TRepairedHex fixed = RepairPatternHexText(Records({{0, 0}, {3, 0}, {0, 8}, {12, 8}, {1, 0}}).toHex().toUpper());
  EXPECT_TRUE(fixed.Changed);
  EXPECT_EQ(QByteArray::fromHex(fixed.Text.toLatin1()), Records({{4, 4}, {3, 4}, {4, 8}, {12, 8}, {1, 4}}));
  const QString kept = Records({{12, 8}}).toHex().toUpper();
  EXPECT_FALSE(RepairPatternHexText(kept).Changed);
  // An incomplete last record is not touched.
  const QString cut = Records({{0, 0}}).toHex().toUpper().left(170);
  // Two digits make a byte, so 170 digits end after byte 84: the zero numerator is there, its
  // denominator is not.
  EXPECT_EQ(RepairPatternHexText(cut).Text, cut);
}

class RhythmRepairBase : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = OpenVocarDatabase(testing::TestRoot() + "/SchemaBase.abs", "RepairTest", OpenMode::CreateIfMissing);
    for (const TableDef& t : SchemaBaseTables())
      for (const QString& sql : CreateStatements(t)) QSqlQuery(db_).exec(sql);
  }
  void TearDown() override {
    // The member handle is dropped first, because Qt expects no copy in use when a connection is
    // removed.
    db_ = QSqlDatabase();
    CloseVocarDatabase("RepairTest");
  }
  // The read result is dereferenced unchecked, so `name` must be a cycle already inserted.
  QByteArray Patterns(const QString& name) { return ReadRythmoCycle(db_, name)->Patterns; }
  QSqlDatabase db_;
};

TEST_F(RhythmRepairBase, MissingSignaturesGetFourOnceAndTruncatedBlobsAreLeftAlone) {
  EXPECT_EQ(RepairRythmoCyclesInBase(db_).Repaired, 0);  // no rhythm cycle
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemRythmo", "Vieux",
                                   {{"CountPattern", 2}, {"Patterns", Blob(Records({{0, 0}, {3, 0}}))}}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemRythmo", "Bon", {{"CountPattern", 1}, {"Patterns", Blob(Records({{12, 8}}))}}));
  // A hundred bytes still hold the first 0/0 signature, so this shows that a cut blob is not
  // repaired even in part.
  const QByteArray truncated = Blob(Records({{0, 0}, {0, 0}})).left(100);
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemRythmo", "Coupé", {{"CountPattern", 2}, {"Patterns", truncated}}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemRythmo", "Vide", {{"CountPattern", 0}, {"Patterns", QByteArray(2, '\0')}}));

  const TRepairCount first = RepairRythmoCyclesInBase(db_);
  // Cycles are counted, not signatures: both records of Vieux change and count as one. Bon lacks
  // nothing and Vide has no record, so neither is counted.
  EXPECT_EQ(first.Repaired, 1);
  EXPECT_EQ(first.NotRepairable, 1);
  EXPECT_EQ(Patterns("Vieux"), Blob(Records({{4, 4}, {3, 4}})));
  EXPECT_EQ(Patterns("Bon"), Blob(Records({{12, 8}})));
  EXPECT_EQ(Patterns("Coupé"), truncated);  // not a byte outside the blob, nor inside
  EXPECT_EQ(RepairRythmoCyclesInBase(db_).Repaired, 0);

  EXPECT_EQ(RepairReportText(0), "Aucune erreur détectée");
  EXPECT_EQ(RepairReportText(1), "1 cadre Pulsaro a été rectifié");
  EXPECT_EQ(RepairReportText(3), "3 cadres Pulsaro ont été rectifiés");
}

TEST(RhythmRepairFile, CurriculumAndRhythmFilesAreRepairedInPlace) {
  TExchangeCycle old = testing::Noires();
  old.Rythmo.Patterns = Blob(Records({{0, 0}, {12, 8}}));
  TExchangeCycle good = testing::Noires();
  good.Rythmo.Nom = "Bon";
  good.Rythmo.Patterns = Blob(Records({{2, 4}, {12, 8}}));
  const auto lookup = [&](int, const QString& name) -> std::optional<TExchangeCycle> {
    if (name == "Noires") return old;
    if (name == "Bon") return good;
    return std::nullopt;
  };
  const QString shm = testing::TestRoot() + "/vieux.shm";
  ASSERT_TRUE(WriteExchangeFile(shm, ShmFileLines("Vieux", {}, {}, {"40%Noires", "40%Absent", "40%Bon", "10%X"}, lookup)));
  const TRepairCount c = RepairRythmoFile(shm);
  EXPECT_TRUE(c.Valid);
  EXPECT_EQ(c.Repaired, 1);
  EXPECT_EQ(c.NotRepairable, 0);  // a missing cycle's block is not a truncated one
  const auto file = ReadShmFile(*ReadExchangeFile(shm));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Blocks[0].Cycle.Rythmo.Patterns, Blob(Records({{4, 4}, {12, 8}})));
  // Index 2, because Absent keeps a block of its own between Noires and Bon.
  EXPECT_EQ(file->Blocks[2].Cycle.Rythmo.Patterns, good.Rythmo.Patterns);
  EXPECT_EQ(RepairRythmoFile(shm).Repaired, 0);

  const QString rit = testing::TestRoot() + "/vieux.rit";
  ASSERT_TRUE(WriteExchangeFile(rit, OneCycleFileLines(old)));
  EXPECT_EQ(RepairRythmoFile(rit).Repaired, 1);
  EXPECT_EQ(ReadOneCycleFile(3, *ReadExchangeFile(rit))->Rythmo.Patterns, Blob(Records({{4, 4}, {12, 8}})));

  // A truncated block: skipped, counted, the file otherwise rewritten as it was.
  QStringList lines = OneCycleFileLines(old);
  // The first signature is still 0/0, so a repair made despite the cut would show in the count and
  // in the lines.
  lines[12].chop(10);
  ASSERT_TRUE(WriteExchangeFile(rit, lines));
  const TRepairCount cut = RepairRythmoFile(rit);
  EXPECT_EQ(cut.Repaired, 0);
  EXPECT_EQ(cut.NotRepairable, 1);
  EXPECT_EQ(*ReadExchangeFile(rit), lines);
  QStringList shortShm = ShmFileLines("Vieux", {}, {}, {"40%Noires"}, lookup);
  // Without its last three lines the only block is incomplete, which counts as truncated, unlike
  // the block of a missing cycle above.
  shortShm = shortShm.mid(0, shortShm.size() - 3);
  ASSERT_TRUE(WriteExchangeFile(shm, shortShm));
  EXPECT_EQ(RepairRythmoFile(shm).NotRepairable, 1);
  EXPECT_EQ(*ReadExchangeFile(shm), shortShm);

  // Not an exchange file: said so, and not written.
  const QString other = testing::TestRoot() + "/autre.txt";
  QFile f(other);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("bonjour\n");
  f.close();
  EXPECT_FALSE(RepairRythmoFile(other).Valid);
  // The repair shows the refusal itself, besides returning Valid as false.
  EXPECT_EQ(testing::Dialogs().ShownTexts().last(), "fichier non valide");
  QFile back(other);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("bonjour\n"));
}

}  // namespace
}  // namespace vocaris
