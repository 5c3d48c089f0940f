#pragma once
// What the interval window keeps between sessions: its settings, in the
// logged-in pupil's `VocarUser` row or, without a pupil, under the desktop
// user's registry key Software\Vocaris\Spanivo. Plain functions on a
// settings record, so the window and its tests share them.

#include <QString>
#include <cstdint>

#include "foundation/param_records.h"

namespace vocaris {

class TUser;

struct TIntervalWindowSettings {
  // The 8-byte record (`IntervalSettings`): 0 instrument (defaults only),
  // 1-2 range, 3 reserved, 4 AutoMatique, 5 Rejouer Auto, 6 Adaptator,
  // 7 store the settings at close.
  TIntervalParams Record{};
  uint8_t Instrument = 0;
  uint8_t RangeLow = 40, RangeHigh = 84;
  bool AutoMatique = true, RejouerAuto = true, Adaptator = false;
  bool AutoSaveSettings = true;
  bool ResultsAutoSave = false;  // "Sauvegarde automatique" (pupils only)
  uint16_t IESelect = 0;         // bit i: interval i+1 closed
};

// Groups of SaveIntervalSettings, as the settings dialog's mask gives them.
enum TIntervalSettingGroup : uint32_t {
  isgAutoSave = 2,     // byte 7 := 1 (else 0)
  isgInstrument = 4,
  isgRange = 32,
  isgCommands = 256,
};

// Defaults, then the pupil's row (user code not 0) or the registry.
TIntervalWindowSettings LoadIntervalSettings(const TUser& user);
// Stores the given groups; the record keeps the bytes of the other groups.
// False when nothing could be written (pupil row missing, lock refused).
bool SaveIntervalSettings(const TUser& user, TIntervalWindowSettings& s, uint32_t groups);
// The settings dialog's "Par défaut": {instrument, 40, 84, 1, 1, 1, 0, 0}
// with the registry's instrument (1 when absent).
bool SaveDefaultIntervalSettings(const TUser& user);
// Closing without storing the settings: only byte 7 of the stored record.
bool SaveIntervalAutoSaveFlag(const TUser& user, TIntervalWindowSettings& s);

// The record's bytes as the window applies them: the range when it is
// valid (21..106, 23..108, low below high), the three command options and
// the auto-save flag.
void ApplyIntervalRecord(TIntervalWindowSettings& s);

}  // namespace vocaris
