#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <atomic>
#include <latch>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/date_time.h"
#include "platform/process_identity.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/as_account.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"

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

// A claim's mark as another computer's program writes it (its process
// cannot be looked at from here: the claim is judged by its age).
QByteArray OtherComputersMark(const char* computer) { return QByteArray(computer) + "/4242/0/0/its-boot/1"; }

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
  std::vector<std::unique_ptr<QProcess>> racers;
  for (const char* computer : {"RACER1", "RACER2"}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOCARIS_COMPUTER_NAME", computer);
    p->setProcessEnvironment(env);
    p->start(::vocaris::testing::BuildBinFolder() + "/lock_racer", {counters, QString::number(rounds)});
    racers.push_back(std::move(p));
  }
  // How long the rounds take is the machine's business: each racer reports
  // every round it ends, and only a long stretch in which neither ends one
  // is a hang.
  const auto running = [&racers] {
    return std::any_of(racers.begin(), racers.end(), [](const auto& p) { return p->state() != QProcess::NotRunning; });
  };
  QElapsedTimer sinceARound;
  sinceARound.start();
  int ended = 0;
  while (running() && sinceARound.elapsed() < 120000) {
    for (const auto& p : racers) {
      p->waitForReadyRead(50);
      const int more = int(p->readAllStandardOutput().size());
      if (more > 0) ended += more, sinceARound.restart();
    }
  }
  const bool hung = running();
  for (const auto& p : racers) {
    if (hung) p->kill();
    p->waitForFinished(-1);
  }
  ASSERT_FALSE(hung) << "no round ended for two minutes; " << ended << " of " << 2 * rounds << " ended";
  for (const auto& p : racers) {
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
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
  Write(claim, OtherComputersMark("PC2"));
  bool taken = false;
  std::thread claimant([&] { taken = TakeLockFile(kSeriesLock); });
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Bytes(claim), OtherComputersMark("PC2"));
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
    f.write(OtherComputersMark("PC2"));
    f.flush();
    f.setFileTime(QDateTime::currentDateTime().addSecs(-20), QFileDevice::FileModificationTime);
  }
  // At once: with no wait allowed, the claim is taken without a look more
  // (a wait would ask the user, who is not asked here).
  SetLockWaitLimitMs(0);
  testing::Dialogs().Clear();
  EXPECT_TRUE(TakeLockFile(kSeriesLock));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  SetLockWaitLimitMs(15000);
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

// A holder or session record's identity lines for a run of this computer:
// this process's own, or with another start or boot.
QByteArray IdentityLines(const char* kind) {
  QStringList identity = RunIdentityLines();
  if (qstrcmp(kind, "start") == 0) identity[1] = QString::number(identity[1].toULongLong() + 1);
  if (qstrcmp(kind, "boot") == 0) identity[0] = "00000000-0000-0000-0000-000000000000";
  if (qstrcmp(kind, "none") == 0) return {};
  return (identity.join("\r\n") + "\r\n").toLatin1();
}

// The administration's reservation whose holder is gone is cleared by the
// next program that meets it, and journalled; one whose holder lives (a
// process of this computer that is the one recorded, another computer
// renewing it) is honoured. Ages are the share's: a holder not renewed in
// time, or stamped in the share's future, is gone whatever its process.
TEST_F(Locks, AReservationWhoseHolderIsGoneIsClearedAndJournalled) {
  SetSessionTimingForTesting(50, 600);
  const qint64 self = QCoreApplication::applicationPid();
  struct Case {
    const char* name;
    QString computer;
    qint64 pid;
    const char* identity;  // this run's, another "start", another "boot", "none" (an older record)
    int ageSeconds;        // negative: in the share's future
    bool gone;
  } cases[] = {{"this computer, process ended", "PC1", EndedProcess(), "self", 0, true},
               {"this computer, this process", "PC1", self, "self", 0, false},
               {"this computer, this process, no boot and start", "PC1", self, "none", 0, true},
               {"this computer, this process, not renewed", "PC1", self, "self", 600, true},
               {"this computer, number reused after a restart", "PC1", self, "boot", 0, true},
               {"this computer, number reused by a later process", "PC1", self, "start", 0, true},
               {"this computer, process 1", "PC1", 1, "self", 0, true},
               {"this computer, stamped an hour ahead", "PC1", self, "self", -3600, true},
               {"another computer, not renewed", "PC2", 4242, "none", 600, true},
               {"another computer, renewed", "PC2", 4242, "none", 0, false},
               {"another computer, stamped an hour ahead", "PC2", 4242, "none", -3600, true}};
  for (const Case& c : cases) {
    Write(Net("Utilisateurs_actifs.jlk"), QByteArray(kAdministrationLine) + "\r\n");
    Write(Net("AdminVocaris.jlk"), (c.computer + "\r\nadmin\r\n2026-12-14T08:00:00\r\n" + c.computer + "/" +
                                     QString::number(c.pid) + "/1\r\n").toLatin1() + IdentityLines(c.identity));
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

// A renewed file is written again while it lives, whatever removed it
// meanwhile, and goes at its end when asked. The copy of the base is made by a
// tool as the tests run theirs: started from a thread of its own. Started
// from the test's thread (QProcess), it would leave ThreadSanitizer blind to
// that thread's locks, and the renewing thread's stop would be reported as a
// race with the thread still running.
TEST_F(Locks, ARenewedFileIsWrittenAgainWhileItLivesAndGoesAtItsEnd) {
  SetSessionTimingForTesting(20, 600);
  const QString copy = testing::TestRoot() + "/copy";
  ASSERT_EQ(testing::RunProgram("cp", {"-a", base_, copy}), 0);
  ASSERT_TRUE(QFileInfo(copy + "/NetDir").isDir());
  const QString removed = copy + "/NetDir/Session_PC1_1.jlk", kept = copy + "/NetDir/AdminVocaris.jlk";
  {
    TRenewedFile session(removed, "Vocaris\r\nPC1\r\n", true);
    TRenewedFile holder(kept, "PC1\r\nadmin\r\n", false);
    EXPECT_TRUE(session.Written() && holder.Written());
    ASSERT_TRUE(QFile::remove(removed));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(removed) && waited.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Bytes(removed), QByteArray("Vocaris\r\nPC1\r\n"));
  }
  EXPECT_FALSE(QFile::exists(removed));
  EXPECT_EQ(Bytes(kept), QByteArray("PC1\r\nadmin\r\n"));
  // The tool's own failures are told apart from its success.
  EXPECT_EQ(testing::RunProgram("cp", {copy + "/missing", copy + "/other"}), 1);
  EXPECT_EQ(testing::RunProgram("no-such-tool-here", {}), -1);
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
  Write(claim, OtherComputersMark("PC9"));
  MakeOld(claim, 60);
  std::thread other;
  std::atomic<bool> keptWhileHeld{false};
  int judged = 0;
  SetClaimStaleHookForTesting([&](const QString& path) {
    if (++judged > 1) return;
    // PC2, in between: removes the same stale claim and makes its own.
    QFile::remove(path);
    Write(path, OtherComputersMark("PC2"));
    other = std::thread([&, path] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      keptWhileHeld = Bytes(path) == OtherComputersMark("PC2");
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

// A program killed inside a claim of the users file left the claim's
// content under a name of its own: the next change of the file clears it.
TEST_F(Locks, AClaimsLeftoverOfAKilledProgramIsCleared) {
  const QString users = Net("Utilisateurs_actifs.jlk");
  const QString leftover = users + ".claim.n" + QString::number(EndedProcess()) + "-3kq9z";
  Write(leftover, "PC1/killed");
  MakeOld(leftover, 60);
  EXPECT_TRUE(ChangeActiveUsersFile(users, true, [](QStringList& lines) {
    lines << "Anne" + QString(kActiveUserSeparator) + "PC1";
    return true;
  }));
  EXPECT_FALSE(QFile::exists(leftover));
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.claim*"}).isEmpty());
}

// A claim of this computer is judged by its process, whatever its age: one
// whose process ended (or whose number a later process or boot took) is
// taken over at once; one whose process lives is never taken, however old.
// Another computer's claim cannot be looked at from here: it goes once
// stale by the share's clock, and not before.
TEST_F(Locks, AClaimIsTakenOverOnlyWhenItsHolderIsKnownGone) {
  const QString users = Net("Utilisateurs_actifs.jlk");
  const QString claim = users + ".claim";
  const QStringList self = RunIdentityLines();  // this computer's boot, this process's start
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString laterStart = QString::number(self[1].toULongLong() + 1);
  const struct {
    const char* name;
    QString mark;
    int ageSeconds;
    bool taken;
  } cases[] = {
      {"this computer's, its process ended", "PC1/" + QString::number(EndedProcess()) + "/0/0/" + self[0] + "/1", 0, true},
      {"this computer's, its number taken by a later process", "PC1/" + pid + "/0/0/" + self[0] + "/" + laterStart, 0, true},
      {"this computer's, of an earlier boot", "PC1/" + pid + "/0/0/an-earlier-boot/" + self[1], 0, true},
      {"this computer's, its process alive, a minute old", "pc1/" + pid + "/0/0/" + self[0] + "/" + self[1], 60, false},
      {"another computer's, a minute old", "PC2/" + pid + "/0/0/" + self[0] + "/" + self[1], 60, true},
      {"another computer's, just made", "PC2/" + QString::number(EndedProcess()) + "/0/0/x/1", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(claim, c.mark.toLatin1());
    if (c.ageSeconds) MakeOld(claim, c.ageSeconds);
    int judged = 0;
    SetClaimStaleHookForTesting([&judged](const QString&) { ++judged; });
    const bool changed = ChangeActiveUsersFile(users, true, [](QStringList& lines) {
      lines << "Anne" + QString(kActiveUserSeparator) + "PC1";
      return true;
    });
    SetClaimStaleHookForTesting(nullptr);
    EXPECT_EQ(changed, c.taken);
    EXPECT_EQ(judged, c.taken ? 1 : 0);
    EXPECT_EQ(Bytes(claim) == c.mark.toLatin1(), !c.taken);
    QFile::remove(claim);
    QFile::remove(users);
  }
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.claim*"}).isEmpty());
}

// ---------------------------------------------------------------- planted holders

// The pid and start of a process, as a claim's mark writes them.
QByteArray StartOf(qint64 pid) { return QByteArray::number(ProcessStartTicks(pid).value_or(0)); }

// Any account of the group may plant a claim in the lock folder. One that
// names no live program of the suite made by the claim file's account (pid
// 1, a `sleep`, empty or malformed fields, a name no computer bears, a file
// of another account naming this very program) is taken over at its first
// look: a login's line, a store's lock and a change of the active-users file
// all go through at once, through the stale claim's one break.
TEST_F(Locks, PlantedClaimsNamingNoLiveProgramOfTheSuiteAreTakenOverAtOnce) {
  testing::TSpawnedProcess sleeper;
  ASSERT_TRUE(sleeper.Start("/bin/sleep", {"600"}));
  const QByteArray boot = BootId().toLatin1();
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  const QByteArray sleeping = QByteArray::number(qint64(sleeper.Pid()));
  const QByteArray selfIdentity = boot + "/" + StartOf(QCoreApplication::applicationPid());
  constexpr uid_t kOwn = uid_t(-1);
  const struct {
    const char* name;
    QByteArray mark;
    uid_t owner;  // kOwn: the test's own account
  } planted[] = {
      {"pid 1, boot and start empty", "PC1/1/0/0//", kOwn},
      {"pid 1, this boot and its true start", "PC1/1/0/0/" + boot + "/" + StartOf(1), kOwn},
      {"a live sleep, boot and start empty", "PC1/" + sleeping + "/0/0//", kOwn},
      {"a live sleep, this boot and its true start", "PC1/" + sleeping + "/0/0/" + boot + "/" + StartOf(sleeper.Pid()), kOwn},
      {"this program, its start empty", "PC1/" + self + "/0/0/" + boot + "/", kOwn},
      {"five fields", "PC1/" + self + "/0/0/" + boot, kOwn},
      {"a pid that is no number", "PC1/x" + self + "/0/0/" + selfIdentity, kOwn},
      {"a computer name with a blank", "PC 1/" + self + "/0/0/" + selfIdentity, kOwn},
      {"a computer name with a control character", "PC\x01" "1/" + self + "/0/0/" + selfIdentity, kOwn},
      {"no computer name", "/" + self + "/0/0/" + selfIdentity, kOwn},
      {"another account's file naming this live program", "PC1/" + self + "/0/0/" + selfIdentity, uid_t(12345)},
  };
  const auto plant = [&](const QString& claim, const QByteArray& mark, uid_t owner) {
    Write(claim, mark);
    if (owner != kOwn) ASSERT_EQ(::chown(QFile::encodeName(claim).constData(), owner, gid_t(-1)), 0) << "needs root";
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.name);
    if (p.owner != kOwn && ::geteuid() != 0) continue;  // only root gives a file to another account
    int judged = 0;
    SetClaimStaleHookForTesting([&judged](const QString&) { ++judged; });
    // A login's line in the active-users file.
    plant(Net("Utilisateurs_actifs.jlk.claim"), p.mark, p.owner);
    EXPECT_TRUE(AddActiveUser("Anne"));
    EXPECT_EQ(judged, 1);
    // A store's lock.
    plant(Net("Vcdata1db.jlk.claim"), p.mark, p.owner);
    EXPECT_TRUE(TakeLockFile(kResultsLock));
    EXPECT_EQ(judged, 2);
    ReleaseLockFile(kResultsLock);
    // The administration's reservation of the active-users file.
    plant(Net("Utilisateurs_actifs.jlk.claim"), p.mark, p.owner);
    EXPECT_TRUE(ChangeActiveUsersFile(Net("Utilisateurs_actifs.jlk"), true, [](QStringList& lines) {
      lines = QStringList{kAdministrationLine};
      return true;
    }));
    EXPECT_EQ(judged, 3);
    SetClaimStaleHookForTesting(nullptr);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join("\n").toStdString();
    QFile::remove(Net("Utilisateurs_actifs.jlk"));
  }
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.claim*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// The holder program of the test below: run as a child of the test program
// (the same program file), it takes the claims of the files its
// environment lists, says "held", and keeps them until its input closes.
TEST(ClaimHolderChild, DISABLED_Program) {
  qputenv("VOCARIS_COMPUTER_NAME", qgetenv("VOCARIS_HOLDER_COMPUTER"));
  ReadComputerName();
  const QStringList files = qEnvironmentVariable("VOCARIS_HOLD_CLAIMS").split(',', Qt::SkipEmptyParts);
  std::function<void(int)> hold = [&](int i) {
    if (i == files.size()) {
      std::printf("held\n");
      std::fflush(stdout);
      char c = 0;
      while (::read(STDIN_FILENO, &c, 1) > 0) {
      }
      return;
    }
    ASSERT_TRUE(WithBaseFileClaim(files[i], [&] { hold(i + 1); }));
  };
  hold(0);
}

// Starts the holder program above, holding the claims of `files`, and waits
// until it holds them.
void StartClaimHolder(testing::TSpawnedProcess& holder, const QStringList& files) {
  QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
  env << "VOCARIS_HOLDER_COMPUTER=PC1" << "VOCARIS_HOLD_CLAIMS=" + files.join(',');
  // The child starts in this program's folder, which an earlier test may
  // have removed.
  QDir::setCurrent(testing::TestRoot());
  ASSERT_TRUE(holder.Start(QCoreApplication::applicationFilePath(),
                           {"--gtest_filter=ClaimHolderChild.DISABLED_Program", "--gtest_also_run_disabled_tests"}, env));
  // The child says so once it holds them.
  ASSERT_TRUE(holder.WaitForLine("held", 120000));
}

// A claim of a live program of the suite (here a child run from the test's
// own program file) is waited for and never taken over: the login's line
// and the store are refused, and what they say names the claim's file, its
// account and what removing it does. Once the holder lets go, both go through.
TEST_F(Locks, AClaimOfALiveProgramOfTheSuiteIsWaitedForAndNamed) {
  const QString users = Net("Utilisateurs_actifs.jlk");
  testing::TSpawnedProcess holder;
  StartClaimHolder(holder, {users, LockFilePath(kResultsLock)});
  if (HasFatalFailure()) return;

  int judged = 0;
  SetClaimStaleHookForTesting([&judged](const QString&) { ++judged; });
  EXPECT_FALSE(AddActiveUser("Anne"));
  EXPECT_FALSE(TakeLockFile(kResultsLock));
  SetClaimStaleHookForTesting(nullptr);
  EXPECT_EQ(judged, 0);
  const QString account = AccountNameOf(::geteuid());
  const QString login = ActiveUserNotListedText();
  EXPECT_TRUE(login.contains(QDir::toNativeSeparators(users + ".claim"))) << login.toStdString();
  EXPECT_TRUE(login.contains(ShellMessageText(6009).arg(QDir::toNativeSeparators(users + ".claim"), account)))
      << login.toStdString();
  TStoreFailure failure;
  failure.Lock = {TLockFault::NotWritten, "Vcdata1db.jlk", 0};
  const QString store = StoreFailureText(failure, nullptr, true);
  EXPECT_TRUE(store.contains(
      ShellMessageText(6009).arg(QDir::toNativeSeparators(LockFilePath(kResultsLock) + ".claim"), account)))
      << store.toStdString();
  // A folder closed meanwhile: its line stays, and that is said, naming the claim.
  ASSERT_TRUE(testing::WriteBytes(users, QByteArray("Anne") + kActiveUserSeparator + "PC1\r\n"));
  bool refused = false;
  EXPECT_FALSE(RemoveActiveUser("Anne", &refused));
  EXPECT_TRUE(refused);
  const QString closing = ActiveUserNotRemovedText("Anne");
  EXPECT_TRUE(closing.contains("Anne") && closing.contains(QDir::toNativeSeparators(users)) &&
              closing.contains(ShellMessageText(6009).arg(QDir::toNativeSeparators(users + ".claim"), account)))
      << closing.toStdString();

  holder.CloseInput();
  ASSERT_TRUE(holder.WaitForExit(60000));
  EXPECT_EQ(holder.ExitCode(), 0);
  EXPECT_TRUE(RemoveActiveUser("Anne", &refused));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(AddActiveUser("Anne"));
  EXPECT_TRUE(TakeLockFile(kResultsLock));
  ReleaseLockFile(kResultsLock);
  // Nothing left to take out is no refusal.
  EXPECT_TRUE(RemoveActiveUser("Anne", &refused));
  EXPECT_FALSE(RemoveActiveUser("Anne", &refused));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(ClaimStandingText(users, false).isEmpty());
}

// Session records and the lock files name their holders too: a record of
// this computer counts only while a live program of the suite of the
// record's account runs with the start it names, and a lock held by a name
// no computer bears holds nothing.
TEST_F(Locks, PlantedRecordsAndLocksNamingNoLiveProgramHoldNothing) {
  SetSessionTimingForTesting(50, 600);
  testing::TSpawnedProcess sleeper;
  ASSERT_TRUE(sleeper.Start("/bin/sleep", {"600"}));
  testing::TSpawnedProcess program;  // a live program of the suite
  StartClaimHolder(program, {});
  if (HasFatalFailure()) return;
  const QByteArray live = QByteArray::number(qint64(program.Pid()));
  const QByteArray liveIdentity = BootId().toLatin1() + "\r\n" + StartOf(program.Pid()) + "\r\n";
  // Its number given to a later process.
  const QByteArray laterIdentity =
      BootId().toLatin1() + "\r\n" + QByteArray::number(StartOf(program.Pid()).toULongLong() + 1) + "\r\n";
  const QByteArray sleeping = QByteArray::number(qint64(sleeper.Pid()));
  const QByteArray sleepIdentity = BootId().toLatin1() + "\r\n" + StartOf(sleeper.Pid()) + "\r\n";
  const struct {
    const char* file;
    QByteArray content;
    uid_t owner;  // 0: the test's own
    bool open;
  } records[] = {
      {"Session_PC1_a.jlk", "Vocaris\r\nPC1\r\nu\r\n1\r\n\r\n\r\n", 0, false},
      {"Session_PC1_b.jlk", "Vocaris\r\nPC1\r\nu\r\n" + sleeping + "\r\n" + sleepIdentity, 0, false},
      {"Session_PC1_c.jlk", "Vocaris\r\nPC 1\r\nu\r\n" + live + "\r\n" + liveIdentity, 0, false},
      {"Session_PC1_d.jlk", "Plancraft\r\nPC1\r\nu\r\n" + live + "\r\n" + liveIdentity, 12345, false},
      {"Session_PC1_e.jlk", "Plancraft\r\nPC1\r\nu\r\n" + live + "\r\n" + laterIdentity, 0, false},
      {"Session_PC1_f.jlk", "VocarExplorer\r\nPC1\r\nu\r\n" + live + "\r\n" + liveIdentity, 0, true},
  };
  for (const auto& r : records) {
    Write(Net(r.file), r.content);
    if (r.owner && ::geteuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(Net(r.file)).constData(), r.owner, gid_t(-1)), 0);
  }
  // Whoever reads the folder removes the records of runs that are gone.
  EXPECT_EQ(OpenBaseSessions(base_), QStringList{"VocarExplorer (PC1)"});
  for (const auto& r : records) {
    if (r.owner && ::geteuid() != 0) continue;
    EXPECT_EQ(QFile::exists(Net(r.file)), r.open) << r.file;
  }
  SetSessionTimingForTesting(0, 0);

  for (const QByteArray& holder : {QByteArray(""), QByteArray("PC 2"), QByteArray("PC\x1b" "2"), QByteArray("..\\PC2")}) {
    SCOPED_TRACE(holder.toStdString());
    Write(Net("Vcseriedb.jlk"), "ljqzn31\r\n" + holder);
    EXPECT_FALSE(IsLockFileHeldElsewhere(kSeriesLock));
    EXPECT_TRUE(TakeLockFile(kSeriesLock));
    EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC1"));
    ReleaseLockFile(kSeriesLock);
  }
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

// No lock is written under an empty computer name, which no computer would
// ever free: a lock taken once the program forgot its name (after its end)
// names the computer all the same, and the computer's next start frees it.
TEST_F(Locks, ALockTakenWithoutTheProgramsComputerNameNamesTheComputer) {
  ClearComputerName();
  for (const char* lock : {kUsersLock, kResultsLock}) {
    SCOPED_TRACE(lock);
    ASSERT_TRUE(TakeLockFile(lock));
    EXPECT_EQ(ReadLockLines(lock), QStringList({kLockHeld, "PC1"}));
  }
  EXPECT_EQ(Bytes(Net("CTVcusersdb.jlk")), QByteArray("PC1"));
  BeComputer("PC1");
  ReleaseAllLockFiles();  // the next start
  for (const char* lock : {kUsersLock, kResultsLock}) EXPECT_EQ(ReadLockLines(lock).value(0), QString(kLockFree));
}

// Records of runs that are gone are cleared by whoever reads the folder,
// whichever computer left them (computers switched off leave theirs, and
// thousands of them would pile up); live runs are listed and kept.
TEST_F(Locks, SessionRecordsOfGoneRunsAreClearedWhateverTheirComputer) {
  SetSessionTimingForTesting(50, 600);
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  struct Case {
    const char* file;
    QByteArray content;
    int ageSeconds;  // negative: in the share's future
    bool open;
  } cases[] = {
      {"Session_PC2_7.jlk", "Vocaris\r\nPC2\r\nu\r\n7\r\n", 0, true},
      {"Session_PC3_7.jlk", "Plancraft\r\nPC3\r\nu\r\n7\r\n", 600, false},
      {"Session_PC4_7.jlk", "VocarExplorer\r\nPC4\r\nu\r\n7\r\n", -3600, false},
      {"Session_PC1_1.jlk", "Sonoprobe\r\nPC1\r\nu\r\n1\r\n" + IdentityLines("self"), 0, false},
      {"Session_PC1_s.jlk", "AdminVocaris\r\nPC1\r\nu\r\n" + self + "\r\n" + IdentityLines("start"), 0, false},
      {"Session_PC1_b.jlk", "ReportVocarExplorer\r\nPC1\r\nu\r\n" + self + "\r\n" + IdentityLines("boot"), 0, false},
  };
  for (const Case& c : cases) {
    Write(Net(c.file), c.content);
    if (c.ageSeconds) MakeOld(Net(c.file), c.ageSeconds);
  }
  EXPECT_EQ(OpenBaseSessions(base_), QStringList{"Vocaris (PC2)"});
  for (const Case& c : cases) EXPECT_EQ(QFile::exists(Net(c.file)), c.open) << c.file;
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.x*"}).isEmpty());  // nothing set aside is left
  SetSessionTimingForTesting(0, 0);
}

// A run killed on this computer leaves its session record in the base's
// lock folder; the computer's next start removes it, whatever its age, when
// the process it names is no live program of the suite. A live run's record
// stays (not renewed for long included), and so does another computer's:
// its number means nothing here.
TEST_F(Locks, TheNextStartRemovesTheRecordsOfThisComputersKilledRunsOnly) {
  testing::TSpawnedProcess sleeper;
  ASSERT_TRUE(sleeper.Start("/bin/sleep", {"600"}));
  testing::TSpawnedProcess program;  // a live program of the suite
  StartClaimHolder(program, {});
  if (HasFatalFailure()) return;
  const auto record = [](const char* computer, qint64 pid, bool identity) {
    return "Vocaris\r\n" + QByteArray(computer) + "\r\nu\r\n" + QByteArray::number(pid) + "\r\n" +
           (identity ? BootId().toLatin1() + "\r\n" + StartOf(pid) + "\r\n" : QByteArray());
  };
  const qint64 ended = EndedProcess();
  const qint64 self = QCoreApplication::applicationPid();
  const struct {
    const char* file;
    QByteArray content;
    int ageSeconds;
    bool stays;
  } records[] = {
      {"Session_PC1_1.jlk", record("PC1", ended, true), 0, false},               // killed
      {"Session_PC1_2.jlk", record("PC1", ended, false), 0, false},              // killed, an earlier version's
      {"Session_PC1_3.jlk", record("PC1", sleeper.Pid(), true), 0, false},       // its number now another program's
      {"Session_PC1_4.jlk", record("PC1", 1, true), 0, false},                   // planted
      {"Session_PC1_5.jlk", record("PC1", program.Pid(), true), 0, true},        // live
      {"Session_PC1_6.jlk", record("PC1", program.Pid(), true), 3600, true},     // live, not renewed for an hour
      {"Session_PC1_7.jlk", record("PC1", program.Pid(), false), 0, true},       // live, an earlier version's
      {"Session_PC1_8.jlk", record("PC1", self, true), 0, true},                 // this run's own
      {"Session_PC2_1.jlk", record("PC2", ended, true), 0, true},                // another computer's
  };
  for (const auto& r : records) {
    Write(Net(r.file), r.content);
    if (r.ageSeconds) MakeOld(Net(r.file), r.ageSeconds);
  }
  TellSessionsOfLastRun();  // the start
  for (const auto& r : records) EXPECT_EQ(QFile::exists(Net(r.file)), r.stays) << r.file;
}

// Another account of the group plants links (to a file of its victim's,
// outside the base) and FIFOs at every name the lock, session, reservation
// and journal routines use; running them all leaves the outside file as it
// was, and nothing waits on a FIFO.
TEST_F(Locks, LinksPlantedInTheBaseAreNeverWrittenThrough) {
  const QString outside = testing::TestRoot() + "/victim/notes.txt";
  QDir().mkpath(testing::TestRoot() + "/victim");
  Write(outside, "the victim's own notes\n");
  MakeOld(outside, 3600);
  const QDateTime outsideStamp = QFileInfo(outside).lastModified();
  const QByteArray native = QFile::encodeName(outside);
  // A link at `name` (in the lock folder unless a full path), dated
  // `ageSeconds` back by its own stamp.
  auto plant = [&](const QString& name, int ageSeconds = 0) {
    const QByteArray at = QFile::encodeName(name.startsWith('/') ? name : Net(name));
    ::unlink(at.constData());
    ASSERT_EQ(::symlink(native.constData(), at.constData()), 0) << at.constData();
    if (ageSeconds) {
      const timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, at.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  };
  auto fifo = [&](const QString& name) {
    ::unlink(QFile::encodeName(Net(name)).constData());
    ASSERT_EQ(::mkfifo(QFile::encodeName(Net(name)).constData(), 0660), 0);
  };
  SetSessionTimingForTesting(50, 600);

  for (const char* lock : {kUsersLock, kSeriesLock, kPatternsLock, kSchemaLock, kResultsLock}) {
    const QString file = QString(lock).trimmed();
    plant(file);
    plant(file + ".claim", 60);  // a claim "left over" that is a link
    plant("CT" + file);
    EXPECT_TRUE(TakeLockFile(lock)) << lock;
    EXPECT_EQ(Bytes(Net(file)), QByteArray("ljqzn31\r\nPC1")) << lock;
    ReleaseLockFile(lock);
    EXPECT_EQ(Bytes(Net(file)), QByteArray("free\r\n")) << lock;
    plant(file);  // a link where a taken lock stood: not ours, left alone
    ReleaseLockFile(lock);
  }
  fifo("Vcpattedb.jlk");
  EXPECT_TRUE(TakeLockFile(kPatternsLock));
  ReleaseLockFile(kPatternsLock);

  // A link at the active-users file may stand for pupils' lines: refused,
  // and left in place.
  plant("Utilisateurs_actifs.jlk");
  EXPECT_FALSE(AddActiveUser("Anne"));
  EXPECT_TRUE(QFileInfo(Net("Utilisateurs_actifs.jlk")).isSymLink());
  plant("Utilisateurs_actifs.jlk");
  RemoveActiveUser("Anne");
  plant("Utilisateurs_actifs.jlk");
  QString where;
  EXPECT_FALSE(FindActiveUser("Anne", where));
  RemoveComputerFromActiveUsers();
  plant("Utilisateurs_actifs.jlk");
  EXPECT_TRUE(IsBaseAvailable());

  const QString own = QString("Session_PC1_%1.jlk").arg(QCoreApplication::applicationPid());
  plant(own);
  plant("Session_PC2_7.jlk");
  plant("Session_PC3_8.jlk", 600);
  fifo("Session_PC4_9.jlk");
  {
    const TBaseSession session("Vocaris", base_);
    EXPECT_TRUE(Bytes(Net(own)).startsWith("Vocaris\r\nPC1\r\n"));
    EXPECT_TRUE(OpenBaseSessions(base_).isEmpty());
  }
  EXPECT_FALSE(QFile::exists(Net(own)));

  // A reservation whose holder file is a link, then a FIFO, and the journal
  // of its clearing a link too.
  QFile::remove(Net("Utilisateurs_actifs.jlk"));  // the planted link: the test writes its own file
  Write(Net("Utilisateurs_actifs.jlk"), QByteArray(kAdministrationLine) + "\r\n");
  plant("AdminVocaris.jlk");
  EXPECT_FALSE(IsBaseAvailable());  // judged by the reservation's own age: fresh
  fifo("AdminVocaris.jlk");
  EXPECT_FALSE(IsBaseAvailable());
  MakeOld(Net("Utilisateurs_actifs.jlk"), 600);
  QDir().mkpath(DataFolder());
  plant(DataFolder() + "/VocarAdminLog.txt");
  EXPECT_TRUE(IsBaseAvailable());
  EXPECT_FALSE(AppendAdministrationJournal({"a line"}));
  SetSessionTimingForTesting(0, 0);

  EXPECT_EQ(Bytes(outside), QByteArray("the victim's own notes\n"));
  EXPECT_EQ(QFileInfo(outside).lastModified(), outsideStamp);
}

// A disk too full for a claim: nothing is left at the claim's name (which
// would keep every other computer out for ten seconds once there is room
// again), and the user is told the real cause, not that another computer
// holds the lock.
TEST_F(Locks, AClaimThatCannotBeWrittenLeavesNothingAndSaysWhy) {
  for (const char* lock : {kSeriesLock, kUsersLock}) {
    // PC2 used the lock last and freed it.
    BeComputer("PC2");
    ASSERT_TRUE(TakeLockFile(lock));
    ReleaseLockFile(lock);
    BeComputer("PC1");
    testing::Dialogs().Clear();
    {
      testing::TDiskFull full(0);
      EXPECT_FALSE(TakeLockFile(lock)) << lock;
    }
    const QStringList shown = testing::Dialogs().ShownTexts();
    ASSERT_EQ(shown.size(), 1) << lock;
    EXPECT_TRUE(shown[0].contains("le disque est plein")) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("PC2")) << shown[0].toStdString();
    EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"*.claim*"}, QDir::AllEntries | QDir::System).isEmpty()) << lock;
    // Room again: another computer takes it at once (a claim left behind
    // would make it wait, then give up, before it could).
    BeComputer("PC3");
    testing::Dialogs().Clear();
    EXPECT_TRUE(TakeLockFile(lock)) << lock;
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << lock;
    ReleaseLockFile(lock);
    BeComputer("PC1");
  }
}

// Three to eight racers meet a claim left by a crash at once, round after
// round: each racer takes the claim in turn, never two together. Every
// racer judges the left claim stale; the hook lets the others run between
// that judgement and its removal, where a removal of the wrong claim would
// let two in. VOCARIS_RACE_ROUNDS sets the rounds (10,000 for a long run).
TEST_F(Locks, RacersAfterACrashLeftClaimNeverHoldItTogether) {
  const int rounds = qEnvironmentVariableIsSet("VOCARIS_RACE_ROUNDS")
                         ? qEnvironmentVariableIntValue("VOCARIS_RACE_ROUNDS")
                         : 1000;
  const QString file = Net("Vcseriedb.jlk");
  const QByteArray claim = QFile::encodeName(file + ".claim");
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> refused{0};
  int roundsWithTwo = 0;
  SetClaimStaleHookForTesting([](const QString&) {
    const int pause = int(QRandomGenerator::global()->bounded(4));
    if (pause == 0) std::this_thread::yield();
    if (pause == 1) std::this_thread::sleep_for(std::chrono::microseconds(50));
  });
  for (int round = 0; round < rounds; ++round) {
    Write(file + ".claim", "PC9/crashed");
    const timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, claim.constData(), old, 0), 0);
    const int racers = 3 + round % 6;
    const int overlapsBefore = overlaps;
    std::latch start(racers);
    std::vector<std::thread> threads;
    for (int r = 0; r < racers; ++r)
      threads.emplace_back([&] {
        start.arrive_and_wait();
        const bool held = WithBaseFileClaim(file, [&] {
          if (inside.fetch_add(1) != 0) ++overlaps;
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          inside.fetch_sub(1);
        });
        if (!held) ++refused;
      });
    for (std::thread& t : threads) t.join();
    if (overlaps != overlapsBefore) ++roundsWithTwo;
  }
  SetClaimStaleHookForTesting(nullptr);
  EXPECT_EQ(roundsWithTwo, 0) << "rounds with two holders at once, of " << rounds;
  EXPECT_EQ(refused, 0);
  // Every claim, break token and unfinished claim went with its racer.
  EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"Vcseriedb.jlk.*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// A run ended by the desktop session (SIGTERM at logout, SIGHUP when its
// terminal goes) ends as at its own quit: its session record goes and its
// locks are freed, so the other computers are not kept out.
TEST_F(Locks, ARunEndedBySignalLeavesNeitherItsSessionNorItsLocks) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    QProcess keeper;
    keeper.start(testing::BuildBinFolder() + "/session_keeper", {base_});
    ASSERT_TRUE(keeper.waitForReadyRead(20000)) << keeper.readAllStandardError().toStdString();
    EXPECT_EQ(keeper.readAll().trimmed(), QByteArray("ready"));
    EXPECT_EQ(QDir(base_ + "/NetDir").entryList({"Session_*"}).size(), 1);
    EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nKEEPER"));
    ::kill(pid_t(keeper.processId()), signal);
    ASSERT_TRUE(keeper.waitForFinished(20000));
    EXPECT_EQ(keeper.exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(keeper.exitCode(), 0) << signal;
    EXPECT_TRUE(QDir(base_ + "/NetDir").entryList({"Session_*"}).isEmpty()) << signal;
    EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("free\r\n")) << signal;
  }
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

constexpr gid_t kSharedGroup = 100;

// The base as the completion shares it: the group's, 2770.
void ShareBase(const QString& base) {
  ::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0755);
  for (const QString& folder : {base, base + "/NetDir", base + "/Base", base + "/ShemaBase"}) {
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
  }
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A teacher's lock left 0600 (a creation mask of 077, no default access
// list) is held for a pupil who cannot read it, and said; the lock files
// every program writes come out with the base's sharing, whatever mode the
// file before them had, set-id bits included.
TEST_F(Locks, AnUnreadableLockIsHeldAndLocksAreWrittenWithTheBasesSharing) {
  if (testing::OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root to play a second account";
  ShareBase(base_);
  Write(Net("Vcseriedb.jlk"), "ljqzn31\r\nPC2\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(Net("Vcseriedb.jlk")).constData(), 0600), 0);
  testing::Dialogs().QueueAnswer(mrCancel);
  const bool heldForPupil = testing::RunAsOtherAccount(kSharedGroup, 077, [] {
    const QStringList lines = ReadLockLines(kSeriesLock);
    return IsLockFileHeldElsewhere(kSeriesLock) && lines.value(0) == kLockHeld &&
           lines.value(1).contains("Vcseriedb.jlk") && !TakeLockFile(kSeriesLock) &&
           testing::Dialogs().ShownTexts().value(0).contains("Vcseriedb.jlk");
  });
  EXPECT_TRUE(heldForPupil);
  EXPECT_EQ(Bytes(Net("Vcseriedb.jlk")), QByteArray("ljqzn31\r\nPC2\r\n"));

  // Root, then the pupil under umask 077, write over hostile modes.
  for (const mode_t hostile : {mode_t(06777), mode_t(0200), mode_t(0600)}) {
    SCOPED_TRACE(hostile);
    Write(Net("Vcpattedb.jlk"), "free\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(Net("Vcpattedb.jlk")).constData(), hostile), 0);
    ::unlink(QFile::encodeName(Net("Vcshemadb.jlk")).constData());
    const mode_t mask = ::umask(077);
    ASSERT_TRUE(TakeLockFile(kPatternsLock));
    ASSERT_TRUE(TakeLockFile(kSchemaLock));  // made where there was none
    ::umask(mask);
    for (const char* lock : {"Vcpattedb.jlk", "Vcshemadb.jlk"}) {
      EXPECT_EQ(ModeOf(Net(lock)), 0660u) << lock;
      struct stat st {};
      ::stat(QFile::encodeName(Net(lock)).constData(), &st);
      EXPECT_EQ(st.st_gid, kSharedGroup) << lock;
    }
    ReleaseLockFile(kPatternsLock);
    ReleaseLockFile(kSchemaLock);
    // What root freed, a pupil takes.
    EXPECT_TRUE(testing::RunAsOtherAccount(kSharedGroup, 077, [] {
      BeComputer("PC3");
      return TakeLockFile(kPatternsLock) && (ModeOf(LockFilePath(kPatternsLock)) == 0660u);
    }));
    EXPECT_EQ(Bytes(Net("Vcpattedb.jlk")), QByteArray("ljqzn31\r\nPC3"));
    EXPECT_EQ(ModeOf(Net("Vcpattedb.jlk")), 0660u);
  }
}

}  // namespace
}  // namespace vocaris
