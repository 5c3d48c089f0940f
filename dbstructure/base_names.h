#pragma once
// The files of a base's databases that bear more than one name (hard links:
// a quick backup made with `cp -al` or `rsync --link-dest` beside the base).
// The database layer opens no such file, since its other name may be
// anyone's file outside the base: until each has one name again, no program
// reads or saves anything in the base. Only the computer's administrator
// sees them told, and may give each its own copy.

#include <QString>
#include <QStringList>

namespace vocaris {

// The regular files with more than one name in the folders of the base's
// two databases (`Base`, `ShemaBase` and the folders under them, links never
// followed; for a base kept in one folder, the files of that folder), as
// full paths in the order found. Empty when there is none or the base
// cannot be read.
QStringList MultiNamedBaseFiles(const QString& baseRoot);
// The same in the base's own backups (`Safe` and the folders under it): no
// pupil is kept out by them, but the restore reads no such file.
QStringList MultiNamedBackupFiles(const QString& baseRoot);

struct TOwnCopies {
  QStringList given;    // the files that now have one name
  QStringList refused;  // "<file>: <why>" for each left as it was (English)
};

// Gives each file MultiNamedBaseFiles and MultiNamedBackupFiles list its own
// copy again: the bytes copied to a new file beside it (same owner, group,
// mode, access list and dates), flushed and read back, then renamed over the
// name. A database's copy takes the name only once SQLite finds it sound
// (unless a commit to roll back stands beside it, when the bytes alone are
// compared): a damaged database keeps its names, and is refused as such. The
// name then stands for a file of its own; the other names (the quick
// backup's) keep the old file, unchanged. A database is copied, with its
// journal, while no program may begin a write in it (SQLite's reserved lock
// held); one being written is left as it was. Owner and group are kept only
// when run as root. What an earlier run cut short left in those folders is
// removed first (RemoveDeadOwnCopies).
TOwnCopies GiveBaseFilesOwnCopies(const QString& baseRoot);
// Removes the temporary copies (`.<name>.own-<pid>`) that a run of
// GiveBaseFilesOwnCopies killed in the middle left in the folders it works
// in: only regular files of that pattern whose process is gone, never
// through a link.
void RemoveDeadOwnCopies(const QString& baseRoot);

// What the administrator is told of such files: the database's (the pupils
// cannot use the base until each has one name) and the backups' (no restore
// takes them), each file of the database one a line, the backups' files a
// line per folder.
QString MultiNamedBaseText(const QStringList& files, bool english, const QStringList& backups = {});
// The closing words once every file has one name again, and while some
// still have several (`pupilsKeptOut`: some of them are the database's).
QString OwnCopiesDoneText(bool english);
QString OwnCopiesLeftText(bool pupilsKeptOut, bool english);

}  // namespace vocaris
