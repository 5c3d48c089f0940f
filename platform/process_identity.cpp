#include "platform/process_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

#include <unistd.h>

#include "platform/folder_holders.h"
#include "platform/system.h"

namespace vocaris {

namespace {

// The system's own files (they report a size of 0, so they are read to
// their end, which the system keeps short).
std::optional<QByteArray> ReadSystemFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.read(4096);
}

QString ProcessPath(qint64 pid, const char* entry) { return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)); }

// The program file a link of the process folder leads to; empty with errno
// set when there is none to read.
QString LinkedProgram(const QString& link) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
  if (n <= 0 || n >= ssize_t(sizeof target)) return QString();
  QString file = QFile::decodeName(QByteArray(target, int(n)));
  if (file.endsWith(QLatin1String(" (deleted)"))) file.chop(10);  // a file replaced while it runs
  return file;
}

// This program's own file: its folder, its name, and the names of the
// programs beside it.
struct TOwnPrograms {
  QString folder;
  QString name;
  QStringList beside;
};

const TOwnPrograms& OwnPrograms() {
  static const TOwnPrograms own = [] {
    TOwnPrograms o;
    const QString file = LinkedProgram(QStringLiteral("/proc/self/exe"));
    if (file.isEmpty()) return o;
    const QFileInfo info(file);
    o.folder = info.absolutePath();
    o.name = info.fileName();
    o.beside = QDir(o.folder).entryList(QDir::Files | QDir::Executable);
    return o;
  }();
  return own;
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
  const auto stat = ReadSystemFile(ProcessPath(pid, "stat"));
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

const QStringList& SuiteProgramNames() {
  static const QStringList names{QStringLiteral("Vocaris"),      QStringLiteral("Plancraft"),
                                 QStringLiteral("VocarExplorer"), QStringLiteral("ReportVocarExplorer"),
                                 QStringLiteral("AdminVocaris"),  QStringLiteral("Sonoprobe"),
                                 QStringLiteral("Netstall"),      QStringLiteral("VocUnInst"),
                                 QStringLiteral("VocarisSupervisorPassword")};
  return names;
}

std::optional<TProcessProgram> ProcessProgram(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  TProcessProgram program;
  program.file = LinkedProgram(ProcessPath(pid, "exe"));
  if (!program.file.isEmpty()) {
    program.name = QFileInfo(program.file).fileName();
    return program;
  }
  // Another account's process, whose file cannot be read: known by its
  // name. A process that is ending (or the kernel's own) has no file.
  if (errno != EACCES && errno != EPERM) return std::nullopt;
  const std::optional<QByteArray> comm = ReadSystemFile(ProcessPath(pid, "comm"));
  if (!comm) return std::nullopt;
  program.name = QString::fromLocal8Bit(comm->trimmed());
  return program;
}

bool IsSuiteProgram(const TProcessProgram& program) {
  const TOwnPrograms& own = OwnPrograms();
  QStringList known = SuiteProgramNames();
  if (!own.name.isEmpty()) known << own.name;
  if (!program.file.isEmpty() &&
      (known.contains(program.name) || (!own.folder.isEmpty() && QFileInfo(program.file).absolutePath() == own.folder)))
    return true;
  // The files the suite's programs of its folder are (a program there may
  // be a link to where the file lies): a process runs one of them, or ran
  // one replaced since (an upgrade), whatever name the file bears.
  QStringList installed;
  for (const QString& name : SuiteProgramNames()) {
    const QString file = QFileInfo(ProgramFile(name)).canonicalFilePath();
    if (!file.isEmpty()) installed << file, known << QFileInfo(file).fileName();
  }
  if (!program.file.isEmpty()) return installed.contains(program.file) || known.contains(program.name);
  // The kernel keeps the first 15 bytes of the name.
  const QByteArray name = program.name.toLocal8Bit();
  const auto bears = [&name](const QStringList& names) {
    return std::any_of(names.cbegin(), names.cend(),
                       [&name](const QString& n) { return !name.isEmpty() && n.toLocal8Bit().left(15) == name; });
  };
  return bears(known) || bears(own.beside);
}

std::optional<uid_t> ProcessFileOwner(qint64 pid) {
  const std::optional<QByteArray> status = ReadSystemFile(ProcessPath(pid, "status"));
  if (!status) return std::nullopt;
  // "Uid:\treal\teffective\tsaved\tfile system"
  for (const QByteArray& line : status->split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
    bool ok = false;
    const uint uid = ids.size() == 4 ? ids[3].toUInt(&ok) : 0;
    return ok ? std::optional<uid_t>(uid_t(uid)) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<TNamedHolder> HolderFromFields(const QString& pid, const QString& boot, const QString& start,
                                             std::optional<uid_t> owner) {
  TNamedHolder holder;
  bool numeric = false;
  holder.pid = pid.toLongLong(&numeric);
  if (!numeric || holder.pid <= 1 || boot.isEmpty()) return std::nullopt;
  const quint64 ticks = start.toULongLong(&numeric);
  if (!numeric) return std::nullopt;
  holder.startTicks = ticks;
  holder.boot = boot;
  holder.owner = owner;
  return holder;
}

bool SuiteProgramHolds(const TNamedHolder& holder) {
  // pid 1 is the system's first process, never one of the suite's.
  if (holder.pid <= 1 || holder.pid > std::numeric_limits<pid_t>::max()) return false;
  if (holder.boot && *holder.boot != BootId()) return false;
  if (!ProcessStillRuns(holder.pid)) return false;
  const std::optional<quint64> start = ProcessStartTicks(holder.pid);
  const std::optional<uid_t> runsAs = ProcessFileOwner(holder.pid);
  if (!start || !runsAs) {
    // Ended meanwhile; or there, but hidden from this account: then only a
    // file of this account's own is known not to be its (another account's
    // process cannot have made it), and any other is waited for.
    if (!ProcessStillRuns(holder.pid)) return false;
    return !(holder.owner && *holder.owner == ::geteuid());
  }
  if (holder.startTicks && *start != *holder.startTicks) return false;
  if (holder.owner && *runsAs != *holder.owner) return false;
  // A process that runs no program file (the kernel's own) is none of the suite's.
  const std::optional<TProcessProgram> program = ProcessProgram(holder.pid);
  return program && IsSuiteProgram(*program);
}

bool WellFormedComputerName(const QString& name) {
  if (name.isEmpty() || name.size() > 63) return false;
  return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
  });
}

}  // namespace vocaris
