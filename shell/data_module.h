#pragma once
// The training program's window onto its two databases: the results, users
// and curriculum tables, with every insert, edit and delete of them done
// under the table family's lock file, so that a change waits for the other
// computers and is signed as this computer's.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "dbstructure/base_database.h"

namespace vocaris {

class TDataModule1;
class TBaseBusyWait;

// One guarded table. A change first takes the table's lock; the results and
// curriculum locks are released after each change, the users lock when the
// table is closed (unless the caller holds it itself). A change that fails
// leaves no lock held.
class TGuardedTable {
public:
  enum class Release { AfterEachChange, OnClose };
  TGuardedTable(TDataModule1& module, bool mainBase, QString table, QString lock, Release release);

  QSqlDatabase Database() const;
  QString Name() const { return table_; }
  bool IsOpen() const { return open_; }
  void Open() { open_ = true; }
  // Closes the table; the users lock goes with it.
  void Close();

  // `key`: field names and values that pick the row(s).
  bool Insert(const QVariantMap& values);
  bool Update(const QVariantMap& key, const QVariantMap& values);
  bool Remove(const QVariantMap& key);
  // The error of the last statement of a change that failed (no error when
  // the change failed before one ran: its lock, a name clash).
  QSqlError LastError() const { return lastError_; }

private:
  bool BeforeChange();
  void AfterChange(bool ok);
  bool RefuseNameClash(const QVariantMap& values, const QVariantMap& key);
  TDataModule1& module_;
  bool mainBase_;
  QString table_, lock_;
  Release release_;
  bool open_ = false;
  bool lockTaken_ = false;
  QSqlError lastError_;
};

class TDataModule1 {
public:
  // On the registry's base (GetBaseDir); sets CurrentBaseDir and makes the
  // lock folder when it is missing.
  TDataModule1();
  // On a given base folder (CurrentBaseDir): nothing else changes.
  static std::unique_ptr<TDataModule1> CreateOnBase(const QString& baseDir);
  // Connections of its own, for one session's store, on the shared
  // module's base (else the registry's, as TDataModule1()): what the store
  // does while it waits for the base never meets another statement of the
  // program on the same connection. Opened at their first use; with
  // `elsewhere`, by another thread (nothing is opened here).
  static std::unique_ptr<TDataModule1> CreateForStore(bool elsewhere = false);
  // The connections open now wait for the base as `wait` says.
  void CoverOpenConnections(TBaseBusyWait& wait) const;
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // Opens (again) the two databases; false when one cannot be opened.
  bool Connect();
  // A database whose file was replaced at its name since it was opened (a
  // restore, a move) is opened again at that name, as soon as nothing is
  // under way on it (TBaseDatabaseOpener): the program reads and writes the
  // base that stands at the name now, or is told it cannot.
  QSqlDatabase Base();
  QSqlDatabase SchemaBase();
  QString BaseRoot() const { return baseDb_.Root; }
  QString BaseFile() const { return baseDb_.Path(); }
  QString SchemaFile() const { return schemaDb_.Path(); }
  // Why the last open of a database failed, naming the file in the way, in
  // the interface's language; empty when the last open succeeded.
  QString OpenRefusal() const;
  // The same in English, as the open gave it, to tell its cause by.
  QString OpenReason() const { return opener_.Reason(); }
  // What the user is told when the base did not open: `busy` (message 169)
  // where another program holds it or no cause is known, else the cause.
  QString OpenFailureText(const QString& busy) const;
  // Closes every connection; each reopens at its next use.
  void CloseDatabaseSession();
  // Whether another program holds the base past this thread's wait now (a
  // look at the pupils' table, which a window about to read them takes).
  bool BaseHeldNow();
  // Whether a statement on the base that failed with `failed` (or the base
  // not opening) failed because another program holds it.
  bool BaseHeldIn(const QSqlError& failed);

  // Clears a user's enrolment (curriculum, cycle, evolution mode).
  bool UnscribeUser(const QString& name);

  TGuardedTable Table_Data;
  TGuardedTable Table_User;
  TGuardedTable Table_Schema;
  // While set, the users table neither takes nor releases the users lock:
  // the caller does.
  bool UsersLockByCaller = false;

private:
  struct BaseTag {};
  TDataModule1(BaseTag, const QString& baseDir, bool connect = true);
  QSqlDatabase OpenAtName(const TBaseDatabaseFile& file, const QString& connection);
  TBaseDatabaseFile baseDb_, schemaDb_;
  QString baseConnection_, schemaConnection_;
  TBaseDatabaseOpener opener_;
};

// The shared module: made by the window that needs it first, freed by that window.
extern TDataModule1* DataModule1;

// The shared module when one exists, else one made for the caller's scope.
class TDataModuleUse {
public:
  TDataModuleUse() {
    if (!DataModule1) own_ = std::make_unique<TDataModule1>();
  }
  TDataModule1& operator*() { return own_ ? *own_ : *DataModule1; }
  TDataModule1* operator->() { return &**this; }

private:
  std::unique_ptr<TDataModule1> own_;
};

}  // namespace vocaris
