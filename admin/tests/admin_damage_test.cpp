// Whatever state a base is in, what the backup keeps the restore takes back:
// damage of each kind in either database, backed up one time more than the
// number to keep, then restored; a restore over a base in any state; a
// backup beside another program that keeps committing to the base.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "admin/admin_lock.h"
#include "admin/tests/admin_fixture.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "platform/dialogs.h"
#include "platform/testing/spawned_process.h"

namespace vocaris::testing {
namespace {

const QDateTime kDay(QDate(2026, 12, 2), QTime(10, 0, 0));

// A connection of the test's own, without the suite's defences (which keep
// the schema from being written): what another account's sqlite3 program
// or a stray write does to a file.
class TRawDatabase {
 public:
  explicit TRawDatabase(const QString& file, bool writableSchema = false) {
    static int count = 0;
    name_ = QString("raw_damage_%1").arg(count++);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open() && RegisterNameCollation(db)) << file.toStdString();
    if (writableSchema) Run("PRAGMA writable_schema = ON");
  }
  ~TRawDatabase() {
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }
  bool Run(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    const bool ok = q.exec();
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
  }
  QStringList Column(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    QStringList out;
    if (!q.exec()) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    while (q.next()) out << q.value(0).toString();
    return out;
  }

 private:
  QString name_;
};

// SQLite's full check of a file ("ok" when sound).
QString FullCheck(const QString& file) {
  TRawDatabase db(file);
  return db.Column("PRAGMA integrity_check").join("; ");
}

// The last row of `table` changes its `column` while SQLite takes the index
// for one of another column: the index keeps the old key, as a write that
// reached the table's page and not the index's leaves it.
void ChangeRowBehindIndex(const QString& file, const QString& table, const QString& index, const QString& column,
                          const QString& other, const QVariant& value) {
  QString sql;
  {
    TRawDatabase db(file, true);
    sql = db.Column("SELECT sql FROM sqlite_master WHERE name = ?", {index}).value(0);
    ASSERT_FALSE(sql.isEmpty()) << index.toStdString();
    ASSERT_TRUE(db.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?",
                       {QString("CREATE INDEX \"%1\" ON \"%2\" (\"%3\")").arg(index, table, other), index}));
  }
  {
    TRawDatabase db(file);
    ASSERT_TRUE(db.Run(QString("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = (SELECT max(rowid) FROM \"%1\")")
                           .arg(table, column),
                       {value}));
  }
  TRawDatabase db(file, true);
  ASSERT_TRUE(db.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {sql, index}));
}

quint64 Varint(const QByteArray& bytes, int* at) {
  quint64 value = 0;
  for (int i = 0; i < 9; ++i) {
    const quint8 byte = quint8(bytes[(*at)++]);
    if (i == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) break;
  }
  return value;
}

// One byte of an index's key changed on the disk (the last letter of the
// first column of its largest entry, one higher, so the entries stay in
// order): a disk fault or a torn write.
void ChangeIndexKeyByte(const QString& file, const QString& index) {
  int root = 0;
  {
    TRawDatabase db(file);
    root = db.Column("SELECT rootpage FROM sqlite_master WHERE name = ?", {index}).value(0).toInt();
  }
  ASSERT_GT(root, 1) << index.toStdString();
  QByteArray bytes = FileBytes(file);
  const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
  const int page = (root - 1) * pageSize;
  ASSERT_EQ(quint8(bytes[page]), 0x0a) << "a leaf of an index";
  const int cells = (quint8(bytes[page + 3]) << 8) | quint8(bytes[page + 4]);
  ASSERT_GT(cells, 0);
  const int pointer = page + 8 + 2 * (cells - 1);
  int at = page + ((quint8(bytes[pointer]) << 8) | quint8(bytes[pointer + 1]));
  Varint(bytes, &at);  // the payload's size
  const int record = at;
  const int headerSize = int(Varint(bytes, &at));
  const quint64 type = Varint(bytes, &at);
  ASSERT_TRUE(type >= 13 && type % 2 == 1 && type > 13) << "a text key";
  const int last = record + headerSize + int((type - 13) / 2) - 1;
  ASSERT_LT(quint8(bytes[last]), 0x7e);
  bytes[last] = char(bytes[last] + 1);
  ASSERT_TRUE(WriteBytes(file, bytes));
}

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
      const TBackupResult result = BackupBase(b_, location_, keep, true, kDay.addSecs(600 + 60 * run));
      const QString said = Dialogs().ShownTexts().join("\n");
      if (c.listed) {
        EXPECT_EQ(result, TBackupResult::Done) << said.toStdString();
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
    if (!c.listed) EXPECT_EQ(listed, sound);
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
      if (c.listed) {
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
// administration's language, and the base is whole afterwards.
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
        ASSERT_TRUE(RestoreBaseFromBackup(b_, backup, &notes, &undoable))
            << Dialogs().ShownTexts().join("\n").toStdString();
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

// What a backup killed before its end left in its location (its folder
// under the name it is made by, the list's temporary file) goes at the next
// backup there; what a running backup is making stays.
TEST_F(AdminDamage, WhatAKilledBackupLeftGoesAtTheNextOne) {
  ASSERT_EQ(BackupBase(b_, location_, 5, true, kDay), TBackupResult::Done);
  TSpawnedProcess gone;
  ASSERT_TRUE(gone.Start(QStandardPaths::findExecutable("true"), {}));
  gone.CloseInput();
  ASSERT_TRUE(gone.WaitForExit(60000));
  const QString dead = location_ + QString("/Save_02-12-2026_10.05.00.%1.part").arg(gone.Pid());
  const QString running = location_ + "/Save_02-12-2026_10.06.00.1.part";  // process 1 runs
  for (const QString& folder : {dead, running}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteBytes(folder + "/Base.abs", "half"));
  }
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
  EXPECT_TRUE(QFile::exists(running + "/Base.abs"));
  EXPECT_FALSE(QFile::exists(oldTemporary));
  EXPECT_TRUE(QFile::exists(newTemporary));
  EXPECT_EQ(ReadSaveList(location_).names.size(), 2);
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

}  // namespace
}  // namespace vocaris::testing
