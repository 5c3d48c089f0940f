#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>

#include "dbstructure/base_database.h"
#include "dbstructure/base_names.h"
#include "dbstructure/connection.h"
#include "dbstructure/testing/damaged_page.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

struct stat StatOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

QByteArray BytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A base of two databases (a pupil's row in the main one), a leftover journal
// beside the main one and a file beside them that is no database, all given
// a second name in a quick backup outside the base, as `cp -al` does.
class BaseNames : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::TestRoot() + "/VocarBase";
    backup_ = testing::TestRoot() + "/VocarBase.quick";
    for (const char* folder : {"/Base", "/ShemaBase", "/NetDir"}) ASSERT_TRUE(QDir().mkpath(root_ + folder));
    for (const auto& [rel, table] : {std::pair{"Base/Base.abs", "VocarData"}, std::pair{"ShemaBase/SchemaBase.abs", "Schemas"}}) {
      {
        QSqlDatabase db = OpenBaseDatabase(root_, rel, "base_names_test", OpenMode::CreateIfMissing);
        ASSERT_TRUE(db.isOpen());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE %1 (Utilisateur TEXT, Score INTEGER)").arg(table)));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO %1 VALUES ('Anne', 12)").arg(table)));
      }
      CloseVocarDatabase("base_names_test");
    }
    // An empty journal (a commit finished) and a file of the folder.
    for (const char* rel : {"Base/Base.abs-journal", "Base/Notes.txt", "NetDir/Utilisateurs_actifs.jlk"}) {
      QFile file(root_ + "/" + rel);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      if (QString(rel).endsWith(".txt")) file.write("notes");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/Base/Base.abs").constData(), 0640), 0);
    for (const QString& rel : Linked()) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(backup_ + "/" + rel).absolutePath()));
      ASSERT_EQ(::link(QFile::encodeName(root_ + "/" + rel).constData(), QFile::encodeName(backup_ + "/" + rel).constData()), 0);
    }
  }
  void TearDown() override { CloseVocarDatabase("base_names_test"); }
  static QStringList Linked() {
    return {"Base/Base.abs", "Base/Base.abs-journal", "Base/Notes.txt", "ShemaBase/SchemaBase.abs",
            "NetDir/Utilisateurs_actifs.jlk"};
  }
  // A pupil's save in the main database.
  bool Save() {
    bool saved = false;
    {
      QString why;
      QSqlDatabase db = OpenBaseDatabase(BaseDatabaseOf(root_, VocarDatabase::Main), "base_names_test",
                                         OpenMode::ExistingOnly, &why);
      why_ = why;
      saved = db.isOpen() && QSqlQuery(db).exec("INSERT INTO VocarData VALUES ('Bruno', 15)");
    }
    CloseVocarDatabase("base_names_test");
    return saved;
  }
  QString root_, backup_, why_;
};

// Each file of the databases' folders gets a name of its own, with the same
// bytes, owner, mode and date; the quick backup keeps the old files as they
// were; the pupils' saves work again. The shared folder's claims (NetDir),
// which take a second name for an instant by design, are not the databases'.
TEST_F(BaseNames, EachFileOfTheDatabasesGetsItsOwnCopyAndTheBackupKeepsTheOldOne) {
  EXPECT_FALSE(Save());
  EXPECT_TRUE(why_.contains(" has more than one name (a hard link)")) << why_.toStdString();
  const QStringList expected{root_ + "/Base/Base.abs", root_ + "/Base/Base.abs-journal", root_ + "/Base/Notes.txt",
                             root_ + "/ShemaBase/SchemaBase.abs"};
  QStringList listed = MultiNamedBaseFiles(root_);
  listed.sort();
  EXPECT_EQ(listed, expected);

  QMap<QString, std::pair<struct stat, QByteArray>> before;
  for (const QString& rel : Linked()) before[rel] = {StatOf(root_ + "/" + rel), BytesOf(root_ + "/" + rel)};
  const TOwnCopies copies = GiveBaseFilesOwnCopies(root_);
  EXPECT_TRUE(copies.refused.isEmpty()) << copies.refused.join('\n').toStdString();
  QStringList given = copies.given;
  given.sort();
  EXPECT_EQ(given, expected);
  EXPECT_TRUE(MultiNamedBaseFiles(root_).isEmpty());
  for (const QString& rel : Linked()) {
    SCOPED_TRACE(rel.toStdString());
    const struct stat was = before[rel].first, now = StatOf(root_ + "/" + rel), kept = StatOf(backup_ + "/" + rel);
    const bool database = !rel.startsWith("NetDir");
    EXPECT_EQ(BytesOf(root_ + "/" + rel), before[rel].second);
    EXPECT_EQ(BytesOf(backup_ + "/" + rel), before[rel].second);
    // The backup's name stands for the old file, now its only name.
    EXPECT_EQ(kept.st_ino, was.st_ino);
    EXPECT_EQ(kept.st_nlink, database ? 1u : 2u);
    EXPECT_EQ(now.st_ino != was.st_ino, database);
    EXPECT_EQ(now.st_nlink, database ? 1u : 2u);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
  }
  // No temporary copy left beside them.
  EXPECT_EQ(QDir(root_ + "/Base").entryList(QDir::Files | QDir::Hidden).size(), 3);
  EXPECT_TRUE(Save()) << why_.toStdString();
  // The pupil's row went to the base's file only.
  EXPECT_EQ(BytesOf(backup_ + "/Base/Base.abs"), before["Base/Base.abs"].second);
}

// What a pupil's program says of such a base, in its language: the file and
// its second name, and who gives it one name again; never SQLite's bare
// "unable to open" in a French box.
TEST_F(BaseNames, APupilsProgramSaysTheSecondNameAndTheWayOut) {
  TBaseDatabaseOpener opener;
  ASSERT_FALSE(opener.Open(BaseDatabaseOf(root_, VocarDatabase::Main), "base_names_test").isOpen());
  for (const auto& [english, second, cannot] :
       {std::tuple{false, " a plus d'un nom (un lien physique)", "La base de données ne peut pas être ouverte :"},
        std::tuple{true, " has more than one name (a hard link)", "The database cannot be opened:"}}) {
    SCOPED_TRACE(english);
    const QString said = opener.FailureText("busy", english);
    EXPECT_TRUE(said.startsWith(QString::fromUtf8(cannot) + "\r" + root_ + "/Base/Base.abs" + QString::fromUtf8(second)))
        << said.toStdString();
    EXPECT_TRUE(said.contains("AdminVocaris") && said.endsWith("sudo Netstall --complete --own-copies")) << said.toStdString();
    EXPECT_FALSE(said.contains("unable to open")) << said.toStdString();
  }
}

// A program that is writing the database (SQLite's reserved lock, held by
// another process) keeps its file as it is: copied now, the copy would lose
// what that program writes next.
TEST_F(BaseNames, ADatabaseBeingWrittenIsLeftAsItWas) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(QFile::encodeName(root_ + "/Base/Base.abs").constData(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;
    lock.l_len = 1;
    const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  const struct stat was = StatOf(root_ + "/Base/Base.abs");
  const TOwnCopies copies = GiveBaseFilesOwnCopies(root_);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The main database and its journal are left; the rest is done.
  ASSERT_EQ(copies.refused.size(), 2) << copies.refused.join('\n').toStdString();
  EXPECT_TRUE(copies.refused[0].startsWith(root_ + "/Base/Base.abs-journal: a program is writing its database"));
  EXPECT_TRUE(copies.refused[1].startsWith(root_ + "/Base/Base.abs: a program is writing its database"));
  EXPECT_EQ(StatOf(root_ + "/Base/Base.abs").st_ino, was.st_ino);
  EXPECT_EQ(MultiNamedBaseFiles(root_), (QStringList{root_ + "/Base/Base.abs", root_ + "/Base/Base.abs-journal"}));
  // Once that program is gone, a second run finishes.
  EXPECT_TRUE(GiveBaseFilesOwnCopies(root_).refused.isEmpty());
  EXPECT_TRUE(MultiNamedBaseFiles(root_).isEmpty());
}

// A database's copy takes its name only once SQLite finds it sound: a
// damaged one (one page overwritten) keeps its names and is refused by name,
// while the other files get their own copies. With a commit to roll back
// beside it, the database alone is no whole state: its copy is compared
// byte for byte only, and the journal goes with it.
TEST_F(BaseNames, ADamagedDatabaseKeepsItsNamesAndIsNamed) {
  for (const bool hotJournal : {false, true}) {
    SCOPED_TRACE(hotJournal);
    if (hotJournal) {  // the fixture anew
      TearDown();
      ASSERT_TRUE(QDir(root_).removeRecursively() && QDir(backup_).removeRecursively());
      SetUp();
    }
    const QString damaged = root_ + "/Base/Base.abs";
    ASSERT_NO_FATAL_FAILURE(testing::DamageOnePage(damaged));
    if (hotJournal) {
      QFile journal(root_ + "/Base/Base.abs-journal");
      ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
      journal.write(QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(504, '\0'));
    }
    const ino_t was = StatOf(damaged).st_ino;
    const TOwnCopies copies = GiveBaseFilesOwnCopies(root_);
    if (hotJournal) {
      EXPECT_TRUE(copies.refused.isEmpty()) << copies.refused.join('\n').toStdString();
      EXPECT_NE(StatOf(damaged).st_ino, was);
    } else {
      ASSERT_EQ(copies.refused.size(), 1) << copies.refused.join('\n').toStdString();
      EXPECT_TRUE(copies.refused[0].startsWith(damaged + ": the database is damaged (")) << copies.refused[0].toStdString();
      EXPECT_EQ(StatOf(damaged).st_ino, was);
      EXPECT_EQ(StatOf(damaged).st_nlink, 2u);
      EXPECT_EQ(MultiNamedBaseFiles(root_), QStringList{damaged});
      EXPECT_TRUE(copies.given.contains(root_ + "/ShemaBase/SchemaBase.abs"));
      // Asked again in French, it says why in French.
      const TOwnCopies again = GiveBaseFilesOwnCopies(root_, false);
      ASSERT_EQ(again.refused.size(), 1);
      EXPECT_TRUE(again.refused[0].startsWith(damaged + " : la base de données est endommagée ("))
          << again.refused[0].toStdString();
      EXPECT_EQ(StatOf(damaged).st_ino, was);
    }
    // No temporary copy left behind.
    EXPECT_EQ(QDir(root_ + "/Base").entryList(QDir::Files | QDir::Hidden).size(), 3);
  }
}

// The copy a restore kept of the database it replaced, so that it can be
// cancelled, with a second name in the snapshot as well: never counted
// among the files that keep the pupils out, but named for what it is, with
// the command that deletes it. A sound one gets its own copy like the
// others; a damaged one keeps its names and is refused as that copy, never
// with the words of a damaged database of the base.
TEST_F(BaseNames, ACopyKeptToCancelTheLastRestoreIsNamedAsSuchAndKeepsNoPupilOut) {
  struct Case {
    const char* database;
    bool damaged;
  };
  for (const Case& c : {Case{"Base/Base.abs", false}, Case{"Base/Base.abs", true},
                        Case{"ShemaBase/SchemaBase.abs", false}, Case{"ShemaBase/SchemaBase.abs", true}}) {
    SCOPED_TRACE(std::string(c.database) + (c.damaged ? ", damaged" : ", sound"));
    TearDown();
    ASSERT_TRUE(QDir(root_).removeRecursively() && QDir(backup_).removeRecursively());
    SetUp();
    const QString rel = QFileInfo(c.database).path() + "/backup/" + QFileInfo(c.database).fileName();
    const QString undo = root_ + "/" + rel;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(undo).path()));
    ASSERT_TRUE(QFile::copy(backup_ + "/" + c.database, undo));
    if (c.damaged) ASSERT_NO_FATAL_FAILURE(testing::DamageOnePage(undo));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup_ + "/" + rel).path()));
    ASSERT_EQ(::link(QFile::encodeName(undo).constData(), QFile::encodeName(backup_ + "/" + rel).constData()), 0);
    const ino_t was = StatOf(undo).st_ino;

    const TMultiNamedFiles found = MultiNamedFiles(root_);
    EXPECT_EQ(found.undo, QStringList{undo});
    EXPECT_FALSE(found.live.contains(undo));
    EXPECT_FALSE(MultiNamedBaseFiles(root_).contains(undo));
    for (const bool english : {false, true}) {
      const QStringList lines = MultiNamedBaseText(found, english).split('\r');
      const qsizetype at = lines.indexOf("   " + undo);
      ASSERT_GE(at, 1) << lines.join('\n').toStdString();
      EXPECT_TRUE(lines[at - 1].contains(english ? "kept by the last restore so that it can be cancelled"
                                                 : "gardées par la dernière récupération pour pouvoir l'annuler"))
          << lines.join('\n').toStdString();
      EXPECT_EQ(lines.last(), "   sudo rm '" + undo + "'");
    }

    const TOwnCopies copies = GiveBaseFilesOwnCopies(root_, false);
    const TMultiNamedFiles left = MultiNamedFiles(root_);
    // The base's own files have one name again whatever the copy is.
    EXPECT_TRUE(left.live.isEmpty()) << left.live.join('\n').toStdString();
    EXPECT_FALSE(left.KeepFromUse());
    EXPECT_TRUE(Save()) << why_.toStdString();
    if (!c.damaged) {
      EXPECT_TRUE(copies.refused.isEmpty()) << copies.refused.join('\n').toStdString();
      EXPECT_TRUE(copies.given.contains(undo));
      EXPECT_TRUE(left.IsEmpty());
      EXPECT_NE(StatOf(undo).st_ino, was);
      EXPECT_EQ(StatOf(undo).st_nlink, 1u);
      EXPECT_EQ(BytesOf(undo), BytesOf(backup_ + "/" + rel));
      continue;
    }
    EXPECT_EQ(left.undo, QStringList{undo});
    EXPECT_EQ(StatOf(undo).st_ino, was);
    for (const bool english : {false, true}) {
      SCOPED_TRACE(english);
      const QStringList refused = english ? GiveBaseFilesOwnCopies(root_, true).refused : copies.refused;
      ASSERT_EQ(refused.size(), 1) << refused.join('\n').toStdString();
      const QString& said = refused[0];
      EXPECT_TRUE(said.startsWith(undo + (english ? ": the copy kept by the last restore so that it can be cancelled is damaged ("
                                                  : " : la copie gardée par la dernière récupération pour pouvoir "
                                                    "l'annuler est endommagée (")))
          << said.toStdString();
      EXPECT_TRUE(said.endsWith(":\r   sudo rm '" + undo + "'")) << said.toStdString();
      const QString closing = OwnCopiesEndText(left, english);
      EXPECT_TRUE(closing.startsWith(english ? "The pupils can use the database" : "Les élèves peuvent utiliser la base"))
          << closing.toStdString();
      for (const QString& text : {said, closing})
        for (const char* words : {"cannot use", "ne peuvent pas", "sound backup", "sauvegarde saine"})
          EXPECT_FALSE(text.contains(QString::fromUtf8(words))) << text.toStdString();
    }
  }
}

// What the administrator reads: the files, and that no pupil can use the
// base until each has one name, in both languages.
TEST(BaseNamesText, SaysTheFilesAndWhatTheyStop) {
  const QStringList files{"/srv/VocarBase/Base/Base.abs", "/srv/VocarBase/ShemaBase/SchemaBase.abs"};
  for (const bool english : {false, true}) {
    const QStringList lines = MultiNamedBaseText({files}, english).split('\r');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "   " + files[0]);
    EXPECT_EQ(lines[2], "   " + files[1]);
    EXPECT_TRUE(lines[3].contains(english ? "until each of these files has one name" : "n'a pas un seul nom"));
  }
}

}  // namespace
}  // namespace vocaris
