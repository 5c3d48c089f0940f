/*
 * Checks the explorer's session lists against small bases built on disk. The queries made by
 * FolderQuery, ActivityQuery and DateQuery are opened through TSessionList, and the rows it shows
 * are compared with literal lists or with the answer of a plain SQL statement. The later tests go
 * through TDataModule2 to delete a session, to switch bases, and to refuse a base that holds a
 * planted link or journal. Tests that save rows or change files do so before opening the list or
 * module they examine, unless the change under an open list is itself the subject. The last test
 * needs no base and compares only the display names of sessions.
 */
#include <gtest/gtest.h>

#include "dbstructure/testing/planted_journal.h"

#include <QSqlQuery>
#include <algorithm>

#include "dbstructure/testing/planted_link.h"
#include "explorer/attendance_report.h"
#include "explorer/explorer_main.h"
#include "explorer/explorer_messages.h"
#include "explorer/session_queries.h"
#include "explorer/tests/explorer_fixture.h"
#include "platform/registry.h"
#include "shell/base_dir.h"

namespace vocaris {
namespace {

// Gives each test a newly made school base and a data module already connected to it. Expected
// rows in the tests, such as Anne's two sessions or Chloé's three, come from that base, so a
// change to its sessions means changing the literals here.
class SessionQueries : public ::testing::Test {
protected:
  // The base has to exist before the module is constructed, because the module connects during
  // construction. A fatal failure inside a helper only returns from that helper; the wrapping
  // macro is what stops SetUp as well.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
    module_ = std::make_unique<TDataModule2>();
    ASSERT_TRUE(module_->Connected());
  }
  void TearDown() override {
    module_.reset();
    ClearComputerName();
  }
  // "user session date" per listed row, in list order.
  QStringList List(const TSessionQuery& q) {
    // The date keeps its last five characters, so 2026-03-01 appears as 03-01 and the year is not
    // compared. A refused Open is recorded as a non-fatal failure, since a function that returns a
    // value cannot use the ASSERT macros.
    TSessionList list;
    EXPECT_TRUE(list.Open(module_->Base(), q));
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i) {
      const TSessionRow& r = list.Row(i);
      rows << QStringLiteral("%1 %2 %3").arg(r.user, r.session, r.date.right(5));
    }
    return rows;
  }
  // Held by pointer so that a test can close the base early with reset() before it alters the
  // files underneath; resetting it again in TearDown does no harm.
  std::unique_ptr<TDataModule2> module_;
};

// An activity of -1 means no activity filter, and an empty name means everybody. The expected
// order matters as much as the content: a tutor's folder finishes Anne before Bruno, while a
// period runs by date, and on 03-31 Chloé comes before Bruno, so names do not decide the order
// within a day.
TEST_F(SessionQueries, EachFilterSelectsItsSessions) {
  const QDate first(2026, 3, 1), last(2026, 3, 31);
  const struct {
    const char* what;
    TSessionQuery query;
    QStringList rows;
  } cases[] = {
      {"pupil folder", FolderQuery(TNameMode::Pupil, "Anne", -1),
       {"Anne Spanivo 03-01", "Anne Inter_Sens 03-02"}},
      {"pupil folder, one activity", FolderQuery(TNameMode::Pupil, "Anne", 0), {"Anne Inter_Sens 03-02"}},
      {"tutor folder: the tutor's pupils, pupil by pupil", FolderQuery(TNameMode::Tutor, "Mme Dupré", -1),
       {"Anne Spanivo 03-01", "Anne Inter_Sens 03-02", "Bruno Cantabo 2 voix 03-02", "Bruno Cantabo vocal 03-15",
        "Bruno Dictée Ryth 03-31"}},
      {"activity, everybody", ActivityQuery(1, TNameMode::Pupil, QString()), {"Anne Spanivo 03-01"}},
      {"every dictation: the rhythm dictation and one to four voices, not the other Cantabo activities",
       ActivityQuery(12, TNameMode::Pupil, QString()), {"Bruno Cantabo 2 voix 03-02", "Bruno Dictée Ryth 03-31"}},
      {"activity within a tutor's folder", ActivityQuery(7, TNameMode::Tutor, "Mme Dupré"),
       {"Bruno Dictée Ryth 03-31"}},
      {"period, both days included", DateQuery(first, last, TNameMode::Pupil, QString(), -1),
       {"Anne Spanivo 03-01", "Anne Inter_Sens 03-02", "Bruno Cantabo 2 voix 03-02", "Bruno Cantabo vocal 03-15",
        "Chloé Lecture 03-15", "Chloé Lecture instrum 03-31", "Bruno Dictée Ryth 03-31"}},
      {"one day", DateQuery(QDate(2026, 3, 15), QDate(2026, 3, 15), TNameMode::Pupil, QString(), -1),
       {"Bruno Cantabo vocal 03-15", "Chloé Lecture 03-15"}},
      {"period of a pupil", DateQuery(QDate(2026, 2, 1), last, TNameMode::Pupil, "Chloé", -1),
       {"Chloé Justavo 02-27", "Chloé Lecture 03-15", "Chloé Lecture instrum 03-31"}},
      {"period, tutor stored in the rows, one activity",
       DateQuery(first, last, TNameMode::Tutor, "M. Roux", 3), {"Chloé Lecture instrum 03-31"}},
      {"nothing on that day", DateQuery(QDate(2026, 3, 3), QDate(2026, 3, 3), TNameMode::Pupil, QString(), -1), {}},
  };
  // EXPECT rather than ASSERT lets the remaining filters run after a mismatch, and the streamed
  // text tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(List(c.query), c.rows) << c.what;
}

// A folder query follows the tutor the pupil has now, whereas a date query compares the tutor
// saved with each session. After Chloé moves to Mme Dupré, her Lecture of 03-15 is in the new
// tutor's folder but is still found under M. Roux by period. Activity 2 leaves out her Lecture
// instrum session, which is a different activity.
TEST_F(SessionQueries, ATutorsFolderAndTheTutorStoredInTheRowsDifferOnceAPupilChangesTutor) {
  ASSERT_NO_FATAL_FAILURE(testing::SetTutor("Chloé", "Mme Dupré"));
  const QDate first(2026, 2, 1), last(2026, 3, 31);
  EXPECT_EQ(List(FolderQuery(TNameMode::Tutor, "Mme Dupré", 2)), QStringList{"Chloé Lecture 03-15"});
  EXPECT_TRUE(List(DateQuery(first, last, TNameMode::Tutor, "Mme Dupré", 2)).isEmpty());
  EXPECT_EQ(List(DateQuery(first, last, TNameMode::Tutor, "M. Roux", 2)), QStringList{"Chloé Lecture 03-15"});
}

TEST_F(SessionQueries, RowsStoredWithoutATutorAreListedUnderTheirPupilsTutorOnceTheBaseIsOpened) {
  // Rhythm sessions used to be saved with no tutor; a pupil no longer in the
  // base keeps a row without one.
  QSqlQuery q(module_->Base());
  // Tuteur is left out of the column list, so both rows hold NULL there. Bruno has a tutor in the
  // base to copy from; Zoé does not.
  ASSERT_TRUE(q.exec(QString::fromUtf8("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session) VALUES "
                                       "('2026-03-20', '09:00:00.000', 'Bruno', 'Lecture Ryth'), "
                                       "('2026-03-20', '10:00:00.000', 'Zoé', 'Lecture Ryth')")));
  const QDate first(2026, 3, 1), last(2026, 3, 31);
  EXPECT_FALSE(List(DateQuery(first, last, TNameMode::Tutor, "Mme Dupré", -1)).contains("Bruno Lecture Ryth 03-20"));
  // Switching to the folder already in use still reopens the base, and that is when the missing
  // tutors are filled in. Before it, the same query must not find Bruno's row.
  ASSERT_TRUE(module_->SwitchBase(testing::TestBaseFolder()));
  EXPECT_TRUE(List(DateQuery(first, last, TNameMode::Tutor, "Mme Dupré", -1)).contains("Bruno Lecture Ryth 03-20"));
  // This query is created after the switch so that it works on the connection now open. It looks
  // for NULL itself, so storing an empty tutor for Zoé would fail the test.
  QSqlQuery left(module_->Base());
  ASSERT_TRUE(left.exec(QString::fromUtf8("SELECT count(*) FROM VocarData WHERE Tuteur IS NULL AND Utilisateur = 'Zoé'")));
  ASSERT_TRUE(left.next());
  EXPECT_EQ(left.value(0).toInt(), 1);
}

// Guards the cost of a long list as well as its order: opening it may only count, and rows are
// fetched a page at a time as they are asked for.
TEST_F(SessionQueries, ALongListReadsOnlyThePagesShownInKeyOrder) {
  // 1,000 sessions on one day, saved in a shuffled order.
  {
    QSqlQuery q(module_->Base());
    // One transaction around the inserts spares a separate commit for each of the 1,000 rows. The
    // enclosing block also ends the prepared statement before the list is opened.
    q.exec("BEGIN");
    q.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Tuteur) VALUES ('2026-03-20', ?, ?, "
              "'Spanivo', 'Mme Dupré')");
    for (int i = 0; i < 1000; ++i) {
      // 7919 shares no factor with 1000, so n takes each value from 0 to 999 once, out of order:
      // 0, 919, 838 and so on. Every row therefore has its own minute, and the time alone fixes
      // the order.
      const int n = (i * 7919) % 1000;
      // Minutes are counted on from 08:00 without wrapping at midnight: n = 999 gives 8 + 16 hours
      // and 39 minutes, written 24:39. These are texts with two-digit fields, so they still sort
      // correctly although 24:39 is no clock time.
      q.addBindValue(QStringLiteral("%1:%2:00.000").arg(8 + n / 60, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0')));
      q.addBindValue(QStringLiteral("Élève %1").arg(n % 3));
      ASSERT_TRUE(q.exec());
    }
    QSqlQuery(module_->Base()).exec("COMMIT");
  }
  TSessionList list;
  ASSERT_TRUE(list.Open(module_->Base(), DateQuery(QDate(2026, 3, 1), QDate(2026, 3, 31), TNameMode::Pupil, QString(), 1)));
  EXPECT_EQ(list.Count(), 1001);  // Anne's on the 1st, then the day's
  EXPECT_EQ(list.StatementCount(), 1);  // counted without reading a row
  EXPECT_EQ(list.Row(0).user, "Anne");
  EXPECT_EQ(list.Row(1).time, "08:00:00.000");
  EXPECT_EQ(list.Row(1000).time, "24:39:00.000");
  // Starts at 2 because row 0 is Anne's session of an earlier day, whose time says nothing about
  // the times of the 20th. The strict comparison also catches a row shown twice where two pages
  // meet.
  for (int i = 2; i < 1001; ++i) ASSERT_LT(list.Row(i - 1).time, list.Row(i).time) << i;
  // The first 1 is the count made on opening; the rest allows two statements for each page, with a
  // partly filled last page included.
  EXPECT_LE(list.StatementCount(), 1 + 2 * (1001 / TSessionList::kPageRows + 1));  // about one statement a page
  // One past the last row gives an empty row instead of failing.
  EXPECT_TRUE(list.Row(1001).user.isEmpty());
}

// 600 sessions of Mme Dupré's two pupils over three days of April, saved in a
// shuffled order, in two activities: days and pupils of a few pages each, so
// that pages straddle two of them and fall in their second halves.
void SaveManySessions(QSqlDatabase db) {
  // It returns void because the ASSERT macros require it; callers wrap it in
  // ASSERT_NO_FATAL_FAILURE so that a half-filled base stops the test.
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("BEGIN"));
  q.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score, Tuteur) VALUES (?, ?, ?, ?, ?, 'Mme Dupré')");
  for (int i = 0; i < 600; ++i) {
    // Again each n from 0 to 599 comes once, and the day, time, pupil, activity and score all
    // derive from it. For n = 125 the row is 2026-04-03, 10:05, Anne, Spanivo, score 20. The
    // totals are 200 rows a day, 360 for Anne and 240 for Bruno, 450 Spanivo and 150 Lecture.
    const int n = (i * 7919) % 600;
    q.addBindValue(QStringLiteral("2026-04-0%1").arg(1 + n % 3));
    q.addBindValue(QStringLiteral("%1:%2:00.000").arg(8 + n / 60, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0')));
    q.addBindValue(n % 5 < 3 ? "Anne" : "Bruno");
    q.addBindValue(n % 4 ? "Spanivo" : "Lecture");
    q.addBindValue(n % 21);
    ASSERT_TRUE(q.exec()) << i;
  }
  ASSERT_TRUE(QSqlQuery(db).exec("COMMIT"));
}

// "user session date time score" of the rows a statement selects.
QStringList RowsOf(QSqlDatabase db, const QString& sql) {
  // The five columns are read by position, so the statement must select them in the order kListed
  // gives. The text has to match what the overload for TSessionList builds, as the two results are
  // compared directly.
  QStringList rows;
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
  while (q.next())
    rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()}
                .join(' ');
  return rows;
}

// Reading from the end asks for the last row first, then turns the result round: with three rows
// it reads 2, 1, 0 and returns 0, 1, 2. Either direction can thus be compared with the same
// expected list.
QStringList RowsOf(TSessionList& list, bool fromTheEnd) {
  QStringList rows;
  for (int n = 0; n < list.Count(); ++n) {
    const TSessionRow& r = list.Row(fromTheEnd ? list.Count() - 1 - n : n);
    rows << QStringList{r.user, r.session, r.date, r.time, QString::number(r.score)}.join(' ');
  }
  if (fromTheEnd) std::reverse(rows.begin(), rows.end());
  return rows;
}

const char* const kListed = "SELECT Utilisateur, Session, DateS, TimeS, Score FROM VocarData WHERE ";

// The plain SQL in each case is the reference for both the selection and the order. No two April
// rows share a time, so the ORDER BY clauses leave no ties among them that could be settled
// differently.
TEST_F(SessionQueries, PagesReadInAnyOrderShowTheRowsInTheListsOrder) {
  ASSERT_NO_FATAL_FAILURE(SaveManySessions(module_->Base()));
  const QDate april(2026, 4, 1);
  const struct {
    const char* what;
    TSessionQuery query;
    QString where;  // the same rows, in the list's order
  } cases[] = {
      {"days of one activity", DateQuery(april, april.addDays(29), TNameMode::Pupil, QString(), 1),
       "Session = 'Spanivo' AND DateS LIKE '2026-04-%' ORDER BY DateS, TimeS, Utilisateur"},
      {"a day of a tutor's rows", DateQuery(april.addDays(1), april.addDays(1), TNameMode::Tutor, "Mme Dupré", -1),
       "Tuteur = 'Mme Dupré' AND DateS = '2026-04-02' ORDER BY TimeS, Utilisateur"},
      {"a pupil's folder", FolderQuery(TNameMode::Pupil, "Anne", -1), "Utilisateur = 'Anne' ORDER BY DateS, TimeS"},
      {"a tutor's folder, one activity", FolderQuery(TNameMode::Tutor, "Mme Dupré", 1),
       "Utilisateur IN ('Anne', 'Bruno') AND Session = 'Spanivo' ORDER BY Utilisateur, DateS, TimeS"},
      {"a pupil's days", DateQuery(april.addDays(1), april.addDays(2), TNameMode::Pupil, "Bruno", -1),
       "Utilisateur = 'Bruno' AND DateS >= '2026-04-02' ORDER BY DateS, TimeS"},
  };
  for (const auto& c : cases) {
    const QStringList expected = RowsOf(module_->Base(), kListed + c.where);
    // Makes sure the paging is really exercised. The smallest case is Bruno's two days with 160
    // rows, so raising kPageRows above 53 fails here and calls for more saved sessions.
    ASSERT_GT(expected.size(), 3 * TSessionList::kPageRows) << c.what;
    for (const bool fromTheEnd : {false, true}) {
      // A new list for each direction, so that the reading from the end does not start with pages
      // already fetched by the forward one.
      TSessionList list;
      ASSERT_TRUE(list.Open(module_->Base(), c.query)) << c.what;
      EXPECT_EQ(RowsOf(list, fromTheEnd), expected) << c.what << (fromTheEnd ? ", read from the end" : "");
    }
  }
}

// Count() is fixed when the list opens, so pages fetched later must still agree with it. If a
// reading from the end took in the new 23:59 row, which sorts after all the others, the rows
// before it would move by one place.
TEST_F(SessionQueries, ASessionSavedWhileAListIsShownLeavesItsRowsAsCounted) {
  ASSERT_NO_FATAL_FAILURE(SaveManySessions(module_->Base()));
  // Each session is saved at the end of a day or of a pupil's sessions, the
  // place where a reading from the end would meet it.
  const struct {
    const char* what;
    TSessionQuery query;
    QString where;
    QVariantList saved;  // day, time, pupil, session
  } cases[] = {
      {"a day", DateQuery(QDate(2026, 4, 2), QDate(2026, 4, 2), TNameMode::Pupil, QString(), -1),
       "DateS = '2026-04-02' ORDER BY TimeS, Utilisateur", {"2026-04-02", "23:59:00.000", "Bruno", "Spanivo"}},
      {"a pupil's folder", FolderQuery(TNameMode::Pupil, "Anne", -1), "Utilisateur = 'Anne' ORDER BY DateS, TimeS",
       {"2026-04-03", "23:59:00.000", "Anne", "Lecture"}},
  };
  for (const auto& c : cases) {
    // Taken before the save and again for each case, so the row added by the first case is part of
    // the base the second one starts from.
    const QStringList shown = RowsOf(module_->Base(), kListed + c.where);
    TSessionList list;
    ASSERT_TRUE(list.Open(module_->Base(), c.query)) << c.what;
    QSqlQuery save(module_->Base());
    save.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES (?, ?, ?, ?, 7)");
    for (const QVariant& v : c.saved) save.addBindValue(v);
    ASSERT_TRUE(save.exec()) << c.what;
    EXPECT_EQ(RowsOf(list, true), shown) << c.what;
    // Opened again, the list counts the new row.
    ASSERT_TRUE(list.Open(module_->Base(), c.query));
    EXPECT_EQ(list.Count(), shown.size() + 1) << c.what;
  }
}

// The triggers keep stored session counts up to date. With them dropped, a list must still find
// its length from the rows themselves.
TEST_F(SessionQueries, ABaseWithoutCountsIsListedByCountingItsRows) {
  QSqlQuery q(module_->Base());
  // The trigger names contain a dot, so they need double quotes in SQL; unquoted, the part before
  // the dot would be read as a schema name.
  for (const char* t : {"VocarData.CountInsert", "VocarData.CountDelete", "VocarData.CountUpdate"})
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(t)));
  EXPECT_EQ(List(ActivityQuery(12, TNameMode::Pupil, QString())),
            QStringList({"Bruno Cantabo 2 voix 03-02", "Bruno Dictée Ryth 03-31"}));
  EXPECT_EQ(List(FolderQuery(TNameMode::Tutor, "M. Roux", -1)).size(), 3);
  // Opening the base again brings the counts back.
  ASSERT_TRUE(module_->SwitchBase(testing::TestBaseFolder()));
  EXPECT_EQ(List(FolderQuery(TNameMode::Tutor, "M. Roux", -1)).size(), 3);
}

// Deletion has to respect a lock held by another computer, and a refused deletion must leave the
// rows alone. The same row is tried twice, first with the lock held and then with it free.
TEST_F(SessionQueries, DeletingASessionTakesTheResultsLock) {
  TSessionList list;
  ASSERT_TRUE(list.Open(module_->Base(), FolderQuery(TNameMode::Pupil, "Anne", -1)));
  const TSessionRow first = list.Row(0);
  // Another computer holds the results: the user gives up, nothing goes.
  QFile lock(testing::TestBaseFolder() + "/NetDir/Vcdata1db.jlk");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("ljqzn31\r\nPC2");
  lock.close();
  // The answer is queued before the call because DeleteSession asks its question while it runs.
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_EQ(module_->DeleteSession(first), TDataModule2::TDeletion::Failed);
  EXPECT_EQ(List(FolderQuery(TNameMode::Pupil, "Anne", -1)).size(), 2);
  // Free again: the row goes, the lock is given back, the counts follow.
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("free\r\n");
  lock.close();
  EXPECT_EQ(module_->DeleteSession(first), TDataModule2::TDeletion::Deleted);
  EXPECT_EQ(List(FolderQuery(TNameMode::Pupil, "Anne", -1)), QStringList{"Anne Inter_Sens 03-02"});
  EXPECT_EQ(testing::LockFileBytes("Vcdata1db.jlk"), QByteArray("free\r\n"));
  // Anne's was the only Spanivo session, so the activity's list is now empty.
  EXPECT_EQ(List(ActivityQuery(1, TNameMode::Pupil, QString())), QStringList{});
}

// Tries an empty name, a folder with nothing in it and a folder that does not exist. A refusal
// must leave the current base in place, and a trailing slash is accepted but not kept in
// BaseFolder().
TEST_F(SessionQueries, SwitchingBasesRefusesFoldersThatHoldNoBase) {
  const QString before = module_->BaseFolder();
  const QString empty = testing::TestRoot() + "/empty";
  QDir().mkpath(empty);
  for (const QString& folder : {QString(), empty, testing::TestRoot() + "/missing"}) {
    EXPECT_FALSE(IsUsableBaseDir(folder)) << folder.toStdString();
    EXPECT_FALSE(module_->SwitchBase(folder));
    EXPECT_EQ(module_->BaseFolder(), before);
  }
  EXPECT_TRUE(IsUsableBaseDir(before + "/"));
  EXPECT_TRUE(module_->SwitchBase(before + "/"));
  EXPECT_EQ(module_->BaseFolder(), before);
}

// A pupil replaced the base's database, or its folder, by a link to another
// base of the teacher's, whose rows lack their tutor (which the explorer
// fills in when it opens a base): neither the start nor a switch to the base
// opens anything through the link, both name it in the user's language, and
// the other base stays byte for byte as it was.
TEST_F(SessionQueries, ALinkPlantedInTheBaseIsNamedAndNothingIsWrittenThroughIt) {
  // Closes the fixture's own connection first, since the base's files are about to be replaced by
  // links.
  module_.reset();
  const QString base = testing::TestBaseFolder();
  const QString other = testing::TestRoot() + "/autre";
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  for (const auto& link : testing::kPlantedLinks)
    for (const auto& [language, says] : {std::pair{0, "est un lien"}, std::pair{1, "is a link"}}) {
      SCOPED_TRACE(std::string(link.name) + (language ? ", English" : ", French"));
      user.WriteInteger("Vocar_Lang", language);
      ASSERT_NO_FATAL_FAILURE(testing::MakeOtherBase(
          base, other,
          {"INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-01-08', '08:00:00.000', 'Anne', 'Autre', 9)",
           "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-01-09', '08:00:00.000', 'Anne', 'Autre', 11)"}));
      // The snapshot is taken after the other base is complete and before the link exists, so any
      // difference found later comes from the attempts to open through the link. Filling in the
      // tutor of the two rows would be such a difference.
      const auto before = testing::FolderBytes(other);
      const QString named = testing::PlantLink(base, other, link.at) + " " + says;
      // Emptied on each pass so that the count of exactly one shown text covers this start only.
      testing::Dialogs().Clear();

      EXPECT_FALSE(ExplorerStartupChecks());
      ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains(named)) << testing::Dialogs().ShownTexts()[0].toStdString();
      TDataModule2 module;
      EXPECT_FALSE(module.Connected());
      EXPECT_TRUE(module.OpenRefusal().contains(named)) << module.OpenRefusal().toStdString();
      EXPECT_FALSE(module.SwitchBase(base));
      EXPECT_TRUE(module.OpenRefusal().contains(named)) << module.OpenRefusal().toStdString();

      EXPECT_EQ(testing::FolderBytes(other), before);
      testing::RemovePlantedLink(base, link.at);
    }
  // Puts both the stored setting and the language in use back to French for the tests that follow.
  // The module opened next shows that the base works again once the links are gone.
  user.WriteInteger("Vocar_Lang", 0);
  SetExplorerLanguages(0);
  TDataModule2 module;
  EXPECT_TRUE(module.Connected());
  EXPECT_TRUE(module.OpenRefusal().isEmpty());
}

// A journal a pupil planted beside the base's database names a teacher's
// private file as its super-journal: the explorer's start opens nothing,
// says which journal is in the way, and leaves the file alone.
TEST_F(SessionQueries, AJournalNamingAFileOutsideTheBaseIsNamedAndTheFileIsLeftAlone) {
  module_.reset();
  const QString base = testing::TestBaseFolder();
  // SQLite looks for a rollback journal under the database's file name with -journal added, so
  // this is the file it would find on opening Base.abs.
  const QString journal = base + "/Base/Base.abs-journal";
  const testing::TOutsideFile outside = testing::PrivateFile(testing::TestRoot() + "/teacher", "private");
  // The same outside file is reached through several spellings of its name, and the refusal must
  // quote the spelling found in the journal.
  for (const QByteArray& named : testing::NamesReaching(outside.path)) {
    ASSERT_NO_FATAL_FAILURE(testing::PlantJournalNaming(base + "/Base/Base.abs", named));
    {
      // The inner block destroys the module before the outside file is checked, so closing is
      // covered as well as opening.
      TDataModule2 module;
      EXPECT_FALSE(module.Connected());
      EXPECT_TRUE(module.OpenRefusal().contains(journal + QString::fromUtf8(" désigne ") + QFile::decodeName(named)))
          << module.OpenRefusal().toStdString();
    }
    EXPECT_TRUE(outside.Unchanged());
    // Also shows that the refused start left the journal in place, since removing a file that is
    // already gone would fail.
    ASSERT_TRUE(QFile::remove(journal));
  }
  TDataModule2 module;
  EXPECT_TRUE(module.Connected());
}

// A session bears one name in the explorer's list, its activity list, its
// own window and the attendance reports; names the reports do not know keep
// the list's own.
TEST(SessionColumn, DisplayTextsOfTheStoredNames) {
  for (int language : {0, 1}) {
    SetExplorerLanguages(static_cast<uint8_t>(language));
    for (const char* stored : {"Inter_Sens", "Spanivo", "Lecture", "Justavo", "Lecture instrum", "Lecture chantée",
                               "Cantabo 3 voix", "Cantabo vocal", "Cantabo instr", "Lecture Ryth", "Dictée Ryth"})
      EXPECT_EQ(SessionDisplayText(QString::fromUtf8(stored)), AttendanceSessionLabel(QString::fromUtf8(stored)))
          << stored;
    // Entries 0 to 11 take the display text of the first stored name of their activity. Entry 12
    // groups all the dictations, so it has a message of its own.
    for (int entry = 0; entry < 12; ++entry)
      EXPECT_EQ(ActivityText(entry), SessionDisplayText(SessionNamesOfActivity(entry).front())) << entry;
    EXPECT_EQ(ActivityText(12), GetMessageText(1131));
  }
  SetExplorerLanguages(0);
  // Checked in French only. A stored name with no known text, such as Autre, gives an empty
  // string, which leaves the caller to decide what to show.
  const std::pair<const char*, QString> cases[] = {
      {"Spanivo", QString::fromUtf8("Spanivo : Dictée d'intervalles")},  // not the exercise's instruction
      {"Lecture instrum", QString::fromUtf8("Justavo : Lecture instrumentale")},
      {"Cantabo", FrenchMessageText(608)},
      {"Cantabo 7 voix", FrenchMessageText(1126) + " "},
      {"Autre", QString()}};
  for (const auto& [stored, shown] : cases) EXPECT_EQ(SessionDisplayText(QString::fromUtf8(stored)), shown) << stored;
}

}  // namespace
}  // namespace vocaris
