#include "platform/process_identity.h"

#include <QFile>

namespace vocaris {

namespace {

// The system's own files (they report a size of 0, so they are read to
// their end, which the system keeps short).
std::optional<QByteArray> ReadSystemFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.read(4096);
}

}  // namespace

QString BootId() {
  static const QString id = [] {
    const auto bytes = ReadSystemFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return bytes ? QString::fromLatin1(bytes->trimmed()) : QString();
  }();
  return id;
}

std::optional<quint64> ProcessStartTicks(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  const auto stat = ReadSystemFile(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks and brackets, so
  // the fields are counted from the last ')'. The start time is field 22.
  const qsizetype close = stat->lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const quint64 ticks = fields[19].toULongLong(&ok);
  return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

}  // namespace vocaris
