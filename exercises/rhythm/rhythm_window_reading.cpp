// The rhythm window in reading: a series played, replayed or stopped, the
// tapping armed, followed and stopped, and each tapped series scored.
#include <QAction>
#include <QGroupBox>
#include <QLabel>

#include "controls/melo_buttons.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/training_results.h"
#include "notation/sign_g.h"

namespace vocaris {

void TForm_Pulsaro::StartReading() {
  EnterActivity(1);
  Canvas->show();
  LabelSigChoice->hide();
  GroupBoxTellSig->hide();
  GroupBoxModalit->hide();
  UpdateSeriesCaption();
  // The shortcut helper follows the reading, and shows when the pupil wants it at every start.
  Menu_Assistant->setVisible(true);
  ShortCutHelperEnterReading();
  ShortCutHelperSetAutoSeries(Origin() == 1);
  ShortCutHelperSetSeriesLoaded(Canvas->List.Count > 0);
  ShortCutHelperShowIdle();
  // The helper has been given its state by the calls above before it is shown.
  if (TForm_ShortCut* helper = Dialogs().ShortCut; helper && settings_.ShowAssistant) {
    helper->Check_ShowAtStart->setChecked(true);
    ShowShortCutHelper();
  }
  // Read only after the helper may have been shown, since the check mark mirrors its visibility.
  Menu_Assistant->setChecked(Dialogs().ShortCut && Dialogs().ShortCut->isVisible());
  // The reading's keys (Backspace: a series, Enter: the tapping) go to its
  // canvas, not to what the page before left the keyboard on.
  Canvas->setFocus();
}

// Enters state 1. The clock is started only for a first playing from state 0; a replay passes
// false and leaves it alone.
void TForm_Pulsaro::StartPlaying(bool startClock) {
  playing_ = true;
  Canvas->PlaySigns();
  commandState_ = 1;
  CommandButton->SetState(3);  // it stops what plays
  MenuPlay->setEnabled(false);
  if (startClock) StartSessionClock();
  ShortCutHelperShowPlaying();
}

// commandState_ steers the click: 0 is ready for a first playing, 1 playing, 3 played or stopped
// and ready for a replay, 4 tapping armed or under way.
void TForm_Pulsaro::CommandClick() {
  if (Canvas->List.Count == 0) GenerateSeries();
  // Checked again because GenerateSeries may leave the list empty.
  if (Canvas->List.Count == 0) return;
  switch (commandState_) {
    case 0: StartPlaying(true); break;
    case 1:
      Canvas->StopPlayback();
      SuspendButton->Reset();
      commandState_ = 3;
      CommandButton->SetState(1);
      ShortCutHelperShowIdle();
      break;
    case 3: StartPlaying(false); break;
    case 4:
      // An armed tapping gives way to the playing only until the first tap; after that the click
      // changes nothing.
      if (trainingOn_ && Canvas->Reading().WaitingForFirstTap()) {
        Canvas->StopReading();
        trainingOn_ = false;
        TrainingButton->SetState(0);
        StartPlaying(false);
      }
      break;
    default: break;
  }
}

void TForm_Pulsaro::PlayingEnded() {
  SuspendButton->hide();
  playing_ = false;
  CommandButton->SetState(1);  // replay
  MenuPlay->setEnabled(true);
  commandState_ = 3;
  SuspendButton->Reset();
  ShortCutHelperShowIdle();
}

void TForm_Pulsaro::TrainingClick() {
  // With fewer than two signs nothing is armed: the button goes back to 0 and commandState_ stays
  // as it was.
  if (Canvas->SignCount() < 2) {
    TrainingButton->SetState(0);
    return;
  }
  LabelScoreRead->hide();
  switch (commandState_) {
    case 0:
    case 3:
      seriesScored_ = false;
      trainingOn_ = true;
      Canvas->StartReading();
      Canvas->setFocus();
      commandState_ = 4;
      StartSessionClock();
      ShortCutHelperShowTrainingArmed();
      break;
    case 1:
      Canvas->StopPlayback();
      // Must be 0 before the call below, which then arms the tapping through case 0; left at 1, it
      // would call itself without end.
      commandState_ = 0;
      CommandButton->SetState(1);
      TrainingClick();
      break;
    case 4:
      // Armed and still without a tap, a further click only brings the keyboard back to the
      // canvas; otherwise it stops the tapping.
      if (TrainingButton->State == 1 && Canvas->Reading().WaitingForFirstTap()) {
        Canvas->setFocus();
        return;
      }
      Canvas->StopPlayback();
      StopTraining();
      break;
    default: break;
  }
}

void TForm_Pulsaro::StopTraining() {
  // Lets callers such as OnExerciseButton ask for a stop without knowing the state.
  if (commandState_ != 4) return;
  Canvas->StopReading();
  Canvas->StopMetronome();
  trainingOn_ = false;
  TrainingButton->SetState(0);
  commandState_ = 0;
  ShortCutHelperShowIdle();
}

void TForm_Pulsaro::ScoreReading() {
  // One score for each tapping: further reports are ignored until TrainingClick clears the mark.
  if (seriesScored_) return;
  seriesScored_ = true;
  std::vector<uint8_t> states = Canvas->Reading().States();
  std::vector<bool> rests(states.size(), false);
  // Signs count from 1, so entry 0 stays false. With 5 states and 3 signs, entries 1 to 3 are
  // looked up and entry 4 stays false too.
  for (int i = 1; i < static_cast<int>(states.size()) && i <= Canvas->SignCount(); ++i)
    rests[static_cast<size_t>(i)] = Canvas->Sign(i) != nullptr && Canvas->Sign(i)->Rest;
  const TReadingScore score = scoring_.ScoreReading(states, rests, Canvas->List.Count);
  if (!score.Scored) return;
  resultsSaved_ = false;
  if (QuestionGraph) QuestionGraph->SetAll(score.QuestionBars);
  if (SessionGraph) SessionGraph->SetAll(score.SessionBars);
  questionMark_ = score.QuestionMark;
  ShowScoreText(questionMark_);
  LabelScoreRead->show();
  if (score.CaptionChanged) SetCycleCaption();
  // Any adaptation other than None and Success reaches AdaptCycle as false.
  if (score.Adaptation != TCycleAdaptation::None) AdaptCycle(score.Adaptation == TCycleAdaptation::Success);
}

// What the canvas reports of the playing and the tapping.
void TForm_Pulsaro::OnRhythmEvent(WParam w) {
  switch (w) {
    case 0: PlayingEnded(); break;
    case 1:
      commandState_ = 0;
      trainingOn_ = false;
      TrainingButton->SetState(0);
      ShortCutHelperShowIdle();
      break;
    case 2:
      commandState_ = 4;
      // Out of button state 1, the next TrainingClick stops the tapping instead of just returning
      // the focus.
      TrainingButton->SetState(3);
      CommandButton->SetState(1);
      ShortCutHelperShowTraining();
      break;
    case 10:
      CommandButton->SetState(0);
      MenuPlay->setEnabled(true);
      // Unlike code 0, which ends in state 3, this goes back to 0, so the next playing starts the
      // session clock again.
      commandState_ = 0;
      ShortCutHelperShowIdle();
      break;
    case 11: ScoreReading(); break;
    default: break;
  }
}

}  // namespace vocaris
