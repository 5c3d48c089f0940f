/*
 * Keeps one shared module through which curricula are listed and updated. Setting it up only works
 * out which files to use; SchemaBase and VocarBase open them on demand through the opener. Updates
 * take the curriculum lock themselves unless the caller has set CurriculumLockByCaller.
 * OpenCurriculumData hands out a reference that is valid until FreeCurriculumData deletes the
 * module.
 */
#include "shell/curriculum_data.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"

namespace vocaris {

TDataModuleShemaDir* DataModuleShemaDir = nullptr;

namespace {
std::atomic<int> g_count{0};
}

TDataModuleShemaDir::TDataModuleShemaDir() {
  // Qt's connection names are shared by the whole program, so a running number keeps two modules
  // apart: the first uses "ShemaDir.1.MainBase3".
  const int n = ++g_count;
  mainConnection_ = QStringLiteral("ShemaDir.%1.MainBase3").arg(n);
  schemaConnection_ = QStringLiteral("ShemaDir.%1.SchemaBase3").arg(n);
  SetUp();
}

TDataModuleShemaDir::~TDataModuleShemaDir() {
  if (DataModuleShemaDir == this) DataModuleShemaDir = nullptr;
  if (Tag == 12) {
    // The caller ends the database session itself to start the editor.
    Tag = 0;
    return;
  }
  CloseVocarDatabase(mainConnection_);
  CloseVocarDatabase(schemaConnection_);
}

void TDataModuleShemaDir::SetUp() {
  const QString current = CurrentBaseDir.isEmpty() ? GetBaseDir() : CurrentBaseDir;
  mainDb_ = BaseDatabaseOf(current, VocarDatabase::Main);
  schemaDb_ = BaseDatabaseOf(GetLocalBaseDir(), VocarDatabase::Schema);
  // Connections still open from an earlier binding are closed, so that the next access opens the
  // file chosen above.
  CloseVocarDatabase(mainConnection_);
  CloseVocarDatabase(schemaConnection_);
}

QSqlDatabase TDataModuleShemaDir::SchemaBase() { return opener_.Open(schemaDb_, schemaConnection_); }
QSqlDatabase TDataModuleShemaDir::VocarBase() { return opener_.Open(mainDb_, mainConnection_); }

QList<TCurriculumRow> TDataModuleShemaDir::QueryCurricula(const QString& instrument) {
  QList<TCurriculumRow> rows;
  QSqlQuery q(SchemaBase());
  q.prepare(QStringLiteral("SELECT Nom FROM ShemasDirector ORDER BY Nom COLLATE VOCAR_NOCASE"));
  if (!q.exec()) {
    qWarning("ShemasDirector: %s", qPrintable(q.lastError().text()));
    return rows;
  }
  // The names are collected first and each row is then read by name; a row that has gone in
  // between is left out.
  QStringList names;
  while (q.next()) names << q.value(0).toString();
  // The instrument is compared as text (accented capitals folded too), never
  // put into the statement.
  for (const QString& name : names)
    if (std::optional<TCurriculumRow> row = ReadCurriculumRow(SchemaBase(), name))
      if (instrument.isEmpty() || FoldName(row->Instrument).contains(FoldName(instrument))) rows << *row;
  return rows;
}

QStringList TDataModuleShemaDir::InstrumentNames(bool english) {
  QStringList names;
  QSqlQuery q(SchemaBase());
  q.prepare(english ? QStringLiteral("SELECT Name FROM InstrumentList") : QStringLiteral("SELECT Nom FROM InstrumentList"));
  if (q.exec())
    while (q.next())
      if (!q.value(0).toString().isEmpty()) names << q.value(0).toString();
  return names;
}

bool TDataModuleShemaDir::UpdateCurriculum(const QString& storedName, const QVariantMap& values) {
  if (storedName.isEmpty() || values.isEmpty()) return false;
  // The flag is read once, so taking and releasing the lock always go together.
  const bool byCaller = CurriculumLockByCaller;
  if (!byCaller && !TakeLockFile(QLatin1String(kSchemaLock))) return false;
  QStringList sets;
  // This loop and the binding loop below both run in the map's key order, which is what matches
  // values to placeholders. Locked and Users give, quoting aside, "SET Locked = ?, Users = ?", and
  // the stored name is bound last for WHERE.
  for (auto it = values.cbegin(); it != values.cend(); ++it) sets << QuoteIdentifier(it.key()) + QLatin1String(" = ?");
  QSqlQuery q(SchemaBase());
  bool ok = q.prepare(QStringLiteral("UPDATE ShemasDirector SET %1 WHERE Nom = ?").arg(sets.join(QLatin1String(", "))));
  if (ok) {
    for (const QVariant& v : values) q.addBindValue(v);
    q.addBindValue(storedName);
    // A statement that runs but finds no row of that name counts as a failure.
    ok = q.exec() && q.numRowsAffected() == 1;
  }
  if (!ok) qWarning("ShemasDirector update: %s", qPrintable(q.lastError().text()));
  if (!byCaller) ReleaseLockFile(QLatin1String(kSchemaLock));
  return ok;
}

void TDataModuleShemaDir::CurrentRowChanged() {
  if (ChangeNotifyWindow != 0) SendWindowMessage(ChangeNotifyWindow, MsgCurriculumRowChanged, 0, 0);
}

TDataModuleShemaDir& OpenCurriculumData() {
  if (DataModuleShemaDir == nullptr) DataModuleShemaDir = new TDataModuleShemaDir();
  return *DataModuleShemaDir;
}

void FreeCurriculumData() {
  delete DataModuleShemaDir;
  DataModuleShemaDir = nullptr;
}

}  // namespace vocaris
