#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>
#include <tuple>

#include "explorer/explorer_messages.h"
#include "explorer/explorer_main.h"
#include "explorer/optel_window.h"
#include "shell/base_session.h"
#include "shell/unsaved_session.h"
#include "explorer/tests/explorer_fixture.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "shell/routing.h"

namespace vocaris {
namespace {

// The whole road: the training program saves sessions, starts the explorer
// as it does from its menu, and the explorer lists them, opens the first
// one's report and prints it.
TEST(ExplorerProgram, StartedByTheTrainingProgramItListsOpensAndPrintsTheSessions) {
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  // The explorer lies in the training program's folder.
  ASSERT_TRUE(QFile::link(testing::BuildBinFolder() + "/VocarExplorer", CompanionPath("VocarExplorer.exe")));
  // Today's sessions, so that the default period (the last month) holds them.
  const QDate today = QDate::currentDate();
  TResultat r = testing::IntervalSession("Anne", "Spanivo", EncodeDateTime(today.year(), today.month(), today.day()),
                                         testing::At(9, 15));
  ASSERT_TRUE(SaveSessionResult(r, QStringLiteral("Très bien")));
  r.UserName = QStringLiteral("Bruno");
  ASSERT_TRUE(SaveSessionResult(r, QString()));

  const QString out = testing::TestRoot() + "/check";
  qputenv("VOCARIS_EXPLORER_CHECK", out.toUtf8());
  std::unique_ptr<QProcess> explorer;
  const bool started = StartChildProgram(explorer, QStringLiteral("VocarExplorer.exe"), ExplorerCommandLine(false));
  qunsetenv("VOCARIS_EXPLORER_CHECK");
  ASSERT_TRUE(started);
  ASSERT_TRUE(explorer->waitForFinished(60000)) << explorer->readAllStandardError().toStdString();
  EXPECT_EQ(explorer->exitCode(), 0) << explorer->readAllStandardError().toStdString();

  QFile list(out + "/list.txt");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], OptelLangFr(5012));  // started on the local base ("VocarExplorer.exe1")
  const QString day = today.toString(Qt::ISODate);
  EXPECT_EQ(lines[1], "Anne\tSpanivo\t" + day + "\t16");
  EXPECT_EQ(lines[2], "Bruno\tSpanivo\t" + day + "\t16");

  QFile pdf(out + "/report.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
  EXPECT_TRUE(QFile::exists(out + "/explorer.png"));
  EXPECT_TRUE(QFile::exists(out + "/report.png"));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST(ExplorerStartup, StopsOnABaseTheTrainingProgramNeverPrepared) {
  // No base designated (an installation never completed): what to ask the
  // administrator, in French whatever the user's language.
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  reg.WriteInteger("Vocar_Lang", 1);
  EXPECT_FALSE(ExplorerStartupChecks());
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains("sudo Netstall --complete"))
      << testing::Dialogs().ShownTexts()[0].toStdString();
  // A designated folder without the databases: message 718 in the user's
  // language, with what is missing.
  const QString empty = testing::TestRoot() + "/vide";
  ASSERT_TRUE(QDir().mkpath(empty));
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  machine.WriteString("VocarBase", empty);
  testing::Dialogs().Clear();
  EXPECT_FALSE(ExplorerStartupChecks());
  EXPECT_EQ(testing::Dialogs().ShownTexts(),
            QStringList{EnglishMessageText(718) + "\r\r" + empty + "/Base cannot be found."});
  // A folder where the main database belongs: named, and said to be in the
  // way, never "start Vocaris once".
  for (const char* folder : {"/Base/Base.abs", "/ShemaBase", "/NetDir"}) ASSERT_TRUE(QDir().mkpath(empty + folder));
  testing::Dialogs().Clear();
  EXPECT_FALSE(ExplorerStartupChecks());
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].endsWith("\r" + empty + "/Base/Base.abs is a folder where a database file belongs."))
      << testing::Dialogs().ShownTexts()[0].toStdString();
  EXPECT_FALSE(testing::Dialogs().ShownTexts()[0].contains(EnglishMessageText(718)));
  ASSERT_TRUE(QDir(empty).removeRecursively() && QDir().mkpath(empty));
  // Once prepared, the explorer speaks the user's language.
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  testing::Dialogs().Clear();
  EXPECT_TRUE(ExplorerStartupChecks());
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  EXPECT_EQ(OptelLanguage(5015), "Language");
  EXPECT_EQ(GetMessageText(84), EnglishMessageText(84));
  SetExplorerLanguages(0);

  // The administration's reservation keeps the explorer out while its holder
  // runs, as it keeps pupils out; once the holder is gone it is cleared.
  ReadComputerName();
  const QString net = GetNetDir();
  const auto reserve = [&](qint64 pid) {
    QFile users(net + "/Utilisateurs_actifs.jlk");
    ASSERT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
    users.write(QByteArray(kAdministrationLine) + "\r\n");
    QFile holder(net + "/AdminVocaris.jlk");
    ASSERT_TRUE(holder.open(QIODevice::WriteOnly | QIODevice::Truncate));
    holder.write((CurrentComputerName() + "\r\nadmin\r\nx\r\n" + CurrentComputerName() + "/" +
                  QString::number(pid) + "/1\r\n" + RunIdentityLines().join("\r\n") + "\r\n")
                     .toLatin1());
  };
  ASSERT_NO_FATAL_FAILURE(reserve(QCoreApplication::applicationPid()));
  testing::Dialogs().Clear();
  EXPECT_FALSE(ExplorerStartupChecks());
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{FrenchMessageText(1207)});
  ASSERT_NO_FATAL_FAILURE(reserve(0));  // no such process
  testing::Dialogs().Clear();
  EXPECT_TRUE(ExplorerStartupChecks());
  SetExplorerLanguages(0);
  ClearComputerName();
}

// A FIFO put at the database's own name is named, in the user's language,
// never taken for a base the training program did not prepare yet.
TEST(ExplorerStartup, AFifoAtTheDatabaseIsNamedInTheUsersLanguage) {
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  const QString database = GetBaseDir() + "/Base/Base.abs";
  ASSERT_TRUE(QFile::remove(database));
  ASSERT_EQ(::mkfifo(QFile::encodeName(database).constData(), 0660), 0);
  for (const auto& [language, opening, says] :
       {std::tuple{0, "La base de données ne peut pas être ouverte :", " est un tube nommé (FIFO)"},
        std::tuple{1, "The database cannot be opened:", " is a FIFO (a named pipe)"}}) {
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
    reg.WriteInteger("Vocar_Lang", language);
    testing::Dialogs().Clear();
    EXPECT_FALSE(ExplorerStartupChecks());
    ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
    const QString shown = testing::Dialogs().ShownTexts()[0];
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(opening)) && shown.contains(database + QString::fromUtf8(says)))
        << shown.toStdString();
  }
  SetExplorerLanguages(0);
}

// What only opening the base finds (a FIFO at its journal's name) stops the
// run with a word in the user's language, never an empty window.
TEST(ExplorerStartup, ABaseThatDoesNotOpenIsSaidBeforeTheWindowShows) {
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  const QString journal = GetBaseDir() + "/Base/Base.abs-journal";
  ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0660), 0);
  for (const auto& [language, says] : {std::pair{0, " est un tube nommé (FIFO)"}, std::pair{1, " is a FIFO"}}) {
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
    reg.WriteInteger("Vocar_Lang", language);
    ReadExplorerLanguage();
    testing::Dialogs().Clear();
    {
      TForm_optel main{QString()};
      EXPECT_FALSE(ExplorerBaseOpened(main));
    }
    ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
    const QString shown = testing::Dialogs().ShownTexts()[0];
    // The cause is said, not a program to close.
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(language ? "The database cannot be opened:"
                                                            : "La base de données ne peut pas être ouverte :")) &&
                shown.contains(journal + QString::fromUtf8(says)))
        << shown.toStdString();
  }
  // Started by the training program on the local base, the window's own
  // word is the only one.
  testing::Dialogs().Clear();
  {
    TForm_optel main(QStringLiteral("VocarExplorer.exe1"));
    EXPECT_FALSE(ExplorerBaseOpened(main));
  }
  EXPECT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  ASSERT_TRUE(QFile::remove(journal));
  testing::Dialogs().Clear();
  {
    TForm_optel main{QString()};
    EXPECT_TRUE(ExplorerBaseOpened(main));
  }
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  SetExplorerLanguages(0);
}

}  // namespace
}  // namespace vocaris
