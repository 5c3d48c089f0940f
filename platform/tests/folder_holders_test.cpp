// Which processes hold a folder open, told from what they hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The file of a program that runs until killed (a copy of sleep, so that
// tests tell it from the system's own by the file it runs).
QString CopyOfSleep(const QString& to) {
  QDir().mkpath(QFileInfo(to).absolutePath());
  QFile::remove(to);
  if (!QFile::copy(QStandardPaths::findExecutable("sleep"), to)) return QString();
  QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
  return to;
}

// A child running the program file asked for, holding a file of the base
// (its input), then the same file deleted: found through the base's own
// path, a link to it and a bind mount of it (a file below the mount, and the
// folder itself); never through a folder whose name only begins like the
// base's, nor when another program file is asked for.
TEST(FolderHolders, AProcessHoldingAFileOfTheBaseIsFoundWhateverPathLeadsToIt) {
  const QString root = testing::TestRoot();
  const QString base = root + "/base";
  QDir().mkpath(base + "/NetDir");
  QDir().mkpath(root + "/base2");
  ASSERT_TRUE(testing::WriteBytes(base + "/NetDir/held.txt", "x"));
  ASSERT_TRUE(QFile::link(base, root + "/linked"));
  const QString program = CopyOfSleep(root + "/suite/Vocaris");
  const QString other = CopyOfSleep(root + "/suite/Plancraft");
  ASSERT_FALSE(program.isEmpty());
  QProcess holder;
  holder.setStandardInputFile(base + "/NetDir/held.txt");
  holder.start(program, {"600"});
  ASSERT_TRUE(holder.waitForStarted(30000));
  const qint64 pid = holder.processId();
  // The child holds its input once it has been set up by the system.
  ASSERT_TRUE(WaitUntilHeld([&] { return HeldBy(ProcessesHoldingFolders({program}, {base}), pid); }, 30000));

  QString mount = root + "/bound";
  QDir().mkpath(mount);
  const bool bound = QProcess::execute("mount", {"--bind", base, mount}) == 0;
  const struct {
    const char* name;
    QStringList programs;
    QString folder;
    bool found;
  } cases[] = {{"the base", {program}, base, true},
               {"the base with a trailing slash", {program}, base + "/", true},
               {"a link to it", {program}, root + "/linked", true},
               {"its lock folder", {program}, base + "/NetDir", true},
               {"a folder named like it", {program}, root + "/base2", false},
               {"another program file", {other}, base, false}};
  for (const auto& c : cases) EXPECT_EQ(HeldBy(ProcessesHoldingFolders(c.programs, {c.folder}), pid), c.found) << c.name;
  const TFolderHolders found = ProcessesHoldingFolders({other, program}, {base});
  ASSERT_EQ(found.holders.size(), 1);
  EXPECT_EQ(found.holders[0].program, "Vocaris");
  EXPECT_EQ(found.holders[0].uid, uint(::geteuid()));
  EXPECT_FALSE(found.holders[0].account.isEmpty());
  ASSERT_TRUE(QFile::remove(base + "/NetDir/held.txt"));
  EXPECT_TRUE(HeldBy(ProcessesHoldingFolders({program}, {base}), pid)) << "deleted";
  if (bound) {
    QProcess fileHolder, folderHolder;
    ASSERT_TRUE(testing::WriteBytes(base + "/NetDir/other.txt", "y"));
    fileHolder.setStandardInputFile(mount + "/NetDir/other.txt");
    fileHolder.start(program, {"600"});
    folderHolder.start("sh", {"-c", "exec \"$1\" 600 < \"$0\"", mount, program});  // holds the folder itself
    ASSERT_TRUE(fileHolder.waitForStarted(30000) && folderHolder.waitForStarted(30000));
    for (QProcess* p : {&fileHolder, &folderHolder})
      EXPECT_TRUE(WaitUntilHeld([&] { return HeldBy(ProcessesHoldingFolders({program}, {base}), p->processId()); }, 30000))
          << (p == &fileHolder ? "a file below the mount" : "the mount itself");
    for (QProcess* p : {&fileHolder, &folderHolder}) {
      p->kill();
      p->waitForFinished(30000);
    }
    EXPECT_EQ(QProcess::execute("umount", {mount}), 0);
  }
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(30000));
  EXPECT_FALSE(HeldBy(ProcessesHoldingFolders({program}, {base}), pid)) << "ended";
}

// A process counts by the file it runs: the suite's own file (also once an
// upgrade replaced it while it runs), never a copy of it or another program
// that only bears its name, wherever that copy lies and even once deleted,
// its folder then replaced by a link to the suite's.
TEST(FolderHolders, AProcessCountsByTheFileItRunsNotByTheNameItBears) {
  const QString root = testing::TestRoot();
  const QString base = root + "/base";
  QDir().mkpath(base);
  const QString program = CopyOfSleep(root + "/suite/Vocaris");
  ASSERT_FALSE(program.isEmpty());
  struct TRun {
    const char* name;
    QString file;
    std::function<void()> after;  // once it runs
    bool counted;
  } runs[] = {
      {"the suite's program", program, [] {}, true},
      {"a copy named like it elsewhere", CopyOfSleep(root + "/other/Vocaris"), [] {}, false},
      {"a copy named like it, then deleted", CopyOfSleep(root + "/gone/Vocaris"),
       [&] { QFile::remove(root + "/gone/Vocaris"); }, false},
      {"a copy named like it, deleted, its folder then a link to the suite's", CopyOfSleep(root + "/mine/Vocaris"),
       [&] {
         QFile::remove(root + "/mine/Vocaris");
         QDir().rmdir(root + "/mine");
         QFile::link(root + "/suite", root + "/mine");
       },
       false},
      {"the suite's program, replaced by an upgrade", program, [&] { CopyOfSleep(program); }, true},
  };
  for (TRun& run : runs) {
    SCOPED_TRACE(run.name);
    ASSERT_FALSE(run.file.isEmpty());
    QProcess p;
    p.start("sh", {"-c", "exec \"$1\" 600 < \"$0\"", base, run.file});
    ASSERT_TRUE(p.waitForStarted(30000));
    // Running once its file is no longer the shell's.
    ASSERT_TRUE(WaitUntilHeld([&] {
      return QFileInfo(QString("/proc/%1/exe").arg(p.processId())).symLinkTarget().endsWith("/Vocaris");
    }, 30000));
    run.after();
    QThread::msleep(50);
    EXPECT_EQ(HeldBy(ProcessesHoldingFolders({program}, {base}), p.processId()), run.counted);
    p.kill();
    p.waitForFinished(30000);
  }
}

// A program of the suite running in a mount namespace of its own (as a
// desktop session may be given), its file then replaced by an upgrade: it is
// looked at through its own view of the mounts, and found holding the base,
// or a file of it that only a path of its own view leads to. Where its view
// hides the place its file lay (another file system mounted there since),
// it may still be the suite's: named as not looked at whole, the answer
// incomplete. Its file bears a name of its own here, so that walks of
// other tests running meanwhile do not take it for theirs.
TEST(FolderHolders, AProgramInMountsOfItsOwnIsLookedAtThroughItsOwnViewAfterAnUpgrade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make mount namespaces";
  const QString root = testing::TestRoot();
  const QString base = root + "/base";
  ASSERT_TRUE(testing::WriteBytes(base + "/NetDir/held.txt", "x"));
  const QString suite = root + "/suite";
  const QString program = CopyOfSleep(suite + "/VocarExplorer");
  ASSERT_FALSE(program.isEmpty());
  const QString ownPath = root + "/own";  // where the base lies in its view only
  QDir().mkpath(ownPath);
  const struct {
    const char* name;
    QString script;  // run in its namespace: $0 the base, $1 the program, $2 a folder
    bool hideSuite;  // a file system mounted over the suite's folder in its view
    bool held, complete;
  } cases[] = {
      {"holding the base", "exec \"$1\" 600 < \"$0\"", false, true, true},
      {"holding a file of the base by a path of its own view",
       "mount --bind \"$0\" \"$2\" && exec \"$1\" 600 < \"$2/NetDir/held.txt\"", false, true, true},
      {"its view hiding where its file lay", "exec \"$1\" 600 < \"$0\"", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess p;
    p.start("unshare", {"-m", "--propagation", "private", "sh", "-c", c.script, base, program, ownPath});
    ASSERT_TRUE(p.waitForStarted(30000));
    const qint64 pid = p.processId();
    const bool runs = WaitUntilHeld([&] {
      return p.state() == QProcess::NotRunning ||
             QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith("/VocarExplorer");
    }, 30000);
    if (p.state() == QProcess::NotRunning) GTEST_SKIP() << "no mount namespace here: " << p.readAllStandardError().toStdString();
    ASSERT_TRUE(runs);
    if (c.hideSuite)
      ASSERT_EQ(QProcess::execute("nsenter", {"-t", QString::number(pid), "-m", "mount", "-t", "tmpfs", "none", suite}), 0);
    ASSERT_FALSE(CopyOfSleep(program).isEmpty());  // the upgrade
    const TFolderHolders found = ProcessesHoldingFolders({program}, {base});
    EXPECT_EQ(HeldBy(found, pid), c.held);
    EXPECT_EQ(found.complete, c.complete);
    const auto unseen = std::find_if(found.notLookedInto.cbegin(), found.notLookedInto.cend(),
                                     [&](const TFolderHolder& h) { return h.pid == pid; });
    EXPECT_EQ(unseen != found.notLookedInto.cend(), !c.complete);
    if (unseen != found.notLookedInto.cend()) {
      EXPECT_EQ(unseen->program, "VocarExplorer");
      EXPECT_TRUE(unseen->unseen == TUnseenCause::Replaced);
    }
    p.kill();
    p.waitForFinished(30000);
  }
}

// A process of a program asked for whose open files cannot be listed
// (another account's), or whose files cannot be placed (mounts of its own
// not to be looked through), a walk cut short by its bound of entries or of
// time: the answer says it is not complete, and why. Within the bounds, the walk
// over thousands of processes finds the one that holds the base.
TEST(FolderHolders, AProcessThatCannotBeLookedIntoOrAWalkPastItsBoundMakesTheAnswerIncomplete) {
  const QString root = testing::TestRoot();
  const QString fake = root + "/proc";
  const QString base = root + "/base";
  QDir().mkpath(base);
  const QString program = CopyOfSleep(root + "/suite/Vocaris");
  const QString other = CopyOfSleep(root + "/suite/Plancraft");
  ASSERT_FALSE(program.isEmpty() || other.isEmpty());
  QDir().mkpath(fake + "/4242");
  ASSERT_TRUE(QFile::link(program, fake + "/4242/exe"));
  ASSERT_TRUE(testing::WriteBytes(fake + "/4242/fd", ""));  // not a folder to list
  SetProcessFolderForTesting(fake);
  const TFolderHolders plancraft = ProcessesHoldingFolders({other}, {base});
  const TFolderHolders vocaris = ProcessesHoldingFolders({program}, {base});
  EXPECT_TRUE(plancraft.complete);
  EXPECT_FALSE(vocaris.complete);
  EXPECT_TRUE(vocaris.holders.isEmpty());
  ASSERT_EQ(vocaris.notLookedInto.size(), 1);  // named, for the administrator to look at
  EXPECT_EQ(vocaris.notLookedInto[0].pid, 4242);
  EXPECT_TRUE(vocaris.notLookedInto[0].unseen == TUnseenCause::Files);

  // One whose mounts cannot be told ours, nor looked through (no root to
  // open), holding a file: the file cannot be placed, nor the answer said
  // complete.
  ASSERT_TRUE(QDir(fake + "/4242").removeRecursively());
  QDir().mkpath(fake + "/4343/fd");
  ASSERT_TRUE(QFile::link(program, fake + "/4343/exe"));
  ASSERT_TRUE(testing::WriteBytes(root + "/elsewhere.txt", "x"));
  ASSERT_TRUE(QFile::link(root + "/elsewhere.txt", fake + "/4343/fd/3"));
  const TFolderHolders unplaced = ProcessesHoldingFolders({program}, {base});
  EXPECT_FALSE(unplaced.complete);
  ASSERT_EQ(unplaced.notLookedInto.size(), 1);
  EXPECT_EQ(unplaced.notLookedInto[0].pid, 4343);
  EXPECT_TRUE(unplaced.notLookedInto[0].unseen == TUnseenCause::OtherMounts);
  ASSERT_TRUE(QDir(fake + "/4343").removeRecursively());

  // Thousands of processes of other programs, and the last a Vocaris
  // holding the base.
  const int count = 3000;
  for (int pid = 1000; pid < 1000 + count; ++pid) {
    const QString folder = fake + "/" + QString::number(pid);
    QDir().mkpath(folder + "/fd");
    ASSERT_TRUE(QFile::link(pid + 1 < 1000 + count ? other : program, folder + "/exe"));
    ASSERT_TRUE(QFile::link(base, folder + "/fd/3"));
  }
  const struct {
    const char* name;
    int ms, entries;
    bool complete;
  } bounds[] = {{"the usual bounds", 0, 0, true}, {"a bound of entries", 0, count / 2, false}, {"a bound of time", 1, 0, false}};
  for (const auto& b : bounds) {
    SetProcessWalkBoundsForTesting(b.ms, b.entries);
    const TFolderHolders found = ProcessesHoldingFolders({program}, {base});
    EXPECT_EQ(found.complete, b.complete) << b.name;
    if (b.complete) EXPECT_TRUE(HeldBy(found, 1000 + count - 1)) << b.name;
    if (b.entries) EXPECT_TRUE(found.processesLeft && found.processesSeen < count) << b.name;
  }
  SetProcessWalkBoundsForTesting(0, 0);
  SetProcessFolderForTesting(QString());
}

// Processes of the program asked for, each holding thousands of
// descriptors of files in a deep folder, started before the one that holds
// the base: that one is found whatever they hold, in few entries. When the
// walk's bound keeps their files from being all looked at, the answer is
// incomplete and names each of them with its account; within the usual
// bounds it is complete.
TEST(FolderHolders, ProcessesHoldingCountlessFilesHideNoHolderAndAreNamedWhenNotLookedAtWhole) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int descriptors = int(std::min<rlim_t>(limit.rlim_max, 4000)) - 64;
  if (descriptors < 1000) GTEST_SKIP() << "too few descriptors allowed";
  const QString root = testing::TestRoot();
  const QString base = root + "/base";
  QDir().mkpath(base);
  ASSERT_TRUE(testing::WriteBytes(base + "/held.txt", "x"));
  QString deep = root + "/flood";
  for (int i = 0; i < 40; ++i) deep += "/level";
  QDir().mkpath(deep);
  ASSERT_TRUE(testing::WriteBytes(deep + "/file", "y"));
  const QString program = CopyOfSleep(root + "/suite/Vocaris");
  ASSERT_FALSE(program.isEmpty());
  const QByteArray programPath = QFile::encodeName(program);
  // A child running the program, its input `input`, holding `count` more
  // descriptors of `file` (only what is safe between fork and exec).
  const auto start = [&](const QByteArray& input, const QByteArray& file, int count) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(count) + 64);
    ::setrlimit(RLIMIT_NOFILE, &raised);
    const int in = ::open(input.constData(), O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    for (int i = 0; i < count; ++i)
      if (::open(file.constData(), O_RDONLY) < 0) break;
    ::execl(programPath.constData(), programPath.constData(), "600", static_cast<char*>(nullptr));
    ::_exit(127);
  };
  std::vector<pid_t> flood;
  for (int i = 0; i < 4; ++i) flood.push_back(start("/dev/null", QFile::encodeName(deep + "/file"), descriptors));
  const pid_t holder = start(QFile::encodeName(base + "/held.txt"), QByteArray(), 0);
  const auto runsProgram = [&](pid_t pid) {
    return QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == QFileInfo(program).canonicalFilePath();
  };
  for (pid_t pid : flood) ASSERT_TRUE(WaitUntilHeld([&] { return runsProgram(pid); }, 30000));
  ASSERT_TRUE(WaitUntilHeld([&] { return runsProgram(holder); }, 30000));

  int processes = 0;
  for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) processes += name.toInt() > 0;
  // Room for every process and a few thousand descriptors, far fewer than
  // the flood's.
  SetProcessWalkBoundsForTesting(0, processes + 2000);
  const TFolderHolders bounded = ProcessesHoldingFolders({program}, {base});
  SetProcessWalkBoundsForTesting(0, 0);
  EXPECT_TRUE(HeldBy(bounded, holder));
  EXPECT_FALSE(bounded.complete);
  EXPECT_FALSE(bounded.processesLeft);
  QList<qint64> named;
  for (const TFolderHolder& h : bounded.notLookedInto) {
    named << h.pid;
    EXPECT_EQ(h.program, "Vocaris");
    EXPECT_EQ(h.uid, uint(::geteuid()));
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, QList<qint64>(flood.begin(), flood.end()));

  const TFolderHolders whole = ProcessesHoldingFolders({program}, {base});
  EXPECT_TRUE(HeldBy(whole, holder));
  EXPECT_TRUE(whole.complete);
  EXPECT_TRUE(whole.notLookedInto.isEmpty());
  flood.push_back(holder);
  for (pid_t pid : flood) ::kill(pid, SIGKILL);
  for (pid_t pid : flood) ::waitpid(pid, nullptr, 0);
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
