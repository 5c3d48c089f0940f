// Root's programs started with a creation mask of 0 (a careless root shell,
// a service manager's default): nothing they make is writable by another
// account, and a completion closes what an earlier run left open.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing/test_env.h"
#include "setup/installateur.h"
#include "setup/setup_places.h"
#include "setup/tests/setup_fixture.h"
#include "shell/login_rules.h"

namespace vocaris {
namespace {

using testing::SetupTest;

struct TEntry {
  mode_t mode = 0;
  ino_t ino = 0;
  qint64 changedNs = 0;
};
using TTree = QMap<QString, TEntry>;

// Every entry below `folder`, links not followed.
TTree TreeState(const QString& folder) {
  TTree tree;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) == 0)
      tree[path] = {st.st_mode, st.st_ino, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  return tree;
}

// What was made or changed between two states that another account may
// write: others nothing, the group only inside the bases, which the design
// shares with it.
QStringList OpenToOthers(const TTree& before, const TTree& after, const QStringList& bases) {
  QStringList open;
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    const auto old = before.constFind(it.key());
    if (old != before.cend() && old->mode == it->mode && old->ino == it->ino && old->changedNs == it->changedNs) continue;
    if (S_ISLNK(it->mode)) continue;
    const bool inBase = std::any_of(bases.cbegin(), bases.cend(), [&](const QString& base) {
      return it.key() == base || it.key().startsWith(base + '/');
    });
    if (it->mode & (inBase ? S_IWOTH : S_IWGRP | S_IWOTH))
      open << QString("%1 %2").arg(it.key()).arg(it->mode & 07777, 4, 8, QChar('0'));
  }
  return open;
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The creation mask of this process while it lives.
struct TCreationMask {
  mode_t old;
  explicit TCreationMask(mode_t mask) : old(::umask(mask)) {}
  ~TCreationMask() { ::umask(old); }
};

// The creation mask a running process has, as the kernel shows it ("0022").
QString ProcessMask(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("Umask:")) return QString::fromLatin1(line.mid(6).trimmed());
  return {};
}

// Whether the process's main thread waits in its event loop (asleep in
// poll, no program of its own running that it could be waiting for): a
// program that waits for its user.
bool WaitsInItsEventLoop(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid)), wchan(QString("/proc/%1/wchan").arg(pid)),
      children(QString("/proc/%1/task/%1/children").arg(pid));
  if (!stat.open(QIODevice::ReadOnly) || !wchan.open(QIODevice::ReadOnly) || !children.open(QIODevice::ReadOnly))
    return false;
  const QByteArray fields = stat.readAll();
  const qsizetype end = fields.lastIndexOf(')');  // the command's name may hold anything
  return end > 0 && fields.mid(end + 2, 1) == "S" && wchan.readAll().contains("poll") &&
         children.readAll().trimmed().isEmpty();
}

struct TRun {
  int code = -1;
  QString output;
  QString mask;  // the creation mask seen while it ran; for one ended by the test, once it was up
};

// `program` started with a creation mask of 0. One that waits for its user
// is ended once it is up: its own mask set (0022), `upFile` made when one is
// named, and waiting in its event loop for the user. Each of these is a
// state the program reaches whatever the machine's load; a program takes
// three minutes at most.
TRun RunUnderMaskZero(const QString& program, const QStringList& args, const QByteArray& input, bool waitsForUser,
                      const QString& upFile) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VOCARIS_PROGRAM_DIR");
  env.remove("VOCARIS_REGISTRY_MACHINE");  // the computer's settings where the image keeps them
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LC_ALL", "C.UTF-8");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setChildProcessModifier([] { ::umask(0); });
  p.start(program, args);
  TRun run;
  if (!p.waitForStarted()) {
    run.output = "not started: " + program;
    return run;
  }
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  QElapsedTimer clock;
  clock.start();
  bool ended = false;
  while (p.state() != QProcess::NotRunning && clock.elapsed() < 180000) {
    if (const QString mask = ProcessMask(p.processId()); !mask.isEmpty()) run.mask = mask;
    if (waitsForUser && !ended && run.mask == "0022" && (upFile.isEmpty() || QFileInfo::exists(upFile)) &&
        WaitsInItsEventLoop(p.processId())) {
      p.kill();
      ended = true;
    }
    p.waitForFinished(20);
  }
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
    run.output = "timed out: ";
  }
  run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.output += QString::fromUtf8(p.readAll());
  return run;
}

// Each mode of the installer, the supervisor-password helper, the
// uninstaller and the administration, one after the other on one image of
// a computer, each started with a mask of 0.
TEST(RootModes, RootsProgramsUnderACreationMaskOfZeroLeaveNothingAnotherAccountMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the programs are root's";
  const QString root = testing::MakeSystemRoot();
  QDir(root).mkpath("etc/xdg");
  testing::MakeStagedSuite(root);
  const QString folder = root + "/usr/lib/vocaris";
  ASSERT_TRUE(QFile::copy(testing::BuildBinFolder() + "/Netstall", folder + "/Netstall"));
  QFile::setPermissions(folder + "/Netstall", QFile::permissions(folder + "/Netstall") | QFile::ExeOwner);
  const QString netstall = folder + "/Netstall";
  const QString bin = testing::BuildBinFolder();
  const QString base = root + "/var/lib/vocaris/VocarBase";
  const QString school = testing::TestRoot() + "/school/VocarBase";
  const QString desktopLog = testing::TestRoot() + "/home/Desktop/VocarisInstall_Log.txt";

  struct Case {
    const char* name;
    QString program;
    QStringList args;
    QByteArray input;
    bool waitsForUser;
    QString upFile;
    int code;  // -1: ended by the test
  };
  const Case cases[] = {
      {"the launcher", netstall, {}, {}, true, desktopLog, -1},
      {"the completion", netstall, {"--complete"}, {}, false, {}, 0},
      {"the supervisor password", netstall, {"--complete", "--supervisor-password"}, "Secret 1\n", false, {}, 0},
      {"own copies", netstall, {"--complete", "--own-copies"}, {}, false, {}, 0},
      {"a designated base", netstall, {"--complete", "--base", school}, {}, false, {}, 0},
      {"a forgotten base", netstall, {"--complete", "--base"}, {}, false, {}, 1},
      {"the supervisor-password helper", bin + "/VocarisSupervisorPassword", {},
       SupervisorPasswordValueOf("Secret 2").toUtf8() + "\n", false, {}, 0},
      {"the uninstaller", bin + "/VocUnInst", {}, {}, true, {}, -1},
      {"the administration", bin + "/AdminVocaris", {}, {}, true, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The school's base, copied where the administrator designates it.
    if (c.args.contains(school)) {
      QDir().mkpath(QFileInfo(school).path());
      ASSERT_EQ(QProcess::execute("cp", {"-a", base, school}), 0);
    }
    const TTree before = TreeState(testing::TestRoot());
    const TRun run = RunUnderMaskZero(c.program, c.args, c.input, c.waitsForUser, c.upFile);
    if (c.code >= 0) ASSERT_EQ(run.code, c.code) << run.output.toStdString();
    // It sets its own mask first, whatever it inherited. Only a program that
    // stays up can be caught with it: one that ends at once may be seen only
    // while its libraries load, before its first line ran, still with 0; for
    // those what they made, below, is the proof.
    if (c.waitsForUser) EXPECT_EQ(run.mask, "0022") << run.output.toStdString();
    EXPECT_EQ(OpenToOthers(before, TreeState(testing::TestRoot()), {base, school}), QStringList())
        << run.output.toStdString();
  }
  // What the runs made is where it should be, read by every account.
  EXPECT_EQ(ModeOf(root + "/etc/xdg/Vocaris"), 0755u);
  EXPECT_EQ(ModeOf(root + "/etc/xdg/Vocaris/machine.reg.ini"), 0644u);
  EXPECT_EQ(ModeOf(root + "/var/log/vocaris"), 0755u);
  EXPECT_EQ(ModeOf(root + "/var/log/vocaris/VocarisInstall_Log.txt"), 0644u);
  EXPECT_EQ(ModeOf(root + "/var/lib/vocaris"), 0755u);
  EXPECT_EQ(ModeOf(school), 02770u);
  qunsetenv("VOCARIS_SYSTEM_ROOT");
}

class RootModesInProcess : public SetupTest {};

// The launcher's road (the package, then the completion with the structure
// library) in a process whose mask is 0 throughout: everything the suite's
// code makes carries its own mode; then a completion after a run that left
// the computer's folders and the log open closes them, and keeps the base
// shared with its group.
TEST_F(RootModesInProcess, TheInstallationGivesWhatItMakesItsModeAndALaterCompletionClosesWhatWasLeftOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "the installation is root's";
  QDir(root).mkpath("etc/xdg");
  qunsetenv("VOCARIS_REGISTRY_MACHINE");
  StagePackage();
  // The package's script made the group.
  ASSERT_TRUE(testing::WriteBytes(root + "/etc/group", "vocaris:x:4321:\n"));
  const QString base = root + "/var/lib/vocaris/VocarBase";
  const QString log = root + "/var/log/vocaris/VocarisInstall_Log.txt";
  {
    TInstallation installation;
    TTree before = TreeState(testing::TestRoot());
    {
      TCreationMask zero(0);
      installation.Log().Begin(GetDesktopFolder());
    }
    EXPECT_EQ(OpenToOthers(before, TreeState(testing::TestRoot()), {}), QStringList());
    // What the package tools lay down is theirs.
    ASSERT_EQ(installation.RunPackageInstall(), TInstallation::Outcome::Completed);
    before = TreeState(testing::TestRoot());
    {
      TCreationMask zero(0);
      ASSERT_EQ(installation.AchInstCpl(), TInstallation::Outcome::Completed)
          << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    }
    EXPECT_EQ(OpenToOthers(before, TreeState(testing::TestRoot()), {base}), QStringList());
    EXPECT_EQ(ModeOf(root + "/etc/xdg/Vocaris"), 0755u);
    EXPECT_EQ(ModeOf(log), 0644u);
  }

  for (const char* open : {"/etc/xdg/Vocaris", "/var/log/vocaris", "/var/lib/vocaris"})
    ASSERT_EQ(chmod(QFile::encodeName(root + open).constData(), 0777), 0);
  ASSERT_EQ(chmod(QFile::encodeName(log).constData(), 0666), 0);
  TInstallation later;
  later.Log().Begin(GetDesktopFolder());
  ASSERT_EQ(later.AchInstCpl(), TInstallation::Outcome::Completed);
  EXPECT_EQ(ModeOf(root + "/etc/xdg/Vocaris"), 0755u);
  EXPECT_EQ(ModeOf(root + "/var/log/vocaris"), 0755u);
  EXPECT_EQ(ModeOf(log), 0644u);
  EXPECT_EQ(ModeOf(root + "/var/lib/vocaris"), 0755u);
  EXPECT_EQ(ModeOf(base), 02770u);
  EXPECT_EQ(ModeOf(base + "/Base/Base.abs"), 0660u);
}

}  // namespace
}  // namespace vocaris
