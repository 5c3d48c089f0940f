#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTime>
#include <QSqlQuery>
#include <iostream>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "setup/package_runner.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/tests/sample_session.h"
#include "setup/tests/setup_fixture.h"
#include "setup/uninstaller.h"
#include "shell/base_dir.h"
#include "dbstructure/connection.h"
#include "foundation/date_time.h"
#include "shell/data_module.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"

namespace vocaris {
namespace {

struct ToolRun {
  int code = -1;
  QString output;
};

// A step that says nothing for this long has hung. How long a step takes as
// a whole is the machine's business (minutes on a small, busy one): only
// silence stops it.
constexpr int kSilentStepMs = 10 * 60 * 1000;

// Runs a program to its end; its environment is this test's, the
// installed programs finding their companions beside themselves. What the
// program says is passed on as it comes, so that a run stopped from outside
// shows the step it was at.
ToolRun RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& extra = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VOCARIS_PROGRAM_DIR");
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(testing::TestRoot());
  p.setProcessChannelMode(QProcess::MergedChannels);
  std::cout << "[" << QTime::currentTime().toString().toStdString() << "] " << program.toStdString() << " "
            << args.join(' ').toStdString() << std::endl;
  p.start(program, args);
  ToolRun run;
  if (!p.waitForStarted(-1)) {
    run.output = "not started: " + program;
    return run;
  }
  QByteArray output;
  QElapsedTimer silent;
  silent.start();
  for (;;) {
    p.waitForReadyRead(1000);
    const QByteArray more = p.readAll();
    if (!more.isEmpty()) {
      output += more;
      std::cout << more.toStdString() << std::flush;
      silent.restart();
    }
    if (p.state() == QProcess::NotRunning) break;
    if (silent.elapsed() > kSilentStepMs) {
      p.kill();
      p.waitForFinished(-1);
      run.output = QString::fromLocal8Bit(output) + "\nsaid nothing for ten minutes: " + program;
      return run;
    }
  }
  p.waitForFinished(-1);
  output += p.readAll();
  run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.output = QString::fromLocal8Bit(output);
  return run;
}

int SessionRows(const QString& base) {
  QString error;
  int rows = -1;
  {
    QSqlDatabase db = OpenVocarDatabase(base + "/Base/Base.abs", "package_check", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    if (q.exec("SELECT count(*) FROM VocarData") && q.next()) rows = q.value(0).toInt();
  }
  CloseVocarDatabase("package_check");
  return rows;
}

// The package made from the build's files, in the test's own folder (the
// tests run as processes of their own, side by side).
QString BuiltPackage() {
  const QString build = QDir::cleanPath(testing::BuildBinFolder() + "/..");
  const QString out = testing::TestRoot() + "/package";
  const ToolRun cpack = RunTool(VOCARIS_CPACK_COMMAND, {"--config", build + "/CPackConfig.cmake", "-B", out});
  EXPECT_EQ(cpack.code, 0) << cpack.output.toStdString();
  const QString deb = out + "/" + kSuitePackageFile;
  return cpack.code == 0 && QFileInfo(deb).isFile() ? deb : QString();
}

// Each build's package carries the suite's version and, after it, the
// commits of the tree it is made from: a later commit gives a greater
// version, so apt and the administrator tell an upgrade from the build it
// replaces; a tree without its history (a source archive) still gives a
// version above the plain one, below every counted build.
TEST(PackagePath, EachCommitGivesTheBuildsPackageAGreaterVersion) {
  const QString tree = testing::TestRoot() + "/tree";
  ASSERT_TRUE(QDir().mkpath(tree));
  const auto versionOf = [&tree] {
    return RunTool(VOCARIS_CMAKE_COMMAND, {"-DVOCARIS_SOURCE=" + tree, "-DVOCARIS_BASE_VERSION=9.8", "-P",
                                           VOCARIS_PACKAGE_VERSION_SCRIPT})
        .output.trimmed();
  };
  const auto commit = [&tree] {
    return RunTool("git", {"-C", tree, "-c", "user.name=Test", "-c", "user.email=test@example.org", "commit", "-q",
                           "--allow-empty", "-m", "step"})
        .code;
  };
  const auto greater = [](const QString& a, const QString& b) {
    return RunTool("dpkg", {"--compare-versions", a, "gt", b}).code == 0;
  };
  const QString archive = versionOf();
  EXPECT_TRUE(QRegularExpression("^9\\.8\\+date\\d{12}$").match(archive).hasMatch()) << archive.toStdString();
  ASSERT_EQ(RunTool("git", {"init", "-q", tree}).code, 0);
  ASSERT_EQ(commit(), 0);
  const QString first = versionOf();
  EXPECT_EQ(first, "9.8+git1");
  ASSERT_EQ(commit(), 0);
  ASSERT_EQ(commit(), 0);
  const QString third = versionOf();
  EXPECT_EQ(third, "9.8+git3");
  for (const QString& v : {archive, first, third}) EXPECT_TRUE(greater(v, "9.8")) << v.toStdString();
  EXPECT_TRUE(greater(first, archive));
  EXPECT_TRUE(greater(third, first));
}

// The whole road of a school's computer, on the package the build makes:
// the package checked, installed by the package tools into an image of a
// computer, completed by the installed Netstall, the installed training
// program started on the new base, a session stored there, and the
// uninstaller's removal, which keeps the base. Nothing of this machine's own
// system changes: the image, the settings and the package database are the
// test's.
TEST(PackagePath, TheBuiltPackageInstallsCompletesStartsSavesAndUninstallsInAnImageOfAComputer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's build is not the one a school installs";
#endif
  const QString deb = BuiltPackage();
  ASSERT_FALSE(deb.isEmpty());

  // The package's own checks: no lintian error, valid menu entries and
  // software-centre data.
  if (!QStandardPaths::findExecutable("lintian").isEmpty()) {
    const ToolRun lintian = RunTool("lintian", {"--fail-on", "error", deb});
    EXPECT_EQ(lintian.code, 0) << lintian.output.toStdString();
  }
  // A version of its own, above the plain one of the programs, which the
  // pack version and the About boxes keep.
  const QString version = RunTool("dpkg-deb", {"-f", deb, "Version"}).output.trimmed();
  EXPECT_TRUE(QRegularExpression("^9\\.8\\+(git\\d+|date\\d{12})$").match(version).hasMatch()) << version.toStdString();
  const QString unpacked = testing::TestRoot() + "/unpacked";
  ASSERT_EQ(RunTool("dpkg-deb", {"-x", deb, unpacked}).code, 0);
  EXPECT_EQ(testing::FileBytes(unpacked + "/usr/share/vocaris/NumCD.txt"), "Vocaris\n9.8\n");
  const QStringList entries = QDir(unpacked + "/usr/share/applications").entryList({"*.desktop"});
  EXPECT_EQ(entries, (QStringList{"fr.ormavel.AdminVocaris.desktop", "fr.ormavel.Plancraft.desktop",
                                  "fr.ormavel.ReportVocarExplorer.desktop", "fr.ormavel.Sonoprobe.desktop",
                                  "fr.ormavel.VocarExplorer.desktop", "fr.ormavel.Vocaris.desktop"}));
  for (const QString& entry : entries) {
    const ToolRun check = RunTool("desktop-file-validate", {unpacked + "/usr/share/applications/" + entry});
    EXPECT_EQ(check.code, 0) << entry.toStdString() << ": " << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("error")) << check.output.toStdString();
  }
  // The software centres' data, with what it names in the package (the menu
  // entry it launches, the icon).
  EXPECT_TRUE(QFileInfo(unpacked + "/usr/share/metainfo/fr.ormavel.Vocaris.metainfo.xml").isFile());
  const ToolRun appstream = RunTool("appstreamcli", {"validate-tree", "--no-net", unpacked});
  EXPECT_EQ(appstream.code, 0) << appstream.output.toStdString();
  EXPECT_TRUE(appstream.output.contains("fr.ormavel.Vocaris.metainfo.xml")) << appstream.output.toStdString();

  // Installing for real needs the administrator (the package database and
  // the files' owners), as on a school's computer.
  if (geteuid() != 0) GTEST_SKIP() << "installing the package into an image needs the administrator";
  const QString root = testing::MakeSystemRoot();
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
    QDir(root).mkpath(folder);
  for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) {
    QFile f(root + "/" + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  SetPackageRunnerForTesting(nullptr);  // the system's package tools, on the image
  ASSERT_TRUE(PackageRunner().Install(deb));
  ASSERT_TRUE(PackageRunner().IsInstalled(kSuitePackageName));
  // Programs in lib/, what is the same on every computer in share/.
  const QString folder = root + "/usr/lib/vocaris";
  for (const char* file : {"Vocaris", "Plancraft", "VocarExplorer", "ReportVocarExplorer", "AdminVocaris", "Sonoprobe",
                           "Netstall", "VocUnInst", "libVocarUpDate.so", "libVocarMid.so"})
    EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file;
  for (const char* file : {"help/Vocaris/index.html", "help/Vocaris_eng/index.html", "Base/NBase.abs",
                           "ShemaBase/NSchemaBase.abs", "UninstCgg.vct", "NumCD.txt", "VocarCit.vct", "F5jus.mid"})
    EXPECT_TRUE(QFileInfo(root + "/usr/share/vocaris/" + file).isFile()) << file;
  EXPECT_TRUE(QFileInfo(root + "/usr/share/icons/hicolor/48x48/apps/vocaris.png").isFile());
  EXPECT_TRUE(QFileInfo(root + "/usr/share/man/man1/Netstall.1.gz").isFile());
  // The package's script made the group of the suite's users in the image.
  QFile group(root + "/etc/group");
  ASSERT_TRUE(group.open(QIODevice::ReadOnly));
  const QString groups = QString::fromUtf8(group.readAll());
  EXPECT_EQ(groups.split('\n').filter(QRegularExpression("^vocaris:x:\\d+:$")).size(), 1) << groups.toStdString();

  // The completion, by the installed installer.
  const ToolRun complete = RunTool(root + "/usr/bin/Netstall", {"--complete"});
  ASSERT_EQ(complete.code, 0) << complete.output.toStdString();
  const QString base = root + "/var/lib/vocaris/VocarBase";
  EXPECT_EQ(GetLocalBaseDir(), base);
  EXPECT_TRUE(IsValidBaseDir(base));

  // The installed training program starts on that base: it releases a lock
  // this computer still holds there.
  const QString lock = base + "/NetDir/Vcusersdb.jlk";
  {
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ljqzn31\r\nTESTPC\r\n");
  }
  {
    TRegistry user(RegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
    user.WriteInteger("MidiOutDevice", 0);  // set up: no offer to start the sound test first
  }
  QProcessEnvironment quit;
  quit.insert("VOCARIS_QUIT_AFTER_MS", "1500");
  const ToolRun vocaris = RunTool(root + "/usr/bin/Vocaris", {}, quit);
  EXPECT_EQ(vocaris.code, 0) << vocaris.output.toStdString();
  {
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("free")) << vocaris.output.toStdString();
  }

  // A pupil's session stored in the new base, as the training program stores one.
  {
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), "Anne"}}));
    module.Table_User.Close();
  }
  {
    const TResultat r = testing::SampleSession("Anne");
    ASSERT_TRUE(SaveSessionResult(r, QString())) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  }
  EXPECT_EQ(SessionRows(base), 1);

  // The uninstaller removes the package and the settings, and keeps the base.
  testing::Dialogs().Clear();
  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::Removed);
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].split('\r').contains("   " + UnInstall_Lang(9012) + " vocaris")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].split('\r').contains("   " + base)) << shown[0].toStdString();
  EXPECT_FALSE(PackageRunner().IsInstalled(kSuitePackageName));
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFileInfo::exists(root + "/usr/bin/Vocaris"));
  EXPECT_FALSE(QFileInfo::exists(root + "/usr/share/applications/fr.ormavel.Vocaris.desktop"));
  {
    QFile hive(RegistryHiveFile(RegistryRoot::CurrentUser));
    EXPECT_FALSE(hive.exists()) << (hive.open(QIODevice::ReadOnly) ? hive.readAll().toStdString() : "");
  }
  TRegistry machine(RegistryRoot::LocalMachine);
  EXPECT_FALSE(machine.KeyExists("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(SessionRows(base), 1);
  qunsetenv("VOCARIS_SYSTEM_ROOT");
}

// The package as a school installs it, on a copy-on-write image of this
// computer (setup/tests/installed_computer.sh), one chapter of the story per
// test, each on an image of its own:
// - accounts: apt installs it, the completion runs as root, two ordinary
//   accounts of the suite's group reach the one base (one makes a pupil, the
//   other sees it and stores a session), an account outside the group is told
//   why it is refused, the administrator's secret is root's alone, dpkg -V
//   stays clean, purge leaves nothing but the base, and a second completion
//   uses the kept base and says so last;
// - elevation: with the system's pkexec and polkit, no authentication agent
//   and no terminal (a menu's start), the administration and the
//   supervisor-password change say that nothing could ask; the supervisor
//   password is changed from the window, refused outside the group, set by
//   the completion;
// - administration: after each of the administration's operations as root
//   the accounts still store and see sessions; after the administration
//   moved the base, the completions keep it (and say so last, ending with 2,
//   when it is gone); after a purge that followed a move, the completion
//   says it made the starter base and the school's base is designated again;
// - letters: with the package's fonts alone a report prints names in
//   Devanagari, Arabic and Japanese letters that pdftotext reads back.
class InstalledComputer : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledComputer, OrdinaryAccountsShareTheBaseAndPurgeLeavesOnlyIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's build is not the one a school installs";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "an image of the computer, its accounts and apt need the administrator";
  const QString deb = BuiltPackage();
  ASSERT_FALSE(deb.isEmpty());
  const QString script = testing::BuildBinFolder() + "/installed_computer.sh";
  const QString out = testing::TestRoot() + "/computer";
  const ToolRun run =
      RunTool("bash", {script, deb, testing::BuildBinFolder() + "/installed_account_probe", out, GetParam()});
  if (run.code == 77) GTEST_SKIP() << "this machine cannot make an image of itself: " << run.output.toStdString();
  QFile log(out + "/log.txt");
  const QString details = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  EXPECT_EQ(run.code, 0) << run.output.toStdString() << "\n--- log\n" << details.toStdString();
  EXPECT_TRUE(run.output.contains(", 0 failed")) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PackagePath, InstalledComputer,
                         ::testing::Values("accounts", "elevation", "administration", "letters"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vocaris
