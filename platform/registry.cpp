#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/process_identity.h"
#include "platform/save_file.h"
#include "platform/system.h"

namespace vocaris {

namespace {

// One hive held in memory while a call reads or changes it. Sections are keyed
// by the case-folded path; each keeps the spelling it was created with.
struct HiveValue {
  QString name;
  QString encoded;  // "int:5", "str:text", "bin:0A0B"
};

struct HiveKey {
  QString path;
  QList<HiveValue> values;

  int IndexOf(const QString& name) const {
    const QString folded = name.toCaseFolded();
    for (int i = 0; i < values.size(); ++i)
      if (values[i].name.toCaseFolded() == folded) return i;
    return -1;
  }
};

using Hive = QMap<QString, HiveKey>;

QString NormalisePath(const QString& key) {
  QString path = key;
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (path.startsWith(QLatin1Char('\\'))) path.remove(0, 1);
  while (path.endsWith(QLatin1Char('\\'))) path.chop(1);
  return path;
}

QString Escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '=': out += QLatin1String("\\e"); break;
      case '[': out += QLatin1String("\\o"); break;
      case ']': out += QLatin1String("\\c"); break;
      default: out += c;
    }
  }
  return out;
}

QString Unescape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    switch (text[++i].unicode()) {
      case 'n': out += QLatin1Char('\n'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case 'e': out += QLatin1Char('='); break;
      case 'o': out += QLatin1Char('['); break;
      case 'c': out += QLatin1Char(']'); break;
      default: out += text[i];
    }
  }
  return out;
}

// Section headers: the backslash itself is doubled, so that a key segment
// beginning with "n", "r" or "c" is not read back as an escape; only the
// characters that would break the line or the brackets are escaped besides.
// Files written before the backslash was doubled read as they always did:
// a backslash before any other letter stays as it stands.
QString EscapePath(const QString& path) {
  QString out;
  out.reserve(path.size() + 8);
  for (QChar c : path) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case ']': out += QLatin1String("\\c"); break;
      default: out += c;
    }
  }
  return out;
}

QString UnescapePath(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    switch (text[i + 1].unicode()) {
      case '\\': out += QLatin1Char('\\'); break;
      case 'n': out += QLatin1Char('\n'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case 'c': out += QLatin1Char(']'); break;
      default: out += c; continue;  // a plain separator of an older file
    }
    ++i;
  }
  return out;
}

Hive LoadHive(const QString& file) {
  Hive hive;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return hive;
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  HiveKey* current = nullptr;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString path = UnescapePath(line.mid(1, line.size() - 2));
      HiveKey& key = hive[path.toCaseFolded()];
      key.path = path;
      current = &key;
      continue;
    }
    const int eq = line.indexOf(QLatin1Char('='));
    if (current == nullptr || eq < 0) continue;
    current->values.append({Unescape(line.left(eq)), line.mid(eq + 1)});
  }
  return hive;
}

thread_local TSettingsWriteFault t_fault;

// What a system error number says of a settings write.
TSettingsFault FaultOfError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return TSettingsFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return TSettingsFault::NotAllowed;
    case ENOTDIR: return TSettingsFault::NotAFolder;
    default: return TSettingsFault::Other;
  }
}

void Fail(TSettingsFault kind, const QString& path, int error = 0) { t_fault = {kind, path, error}; }

// A descriptor of a folder, closed when it goes out of scope.
struct TOpenFolder {
  int fd;
  ~TOpenFolder() {
    if (fd >= 0) ::close(fd);
  }
};

// The first entry on the way to `folder` that exists and is not a folder
// (a file where the settings folder goes); empty when there is none.
QString EntryInTheWay(const QString& folder) {
  QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QStringList way;
  for (; !path.isEmpty() && path != QLatin1String("/"); path = QFileInfo(path).path()) way.prepend(path);
  for (const QString& entry : way) {
    struct stat st {};
    if (::stat(QFile::encodeName(entry).constData(), &st) != 0) return QString();
    if (!S_ISDIR(st.st_mode)) return entry;
  }
  return QString();
}

// The nearest folder of `path` that exists (itself when it does).
QString NearestFolder(QString path) {
  path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (path != QLatin1String("/") && !QFileInfo(path).isDir()) path = QFileInfo(path).path();
  return path;
}

// Whether the disk that holds `path` (or would) has no room left: no block,
// or no entry for a new file or folder.
bool DiskHasNoRoom(const QString& path) {
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(NearestFolder(path)).constData(), &fs) != 0) return false;
  return fs.f_bavail == 0 || (fs.f_files != 0 && fs.f_favail == 0);
}

// A write that failed with `error` (0: unknown) in `folder`: a full disk
// that the number does not tell is read from the file system itself, also
// when the folder could not be made (the error then only says it is missing).
void FailWrite(const QString& file, int error) {
  const QString folder = QFileInfo(file).absolutePath();
  if (const QString inTheWay = EntryInTheWay(folder); !inTheWay.isEmpty())
    return Fail(TSettingsFault::NotAFolder, inTheWay, ENOTDIR);
  TSettingsFault kind = FaultOfError(error);
  if (kind == TSettingsFault::Other && DiskHasNoRoom(folder)) kind = TSettingsFault::DiskFull;
  Fail(kind, QFileInfo(folder).isDir() ? file : folder, error);
}

// A folder of the account's own settings that OpenOwnFolder refused: a
// link or another account's folder in its place is named as such.
void FailOwnFolder(const QString& folder, int error) {
  if (error == ELOOP || error == EPERM) return Fail(TSettingsFault::NotOwn, folder, error);
  FailWrite(folder + QLatin1String("/."), error);
}

// The mode a hive's file is given, whatever the writer's creation mask: the
// computer's settings are read by every account, the administration's secret
// and the user's own settings by their owner alone; other hives (another
// account's, a computer's reached by the administration) keep what they have.
std::optional<QFileDevice::Permissions> HiveMode(const QString& file) {
  constexpr QFileDevice::Permissions ownerOnly =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (file == RegistrySecretFile() || file == RegistryHiveFile(RegistryRoot::CurrentUser)) return ownerOnly;
  if (file == RegistryHiveFile(RegistryRoot::LocalMachine))
    return ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  return std::nullopt;
}

// Whether a hive is one of the computer's (its settings, its secret), whose
// folder and lock every account reads.
bool ComputerHive(const QString& file) {
  return file == RegistrySecretFile() || file == RegistryHiveFile(RegistryRoot::LocalMachine);
}

// The folder of a hive: the computer's is read by every account (0755),
// whatever the creation mask; the account's own settings folder is its
// alone (0700: a mask of 002 on a computer whose accounts share a group
// must not let the group plant files or links in it); another's (the
// administration's reach) takes what the mask gives.
// 0 when it is there, else the system's error number of the attempt.
int MakeHiveFolder(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  if (QFileInfo(folder).isDir()) return 0;
  errno = 0;
  const bool made = ComputerHive(file)                                   ? MakeFolders(folder, 0755)
                    : file == RegistryHiveFile(RegistryRoot::CurrentUser) ? MakeFolders(folder, 0700)
                                                                          : QDir().mkpath(folder);
  const int error = errno;
  return made && QFileInfo(folder).isDir() ? 0 : (error ? error : ENOENT);
}

// Puts a save file in place once its content is written whole (`written`),
// else leaves the file as it was; either failure is told with its cause.
bool FinishSaveFile(QSaveFile& f, const QString& file, bool written) {
  if (!written) {
    FailWrite(file, errno);
    f.cancelWriting();
    f.commit();
    return false;
  }
  errno = 0;
  if (!CommitSaveFile(f)) {
    FailWrite(file, errno);
    return false;
  }
  return true;
}

bool SaveHive(const QString& file, const Hive& hive) {
  MakeHiveFolder(file);
  QSaveFile f(file);
  errno = 0;
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
    FailWrite(file, errno);
    return false;
  }
  // Set before a byte is written: the secret is never readable by others,
  // not even in the temporary file.
  if (const auto mode = HiveMode(file); mode && !f.setPermissions(*mode)) {
    FailWrite(file, errno);
    f.cancelWriting();
    f.commit();
    return false;
  }
  QTextStream out(&f);
  out.setEncoding(QStringConverter::Utf8);
  for (const HiveKey& key : hive) {
    out << '[' << EscapePath(key.path) << "]\n";
    for (const HiveValue& v : key.values) out << Escape(v.name) << '=' << v.encoded << '\n';
    out << '\n';
  }
  errno = 0;
  out.flush();
  return FinishSaveFile(f, file, out.status() == QTextStream::Ok);
}

// How long a writer waits for the lock of a hive, and how long a lock file
// of unknown content, or of an earlier version naming another computer, that
// no writer holds is seen so before it is taken for one its maker left.
constexpr int kHiveLockWaitMs = 5000;
constexpr int kLeftLockMs = 1000;
// The last line of a lock file made whole before it took its name: one at
// the name that no kernel lock holds is left by a maker that is gone.
constexpr char kLinkedLockMark[] = "linked";

// The program a process of this computer runs, by the name of its file
// (what the toolkit's own lock files name); empty when it cannot be read.
QString ProgramOfProcess(qint64 pid) {
  const std::optional<TProcessProgram> program = ProcessProgram(pid);
  return program && !program->file.isEmpty() ? program->name : QString();
}

// Whether a live program of the suite runs under `pid` as the account
// `maker` that made the lock file, and is `program` when its name can be
// read.
bool ProcessRuns(qint64 pid, const QString& program, uid_t maker) {
  if (!SuiteProgramHolds({pid, std::nullopt, std::nullopt, maker})) return false;
  const QString now = ProgramOfProcess(pid);
  return now.isEmpty() || program.isEmpty() || now == program;
}

// Whether a process of this computer holds the file (`device`, `inode`) open:
// a maker of an earlier version between making its lock file and locking it.
// Only this account's processes can be looked into; they are the makers.
// This process's own makers make theirs whole first.
bool OpenHere(dev_t device, ino_t inode) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;  // nothing can be told: taken for held
  const QByteArray self = QByteArray::number(qint64(::getpid()));
  bool open = false;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || self == entry->d_name) continue;
    const QByteArray fds = QByteArray("/proc/") + entry->d_name + "/fd";
    DIR* dir = ::opendir(fds.constData());
    if (!dir) continue;
    while (const dirent* fd = ::readdir(dir)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (::stat((fds + '/' + fd->d_name).constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
        open = true;
        break;
      }
    }
    ::closedir(dir);
    if (open) break;
  }
  ::closedir(proc);
  return open;
}

// What a lock file says of its maker: "<pid>\n<program>\n<computer>\n", then,
// from the toolkit, the computer's and its start's identities, then, from a
// maker that makes it whole before it takes its name, kLinkedLockMark.
struct TLockContent {
  qint64 Pid = 0;  // 0: none readable (empty, or not a lock's content)
  QString Program;
  QString Computer;
  bool Linked = false;
  bool Here() const { return Pid > 0 && (Computer.isEmpty() || Computer == QSysInfo::machineHostName()); }
};

TLockContent ReadLockContent(int fd) {
  char buffer[1024];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  TLockContent c;
  if (n <= 0) return c;
  const QList<QByteArray> lines = QByteArray(buffer, int(n)).split('\n');
  bool number = false;
  const qint64 pid = lines[0].toLongLong(&number);
  if (!number || pid <= 0) return c;
  c.Pid = pid;
  c.Program = lines.size() > 1 ? QString::fromUtf8(lines[1]) : QString();
  c.Computer = lines.size() > 2 ? QString::fromUtf8(lines[2]) : QString();
  c.Linked = lines.size() > 5 && lines[5] == kLinkedLockMark;
  return c;
}

// A hive's lock file is made whole under no name (or a name of its own):
// its kernel lock taken, its maker's process, program and computer written,
// and only then given the lock's name, which fails while another holds it.
// A lock file at the name is so always held by a live maker, or left by one
// that is gone: the kernel lets a lock go with its process. A lock file of
// an earlier version (made at the name, then locked, then written) is judged
// as it can be: naming a process of this computer, by that process; empty,
// not held open here, or naming another computer, only when no kernel lock
// holds it for a second.
class TLeftLockWatch {
public:
  // Removes the lock file at `lockPath` when its maker is known gone; true
  // when the name is free now.
  bool ClearIfLeft(const QString& lockPath) {
    const QByteArray native = QFile::encodeName(lockPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    bool gone = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const TLockContent c = ReadLockContent(fd);
      // An earlier version's file naming a live process here is that
      // process's, locked or not: its kernel lock is not even tried, so that
      // its maker taking it at that instant is never turned away. Nor is an
      // empty one that a process here holds open.
      const bool earlierHeld = !c.Linked && (c.Here() ? ProcessRuns(c.Pid, c.Program, st.st_uid)
                                                      : c.Pid == 0 && OpenHere(st.st_dev, st.st_ino));
      if (!earlierHeld && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (c.Linked || c.Here()) {
          gone = true;
        } else if (!seen_ || seen_->device != st.st_dev || seen_->inode != st.st_ino) {
          seen_ = TSeen{st.st_dev, st.st_ino, {}};
          seen_->since.start();
        } else {
          gone = seen_->since.elapsed() >= kLeftLockMs;
        }
      } else {
        // A file system that keeps no kernel locks: its content alone tells.
        gone = !earlierHeld && (errno == ENOLCK || errno == EOPNOTSUPP) && c.Here() && !ProcessRuns(c.Pid, c.Program, st.st_uid);
        seen_.reset();
      }
      // Still that file at its name (a maker that took the lock since made
      // a new one), and no other remover: it holds the kernel lock we hold.
      struct stat now {};
      if (gone && ::lstat(native.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(native.constData());
      if (gone) seen_.reset();
    }
    ::close(fd);
    return gone;
  }

private:
  struct TSeen {
    dev_t device;
    ino_t inode;
    QElapsedTimer since;
  };
  std::optional<TSeen> seen_;
};

// The lock of one hive, held from Take to its end.
class THiveLock {
public:
  explicit THiveLock(QString path) : path_(std::move(path)) {}
  ~THiveLock() { Release(); }
  THiveLock(const THiveLock&) = delete;
  THiveLock& operator=(const THiveLock&) = delete;

  enum class TResult { Taken, Held, Failed };
  // Waits for another writer up to kHiveLockWaitMs; a lock file whose maker
  // is gone does not keep it. Failed: errno says why.
  TResult Take() {
    const int fd = MakeWhole();
    if (fd < 0) return TResult::Failed;
    TLeftLockWatch left;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      const int result = GiveName(fd);
      if (result == 0) {
        fd_ = fd;
        DropTempName();
        return TResult::Taken;
      }
      if (result != EEXIST) {
        Abandon(fd);
        errno = result;
        return TResult::Failed;
      }
      if (left.ClearIfLeft(path_)) continue;
      if (waited.elapsed() >= kHiveLockWaitMs) {
        Abandon(fd);
        return TResult::Held;
      }
      ::usleep(20000);
    }
  }

private:
  // The lock file, locked and written, under no name (or a name of its own
  // where the file system has no nameless files); -1 on failure, errno set.
  int MakeWhole() {
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    int fd = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
      temp_ = QFile::encodeName(path_) + '.' + QSysInfo::machineHostName().toUtf8() + '.' +
              QByteArray::number(qint64(::getpid())) + '.' +
              QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".tmp";
      fd = ::open(temp_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        temp_.clear();
        return -1;
      }
    }
    // Whatever the creation mask: every account may read whose lock it is,
    // only its maker write it.
    ::fchmod(fd, 0644);
    const qint64 pid = ::getpid();
    const QByteArray content = QByteArray::number(pid) + '\n' + ProgramOfProcess(pid).toUtf8() + '\n' +
                               QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                               QSysInfo::bootUniqueId() + '\n' + kLinkedLockMark + '\n';
    // A file system without kernel locks keeps none (nor does any probe
    // take the file then): the lock goes on as the toolkit's did there.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
      const int error = errno;
      Abandon(fd);
      errno = error;
      return -1;
    }
    if (!WriteAllBytes(fd, content) || ::fdatasync(fd) != 0) {
      const int error = errno ? errno : EIO;
      Abandon(fd);
      errno = error;
      return -1;
    }
    return fd;
  }

  // Gives the made file the lock's name: 0, or the system's error number.
  int GiveName(int fd) {
    const QByteArray name = QFile::encodeName(path_);
    int made;
    if (temp_.isEmpty()) {
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
      made = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
    } else {
      made = ::link(temp_.constData(), name.constData());
    }
    if (made == 0) return 0;
    const int error = errno;
    // A file server may answer a link it made with an error: the count of
    // the file's names says.
    struct stat st {};
    if (!temp_.isEmpty() && error != EEXIST && ::fstat(fd, &st) == 0 && st.st_nlink == 2) return 0;
    return error;
  }

  void DropTempName() {
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
  }

  void Abandon(int fd) {
    DropTempName();
    ::close(fd);
  }

  // The name goes while the kernel lock is still held, so that nobody takes
  // a file still named for one let go.
  void Release() {
    if (fd_ < 0) return;
    struct stat mine {}, named {};
    const QByteArray name = QFile::encodeName(path_);
    if (::fstat(fd_, &mine) == 0 && ::lstat(name.constData(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
      ::unlink(name.constData());
    ::close(fd_);
    fd_ = -1;
  }

  QString path_;
  QByteArray temp_;
  int fd_ = -1;
};

// Takes `lock`, the lock file of hive `file`, making the hive's folder
// first; false, with the fault kept, when either fails (a folder that cannot
// be made is the cause, not the lock that would be in it).
bool TakeHiveLock(const QString& file, THiveLock& lock) {
  if (const int error = MakeHiveFolder(file)) {
    FailWrite(file, error);
    return false;
  }
  const QString lockPath = file + QLatin1String(".lock");
  errno = 0;
  switch (lock.Take()) {
    case THiveLock::TResult::Taken: return true;
    case THiveLock::TResult::Held: Fail(TSettingsFault::Locked, lockPath); return false;
    case THiveLock::TResult::Failed: FailWrite(lockPath, errno); return false;
  }
  return false;
}

// Runs a read-modify-write of a hive under a lock file, so that two programs
// writing at once do not lose each other's values.
template <typename Change>
bool ChangeHive(const QString& file, Change change) {
  t_fault = {};
  THiveLock lock(file + QLatin1String(".lock"));
  if (!TakeHiveLock(file, lock)) return false;
  Hive hive = LoadHive(file);
  if (!change(hive)) return false;
  return SaveHive(file, hive);
}

bool IsUnder(const QString& foldedChild, const QString& foldedParent) {
  if (foldedParent.isEmpty()) return true;
  return foldedChild == foldedParent ||
         foldedChild.startsWith(foldedParent + QLatin1Char('\\'));
}

bool HiveHasKey(const Hive& hive, const QString& path) {
  const QString folded = path.toCaseFolded();
  if (folded.isEmpty()) return true;
  for (auto it = hive.cbegin(); it != hive.cend(); ++it)
    if (IsUnder(it.key(), folded)) return true;
  return false;
}

// The stored spelling of an existing key path, or the given one when new.
QString StoredSpelling(const Hive& hive, const QString& path) {
  const QString folded = path.toCaseFolded();
  auto it = hive.constFind(folded);
  if (it != hive.cend()) return it->path;
  for (const HiveKey& key : hive) {
    const QString f = key.path.toCaseFolded();
    if (f.startsWith(folded + QLatin1Char('\\'))) return key.path.left(path.size());
  }
  return path;
}

QString UserConfigDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QLatin1String("/Vocaris");
}

const QString kMachineHiveName = QStringLiteral("machine.reg.ini");

// The computer's settings: the system file every account reads, found in
// the system's configuration folders (XDG_CONFIG_DIRS, then /etc/xdg). When
// there is none yet, an account that may make it (the administrator) makes
// it in /etc/xdg; any other account keeps its own beside its user settings
// (a program run from a build tree), which never stands in for a system
// file that exists.
QString MachineHiveFile() {
  // An image of a computer being prepared has only its own folder.
  const QString system = UnderSystemRoot(QStringLiteral("/etc/xdg"));
  QStringList dirs;
  if (SystemRoot().isEmpty())
    dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  dirs.append(system);
  for (const QString& dir : dirs) {
    if (!dir.startsWith(QLatin1Char('/'))) continue;
    const QString file = QDir::cleanPath(dir) + QLatin1String("/Vocaris/") + kMachineHiveName;
    if (QFileInfo(file).isFile()) return file;
  }
  const QFileInfo folder(system + QLatin1String("/Vocaris"));
  if (folder.exists() ? folder.isDir() && folder.isWritable() : QFileInfo(system).isWritable())
    return folder.filePath() + QLatin1Char('/') + kMachineHiveName;
  return UserConfigDir() + QLatin1Char('/') + kMachineHiveName;
}

// Values that only the administration reads: kept in the secret file, not in
// the computer's settings that every account reads.
bool IsSecretMachineValue(const QString& name) {
  return name.compare(QLatin1String("AdminPassW"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString RegistryHiveFile(RegistryRoot root) {
  if (root == RegistryRoot::CurrentUser) {
    const QString env = qEnvironmentVariable("VOCARIS_REGISTRY_USER");
    if (!env.isEmpty()) return env;
    return UserConfigDir() + QLatin1String("/user.reg.ini");
  }
  const QString env = qEnvironmentVariable("VOCARIS_REGISTRY_MACHINE");
  if (!env.isEmpty()) return env;
  return MachineHiveFile();
}

QString RegistrySecretFile() {
  return QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).absolutePath() + QLatin1String("/admin.reg.ini");
}

TSettingsWriteFault LastSettingsWriteFault() { return t_fault; }

bool WriteSettingsSideFile(const QString& file, const QByteArray& bytes) {
  t_fault = {};
  const QString hive = RegistryHiveFile(RegistryRoot::CurrentUser);
  THiveLock lock(hive + QLatin1String(".lock"));
  if (!TakeHiveLock(hive, lock)) return false;
  // The side folder and the settings folder above it are this account's
  // alone: reached through their descriptors, never through a link at their
  // names nor into another account's folder put in their place.
  const QFileInfo info(file);
  const QString folder = info.absolutePath();
  const QString settings = QFileInfo(folder).absolutePath();
  const TOpenFolder parent{OpenOwnFolder(AT_FDCWD, settings)};
  if (parent.fd < 0) {
    FailOwnFolder(settings, errno);
    return false;
  }
  const QString side = QFileInfo(folder).fileName();
  errno = 0;
  if (::mkdirat(parent.fd, QFile::encodeName(side).constData(), 0700) != 0 && errno != EEXIST) {
    FailWrite(file, errno);
    return false;
  }
  const TOpenFolder own{OpenOwnFolder(parent.fd, side)};
  if (own.fd < 0) {
    FailOwnFolder(folder, errno);
    return false;
  }
  errno = 0;
  if (!SaveFileWholeAt(own.fd, info.fileName(), bytes, 0600)) {
    FailWrite(file, errno);
    return false;
  }
  return true;
}

bool MakeUserSettingsPrivate() {
  const QString file = RegistryHiveFile(RegistryRoot::CurrentUser);
  // The folder first (made under a mask that left it the group's), then the
  // kept sessions' folder in it: OpenOwnFolder takes others' rights off.
  const TOpenFolder folder{OpenOwnFolder(AT_FDCWD, QFileInfo(file).absolutePath())};
  if (folder.fd >= 0) {
    const TOpenFolder kept{OpenOwnFolder(folder.fd, QFileInfo(file).fileName() + QLatin1String(".kept"))};
  }
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if ((st.st_mode & 077) == 0) return true;
  return ::chmod(QFile::encodeName(file).constData(), st.st_mode & 0700) == 0;
}

TRegistry::TRegistry(RegistryRoot root) : root_(root) {}

TRegistry TRegistry::ForHiveFile(const QString& file) {
  TRegistry reg(RegistryRoot::CurrentUser);
  reg.hiveFile_ = file;
  return reg;
}

QString TRegistry::HiveFile() const { return hiveFile_.isEmpty() ? RegistryHiveFile(root_) : hiveFile_; }

void TRegistry::SetRoot(RegistryRoot root) {
  CloseKey();
  root_ = root;
  hiveFile_.clear();
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  const QString path = NormalisePath(key);
  Hive hive = LoadHive(HiveFile());
  if (HiveHasKey(hive, path)) {
    current_ = StoredSpelling(hive, path);
  } else {
    if (!canCreate) return false;
    const bool created = ChangeHive(HiveFile(), [&](Hive& h) {
      current_ = StoredSpelling(h, path);
      HiveKey& k = h[path.toCaseFolded()];
      if (k.path.isEmpty()) k.path = current_;
      return true;
    });
    if (!created) return false;
  }
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  const QString path = NormalisePath(key);
  Hive hive = LoadHive(HiveFile());
  if (!HiveHasKey(hive, path)) return false;
  current_ = StoredSpelling(hive, path);
  open_ = true;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  readOnly_ = false;
  current_.clear();
}

bool TRegistry::KeyExists(const QString& key) const {
  return HiveHasKey(LoadHive(HiveFile()), NormalisePath(key));
}

bool TRegistry::DeleteKey(const QString& key) {
  if (hiveFile_.isEmpty() && root_ == RegistryRoot::LocalMachine && QFileInfo::exists(RegistrySecretFile())) {
    // The key's secrets go with it.
    TRegistry secret = ForHiveFile(RegistrySecretFile());
    if (secret.KeyExists(key)) secret.DeleteKey(key);
  }
  const QString folded = NormalisePath(key).toCaseFolded();
  if (folded.isEmpty()) return false;
  bool found = false;
  const bool ok = ChangeHive(HiveFile(), [&](Hive& h) {
    for (auto it = h.begin(); it != h.end();) {
      if (IsUnder(it.key(), folded)) {
        it = h.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    return found;
  });
  return ok && found;
}

QStringList TRegistry::GetKeyNames() const {
  QStringList names;
  if (!open_) return names;
  const QString folded = current_.toCaseFolded();
  const int skip = folded.isEmpty() ? 0 : folded.size() + 1;
  for (const HiveKey& key : LoadHive(HiveFile())) {
    const QString f = key.path.toCaseFolded();
    if (f == folded || !IsUnder(f, folded)) continue;
    const QString child = key.path.mid(skip).section(QLatin1Char('\\'), 0, 0);
    bool seen = false;
    for (const QString& n : names) seen = seen || n.toCaseFolded() == child.toCaseFolded();
    if (!seen) names.append(child);
  }
  return names;
}

bool TRegistry::InSecretFile(const QString& name) const {
  return hiveFile_.isEmpty() && root_ == RegistryRoot::LocalMachine && IsSecretMachineValue(name);
}

std::optional<QString> TRegistry::ReadRawFrom(const QString& file, const QString& name) const {
  const Hive hive = LoadHive(file);
  auto it = hive.constFind(current_.toCaseFolded());
  if (it == hive.cend()) return std::nullopt;
  const int i = it->IndexOf(name);
  if (i < 0) return std::nullopt;
  return it->values[i].encoded;
}

std::optional<QString> TRegistry::ReadRaw(const QString& name) const {
  if (!open_) return std::nullopt;
  if (InSecretFile(name))
    if (auto secret = ReadRawFrom(RegistrySecretFile(), name)) return secret;
  // A secret an older installation kept among the computer's settings is
  // still read there until it is written again.
  return ReadRawFrom(HiveFile(), name);
}

bool TRegistry::ValueExists(const QString& name) const { return ReadRaw(name).has_value(); }

RegistryValueType TRegistry::GetDataType(const QString& name) const {
  const auto raw = ReadRaw(name);
  if (!raw) return RegistryValueType::None;
  if (raw->startsWith(QLatin1String("int:"))) return RegistryValueType::Integer;
  if (raw->startsWith(QLatin1String("bin:"))) return RegistryValueType::Binary;
  return RegistryValueType::String;
}

QStringList TRegistry::GetValueNames() const {
  QStringList names;
  if (!open_) return names;
  const Hive hive = LoadHive(HiveFile());
  auto it = hive.constFind(current_.toCaseFolded());
  if (it == hive.cend()) return names;
  for (const HiveValue& v : it->values) names.append(v.name);
  if (hiveFile_.isEmpty() && root_ == RegistryRoot::LocalMachine) {
    const Hive secret = LoadHive(RegistrySecretFile());
    auto s = secret.constFind(current_.toCaseFolded());
    if (s != secret.cend())
      for (const HiveValue& v : s->values)
        if (it->IndexOf(v.name) < 0) names.append(v.name);
  }
  return names;
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!open_ || readOnly_) return false;
  bool found = false;
  if (InSecretFile(name) && QFileInfo::exists(RegistrySecretFile()))
    found = DeleteValueIn(RegistrySecretFile(), name);
  return DeleteValueIn(HiveFile(), name) || found;
}

bool TRegistry::DeleteValueIn(const QString& file, const QString& name) {
  return ChangeHive(file, [&](Hive& h) {
    auto it = h.find(current_.toCaseFolded());
    if (it == h.end()) return false;
    const int i = it->IndexOf(name);
    if (i < 0) return false;
    it->values.removeAt(i);
    return true;
  });
}

std::optional<int32_t> TRegistry::ReadInteger(const QString& name) const {
  const auto raw = ReadRaw(name);
  if (!raw || !raw->startsWith(QLatin1String("int:"))) return std::nullopt;
  bool ok = false;
  const int32_t value = raw->mid(4).toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> TRegistry::ReadString(const QString& name) const {
  const auto raw = ReadRaw(name);
  if (!raw || !raw->startsWith(QLatin1String("str:"))) return std::nullopt;
  return Unescape(raw->mid(4));
}

std::optional<QByteArray> TRegistry::ReadBinaryData(const QString& name) const {
  const auto raw = ReadRaw(name);
  if (!raw || !raw->startsWith(QLatin1String("bin:"))) return std::nullopt;
  return QByteArray::fromHex(raw->mid(4).toLatin1());
}

bool TRegistry::ReadBool(const QString& name, bool fallback) const {
  const auto value = ReadInteger(name);
  return value ? *value != 0 : fallback;
}

bool TRegistry::WriteRaw(const QString& name, const QString& encoded) {
  if (!open_ || readOnly_) return false;
  if (InSecretFile(name)) {
    if (!WriteRawTo(RegistrySecretFile(), name, encoded)) return false;
    // Out of the file every account reads, where an older installation kept it.
    if (ReadRawFrom(HiveFile(), name)) DeleteValueIn(HiveFile(), name);
    return true;
  }
  return WriteRawTo(HiveFile(), name, encoded);
}

bool TRegistry::WriteRawTo(const QString& file, const QString& name, const QString& encoded) {
  return ChangeHive(file, [&](Hive& h) {
    HiveKey& key = h[current_.toCaseFolded()];
    if (key.path.isEmpty()) key.path = current_;
    const int i = key.IndexOf(name);
    if (i >= 0)
      key.values[i].encoded = encoded;
    else
      key.values.append({name, encoded});
    return true;
  });
}

bool TRegistry::WriteInteger(const QString& name, int32_t value) {
  return WriteRaw(name, QLatin1String("int:") + QString::number(value));
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
  return WriteRaw(name, QLatin1String("str:") + Escape(value));
}

bool TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  return WriteRaw(name, QLatin1String("bin:") + QString::fromLatin1(value.toHex().toUpper()));
}

bool TRegistry::WriteBool(const QString& name, bool value) {
  return WriteInteger(name, value ? 1 : 0);
}

}  // namespace vocaris
