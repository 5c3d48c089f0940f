#include "platform/single_instance.h"

#include <QFile>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

namespace vocaris {

QString InstanceLockFile(const QString& name) {
  return SessionRuntimeFolder() + QLatin1String("/vocaris-") + name + QLatin1String(".lock");
}

bool IsFirstInstance(const QString& name) {
  // The descriptors stay open for the process's life: the kernel drops the
  // lock when the process ends, however it ends, so no file a killed copy
  // left (empty, a dead process's number, anything) can keep the next out.
  static std::map<QString, int> held;
  const QString path = InstanceLockFile(name);
  if (held.count(path)) return true;
  // Read-only is enough for flock; close-on-exec, so that a program this
  // one starts does not go on holding the lock after it; never through a
  // link, and never a FIFO that would block the open. Readable by the
  // folder's owner whoever made it (a copy run as root with this session's
  // folder), never writable by another.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  held[path] = fd;
  return true;
}

}  // namespace vocaris
