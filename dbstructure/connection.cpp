#include "dbstructure/connection.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <memory>
#include <QSqlDriver>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <iterator>
#include <fcntl.h>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>
#include <utility>

#include "dbstructure/held_base.h"
#include "dbstructure/result_counts.h"
#include "dbstructure/schema.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"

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
// "/vocaris-base/2/<device>.<number>/<folder>/<file>", that no file system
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
// and deletes; the super-journal lists the commit's other journals, which it
// looks up and opens. The layer therefore acts only on a closed set of names,
// each told apart in one place (Resolve): the names it handed out for the
// databases it opens; the journal and log SQLite derives from each, known by
// the address SQLite passes them at, never by their text; the super-journal
// of a commit of this process; and, while a journal is rolled back, the
// names it and its super-journal carry, read only for their folder and file
// names and looked for among the journal's own base's files. Any other name
// is never opened, tested, deleted or given an owner: the operation fails
// with the journal and the name said.
//
// A commit never joins the databases of two bases: the synchronisation
// commits each base on its own. A commit over a base's two databases keeps
// its super-journal in that base, so its recovery is SQLite's own (the
// commit happened if and only if its super-journal is gone), found from
// either database whichever is opened first and wherever the base has moved.
// The layer refuses to write a super-journal that lists a journal of another
// base.
//
// Versions before this one handed the names out as
// "/vocaris-base/<device>.<number>/<folder>/<file>" and their synchronisation
// committed over both bases at once, from the destination's connection: a
// journal they left in the source names a super-journal in the destination.
// Such a journal is told by the earlier form of the name it carries and by a
// device and number other than those of the folder it is looked for in.
// Where its super-journal is not in the journal's own base, SQLite would take
// the commit for done while the source's pages may be half written: the layer
// has it rolled back instead (the synchronisation is a union; the next one
// redoes what was undone). A journal such a super-journal lists in another
// base is absent to the rollback, never looked for in this one.
constexpr const char* kProcFd = "/proc/self/fd/";
constexpr const char* kVirtualRoot = "/vocaris-base/2/";
constexpr const char* kEarlierVirtualRoot = "/vocaris-base/";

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
  // SQLite's names of the database's journal and log (which it always passes
  // at these addresses): a name is the database's journal by its address,
  // never by its text, which a journal's record may copy.
  const char* journal;
  const char* wal;
  int folderFd;
  bool known;
  TFolderKey key;
  std::string folderName;  // the folder's own name ("Base"), for the recovery
  TFolderKey rootKey;      // the base's root (see RootKeyOf)
  TFolderKey file;         // the database file itself, as opened
};

std::list<TOpenDatabase>* g_openDatabases = nullptr;  // made on first use, under g_knownMutex
std::list<TOpenDatabase>& OpenDatabases() {
  if (!g_openDatabases) g_openDatabases = new std::list<TOpenDatabase>;
  return *g_openDatabases;
}

// Super-journals SQLite made in this process for its own commits, not yet
// deleted: each with its folder and the base whose journals it lists.
struct TOwnSuper {
  int folderFd;
  TFolderKey rootKey;
};
std::map<std::string, TOwnSuper>* g_ownSupers = nullptr;  // under g_knownMutex
std::map<std::string, TOwnSuper>& OwnSupers() {
  if (!g_ownSupers) g_ownSupers = new std::map<std::string, TOwnSuper>;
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
  if (g_ownSupers) {
    for (const auto& entry : *g_ownSupers) ::close(entry.second.folderFd);
    delete g_ownSupers;
    g_ownSupers = nullptr;
  }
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

// Why the layer refused this thread's last file, until TakeBaseRefusal.
// Plain bytes, as the other per-thread state here: a thread_local that has a
// destructor pins the library that touches it (the structure update, which
// the programs load and unload) in memory until the thread ends.
struct TRefusal {
  char text[2 * PATH_MAX + 1024];
  TRefusal& operator=(const std::string& from) {
    const size_t length = std::min(from.size(), sizeof text - 1);
    memcpy(text, from.data(), length);
    text[length] = '\0';
    return *this;
  }
  const char* c_str() const { return text; }
  void clear() { text[0] = '\0'; }
};
thread_local TRefusal t_refused{};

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

// "<device>.<number>/" of a name under `root`, read back.
bool KeyUnder(const char* root, const std::string& name, TFolderKey* key, std::string* rest) {
  const size_t prefix = strlen(root);
  if (name.compare(0, prefix, root) != 0) return false;
  unsigned long long dev = 0, ino = 0;
  int used = 0;
  if (sscanf(name.c_str() + prefix, "%llu.%llu/%n", &dev, &ino, &used) != 2 || used == 0) return false;
  *key = {dev_t(dev), ino_t(ino)};
  if (rest) *rest = name.substr(prefix + size_t(used));
  return true;
}

// Whether tests make this process hand out names as earlier versions did and
// commit over two bases (the state those versions left after a crash).
std::atomic<bool> g_earlierVersionForTesting{false};

// "<device>.<number>/" of a name of ours, read back; false for any other name.
bool KeyOfVirtual(const std::string& name, TFolderKey* key, std::string* rest = nullptr) {
  if (KeyUnder(kVirtualRoot, name, key, rest)) return true;
  return g_earlierVersionForTesting.load() && KeyUnder(kEarlierVirtualRoot, name, key, rest);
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

constexpr const char* kReplacedWords =
    "was replaced at its name (the base was restored or moved): this connection writes nothing more to it";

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

// A name whose every part is a plain name: absolute, no empty, "." or ".."
// part, not ending with '/'.
bool IsPlainAbsolute(const std::string& name) {
  if (name.size() < 2 || name[0] != '/' || name.back() == '/') return false;
  size_t at = 1;
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const size_t length = end - at;
    if (length == 0 || (length == 1 && name[at] == '.') || (length == 2 && name.compare(at, 2, "..") == 0))
      return false;
    at = end + 1;
  }
  return true;
}

// A name as a message may show it: control characters would break the
// message's lines.
std::string Printable(const char* name) {
  std::string text = name ? name : "";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text.empty() ? std::string("\"\"") : text;
}

// The base's folders the databases live in: a journal of one of them may
// name a super-journal in the other.
bool IsBaseDatabaseFolder(const std::string& name) { return name == "Base" || name == "ShemaBase"; }

// The database a base keeps in a folder of that name.
const char* DatabaseOfFolder(const std::string& folder) {
  if (folder == "Base") return "Base.abs";
  if (folder == "ShemaBase") return "SchemaBase.abs";
  return nullptr;
}

// The key of a base's root: the folder that holds its Base and ShemaBase
// folders, or the folder of a base kept in one folder.
TFolderKey RootKeyOf(int folderFd, const std::string& folderName, const TFolderKey& own) {
  if (!IsBaseDatabaseFolder(folderName)) return own;
  struct stat st {};
  if (::fstatat(folderFd, "..", &st, 0) != 0) return own;
  return {st.st_dev, st.st_ino};
}

// The journal this thread is rolling back, by the address of SQLite's name
// for it (that of an open database): the names it carries, and those of the
// super-journal it names, are looked for in its base only. Set when SQLite
// opens a journal it did not make (a hot one) to roll it back; over once that
// journal is closed and SQLite reads or writes any file but those the journal
// named (the rollback is done), or when it makes a journal for a transaction
// of its own. Plain data only (see THandedKeys).
struct TRecovery {
  const char* journal;
  bool journalClosed;
  // The super-journal whose list SQLite is reading, once it opened it: the
  // names that follow are the journals it lists. Its name as the journal
  // gave it, and its path as the user is shown it.
  char super[1024];
  char superShown[PATH_MAX + 1024];
  static void Copy(char* to, size_t size, const std::string& from) {
    const size_t length = std::min(from.size(), size - 1);
    memcpy(to, from.data(), length);
    to[length] = '\0';
  }
  void Start(const char* name) {
    journal = name;
    journalClosed = false;
    super[0] = superShown[0] = '\0';
  }
};
thread_local TRecovery t_recovery{};

// What a name SQLite hands the layer is. Every name SQLite passes to the
// open, access, delete and full-path entries is one of these, decided by
// Resolve alone; only Foreign names are refused, and nothing is ever done
// with one.
enum class TNameKind {
  System,    // no name: SQLite's own temporary files
  Database,  // a database: a name of ours, or a plain path outside any base
  Journal,   // the rollback journal SQLite derives from an open database
  Log,       // the write-ahead log SQLite derives from an open database
  NewSuper,  // a super-journal for a commit of this process, before it is made
  OwnSuper,  // a super-journal this process made and has not deleted
  Recorded,  // a name a journal being rolled back carries, or its super-journal lists
  Foreign,
};

// A name resolved: the folder it lies in, opened, and its leaf there.
struct TResolved {
  TNameKind kind = TNameKind::Foreign;
  int fd = -1;
  bool known = false;      // a folder the layer reached without a path: a second name is refused
  bool flushable = true;   // the folder can be flushed
  bool super = false;      // Recorded: a super-journal, not a journal it lists
  // Recorded by an earlier version's commit over two bases: its super-journal,
  // not in this base, stands in as present and empty (the journal is rolled
  // back and nothing is deleted); a journal it lists elsewhere is absent.
  bool standIn = false;
  bool absent = false;
  // Journal: its database was replaced at its name (the database's name, shown).
  std::string replaced;
  std::string leaf;
  std::string folderName;
  TFolderKey key{};
  TFolderKey rootKey{};
  TResolved() = default;
  TResolved(const TResolved&) = delete;
  TResolved& operator=(const TResolved&) = delete;
  ~TResolved() {
    if (fd >= 0) ::close(fd);
  }
  bool Ok() const { return fd >= 0; }
  // The path the user is shown: a recorded name is shown where it was
  // looked for.
  std::string Shown(const char* name) const {
    if (kind == TNameKind::Recorded && fd >= 0)
      if (const std::string real = RealPathOf(fd); !real.empty()) return real + "/" + leaf;
    return ShownName(name);
  }
};

// Whether another file (or none) stands now at the name of a base's
// database that is open: a restore or a move replaced it under this
// program. Its journal's name is then the new file's journal's: the old
// connection neither takes that journal for its own (it would roll another
// file's write back into its own and delete it) nor writes one there.
bool ReplacedAtItsName(const TOpenDatabase& open) {
  if (!open.known) return false;
  struct stat now {};
  if (::fstatat(open.folderFd, LeafOf(open.name).c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return TFolderKey{now.st_dev, now.st_ino} != open.file;
}

// Takes the folder of an open database's entry. Called under g_knownMutex.
void TakeOpen(const TOpenDatabase& open, TNameKind kind, TResolved& r) {
  r.kind = kind;
  r.fd = ::fcntl(open.folderFd, F_DUPFD_CLOEXEC, 0);
  r.known = open.known;
  r.key = open.key;
  r.rootKey = open.rootKey;
  r.folderName = open.folderName;
  if (kind == TNameKind::Journal && ReplacedAtItsName(open)) r.replaced = open.name;
}

// A database SQLite opens: a name of ours leads to the folder the program
// opened, while it is known (a folder no longer open is not looked for by
// name); a plain path outside any base is opened by its folder's path.
void ResolveDatabase(const std::string& whole, TResolved& r) {
  TFolderKey key;
  std::string rest;
  if (KeyOfVirtual(whole, &key, &rest)) {
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string::npos)
      return;
    r.kind = TNameKind::Database;
    r.folderName = rest.substr(0, slash);
    r.leaf = rest.substr(slash + 1);
    r.key = key;
    std::lock_guard lock(g_knownMutex);
    r.fd = DupFolderOf(key);
    r.known = r.fd >= 0;
    return;
  }
  if (!IsPlainAbsolute(whole)) return;
  r.kind = TNameKind::Database;
  const size_t slash = whole.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);
  r.leaf = whole.substr(slash + 1);
  r.folderName = LeafOf(folder);
  // Opened for reading, so that it can be flushed; SQLite does without
  // the flush where the folder cannot be read.
  r.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r.fd < 0) {
    r.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    r.flushable = false;
  }
  struct stat st {};
  if (r.fd >= 0 && ::fstat(r.fd, &st) == 0) r.key = {st.st_dev, st.st_ino};
}

// A name the journal being rolled back carries (its super-journal), or that
// its super-journal lists (the commit's other journals). They are the names
// the committing process had, so they tie the base to where it was then: only
// their folder and file names are read, and they are looked for among the
// files of the journal's own base. The folder is the journal's own folder or,
// in a base of two folders, the other one; the file is SQLite's own form of a
// journal or super-journal of the database that folder holds (or, in the
// journal's own folder, of the database being rolled back). Any other name
// is Foreign.
void ResolveRecorded(const std::string& whole, TResolved& r) {
  if (!IsPlainAbsolute(whole)) return;
  const size_t slash = whole.rfind('/');
  if (slash == 0) return;
  const size_t before = whole.rfind('/', slash - 1);
  const std::string folder = whole.substr(before + 1, slash - before - 1);
  const std::string leaf = whole.substr(slash + 1);
  int own = -1;
  std::string ownFolder, ownLeaf;
  {
    std::lock_guard lock(g_knownMutex);
    for (const TOpenDatabase& open : OpenDatabases())
      if (t_recovery.journal && open.journal == t_recovery.journal) {
        own = ::fcntl(open.folderFd, F_DUPFD_CLOEXEC, 0);
        ownFolder = open.folderName;
        ownLeaf = LeafOf(open.name);
        break;
      }
  }
  if (own < 0) return;
  const bool sameFolder = folder == ownFolder;
  if (!sameFolder && !(IsBaseDatabaseFolder(folder) && IsBaseDatabaseFolder(ownFolder))) {
    ::close(own);
    return;
  }
  // In its own folder: the database being rolled back (a commit's
  // super-journal is named after the connection's own database) or the
  // base's database there; in the other folder, the base's database there.
  std::vector<std::string> databases;
  if (sameFolder) databases.push_back(ownLeaf);
  if (const char* held = DatabaseOfFolder(folder))
    databases.push_back(held);
  else
    databases.insert(databases.end(), {"Base.abs", "SchemaBase.abs"});
  // A journal names a super-journal; a super-journal lists journals (and is
  // itself deleted by its name once they are done).
  const bool super = t_recovery.super[0] == '\0' || whole == t_recovery.super;
  if (super != IsSuperJournalLeaf(leaf)) {
    ::close(own);
    return;
  }
  const bool named = std::any_of(databases.begin(), databases.end(), [&](const std::string& database) {
    if (super) return leaf.size() == database.size() + 12 && leaf.compare(0, database.size(), database) == 0;
    return leaf == database + "-journal";
  });
  if (!named) {
    ::close(own);
    return;
  }
  r.kind = TNameKind::Recorded;
  r.super = super;
  r.known = true;
  r.leaf = leaf;
  r.folderName = folder;
  if (sameFolder) {
    r.fd = own;
  } else {
    const int root = ::openat(own, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(own);
    if (root < 0) return;
    r.fd = ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(root);
  }
  // A name in the earlier form that names another folder than the one it is
  // looked for in may come from a commit over two bases.
  TFolderKey recordedKey;
  if (!KeyUnder(kEarlierVirtualRoot, whole, &recordedKey, nullptr)) return;
  struct stat st {};
  if (r.fd >= 0 && ::fstat(r.fd, &st) == 0 && TFolderKey{st.st_dev, st.st_ino} == recordedKey) return;
  if (!super) {
    r.absent = true;
  } else if (r.fd < 0 || (::fstatat(r.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
    r.standIn = true;
  }
}

// The one place a name SQLite hands the layer is told what it is.
void Resolve(const char* name, bool databaseOpen, TResolved& r) {
  if (!name) {
    r.kind = TNameKind::System;
    return;
  }
  const std::string whole(name);
  if (databaseOpen) {
    ResolveDatabase(whole, r);
    return;
  }
  r.leaf = LeafOf(whole);
  {
    std::lock_guard lock(g_knownMutex);
    // SQLite's own names of an open database's journal and log, known by
    // their address: the same text read from a file is something else.
    for (auto it = OpenDatabases().rbegin(); it != OpenDatabases().rend(); ++it) {
      if (name == it->journal || name == it->wal) {
        TakeOpen(*it, name == it->journal ? TNameKind::Journal : TNameKind::Log, r);
        return;
      }
      if (whole == it->name) {
        TakeOpen(*it, TNameKind::Database, r);
        return;
      }
    }
    if (IsSuperJournalLeaf(r.leaf)) {
      if (const auto own = OwnSupers().find(whole); own != OwnSupers().end()) {
        r.kind = TNameKind::OwnSuper;
        r.fd = ::fcntl(own->second.folderFd, F_DUPFD_CLOEXEC, 0);
        r.known = true;
        r.rootKey = own->second.rootKey;
        return;
      }
      // The super-journal of a commit about to be made is named after the
      // connection's main database.
      if (!t_recovery.journal) {
        for (auto it = OpenDatabases().rbegin(); it != OpenDatabases().rend(); ++it) {
          const size_t length = it->name.size();
          if (whole.size() == length + 12 && whole.compare(0, length, it->name) == 0 &&
              whole.compare(length, 3, "-mj") == 0) {
            TakeOpen(*it, TNameKind::NewSuper, r);
            return;
          }
        }
        return;
      }
    }
  }
  if (t_recovery.journal) ResolveRecorded(whole, r);
}

// Says why a name is not acted on: a name a journal carries, with the journal.
void RefuseForeign(const char* name) {
  std::string journal;
  {
    std::lock_guard lock(g_knownMutex);
    for (const TOpenDatabase& open : OpenDatabases())
      if (t_recovery.journal && open.journal == t_recovery.journal) journal = open.name + "-journal";
  }
  if (journal.empty())
    t_refused = Printable(name) + " is no file of the base";
  else
    t_refused = (t_recovery.superShown[0] ? std::string(t_recovery.superShown) : ShownName(journal)) + " names " +
                Printable(name) + ", which is no file of the base";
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
  // A super-journal this process made: the base whose journals alone it may list.
  bool newSuper;
  TFolderKey superRoot;
  // The hot journal being rolled back; a file a journal being rolled back named.
  bool recovering;
  bool recorded;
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

// Whether `data`, written to a super-journal of the base `root`, is SQLite's
// name of the journal of a database of that base. A commit is never to tie
// two bases: a crash would then leave one base's recovery depending on the
// other's.
bool ListsAJournalOf(const void* data, const TFolderKey& root) {
  std::lock_guard lock(g_knownMutex);
  for (const TOpenDatabase& open : OpenDatabases())
    if (data == open.journal) return open.rootKey == root;
  return false;
}

int FileClose(sqlite3_file* file) {
  TBaseFile* f = Wrap(file);
  const int rc = Real(file)->pMethods ? Real(file)->pMethods->xClose(Real(file)) : SQLITE_OK;
  if (f->recovering) t_recovery.journalClosed = true;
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
// SQLite reads or writes a file: once the journal it rolled back is closed,
// anything but the files that journal named means the rollback is over.
void EndOfRecovery(const TBaseFile* f) {
  if (t_recovery.journal && t_recovery.journalClosed && !f->recorded) t_recovery.Start(nullptr);
}

int FileRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  EndOfRecovery(Wrap(file));
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}
int FileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  TBaseFile* f = Wrap(file);
  EndOfRecovery(f);
  if (f->newSuper && !g_earlierVersionForTesting.load() && !ListsAJournalOf(data, f->superRoot)) {
    t_refused = "a commit was to join the databases of two bases, which the suite never does";
    return SQLITE_IOERR_WRITE;
  }
  Step(TBaseFileStep::Write, f->name->c_str());
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}
int FileTruncate(sqlite3_file* file, sqlite3_int64 size) {
  EndOfRecovery(Wrap(file));
  Step(TBaseFileStep::Truncate, Wrap(file)->name->c_str());
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int FileSync(sqlite3_file* file, int flags) {
  EndOfRecovery(Wrap(file));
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
void ShareJournal(int fd, const TResolved& folder, const std::string& leaf) {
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

int BaseOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TBaseFile* f = Wrap(file);
  f->base.pMethods = nullptr;
  f->pathFd = -1;
  f->name = nullptr;
  f->through = nullptr;
  f->opened = nullptr;
  f->newSuper = false;
  f->superRoot = {};
  f->recovering = false;
  f->recorded = false;
  if (!name) return g_systemVfs->xOpen(g_systemVfs, name, file, flags, outFlags);
  const bool database = flags & SQLITE_OPEN_MAIN_DB;
  TResolved r;
  Resolve(name, database, r);
  // The handed name is taken once the open is over, so that a refusal can
  // still name the folder's path.
  struct TTakeAtEnd {
    TFolderKey key;
    bool database;
    ~TTakeAtEnd() {
      if (database) TakeHanded(key);
    }
  } takeAtEnd{r.key, database && r.kind == TNameKind::Database};
  switch (r.kind) {
    case TNameKind::Database:
      if (!database) break;
      [[fallthrough]];
    case TNameKind::Journal:
    case TNameKind::NewSuper:
    case TNameKind::OwnSuper:
    case TNameKind::Recorded:
      if (!r.Ok()) return SQLITE_CANTOPEN;
      break;
    case TNameKind::Log:
      Refuse(r.Shown(name), "is a write-ahead log, which the suite never makes");
      return SQLITE_CANTOPEN;
    case TNameKind::System:
    case TNameKind::Foreign:
      break;
  }
  if (r.kind == TNameKind::System || r.kind == TNameKind::Foreign || (r.kind == TNameKind::Database && !database)) {
    RefuseForeign(name);
    return SQLITE_CANTOPEN;
  }
  if (r.absent) return SQLITE_CANTOPEN;
  if (!r.replaced.empty()) {
    Refuse(ShownName(r.replaced), kReplacedWords);
    return SQLITE_CANTOPEN;
  }
  if (r.standIn) {
    // An empty file of SQLite's own, gone when closed: the super-journal
    // lists nothing, so the rollback looks for no other journal.
    const int rc = g_systemVfs->xOpen(g_systemVfs, nullptr, Real(file),
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                                          SQLITE_OPEN_TEMP_JOURNAL,
                                      outFlags);
    if (Real(file)->pMethods == nullptr) return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
    f->name = new std::string(name);
    f->recorded = true;
    TRecovery::Copy(t_recovery.super, sizeof t_recovery.super, name);
    TRecovery::Copy(t_recovery.superShown, sizeof t_recovery.superShown, name);
    f->base.pMethods = &kFileMethods;
    return rc;
  }
  // A journal SQLite did not make itself, opened for writing, is one it rolls
  // back: the names it carries are looked for in its base from now on. (It
  // opens a journal for reading only to see whether it is hot.)
  const bool recovering = r.kind == TNameKind::Journal && (flags & SQLITE_OPEN_MAIN_JOURNAL) &&
                          !(flags & SQLITE_OPEN_CREATE) && (flags & SQLITE_OPEN_READWRITE);
  if (r.kind == TNameKind::Journal && (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE))
    t_recovery.Start(nullptr);
  if (recovering) t_recovery.Start(name);
  const char* leaf = r.leaf.c_str();
  const bool create = (flags & SQLITE_OPEN_CREATE) &&
                      (r.kind == TNameKind::Database || r.kind == TNameKind::Journal || r.kind == TNameKind::NewSuper);
  const bool exclusive = flags & SQLITE_OPEN_EXCLUSIVE;
  bool created = false;
  // Found without following a link and without opening it (a FIFO or a
  // device is never opened at all); made anew only as a regular file.
  int fd = exclusive ? -1 : ::openat(r.fd, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && create && (exclusive || errno == ENOENT)) {
    fd = ::openat(r.fd, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    created = fd >= 0;
    if (!created && errno == EEXIST && !exclusive) fd = ::openat(r.fd, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  struct stat st {};
  if (fd < 0) {
    // Something put at a new super-journal's name since SQLite looked.
    if (errno == EEXIST && ::fstatat(r.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      Refuse(r.Shown(name), KindOf(st.st_mode));
    return SQLITE_CANTOPEN;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Refuse(r.Shown(name), KindOf(st.st_mode));
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  // A second name of a base file may lie outside the base: reading it would
  // take another account's file for a journal to roll back, writing it
  // would change that file too.
  if (r.known && st.st_nlink > 1) {
    Refuse(r.Shown(name), "has more than one name (a hard link)");
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  if (created && r.flushable) ::fsync(r.fd);  // the journal's name lasts as its content does
  auto through = std::make_unique<std::string>(kProcFd + std::to_string(fd));
  t_handOver = through->c_str();
  // The name handed over is ours, not one SQLite made: without the URI flag
  // the system layer never looks for URI parameters behind it (it would read
  // past the end of our string), and the file needs none. A name SQLite read
  // from a journal is only ever read.
  int passed = flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_URI);
  if (r.kind == TNameKind::Recorded) passed = (passed & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
  const int rc = g_systemVfs->xOpen(g_systemVfs, through->c_str(), Real(file), passed, outFlags);
  t_handOver = nullptr;
  if (rc == SQLITE_OK && created && (r.kind == TNameKind::Journal || r.kind == TNameKind::NewSuper))
    ShareJournal(fd, r, r.leaf);
  if (Real(file)->pMethods == nullptr) {
    ::close(fd);
    return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  }
  f->pathFd = fd;
  f->name = new std::string(name);
  f->through = through.release();
  f->recovering = recovering;
  f->recorded = r.kind == TNameKind::Recorded;
  if (r.kind == TNameKind::Recorded && r.super) {
    TRecovery::Copy(t_recovery.super, sizeof t_recovery.super, name);
    TRecovery::Copy(t_recovery.superShown, sizeof t_recovery.superShown, r.Shown(name));
  }
  std::lock_guard lock(g_knownMutex);
  if (created && r.kind == TNameKind::NewSuper) {
    f->newSuper = true;
    f->superRoot = r.rootKey;
    OwnSupers()[name] = {::fcntl(r.fd, F_DUPFD_CLOEXEC, 0), r.rootKey};
  }
  if (database) {
    OpenDatabases().push_back({name, sqlite3_filename_journal(name), sqlite3_filename_wal(name),
                               ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0), r.known, r.key, r.folderName,
                               RootKeyOf(r.fd, r.folderName, r.key), {st.st_dev, st.st_ino}});
    f->opened = new std::list<TOpenDatabase>::iterator(std::prev(OpenDatabases().end()));
  }
  f->base.pMethods = &kFileMethods;
  return rc;
}

int BaseDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  TResolved r;
  Resolve(name, false, r);
  // SQLite deletes its journals, a log it finds empty, the super-journals of
  // its commits, and the super-journal of a commit it has rolled back.
  const bool deletable = r.kind == TNameKind::Journal || r.kind == TNameKind::Log ||
                         r.kind == TNameKind::OwnSuper || (r.kind == TNameKind::Recorded && r.super);
  if (!deletable) {
    RefuseForeign(name);
    return SQLITE_IOERR_DELETE;
  }
  if (r.standIn) return SQLITE_OK;  // nothing of this base to delete
  if (!r.Ok()) return SQLITE_IOERR_DELETE;
  if (FileHook()) FileHook()(TBaseFileStep::Delete, r.Shown(name).c_str());
  const bool gone = ::unlinkat(r.fd, r.leaf.c_str(), 0) == 0 || errno == ENOENT;
  if (r.kind == TNameKind::OwnSuper) {
    std::lock_guard lock(g_knownMutex);
    if (const auto own = OwnSupers().find(name); own != OwnSupers().end()) {
      ::close(own->second.folderFd);
      OwnSupers().erase(own);
    }
  }
  if (!gone) return SQLITE_IOERR_DELETE;
  if (syncFolder && r.flushable && ::fsync(r.fd) != 0) return SQLITE_IOERR_DIR_FSYNC;
  return SQLITE_OK;
}

int BaseAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  *out = 0;
  TResolved r;
  Resolve(name, false, r);
  if (r.kind == TNameKind::Foreign || r.kind == TNameKind::System) {
    RefuseForeign(name);
    return SQLITE_IOERR_ACCESS;
  }
  if (r.standIn) {
    *out = 1;
    return SQLITE_OK;
  }
  // The journal at that name is the new file's, never this connection's.
  if (!r.replaced.empty()) return SQLITE_OK;
  if (r.absent || !r.Ok()) return SQLITE_OK;  // no such folder in the base: nothing there
  if (FileHook()) FileHook()(TBaseFileStep::Look, r.Shown(name).c_str());
  struct stat st {};
  if (::fstatat(r.fd, r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return SQLITE_OK;
  // Something that is no file at a journal's name would be taken for a hot
  // journal, and opening it for reading would wait for ever.
  if (!S_ISREG(st.st_mode)) {
    Refuse(r.Shown(name), KindOf(st.st_mode));
    return SQLITE_IOERR_ACCESS;
  }
  // A second name of another file is refused before any rollback begins.
  if (r.known && st.st_nlink > 1) {
    Refuse(r.Shown(name), "has more than one name (a hard link)");
    return SQLITE_IOERR_ACCESS;
  }
  if (r.kind == TNameKind::Log && st.st_size > 0) {
    Refuse(r.Shown(name), "is a write-ahead log, which the suite never makes");
    return SQLITE_IOERR_ACCESS;
  }
  if (flags == SQLITE_ACCESS_EXISTS)
    *out = st.st_size > 0;
  else
    *out = ::faccessat(r.fd, r.leaf.c_str(), flags == SQLITE_ACCESS_READWRITE ? R_OK | W_OK : R_OK, 0) == 0;
  return SQLITE_OK;
}

// A database's name is kept as it is: resolving it again would follow
// whatever link stands in an opened folder's place now. Only plain absolute
// names reach the layer (SqliteFileName makes them so).
int BaseFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const std::string whole(name ? name : "");
  if (!IsPlainAbsolute(whole)) {
    t_refused = Printable(name) + " is no file of the base";
    return SQLITE_CANTOPEN;
  }
  if (int(whole.size()) + 1 > size) return SQLITE_CANTOPEN;
  memcpy(out, whole.c_str(), whole.size() + 1);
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
  // (its name written plainly: the layer takes no "." or ".." in a name).
  if (!file.startsWith(QLatin1String(kProcFd)))
    return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(QDir::cleanPath(file), "/")) + uriTail;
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
  const char* root = g_earlierVersionForTesting.load() ? kEarlierVirtualRoot : kVirtualRoot;
  const QString path = QLatin1String(root) + QString::number(quint64(key.first)) + QLatin1Char('.') +
                       QString::number(quint64(key.second)) + QLatin1Char('/') +
                       QString::fromLocal8Bit(folderName.c_str()) + QLatin1Char('/') + leaf;
  return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + uriTail;
}

int LastSystemError(QSqlDatabase db) {
  sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr;
  return sqlite ? sqlite3_system_errno(sqlite) : 0;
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

TEarlierVersionForTesting::TEarlierVersionForTesting() { g_earlierVersionForTesting = true; }
TEarlierVersionForTesting::~TEarlierVersionForTesting() { g_earlierVersionForTesting = false; }

TForeignTriggersAllowedForTesting::TForeignTriggersAllowedForTesting() { g_foreignTriggersAllowed = true; }
TForeignTriggersAllowedForTesting::~TForeignTriggersAllowedForTesting() { g_foreignTriggersAllowed = false; }

bool AllowLongStatements(QSqlDatabase db) {
  sqlite3* sqlite = HandleOf(db);
  if (!sqlite) return false;
  sqlite3_progress_handler(sqlite, kStepsPerCheck, OnProgress, &g_longWork);
  return true;
}

QStringList SchemasBeingWritten(QSqlDatabase db) {
  QStringList writing;
  sqlite3* sqlite = HandleOf(db);
  if (!sqlite) return writing;
  for (int i = 0; const char* name = sqlite3_db_name(sqlite, i); ++i)
    if (sqlite3_txn_state(sqlite, name) == SQLITE_TXN_WRITE) writing << QString::fromUtf8(name);
  return writing;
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

namespace {
// Qt's list of connections is one for the process, under a lock of Qt's own
// that the race detector cannot see (Qt is not built for it): two threads
// adding or removing connections at once (a copy's check on its thread, the
// interface thread's own) look to it like a race inside that lock. Every
// change and look-up of the list goes through this lock, which it sees.
std::mutex g_connectionsMutex;
}  // namespace

QSqlDatabase AddSqliteConnection(const QString& connectionName) {
  const std::lock_guard lock(g_connectionsMutex);
  return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
}

QSqlDatabase SqliteConnection(const QString& connectionName) {
  const std::lock_guard lock(g_connectionsMutex);
  return QSqlDatabase::database(connectionName, false);
}

void RemoveSqliteConnection(const QString& connectionName) {
  const std::lock_guard lock(g_connectionsMutex);
  if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
}

namespace {
thread_local TBaseBusyWait* t_busyWait = nullptr;
std::atomic<int> g_interfaceWaitMs{kInterfaceBaseWaitMs};

// The pauses between two looks at a held base, as SQLite's own busy timeout
// takes them: the sum of the nominal pauses decides, so the looks one bound
// allows are the same on a busy machine (each pause only lasts longer).
constexpr int kHeldPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
constexpr int kHeldPauseCount = int(std::size(kHeldPausesMs));

bool OnInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The interface thread found the base held in the action under way: its
// further statements do not wait again. Only that thread reads or writes
// these; the event loop's level the action ran at.
bool g_heldThisAction = false;
int g_baseLongWorks = 0;  // TBaseLongWork objects alive on the interface thread
int g_heldAtLevel = 0;
int g_heldActions = 0;
std::atomic<int> g_heldLooks{0}, g_heldStatements{0}, g_otherLooks{0};

// The action is over once the interface thread is back in the loop it came
// from, not in a box the action opened (a loop within it).
void ForgetHeldOnceBackInTheLoop(int delayMs = 0) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QTimer::singleShot(delayMs, app, [] {
    if (!g_heldThisAction) return;
    if (QThread::currentThread()->loopLevel() > g_heldAtLevel) {
      ForgetHeldOnceBackInTheLoop(50);
      return;
    }
    g_heldThisAction = false;
  });
}

// It is over as well at the user's next click or key anywhere but in a
// message box: in a modal window the action opened (a list, a form, which
// keeps the loop within the action's until it closes), what the user does
// is an action of its own, which tries the base again and is said again.
// Answering a box the action put up is still the action.
class TUserActsAgain : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
        if (g_heldThisAction && receiver->isWidgetType() &&
            !dynamic_cast<TMessageBox*>(static_cast<QWidget*>(receiver)->window()))
          g_heldThisAction = false;
        break;
      default:
        break;
    }
    return false;
  }
};

void WatchForTheUsersNextAction() {
  static QPointer<TUserActsAgain> watch;
  QCoreApplication* app = QCoreApplication::instance();
  if (watch || !qobject_cast<QApplication*>(app)) return;
  watch = new TUserActsAgain;
  watch->setParent(app);
  app->installEventFilter(watch);
}

// The busy handler of every connection: SQLite calls it each time it finds
// the file held, `looks` being how many times it did for this lock.
int WaitForHeldBase(void*, int looks) {
  const bool ui = OnInterfaceThread();
  if (ui) {
    ++g_heldLooks;
    if (looks == 0) ++g_heldStatements;
    if (g_heldThisAction && g_baseLongWorks == 0) return 0;
  } else {
    ++g_otherLooks;
  }
  const int bound = ui && g_baseLongWorks == 0 ? g_interfaceWaitMs.load() : kBusyTimeoutMs;
  int before = 0;
  for (int i = 0; i < std::min(looks, kHeldPauseCount); ++i) before += kHeldPausesMs[i];
  if (looks > kHeldPauseCount) before += (looks - kHeldPauseCount) * kHeldPausesMs[kHeldPauseCount - 1];
  const int pause = std::min(kHeldPausesMs[std::min(looks, kHeldPauseCount - 1)], bound - before);
  if (pause <= 0) {
    if (ui && g_baseLongWorks == 0) NoteBaseFoundHeld();
    return 0;
  }
  sqlite3_sleep(pause);
  return 1;
}

void WaitAsTheThreadDoes(sqlite3* sqlite) { sqlite3_busy_handler(sqlite, WaitForHeldBase, nullptr); }
}  // namespace

void SetInterfaceThreadBaseWaitMs(int ms) { g_interfaceWaitMs = ms > 0 ? ms : kInterfaceBaseWaitMs; }

int ThisThreadBaseWaitMs() {
  return OnInterfaceThread() && g_baseLongWorks == 0 ? g_interfaceWaitMs.load() : kBusyTimeoutMs;
}

bool BaseFoundHeldInThisAction() { return OnInterfaceThread() && g_heldThisAction; }

int BaseHeldActionCount() { return g_heldActions; }

void TakeBaseWaitRule(QSqlDatabase db) {
  if (sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr) WaitAsTheThreadDoes(sqlite);
}

TBaseLongWork::TBaseLongWork() {
  if (OnInterfaceThread()) ++g_baseLongWorks;
}

TBaseLongWork::~TBaseLongWork() {
  if (OnInterfaceThread() && g_baseLongWorks > 0) --g_baseLongWorks;
}

void NoteBaseFoundHeld() {
  if (!OnInterfaceThread() || g_heldThisAction) return;
  g_heldThisAction = true;
  ++g_heldActions;
  g_heldAtLevel = QThread::currentThread()->loopLevel();
  ForgetHeldOnceBackInTheLoop();
  WatchForTheUsersNextAction();
}

void ForgetBaseFoundHeld() {
  if (OnInterfaceThread()) g_heldThisAction = false;
}

TBaseHeldLooks BaseHeldLooksForTesting() { return {g_heldStatements.load(), g_heldLooks.load(), g_otherLooks.load()}; }

void ResetBaseHeldLooksForTesting() {
  g_heldStatements = 0;
  g_heldLooks = 0;
  g_otherLooks = 0;
  ForgetBaseFoundHeld();
}

int BaseHeldLooksWithin(int ms) {
  int looks = 0;
  for (int waited = 0; waited < ms; ++looks) waited += kHeldPausesMs[std::min(looks, kHeldPauseCount - 1)];
  return looks + 1;  // the last look gives up
}

bool BaseHeldError(const QSqlError& error) {
  bool number = false;
  const int code = error.nativeErrorCode().toInt(&number) & 0xff;
  return number && (code == 5 || code == 6);  // busy, locked
}

int AskBaseBusyWait(void* wait, int) { return static_cast<TBaseBusyWait*>(wait)->again_() ? 1 : 0; }

TBaseBusyWait::TBaseBusyWait(std::function<bool()> again) : again_(std::move(again)), outer_(t_busyWait) {
  if (!outer_) t_busyWait = this;
}

TBaseBusyWait::~TBaseBusyWait() {
  if (outer_) return;
  t_busyWait = nullptr;
  for (const QString& name : std::as_const(covered_)) {
    QSqlDatabase db = SqliteConnection(name);
    if (sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr) WaitAsTheThreadDoes(sqlite);
  }
}

TBaseBusyWait* TBaseBusyWait::Current() { return t_busyWait; }

void TBaseBusyWait::Cover(QSqlDatabase db) {
  if (outer_) {
    outer_->Cover(db);
    return;
  }
  sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr;
  if (!sqlite) return;
  sqlite3_busy_handler(sqlite, AskBaseBusyWait, this);
  if (!covered_.contains(db.connectionName())) covered_ << db.connectionName();
}

bool DatabaseStillAtName(QSqlDatabase db, const QString& path) {
  sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr;
  if (!sqlite) return true;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(sqlite, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      file->pMethods != &kFileMethods || Wrap(file)->pathFd < 0)
    return true;
  struct stat open {}, named {};
  if (::fstat(Wrap(file)->pathFd, &open) != 0) return true;
  if (::stat(QFile::encodeName(path).constData(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool ConnectionIdle(QSqlDatabase db) {
  sqlite3* sqlite = db.isOpen() ? HandleOf(db) : nullptr;
  if (!sqlite) return true;
  if (!sqlite3_get_autocommit(sqlite)) return false;
  for (sqlite3_stmt* statement = sqlite3_next_stmt(sqlite, nullptr); statement;
       statement = sqlite3_next_stmt(sqlite, statement))
    if (sqlite3_stmt_busy(statement)) return false;
  return true;
}

QSqlDatabase OpenVocarDatabase(const QString& file, const QString& connectionName, OpenMode mode,
                               QString* error) {
  CloseVocarDatabase(connectionName);
  TakeBaseRefusal();  // one an earlier statement left is not this open's cause
  QString why;
  // Whatever stands at the name goes on to SQLite, which opens nothing but
  // a regular file and names anything else in its refusal.
  struct stat st {};
  if (mode == OpenMode::ExistingOnly && ::lstat(QFile::encodeName(file).constData(), &st) != 0) {
    why = QStringLiteral("missing database file ") + file;
  } else {
    QSqlDatabase db = AddSqliteConnection(connectionName);
    db.setDatabaseName(SqliteFileName(file));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(ThisThreadBaseWaitMs()));
    if (!db.open()) {
      why = db.lastError().text();
    } else {
      if (sqlite3* sqlite = HandleOf(db)) WaitAsTheThreadDoes(sqlite);
      // Its first statements read the file: a task's wait covers them too.
      if (t_busyWait) t_busyWait->Cover(db);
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
  if (why.isEmpty()) return SqliteConnection(connectionName);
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
  if (QSqlDatabase db = SqliteConnection(connectionName); db.isValid()) db.close();
  RemoveSqliteConnection(connectionName);
  ReleaseHandedNames();
  QMutexLocker lock(&g_heldFoldersMutex);
  HeldFolders().remove(connectionName);
}

}  // namespace vocaris
