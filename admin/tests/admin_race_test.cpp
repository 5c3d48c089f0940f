// The administration against a hostile member of the base's group: while a
// pupil swaps folders of the base (its databases' folders, the default
// backup place, the lock folder) with links to another account's folder, in
// a loop, backups, restores, undos and moves run, as root and as a second
// account of the group. Nothing outside the base changes, and a link planted
// in the base is refused by name.

#include <gtest/gtest.h>
#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_lock.h"
#include "admin/admin_sync.h"
#include "admin/tests/admin_fixture.h"
#include "platform/base_folder.h"
#include "platform/testing/as_account.h"
#include "platform/testing/link_swapper.h"

namespace vocaris::testing {
namespace {

constexpr gid_t kGroup = 100;

// Every entry below `folder` (links as their targets' names), with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
  QMap<QString, QByteArray> all;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    all[QDir(folder).relativeFilePath(path)] =
        info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget()) : info.isDir() ? "<dir>" : FileBytes(path);
  }
  return all;
}

class AdminRace : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the base to a group and run a second account";
    home_ = TestRoot() + "/teacher";
    ::chmod(QFile::encodeName(TestRoot()).constData(), 0755);
  }
  // Gives the base to the group as the completion does, with the places a
  // pupil will swap, and fills the account's own folder with files of the
  // names the administration writes.
  void Prepare(uid_t owner) {
    QDir().mkpath(b_ + "/Safe");
    QDir().mkpath(b_ + "/Base/backup");
    QDir().mkpath(b_ + "/ShemaBase/backup");
    ASSERT_EQ(::chown(QFile::encodeName(b_).constData(), uid_t(-1), kGroup), 0);
    ASSERT_TRUE(TBaseFolder::Open(b_).ShareTree());
    QDir(home_).removeRecursively();
    QDir().mkpath(home_ + "/backup");
    for (const char* name : {"SaveList.vct", "Base.abs", "SchemaBase.abs", "Utilisateurs_actifs.jlk",
                             "AdminVocaris.jlk", "notes.txt", ".profile", "backup/Base.abs"})
      ASSERT_TRUE(WriteBytes(home_ + "/" + name, QByteArray("the account's own ") + name));
    QDirIterator it(home_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ASSERT_EQ(::chown(QFile::encodeName(home_).constData(), owner, gid_t(-1)), 0);
    while (it.hasNext()) ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), owner, gid_t(-1)), 0);
  }
  QString home_;
};

// One round of every operation of the administration on the base `base`
// (synchronised with `other`); how many of them went through (the others
// met a link and refused).
int AdministrationRounds(const QString& base, const QString& other, const QString& away, int rounds) {
  int done = 0;
  for (int i = 0; i < rounds; ++i) {
    const QDateTime at = QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)).addSecs(60 * i);
    Dialogs().QueueAnswer(mrYes);
    if (BackupBase(base, base + "/Safe", 2, true, at) == TBackupResult::Done) ++done;
    const TSaveList list = ReadSaveList(base + "/Safe");
    if (!list.names.isEmpty() && RestoreBaseFromBackup(base, base + "/Safe/" + list.names.last())) ++done;
    if (HasRestoreCopies(base) && UndoLastRestore(base)) ++done;
    // A backup to a place of the administrator's own outside the base.
    Dialogs().QueueAnswer(mrYes);
    if (BackupBase(base, away, 2, true, at) == TBackupResult::Done) ++done;
    if (TakeAdminLock(other) && TakeAdminLock(base)) {
      admin::TDataModule1 data;
      data.MainBaseSource = MainOf(other);
      data.SchemaBaseSource = SchemaOf(other);
      data.MainBaseDestination = MainOf(base);
      data.SchemaBaseDestination = SchemaOf(base);
      if (data.SynchroniseBases()) ++done;
    }
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    Dialogs().Clear();
  }
  return done;
}

TEST_F(AdminRace, NothingOutsideTheBaseChangesWhileItsFoldersAreSwappedForLinks) {
  const int rounds = RaceRounds(5);
  const QString away = TestRoot() + "/away";
  // The second account first: root's pass ends with a move of the base.
  for (const bool asOther : {true, false}) {
    SCOPED_TRACE(asOther ? "second account" : "root");
    if (asOther && OtherAccount() == uid_t(-1)) continue;
    ASSERT_NO_FATAL_FAILURE(Prepare(asOther ? OtherAccount() : 0));
    ASSERT_EQ(::chown(QFile::encodeName(a_).constData(), uid_t(-1), kGroup), 0);
    ASSERT_TRUE(TBaseFolder::Open(a_).ShareTree());
    QDir(away).removeRecursively();
    QDir().mkpath(away);
    if (asOther) ASSERT_EQ(::chown(QFile::encodeName(away).constData(), OtherAccount(), kGroup), 0);
    const auto before = Snapshot(home_);
    int done = 0;
    for (const char* folder : {"Base", "ShemaBase", "Safe", "NetDir", "Base/backup"}) {
      SCOPED_TRACE(folder);
      // The second account's child is forked before the swapper's thread starts.
      std::optional<TOtherAccountRun> child;
      if (asOther) child.emplace(kGroup, 077, [&] { return AdministrationRounds(b_, a_, away, rounds) >= 0; });
      TLinkSwapper swapper(b_ + "/" + folder, b_ + "/" + folder + ".swap", home_, 300);
      ASSERT_TRUE(swapper.Ready());
      if (asOther) {
        EXPECT_TRUE(child->Finish());
      } else {
        done += AdministrationRounds(b_, a_, away, rounds);
      }
      EXPECT_GT(swapper.Swaps(), 0);
    }
    if (!asOther) {
      // The base moves away while its folder is swapped.
      TLinkSwapper swapper(b_ + "/Base", b_ + "/Base.swap", home_, 300);
      Dialogs().QueueAnswer(mrYes);
      if (MoveLocalBase(TestRoot() + "/moved") == TMoveResult::Moved) ++done;
      while (AdminLockDepth() > 0) ReleaseAdminLock();
      GTEST_LOG_(INFO) << done << " operations went through beside the swapping";
      EXPECT_GT(done, 0) << "every operation met a link: the race proves nothing";
    }
    EXPECT_EQ(Snapshot(home_), before) << "the account's own folder was written through a link of the base";
    if (HasFailure()) {
      const auto after = Snapshot(home_);
      for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) ADD_FAILURE() << "changed: " << it.key().toStdString();
      return;
    }
  }
}

// Each place a pupil may replace with a link, met by the operation that
// writes there: the operation refuses, says which link it met, and writes
// nothing through it.
TEST_F(AdminRace, ALinkPlantedInTheBaseIsRefusedByName) {
  ASSERT_NO_FATAL_FAILURE(Prepare(0));
  MarkBase(b_, "backed up");
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, b_ + "/Safe", 5, true), TBackupResult::Done) << Dialogs().ShownTexts().join("\n").toStdString();
  const QString backup = b_ + "/Safe/" + ReadSaveList(b_ + "/Safe").names.value(0);
  const auto plant = [&](const QString& place) {
    QDir(place).removeRecursively();
    QFile::remove(place);
    return QFile::link(home_, place);
  };
  const auto before = Snapshot(home_);
  // The default backup place.
  {
    QDir().rename(b_ + "/Safe", b_ + "/Safe.kept");
    ASSERT_TRUE(QFile::link(home_, b_ + "/Safe"));
    Dialogs().Clear();
    EXPECT_NE(BackupBase(b_, b_ + "/Safe", 5, true), TBackupResult::Done);
    EXPECT_TRUE(Dialogs().ShownTexts().join("\n").contains(QDir::toNativeSeparators(b_ + "/Safe"))) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_TRUE(Dialogs().ShownTexts().join("\n").contains("lien")) << Dialogs().ShownTexts().join("\n").toStdString();
    QFile::remove(b_ + "/Safe");
    QDir().rename(b_ + "/Safe.kept", b_ + "/Safe");
    while (AdminLockDepth() > 0) ReleaseAdminLock();
  }
  // The restore's safety folder.
  {
    ASSERT_TRUE(plant(b_ + "/Base/backup"));
    Dialogs().Clear();
    MarkBase(b_, "today");
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup));
    EXPECT_TRUE(Dialogs().ShownTexts().join("\n").contains(QDir::toNativeSeparators(b_ + "/Base/backup")))
        << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_EQ(BaseTags(b_), "today/today");
    QFile::remove(b_ + "/Base/backup");
    while (AdminLockDepth() > 0) ReleaseAdminLock();
  }
  // A backup folder of the list.
  {
    const QString kept = backup + ".kept";
    QDir().rename(backup, kept);
    ASSERT_TRUE(QFile::link(home_, backup));
    Dialogs().Clear();
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup));
    EXPECT_EQ(BaseTags(b_), "today/today");
    QFile::remove(backup);
    QDir().rename(kept, backup);
    while (AdminLockDepth() > 0) ReleaseAdminLock();
  }
  EXPECT_EQ(Snapshot(home_), before);
  // What the administration made in the base keeps the base's sharing.
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup)) << Dialogs().ShownTexts().join("\n").toStdString();
  for (const QString& file : {MainOf(b_), SchemaOf(b_), b_ + "/Base/backup/Base.abs", backup + "/Base.abs",
                              b_ + "/Safe/SaveList.vct"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    EXPECT_EQ(st.st_gid, kGroup) << file.toStdString();
    EXPECT_EQ(st.st_mode & 07777, 0660u) << file.toStdString();
  }
  for (const QString& folder : {b_ + "/Base/backup", backup}) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
    EXPECT_EQ(st.st_gid, kGroup) << folder.toStdString();
    EXPECT_EQ(st.st_mode & 07777, 02770u) << folder.toStdString();
  }
}

}  // namespace
}  // namespace vocaris::testing
