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
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/result_counts.h"
#include "dbstructure/schema.h"
#include "platform/base_folder.h"

namespace vocaris {

namespace {

int CompareNoCase(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const QString left = QString::fromRawData(static_cast<const QChar*>(a), lengthA / 2);
  const QString right = QString::fromRawData(static_cast<const QChar*>(b), lengthB / 2);
  return FoldName(left).compare(FoldName(right));
}

// The layer under SQLite for the base's files.
//
// SQLite writes the full name of a database into the journals of a
// transaction over several databases (the super-journal names its journals,
// each journal names the super-journal), and the next process that opens
// one of them rolls back only when those names lead to the same files:
// a name through a descriptor (/proc/self/fd/N) leads elsewhere or nowhere
// then, and SQLite takes a half-written commit for a finished one. So each
// opened folder is known by its real path (checked to be that very folder),
// SQLite is given that path, and every name under a known folder is opened
// through the folder's descriptor: the database, its journal and the
// super-journals alike, never by the base's names. Only regular files are
// opened, found without following a link and without blocking, so that a
// FIFO, a device or a link planted at any of these names is refused and
// named in the error.
constexpr const char* kProcFd = "/proc/self/fd/";

sqlite3_vfs* g_systemVfs = nullptr;

struct TKnownFolder {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The folders the program opened, by real path. An entry lives as long as
// the program: journals are deleted by name after their connection closed
// the folder. A path that now names another folder (a restore swapped the
// folders) takes the new one.
std::mutex g_knownMutex;
std::map<std::string, TKnownFolder>& KnownFolders() {
  static auto* known = new std::map<std::string, TKnownFolder>;
  return *known;
}

std::function<void(TBaseFileStep, const char*)>& FileHook() {
  static std::function<void(TBaseFileStep, const char*)> hook;
  return hook;
}

thread_local std::string t_refused;

void Refuse(const std::string& name, const char* why) {
  t_refused = name + " " + why;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "is a link";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISDIR(mode)) return "is a folder";
  return "is not a regular file";
}

// The real path of an opened folder, checked to lead to that folder now;
// empty otherwise.
std::string RealPathOf(int fd) {
  char buffer[PATH_MAX + 1];
  const std::string link = kProcFd + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
  if (length <= 0 || buffer[0] != '/') return {};
  const std::string path(buffer, size_t(length));
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0 || !S_ISDIR(opened.st_mode) || ::stat(path.c_str(), &named) != 0 ||
      named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
    return {};
  return path;
}

std::string KnowFolder(int fd) {
  const std::string path = RealPathOf(fd);
  if (path.empty()) return {};
  struct stat st {};
  ::fstat(fd, &st);
  std::lock_guard lock(g_knownMutex);
  TKnownFolder& entry = KnownFolders()[path];
  if (entry.fd >= 0 && entry.dev == st.st_dev && entry.ino == st.st_ino) return path;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return {};
  if (entry.fd >= 0) ::close(entry.fd);
  entry = {copy, st.st_dev, st.st_ino};
  return path;
}

// The folder part of an absolute name, opened: the known folder's
// descriptor (not to be closed), or the folder opened by its name as SQLite
// would have (to be closed).
struct TFolderOf {
  int fd = -1;
  bool owned = false;
  bool known = false;
  std::string leaf;
  std::string folder;
  explicit TFolderOf(const char* name) {
    const char* slash = name ? strrchr(name, '/') : nullptr;
    if (!slash || name[0] != '/' || slash[1] == '\0') return;
    folder.assign(name, size_t(slash - name));
    leaf = slash + 1;
    {
      std::lock_guard lock(g_knownMutex);
      const auto found = KnownFolders().find(folder.empty() ? std::string("/") : folder);
      if (found != KnownFolders().end()) {
        // Dup'ed, so that a folder taken over by another open meanwhile
        // stays open for this call.
        fd = ::fcntl(found->second.fd, F_DUPFD_CLOEXEC, 0);
        owned = fd >= 0;
        known = owned;
        return;
      }
    }
    fd = ::open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    owned = fd >= 0;
  }
  ~TFolderOf() {
    if (owned) ::close(fd);
  }
  bool Ok() const { return fd >= 0; }
};

// The database a journal, log or super-journal belongs to, in the same folder.
std::string DatabaseLeaf(const std::string& leaf) {
  for (const char* suffix : {"-journal", "-wal", "-mj"}) {
    const size_t at = leaf.rfind(suffix);
    if (at != std::string::npos && at > 0) return leaf.substr(0, at);
  }
  return leaf;
}

struct TBaseFile {
  sqlite3_file base;
  // The descriptor the system layer opened the file through; it keeps the
  // name /proc/self/fd/N valid for the file's life (SQLite checks by it
  // that the file was not moved).
  int pathFd;
  std::string* name;
  // The name the system layer got; it keeps it, unchanged, until the close.
  std::string* through;
};
// The system layer's own file follows in the same allocation.
constexpr size_t kRealOffset = (sizeof(TBaseFile) + 15) & ~size_t(15);

TBaseFile* Wrap(sqlite3_file* file) { return reinterpret_cast<TBaseFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
}

void Step(TBaseFileStep step, const char* name) {
  if (FileHook()) FileHook()(step, name);
}

int FileClose(sqlite3_file* file) {
  TBaseFile* f = Wrap(file);
  const int rc = Real(file)->pMethods ? Real(file)->pMethods->xClose(Real(file)) : SQLITE_OK;
  if (f->pathFd >= 0) ::close(f->pathFd);
  f->pathFd = -1;
  delete f->name;
  f->name = nullptr;
  delete f->through;
  f->through = nullptr;
  return rc;
}
int FileRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}
int FileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  Step(TBaseFileStep::Write, Wrap(file)->name->c_str());
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}
int FileTruncate(sqlite3_file* file, sqlite3_int64 size) {
  Step(TBaseFileStep::Truncate, Wrap(file)->name->c_str());
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int FileSync(sqlite3_file* file, int flags) {
  Step(TBaseFileStep::Sync, Wrap(file)->name->c_str());
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int FileLock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int FileUnlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int FileCheckReserved(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int FileSectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int FileCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
// No shared memory: the bases never use a write-ahead log (a log beside a
// base is refused before SQLite would map one).
int FileShmMap(sqlite3_file*, int, int, int, void volatile**) { return SQLITE_IOERR_SHMMAP; }
int FileShmLock(sqlite3_file*, int, int, int) { return SQLITE_IOERR_SHMLOCK; }
void FileShmBarrier(sqlite3_file*) {}
int FileShmUnmap(sqlite3_file*, int) { return SQLITE_OK; }
int FileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int FileUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kFileMethods = {3,
                                         FileClose,
                                         FileRead,
                                         FileWrite,
                                         FileTruncate,
                                         FileSync,
                                         FileSize,
                                         FileLock,
                                         FileUnlock,
                                         FileCheckReserved,
                                         FileControl,
                                         FileSectorSize,
                                         FileCharacteristics,
                                         FileShmMap,
                                         FileShmLock,
                                         FileShmBarrier,
                                         FileShmUnmap,
                                         FileFetch,
                                         FileUnfetch};

// Gives a journal the database's owner and sharing: the system layer, run
// as root, hands a journal it opens to root (it cannot tell the database
// from a name through a descriptor), which would keep every other account
// from rolling it back.
void ShareJournal(int fd, bool created, const TFolderOf& folder, const std::string& leaf) {
  struct stat db {};
  const bool hasDb = ::fstatat(folder.fd, DatabaseLeaf(leaf).c_str(), &db, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISREG(db.st_mode);
  const bool shared = IsSharedFolder(folder.fd);
  if (created) {
    if (shared) {
      struct stat dir {};
      if (::fstat(folder.fd, &dir) == 0) ShareOpenedEntry(fd, -1, dir.st_gid, false);
    } else if (hasDb) {
      ::fchmod(fd, db.st_mode & 0777);
    }
  }
  if (::geteuid() == 0 && hasDb) {
    struct stat dir {};
    const gid_t group = shared && ::fstat(folder.fd, &dir) == 0 ? dir.st_gid : db.st_gid;
    if (::fchownat(fd, "", db.st_uid, group, AT_EMPTY_PATH) != 0) {
      // The journal stays root's; the next account's program says it cannot read it.
    }
  }
}

// The system layer opens every file without following a link, the name
// /proc/self/fd/N of the file checked here included: for that one name, on
// the thread that hands it over, the link is the file itself and is followed.
thread_local const char* t_handOver = nullptr;
sqlite3_syscall_ptr g_systemOpen = nullptr;

int HandOverOpen(const char* name, int flags, int mode) {
  const auto open = reinterpret_cast<int (*)(const char*, int, int)>(g_systemOpen);
  if (t_handOver && strcmp(name, t_handOver) == 0) return open(name, flags & ~O_NOFOLLOW, mode);
  return open(name, flags, mode);
}

int BaseOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TBaseFile* f = Wrap(file);
  f->base.pMethods = nullptr;
  f->pathFd = -1;
  f->name = nullptr;
  f->through = nullptr;
  const TFolderOf folder(name);
  if (!name || (flags & SQLITE_OPEN_DELETEONCLOSE) || folder.leaf.empty())
    return g_systemVfs->xOpen(g_systemVfs, name, file, flags, outFlags);
  if (!folder.Ok()) return SQLITE_CANTOPEN;
  const char* leaf = folder.leaf.c_str();
  const bool create = flags & SQLITE_OPEN_CREATE;
  const bool exclusive = flags & SQLITE_OPEN_EXCLUSIVE;
  bool created = false;
  // Found without following a link and without opening it (a FIFO or a
  // device is never opened at all); made anew only as a regular file.
  int fd = exclusive ? -1 : ::openat(folder.fd, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && create && (exclusive || errno == ENOENT)) {
    fd = ::openat(folder.fd, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    created = fd >= 0;
    if (!created && errno == EEXIST && !exclusive) fd = ::openat(folder.fd, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return SQLITE_CANTOPEN;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Refuse(name, KindOf(st.st_mode));
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  // A second name of a base file may lie outside the base: a write through
  // it would change that file too.
  if (folder.known && (flags & SQLITE_OPEN_READWRITE) && st.st_nlink > 1) {
    Refuse(name, "has more than one name (a hard link)");
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  if (created) ::fsync(folder.fd);  // the journal's name lasts as its content does
  auto through = std::make_unique<std::string>(kProcFd + std::to_string(fd));
  t_handOver = through->c_str();
  const int rc = g_systemVfs->xOpen(g_systemVfs, through->c_str(), Real(file),
                                    flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE), outFlags);
  t_handOver = nullptr;
  if (rc == SQLITE_OK && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)))
    ShareJournal(fd, created, folder, folder.leaf);
  if (Real(file)->pMethods == nullptr) {
    ::close(fd);
    return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  }
  f->pathFd = fd;
  f->name = new std::string(name);
  f->through = through.release();
  f->base.pMethods = &kFileMethods;
  return rc;
}

int BaseDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  const TFolderOf folder(name);
  if (folder.leaf.empty()) return g_systemVfs->xDelete(g_systemVfs, name, syncFolder);
  if (!folder.Ok()) return SQLITE_IOERR_DELETE;
  Step(TBaseFileStep::Delete, name);
  if (::unlinkat(folder.fd, folder.leaf.c_str(), 0) != 0)
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  if (syncFolder && ::fsync(folder.fd) != 0) return SQLITE_IOERR_DIR_FSYNC;
  return SQLITE_OK;
}

int BaseAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  const TFolderOf folder(name);
  if (folder.leaf.empty()) return g_systemVfs->xAccess(g_systemVfs, name, flags, out);
  *out = 0;
  if (!folder.Ok()) return SQLITE_OK;
  struct stat st {};
  if (::fstatat(folder.fd, folder.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return SQLITE_OK;
  // Something that is no file at a journal's name would be taken for a hot
  // journal, and opening it for reading would wait for ever.
  if (!S_ISREG(st.st_mode)) {
    Refuse(name, KindOf(st.st_mode));
    return SQLITE_IOERR_ACCESS;
  }
  const size_t length = folder.leaf.size();
  if (length > 4 && folder.leaf.compare(length - 4, 4, "-wal") == 0 && st.st_size > 0) {
    Refuse(name, "is a write-ahead log, which the suite never makes");
    return SQLITE_IOERR_ACCESS;
  }
  if (flags == SQLITE_ACCESS_EXISTS) {
    *out = st.st_size > 0;
  } else {
    *out = ::faccessat(folder.fd, folder.leaf.c_str(), flags == SQLITE_ACCESS_READWRITE ? R_OK | W_OK : R_OK, 0) == 0;
  }
  return SQLITE_OK;
}

// A name under a known folder is already whole; resolving it again by name
// would follow whatever link stands in the folder's place now.
int BaseFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const TFolderOf folder(name);
  if (!folder.known) return g_systemVfs->xFullPathname(g_systemVfs, name, size, out);
  const int length = int(strlen(name));
  if (length + 1 > size) return SQLITE_CANTOPEN;
  memcpy(out, name, size_t(length) + 1);
  return SQLITE_OK;
}

// Registered while this code is loaded: the structure library carries its
// own copy of it (with its own folders) and may be unloaded, and SQLite
// must not keep a layer whose code is gone; each copy has a name of its own.
class TBaseVfs {
 public:
  TBaseVfs() {
    g_systemVfs = sqlite3_vfs_find(nullptr);
    if (!g_systemVfs) return;
    name_ = "vocaris-base-" + std::to_string(reinterpret_cast<quintptr>(this));
    vfs_ = *g_systemVfs;
    vfs_.iVersion = 2;  // no system-call overrides: those are the system layer's own
    vfs_.szOsFile = int(kRealOffset) + g_systemVfs->szOsFile;
    vfs_.zName = name_.c_str();
    vfs_.pNext = nullptr;
    vfs_.pAppData = nullptr;
    vfs_.xOpen = BaseOpen;
    vfs_.xDelete = BaseDelete;
    vfs_.xAccess = BaseAccess;
    vfs_.xFullPathname = BaseFullPathname;
    if (!g_systemVfs->xGetSystemCall || !g_systemVfs->xSetSystemCall) return;
    g_systemOpen = g_systemVfs->xGetSystemCall(g_systemVfs, "open");
    if (!g_systemOpen ||
        g_systemVfs->xSetSystemCall(g_systemVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(HandOverOpen)) !=
            SQLITE_OK)
      return;
    registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
  }
  ~TBaseVfs() {
    if (!registered_) return;
    sqlite3_vfs_unregister(&vfs_);
    if (g_systemVfs->xGetSystemCall(g_systemVfs, "open") == reinterpret_cast<sqlite3_syscall_ptr>(HandOverOpen))
      g_systemVfs->xSetSystemCall(g_systemVfs, "open", g_systemOpen);
  }
  bool Registered() const { return registered_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  sqlite3_vfs vfs_{};
  bool registered_ = false;
};

const TBaseVfs* BaseVfs() {
  static const TBaseVfs vfs;
  return vfs.Registered() ? &vfs : nullptr;
}

// Set up before main, while no other thread may be in the system layer whose
// open it takes over.
[[maybe_unused]] const bool g_baseVfsAtStart = BaseVfs() != nullptr;

// The opened folders of the connections OpenBaseDatabase made, kept as long
// as their connection.
QMutex g_heldFoldersMutex;
QHash<QString, std::shared_ptr<TBaseFolder>>& HeldFolders() {
  static QHash<QString, std::shared_ptr<TBaseFolder>> held;
  return held;
}

// Steps of SQLite's machine one statement may take: far beyond what the
// longest statement of the suite takes over a school's base of many years
// (a synchronisation of two bases of a million results each takes some
// hundred million), reached in about a minute by a statement that never ends.
constexpr qint64 kStatementStepLimit = 20'000'000'000;
constexpr int kStepsPerCheck = 100'000;
std::atomic<qint64> g_stepLimit{kStatementStepLimit};
// Steps taken by the statement running on this thread.
thread_local qint64 t_steps = 0;

int OnProgress(void*) {
  t_steps += kStepsPerCheck;
  if (t_steps <= g_stepLimit.load(std::memory_order_relaxed)) return 0;
  t_refused = "a statement was stopped after " + std::to_string(t_steps) +
              " steps (a trigger or view of the base that never ends)";
  return 1;
}

// A statement starting counts from nothing; a trigger's program runs inside
// its statement and counts with it.
int OnStatement(unsigned, void*, void*, void* sql) {
  if (!sql || strncmp(static_cast<const char*>(sql), "--", 2) != 0) t_steps = 0;
  return 0;
}

sqlite3* HandleOf(QSqlDatabase& db) {
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.data());
}

// A base's file comes from accounts that may write it: its schema is not
// allowed to change the way SQLite reads files, and no statement over it runs
// without end.
bool GuardConnection(QSqlDatabase& db) {
  sqlite3* sqlite = HandleOf(db);
  if (!sqlite) return false;
  int on = 0;
  if (sqlite3_db_config(sqlite, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || !on) return false;
  sqlite3_progress_handler(sqlite, kStepsPerCheck, OnProgress, nullptr);
  return sqlite3_trace_v2(sqlite, SQLITE_TRACE_STMT, OnStatement, nullptr) == SQLITE_OK;
}

// Statements compare whatever their spacing and letter case outside names.
QString NormalisedSql(const QString& sql) { return sql.simplified(); }

QString DatabaseFileOf(QSqlDatabase& db, const QString& schemaName) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("PRAGMA database_list")))
    while (q.next())
      if (q.value(1).toString() == schemaName) return q.value(2).toString();
  return schemaName;
}

}  // namespace

QString SqliteFileName(const QString& file) {
  if (!file.startsWith(QLatin1String(kProcFd))) return file;
  const int slash = int(file.indexOf(QLatin1Char('/'), int(qstrlen(kProcFd))));
  bool number = false;
  const int fd = file.mid(int(qstrlen(kProcFd)), slash - int(qstrlen(kProcFd))).toInt(&number);
  const QString leaf = file.mid(slash + 1);
  const TBaseVfs* vfs = BaseVfs();
  if (slash < 0 || !number || leaf.isEmpty() || leaf.contains(QLatin1Char('/')) || !vfs) return file;
  const std::string folder = KnowFolder(fd);
  // A folder whose path does not lead back to it has no name SQLite could
  // record: the open fails rather than go through some other folder.
  const QString path = folder.empty() ? QStringLiteral("/nonexistent-base-folder")
                                      : QString::fromLocal8Bit(folder.c_str()) + QLatin1Char('/') + leaf;
  return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QLatin1String("?vfs=") +
         QString::fromStdString(vfs->Name());
}

QString TakeBaseRefusal() {
  const QString note = QString::fromLocal8Bit(t_refused.c_str());
  t_refused.clear();
  return note;
}

void SetBaseFileHookForTesting(std::function<void(TBaseFileStep, const char*)> hook) {
  FileHook() = std::move(hook);
}

void SetStatementStepLimitForTesting(qint64 steps) { g_stepLimit = steps > 0 ? steps : kStatementStepLimit; }

bool HasOnlyOwnTriggersAndViews(QSqlDatabase db, const QString& schemaName, QString* why) {
  QStringList own;
  for (const QString& statement : ResultCountTriggerStatements()) own << NormalisedSql(statement);
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT type, name, sql FROM %1.sqlite_master WHERE type IN ('trigger', 'view')")
                  .arg(QuoteIdentifier(schemaName)))) {
    if (why) *why = q.lastError().text();
    return false;
  }
  while (q.next()) {
    if (own.contains(NormalisedSql(q.value(2).toString()))) continue;
    if (why)
      *why = QStringLiteral("%1 holds a %2 \"%3\" that the suite did not make")
                 .arg(DatabaseFileOf(db, schemaName), q.value(0).toString(), q.value(1).toString());
    return false;
  }
  return true;
}

bool RegisterNameCollation(QSqlDatabase& db) {
  sqlite3* sqlite = HandleOf(db);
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
      if (why.isEmpty() && !GuardConnection(db)) why = QStringLiteral("cannot open the database defensively");
      if (why.isEmpty() && !q.exec(QStringLiteral("PRAGMA trusted_schema=OFF"))) why = q.lastError().text();
      // A damaged or foreign file opens without complaint: make sure it reads.
      if (why.isEmpty() && !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        why = q.lastError().text();
    }
  }
  if (why.isEmpty()) return QSqlDatabase::database(connectionName, false);
  if (const QString refused = TakeBaseRefusal(); !refused.isEmpty()) why = refused + QLatin1String(": ") + why;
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
