#include "platform/save_file.h"

#include "platform/base_folder.h"
#include "platform/save_file_hook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vocaris {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

}  // namespace

bool WriteAllBytes(int fd, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

bool CommitSaveFile(QSaveFile& file) {
  if (!file.isOpen()) return false;
  if (file.error() != QFileDevice::NoError || !file.flush()) {
    file.cancelWriting();
    file.commit();  // closes and removes the temporary file
    return false;
  }
  return file.commit();
}

namespace {

// A descriptor closed when it goes out of scope.
struct TClosing {
  int fd;
  ~TClosing() {
    if (fd >= 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

// The mode a new file gets in its folder: the base's sharing in a folder
// shared with its group; elsewhere the permission bits of the file it
// replaces (never its set-id or sticky bits, and never so few that the owner
// cannot read back what it wrote), or what the folder gives a new file.
bool GiveMode(int fd, int folderFd, const struct stat* replaced) {
  if (IsSharedFolder(folderFd)) {
    struct stat folder {};
    ::fstat(folderFd, &folder);
    ShareOpenedEntry(fd, folderFd, folder.st_gid, false);
    return true;
  }
  if (!replaced) return true;
  return ::fchmod(fd, (replaced->st_mode & 0777) | S_IRUSR | S_IWUSR) == 0 || ModeRefusedForNoModes(fd, errno);
}

}  // namespace

namespace {

std::function<void(const QString&)>& SaveFileHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// Writes `content` as the whole of `leaf` in the open folder `folderFd`
// (`path` names it for the hook).
bool SaveWholeAt(int folderFd, const QByteArray& leaf, const QString& path, const QByteArray& content,
                 std::optional<mode_t> mode) {
  // The mode of the file replaced, when it is one (a planted link's target
  // says nothing about the file that takes its place).
  struct stat old {};
  const bool present = ::fstatat(folderFd, leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (present && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const bool replacing = present && S_ISREG(old.st_mode);
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = "." + leaf + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    // 0666: the folder's default access list and the creation mask decide,
    // as for any file made there, unless the folder is shared.
    fd = ::openat(folderFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAllBytes(fd, content);
  int error = ok ? 0 : errno;
  if (ok && mode && !IsSharedFolder(folderFd)) {
    if (::fchmod(fd, *mode) != 0 && !ModeRefusedForNoModes(fd, errno)) ok = false, error = errno;
  } else if (ok && !GiveMode(fd, folderFd, replacing ? &old : nullptr)) {
    ok = false, error = errno;
  }
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && SaveFileHook()) SaveFileHook()(path);
  // renameat replaces the name itself: a link there goes, its target stays.
  if (ok && ::renameat(folderFd, temp.constData(), folderFd, leaf.constData()) != 0) ok = false, error = errno;
  if (!ok) {
    ::unlinkat(folderFd, temp.constData(), 0);
    errno = error;
    return false;
  }
  return true;
}

bool SaveWhole(const QString& path, const QByteArray& content, std::optional<mode_t> mode) {
  QByteArray leaf;
  const TClosing folder{OpenFolderOfFile(path, &leaf)};
  if (folder.fd < 0) return false;
  return SaveWholeAt(folder.fd, leaf, path, content, mode);
}

}  // namespace

void SetSaveFileHookForTesting(std::function<void(const QString&)> hook) { SaveFileHook() = std::move(hook); }

bool SaveFileWhole(const QString& path, const QByteArray& content) { return SaveWhole(path, content, std::nullopt); }

bool SaveFileWhole(const QString& path, const QByteArray& content, unsigned mode) {
  return SaveWhole(path, content, mode_t(mode & 07777));
}

bool SaveFileWholeAt(int folderFd, const QString& name, const QByteArray& content, unsigned mode) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
    errno = EINVAL;
    return false;
  }
  return SaveWholeAt(folderFd, Native(name), name, content, mode_t(mode & 07777));
}

int OpenOwnFolder(int atFd, const QString& path) {
  const int fd = ::openat(atFd, Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link at the name answers ELOOP, or ENOTDIR with O_DIRECTORY.
    struct stat st {};
    if ((errno == ENOTDIR || errno == ELOOP) && ::fstatat(atFd, Native(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      errno = ELOOP;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  // Ours, open to others' changes (made under a creation mask that left
  // them the group's or everyone's write): taken back before anything is
  // read or written there.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0 && (st.st_mode & 022) != 0 &&
      !ModeRefusedForNoModes(fd, errno)) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool MakeFolders(const QString& path, unsigned mode) {
  const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  // Walked as OpenFolderOfFile walks: each folder made and opened in the one
  // above, never through a link where another account may have put it.
  TClosing cur{::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  bool inShared = false;
  for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (cur.fd < 0) return false;
    inShared = inShared || IsSharedFolder(cur.fd);
    const QByteArray name = Native(part);
    const bool made = ::mkdirat(cur.fd, name.constData(), mode_t(mode & 0777)) == 0;
    if (!made && errno != EEXIST) return false;
    const int next = OpenFolderStep(cur.fd, name.constData(), inShared || made);
    // The creation mask took its bits off: given back on the folder just made.
    if (made && next >= 0) ::fchmod(next, mode_t(mode & 07777));
    ::close(cur.fd);
    cur.fd = next;
  }
  return cur.fd >= 0;
}

bool ReplaceFileAtomically(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, TReadRefusal* why) {
  auto refuse = [why](TReadRefusal reason) -> std::optional<QByteArray> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (why) *why = TReadRefusal::None;
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is
  // then refused as no regular file.
  QByteArray leaf;
  const TClosing folder{OpenFolderOfFile(path, &leaf)};
  const int fd = folder.fd < 0 ? -1
                               : ::openat(folder.fd, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(errno == ENOENT ? TReadRefusal::Missing
                            : errno == ELOOP || errno == ENXIO ? TReadRefusal::NotRegular
                                                               : TReadRefusal::Unreadable);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(TReadRefusal::NotRegular);
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return refuse(TReadRefusal::TooLarge);
  }
  QByteArray bytes;
  bytes.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes)) + 1);
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return refuse(TReadRefusal::Unreadable);
    }
    if (n == 0) break;
    done += n;
  }
  ::close(fd);
  // Grown since it was measured: still no more than the bound.
  if (done > maxBytes) return refuse(TReadRefusal::TooLarge);
  bytes.resize(qsizetype(done));
  return bytes;
}

bool AppendToRegularFile(const QString& path, const QByteArray& bytes, unsigned newMode) {
  QByteArray leaf;
  const TClosing folder{OpenFolderOfFile(path, &leaf)};
  if (folder.fd < 0) return false;
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::openat(folder.fd, leaf.constData(), flags | O_CREAT | O_EXCL, mode_t(newMode & 0666));
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = ::openat(folder.fd, leaf.constData(), flags);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // In a base, or for root in another's folder, a second name of a file is
  // that file, wherever it lies.
  if (ok && !made && MultiLinked(st) && OthersMayChange(folder.fd)) {
    ::close(fd);
    errno = EMLINK;
    return false;
  }
  if (ok && made) GiveMode(fd, folder.fd, nullptr);
  ok = ok && WriteAllBytes(fd, bytes);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool CreateEmptyFile(const QString& path) {
  QByteArray leaf;
  const TClosing folder{OpenFolderOfFile(path, &leaf)};
  if (folder.fd < 0) return false;
  const int fd = ::openat(folder.fd, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  GiveMode(fd, folder.fd, nullptr);
  return ::close(fd) == 0;
}

bool RemoveFileEntry(const QString& path) {
  QByteArray leaf;
  const TClosing folder{OpenFolderOfFile(path, &leaf)};
  if (folder.fd < 0) return errno == ENOENT;
  return ::unlinkat(folder.fd, leaf.constData(), 0) == 0 || errno == ENOENT;
}

bool IsPlantedEntry(const QString& path) {
  struct stat st {};
  if (::lstat(Native(path).constData(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}

}  // namespace vocaris
