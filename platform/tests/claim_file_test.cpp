// Claims in a shared folder: one holder among racers and no lost change, on a
// folder with hard links and on one without (an exFAT image mounted through
// FUSE, as a USB key or some shares are), and tokens left by a crash or
// planted that must not keep a claim from being removed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/claim_file.h"
#include "platform/testing/exfat_image.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Racers in threads take a claim, check they are alone, add one to a count
// kept in a file beside it (read, then rewritten) and release it.
void RaceForTheCount(const QString& folder, int racers, int rounds) {
  const QString claimPath = folder + "/Vcseriedb.jlk.claim";
  const QString countPath = folder + "/count.txt";
  {
    QFile count(countPath);
    ASSERT_TRUE(count.open(QIODevice::WriteOnly));
    count.write("0");
  }
  std::atomic<int> holders{0}, most{0}, failures{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < racers; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < rounds; ++i) {
        TExclusiveClaim claim;
        TClaimOutcome outcome;
        while ((outcome = claim.Take(claimPath, QByteArray("racer ") + QByteArray::number(r))) ==
               TClaimOutcome::Busy)
          std::this_thread::yield();
        if (outcome != TClaimOutcome::Taken) {
          ++failures;
          return;
        }
        const int now = ++holders;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        QFile count(countPath);
        if (!count.open(QIODevice::ReadWrite)) ++failures;
        const int value = count.readAll().toInt();
        count.seek(0);
        count.write(QByteArray::number(value + 1));
        count.close();
        --holders;
        claim.Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(most.load(), 1) << "two racers held the claim at once";
  QFile count(countPath);
  ASSERT_TRUE(count.open(QIODevice::ReadOnly));
  EXPECT_EQ(count.readAll().toInt(), racers * rounds) << "a change was lost";
  // Nothing is left beside the count: no claim, no token, no half-made file.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"count.txt"});
}

// A claim left by a crash is broken by the one racer that wins its token,
// and the folder then takes a new claim.
void BreakALeftOverClaim(const QString& folder) {
  const QString claimPath = folder + "/Base.abs.claim";
  {
    QFile left(claimPath);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("a run that was killed");
  }
  std::optional<TSeenEntry> seen = TSeenEntry::Look(claimPath);
  ASSERT_TRUE(seen);
  std::optional<TSeenEntry> seenByRival = TSeenEntry::Look(claimPath);
  ASSERT_TRUE(seenByRival);
  EXPECT_EQ(BreakClaim(claimPath, *seen), TBreakOutcome::Broken);
  EXPECT_FALSE(Exists(claimPath));
  // The rival judged the same claim: it must not remove the one made since.
  TExclusiveClaim fresh;
  ASSERT_EQ(fresh.Take(claimPath, "fresh"), TClaimOutcome::Taken);
  EXPECT_NE(BreakClaim(claimPath, *seenByRival), TBreakOutcome::Broken);
  EXPECT_TRUE(fresh.Held());
  EXPECT_TRUE(Exists(claimPath));
  fresh.Release();
  EXPECT_FALSE(Exists(claimPath));
}

TEST(ClaimFile, OneHolderAndNoLostChangeWhereLinksExist) {
  const QString folder = testing::TestRoot() + "/base";
  QDir().mkpath(folder);
  RaceForTheCount(folder, 6, 150);
  BreakALeftOverClaim(folder);
}

TEST(ClaimFile, OneHolderAndNoLostChangeOnAFileSystemWithoutLinks) {
  testing::TExfatImage key;
  if (!key.Usable()) GTEST_SKIP() << "no file system without hard links can be mounted here: " << key.Why();
  RaceForTheCount(key.Path(), 4, 60);
  BreakALeftOverClaim(key.Path());
  // A refusal there is the real one, not a matter of links: a missing folder.
  TExclusiveClaim claim;
  EXPECT_EQ(claim.Take(key.Path() + "/gone/x.claim", "x"), TClaimOutcome::Failed);
  EXPECT_EQ(claim.Error(), ENOENT);
}

// A claimer killed after writing its claim under a name of its own, before
// linking it, leaves that file. It goes once its process is gone from this
// computer and it is older than a dead token, or whatever its process once
// it is older than a stale claim (another computer's pid says nothing
// here); a live claimer's file and names of other kinds stay.
TEST(ClaimFile, WhatAKilledClaimerLeftIsCleared) {
  const QString folder = testing::TestRoot() + "/NetDir";
  QDir().mkpath(folder);
  const QString claimPath = folder + "/Utilisateurs_actifs.jlk.claim";
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const qint64 dead = child, alive = ::getpid();
  const QDateTime shareNow = QDateTime::currentDateTimeUtc();
  struct Case {
    QString name;
    qint64 ageMs;
    bool cleared;
  };
  const QString claim = "Utilisateurs_actifs.jlk.claim.n";
  const std::vector<Case> cases = {
      {claim + QString::number(dead) + "-1k2j", 5000, true},
      {claim + QString::number(dead) + "-just", 500, false},
      {claim + QString::number(alive) + "-live", 5000, false},
      {claim + QString::number(alive) + "-stale", 60000, true},
      {claim + QString::number(alive) + "-future", -60000, true},
      {claim + "x" + QString::number(dead) + "-1", 60000, false},
      {claim + QString::number(dead) + "-", 60000, false},
      {"Vcseriedb.jlk.claim.n" + QString::number(dead) + "-1", 60000, false},
      {"Utilisateurs_actifs.jlk.claim", 60000, false},
  };
  for (const Case& c : cases) {
    QFile f(folder + "/" + c.name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("claim");
    f.flush();
    ASSERT_TRUE(f.setFileTime(shareNow.addMSecs(-c.ageMs), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(ClearClaimLeftovers(claimPath, shareNow, 3000, 10000), 3);
  for (const Case& c : cases) EXPECT_EQ(Exists(folder + "/" + c.name), !c.cleared) << c.name.toStdString();
}

// A break token named for the file number the next claim gets, as a crash
// leaves one when its number comes back (or a pupil plants many): the claim
// is still removed by its holder, and the next one taken.
TEST(ClaimFile, ATokenLeftForAClaimsNumberDoesNotKeepItStanding) {
  const QString folder = testing::TestRoot() + "/base";
  QDir().mkpath(folder);
  const QString claimPath = folder + "/Vcseriedb.jlk.claim";
  int covered = 0;
  for (int i = 0; i < 40; ++i) {
    // A file's number, freed again: file systems that reuse numbers give
    // it to the next file made here.
    const QString gone = folder + "/gone";
    {
      QFile f(gone);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const ino_t number = InodeOf(gone);
    {
      QFile token(claimPath + ".b" + QString::number(qulonglong(number)));
      ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    }
    QFile::remove(gone);
    TExclusiveClaim claim;
    ASSERT_EQ(claim.Take(claimPath, "held"), TClaimOutcome::Taken) << "round " << i;
    if (InodeOf(claimPath) == number) ++covered;
    claim.Release();
    ASSERT_FALSE(Exists(claimPath)) << "the claim of round " << i << " was left standing";
  }
  if (covered == 0) GTEST_SKIP() << "this file system never gave a freed number again";
}

// The share's clock is read in the folder itself, never through a link
// standing at its name, and leaves nothing behind.
TEST(ClaimFile, TheFolderClockNeverWritesThroughALink) {
  const QString folder = testing::TestRoot() + "/base";
  const QString elsewhere = testing::TestRoot() + "/elsewhere";
  QDir().mkpath(folder);
  QDir().mkpath(elsewhere);
  ASSERT_TRUE(QFile::link(elsewhere, testing::TestRoot() + "/swapped"));
  const std::optional<QDateTime> now = FolderClock(folder);
  ASSERT_TRUE(now);
  EXPECT_LT(qAbs(now->msecsTo(QDateTime::currentDateTimeUtc())), 60000);
  EXPECT_FALSE(FolderClock(testing::TestRoot() + "/swapped"));
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A program killed between making its clock probe and removing it leaves
// the probe behind: the next reading of the clock clears one that is old
// (or stamped far in the share's future), never one just made.
TEST(ClaimFile, ClockProbesLeftByKilledProgramsAreCleared) {
  const QString folder = testing::TestRoot() + "/probes";
  QDir().mkpath(folder);
  const struct {
    const char* name;
    qint64 ageSeconds;
    bool stays;
  } probes[] = {{"clock.tmp.c4242-old", 600, false},
                {"clock.tmp.c4243-future", -600, false},
                {"clock.tmp.c4244-fresh", 5, true},
                {"clock.tmpish", 600, true}};  // not a probe's name
  for (const auto& p : probes) {
    const QString path = folder + "/" + p.name;
    ASSERT_TRUE(testing::WriteBytes(path, "0"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-p.ageSeconds), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(FolderClock(folder));
  for (const auto& p : probes) EXPECT_EQ(QFile::exists(folder + "/" + p.name), p.stays) << p.name;
}

}  // namespace
}  // namespace vocaris
