#include "dbstructure/base_names.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>
#include <functional>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <fcntl.h>

#include "dbstructure/base_database.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "platform/base_folder.h"
#include "platform/claim_file.h"
#include "platform/process_identity.h"

namespace vocaris {

namespace {

constexpr const char* kJournalSuffix = "-journal";
// SQLite's lock bytes (os_unix.c): a writer holds the reserved byte from its
// first change to its commit; readers hold a read lock in the shared range.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

const QLatin1String kSafeFolder("Safe");
// Where a restore keeps each database it replaced, so that it can be
// cancelled: `backup` in the database's own folder.
const QLatin1String kUndoFolder("backup");
const QLatin1String kOwnCopyMark(".own-");

// The folders that hold the base's databases, relative to its root ("" for
// the root itself), each with whether its sub-folders belong to it.
QList<std::pair<QString, bool>> DatabaseFolders(const QString& baseRoot) {
  QList<std::pair<QString, bool>> folders;
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema}) {
    const QString rel = BaseDatabaseOf(baseRoot, which).Rel;
    const int slash = int(rel.lastIndexOf(QLatin1Char('/')));
    const std::pair<QString, bool> folder{slash < 0 ? QString() : rel.left(slash), slash >= 0};
    if (!folders.contains(folder)) folders << folder;
  }
  return folders;
}

// The folders of the copies the last restore kept so that it can be
// cancelled, each with the folders under it; for a base in sub-folders they
// lie inside the databases' folders.
QList<std::pair<QString, bool>> UndoFolders(const QString& baseRoot) {
  QList<std::pair<QString, bool>> folders;
  for (const auto& [rel, deep] : DatabaseFolders(baseRoot)) {
    const std::pair<QString, bool> undo{rel.isEmpty() ? QString(kUndoFolder) : rel + QLatin1Char('/') + kUndoFolder, true};
    if (!folders.contains(undo)) folders << undo;
  }
  return folders;
}

// Whether the entry `rel` lies under one of the deep `folders`.
bool InFolders(const QString& rel, const QList<std::pair<QString, bool>>& folders) {
  for (const auto& [folder, deep] : folders)
    if (deep && !folder.isEmpty() && rel.startsWith(folder + QLatin1Char('/'))) return true;
  return false;
}

// Every folder whose files the own copies are given to: the databases',
// the restore's copies' where the databases' do not hold them, and the
// base's own backups (`Safe`, with the folders under it).
QList<std::pair<QString, bool>> OwnCopyFolders(const QString& baseRoot) {
  const QList<std::pair<QString, bool>> databases = DatabaseFolders(baseRoot);
  QList<std::pair<QString, bool>> folders = databases;
  for (const auto& undo : UndoFolders(baseRoot))
    if (!InFolders(undo.first, databases)) folders << undo;
  folders.append({QString(kSafeFolder), true});
  return folders;
}

// The process that named a temporary own copy `.<name>.own-<pid>`, or 0
// when `name` is not one.
pid_t OwnCopyMaker(const QString& name) {
  if (!name.startsWith(QLatin1Char('.'))) return 0;
  const int mark = int(name.lastIndexOf(kOwnCopyMark));
  if (mark <= 1) return 0;
  const QString digits = name.mid(mark + kOwnCopyMark.size());
  if (digits.isEmpty() || digits.size() > 9) return 0;
  for (const QChar c : digits)
    if (!c.isDigit() || c.unicode() > 127) return 0;
  return pid_t(digits.toInt());
}

// Calls `visit` with every entry of the folder `rel` of the base, and of the
// folders under it when `deep`, and what the entry is; links are never
// followed.
void WalkEntries(const TBaseFolder& root, const QString& rel, bool deep, int depth,
                 const std::function<void(const QString& entry, const QString& name, const struct stat& st)>& visit) {
  const auto names = root.List(rel);
  if (!names || depth > 16) return;
  for (const QString& name : *names) {
    const QString entry = rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
    const auto st = root.Stat(entry);
    if (!st) continue;
    if (S_ISDIR(st->st_mode) && deep) WalkEntries(root, entry, deep, depth + 1, visit);
    visit(entry, name, *st);
  }
}

// Removes, in the folder `rel` (and under it when `deep`), the temporary
// own copies a process that is gone left behind (a crash in the middle of
// one). Only regular files of that pattern.
void RemoveDeadOwnCopies(const TBaseFolder& root, const QString& rel, bool deep) {
  WalkEntries(root, rel, deep, 0, [&](const QString& entry, const QString& name, const struct stat& st) {
    const pid_t maker = OwnCopyMaker(name);
    if (maker <= 0 || !S_ISREG(st.st_mode) || maker == ::getpid()) return;
    // A live program of the suite of the copy's account, under that number,
    // may be at its copy; pid 1, a shell or any other process is not.
    if (SuiteProgramHolds({maker, std::nullopt, std::nullopt, MakerOf(root.Path(), st.st_uid)})) return;
    root.Remove(entry);
  });
}

void CollectMultiNamed(const TBaseFolder& root, const QString& rel, bool deep, QStringList* found) {
  WalkEntries(root, rel, deep, 0, [&](const QString& entry, const QString&, const struct stat& st) {
    if (MultiLinked(st)) found->append(entry);
  });
}

QString SystemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool WriteWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Whether the file `copy` of the folder `dirFd` holds the same bytes as `in`,
// read back from the disk.
bool SameBytesOnDisk(int dirFd, const QByteArray& copy, int in, off_t size) {
  const int back = ::openat(dirFd, copy.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (back < 0) return false;
  ::posix_fadvise(back, 0, 0, POSIX_FADV_DONTNEED);
  QByteArray a(1 << 16, '\0'), b(1 << 16, '\0');
  bool same = true;
  off_t at = 0;
  while (same) {
    const ssize_t n = ::pread(in, a.data(), size_t(a.size()), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) same = false;
    if (n <= 0) break;
    ssize_t m = 0;
    while (m < n) {
      const ssize_t r = ::pread(back, b.data() + m, size_t(n - m), at + m);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      m += r;
    }
    same = m == n && std::memcmp(a.constData(), b.constData(), size_t(n)) == 0;
    at += n;
  }
  char extra = 0;
  same = same && at == size && ::pread(back, &extra, 1, at) == 0;
  ::close(back);
  return same;
}

// A database's own name (a base's or a backup's) or a file that SQLite's
// header says is one.
bool LooksLikeDatabase(const QByteArray& leaf, int fd) {
  if (leaf.endsWith(".abs")) return true;
  char head[16] = {};
  return ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Whether the journal beside the database `leaf` holds a commit to roll back
// (a journal's header): the database alone is then no whole state to check.
bool HasHotJournal(int dirFd, const QByteArray& leaf) {
  static const unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  const QByteArray journal = leaf + kJournalSuffix;
  const int fd = ::openat(dirFd, journal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[8] = {};
  struct stat st {};
  const bool hot = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, sizeof head, 0) == 8 &&
                   std::memcmp(head, kJournalMagic, sizeof head) == 0;
  ::close(fd);
  return hot;
}

// Why the database `name` of the opened folder is not sound, or empty when
// it is: the suite's one judgement of a kept file, read through the folder.
// Its tables are not asked for: the copy is the same file, whichever tables
// it holds.
QString DatabaseFault(const TBaseFolder& folder, const QString& name) {
  QString reason;
  switch (CheckDatabaseIn(folder, name, std::nullopt, nullptr, &reason)) {
    case TDatabaseCheck::Sound: return {};
    case TDatabaseCheck::Missing: return QStringLiteral("the file is missing");
    default: return reason.trimmed().isEmpty() ? QStringLiteral("SQLite cannot read it") : reason;
  }
}

// The copy did not take the name: its bytes differ from the file read back,
// or the database it holds is damaged (`damage` says how).
constexpr int kCopyNotSound = -1;

// Copies the open file `in` (status `st`) to a new file beside `leaf` in the
// folder `folder` and renames it over `leaf` while that name still stands
// for `in`, once the copy is checked: the same bytes read back from the
// disk, and, for a database standing whole (no commit to roll back beside
// it), a sound one. 0, kCopyNotSound (with `damage` when the database is
// damaged), or the errno of the step that failed; the new file removed.
int ReplaceWithOwnCopy(const TBaseFolder& folder, const QByteArray& leaf, int in, const struct stat& st,
                       QString* damage) {
  const int dirFd = folder.Fd();
  const QByteArray temp = '.' + leaf + ".own-" + QByteArray::number(qint64(::getpid()));
  ::unlinkat(dirFd, temp.constData(), 0);
  const int out = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return errno;
  int error = 0;
  QByteArray buffer(1 << 16, '\0');
  for (off_t at = 0; error == 0;) {
    const ssize_t n = ::pread(in, buffer.data(), size_t(buffer.size()), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (!WriteWhole(out, buffer.constData(), size_t(n))) error = errno ? errno : EIO;
    at += n;
  }
  // Owner and group as they were (only root may give them), then the mode
  // and the access list, which a change of owner would have cut.
  if (error == 0 && ::fchown(out, st.st_uid, st.st_gid) != 0 && ::geteuid() == 0) error = errno;
  if (error == 0 && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
  if (error == 0) {
    char acl[4096];
    const ssize_t n = ::fgetxattr(in, "system.posix_acl_access", acl, sizeof acl);
    if (n > 0) ::fsetxattr(out, "system.posix_acl_access", acl, size_t(n), 0);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (error == 0) ::futimens(out, times);
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  // Written meanwhile (a program that had it open before the second name
  // was made): left for another try.
  struct stat now {};
  if (error == 0 && (::fstat(in, &now) != 0 || now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                     now.st_mtim.tv_nsec != st.st_mtim.tv_nsec))
    error = EBUSY;
  // The name must still be the file copied: anything put there since is
  // not this copy's to replace.
  struct stat there {};
  if (error == 0 && (::fstatat(dirFd, leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_ino != st.st_ino ||
                     there.st_dev != st.st_dev))
    error = EBUSY;
  // Nothing takes the name before it is checked: the bytes as the disk
  // gives them back, and the database they make.
  if (error == 0 && !SameBytesOnDisk(dirFd, temp, in, st.st_size)) error = kCopyNotSound;
  if (error == 0 && LooksLikeDatabase(leaf, in) && !HasHotJournal(dirFd, leaf)) {
    const QString fault = DatabaseFault(folder, QFile::decodeName(temp));
    if (!fault.isEmpty()) {
      if (damage) *damage = fault;
      error = kCopyNotSound;
    }
  }
  if (error == 0 && ::renameat(dirFd, temp.constData(), dirFd, leaf.constData()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(dirFd, temp.constData(), 0);
    return error;
  }
  ::fsync(dirFd);
  return 0;
}

// Holds SQLite's reserved lock of a database (no program may begin a write)
// and a read lock of its shared range (none may finish one), so that the
// database and its journal are copied as they stand. Posix locks belong to
// the process and go with any descriptor of the file closed: the copy of the
// database reads through this one.
class TWriteHold {
 public:
  TWriteHold(int dirFd, const QByteArray& database) {
    fd_ = ::openat(dirFd, database.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    for (int attempt = 0; attempt < 30 && !held_; ++attempt) {
      held_ = Lock(F_WRLCK, kReservedByte, 1) && Lock(F_RDLCK, kSharedFirst, kSharedSize);
      if (!held_) {
        Lock(F_UNLCK, kReservedByte, 1);
        QThread::msleep(100);
      }
    }
  }
  ~TWriteHold() {
    if (fd_ >= 0) ::close(fd_);  // the locks go with it
  }
  TWriteHold(const TWriteHold&) = delete;
  TWriteHold& operator=(const TWriteHold&) = delete;
  int Fd() const { return fd_; }
  bool Held() const { return held_; }

 private:
  bool Lock(short type, off_t start, off_t length) const {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd_, F_SETLK, &lock) == 0;
  }
  int fd_ = -1;
  bool held_ = false;
};

// The files with several names in the base, relative to its root, by kind.
TMultiNamedFiles FindMultiNamed(const TBaseFolder& root, const QString& baseRoot) {
  TMultiNamedFiles found;
  const QList<std::pair<QString, bool>> undoFolders = UndoFolders(baseRoot);
  QStringList inDatabases;
  for (const auto& [rel, deep] : DatabaseFolders(baseRoot)) CollectMultiNamed(root, rel, deep, &inDatabases);
  for (const QString& rel : inDatabases)
    if (!InFolders(rel, undoFolders)) found.live << rel;
  for (const auto& [rel, deep] : undoFolders) CollectMultiNamed(root, rel, deep, &found.undo);
  CollectMultiNamed(root, kSafeFolder, true, &found.backups);
  return found;
}

// A path as a shell takes it whole, whatever it holds.
QString ShellQuoted(const QString& path) {
  return QLatin1Char('\'') + QString(path).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// The command that deletes the files, for the administrator to type.
QString RemoveCommand(const QStringList& files) {
  QStringList quoted;
  for (const QString& file : files) quoted << ShellQuoted(QDir::toNativeSeparators(file));
  return QStringLiteral("sudo rm ") + quoted.join(QLatin1Char(' '));
}

}  // namespace

TMultiNamedFiles MultiNamedFiles(const QString& baseRoot) {
  const TBaseFolder root = TBaseFolder::Open(baseRoot);
  if (!root.IsOpen()) return {};
  TMultiNamedFiles found = FindMultiNamed(root, baseRoot);
  for (QStringList* files : {&found.live, &found.undo, &found.backups})
    for (QString& rel : *files) rel = root.PathOf(rel);
  return found;
}

QStringList MultiNamedBaseFiles(const QString& baseRoot) { return MultiNamedFiles(baseRoot).live; }

QStringList MultiNamedBackupFiles(const QString& baseRoot) { return MultiNamedFiles(baseRoot).backups; }

void RemoveDeadOwnCopies(const QString& baseRoot) {
  const TBaseFolder root = TBaseFolder::Open(baseRoot);
  if (!root.IsOpen()) return;
  for (const auto& [rel, deep] : OwnCopyFolders(baseRoot)) RemoveDeadOwnCopies(root, rel, deep);
}

TOwnCopies GiveBaseFilesOwnCopies(const QString& baseRoot, bool english) {
  // French sets a blank before the colon.
  const QLatin1String colon = english ? QLatin1String(": ") : QLatin1String(" : ");
  TOwnCopies result;
  const TBaseFolder root = TBaseFolder::Open(baseRoot);
  if (!root.IsOpen()) return result;
  for (const auto& [rel, deep] : OwnCopyFolders(baseRoot)) RemoveDeadOwnCopies(root, rel, deep);
  const TMultiNamedFiles kinds = FindMultiNamed(root, baseRoot);
  const QStringList found = kinds.live + kinds.undo + kinds.backups;
  // A journal goes with its database, under the database's hold.
  QStringList databases;
  for (const QString& rel : found) {
    const QString database =
        rel.endsWith(QLatin1String(kJournalSuffix)) ? rel.chopped(int(std::strlen(kJournalSuffix))) : rel;
    if (!databases.contains(database)) databases << database;
  }
  for (const QString& database : databases) {
    const int slash = int(database.lastIndexOf(QLatin1Char('/')));
    const TBaseFolder sub = slash < 0 ? TBaseFolder() : root.Sub(database.left(slash));
    const TBaseFolder& in = slash < 0 ? root : sub;
    if (!in.IsOpen()) {
      result.refused << root.PathOf(database) + colon + SystemWords(in.LastError());
      continue;
    }
    const TWriteHold hold(in.Fd(), QFile::encodeName(database.mid(slash + 1)));
    for (const QString& rel : {database + QLatin1String(kJournalSuffix), database}) {
      if (!found.contains(rel)) continue;
      const QString shown = root.PathOf(rel);
      if (hold.Fd() >= 0 && !hold.Held()) {
        result.refused << shown + colon +
                              (english ? QStringLiteral("a program is writing its database; try again once it is closed")
                                       : QStringLiteral("un programme écrit dans sa base de données ; réessayez une fois "
                                                        "ce programme fermé"));
        continue;
      }
      const QByteArray name = QFile::encodeName(rel.mid(slash + 1));
      // The database is read through the hold's own descriptor: closing
      // another one of the same file would let the locks go.
      const bool throughHold = rel == database && hold.Fd() >= 0;
      const int fd = throughHold ? hold.Fd() : ::openat(in.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st {};
      int error = 0;
      QString damage;
      if (fd < 0 || ::fstat(fd, &st) != 0)
        error = errno;
      else if (MultiLinked(st))
        error = ReplaceWithOwnCopy(in, name, fd, st, &damage);
      if (fd >= 0 && !throughHold) ::close(fd);
      if (error == 0)
        result.given << shown;
      else if (!damage.isEmpty() && kinds.undo.contains(rel))
        // Kept only to cancel the last restore, which no damaged copy can
        // do: it stands in nobody's way, and may go (the command on a line
        // of its own, kept whole).
        result.refused << shown + colon +
                              (english ? QStringLiteral("the copy kept by the last restore so that it can be cancelled "
                                                        "is damaged (%1), so it keeps its names (its copy would be "
                                                        "too); it keeps no pupil out, and since that restore cannot be "
                                                        "cancelled from a damaged copy, it can be deleted (its other "
                                                        "names keep the file):\r   %2")
                                       : QStringLiteral("la copie gardée par la dernière récupération pour pouvoir "
                                                        "l'annuler est endommagée (%1), elle garde donc ses noms (sa "
                                                        "copie le serait aussi) ; elle n'empêche aucun élève "
                                                        "d'utiliser la base, et comme cette récupération ne peut pas "
                                                        "être annulée à partir d'une copie endommagée, elle peut être "
                                                        "supprimée (ses autres noms gardent le fichier) :\r   %2"))
                                  .arg(damage.simplified(), RemoveCommand({shown}));
      else if (!damage.isEmpty())
        // Its copy would be as damaged: the file keeps its names, and the
        // old file stays whole wherever its other names are.
        result.refused << shown + colon +
                              (english ? QStringLiteral("the database is damaged (%1): its copy would be too, so it "
                                                        "keeps its names; a restore of a sound backup replaces it")
                                       : QStringLiteral("la base de données est endommagée (%1) : sa copie le serait "
                                                        "aussi, elle garde donc ses noms ; la récupération d'une "
                                                        "sauvegarde saine la remplace"))
                                  .arg(damage.simplified());
      else
        result.refused << shown + colon +
                              (error == EBUSY ? (english ? QStringLiteral("it changed while it was copied; try again")
                                                         : QStringLiteral("il a changé pendant sa copie ; réessayez"))
                               : error == kCopyNotSound
                                   ? (english ? QStringLiteral("its copy read back differs; try again")
                                              : QStringLiteral("sa copie relue diffère ; réessayez"))
                                   : SystemWords(error));
    }
  }
  return result;
}

QList<TDamagedCopy> DamagedUndoCopies(const QString& baseRoot, const QStringList& files) {
  QList<TDamagedCopy> damaged;
  const TBaseFolder root = TBaseFolder::Open(baseRoot);
  if (!root.IsOpen()) return damaged;
  const QStringList undo = FindMultiNamed(root, baseRoot).undo;
  for (const QString& rel : undo) {
    const QString shown = root.PathOf(rel);
    // A journal is no database of its own.
    if (!files.contains(shown) || rel.endsWith(QLatin1String(kJournalSuffix))) continue;
    const int slash = int(rel.lastIndexOf(QLatin1Char('/')));
    const TBaseFolder sub = slash < 0 ? TBaseFolder() : root.Sub(rel.left(slash));
    const TBaseFolder& in = slash < 0 ? root : sub;
    if (!in.IsOpen()) continue;
    const QByteArray leaf = QFile::encodeName(rel.mid(slash + 1));
    const int fd = ::openat(in.Fd(), leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) continue;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      continue;
    }
    // Under the name of an own copy, which RemoveDeadOwnCopies clears if
    // this run is cut short.
    const QByteArray temp = '.' + leaf + ".own-" + QByteArray::number(qint64(::getpid()));
    ::unlinkat(in.Fd(), temp.constData(), 0);
    const int out = ::openat(in.Fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    QByteArray buffer(1 << 16, '\0');
    for (off_t at = 0; copied;) {
      const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) copied = false;
      if (n <= 0) break;
      copied = WriteWhole(out, buffer.constData(), size_t(n));
      at += n;
    }
    if (out >= 0 && ::close(out) != 0) copied = false;
    ::close(fd);
    if (copied)
      if (const QString damage = DatabaseFault(in, QFile::decodeName(temp)); !damage.isEmpty())
        damaged.append({shown, damage});
    ::unlinkat(in.Fd(), temp.constData(), 0);
  }
  return damaged;
}

QString DamagedUndoCopiesText(const QList<TDamagedCopy>& damaged, bool english) {
  if (damaged.isEmpty()) return {};
  QStringList lines{english ? QStringLiteral("These copies kept by the last restore so that it can be cancelled (the "
                                             "files it replaced) have more than one name (hard links) and are damaged:")
                            : QStringLiteral("Ces copies gardées par la dernière récupération pour pouvoir l'annuler "
                                             "(les fichiers qu'elle a remplacés) ont plus d'un nom (liens physiques) "
                                             "et sont endommagées :")};
  QStringList files;
  for (const TDamagedCopy& copy : damaged) {
    lines << QStringLiteral("   ") + QDir::toNativeSeparators(copy.file);
    // SQLite's first words are enough to look it up; a long check is cut.
    QString damage = BaseRefusalInLanguage(copy.damage, english).simplified();
    if (damage.size() > 160) damage = damage.left(159) + QChar(0x2026);
    lines << QStringLiteral("      (") + damage + QLatin1Char(')');
    files << copy.file;
  }
  lines << (english ? QStringLiteral("That restore cannot be cancelled from them, and they are given no copy of their "
                                     "own (it would be damaged too). They keep no pupil out and can be deleted (their "
                                     "other names keep the files):")
                    : QStringLiteral("Cette récupération ne peut pas être annulée à partir d'elles, et elles ne "
                                     "reçoivent pas de copie propre (elle serait endommagée aussi). Elles n'empêchent "
                                     "aucun élève d'utiliser la base et peuvent être supprimées (leurs autres noms "
                                     "gardent les fichiers) :"));
  lines << QStringLiteral("   ") + RemoveCommand(files);
  return lines.join(QLatin1Char('\r'));
}

QString MultiNamedBaseText(const TMultiNamedFiles& found, bool english) {
  const QStringList& files = found.live;
  const QStringList& backups = found.backups;
  QStringList lines;
  if (!files.isEmpty()) {
    lines << (english ? QStringLiteral("These files of the database have more than one name (hard links, as a quick "
                                       "backup made with cp -al or rsync --link-dest gives them):")
                      : QStringLiteral("Ces fichiers de la base de données ont plus d'un nom (liens physiques, tels "
                                       "qu'une sauvegarde rapide faite par cp -al ou rsync --link-dest en donne) :"));
    for (const QString& file : files) lines << QStringLiteral("   ") + QDir::toNativeSeparators(file);
    lines << (english ? QStringLiteral("The pupils cannot use the database (no profile listed, no result saved) "
                                       "until each of these files has one name.")
                      : QStringLiteral("Les élèves ne peuvent pas utiliser la base (aucun profil listé, aucun "
                                       "résultat enregistré) tant que chacun de ces fichiers n'a pas un seul nom."));
  }
  if (!backups.isEmpty()) {
    lines << (english ? QStringLiteral("These files of the base's backups (its Safe folder) have more than one name "
                                       "(hard links):")
                      : QStringLiteral("Ces fichiers des sauvegardes de la base (son dossier Safe) ont plus d'un nom "
                                       "(liens physiques) :"));
    // A line per backup folder, its files after it: the list stays short
    // enough for a box however many backups the base keeps.
    QStringList folders;
    QMap<QString, QStringList> names;
    for (const QString& file : backups) {
      const int slash = int(file.lastIndexOf(QLatin1Char('/')));
      const QString folder = file.left(slash);
      if (!folders.contains(folder)) folders << folder;
      names[folder] << file.mid(slash + 1);
    }
    constexpr int kShownFolders = 8;
    for (int i = 0; i < folders.size() && i < kShownFolders; ++i)
      lines << QStringLiteral("   ") + QDir::toNativeSeparators(folders[i]) + QLatin1String(english ? ": " : " : ") +
                   names[folders[i]].join(QStringLiteral(", "));
    if (folders.size() > kShownFolders)
      lines << (english ? QStringLiteral("   … and %1 more folders of backups")
                        : QStringLiteral("   … et %1 autres dossiers de sauvegardes"))
                   .arg(folders.size() - kShownFolders);
    lines << (english ? QStringLiteral("No restore takes these backups until each of these files has one name.")
                      : QStringLiteral("Aucune récupération ne prend ces sauvegardes tant que chacun de ces fichiers "
                                       "n'a pas un seul nom."));
  }
  if (!found.undo.isEmpty()) {
    lines << (english ? QStringLiteral("These copies kept by the last restore so that it can be cancelled (the files "
                                       "it replaced) have more than one name (hard links):")
                      : QStringLiteral("Ces copies gardées par la dernière récupération pour pouvoir l'annuler (les "
                                       "fichiers qu'elle a remplacés) ont plus d'un nom (liens physiques) :"));
    for (const QString& file : found.undo) lines << QStringLiteral("   ") + QDir::toNativeSeparators(file);
    lines << (english ? QStringLiteral("They keep no pupil out; that restore cannot be cancelled from them until each "
                                       "has one name. Once it need not be cancelled, they can be deleted instead "
                                       "(their other names keep the files):")
                      : QStringLiteral("Elles n'empêchent aucun élève d'utiliser la base ; cette récupération ne peut "
                                       "pas être annulée à partir d'elles tant que chacune n'a pas un seul nom. Une "
                                       "fois qu'elle n'a plus à être annulée, elles peuvent plutôt être supprimées "
                                       "(leurs autres noms gardent les fichiers) :"));
    lines << QStringLiteral("   ") + RemoveCommand(found.undo);
  }
  return lines.join(QLatin1Char('\r'));
}

QString OwnCopiesEndText(const TMultiNamedFiles& left, bool english) {
  if (!left.live.isEmpty())
    return english ? QStringLiteral("Files of the database still have more than one name: the pupils cannot use it yet.")
                   : QStringLiteral("Des fichiers de la base ont encore plus d'un nom : les élèves ne peuvent pas "
                                    "encore l'utiliser.");
  if (!left.backups.isEmpty())
    return english ? QStringLiteral("The pupils can use the database, but files of its backups still have more than "
                                    "one name: a restore does not take those backups yet.")
                   : QStringLiteral("Les élèves peuvent utiliser la base, mais des fichiers de ses sauvegardes ont "
                                    "encore plus d'un nom : une récupération ne prend pas encore ces sauvegardes.");
  if (!left.undo.isEmpty())
    return english ? QStringLiteral("The pupils can use the database and its backups can be restored; only copies kept "
                                    "by the last restore so that it can be cancelled still have more than one name: "
                                    "that restore cannot be cancelled from them.")
                   : QStringLiteral("Les élèves peuvent utiliser la base et ses sauvegardes peuvent être récupérées ; "
                                    "seules des copies gardées par la dernière récupération pour pouvoir l'annuler ont "
                                    "encore plus d'un nom : cette récupération ne peut pas être annulée à partir "
                                    "d'elles.");
  return english ? QStringLiteral("Each file of the base, its backups included, has one name again: the pupils can "
                                  "use it and its backups can be restored.")
                 : QStringLiteral("Chaque fichier de la base, ses sauvegardes comprises, a de nouveau un seul nom : "
                                  "les élèves peuvent l'utiliser et ses sauvegardes peuvent être récupérées.");
}

}  // namespace vocaris
