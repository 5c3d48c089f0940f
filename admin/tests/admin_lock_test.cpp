// The administrator's reservation of a base, as the training programs read it.

#include <gtest/gtest.h>

#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "platform/folder_holders.h"
#include "platform/process_identity.h"
#include "platform/system.h"
#include "shell/base_session.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <functional>
#include <unistd.h>
#include "admin/tests/admin_fixture.h"
#include "platform/base_folder.h"
#include "platform/testing/as_account.h"
#include "shell/base_dir.h"

namespace vocaris::testing {
namespace {

class AdminLock : public TwoBases {
protected:
  QString UsersFile(const QString& base) { return base + "/NetDir/Utilisateurs_actifs.jlk"; }
  // What the training program sees of the base.
  bool OpenToLogins(const QString& base) {
    SetLockBaseDir(base);
    const bool open = IsBaseAvailable();
    SetLockBaseDir(QString());
    return open;
  }
  void TearDown() override {
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
};

TEST_F(AdminLock, TakenOnlyOnAnEmptyFileAndKeptAsTheExactLine) {
  struct Case {
    const char* name;
    QByteArray content;  // nothing written for "missing"
    bool granted;
  } cases[] = {{"missing", QByteArray(), true},
               {"no line", "", true},
               {"one empty line", "\r\n", true},
               {"a pupil", "L\xe9" "a" "g-730-" "PC2\r\n", false}};
  for (const Case& c : cases) {
    QFile::remove(UsersFile(b_));
    if (qstrcmp(c.name, "missing") != 0) ASSERT_TRUE(WriteBytes(UsersFile(b_), c.content));
    Dialogs().Clear();
    EXPECT_EQ(TakeAdminLock(b_), c.granted) << c.name;
    if (!c.granted) {
      EXPECT_EQ(FileBytes(UsersFile(b_)), c.content) << c.name;
      continue;
    }
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n")) << c.name;
    EXPECT_FALSE(OpenToLogins(b_)) << c.name;
    EXPECT_TRUE(AdminLockHolderText(b_).startsWith("ADMINPC / ")) << c.name;
    EXPECT_TRUE(ReleaseAdminLock());
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray()) << c.name;
    EXPECT_TRUE(OpenToLogins(b_)) << c.name;
    EXPECT_FALSE(QFile::exists(b_ + "/NetDir/AdminVocaris.jlk")) << c.name;
  }
}

TEST_F(AdminLock, RefusalsSayWhyAndWriteNothing) {
  ASSERT_TRUE(WriteBytes(UsersFile(a_), "L\xe9" "a" "g-730-" "PC2\r\nTom" "g-730-" "PC3\r\n"));
  EXPECT_FALSE(TakeAdminLock(a_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  // The busy message, word for word; what follows it says the way out.
  EXPECT_TRUE(Dialogs().Shown()[0].text.startsWith(
      "La base de Vocaris est en cours d'utilisation\rNombre d'utilisateurS connectés :   2\r"
      "\rUtilisateur : Léa\rOrdinateur : PC2\r\rUtilisateur : Tom\rOrdinateur : PC3\r"
      "\r\rPar mesure de sécutité la base ne doit pas être utilisée\rpendant les opérations d'administration."
      "\rVeuillez désactiver ces utilisateurs pendant la maintenance.\r\r"))
      << Dialogs().Shown()[0].text.toStdString();
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray("L\xe9" "a" "g-730-" "PC2\r\nTom" "g-730-" "PC3\r\n"));
  Dialogs().Clear();
  EXPECT_FALSE(TakeAdminLock(TestRoot() + "/nowhere"));
  EXPECT_EQ(Dialogs().ShownTexts(), QStringList({"Répertoire Vocaris invalide"}));
  EXPECT_EQ(AdminLockDepth(), 0);
}

// A run of another computer killed while it changed the active-users file
// leaves its claim beside it for a few seconds: the refusal meanwhile says
// to try again, names the claim's file and its account and what removing it
// does, and nothing is written.
TEST_F(AdminLock, ARefusalWhileAClaimIsLeftSaysToTryAgainInAFewSeconds) {
  ASSERT_TRUE(WriteBytes(UsersFile(a_), ""));
  ASSERT_TRUE(WriteBytes(UsersFile(a_) + ".claim", "PC2/4242/0/0/boot/1"));
  EXPECT_FALSE(TakeAdminLock(a_));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("Réessayez dans quelques secondes")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(
      ShellMessageTextIn(6009, false).arg(QDir::toNativeSeparators(UsersFile(a_) + ".claim"), AccountNameOf(::geteuid()))))
      << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray());
  EXPECT_EQ(AdminLockDepth(), 0);
}

TEST_F(AdminLock, AnotherAdministratorsReservationIsNeitherTakenOverNorClearedUnasked) {
  // Another run, on another computer, holds B.
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
  ASSERT_TRUE(WriteBytes(b_ + "/NetDir/AdminVocaris.jlk", "SERVEUR\r\nmarie\r\n2026-12-13T09:00:00\r\nSERVEUR/42/1\r\n"));
  EXPECT_FALSE(TakeAdminLock(b_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("SERVEUR / marie")) << Dialogs().Shown()[0].text.toStdString();

  Dialogs().Clear();
  Dialogs().QueueAnswer(mrNo);
  ClearStaleAdminLock(b_);
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("SERVEUR / marie"));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));

  Dialogs().QueueAnswer(mrYes);
  ClearStaleAdminLock(b_);
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray());
  EXPECT_FALSE(QFile::exists(b_ + "/NetDir/AdminVocaris.jlk"));
  EXPECT_TRUE(TakeAdminLock(b_));
}

TEST_F(AdminLock, NestedReservationsOfOneBaseLastUntilTheOuterRelease) {
  EXPECT_TRUE(TakeAdminLock(b_));
  EXPECT_TRUE(TakeAdminLock(b_ + "/"));  // the same base, written otherwise
  EXPECT_EQ(AdminLockDepth(), 2);
  EXPECT_FALSE(ReleaseAdminLock());
  EXPECT_FALSE(OpenToLogins(b_));
  EXPECT_TRUE(ReleaseAdminLock());
  EXPECT_TRUE(OpenToLogins(b_));

  // A refusal on the second base leaves the first as it was once released.
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "L\xe9" "a" "g-730-" "PC2\r\n"));
  EXPECT_TRUE(TakeAdminLock(a_));
  EXPECT_FALSE(TakeAdminLock(b_));
  EXPECT_TRUE(ReleaseAdminLock());
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray());
}

TEST_F(AdminLock, ALineLeftByThisComputersInterruptedRunIsClearedWhenAsked) {
  ASSERT_TRUE(WriteBytes(UsersFile(a_), "Xxrx-094-MllrBlvgl\r\n"));  // no holder recorded
  Dialogs().QueueAnswer(mrYes);
  ClearStaleAdminLock(a_);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("auteur inconnu"));
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray());
}

// A reservation whose holder is gone (here: another computer that has not
// renewed it for ten minutes) is cleared without a question, said to the
// administrator and journalled.
TEST_F(AdminLock, AReservationWhoseHolderIsGoneIsClearedWithoutAQuestion) {
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
  const QString holder = b_ + "/NetDir/AdminVocaris.jlk";
  ASSERT_TRUE(WriteBytes(holder, "SERVEUR\r\nmarie\r\n2026-12-13T09:00:00\r\nSERVEUR/42/1\r\n"));
  {
    QFile f(holder);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
  }
  ClearStaleAdminLock(b_);
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_FALSE(Dialogs().Shown()[0].buttons & DialogButton::Yes);  // told, not asked
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("s'est arrêtée avant sa fin")) << Dialogs().Shown()[0].text.toStdString();
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains(QDir::toNativeSeparators(b_)));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray());
  const QString journal = DecodeJournal(FileBytes(AdminJournalPath()));
  EXPECT_TRUE(journal.contains("son auteur n'est plus là")) << journal.toStdString();
  EXPECT_TRUE(journal.contains("SERVEUR / marie")) << journal.toStdString();
  // This run's own reservation is renewed while it lasts.
  SetSessionTimingForTesting(50, 600);
  ASSERT_TRUE(TakeAdminLock(b_));
  {
    QFile f(holder);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QFileInfo(holder).lastModified().secsTo(QDateTime::currentDateTime()) < 5; }, 30000));
  EXPECT_TRUE(ReleaseAdminLock());
  SetSessionTimingForTesting(0, 0);
}

// Another account of the group plants links to a file of its victim's at
// the reservation's two files and at the journal: reserving, releasing,
// clearing a stale reservation and the journal's entries and emptying
// replace the links or refuse them, and never write through them.
TEST_F(AdminLock, LinksPlantedAtTheReservationAndTheJournalAreNeverWrittenThrough) {
  const QString outside = TestRoot() + "/victim.txt";
  ASSERT_TRUE(WriteBytes(outside, "the victim's own notes\n"));
  const QByteArray native = QFile::encodeName(outside);
  auto plant = [&](const QString& at) {
    QFile::remove(at);
    ASSERT_EQ(::symlink(native.constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
  };
  const QString holder = b_ + "/NetDir/AdminVocaris.jlk";
  // A link at the active-users file is refused (it may stand for pupils'
  // lines), one at the holder file replaced.
  plant(UsersFile(b_));
  plant(holder);
  EXPECT_FALSE(TakeAdminLock(b_));
  EXPECT_TRUE(QFileInfo(UsersFile(b_)).isSymLink());
  ASSERT_TRUE(QFile::remove(UsersFile(b_)));
  ASSERT_TRUE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
  EXPECT_TRUE(ReleaseAdminLock());

  // A reservation left by a gone holder, cleared and journalled through links.
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
  plant(holder);
  {
    QFile f(UsersFile(b_));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
  }
  QDir().mkpath(QFileInfo(AdminJournalPath()).absolutePath());
  plant(AdminJournalPath());
  Dialogs().QueueAnswer(mrOk);
  ClearStaleAdminLock(b_);
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray());
  EXPECT_FALSE(AppendJournalEntry({"an operation"}));
  {
    TForm_Log log;
    EXPECT_FALSE(log.LoadJournal());
    Dialogs().QueueAnswer(mrYes);
    log.EmptyJournal();  // a new journal takes the link's place
  }
  EXPECT_TRUE(QFileInfo(AdminJournalPath()).isFile() && !QFileInfo(AdminJournalPath()).isSymLink());
  EXPECT_EQ(FileBytes(outside), QByteArray("the victim's own notes\n"));
}

// The administration's refusal while pupils' lines stand, word for word.
QString BusyText(const QStringList& users) {
  QString text = QString("La base de Vocaris est en cours d'utilisation\rNombre d'utilisateurS connectés :   %1\r")
                     .arg(users.size());
  for (const QString& user : users)
    text += "\rUtilisateur : " + user.section('@', 0, 0) + "\rOrdinateur : " + user.section('@', 1) + "\r";
  return text + "\r\rPar mesure de sécutité la base ne doit pas être utilisée\rpendant les opérations "
                "d'administration.\rVeuillez désactiver ces utilisateurs pendant la maintenance.";
}

// The training program installed beside the administration: the test
// program that plays its part, under its name in the program folder.
QString InstalledVocaris() {
  const QString program = TestProgramFolder() + "/Vocaris";
  QDir().mkpath(TestProgramFolder());
  if (!QFileInfo::exists(program)) QFile::link(BuildBinFolder() + "/admin_crash_probe", program);
  return program;
}

// A pupil's Vocaris on this computer: a process of its own, started under
// the training program's name, that runs the program's own session and
// login code on the base ("ready" once its line is in, "reserved" when the
// reservation refused it), and lives until killed.
class TPupilVocaris {
public:
  ~TPupilVocaris() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(60000);
    }
  }
  // What it said once its login is through or refused. It runs the
  // training program as installed beside the administration (the program
  // folder), as the test's account or through `setpriv` with `account`,
  // or through the command `launcher` (the program and its arguments
  // following).
  QByteArray Start(const QString& base, const QString& name, bool readOnly = false, const QStringList& account = {},
                   const QStringList& launcher = {}) {
    const QString program = InstalledVocaris();
    QStringList args{"pupil", base, name};
    if (readOnly) args << "readonly";
    if (!launcher.isEmpty()) process_.start(launcher[0], launcher.mid(1) + QStringList{program} + args);
    else if (account.isEmpty()) process_.start(program, args);
    else process_.start("setpriv", account + QStringList{"--", program} + args);
    if (!process_.waitForStarted(60000)) return QByteArray();
    QByteArray out;
    (void)QTest::qWaitFor([&] {
      process_.waitForReadyRead(100);
      out += process_.readAllStandardOutput();
      return out.contains("ready") || out.contains("reserved") || process_.state() == QProcess::NotRunning;
    }, 120000);
    return out + process_.readAllStandardOutput();  // what came as it ended
  }
  qint64 Pid() const { return process_.processId(); }
  bool Kill() {
    ::kill(pid_t(process_.processId()), SIGKILL);
    return process_.waitForFinished(60000);
  }
  QProcess& Process() { return process_; }

private:
  QProcess process_;
};

// A pupil logged in on this computer through the training program's own
// code, in a process of its own, which is then killed as a crash or a power
// cut ends it: while it runs its line bars the administration (said in the
// busy message, and that Vocaris is open here); once it is gone the
// line is cleared, said and journalled, and the reservation is taken.
TEST_F(AdminLock, AKilledPupilsLineOfThisComputerIsClearedAndSaid) {
  TPupilVocaris pupil;
  const QByteArray out = pupil.Start(b_, "L\u00e9a");
  ASSERT_TRUE(out.contains("ready")) << pupil.Process().readAllStandardError().toStdString();
  ASSERT_EQ(FileBytes(UsersFile(b_)), QByteArray("L\xe9" "ag-730-ADMINPC\r\n"));

  EXPECT_FALSE(TakeAdminLock(b_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  const QString refusal = Dialogs().Shown()[0].text;
  EXPECT_TRUE(refusal.startsWith(BusyText({"Léa@ADMINPC"}))) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains("Vocaris est ouvert sur : ADMINPC (cet ordinateur)")) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains(QString("Vocaris (ADMINPC), compte root, processus %1\r").arg(pupil.Pid())))
      << refusal.toStdString();
  EXPECT_TRUE(refusal.contains(QString("(commande : kill %1)").arg(pupil.Pid()))) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains("la ligne de son élève est retirée d'ici")) << refusal.toStdString();
  EXPECT_FALSE(Dialogs().Shown()[0].buttons & DialogButton::Yes);  // nothing to clear while it runs
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("L\xe9" "ag-730-ADMINPC\r\n"));

  ASSERT_TRUE(pupil.Kill());
  Dialogs().Clear();
  ASSERT_TRUE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  const QString said = Dialogs().Shown()[0].text;
  EXPECT_TRUE(said.contains("sans fermer la session de : Léa sur ADMINPC") && said.contains("a été retirée"))
      << said.toStdString();
  EXPECT_FALSE(Dialogs().Shown()[0].buttons & DialogButton::Yes);  // told, not asked
  const QString journal = DecodeJournal(FileBytes(AdminJournalPath()));
  EXPECT_TRUE(journal.contains("Utilisateur : Léa / Ordinateur : ADMINPC")) << journal.toStdString();
  EXPECT_TRUE(ReleaseAdminLock());
}

// A pupil's Vocaris of this computer still runs while its record says
// nothing (it found the base read-only, which kept earlier versions from
// writing one), is gone (another account of the group deleted it) or is an
// old-dated copy put in its place: its line is kept, the reservation and
// the replacement of the base refused naming it; another computer's line
// is never lost. Once that Vocaris is killed its line is cleared and said.
TEST_F(AdminLock, ARunningPupilsLineIsKeptWhateverBecameOfItsRecord) {
  std::unique_ptr<TBaseSession> pc2 = SessionFromAnotherComputer("PC2", b_);
  const struct {
    const char* name;
    bool readOnly;
    std::function<void(const QString& record)> change;
  } forms[] = {
      {"base read-only at its start", true, [](const QString&) {}},
      {"its record deleted", false, [](const QString& record) { ASSERT_TRUE(QFile::remove(record)); }},
      {"its record replaced by an old-dated copy", false,
       [](const QString& record) {
         const QByteArray copy = FileBytes(record);
         ASSERT_TRUE(QFile::remove(record));
         ASSERT_TRUE(WriteBytes(record, copy));
         QFile f(record);
         ASSERT_TRUE(f.open(QIODevice::Append));
         ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
       }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    ASSERT_TRUE(WriteBytes(UsersFile(b_), "Tomg-730-PC2\r\n"));
    TPupilVocaris pupil;
    ASSERT_TRUE(pupil.Start(b_, "L\u00e9a", form.readOnly).contains("ready"));
    const QByteArray both = "Tomg-730-PC2\r\nL\xe9" "ag-730-ADMINPC\r\n";
    ASSERT_EQ(FileBytes(UsersFile(b_)), both);
    const QString record = b_ + "/NetDir/Session_ADMINPC_" + QString::number(pupil.Pid()) + ".jlk";
    ASSERT_TRUE(QFile::exists(record));  // written on a read-only base too
    form.change(record);

    Dialogs().Clear();
    EXPECT_FALSE(TakeAdminLock(b_));
    ASSERT_EQ(Dialogs().Shown().size(), 1);
    const QString refusal = Dialogs().Shown()[0].text;
    EXPECT_TRUE(refusal.startsWith(BusyText({"Tom@PC2", "Léa@ADMINPC"}))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("Vocaris est ouvert sur : PC2, ADMINPC (cet ordinateur)")) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("s'est arrêté")) << refusal.toStdString();
    EXPECT_FALSE(Dialogs().Shown()[0].buttons & DialogButton::Yes);
    EXPECT_EQ(FileBytes(UsersFile(b_)), both);

    // The restore's and the move's gate, which reads the records, sees it too.
    Dialogs().Clear();
    EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "?"));
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("Vocaris (ADMINPC)")) << Dialogs().ShownTexts()[0].toStdString();

    ASSERT_TRUE(pupil.Kill());
    Dialogs().Clear();
    EXPECT_FALSE(TakeAdminLock(b_));  // PC2's Vocaris still runs
    ASSERT_EQ(Dialogs().Shown().size(), 1);
    const QString said = Dialogs().Shown()[0].text;
    EXPECT_TRUE(said.startsWith(BusyText({"Tom@PC2"}))) << said.toStdString();
    EXPECT_TRUE(said.contains("sans fermer la session de : Léa sur ADMINPC")) << said.toStdString();
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Tomg-730-PC2\r\n"));
    EXPECT_EQ(AdminLockDepth(), 0);
  }
}

// Where this run may not look at every process of the computer (a Vocaris
// whose open files cannot be listed, a walk over the processes cut short by
// its bound), a line of this computer without a live record is not taken as
// gone: it is asked about in a box that says why the look was incomplete
// (naming the Vocaris not looked into) and what to do, and "No" keeps it.
TEST_F(AdminLock, ALineOfThisComputerIsAskedAboutWhenItsProcessesCannotAllBeSeen) {
  const QString proc = TestRoot() + "/proc";
  QDir().mkpath(proc + "/4242");
  ASSERT_TRUE(QFile::link(InstalledVocaris(), proc + "/4242/exe"));
  ASSERT_TRUE(WriteBytes(proc + "/4242/fd", ""));  // its open files cannot be listed
  for (int pid = 5000; pid < 5100; ++pid) ASSERT_TRUE(QDir().mkpath(proc + "/" + QString::number(pid) + "/fd"));
  const QByteArray line = "L\xe9" "ag-730-ADMINPC\r\n";
  ASSERT_TRUE(WriteBytes(UsersFile(b_), line));
  for (const bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "the walk's bound reached" : "a Vocaris not to be looked into");
    if (bounded) {
      ASSERT_TRUE(QDir(proc + "/4242").removeRecursively());
      SetProcessWalkBoundsForTesting(0, 50);
    }
    SetProcessFolderForTesting(proc);
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    const bool taken = TakeAdminLock(b_);
    SetProcessFolderForTesting(QString());
    SetProcessWalkBoundsForTesting(0, 0);
    EXPECT_FALSE(taken);
    ASSERT_EQ(Dialogs().Shown().size(), 1);
    const DialogRequest& box = Dialogs().Shown()[0];
    EXPECT_TRUE((box.buttons & DialogButton::Yes) && (box.buttons & DialogButton::DefaultNo));
    EXPECT_TRUE(box.text.endsWith("Voulez-vous retirer les lignes de : Léa sur ADMINPC ?")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Sur ADMINPC (cet ordinateur), aucun Vocaris n'a été vu avec la base ouverte, mais "
                                  "les programmes qui y tournent n'ont pas tous pu être examinés"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("ps -C Vocaris -o user,pid,args")) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("aucun Vocaris ne signale")) << box.text.toStdString();
    const QString named = "Vocaris (ADMINPC), compte root, processus 4242";
    EXPECT_EQ(box.text.contains(named), !bounded) << box.text.toStdString();
    EXPECT_EQ(box.text.contains("(commande : kill 4242)"), !bounded) << box.text.toStdString();
    EXPECT_EQ(box.text.contains("la recherche s'est arrêtée à sa limite"), bounded) << box.text.toStdString();
    EXPECT_EQ(FileBytes(UsersFile(b_)), line);
  }
}

// A pupil's Vocaris runs on this computer, its record deleted by another
// account of the group, while the look at the computer's programs is cut
// short by its bound (as a flood of other processes or files makes it):
// root is told that the look was incomplete before the question about her
// line, whose default is No; No keeps the line and takes nothing. Her line
// goes only on his Yes, and the replacement's question that follows says
// the same, its default No too.
TEST_F(AdminLock, OnAnIncompleteLookALivePupilsLineGoesOnlyOnTheAdministratorsInformedYes) {
  TPupilVocaris pupil;
  ASSERT_TRUE(pupil.Start(b_, "Anne").contains("ready"));
  const QByteArray line = "Anneg-730-ADMINPC\r\n";
  ASSERT_EQ(FileBytes(UsersFile(b_)), line);
  ASSERT_TRUE(QFile::remove(b_ + "/NetDir/Session_ADMINPC_" + QString::number(pupil.Pid()) + ".jlk"));
  SetProcessWalkBoundsForTesting(0, 1);
  const auto toldIncomplete = [](const DialogRequest& box) {
    return box.type == DialogType::Warning && (box.buttons & DialogButton::DefaultNo) &&
           box.text.contains("n'ont pas tous pu être examinés") && box.text.contains("la recherche s'est arrêtée");
  };
  Dialogs().QueueAnswer(mrNo);
  EXPECT_FALSE(TakeAdminLock(b_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_TRUE(toldIncomplete(Dialogs().Shown()[0])) << Dialogs().Shown()[0].text.toStdString();
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("retirez-la seulement si vous savez que ce Vocaris ne tourne plus"))
      << Dialogs().Shown()[0].text.toStdString();
  EXPECT_EQ(FileBytes(UsersFile(b_)), line);
  EXPECT_EQ(AdminLockDepth(), 0);

  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  EXPECT_TRUE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrNo);
  EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "Récupérer ?"));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  const DialogRequest& gate = Dialogs().Shown()[0];
  EXPECT_TRUE(toldIncomplete(gate)) << gate.text.toStdString();
  EXPECT_TRUE(gate.text.endsWith("\r\rRécupérer ?")) << gate.text.toStdString();
  SetProcessWalkBoundsForTesting(0, 0);
  // Within the usual bounds the gate sees her Vocaris.
  Dialogs().Clear();
  EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "Récupérer ?"));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(QString("Vocaris (ADMINPC), compte root, processus %1").arg(pupil.Pid())))
      << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(ReleaseAdminLock());
}

// The process numbers a box names ("…, processus 12, 13") and those its
// `kill` lines give.
QList<qint64> NumbersAfter(const QString& box, const QString& pattern) {
  QList<qint64> numbers;
  for (const QRegularExpressionMatch& m : QRegularExpression(pattern).globalMatch(box))
    for (const QString& n : m.captured(1).split(QRegularExpression("[, ]+"), Qt::SkipEmptyParts)) numbers << n.toLongLong();
  return numbers;
}
QList<qint64> NamedNumbers(const QString& box) { return NumbersAfter(box, "processus ([0-9][0-9, ]*)"); }
QList<qint64> KillNumbers(const QString& box) { return NumbersAfter(box, "kill ([0-9][0-9 ]*)\\)"); }

// A pupil's Vocaris on this computer runs in a mount namespace of its own
// (as a desktop session may be given), and an upgrade then replaces the
// installed program. Seen through its own view, it holds the base: her line
// is kept and she is named with her process, the restore's gate refusing
// too. Where its view hides the place the program lay, it is named as not
// looked at whole with its number, `ps` and `kill`, in the reservation's
// box and the gate's, with her record or without it (another account of
// the group deleted it: her line is then asked about, No the default); her
// line never goes unasked. The installed program bears a name of its own
// here, so that walks of other tests running meanwhile do not take it for
// theirs.
TEST_F(AdminLock, APupilsVocarisInMountsOfItsOwnAfterAnUpgradeIsNamedAndKeepsHerLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make mount namespaces";
  const QString folder = TestRoot() + "/installed";
  const QString installed = folder + "/vocaris-walk";
  const auto install = [&] {
    QDir().mkpath(folder);
    QFile::remove(installed);
    return QFile::copy(BuildBinFolder() + "/admin_crash_probe", installed) &&
           QFile::setPermissions(installed, QFile::permissions(installed) | QFileDevice::ExeOwner);
  };
  ASSERT_TRUE(install());
  QDir().mkpath(TestProgramFolder());
  QFile::remove(TestProgramFolder() + "/Vocaris");
  ASSERT_TRUE(QFile::link(installed, TestProgramFolder() + "/Vocaris"));
  const QByteArray line = "L\xe9" "ag-730-ADMINPC\r\n";
  const struct {
    const char* name;
    bool hidden;  // another file system mounted over the program's folder in her view
    bool recordDeleted;
  } cases[] = {{"her view as ours", false, false},
               {"her view hiding the program's folder", true, false},
               {"the same, her record deleted", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(install());
    TPupilVocaris pupil;
    const QByteArray said = pupil.Start(b_, "L\u00e9a", false, {}, {"unshare", "-m", "--propagation", "private"});
    if (pupil.Process().state() == QProcess::NotRunning)
      GTEST_SKIP() << "no mount namespace here: " << pupil.Process().readAllStandardError().toStdString();
    ASSERT_TRUE(said.contains("ready")) << said.toStdString();
    ASSERT_EQ(FileBytes(UsersFile(b_)), line);
    const QString pid = QString::number(pupil.Pid());
    if (c.hidden)
      ASSERT_EQ(QProcess::execute("nsenter", {"-t", pid, "-m", "mount", "-t", "tmpfs", "none", folder}), 0);
    if (c.recordDeleted) ASSERT_TRUE(QFile::remove(b_ + "/NetDir/Session_ADMINPC_" + pid + ".jlk"));
    ASSERT_TRUE(install());  // the upgrade

    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(TakeAdminLock(b_));
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "Restaurer ?"));
    ASSERT_EQ(Dialogs().Shown().size(), 2);
    EXPECT_EQ(FileBytes(UsersFile(b_)), line);
    for (const DialogRequest& box : Dialogs().Shown()) {
      EXPECT_FALSE(box.text.contains("s'est arrêté sur cet ordinateur")) << box.text.toStdString();
      EXPECT_TRUE(NamedNumbers(box.text).contains(pupil.Pid())) << box.text.toStdString();
      EXPECT_TRUE(KillNumbers(box.text).contains(pupil.Pid())) << box.text.toStdString();
      // Asked only where her process was not looked at whole and no record
      // says it runs, No the default.
      EXPECT_EQ(bool(box.buttons & DialogButton::Yes), c.recordDeleted) << box.text.toStdString();
      if (box.buttons & DialogButton::Yes) EXPECT_TRUE(box.buttons & DialogButton::DefaultNo);
      if (c.hidden) {
        EXPECT_TRUE(box.text.contains("le fichier de ces programmes a été remplacé")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("ps -C Vocaris")) << box.text.toStdString();
      } else {
        EXPECT_TRUE(box.text.contains("Vocaris (ADMINPC), compte root, processus " + pid)) << box.text.toStdString();
      }
    }
  }
}

// Twenty programs of the suite flooded with open files, so that the look at
// this computer's programs stops at its bound among them (a bound of
// entries stands for the flood: none of their files is looked at): one
// pupil's Vocaris on this base, with her record there or deleted by another
// account of the group, the others' on another base. Each box that judges
// her line says the look was incomplete and names every process not looked
// at whole with its number, hers among them; its `kill` line gives only
// numbers named above. Past forty such processes the rest are counted and
// said not looked at whole either, the `kill` line still naming none of
// them. Her line is never removed unasked.
TEST_F(AdminLock, AmongTwentyFloodedProgramsAPupilIsNamedWhateverBecameOfHerRecord) {
  std::vector<std::unique_ptr<TPupilVocaris>> others;
  QList<qint64> pids;
  for (int i = 0; i < 19; ++i) {
    others.push_back(std::make_unique<TPupilVocaris>());
    ASSERT_TRUE(others.back()->Start(a_, QString("Pupil%1").arg(i)).contains("ready"));
    pids << others.back()->Pid();
  }
  TPupilVocaris pupil;
  ASSERT_TRUE(pupil.Start(b_, "L\u00e9a").contains("ready"));
  pids << pupil.Pid();
  const QByteArray line = "L\xe9" "ag-730-ADMINPC\r\n";
  ASSERT_EQ(FileBytes(UsersFile(b_)), line);
  // The process folder as the walk sees it: these twenty, and processes of
  // the program that cannot be looked into.
  const QString proc = TestRoot() + "/proc";
  ASSERT_TRUE(QDir().mkpath(proc));
  for (const qint64 pid : pids) ASSERT_TRUE(QFile::link(QString("/proc/%1").arg(pid), proc + "/" + QString::number(pid)));
  const struct {
    const char* name;
    bool recordDeleted;
    int hidden;  // processes of the program whose open files cannot be listed
  } cases[] = {{"her record there", false, 0}, {"her record deleted", true, 0}, {"and 25 more processes", true, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.recordDeleted) QFile::remove(b_ + "/NetDir/Session_ADMINPC_" + QString::number(pupil.Pid()) + ".jlk");
    for (int pid = 90000; pid < 90000 + c.hidden; ++pid) {
      const QString at = proc + "/" + QString::number(pid);
      ASSERT_TRUE(QDir().mkpath(at));
      ASSERT_TRUE(QFile::link(InstalledVocaris(), at + "/exe"));
      ASSERT_TRUE(WriteBytes(at + "/fd", ""));
    }
    SetProcessFolderForTesting(proc);
    SetProcessWalkBoundsForTesting(0, int(pids.size()) + c.hidden);  // every process, none of their files
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(TakeAdminLock(b_));
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "Restaurer ?"));
    SetProcessFolderForTesting(QString());
    SetProcessWalkBoundsForTesting(0, 0);
    ASSERT_EQ(Dialogs().Shown().size(), 2);
    EXPECT_EQ(FileBytes(UsersFile(b_)), line);
    for (const DialogRequest& box : Dialogs().Shown()) {
      const QList<qint64> named = NamedNumbers(box.text);
      EXPECT_TRUE(box.text.contains("n'ont pas tous pu être examinés")) << box.text.toStdString();
      EXPECT_TRUE(box.text.contains("ps -C Vocaris")) << box.text.toStdString();
      EXPECT_FALSE(box.text.contains("… et")) << box.text.toStdString();
      EXPECT_FALSE(KillNumbers(box.text).isEmpty()) << box.text.toStdString();
      for (const qint64 pid : KillNumbers(box.text)) EXPECT_TRUE(named.contains(pid)) << pid;
      if (c.hidden == 0) {
        for (const qint64 pid : pids) EXPECT_TRUE(named.contains(pid)) << pid << "\n" << box.text.toStdString();
      } else {
        EXPECT_EQ(named.size(), 40) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString("– %1 autres processus de ces programmes n'ont pas été examinés en "
                                              "entier non plus").arg(pids.size() + c.hidden - 40)))
            << box.text.toStdString();
      }
      EXPECT_EQ(bool(box.buttons & DialogButton::Yes), c.recordDeleted) << box.text.toStdString();
      if (box.buttons & DialogButton::Yes) EXPECT_TRUE(box.buttons & DialogButton::DefaultNo);
    }
  }
}

// Processes that keep the base open on this computer, told by the file
// each runs and what it truly holds. A copy of another program named as the
// training program, run by an account of the base's group, or by an account
// outside it in namespaces of its own over an empty folder at the base's
// path, holds nothing off: the planted line of this computer goes (said),
// and the replacement's question is asked. The training program itself, of
// another account or reaching the base through a link, holds both off, each
// box naming its program, computer, account and process, and how to end it.
TEST_F(AdminLock, OnlyTheSuitesOwnProgramsHoldTheBaseOffEachNamedWithItsAccountAndProcess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run processes of other accounts";
  constexpr gid_t kGroup = 100;
  ::chmod(QFile::encodeName(TestRoot()).constData(), 0755);
  ASSERT_EQ(::chown(QFile::encodeName(b_).constData(), uid_t(-1), kGroup), 0);
  ASSERT_TRUE(TBaseFolder::Open(b_).ShareTree());
  ASSERT_TRUE(QFile::link(b_, TestRoot() + "/linked"));
  QDir().mkpath(TestRoot() + "/empty");
  // A copy of sleep bearing the training program's name.
  const QString impostor = TestRoot() + "/tools/Vocaris";
  QDir().mkpath(TestRoot() + "/tools");
  ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), impostor));
  ASSERT_TRUE(QFile::setPermissions(impostor, QFile::permissions(impostor) | QFileDevice::ExeOther | QFileDevice::ExeOwner));
  const QString nobody = QString::number(OtherAccount());
  const QString group = QString::number(kGroup);
  const QStringList member{"--reuid=" + nobody, "--regid=" + group, "--groups=" + group};
  const QStringList outsider{"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups"};
  const QString holdBase = "exec \"$1\" 600 < \"$0\"";
  const QString inNamespace = "mount --bind \"$2\" \"$0\" && " + holdBase;
  const QByteArray line = "L\xe9" "ag-730-ADMINPC\r\n";
  struct THolder {
    const char* name;
    QStringList command;  // a copy of another program; empty: the training program
    QStringList account;
    QString base;
    bool counted;
  } holders[] = {
      {"a renamed copy of sleep of a group member",
       QStringList{"setpriv"} + member + QStringList{"--", "sh", "-c", holdBase, b_, impostor}, {}, b_, false},
      {"the same of an account outside the group in its own namespaces",
       QStringList{"setpriv"} + outsider + QStringList{"--", "unshare", "-Urm", "sh", "-c", inNamespace, b_, impostor, TestRoot() + "/empty"},
       {}, b_, false},
      {"the training program of another account", {}, member, b_, true},
      {"the training program through a link", {}, {}, TestRoot() + "/linked", true},
  };
  for (const THolder& h : holders) {
    SCOPED_TRACE(h.name);
    TPupilVocaris real;
    QProcess copy;
    qint64 pid = 0;
    if (h.command.isEmpty()) {
      ASSERT_TRUE(real.Start(h.base, "L\u00e9a", false, h.account).contains("ready"))
          << real.Process().readAllStandardError().toStdString();
      pid = real.Pid();
    } else {
      copy.start(h.command[0], h.command.mid(1));
      ASSERT_TRUE(copy.waitForStarted(30000));
      pid = copy.processId();
      // Held once the copy runs in place of the tools that start it.
      const bool runs = QTest::qWaitFor([&] {
        return copy.state() == QProcess::NotRunning ||
               QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == impostor;
      }, 30000);
      if (copy.state() == QProcess::NotRunning) {
        printf("not tried, %s: %s\n", h.name, copy.readAllStandardError().constData());
        continue;
      }
      ASSERT_TRUE(runs);
      ASSERT_TRUE(WriteBytes(UsersFile(b_), line));
    }
    for (const uint8_t language : {0, 1}) {
      AdminLanguageSetting = language;
      if (!h.counted) ASSERT_TRUE(WriteBytes(UsersFile(b_), line));
      Dialogs().Clear();
      EXPECT_EQ(TakeAdminLock(b_), !h.counted);
      if (h.counted) {
        // The pupil leaves; the program waits at its login window.
        ASSERT_EQ(FileBytes(UsersFile(b_)), line);
        ASSERT_TRUE(WriteBytes(UsersFile(b_), ""));
        ASSERT_TRUE(TakeAdminLock(b_));
      }
      // The gate of a restore or a move, under the reservation.
      Dialogs().QueueAnswer(mrNo);
      EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, AdminText("Remplacer la base ?", "Replace the database?")));
      EXPECT_TRUE(ReleaseAdminLock());
      const QStringList boxes = Dialogs().ShownTexts();
      ASSERT_EQ(boxes.size(), 2);
      printf("--- %s (%s)\n%s\n---\n%s\n", h.name, language ? "English" : "French",
             qPrintable(QString(boxes[0]).replace('\r', '\n')), qPrintable(QString(boxes[1]).replace('\r', '\n')));
      const QString named = AdminText("Vocaris (ADMINPC), compte %1, processus %2", "Vocaris (ADMINPC), account %1, process %2")
                                .arg(h.account.isEmpty() ? "root" : "nobody")
                                .arg(pid);
      // What `kill` does to it, said as it is: it ends as at a logout.
      const QString kill = AdminText("(commande : kill %1) : cela lui demande de s'arrêter comme à une déconnexion ; "
                                     "Vocaris enregistre la session ouverte de son élève, ou la garde jusqu'à son "
                                     "prochain démarrage.",
                                     "(command: kill %1): that asks it to end as at a logout; Vocaris stores its "
                                     "pupil's open session, or keeps it until its next start.")
                               .arg(pid);
      if (h.counted) {
        EXPECT_TRUE(boxes[0].contains(named + "\r") && boxes[0].contains(kill)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[1].contains(named) && boxes[1].contains(kill)) << boxes[1].toStdString();
        for (const QString& box : boxes)
          EXPECT_FALSE(box.contains(AdminText("ce qu'il n'a pas enregistré", "what it has not saved"))) << box.toStdString();
        EXPECT_TRUE(boxes[1].contains(AdminText("Aucun élève n'est connecté à Vocaris", "No pupil is logged in to Vocaris")))
            << boxes[1].toStdString();
        ASSERT_TRUE(WriteBytes(UsersFile(b_), line));
      } else {
        EXPECT_TRUE(boxes[0].contains(AdminText("sans fermer la session de : Léa sur ADMINPC",
                                                "without closing the session of: Léa on ADMINPC")))
            << boxes[0].toStdString();
        EXPECT_EQ(boxes[1], AdminText("Remplacer la base ?", "Replace the database?"));
        EXPECT_FALSE(boxes[1].contains(QString::number(pid)));
      }
    }
    AdminLanguageSetting = 0;
    if (!h.command.isEmpty()) {
      copy.kill();
      copy.waitForFinished(30000);
    }
  }
}

// A pupil's login lands just after the base was judged free and reserved:
// her Vocaris's line is refused under the file's claim, the reservation
// stands alone. A line that stands beside the reservation all the same (an
// earlier version's) outlives the release, which removes only its own.
TEST_F(AdminLock, ALoginStraddlingTheReservationIsRefusedAndTheReleaseRemovesItsOwnLineOnly) {
  ASSERT_TRUE(TakeAdminLock(b_));
  TPupilVocaris pupil;
  const QByteArray said = pupil.Start(b_, "L\u00e9a");
  EXPECT_TRUE(said.contains("reserved")) << said.toStdString() << pupil.Process().readAllStandardError().toStdString();
  ASSERT_TRUE(pupil.Process().state() == QProcess::NotRunning || pupil.Process().waitForFinished(60000));
  EXPECT_EQ(pupil.Process().exitCode(), 4);
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));

  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\nTomg-730-PC2\r\n"));
  EXPECT_TRUE(ReleaseAdminLock());
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Tomg-730-PC2\r\n"));
}

// An active-users file that cannot be read whole may list pupils who are
// logged in: the reservation is refused with a word naming it and why, and
// neither it nor a login replaces the file.
TEST_F(AdminLock, AnActiveUsersFileThatCannotBeReadWholeIsRefusedAndNeverReplaced) {
  QByteArray large;
  for (int i = 0; large.size() <= (1 << 20); ++i) large += "Pupil" + QByteArray::number(i) + "g-730-PC2\r\n";
  const struct {
    const char* name;
    std::function<void(const QString&)> plant;
    const char* cause;
  } cases[] = {
      {"over 1 MiB", [&](const QString& at) { ASSERT_TRUE(WriteBytes(at, large)); }, "Il dépasse 1 Mo."},
      {"a folder", [](const QString& at) { ASSERT_TRUE(QDir().mkpath(at)); }, "Ce n'est pas un fichier ordinaire"},
      {"a link", [](const QString& at) { ASSERT_TRUE(QFile::link(TestRoot() + "/victim.txt", at)); },
       "Ce n'est pas un fichier ordinaire"},
  };
  ASSERT_TRUE(WriteBytes(TestRoot() + "/victim.txt", "Tomg-730-PC2\r\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString at = UsersFile(b_);
    QFile::remove(at);
    QDir(at).removeRecursively();
    c.plant(at);
    Dialogs().Clear();
    EXPECT_FALSE(TakeAdminLock(b_));
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString said = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(said.contains("ne peut pas être lu en entier") && said.contains(QDir::toNativeSeparators(at)) &&
                said.contains(QString::fromUtf8(c.cause)))
        << said.toStdString();
    EXPECT_EQ(AdminLockDepth(), 0);
    SetLockBaseDir(b_);
    EXPECT_FALSE(AddActiveUser("Léa"));
    SetLockBaseDir(QString());
    if (qstrcmp(c.name, "over 1 MiB") == 0) EXPECT_EQ(FileBytes(at), large);
    else if (qstrcmp(c.name, "a folder") == 0) EXPECT_TRUE(QFileInfo(at).isDir());
    else EXPECT_TRUE(QFileInfo(at).isSymLink());
    EXPECT_EQ(FileBytes(TestRoot() + "/victim.txt"), QByteArray("Tomg-730-PC2\r\n"));
  }
}

// Lines planted with control characters (an escape sequence, a lone
// carriage return, which the boxes take for a line break) are shown with
// those characters made visible, in the box, its question and the journal;
// the lines removed are the planted ones, byte for byte.
TEST_F(AdminLock, PlantedControlCharactersAreShownVisibly) {
  const QByteArray planted = "Eve\x1b[2Jg-730-PC2\r\nBo\rbg-730-PC3\r\n";
  ASSERT_TRUE(WriteBytes(UsersFile(b_), planted));
  Dialogs().QueueAnswer(mrNo);
  EXPECT_FALSE(TakeAdminLock(b_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  const QString box = Dialogs().Shown()[0].text;
  EXPECT_TRUE(box.startsWith(BusyText({"Eve^[[2J@PC2", "Bo^Mb@PC3"}))) << box.toStdString();
  EXPECT_TRUE(box.endsWith("Voulez-vous retirer les lignes de : Eve^[[2J sur PC2, Bo^Mb sur PC3 ?")) << box.toStdString();
  EXPECT_FALSE(box.contains(QChar(0x1b)));
  EXPECT_EQ(FileBytes(UsersFile(b_)), planted);

  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  ASSERT_TRUE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
  const QString journal = DecodeJournal(FileBytes(AdminJournalPath()));
  EXPECT_TRUE(journal.contains("Utilisateur : Eve^[[2J / Ordinateur : PC2")) << journal.toStdString();
  EXPECT_TRUE(journal.contains("Utilisateur : Bo^Mb / Ordinateur : PC3")) << journal.toStdString();
  EXPECT_TRUE(ReleaseAdminLock());
}

// Lines of other computers: one whose Vocaris still reports itself (PC2)
// is named as open; one whose Vocaris does not (PC3: switched off) is named
// with its way out and a question. "No" changes nothing; "Yes" removes only
// that line, journalled, and the base is still refused for PC2's pupil;
// once PC2's Vocaris is gone as well, its line goes the same way and the
// reservation is taken. The busy message keeps its words in both
// languages; what follows it is in the administrator's.
TEST_F(AdminLock, AnotherComputersLeftLineIsNamedWithItsWayOutAndClearedWhenAgreed) {
  std::unique_ptr<TBaseSession> pc2 = SessionFromAnotherComputer("PC2", b_);
  const QByteArray both = "Tomg-730-PC2\r\nL\xe9" "ag-730-PC3\r\n";
  ASSERT_TRUE(WriteBytes(UsersFile(b_), both));
  const struct {
    uint8_t language;
    const char* open;
    const char* question;
  } languages[] = {{0, "Vocaris est ouvert sur : PC2.", "Voulez-vous retirer les lignes de : Léa sur PC3 ?"},
                   {1, "Vocaris is open on: PC2.", "Do you want to remove the lines of: Léa on PC3?"}};
  for (const auto& l : languages) {
    AdminLanguageSetting = l.language;
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(TakeAdminLock(b_));
    ASSERT_EQ(Dialogs().Shown().size(), 1);
    const DialogRequest& box = Dialogs().Shown()[0];
    EXPECT_TRUE(box.text.startsWith(BusyText({"Tom@PC2", "Léa@PC3"}))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromUtf8(l.open))) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QString::fromUtf8(l.question))) << box.text.toStdString();
    EXPECT_TRUE((box.buttons & DialogButton::Yes) && (box.buttons & DialogButton::DefaultNo));
    EXPECT_EQ(FileBytes(UsersFile(b_)), both);
  }
  AdminLanguageSetting = 0;

  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  EXPECT_FALSE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Tomg-730-PC2\r\n"));
  ASSERT_EQ(Dialogs().Shown().size(), 2);
  EXPECT_TRUE(Dialogs().Shown()[1].text.startsWith(BusyText({"Tom@PC2"}))) << Dialogs().Shown()[1].text.toStdString();
  EXPECT_FALSE(Dialogs().Shown()[1].buttons & DialogButton::Yes);
  const QString journal = DecodeJournal(FileBytes(AdminJournalPath()));
  EXPECT_TRUE(journal.contains("Utilisateur : Léa / Ordinateur : PC3")) << journal.toStdString();
  EXPECT_FALSE(journal.contains("Ordinateur : PC2")) << journal.toStdString();

  pc2.reset();  // PC2's Vocaris ends without removing its pupil's line
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  EXPECT_TRUE(TakeAdminLock(b_));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
  EXPECT_TRUE(ReleaseAdminLock());
}

// An operation of this computer killed while it held the base's
// reservation: the next one clears it (said, journalled) and goes ahead,
// rather than call it held by "ADMINPC / root". While a claim of the file
// by another computer still stands, the refusal says to try again shortly.
TEST_F(AdminLock, AReservationOfAKilledOperationHereIsClearedAndTheNextGoesAhead) {
  QProcess ended;
  ended.start("true");
  ASSERT_TRUE(ended.waitForFinished(60000));
  const QByteArray holder = "ADMINPC\r\nroot\r\n2026-12-13T09:00:00\r\nADMINPC/" +
                            QByteArray::number(ended.processId()) + "/1\r\n";
  for (const bool claimLeft : {true, false}) {
    SCOPED_TRACE(claimLeft ? "claim left" : "no claim");
    ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
    ASSERT_TRUE(WriteBytes(b_ + "/NetDir/AdminVocaris.jlk", holder));
    if (claimLeft) ASSERT_TRUE(WriteBytes(UsersFile(b_) + ".claim", "PC2/4242/0/0/boot/1"));
    Dialogs().Clear();
    const bool taken = TakeAdminLock(b_);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << Dialogs().ShownTexts().join("\n").toStdString();
    const QString said = Dialogs().ShownTexts()[0];
    EXPECT_FALSE(said.contains("réservée par une autre")) << said.toStdString();
    if (claimLeft) {
      EXPECT_FALSE(taken);
      EXPECT_TRUE(said.contains("Réessayez dans quelques secondes")) << said.toStdString();
      QFile::remove(UsersFile(b_) + ".claim");
      continue;
    }
    ASSERT_TRUE(taken);
    EXPECT_TRUE(said.contains("s'est arrêtée avant sa fin")) << said.toStdString();
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
    EXPECT_EQ(AdminLockDepth(), 1);
    EXPECT_TRUE(ReleaseAdminLock());
  }
}

// Claims planted beside the active-users file by any account of the group
// (naming pid 1, a `sleep`, empty or malformed fields, or this very program
// in another account's file) hold nothing: the reservation goes through at
// once, with no word said.
TEST_F(AdminLock, PlantedClaimsNamingNoLiveProgramOfTheSuiteDoNotKeepTheReservationOut) {
  QProcess sleeper;
  sleeper.start("sleep", {"600"});
  ASSERT_TRUE(sleeper.waitForStarted());
  const QByteArray boot = BootId().toLatin1();
  const auto start = [](qint64 pid) { return QByteArray::number(ProcessStartTicks(pid).value_or(0)); };
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  const QByteArray sleeping = QByteArray::number(sleeper.processId());
  const QByteArray here = ComputerName().toLatin1();
  const struct {
    const char* name;
    QByteArray mark;
    bool otherAccount;
  } planted[] = {
      {"pid 1, boot and start empty", here + "/1/0/0//", false},
      {"pid 1, its true start", here + "/1/0/0/" + boot + "/" + start(1), false},
      {"a live sleep, its true start", here + "/" + sleeping + "/0/0/" + boot + "/" + start(sleeper.processId()), false},
      {"a live sleep, boot and start empty", here + "/" + sleeping + "/0/0//", false},
      {"a pid that is no number", here + "/pid/0/0/" + boot + "/1", false},
      {"a computer name with a blank", "ADMIN PC/" + self + "/0/0/" + boot + "/" + start(::getpid()), false},
      {"another account's file naming this program", here + "/" + self + "/0/0/" + boot + "/" + start(::getpid()), true},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.name);
    if (p.otherAccount && ::geteuid() != 0) continue;  // only root gives a file to another account
    const QString claim = UsersFile(b_) + ".claim";
    ASSERT_TRUE(WriteBytes(claim, p.mark));
    if (p.otherAccount) ASSERT_EQ(::chown(QFile::encodeName(claim).constData(), 12345, gid_t(-1)), 0);
    Dialogs().Clear();
    EXPECT_TRUE(TakeAdminLock(b_));
    EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));
    EXPECT_TRUE(ReleaseAdminLock());
    EXPECT_FALSE(QFileInfo::exists(claim));
  }
  sleeper.kill();
  sleeper.waitForFinished();
}

// Computers switched off leave their session records: thousands of them.
// Those of runs that are gone are cleared as they are read; a refusal names
// a few of the live ones and counts the rest, rather than one line each.
TEST_F(AdminLock, ARefusalNamesAFewOpenProgramsAndCountsTheRest) {
  // Live for a minute: writing 3,500 records takes seconds on a slow machine.
  SetSessionTimingForTesting(50, 60000);
  const QString netDir = b_ + "/NetDir/";
  const int live = 3000, gone = 500;
  for (int i = 0; i < live + gone; ++i) {
    const QString computer = QString("PC%1").arg(i, 4, 10, QChar('0'));
    const QString file = netDir + "Session_" + computer + "_7.jlk";
    ASSERT_TRUE(WriteBytes(file, ("Vocaris\r\n" + computer + "\r\nu\r\n7\r\n").toLatin1()));
    if (i >= live) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
    }
  }
  EXPECT_FALSE(AdminBaseFreeAndConfirmed({b_}, "?"));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  const QString said = Dialogs().ShownTexts()[0];
  EXPECT_TRUE(said.contains("Vocaris (PC0000)\rVocaris (PC0001)\rVocaris (PC0002)\rVocaris (PC0003)\r"
                            "Vocaris (PC0004)\r… et " + QLocale(QLocale::French).toString(live - 5) + " autres\r"))
      << said.toStdString();
  EXPECT_LT(said.count('\r'), 20);
  EXPECT_EQ(QDir(netDir).entryList({"Session_*"}).size(), live);
  SetSessionTimingForTesting(0, 0);
}

}  // namespace
}  // namespace vocaris::testing
