// The synchronisation of two bases, over two real bases made by the
// structure library.

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_lock.h"
#include "admin/admin_sync.h"
#include "dbstructure/testing/earlier_commit.h"
#include "dbstructure/testing/planted_journal.h"
#include "dbstructure/up_date.h"
#include "admin/tests/admin_fixture.h"
#include "admin/tests/base_digest.h"
#include "admin/admin_files.h"
#include "dbstructure/result_counts.h"
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include "dbstructure/passwords.h"

namespace vocaris::testing {
namespace {

TEST(AdminSyncNames, FreeNameTriesSuffixesAndShortensLongNames) {
  struct Case {
    QString name;
    QStringList taken;
    QString expected;
  } cases[] = {
      {"Cycle", {}, "Cycle"},
      {"Cycle", {"cycle"}, "Cycle~1"},  // whatever the letter case
      {"Cycle", {"Cycle", "Cycle~1", "CYCLE~2"}, "Cycle~3"},
      {"Dictée~1", {"Dictée~1"}, "Dictée~2"},  // a suffix is replaced, not added to
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", {"ABCDEFGHIJKLMNOPQRSTUVWXY"}, "ABCDEFGHIJKLMNOTUVWXY~1"},
  };
  for (const Case& c : cases) {
    const QString got = FreeName(c.name, [&](const QString& n) {
      for (const QString& t : c.taken)
        if (t.compare(n, Qt::CaseInsensitive) == 0) return true;
      return false;
    });
    EXPECT_EQ(got, c.expected) << c.name.toStdString();
    EXPECT_LE(got.size(), 25);
  }
}

TEST(AdminSyncNames, MergedCommentKeepsEachPartOnce) {
  struct Case {
    QString source, destination, merged;
  } cases[] = {
      {"new", "old", "old\r\nnew"},
      {"old and more", "old", "old\r\n and more"},
      {"old", "old and more", " and more\r\nold"},
      {"text", "", "\r\ntext"},
      {"\r\nnote", "x", "x\r\nnote"},
      {"note", "old\r\nnote", "old\r\nnote"},  // merged before: as it was, no empty line
  };
  for (const Case& c : cases) EXPECT_EQ(MergedComment(c.source, c.destination), c.merged) << c.source.toStdString();
}

class AdminSync : public TwoBases {
protected:
  bool Synchronise() {
    admin::TDataModule1 data;
    data.MainBaseSource = MainOf(a_);
    data.SchemaBaseSource = SchemaOf(a_);
    data.MainBaseDestination = MainOf(b_);
    data.SchemaBaseDestination = SchemaOf(b_);
    const bool ok = data.SynchroniseBases();
    error_ = data.Error();
    return ok;
  }
  void Cycle(const QString& base, const QString& name, int tempo, const QString& comment, const QString& client) {
    ASSERT_TRUE(Exec(SchemaOf(base), "INSERT INTO ShemInter (Nom, Tempo, Comment, Client) VALUES (?, ?, ?, ?)",
                     {name, tempo, comment, client}));
  }
  void Curriculum(const QString& base, const QString& name, const QString& cadres, bool locked, const QString& users) {
    ASSERT_TRUE(Exec(SchemaOf(base),
                     "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Cadres, Locked, Users) VALUES (?, ?, ?, ?, ?)",
                     {name, int(cadres.split("\r\n").size()), cadres, locked, users}));
  }
  void Pupil(const QString& base, const QString& name, const QString& entered, const QString& last,
             const QString& schema = QString(), int instrument = 0) {
    ASSERT_TRUE(Exec(MainOf(base),
                     "INSERT INTO VocarUser (\"Prénom\", DateEnter, \"Last date\", Schema, Instrument, NoteSize, "
                     "\"Last score\") VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {name, entered, last, schema, instrument, instrument * 10, instrument}));
  }
  QString error_;
};

TEST_F(AdminSync, TablesEndUpUnitedInBothBasesWithTheDestinationsRowForSharedKeys) {
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 1), ('onlyA', 2)"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 9), ('onlyB', 3)"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Categorie (\"Catégorie\") VALUES ('Cat A')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarTuteur (\"Prénom\") VALUES ('Mme Roux'), ('m. durand')"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarTuteur (\"Prénom\") VALUES ('M. Durand')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES "
                               "('2026-12-01', '10:00:00.000', 'Léa', 'Intervalles', 15)"));
  ASSERT_TRUE(Exec(SchemaOf(b_), "INSERT INTO InstrumentList (Nom, Name) VALUES ('Piano', 'Piano')"));
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  for (const QString& base : {a_, b_}) {
    EXPECT_EQ(Rows(MainOf(base), "SELECT Name, Niveau FROM Pattern ORDER BY Name"),
              QStringList({"onlyA|2", "onlyB|3", "shared|9"}));
    EXPECT_EQ(Rows(MainOf(base), "SELECT \"Catégorie\" FROM Categorie"), QStringList({"Cat A"}));
    // A tutor's name is one whatever its letter case: the destination's spelling stays.
    EXPECT_EQ(Rows(MainOf(base), "SELECT \"Prénom\" FROM VocarTuteur ORDER BY 1"), QStringList({"M. Durand", "Mme Roux"}));
    EXPECT_EQ(Rows(MainOf(base), "SELECT Utilisateur, Score FROM VocarData"), QStringList({"Léa|15"}));
    EXPECT_EQ(Rows(SchemaOf(base), "SELECT Nom FROM InstrumentList"), QStringList({"Piano"}));
  }
}

TEST_F(AdminSync, DifferentCyclesOfOneNameBothSurviveAndCurriculaFollowTheRename) {
  Cycle(a_, "Tierces", 60, "", "Cursus A");
  Cycle(b_, "tierces", 90, "", "");
  Cycle(a_, "Quintes", 80, "source note", "");
  Cycle(b_, "Quintes", 80, "dest note", "");
  Curriculum(a_, "Cursus A", "11%Tierces\r\n21%Tierces\r\n12%Quintes", false, "");
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  for (const QString& base : {a_, b_}) {
    EXPECT_EQ(Rows(SchemaOf(base), "SELECT Nom, Tempo FROM ShemInter ORDER BY Nom"),
              QStringList({"Quintes|80", "Tierces~1|60", "tierces|90"}))
        << base.toStdString();
  }
  // Same settings, other comments: one cycle, the destination's comment then the source's.
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Comment FROM ShemInter WHERE Nom = 'Quintes'"), QStringList({"dest note\r\nsource note"}));
  // Only the interval line names the renamed cycle; the line of module 2 names another table.
  EXPECT_EQ(Rows(SchemaOf(a_), "SELECT Cadres FROM ShemasDirector"), QStringList({"11%Tierces~1\r\n21%Tierces\r\n12%Quintes"}));
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Cadres FROM ShemasDirector"), QStringList({"11%Tierces~1\r\n21%Tierces\r\n12%Quintes"}));
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Client FROM ShemInter WHERE Nom = 'Tierces~1'"), QStringList({"Cursus A"}));
}

TEST_F(AdminSync, CurriculaClashesFollowTheLockAndTheAnswer) {
  Curriculum(a_, "Same", "11%X", false, "Léa");
  Curriculum(b_, "Same", "11%X", true, "Tom");
  Curriculum(a_, "Locked", "11%X", false, "");
  Curriculum(b_, "Locked", "11%Y", true, "");
  Curriculum(a_, "Replace", "11%New", false, "Ana");
  Curriculum(b_, "Replace", "11%Old", false, "Bob");
  Curriculum(a_, "Keep", "11%New", false, "");
  Curriculum(b_, "Keep", "11%Old", false, "");
  Dialogs().QueueAnswer(mrYes);  // Replace: the source replaces the destination
  Dialogs().QueueAnswer(mrNo);   // Keep: the source gets a new name
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  EXPECT_EQ(Dialogs().Shown().size(), 2);  // the locked one is renamed without a question
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Nom, Cadres, Users, Locked FROM ShemasDirector ORDER BY Nom"),
            QStringList({"Keep|11%Old||0", "Keep~1|11%New||0", "Locked|11%Y||1", "Locked~1|11%X||0",
                         "Replace|11%New|Ana|0", "Same|11%X|Tom|1"}));
  EXPECT_EQ(Rows(SchemaOf(a_), "SELECT Nom FROM ShemasDirector ORDER BY Nom"),
            QStringList({"Keep~1", "Locked~1", "Replace", "Same"}));
}

TEST_F(AdminSync, PupilsAreAddedRenamedOrUpdatedAndNeverCopiedBack) {
  Curriculum(a_, "Cursus", "11%X", false, "Léa\r\nZoé");
  Curriculum(b_, "Cursus", "11%X", false, "");
  // The same pupil (same enrolment), newer in A: B takes A's work, keeps its own code and instrument.
  Pupil(a_, "Léa", "2026-01-01T10:00:00.000", "2026-12-10T10:00:00.000", "Cursus", 3);
  Pupil(b_, "léa", "2026-01-01T10:00:00.000", "2026-12-01T10:00:00.000", "", 7);
  // Two pupils of one name: answered Yes, A's becomes Zoé~1 in both bases and in the curricula.
  Pupil(a_, "Zoé", "2026-02-01T10:00:00.000", "2026-12-01T10:00:00.000", "Cursus", 1);
  Pupil(b_, "Zoé", "2026-03-01T10:00:00.000", "2026-12-05T10:00:00.000", "", 2);
  // Two of one name, answered No: nothing added; B's is newer, so nothing updated either.
  Pupil(a_, "Max", "2026-02-01T10:00:00.000", "2026-11-01T10:00:00.000", "", 4);
  Pupil(b_, "Max", "2026-03-01T10:00:00.000", "2026-12-01T10:00:00.000", "", 5);
  // New in A: added; equal last dates never update; B's own pupil stays B's.
  Pupil(a_, "Noé", "2026-04-01T10:00:00.000", "2026-12-01T10:00:00.000", "Cursus", 6);
  ASSERT_TRUE(Exec(MainOf(a_), "UPDATE VocarUser SET PassWord = 'flûte' WHERE \"Prénom\" = 'Noé'"));
  Pupil(b_, "Tom", "2026-04-01T10:00:00.000", "2026-12-01T10:00:00.000", "", 8);
  Dialogs().QueueAnswer(mrYes);
  Dialogs().QueueAnswer(mrNo);
  const QStringList before = Rows(MainOf(b_), "SELECT Code FROM VocarUser WHERE \"Prénom\" = 'léa'");
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  ASSERT_EQ(Dialogs().Shown().size(), 2);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("Acceptez-vous de renommer Zoé en Zoé~1 ?"));
  EXPECT_EQ(Rows(MainOf(b_), "SELECT \"Prénom\", \"Last date\", Schema, Instrument, NoteSize, \"Last score\" FROM VocarUser ORDER BY \"Prénom\""),
            QStringList({"Max|2026-12-01T10:00:00.000||5|50|5", "Noé|2026-12-01T10:00:00.000|Cursus|6|60|6",
                         "Tom|2026-12-01T10:00:00.000||8|80|8", "Zoé|2026-12-05T10:00:00.000||2|20|2",
                         "Zoé~1|2026-12-01T10:00:00.000|Cursus|1|10|1", "léa|2026-12-10T10:00:00.000|Cursus|7|70|3"}));
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Code FROM VocarUser WHERE \"Prénom\" = 'léa'"), before);
  // A password an older base kept in the clear arrives hashed.
  const QString noe = Rows(MainOf(b_), "SELECT PassWord FROM VocarUser WHERE \"Prénom\" = 'Noé'").value(0);
  EXPECT_TRUE(IsPasswordHash(noe));
  EXPECT_TRUE(CheckPassword("flûte", noe));
  EXPECT_EQ(Rows(MainOf(a_), "SELECT \"Prénom\" FROM VocarUser ORDER BY 1"), QStringList({"Léa", "Max", "Noé", "Zoé~1"}));
  EXPECT_EQ(Rows(SchemaOf(a_), "SELECT Users FROM ShemasDirector"), QStringList({"Léa\r\nZoé~1"}));
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Users FROM ShemasDirector"), QStringList({"Zoé~1\r\nNoé"}));
}

// An earlier version committed each step over both bases at once. Cut just
// after its commit point, the source's part is undone and the destination's
// kept. The next synchronisation then finds the source's renamed cycle,
// curriculum and pupil already in the destination under the names it gave
// them, and gives them those names again: no second name, no question asked
// again, no empty line in a merged comment; both bases end as after an
// uninterrupted run.
TEST_F(AdminSync, AnEarlierVersionsCommitCutAfterItsCommitPointEndsAsAnUninterruptedRun) {
  Cycle(a_, "Diff", 60, "", "Cur");
  Cycle(b_, "Diff", 90, "", "");
  Cycle(a_, "Same", 80, "source note", "");
  Cycle(b_, "Same", 80, "dest note", "");
  Curriculum(a_, "Cur", "11%Diff", false, "Paul");
  Curriculum(b_, "Cur", "11%Other", false, "");
  Pupil(a_, "Paul", "2026-09-01T10:00:00.000", "2026-12-01T10:00:00.000", "Cur", 1);
  Pupil(b_, "Paul", "2026-09-05T10:00:00.000", "2026-12-02T10:00:00.000", "", 2);
  const QStringList bases = {a_, b_};
  const TBasesFiles before = ReadBasesFiles(bases);
  // What the cycles, curricula and pupils are, names first.
  const auto names = [&] {
    QStringList all;
    for (const QString& base : bases) {
      all << Rows(SchemaOf(base), "SELECT Nom, Tempo, Comment, Client FROM ShemInter ORDER BY Nom")
          << Rows(SchemaOf(base), "SELECT Nom, Cadres, Users, Locked FROM ShemasDirector ORDER BY Nom")
          << Rows(MainOf(base), "SELECT \"Prénom\", DateEnter, Schema FROM VocarUser ORDER BY \"Prénom\"");
    }
    return all;
  };
  // The uninterrupted run (the curriculum kept apart, the pupils told apart),
  // then the next one.
  Dialogs().QueueAnswer(mrNo);
  Dialogs().QueueAnswer(mrYes);
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  ASSERT_EQ(Dialogs().Shown().size(), 2);
  // What that run wrote, as the earlier version's one commit over both bases.
  QStringList statements;
  for (const auto& [schema, file, table] :
       {std::tuple{"main", MainOf(b_), "VocarUser"}, std::tuple{"dschema", SchemaOf(b_), "ShemInter"},
        std::tuple{"dschema", SchemaOf(b_), "ShemasDirector"}, std::tuple{"src", MainOf(a_), "VocarUser"},
        std::tuple{"sschema", SchemaOf(a_), "ShemInter"}, std::tuple{"sschema", SchemaOf(a_), "ShemasDirector"}}) {
    const QStringList columns = Rows(file, QString("SELECT '\"' || name || '\"' FROM pragma_table_info('%1')").arg(table));
    QStringList quoted;
    for (const QString& column : columns) quoted << "quote(" + column + ")";
    statements << QString("DELETE FROM %1.%2").arg(schema, table);
    for (const QString& values : Rows(file, QString("SELECT %1 FROM %2").arg(quoted.join(" || ',' || "), table)))
      statements << QString("INSERT INTO %1.%2 (%3) VALUES (%4)").arg(schema, table, columns.join(", "), values);
  }
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  const QStringList uninterrupted = names();
  const QByteArray whole = BasesDigest(bases);
  for (const QString& line : uninterrupted) EXPECT_FALSE(line.contains("~2")) << line.toStdString();
  PutBackBasesFiles(bases, before);
  const QList<TBasesFiles> states = EarlierCommitCutAfterItsCommitPoint(a_, b_, statements);
  // Each base copied to where it stands now (new folders): the journals'
  // names no longer lead to the folders they were written in. The folders
  // left stay until the test ends, so that no new folder is given the number
  // of one a journal names (the system reuses the numbers of removed ones).
  int copies = 0;
  const auto copyInPlace = [&copies](const QString& base) {
    const QString was = base + ".was" + QString::number(++copies);
    ASSERT_TRUE(QDir().rename(base, was));
    QDirIterator it(was, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ASSERT_TRUE(QDir().mkpath(base));
    while (it.hasNext()) {
      const QString path = it.next();
      const QString to = base + path.mid(was.size());
      ASSERT_TRUE(it.fileInfo().isDir() ? QDir().mkpath(to) : QFile::copy(path, to)) << to.toStdString();
    }
  };
  for (const bool copied : {false, true}) {
    for (int state = 0; state < states.size(); ++state) {
      SCOPED_TRACE((copied ? "copied, " : "") + std::string("cut before the removal of journal ") +
                   std::to_string(state + 1));
      PutBackBasesFiles(bases, states[state]);
      if (copied)
        for (const QString& base : bases) ASSERT_NO_FATAL_FAILURE(copyInPlace(base));
      Dialogs().Clear();
      if (!copied) {
        ASSERT_TRUE(Synchronise()) << error_.toStdString();
        EXPECT_TRUE(Dialogs().Shown().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
      } else {
        // Copied, what the commit left in each base is undone, or kept in
        // the main database alone where the crash fell between the removals
        // of its two journals: the synchronisation brings again what was
        // undone, asking what the first run asked where it must.
        const QStringList firstAsked = {"Un schéma directeur de même nom", "Les deux bases hébergent chacune"};
        Dialogs().QueueAnswer(mrNo);
        Dialogs().QueueAnswer(mrYes);
        ASSERT_TRUE(Synchronise()) << error_.toStdString();
        const QStringList asked = Dialogs().ShownTexts();
        EXPECT_LE(asked.size(), 2);
        for (const QString& question : asked)
          EXPECT_TRUE(question.startsWith(firstAsked[0]) || question.startsWith(firstAsked[1])) << question.toStdString();
        ASSERT_TRUE(Synchronise()) << error_.toStdString();
      }
      EXPECT_EQ(BasesIntegrity(bases), "ok");
      EXPECT_EQ(names(), uninterrupted);
      EXPECT_EQ(BasesDigest(bases), whole);
    }
  }
}

// A commit that fails is rolled back whole in its base and ends the
// synchronisation; the step's commit the other base made before it stays,
// and the next synchronisation completes the step.
TEST_F(AdminSync, AFailingCommitIsRolledBackWholeAndTheNextSynchronisationCompletesTheStep) {
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Categorie (\"Catégorie\") VALUES ('Cat A')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 1), ('onlyA', 2)"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 9), ('onlyB', 3)"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO SerieRyt (Name) VALUES ('serie A')"));
  // The engine fails on the last write of the source's copy, when the
  // source's shared rows have already been deleted.
  ASSERT_TRUE(Exec(MainOf(a_), "ALTER TABLE Pattern ADD COLUMN probe CONSTRAINT \"injected failure\" "
                               "CHECK (Name IS NOT 'onlyB')"));
  EXPECT_FALSE(Synchronise());
  EXPECT_TRUE(error_.contains("Pattern")) << error_.toStdString();
  EXPECT_TRUE(error_.contains("injected failure")) << error_.toStdString();
  EXPECT_EQ(Rows(MainOf(a_), "SELECT Name, Niveau FROM Pattern ORDER BY Name"), QStringList({"onlyA|2", "shared|1"}));
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name, Niveau FROM Pattern ORDER BY Name"),
            QStringList({"onlyA|2", "onlyB|3", "shared|9"}));
  // The table before it stays united, the ones after it are not touched.
  EXPECT_EQ(Rows(MainOf(b_), "SELECT \"Catégorie\" FROM Categorie"), QStringList({"Cat A"}));
  EXPECT_TRUE(Rows(MainOf(b_), "SELECT Name FROM SerieRyt").isEmpty());
  // No journal of either database is left to be replayed.
  EXPECT_FALSE(QFile::exists(MainOf(a_) + "-journal"));
  EXPECT_FALSE(QFile::exists(MainOf(b_) + "-journal"));
  // Once the source takes the row again, the next run completes the step.
  ASSERT_TRUE(Exec(MainOf(a_), "ALTER TABLE Pattern DROP COLUMN probe"));
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  for (const QString& base : {a_, b_})
    EXPECT_EQ(Rows(MainOf(base), "SELECT Name, Niveau FROM Pattern ORDER BY Name"),
              QStringList({"onlyA|2", "onlyB|3", "shared|9"}));
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM SerieRyt"), QStringList({"serie A"}));
}

// Every row of every united table of a base, whole, sorted, with the kept
// counts of results.
QStringList UnitedRows(const QString& base) {
  QStringList rows;
  for (const char* table : {"VocarData", "Pattern", "Categorie", "VocarTuteur", "VocarDataUtilisateur"})
    for (const QString& row : Rows(MainOf(base), QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
      rows << QLatin1String(table) + ": " + row;
  for (const QString& row : Rows(SchemaOf(base), "SELECT * FROM ShemInter")) rows << "ShemInter: " + row;
  rows.sort();
  return rows;
}

TEST_F(AdminSync, UnitedTablesEndWithTheSameRowsInBothBases) {
  // Results shared as they are, shared under one key with other values (the
  // destination's stay), and each side's own; the same for the other tables.
  const char* insert = "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score, Questions, Tuteur, Duree) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  for (const QString& base : {a_, b_}) {
    for (int n = 0; n < 3; ++n)
      ASSERT_TRUE(Exec(MainOf(base), insert,
                       {"2026-12-0" + QString::number(n + 1), "10:00:00.000", "Léa", "Spanivo", 10 + n, 20, "M. Roux", "5 mn"}));
    ASSERT_TRUE(Exec(MainOf(base), "INSERT INTO Pattern (Name, Niveau) VALUES ('same', 4)"));
    ASSERT_TRUE(Exec(SchemaOf(base), "INSERT INTO ShemInter (Nom, Tempo, Comment) VALUES ('Secondes', 70, 'note')"));
  }
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-04", "11:00:00.000", "Léa", "Spanivo", 5, 20, "M. Roux", ""}));
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-12-04", "11:00:00.000", "Léa", "Cantabo 1 voix", 17, 10, "M. Roux", ""}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-05", "09:30:00.000", "Tom", "Lecture", 12, 20, "", ""}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-06", "09:30:00.000", "Tom", "Lecture", 13, 20, "", ""}));
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-12-07", "14:00:00.000", "Zoé", "Dictée Ryth", 19, 20, "", ""}));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name, Niveau) VALUES ('other', 1), ('onlyA', 2)"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO Pattern (Name, Niveau) VALUES ('other', 9)"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarTuteur (\"Prénom\") VALUES ('M. Roux'), ('Mme Lenoir')"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarTuteur (\"Prénom\") VALUES ('m. roux')"));
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  const QStringList a = UnitedRows(a_), b = UnitedRows(b_);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, QStringList({"Pattern: onlyA|||||||2||", "Pattern: other|||||||9||", "Pattern: same|||||||4||",
                            "ShemInter: Secondes||70|||||note||||",
                            "VocarData: 2026-12-01|10:00:00.000|Léa|20|10|||||Spanivo|||||||5 mn||M. Roux||",
                            "VocarData: 2026-12-02|10:00:00.000|Léa|20|11|||||Spanivo|||||||5 mn||M. Roux||",
                            "VocarData: 2026-12-03|10:00:00.000|Léa|20|12|||||Spanivo|||||||5 mn||M. Roux||",
                            "VocarData: 2026-12-04|11:00:00.000|Léa|10|17|||||Cantabo 1 voix|||||||||M. Roux||",
                            "VocarData: 2026-12-05|09:30:00.000|Tom|20|12|||||Lecture|||||||||||",
                            "VocarData: 2026-12-06|09:30:00.000|Tom|20|13|||||Lecture|||||||||||",
                            "VocarData: 2026-12-07|14:00:00.000|Zoé|20|19|||||Dictée Ryth|||||||||||",
                            "VocarDataUtilisateur: Léa|Cantabo 1 voix|1", "VocarDataUtilisateur: Léa|Spanivo|3",
                            "VocarDataUtilisateur: Tom|Lecture|2", "VocarDataUtilisateur: Zoé|Dictée Ryth|1",
                            "VocarTuteur: Mme Lenoir|", "VocarTuteur: m. roux|"}));
}

TEST_F(AdminSync, ResultsAreUnitedWhenTheDestinationLacksTheirKeyIndex) {
  // The results are looked up through their key's index when the base has it;
  // a base without it (repaired by hand, say) is still synchronised.
  ASSERT_TRUE(Exec(MainOf(b_), "DROP INDEX \"VocarData.indexData\""));
  const char* insert = "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES (?, ?, ?, ?, ?)";
  for (const QString& base : {a_, b_})
    ASSERT_TRUE(Exec(MainOf(base), insert, {"2026-12-01", "10:00:00.000", "Léa", "Spanivo", 10}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-02", "10:00:00.000", "Léa", "Spanivo", 5}));
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-12-02", "10:00:00.000", "Léa", "Lecture", 17}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-03", "09:30:00.000", "Tom", "Lecture", 12}));
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-12-04", "14:00:00.000", "Zoé", "Dictée Ryth", 19}));
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  for (const QString& base : {a_, b_})
    EXPECT_EQ(Rows(MainOf(base), "SELECT DateS, Utilisateur, Session, Score FROM VocarData ORDER BY DateS"),
              QStringList({"2026-12-01|Léa|Spanivo|10", "2026-12-02|Léa|Lecture|17", "2026-12-03|Tom|Lecture|12",
                           "2026-12-04|Zoé|Dictée Ryth|19"}))
        << base.toStdString();
}

TEST_F(AdminSync, APupilRenamedInTheSourceKeepsOneHistoryInBothBases) {
  // Paul, synchronised once, is renamed Pierre in A; Tom is in both under one
  // name. (Two pupils enrolled at one moment under two names stay two: the
  // test of added pupils above.)
  Curriculum(b_, "Cursus", "11%X", false, "Paul\r\nTom");
  Pupil(a_, "Pierre", "2026-01-01T10:00:00.000", "2026-12-10T10:00:00.000");
  Pupil(b_, "Paul", "2026-01-01T10:00:00.000", "2026-12-01T10:00:00.000", "Cursus");
  Pupil(a_, "Tom", "2026-02-01T10:00:00.000", "2026-12-01T10:00:00.000");
  Pupil(b_, "tom", "2026-02-01T10:00:00.000", "2026-12-01T10:00:00.000", "Cursus");
  const QString b_code = Rows(MainOf(b_), "SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Paul'").value(0);
  const char* insert = "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES (?, ?, ?, 'Spanivo', ?)";
  // The session both bases had before the rename, renamed with him in A.
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-11-01", "10:00:00.000", "Paul", 11}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-11-01", "10:00:00.000", "Pierre", 11}));
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-10-01", "10:00:00.000", "Paul", 7}));  // one A kept under the old name
  ASSERT_TRUE(Exec(MainOf(a_), insert, {"2026-12-10", "10:00:00.000", "Pierre", 14}));
  ASSERT_TRUE(Exec(MainOf(b_), insert, {"2026-12-01", "10:00:00.000", "Paul", 9}));
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  EXPECT_TRUE(Dialogs().Shown().isEmpty());
  EXPECT_EQ(Rows(MainOf(b_), "SELECT \"Prénom\", Code FROM VocarUser ORDER BY 1"),
            QStringList({"Pierre|" + b_code, "tom|" + Rows(MainOf(b_), "SELECT Code FROM VocarUser WHERE \"Prénom\" = 'tom'").value(0)}));
  for (const QString& base : {a_, b_}) {
    EXPECT_EQ(Rows(MainOf(base), "SELECT DateS, Utilisateur, Score FROM VocarData ORDER BY 1"),
              QStringList({"2026-10-01|Pierre|7", "2026-11-01|Pierre|11", "2026-12-01|Pierre|9", "2026-12-10|Pierre|14"}))
        << base.toStdString();
    EXPECT_EQ(Rows(MainOf(base), "SELECT Utilisateur, sum(Nombre) FROM VocarDataUtilisateur GROUP BY 1 HAVING sum(Nombre) > 0"),
              QStringList({"Pierre|4"}));
  }
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Users FROM ShemasDirector"), QStringList({"Pierre\r\nTom"}));
}

TEST_F(AdminSync, CyclesOfOneNameInAnotherLetterCaseEndAsOne) {
  Cycle(a_, "Quintes", 80, "note", "");
  Cycle(b_, "quintes", 80, "note", "");
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  for (const QString& base : {a_, b_})
    EXPECT_EQ(Rows(SchemaOf(base), "SELECT Nom, Tempo, Comment FROM ShemInter"), QStringList({"quintes|80|note"}))
        << base.toStdString();
}

TEST_F(AdminSync, TwoPathsToOneDatabaseAreRefusedHoweverWritten) {
  QFile::link(b_, TestRoot() + "/link-to-B");
  const QString spellings[] = {b_ + "/Base/Base.abs", b_ + "/Base/../Base/Base.abs", b_ + "//Base/./Base.abs",
                               TestRoot() + "/link-to-B/Base/Base.abs"};
  for (const QString& spelling : spellings) {
    admin::TDataModule1 data;
    data.MainBaseSource = spelling;
    data.SchemaBaseSource = SchemaOf(a_);
    data.MainBaseDestination = MainOf(b_);
    data.SchemaBaseDestination = SchemaOf(b_);
    EXPECT_TRUE(data.SidesShareAFile()) << spelling.toStdString();
    EXPECT_FALSE(data.SynchroniseBases());
  }
  admin::TDataModule1 apart;
  apart.MainBaseSource = MainOf(a_);
  apart.SchemaBaseSource = SchemaOf(a_);
  apart.MainBaseDestination = MainOf(b_);
  apart.SchemaBaseDestination = SchemaOf(b_);
  EXPECT_FALSE(apart.SidesShareAFile());
}

// Something that is no regular file at a database's or journal's name is
// refused at once and named; the bases stay as they were. Nothing opens a
// shared-memory file (the bases never use a write-ahead log), so a FIFO
// there is simply never touched.
TEST_F(AdminSync, ANonFileAtADatabaseOrJournalNameIsRefusedByNameWithoutWaiting) {
  AdminGuardBase(a_);
  AdminGuardBase(b_);
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  ASSERT_TRUE(WriteBytes(TestRoot() + "/elsewhere", "another account's file"));
  enum Kind { Fifo, Link, Device, Socket };
  const struct Case {
    QString file;
    Kind kind;
    bool refused;
  } cases[] = {
      {MainOf(b_) + "-journal", Fifo, true},   {SchemaOf(a_) + "-journal", Fifo, true},
      {MainOf(a_) + "-journal", Link, true},   {SchemaOf(b_) + "-journal", Device, true},
      {MainOf(b_) + "-journal", Socket, true}, {MainOf(b_) + "-wal", Fifo, true},
      {SchemaOf(a_), Fifo, true},              {MainOf(b_) + "-shm", Fifo, false},
  };
  const QByteArray before = BasesDigest({a_, b_});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString() + " kind " + std::to_string(c.kind));
    const QByteArray path = QFile::encodeName(c.file);
    const QByteArray kept = QFile::encodeName(c.file + ".kept");
    if (QFile::exists(c.file)) ASSERT_EQ(::rename(path, kept), 0);
    switch (c.kind) {
      case Fifo: ASSERT_EQ(::mkfifo(path, 0660), 0); break;
      case Link: ASSERT_TRUE(QFile::link(TestRoot() + "/elsewhere", c.file)); break;
      case Device: ASSERT_EQ(::mknod(path, S_IFCHR | 0660, makedev(1, 3)), 0); break;
      case Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        break;
      }
    }
    EXPECT_EQ(Synchronise(), !c.refused) << error_.toStdString();
    if (c.refused) EXPECT_TRUE(error_.contains(c.file)) << error_.toStdString();
    ASSERT_TRUE(QFile::remove(c.file) || ::unlink(path) == 0);
    if (QFile::exists(c.file + ".kept")) ASSERT_EQ(::rename(kept, path), 0);
    if (c.refused) EXPECT_EQ(BasesDigest({a_, b_}), before);
    EXPECT_EQ(FileBytes(TestRoot() + "/elsewhere"), "another account's file");
  }
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
}

// The synchronisation runs the bases' triggers: a base bringing a trigger
// or a view of its own is refused with the reason before any statement
// runs over it, whatever the trigger would do (write rows, never end).
TEST_F(AdminSync, ABaseWithAForeignTriggerOrViewIsRefusedBeforeAnythingRuns) {
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  const struct Case {
    QString file, sql, name;
  } cases[] = {
      {MainOf(b_), "CREATE TRIGGER copier AFTER INSERT ON Pattern BEGIN INSERT INTO VocarTuteur (\"Prénom\") VALUES ('planted'); END", "copier"},
      {MainOf(a_), "CREATE TRIGGER endless AFTER DELETE ON Pattern BEGIN WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END", "endless"},
      {SchemaOf(b_), "CREATE VIEW looking AS SELECT * FROM InstrumentList", "looking"},
      // A trigger of the suite's name whose body is not the suite's.
      {MainOf(b_), "DROP TRIGGER \"VocarData.CountInsert\";\nCREATE TRIGGER \"VocarData.CountInsert\" AFTER INSERT ON VocarData BEGIN DELETE FROM VocarUser; END", "VocarData.CountInsert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    for (const QString& statement : c.sql.split(";\n")) ASSERT_TRUE(Exec(c.file, statement));
    const QByteArray before = BasesDigest({a_, b_});
    EXPECT_FALSE(Synchronise());
    EXPECT_TRUE(error_.contains(c.file) && error_.contains("\"" + c.name + "\"")) << error_.toStdString();
    EXPECT_EQ(BasesDigest({a_, b_}), before);
    if (c.name.startsWith("VocarData")) {
      ASSERT_TRUE(Exec(c.file, "DROP TRIGGER \"" + c.name + "\""));
      ASSERT_TRUE(EnsureResultCounts(OpenVocarDatabase(c.file, "restore_counts", OpenMode::ExistingOnly)));
      CloseVocarDatabase("restore_counts");
    } else {
      ASSERT_TRUE(Exec(c.file, (c.name == "looking" ? "DROP VIEW " : "DROP TRIGGER ") + c.name));
    }
  }
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM Pattern"), QStringList({"from A"}));
}

// Every file under `folder` (journals included) with its bytes.
QByteArray TreeBytes(const QString& folder) {
  QByteArray all;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  QStringList paths;
  while (it.hasNext()) paths << it.next();
  paths.sort();
  for (const QString& path : paths) all += path.toUtf8() + "\n" + FileBytes(path) + "\n";
  return all;
}

// A base the run has not reserved (a source the administration reaches
// otherwise, a caller's) is read through its opened folders too: a link at
// its Base folder or at its database, leading to another account's base, is
// refused and named, and nothing is read from or written to what it leads to.
TEST_F(AdminSync, ALinkInABaseNotReservedIsRefusedByNameAndNothingPassesThroughIt) {
  const QString other = MakeFixtureBase("Other");
  SetLocalBase(b_);
  ASSERT_TRUE(Exec(MainOf(other), "INSERT INTO Pattern (Name) VALUES ('private')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  const struct Case {
    QString link, target;
  } cases[] = {
      {a_ + "/Base", other + "/Base"},
      {MainOf(a_), MainOf(other)},
      {a_ + "/ShemaBase", other + "/ShemaBase"},
  };
  const QByteArray before = BasesDigest({b_});
  const QByteArray otherBefore = TreeBytes(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    ASSERT_TRUE(QDir().rename(c.link, c.link + ".kept"));
    ASSERT_TRUE(QFile::link(c.target, c.link));
    EXPECT_FALSE(Synchronise());
    EXPECT_TRUE(error_.startsWith(c.link + " n'est pas un")) << error_.toStdString();
    EXPECT_EQ(BasesDigest({b_}), before);
    EXPECT_EQ(TreeBytes(other), otherBefore);
    ASSERT_TRUE(QFile::remove(c.link));
    ASSERT_TRUE(QDir().rename(c.link + ".kept", c.link));
  }
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM Pattern"), QStringList({"from A"}));
}

// A commit over both databases of the destination (a new pupil added with
// the curriculum that lists her) goes through a super-journal beside its
// main database, under a name SQLite draws at random: whatever stands there
// instead of a file (planted the moment SQLite looks the name up) is refused
// at once and named, the commit leaves its base as it was, and the next
// synchronisation completes the work.
TEST_F(AdminSync, ANonFileAtASuperJournalsNameIsRefusedByNameWithoutWaiting) {
  AdminGuardBase(a_);
  AdminGuardBase(b_);
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  ASSERT_TRUE(Exec(SchemaOf(a_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Users) VALUES ('Parcours', 0, '')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarUser (\"Prénom\", Schema) VALUES ('Zoé', 'Parcours')"));
  ASSERT_TRUE(WriteBytes(TestRoot() + "/elsewhere", "another account's file"));
  enum Kind { Fifo, Link, Folder };
  for (const Kind kind : {Fifo, Link, Folder}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    QString planted;
    SetBaseFileHookForTesting([&](TBaseFileStep step, const char* file) {
      if (step != TBaseFileStep::Look || !planted.isEmpty() || !QByteArray(file).contains("-mj")) return;
      planted = QFile::decodeName(file);
      switch (kind) {
        case Fifo: ASSERT_EQ(::mkfifo(file, 0660), 0); break;
        case Link: ASSERT_TRUE(QFile::link(TestRoot() + "/elsewhere", planted)); break;
        case Folder: ASSERT_TRUE(QDir().mkdir(planted)); break;
      }
    });
    EXPECT_FALSE(Synchronise());
    SetBaseFileHookForTesting(nullptr);
    ASSERT_TRUE(planted.startsWith(MainOf(b_) + "-mj")) << planted.toStdString();
    const char* said[] = {"is a FIFO", "is a link", "is a folder"};
    EXPECT_TRUE(error_.contains(planted + " " + said[kind])) << error_.toStdString();
    ASSERT_TRUE(QFile::remove(planted) || QDir().rmdir(planted));
    EXPECT_EQ(BasesIntegrity({a_, b_}), "ok");
    // The pupil's commit was refused whole: neither she nor her curriculum's list changed.
    EXPECT_TRUE(Rows(MainOf(b_), "SELECT 1 FROM VocarUser WHERE \"Prénom\" = 'Zoé'").isEmpty());
    EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Users FROM ShemasDirector WHERE Nom = 'Parcours'"), QStringList{""});
    EXPECT_EQ(FileBytes(TestRoot() + "/elsewhere"), "another account's file");
  }
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Schema FROM VocarUser WHERE \"Prénom\" = 'Zoé'"), QStringList{"Parcours"});
  EXPECT_EQ(Rows(SchemaOf(b_), "SELECT Users FROM ShemasDirector WHERE Nom = 'Parcours'"), QStringList{"Zoé"});
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM Pattern"), QStringList({"from A"}));
}

// After a crash in the middle of a commit over both databases of the
// destination, each journal names the commit's super-journal, which lies
// beside the destination's main database. A FIFO put at that name is
// refused by name when the destination is opened, which waits for nothing
// and keeps its journals; once the super-journal is back, the commit rolls
// back whole whichever database is opened first.
TEST_F(AdminSync, AFifoAtTheSuperJournalACrashedCommitNamesIsRefusedAndTheCommitStillRollsBack) {
  AdminGuardBase(a_);
  AdminGuardBase(b_);
  // Rows each side lacks: united in both bases; a new pupil with her curriculum.
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES ('2026-11-02', '10:00:00.000', 'Léa', 10, 'Spanivo')"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES ('2026-11-03', '11:00:00.000', 'Max', 12, 'Inter_Sens')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name, Niveau) VALUES ('onlyA', 2)"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO Pattern (Name, Niveau) VALUES ('onlyB', 3)"));
  ASSERT_TRUE(Exec(SchemaOf(a_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Users) VALUES ('Parcours', 0, '')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarUser (\"Prénom\", Schema) VALUES ('Zoé', 'Parcours')"));
  const QString before = TestRoot() + "/before", crash = TestRoot() + "/crash";
  const QStringList folders = {"A/Base", "A/ShemaBase", "B/Base", "B/ShemaBase"};
  // Copies the files of the bases' folders as they are on disk now.
  const auto keep = [&](const QString& to, bool databasesOnly) {
    for (const QString& folder : folders) {
      QDir().mkpath(to + "/" + folder);
      for (const QString& name : QDir(TestRoot() + "/" + folder).entryList(QDir::Files | QDir::System))
        if (!databasesOnly || name.endsWith(".abs"))
          ASSERT_TRUE(QFile::copy(TestRoot() + "/" + folder + "/" + name, to + "/" + folder + "/" + name)) << name.toStdString();
    }
  };
  const auto journals = [&] {
    QStringList found;
    for (const QString& folder : folders)
      for (const QString& name : QDir(TestRoot() + "/" + folder).entryList({"*-journal"}, QDir::Files))
        found << folder + "/" + name;
    return found;
  };
  // The first commit that changes two databases: before its super-journal is
  // made the databases hold the last commit; when it is deleted (the commit's
  // point) each changed database's journal names it and the databases hold
  // the new commit, which is what a crash then leaves.
  QString superJournal;
  SetBaseFileHookForTesting([&](TBaseFileStep step, const char* file) {
    if (!superJournal.isEmpty() || !QByteArray(file).contains("-mj")) return;
    if (step == TBaseFileStep::Look) {
      QDir(before).removeRecursively();
      keep(before, true);
    }
    if (step == TBaseFileStep::Delete && journals().size() >= 2) {
      superJournal = QFile::decodeName(file);
      keep(crash, false);
    }
  });
  ASSERT_TRUE(Synchronise()) << error_.toStdString();
  SetBaseFileHookForTesting(nullptr);
  ASSERT_TRUE(superJournal.startsWith(MainOf(b_) + "-mj")) << superJournal.toStdString();
  const QStringList crashed = {"B/Base/Base.abs-journal", "B/ShemaBase/SchemaBase.abs-journal"};
  for (const char* first : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
    SCOPED_TRACE(std::string("opened first: ") + first);
    for (const QString& folder : folders) {
      QDir(TestRoot() + "/" + folder).removeRecursively();
      QDir().mkpath(TestRoot() + "/" + folder);
      for (const QString& name : QDir(crash + "/" + folder).entryList(QDir::Files | QDir::System))
        ASSERT_TRUE(QFile::copy(crash + "/" + folder + "/" + name, TestRoot() + "/" + folder + "/" + name));
    }
    ASSERT_EQ(journals(), crashed);
    ASSERT_TRUE(QFile::rename(superJournal, superJournal + ".kept"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(superJournal).constData(), 0660), 0);
    const QString refused = BasesIntegrity({a_, b_});
    EXPECT_TRUE(refused.contains(superJournal + " is a FIFO")) << refused.toStdString();
    EXPECT_EQ(journals(), crashed);  // kept for the rollback
    ASSERT_TRUE(QFile::remove(superJournal));
    ASSERT_TRUE(QFile::rename(superJournal + ".kept", superJournal));
    {
      QString why;
      QSqlDatabase db = OpenBaseDatabase(b_, first, "first", OpenMode::ExistingOnly, &why);
      EXPECT_TRUE(db.isOpen()) << why.toStdString();
    }
    CloseVocarDatabase("first");
    EXPECT_EQ(BasesIntegrity({a_, b_}), "ok");
    EXPECT_EQ(BasesDigest({a_, b_}), BasesDigest({before + "/A", before + "/B"}));
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_FALSE(QFile::exists(superJournal));
  }
}

// A pupil plants beside the destination's database a journal whose
// super-journal record names another account's private file (SQLite's
// recovery would open and delete it): root's synchronisation, structure
// update, backup, restore and move each refuse the base, naming the journal,
// and the private file keeps its number, owner, mode and bytes.
TEST_F(AdminSync, AJournalNamingAFileOutsideTheBaseStopsEachOfRootsOperationsByName) {
  AdminGuardBase(a_);
  AdminGuardBase(b_);
  SetLocalBase(b_);
  const QString journal = MainOf(b_) + "-journal";
  const QString location = TestRoot() + "/Safe";
  const QDateTime at(QDate(2026, 12, 3), QTime(9, 0));
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, location, 5, true, at), TBackupResult::Done);
  const auto said = [] { return Dialogs().ShownTexts().join("\n"); };
  const struct {
    const char* what;
    std::function<bool()> run;
    std::function<QString()> told;
  } operations[] = {
      {"synchronisation", [&] { return Synchronise(); }, [&] { return error_; }},
      {"structure update", [] { return InstallTables(); }, [] { return QString::fromUtf8(InstallTablesError()); }},
      {"backup", [&] { return BackupBase(b_, location, 5, true, at.addSecs(60)) == TBackupResult::Done; }, said},
      {"restore", [&] { return RestoreBaseFromBackup(b_, location + "/" + BackupFolderName(at)); }, said},
      {"move", [&] { return MoveLocalBase(TestRoot() + "/moved") == TMoveResult::Moved; }, said},
  };
  for (const auto& operation : operations) {
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE(std::string(operation.what) + (form ? ", a relative name" : ", a path"));
      if (std::string(operation.what) == "structure update" && ::geteuid() != 0) continue;  // root's alone
      QDir(TestRoot() + "/teacher").removeRecursively();
      const testing::TOutsideFile outside = testing::PrivateFile(TestRoot() + "/teacher", "private");
      const QByteArray named = testing::NamesReaching(outside.path)[form];
      ASSERT_NO_FATAL_FAILURE(testing::PlantJournalNaming(MainOf(b_), named));
      Dialogs().Clear();
      EXPECT_FALSE(operation.run());
      const QString told = operation.told();
      const QString shown = QFile::decodeName(named);
      EXPECT_TRUE(told.contains(journal + " names " + shown) || told.contains(journal + " désigne " + shown))
          << told.toStdString();
      EXPECT_TRUE(outside.Unchanged());
      EXPECT_TRUE(QFile::exists(journal));
      while (AdminLockDepth() > 0) ReleaseAdminLock();
      ASSERT_TRUE(QFile::remove(journal));
    }
  }
  // Without it, everything goes through again.
  EXPECT_TRUE(Synchronise()) << error_.toStdString();
}

}  // namespace
}  // namespace vocaris::testing
