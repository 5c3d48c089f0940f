#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>

#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/as_account.h"
#include "platform/testing/swap_on_open.h"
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

std::optional<QString> MachineValue(const char* name) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris")) return std::nullopt;
  return reg.ReadString(QString::fromLatin1(name));
}

// The uninstall list lies among the suite's shared files.
QString ListFile(const QString& folder) { return SuiteDataFolderFor(folder) + "/UninstCgg.vct"; }

void WriteList(const QString& folder, const QStringList& lines) {
  Touch(ListFile(folder), lines.join("\r\n").toUtf8() + "\r\n");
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
  Touch(root + "/home/carl/.config/other/settings.ini");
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
  // An account whose settings hold only the empty key the rights test opens.
  const QString carlHive = root + "/home/carl/.config/Vocaris/user.reg.ini";
  {
    TRegistry carl = TRegistry::ForHiveFile(carlHive);
    ASSERT_TRUE(carl.OpenKey("SOFTWARE", true));
  }
  ASSERT_TRUE(QFile::exists(carlHive));
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  for (const char* value : {"AdminPassW", "VocarNet", "VocarExt", "WebSite", "Password", "DefaultPassword"})
    machine.WriteString(value, "v");
  Touch(folder + "/RemoteBase.vct");
  Touch(folder + "/Targetsave.vct");
  QFile::setPermissions(folder + "/Targetsave.vct", QFileDevice::ReadOwner);
  Touch(GetDesktopFolder() + "/Vocaris.desktop");
  QFile list(ListFile(folder));
  ASSERT_TRUE(list.open(QIODevice::Append));
  list.write("[SurFile]\r\n../../../../outside.txt\r\n");  // a second header is never reached
  list.close();

  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::Removed);
  EXPECT_EQ(runner->removals, QStringList{kSuitePackageName});
  // The last message says what went and what stays.
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1);
  const QStringList lines = shown[0].split('\r');
  EXPECT_EQ(lines.value(0), UnInstall_Lang(9007));
  // The accounts are named, not their settings files.
  const QStringList accounts = lines.filter(QRegularExpression("^   " + QRegularExpression::escape(UnInstall_Lang(9009))));
  ASSERT_EQ(accounts.size(), 1) << shown[0].toStdString();
  // Every account whose settings went, the running one first.
  EXPECT_TRUE(accounts[0].contains(QRegularExpression(" : [^,]+, bob, carl$"))) << accounts[0].toStdString();
  EXPECT_FALSE(QFile::exists(carlHive));
  EXPECT_FALSE(shown[0].contains(bobHive)) << shown[0].toStdString();
  // English sets no blank before a colon.
  UnInstallLanguage = 1;
  const QString english = uninstaller.ReportText();
  UnInstallLanguage = 0;
  EXPECT_TRUE(english.contains(QRegularExpression("\r   the settings of the accounts: [^,]+, bob, carl\r")))
      << english.toStdString();
  EXPECT_FALSE(english.contains(QRegularExpression("\\w :"))) << english.toStdString();
  for (const QString& line :
       {"   " + UnInstall_Lang(9010) +
            " Version, AdminPassW, VocarExt, VocarNet, VocarBase, VocarInst, WebSite, Password, DefaultPassword",
        "   " + UnInstall_Lang(9011) + " " + folder + "/Targetsave.vct",
        "   " + UnInstall_Lang(9015) + " " + folder, "   " + UnInstall_Lang(9012) + " vocaris",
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

// The base moved by the administration leaves its old folder with the
// backups made there; once the journals that name those folders are gone,
// nothing would: the report lists each one that still holds backups.
TEST_F(Removal, TheReportNamesTheBackupsEarlierMovesLeftBehind) {
  InstallSuite();
  const QString first = root + "/srv/salle1/VocarBase", second = root + "/srv/salle2/VocarBase";
  for (const char* backup : {"/Safe/Save_01-10-2026_10.00.00", "/Safe/Save_01-11-2026_10.00.00"})
    Touch(first + backup + "/Base.abs");
  QDir().mkpath(second + "/Base");  // left without backups: nothing to say
  // The administration's journals: root's (French), and another account's
  // (English), each naming a move.
  Touch(DataFolder() + "/VocarAdminLog.txt",
        ("Journal des opérations d'administration sur Vocaris.\r\n\r\n01/11/2026 10:00:00\r\n"
         "Déplacement de la base locale de Vocaris :\r\n" + first + "\r\nvers :\r\n" + second + "\r\nRéussi.\r\n")
            .toUtf8());
  Touch(root + "/home/bob/.local/share/Vocaris/VocarAdminLog.txt",
        ("Log\r\n\r\n12/01/2026 10:00:00\r\nMove of the local Vocaris database:\r\n" + second + "\r\nto:\r\n" + base +
         "\r\nDone.\r\n")
            .toUtf8());
  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::Removed);
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1);
  const QStringList lines = shown[0].split('\r');
  const int at = lines.indexOf(UnInstall_Lang(9031));
  ASSERT_GE(at, 0) << shown[0].toStdString();
  EXPECT_EQ(lines.value(at + 1), "   " + first + "/Safe (2 sauvegardes)") << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains(second + "/Safe")) << shown[0].toStdString();
  EXPECT_TRUE(QFileInfo::exists(first + "/Safe/Save_01-11-2026_10.00.00/Base.abs"));
  UnInstallLanguage = 1;
  EXPECT_TRUE(uninstaller.ReportText().contains("\r   " + first + "/Safe (2 backups)"));
  UnInstallLanguage = 0;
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
  EXPECT_FALSE(QFile::exists(ListFile(folder)));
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
       UnInstall_Lang(9014) + "\r" + QString(UnInstall_Lang(9028)).replace("%2", "vocaris") + "\r\r" +
           UnInstall_Lang(9008) + "\r   " + base + "\r\r" + UnInstall_Lang(9005)},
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
    if (c.outcome != TUninstaller::Outcome::NotInstalled) EXPECT_TRUE(QFile::exists(ListFile(folder)));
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

// The package tools remove the package first; while they run (here: held
// before their end), nothing else of the suite has gone yet.
TEST_F(Removal, ThePackageGoesFirstAndTheRestOnlyAfterIt) {
  InstallSuite();
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  user.WriteInteger("Vocar_Lang", 0);
  Touch(folder + "/RemoteBase.vct");
  const QString hive = RegistryHiveFile(RegistryRoot::CurrentUser);
  testing::TToolScript script;
  script.hold = true;
  runner->Script(script);
  QStringList lines;
  QStringList steps;
  std::optional<TUninstaller::Outcome> outcome;
  TUninstaller uninstaller;
  TUninstaller::Watch watch;
  watch.Step = [&](const QString& step) { steps << step; };
  watch.package.Line = [&](const QString& line) { lines << line; };
  watch.Done = [&](TUninstaller::Outcome o) { outcome = o; };
  uninstaller.StartUninstall(watch);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner->Holding(); }, 5000));
  EXPECT_TRUE(uninstaller.Running());
  EXPECT_EQ(steps, QStringList{UnInstall_Lang(9018)});
  EXPECT_EQ(lines.value(1), "Removing vocaris (9.8) ...");
  EXPECT_TRUE(QFile::exists(hive));
  EXPECT_TRUE(QFile::exists(folder + "/RemoteBase.vct"));
  EXPECT_EQ(MachineValue("VocarBase"), base);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());

  runner->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
  EXPECT_EQ(*outcome, TUninstaller::Outcome::Removed);
  EXPECT_EQ(steps.value(1), UnInstall_Lang(9020));
  EXPECT_FALSE(QFile::exists(hive));
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(MachineValue("VocarBase").has_value());
}

// When the package tools fail, the package stays, and so does everything
// else: the last message says why, with the tools' own last lines.
TEST_F(Removal, WhenThePackageToolsFailNothingIsRemovedAndTheMessageSaysWhy) {
  InstallSuite();
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  user.WriteInteger("Vocar_Lang", 0);
  Touch(folder + "/RemoteBase.vct");
  Touch(testing::TestRoot() + "/home/.local/share/Vocaris/Reports/r.pdf");
  const QStringList treeBefore = testing::TreeOf(testing::TestRoot());
  const QString script = "dpkg: error processing package vocaris (--purge):";
  const QString scriptFailed = "installed vocaris package pre-removal script subprocess returned error exit status 1";
  const QString heldBy =
      "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?";
  struct Case {
    const char* name;
    testing::TToolScript tools;
    QStringList expected;  // lines of the message after 9014
  };
  const Case cases[] = {
      {"another package manager keeps the lock",
       [] {
         testing::TToolScript tools;
         tools.lockHeld = true;
         return tools;
       }(),
       {UnInstall_Lang(9013) + " vocaris", QString(UnInstall_Lang(9022)).replace("%2", "apt-get").replace("%3", "100"),
        UnInstall_Lang(9026), UnInstall_Lang(9025), "   " + heldBy}},
      {"a maintainer script fails",
       [&] {
         testing::TToolScript tools;
         tools.lines = {"Removing vocaris (9.8) ...", script, " " + scriptFailed,
                        "Errors were encountered while processing:", " vocaris"};
         tools.exitCode = 100;
         return tools;
       }(),
       {UnInstall_Lang(9013) + " vocaris", QString(UnInstall_Lang(9022)).replace("%2", "apt-get").replace("%3", "100"),
        UnInstall_Lang(9025), "   " + script, "   " + scriptFailed, "   vocaris"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Dialogs().Clear();
    runner->Script(c.tools);
    TUninstaller uninstaller;
    EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::PackageFailed);
    EXPECT_TRUE(uninstaller.Removal().packageFailed);
    const QStringList shown = testing::Dialogs().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(testing::Dialogs().Shown()[0].caption, UnInstall_Lang(9017));
    const QStringList text = shown[0].split('\r');
    EXPECT_EQ(text.value(0), UnInstall_Lang(9014));
    for (const QString& line : c.expected) EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << shown[0].toStdString();
    EXPECT_TRUE(text.contains("   " + base)) << shown[0].toStdString();  // the kept bases are still named
    EXPECT_TRUE(runner->IsInstalled(kSuitePackageName));
    EXPECT_EQ(testing::TreeOf(testing::TestRoot()), treeBefore);
    EXPECT_EQ(MachineValue("VocarBase"), base);
    EXPECT_TRUE(user.KeyExists("Software\\Vocaris"));
  }
}

// Every account's leftovers go: the copy of the machine settings older
// versions made, the reports. Its private bases stay and are named; a link in
// a home is never followed (its target belongs to someone else).
TEST_F(Removal, EachAccountsLeftoversGoItsBasesStayAndLinksAreNotFollowed) {
  InstallSuite();
  const QString ann = root + "/home/ann";
  const QString bob = root + "/home/bob";
  const QString eve = root + "/home/eve";
  const QString other = testing::TestRoot() + "/elsewhere";  // another account's files
  Touch(ann + "/.config/Vocaris/machine.reg.ini", "[SOFTWARE\\Ormavel\\Vocaris]\nVocarBase=/old\n");
  // The administration's journal and backup places, kept in root's home.
  Touch(root + "/root/.local/share/Vocaris/VocarAdminLog.txt");
  Touch(root + "/root/.local/share/Vocaris/Targetsave.vct");
  Touch(ann + "/.local/share/Vocaris/Reports/2026/session.pdf");
  Touch(ann + "/.local/share/Vocaris/Base/Base.abs");
  Touch(ann + "/.local/share/Vocaris/ShemaBase/SchemaBase.abs");
  Touch(bob + "/.local/share/Vocaris/NetDir/Vcusersdb.jlk");
  Touch(other + "/machine.reg.ini");
  Touch(other + "/Reports/keep.pdf");
  Touch(other + "/secret.txt");
  // Eve's folders are links to another account's; her reports hold a link too.
  QDir().mkpath(eve + "/.local/share/Vocaris");
  QDir().mkpath(eve + "/.config");
  ASSERT_TRUE(QFile::link(other, eve + "/.config/Vocaris"));
  ASSERT_TRUE(QFile::link(other + "/Reports", eve + "/.local/share/Vocaris/Reports"));
  Touch(bob + "/.local/share/Vocaris/Reports/own.pdf");
  ASSERT_TRUE(QFile::link(other + "/secret.txt", bob + "/.local/share/Vocaris/Reports/linked.pdf"));
  ASSERT_TRUE(QFile::link(other, bob + "/.local/share/Vocaris/Reports/linkedFolder"));

  TUninstaller uninstaller;
  EXPECT_EQ(uninstaller.RunUninstall(), TUninstaller::Outcome::Removed);
  EXPECT_FALSE(QFileInfo::exists(ann + "/.config/Vocaris"));
  EXPECT_FALSE(QFileInfo::exists(ann + "/.local/share/Vocaris/Reports"));
  EXPECT_FALSE(QFileInfo::exists(bob + "/.local/share/Vocaris/Reports"));
  EXPECT_TRUE(QFile::exists(ann + "/.local/share/Vocaris/Base/Base.abs"));
  EXPECT_TRUE(QFile::exists(ann + "/.local/share/Vocaris/ShemaBase/SchemaBase.abs"));
  EXPECT_TRUE(QFile::exists(bob + "/.local/share/Vocaris/NetDir/Vcusersdb.jlk"));
  // What the links led to is untouched.
  for (const char* kept : {"machine.reg.ini", "Reports/keep.pdf", "secret.txt"})
    EXPECT_TRUE(QFile::exists(other + "/" + kept)) << kept;
  EXPECT_TRUE(QFileInfo(eve + "/.config/Vocaris").isSymLink());
  EXPECT_TRUE(QFileInfo(eve + "/.local/share/Vocaris/Reports").isSymLink());

  EXPECT_FALSE(QFileInfo::exists(root + "/root/.local/share/Vocaris"));
  // One line per kind of file, with the accounts it went from; no home in full.
  const QStringList lines = testing::Dialogs().ShownTexts().value(0).split('\r');
  for (const QString& line : {"   " + UnInstall_Lang(9011) + " ~/.config/Vocaris/machine.reg.ini (ann)",
                              "   " + UnInstall_Lang(9011) + " ~/.local/share/Vocaris/VocarAdminLog.txt (root)",
                              "   " + UnInstall_Lang(9011) + " ~/.local/share/Vocaris/Targetsave.vct (root)",
                              "   " + UnInstall_Lang(9015) + " ~/.local/share/Vocaris/Reports (ann, bob)"})
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join("\n").toStdString();
  const int kept = lines.indexOf(UnInstall_Lang(9008));
  ASSERT_GE(kept, 0);
  EXPECT_EQ(uninstaller.Removal().keptBases,
            (QStringList{base, ann + "/.local/share/Vocaris", bob + "/.local/share/Vocaris"}));
  EXPECT_TRUE(lines.mid(kept).contains("   " + base));
  EXPECT_TRUE(lines.mid(kept).contains("   ~/.local/share/Vocaris (ann, bob)")) << lines.join("\n").toStdString();
  EXPECT_FALSE(lines.join('\n').contains(root + "/home")) << lines.join("\n").toStdString();
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// Root's clean-up of an account's settings, with the account swapping a link
// in at each of root's steps in its folders in turn: timed on root's own
// opens there, so every step is tried, not the ones luck gives. Whatever the
// link leads to (a file of root's, a new name in a folder of root's, a
// folder of root's in place of the settings folder), nothing of root's
// changes; without a swap her settings are cleaned and stay hers.
class SettingsOfAnAccount : public SetupTest {
protected:
  void SetUp() override {
    SetupTest::SetUp();
    uid_ = testing::OtherAccount();
    if (uid_ == uid_t(-1)) GTEST_SKIP() << "needs root and the account nobody";
    gid_ = ::getpwuid(uid_)->pw_gid;
    // The way to the homes is open to every account, as /home is.
    ASSERT_EQ(::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0711), 0);
    rootFolder_ = testing::TestRoot() + "/etc-of-root";
    rootFile_ = rootFolder_ + "/crontab";
  }

  // Her home in the computer's image, her settings holding the suite's key
  // and one of another program; root's folder and file beside it.
  void Prepare() {
    QDir(root + "/home/ann").removeRecursively();
    QDir(rootFolder_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(rootFolder_));
    ASSERT_TRUE(testing::WriteBytes(rootFile_, "root's own\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(rootFile_), 0644), 0);
    const QString folder = Config();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testing::WriteBytes(folder + "/user.reg.ini",
                                    "[Software\\Vocaris]\nVocar_Lang=1\n\n[Software\\Other]\nKept=yes\n\n"));
    for (const QString& path : {root + "/home/ann", root + "/home/ann/.config", folder, folder + "/user.reg.ini"})
      ASSERT_EQ(::chown(QFile::encodeName(path), uid_, gid_), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/user.reg.ini"), 0600), 0);
    rootBefore_ = testing::TreeOf(rootFolder_);
  }
  QString Config() const { return root + "/home/ann/.config/Vocaris"; }

  // The clean-up's steps in the accounts' folders.
  static void CleanUp() {
    TUninstaller uninstaller;
    uninstaller.CleanUserRegistry();
    uninstaller.RemoveUserLeftovers();
  }

  uid_t uid_ = uid_t(-1);
  gid_t gid_ = gid_t(-1);
  QString rootFolder_, rootFile_;
  QStringList rootBefore_;
};

TEST_F(SettingsOfAnAccount, RootsCleanUpFollowsNoLinkTheAccountSwapsInAtAnyStep) {
  // The control: cleaned, the other program's key kept, the file still hers.
  ASSERT_NO_FATAL_FAILURE(Prepare());
  int steps = 0;
  {
    testing::TSwapOnOpen watch({Config(), root + "/home/ann/.config"}, 0, [] {});
    if (!watch.Available()) GTEST_SKIP() << "opens cannot be watched here";
    CleanUp();
    steps = watch.Opens();
  }
  const QString settings = Config() + "/user.reg.ini";
  EXPECT_FALSE(TRegistry::ForHiveFile(settings).KeyExists("Software\\Vocaris"));
  EXPECT_TRUE(TRegistry::ForHiveFile(settings).KeyExists("Software\\Other"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(settings), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
  ASSERT_GT(steps, 2);

  const QString link = Config() + "/.swap";
  const std::pair<const char*, std::function<void()>> swaps[] = {
      {"her file becomes a link to a file of root's",
       [&] {
         (void)!::symlink(QFile::encodeName(rootFile_), QFile::encodeName(link));
         ::rename(QFile::encodeName(link), QFile::encodeName(settings));
       }},
      {"her file becomes a link to a new name in a folder of root's",
       [&] {
         (void)!::symlink(QFile::encodeName(rootFolder_ + "/planted"), QFile::encodeName(link));
         ::rename(QFile::encodeName(link), QFile::encodeName(settings));
       }},
      {"her folder becomes a link to a folder of root's",
       [&] {
         ::rename(QFile::encodeName(Config()), QFile::encodeName(Config() + ".away"));
         (void)!::symlink(QFile::encodeName(rootFolder_), QFile::encodeName(Config()));
       }},
  };
  for (const auto& [what, swap] : swaps) {
    for (int at = 1; at <= steps; ++at) {
      SCOPED_TRACE(std::string(what) + ", at root's open " + std::to_string(at));
      ASSERT_NO_FATAL_FAILURE(Prepare());
      QDir(Config() + ".away").removeRecursively();
      {
        testing::TSwapOnOpen watch({Config(), root + "/home/ann/.config"}, at, swap);
        CleanUp();
      }
      EXPECT_EQ(testing::FileBytes(rootFile_), "root's own\n");
      ASSERT_EQ(::stat(QFile::encodeName(rootFile_), &st), 0);
      EXPECT_TRUE(st.st_uid == 0 && (st.st_mode & 07777) == 0644);
      EXPECT_EQ(testing::TreeOf(rootFolder_), rootBefore_);
      QFile::remove(Config());  // the link, when the folder was swapped
    }
  }
}

}  // namespace
}  // namespace vocaris
