#include "platform/claim_file.h"

#include "platform/save_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vocaris {

namespace {

QByteArray NamePath(const QString& path) { return QFile::encodeName(path); }


// A name beside `path` that no other racer, on any computer, picks.
QByteArray UniqueBeside(const QString& path, const char* kind) {
  return NamePath(path) + '.' + kind + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
         QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// The token that entitles its holder to remove the claim file `inode`.
QByteArray TokenName(const QString& path, ino_t inode) {
  return NamePath(path) + ".b" + QByteArray::number(qulonglong(inode));
}

bool SameEntry(const QByteArray& name, ino_t inode, dev_t device) {
  struct stat st {};
  return ::lstat(name.constData(), &st) == 0 && st.st_ino == inode && st.st_dev == device;
}

}  // namespace

// ---------------------------------------------------------------- seen entry

std::optional<TSeenEntry> TSeenEntry::Look(const QString& path) {
  // O_PATH: a link, a FIFO or a device is held as it is, never opened.
  const int fd = ::open(NamePath(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
  const QByteArray temp = UniqueBeside(path, "n");
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return TClaimOutcome::Failed;
  }
  // Whole before it is seen: a full disk fails here, with nothing left at
  // the claim's name.
  bool ok = WriteAllBytes(fd, content);
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::optional<TSeenEntry> pin = ok ? TSeenEntry::Look(QFile::decodeName(temp)) : std::nullopt;
  if (ok && !pin) error = errno;
  if (!pin) {
    ::unlink(temp.constData());
    error_ = error ? error : EIO;
    return TClaimOutcome::Failed;
  }
  // link() never replaces: of all racers, one alone makes the name.
  const int linked = ::link(temp.constData(), NamePath(path).constData());
  error = errno;
  ::unlink(temp.constData());
  if (linked == 0) {
    path_ = path;
    pin_ = std::move(pin);
    return TClaimOutcome::Taken;
  }
  if (error == EEXIST) return TClaimOutcome::Busy;
  error_ = error;
  return TClaimOutcome::Failed;
}

void TExclusiveClaim::Release() {
  if (!pin_) return;
  const QByteArray name = NamePath(path_);
  const QByteArray token = TokenName(path_, pin_->Inode());
  if (::link(name.constData(), token.constData()) == 0) {
    if (SameEntry(token, pin_->Inode(), pin_->Device())) ::unlink(name.constData());
    ::unlink(token.constData());
  } else if (errno != EEXIST && errno != ENOENT && SameEntry(name, pin_->Inode(), pin_->Device())) {
    // No room even for a token: still ours a moment ago, it goes directly.
    ::unlink(name.constData());
  }
  // EEXIST: a racer judged the claim left over and is removing it.
  pin_.reset();
}

TBreakOutcome BreakClaim(const QString& path, const TSeenEntry& seen) {
  const QByteArray name = NamePath(path);
  const QByteArray token = TokenName(path, seen.Inode());
  if (::link(name.constData(), token.constData()) != 0) {
    if (errno == EEXIST) return TBreakOutcome::TokenHeld;
    if (errno == ENOENT) return TBreakOutcome::Changed;
    return TBreakOutcome::Failed;
  }
  // The token is a second name of whatever stood at `path`: only when that
  // is the file seen (held open, so its number is not another's) is this
  // the claim judged. No one else removes the name while the token stands.
  if (!SameEntry(token, seen.Inode(), seen.Device())) {
    ::unlink(token.constData());
    return TBreakOutcome::Changed;
  }
  ::unlink(name.constData());
  ::unlink(token.constData());
  return TBreakOutcome::Broken;
}

void RemoveBreakToken(const QString& path, const TSeenEntry& seen) {
  ::unlink(TokenName(path, seen.Inode()).constData());
}

// ---------------------------------------------------------------- records

bool RemoveIfUnchanged(const QString& path, const TSeenEntry& seen) {
  const QByteArray name = NamePath(path);
  const QByteArray aside = UniqueBeside(path, "x");
  if (::rename(name.constData(), aside.constData()) != 0) return errno == ENOENT;
  if (SameEntry(aside, seen.Inode(), seen.Device())) {
    ::unlink(aside.constData());
    return true;
  }
  // Renewed meanwhile: the renewal goes back under its name (only its own
  // program writes that name, so nothing newer is lost).
  if (::rename(aside.constData(), name.constData()) != 0) ::unlink(aside.constData());
  return false;
}

bool OverwriteRegularFile(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(NamePath(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAllBytes(fd, bytes) &&
            ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace vocaris
