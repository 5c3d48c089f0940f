#include "platform/folder_holders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <vector>

namespace vocaris {

namespace {

QString g_processFolder;

QByteArray ProcessFolder() {
  return g_processFolder.isEmpty() ? QByteArray("/proc") : QFile::encodeName(g_processFolder);
}

// A folder asked about: the paths that name it, and the folder itself.
struct TAskedFolder {
  QString given;
  QList<QByteArray> paths;
  bool stated = false;
  dev_t device = 0;
  ino_t inode = 0;
};

QList<QByteArray> PathsOf(const QString& folder) {
  QList<QByteArray> paths;
  for (const QString& path : {QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), QFileInfo(folder).canonicalFilePath()}) {
    if (path.isEmpty() || path == QLatin1String("/")) continue;
    const QByteArray native = QFile::encodeName(path);
    if (!paths.contains(native)) paths << native;
  }
  return paths;
}

bool Under(const QByteArray& target, const QByteArray& folder) {
  return target == folder || (target.startsWith(folder) && target.at(folder.size()) == '/');
}

// What the system says a descriptor leads to, without " (deleted)".
QByteArray LinkTarget(const QByteArray& link) {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
  if (n <= 0) return QByteArray();
  QByteArray target(buffer, int(n));
  if (target.endsWith(" (deleted)")) target.chop(10);
  return target;
}

std::optional<QByteArray> ReadShort(const QByteArray& path, int& error) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  error = n < 0 ? errno : 0;
  ::close(fd);
  if (n < 0) return std::nullopt;
  return QByteArray(buffer, int(n));
}

// Whether the process folder hides other accounts' processes from this
// one: mounted with "hidepid" (other than 0 or "off"), the caller neither
// the super-user nor of the group the mount lets see them.
bool ProcessesHidden() {
  if (::geteuid() == 0) return false;
  QFile info(QStringLiteral("/proc/self/mountinfo"));
  if (!info.open(QIODevice::ReadOnly)) return true;
  const QByteArray mountPoint = ProcessFolder();
  for (const QByteArray& line : info.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    const int dash = int(fields.indexOf("-"));
    if (fields.size() < 5 || dash < 0 || dash + 3 >= fields.size() || fields[4] != mountPoint || fields[dash + 1] != "proc")
      continue;
    bool hidden = false;
    gid_t seer = gid_t(-1);
    for (const QByteArray& option : fields[dash + 3].split(',')) {
      if (option.startsWith("hidepid=")) {
        const QByteArray value = option.mid(8);
        hidden = value != "0" && value != "off";
      } else if (option.startsWith("gid=")) {
        seer = gid_t(option.mid(4).toUInt());
      }
    }
    if (!hidden) return false;
    if (seer == gid_t(-1)) return true;
    if (::getegid() == seer) return false;
    std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
    const int count = groups.empty() ? 0 : ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
      if (groups[size_t(i)] == seer) return false;
    return true;
  }
  return false;
}

}  // namespace

TFolderHold::TFolderHold(const QString& folder) {
  if (!folder.isEmpty())
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TFolderHold::~TFolderHold() {
  if (fd_ >= 0) ::close(fd_);
}

void SetProcessFolderForTesting(const QString& folder) { g_processFolder = folder; }

bool ProcessStillRuns(qint64 pid) {
  if (pid <= 0) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  int error = 0;
  const std::optional<QByteArray> stat = ReadShort(QByteArray("/proc/") + QByteArray::number(pid) + "/stat", error);
  if (!stat) return error != ENOENT && error != ESRCH;  // there, but not ours to read
  // "pid (name) state ...": the name may hold blanks and brackets.
  const qsizetype close = stat->lastIndexOf(')');
  return close < 0 || close + 2 >= stat->size() || (stat->at(close + 2) != 'Z' && stat->at(close + 2) != 'X');
}

TFolderHolders ProcessesHoldingFolders(const QStringList& programs, const QStringList& folders) {
  TFolderHolders result;
  QList<TAskedFolder> asked;
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    TAskedFolder a{folder, PathsOf(folder)};
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
      a.stated = true;
      a.device = st.st_dev;
      a.inode = st.st_ino;
    }
    if (!a.paths.isEmpty() || a.stated) asked << a;
  }
  if (asked.isEmpty() || programs.isEmpty()) return result;
  if (g_processFolder.isEmpty() && ProcessesHidden()) result.complete = false;

  const QByteArray procFolder = ProcessFolder();
  DIR* processes = ::opendir(procFolder.constData());
  if (!processes) {
    result.complete = false;
    return result;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(processes)) {
    bool numeric = false;
    const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
    if (!numeric || pid <= 0 || pid == self) continue;
    const QByteArray base = procFolder + '/' + entry->d_name;
    int error = 0;
    const std::optional<QByteArray> comm = ReadShort(base + "/comm", error);
    if (!comm) {
      if (error != ENOENT && error != ESRCH) result.complete = false;
      continue;
    }
    // The system keeps the first 15 bytes of a program's name.
    const QByteArray name = comm->trimmed();
    QString program;
    for (const QString& p : programs)
      if (QFile::encodeName(p).left(15) == name) program = p;
    if (program.isEmpty()) continue;
    const QByteArray fdFolder = base + "/fd";
    DIR* fds = ::opendir(fdFolder.constData());
    if (!fds) {
      if (errno != ENOENT && errno != ESRCH) result.complete = false;  // not ours to look at
      continue;
    }
    QString held;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      const QByteArray link = fdFolder + '/' + fd->d_name;
      const QByteArray target = LinkTarget(link);
      for (const TAskedFolder& a : asked) {
        bool hit = false;
        if (target.startsWith('/'))
          for (const QByteArray& path : a.paths) hit = hit || Under(target, path);
        if (!hit && a.stated) {
          // The folder itself, reached by another path (a bind mount).
          struct stat st {};
          hit = ::stat(link.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == a.device &&
                st.st_ino == a.inode;
        }
        if (hit) {
          held = a.given;
          break;
        }
      }
      if (!held.isEmpty()) break;
    }
    ::closedir(fds);
    if (!held.isEmpty()) result.holders.append({pid, program, held});
  }
  ::closedir(processes);
  return result;
}

}  // namespace vocaris
