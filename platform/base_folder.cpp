/*
 * Does file work below one opened base folder. A relative name is split into plain components and
 * walked from the held descriptor one openat at a time without following links; the parent's
 * descriptor and the last component then go to the *at calls. New entries start private to their
 * owner, and ShareOpenedEntry then gives them the base's group, access list and mode. Whole-file
 * writes fill a temporary file and rename it into place. Most failures pass through Fail, which
 * leaves the number in both error_ and errno, so the order of calls around errno matters
 * throughout.
 */
#include "platform/base_folder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vocaris {

namespace {

// Linux shows POSIX access lists as extended attributes under these names, so a list can be copied
// as raw bytes without being parsed.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr mode_t kFileMode = 0660;
// The leading 2 is the set-group-ID bit: entries made inside take the folder's group instead of
// the group of the process.
constexpr mode_t kFolderMode = 02770;
// Deep enough for any base; a deeper tree is someone's trap.
constexpr int kDeepestTree = 64;
// File systems that keep no owner, modes or access lists of their own.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;

// A descriptor closed when it goes out of scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // The source is left at -1, so that only one of the two closes the descriptor.
  TFd(TFd&& other) noexcept : fd_(other.Release()) {}
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // The argument is evaluated before the old descriptor is closed, so
  // cur.Reset(OpenFolderAt(cur.Get(), ...)) can open a child from the very descriptor it replaces.
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      // Callers read errno after a TFd has been reset, as Sub and MakeSub do, so close must not
      // disturb it.
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

QByteArray Native(const QString& name) { return QFile::encodeName(name); }

// A link where a folder is expected reports as ELOOP (O_DIRECTORY alone
// would say ENOTDIR), so that callers can name it.
int OpenFolderAt(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // Only ENOTDIR is ambiguous, so the entry is looked at only then; a plain file there keeps
  // ENOTDIR.
  if (fd < 0 && errno == ENOTDIR && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    errno = ELOOP;
  return fd;
}

// The default access list of a folder, empty when it has none (or the file
// system keeps none).
QByteArray DefaultAcl(int folderFd) {
  if (folderFd < 0) return {};
  QByteArray acl(4096, '\0');
  const ssize_t n = ::fgetxattr(folderFd, kDefaultAcl, acl.data(), size_t(acl.size()));
  if (n <= 0) return {};
  acl.resize(n);
  return acl;
}

// The /proc name of a descriptor, for the calls a descriptor opened with
// O_PATH cannot take directly; the kernel resolves it to the opened entry.
QByteArray ProcName(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

// The owner stays as it is (-1). An O_PATH descriptor, which Share opens, makes fchown fail with
// EBADF, and only then is the /proc name used. ChangeMode, SetAcl and DropAcl fall back the same
// way.
bool ChangeGroup(int fd, gid_t group) {
  if (::fchown(fd, uid_t(-1), group) == 0) return true;
  return errno == EBADF && ::chown(ProcName(fd).constData(), uid_t(-1), group) == 0;
}

bool ChangeMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return true;
  return errno == EBADF && ::chmod(ProcName(fd).constData(), mode) == 0;
}

bool SetAcl(int fd, const char* which, const QByteArray& acl) {
  if (::fsetxattr(fd, which, acl.constData(), size_t(acl.size()), 0) == 0) return true;
  return errno == EBADF && ::setxattr(ProcName(fd).constData(), which, acl.constData(), size_t(acl.size()), 0) == 0;
}

// The outcome is not reported: removal also fails when there is no such list, which is the state
// wanted.
void DropAcl(int fd, const char* which) {
  if (::fremovexattr(fd, which) != 0 && errno == EBADF) ::removexattr(ProcName(fd).constData(), which);
}

// The supplementary list need not contain the effective group, so that one is asked first. The
// first getgroups call only gives the count for the second.
bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(size_t(n), 0);
  const int got = ::getgroups(n, groups.data());
  // A failed call gives -1; clamping it to 0 makes the searched range empty, so the answer is
  // false.
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) != groups.begin() + std::max(got, 0);
}

// Whether a refused change of owner group or mode (`err`) comes from a file
// system that keeps none (FAT, exFAT and other FUSE keys): there is no
// sharing to give there. It is a real refusal only where the system would
// have allowed the change: root, or the entry's owner (of the group, for a
// change of group), is never refused one on a file system that keeps modes.
bool RefusedForNoModes(int fd, const struct stat& st, int err, gid_t group) {
  // Any other error, such as a read-only file system, stays a real refusal.
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP) return false;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) == 0 && (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == kExfatMagic || fs.f_type == kFuseMagic))
    return true;
  const uid_t me = ::geteuid();
  if (me == 0) return true;
  // gid_t(-1) stands for a change of mode, where owning the entry is enough. For a change of group
  // the owner must also belong to that group, or the refusal is an ordinary one.
  return st.st_uid == me && (group == gid_t(-1) || InGroup(group));
}

// Splits a plain relative name into its components; nothing when it is not one.
std::optional<std::vector<QByteArray>> Components(const QString& rel) {
  // A plain name has at least one component, so callers may use back() on the result. "a/b/c"
  // gives three parts.
  if (!TBaseFolder::PlainRelative(rel)) return std::nullopt;
  std::vector<QByteArray> parts;
  for (const QString& part : rel.split(QLatin1Char('/'))) parts.push_back(Native(part));
  return parts;
}

// Empties a folder but leaves the folder itself. An entry that fails does not stop the rest; it
// only turns the result false.
bool RemoveContents(int folderFd, int depth) {
  // RemoveTree starts at depth 0, so depths 0 to 64 are worked and 65 is refused. Each level keeps
  // a descriptor open during the recursion, so this bounds those too.
  if (depth > kDeepestTree) {
    errno = ELOOP;
    return false;
  }
  // closedir closes the descriptor it was given, while folderFd is still needed for the calls
  // below. The copy shares the read position, which is at the top because callers pass a freshly
  // opened folder.
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  // All names are collected before the first removal, because changing a folder while readdir runs
  // through it may or may not affect what it returns.
  std::vector<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const QByteArray& name : names) {
    struct stat st {};
    // An entry that cannot be looked at has usually gone already. If it is still there, removing
    // the enclosing folder fails as not empty, so it does not go unnoticed.
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      TFd sub(OpenFolderAt(folderFd, name.constData()));
      // Swapped for a link since it was listed: the link goes as an entry.
      if (sub.Get() < 0) {
        if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) ok = false;
        continue;
      }
      // The recursive call stands left of && so that it runs even when ok is already false.
      ok = RemoveContents(sub.Get(), depth + 1) && ok;
      if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    } else if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) {
      ok = false;
    }
  }
  return ok;
}

// A new temporary file beside `leaf` in the folder `parentFd`, for a whole
// replacement; -1 (errno set) when none can be made.
int OpenTempBeside(int parentFd, const QByteArray& leaf, QByteArray* temp) {
  // Only a name that is already taken leads to another random one; other errors end the search at
  // once. The file lies in the same folder as its target because a rename cannot cross file
  // systems.
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temp = "." + leaf + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    // O_EXCL ensures the file is new, and 0600 keeps it to its owner until ShareOpenedEntry widens
    // the mode.
    const int fd = ::openat(parentFd, temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Flushes and closes the temporary file and gives it its name (a link
// there goes, its target stays); on any failure the temporary file goes.
// 0, or the error number of the step that failed (`err`: an earlier one).
int CommitTemp(TFd& fd, int parentFd, const QByteArray& temp, const QByteArray& leaf, int err) {
  // The content is flushed before the rename, so that a crash does not leave the final name on a
  // file whose data never reached the disk.
  if (!err && ::fsync(fd.Get()) != 0) err = errno;
  // Closed on every path, even after an earlier error. Release keeps the caller's TFd from closing
  // the same number again, which might belong to another file by then.
  if (::close(fd.Release()) != 0 && !err) err = errno;
  // The rename swaps the name in one step: whoever opens it gets the old file or the complete new
  // one.
  if (!err && ::renameat(parentFd, temp.constData(), parentFd, leaf.constData()) != 0) err = errno;
  if (err) ::unlinkat(parentFd, temp.constData(), 0);
  return err;
}

}  // namespace

// Sets group, access lists and mode in that order on an already opened entry. With parentFd -1 the
// access lists are left alone. A refusal from a file system that keeps no modes does not count as
// a failure.
bool ShareOpenedEntry(int fd, int parentFd, gid_t group, bool folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // A second name of a file is that file, wherever its first name lies.
  if (MultiLinked(st)) {
    errno = EMLINK;
    return false;
  }
  bool ok = true;
  // Whoever is not of the group cannot give it; the mode still goes right.
  if (st.st_gid != group && !ChangeGroup(fd, group) && !RefusedForNoModes(fd, st, errno, group)) ok = false;
  // The entry takes on the parent's default list, which a file moved in by a rename would not have
  // inherited. Without such a list, lists left on the entry are dropped, so that the mode alone
  // decides.
  if (parentFd >= 0) {
    const QByteArray acl = DefaultAcl(parentFd);
    if (!acl.isEmpty()) {
      // Failing here means a file system without access lists: the mode
      // alone gives the sharing there.
      SetAcl(fd, kAccessAcl, acl);
      // A folder also gets it as its own default, so that what is made inside inherits it in turn.
      if (folder) SetAcl(fd, kDefaultAcl, acl);
    } else {
      DropAcl(fd, kAccessAcl);
      if (folder) DropAcl(fd, kDefaultAcl);
    }
  }
  // Last: a change of group clears set-id bits, and with an access list the
  // group bits set its mask.
  if (!ChangeMode(fd, folder ? kFolderMode : kFileMode) && !RefusedForNoModes(fd, st, errno, gid_t(-1))) ok = false;
  return ok;
}

bool ModeRefusedForNoModes(int fd, int error) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && RefusedForNoModes(fd, st, error, gid_t(-1));
}

// Both the set-group-ID and the group write bit are required; a folder given kFolderMode has both.
bool IsSharedFolder(int folderFd) {
  struct stat st {};
  return ::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP);
}

// Tells whether another account could swap entries in this folder. An unshared folder is examined
// further only for root; other accounts get false for it.
bool OthersMayChange(int folderFd) {
  if (IsSharedFolder(folderFd)) return true;
  if (::geteuid() != 0) return false;
  struct stat st {};
  // Unknown is another's.
  if (::fstat(folderFd, &st) != 0) return true;
  // For example, a folder of root with mode 0755 gives false, while 0775, 1777 or another owner
  // gives true.
  return st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Returns the opened folder that holds the file and puts the last component in leaf, or gives -1
// with errno set. For "/srv/data/a.txt" it opens srv, then data, and leaves a.txt unopened.
int OpenFolderOfFile(const QString& path, QByteArray* leaf) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // cleanPath has already removed a final slash, so the original path is asked for it; such a name
  // means a folder.
  if (parts.isEmpty() || path.endsWith(QLatin1Char('/'))) {
    errno = EISDIR;
    return -1;
  }
  *leaf = Native(parts.takeLast());
  TFd cur(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool inShared = false;
  for (const QString& part : parts) {
    if (cur.Get() < 0) break;
    // This stays true once set: below the first shared folder no link is followed, even inside
    // folders that are not shared themselves.
    inShared = inShared || IsSharedFolder(cur.Get());
    const QByteArray name = Native(part);
    cur.Reset(OpenFolderStep(cur.Get(), name.constData(), inShared));
  }
  return cur.Release();
}

int OpenFolderStep(int dirFd, const char* name, bool noLink) {
  return noLink || OthersMayChange(dirFd) ? OpenFolderAt(dirFd, name)
                                           : ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TBaseFolder::TBaseFolder() = default;

// Takes over fd, which the destructor closes; group is what entries made below will be given.
TBaseFolder::TBaseFolder(int fd, gid_t group, QString path) : fd_(fd), group_(group), path_(std::move(path)) {}

TBaseFolder::~TBaseFolder() {
  if (fd_ >= 0) ::close(fd_);
}

TBaseFolder::TBaseFolder(TBaseFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), group_(other.group_), path_(std::move(other.path_)), error_(other.error_) {}

// Without the self check, assigning an object to itself would close its own descriptor.
TBaseFolder& TBaseFolder::operator=(TBaseFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    group_ = other.group_;
    path_ = std::move(other.path_);
    error_ = other.error_;
  }
  return *this;
}

// Always false, so it can end a bool method directly or stand before the real value, as in "return
// Fail(EBADF), -1".
bool TBaseFolder::Fail(int err) const {
  error_ = err;
  errno = err;
  return false;
}

// "a/b" passes; "", "/a", "a//b", "a/" and "a/../b" do not. A null character is refused because it
// would cut the name short in the system calls.
bool TBaseFolder::PlainRelative(const QString& rel) {
  if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0))) return false;
  for (const QString& part : rel.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

QString TBaseFolder::PathOf(const QString& rel) const {
  return rel.isEmpty() ? path_ : path_ + QLatin1Char('/') + rel;
}

// Only the last component of root is refused as a link; links above it are followed. The folder's
// own group becomes the group for everything made below.
TBaseFolder TBaseFolder::Open(const QString& root) {
  const QString path = QDir::cleanPath(QDir(root).absolutePath());
  TFd fd(OpenFolderAt(AT_FDCWD, Native(path).constData()));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
    TBaseFolder failed;
    failed.error_ = errno;
    return failed;
  }
  return TBaseFolder(fd.Release(), st.st_gid, path);
}

// For "a/b/c.txt" this opens a, then b inside it, and returns b with c.txt in leaf. The last
// component is not looked at, so it may be missing or a link.
int TBaseFolder::OpenParent(const QString& rel, QByteArray* leaf) const {
  if (fd_ < 0) return Fail(EBADF), -1;
  const auto parts = Components(rel);
  if (!parts) return Fail(EINVAL), -1;
  // Working on a copy lets a single-component name return the base folder itself, which the caller
  // then closes without closing fd_.
  TFd cur(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; cur.Get() >= 0 && i + 1 < parts->size(); ++i) cur.Reset(OpenFolderAt(cur.Get(), (*parts)[i].constData()));
  if (cur.Get() < 0) return Fail(errno), -1;
  *leaf = parts->back();
  return cur.Release();
}

TBaseFolder TBaseFolder::Sub(const QString& rel) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  TBaseFolder sub;
  if (parent.Get() >= 0) parent.Reset(OpenFolderAt(parent.Get(), leaf.constData()));
  if (parent.Get() < 0) {
    // The reason is kept in both objects, since callers may ask either one.
    sub.error_ = error_ = errno;
    sub.path_ = PathOf(rel);  // for the messages that name it
    return sub;
  }
  // The base's group is handed on, whatever group the sub folder itself has.
  return TBaseFolder(parent.Release(), group_, PathOf(rel));
}

// Makes every missing component of rel, while MakeFolder makes only the last one.
TBaseFolder TBaseFolder::MakeSub(const QString& rel) const {
  TBaseFolder sub;
  const auto parts = Components(rel);
  if (fd_ < 0 || !parts) {
    sub.error_ = error_ = fd_ < 0 ? EBADF : EINVAL;
    return sub;
  }
  TFd cur(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  for (const QByteArray& part : *parts) {
    if (cur.Get() < 0) break;
    // made separates a folder created here from one that was there before; only the former is
    // shared below, and the latter keeps its group and mode.
    const bool made = ::mkdirat(cur.Get(), part.constData(), 0700) == 0;
    if (!made && errno != EEXIST) {
      cur.Reset();
      break;
    }
    TFd next(OpenFolderAt(cur.Get(), part.constData()));
    // The result is not used: a folder that could not be shared is still returned open.
    if (next.Get() >= 0 && made) ShareOpenedEntry(next.Get(), cur.Get(), group_, true);
    cur.Reset(next.Release());
  }
  if (cur.Get() < 0) {
    sub.error_ = error_ = errno;
    return sub;
  }
  return TBaseFolder(cur.Release(), group_, PathOf(rel));
}

// An empty name means the base folder itself. A link is described as a link, so IsFile and
// IsFolder are both false for it.
std::optional<struct stat> TBaseFolder::Stat(const QString& rel) const {
  struct stat st {};
  if (rel.isEmpty()) {
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return Fail(fd_ < 0 ? EBADF : errno), std::nullopt;
    return st;
  }
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return std::nullopt;
  if (::fstatat(parent.Get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno), std::nullopt;
  return st;
}

bool TBaseFolder::IsFile(const QString& rel) const {
  const auto st = Stat(rel);
  return st && S_ISREG(st->st_mode);
}

bool TBaseFolder::IsFolder(const QString& rel) const {
  const auto st = Stat(rel);
  return st && S_ISDIR(st->st_mode);
}

// A link whose target is gone still exists here. False can also mean that the lookup failed, with
// the reason in error_.
bool TBaseFolder::Exists(const QString& rel) const { return Stat(rel).has_value(); }

std::optional<QStringList> TBaseFolder::List(const QString& rel) const {
  TBaseFolder sub;
  const TBaseFolder* folder = this;
  if (!rel.isEmpty()) {
    sub = Sub(rel);
    if (!sub.IsOpen()) return Fail(sub.error_), std::nullopt;
    folder = &sub;
  }
  if (folder->fd_ < 0) return Fail(EBADF), std::nullopt;
  // closedir will close this copy and leave the folder's own descriptor open.
  const int listFd = ::fcntl(folder->fd_, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    const int err = errno;
    if (listFd >= 0) ::close(listFd);
    return Fail(err), std::nullopt;
  }
  // The copy shares the read position with the handle: start from the top.
  ::rewinddir(dir);
  QStringList names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << QFile::decodeName(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result repeatable.
  names.sort();
  return names;
}

// Returns a descriptor of a regular file, or -1 with error_ set. Creation is first tried
// exclusively, so that made tells whether this call created the file; if the name is taken, the
// existing file is opened instead.
int TBaseFolder::OpenFile(const QString& rel, int flags) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return -1;
  // Without O_NONBLOCK, opening a named pipe could wait for its other end before the type is
  // checked. It is taken off again at the end unless the caller asked for it.
  const int base = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  TFd fd;
  bool made = false;
  if (flags & O_CREAT) {
    fd.Reset(::openat(parent.Get(), leaf.constData(), base | O_CREAT | O_EXCL, 0600));
    made = fd.Get() >= 0;
    if (!made && (errno != EEXIST || (flags & O_EXCL))) return Fail(errno), -1;
  }
  if (!made) fd.Reset(::openat(parent.Get(), leaf.constData(), base & ~O_TRUNC));
  // ENXIO is what a named pipe without a reader gives when opened for writing, so it is reported
  // like other entries that are not regular files.
  if (fd.Get() < 0) return Fail(errno == ENXIO ? ELOOP : errno), -1;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : ELOOP), -1;
  // Writing would also change the file under its other name, so this is refused; reading is
  // allowed.
  if (!made && (flags & O_ACCMODE) != O_RDONLY && MultiLinked(st)) return Fail(EMLINK), -1;
  // Truncated only once it is known to be a regular file.
  if ((flags & O_TRUNC) && !made && ::ftruncate(fd.Get(), 0) != 0) return Fail(errno), -1;
  if (made) ShareOpenedEntry(fd.Get(), parent.Get(), group_, false);
  if (!(flags & O_NONBLOCK)) ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd.Release();
}

// Reads at most maxBytes. The caller's why starts as None and is set only on a refusal.
std::optional<QByteArray> TBaseFolder::ReadFile(const QString& rel, qint64 maxBytes, TReadRefusal* why) const {
  auto refuse = [why](TReadRefusal reason) -> std::optional<QByteArray> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (why) *why = TReadRefusal::None;
  TFd fd(OpenFile(rel, O_RDONLY));
  if (fd.Get() < 0)
    return refuse(error_ == ENOENT ? TReadRefusal::Missing
                  : error_ == ELOOP || error_ == EISDIR || error_ == ENOTDIR ? TReadRefusal::NotRegular
                                                                           : TReadRefusal::Unreadable);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return refuse(TReadRefusal::Unreadable);
  if (st.st_size > maxBytes) return refuse(TReadRefusal::TooLarge);
  QByteArray bytes;
  // The extra byte shows a file that grew after fstat: with maxBytes 100 and size 100 the buffer
  // holds 101, and if all are filled, done exceeds the limit and the file is refused.
  bytes.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes)) + 1);
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.Get(), bytes.data() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(TReadRefusal::Unreadable);
    if (n == 0) break;
    done += n;
  }
  if (done > maxBytes) return refuse(TReadRefusal::TooLarge);
  bytes.resize(qsizetype(done));
  return bytes;
}

// Replaces the whole file: until the final rename the old content stays under its name, and a
// failure leaves it there.
bool TBaseFolder::WriteFile(const QString& rel, const QByteArray& content) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return false;
  struct stat old {};
  // Renaming onto a folder would fail too, but only after all the content had been written.
  if (::fstatat(parent.Get(), leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode))
    return Fail(EISDIR);
  QByteArray temp;
  TFd fd(OpenTempBeside(parent.Get(), leaf, &temp));
  if (fd.Get() < 0) return Fail(errno);
  // The sharing failing (an account outside the group, a file system
  // without modes) does not lose the content: the mode set is still 0660.
  ShareOpenedEntry(fd.Get(), parent.Get(), group_, false);
  // The content is written while the arguments are evaluated, so CommitTemp starts with 0 or the
  // write's error number.
  const int err = CommitTemp(fd, parent.Get(), temp, leaf, WriteAllBytes(fd.Get(), content) ? 0 : errno);
  return err == 0 || Fail(err);
}

// The target may be another base, whose group the copy gets. Errors, including those of the
// target, are recorded in this object.
bool TBaseFolder::CopyFile(const QString& from, const TBaseFolder& target, const QString& to) const {
  TFd in(OpenFile(from, O_RDONLY));
  if (in.Get() < 0) return false;
  QByteArray leaf;
  TFd parent(target.OpenParent(to, &leaf));
  if (parent.Get() < 0) return Fail(target.error_);
  QByteArray temp;
  TFd out(OpenTempBeside(parent.Get(), leaf, &temp));
  if (out.Get() < 0) return Fail(errno);
  ShareOpenedEntry(out.Get(), parent.Get(), target.group_, false);
  QByteArray buffer(1 << 16, '\0');
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer.data(), size_t(buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    // fromRawData wraps the buffer without copying it, so the buffer must not change until the
    // write returns.
    if (!WriteAllBytes(out.Get(), QByteArray::fromRawData(buffer.constData(), qsizetype(n)))) {
      err = errno;
      break;
    }
  }
  err = CommitTemp(out, parent.Get(), temp, leaf, err);
  return err == 0 || Fail(err);
}

// Creates the file when missing. O_APPEND makes each write go to the current end, even if others
// have appended in between.
bool TBaseFolder::AppendFile(const QString& rel, const QByteArray& bytes) const {
  TFd fd(OpenFile(rel, O_WRONLY | O_APPEND | O_CREAT));
  if (fd.Get() < 0) return false;
  bool ok = WriteAllBytes(fd.Get(), bytes);
  int err = errno;
  // close can be the first to report a failed write. Its error counts only when the writes went
  // well, so that an earlier one is not overwritten.
  if (::close(fd.Release()) != 0 && ok) ok = false, err = errno;
  return ok || Fail(err);
}

bool TBaseFolder::MakeFolder(const QString& rel) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return false;
  if (::mkdirat(parent.Get(), leaf.constData(), 0700) != 0) {
    if (errno != EEXIST) return Fail(errno);
    struct stat st {};
    if (::fstatat(parent.Get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
    // A folder already there is success and keeps its mode; a file or a link under that name is
    // not.
    return S_ISDIR(st.st_mode) || Fail(EEXIST);
  }
  TFd fd(OpenFolderAt(parent.Get(), leaf.constData()));
  if (fd.Get() < 0) return Fail(errno);
  // Unlike in MakeSub, a failed sharing makes the call fail, although the new folder remains.
  return ShareOpenedEntry(fd.Get(), parent.Get(), group_, true) || Fail(errno);
}

bool TBaseFolder::Rename(const QString& from, const QString& to, bool replace) const {
  return Rename(from, *this, to, replace);
}

// The entry keeps its own group and mode; Share on the new name gives it those of the target.
bool TBaseFolder::Rename(const QString& from, const TBaseFolder& target, const QString& to, bool replace) const {
  QByteArray fromLeaf, toLeaf;
  TFd fromParent(OpenParent(from, &fromLeaf));
  if (fromParent.Get() < 0) return false;
  TFd toParent(target.OpenParent(to, &toLeaf));
  if (toParent.Get() < 0) return Fail(target.error_);
  int result = ::renameat2(fromParent.Get(), fromLeaf.constData(), toParent.Get(), toLeaf.constData(),
                           replace ? 0 : RENAME_NOREPLACE);
  // EINVAL also comes from moving a folder below itself; the plain rename then fails the same way.
  if (result != 0 && errno == EINVAL && !replace) {
    // A file system that cannot refuse in the same step.
    struct stat st {};
    if (::fstatat(toParent.Get(), toLeaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Fail(EEXIST);
    result = ::renameat(fromParent.Get(), fromLeaf.constData(), toParent.Get(), toLeaf.constData());
  }
  return result == 0 || Fail(errno);
}

// Something already missing, even its parent folder, counts as removed. A folder is refused, and a
// link goes without its target.
bool TBaseFolder::Remove(const QString& rel) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return error_ == ENOENT;
  if (::unlinkat(parent.Get(), leaf.constData(), 0) == 0 || errno == ENOENT) return true;
  return Fail(errno);
}

bool TBaseFolder::RemoveTree(const QString& rel) const {
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return error_ == ENOENT;
  struct stat st {};
  if (::fstatat(parent.Get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || Fail(errno);
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent.Get(), leaf.constData(), 0) == 0 || errno == ENOENT || Fail(errno);
  TFd folder(OpenFolderAt(parent.Get(), leaf.constData()));
  if (folder.Get() < 0) {
    // Became a link: the link goes.
    if (errno == ELOOP || errno == ENOTDIR)
      return ::unlinkat(parent.Get(), leaf.constData(), 0) == 0 || errno == ENOENT || Fail(errno);
    return errno == ENOENT || Fail(errno);
  }
  // EIO makes sure that a failure is not recorded as error 0.
  if (!RemoveContents(folder.Get(), 0)) return Fail(errno ? errno : EIO);
  return ::unlinkat(parent.Get(), leaf.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT || Fail(errno);
}

bool TBaseFolder::Share(const QString& rel) const {
  if (rel.isEmpty()) {
    if (fd_ < 0) return Fail(EBADF);
    // The base folder has no parent descriptor here, so its access lists stay as they are.
    return ShareOpenedEntry(fd_, -1, group_, true) || Fail(errno);
  }
  QByteArray leaf;
  TFd parent(OpenParent(rel, &leaf));
  if (parent.Get() < 0) return false;
  // O_PATH: no right to read the file is needed to give it its mode back.
  TFd fd(::openat(parent.Get(), leaf.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) return Fail(errno);
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so links have to be turned away
  // by type.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Fail(ELOOP);
  return ShareOpenedEntry(fd.Get(), parent.Get(), group_, S_ISDIR(st.st_mode)) || Fail(errno);
}

bool TBaseFolder::ShareTree(const QString& rel, QStringList* leftAlone) const {
  if (fd_ < 0) return Fail(EBADF);
  TBaseFolder folder = rel.isEmpty() ? TBaseFolder(::fcntl(fd_, F_DUPFD_CLOEXEC, 0), group_, path_) : Sub(rel);
  if (!folder.IsOpen()) return Fail(folder.error_);
  // The folder comes before its entries, because they take their access lists from its default
  // list, which this step may have just set.
  bool ok = rel.isEmpty() ? Share(QString()) : Share(rel);
  const auto names = folder.List();
  if (!names) return Fail(folder.error_);
  for (const QString& name : *names) {
    const auto st = folder.Stat(name);
    if (!st) continue;
    if (S_ISDIR(st->st_mode)) {
      ok = folder.ShareTree(name, leftAlone) && ok;
    } else if (S_ISREG(st->st_mode) && !folder.Share(name)) {
      ok = false;
      // Files with a second name are collected for the caller, if a list was given; the result is
      // false all the same.
      if (folder.error_ == EMLINK && leftAlone) leftAlone->append(folder.PathOf(name));
    }
    // Links and anything else are left as they are, never followed.
  }
  return ok;
}

// Names a direct entry for code that accepts only paths: with fd_ 7, "a.txt" becomes
// "/proc/self/fd/7/a.txt". It works only in this process and while this object holds the folder
// open. A name with a slash gives an empty string.
QString TBaseFolder::FdPath(const QString& rel) const {
  if (fd_ < 0 || rel.contains(QLatin1Char('/')) || !PlainRelative(rel)) return {};
  return QStringLiteral("/proc/self/fd/%1/").arg(fd_) + rel;
}

}  // namespace vocaris
