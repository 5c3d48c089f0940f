// The rhythm window's settings: the sounds given to the canvas, the work and
// sound settings changed, packed and saved for the pupil or the desktop user,
// the dictation's writing options, and the rhythm settings exchanged through
// the exercise-parameter file.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris {

// Hands the whole set of sound values to the canvas without touching soundChanged_, so values that
// were merely loaded do not enable the save menus. The setters below are the way for a change made
// by the user.
void TForm_Pulsaro::ApplySounds() {
  if (!Canvas) return;
  Canvas->SetPlayerPitch(settings_.PlayerPitch);
  Canvas->SetTrainerPitch(settings_.TrainerPitch);
  Canvas->SetMetronomeVelocity(settings_.MetronomeVelocity);
  Canvas->SetMetronomePitch(settings_.MetronomePitch);
  Canvas->SetStrongBeatVelocity(settings_.StrongBeatVelocity);
  Canvas->SetWeakBeatVelocity(settings_.WeakBeatVelocity);
  Canvas->SetMetronomeInstrument(settings_.MetronomeInstrument);
  Canvas->SetPlayerInstrument(settings_.PlayerInstrument);
  Canvas->SetTrainerInstrument(settings_.TrainerInstrument);
}

void TForm_Pulsaro::UpdateSaveMenus() {
  WorkMenu->setEnabled(workChanged_);
  MidiMenu->setEnabled(soundChanged_);
  // Saving everything is offered only when both groups have changes; with one changed, its own
  // menu is enough.
  AllMenu->setEnabled(workChanged_ && soundChanged_);
}

void TForm_Pulsaro::MarkWorkChanged() {
  workChanged_ = true;
  UpdateSaveMenus();
}

void TForm_Pulsaro::MarkSoundChanged() {
  soundChanged_ = true;
  UpdateSaveMenus();
}

void TForm_Pulsaro::SetTapTolerance(int ms) {
  // An unchanged value stops here. Otherwise setting a control to the value it already has would
  // mark the work as changed and enable its save menu. The other setters begin with the same test.
  if (settings_.TapTolerance == ms) return;
  settings_.TapTolerance = ms;
  ToleranceBox->Tolerance = ms;
  ToleranceBox->update();
  // The box and the canvas each hold their own tolerance, so both must be given the new one along
  // with the settings.
  Canvas->SetTolerance(ms);
  MarkWorkChanged();
}

void TForm_Pulsaro::SetNumBar(uint8_t bars) {
  if (settings_.NumBar == bars) return;
  settings_.NumBar = bars;
  Edit_NumBar->setText(QString::number(bars));
  Canvas->Generator().SetBarCount(bars);
  MarkWorkChanged();
}

void TForm_Pulsaro::SetNoteSize(uint8_t size) {
  if (settings_.NoteSize == size) return;
  settings_.NoteSize = size;
  Canvas->SetNoteSize(size);
  // The dictation copy is a canvas of its own and has to be given the same size.
  Canvas->Copy()->SetNoteSize(size);
  // The staff and the time signature follow the size, with or without a series.
  if (Canvas->List.Count > 0) Canvas->ShowList();
  else Canvas->Clear();
  MarkWorkChanged();
}

// The common path of the sound setters: the field pointer names the setting to compare and store,
// and apply passes the new value on to the canvas. Canvas is used without a test in those setters,
// unlike in ApplySounds, so they need it to exist. The sound flag is set, not the work flag,
// because the two groups are saved separately.
template <typename Apply>
void TForm_Pulsaro::SetSound(uint8_t TRhythmSettings::*field, uint8_t v, Apply apply) {
  if (settings_.*field == v) return;
  settings_.*field = v;
  apply(v);
  MarkSoundChanged();
}

void TForm_Pulsaro::SetPlayerInstrument(uint8_t v) {
  SetSound(&TRhythmSettings::PlayerInstrument, v, [this](int x) { Canvas->SetPlayerInstrument(x); });
}
void TForm_Pulsaro::SetTrainerInstrument(uint8_t v) {
  SetSound(&TRhythmSettings::TrainerInstrument, v, [this](int x) { Canvas->SetTrainerInstrument(x); });
}
void TForm_Pulsaro::SetMetronomeInstrument(uint8_t v) {
  SetSound(&TRhythmSettings::MetronomeInstrument, v, [this](int x) { Canvas->SetMetronomeInstrument(x); });
}
void TForm_Pulsaro::SetPlayerPitch(uint8_t v) {
  SetSound(&TRhythmSettings::PlayerPitch, v, [this](int x) { Canvas->SetPlayerPitch(x); });
}
void TForm_Pulsaro::SetTrainerPitch(uint8_t v) {
  SetSound(&TRhythmSettings::TrainerPitch, v, [this](int x) { Canvas->SetTrainerPitch(x); });
}
void TForm_Pulsaro::SetMetronomePitch(uint8_t v) {
  SetSound(&TRhythmSettings::MetronomePitch, v, [this](int x) { Canvas->SetMetronomePitch(x); });
}
void TForm_Pulsaro::SetStrongBeatVelocity(uint8_t v) {
  SetSound(&TRhythmSettings::StrongBeatVelocity, v, [this](int x) { Canvas->SetStrongBeatVelocity(x); });
}
void TForm_Pulsaro::SetWeakBeatVelocity(uint8_t v) {
  SetSound(&TRhythmSettings::WeakBeatVelocity, v, [this](int x) { Canvas->SetWeakBeatVelocity(x); });
}
void TForm_Pulsaro::SetMetronomeVelocity(uint8_t v) {
  SetSound(&TRhythmSettings::MetronomeVelocity, v, [this](int x) { Canvas->SetMetronomeVelocity(x); });
}

// Writes the display options back into the low bits of WorkParam before it is saved or exported.
// Each listed bit is set or cleared on its own and the others, bit 4 among them, stay as they
// were. Bit 3 is stored the other way round: it is 1 when StemsDown is false.
void TForm_Pulsaro::PackDisplayFlags() {
  const TRhythmOptionFlags& o = settings_.Flags.Options;
  uint32_t& w = settings_.WorkParam;
  // The word is captured by reference, so the calls below add up. For example, set(1, true) turns
  // 0x01 into 0x03, and set(0, false) then leaves 0x02.
  auto set = [&w](int bit, bool on) { w = on ? (w | (1u << bit)) : (w & ~(1u << bit)); };
  set(0, o.BeamEighths);
  set(1, o.ShowStaff);
  set(2, o.RestsInBeams);
  set(3, !o.StemsDown);
  set(5, o.SyncopatedWriting);
  set(6, o.DoubleDots);
  set(7, settings_.AutoSaveWork);
}

void TForm_Pulsaro::SaveSoundSettings() {
  if (!soundChanged_) return;
  // A failed save returns with soundChanged_ still set, so the menu stays enabled and the save can
  // be tried again.
  if (!SaveRhythmSoundSettings(user_, settings_)) return;
  soundChanged_ = false;
  UpdateSaveMenus();
}

void TForm_Pulsaro::SaveWorkSettings() {
  if (!workChanged_) return;
  // The flags and session bits must be packed before the save, because the settings handed over
  // include WorkParam, which would otherwise still hold the earlier choices. As with the sounds,
  // the changed flag falls only after a successful save.
  PackDisplayFlags();
  settings_.PackSessionBits();
  if (!SaveRhythmWorkSettings(user_, settings_)) return;
  workChanged_ = false;
  UpdateSaveMenus();
}

// ---------------------------------------------------------------- writing options

void TForm_Pulsaro::WritingModeClick(int item) {
  // The choice is kept twice, as a bit of WorkParam and as an unpacked flag, and both must change
  // together. The same holds for the signature choice below.
  SetRhythmFlagBit10(settings_.WorkParam, item == 1);
  settings_.Flags.WritingModality = item == 1;
  MarkWorkChanged();
  if (item == 1) Dialogs().ValSelect->ShowExtraRow();
  else Dialogs().ValSelect->HideExtraRow();
  // While the pupil finds the signature the copy shows none; the mode
  // applies when the step ends.
  if (activity_ != 2 || SignatureStepRunning()) return;
  TBatucaCadre* copy = Canvas->Copy();
  // Mode 1 gives the copy a denominator of 0, while mode 0 gives it the one of the dictated
  // series. A copy that already has signs is then cleared and drawn again so that it shows the
  // change.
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
  // While the choice dialog runs, a new choice goes to the settings only. PupilFindsSignature
  // keeps the value in force, and SigParamClick sets the radio buttons back to it when the dialog
  // ends.
  if (!choiceDialogRunning_) PupilFindsSignature = pupilFinds;
}

void TForm_Pulsaro::SigParamClick() {
  ownDialogOpening_ = true;
  // Must be set before the dialog runs and cleared after it, since SignatureChoiceClick reads it
  // to tell a choice made for later from one that applies at once.
  choiceDialogRunning_ = true;
  TForm_SignatureInit* d = TForm_SignatureInit::CreateWithChoice(settings_.AutoSaveWork, ModalitItems[1]->isChecked(),
                                                                 RadioButtonMe->isChecked(), Handle());
  d->setParent(this, d->windowFlags());
  Dialogs().SignatureInit = d;
  ExecDialog(*d);
  // Made for one use: it frees itself when it ends, else it goes now.
  if (Dialogs().SignatureInit) Dialogs().SignatureInit->deleteLater();
  // Cleared so that the next use does not find a pointer to a dialog due to be deleted.
  Dialogs().SignatureInit = nullptr;
  choiceDialogRunning_ = false;
  (PupilFindsSignature ? RadioButtonMe : RadioButtonGive)->setChecked(true);
}

// Takes three choices from the bytes of one word: the lowest says whether the pupil finds the
// signature, the next gives the writing mode and the third turns on the automatic saving of the
// work. Any value but zero counts as yes. So 0x010001 means that the pupil finds the signature,
// mode 0 is used and the work is saved automatically.
void TForm_Pulsaro::ApplyWritingChoices(uint32_t word) {
  const bool me = (word & 0xFF) != 0;
  (me ? RadioButtonMe : RadioButtonGive)->setChecked(true);
  SignatureChoiceClick(me);
  const int mode = ((word >> 8) & 0xFF) != 0 ? 1 : 0;
  // The mode's effects run only on a real change, so the copy is not redrawn for a mode already
  // chosen.
  if (!ModalitItems[static_cast<size_t>(mode)]->isChecked()) {
    ModalitItems[static_cast<size_t>(mode)]->setChecked(true);
    WritingModeClick(mode);
  }
  settings_.AutoSaveWork = ((word >> 16) & 0xFF) != 0;
  SetRhythmFlagBit8(settings_.WorkParam, settings_.AutoSaveWork);
  settings_.Flags.Options.AutoSaveSettings = settings_.AutoSaveWork;
  // If the display dialog exists, its check box has to follow, or it would show the former choice.
  if (Dialogs().Display) Dialogs().Display->CheckBoxAutosave->setChecked(settings_.AutoSaveWork);
}

TWindowWritingChoices TForm_Pulsaro::WritingChoices() const {
  TWindowWritingChoices c;
  c.AutoSaveResults = MenuAutoSession->isChecked();
  c.WithoutAssistance = ModalitItems[1]->isChecked();
  c.PupilFindsSignature = RadioButtonMe->isChecked();
  c.PlayTest = MenuTestPlay->isChecked();
  c.VisualCorrection = MenuCorr2->isChecked();
  return c;
}

void TForm_Pulsaro::CorrectionOptionsChanged() {
  const TWindowWritingChoices c = WritingChoices();
  // Only the low byte of the old word is handed to WritingWordOf, and bits 14 and up are put back
  // unchanged. The old bits 8 to 13 are dropped, so choices since unticked do not linger. From
  // 0x7F05, for example, 0x05 is passed in and 0x4000 is kept.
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
  // Brings WorkParam up to date first, because the exported word is read directly from it.
  PackDisplayFlags();
  settings_.PackSessionBits();
  ownDialogOpening_ = true;
  ExportRhythmParams(this, settings_.WorkParam, settings_.TapTolerance, settings_.NumBar, pattern, series);
}

// Applies an exchange file in three steps: the options word with the tolerance and bar count, then
// the pattern, then the series. The last two are optional, and what the file lacks stays as it was
// in the window. If the import gives nothing, the method returns before playback, settings or
// series are touched.
void TForm_Pulsaro::ImportParam() {
  TRhythmImport in;
  ownDialogOpening_ = true;
  if (!ImportRhythmParams(this, in)) return;
  Canvas->StopPlayback();
  // The clamp must come before the cast: 300 becomes 99, whereas cast directly to eight bits it
  // would become 44.
  const uint8_t bars = static_cast<uint8_t>(std::clamp(in.BarsPerSeries, 1, 99));
  OnDisplaySettings(bars, static_cast<LParam>(in.Options & 0xFF));
  SendWindowMessage(Canvas->Handle(), MsgTolerance, static_cast<WParam>(std::clamp(in.Tolerance, 0, 1000)), 0);
  // The writing choices the word carries.
  const TRhythmDisplayFlags flags = UnpackRhythmDisplayFlags(in.Options);
  // OnDisplaySettings received only the low byte. The whole word is stored here and unpacked, and
  // the controls below are then set one by one from the same flags, so that the settings and the
  // window agree.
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
  // The score and correction entries are opposites, so one flag sets both.
  MenuScore->setChecked(!flags.ShowCorrection);
  // An existing display dialog is told of the imported values as well. It is given NumBar from the
  // settings, which OnDisplaySettings was sent after clamping, rather than the raw number of the
  // file.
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
    // Both messages are among those PatternLabelInLanguage looks for, so this label can be turned
    // into another language later.
    Label_PatName->setText(GetMessageText(469) + GetMessageText(451));
    Label_PatName->setCursor(Qt::PointingHandCursor);
    Label_PatName->setToolTip(GetMessageText(473));
  }

  const TImportedSeries series = ImportedSeriesOf(in.Series);
  // An invalid or empty series leaves the current one in place, together with its name, tempo and
  // scoring state.
  if (series.Valid && series.List.Count > 0) {
    // The generator takes the series first, and the canvas then gets its list from the generator.
    // In this order both hold the same series.
    Canvas->Generator().Restore(series.List.Items, series.List.Count);
    Canvas->ClearList();
    Canvas->Clear();
    Canvas->List = Canvas->Generator().List();
    SendWindowMessage(Canvas->Handle(), MsgTimeSignature, static_cast<WParam>(series.Metre.Kind),
                      series.Metre.Word());
    // The tempo box and the canvas keep separate tempos, and ExportParam reads the box.
    RytmBoxTempo1->SetTempo(series.Tempo);
    Canvas->SetTempo(series.Tempo);
    seriesName_.clear();
    SaveSerieMenu->setEnabled(true);
    SendWindowMessage(HandleOf(EraseButton), WM_ERASEBUTTON, 0, 0);
    if (activity_ != 0) ShowSeriesPresent();
    // With a dictation copy already written, the imported series can be compared with it at once.
    // A correction window still open was made before this series came, so it is closed.
    if (activity_ == 2 && Canvas->Copy()->SignCount() > 0) {
      CorrectionButton->show();
      if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
      ShowPlayTest();
    }
    Canvas->ShowList();
    // The new series begins with fresh question and series scoring, and the two flags below let it
    // be scored and its signature step be done anew.
    scoring_.NewQuestion();
    scoring_.NewSeries();
    seriesScored_ = false;
    signatureStepDone_ = false;
  }
  // Done after ShowList, and whether or not a series came, so that in dictation the model does not
  // stay on view.
  if (activity_ == 2) Canvas->hide();
  UpdateSeriesCaption();
  update();
}

}  // namespace vocaris
