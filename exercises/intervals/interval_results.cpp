/*
 * Copies an interval engine's session figures into a result record, and converts MIDI messages and
 * pitch classes into answers on the interval table. The functions keep no state between calls.
 */
#include "exercises/intervals/interval_results.h"

#include "exercises/intervals/interval_engine.h"
#include "shell/session_report.h"

namespace vocaris {

void FillIntervalResult(TResultat& r, const TSpanivo& e, bool directionMode) {
  r.SessionName = directionMode ? QStringLiteral("Inter_Sens") : QStringLiteral("Spanivo");
  r.SessionKind = directionMode ? 1 : 2;
  r.SessionDate = e.SessionDate;
  r.SessionStart = e.SessionTime;
  r.Questions = e.QuestionCount;
  r.Answers = e.AnswerCount;
  r.WrongAnswers = e.WrongCount;
  r.RightAnswers = e.RightCount;
  r.Mark = e.Score;
  r.AscendingAsked = e.UpCount;
  r.DescendingAsked = e.DownCount;
  r.AscendingErrors = e.UpWrong;
  r.DescendingErrors = e.DownWrong;
  r.AskedByInterval = e.Asked;
  r.AnswersByInterval = e.Answered;
  r.ErrorsByInterval = e.Wrong;
  r.AnsweredNotAsked = e.AnsweredAs;
  r.Confusion = e.Confusion;
  r.ErrorPercent = e.ErrorPercent;
  r.ConfusionPercent = e.ConfusionPercent;
  if (r.Answers == 0) r.Saved = true;
}

std::optional<uint8_t> MidiAnswerNote(uint32_t message) {
  const uint8_t status = message & 0xFF, note = (message >> 8) & 0x7F, velocity = (message >> 16) & 0x7F;
  // The mask 0xF0 drops the channel, so 0x93 counts like 0x90. For example 0x403C90 splits into
  // status 0x90, note 60 and velocity 64, and gives 60.
  if ((status & 0xF0) != 0x90 || velocity == 0 || note == 0) return std::nullopt;
  return note;
}

std::pair<int, int> CellOfPitchClass(int pitchClass) {
  static constexpr std::pair<int, int> kCells[12] = {{8, 4}, {2, 3}, {2, 5}, {3, 3}, {3, 5}, {4, 4},
                                                     {4, 6}, {5, 4}, {6, 3}, {6, 5}, {7, 3}, {7, 5}};
  // The double remainder also brings negative input into 0..11: -1 % 12 is -1, plus 12 is 11,
  // which gives cell (7, 5).
  return kCells[((pitchClass % 12) + 12) % 12];
}

}  // namespace vocaris
