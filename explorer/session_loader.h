#pragma once
// A saved session read back: the row of VocarData turned into the session
// result record TResultat the report window shows, or, for rhythm sessions,
// into the rhythm session record. The statistics are stored as texts of
// three-digit hexadecimal groups, the rhythm record as 42 raw bytes.

#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "shell/session_report.h"

namespace vocaris {

// The rhythm session record as the rhythm exercise keeps and stores it.
struct TRytSession {
  uint8_t Activity = 0;  // 0 reading, 1 dictation
  QString UserName;
  uint16_t SignCount = 0, Missing = 0, Early = 0, Correct = 0, Late = 0, Other = 0;
  uint16_t QuestionCount = 0;  // not stored
  uint8_t Mark = 0;
  TDateTime SessionDate = 0, StartTime = 0, EndTime = 0;
  int32_t Tolerance = 0;
  uint16_t Reserved = 0;  // not stored
};

constexpr int kRytParamSize = 42;

// 0 other, 1 direction, 2 interval dictation, 3 intonation, 4 note reading,
// 5 instrumental reading, 6 sung reading, 7-10 melody in 1-4 voices, 11 melody
// vocal, 12 melody instrumental, 14 rhythm reading, 15 rhythm dictation.
uint8_t SessionKindCode(const QString& storedName);
bool IsRhythmSession(const QString& storedName);

// 24 groups, intervals 1..24 into indexes 1..24 (index 0 stays 0).
void DecodeIntervalCounts(const QString& text, std::array<uint16_t, 25>& counts);
// 24 rows (asked) of 24 groups (answered).
void DecodeConfusionMatrix(const QString& text, std::array<std::array<uint16_t, 25>, 25>& matrix);
// `Lecture exacte`: the clef header (seven clef digits, then the count) and
// the blocks of right answers. A stored count above 7 reads as 7; a block
// whose clef code lies outside 2..8 is skipped.
void DecodeReadingCounts(const QString& text, uint8_t& clefCount, TClefCodes& clefs, TReadingCounts& counts);
void DecodeReadingCountsByAlteration(const QString& text, uint8_t& clefCount, TClefCodes& clefs,
                                     TReadingCountsByAccidental& counts);
// `Lecture inexacte`: the blocks of wrong answers, with the header read from
// `Lecture exacte`.
void DecodeReadingErrors(const QString& text, uint8_t clefCount, const TClefCodes& clefs, TReadingCounts& counts);
void DecodeReadingErrorsByAlteration(const QString& text, uint8_t clefCount, const TClefCodes& clefs,
                                     TReadingCountsByAccidental& counts);

// Missing bytes (a short blob) leave their fields 0.
TRytSession UnpackRhythmSessionRecord(const QByteArray& bytes);
// The inverse, as the rhythm exercise stores it (used to write fixtures).
QByteArray PackRhythmSessionRecord(const TRytSession& s);

// The loader of the explorer: one record and the reading arrays it refers
// to, kept for the whole run.
class TSessionLoader {
public:
  // Decodes a row of VocarData (every field of the table may be present).
  void LoadSessionResult(const QSqlRecord& row);

  const TResultat& Result() const { return result_; }
  const TRytSession& Rhythm() const { return rhythm_; }
  bool IsRhythm() const { return rhythmLoaded_; }
  const QString& Comment() const { return comment_; }

private:
  TResultat result_;
  TRytSession rhythm_;
  bool rhythmLoaded_ = false;
  QString comment_;
  TClefCodes clefs_{};
  TReadingCounts exact_{}, inexact_{};
  TReadingCountsByAccidental exactByAlteration_{}, inexactByAlteration_{};
};

}  // namespace vocaris
