/*
 * Checks that curricula and cycles stored in an SQL database come back with the right values. The
 * fixture creates the schema's tables before each test, the tests insert rows through the testing
 * helpers, and the read functions then fetch them by name. Case is ignored in names, but otherwise
 * the whole name has to match. Blobs go in as raw bytes, so the group unpacking and PatternOfCycle
 * are checked against the layout the columns hold.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>

#include "curriculum/cycle_storage.h"
#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::InsertCurriculum;
using testing::InsertCycle;

class CycleStorage : public ::testing::Test {
protected:
  void SetUp() override {
    const QString file = testing::TestRoot() + "/SchemaBase.abs";
    db_ = OpenVocarDatabase(file, "CycleStorageTest", OpenMode::CreateIfMissing);
    // A fatal failure in SetUp makes GoogleTest skip the test body, yet TearDown still runs.
    ASSERT_TRUE(db_.isOpen());
    for (const TableDef& t : SchemaBaseTables())
      for (const QString& sql : CreateStatements(t)) {
        QSqlQuery q(db_);
        ASSERT_TRUE(q.exec(sql)) << qPrintable(sql);
      }
  }
  void TearDown() override {
    // Drops this handle first: copies of a Qt connection share it, and one that is still held
    // counts as in use when its name is removed.
    db_ = QSqlDatabase();
    CloseVocarDatabase("CycleStorageTest");
  }
  QSqlDatabase db_;
};

TEST_F(CycleStorage, RowsAreFoundByNameIgnoringCaseAndNeverAnotherRow) {
  ASSERT_TRUE(InsertCurriculum(db_, "Débutants", {"10%Inter A", "21%Lecture"}, {"Anne", "Paul"}, "Piano\r\nFlûte\r\n"));
  ASSERT_TRUE(InsertCurriculum(db_, "Avancés", {"30%Mélodie"}));
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(db_, "DÉBUTANTS");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Nom, "Débutants");
  EXPECT_EQ(row->Cadres, QStringList({"10%Inter A", "21%Lecture"}));
  EXPECT_EQ(row->Users, QStringList({"Anne", "Paul"}));
  EXPECT_TRUE(row->Locked);
  EXPECT_EQ(row->CountCadre, 2);
  EXPECT_FALSE(ReadCurriculumRow(db_, "Débutant"));
  // A name with SQL in it is only a name.
  EXPECT_FALSE(ReadCurriculumRow(db_, "x' OR '1'='1"));
  EXPECT_EQ(FindStoredName(db_, "ShemasDirector", "avancés"), QString("Avancés"));
  EXPECT_FALSE(FindStoredName(db_, "", "Avancés"));
}

TEST_F(CycleStorage, CycleRowsReadEveryFieldAtItsWidth) {
  TGroupWords words{};
  words[0] = 0x0FFE;
  words[1] = 0x0123;
  const TGroupBytes packed = PackGroupWords(words);
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Inter A",
                          {{"Sens", false}, {"Harmonie", true}, {"Tempo", 70000}, {"CountGroup", 2},
                           {"DataGroup", QByteArray(reinterpret_cast<const char*>(packed.data()), 18)},
                           {"Event", 12.0}, {"time", "00:10:00.000"}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Inter B", {{"DataGroup", QVariant()}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemInton", "Lecture",
                          {{"Activite", 64}, {"StartNote", 60}, {"LowNote", 48}, {"HighNote", 84},
                           {"ISelect", 0xFFFFBB}, {"Tempo", 90}, {"Clé", 300}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemMelo", "Mélodie", {{"countStartNotes", 6}, {"polyphonie", 32}, {"Overlaps", 5}}));
  // One byte comes before the first record and one after the last, so record n, counted from 1,
  // starts at 1 + (n - 1) * kPatternRecordSize; the letters mark both starts.
  QByteArray blob(1 + 2 * kPatternRecordSize + 1, '\0');
  blob[1] = 'a';
  blob[1 + kPatternRecordSize] = 'b';
  ASSERT_TRUE(InsertCycle(db_, "ShemRythmo", "Rythme",
                          {{"Dictee", true}, {"StartTolerance", 90}, {"CountPattern", 2}, {"Patterns", blob},
                           {"PatternName", "Noires\r\nCroches\r\n"}, {"WorkParam", 0x12345678}}));

  const auto inter = ReadInterCycle(db_, "inter a");
  ASSERT_TRUE(inter);
  EXPECT_TRUE(inter->Harmonie);
  // 70000 is 0x11170; its low 16 bits are 0x1170, or 4464.
  EXPECT_EQ(inter->Tempo, 70000 & 0xFFFF);
  EXPECT_EQ(UnpackGroupWords(inter->DataGroup), words);
  EXPECT_EQ(inter->Event, 12);
  // Times are fractions of a day: ten minutes is 10 / 1440, about 0.00694.
  EXPECT_NEAR(inter->Time, 10.0 / (24 * 60), 1e-9);
  // A NULL blob reads as zero bytes instead of making the row fail.
  EXPECT_EQ(ReadInterCycle(db_, "Inter B")->DataGroup, TGroupBytes{});

  const auto inton = ReadIntonCycle(db_, "LECTURE");
  ASSERT_TRUE(inton);
  EXPECT_EQ(inton->Activite, 64);
  EXPECT_EQ(inton->ISelect, 0xFFFFBBu);
  EXPECT_EQ(inton->Cle, 300 & 0xFF);
  EXPECT_EQ(ReadMeloCycle(db_, "mélodie")->Polyphonie, 32);

  const auto rythmo = ReadRythmoCycle(db_, "Rythme");
  ASSERT_TRUE(rythmo);
  EXPECT_TRUE(rythmo->Dictee);
  EXPECT_EQ(rythmo->WorkParam, 0x12345678u);
  const auto second = PatternOfCycle(*rythmo, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Record.size(), kPatternRecordSize);
  EXPECT_EQ(second->Record[0], 'b');
  EXPECT_EQ(second->Name, "Croches");
  EXPECT_EQ(PatternOfCycle(*rythmo, 1)->Record[0], 'a');
  EXPECT_FALSE(PatternOfCycle(*rythmo, 0));
  EXPECT_FALSE(PatternOfCycle(*rythmo, 3));  // beyond the blob

  // The number picks the kind of cycle: 3 finds the rhythm cycle, 2 looks among others and 4 finds
  // nothing.
  EXPECT_TRUE(CycleExists(db_, 3, "rythme"));
  EXPECT_FALSE(CycleExists(db_, 2, "Rythme"));
  EXPECT_FALSE(CycleExists(db_, 4, "Rythme"));
}

}  // namespace
}  // namespace vocaris
