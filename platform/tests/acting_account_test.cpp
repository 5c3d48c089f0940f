#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <future>
#include <thread>
#include <unistd.h>

#include "platform/acting_account.h"
#include "platform/save_file.h"
#include "platform/testing/as_account.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Makes `path` (mode 0644) and answers the system's error number, 0 when made.
int MakeFileAt(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

uid_t OwnerOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// While the scope lives, this thread reaches files with the account's
// rights (root's folder refused, the account's own taken, what it makes is
// the account's), another thread of the process keeps root's, and root's
// come back at the scope's end.
TEST(ActingAs, TheThreadReachesFilesAsTheAccountAloneAndOnlyInTheScope) {
  const uid_t uid = testing::OtherAccount();
  if (uid == uid_t(-1)) GTEST_SKIP() << "needs root and the account nobody";
  const TAccount account = AccountOfUid(uid, gid_t(-1));
  ASSERT_EQ(account.Gid, ::getpwuid(uid)->pw_gid);
  // The way to the folders is open to every account, as /home is.
  ASSERT_EQ(::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0711), 0);
  const QString roots = testing::TestRoot() + "/roots";
  const QString hers = testing::TestRoot() + "/hers";
  ASSERT_TRUE(QDir().mkpath(roots) && QDir().mkpath(hers));
  ASSERT_EQ(::chmod(QFile::encodeName(roots), 0755), 0);
  ASSERT_EQ(::chown(QFile::encodeName(hers), uid, account.Gid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(hers), 0700), 0);
  // A thread of the process that was there before (a new one would start
  // with the identity of the thread that makes it).
  std::promise<void> go;
  int otherThread = -1;
  std::thread other([&, started = go.get_future()]() mutable {
    started.wait();
    otherThread = MakeFileAt(roots + "/by-root-meanwhile");
  });
  {
    const TActingAs as(account);
    ASSERT_TRUE(as.Acting());
    EXPECT_EQ(MakeFileAt(roots + "/by-her"), EACCES);
    EXPECT_EQ(MakeFileAt(hers + "/by-her"), 0);
    go.set_value();
    other.join();
    EXPECT_EQ(otherThread, 0);
  }
  EXPECT_EQ(OwnerOf(hers + "/by-her"), uid);
  EXPECT_EQ(OwnerOf(roots + "/by-root-meanwhile"), uid_t(0));
  EXPECT_EQ(MakeFileAt(roots + "/by-root-after"), 0);
  EXPECT_EQ(MakeFileAt(hers + "/by-root-after"), 0);
  // Acting as the process's own account changes nothing and is always taken.
  const TActingAs self(RunningAccount());
  EXPECT_TRUE(self.Acting());
}

// A folder of the account's own is opened only when it is one: a link at
// its name or another account's folder is refused with its own cause, and
// one of its own left open to the group by a creation mask is taken back.
TEST(OwnFolder, OnlyTheAccountsOwnRealFolderOpensAndItIsMadePrivate) {
  const QString top = testing::TestRoot() + "/own";
  ASSERT_TRUE(QDir().mkpath(top + "/private") && QDir().mkpath(top + "/open") && QDir().mkpath(top + "/target"));
  ASSERT_EQ(::chmod(QFile::encodeName(top + "/open"), 02775), 0);
  ASSERT_TRUE(QFile::link(top + "/target", top + "/link"));
  const uid_t other = testing::OtherAccount();
  if (other != uid_t(-1)) {
    ASSERT_TRUE(QDir().mkpath(top + "/another"));
    ASSERT_EQ(::chown(QFile::encodeName(top + "/another"), other, gid_t(-1)), 0);
  }
  const int topFd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(topFd, 0);
  const struct {
    const char* name;
    int error;  // 0: opened
  } cases[] = {{"private", 0}, {"open", 0}, {"link", ELOOP}, {"another", EPERM}, {"missing", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (QLatin1String(c.name) == QLatin1String("another") && other == uid_t(-1)) continue;
    errno = 0;
    const int fd = OpenOwnFolder(topFd, QString::fromLatin1(c.name));
    EXPECT_EQ(fd >= 0 ? 0 : errno, c.error);
    if (fd >= 0) {
      struct stat st {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      EXPECT_EQ(st.st_mode & 077, mode_t(0));
      ::close(fd);
    }
  }
  ::close(topFd);
  // An absolute path: the same rule at its last name.
  const int fd = OpenOwnFolder(AT_FDCWD, top + "/link");
  EXPECT_TRUE(fd < 0 && errno == ELOOP);
}

// Root keeping another account's environment (sudo -E) takes its own home
// back, and the folders of another account named for the toolkit's files
// go; root's own, as a test or an administrator sets them, stay.
TEST(RootsOwnHome, AnotherAccountsHomeAndFoldersAreLeftForRootsOwn) {
  const uid_t other = testing::OtherAccount();
  if (other == uid_t(-1)) GTEST_SKIP() << "needs root and the account nobody";
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME"), cache = qgetenv("XDG_CACHE_HOME");
  const QString hers = testing::TestRoot() + "/home-of-hers";
  ASSERT_TRUE(QDir().mkpath(hers));
  ASSERT_EQ(::chown(QFile::encodeName(hers).constData(), other, gid_t(-1)), 0);
  const QByteArray roots = QFile::encodeName(testing::TestRoot() + "/config");
  qputenv("HOME", QFile::encodeName(hers));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(hers + "/.cache"));
  qputenv("XDG_CONFIG_HOME", roots);
  const QByteArray tmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(hers));
  TakeRootsOwnHome();
  const QByteArray takenHome = qgetenv("HOME");
  const bool cacheGone = !qEnvironmentVariableIsSet("XDG_CACHE_HOME");
  const bool tmpGone = !qEnvironmentVariableIsSet("TMPDIR");
  const QByteArray keptConfig = qgetenv("XDG_CONFIG_HOME");
  if (tmp.isEmpty())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", tmp);
  qputenv("HOME", home);
  qputenv("XDG_CONFIG_HOME", config);
  if (cache.isEmpty())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", cache);
  EXPECT_EQ(takenHome, QByteArray(::getpwuid(0)->pw_dir));
  EXPECT_TRUE(cacheGone);
  EXPECT_TRUE(tmpGone);
  EXPECT_EQ(keptConfig, roots);
  // Root's own home is kept as it is.
  TakeRootsOwnHome();
  EXPECT_EQ(qgetenv("HOME"), home);
}

}  // namespace
}  // namespace vocaris
