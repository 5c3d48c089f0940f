// The rhythm window's session results: the report window and the session's
// row written to the base.
#include <QAction>
#include <QPushButton>
#include <cmath>

#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/date_time.h"

namespace vocaris {

void TForm_Pulsaro::MenuRenduClick() {
  if (playing_) Canvas->StopPlayback();
  if (trainingOn_) StopTraining();
  const TRhythmSessionCounters& c = scoring_.Session();
  session_.SignCount = c.SignCount;
  session_.Missing = c.Missing;
  session_.Early = c.Early;
  session_.Correct = c.Correct;
  session_.Late = c.Late;
  session_.Other = c.Other;
  session_.QuestionCount = c.QuestionCount;
  session_.Mark = c.Mark;
  session_.EndTime = Now();
  session_.Tolerance = settings_.TapTolerance;
  if (report_) report_->close();
  report_ = TForm_ResultatRyt::CreateForSession(this, session_, HandleOf(panel_));
  if (resultsSaved_ && user_.Code != 0) report_->Save1->setEnabled(false);
  report_->show();
  report_->raise();
  report_->activateWindow();
}

void TForm_Pulsaro::FillUnsavedSession() {
  results_.SessionName = RhythmSessionName(session_.Activity);
  results_.Answers = scoring_.Session().SignCount;
  results_.Mark = scoring_.Session().Mark;
  results_.Saved = resultsSaved_;
}

std::optional<TStoredSession> TForm_Pulsaro::SessionToStore() {
  const TRhythmSessionCounters& c = scoring_.Session();
  TRytSession s = session_;
  s.SignCount = c.SignCount;
  s.Missing = c.Missing;
  s.Early = c.Early;
  s.Correct = c.Correct;
  s.Late = c.Late;
  s.Other = c.Other;
  s.Mark = c.Mark;
  // An end stamped earlier (a report opened, then more work) is not this one.
  if (!(storeAsReported_ || endHeld_) || s.EndTime < s.StartTime) s.EndTime = Now();
  if (resultsSaved_ || !RhythmSessionToSave(s, user_)) return std::nullopt;
  storing_ = s;
  return RhythmSessionRow(s, user_, settings_.TapTolerance, resultMemo_);
}

// Marked saved and cleared only once the row is in the base, or kept to be
// stored behind: a failed write leaves the session as it was, to be saved
// again.
void TForm_Pulsaro::SessionStored() {
  session_ = storing_;
  StartNewSession();
}

void TForm_Pulsaro::HoldSessionEnd(bool on) {
  if (on && !endHeld_) session_.EndTime = Now();
  endHeld_ = on;
}

bool TForm_Pulsaro::SaveSessionResult(bool asReported, bool* behind) {
  storeAsReported_ = asReported;
  // Kept while the base is held counts as saved: it is stored behind.
  const TSessionStore outcome = StoreSessionTelling();
  const bool stored = outcome == TSessionStore::Stored || outcome == TSessionStore::Kept;
  if (behind) *behind = outcome == TSessionStore::Kept;
  storeAsReported_ = false;
  return stored;
}

void TForm_Pulsaro::MenuAutoSessionClick() {
  settings_.AutoSaveResults = MenuAutoSession->isChecked();
  SetRhythmFlagBit9(settings_.WorkParam, settings_.AutoSaveResults);
  MarkWorkChanged();
}

void TForm_Pulsaro::ResetStatistics() {
  resultsSaved_ = true;
  scoring_.ResetSessionCounters();
  // What the pupil scores from now on is a session of its own, with its own
  // start: the row stored or kept holds this one's (one row per session start).
  session_.StartTime = Now();
  session_.SessionDate = std::floor(session_.StartTime);
  // The session's bars start again with it, at once (the report may stay
  // open a while); the series just scored keeps its own.
  if (SessionGraph) SessionGraph->SetAll({});
}

}  // namespace vocaris
