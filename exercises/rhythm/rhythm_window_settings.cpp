// The rhythm window's settings: the sounds given to the canvas, the work and
// sound settings changed, packed and saved for the pupil or the desktop user.
#include <QAction>
#include <QLineEdit>

#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"

namespace vocaris {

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
  if (settings_.TapTolerance == ms) return;
  settings_.TapTolerance = ms;
  ToleranceBox->Tolerance = ms;
  ToleranceBox->update();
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
  Canvas->UnitSize = size;
  Canvas->Copy()->UnitSize = size;
  // The staff and the time signature follow the size, with or without a series.
  if (Canvas->List.Count > 0) Canvas->ShowList();
  else Canvas->Clear();
  MarkWorkChanged();
}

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

void TForm_Pulsaro::PackDisplayFlags() {
  const TRhythmOptionFlags& o = settings_.Flags.Options;
  uint32_t& w = settings_.WorkParam;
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
  if (!SaveRhythmSoundSettings(user_, settings_)) return;
  soundChanged_ = false;
  UpdateSaveMenus();
}

void TForm_Pulsaro::SaveWorkSettings() {
  if (!workChanged_) return;
  PackDisplayFlags();
  settings_.PackSessionBits();
  if (!SaveRhythmWorkSettings(user_, settings_)) return;
  workChanged_ = false;
  UpdateSaveMenus();
}

}  // namespace vocaris
