#include "platform/claim_file.h"

#include "platform/base_folder.h"
#include "platform/process_identity.h"
#include "platform/save_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <dirent.h>
#include <unistd.h>

namespace vocaris {

namespace {

// The folder a claim or record lives in, opened once for the call, and the
// entry's name in it. Every member of the base's group may swap that folder
// with a link: it is opened without following one (a link there is refused,
// ELOOP), and every step acts relative to what was opened.
class TPlace {
public:
  explicit TPlace(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int cut = native.lastIndexOf('/');
    leaf_ = cut < 0 ? native : native.mid(cut + 1);
    QByteArray folder = cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : native.left(cut);
    if (leaf_.isEmpty() || leaf_ == "." || leaf_ == "..") {
      errno = EINVAL;
      return;
    }
    fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOTDIR) {
      struct stat st {};
      if (::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    }
  }
  ~TPlace() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  TPlace(const TPlace&) = delete;
  TPlace& operator=(const TPlace&) = delete;
  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const QByteArray& Leaf() const { return leaf_; }
  // A name beside the entry that no other racer, on any computer, picks.
  QByteArray UniqueBeside(const char* kind) const {
    return leaf_ + '.' + kind + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  }
  // The token that entitles its holder to remove the claim file `inode`.
  QByteArray TokenName(ino_t inode) const { return leaf_ + ".b" + QByteArray::number(qulonglong(inode)); }
  bool SameEntry(const QByteArray& name, ino_t inode, dev_t device) const {
    struct stat st {};
    return ::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == inode &&
           st.st_dev == device;
  }
  // A file made here gets the folder's sharing (its group, 0660, its default
  // access list), so that any account of the group can break it later.
  void Share(int fd) const {
    struct stat folder {};
    if (::fstat(fd_, &folder) == 0 && (folder.st_mode & S_ISGID)) ShareOpenedEntry(fd, fd_, folder.st_gid, false);
  }

private:
  int fd_ = -1;
  QByteArray leaf_;
};

// The kind of the name a claim is written under before it is linked.
constexpr const char* kClaimTemp = "n";

// The file system refuses a second name for a file (FAT and exFAT keys, some
// network and FUSE shares; or the system's protected links for a file of
// another account): not a matter of rights on the folder.
bool LinksRefused(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS ||
         error == EXDEV;
}

// Makes `name` exclusively, with `content` in it, where links are refused:
// the name appears empty for a moment, which nobody reads as held any less.
// A failed write removes what was made, while the name still stands for it.
int CreateExclusive(const TPlace& place, const QByteArray& name, const QByteArray& content,
                    std::optional<TSeenEntry>& pin) {
  const int fd = ::openat(place.Fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  place.Share(fd);
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  bool ok = statted && WriteAllBytes(fd, content);
  int error = ok ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) {
    pin = TSeenEntry::LookAt(place.Fd(), name);
    if (pin && (pin->Inode() != st.st_ino || pin->Device() != st.st_dev)) pin.reset();
    if (pin) return 0;
    error = errno ? errno : EIO;
  }
  if (statted && place.SameEntry(name, st.st_ino, st.st_dev)) ::unlinkat(place.Fd(), name.constData(), 0);
  return error ? error : EIO;
}

// Wins the break token of the claim file `seen` stands for: a second name of
// whatever stands at `name` where links exist, else a token file made
// exclusively. True with the token held; false with errno set (EEXIST: held
// by another racer).
enum class TToken { Link, File, None };
TToken TakeToken(const TPlace& place, const QByteArray& token) {
  if (::linkat(place.Fd(), place.Leaf().constData(), place.Fd(), token.constData(), 0) == 0) return TToken::Link;
  if (!LinksRefused(errno)) return TToken::None;
  const int fd = ::openat(place.Fd(), token.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return TToken::None;
  ::close(fd);
  return TToken::File;
}

// With the token held, whether the claim's name is still the claim judged:
// a link token is a second name of what stood there; a token file is not,
// so the name itself is looked at (no one else removes it while the token
// stands).
bool TokenStandsFor(TToken kind, const TPlace& place, const QByteArray& token, ino_t inode, dev_t device) {
  return kind == TToken::Link ? place.SameEntry(token, inode, device) : place.SameEntry(place.Leaf(), inode, device);
}

}  // namespace

// ---------------------------------------------------------------- seen entry

std::optional<TSeenEntry> TSeenEntry::Look(const QString& path) {
  const TPlace place(path);
  if (!place.Ok()) return std::nullopt;
  return LookAt(place.Fd(), place.Leaf());
}

std::optional<TSeenEntry> TSeenEntry::LookAt(int folder, const QByteArray& name) {
  // O_PATH: a link, a FIFO or a device is held as it is, never opened.
  const int fd = ::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  TSeenEntry seen;
  seen.fd_ = fd;
  seen.inode_ = st.st_ino;
  seen.device_ = st.st_dev;
  seen.owner_ = st.st_uid;
  seen.regular_ = S_ISREG(st.st_mode);
  // An instant, compared with other instants: no local time (and none of the
  // C library's time-zone state shared between threads) is needed.
  seen.modified_ =
      QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
  return seen;
}

TSeenEntry::TSeenEntry(TSeenEntry&& other) noexcept { *this = std::move(other); }

TSeenEntry& TSeenEntry::operator=(TSeenEntry&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    inode_ = other.inode_;
    device_ = other.device_;
    owner_ = other.owner_;
    regular_ = other.regular_;
    modified_ = other.modified_;
    other.fd_ = -1;
  }
  return *this;
}

TSeenEntry::~TSeenEntry() {
  if (fd_ >= 0) ::close(fd_);
}

// ---------------------------------------------------------------- claims

TClaimOutcome TExclusiveClaim::Take(const QString& path, const QByteArray& content) {
  Release();
  error_ = 0;
  const TPlace place(path);
  if (!place.Ok()) {
    error_ = errno ? errno : EIO;
    return TClaimOutcome::Failed;
  }
  const QByteArray temp = place.UniqueBeside(kClaimTemp);
  const int fd = ::openat(place.Fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return TClaimOutcome::Failed;
  }
  place.Share(fd);
  // Whole before it is seen: a full disk fails here, with nothing left at
  // the claim's name.
  bool ok = WriteAllBytes(fd, content);
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::optional<TSeenEntry> pin = ok ? TSeenEntry::LookAt(place.Fd(), temp) : std::nullopt;
  if (ok && !pin) error = errno;
  if (!pin) {
    ::unlinkat(place.Fd(), temp.constData(), 0);
    error_ = error ? error : EIO;
    return TClaimOutcome::Failed;
  }
  // link() never replaces: of all racers, one alone makes the name.
  const int linked = ::linkat(place.Fd(), temp.constData(), place.Fd(), place.Leaf().constData(), 0);
  error = errno;
  ::unlinkat(place.Fd(), temp.constData(), 0);
  if (linked != 0 && LinksRefused(error)) {
    // No second names here: an exclusive create is just as much one step.
    pin.reset();
    error = CreateExclusive(place, place.Leaf(), content, pin);
  } else if (linked == 0) {
    error = 0;
  }
  if (error == 0 && pin) {
    path_ = path;
    pin_ = std::move(pin);
    // A token named after this new claim's file number cannot be a
    // racer's: none has judged a claim just made, and a racer's token of an
    // older file keeps that file's number from being given again. It is a
    // token left by a crash (whose number came back) or planted, and would
    // stop this claim from ever being removed: it goes.
    ::unlinkat(place.Fd(), place.TokenName(pin_->Inode()).constData(), 0);
    return TClaimOutcome::Taken;
  }
  if (error == EEXIST) return TClaimOutcome::Busy;
  error_ = error;
  return TClaimOutcome::Failed;
}

void TExclusiveClaim::Release() {
  if (!pin_) return;
  const TPlace place(path_);
  if (place.Ok()) {
    const QByteArray token = place.TokenName(pin_->Inode());
    const TToken kind = TakeToken(place, token);
    if (kind != TToken::None) {
      if (TokenStandsFor(kind, place, token, pin_->Inode(), pin_->Device()))
        ::unlinkat(place.Fd(), place.Leaf().constData(), 0);
      ::unlinkat(place.Fd(), token.constData(), 0);
    } else if (errno != EEXIST && errno != ENOENT && place.SameEntry(place.Leaf(), pin_->Inode(), pin_->Device())) {
      // No room even for a token: still ours a moment ago, it goes directly.
      ::unlinkat(place.Fd(), place.Leaf().constData(), 0);
    }
    // EEXIST: a racer judged the claim left over and is removing it.
  }
  // A folder swapped for a link meanwhile: the claim is left to go stale.
  pin_.reset();
}

TBreakOutcome BreakClaim(const QString& path, const TSeenEntry& seen) {
  const TPlace place(path);
  if (!place.Ok()) return TBreakOutcome::Failed;
  const QByteArray token = place.TokenName(seen.Inode());
  const TToken kind = TakeToken(place, token);
  if (kind == TToken::None) {
    if (errno == EEXIST) return TBreakOutcome::TokenHeld;
    if (errno == ENOENT) return TBreakOutcome::Changed;
    return TBreakOutcome::Failed;
  }
  // Only when the name still stands for the file seen (held open, so its
  // number is not another's) is this the claim judged. No one else removes
  // the name while the token stands.
  if (!TokenStandsFor(kind, place, token, seen.Inode(), seen.Device())) {
    ::unlinkat(place.Fd(), token.constData(), 0);
    return TBreakOutcome::Changed;
  }
  ::unlinkat(place.Fd(), place.Leaf().constData(), 0);
  ::unlinkat(place.Fd(), token.constData(), 0);
  return TBreakOutcome::Broken;
}

void RemoveBreakToken(const QString& path, const TSeenEntry& seen) {
  const TPlace place(path);
  if (place.Ok()) ::unlinkat(place.Fd(), place.TokenName(seen.Inode()).constData(), 0);
}

int ClearClaimLeftovers(const QString& path, const QDateTime& shareNow, qint64 deadAfterMs, qint64 staleAfterMs) {
  const TPlace place(path);
  if (!place.Ok() || !shareNow.isValid()) return 0;
  const QByteArray prefix = place.Leaf() + '.' + kClaimTemp;
  const int listFd = ::fcntl(place.Fd(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) ::close(listFd);
    return 0;
  }
  ::rewinddir(dir);
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name.startsWith(prefix)) names << name;
  }
  ::closedir(dir);
  int removed = 0;
  for (const QByteArray& name : names) {
    // <claim>.n<pid>-<random>: anything else is not a claim's.
    const QByteArray rest = name.mid(prefix.size());
    const int dash = rest.indexOf('-');
    bool numeric = false;
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&numeric) : 0;
    if (!numeric || dash + 1 >= rest.size()) continue;
    const std::optional<TSeenEntry> seen = TSeenEntry::LookAt(place.Fd(), name);
    if (!seen || !seen->Regular()) continue;
    const qint64 age = seen->Modified().msecsTo(shareNow);
    // Its maker is judged as a claim's holder: a live program of the suite,
    // of the account that made the file.
    const auto makerLives = [&] {
      return SuiteProgramHolds({pid, std::nullopt, std::nullopt, MakerOf(QFileInfo(path).absolutePath(), *seen)});
    };
    if (age > staleAfterMs || age < -staleAfterMs || (age > deadAfterMs && !makerLives())) {
      if (place.SameEntry(name, seen->Inode(), seen->Device()) && ::unlinkat(place.Fd(), name.constData(), 0) == 0)
        ++removed;
    }
  }
  return removed;
}

// ---------------------------------------------------------------- records

bool RemoveIfUnchanged(const QString& path, const TSeenEntry& seen) {
  const TPlace place(path);
  if (!place.Ok()) return false;
  const QByteArray aside = place.UniqueBeside("x");
  if (::renameat(place.Fd(), place.Leaf().constData(), place.Fd(), aside.constData()) != 0) return errno == ENOENT;
  if (place.SameEntry(aside, seen.Inode(), seen.Device())) {
    ::unlinkat(place.Fd(), aside.constData(), 0);
    return true;
  }
  // Renewed meanwhile: the renewal goes back under its name (only its own
  // program writes that name, so nothing newer is lost).
  if (::renameat(place.Fd(), aside.constData(), place.Fd(), place.Leaf().constData()) != 0)
    ::unlinkat(place.Fd(), aside.constData(), 0);
  return false;
}

namespace {

// A probe lives for a write and a stat: one older than this by the share's
// clock (or stamped this far in its future) is a program's that was killed
// between making and removing it.
constexpr qint64 kClockProbeStaleMs = 60000;
// The folder is swept for such probes at most this often by one program.
constexpr qint64 kClockSweepEveryMs = 600000;

QMutex g_clockSweepMutex;
QHash<QString, qint64> g_clockSwept;  // folder -> when this program last swept it (its own steady clock)

bool ClockSweepDue(const QString& folder) {
  static QElapsedTimer since;
  const QMutexLocker lock(&g_clockSweepMutex);
  if (!since.isValid()) since.start();
  const auto at = g_clockSwept.constFind(folder);
  if (at != g_clockSwept.cend() && since.elapsed() - *at < kClockSweepEveryMs) return false;
  g_clockSwept.insert(folder, since.elapsed());
  return true;
}

void SweepClockProbes(const TPlace& place, const QDateTime& shareNow) {
  const QByteArray prefix = place.Leaf() + ".c";
  const int listFd = ::fcntl(place.Fd(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name.startsWith(prefix)) names << name;
  }
  ::closedir(dir);
  for (const QByteArray& name : names) {
    const std::optional<TSeenEntry> seen = TSeenEntry::LookAt(place.Fd(), name);
    if (!seen || !seen->Regular()) continue;
    const qint64 age = seen->Modified().msecsTo(shareNow);
    if ((age > kClockProbeStaleMs || age < -kClockProbeStaleMs) &&
        place.SameEntry(name, seen->Inode(), seen->Device()))
      ::unlinkat(place.Fd(), name.constData(), 0);
  }
}

}  // namespace

namespace {

// A small file made in the folder of `place` just now, and removed: what
// the folder's file system says of it.
std::optional<struct stat> ProbeFile(const TPlace& place) {
  const QByteArray probe = place.UniqueBeside("c");
  const int fd = ::openat(place.Fd(), probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool ok = ::write(fd, "0", 1) == 1 && ::fstat(fd, &st) == 0;
  ::close(fd);
  ::unlinkat(place.Fd(), probe.constData(), 0);
  if (!ok) return std::nullopt;
  return st;
}

QMutex g_ownersMutex;
QHash<QString, bool> g_ownersKept;  // folder -> whether its files keep their makers as owners

}  // namespace

std::optional<QDateTime> FolderClock(const QString& folder) {
  const TPlace place(folder + QLatin1String("/clock.tmp"));
  if (!place.Ok()) return std::nullopt;
  const std::optional<struct stat> st = ProbeFile(place);
  if (!st) return std::nullopt;
  const QDateTime now =
      QDateTime::fromMSecsSinceEpoch(qint64(st->st_mtim.tv_sec) * 1000 + st->st_mtim.tv_nsec / 1000000, Qt::UTC);
  // Probes of programs killed midway are cleared now and then.
  if (ClockSweepDue(folder)) SweepClockProbes(place, now);
  return now;
}

bool FolderKeepsOwners(const QString& folder) {
  {
    const QMutexLocker lock(&g_ownersMutex);
    if (const auto at = g_ownersKept.constFind(folder); at != g_ownersKept.cend()) return *at;
  }
  const TPlace place(folder + QLatin1String("/clock.tmp"));
  const std::optional<struct stat> st = place.Ok() ? ProbeFile(place) : std::nullopt;
  // Nothing can be made there: not told, and asked again next time.
  if (!st) return false;
  const bool kept = st->st_uid == ::geteuid();
  const QMutexLocker lock(&g_ownersMutex);
  g_ownersKept.insert(folder, kept);
  return kept;
}

std::optional<uid_t> MakerOf(const QString& folder, uid_t owner) {
  if (!FolderKeepsOwners(folder)) return std::nullopt;
  return owner;
}

std::optional<uid_t> MakerOf(const QString& folder, const TSeenEntry& seen) { return MakerOf(folder, seen.Owner()); }

bool OverwriteRegularFile(const QString& path, const QByteArray& bytes) {
  const TPlace place(path);
  if (!place.Ok()) return false;
  const int fd =
      ::openat(place.Fd(), place.Leaf().constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || MultiLinked(st)) {
    const int error = S_ISREG(st.st_mode) && MultiLinked(st) ? EMLINK : errno;
    ::close(fd);
    errno = error;
    return false;
  }
  bool ok = WriteAllBytes(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace vocaris
