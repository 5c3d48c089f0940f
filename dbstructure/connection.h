#pragma once
// The one way every program of the suite opens its database files: SQLite
// with a rollback journal (network shares do not support write-ahead logs), a
// busy timeout so that two computers writing at once wait for each other, and
// the case-insensitive collation of the unique names.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlError;
#include <functional>

namespace vocaris {

enum class OpenMode { ExistingOnly, CreateIfMissing };

// Opens `file` as the named connection of the calling thread (replacing a
// connection of that name). Returns an invalid/closed database on failure;
// `error` receives the reason. For files outside a shared base only (tests'
// fixtures, the shipped bases at build time, benches) and for names through a
// folder the caller opened itself: a shared base's databases are opened with
// OpenBaseDatabase.
QSqlDatabase OpenVocarDatabase(const QString& file, const QString& connectionName, OpenMode mode,
                               QString* error = nullptr);
// The name to give SQLite for `file` (OpenVocarDatabase does it, and an
// ATTACH on its connections takes it too). A name through a folder the
// program opened (TBaseFolder::FdPath) becomes a name of this layer's own
// that leads to that opened folder while a database in it is open, and that
// no journal can tie to the path the base has now; every file SQLite opens
// under that folder (the database, its journal, super-journals) is then
// opened through the opened folder, never by name, and only when it is a
// regular file with a single name (a link, a FIFO, a device, a hard link is
// refused). Any other absolute name opens only regular files too; a
// relative name is returned unchanged. The name is meant for an open right
// away: the folder is let go of when the calling thread's next open or
// close is over, if nothing opened it.
QString SqliteFileName(const QString& file);
// Why the last refusal on this thread happened (a file in the way, named; a
// statement stopped for running too long), then forgotten; empty when none.
// OpenVocarDatabase puts it in its error already.
QString TakeBaseRefusal();
// The system's error number behind the last failed call on `db` (SQLite's
// own record of it), 0 when none is known.
int LastSystemError(QSqlDatabase db);
// Whether the triggers and views of the database `schemaName` ("main" or an
// attached name) of `db` are the suite's own; `why` names the first that is
// not. A base's schema is written by accounts that may write its files:
// root's operations check it before they run statements over a base.
bool HasOnlyOwnTriggersAndViews(QSqlDatabase db, const QString& schemaName, QString* why = nullptr);
// The databases ("main", attached names) of `db` its open transaction
// writes (or has taken for writing).
QStringList SchemasBeingWritten(QSqlDatabase db);
// Gives a connection opened otherwise the collation of the unique names
// (its indexes cannot be read, nor checked, without it).
bool RegisterNameCollation(QSqlDatabase& db);
// Opens the database `rel` ("Base/Base.abs", "ShemaBase/SchemaBase.abs") of
// the shared base whose root folder is `baseRoot`, the one way every program
// reaches a base database: the base's folders are opened without following a
// link at any level and the file is opened through the opened folder. The
// folder stays open as long as the connection; CloseVocarDatabase lets it go.
QSqlDatabase OpenBaseDatabase(const QString& baseRoot, const QString& rel, const QString& connectionName,
                              OpenMode mode, QString* error = nullptr);
// Closes and forgets a connection opened by OpenVocarDatabase or
// OpenBaseDatabase.
void CloseVocarDatabase(const QString& connectionName);
// Qt's list of the process's connections, changed and read by any thread
// only through these three, under one lock (OpenVocarDatabase and
// CloseVocarDatabase use them): a connection made for a check on a thread of
// its own is made with AddSqliteConnection and let go of with
// RemoveSqliteConnection, once no handle of it is left.
QSqlDatabase AddSqliteConnection(const QString& connectionName);
QSqlDatabase SqliteConnection(const QString& connectionName);
void RemoveSqliteConnection(const QString& connectionName);

// The file operations of the base's databases, for tests that stop a
// process at each of them; Look is SQLite asking whether a journal or
// super-journal is there (before it makes one, or rolls one back), which
// changes nothing.
enum class TBaseFileStep { Write, Truncate, Sync, Delete, Look };
void SetBaseFileHookForTesting(std::function<void(TBaseFileStep, const char* file)> hook);
// Every connection stops a statement that takes more steps of SQLite's
// machine than a bound no real statement of the suite reaches; tests lower
// the bound (0: back to the real one).
void SetStatementStepLimitForTesting(qint64 steps);
// Statements that write are stopped after some seconds on every connection
// (an everyday save never takes that long; a trigger of the base that never
// ends would hold the program); tests lower the bound (0: the real one).
void SetWriteTimeLimitForTesting(qint64 milliseconds);
// Lifts the time bound of writing statements on `db`, for root's operations
// over whole bases (the synchronisation, the structure update), which keep
// the step bound alone.
bool AllowLongStatements(QSqlDatabase db);
// Tests that make a base refuse a row by a trigger of their own (a full disk,
// say) let OpenBaseDatabase take such a base while an object of this lives.
class TForeignTriggersAllowedForTesting {
 public:
  TForeignTriggersAllowedForTesting();
  ~TForeignTriggersAllowedForTesting();
};

// While an object of this lives, the process hands out the names of base
// folders in the form earlier versions did and may commit over two bases, as
// their synchronisation did: tests make the state such a version left when
// it was cut short.
class TEarlierVersionForTesting {
 public:
  TEarlierVersionForTesting();
  ~TEarlierVersionForTesting();
};

// While one lives on this thread, a statement of a connection it covers
// that finds its database held by another program does not wait out the
// busy timeout on its own: each time SQLite finds the file held, it asks
// `again` (which lets a little time pass) and gives up with "database is
// locked" once `again` says no. A task of several statements (a session's
// store) thus waits once, to a deadline of its own, never once per
// statement. Connections opened on this thread while it lives are covered,
// others through Cover; each gets its busy timeout back at the end. Within
// another, the outermost one decides.
class TBaseBusyWait {
 public:
  explicit TBaseBusyWait(std::function<bool()> again);
  ~TBaseBusyWait();
  TBaseBusyWait(const TBaseBusyWait&) = delete;
  TBaseBusyWait& operator=(const TBaseBusyWait&) = delete;
  void Cover(QSqlDatabase db);
  // This thread's outermost one, or null.
  static TBaseBusyWait* Current();

 private:
  friend int AskBaseBusyWait(void*, int);
  std::function<bool()> again_;
  TBaseBusyWait* outer_;
  QStringList covered_;
};

// No window of the suite waits for the base: a statement run on the
// interface thread, on any connection, waits for a base another program
// holds a moment (kInterfaceBaseWaitMs, held_base.h), then fails as busy and
// its caller says so at once; other threads wait the busy timeout. A task's
// TBaseBusyWait still decides for the connections it covers. Tests may give
// the interface thread another bound (0: the moment again).
void SetInterfaceThreadBaseWaitMs(int ms);
// How long a statement run on this thread waits for a
// held base.
int ThisThreadBaseWaitMs();
// Whether `error` is a statement's failure on a base another program holds.
bool BaseHeldError(const QSqlError& error);

// Whether the database `db` has open as "main" is still the file at `path`:
// false once another file stands at that name (a restore put it there) or
// nothing does (a move took it away); true when it cannot be told.
bool DatabaseStillAtName(QSqlDatabase db, const QString& path);
// Whether `db` is between statements: no transaction open, none under way,
// so that it may be closed and opened again without anyone noticing.
bool ConnectionIdle(QSqlDatabase db);

// Milliseconds a statement waits for another computer's write to finish,
// or for the administration's copy of the base to let it go (a copy holds
// the base for 8 s at most at a time): twice that and more, so that a save on
// a slow share still goes through.
constexpr int kBusyTimeoutMs = 20000;

}  // namespace vocaris
