/*
 * Keeps two tables of row counts over VocarData, by day, session and tutor and by pupil and
 * session, in step through SQL triggers. The trigger bodies are put together from shared pieces
 * that add or take off one row. EnsureResultCounts looks for the expected names in the schema and,
 * if one is absent, rebuilds tables, counts and triggers in one transaction.
 */
#include "dbstructure/result_counts.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vocaris {

namespace {

const QStringList kCountTriggers = {QStringLiteral("VocarData.CountInsert"), QStringLiteral("VocarData.CountDelete"),
                                    QStringLiteral("VocarData.CountUpdate")};

// The row argument is NEW or OLD and replaces each %1. A NULL tutor becomes '' because the column
// is NOT NULL and part of the key. The first result of a key inserts 1; later ones meet the
// conflict and add 1.
QString AddDay(const char* row) {
  return QStringLiteral(
             "INSERT INTO \"VocarDataJour\" (\"DateS\", \"Session\", \"Tuteur\", \"Nombre\") "
             "VALUES (%1.\"DateS\", %1.\"Session\", coalesce(%1.\"Tuteur\", ''), 1) "
             "ON CONFLICT (\"DateS\", \"Session\", \"Tuteur\") DO UPDATE SET \"Nombre\" = \"Nombre\" + 1;\n")
      .arg(QLatin1String(row));
}

QString AddPupil(const char* row) {
  return QStringLiteral(
             "INSERT INTO \"VocarDataUtilisateur\" (\"Utilisateur\", \"Session\", \"Nombre\") "
             "VALUES (%1.\"Utilisateur\", %1.\"Session\", 1) "
             "ON CONFLICT (\"Utilisateur\", \"Session\") DO UPDATE SET \"Nombre\" = \"Nombre\" + 1;\n")
      .arg(QLatin1String(row));
}

// Takes one off and drops a count that reaches nothing, so that the tables
// only hold what exists.
QString TakeDay(const char* row) {
  // Needs the same coalesce as AddDay, or a row with a NULL tutor would match no count. A count of
  // 3 becomes 2 and stays; 1 becomes 0 and is deleted.
  const QString where = QStringLiteral(
                            "WHERE \"DateS\" = %1.\"DateS\" AND \"Session\" = %1.\"Session\" "
                            "AND \"Tuteur\" = coalesce(%1.\"Tuteur\", '')")
                            .arg(QLatin1String(row));
  return QStringLiteral("UPDATE \"VocarDataJour\" SET \"Nombre\" = \"Nombre\" - 1 ") + where +
         QStringLiteral(";\nDELETE FROM \"VocarDataJour\" ") + where + QStringLiteral(" AND \"Nombre\" <= 0;\n");
}

QString TakePupil(const char* row) {
  const QString where = QStringLiteral("WHERE \"Utilisateur\" = %1.\"Utilisateur\" AND \"Session\" = %1.\"Session\"")
                            .arg(QLatin1String(row));
  return QStringLiteral("UPDATE \"VocarDataUtilisateur\" SET \"Nombre\" = \"Nombre\" - 1 ") + where +
         QStringLiteral(";\nDELETE FROM \"VocarDataUtilisateur\" ") + where + QStringLiteral(" AND \"Nombre\" <= 0;\n");
}

QStringList TableStatements() {
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS \"VocarDataJour\" (\"DateS\" DATE NOT NULL, "
                         "\"Session\" VARCHAR(15) NOT NULL, \"Tuteur\" VARCHAR(25) NOT NULL, "
                         "\"Nombre\" INTEGER NOT NULL, PRIMARY KEY (\"DateS\", \"Session\", \"Tuteur\")) WITHOUT ROWID"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS \"VocarDataUtilisateur\" (\"Utilisateur\" VARCHAR(25) NOT NULL, "
                         "\"Session\" VARCHAR(15) NOT NULL, \"Nombre\" INTEGER NOT NULL, "
                         "PRIMARY KEY (\"Utilisateur\", \"Session\")) WITHOUT ROWID")};
}

// The update trigger takes the old row off before adding the new one, so unchanged keys end where
// they began: a count of 1 drops to 0, is deleted, then is inserted as 1.
QStringList TriggerStatements() {
  return {QStringLiteral("CREATE TRIGGER \"VocarData.CountInsert\" AFTER INSERT ON \"VocarData\" BEGIN\n") +
              AddDay("NEW") + AddPupil("NEW") + QStringLiteral("END"),
          QStringLiteral("CREATE TRIGGER \"VocarData.CountDelete\" AFTER DELETE ON \"VocarData\" BEGIN\n") +
              TakeDay("OLD") + TakePupil("OLD") + QStringLiteral("END"),
          QStringLiteral("CREATE TRIGGER \"VocarData.CountUpdate\" AFTER UPDATE OF \"DateS\", \"Session\", \"Tuteur\", "
                         "\"Utilisateur\" ON \"VocarData\" BEGIN\n") +
              TakeDay("OLD") + TakePupil("OLD") + AddDay("NEW") + AddPupil("NEW") + QStringLiteral("END")};
}

}  // namespace

QStringList ResultCountStatements() { return TableStatements() + TriggerStatements(); }

QStringList ResultCountTriggerStatements() { return TriggerStatements(); }

const TResultCountsCheck& ResultCountsCheck() {
  // Values bind in placeholder order, three triggers then two tables, and 5 is their total: SQL,
  // list and number change together.
  static const TResultCountsCheck check = {
      QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'trigger' AND name IN (?, ?, ?)) "
                     "OR (type = 'table' AND name IN (?, ?))"),
      kCountTriggers + QStringList{QString::fromLatin1(kDayCountTable), QString::fromLatin1(kPupilCountTable)}, 5};
  return check;
}

bool HasResultCounts(QSqlDatabase db) {
  const TResultCountsCheck& check = ResultCountsCheck();
  QSqlQuery q(db);
  q.prepare(check.sql);
  for (const QString& value : check.values) q.addBindValue(value);
  return q.exec() && q.next() && q.value(0).toInt() == check.kept;
}

// Rows whose pupil is not in VocarUser keep their NULL; a pupil without a tutor gives ''. With the
// triggers in place, a filled row's count moves from '' to the tutor found.
bool FillMissingResultTutors(QSqlDatabase db) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral(
      "UPDATE \"VocarData\" SET \"Tuteur\" = (SELECT coalesce(u.\"Tuteur\", '') FROM \"VocarUser\" u "
      "WHERE u.\"Prénom\" = \"VocarData\".\"Utilisateur\") "
      "WHERE \"Tuteur\" IS NULL AND EXISTS (SELECT 1 FROM \"VocarUser\" u WHERE u.\"Prénom\" = \"VocarData\".\"Utilisateur\")"));
}

bool EnsureResultCounts(QSqlDatabase db, QString* error) {
  if (HasResultCounts(db)) return true;
  QSqlQuery q(db);
  QString why;
  // After the first failure the remaining calls do nothing, so the error kept is that of the
  // statement that failed.
  auto run = [&](const QString& sql) {
    if (!why.isEmpty()) return;
    if (!q.exec(sql)) why = q.lastError().text() + QLatin1String(" in: ") + sql;
  };
  run(QStringLiteral("BEGIN IMMEDIATE"));
  // Leaves before the ROLLBACK below: if BEGIN failed because the caller has a transaction open,
  // rolling back would undo the caller's work.
  if (!why.isEmpty()) {
    if (error) *error = why;
    return false;
  }
  // The CREATE TRIGGER statements have no IF NOT EXISTS, so a leftover trigger would make them
  // fail.
  for (const QString& t : kCountTriggers) run(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(t));
  for (const QString& s : TableStatements()) run(s);
  run(QStringLiteral("DELETE FROM \"VocarDataJour\""));
  run(QStringLiteral("DELETE FROM \"VocarDataUtilisateur\""));
  run(QStringLiteral("INSERT INTO \"VocarDataJour\" SELECT \"DateS\", \"Session\", coalesce(\"Tuteur\", ''), count(*) "
                     "FROM \"VocarData\" GROUP BY 1, 2, 3"));
  run(QStringLiteral("INSERT INTO \"VocarDataUtilisateur\" SELECT \"Utilisateur\", \"Session\", count(*) "
                     "FROM \"VocarData\" GROUP BY 1, 2"));
  for (const QString& s : TriggerStatements()) run(s);
  run(QStringLiteral("COMMIT"));
  if (why.isEmpty()) return true;
  q.exec(QStringLiteral("ROLLBACK"));
  if (error) *error = why;
  return false;
}

}  // namespace vocaris
