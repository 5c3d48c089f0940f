#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>
#include <QSqlError>
#include <QSqlQuery>

#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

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
      seen = ::stat(file, &journal) == 0;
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

}  // namespace
}  // namespace vocaris
