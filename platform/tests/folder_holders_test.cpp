// Which processes hold a folder open, told from what they hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folder_holders.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Waits until `state` holds (false after `ms`).
template <typename State>
bool WaitUntilHeld(State state, int ms) {
  const QDeadlineTimer deadline(ms);
  while (!state()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(10);
  }
  return true;
}

bool HeldBy(const TFolderHolders& found, qint64 pid) {
  for (const TFolderHolder& h : found.holders)
    if (h.pid == pid) return true;
  return false;
}

// A child of a program name of its own holding a file of the base (its
// input), then the same file deleted: found through the base's own path, a
// link to it and a bind mount of it; never through a folder whose name only
// begins like the base's, nor under another program's name.
TEST(FolderHolders, AProcessHoldingAFileOfTheBaseIsFoundWhateverPathLeadsToIt) {
  const QString root = testing::TestRoot();
  const QString base = root + "/base";
  QDir().mkpath(base + "/NetDir");
  QDir().mkpath(root + "/base2");
  ASSERT_TRUE(testing::WriteBytes(base + "/NetDir/held.txt", "x"));
  ASSERT_TRUE(QFile::link(base, root + "/linked"));
  QProcess holder;
  holder.setStandardInputFile(base + "/NetDir/held.txt");
  holder.start("sleep", {"600"});
  ASSERT_TRUE(holder.waitForStarted(30000));
  const qint64 pid = holder.processId();
  // The child holds its input once it has been set up by the system.
  ASSERT_TRUE(WaitUntilHeld([&] { return HeldBy(ProcessesHoldingFolders({"sleep"}, {base}), pid); }, 30000));

  QString mount = root + "/bound";
  QDir().mkpath(mount);
  const bool bound = QProcess::execute("mount", {"--bind", base, mount}) == 0;
  const struct {
    const char* name;
    QStringList programs;
    QString folder;
    bool found;
  } cases[] = {{"the base", {"sleep"}, base, true},
               {"the base with a trailing slash", {"sleep"}, base + "/", true},
               {"a link to it", {"sleep"}, root + "/linked", true},
               {"its lock folder", {"sleep"}, base + "/NetDir", true},
               {"a folder named like it", {"sleep"}, root + "/base2", false},
               {"another program's name", {"Vocaris"}, base, false}};
  for (const auto& c : cases) EXPECT_EQ(HeldBy(ProcessesHoldingFolders(c.programs, {c.folder}), pid), c.found) << c.name;
  ASSERT_TRUE(QFile::remove(base + "/NetDir/held.txt"));
  EXPECT_TRUE(HeldBy(ProcessesHoldingFolders({"sleep"}, {base}), pid)) << "deleted";
  if (bound) {
    // A file below a bind mount is not told by its path; the folder itself is.
    QProcess folderHolder;
    folderHolder.start("sh", {"-c", "exec sleep 600 < \"$0\"", base});  // holds the folder itself
    ASSERT_TRUE(folderHolder.waitForStarted(30000));
    EXPECT_TRUE(WaitUntilHeld(
        [&] { return HeldBy(ProcessesHoldingFolders({"sleep"}, {mount}), folderHolder.processId()); }, 30000));
    folderHolder.kill();
    folderHolder.waitForFinished(30000);
    EXPECT_EQ(QProcess::execute("umount", {mount}), 0);
  }
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(30000));
  EXPECT_FALSE(HeldBy(ProcessesHoldingFolders({"sleep"}, {base}), pid)) << "ended";
}

// A process of the program asked for whose open files cannot be listed
// (another account's): the answer says it is not complete.
TEST(FolderHolders, AProcessWhoseFilesCannotBeListedMakesTheAnswerIncomplete) {
  const QString root = testing::TestRoot();
  const QString fake = root + "/proc";
  QDir().mkpath(root + "/base");
  QDir().mkpath(fake + "/4242");
  ASSERT_TRUE(testing::WriteBytes(fake + "/4242/comm", "Vocaris\n"));
  ASSERT_TRUE(testing::WriteBytes(fake + "/4242/fd", ""));  // not a folder to list
  QDir().mkpath(fake + "/4243/fd");
  ASSERT_TRUE(testing::WriteBytes(fake + "/4243/comm", "bash\n"));
  SetProcessFolderForTesting(fake);
  const TFolderHolders other = ProcessesHoldingFolders({"Plancraft"}, {root + "/base"});
  const TFolderHolders vocaris = ProcessesHoldingFolders({"Vocaris"}, {root + "/base"});
  SetProcessFolderForTesting(QString());
  EXPECT_TRUE(other.complete);
  EXPECT_FALSE(vocaris.complete);
  EXPECT_TRUE(vocaris.holders.isEmpty());
}

// A program killed but not yet collected by its parent (a zombie) no
// longer runs, though its number still answers.
TEST(FolderHolders, AProcessEndedButNotCollectedNoLongerRuns) {
  EXPECT_TRUE(ProcessStillRuns(::getpid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // Ended once its state says so; not collected yet.
  EXPECT_TRUE(WaitUntilHeld([&] { return !ProcessStillRuns(child); }, 30000));
  EXPECT_EQ(::kill(child, 0), 0) << "already collected";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(ProcessStillRuns(child));
}

}  // namespace
}  // namespace vocaris
