#pragma once
// For the administration's tests: damage done to a database file as a disk
// fault, a torn write or another account's own SQLite program would do it,
// and what a test reads back of a file (its rows, table by table, and what
// SQLite's full check says), through connections of the test's own that
// skip the suite's defences.

#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include "dbstructure/connection.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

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
  const QString& Name() const { return name_; }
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
inline QString FullCheck(const QString& file) {
  TRawDatabase db(file);
  return db.Column("PRAGMA integrity_check").join("; ");
}

// `update` runs while SQLite takes `index` for `standIn` (the index's
// definition on other columns): the rows it changes are left behind in the
// index, as writes that reached the table's pages and not the index's.
inline void UpdateBehindIndex(const QString& file, const QString& index, const QString& standIn, const QString& update,
                              const QVariantList& values = {}) {
  QString sql;
  {
    TRawDatabase db(file, true);
    sql = db.Column("SELECT sql FROM sqlite_master WHERE name = ?", {index}).value(0);
    ASSERT_FALSE(sql.isEmpty()) << index.toStdString();
    ASSERT_TRUE(db.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {standIn, index}));
  }
  {
    TRawDatabase db(file);
    ASSERT_TRUE(db.Run(update, values));
  }
  TRawDatabase db(file, true);
  ASSERT_TRUE(db.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {sql, index}));
}

// The last row of `table` changes its `column` while SQLite takes the index
// for one of another column: the index keeps the old key.
inline void ChangeRowBehindIndex(const QString& file, const QString& table, const QString& index, const QString& column,
                                 const QString& other, const QVariant& value) {
  UpdateBehindIndex(file, index, QString("CREATE INDEX \"%1\" ON \"%2\" (\"%3\")").arg(index, table, other),
                    QString("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = (SELECT max(rowid) FROM \"%1\")").arg(table, column),
                    {value});
}

inline quint64 Varint(const QByteArray& bytes, int* at) {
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
inline void ChangeIndexKeyByte(const QString& file, const QString& index) {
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

// Every row of every table of a database file, read from the tables
// themselves (never through an index), table by table.
inline QMap<QString, QStringList> TableRows(const QString& file) {
  QMap<QString, QStringList> tables;
  TRawDatabase db(file);
  for (const QString& table : db.Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    QSqlQuery q(QSqlDatabase::database(db.Name(), false));
    EXPECT_TRUE(q.exec(QString("SELECT * FROM \"%1\" NOT INDEXED").arg(table))) << table.toStdString();
    QStringList& rows = tables[table];
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i) cells << (q.value(i).isNull() ? "NULL" : q.value(i).toString());
      rows << cells.join('|');
    }
  }
  return tables;
}

// Whether SQLite's full check runs to its end on the file: its words, or
// "cannot run: " and why.
inline QString FullCheckRun(const QString& file) {
  TRawDatabase db(file);
  QSqlQuery q(QSqlDatabase::database(db.Name(), false));
  QStringList lines;
  if (q.exec("PRAGMA integrity_check(1000000)"))
    while (q.next()) lines << q.value(0).toString();
  if (q.lastError().isValid()) return "cannot run: " + q.lastError().databaseText();
  return lines.join("; ");
}

// The pages of a database's indexes, as SQLite's own page map gives them.
inline QList<int> IndexPages(const QString& file) {
  TRawDatabase db(file);
  QList<int> pages;
  for (const QString& page :
       db.Column("SELECT pageno FROM dbstat WHERE name IN (SELECT name FROM sqlite_master WHERE type = 'index')"))
    pages << page.toInt();
  return pages;
}

inline int PageSize(const QByteArray& bytes) { return (quint8(bytes[16]) << 8) | quint8(bytes[17]); }

}  // namespace vocaris::testing
