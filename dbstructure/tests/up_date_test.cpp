#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QDir>
#include <QTimer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QWidget>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/connection.h"
#include "dbstructure/passwords.h"
#include "dbstructure/schema.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

class UpDate : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = testing::TestBaseFolder();
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", base_ + "/");  // one trailing separator is dropped
    UpdateLanguage = 0;
  }
  void TearDown() override { CloseVocarDatabase("up_date_test"); }

  QString Path(const QString& relative) const { return base_ + "/" + relative; }
  bool Exists(const QString& relative) const { return QFile::exists(Path(relative)); }

  // Runs statements on a database file, creating it when missing.
  void Run(const QString& relative, const QStringList& statements) {
    QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
    {
      QSqlDatabase db = OpenVocarDatabase(Path(relative), "up_date_test", OpenMode::CreateIfMissing);
      ASSERT_TRUE(db.isOpen());
      QSqlQuery q(db);
      for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    }
    CloseVocarDatabase("up_date_test");
  }

  // The rows of a query, one text line per row with its fields joined by "|".
  QStringList Rows(const QString& relative, const QString& sql) {
    QStringList rows;
    {
      QSqlDatabase db = OpenVocarDatabase(Path(relative), "up_date_test", OpenMode::ExistingOnly);
      EXPECT_TRUE(db.isOpen()) << relative.toStdString();
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
      while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
          fields << (q.value(i).isNull() ? QString("NULL") : q.value(i).toString());
        rows << fields.join('|');
      }
    }
    CloseVocarDatabase("up_date_test");
    return rows;
  }

  QStringList Shown() { return testing::Dialogs().ShownTexts(); }

  // A main base as an older installation left it: fewer fields, no category
  // table, passwords in the clear and short parameter fields.
  void MakeOlderMainBase(const QString& file) {
    Run(file, {
        "CREATE TABLE VocarUser (Code INTEGER PRIMARY KEY AUTOINCREMENT, \"Prénom\" VARCHAR(25) NOT NULL, "
        "\"PassWord\" VARCHAR(12), \"JustavoParam\" BINARY(32), \"Tuteur\" VARCHAR(24), \"Old Field\" INTEGER)",
        "CREATE TABLE VocarData (DateS DATE NOT NULL, TimeS TIME NOT NULL, Utilisateur VARCHAR(25) NOT NULL, "
        "Score SMALLINT, \"User Code\" SMALLINT, Session VARCHAR(15) NOT NULL)",
        "CREATE TABLE VocarTuteur (\"Prénom\" VARCHAR(24) NOT NULL, Code SMALLINT)",
        "INSERT INTO VocarUser VALUES (3, 'Anne', 'piano', X'41424344', 'Mme Dupré', 7)",
        "INSERT INTO VocarUser VALUES (7, 'Élise', '', NULL, '0', 8)",
        "INSERT INTO VocarUser VALUES (12, 'Marc', NULL, NULL, 'Mme Dupré', 9)",
        "INSERT INTO VocarData VALUES ('2024-05-10', '10:00:00.000', 'Anne', 17, 3, 'Spanivo')",
        "INSERT INTO VocarData VALUES ('2024-05-10', '10:30:00.000', 'Anne', 12, 3, 'Inter_Sens')",
        "INSERT INTO VocarData VALUES ('2024-05-11', '09:00:00.000', 'Élise', 20, 7, 'Cantabo 2 voix')",
        "INSERT INTO VocarTuteur VALUES ('Mme Dupré', 1)",
    });
  }

  QString base_;
};

TEST_F(UpDate, AnEmptyDataFolderGetsBothDatabasesWithEveryTable) {
  // Keep a picture of the progress window while it is up.
  QString title;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) {
        title = w->windowTitle();
        w->grab().save(::vocaris::testing::BuildBinFolder() + "/../screenshots/update_progress.png");
      }
  });
  QDir().mkpath(::vocaris::testing::BuildBinFolder() + "/../screenshots");
  // At every step of the work, the window is drawn, over the middle of the
  // screen.
  bool drawn = false, centred = false, whole = true;
  SetUpdateStepHookForTesting([&](const char*) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().contains(QString::fromUtf8("Mise à jour"))) {
        drawn = w->windowHandle() && w->windowHandle()->isExposed();
        for (const QLabel* label : w->findChildren<QLabel*>())
          whole = whole && label->width() >= label->sizeHint().width();
        const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
        centred = (w->frameGeometry().center() - middle).manhattanLength() <= 4;
      }
    return false;
  });
  const bool installed = InstallTables();
  SetUpdateStepHookForTesting(nullptr);
  ASSERT_TRUE(installed);
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(centred);
  EXPECT_TRUE(whole);  // no text cut
  EXPECT_EQ(title, QString::fromUtf8("Vocaris  Mise à jour de l'installation"));
  EXPECT_TRUE(Exists("Base/Base.abs"));
  EXPECT_TRUE(Exists("ShemaBase/SchemaBase.abs"));
  for (const char* gone : {"Base/NBase.abs", "Base/TBFN.abs", "Base/BkBase.abs", "ShemaBase/NSchemaBase.abs",
                           "ShemaBase/TSCHBFN.abs", "ShemaBase/BkSchemaBase.abs"})
    EXPECT_FALSE(Exists(gone)) << gone;
  // Folders created, then no database found: each message twice.
  EXPECT_EQ(Shown(), (QStringList{FrenchUpdateText(8004), FrenchUpdateText(8005), FrenchUpdateText(8004),
                                  FrenchUpdateText(8005)}));
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name <> "
                                  "'sqlite_sequence'"),
            QStringList{"8"});  // six tables and the two session counts
  TRegistry reg(RegistryRoot::LocalMachine);
  reg.OpenKeyReadOnly("Software\\Ormavel\\Vocaris");
  EXPECT_EQ(reg.ReadInteger("VocarInst"), 14);
}

TEST_F(UpDate, ShippedRowsBecomeTheFirstBaseWithoutBackup) {
  Run("Base/NBase.abs", {"CREATE TABLE Categorie (\"Catégorie\" VARCHAR(12) NOT NULL)",
                         "INSERT INTO Categorie VALUES ('Débutant')", "INSERT INTO Categorie VALUES ('Avancé')"});
  Run("ShemaBase/NSchemaBase.abs", {"CREATE TABLE InstrumentList (Nom VARCHAR(25) NOT NULL, Name VARCHAR(25))",
                                    "INSERT INTO InstrumentList VALUES ('Flûte', 'Flute')"});
  ASSERT_TRUE(InstallTables());
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Catégorie\" FROM Categorie ORDER BY 1"),
            QString::fromUtf8("Avancé Débutant").split(' '));
  EXPECT_EQ(Rows("ShemaBase/SchemaBase.abs", "SELECT Nom, Name FROM InstrumentList"),
            QStringList{QString::fromUtf8("Flûte|Flute")});
  EXPECT_FALSE(Exists("Base/BkBase.abs"));
  EXPECT_FALSE(Exists("Base/NBase.abs"));
  EXPECT_FALSE(Exists("ShemaBase/NSchemaBase.abs"));
}

TEST_F(UpDate, AnOlderBaseKeepsEveryRowAndItsPasswordsBecomeHashes) {
  MakeOlderMainBase("Base/Base.abs");
  const QByteArray before = [&] {
    QFile f(Path("Base/Base.abs"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // The installation also ships a row, whose key an old row takes over.
  Run("Base/NBase.abs", {"CREATE TABLE VocarTuteur (\"Prénom\" VARCHAR(24) NOT NULL, Code SMALLINT)",
                         "INSERT INTO VocarTuteur VALUES ('MME DUPRÉ', 5)",
                         "INSERT INTO VocarTuteur VALUES ('M. Martin', 2)"});
  ASSERT_TRUE(InstallTables());

  EXPECT_EQ(Rows("Base/Base.abs", "SELECT Code, \"Prénom\", Tuteur, \"Last score\" FROM VocarUser ORDER BY Code"),
            (QStringList{"3|Anne|Mme Dupré|NULL", QString::fromUtf8("7|Élise|0|NULL"), "12|Marc|Mme Dupré|NULL"}));
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT DateS, TimeS, Utilisateur, Score, \"User Code\", Session, RytMemo "
                                  "FROM VocarData ORDER BY DateS, TimeS"),
            (QStringList{"2024-05-10|10:00:00.000|Anne|17|3|Spanivo|NULL",
                         "2024-05-10|10:30:00.000|Anne|12|3|Inter_Sens|NULL",
                         QString::fromUtf8("2024-05-11|09:00:00.000|Élise|20|7|Cantabo 2 voix|NULL")}));
  // The old tutor wins over the shipped one of the same name in another case.
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Prénom\", Code FROM VocarTuteur ORDER BY Code"),
            (QStringList{QString::fromUtf8("Mme Dupré|1"), "M. Martin|2"}));

  const QStringList passwords = Rows("Base/Base.abs", "SELECT PassWord FROM VocarUser ORDER BY Code");
  ASSERT_EQ(passwords.size(), 3);
  EXPECT_TRUE(IsPasswordHash(passwords[0]));
  EXPECT_TRUE(CheckPassword("piano", passwords[0]));
  EXPECT_EQ(passwords[1], "");
  EXPECT_EQ(passwords[2], "NULL");
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT hex(JustavoParam) FROM VocarUser WHERE Code = 3"),
            QStringList{"41424344" + QString(56, '0')});
  // A new pupil continues after the highest code.
  Run("Base/Base.abs", {"INSERT INTO VocarUser (\"Prénom\") VALUES ('Zoé')"});
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT max(Code) FROM VocarUser"), QStringList{"13"});

  // The replaced file is kept, untouched, as the backup.
  QFile backup(Path("Base/BkBase.abs"));
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), before);
}

TEST_F(UpDate, ASecondUpgradeKeepsTheOldestBackup) {
  MakeOlderMainBase("Base/Base.abs");
  ASSERT_TRUE(InstallTables());
  const QStringList backupUsers = Rows("Base/BkBase.abs", "SELECT \"Prénom\", PassWord FROM VocarUser ORDER BY 1");
  Run("Base/Base.abs", {"INSERT INTO VocarUser (\"Prénom\") VALUES ('Zoé')"});
  ASSERT_TRUE(InstallTables());
  EXPECT_EQ(Rows("Base/BkBase.abs", "SELECT \"Prénom\", PassWord FROM VocarUser ORDER BY 1"), backupUsers);
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT count(*) FROM VocarUser"), QStringList{"4"});
  EXPECT_FALSE(Exists("Base/Base.abs.replaced"));
}

// An upgrade stopped between any two of its file operations (a crash, a
// power cut) leaves the current bases whole under their names and the shipped
// rows in a file the next start takes them from; that start finishes the work.
TEST_F(UpDate, AnUpgradeStoppedAtAnyStepIsFinishedByTheNextStart) {
  const QStringList pupils = QString::fromUtf8("Anne Élise Marc").split(' ');
  QStringList stoppedAt;
  for (int stop = 1;; ++stop) {
    SCOPED_TRACE(stop);
    QDir(base_).removeRecursively();
    MakeOlderMainBase("Base/Base.abs");
    Run("Base/NBase.abs", {"CREATE TABLE Categorie (\"Catégorie\" VARCHAR(12) NOT NULL)",
                           "INSERT INTO Categorie VALUES ('Débutant')"});
    Run("ShemaBase/SchemaBase.abs", {"CREATE TABLE InstrumentList (Nom VARCHAR(25) NOT NULL, Name VARCHAR(25))",
                                     "INSERT INTO InstrumentList VALUES ('Orgue', 'Organ')"});
    Run("ShemaBase/NSchemaBase.abs", {"CREATE TABLE InstrumentList (Nom VARCHAR(25) NOT NULL, Name VARCHAR(25))",
                                      "INSERT INTO InstrumentList VALUES ('Flûte', 'Flute')"});
    int reached = 0;
    QString point;
    SetUpdateStepHookForTesting([&](const char* step) {
      if (++reached != stop) return false;
      point = QString::fromUtf8(step);
      return true;
    });
    const bool finished = InstallTables();
    SetUpdateStepHookForTesting(nullptr);
    if (finished) break;
    stoppedAt << point;

    // Right after the stop: the bases in use are whole, and the programs find them.
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Prénom\" FROM VocarUser ORDER BY Code"), pupils) << point.toStdString();
    EXPECT_TRUE(Exists("ShemaBase/SchemaBase.abs")) << point.toStdString();

    // The next start completes the upgrade with every row.
    testing::Dialogs().Clear();
    ASSERT_TRUE(InstallTables()) << point.toStdString();
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Prénom\" FROM VocarUser ORDER BY Code"), pupils) << point.toStdString();
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Catégorie\" FROM Categorie"), QStringList{QString::fromUtf8("Débutant")})
        << point.toStdString();
    EXPECT_EQ(Rows("ShemaBase/SchemaBase.abs", "SELECT Nom FROM InstrumentList ORDER BY 1"),
              QString::fromUtf8("Flûte Orgue").split(' '))
        << point.toStdString();
    EXPECT_EQ(Rows("Base/BkBase.abs", "SELECT count(*) FROM VocarUser"), QStringList{"3"}) << point.toStdString();
    EXPECT_FALSE(Exists("Base/NBase.abs") || Exists("Base/TBFN.abs") || Exists("ShemaBase/NSchemaBase.abs"))
        << point.toStdString();
  }
  // Both bases went through every point.
  EXPECT_EQ(stoppedAt.size(), 10) << stoppedAt.join(", ").toStdString();
}

// Killed at every write, sync, truncation and deletion of a database file or
// journal (a spread of them unless VOCARIS_CRASH_POINTS=all), the update
// leaves a base SQLite finds whole, with every pupil, and the next start
// finishes it.
TEST_F(UpDate, AnUpgradeKilledAtAFileStepLeavesAWholeBaseThatTheNextStartFinishes) {
  const QStringList pupils = QString::fromUtf8("Anne Élise Marc").split(' ');
  const QString probe = testing::BuildBinFolder() + "/update_kill_probe";
  const auto run = [&](int killAt, bool* killed) {
    QProcess p;
    p.start(probe, {QString::number(killAt)});
    EXPECT_TRUE(p.waitForFinished(60000));
    *killed = p.exitStatus() == QProcess::CrashExit;
    return p.readAllStandardOutput().trimmed().toInt();
  };
  const auto prepare = [&] {
    QDir(base_).removeRecursively();
    MakeOlderMainBase("Base/Base.abs");
    Run("ShemaBase/SchemaBase.abs", {"CREATE TABLE InstrumentList (Nom VARCHAR(25) NOT NULL, Name VARCHAR(25))",
                                     "INSERT INTO InstrumentList VALUES ('Orgue', 'Organ')"});
  };
  prepare();
  bool killed = false;
  const int steps = run(0, &killed);
  ASSERT_FALSE(killed);
  ASSERT_GT(steps, 10);
  QList<int> points;
  const bool all = qEnvironmentVariable("VOCARIS_CRASH_POINTS") == "all";
  for (int i = 0; all ? i < steps : i < 9; ++i) points << (all ? i + 1 : 1 + (steps - 1) * i / 8);
  printf("structure update: %d file steps, %d tried\n", steps, int(points.size()));
  for (int point : points) {
    SCOPED_TRACE("killed at file step " + std::to_string(point));
    prepare();
    run(point, &killed);
    ASSERT_TRUE(killed);
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QString why;
        QSqlDatabase db = OpenBaseDatabase(base_, rel, "up_date_test", OpenMode::ExistingOnly, &why);
        ASSERT_TRUE(db.isOpen()) << rel << ": " << why.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
        EXPECT_EQ(q.value(0).toString(), "ok") << rel;
      }
      CloseVocarDatabase("up_date_test");
    }
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Prénom\" FROM VocarUser ORDER BY Code"), pupils);
    testing::Dialogs().Clear();
    ASSERT_TRUE(InstallTables());
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT \"Prénom\" FROM VocarUser ORDER BY Code"), pupils);
    EXPECT_EQ(Rows("ShemaBase/SchemaBase.abs", "SELECT Nom FROM InstrumentList"), QStringList{"Orgue"});
    EXPECT_EQ(Rows("Base/Base.abs", "SELECT count(*) FROM VocarData"), QStringList{"3"});
  }
}

// An update that fails (a base it cannot take without losing rows, a file
// that is no database) leaves the bases' folders as it found them: the
// current file as it was, no backup, nothing it made (the new structure's
// file, its transit file) beside them; a shipped file of the new structure
// that was there stays, with its rows.
TEST_F(UpDate, AFailingUpgradeLeavesTheBasesFoldersAsTheyWere) {
  const QByteArray garbage(4096, 'x');
  const struct {
    const char* name;
    QString current;
    QStringList statements;  // written into the current file
    QByteArray garbage;      // or these bytes instead
    bool shipped;            // a shipped file of the new structure beside it
  } cases[] = {
      // Under the new case-insensitive unique name, one of these pupils would be lost.
      {"clashing names",
       "Base/Base.abs",
       {"CREATE TABLE VocarUser (Code INTEGER PRIMARY KEY, \"Prénom\" VARCHAR(25) NOT NULL)",
        "INSERT INTO VocarUser VALUES (1, 'anne')", "INSERT INTO VocarUser VALUES (2, 'ANNE')"},
       {},
       false},
      {"not a database", "Base/Base.abs", {}, garbage, false},
      {"not a database, shipped rows beside it", "Base/Base.abs", {}, garbage, true},
      {"a curriculum base that is not a database", "ShemaBase/SchemaBase.abs", {}, garbage, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(base_).removeRecursively();
    for (const char* folder : {"Base", "ShemaBase"}) QDir().mkpath(base_ + "/" + folder);
    if (c.garbage.isEmpty()) {
      Run(c.current, c.statements);
    } else {
      QFile f(Path(c.current));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.garbage);
    }
    const bool main = c.current.startsWith("Base/");
    const QString shipped = main ? "Base/NBase.abs" : "ShemaBase/NSchemaBase.abs";
    if (c.shipped)
      Run(shipped, {"CREATE TABLE Categorie (\"Catégorie\" VARCHAR(12) NOT NULL)", "INSERT INTO Categorie VALUES ('Débutant')"});
    // The failing base's folder, and the other one when the work stops before it.
    const QStringList folders = main ? QStringList{"Base", "ShemaBase"} : QStringList{"ShemaBase"};
    const auto listed = [&] {
      QStringList files;
      for (const QString& folder : folders)
        for (const QString& file : QDir(Path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
          files << folder + "/" + file;
      return files;
    };
    const QStringList before = listed();
    const QByteArray bytes = testing::FileBytes(Path(c.current));

    EXPECT_FALSE(InstallTables());
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(testing::FileBytes(Path(c.current)), bytes);
    if (c.shipped) EXPECT_EQ(Rows(shipped, "SELECT \"Catégorie\" FROM Categorie"), QStringList{QString::fromUtf8("Débutant")});
    TRegistry reg(RegistryRoot::LocalMachine);
    reg.OpenKeyReadOnly("Software\\Ormavel\\Vocaris");
    EXPECT_FALSE(reg.ValueExists("VocarInst"));
  }
}

TEST_F(UpDate, PreconditionsStopBeforeTouchingAnything) {
  qputenv("VOCARIS_ADMIN", "0");
  EXPECT_FALSE(InstallTables());
  EXPECT_EQ(Shown(), QStringList{FrenchUpdateText(8002)});
  EXPECT_FALSE(Exists("Base"));
  qunsetenv("VOCARIS_ADMIN");

  testing::Dialogs().Clear();
  TRegistry reg(RegistryRoot::LocalMachine);
  reg.OpenKey("Software\\Ormavel\\Vocaris", false);
  reg.WriteString("VocarBase", base_ + "/nowhere");
  qputenv("VOCARIS_PROGRAM_DIR", (base_ + "/no-program").toUtf8());
  EXPECT_FALSE(InstallTables());
  EXPECT_EQ(Shown(), QStringList{FrenchUpdateText(8003)});

  // Without a data folder value the program folder serves.
  reg.DeleteValue("VocarBase");
  qputenv("VOCARIS_PROGRAM_DIR", base_.toUtf8());
  EXPECT_EQ(GetDataFolder(), base_);
}

// The descriptors of this process that lead into `folder`.
QStringList DescriptorsInto(const QString& folder) {
  QStringList found;
  for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target);
    const QString path = length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
    if (path == folder || path.startsWith(folder + "/")) found << fd + " -> " + path;
  }
  return found;
}

TEST_F(UpDate, TheLibraryLoadsFromTheProgramFolderAndSpeaksTheCallersLanguage) {
  ASSERT_EQ(DescriptorsInto(base_), QStringList());
  // Install the library beside the "program", as the installer does.
  const QString installed = CompanionPath("VocarUpDate.dll");
  ASSERT_TRUE(QFile::copy(::vocaris::testing::BuildBinFolder() + "/libVocarUpDate.so", installed));
  QLibrary library(installed);
  ASSERT_TRUE(library.load()) << library.errorString().toStdString();
  using InstallInLang = bool (*)(int32_t);
  using Install = bool (*)();
  auto installInLang = reinterpret_cast<InstallInLang>(library.resolve("VocarTableInstallInLang"));
  auto install = reinterpret_cast<Install>(library.resolve("VocarTableInstall"));
  ASSERT_TRUE(installInLang && install);
  EXPECT_FALSE(library.resolve("_ZN7vocaris13InstallTablesEv"));  // nothing else is exported

  ASSERT_TRUE(installInLang(1));
  EXPECT_EQ(Shown().first(), EnglishUpdateText(8004));
  EXPECT_TRUE(Exists("Base/Base.abs"));

  // The progress window put the library back to French.
  testing::Dialogs().Clear();
  QDir(base_ + "/ShemaBase").removeRecursively();
  ASSERT_TRUE(install());
  EXPECT_EQ(Shown().first(), FrenchUpdateText(8005));
  EXPECT_TRUE(library.unload());
  // The base's folders the library's database layer kept go with it.
  EXPECT_EQ(DescriptorsInto(base_), QStringList());
}

// Root runs the update on a base shared with the group, under a creation
// mask of 077: every file it makes or replaces, and the folders it makes,
// keep the base's sharing, so that pupils still write the base afterwards.
TEST_F(UpDate, WhatTheUpdateMakesOrReplacesKeepsTheBasesSharing) {
  constexpr gid_t kGroup = 100;
  ASSERT_EQ(::chown(QFile::encodeName(base_).constData(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(base_).constData(), 02770), 0);
  const mode_t mask = ::umask(077);
  ASSERT_TRUE(InstallTables());  // makes the folders and both databases
  ASSERT_TRUE(InstallTables());  // replaces them, keeping the backups
  ::umask(mask);
  for (const char* entry : {"Base", "ShemaBase", "Base/Base.abs", "Base/BkBase.abs", "ShemaBase/SchemaBase.abs",
                            "ShemaBase/BkSchemaBase.abs"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path(entry)).constData(), &st), 0) << entry;
    EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 02770u : 0660u) << entry << " " << std::oct << st.st_mode;
    EXPECT_EQ(st.st_gid, kGroup) << entry;
  }
  EXPECT_EQ(QDir(Path("Base")).entryList(QDir::Files | QDir::Hidden).join(','), "Base.abs,BkBase.abs");
}

// A click and a key made while the update works (here: posted to a button of
// the window that asked, at the update's first step) are swallowed: the
// button does not act, then or afterwards. Meanwhile the update's window
// says how far the copy of the rows has gone, and the figure advances.
TEST_F(UpDate, InputDuringTheUpdateIsSwallowedAndItsWindowSaysHowFarTheCopyHasGone) {
  MakeOlderMainBase("Base/Base.abs");
  Run("Base/Base.abs", {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                        "INSERT INTO VocarData SELECT '2024-06-01', printf('%08d', i), 'Anne', i % 21, 3, 'Spanivo' "
                        "FROM n"});
  QWidget asker;
  auto* backup = new QPushButton("Sauvegarder une base", &asker);
  int clicks = 0;
  QObject::connect(backup, &QPushButton::clicked, [&] { ++clicks; });
  asker.resize(400, 200);
  asker.show();
  const auto postInput = [&] {
    const QPointF at(backup->width() / 2.0, backup->height() / 2.0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(backup, new QMouseEvent(type, at, backup->mapToGlobal(at), Qt::LeftButton,
                                                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                          Qt::NoModifier));
    QCoreApplication::postEvent(backup, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(backup, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
  };
  // Without an update, the same events act: two clicks.
  postInput();
  QCoreApplication::processEvents();
  ASSERT_EQ(clicks, 2);
  clicks = 0;

  bool posted = false;
  SetUpdateStepHookForTesting([&](const char*) {
    if (!posted) postInput();
    posted = true;
    return false;
  });
  // What the update's window says, sampled as it works.
  QStringList seen;
  bool whole = true;
  QTimer sample;
  sample.setInterval(5);
  QObject::connect(&sample, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* line = w->findChild<QLabel*>("UpdateProgress"); line && w->isVisible()) {
        if (seen.isEmpty() || seen.last() != line->text()) seen << line->text();
        whole = whole && line->width() >= line->sizeHint().width();
      }
  });
  sample.start();
  const bool installed = InstallTables();
  sample.stop();
  SetUpdateStepHookForTesting(nullptr);
  ASSERT_TRUE(installed);
  ASSERT_TRUE(posted);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(whole);
  EXPECT_EQ(Rows("Base/Base.abs", "SELECT count(*) FROM VocarData"), QStringList{"120003"});

  // "Base.abs : copie des lignes, <done> sur <total>", the done figure rising.
  const QRegularExpression copying(QString::fromUtf8("^Base\\.abs : copie des lignes, ([0-9\u202f\u00a0 ]+) sur "
                                                     "([0-9\u202f\u00a0 ]+)$"));
  QList<qint64> done;
  QString total;
  for (const QString& text : seen)
    if (const QRegularExpressionMatch m = copying.match(text); m.hasMatch()) {
      done << QString(m.captured(1)).remove(QRegularExpression("[^0-9]")).toLongLong();
      total = QString(m.captured(2)).remove(QRegularExpression("[^0-9]"));
    }
  EXPECT_GE(done.size(), 3) << seen.join(" | ").toStdString();
  EXPECT_TRUE(std::is_sorted(done.cbegin(), done.cend())) << seen.join(" | ").toStdString();
  // Every row of the base: 3 pupils, 120,003 results, 1 tutor.
  EXPECT_EQ(total, "120007") << seen.join(" | ").toStdString();
}

// While the update works, a close the window system asks for (queued, as
// the close box's is) is refused and said in the update's window; a close
// the program makes itself goes through at once, also for a window the
// user's close was refused to.
TEST_F(UpDate, TheProgramsOwnClosesGoThroughAndTheUsersAreRefused) {
  MakeOlderMainBase("Base/Base.abs");
  QWidget byProgram, byUser;
  for (QWidget* w : {&byProgram, &byUser}) {
    w->resize(300, 120);
    w->show();
    QElapsedTimer waited;
    waited.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && waited.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(w->windowHandle() && w->windowHandle()->isExposed());
  }
  int step = 0;
  bool programClosed = false, userRefused = false, refusalSaid = false;
  SetUpdateStepHookForTesting([&](const char*) {
    ++step;
    if (step == 1) {
      programClosed = byProgram.close() && !byProgram.isVisible();
      QCoreApplication::postEvent(byUser.windowHandle(), new QCloseEvent);
    } else if (step == 2) {
      QCoreApplication::sendPostedEvents(byUser.windowHandle(), QEvent::Close);
      userRefused = byUser.isVisible();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* line = w->findChild<QLabel*>("UpdateProgress"); line && w->isVisible())
          refusalSaid = refusalSaid || line->text().contains("se termine d'abord");
      // Then the program's own close of that window.
      userRefused = userRefused && byUser.close() && !byUser.isVisible();
    }
    return false;
  });
  const bool installed = InstallTables();
  SetUpdateStepHookForTesting(nullptr);
  ASSERT_TRUE(installed);
  ASSERT_GE(step, 2);
  EXPECT_TRUE(programClosed);
  EXPECT_TRUE(userRefused) << "the posted close was not refused, or the program's own close after it failed";
  EXPECT_TRUE(refusalSaid);
}

TEST(UpDateTexts, OwnTableInBothLanguages) {
  EXPECT_EQ(FrenchUpdateText(8001), QString::fromUtf8("Impossible de créer le dossier "));
  EXPECT_EQ(EnglishUpdateText(8001), "Unable to create the folder ");
  EXPECT_TRUE(EnglishUpdateText(8005).startsWith("\"Master Plans\""));
  for (int n : {0, 8000, 8006, -8001}) {
    EXPECT_EQ(FrenchUpdateText(n), "?");
    EXPECT_EQ(EnglishUpdateText(n), "?");
  }
}

}  // namespace
}  // namespace vocaris
