#pragma once
// The files of a base's databases that bear more than one name (hard links:
// a quick backup made with `cp -al` or `rsync --link-dest` beside the base).
// The database layer opens no such file, since its other name may be
// anyone's file outside the base: until each has one name again, no program
// reads or saves anything in the base. Only the computer's administrator
// sees them told, and may give each its own copy.

#include <QList>
#include <QString>
#include <QStringList>

namespace vocaris {

// The regular files with more than one name in a base, as full paths in the
// order found, by what they keep from use; links are never followed, and
// all are empty when the base cannot be read.
struct TMultiNamedFiles {
  // The databases' folders (`Base`, `ShemaBase` and the folders under them;
  // for a base kept in one folder, the files of that folder): no pupil can
  // use the base.
  QStringList live;
  // The copies the last restore kept so that it can be cancelled (`backup`
  // in each database's folder): they keep no pupil out, but that restore
  // reads no such file.
  QStringList undo;
  // The base's own backups (`Safe` and the folders under it): no restore
  // takes them.
  QStringList backups;
  bool IsEmpty() const { return live.isEmpty() && undo.isEmpty() && backups.isEmpty(); }
  // Whether the base or its backups are kept from use; the copies kept to
  // cancel the last restore never are what keeps them.
  bool KeepFromUse() const { return !live.isEmpty() || !backups.isEmpty(); }
};
TMultiNamedFiles MultiNamedFiles(const QString& baseRoot);
QStringList MultiNamedBaseFiles(const QString& baseRoot);    // MultiNamedFiles(...).live
QStringList MultiNamedBackupFiles(const QString& baseRoot);  // MultiNamedFiles(...).backups

struct TOwnCopies {
  QStringList given;    // the files that now have one name
  // "<file>: <why>" for each left as it was, in the language asked; a
  // command to type follows on an indented line of its own, after '\r'.
  QStringList refused;
};

// Gives each file MultiNamedFiles lists its own copy again: the bytes
// copied to a new file beside it (same owner, group, mode, access list and
// dates), flushed and read back, then renamed over the name. A database's copy takes the name only once SQLite finds it sound
// (unless a commit to roll back stands beside it, when the bytes alone are
// compared): a damaged database keeps its names, and is refused as such (a
// copy kept to cancel the last restore with how to delete it instead). The
// name then stands for a file of its own; the other names (the quick
// backup's) keep the old file, unchanged. A database is copied, with its
// journal, while no program may begin a write in it (SQLite's reserved lock
// held); one being written is left as it was. Owner and group are kept only
// when run as root. What an earlier run cut short left in those folders is
// removed first (RemoveDeadOwnCopies).
TOwnCopies GiveBaseFilesOwnCopies(const QString& baseRoot, bool english = true);
// Removes the temporary copies (`.<name>.own-<pid>`) that a run of
// GiveBaseFilesOwnCopies killed in the middle left in the folders it works
// in: only regular files of that pattern whose process is gone, never
// through a link.
void RemoveDeadOwnCopies(const QString& baseRoot);

// The copies kept to cancel the last restore, among `files` (as
// MultiNamedFiles lists them in `undo`), whose database is damaged: judged
// as their own copy would be, on a copy of their bytes beside them (removed
// at once), since the database layer opens no file with several names. A
// copy that cannot be made or read is not said damaged.
struct TDamagedCopy {
  QString file;
  QString damage;  // SQLite's words
};
QList<TDamagedCopy> DamagedUndoCopies(const QString& baseRoot, const QStringList& files);
// What the administrator is told of such damaged copies: what they are,
// that no own copy is given to them (it would be damaged too) and that the
// restore cannot be cancelled from them, and the command that deletes them.
QString DamagedUndoCopiesText(const QList<TDamagedCopy>& damaged, bool english);

// What the administrator is told of such files: the database's (the pupils
// cannot use the base until each has one name), each a line; the backups'
// (no restore takes them), a line per folder; the copies kept to cancel the
// last restore (they keep no pupil out), each a line, with the command that
// deletes them instead.
QString MultiNamedBaseText(const TMultiNamedFiles& found, bool english);
// The closing words once the own copies are given, true of what is `left`:
// first whether the pupils can use the base, then the backups, then the
// copies kept to cancel the last restore.
QString OwnCopiesEndText(const TMultiNamedFiles& left, bool english);

}  // namespace vocaris
