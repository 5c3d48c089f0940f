#pragma once
// The rhythm window's stored settings: the nine sound bytes, the writing and
// display word with the note size, the bars of a series and the tapping
// tolerance, the assistant flag and the level filters of the browsers. A
// logged-in pupil keeps them in the `VocarUser` row, a guest under the
// desktop user's Software\Vocaris\Pulsaro key; the MIDI output and the
// software-sound device mask are the desktop user's for everybody.

#include <cstdint>

#include "foundation/rhythm_words.h"

namespace vocaris {

class TUser;

constexpr uint32_t kDefaultRhythmWorkParam = 6627;
constexpr int kDefaultTapTolerance = 68;
constexpr uint16_t kDefaultSoftVolumes = 25700;

struct TRhythmSettings {
  // Sounds: metronome, player and trainer.
  uint8_t MetronomeInstrument = 115, PlayerInstrument = 0, TrainerInstrument = 0;
  uint8_t MetronomePitch = 60, PlayerPitch = 60, TrainerPitch = 64;
  uint8_t MetronomeVelocity = 80, StrongBeatVelocity = 125, WeakBeatVelocity = 80;
  bool AutoSaveSounds = false;
  // Writing and display.
  uint32_t WorkParam = kDefaultRhythmWorkParam;
  TRhythmDisplayFlags Flags;  // unpacked from WorkParam when one was stored
  uint8_t NoteSize = 0;
  uint8_t NumBar = 5;
  int TapTolerance = kDefaultTapTolerance;
  bool AutoSaveWork = false;
  bool AutoSaveResults = false;
  bool ShowAssistant = true;
  // The browsers' level ranges, -1 to 200 each.
  int16_t MinLevelPat = 0, MaxLevelPat = 200, MinLevelSerie = 0, MaxLevelSerie = 200;
  // Software sound: volumes (0..127 each) and the device mask (-1: none stored).
  uint8_t SoftMetronomeVolume = 100, SoftNoteVolume = 100;
  int32_t AslDeviceMask = -1;
  uint16_t MidiOutDevice = 0;
  bool SoftSoundOn = false;  // the software sound of the current device

  TMidiParam SoundBytes() const;
  void SetSoundBytes(const TMidiParam& bytes);
  // The volume word as stored: metronome x 256 + notes, 25700 when both are 0.
  uint16_t VolumeWord() const;
  void SetVolumeWord(uint16_t word);
  // The display fields from WorkParam, and the session bits 8-12 back into it.
  void UnpackWorkParam();
  void PackSessionBits();
};

// Reads everything for the pupil (or the guest when `user` has no code);
// `middleNoteSize` is the note size when none is stored.
TRhythmSettings LoadRhythmSettings(const TUser& user, uint8_t middleNoteSize);
// Each group written where it belongs; false when the write failed.
bool SaveRhythmSoundSettings(const TUser& user, const TRhythmSettings& s);
bool SaveRhythmWorkSettings(const TUser& user, const TRhythmSettings& s);
bool SaveRhythmAssistantSetting(const TUser& user, const TRhythmSettings& s);
// Logged-in pupils only.
bool SaveRhythmLevelFilters(const TUser& user, const TRhythmSettings& s);

}  // namespace vocaris
