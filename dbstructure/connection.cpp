#include "dbstructure/connection.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

#include "dbstructure/schema.h"

namespace vocaris {

namespace {

int CompareNoCase(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const QString left = QString::fromRawData(static_cast<const QChar*>(a), lengthA / 2);
  const QString right = QString::fromRawData(static_cast<const QChar*>(b), lengthB / 2);
  return FoldName(left).compare(FoldName(right));
}

}  // namespace

bool RegisterNameCollation(QSqlDatabase& db) {
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
  sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.data());
  if (sqlite == nullptr) return false;
  return sqlite3_create_collation(sqlite, kNoCaseCollation, SQLITE_UTF16_ALIGNED, nullptr, CompareNoCase) ==
         SQLITE_OK;
}

QSqlDatabase OpenVocarDatabase(const QString& file, const QString& connectionName, OpenMode mode,
                               QString* error) {
  CloseVocarDatabase(connectionName);
  QString why;
  if (mode == OpenMode::ExistingOnly && !QFileInfo(file).isFile()) {
    why = QStringLiteral("missing database file ") + file;
  } else {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
      why = db.lastError().text();
    } else {
      QSqlQuery q(db);
      for (const char* pragma :
           {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF",
            // a row replaced by INSERT OR REPLACE fires its delete trigger too
            "PRAGMA recursive_triggers=ON"}) {
        if (why.isEmpty() && !q.exec(QString::fromLatin1(pragma))) why = q.lastError().text();
      }
      if (why.isEmpty() && !RegisterNameCollation(db)) why = QStringLiteral("cannot register the name collation");
      // A damaged or foreign file opens without complaint: make sure it reads.
      if (why.isEmpty() && !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        why = q.lastError().text();
    }
  }
  if (why.isEmpty()) return QSqlDatabase::database(connectionName, false);
  if (error) *error = why;
  CloseVocarDatabase(connectionName);
  return QSqlDatabase();
}

void CloseVocarDatabase(const QString& connectionName) {
  if (!QSqlDatabase::contains(connectionName)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connectionName);
}

}  // namespace vocaris
