#include "admin/admin_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/text_codec.h"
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

bool AdminMakeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  if (AdminFileFails(TAdminFileOp::MakeFolder, folder)) return false;
  return QDir().mkdir(folder) && QFileInfo(folder).isDir();
}

namespace {

// One buffer for every copy and check of the program (two halves of it when
// two files are compared), kept from one call to the next.
constexpr std::size_t kAdminChunk = 1 << 20;
char* AdminBuffer() {
  static std::unique_ptr<char[]> buffer(new char[2 * kAdminChunk]);
  return buffer.get();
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

int AdminOpen(const QString& path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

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

// Both open files from their start, byte for byte.
bool AdminSameBytes(int a, int b) {
  if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
  char* x = AdminBuffer();
  char* y = x + kAdminChunk;
  for (;;) {
    const ssize_t n = AdminReadFull(a, x, kAdminChunk);
    const ssize_t m = AdminReadFull(b, y, kAdminChunk);
    if (n < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
  }
}

// The whole of `from` into `to` (both open, `to` empty): by the kernel where
// it can, else through the buffer.
bool AdminCopyBytes(int from, int to) {
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
    break;  // not between these two files: copy what is left by hand
  }
  char* buffer = AdminBuffer();
  for (;;) {
    const ssize_t n = AdminReadFull(from, buffer, 2 * kAdminChunk);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!AdminWriteFull(to, buffer, static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

bool AdminFilesEqual(const QString& a, const QString& b) {
  TAdminFd fa(AdminOpen(a, O_RDONLY)), fb(AdminOpen(b, O_RDONLY));
  if (fa.fd < 0 || fb.fd < 0) return false;
  struct stat sa {}, sb {};
  if (::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || sa.st_size != sb.st_size) return false;
  return AdminSameBytes(fa.fd, fb.fd);
}

bool AdminCopyVerified(const QString& from, const QString& to) {
  if (!QFileInfo(from).isFile()) return false;
  const QString part = to + QLatin1String(".part");
  QFile::remove(part);
  if (AdminFileFails(TAdminFileOp::Copy, to)) return false;
  TAdminFd source(AdminOpen(from, O_RDONLY));
  struct stat info {};
  if (source.fd < 0 || ::fstat(source.fd, &info) != 0) return false;
  // A file copied from a read-only medium becomes writable by its owner.
  TAdminFd copy(AdminOpen(part, O_RDWR | O_CREAT | O_EXCL, (info.st_mode & 0777) | S_IRUSR | S_IWUSR));
  if (copy.fd < 0) return false;
  // Copied, on the disk (once), then read back against the original; the
  // copy keeps the original's time, as a backup that tells whether the base
  // changed since needs.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  const bool ok = AdminCopyBytes(source.fd, copy.fd) && ::fdatasync(copy.fd) == 0 &&
                  AdminSameBytes(source.fd, copy.fd) && ::futimens(copy.fd, times) == 0 && copy.Close() &&
                  ReplaceFileAtomically(part, to);
  if (!ok) QFile::remove(part);
  return ok;
}

bool AdminRename(const QString& from, const QString& to) {
  if (AdminFileFails(TAdminFileOp::Rename, to)) return false;
  if (QFileInfo::exists(to)) return false;
  return QFile::rename(from, to);
}

bool AdminRemoveFile(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  if (AdminFileFails(TAdminFileOp::Remove, path)) return false;
  return QFile::remove(path);
}

bool AdminRemoveFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return true;
  if (AdminFileFails(TAdminFileOp::RemoveFolder, folder)) return false;
  return QDir().rmdir(folder);
}

bool AdminWriteFile(const QString& path, const QByteArray& content) {
  if (AdminFileFails(TAdminFileOp::Write, path)) return false;
  return SaveFileWhole(path, content);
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
  QFile f(path);
  const bool open = f.open(QIODevice::ReadOnly);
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
