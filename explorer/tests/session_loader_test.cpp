#include <gtest/gtest.h>

#include <QSqlField>
#include <QSqlRecord>
#include <deque>

#include "explorer/explorer_messages.h"
#include "explorer/session_loader.h"
#include "explorer/session_queries.h"
#include "explorer/tests/explorer_fixture.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_results.h"
#include "foundation/general_helpers.h"
#include "shell/session_report.h"

namespace vocaris {
namespace {

// A VocarData row with only the given fields set.
QSqlRecord Row(std::initializer_list<std::pair<const char*, QVariant>> fields) {
  QSqlRecord r;
  for (const auto& [name, value] : fields) {
    QSqlField f(QString::fromUtf8(name), value.metaType());
    f.setValue(value);
    r.append(f);
  }
  return r;
}

QString Groups(const QList<std::pair<int, int>>& valueAt, int count = 24) {
  QString text(count * 3, QLatin1Char('0'));
  for (auto [index, value] : valueAt) text.replace((index - 1) * 3, 3, QString::number(value, 16).rightJustified(3, '0'));
  return text;
}

TEST(SessionKinds, CodesOfTheStoredNames) {
  const std::pair<const char*, int> cases[] = {
      {"Inter_Sens", 1},      {"Spanivo", 2},          {"Justavo", 3},          {"Lecture", 4},
      {"Lecture instrum", 5}, {"Lecture chantée", 6},  {"Cantabo 1 voix", 7},   {"Cantabo 4 voix", 10},
      {"Cantabo vocal", 11},  {"Cantabo instr", 12},   {"Lecture Ryth", 14},    {"Dictée Ryth", 15},
      {"Cantabo", 0},         {"spanivo", 0},          {"", 0}};
  for (const auto& [name, code] : cases) EXPECT_EQ(SessionKindCode(QString::fromUtf8(name)), code) << name;
}

TEST(SessionDecoding, HexadecimalGroupsAndTheirDamagedForms) {
  std::array<uint16_t, 25> counts{};
  DecodeIntervalCounts(Groups({{1, 0xFFF}, {3, 5}, {24, 0x12}}), counts);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 0xFFF);
  EXPECT_EQ(counts[3], 5);
  EXPECT_EQ(counts[24], 0x12);
  DecodeIntervalCounts(QStringLiteral("00500G007"), counts);  // short, one group not hexadecimal
  EXPECT_EQ(counts[1], 5);
  EXPECT_EQ(counts[2], 0);
  EXPECT_EQ(counts[3], 7);
  EXPECT_EQ(counts[4], 0);
  DecodeIntervalCounts(QString(), counts);
  EXPECT_EQ(counts[1], 0);

  std::array<std::array<uint16_t, 25>, 25> confusion{};
  QString matrix(24 * 72, QLatin1Char('0'));
  matrix.replace((3 - 1) * 72 + (4 - 1) * 3, 3, QStringLiteral("002"));
  DecodeConfusionMatrix(matrix, confusion);
  EXPECT_EQ(confusion[3][4], 2);
  EXPECT_EQ(confusion[4][3], 0);
}

TEST(SessionDecoding, ReadingHeaderBlocksAndDamagedClefs) {
  // Clefs 2 then 8; the five other clef digits are ignored.
  QString exact = QStringLiteral("2800000") + QStringLiteral("2");
  QString block2(177, '0'), block8(177, '0');
  block2.replace(29 * 3, 3, QStringLiteral("004"));  // position 0
  block8.replace(0, 3, QStringLiteral("001"));       // position -29
  exact += block2 + block8;
  uint8_t count = 0;
  TClefCodes clefs{};
  TReadingCounts right{}, wrong{};
  DecodeReadingCounts(exact, count, clefs, right);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(clefs[1], 2);
  EXPECT_EQ(clefs[2], 8);
  EXPECT_EQ(right[0][29], 4);
  EXPECT_EQ(right[6][0], 1);
  QString inexact(177 * 2, '0');
  inexact.replace(177 + 58 * 3, 3, QStringLiteral("003"));  // second block (bass), position 29
  DecodeReadingErrors(inexact, count, clefs, wrong);
  EXPECT_EQ(wrong[6][58], 3);

  // A damaged row: count 9 and clef codes F and 0 never index the arrays.
  DecodeReadingCounts(QStringLiteral("F02000091"), count, clefs, right);
  EXPECT_EQ(count, 7);
  DecodeReadingErrors(QString(500, 'F'), count, clefs, wrong);
  EXPECT_EQ(wrong[0][0], 0xFFF);  // the treble clef (third) is read
  DecodeReadingCounts(QString(), count, clefs, right);
  EXPECT_EQ(count, 0);
}

TEST(SessionDecoding, RhythmRecordRoundTripAndShortBlob) {
  TRytSession s;
  s.Activity = 1;
  s.SignCount = 300;
  s.Missing = 2;
  s.Early = 3;
  s.Correct = 250;
  s.Late = 4;
  s.Other = 5;
  s.Mark = 17;
  s.SessionDate = testing::Day(2026, 3, 31);
  s.StartTime = testing::At(17, 0);
  s.EndTime = testing::At(17, 12);
  s.Tolerance = -120;
  const QByteArray blob = PackRhythmSessionRecord(s);
  ASSERT_EQ(blob.size(), 42);
  EXPECT_EQ(static_cast<uint8_t>(blob[1]), 300 & 0xFF);  // little-endian
  EXPECT_EQ(static_cast<uint8_t>(blob[2]), 300 >> 8);
  const TRytSession back = UnpackRhythmSessionRecord(blob);
  EXPECT_EQ(back.SignCount, 300);
  EXPECT_EQ(back.Correct, 250);
  EXPECT_EQ(back.Mark, 17);
  EXPECT_DOUBLE_EQ(back.EndTime, s.EndTime);
  EXPECT_EQ(back.Tolerance, -120);
  EXPECT_EQ(back.QuestionCount, 0);
  const TRytSession shortOne = UnpackRhythmSessionRecord(blob.left(20));
  EXPECT_EQ(shortOne.Mark, 17);
  EXPECT_EQ(shortOne.SessionDate, 0);
  EXPECT_EQ(shortOne.Tolerance, 0);
}

TEST(SessionLoading, IntervalCountsErrorRatesAndTheScoreCheck) {
  SetExplorerLanguages(0);
  TSessionLoader loader;
  // 5 right minor thirds and 2 wrong: 7 answers, 29 % errors (rounded, as
  // the exercises round it).
  loader.LoadSessionResult(Row({{"Session", "Spanivo"}, {"Score", 20}, {"Demandé", Groups({{3, 5}})},
                                {"Demandé non Répondu", Groups({{3, 2}})}, {"Gamme", "Do majeur"}}));
  const TResultat& r = loader.Result();
  EXPECT_EQ(r.SessionKind, 2);
  EXPECT_EQ(r.AnswersByInterval[3], 7);
  EXPECT_EQ(r.ErrorPercent[3], 29);
  EXPECT_EQ(r.Answers, 7);
  EXPECT_EQ(r.RightAnswers, 5);
  EXPECT_EQ(r.ScaleName, "Do majeur");  // every kind with a scale keeps it
  // Every rate as the exercise computed it when the session was played.
  for (const auto& [right, wrong] : {std::pair{4, 3}, std::pair{7, 1}, std::pair{1, 2}, std::pair{3, 5}}) {
    loader.LoadSessionResult(Row({{"Session", "Spanivo"}, {"Score", 20}, {"Demandé", Groups({{5, right}})},
                                  {"Demandé non Répondu", Groups({{5, wrong}})}}));
    EXPECT_EQ(loader.Result().ErrorPercent[5],
              PercentOf(static_cast<uint16_t>(wrong), static_cast<uint16_t>(right + wrong)))
        << right << "/" << wrong;
  }
  // 10 questions and 2 wrong answers with a stored 15: one question was
  // found by elimination (12 answers, 9 right), the only reading the mark
  // allows.
  loader.LoadSessionResult(Row({{"Session", "Justavo"}, {"Score", 15}, {"Demandé", Groups({{1, 10}})},
                                {"Demandé non Répondu", Groups({{2, 2}})}}));
  EXPECT_EQ(loader.Result().RightAnswers, 9);
  EXPECT_EQ(loader.Result().Answers, 12);
  EXPECT_EQ(loader.Result().AnswersUnsure, 0);
  EXPECT_EQ(loader.Result().RightUnsure, 0);
  EXPECT_EQ(loader.Result().SessionName, OptelLangFr(5067));
}

// A question answered wrong and perhaps never found, read back from the
// base, whose row cannot tell it from one found at the end (by elimination,
// not counted right). The summary gives the answers as a range; the rate of
// an interval whose only question it may be is a range up to 100 %. Where
// the mark says for certain that a question had no answer, on the only
// interval asked the grid counts what the summary counts; elsewhere the
// summary says what the grid counts.
TEST(SessionLoading, TheGridOfAQuestionNeverFound) {
  const QString dash = QString(QChar(0x2013));
  const struct {
    const char* name;
    QList<std::pair<int, int>> asked, wrong;
    int score;
    QString summaryAnswers;
    QList<QStringList> rows;  // answers, errors, rate
    uint32_t gridAnswers;     // said under the summary's answers when one question certainly had none
  } cases[] = {
      {"seven wrong answers, then found by elimination or never", {{9, 1}}, {{9, 7}}, 0, "7" + dash + "8",
       {{"8", "7", "88" + dash + "100"}}, 0},
      {"ten questions on one interval, the last perhaps left open", {{8, 10}}, {{8, 5}}, 12, "14" + dash + "15",
       {{"15", "5", "33"}}, 0},
      {"three questions, the last certainly left open", {{8, 3}}, {{8, 3}}, 8, "5", {{"5", "3", "60"}}, 0},
      {"a question certainly never found beside found ones", {{3, 1}, {5, 1}, {9, 1}}, {{3, 2}, {9, 1}}, 8, "5",
       {{"3", "2", "67" + dash + "100"}, {"0" + dash + "1", "0", "0"}, {"2", "1", "50" + dash + "100"}}, 6},
      {"a question perhaps never found beside found ones", {{3, 2}, {5, 3}, {9, 1}}, {{3, 1}, {9, 7}}, 7,
       "13" + dash + "14", {{"3", "1", "33"}, {"3", "0", "0"}, {"8", "7", "88" + dash + "100"}}, 0},
      {"every question found", {{3, 5}}, {{3, 2}}, 14, "7", {{"7", "2", "29"}}, 0},
  };
  for (uint8_t language : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", language " << int(language));
      SetExplorerLanguages(language);
      TSessionLoader loader;
      loader.LoadSessionResult(Row({{"Session", "Spanivo"}, {"Score", c.score}, {"DateS", "2026-12-01"},
                                    {"TimeS", "10:00:00"}, {"Demandé", Groups(c.asked)},
                                    {"Demandé non Répondu", Groups(c.wrong)}}));
      const TResultat& r = loader.Result();
      const TReportText text = BuildReportText(r, 2);
      ASSERT_EQ(text.Grid1.RowCount, c.rows.size() + 1);
      for (int row = 1; row < text.Grid1.RowCount; ++row)
        EXPECT_EQ((QStringList{text.Grid1.Cell(1, row), text.Grid1.Cell(2, row), text.Grid1.Cell(3, row)}),
                  c.rows[row - 1]);
      const QStringList lines = text.Lines[7].split(QLatin1Char('\r'));
      EXPECT_TRUE(lines[0].endsWith(QLatin1Char(' ') + c.summaryAnswers)) << lines[0].toStdString();
      EXPECT_EQ(lines.size() > 1, c.gridAnswers != 0 || c.summaryAnswers.contains(dash)) << text.Lines[7].toStdString();
      if (c.gridAnswers != 0)
        EXPECT_TRUE(lines[1].startsWith(language == 1 ? QStringLiteral("(the grid counts %1:").arg(c.gridAnswers)
                                                       : QStringLiteral("(la grille en compte %1 :").arg(c.gridAnswers)))
            << lines[1].toStdString();
      EXPECT_FALSE(text.Lines[7].contains(QStringLiteral("limination"))) << text.Lines[7].toStdString();
    }
  SetExplorerLanguages(0);
}

// A pupil's session played on the interval exercise's own engine and turned
// into its row by the exercise's own code: each question its interval, then
// the intervals answered to it (none: left open).
QSqlRecord PlayedIntervalRow(const QList<std::pair<int, QList<int>>>& questions) {
  TSpanivo e;
  std::deque<int> draws;
  e.SetRandomSource([&draws](int) {
    const int d = draws.empty() ? 0 : draws.front();
    if (!draws.empty()) draws.pop_front();
    return d;
  });
  for (const auto& [interval, answers] : questions) {
    draws.insert(draws.end(), {10 * (interval - 1), 0, 30});  // the interval, the lowest note, upward
    e.NewQuestion();
    EXPECT_EQ(e.CurrentInterval, interval);
    for (int answer : answers) e.CheckAnswer(static_cast<uint8_t>(answer));
  }
  TResultat r;
  FillIntervalResult(r, e, false);
  r.UserName = "Anne";
  QSqlRecord row;
  const QVariantMap values = ResultRowValues(r, QVariant(), QString());
  for (auto it = values.begin(); it != values.end(); ++it) {
    QSqlField f(it.key(), it.value().metaType());
    f.setValue(it.value());
    row.append(f);
  }
  return row;
}

// What the pupil saw during the session is never exceeded by what the report
// claims: where the row cannot tell whether the last question got its
// answer, the answers and the right answers read as ranges that hold the
// pupil's own figures, and an interval whose only question may never have
// been answered reads "0–1" answers.
TEST(SessionLoading, AnIntervalSessionEndedWithAQuestionOpenReadsAsRanges) {
  const QString dash = QString(QChar(0x2013));
  const struct {
    const char* name;
    QList<std::pair<int, QList<int>>> questions;
    int seenAnswers, seenRight;  // as the exercise showed them
    QString answers, rightAnswers;
    QList<QStringList> rows;  // interval's answers, errors, rate
  } cases[] = {
      {"nine found, one wrong, the tenth left unanswered",
       {{3, {4, 3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {}}},
       10, 9, "10" + dash + "11", "9" + dash + "10",
       {{"4", "1", "25"}, {"3", "0", "0"}, {"3", "0", "0"}, {"0" + dash + "1", "0", "0"}}},
      {"nine found, the tenth answered wrong and left open",
       {{3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {5}}},
       10, 9, "10" + dash + "11", "9" + dash + "10",
       {{"3", "0", "0"}, {"3", "0", "0"}, {"3", "0", "0"}, {"2", "1", "50" + dash + "100"}}},
      {"a question played and never answered beside others", {{3, {3}}, {3, {3}}, {3, {3}}, {7, {}}}, 3, 3,
       "3" + dash + "4", "3" + dash + "4", {{"3", "0", "0"}, {"0" + dash + "1", "0", "0"}}},
      // A session whose row tells: the mark rules the open question out.
      {"every question found, two wrong answers", {{3, {4, 3}}, {3, {5, 3}}, {5, {5}}}, 5, 3, "5", "3",
       {{"4", "2", "50"}, {"1", "0", "0"}}},
  };
  for (uint8_t language : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", language " << int(language));
      SetExplorerLanguages(language);
      TSessionLoader loader;
      loader.LoadSessionResult(PlayedIntervalRow(c.questions));
      const TResultat& r = loader.Result();
      // The pupil's own figures lie within what the report says.
      EXPECT_LE(r.Answers - r.AnswersUnsure, c.seenAnswers);
      EXPECT_GE(r.Answers, c.seenAnswers);
      EXPECT_LE(r.RightAnswers - r.RightUnsure, c.seenRight);
      EXPECT_GE(r.RightAnswers, c.seenRight);
      const TReportText text = BuildReportText(r, 2);
      EXPECT_TRUE(text.Lines[7].split('\r')[0].endsWith(' ' + c.answers)) << text.Lines[7].toStdString();
      EXPECT_TRUE(text.Lines[8].endsWith(' ' + c.rightAnswers)) << text.Lines[8].toStdString();
      ASSERT_EQ(text.Grid1.RowCount, c.rows.size() + 1);
      for (int row = 1; row < text.Grid1.RowCount; ++row)
        EXPECT_EQ((QStringList{text.Grid1.Cell(1, row), text.Grid1.Cell(2, row), text.Grid1.Cell(3, row)}),
                  c.rows[row - 1]);
      // A range is said, in the report's language.
      const bool ranged = c.answers.contains(dash);
      EXPECT_EQ(text.Lines[7].contains(language == 1 ? "does not keep whether" : "ne garde pas si"), ranged)
          << text.Lines[7].toStdString();
    }
  SetExplorerLanguages(0);
}

TEST(SessionLoading, EachLoadStartsFromAnEmptyRecord) {
  TSessionLoader loader;
  QString exact = QStringLiteral("20000001") + QString(177, '1');
  loader.LoadSessionResult(Row({{"Session", "Lecture"}, {"Lecture exacte", exact}, {"Gamme", "x"}}));
  EXPECT_EQ(loader.Result().ClefCount, 1);
  EXPECT_EQ(loader.Result().RightAnswers, 59 * 0x111);
  loader.LoadSessionResult(Row({{"Session", "Cantabo"}, {"Demandé non Répondu", "101"}, {"Ascendant Demandé", 3}}));
  const TResultat& r = loader.Result();
  EXPECT_EQ(r.SessionKind, 0);
  EXPECT_EQ(r.ClefCount, 0);
  EXPECT_EQ(r.ClefCodes, nullptr);
  EXPECT_TRUE(r.ScaleName.isEmpty());
  EXPECT_EQ(r.Answers, 3);
  EXPECT_TRUE(r.IntervalChoice[1]);
  EXPECT_FALSE(r.IntervalChoice[2]);
  EXPECT_TRUE(r.IntervalChoice[3]);
  EXPECT_FALSE(r.IntervalChoice[4]);
  EXPECT_FALSE(r.IntervalChoice[0]);
}

// Every kind saved by the training program reads back as it was saved.
TEST(SessionLoading, SessionsSavedByTheTrainingProgramReadBack) {
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  SetExplorerLanguages(0);
  TDataModule2 module;
  ASSERT_TRUE(module.Connected());
  TSessionList list;
  TSessionLoader loader;
  auto load = [&](const char* pupil, const char* session) {
    ASSERT_TRUE(list.Open(module.Base(), FolderQuery(TNameMode::Pupil, QString::fromUtf8(pupil), -1)));
    for (int i = 0; i < list.Count(); ++i)
      if (list.Row(i).session == QString::fromUtf8(session)) {
        loader.LoadSessionResult(list.FullRow(i));
        return;
      }
    FAIL() << session;
  };
  load("Anne", "Spanivo");
  {
    const TResultat& r = loader.Result();
    EXPECT_EQ(r.UserName, "Anne");
    EXPECT_EQ(r.Questions, 10);
    EXPECT_EQ(r.Mark, 16);
    EXPECT_EQ(r.AnswersByInterval[3], 7);
    EXPECT_EQ(r.Confusion[3][4], 2);
    EXPECT_EQ(r.AnsweredNotAsked[4], 2);
    EXPECT_DOUBLE_EQ(r.SessionDate, testing::Day(2026, 3, 1));
    EXPECT_DOUBLE_EQ(r.SessionStart, testing::At(10, 0));
    EXPECT_EQ(r.Duration, "0 h 12 mn 5 s");
    EXPECT_EQ(loader.Comment(), "Bien");
  }
  load("Anne", "Inter_Sens");
  EXPECT_EQ(loader.Result().SessionName, "Spanivo : Sens mélodique");  // the reports' name, one blank
  EXPECT_EQ(loader.Result().DescendingAsked, 5);
  EXPECT_EQ(loader.Result().RightAnswers, 9);
  load("Bruno", "Cantabo vocal");
  EXPECT_EQ(loader.Result().SessionKind, 11);
  EXPECT_EQ(loader.Result().SessionName, "Cantabo : Lecture chantée");
  EXPECT_EQ(loader.Result().RightAnswers, 4);
  EXPECT_TRUE(loader.Result().IntervalChoice[12]);
  EXPECT_EQ(loader.Result().ScaleName, "La mineur");
  load("Chloé", "Lecture");
  EXPECT_EQ(loader.Result().ClefCount, 2);
  EXPECT_EQ(loader.Result().RightAnswers, 6);
  EXPECT_EQ(loader.Result().WrongAnswers, 4);
  load("Chloé", "Lecture instrum");
  EXPECT_EQ(loader.Result().SessionKind, 5);
  EXPECT_EQ(loader.Result().RightAnswers, 5);
  EXPECT_EQ(loader.Result().WrongAnswers, 2);
  load("Bruno", "Dictée Ryth");
  ASSERT_TRUE(loader.IsRhythm());
  EXPECT_EQ(loader.Rhythm().UserName, "Bruno");
  EXPECT_EQ(loader.Rhythm().Correct, 20);
  EXPECT_EQ(loader.Rhythm().Tolerance, 120);
}

}  // namespace
}  // namespace vocaris
