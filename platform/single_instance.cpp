#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialogs.h"
#include "platform/system.h"

namespace vocaris {

QString InstanceLockFile(const QString& name) {
  return SessionRuntimeFolder() + QLatin1String("/vocaris-") + name + QLatin1String(".lock");
}

namespace {
// The locks this process holds, by file. The descriptors stay open for the
// process's life: the kernel drops the lock when the process ends, however
// it ends, so no file a killed copy left (empty, a dead process's number,
// anything) can keep the next out.
std::map<QString, int>& HeldLocks() {
  static std::map<QString, int> held;
  return held;
}
}  // namespace

TInstanceLock ClaimFirstInstance(const QString& name) {
  std::map<QString, int>& held = HeldLocks();
  TInstanceLock lock;
  lock.Path = InstanceLockFile(name);
  if (held.count(lock.Path)) {
    lock.Claim = TInstanceClaim::First;
    return lock;
  }
  const QByteArray path = QFile::encodeName(lock.Path);
  // What stands at the name when it is not a lock the program can take.
  auto blocked = [&](int error) {
    struct stat st {};
    lock.Type = ::lstat(path.constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    lock.Error = error;
    return lock;
  };
  // Read-only is enough for flock; close-on-exec, so that a program this
  // one starts does not go on holding the lock after it; never through a
  // link, and never a FIFO that would block the open. Readable by the
  // folder's owner whoever made it (a copy run as root with this session's
  // folder), never writable by another.
  const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return blocked(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    return blocked(S_ISREG(st.st_mode) ? error : 0);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      lock.Claim = TInstanceClaim::Running;
      return lock;
    }
    return blocked(error);
  }
  held[lock.Path] = fd;
  lock.Claim = TInstanceClaim::First;
  return lock;
}

QString InstanceEndingFile(const QString& name) {
  return SessionRuntimeFolder() + QLatin1String("/vocaris-") + name + QLatin1String(".ending");
}

namespace {

// The ending mark's file, opened as the lock's is (no link followed, no
// FIFO waited on); -1 when it is not a regular file that can be opened.
int OpenEndingFile(const QString& name, bool create) {
  const QByteArray path = QFile::encodeName(InstanceEndingFile(name));
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0),
                        0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void MarkInstanceEnding(const QString& name) {
  static std::map<QString, int> marked;
  const QString file = InstanceEndingFile(name);
  if (marked.count(file) || !HeldLocks().count(InstanceLockFile(name))) return;
  const int fd = OpenEndingFile(name, true);
  if (fd < 0) return;  // unsaid: a second start then only wakes this copy, as before
  // A start looking at the mark holds it shared for an instant: tried again.
  for (int tries = 0; tries < 200; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      marked[file] = fd;  // kept open, so held, until the process ends
      return;
    }
    if (errno != EWOULDBLOCK) break;
    ::usleep(1000);
  }
  ::close(fd);
}

bool InstanceEnding(const QString& name) {
  const int fd = OpenEndingFile(name, false);
  if (fd < 0) return false;
  const bool ending = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops the shared lock taken, if any
  return ending;
}

TInstanceLock ClaimInstanceAfterEnd(const QString& name, int waitMs) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    TInstanceLock lock = ClaimFirstInstance(name);
    if (lock.Claim != TInstanceClaim::Running || !InstanceEnding(name) || waited.elapsed() >= waitMs) return lock;
    QThread::msleep(50);
  }
}

QString InstanceEndingText(const QString& program, bool english) {
  return english ? QStringLiteral("%1 is closing. Try again in a few seconds.").arg(program)
                 : QStringLiteral("%1 se termine. Réessayez dans quelques secondes.").arg(program);
}

bool IsFirstInstance(const QString& name) { return ClaimFirstInstance(name).Claim == TInstanceClaim::First; }

QString InstanceBlockedText(const TInstanceLock& lock, const QString& program, bool english) {
  const QString where = QDir::toNativeSeparators(lock.Path);
  const QString error = lock.Error != 0 ? QString::fromLocal8Bit(std::strerror(lock.Error)) : QString();
  QString what;
  switch (lock.Type) {
    case S_IFIFO: what = english ? QStringLiteral("a named pipe (FIFO)") : QStringLiteral("un tube nommé (FIFO)"); break;
    case S_IFDIR: what = english ? QStringLiteral("a folder") : QStringLiteral("un dossier"); break;
    case S_IFLNK: what = english ? QStringLiteral("a symbolic link") : QStringLiteral("un lien symbolique"); break;
    case S_IFSOCK: what = english ? QStringLiteral("a socket") : QStringLiteral("un socket"); break;
    case S_IFCHR:
    case S_IFBLK: what = english ? QStringLiteral("a device") : QStringLiteral("un périphérique"); break;
    case S_IFREG:
      what = (english ? QStringLiteral("a file it cannot open") : QStringLiteral("un fichier qu'il ne peut pas ouvrir")) +
             (error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error));
      break;
    case 0:
      return english ? QStringLiteral("%1 cannot start: its lock %2 cannot be made (%3).")
                           .arg(program, where, error.isEmpty() ? QStringLiteral("?") : error)
                     : QStringLiteral("%1 ne peut pas démarrer\u00A0: son verrou %2 ne peut pas être créé (%3).")
                           .arg(program, where, error.isEmpty() ? QStringLiteral("?") : error);
    default: what = english ? QStringLiteral("something that is not a file") : QStringLiteral("autre chose qu'un fichier");
  }
  return english ? QStringLiteral("%1 cannot start: %2 stands where its lock should be:\r%3\r"
                                  "Remove what is there (it is not the program's), then start %1 again.")
                       .arg(program, what, where)
                 : QStringLiteral("%1 ne peut pas démarrer\u00A0: %2 se trouve à la place de son verrou\u00A0:\r%3\r"
                                  "Supprimez ce qui s'y trouve (cela n'appartient pas au programme), puis "
                                  "relancez %1.")
                       .arg(program, what, where);
}

void SayInstanceBlocked(const TInstanceLock& lock, const QString& program, bool english) {
  MessageDlg(InstanceBlockedText(lock, program, english), DialogType::Error, DialogButton::OK);
}

}  // namespace vocaris
