/*
 * Counts the rows of two tables over a connection that is opened, checked for foreign triggers and
 * views, queried and closed within one call. A failure comes back as counts of -1 with a reason.
 */
#include "dbstructure/base_counts.h"

#include <QSqlError>
#include <utility>
#include <QSqlQuery>

#include "dbstructure/connection.h"

namespace vocaris {

TBaseCounts CountBasePupilsAndSessions(const QString& base) {
  return CountPupilsAndSessionsIn(base, QStringLiteral("Base/Base.abs"));
}

TBaseCounts CountPupilsAndSessionsIn(const QString& root, const QString& rel) {
  TBaseCounts counts;
  const QString connection = QStringLiteral("base_counts");
  {
    // This block ends the life of `db` and `q` before the connection is closed by name; Qt wants
    // neither left on it.
    QString error;
    QSqlDatabase db = OpenBaseDatabase(root, rel, connection, OpenMode::ExistingOnly, &error);
    if (!db.isOpen()) {
      counts.why = error.isEmpty() ? QStringLiteral("the database cannot be opened") : error;
    } else if (HasOnlyOwnTriggersAndViews(db, QStringLiteral("main"), &error)) {
      QSqlQuery q(db);
      for (auto [table, count] : {std::pair{"VocarUser", &counts.pupils}, std::pair{"VocarData", &counts.sessions}}) {
        if (q.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)) && q.next()) {
          *count = q.value(0).toInt();
        } else if (counts.why.isEmpty()) {
          counts.why = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
        }
      }
    } else {
      counts.why = error;
    }
  }
  CloseVocarDatabase(connection);
  // One failed count voids both: 12 pupils with unreadable sessions come back as -1 and -1.
  if (!counts.Counted()) counts.pupils = counts.sessions = -1;
  if (!counts.Counted() && counts.why.isEmpty()) counts.why = QStringLiteral("the database cannot be read");
  return counts;
}

}  // namespace vocaris
