#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "setup/installateur.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/tests/setup_fixture.h"
#include "setup/uninstaller.h"

namespace vocaris {
namespace {

using testing::SetupTest;

void Touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

void WriteList(const QString& folder, const QStringList& lines) {
  Touch(folder + "/UninstCgg.vct", lines.join("\r\n").toUtf8() + "\r\n");
}

class Removal : public SetupTest {
protected:
  void InstallSuite() {
    StagePackage();
    TInstallation installation;
    installation.Log().Begin(GetDesktopFolder());
    ASSERT_EQ(installation.RunPackageInstall(), TInstallation::Outcome::Completed);
    ASSERT_EQ(installation.AchInstCpl(), TInstallation::Outcome::Completed);
    folder = installation.InstallFolder();
    base = installation.NewVocarBase();
    testing::Dialogs().Clear();
  }
  QString folder, base;
};

TEST_F(Removal, LeavesNothingOfTheSuiteAndTouchesNothingElse) {
  // The computer before the suite: other programs' files and settings.
  Touch(root + "/usr/share/applications/other.desktop");
  Touch(root + "/var/lib/other/state");
  Touch(testing::TestRoot() + "/outside.txt");
  Touch(root + "/home/bob/.config/other/settings.ini");
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Other", true));
  machine.WriteString("Kept", "yes");
  QStringList before = testing::TreeOf(root);

  InstallSuite();
  // What the suite's use leaves: settings of two users, administration
  // values and files, links, and a list that also names things outside.
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris\\Spanivo", true));
  user.WriteInteger("ISelect", 3);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", false));
  user.WriteInteger("MidiOutDevice", 1);
  const QString bobHive = root + "/home/bob/.config/Vocaris/user.reg.ini";
  {
    TRegistry bob = TRegistry::ForHiveFile(bobHive);
    ASSERT_TRUE(bob.OpenKey("Software\\Vocaris", true));
    bob.WriteInteger("Vocar_Lang", 1);
  }
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  for (const char* value : {"AdminPassW", "VocarNet", "VocarExt", "WebSite", "Password", "DefaultPassword"})
    machine.WriteString(value, "v");
  Touch(folder + "/RemoteBase.vct");
  Touch(folder + "/Targetsave.vct");
  QFile::setPermissions(folder + "/Targetsave.vct", QFileDevice::ReadOwner);
  Touch(GetDesktopFolder() + "/Vocaris.desktop");
  QFile list(folder + "/UninstCgg.vct");
  ASSERT_TRUE(list.open(QIODevice::Append));
  list.write("[SurFile]\r\n../../../../outside.txt\r\n");  // a second header is never reached
  list.close();

  const QString bobAccount = QFileInfo(bobHive).owner();
  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::Removed);
  EXPECT_EQ(runner->removals, QStringList{kSuitePackageName});
  // The last message says what went and what stays.
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1);
  const QStringList lines = shown[0].split('\r');
  EXPECT_EQ(lines.value(0), UnInstall_Lang(9007));
  for (const QString& line :
       {"   " + UnInstall_Lang(9009) + " " + bobAccount + " (" + bobHive + ")",
        "   " + UnInstall_Lang(9010) +
            " Version, AdminPassW, VocarExt, VocarNet, VocarBase, VocarInst, WebSite, Password, DefaultPassword",
        "   " + UnInstall_Lang(9011) + " " + folder + "/Targetsave.vct",
        "   " + UnInstall_Lang(9015) + " " + folder + "/Base", "   " + UnInstall_Lang(9012) + " vocaris",
        UnInstall_Lang(9008), "   " + base})
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << shown[0].toStdString();
  EXPECT_TRUE(shown[0].endsWith("\r\r" + UnInstall_Lang(9005)));

  // The base is kept (the last message says so), and the group of the
  // suite's users that owns it; nothing else of the suite.
  QStringList after = testing::TreeOf(root);
  after.removeIf([](const QString& p) { return p.startsWith("var/lib/vocaris") || p.startsWith("etc/g"); });
  before.removeIf([](const QString& p) { return p.startsWith("etc/g"); });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(QFileInfo(base + "/Base/Base.abs").isFile());
  EXPECT_FALSE(QFile::exists(GetDesktopFolder() + "/Vocaris.desktop"));
  EXPECT_TRUE(QFile::exists(testing::TestRoot() + "/outside.txt"));
  EXPECT_FALSE(QFile::exists(RegistryHiveFile(RegistryRoot::CurrentUser)));
  EXPECT_FALSE(QFile::exists(bobHive));
  EXPECT_FALSE(machine.KeyExists("SOFTWARE\\Ormavel"));
  ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Other"));
  EXPECT_EQ(machine.ReadString("Kept"), "yes");
}

TEST_F(Removal, TheListIsReadSectionBySectionAndOnlyPlainNamesInsideAreRemoved) {
  InstallSuite();
  Touch(folder + "/Doc/guide.txt");
  Touch(folder + "/Doc/.hidden");
  Touch(folder + "/Empty/a.txt");
  Touch(folder + "/ShemaBase/keep.txt");
  Touch(folder + "/notes.txt");
  Touch(folder + "/readonly.txt");
  QFile::setPermissions(folder + "/readonly.txt", QFileDevice::ReadOwner);
  Touch(root + "/usr/lib/secret.txt");
  Touch(root + "/etc/passwd.fixture");
  Touch(ProgramsMenuFolder() + "/Ormavel/Vocaris.desktop");
  Touch(GetDesktopFolder() + "/Vocaris.desktop");
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  machine.WriteString("Extra", "1");
  // No [SurDeskLink] section; headers in other cases; names that lead out.
  WriteList(folder, {"[surfile]", "notes.txt", "readonly.txt", "", "../secret.txt", "/etc/passwd.fixture",
                     "Doc/guide.txt", "..", "[SURDIR]", "Doc", "Empty", "ShemaBase", "../../../etc",
                     "[SurProgramsLink]", "Vocaris", "../../../../bin/sh", "[SurValReg]", "Extra"});
  TUninstaller uninstaller;
  ASSERT_TRUE(uninstaller.RemoveProgramFiles());
  uninstaller.ProcessUninstallConfig();

  EXPECT_FALSE(QFile::exists(folder + "/notes.txt"));
  EXPECT_FALSE(QFile::exists(folder + "/readonly.txt"));
  EXPECT_TRUE(QFile::exists(folder + "/Doc/.hidden"));  // hidden files and the folder stay
  EXPECT_FALSE(QFile::exists(folder + "/Doc/guide.txt"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/Empty"));
  EXPECT_TRUE(QFile::exists(folder + "/ShemaBase/keep.txt"));
  EXPECT_TRUE(QFile::exists(root + "/usr/lib/secret.txt"));
  EXPECT_TRUE(QFile::exists(root + "/etc/passwd.fixture"));
  EXPECT_TRUE(QFileInfo(root + "/etc").isDir());
  EXPECT_FALSE(QFile::exists(ProgramsMenuFolder() + "/Ormavel/Vocaris.desktop"));
  EXPECT_TRUE(QFile::exists(GetDesktopFolder() + "/Vocaris.desktop"));  // its section is missing
  EXPECT_FALSE(QFile::exists(folder + "/UninstCgg.vct"));
  ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_FALSE(machine.ValueExists("Extra"));
}

TEST(UninstallNames, OnlyPlainNamesPass) {
  for (const char* name : {"Doc", "Lisez-moi.rtf", "Présentation.pdf", "Use VOCARIS network.rtf"})
    EXPECT_TRUE(IsPlainUninstallName(QString::fromUtf8(name))) << name;
  for (const char* name : {"", ".", "..", "../x", "a/b", "/etc", "C:\\x", "a\\b", " lead", "line\nbreak"})
    EXPECT_FALSE(IsPlainUninstallName(QString::fromUtf8(name))) << name;
}

TEST_F(Removal, RefusalsChangeNothing) {
  InstallSuite();
  // A program of the suite that runs: the installed training program's file,
  // a program that waits.
  const QString sleep = QStandardPaths::findExecutable("sleep");
  ASSERT_FALSE(sleep.isEmpty());
  QFile::remove(folder + "/Vocaris");
  ASSERT_TRUE(QFile::copy(sleep, folder + "/Vocaris"));
  QProcess running;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> undo;
    TUninstaller::Outcome outcome;
    QString shown;
  };
  const Case cases[] = {
      {"rights incomplete", [] { qputenv("VOCARIS_REGISTRY_MACHINE", "/dev/null/m.ini"); },
       [] { qputenv("VOCARIS_REGISTRY_MACHINE", (testing::TestRoot() + "/config/machine.reg.ini").toUtf8()); },
       TUninstaller::Outcome::Refused, Nsta_French(504)},
      {"a program of the suite runs",
       [&] {
         running.start(folder + "/Vocaris", {"60"});
         ASSERT_TRUE(running.waitForStarted());
       },
       [&] {
         running.kill();
         running.waitForFinished();
       },
       TUninstaller::Outcome::ProgramsOpen, ""},
      {"package not installed", [this] { runner->Stage("none", ""); runner->Remove(kSuitePackageName); }, [] {},
       TUninstaller::Outcome::NotInstalled,
       UnInstall_Lang(9014) + "\r\r" + UnInstall_Lang(9008) + "\r   " + base + "\r\r" + UnInstall_Lang(9005)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    testing::Dialogs().Clear();
    TUninstaller uninstaller;
    EXPECT_EQ(uninstaller.RunUninstall(), c.outcome);
    const QString shown = c.shown.isEmpty() ? UnInstall_Lang(9006) + "\r\r   Vocaris (utilisateur " +
                                                   QFileInfo(folder + "/Vocaris").owner() + ", processus " +
                                                   QString::number(running.processId()) + ")"
                                             : c.shown;
    EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{shown});
    c.undo();
    // Nothing was touched: the programs, the settings, the base.
    if (c.outcome != TUninstaller::Outcome::NotInstalled) EXPECT_TRUE(QFile::exists(folder + "/UninstCgg.vct"));
    TRegistry machine(RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
    EXPECT_EQ(machine.ReadString("VocarBase"), base);
    EXPECT_TRUE(QFile::exists(base + "/Base/Base.abs"));
  }
}

TEST_F(Removal, WithoutTheMainProgramNothingIsRemoved) {
  InstallSuite();
  QFile::remove(folder + "/Vocaris");
  Touch(folder + "/RemoteBase.vct");
  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::NotFound);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{UnInstall_Lang(9004)});
  EXPECT_TRUE(QFile::exists(folder + "/RemoteBase.vct"));
  EXPECT_TRUE(runner->removals.isEmpty());
}

}  // namespace
}  // namespace vocaris
