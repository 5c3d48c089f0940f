#pragma once
// A saved session read back: the row of VocarData turned into the session
// result record TResultat the report window shows, or, for rhythm sessions,
// into the rhythm session record (the rhythm exercise's own, which it unpacks). The statistics are stored as texts of
// three-digit hexadecimal groups, the rhythm record as 42 raw bytes.

#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "exercises/rhythm/rhythm_session.h"
#include "shell/session_report.h"

namespace vocaris {

// 0 other, 1 direction, 2 interval dictation, 3 intonation, 4 note reading,
// 5 instrumental reading, 6 sung reading, 7-10 melody in 1-4 voices, 11 melody
// vocal, 12 melody instrumental, 14 rhythm reading, 15 rhythm dictation.
uint8_t SessionKindCode(const QString& storedName);
bool IsRhythmSession(const QString& storedName);

// What an interval session's row allows of its answers. The row keeps the
// questions asked and the wrong answers per interval and the mark (right *
// 20 div answers), not which questions got their answer nor which answers
// counted right. The exercise counts every try as an answer; a question
// counted gets wrong tries, then its right answer, or none when it is the
// last (one dropped while it was asked, its interval closed, the range or
// the group changed, is not counted asked; its wrong answers count). A right
// answer counts right unless every other open interval was tried on its
// question (found by elimination): with two intervals open or more that
// takes a wrong try at least, with one interval open none. The intonation
// exercise (`eliminations` false) counts every right answer right.
// A reading: `unfound` questions with no answer, `eliminated` found by
// elimination, the others found and counted right; those the mark allows
// are read among this version's sessions (the last question perhaps open;
// any found question perhaps found by elimination, as the row does not keep
// how many intervals were open), else among every session an earlier
// version can have left. The bounds of each figure over them; `fits` false when no reading
// gives the mark (a damaged row). One pass over the counts of questions
// with no answer: the right answers of each are a range, never enumerated.
struct TIntervalReading {
  bool fits = false;
  uint32_t unfoundLow = 0, unfoundHigh = 0;
  uint32_t answersLow = 0, answersHigh = 0;
  uint32_t rightLow = 0, rightHigh = 0;
  uint32_t eliminatedLow = 0, eliminatedHigh = 0;
};
TIntervalReading ReadIntervalCounts(uint32_t questions, uint32_t wrong, int mark, bool eliminations = true);
// Whether the row also fits a session with two questions or more left
// without an answer: what an earlier
// version of the interval exercise left when the pupil dropped a question
// (closed its interval while it was asked), which it still counted asked.
// This version no longer counts it, so its sessions keep to the first
// readings above.
bool DroppedQuestionsFit(uint32_t questions, uint32_t wrong, int mark);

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
