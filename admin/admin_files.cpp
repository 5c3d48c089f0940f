#include "admin/admin_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <system_error>

#include "admin/admin_messages.h"
#include "admin/admin_working.h"
#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "foundation/text_codec.h"
#include "platform/base_folder.h"
#include "platform/save_file.h"

namespace vocaris {

namespace {

std::function<bool(TAdminFileOp, const QString&)> g_adminFileFault;

bool AdminFileFails(TAdminFileOp op, const QString& path) { return g_adminFileFault && g_adminFileFault(op, path); }

}  // namespace

bool AdminFaultInjected(TAdminFileOp op, const QString& target) { return AdminFileFails(op, target); }

void SetAdminFileFaultForTesting(std::function<bool(TAdminFileOp, const QString&)> fault) {
  g_adminFileFault = std::move(fault);
}


namespace {

// One buffer for every copy and check of the program (two halves of it when
// two files are compared), kept from one call to the next. Interface thread
// only: the copies run there.
constexpr std::size_t kAdminChunk = 1 << 20;
char* AdminBuffer() {
  static std::unique_ptr<char[]> buffer(new char[2 * kAdminChunk]);
  return buffer.get();
}

// Tests: told before each piece of a copy's source is read.
std::function<void(qint64)> g_sourceReadHook;
void SourceRead(qint64 offset) {
  if (g_sourceReadHook) g_sourceReadHook(offset);
}

// A file descriptor closed on every way out.
struct TAdminFd {
  int fd = -1;
  explicit TAdminFd(int f) : fd(f) {}
  ~TAdminFd() {
    if (fd >= 0) ::close(fd);
  }
  TAdminFd(const TAdminFd&) = delete;
  TAdminFd& operator=(const TAdminFd&) = delete;
  bool Close() {
    const int f = fd;
    fd = -1;
    return ::close(f) == 0;
  }
};

// Up to n bytes at the file's position; fewer only at its end. -1 on error.
ssize_t AdminReadFull(int fd, char* to, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, to + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// The same at an offset, the file's position left alone.
ssize_t AdminReadAt(int fd, char* to, std::size_t n, qint64 offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, to + got, n - got, off_t(offset + qint64(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool AdminWriteFull(int fd, const char* from, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, from, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    from += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool AdminWriteAt(int fd, const char* from, std::size_t n, qint64 offset) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, from, n, off_t(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    from += w;
    offset += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Both open files from their start, byte for byte. With `shown` (the
// source's name), `a` is a copy's source: its reads are reported.
bool AdminSameBytes(int a, int b, const QString* shown = nullptr, qint64 total = 0) {
  if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
  char* x = AdminBuffer();
  char* y = x + kAdminChunk;
  qint64 done = 0;
  for (;;) {
    if (shown) SourceRead(done);
    const ssize_t n = AdminReadFull(a, x, kAdminChunk);
    const ssize_t m = AdminReadFull(b, y, kAdminChunk);
    if (n < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
    done += n;
    if (shown) AdminProgress(TAdminStep::Compare, *shown, done, total);
  }
}

// The first `total` bytes of `from` (its size when its state was looked at:
// what a writer adds after is another state) into `to` (both open, `to`
// empty): by the kernel where it can, else through the buffer; a piece at a
// time, each reported.
bool AdminCopyBytes(int from, int to, const QString& shown, qint64 total) {
  constexpr std::size_t kPiece = 2 * kAdminChunk;
  bool kernel = true;
  char* buffer = AdminBuffer();
  qint64 done = 0;
  while (done < total) {
    SourceRead(done);
    const std::size_t want = std::size_t(std::min<qint64>(kPiece, total - done));
    // The kernel may copy less than asked at a time.
    std::size_t piece = 0;
    while (piece < want) {
      ssize_t n = -1;
      if (kernel) {
        n = ::copy_file_range(from, nullptr, to, nullptr, want - piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
          kernel = false;  // not between these two files: copy what is left by hand
          continue;
        }
      } else {
        n = AdminReadFull(from, buffer, want - piece);
        if (n < 0) return false;
        if (n > 0 && !AdminWriteFull(to, buffer, static_cast<std::size_t>(n))) return false;
      }
      if (n == 0) break;
      piece += std::size_t(n);
    }
    if (piece == 0) return true;  // shorter than it was: the compare says so
    done += qint64(piece);
    AdminProgress(TAdminStep::Copy, shown, done, total);
  }
  return true;
}

}  // namespace

namespace {

QStringList g_guardedBases;
QString g_linkRefused;
// A folder met where the last write was to put a file.
QString g_folderInWay;
// The system's reason and the target of the last failed copy (0: none known).
int g_copyError = 0;
QString g_copyTarget;

// The guarded base holding `clean` (an absolute, clean path) strictly
// inside it, and the rest of the path below it; empty when none does.
QString GuardedBaseOf(const QString& clean, QString* rel) {
  QString best;
  for (const QString& base : g_guardedBases) {
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (clean.startsWith(prefix) && clean.size() > prefix.size() && base.size() > best.size()) {
      best = base;
      *rel = clean.mid(prefix.size());
    }
  }
  return best;
}

// The path of the first entry of `rel` (folders below the opened base root
// `root`, at `base`) that is not a real folder: a link met on the way, or
// the whole of `rel` when every step is a folder.
QString FirstLinkOnTheWay(const TBaseFolder& root, const QString& base, const QString& rel) {
  QString walked;
  for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
    const auto st = root.Stat(walked);
    if (!st || !S_ISDIR(st->st_mode)) break;
  }
  return base + QLatin1Char('/') + walked;
}

// Where an entry lives: its folder, opened, and its name in it. Inside a
// guarded base the folder is reached from the base's root without following
// a link at any level; elsewhere as the path says.
class TAdminPlace {
public:
  explicit TAdminPlace(const QString& path) : path_(AdminCleanFolder(path)) {
    const QFileInfo info(path_);
    leaf_ = QFile::encodeName(info.fileName());
    if (leaf_.isEmpty() || leaf_ == "." || leaf_ == "..") {
      error_ = EINVAL;
      return;
    }
    QString rel;
    const QString base = GuardedBaseOf(path_, &rel);
    if (!base.isEmpty()) {
      inBase_ = true;
      TBaseFolder root = TBaseFolder::Open(base);
      if (!root.IsOpen()) {
        Refused(root.LastError(), base);
        return;
      }
      const int cut = rel.lastIndexOf(QLatin1Char('/'));
      if (cut < 0) {
        folder_ = std::move(root);
      } else {
        folder_ = root.Sub(rel.left(cut));
        if (!folder_.IsOpen()) {
          const int error = root.LastError();
          Refused(error, error == ELOOP || error == ENOTDIR ? FirstLinkOnTheWay(root, base, rel.left(cut)) : info.path());
        }
      }
      return;
    }
    // Elsewhere (a place of backups, the administration's data folder in an
    // account's home) the folder is walked as SaveFileWhole walks it: in a
    // folder another account may change, no link is followed, the entry's
    // own name included.
    QByteArray leaf;
    plain_ = OpenFolderOfFile(path_, &leaf);
    if (plain_ < 0) {
      error_ = errno;
      if (error_ == ELOOP) Refused(error_, info.path());
      return;
    }
    guarded_ = OthersMayChange(plain_);
  }
  ~TAdminPlace() {
    if (plain_ >= 0) ::close(plain_);
  }
  TAdminPlace(const TAdminPlace&) = delete;
  TAdminPlace& operator=(const TAdminPlace&) = delete;

  bool Ok() const { return Dir() >= 0; }
  int Dir() const { return inBase_ ? folder_.Fd() : plain_; }
  bool InBase() const { return inBase_; }
  const TBaseFolder& Folder() const { return folder_; }
  TBaseFolder TakeFolder() { return std::move(folder_); }
  const char* Leaf() const { return leaf_.constData(); }
  QByteArray LeafWith(const char* suffix) const { return leaf_ + suffix; }
  const QString& Path() const { return path_; }
  int Error() const { return error_; }
  // The entry's status, never through a link at its name; false when none.
  bool Stat(struct stat& st) const { return Ok() && ::fstatat(Dir(), Leaf(), &st, AT_SYMLINK_NOFOLLOW) == 0; }
  // Opens the entry (a regular file only): inside a base never through a
  // link; -1 otherwise.
  int OpenFile(int flags) const {
    if (!Ok()) return -1;
    int fd;
    do fd = ::openat(Dir(), Leaf(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (inBase_ || guarded_ ? O_NOFOLLOW : 0));
    while (fd < 0 && errno == EINTR);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      if (inBase_) Refused(ELOOP, path_);
      errno = EINVAL;
      return -1;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd < 0 && inBase_ && errno == ELOOP) Refused(ELOOP, path_);
    return fd;
  }
  // Inside a base, what the program makes gets the base's sharing.
  void Share(int fd, bool folder) const {
    if (inBase_) ShareOpenedEntry(fd, folder_.Fd(), folder_.Group(), folder);
  }
  // Notes a link met inside the base, for the message.
  void Refused(int error, const QString& where) const {
    error_ = error;
    if (error == ELOOP || error == ENOTDIR) g_linkRefused = where;
  }

private:
  QString path_;
  QByteArray leaf_;
  bool inBase_ = false;
  // Outside a base: the folder is one another account may change.
  bool guarded_ = false;
  TBaseFolder folder_;
  int plain_ = -1;
  mutable int error_ = 0;
};

bool IsLink(const struct stat& st) { return S_ISLNK(st.st_mode); }

}  // namespace

void AdminGuardBase(const QString& base) {
  const QString clean = AdminCleanFolder(base);
  if (clean.isEmpty() || clean == QLatin1String("/") || g_guardedBases.contains(clean)) return;
  g_guardedBases.append(clean);
}

bool AdminInGuardedBase(const QString& path) {
  QString rel;
  return !GuardedBaseOf(AdminCleanFolder(path), &rel).isEmpty();
}

QString AdminLinkRefused() { return g_linkRefused; }

QString AdminEntryInWay() { return g_linkRefused.isEmpty() ? g_folderInWay : g_linkRefused; }

void AdminNoteLinkRefused(const QString& link) { g_linkRefused = link; }

bool AdminLinkOnTheWay(const QString& folder) {
  g_linkRefused.clear();
  QString rel;
  const QString base = GuardedBaseOf(AdminCleanFolder(folder), &rel);
  if (base.isEmpty()) return false;
  const TBaseFolder root = TBaseFolder::Open(base);
  if (!root.IsOpen() || root.Sub(rel).IsOpen()) return false;
  if (root.LastError() != ELOOP && root.LastError() != ENOTDIR) return false;
  g_linkRefused = FirstLinkOnTheWay(root, base, rel);
  return true;
}

QString AdminLinkMetText(const QString& link) {
  // Said as it is found now: a file's name in the base may hold a link or a
  // FIFO, a folder's a link; either is refused, never opened nor followed.
  struct stat st {};
  const bool seen = ::lstat(QFile::encodeName(link).constData(), &st) == 0;
  const QString shown = QDir::toNativeSeparators(link);
  if (seen && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    return AdminText("%1 n'est pas un fichier ordinaire (un tube, un périphérique…) : il n'est jamais ouvert.",
                     "%1 is not a regular file (a pipe, a device…): it is never opened.")
        .arg(shown);
  if (seen && S_ISLNK(st.st_mode) && !QFileInfo(link).isDir())
    return AdminText("%1 n'est pas un fichier de la base mais un lien : il n'est jamais suivi.",
                     "%1 is not a file of the database but a link: it is never followed.")
        .arg(shown);
  return AdminText("%1 n'est pas un dossier de la base mais un lien : il n'est jamais suivi.",
                   "%1 is not a folder of the database but a link: it is never followed.")
      .arg(shown);
}

bool AdminShareFolderLike(const QString& folder, const QString& like) {
  const TBaseFolder model = TBaseFolder::Open(like);
  const TAdminPlace place(folder);
  if (!model.IsOpen() || !place.Ok()) return false;
  const int fd = ::openat(place.Dir(), place.Leaf(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ShareOpenedEntry(fd, model.Fd(), model.Group(), true);
  ::close(fd);
  return ok;
}

QString AdminDatabaseFile(const QString& file, std::vector<TBaseFolder>& keep) {
  g_linkRefused.clear();
  TBaseFolder folder;
  QString leaf;
  if (AdminInGuardedBase(file)) {
    TAdminPlace place(file);
    if (!place.Ok()) return {};
    leaf = QFile::decodeName(place.Leaf());
    folder = place.TakeFolder();
  } else {
    // A base this run has not reserved is reached the same way: through the
    // database's folder, opened without following a link at its name.
    const TBaseDatabaseFile at = BaseDatabaseAt(AdminCleanFolder(file));
    folder = TBaseFolder::Open(at.Root);
    if (!folder.IsOpen()) {
      if (folder.LastError() == ELOOP || folder.LastError() == ENOTDIR) g_linkRefused = at.Root;
      return {};
    }
    leaf = at.Rel;
  }
  const std::optional<struct stat> st = folder.Stat(leaf);
  if (!st) return {};
  if (S_ISLNK(st->st_mode)) {
    g_linkRefused = folder.PathOf(leaf);
    return {};
  }
  // Anything else that is no file (a FIFO, a folder) is named by the
  // database layer, which never opens it.
  keep.push_back(std::move(folder));
  return keep.back().FdPath(leaf);
}

bool AdminMakeFolder(const QString& folder) {
  g_linkRefused.clear();
  g_copyError = 0;
  const TAdminPlace place(folder);
  struct stat st {};
  if (place.Stat(st)) {
    if (S_ISDIR(st.st_mode)) return true;
    // A link or a file at the name: never taken for the folder.
    if (place.InBase() || IsLink(st)) place.Refused(ELOOP, place.Path());
    return false;
  }
  if (!place.Ok()) return false;
  if (AdminFileFails(TAdminFileOp::MakeFolder, folder)) return false;
  if (place.InBase()) return place.Folder().MakeFolder(QFile::decodeName(place.Leaf()));
  // Outside a base (a place of backups the administrator chose): read by
  // all, written by root alone, whatever the creation mask.
  return ::mkdirat(place.Dir(), place.Leaf(), 0755) == 0 && place.Stat(st) && S_ISDIR(st.st_mode);
}

bool AdminFilesEqual(const QString& a, const QString& b) {
  const TAdminPlace pa(a), pb(b);
  TAdminFd fa(pa.OpenFile(O_RDONLY)), fb(pb.OpenFile(O_RDONLY));
  if (fa.fd < 0 || fb.fd < 0) return false;
  struct stat sa {}, sb {};
  if (::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || sa.st_size != sb.st_size) return false;
  return AdminSameBytes(fa.fd, fb.fd);
}

namespace {

// The longest a copy holds a live database at a time, at first: a save
// waits for it and goes through. A commit between two holds starts the
// compare again; each time the hold is let last twice as long, up to a bound,
// so that a compare of a slow source ends beside saves that keep coming.
constexpr int kHoldStepMs = 3000;
constexpr int kHoldStepLongestMs = 8000;
// Where a whole compare needs more than the longest hold (a slow share), a
// commit in every gap would start it again for ever: once a commit did, the
// next pass is one hold as long as the compare needs, when that stays within
// this bound. A save waits for it once.
constexpr int kHoldWholeMs = 14000;
std::atomic<int> g_holdStepMs{kHoldStepMs};
std::atomic<int> g_holdStepLongestMs{kHoldStepLongestMs};
std::atomic<int> g_holdWholeMs{kHoldWholeMs};
// Between two holds, long enough for a save that waited to commit (SQLite's
// busy handler looks again every 100 ms at most; a save waiting to commit
// keeps new readers out until it has).
constexpr int kHoldGapMs = 120;
// A save waits for the longest hold, a piece of the compare read past its
// bound (a second on a slow share) and a gap at most: under half its busy
// timeout, so that a slow save of its own still goes through.
static_assert(kHoldStepLongestMs + 1000 + kHoldGapMs < kBusyTimeoutMs / 2);
// The one long hold leaves a save waiting for it a fifth of its busy timeout
// for its own statements.
static_assert(kHoldWholeMs + 1000 + kHoldGapMs <= kBusyTimeoutMs * 4 / 5);
// Passes of the compare under holds that a commit may start again before the
// copy gives up and says the base was being written.
constexpr int kHoldPasses = 6;
// Longest single hold of a live database since it was last asked, in
// milliseconds, and the most passes one copy's compare took.
std::atomic<qint64> g_longestHoldMs{0};
std::atomic<int> g_mostPasses{0};
// Holds of a live database taken since last asked.
std::atomic<int> g_holds{0};
// Waits for the shared lock given up since last asked (another program kept
// it the busy timeout), and the most pieces of the compare one hold read.
std::atomic<int> g_holdsRefused{0};
std::atomic<int> g_mostPiecesInAHold{0};
// What one compare of the last copy given up for commits needed, when that
// was more than the longest hold allowed (0 otherwise).
qint64 g_copyNeededMs = 0;
// How often a hold asks for the shared lock again while another program
// keeps it from being taken, so that the window says it waits.
constexpr int kHoldRetryMs = 100;

// SQLite's shared lock on a live database, taken through the database layer
// as any program of the suite takes it to read: while it is held no program
// commits to the file, so its bytes are one state of the database. The
// connection stays open from Open to Close; the lock is held from each Take
// to its Release only. The lock is the process's own (POSIX record locks),
// which the system drops when any descriptor of the file closes: the copy's
// own descriptor of the source is closed only after Close.
class TDatabaseReadHold {
public:
  ~TDatabaseReadHold() { Close(); }
  // False when a program kept the file for longer than the busy timeout;
  // a file SQLite does not read as a database holds nothing and is copied
  // as it stands (the check says what it is).
  bool Open(const QString& file) {
    static std::atomic<int> count{0};
    const QString link = AdminLinkRefused();
    const QString name = AdminDatabaseFile(file, keep_);
    AdminNoteLinkRefused(link);
    shown_ = QFileInfo(file).fileName();
    if (name.isEmpty()) return true;
    connection_ = QStringLiteral("admin_copy_hold_%1").arg(count.fetch_add(1));
    QString error;
    db_ = OpenVocarDatabase(name, connection_, OpenMode::ExistingOnly, &error);
    if (db_.isOpen()) {
      // Take waits by itself, a little at a time, saying so meanwhile.
      QSqlQuery(db_).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kHoldRetryMs));
      return true;
    }
    db_ = QSqlDatabase();
    connection_.clear();
    keep_.clear();
    return !HeldByAnotherProgram(error);
  }
  // False when another program kept the file from being read for the busy
  // timeout; the note over the window says the wait once it lasts.
  bool Take() {
    if (connection_.isEmpty() || held_) return true;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      QSqlQuery q(db_);
      if (q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) &&
          q.next()) {
        held_ = true;
        ++g_holds;
        since_.start();
        return true;
      }
      const QString why = q.lastError().text();
      q.finish();
      q.exec(QStringLiteral("ROLLBACK"));
      if (!HeldByAnotherProgram(why)) return true;
      if (waited.elapsed() >= kBusyTimeoutMs) {
        ++g_holdsRefused;
        return false;
      }
      // A save's commit between two holds is no wait worth a word.
      if (waited.elapsed() >= 1000) AdminProgress(TAdminStep::Wait, shown_);
    }
  }
  void Release() {
    if (!held_) return;
    {
      QSqlQuery q(db_);
      q.exec(QStringLiteral("ROLLBACK"));
    }
    held_ = false;
    g_longestHoldMs = std::max(g_longestHoldMs.load(), since_.elapsed());
  }
  // How long the lock has been held (0 when it is not).
  qint64 HeldMs() const { return held_ ? since_.elapsed() : 0; }
  void Close() {
    if (connection_.isEmpty()) return;
    Release();
    db_ = QSqlDatabase();
    CloseVocarDatabase(connection_);
    connection_.clear();
    keep_.clear();
  }

private:
  std::vector<TBaseFolder> keep_;
  QString connection_;
  QString shown_;
  QSqlDatabase db_;
  bool held_ = false;
  QElapsedTimer since_;
};

// What tells one committed state of a database file from the next, looked
// at under the shared lock: SQLite's change counter in its header (every
// commit in a rollback journal's mode changes it), the file's size, and
// which file the descriptor and the name are. The file's time is left out:
// a write a program spilled and rolled back changes it (or, where times are
// whole seconds, may not), and leaves the file as the same committed state.
struct TDatabaseStamp {
  quint32 counter = 0;
  struct stat file {};
  dev_t namedDevice = 0;
  ino_t namedInode = 0;
  bool operator==(const TDatabaseStamp& o) const {
    return counter == o.counter && file.st_size == o.file.st_size && file.st_dev == o.file.st_dev &&
           file.st_ino == o.file.st_ino && namedDevice == o.namedDevice && namedInode == o.namedInode;
  }
  bool operator!=(const TDatabaseStamp& o) const { return !(*this == o); }
};

std::optional<TDatabaseStamp> StampOf(int fd, const TAdminPlace& place) {
  TDatabaseStamp stamp;
  if (::fstat(fd, &stamp.file) != 0) return std::nullopt;
  unsigned char header[4] = {0, 0, 0, 0};
  if (stamp.file.st_size >= 28 && AdminReadAt(fd, reinterpret_cast<char*>(header), 4, 24) != 4) return std::nullopt;
  stamp.counter = quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | quint32(header[3]);
  // The name may lead elsewhere now (a file renamed over it): then this is
  // another state, whatever the descriptor reads.
  struct stat named {};
  if (place.Stat(named)) {
    stamp.namedDevice = named.st_dev;
    stamp.namedInode = named.st_ino;
  }
  return stamp;
}

// Busy: commits came between the holds of every pass; Held: another
// program kept the lock for the busy timeout.
enum class TCopyUpdate { Done, Busy, Held, Failed };

// Brings `copy` (a copy of `in` taken with no lock held) to one committed
// state of the source: compared piece by piece, and mended where it differs,
// under holds of the live database let go between them so that waiting
// saves commit. A pass whose holds all see the same state of the source
// leaves the copy equal to that state: no commit came between them, and no
// program writes the file while one is held (a write spilled before a
// rollback included). A commit between two holds starts the pass again (the
// copy is mostly right by then, so it mostly reads), with holds twice as
// long, up to their bound; where the whole compare needs longer than that
// bound but no longer than the bound of one long hold, the next pass is that
// one hold. Gives up (Busy) after a few passes, or at the first commit
// once the pace shows that no hold allowed could take a whole compare, with
// what a compare needs noted then (AdminCopyNeededMs).
TCopyUpdate UpdateCopyInSteps(TDatabaseReadHold& hold, int in, int copy, const TAdminPlace& source,
                              const QString& shown, TDatabaseStamp* state) {
  char* x = AdminBuffer();
  char* y = x + kAdminChunk;
  int passes = 1;
  int step = g_holdStepMs.load();
  // The pace of the compare under holds, for what a whole one needs.
  qint64 comparedBytes = 0, comparedMs = 0;
  qint64 neededMs = 0;
  const auto done = [&](TCopyUpdate result) {
    g_mostPasses = std::max(g_mostPasses.load(), passes);
    g_copyNeededMs = result == TCopyUpdate::Busy && neededMs > g_holdWholeMs.load() ? neededMs : 0;
    return result;
  };
  std::optional<TDatabaseStamp> seen;
  qint64 offset = 0;
  // What the note says: a compare, until a program has written meanwhile.
  TAdminStep said = TAdminStep::Compare;
  for (;;) {
    if (!hold.Take()) return done(TCopyUpdate::Held);
    const auto release = [&] { hold.Release(); };
    const std::optional<TDatabaseStamp> now = StampOf(in, source);
    if (!now) {
      release();
      return done(TCopyUpdate::Failed);
    }
    if (!seen || *now != *seen) {
      if (seen) {
        if (comparedBytes > 0) neededMs = now->file.st_size * comparedMs / comparedBytes;
        // A commit came, and the pace shows that no hold allowed lets a
        // whole compare end: more passes would only make the pupils wait.
        if (++passes > kHoldPasses || neededMs > g_holdWholeMs.load()) {
          --passes;
          release();
          return done(TCopyUpdate::Busy);
        }
        step = std::min(2 * step, std::max(step, g_holdStepLongestMs.load()));
        if (neededMs > step && neededMs <= g_holdWholeMs.load()) step = g_holdWholeMs.load();
        said = TAdminStep::Update;
      }
      seen = now;
      offset = 0;
    }
    bool whole = false;
    int pieces = 0;
    while (hold.HeldMs() < step) {
      const qint64 pieceStart = hold.HeldMs();
      if (offset < now->file.st_size) SourceRead(offset);
      const ssize_t n = AdminReadAt(in, x, kAdminChunk, offset);
      const ssize_t m = AdminReadAt(copy, y, kAdminChunk, offset);
      if (n < 0 || m < 0) {
        release();
        return done(TCopyUpdate::Failed);
      }
      if (n == 0) {
        whole = true;
        break;
      }
      if (m != n || std::memcmp(x, y, std::size_t(n)) != 0) {
        // Mended, and read back: a copy that still differs is the disk's fault.
        if (!AdminWriteAt(copy, x, std::size_t(n), offset) || AdminReadAt(copy, y, std::size_t(n), offset) != n ||
            std::memcmp(x, y, std::size_t(n)) != 0) {
          release();
          return done(TCopyUpdate::Failed);
        }
      }
      offset += n;
      g_mostPiecesInAHold = std::max(g_mostPiecesInAHold.load(), ++pieces);
      comparedBytes += n;
      comparedMs += hold.HeldMs() - pieceStart;
      AdminProgress(said, shown, offset, now->file.st_size);
    }
    if (whole) {
      struct stat st {};
      const bool sized = ::fstat(copy, &st) == 0 &&
                         (st.st_size == now->file.st_size || ::ftruncate(copy, now->file.st_size) == 0);
      release();
      if (!sized) return done(TCopyUpdate::Failed);
      *state = *now;
      return done(TCopyUpdate::Done);
    }
    release();
    AdminProgress(said, shown, offset, now->file.st_size);
    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldGapMs));
  }
}

// Waits for a copy's check while the windows draw.
bool CheckVerdict(std::future<bool>& checked, const QString& shown) {
  if (!checked.valid()) return true;
  AdminProgress(TAdminStep::Check, shown);
  AdminRunOffInterface([&checked] { checked.wait(); });
  return checked.get();
}

// What the last copy's check said of a copy that was the source's very
// bytes (a verdict on the source itself), whether the source was kept from
// the copy past the busy timeout, and whether by a hold of another program
// (its lock never let go) rather than by commits through every pass.
bool g_copyUnsound = false;
bool g_copyBusy = false;
bool g_copyHeld = false;

bool CopyVerified(const QString& from, const QString& to, const std::function<bool(const QString&)>& check,
                  bool holdSource, const QString& shownAs) {
  const TBaseLongWork longWork;  // the hold's open waits as its takes do
  g_linkRefused.clear();
  g_copyError = 0;
  g_copyTarget = to;
  g_copyUnsound = false;
  g_copyBusy = false;
  g_copyHeld = false;
  g_copyNeededMs = 0;
  const TAdminPlace source(from), target(to);
  const QString shown = shownAs.isEmpty() ? QFileInfo(from).fileName() : shownAs;
  TAdminFd in(source.OpenFile(O_RDONLY));
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0) return false;
  if (!target.Ok()) return false;
  const QByteArray part = target.LeafWith(".part");
  const QString partPath = to + QLatin1String(".part");
  ::unlinkat(target.Dir(), part.constData(), 0);
  if (AdminFileFails(TAdminFileOp::Copy, to)) return false;
  // The system's reason of the step that failed writing the copy (a full
  // disk, a refused write), for the message.
  const auto written = [](bool done) {
    if (!done && g_copyError == 0) g_copyError = errno;
    return done;
  };
  // A file copied from a read-only medium becomes writable by its owner;
  // inside a base it gets the base's sharing instead.
  TAdminFd copy(::openat(target.Dir(), part.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         (info.st_mode & 0777) | S_IRUSR | S_IWUSR));
  if (!written(copy.fd >= 0)) return false;
  target.Share(copy.fd, false);
  // Declared after `in`, so closed before `in` is.
  TDatabaseReadHold hold;
  const auto busy = [&](bool held) {
    g_copyBusy = true;
    g_copyHeld = held;
    ::unlinkat(target.Dir(), part.constData(), 0);
    return false;
  };
  // A live database is copied with no lock held, from the size of a state
  // looked at under a short hold; what the copy read may be no state at all
  // (a commit under way, a write spilled and then rolled back), whatever
  // the file's stamp says after it. So the copy is always compared with the
  // base under the shared lock and mended (UpdateCopyInSteps), and only then
  // is it one state of the base. No save waits for more than a hold.
  if (holdSource) {
    if (!hold.Open(from) || !hold.Take()) return busy(true);
    const std::optional<TDatabaseStamp> before = StampOf(in.fd, source);
    hold.Release();
    if (!before) {
      ::unlinkat(target.Dir(), part.constData(), 0);
      return false;
    }
    info = before->file;
  }
  errno = 0;
  const bool copied = written(AdminCopyBytes(in.fd, copy.fd, shown, info.st_size));
  std::future<bool> checked;
  const auto startCheck = [&] {
    if (check) checked = std::async(std::launch::async, check, partPath);
  };
  bool same = false;
  if (copied && holdSource) {
    TDatabaseStamp state;
    switch (UpdateCopyInSteps(hold, in.fd, copy.fd, source, shown, &state)) {
      case TCopyUpdate::Busy: return busy(false);
      case TCopyUpdate::Held: return busy(true);
      case TCopyUpdate::Failed: break;
      case TCopyUpdate::Done:
        same = true;
        info = state.file;
        // Checked once it is one state, while it is flushed.
        startCheck();
        break;
    }
  } else if (copied) {
    // A file no program writes: the check reads the copy while it is
    // compared and flushed, and costs no time beside them.
    startCheck();
    same = AdminSameBytes(in.fd, copy.fd, &shown, info.st_size);
  }
  // The source's time at the state copied: the copy keeps it, as a backup
  // that tells whether the base changed since needs.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  const bool flushed = same && written(::fdatasync(copy.fd) == 0);
  // The copy is one state of the base and is checked with no lock held on
  // it; the idle connection, which holds none, is closed once the check's is.
  const bool sound = CheckVerdict(checked, shown);
  hold.Close();
  g_copyUnsound = flushed && !sound;
  const bool ok = flushed && sound && ::futimens(copy.fd, times) == 0 && written(copy.Close()) &&
                  written(::renameat(target.Dir(), part.constData(), target.Dir(), target.Leaf()) == 0);
  if (!ok) ::unlinkat(target.Dir(), part.constData(), 0);
  else ::fsync(target.Dir());
  return ok;
}

}  // namespace

bool AdminCopyVerified(const QString& from, const QString& to, const std::function<bool(const QString&)>& check,
                       const QString& shownAs) {
  return CopyVerified(from, to, check, false, shownAs);
}

TDatabaseCopy AdminCopyDatabase(const QString& from, const QString& to, const std::function<bool(const QString&)>& check,
                                const QString& shownAs) {
  if (CopyVerified(from, to, check, true, shownAs)) return TDatabaseCopy::Copied;
  if (g_copyBusy) return TDatabaseCopy::BeingWritten;
  return g_copyUnsound ? TDatabaseCopy::Unsound : TDatabaseCopy::Failed;
}

void SetAdminSourceReadHookForTesting(std::function<void(qint64 offset)> hook) { g_sourceReadHook = std::move(hook); }

void SetAdminHoldStepForTesting(int milliseconds, int longestMilliseconds, int wholeMilliseconds) {
  g_holdStepMs = milliseconds > 0 ? milliseconds : kHoldStepMs;
  g_holdStepLongestMs = longestMilliseconds > 0 ? longestMilliseconds : kHoldStepLongestMs;
  g_holdWholeMs = wholeMilliseconds > 0 ? wholeMilliseconds : kHoldWholeMs;
}

qint64 AdminCopyNeededMs() { return g_copyBusy && !g_copyHeld ? g_copyNeededMs : 0; }

int AdminCopyHoldBoundMs() { return g_holdWholeMs.load(); }

qint64 AdminTakeLongestHold() { return g_longestHoldMs.exchange(0); }

int AdminTakeMostPasses() { return g_mostPasses.exchange(0); }

int AdminTakeHolds() { return g_holds.exchange(0); }

int AdminTakeHoldsRefused() { return g_holdsRefused.exchange(0); }

int AdminTakeMostPiecesInAHold() { return g_mostPiecesInAHold.exchange(0); }

bool AdminCopySourceHeld() { return g_copyBusy && g_copyHeld; }

QByteArray AdminReadStart(const QString& path, int bytes) {
  const TAdminPlace place(path);
  TAdminFd fd(place.OpenFile(O_RDONLY));
  if (fd.fd < 0) return {};
  QByteArray start(bytes, '\0');
  const ssize_t n = AdminReadAt(fd.fd, start.data(), std::size_t(bytes), 0);
  if (n < 0) return {};
  start.truncate(n);
  return start;
}

QString AdminCopyCause() {
  if (g_copyError == 0) return QString();
  const QString folder = QDir::toNativeSeparators(QFileInfo(g_copyTarget).absolutePath());
  switch (g_copyError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return AdminText("il n'y a plus de place sur le disque du dossier %1",
                       "no space is left on the disk of the folder %1")
          .arg(folder);
    case EROFS:
    case EACCES:
    case EPERM:
      return AdminText("l'écriture n'est pas permise dans le dossier %1 (%2)",
                       "writing is not allowed in the folder %1 (%2)")
          .arg(folder, QString::fromLocal8Bit(std::strerror(g_copyError)));
    default:
      return AdminText("écriture dans le dossier %1 : %2", "writing in the folder %1: %2")
          .arg(folder, QString::fromLocal8Bit(std::strerror(g_copyError)));
  }
}

QString AdminWithCopyCause(const QString& why) {
  const QString cause = AdminCopyCause();
  return cause.isEmpty() ? why : why + QLatin1Char('\r') + cause;
}

bool AdminRename(const QString& from, const QString& to) {
  g_linkRefused.clear();
  if (AdminFileFails(TAdminFileOp::Rename, to)) return false;
  const TAdminPlace source(from), target(to);
  struct stat st {};
  if (!source.Ok() || !target.Ok() || target.Stat(st)) return false;
  if (::renameat2(source.Dir(), source.Leaf(), target.Dir(), target.Leaf(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: checked just above.
  return ::renameat(source.Dir(), source.Leaf(), target.Dir(), target.Leaf()) == 0;
}

bool AdminRemoveFile(const QString& path) {
  g_linkRefused.clear();
  const TAdminPlace place(path);
  struct stat st {};
  if (!place.Stat(st)) return place.Ok() ? errno == ENOENT : place.Error() == ENOENT;
  if (AdminFileFails(TAdminFileOp::Remove, path)) return false;
  if (S_ISDIR(st.st_mode)) return false;
  // A link goes as a link.
  return ::unlinkat(place.Dir(), place.Leaf(), 0) == 0 || errno == ENOENT;
}

bool AdminRemoveFolder(const QString& folder) {
  g_linkRefused.clear();
  const TAdminPlace place(folder);
  struct stat st {};
  if (!place.Stat(st)) return place.Ok() ? errno == ENOENT : place.Error() == ENOENT;
  if (!S_ISDIR(st.st_mode)) {
    if (IsLink(st)) place.Refused(ELOOP, place.Path());
    return false;
  }
  if (AdminFileFails(TAdminFileOp::RemoveFolder, folder)) return false;
  return ::unlinkat(place.Dir(), place.Leaf(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool AdminRemoveFilesFolder(const QString& folder) {
  g_linkRefused.clear();
  const TAdminPlace place(folder);
  struct stat st {};
  if (!place.Stat(st)) return place.Ok() ? errno == ENOENT : place.Error() == ENOENT;
  if (IsLink(st)) {
    if (AdminFileFails(TAdminFileOp::Remove, folder)) return false;
    return ::unlinkat(place.Dir(), place.Leaf(), 0) == 0 || errno == ENOENT;
  }
  if (!S_ISDIR(st.st_mode)) return false;
  // The folder itself, never a link at its name (nor, in a base, above it).
  const QString leaf = QFile::decodeName(place.Leaf());
  // Outside a base, opened in the folder already reached, not by its path.
  const TBaseFolder inside = place.InBase() ? place.Folder().Sub(leaf)
                                            : TBaseFolder::Open(QStringLiteral("/proc/self/fd/%1/").arg(place.Dir()) + leaf);
  const std::optional<QStringList> names = inside.List();
  if (!names) return false;
  bool ok = true;
  for (const QString& name : *names) {
    if (inside.IsFolder(name)) continue;
    if (AdminFileFails(TAdminFileOp::Remove, place.Path() + QLatin1Char('/') + name)) {
      ok = false;
      continue;
    }
    ok = inside.Remove(name) && ok;
  }
  if (AdminFileFails(TAdminFileOp::RemoveFolder, folder)) return false;
  return (::unlinkat(place.Dir(), place.Leaf(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

bool AdminWriteFile(const QString& path, const QByteArray& content) {
  g_linkRefused.clear();
  g_folderInWay.clear();
  if (AdminFileFails(TAdminFileOp::Write, path)) return false;
  const TAdminPlace place(path);
  const bool ok = place.InBase() ? place.Ok() && place.Folder().WriteFile(QFile::decodeName(place.Leaf()), content)
                                 : SaveFileWhole(path, content);
  if (!ok && (place.InBase() ? place.Folder().LastError() : errno) == EISDIR) g_folderInWay = path;
  return ok;
}

bool AdminSameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                                std::filesystem::path(b.toStdString()), error);
  if (!error) return same;
  // One of them is missing: compare what the paths say.
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString AdminCleanFolder(const QString& folder) {
  QString clean = folder;
  clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (clean.startsWith(QLatin1String("//"))) return QLatin1String("//") + QDir::cleanPath(clean.mid(2));
  // A folder written relative (by hand in the settings, say) is taken from
  // the working folder once, here: every later step, and the restore's
  // plan, works with one absolute spelling of it.
  if (!clean.isEmpty() && QDir::isRelativePath(clean)) clean = QDir::current().absoluteFilePath(clean);
  return QDir::cleanPath(clean);
}

bool AdminFolderWithin(const QString& inner, const QString& outer) {
  const QString in = AdminCleanFolder(QFileInfo(inner).isRelative() ? QFileInfo(inner).absoluteFilePath() : inner);
  const QString out = AdminCleanFolder(QFileInfo(outer).isRelative() ? QFileInfo(outer).absoluteFilePath() : outer);
  if (out.isEmpty()) return false;
  if (in == out || AdminSameFile(in, out)) return true;
  const QString prefix = out.endsWith(QLatin1Char('/')) ? out : out + QLatin1Char('/');
  if (in.startsWith(prefix)) return true;
  // Walk up the inner folder: a link or another spelling of the outer one.
  QString parent = QFileInfo(in).absolutePath();
  while (!parent.isEmpty() && parent != QLatin1String("/") && QFileInfo::exists(parent)) {
    if (AdminSameFile(parent, out)) return true;
    const QString up = QFileInfo(parent).absolutePath();
    if (up == parent) break;
    parent = up;
  }
  return false;
}

QStringList AdminReadLines(const QString& path, bool* exists) {
  const TAdminPlace place(path);
  QFile f;
  const int fd = place.OpenFile(O_RDONLY);
  const bool open = fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  if (fd >= 0 && !open) ::close(fd);
  if (exists) *exists = open;
  if (!open) return {};
  QString text = FromWindows1252(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool AdminWriteLines(const QString& path, const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  return AdminWriteFile(path, ToWindows1252(text));
}

}  // namespace vocaris
