/*
 * Exercises TBaseFolder, and the writers that take a plain path, on real files, to check that
 * links, second names and odd relative names do not lead an operation out of a shared folder. A
 * test builds a SharedBase under the test root, acts through a handle opened on its root, then
 * compares the outside files with a snapshot, or the new files with the expected mode, group and
 * access list. Bases all use the same paths, so a test that builds several removes the test root
 * in between. Steps that need further accounts are skipped where there are none.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base_folder.h"
#include "platform/claim_file.h"
#include "platform/save_file.h"
#include "platform/testing/as_account.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// The group the test base is shared with (any group does: root gives it).
constexpr gid_t kGroup = 100;

// Describes a link itself, not its target. A failed call is recorded but the test goes on with a
// zeroed struct, so later comparisons see mode, owner and group 0.
struct stat Lstat(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

// Empty stands for a missing attribute as well as a failed read; a value over 4096 bytes also
// fails and so reads as empty.
QByteArray Xattr(const QString& path, const char* name) {
  QByteArray value(4096, '\0');
  const ssize_t n = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
  return n > 0 ? value.left(n) : QByteArray();
}

// A setfacl program that is not installed gives a negative result, so it reads as false just like
// a file system that refuses the list.
bool SetFacl(const QStringList& args) { return QProcess::execute(QStringLiteral("setfacl"), args) == 0; }

// A base as the completion leaves it: 2770, the group's, with a default
// access list giving the group rwx; and a teacher's folder outside it.
struct SharedBase {
  QString root = testing::TestRoot() + "/VocarBase";
  QString teacher = testing::TestRoot() + "/teacher";
  // True only when both folders took the default list; ExpectShared then checks lists as well as
  // modes and group.
  bool acl = false;
  SharedBase() {
    QDir().mkpath(root + "/Base");
    QDir().mkpath(teacher + "/inner");
    EXPECT_TRUE(testing::WriteBytes(teacher + "/notes.txt", "the teacher's notes"));
    EXPECT_TRUE(testing::WriteBytes(teacher + "/inner/notes.txt", "inner notes"));
    // Written before the set-group-ID bit and the default list are in place, so this file inherits
    // neither from the setup below.
    EXPECT_TRUE(testing::WriteBytes(root + "/Base/Base.abs", "base"));
    for (const QString& folder : {root, root + "/Base"}) {
      EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kGroup), 0);
      // The 02000 bit makes new entries take the folder's group, and new subfolders the bit as
      // well.
      EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
    }
    // A default list acts only on entries made later. Where a folder has one, the kernel does not
    // apply the umask to new entries, only the mode the creating call asks for.
    acl = SetFacl({"-d", "-m", QStringLiteral("g:%1:rwx,g::rwx,o::---").arg(kGroup), root}) &&
          SetFacl({"-d", "-m", QStringLiteral("g:%1:rwx,g::rwx,o::---").arg(kGroup), root + "/Base"});
  }
  // Everything outside the base, with its bytes, to compare after an attack.
  QMap<QString, QByteArray> Outside() const {
    // Holds names and bytes only: a changed mode, owner or group does not show here, so tests that
    // need those ask Lstat as well.
    QMap<QString, QByteArray> all;
    for (const QString& f : {teacher + "/notes.txt", teacher + "/inner/notes.txt"})
      all[f] = QFileInfo::exists(f) ? testing::FileBytes(f) : QByteArray("<gone>");
    // The listings catch an entry that was added or removed, such as a stray new.txt, which
    // comparing the two known files would miss.
    all["listing"] = QDir(teacher).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).join(',').toUtf8() + "|" +
                     QDir(teacher + "/inner").entryList(QDir::AllEntries | QDir::Hidden | QDir::System).join(',').toUtf8();
    return all;
  }
};

void ExpectShared(const QString& path, bool folder, bool acl) {
  const struct stat st = Lstat(path);
  EXPECT_EQ(st.st_gid, kGroup) << path.toStdString();
  // The mask 07777 keeps the set-id and sticky bits, so a leftover 06000 fails here. With an
  // access list, the group digit shows the list's mask, so 0660 also means that the mask lets the
  // group read and write.
  EXPECT_EQ(st.st_mode & 07777, folder ? 02770u : 0660u) << path.toStdString() << " " << std::oct << st.st_mode;
  if (acl) {
    EXPECT_FALSE(Xattr(path, "system.posix_acl_access").isEmpty()) << path.toStdString();
    // Comparing with the parent makes a chain: Safe/Save_1/Base must match Save_1, which is itself
    // checked against Safe, and Safe against the root.
    if (folder)
      EXPECT_EQ(Xattr(path, "system.posix_acl_default"), Xattr(QFileInfo(path).absolutePath(), "system.posix_acl_default"))
          << path.toStdString();
  }
}

// A pupil swaps a folder of the base, or the entry acted on, for a link to
// a teacher's folder: no operation acts through it.
TEST(BaseFolder, ALinkAtAnyLevelIsNeverFollowed) {
  struct Case {
    const char* what;
    // Returns true when the operation went through, so the loop expects false from each case.
    std::function<bool(const TBaseFolder&)> op;
  };
  // The teacher's folder has its own notes.txt and inner, so following the link would find them
  // and a refusal cannot be put down to a missing name. In the two renames only one side passes
  // through Base; the other is a plain name at the root.
  const std::vector<Case> cases = {
      {"read", [](const TBaseFolder& b) { return b.ReadFile("Base/notes.txt", 1000).has_value(); }},
      {"open", [](const TBaseFolder& b) {
         const int fd = b.OpenFile("Base/notes.txt", O_RDWR);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"create", [](const TBaseFolder& b) {
         const int fd = b.OpenFile("Base/new.txt", O_WRONLY | O_CREAT);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"write", [](const TBaseFolder& b) { return b.WriteFile("Base/notes.txt", "pupil"); }},
      {"append", [](const TBaseFolder& b) { return b.AppendFile("Base/notes.txt", "pupil"); }},
      {"mkdir", [](const TBaseFolder& b) { return b.MakeFolder("Base/made"); }},
      {"mksub", [](const TBaseFolder& b) { return b.MakeSub("Base/inner/deeper").IsOpen(); }},
      {"remove", [](const TBaseFolder& b) { return b.Remove("Base/notes.txt"); }},
      {"rename from", [](const TBaseFolder& b) { return b.Rename("Base/notes.txt", "moved.txt"); }},
      {"rename to", [](const TBaseFolder& b) { return b.Rename("Base.abs.new", "Base/notes.txt"); }},
      {"remove tree", [](const TBaseFolder& b) { return b.RemoveTree("Base/inner"); }},
      {"share", [](const TBaseFolder& b) { return b.Share("Base/notes.txt"); }},
      {"share tree", [](const TBaseFolder& b) { return b.ShareTree("Base/inner"); }},
      {"sub", [](const TBaseFolder& b) { return b.Sub("Base").IsOpen() || b.Sub("Base/inner").IsOpen(); }},
      {"list", [](const TBaseFolder& b) { return b.List("Base").has_value(); }},
      {"stat", [](const TBaseFolder& b) { return b.Stat("Base/notes.txt").has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SharedBase base;
    ASSERT_TRUE(testing::WriteBytes(base.root + "/Base.abs.new", "new"));
    const auto before = base.Outside();
    ::chmod(QFile::encodeName(base.teacher + "/notes.txt").constData(), 06644);
    // The handle is opened before Base is swapped, so a check made only at opening would not
    // notice the link.
    const TBaseFolder handle = TBaseFolder::Open(base.root);
    ASSERT_TRUE(handle.IsOpen());
    ASSERT_TRUE(QDir(base.root + "/Base").removeRecursively());
    ASSERT_TRUE(QFile::link(base.teacher, base.root + "/Base"));
    EXPECT_FALSE(c.op(handle));
    EXPECT_EQ(base.Outside(), before);
    // The snapshot has no modes, so they are checked here: sharing through the link would turn
    // 06644 into 0660 and group 0 into kGroup.
    EXPECT_EQ(Lstat(base.teacher + "/notes.txt").st_mode & 07777, 06644u);
    EXPECT_EQ(Lstat(base.teacher + "/notes.txt").st_gid, 0u);
    // Base is still a link at this point; without the removal the next SharedBase would be built
    // over it.
    QDir(testing::TestRoot()).removeRecursively();
  }
}

TEST(BaseFolder, TheBaseRootItselfMustNotBeALink) {
  const SharedBase base;
  const QString link = testing::TestRoot() + "/LinkedBase";
  ASSERT_TRUE(QFile::link(base.root, link));
  const TBaseFolder handle = TBaseFolder::Open(link);
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.LastError(), ELOOP);
  // The same folder opens by its own path, so the refusal above comes from the link and not from
  // the folder.
  EXPECT_TRUE(TBaseFolder::Open(base.root).IsOpen());
}

// At the last component a link is an entry of the base: replaced by a write,
// removed by a removal, moved by a rename; its target is never touched.
TEST(BaseFolder, ALinkAtTheNameIsActedOnAsAnEntry) {
  const SharedBase base;
  const auto before = base.Outside();
  const TBaseFolder handle = TBaseFolder::Open(base.root);
  for (const char* name : {"Base/w.jlk", "Base/r.jlk", "Base/tree", "Base/a.jlk"})
    ASSERT_TRUE(QFile::link(base.teacher + (QByteArray(name) == "Base/tree" ? "" : "/notes.txt"), base.root + "/" + name));
  // Reading, appending and sharing need the file itself, so they refuse a link. One link serves
  // all these calls because none of them may replace it.
  EXPECT_FALSE(handle.ReadFile("Base/a.jlk", 1000).has_value());
  EXPECT_FALSE(handle.AppendFile("Base/a.jlk", "x"));
  EXPECT_FALSE(handle.Share("Base/a.jlk"));
  EXPECT_FALSE(handle.IsFile("Base/a.jlk"));
  EXPECT_TRUE(handle.WriteFile("Base/w.jlk", "mine"));
  // A write that followed the link would read back the same bytes; the comparison with the
  // snapshot at the end tells the two apart.
  EXPECT_EQ(testing::FileBytes(base.root + "/Base/w.jlk"), "mine");
  EXPECT_TRUE(handle.Remove("Base/r.jlk"));
  // Succeeds by removing the link alone: the teacher's folder and its inner folder must still be
  // in the final listing.
  EXPECT_TRUE(handle.RemoveTree("Base/tree"));
  EXPECT_FALSE(handle.Exists("Base/tree"));
  EXPECT_FALSE(handle.Sub("Base/tree").IsOpen());
  EXPECT_EQ(base.Outside(), before);
}

// Root, a pupil under umask 077 and one under umask 0 all leave the base's
// sharing on what they make, and a replaced file never keeps the mode or the
// set-id bits of the one it replaced.
TEST(BaseFolder, WhatIsMadeOrReplacedGetsTheSharing) {
  // Each call stands to the left of "&& ok", so it runs even after an earlier one failed, and the
  // result is true only if all succeeded.
  const auto makeAll = [](const QString& root) {
    const TBaseFolder handle = TBaseFolder::Open(root);
    bool ok = handle.IsOpen();
    ok = handle.WriteFile("Base/Vcseriedb.jlk", "ljqzn31\r\nPC2\r\n") && ok;
    ok = handle.WriteFile("Base/hostile6777", "x") && ok;
    ok = handle.WriteFile("Base/hostile0200", "x") && ok;
    ok = handle.AppendFile("Base/VocarAdminLog.txt", "line\n") && ok;
    const int fd = handle.OpenFile("Base/created", O_RDWR | O_CREAT);
    ok = fd >= 0 && ok;
    if (fd >= 0) ::close(fd);
    ok = handle.MakeFolder("Safe") && ok;
    // Only Safe exists by now, so this one call has to make both Save_1 and Base; expectAll checks
    // each level.
    ok = handle.MakeSub("Safe/Save_1/Base").IsOpen() && ok;
    return ok;
  };
  const auto expectAll = [](const SharedBase& base) {
    for (const char* file : {"/Base/Vcseriedb.jlk", "/Base/hostile6777", "/Base/hostile0200", "/Base/VocarAdminLog.txt",
                             "/Base/created"})
      ExpectShared(base.root + file, false, base.acl);
    for (const char* folder : {"/Safe", "/Safe/Save_1", "/Safe/Save_1/Base"}) ExpectShared(base.root + folder, true, base.acl);
    // The file held "old" before: overwriting it without truncating would leave "xld", so "x"
    // shows that the whole content was replaced.
    EXPECT_EQ(testing::FileBytes(base.root + "/Base/hostile0200"), "x");
  };
  // The three modes are one with set-id bits and open to all, one nobody may read by its bits, and
  // one closed to the group. A failed assertion leaves only this lambda, not the test.
  const auto plantHostile = [](const SharedBase& base) {
    ASSERT_TRUE(testing::WriteBytes(base.root + "/Base/hostile6777", "old"));
    ASSERT_TRUE(testing::WriteBytes(base.root + "/Base/hostile0200", "old"));
    ASSERT_TRUE(testing::WriteBytes(base.root + "/Base/Vcseriedb.jlk", "old"));
    ::chmod(QFile::encodeName(base.root + "/Base/hostile6777").constData(), 06777);
    ::chmod(QFile::encodeName(base.root + "/Base/hostile0200").constData(), 0200);
    ::chmod(QFile::encodeName(base.root + "/Base/Vcseriedb.jlk").constData(), 0600);
  };
  // A base built only to learn whether access lists work; its folders stay on disk, hence the
  // removal on the next line.
  if (!SharedBase().acl) GTEST_LOG_(INFO) << "no access lists on this file system: modes and group only";
  QDir(testing::TestRoot()).removeRecursively();
  // The two extremes: 077 would turn a requested 0666 into 0600, and 0 would leave it open to
  // others. Both must end at 0660.
  for (const mode_t mask : {mode_t(077), mode_t(0)}) {
    SCOPED_TRACE(mask);
    {
      const SharedBase base;
      plantHostile(base);
      // The umask belongs to the whole process, so it is changed only around makeAll and put back
      // before anything else is made.
      const mode_t old = ::umask(mask);
      EXPECT_TRUE(makeAll(base.root));
      ::umask(old);
      expectAll(base);
    }
    QDir(testing::TestRoot()).removeRecursively();
    if (testing::OtherAccount() == uid_t(-1)) {
      GTEST_LOG_(INFO) << "not root: the second account's part is skipped";
      continue;
    }
    {
      const SharedBase base;
      plantHostile(base);
      ::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0755);
      // The test root is opened to 0755 so that this account can reach the base. It can replace
      // root's 0600 file because replacing a name needs write access to the folder, not to the
      // file.
      EXPECT_TRUE(testing::RunAsOtherAccount(kGroup, mask, [&] { return makeAll(base.root); }));
      expectAll(base);
      // The owner proves that the work really ran under the other account.
      EXPECT_EQ(Lstat(base.root + "/Safe").st_uid, testing::OtherAccount());
    }
    QDir(testing::TestRoot()).removeRecursively();
  }
}

// Files another library made (SQLite makes them 0644) get the sharing back;
// a whole tree too, its links left alone.
TEST(BaseFolder, ShareGivesTheSharingToWhatOthersMade) {
  const SharedBase base;
  ASSERT_TRUE(testing::WriteBytes(base.root + "/Base/Base.abs-journal", "j"));
  QDir().mkpath(base.root + "/Safe/Save_1");
  ASSERT_TRUE(testing::WriteBytes(base.root + "/Safe/Save_1/Base.abs", "b"));
  ::chmod(QFile::encodeName(base.root + "/Base/Base.abs").constData(), 0644);
  ::chmod(QFile::encodeName(base.root + "/Base/Base.abs-journal").constData(), 04600);
  ASSERT_TRUE(QFile::link(base.teacher + "/notes.txt", base.root + "/Safe/link"));
  const auto before = base.Outside();
  const TBaseFolder handle = TBaseFolder::Open(base.root);
  EXPECT_TRUE(handle.Share("Base/Base.abs"));
  EXPECT_TRUE(handle.Share("Base/Base.abs-journal"));
  // True although the tree holds a link: the walk passes over it, whereas Share called on a link
  // itself is refused.
  EXPECT_TRUE(handle.ShareTree("Safe"));
  ExpectShared(base.root + "/Base/Base.abs", false, base.acl);
  ExpectShared(base.root + "/Base/Base.abs-journal", false, base.acl);
  ExpectShared(base.root + "/Safe", true, base.acl);
  ExpectShared(base.root + "/Safe/Save_1", true, base.acl);
  ExpectShared(base.root + "/Safe/Save_1/Base.abs", false, base.acl);
  EXPECT_EQ(base.Outside(), before);
  EXPECT_EQ(Lstat(base.teacher + "/notes.txt").st_gid, 0u);
}

// The levels of the base a pupil plants a second name of an outside file at.
const QStringList kHardLinkLevels = {"hard.jlk", "Base/hard.abs", "NetDir/Utilisateurs_actifs.jlk",
                                     "Safe/Save_1/Base.abs"};

// An outside file as its owner keeps it: owner, group, mode, access list and bytes.
QString Kept(const QString& path) {
  const struct stat st = Lstat(path);
  // The link count is left out because planting names raises it while everything else must stay
  // the same. The list is binary, hence the hex.
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(st.st_uid)
      .arg(st.st_gid)
      .arg(st.st_mode, 0, 8)
      .arg(QString::fromLatin1(Xattr(path, "system.posix_acl_access").toHex()),
           QString::fromLatin1(testing::FileBytes(path)));
}

// Every writer in place and the sharing, on every planted name: each is
// refused as a file with several names, and the walk names them all. The
// failures, empty when none.
QStringList InPlaceWritesOfHardLinks(const QString& root) {
  // Failures are gathered as text instead of asserted, so the caller decides: the run as root
  // prints the list, the run as a pupil only reports whether it is empty.
  QStringList failures;
  const auto expect = [&failures](bool ok, const QString& what) {
    if (!ok) failures << what + QStringLiteral(" (errno %1)").arg(errno);
  };
  const TBaseFolder handle = TBaseFolder::Open(root);
  for (const QString& rel : kHardLinkLevels) {
    // Asking for EMLINK as well as a refusal rules out one that came from permissions or a missing
    // file.
    expect(!handle.Share(rel) && handle.LastError() == EMLINK, "share " + rel);
    expect(!handle.AppendFile(rel, "pupil") && handle.LastError() == EMLINK, "append " + rel);
    // The truncating open must be refused before any byte is lost; an emptied file would show when
    // the caller compares Kept.
    for (const int flags : {O_RDWR, O_WRONLY | O_TRUNC, O_WRONLY | O_APPEND | O_CREAT}) {
      const int fd = handle.OpenFile(rel, flags);
      if (fd >= 0) ::close(fd);
      expect(fd < 0 && handle.LastError() == EMLINK, QStringLiteral("open %1 with %2").arg(rel).arg(flags));
    }
    // These two functions take a full path and report through errno, not through the handle's
    // LastError.
    expect(!OverwriteRegularFile(root + "/" + rel, "free\r\n") && errno == EMLINK, "overwrite " + rel);
    expect(!AppendToRegularFile(root + "/" + rel, "pupil") && errno == EMLINK, "append by path " + rel);
  }
  QStringList named;
  // The empty name stands for the base itself. The walk must return false, yet go on past the
  // first refusal to name the rest.
  expect(!handle.ShareTree(QString(), &named), "share tree");
  named.sort();
  QStringList all;
  for (const QString& rel : kHardLinkLevels) all << root + "/" + rel;
  all.sort();
  // Both lists are sorted since the walk's order is not fixed. Equality also fails on an extra
  // name, such as Base/Base.abs, which has only one.
  expect(named == all, "named: " + named.join(", "));
  return failures;
}

// A teacher gives a file of its own, shared with one pupil alone, second
// names at every level of the base. Root's sharing walk and every writer in
// place, run as root and as a pupil of the group, leave the file as its
// owner keeps it and name it; a whole-file write replaces the name and
// leaves the file too.
TEST(BaseFolder, AFileWithSeveralNamesIsNeverSharedNorWrittenInPlace) {
  if (testing::OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root to run the teacher's and a pupil's accounts";
  const testing::TThrowawayAccount teacher("vocteach");
  if (teacher.Uid() == uid_t(-1)) GTEST_SKIP() << "no throwaway account could be made with useradd";
  const SharedBase base;
  {
    const TBaseFolder root = TBaseFolder::Open(base.root);
    ASSERT_TRUE(root.MakeSub("NetDir").IsOpen() && root.MakeSub("Safe/Save_1").IsOpen());
  }
  ::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0755);
  const QString home = testing::TestRoot() + "/teacher-home";
  QDir().mkpath(home);
  // With the home at 0700, an ordinary second account can reach the file only through the names
  // planted in the base.
  ASSERT_EQ(::chown(QFile::encodeName(home).constData(), teacher.Uid(), 0), 0);
  ::chmod(QFile::encodeName(home).constData(), 0700);
  const QString outside = home + "/marks.txt";
  ASSERT_TRUE(testing::RunAsAccount(teacher.Uid(), kGroup, 077, [&] { return testing::WriteBytes(outside, "the teacher's marks"); }));
  // The entry raises the list's mask to rw, which the mode shows as its group digit, so the mode
  // alone could pass for a shared file's. Kept therefore compares the list too.
  ASSERT_TRUE(SetFacl({"-m", "u:nobody:rw", outside}));
  const QString kept = Kept(outside);
  // The planting account owns the file: the system's protected links allow it.
  const auto plant = [&] {
    ASSERT_TRUE(testing::RunAsAccount(teacher.Uid(), kGroup, 077, [&] {
      bool ok = true;
      for (const QString& rel : kHardLinkLevels) {
        // In the second round the names hold the files replaceAll left, and link fails on a name
        // that exists, so each is cleared first. In the first round there may be nothing to clear,
        // so that result is ignored.
        const QByteArray at = QFile::encodeName(base.root + "/" + rel);
        ::unlink(at.constData());
        ok = ::link(QFile::encodeName(outside).constData(), at.constData()) == 0 && ok;
      }
      return ok;
    }));
  };
  const auto replaceAll = [&base] {
    const TBaseFolder handle = TBaseFolder::Open(base.root);
    bool ok = true;
    for (int i = 0; i < kHardLinkLevels.size(); ++i) {
      const QString rel = kHardLinkLevels[i];
      // Even positions go through the handle and odd ones by path: hard.jlk by WriteFile,
      // Base/hard.abs by SaveFileWhole, and so on.
      ok = (i % 2 ? SaveFileWhole(base.root + "/" + rel, "new") : handle.WriteFile(rel, "new")) && ok;
      const auto st = handle.Stat(rel);
      // A count of 1 shows that the name got a new file. Written in place, the first name would
      // still count 5: marks.txt and its four planted names.
      ok = st && st->st_nlink == 1 && ok;
    }
    return ok;
  };
  for (const bool asPupil : {false, true}) {
    SCOPED_TRACE(asPupil ? "pupil" : "root");
    plant();
    if (asPupil) {
      EXPECT_TRUE(testing::RunAsOtherAccount(kGroup, 077, [&] { return InPlaceWritesOfHardLinks(base.root).isEmpty(); }));
      EXPECT_TRUE(testing::RunAsOtherAccount(kGroup, 077, replaceAll));
    } else {
      EXPECT_EQ(InPlaceWritesOfHardLinks(base.root), QStringList());
      EXPECT_TRUE(replaceAll());
    }
    EXPECT_EQ(Kept(outside), kept);
    // With all four planted names replaced, only marks.txt still refers to the teacher's file.
    EXPECT_EQ(Lstat(outside).st_nlink, 1u);
  }
}

TEST(BaseFolder, NamesOutsideThePlainFormAreRefused) {
  const SharedBase base;
  const TBaseFolder handle = TBaseFolder::Open(base.root);
  // The form decides, not the destination: "Base//Base.abs" and "./Base/Base.abs" would lead to a
  // file inside the base and are refused all the same.
  for (const char* bad : {"", "/etc/passwd", "../teacher/notes.txt", "Base/../../teacher/notes.txt", "Base//Base.abs",
                          "./Base/Base.abs", "Base/."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TBaseFolder::PlainRelative(bad));
    EXPECT_FALSE(handle.ReadFile(bad, 100).has_value());
    EXPECT_FALSE(handle.WriteFile(bad, "x"));
    EXPECT_EQ(handle.LastError(), EINVAL);
  }
  // The plain forms of the same names work, so the refusals above are not caused by an unusable
  // handle.
  EXPECT_EQ(handle.ReadFile("Base/Base.abs", 100).value_or("?"), "base");
  EXPECT_EQ(handle.List("Base").value_or(QStringList{}), QStringList{"Base.abs"});
  const TBaseFolder sub = handle.Sub("Base");
  // FdPath gives ordinary path-based code a way to an entry of the opened folder. It takes a
  // single name; one with a slash gives an empty path.
  EXPECT_EQ(testing::FileBytes(sub.FdPath("Base.abs")), "base");
  EXPECT_TRUE(sub.FdPath("a/b").isEmpty());
}

}  // namespace
}  // namespace vocaris
