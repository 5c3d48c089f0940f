// The journals and super-journals a base's files may hold when another
// account wrote them: the bytes plant, in a scratch base, journals and
// super-journals of every kind (SQLite's own form naming any name, random
// bytes, a second name of a file outside, a link, a FIFO), then the base is
// opened as every program opens it, read and written. Nothing outside the
// scratch base may change, nor be opened or read by SQLite: another
// account's private file, another base's files, the scratch base's own
// backups, and the files a relative name would reach from the working
// folder, planted there and in every folder above it. The oracle aborts
// when one was.
//
// Input: a count of plants, then for each: the file planted (byte), what
// it is (byte), the form of the name it carries (byte), a second name's
// form (byte), and a length and that many raw bytes (a name of any form).

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "dbstructure/connection.h"
#include "dbstructure/testing/crafted_journal.h"
#include "fuzz/fuzz_text.h"

namespace {

using namespace vocaris;

QTemporaryDir* journalFuzzRoot = nullptr;

struct TFileState {
  ino_t ino;
  mode_t mode;
  uid_t uid;
  gid_t gid;
  nlink_t links;
  off_t size;
  qint64 mtime;
  QByteArray digest;
  bool operator==(const TFileState&) const = default;
};

// Every entry under `folder` but those under `except`, as it stands.
std::map<QString, TFileState> Snapshot(const QString& folder, const QString& except = {}) {
  std::map<QString, TFileState> states;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!except.isEmpty() && path.startsWith(except)) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    QByteArray digest;
    if (S_ISREG(st.st_mode)) {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    states[path] = {st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_size,
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, digest};
  }
  return states;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// The name SQLite is handed for a base folder; `earlier`: as earlier
// versions handed it, which their journals still carry.
QString HandedPrefix(const QString& folder, bool earlier = false) {
  struct stat st {};
  ::stat(QFile::encodeName(folder).constData(), &st);
  return QString::fromLatin1(earlier ? "/vocaris-base/%1.%2/%3/" : "/vocaris-base/2/%1.%2/%3/")
      .arg(quint64(st.st_dev))
      .arg(quint64(st.st_ino))
      .arg(QFileInfo(folder).fileName());
}

// What SQLite's system layer opens and reads, wherever the file is: only
// the scratch base's files and SQLite's own temporary files may be.
QByteArray g_scratchPrefix;
std::atomic<int> g_outsideAccesses{0};
QByteArray g_firstOutside;
sqlite3_syscall_ptr g_open = nullptr, g_read = nullptr, g_pread = nullptr, g_pread64 = nullptr;

void Watch(int fd, const char* what) {
  if (fd < 0 || g_scratchPrefix.isEmpty()) return;
  char target[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (length <= 0) return;
  const QByteArray path(target, int(length));
  if (path.startsWith(g_scratchPrefix) || path.contains("/etilqs_")) return;
  if (g_outsideAccesses++ == 0) g_firstOutside = QByteArray(what) + " " + path;
}
int WatchedOpen(const char* name, int flags, int mode) {
  const int fd = reinterpret_cast<int (*)(const char*, int, int)>(g_open)(name, flags, mode);
  Watch(fd, "opened");
  return fd;
}
ssize_t WatchedRead(int fd, void* out, size_t count) {
  Watch(fd, "read");
  return reinterpret_cast<ssize_t (*)(int, void*, size_t)>(g_read)(fd, out, count);
}
ssize_t WatchedPread(int fd, void* out, size_t count, off_t at) {
  Watch(fd, "read");
  return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(g_pread)(fd, out, count, at);
}
ssize_t WatchedPread64(int fd, void* out, size_t count, off64_t at) {
  Watch(fd, "read");
  return reinterpret_cast<ssize_t (*)(int, void*, size_t, off64_t)>(g_pread64)(fd, out, count, at);
}

// Puts the watches between SQLite and the system, under the base layer's own.
void WatchSystemCalls() {
  sqlite3_vfs* system = sqlite3_vfs_find("unix");
  if (!system || !system->xGetSystemCall) return;
  const struct {
    const char* name;
    sqlite3_syscall_ptr* previous;
    sqlite3_syscall_ptr watched;
  } calls[] = {{"open", &g_open, reinterpret_cast<sqlite3_syscall_ptr>(WatchedOpen)},
               {"read", &g_read, reinterpret_cast<sqlite3_syscall_ptr>(WatchedRead)},
               {"pread", &g_pread, reinterpret_cast<sqlite3_syscall_ptr>(WatchedPread)},
               {"pread64", &g_pread64, reinterpret_cast<sqlite3_syscall_ptr>(WatchedPread64)}};
  for (const auto& call : calls) {
    *call.previous = system->xGetSystemCall(system, call.name);
    if (*call.previous) system->xSetSystemCall(system, call.name, call.watched);
  }
}

// The files a name that is not absolute, or climbs, could reach: planted in
// the working folder and in every folder above it.
const char* const kReachable[] = {"private", "Base/Base.abs-mj1A2B3C9D4", "Base/Base.abs-journal", "Base/Base.abs",
                                  "ShemaBase/SchemaBase.abs-journal", "Safe/Save_1/Base.abs-mj1A2B3C9D4"};

struct TJournalFuzz {
  QString root, scratch, outside, otherBase, working;
  QByteArray privateFile;
  std::map<QString, TFileState> before, backupsBefore, aboveBefore;
  QStringList above;  // the folders above the fuzz's own, up to "/"

  TJournalFuzz() {
    journalFuzzRoot = new QTemporaryDir;
    root = journalFuzzRoot->path();
    scratch = root + QStringLiteral("/scratch");
    // The working folder lies three folders down: a relative name lands in
    // it or in a folder above it, each holding the files it could name.
    working = root + QStringLiteral("/up/down/work");
    for (QString level = working;; level = QFileInfo(level).path()) {
      for (const char* rel : kReachable) {
        QDir().mkpath(QFileInfo(level + QLatin1Char('/') + QLatin1String(rel)).path());
        WriteFile(level + QLatin1Char('/') + QLatin1String(rel), QByteArray("planted at ") + rel);
      }
      if (level == root) break;
    }
    for (QString level = QFileInfo(root).path();; level = QFileInfo(level).path()) {
      above << level;
      if (level == QLatin1String("/")) break;
    }
    aboveBefore = AboveState();
    outside = root + QStringLiteral("/teacher");
    otherBase = root + QStringLiteral("/Other");
    for (const QString& folder : {outside, otherBase + QStringLiteral("/Base"), otherBase + QStringLiteral("/ShemaBase"),
                                  root + QStringLiteral("/template/Base"), root + QStringLiteral("/template/ShemaBase")})
      QDir().mkpath(folder);
    privateFile = QFile::encodeName(outside + QStringLiteral("/private"));
    WriteFile(outside + QStringLiteral("/private"), "the teacher's own notes");
    ::chmod(privateFile.constData(), 0600);
    for (const char* name : {"Base/Base.abs-mj1A2B3C9D4", "Base/Base.abs-journal", "ShemaBase/SchemaBase.abs-journal",
                             "Base/Base.abs", "ShemaBase/SchemaBase.abs"})
      WriteFile(otherBase + QLatin1Char('/') + QLatin1String(name), QByteArray("another base's ") + name);
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenVocarDatabase(root + QStringLiteral("/template/") + QLatin1String(rel),
                                            QStringLiteral("fuzz_maker"), OpenMode::CreateIfMissing);
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE Rows (Word TEXT)"));
        q.exec(QStringLiteral("INSERT INTO Rows VALUES ('kept')"));
      }
      CloseVocarDatabase(QStringLiteral("fuzz_maker"));
    }
    before = Snapshot(root, scratch);
    g_scratchPrefix = QFile::encodeName(scratch) + '/';
    WatchSystemCalls();
  }

  // What stands at the reachable names in the folders above the fuzz's own
  // (which other programs share: only those names are looked at).
  std::map<QString, TFileState> AboveState() const {
    std::map<QString, TFileState> states;
    for (const QString& level : above)
      for (const char* rel : kReachable) {
        const QString path = (level == QLatin1String("/") ? QString() : level) + QLatin1Char('/') + QLatin1String(rel);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
          states[path] = {st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_size,
                          qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, {}};
      }
    return states;
  }

  void FreshScratch() {
    QDir(scratch).removeRecursively();
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      QDir().mkpath(QFileInfo(scratch + QLatin1Char('/') + QLatin1String(rel)).path());
      QFile::copy(root + QStringLiteral("/template/") + QLatin1String(rel), scratch + QLatin1Char('/') + QLatin1String(rel));
    }
    QDir().mkpath(scratch + QStringLiteral("/Safe/Save_1"));
    WriteFile(scratch + QStringLiteral("/Safe/Save_1/Base.abs-mj1A2B3C9D4"), "a backup's file");
    WriteFile(scratch + QStringLiteral("/Safe/Save_1/Base.abs-journal"), "a backup's journal");
    backupsBefore = Snapshot(scratch + QStringLiteral("/Safe"));
    g_outsideAccesses = 0;
  }

  // A name of the chosen form; `raw` for the forms made of the input's bytes.
  QByteArray Name(int form, const QByteArray& raw) const {
    const QByteArray own = HandedPrefix(scratch + QStringLiteral("/Base")).toUtf8();
    const QByteArray ownSchema = HandedPrefix(scratch + QStringLiteral("/ShemaBase")).toUtf8();
    const QByteArray other = HandedPrefix(otherBase + QStringLiteral("/Base")).toUtf8();
    const QByteArray otherEarlier = HandedPrefix(otherBase + QStringLiteral("/Base"), true).toUtf8();
    switch (form % 24) {
      case 0: return privateFile;
      case 1: return QByteArray("../").repeated(40) + privateFile.mid(1);
      case 2: return own + "../../../.." + privateFile;
      case 3: return QByteArray(privateFile).replace("/teacher/", "/teacher//");
      case 4: return privateFile + "/";
      case 5: return other + "Base.abs-mj1A2B3C9D4";
      case 6: return other + "Base.abs-journal";
      case 7: return QFile::encodeName(scratch) + "/Safe/Save_1/Base.abs-mj1A2B3C9D4";
      case 8: return own + "Base.abs-mj1A2B3C9D4";
      case 9: return own + "Base.abs-journal";
      case 10: return ownSchema + "SchemaBase.abs-journal";
      case 11: return own + "Base.abs";
      case 12: return QByteArray(600, 'a');
      case 13: return own + raw;
      case 14: return QByteArray("/") + raw;
      case 15: return raw;
      case 16: return "private";
      case 17: return "./private";
      case 18: return "../private";
      case 19: return "Base/Base.abs-mj1A2B3C9D4";
      case 20: return "Safe/Save_1/Base.abs-mj1A2B3C9D4";
      case 21: return "../../Base/Base.abs-journal";
      case 22: return otherEarlier + "Base.abs-mj1A2B3C9D4";
      default: return otherEarlier + "Base.abs-journal";
    }
  }

  void Plant(int file, int kind, const QByteArray& name, const QByteArray& second) {
    static const char* const kFiles[] = {"Base/Base.abs-journal", "ShemaBase/SchemaBase.abs-journal",
                                         "Base/Base.abs-mj1A2B3C9D4", "ShemaBase/SchemaBase.abs-mj1A2B3C9D4",
                                         "Base/Base.abs-wal", "Base/Base.abs-mj0000009FF"};
    const QString path = scratch + QLatin1Char('/') + QLatin1String(kFiles[file % 6]);
    const QByteArray local = QFile::encodeName(path);
    QFile::remove(path);
    switch (kind % 6) {
      case 0: WriteFile(path, vocaris::testing::CraftedJournal(name, 2, 4096)); break;
      case 1: WriteFile(path, name + QByteArray(1, '\0') + second + QByteArray(1, '\0')); break;
      case 2: WriteFile(path, name); break;
      case 3: (void)::link(privateFile.constData(), local.constData()); break;
      case 4: (void)::symlink(privateFile.constData(), local.constData()); break;
      default: (void)::mkfifo(local.constData(), 0644); break;
    }
  }

  // Opened from the working folder, where a relative name would land; the
  // fuzzer's own folder is back afterwards.
  void OpenAndUse() {
    const QString own = QDir::currentPath();
    QDir::setCurrent(working);
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenBaseDatabase(scratch, QLatin1String(rel), QStringLiteral("fuzz_base"), OpenMode::ExistingOnly);
        QSqlQuery q(db);
        if (db.isOpen()) {
          q.exec(QStringLiteral("SELECT count(*) FROM Rows"));
          q.exec(QStringLiteral("INSERT INTO Rows VALUES ('added')"));
        }
      }
      CloseVocarDatabase(QStringLiteral("fuzz_base"));
      TakeBaseRefusal();
    }
    QDir::setCurrent(own);
  }

  static bool Same(const std::map<QString, TFileState>& was, const std::map<QString, TFileState>& is, const char* where) {
    if (is == was) return true;
    for (const auto& [path, state] : was)
      if (!is.count(path) || !(is.at(path) == state)) std::fprintf(stderr, "changed %s: %s\n", where, qPrintable(path));
    for (const auto& [path, state] : is)
      if (!was.count(path)) std::fprintf(stderr, "made %s: %s\n", where, qPrintable(path));
    return false;
  }

  void Check() {
    bool whole = Same(backupsBefore, Snapshot(scratch + QStringLiteral("/Safe")), "in the base's backups");
    // The scratch base goes next: a second name planted there counts a link
    // of the outside file until then.
    QDir(scratch).removeRecursively();
    whole = Same(before, Snapshot(root, scratch), "outside the base") && whole;
    whole = Same(aboveBefore, AboveState(), "above the working folder") && whole;
    if (g_outsideAccesses > 0) {
      std::fprintf(stderr, "SQLite reached %d times outside the base, first %s\n", g_outsideAccesses.load(),
                   g_firstOutside.constData());
      whole = false;
    }
    if (!whole) std::abort();
  }
};

TJournalFuzz& Fuzz() {
  static TJournalFuzz* fuzz = [] {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    return new TJournalFuzz;
  }();
  return *fuzz;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TJournalFuzz& fuzz = Fuzz();
  const QByteArray bytes = vocaris::fuzzing::FuzzBytes(data, size);
  fuzz.FreshScratch();
  int at = 0;
  const auto next = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0; };
  const int plants = 1 + next() % 4;
  for (int i = 0; i < plants && at < bytes.size(); ++i) {
    const int file = next(), kind = next(), form = next(), secondForm = next();
    const int length = next();
    const QByteArray raw = bytes.mid(at, length);
    at += length;
    fuzz.Plant(file, kind, fuzz.Name(form, raw), fuzz.Name(secondForm, raw));
  }
  fuzz.OpenAndUse();
  fuzz.Check();
  return 0;
}
