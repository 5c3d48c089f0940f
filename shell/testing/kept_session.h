#pragma once
// For tests: a pupil's interval session of ten answers, as a window hands it
// to the store, begun on 13 May 2024 at the given moment.

#include <QString>

#include "foundation/date_time.h"
#include "shell/session_report.h"

namespace vocaris::testing {

// `pupil`'s session (record `code`) marked `mark`, begun at `time`.
inline TStoredSession PupilSession(const QString& pupil, int code, int mark, const QString& time) {
  TResultat r;
  r.UserName = pupil;
  r.UserCode = static_cast<uint16_t>(code);
  r.SessionName = "Spanivo";
  r.SessionDate = EncodeDateTime(2024, 5, 13);
  r.SessionStart = EncodeDateTime(1899, 12, 30, 9, 5, 30, 250);
  r.Duration = "10 mn";
  r.Questions = 10;
  r.Answers = 10;
  r.RightAnswers = 7;
  r.Mark = static_cast<uint8_t>(mark);
  TStoredSession s = SessionRowOf(r, QString());
  s.Row["TimeS"] = time;
  return s;
}

}  // namespace vocaris::testing
