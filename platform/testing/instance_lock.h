#pragma once
// For tests: whether a process holds a single-instance lock, read from what
// the kernel shows of its descriptors, without touching the lock (a test
// that tried it would take it for an instant and turn the program away).

#include <QDir>
#include <QFile>
#include <QString>
#include <sys/stat.h>

#include "platform/single_instance.h"

namespace vocaris::testing {

inline bool HoldsInstanceLock(qint64 pid, const QString& name) {
  struct stat file {};
  if (::stat(QFile::encodeName(InstanceLockFile(name)).constData(), &file) != 0) return false;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat st {};
    if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &st) != 0 || st.st_dev != file.st_dev ||
        st.st_ino != file.st_ino)
      continue;
    // "lock:  1: FLOCK  ADVISORY  WRITE <pid> <device:inode> 0 EOF"
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    if (info.open(QIODevice::ReadOnly) && info.readAll().contains("FLOCK")) return true;
  }
  return false;
}

}  // namespace vocaris::testing
