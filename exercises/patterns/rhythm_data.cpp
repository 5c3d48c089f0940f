/*
 * Reads and writes the pattern, series and category rows of one base, over a single named
 * connection that is opened on demand. The public methods get that connection from Base() on each
 * call, so a base that does not open shows up as an empty result or a false return. Listings go
 * through RhythmSelect, which builds the statement and its bound values together, and then through
 * a converter that turns a record into a row struct. Inserts, level changes and deletions on
 * patterns and series first hold the table's RhythmLockScope, then run through Exec.
 */
#include "exercises/patterns/rhythm_data.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

#include "curriculum/curriculum_store.h"
#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"

namespace vocaris {

// Cleared by the destructor of the module it points at, so a check for null tells whether the
// shared module exists.
TDataModule2* DataModule2 = nullptr;

namespace {

// Numbers the modules made so far, so that two modules alive at once get different connection
// names.
std::atomic<int> g_rhythmDataCount{0};
constexpr const char* kRhythmNameTakenText = "Le nom choisi existe déjà";

// Holds a table's lock for a scope: whatever happens to the write, the
// lock is given back.
class RhythmLockScope {
public:
  explicit RhythmLockScope(const char* lock) : lock_(QLatin1String(lock)), held_(TakeLockFile(lock_)) {}
  // Only a lock that was really taken is released: releasing after a refused attempt could free
  // the lock of whoever holds it.
  ~RhythmLockScope() {
    if (held_) ReleaseLockFile(lock_);
  }
  bool Held() const { return held_; }

private:
  // Declared before held_ on purpose: members are initialised in this order, and held_ is set by a
  // call that reads lock_.
  QString lock_;
  bool held_;
};

const QString kCategoryField = QStringLiteral("Catégorie");

// Appends to `bind` in the same order as the question marks appear, which the callers rely on when
// they bind by position. Category "-" with levels 2 to 5 gives LIKE ? AND ((Niveau >= ? AND Niveau
// <= ?) OR Niveau = -1) and binds "-", 2, 5. The table name cannot be a bound value, so it goes
// into the text and must come from a constant.
QString RhythmSelect(const QString& table, const TRhythmFilter& filter, QVariantList& bind) {
  QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
  QString joiner = QStringLiteral(" WHERE");
  if (!filter.Category.isEmpty()) {
    sql += QStringLiteral(" WHERE \"Catégorie\" LIKE ?");
    bind << filter.Category;
    joiner = QStringLiteral(" AND");
  }
  if (filter.Levels) {
    // A row saved without a level (-1) has no place on the scale: no level
    // range hides it, so that what was just saved is listed.
    sql += joiner + QStringLiteral(" ((Niveau >= ? AND Niveau <= ?) OR Niveau = -1)");
    bind << filter.LevelInf << filter.LevelSup;
  }
  return sql + QStringLiteral(" ORDER BY Name");
}

// The query must already stand on a row. Fields are fetched by name, so the column order of SELECT
// * does not matter. A NULL number reads as 0, not as the default of the struct: a NULL Niveau
// becomes 0, not -1.
TPatternRow PatternFromQuery(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
  TPatternRow row;
  row.Name = r.value(QStringLiteral("Name")).toString();
  row.Date = r.value(QStringLiteral("Date")).toDateTime();
  row.ValPat = r.value(QStringLiteral("ValPAt")).toByteArray();
  row.SilNote = r.value(QStringLiteral("SilNote")).toByteArray();
  row.Tied = r.value(QStringLiteral("Tied")).toByteArray();
  row.Numera = r.value(QStringLiteral("Numera")).toInt();
  row.Denomina = r.value(QStringLiteral("Denomina")).toInt();
  row.Niveau = r.value(QStringLiteral("Niveau")).toInt();
  row.Categorie = r.value(kCategoryField).toString();
  row.Commentaire = r.value(QStringLiteral("Commentaire")).toString();
  return row;
}

TSerieRow SerieFromQuery(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
  TSerieRow row;
  row.Name = r.value(QStringLiteral("Name")).toString();
  // A series keeps the day only, while a pattern keeps date and time.
  row.Date = r.value(QStringLiteral("Date")).toDate();
  row.Tempo = r.value(QStringLiteral("Tempo")).toInt();
  row.Numera = r.value(QStringLiteral("Numera")).toInt();
  row.Denomina = r.value(QStringLiteral("Denomina")).toInt();
  row.Serie = r.value(QStringLiteral("Serie")).toByteArray();
  row.Size = r.value(QStringLiteral("Size")).toInt();
  row.Niveau = r.value(QStringLiteral("Niveau")).toInt();
  row.Categorie = r.value(kCategoryField).toString();
  row.Commentaire = r.value(QStringLiteral("Commentaire")).toString();
  return row;
}

// A failed query also gives 0, so a caller cannot tell it from an empty table.
int RhythmCount(QSqlDatabase db, const QString& table) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !q.next()) return 0;
  return q.value(0).toInt();
}

}  // namespace

// A nonzero denominator is shown as stored: 6 and 8 give "6 / 8". With denominator 0, numerator 3
// gives "4 / 4" for a pattern but `noMetre` for a series.
QString ReadableTimeSignature(int numera, int denomina, bool series, const QString& noMetre) {
  auto fraction = [](int n, int d) { return QString::number(n) + QStringLiteral(" / ") + QString::number(d); };
  if (denomina != 0) return fraction(numera, denomina);
  if (numera == 1 || (!series && numera == 3)) return fraction(4, 4);
  if (numera == 2 || (!series && numera == 4)) return fraction(2, 2);
  return noMetre;
}

namespace {

// When no free name is found within `limit`, the pair is true with the name unchanged, so the
// caller still learns of the clash. Otherwise the flag tells whether the proposal differs from
// what was asked.
std::pair<bool, QString> RhythmFreeName(QSqlDatabase db, const QString& table, const QString& name, int limit) {
  bool changed = false;
  const std::optional<QString> free = FreeRecordName(db, table, QStringLiteral("Name"), name, &changed, limit);
  if (!free) return {true, name};
  return {changed, *free};
}

}  // namespace

int ReadLevelText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return -1;
  bool ok = false;
  int level = t.toInt(&ok);
  if (!ok) return -1;
  // The sign is dropped before the cap is applied, so "-5" gives 5 and "-300" gives 200, while
  // "-1" stays the mark for no level.
  if (level < -1) level = -level;
  return std::min(level, 200);
}

// Only works out the file and the connection name; nothing is opened until the first call of
// Base().
TDataModule2::TDataModule2(const QString& baseFile) {
  if (baseFile.isEmpty()) {
    const QString dataFolder = CurrentBaseDir.isEmpty() ? GetBaseDir() : CurrentBaseDir;
    base_ = BaseDatabaseOf(dataFolder, VocarDatabase::Main);
  } else {
    base_ = BaseDatabaseAt(baseFile);
  }
  // Qt keeps connection names for the whole process. With a name of its own, a second module can
  // close its connection without closing the first one's.
  connection_ = QStringLiteral("DataModule2.%1.MainBase2").arg(++g_rhythmDataCount);
}

TDataModule2::~TDataModule2() {
  CloseVocarDatabase(connection_);
  // A module other than the shared one can be destroyed without clearing the global pointer.
  if (DataModule2 == this) DataModule2 = nullptr;
}

// Returns the connection even when it is not open; queries on it then fail, and the callers turn
// that into their empty or false result.
QSqlDatabase TDataModule2::Base() {
  QSqlDatabase db = opener_.Open(base_, connection_);
  if (db.isOpen()) {
    refusalShown_ = false;
  } else if (!refusalShown_) {
    // Set before the message is shown, so that a call arriving while it is on screen does not show
    // a second one.
    refusalShown_ = true;
    ShowMessage(opener_.FailureText(GetMessageText(169), InterfaceLanguage == 1));
  }
  return db;
}

// Binds by position, so the list must follow the order of the question marks. True means that the
// statement ran, not that a row changed: an UPDATE or DELETE for a name that does not exist also
// returns true.
bool TDataModule2::Exec(const QString& sql, const QVariantList& bind) {
  QSqlQuery q(Base());
  if (!q.prepare(sql)) return false;
  for (const QVariant& v : bind) q.addBindValue(v);
  if (!q.exec()) {
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- patterns

QList<TPatternRow> TDataModule2::QueryPattern(const TRhythmFilter& filter) {
  QVariantList bind;
  const QString sql = RhythmSelect(QStringLiteral("Pattern"), filter, bind);
  QSqlQuery q(Base());
  QList<TPatternRow> rows;
  // An empty list means either that no row matched or that the query failed.
  if (!q.prepare(sql)) return rows;
  for (const QVariant& v : bind) q.addBindValue(v);
  if (!q.exec()) return rows;
  while (q.next()) rows << PatternFromQuery(q);
  return rows;
}

std::optional<TPatternRow> TDataModule2::ReadPattern(const QString& name) {
  QSqlQuery q(Base());
  q.prepare(QStringLiteral("SELECT * FROM Pattern WHERE Name = ?"));
  q.addBindValue(name);
  // A missing row and a failed query both give nullopt.
  if (!q.exec() || !q.next()) return std::nullopt;
  return PatternFromQuery(q);
}

int TDataModule2::PatternCount() { return RhythmCount(Base(), QStringLiteral("Pattern")); }

// Compares in C++, so letter case counts here: "Swing" and "swing" are two names, whereas
// FreePatternName treats them as one. Passing the row's own name as `current` keeps it from
// clashing with itself. A query that fails answers false.
bool TDataModule2::PatternNameTaken(const QString& name, const QString& current) {
  QSqlQuery q(Base());
  q.prepare(QStringLiteral("SELECT Name FROM Pattern"));
  if (!q.exec()) return false;
  while (q.next()) {
    const QString other = q.value(0).toString();
    if (other == name && other != current) return true;
  }
  return false;
}

std::pair<bool, QString> TDataModule2::FreePatternName(const QString& name, int limit) {
  return RhythmFreeName(Base(), QStringLiteral("Pattern"), name, limit);
}

TPostResult TDataModule2::InsertPattern(const TPatternRow& row) {
  // Taken before the name is checked, so that the check and the insert happen under one lock and
  // no other computer honouring it can save the same name in between. A refused lock is therefore
  // reported even when the name is empty.
  RhythmLockScope lock(kPatternsLock);
  if (!lock.Held()) return TPostResult::LockRefused;
  if (row.Name.isEmpty()) return TPostResult::NoName;
  if (PatternNameTaken(row.Name)) {
    ShowMessage(QString::fromUtf8(kRhythmNameTakenText));
    return TPostResult::NameTaken;
  }
  // The sizes 60, 6 and 18 are the ones UnpackPatternBlobs reads back; change them together. The
  // values are positional and must follow the column list.
  const bool ok = Exec(QStringLiteral("INSERT INTO Pattern (Name, Date, ValPAt, SilNote, Tied, Numera, Denomina, "
                                      "Niveau, \"Catégorie\", Commentaire) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                       {row.Name, row.Date, FixedBytes(row.ValPat, 60), FixedBytes(row.SilNote, 6),
                        FixedBytes(row.Tied, 18), row.Numera, row.Denomina, row.Niveau, row.Categorie,
                        row.Commentaire});
  return ok ? TPostResult::Posted : TPostResult::Failed;
}

// Without the lock the statement is not run at all. The level is stored as given; ReadLevelText is
// what keeps typed levels in range.
bool TDataModule2::SetPatternLevel(const QString& name, int level) {
  RhythmLockScope lock(kPatternsLock);
  return lock.Held() && Exec(QStringLiteral("UPDATE Pattern SET Niveau = ? WHERE Name = ?"), {level, name});
}

// CurrentPattern is left as it was, even when it names the deleted row.
bool TDataModule2::DeletePattern(const QString& name) {
  RhythmLockScope lock(kPatternsLock);
  return lock.Held() && Exec(QStringLiteral("DELETE FROM Pattern WHERE Name = ?"), {name});
}

// ---------------------------------------------------------------- series

QList<TSerieRow> TDataModule2::QuerySerie(const TRhythmFilter& filter) {
  QVariantList bind;
  const QString sql = RhythmSelect(QStringLiteral("SerieRyt"), filter, bind);
  QSqlQuery q(Base());
  QList<TSerieRow> rows;
  if (!q.prepare(sql)) return rows;
  for (const QVariant& v : bind) q.addBindValue(v);
  if (!q.exec()) return rows;
  while (q.next()) rows << SerieFromQuery(q);
  return rows;
}

std::optional<TSerieRow> TDataModule2::ReadSerie(const QString& name) {
  QSqlQuery q(Base());
  q.prepare(QStringLiteral("SELECT * FROM SerieRyt WHERE Name = ?"));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return std::nullopt;
  return SerieFromQuery(q);
}

int TDataModule2::SerieCount() { return RhythmCount(Base(), QStringLiteral("SerieRyt")); }

std::pair<bool, QString> TDataModule2::FreeSeriesName(const QString& name, int limit) {
  return RhythmFreeName(Base(), QStringLiteral("SerieRyt"), name, limit);
}

TPostResult TDataModule2::InsertSerie(const TSerieRow& row) {
  RhythmLockScope lock(kSeriesLock);
  if (!lock.Held()) return TPostResult::LockRefused;
  if (row.Name.isEmpty()) return TPostResult::NoName;
  // The name was found free before the lock was taken: another computer may
  // have saved a series under it since.
  QSqlQuery taken(Base());
  // Unlike the pattern check, this one compares under a collation, whose name has to be part of
  // the SQL text because it cannot be bound. The series name itself is bound.
  taken.prepare(QStringLiteral("SELECT 1 FROM SerieRyt WHERE Name = ? COLLATE %1 LIMIT 1")
                    .arg(QLatin1String(kNoCaseCollation)));
  taken.addBindValue(row.Name);
  if (taken.exec() && taken.next()) {
    ShowMessage((InterfaceLanguage == 1
                     ? QStringLiteral("This name was just taken on another computer:\r%1\rNothing was saved: choose "
                                      "another name.")
                     : QStringLiteral("Ce nom vient d'être pris sur un autre ordinateur :\r%1\rRien n'a été "
                                      "enregistré : choisissez un autre nom."))
                    .arg(row.Name));
    return TPostResult::NameTaken;
  }
  // Serie is stored at whatever length it has, without the fixed sizes of the pattern blobs, and
  // Size is written beside it as the caller set it.
  const bool ok = Exec(QStringLiteral("INSERT INTO SerieRyt (Name, Date, Tempo, Numera, Denomina, Serie, Size, "
                                      "Niveau, \"Catégorie\", Commentaire) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                       {row.Name, row.Date, row.Tempo, row.Numera, row.Denomina, row.Serie, row.Size, row.Niveau,
                        row.Categorie, row.Commentaire});
  return ok ? TPostResult::Posted : TPostResult::Failed;
}

bool TDataModule2::SetSerieLevel(const QString& name, int level) {
  RhythmLockScope lock(kSeriesLock);
  return lock.Held() && Exec(QStringLiteral("UPDATE SerieRyt SET Niveau = ? WHERE Name = ?"), {level, name});
}

bool TDataModule2::DeleteSerie(const QString& name) {
  RhythmLockScope lock(kSeriesLock);
  return lock.Held() && Exec(QStringLiteral("DELETE FROM SerieRyt WHERE Name = ?"), {name});
}

// ---------------------------------------------------------------- categories

QStringList TDataModule2::Categories() {
  QSqlQuery q(Base());
  QStringList names;
  // A failed query leaves the list empty, as a table without categories does.
  if (q.exec(QStringLiteral("SELECT \"Catégorie\" FROM Categorie ORDER BY \"Catégorie\"")))
    while (q.next()) names << q.value(0).toString();
  return names;
}

bool TDataModule2::CategoryExists(const QString& name) {
  QSqlQuery q(Base());
  q.prepare(QStringLiteral("SELECT count(*) FROM Categorie WHERE \"Catégorie\" = ?"));
  q.addBindValue(name);
  return q.exec() && q.next() && q.value(0).toInt() > 0;
}

bool TDataModule2::AddCategory(const QString& name) {
  return Exec(QStringLiteral("INSERT INTO Categorie (\"Catégorie\") VALUES (?)"), {name});
}

// Deletes only the entry in Categorie: patterns and series saved under that category keep its
// text.
bool TDataModule2::DeleteCategory(const QString& name) {
  return Exec(QStringLiteral("DELETE FROM Categorie WHERE \"Catégorie\" = ?"), {name});
}

}  // namespace vocaris
