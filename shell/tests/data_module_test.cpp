/*
 * Runs the data module against a base installed for the test and checks what its changes leave in
 * the tables and in the lock files beside them. A test typically changes a table through the
 * module, then compares the lock file's raw bytes and counts rows on the module's own connection.
 * Results hold their lock for one change, while users hold theirs until the table is closed, so
 * several tests close the users table before going on. The last two tests put something else at
 * the database's name, a link or a restored copy, and check which file the module then accepts,
 * reads and writes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>
#include <functional>

#include "dbstructure/testing/planted_link.h"
#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/session_report.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

class DataModule : public testing::TBaseWithModule {
protected:
  QByteArray Lock(const char* file) { return testing::LockFileBytes(file); }
  // Counted through the module under test, on its own connection.
  int Count(const QString& sql) {
    QSqlQuery q(module_->Base());
    q.exec(sql);
    // Gives -1 when the query fails or yields no row, so a broken statement can't pass for an
    // empty table's 0.
    return q.next() ? q.value(0).toInt() : -1;
  }
};

// A complete row that the results table accepts. Tests copy it before changing a field, since the
// insert is refused without DateS.
const QVariantMap kResult = {{"DateS", "2024-05-10"}, {"TimeS", "10:00:00.000"}, {"Utilisateur", "Anne"},
                             {"Session", "Spanivo"},  {"Score", 17}};

TEST_F(DataModule, ResultsAreWrittenUnderTheirLockReleasedAfterEachChange) {
  EXPECT_EQ(CurrentBaseDir, base_);
  ASSERT_TRUE(module_->Table_Data.Insert(kResult));
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  // A failed post (a result without its date) keeps no lock.
  QVariantMap broken = kResult;
  broken.remove("DateS");
  EXPECT_FALSE(module_->Table_Data.Insert(broken));
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("free\r\n"));
  ASSERT_TRUE(module_->Table_Data.Remove({{"Utilisateur", "Anne"}}));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
}

TEST_F(DataModule, TheUsersLockLastsUntilTheTableCloses) {
  ASSERT_TRUE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), "Anne"}}));
  // Unlike the results lock, this one is still held after the insert and after the update below.
  // Its last line names the holder, PC1 here; only Close puts "free" back.
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  ASSERT_TRUE(module_->Table_User.Update({{QString::fromUtf8("Prénom"), "Anne"}}, {{"Last score", 15}}));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  module_->Table_User.Close();
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));

  // A caller that holds the lock itself: the table leaves it alone.
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  // The flag is raised after the lock is taken and lowered after it is released. In between, Close
  // must leave the file as it is, or another computer could start changing users while the caller
  // still counts on its lock.
  module_->UsersLockByCaller = true;
  ASSERT_TRUE(module_->Table_User.Update({{QString::fromUtf8("Prénom"), "Anne"}}, {{"Last score", 16}}));
  module_->Table_User.Close();
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  ReleaseLockFile(kUsersLock);
  module_->UsersLockByCaller = false;
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
}

TEST_F(DataModule, ANameThatDiffersOnlyInCaseIsRefusedBeforeTheInsert) {
  ASSERT_TRUE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), QString::fromUtf8("Élise")}}));
  // Closing frees the lock left by the first insert, so the "free" checked below shows that the
  // refused insert keeps none.
  module_->Table_User.Close();
  // É against é is the hard part: a comparison that folds only ASCII letters would take these for
  // two different names and let the second one in.
  EXPECT_FALSE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), QString::fromUtf8("éLISE")}}));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_TRUE(testing::Dialogs().Shown()[0].text.contains(QString::fromUtf8("éLISE")));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarUser"), 1);
}

TEST_F(DataModule, AChangeWaitsForAnotherComputerAndWritesNothingWhenCancelled) {
  QFile f(base_ + "/NetDir/Vcdata1db.jlk");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("ljqzn31\r\nPC2");
  f.close();
  // The answer is queued beforehand because Insert asks its question while it is still running, on
  // finding PC2 in the lock file.
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_FALSE(module_->Table_Data.Insert(kResult));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  // Cancelling leaves the other computer's lock byte for byte as it was; writing "free" here would
  // take it from its holder.
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("ljqzn31\r\nPC2"));
}

TEST_F(DataModule, UnscribingFindsTheUserWhateverTheCase) {
  ASSERT_TRUE(module_->Table_User.Insert(
      {{QString::fromUtf8("Prénom"), "Anne"}, {"Schema", "Solfège"}, {"Evolution", true}, {"CurrentCycle", "1"}}));
  module_->Table_User.Close();
  EXPECT_TRUE(module_->UnscribeUser("ANNE"));
  // The user's row stays. Only the curriculum fields filled in above are emptied, and the count of
  // 1 shows all three were cleared in that one row.
  EXPECT_EQ(Count("SELECT count(*) FROM VocarUser WHERE Schema = '' AND Evolution = 0 AND CurrentCycle = ''"), 1);
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
  EXPECT_FALSE(module_->UnscribeUser("Nobody"));
  // A single dialog over the whole test: the successful call for ANNE showed none, and the unknown
  // name showed one.
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text,
            QString::fromUtf8("Utilisateur Nobody non trouvé dans la base locale\raurait-il disparu ?"));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
}

// The curriculum base opens after the main base was refused: the reason
// given is still the main base's, until that one opens.
TEST_F(DataModule, TheRefusalOfTheMainBaseOutlivesTheCurriculumBaseOpening) {
  // The fixture lets go of its module before a link takes the database file's place; the test then
  // connects a module of its own.
  module_.reset();
  ASSERT_NO_FATAL_FAILURE(testing::MakeOtherBase(base_, testing::TestRoot() + "/autre", {}));
  const QString planted = testing::PlantLink(base_, testing::TestRoot() + "/autre", testing::TLinkAt::DatabaseFile);
  TDataModule1 module;
  // Connect reports the main base's failure, yet the curriculum base is open afterwards: the two
  // open independently of each other.
  EXPECT_FALSE(module.Connect());
  EXPECT_TRUE(module.SchemaBase().isOpen());
  EXPECT_TRUE(module.OpenRefusal().startsWith(planted + " est un lien")) << module.OpenRefusal().toStdString();
  testing::RemovePlantedLink(base_, testing::TLinkAt::DatabaseFile);
  // The same module object can connect again once the link is gone, and that success clears the
  // refusal.
  EXPECT_TRUE(module.Connect());
  EXPECT_TRUE(module.OpenRefusal().isEmpty());
}

// The program keeps its module open while the administration restores the
// base under it (this computer's line removed on Yes), by a file or by a
// folder put at the base's name: each next session's store goes to the base
// now at the name, the module reads that base, and the file it had open
// before is left as it was.
TEST_F(DataModule, AStoreGoesToTheBaseNowAtItsNameAfterARestoreUnderAnOpenModule) {
  // StoreSession is given only the session, so the test's module is put in DataModule1 before the
  // first store.
  DataModule1 = module_.get();
  const QString name = base_ + "/Base/Base.abs";
  const QString backup = testing::TestRoot() + "/backup.abs";
  // Copied before anything is stored, so the backup holds no results and each restored base should
  // end up with just the one row stored after it.
  ASSERT_TRUE(QFile::copy(name, backup));
  // The score is the session's marker: 11, 12 and 13 tell which store wrote a row found later.
  const auto session = [](int score) {
    TStoredSession s;
    s.Pupil = "Anne";
    s.SessionName = "Spanivo";
    s.Mark = score;
    s.Row = kResult;
    s.Row["Score"] = score;
    s.LastSession = {{"Last score", score}};
    return s;
  };
  const auto scores = [](const QString& file) {
    QList<int> found;
    {
      // Reads the file on a connection of its own, so the answer doesn't depend on what the module
      // has open. The inner block ends the query and the handle before the connection is closed,
      // as Qt wants nothing still using a connection when it is removed.
      QSqlDatabase db = OpenVocarDatabase(file, "peek", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      if (q.exec("SELECT Score FROM VocarData ORDER BY rowid"))
        while (q.next()) found << q.value(0).toInt();
    }
    CloseVocarDatabase("peek");
    return found;
  };
  ASSERT_TRUE(StoreSession(session(11)));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);

  const QString aside = base_ + "/Base.replaced";
  const struct {
    const char* form;
    std::function<void()> restore;
    int score;
  } restores[] = {
      {"a file renamed over the name", [&] {
         ASSERT_TRUE(QFile::copy(backup, name + ".restoring"));
         // QFile::rename refuses a target that exists, while ::rename replaces it in one step. The
         // module's open connection still refers to the former file, which no longer has this
         // name.
         ASSERT_EQ(::rename(QFile::encodeName(name + ".restoring").constData(), QFile::encodeName(name).constData()), 0);
       }, 12},
      {"the folder put at the name", [&] {
         // Here the open file keeps its name but moves away with its folder, and a new folder with
         // a fresh copy takes its place.
         ASSERT_TRUE(QDir().rename(base_ + "/Base", aside));
         ASSERT_TRUE(QDir().mkpath(base_ + "/Base"));
         ASSERT_TRUE(QFile::copy(backup, name));
       }, 13},
  };
  for (const auto& r : restores) {
    SCOPED_TRACE(r.form);
    r.restore();
    ASSERT_TRUE(StoreSession(session(r.score)));
    // After the first restore the base at the name holds only 12, the 11 having gone with the
    // replaced file; after the second it holds only 13.
    EXPECT_EQ(scores(name), QList<int>{r.score});
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1) << "the module reads the base at the name";
    EXPECT_EQ(Count("SELECT Score FROM VocarData"), r.score);
    // SQLite finds a rollback journal by the database's name, so one left behind would be taken as
    // belonging to whichever base is now there.
    EXPECT_FALSE(QFileInfo::exists(name + "-journal"));
  }
  // Had the last store followed the connection that was already open, this list would be 12 and
  // 13.
  EXPECT_EQ(scores(aside + "/Base.abs"), QList<int>{12}) << "the former folder's file is left as it was";
}

}  // namespace
}  // namespace vocaris
