/*
 * Turns the result of one reading or dictation session into a fixed-size binary record, into text
 * for the report, and into the row stored in the base. Saving runs through SaveRhythmSessionRow:
 * RhythmSessionToSave decides whether there is anything to keep, RhythmSessionRow builds the row
 * around the packed record, and StoreOrKeepSession receives it. The report functions only read the
 * session and do not depend on its being saved. Activity 0 means reading throughout, and any other
 * value is handled as dictation.
 */
#include "exercises/rhythm/rhythm_session.h"

#include <QSqlQuery>
#include <cmath>
#include <cstring>

#include "controls/control_support.h"
#include "dbstructure/schema.h"
#include "dbstructure/user.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"

namespace vocaris {

namespace {

template <typename T>
T RytRead(const QByteArray& bytes, int offset) {
  // A field that is only partly inside the blob also stays 0 instead of being half filled: with 40
  // bytes, the tolerance at offset 38 would need 42 and is skipped.
  T value{};
  // Copied with memcpy because the offsets are not aligned for their types, such as a double at
  // 14.
  if (offset + static_cast<int>(sizeof(T)) <= bytes.size()) std::memcpy(&value, bytes.constData() + offset, sizeof(T));
  return value;  // the stored form is little-endian, as this machine
}

template <typename T>
void RytWrite(QByteArray& bytes, int offset, T value) {
  // Nothing checks the bounds here, so the caller must size the array first; the last write of the
  // record, 4 bytes at 38, ends exactly at kRytParamSize.
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}


// A text field of VocarData holds at most its declared size.
QString RytFit(const QString& field, const QString& text) {
  for (const TableDef& t : MainBaseTables()) {
    if (t.Name() != QLatin1String("VocarData")) continue;
    // An unknown field or one that is not text leaves the text uncut.
    const FieldDef* f = t.Field(field);
    // Counted as a pupil's name is, in letters, and never cut inside one.
    if (f && f->type == FieldType::String && LetterCount(text) > f->size) return LeftLetters(text, f->size);
  }
  return text;
}

// Keeps the time of day, the fraction of a day count: 45000.75 gives 0.75, which is 18:00.
double RytDayPart(TDateTime t) { return t - std::floor(t); }

}  // namespace

// Each offset is the previous one plus the previous width: six 2-byte counts from 1 end at 13, and
// three 8-byte doubles from 14 end at 38. The explicit types fix these widths, whatever the member
// types or their padding. Rows already stored depend on this layout.
QByteArray PackRhythmSessionRecord(const TRytSession& s) {
  QByteArray b(kRytParamSize, '\0');
  RytWrite<uint8_t>(b, 0, s.Activity);
  RytWrite<uint16_t>(b, 1, s.SignCount);
  RytWrite<uint16_t>(b, 3, s.Missing);
  RytWrite<uint16_t>(b, 5, s.Early);
  RytWrite<uint16_t>(b, 7, s.Correct);
  RytWrite<uint16_t>(b, 9, s.Late);
  RytWrite<uint16_t>(b, 11, s.Other);
  RytWrite<uint8_t>(b, 13, s.Mark);
  RytWrite<double>(b, 14, s.SessionDate);
  RytWrite<double>(b, 22, s.StartTime);
  RytWrite<double>(b, 30, s.EndTime);
  RytWrite<int32_t>(b, 38, s.Tolerance);
  return b;
}

// Must mirror PackRhythmSessionRecord offset by offset. Early comes before Correct in the record,
// while the report lists Correct first.
TRytSession UnpackRhythmSessionRecord(const QByteArray& b) {
  TRytSession s;
  s.Activity = RytRead<uint8_t>(b, 0);
  s.SignCount = RytRead<uint16_t>(b, 1);
  s.Missing = RytRead<uint16_t>(b, 3);
  s.Early = RytRead<uint16_t>(b, 5);
  s.Correct = RytRead<uint16_t>(b, 7);
  s.Late = RytRead<uint16_t>(b, 9);
  s.Other = RytRead<uint16_t>(b, 11);
  s.Mark = RytRead<uint8_t>(b, 13);
  s.SessionDate = RytRead<double>(b, 14);
  s.StartTime = RytRead<double>(b, 22);
  s.EndTime = RytRead<double>(b, 30);
  s.Tolerance = RytRead<int32_t>(b, 38);
  return s;
}

// This text is stored in the row and in the pupil's last session, so it does not follow the
// interface language as the report's labels do.
QString RhythmSessionName(uint8_t activity) {
  return activity == 0 ? QStringLiteral("Lecture Ryth") : QStringLiteral("Dictée Ryth");
}

QString RhythmReportTitle(const TRytSession& s) {
  const QString title = GetMessageText(384).trimmed() + QLatin1Char(' ') + GetMessageText(604).trimmed() +
                        QLatin1Char(' ') + GetMessageText(s.Activity == 0 ? 512 : 513).trimmed();
  return WithColon(title) + QLatin1Char(' ') + (s.UserName.isEmpty() ? GetMessageText(267) : NameInText(s.UserName));
}

QStringList RhythmReportLines(const TRytSession& s, bool printed) {
  QStringList lines;
  if (s.SignCount == 0) return lines;
  // simplified() drops padding and doubled spaces inside a value, so that each value stands one
  // space after its colon.
  auto line = [&lines](uint32_t label, const QString& value) {
    lines << WithColon(GetMessageText(label)) + QLatin1Char(' ') + value.simplified();
  };
  line(270, FormatDayDate(s.SessionDate));
  line(271, FormatHourMinute(s.StartTime));
  line(272, DurationInLanguage(FormatSessionDuration(s.StartTime, s.EndTime)));
  const bool reading = s.Activity == 0 || printed;
  static constexpr uint32_t kReadingLabels[6] = {514, 515, 516, 517, 518, 519};
  static constexpr uint32_t kDictationLabels[6] = {558, 571, 560, 561, 562, 572};
  const uint16_t counts[6] = {s.SignCount, s.Missing, s.Correct, s.Early, s.Late, s.Other};
  for (int i = 0; i < 6; ++i) line(reading ? kReadingLabels[i] : kDictationLabels[i], QString::number(counts[i]));
  // The tolerance and the mark vary with the kind of report: a reading on screen has both and 11
  // lines, a dictation on screen only the mark and 10, a printout only the tolerance and 10.
  if (s.Activity == 0 || printed) line(440, QString::number(s.Tolerance) + QStringLiteral(" ms"));
  if (!printed)
    line(277, QString::number(s.Mark) + QLatin1Char(' ') + GetMessageText(278).trimmed() + QStringLiteral(" 20"));
  return lines;
}

QStringList RhythmReportLegend(const TRytSession& s) {
  if (s.SignCount == 0 || s.Activity != 0) return {};
  const bool english = InterfaceLanguage == 1;
  // The values are the series' own; the stray taps come on top of them.
  // The sum is kept on one line (no-break spaces).
  const QString equals = QStringLiteral(u"\u00A0=\u00A0"), plus = QStringLiteral(u"\u00A0+\u00A0");
  // The stray taps stay out of this sum, since they belong to no value of the series: 20 = 2 + 14
  // + 3 + 1 can stand beside 4 stray taps.
  const QString sum = QString::number(s.SignCount) + equals + QString::number(s.Missing) + plus +
                      QString::number(s.Correct) + plus + QString::number(s.Early) + plus + QString::number(s.Late);
  const QString stray = QString::number(s.Other);
  if (english)
    return {QStringLiteral("Values to tap (the series' notes, a tied note once), each counted once in the colour "
                           "of its bar: ") + sum + QStringLiteral(" (missing, correct, early, late)."),
            QStringLiteral("Stray taps, counted apart (yellow): ") + stray +
                QStringLiteral(". A tap on a rest, or on a note already missed or already tapped."),
            QStringLiteral("A note tapped twice keeps the colour of its first tap and gets a small triangle; "
                           "a rest shows how the note before it was let go.")};
  return {QStringLiteral("Valeurs à frapper (les notes de la série, une note liée une fois), chacune comptée une fois "
                         "dans la couleur de sa barre\u00A0: ") + sum +
              QStringLiteral(" (manquées, justes, en avance, en retard)."),
          QStringLiteral("Frappes parasites, comptées à part (jaune)\u00A0: ") + stray +
              QStringLiteral(". Une frappe sur un silence, ou sur une note déjà manquée ou déjà frappée."),
          QStringLiteral("Une note frappée deux fois garde la couleur de sa première frappe et porte un petit "
                         "triangle\u00A0; un silence montre comment la note qui le précède a été lâchée.")};
}

QVariantMap RhythmResultRowValues(const TRytSession& s, uint16_t userCode, int32_t tolerance, const QString& memo) {
  // Works on a copy, so the caller's session keeps the tolerance it had when the report was opened
  // while the record gets the one passed in.
  TRytSession stored = s;
  stored.Tolerance = tolerance;
  QVariantMap v;
  v[QStringLiteral("Utilisateur")] = RytFit(QStringLiteral("Utilisateur"), s.UserName);
  v[QStringLiteral("User Code")] = userCode;
  v[QStringLiteral("RytParam")] = PackRhythmSessionRecord(stored);
  v[QStringLiteral("RytMemo")] = memo;
  v[QStringLiteral("Duree")] = RytFit(QStringLiteral("Duree"), FormatSessionDuration(s.StartTime, s.EndTime));
  // Date and time go to separate fields, so the date drops the day's fraction and the time, on the
  // next line, drops the whole days.
  v[QStringLiteral("DateS")] = ToQDateTime(std::floor(s.SessionDate)).date().toString(Qt::ISODate);
  v[QStringLiteral("TimeS")] = ToQDateTime(RytDayPart(s.StartTime)).time().toString(QStringLiteral("HH:mm:ss.zzz"));
  v[QStringLiteral("Session")] = RhythmSessionName(s.Activity);
  v[QStringLiteral("Score")] = s.Mark;
  v[QStringLiteral("Questions")] = s.SignCount;
  return v;
}

// A guest has no name or code to file the row under, and a session without counted items has no
// result.
bool RhythmSessionToSave(const TRytSession& s, const TUser& user) {
  return !user.Name.isEmpty() && user.Code != 0 && s.SignCount != 0;
}

// The pupil's name comes from the session and the code from the user, so both arguments must
// describe the same pupil.
TStoredSession RhythmSessionRow(const TRytSession& s, const TUser& user, int32_t tolerance, const QString& memo) {
  const QString name = RhythmSessionName(s.Activity);
  // Joins the day of SessionDate to the time of StartTime, which works whether or not StartTime
  // carries a day itself: 45000 with either 45000.75 or 0.75 gives 45000.75.
  const TDateTime lastDate = std::floor(s.SessionDate) + RytDayPart(s.StartTime);
  TStoredSession row;
  // The full name goes here; only the row's own copy is cut to the field's size.
  row.Pupil = s.UserName;
  row.SessionName = name;
  row.Mark = s.Mark;
  row.Row = RhythmResultRowValues(s, user.Code, tolerance, memo);
  row.LastSession = {
      {QStringLiteral("Last Session"), name},
      {QStringLiteral("Last date"), ToQDateTime(lastDate).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
      // The mark the pupil was given and the row holds, as every exercise's profile shows it.
      {QStringLiteral("Last score"), s.Mark}};
  return row;
}

bool SaveRhythmSessionRow(const TRytSession& s, const TUser& user, int32_t tolerance, const QString& memo) {
  // Returns false without a message, as nothing went wrong. A caller that must tell this from a
  // failed save has to ask RhythmSessionToSave first.
  if (!RhythmSessionToSave(s, user)) return false;
  QString notSaved;
  // Every outcome other than Failed counts as success. Only on Failed is the text in notSaved
  // shown to the pupil.
  if (StoreOrKeepSession(RhythmSessionRow(s, user, tolerance, memo), &notSaved, nullptr, false) != TStoreOutcome::Failed)
    return true;
  ShowMessageBox(notSaved, DialogType::Error, DialogButton::OK);
  return false;
}

}  // namespace vocaris
