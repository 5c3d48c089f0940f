// The rhythm session's row: its fields and blob, the pupil's last session,
// and the all-or-nothing saving.
#include <gtest/gtest.h>

#include "dbstructure/connection.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "dbstructure/user.h"
#include "exercises/rhythm/rhythm_session.h"
#include "foundation/date_time.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"
#include "shell/data_module.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::Row;

TRytSession ReadingSession() {
  TRytSession s;
  s.Activity = 0;
  s.UserName = QString::fromUtf8("Chloé");
  s.SignCount = 3;
  s.Correct = 2;
  s.Late = 1;
  s.Mark = 16;
  s.SessionDate = EncodeDateTime(2026, 12, 13);
  s.StartTime = EncodeDateTime(2026, 12, 13, 10, 15, 30, 0);
  s.EndTime = EncodeDateTime(2026, 12, 13, 10, 27, 0, 0);
  s.Tolerance = 68;
  return s;
}

TUser Pupil(const QString& name) {
  TUser u;
  u.Name = name;
  u.Code = 3;
  return u;
}

class RhythmSessionRow : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeInstalledBase();
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Insert(
        {{QString::fromUtf8("Prénom"), QString::fromUtf8("Chloé")}, {QString("Tuteur"), QString("M. Roux")}}));
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), QString("Anne")}}));
    module.Table_User.Close();
    testing::Dialogs().Clear();
  }
  static void Exec(const QString& sql) {
    TDataModule1 module;
    QSqlQuery q(module.Base());
    ASSERT_TRUE(q.exec(sql));
  }
};

TEST_F(RhythmSessionRow, TheRowCarriesTheRecordAndThePupilsLastSession) {
  const TRytSession s = ReadingSession();
  // The tolerance stored is the one in force when saving, not the report's.
  ASSERT_TRUE(SaveRhythmSessionRow(s, Pupil(s.UserName), 90, QString::fromUtf8("Régulier")));
  const QVariantList row = Row(QString::fromUtf8(
      "SELECT Utilisateur, \"User Code\", DateS, TimeS, Session, Score, Questions, Duree, RytMemo, RytParam, Tuteur "
      "FROM VocarData"));
  ASSERT_EQ(row.size(), 11);
  EXPECT_EQ(row[0].toString(), QString::fromUtf8("Chloé"));
  EXPECT_EQ(row[1].toInt(), 3);
  EXPECT_EQ(row[2].toString(), "2026-12-13");
  EXPECT_EQ(row[3].toString(), "10:15:30.000");
  EXPECT_EQ(row[4].toString(), "Lecture Ryth");
  EXPECT_EQ(row[5].toInt(), 16);
  EXPECT_EQ(row[6].toInt(), 3);
  EXPECT_FALSE(row[7].toString().isEmpty());
  EXPECT_EQ(row[8].toString(), QString::fromUtf8("Régulier"));
  EXPECT_EQ(row[10].toString(), "M. Roux");  // the pupil's tutor, as every exercise's row carries it
  const QByteArray blob = row[9].toByteArray();
  ASSERT_EQ(blob.size(), kRytParamSize);
  EXPECT_EQ(static_cast<uint8_t>(blob[1]), 3);   // items, little-endian at 1
  EXPECT_EQ(static_cast<uint8_t>(blob[7]), 2);   // correct at 7
  EXPECT_EQ(static_cast<uint8_t>(blob[13]), 16); // mark at 13
  const TRytSession back = UnpackRhythmSessionRecord(blob);
  EXPECT_EQ(back.Tolerance, 90);
  EXPECT_EQ(back.Late, 1);
  EXPECT_DOUBLE_EQ(back.StartTime, s.StartTime);
  // The last score is the session's own mark (16), not a share of the
  // correct items (2 of 3 would be 13), on the row of exactly that name.
  const QVariantList user = Row(QString::fromUtf8(
      "SELECT \"Last Session\", \"Last score\", \"Last date\" FROM VocarUser WHERE \"Prénom\" = 'Chloé'"));
  ASSERT_EQ(user.size(), 3);
  EXPECT_EQ(user[0].toString(), "Lecture Ryth");
  EXPECT_EQ(user[1].toInt(), row[5].toInt());
  EXPECT_EQ(user[1].toInt(), 16);
  EXPECT_TRUE(user[2].toString().startsWith("2026-12-13T10:15:30"));
  EXPECT_TRUE(Row(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"))[0].isNull());
}

TEST_F(RhythmSessionRow, NothingIsWrittenForAGuestOrAnEmptySession) {
  TRytSession s = ReadingSession();
  TUser guest;
  EXPECT_FALSE(SaveRhythmSessionRow(s, guest, 68, QString()));
  s.SignCount = 0;
  EXPECT_FALSE(SaveRhythmSessionRow(s, Pupil(s.UserName), 68, QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
}

TEST_F(RhythmSessionRow, AFailedInsertTakesBackThePupilsLastSessionAndCanBeRetried) {
  const TRytSession s = ReadingSession();
  const TForeignTriggersAllowedForTesting refusingTrigger;
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON VocarData BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_FALSE(SaveRhythmSessionRow(s, Pupil(s.UserName), 68, QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_TRUE(Row(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Chloé'"))[0].isNull());
  EXPECT_EQ(testing::Dialogs().Shown().size(), 1);  // the pupil is told
  EXPECT_TRUE(testing::LockFileBytes("Vcusersdb.jlk").isEmpty() ||
              !testing::LockFileBytes("Vcusersdb.jlk").startsWith("ljqzn31"));
  Exec("DROP TRIGGER refuse");
  EXPECT_TRUE(SaveRhythmSessionRow(s, Pupil(s.UserName), 68, QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

TEST(RhythmReportText, LinesFollowTheActivity) {
  TRytSession s = ReadingSession();
  s.Other = 0;
  const QStringList reading = RhythmReportLines(s);
  ASSERT_EQ(reading.size(), 11);  // date, start, duration, six counts, tolerance, mark
  EXPECT_TRUE(reading[10].contains(" 16 "));
  s.Activity = 1;
  const QStringList dictation = RhythmReportLines(s);
  EXPECT_EQ(dictation.size(), 10);  // no tolerance
  EXPECT_NE(dictation[3], reading[3]);
  // The printout: reading labels whatever the activity, tolerance, no mark.
  const QStringList printed = RhythmReportLines(s, true);
  EXPECT_EQ(printed.size(), 10);
  EXPECT_EQ(printed[3], reading[3]);
  s.SignCount = 0;
  EXPECT_TRUE(RhythmReportLines(s).isEmpty());
}

// What the pupil reads: single blanks, and colons as each language writes
// them (French with a blank before, English without).
TEST(RhythmReportText, ReadsAsEachLanguageWritesIt) {
  const TRytSession s = ReadingSession();
  struct Case {
    uint8_t language;
    const char* title;
    const char* duration;
    const char* mark;
  };
  const Case cases[] = {
      // French keeps its colon with the word before it (a no-break space).
      {0, "Activité Pulsaro - Lecture rythmique\u00A0: Chloé", "Durée\u00A0: 0 h 11 mn 30 s", "Note\u00A0: 16 sur 20"},
      {1, "Activity Pulsaro - Rhythmic reading: Chloé", "Duration: 0 h 11 min 30 s", "Mark: 16 out of 20"},
  };
  for (const Case& c : cases) {
    LanguageGuard guard(c.language);
    // The name stands apart in its own direction (marks around it).
    EXPECT_EQ(RhythmReportTitle(s).remove(QRegularExpression("[\u200E\u2068\u2069]")), QString::fromUtf8(c.title));
    const QStringList lines = RhythmReportLines(s);
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.duration))) << lines.join('|').toStdString();
    EXPECT_EQ(lines.last(), QString::fromUtf8(c.mark));
    for (const QString& line : lines) {
      EXPECT_FALSE(line.contains(QLatin1String("  "))) << line.toStdString();
      EXPECT_EQ(line.contains(QStringLiteral("\u00A0:")), c.language == 0) << line.toStdString();
      EXPECT_FALSE(line.contains(QLatin1String(" :"))) << line.toStdString();
    }
  }
}

}  // namespace
}  // namespace vocaris
