#include <gtest/gtest.h>

#include <QDataStream>

#include "dbstructure/testing/planted_journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QProcess>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <tuple>
#include <unistd.h>

#include "dbstructure/testing/planted_link.h"
#include "dbstructure/up_date.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_results.h"
#include "shell/session_report.h"
#include "shell/store_try.h"
#include "shell/store_wait.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/engine/tests/engine_test_support.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/testing/screen_fit.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/testing/installed_base.h"
#include "shell/unsaved_session.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::Row;

// An interval session: thirds and fifths, some confused.
TResultat IntervalSession() {
  TResultat r;
  r.UserName = "Anne";
  r.UserCode = 7;
  r.SessionName = "Spanivo";
  r.SessionDate = EncodeDateTime(2024, 5, 13);  // a Monday
  r.SessionStart = EncodeDateTime(1899, 12, 30, 9, 5, 30, 250);
  r.Duration = "1 h  0 mn  30 s";
  r.Questions = 12;
  r.Answers = 14;
  r.RightAnswers = 10;
  r.WrongAnswers = 4;
  r.Mark = 14;
  r.AskedByInterval[3] = 5;
  r.AskedByInterval[7] = 6;
  r.AskedByInterval[16] = 0x123;
  r.AnswersByInterval[3] = 7;
  r.AnswersByInterval[7] = 7;
  r.ErrorsByInterval[3] = 3;
  r.ErrorsByInterval[7] = 1;
  r.ErrorPercent[3] = 43;
  r.ErrorPercent[7] = 14;
  r.Confusion[3][4] = 2;
  r.Confusion[3][2] = 1;
  r.Confusion[7][5] = 1;
  r.AnsweredNotAsked[4] = 2;
  r.AnsweredNotAsked[2] = 1;
  r.AnsweredNotAsked[5] = 1;
  return r;
}

TEST(ReportText, AnIntervalSessionHasItsLinesAndOnlyTheNonZeroGridRows) {
  LanguageGuard english(1);
  const TResultat r = IntervalSession();
  const TReportText t = BuildReportText(r, 1);
  EXPECT_TRUE(t.Started);
  const QString want[15] = {"",
                            "User: " + NameInText("Anne"),
                            "Session: Interval dictation",
                            "Date: Monday 13 " + GetMonthName(5) + " 2024",
                            "Start: 9:05",
                            "Duration: 1 h 0 min 30 s",
                            "Questions asked: 12",
                            "Answers: 14",
                            "Right answers: 10",
                            "Wrong answers: 4",
                            "Mark: 14 out of 20",
                            "Scale used:",
                            "Details per interval:",
                            "Confusions: intervals asked and answers given",
                            "Answers given in place of other intervals"};
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(t.Lines[i], want[i]) << i;

  auto name = [](int i) {
    QString s;
    GetIntervalName(i, s);
    return s;
  };
  ASSERT_EQ(t.Grid1.RowCount, 4);  // the header and the three intervals asked, in semitone order
  EXPECT_EQ(t.Grid1.Cells[0], (QStringList{"Interval asked", "Answers", "Errors", "Errors in %"}));
  EXPECT_EQ(t.Grid1.Cells[1], (QStringList{name(3), "7", "3", "43"}));
  EXPECT_EQ(t.Grid1.Cells[2], (QStringList{name(7), "7", "1", "14"}));
  EXPECT_EQ(t.Grid1.Cells[3][0], name(16));
  ASSERT_EQ(t.Grid2.RowCount, 4);  // asked first, then answered
  EXPECT_EQ(t.Grid2.Cells[1], (QStringList{name(3), "taken for", name(2), "1", "1/3"}));
  EXPECT_EQ(t.Grid2.Cells[2], (QStringList{name(3), "taken for", name(4), "2", "2/3"}));
  EXPECT_EQ(t.Grid2.Cells[3], (QStringList{name(7), "taken for", name(5), "1", "1/1"}));
  ASSERT_EQ(t.Grid3.RowCount, 4);  // answered first
  EXPECT_EQ(t.Grid3.Cells[0], (QStringList{"Interval answered", "Error", "Interval asked", "Count", "Ratio"}));
  EXPECT_EQ(t.Grid3.Cells[1], (QStringList{name(2), "instead of", name(3), "1", "1/1"}));
  EXPECT_EQ(t.Grid3.Cells[2], (QStringList{name(4), "instead of", name(3), "2", "2/2"}));
  EXPECT_EQ(t.Grid3.Cells[3], (QStringList{name(5), "instead of", name(7), "1", "1/1"}));

  const TReportText summary = BuildReportText(r, 0);
  EXPECT_EQ(summary.Grid2.RowCount, 0);
  EXPECT_TRUE(summary.Lines[13].isEmpty());
}

// Durations are stored as the session's language wrote them; a report
// shows them in its own.
TEST(ReportText, DurationsAreShownInTheReportsLanguage) {
  const struct {
    const char *stored, *fr, *en;
  } cases[] = {
      {"1 h  0 mn  30 s", "1 h 0 mn 30 s", "1 h 0 min 30 s"},
      {"0 h  59 m  40 s", "0 h 59 mn 40 s", "0 h 59 min 40 s"},
      {"2 h 5 min 0 s", "2 h 5 mn 0 s", "2 h 5 min 0 s"},
      {"42  s", "42 s", "42 s"},
      {"Session non commencée ", "Session non commencée", "Session non commencée"},
  };
  for (const auto& c : cases) {
    {
      LanguageGuard fr(0);
      EXPECT_EQ(DurationInLanguage(QString::fromUtf8(c.stored)), QString::fromUtf8(c.fr));
    }
    LanguageGuard en(1);
    EXPECT_EQ(DurationInLanguage(QString::fromUtf8(c.stored)), QString::fromUtf8(c.en));
  }
}

TEST(ReportText, SessionsThatDidNotStartOrHaveNoAnswerShowLittle) {
  LanguageGuard english(1);
  TResultat r;
  EXPECT_EQ(BuildReportText(r, 0).Lines[1], "Guest user");
  EXPECT_EQ(BuildReportText(r, 0).Lines[2], "No exercise done");
  EXPECT_TRUE(BuildReportText(r, 0).Lines[3].isEmpty());

  r.SessionName = "Spanivo";
  r.SessionDate = EncodeDateTime(2024, 5, 13);
  const TReportText noAnswer = BuildReportText(r, 0);
  EXPECT_EQ(noAnswer.Lines[2], "Session: Interval dictation");
  EXPECT_FALSE(noAnswer.Started);
  EXPECT_TRUE(noAnswer.Lines[10].isEmpty());  // no mark without answers

  r.SessionName = "Cantabo 3 voix";
  EXPECT_EQ(BuildReportText(r, 0).Lines[2], "No exercise done");  // a melody needs answers
  r.Answers = 2;
  r.RightAnswers = 2;
  r.Mark = 20;
  r.RangeLow = 60;
  r.RangeHigh = 72;
  r.IntervalChoice[1] = r.IntervalChoice[14] = true;
  r.ScaleName = "C major";
  const TReportText melody = BuildReportText(r, 0);
  EXPECT_EQ(melody.Lines[2], "Session: Melodic dictation, 3 voices");
  EXPECT_EQ(melody.Lines[11], "Scale used: C major");
  EXPECT_EQ(melody.Lines[13], "Range: from C 4 to C 5");
  ASSERT_EQ(melody.Grid1.RowCount, 4);
  EXPECT_EQ(melody.Grid1.Cells[1][0], "  Yes");
  EXPECT_EQ(melody.Grid1.Cells[1][1], "  No");
  EXPECT_EQ(melody.Grid1.Cells[3][1], "  Yes");
  r.RangeLow = 72;
  EXPECT_TRUE(BuildReportText(r, 0).Lines[13].isEmpty());

  r.SessionName = "Inter_Sens";
  r.AscendingAsked = 6;
  r.DescendingAsked = 4;
  r.AscendingErrors = 1;
  const TReportText direction = BuildReportText(r, 0);
  EXPECT_EQ(direction.Lines[2], "Session: Melodic direction");
  EXPECT_EQ(direction.Lines[11], "Number of ascending questions: 6");
  EXPECT_EQ(direction.Lines[14], "Errors on descending questions: 0");

  const std::pair<const char*, QString> titles[] = {{"Justavo", "Note dictation"},
                                                    // the stored (French) names, titled in English
                                                    {"Lecture", "Note reading"},
                                                    {"Lecture chantée", "Sung reading"},
                                                    {"Lecture instrum", "Instrumental reading"},
                                                    {"Cantabo x voix", "Melodic dictation, 1 voice"},
                                                    {"Cantabo", "Melodic dictation, 1 voice"},
                                                    {"Autre", "Autre"}};
  for (const auto& [name, title] : titles) EXPECT_EQ(SessionTitle(QString::fromUtf8(name)), title) << name;
  LanguageGuard french(0);
  EXPECT_EQ(SessionTitle("Lecture"), GetMessageText(374));
}

TEST(ResultRow, IntervalSessionsStoreTheirTablesAsHexadecimalText) {
  const TResultat r = IntervalSession();
  const QVariantMap row = ResultRowValues(r, QVariant("Mme Durand"), QString());
  EXPECT_EQ(row["Utilisateur"], "Anne");
  EXPECT_EQ(row["Tuteur"], "Mme Durand");
  EXPECT_EQ(row["DateS"], "2024-05-13");
  EXPECT_EQ(row["TimeS"], "09:05:30.250");
  EXPECT_EQ(row["Questions"].toInt(), 12);
  EXPECT_EQ(row["Score"].toInt(), 14);
  EXPECT_EQ(row["Duree"], "1 h  0 mn  30 s");
  EXPECT_EQ(row["User Code"].toInt(), 7);
  EXPECT_EQ(row["Session"], "Spanivo");
  EXPECT_FALSE(row.contains("RytMemo"));
  EXPECT_FALSE(row.contains("Gamme"));
  EXPECT_FALSE(row.contains("Ascendant Demandé"));
  const QString asked = row["Demandé"].toString();
  ASSERT_EQ(asked.size(), 72);
  EXPECT_EQ(asked.mid(6, 3), "005");   // interval 3
  EXPECT_EQ(asked.mid(45, 3), "123");  // interval 16, upper-case hexadecimal
  EXPECT_EQ(row["Demandé non Répondu"].toString().mid(18, 3), "001");
  EXPECT_EQ(row["Répondu non Demandé"].toString().mid(9, 3), "002");
  const QString confusion = row["Confusion"].toString();
  ASSERT_EQ(confusion.size(), 1728);
  EXPECT_EQ(confusion.mid((3 - 1) * 72 + (4 - 1) * 3, 3), "002");
  EXPECT_EQ(confusion.count('0'), 1728 - 3);

  const QVariantMap noTutor = ResultRowValues(r, QVariant(), "Bien");
  EXPECT_FALSE(noTutor.contains("Tuteur"));
  EXPECT_EQ(noTutor["RytMemo"], "Bien");
}

TEST(ResultRow, OtherSessionKindsStoreTheirOwnFields) {
  TResultat d = IntervalSession();
  d.SessionName = "Inter_Sens";
  d.AscendingAsked = 7;
  d.AscendingErrors = 2;
  d.DescendingErrors = 3;
  const QVariantMap direction = ResultRowValues(d, QVariant(), QString());
  EXPECT_FALSE(direction.contains("Demandé"));
  EXPECT_FALSE(direction.contains("Confusion"));
  EXPECT_EQ(direction["Ascendant Demandé"].toInt(), 7);
  EXPECT_EQ(direction["Erreur sur Ascendant"].toInt(), 2);
  EXPECT_EQ(direction["Erreur sur Descendant"].toInt(), 3);

  TResultat m = IntervalSession();
  m.SessionName = "Cantabo 2 voix";
  m.IntervalChoice[1] = m.IntervalChoice[3] = m.IntervalChoice[24] = true;
  m.RangeLow = 0x30;
  m.RangeHigh = 0x54;
  m.ScaleName = QString(40, 'x');
  const QVariantMap melody = ResultRowValues(m, QVariant(), QString());
  EXPECT_EQ(melody["Demandé non Répondu"], "101000000000000000000001");
  EXPECT_EQ(melody["Répondu non Demandé"], "3054");
  EXPECT_EQ(melody["Ascendant Demandé"].toInt(), 14);
  EXPECT_EQ(melody["Erreur sur Ascendant"].toInt(), 4);
  EXPECT_EQ(melody["Erreur sur Descendant"].toInt(), 10);
  EXPECT_EQ(melody["Gamme"].toString().size(), 35);  // the field's size
  EXPECT_FALSE(melody.contains("Demandé"));

  TResultat j = IntervalSession();
  j.SessionName = "Justavo";
  j.ScaleName = "D minor";
  EXPECT_EQ(ResultRowValues(j, QVariant(), QString())["Gamme"], "D minor");

  TClefCodes clefs{};
  clefs[1] = 2;
  clefs[2] = 8;
  TReadingCounts right{}, wrong{};
  right[0][29] = 5;     // treble clef, middle line
  right[6][0] = 0xABC;  // bass clef, lowest position
  wrong[6][58] = 1;
  TResultat reading;
  reading.SessionName = "Lecture";
  reading.ClefCount = 1;
  reading.ClefCodes = &clefs;
  reading.ExactReadings = &right;
  reading.InexactReadings = &wrong;
  QVariantMap row = ResultRowValues(reading, QVariant(), QString());
  QString exact = row["Lecture exacte"].toString();
  ASSERT_EQ(exact.size(), 7 + 1 + 59 * 3);
  EXPECT_EQ(exact.left(8), "28000001");
  EXPECT_EQ(exact.mid(8 + 29 * 3, 3), "005");
  EXPECT_EQ(row["Lecture inexacte"].toString().size(), 59 * 3);
  reading.ClefCount = 2;
  row = ResultRowValues(reading, QVariant(), QString());
  exact = row["Lecture exacte"].toString();
  EXPECT_EQ(exact.mid(8 + 59 * 3, 3), "ABC");
  EXPECT_EQ(row["Lecture inexacte"].toString().right(3), "001");

  TReadingCountsByAccidental byAccidental{};
  byAccidental[0][4][0] = 9;  // double sharp, lowest position
  reading.SessionName = "Lecture instrumentale";
  reading.ClefCount = 1;
  reading.ExactReadingsByAccidental = &byAccidental;
  reading.InexactReadingsByAccidental = &byAccidental;
  row = ResultRowValues(reading, QVariant(), QString());
  exact = row["Lecture exacte"].toString();
  ASSERT_EQ(exact.size(), 7 + 1 + 5 * 59 * 3);
  EXPECT_EQ(exact.mid(8 + 4 * 59 * 3, 3), "009");
  EXPECT_EQ(row["Session"], "Lecture instrum");  // cut to the field's 15 characters
  clefs[1] = 12;  // a clef code outside 2..8 reads as zeros, never as an index
  EXPECT_EQ(ResultRowValues(reading, QVariant(), QString())["Lecture exacte"].toString().mid(8), QString(885, '0'));
}

TEST(IntervalResult, TheEngineStatisticsFillTheRecord) {
  testing::FixedClock clock(EncodeDateTime(2024, 5, 13, 9, 0));
  TSpanivo e;
  testing::ScriptedDraws draws{20, 0, 0, 20, 0, 39};
  e.SetRandomSource(draws.Source());
  TResultat r;
  FillIntervalResult(r, e, false);
  EXPECT_TRUE(r.Saved);  // nothing to store yet
  e.NewQuestion();
  e.CheckAnswer(4);
  e.CheckAnswer(3);
  e.NewQuestion();
  e.CheckAnswer(3);
  r = TResultat();
  FillIntervalResult(r, e, false);
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(r.SessionName, "Spanivo");
  EXPECT_DOUBLE_EQ(r.SessionDate, EncodeDateTime(2024, 5, 13));
  EXPECT_NEAR(r.SessionStart, 9.0 / 24, 1e-9);
  EXPECT_EQ(r.Questions, 2);
  EXPECT_EQ(r.Answers, 3);
  EXPECT_EQ(r.RightAnswers, 2);
  EXPECT_EQ(r.Mark, 13);
  EXPECT_EQ(r.AskedByInterval[3], 2);
  EXPECT_EQ(r.Confusion[3][4], 1);
  EXPECT_EQ(r.AnsweredNotAsked[4], 1);
  EXPECT_EQ(r.DescendingErrors, 1);
  EXPECT_EQ(r.AscendingAsked, 1);
  FillIntervalResult(r, e, true);
  EXPECT_EQ(r.SessionName, "Inter_Sens");
}

TEST(MidiAnswers, OnlyKeysGoingDownAnswerAndEachPitchClassHasItsCell) {
  const struct {
    uint32_t message;
    int note;  // -1: no answer
  } cases[] = {
      {0x643C90, 60},  // note-on
      {0x013C9F, 60},  // on any channel
      {0x003C90, -1},  // note-on of velocity 0: a release
      {0x403C80, -1},  // note-off
      {0x003C80, -1},
      {0x640090, -1},  // note 0
      {0x7F07B0, -1},  // a controller
      {0x0000F8, -1},  // clock
  };
  for (const auto& c : cases) {
    const auto note = MidiAnswerNote(c.message);
    EXPECT_EQ(note ? int(*note) : -1, c.note) << std::hex << c.message;
  }
  EXPECT_EQ(CellOfPitchClass(0), (std::pair<int, int>{8, 4}));
  EXPECT_EQ(CellOfPitchClass(5), (std::pair<int, int>{4, 4}));  // C above a G reference: a fourth
  EXPECT_EQ(CellOfPitchClass(6), (std::pair<int, int>{4, 6}));
  EXPECT_EQ(CellOfPitchClass(11), (std::pair<int, int>{7, 5}));
  EXPECT_EQ(CellOfPitchClass(-7), (std::pair<int, int>{4, 4}));
}

// A real base in the test's folder, with one pupil.
class SavedResults : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = testing::MakeInstalledBase();
    TDataModule1 module;
    // Anne's record is the one her sessions name (code 7).
    ASSERT_TRUE(module.Table_User.Insert({{"Code", 7}, {QString::fromUtf8("Prénom"), "Anne"}, {"Tuteur", "Mme Durand"}}));
    module.Table_User.Close();
    testing::Dialogs().Clear();
  }
  void TearDown() override { ClearComputerName(); }
  QByteArray Lock(const char* file) { return testing::LockFileBytes(file); }
  QString base_;
};

TEST_F(SavedResults, ARowAndThePupilsLastSessionAreWrittenUnderTheirLocks) {
  TResultat r = IntervalSession();
  ASSERT_TRUE(SaveSessionResult(r, "Une bonne séance"));
  const QVariantList row = Row(QString::fromUtf8(
      "SELECT Utilisateur, Tuteur, DateS, TimeS, Questions, Score, Duree, \"User Code\", Session, \"Demandé\", "
      "Confusion, RytMemo, Gamme, \"Ascendant Demandé\" FROM VocarData"));
  ASSERT_EQ(row.size(), 14);
  EXPECT_EQ(row[0], "Anne");
  EXPECT_EQ(row[1], "Mme Durand");
  EXPECT_EQ(row[2], "2024-05-13");
  EXPECT_EQ(row[3], "09:05:30.250");
  EXPECT_EQ(row[4].toInt(), 12);
  EXPECT_EQ(row[5].toInt(), 14);
  EXPECT_EQ(row[6], "1 h  0 mn  30 s");
  EXPECT_EQ(row[7].toInt(), 7);
  EXPECT_EQ(row[8], "Spanivo");
  EXPECT_EQ(row[9].toString().size(), 72);
  EXPECT_EQ(row[10].toString().size(), 1728);
  EXPECT_EQ(row[11], QString::fromUtf8("Une bonne séance"));
  EXPECT_TRUE(row[12].isNull());
  EXPECT_TRUE(row[13].isNull());
  const QVariantList user =
      Row(QString::fromUtf8("SELECT \"Last Session\", \"Last date\", \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  ASSERT_EQ(user.size(), 3);
  EXPECT_EQ(user[0], "Spanivo");
  EXPECT_EQ(user[1], "2024-05-13T09:05:30.250");
  EXPECT_EQ(user[2].toInt(), 14);
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
}

TEST_F(SavedResults, APupilMissingFromTheUsersIsStoredWithoutTutorOrLastSession) {
  TResultat r = IntervalSession();
  r.UserName = "anne";  // the name is matched exactly
  ASSERT_TRUE(SaveSessionResult(r, QString()));
  const QVariantList row = Row("SELECT Utilisateur, Tuteur, RytMemo FROM VocarData");
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0], "anne");
  EXPECT_TRUE(row[1].isNull());
  EXPECT_TRUE(row[2].isNull());
  EXPECT_EQ(Count(QString::fromUtf8("SELECT count(*) FROM VocarUser WHERE \"Last score\" IS NOT NULL")), 0);
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
}

TEST_F(SavedResults, OnAReadOnlyBaseASaveFailsAtOnceInOneBoxAndLocksAreNotWaitedFor) {
  LanguageGuard english(1);
  EXPECT_TRUE(IsBaseWritable(base_));
  BaseReadOnly = true;
  CurrentBaseDir = base_;
  EXPECT_FALSE(TakeLockFile(kResultsLock));
  EXPECT_FALSE(TakeLockFile(kUsersLock));
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());  // nobody is asked to wait
  EXPECT_FALSE(SaveSessionResult(IntervalSession(), QString()));
  BaseReadOnly = false;
  CurrentBaseDir.clear();
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].startsWith("Session report: not saved\r"));
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains("read-only"));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
}

// A pupil replaced the base's database, or its folder, by a link to another
// base of the teacher's: the save is refused in the interface's language,
// names the link, and the other base is left byte for byte as it was.
TEST_F(SavedResults, ALinkPlantedInTheBaseIsNamedAndNothingIsWrittenThroughIt) {
  const QString other = testing::TestRoot() + "/autre";
  for (const auto& link : testing::kPlantedLinks)
    for (const auto& [language, says] : {std::pair{0, "est un lien"}, std::pair{1, "is a link"}}) {
      SCOPED_TRACE(std::string(link.name) + (language ? ", English" : ", French"));
      LanguageGuard guard(language);
      ASSERT_NO_FATAL_FAILURE(testing::MakeOtherBase(
          base_, other,
          {"INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-01-08', '08:00:00.000', 'Anne', 'Autre', 9)",
           "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-01-09', '08:00:00.000', 'Anne', 'Autre', 11)"}));
      const auto before = testing::FolderBytes(other);
      const QString planted = testing::PlantLink(base_, other, link.at);
      testing::Dialogs().Clear();

      EXPECT_FALSE(SaveSessionResult(IntervalSession(), QString()));

      EXPECT_EQ(testing::FolderBytes(other), before);
      ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      const QString shown = testing::Dialogs().ShownTexts()[0];
      EXPECT_TRUE(shown.startsWith(GetMessageText(266).trimmed())) << shown.toStdString();
      EXPECT_TRUE(shown.contains(planted + " " + QString::fromUtf8(says))) << shown.toStdString();
      EXPECT_FALSE(Lock("Vcdata1db.jlk").contains("PC1"));
      EXPECT_FALSE(Lock("Vcusersdb.jlk").contains("PC1"));
      testing::RemovePlantedLink(base_, link.at);
    }
  // The base itself, back in place, still takes the session.
  EXPECT_TRUE(SaveSessionResult(IntervalSession(), QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

// A journal a pupil planted beside the base's database names a teacher's
// private file as its super-journal: the teacher's save is refused, naming
// the journal in the interface's language, and the private file stays as it
// was (SQLite's own recovery would have deleted it).
TEST_F(SavedResults, AJournalNamingAFileOutsideTheBaseIsNamedAndTheFileIsLeftAlone) {
  const QString journal = base_ + "/Base/Base.abs-journal";
  for (const auto& [language, says] : {std::pair{0, " désigne "}, std::pair{1, " names "}}) {
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE(std::to_string(language) + (form ? ", a relative name" : ", a path"));
      LanguageGuard guard(language);
      QDir(testing::TestRoot() + "/teacher").removeRecursively();
      const testing::TOutsideFile outside = testing::PrivateFile(testing::TestRoot() + "/teacher", "private");
      const QByteArray named = testing::NamesReaching(outside.path)[form];
      ASSERT_NO_FATAL_FAILURE(testing::PlantJournalNaming(base_ + "/Base/Base.abs", named));
      testing::Dialogs().Clear();
      EXPECT_FALSE(SaveSessionResult(IntervalSession(), QString()));
      ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      const QString shown = testing::Dialogs().ShownTexts()[0];
      EXPECT_TRUE(shown.contains(journal + QString::fromUtf8(says) + QFile::decodeName(named))) << shown.toStdString();
      EXPECT_TRUE(outside.Unchanged());
      ASSERT_TRUE(QFile::remove(journal));
    }
  }
  EXPECT_TRUE(SaveSessionResult(IntervalSession(), QString()));
}

TEST_F(SavedResults, AFailedWriteLeavesNothingHalfWrittenAndTheUserIsTold) {
  LanguageGuard english(1);
  TResultat r = IntervalSession();
  // The users lock stays with another computer: nothing of the program
  // waits for it and nothing is asked; the session is kept at once, the
  // program's own thread gives up waiting (here within a moment), and
  // nothing is half written meanwhile.
  QFile held(base_ + "/NetDir/Vcusersdb.jlk");
  ASSERT_TRUE(held.open(QIODevice::WriteOnly));
  held.write("ljqzn31\r\nPC2");
  held.close();
  SetBackgroundStoreWaitForTesting(300);
  EXPECT_TRUE(SaveSessionResult(r, QString()));
  EXPECT_TRUE(SettleBackgroundStoresForTesting());
  SetBackgroundStoreWaitForTesting(0);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT count(*) FROM VocarUser WHERE \"Last score\" IS NOT NULL")), 0);
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
  EXPECT_FALSE(Lock("Vcdata1db.jlk").startsWith("ljqzn31"));  // never left held
  // Once the lock is free, the kept session goes in whole.
  QFile::remove(base_ + "/NetDir/Vcusersdb.jlk");
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);

  // The same session stored twice: the second insert fails on the key and
  // changes nothing.
  testing::Dialogs().Clear();
  r.Mark = 3;
  EXPECT_FALSE(SaveSessionResult(r, QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser")), 14);
  EXPECT_EQ(testing::Dialogs().Shown().size(), 1);
}

// The program killed while it saves (here: while it waits for the users
// lock, which another computer holds): the base never has the result without
// the pupil's last session, nor the other way round.
TEST_F(SavedResults, AKillDuringTheSaveLeavesTheResultAndTheLastSessionTogether) {
  QFile held(base_ + "/NetDir/Vcusersdb.jlk");
  ASSERT_TRUE(held.open(QIODevice::WriteOnly));
  held.write("ljqzn31\r\nPC2");
  held.close();
  SetLockWaitLimitMs(600000);
  const TResultat r = IntervalSession();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SaveSessionResult(r, QString()) ? 0 : 1);
  // The saver is in its wait once it has put its ticket down.
  QElapsedTimer waited;
  waited.start();
  while (testing::LockFileBytes("CTVcusersdb.jlk") != "PC1" && waited.elapsed() < 20000) QThread::msleep(5);
  QThread::msleep(100);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const int rows = Count("SELECT count(*) FROM VocarData");
  const int dated = Count(QString::fromUtf8("SELECT count(*) FROM VocarUser WHERE \"Last date\" IS NOT NULL"));
  EXPECT_EQ(rows, dated);

  // Once the other computer is done, the same save goes through whole.
  QFile::remove(base_ + "/NetDir/Vcusersdb.jlk");
  QFile::remove(base_ + "/NetDir/Vcdata1db.jlk");
  ASSERT_TRUE(SaveSessionResult(r, QString()));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(Row(QString::fromUtf8("SELECT \"Last date\" FROM VocarUser")), QVariantList{"2024-05-13T09:05:30.250"});
}

// Sessions whose store failed wait in the user's settings, row and all, in
// the order they came. Nothing is tried, shown or dropped while the base is
// read-only; once it takes them they go in quietly, as they were kept (a
// byte field byte for byte), and each pupil is told of their own at their
// login, once, and of no other pupil's.
TEST_F(SavedResults, KeptSessionsAreStoredAsTheyWereKeptAndToldOnlyToTheirPupil) {
  {
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), "Tom"}}));
    module.Table_User.Close();
  }
  TStoredSession first = SessionRowOf(IntervalSession(), QString());
  TStoredSession tom = first;
  tom.Pupil = "Tom";
  tom.Mark = 6;
  tom.Row["Utilisateur"] = "Tom";
  tom.Row["User Code"] = Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Tom'"));
  tom.Row["Score"] = 6;
  tom.Row["TimeS"] = "10:00:00.000";
  tom.Row["RytParam"] = QByteArray("\x00\xff\r\n kept", 9);
  tom.LastSession["Last score"] = 6;
  EXPECT_TRUE(KeepUnsavedSession(first, "first refusal", false).Kept);
  EXPECT_TRUE(KeepUnsavedSession(tom, "second refusal", true).Kept);
  QList<TKeptSession> kept = KeptUnsavedSessions();
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].Session.Row, first.Row);
  EXPECT_EQ(kept[1].Session.Row, tom.Row);
  EXPECT_EQ(kept[1].Session.LastSession, tom.LastSession);
  EXPECT_EQ(kept[1].Why, "second refusal");
  EXPECT_TRUE(kept[1].AtDesktopEnd);

  // Tom's session stored as the desktop's session ended is his to be told too.
  NoteSessionKeptAtSessionEnd("Tom", "Rythme", 11);

  // The start and a login on a base found read-only: nothing tried or shown, both kept.
  BaseReadOnly = true;
  TellSessionsOfLastRun();
  StoreKeptSessionsAtLogin("Anne");
  BaseReadOnly = false;
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_EQ(KeptUnsavedSessions().size(), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);

  // Anne logs in: both go in; she is told of hers, nothing of Tom's.
  StoreKeptSessionsAtLogin("Anne");
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown[0].contains("Anne") && shown[0].contains("14 sur 20") && !shown[0].contains("Tom") &&
              !shown[0].contains("6 sur 20"))
      << shown[0].toStdString();
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 2);
  EXPECT_EQ(Row("SELECT Score, TimeS FROM VocarData WHERE Utilisateur = 'Anne'"), (QVariantList{14, "09:05:30.250"}));
  EXPECT_EQ(Row("SELECT Score, TimeS, RytParam FROM VocarData WHERE Utilisateur = 'Tom'"),
            (QVariantList{6, "10:00:00.000", QByteArray("\x00\xff\r\n kept", 9)}));
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Tom'")), 6);

  // Tom's login tells him of his, once.
  testing::Dialogs().Clear();
  StoreKeptSessionsAtLogin("Tom");
  shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown[0].contains("Tom") && shown[0].contains("6 sur 20") && shown[0].contains("11 sur 20") &&
              shown[0].contains("à la fermeture de la session de l'ordinateur"))
      << shown[0].toStdString();
  testing::Dialogs().Clear();
  StoreKeptSessionsAtLogin("Tom");
  StoreKeptSessionsAtLogin("Anne");
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 2);

  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  // Stray or altered bytes read as no list, without the room a length read
  // from them would ask for: a list of four thousand million items, a
  // stream under the mark whose digest does not match it.
  QByteArray huge;
  QDataStream(&huge, QIODevice::WriteOnly) << quint32(0xFFFFFFF0u) << quint32(0);
  // Each kept session is a file of its own; an earlier version kept the
  // list in the settings' value: either is read the same way.
  KeepUnsavedSession(first, "kept", false);
  const QDir keptFolder(RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept");
  ASSERT_EQ(keptFolder.entryList(QDir::Files).size(), 1);
  const QString keptFile = keptFolder.filePath(keptFolder.entryList(QDir::Files)[0]);
  QFile file(keptFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray altered = QByteArray::fromBase64(file.readAll());
  file.close();
  ASSERT_FALSE(altered.isEmpty());
  altered[altered.size() - 1] = char(altered[altered.size() - 1] ^ 1);
  for (const QByteArray& value :
       {QByteArray("not a list"), huge.toBase64(), ("VKS1" + QByteArray(32, '\0') + huge).toBase64(), altered.toBase64()}) {
    for (const bool inSettings : {true, false}) {
      SCOPED_TRACE(inSettings);
      if (inSettings) {
        QFile::remove(keptFile);
        reg.WriteString("UnsavedSessions", QString::fromLatin1(value));
      } else {
        reg.DeleteValue("UnsavedSessions");
        ASSERT_TRUE(testing::WriteBytes(keptFile, value));
      }
      EXPECT_TRUE(KeptUnsavedSessions().isEmpty()) << value.toStdString();
      testing::Dialogs().Clear();
      EXPECT_TRUE(StoreKeptSessions());
      EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
      EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 2);
    }
  }
}

// A kept session is stored only while the settings can take it out of
// their list afterwards: with the settings' lock held by another writer it
// stays kept and the base gets nothing, so no start stores it twice; once
// the lock is let go it is stored once.
TEST_F(SavedResults, AKeptSessionTheSettingsCannotLetGoIsNotStoredTwice) {
  ASSERT_TRUE(KeepUnsavedSession(SessionRowOf(IntervalSession(), QString()), "refused", false).Kept);
  {
    const testing::TSettingsLockHeld held;
    EXPECT_FALSE(StoreKeptSessions());
    EXPECT_FALSE(StoreKeptSessions());
  }
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

namespace {

// A pupil record made now; its code.
int NewPupilRecord(const QString& name) {
  TDataModule1 module;
  EXPECT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), name}}));
  module.Table_User.Close();
  return Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = '%1'").arg(name));
}

int PupilCode(const QString& name) {
  return Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = '%1'").arg(name));
}

// A session of `pupil`'s record, marked `mark`, begun at `time` on 13 May 2024.
TStoredSession SessionOf(const QString& pupil, int mark, const QString& time) {
  TResultat r = IntervalSession();
  r.UserName = pupil;
  r.UserCode = static_cast<uint16_t>(PupilCode(pupil));
  r.Mark = static_cast<uint8_t>(mark);
  TStoredSession s = SessionRowOf(r, QString());
  s.Row["TimeS"] = time;
  return s;
}

// The one text shown since the last clear; empty when none or several.
QString OnlyText() {
  const QStringList shown = testing::Dialogs().ShownTexts();
  EXPECT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
  return shown.size() == 1 ? shown[0] : QString();
}

}  // namespace

// A kept session stored by a run that could not take it out of the list
// (another program held the settings' lock from before the commit until
// that run ended) is found in the base as kept by the next process's start,
// and let go as stored; the sessions kept behind it go in, once each, and
// each pupil is told of theirs, once, at their own login.
TEST_F(SavedResults, AKeptSessionStoredButNotLetGoHoldsBackNoOther) {
  const int tom = NewPupilRecord("Tom");
  const int anne = PupilCode("Anne");
  for (const TStoredSession& s : {SessionOf("Anne", 14, "09:05:30.250"), SessionOf("Tom", 6, "10:00:00.000"),
                                  SessionOf("Anne", 17, "11:00:00.000")})
    ASSERT_TRUE(KeepUnsavedSession(s, "refused", false).Kept);

  // Another computer holds the users lock at first, and the settings' lock
  // once the run has begun: the run stores the sessions, but cannot take them
  // out of the list.
  QFile held(base_ + "/NetDir/Vcusersdb.jlk");
  ASSERT_TRUE(held.open(QIODevice::WriteOnly));
  held.write("ljqzn31\r\nPC2");
  held.close();
  // The ticket of an earlier claim, so that the one seen is this run's.
  QFile::remove(base_ + "/NetDir/CTVcusersdb.jlk");
  SetLockWaitLimitMs(600000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The users lock waited for until this test lets it go, not a store's
    // moment: a busy machine may take longer over the steps below.
    const TStoreWait untilLetGo(600000);
    _exit(StoreKeptSessions() ? 0 : 1);
  }
  int status = 0;
  {
    QElapsedTimer waited;
    waited.start();
    while (testing::LockFileBytes("CTVcusersdb.jlk") != "PC1" && waited.elapsed() < 120000) QThread::msleep(5);
    ASSERT_EQ(testing::LockFileBytes("CTVcusersdb.jlk"), "PC1");
    const testing::TSettingsLockHeld settings;
    QFile::remove(base_ + "/NetDir/Vcusersdb.jlk");
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  SetLockWaitLimitMs(15000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 3);
  ASSERT_EQ(KeptUnsavedSessions().size(), 3) << "stored, and still kept";

  // The next process's start (this one, which stored nothing): quiet.
  testing::Dialogs().Clear();
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 3);
  EXPECT_EQ(Count("SELECT count(DISTINCT TimeS) FROM VocarData"), 3);
  EXPECT_EQ(Count("SELECT Score FROM VocarData WHERE Utilisateur = 'Tom'"), 6);

  StoreKeptSessionsAtLogin("Anne", anne);
  QString told = OnlyText();
  EXPECT_TRUE(told.contains("14 sur 20") && told.contains("17 sur 20") && !told.contains("Tom")) << told.toStdString();
  testing::Dialogs().Clear();
  StoreKeptSessionsAtLogin("Tom", tom);
  told = OnlyText();
  EXPECT_TRUE(told.contains("Tom") && told.contains("6 sur 20") && !told.contains("Anne")) << told.toStdString();
  testing::Dialogs().Clear();
  StoreKeptSessionsAtLogin("Anne", anne);
  StoreKeptSessionsAtLogin("Tom", tom);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << "told once";
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 3);
}

// A kept session the base refuses for a cause of its own (a trigger of the
// base, another session of the pupil's under its key) holds back none kept
// after it. It stays kept, and at each of its pupil's logins the pupil is
// told why, in both languages; no other pupil is. Once the cause is gone
// it goes in at the next login, told as saved.
TEST_F(SavedResults, AKeptSessionTheBaseRefusesStaysKeptAndIsSaidToItsPupilOnly) {
  const int tom = NewPupilRecord("Tom");
  const int anne = PupilCode("Anne");
  const TForeignTriggersAllowedForTesting trigger;
  const struct {
    const char* name;
    const char* cause;
    const char* french;
    const char* english;
    const char* undo;
  } causes[] = {
      {"a trigger of the base", "CREATE TRIGGER refuse BEFORE INSERT ON VocarData WHEN NEW.Utilisateur = 'Tom' BEGIN "
                                "SELECT RAISE(ABORT, 'refused by the base'); END",
       // The trigger's own words, whatever the language.
       "refused by the base", "refused by the base", "DROP TRIGGER refuse"},
      {"another session under its key",
       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-05-13', '10:00:00.000', "
       "'Tom', 'Spanivo', 3)",
       "une autre de vos séances commencée au même moment (13/05/2024 10:00:00)",
       "another session of yours begun at the same moment (5/13/2024 10:00:00)",
       "DELETE FROM VocarData WHERE Utilisateur = 'Tom'"},
  };
  const auto run = [](const char* sql) {
    TDataModule1 module;
    QSqlQuery q(module.Base());
    return q.exec(QString::fromUtf8(sql));
  };
  for (const auto& c : causes) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM VocarData");
    for (const TStoredSession& s : {SessionOf("Anne", 14, "09:05:30.250"), SessionOf("Tom", 6, "10:00:00.000"),
                                    SessionOf("Anne", 17, "11:00:00.000")})
      ASSERT_TRUE(KeepUnsavedSession(s, "refused", false).Kept);
    ASSERT_TRUE(run(c.cause));
    testing::Dialogs().Clear();
    EXPECT_FALSE(StoreKeptSessions());
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData WHERE Utilisateur = 'Anne'"), 2);
    ASSERT_EQ(KeptUnsavedSessions().size(), 1);
    EXPECT_EQ(KeptUnsavedSessions()[0].Session.Pupil, "Tom");

    StoreKeptSessionsAtLogin("Anne", anne);
    QString told = OnlyText();
    EXPECT_TRUE(!told.contains("Tom") && !told.contains("6 sur 20")) << told.toStdString();
    for (const int language : {0, 1, 0}) {
      const LanguageGuard guard(language);
      testing::Dialogs().Clear();
      StoreKeptSessionsAtLogin("Tom", tom);
      told = OnlyText();
      EXPECT_TRUE(told.contains(language == 1 ? "your session" : "votre séance") &&
                  told.contains(language == 1 ? "6 out of 20" : "6 sur 20") &&
                  told.contains(QString::fromUtf8(language == 1 ? c.english : c.french)) &&
                  told.contains(language == 1 ? "stays kept" : "reste gardée") && !told.contains("Anne"))
          << told.toStdString();
    }
    EXPECT_EQ(KeptUnsavedSessions().size(), 1);
    ASSERT_TRUE(run(c.undo));
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Tom", tom);
    told = OnlyText();
    EXPECT_TRUE(told.contains("6 sur 20") && told.contains("l'est maintenant")) << told.toStdString();
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(Count("SELECT Score FROM VocarData WHERE Utilisateur = 'Tom'"), 6);
  }
}

// A kept session goes only to the pupil record it was kept for. Tom deleted
// meanwhile (with his results) and a new Tom made: the session is not hers,
// nor stored under her name; it is let go, and she is told so at her login,
// once. A session kept for a record of another base (the network's, say,
// while this start reached the local one), or for a record renamed since,
// waits, unsaid.
TEST_F(SavedResults, AKeptSessionGoesOnlyToTheRecordItWasKeptFor) {
  TStoredSession elsewhere = SessionOf("Anne", 12, "12:00:00.000");
  elsewhere.Row["User Code"] = 900;
  const QString base = CurrentBaseDir;
  CurrentBaseDir = testing::TestRoot() + "/OtherBase";
  ASSERT_TRUE(KeepUnsavedSession(elsewhere, "refused", false).Kept);
  CurrentBaseDir = base;
  NewPupilRecord("Lucie");
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Lucie", 13, "13:00:00.000"), "refused", false).Kept);
  ASSERT_GT(Count(QString::fromUtf8("SELECT count(*) FROM VocarUser WHERE \"Prénom\" = 'Lucie'")), 0);
  {
    TDataModule1 module;
    QSqlQuery q(module.Base());
    ASSERT_TRUE(q.exec(QString::fromUtf8("UPDATE VocarUser SET \"Prénom\" = 'Lucille' WHERE \"Prénom\" = 'Lucie'")));
  }
  for (const auto& [language, said, day] : {std::tuple{0, "n'a pas été enregistrée", "13/05/2024"},
                                            std::tuple{1, "was not saved", "5/13/2024"}}) {
    SCOPED_TRACE(language);
    const LanguageGuard guard(language);
    NewPupilRecord("Tom");
    ASSERT_TRUE(KeepUnsavedSession(SessionOf("Tom", 6, "10:00:00.000"), "refused", false).Kept);
    {
      TDataModule1 module;
      ASSERT_TRUE(DeleteUser(module, "Tom"));
    }
    const int newTom = NewPupilRecord("Tom");

    testing::Dialogs().Clear();
    EXPECT_FALSE(StoreKeptSessions());
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
    ASSERT_EQ(KeptUnsavedSessions().size(), 2);
    EXPECT_EQ(KeptUnsavedSessions()[0].Session.Mark, 12);
    EXPECT_EQ(KeptUnsavedSessions()[1].Session.Mark, 13);
    EXPECT_EQ(Count(QString::fromUtf8("SELECT count(*) FROM VocarUser WHERE \"Last score\" IS NOT NULL")), 0);

    StoreKeptSessionsAtLogin("Anne", PupilCode("Anne"));
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    StoreKeptSessionsAtLogin("Tom", newTom);
    const QString told = OnlyText();
    EXPECT_TRUE(told.contains(QString::fromUtf8(said)) && told.contains(day) && !told.contains("votre séance") &&
                !told.contains("your session") && !told.contains(" 6 "))
        << told.toStdString();
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Tom", newTom);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << "told once";
    StoreKeptSessionsAtLogin("Lucille", PupilCode("Lucille"));
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
    EXPECT_EQ(KeptUnsavedSessions().size(), 2);
    TDataModule1 module;
    ASSERT_TRUE(DeleteUser(module, "Tom"));
  }
}

// On an account whose settings folder is not made yet, a disk without room
// is said as a full disk, naming the folder, in the interface language; the
// folder's absence is no cause of its own.
TEST_F(SavedResults, AFullDiskWithoutASettingsFolderIsSaidAsAFullDisk) {
  const QString disk = testing::TestRoot() + "/home";
  ASSERT_TRUE(QDir().mkpath(disk));
  if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
    GTEST_SKIP() << "needs root to mount a small disk";
  const std::shared_ptr<void> unmount(nullptr, [&](void*) { ::umount(QFile::encodeName(disk).constData()); });
  QFile filler(disk + "/filler");
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly));  // the last entry the disk had
  filler.close();
  const QByteArray hive = qgetenv("VOCARIS_REGISTRY_USER");
  const std::shared_ptr<void> restore(nullptr, [&](void*) { qputenv("VOCARIS_REGISTRY_USER", hive); });
  qputenv("VOCARIS_REGISTRY_USER", QFile::encodeName(disk + "/.config/Vocaris/user.reg.ini"));
  for (const auto& [language, said] : {std::pair{0, "le disque de vos réglages est plein"},
                                       std::pair{1, "the disk that holds your settings is full"}}) {
    const LanguageGuard guard(language);
    const TKeepResult kept = KeepUnsavedSession(SessionOf("Anne", 14, "09:05:30.250"), "refused", false);
    EXPECT_FALSE(kept.Kept);
    EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::DiskFull);
    EXPECT_TRUE(kept.Why.contains(QString::fromUtf8(said)) && kept.Why.contains(disk + "/.config") &&
                !kept.Why.contains(".lock") && !kept.Why.contains("No such file"))
        << kept.Why.toStdString();
  }
}

// The files that keep the sessions are their account's alone: each kept
// session's, in a folder of its own, and the settings, written with mode
// 0600 whatever the creation mask; a settings file an earlier version left
// readable by others is still read, and made private at the next start.
TEST_F(SavedResults, TheSettingsThatKeepSessionsAreReadableByTheirAccountOnly) {
  const QString hive = RegistryHiveFile(RegistryRoot::CurrentUser);
  const auto mode = [&hive] {
    struct stat st {};
    return ::stat(QFile::encodeName(hive).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(KeepUnsavedSession(SessionRowOf(IntervalSession(), QString()), "refused", false).Kept);
  // The session's own file, in a folder of the account's alone.
  const QDir kept(hive + ".kept");
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  ASSERT_EQ(kept.entryList(QDir::Files).size(), 1);
  EXPECT_EQ(modeOf(kept.filePath(kept.entryList(QDir::Files)[0])), 0600u);
  EXPECT_EQ(modeOf(kept.path()), 0700u);
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("Kept", "the settings themselves"));
  EXPECT_EQ(mode(), 0600u);
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0644), 0);  // as an earlier version left it
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
  BaseReadOnly = true;  // nothing is written: the start alone makes it private
  TellSessionsOfLastRun();
  BaseReadOnly = false;
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
  ::umask(mask);
}

// One judgement of a failed store's cause, from what the store saw: the
// start's finding, a lock's fault, the base's open, SQLite's result code and
// the system's error behind it. Each cause has its sentence in both
// languages, with its way out.
TEST(StoreFailure, EachFailureIsJudgedToItsCause) {
  const auto lock = [](TLockFault::TKind kind, int error) {
    TStoreFailure f;
    f.Lock = {kind, "Vcusersdb.jlk", error};
    return f;
  };
  const auto sql = [](int code, int error = 0, bool writable = true) {
    TStoreFailure f;
    f.SqliteCode = code;
    f.Error = error;
    f.BaseWritable = writable;
    return f;
  };
  const auto open = [](const char* reason) {
    TStoreFailure f;
    f.OpenReason = reason;
    return f;
  };
  TStoreFailure startReadOnly;
  startReadOnly.BaseReadOnly = true;
  const struct {
    const char* what;
    TStoreFailure failure;
    TStoreFault cause;
  } cases[] = {
      {"the start found the base read-only", startReadOnly, TStoreFault::ReadOnly},
      {"a lock that may not be written", lock(TLockFault::NotWritten, EACCES), TStoreFault::ReadOnly},
      {"a lock on a read-only mount", lock(TLockFault::NotWritten, EROFS), TStoreFault::ReadOnly},
      {"a lock on a full disk", lock(TLockFault::NotWritten, ENOSPC), TStoreFault::DiskFull},
      {"a lock beyond the quota", lock(TLockFault::NotWritten, EDQUOT), TStoreFault::DiskFull},
      {"a lock read back as another's", lock(TLockFault::NotWritten, 0), TStoreFault::InUse},
      {"another computer's lock, not waited for", lock(TLockFault::GivenUp, 0), TStoreFault::InUse},
      {"a lock whose folder is gone", lock(TLockFault::NotWritten, ENOENT), TStoreFault::Other},
      {"SQLite: read-only", sql(8), TStoreFault::ReadOnly},
      {"SQLite: full", sql(13), TStoreFault::DiskFull},
      {"SQLite: a write error on a full disk", sql(10, ENOSPC), TStoreFault::DiskFull},
      {"SQLite: a write error past the file size limit", sql(10, EFBIG), TStoreFault::DiskFull},
      {"SQLite: no journal in a folder it may not write", sql(14, 0, false), TStoreFault::ReadOnly},
      {"SQLite: malformed", sql(11), TStoreFault::Damaged},
      {"SQLite: not a database", sql(26), TStoreFault::Damaged},
      {"SQLite: busy", sql(5), TStoreFault::InUse},
      {"SQLite: locked", sql(6), TStoreFault::InUse},
      {"SQLite: a trigger's refusal", sql(19), TStoreFault::Other},
      {"SQLite: another write error", sql(10, EIO), TStoreFault::Other},
      {"the open: another program holds it", open("database is locked"), TStoreFault::InUse},
      {"the open: malformed", open("database disk image is malformed"), TStoreFault::Damaged},
      {"the open: not a database", open("file is not a database"), TStoreFault::Damaged},
      {"the open: a folder in the way", open("/srv/base/Base/Base.abs is a folder"), TStoreFault::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyStoreFailure(c.failure), c.cause) << c.what;

  const struct {
    TStoreFault cause;
    const char *french, *english;
  } texts[] = {{TStoreFault::ReadOnly, "lecture seule", "read-only"},
               {TStoreFault::DiskFull, "libérez de la place", "free some space"},
               {TStoreFault::Damaged, "prévenez l'administrateur", "tell the administrator"},
               {TStoreFault::InUse, "réessayez dans un moment", "try again in a moment"}};
  for (const auto& t : texts) {
    {
      LanguageGuard french(0);
      EXPECT_TRUE(StoreFaultText(t.cause).contains(QString::fromUtf8(t.french))) << StoreFaultText(t.cause).toStdString();
    }
    LanguageGuard english(1);
    EXPECT_TRUE(StoreFaultText(t.cause).contains(QString::fromUtf8(t.english))) << StoreFaultText(t.cause).toStdString();
  }
  EXPECT_TRUE(StoreFaultText(TStoreFault::Other).isEmpty());
}

// The exercise window as the report window meets it.
class ExerciseWindow : public QWidget, public TMessageReceiver {
public:
  ExerciseWindow() { handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w});
    if (msg == MsgResultRequest && w == 0) SendWindowMessage(l, MsgResultRecord, kind, reinterpret_cast<LParam>(&record));
    if (msg == MsgResultRequest && w == 1) record.Saved = true;
    return 0;
  }
  bool Got(uint32_t msg, WParam w) const {
    return std::find(got.begin(), got.end(), std::pair<uint32_t, WParam>{msg, w}) != got.end();
  }
  WindowHandle handle = 0;
  TResultat record;
  WParam kind = 0;
  std::vector<std::pair<uint32_t, WParam>> got;
};

class ReportWindow : public SavedResults {
protected:
  TForm_Resultat* Open(WParam kind) {
    exercise_.kind = kind;
    auto* report = new TForm_Resultat(&exercise_);
    report->ExerciseWindow = exercise_.handle;
    report->SaveSession = SaveSessionResult;
    return report;
  }
  ExerciseWindow exercise_;
};

TEST_F(ReportWindow, TheReportCopiesTheRecordSavesOnceAndTellsTheExerciseWindow) {
  LanguageGuard english(1);
  exercise_.record = IntervalSession();
  QPointer<TForm_Resultat> report = Open(1);
  EXPECT_EQ(report->ReportKind(), 1);
  EXPECT_EQ(report->Record().UserName, "Anne");
  EXPECT_EQ(report->windowTitle(), "Session report");
  exercise_.record.UserName = "changed";  // a copy, not a view
  EXPECT_EQ(report->Record().UserName, "Anne");
  EXPECT_TRUE(report->Save1->isEnabled());
  EXPECT_TRUE(report->Save1->isVisible());
  EXPECT_EQ(report->Line(2)->text(), "Session: Interval dictation");
  EXPECT_TRUE(report->Line(14)->isVisibleTo(report));
  EXPECT_EQ(report->Grid(1)->rowCount(), 4);
  EXPECT_EQ(report->Grid(3)->item(2, 0)->text(), report->Text().Grid3.Cells[2][0]);
  EXPECT_EQ(report->Grid(2)->y(), report->Line(13)->geometry().bottom() + 1 + 5);
  report->show();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  report->grab().save(::vocaris::testing::ScreenshotFolder() + "/session_report_intervals.png");

  report->ShowComment();
  report->SetCommentText("Progress");
  report->SaveClick();
  EXPECT_FALSE(report->Save1->isEnabled());
  EXPECT_TRUE(report->SavedHere());
  EXPECT_TRUE(exercise_.Got(MsgResultRequest, 1));
  EXPECT_TRUE(exercise_.record.Saved);
  report->SaveClick();  // once only
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(Row("SELECT RytMemo FROM VocarData").value(0), "Progress");

  report->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(report.isNull());
  EXPECT_TRUE(exercise_.Got(MsgChildClosed, 1));

  // A second report on the stored record cannot save again.
  TForm_Resultat* again = Open(0);
  EXPECT_FALSE(again->Save1->isEnabled());
  EXPECT_TRUE(again->Grid(1)->isVisibleTo(again));
  EXPECT_FALSE(again->Grid(2)->isVisibleTo(again));
  delete again;
}

// A long report (every interval asked, each confused with two others) lies
// whole on a small screen, its frame included, whether or not a panel takes
// the screen's bottom; its grids are read without scrolling sideways, in
// either language (a long interval name widens its own column only).
TEST_F(ReportWindow, ALongReportLiesWholeOnASmallScreenAndNeedsNoSidewaysScrolling) {
  testing::TProgramFont font;
  exercise_.record = IntervalSession();
  for (int i = 1; i <= 24; ++i) {
    exercise_.record.AskedByInterval[i] = 3;
    exercise_.record.AnswersByInterval[i] = 5;
    exercise_.record.ErrorsByInterval[i] = 2;
    exercise_.record.ErrorPercent[i] = 40;
    exercise_.record.Confusion[i][i % 24 + 1] = 1;
    exercise_.record.Confusion[i][(i + 5) % 24 + 1] = 1;
    ++exercise_.record.AnsweredNotAsked[i % 24 + 1];
    ++exercise_.record.AnsweredNotAsked[(i + 5) % 24 + 1];
  }
  const struct {
    QSize screen;
    QRect area;
  } screens[] = {{{1280, 720}, {0, 0, 1280, 720}}, {{1280, 720}, {0, 0, 1280, 680}}, {{1366, 768}, {0, 27, 1366, 741}}};
  for (const auto& s : screens)
    for (uint8_t language : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << s.area.width() << "x" << s.area.height() << ", language " << int(language));
      TScreenOverride screen(s.screen, 32, s.area);
      LanguageGuard guard(language);
      std::unique_ptr<TForm_Resultat> report(Open(2));
      EXPECT_PLACED_ON_SCREEN(report.get(), s.area);
      report->show();
      QApplication::processEvents();
      auto* scroll = qobject_cast<QScrollArea*>(report->centralWidget());
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << scroll->widget()->width();
      if (s.area.height() == 720) {
        QDir().mkpath(::vocaris::testing::ScreenshotFolder());
        report->grab().save(::vocaris::testing::ScreenshotFolder() +
                            (language ? "/session_report_long_1280x720_en.png" : "/session_report_long_1280x720_fr.png"));
      }
    }
}

TEST_F(ReportWindow, GuestsAndViewingReportsCannotSaveAndADirectionReportShowsItsCounts) {
  LanguageGuard english(1);
  exercise_.record = IntervalSession();
  exercise_.record.UserCode = 0;
  std::unique_ptr<TForm_Resultat> guest(Open(0));
  EXPECT_FALSE(guest->Save1->isEnabled());
  EXPECT_FALSE(guest->MenuMemo->isEnabled());

  exercise_.record = IntervalSession();
  std::unique_ptr<TForm_Resultat> viewing(Open(2));
  EXPECT_FALSE(viewing->Save1->isVisible());
  EXPECT_TRUE(viewing->Grid(3)->isVisibleTo(viewing.get()));

  exercise_.record.SessionName = "Inter_Sens";
  exercise_.record.AscendingAsked = 8;
  std::unique_ptr<TForm_Resultat> direction(Open(0));
  EXPECT_EQ(direction->Line(11)->text(), "Number of ascending questions: 8");
  EXPECT_TRUE(direction->Line(14)->isVisibleTo(direction.get()));
  EXPECT_FALSE(direction->Grid(1)->isVisibleTo(direction.get()));

  exercise_.record.Answers = 0;
  exercise_.record.SessionName = "Spanivo";
  std::unique_ptr<TForm_Resultat> empty(Open(0));
  EXPECT_TRUE(empty->Line(2)->isVisibleTo(empty.get()));
  EXPECT_FALSE(empty->Line(3)->isVisibleTo(empty.get()));
  EXPECT_EQ(empty->Line(2)->y(), empty->Line(1)->y() + 25);
}

TEST_F(ReportWindow, AMelodyReportsIntervalGridSpansThePageAtAnyResolution) {
  exercise_.record = IntervalSession();
  exercise_.record.SessionName = "Cantabo 2 voix";
  for (int i = 1; i <= 24; i += 2) exercise_.record.IntervalChoice[i] = true;
  std::unique_ptr<TForm_Resultat> report(Open(1));
  ASSERT_GT(report->Text().Grid1.ColCount, 6);
  // The same pixels make an A4 page at 300 dpi and an A6 page at 600 dpi.
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    const QList<QImage> pages = report->RenderPages(QSize(2480, 3508), dpi);
    ASSERT_FALSE(pages.isEmpty());
    const QImage& page = pages[0];
    page.save(::vocaris::testing::ScreenshotFolder() + QStringLiteral("/session_report_melody_%1dpi.png").arg(dpi));
    // The grid lies below the report's lines: its rightmost ink.
    int right = 0;
    for (int y = page.height() / 4; y < page.height(); ++y)
      for (int x = page.width() - 1; x > right; --x)
        if (qGray(page.pixel(x, y)) < 128) {
          right = x;
          break;
        }
    EXPECT_GT(right, page.width() * 8 / 10);
    EXPECT_LT(right, page.width() - page.width() / 50);  // and never past the margin
  }
}

TEST_F(ReportWindow, TheReportPrintsToPdfThroughThePrintDialog) {
  LanguageGuard english(1);
  exercise_.record = IntervalSession();
  for (int i = 1; i <= 24; ++i) {
    exercise_.record.AskedByInterval[i] = 2;
    exercise_.record.ErrorsByInterval[i] = 1;
    exercise_.record.Confusion[i][i % 24 + 1] = 1;
    exercise_.record.AnsweredNotAsked[i % 24 + 1] = 1;
  }
  std::unique_ptr<TForm_Resultat> report(Open(1));
  const QString direct = testing::TestRoot() + "/direct.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(direct);
    EXPECT_GE(report->PageCount(printer), 1);
    report->PrintReport(printer);
  }
  EXPECT_GT(QFileInfo(direct).size(), 5000);
  // The same pages as pictures: the header, the lines and the three grids,
  // the long grids going on over a second page.
  const QList<QImage> pages = report->RenderPages(QSize(827, 1169), 100);
  ASSERT_GE(pages.size(), 2);
  pages[0].save(::vocaris::testing::ScreenshotFolder() + "/session_report_print_page1.png");
  pages[1].save(::vocaris::testing::ScreenshotFolder() + "/session_report_print_page2.png");
  // Every page keeps its ink 15 mm (59 pixels at 100 dpi) clear of the
  // paper's edges, the wide tables narrowed to fit.
  for (const QImage& page : pages) {
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 160) ink = ink.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 59);
    EXPECT_GE(ink.top(), 59);
    EXPECT_LE(ink.right(), page.width() - 59);
    EXPECT_LE(ink.bottom(), page.height() - 59);
    EXPECT_GT(ink.right(), page.width() * 3 / 4);  // the tables still span the page
  }
  EXPECT_TRUE(report->Text().Lines[2].startsWith("Session: ")) << report->Text().Lines[2].toStdString();
  // A grid going on over a page is read under its title row there too.
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    QProcess text;
    text.start("pdftotext", {"-layout", "-f", "2", "-l", "2", direct, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split('\n');
    const auto row = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
      return line.contains("taken for") || line.contains("instead of");
    });
    ASSERT_NE(row, lines.end()) << lines.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), row, [](const QString& line) { return line.contains("Ratio"); }))
        << lines.join('\n').toStdString();
  }

  const QString viaDialog = testing::TestRoot() + "/dialog.pdf";
  int pagesOffered = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* print = qobject_cast<QPrintDialog*>(&dialog);
    if (!print) return int(QDialog::Rejected);
    pagesOffered = print->maxPage();
    print->printer()->setOutputFormat(QPrinter::PdfFormat);
    print->printer()->setOutputFileName(viaDialog);
    return int(QDialog::Accepted);
  });
  report->PrintClick();
  EXPECT_GE(pagesOffered, 1);
  QFile pdf(viaDialog);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GT(bytes.size(), 5000);
  EXPECT_TRUE(bytes.contains("/Type /Page"));

  // A cancelled dialog prints nothing.
  const QString cancelled = testing::TestRoot() + "/cancelled.pdf";
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) print->printer()->setOutputFileName(cancelled);
    return int(QDialog::Rejected);
  });
  report->PrintClick();
  EXPECT_FALSE(QFile::exists(cancelled));
}

}  // namespace
}  // namespace vocaris
