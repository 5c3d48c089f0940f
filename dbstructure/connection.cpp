#include "dbstructure/connection.h"

#include <QFile>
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
#include <list>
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

// The folders the program opened and named to SQLite (the URI parameter
// "folder" of a database carries the folder's device and number), each
// kept open as long as this code is loaded; the last opened of a number
// wins (a removed folder's number may be given again).
std::mutex g_knownMutex;
using TKnownFolders = std::map<std::pair<dev_t, ino_t>, int>;
TKnownFolders* g_knownFolders = nullptr;  // made on first use, under g_knownMutex
TKnownFolders& KnownFolders() {
  if (!g_knownFolders) g_knownFolders = new TKnownFolders;
  return *g_knownFolders;
}

// The databases open through this layer, with the folder each was opened
// in: their journals, logs and super-journals are reached through it while
// the database is open, whatever the folder's name leads to meanwhile.
struct TOpenDatabase {
  std::string name;
  int folderFd;
  bool known;
};
std::list<TOpenDatabase>* g_openDatabases = nullptr;  // made on first use, under g_knownMutex
std::list<TOpenDatabase>& OpenDatabases() {
  if (!g_openDatabases) g_openDatabases = new std::list<TOpenDatabase>;
  return *g_openDatabases;
}

// The tables go with the layer's code: when the structure library, which
// carries a copy of this layer, is unloaded (or the program ends), its kept
// folders are closed. The tables are made on the heap rather than static
// because a connection still open then (one the program never closed before
// its end) reaches its entry when it closes: that list is left in place.
void ReleaseTables() {
  std::lock_guard lock(g_knownMutex);
  if (g_knownFolders) {
    for (const auto& entry : *g_knownFolders) ::close(entry.second);
    delete g_knownFolders;
    g_knownFolders = nullptr;
  }
  if (g_openDatabases && g_openDatabases->empty()) {
    delete g_openDatabases;
    g_openDatabases = nullptr;
  }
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

// Keeps an opened folder for SQLite; its "folder" URI parameter, or empty.
std::string KnowFolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return {};
  std::lock_guard lock(g_knownMutex);
  const auto [entry, added] = KnownFolders().try_emplace({st.st_dev, st.st_ino}, copy);
  if (!added) {
    ::close(entry->second);
    entry->second = copy;
  }
  return std::to_string(st.st_dev) + "." + std::to_string(st.st_ino);
}

bool IsSuffixOf(const std::string& name, const std::string& database) {
  if (name.size() <= database.size() || name.compare(0, database.size(), database) != 0) return false;
  const std::string suffix = name.substr(database.size());
  return suffix == "-journal" || suffix == "-wal" || suffix.rfind("-mj", 0) == 0;
}

// The folder of an absolute name, opened: for a database, the folder named
// by its URI; for a journal, log or super-journal of an open database, that
// database's folder; else the folder opened by its name, as SQLite would.
struct TFolderOf {
  int fd = -1;
  bool known = false;
  bool flushable = true;
  std::string leaf;
  TFolderOf(const char* name, bool database) {
    const char* slash = name ? strrchr(name, '/') : nullptr;
    if (!slash || name[0] != '/' || slash[1] == '\0') return;
    const std::string folder(name, size_t(slash - name));
    leaf = slash + 1;
    {
      std::lock_guard lock(g_knownMutex);
      const char* id = database ? sqlite3_uri_parameter(name, "folder") : nullptr;
      if (id) {
        unsigned long long dev = 0, ino = 0;
        const auto found = sscanf(id, "%llu.%llu", &dev, &ino) == 2
                               ? KnownFolders().find({dev_t(dev), ino_t(ino)})
                               : KnownFolders().end();
        // Dup'ed: the entry may be replaced meanwhile.
        if (found != KnownFolders().end()) fd = ::fcntl(found->second, F_DUPFD_CLOEXEC, 0);
        known = fd >= 0;
        return;  // a folder no longer known is not looked for by name
      }
      const std::string whole(name);
      for (auto it = OpenDatabases().rbegin(); it != OpenDatabases().rend(); ++it) {
        if (!IsSuffixOf(whole, it->name)) continue;
        fd = ::fcntl(it->folderFd, F_DUPFD_CLOEXEC, 0);
        known = fd >= 0 && it->known;
        return;
      }
    }
    // Opened for reading, so that it can be flushed; SQLite does without
    // the flush where the folder cannot be read.
    const char* path = folder.empty() ? "/" : folder.c_str();
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
      flushable = false;
    }
  }
  ~TFolderOf() {
    if (fd >= 0) ::close(fd);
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
  // A database's entry in OpenDatabases().
  std::list<TOpenDatabase>::iterator* opened;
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
  if (f->opened) {
    std::lock_guard lock(g_knownMutex);
    ::close((*f->opened)->folderFd);
    OpenDatabases().erase(*f->opened);
    delete f->opened;
    f->opened = nullptr;
  }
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
  f->opened = nullptr;
  const TFolderOf folder(name, flags & SQLITE_OPEN_MAIN_DB);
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
  struct stat st {};
  if (fd < 0) {
    // Something put at a new super-journal's name since SQLite looked.
    if (errno == EEXIST && ::fstatat(folder.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      Refuse(name, KindOf(st.st_mode));
    return SQLITE_CANTOPEN;
  }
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
  if (created && folder.flushable) ::fsync(folder.fd);  // the journal's name lasts as its content does
  auto through = std::make_unique<std::string>(kProcFd + std::to_string(fd));
  t_handOver = through->c_str();
  // The name handed over is ours, not one SQLite made: without the URI flag
  // the system layer never looks for URI parameters behind it (it would read
  // past the end of our string), and the file needs none.
  const int rc = g_systemVfs->xOpen(g_systemVfs, through->c_str(), Real(file),
                                    flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_URI),
                                    outFlags);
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
  if (flags & SQLITE_OPEN_MAIN_DB) {
    std::lock_guard lock(g_knownMutex);
    OpenDatabases().push_back({name, ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0), folder.known});
    f->opened = new std::list<TOpenDatabase>::iterator(std::prev(OpenDatabases().end()));
  }
  f->base.pMethods = &kFileMethods;
  return rc;
}

int BaseDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  const TFolderOf folder(name, false);
  if (folder.leaf.empty()) return g_systemVfs->xDelete(g_systemVfs, name, syncFolder);
  if (!folder.Ok()) return SQLITE_IOERR_DELETE;
  Step(TBaseFileStep::Delete, name);
  if (::unlinkat(folder.fd, folder.leaf.c_str(), 0) != 0)
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  if (syncFolder && folder.flushable && ::fsync(folder.fd) != 0) return SQLITE_IOERR_DIR_FSYNC;
  return SQLITE_OK;
}

int BaseAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  const TFolderOf folder(name, false);
  if (folder.leaf.empty()) return g_systemVfs->xAccess(g_systemVfs, name, flags, out);
  *out = 0;
  if (!folder.Ok()) return SQLITE_OK;
  Step(TBaseFileStep::Look, name);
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

// An absolute name is kept as it is: resolving it again would follow
// whatever link stands in an opened folder's place now, and the name is
// what the journals record for the next process.
int BaseFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const std::string whole(name);
  const bool clean = !whole.empty() && whole[0] == '/' && whole.find("//") == std::string::npos &&
                     whole.find("/./") == std::string::npos && whole.find("/../") == std::string::npos &&
                     whole.back() != '/' && whole.back() != '.';
  if (!clean) return g_systemVfs->xFullPathname(g_systemVfs, name, size, out);
  if (int(whole.size()) + 1 > size) return SQLITE_CANTOPEN;
  memcpy(out, name, whole.size() + 1);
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
    ReleaseTables();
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

// Steps of SQLite's machine one statement may take. SQLite runs some 4e7
// steps a second here; a statement of the suite spends a few hundred steps
// on each row it reads through an index, so its largest statements over a
// school's base of years (about a million results) stay near 1e9. A
// statement that never ends is stopped after about four minutes.
constexpr qint64 kStatementStepLimit = 10'000'000'000;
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
  const TBaseVfs* vfs = BaseVfs();
  if (!vfs || !file.startsWith(QLatin1Char('/'))) return file;
  const QString uriTail = QLatin1String("?vfs=") + QString::fromStdString(vfs->Name());
  // Any other file, a base's reached by its path included, still opens
  // nothing but a regular file.
  if (!file.startsWith(QLatin1String(kProcFd)))
    return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/")) + uriTail;
  const int slash = int(file.indexOf(QLatin1Char('/'), int(qstrlen(kProcFd))));
  bool number = false;
  const int fd = file.mid(int(qstrlen(kProcFd)), slash - int(qstrlen(kProcFd))).toInt(&number);
  const QString leaf = file.mid(slash + 1);
  if (slash < 0 || !number || leaf.isEmpty() || leaf.contains(QLatin1Char('/'))) return file;
  // A folder whose path does not lead back to it has no name SQLite could
  // record: the open fails rather than go through some other folder.
  const std::string real = RealPathOf(fd);
  const std::string id = real.empty() ? std::string() : KnowFolder(fd);
  if (id.empty()) return QStringLiteral("/nonexistent-base-folder/") + leaf;
  const QString path = QString::fromLocal8Bit(real.c_str()) + QLatin1Char('/') + leaf;
  return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + uriTail +
         QLatin1String("&folder=") + QString::fromLatin1(id.c_str());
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
  // Whatever stands at the name goes on to SQLite, which opens nothing but
  // a regular file and names anything else in its refusal.
  struct stat st {};
  if (mode == OpenMode::ExistingOnly && ::lstat(QFile::encodeName(file).constData(), &st) != 0) {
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
