// The rhythm window in dictation: the activity entered and each written
// series scored.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/message_tables.h"

namespace vocaris {

void TForm_Pulsaro::StartDictation() {
  EnterActivity(2);
  RadioButtonGene->setChecked(true);
  RadioButtonExe->setEnabled(false);
  Canvas->Copy()->UnitSize = Canvas->UnitSize;
  // The dictated series is not shown.
  Canvas->Clear();
  Canvas->ClearList();
  Canvas->Copy()->ClearList();
  Canvas->Copy()->Clear();
  signatureStepDone_ = false;
  verdictShown_ = false;
  GroupBoxTellSig->show();
  GroupBoxTellSig->raise();
  LabelSigChoice->setText(GetMessageText(535));
  LabelSigChoice->show();
  // No shortcuts in dictation.
  Menu_Assistant->setVisible(false);
  if (Dialogs().ShortCut) Dialogs().ShortCut->hide();
  ShortCutHelperSetAutoSeries(Origin() == 1);
  LayOut();
  UpdateSeriesCaption();
}

void TForm_Pulsaro::ScoreDictation() {
  if (seriesScored_) return;
  seriesScored_ = true;
  const TDictationCorrection& r = Canvas->Correction();
  const TDictationScore score = scoring_.ScoreDictation(r, Canvas->List.Count, Canvas->Copy()->List.Count, r.Mark);
  if (!score.Scored) return;
  if (score.CountedInSession) resultsSaved_ = false;
  if (QuestionGraph) QuestionGraph->SetAll(score.QuestionBars), QuestionGraph->update();
  if (SessionGraph && score.SessionBarsShown) SessionGraph->SetAll(score.SessionBars), SessionGraph->update();
  questionMark_ = r.Mark;
  ShowScoreText(questionMark_);
  LabelScoreRead->show();
  if (score.CaptionChanged) SetCycleCaption();
  if (score.Adaptation != TCycleAdaptation::None) AdaptCycle(score.Adaptation == TCycleAdaptation::Success);
}

}  // namespace vocaris
