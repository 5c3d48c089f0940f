// The rhythm window in dictation: the activity entered, the writing box
// built and laid out, the model and the pupil's copy, the step in which the
// pupil finds the time signature, the correction, the solution and the next
// question, the bars checked while the pupil writes them, and each written
// series scored.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <algorithm>

#include "controls/bouton.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/dictation_correction.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

void TForm_Pulsaro::StartDictation() {
  EnterActivity(2);
  RadioButtonGene->setChecked(true);
  RadioButtonExe->setEnabled(false);
  Canvas->Copy()->SetNoteSize(Canvas->NoteSize());
  // The dictated series is not shown.
  Canvas->Clear();
  Canvas->ClearList();
  Canvas->Copy()->ClearList();
  Canvas->Copy()->Clear();
  writing_->HideAnswer();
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
  if (QuestionGraph) QuestionGraph->SetAll(score.QuestionBars);
  if (SessionGraph && score.SessionBarsShown) SessionGraph->SetAll(score.SessionBars);
  questionMark_ = r.Mark;
  ShowScoreText(questionMark_);
  LabelScoreRead->show();
  if (score.CaptionChanged) SetCycleCaption();
  if (score.Adaptation != TCycleAdaptation::None) AdaptCycle(score.Adaptation == TCycleAdaptation::Success);
}

// ---------------------------------------------------------------- the writing box

void TForm_Pulsaro::BuildWritingControls() {
  TDictationWritingHost& host = *this;
  writing_ = std::make_unique<TDictationWriting>(host, panel_, ScrollBox1, Panel321, settings_.Flags.WritingModality,
                                                 settings_.Flags.FindTimeSignature);
  GroupBoxModalit = writing_->ModeGroup;
  ModalitItems = writing_->ModeItems;
  GroupBoxTellSig = writing_->SignatureGroup;
  RadioButtonGive = writing_->GiveItem;
  RadioButtonMe = writing_->FindItem;
  LabelSigChoice = writing_->SignatureChoice;
  Label_SolutionNow = writing_->SolutionNotice;
  PupilFindsSignature = settings_.Flags.FindTimeSignature;
  BuildWritingMenus();
}

void TForm_Pulsaro::RelabelWritingControls() {
  if (!writing_) return;
  writing_->Relabel(signatureStepDone_ && activity_ == 2 && RadioButtonGene->isChecked());
  RelabelWritingMenus();
}

void TForm_Pulsaro::LayOutWritingControls() {
  if (!writing_) return;
  writing_->LayOut(*RadioGroup_Origine, *Label_SerieName, Panel_NumBar->geometry());
  // The quick display buttons right of the bar count, the question's mark after them.
  if (StaffButton) {
    const int top = 4;
    StaffButton->move(Panel_NumBar->geometry().right() + 4, top);
    BeamButton->move(StaffButton->geometry().right() + 3, top);
    RestInBeamButton->move(BeamButton->geometry().right() + 3, top);
    for (TCustomButton* b : {StaffButton, BeamButton, RestInBeamButton}) {
      b->setVisible(activity_ != 0);
      b->raise();
    }
    LabelScoreRead->move(RestInBeamButton->geometry().right() + 10, LabelScoreRead->y());
  }
}

void TForm_Pulsaro::WritingModeChosen(int item) { WritingModeClick(item); }

void TForm_Pulsaro::SignatureChoiceChosen(bool pupilFinds) { SignatureChoiceClick(pupilFinds); }

// ---------------------------------------------------------------- the two views

void TForm_Pulsaro::ShowModelView() {
  if (activity_ != 2) return;
  if (Dialogs().TimeSig) Dialogs().TimeSig->hide();
  EraseButton->Value = 0;
  EraseButton->show();
  if (Origin() != 2) {
    Canvas->Clear();
    Canvas->hide();
  }
  if (Dialogs().ValSelect) Dialogs().ValSelect->HideExtraRow();
  if (Dialogs().Display) Dialogs().Display->TargetCanvas = Canvas->Handle();
  SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, Canvas->SignCount() > 1 ? 0 : 1, 0);
  answerShown_ = false;
  RadioGroup_Origine->show();
  // Composing her own series would reveal the one whose signature she is
  // finding; another series, stored or generated, is a new question.
  OriginItems[2]->setEnabled(!SignatureStepRunning());
  GenesisPanel->ShowForOrigin(Origin());
  PlayTestButton->hide();
  MenuPlayCadre1->setEnabled(false);
  GroupBoxModalit->hide();
  LabelSigChoice->setText(GetMessageText(signatureStepDone_ ? 536 : (GroupBoxTellSig->isVisible() ? 535 : 534)));
  if (signatureStepDone_) GroupBoxTellSig->hide();
  LabelSigChoice->adjustSize();
  Canvas->CopyHost()->hide();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  // The copy's writing box has nothing to write on while the series is hidden.
  if (ModelHiddenFromPupil() && Dialogs().ValSelect && Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
  ShowImageButtonStates();
}

void TForm_Pulsaro::ShowCopyView() {
  if (activity_ != 2) return;
  TBatucaCadre* copy = Canvas->Copy();
  EraseButton->Value = 1;
  if (copy->SignCount() == 0) GroupBoxModalit->setEnabled(true);
  if (copy->SignCount() > 0) signatureStepDone_ = true;
  // A question already put stays until it is judged or skipped, whatever
  // the pupil chose meanwhile for the next series.
  const bool stepToRun = !signatureStepDone_ && (RadioButtonMe->isChecked() || SignatureStepRunning());
  if (!stepToRun) signatureStepDone_ = true;
  copy->resize(Canvas->width(), copy->height());
  if (copy->Denominator != 0 || copy->SignCount() <= 2) Canvas->CopySettingsToCopy();
  if (Dialogs().Display) Dialogs().Display->TargetCanvas = copy->Handle();
  Canvas->hide();
  if (ModalitItems[1]->isChecked()) {
    copy->SetDenominator(0);
    Dialogs().ValSelect->ShowExtraRow();
  } else {
    Dialogs().ValSelect->HideExtraRow();
  }
  SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, copy->SignCount() > 1 ? 0 : 1, 0);
  ShowPlayTest();
  RadioGroup_Origine->hide();
  GenesisPanel->ShowForOrigin(2);  // the writing box's label alone
  GroupBoxTellSig->hide();
  LabelSigChoice->setText(GetMessageText(signatureStepDone_ && !stepToRun ? 536 : 534));
  LabelSigChoice->adjustSize();
  GroupBoxModalit->show();
  Canvas->CopyHost()->setGeometry(ScrollBox1->geometry());
  Canvas->CopyHost()->show();
  Canvas->CopyHost()->raise();
  Panel_Correction->show();
  SolutionButton->ResetLook();
  ShowImageButtonStates();
  // The model's list, not its signs: the model view clears the hidden model,
  // and coming back from it the step is asked again.
  if (stepToRun && Canvas->List.Count > 0 && copy->SignCount() == 0) {
    ShowSignatureStep();
  } else if (signatureStepDone_ && Canvas->List.Count > 0) {
    ValueChooserClick();
  } else if (Dialogs().ValSelect->isVisible()) {
    Dialogs().ValSelect->close();
  }
}

// A new series to write, generated or stored: the copy starts empty in the
// series' own time signature, with nothing of the last series' correction,
// verdict or solution left, and a pupil who finds the signature finds this
// series' one. The copy view is shown afresh even when it is the view already
// chosen (its radio button then reports no change).
void TForm_Pulsaro::ShowNewSeriesCopy() {
  if (activity_ != 2) return;
  TBatucaCadre* copy = Canvas->Copy();
  copy->ClearList();
  copy->Clear();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  // The last series' question goes first: the chooser closing is an OK,
  // which would judge it.
  writing_->HideAnswer();
  if (Dialogs().TimeSig) Dialogs().TimeSig->close();
  CorrectionButton->hide();
  NextButton->hide();
  Label_SolutionNow->hide();
  EraseButton->show();
  scriptMenu->setEnabled(true);
  solutionShown_ = false;
  signatureStepDone_ = false;
  verdictShown_ = false;
  answerShown_ = false;
  Canvas->hide();
  if (RadioButtonExe->isChecked()) ShowCopyView();
  else RadioButtonExe->setChecked(true);
  RadioButtonExe->setFocus();
}

void TForm_Pulsaro::ShowPlayTest() {
  const bool on = MenuTestPlay && MenuTestPlay->isChecked() && activity_ == 2 && !playing_ && !solutionShown_ &&
                  Canvas->Copy()->SignCount() >= 2 && RadioButtonExe->isChecked();
  PlayTestButton->setVisible(on);
  if (MenuPlayCadre1) MenuPlayCadre1->setEnabled(on);
}


// ---------------------------------------------------------------- the time signature found by the pupil

bool TForm_Pulsaro::SignatureStepRunning() const {
  return activity_ == 2 && !signatureStepDone_ && writing_ && writing_->Asking();
}

void TForm_Pulsaro::ShowSignatureStep() {
  // The copy holds no signature while the pupil looks for it (without a
  // denominator its fraction draws nothing); it takes the series' own when
  // her answer is judged or the step is skipped.
  TBatucaCadre* copy = Canvas->Copy();
  copy->Denominator = 0;
  copy->SignatureKind = 0;
  writing_->AskSignature(*copy, panel_->width());
  TForm_TimeSig& chooser = *Dialogs().TimeSig;
  chooser.NotifyWindow = Handle();
  chooser.SetSignature(99, 99);
  // Nothing is written before the signature is found: the value chooser
  // closes, its link hides and its menu item is off (ValueChooserClick and
  // the copy's commands refuse them while the step runs).
  if (Dialogs().ValSelect && Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
  writingBoxOpen_ = false;
  GenesisPanel->Labels[4]->hide();
  scriptMenu->setEnabled(false);
  PlaceSignatureChooser(true);
  ownDialogOpening_ = true;
  chooser.show();
  chooser.raise();
  CorrectionButton->show();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  ShowPlayTest();
  MenuPlayCadre1->setEnabled(false);
}

void TForm_Pulsaro::PlaceSignatureChooser(bool stepColumn) {
  TForm_TimeSig& chooser = *Dialogs().TimeSig;
  // The window's frame as the window system draws it; before its first
  // showing, the size of a tool window's frame.
  constexpr int kFrameWidth = 8, kFrameHeight = 34, kGap = 4;
  QRect frame = chooser.frameGeometry();
  if (frame.size() == chooser.size()) frame.setSize(chooser.size() + QSize(kFrameWidth, kFrameHeight));
  if (stepColumn) frame.moveLeft(static_cast<int>(Round(0.57 * ScreenWidth())));
  const QRect header(Panel321->mapToGlobal(QPoint(0, 0)), Panel321->size());
  if (frame.intersects(header.adjusted(0, 0, 0, kGap))) frame.moveTop(header.bottom() + 1 + kGap);
  const QRect area = ScreenArea(screen());
  frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
  frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  chooser.move(frame.topLeft());
}

void TForm_Pulsaro::OnChooserSignature(WParam kind, LParam word) {
  if (!SignatureStepRunning()) return;
  if (kind == 6) {
    CorrectClick();
    return;
  }
  writing_->TakeChooserAnswer(kind, word, *Canvas->Copy(), panel_->width());
}

void TForm_Pulsaro::PlacePupilFraction() { writing_->PlaceAnswer(*Canvas->Copy(), panel_->width()); }

void TForm_Pulsaro::KeepSignatureQuestion() {
  if (SignatureStepRunning()) writing_->DrawQuestion(*Canvas->Copy(), panel_->width());
}

void TForm_Pulsaro::SkipSignatureStep() {
  TBatucaCadre* copy = Canvas->Copy();
  copy->Clear();
  signatureStepDone_ = true;
  Dialogs().TimeSig->close();
  writing_->HideAnswer();
  Canvas->CopySettingsToCopy();
  if (ModalitItems[1]->isChecked()) copy->SetDenominator(0);
  NextButton->hide();
  CorrectionButton->hide();
  PlayTestButton->hide();
  GenesisPanel->Labels[4]->show();
  scriptMenu->setEnabled(true);
  answerShown_ = false;
  if (!Dialogs().ValSelect->isVisible()) ValueChooserClick();
}

void TForm_Pulsaro::ContinueAfterSignature() {
  TBatucaCadre* copy = Canvas->Copy();
  copy->Clear();
  Dialogs().TimeSig->close();
  Canvas->CopySettingsToCopy();
  if (ModalitItems[1]->isChecked()) copy->SetDenominator(0);
  NextButton->hide();
  CorrectionButton->show();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  ShowPlayTest();
  answerShown_ = false;
  verdictShown_ = false;
  GenesisPanel->Labels[4]->show();
  scriptMenu->setEnabled(true);
  ValueChooserClick();
}

// ---------------------------------------------------------------- correction, solution, next

void TForm_Pulsaro::CorrectClick() {
  if (activity_ != 2 || Canvas->List.Count == 0) return;
  if (!signatureStepDone_) {
    const TTimeSignatureVerdict v =
        CheckTimeSignature(writing_->Answer().first, writing_->Answer().second, Canvas->Numerator, Canvas->Denominator);
    TBatucaCadre* copy = Canvas->Copy();
    copy->Clear();
    Canvas->CopySettingsToCopy();
    const int y = copy->RowTop(1) + 6 * copy->UnitSize;
    copy->DrawText(GetMessageText(static_cast<uint32_t>(v.FirstMessage)), 20, y);
    const int line = static_cast<int>(Round(1.8 * copy->UnitSize));
    if (v.SecondMessage != 0) copy->DrawText(GetMessageText(static_cast<uint32_t>(v.SecondMessage)), 20, y + line);
    copy->resize(copy->width(), std::max(copy->height(), y + 4 * line));
    writing_->HideAnswer();
    Dialogs().TimeSig->close();
    CorrectionButton->hide();
    NextButton->show();
    signatureStepDone_ = true;
    verdictShown_ = true;
    GenesisPanel->Labels[4]->show();
    return;
  }
  if (Canvas->Copy()->List.Count == 0) return;
  Canvas->StopPlayback();
  CorrectionButton->hide();
  Canvas->OpenCorrection(MenuScore->isChecked() ? 0 : 1);
  ScoreDictation();
  answerShown_ = true;
  SolutionButton->show();
  NextButton->show();
}

void TForm_Pulsaro::SolutionClick() {
  if (activity_ != 2) return;
  if (!signatureStepDone_) {
    SkipSignatureStep();
    scoring_.SolutionSeen = true;
    return;
  }
  if (!solutionShown_) {
    if (verdictShown_) ContinueAfterSignature();
    solutionShown_ = true;
    CorrectionButton->hide();
    PlayTestButton->hide();
    GroupBoxModalit->hide();
    EraseButton->hide();
    Canvas->CopyHost()->hide();
    if (Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
    GenesisPanel->Labels[4]->hide();
    scriptMenu->setEnabled(false);
    answerShown_ = true;
    GroupBoxTellSig->hide();
    SolutionButton->ShowAnswer(GetMessageText(537), GetMessageText(80));
    Canvas->Clear();
    Canvas->ShowList();
    Canvas->show();
    Label_SolutionNow->show();
    Label_SolutionNow->raise();
    // Seen halfway through the writing, the solution ends the question:
    // the pupil may go on (the question counts nothing in the session).
    NextButton->show();
    LayOut();
  } else {
    solutionShown_ = false;
    Label_SolutionNow->hide();
    SolutionButton->ResetLook();
    Canvas->hide();
    ShowPlayTest();
    GroupBoxModalit->show();
    EraseButton->show();
    Canvas->CopyHost()->show();
    Canvas->CopyHost()->raise();
    Canvas->Copy()->update();
    GenesisPanel->Labels[4]->show();
    scriptMenu->setEnabled(true);
    answerShown_ = false;
  }
  scoring_.SolutionSeen = true;
}

void TForm_Pulsaro::NextClick() {
  if (verdictShown_) {
    ContinueAfterSignature();
    return;
  }
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  Label_SolutionNow->hide();
  solutionShown_ = false;
  if (Origin() == 0) ImportSeriesClick(false);
  else GenerateSeries();
}

// ---------------------------------------------------------------- bars written without a signature

void TForm_Pulsaro::OnBarCheck(int code, LParam l) {
  // The bar's length is the signature's: not told while the pupil finds it.
  if (l == 0 || SignatureStepRunning()) return;
  const float written = *reinterpret_cast<const float*>(l);
  TBatucaCadre* copy = Canvas->Copy();
  switch (CheckWrittenBar(code, written, copy->BarMarkCount(), Canvas->Numerator, Canvas->Denominator)) {
    case TBarVerdict::PlaceBarMark: copy->PlaceBarMark(); break;
    case TBarVerdict::TooShort: ShowMessage(GetMessageText(542) + QLatin1Char('\r') + GetMessageText(544)); break;
    case TBarVerdict::TooLong:
      ShowMessage(GetMessageText(543) + QLatin1Char('\r') + GetMessageText(544));
      SendWindowMessage(copy->Handle(), MsgEditSigns, 1, 0);
      break;
    case TBarVerdict::None: break;
  }
}

}  // namespace vocaris
