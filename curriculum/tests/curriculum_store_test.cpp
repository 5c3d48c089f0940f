/*
 * Runs the curriculum store against real database files in a temporary base folder, with dialogs
 * answered in advance and the suite's own lock file. The tests store, replace and delete curricula
 * and cycles, then read the rows back to see that each curriculum's entries and the Client lists
 * of the cycles agree. Where an operation must be refused, a text snapshot of the whole curriculum
 * base is compared before and after. The free-name search is tested first and needs no base.
 * Answers must be queued before the call that shows the dialog.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "curriculum/curriculum_store.h"
#include "curriculum/testing/curriculum_rows.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/connection.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

namespace vocaris {
namespace {

using testing::InsertCurriculum;
using testing::InsertCycle;
using testing::Minutes;

// The search tries the wanted name, then numbered forms until the callback says one is free. A
// number already at the end is counted on, so "Gammes~9" becomes "Gammes~10" and not "Gammes~9~2".
// The result has to fit the length limit, which is why the stem may be shortened.
TEST(FreeNames, TakenNamesGetTheNextNumber) {
  struct Case {
    const char* wanted;
    QStringList taken;
    const char* result;
  };
  const Case cases[] = {
      {"Gammes", {"gammes"}, "Gammes~2"},
      {"Gammes~2", {"Gammes~2"}, "Gammes~3"},
      {"Gammes~9", {"Gammes~9"}, "Gammes~10"},
      {"Gamme~90", {"Gamme~90"}, "Gamme~91"},
      {"Intervalles simples", {"Intervalles simples"}, "Intervalles simples~2"},
      {"Gammes", {"Gammes", "Gammes~2", "GAMMES~3"}, "Gammes~4"},
      {"Gamme~x", {"Gamme~x"}, "Gamme~x~2"},  // "~" without a number is one of the name's letters
      {"Lec~DoMaj", {"lec~domaj"}, "Lec~DoMaj~2"},
      // Guillemets, accents, ligatures and digits are all kept.
      {"Solfège « Éveil » 1re an", {"Solfège « Éveil » 1re an"}, "Solfège « Éveil » 1re a~2"},
      {"Cœur à l'œuvre", {"cœur à l'œuvre"}, "Cœur à l'œuvre~2"},
      {"Æsope « 2 » ÿ", {"Æsope « 2 » ÿ"}, "Æsope « 2 » ÿ~2"},
      {"Dictée 12", {"Dictée 12"}, "Dictée 12~2"},
      // At the field's 25: the end gives way to the suffix, a blank left at
      // the cut with it; a numbered name keeps its stem whole while it fits.
      {"Lectures rythmiques 1 2 3", {"Lectures rythmiques 1 2 3"}, "Lectures rythmiques 1 2~2"},
      {"Lectures rythmiques ab cd", {"Lectures rythmiques ab cd"}, "Lectures rythmiques ab~2"},
      {"Lectures rythmiques~9", {"Lectures rythmiques~9"}, "Lectures rythmiques~10"},
      {"Lectures rythmiques ab~99", {"Lectures rythmiques ab~99"}, "Lectures rythmiques a~100"},
      {"Libre", {"Autre"}, "Libre"},
  };
  for (const Case& c : cases) {
    bool changed = false;
    // The search leaves the comparison to this callback, so ignoring letter case is the caller's
    // choice.
    const auto taken = [&](const QString& n) { return c.taken.contains(n, Qt::CaseInsensitive); };
    const auto got = FreeName(QString::fromUtf8(c.wanted), taken, &changed);
    EXPECT_EQ(got, QString::fromUtf8(c.result)) << c.wanted;
    // An empty result would pass this length check, but the comparison above has already failed in
    // that case.
    EXPECT_LE(got.value_or(QString()).size(), kCurriculumNameLength) << c.wanted;
    // The flag tells a caller that the name differs from the wanted one and may need the user's
    // consent.
    EXPECT_EQ(changed, QString::fromUtf8(c.wanted) != QString::fromUtf8(c.result)) << c.wanted;
  }
  // A letter outside the basic plane is never cut in half at the limit.
  const QString wide = QString(23, QLatin1Char('a')) + QString::fromUcs4(U"\U0001D11E");
  EXPECT_EQ(FreeName(wide, [&](const QString& n) { return n == wide; }), QString(23, QLatin1Char('a')) + "~2");
  // A shorter field: the pattern tables' 17.
  EXPECT_EQ(FreeName("Rondeau pour deux", [](const QString& n) { return n == "Rondeau pour deux"; }, nullptr, 17),
            "Rondeau pour de~2");
  // Every number taken: no name rather than an endless search.
  EXPECT_FALSE(FreeName("X", [](const QString&) { return true; }));
  // A stem with a thousand names taken still gets one more, never a name
  // given before, never longer than the curriculum field.
  QSet<QString> given;
  // If the numbers run on from the plain name, the last pass reaches "~1000": 19 letters and 5 for
  // the suffix make 24, still within the limit.
  for (int i = 0; i < 1000; ++i) {
    const auto name = FreeName("Intervalles simples", [&](const QString& n) { return given.contains(n.toLower()); });
    ASSERT_TRUE(name) << i;
    ASSERT_LE(name->size(), kCurriculumNameLength) << name->toStdString();
    given.insert(name->toLower());
  }
}

// A curriculum base and a main base with its category table; the curriculum
// lock is the suite's lock file in the test's base folder.
class CurriculumStore : public ::testing::Test {
protected:
  // The folder is created and recorded in the registry before the bases are opened, because the
  // lock file is looked up through the recorded base. The computer name is fixed so that a test
  // can later pose as another machine.
  void SetUp() override {
    base_ = testing::TestBaseFolder();
    for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(base_ + "/" + sub);
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", base_);
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    ReadComputerName();
    // A short wait keeps the test of a lock held elsewhere from taking long.
    SetLockWaitLimitMs(200);
    db_ = Open(base_ + "/ShemaBase/SchemaBase.abs", "StoreSchema", SchemaBaseTables());
    main_ = Open(base_ + "/Base/Base.abs", "StoreMain", MainBaseTables());
  }
  void TearDown() override {
    // Both handles must be let go before their connections are closed, or Qt would still count the
    // connections as in use.
    db_ = main_ = QSqlDatabase();
    CloseVocarDatabase("StoreSchema");
    CloseVocarDatabase("StoreMain");
    ClearComputerName();
  }
  // Uses EXPECT because the ASSERT macros of GoogleTest return without a value and so cannot stand
  // in a function that returns one.
  QSqlDatabase Open(const QString& file, const QString& connection, const std::vector<TableDef>& tables) {
    QSqlDatabase db = OpenVocarDatabase(file, connection, OpenMode::CreateIfMissing);
    EXPECT_TRUE(db.isOpen());
    for (const TableDef& t : tables)
      for (const QString& sql : CreateStatements(t)) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
      }
    return db;
  }
  // Gives a new store at each call, so a result seen through a second call comes from the base and
  // not from something the first store remembered. The two callbacks take and release the
  // curriculum lock; a test can put its own in their place.
  TCurriculumStore Store() {
    return TCurriculumStore(db_, main_,
                            {[] { return TakeLockFile(QLatin1String(kSchemaLock)); },
                             [] { ReleaseLockFile(QLatin1String(kSchemaLock)); }});
  }
  // Names the curricula listed in the cycle's row, in the order they were added. The module is an
  // index from 0.
  QStringList Clients(int module, const QString& name) { return Store().CycleClients(module, name); }
  // Every row of the curriculum base, to show that nothing changed.
  QString Snapshot() {
    QString out;
    for (const TableDef& t : SchemaBaseTables()) {
      QSqlQuery q(db_);
      // The fixed order by rowid keeps two snapshots of unchanged tables equal. The main base with
      // its categories is not covered.
      q.exec("SELECT * FROM " + QuoteIdentifier(t.Name()) + " ORDER BY rowid");
      while (q.next())
        for (int i = 0; i < q.record().count(); ++i) out += q.value(i).toString() + "|";
      out += "\n";
    }
    return out;
  }
  // Names come in rowid order, so newly added rows are expected after the older ones.
  QStringList Names(const QString& table) {
    QStringList out;
    QSqlQuery q(db_);
    q.exec("SELECT Nom FROM " + QuoteIdentifier(table) + " ORDER BY rowid");
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  // Fills modules 0, 2 and 3. Module 1 has no row, so a name looked up there is missing.
  void ThreeCycles() {
    ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Quintes"));
    ASSERT_TRUE(InsertCycle(db_, "ShemMelo", "Dictée 1"));
    ASSERT_TRUE(InsertCycle(db_, "ShemRythmo", "Noires"));
  }
  QString base_;
  QSqlDatabase db_, main_;
};

// The curriculum holds "Quintes" twice, yet the cycle must list it once. The first save creates
// the row and the second replaces it, as the last bool argument says.
TEST_F(CurriculumStore, SavingANewCurriculumListsItInItsCyclesOnce) {
  ThreeCycles();
  TShemaDirecteur c;
  c.AddCycle(0, "Quintes");
  c.AddCycle(2, "Dictée 1");
  c.AddCycle(0, "Quintes");
  c.AddCycle(1, "Absent");  // a cycle missing from the base changes nothing
  QString saved;
  ASSERT_EQ(Store().SaveSchema(c, "Débutants", {"Piano", "Flûte"}, "Un\r\nDeux\r\n", false, &saved),
            TStoreResult::Stored);
  EXPECT_EQ(saved, "Débutants");
  EXPECT_EQ(c.Name, "Débutants");
  EXPECT_EQ(SplitListLines(c.Instruments), QStringList({"Piano", "Flûte"}));
  const auto row = ReadCurriculumRow(db_, "débutants");
  ASSERT_TRUE(row);
  // Both copies of "Quintes" and the entry without a cycle row are counted.
  EXPECT_EQ(row->CountCadre, 4);
  EXPECT_EQ(row->Cadres, c.Cadres);
  EXPECT_EQ(row->Instrument, "Piano\r\nFlûte\r\n");
  EXPECT_EQ(row->Comment, "Un\r\nDeux\r\n");
  EXPECT_FALSE(row->Locked);
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"Débutants"}));
  EXPECT_EQ(Clients(2, "Dictée 1"), QStringList({"Débutants"}));

  // Saved again in place after a cycle was taken out: listed once, and the
  // cycle taken out no longer lists it.
  c.RemoveCycle(2, "Dictée 1");
  // Noted after the removal, since the curriculum ignores a cycle it still holds. The save uses
  // this note to know which Client list to clean.
  c.AddForeignCycle(2, "Dictée 1");
  c.AddCycle(3, "Noires");
  ASSERT_EQ(Store().SaveSchema(c, "Débutants", {"Piano"}, "", true), TStoreResult::Stored);
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"Débutants"}));
  EXPECT_TRUE(Clients(2, "Dictée 1").isEmpty());
  EXPECT_EQ(Clients(3, "Noires"), QStringList({"Débutants"}));
  // A successful save uses up the notes, so the next one does not repeat the clean-up.
  EXPECT_TRUE(c.RemovedCycles[2].isEmpty());
  EXPECT_EQ(Names("ShemasDirector"), QStringList({"Débutants"}));
  // A lock file left on disk is accepted here, as long as it is not held elsewhere.
  EXPECT_FALSE(QFile::exists(LockFilePath(kSchemaLock)) && IsLockFileHeldElsewhere(kSchemaLock));
}

// "débutants" collides with "Débutants" because case is ignored, but the proposal keeps the
// letters as typed. Refusing it must leave the base untouched; accepting it stores the curriculum
// under the proposed name.
TEST_F(CurriculumStore, ATakenNameIsProposedFreeAndTheUserDecides) {
  ThreeCycles();
  ASSERT_TRUE(InsertCurriculum(db_, "Débutants", {"10%Quintes"}));
  TShemaDirecteur c;
  c.AddCycle(0, "Quintes");
  const QString before = Snapshot();
  testing::Dialogs().QueueAnswer(mrNo);
  EXPECT_EQ(Store().SaveSchema(c, "débutants", {}, "", false), TStoreResult::NameRefused);
  EXPECT_EQ(Snapshot(), before);
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  // The proposed name stands alone on the dialog's last line, after a carriage return.
  EXPECT_TRUE(testing::Dialogs().Shown()[0].text.endsWith("\rdébutants~2"));

  testing::Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(Store().SaveSchema(c, "débutants", {}, "", false), TStoreResult::Stored);
  EXPECT_EQ(Names("ShemasDirector"), QStringList({"Débutants", "débutants~2"}));
  // The older curriculum is missing here because its row was inserted directly, without touching
  // the cycle.
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"débutants~2"}));

  // A name made of blanks counts as empty and is refused with a message.
  EXPECT_EQ(Store().SaveSchema(c, "   ", {}, "", false), TStoreResult::EmptyName);
  EXPECT_EQ(testing::Dialogs().ShownTexts().last(), "Entrez un nom de schéma directeur");
}

TEST_F(CurriculumStore, ALockedCurriculumIsNeitherReplacedNorItsCyclesTouched) {
  ThreeCycles();
  // Giving a user makes the helper set Locked.
  ASSERT_TRUE(InsertCurriculum(db_, "Suivi", {"10%Quintes"}, {"Anne"}));
  TShemaDirecteur c;
  c.LoadFromCadres("Suivi", "10%Quintes\r\n", "", "");
  c.AddCycle(2, "Dictée 1");
  // The curriculum in memory now has one cycle to add and one to let go, so a refusal that came
  // too late would show in two Client lists.
  c.RemoveCycle(0, "Quintes");
  c.AddForeignCycle(0, "Quintes");
  const QString before = Snapshot();
  EXPECT_EQ(Store().SaveSchema(c, "Suivi", {}, "", true), TStoreResult::Locked);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith("Tentative de modifier"));
  EXPECT_EQ(Snapshot(), before);  // the Client lists too
  EXPECT_EQ(c.RemovedCycles[0], QStringList({"Quintes"}));  // still due at the next save

  // While another computer holds the curriculum lock nothing is written.
  ASSERT_TRUE(InsertCurriculum(db_, "Libre", {"10%Quintes"}));
  // The lock is taken under another computer's name, and the first name is then restored, so the
  // store sees a foreign lock. ReadComputerName follows each change of the variable to put the new
  // name into use.
  qputenv("VOCARIS_COMPUTER_NAME", "SALLE2");
  ReadComputerName();
  ASSERT_TRUE(TakeLockFile(kSchemaLock));
  qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
  ReadComputerName();
  // Two rounds, one for the save and one for the deletion; each shows two dialogs.
  for (int i = 0; i < 2; ++i) {
    testing::Dialogs().QueueAnswer(mrCancel);  // gives up waiting
    testing::Dialogs().QueueAnswer(mrOk);      // and is told nothing was saved
  }
  // A new snapshot is needed because "Libre" was added after the first one.
  const QString held = Snapshot();
  EXPECT_EQ(Store().SaveSchema(c, "Libre", {}, "", true), TStoreResult::Busy);
  EXPECT_EQ(Store().DeleteSchema("Libre"), TStoreResult::Busy);
  EXPECT_EQ(Snapshot(), held);
}

// Two curricula share the same three cycles. Deleting one must take just its own name out of each
// Client list and leave the other's in place.
TEST_F(CurriculumStore, DeletingACurriculumLetsGoOfItsCycles) {
  ThreeCycles();
  TShemaDirecteur c;
  for (auto [m, n] : {std::pair{0, "Quintes"}, {2, "Dictée 1"}, {3, "Noires"}}) c.AddCycle(m, n);
  ASSERT_EQ(Store().SaveSchema(c, "Trois", {}, "", false), TStoreResult::Stored);
  ASSERT_EQ(Store().SaveSchema(c, "Autre", {}, "", false), TStoreResult::Stored);
  EXPECT_EQ(Clients(3, "Noires"), QStringList({"Trois", "Autre"}));
  // The curriculum is found in spite of the different letter case.
  EXPECT_EQ(Store().DeleteSchema("TROIS"), TStoreResult::Stored);
  EXPECT_EQ(Names("ShemasDirector"), QStringList({"Autre"}));
  for (auto [m, n] : {std::pair{0, "Quintes"}, {2, "Dictée 1"}, {3, "Noires"}})
    EXPECT_EQ(Clients(m, n), QStringList({"Autre"})) << n;

  EXPECT_EQ(Store().DeleteSchema("Trois"), TStoreResult::NotFound);
  EXPECT_EQ(testing::Dialogs().ShownTexts().last(), "Ce schema n'a pas été trouvé dans la table locale");
  // Sets the flag without enrolling a user: Locked by itself is enough to refuse the deletion.
  QSqlQuery(db_).exec("UPDATE ShemasDirector SET Locked = 1");
  const QString before = Snapshot();
  EXPECT_EQ(Store().DeleteSchema("Autre"), TStoreResult::Locked);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith("Ce schéma directeur est verrouillé !"));
  EXPECT_EQ(Snapshot(), before);
}

// These routines change one cycle row at a time and report through a bool. An addition that is
// already there counts as success, while a removal that finds nothing to remove counts as failure.
TEST_F(CurriculumStore, RowLevelClientRoutines) {
  ThreeCycles();
  ASSERT_TRUE(InsertCurriculum(db_, "Un", {"10%Quintes"}));
  ASSERT_TRUE(InsertCurriculum(db_, "Suivi", {"10%Quintes"}, {"Paul"}));
  EXPECT_TRUE(Store().AddSchemaToCycleClient("10%quintes", "Un"));
  EXPECT_TRUE(Store().AddSchemaToCycleClient("10%Quintes", "UN"));  // already there
  // Locking does not prevent a curriculum from being added to a Client list; it prevents its
  // removal.
  EXPECT_TRUE(Store().AddSchemaToCycleClient("10%Quintes", "Suivi"));
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"Un", "Suivi"}));
  // The last argument changes the message but not the outcome: with 1 it speaks of the cycle in
  // use, with 0 of the locked curriculum.
  EXPECT_FALSE(Store().RemoveSchemaFromCycleClient("10%Quintes", "Suivi", 1));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith("Ce Cadre directif est utilisé"));
  EXPECT_FALSE(Store().RemoveSchemaFromCycleClient("10%Quintes", "Suivi", 0));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith("Ce schéma directeur est verrouillé !"));
  EXPECT_FALSE(Store().RemoveSchemaFromCycleClient("10%Quintes", "Personne", 0));
  EXPECT_FALSE(Store().RemoveSchemaFromCycleClient("30%Dictée 1", "Un", 0));  // not listed there
  // The case of the curriculum's name does not matter here either, and the locked one stays
  // listed.
  EXPECT_TRUE(Store().RemoveSchemaFromCycleClient("10%Quintes", "un", 0));
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"Suivi"}));

  TShemaDirecteur imported;
  imported.LoadFromCadres("Importé", "10%Quintes\r\n40%Noires\r\n", "Note\r\n", "Piano\r\n");
  // Inserting the record also enters the curriculum in the Client lists of its cycles, as the
  // checks below show.
  EXPECT_TRUE(Store().InsertSchemaRecord(imported));
  // A taken name is refused here without a "~2" form being tried, and the Client lists must not
  // receive the name twice.
  EXPECT_FALSE(Store().InsertSchemaRecord(imported));  // the name is taken now
  const auto row = ReadCurriculumRow(db_, "Importé");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Comment, "Note\r\n");
  EXPECT_EQ(Clients(3, "Noires"), QStringList({"Importé"}));
  EXPECT_EQ(Clients(0, "Quintes"), QStringList({"Suivi", "Importé"}));
}

// The second argument is the module digit, 4 for rhythm, whereas Clients takes the index 3 for the
// same module. One locked curriculum among the clients is enough to keep the cycle.
TEST_F(CurriculumStore, ACycleIsDeletedOnlyWhenEveryCurriculumLetsGo) {
  ThreeCycles();
  TShemaDirecteur c;
  c.AddCycle(3, "Noires");
  ASSERT_EQ(Store().SaveSchema(c, "A", {}, "", false), TStoreResult::Stored);
  ASSERT_EQ(Store().SaveSchema(c, "B", {}, "", false), TStoreResult::Stored);
  // Locks "B" alone, so "A" could be let go if the store worked through the list without checking
  // it first.
  QSqlQuery(db_).exec("UPDATE ShemasDirector SET Locked = 1 WHERE Nom = 'B'");
  const QString before = Snapshot();
  EXPECT_EQ(Store().DeleteCycle("noires", 4), TStoreResult::Locked);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith("Ce Cadre directif est utilisé"));
  EXPECT_EQ(Snapshot(), before);  // A is still listed: all or nothing

  QSqlQuery(db_).exec("UPDATE ShemasDirector SET Locked = 0");
  EXPECT_EQ(Store().DeleteCycle("noires", 4), TStoreResult::Stored);
  EXPECT_TRUE(Names("ShemRythmo").isEmpty());
  EXPECT_EQ(ReadCurriculumRow(db_, "A")->Cadres, QStringList({"40%Noires"}));  // curricula keep their entries

  // The row is gone now, and the message gives the module's name in place of its digit.
  EXPECT_EQ(Store().DeleteCycle("Noires", 4), TStoreResult::NotFound);
  EXPECT_EQ(testing::Dialogs().ShownTexts().last(),
            "Cadre non trouvé dans la base locale\rNom du cadre = Noires\rType     =pulsaro");
}

// Covers a melody with category, level and comment, then a rhythm with binary patterns, then a
// name that is already taken.
TEST_F(CurriculumStore, CyclesAreStoredWithEveryField) {
  main_.exec("INSERT INTO Categorie (\"Catégorie\") VALUES ('Lecture')");
  TExchangeCycle melody = testing::DicteeUn();
  // The upper half of the word, 0x0123, holds one value per hexadecimal digit, and the result
  // gives each a byte: 0x00010203 is 66051. The 128 in the lower half leaves no trace in it.
  melody.Melo.Overlaps = OverlapsOfVoicesWord(0x01230000u | 128);
  EXPECT_EQ(melody.Melo.Overlaps, 66051u);
  QString stored;
  // The extra fields are category, level and comment, passed as text; the level comes back from
  // the row as the number 7.
  ASSERT_EQ(Store().StoreCycle(melody, "Dictée 1", {"Nouvelle", "7", "Commentaire"}, &stored), TStoreResult::Stored);
  EXPECT_EQ(stored, "Dictée 1");
  const auto m = ReadMeloCycle(db_, "Dictée 1");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Overlaps, 66051u);
  EXPECT_EQ(m->Cle, 484657u);
  // The time is a floating-point fraction of a day, so it is compared with a tolerance.
  EXPECT_NEAR(m->Time, Minutes(15), 1e-9);
  QSqlQuery q(db_);
  ASSERT_TRUE(q.exec("SELECT Level, Categorie, Comment FROM ShemMelo") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 7);
  EXPECT_EQ(q.value(1).toString(), "Nouvelle");
  QSqlQuery cats(main_);
  ASSERT_TRUE(cats.exec("SELECT \"Catégorie\" FROM Categorie ORDER BY rowid"));
  QStringList categories;
  while (cats.next()) categories << cats.value(0).toString();
  // Storing a cycle with an unknown category adds it to the table in the main base, after the
  // existing one.
  EXPECT_EQ(categories, QStringList({"Lecture", "Nouvelle"}));

  ASSERT_EQ(Store().StoreCycle(testing::Noires(), "Noires", {}), TStoreResult::Stored);
  const auto r = ReadRythmoCycle(db_, "Noires");
  ASSERT_TRUE(r);
  // The patterns begin with a zero byte, so a column written or read as text up to the first zero
  // would come back empty.
  EXPECT_EQ(r->Patterns, QByteArray(1, '\0') + testing::TwoPatterns() + QByteArray(1, '\0'));
  EXPECT_EQ(r->PatternName, QStringList({"Base 1", "Croches, variées"}));

  // A name taken in another letter case is proposed with "~2".
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "quintes"));
  testing::Dialogs().QueueAnswer(mrNo);
  EXPECT_EQ(Store().StoreCycle(testing::Quintes(), "Quintes", {}), TStoreResult::NameRefused);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().endsWith("\rQuintes~2"));
  EXPECT_EQ(Names("ShemInter"), QStringList({"quintes"}));
  testing::Dialogs().QueueAnswer(mrYes);
  // A level that is not a number does not stop the cycle from being stored.
  ASSERT_EQ(Store().StoreCycle(testing::Quintes(), "Quintes", {"", "pas un nombre", ""}, &stored),
            TStoreResult::Stored);
  EXPECT_EQ(stored, "Quintes~2");
  EXPECT_EQ(ReadInterCycle(db_, "Quintes~2")->DataGroup, testing::Quintes().Inter.DataGroup);
}

// Two computers store a cycle under one name at once: the one that gets the
// curriculum lock second finds the name taken there and is told so; the
// first one's cycle stays the only one.
TEST_F(CurriculumStore, ACycleNameTakenWhileWaitingForTheLockIsSaid) {
  // The lock callback itself inserts the rival row. The name is therefore free when the store
  // first looks and taken once the lock is held, which shows that the store must look again under
  // the lock.
  TCurriculumStore store(db_, main_, {[&] {
                                         // The other computer stored its "Quintes" just before.
                                         EXPECT_TRUE(InsertCycle(db_, "ShemInter", "QUINTES"));
                                         return TakeLockFile(QLatin1String(kSchemaLock));
                                       },
                                       [] { ReleaseLockFile(QLatin1String(kSchemaLock)); }});
  // Starts the count of dialogs at zero, so that the single message expected below belongs to this
  // call.
  testing::Dialogs().Clear();
  // The result differs from NameRefused: no "~2" name is proposed here, and the user is told
  // instead.
  EXPECT_EQ(store.StoreCycle(testing::Quintes(), "Quintes", {}), TStoreResult::NameTaken);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].startsWith("Ce nom vient d'être pris"));
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains("Quintes"));
  // The rival name is in capitals, so the second look also ignores letter case.
  EXPECT_EQ(Names("ShemInter"), QStringList({"QUINTES"}));
}

// Three cycles are stored and then written out with two entries that have no cycle in the base:
// one names a missing rhythm, the other a digit without a table. The file is still written.
TEST_F(CurriculumStore, ACurriculumFileIsWrittenFromTheBase) {
  TCurriculumStore store = Store();
  for (const TExchangeCycle& c : {testing::Quintes(), testing::DicteeUn(), testing::LectureSol()})
    ASSERT_EQ(store.StoreCycle(c, c.Name(), {}), TStoreResult::Stored);
  const QString path = testing::TestRoot() + "/Débutants.shm";
  ASSERT_TRUE(store.WriteShmFile(path, "Débutants", {"Piano", "Flûte à bec"}, {"Pour les débutants", "2e année"},
                                 {"10%Quintes", "30%Dictée 1", "21%Lecture Sol", "41%Absent", "50%Accords"}));
  QFile written(path), fixture(":/fixtures/debutants.shm");
  ASSERT_TRUE(written.open(QIODevice::ReadOnly) && fixture.open(QIODevice::ReadOnly));
  // Compares bytes, so line ends and the encoding of accented letters must match the fixture too.
  EXPECT_EQ(written.readAll(), fixture.readAll());
}

// An import looks for a cycle with the same content, asks the clash callback what to do and
// returns the name to use in the curriculum. The cycle offered here differs from the stored one in
// name and Event, but its patterns are the same.
TEST_F(CurriculumStore, ImportedCyclesFindTheirTwinsInTheBase) {
  TCurriculumStore store = Store();
  ASSERT_EQ(store.StoreCycle(testing::Noires(), "Noires", {}), TStoreResult::Stored);
  TExchangeCycle other = testing::Noires();
  other.Rythmo.Nom = "Noires bis";
  // Event belongs to the objective, not to the content that decides whether two cycles are twins.
  other.Rythmo.Event = 30;
  int asked = 0;
  TDuplicateCycle seen;
  // Makes a callback with a fixed answer that counts the questions and keeps the twin it was
  // shown. The counter and the twin are captured by reference, the answer by value, because the
  // outer call has ended by the time the callback runs.
  auto clash = [&](int choice) {
    return [&, choice](const TExchangeCycle&, const TDuplicateCycle& d) {
      ++asked;
      seen = d;
      return choice;
    };
  };
  int storedNew = 0;
  // Stands in for the caller's way of storing a new cycle. An empty optional means it was not
  // stored; otherwise the name actually given comes back.
  auto storeNew = [&](const TExchangeCycle& c) -> std::optional<QString> {
    ++storedNew;
    QString name;
    if (store.StoreCycle(c, c.Name(), {}, &name) != TStoreResult::Stored) return std::nullopt;
    return name;
  };
  const QString before = Snapshot();
  // A refusal returns a marker in place of a name.
  EXPECT_EQ(store.SaveImportedCycle("[Pulsaro]", ShmCycleLines(other), clash(ClashRefuse), storeNew),
            QString::fromUtf8(kRefusedCycleMarker));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(seen.ExistingName, "Noires");
  EXPECT_FALSE(seen.ObjectivesEqual);
  EXPECT_FALSE(seen.NamesEqual);
  EXPECT_EQ(Snapshot(), before);

  EXPECT_EQ(store.SaveImportedCycle("[Pulsaro]", ShmCycleLines(other), clash(ClashUseExisting), storeNew), "Noires");
  EXPECT_EQ(Snapshot(), before);
  // Modifying copies the new Event into the stored row, which keeps its name and its patterns.
  EXPECT_EQ(store.SaveImportedCycle("[Pulsaro]", ShmCycleLines(other), clash(ClashModify), storeNew), "Noires");
  const auto modified = ReadRythmoCycle(db_, "Noires");
  EXPECT_EQ(modified->Event, 30);
  EXPECT_EQ(modified->Patterns, QByteArray(1, '\0') + testing::TwoPatterns() + QByteArray(1, '\0'));
  // None of the three answers so far leads to storing a new cycle.
  EXPECT_EQ(storedNew, 0);

  // Other patterns: no twin, stored as new.
  TExchangeCycle changed = other;
  // One changed byte in the patterns is enough to make this a different cycle.
  changed.Rythmo.Patterns[5] = 'x';
  asked = 0;
  EXPECT_EQ(store.SaveImportedCycle("[Pulsaro]", ShmCycleLines(changed), clash(ClashRefuse), storeNew), "Noires bis");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(storedNew, 1);

  // A damaged block is not stored at all.
  QStringList damaged = ShmCycleLines(other);
  // Shortens one line of the block by two characters. Although the callback would answer "store as
  // new", the block must be turned down.
  damaged[10].chop(2);
  const QString now = Snapshot();
  EXPECT_FALSE(store.SaveImportedCycle("[Pulsaro]", damaged, clash(ClashStoreNew), storeNew));
  EXPECT_EQ(Snapshot(), now);
  // An unknown module heading gives an empty name, which differs from the empty optional returned
  // for a damaged block.
  EXPECT_EQ(store.SaveImportedCycle("[Inconnu]", damaged, clash(ClashStoreNew), storeNew), "");
}

// What makes two cycles twins depends on the module. Each part stores one cycle, then varies a
// field at a time to show whether it decides the match, affects the objective or is ignored.
TEST_F(CurriculumStore, DuplicateSearchPerModule) {
  TCurriculumStore store = Store();
  // Direction only: same name, group count and tempo match whatever the groups.
  TExchangeCycle sens = testing::Quintes();
  // With Sens set, the packed groups are left out of the comparison, so the changed first element
  // below still finds a twin.
  sens.Inter.Sens = true;
  ASSERT_EQ(store.StoreCycle(sens, "Quintes", {}), TStoreResult::Stored);
  TExchangeCycle otherGroups = sens;
  otherGroups.Inter.DataGroup[0] = 1;
  auto d = store.FindDuplicateCycle(otherGroups);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->NamesEqual);
  EXPECT_TRUE(d->ObjectivesEqual);
  // One unit of tempo, 81 against 80, ends the match for intervals.
  otherGroups.Inter.Tempo = 81;
  EXPECT_FALSE(store.FindDuplicateCycle(otherGroups));

  // Intonation: the same content under another name, first with the same
  // objective, then with another one; the tempo is not compared.
  ASSERT_EQ(store.StoreCycle(testing::LectureSol(), "Lecture Sol", {}), TStoreResult::Stored);
  TExchangeCycle inton = testing::LectureSol();
  inton.Inton.Nom = "Autre";
  inton.Inton.Tempo = 99;
  d = store.FindDuplicateCycle(inton);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ExistingName, "Lecture Sol");
  EXPECT_TRUE(d->ObjectivesEqual);
  EXPECT_FALSE(d->NamesEqual);
  // The time belongs to the objective: the twin is still found, but it is reported with a
  // different objective.
  inton.Inton.Time = Minutes(11);
  d = store.FindDuplicateCycle(inton);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->ObjectivesEqual);
  // LineUp is part of the content, so there is no twin any more, whatever the objective.
  inton.Inton.LineUp = 9;
  EXPECT_FALSE(store.FindDuplicateCycle(inton));

  ASSERT_EQ(store.StoreCycle(testing::DicteeUn(), "Dictée 1", {}), TStoreResult::Stored);
  TExchangeCycle melody = testing::DicteeUn();
  EXPECT_TRUE(store.FindDuplicateCycle(melody));
  // For a melody the overlaps decide the match; the unchanged copy above was found.
  melody.Melo.Overlaps = 1;
  EXPECT_FALSE(store.FindDuplicateCycle(melody));

  // The module is an index here, and the name is matched without regard to case. The third
  // argument ends up in Event.
  EXPECT_TRUE(store.UpdateCycleObjective(2, "dictée 1", 40, 0));
  EXPECT_EQ(ReadMeloCycle(db_, "Dictée 1")->Event, 40);
  // Updating a cycle that is not in the table returns false.
  EXPECT_FALSE(store.UpdateCycleObjective(2, "Absent", 40, 0));
}

}  // namespace
}  // namespace vocaris
