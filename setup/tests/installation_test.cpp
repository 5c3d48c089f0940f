#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <tuple>

#include "dbstructure/connection.h"
#include "dbstructure/testing/damaged_page.h"
#include "platform/registry.h"
#include "platform/testing/as_account.h"
#include "platform/testing/link_swapper.h"
#include "platform/testing/test_env.h"
#include "setup/installateur.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/tests/setup_fixture.h"
#include "shell/base_dir.h"

namespace vocaris {
namespace {

using testing::SetupTest;

std::optional<QString> MachineString(const char* name) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris")) return std::nullopt;
  return reg.ReadString(QString::fromLatin1(name));
}

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A suite laid down under `root` with the built Netstall beside it; its folder.
QString StagedSuiteWithNetstall(const QString& root) {
  testing::MakeStagedSuite(root);
  const QString folder = root + "/usr/lib/vocaris";
  EXPECT_TRUE(QFile::copy(testing::BuildBinFolder() + "/Netstall", folder + "/Netstall"));
  QFile::setPermissions(folder + "/Netstall", QFile::permissions(folder + "/Netstall") | QFile::ExeOwner);
  return folder;
}

// `Netstall <arguments>` of `folder` run in a language, its standard input
// closed (no terminal); its status, with its lines in `output`.
int RunNetstall(const QString& folder, int language, const QStringList& arguments, QString* output) {
  QProcess netstall;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VOCARIS_PROGRAM_DIR");
  env.insert("LC_ALL", language == 1 ? "en_GB.UTF-8" : "fr_FR.UTF-8");
  netstall.setProcessEnvironment(env);
  netstall.setProcessChannelMode(QProcess::MergedChannels);
  netstall.start(folder + "/Netstall", arguments);
  netstall.closeWriteChannel();
  EXPECT_TRUE(netstall.waitForFinished(120000));
  *output = QString::fromUtf8(netstall.readAll());
  return netstall.exitCode();
}

// The completion of the suite laid down in `folder`, run in this process:
// the shared base made. Call it under ASSERT_NO_FATAL_FAILURE.
void CompleteWithoutWindow(const QString& folder) {
  TInstallation first;
  first.SetInstallFolder(folder);
  first.Log().Begin(GetDesktopFolder());
  ASSERT_EQ(first.AchInstCpl(), TInstallation::Outcome::Completed);
}

class Installation : public SetupTest {
protected:
  // The road of the installation window's continue button, without the window.
  TInstallation::Outcome Install(TInstallation& installation) {
    installation.Log().Begin(GetDesktopFolder());
    auto outcome = installation.RunPackageInstall();
    return outcome == TInstallation::Outcome::Completed ? installation.AchInstCpl() : outcome;
  }
};

TEST_F(Installation, CompletionMakesAWorkingSharedBaseAndTheValuesTheOtherProgramsRead) {
  StagePackage();
  TInstallation installation;
  ASSERT_EQ(Install(installation), TInstallation::Outcome::Completed)
      << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();

  const QString folder = root + "/usr/lib/vocaris";
  const QString base = root + "/var/lib/vocaris/VocarBase";
  EXPECT_EQ(installation.InstallFolder(), folder);
  // What the training program and the others read.
  EXPECT_EQ(MachineString("VocarBase"), base);
  EXPECT_EQ(MachineString("version"), "9.8");
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly(SuiteMachineKey()));
  EXPECT_EQ(reg.ReadInteger("VocarInst"), 14);
  EXPECT_EQ(GetLocalBaseDir(), base);
  EXPECT_TRUE(IsValidBaseDir(base));
  // Copies of the shipped files became the base; the package's own stay
  // where the package tools put them.
  EXPECT_TRUE(QFile::exists(root + "/usr/share/vocaris/Base/NBase.abs"));
  EXPECT_TRUE(QFile::exists(root + "/usr/share/vocaris/ShemaBase/NSchemaBase.abs"));
  EXPECT_FALSE(QFile::exists(base + "/Base/NBase.abs"));
  {
    QString error;
    QSqlDatabase db = OpenVocarDatabase(base + "/Base/Base.abs", "setup_check", OpenMode::ExistingOnly, &error);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("SELECT count(*) FROM VocarUser") && q.next()) << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("setup_check");
  // The base belongs to the group of the suite's users, made in the image's
  // own group file: its members read and write it, other accounts nothing,
  // and what a program makes in it later stays writable by the group.
  if (geteuid() == 0) {
    const QString group = ReadAll(root + "/etc/group");
    const QRegularExpression entry("^vocaris:x:(\\d+):", QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = entry.match(group);
    ASSERT_TRUE(match.hasMatch()) << group.toStdString();
    const uint gid = match.captured(1).toUInt();
    for (const QString& path : {base, base + "/NetDir", base + "/Base", base + "/Base/Base.abs"}) {
      SCOPED_TRACE(path.toStdString());
      struct stat st {};
      ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
      EXPECT_EQ(st.st_gid, gid);
      const mode_t expected = S_ISDIR(st.st_mode) ? 02770 : 0660;
      EXPECT_EQ(st.st_mode & 07777, expected);
    }
    // (A file system without access lists cannot keep it: the log says so.)
    if (!installation.Log().Lines().join('\n').contains("liste d'accès par défaut non posée")) {
      const mode_t mask = umask(022);
      QFile later(base + "/NetDir/Later.jlk");
      ASSERT_TRUE(later.open(QIODevice::WriteOnly));
      later.close();
      umask(mask);
      struct stat st {};
      ASSERT_EQ(stat(QFile::encodeName(later.fileName()).constData(), &st), 0);
      EXPECT_EQ(st.st_gid, gid);
      EXPECT_TRUE(st.st_mode & S_IWGRP) << std::oct << st.st_mode;
      EXPECT_FALSE(st.st_mode & S_IROTH) << std::oct << st.st_mode;
    }
  } else {
    // Only the administrator makes the group: the base stays its maker's.
    EXPECT_TRUE(installation.Log().Lines().contains("La base reste à son propriétaire seul : " + base));
  }
  // The log ends among the system's logs, with every step.
  EXPECT_FALSE(QFile::exists(GetDesktopFolder() + "/VocarisInstall_Log.txt"));
  EXPECT_FALSE(QFile::exists(folder + "/VocarisInstall_Log.txt"));
  const QString log = ReadAll(root + "/var/log/vocaris/VocarisInstall_Log.txt");
  // Each step in words a user reads, never the routines' names.
  for (const char* line : {"Installation de Vocaris- Journal -", "Initialisation du programme",
                           "Version du paquet : 9.8", "MouveVocarBase 13. sortie",
                           "Base de l'ordinateur notée dans ses réglages : ",
                           "La structure de la base est à jour (version 14).", "Installation terminée"})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
  for (const char* trace : {"SetUpDateTable", "AchInstCpl", "GetProcAddres", "WriteVocarBasePathInReg", "WSBPIR"})
    EXPECT_FALSE(log.contains(QString::fromUtf8(trace))) << trace;
}

// Another package manager keeps the package database past the tools' wait:
// the installation fails with what to do, the tools' words in the log, and
// nothing of the suite is laid down.
TEST_F(Installation, APackageDatabaseHeldByAnotherManagerFailsThePackageStepWithWhatToDo) {
  StagePackage();
  testing::TToolScript script;
  script.lockHeld = true;
  runner->Script(script);
  TInstallation installation;
  NstaLanguage = 1;
  EXPECT_EQ(Install(installation), TInstallation::Outcome::PackageFailed);
  NstaLanguage = 0;
  const QStringList failure = installation.PackageFailure().split('\r');
  EXPECT_EQ(failure.value(0), Nsta_English(175));
  EXPECT_EQ(failure.value(1), QString(Nsta_English(176)).replace("%2", "apt-get").replace("%3", "100"));
  EXPECT_EQ(failure.value(2), Nsta_English(180));
  EXPECT_EQ(failure.last(),
            "   E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?");
  EXPECT_EQ(installation.PackageFailureSummary(), Nsta_English(175));
  const QStringList log = installation.Log().Lines();
  EXPECT_TRUE(log.contains("RunPackageInstall : sortie, outil apt-get en échec (code 100)")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(
      "   | E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"));
  EXPECT_FALSE(QFileInfo::exists(root + "/usr/lib/vocaris"));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

TEST_F(Installation, AnEarlierBaseInTheSharedFolderIsKeptAndBroughtUpToDate) {
  StagePackage();
  // A base of an earlier installation, with a pupil, and a shipped file left there.
  const QString base = root + "/var/lib/vocaris/VocarBase";
  {
    TInstallation first;
    ASSERT_EQ(Install(first), TInstallation::Outcome::Completed);
  }
  {
    QString error;
    QSqlDatabase db = OpenVocarDatabase(base + "/Base/Base.abs", "setup_pupil", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('Anne')")) << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("setup_pupil");
  runner->Remove(kSuitePackageName);
  QFile::copy(testing::TestRoot() + "/stage/usr/share/vocaris/Base/NBase.abs", base + "/Base/NBase.abs");
  // A purge took the computer's settings: only the folder tells of the base.
  QFile::remove(RegistryHiveFile(RegistryRoot::LocalMachine));

  TInstallation second;
  ASSERT_EQ(Install(second), TInstallation::Outcome::Completed);
  EXPECT_TRUE(second.Log().Lines().contains("MouveVocarBase : base existante conservée dans " + base + "/Base"))
      << second.Log().Lines().join("\n").toStdString();
  EXPECT_TRUE(second.Log().Lines().contains("MouveVocarBase : base existante conservée dans " + base + "/ShemaBase"));
  QString error;
  {
    QSqlDatabase db = OpenVocarDatabase(base + "/Base/Base.abs", "setup_pupil", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT \"Prénom\" FROM VocarUser") && q.next());
    EXPECT_EQ(q.value(0).toString(), "Anne");
  }
  CloseVocarDatabase("setup_pupil");
}

// A completion runs again after the administration moved the base, at an
// upgrade, to mend the group's rights: it keeps the base the computer's
// settings name, and makes the default one only when none is named or the
// named one is gone, saying so with both folders.
TEST_F(Installation, ACompletionKeepsTheRecordedBaseAndReplacesOnlyAMissingOne) {
  StagePackage();
  const QString standard = root + "/var/lib/vocaris/VocarBase";
  const QString moved = root + "/srv/ecole/VocarBase";
  struct Case {
    const char* name;
    QString recorded;  // empty: no value in the settings
    bool present;
    QString kept;
  };
  const Case cases[] = {
      {"recorded and present", moved, true, moved},
      {"recorded and gone", moved, false, standard},
      {"none recorded", QString(), false, standard},
  };
  {
    TInstallation first;
    ASSERT_EQ(Install(first), TInstallation::Outcome::Completed);
  }
  const QString firstBase = root + "/first";
  ASSERT_TRUE(QDir().rename(standard, firstBase));
  {
    QString error;
    QSqlDatabase db = OpenVocarDatabase(firstBase + "/Base/Base.abs", "setup_pupil", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('Anne')")) << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("setup_pupil");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root + "/srv").removeRecursively();
    QDir(standard).removeRecursively();
    if (c.present) {
      ASSERT_TRUE(QDir().mkpath(root + "/srv/ecole"));
      ASSERT_EQ(QProcess::execute("cp", {"-a", firstBase, moved}), 0);
      QDir(moved + "/NetDir").removeRecursively();  // made again for the locks
    }
    {
      TRegistry reg(RegistryRoot::LocalMachine);
      ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
      if (c.recorded.isEmpty())
        reg.DeleteValue("VocarBase");
      else
        ASSERT_TRUE(reg.WriteString("VocarBase", c.recorded));
    }
    testing::Dialogs().Clear();
    TInstallation again;
    again.Log().Begin(GetDesktopFolder());
    ASSERT_EQ(again.AchInstCpl(), TInstallation::Outcome::Completed)
        << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(again.NewVocarBase(), c.kept);
    EXPECT_EQ(MachineString("VocarBase"), c.kept);
    EXPECT_TRUE(IsValidBaseDir(c.kept));
    // The moved base keeps its pupil; no empty base appears beside it.
    QString error;
    {
      QSqlDatabase db = OpenVocarDatabase(c.kept + "/Base/Base.abs", "setup_kept", OpenMode::ExistingOnly, &error);
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec("SELECT count(*) FROM VocarUser") && q.next()) << error.toStdString();
      EXPECT_EQ(q.value(0).toInt(), c.present ? 1 : 0);
    }
    CloseVocarDatabase("setup_kept");
    EXPECT_EQ(QFileInfo::exists(standard), !c.present);
    // No box: the run's last lines say it (the launcher's window, a box).
    const QStringList shown = testing::Dialogs().ShownTexts();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    const bool replaced = !c.recorded.isEmpty() && !c.present;
    EXPECT_EQ(again.ReplacedVocarBase(), replaced ? c.recorded : QString());
    const QString made = Nsta_French(523).replace("%2", standard);
    const QStringList said =
        c.present ? QStringList{Nsta_French(527).replace("%2", moved).replace("%3", " (élèves : 1, séances : 0)")}
        : replaced ? QStringList{Nsta_French(522).replace("%2", c.recorded).replace("%3", standard), made, Nsta_French(528)}
                   : QStringList{made, Nsta_French(528)};
    EXPECT_EQ(again.BaseNotice(), said);
    for (const QString& line : said) EXPECT_TRUE(again.Log().Lines().contains(line)) << line.toStdString();
    if (geteuid() == 0 && c.present) {
      struct stat st {};
      ASSERT_EQ(stat(QFile::encodeName(moved + "/Base/Base.abs").constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0660u);
      ASSERT_EQ(stat(QFile::encodeName(moved + "/NetDir").constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 02770u);
    }
  }
  // A kept base that cannot be read (a trigger the suite did not make, which
  // no program reads as root): its counts line says why.
  QDir(root + "/srv").removeRecursively();
  ASSERT_TRUE(QDir().mkpath(root + "/srv/ecole"));
  ASSERT_EQ(QProcess::execute("cp", {"-a", firstBase, moved}), 0);
  {
    QString error;
    QSqlDatabase db = OpenVocarDatabase(moved + "/Base/Base.abs", "setup_trigger", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TRIGGER planted AFTER INSERT ON VocarUser BEGIN SELECT 1; END"))
        << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("setup_trigger");
  {
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    ASSERT_TRUE(reg.WriteString("VocarBase", moved));
  }
  for (const int language : {0, 1}) {
    TInstallation again;
    again.SetLanguage(language);
    again.Log().Begin(GetDesktopFolder());
    ASSERT_EQ(again.AchInstCpl(), TInstallation::Outcome::Completed);
    const QStringList said = again.BaseNotice();
    ASSERT_EQ(said.size(), 1);
    const QString uncounted = (language == 1 ? Nsta_English(530) : Nsta_French(530)).section("%2", 0, 0);
    EXPECT_TRUE(said[0].startsWith((language == 1 ? Nsta_English(527) : Nsta_French(527)).replace("%2", moved).section("%3", 0, 0) +
                                   " (" + uncounted))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("planted")) << said[0].toStdString();
  }
}

// `Netstall --complete` as an administrator runs it, after the administration
// moved the base, after a purge, with the school's base designated: its last
// lines say which base the computer uses and how it came by it, never a new
// empty base for an older one it took up, with how to designate the school's
// base where the completion made or took one up; its status tells a replaced
// base apart; its log keeps to the run's language.
TEST_F(Installation, ACompletionsLastLinesAndStatusSayWhichBaseTheComputerNowUses) {
  const QString folder = StagedSuiteWithNetstall(root);
  const QString standard = root + "/var/lib/vocaris/VocarBase";
  const QString moved = root + "/srv/ecole/VocarBase";
  // The school's base, with a pupil: made once, then copied where each case has it.
  const QString school = testing::TestRoot() + "/school";
  {
    TInstallation first;
    first.SetInstallFolder(folder);
    first.Log().Begin(GetDesktopFolder());
    ASSERT_EQ(first.AchInstCpl(), TInstallation::Outcome::Completed);
    {
      QString error;
      QSqlDatabase db = OpenVocarDatabase(standard + "/Base/Base.abs", "setup_pupil", OpenMode::ExistingOnly, &error);
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('Anne')")) << q.lastError().text().toStdString();
    }
    CloseVocarDatabase("setup_pupil");
    ASSERT_EQ(QProcess::execute("cp", {"-a", standard, school}), 0);
  }
  enum class Settings { Moved, None };  // None: purged with the package
  enum class Default { Absent, Left, School };  // the default folder: none, left by a move, the school's base
  struct Case {
    const char* name;
    Settings settings;
    bool movedPresent;
    Default standardFolder;
    QString designated;
    int status;
    QString base;                  // the base the settings name after the run
    QList<int> notice;             // the messages of the last lines, after "VocarBase = "
    QString counts;                // " (pupils: …)" of 524, 526, 527
  };
  const Case cases[] = {
      {"first completion", Settings::None, false, Default::Absent, {}, 0, standard, {523, 528}, {}},
      {"moved base kept", Settings::Moved, true, Default::Left, {}, 0, moved, {527}, "1/0"},
      {"moved base gone, a new one made", Settings::Moved, false, Default::Left, {}, 2, standard, {522, 523, 531, 528}, {}},
      {"moved base gone, an older one taken up", Settings::Moved, false, Default::School, {}, 2, standard,
       {522, 524, 528}, "1/0"},
      {"purged, the moved base elsewhere", Settings::None, true, Default::Left, {}, 0, standard, {523, 531, 528}, {}},
      {"purged, the older base where it was", Settings::None, false, Default::School, {}, 0, standard, {524, 528},
       "1/0"},
      {"purged, the school's base designated", Settings::None, true, Default::Left, root + "/srv/ecole", 0, moved,
       {526}, "1/0"},
      {"a designated folder without a base", Settings::Moved, true, Default::Left, root + "/srv", 1, moved, {529}, {}},
      {"a backup designated", Settings::Moved, true, Default::Left, standard + "/Safe/Save_01-11-2026_10.00.00", 1,
       moved, {532}, {}},
      {"a place of backups designated", Settings::Moved, true, Default::Left, standard + "/Safe", 1, moved, {533}, {}},
      {"--base with its folder forgotten", Settings::Moved, true, Default::Left, "", 1, moved, {534}, {}},
  };
  for (const Case& c : cases) {
    for (const int language : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (language == 1 ? " (English)" : " (French)"));
      QDir(root + "/srv").removeRecursively();
      QDir(standard).removeRecursively();
      QDir(root + "/var/log/vocaris").removeRecursively();
      if (c.movedPresent) {
        ASSERT_TRUE(QDir().mkpath(root + "/srv/ecole"));
        ASSERT_EQ(QProcess::execute("cp", {"-a", school, moved}), 0);
      }
      if (c.standardFolder == Default::School) ASSERT_EQ(QProcess::execute("cp", {"-a", school, standard}), 0);
      if (c.standardFolder == Default::Left) {  // what a move leaves behind: empty folders, its backups
        for (const char* sub : {"/Base", "/ShemaBase"}) ASSERT_TRUE(QDir().mkpath(standard + sub));
        for (const char* backup : {"/Safe/Save_01-10-2026_10.00.00", "/Safe/Save_01-11-2026_10.00.00"})
          ASSERT_TRUE(QDir().mkpath(standard + backup));
        ASSERT_TRUE(testing::WriteBytes(standard + "/Safe/SaveList.vct",
                                        "5\r\nSave_01-10-2026_10.00.00\r\nSave_01-11-2026_10.00.00\r\n"));
        for (const char* file : {"/Base.abs", "/SchemaBase.abs"})
          ASSERT_TRUE(testing::WriteBytes(standard + "/Safe/Save_01-11-2026_10.00.00" + file, "a backed-up database"));
      }
      QFile::remove(RegistryHiveFile(RegistryRoot::LocalMachine));
      if (c.settings == Settings::Moved) {
        TRegistry reg(RegistryRoot::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
        ASSERT_TRUE(reg.WriteString("VocarBase", moved));
      }
      QStringList arguments{"--complete"};
      if (!c.designated.isEmpty()) arguments << "--base" << c.designated;
      if (c.status == 1 && c.designated.isEmpty()) arguments << "--base";
      QString output;
      const int status = RunNetstall(folder, language, arguments, &output);
      const QStringList lines = output.trimmed().split('\n');
      EXPECT_EQ(status, c.status) << output.toStdString();
      EXPECT_EQ(MachineString("VocarBase"), c.settings == Settings::None && c.status == 1 ? std::nullopt
                                                                                           : std::optional(c.base));
      const auto message = [&](int id) { return language == 1 ? Nsta_English(id) : Nsta_French(id); };
      if (c.status == 1) {
        EXPECT_TRUE(output.contains(message(c.notice[0]).replace("%2", c.designated))) << output.toStdString();
        EXPECT_FALSE(output.contains("VocarBase = ")) << output.toStdString();
        continue;
      }
      QStringList said{"Netstall: VocarBase = " + c.base};
      for (int id : c.notice) {
        QString text = message(id).replace("%2", id == 522 ? moved : c.base).replace("%3", id == 522 ? c.base : "");
        if (id == 531)  // the backups the earlier base left, counted
          text = message(id).replace("%2", c.base).replace("%3", language == 1 ? "Safe/ (2 backups)" : "Safe/ (2 sauvegardes)");
        if (!c.counts.isEmpty() && (id == 524 || id == 526 || id == 527))
          text = message(id).replace("%2", c.base).replace(
              "%3", " (" + message(525).replace("%2", c.counts.section('/', 0, 0)).replace("%3", c.counts.section('/', 1, 1)) + ")");
        said << "Netstall: " + text;
      }
      EXPECT_EQ(lines.mid(lines.size() - said.size()), said) << output.toStdString();
      // Before them, that the installation is complete, never after.
      EXPECT_TRUE(lines.mid(0, lines.size() - said.size()).contains("Netstall: " + message(150))) << output.toStdString();
      // The log, whole, in the run's language.
      const QString log = ReadAll(root + "/var/log/vocaris/VocarisInstall_Log.txt");
      EXPECT_TRUE(log.contains(said.last().mid(10))) << log.toStdString();
      const QStringList otherLanguage =
          language == 1 ? QStringList{"é", "è", "à", " : ", "sortie", "entrée", "Dossier", "dans ", " bits"}
                        : QStringList{"the ", " of ", "Log", "exit", "entry", "Package", "Group of"};
      for (const QString& word : otherLanguage) EXPECT_FALSE(log.contains(word)) << word.toStdString() << "\n" << log.toStdString();
    }
  }
}

// A link snapshot of the base folder (cp -al, as rsync --link-dest makes),
// a backup in its Safe folder included, keeps every pupil out of the base
// and every restore off that backup: the completion's last lines say so and
// how to give each file its own copy again, its status is 3, and the
// notice's "not counted" stays one line; with --own-copies every file gets
// its own copy (the snapshot's names keep the old files), what a copy killed
// earlier left is cleared, the base is counted, the closing words are true,
// and the pupils' saves work again.
TEST_F(Installation, ACompletionSaysFilesWithSeveralNamesAndGivesEachItsOwnCopyWhenAsked) {
  const QString folder = StagedSuiteWithNetstall(root);
  const QString base = root + "/var/lib/vocaris/VocarBase";
  ASSERT_NO_FATAL_FAILURE(CompleteWithoutWindow(folder));
  const QString save = base + "/Safe/Save_01-12-2026_09.00.00";
  ASSERT_TRUE(QDir().mkpath(save));
  ASSERT_TRUE(QFile::copy(base + "/Base/Base.abs", save + "/Base.abs"));
  ASSERT_TRUE(QFile::copy(base + "/ShemaBase/SchemaBase.abs", save + "/SchemaBase.abs"));
  {
    QFile list(base + "/Safe/SaveList.vct");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("5\r\nSave_01-12-2026_09.00.00\r\n");
  }
  const QString quick = testing::TestRoot() + "/quick";
  ASSERT_EQ(QProcess::execute("cp", {"-al", base, quick}), 0);
  const QStringList files{base + "/Base/Base.abs", base + "/ShemaBase/SchemaBase.abs"};
  const QStringList backups{base + "/Safe/SaveList.vct", save + "/Base.abs", save + "/SchemaBase.abs"};
  QList<struct stat> before;
  for (const QString& file : files + backups) {
    struct stat st {};
    ::lstat(QFile::encodeName(file).constData(), &st);
    ASSERT_EQ(st.st_nlink, 2u) << file.toStdString();
    before << st;
  }
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto pupilSaves = [&] {
    bool saved = false;
    {
      QSqlDatabase db = OpenBaseDatabase(base, "Base/Base.abs", "setup_pupil", OpenMode::ExistingOnly);
      saved = db.isOpen() && QSqlQuery(db).exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('Anne')");
    }
    CloseVocarDatabase("setup_pupil");
    return saved;
  };
  ASSERT_FALSE(pupilSaves());
  const auto complete = [&](int language, const QStringList& more, QString* output) {
    return RunNetstall(folder, language, QStringList{"--complete"} + more, output);
  };
  for (const auto& [language, says, restore, how] :
       {std::tuple{0, "Les élèves ne peuvent pas utiliser la base", "Aucune récupération ne prend ces sauvegardes",
                   "sudo Netstall --complete --own-copies"},
        std::tuple{1, "The pupils cannot use the database", "No restore takes these backups",
                   "sudo Netstall --complete --own-copies"}}) {
    SCOPED_TRACE(language);
    QString output;
    EXPECT_EQ(complete(language, {}, &output), 3) << output.toStdString();
    EXPECT_FALSE(output.contains('\r')) << output.toStdString();
    const QStringList lines = output.trimmed().split('\n');
    // Last, after the base the computer uses: the database's files, then
    // the backups', then how to give them one name each.
    ASSERT_GE(lines.size(), 9);
    EXPECT_TRUE(lines.last().endsWith(QString::fromUtf8(how))) << output.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].contains(QString::fromUtf8(restore))) << output.toStdString();
    const QString colon = language == 1 ? ": " : " : ";
    EXPECT_EQ(lines[lines.size() - 4], "Netstall:    " + base + "/Safe" + colon + "SaveList.vct") << output.toStdString();
    EXPECT_EQ(lines[lines.size() - 3], "Netstall:    " + save + colon + "Base.abs, SchemaBase.abs") << output.toStdString();
    EXPECT_TRUE(lines[lines.size() - 6].contains(QString::fromUtf8(says))) << output.toStdString();
    EXPECT_EQ(lines[lines.size() - 8], "Netstall:    " + files[0]) << output.toStdString();
    EXPECT_EQ(lines[lines.size() - 7], "Netstall:    " + files[1]) << output.toStdString();
  }
  ASSERT_FALSE(pupilSaves());
  // What an own copy killed in its middle left (its process gone) goes; a
  // living program of the suite's (a program by the training program's
  // name, idle), and a link of that pattern, stay.
  const QString idle = testing::TestRoot() + "/idle/Vocaris";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(idle).absolutePath()) && QFile::copy("/bin/sleep", idle));
  QProcess living;
  living.start(idle, {"600"});
  ASSERT_TRUE(living.waitForStarted());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const QString deadLeft = base + QString("/Base/.Base.abs.own-%1").arg(gone);
  const QString deadInSafe = save + QString("/.Base.abs.own-%1").arg(gone);
  const QString livingLeft = base + QString("/Base/.Base.abs.own-%1").arg(living.processId());
  const QString linkLeft = base + QString("/ShemaBase/.SchemaBase.abs.own-%1").arg(gone);
  for (const QString& file : {deadLeft, deadInSafe, livingLeft}) {
    QFile left(file);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("half a copy");
  }
  ASSERT_TRUE(QFile::link(quick + "/Base/Base.abs", linkLeft));
  const QByteArray mainBytes = bytesOf(files[0]);
  QString output;
  EXPECT_EQ(complete(1, {"--own-copies"}, &output), 0) << output.toStdString();
  EXPECT_FALSE(output.contains('\r')) << output.toStdString();
  EXPECT_TRUE(output.trimmed().endsWith("each file of the base, its backups included, has one name again: the pupils "
                                        "can use it and its backups can be restored."))
      << output.toStdString();
  // The notice could not count the base; once the copies are made it does.
  EXPECT_TRUE(output.contains("(pupils and sessions not counted: " + files[0] + " has more than one name (a hard link)).\n"))
      << output.toStdString();
  EXPECT_TRUE(output.contains("the base " + base + " could be read: pupils: 0, sessions: 0.\n")) << output.toStdString();
  for (int i = 0; i < before.size(); ++i) {
    const QString file = (files + backups)[i];
    SCOPED_TRACE(file.toStdString());
    struct stat now {}, kept {};
    ::lstat(QFile::encodeName(file).constData(), &now);
    ::lstat(QFile::encodeName(quick + file.mid(base.size())).constData(), &kept);
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_NE(now.st_ino, before[i].st_ino);
    EXPECT_EQ(kept.st_ino, before[i].st_ino);
    EXPECT_EQ(kept.st_nlink, 1u);
  }
  EXPECT_FALSE(QFileInfo::exists(deadLeft));
  EXPECT_FALSE(QFileInfo::exists(deadInSafe));
  EXPECT_TRUE(QFileInfo::exists(livingLeft));
  living.kill();
  living.waitForFinished();
  EXPECT_TRUE(QFileInfo(linkLeft).isSymLink());
  EXPECT_EQ(bytesOf(files[0]), mainBytes);
  EXPECT_TRUE(pupilSaves());
  EXPECT_EQ(bytesOf(quick + "/Base/Base.abs"), mainBytes);
  // Nothing more to say the next time.
  EXPECT_EQ(complete(0, {}, &output), 0) << output.toStdString();
  EXPECT_FALSE(output.contains("--own-copies")) << output.toStdString();
}

// The copy the last restore kept of a database it replaced (so that it can
// be cancelled), in a link snapshot of the base too: the completion names it
// as that copy with the command that deletes it, apart from the base's own
// files; once those have one name again its status is 0 whatever that copy
// is. A sound copy gets its own copy; a damaged one stays, named as that
// copy, never with the words that keep the pupils out, and is said again by
// the next completion as a damaged copy, which still ends with 0 and
// suggests no own copies for it.
TEST_F(Installation, ACopyKeptToCancelTheLastRestoreNeverEndsTheCompletionWithThree) {
  const QString folder = StagedSuiteWithNetstall(root);
  const QString base = root + "/var/lib/vocaris/VocarBase";
  ASSERT_NO_FATAL_FAILURE(CompleteWithoutWindow(folder));
  struct Case {
    const char* database;
    bool damaged;
  };
  int run = 0;
  for (const Case& c : {Case{"Base/Base.abs", false}, Case{"Base/Base.abs", true},
                        Case{"ShemaBase/SchemaBase.abs", false}, Case{"ShemaBase/SchemaBase.abs", true}}) {
    const int language = run % 2;
    SCOPED_TRACE(std::string(c.database) + (c.damaged ? ", damaged" : ", sound") + (language == 1 ? " (English)" : ""));
    for (const char* sub : {"/Base/backup", "/ShemaBase/backup"}) ASSERT_TRUE(QDir(base + sub).removeRecursively());
    const QString live = base + "/" + c.database;
    const QString undo = QFileInfo(live).path() + "/backup/" + QFileInfo(live).fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(undo).path()));
    ASSERT_TRUE(QFile::copy(live, undo));
    if (c.damaged) ASSERT_NO_FATAL_FAILURE(testing::DamageOnePage(undo));
    ASSERT_EQ(QProcess::execute("cp", {"-al", base, testing::TestRoot() + QString("/quick%1").arg(run++)}), 0);
    const QString copyWords = language == 1 ? "kept by the last restore so that it can be cancelled"
                                            : "gardées par la dernière récupération pour pouvoir l'annuler";
    const QStringList pupilsOut{"The pupils cannot use", "Les élèves ne peuvent pas", "cannot use it yet",
                                "ne peuvent pas encore", "sound backup", "sauvegarde saine"};
    const auto complete = [&](const QStringList& more, QString* output) {
      return RunNetstall(folder, language, QStringList{"--complete"} + more, output);
    };
    // The base's own files keep the pupils out: 3, the copy said apart.
    QString output;
    EXPECT_EQ(complete({}, &output), 3) << output.toStdString();
    QStringList lines = output.trimmed().split('\n');
    qsizetype at = lines.indexOf("Netstall:    " + undo);
    ASSERT_GE(at, 1) << output.toStdString();
    EXPECT_TRUE(lines[at - 1].contains(copyWords)) << output.toStdString();
    EXPECT_TRUE(lines.contains("Netstall:    sudo rm '" + undo + "'")) << output.toStdString();
    EXPECT_EQ(lines.count("Netstall:    " + live), 1) << output.toStdString();

    EXPECT_EQ(complete({"--own-copies"}, &output), 0) << output.toStdString();
    lines = output.trimmed().split('\n');
    at = lines.indexOf("Netstall:    " + undo);
    EXPECT_TRUE(at >= 1 && lines[at - 1].contains(copyWords)) << output.toStdString();
    const QStringList closing = lines.mid(lines.indexOf(QRegularExpression("^Netstall: (own copy given|copie propre donnée).*")));
    for (const QString& words : pupilsOut) EXPECT_FALSE(closing.join('\n').contains(words)) << output.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(live).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    ASSERT_EQ(::lstat(QFile::encodeName(undo).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, c.damaged ? 2u : 1u);
    if (!c.damaged) {
      EXPECT_TRUE(lines.last().contains(language == 1 ? "has one name again" : "a de nouveau un seul nom")) << output.toStdString();
      continue;
    }
    const qsizetype left = lines.indexOf(QRegularExpression(
        "^Netstall: (left as it was|laissé tel quel) ?: " + QRegularExpression::escape(undo) + ".*"));
    ASSERT_GE(left, 0) << output.toStdString();
    EXPECT_TRUE(lines[left].contains(language == 1 ? ": the copy kept by the last restore so that it can be cancelled is damaged ("
                                                   : " : la copie gardée par la dernière récupération pour pouvoir l'annuler "
                                                     "est endommagée ("))
        << output.toStdString();
    EXPECT_EQ(lines.value(left + 1), "Netstall:    sudo rm '" + undo + "'") << output.toStdString();
    EXPECT_TRUE(lines.last().contains(language == 1 ? "the pupils can use the database" : "les élèves peuvent utiliser la base"))
        << output.toStdString();
    // Left alone, that copy is said again as damaged, with the command that
    // deletes it and no suggestion of own copies, and the status stays 0.
    EXPECT_EQ(complete({}, &output), 0) << output.toStdString();
    lines = output.trimmed().split('\n');
    at = lines.indexOf("Netstall:    " + undo);
    ASSERT_GE(at, 1) << output.toStdString();
    EXPECT_TRUE(lines[at - 1].contains(language == 1 ? "are damaged:" : "sont endommagées :")) << output.toStdString();
    EXPECT_EQ(lines.last(), "Netstall:    sudo rm '" + undo + "'") << output.toStdString();
    EXPECT_FALSE(output.contains("--own-copies")) << output.toStdString();
    for (const QString& words : pupilsOut) EXPECT_FALSE(output.contains(words)) << output.toStdString();
  }
}

// The launcher's language chosen after the log began (at the program's
// start): the whole log is written again in it, its heading too, and lines of
// no language stay as they are.
TEST_F(Installation, ALogBegunInOneLanguageIsWrittenWholeInTheOneChosenLater) {
  TInstallation installation;
  installation.Log().Begin(GetDesktopFolder());
  installation.Log().AddAndWrite(QStringLiteral("   | Setting up vocaris (9.8) ..."));
  installation.SetLanguage(1);
  installation.Log().AddAndWrite(TLogLine("Version du paquet : ", "Package version: ") + "9.8");
  const QStringList lines = ReadAll(installation.Log().Path()).split('\n');
  EXPECT_TRUE(lines.value(0).startsWith("Installation of Vocaris - Log - ")) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.value(1), "Start of the program");
  EXPECT_TRUE(lines.value(2).endsWith("-bit version")) << lines.value(2).toStdString();
  EXPECT_TRUE(lines.contains("   | Setting up vocaris (9.8) ..."));
  EXPECT_TRUE(lines.contains("Package version: 9.8"));
  installation.SetLanguage(0);
  installation.Log().Write();
  EXPECT_TRUE(ReadAll(installation.Log().Path()).startsWith("Installation de Vocaris- Journal -"));
  EXPECT_TRUE(installation.Log().Lines().contains("Version du paquet : 9.8"));
}

// Root run with a pupil's environment begins its log in the pupil's desktop.
// Whatever the pupil puts there (a link at the log's name to a file of
// root's, standing for /etc/shadow; the desktop itself a link to a folder of
// root's), the log ends among the system's logs as its own lines, and root's
// file is neither changed, nor moved, nor copied there.
TEST(InstallLog, ALogBegunInAnotherAccountsDesktopEndsAmongTheLogsAsItsOwnLines) {
  if (::geteuid() != 0 || testing::OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root and a second account";
  const QString etc = testing::TestRoot() + "/etc-like";
  const QString secret = etc + "/shadow";
  ASSERT_TRUE(testing::WriteBytes(secret, "root:$6$hash:19000:0:99999:7:::\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0640), 0);
  struct Case {
    const char* name;
    bool desktopLinked;  // else a link at the log's name, once begun
  } cases[] = {{"a link at the log's name", false}, {"the desktop a link", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString home = testing::TestRoot() + "/pupil" + QString::number(++n);
    const QString desktop = home + "/Desktop";
    const QString logs = testing::TestRoot() + "/var-log-vocaris" + QString::number(n);
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(logs));
    if (c.desktopLinked) ASSERT_TRUE(QFile::link(etc, desktop));
    else ASSERT_TRUE(QDir().mkpath(desktop));
    for (const QString& folder : {home, desktop})
      ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), testing::OtherAccount(), gid_t(-1)), 0);
    TInstallLog log;
    log.Begin(desktop);
    log.AddAndWrite(QStringLiteral("MouveVocarBase 13. sortie"));
    const QString first = log.Path();
    if (!c.desktopLinked) {
      ASSERT_TRUE(QFile::remove(first));
      ASSERT_TRUE(QFile::link(secret, first));
    }
    ASSERT_TRUE(log.MoveTo(logs));
    const QString target = logs + "/" + TInstallLog::kFileName;
    EXPECT_EQ(log.Path(), target);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadAll(target), log.Lines().join('\n') + '\n');
    EXPECT_EQ(QDir(etc).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"shadow"});
    EXPECT_EQ(testing::FileBytes(secret), "root:$6$hash:19000:0:99999:7:::\n");
    EXPECT_EQ(QFile::permissions(secret), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser | QFileDevice::ReadGroup);
    // The first name goes; the pupil's desktop keeps nothing of root's.
    EXPECT_FALSE(QFileInfo(first).isSymLink() || QFileInfo::exists(first));
  }
}

// Each way the completion can fail ends with its notice and leaves no base
// recorded that the programs cannot use.
TEST_F(Installation, FailuresEndWithTheirNoticeAndRecordNoUnusableBase) {
  struct Case {
    const char* name;
    testing::StageOptions stage;
    bool corruptShipped;
    bool noVarLib;
    bool packageMissing;
    TInstallation::Outcome outcome;
    QStringList shown;
  };
  testing::StageOptions noDatabases;
  noDatabases.databases = false;
  testing::StageOptions noLibrary;
  noLibrary.structureLibrary = false;
  const QString notFound = QStringLiteral("La bibliothèque de structure ");  // then its path
  const Case cases[] = {
      {"no databases shipped", noDatabases, false, false, false, TInstallation::Outcome::Failed,
       {Nsta_French(509)}},
      {"structure library unusable", noLibrary, false, false, false, TInstallation::Outcome::Failed,
       {notFound, Nsta_French(509)}},
      {"structure could not be initialised", {}, true, false, false, TInstallation::Outcome::Failed,
       {Nsta_French(509)}},
      {"no shared data folder", {}, false, true, false, TInstallation::Outcome::Stopped,
       {"Le dossier des données partagées de Vocaris n'a pas été trouvé.\nL'installation s'est arrêtée et n'est "
        "pas complète.\nDésinstallez Vocaris, puis installez-le de nouveau."}},
      {"package nowhere", {}, false, false, true, TInstallation::Outcome::Stopped,
       {"Le fichier Vocaris.deb n'a pas été trouvé.\rL'installation est annulée."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    for (const char* sub : {"root", "stage", "cd"}) QDir(testing::TestRoot() + "/" + sub).removeRecursively();
    QFile::remove(RegistryHiveFile(RegistryRoot::LocalMachine));
    SetUp();
    // An earlier base the machine already works on stays recorded.
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    ASSERT_TRUE(reg.WriteString("VocarBase", "/srv/earlier"));
    if (!c.packageMissing) StagePackage(c.stage);
    if (c.corruptShipped) {
      QFile f(testing::TestRoot() + "/stage/usr/share/vocaris/Base/NBase.abs");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QByteArray(4096, 'x'));
    }
    if (c.noVarLib) QDir(root + "/var").removeRecursively();
    testing::Dialogs().Clear();
    TInstallation installation;
    EXPECT_EQ(Install(installation), c.outcome);
    const QStringList shown = testing::Dialogs().ShownTexts();
    ASSERT_EQ(shown.size(), c.shown.size()) << shown.join(" | ").toStdString();
    for (int i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].startsWith(c.shown[i])) << shown[i].toStdString();
    EXPECT_EQ(MachineString("VocarBase"), "/srv/earlier");
    EXPECT_EQ(installation.StopRequested(), c.outcome == TInstallation::Outcome::Stopped);
  }
}

TEST_F(Installation, APackageThatInstalledNothingIsReportedAndWritesNoValue) {
  const QString package = StagePackage();
  runner->Stage(QFileInfo(package).absoluteFilePath(), QString());  // the tools failed
  TInstallation installation;
  EXPECT_EQ(Install(installation), TInstallation::Outcome::NotInstalled);
  EXPECT_EQ(runner->installs, QStringList{QFileInfo(package).absoluteFilePath()});
  EXPECT_FALSE(MachineString("version").has_value());
  EXPECT_FALSE(MachineString("VocarBase").has_value());
  // The log stays where it began.
  EXPECT_TRUE(ReadAll(GetDesktopFolder() + "/VocarisInstall_Log.txt").contains("ne sont pas installés ici"));
}

TEST_F(Installation, PackVersionComesFromTheSecondLineOfNumCd) {
  const struct {
    QString numCd;
    QString version;
  } cases[] = {{"Vocaris\r\n2.8.4\r\n", "2.8.4"}, {"Vocaris\n", ""}, {"", "version pack non trouvée"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numCd.toStdString());
    const QString folder = testing::TestRoot() + "/suite";
    QDir(folder).removeRecursively();
    testing::StageOptions options;
    options.numCd = c.numCd;
    testing::MakeStagedSuite(testing::TestRoot() + "/stage", options);
    if (c.numCd.isEmpty()) QFile::remove(testing::TestRoot() + "/stage/usr/share/vocaris/NumCD.txt");
    TInstallation installation;
    installation.SetInstallFolder(testing::TestRoot() + "/stage/usr/lib/vocaris");
    installation.Log().Begin(testing::TestRoot());
    installation.AchInstCpl();
    EXPECT_EQ(installation.PackVersion(), c.version);
    EXPECT_EQ(MachineString("version"), c.version);
    QDir(testing::TestRoot() + "/stage").removeRecursively();
  }
}

TEST_F(Installation, OldExerciseSettingsOfTheUserGoOthersStay) {
  TRegistry reg(RegistryRoot::CurrentUser);
  for (const char* key : {"Software\\Vocaris\\Spanivo", "Software\\Vocaris\\Cantabo\\Voices",
                          "Software\\Vocaris\\Vocaris", "Software\\Vocaris\\Sonoprobe"}) {
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("X", 1);
  }
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  reg.WriteInteger("Vocar_Lang", 1);
  TInstallation().DeleteOldModuleSettings();
  EXPECT_FALSE(reg.KeyExists("Software\\Vocaris\\Spanivo"));
  EXPECT_FALSE(reg.KeyExists("Software\\Vocaris\\Cantabo"));
  EXPECT_FALSE(reg.KeyExists("Software\\Vocaris\\Vocaris"));
  EXPECT_TRUE(reg.KeyExists("Software\\Vocaris\\Sonoprobe"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(reg.ReadInteger("Vocar_Lang"), 1);
}

// Root run with a pupil's environment: the pupil's settings, which the
// pupil may have made a link to a settings file of root's, are left alone,
// and root's file stays as it was.
TEST_F(Installation, AsRootTheOldExerciseSettingsInAPupilsHomeAreLeftAlone) {
  if (::geteuid() != 0 || testing::OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root and a second account";
  const QString roots = testing::TestRoot() + "/etc-like/user.reg.ini";
  {
    TRegistry setUp = TRegistry::ForHiveFile(roots);
    ASSERT_TRUE(setUp.OpenKey("Software\\Vocaris\\Spanivo", true));
    ASSERT_TRUE(setUp.WriteInteger("X", 1));
  }
  const QByteArray before = testing::FileBytes(roots);
  const QString home = testing::TestRoot() + "/pupil";
  ASSERT_TRUE(QDir().mkpath(home + "/.config/Vocaris"));
  for (const QString& folder : {home, home + "/.config", home + "/.config/Vocaris"})
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), testing::OtherAccount(), gid_t(-1)), 0);
  const QString hive = home + "/.config/Vocaris/user.reg.ini";
  ASSERT_TRUE(QFile::link(roots, hive));
  qputenv("VOCARIS_REGISTRY_USER", hive.toUtf8());
  TInstallation().DeleteOldModuleSettings();
  EXPECT_EQ(testing::FileBytes(roots), before);
  EXPECT_TRUE(QFileInfo(hive).isSymLink());
}

// The completion gives the base to the group while a member of the group
// swaps a folder of the base with a link to root's own folder, in a loop:
// the walk never changes the group, mode or access list of anything
// outside the base.
TEST(GiveBaseToSuiteGroup, TheWalkNeverFollowsALinkSwappedIntoTheBase) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files to a group";
  const QString base = testing::TestRoot() + "/VocarBase";
  const QString home = testing::TestRoot() + "/root-home";
  for (const char* folder : {"/Base/backup", "/ShemaBase", "/NetDir", "/Safe/Save_1"}) QDir().mkpath(base + folder);
  for (const char* file : {"/Base/Base.abs", "/Base/backup/Base.abs", "/NetDir/Utilisateurs_actifs.jlk"})
    ASSERT_TRUE(testing::WriteBytes(base + file, "x"));
  QDir().mkpath(home + "/backup");
  for (const char* file : {"/Base.abs", "/.profile", "/backup/Base.abs"}) {
    ASSERT_TRUE(testing::WriteBytes(home + file, "root's own"));
    ::chmod(QFile::encodeName(home + file).constData(), 0600);
  }
  ::chmod(QFile::encodeName(home).constData(), 0700);
  ::chmod(QFile::encodeName(home + "/backup").constData(), 0700);
  const auto rights = [&home] {
    QMap<QString, QString> all;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths{home};
    while (it.hasNext()) paths << it.next();
    for (const QString& path : paths) {
      struct stat st {};
      ::lstat(QFile::encodeName(path).constData(), &st);
      char acl[256];
      const ssize_t n = ::lgetxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", acl, sizeof acl);
      all[path] = QString("%1:%2:%3").arg(st.st_gid).arg(st.st_mode, 0, 8).arg(n);
    }
    return all;
  };
  const auto before = rights();
  TInstallLog log;
  {
    testing::TLinkSwapper swapBase(base + "/Base", base + "/Base.swap", home);
    testing::TLinkSwapper swapSafe(base + "/Safe", base + "/Safe.swap", home);
    ASSERT_TRUE(swapBase.Ready() && swapSafe.Ready());
    for (int i = 0; i < testing::RaceRounds(300); ++i) GiveBaseToSuiteGroup(base, 100, log);
    EXPECT_GT(swapBase.Swaps(), 0);
  }
  EXPECT_EQ(rights(), before);
  // Once the swapping stops, the whole base is the group's.
  GiveBaseToSuiteGroup(base, 100, log);
  for (const char* path : {"", "/Base", "/Base/backup", "/Base/backup/Base.abs", "/Safe/Save_1", "/NetDir/Utilisateurs_actifs.jlk"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(base + path).constData(), &st), 0) << path;
    EXPECT_EQ(st.st_gid, 100u) << path;
    EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 02770u : 0660u) << path;
  }
}

// A pupil gave the base a second name of an account's private file: the
// completion leaves the file's owner, group, mode and bytes as they were
// and names it in its log.
TEST(GiveBaseToSuiteGroup, AFileWithSeveralNamesIsLeftAsItIsAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files to a group";
  const QString base = testing::TestRoot() + "/VocarBase";
  const QString outside = testing::TestRoot() + "/private.txt";
  QDir().mkpath(base + "/NetDir");
  ASSERT_TRUE(testing::WriteBytes(outside, "private"));
  ASSERT_EQ(::chown(QFile::encodeName(outside).constData(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0600), 0);
  const QString planted = base + "/NetDir/Utilisateurs_actifs.jlk";
  ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(planted).constData()), 0);
  TInstallLog log;
  GiveBaseToSuiteGroup(base, 100, log);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(outside).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(testing::FileBytes(outside), "private");
  EXPECT_TRUE(log.Lines().join("\n").contains(planted)) << log.Lines().join("\n").toStdString();
  ASSERT_EQ(::lstat(QFile::encodeName(base + "/NetDir").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
}

}  // namespace
}  // namespace vocaris
