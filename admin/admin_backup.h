#pragma once
// Backups of a base into dated folders of a backup location, the list of
// them (`SaveList.vct`: the number to keep, then the folder names, oldest
// first), the restore of one of them into a base, and the undoing of the
// last restore from the copies it kept.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "dbstructure/schema.h"

namespace vocaris {

// "Save_" + date + "_" + time, "/" made "-" and ":" made ".".
QString BackupFolderName(const QDateTime& at);
// A name the list may hold: a plain folder name of the location, nothing
// that leads out of it.
bool IsPlainBackupName(const QString& name);

struct TSaveList {
  bool exists = false;
  int keep = 5;
  QStringList names;  // plain names only, oldest first
};
QString SaveListPath(const QString& location);
TSaveList ReadSaveList(const QString& location);
bool WriteSaveList(const QString& location, const TSaveList& list);

// <base>/Base.abs (or its Base) and <base>/SchemaBase.abs (or its ShemaBase).
struct TBaseFolders {
  QString main;
  QString schema;
};
TBaseFolders BaseDatabaseFolders(const QString& base);

// Rolls back in place what a crash left half written in the base's databases
// before its files are copied (backup, move, restore). Refused, said to the
// administrator with the file in the way, when it cannot be done (a journal
// that cannot be rolled back, another program's write, files with several
// names kept so). Unsound, nothing said: the databases SQLite reads were
// settled, and `unsound` names each that is no sound database of the suite
// (damaged, not a database at all), in the judgement's words and the
// language in use: a backup or a move refuses such a base, a restore
// replaces it. `restoring`: the box of a journal that cannot be rolled back
// says how to go on with the restore.
enum class TBaseSettled { Settled, Unsound, Refused };
TBaseSettled AdminSettleBase(const QString& base, bool restoring, QStringList* unsound);

enum class TBackupResult { Done, Refused, Declined, Failed };
// Backs the base up into a new folder of the location under the
// administrator's reservation: the folder is made, both databases are copied
// and checked, the name is listed, and only then are the oldest backups
// beyond the number to keep deleted. Every failure is said; only a success
// is journalled (with `localBase` choosing the journal's wording). A base
// that SQLite's full check does not pass (its indexes out of step with its
// rows, or the check unable to run) is backed up all the same, every row
// being there; `warning` then says which database and what is wrong, and the
// way out (the restore of this backup), in the language in use, for the box
// that ends the backup; empty otherwise.
TBackupResult BackupBase(const QString& base, const QString& location, int keep, bool localBase,
                         const QDateTime& at = QDateTime::currentDateTime(), QString* warning = nullptr);

// Keeps the databases the base holds (either or both) as a new backup of
// the location, listed with the others, before an operation writes over
// them: the folder is made, the files copied and checked, the name added
// to the list; no older backup is removed. False, with why (in the language
// in use) and nothing left behind, on any failure.
struct TKeptBackup {
  QString location;
  QString folder;             // <location>/Save_...
  bool madeLocation = false;  // the location and its list are the keep's own
  bool madeList = false;
};
// `replacedBy`: the base about to be put in its place (a move's), noted
// beside the files (MovedOverBackup) so that a restore of this backup says
// it brings back another base.
bool KeepBaseAsBackup(const QString& base, const QString& location, const QDateTime& at, TKeptBackup* kept,
                      QString* why, const QString& replacedBy = QString());
// What KeepBaseAsBackup noted of a backup of a base that a move replaced:
// the folder that base was in, and the folder of the base moved there.
// Empty for any other backup.
struct TMovedOver {
  QString base;
  QString movedFrom;
  bool IsEmpty() const { return base.isEmpty(); }
};
TMovedOver MovedOverBackup(const QString& backup);
// Whether SQLite's full check found fault with the base the backup was
// made of (its indexes out of step with its rows): the restore rebuilds them.
bool BackupFullCheckFaulted(const QString& backup);
// The folder of the base a backup was made of: as noted beside its files,
// else (a backup made before the note was kept) the base whose own place
// (`<base>/Safe`) holds it; empty when that cannot be told.
QString BackupBaseOf(const QString& backup);
// Whether the backup is of `base`, or of no base that can be told.
bool IsBackupOfBase(const QString& backup, const QString& base);
// Removes a backup KeepBaseAsBackup made (its folder, its name in the list,
// and the list and the location when the keep made them), when the
// operation that made it did not go through.
void DropKeptBackup(const TKeptBackup& kept);
// Puts `main` and `schema` (another base's files) in place of the base's two
// databases as one change: both staged beside their places and checked
// first, nothing kept in the base's `backup` folders. False, with why (in
// the language in use) and the base as it was, on any failure.
// `damaged`: the refusal is the judgement's on `main` or `schema` (each copy
// is checked as a backup's is).
bool ReplaceBaseDatabases(const QString& base, const QString& main, const QString& schema, QString* why,
                          bool* damaged = nullptr);

// Puts the backup's two databases in place of the base's. Both backed-up
// files are first opened and checked (a damaged or foreign file is refused by
// name); the safety copies of the current ones (for the `backup` folders) and
// the new ones are made beside their places and checked; then the four files
// take their names as one change, which the next start of any program
// finishes if it was cut short. False, after its message, with the base as
// it was, on any failure. The base may be in any state: a database that is
// damaged or no database at all is replaced and kept as the safety copy.
// Indexes of the backup that no longer hold exactly their rows are rebuilt
// on the staged copy. `notes`: what the administrator is to be told besides
// (indexes rebuilt, the replaced database was not sound), empty if nothing.
// `undoable`: both databases replaced were sound and are kept, so the
// restore can be cancelled. `replacedUnsound`: what it replaced was no sound
// database of the suite (damaged, or something else at a database's name).
bool RestoreBaseFromBackup(const QString& target, const QString& backup, QString* notes = nullptr,
                           bool* undoable = nullptr, bool* replacedUnsound = nullptr);
// The check of the backup alone (both files there and sound), said in a box
// when it fails: the window asks its question only about a sound backup.
bool BackupReadyToRestore(const QString& backup);
// Both copies kept by the last restore of the base are there.
bool HasRestoreCopies(const QString& base);
// Puts the copies kept by the last restore back in place, both at once
// (both checked first); false, after its message, when they are not both
// there, one is not sound, or the change cannot begin. `action`: the
// caption of the button that asked for it, which the messages quote
// (message 7053's when empty).
bool UndoLastRestore(const QString& base, const QString& action = QString());

// Whether `file` is a sound database of the suite (SQLite reads it, its
// integrity check passes, it holds the tables `which` needs); else false,
// with `why` naming the file and what is wrong with it, in the language in
// use. The check every copy of a base passes before it takes the place of
// another.
bool AdminDatabaseSound(const QString& file, VocarDatabase which, QString* why);

}  // namespace vocaris
