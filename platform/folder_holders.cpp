#include "platform/folder_holders.h"

#include "platform/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <vector>

namespace vocaris {

namespace {

QString g_processFolder;
// The walk over the processes is bounded: where each look at the process
// folder is slow (a loaded computer, a hung file system) or the entries are
// countless, the answer comes in time, said incomplete.
constexpr int kWalkMs = 3000;
constexpr int kWalkEntries = 200000;
int g_walkMs = kWalkMs;
int g_walkEntries = kWalkEntries;
// Folders climbed from a descriptor's folder towards the root.
constexpr int kClimbs = 64;

QByteArray ProcessFolder() {
  return g_processFolder.isEmpty() ? QByteArray("/proc") : QFile::encodeName(g_processFolder);
}

// A file as the system tells it apart: its device and number.
struct TFileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const TFileId& o) const { return device == o.device && inode == o.inode; }
};

TFileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What `path` leads to (links followed), without asking a network or FUSE
// file system for fresh attributes: a device and a number need none, and a
// hung server must not hold the walk.
struct TLook {
  TFileId id;
  mode_t mode = 0;
  quint32 links = 0;
};
// A relative path starts at the folder open as `at`.
std::optional<TLook> Look(const QByteArray& path, int at = AT_FDCWD) {
  struct statx sx {};
  if (::statx(at, path.constData(), AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO | STATX_NLINK, &sx) != 0)
    return std::nullopt;
  return TLook{{makedev(sx.stx_dev_major, sx.stx_dev_minor), ino_t(sx.stx_ino)}, mode_t(sx.stx_mode), sx.stx_nlink};
}

// A folder asked about: itself and the folders right below it (one of which
// may be bound elsewhere on its own).
struct TAskedFolder {
  QString given;
  TFileId id;
  QList<TFileId> children;
};

// A program file asked about: the file, and where it lay (its folder and
// its name there), for a process whose file was replaced while it runs.
struct TProgramFile {
  QString name;
  TFileId id;
  TFileId folder;
  QByteArray leaf;
};

// What the system says a descriptor or a program leads to, without " (deleted)".
QByteArray LinkTarget(const QByteArray& link, int at) {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlinkat(at, link.constData(), buffer, PATH_MAX);
  if (n <= 0 || n >= PATH_MAX) return QByteArray();  // none, or cut short
  QByteArray target(buffer, int(n));
  if (target.endsWith(" (deleted)")) target.chop(10);
  return target;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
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

// The asked folder that `id` is, or is a folder right below (-1 when none).
int AskedFolderIs(const TFileId& id, const QList<TAskedFolder>& asked) {
  for (int i = 0; i < asked.size(); ++i)
    if (asked[i].id == id || asked[i].children.contains(id)) return i;
  return -1;
}

// The asked folder that the folder open as `fd` is, or lies below (-1 when
// none), climbed by its own ".." entries: its true place, whatever path
// named it. The descriptor is closed.
int AskedFolderOf(int fd, const QList<TAskedFolder>& asked) {
  for (int climb = 0; fd >= 0 && climb < kClimbs; ++climb) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) break;
    const TFileId id = IdOf(st);
    if (const int i = AskedFolderIs(id, asked); i >= 0) {
      ::close(fd);
      return i;
    }
    const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above {};
    const bool root = up < 0 || ::fstat(up, &above) != 0 || IdOf(above) == id;
    ::close(fd);
    fd = up;
    if (root) break;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// The folder at the absolute `path` of a process's own view of the folders,
// `view` being its root folder opened: links met on the way are followed
// inside that view, never out of it (-1 when it cannot be reached).
int OpenFolderInView(int view, const QByteArray& path) {
  const QByteArray relative = path.mid(1).isEmpty() ? QByteArray(".") : path.mid(1);
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, view, relative.constData(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return int(fd);
  // A system without it: a link may then lead out of the view, where the
  // file's own device and number still tell it is not the one.
  return ::openat(view, relative.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The asked folder that a file of a process of other mounts than this
// one's lies in (-1 when none): its folder, named by the path the system
// gives it in the process's view, is opened in that view (`view`, -1 when
// it could not be: `unplaced` is then set) and climbed by its own ".."
// entries, once shown to hold that very file (a deleted one: to be of its
// file system).
int AskedFolderInView(int view, const QByteArray& path, const TLook& file, const QList<TAskedFolder>& asked,
                      bool& unplaced) {
  if (view < 0) {
    unplaced = true;
    return -1;
  }
  const int folder = OpenFolderInView(view, FolderOf(path));
  if (folder < 0) return -1;
  struct stat in {}, named {};
  const QByteArray leaf = path.mid(path.lastIndexOf('/') + 1);
  const bool holds = ::fstat(folder, &in) == 0 && in.st_dev == file.id.device &&
                     (file.links == 0 || (::fstatat(folder, leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                          IdOf(named) == file.id));
  if (!holds) {
    ::close(folder);
    return -1;
  }
  return AskedFolderOf(folder, asked);
}

// The asked folder that the folder at `path` of this process's view is, or
// lies below (-1 when none), its folders looked at from it up to the root.
// What each folder on the way was found to be is kept in `known` for the
// rest of the walk: the files of one folder, or of folders side by side,
// cost one look each, however deep they lie.
int AskedFolderOfPath(QByteArray path, const QList<TAskedFolder>& asked, QHash<QByteArray, int>& known) {
  QList<QByteArray> passed;
  int found = -1;
  for (;;) {
    if (const auto it = known.constFind(path); it != known.cend()) {
      found = *it;
      break;
    }
    passed << path;
    const std::optional<TLook> folder = Look(path);
    if (!folder) break;
    if ((found = AskedFolderIs(folder->id, asked)) >= 0 || path == "/") break;
    path = FolderOf(path);
  }
  for (const QByteArray& folder : passed) known.insert(folder, found);
  return found;
}

// The asked folder a descriptor of a process leads into (-1 when none). A
// file or folder is placed by the path the system names it by in this
// process's view, once that path is shown to lead to that very file; a
// deleted file by its last folder; a folder of other mounts by its own
// ".." entries, and a file of other mounts by its folder in the view of
// those mounts (`view`, its root folder opened).
int AskedFolderOfDescriptor(int at, const QByteArray& link, const QList<TAskedFolder>& asked, bool sameMounts,
                            int view, QHash<QByteArray, int>& known, bool& unplaced) {
  const std::optional<TLook> file = Look(link, at);
  if (!file) return -1;
  const bool folder = S_ISDIR(file->mode);
  const auto climbed = [&] { return AskedFolderOf(::openat(at, link.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC), asked); };
  if (folder) {
    if (const int i = AskedFolderIs(file->id, asked); i >= 0) return i;
    if (!sameMounts) return climbed();
  }
  const QByteArray path = LinkTarget(link, at);
  // A pipe, a socket; a folder whose path the system cannot give whole is
  // placed by its own ".." entries.
  if (!path.startsWith('/')) return folder ? climbed() : -1;
  if (!sameMounts) return AskedFolderInView(view, path, *file, asked, unplaced);
  const bool deleted = file->links == 0 && !folder;
  // Where the path lies first: nearly every file lies outside the folders
  // asked for, which needs no further look.
  const int i = AskedFolderOfPath(folder ? path : FolderOf(path), asked, known);
  if (i < 0) {
    if (!folder) return -1;
    // Outside, when its path is shown to lead to that very folder; else (a
    // folder on the way that could not be looked at) by its ".." entries.
    const std::optional<TLook> named = Look(path);
    return named && named->id == file->id ? -1 : climbed();
  }
  if (!folder) {
    // A file of another file system bound over a name in the folder is
    // none of the folder's.
    const std::optional<TLook> in = Look(FolderOf(path));
    if (!in || !S_ISDIR(in->mode) || in->id.device != file->id.device) return -1;
    if (deleted) return i;
  }
  const std::optional<TLook> named = Look(path);
  if (named && named->id == file->id) return i;
  return folder ? climbed() : -1;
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

QList<TAskedFolder> AskedFolders(const QStringList& folders) {
  QList<TAskedFolder> asked;
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    TAskedFolder a{folder, IdOf(st), {}};
    if (DIR* below = ::opendir(path.constData())) {
      while (const dirent* entry = ::readdir(below)) {
        if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0) continue;
        struct stat child {};
        if (::fstatat(::dirfd(below), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(child.st_mode))
          a.children << IdOf(child);
        if (a.children.size() >= 64) break;
      }
      ::closedir(below);
    }
    asked << a;
  }
  return asked;
}

QList<TProgramFile> ProgramFiles(const QStringList& programs) {
  QList<TProgramFile> files;
  for (const QString& program : programs) {
    struct stat st {}, folder {};
    const QFileInfo info(program);
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::stat(QFile::encodeName(QFileInfo(real).absolutePath()).constData(), &folder) != 0)
      continue;
    files.append({info.fileName(), IdOf(st), IdOf(folder), QFile::encodeName(QFileInfo(real).fileName())});
  }
  return files;
}

// The folder at the absolute `path`, reached from the root (`root`, or this
// process's own) one folder at a time without following a link: its device
// and number. `notFolder` tells a link or a file met on the way (no folder
// is there) from a path that could not be followed (gone, not ours to see).
std::optional<TFileId> FolderWithoutLinks(const QByteArray& path, int root, bool& notFolder) {
  notFolder = false;
  if (!path.startsWith('/')) return std::nullopt;
  int fd = root < 0 ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : ::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const QByteArray& part : path.split('/')) {
    if (fd < 0) return std::nullopt;
    if (part.isEmpty() || part == ".") continue;
    const int next = part == ".." ? -1 : ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    notFolder = next < 0 && (errno == ENOTDIR || errno == ELOOP);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (!folder) return std::nullopt;
  return IdOf(st);
}

// A process that runs one of the programs asked for: its folder's name in
// the process folder, and where the look at its open files goes on from.
struct TProcessOfProgram {
  qint64 pid = 0;
  QByteArray process;
  const TProgramFile* program = nullptr;
  bool sameMounts = false;
  long resumeAt = 0;
  // Of other mounts: a file it holds could not be placed in its view.
  bool unplaced = false;
};

}  // namespace

TFolderHold::TFolderHold(const QString& folder) {
  if (!folder.isEmpty())
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TFolderHold::~TFolderHold() {
  if (fd_ >= 0) ::close(fd_);
}

void SetProcessFolderForTesting(const QString& folder) { g_processFolder = folder; }

void SetProcessWalkBoundsForTesting(int milliseconds, int entries) {
  g_walkMs = milliseconds > 0 ? milliseconds : kWalkMs;
  g_walkEntries = entries > 0 ? entries : kWalkEntries;
}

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
  const QList<TAskedFolder> asked = AskedFolders(folders);
  const QList<TProgramFile> files = ProgramFiles(programs);
  if (asked.isEmpty() || files.isEmpty()) return result;
  if (g_processFolder.isEmpty() && ProcessesHidden()) result.complete = false, result.processesHidden = true;

  DIR* processes = ::opendir(ProcessFolder().constData());
  if (!processes) {
    result.complete = false;
    result.processesHidden = true;
    return result;
  }
  // Every look starts at the process folder: each process's own folder is
  // named relative to it.
  const int proc = ::dirfd(processes);
  QElapsedTimer walk;
  walk.start();
  int entries = 0;
  const auto bounded = [&] {
    if (++entries <= g_walkEntries && walk.elapsed() <= g_walkMs) return false;
    result.complete = false;
    return true;
  };
  const auto ownerOf = [&](const QByteArray& process) {
    struct stat owner {};
    const uint uid = ::fstatat(proc, process.constData(), &owner, 0) == 0 ? uint(owner.st_uid) : uint(-1);
    return std::pair<uint, QString>(uid, AccountNameOf(uid));
  };
  const auto named = [&](const TProcessOfProgram& p) {
    const auto [uid, account] = ownerOf(p.process);
    return TFolderHolder{p.pid, p.program->name, QString(), uid, account};
  };

  // First the processes that run one of the programs: one look at each
  // process's program file.
  const pid_t self = ::getpid();
  std::optional<std::optional<TLook>> ownMounts;
  const auto sameMountsAs = [&](const QByteArray& process) {
    if (!ownMounts) ownMounts = Look("/proc/self/ns/mnt");
    const std::optional<TLook> mounts = Look(process + "/ns/mnt", proc);
    return *ownMounts && mounts && mounts->id == (*ownMounts)->id;
  };
  std::vector<TProcessOfProgram> found;
  while (const dirent* entry = ::readdir(processes)) {
    bool numeric = false;
    const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
    if (!numeric || pid <= 0 || pid == self) continue;
    if (bounded()) {
      result.processesLeft = true;
      break;
    }
    ++result.processesSeen;
    const QByteArray process(entry->d_name);
    // The program is told by the file it runs, never by the name it bears.
    const QByteArray exe = process + "/exe";
    const std::optional<TLook> runs = Look(exe, proc);
    if (!runs) {
      if (errno != EACCES && errno != EPERM) continue;
      // Another account's process, which this one may not look into: a
      // program of the suite may bear one of their names (the system keeps
      // 15 bytes of it); the answer is then incomplete.
      int error = 0;
      const std::optional<QByteArray> comm = ReadShort(ProcessFolder() + '/' + process + "/comm", error);
      for (const TProgramFile& file : files) {
        if (!comm || QFile::encodeName(file.name).left(15) != comm->trimmed()) continue;
        result.complete = false;
        result.notLookedInto.append(named({pid, process, &file, false}));
        break;
      }
      continue;
    }
    const TProgramFile* program = nullptr;
    for (const TProgramFile& file : files)
      if (file.id == runs->id) program = &file;
    bool sameMounts = false;
    if (!program && runs->links == 0) {
      // Its file was replaced (an upgrade) while it runs: known by where it
      // lay, as the process's own view of the mounts names it (a namespace
      // of its own is looked through), reached without a link (a folder of
      // one's own replaced by a link to the suite's does not make a file run
      // from it one of the suite's). Where that cannot be told (the folder
      // gone, its view not ours to look through, another file system
      // mounted over the place since), one bearing a program's name may be it.
      const QByteArray was = LinkTarget(exe, proc);
      const QByteArray leaf = was.mid(was.lastIndexOf('/') + 1);
      const TProgramFile* bearing = nullptr;
      for (const TProgramFile& file : files)
        if (leaf == file.leaf) bearing = &file;
      if (!bearing) continue;
      sameMounts = sameMountsAs(process);
      const int root = sameMounts ? -1 : ::openat(proc, (process + "/root").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      std::optional<TFileId> folder;
      bool notFolder = false;
      if (sameMounts || root >= 0) folder = FolderWithoutLinks(FolderOf(was), root, notFolder);
      if (root >= 0) ::close(root);
      if (notFolder) continue;
      if (folder && *folder == bearing->folder) {
        program = bearing;
      } else if (!folder || folder->device != runs->id.device) {
        // Its place gone, not ours to look through, or another file
        // system than the file's mounted over it since it started.
        result.complete = false;
        TFolderHolder holder = named({pid, process, bearing, sameMounts});
        holder.unseen = TUnseenCause::Replaced;
        result.notLookedInto.append(holder);
        continue;
      }
    } else if (program) {
      sameMounts = sameMountsAs(process);
    }
    if (program) found.push_back({pid, process, program, sameMounts});
  }

  // Then their open files, a slice of each process's in turn, the slices
  // growing: a process that holds a folder keeps it open from its start, so
  // it is found in the first slices whatever the others hold.
  std::vector<TProcessOfProgram*> waiting;
  for (TProcessOfProgram& p : found) waiting.push_back(&p);
  QHash<QByteArray, int> known;
  bool stopped = result.processesLeft;
  for (int slice = 16; !waiting.empty() && !stopped; slice *= 4) {
    std::vector<TProcessOfProgram*> next;
    for (TProcessOfProgram* p : waiting) {
      if (stopped) {
        next.push_back(p);
        continue;
      }
      const QByteArray fdFolder = p->process + "/fd";
      const int fdsFd = ::openat(proc, fdFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR* fds = fdsFd < 0 ? nullptr : ::fdopendir(fdsFd);
      if (!fds) {
        const int error = errno;
        if (fdsFd >= 0) ::close(fdsFd);
        if (error != ENOENT && error != ESRCH) {  // not ours to look at
          result.complete = false;
          result.notLookedInto.append(named(*p));
        }
        continue;
      }
      if (p->resumeAt != 0) ::seekdir(fds, p->resumeAt);
      // A process of other mounts is looked at through its own root.
      const int view =
          p->sameMounts ? -1 : ::openat(proc, (p->process + "/root").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      int held = -1;
      bool ended = true;
      for (int judged = 0; const dirent* fd = ::readdir(fds);) {
        if (fd->d_name[0] == '.') continue;
        if (judged == slice) {
          ended = false;
          break;
        }
        if ((stopped = bounded())) {
          ended = false;
          break;
        }
        ++judged;
        p->resumeAt = ::telldir(fds);
        held = AskedFolderOfDescriptor(proc, fdFolder + '/' + fd->d_name, asked, p->sameMounts, view, known,
                                       p->unplaced);
        if (held >= 0) break;
      }
      if (view >= 0) ::close(view);
      ::closedir(fds);
      if (held >= 0) {
        TFolderHolder holder = named(*p);
        holder.folder = asked[held].given;
        result.holders.append(holder);
      } else if (!ended) {
        next.push_back(p);
      } else if (p->unplaced) {
        // Looked at whole, but what it holds could not all be placed.
        result.complete = false;
        TFolderHolder holder = named(*p);
        holder.unseen = TUnseenCause::OtherMounts;
        result.notLookedInto.append(holder);
      }
    }
    waiting = std::move(next);
  }
  // The bound reached among them: those whose files were not all looked at.
  for (const TProcessOfProgram* p : waiting) result.notLookedInto.append(named(*p));
  ::closedir(processes);
  result.milliseconds = int(walk.elapsed());
  return result;
}

}  // namespace vocaris
