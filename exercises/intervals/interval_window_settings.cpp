// The interval window's settings and results: the commands menu's options
// from the settings and back, the groups saved, the defaults, the
// exercise-parameter exchange file, the result row and the report.
#include "exercises/intervals/interval_window.h"

#include <QAction>

#include "controls/exchange_window.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_results.h"
#include "shell/keep_settings_dialog.h"

namespace vocaris {

// The options of the commands menu from the settings, and back.
void TForm_Spanivo::ApplyCommandOptions() {
  AutoMaticM->setChecked(settings_.AutoMatique);
  RePlayAuto->setChecked(settings_.RejouerAuto);
  Adaptor1->setChecked(settings_.Adaptator);
  ShowResultsAutoSave(settings_.ResultsAutoSave);
}

// ---------------------------------------------------------------- results and settings

void TForm_Spanivo::FillResultRecord() {
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  if (TSpanivo* e = Engine()) {
    const bool keep = results_.Saved;
    FillIntervalResult(results_, *e, DirectionTable() != nullptr);
    if (results_.Answers > 0) results_.Saved = keep;
  }
  FillDuration(cycleMode_);
}


void TForm_Spanivo::ResetStatistics() {
  if (TSpanivo* e = Engine()) e->ResetStatistics();
}

void TForm_Spanivo::StartNewSession() {
  ResetStatistics();
  // Its boxes and clock count the new session, as when the report closes.
  for (QLabel* box : {Edit_Juste, Edit_Total, Edit_Note}) box->clear();
  RestartSessionClock();
  // The question on screen was the session just ended: the command asks the
  // new session's first, as after a right answer.
  if (commandState_ == 2) SetCommand(3, 74);
}

void TForm_Spanivo::SaveDefaultSettings() { SaveDefaultIntervalSettings(user_); }

void TForm_Spanivo::SaveSettingsBits(uint32_t bits) {
  SaveSettings(bits & (isgCommands | isgRange | isgInstrument | isgAutoSave));
}

void TForm_Spanivo::SaveSettings(uint32_t groups) {
  settings_.AutoMatique = AutoMaticM->isChecked();
  settings_.RejouerAuto = RePlayAuto->isChecked();
  settings_.Adaptator = Adaptor1->isChecked();
  SaveIntervalSettings(user_, settings_, groups);
}

void TForm_Spanivo::OpenSettingsDialog() {
  OpenSaveParamDialog(TSaveParamOwnerKind::Interval, settings_.AutoSaveSettings);
}

void TForm_Spanivo::ImportParams() {
  TIntervalImport imported;
  if (ImportIntervalParams(this, imported)) {
    settings_.Record = imported.Params;
    settings_.IESelect = imported.Selection;
  }
  const TIntervalParams& r = settings_.Record;
  // A file from elsewhere: a range the engine cannot play is not taken.
  if (r[1] >= 21 && r[1] <= 106 && r[2] >= 23 && r[2] <= 108 && r[1] < r[2]) {
    settings_.RangeLow = r[1];
    settings_.RangeHigh = r[2];
  }
  RePlayAuto->setChecked(r[5] != 0);
  AutoMaticM->setChecked(r[4] != 0);
  Adaptor1->setChecked(r[6] != 0);
  if (TSpanivo* e = Engine()) {
    e->SetLowNote(settings_.RangeLow);
    e->SetHighNote(settings_.RangeHigh);
  }
  if (TSpanivoTableau* t = IntervalTable()) {
    if (settings_.IESelect != 0) {
      for (int i = 1; i <= 12; ++i)
        if (!t->Grid.OpenFlags[static_cast<size_t>(i)]) t->ToggleInterval(i);
      for (int i = 0; i < 12; ++i)
        if (settings_.IESelect & (1u << i)) t->ToggleInterval(i + 1);
    }
    t->Engine->Adaptator = Adaptor1->isChecked();
    t->Engine->ResetStatistics();
    NewQuestion();
  }
}

void TForm_Spanivo::ExportParams() {
  TIntervalParams r = settings_.Record;
  r[1] = settings_.RangeLow;
  r[2] = settings_.RangeHigh;
  r[4] = AutoMaticM->isChecked();
  r[5] = RePlayAuto->isChecked();
  r[6] = Adaptor1->isChecked();
  ExportIntervalParams(this, r, settings_.IESelect);
}

void TForm_Spanivo::OpenReport(uint8_t kind) {
  if (kind == 1 && DirectionTable()) return;
  ReportKind = kind;
  OpenReportWindow();
}
}  // namespace vocaris
