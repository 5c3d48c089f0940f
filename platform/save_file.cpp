#include "platform/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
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

bool SaveFileWhole(const QString& path, const QByteArray& content) {
  const QFileInfo info(path);
  const QByteArray target = Native(info.absoluteFilePath());
  // The mode of the file replaced, when it is one (a planted link's target
  // says nothing about the file that takes its place).
  struct stat old {};
  const bool present = ::lstat(target.constData(), &old) == 0;
  if (present && S_ISDIR(old.st_mode)) return false;
  const bool replacing = present && S_ISREG(old.st_mode);
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = Native(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.') +
                  QString::number(QRandomGenerator::global()->generate(), 36) + QLatin1String(".tmp"));
    // 0666: the folder's default access list and the creation mask decide,
    // as for any file made there.
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAllBytes(fd, content);
  if (ok && replacing) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // rename() replaces the name itself: a link there goes, its target stays.
  if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
    ::unlink(temp.constData());
    return false;
  }
  return true;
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
  const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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

bool AppendToRegularFile(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(Native(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAllBytes(fd, bytes);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool IsPlantedEntry(const QString& path) {
  struct stat st {};
  if (::lstat(Native(path).constData(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}

}  // namespace vocaris
