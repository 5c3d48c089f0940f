/*
 * Checks that two count tables, VocarDataJour and VocarDataUtilisateur, stay equal to a fresh
 * count of VocarData. The fixture builds a new base without the counts, so one test installs them
 * before any row exists and the other after rows are there. Each test writes to VocarData with
 * plain SQL and then compares both tables with GROUP BY queries, so the counts have to be kept by
 * the base itself.
 */
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "dbstructure/connection.h"
#include "dbstructure/result_counts.h"
#include "dbstructure/schema.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

class ResultCounts : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = OpenVocarDatabase(testing::TestBaseFolder() + "/Base.abs", "counts_test", OpenMode::CreateIfMissing);
    ASSERT_TRUE(db_.isOpen());
    for (const TableDef& t : MainBaseTables())
      for (const QString& s : CreateStatements(t)) Exec(s);
  }
  void TearDown() override {
    // The handle goes first: Qt expects no QSqlDatabase copy to be alive when a named connection
    // is removed.
    db_ = QSqlDatabase();
    CloseVocarDatabase("counts_test");
  }
  // A failed ASSERT leaves just this helper; the calling test carries on with the failure
  // recorded.
  void Exec(const QString& sql) {
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
  }
  QStringList Rows(const QString& sql) {
    QStringList rows;
    QSqlQuery q(db_);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList f;
      for (int i = 0; i < q.record().count(); ++i) f << q.value(i).toString();
      rows << f.join('|');
    }
    return rows;
  }
  // The counts must equal what counting the rows gives.
  void ExpectCountsExact() {
    // A null tutor is counted under the empty string, hence the coalesce on the recounted side.
    EXPECT_EQ(Rows("SELECT DateS, Session, Tuteur, Nombre FROM VocarDataJour ORDER BY 1, 2, 3"),
              Rows("SELECT DateS, Session, coalesce(Tuteur, ''), count(*) FROM VocarData GROUP BY 1, 2, 3 "
                   "ORDER BY 1, 2, 3"));
    EXPECT_EQ(Rows("SELECT Utilisateur, Session, Nombre FROM VocarDataUtilisateur ORDER BY 1, 2"),
              Rows("SELECT Utilisateur, Session, count(*) FROM VocarData GROUP BY 1, 2 ORDER BY 1, 2"));
  }
  void Insert(const char* date, const char* time, const char* user, const char* session, const char* tutor) {
    QSqlQuery q(db_);
    q.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Tuteur) VALUES (?, ?, ?, ?, ?)");
    q.addBindValue(QString(date));
    q.addBindValue(QString(time));
    q.addBindValue(QString::fromUtf8(user));
    q.addBindValue(QString::fromUtf8(session));
    // An empty QVariant binds SQL NULL, which is not the same as an empty tutor name.
    q.addBindValue(tutor ? QVariant(QString::fromUtf8(tutor)) : QVariant());
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  QSqlDatabase db_;
};

TEST_F(ResultCounts, FollowEveryWriteToTheResultsWhoeverWritesIt) {
  for (const QString& s : ResultCountStatements()) Exec(s);
  ASSERT_TRUE(HasResultCounts(db_));
  Insert("2026-03-01", "10:00:00.000", "Anne", "Spanivo", "Mme Dupré");
  Insert("2026-03-01", "11:00:00.000", "Anne", "Spanivo", "Mme Dupré");
  Insert("2026-03-01", "11:00:00.000", "Paul", "Dictée Ryth", nullptr);  // no tutor
  Insert("2026-03-02", "09:00:00.000", "Paul", "Spanivo", nullptr);
  ExpectCountsExact();
  // Anne's two rows share date, session and tutor, and differ in time, so they make one count of
  // 2.
  EXPECT_EQ(Rows("SELECT Nombre FROM VocarDataJour WHERE DateS = '2026-03-01' AND Session = 'Spanivo'"),
            QStringList{"2"});

  // A change of the counted fields moves the row from one count to another.
  Exec("UPDATE VocarData SET Session = 'Lecture', Tuteur = 'M. Roux' WHERE Utilisateur = 'Paul' AND "
       "DateS = '2026-03-02'");
  ExpectCountsExact();
  // A replaced row (same key) is counted once.
  Exec("INSERT OR REPLACE INTO VocarData (DateS, TimeS, Utilisateur, Session) "
       "VALUES ('2026-03-01', '10:00:00.000', 'Anne', 'Justavo')");
  // The key is DateS, TimeS and Utilisateur, so Anne's 10:00 Spanivo row gives way: Spanivo falls
  // from 2 to 1 and Justavo starts at 1. SQLite runs delete triggers for a replaced row when
  // recursive_triggers is on, and skips them otherwise.
  ExpectCountsExact();
  // Deleting the last row of a count removes the count.
  Exec("DELETE FROM VocarData WHERE Utilisateur = 'Paul'");
  ExpectCountsExact();
  EXPECT_TRUE(Rows("SELECT * FROM VocarDataUtilisateur WHERE Utilisateur = 'Paul'").isEmpty());
  // A write that fails takes its count back with it.
  QSqlQuery q(db_);
  // Insert uses its own query but the same connection, so its row falls inside this transaction.
  q.exec("BEGIN");
  Insert("2026-04-01", "08:00:00.000", "Zoé", "Spanivo", nullptr);
  q.exec("ROLLBACK");
  ExpectCountsExact();
}

TEST_F(ResultCounts, ABaseMadeBeforeTheCountsGetsThemWithItsRowsCounted) {
  Insert("2026-01-05", "10:00:00.000", "Anne", "Spanivo", "Mme Dupré");
  Insert("2026-01-05", "10:30:00.000", "Élodie", "Lecture", nullptr);
  Insert("2026-01-06", "10:00:00.000", "Anne", "Spanivo", "Mme Dupré");
  EXPECT_FALSE(HasResultCounts(db_));
  QString error;
  ASSERT_TRUE(EnsureResultCounts(db_, &error)) << error.toStdString();
  EXPECT_TRUE(HasResultCounts(db_));
  ExpectCountsExact();
  // Done once: a second call changes nothing, and the triggers carry on.
  ASSERT_TRUE(EnsureResultCounts(db_));
  // Élodie's Lecture count goes from 1 to 2 here; triggers installed twice would count the row
  // twice.
  Insert("2026-01-07", "10:00:00.000", "Élodie", "Lecture", nullptr);
  ExpectCountsExact();
}

}  // namespace
}  // namespace vocaris
