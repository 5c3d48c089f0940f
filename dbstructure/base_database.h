#pragma once
// A database file of a shared base as the programs name it: the base's root
// folder and the file's name inside it, opened only through OpenBaseDatabase
// (the base's folders opened without following a link), and the sentence
// that tells the user which entry keeps it from opening.

#include <QSqlDatabase>
#include <QString>

#include "dbstructure/connection.h"
#include "dbstructure/schema.h"

namespace vocaris {

struct TBaseDatabaseFile {
  QString Root;  // the base's root folder, or the folder that holds the file
  QString Rel;   // "Base/Base.abs", or the file's own name at the root
  bool IsEmpty() const { return Root.isEmpty() || Rel.isEmpty(); }
  // Root and Rel joined: for messages, and for the programs that show
  // where the file is. Never handed to SQLite.
  QString Path() const;
};

// The main or curriculum database of the base whose root is `baseRoot`: in
// its sub-folder (`Base`, `ShemaBase`) when anything stands at that name (a
// link too, which the open then refuses instead of taking the root's file),
// else at the root, for a base kept in one folder.
TBaseDatabaseFile BaseDatabaseOf(const QString& baseRoot, VocarDatabase which);
// A database file known by its full path (a folder chosen in the curriculum
// editor, a test's file): its folder is the root, so a link at that folder
// or at the file is refused.
TBaseDatabaseFile BaseDatabaseAt(const QString& file);

QSqlDatabase OpenBaseDatabase(const TBaseDatabaseFile& file, const QString& connectionName, OpenMode mode,
                              QString* error = nullptr);

// A refusal of the database layer (a file in the way, a base's own trigger
// or view, a missing file), worded in English, in the reader's language.
QString BaseRefusalInLanguage(const QString& why, bool english);

// Why `file` cannot be opened, in English or French: the first entry on the
// way that is a link, is missing or is not a folder / regular file, named
// whole. `reason` (the open's own, in the same language) when the way to
// the file is sound.
QString BaseDatabaseRefusal(const TBaseDatabaseFile& file, bool english, const QString& reason);

// The message that tells the user a base's database did not open: `busy`
// (the program's own "used by another program, which must be closed")
// where another program's hold is the cause or no cause is known; else a
// line saying the database cannot be opened, then the cause (`refusal`, in
// the user's language; `englishReason` the open's own words, to tell a hold
// from any other cause).
QString BaseOpenFailureText(const QString& busy, const QString& refusal, const QString& englishReason, bool english);

// Finishes, in place, what a crash left half written in the databases of
// the base whose root is `baseRoot`: SQLite rolls a hot journal back when the
// file is opened through the base's folders, so that a copy of the files
// taken afterwards (a backup, a move, the safety copy of a restore) is
// whole. False, with the reason (in English) in `why`, when a database
// cannot be opened that way or a journal is still there to roll back: then
// nothing may be copied. A database that is not there is not this check's
// business. `journalInTheWay`, on a refusal: the journal standing beside the
// database that was refused, if any (empty otherwise).
bool SettleBaseDatabases(const QString& baseRoot, QString* why, QString* journalInTheWay = nullptr);
// The same for one of the two databases.
bool SettleBaseDatabase(const QString& baseRoot, VocarDatabase which, QString* why, QString* journalInTheWay = nullptr);
// Whether the open's own words (in English) say another program holds the
// database.
bool HeldByAnotherProgram(const QString& englishReason);

// The databases of a program's module, each on its named connection: an
// open connection is used as it is, a closed one opened again; why the last
// open failed is kept for the message that tells the user, until that
// connection opens.
//
// A base may be replaced under a running program (a restore or a move made
// by another program or computer puts another file or folder at the base's
// name). A module that holds nothing read from the former file follows: its
// connection, once nothing is under way on it, is opened again on the file
// now at the name. A module whose user is editing what it read there keeps
// the former file, from which it still reads, and whose connection writes
// nothing more (the connection layer refuses it): the program says so with
// BaseReplacedText and what the user does next.
class TBaseDatabaseOpener {
 public:
  enum class TOnReplaced { Follow, Keep };
  explicit TBaseDatabaseOpener(TOnReplaced onReplaced = TOnReplaced::Follow) : onReplaced_(onReplaced) {}
  QSqlDatabase Open(const TBaseDatabaseFile& file, const QString& connectionName);
  // How many times a connection was opened again on the file that took its
  // file's place: a module that keeps what it read (counts, lists) reads it
  // again when this grows.
  int Followed() const { return followed_; }
  // BaseDatabaseRefusal of the last failed open; empty once it opened.
  QString Refusal(bool english) const;
  // BaseOpenFailureText of the last failed open: `busy` when nothing
  // failed or another program holds the base, else the cause.
  QString FailureText(const QString& busy, bool english) const;
  // The last failed open's own reason, in English; empty once it opened.
  QString Reason() const { return reason_; }

 private:
  TOnReplaced onReplaced_;
  int followed_ = 0;
  TBaseDatabaseFile refused_;
  QString refusedConnection_, reason_;
};

// Whether the connection `connectionName`, open, is on a file that no
// longer stands at `file`'s name (another took its place, or none is there).
bool ConnectionReplacedAtName(const QString& connectionName, const TBaseDatabaseFile& file);

// The first sentence a program says when it finds the base it opened
// replaced at its name: which file, and how that happens. The program adds
// what becomes of the user's work.
QString BaseReplacedText(const TBaseDatabaseFile& file, bool english);

}  // namespace vocaris
