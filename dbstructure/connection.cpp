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
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>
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
// A database of a base is handed to SQLite under a short name of ours,
// "/vocaris-base/<device>.<number>/<folder>/<file>", that no file system
// resolves: the device and number are those of the folder the program
// opened, which this layer keeps and reaches by them. Every name SQLite
// derives from it (the journal, super-journals) is opened through that
// opened folder, never by a path, and only when it is a regular file with a
// single name, found without following a link and without blocking: a FIFO,
// a device, a link or a second name of an outside file planted at any of
// these names is refused and named in the error.
//
// Journals are files another account writes, and SQLite's recovery trusts
// what they name. A hot journal written by a commit over several databases
// carries the name of its super-journal, which the recovery looks up, opens
// and deletes; the super-journal lists the other journals, which it opens.
// Those names are the ones the committing process had, so they tie the base
// to where it was then. This layer therefore acts on such a name only as the
// name of a file of the same base: a super-journal only under SQLite's own
// form ("<database>-mj" and hex digits) in the base's database folders, a
// journal only beside a database this process opened; any other name makes
// the recovery fail with the journal named, and nothing is touched.
//
// So that a crash never depends on where the super-journal is found, a
// commit over several databases is finished here as SQLite's commit point
// passes: when SQLite deletes the super-journal of its own commit, the
// journals it lists are at once marked finished (their header zeroed, as
// SQLite's persistent journals are). A journal that is still hot and names a
// super-journal therefore belongs to a commit that did not reach its commit
// point: it is rolled back wherever the base is next reached (moved,
// renamed, through another mount), whether or not its super-journal is found.
constexpr const char* kProcFd = "/proc/self/fd/";
constexpr const char* kVirtualRoot = "/vocaris-base/";

sqlite3_vfs* g_systemVfs = nullptr;

using TFolderKey = std::pair<dev_t, ino_t>;

// Folders whose names were handed to SQLite and not yet opened (a database
// name goes to an open or an ATTACH right away); each keeps a descriptor of
// its own until the open takes it over. `handed` counts the names not yet
// opened.
struct THandedFolder {
  int fd;
  int handed;
};
std::mutex g_knownMutex;
using TKnownFolders = std::map<TFolderKey, THandedFolder>;
TKnownFolders* g_knownFolders = nullptr;  // made on first use, under g_knownMutex
TKnownFolders& KnownFolders() {
  if (!g_knownFolders) g_knownFolders = new TKnownFolders;
  return *g_knownFolders;
}
// The keys this thread handed out and did not open yet: released when the
// thread's open or close is over, so a name never opened keeps nothing.
// Plain data only: a thread-local object with a destructor would keep the
// structure library, which carries a copy of this code, from ever unloading.
struct THandedKeys {
  TFolderKey keys[16];
  int count;
  bool Empty() const { return count == 0; }
  // Keeps `key`; when full (a thread handing out names it never opens),
  // drops the oldest, which the caller lets go of.
  bool Add(const TFolderKey& key, TFolderKey* dropped) {
    const bool full = count == 16;
    if (full) {
      *dropped = keys[0];
      std::move(keys + 1, keys + 16, keys);
      --count;
    }
    keys[count++] = key;
    return full;
  }
  bool Take(const TFolderKey& key) {
    for (int i = 0; i < count; ++i)
      if (keys[i] == key) {
        std::move(keys + i + 1, keys + count, keys + i);
        --count;
        return true;
      }
    return false;
  }
};
thread_local THandedKeys t_handed{};

// The databases open through this layer, with the folder each was opened
// in: their journals, logs and super-journals are reached through it while
// the database is open, whatever the folder's name leads to meanwhile. The
// folder stays open exactly as long as a database in it.
struct TOpenDatabase {
  std::string name;
  int folderFd;
  bool known;
  TFolderKey key;
  std::string folderName;  // the folder's own name ("Base"), for the recovery
};
std::list<TOpenDatabase>* g_openDatabases = nullptr;  // made on first use, under g_knownMutex
std::list<TOpenDatabase>& OpenDatabases() {
  if (!g_openDatabases) g_openDatabases = new std::list<TOpenDatabase>;
  return *g_openDatabases;
}

// Super-journals SQLite made in this process for its own commits (the only
// ones whose deletion is a commit point here).
std::set<std::string>* g_ownSupers = nullptr;  // under g_knownMutex
std::set<std::string>& OwnSupers() {
  if (!g_ownSupers) g_ownSupers = new std::set<std::string>;
  return *g_ownSupers;
}

// The tables go with the layer's code: when the structure library, which
// carries a copy of this layer, is unloaded (or the program ends), its
// handed folders are closed. The tables are made on the heap rather than
// static because a connection still open then (one the program never closed
// before its end) reaches its entry when it closes: that list is left in
// place.
void ReleaseTables() {
  std::lock_guard lock(g_knownMutex);
  if (g_knownFolders) {
    for (const auto& entry : *g_knownFolders) ::close(entry.second.fd);
    delete g_knownFolders;
    g_knownFolders = nullptr;
  }
  if (g_openDatabases && g_openDatabases->empty()) {
    delete g_openDatabases;
    g_openDatabases = nullptr;
  }
  delete g_ownSupers;
  g_ownSupers = nullptr;
}

// One handed name of `key` is over (opened, or never to be): its folder goes
// with the last one. Called under g_knownMutex.
void LetGoOfHanded(const TFolderKey& key) {
  if (!g_knownFolders) return;
  const auto found = g_knownFolders->find(key);
  if (found != g_knownFolders->end() && --found->second.handed <= 0) {
    ::close(found->second.fd);
    g_knownFolders->erase(found);
  }
}

// Lets go of the names this thread handed out that no open took.
void ReleaseHandedNames() {
  if (t_handed.Empty()) return;
  std::lock_guard lock(g_knownMutex);
  for (int i = 0; i < t_handed.count; ++i) LetGoOfHanded(t_handed.keys[i]);
  t_handed.count = 0;
}

std::function<void(TBaseFileStep, const char*)>& FileHook() {
  static std::function<void(TBaseFileStep, const char*)> hook;
  return hook;
}

thread_local std::string t_refused;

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

// "<device>.<number>/" of a name of ours, read back; false for any other name.
bool KeyOfVirtual(const std::string& name, TFolderKey* key, std::string* rest = nullptr) {
  const size_t prefix = strlen(kVirtualRoot);
  if (name.compare(0, prefix, kVirtualRoot) != 0) return false;
  unsigned long long dev = 0, ino = 0;
  int used = 0;
  if (sscanf(name.c_str() + prefix, "%llu.%llu/%n", &dev, &ino, &used) != 2 || used == 0) return false;
  *key = {dev_t(dev), ino_t(ino)};
  if (rest) *rest = name.substr(prefix + size_t(used));
  return true;
}

// A descriptor of the folder a key names: a folder handed out for an open,
// or that of a database open in it (a name opened again); -1 when none.
// Called under g_knownMutex.
int DupFolderOf(const TFolderKey& key) {
  if (const auto found = KnownFolders().find(key); found != KnownFolders().end())
    return ::fcntl(found->second.fd, F_DUPFD_CLOEXEC, 0);
  for (const TOpenDatabase& open : OpenDatabases())
    if (open.key == key) return ::fcntl(open.folderFd, F_DUPFD_CLOEXEC, 0);
  return -1;
}

// The name the user is shown for a name SQLite was given: a name of ours
// becomes the folder's real path, while the folder is known.
std::string ShownName(const std::string& name) {
  TFolderKey key;
  std::string rest;
  if (!KeyOfVirtual(name, &key, &rest)) return name;
  const size_t slash = rest.find('/');
  const std::string leaf = slash == std::string::npos ? rest : rest.substr(slash + 1);
  int fd = -1;
  {
    std::lock_guard lock(g_knownMutex);
    fd = DupFolderOf(key);
  }
  std::string real = fd >= 0 ? RealPathOf(fd) : std::string();
  if (fd >= 0) ::close(fd);
  return real.empty() ? rest : real + "/" + leaf;
}

void Refuse(const std::string& shown, const char* why) { t_refused = shown + " " + why; }

// Keeps an opened folder for a name about to be handed to SQLite; the key,
// or false when the folder cannot be read.
bool HandFolder(int fd, TFolderKey* key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  *key = {st.st_dev, st.st_ino};
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  std::lock_guard lock(g_knownMutex);
  const auto [entry, added] = KnownFolders().try_emplace(*key, THandedFolder{copy, 0});
  if (!added) {
    // The newest descriptor of a number wins: a removed folder's number may
    // be given again to another folder.
    ::close(entry->second.fd);
    entry->second.fd = copy;
  }
  ++entry->second.handed;
  if (TFolderKey dropped; t_handed.Add(*key, &dropped)) LetGoOfHanded(dropped);
  return true;
}

// The leaf of a name: after its last '/'.
std::string LeafOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool IsHex(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!isdigit(static_cast<unsigned char>(text[i])) && !(text[i] >= 'A' && text[i] <= 'F')) return false;
  return true;
}

// SQLite's own form of a super-journal's file name: the database's name,
// "-mj", six hex digits, a 9, two hex digits.
bool IsSuperJournalLeaf(const std::string& leaf) {
  const size_t at = leaf.rfind("-mj");
  return at != std::string::npos && at > 0 && leaf.size() == at + 12 && IsHex(leaf, at + 3, 6) &&
         leaf[at + 9] == '9' && IsHex(leaf, at + 10, 2);
}

bool IsJournalLeaf(const std::string& leaf) {
  constexpr size_t kSuffix = 8;  // "-journal"
  return leaf.size() > kSuffix && leaf.compare(leaf.size() - kSuffix, kSuffix, "-journal") == 0;
}

bool IsSuffixOf(const std::string& name, const std::string& database) {
  if (name.size() <= database.size() || name.compare(0, database.size(), database) != 0) return false;
  const std::string suffix = name.substr(database.size());
  return suffix == "-journal" || suffix == "-wal" ||
         (suffix.rfind("-mj", 0) == 0 && IsSuperJournalLeaf(LeafOf(name)));
}

// The database whose journal this thread opened last (the one a recovery
// reads): the names that journal carries are looked for in its base only.
// Names alone: the database's folder is reached through its open entry.
struct TRecovery {
  char database[1024];
  char journal[1024];
  static void Copy(char (&to)[1024], const std::string& from) {
    const size_t length = std::min(from.size(), sizeof to - 1);
    memcpy(to, from.data(), length);
    to[length] = '\0';
  }
  void Set(const std::string& db, const std::string& name) {
    Copy(database, db);
    Copy(journal, name);
  }
};
thread_local TRecovery t_recovery{};

// The base's folders the databases live in: a super-journal named by a
// journal of one of them may lie in the other.
bool IsBaseDatabaseFolder(const std::string& name) { return name == "Base" || name == "ShemaBase"; }

// The folder a super-journal named by the journal being recovered lies in,
// opened: the recovered database's own folder, or its sibling database
// folder of the same base; -1 when the name leads anywhere else.
int SuperJournalFolder(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (t_recovery.database[0] == '\0' || slash == std::string::npos || slash == 0) return -1;
  const size_t before = name.rfind('/', slash - 1);
  const size_t from = before == std::string::npos ? 0 : before + 1;
  const std::string folder = name.substr(from, slash - from);
  int own = -1;
  std::string ownName;
  {
    std::lock_guard lock(g_knownMutex);
    for (const TOpenDatabase& open : OpenDatabases())
      if (open.name == t_recovery.database) {
        own = ::fcntl(open.folderFd, F_DUPFD_CLOEXEC, 0);
        ownName = open.folderName;
        break;
      }
  }
  if (own < 0 || folder == ownName) return own;
  int sibling = -1;
  if (IsBaseDatabaseFolder(folder) && IsBaseDatabaseFolder(ownName)) {
    const int root = ::openat(own, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0) {
      sibling = ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(root);
    }
  }
  ::close(own);
  return sibling;
}

// The folder of a name SQLite asks about, opened:
// - a database: the folder its name of ours leads to (the folder the program
//   opened), or, for a file named by its path outside any base, the folder
//   opened by its name, as SQLite would;
// - a journal, log or super-journal of an open database: that database's
//   folder;
// - a super-journal named by the journal being recovered: the folder of the
//   same base it must lie in (`recovered`);
// - anything else: nothing (`foreign`), and nothing is done with it.
struct TFolderOf {
  int fd = -1;
  bool known = false;
  bool flushable = true;
  bool recovered = false;
  bool foreign = false;
  std::string leaf;
  std::string folderName;
  TFolderKey key{};
  TFolderOf(const char* name, bool database) {
    const char* slash = name ? strrchr(name, '/') : nullptr;
    if (!slash || name[0] != '/' || slash[1] == '\0') return;
    const std::string whole(name);
    const std::string folder(name, size_t(slash - name));
    leaf = slash + 1;
    folderName = LeafOf(folder);
    if (database && KeyOfVirtual(whole, &key)) {
      std::lock_guard lock(g_knownMutex);
      fd = DupFolderOf(key);
      known = fd >= 0;
      return;  // a folder no longer open is not looked for by name
    }
    if (!database) {
      {
        std::lock_guard lock(g_knownMutex);
        for (auto it = OpenDatabases().rbegin(); it != OpenDatabases().rend(); ++it) {
          if (!IsSuffixOf(whole, it->name)) continue;
          fd = ::fcntl(it->folderFd, F_DUPFD_CLOEXEC, 0);
          known = fd >= 0 && it->known;
          key = it->key;
          folderName = it->folderName;
          return;
        }
      }
      if (IsSuperJournalLeaf(leaf) && (fd = SuperJournalFolder(whole)) >= 0) {
        recovered = known = true;
        return;
      }
      foreign = true;
      return;
    }
    // Opened for reading, so that it can be flushed; SQLite does without
    // the flush where the folder cannot be read.
    const char* path = folder.empty() ? "/" : folder.c_str();
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
      flushable = false;
    }
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) key = {st.st_dev, st.st_ino};
  }
  ~TFolderOf() {
    if (fd >= 0) ::close(fd);
  }
  bool Ok() const { return fd >= 0; }
  // The path the user is shown for `name`: a super-journal a recovery looks
  // for is shown where it was looked for.
  std::string Shown(const char* name) const {
    if (recovered && fd >= 0)
      if (const std::string real = RealPathOf(fd); !real.empty()) return real + "/" + leaf;
    return ShownName(name);
  }
};

// Says why a name a journal carries is not acted on, naming the journal.
void RefuseForeign(const char* name) {
  const std::string journal = t_recovery.journal[0] ? std::string(t_recovery.journal) : std::string("a journal of the base");
  t_refused = ShownName(journal) + " names " + name + ", which is no file of the base";
}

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

// Tests are told the file's path, as the user would be.
void Step(TBaseFileStep step, const char* name) {
  if (FileHook()) FileHook()(step, ShownName(name).c_str());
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

// Gives a journal the layer made the database's owner and sharing: the
// system layer, run as root, would leave a journal it creates to root,
// which would keep every other account from rolling it back. A file the
// layer did not make is never given an owner.
void ShareJournal(int fd, const TFolderOf& folder, const std::string& leaf) {
  struct stat db {};
  const bool hasDb = ::fstatat(folder.fd, DatabaseLeaf(leaf).c_str(), &db, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISREG(db.st_mode);
  const bool shared = IsSharedFolder(folder.fd);
  if (shared) {
    struct stat dir {};
    if (::fstat(folder.fd, &dir) == 0) ShareOpenedEntry(fd, -1, dir.st_gid, false);
  } else if (hasDb) {
    ::fchmod(fd, db.st_mode & 0777);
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

// A name handed out on this thread is now being opened.
void TakeHanded(const TFolderKey& key) {
  if (!t_handed.Take(key)) return;
  std::lock_guard lock(g_knownMutex);
  LetGoOfHanded(key);
}

// At most `limit` bytes of a regular file of an opened folder.
std::string ReadSmall(int folderFd, const std::string& leaf, size_t limit) {
  const int fd = ::openat(folderFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= limit) {
    bytes.resize(size_t(st.st_size));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
  }
  ::close(fd);
  return bytes;
}

// The commit point of a commit over several databases has just passed (its
// super-journal is gone): the journals it listed are marked finished at
// once, so that none of them is ever taken for a commit to roll back, in
// whatever place or through whatever path its base is reached next.
void FinishJournalsOf(const std::string& superJournal) {
  static const char kZeroHeader[28] = {};
  size_t at = 0;
  while (at < superJournal.size()) {
    const size_t end = superJournal.find('\0', at);
    const std::string journal = superJournal.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? superJournal.size() : end + 1;
    if (journal.empty()) continue;
    const TFolderOf folder(journal.c_str(), false);
    if (!folder.Ok() || folder.recovered || !IsJournalLeaf(folder.leaf)) continue;
    const int fd = ::openat(folder.fd, folder.leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        ::pwrite(fd, kZeroHeader, sizeof kZeroHeader, 0) == ssize_t(sizeof kZeroHeader))
      ::fdatasync(fd);
    ::close(fd);
  }
}

// The name of the open database a journal belongs to.
std::string DatabaseOfJournal(const std::string& journal) {
  std::lock_guard lock(g_knownMutex);
  for (auto it = OpenDatabases().rbegin(); it != OpenDatabases().rend(); ++it)
    if (IsSuffixOf(journal, it->name)) return it->name;
  return {};
}

int BaseOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TBaseFile* f = Wrap(file);
  f->base.pMethods = nullptr;
  f->pathFd = -1;
  f->name = nullptr;
  f->through = nullptr;
  f->opened = nullptr;
  if (!name || (flags & SQLITE_OPEN_DELETEONCLOSE)) return g_systemVfs->xOpen(g_systemVfs, name, file, flags, outFlags);
  const bool database = flags & SQLITE_OPEN_MAIN_DB;
  const TFolderOf folder(name, database);
  // The handed name is taken once the open is over, so that a refusal can
  // still name the folder's path.
  struct TTakeAtEnd {
    TFolderKey key;
    bool database;
    ~TTakeAtEnd() {
      if (database) TakeHanded(key);
    }
  } takeAtEnd{folder.key, database};
  if (folder.leaf.empty()) return g_systemVfs->xOpen(g_systemVfs, name, file, flags, outFlags);
  if (folder.foreign) {
    RefuseForeign(name);
    return SQLITE_CANTOPEN;
  }
  if (!folder.Ok()) return SQLITE_CANTOPEN;
  const char* leaf = folder.leaf.c_str();
  const bool create = (flags & SQLITE_OPEN_CREATE) && !folder.recovered;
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
  // The super-journal of a commit that did not finish, gone since: read as
  // an empty one, which lists no journal and leaves nothing to delete.
  if (fd < 0 && folder.recovered && errno == ENOENT) fd = ::memfd_create("super-journal", MFD_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // Something put at a new super-journal's name since SQLite looked.
    if (errno == EEXIST && ::fstatat(folder.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      Refuse(folder.Shown(name), KindOf(st.st_mode));
    return SQLITE_CANTOPEN;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Refuse(folder.Shown(name), KindOf(st.st_mode));
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  // A second name of a base file may lie outside the base: reading it would
  // take another account's file for a journal to roll back, writing it
  // would change that file too.
  if (folder.known && st.st_nlink > 1) {
    Refuse(folder.Shown(name), "has more than one name (a hard link)");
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
  if (rc == SQLITE_OK && created && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)))
    ShareJournal(fd, folder, folder.leaf);
  if (Real(file)->pMethods == nullptr) {
    ::close(fd);
    return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  }
  f->pathFd = fd;
  f->name = new std::string(name);
  f->through = through.release();
  if (flags & SQLITE_OPEN_MAIN_JOURNAL) t_recovery.Set(DatabaseOfJournal(name), name);
  std::lock_guard lock(g_knownMutex);
  if (created && (flags & SQLITE_OPEN_SUPER_JOURNAL)) OwnSupers().insert(name);
  if (database) {
    OpenDatabases().push_back(
        {name, ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0), folder.known, folder.key, folder.folderName});
    f->opened = new std::list<TOpenDatabase>::iterator(std::prev(OpenDatabases().end()));
  }
  f->base.pMethods = &kFileMethods;
  return rc;
}

int BaseDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  const TFolderOf folder(name, false);
  if (folder.leaf.empty()) return g_systemVfs->xDelete(g_systemVfs, name, syncFolder);
  if (folder.foreign) {
    RefuseForeign(name);
    return SQLITE_IOERR_DELETE;
  }
  if (!folder.Ok()) return SQLITE_IOERR_DELETE;
  bool commitPoint = false;
  {
    std::lock_guard lock(g_knownMutex);
    commitPoint = OwnSupers().erase(name) > 0;
  }
  const std::string listed = commitPoint ? ReadSmall(folder.fd, folder.leaf, 1 << 20) : std::string();
  if (FileHook()) FileHook()(TBaseFileStep::Delete, folder.Shown(name).c_str());
  if (::unlinkat(folder.fd, folder.leaf.c_str(), 0) != 0) {
    if (errno == ENOENT && folder.recovered) return SQLITE_OK;
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  }
  if (syncFolder && folder.flushable && ::fsync(folder.fd) != 0) return SQLITE_IOERR_DIR_FSYNC;
  if (commitPoint) FinishJournalsOf(listed);
  return SQLITE_OK;
}

int BaseAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  const TFolderOf folder(name, false);
  if (folder.leaf.empty()) return g_systemVfs->xAccess(g_systemVfs, name, flags, out);
  *out = 0;
  if (folder.foreign) {
    // A journal beside no database this process opened is not looked at:
    // the super-journal that lists it is then deleted, which changes nothing.
    if (IsJournalLeaf(folder.leaf)) return SQLITE_OK;
    RefuseForeign(name);
    return SQLITE_IOERR_ACCESS;
  }
  if (!folder.Ok()) return SQLITE_OK;
  if (FileHook()) FileHook()(TBaseFileStep::Look, folder.Shown(name).c_str());
  struct stat st {};
  if (::fstatat(folder.fd, folder.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A journal still hot belongs to a commit that never reached its commit
    // point (see FinishJournalsOf): rolled back, found or not.
    *out = folder.recovered;
    return SQLITE_OK;
  }
  // Something that is no file at a journal's name would be taken for a hot
  // journal, and opening it for reading would wait for ever.
  if (!S_ISREG(st.st_mode)) {
    Refuse(folder.Shown(name), KindOf(st.st_mode));
    return SQLITE_IOERR_ACCESS;
  }
  // A second name of another file is refused before any rollback begins.
  if (folder.known && st.st_nlink > 1) {
    Refuse(folder.Shown(name), "has more than one name (a hard link)");
    return SQLITE_IOERR_ACCESS;
  }
  const size_t length = folder.leaf.size();
  if (length > 4 && folder.leaf.compare(length - 4, 4, "-wal") == 0 && st.st_size > 0) {
    Refuse(folder.Shown(name), "is a write-ahead log, which the suite never makes");
    return SQLITE_IOERR_ACCESS;
  }
  if (folder.recovered) {
    *out = 1;
  } else if (flags == SQLITE_ACCESS_EXISTS) {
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

std::atomic<bool> g_foreignTriggersAllowed{false};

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
// A statement that writes, in the programs' everyday work (a result, a
// pupil, a curriculum saved), takes milliseconds; one that runs longer runs
// a trigger that is not the suite's, and nobody should wait minutes for it.
// Root's synchronisation and structure update write whole tables and are
// bounded by steps alone.
constexpr qint64 kWriteMillisecondLimit = 20'000;
std::atomic<qint64> g_writeLimitMs{kWriteMillisecondLimit};
// The progress handler's argument: which bound a connection keeps.
int g_everydayWork = 0;
int g_longWork = 0;
// The statement running on this thread: steps taken, when it started, and
// whether it writes.
thread_local qint64 t_steps = 0;
thread_local std::chrono::steady_clock::time_point t_started;
thread_local bool t_writes = false;

int OnProgress(void* work) {
  t_steps += kStepsPerCheck;
  if (t_steps > g_stepLimit.load(std::memory_order_relaxed)) {
    t_refused = "a statement was stopped after " + std::to_string(t_steps) +
                " steps (a trigger or view of the base that never ends)";
    return 1;
  }
  if (work == &g_everydayWork && t_writes) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_started);
    if (ms.count() > g_writeLimitMs.load(std::memory_order_relaxed)) {
      t_refused = "a statement that writes was stopped after " + std::to_string(ms.count() / 1000) +
                  " s (a trigger of the base that never ends)";
      return 1;
    }
  }
  return 0;
}

// A statement starting counts from nothing; a trigger's program runs inside
// its statement and counts with it.
int OnStatement(unsigned, void*, void* statement, void* sql) {
  if (!sql || strncmp(static_cast<const char*>(sql), "--", 2) != 0) {
    t_steps = 0;
    t_started = std::chrono::steady_clock::now();
    t_writes = statement && !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement));
  }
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
  sqlite3_progress_handler(sqlite, kStepsPerCheck, OnProgress, &g_everydayWork);
  return sqlite3_trace_v2(sqlite, SQLITE_TRACE_STMT, OnStatement, nullptr) == SQLITE_OK;
}

// Statements compare whatever their spacing and letter case outside names.
QString NormalisedSql(const QString& sql) { return sql.simplified(); }

QString DatabaseFileOf(QSqlDatabase& db, const QString& schemaName) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("PRAGMA database_list")))
    while (q.next())
      if (q.value(1).toString() == schemaName)
        return QString::fromLocal8Bit(ShownName(q.value(2).toString().toLocal8Bit().toStdString()).c_str());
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
  // The folder is reached by its device and number, which the name carries;
  // its own name ("Base") lets a later recovery find the super-journal of
  // a commit beside it.
  char buffer[PATH_MAX + 1];
  const std::string link = kProcFd + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
  std::string folderName = length > 0 ? LeafOf(std::string(buffer, size_t(length))) : std::string();
  struct stat st {};
  TFolderKey key;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || folderName.empty() || !HandFolder(fd, &key))
    return QStringLiteral("/nonexistent-base-folder/") + leaf;
  const QString path = QLatin1String(kVirtualRoot) + QString::number(quint64(key.first)) + QLatin1Char('.') +
                       QString::number(quint64(key.second)) + QLatin1Char('/') +
                       QString::fromLocal8Bit(folderName.c_str()) + QLatin1Char('/') + leaf;
  return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + uriTail;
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

void SetWriteTimeLimitForTesting(qint64 milliseconds) {
  g_writeLimitMs = milliseconds > 0 ? milliseconds : kWriteMillisecondLimit;
}

TForeignTriggersAllowedForTesting::TForeignTriggersAllowedForTesting() { g_foreignTriggersAllowed = true; }
TForeignTriggersAllowedForTesting::~TForeignTriggersAllowedForTesting() { g_foreignTriggersAllowed = false; }

bool AllowLongStatements(QSqlDatabase db) {
  sqlite3* sqlite = HandleOf(db);
  if (!sqlite) return false;
  sqlite3_progress_handler(sqlite, kStepsPerCheck, OnProgress, &g_longWork);
  return true;
}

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
  ReleaseHandedNames();
  if (why.isEmpty()) return QSqlDatabase::database(connectionName, false);
  // The cause on its line, SQLite's own words under it.
  if (const QString refused = TakeBaseRefusal(); !refused.isEmpty()) why = refused + QLatin1Char('\r') + why;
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
  // Every statement of the programs may run the base's triggers and read its
  // views: a base that brings any of its own is not used.
  if (QString why; db.isOpen() && !g_foreignTriggersAllowed.load() &&
                   !HasOnlyOwnTriggersAndViews(db, QStringLiteral("main"), &why)) {
    db = QSqlDatabase();
    CloseVocarDatabase(connectionName);
    if (error) *error = why;
    return db;
  }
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
  ReleaseHandedNames();
  QMutexLocker lock(&g_heldFoldersMutex);
  HeldFolders().remove(connectionName);
}

}  // namespace vocaris
