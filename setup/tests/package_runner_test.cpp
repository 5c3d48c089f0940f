#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "platform/testing/test_env.h"
#include "setup/package_progress.h"
#include "setup/package_runner.h"

namespace vocaris {
namespace {

// The system's package tools, played by scripts on PATH that note their
// arguments and answer as the test says.
class DebianRunner : public ::testing::Test {
protected:
  void SetUp() override {
    tools = testing::TestRoot() + "/tools";
    calls = testing::TestRoot() + "/calls.txt";
    QDir().mkpath(tools);
    Script("apt-get", "echo \"apt-get $*\" >> '" + calls + "'\necho \"LC_ALL=$LC_ALL\" >> '" + calls +
                          "'\nexit ${FAKE_APT_EXIT:-0}\n");
    Script("dpkg-query", "echo \"dpkg-query $*\" >> '" + calls + "'\n"
                         "[ \"$3\" = vocaris ] && [ -n \"$FAKE_STATE\" ] && printf \"$FAKE_STATE\" && exit 0\n"
                         "[ \"$3\" = vocaris ] && printf not-installed && exit 0\n"
                         "exit 1\n");
    path = qgetenv("PATH");
    qputenv("PATH", (tools + ":").toUtf8() + path);
  }
  void TearDown() override {
    qputenv("PATH", path);
    qunsetenv("FAKE_APT_EXIT");
    qunsetenv("FAKE_STATE");
  }
  void Script(const QString& name, const QString& body) {
    QFile f(tools + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body).toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
  }
  QStringList Calls() {
    QFile f(calls);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  QString tools, calls;
  QByteArray path;
};

const QString kAptOptions = "-o DPkg::Lock::Timeout=120 -o APT::Status-Fd=1";

TEST_F(DebianRunner, InstallWaitsForTheToolsAndTakesTheirVerdict) {
  TDebianPackageRunner runner;
  EXPECT_TRUE(runner.Install(testing::TestRoot() + "/cd/../Vocaris.deb"));
  // apt waits for the package database, and speaks the words this program reads.
  EXPECT_EQ(Calls(), (QStringList{"apt-get install -y " + kAptOptions + " " + testing::TestRoot() + "/Vocaris.deb",
                                  "LC_ALL=C.UTF-8"}));
  qputenv("FAKE_APT_EXIT", "100");
  const TPackageResult failed = runner.Install(testing::TestRoot() + "/Vocaris.deb");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.exitCode, 100);
  EXPECT_EQ(failed.tool, "apt-get");
}

TEST_F(DebianRunner, TheStateComesFromThePackageDatabase) {
  TDebianPackageRunner runner;
  EXPECT_EQ(runner.Status("vocaris"), "not-installed");
  EXPECT_FALSE(runner.IsInstalled("vocaris"));
  // A maintainer script that failed: the package is there but not installed.
  qputenv("FAKE_STATE", "half-configured");
  EXPECT_EQ(runner.Status("vocaris"), "half-configured");
  EXPECT_FALSE(runner.IsInstalled("vocaris"));
  qputenv("FAKE_STATE", "installed");
  EXPECT_TRUE(runner.IsInstalled("vocaris"));
  EXPECT_EQ(runner.Status("unknown"), "");
  EXPECT_EQ(Calls().value(0), "dpkg-query -W -f=${db:Status-Status} vocaris");
}

TEST_F(DebianRunner, RemovalWaitsForTheToolsAndTakesTheirVerdict) {
  TDebianPackageRunner runner;
  Script("apt-get", "sleep 1\necho \"apt-get $*\" >> '" + calls + "'\nexit ${FAKE_APT_EXIT:-0}\n");
  EXPECT_TRUE(runner.Remove("vocaris"));
  EXPECT_EQ(Calls(), QStringList{"apt-get purge -y " + kAptOptions + " vocaris"});
  qputenv("FAKE_APT_EXIT", "100");
  EXPECT_FALSE(runner.Remove("vocaris"));
}

// The tools run beside the event loop: their lines come as they are
// written, the program's timers keep firing, and a second run waits for the
// first one's end.
TEST_F(DebianRunner, TheOutputComesLineByLineWhileTheEventLoopTurns) {
  Script("apt-get", "echo 'Reading package lists...'\nsleep 0.4\necho 'pmstatus:vocaris:37.5:Unpacking vocaris'\n"
                    "sleep 0.4\necho 'Setting up vocaris (9.8) ...'\nsleep 0.4\nprintf 'no line end'\n");
  TDebianPackageRunner runner;
  QStringList seen;
  QList<int> percents;
  int ticksAtFirstLine = -1;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  std::optional<TPackageResult> result;
  TPackageEvents events;
  events.Line = [&](const QString& line) {
    if (seen.isEmpty()) ticksAtFirstLine = ticks;
    seen << line;
  };
  events.Progress = [&](int percent, const QString& step) {
    percents << percent;
    EXPECT_EQ(step, "Unpacking vocaris");
  };
  events.Finished = [&](const TPackageResult& r) { result = r; };
  ASSERT_TRUE(runner.StartInstall(testing::TestRoot() + "/Vocaris.deb", events));
  // It returned before the tools said anything or ended: their output and
  // their end reach the caller through the event loop alone.
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(runner.Running());
  EXPECT_FALSE(runner.StartRemove("vocaris", {}));  // one run at a time
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
  EXPECT_FALSE(runner.Running());
  EXPECT_EQ(seen, (QStringList{"Reading package lists...", "Setting up vocaris (9.8) ...", "no line end"}));
  EXPECT_EQ(percents, QList<int>{37});
  // The timer fired between the lines: the loop was not held up.
  EXPECT_GE(ticks - ticksAtFirstLine, 20);
  EXPECT_TRUE(result->Succeeded());
  EXPECT_EQ(result->lastLines, seen);
}

TEST_F(DebianRunner, AToolThatCannotStartEndsTheRunAsNotStarted) {
  qputenv("PATH", tools.toUtf8());
  QFile::remove(tools + "/apt-get");
  TDebianPackageRunner runner;
  const TPackageResult result = runner.Remove("vocaris");
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result);
  EXPECT_FALSE(runner.Running());
}

// What the tools say is read for the user: the held lock and the missing
// rights, the last lines kept, apt's status lines taken as progress.
TEST(PackageToolOutput, TheToolsWordsTellWhatHappened) {
  const QString held = "Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)";
  struct Case {
    const char* name;
    QStringList lines;
    int exitCode;
    bool waiting, lockHeld, rightsMissing;
    QStringList kept;
  };
  const Case cases[] = {
      {"apt gives up on a held lock, having said so every second",
       {"Waiting for cache lock: " + held + "...", "Waiting for cache lock: " + held + "...",
        "Waiting for cache lock: " + held + "...",
        "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"},
       100, true, true, false,
       {"Waiting for cache lock: " + held + "...",
        "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"}},
      {"apt's own words on a held lock", {"E: " + held}, 100, false, true, false, {}},
      {"apt waited, then had the lock", {"Waiting for cache lock: " + held + "...", "Setting up vocaris (9.8) ..."}, 0,
       true, false, false, {}},
      {"dpkg finds its database locked",
       {"dpkg: error: dpkg frontend lock was locked by another process with pid 4242"}, 2, false, true, false, {}},
      {"not the administrator",
       {"E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)",
        "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?"},
       100, false, false, true, {}},
      {"a maintainer script fails",
       {"pmstatus:vocaris:80:Configuring vocaris", "pmerror:/tmp/Vocaris.deb:90:installed vocaris package post-installation script subprocess returned error exit status 1",
        "dpkg: error processing package vocaris (--configure):", " installed vocaris package post-installation script subprocess returned error exit status 1", ""},
       100, false, false, false,
       {"dpkg: error processing package vocaris (--configure):",
        "installed vocaris package post-installation script subprocess returned error exit status 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int waiting = 0;
    TPackageEvents events;
    events.WaitingForLock = [&] { ++waiting; };
    TPackageToolOutput output(&events);
    // Split anywhere: the lines are whole all the same.
    const QByteArray bytes = c.lines.join('\n').toUtf8() + "\n";
    for (qsizetype at = 0; at < bytes.size(); at += 7) output.Feed(bytes.mid(at, 7));
    output.Flush();
    TPackageResult result;
    result.started = true;
    result.exitCode = c.exitCode;
    output.Complete(result);
    EXPECT_EQ(waiting, c.waiting ? 1 : 0);
    EXPECT_EQ(result.lockHeld, c.lockHeld);
    EXPECT_EQ(result.rightsMissing, c.rightsMissing);
    if (!c.kept.isEmpty()) EXPECT_EQ(result.lastLines, c.kept);
  }
  // Only the last lines are kept.
  TPackageToolOutput output;
  for (int i = 0; i < 40; ++i) output.Feed(QString("line %1\r\n").arg(i).toUtf8());
  TPackageResult result;
  output.Complete(result);
  ASSERT_EQ(result.lastLines.size(), TPackageToolOutput::kKeptLines);
  EXPECT_EQ(result.lastLines.last(), "line 39");
}

TEST(PackageToolOutput, TheFailureTextNamesTheToolItsStatusItsLastLinesAndWhatToDo) {
  auto text = [](int id) { return QString("<%1 %2 %3>").arg(id).arg("%2", "%3"); };
  const TPackageTextIds ids{1, 2, 3, 4, 5, 6};
  TPackageResult held;
  held.tool = "apt-get";
  held.started = true;
  held.exitCode = 100;
  held.lockHeld = true;
  held.lastLines = QStringList{"a", "b", "c", "d", "e", "f", "g"};
  EXPECT_EQ(PackageFailureText(held, text, ids),
            "<1 apt-get 100>\r<5 %2 %3>\r<4 %2 %3>\r   b\r   c\r   d\r   e\r   f\r   g");
  TPackageResult missing;
  missing.tool = "dpkg";
  EXPECT_EQ(PackageFailureText(missing, text, ids), "<2 dpkg -1>");
  missing.started = true;
  missing.crashed = true;
  missing.rightsMissing = true;
  EXPECT_EQ(PackageFailureText(missing, text, ids), "<3 dpkg -1>\r<6 %2 %3>");
}

// While apt waits for another package manager's lock, the window's Cancel
// ends the run: it has changed nothing, and it ends as interrupted, its
// failure saying that another package manager holds the database.
TEST_F(DebianRunner, CancelWhileWaitingForTheLockEndsTheRunAsInterrupted) {
  Script("apt-get", "echo 'Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                    "process 4242 (unattended-upgr)...'\nsleep 60\necho 'Removing vocaris'\n");
  SetPackageRunnerForTesting(std::make_unique<TDebianPackageRunner>());
  QWidget owner;
  auto* layout = new QVBoxLayout(&owner);
  TPackageProgress progress(&owner, layout, "out", "Cancel");
  owner.show();
  TPackageEvents events = progress.Events("removing", "waiting");
  bool sawCancel = false;
  auto waiting = events.WaitingForLock;
  events.WaitingForLock = [&] {
    waiting();
    sawCancel = progress.Button_CancelWait->isVisible() && progress.Button_CancelWait->isEnabled();
    QTimer::singleShot(0, progress.Button_CancelWait, [&] { progress.Button_CancelWait->click(); });
  };
  // Ended by the Cancel, not after the sleep's minute: no line after it, and a signal's end.
  const TPackageResult result = PackageRunner().Remove("vocaris", events);
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(progress.Label_Step->text(), "waiting");
  EXPECT_FALSE(result.Succeeded());
  EXPECT_TRUE(result.crashed);
  EXPECT_FALSE(result.lastLines.join('\n').contains("Removing")) << result.lastLines.join('\n').toStdString();
  SetPackageRunnerForTesting(nullptr);
}

// An image of a computer: dpkg works on the image's own package database and
// runs the maintainer scripts from here.
TEST_F(DebianRunner, BelowAnotherSystemRootDpkgWorksOnThatRoot) {
  const QString root = testing::TestRoot() + "/image";
  qputenv("VOCARIS_SYSTEM_ROOT", root.toUtf8());
  Script("dpkg", "echo \"dpkg $*\" >> '" + calls + "'\n");
  Script("dpkg-query", "echo \"dpkg-query $*\" >> '" + calls + "'\nprintf installed\n");
  TDebianPackageRunner runner;
  EXPECT_TRUE(runner.Install(testing::TestRoot() + "/Vocaris.deb"));
  EXPECT_TRUE(runner.IsInstalled("vocaris"));
  EXPECT_TRUE(runner.Remove("vocaris"));
  qunsetenv("VOCARIS_SYSTEM_ROOT");
  const QString dpkg = "dpkg --root=" + root + " --force-script-chrootless ";
  EXPECT_EQ(Calls(), (QStringList{dpkg + "--force-depends -i " + testing::TestRoot() + "/Vocaris.deb",
                                  "dpkg-query --admindir=" + root + "/var/lib/dpkg -W -f=${db:Status-Status} vocaris",
                                  dpkg + "--purge vocaris"}));
}

}  // namespace
}  // namespace vocaris
