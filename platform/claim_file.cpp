#include "platform/claim_file.h"

#include "platform/save_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <optional>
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
int CreateExclusive(const QByteArray& name, const QByteArray& content, std::optional<TSeenEntry>& pin) {
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  bool ok = statted && WriteAllBytes(fd, content);
  int error = ok ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) {
    pin = TSeenEntry::Look(QFile::decodeName(name));
    if (pin && (pin->Inode() != st.st_ino || pin->Device() != st.st_dev)) pin.reset();
    if (pin) return 0;
    error = errno ? errno : EIO;
  }
  if (statted && SameEntry(name, st.st_ino, st.st_dev)) ::unlink(name.constData());
  return error ? error : EIO;
}

// Wins the break token of the claim file `seen` stands for: a second name of
// whatever stands at `name` where links exist, else a token file made
// exclusively. True with the token held; false with errno set (EEXIST: held
// by another racer).
enum class TToken { Link, File, None };
TToken TakeToken(const QByteArray& name, const QByteArray& token) {
  if (::link(name.constData(), token.constData()) == 0) return TToken::Link;
  if (!LinksRefused(errno)) return TToken::None;
  const int fd = ::open(token.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return TToken::None;
  ::close(fd);
  return TToken::File;
}

// With the token held, whether `name` is still the claim judged: a link
// token is a second name of what stood there; a token file is not, so the
// name itself is looked at (no one else removes it while the token stands).
bool TokenStandsFor(TToken kind, const QByteArray& name, const QByteArray& token, ino_t inode, dev_t device) {
  return kind == TToken::Link ? SameEntry(token, inode, device) : SameEntry(name, inode, device);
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
  const QByteArray name = NamePath(path);
  const int linked = ::link(temp.constData(), name.constData());
  error = errno;
  ::unlink(temp.constData());
  if (linked != 0 && LinksRefused(error)) {
    // No second names here: an exclusive create is just as much one step.
    pin.reset();
    error = CreateExclusive(name, content, pin);
    if (error == 0) {
      path_ = path;
      pin_ = std::move(pin);
      ForgetStaleToken();
      return TClaimOutcome::Taken;
    }
  } else if (linked == 0) {
    path_ = path;
    pin_ = std::move(pin);
    ForgetStaleToken();
    return TClaimOutcome::Taken;
  }
  if (error == EEXIST) return TClaimOutcome::Busy;
  error_ = error;
  return TClaimOutcome::Failed;
}

// A token named after this new claim's file number cannot be a racer's:
// none has judged a claim just made, and a racer's token of an older file
// keeps that file's number from being given again. It is a token left by a
// crash (whose number came back) or planted, and would stop this claim from
// ever being removed: it goes.
void TExclusiveClaim::ForgetStaleToken() {
  ::unlink(TokenName(path_, pin_->Inode()).constData());
}

void TExclusiveClaim::Release() {
  if (!pin_) return;
  const QByteArray name = NamePath(path_);
  const QByteArray token = TokenName(path_, pin_->Inode());
  const TToken kind = TakeToken(name, token);
  if (kind != TToken::None) {
    if (TokenStandsFor(kind, name, token, pin_->Inode(), pin_->Device())) ::unlink(name.constData());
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
  const TToken kind = TakeToken(name, token);
  if (kind == TToken::None) {
    if (errno == EEXIST) return TBreakOutcome::TokenHeld;
    if (errno == ENOENT) return TBreakOutcome::Changed;
    return TBreakOutcome::Failed;
  }
  // Only when the name still stands for the file seen (held open, so its
  // number is not another's) is this the claim judged. No one else removes
  // the name while the token stands.
  if (!TokenStandsFor(kind, name, token, seen.Inode(), seen.Device())) {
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
