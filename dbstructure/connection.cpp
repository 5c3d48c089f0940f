#include "dbstructure/connection.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <memory>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

#include "dbstructure/schema.h"
#include "platform/base_folder.h"

namespace vocaris {

namespace {

int CompareNoCase(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const QString left = QString::fromRawData(static_cast<const QChar*>(a), lengthA / 2);
  const QString right = QString::fromRawData(static_cast<const QChar*>(b), lengthB / 2);
  return FoldName(left).compare(FoldName(right));
}

// SQLite turns every name it opens into a full path, resolving each link on
// the way, /proc/self/fd/N included: a base file named through a folder the
// program opened would be opened again by the folder's name, which another
// account may have swapped for a link meanwhile. This file system layer is
// SQLite's own but keeps such names as they are, so the file, its journal
// and the folder's flush all go through the opened folder.
constexpr const char* kFdVfsName = "vocaris-fd";
constexpr const char* kFdPrefix = "/proc/self/fd/";

sqlite3_vfs* g_systemVfs = nullptr;

int FdFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  if (qstrncmp(name, kFdPrefix, qstrlen(kFdPrefix)) != 0) return g_systemVfs->xFullPathname(vfs, name, size, out);
  const int length = int(qstrlen(name));
  if (length + 1 > size) return SQLITE_CANTOPEN;
  memcpy(out, name, size_t(length) + 1);
  return SQLITE_OK;
}

// A link at the file's own name is refused too (the folders on the way are
// the opened one).
int FdOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  struct stat st {};
  if (name && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) return SQLITE_CANTOPEN;
  return g_systemVfs->xOpen(vfs, name, file, flags, outFlags);
}

// Registered while this code is loaded: the structure library carries its
// own copy of it and may be unloaded, and SQLite must not keep a layer
// whose code is gone.
class TFdVfs {
 public:
  TFdVfs() {
    g_systemVfs = sqlite3_vfs_find(nullptr);
    if (!g_systemVfs) return;
    vfs_ = *g_systemVfs;
    vfs_.zName = kFdVfsName;
    vfs_.pNext = nullptr;
    vfs_.xFullPathname = FdFullPathname;
    vfs_.xOpen = FdOpen;
    registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
  }
  ~TFdVfs() {
    if (registered_) sqlite3_vfs_unregister(&vfs_);
  }
  bool Registered() const { return registered_; }

 private:
  sqlite3_vfs vfs_{};
  bool registered_ = false;
};

bool RegisterFdVfs() {
  static const TFdVfs vfs;
  return vfs.Registered();
}

// The opened folders of the connections OpenBaseDatabase made, kept as long
// as their connection.
QMutex g_heldFoldersMutex;
QHash<QString, std::shared_ptr<TBaseFolder>>& HeldFolders() {
  static QHash<QString, std::shared_ptr<TBaseFolder>> held;
  return held;
}

}  // namespace

QString SqliteFileName(const QString& file) {
  if (!file.startsWith(QLatin1String(kFdPrefix)) || !RegisterFdVfs()) return file;
  return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/")) +
         QLatin1String("?vfs=") + QLatin1String(kFdVfsName);
}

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
    db.setDatabaseName(SqliteFileName(file));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(kBusyTimeoutMs));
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

QSqlDatabase OpenBaseDatabase(const QString& baseRoot, const QString& rel, const QString& connectionName,
                              OpenMode mode, QString* error) {
  CloseVocarDatabase(connectionName);
  const int slash = int(rel.lastIndexOf(QLatin1Char('/')));
  const QString parent = slash < 0 ? QString() : rel.left(slash);
  const QString leaf = rel.mid(slash + 1);
  auto folder = std::make_shared<TBaseFolder>(TBaseFolder::Open(baseRoot));
  if (folder->IsOpen() && !parent.isEmpty()) *folder = folder->Sub(parent);
  if (!folder->IsOpen() || !TBaseFolder::PlainRelative(rel)) {
    if (error)
      *error = QStringLiteral("cannot open the folder of %1: %2")
                   .arg(baseRoot + QLatin1Char('/') + rel, QString::fromLocal8Bit(strerror(folder->LastError())));
    return QSqlDatabase();
  }
  if (mode == OpenMode::ExistingOnly && !folder->IsFile(leaf)) {
    if (error) *error = QStringLiteral("missing database file ") + folder->PathOf(leaf);
    return QSqlDatabase();
  }
  QSqlDatabase db = OpenVocarDatabase(folder->FdPath(leaf), connectionName, mode, error);
  if (db.isOpen()) {
    QMutexLocker lock(&g_heldFoldersMutex);
    HeldFolders().insert(connectionName, std::move(folder));
  }
  return db;
}

void CloseVocarDatabase(const QString& connectionName) {
  if (QSqlDatabase::contains(connectionName)) {
    {
      QSqlDatabase db = QSqlDatabase::database(connectionName, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
  }
  QMutexLocker lock(&g_heldFoldersMutex);
  HeldFolders().remove(connectionName);
}

}  // namespace vocaris
