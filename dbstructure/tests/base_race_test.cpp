#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSqlQuery>

#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "platform/base_folder.h"
#include "platform/registry.h"
#include "platform/testing/as_account.h"
#include "platform/testing/link_swapper.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

constexpr gid_t kGroup = 100;

// A base shared with the group, and the account's own folder outside it,
// holding files of the names a plan acts on.
struct RacedBase {
  QString root = testing::TestRoot() + "/VocarBase";
  QString home = testing::TestRoot() + "/home";
  RacedBase(uid_t owner) {
    ::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0755);
    QDir().mkpath(root + "/Base");
    QDir().mkpath(root + "/ShemaBase");
    QDir().mkpath(home);
    for (const char* name : {"notes.txt", ".profile", "evil.sh", "Base.abs", "BaseSwap.plan"})
      EXPECT_TRUE(testing::WriteBytes(home + "/" + name, QByteArray("the account's own ") + name));
    for (const QString& folder : {root, root + "/Base", root + "/ShemaBase"}) {
      EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kGroup), 0);
      ::chmod(QFile::encodeName(folder).constData(), 02770);
    }
    EXPECT_EQ(::chown(QFile::encodeName(home).constData(), owner, gid_t(-1)), 0);
    for (const QString& f : QDir(home).entryList(QDir::Files | QDir::Hidden))
      EXPECT_EQ(::chown(QFile::encodeName(home + "/" + f).constData(), owner, gid_t(-1)), 0);
  }
  QMap<QString, QByteArray> Home() const {
    QMap<QString, QByteArray> all;
    for (const QString& f : QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      all[f] = testing::FileBytes(home + "/" + f);
    return all;
  }
};

// Puts a plan and its files in the real `Base` folder, whatever stands at
// its name at the moment (the folder is reached through its descriptor).
bool PlantPlan(int baseFd) {
  const QByteArray plan = "VocarisBaseSwap 1\nevil.sh\t.profile\nnotes.txt\t\n../ShemaBase/new.abs\tBase.abs\nend\n";
  for (const char* name : {"evil.sh", "notes.txt"}) {
    const int fd = ::openat(baseFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0660);
    if (fd < 0) return false;
    ::close(fd);
  }
  const int fd = ::openat(baseFd, "BaseSwap.plan", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0660);
  if (fd < 0) return false;
  const bool ok = ::write(fd, plan.constData(), size_t(plan.size())) == plan.size();
  ::close(fd);
  return ok;
}

// Runs `rounds` starts that each find a plan and finish it; how many of
// them finished it (the rest met the link and left it for the next start).
int FinishRounds(const QString& root, int baseFd, int rounds) {
  int finished = 0;
  for (int i = 0; i < rounds; ++i) {
    if (!PlantPlan(baseFd)) return -1;
    if (FinishInterruptedBaseSwap(root) == TBaseSwapFinish::Finished) ++finished;
    QList<TBaseSwapStep> steps{{root + "/Base/evil.sh", root + "/Base/.profile"}, {root + "/Base/notes.txt", QString()}};
    if (CommitBaseSwap(root + "/Base", steps) == TBaseSwapCommit::Done) ++finished;
  }
  return finished;
}

// A pupil swaps the base's `Base` folder with a link to the account's home
// while the account's programs start and carry out plans: as root and as a
// second account, nothing in the home changes.
TEST(BaseRace, PlanStepsNeverActOutsideTheBaseWhileAFolderIsSwappedForALink) {
  const int rounds = testing::RaceRounds(400);
  for (const bool asOther : {false, true}) {
    SCOPED_TRACE(asOther ? "second account" : "root");
    if (asOther && testing::OtherAccount() == uid_t(-1)) {
      GTEST_LOG_(INFO) << "not root: the second account's run is skipped";
      continue;
    }
    QDir(testing::TestRoot() + "/VocarBase").removeRecursively();
    QDir(testing::TestRoot() + "/home").removeRecursively();
    const RacedBase base(asOther ? testing::OtherAccount() : 0);
    EXPECT_EQ(::chown(QFile::encodeName(base.root + "/ShemaBase").constData(), asOther ? testing::OtherAccount() : 0, kGroup), 0);
    const auto before = base.Home();
    const int baseFd = ::open(QFile::encodeName(base.root + "/Base").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(baseFd, 0);
    // The second account's child is forked before the swapper's thread starts.
    std::optional<testing::TOtherAccountRun> child;
    if (asOther) child.emplace(kGroup, 022, [&] { return FinishRounds(base.root, baseFd, rounds) >= 0; });
    testing::TLinkSwapper swapper(base.root + "/Base", base.root + "/Swap", base.home);
    ASSERT_TRUE(swapper.Ready());
    if (asOther) {
      EXPECT_TRUE(child->Finish());
    } else {
      EXPECT_GE(FinishRounds(base.root, baseFd, rounds), 0);
    }
    EXPECT_GT(swapper.Swaps(), 0);
    ::close(baseFd);
    EXPECT_EQ(base.Home(), before);
  }
}

// The structure update run again and again while `Base` is swapped for a
// link to the account's home, which holds files of every name the update
// makes, renames or removes: the home never changes.
TEST(BaseRace, TheStructureUpdateNeverActsOutsideTheBaseWhileAFolderIsSwappedForALink) {
  const RacedBase base(0);
  for (const char* name : {"NBase.abs", "TBFN.abs", "BkBase.abs", "Base.abs-journal", "TBFN.abs-journal"})
    ASSERT_TRUE(testing::WriteBytes(base.home + "/" + name, QByteArray("the account's own ") + name));
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("Software\\Ormavel\\Vocaris", true));
  reg.WriteString("VocarBase", base.root);
  ASSERT_TRUE(InstallTables());
  const auto before = base.Home();
  const int rounds = testing::RaceRounds(25);
  int done = 0;
  {
    testing::TLinkSwapper swapper(base.root + "/Base", base.root + "/Swap", base.home);
    ASSERT_TRUE(swapper.Ready());
    for (int i = 0; i < rounds; ++i) done += InstallTables() ? 1 : 0;
    EXPECT_GT(swapper.Swaps(), 0);
  }
  EXPECT_EQ(base.Home(), before);
  // Once the swapping stops the update goes through again.
  EXPECT_TRUE(InstallTables());
  GTEST_LOG_(INFO) << done << " of " << rounds << " updates went through while swapped";
}

// SQLite keeps a name through an opened folder as it is: the database and
// its journal stay in the folder opened, whatever its name leads to later,
// and a link at the file's own name is refused.
TEST(BaseRace, SqliteReachesBaseFilesThroughTheOpenedFolder) {
  const RacedBase base(0);
  const TBaseFolder folder = TBaseFolder::Open(base.root + "/Base");
  ASSERT_TRUE(folder.IsOpen());
  {
    QSqlDatabase db = OpenVocarDatabase(folder.FdPath("t.abs"), "fd_test", OpenMode::CreateIfMissing);
    ASSERT_TRUE(db.isOpen());
    // The folder's name now leads to the home: the base is still written.
    ASSERT_EQ(::rename(QFile::encodeName(base.root + "/Base").constData(),
                       QFile::encodeName(base.root + "/Moved").constData()), 0);
    ASSERT_TRUE(QFile::link(base.home, base.root + "/Base"));
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("CREATE TABLE t (a)"));
    EXPECT_TRUE(q.exec("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(q.exec("PRAGMA database_list") && q.next());
    // SQLite knows the file by a name of the layer's own, which its journals
    // record for the next process: nothing in it leads by a path anywhere.
    EXPECT_TRUE(q.value(2).toString().startsWith("/vocaris-base/")) << q.value(2).toString().toStdString();
    EXPECT_TRUE(q.value(2).toString().endsWith("/Base/t.abs"));
    EXPECT_FALSE(q.value(2).toString().contains(testing::TestRoot()));
  }
  CloseVocarDatabase("fd_test");
  EXPECT_TRUE(QFileInfo(base.root + "/Moved/t.abs").isFile());
  EXPECT_FALSE(QFileInfo::exists(base.home + "/t.abs"));
  ASSERT_TRUE(QFile::link(base.home + "/Base.abs", base.root + "/Moved/l.abs"));
  EXPECT_FALSE(OpenVocarDatabase(folder.FdPath("l.abs"), "fd_test", OpenMode::ExistingOnly).isOpen());
  CloseVocarDatabase("fd_test");
}

}  // namespace
}  // namespace vocaris
