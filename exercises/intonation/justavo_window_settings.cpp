// The intonation window's settings: the stored settings onto the window and
// back, their groups saved, the defaults, and the exercise-parameter exchange
// file.
#include "exercises/intonation/justavo_window.h"

#include <QAction>

#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/reading_canvas.h"
#include "notation/pitch_naming.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

// ---------------------------------------------------------------- settings

void TForm_Justavo::ApplySettings() {
  const TJustavoSettings& st = settings_;
  DoubleStaves = st.DoubleStaves;
  Clef1 = st.Clef1;
  Clef2 = st.Clef2;
  LinesAbove = st.LinesAbove;
  LinesBelow = st.LinesBelow;
  SetRange(st.Range);
  VocalRange = st.VocalRange;
  MaxInterval = st.MaxInterval;
  IntervalMask = st.IntervalMask;
  ScaleType = st.ScaleType;
  Tonic = st.Tonic;
  Instrument = st.Instrument;
  SupportVolume = st.SupportVolume;
  AutoSaveSettings = st.AutoSaveSettings;
  // The detector's filter and booster belong to the program while it runs.
  FilterOnSetting = st.FilterOn;
  BoosterOnSetting = st.BoosterOn;
  // Capped at 3, so a stored 7 becomes 3, and the next CollectSettings puts the capped value into
  // the settings.
  BoosterLevel = std::min<uint8_t>(st.BoosterCoef, 3);
  ApplyFrameColour(st.FrameColour);
  (DoubleStaves ? double1 : Simple)->setChecked(true);
  Solution1->setChecked(st.Solution);
  AutoMatic1->setChecked(st.AutoMatic);
  ReplayAuto->setChecked(st.ReplayAuto);
  AlterationDroped->setChecked(st.QuickAccidental);
  DiapasonAuto->setChecked(st.DiapasonAuto);
  FeuVert->setChecked(st.ColourCorrection);
  Mute->setChecked(st.Mute);
  Adaptor1->setChecked(st.Adaptator);
  SoundSupport1->setChecked(st.SoundSupport);
  Dicteinstrumentale1->setChecked(st.InstrumentalDictation);
  ShowResultsAutoSave(st.AutoSaveResult);
}

// The reverse of ApplySettings: window fields, menu check marks, engine weights and detector
// values go into settings_. It leaves settings_.Record alone, so ExportParamClick fills the
// record's cells itself.
void TForm_Justavo::CollectSettings() {
  TJustavoSettings& st = settings_;
  st.DoubleStaves = DoubleStaves;
  st.Clef1 = Clef1;
  st.Clef2 = Clef2;
  st.LinesAbove = LinesAbove;
  st.LinesBelow = LinesBelow;
  st.Range = Range;
  st.VocalRange = VocalRange;
  st.MaxInterval = MaxInterval;
  st.FrameColour = FrameColour;
  st.ScaleType = ScaleType;
  st.Tonic = Tonic;
  st.Instrument = Instrument;
  st.AutoSaveSettings = AutoSaveSettings;
  st.Solution = Solution1->isChecked();
  st.AutoMatic = AutoMatic1->isChecked();
  st.ReplayAuto = ReplayAuto->isChecked();
  st.QuickAccidental = AlterationDroped->isChecked();
  st.DiapasonAuto = DiapasonAuto->isChecked();
  st.ColourCorrection = FeuVert->isChecked();
  st.Mute = Mute->isChecked();
  st.Adaptator = Adaptor1->isChecked();
  st.SoundSupport = SoundSupport1->isChecked();
  st.InstrumentalDictation = Dicteinstrumentale1->isChecked();
  // The intervals closed now: those the engine gives no weight.
  if (TJustavo* e = Engine()) {
    // Interval i owns bit i - 1: if only intervals 1 and 3 have weight 0, the mask is binary 101,
    // or 5. Without an engine, IntervalMask keeps its last value.
    uint32_t mask = 0;
    for (int i = 1; i <= 24; ++i)
      if (e->IntervalWeights[static_cast<size_t>(i)] == 0) mask |= 1u << (i - 1);
    IntervalMask = mask;
  }
  st.IntervalMask = IntervalMask;
  if (detector_) {
    // While a detector exists, its own volume replaces the window's copy; otherwise the last known
    // volume is stored.
    SupportVolume = detector_->ToneVolume();
    // Low cut in the upper 16 bits, high cut in the lower: 100 and 2000 give (100 << 16) | 2000 =
    // 6555600.
    st.FilterBandPass = (uint32_t(std::lround(detector_->GetFilterLowCut())) << 16) |
                        (uint32_t(std::lround(detector_->GetFilterHighCut())) & 0xFFFF);
  }
  st.SupportVolume = SupportVolume;
  st.FilterOn = FilterOnSetting;
  st.BoosterOn = BoosterOnSetting;
  st.BoosterCoef = BoosterLevel;
}

void TForm_Justavo::SaveSettings(const QString& mask) {
  CollectSettings();
  SaveJustavoSettings(user_, settings_, mask);
}

void TForm_Justavo::ExportParamClick() {
  TJustavo* e = Engine();
  // The interval weights and the scale are read from the engine, so without one there is nothing
  // to export.
  if (!e) return;
  CollectSettings();
  // Starting from a copy of the record lets the cells not set below keep the values they already
  // had.
  TIntonationMelodyParams r = settings_.Record;
  r[0] = DoubleStaves;
  // Range packs two notes in one word: the default 48 + (84 << 8) gives 48 here and 84 in the next
  // cell.
  r[7] = static_cast<uint8_t>(Range & 0xFF);
  r[8] = static_cast<uint8_t>(Range >> 8);
  r[1] = Clef1;
  r[2] = Clef2;
  r[5] = LinesAbove;  // the exchange file carries the counts themselves
  r[6] = LinesBelow;
  r[9] = 24;
  r[10] = FrameColour;
  r[11] = Solution1->isChecked();
  r[12] = AutoMatic1->isChecked();
  r[13] = ReplayAuto->isChecked();
  r[14] = AlterationDroped->isChecked();
  r[15] = DiapasonAuto->isChecked();
  r[16] = FeuVert->isChecked();
  r[17] = Mute->isChecked();
  r[18] = Adaptor1->isChecked();
  std::array<uint8_t, 24> weights{};
  // The engine counts intervals from 1, the exported array from 0, hence the shift by one.
  for (int i = 1; i <= 24; ++i) weights[static_cast<size_t>(i - 1)] = e->IntervalWeights[static_cast<size_t>(i)];
  // Number of steps, scale kind and key index in one word: 7, 1 and 1 give 0x00070101.
  // ImportParamClick takes it apart the same way.
  const uint32_t word = (uint32_t(e->Mode.Count) << 16) | (uint32_t(e->ScaleKind) << 8) | e->KeyIndex;
  ExportIntonationParams(this, r, weights, word, e->Mode.Steps, static_cast<uint32_t>(CTempo1->Tempo()));
}

void TForm_Justavo::ImportParamClick() {
  TIntonationMelodyImport in;
  in.Params = settings_.Record;
  // The settings and the window change only after this point, so a failed import leaves both as
  // they were.
  if (!ImportIntonationParams(this, in)) return;
  const TIntonationMelodyParams& r = in.Params;
  settings_.Record = r;
  // The exchange file carries the ledger-line counts themselves.
  TJustavoSettings imported = settings_;
  ApplyJustavoRecord(imported);
  // A count outside 1 to 14 is ignored, and the value present after ApplyJustavoRecord stays.
  if (r[5] >= 1 && r[5] <= 14) imported.LinesAbove = r[5];
  if (r[6] >= 1 && r[6] <= 14) imported.LinesBelow = r[6];
  // These four are put back from the window so that ApplySettings does not change them. The
  // imported scale and weights go to the engine further down, and CollectSettings later derives
  // the mask from those weights.
  imported.ScaleType = ScaleType;
  imported.Tonic = Tonic;
  imported.IntervalMask = IntervalMask;
  imported.Instrument = Instrument;
  settings_ = imported;
  ApplySettings();
  if (TJustavo* e = Engine()) {
    // A step count of 0 in the upper half means that no scale was imported. Pad reading keeps its
    // own scale in either case.
    if (Activity != jaPadReading && (in.ScaleWord >> 16) != 0) {
      e->Mode = in.Scale;
      e->ScaleKind = static_cast<uint8_t>((in.ScaleWord >> 8) & 0xFF);
      e->KeyIndex = static_cast<uint8_t>(in.ScaleWord & 0xFF);
      e->TonicPitchClass = TonicClassOfKeyIndex(e->KeyIndex);
      // The window's copies must follow the engine, because the key signature below and the next
      // CollectSettings read them.
      ScaleType = e->ScaleKind;
      Tonic = e->KeyIndex;
      canvas_->UpdateScaleLabel();
    }
    // Set all 24 weights before the interval list is built from them.
    for (int i = 1; i <= 24; ++i) e->SetIntervalWeight(static_cast<uint8_t>(i), in.Weights[static_cast<size_t>(i - 1)]);
    e->BuildIntervalList();
    e->ResetMidiOut();
  }
  // The field called Instrument is used as the tempo here, matching the last argument of the
  // export; 0 leaves the tempo alone.
  if (in.Instrument != 0) CTempo1->SetTempo(static_cast<int>(in.Instrument));
  if (canvas_) {
    RebuildCanvas();
    // Pad reading gets key signature 0 whatever the tonic; the other activities use the scale and
    // tonic just imported or kept.
    canvas_->SetKeySignatureAll(Activity == jaPadReading ? 0 : KeySignatureOfTonic(ScaleType, Tonic));
    EnsureMidiOut();
  }
}

// Only the low 16 bits count: 0x12345 is handled as 0x2345.
void TForm_Justavo::SaveSettingsBits(uint32_t bits) {
  // The dialog's groups, most significant first: commands, frame colour,
  // largest interval, range, ledger lines, staves, instrument, auto-save.
  SaveSettings(QString::fromStdString(SettingGroupMaskText(static_cast<uint16_t>(bits & 0xFFFF))));
}

void TForm_Justavo::SaveDefaultSettings() {
  // Collected first so that the reset receives the window's present settings, not those last
  // loaded.
  CollectSettings();
  ResetStoredJustavoSettings(user_, settings_);
}
}  // namespace vocaris
