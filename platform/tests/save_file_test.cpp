#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/save_file.h"
#include "platform/testing/as_account.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

mode_t EntryMode(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

struct Shared {
  QString base = testing::TestRoot() + "/base";
  QString outside = testing::TestRoot() + "/teacher/notes.txt";
  Shared() {
    QDir().mkpath(base);
    QDir().mkpath(QFileInfo(outside).absolutePath());
    EXPECT_TRUE(testing::WriteBytes(outside, "the teacher's notes"));
  }
  QStringList Leftovers() const { return QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

// Another account of the group plants a link where a program writes its
// file: the link goes, the file it pointed at stays as it was.
TEST(SaveFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  const Shared shared;
  const QString lock = shared.base + "/Vcseriedb.jlk";
  ASSERT_TRUE(QFile::link(shared.outside, lock));
  ASSERT_TRUE(SaveFileWhole(lock, "ljqzn31\r\nPC2\r\n"));
  EXPECT_EQ(testing::FileBytes(shared.outside), "the teacher's notes");
  EXPECT_TRUE(S_ISREG(EntryMode(lock)));
  EXPECT_EQ(testing::FileBytes(lock), "ljqzn31\r\nPC2\r\n");
  // A dangling link, too.
  const QString plan = shared.base + "/BaseSwap.plan";
  ASSERT_TRUE(QFile::link(shared.base + "/../nowhere/made", plan));
  ASSERT_TRUE(SaveFileWhole(plan, "x"));
  EXPECT_FALSE(QFileInfo::exists(shared.base + "/../nowhere"));
  EXPECT_EQ(shared.Leftovers(), (QStringList{"BaseSwap.plan", "Vcseriedb.jlk"}));
}

TEST(SaveFile, AReplacedFileKeepsItsModeANewOneTakesTheFoldersAndAFullDiskChangesNothing) {
  const Shared shared;
  const QString file = shared.base + "/Utilisateurs_actifs.jlk";
  ASSERT_TRUE(testing::WriteBytes(file, "old"));
  ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0660), 0);
  const mode_t mask = umask(022);
  ASSERT_TRUE(SaveFileWhole(file, "new"));
  EXPECT_EQ(EntryMode(file) & 07777, mode_t(0660));
  ASSERT_TRUE(SaveFileWhole(shared.base + "/fresh.jlk", "new"));
  EXPECT_EQ(EntryMode(shared.base + "/fresh.jlk") & 07777, mode_t(0644));
  umask(mask);
  {
    testing::TDiskFull full(2);
    EXPECT_FALSE(SaveFileWhole(file, "a longer content than the disk holds"));
  }
  EXPECT_EQ(testing::FileBytes(file), "new");
  EXPECT_EQ(shared.Leftovers(), (QStringList{"fresh.jlk", "Utilisateurs_actifs.jlk"}));
}

// What a reader of the base's files meets, planted or not: only a regular
// file of sane size is read, at once, whatever it is.
TEST(SaveFile, OnlyARegularFileOfBoundedSizeIsReadAndNothingHangs) {
  const Shared shared;
  const QString regular = shared.base + "/regular", link = shared.base + "/link", fifo = shared.base + "/fifo",
                huge = shared.base + "/huge", folder = shared.base + "/folder";
  ASSERT_TRUE(testing::WriteBytes(regular, "VocarisBaseSwap 1\nend\n"));
  ASSERT_TRUE(QFile::link(regular, link));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0660), 0);
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(3) << 30));  // sparse: 3 GB that cost nothing
  }
  QDir().mkpath(folder);
  struct Case {
    QString path;
    TReadRefusal why;
  };
  const Case cases[] = {{regular, TReadRefusal::None},         {link, TReadRefusal::NotRegular},
                        {fifo, TReadRefusal::NotRegular},      {huge, TReadRefusal::TooLarge},
                        {folder, TReadRefusal::NotRegular},    {shared.base + "/absent", TReadRefusal::Missing}};
  // A FIFO opened with nobody at its other end blocks for good: each call
  // coming back is the check (the test program's own limit ends that hang).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    TReadRefusal why = TReadRefusal::Unreadable;
    const auto bytes = ReadRegularFile(c.path, 64 * 1024, &why);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(bytes.has_value(), c.why == TReadRefusal::None);
  }
  EXPECT_EQ(ReadRegularFile(regular, 64 * 1024), QByteArray("VocarisBaseSwap 1\nend\n"));
  EXPECT_FALSE(ReadRegularFile(regular, 5));
}

TEST(SaveFile, AppendingGoesToARegularFileOnlyNeverThroughALinkOrIntoAFifo) {
  const Shared shared;
  const QString journal = shared.base + "/journal.txt";
  EXPECT_TRUE(AppendToRegularFile(journal, "one\n"));
  EXPECT_TRUE(AppendToRegularFile(journal, "two\n"));
  EXPECT_EQ(testing::FileBytes(journal), "one\ntwo\n");
  const QString linked = shared.base + "/linked.txt", fifo = shared.base + "/fifo.txt";
  ASSERT_TRUE(QFile::link(shared.outside, linked));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0660), 0);
  // Opened to write with no reader, the FIFO would block for good.
  EXPECT_FALSE(AppendToRegularFile(linked, "pwned\n"));
  EXPECT_FALSE(AppendToRegularFile(fifo, "pwned\n"));
  EXPECT_EQ(testing::FileBytes(shared.outside), "the teacher's notes");
  EXPECT_TRUE(IsPlantedEntry(linked));
  EXPECT_TRUE(IsPlantedEntry(fifo));
  EXPECT_FALSE(IsPlantedEntry(journal));
  EXPECT_FALSE(IsPlantedEntry(shared.base + "/absent"));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// Inside a folder shared with its group no link is followed on the way to a
// file: `NetDir` swapped for a link to root's own folder is refused, while an
// account's own link outside any shared folder still leads to its files.
// Outside shared folders a replaced file keeps its permission bits only.
TEST(SaveFile, NoLinkInsideASharedFolderIsFollowedAndSetIdBitsAreNeverKept) {
  const QString base = testing::TestRoot() + "/VocarBase";
  const QString config = testing::TestRoot() + "/root-config";
  QDir().mkpath(base);
  QDir().mkpath(config);
  ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 02770), 0);
  ASSERT_TRUE(QFile::link(config, base + "/NetDir"));
  EXPECT_FALSE(SaveFileWhole(base + "/NetDir/Utilisateurs_actifs.jlk", "x"));
  EXPECT_FALSE(AppendToRegularFile(base + "/NetDir/VocarAdminLog.txt", "x"));
  EXPECT_FALSE(CreateEmptyFile(base + "/NetDir/Vcseriedb.jlk"));
  ASSERT_TRUE(testing::WriteBytes(config + "/secret", "root's"));
  EXPECT_FALSE(ReadRegularFile(base + "/NetDir/secret", 100).has_value());
  EXPECT_TRUE(QDir(config).entryList(QDir::Files | QDir::Hidden).size() == 1);

  const QString own = testing::TestRoot() + "/own-link";
  ASSERT_TRUE(QFile::link(config, own));
  EXPECT_TRUE(SaveFileWhole(own + "/exported.ite", "mine"));
  EXPECT_EQ(testing::FileBytes(config + "/exported.ite"), "mine");
  for (const mode_t old : {mode_t(06755), mode_t(0200), mode_t(01644)}) {
    ASSERT_EQ(::chmod(QFile::encodeName(config + "/exported.ite").constData(), old), 0);
    EXPECT_TRUE(SaveFileWhole(config + "/exported.ite", "again"));
    EXPECT_EQ(EntryMode(config + "/exported.ite") & 07777, (old & 0777) | 0600) << std::oct << old;
  }
}

// Root writing into a folder another account can change (a pupil's home,
// when root runs with that account's environment; a folder every account
// may write) follows no link there: the files of root's own folder a link
// leads to (standing for /etc) stay as they were, and a second name of one
// of them is never appended to. The same acts through real folders work.
TEST(SaveFile, AsRootNoLinkInsideAnotherAccountsFolderIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  const uid_t other = testing::OtherAccount();
  if (other == uid_t(-1)) GTEST_SKIP() << "no second account";
  const QString config = testing::TestRoot() + "/etc-like";
  QDir().mkpath(config);
  ASSERT_TRUE(testing::WriteBytes(config + "/secret", "root's"));
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"a pupil's home", other, 0755},
      {"a folder every account may write", 0, 01777},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString home = testing::TestRoot() + "/home" + QString::number(++n);
    QDir().mkpath(home);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), c.owner, gid_t(-1)), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), c.mode), 0);
    const QString data = home + "/.local";
    const auto acts = [&data] {
      return QList<bool>{SaveFileWhole(data + "/Targetsave.vct", "x"), AppendToRegularFile(data + "/VocarAdminLog.txt", "x"),
                         CreateEmptyFile(data + "/Vcseriedb.jlk"), MakeFolders(data + "/share/Vocaris", 0755),
                         ReadRegularFile(data + "/secret", 100).has_value()};
    };
    ASSERT_TRUE(QFile::link(config, data));
    EXPECT_EQ(acts(), QList<bool>(5, false));
    EXPECT_EQ(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret"});
    EXPECT_EQ(testing::FileBytes(config + "/secret"), "root's");

    // The account's own folder in its place (made by the account, also in a
    // folder every account may write): everything goes there.
    ASSERT_TRUE(QFile::remove(data));
    QDir().mkpath(data);
    ASSERT_TRUE(testing::WriteBytes(data + "/secret", "the pupil's"));
    ASSERT_EQ(::chown(QFile::encodeName(data).constData(), other, gid_t(-1)), 0);
    EXPECT_EQ(acts(), QList<bool>(5, true));
    EXPECT_TRUE(QFileInfo(data + "/share/Vocaris").isDir());

    // A second name the account gave to a file of root's is that file.
    ASSERT_TRUE(QFile::remove(data + "/VocarAdminLog.txt"));
    ASSERT_EQ(::link(QFile::encodeName(config + "/secret").constData(),
                     QFile::encodeName(data + "/VocarAdminLog.txt").constData()), 0);
    EXPECT_FALSE(AppendToRegularFile(data + "/VocarAdminLog.txt", "x"));
    EXPECT_EQ(testing::FileBytes(config + "/secret"), "root's");
  }
}

}  // namespace
}  // namespace vocaris
