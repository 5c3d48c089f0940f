// The rhythm window and the windows of the rhythm material: series made,
// loaded and saved, the pattern editor's hand-over, the choosers, the
// settings dialogs and what they report, and the origin of the series.
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window_rules.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/rhythm_sound_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

QString SeriesLinkText(uint32_t n) { return GetMessageText(n); }

// Works on a window already gone: the QPointer is null once its window is destroyed, and deleting
// null does nothing.
template <class T>
void DeleteSeriesLinkWindow(QPointer<T>& w) {
  delete w.data();
  w = nullptr;
}

}  // namespace

TPulsaroDialogs::TPulsaroDialogs() = default;

// Takes the windows down one by one. Some have no parent widget, such as the pattern editor and
// the shortcut helper, so they would not go with the rhythm window's children.
TPulsaroDialogs::~TPulsaroDialogs() {
  // The helper goes without telling the window, which is being destroyed.
  if (ShortCut) ShortCut->Window = 0;
  DeleteSeriesLinkWindow(ShortCut);
  DeleteSeriesLinkWindow(Categories);
  DeleteSeriesLinkWindow(Velocity);
  DeleteSeriesLinkWindow(Pitch);
  DeleteSeriesLinkWindow(MidiSetup);
  DeleteSeriesLinkWindow(SignatureInit);
  DeleteSeriesLinkWindow(Display);
  DeleteSeriesLinkWindow(Tolerance);
  DeleteSeriesLinkWindow(SerieDialog);
  DeleteSeriesLinkWindow(SerieBrowser);
  DeleteSeriesLinkWindow(PatternBrowser);
  DeleteSeriesLinkWindow(ValSelect);
  // The editor hands its pattern over when it closes: it goes without telling.
  if (Pattern) Pattern->NotifyWindow = 0, Pattern->TimeSigPartner = 0;
  // Deleted before the signature chooser, which the editor was given to use.
  DeleteSeriesLinkWindow(Pattern);
  DeleteSeriesLinkWindow(TimeSig);
}

// Uses the shared data module if there is one and otherwise makes it and keeps its ownership here,
// so later callers find the same module through DataModule2.
TDataModule2& TPulsaroDialogs::Data() {
  if (DataModule2 == nullptr) {
    ownData_ = std::make_unique<TDataModule2>();
    DataModule2 = ownData_.get();
  }
  return *DataModule2;
}

// ---------------------------------------------------------------- building

void TForm_Pulsaro::BuildSeriesLinks() {
  // Comes first, because the message handlers and RelabelSeriesLinks do nothing as long as
  // dialogs_ is null.
  dialogs_ = std::make_unique<TPulsaroDialogs>();
  TPulsaroDialogs& d = *dialogs_;
  Canvas->Copy()->Notify = Handle();
  // The chooser is shared by the window and the pattern editor.
  d.TimeSig = new TForm_TimeSig(this);
  d.TimeSig->NotifyWindow = Canvas->Handle();
  // A window of its own (as its browser and save dialog are): shown, it comes
  // over the rhythm window, which owns it for the window system (a maximised
  // rhythm window never hides it); hidden, it hands the activation back at
  // once.
  d.Pattern = new TForm_Pattern(d.Data(), nullptr);
  d.Pattern->SetTimeSigChooser(d.TimeSig);
  d.Pattern->NotifyWindow = Handle();
  d.Pattern->TimeSigPartner = Canvas->Handle();
  // A user code of 0 means nobody is signed in, and the editor gets an empty name. The browsers
  // and save dialogs below follow the same rule.
  d.Pattern->UserName = user_.Code != 0 ? user_.Name : QString();
  d.ValSelect = new TForm_ValSelect(this);
  d.ValSelect->RhythmWindow = Handle();
  d.ValSelect->CommandTarget = Handle();  // the window passes the value on to the canvas it writes on

  // Menus of the rhythm material.
  SaveSerieMenu = new QAction(this);
  connect(SaveSerieMenu, &QAction::triggered, this, [this] { SaveSeriesClick(); });
  Import = new QAction(this);
  connect(Import, &QAction::triggered, this, [this] { ImportSeriesClick(true); });
  ModelImport = new QAction(this);
  connect(ModelImport, &QAction::triggered, this, [this] { ImportPatternClick(); });
  Menucategor = new QAction(this);
  connect(Menucategor, &QAction::triggered, this, [this] { CategoriesClick(); });
  MenuActif->insertActions(SaveParamMenu->menuAction(), {SaveSerieMenu, Import, ModelImport, Menucategor});
  MenuActif->insertSeparator(SaveParamMenu->menuAction());
  // Off until there is an unsaved series: GenerateSeries and OnSignsChanged switch it on, loading
  // or naming a series switches it off.
  SaveSerieMenu->setEnabled(false);

  MAnuVoir = new QMenu(this);
  menuBar()->insertMenu(Config->menuAction(), MAnuVoir);
  Refresh_Menu = MAnuVoir->addAction(QString(), this, [this] { RefreshClick(); });
  Builder_Menu = MAnuVoir->addAction(QString(), this, [this] {
    // The copy holds the signature's question, nothing to draw again.
    if (SignatureStepRunning()) return;
    // Wipes the drawing and draws the same list again; the signs themselves are kept.
    ActiveCanvas()->Clear();
    ActiveCanvas()->ShowList();
  });
  scriptMenu = MAnuVoir->addAction(QString(), this, [this] { ValueChooserClick(); });
  // While the pupil finds the signature, the items that would reveal the
  // series or write on the copy are off.
  connect(MAnuVoir, &QMenu::aboutToShow, this, [this] {
    const bool step = SignatureStepRunning();
    Refresh_Menu->setEnabled(!step);
    Builder_Menu->setEnabled(!step);
    if (step) scriptMenu->setEnabled(false);
    // Nothing to write on while the dictated series is hidden.
    if (ModelHiddenFromPupil() && scriptMenu->isEnabled()) {
      scriptMenu->setEnabled(false);
      // Remembers that the item was switched off here for the hidden series, so that only this is
      // undone later and an item disabled for another reason stays disabled.
      scriptOffForModel_ = true;
    } else if (!ModelHiddenFromPupil() && scriptOffForModel_) {
      scriptMenu->setEnabled(!step);
      scriptOffForModel_ = false;
    }
  });
  MAnuVoir->addSeparator();
  SizeMenu = MAnuVoir->addMenu(QString());
  BigMenu = SizeMenu->addAction(QString(), this, [this] { PresetSizeClick(0); });
  MiddleMenu = SizeMenu->addAction(QString(), this, [this] { PresetSizeClick(1); });
  LittleMenu = SizeMenu->addAction(QString(), this, [this] { PresetSizeClick(2); });
  SizePersoMenu = SizeMenu->addAction(QString(), this, [this] { ShowDisplaySettings(); });
  MenuMainParam = MAnuVoir->addAction(QString(), this, [this] { ShowDisplaySettings(); });
  // The shortcut helper: its item shows in reading only.
  MAnuVoir->addSeparator();
  Menu_Assistant = MAnuVoir->addAction(QString(), this, [this] { AssistantClick(); });
  Menu_Assistant->setCheckable(true);
  Menu_Assistant->setVisible(false);
  // Above its rhythm window only (the window system's owner), not above
  // every window of every program.
  d.ShortCut = new TForm_ShortCut(Handle(), nullptr);
  // Set before the event filter goes in, so the filter does not see anything this causes.
  d.ShortCut->Check_ShowAtStart->setChecked(settings_.ShowAssistant);
  d.ShortCut->installEventFilter(this);

  // The tolerance item of the settings menu opens its dialog now.
  tolera = Config->actions().value(0);
  // Drops the connections the item had, or a click would run the former handler as well as
  // ToleranceClick.
  disconnect(tolera, nullptr, nullptr, nullptr);
  connect(tolera, &QAction::triggered, this, [this] { ToleranceClick(); });
  Mesure = new QAction(this);
  connect(Mesure, &QAction::triggered, this, [this] { TimeSigChooserClick(); });
  Config->insertAction(tolera, Mesure);
  Config->addSeparator();
  MidiSetupMenu = Config->addAction(QString(), this, [this] { MidiSetupClick(); });
  PitchMenu = Config->addAction(QString(), this, [this] { PitchClick(); });
  Velocitymenu = Config->addAction(QString(), this, [this] { VelocityClick(); });
  // Needs the three size actions made above; before they exist the method returns at once.
  UpdateSizeMenus();
  ToleranceBox->OnClick = [this] { ToleranceClick(); };

  StaffButton = new TCustomButton(panel_, QStringLiteral("STAFF"), QStringLiteral("STAFF"), 40, 21);
  // The tags 1 to 3 are what OnImageButton receives, and they choose the box it flips in the
  // display dialog.
  StaffButton->Tag = 1;
  BeamButton = new TCustomButton(panel_, QStringLiteral("NOBEAM"), QStringLiteral("BEAM"), 53, 26);
  BeamButton->Tag = 2;
  RestInBeamButton = new TCustomButton(panel_, QStringLiteral("SILEXBEAM"), QStringLiteral("SILINBEAM"), 53, 26);
  RestInBeamButton->Tag = 3;
  StaffButton->resize(StaffButton->width(), RestInBeamButton->height());
  ShowImageButtonStates();
}

// Reads the states from the canvas being worked on, which in a dictation may be the pupil's copy
// and not the model.
void TForm_Pulsaro::ShowImageButtonStates() {
  const TBatucaCadre* c = ActiveCanvas();
  StaffButton->SetState(c->StaffShown ? 1 : 0);
  BeamButton->SetState(c->Beaming ? 1 : 0);
  RestInBeamButton->SetState(c->RestsInBeams ? 1 : 0);
}

// A click on an image button works through the display dialog, made hidden if need be: its box is
// flipped and its Apply run. The setting thus takes the same way as when it is changed in the
// dialog, and the dialog stays in step.
void TForm_Pulsaro::OnImageButton(WParam tag) {
  TBatucaCadre* copy = Canvas->Copy();
  // While the pupil's copy has two signs or more and no metre, only the staff button (tag 1) acts.
  // Beams are left as they are, and the button's picture is put back.
  const bool copyWithoutMetre = activity_ == 2 && ActiveCanvas() == copy && copy->Denominator == 0 && copy->SignCount() >= 2;
  if (copyWithoutMetre && tag != 1) {
    ShowImageButtonStates();  // the button gives its state back
    return;
  }
  if (tag == 0 || tag > 3) {
    ShowDisplaySettings();
    return;
  }
  Canvas->StopMetronome();
  Canvas->StopPlayback();
  if (trainingOn_) StopTraining();
  if (!Dialogs().Display) {
    const TNoteSizePresets presets{SmallNoteSize(), middleNoteSize_, BigNoteSize()};
    Dialogs().Display = new TForm_BatucaParam(this, Handle(), settings_.NumBar, settings_.AutoSaveWork, presets,
                                              ActiveCanvas()->Handle());
  }
  TForm_BatucaParam& d = *Dialogs().Display;
  // The dialog outlives the click and may still address the other canvas from its last use.
  d.TargetCanvas = ActiveCanvas()->Handle();
  QCheckBox* box = tag == 1 ? d.CheckBox_Staff : tag == 2 ? d.CheckBox_Beam : d.CheckBox_SilInBeam;
  // Flipped from the state the box has, not from the canvas, and carried out at once by
  // ApplyClick.
  box->setChecked(!box->isChecked());
  d.ApplyClick();
  ShowImageButtonStates();
}

// May be called before BuildSeriesLinks has run, when none of these menus exist yet; hence the
// first test.
void TForm_Pulsaro::RelabelSeriesLinks() {
  if (!dialogs_) return;
  SaveSerieMenu->setText(SeriesLinkText(478));
  Import->setText(SeriesLinkText(479));
  ModelImport->setText(SeriesLinkText(480));
  Menucategor->setText(SeriesLinkText(592));
  MAnuVoir->setTitle(SeriesLinkText(1370));
  Refresh_Menu->setText(SeriesLinkText(476));
  Builder_Menu->setText(SeriesLinkText(540));
  scriptMenu->setText(SeriesLinkText(477));
  SizeMenu->setTitle(SeriesLinkText(481));
  BigMenu->setText(SeriesLinkText(482));
  MiddleMenu->setText(SeriesLinkText(483));
  LittleMenu->setText(SeriesLinkText(484));
  SizePersoMenu->setText(SeriesLinkText(485));
  MenuMainParam->setText(SeriesLinkText(546));
  Mesure->setText(SeriesLinkText(488));
  tolera->setText(SeriesLinkText(487));
  MidiSetupMenu->setText(SeriesLinkText(491));
  PitchMenu->setText(SeriesLinkText(498));
  Velocitymenu->setText(SeriesLinkText(504));
  Menu_Assistant->setText(SeriesLinkText(783));
  // The label says one thing while the value chooser is open and another while it is closed, so
  // its present state is looked up and not assumed.
  ActionLabel(4)->setText(SeriesLinkText(Dialogs().ValSelect && Dialogs().ValSelect->isVisible() ? 450 : 448));
  // The pattern label: its name, or that none is chosen.
  OnPatternEditorState(Dialogs().Pattern && Dialogs().Pattern->SavedFlag ? 1 : 0);
  // Comes after the pattern label, since OnPatternEditorState may clear patternAvailable_ and this
  // call then shows the value it left.
  SetPatternAvailable(patternAvailable_);
}

// The three preset glyph sizes follow the screen's height.
uint8_t TForm_Pulsaro::BigNoteSize() const {
  // On a screen 1024 pixels high this gives 17 and the small size 5; the floors of 8 and 4 hold on
  // very low screens.
  return static_cast<uint8_t>(std::max<int64_t>(8, Round(ScreenHeight() * 0.0166015625)));
}

uint8_t TForm_Pulsaro::SmallNoteSize() const {
  return static_cast<uint8_t>(std::max<int64_t>(4, Round(ScreenHeight() * 0.0048828125)));
}

// Gives the place of the checked origin item in the menu, or 1 when none is checked.
int TForm_Pulsaro::Origin() const {
  for (size_t i = 0; i < OriginItems.size(); ++i)
    if (OriginItems[i]->isChecked()) return static_cast<int>(i);
  return 1;
}

// The pupil's copy is the active canvas only in dictation with its radio button checked; in all
// other cases it is the model. Commands that write, resize or change the display ask here for
// their target.
TBatucaCadre* TForm_Pulsaro::ActiveCanvas() const {
  if (activity_ == 2 && RadioButtonExe->isChecked()) return Canvas->Copy();
  return Canvas;
}

bool TForm_Pulsaro::ModelHiddenFromPupil() const {
  // isHidden tells whether the canvas itself was hidden. It stays false when only a window around
  // it is not shown, which isVisible would not tell apart.
  return activity_ == 2 && !RadioButtonExe->isChecked() && Canvas->isHidden();
}

void TForm_Pulsaro::StopForDialog() {
  if (trainingOn_) StopTraining();
  Canvas->StopMetronome();
}

// The one place that sets the flag together with what depends on it: the create button, its label
// and the shortcut helper.
void TForm_Pulsaro::SetPatternAvailable(bool available) {
  patternAvailable_ = available;
  GenesisPanel->SetCreateAvailable(available);
  ActionLabel(1)->setText(SeriesLinkText(available ? 445 : 449));
  ActionLabel(1)->adjustSize();
  ShortCutHelperSetGenerateEnabled(available);
}

// ---------------------------------------------------------------- series

void TForm_Pulsaro::GenerateSeries() {
  if (!patternAvailable_ || activity_ == 0 || !dialogs_ || !Dialogs().Pattern) return;
  // Stays set after this method returns, until the message posted at its end is handled as code
  // 170 in OnSeriesNotify.
  generating_ = true;
  TScopedWaitCursor wait;
  if (trainingOn_) StopTraining();
  // In dictation the pupil's copy belongs to the old series, so it is emptied, and its correction
  // button hidden, before a new series is made.
  if (activity_ == 2 && Canvas->Copy()->SignCount() > 0) {
    Canvas->Copy()->ClearList();
    Canvas->Copy()->Clear();
    CorrectionButton->hide();
  }
  TForm_Pattern& editor = *Dialogs().Pattern;
  // The pattern is taken from the editor as it stands, saved or not.
  TRhythmPattern pattern;
  pattern.Grid = editor.Grid;
  pattern.Rests = editor.Rests;
  pattern.Ties = editor.Ties;
  // Has to be set before the series is made, as the number of bars is read from the generator and
  // not passed with the pattern.
  Canvas->Generator().SetBarCount(settings_.NumBar);
  Canvas->GenerateSeries(pattern);
  if (activity_ == 2) Canvas->hide();  // heard, not shown
  // Both are needed: the first lets the question count in the session again, the second lets the
  // curriculum cycle count it after a perfect series had stopped it.
  scoring_.NewQuestion();
  scoring_.NewSeries();
  seriesScored_ = false;
  answerShown_ = false;
  solutionShown_ = false;
  commandState_ = 0;
  CommandButton->SetState(0);
  // An empty name marks the series as unsaved: the caption becomes clickable and SaveSeriesClick
  // accepts it.
  seriesName_.clear();
  ShowSeriesPresent();
  NextButton->hide();
  SaveSerieMenu->setEnabled(true);
  SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 0, 0);
  if (QuestionGraph) QuestionGraph->SetAll({0, 0, 0, 0, 0});
  LabelScoreRead->hide();
  UpdateSeriesCaption();
  LayOut();
  // Posted and not sent, so the focus or the new copy comes after this method has ended and the
  // waiting messages before it are dealt with.
  PostWindowMessage(Handle(), MsgRhythmNotify, 170, 0);
}

// What a series on the model canvas brings: its commands.
void TForm_Pulsaro::ShowSeriesPresent() {
  // Called for a generated, a loaded and a written series alike, so the commands that need a
  // series are switched on in one place. OnSignsChanged switches most of them off again when the
  // series is emptied.
  CommandButton->show();
  ShortCutHelperSetSeriesLoaded(true);
  MenuPlay->setEnabled(true);
  TrainingButton->setVisible(activity_ == 1);
  SolutionButton->setVisible(activity_ == 2);
  RadioButtonExe->setEnabled(true);
  if (activity_ == 2) {
    GroupBoxModalit->hide();
    LabelSigChoice->show();
  }
}

// Puts the stored series chosen in the data module on the model canvas, or on the pupil's copy
// when intoCopy is true. If the row cannot be read it returns before anything has changed.
void TForm_Pulsaro::LoadSeries(bool intoCopy) {
  TDataModule2& data = Dialogs().Data();
  const std::optional<TSerieRow> row = data.ReadSerie(data.CurrentSerie);
  if (!row) return;
  ownDialogOpening_ = true;
  const TLoadedSeries series = LoadedSeriesOf(*row);
  if (activity_ == 1 && Origin() != 2) Canvas->hide();
  if (intoCopy) {
    TBatucaCadre* copy = Canvas->Copy();
    copy->ClearList();
    copy->Clear();
    // A series loaded as the pupil's answer replaces the copy only; the generator and the model's
    // list are left alone.
    copy->List = series.List;
    ShowListWithProgress(*copy);
  } else {
    // Goes through the generator first and is then read back from it, so the generator and the
    // canvas hold the same series.
    Canvas->Generator().Restore(series.List.Items, series.List.Count);
    Canvas->ClearList();
    Canvas->Clear();
    Canvas->List = Canvas->Generator().List();
  }
  SendWindowMessage(Canvas->Handle(), MsgTimeSignature, static_cast<WParam>(series.Metre.Kind), series.Metre.Word());
  // A dictated series' signature is not put in the chooser: it may be the
  // pupil's to find.
  if (Dialogs().TimeSig && activity_ != 2)
    Dialogs().TimeSig->SetSignature(series.Metre.Numerator, series.Metre.Denominator);
  RytmBoxTempo1->SetTempo(series.Tempo);
  Canvas->SetTempo(series.Tempo);
  seriesName_ = series.Name;
  SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 0, 0);
  // A series just read from the base is already stored, so there is nothing to save until it is
  // changed.
  SaveSerieMenu->setEnabled(false);
  ShowSeriesPresent();
  // Scoring starts anew only for a new model. When the series is the pupil's answer the question
  // goes on, and its flags have to stay.
  if (!intoCopy) {
    ShowListWithProgress(*Canvas);
    scoring_.NewQuestion();
    scoring_.NewSeries();
    seriesScored_ = false;
    commandState_ = 0;
    CommandButton->SetState(0);
    if (QuestionGraph) QuestionGraph->SetAll({0, 0, 0, 0, 0});
    LabelScoreRead->hide();
  }
  if (activity_ == 2 && !intoCopy) {
    ShowNewSeriesCopy();
  } else if (activity_ == 2) {
    // The answer was loaded into the copy, so the view goes to the copy and the model is hidden
    // from the pupil.
    Canvas->hide();
    RadioButtonExe->setChecked(true);
    RadioButtonExe->setFocus();
  } else {
    Canvas->show();
  }
  answerShown_ = false;
  solutionShown_ = false;
  UpdateSeriesCaption();
  LayOut();
}

// A name means that the series is stored, so Save goes off with it.
void TForm_Pulsaro::ShowSeriesName(const QString& name) {
  seriesName_ = name;
  SaveSerieMenu->setEnabled(false);
  UpdateSeriesCaption();
}

// Three cases: no series, an unnamed series, and a named one. Only the unnamed one shows the hand
// cursor, as it is the one SaveSeriesClick will take.
void TForm_Pulsaro::UpdateSeriesCaption() {
  if (!Label_SerieName) return;
  const bool present = Canvas && Canvas->List.Count > 0;
  if (!present) {
    Label_SerieName->setText(SeriesLinkText(453));
    Label_SerieName->setToolTip(SeriesLinkText(471));
    Label_SerieName->setCursor(Qt::ArrowCursor);
  } else if (seriesName_.isEmpty()) {
    Label_SerieName->setText(SeriesLinkText(452));
    Label_SerieName->setToolTip(SeriesLinkText(470));
    Label_SerieName->setCursor(Qt::PointingHandCursor);
  } else {
    Label_SerieName->setText(seriesName_);
    Label_SerieName->setToolTip(SeriesLinkText(472));
    Label_SerieName->setCursor(Qt::ArrowCursor);
  }
}

void TForm_Pulsaro::SaveSeriesClick() {
  // An empty canvas or a series that already has a name ends here without a message.
  if (!Canvas || Canvas->List.Count == 0 || !seriesName_.isEmpty()) return;
  if (!Dialogs().SerieDialog) Dialogs().SerieDialog = new TForm_SerieDial(Dialogs().Data(), this);
  MetronomePanel->hide();
  ownDialogOpening_ = true;
  // A metre-less series is stored as the "no metre" symbol.
  int numerator = Canvas->Numerator, denominator = Canvas->Denominator;
  if (denominator == 0 && Canvas->SignatureKind == 0) numerator = 3;
  Dialogs().SerieDialog->ShowForSeries(&Canvas->List, Canvas->List.Count, numerator, denominator,
                                       Canvas->SignatureKind, RytmBoxTempo1->Tempo(), Handle(),
                                       user_.Code != 0 ? user_.Name : QString());
}

// ---------------------------------------------------------------- choosers and dialogs

void TForm_Pulsaro::SeePatternClick() {
  StopForDialog();
  Canvas->StopPlayback();
  ownDialogOpening_ = true;
  TForm_Pattern& editor = *Dialogs().Pattern;
  editor.UserName = user_.Code != 0 ? user_.Name : QString();
  // The editor starts from the metre of the model canvas each time it is opened, since the series
  // may have changed since the last time.
  editor.Numerator = Canvas->Numerator;
  editor.Denominator = Canvas->Denominator;
  editor.TimeSigPartner = Canvas->Handle();
  editor.NotifyWindow = Handle();
  editor.TimeSignatureKind = 0;
  // The editor was made without a parent widget, so its place above this window has to be asked
  // for; this is done before it is shown.
  KeepAboveOwner(&editor, this);
  editor.show();
  editor.raise();
  editor.activateWindow();
}

void TForm_Pulsaro::ImportPatternClick() {
  TScopedWaitCursor wait;
  Canvas->StopMetronome();
  // The pattern browser and the series browser are not left open together: each hides the other
  // before it opens. Both are made at first use and then kept.
  if (Dialogs().SerieBrowser && Dialogs().SerieBrowser->isVisible()) Dialogs().SerieBrowser->hide();
  Dialogs().Pattern->NotifyWindow = Handle();
  ownDialogOpening_ = true;
  if (!Dialogs().PatternBrowser) Dialogs().PatternBrowser = new TForm_ShowPattern(Dialogs().Data(), this);
  Dialogs().PatternBrowser->ShowFiltered(Handle(), user_.Code != 0 ? user_.Name : QString(), settings_.MinLevelPat,
                                         settings_.MaxLevelPat);
  update();
}

void TForm_Pulsaro::ImportSeriesClick(bool anyState) {
  StopForDialog();
  // The File menu passes true and may open the browser on the start page as well; a click on the
  // origin passes false and does nothing there.
  if (!anyState && activity_ == 0) return;
  ownDialogOpening_ = true;
  if (Dialogs().PatternBrowser && Dialogs().PatternBrowser->isVisible()) Dialogs().PatternBrowser->hide();
  if (!Dialogs().SerieBrowser) Dialogs().SerieBrowser = new TForm_ShowSerie(Dialogs().Data(), this);
  Dialogs().SerieBrowser->ShowFiltered(Handle(), 0, user_.Code != 0 ? user_.Name : QString(), settings_.MinLevelSerie,
                                       settings_.MaxLevelSerie);
}

void TForm_Pulsaro::ValueChooserClick() {
  // Every way to the value chooser comes here: while the pupil finds the
  // signature, nothing is written and no bar is measured.
  // Nor on the dictated series, hidden in the model's view.
  if (SignatureStepRunning() || ModelHiddenFromPupil()) {
    // Closes a chooser left open from before, so a refused request also ends any writing that was
    // under way.
    if (Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
    return;
  }
  Canvas->StopMetronome();
  MetronomePanel->hide();
  TForm_ValSelect& chooser = *Dialogs().ValSelect;
  // In dictation the place of the copy is shown first, so the pupil sees where the values will go;
  // not after the solution has been shown.
  if (activity_ == 2 && RadioButtonExe->isChecked() && !solutionShown_) {
    ownDialogOpening_ = true;
    Canvas->CopyHost()->show();
  }
  if (activity_ == 0) return;
  writingBoxOpen_ = true;
  ownDialogOpening_ = true;
  chooser.show();
  chooser.raise();
}

// The label works as a switch: it opens the chooser if it is closed and closes it if it is open.
void TForm_Pulsaro::WritingBoxLabelClick() {
  StopForDialog();
  if (!Dialogs().ValSelect->isVisible()) {
    ValueChooserClick();
  } else {
    Dialogs().ValSelect->close();
    writingBoxOpen_ = false;
  }
}

void TForm_Pulsaro::TimeSigChooserClick() {
  TForm_TimeSig& chooser = *Dialogs().TimeSig;
  // A dictation whose signature the pupil finds: the chooser is her answer's,
  // as the step left it, and never shows the series' signature before then.
  // It stays open: closing it is her OK, which has her answer judged.
  const bool step = SignatureStepRunning();
  // A second click closes the chooser, except during the signature step.
  if (chooser.isVisible() && !step) {
    chooser.close();
    return;
  }
  if (step) {
    ownDialogOpening_ = true;
    // During the step the chosen signature goes to this window to be judged. Otherwise the chooser
    // tells the canvas directly, as set further down.
    chooser.NotifyWindow = Handle();
    PlaceSignatureChooser(false);
    chooser.show();
    chooser.raise();
    return;
  }
  // A series whose signature she will find, before the question is put.
  if (activity_ == 2 && !signatureStepDone_ && RadioButtonMe->isChecked() && Canvas->List.Count > 0) return;
  ownDialogOpening_ = true;
  MetronomePanel->hide();
  TBatucaCadre* target = ActiveCanvas();
  chooser.NotifyWindow = target->Handle();
  // Set at each opening, since the chooser is shared and may still show the signature of the other
  // canvas.
  chooser.SetSignature(target->Numerator, target->Denominator);
  PlaceSignatureChooser(false);
  chooser.show();
  chooser.raise();
}

void TForm_Pulsaro::ToleranceClick() {
  if (trainingOn_) StopTraining();
  ownDialogOpening_ = true;
  Canvas->StopMetronome();
  if (!Dialogs().Tolerance) Dialogs().Tolerance = new TForm_Tolerance(settings_.TapTolerance, this);
  TForm_Tolerance& d = *Dialogs().Tolerance;
  d.Canvas = Canvas->Handle();
  d.NotifyWindow = Handle();
  // The dialog is kept between uses, so its value and its slider are set again from the settings
  // before it is shown.
  d.Tolerance = settings_.TapTolerance;
  d.TrackBar->setValue(settings_.TapTolerance);
  d.show();
  d.raise();
}

namespace {

// Copies the nine sound settings into the form the sound dialogs take, so a dialog works on its
// own values and reports changes by message.
TRhythmSounds SeriesLinkSounds(const TRhythmSettings& s) {
  TRhythmSounds sounds;
  sounds.MetronomeInstrument = s.MetronomeInstrument;
  sounds.PlayerInstrument = s.PlayerInstrument;
  sounds.TrainerInstrument = s.TrainerInstrument;
  sounds.MetronomePitch = s.MetronomePitch;
  sounds.PlayerPitch = s.PlayerPitch;
  sounds.TrainerPitch = s.TrainerPitch;
  sounds.MetronomeVelocity = s.MetronomeVelocity;
  sounds.StrongBeatVelocity = s.StrongBeatVelocity;
  sounds.WeakBeatVelocity = s.WeakBeatVelocity;
  return sounds;
}

}  // namespace

void TForm_Pulsaro::MidiSetupClick() {
  ownDialogOpening_ = true;
  // While the dialog is open it is only brought to the front. OnDialogClosed clears the pointer
  // with code 16, and the next click makes a new dialog from the current settings.
  if (Dialogs().MidiSetup) {
    Dialogs().MidiSetup->show();
    Dialogs().MidiSetup->raise();
    return;
  }
  Dialogs().MidiSetup = TForm_Midi_SetUpRyt::CreateWithSounds(this, SeriesLinkSounds(settings_), nullptr, Handle());
}

void TForm_Pulsaro::PitchClick() {
  ownDialogOpening_ = true;
  // The old dialog is always replaced, so the new one opens with the pitches now in the settings.
  // The velocity and category dialogs are handled in the same way.
  DeleteSeriesLinkWindow(Dialogs().Pitch);
  Dialogs().Pitch = TForm_Batuca_Pitch::CreateWithSounds(SeriesLinkSounds(settings_), nullptr, Handle());
}

void TForm_Pulsaro::VelocityClick() {
  ownDialogOpening_ = true;
  DeleteSeriesLinkWindow(Dialogs().Velocity);
  Dialogs().Velocity = TForm_Velocity::CreateWithVelocities(
      this, nullptr, settings_.WeakBeatVelocity, settings_.StrongBeatVelocity, settings_.MetronomeVelocity,
      settings_.PlayerPitch, settings_.MetronomePitch, settings_.PlayerInstrument, settings_.MetronomeInstrument,
      nullptr, Handle());
}

void TForm_Pulsaro::CategoriesClick() {
  ownDialogOpening_ = true;
  DeleteSeriesLinkWindow(Dialogs().Categories);
  Dialogs().Categories = new TForm_Categorie(Dialogs().Data(), user_.Code != 0 ? user_.Name : QString(), this);
  Dialogs().Categories->NotifyWindow = Handle();
  // The window frees itself on closing; the QPointer then turns null, so the deletion at the next
  // click does not free it twice.
  Dialogs().Categories->setAttribute(Qt::WA_DeleteOnClose);
  Dialogs().Categories->show();
  Dialogs().Categories->raise();
}

void TForm_Pulsaro::AssistantClick() {
  TForm_ShortCut* helper = Dialogs().ShortCut;
  if (activity_ != 1 || helper == nullptr) return;
  // While a series plays or the tapping is armed the legend stays as it is.
  if (!playing_ && commandState_ != 4) {
    if (helper->isVisible()) helper->hide();
    else ShowShortCutHelper();
  }
  // A click has already turned the check mark over, even when the helper was left as it was, so
  // the mark is set from what is really visible.
  Menu_Assistant->setChecked(helper->isVisible());
}

// The code tells which dialog has closed. The helper (31) is not cleared here: it is kept for the
// next time and only its menu mark is brought up to date.
void TForm_Pulsaro::OnDialogClosed(WParam w) {
  // These dialogs free themselves: opening one again makes a new one.
  switch (w) {
    case 16: Dialogs().MidiSetup = nullptr; break;
    case 22: Dialogs().Categories = nullptr; break;
    case 24: Dialogs().Velocity = nullptr; break;
    case 31:
      if (Menu_Assistant) Menu_Assistant->setChecked(Dialogs().ShortCut && Dialogs().ShortCut->isVisible());
      break;
    default: break;
  }
}

void TForm_Pulsaro::ShowDisplaySettings() {
  if (trainingOn_) StopTraining();
  Canvas->StopMetronome();
  TBatucaCadre* target = ActiveCanvas();
  if (!Dialogs().Display) {
    const TNoteSizePresets presets{SmallNoteSize(), middleNoteSize_, BigNoteSize()};
    Dialogs().Display = new TForm_BatucaParam(this, Handle(), settings_.NumBar, settings_.AutoSaveWork, presets,
                                              target->Handle());
  }
  TForm_BatucaParam& d = *Dialogs().Display;
  // Set at each opening: the dialog may have been made for the other canvas. The note size shown
  // next is the target's as well, not the one in the settings.
  d.TargetCanvas = target->Handle();
  d.SetNoteSize(target->NoteSize());
  d.SpinEdit_NumBar->setValue(settings_.NumBar);
  ownDialogOpening_ = true;
  d.show();
  d.raise();
}

void TForm_Pulsaro::PresetSizeClick(int which) {
  const uint8_t size = which == 0 ? BigNoteSize() : which == 1 ? middleNoteSize_ : SmallNoteSize();
  // The presets go through the window's own SetNoteSize and the model canvas, whichever canvas is
  // active; SetTargetSize is the way that follows the active one.
  SetNoteSize(size);
  Canvas->SetNoteSize(size);
  Canvas->Clear();
  if (Canvas->List.Count > 0) Canvas->ShowList();
  // An open or hidden display dialog is told the new size, or it would show the old one and bring
  // it back at its next Apply.
  if (Dialogs().Display) SendWindowMessage(Dialogs().Display->Handle(), MsgDisplayDialogUpdate, size, 0x8000F);
  KeepSignatureQuestion();
  UpdateSizeMenus();
  LayOut();
}

void TForm_Pulsaro::UpdateSizeMenus() {
  if (!BigMenu) return;
  // The preset equal to the present size is greyed. A size of the user's own leaves all three
  // available.
  BigMenu->setEnabled(settings_.NoteSize != BigNoteSize());
  MiddleMenu->setEnabled(settings_.NoteSize != middleNoteSize_);
  LittleMenu->setEnabled(settings_.NoteSize != SmallNoteSize());
}

void TForm_Pulsaro::SetTargetSize(uint8_t size) {
  // A size of 0 stands for no choice and changes nothing.
  if (size == 0) return;
  TBatucaCadre* target = ActiveCanvas();
  if (target == Canvas) {
    SetNoteSize(size);
  } else {
    // For the copy the size is set on that canvas alone, without going through the window's
    // SetNoteSize.
    target->SetNoteSize(size);
  }
  target->Clear();
  if (target->List.Count > 0) target->ShowList();
  KeepSignatureQuestion();
  UpdateSizeMenus();
  LayOut();
}

void TForm_Pulsaro::RefreshClick() {
  // The series would show its signature to the pupil finding it.
  if (SignatureStepRunning()) return;
  // Hidden while it is wiped and drawn again, so the pupil sees the finished series and not its
  // drawing.
  Canvas->hide();
  Canvas->Clear();
  Canvas->ShowList();
  Canvas->show();
  // ScoreDictation reads this flag and leaves the question out of the session; NewQuestion clears
  // it.
  scoring_.SolutionSeen = true;  // the series was seen: it does not count
}

void TForm_Pulsaro::OriginClick(int item) {
  // Set while the program itself changes the origin, so that such a change does not hide the
  // series or open a browser.
  if (settingOrigin_) return;
  if (trainingOn_) StopTraining();
  GenesisPanel->ShowForOrigin(item);
  Panel_NumBar->setVisible(item == 1);
  Label_PatName->setVisible(item == 1);
  if (activity_ == 2) {
    if (item == 0 || item == 1) {
      Canvas->hide();
      // Comes after the hiding, because ModelHiddenFromPupil looks at the canvas. An open value
      // chooser would otherwise be left with nothing to write on.
      if (ModelHiddenFromPupil() && Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
    } else {
      // Writing on a hidden dictated series means showing it, so the pupil is asked first. On No
      // the method ends here, and the value chooser does not open.
      if (Canvas->isHidden() && Canvas->List.Count > 0 &&
          MessageDlg(SeriesLinkText(539), DialogType::Confirmation, DialogButton::Yes | DialogButton::No) != mrYes)
        return;
      Canvas->Clear();
      Canvas->ShowList();
      Canvas->show();
    }
  } else if (activity_ == 1) {
    ShortCutHelperSetAutoSeries(item == 1);
  }
  // An origin of stored series with nothing loaded yet leads straight to the browser.
  if (item == 0 && Canvas->List.Count == 0 && activity_ != 0) ImportSeriesClick(false);
  if (item == 2 && activity_ != 0) ValueChooserClick();
}

// ---------------------------------------------------------------- messages

bool TForm_Pulsaro::HandleSeriesMessage(uint32_t msg, WParam w, LParam l) {
  // The result tells the caller whether the message was dealt with here. Before the dialogs exist
  // nothing is, and false is returned.
  if (!dialogs_) return false;
  switch (msg) {
    case MsgPatternGrid:
    case MsgPatternRests:
    // Passed straight on to the model canvas with the same data. The call waits for the canvas, so
    // what l refers to only has to last until it returns.
    case MsgPatternTies: SendWindowMessage(Canvas->Handle(), msg, 0, l); return true;
    case MsgPatternDepth:
      // A depth of 0 or 1 makes the pattern usable for new series; a greater value only marks it
      // as unavailable and is not passed to the canvas.
      if (w <= 1) {
        SendWindowMessage(Canvas->Handle(), msg, w, l);
        SetPatternAvailable(true);
      } else {
        SetPatternAvailable(false);
      }
      return true;
    case MsgPatternChosen: OnPatternChosen(); return true;
    case MsgPatternEditorState: OnPatternEditorState(w); return true;
    case MsgSeriesChosen:
      // With w = 2 a series is loaded, into the copy when the low byte of l is 1. With w = 0, l is
      // the address of a name that is read during the call, so that message has to be sent and not
      // posted.
      if (w == 2) LoadSeries((l & 0xFF) == 1);
      else if (w == 0 && l != 0) ShowSeriesName(*reinterpret_cast<const QString*>(l));
      return true;
    case MsgBeatTicks:
      if (RytmBoxTempo1) RytmBoxTempo1->SetBeatUnit(static_cast<float>(w));
      return true;
    case MsgTolerance:
      // Kept in the settings and in the box on the panel, which are two separate values and have
      // to change together.
      settings_.TapTolerance = static_cast<int>(w);
      ToleranceBox->Tolerance = static_cast<int>(w);
      ToleranceBox->update();
      return true;
    case MsgWritingBox:
      ActionLabel(4)->setText(SeriesLinkText(w == 2 ? 450 : 448));
      ActionLabel(4)->adjustSize();
      if (w == 1) writingBoxOpen_ = false;
      return true;
    case MsgSignsChanged: OnSignsChanged(w, l); return true;
    case MsgFractionClick: TimeSigChooserClick(); return true;
    case WM_IMAGEBUTTONCLICK: OnImageButton(w); return true;
    case MsgDisplaySettings: OnDisplaySettings(w, l); return true;
    case MsgTimeSignature: OnChooserSignature(w, l); return true;
    case MsgEditSigns: {
      // The value chooser's command, for the canvas being written on; none
      // while the pupil finds the signature, none on a hidden dictated series.
      if (SignatureStepRunning() || ModelHiddenFromPupil()) return true;
      TBatucaCadre* target = ActiveCanvas();
      const TForm_ValSelect& chooser = *Dialogs().ValSelect;
      // The chooser's duration, rest and tie are read at the moment of the command, so the canvas
      // writes what the chooser shows now.
      target->WritingValue = {chooser.Duration, chooser.Rest, chooser.Tie};
      target->EditSigns(static_cast<int>(w));
      return true;
    }
    case MsgPatternLevels:
      // Signed 16-bit bounds: a lower bound of -1 stays -1.
      settings_.MinLevelPat = static_cast<int16_t>(w & 0xFFFF);
      settings_.MaxLevelPat = static_cast<int16_t>(l & 0xFFFF);
      update();
      return true;
    case MsgSeriesLevels:
      settings_.MinLevelSerie = static_cast<int16_t>(w & 0xFFFF);
      settings_.MaxLevelSerie = static_cast<int16_t>(l & 0xFFFF);
      update();
      return true;
    default: return false;
  }
}

void TForm_Pulsaro::OnPatternChosen() {
  Canvas->StopMetronome();
  Canvas->StopPlayback();
  TForm_Pattern& editor = *Dialogs().Pattern;
  // The editor's metre and its two partner windows are set before it loads, because closing it at
  // once sends the pattern to them.
  editor.Numerator = Canvas->Numerator;
  editor.Denominator = Canvas->Denominator;
  editor.TimeSigPartner = Canvas->Handle();
  editor.NotifyWindow = Handle();
  // Loading and closing hands the pattern over (the pattern messages above).
  editor.LoadCurrentAndClose();
  Label_PatName->setCursor(Qt::ArrowCursor);
  Label_PatName->setToolTip(SeriesLinkText(475));
}

void TForm_Pulsaro::OnPatternEditorState(WParam w) {
  if (!Dialogs().Pattern) return;
  TForm_Pattern& editor = *Dialogs().Pattern;
  if (w == 12) {
    // The generator's pattern goes into the editor.
    editor.Numerator = Canvas->Numerator;
    editor.Denominator = Canvas->Denominator;
    editor.TimeSigPartner = Canvas->Handle();
    // Takes over only the grid of the generator, with the metre of the canvas; the pattern label
    // is left as it was.
    editor.Grid = Canvas->Generator().Grid();
    editor.RefreshGrid();
    return;
  }
  const QString none = SeriesLinkText(468);
  QString name = editor.Status;
  // Cuts the four characters the editor puts in front of the name in its status, or the comparison
  // with the text for no pattern would fail.
  if (name.startsWith(QStringLiteral("  : "))) name = name.mid(4);
  if (!patternAvailable_ || name == none || name.isEmpty()) {
    Label_PatName->setText(none);
    Label_PatName->setToolTip(SeriesLinkText(474));
    Label_PatName->setCursor(Qt::ArrowCursor);
    // Only the editor's own text for no pattern withdraws the pattern. An empty name changes the
    // label but leaves the availability as it was.
    if (name == none) {
      patternAvailable_ = false;
      GenesisPanel->SetCreateAvailable(false);
      ShortCutHelperSetGenerateEnabled(false);
    }
    return;
  }
  // A stored pattern's name is quoted (it may be in another language than the
  // sentence); "not saved" is the program's own words.
  const bool unsaved = name.trimmed() == FrenchMessageText(451).trimmed() || name.trimmed() == EnglishMessageText(451).trimmed();
  Label_PatName->setText(
      PatternLabelInLanguage(SeriesLinkText(469) + (unsaved ? name : QuotedNameInText(name))));
  // With w = 1 the label is clickable and has a tooltip and a cursor of its own;
  // RelabelSeriesLinks passes 1 when the editor's SavedFlag is set.
  Label_PatName->setToolTip(SeriesLinkText(w == 1 ? 473 : 475));
  Label_PatName->setCursor(w == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Here w is 0 when a canvas has signs and anything else when it has been emptied, and l is the
// handle of that canvas. Both the canvases and code 20 of OnSeriesNotify report through it, so the
// buttons follow the signs.
void TForm_Pulsaro::OnSignsChanged(WParam w, LParam l) {
  const bool copy = static_cast<WindowHandle>(l) == Canvas->Copy()->Handle();
  if (w == 0) {
    if (!copy) {
      if (Canvas->isHidden() && activity_ != 2) Canvas->show();
      // A changed series is no longer the stored one: it loses its name, and Save is offered again
      // below.
      seriesName_.clear();
      ShowSeriesPresent();
      SaveSerieMenu->setEnabled(true);
      if (activity_ == 2) {
        GroupBoxTellSig->hide();
        LabelSigChoice->setText(SeriesLinkText(534));
      }
      if (Canvas->Copy()->SignCount() > 0 && activity_ == 2) {
        CorrectionButton->show();
        // An open correction was made for the signs as they were before the change, so it is
        // closed.
        if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
        ShowPlayTest();
      }
    } else if (CommandButton->isVisible()) {
      // Once corrected or its solution seen, the question goes on with Next,
      // in the Correction button's place.
      if (!NextButton->isVisible()) CorrectionButton->show();
      if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
      ShowPlayTest();
      // The choice of method is locked as soon as the copy has signs, and opened again below when
      // the copy is emptied.
      GroupBoxModalit->setEnabled(false);
      if (Canvas->Copy()->Denominator == 0 && Canvas->Copy()->SignCount() <= 2) {
        // nothing to hide: the display buttons are the display dialog's
      }
    }
    SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 0, 0);
  } else {
    if (!copy) {
      solutionShown_ = false;
      // Without a model nothing can be played, corrected, trained on or saved, so all these
      // commands go together. The pupil's copy is not emptied here.
      seriesName_.clear();
      CommandButton->hide();
      ShortCutHelperSetSeriesLoaded(false);
      MenuPlay->setEnabled(false);
      CorrectionButton->hide();
      PlayTestButton->hide();
      MenuPlayCadre1->setEnabled(false);
      RadioButtonExe->setEnabled(false);
      TrainingButton->hide();
      SolutionButton->hide();
      SaveSerieMenu->setEnabled(false);
      // No series, no signature to find.
      if (writing_) writing_->HideAnswer();
      // The next series starts with its signature still to be found.
      signatureStepDone_ = false;
      if (activity_ == 2 && RadioButtonGene->isChecked()) {
        GroupBoxTellSig->show();
        LabelSigChoice->setText(SeriesLinkText(535));
      }
    } else {
      CorrectionButton->hide();
      PlayTestButton->hide();
      MenuPlayCadre1->setEnabled(false);
      GroupBoxModalit->setEnabled(true);
    }
    SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 1, 0);
  }
  // Whatever changed, the earlier score no longer belongs to the signs now on the canvas.
  seriesScored_ = false;
  UpdateSeriesCaption();
}

// Takes the number of bars from the low byte of the first value and the display flags from the
// second. A 0 in either leaves that part unchanged.
void TForm_Pulsaro::OnDisplaySettings(WParam bars, LParam flags) {
  TBatucaCadre* copy = Canvas->Copy();
  if (activity_ == 2 && copy->Denominator == 0 && copy->SignCount() >= 2) return;
  // Runs before the flags are taken over, while the solution is still on show.
  if (activity_ == 2 && solutionShown_) SolutionClick();
  const uint8_t count = static_cast<uint8_t>(bars & 0xFF);
  if (count != 0 && count != settings_.NumBar) SetNumBar(count);
  if (flags > 0) {
    const uint32_t low = static_cast<uint32_t>(flags) & 0xFF;
    // Compared with the old settings before they are overwritten, so an Apply without a change
    // does not mark the work as changed.
    if (low != (settings_.WorkParam & 0xFF)) MarkWorkChanged();
    // Replaces the writing part of the word and keeps the bits above the low fourteen, which hold
    // other settings.
    settings_.WorkParam = WritingWordOf(low, WritingChoices()) | (settings_.WorkParam & ~0x3FFFu);
    settings_.UnpackWorkParam();
    settings_.AutoSaveWork = (low & 0x80) != 0;
    // The model canvas shows the flags at once (the dialog told the canvas it addresses).
    Canvas->Beaming = settings_.Flags.Options.BeamEighths;
    Canvas->StaffShown = settings_.Flags.Options.ShowStaff;
    Canvas->RestsInBeams = settings_.Flags.Options.RestsInBeams;
    Canvas->DoubleDots = settings_.Flags.Options.DoubleDots;
    Canvas->Stems = settings_.Flags.Options.StemsDown ? 1 : 0;
    // Bit 1 stands for the beams, 2 for the staff and 4 for rests within beams: a value of 5
    // switches beams and rests on and the staff off.
    BeamButton->SetState(low & 1 ? 1 : 0);
    StaffButton->SetState(low & 2 ? 1 : 0);
    RestInBeamButton->SetState(low & 4 ? 1 : 0);
  }
  if (Dialogs().SignatureInit) Dialogs().SignatureInit->CheckBox1->setChecked(settings_.AutoSaveWork);
  update();
}

bool TForm_Pulsaro::OnSeriesNotify(WParam code, LParam l) {
  if (!dialogs_) return false;
  // Picks one byte out of l, counted from the lowest. For code 30 with l = 0x0A0B0C, byte(2) is 10
  // for the metronome, byte(1) is 11 for the player and byte(0) is 12 for the trainer.
  const auto byte = [l](int n) { return static_cast<uint8_t>((static_cast<uint64_t>(l) >> (8 * n)) & 0xFF); };
  switch (code) {
    case 9:
      PlayTestButton->hide();
      MenuPlayCadre1->setEnabled(false);
      SuspendButton->show();
      return true;
    case 11:
      // Here l is the window that asks, and it is answered directly with the note size and the low
      // byte of the display flags.
      SendWindowMessage(static_cast<WindowHandle>(l), MsgDisplayDialogUpdate, settings_.NoteSize,
                        static_cast<LParam>(settings_.WorkParam & 0xFF));
      return true;
    case 12: SetTargetSize(static_cast<uint8_t>(l & 0xFF)); return true;
    case 20:
      // The copy is meant by 1 or by its handle; any other value empties the model.
      if (l == 1 || static_cast<WindowHandle>(l) == Canvas->Copy()->Handle()) {
        Canvas->Copy()->ClearList();
        Canvas->Copy()->Clear();
        // Reported by a direct call, so the buttons are brought up to date here without waiting
        // for a message from the canvas.
        OnSignsChanged(1, static_cast<LParam>(Canvas->Copy()->Handle()));
        if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
      } else {
        Canvas->ClearList();
        Canvas->Clear();
        OnSignsChanged(1, static_cast<LParam>(Canvas->Handle()));
      }
      LabelScoreRead->hide();
      return true;
    case 25:
      if (ScrollBox1) ScrollBox1->verticalScrollBar()->setValue(0);
      return true;
    case 30:
      SetMetronomeInstrument(byte(2));
      SetPlayerInstrument(byte(1));
      SetTrainerInstrument(byte(0));
      ApplySounds();
      return true;
    case 33:
      SetMetronomePitch(byte(2));
      SetPlayerPitch(byte(1));
      SetTrainerPitch(byte(0));
      ApplySounds();
      return true;
    case 37:
      SetMetronomeVelocity(byte(2));
      SetStrongBeatVelocity(byte(1));
      SetWeakBeatVelocity(byte(0));
      ApplySounds();
      return true;
    case 38:
      // Held to 127, the highest value a MIDI volume can have, as a byte could bring up to 255.
      settings_.SoftMetronomeVolume = std::min<uint8_t>(byte(1), 127);
      settings_.SoftNoteVolume = std::min<uint8_t>(byte(0), 127);
      MarkSoundChanged();
      return true;
    case 40:
      SendWindowMessage(static_cast<WindowHandle>(l), MsgAutoSaveState, 40, settings_.AutoSaveSounds ? 1 : 0);
      return true;
    case 41:
      // Values other than 0 and 1 are dropped, and the setting stays as it was.
      if (l == 0 || l == 1) settings_.AutoSaveSounds = l == 1;
      return true;
    case 50: MarkWorkChanged(); return true;
    case 70: ApplyWritingChoices(static_cast<uint32_t>(l)); return true;
    // The dialog has gone, so the pointer is cleared, and OnDisplaySettings no longer tries to set
    // its box.
    case 72: Dialogs().SignatureInit = nullptr; return true;
    case 90:
    case 91: OnBarCheck(static_cast<int>(code), l); return true;
    case 100:
      CorrectionButton->show();
      return true;
    case 110:
      // Only a dictation starts the session clock here, while the dialog flag is set in every
      // activity.
      if (activity_ == 2) StartSessionClock();
      ownDialogOpening_ = true;
      return true;
    case 150:
      if (l == 1) GenerateSeries();
      return true;
    case 160:
      settings_.ShowAssistant = Dialogs().ShortCut && Dialogs().ShortCut->Check_ShowAtStart->isChecked();
      MarkWorkChanged();
      return true;
    case 170:
      // The end of GenerateSeries, reached through its posted message. In dictation the pupil gets
      // an empty copy to write on, otherwise the focus goes to the command button.
      generating_ = false;
      if (activity_ == 2) {
        ShowNewSeriesCopy();
      } else {
        CommandButton->setFocus();
      }
      return true;
    default: return false;
  }
}

}  // namespace vocaris
