#pragma once
// What the intonation window keeps between sessions: in the logged-in
// pupil's `VocarUser` row (the intonation record as the text `JustavoParam`,
// the instrument, the automatic saving of results and the voice fields), or
// with nobody logged in under the desktop user's Software\Vocaris (the
// record as the binary value `Param4` of its Justavo sub-key). Plain
// functions on a settings record, shared by the window and its tests.

#include <QString>
#include <cstdint>

#include "foundation/param_records.h"

namespace vocaris {

class TUser;

struct TJustavoSettings {
  // The 29-byte intonation record (layout in param_records.h).
  TIntonationMelodyParams Record{};
  bool RecordLoaded = false;
  uint8_t Instrument = 0;
  bool AutoSaveResult = false;         // "Sauvegarde automatique" (pupils only)
  bool AutoSaveResultEnabled = false;  // a pupil is logged in
  uint16_t VocalRange = 53 | (67 << 8);
  uint8_t SupportVolume = 90;
  int32_t VocalAttack = 7;
  bool FilterOn = false, BoosterOn = false;
  uint8_t BoosterCoef = 0;
  uint32_t FilterBandPass = 5901240;  // 90 Hz x 65536 + 3000 Hz
  // The record's settings as the window uses them.
  bool DoubleStaves = false;
  uint8_t Clef1 = 2, Clef2 = 8;
  uint8_t LinesAbove = 4, LinesBelow = 4;
  uint16_t Range = 60 | (84 << 8);
  uint8_t MaxInterval = 12;
  uint8_t FrameColour = 1;
  bool Solution = true, AutoMatic = true, ReplayAuto = false, QuickAccidental = false, DiapasonAuto = true,
       ColourCorrection = false, Mute = true, Adaptator = false, SoundSupport = true, InstrumentalDictation = false;
  bool AutoSaveSettings = true;
  uint32_t IntervalMask = 0;  // bit i set: interval i + 1 closed
  uint8_t ScaleType = 1;
  uint8_t Tonic = 1;  // key index 0..20
};

// The eight groups of SaveJustavoSettings, as characters 1..8 of its mask.
enum TJustavoSaveGroup {
  jsgCommands = 1, jsgFrameColour, jsgMaxInterval, jsgRange, jsgLedgerLines, jsgStaves, jsgInstrument, jsgAutoSave
};

// Defaults, then the stored values by the record's read rules.
TJustavoSettings LoadJustavoSettings(const TUser& user);
// The record's bytes into the settings, each only inside its limits.
void ApplyJustavoRecord(TJustavoSettings& s);
// The groups of `mask` ("1" at character k saves group k) from the settings
// into the record.
void FillJustavoRecord(TJustavoSettings& s, const QString& mask);
// Fills and stores the groups of `mask`; false when the pupil's row is
// missing or could not be written.
bool SaveJustavoSettings(const TUser& user, TJustavoSettings& s, const QString& mask);
// Stores the default record (the window keeps its settings).
bool ResetStoredJustavoSettings(const TUser& user, const TJustavoSettings& s);
// Stores only the automatic saving of the settings (byte 19).
bool SaveJustavoAutoSaveFlag(const TUser& user, bool on);

}  // namespace vocaris
