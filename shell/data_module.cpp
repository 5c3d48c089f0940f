/*
 * Gives access to the main and curriculum databases and puts table changes under lock files. A
 * change in `TGuardedTable` takes its lock, refuses a clashing name on insert or update, builds
 * SQL with bound values, runs it and then settles the lock by the table's release rule.
 * `TDataModule1` owns the tables and two named connections; statements ask it for the connection
 * at each use, so the opener can open it late or again. The `UsersLockByCaller` flag, read by the
 * tables through their module, hands the users lock over to the caller.
 */
#include "shell/data_module.h"
#include "dbstructure/base_database.h"

#include "platform/base_folder.h"

#include <QApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"

namespace vocaris {

TDataModule1* DataModule1 = nullptr;

namespace {

// Numbers the modules so that their connection names differ, since Qt keeps connections in one
// process-wide list by name. It only counts up, so a freed module's name is not used again, and it
// is atomic because modules may be made in different threads.
std::atomic<int> g_moduleCount{0};

// The hourglass while the module opens, given back on every path.
class WaitCursor {
public:
  // Without a `QApplication` there is no cursor to set. The answer is kept in `gui_` so that the
  // destructor restores exactly when this constructor has set, as Qt stacks override cursors.
  WaitCursor() : gui_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (gui_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (gui_) QApplication::restoreOverrideCursor();
  }

private:
  bool gui_;
};

// Adds its values to the end of `bind`, in the order of its "?" marks. A key with A = 5 and B null
// gives A = ? AND B IS NULL with the single value 5, because "= NULL" matches no row in SQL. An
// empty key gives empty text, so the statement built on it is refused as bad SQL instead of
// touching every row.
QString Where(const QVariantMap& key, QVariantList& bind) {
  QStringList parts;
  for (auto it = key.cbegin(); it != key.cend(); ++it) {
    // A field picked by its null value is one that holds none.
    if (it.value().isNull()) {
      parts << QuoteIdentifier(it.key()) + QLatin1String(" IS NULL");
      continue;
    }
    parts << QuoteIdentifier(it.key()) + QLatin1String(" = ?");
    bind << it.value();
  }
  return parts.join(QLatin1String(" AND "));
}

// Values are bound by position, so `bind` must follow the order of the "?" marks in `sql`. `error`
// is cleared first and holds a failure of either the prepare or the execution.
bool Run(QSqlDatabase db, const QString& sql, const QVariantList& bind, QSqlError& error) {
  QSqlQuery q(db);
  error = QSqlError();
  if (!q.prepare(sql)) {
    error = q.lastError();
    return false;
  }
  for (const QVariant& v : bind) q.addBindValue(v);
  if (!q.exec()) {
    error = q.lastError();
    qWarning("%s: %s", qPrintable(sql), qPrintable(error.text()));
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- tables

TGuardedTable::TGuardedTable(TDataModule1& module, bool mainBase, QString table, QString lock, Release release)
    : module_(module), mainBase_(mainBase), table_(std::move(table)), lock_(std::move(lock)), release_(release) {}

QSqlDatabase TGuardedTable::Database() const { return mainBase_ ? module_.Base() : module_.SchemaBase(); }

// The old error is cleared before the lock is tried, so a refused lock leaves `LastError` empty.
// `UsersLockByCaller` counts only for a table that releases on close; the other tables take their
// own lock even while it is set.
bool TGuardedTable::BeforeChange() {
  open_ = true;
  lastError_ = QSqlError();
  const bool byCaller = release_ == Release::OnClose && module_.UsersLockByCaller;
  if (byCaller) return true;
  if (!TakeLockFile(lock_)) return false;
  lockTaken_ = true;
  return true;
}

// When the caller holds the users lock, even a failed change leaves it in place.
void TGuardedTable::AfterChange(bool ok) {
  if (release_ == Release::OnClose && module_.UsersLockByCaller) return;
  // A failed change never keeps the lock; a users change keeps it until the close.
  if (!ok || release_ == Release::AfterEachChange) {
    ReleaseLockFile(lock_);
    lockTaken_ = false;
  }
}

void TGuardedTable::Close() {
  open_ = false;
  if (release_ == Release::OnClose && !module_.UsersLockByCaller) {
    ReleaseLockFile(lock_);
    lockTaken_ = false;
  }
}

// Pupil and tutor names must stay apart whatever their letter case.
bool TGuardedTable::RefuseNameClash(const QVariantMap& values, const QVariantMap& key) {
  const QString field = QStringLiteral("Prénom");
  if (!values.contains(field) || (table_ != QLatin1String("VocarUser") && table_ != QLatin1String("VocarTuteur")))
    return false;
  const QString name = values.value(field).toString();
  QSqlQuery q(Database());
  q.prepare(QStringLiteral("SELECT \"Prénom\" FROM %1").arg(QuoteIdentifier(table_)));
  if (!q.exec()) return false;
  // The row's own stored name is no clash, so "Anna" can become "anna" when the key names "Anna".
  // An insert passes an empty key, so a match with a stored name refuses it.
  const QString self = key.value(field).toString();
  while (q.next()) {
    const QString other = q.value(0).toString();
    if (FoldName(other) == FoldName(name) && other != self) {
      ShowMessage(ShellMessageText(6004).arg(NameInText(name)));
      return true;
    }
  }
  return false;
}

bool TGuardedTable::Insert(const QVariantMap& values) {
  if (!BeforeChange()) return false;
  // The names are read once the lock is held, so another computer that respects the lock cannot
  // add the same one between this check and the insert. A refusal still goes through `AfterChange`
  // to give the lock back.
  if (RefuseNameClash(values, {})) {
    AfterChange(false);
    return false;
  }
  QStringList names, marks;
  QVariantList bind;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << QuoteIdentifier(it.key());
    marks << QStringLiteral("?");
    bind << it.value();
  }
  // This form of `arg` fills the three places in one pass, so a "%1" inside a field name would not
  // be replaced in turn.
  const bool ok = Run(Database(),
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QuoteIdentifier(table_), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      bind, lastError_);
  AfterChange(ok);
  return ok;
}

bool TGuardedTable::Update(const QVariantMap& key, const QVariantMap& values) {
  if (!BeforeChange()) return false;
  if (RefuseNameClash(values, key)) {
    AfterChange(false);
    return false;
  }
  QStringList sets;
  QVariantList bind;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    sets << QuoteIdentifier(it.key()) + QLatin1String(" = ?");
    bind << it.value();
  }
  // Must come after the loop above: the SET marks stand before the WHERE marks, so the new values
  // have to be in `bind` before the key's. This also lets one field appear in both, as in a rename
  // from the old name to the new.
  const QString where = Where(key, bind);
  const bool ok = Run(Database(),
                      QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(QuoteIdentifier(table_), sets.join(QLatin1String(", ")), where),
                      bind, lastError_);
  AfterChange(ok);
  return ok;
}

bool TGuardedTable::Remove(const QVariantMap& key) {
  if (!BeforeChange()) return false;
  QVariantList bind;
  const QString where = Where(key, bind);
  const bool ok =
      Run(Database(), QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteIdentifier(table_), where), bind, lastError_);
  AfterChange(ok);
  return ok;
}

// ---------------------------------------------------------------- module

TDataModule1::TDataModule1(BaseTag, const QString& baseDir, bool connect)
    : Table_Data(*this, true, QStringLiteral("VocarData"), QLatin1String(kResultsLock),
                 TGuardedTable::Release::AfterEachChange),
      Table_User(*this, true, QStringLiteral("VocarUser"), QLatin1String(kUsersLock), TGuardedTable::Release::OnClose),
      Table_Schema(*this, false, QStringLiteral("ShemasDirector"), QLatin1String(kSchemaLock),
                   TGuardedTable::Release::AfterEachChange),
      baseDb_(baseDir.isEmpty() ? TBaseDatabaseFile{} : BaseDatabaseOf(baseDir, VocarDatabase::Main)),
      schemaDb_(baseDir.isEmpty() ? TBaseDatabaseFile{} : BaseDatabaseOf(baseDir, VocarDatabase::Schema)) {
  const int n = ++g_moduleCount;
  baseConnection_ = QStringLiteral("DataModule1.%1.MainBase").arg(n);
  schemaConnection_ = QStringLiteral("DataModule1.%1.SchemaBase").arg(n);
  if (connect) Connect();
}

// The delegated constructor gets an empty folder, so its `Connect` returns at once; the databases
// are opened at the end here, when the folder and both file names are known.
TDataModule1::TDataModule1()
    : TDataModule1(BaseTag{}, QString()) {
  WaitCursor wait;
  const QString base = GetBaseDir();
  CurrentBaseDir = base;
  TBaseFolder::Open(base).MakeFolder(QStringLiteral("NetDir"));
  baseDb_ = {base, QStringLiteral("Base/Base.abs")};
  schemaDb_ = {base, QStringLiteral("ShemaBase/SchemaBase.abs")};
  CloseDatabaseSession();
  Connect();
}

std::unique_ptr<TDataModule1> TDataModule1::CreateOnBase(const QString& baseDir) {
  return std::unique_ptr<TDataModule1>(new TDataModule1(BaseTag{}, baseDir));
}

// An existing shared module lends its file names but not its connections, which get names of their
// own. `connect` is false because a Qt connection may be used only in the thread that opened it,
// so the first user must do the opening.
std::unique_ptr<TDataModule1> TDataModule1::CreateForStore(bool elsewhere) {
  if (!DataModule1 && !elsewhere) return std::make_unique<TDataModule1>();
  auto module = std::unique_ptr<TDataModule1>(new TDataModule1(BaseTag{}, DataModule1 ? QString() : GetBaseDir(), false));
  if (DataModule1) {
    module->baseDb_ = DataModule1->baseDb_;
    module->schemaDb_ = DataModule1->schemaDb_;
  }
  return module;
}

// Looks the connections up by name instead of calling `Base`, which would open them. One opened
// later is not covered by this call.
void TDataModule1::CoverOpenConnections(TBaseBusyWait& wait) const {
  for (const QString& name : {baseConnection_, schemaConnection_})
    if (const QSqlDatabase db = SqliteConnection(name); db.isOpen()) wait.Cover(db);
}

TDataModule1::~TDataModule1() {
  // Closing the tables here releases no lock: a window that still holds the
  // users lock closes the users table itself first.
  CloseDatabaseSession();
  // Only the shared module clears the pointer; freeing a store's own module leaves the shared one
  // in use.
  if (DataModule1 == this) DataModule1 = nullptr;
}

bool TDataModule1::Connect() {
  if (baseDb_.IsEmpty()) return false;
  // Both opens are tried before the results are combined, so a failure of the main base does not
  // keep the curriculum base closed.
  const bool main = Base().isOpen();
  const bool schema = SchemaBase().isOpen();
  return main && schema;
}

QSqlDatabase TDataModule1::Base() { return OpenAtName(baseDb_, baseConnection_); }

QSqlDatabase TDataModule1::SchemaBase() { return OpenAtName(schemaDb_, schemaConnection_); }

QSqlDatabase TDataModule1::OpenAtName(const TBaseDatabaseFile& file, const QString& connection) {
  return opener_.Open(file, connection);
}

QString TDataModule1::OpenRefusal() const { return opener_.Refusal(InterfaceLanguage == 1); }
QString TDataModule1::OpenFailureText(const QString& busy) const {
  return opener_.FailureText(busy, InterfaceLanguage == 1);
}

// An empty table still counts as readable, and a query that fails for a reason other than a held
// base gives false.
bool TDataModule1::BaseHeldNow() {
  QSqlDatabase db = Base();
  if (!db.isOpen()) return HeldByAnotherProgram(OpenReason());
  QSqlQuery q(db);
  return !q.exec(QStringLiteral("SELECT 1 FROM \"VocarUser\" LIMIT 1")) && BaseHeldError(q.lastError());
}

// `failed` is judged only if the base opens now; otherwise the reason of the failed open decides.
bool TDataModule1::BaseHeldIn(const QSqlError& failed) {
  return Base().isOpen() ? BaseHeldError(failed) : HeldByAnotherProgram(OpenReason());
}

void TDataModule1::CloseDatabaseSession() {
  CloseVocarDatabase(baseConnection_);
  CloseVocarDatabase(schemaConnection_);
}

bool TDataModule1::UnscribeUser(const QString& name) {
  if (Table_User.IsOpen()) Table_User.Close();
  Table_User.Open();
  QString stored;
  {
    // The update matches the name exactly, so the stored spelling is looked up first: "anna" may
    // find "Anna". The block destroys the query, which `break` can leave half read, before the
    // update writes on the same connection.
    QSqlQuery q(Base());
    q.prepare(QStringLiteral("SELECT \"Prénom\" FROM VocarUser"));
    if (q.exec())
      while (q.next())
        if (FoldName(q.value(0).toString()) == FoldName(name)) {
          stored = q.value(0).toString();
          break;
        }
  }
  bool ok = false;
  if (!stored.isEmpty()) {
    ok = Table_User.Update({{QStringLiteral("Prénom"), stored}},
                           {{QStringLiteral("Schema"), QStringLiteral("")},
                            {QStringLiteral("CurrentCycle"), QStringLiteral("")},
                            {QStringLiteral("Evolution"), false}});
  } else {
    ShowMessage(QStringLiteral("Utilisateur ") + name + QStringLiteral(" non trouvé dans la base locale\raurait-il disparu ?"));
  }
  // Reached whether or not the pupil was found; this is where the users lock kept by a successful
  // update is released.
  Table_User.Close();
  return ok;
}

}  // namespace vocaris
