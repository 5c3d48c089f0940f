#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/date_time.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace vocaris {
namespace {

// A base folder with its three sub-folders and two (empty) database files.
QString MakeBase(const QString& folder) {
  for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(folder + "/" + sub);
  for (const char* file : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
    QFile f(folder + "/" + file);
    f.open(QIODevice::WriteOnly);
  }
  return folder;
}

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Plays another computer sharing the base.
void BeComputer(const char* name) {
  qputenv("VOCARIS_COMPUTER_NAME", name);
  ReadComputerName();
}

class Locks : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = MakeBase(testing::TestBaseFolder());
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", base_);
    BeComputer("PC1");
    SetLockWaitLimitMs(300);
  }
  void TearDown() override { ClearComputerName(); }
  QString Net(const QString& file) const { return base_ + "/NetDir/" + file; }
  QString base_;
};

TEST_F(Locks, ClaimAndReleaseWriteTheExactBytes) {
  ASSERT_TRUE(TakeLockFile(kSeriesLock));
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC1"));
  ReleaseLockFile(kSeriesLock);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("free\r\n"));

  // The users lock goes through its ticket.
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  EXPECT_EQ(Bytes(Net("CTVcusersdb.jlk")), QByteArray("PC1"));
  EXPECT_EQ(Bytes(Net("Vcusersdb.jlk")), QByteArray("ljqzn31\r\nPC1"));

  // The results lock's name ends in a blank; the file has none.
  ASSERT_TRUE(TakeLockFile(kResultsLock));
  EXPECT_EQ(Bytes(Net("Vcdata1db.jlk")), QByteArray("ljqzn31\r\nPC1"));
  EXPECT_FALSE(QFile::exists(Net("Vcdata1db.jlk ")));
  EXPECT_FALSE(QFile::exists(Net("Vcdata1db.jlk.claim")));
}

TEST_F(Locks, AClaimOfAComputerThatHoldsItWritesNothing) {
  Write(Net("Vcpattedb.jlk"), "anything\r\nPC1");
  ASSERT_TRUE(TakeLockFile(kPatternsLock));
  EXPECT_EQ(Bytes(Net("Vcpattedb.jlk")), QByteArray("anything\r\nPC1"));
}

TEST_F(Locks, ALockHeldElsewhereIsWaitedForThenGivenUpWithoutWriting) {
  Write(Net("Vcshemadb.jlk"), "ljqzn31\r\nPC2");
  EXPECT_TRUE(IsLockFileHeldElsewhere(kSchemaLock));
  testing::Dialogs().QueueAnswer(mrRetry);   // wait once more
  testing::Dialogs().QueueAnswer(mrCancel);  // then give up
  EXPECT_FALSE(TakeLockFile(kSchemaLock));
  EXPECT_EQ(Bytes(Net("Vcshemadb.jlk")), QByteArray("ljqzn31\r\nPC2"));
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_TRUE(shown[0].contains("PC2"));  // who holds it
  EXPECT_EQ(shown[2], ShellMessageText(6002));

  // Our name in another letter case: not ours for a claim, ours for a release.
  Write(Net("Vcshemadb.jlk"), "ljqzn31\r\npc1");
  EXPECT_TRUE(IsLockFileHeldElsewhere(kSchemaLock));
  ReleaseLockFile(kSchemaLock);
  EXPECT_EQ(Bytes(Net("Vcshemadb.jlk")), QByteArray("free\r\n"));
}

TEST_F(Locks, ReleasesLeaveOtherComputersLocksAlone) {
  Write(Net("Vcseriedb.jlk"), "ljqzn31\r\nPC2");
  ReleaseLockFile(kSeriesLock);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC2"));
  Write(Net("Vcusersdb.jlk"), "free\r\n");
  Write(Net("Vcdata1db.jlk"), "ljqzn31\r\nPC1");
  Write(Net("Vcpattedb.jlk"), "ljqzn31\r\nPC2");
  ReleaseAllLockFiles();  // what a start after a crash does
  EXPECT_EQ(Bytes(Net("Vcusersdb.jlk")), QByteArray("free\r\n"));
  EXPECT_EQ(Bytes(Net("Vcdata1db.jlk")), QByteArray("free\r\n"));
  EXPECT_EQ(Bytes(Net("Vcpattedb.jlk")), QByteArray("ljqzn31\r\nPC2"));
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC2"));
  EXPECT_FALSE(QFile::exists(Net("Vcshemadb.jlk")));
}

TEST_F(Locks, TwoComputersTakeTurns) {
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  BeComputer("PC2");
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_FALSE(TakeLockFile(kUsersLock));
  EXPECT_EQ(Bytes(Net("Vcusersdb.jlk")), QByteArray("ljqzn31\r\nPC1"));
  BeComputer("PC1");
  ReleaseLockFile(kUsersLock);
  BeComputer("PC2");
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  EXPECT_EQ(Bytes(Net("Vcusersdb.jlk")), QByteArray("ljqzn31\r\nPC2"));
  EXPECT_EQ(Bytes(Net("CTVcusersdb.jlk")), QByteArray("PC2"));
}

TEST_F(Locks, TwoProcessesNeverHoldTheSameLockTogether) {
  // Each process adds one to a counter file inside its lock, thousands of
  // times, by plain read and rewrite: a single overlap would lose a count.
  const QString counters = testing::TestRoot();
  Write(counters + "/users", "0");
  Write(counters + "/series", "0");
  const int rounds = 1500;
  QList<QProcess*> racers;
  for (const char* computer : {"RACER1", "RACER2"}) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOCARIS_COMPUTER_NAME", computer);
    p->setProcessEnvironment(env);
    p->start(::vocaris::testing::BuildBinFolder() + "/lock_racer", {counters, QString::number(rounds)});
    racers << p;
  }
  for (QProcess* p : racers) {
    ASSERT_TRUE(p->waitForFinished(100000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    delete p;
  }
  EXPECT_EQ(Bytes(counters + "/users"), QByteArray::number(rounds));
  EXPECT_EQ(Bytes(counters + "/series"), QByteArray::number(rounds));
}

// A claim's age is the share's business: its stamp comes from the file
// server, whose clock this computer's need not match.
TEST_F(Locks, AClaimIsAgedByTheSharesClockWhateverThisComputersSays) {
  const QString claim = Net("Vcseriedb.jlk.claim");
  const TDateTime real = Now();
  struct ClockGuard {
    ~ClockGuard() { SetClockForTesting(nullptr); }
  } restore;

  // This computer runs 30 s ahead: another computer's claim made just now is
  // live, and the lock waits for it.
  SetClockForTesting([real] { return real + 30.0 / 86400; });
  Write(claim, "PC2");
  bool taken = false;
  std::thread claimant([&] { taken = TakeLockFile(kSeriesLock); });
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Bytes(claim), QByteArray("PC2"));
  EXPECT_NE(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC1"));
  QFile::remove(claim);  // the other computer is done
  claimant.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC1"));
  ReleaseLockFile(kSeriesLock);

  // This computer runs 30 s behind: a claim the share stamped 20 s ago was
  // left by a crash and is taken over at once.
  SetClockForTesting([real] { return real - 30.0 / 86400; });
  {
    QFile f(claim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PC2");
    f.flush();
    f.setFileTime(QDateTime::currentDateTime().addSecs(-20), QFileDevice::FileModificationTime);
  }
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(TakeLockFile(kSeriesLock));
  EXPECT_LT(timer.elapsed(), 4000);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC1"));
  EXPECT_FALSE(QFile::exists(claim));
}

TEST_F(Locks, ActiveUsersWholeNamesOnePerComputer) {
  const QString file = Net("Utilisateurs_actifs.jlk");
  ASSERT_TRUE(AddActiveUser(QString::fromUtf8("Anaïs")));
  EXPECT_EQ(Bytes(file), QByteArray("Ana\xEFsg-730-PC1\r\n"));
  ASSERT_TRUE(AddActiveUser("Bob"));  // the computer's previous user goes
  EXPECT_EQ(Bytes(file), QByteArray("Bobg-730-PC1\r\n"));

  BeComputer("PC2");
  AddActiveUser("Marianne");
  QString where;
  EXPECT_FALSE(FindActiveUser("Anne", where));  // not a part of "Marianne"
  BeComputer("PC1");
  EXPECT_TRUE(FindActiveUser("Marianne", where));
  EXPECT_EQ(where, "PC2");
  // Our own line for a user is stale: it goes, and the user is free.
  EXPECT_FALSE(FindActiveUser("Bob", where));
  EXPECT_EQ(Bytes(file), QByteArray("Marianneg-730-PC2\r\n"));

  EXPECT_FALSE(RemoveActiveUser("Mari"));
  EXPECT_TRUE(RemoveActiveUser("Marianne"));
  EXPECT_EQ(Bytes(file), QByteArray(""));
}

// On a full share the active-users file keeps the other computers' pupils
// (who would otherwise no longer be seen logged in) and the caller is told.
TEST_F(Locks, AnActiveUsersChangeThatDoesNotFitKeepsTheFile) {
  const QString file = Net("Utilisateurs_actifs.jlk");
  Write(file, "Zoeg-730-PC2\r\nMarianneg-730-PC3\r\n");
  {
    testing::TDiskFull full(8);
    EXPECT_FALSE(AddActiveUser("Bob"));
  }
  EXPECT_EQ(Bytes(file), QByteArray("Zoeg-730-PC2\r\nMarianneg-730-PC3\r\n"));
  QString where;
  EXPECT_TRUE(FindActiveUser("Zoe", where));
  EXPECT_EQ(where, "PC2");
}

// Names the single-byte file cannot spell letter for letter are still found
// on the other computers, and never taken for another name.
TEST_F(Locks, ActiveUsersOfAnyAlphabetAreFoundAgain) {
  const QString file = Net("Utilisateurs_actifs.jlk");
  const QString lucja = QString::fromUtf8("Łucja"), nucja = QString::fromUtf8("Ńucja");
  BeComputer("PC2");
  ASSERT_TRUE(AddActiveUser(lucja));
  EXPECT_EQ(Bytes(file), QByteArray("&#321;ucjag-730-PC2\r\n"));  // still single-byte text
  BeComputer("PC1");
  QString where;
  EXPECT_TRUE(FindActiveUser(lucja, where));
  EXPECT_EQ(where, "PC2");
  EXPECT_FALSE(FindActiveUser(nucja, where));
  EXPECT_FALSE(FindActiveUser("?ucja", where));
  BeComputer("PC2");
  EXPECT_TRUE(RemoveActiveUser(lucja));
  EXPECT_EQ(Bytes(file), QByteArray(""));
}

TEST_F(Locks, TheAdministrationLineAndTheComputersOwnLines) {
  const QString file = Net("Utilisateurs_actifs.jlk");
  Write(file, "Xxrx-094-MllrBlvgl\r\n");
  EXPECT_FALSE(IsBaseAvailable());
  Write(file, "Xxrx-094-MllrBlvgl\r\nAnneg-730-pc1\r\nZoeg-730-PC2\r\n");
  EXPECT_TRUE(IsBaseAvailable());  // only the single line is the lock
  RemoveComputerFromActiveUsers();
  EXPECT_EQ(Bytes(file), QByteArray("Xxrx-094-MllrBlvgl\r\nZoeg-730-PC2\r\n"));
  Write(file, "Zoeg-730-PC2\n");  // written elsewhere with LF only
  QString where;
  EXPECT_TRUE(FindActiveUser("Zoe", where));
  EXPECT_EQ(where, "PC2");
}

TEST_F(Locks, BaseFoldersAndTheirValidity) {
  EXPECT_TRUE(IsValidBaseDir(base_));
  EXPECT_TRUE(IsValidBaseDir(base_ + "/"));
  EXPECT_FALSE(IsValidBaseDir(""));
  QDir(base_ + "/NetDir").removeRecursively();
  EXPECT_FALSE(IsValidBaseDir(base_));  // a local folder needs its lock folder
  EXPECT_EQ(GetNetDir(), GetInstallDir());  // and the local base falls back
  const struct {
    const char* path;
    const char* host;
  } hosts[] = {{"\\\\SERVEUR\\partage\\Vocaris", "SERVEUR"},
               {"//ecole/musique", "ecole"},
               {"\\\\NAS", "NAS"},
               {"/home/vocaris/base", "Ordinateur local"},
               {"C:\\Vocaris", "Ordinateur local"}};
  for (const auto& h : hosts) EXPECT_EQ(MachineNameFromPath(h.path), h.host) << h.path;
}

TEST_F(Locks, TheNetworkBaseFollowsTheRegistry) {
  const QString network = MakeBase(testing::TestRoot() + "/network");
  TRegistry reg(RegistryRoot::LocalMachine);
  reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", false);
  reg.WriteString("VocarExt", network);
  // VocarNet missing: not chosen, but the base routines follow it.
  EXPECT_FALSE(IsNetworkBaseChosen());
  EXPECT_EQ(GetBaseDir(), network);
  QStringList progress;
  QString folder;
  EXPECT_TRUE(GetNetworkBaseDir(folder, [&](const QString& line) { progress << line; }));
  ASSERT_EQ(progress.size(), 2);
  EXPECT_TRUE(progress[1].endsWith("Ordinateur local"));
  reg.WriteInteger("VocarNet", 0);
  EXPECT_FALSE(GetNetworkBaseDir(folder));
  EXPECT_EQ(GetBaseDir(), base_);
  reg.WriteInteger("VocarNet", 1);
  EXPECT_TRUE(IsNetworkBaseChosen());
  QDir(network + "/ShemaBase").removeRecursively();  // the share lost its curricula
  EXPECT_EQ(GetBaseDir(), base_);
}

TEST_F(Locks, TheDesignatedRemoteBaseIsFoundWhetherOrNotTheProgramStartsOnIt) {
  QString folder;
  EXPECT_FALSE(GetDesignatedRemoteBaseDir(folder));  // nothing designated
  const QString network = MakeBase(testing::TestRoot() + "/network");
  TRegistry reg(RegistryRoot::LocalMachine);
  reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", false);
  reg.WriteString("VocarExt", network);
  reg.WriteInteger("VocarNet", 0);  // designated, not chosen to start on
  EXPECT_TRUE(GetDesignatedRemoteBaseDir(folder));
  EXPECT_EQ(folder, network);
  QDir(network + "/Base").removeRecursively();
  EXPECT_FALSE(GetDesignatedRemoteBaseDir(folder));
}

// ---------------------------------------------------------------- runs that are gone

// The process number of a run that has ended.
qint64 EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

void MakeOld(const QString& path, int seconds) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

QString Journal() { return QString::fromUtf8(Bytes(DataFolder() + "/VocarAdminLog.txt")); }

// The administration's reservation whose holder is gone is cleared by the
// next program that meets it, and journalled; one whose holder lives (this
// computer's running process, another computer renewing it) is honoured.
TEST_F(Locks, AReservationWhoseHolderIsGoneIsClearedAndJournalled) {
  SetSessionTimingForTesting(50, 600);
  struct Case {
    const char* name;
    QString computer;
    qint64 pid;
    int ageSeconds;
    bool gone;
  } cases[] = {{"this computer, process ended", "PC1", EndedProcess(), 0, true},
               {"this computer, process running", "PC1", QCoreApplication::applicationPid(), 600, false},
               {"another computer, not renewed", "PC2", 4242, 600, true},
               {"another computer, renewed", "PC2", 4242, 0, false}};
  for (const Case& c : cases) {
    Write(Net("Utilisateurs_actifs.jlk"), QByteArray(kAdministrationLine) + "\r\n");
    Write(Net("AdminVocaris.jlk"), (c.computer + "\r\nadmin\r\n2026-12-14T08:00:00\r\n" + c.computer + "/" +
                                     QString::number(c.pid) + "/1\r\n").toLatin1());
    if (c.ageSeconds) MakeOld(Net("AdminVocaris.jlk"), c.ageSeconds);
    const QString before = Journal();
    EXPECT_EQ(IsBaseAvailable(), c.gone) << c.name;
    EXPECT_EQ(Bytes(Net("Utilisateurs_actifs.jlk")).isEmpty(), c.gone) << c.name;
    EXPECT_EQ(Journal().size() > before.size(), c.gone) << c.name;
  }
  EXPECT_TRUE(Journal().contains("Réservation de la base de Vocaris retirée")) << Journal().toStdString();
  EXPECT_TRUE(Journal().contains("PC2 / admin")) << Journal().toStdString();

  // A holder on another computer that keeps renewing is never judged gone;
  // once it stops, it is after the stated time.
  Write(Net("Utilisateurs_actifs.jlk"), QByteArray(kAdministrationLine) + "\r\n");
  {
    TRenewedFile renewing(Net("AdminVocaris.jlk"), "PC2\r\nadmin\r\nx\r\nPC2/4242/1\r\n", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_FALSE(IsBaseAvailable());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_TRUE(IsBaseAvailable());
  SetSessionTimingForTesting(0, 0);
}

// Each program says it has the base open in a file of its own; the
// administration reads them from any computer, leaving out runs that are gone.
TEST_F(Locks, OpenSessionsAreSeenFromAnyComputerAndGoneRunsAreLeftOut) {
  SetSessionTimingForTesting(50, 600);
  {
    BeComputer("PC2");
    const TBaseSession guest("Vocaris", base_);  // no pupil logged in: no active-users line
    BeComputer("PC1");
    EXPECT_TRUE(Bytes(Net("Utilisateurs_actifs.jlk")) == "<missing>");
    EXPECT_EQ(OpenBaseSessions(base_), QStringList{"Vocaris (PC2)"});
    const TBaseSession mine("Plancraft", base_);  // this run's own is not counted
    EXPECT_EQ(OpenBaseSessions(base_), QStringList{"Vocaris (PC2)"});
  }
  EXPECT_TRUE(OpenBaseSessions(base_).isEmpty());
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"Session_*"}).isEmpty());
  // Left by runs that ended without a word: this computer's are removed,
  // another computer's are left out once they are no longer renewed.
  Write(Net("Session_PC1_1.jlk"), "Vocaris\r\nPC1\r\nu\r\n" + QByteArray::number(EndedProcess()) + "\r\n");
  Write(Net("Session_PC3_7.jlk"), "VocarExplorer\r\nPC3\r\nu\r\n7\r\n");
  EXPECT_EQ(OpenBaseSessions(base_), QStringList{"VocarExplorer (PC3)"});
  EXPECT_FALSE(QFile::exists(Net("Session_PC1_1.jlk")));
  MakeOld(Net("Session_PC3_7.jlk"), 600);
  EXPECT_TRUE(OpenBaseSessions(base_).isEmpty());
  SetSessionTimingForTesting(0, 0);
}

// On a full disk a lock cannot be freed: that is said, and the lock is freed
// at this program's next lock operation once there is room again, so other
// computers are not kept out until its next save.
TEST_F(Locks, ALockThatCannotBeFreedOnAFullDiskIsSaidAndFreedAtTheNextAttempt) {
  TDialogScript& dialogs = testing::Dialogs();
  ASSERT_TRUE(TakeLockFile(kSeriesLock));
  {
    testing::TDiskFull full(0);
    ReleaseLockFile(kSeriesLock);
  }
  ASSERT_EQ(dialogs.ShownTexts().size(), 1);
  EXPECT_TRUE(dialogs.ShownTexts()[0].contains("ne peut pas être libéré")) << dialogs.ShownTexts()[0].toStdString();
  EXPECT_TRUE(dialogs.ShownTexts()[0].contains("Vcseriedb.jlk"));
  EXPECT_EQ(UnreleasedLockFiles().size(), 1);
  EXPECT_TRUE(Bytes(Net("Vcseriedb.jlk")).startsWith(kLockHeld));
  BeComputer("PC2");
  EXPECT_TRUE(IsLockFileHeldElsewhere(kSeriesLock));
  BeComputer("PC1");
  // Room again: the next lock operation frees it first.
  ASSERT_TRUE(TakeLockFile(kPatternsLock));
  ReleaseLockFile(kPatternsLock);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("free\r\n"));
  EXPECT_TRUE(UnreleasedLockFiles().isEmpty());
  BeComputer("PC2");
  EXPECT_TRUE(TakeLockFile(kSeriesLock));
  EXPECT_EQ(dialogs.ShownTexts().size(), 1);  // said once
}

// Two computers meet a stale claim at once: the one that judged it stale
// removes only that claim, never the fresh one the other made meanwhile.
TEST_F(Locks, AStaleClaimIsRemovedOnlyWhenItIsTheOneJudged) {
  const QString users = Net("Utilisateurs_actifs.jlk");
  const QString claim = users + ".claim";
  Write(claim, "PC9/old");
  MakeOld(claim, 60);
  std::thread other;
  std::atomic<bool> keptWhileHeld{false};
  int judged = 0;
  SetClaimStaleHookForTesting([&](const QString& path) {
    if (++judged > 1) return;
    // PC2, in between: removes the same stale claim and makes its own.
    QFile::remove(path);
    Write(path, "PC2/fresh");
    other = std::thread([&, path] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      keptWhileHeld = Bytes(path) == "PC2/fresh";
      QFile::remove(path);  // PC2 is done
    });
  });
  EXPECT_TRUE(ChangeActiveUsersFile(users, true, [](QStringList& lines) {
    lines << "Anne" + QString(kActiveUserSeparator) + "PC1";
    return true;
  }));
  SetClaimStaleHookForTesting(nullptr);
  other.join();
  EXPECT_TRUE(keptWhileHeld);
  EXPECT_EQ(judged, 1);
  EXPECT_FALSE(QFile::exists(claim));
  EXPECT_EQ(Bytes(users), QByteArray("Anneg-730-PC1\r\n"));
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.claim.*"}).isEmpty());
}

}  // namespace
}  // namespace vocaris
