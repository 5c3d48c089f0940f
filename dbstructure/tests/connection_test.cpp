#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>

#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "dbstructure/testing/earlier_commit.h"
#include "dbstructure/testing/planted_journal.h"
#include "platform/dialogs.h"
#include "platform/base_folder.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::CraftedJournal;
using testing::PrivateFile;
using testing::TOutsideFile;

class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::TestRoot() + "/VocarBase";
    QDir().mkpath(root_ + "/Base");
    QSqlDatabase db = OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::CreateIfMissing);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE VocarData (Utilisateur TEXT, Score INTEGER)"));
  }
  void TearDown() override {
    SetStatementStepLimitForTesting(0);
    CloseVocarDatabase("connection_test");
  }
  QSqlDatabase Db() { return QSqlDatabase::database("connection_test", false); }
  // Stores one row and closes the base, saying its size for a crafted journal.
  void OneRowClosed(quint32* pages, quint32* pageSize) {
    {
      QSqlQuery q(Db());
      ASSERT_TRUE(q.exec("INSERT INTO VocarData VALUES ('Anne', 12)"));
      ASSERT_TRUE(q.exec("PRAGMA page_count") && q.next());
      *pages = q.value(0).toUInt();
      ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
      *pageSize = q.value(0).toUInt();
    }
    CloseVocarDatabase("connection_test");
  }
  QString root_;
};

// A pupil's trigger that never ends cannot hold a teacher's save: the
// statement is stopped, said, and its row is not kept.
TEST_F(Connection, AStatementThatNeverEndsIsStoppedAndSaid) {
  QSqlQuery q(Db());
  ASSERT_TRUE(q.exec("CREATE TRIGGER endless AFTER INSERT ON VocarData BEGIN "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END"));
  SetStatementStepLimitForTesting(20'000'000);
  EXPECT_FALSE(q.exec("INSERT INTO VocarData VALUES ('Anne', 12)"));
  EXPECT_TRUE(TakeBaseRefusal().contains("stopped")) << q.lastError().text().toStdString();
  ASSERT_TRUE(q.exec("SELECT count(*) FROM VocarData") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
  // Many short statements each start their count afresh.
  ASSERT_TRUE(q.exec("DROP TRIGGER endless"));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(q.exec("INSERT INTO VocarData SELECT Utilisateur, Score FROM VocarData LIMIT 1") || i == 0);
}

// A refusal an earlier statement left, that nobody took, is not the cause
// of a later open that fails for a reason of its own.
TEST_F(Connection, AnOpenNeverShowsARefusalLeftByAnEarlierStatement) {
  QSqlQuery q(Db());
  SetStatementStepLimitForTesting(20'000);
  EXPECT_FALSE(q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"));
  const QString notBase = testing::TestRoot() + "/notes.abs";
  QFile file(notBase);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096);
  file.close();
  QString why;
  EXPECT_FALSE(OpenVocarDatabase(notBase, "connection_test_other", OpenMode::ExistingOnly, &why).isOpen());
  EXPECT_TRUE(why.contains("not a database")) << why.toStdString();
  EXPECT_FALSE(why.contains("stopped")) << why.toStdString();
}

// The base's schema cannot change how SQLite reads the file: no writable
// schema, and functions that are not harmless do not run from a view.
TEST_F(Connection, ABaseConnectionIsDefensive) {
  QSqlQuery q(Db());
  ASSERT_TRUE(q.exec("PRAGMA writable_schema = ON"));
  EXPECT_FALSE(q.exec("UPDATE sqlite_master SET sql = 'CREATE TABLE VocarData (x)' WHERE name = 'VocarData'"));
  ASSERT_TRUE(q.exec("PRAGMA trusted_schema") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
  ASSERT_TRUE(q.exec("CREATE VIEW v AS SELECT load_extension('x')"));
  EXPECT_FALSE(q.exec("SELECT * FROM v"));
}

// Triggers and views of the suite's own pass the check, anything else is
// named with its file.
TEST_F(Connection, OnlyTheSuitesOwnTriggersAndViewsPass) {
  QString why;
  EXPECT_TRUE(HasOnlyOwnTriggersAndViews(Db(), "main", &why)) << why.toStdString();
  QSqlQuery q(Db());
  ASSERT_TRUE(q.exec("CREATE VIEW pupils AS SELECT Utilisateur FROM VocarData"));
  EXPECT_FALSE(HasOnlyOwnTriggersAndViews(Db(), "main", &why));
  EXPECT_TRUE(why.contains("Base/Base.abs") && why.contains("view \"pupils\"")) << why.toStdString();
}

// A FIFO at the journal's name is refused without waiting, and the reader
// is told in his language what stands in the way.
TEST_F(Connection, AFifoAtTheJournalsNameIsNamedInTheReadersLanguage) {
  CloseVocarDatabase("connection_test");
  const QString journal = root_ + "/Base/Base.abs-journal";
  ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0660), 0);
  TBaseDatabaseOpener opener;
  const TBaseDatabaseFile file = BaseDatabaseOf(root_, VocarDatabase::Main);
  EXPECT_FALSE(opener.Open(file, "connection_test").isOpen());
  EXPECT_TRUE(opener.Refusal(true).contains(journal + " is a FIFO")) << opener.Refusal(true).toStdString();
  EXPECT_TRUE(opener.Refusal(false).contains(journal + " est un tube nommé (FIFO)")) << opener.Refusal(false).toStdString();
  ASSERT_TRUE(QFile::remove(journal));
}

// A journal made by root in a shared base belongs to the database's owner
// and the base's group, 0660: any account of the group can roll it back
// after a crash.
TEST_F(Connection, AJournalGetsTheDatabasesOwnerAndTheBasesSharing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the base to a group";
  CloseVocarDatabase("connection_test");
  const QByteArray folder = QFile::encodeName(root_ + "/Base");
  ASSERT_EQ(::chown(folder.constData(), 0, 100), 0);
  ASSERT_EQ(::chmod(folder.constData(), 02770), 0);
  ASSERT_EQ(::chown(QFile::encodeName(root_ + "/Base/Base.abs").constData(), 1234, 100), 0);
  struct stat journal {};
  bool seen = false;
  SetBaseFileHookForTesting([&](TBaseFileStep step, const char* file) {
    if (step == TBaseFileStep::Write && QByteArray(file).endsWith("-journal"))
      seen = ::stat(QFile::encodeName(root_ + "/Base/Base.abs-journal").constData(), &journal) == 0;
  });
  {
    QSqlDatabase db = OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("INSERT INTO VocarData VALUES ('Anne', 12)"));
  }
  SetBaseFileHookForTesting(nullptr);
  ASSERT_TRUE(seen);
  EXPECT_EQ(journal.st_uid, 1234u);
  EXPECT_EQ(journal.st_gid, 100u);
  EXPECT_EQ(journal.st_mode & 07777, 0660u);
}

// A journal planted beside a database names a file outside the base as its
// super-journal, or is a second name of an outside file, or a second name of
// an outside file stands at a super-journal's name of the base: opening the
// base (as every program does) never deletes, changes or gives away the
// outside file, and a refusal names what is in the way, in both languages.
TEST_F(Connection, AJournalAnotherAccountWroteNeverReachesOutsideTheBase) {
  quint32 pages = 0, pageSize = 0;
  ASSERT_NO_FATAL_FAILURE(OneRowClosed(&pages, &pageSize));
  const QString outsideFolder = testing::TestRoot() + "/teacher";
  const QString journal = root_ + "/Base/Base.abs-journal";
  const QString superInBase = root_ + "/Base/Base.abs-mj1A2B3C9D4";
  enum Plant { JournalNames, JournalIsLink, SuperIsLink };
  const struct Case {
    const char* what;
    Plant plant;
    QString outsideName;
    bool refused;
    QString named;     // the file the refusal names
    QString english;   // how it says so
    QString french;
  } cases[] = {
      {"a journal naming any file", JournalNames, "private", true, journal,
       " names " + outsideFolder + "/private, which is no file of the base",
       " désigne " + outsideFolder + "/private, qui n'est pas un fichier de la base"},
      {"a journal naming a super-journal outside", JournalNames, "Base/Base.abs-mj0000009FF", false, {}, {}, {}},
      {"a second name of the outside file at the journal", JournalIsLink, "private", true, journal,
       " has more than one name (a hard link)", " a plus d'un nom (un lien physique)"},
      {"a second name of the outside file at a super-journal", SuperIsLink, "private", true, superInBase,
       " has more than one name (a hard link)", " a plus d'un nom (un lien physique)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(outsideFolder).removeRecursively();
    const TOutsideFile outside = PrivateFile(outsideFolder, c.outsideName);
    const QByteArray named = QFile::encodeName(c.plant == JournalNames ? outside.path : QString("/elsewhere/Base/Base.abs-mj1A2B3C9D4"));
    QFile::remove(journal);
    QFile::remove(superInBase);
    if (c.plant == JournalIsLink) {
      QFile file(outside.path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(CraftedJournal(QFile::encodeName(outside.path), pages, pageSize));
      file.close();
      ASSERT_EQ(::link(QFile::encodeName(outside.path).constData(), QFile::encodeName(journal).constData()), 0);
    } else {
      QFile file(journal);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(CraftedJournal(named, pages, pageSize));
    }
    if (c.plant == SuperIsLink)
      ASSERT_EQ(::link(QFile::encodeName(outside.path).constData(), QFile::encodeName(superInBase).constData()), 0);
    // As it stands once planted (a second name counts one more link).
    TOutsideFile expected = outside;
    {
      QFile file(outside.path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      expected.content = file.readAll();
      ::lstat(QFile::encodeName(outside.path).constData(), &expected.st);
    }
    TBaseDatabaseOpener opener;
    const TBaseDatabaseFile file = BaseDatabaseOf(root_, VocarDatabase::Main);
    const bool opened = opener.Open(file, "connection_test").isOpen();
    EXPECT_EQ(opened, !c.refused) << opener.Refusal(true).toStdString();
    if (c.refused) {
      EXPECT_TRUE(opener.Refusal(true).contains(c.named + c.english)) << opener.Refusal(true).toStdString();
      EXPECT_TRUE(opener.Refusal(false).contains(c.named + c.french)) << opener.Refusal(false).toStdString();
      EXPECT_TRUE(QFile::exists(journal));  // nothing rolled back, nothing taken away
    } else {
      QSqlQuery rows(Db());
      ASSERT_TRUE(rows.exec("SELECT count(*) FROM VocarData") && rows.next());
      EXPECT_EQ(rows.value(0).toInt(), 1);
    }
    CloseVocarDatabase("connection_test");
    EXPECT_TRUE(expected.Unchanged());
    if (c.plant == SuperIsLink) {
      // Once the second name is gone, the base opens and rolls back.
      ASSERT_TRUE(QFile::remove(superInBase));
      EXPECT_TRUE(opener.Open(file, "connection_test").isOpen()) << opener.Refusal(true).toStdString();
      CloseVocarDatabase("connection_test");
      EXPECT_FALSE(QFile::exists(journal));
    }
    QFile::remove(journal);
  }
}

// The name the layer hands SQLite for the folder `folder`
// ("/vocaris-base/2/<device>.<number>/<name>/"), or the one earlier versions
// handed ("/vocaris-base/<device>.<number>/<name>/").
QString HandedPrefix(const QString& folder, bool earlier = false) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  return QString(earlier ? "/vocaris-base/%1.%2/%3/" : "/vocaris-base/2/%1.%2/%3/")
      .arg(quint64(st.st_dev))
      .arg(quint64(st.st_ino))
      .arg(QFileInfo(folder).fileName());
}

// What a file is now, to show afterwards that nothing touched it.
TOutsideFile AsItIs(const QString& path) {
  TOutsideFile file{path, {}};
  QFile read(path);
  EXPECT_TRUE(read.open(QIODevice::ReadOnly)) << path.toStdString();
  file.content = read.readAll();
  ::lstat(QFile::encodeName(path).constData(), &file.st);
  return file;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A name a journal carries, whatever its form: the super-journal a hot
// journal names, or a journal that super-journal lists. Whether the base is
// opened for writing or only for reading, no file outside the base's own
// files is opened, tested, deleted or given an owner (another account's
// private file, another base's files, a backup's, the database itself); a
// name outside the base's own files is refused with the journal or
// super-journal that carries it, and another base's name of ours is looked
// for in this base alone.
TEST_F(Connection, ANameAJournalCarriesActsOnlyAmongTheBasesOwnFiles) {
  quint32 pages = 0, pageSize = 0;
  ASSERT_NO_FATAL_FAILURE(OneRowClosed(&pages, &pageSize));
  const QString outsideFolder = testing::TestRoot() + "/teacher";
  const TOutsideFile outside = PrivateFile(outsideFolder, "private");
  const QByteArray target = QFile::encodeName(outside.path);
  // Another base, whose files a journal of this one names by that base's own names.
  const QString other = testing::TestRoot() + "/Other";
  WriteFile(other + "/Base/Base.abs-mj1A2B3C9D4", "root's own super-journal");
  WriteFile(other + "/Base/Base.abs-journal", "root's own journal");
  WriteFile(root_ + "/Safe/Save_1/Base.abs-mj1A2B3C9D4", "a backup's file");
  const QString own = HandedPrefix(root_ + "/Base");
  const QString others = HandedPrefix(other + "/Base");
  const QList<TOutsideFile> untouched = {outside, AsItIs(other + "/Base/Base.abs-mj1A2B3C9D4"),
                                         AsItIs(other + "/Base/Base.abs-journal"),
                                         AsItIs(root_ + "/Safe/Save_1/Base.abs-mj1A2B3C9D4")};
  const QString journal = root_ + "/Base/Base.abs-journal";
  const QString superInBase = root_ + "/Base/Base.abs-mj0A0B0C9D0";
  // Whether the form is refused where a journal names its super-journal, and
  // where a super-journal lists a journal.
  const struct Form {
    const char* what;
    QByteArray name;
    bool refusedNamed, refusedListed;
  } forms[] = {
      {"an outside file by its path", target, true, true},
      {"an outside file by a relative name", QByteArray("../").repeated(40) + target.mid(1), true, true},
      {"a name of ours climbing out", own.toUtf8() + "../../.." + target, true, true},
      {"a name with a part '.'", own.toUtf8() + "./Base.abs-mj1A2B3C9D4", true, true},
      {"a doubled slash", QByteArray(target).replace("/teacher/", "/teacher//"), true, true},
      {"a trailing slash", target + "/", true, true},
      {"a name that is not UTF-8", QFile::encodeName(outsideFolder) + "/priv\xff\xfe", true, true},
      {"a name with a line break", QFile::encodeName(outsideFolder) + "/pri\nvate", true, true},
      {"the database itself", own.toUtf8() + "Base.abs", true, true},
      {"a backup's super-journal", QFile::encodeName(root_) + "/Safe/Save_1/Base.abs-mj1A2B3C9D4", true, true},
      {"another base's super-journal", others.toUtf8() + "Base.abs-mj1A2B3C9D4", false, true},
      {"another base's journal", others.toUtf8() + "Base.abs-journal", true, false},
      // SQLite reads no super-journal in an empty name or one longer than a path it takes.
      {"an empty name", "", false, true},
      {"a very long name", own.toUtf8() + QByteArray(600, 'a'), false, true},
  };
  enum Way { NamedByTheJournal, ListedByASuperJournal };
  for (const Form& form : forms) {
    for (const Way way : {NamedByTheJournal, ListedByASuperJournal}) {
      for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(std::string(form.what) + (way == NamedByTheJournal ? ", named by the journal" : ", listed by a super-journal") +
                     (readOnly ? ", read only" : ""));
        QFile::remove(journal);
        QFile::remove(superInBase);
        if (way == NamedByTheJournal) {
          WriteFile(journal, CraftedJournal(form.name, pages, pageSize));
        } else {
          WriteFile(journal, CraftedJournal(own.toUtf8() + "Base.abs-mj0A0B0C9D0", pages, pageSize));
          WriteFile(superInBase, own.toUtf8() + "Base.abs-journal" + QByteArray(1, '\0') + form.name + QByteArray(1, '\0'));
        }
        QString why;
        bool opened = false;
        const TBaseFolder folder = TBaseFolder::Open(root_).Sub("Base");
        {
          QSqlDatabase db;
          if (readOnly) {
            db = QSqlDatabase::addDatabase("QSQLITE", "read_only");
            db.setDatabaseName(SqliteFileName(folder.FdPath("Base.abs")));
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
            QSqlQuery rows(db);
            opened = db.open() && rows.exec("SELECT count(*) FROM VocarData") && rows.next() && rows.value(0).toInt() == 1;
            why = TakeBaseRefusal();
          } else {
            db = OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::ExistingOnly, &why);
            QSqlQuery rows(db);
            opened = db.isOpen() && rows.exec("SELECT count(*) FROM VocarData") && rows.next() && rows.value(0).toInt() == 1;
          }
        }
        CloseVocarDatabase("read_only");
        CloseVocarDatabase("connection_test");
        for (const TOutsideFile& file : untouched) EXPECT_TRUE(file.Unchanged()) << file.path.toStdString();
        EXPECT_TRUE(QFile::exists(root_ + "/Base/Base.abs"));
        if (readOnly) continue;  // a reader does not roll back: it is refused or reads the base as it is
        const bool refused = way == NamedByTheJournal ? form.refusedNamed : form.refusedListed;
        EXPECT_EQ(opened, !refused) << why.toStdString();
        if (refused) {
          const QString carrier = way == NamedByTheJournal ? journal : superInBase;
          EXPECT_TRUE(why.contains(carrier + " names ")) << why.toStdString();
          EXPECT_TRUE(why.contains(", which is no file of the base")) << why.toStdString();
          EXPECT_TRUE(BaseRefusalInLanguage(why, false).contains(carrier + " désigne ")) << why.toStdString();
          EXPECT_FALSE(why.contains('\n')) << "a name's control characters stay off the message's lines";
        }
      }
    }
  }
  // Once the journals are set aside, the base opens.
  QFile::remove(journal);
  QFile::remove(superInBase);
  EXPECT_TRUE(OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::ExistingOnly).isOpen());
}

// A commit never joins two bases: the layer refuses the super-journal that
// would tie them, and both bases keep what they had. A commit over a base's
// own two databases keeps its super-journal in that base and is whole.
TEST_F(Connection, ACommitJoinsTheDatabasesOfOneBaseOnly) {
  CloseVocarDatabase("connection_test");
  const QString other = testing::TestRoot() + "/Other";
  for (const QString& base : {root_, other}) {
    QDir().mkpath(base + "/Base");
    QDir().mkpath(base + "/ShemaBase");
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenBaseDatabase(base, rel, "maker", OpenMode::CreateIfMissing);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE IF NOT EXISTS Rows (Word TEXT)"));
      }
      CloseVocarDatabase("maker");
    }
  }
  const auto count = [](const QString& base, const char* rel) {
    int rows = -1;
    {
      QSqlDatabase db = OpenBaseDatabase(base, rel, "counter", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      if (q.exec("SELECT count(*) FROM Rows") && q.next()) rows = q.value(0).toInt();
    }
    CloseVocarDatabase("counter");
    return rows;
  };
  const auto commit = [](const QString& base, const QString& attachedBase, const char* attached) {
    QString error;
    {
      QSqlDatabase db = OpenBaseDatabase(base, "Base/Base.abs", "joined", OpenMode::ExistingOnly, &error);
      const TBaseFolder folder = TBaseFolder::Open(attachedBase).Sub(QFileInfo(attached).path());
      QSqlQuery q(db);
      q.prepare("ATTACH DATABASE ? AS other");
      q.addBindValue(SqliteFileName(folder.FdPath(QFileInfo(attached).fileName())));
      EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
      EXPECT_TRUE(q.exec("BEGIN"));
      EXPECT_TRUE(q.exec("INSERT INTO main.Rows VALUES ('here')"));
      EXPECT_TRUE(q.exec("INSERT INTO other.Rows VALUES ('there')"));
      if (!q.exec("COMMIT")) {
        error = TakeBaseRefusal() + "\r" + q.lastError().text();
        q.exec("ROLLBACK");
      }
    }
    CloseVocarDatabase("joined");
    return error;
  };
  const QString refused = commit(root_, other, "Base/Base.abs");
  EXPECT_TRUE(refused.contains("a commit was to join the databases of two bases")) << refused.toStdString();
  EXPECT_EQ(count(root_, "Base/Base.abs"), 0);
  EXPECT_EQ(count(other, "Base/Base.abs"), 0);
  EXPECT_TRUE(commit(root_, root_, "ShemaBase/SchemaBase.abs").isEmpty());
  EXPECT_EQ(count(root_, "Base/Base.abs"), 1);
  EXPECT_EQ(count(root_, "ShemaBase/SchemaBase.abs"), 1);
  EXPECT_TRUE(QDir(root_ + "/Base").entryList({"*-mj*", "*-journal"}, QDir::Files).isEmpty());
}

// An earlier version's synchronisation committed over two bases from the
// destination's connection; cut short while it wrote the source's pages, it
// left journals in the source that name a super-journal in the destination.
// Whichever database is opened first, by a writer or a reader, both bases
// come back whole, as they were before that commit.
TEST_F(Connection, ACommitAnEarlierVersionMadeOverTwoBasesIsUndoneWhicheverDatabaseOpensFirst) {
  CloseVocarDatabase("connection_test");
  const QString source = testing::TestRoot() + "/Source", destination = testing::TestRoot() + "/Destination";
  const QStringList bases = {source, destination};
  const char* const databases[] = {"Base/Base.abs", "ShemaBase/SchemaBase.abs"};
  for (const QString& base : bases) {
    for (const char* rel : databases) {
      QDir().mkpath(base + "/" + QFileInfo(rel).path());
      {
        QSqlDatabase db = OpenBaseDatabase(base, rel, "maker", OpenMode::CreateIfMissing);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE Rows (Word TEXT)"));
        ASSERT_TRUE(q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                           "INSERT INTO Rows SELECT '" + base.right(1) + "' || i || printf('%.100c', 'x') FROM n"));
      }
      CloseVocarDatabase("maker");
    }
  }
  // What each database holds, and whether it reads whole.
  const auto contents = [&](QString* integrity) {
    QStringList all;
    *integrity = "ok";
    for (const QString& base : bases)
      for (const char* rel : databases) {
        {
          QString why;
          QSqlDatabase db = OpenBaseDatabase(base, rel, "reader", OpenMode::ExistingOnly, &why);
          QSqlQuery q(db);
          if (!q.exec("PRAGMA integrity_check") || !q.next() || q.value(0).toString() != "ok")
            *integrity = base + "/" + rel + ": " + q.value(0).toString() + q.lastError().text() + why;
          if (q.exec("SELECT count(*), sum(length(Word)), max(Word) FROM Rows") && q.next())
            all << q.value(0).toString() + "," + q.value(1).toString() + "," + q.value(2).toString();
        }
        CloseVocarDatabase("reader");
      }
    return all.join(" ");
  };
  QString integrity;
  const QString before = contents(&integrity);
  // The union both ways, as that synchronisation wrote it: many pages of each database.
  const QList<testing::TBasesFiles> states = testing::EarlierCommitCutShort(
      source, destination,
      {"INSERT INTO main.Rows SELECT Word FROM src.Rows", "INSERT INTO dschema.Rows SELECT Word FROM sschema.Rows",
       "INSERT INTO src.Rows SELECT Word FROM main.Rows", "INSERT INTO sschema.Rows SELECT Word FROM dschema.Rows"});
  ASSERT_FALSE(states.isEmpty());
  const QString sourceJournal = source + "/Base/Base.abs-journal";
  enum First { SourceMain, SourceSchema, DestinationMain, DestinationSchema, ReaderOfTheSource };
  for (int state = 0; state < states.size(); ++state) {
    for (const First first : {SourceMain, SourceSchema, DestinationMain, DestinationSchema, ReaderOfTheSource}) {
      SCOPED_TRACE("state " + std::to_string(state) + ", first " + std::to_string(first));
      testing::PutBackBasesFiles(bases, states[state]);
      ASSERT_TRUE(QFile::exists(sourceJournal));
      QFile journal(sourceJournal);
      ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
      ASSERT_TRUE(journal.readAll().contains(HandedPrefix(destination + "/Base", true).toUtf8() + "Base.abs-mj"))
          << "the source's journal names the destination's super-journal as that version did";
      journal.close();
      QString why;
      if (first == ReaderOfTheSource) {
        // A reader rolls nothing back: it is refused, or waits for a writer.
        {
          QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read_only");
          db.setDatabaseName(SqliteFileName(TBaseFolder::Open(source).Sub("Base").FdPath("Base.abs")));
          db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
          QSqlQuery q(db);
          EXPECT_FALSE(db.open() && q.exec("SELECT count(*) FROM Rows") && q.next() && q.value(0).toInt() != 300)
              << "a reader never reads the half-written pages";
        }
        CloseVocarDatabase("read_only");
        TakeBaseRefusal();
      } else {
        const QString base = first == SourceMain || first == SourceSchema ? source : destination;
        const char* rel = first == SourceMain || first == DestinationMain ? databases[0] : databases[1];
        {
          QSqlDatabase db = OpenBaseDatabase(base, rel, "first", OpenMode::ExistingOnly, &why);
          QSqlQuery q(db);
          EXPECT_TRUE(q.exec("SELECT count(*) FROM Rows") && q.next()) << why.toStdString();
          EXPECT_EQ(q.value(0).toInt(), 300);
        }
        CloseVocarDatabase("first");
      }
      EXPECT_EQ(contents(&integrity), before);
      EXPECT_EQ(integrity, "ok");
      // No super-journal is left, and no journal SQLite would roll back (one
      // of a database whose commit had not begun writing it is left cold, as
      // SQLite leaves it, until the next write there).
      for (const QString& base : bases)
        for (const char* folder : {"/Base", "/ShemaBase"}) {
          EXPECT_TRUE(QDir(base + folder).entryList({"*-mj*"}, QDir::Files).isEmpty()) << (base + folder).toStdString();
          for (const QString& name : QDir(base + folder).entryList({"*-journal"}, QDir::Files)) {
            QFile cold(base + folder + "/" + name);
            ASSERT_TRUE(cold.open(QIODevice::ReadOnly));
            EXPECT_EQ(cold.read(1), QByteArray(1, '\0')) << name.toStdString();
          }
        }
    }
  }
}

// A trigger or view the suite did not make keeps the base from being used
// by any program, said with the file and the object; a save that runs
// longer than any save of the suite (a trigger added while the program
// runs) is stopped by time and said.
TEST_F(Connection, AForeignTriggerIsRefusedAtTheOpenAndAnEndlessWriteIsStoppedByTime) {
  QSqlQuery q(Db());
  ASSERT_TRUE(q.exec("CREATE TRIGGER endless AFTER INSERT ON VocarData BEGIN "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END"));
  SetWriteTimeLimitForTesting(300);
  // Stopped by its time, not by the bound on its steps (which says so in
  // words of its own).
  EXPECT_FALSE(q.exec("INSERT INTO VocarData VALUES ('Anne', 12)"));
  EXPECT_TRUE(TakeBaseRefusal().contains("a statement that writes was stopped after")) << q.lastError().text().toStdString();
  SetWriteTimeLimitForTesting(0);
  CloseVocarDatabase("connection_test");
  TBaseDatabaseOpener opener;
  EXPECT_FALSE(opener.Open(BaseDatabaseOf(root_, VocarDatabase::Main), "connection_test").isOpen());
  EXPECT_TRUE(opener.Refusal(true).contains(root_ + "/Base/Base.abs holds a trigger \"endless\" that the suite did not make"))
      << opener.Refusal(true).toStdString();
  EXPECT_TRUE(opener.Refusal(false).contains(root_ + "/Base/Base.abs contient un déclencheur « endless » que Vocaris n'a pas fait"))
      << opener.Refusal(false).toStdString();
}

// A base deep in the folders (a path of some 1,500 bytes, three times what
// SQLite takes for a name) is opened, written and attached like any other:
// SQLite never sees the path.
TEST_F(Connection, ABaseAtAnyPathTheSystemAllowsIsUsed) {
  QString deep = testing::TestRoot();
  while (deep.size() < 1500) deep += "/a-folder-of-the-school-" + QString::number(deep.size());
  for (const QString& sub : {"/Base", "/ShemaBase"}) ASSERT_TRUE(QDir().mkpath(deep + sub));
  QString why;
  {
    QSqlDatabase db = OpenBaseDatabase(deep, "ShemaBase/SchemaBase.abs", "deep_schema", OpenMode::CreateIfMissing, &why);
    ASSERT_TRUE(db.isOpen()) << why.toStdString();
    ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE ShemasDirector (Nom TEXT)"));
  }
  CloseVocarDatabase("deep_schema");
  const TBaseFolder schema = TBaseFolder::Open(deep + "/ShemaBase");
  QSqlDatabase db = OpenBaseDatabase(deep, "Base/Base.abs", "deep_main", OpenMode::CreateIfMissing, &why);
  ASSERT_TRUE(db.isOpen()) << why.toStdString();
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("CREATE TABLE VocarData (Utilisateur TEXT)"));
  q.prepare("ATTACH DATABASE ? AS s");
  q.addBindValue(SqliteFileName(schema.FdPath("SchemaBase.abs")));
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  // One commit over both files: its super-journal lives beside the first.
  ASSERT_TRUE(q.exec("BEGIN"));
  ASSERT_TRUE(q.exec("INSERT INTO VocarData VALUES ('Anne')"));
  ASSERT_TRUE(q.exec("INSERT INTO s.ShemasDirector VALUES ('Solfège')"));
  ASSERT_TRUE(q.exec("COMMIT")) << q.lastError().text().toStdString();
  ASSERT_TRUE(q.exec("SELECT count(*) FROM VocarData, s.ShemasDirector") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);
  db = QSqlDatabase();
  CloseVocarDatabase("deep_main");
}

// Nothing of a base's folders stays held once the work with them is over:
// names handed to SQLite and never opened (more of them than a thread keeps
// count of), and databases opened and closed.
TEST_F(Connection, NoFolderStaysHeldOnceItsDatabasesAreClosed) {
  CloseVocarDatabase("connection_test");
  const QString root = testing::TestRoot() + "/held";
  const auto held = [&root] {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString target = QFile::symLinkTarget("/proc/self/fd/" + fd);
      if (target == root || target.startsWith(root + "/")) ++count;
    }
    return count;
  };
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(QDir().mkpath(root + "/f" + QString::number(i)));
    const TBaseFolder folder = TBaseFolder::Open(root + "/f" + QString::number(i));
    EXPECT_TRUE(SqliteFileName(folder.FdPath("never.abs")).startsWith("file:/vocaris-base/2/"));
  }
  {
    const TBaseFolder folder = TBaseFolder::Open(root + "/f0");
    QSqlDatabase db = OpenVocarDatabase(folder.FdPath("t.abs"), "held_test", OpenMode::CreateIfMissing);
    ASSERT_TRUE(db.isOpen());
    EXPECT_TRUE(QSqlQuery(db).exec("CREATE TABLE t (a)"));
  }
  CloseVocarDatabase("held_test");
  EXPECT_EQ(held(), 0);
}

// A restore or a move puts another file at the base's name while a program
// keeps the former one open. Another program is writing the new file, its
// journal beside it: the old connection neither takes that journal for a
// crash's (rolling it into its own file and deleting it) nor writes a
// journal there; its change is refused, naming the file, and the writer's
// own rollback stands. The connection tells it is no longer at the name.
TEST_F(Connection, AConnectionWhoseFileWasReplacedAtItsNameLeavesTheNewFilesJournalAndWritesNothing) {
  const QString name = root_ + "/Base/Base.abs";
  {
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec("INSERT INTO VocarData VALUES ('Anne', 12)"));
  }
  EXPECT_TRUE(DatabaseStillAtName(Db(), name));
  const QString restored = root_ + "/Base/restored.abs";
  ASSERT_TRUE(QFile::copy(name, restored));
  {
    QSqlDatabase other = OpenBaseDatabase(root_, "Base/restored.abs", "restored", OpenMode::ExistingOnly);
    ASSERT_TRUE(QSqlQuery(other).exec("UPDATE VocarData SET Score = 17"));
  }
  CloseVocarDatabase("restored");
  ASSERT_EQ(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(name).constData()), 0);
  EXPECT_FALSE(DatabaseStillAtName(Db(), name));

  QProcess writer;
  writer.start("sqlite3", {name});
  ASSERT_TRUE(writer.waitForStarted());
  const auto say = [&writer](const char* commands, const QByteArray& done) {
    writer.write(commands);
    QByteArray out;
    while (!out.contains(done) && writer.waitForReadyRead(30000)) out += writer.readAllStandardOutput();
    return out.contains(done);
  };
  ASSERT_TRUE(say("BEGIN IMMEDIATE;\nUPDATE VocarData SET Score = 99;\nSELECT 'writing';\n", "writing"));
  const QString journal = name + "-journal";
  ASSERT_TRUE(QFileInfo::exists(journal));
  {
    QSqlQuery q(Db());
    ASSERT_TRUE(q.exec("SELECT Score FROM VocarData") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 12) << "the old connection reads its own file";
    EXPECT_TRUE(QFileInfo::exists(journal)) << "the writer's journal was taken for a crash's";
    EXPECT_FALSE(q.exec("INSERT INTO VocarData VALUES ('Bruno', 3)"));
    const QString why = TakeBaseRefusal();
    EXPECT_TRUE(why.contains(name) && why.contains("replaced")) << why.toStdString();
  }
  ASSERT_TRUE(say("ROLLBACK;\nSELECT 'undone';\n", "undone"));
  writer.closeWriteChannel();
  writer.waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(journal));
  QSqlDatabase now = OpenBaseDatabase(root_, "Base/Base.abs", "now_at_name", OpenMode::ExistingOnly);
  {
    QSqlQuery q(now);
    ASSERT_TRUE(q.exec("SELECT count(*), min(Score), max(Score) FROM VocarData") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 17);
    EXPECT_EQ(q.value(2).toInt(), 17);
    ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ok");
  }
  EXPECT_TRUE(DatabaseStillAtName(now, name));
  now = QSqlDatabase();
  CloseVocarDatabase("now_at_name");
}

// A task's wait for a held base (a session's store) is one wait however
// many statements it runs: each asks the task's own wait, which gives up
// at its deadline; the connection then waits as before.
TEST_F(Connection, ATasksWaitCoversEveryStatementAndConnectionOpenedMeanwhile) {
  CloseVocarDatabase("connection_test");
  QProcess holder;
  holder.start("sqlite3", {root_ + "/Base/Base.abs"});
  ASSERT_TRUE(holder.waitForStarted());
  holder.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
  QByteArray out;
  while (!out.contains("held") && holder.waitForReadyRead(30000)) out += holder.readAllStandardOutput();
  ASSERT_TRUE(out.contains("held"));
  int asked = 0;
  {
    const TBaseBusyWait wait([&asked] { return ++asked < 5; });
    // Opened inside: its own first read already asks the task's wait.
    QString why;
    QSqlDatabase db = OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::ExistingOnly, &why);
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(HeldByAnotherProgram(why)) << why.toStdString();
    EXPECT_EQ(asked, 5);
    // An inner wait leaves it to the outer one, which has given up.
    const TBaseBusyWait inner([] { return true; });
    EXPECT_EQ(TBaseBusyWait::Current(), &wait);
  }
  EXPECT_EQ(TBaseBusyWait::Current(), nullptr);
  holder.write("ROLLBACK;\n");
  holder.closeWriteChannel();
  holder.waitForFinished();
  EXPECT_TRUE(OpenBaseDatabase(root_, "Base/Base.abs", "connection_test", OpenMode::ExistingOnly).isOpen());
}

// Another program holding the base's main database for writing until the
// object goes (the sqlite3 tool inside BEGIN EXCLUSIVE).
class TToolHoldingTheBase {
 public:
  explicit TToolHoldingTheBase(const QString& file) {
    tool_.start("sqlite3", {file});
    EXPECT_TRUE(tool_.waitForStarted());
    tool_.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    QByteArray out;
    while (!out.contains("held") && tool_.waitForReadyRead(30000)) out += tool_.readAllStandardOutput();
    EXPECT_TRUE(out.contains("held"));
  }
  ~TToolHoldingTheBase() { Release(); }
  void Release() {
    if (tool_.state() == QProcess::NotRunning) return;
    tool_.write("ROLLBACK;\n");
    tool_.closeWriteChannel();
    tool_.waitForFinished(30000);
  }

 private:
  QProcess tool_;
};

// The rule of every program's interface thread, in the layer itself (no
// program sets it): a statement that finds the base held looks at it for
// one moment's pauses, counted, then fails as busy; the action's further
// statements give up at their first look, also in a box the action opens;
// the next action, once the thread is back in its loop, tries a moment again.
TEST_F(Connection, TheInterfaceThreadTriesAHeldBaseOneMomentPerAction) {
  const int moment = BaseHeldLooksWithin(kInterfaceBaseWaitMs);
  EXPECT_EQ(ThisThreadBaseWaitMs(), kInterfaceBaseWaitMs);
  EXPECT_LT(moment, BaseHeldLooksWithin(kBusyTimeoutMs) / 10);
  TToolHoldingTheBase holder(root_ + "/Base/Base.abs");
  const auto select = [&] {
    QSqlQuery q(Db());
    const bool ran = q.exec("SELECT count(*) FROM VocarData");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(BaseHeldError(q.lastError())) << q.lastError().text().toStdString();
    return ran;
  };
  const struct {
    const char* action;
    int statements;
  } cases[] = {{"one read", 1}, {"a read after another", 2}, {"four reads, as a login runs", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    QCoreApplication::processEvents();  // the earlier action is over
    ResetBaseHeldLooksForTesting();
    for (int i = 0; i < c.statements; ++i) select();
    EXPECT_TRUE(BaseFoundHeldInThisAction());
    const TBaseHeldLooks looks = BaseHeldLooksForTesting();
    EXPECT_EQ(looks.statements, c.statements);
    EXPECT_EQ(looks.looks, moment + c.statements - 1);
  }
  // A box the action opens runs a loop of its own: the action goes on there.
  int inTheBox = -1;
  QEventLoop box;
  QTimer::singleShot(0, &box, [&] {
    QCoreApplication::processEvents();
    const int before = BaseHeldLooksForTesting().looks;
    select();
    inTheBox = BaseHeldLooksForTesting().looks - before;
    box.quit();
  });
  box.exec();
  EXPECT_EQ(inTheBox, 1);
  // Back in the loop: a new action, a new moment (the limit only stops a hang).
  for (int i = 0; i < 2000 && BaseFoundHeldInThisAction(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_FALSE(BaseFoundHeldInThisAction());
  const int before = BaseHeldLooksForTesting().looks;
  select();
  EXPECT_EQ(BaseHeldLooksForTesting().looks - before, moment);
  // The base free: the work is done.
  holder.Release();
  QCoreApplication::processEvents();
  QSqlQuery q(Db());
  EXPECT_TRUE(q.exec("SELECT count(*) FROM VocarData"));
}

// A box the action puts up is still the action, also while the user answers
// it; a click or a key anywhere else (a modal window the action opened keeps
// the loop within the action's) begins a new one, which tries a moment again.
TEST_F(Connection, AnsweringTheActionsBoxIsStillTheActionAClickElsewhereIsANewOne) {
  const int moment = BaseHeldLooksWithin(kInterfaceBaseWaitMs);
  TToolHoldingTheBase holder(root_ + "/Base/Base.abs");
  const auto looksOfARead = [&] {
    const int before = BaseHeldLooksForTesting().looks;
    QSqlQuery q(Db());
    EXPECT_FALSE(q.exec("SELECT count(*) FROM VocarData"));
    return BaseHeldLooksForTesting().looks - before;
  };
  QWidget window;
  window.resize(200, 100);
  window.show();
  QCoreApplication::processEvents();
  ResetBaseHeldLooksForTesting();
  EXPECT_EQ(looksOfARead(), moment);
  TMessageBox box({QString(), QStringLiteral("Held"), DialogType::Warning, DialogButton::OK});
  int inTheBox = -1;
  QTimer::singleShot(0, &box, [&] {
    QTest::mouseClick(box.Text(), Qt::LeftButton);
    QTest::keyClick(&box, Qt::Key_Tab);
    inTheBox = looksOfARead();
    QTest::mouseClick(box.Button(DialogButton::OK), Qt::LeftButton);
  });
  box.exec();
  EXPECT_EQ(inTheBox, 1);
  EXPECT_TRUE(BaseFoundHeldInThisAction());
  QTest::mouseClick(&window, Qt::LeftButton);
  EXPECT_FALSE(BaseFoundHeldInThisAction());
  EXPECT_EQ(looksOfARead(), moment);
  EXPECT_TRUE(BaseFoundHeldInThisAction());
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_FALSE(BaseFoundHeldInThisAction());
}

// Other threads keep the busy timeout: a worker's statement outlasts the
// interface thread's moment by far and goes through once the base is free.
TEST_F(Connection, AWorkerThreadWaitsAHeldBaseOutAndGoesOn) {
  CloseVocarDatabase("connection_test");
  TToolHoldingTheBase holder(root_ + "/Base/Base.abs");
  ResetBaseHeldLooksForTesting();
  std::atomic<bool> inserted{false};
  std::atomic<int> waitMs{0};
  std::thread worker([&] {
    waitMs = ThisThreadBaseWaitMs();
    {
      QSqlDatabase db = OpenBaseDatabase(root_, "Base/Base.abs", "connection_worker", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      inserted = q.exec("INSERT INTO VocarData VALUES ('Anne', 12)");
    }
    CloseVocarDatabase("connection_worker");
  });
  // Looks are counted, not timed; the limit only stops a hang.
  const int moment = BaseHeldLooksWithin(kInterfaceBaseWaitMs);
  for (int i = 0; i < 6000 && BaseHeldLooksForTesting().otherThreadLooks <= 2 * moment; ++i) QThread::msleep(5);
  EXPECT_GT(BaseHeldLooksForTesting().otherThreadLooks, 2 * moment);
  EXPECT_FALSE(inserted);
  holder.Release();
  worker.join();
  EXPECT_EQ(waitMs, kBusyTimeoutMs);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);  // nothing of the interface thread's
}

}  // namespace
}  // namespace vocaris
