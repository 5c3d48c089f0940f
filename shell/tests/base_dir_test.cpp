#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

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
    p->start(QString(VOCARIS_LOCK_RACER), {counters, QString::number(rounds)});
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

}  // namespace
}  // namespace vocaris
