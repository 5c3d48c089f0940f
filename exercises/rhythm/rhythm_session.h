#pragma once
// The rhythm session record TRytSession: the counts and the mark of one
// reading or dictation session of the rhythm window, packed into the 42-byte
// `RytParam` blob of its VocarData row (a stored format: the results
// explorer reads it back), and the saving of that row with the pupil's last
// session in VocarUser.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>

#include "foundation/date_time.h"
#include "shell/session_report.h"

namespace vocaris {

class TUser;

struct TRytSession {
  uint8_t Activity = 0;  // 0 reading, 1 dictation
  QString UserName;      // empty for a guest
  uint16_t SignCount = 0, Missing = 0, Early = 0, Correct = 0, Late = 0, Other = 0;
  uint16_t QuestionCount = 0;  // not stored
  uint8_t Mark = 0;
  TDateTime SessionDate = 0, StartTime = 0, EndTime = 0;
  int32_t Tolerance = 0;  // ms, when the report was opened
};

constexpr int kRytParamSize = 42;

// Little-endian, no padding: activity, the six counts, the mark, the three
// date-times and the tolerance. The user name and question count are not
// stored; missing bytes of a short blob leave their fields 0.
QByteArray PackRhythmSessionRecord(const TRytSession& s);
TRytSession UnpackRhythmSessionRecord(const QByteArray& bytes);

// "Lecture Ryth" (reading) or "Dictée Ryth" (dictation).
QString RhythmSessionName(uint8_t activity);

// The VocarData row of a session: the blob carries `tolerance` (the one in
// force when saving), `memo` goes to RytMemo.
QVariantMap RhythmResultRowValues(const TRytSession& s, uint16_t userCode, int32_t tolerance, const QString& memo);

// The report's title: activity, module, reading or dictation, the pupil
// ("Utilisateur invité" for a guest).
QString RhythmReportTitle(const TRytSession& s);
// The report's lines under the title: date, start, duration, the six counts
// (labelled for reading or dictation), the tolerance (reading) and the mark;
// empty when no item was counted. `printed`: the lines of the printout, whose
// counts always carry the reading labels and which has the tolerance but no
// mark.
QStringList RhythmReportLines(const TRytSession& s, bool printed = false);
// Lines kReportFirstCountLine to kReportFirstCountLine + 4 of the report hold
// the missing, correct, early, late and other counts; each stands beside the
// colour of its bar in the graph (TBatucaTrainingRes's kRes* numbers).
constexpr int kReportFirstCountLine = 4;
constexpr int kReportCountBars[5] = {0, 2, 3, 1, 4};
// The legend under a reading's graph: how the values to tap add up, the stray
// taps apart, and how a note tapped twice and a rest look; empty for a
// dictation or a session without items.
QStringList RhythmReportLegend(const TRytSession& s);

// Whether a session has something to store for this pupil: a logged-in
// pupil (name and code) and at least one counted item.
bool RhythmSessionToSave(const TRytSession& s, const TUser& user);

// The session as the base stores it: its row and the pupil's last session.
TStoredSession RhythmSessionRow(const TRytSession& s, const TUser& user, int32_t tolerance, const QString& memo);

// Stores the row and the pupil's last session in one transaction under the
// users and results locks. All or nothing: on a failure nothing stays
// written, the pupil is told and the result is false.
bool SaveRhythmSessionRow(const TRytSession& s, const TUser& user, int32_t tolerance, const QString& memo);

}  // namespace vocaris
