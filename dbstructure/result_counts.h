#pragma once
// The session counts that lists of results read instead of counting rows:
// saved sessions per day (by session name and stored tutor) and per pupil (by
// session name). Triggers on VocarData keep them exact whichever program
// writes, deletes or changes a result row, inside the writer's transaction.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace vocaris {

constexpr const char* kDayCountTable = "VocarDataJour";         // DateS, Session, Tuteur ('' for none), Nombre
constexpr const char* kPupilCountTable = "VocarDataUtilisateur";  // Utilisateur, Session, Nombre

// The two tables and their triggers, for a new Base.abs (after its tables).
QStringList ResultCountStatements();
// The triggers alone: the only triggers a base of the suite holds.
QStringList ResultCountTriggerStatements();

// Makes sure a base has its counts: when the tables or triggers are missing
// (a base made before them), creates them and counts the rows already there,
// all in one transaction. False when the base cannot be written; the base is
// then unchanged and callers count rows themselves.
bool EnsureResultCounts(QSqlDatabase db, QString* error = nullptr);
// True when the counts and their triggers are in the base.
bool HasResultCounts(QSqlDatabase db);
// What HasResultCounts asks the base, for a caller that keeps the statement
// prepared: its text, the values of its parameters in order, and the answer
// (its one row's one column) of a base whose counts are kept.
struct TResultCountsCheck {
  QString sql;
  QStringList values;
  int kept = 0;
};
const TResultCountsCheck& ResultCountsCheck();

// Result rows stored without a tutor (rhythm sessions saved none before) take
// the tutor their pupil has now, so that a tutor's view lists them; rows of a
// pupil who is no longer in VocarUser stay as they are. Cheap when nothing is
// left to fill (the rows are found through the tutor index). False when the
// base cannot be written; nothing is changed then.
bool FillMissingResultTutors(QSqlDatabase db);

}  // namespace vocaris
