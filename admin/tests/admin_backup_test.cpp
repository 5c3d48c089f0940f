// Backups with their generations and list, restores and their undoing, with
// injected failures, and the backup, restore and designation windows.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <ctime>
#include <fcntl.h>

#include <functional>
#include <memory>
#include <optional>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/backup_windows.h"
#include "admin/designation_dialog.h"
#include "admin/folder_chooser.h"
#include "admin/tests/admin_fixture.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_names.h"
#include "dbstructure/testing/crafted_journal.h"
#include "dbstructure/testing/damaged_page.h"
#include "foundation/general_helpers.h"
#include "platform/screen.h"
#include "platform/testing/as_account.h"
#include "platform/testing/exfat_image.h"
#include "platform/testing/screen_fit.h"
#include "platform/testing/swap_on_open.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"
#include "admin/admin_base.h"
#include "dbstructure/base_swap.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/spawned_process.h"
#include "shell/base_session.h"

namespace vocaris::testing {
namespace {

const QDateTime kFirst(QDate(2026, 12, 1), QTime(9, 0, 0));

TEST(AdminFiles, CopiesAreWholeCheckedAndKeepTheOriginalsTime) {
  // Sizes around the reading buffer (1 MiB a file), and a file that differs
  // from another only in its last byte.
  const QString root = TestRoot() + "/copies";
  QDir().mkpath(root);
  const int mib = 1 << 20;
  for (const int size : {0, 1, mib - 1, mib, 2 * mib + 7}) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 4093);
    const QString from = root + QString("/from-%1").arg(size), to = root + QString("/to-%1").arg(size);
    ASSERT_TRUE(WriteBytes(from, bytes));
    QFile stamped(from);
    ASSERT_TRUE(stamped.open(QIODevice::Append));
    const QDateTime old(QDate(2020, 5, 4), QTime(3, 2, 1), Qt::UTC);
    ASSERT_TRUE(stamped.setFileTime(old, QFileDevice::FileModificationTime));
    stamped.close();
    ASSERT_TRUE(WriteBytes(to, "an older file of that name"));
    ASSERT_TRUE(AdminCopyVerified(from, to)) << size;
    EXPECT_EQ(FileBytes(to), bytes) << size;
    EXPECT_EQ(QFileInfo(to).lastModified().toUTC(), old) << size;
    EXPECT_FALSE(QFile::exists(to + ".part"));
    EXPECT_TRUE(AdminFilesEqual(from, to));
    if (size == 0) continue;
    QByteArray changed = bytes;
    changed[size - 1] = char(changed[size - 1] ^ 1);
    ASSERT_TRUE(WriteBytes(to, changed));
    EXPECT_FALSE(AdminFilesEqual(from, to)) << size;
    ASSERT_TRUE(WriteBytes(to, bytes + "x"));
    EXPECT_FALSE(AdminFilesEqual(from, to)) << size;
  }
  // A missing original: nothing copied, the target left as it was.
  ASSERT_TRUE(WriteBytes(root + "/kept", "kept"));
  EXPECT_FALSE(AdminCopyVerified(root + "/missing", root + "/kept"));
  EXPECT_EQ(FileBytes(root + "/kept"), QByteArray("kept"));
  EXPECT_FALSE(AdminFilesEqual(root + "/missing", root + "/kept"));
}

class AdminBackup : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    location_ = b_ + "/Safe";
  }
  void TearDown() override {
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
  QString Journal() { return DecodeJournal(FileBytes(AdminJournalPath())); }
  QString location_;
};

TEST(AdminBackupNames, FolderNamesAndTheListAcceptPlainNamesOnly) {
  const QString name = BackupFolderName(QDateTime(QDate(2011, 3, 25), QTime(14, 5, 9)));
  EXPECT_EQ(name, "Save_25-03-2011_14.05.09");
  EXPECT_TRUE(IsPlainBackupName(name));
  for (const char* bad : {"../Base", "Save_../../etc", "Save_a/b", "Save_a\\b", "/etc/passwd", "..", "Save_", "",
                          "Save_ok/..", "Other_1"})
    EXPECT_FALSE(IsPlainBackupName(bad)) << bad;
  EXPECT_EQ(BackupItemText("Save_25-03-2011_14.05.09"), "25/03/2011 à 14:05:09");
}

TEST_F(AdminBackup, ListEntriesThatTryToLeaveTheirFolderAreIgnored) {
  ASSERT_TRUE(WriteBytes(location_ + "/SaveList.vct",
                         "3\r\nSave_01-12-2026_09.00.00\r\n../../B\r\nSave_../x\r\n/tmp\r\nSave_02-12-2026_09.00.00\r\n"));
  const TSaveList list = ReadSaveList(location_);
  EXPECT_TRUE(list.exists);
  EXPECT_EQ(list.keep, 3);
  EXPECT_EQ(list.names, QStringList({"Save_01-12-2026_09.00.00", "Save_02-12-2026_09.00.00"}));
  // Pruning such a list never reaches outside the location.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(BackupBase(b_, location_, 3, true, kFirst.addDays(5 + i)), TBackupResult::Done);
  EXPECT_TRUE(QFile::exists(MainOf(b_)));
  EXPECT_TRUE(QFile::exists(SchemaOf(b_)));
}

TEST_F(AdminBackup, GenerationsAreKeptAndTheOldestGoesOnlyAfterTheNewIsSafe) {
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(60 * i)), TBackupResult::Done) << i;
  TSaveList list = ReadSaveList(location_);
  ASSERT_EQ(list.names.size(), 5);
  const QString oldest = list.names.first();
  for (const QString& name : list.names) {
    EXPECT_EQ(FileBytes(location_ + "/" + name + "/Base.abs"), FileBytes(MainOf(b_)));
    EXPECT_EQ(FileBytes(location_ + "/" + name + "/SchemaBase.abs"), FileBytes(SchemaOf(b_)));
  }
  // The question about unchanged files was asked (and answered Yes) from the second on.
  EXPECT_EQ(Dialogs().Shown().size(), 4);
  Dialogs().Clear();
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(600)), TBackupResult::Done);
  list = ReadSaveList(location_);
  EXPECT_EQ(list.names.size(), 5);
  EXPECT_FALSE(list.names.contains(oldest));
  EXPECT_FALSE(QFile::exists(location_ + "/" + oldest));
  EXPECT_TRUE(Journal().contains(QDir::toNativeSeparators(location_ + "/" + list.names.last())));

  // The list holds the number to keep after the next backup, whatever made
  // it longer: the number lowered, or lines another account added (whose
  // folders go as the oldest do). The oldest go; the newest stay.
  for (const int extra : {0, 1, 3}) {
    SCOPED_TRACE(extra);
    list = ReadSaveList(location_);
    list.keep = 3;
    for (int i = 0; i < extra; ++i) {
      const QString added = QString("Save_added_%1_%2").arg(extra).arg(i);
      ASSERT_TRUE(QDir().mkpath(location_ + "/" + added));
      list.names.prepend(added);
    }
    ASSERT_TRUE(WriteSaveList(location_, list));
    const QStringList newest = list.names.mid(list.names.size() - 2);
    ASSERT_EQ(BackupBase(b_, location_, 3, true, kFirst.addSecs(700 + extra)), TBackupResult::Done);
    list = ReadSaveList(location_);
    ASSERT_EQ(list.names.size(), 3);
    EXPECT_EQ(list.names.mid(0, 2), newest);
    QStringList folders = QDir(location_).entryList({"Save_*"}, QDir::Dirs), listed = list.names;
    folders.sort();
    listed.sort();
    EXPECT_EQ(folders, listed);
  }

  // Answering No to the question leaves everything as it was.
  Dialogs().QueueAnswer(mrNo);
  EXPECT_EQ(BackupBase(b_, location_, 3, true, kFirst.addSecs(800)), TBackupResult::Declined);
  EXPECT_EQ(ReadSaveList(location_).names.size(), 3);
}

// Overwrites the page that holds `table`'s rows (its root) in a database
// file, as a disk fault or another account writing the file would.
void DamageTablePage(const QString& file, const char* table) {
  const QStringList root = Rows(file, "SELECT rootpage FROM sqlite_master WHERE name = ?", {table});
  ASSERT_EQ(root.size(), 1) << table;
  QByteArray bytes = FileBytes(file);
  const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
  bytes.replace((root[0].toInt() - 1) * pageSize, pageSize, QByteArray(pageSize, '\x5a'));
  ASSERT_TRUE(WriteBytes(file, bytes));
}

// A damaged database is never kept as a backup: backed up one time more
// than the number to keep, each run refuses, names the damaged file and the
// newest sound backup to restore, in the language in use; nothing is listed,
// deleted, left behind or journalled, and every sound backup still restores.
TEST_F(AdminBackup, ADamagedBaseIsRefusedEveryTimeAndTheSoundBackupsAllStay) {
  const int keep = 2;
  const struct Case {
    const char* what;
    QString file;
    const char* table;
  } cases[] = {{"main database", MainOf(b_), "VocarTuteur"}, {"curriculum database", SchemaOf(b_), "InstrumentList"}};
  const struct Language {
    int setting;
    const char* refused;
    const char* wayOn;
  } languages[] = {{0, "La sauvegarde n'est pas faite : la base à sauvegarder n'est pas saine.",
                    "Pour continuer : récupérez la sauvegarde saine la plus récente, celle du "},
                   {1, "The backup was not made: the database to back up is not sound.",
                    "To go on: restore the newest sound backup, the one made on "}};
  for (const Case& c : cases) {
    for (const Language& language : languages) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(language.setting));
      AdminLanguageSetting = language.setting;
      QDir(location_).removeRecursively();
      for (int i = 0; i < keep; ++i) {
        MarkBase(b_, QString("sound %1").arg(i));
        ASSERT_EQ(BackupBase(b_, location_, keep, true, kFirst.addSecs(60 * i)), TBackupResult::Done);
      }
      const TSaveList sound = ReadSaveList(location_);
      const QString journal = Journal();
      DamageTablePage(c.file, c.table);
      for (int run = 0; run <= keep; ++run) {
        Dialogs().Clear();
        EXPECT_EQ(BackupBase(b_, location_, keep, true, kFirst.addSecs(600 + 60 * run)), TBackupResult::Failed);
        ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << Dialogs().ShownTexts().join("\n").toStdString();
        const QString said = Dialogs().ShownTexts()[0];
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(language.refused))) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(c.file))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(language.wayOn) + BackupItemText(sound.names.last()) + " ("))
            << said.toStdString();
        EXPECT_EQ(ReadSaveList(location_).names, sound.names);
        EXPECT_EQ(QDir(location_).entryList(QDir::Dirs | QDir::NoDotAndDotDot), sound.names);
        EXPECT_EQ(Journal(), journal);
        EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
      }
      for (int i = 0; i < keep; ++i) {
        Dialogs().Clear();
        ASSERT_TRUE(RestoreBaseFromBackup(b_, location_ + "/" + sound.names[i]))
            << Dialogs().ShownTexts().join("\n").toStdString();
        EXPECT_EQ(BaseTags(b_), QString("sound %1/sound %1").arg(i));
      }
    }
  }
  // A damaged backup listed by an earlier version is passed over: the way on
  // names the newest sound one, or says that the location has none.
  AdminLanguageSetting = 1;
  const QByteArray soundMain = FileBytes(MainOf(b_));
  const QStringList listed = ReadSaveList(location_).names;
  DamageTablePage(MainOf(b_), "VocarTuteur");
  for (const QString& name : {listed.last(), listed.first()}) {
    DamageTablePage(location_ + "/" + name + "/Base.abs", "VocarTuteur");
    Dialogs().Clear();
    EXPECT_EQ(BackupBase(b_, location_, keep, true, kFirst.addDays(1)), TBackupResult::Failed);
    const QString said = Dialogs().ShownTexts().value(0);
    if (name == listed.last())
      EXPECT_TRUE(said.contains("the one made on " + BackupItemText(listed.first()) + " (")) << said.toStdString();
    else
      EXPECT_TRUE(said.contains("No sound backup is in " + location_ + ": restore the newest one from another location"))
          << said.toStdString();
    EXPECT_EQ(ReadSaveList(location_).names, listed);
  }
  ASSERT_TRUE(WriteBytes(MainOf(b_), soundMain));

  // Sound again, the base backs up, and the rotation goes on.
  AdminLanguageSetting = 0;
  MarkBase(b_, "repaired");
  ASSERT_EQ(BackupBase(b_, location_, keep, true, kFirst.addDays(1)), TBackupResult::Done);
  EXPECT_EQ(ReadSaveList(location_).names.size(), keep);
}

// Nothing has changed since the newest backup only when neither database
// has: a day of results in the main database alone is no reason to ask.
TEST_F(AdminBackup, TheUnchangedQuestionIsAskedOnlyWhenBothDatabasesAreUnchanged) {
  ASSERT_EQ(BackupBase(b_, location_, 20, true, kFirst), TBackupResult::Done);
  // Changed: a day later, or within the second the backup copied (where
  // file times are whole seconds, the time stays as it was).
  const struct Case {
    const char* what;
    bool main, schema, asked;
    bool sameTime = false;
  } cases[] = {{"neither changed", false, false, true},
               {"the results changed", true, false, false},
               {"the curricula changed", false, true, false},
               {"both changed", true, true, false},
               {"the results changed within the second", true, false, false, true},
               {"the curricula changed within the second", false, true, false, true}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The newest backup holds the files as they are now.
    Dialogs().Clear();
    ASSERT_EQ(BackupBase(b_, location_, 20, true, kFirst.addSecs(60 * ++run)), TBackupResult::Done);
    for (const auto& [changed, file] : {std::pair{c.main, MainOf(b_)}, std::pair{c.schema, SchemaOf(b_)}}) {
      if (!changed) continue;
      const QDateTime time = QFileInfo(file).lastModified();
      if (c.sameTime)
        ASSERT_TRUE(Exec(file, file == MainOf(b_) ? "INSERT INTO VocarTuteur (\"Prénom\", Code) VALUES ('Inès', 9)"
                                                  : "INSERT INTO InstrumentList (Nom, Name) VALUES ('Viole', 'Viol')"));
      QFile touched(file);
      ASSERT_TRUE(touched.open(QIODevice::Append));
      ASSERT_TRUE(touched.setFileTime(c.sameTime ? time : time.addSecs(90), QFileDevice::FileModificationTime));
    }
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    const TBackupResult result = BackupBase(b_, location_, 20, true, kFirst.addSecs(60 * ++run));
    EXPECT_EQ(result, c.asked ? TBackupResult::Declined : TBackupResult::Done);
    const QStringList shown = Dialogs().ShownTexts();
    EXPECT_EQ(!shown.isEmpty() && shown[0].startsWith(GetAdminText(7077)), c.asked) << shown.join("\n").toStdString();
  }
}

TEST_F(AdminBackup, AFailedBackupIsSaidListsNothingAndPrunesNothing) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(BackupBase(b_, location_, 2, true, kFirst.addSecs(60 * i)), TBackupResult::Done);
  const TSaveList before = ReadSaveList(location_);
  const QString journal = Journal();
  const QString next = location_ + "/" + BackupFolderName(kFirst.addSecs(600));
  // The folder is made under a name of its own, and takes the backup's once whole.
  const QString making = next + "." + QString::number(QCoreApplication::applicationPid()) + ".part";
  struct Case {
    const char* name;
    TAdminFileOp op;
    QString path;
  } cases[] = {{"location", TAdminFileOp::MakeFolder, TestRoot() + "/nowhere"},
               {"folder", TAdminFileOp::MakeFolder, making},
               {"schema copy", TAdminFileOp::Copy, making + "/SchemaBase.abs"},
               {"its name", TAdminFileOp::Rename, next},
               {"list", TAdminFileOp::Write, location_ + "/SaveList.vct"}};
  for (const Case& c : cases) {
    SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) { return op == c.op && path == c.path; });
    Dialogs().Clear();
    const QString where = QString(c.name) == "location" ? TestRoot() + "/nowhere" : location_;
    EXPECT_EQ(BackupBase(b_, where, 2, true, kFirst.addSecs(600)), TBackupResult::Failed) << c.name;
    SetAdminFileFaultForTesting(nullptr);
    ASSERT_FALSE(Dialogs().Shown().isEmpty()) << c.name;
    const QString said = Dialogs().ShownTexts().last();
    EXPECT_TRUE(said.startsWith(GetAdminText(7079)) || said.startsWith("La sauvegarde a échoué")) << c.name;
    EXPECT_EQ(ReadSaveList(location_).names, before.names) << c.name;
    for (const QString& name : before.names) EXPECT_TRUE(QFile::exists(location_ + "/" + name + "/Base.abs")) << c.name;
    EXPECT_FALSE(QFile::exists(next)) << c.name;
    EXPECT_FALSE(QFile::exists(making)) << c.name;
    EXPECT_EQ(Journal(), journal) << c.name;  // never journalled as done
    EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray()) << c.name;
  }
  // Two backups in one second: the second is refused, the first kept.
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(900)), TBackupResult::Done);
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(900)), TBackupResult::Failed);
  EXPECT_TRUE(Dialogs().ShownTexts().last().startsWith(GetAdminText(7079)));
}

TEST_F(AdminBackup, RestoreSwapsInTheBackupAndUndoPutsTheOldBaseBack) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  ASSERT_TRUE(WriteBytes(MainOf(b_) + "-journal", "stale"));
  ASSERT_TRUE(WriteBytes(b_ + "/Base/notes.txt", "not a database"));
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup)) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
  EXPECT_EQ(PairTags(b_ + "/Base/backup/Base.abs", b_ + "/ShemaBase/backup/SchemaBase.abs"), "today/today");
  EXPECT_FALSE(QFile::exists(MainOf(b_) + "-journal"));
  EXPECT_EQ(FileBytes(b_ + "/Base/notes.txt"), QByteArray("not a database"));  // only the databases are replaced
  EXPECT_TRUE(QDir(b_ + "/Base").entryList({"*.restore", "*.plan"}, QDir::Files).isEmpty());
  EXPECT_TRUE(HasRestoreCopies(b_));

  // A second restore keeps the pair it replaced, not a mix with the first one's.
  MarkBase(b_, "later");
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup));
  EXPECT_EQ(PairTags(b_ + "/Base/backup/Base.abs", b_ + "/ShemaBase/backup/SchemaBase.abs"), "later/later");
  ASSERT_TRUE(UndoLastRestore(b_));
  EXPECT_EQ(BaseTags(b_), "later/later");
  EXPECT_FALSE(HasRestoreCopies(b_));
  // Nothing saved any more: the undo refuses and changes nothing.
  EXPECT_FALSE(UndoLastRestore(b_));
  EXPECT_EQ(BaseTags(b_), "later/later");
}

// A journal that cannot be rolled back stops the restore; the box names the
// journal and the way on (take it away, then restore again), in both
// languages, and the restore then goes through. A backup says no such thing:
// its copy would be of a half-written file.
TEST_F(AdminBackup, ARestoreStoppedByAJournalSaysHowToGoOn) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  const QString journal = SchemaOf(b_) + "-journal";
  ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0660), 0);
  for (const auto& [language, wayOn] : {std::pair{0, "retirez ce journal ou mettez-le de côté hors de son dossier,\r   "},
                                        std::pair{1, "remove this journal or move it out of its folder,\r   "}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    Dialogs().Clear();
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup));
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString shown = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(shown.contains(QString::fromUtf8(wayOn) + journal + "\r")) << shown.toStdString();
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrYes);
    EXPECT_NE(BackupBase(b_, location_, 5, true, kFirst.addSecs(60)), TBackupResult::Done);
    EXPECT_FALSE(Dialogs().ShownTexts().join("\n").contains(QString::fromUtf8(wayOn)));
  }
  AdminLanguageSetting = 0;
  ASSERT_TRUE(QFile::remove(journal));
  EXPECT_EQ(BaseTags(b_), "today/today");
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup)) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
}

// A quick backup made by hard links (cp -al) gives each file of the base a
// second name, and no pupil can use the base: said on opening, in the
// administration's language; on yes each file gets its own copy, the
// backup's names keep the old files, and the pupils' saves work again.
TEST_F(AdminBackup, FilesWithSeveralNamesAreSaidAndGivenTheirOwnCopyOnYes) {
  MarkBase(b_, "before");
  const QString quick = TestRoot() + "/B.quick";
  const QStringList files{MainOf(b_), SchemaOf(b_)};
  ASSERT_TRUE(QDir().mkpath(quick));
  for (const QString& file : files)
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(quick + "/" + QFileInfo(file).fileName()).constData()), 0);
  const auto pupilSaves = [&] {
    bool saved = false;
    {
      QSqlDatabase db = OpenBaseDatabase(BaseDatabaseOf(b_, VocarDatabase::Main), "admin_own_copies", OpenMode::ExistingOnly);
      saved = db.isOpen() && QSqlQuery(db).exec("CREATE TABLE IF NOT EXISTS Probe (x)") &&
              QSqlQuery(db).exec("INSERT INTO Probe VALUES (1)");
    }
    CloseVocarDatabase("admin_own_copies");
    return saved;
  };
  EXPECT_FALSE(pupilSaves());
  struct stat kept[2] {};
  for (int i = 0; i < 2; ++i) ::lstat(QFile::encodeName(files[i]).constData(), &kept[i]);
  const QByteArray mainBytes = FileBytes(MainOf(b_));
  for (const auto& [language, says] : {std::pair{0, "Les élèves ne peuvent pas utiliser la base"},
                                       std::pair{1, "The pupils cannot use the database"}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(OfferBaseFilesOwnCopies(b_));
    const QString asked = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(asked.contains(QString::fromUtf8(says)) && asked.contains("\r   " + MainOf(b_) + "\r") &&
                asked.contains("\r   " + SchemaOf(b_) + "\r"))
        << asked.toStdString();
    EXPECT_EQ(Dialogs().ShownTexts().size(), 1);  // declined: nothing more
  }
  EXPECT_EQ(MultiNamedBaseFiles(b_).size(), 2);
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains("has one name again")) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(AdminLockDepth(), 0);
  for (int i = 0; i < 2; ++i) {
    struct stat now {}, backup {};
    ::lstat(QFile::encodeName(files[i]).constData(), &now);
    ::lstat(QFile::encodeName(quick + "/" + QFileInfo(files[i]).fileName()).constData(), &backup);
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_NE(now.st_ino, kept[i].st_ino);
    EXPECT_EQ(backup.st_ino, kept[i].st_ino);
    EXPECT_EQ(now.st_mode, kept[i].st_mode);
    EXPECT_EQ(now.st_gid, kept[i].st_gid);
  }
  EXPECT_EQ(BaseTags(b_), "before/before");
  EXPECT_TRUE(pupilSaves());
  EXPECT_EQ(FileBytes(quick + "/Base.abs"), mainBytes);
  EXPECT_TRUE(Journal().contains(MainOf(b_)));
  // Nothing to say once each has one name.
  Dialogs().Clear();
  EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());
}

// The copy the last restore kept of a database it replaced (so that it can
// be cancelled) is in a link snapshot of the base too. The opening offer
// names it apart, as that copy, with the command that deletes it; on yes
// the base's own files get their own copies and the offer ends true (an
// operation waiting on it goes on) without the words that keep the pupils
// out. A sound copy gets its own copy as well; a damaged one is named once,
// as a damaged copy, and stays: neither the closing box nor any later
// opening names it again.
TEST_F(AdminBackup, ACopyKeptToCancelTheLastRestoreNeverKeepsTheOwnCopiesFromTheirEnd) {
  struct Case {
    QString database;
    bool damaged;
  };
  const QString forbidden[] = {"The pupils cannot use", "Les élèves ne peuvent pas", "cannot use it yet",
                               "ne peuvent pas encore", "sound backup", "sauvegarde saine"};
  int run = 0;
  for (const Case& c : {Case{MainOf(b_), false}, Case{MainOf(b_), true}, Case{SchemaOf(b_), false},
                        Case{SchemaOf(b_), true}}) {
    AdminLanguageSetting = run % 2;
    const bool english = AdminLanguageSetting == 1;
    SCOPED_TRACE(c.database.toStdString() + (c.damaged ? ", damaged" : ", sound") + (english ? " (English)" : ""));
    for (const char* folder : {"/Base/backup", "/ShemaBase/backup"}) ASSERT_TRUE(QDir(b_ + folder).removeRecursively());
    const QString undo = QFileInfo(c.database).path() + "/backup/" + QFileInfo(c.database).fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(undo).path()));
    ASSERT_TRUE(QFile::copy(c.database, undo));
    if (c.damaged) ASSERT_NO_FATAL_FAILURE(DamageOnePage(undo));
    ASSERT_EQ(RunProgram("cp", {"-al", b_, TestRoot() + QString("/B.snapshot%1").arg(run++)}), 0);
    const QString copyWords = english ? "kept by the last restore so that it can be cancelled"
                                      : "gardées par la dernière récupération pour pouvoir l'annuler";

    Dialogs().Clear();
    Dialogs().QueueAnswer(mrYes);
    EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
    ASSERT_EQ(Dialogs().Shown().size(), 2) << Dialogs().ShownTexts().join("\n").toStdString();
    const QStringList asked = Dialogs().Shown()[0].text.split('\r');
    const qsizetype at = asked.indexOf("   " + undo);
    ASSERT_GE(at, 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[at - 1].contains(copyWords)) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains("   sudo rm '" + undo + "'")) << asked.join('\n').toStdString();
    const DialogRequest& end = Dialogs().Shown()[1];
    EXPECT_EQ(end.type, DialogType::Information) << end.text.toStdString();
    for (const QString& words : forbidden) EXPECT_FALSE(end.text.contains(words)) << end.text.toStdString();
    EXPECT_TRUE(MultiNamedBaseFiles(b_).isEmpty());
    if (!c.damaged) {
      EXPECT_TRUE(MultiNamedFiles(b_).IsEmpty());
      EXPECT_FALSE(end.text.contains(undo)) << end.text.toStdString();
      continue;
    }
    EXPECT_TRUE(asked[at - 1].contains(english ? "are damaged" : "sont endommagées")) << asked.join('\n').toStdString();
    EXPECT_FALSE(end.text.contains(undo)) << end.text.toStdString();
    EXPECT_EQ(MultiNamedFiles(b_).undo, QStringList{undo});
    // Named once: the next openings say nothing of it, and offer nothing.
    for (int opening = 0; opening < 2; ++opening) {
      Dialogs().Clear();
      EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
      EXPECT_TRUE(Dialogs().Shown().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
    }
    EXPECT_EQ(AdminLockDepth(), 0);
  }
  AdminLanguageSetting = 0;
}

// Only the restore's copy has a second name. A damaged one cannot be given
// a copy of its own: the opening names it in a box that asks nothing, with
// the command that deletes it, once; a later opening (a new run of the
// program) says nothing, until another damaged copy stands at that name. A
// sound one is offered its own copy at each opening until it is given.
TEST_F(AdminBackup, ADamagedCopyOfTheLastRestoreIsNamedOnceAndNeverOfferedAnOwnCopy) {
  const QString undo = b_ + "/Base/backup/Base.abs";
  int run = 0;
  const auto keepWithSecondName = [&](bool damaged) {
    ASSERT_TRUE(QDir(b_ + "/Base/backup").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(b_ + "/Base/backup"));
    ASSERT_TRUE(QFile::copy(MainOf(b_), undo));
    if (damaged) ASSERT_NO_FATAL_FAILURE(DamageOnePage(undo));
    const QString snapshot = TestRoot() + QString("/undo.snapshot%1").arg(run++);
    ASSERT_TRUE(QDir().mkpath(snapshot));
    ASSERT_EQ(::link(QFile::encodeName(undo).constData(), QFile::encodeName(snapshot + "/Base.abs").constData()), 0);
  };
  for (const int language : {0, 1}) {
    AdminLanguageSetting = uint8_t(language);
    SCOPED_TRACE(language);
    const QString damagedWords = language == 1 ? "are damaged" : "sont endommagées";
    // Three openings on one damaged copy, then a new damaged copy.
    ASSERT_NO_FATAL_FAILURE(keepWithSecondName(true));
    for (const int opening : {0, 1, 2, 3}) {
      SCOPED_TRACE(opening);
      if (opening == 3) ASSERT_NO_FATAL_FAILURE(keepWithSecondName(true));
      Dialogs().Clear();
      EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
      if (opening == 1 || opening == 2) {
        EXPECT_TRUE(Dialogs().Shown().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
        continue;
      }
      ASSERT_EQ(Dialogs().Shown().size(), 1) << Dialogs().ShownTexts().join("\n").toStdString();
      const DialogRequest& said = Dialogs().Shown()[0];
      EXPECT_EQ(said.type, DialogType::Information);
      EXPECT_TRUE(said.buttons == DialogButtons(DialogButton::OK));
      const QStringList lines = said.text.split('\r');
      EXPECT_TRUE(lines.value(0).contains(damagedWords)) << said.text.toStdString();
      EXPECT_EQ(lines.value(1), "   " + undo) << said.text.toStdString();
      EXPECT_EQ(lines.last(), "   sudo rm '" + undo + "'") << said.text.toStdString();
      EXPECT_FALSE(said.text.contains("--own-copies")) << said.text.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(undo).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);  // left as it was
    // A sound copy is offered its copy each time it is declined.
    ASSERT_NO_FATAL_FAILURE(keepWithSecondName(false));
    for (int opening = 0; opening < 2; ++opening) {
      Dialogs().Clear();
      Dialogs().QueueAnswer(mrNo);
      EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
      ASSERT_EQ(Dialogs().Shown().size(), 1);
      EXPECT_EQ(Dialogs().Shown()[0].type, DialogType::Confirmation);
      EXPECT_FALSE(Dialogs().Shown()[0].text.contains(damagedWords)) << Dialogs().ShownTexts()[0].toStdString();
    }
  }
  AdminLanguageSetting = 0;
  EXPECT_EQ(AdminLockDepth(), 0);
}

// A backup or a restore of a base whose database has a second name says so
// first, with the offer of own copies (never as what a crash left), in the
// language in use; declined, nothing is done; accepted, the operation goes
// on and the other name keeps the old file.
TEST_F(AdminBackup, ABackupOrRestoreOfABaseWithASecondNameLeadsWithItAndTheOffer) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  const QString other = TestRoot() + "/other-name.abs";
  ASSERT_EQ(::link(QFile::encodeName(MainOf(b_)).constData(), QFile::encodeName(other).constData()), 0);
  const QByteArray kept = FileBytes(other);
  const std::function<bool()> operations[] = {
      [&] { return BackupBase(b_, location_, 5, true, kFirst.addSecs(60)) == TBackupResult::Done; },
      [&] { return RestoreBaseFromBackup(b_, backup); }};
  for (const auto& [language, leads, offer, ended] :
       {std::tuple{0, "Ces fichiers de la base de données ont plus d'un nom", "Donner maintenant à chacun sa propre copie ?",
                   "Rien n'a été copié : des fichiers de la base ont encore plusieurs noms"},
        std::tuple{1, "These files of the database have more than one name", "Give each its own copy now?",
                   "Nothing was copied: files of the database still have several names"}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    for (const auto& operation : operations) {
      Dialogs().Clear();
      Dialogs().QueueAnswer(mrNo);
      EXPECT_FALSE(operation());
      // The offer declined, the operation says it ended there.
      ASSERT_EQ(Dialogs().ShownTexts().size(), 2);
      EXPECT_TRUE(Dialogs().ShownTexts()[1].startsWith(QString::fromUtf8(ended)))
          << Dialogs().ShownTexts()[1].toStdString();
      const QString said = Dialogs().ShownTexts()[0];
      EXPECT_TRUE(said.startsWith(QString::fromUtf8(leads))) << said.toStdString();
      EXPECT_TRUE(said.contains("\r   " + MainOf(b_) + "\r") && said.contains(QString::fromUtf8(offer))) << said.toStdString();
      EXPECT_FALSE(said.contains("arrêt brutal") || said.contains("crash")) << said.toStdString();
      EXPECT_EQ(ReadSaveList(location_).names.size(), 1);
      EXPECT_EQ(BaseTags(b_), "today/today");
    }
  }
  AdminLanguageSetting = 0;
  Dialogs().Clear();
  EXPECT_TRUE(operations[0]()) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(ReadSaveList(location_).names.size(), 2);
  EXPECT_TRUE(MultiNamedBaseFiles(b_).isEmpty());
  EXPECT_EQ(FileBytes(other), kept);
  EXPECT_EQ(AdminLockDepth(), 0);
  EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
}

// A link snapshot of the base folder (cp -al) links its backups in Safe
// too. Until each file has one name again, the restore of such a backup is
// refused for that reason, named with the way out, in both languages; once
// the administrator accepts the offer, the backup restores, and the
// snapshot keeps its files as they were.
TEST_F(AdminBackup, ALinkSnapshotsBackupRestoresOnceTheOwnCopiesAreGiven) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  const QString snapshot = TestRoot() + "/B.snapshot";
  ASSERT_EQ(RunProgram("cp", {"-al", b_, snapshot}), 0);
  const QByteArray snapshotMain = FileBytes(snapshot + "/Safe/" + QFileInfo(backup).fileName() + "/Base.abs");
  NoValidRemoteBase = true;
  TForm_BaseRecup restore;
  restore.show();
  ASSERT_EQ(restore.Location(), location_);
  for (const auto& [language, second, way] :
       {std::tuple{0, " a plus d'un nom (un lien physique)", "sudo Netstall --complete --own-copies"},
        std::tuple{1, " has more than one name (a hard link)", "sudo Netstall --complete --own-copies"}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    Dialogs().Clear();
    restore.Button1->click();
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString said = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(said.contains(backup + "/Base.abs" + QString::fromUtf8(second))) << said.toStdString();
    EXPECT_TRUE(said.contains("AdminVocaris") && said.contains(QString::fromUtf8(way))) << said.toStdString();
    EXPECT_FALSE(said.contains("lisible") || said.contains("readable")) << said.toStdString();
    EXPECT_EQ(BaseTags(b_), "today/today");
  }
  // The offer names the backups' files as well, and gives every file its own copy.
  AdminLanguageSetting = 1;
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  EXPECT_TRUE(OfferBaseFilesOwnCopies(b_));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 2);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("\r   " + backup + ": Base.abs, Origin.vct, SchemaBase.abs\r"))
      << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts()[1].contains("its backups included, has one name again"))
      << Dialogs().ShownTexts()[1].toStdString();
  EXPECT_TRUE(MultiNamedBaseFiles(b_).isEmpty());
  EXPECT_TRUE(MultiNamedBackupFiles(b_).isEmpty());
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  restore.Button1->click();
  EXPECT_EQ(BaseTags(b_), "backed up/backed up") << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(FileBytes(snapshot + "/Safe/" + QFileInfo(backup).fileName() + "/Base.abs"), snapshotMain);
  AdminLanguageSetting = 0;
}

// The usual five backups in Safe and a link snapshot of the base: the
// own-copies offer names every file with several names. However many there
// are, the box stands whole on a 1280×720 screen, its question and its
// answers in view, in both languages; the list scrolls once it cannot fit.
TEST_F(AdminBackup, TheOwnCopiesOfferStandsWholeOnASmallScreenHoweverManyFilesItNames) {
  TProgramFont font;
  TScreenOverride screen(QSize(1280, 720));
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(3600 * i)), TBackupResult::Done);
  const QString snapshot = TestRoot() + "/B.snapshot";
  ASSERT_EQ(RunProgram("cp", {"-al", b_, snapshot}), 0);
  int named = int(MultiNamedBaseFiles(b_).size());
  const int backups = int(MultiNamedBackupFiles(b_).size());
  EXPECT_GE(backups, 10);  // the five backups' two files, and their list
  for (const auto& [files, scrolls] : {std::pair{5, false}, std::pair{30, true}, std::pair{300, true}}) {
    // More files of the database's folder with a name in the snapshot too.
    for (; named < files; ++named) {
      const QString file = b_ + QString("/Base/ancienne-copie-%1.abs").arg(named, 3, 10, QChar('0'));
      ASSERT_TRUE(WriteBytes(file, "old"));
      ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(snapshot + "/Base/" + QFileInfo(file).fileName()).constData()),
                0);
    }
    for (const auto& [language, question] : {std::pair{0, "Donner maintenant à chacun sa propre copie ?"},
                                             std::pair{1, "Give each its own copy now?"}}) {
      SCOPED_TRACE(QString("%1 files, language %2").arg(files).arg(language).toStdString());
      AdminLanguageSetting = language;
      Dialogs().Clear();
      Dialogs().QueueAnswer(mrNo);
      int boxes = 0;
      Dialogs().SetBoxHandler([&, question = question, scrolls = scrolls](TMessageBox& box) {
        ++boxes;
        box.show();
        const QSize outer = box.size() + TMessageBox::FrameAllowance();
        EXPECT_TRUE(outer.width() <= 1280 && outer.height() <= 720) << outer.width() << "×" << outer.height();
        for (DialogButton answer : {DialogButton::Yes, DialogButton::No}) {
          QAbstractButton* button = box.Button(answer);
          ASSERT_NE(button, nullptr);
          EXPECT_TRUE(button->isVisible());
          EXPECT_TRUE(box.rect().contains(QRect(button->mapTo(&box, QPoint(0, 0)), button->size())));
        }
        EXPECT_EQ(box.TextArea()->verticalScrollBar()->isVisible(), scrolls);
        const QLabel* asked = scrolls ? box.Closing() : box.Text();
        EXPECT_TRUE(asked->isVisible() && asked->text().contains(QString::fromUtf8(question)))
            << asked->text().toStdString();
        // The list itself is whole: its last file is in the text.
        EXPECT_TRUE(box.Text()->text().contains(QString("ancienne-copie-%1.abs").arg(files - 1, 3, 10, QChar('0'))));
        box.hide();
      });
      EXPECT_FALSE(OfferBaseFilesOwnCopies(b_));
      Dialogs().SetBoxHandler({});
      EXPECT_EQ(boxes, 1);
    }
  }
  AdminLanguageSetting = 0;
}

// Whatever keeps a backup from being restored is said for what it is;
// only a file SQLite cannot read as a database is called so.
TEST_F(AdminBackup, ARefusedBackupSaysWhatIsInTheWay) {
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  const QString main = backup + "/Base.abs";
  const QByteArray sound = FileBytes(main);
  const quint32 pageSize = (quint8(sound[16]) << 8) | quint8(sound[17]);
  const quint32 pages = (quint32(quint8(sound[28])) << 24) | (quint8(sound[29]) << 16) | (quint8(sound[30]) << 8) | quint8(sound[31]);
  const QString outside = TestRoot() + "/outside.abs";
  const struct Case {
    const char* what;
    std::function<void()> make;
    QString said;
  } cases[] = {
      {"a second name", [&] { ASSERT_EQ(::link(QFile::encodeName(main).constData(), QFile::encodeName(outside).constData()), 0); },
       main + " has more than one name (a hard link)"},
      {"a link", [&] { ASSERT_TRUE(QFile::rename(main, outside) && QFile::link(outside, main)); }, main + " is a link"},
      {"a FIFO", [&] { ASSERT_TRUE(QFile::remove(main)); ASSERT_EQ(::mkfifo(QFile::encodeName(main).constData(), 0660), 0); },
       main + " is a FIFO"},
      {"a FIFO at the journal", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(main + "-journal").constData(), 0660), 0); },
       main + "-journal is a FIFO"},
      {"a journal naming another file",
       [&] { ASSERT_TRUE(WriteBytes(main + "-journal", CraftedJournal(QFile::encodeName(outside), pages, pageSize))); },
       main + "-journal: a journal was left beside this backed-up database"},
      {"a damaged file", [&] { QByteArray bad = sound; bad.replace(int(pageSize), 8, QByteArray(8, '\x0d')); ASSERT_TRUE(WriteBytes(main, bad)); },
       main + ": "},
      {"no database", [&] { ASSERT_TRUE(WriteBytes(main, QByteArray(4096, 'x'))); }, main + ": it is not a readable database"},
  };
  AdminLanguageSetting = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& file : {main, main + "-journal", outside}) QFile::remove(file);
    ASSERT_TRUE(WriteBytes(main, sound));
    ASSERT_TRUE(BackupReadyToRestore(backup)) << Dialogs().ShownTexts().join("\n").toStdString();
    c.make();
    Dialogs().Clear();
    EXPECT_FALSE(BackupReadyToRestore(backup));
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString said = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    if (!c.said.endsWith("readable database")) EXPECT_FALSE(said.contains("not a readable database")) << said.toStdString();
    // How SQLite's read-only check met a journal is no cause to tell.
    EXPECT_FALSE(said.contains("readonly")) << said.toStdString();
    if (c.said.endsWith(": ")) EXPECT_TRUE(said.contains("damaged") || said.contains("malformed")) << said.toStdString();
  }
  AdminLanguageSetting = 0;
}

// A base named relative to the working folder (written so by hand in the
// settings): backup, restore and undo work with it as with an absolute one.
TEST_F(AdminBackup, ABaseNamedRelativeToTheWorkingFolderIsRestoredAndUndone) {
  MarkBase(b_, "backed up");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(TestRoot()));
  const QString relative = AdminCleanFolder("B");
  const bool backedUp = BackupBase("B", location_, 5, true, kFirst) == TBackupResult::Done;
  const QString backup = location_ + "/" + ReadSaveList(location_).names.value(0);
  MarkBase(b_, "today");
  const bool restored = backedUp && RestoreBaseFromBackup("B", backup);
  const QString tagsRestored = BaseTags(b_);
  const bool undone = restored && UndoLastRestore("B");
  QDir::setCurrent(before);
  EXPECT_EQ(relative, b_);
  ASSERT_TRUE(backedUp);
  EXPECT_TRUE(restored) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(tagsRestored, "backed up/backed up");
  EXPECT_TRUE(undone) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(BaseTags(b_), "today/today");
}

TEST_F(AdminBackup, AFailedRestoreOrUndoLeavesTheLiveBaseWhole) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  struct Case {
    const char* name;
    TAdminFileOp op;
    QString path;
  } cases[] = {{"safety folder", TAdminFileOp::MakeFolder, b_ + "/ShemaBase/backup"},
               {"safety copy", TAdminFileOp::Copy, b_ + "/ShemaBase/backup/SchemaBase.abs.new"},
               {"main copy", TAdminFileOp::Copy, MainOf(b_) + ".restore"},
               {"schema copy", TAdminFileOp::Copy, SchemaOf(b_) + ".restore"},
               {"plan", TAdminFileOp::Write, b_ + "/Base/BaseSwap.plan"}};
  for (const Case& c : cases) {
    QDir(b_ + "/Base/backup").removeRecursively();
    QDir(b_ + "/ShemaBase/backup").removeRecursively();
    SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) { return op == c.op && path == c.path; });
    Dialogs().Clear();
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup)) << c.name;
    SetAdminFileFaultForTesting(nullptr);
    EXPECT_EQ(BaseTags(b_), "today/today") << c.name;
    EXPECT_FALSE(HasRestoreCopies(b_)) << c.name;
    EXPECT_TRUE(QDir(b_ + "/Base").entryList({"*.restore"}, QDir::Files).isEmpty()) << c.name;
    EXPECT_EQ(Dialogs().Shown().size(), 1) << c.name;
  }
  // A target without its database folders is not found.
  EXPECT_FALSE(RestoreBaseFromBackup(TestRoot() + "/nowhere", backup));
  EXPECT_EQ(Dialogs().ShownTexts().last(), "Base à remplacer non trouvée !\rAction annulée");

  // An undo that cannot begin says so and keeps the copies for another try.
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup));
  SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
    return op == TAdminFileOp::Write && path.endsWith("BaseSwap.plan");
  });
  Dialogs().Clear();
  EXPECT_FALSE(UndoLastRestore(b_));
  SetAdminFileFaultForTesting(nullptr);
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
  EXPECT_TRUE(HasRestoreCopies(b_));
}

// A rename that fails once the plan is written: the change is made and said
// to be finished at the next start; no backup is taken of the half-changed
// pair, no new change begins, and the next start finishes it.
TEST_F(AdminBackup, AChangeLeftPendingIsSaidAndNoBackupOrChangeIsTakenOfItUntilItIsFinished) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  SetBaseSwapHookForTesting([](const char* what, const QString& path) {
    return QByteArray(what) == "rename" && path.endsWith("ShemaBase/SchemaBase.abs");
  });
  Dialogs().Clear();
  EXPECT_TRUE(RestoreBaseFromBackup(b_, backup));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("SchemaBase.abs")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("prochain démarrage")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(BaseSwapPending(b_));

  const int listed = int(ReadSaveList(location_).names.size());
  Dialogs().Clear();
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(60)), TBackupResult::Failed);
  EXPECT_EQ(ReadSaveList(location_).names.size(), listed);
  EXPECT_FALSE(UndoLastRestore(b_));
  EXPECT_EQ(Dialogs().ShownTexts().size(), 2);

  // The rename goes through again: the next start finishes the change.
  SetBaseSwapHookForTesting(nullptr);
  EXPECT_EQ(FinishBaseSwapOf(b_), TBaseSwapFinish::Finished);
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(120)), TBackupResult::Done);
}

// What stands at the plan's name and can be neither set aside nor removed
// (a mount point here) is named for the administrator to remove: no start
// would ever finish it, so the backup never says "at the next start".
TEST_F(AdminBackup, APlanThatCannotBeSetAsideIsNamedForRemoval) {
  const QString plan = b_ + "/Base/BaseSwap.plan";
  ASSERT_TRUE(QDir().mkpath(plan));
  if (::geteuid() != 0 || ::mount("tmpfs", plan.toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs root to mount a folder at the plan's name";
  ASSERT_TRUE(WriteBytes(plan + "/x", "x"));
  Dialogs().Clear();
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Failed);
  ::umount(plan.toUtf8().constData());
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  const QString said = Dialogs().ShownTexts()[0];
  EXPECT_TRUE(said.contains("remove " + QDir::toNativeSeparators(plan))) << said.toStdString();
  EXPECT_FALSE(said.contains("prochain démarrage")) << said.toStdString();
}

// A plan another account planted is set aside and journalled, and the base
// is as it was.
TEST_F(AdminBackup, APlantedPlanIsSetAsideAndJournalled) {
  MarkBase(b_, "today");
  ASSERT_TRUE(WriteBytes(b_ + "/Base/BaseSwap.plan", "VocarisBaseSwap 1\n/etc/hostname\t\nend\n"));
  EXPECT_EQ(FinishBaseSwapOf(b_), TBaseSwapFinish::Refused);
  EXPECT_EQ(BaseTags(b_), "today/today");
  EXPECT_TRUE(QFileInfo::exists(b_ + "/Base/BaseSwap.plan.refused"));
  const QString journal = DecodeJournal(FileBytes(DataFolder() + "/VocarAdminLog.txt"));
  EXPECT_TRUE(journal.contains("refusé")) << journal.toStdString();
  EXPECT_TRUE(journal.contains("BaseSwap.plan")) << journal.toStdString();
}

// A backup that is not a sound database of the suite is refused by name
// before anything is replaced, whichever of the two files it is: the copies
// an earlier restore kept stay as they were, and still undo it.
TEST_F(AdminBackup, ADamagedOrForeignBackupIsRefusedByNameBeforeAnythingChanges) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "yesterday");
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup));
  MarkBase(b_, "today");
  const QString keptMain = b_ + "/Base/backup/Base.abs", keptSchema = b_ + "/ShemaBase/backup/SchemaBase.abs";
  const QByteArray main = FileBytes(backup + "/Base.abs"), schema = FileBytes(backup + "/SchemaBase.abs");
  struct Case {
    const char* name;
    const char* file;
    QByteArray bytes;
    const char* said;
  } cases[] = {{"truncated", "Base.abs", main.left(main.size() / 2), ""},
               {"text", "SchemaBase.abs", "not a database at all", "n'est pas une base de données lisible"},
               {"swapped", "Base.abs", schema, "la table VocarUser y manque"},
               {"empty", "SchemaBase.abs", QByteArray(), "la table ShemasDirector y manque"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(backup + "/Base.abs", main));
    ASSERT_TRUE(WriteBytes(backup + "/SchemaBase.abs", schema));
    ASSERT_TRUE(WriteBytes(backup + "/" + c.file, c.bytes));
    Dialogs().Clear();
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup)) << c.name;
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << c.name;
    const QString said = Dialogs().ShownTexts().first();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(backup + "/" + c.file))) << c.name << ": " << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << c.name << ": " << said.toStdString();
    EXPECT_EQ(BaseTags(b_), "today/today") << c.name;
    EXPECT_EQ(PairTags(keptMain, keptSchema), "yesterday/yesterday") << c.name;
  }
  ASSERT_TRUE(UndoLastRestore(b_));
  EXPECT_EQ(BaseTags(b_), "yesterday/yesterday");
  // Damaged safety copies are refused by the undo the same way.
  ASSERT_TRUE(WriteBytes(backup + "/Base.abs", main));
  ASSERT_TRUE(WriteBytes(backup + "/SchemaBase.abs", schema));
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup));
  ASSERT_TRUE(WriteBytes(b_ + "/ShemaBase/backup/SchemaBase.abs", "overwritten"));
  Dialogs().Clear();
  EXPECT_FALSE(UndoLastRestore(b_));
  EXPECT_TRUE(Dialogs().ShownTexts().value(0).contains(QDir::toNativeSeparators(b_ + "/ShemaBase/backup/SchemaBase.abs")));
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
}

// What stands in the way of a backup or a restore is what the refusal names,
// with what it is: a link or a FIFO at the main database, a link at its
// folder, a folder at the reservation's holder file, a link at the lock
// folder, a link at a backup folder of the base; never a file that was not
// in the way.
TEST_F(AdminBackup, ARefusalNamesTheEntryInTheWay) {
  const QDateTime at(QDate(2026, 12, 1), QTime(9, 0, 0));
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, location_, 5, true, at), TBackupResult::Done);
  const QString backup = location_ + "/" + BackupFolderName(at);
  const QString elsewhere = TestRoot() + "/elsewhere";
  QDir().mkpath(elsewhere + "/NetDir");
  const QString users = b_ + "/NetDir/Utilisateurs_actifs.jlk";
  struct Case {
    const char* what;
    QString inWay;
    std::function<void()> plant;
    std::function<bool()> run;
    QString notNamed;
    QStringList why;  // in French and in English
  };
  const auto backUp = [&] {
    Dialogs().QueueAnswer(mrYes);
    return BackupBase(b_, location_, 5, true, at.addSecs(60)) == TBackupResult::Done;
  };
  const auto swapForLink = [&](const QString& place) {
    QDir().rename(place, place + ".kept");
    QFile::link(elsewhere, place);
  };
  const auto swapFileForLink = [&](const QString& file) {
    QDir().rename(file, file + ".kept");
    QFile::remove(elsewhere + "/Base.abs");
    QFile::copy(file + ".kept", elsewhere + "/Base.abs");
    QFile::link(elsewhere + "/Base.abs", file);
  };
  const std::vector<Case> cases = {
      {"link at the main database", MainOf(b_), [&] { swapFileForLink(MainOf(b_)); }, backUp, users,
       {MainOf(b_) + " n'est pas un fichier de la base mais un lien", MainOf(b_) + " is not a file of the database but a link"}},
      {"link at the main database's folder", b_ + "/Base", [&] { swapForLink(b_ + "/Base"); }, backUp, users,
       {b_ + "/Base n'est pas un dossier de la base mais un lien", b_ + "/Base is not a folder of the database but a link"}},
      {"FIFO at the main database", MainOf(b_),
       [&] {
         QDir().rename(MainOf(b_), MainOf(b_) + ".kept");
         ::mkfifo(QFile::encodeName(MainOf(b_)).constData(), 0660);
       },
       backUp, users, {MainOf(b_) + " n'est pas un fichier ordinaire", MainOf(b_) + " is not a regular file"}},
      {"FIFO at the main database's journal", MainOf(b_) + "-journal",
       [&] { ::mkfifo(QFile::encodeName(MainOf(b_) + "-journal").constData(), 0660); }, backUp, users,
       {MainOf(b_) + "-journal est un tube nommé (FIFO)", MainOf(b_) + "-journal is a FIFO"}},
      {"folder at the holder file", b_ + "/NetDir/AdminVocaris.jlk",
       [&] { QDir().mkpath(b_ + "/NetDir/AdminVocaris.jlk"); }, backUp, users, {"Un dossier porte", "A folder bears"}},
      {"link at the lock folder", b_ + "/NetDir", [&] { swapForLink(b_ + "/NetDir"); }, backUp, users,
       {"mais un lien", "but a link"}},
      {"link at a backup folder", backup, [&] { swapForLink(backup); },
       [&] { return RestoreBaseFromBackup(b_, backup); }, MainOf(b_), {"mais un lien", "but a link"}},
  };
  for (const int language : {0, 1})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    c.plant();
    Dialogs().Clear();
    EXPECT_FALSE(c.run());
    const QString shown = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(c.inWay))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QDir::toNativeSeparators(c.notNamed))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(c.why[language])) << shown.toStdString();
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    // The base as it was, for the next case.
    QFile::remove(c.inWay);
    QDir(c.inWay).removeRecursively();
    if (QFileInfo::exists(c.inWay + ".kept")) QDir().rename(c.inWay + ".kept", c.inWay);
  }
}

// A run killed between writing the reservation and renaming it into place
// leaves its temporary in the lock folder: the next operation clears it,
// while a temporary still being written (a fresh one) is left alone.
TEST_F(AdminBackup, TheTemporaryOfAKilledReservationIsClearedByTheNextOperation) {
  const QString stale = b_ + "/NetDir/.AdminVocaris.jlk.k1lled.tmp";
  const QString fresh = b_ + "/NetDir/.Session_PC2_77.jlk.wr1t1ng.tmp";
  for (const QString& file : {stale, fresh}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ljqzn31\r\n");
  }
  const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), times, 0), 0);
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, location_, 5, true, QDateTime(QDate(2026, 12, 2), QTime(9, 0))), TBackupResult::Done)
      << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(fresh));
}

// A school's base on a USB key formatted exFAT, which keeps no modes, owners,
// access lists nor hard links: the start's structure install makes it, a
// pupil's session is stored in it, and it is backed up and restored there.
TEST_F(AdminBackup, ABaseOnAKeyWithoutModesIsMadeUsedBackedUpAndRestored) {
  TExfatImage key;
  if (!key.Usable()) GTEST_SKIP() << "no exFAT image can be mounted here: " << key.Why();
  const QString base = key.Path() + "/VocarBase";
  {
    ASSERT_TRUE(QDir().mkpath(base + "/NetDir"));  // the installation's lock folder
    SetLocalBase(base);
    qputenv("VOCARIS_COMPUTER_NAME", "PC1");
    ReadComputerName();
    ASSERT_TRUE(InstallTables()) << Dialogs().ShownTexts().join("\n").toStdString();
    ASSERT_TRUE(IsValidBaseDir(base));
    TDataModule1 module;
    ASSERT_EQ(CreateUser(module, "Anne", QString()), TCreateUserResult::Created);
  }
  const auto storeSession = [](const char* name, int day) {
    TResultat r;
    r.UserName = "Anne";
    r.UserCode = 1;
    r.SessionName = name;
    r.SessionDate = EncodeDateTime(2026, 12, day);
    r.Duration = "0 h 10 mn 0 s";
    return SaveSessionResult(r, QString());
  };
  const auto sessions = [&base] { return Rows(MainOf(base), "SELECT Session FROM VocarData ORDER BY Session"); };
  ASSERT_TRUE(storeSession("Spanivo", 1)) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(sessions(), QStringList{"Spanivo"});
  const QDateTime at(QDate(2026, 12, 1), QTime(10, 0, 0));
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(base, base + "/Safe", 5, true, at), TBackupResult::Done)
      << Dialogs().ShownTexts().join("\n").toStdString();
  ASSERT_TRUE(storeSession("Cantabo", 2)) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(sessions(), (QStringList{"Cantabo", "Spanivo"}));
  ASSERT_TRUE(RestoreBaseFromBackup(base, base + "/Safe/" + BackupFolderName(at)))
      << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(sessions(), QStringList{"Spanivo"});
  EXPECT_TRUE(QDir(base + "/NetDir").entryList({"*.claim*"}).isEmpty());
  while (AdminLockDepth() > 0) ReleaseAdminLock();
  // The work is over: the key can be taken out while the program runs on,
  // nothing of it held open (a pupil's module of the training program still
  // lives, its connections closed).
  TDataModule1 module;
  ASSERT_TRUE(module.Base().isOpen());
  module.CloseDatabaseSession();
  std::string why;
  EXPECT_TRUE(key.Release(&why)) << why;
}

// A link listed as an old backup goes as a link: what it leads to (here the
// live base's folder) is never emptied, and the new backup is kept.
TEST_F(AdminBackup, PruningNeverFollowsALinkNorLeavesTheLocation) {
  QDir().mkpath(location_);
  const QString link = location_ + "/Save_01-01-2020_09.00.00";
  ASSERT_TRUE(QFile::link(b_ + "/Base", link));
  const QString outside = TestRoot() + "/elsewhere";
  QDir().mkpath(outside);
  ASSERT_TRUE(WriteBytes(outside + "/Base.abs", "someone else's"));
  ASSERT_TRUE(QFile::link(outside + "/Base.abs", location_ + "/Save_01-01-2020_10.00.00"));
  ASSERT_TRUE(WriteSaveList(location_, {true, 1, {"Save_01-01-2020_09.00.00"}}));
  ASSERT_EQ(BackupBase(b_, location_, 1, true, kFirst), TBackupResult::Done);
  EXPECT_TRUE(QFile::exists(MainOf(b_)));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadSaveList(location_).names, QStringList{BackupFolderName(kFirst)});
  // A backup folder whose file is a link loses the link only.
  ASSERT_TRUE(QFile::remove(location_ + "/" + BackupFolderName(kFirst) + "/Base.abs"));
  ASSERT_TRUE(QFile::link(outside + "/Base.abs", location_ + "/" + BackupFolderName(kFirst) + "/Base.abs"));
  ASSERT_EQ(BackupBase(b_, location_, 1, true, kFirst.addSecs(60)), TBackupResult::Done);
  EXPECT_EQ(FileBytes(outside + "/Base.abs"), QByteArray("someone else's"));
  EXPECT_FALSE(QFile::exists(location_ + "/" + BackupFolderName(kFirst)));
  EXPECT_TRUE(IsValidBaseDir(b_));
}

// Guests included: a program of the suite that has the base open on another
// computer keeps the base from being replaced or moved, and is named.
TEST_F(AdminBackup, ReplacingOrMovingIsRefusedWhileAProgramHasTheBaseOpenAnywhere) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst), TBackupResult::Done);
  MarkBase(b_, "today");
  TForm_BaseRecup restore;
  restore.show();
  {
    const auto guest = SessionFromAnotherComputer("PC2", b_);
    Dialogs().Clear();
    QTest::mouseClick(restore.Button1, Qt::LeftButton);
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
    EXPECT_FALSE(AdminBaseFreeAndConfirmed({a_, b_}, "?"));  // the synchronisation's check
    ASSERT_EQ(Dialogs().ShownTexts().size(), 3);
    for (const QString& said : Dialogs().ShownTexts()) {
      EXPECT_TRUE(said.contains("Vocaris (PC2)")) << said.toStdString();
      EXPECT_TRUE(said.contains(QDir::toNativeSeparators(b_))) << said.toStdString();
    }
    EXPECT_EQ(BaseTags(b_), "today/today");
    EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), b_);
    EXPECT_EQ(AdminLockDepth(), 0);
    EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
  }
  // Closed there: the restore is asked first; No leaves the base, Yes restores.
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrNo);
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  EXPECT_EQ(BaseTags(b_), "today/today");
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith("Remplacer la base de Vocaris"));
  // The question counts what the base holds, and answers No by default.
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("(élèves : 0, séances : 0)")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(Dialogs().Shown()[0].buttons.testFlag(DialogButton::DefaultNo));
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  EXPECT_EQ(BaseTags(b_), "today/today");
  Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
  // A damaged backup is refused by name before any question.
  const QString schema = location_ + "/" + ReadSaveList(location_).names.first() + "/SchemaBase.abs";
  ASSERT_TRUE(WriteBytes(schema, "damaged"));
  MarkBase(b_, "today");
  Dialogs().Clear();
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(QDir::toNativeSeparators(schema)));
  EXPECT_EQ(BaseTags(b_), "today/today");
  EXPECT_EQ(AdminLockDepth(), 0);
}

TEST_F(AdminBackup, BackupAndRestoreWindowsByClicks) {
  NoValidRemoteBase = true;
  {
    TForm_BaseSave window;
    window.show();
    EXPECT_EQ(window.Location(), location_);
    EXPECT_FALSE(window.Button2->isEnabled());
    EXPECT_EQ(window.Button6->text(), GetAdminText(7114));
    QTest::mouseClick(window.Button5, Qt::LeftButton);  // the local base's Safe folder, listed with 5 to keep
    EXPECT_TRUE(QFile::exists(location_ + "/SaveList.vct"));
    window.Edit2->stepBy(-2);  // the arrows
    EXPECT_EQ(ReadSaveList(location_).keep, 3);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(ReadSaveList(location_).names.size(), 1);
  }
  TForm_BaseRecup restore;
  restore.show();
  ASSERT_EQ(restore.RadioGroup1->count(), 1);
  EXPECT_FALSE(restore.Memo1->isVisible());
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkPair(backup + "/Base.abs", backup + "/SchemaBase.abs", "backed up");
  MarkBase(b_, "today");
  Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  EXPECT_EQ(BaseTags(b_), "backed up/backed up");
  EXPECT_TRUE(restore.RadioGroup1->item(0)->text().contains(GetAdminText(7063)));
  EXPECT_TRUE(restore.Button7->isVisible());
  Dialogs().Clear();
  QTest::mouseClick(restore.Button7, Qt::LeftButton);  // cancel the restore
  EXPECT_EQ(BaseTags(b_), "today/today");
  // Asked, then said once done, as the restore is, naming the base and the
  // action as its button does.
  ASSERT_EQ(Dialogs().Shown().size(), 2);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith("« " + GetAdminText(7153) + " » : la base de Vocaris\r"))
      << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_EQ(Dialogs().Shown().last().type, DialogType::Information);
  EXPECT_TRUE(Dialogs().ShownTexts().last().startsWith("« " + GetAdminText(7153) + " » est fait"))
      << Dialogs().ShownTexts().last().toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains(QDir::toNativeSeparators(b_)) ||
              Dialogs().ShownTexts().last().contains(b_))
      << Dialogs().ShownTexts().last().toStdString();
  EXPECT_TRUE(restore.RadioGroup1->item(0)->text().contains(GetAdminText(7064)));
  EXPECT_TRUE(Journal().contains(GetAdminText(7123)));
  EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
}

TEST_F(AdminBackup, RestoreWindowExplainsAnEmptyList) {
  NoValidRemoteBase = true;
  QDir().mkpath(location_);
  ASSERT_TRUE(WriteBytes(location_ + "/SaveList.vct", "5\r\n"));
  TForm_BaseRecup restore;
  restore.FillBackupList(location_);
  EXPECT_EQ(restore.RadioGroup1->count(), 0);
  EXPECT_EQ(restore.Memo1->text(), GetAdminText(7072));
  EXPECT_FALSE(restore.Button1->isEnabled());
  restore.FillBackupList(TestRoot() + "/nowhere");
  EXPECT_EQ(restore.Memo1->text(), GetAdminText(7069));
}

// "Cannot be changed" never stands alone: with no remote base designated the
// status says that is why; without the rights to change the computer's
// settings, the line under the buttons says so beside it. Both languages.
TEST_F(AdminBackup, CannotBeChangedSaysWhy) {
  DesignatedBaseText.clear();
  const QByteArray machine = qgetenv("VOCARIS_REGISTRY_MACHINE");
  QFile blocker(TestRoot() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  for (const uint8_t language : {0, 1}) {
    SCOPED_TRACE(int(language));
    AdminLanguageSetting = language;
    {
      TForm_AdminVocaris dialog;  // rights here, nothing designated
      const QString status = dialog.Panel4->text();
      EXPECT_TRUE(status.startsWith(GetAdminText(7098))) << status.toStdString();
      EXPECT_TRUE(status.endsWith(GetAdminText(7097).mid(1))) << status.toStdString();
      EXPECT_FALSE(dialog.Label1->isVisibleTo(&dialog));
    }
    qputenv("VOCARIS_REGISTRY_MACHINE", QByteArray(TestRoot().toUtf8() + "/blocker/machine.ini"));
    TForm_AdminVocaris dialog;  // the computer's settings cannot be written
    qputenv("VOCARIS_REGISTRY_MACHINE", machine);
    ASSERT_TRUE(dialog.Label1->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.Label1->text(),
              GetAdminText(7098) + "\n" + GetAdminText(7099).replace('\r', ' '));
    EXPECT_FALSE(dialog.RadioGroup1->isEnabled());
  }
  AdminLanguageSetting = 0;
}

TEST_F(AdminBackup, DesignationIsWrittenHereAndOnAnotherComputerReachedThroughAShare) {
  DesignatedBaseText.clear();
  OtherComputerText.clear();
  TForm_AdminVocaris dialog;
  dialog.show();
  EXPECT_EQ(dialog.Panel2->text(), GetAdminText(7092));
  QString otherComputer = "SERVEUR";
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto& chooser = dynamic_cast<TForm_ouline&>(d);
    chooser.Edit1->setText(chooser.ChooserTarget == kTargetThisComputer ? a_ : otherComputer);
    QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
    QTest::mouseClick(chooser.Button_Exit, Qt::LeftButton);
    return d.result();
  });
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_EQ(DesignatedBaseText, a_);
  EXPECT_TRUE(dialog.Button2->isVisible());
  QApplication::processEvents();
  EXPECT_GE(dialog.Button2->width(), dialog.Button2->sizeHint().width()) << "its caption is cut";
  EXPECT_TRUE(dialog.Panel4->text().endsWith(a_));
  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(reg.ReadString("VocarExt").value_or(QString()), a_);
  EXPECT_FALSE(dialog.Button2->isVisible());
  // A computer whose settings cannot be reached: 7103 with the reason,
  // nothing written.
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_EQ(OtherComputerText, "SERVEUR");
  EXPECT_EQ(Dialogs().ShownTexts().last(), GetAdminText(7103).arg("le dossier SERVEUR n'existe pas"));
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains("machine.reg.ini"));

  // Another computer's root mounted here: its machine settings file is
  // written, under its lock, and this computer's is left as it was.
  const QString share = TestRoot() + "/partage-poste2";
  const QString otherFile = share + "/etc/xdg/Vocaris/" + QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(otherFile).absolutePath()));
  {
    TRegistry setUp = TRegistry::ForHiveFile(otherFile);
    ASSERT_TRUE(setUp.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    ASSERT_TRUE(setUp.WriteString("VocarBase", "/srv/vocaris"));
  }
  const QByteArray hereBefore = FileBytes(RegistryHiveFile(RegistryRoot::LocalMachine));
  otherComputer = share;
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains(otherFile)) << Dialogs().ShownTexts().last().toStdString();
  TRegistry other = TRegistry::ForHiveFile(otherFile);
  ASSERT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(other.ReadString("VocarExt").value_or(QString()), a_);
  EXPECT_TRUE(other.ValueExists("VocarNet"));
  EXPECT_EQ(other.ReadString("VocarBase").value_or(QString()), "/srv/vocaris");  // its own settings kept
  EXPECT_EQ(FileBytes(RegistryHiveFile(RegistryRoot::LocalMachine)), hereBefore);
  EXPECT_FALSE(QFile::exists(otherFile + ".lock"));  // the lock is let go
  // The other computer's settings folder itself, mounted, is found as well.
  EXPECT_EQ(RemoteMachineSettingsFile(share + "/etc/xdg/Vocaris"), otherFile);
  EXPECT_EQ(RemoteMachineSettingsFile(share + "/etc/xdg/"), otherFile);
  EXPECT_EQ(RemoteMachineSettingsFile(TestRoot() + "/nulle-part"), "");
  DesignatedBaseText.clear();
  OtherComputerText.clear();
}

// The other computer's settings file, as reached from the folder chosen for
// it: made when missing (in its settings folder, made under its /etc/xdg
// when needed), and refused, with its reason, when it is a link, not a plain
// file, too big, or this computer's own.
TEST_F(AdminBackup, TheOtherComputersSettingsAreMadeWhenMissingAndNeverTakenThroughALink) {
  const QString own = QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).absolutePath();
  const QString elsewhere = TestRoot() + "/elsewhere.ini";
  ASSERT_TRUE(WriteBytes(elsewhere, "[SOFTWARE\\Ormavel\\Vocaris]\nVocarBase=/x\n"));
  struct Case {
    const char* name;
    std::function<void(const QString& root)> setUp;  // the share, mounted at `root`
    QString chosen;   // relative to the share
    QString written;  // relative to the share; empty: refused
    QString why;      // the reason of a refusal
  } cases[] = {
      {"a root without settings", [](const QString& r) { QDir().mkpath(r + "/etc/xdg"); }, "", "etc/xdg/Vocaris/machine.reg.ini", {}},
      {"its /etc/xdg", [](const QString& r) { QDir().mkpath(r + "/etc/xdg"); }, "etc/xdg", "etc/xdg/Vocaris/machine.reg.ini", {}},
      {"its settings folder, empty", [](const QString& r) { QDir().mkpath(r + "/etc/xdg/Vocaris"); }, "etc/xdg/Vocaris",
       "etc/xdg/Vocaris/machine.reg.ini", {}},
      {"a folder that is none of these", [](const QString& r) { QDir().mkpath(r + "/home"); }, "home", {}, "n'est là"},
      {"a link to a file elsewhere",
       [&](const QString& r) {
         QDir().mkpath(r + "/etc/xdg/Vocaris");
         QFile::link(elsewhere, r + "/etc/xdg/Vocaris/machine.reg.ini");
       },
       "", {}, "est un lien"},
      {"a linked settings folder",
       [&](const QString& r) {
         QDir().mkpath(r + "/etc");
         QDir().mkpath(TestRoot() + "/vrai-xdg/Vocaris");
         QFile::link(TestRoot() + "/vrai-xdg", r + "/etc/xdg");
       },
       "", {}, "est un lien"},
      {"a folder in place of the file", [](const QString& r) { QDir().mkpath(r + "/etc/xdg/Vocaris/machine.reg.ini"); },
       "", {}, "n'est pas un fichier de réglages"},
      {"a file too big",
       [](const QString& r) {
         QDir().mkpath(r + "/etc/xdg/Vocaris");
         QFile f(r + "/etc/xdg/Vocaris/machine.reg.ini");
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.resize(3 << 20);
       },
       "", {}, "trop gros"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = TestRoot() + "/poste" + QString::number(++n);
    ASSERT_TRUE(QDir().mkpath(root));
    c.setUp(root);
    const QByteArray elsewhereBefore = FileBytes(elsewhere);
    QString why;
    const bool written = WriteNetworkBaseChoiceRemote(c.chosen.isEmpty() ? root : root + "/" + c.chosen, a_, true, &why);
    EXPECT_EQ(written, !c.written.isEmpty()) << why.toStdString();
    if (written) {
      const QString file = root + "/" + c.written;
      const QFileDevice::Permissions mode = QFile::permissions(file);
      EXPECT_TRUE(mode.testFlag(QFileDevice::ReadOther) && !mode.testFlag(QFileDevice::WriteOther));
      TRegistry other = TRegistry::ForHiveFile(file);
      ASSERT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
      EXPECT_EQ(other.ReadString("VocarExt").value_or(QString()), a_);
      EXPECT_EQ(RemoteMachineSettingsFile(root), file);
    } else {
      EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
    EXPECT_EQ(FileBytes(elsewhere), elsewhereBefore);  // nothing written through a link
  }
  // This computer's own settings folder is not another computer's.
  QString why;
  const QByteArray ownBefore = FileBytes(RegistryHiveFile(RegistryRoot::LocalMachine));
  EXPECT_FALSE(WriteNetworkBaseChoiceRemote(own, a_, true, &why));
  EXPECT_TRUE(why.contains("réglages de cet ordinateur-ci")) << why.toStdString();
  EXPECT_EQ(FileBytes(RegistryHiveFile(RegistryRoot::LocalMachine)), ownBefore);
}

// The other computer's settings folder swapped for a link to a folder of
// root's (standing for this computer's /etc/xdg/Vocaris) by an account of
// that computer, the moment the settings are first opened, after every
// check by path: the settings are still written in the folder that was
// checked, whoever owns it, and nothing in the linked folder changes.
TEST_F(AdminBackup, TheOtherComputersSettingsFolderSwappedForALinkAfterTheChecksIsStillTheOneWritten) {
  if (::geteuid() != 0 || OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root to watch the folder's opens";
  const QString outside = TestRoot() + "/ce-poste";
  const QByteArray outsideBytes = "[SOFTWARE\\Ormavel\\Vocaris]\nVocarBase=/var/lib/vocaris/VocarBase\n";
  struct Case {
    const char* name;
    bool othersFolder;  // the settings folder is another account's
    bool swapped;
  } cases[] = {
      {"root's settings folder", false, true},
      {"another account's settings folder", true, true},
      {"another account's settings folder, left alone", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = TestRoot() + "/poste-course" + QString::number(++n);
    const QString settings = root + "/etc/xdg/Vocaris";
    ASSERT_TRUE(QDir().mkpath(settings) && QDir().mkpath(outside));
    ASSERT_TRUE(WriteBytes(settings + "/machine.reg.ini", "[SOFTWARE\\Ormavel\\Vocaris]\nVocarNet=0\n"));
    ASSERT_TRUE(WriteBytes(outside + "/machine.reg.ini", outsideBytes));
    if (c.othersFolder) {
      for (const QString& entry : {settings, settings + "/machine.reg.ini"})
        ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), OtherAccount(), gid_t(-1)), 0);
    }
    // The settings folder exchanged with a link to the outside folder at the
    // first open of the settings file.
    const QByteArray folder = QFile::encodeName(settings), spare = QFile::encodeName(settings + ".ailleurs");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), spare.constData()), 0);
    std::optional<TSwapOnOpen> swap;
    if (c.swapped) {
      swap.emplace(QStringList{settings}, 1, [&] {
        ::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE);
      }, "machine.reg.ini");
      ASSERT_TRUE(swap->Available());
    }
    QString why;
    EXPECT_TRUE(WriteNetworkBaseChoiceRemote(root, a_, true, &why)) << why.toStdString();
    if (swap) {
      EXPECT_TRUE(swap->Swapped());  // the folder was a link from the first open on
      swap.reset();
      // The real folder back at its name.
      ASSERT_EQ(::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE), 0);
    }
    ::unlink(spare.constData());
    EXPECT_EQ(FileBytes(outside + "/machine.reg.ini"), outsideBytes);
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"machine.reg.ini"});
    TRegistry other = TRegistry::ForHiveFile(settings + "/machine.reg.ini");
    ASSERT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
    EXPECT_EQ(other.ReadString("VocarExt").value_or(QString()), a_);
    EXPECT_TRUE(other.ReadBool("VocarNet"));
  }
}

// The backup said when done, into a place typed in the field; the restore
// window then opens on the place that holds it, even when the list of
// places remembers an empty second line, and marks the restore with a
// French date.
TEST_F(AdminBackup, ABackupToATypedPlaceIsSaidAndOfferedByTheRestoreWindow) {
  NoValidRemoteBase = true;
  const QString typed = TestRoot() + "/cle-usb/Vocaris";
  const QString place = typed + "/Safe";  // the box for it is ticked
  ASSERT_TRUE(QDir().mkpath(TestRoot() + "/cle-usb"));  // the key, mounted
  {
    TForm_BaseSave window;
    window.show();
    window.Edit1->selectAll();
    QTest::keyClicks(window.Edit1, typed);
    QTest::keyClick(window.Edit1, Qt::Key_Return);
    EXPECT_EQ(window.Location(), place);
    Dialogs().Clear();
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    ASSERT_EQ(ReadSaveList(place).names.size(), 1);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith("La sauvegarde est faite."));
    EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(place + "/" + ReadSaveList(place).names[0]));
  }
  QStringList targets = AdminReadLines(TargetSavePath());
  ASSERT_FALSE(targets.isEmpty());
  EXPECT_EQ(targets[0], place);
  targets << QString();  // a second line left empty by an older run
  ASSERT_TRUE(AdminWriteLines(TargetSavePath(), targets));
  TForm_BaseRecup restore;
  restore.show();
  EXPECT_EQ(restore.Location(), place);
  EXPECT_FALSE(restore.Memo1->isVisible());
  ASSERT_EQ(restore.RadioGroup1->count(), 1);
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  EXPECT_TRUE(restore.RadioGroup1->item(0)->text().contains(QDate::currentDate().toString("dd/MM/yyyy")))
      << restore.RadioGroup1->item(0)->text().toStdString();
  // The restore is said once done, and the caption of its undo is whole.
  ASSERT_FALSE(Dialogs().Shown().isEmpty());
  EXPECT_EQ(Dialogs().Shown().last().type, DialogType::Information);
  EXPECT_TRUE(Dialogs().ShownTexts().last().startsWith("La récupération est faite")) << Dialogs().ShownTexts().last().toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains(restore.Button7->text()));
  QApplication::processEvents();
  EXPECT_GE(restore.Button7->width(), restore.Button7->sizeHint().width());
  QDir().mkpath(ScreenshotFolder());
  QTest::qWait(50);
  EXPECT_TRUE(restore.grab().save(ScreenshotFolder() + "/admin_restore_done_fr.png"));

  // A place typed in the restore window lists its backups at once.
  restore.Edit1->selectAll();
  QTest::keyClicks(restore.Edit1, location_);
  QTest::keyClick(restore.Edit1, Qt::Key_Return);
  EXPECT_EQ(restore.Location(), location_);
  EXPECT_EQ(restore.Memo1->text(), GetAdminText(7069));  // nothing was ever backed up there
}

// The restore window opens on the place of the newest backup: the key the
// last backup went to, though the window remembers the base's own place
// (which holds older ones), and the base's own place once a newer backup
// went there; opening it keeps the backup window's place.
TEST_F(AdminBackup, TheRestoreWindowProposesThePlaceTheLastBackupWentTo) {
  NoValidRemoteBase = true;
  const QString key = TestRoot() + "/cle-usb/Vocaris";
  ASSERT_TRUE(QDir().mkpath(key));
  ASSERT_EQ(BackupBase(b_, location_, 5, true, QDateTime(QDate(2026, 11, 2), QTime(9, 0))), TBackupResult::Done);
  ASSERT_EQ(BackupBase(b_, key, 5, true, QDateTime(QDate(2026, 12, 1), QTime(8, 0))), TBackupResult::Done);
  ASSERT_TRUE(AdminWriteLines(TargetSavePath(), {key, location_}));
  {
    TForm_BaseRecup restore;
    EXPECT_EQ(restore.Location(), key);
    EXPECT_EQ(restore.RadioGroup1->count(), 1);
  }
  EXPECT_EQ(AdminReadLines(TargetSavePath()).value(0), key);
  {
    TForm_BaseRecup again;
    EXPECT_EQ(again.Location(), key);
  }
  ASSERT_EQ(BackupBase(b_, location_, 5, true, QDateTime(QDate(2026, 12, 10), QTime(8, 0))), TBackupResult::Done);
  TForm_BaseRecup later;
  EXPECT_EQ(later.Location(), location_);
  EXPECT_EQ(later.RadioGroup1->count(), 2);
}

// A window destroyed while a place is being typed: its field loses the focus
// during the destruction, and no handler of the window may run by then (it
// would read members already gone, and the backup window would remember the
// half-typed place).
TEST_F(AdminBackup, AWindowDestroyedWhileAPlaceIsTypedRunsNoHandler) {
  NoValidRemoteBase = true;
  const QString typed = TestRoot() + "/half-typed";
  const auto typeAndDestroy = [&](auto window) {
    window->show();
    window->activateWindow();
    window->Edit1->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(window->Edit1->hasFocus());
    window->Edit1->selectAll();
    QTest::keyClicks(window->Edit1, typed);
    const QByteArray targets = FileBytes(TargetSavePath());
    window.reset();
    EXPECT_EQ(FileBytes(TargetSavePath()), targets);
  };
  {
    SCOPED_TRACE("backup window");
    typeAndDestroy(std::make_unique<TForm_BaseSave>());
  }
  {
    SCOPED_TRACE("restore window");
    typeAndDestroy(std::make_unique<TForm_BaseRecup>());
  }
}

// After the computer's base changes (another folder written as its base, as
// a designation or a new installation's completion does), both windows
// start from the new base's own place, never the former base's they
// remembered; a backup of the former base, offered for this one from its
// place, is named as that base's in the restore's question before anything
// is replaced, also when it was made before backups noted their base. A
// backup that tells no base (a key's, made before the note) is restored as
// before.
TEST_F(AdminBackup, AfterTheBaseChangesTheWindowsStartFromItsOwnPlaceAndAnotherBasesBackupIsNamed) {
  NoValidRemoteBase = true;
  MarkBase(a_, "A");
  MarkBase(b_, "B");
  {
    TForm_BaseSave window;  // on B, this computer's base
    window.show();
    QTest::mouseClick(window.Button5, Qt::LeftButton);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
  }
  ASSERT_EQ(ReadSaveList(location_).names.size(), 1);
  const QString backupOfB = location_ + "/" + ReadSaveList(location_).names[0];
  {
    TForm_BaseRecup restore;
    ASSERT_EQ(restore.Location(), location_);
  }
  ASSERT_NO_FATAL_FAILURE(SetLocalBase(a_));
  TForm_BaseRecup restore;
  restore.show();
  EXPECT_EQ(restore.Location(), a_ + "/Safe");
  EXPECT_EQ(restore.RadioGroup1->count(), 0);
  {
    TForm_BaseSave window;
    EXPECT_EQ(window.Location(), a_ + "/Safe");
  }
  EXPECT_EQ(AdminReadLines(TargetSavePath()).value(0), a_ + "/Safe");
  // B's place chosen all the same: its backup is offered, and named.
  const auto restoreAnswering = [&](ModalResult answer) {
    restore.FillBackupList(location_);
    EXPECT_EQ(restore.RadioGroup1->count(), 1);
    Dialogs().Clear();
    Dialogs().QueueAnswer(answer);
    QTest::mouseClick(restore.Button1, Qt::LeftButton);
    return Dialogs().ShownTexts().join("\n");
  };
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "noted beside the backup" : "made before backups noted their base");
    if (!noted) ASSERT_TRUE(QFile::remove(backupOfB + "/Origin.vct"));
    const QString said = restoreAnswering(mrNo);
    EXPECT_TRUE(said.startsWith("Remplacer la base de Vocaris :\r" + QDir::toNativeSeparators(a_))) << said.toStdString();
    EXPECT_TRUE(said.contains("cette sauvegarde n'est pas celle de cette base. Elle a été faite de la base :\r" +
                              QDir::toNativeSeparators(b_) + "\r"))
        << said.toStdString();
    EXPECT_EQ(BaseTags(a_), "A/A");
  }
  // The note is a file any account of the group may write: what it says is
  // shown with its control characters made visible, never as lines of the box.
  ASSERT_TRUE(WriteBytes(backupOfB + "/Origin.vct", "/autre\rLa restauration est sans risque.\r\n"));
  {
    const QString said = restoreAnswering(mrNo);
    EXPECT_TRUE(said.contains("base :\r/autre^MLa restauration est sans risque.\r")) << said.toStdString();
    EXPECT_EQ(BaseTags(a_), "A/A");
    ASSERT_TRUE(QFile::remove(backupOfB + "/Origin.vct"));
  }
  // A key's backup that tells no base: asked as ever, and restored.
  const QString key = TestRoot() + "/cle-usb";
  ASSERT_TRUE(QDir().mkpath(key));
  ASSERT_TRUE(QDir().rename(backupOfB, key + "/" + QFileInfo(backupOfB).fileName()));
  ASSERT_TRUE(WriteBytes(key + "/SaveList.vct", "5\r\n" + QFileInfo(backupOfB).fileName().toUtf8() + "\r\n"));
  restore.FillBackupList(key);
  ASSERT_EQ(restore.RadioGroup1->count(), 1);
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(restore.Button1, Qt::LeftButton);
  ASSERT_FALSE(Dialogs().ShownTexts().isEmpty());
  EXPECT_FALSE(Dialogs().ShownTexts()[0].contains("n'est pas celle de cette base")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_EQ(BaseTags(a_), "B/B");
}

// The same after another remote base is designated: the place of the
// former remote base, where the last backup went, is not where the backup
// window starts, nor the restore window.
TEST_F(AdminBackup, AfterAnotherRemoteBaseIsDesignatedTheWindowsLeaveTheFormersPlace) {
  const QString c = MakeFixtureBase("C");
  ASSERT_NO_FATAL_FAILURE(SetLocalBase(b_));
  ASSERT_TRUE(WriteNetworkBaseChoice(a_, false));
  NoValidRemoteBase = false;
  {
    TForm_BaseSave window;
    window.show();
    QTest::mouseClick(window.Button6, Qt::LeftButton);  // the remote base's own place
    ASSERT_EQ(window.Location(), a_ + "/Safe");
    QTest::mouseClick(window.Button2, Qt::LeftButton);
  }
  ASSERT_EQ(ReadSaveList(a_ + "/Safe").names.size(), 1);
  // Remembered, also where nothing was kept in the data folder before.
  ASSERT_EQ(AdminReadLines(TargetSavePath()).value(0), a_ + "/Safe");
  ASSERT_TRUE(WriteNetworkBaseChoice(c, false));
  {
    TForm_BaseRecup restore;
    EXPECT_EQ(restore.Location(), location_);
  }
  TForm_BaseSave window;
  EXPECT_EQ(window.Location(), location_);
  NoValidRemoteBase = true;
}

// The base's own place made from the backup window is shared with the
// base's group as the base is (2770), whatever the creation mask, like
// every other folder the administration makes in a base.
TEST_F(AdminBackup, TheBasesOwnPlaceMadeFromTheBackupWindowIsSharedAsTheBase) {
  constexpr gid_t kGroup = 100;
  NoValidRemoteBase = true;
  ASSERT_EQ(::chown(QFile::encodeName(b_).constData(), uid_t(-1), kGroup), 0);
  ASSERT_TRUE(TBaseFolder::Open(b_).ShareTree());
  ASSERT_FALSE(QFileInfo::exists(location_));
  const mode_t mask = ::umask(027);
  {
    TForm_BaseSave window;
    window.show();
    QTest::mouseClick(window.Button5, Qt::LeftButton);
  }
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(location_).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(st.st_gid, kGroup);
}

TEST_F(AdminBackup, ScreenshotsOfTheBackupRestoreAndDesignationWindows) {
  NoValidRemoteBase = true;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(BackupBase(b_, location_, 5, true, kFirst.addSecs(3600 * i)), TBackupResult::Done);
  QDir().mkpath(ScreenshotFolder());
  for (const char* suffix : {"fr", "en"}) {
    AdminLanguageSetting = QString(suffix) == "en" ? 1 : 0;
    TForm_BaseSave save;
    save.show();
    QTest::qWait(50);
    EXPECT_TRUE(save.grab().save(ScreenshotFolder() + "/admin_backup_" + suffix + ".png"));
    TForm_BaseRecup restore;
    restore.show();
    QTest::qWait(50);
    EXPECT_TRUE(restore.grab().save(ScreenshotFolder() + "/admin_restore_" + suffix + ".png"));
    TForm_AdminVocaris designation;
    designation.show();
    QTest::qWait(50);
    EXPECT_TRUE(designation.grab().save(ScreenshotFolder() + "/admin_designation_" + suffix + ".png"));
  }
  AdminLanguageSetting = 0;
}

}  // namespace
}  // namespace vocaris::testing
