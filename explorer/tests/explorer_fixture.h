/*
 * Fills a base with known pupils, tutors and sessions, so that tests can compare lists and reports
 * with fixed values. The session builders start from one common record and add the counts of their
 * own exercise. MakeSchoolBase creates the base first, because the later steps write to its
 * tables, then saves those records through SaveSessionResult; the rhythm row is inserted by SQL
 * instead. A failed ASSERT leaves only the helper it stands in, so callers wrap these helpers in
 * ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#pragma once
// A school's base for the explorer's tests: three pupils with their tutors,
// and sessions of every kind saved the way the exercise windows save them.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "dbstructure/connection.h"
#include "explorer/session_loader.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"
#include "shell/testing/installed_base.h"

namespace vocaris::testing {

inline TDateTime Day(int y, int m, int d) { return EncodeDateTime(y, m, d); }
// Day zero of TDateTime is 30 December 1899, so the result is only a fraction of a day: At(6, 0)
// is 0.25.
inline TDateTime At(int h, int min) { return EncodeDateTime(1899, 12, 30, h, min); }

// Reading arrays live as long as the records that point at them.
struct TReadingFixture {
  TClefCodes clefs{};
  TReadingCounts exact{}, inexact{};
  TReadingCountsByAccidental exactA{}, inexactA{};
};

// Built once, at the first call, and then shared: reading sessions keep pointers into it, so a
// change made through this reference shows in all of them.
inline TReadingFixture& Readings() {
  static TReadingFixture f = [] {
    TReadingFixture r;
    // Clef slots start at 1, while the counts are indexed by clef code minus 2: code 2 uses row 0,
    // code 8 uses row 6.
    r.clefs[1] = 2;  // treble
    r.clefs[2] = 8;  // bass
    r.exact[0][29] = 4;   // treble, middle line: 4 right
    r.inexact[0][29] = 1;
    r.exact[6][30] = 2;   // bass: 2 right, 3 wrong
    r.inexact[6][30] = 3;
    r.exactA[0][3][29] = 5;  // treble, one sharp
    r.inexactA[0][3][29] = 2;
    return r;
  }();
  return f;
}

inline TResultat Session(const char* user, const char* name, TDateTime day, TDateTime time) {
  TResultat r;
  r.UserName = QString::fromUtf8(user);
  r.UserCode = 1;
  r.SessionName = QString::fromUtf8(name);
  r.SessionDate = day;
  r.SessionStart = time;
  r.Duration = QStringLiteral("0 h 12 mn 5 s");
  return r;
}

// Interval dictation: 5 right minor thirds, 2 minor thirds answered as major,
// 3 right fifths.
inline TResultat IntervalSession(const char* user, const char* name, TDateTime day, TDateTime time) {
  TResultat r = Session(user, name, day, time);
  r.Questions = 10;
  r.Mark = 16;
  // Despite its name this holds the right answers only: 5 + 2 wrong + 3 fifths = 10 questions, and
  // 8 right of 10 gives the mark 16 out of 20.
  r.AskedByInterval[3] = 5;
  r.ErrorsByInterval[3] = 2;
  // The same two mistakes seen from the answer's side; the indexes are semitones, 3 asked and 4
  // answered.
  r.AnsweredNotAsked[4] = 2;
  r.Confusion[3][4] = 2;
  r.AskedByInterval[7] = 3;
  r.ScaleName = QStringLiteral("Do majeur");
  return r;
}

inline TResultat DirectionSession(const char* user, TDateTime day, TDateTime time) {
  TResultat r = Session(user, "Inter_Sens", day, time);
  r.Questions = 12;
  // 3 errors in 12 questions leave 9 right, and 9 / 12 * 20 = 15.
  r.Mark = 15;
  r.AscendingAsked = 7;
  r.AscendingErrors = 1;
  r.DescendingErrors = 2;
  return r;
}

inline TResultat MelodySession(const char* user, const char* name, TDateTime day, TDateTime time) {
  TResultat r = Session(user, name, day, time);
  r.Questions = 6;
  r.Answers = 6;
  r.WrongAnswers = 2;
  r.RightAnswers = 4;
  // 4 right of 6 is 13.33 out of 20, kept as 13.
  r.Mark = 13;
  r.IntervalChoice[1] = r.IntervalChoice[3] = r.IntervalChoice[12] = true;
  r.ScaleName = QStringLiteral("La mineur");
  return r;
}

inline TResultat ReadingSession(const char* user, const char* name, TDateTime day, TDateTime time) {
  TResultat r = Session(user, name, day, time);
  r.Questions = 10;
  // The counts by clef give 4 + 2 right and 1 + 3 wrong, so 6 of 10 makes 12 out of 20.
  r.Mark = 12;
  r.ClefCount = 2;
  r.ClefCodes = &Readings().clefs;
  r.ExactReadings = &Readings().exact;
  r.InexactReadings = &Readings().inexact;
  r.ExactReadingsByAccidental = &Readings().exactA;
  r.InexactReadingsByAccidental = &Readings().inexactA;
  return r;
}

// A rhythm row as the rhythm exercise stores it: the record in RytParam.
inline void SaveRhythmRow(const char* user, const char* name, const char* date, const char* time, const char* tutor,
                          const TRytSession& s, const QString& comment = QString()) {
  // Declared before the query, so it is destroyed after it.
  TDataModuleUse module;
  QSqlQuery q(module->Base());
  q.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, \"User Code\", Session, Questions, Score, Tuteur, "
            "RytParam, RytMemo) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?)");
  // Values bind by position: nine for ten columns, since the user code is the literal 1.
  q.addBindValue(QString(date));
  q.addBindValue(QString(time));
  q.addBindValue(QString::fromUtf8(user));
  q.addBindValue(QString::fromUtf8(name));
  q.addBindValue(s.SignCount);
  q.addBindValue(s.Mark);
  q.addBindValue(QString::fromUtf8(tutor));
  q.addBindValue(PackRhythmSessionRecord(s));
  q.addBindValue(comment);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

inline void SetTutor(const char* pupil, const char* tutor) {
  TDataModuleUse module;
  QSqlQuery q(module->Base());
  q.prepare("UPDATE VocarUser SET Tuteur = ? WHERE \"Prénom\" = ?");
  q.addBindValue(QString::fromUtf8(tutor));
  q.addBindValue(QString::fromUtf8(pupil));
  ASSERT_TRUE(q.exec());
  // A tutor of "0" is written to the pupil's row but gets no row in VocarTuteur.
  if (QString::fromUtf8(tutor) != QLatin1String("0")) {
    q.prepare("INSERT OR IGNORE INTO VocarTuteur (\"Prénom\", Code) VALUES (?, 1)");
    q.addBindValue(QString::fromUtf8(tutor));
    ASSERT_TRUE(q.exec());
  }
}

// The school: Anne and Bruno with Mme Dupré, Chloé with M. Roux; March 2026.
inline void MakeSchoolBase() {
  ASSERT_NO_FATAL_FAILURE(MakeProgramBase({"Anne", "Bruno", "Chloé"}));
  ASSERT_NO_FATAL_FAILURE(SetTutor("Anne", "Mme Dupré"));
  ASSERT_NO_FATAL_FAILURE(SetTutor("Bruno", "Mme Dupré"));
  ASSERT_NO_FATAL_FAILURE(SetTutor("Chloé", "M. Roux"));
  ASSERT_TRUE(SaveSessionResult(IntervalSession("Anne", "Spanivo", Day(2026, 3, 1), At(10, 0)), "Bien"));
  ASSERT_TRUE(SaveSessionResult(DirectionSession("Anne", Day(2026, 3, 2), At(10, 0)), QString()));
  ASSERT_TRUE(SaveSessionResult(MelodySession("Bruno", "Cantabo 2 voix", Day(2026, 3, 2), At(11, 0)), QString()));
  ASSERT_TRUE(SaveSessionResult(MelodySession("Bruno", "Cantabo vocal", Day(2026, 3, 15), At(9, 30)), QString()));
  ASSERT_TRUE(SaveSessionResult(ReadingSession("Chloé", "Lecture", Day(2026, 3, 15), At(14, 0)), QString()));
  ASSERT_TRUE(SaveSessionResult(ReadingSession("Chloé", "Lecture instrum", Day(2026, 3, 31), At(8, 0)), QString()));
  ASSERT_TRUE(SaveSessionResult(IntervalSession("Chloé", "Justavo", Day(2026, 2, 27), At(16, 0)), QString()));
  TRytSession rhythm;
  rhythm.Activity = 1;
  rhythm.SignCount = 24;
  // 20 right, 3 late and 1 early make the 24 signs; 20 / 24 * 20 = 16.67, rounded to 17.
  rhythm.Correct = 20;
  rhythm.Late = 3;
  rhythm.Early = 1;
  rhythm.Mark = 17;
  rhythm.SessionDate = Day(2026, 3, 31);
  rhythm.StartTime = At(17, 0);
  rhythm.EndTime = At(17, 12);
  rhythm.Tolerance = 120;
  // Date and time are passed again as text for the row's own columns, so they must be kept equal
  // to those in the record.
  ASSERT_NO_FATAL_FAILURE(SaveRhythmRow("Bruno", "Dictée Ryth", "2026-03-31", "17:00:00.000", "Mme Dupré", rhythm));
}

}  // namespace vocaris::testing
