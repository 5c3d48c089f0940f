#include <gtest/gtest.h>

#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <deque>

#include "explorer/explorer_messages.h"
#include "explorer/session_loader.h"
#include "explorer/session_queries.h"
#include "explorer/tests/explorer_fixture.h"
#include "exercises/intervals/answer_tables.h"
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
  loader.LoadSessionResult(Row({{"Session", "Spanivo"}, {"Score", 15}, {"Demandé", Groups({{1, 10}})},
                                {"Demandé non Répondu", Groups({{2, 2}})}}));
  EXPECT_EQ(loader.Result().RightAnswers, 9);
  EXPECT_EQ(loader.Result().Answers, 12);
  EXPECT_EQ(loader.Result().AnswersUnsure, 0);
  EXPECT_EQ(loader.Result().RightUnsure, 0);
  // No range: the note only says that an earlier version, which counted a
  // question dropped unanswered among those asked, may have stored this row
  // for 9 answers, 7 right (three questions never found).
  EXPECT_EQ(loader.Result().CountsNote, OptelLangFr(5089));
  // The intonation exercise counts every right answer right: the same row
  // there means questions left without an answer (three or four).
  loader.LoadSessionResult(Row({{"Session", "Justavo"}, {"Score", 15}, {"Demandé", Groups({{1, 10}})},
                                {"Demandé non Répondu", Groups({{2, 2}})}}));
  EXPECT_EQ(loader.Result().Answers, 9);
  EXPECT_EQ(loader.Result().AnswersUnsure, 1);
  EXPECT_EQ(loader.Result().RightAnswers, 7);
  EXPECT_EQ(loader.Result().RightUnsure, 1);
  EXPECT_EQ(loader.Result().CountsNote, OptelLangFr(5086));
  EXPECT_EQ(loader.Result().SessionName, OptelLangFr(5067));
}

// A row no session can leave (a mark above 20 or below 0, a mark of 20
// beside wrong answers, no answer at all, or every count at its largest)
// reads as every question found, with the note that says the row is
// damaged, and no range.
TEST(SessionLoading, ARowNoSessionFitsReadsAsDamaged) {
  const struct {
    const char* name;
    QString asked, wrong;
    int score;
    uint16_t answers, right;
  } cases[] = {
      {"every count at its largest, mark 21", QString(72, 'F'), QString(72, 'F'), 21, 0xFFFF, 0xFFFF},
      {"a mark of 20 beside wrong answers", Groups({{3, 4}}), Groups({{3, 1}}), 20, 5, 4},
      {"a mark below 0", Groups({{3, 4}}), Groups({{3, 1}}), -1, 5, 4},
      {"a mark of 256 that a byte would read 0", Groups({{3, 4}}), Groups({{3, 1}}), 256, 5, 4},
      {"no question, no answer", Groups({}), Groups({}), 0, 0, 0},
  };
  for (uint8_t language : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", language " << int(language));
      SetExplorerLanguages(language);
      TSessionLoader loader;
      loader.LoadSessionResult(Row({{"Session", "Spanivo"}, {"Score", c.score}, {"DateS", "2026-12-01"},
                                    {"TimeS", "10:00:00"}, {"Demandé", c.asked}, {"Demandé non Répondu", c.wrong}}));
      const TResultat& r = loader.Result();
      EXPECT_EQ(r.Answers, c.answers);
      EXPECT_EQ(r.RightAnswers, c.right);
      EXPECT_EQ(r.AnswersUnsure + r.RightUnsure + r.UnfoundHigh, 0u);
      EXPECT_EQ(r.CountsNote, language == 1 ? OptelLangEn(5085) : OptelLangFr(5085));
      EXPECT_TRUE(r.CountsNote.contains(language == 1 ? "row is damaged" : "ligne de la base est abîmée"));
      const TReportText text = BuildReportText(r, 2);
      EXPECT_TRUE(text.Lines[8].endsWith(r.CountsNote)) << text.Lines[8].toStdString();
      for (int row = 1; row < text.Grid1.RowCount; ++row)
        for (int col = 1; col <= 3; ++col) EXPECT_FALSE(text.Grid1.Cell(col, row).contains(QChar(0x2013)));
    }
  SetExplorerLanguages(0);
}

// A question answered wrong and perhaps never found, read back from the
// base, whose row cannot tell it from one found at the end (by elimination,
// not counted right). The summary gives the answers as a range; an interval
// that may have held a question with no answer gives its answers and its
// rate as ranges, up to those of that question unanswered. Where the mark
// says for certain that a question had no answer, the only interval asked
// counts what the summary counts; beside others, the grid cannot place it.
TEST(SessionLoading, TheGridOfAQuestionNeverFound) {
  const QString dash = QString(QChar(0x2013));
  const struct {
    const char* name;
    QList<std::pair<int, int>> asked, wrong;
    int score;
    QString summaryAnswers;
    QList<QStringList> rows;  // answers, errors, rate
    uint32_t note;            // under the summary's figures, 0 for none
    bool earlier = false;     // then what an earlier version may have stored
  } cases[] = {
      {"seven wrong answers, then found by elimination or never", {{9, 1}}, {{9, 7}}, 0, "7" + dash + "8",
       {{"7" + dash + "8", "7", "88" + dash + "100"}}, 5088},
      {"ten questions on one interval, the last perhaps left open", {{8, 10}}, {{8, 5}}, 12, "14" + dash + "15",
       {{"14" + dash + "15", "5", "33" + dash + "36"}}, 5088, true},
      {"three questions, the last certainly left open", {{8, 3}}, {{8, 3}}, 8, "5", {{"5", "3", "60"}}, 0},
      {"a question certainly never found beside found ones", {{3, 1}, {5, 1}, {9, 1}}, {{3, 2}, {9, 1}}, 8, "5",
       {{"2" + dash + "3", "2", "67" + dash + "100"}, {"0" + dash + "1", "0", "0"}, {"1" + dash + "2", "1", "50" + dash + "100"}},
       5086},
      {"a question perhaps never found beside found ones", {{3, 2}, {5, 3}, {9, 1}}, {{3, 1}, {9, 7}}, 7,
       "13" + dash + "14",
       {{"2" + dash + "3", "1", "33" + dash + "50"}, {"2" + dash + "3", "0", "0"}, {"7" + dash + "8", "7", "88" + dash + "100"}},
       5088},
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
      EXPECT_TRUE(text.Lines[7].endsWith(QLatin1Char(' ') + c.summaryAnswers)) << text.Lines[7].toStdString();
      QString note = c.note == 0 ? QString() : OptelLanguage(c.note);
      if (c.earlier) note += '\r' + OptelLanguage(5089);
      EXPECT_EQ(r.CountsNote, note);
      EXPECT_EQ(text.Lines[8].split(QLatin1Char('\r')).size() > 1, c.note != 0) << text.Lines[8].toStdString();
    }
  SetExplorerLanguages(0);
}

// A pupil's session played on the interval exercise's own engine, with the
// intervals `open` open, and turned into its row by the exercise's own code:
// each question its interval, then the intervals answered to it (none: left
// open). What the pupil's screen showed at the end comes with it.
struct TPlayedSession {
  QSqlRecord row;
  int answers = 0, right = 0;
  std::array<uint16_t, 25> answered{};
  std::array<uint8_t, 25> percent{};
};

// The row the exercise stores for the session its engine holds.
QSqlRecord StoredIntervalRow(const TSpanivo& e) {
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

TPlayedSession PlayIntervalSession(const QList<std::pair<int, QList<int>>>& questions,
                                   const QList<int>& open = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
  TSpanivo e;
  e.IntervalWeights.fill(0);
  for (int i : open) e.IntervalWeights[static_cast<size_t>(i)] = 10;
  std::deque<int> draws;
  e.SetRandomSource([&draws](int) {
    const int d = draws.empty() ? 0 : draws.front();
    if (!draws.empty()) draws.pop_front();
    return d;
  });
  for (const auto& [interval, answers] : questions) {
    const int below = static_cast<int>(std::count_if(open.begin(), open.end(), [&](int i) { return i < interval; }));
    draws.insert(draws.end(), {10 * below, 0, 30});  // the interval, the lowest note, upward
    e.NewQuestion();
    EXPECT_EQ(e.CurrentInterval, interval);
    for (int answer : answers) e.CheckAnswer(static_cast<uint8_t>(answer));
  }
  TPlayedSession played;
  played.row = StoredIntervalRow(e);
  played.answers = e.AnswerCount;
  played.right = e.RightCount;
  played.answered = e.Answered;
  played.percent = e.ErrorPercent;
  return played;
}

// A report's figure: "n" or "low–high".
std::pair<int, int> FigureRange(const QString& text) {
  const QStringList parts = text.split(QChar(0x2013));
  return {parts.first().toInt(), parts.last().toInt()};
}

// What the pupil saw during the session is never exceeded by what the report
// claims: where the row cannot tell whether the last question got its
// answer, or which answers were found by elimination, the answers and the
// right answers read as ranges that hold the pupil's own figures, and so do
// the figures of an interval that may have held the question left open.
TEST(SessionLoading, AnIntervalSessionEndedWithAQuestionOpenReadsAsRanges) {
  const QString dash = QString(QChar(0x2013));
  const QList<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const struct {
    const char* name;
    QList<int> open;
    QList<std::pair<int, QList<int>>> questions;
    QString answers, rightAnswers;
    QList<QStringList> rows;  // interval's answers, errors, rate
  } cases[] = {
      {"nine found, one wrong, the tenth left unanswered", all,
       {{3, {4, 3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {}}},
       "10" + dash + "11", "9" + dash + "10",
       {{"3" + dash + "4", "1", "25" + dash + "33"}, {"2" + dash + "3", "0", "0"}, {"2" + dash + "3", "0", "0"},
        {"0" + dash + "1", "0", "0"}}},
      {"nine found, the tenth answered wrong and left open", all,
       {{3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {5}}},
       "10" + dash + "11", "9" + dash + "10",
       {{"2" + dash + "3", "0", "0"}, {"2" + dash + "3", "0", "0"}, {"2" + dash + "3", "0", "0"},
        {"1" + dash + "2", "1", "50" + dash + "100"}}},
      {"a question played and never answered beside others", all, {{3, {3}}, {3, {3}}, {3, {3}}, {7, {}}},
       "3" + dash + "4", "3" + dash + "4", {{"2" + dash + "3", "0", "0"}, {"0" + dash + "1", "0", "0"}}},
      // Two intervals open: the one found at the second try was found by
      // elimination. The pupil saw 8 answers, 6 right, a mark of 15.
      {"two open, one found by elimination, the last left open", {3, 4},
       {{3, {3}}, {4, {3, 4}}, {3, {3}}, {4, {4}}, {3, {3}}, {4, {4}}, {3, {3}}, {4, {}}},
       "8" + dash + "9", "6" + dash + "7", {{"3" + dash + "4", "0", "0"}, {"4" + dash + "5", "1", "20" + dash + "25"}}},
      // Four open: two found after three wrong tries each, every question
      // answered. She saw 23 answers, 15 right, a mark of 13; the row reads
      // as well as 16 right with one found by elimination, or 22 answers,
      // 15 right with the last question left open.
      {"four open, two found by elimination", {3, 4, 5, 7},
       {{3, {4, 5, 7, 3}}, {4, {4}}, {5, {5}}, {7, {7}}, {3, {3}}, {4, {3, 5, 7, 4}}, {5, {5}}, {7, {7}},
        {3, {3}}, {4, {4}}, {5, {5}}, {7, {7}}, {3, {3}}, {4, {4}}, {5, {5}}, {7, {7}}, {3, {3}}},
       "22" + dash + "23", "15" + dash + "16",
       {{"7" + dash + "8", "3", "38" + dash + "43"}, {"6" + dash + "7", "3", "43" + dash + "50"},
        {"3" + dash + "4", "0", "0"}, {"3" + dash + "4", "0", "0"}}},
      // A session whose row tells: the mark rules the open question out.
      {"every question found, two wrong answers", all, {{3, {4, 3}}, {3, {5, 3}}, {5, {5}}}, "5", "3",
       {{"4", "2", "50"}, {"1", "0", "0"}}},
  };
  for (uint8_t language : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", language " << int(language));
      SetExplorerLanguages(language);
      const TPlayedSession played = PlayIntervalSession(c.questions, c.open);
      TSessionLoader loader;
      loader.LoadSessionResult(played.row);
      const TResultat& r = loader.Result();
      const TReportText text = BuildReportText(r, 2);
      EXPECT_TRUE(text.Lines[7].endsWith(' ' + c.answers)) << text.Lines[7].toStdString();
      EXPECT_TRUE(text.Lines[8].split('\r')[0].endsWith(' ' + c.rightAnswers)) << text.Lines[8].toStdString();
      ASSERT_EQ(text.Grid1.RowCount, c.rows.size() + 1);
      for (int row = 1; row < text.Grid1.RowCount; ++row)
        EXPECT_EQ((QStringList{text.Grid1.Cell(1, row), text.Grid1.Cell(2, row), text.Grid1.Cell(3, row)}),
                  c.rows[row - 1]);
      // The pupil's own figures lie within what the report says.
      const auto [fewest, most] = FigureRange(text.Lines[7].section(' ', -1));
      EXPECT_LE(fewest, played.answers);
      EXPECT_GE(most, played.answers);
      // A range is said, in the report's language.
      EXPECT_EQ(text.Lines[8].contains(language == 1 ? "the base does not keep" : "la base ne garde pas"),
                text.Lines[7].contains(dash) || text.Lines[8].contains(dash))
          << text.Lines[8].toStdString();
    }
  SetExplorerLanguages(0);
}

// Every session of 2 to 20 questions played on the exercise's engine, with
// 0 to 3 questions found by elimination (two intervals open: one wrong try
// before the right one; four open: three), wrong tries that still leave the
// answer counted right (four open), the last question answered or left
// open, and with one interval open (every answer found by elimination): no
// figure the report states alone differs from what the pupil's screen
// showed, every range holds it, the grid's figures hold those of the
// exercise, and the note on ranges stands under the summary exactly when a
// range shows.
TEST(SessionLoading, PlayedIntervalSessionsNeverReadAFigureThePupilDidNotSee) {
  int sessions = 0;
  const QList<QList<int>> openSets = {{3, 4}, {3, 4, 5, 7}, {8}};
  for (const QList<int>& open : openSets)
    for (int count = 2; count <= 20; ++count)
      for (int eliminated = 0; eliminated <= 3; ++eliminated)
        for (int extraWrong = 0; extraWrong <= (open.size() > 2 ? 2 : 0); ++extraWrong)
          for (bool lastOpen : {false, true}) {
            if (open.size() == 1 && eliminated > 0) continue;
            QList<std::pair<int, QList<int>>> questions;
            int eliminations = 0, extras = 0;
            for (int q = 0; q < count; ++q) {
              const int asked = open[q % open.size()];
              QList<int> others;
              for (int i : open)
                if (i != asked) others << i;
              QList<int> answers;
              const bool last = q == count - 1;
              if (last && lastOpen) {
                // Left open, after a wrong try when there is one to make.
                if (!others.isEmpty() && q % 2 == 0) answers << others.first();
              } else if (eliminations < eliminated && q % 2 == 1) {
                answers = others;  // every other open interval, then the right one
                answers << asked;
                ++eliminations;
              } else if (extras < extraWrong && q % 3 == 0) {
                answers = {others.first(), asked};
                ++extras;
              } else {
                answers = {asked};
              }
              questions.append({asked, answers});
            }
            if (eliminations < eliminated) continue;  // too few questions for them
            SCOPED_TRACE(::testing::Message() << open.size() << " open, " << count << " questions, " << eliminated
                                              << " found by elimination, " << extraWrong << " other wrong tries, last "
                                              << (lastOpen ? "open" : "answered"));
            const TPlayedSession played = PlayIntervalSession(questions, open);
            TSessionLoader loader;
            loader.LoadSessionResult(played.row);
            const TResultat& r = loader.Result();
            ++sessions;
            EXPECT_NE(r.CountsNote, OptelLangFr(5085));
            EXPECT_LE(r.Answers - r.AnswersUnsure, played.answers);
            EXPECT_GE(r.Answers, played.answers);
            EXPECT_LE(r.RightAnswers - r.RightUnsure, played.right);
            EXPECT_GE(r.RightAnswers, played.right);
            const TReportText text = BuildReportText(r, 2);
            bool ranges = r.AnswersUnsure != 0 || r.RightUnsure != 0;
            // The grid's rows: the intervals asked, in order.
            int row = 0;
            for (size_t interval = 1; interval <= 24; ++interval) {
              if (r.AskedByInterval[interval] == 0) continue;
              ASSERT_LT(++row, text.Grid1.RowCount);
              const std::string name = text.Grid1.Cell(0, row).toStdString();
              const auto [fewest, most] = FigureRange(text.Grid1.Cell(1, row));
              EXPECT_LE(fewest, played.answered[interval]) << name;
              EXPECT_GE(most, played.answered[interval]) << name;
              const auto [lowest, highest] = FigureRange(text.Grid1.Cell(3, row));
              EXPECT_LE(lowest, played.percent[interval]) << name;
              EXPECT_GE(highest, played.percent[interval]) << name;
              ranges = ranges || fewest != most || lowest != highest;
            }
            // The note under the summary says why the ranges exactly when one
            // shows; what an earlier version may have stored may follow.
            const bool saysRanges = r.CountsNote.startsWith(OptelLangFr(5086)) ||
                                    r.CountsNote.startsWith(OptelLangFr(5087)) ||
                                    r.CountsNote.startsWith(OptelLangFr(5088));
            EXPECT_EQ(saysRanges, ranges) << text.Lines[8].toStdString();
            EXPECT_TRUE(saysRanges || r.CountsNote.isEmpty() || r.CountsNote == OptelLangFr(5089));
          }
  EXPECT_GT(sessions, 400);
}

// A question of a session played on the interval window's answer table:
// its interval, the answers given to it, and whether the pupil then closes
// its interval while it is asked (the table draws the next question in its
// place), or another interval once it is answered.
struct TStep {
  int interval;
  QList<int> answers;
  bool close = false;
  int closeOther = 0;
};

// The steps played on the answer table and its engine, the intervals `open`
// open; each question heard before it is answered. The row comes from the
// exercise's own code; the figures her screen showed at the end with it.
struct TScreenSession : TPlayedSession {
  int wrong = 0, mark = 0;
};

TScreenSession PlayOnAnswerTable(const QList<TStep>& steps, const QList<int>& open) {
  // The window outlives the panel: the table tells it when it goes.
  TIntervalWindowLink window;
  QWidget panel;
  auto* table = new TSpanivoTableau(&panel, &window);
  TSpanivo& e = *table->Engine;
  for (int i = 1; i <= 12; ++i)
    if (!open.contains(i)) table->ToggleInterval(i);
  std::deque<int> draws;
  e.SetRandomSource([&draws](int) {
    const int d = draws.empty() ? 0 : draws.front();
    if (!draws.empty()) draws.pop_front();
    return d;
  });
  // The draws of a question of `interval` with the weights as they stand.
  const auto queue = [&](int interval) {
    int below = 0;
    for (int i = 1; i < interval; ++i) below += e.IntervalWeights[static_cast<size_t>(i)];
    draws.insert(draws.end(), {below, 0, 30});  // the interval, the lowest note, upward
  };
  queue(steps.first().interval);
  e.NewQuestion();
  for (int k = 0; k < steps.size(); ++k) {
    const TStep& step = steps[k];
    EXPECT_EQ(e.CurrentInterval, step.interval) << "question " << k + 1;
    e.QuestionPut = true;  // played
    for (int answer : step.answers) e.CheckAnswer(static_cast<uint8_t>(answer));
    const bool next = k + 1 < steps.size();
    if (step.close) {
      const uint8_t weight = e.IntervalWeights[static_cast<size_t>(step.interval)];
      e.IntervalWeights[static_cast<size_t>(step.interval)] = 0;
      if (next) queue(steps[k + 1].interval);
      e.IntervalWeights[static_cast<size_t>(step.interval)] = weight;
      table->ToggleInterval(step.interval);
    } else if (step.closeOther != 0) {
      table->ToggleInterval(step.closeOther);
      if (next) {
        queue(steps[k + 1].interval);
        e.NewQuestion();
      }
    } else if (next) {
      queue(steps[k + 1].interval);
      e.NewQuestion();
    }
  }
  TScreenSession played;
  played.row = StoredIntervalRow(e);
  // Her screen: Total, Juste, Note.
  played.answers = e.AnswerCount;
  played.right = e.RightCount;
  played.mark = e.Score;
  played.wrong = e.WrongCount;
  played.answered = e.Answered;
  played.percent = e.ErrorPercent;
  return played;
}

// The summary's figure after its label: "n" or "low–high".
QString SummaryFigure(const QString& line) { return line.split(QLatin1Char('\r')).first().section(' ', -1); }

// What the report reads of a played session: each figure it gives alone is
// the pupil's own screen figure, each range holds it, and so do the grid's
// figures of every interval she answered; a range is said by the note, in
// the report's language. Returns the report's text.
TReportText ExpectTheScreenHolds(const TScreenSession& played, uint8_t language) {
  SetExplorerLanguages(language);
  TSessionLoader loader;
  loader.LoadSessionResult(played.row);
  const TResultat& r = loader.Result();
  const TReportText text = BuildReportText(r, 2);
  EXPECT_NE(r.CountsNote, language == 1 ? OptelLangEn(5085) : OptelLangFr(5085));
  bool ranges = false;
  const auto holds = [&](const QString& figure, int seen, const char* what) {
    const auto [fewest, most] = FigureRange(figure);
    if (!figure.contains(QChar(0x2013)))
      EXPECT_EQ(fewest, seen) << what;
    else
      ranges = true;
    EXPECT_LE(fewest, seen) << what;
    EXPECT_GE(most, seen) << what;
  };
  holds(SummaryFigure(text.Lines[7]), played.answers, "answers (Total)");
  holds(SummaryFigure(text.Lines[8]), played.right, "right answers (Juste)");
  holds(SummaryFigure(text.Lines[9]), played.wrong, "wrong answers");
  EXPECT_TRUE(text.Lines[10].contains(QString::number(played.mark) + ' ')) << text.Lines[10].toStdString();
  EXPECT_EQ(r.Mark, played.mark);
  int row = 0;
  for (size_t interval = 1; interval <= 24; ++interval) {
    if (played.answered[interval] == 0 && r.AskedByInterval[interval] == 0) continue;
    EXPECT_LT(++row, text.Grid1.RowCount);
    if (row >= text.Grid1.RowCount) break;
    QString name;
    GetIntervalName(static_cast<int>(interval), name);
    EXPECT_EQ(text.Grid1.Cell(0, row), name);
    holds(text.Grid1.Cell(1, row), played.answered[interval], "an interval's answers");
    holds(text.Grid1.Cell(3, row), played.percent[interval], "an interval's error rate");
  }
  EXPECT_EQ(row + 1, text.Grid1.RowCount);
  // The note under the right answers: why the ranges, then perhaps what an
  // earlier version may have stored.
  const QStringList notes = {OptelLanguage(5086), OptelLanguage(5087), OptelLanguage(5088)};
  const bool saysRanges =
      std::any_of(notes.begin(), notes.end(), [&](const QString& n) { return r.CountsNote.startsWith(n); });
  EXPECT_EQ(saysRanges, ranges) << text.Lines[8].toStdString();
  EXPECT_TRUE(r.CountsNote.isEmpty() || text.Lines[8].endsWith(r.CountsNote));
  return text;
}

// Questions the pupil dropped, closing the interval being asked after she
// heard it, after a wrong answer or two, once or several times in a
// session: the report reads no figure her screen contradicts. The issue's
// walks: all intervals open, two found, the third heard and its interval
// closed, two more found, the sixth heard, Quit: her screen 4 right of 4,
// 20; a wrong answer, then the interval closed, the last question open:
// 4 right of 5, 16.
TEST(SessionLoading, DroppedQuestionsReadNoFigureThePupilsScreenContradicts) {
  const QString dash = QString(QChar(0x2013));
  const QList<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const struct {
    const char* name;
    QList<int> open;
    QList<TStep> steps;
    int questions;  // stored
    QString answers, right;
    bool earlier;  // the note says what an earlier version may have stored
  } cases[] = {
      {"the third heard and closed, the sixth left open", all,
       {{3, {3}}, {4, {4}}, {5, {}, true}, {7, {7}}, {8, {8}}, {9, {}}}, 5, "4" + dash + "5", "4" + dash + "5", true},
      {"answered wrong and closed, the last left open", all,
       {{3, {3}}, {4, {4}}, {5, {5}}, {7, {7}}, {8, {9}, true}, {9, {}}}, 5, "5" + dash + "6", "4" + dash + "5", false},
      {"closed twice, after hearing and after two wrong answers, the last answered", {3, 4, 5, 7, 8},
       {{3, {3}}, {4, {}, true}, {5, {5}}, {7, {3, 8}, true}, {8, {8}}, {3, {3}}}, 4, "6", "4", false},
      {"three closed, one found by elimination, the last answered wrong and open", {1, 3, 5, 7, 8, 10},
       {{1, {3}, true}, {3, {3}}, {5, {3, 7, 8, 10, 5}}, {7, {}, true}, {8, {8}}, {10, {5, 3}, true}, {8, {3}}},
       4, "11" + dash + "12", "2", false},
  };
  for (uint8_t language : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", language " << int(language));
      const TScreenSession played = PlayOnAnswerTable(c.steps, c.open);
      EXPECT_EQ(played.row.value(QStringLiteral("Questions")).toInt(), c.questions);
      const TReportText text = ExpectTheScreenHolds(played, language);
      EXPECT_EQ(SummaryFigure(text.Lines[7]), c.answers);
      EXPECT_EQ(SummaryFigure(text.Lines[8]), c.right);
      EXPECT_EQ(text.Lines[8].endsWith(OptelLanguage(5089)), c.earlier) << text.Lines[8].toStdString();
    }
  SetExplorerLanguages(0);
}

// A long session whose pupil closed every interval but one for its last
// questions: each of them is found by elimination with no wrong try, and
// the row cannot tell them from questions found after wrong tries. Her
// screen: 30 right of 60 answers, 10 out of 20; with more answers than the
// mark has steps, the report gives ranges, which hold her figures.
TEST(SessionLoading, QuestionsAnsweredWithOneIntervalLeftOpenReadAsThePupilsScreen) {
  const QString dash = QString(QChar(0x2013));
  QList<TStep> steps;
  for (int k = 0; k < 14; ++k) steps.append(TStep{k % 2 ? 4 : 3, {k % 2 ? 3 : 4, k % 2 ? 4 : 3}});
  for (int k = 0; k < 30; ++k) steps.append(TStep{k % 2 ? 4 : 3, {k % 2 ? 4 : 3}});
  steps.last().closeOther = 3;
  steps.append(TStep{4, {4}});
  steps.append(TStep{4, {4}});
  const TScreenSession played = PlayOnAnswerTable(steps, {3, 4});
  ASSERT_EQ(played.answers, 60);
  ASSERT_EQ(played.right, 30);
  ASSERT_EQ(played.mark, 10);
  for (uint8_t language : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "language " << int(language));
    const TReportText text = ExpectTheScreenHolds(played, language);
    EXPECT_EQ(SummaryFigure(text.Lines[8]), "30" + dash + "32");
  }
  SetExplorerLanguages(0);
}

// Sessions of 2 to 12 questions answered on the answer table, with 0 to 3
// questions dropped (their interval closed after the pupil heard them, after
// a wrong answer or after two), 0 to 2 found by elimination, the last
// question answered or left open, five intervals open or all twelve: no
// figure the report gives alone differs from her screen, every range holds
// it, in both languages. One test per number of questions: each answer
// table drawn costs time, and a busy machine takes minutes over them all.
class PlayedSessions : public ::testing::TestWithParam<int> {};

TEST_P(PlayedSessions, WithDroppedQuestionsReadAsThePupilsScreen) {
  const int count = GetParam();
  int sessions = 0;
  for (const QList<int>& open : {QList<int>{3, 4, 5, 7, 8}, QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})
    for (int drops = 0; drops <= 3; ++drops)
      for (int wrongBeforeDrop = 0; wrongBeforeDrop <= (drops > 0 ? 2 : 0); ++wrongBeforeDrop)
        for (int eliminated = 0; eliminated <= 2; ++eliminated)
          for (bool lastOpen : {false, true}) {
            QList<int> current = open;
            QList<TStep> steps;
            int dropped = 0, eliminations = 0;
            for (int k = 0; steps.size() - dropped < count; ++k) {
              const int asked = current[k % current.size()];
              QList<int> others = current;
              others.removeOne(asked);
              const bool last = steps.size() - dropped == count - 1;
              if (dropped < drops && k % 2 == 1 && !last) {
                steps.append(TStep{asked, others.mid(0, wrongBeforeDrop), true});
                current.removeOne(asked);
                ++dropped;
              } else if (last && lastOpen) {
                steps.append(TStep{asked, k % 2 == 0 ? others.mid(0, 1) : QList<int>{}});
              } else if (eliminations < eliminated && k % 3 == 0) {
                steps.append(TStep{asked, others + QList<int>{asked}});
                ++eliminations;
              } else {
                steps.append(TStep{asked, {asked}});
              }
            }
            if (dropped < drops || eliminations < eliminated) continue;  // too few questions for them
            const TScreenSession played = PlayOnAnswerTable(steps, open);
            for (uint8_t language : {0, 1}) {
              SCOPED_TRACE(::testing::Message()
                           << open.size() << " open, " << count << " questions, " << drops << " dropped after "
                           << wrongBeforeDrop << " wrong answers, " << eliminated << " found by elimination, last "
                           << (lastOpen ? "open" : "answered") << ", language " << int(language));
              ExpectTheScreenHolds(played, language);
              ++sessions;
            }
          }
  SetExplorerLanguages(0);
  // Two questions already give 16 sessions read (2,140 for all the counts):
  // the cases left out for too few questions never empty the table.
  EXPECT_GE(sessions, 16);
}

INSTANTIATE_TEST_SUITE_P(SessionLoading, PlayedSessions, ::testing::Range(2, 13),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Of" + std::to_string(info.param) + "Questions";
                         });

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
