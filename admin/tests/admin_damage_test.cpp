// Whatever state a base is in, what the backup keeps the restore takes back:
// damage of each kind in either database, backed up one time more than the
// number to keep, then restored; a restore over a base in any state; a
// backup beside another program that keeps committing to the base.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>
#include <random>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/admin_working.h"
#include "admin/backup_windows.h"
#include "admin/tests/admin_fixture.h"
#include "admin/tests/database_damage.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/base_session.h"
#include "platform/testing/spawned_process.h"

namespace vocaris::testing {
namespace {

const QDateTime kDay(QDate(2026, 12, 2), QTime(10, 0, 0));

void OverwriteTablePage(const QString& file, const QString& table) {
  int root = 0;
  {
    TRawDatabase db(file);
    root = db.Column("SELECT rootpage FROM sqlite_master WHERE name = ?", {table}).value(0).toInt();
  }
  QByteArray bytes = FileBytes(file);
  const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
  bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, '\x5a'));
  ASSERT_TRUE(WriteBytes(file, bytes));
}

void ReplaceStart(const QString& file, const QByteArray& start) {
  QByteArray bytes = FileBytes(file);
  bytes.replace(0, start.size(), start);
  ASSERT_TRUE(WriteBytes(file, bytes));
}

// A bit of the size a cell's record gives its own header, in a cell of the
// root page of `index` (a database of the suite's main base), the first
// where SQLite's quick check still passes and its full check can no longer
// run: what a lying header does. Pupils' stores into the table then fail.
void LieInAnIndexRecordHeader(const QString& file, const QString& index) {
  int root = 0;
  {
    TRawDatabase db(file);
    root = db.Column("SELECT rootpage FROM sqlite_master WHERE name = ?", {index}).value(0).toInt();
  }
  ASSERT_GT(root, 1) << index.toStdString();
  const QByteArray bytes = FileBytes(file);
  const int page = (root - 1) * PageSize(bytes);
  const bool inner = quint8(bytes[page]) == 0x02;
  ASSERT_TRUE(inner || quint8(bytes[page]) == 0x0a) << "a page of an index";
  const int cells = (quint8(bytes[page + 3]) << 8) | quint8(bytes[page + 4]);
  for (int cell = 0; cell < cells; ++cell) {
    const int pointer = page + (inner ? 12 : 8) + 2 * cell;
    int at = page + ((quint8(bytes[pointer]) << 8) | quint8(bytes[pointer + 1])) + (inner ? 4 : 0);  // past the child's number
    Varint(bytes, &at);  // the payload's size
    for (int bit = 0; bit < 8; ++bit) {
      QByteArray damaged = bytes;
      damaged[at] = char(quint8(damaged[at]) ^ (1 << bit));
      ASSERT_TRUE(WriteBytes(file, damaged));
      if (CheckDatabaseFile(file, VocarDatabase::Main) == TDatabaseCheck::Sound &&
          FullCheckRun(file).startsWith("cannot run"))
        return;
    }
  }
  FAIL() << "no header byte of " << index.toStdString() << " makes the full check fail to run";
}

class AdminDamage : public TwoBases {
 protected:
  void SetUp() override {
    TwoBases::SetUp();
    location_ = b_ + "/Safe";
    // A session and a curriculum, for the indexes of their tables.
    ASSERT_TRUE(Exec(MainOf(b_),
                     "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session) VALUES ('2026-11-30', "
                     "'10:00:00.000', 'Aline', 'Intervalles')"));
    ASSERT_TRUE(Exec(SchemaOf(b_), "INSERT INTO ShemasDirector (Nom) VALUES ('Cursus')"));
  }
  void TearDown() override {
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
  // `keep` sound backups, tagged "sound <n>"; their names, oldest first.
  QStringList SoundBackups(int keep) {
    QDir(location_).removeRecursively();
    for (int i = 0; i < keep; ++i) {
      MarkBase(b_, QString("sound %1").arg(i));
      EXPECT_EQ(BackupBase(b_, location_, keep, true, kDay.addSecs(60 * i)), TBackupResult::Done);
    }
    return ReadSaveList(location_).names;
  }
  QString location_;
};

// Damage of each kind, in each database (and a page of each), backed up one
// time more than the number to keep. Where only indexes disagree with their
// rows the quick check passes: the backups are listed, the rotation goes on,
// and every listed backup restores with its indexes rebuilt and every row
// kept. Any other damage is refused each time with the file named, nothing
// is listed or deleted, and every sound backup restores over the damaged
// base.
TEST_F(AdminDamage, EveryListedBackupRestoresWhateverTheDamage) {
  const int keep = 2;
  const struct Case {
    const char* what;
    bool main, schema;  // the databases damaged
    bool listed;        // the quick check passes: backed up
    std::function<void(const QString& base)> damage;
  } cases[] = {
      {"an index byte of the main database", true, false, true,
       [](const QString& b) { ChangeIndexKeyByte(MainOf(b), "VocarTuteur.IndexTuteur"); }},
      {"an index byte of the curriculum database", false, true, true,
       [](const QString& b) { ChangeIndexKeyByte(SchemaOf(b), "InstrumentList.idxPrimaryKey"); }},
      {"a session's date behind its index", true, false, true,
       [](const QString& b) {
         ChangeRowBehindIndex(MainOf(b), "VocarData", "VocarData.indexData", "DateS", "Questions", "2026-12-01");
       }},
      {"a curriculum's name behind its index", false, true, true,
       [](const QString& b) {
         ChangeRowBehindIndex(SchemaOf(b), "ShemasDirector", "ShemasDirector.idxPrimaryKey", "Nom", "Count Cadre",
                              "Cursus 2");
       }},
      {"a table page of each", true, true, false,
       [](const QString& b) {
         OverwriteTablePage(MainOf(b), "VocarTuteur");
         OverwriteTablePage(SchemaOf(b), "InstrumentList");
       }},
      {"the main database's header torn", true, false, false,
       [](const QString& b) { ReplaceStart(MainOf(b), QByteArray(100, '\0')); }},
      {"the curriculum database made text", false, true, false,
       [](const QString& b) { ASSERT_TRUE(WriteBytes(SchemaOf(b), "Cursus du lundi\nCursus du mardi\n")); }},
      {"the main database emptied", true, false, false, [](const QString& b) { ASSERT_TRUE(WriteBytes(MainOf(b), "")); }},
  };
  int language = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminLanguageSetting = language = 1 - language;
    const QStringList sound = SoundBackups(keep);
    ASSERT_EQ(sound.size(), keep);
    MarkBase(b_, "damaged");
    c.damage(b_);
    for (const auto& [damaged, file] : {std::pair{c.main, MainOf(b_)}, std::pair{c.schema, SchemaOf(b_)}})
      if (damaged && c.listed) {
        // The fixture makes what it says: the quick check passes, the full one does not.
        ASSERT_EQ(CheckDatabaseFile(file, file == MainOf(b_) ? VocarDatabase::Main : VocarDatabase::Schema),
                  TDatabaseCheck::Sound);
        ASSERT_NE(FullCheck(file), "ok");
      }
    for (int run = 0; run <= keep; ++run) {
      Dialogs().Clear();
      for (int i = 0; i < 3; ++i) Dialogs().QueueAnswer(mrYes);  // "unchanged since the last backup"
      QString warning;
      const TBackupResult result = BackupBase(b_, location_, keep, true, kDay.addSecs(600 + 60 * run), &warning);
      const QString said = Dialogs().ShownTexts().join("\n");
      if (c.listed) {
        EXPECT_EQ(result, TBackupResult::Done) << said.toStdString();
        // Kept, and said: the full check does not pass.
        for (const auto& [damaged, file] : {std::pair{c.main, MainOf(b_)}, std::pair{c.schema, SchemaOf(b_)}})
          EXPECT_EQ(warning.contains(QDir::toNativeSeparators(file)), damaged) << warning.toStdString();
        continue;
      }
      EXPECT_EQ(result, TBackupResult::Failed);
      for (const auto& [damaged, file] : {std::pair{c.main, MainOf(b_)}, std::pair{c.schema, SchemaOf(b_)}})
        EXPECT_EQ(said.contains(QDir::toNativeSeparators(file)), damaged) << said.toStdString();
      EXPECT_TRUE(said.contains(BackupItemText(sound.last()))) << said.toStdString();
      EXPECT_EQ(ReadSaveList(location_).names, sound);
    }
    Dialogs().Clear();
    const QStringList listed = ReadSaveList(location_).names;
    EXPECT_EQ(listed.size(), keep);
    // The newest sound backup is never rotated out by damaged ones.
    if (!c.listed) EXPECT_EQ(listed, sound);
    else EXPECT_EQ(listed.first(), sound.last());
    for (const QString& name : listed) {
      SCOPED_TRACE(name.toStdString());
      QString notes;
      bool undoable = false;
      ASSERT_TRUE(RestoreBaseFromBackup(b_, location_ + "/" + name, &notes, &undoable))
          << Dialogs().ShownTexts().join("\n").toStdString();
      // What it replaced can be put back only when it was sound (the damaged
      // base the first time, the restored one after).
      EXPECT_EQ(undoable, c.listed || name != listed.first());
      EXPECT_EQ(FullCheck(MainOf(b_)), "ok");
      EXPECT_EQ(FullCheck(SchemaOf(b_)), "ok");
      EXPECT_EQ(Rows(MainOf(b_), "SELECT count(*) FROM VocarData"), QStringList{"1"});
      EXPECT_EQ(Rows(SchemaOf(b_), "SELECT count(*) FROM ShemasDirector"), QStringList{"1"});
      if (c.listed && name != sound.last()) {
        EXPECT_EQ(BaseTags(b_), "damaged/damaged");
        EXPECT_TRUE(notes.contains(language == 1 ? "indexes were out of step with their rows: they were rebuilt"
                                                 : "des index ne suivaient plus leurs lignes : ils ont été reconstruits"))
            << notes.toStdString();
      } else {
        EXPECT_TRUE(BaseTags(b_).startsWith("sound")) << BaseTags(b_).toStdString();
      }
    }
  }
}

// The restore takes a base in any state back from its backup: what it
// replaces is kept as the restore's safety copy, named in the box, in the
// administration's language (the base given by its full path or by a
// relative one), and the base is whole afterwards.
TEST_F(AdminDamage, TheRestoreTakesABaseInAnyStateBackFromItsBackup) {
  const struct State {
    const char* what;
    std::function<void(const QString& file)> make;
    bool unsound;
  } states[] = {
      {"missing", [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }, false},
      {"a page overwritten", [](const QString& f) { OverwriteTablePage(f, f.endsWith("SchemaBase.abs") ? "InstrumentList" : "VocarTuteur"); }, true},
      {"text", [](const QString& f) { ASSERT_TRUE(WriteBytes(f, "not a database\n")); }, true},
      {"its header torn", [](const QString& f) { ReplaceStart(f, QByteArray(100, '\0')); }, true},
      {"its first 16 bytes changed", [](const QString& f) { ReplaceStart(f, QByteArray(16, 'x')); }, true},
      {"0 bytes", [](const QString& f) { ASSERT_TRUE(WriteBytes(f, "")); }, true},
  };
  for (const State& state : states) {
    for (const bool main : {true, false}) {
      for (const int language : {0, 1}) {
        SCOPED_TRACE(std::string(state.what) + (main ? " main " : " curriculum ") + std::to_string(language));
        AdminLanguageSetting = language;
        QDir(location_).removeRecursively();
        QDir(b_ + "/Base/backup").removeRecursively();
        QDir(b_ + "/ShemaBase/backup").removeRecursively();
        MarkBase(b_, "backed up");
        ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
        const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
        MarkBase(b_, "today");
        const QString file = main ? MainOf(b_) : SchemaOf(b_);
        const QString other = main ? SchemaOf(b_) : MainOf(b_);
        const QByteArray otherBytes = FileBytes(other);
        state.make(file);
        const QByteArray left = FileBytes(file);
        Dialogs().Clear();
        QString notes;
        bool undoable = true;
        // In English the base is given as a path relative to the current
        // folder: the box still names every file whole.
        const QString here = QDir::currentPath();
        if (language == 1) ASSERT_TRUE(QDir::setCurrent(QFileInfo(b_).path()));
        const bool restored = RestoreBaseFromBackup(language == 1 ? QFileInfo(b_).fileName() : b_, backup, &notes, &undoable);
        QDir::setCurrent(here);
        ASSERT_TRUE(restored) << Dialogs().ShownTexts().join("\n").toStdString();
        EXPECT_FALSE(undoable);
        EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
        EXPECT_EQ(BaseTags(b_), "backed up/backed up");
        EXPECT_EQ(CheckDatabaseFile(MainOf(b_), VocarDatabase::Main), TDatabaseCheck::Sound);
        EXPECT_EQ(CheckDatabaseFile(SchemaOf(b_), VocarDatabase::Schema), TDatabaseCheck::Sound);
        const QString kept = QFileInfo(file).path() + "/backup/" + QFileInfo(file).fileName();
        const QString otherKept = QFileInfo(other).path() + "/backup/" + QFileInfo(other).fileName();
        EXPECT_EQ(FileBytes(otherKept), otherBytes);
        if (!state.unsound) {
          EXPECT_FALSE(QFile::exists(kept));
          EXPECT_TRUE(notes.isEmpty()) << notes.toStdString();
          continue;
        }
        EXPECT_EQ(FileBytes(kept), left);
        EXPECT_TRUE(notes.startsWith(language == 1 ? "The database replaced was not sound; it is kept as it stood"
                                                   : "La base remplacée n'était pas saine ; elle est gardée telle"))
            << notes.toStdString();
        EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(file))) << notes.toStdString();
        EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(kept))) << notes.toStdString();
      }
    }
  }
}

// Whatever stands at a database's name and is no file (a folder, a link to
// a file or to a folder, a FIFO, a socket), in either database: the restore
// never follows it, sets it aside beside the name, names it in its box with
// what to do, and the base is usable at once (a pupil's session stored).
TEST_F(AdminDamage, TheRestoreSetsAsideWhateverStandsAtADatabasesName) {
  const QString outsideFile = TestRoot() + "/outside/notes.txt";
  ASSERT_TRUE(WriteBytes(outsideFile, "a teacher's notes"));
  const struct Thing {
    const char* what;
    const char* french;
    const char* english;
    std::function<void(const QString& at)> make;
  } things[] = {
      {"a folder", "un dossier", "a folder", [](const QString& at) { ASSERT_TRUE(QDir().mkpath(at + "/inside")); }},
      {"a link to a file", "un lien symbolique", "a symbolic link",
       [&](const QString& at) { ASSERT_TRUE(QFile::link(outsideFile, at)); }},
      {"a link to a folder", "un lien symbolique", "a symbolic link",
       [&](const QString& at) { ASSERT_TRUE(QFile::link(QFileInfo(outsideFile).path(), at)); }},
      {"a FIFO", "un tube (FIFO)", "a FIFO",
       [](const QString& at) { ASSERT_EQ(mkfifo(QFile::encodeName(at).constData(), 0660), 0); }},
      {"a socket", "une prise (socket)", "a socket",
       [](const QString& at) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const QByteArray path = QFile::encodeName(at);
         ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
         memcpy(address.sun_path, path.constData(), size_t(path.size()));
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
         ::close(fd);
       }},
  };
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  int language = 0;
  for (const Thing& thing : things) {
    for (const bool main : {true, false}) {
      SCOPED_TRACE(std::string(thing.what) + (main ? " at the main database" : " at the curriculum database"));
      AdminLanguageSetting = language = 1 - language;
      const QString at = main ? MainOf(b_) : SchemaOf(b_);
      ASSERT_TRUE(QFile::remove(at));
      thing.make(at);
      Dialogs().Clear();
      QString notes;
      bool undoable = true;
      ASSERT_TRUE(RestoreBaseFromBackup(b_, backup, &notes, &undoable)) << Dialogs().ShownTexts().join("\n").toStdString();
      EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << Dialogs().ShownTexts().join("\n").toStdString();
      EXPECT_FALSE(undoable);
      EXPECT_FALSE(BaseSwapPending(b_));
      const QString aside = at + ".set-aside";
      EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(at) + (language == 1 ? " was " : " était ") +
                                 (language == 1 ? thing.english : thing.french)))
          << notes.toStdString();
      EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(aside))) << notes.toStdString();
      struct stat st {};
      ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode));
      EXPECT_EQ(FileBytes(outsideFile), "a teacher's notes");
      EXPECT_EQ(BaseTags(b_), "backed up/backed up");
      // A pupil's session is stored at once.
      EXPECT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session) VALUES ('2026-12-03', "
                                   "'11:00:00.000', 'Aline', 'Intervalles')"));
      ASSERT_TRUE(QDir(aside).exists() && !QFileInfo(aside).isSymLink() ? QDir(aside).removeRecursively()
                                                                         : QFile::remove(aside));
    }
  }
}

// What keeps a restore from setting aside or making its own entries is said
// for what it is: the thousand names a folder at the database's name could
// take all planted (not the folder itself), a file where the safety folder
// goes (not "a link"). The base stays as it was.
TEST_F(AdminDamage, WhatStandsInTheRestoresWayIsNamedForWhatItIs) {
  MarkBase(b_, "backed up");
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
  const QString backup = location_ + "/" + ReadSaveList(location_).names.first();
  MarkBase(b_, "today");
  const QString kept = FileBytes(MainOf(b_));
  const struct Case {
    const char* what;
    uint8_t language;
    std::function<void()> plant, clear;
    QStringList said;
  } cases[] = {
      {"every set-aside name taken", 0,
       [&] {
         ASSERT_TRUE(QFile::rename(MainOf(b_), MainOf(b_) + ".kept"));
         ASSERT_TRUE(QDir().mkpath(MainOf(b_)));
         for (int n = 0; n < 1000; ++n)
           ASSERT_TRUE(WriteBytes(MainOf(b_) + ".set-aside" + (n == 0 ? QString() : "." + QString::number(n)), "x"));
       },
       [&] {
         for (const QString& name : QDir(b_ + "/Base").entryList({"Base.abs.set-aside*"}, QDir::Files))
           QFile::remove(b_ + "/Base/" + name);
         QDir(MainOf(b_)).removeRecursively();
         ASSERT_TRUE(QFile::rename(MainOf(b_) + ".kept", MainOf(b_)));
       },
       {"est un dossier et ne peut pas être mis de côté : les noms Base.abs.set-aside à Base.abs.set-aside.999 sont "
        "tous déjà pris dans " + QDir::toNativeSeparators(b_ + "/Base")}},
      {"a file at the safety folder's name", 1,
       [&] {
         QDir(b_ + "/ShemaBase/backup").removeRecursively();
         ASSERT_TRUE(WriteBytes(b_ + "/ShemaBase/backup", "a file"));
       },
       [&] { QFile::remove(b_ + "/ShemaBase/backup"); },
       {QDir::toNativeSeparators(b_ + "/ShemaBase/backup") + " is a file, where the restore keeps its safety copies"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminLanguageSetting = c.language;
    c.plant();
    if (HasFailure()) return;
    Dialogs().Clear();
    EXPECT_FALSE(RestoreBaseFromBackup(b_, backup));
    const QString said = Dialogs().ShownTexts().join("\n");
    for (const QString& words : c.said) EXPECT_TRUE(said.contains(words)) << said.toStdString();
    EXPECT_FALSE(said.contains(" link") || said.contains(" lien")) << said.toStdString();
    c.clear();
    EXPECT_EQ(FileBytes(MainOf(b_)), kept);
    EXPECT_EQ(BaseTags(b_), "today/today");
  }
  AdminLanguageSetting = 0;
}

// A change planned before a folder came to stand at one of its names: no
// start can finish it, and each start says what stands in its way and
// where, in the interface's language; once it is gone, the next start
// finishes the change.
TEST_F(AdminDamage, AStartThatCannotFinishAChangeSaysWhatStandsInItsWay) {
  ASSERT_TRUE(WriteBytes(b_ + "/ShemaBase/SchemaBase.abs.restore", FileBytes(SchemaOf(b_))));
  ASSERT_TRUE(QFile::remove(SchemaOf(b_)));
  ASSERT_TRUE(QDir().mkpath(SchemaOf(b_) + "/inside"));
  ASSERT_TRUE(WriteBytes(b_ + "/Base/BaseSwap.plan",
                         "VocarisBaseSwap 1\n../ShemaBase/SchemaBase.abs.restore\t../ShemaBase/SchemaBase.abs\nend\n"));
  for (const int language : {0, 1}) {
    InterfaceLanguage = language;
    Dialogs().Clear();
    FinishInterruptedBaseChanges();
    const QString said = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(SchemaOf(b_)) + (language == 1 ? " is a folder" : " est un dossier")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(b_))) << said.toStdString();
    EXPECT_TRUE(BaseSwapPending(b_));
  }
  InterfaceLanguage = 0;
  ASSERT_TRUE(QDir(SchemaOf(b_)).removeRecursively());
  Dialogs().Clear();
  FinishInterruptedBaseChanges();
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());
  EXPECT_FALSE(BaseSwapPending(b_));
  EXPECT_EQ(CheckDatabaseFile(SchemaOf(b_), VocarDatabase::Schema), TDatabaseCheck::Sound);
}

// A backup beside another program's commit in progress (its journal written
// and its write lock held) says the truth, "try again in a moment", never
// that a crash left something to roll back; once the program has committed,
// the backup goes through.
TEST_F(AdminDamage, ABackupBesideAWriteInProgressSaysTryAgainNeverACrash) {
  TSpawnedProcess writer;
  ASSERT_TRUE(writer.Start(QStandardPaths::findExecutable("sqlite3"), {MainOf(b_)}));
  // Without syncs SQLite writes the journal's header at once: the journal
  // stands there, whole, as long as the transaction is open.
  ASSERT_TRUE(writer.Write("PRAGMA synchronous = OFF;\nBEGIN IMMEDIATE;\nINSERT INTO VocarData (DateS, TimeS, "
                           "Utilisateur, Session) VALUES ('2026-12-03', '11:00:00.000', 'Writer', 'Intervalles');\n"));
  const auto journalHead = [&] {
    const QByteArray journal = FileBytes(MainOf(b_) + "-journal");
    return journal.isEmpty() ? 0 : int(journal[0]);
  };
  for (int i = 0; i < 6000 && journalHead() == 0; ++i) QThread::msleep(10);
  ASSERT_NE(journalHead(), 0);
  for (const int language : {0, 1}) {
    AdminLanguageSetting = language;
    Dialogs().Clear();
    EXPECT_EQ(BackupBase(b_, location_, 5, true, kDay.addSecs(language)), TBackupResult::Failed);
    const QString said = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(said.contains(language == 1 ? "a program kept writing to it" : "un programme y écrivait sans arrêt"))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(b_)) && !said.contains("%1")) << said.toStdString();
    EXPECT_FALSE(said.contains(language == 1 ? "crash" : "arrêt brutal")) << said.toStdString();
  }
  ASSERT_TRUE(writer.Write("COMMIT;\n"));
  writer.CloseInput();
  ASSERT_TRUE(writer.WaitForExit(60000));
  Dialogs().Clear();
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kDay.addSecs(10)), TBackupResult::Done)
      << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(Rows(MainOf(b_), "SELECT count(*) FROM VocarData WHERE Utilisateur = 'Writer'"), QStringList{"1"});
}

// Another program holds the base's lock and writes nothing (a program
// stopped inside a transaction, another account's SQLite tool): the backup
// waits for it once, saying so in the note over the window meanwhile, then
// says in the language in use that a program holds the base, never that it
// kept writing; once it lets go, the backup goes through.
TEST_F(AdminDamage, ABackupOfABaseAnotherProgramHoldsWaitsOnceSayingSoAndNamesTheHold) {
  TSpawnedProcess holder;
  ASSERT_TRUE(holder.Start(QStandardPaths::findExecutable("sqlite3"), {MainOf(b_)}));
  ASSERT_TRUE(holder.Write("BEGIN EXCLUSIVE;\n"));
  // Held once SQLite's pending byte is locked for writing.
  const auto held = [&] {
    const int fd = ::open(QFile::encodeName(MainOf(b_)).constData(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 1;
    const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  for (int i = 0; i < 6000 && !held(); ++i) QThread::msleep(10);
  ASSERT_TRUE(held());
  QWidget window;
  window.resize(500, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const struct Language {
    int setting;
    const char* held;
    const char* writing;
    const char* waiting;
  } languages[] = {{0, "un autre programme la tient verrouillée", "écrivait", "attente de "},
                   {1, "another program keeps it locked", "kept writing", "waiting for "}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.setting);
    AdminLanguageSetting = uint8_t(language.setting);
    Dialogs().Clear();
    QStringList notes;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { notes << AdminWorkingNoteText(); });
    sampler.start(400);
    AdminTakeHoldsRefused();
    ResetBaseHeldLooksForTesting();
    TBackupResult result;
    {
      const TAdminWorking working(&window, "…");
      result = BackupBase(b_, location_, 5, true, kDay.addSecs(language.setting));
    }
    const int refused = AdminTakeHoldsRefused();
    const TBaseHeldLooks looks = BaseHeldLooksForTesting();
    sampler.stop();
    EXPECT_EQ(result, TBackupResult::Failed);
    const QString said = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(said.contains(QString::fromUtf8(language.held))) << said.toStdString();
    EXPECT_FALSE(said.contains(QString::fromUtf8(language.writing))) << said.toStdString();
    // Waited once: one hold refused, or one statement's whole wait, never
    // both (counted: a busy machine stretches a wait, not their number).
    const int wholeWaits = (looks.looks + looks.otherThreadLooks) / BaseHeldLooksWithin(kBusyTimeoutMs);
    EXPECT_EQ(refused + wholeWaits, 1) << "the backup waited for the hold " << refused << " + " << wholeWaits
                                       << " times (" << looks.looks << " + " << looks.otherThreadLooks << " looks)";
    EXPECT_FALSE(notes.filter(QString::fromUtf8(language.waiting) + QDir::toNativeSeparators(b_)).isEmpty())
        << notes.join("\n").toStdString();
    EXPECT_FALSE(QFile::exists(location_ + "/" + BackupFolderName(kDay.addSecs(language.setting))));
  }
  ASSERT_TRUE(holder.Write("COMMIT;\n"));
  holder.CloseInput();
  ASSERT_TRUE(holder.WaitForExit(60000));
  Dialogs().Clear();
  EXPECT_EQ(BackupBase(b_, location_, 5, true, kDay.addSecs(10)), TBackupResult::Done)
      << Dialogs().ShownTexts().join("\n").toStdString();
}

// A program of the suite that runs until its input ends: the maker of a
// backup still being made, for the test below (the test's own program file).
TEST(AdminDamageChild, DISABLED_Idle) {
  std::printf("ready\n");
  std::fflush(stdout);
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
}

// What a backup killed before its end left in its location (its folder
// under the name it is made by, the list's temporary file) goes at the next
// backup there, and so does a folder named after a process that is no
// program of the suite (pid 1); what a running backup is making stays.
TEST_F(AdminDamage, WhatAKilledBackupLeftGoesAtTheNextOne) {
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
  // Killed once its folder had its name, before the list named it: whole,
  // checked, and listed by the next backup in its place.
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay.addSecs(30)), TBackupResult::Done);
  TSaveList list = ReadSaveList(location_);
  const QStringList whole = list.names;
  list.names.removeLast();
  ASSERT_TRUE(WriteSaveList(location_, list));
  // A folder of that name that is no whole backup is not listed.
  const QString torn = location_ + "/Save_01-01-2026_08.00.00";
  ASSERT_TRUE(QDir().mkpath(torn));
  ASSERT_TRUE(WriteBytes(torn + "/Base.abs", "half"));
  TSpawnedProcess gone;
  ASSERT_TRUE(gone.Start(QStandardPaths::findExecutable("true"), {}));
  gone.CloseInput();
  ASSERT_TRUE(gone.WaitForExit(60000));
  const QString dead = location_ + QString("/Save_02-12-2026_10.05.00.%1.part").arg(gone.Pid());
  QDir::setCurrent(TestRoot());  // the child starts here: an earlier test's folder may be gone
  TSpawnedProcess maker;
  ASSERT_TRUE(maker.Start(QCoreApplication::applicationFilePath(),
                          {"--gtest_filter=AdminDamageChild.DISABLED_Idle", "--gtest_also_run_disabled_tests"}));
  ASSERT_TRUE(maker.WaitForLine("ready", 120000));
  const QString running = location_ + QString("/Save_02-12-2026_10.06.00.%1.part").arg(maker.Pid());
  const QString first = location_ + "/Save_02-12-2026_10.07.00.1.part";  // process 1 is none of the suite's
  for (const QString& folder : {dead, running, first}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteBytes(folder + "/Base.abs", "half"));
  }
  // The running one has both its copies already: it is still not listed.
  ASSERT_TRUE(QFile::copy(location_ + "/" + ReadSaveList(location_).names.first() + "/SchemaBase.abs",
                          running + "/SchemaBase.abs"));
  ASSERT_TRUE(QFile::remove(running + "/Base.abs"));
  ASSERT_TRUE(QFile::copy(location_ + "/" + ReadSaveList(location_).names.first() + "/Base.abs", running + "/Base.abs"));
  const QString oldTemporary = location_ + "/.SaveList.vct.k2j3.tmp";
  const QString newTemporary = location_ + "/.SaveList.vct.z9y8.tmp";
  ASSERT_TRUE(WriteBytes(oldTemporary, "1\r\n"));
  ASSERT_TRUE(WriteBytes(newTemporary, "1\r\n"));
  QFile old(oldTemporary);
  ASSERT_TRUE(old.open(QIODevice::Append));
  ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  old.close();
  Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay.addSecs(60)), TBackupResult::Done);
  EXPECT_FALSE(QFile::exists(dead));
  EXPECT_FALSE(QFile::exists(first));
  EXPECT_TRUE(QFile::exists(running + "/Base.abs"));
  EXPECT_FALSE(QFile::exists(oldTemporary));
  EXPECT_TRUE(QFile::exists(newTemporary));
  const QStringList listed = ReadSaveList(location_).names;
  ASSERT_EQ(listed.size(), 3);
  EXPECT_EQ(listed.mid(0, 2), whole);
  EXPECT_TRUE(QFile::exists(torn + "/Base.abs"));
}

// Another program commits to the base all through the backups (the report
// program or the curriculum editor, opened before the administration took
// the base): each backup copies one state of the base, which is listed and
// restores, or says the base was being written; it never calls the base
// damaged.
TEST_F(AdminDamage, ABackupBesideAWriterNeverCallsTheBaseDamaged) {
  // A base of a few megabytes, so that a copy takes a while.
  {
    TRawDatabase db(MainOf(b_));
    ASSERT_TRUE(db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") SELECT '2026-10-01', "
                       "printf('%06d', i), 'Bruno', 'Intervalles', hex(randomblob(200)) FROM n"));
  }
  QTemporaryFile script;
  ASSERT_TRUE(script.open());
  // A commit, a breath, a commit... as a program saving as its user works.
  script.write(".timeout 20000\n");
  for (int i = 0; i < 20000; ++i)
    script.write(QString("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") VALUES "
                         "('2026-12-02', '%1', 'Writer', 'Intervalles', hex(randomblob(200)));\n.shell sleep 0.01\n")
                     .arg(i, 6, 10, QChar('0'))
                     .toUtf8());
  script.flush();
  TSpawnedProcess writer;
  ASSERT_TRUE(writer.Start(QStandardPaths::findExecutable("sqlite3"), {MainOf(b_), ".read " + script.fileName()}));
  writer.CloseInput();
  // Waits for the writer's first commits.
  const auto written = [&] { return Rows(MainOf(b_), "SELECT count(*) FROM VocarData WHERE Utilisateur = 'Writer'").value(0).toInt(); };
  for (int i = 0; i < 6000 && written() < 20; ++i) QThread::msleep(10);
  ASSERT_GE(written(), 20);
  const int keep = 2;
  int done = 0;
  for (int run = 0; run <= keep; ++run) {
    Dialogs().Clear();
    const TBackupResult result = BackupBase(b_, location_, keep, true, kDay.addSecs(60 * run));
    const QString said = Dialogs().ShownTexts().join("\n");
    if (result == TBackupResult::Done) {
      ++done;
      continue;
    }
    EXPECT_EQ(result, TBackupResult::Failed);
    EXPECT_TRUE(said.contains("un programme écrivait dans la base") || said.contains("un programme y écrivait"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("endommagée") || said.contains("n'est pas saine")) << said.toStdString();
  }
  const int before = written();
  writer.Kill();
  EXPECT_GT(before, 20) << "the writer committed all through";
  EXPECT_GT(done, 0) << "no backup went through beside the writer";
  for (const QString& name : ReadSaveList(location_).names) {
    Dialogs().Clear();
    ASSERT_TRUE(RestoreBaseFromBackup(a_, location_ + "/" + name)) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_EQ(FullCheck(MainOf(a_)), "ok");
  }
}

// A base whose indexes span many pages: 600 sessions of 37 pupils in the
// main database, 150 curricula in the curriculum database.
class AdminIndexFaults : public AdminDamage {
 protected:
  void SetUp() override {
    AdminDamage::SetUp();
    {
      TRawDatabase db(MainOf(b_));
      ASSERT_TRUE(db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                         "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Tuteur, Score) SELECT "
                         "printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), printf('%02d:%02d:00.000', i % 24, i % 60), "
                         "'Élève ' || (i % 37), 'Intervalles', 'Tuteur ' || (i % 5), i % 21 FROM n"));
    }
    {
      TRawDatabase db(SchemaOf(b_));
      ASSERT_TRUE(db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                         "INSERT INTO ShemasDirector (Nom) SELECT 'Cursus n° ' || i FROM n"));
    }
    ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
    // Kept apart from the location, whose rotation may delete it.
    sound_ = TestRoot() + "/sound";
    ASSERT_TRUE(QDir().mkpath(sound_));
    for (const char* file : {"/Base.abs", "/SchemaBase.abs"})
      ASSERT_TRUE(QFile::copy(location_ + "/" + ReadSaveList(location_).names.last() + file, sound_ + file));
    soundMain_ = TableRows(sound_ + "/Base.abs");
    soundSchema_ = TableRows(sound_ + "/SchemaBase.abs");
  }
  // A backup folder of its own holding the sound backup's files, for a test
  // to damage; listed like every backup.
  QString CopyOfTheSoundBackup(const QString& name) {
    const QString folder = location_ + "/" + name;
    QDir(folder).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const char* file : {"Base.abs", "SchemaBase.abs"})
      EXPECT_TRUE(QFile::copy(sound_ + "/" + file, folder + "/" + file));
    return folder;
  }
  // The base holds every row of the sound backup, table by table, and
  // SQLite's full check finds nothing.
  void ExpectTheSoundBackupsRows() {
    const QMap<QString, QStringList> main = TableRows(MainOf(b_)), schema = TableRows(SchemaOf(b_));
    for (auto [restored, sound] : {std::pair{&main, &soundMain_}, std::pair{&schema, &soundSchema_}}) {
      EXPECT_EQ(restored->keys(), sound->keys());
      for (auto table = sound->cbegin(); table != sound->cend(); ++table)
        EXPECT_EQ(restored->value(table.key()), table.value()) << table.key().toStdString();
    }
    EXPECT_EQ(FullCheck(MainOf(b_)), "ok");
    EXPECT_EQ(FullCheck(SchemaOf(b_)), "ok");
  }
  QString sound_;
  QMap<QString, QStringList> soundMain_, soundSchema_;
};

// One bit flipped at random in a page of an index, in either database, each
// on a fresh copy of a sound backup: whatever the fault, when the judgement
// every backup passes lists it, the suite's own restore takes it back with
// every row of the undamaged base and its indexes whole. Some of the faults
// go through a real backup of the damaged base, the rest are judged as the
// backup judges its copies.
TEST_F(AdminIndexFaults, EveryOneBitIndexFaultTheBackupListsIsRestoredWithEveryRow) {
  std::mt19937 random(20261216);
  const QString folder = location_ + "/Save_fault";
  struct Database {
    const char* file;
    VocarDatabase which;
    QList<int> pages;
  } databases[] = {{"Base.abs", VocarDatabase::Main, IndexPages(sound_ + "/Base.abs")},
                   {"SchemaBase.abs", VocarDatabase::Schema, IndexPages(sound_ + "/SchemaBase.abs")}};
  ASSERT_GT(databases[0].pages.size(), 8);
  ASSERT_GT(databases[1].pages.size(), 4);
  const QByteArray soundBytes[] = {FileBytes(sound_ + "/Base.abs"), FileBytes(sound_ + "/SchemaBase.abs")};
  int listed = 0, refused = 0, outOfStep = 0, cannotRun = 0, throughABackup = 0;
  for (int fault = 0; fault < 520; ++fault) {
    const int d = fault % 2;
    const Database& database = databases[d];
    QByteArray bytes = soundBytes[d];
    const int page = database.pages[int(random() % database.pages.size())];
    const int at = (page - 1) * PageSize(bytes) + int(random() % PageSize(bytes));
    const int bit = int(random() % 8);
    SCOPED_TRACE(QString("%1, byte %2, bit %3").arg(database.file).arg(at).arg(bit).toStdString());
    bytes[at] = char(quint8(bytes[at]) ^ (1 << bit));
    CopyOfTheSoundBackup("Save_fault");
    ASSERT_TRUE(WriteBytes(folder + "/" + database.file, bytes));
    if (CheckDatabaseFile(folder + "/" + database.file, database.which) != TDatabaseCheck::Sound) {
      ++refused;
      continue;
    }
    ++listed;
    const QString check = FullCheckRun(folder + "/" + database.file);
    if (check.startsWith("cannot run")) ++cannotRun;
    else if (check != "ok") ++outOfStep;
    QString from = folder;
    Dialogs().Clear();
    if (check != "ok" && throughABackup < 6) {
      // The damaged files in place, backed up by the suite.
      ASSERT_TRUE(WriteBytes(MainOf(b_), FileBytes(folder + "/Base.abs")));
      ASSERT_TRUE(WriteBytes(SchemaOf(b_), FileBytes(folder + "/SchemaBase.abs")));
      Dialogs().QueueAnswer(mrYes);  // "unchanged since the last backup"
      ASSERT_EQ(BackupBase(b_, location_, 20, true, kDay.addSecs(60 * (++throughABackup))), TBackupResult::Done)
          << Dialogs().ShownTexts().join("\n").toStdString();
      from = location_ + "/" + ReadSaveList(location_).names.last();
    }
    QString notes;
    ASSERT_TRUE(RestoreBaseFromBackup(b_, from, &notes)) << Dialogs().ShownTexts().join("\n").toStdString();
    if (check != "ok") EXPECT_TRUE(notes.contains("reconstruits")) << notes.toStdString();
    ExpectTheSoundBackupsRows();
    if (HasFailure()) break;
  }
  // The sweep met what it is for: faults the backup lists, both those the
  // full check names and those that keep it from running, and faults the
  // backup refuses.
  EXPECT_GE(listed + refused, 500);
  EXPECT_GT(outOfStep, 50);
  EXPECT_GT(cannotRun, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(throughABackup, 6);
}

// The forms of damage that once kept a listed backup from being restored,
// in either language: a lying record header in an index (the full check
// cannot run), 150 rows out of step with one index and one with a second
// (more than the check's usual hundred lines), an index whose name holds a
// blank, and a unique key given twice (which no rebuild can mend: said, and
// the rows restored as they stand).
TEST_F(AdminIndexFaults, TheNamedFormsOfIndexDamageAreRestoredWithEveryRow) {
  const struct Case {
    const char* what;
    const char* file;
    std::function<void(const QString& file)> damage;
    QStringList named;  // the indexes the box names as rebuilt
    bool mendable;
  } cases[] = {
      {"a record header of an index cell", "Base.abs",
       [](const QString& file) { LieInAnIndexRecordHeader(file, "VocarData.indexData"); }, {}, true},
      {"150 rows behind one index and one behind a second", "Base.abs",
       [](const QString& file) {
         UpdateBehindIndex(file, "VocarData.indexData",
                           "CREATE INDEX \"VocarData.indexData\" ON VocarData (Questions)",
                           "UPDATE VocarData SET DateS = '2027-01-01' WHERE rowid IN (SELECT rowid FROM VocarData "
                           "ORDER BY rowid LIMIT 150)");
         UpdateBehindIndex(file, "VocarData.ByUser", "CREATE INDEX \"VocarData.ByUser\" ON VocarData (Questions)",
                           "UPDATE VocarData SET Utilisateur = 'Zoé' WHERE rowid = (SELECT max(rowid) FROM VocarData)");
       },
       {"VocarData.indexData", "VocarData.ByUser"}, true},
      {"an index whose name holds a blank", "SchemaBase.abs",
       [](const QString& file) {
         {
           TRawDatabase db(file);
           ASSERT_TRUE(db.Run("CREATE INDEX \"Cursus by name\" ON ShemasDirector (Nom)"));
         }
         ChangeIndexKeyByte(file, "Cursus by name");
       },
       {"Cursus by name"}, true},
      // Each on a column of the other collation: REINDEX of the bare name
      // would rebuild the indexes of that collation, not this one.
      {"an index named as the binary collation", "SchemaBase.abs",
       [](const QString& file) {
         {
           TRawDatabase db(file);
           ASSERT_TRUE(db.Run("CREATE INDEX \"BINARY\" ON ShemasDirector (Nom COLLATE VOCAR_NOCASE)"));
         }
         ChangeIndexKeyByte(file, "BINARY");
       },
       {"BINARY"}, true},
      {"an index named as the suite's collation", "SchemaBase.abs",
       [](const QString& file) {
         {
           TRawDatabase db(file);
           ASSERT_TRUE(db.Run("CREATE INDEX VOCAR_NOCASE ON ShemasDirector (Nom COLLATE BINARY)"));
         }
         ChangeIndexKeyByte(file, "VOCAR_NOCASE");
       },
       {"VOCAR_NOCASE"}, true},
      {"a unique key given twice", "SchemaBase.abs",
       [](const QString& file) {
         ChangeRowBehindIndex(file, "ShemasDirector", "ShemasDirector.idxPrimaryKey", "Nom", "Count Cadre",
                              "Cursus n° 1");
       },
       {}, false},
  };
  int language = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminLanguageSetting = language = 1 - language;
    const QString folder = CopyOfTheSoundBackup("Save_named");
    const QString file = folder + "/" + c.file;
    c.damage(file);
    if (HasFailure()) return;
    const VocarDatabase which = QString(c.file) == "Base.abs" ? VocarDatabase::Main : VocarDatabase::Schema;
    // The fixture makes what it says: listed by the backup, not by the full check.
    ASSERT_EQ(CheckDatabaseFile(file, which), TDatabaseCheck::Sound);
    const QString before = FullCheckRun(file);
    ASSERT_NE(before, "ok");
    if (QString(c.what).startsWith("a record header")) EXPECT_TRUE(before.startsWith("cannot run")) << before.toStdString();
    if (QString(c.what).startsWith("150 rows")) EXPECT_GE(before.count(';'), 150) << before.toStdString();
    const QMap<QString, QStringList> damaged = TableRows(file);
    Dialogs().Clear();
    QString notes;
    ASSERT_TRUE(RestoreBaseFromBackup(b_, folder, &notes)) << Dialogs().ShownTexts().join("\n").toStdString();
    for (const QString& index : c.named) EXPECT_TRUE(notes.contains(index)) << notes.toStdString();
    // Every index rebuilt (the check could not say which): one line, not their names.
    if (c.named.isEmpty() && c.mendable) {
      EXPECT_TRUE(notes.contains(language == 1 ? "every row kept (all " : "toutes ses lignes gardées (ses "))
          << notes.toStdString();
      EXPECT_FALSE(notes.contains("VocarData.indexData")) << notes.toStdString();
    }
    const QString file2 = which == VocarDatabase::Main ? MainOf(b_) : SchemaOf(b_);
    // Never a row removed, whatever the rebuild could mend.
    EXPECT_EQ(TableRows(file2), damaged);
    if (c.mendable) {
      EXPECT_EQ(FullCheck(file2), "ok");
      EXPECT_TRUE(notes.contains(language == 1 ? "every row kept" : "toutes ses lignes gardées")) << notes.toStdString();
    } else {
      EXPECT_NE(FullCheck(file2), "ok");
      EXPECT_TRUE(notes.contains(language == 1 ? "what the full check still finds is restored as it stands"
                                               : "ce que la vérification complète trouve encore est récupéré tel quel"))
          << notes.toStdString();
      EXPECT_TRUE(notes.contains("ShemasDirector.idxPrimaryKey")) << notes.toStdString();
      // The rows the uniqueness refuses are there for a person to sort out;
      // every other index was rebuilt.
      EXPECT_EQ(Rows(file2, "SELECT count(*) FROM ShemasDirector NOT INDEXED WHERE Nom = 'Cursus n° 1'"), QStringList{"2"});
    }
  }
}

// A lying record header in the root of the index of sessions by pupil: the
// quick check passes, the full check cannot run, and pupils' stores fail.
// Each backup of it is made and kept (every row is in it) and says, in the
// language in use, which database, what is wrong, and the way out: the
// restore of this backup, which rebuilds the indexes with every row. Such
// backups never rotate the newest sound one out, and the restore of the
// newest brings every row back with the full check passing. The backup
// window ends on that warning, never on "done".
TEST_F(AdminIndexFaults, ABaseWhoseFullCheckCannotRunIsBackedUpAndSaidWithItsWayOut) {
  const QString sound = ReadSaveList(location_).names.last();
  TSaveList list = ReadSaveList(location_);
  list.keep = 2;
  ASSERT_TRUE(WriteSaveList(location_, list));
  ASSERT_NO_FATAL_FAILURE(LieInAnIndexRecordHeader(MainOf(b_), "VocarData.ByUser"));
  const QMap<QString, QStringList> rows = TableRows(MainOf(b_));
  const struct Language {
    const char* what;
    const char* whatEnds;  // a sentence of its own
    const char* backup;    // the backup named as the other sentences name one
    const char* wayOut;
    const char* soundKept;
  } languages[] = {{"sa vérification complète ne peut pas aller à son terme", "un de ses index est endommagé.\r",
                    "dans la sauvegarde du ", "la récupération reconstruit ses index, toutes les lignes gardées",
                    "La sauvegarde saine la plus récente, celle du "},
                   {"its full check cannot run to its end", "one of its indexes is damaged.\r", "in the backup of ",
                    "the restore rebuilds its indexes, every row kept", "The newest sound backup, the one made on "}};
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    AdminLanguageSetting = uint8_t(run % 2);
    const Language& language = languages[run % 2];
    Dialogs().Clear();
    QString warning;
    ASSERT_EQ(BackupBase(b_, location_, 2, true, kDay.addSecs(60 * (run + 1)), &warning), TBackupResult::Done)
        << Dialogs().ShownTexts().join("\n").toStdString();
    const QString name = ReadSaveList(location_).names.last();
    EXPECT_EQ(ReadSaveList(location_).names, QStringList({sound, name}));
    for (const QString& said : {QDir::toNativeSeparators(MainOf(b_)), QString::fromUtf8(language.what),
                                QString::fromUtf8(language.whatEnds), QString::fromUtf8(language.wayOut),
                                QString(GetAdminText(7052)).remove('&'),
                                QString::fromUtf8(language.backup) + BackupItemText(name),
                                QString::fromUtf8(language.soundKept) + BackupItemText(sound)})
      EXPECT_TRUE(warning.contains(said)) << said.toStdString() << "\nnot in:\n" << warning.toStdString();
    EXPECT_FALSE(warning.contains(QDir::toNativeSeparators(SchemaOf(b_)))) << warning.toStdString();
  }
  // Through the window: the box that ends the backup is the warning.
  AdminLanguageSetting = 0;
  NoValidRemoteBase = true;
  Dialogs().Clear();
  {
    TForm_BaseSave window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(AdminCleanFolder(window.Location()), AdminCleanFolder(location_));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    ASSERT_FALSE(Dialogs().Shown().isEmpty());
    EXPECT_EQ(Dialogs().Shown().last().type, DialogType::Warning);
    EXPECT_TRUE(Dialogs().Shown().last().text.contains(QDir::toNativeSeparators(MainOf(b_))))
        << Dialogs().ShownTexts().join("\n").toStdString();
  }
  const QStringList listed = ReadSaveList(location_).names;
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed.first(), sound);
  // The restore's list tells the backups of the base found not sound.
  for (const int language : {0, 1}) {
    AdminLanguageSetting = uint8_t(language);
    TForm_BaseRecup restore;
    restore.FillBackupList(location_);
    ASSERT_EQ(restore.RadioGroup1->count(), 2);
    const QString mark = language == 0 ? "(base non saine : index à reconstruire)" : "(database not sound: indexes to rebuild)";
    EXPECT_FALSE(restore.RadioGroup1->item(0)->text().contains(mark)) << restore.RadioGroup1->item(0)->text().toStdString();
    EXPECT_TRUE(restore.RadioGroup1->item(1)->text().contains(mark)) << restore.RadioGroup1->item(1)->text().toStdString();
  }
  AdminLanguageSetting = 0;
  // The way out said: the newest backup restored, every row of it kept.
  Dialogs().Clear();
  QString notes;
  ASSERT_TRUE(RestoreBaseFromBackup(b_, location_ + "/" + listed.last(), &notes))
      << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(TableRows(MainOf(b_)), rows);
  EXPECT_EQ(FullCheck(MainOf(b_)), "ok");
  EXPECT_TRUE(notes.contains("reconstruits")) << notes.toStdString();
}

}  // namespace
}  // namespace vocaris::testing
