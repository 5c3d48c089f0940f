#pragma once
// A pupil's interval session of ten questions, marked 16, as the training
// program stores one: what the package tests store in an installed base.

#include "foundation/date_time.h"
#include "shell/session_report.h"

namespace vocaris::testing {

inline TResultat SampleSession(const QString& pupil) {
  TResultat r;
  r.UserName = pupil;
  r.UserCode = 1;
  r.SessionName = "Spanivo";
  r.SessionDate = EncodeDateTime(2026, 12, 14);
  r.SessionStart = EncodeDateTime(1899, 12, 30, 9, 30, 0, 0);
  r.Duration = "0 h  5 mn  0 s";
  r.Questions = 10;
  r.Answers = 10;
  r.RightAnswers = 8;
  r.WrongAnswers = 2;
  r.Mark = 16;
  return r;
}

}  // namespace vocaris::testing
