// One running copy per session: the lock is the kernel's, held by a live
// process and dropped when it ends, so nothing a killed copy left at the
// lock's name keeps the next copy out, and nothing but a regular file there
// is opened.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "platform/single_instance.h"
#include "platform/testing/instance_lock.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

QString Probe() { return testing::BuildBinFolder() + "/instance_probe"; }

bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Polls `state` until it holds or `ms` have gone by.
template <typename State>
bool WaitFor(State state, int ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!state()) {
    if (clock.elapsed() > ms) return false;
    QThread::usleep(500);
  }
  return true;
}

// A copy of the probe that asked for the lock of `name`: its first line says
// whether it got it ("first"; it then keeps it until it is ended).
struct TProbeCopy {
  testing::TSpawnedProcess process;
  QByteArray said;
  TProbeCopy(const QString& name, const QStringList& more = {}) {
    if (!process.Start(Probe(), QStringList{name} + more)) return;
    said = process.ReadLine(60000).value_or("nothing within a minute");
  }
};

TEST(SingleInstance, WhateverAKilledCopyLeftAtTheNameIsLockedAgain) {
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  struct Case {
    const char* what;
    QByteArray content;
    bool write;
    qint64 ageSeconds;
  };
  const Case cases[] = {
      {"no file", {}, false, 0},
      {"an empty file (killed before its number was written)", {}, true, 0},
      {"an empty file two days old", {}, true, 2 * 86400},
      {"a number half written", "12", true, 0},
      {"a dead process's number", "2147483646\nVocUnInst\nTESTPC\n", true, 0},
      {"a live process's number, its own name", self + "\nplatform_tests\n" + QSysInfo::machineHostName().toUtf8() + "\n",
       true, 0},
      {"garbage", QByteArray("\xff\x00\x13 not a lock\r\n", 16), true, 0},
      {"a file in the future", "1\n", true, -86400},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("left%1").arg(n++);
    const QString file = InstanceLockFile(name);
    if (c.write) {
      ASSERT_TRUE(testing::WriteBytes(file, c.content));
      const time_t when = time(nullptr) - c.ageSeconds;
      const utimbuf times{when, when};
      ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
    }
    EXPECT_TRUE(IsFirstInstance(name));
    EXPECT_TRUE(testing::HoldsInstanceLock(QCoreApplication::applicationPid(), name));
    EXPECT_TRUE(IsFirstInstance(name));  // this process's own lock, asked again
  }
}

// A live copy keeps every other out, this process's threads of the test
// included; once it is killed, the next one gets the lock and keeps it.
TEST(SingleInstance, ALiveCopyKeepsTheNextOutUntilItIsKilled) {
  TProbeCopy running("Plancraft is runnong");
  ASSERT_EQ(running.said, "first");
  EXPECT_TRUE(testing::HoldsInstanceLock(running.process.Pid(), "Plancraft is runnong"));
  EXPECT_FALSE(IsFirstInstance("Plancraft is runnong"));
  EXPECT_EQ(ClaimFirstInstance("Plancraft is runnong").Claim, TInstanceClaim::Running);
  EXPECT_EQ(TProbeCopy("Plancraft is runnong").said, "second");
  // Another name is another lock.
  EXPECT_EQ(TProbeCopy("VocarExplorer1546xdf").said, "first");
  running.process.Kill();
  EXPECT_TRUE(IsFirstInstance("Plancraft is runnong"));
  EXPECT_EQ(TProbeCopy("Plancraft is runnong").said, "second");
}

// A program the first copy starts (a sound test from the training program)
// inherits none of its lock: killed, the first copy lets the next one in
// while the program it started runs on.
TEST(SingleInstance, AProgramTheFirstCopyStartedDoesNotKeepItsLock) {
  TProbeCopy parent("VocarisIsRuning", {"--child"});
  ASSERT_TRUE(parent.said.startsWith("child ")) << parent.said.toStdString();
  const pid_t child = pid_t(parent.said.mid(6).toInt());
  ASSERT_EQ(parent.process.ReadLine(60000).value_or(""), "first");
  parent.process.Kill();
  ASSERT_EQ(::kill(child, 0), 0);  // the started program runs on
  EXPECT_EQ(TProbeCopy("VocarisIsRuning").said, "first");
  parent.process.CloseInput();  // the started program ends with its input
}

// Only a regular file is locked: a link at the name is not followed (its
// target is neither made nor locked), a FIFO does not hold the start up,
// and none of them counts as free, nor as a copy running: what stands there
// and where is said, in either language.
TEST(SingleInstance, NoLinkFifoOrFolderAtTheNameIsFollowedOrWaitedOn) {
  const QString outside = testing::TestRoot() + "/outside";
  ASSERT_TRUE(testing::WriteBytes(outside, "kept"));
  struct Case {
    const char* what;
    std::function<bool(const QByteArray&)> make;
    mode_t type;
    const char *french, *english;
  };
  const Case cases[] = {
      {"a link to a file", [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside), at) == 0; },
       S_IFLNK, "un lien symbolique", "a symbolic link"},
      {"a link to nothing",
       [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside + "-made"), at) == 0; }, S_IFLNK,
       "un lien symbolique", "a symbolic link"},
      {"a FIFO", [](const QByteArray& at) { return ::mkfifo(at, 0600) == 0; }, S_IFIFO, "un tube nommé (FIFO)",
       "a named pipe (FIFO)"},
      {"a folder", [](const QByteArray& at) { return ::mkdir(at, 0700) == 0; }, S_IFDIR, "un dossier", "a folder"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("odd%1").arg(n++);
    ASSERT_TRUE(c.make(QFile::encodeName(InstanceLockFile(name))));
    EXPECT_FALSE(IsFirstInstance(name));
    const TInstanceLock lock = ClaimFirstInstance(name);
    EXPECT_EQ(lock.Claim, TInstanceClaim::Blocked);
    EXPECT_EQ(lock.Type, c.type);
    EXPECT_EQ(lock.Path, InstanceLockFile(name));
    const QString french = InstanceBlockedText(lock, "Plancraft", false);
    const QString english = InstanceBlockedText(lock, "Plancraft", true);
    EXPECT_TRUE(french.startsWith(QString::fromUtf8("Plancraft ne peut pas démarrer")) &&
                french.contains(QString::fromUtf8(c.french)) && french.contains(InstanceLockFile(name)))
        << french.toStdString();
    EXPECT_TRUE(english.startsWith("Plancraft cannot start") && english.contains(c.english) &&
                english.contains(InstanceLockFile(name)))
        << english.toStdString();
  }
  EXPECT_EQ(testing::FileBytes(outside), "kept");
  EXPECT_FALSE(Exists(outside + "-made"));
  EXPECT_FALSE(testing::HoldsInstanceLock(QCoreApplication::applicationPid(), "odd0"));
}

// A copy killed at every moment of its start: at once (most often before it
// runs at all), as soon as its lock file is there (often before it locks
// it), after a delay spread over its usual time to the lock, or once it
// holds the lock. Whatever it left, the next copy is the first, every time.
TEST(SingleInstance, ACopyKilledAtAnyMomentOfItsStartNeverKeepsTheNextOut) {
  // How long a copy takes to hold its lock on this machine now.
  qint64 toLockNs = 0;
  {
    QElapsedTimer clock;
    clock.start();
    testing::TSpawnedProcess copy;
    ASSERT_TRUE(copy.Start(Probe(), {"timing"}));
    ASSERT_TRUE(WaitFor([&] { return testing::HoldsInstanceLock(copy.Pid(), "timing"); }));
    toLockNs = clock.nsecsElapsed();
  }
  int beforeFile = 0, fileNotHeld = 0, holding = 0;
  constexpr int kRounds = 32;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const QString name = QStringLiteral("VocUnInstIsRunning%1").arg(round);
    const QString file = InstanceLockFile(name);
    testing::TSpawnedProcess first;
    ASSERT_TRUE(first.Start(Probe(), {name}));
    QElapsedTimer clock;
    clock.start();
    switch (round % 4) {
      case 0:
        break;
      case 1:
        while (!Exists(file) && first.Running() && clock.elapsed() < 60000) {
        }
        break;
      case 2: {
        const qint64 ns = toLockNs * ((round * 7) % 24) / 16;
        while (clock.nsecsElapsed() < ns) {
        }
        break;
      }
      case 3:
        ASSERT_TRUE(WaitFor([&] { return testing::HoldsInstanceLock(first.Pid(), name); }));
        break;
    }
    const bool there = Exists(file);
    const bool held = there && testing::HoldsInstanceLock(first.Pid(), name);
    first.Kill();
    beforeFile += !there;
    fileNotHeld += there && !held;
    holding += held;
    EXPECT_EQ(TProbeCopy(name).said, "first") << (there ? QFileInfo(file).size() : -1) << " bytes left";
  }
  std::printf("killed before the file: %d, with the file not yet locked: %d, holding the lock: %d\n", beforeFile,
              fileNotHeld, holding);
  EXPECT_GT(beforeFile, 0);
  EXPECT_GT(holding, 0);

  // The instants between, which no delay hits: killed by the system's tracer
  // as it enters the open of its lock file (nothing made yet), then as it
  // enters the lock itself (the file made, not locked), over each leftover.
  const QString strace = QStandardPaths::findExecutable("strace");
  if (strace.isEmpty() ||
      testing::RunProgram(strace, {"-qq", "-o", "/dev/null", "--", QStandardPaths::findExecutable("true")}) != 0) {
    std::printf("no strace that may trace here: the copies are not killed inside their lock's calls\n");
    return;
  }
  for (const char* call : {"open,openat", "flock"}) {
    for (const QByteArray& left : {QByteArray(), QByteArray("2147483646\n"), QByteArray("\xff\x00?", 3)}) {
      SCOPED_TRACE(call);
      const QString name = "Sonoprobe";
      const QString file = InstanceLockFile(name);
      QFile::remove(file);
      if (!left.isNull()) ASSERT_TRUE(testing::WriteBytes(file, left));
      testing::TSpawnedProcess traced;
      ASSERT_TRUE(traced.Start(strace, {"-f", "-qq", "-o", "/dev/null", "-P", file, "-e", QString("trace=") + call, "-e",
                                        QString("inject=%1:error=EINTR:signal=KILL").arg(call), "--", Probe(), name}));
      ASSERT_TRUE(traced.WaitForExit(60000));
      EXPECT_FALSE(traced.ExitedNormally()) << "not killed inside " << call;
      EXPECT_EQ(traced.ReadAvailable(), "");  // killed before it could say anything
      EXPECT_TRUE(Exists(file) || QByteArray(call) != "flock");
      EXPECT_EQ(TProbeCopy(name).said, "first");
    }
  }
}

// A copy that ends says so until it is gone, and only while it lives: a
// start finds a running copy not ending, an ending one ending (its lock not
// free before it goes), then the lock free once it has gone. The mark is the
// holder's alone, and a copy killed in its end leaves none.
TEST(SingleInstance, ACopyThatEndsSaysSoUntilItHasGone) {
  const QString name = "VocarisIsRuning";
  {
    TProbeCopy running(name);
    ASSERT_EQ(running.said, "first");
    EXPECT_FALSE(InstanceEnding(name));
    MarkInstanceEnding(name);  // not this process's lock: no mark
    EXPECT_FALSE(InstanceEnding(name));
    const TInstanceLock lock = ClaimInstanceAfterEnd(name, 60000);  // nothing to wait for
    EXPECT_EQ(lock.Claim, TInstanceClaim::Running);
    running.process.Kill();
  }
  {
    TProbeCopy ending(name, {"--ending", "0"});
    ASSERT_EQ(ending.said, "first");
    ASSERT_EQ(ending.process.ReadLine(60000).value_or(""), "ending");
    EXPECT_TRUE(InstanceEnding(name));
    // Still there after the wait: the lock is not free and the copy still ends.
    EXPECT_EQ(ClaimInstanceAfterEnd(name, 200).Claim, TInstanceClaim::Running);
    EXPECT_TRUE(InstanceEnding(name));
    // Killed in its end: no mark outlives it.
    ending.process.Kill();
    EXPECT_FALSE(InstanceEnding(name));
    EXPECT_EQ(TProbeCopy(name).said, "first");
  }
  {
    TProbeCopy ending(name, {"--ending", "0"});
    ASSERT_EQ(ending.said, "first");
    ASSERT_EQ(ending.process.ReadLine(60000).value_or(""), "ending");
    ending.process.CloseInput();  // its end goes on a moment, then it is gone
    const TInstanceLock lock = ClaimInstanceAfterEnd(name, 60000);
    EXPECT_EQ(lock.Claim, TInstanceClaim::First);
    EXPECT_TRUE(testing::HoldsInstanceLock(QCoreApplication::applicationPid(), name));
    // This process's own end is said to the next start.
    EXPECT_FALSE(InstanceEnding(name));
    MarkInstanceEnding(name);
    EXPECT_TRUE(InstanceEnding(name));
    EXPECT_EQ(TProbeCopy(name).said, "second");
  }
}

}  // namespace
}  // namespace vocaris
