// The rhythm window in dictation: the model and the pupil's copy, the step in
// which the pupil finds the time signature, the correction, the solution and
// the next question, the bars checked while the pupil writes them, the
// writing options, and the rhythm settings exchanged through the
// exercise-parameter file.
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_editor.h"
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
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/figures.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

QString WritingText(uint32_t n) { return GetMessageText(n); }

// "Show / hide the signature box": red under the mouse, a click toggles.
class TSigChoiceLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (OnClick) OnClick();
  }
};

}  // namespace

// ---------------------------------------------------------------- building

void TForm_Pulsaro::BuildWritingControls() {
  QWidget* header = Panel321;
  GroupBoxModalit = new QGroupBox(panel_);
  GroupBoxModalit->setStyleSheet(QStringLiteral("QGroupBox { color: #000080; font-weight: bold; background: #f0f0f0; }"
                                                " QRadioButton { color: #000080; font-weight: normal; }"));
  auto* modalitLayout = new QVBoxLayout(GroupBoxModalit);
  for (size_t i = 0; i < ModalitItems.size(); ++i) {
    ModalitItems[i] = new QRadioButton(GroupBoxModalit);
    modalitLayout->addWidget(ModalitItems[i]);
    connect(ModalitItems[i], &QRadioButton::clicked, this, [this, i] { WritingModeClick(static_cast<int>(i)); });
  }
  (settings_.Flags.WritingModality ? ModalitItems[1] : ModalitItems[0])->setChecked(true);
  GroupBoxModalit->hide();

  GroupBoxTellSig = new QGroupBox(ScrollBox1);
  GroupBoxTellSig->setStyleSheet(QStringLiteral("QGroupBox { color: #000080; font-weight: bold; background: #ffffe0;"
                                                " border: 1px solid #808080; margin-top: 1.2em; }"
                                                " QGroupBox::title { subcontrol-origin: margin; left: 6px; }"
                                                " QRadioButton { color: #000080; font-weight: normal; }"));
  auto* tellLayout = new QVBoxLayout(GroupBoxTellSig);
  RadioButtonGive = new QRadioButton(GroupBoxTellSig);
  RadioButtonMe = new QRadioButton(GroupBoxTellSig);
  tellLayout->addWidget(RadioButtonGive);
  tellLayout->addWidget(RadioButtonMe);
  PupilFindsSignature = settings_.Flags.FindTimeSignature;
  (PupilFindsSignature ? RadioButtonMe : RadioButtonGive)->setChecked(true);
  connect(RadioButtonGive, &QRadioButton::clicked, this, [this] { SignatureChoiceClick(false); });
  connect(RadioButtonMe, &QRadioButton::clicked, this, [this] { SignatureChoiceClick(true); });
  GroupBoxTellSig->hide();

  auto* sigChoice = new TSigChoiceLabel(header);
  LabelSigChoice = sigChoice;
  LabelSigChoice->setCursor(Qt::PointingHandCursor);
  LabelSigChoice->setStyleSheet(QStringLiteral("QLabel { color: #c0a000; font-weight: bold; background: transparent; }"
                                               " QLabel:hover { color: #ff0000; }"));
  sigChoice->OnClick = [this] {
    if (LabelSigChoice->text() == WritingText(536)) return;
    GroupBoxTellSig->setVisible(!GroupBoxTellSig->isVisible());
    if (GroupBoxTellSig->isVisible()) GroupBoxTellSig->raise();
    LabelSigChoice->setText(WritingText(GroupBoxTellSig->isVisible() ? 535 : 534));
    LabelSigChoice->adjustSize();
  };
  LabelSigChoice->hide();
  Label_SolutionNow = new QLabel(panel_);
  Label_SolutionNow->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; font-weight: bold; background: #ffffe0; }"));
  Label_SolutionNow->hide();

  // Menu items of the writing.
  scriptMenu->setEnabled(true);
  MenuSigParam = Config->addAction(QString(), this, [this] { SigParamClick(); });
  MenuTestPlay = Config->addAction(QString(), this, [this] {
    ShowPlayTest();
    CorrectionOptionsChanged();
  });
  MenuTestPlay->setCheckable(true);
  MenuTestPlay->setChecked(settings_.Flags.ShowTestPlayback);
  CorrMode1 = Config->addMenu(QString());
  MenuScore = CorrMode1->addAction(QString(), this, [this] {
    MenuCorr2->setChecked(!MenuScore->isChecked());
    CorrectionOptionsChanged();
  });
  MenuCorr2 = CorrMode1->addAction(QString(), this, [this] {
    MenuScore->setChecked(!MenuCorr2->isChecked());
    CorrectionOptionsChanged();
  });
  MenuScore->setCheckable(true);
  MenuCorr2->setCheckable(true);
  MenuCorr2->setChecked(settings_.Flags.ShowCorrection);
  MenuScore->setChecked(!settings_.Flags.ShowCorrection);
  MenuPlayCadre1 = new QAction(this);
  connect(MenuPlayCadre1, &QAction::triggered, this, [this] {
    if (PlayTestButton->isVisible()) OnExerciseButton(14, 0);
  });
  MenuCommand->insertAction(MenuReset, MenuPlayCadre1);
  MenuPlayCadre1->setEnabled(false);
  // The reset item stops what plays, or a tapping.
  disconnect(MenuReset, nullptr, nullptr, nullptr);
  connect(MenuReset, &QAction::triggered, this, [this] {
    if (commandState_ == 1) CommandButton->Press();
    else if (commandState_ == 4) StopTraining();
  });
  ShareParam = new QMenu(this);
  MenuActif->insertMenu(MExit, ShareParam);
  ImportParamItem = ShareParam->addAction(QString(), this, [this] { ImportParam(); });
  ExportParamItem = ShareParam->addAction(QString(), this, [this] { ExportParam(); });
}

void TForm_Pulsaro::RelabelWritingControls() {
  if (!GroupBoxModalit) return;
  GroupBoxModalit->setTitle(WritingText(526));
  ModalitItems[0]->setText(WritingText(528) + QLatin1Char(' '));
  ModalitItems[1]->setText(WritingText(527) + QLatin1Char(' '));
  GroupBoxTellSig->setTitle(WritingText(616));
  RadioButtonGive->setText(WritingText(617));
  RadioButtonMe->setText(WritingText(618));
  GroupBoxTellSig->adjustSize();
  const uint32_t sig = signatureStepDone_ && activity_ == 2 && RadioButtonGene->isChecked()
                           ? 536
                           : (GroupBoxTellSig->isVisible() ? 535 : 534);
  LabelSigChoice->setText(WritingText(sig));
  Label_SolutionNow->setText(WritingText(538));
  MenuSigParam->setText(WritingText(547));
  MenuTestPlay->setText(WritingText(545));
  CorrMode1->setTitle(WritingText(265));
  MenuScore->setText(WritingText(573));
  MenuCorr2->setText(WritingText(574));
  MenuPlayCadre1->setText(WritingText(549));
  MenuReset->setText(WritingText(256));
  ShareParam->setTitle(WritingText(1156));
  ImportParamItem->setText(WritingText(1157));
  ExportParamItem->setText(WritingText(1158));
}

void TForm_Pulsaro::LayOutWritingControls() {
  if (!GroupBoxModalit) return;
  GroupBoxModalit->setGeometry(RadioGroup_Origine->geometry());
  GroupBoxModalit->setFont(RadioGroup_Origine->font());
  Label_SolutionNow->setFont(Label_SerieName->font());
  Label_SolutionNow->adjustSize();
  Label_SolutionNow->move(GroupBoxModalit->x() + 5, GroupBoxModalit->y() + 20);
  LabelSigChoice->setFont(Label_SerieName->font());
  LabelSigChoice->adjustSize();
  LabelSigChoice->move(Panel_NumBar->geometry().right() + 10, Label_SerieName->y());
  // The two writing modes in the largest font that fits the group.
  QFont items = RadioGroup_Origine->font();
  for (int px = items.pixelSize(); px > 8; --px) {
    items.setPixelSize(px);
    const QFontMetrics m(items);
    if (m.horizontalAdvance(ModalitItems[0]->text()) + 34 <= GroupBoxModalit->width() &&
        m.horizontalAdvance(ModalitItems[1]->text()) + 34 <= GroupBoxModalit->width())
      break;
  }
  for (QRadioButton* r : ModalitItems) r->setFont(items);
  GroupBoxTellSig->setFont(RadioGroup_Origine->font());
  GroupBoxTellSig->adjustSize();
  GroupBoxTellSig->move(150, 150);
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
  GenesisPanel->ShowForOrigin(Origin());
  PlayTestButton->hide();
  MenuPlayCadre1->setEnabled(false);
  GroupBoxModalit->hide();
  LabelSigChoice->setText(WritingText(signatureStepDone_ ? 536 : (GroupBoxTellSig->isVisible() ? 535 : 534)));
  if (signatureStepDone_) GroupBoxTellSig->hide();
  LabelSigChoice->adjustSize();
  Canvas->CopyHost()->hide();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  ShowImageButtonStates();
}

void TForm_Pulsaro::ShowCopyView() {
  if (activity_ != 2) return;
  TBatucaCadre* copy = Canvas->Copy();
  EraseButton->Value = 1;
  if (copy->SignCount() == 0) GroupBoxModalit->setEnabled(true);
  if (copy->SignCount() > 0) signatureStepDone_ = true;
  const bool stepToRun = !signatureStepDone_ && RadioButtonMe->isChecked();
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
  LabelSigChoice->setText(WritingText(signatureStepDone_ && !stepToRun ? 536 : 534));
  LabelSigChoice->adjustSize();
  GroupBoxModalit->show();
  Canvas->CopyHost()->setGeometry(ScrollBox1->geometry());
  Canvas->CopyHost()->show();
  Canvas->CopyHost()->raise();
  Panel_Correction->show();
  SolutionButton->ResetLook();
  ShowImageButtonStates();
  if (stepToRun && Canvas->SignCount() > 0 && copy->SignCount() == 0) {
    ShowSignatureStep();
  } else if (signatureStepDone_ && Canvas->List.Count > 0) {
    ValueChooserClick();
  } else if (Dialogs().ValSelect->isVisible()) {
    Dialogs().ValSelect->close();
  }
}

void TForm_Pulsaro::ShowPlayTest() {
  const bool on = MenuTestPlay && MenuTestPlay->isChecked() && activity_ == 2 && !playing_ && !solutionShown_ &&
                  Canvas->Copy()->SignCount() >= 2 && RadioButtonExe->isChecked();
  PlayTestButton->setVisible(on);
  if (MenuPlayCadre1) MenuPlayCadre1->setEnabled(on);
}

// ---------------------------------------------------------------- the time signature found by the pupil

void TForm_Pulsaro::ShowSignatureStep() {
  TBatucaCadre* copy = Canvas->Copy();
  copy->Clear();
  const int line = static_cast<int>(Round(1.8 * copy->UnitSize));
  for (int i = 0; i < 5; ++i)
    copy->DrawText(WritingText(529 + static_cast<uint32_t>(i)), 20, copy->RowTop(1) + 6 * copy->UnitSize + i * line);
  copy->resize(copy->width(), std::max(copy->height(), copy->RowTop(1) + 6 * copy->UnitSize + 7 * line));
  pupilNumerator_ = pupilDenominator_ = 99;
  if (!pupilFraction_) {
    pupilFraction_ = new QLabel(copy);
    pupilFraction_->setAlignment(Qt::AlignCenter);
    pupilFraction_->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; background: transparent; }"));
  }
  QFont f(QStringLiteral("Liberation Serif"));
  f.setBold(true);
  f.setPixelSize(std::max(14, 2 * copy->UnitSize));
  pupilFraction_->setFont(f);
  pupilFraction_->setText(QStringLiteral("?\n?"));
  pupilFraction_->adjustSize();
  PlacePupilFraction();
  pupilFraction_->show();
  TForm_TimeSig& chooser = *Dialogs().TimeSig;
  chooser.NotifyWindow = Handle();
  chooser.SetSignature(4, 4);
  chooser.move(static_cast<int>(Round(0.57 * ScreenWidth())), chooser.y());
  ownDialogOpening_ = true;
  chooser.show();
  chooser.raise();
  CorrectionButton->show();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  ShowPlayTest();
  MenuPlayCadre1->setEnabled(false);
}

void TForm_Pulsaro::OnChooserSignature(WParam kind, LParam word) {
  if (signatureStepDone_ || !pupilFraction_ || !pupilFraction_->isVisible()) return;
  switch (kind) {
    case 1:
      pupilNumerator_ = static_cast<int>((static_cast<uint64_t>(word) >> 16) & 0xFF);
      pupilDenominator_ = static_cast<int>(word & 0xFF);
      break;
    case 2: pupilDenominator_ = static_cast<int>(word & 0xFF); break;
    case 3: pupilNumerator_ = pupilDenominator_ = 4; break;
    case 4: pupilNumerator_ = pupilDenominator_ = 2; break;
    case 5: pupilDenominator_ = 0; break;
    case 6: CorrectClick(); return;
    default: return;
  }
  const auto part = [](int v) { return v == 99 ? QStringLiteral("?") : QString::number(v); };
  TBatucaCadre* copy = Canvas->Copy();
  if (kind == 3 || kind == 4) {
    // The symbols are the notation's own glyphs, as the canvas draws them,
    // centred on the staff.
    const int u = std::max<int>(copy->UnitSize, 4);
    QPixmap glyph(FigureWidth(10, u) + u, 4 * u + 2);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    if (kind == 3) DrawCommonTimeSign(p, u / 2, u, u, QColor(0, 0, 255));
    else DrawCutTimeSign(p, u / 2, u - CutTimeSignOffset(u), u, QColor(0, 0, 255));
    p.end();
    pupilFraction_->setPixmap(glyph);
  } else {
    pupilFraction_->setText(part(pupilNumerator_) + QLatin1Char('\n') + part(pupilDenominator_));
  }
  pupilFraction_->adjustSize();
  PlacePupilFraction();
  copy->update();
}

void TForm_Pulsaro::PlacePupilFraction() {
  // Centred on the middle line of the copy's staff, like a time signature.
  const TBatucaCadre* copy = Canvas->Copy();
  pupilFraction_->move(static_cast<int>(Round(0.7 * panel_->width())),
                       copy->RowMiddleLine(1) - pupilFraction_->height() / 2);
}

void TForm_Pulsaro::SkipSignatureStep() {
  TBatucaCadre* copy = Canvas->Copy();
  copy->Clear();
  signatureStepDone_ = true;
  Dialogs().TimeSig->close();
  if (pupilFraction_) pupilFraction_->hide();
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
        CheckTimeSignature(pupilNumerator_, pupilDenominator_, Canvas->Numerator, Canvas->Denominator);
    TBatucaCadre* copy = Canvas->Copy();
    copy->Clear();
    Canvas->CopySettingsToCopy();
    const int y = copy->RowTop(1) + 6 * copy->UnitSize;
    copy->DrawText(WritingText(static_cast<uint32_t>(v.FirstMessage)), 20, y);
    const int line = static_cast<int>(Round(1.8 * copy->UnitSize));
    if (v.SecondMessage != 0) copy->DrawText(WritingText(static_cast<uint32_t>(v.SecondMessage)), 20, y + line);
    copy->resize(copy->width(), std::max(copy->height(), y + 4 * line));
    if (pupilFraction_) pupilFraction_->hide();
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
    SolutionButton->ShowAnswer(WritingText(537), WritingText(80));
    Canvas->Clear();
    Canvas->ShowList();
    Canvas->show();
    Label_SolutionNow->show();
    Label_SolutionNow->raise();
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
  if (l == 0) return;
  const float written = *reinterpret_cast<const float*>(l);
  TBatucaCadre* copy = Canvas->Copy();
  switch (CheckWrittenBar(code, written, copy->BarMarkCount(), Canvas->Numerator, Canvas->Denominator)) {
    case TBarVerdict::PlaceBarMark: copy->PlaceBarMark(); break;
    case TBarVerdict::TooShort: ShowMessage(WritingText(542) + QLatin1Char('\r') + WritingText(544)); break;
    case TBarVerdict::TooLong:
      ShowMessage(WritingText(543) + QLatin1Char('\r') + WritingText(544));
      SendWindowMessage(copy->Handle(), MsgEditSigns, 1, 0);
      break;
    case TBarVerdict::None: break;
  }
}

// ---------------------------------------------------------------- writing options

void TForm_Pulsaro::WritingModeClick(int item) {
  SetRhythmFlagBit10(settings_.WorkParam, item == 1);
  settings_.Flags.WritingModality = item == 1;
  MarkWorkChanged();
  if (item == 1) Dialogs().ValSelect->ShowExtraRow();
  else Dialogs().ValSelect->HideExtraRow();
  if (activity_ != 2) return;
  TBatucaCadre* copy = Canvas->Copy();
  copy->SetDenominator(item == 1 ? 0 : Canvas->Denominator);
  if (copy->List.Count > 1) {
    copy->Clear();
    copy->ShowList();
  }
}

void TForm_Pulsaro::SignatureChoiceClick(bool pupilFinds) {
  SetRhythmFlagBit11(settings_.WorkParam, pupilFinds);
  settings_.Flags.FindTimeSignature = pupilFinds;
  MarkWorkChanged();
  if (!choiceDialogRunning_) PupilFindsSignature = pupilFinds;
}

void TForm_Pulsaro::SigParamClick() {
  ownDialogOpening_ = true;
  choiceDialogRunning_ = true;
  TForm_SignatureInit* d = TForm_SignatureInit::CreateWithChoice(settings_.AutoSaveWork, ModalitItems[1]->isChecked(),
                                                                 RadioButtonMe->isChecked(), Handle());
  d->setParent(this, d->windowFlags());
  Dialogs().SignatureInit = d;
  ExecDialog(*d);
  // Made for one use: it frees itself when it ends, else it goes now.
  if (Dialogs().SignatureInit) Dialogs().SignatureInit->deleteLater();
  Dialogs().SignatureInit = nullptr;
  choiceDialogRunning_ = false;
  (PupilFindsSignature ? RadioButtonMe : RadioButtonGive)->setChecked(true);
}

void TForm_Pulsaro::ApplyWritingChoices(uint32_t word) {
  const bool me = (word & 0xFF) != 0;
  (me ? RadioButtonMe : RadioButtonGive)->setChecked(true);
  SignatureChoiceClick(me);
  const int mode = ((word >> 8) & 0xFF) != 0 ? 1 : 0;
  if (!ModalitItems[static_cast<size_t>(mode)]->isChecked()) {
    ModalitItems[static_cast<size_t>(mode)]->setChecked(true);
    WritingModeClick(mode);
  }
  settings_.AutoSaveWork = ((word >> 16) & 0xFF) != 0;
  SetRhythmFlagBit8(settings_.WorkParam, settings_.AutoSaveWork);
  settings_.Flags.Options.AutoSaveSettings = settings_.AutoSaveWork;
  if (Dialogs().Display) Dialogs().Display->CheckBoxAutosave->setChecked(settings_.AutoSaveWork);
}

void TForm_Pulsaro::CorrectionOptionsChanged() {
  TWindowWritingChoices c;
  c.AutoSaveResults = MenuAutoSession->isChecked();
  c.WithoutAssistance = ModalitItems[1]->isChecked();
  c.PupilFindsSignature = RadioButtonMe->isChecked();
  c.PlayTest = MenuTestPlay->isChecked();
  c.VisualCorrection = MenuCorr2->isChecked();
  settings_.WorkParam = WritingWordOf(settings_.WorkParam & 0xFF, c) | (settings_.WorkParam & ~0x3FFFu);
  settings_.Flags.ShowTestPlayback = c.PlayTest;
  settings_.Flags.ShowCorrection = c.VisualCorrection;
  MarkWorkChanged();
}

// ---------------------------------------------------------------- exchange file

void TForm_Pulsaro::ExportParam() {
  const QString series = SeriesExportText(Canvas->List, Canvas->Numerator, Canvas->Denominator, RytmBoxTempo1->Tempo());
  const TForm_Pattern& editor = *Dialogs().Pattern;
  const QString pattern = PatternExportText(editor.Grid, editor.Rests, editor.Ties);
  PackDisplayFlags();
  settings_.PackSessionBits();
  ownDialogOpening_ = true;
  ExportRhythmParams(this, settings_.WorkParam, settings_.TapTolerance, settings_.NumBar, pattern, series);
}

void TForm_Pulsaro::ImportParam() {
  TRhythmImport in;
  ownDialogOpening_ = true;
  if (!ImportRhythmParams(this, in)) return;
  Canvas->StopPlayback();
  const uint8_t bars = static_cast<uint8_t>(std::clamp(in.BarsPerSeries, 1, 99));
  OnDisplaySettings(bars, static_cast<LParam>(in.Options & 0xFF));
  SendWindowMessage(Canvas->Handle(), MsgTolerance, static_cast<WParam>(std::clamp(in.Tolerance, 0, 1000)), 0);
  // The writing choices the word carries.
  const TRhythmDisplayFlags flags = UnpackRhythmDisplayFlags(in.Options);
  settings_.WorkParam = in.Options;
  settings_.UnpackWorkParam();
  settings_.AutoSaveWork = flags.Options.AutoSaveSettings;
  MenuAutoSession->setChecked(flags.AutoSaveSessions);
  settings_.AutoSaveResults = flags.AutoSaveSessions;
  ModalitItems[flags.WritingModality ? 1 : 0]->setChecked(true);
  (flags.FindTimeSignature ? RadioButtonMe : RadioButtonGive)->setChecked(true);
  PupilFindsSignature = flags.FindTimeSignature;
  MenuTestPlay->setChecked(flags.ShowTestPlayback);
  MenuCorr2->setChecked(flags.ShowCorrection);
  MenuScore->setChecked(!flags.ShowCorrection);
  if (Dialogs().Display) {
    SendWindowMessage(Dialogs().Display->Handle(), MsgDisplayDialogUpdate, settings_.NoteSize,
                      static_cast<LParam>(in.Options & 0xFF));
    Dialogs().Display->SpinEdit_NumBar->setValue(settings_.NumBar);
  }
  MarkWorkChanged();

  const TImportedPattern pattern = ImportedPatternOf(in.Pattern);
  if (pattern.Present) {
    TForm_Pattern& editor = *Dialogs().Pattern;
    editor.Grid = pattern.Grid;
    editor.Rests = pattern.Rests;
    editor.Ties = pattern.Ties;
    editor.RefreshGrid();
    SetPatternAvailable(true);
    Label_PatName->setText(WritingText(469) + WritingText(451));
    Label_PatName->setCursor(Qt::PointingHandCursor);
    Label_PatName->setToolTip(WritingText(473));
  }

  const TImportedSeries series = ImportedSeriesOf(in.Series);
  if (series.Valid && series.List.Count > 0) {
    Canvas->Generator().Restore(series.List.Items, series.List.Count);
    Canvas->ClearList();
    Canvas->Clear();
    Canvas->List = Canvas->Generator().List();
    SendWindowMessage(Canvas->Handle(), MsgTimeSignature, static_cast<WParam>(series.Metre.Kind),
                      series.Metre.Word());
    RytmBoxTempo1->SetTempo(series.Tempo);
    Canvas->SetTempo(series.Tempo);
    seriesName_.clear();
    SaveSerieMenu->setEnabled(true);
    SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 0, 0);
    if (activity_ != 0) ShowSeriesPresent();
    if (activity_ == 2 && Canvas->Copy()->SignCount() > 0) {
      CorrectionButton->show();
      if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
      ShowPlayTest();
    }
    Canvas->ShowList();
    scoring_.NewQuestion();
    scoring_.NewSeries();
    seriesScored_ = false;
    signatureStepDone_ = false;
  }
  if (activity_ == 2) Canvas->hide();
  UpdateSeriesCaption();
  update();
}

}  // namespace vocaris
