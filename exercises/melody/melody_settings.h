#pragma once
// What the melody window keeps between sessions and what it leaves at the
// end of one: its settings (in the logged-in pupil's `VocarUser` row, or
// without a pupil under the desktop user's Software\Vocaris\Cantabo), and
// the session's result record for the report window and the `VocarData`
// row. Plain functions on a settings record, shared by the window and its
// tests.

#include <QString>
#include <array>
#include <cstdint>

#include "foundation/param_records.h"

namespace vocaris {

class TUser;
class TMelodyGenerator;
struct TResultat;

struct TMelodySettings {
  // `MelodyParams`, 29 bytes (layout in param_records.h).
  TIntonationMelodyParams Record{};
  bool RecordValid = false;

  uint16_t RangeWord = 60 | (84 << 8);  // low byte lowest note, high byte highest
  uint8_t VoiceOverlap = 0;
  uint8_t StaffCount = 1;
  uint8_t NoteCount = 5;
  bool DoubleStaff = false, SavedDoubleStaff = false;
  uint8_t Clef1 = 2, Clef2 = 3, Clef3 = 5, Clef4 = 8;
  uint8_t LedgerAbove = 4, LedgerBelow = 4;
  uint8_t MaxInterval = 12;
  uint16_t MelodyInstrument = 0;
  std::array<uint8_t, 5> VoiceInstruments{0, 72, 0, 16, 43};  // slots 1..4, slot 4 the lowest voice
  uint8_t StoredTempo = 90;
  uint8_t Advance = 0;
  uint8_t Tonic = 1;      // spelled-pitch key index
  uint8_t ScaleKind = 1;  // 1..10
  uint32_t IntervalMask = 0;  // bit i-1 set: interval i kept out
  uint8_t FrameColour = 1;
  bool AutoSaveParams = true;
  bool ResultsAutoSave = false;  // `ResAutSave` (pupils only)
  // The commands menu: Solution1, AlterationDroped, FeuVert, Adaptor1.
  bool Solution = true, QuickAccidentals = false, ColourCorrection = false, Adaptor = false;

  // The readings: the sung range and the instrument's (low byte lowest
  // note, high byte highest), the clefs remembered for each, the
  // instrument's transposition and the note count read (0: the record's).
  uint16_t VocalRange = 53 | (67 << 8);
  uint16_t InstrumentalRange = 60 | (84 << 8);
  uint8_t InstrumentClef = 0, VocalClef = 0;
  int8_t Transposition = 0;
  uint8_t ReadSize = 0;
  // The pitch detector: reference-tone volume, attack, filter and booster;
  // the band pass as low cut-off (Hz) in the high word, high cut-off in the low.
  int32_t VocalVolume = 90;
  int32_t VocalAttack = 7;
  bool FilterOn = false, BoosterOn = false;
  uint8_t BoosterCoef = 0;
  uint32_t FilterBandPass = (90u << 16) | 3000u;
  // Octaves (0), fifths (1) or fifteenths (2) pure.
  uint8_t Tempered = 0;
  // The software sound: timbre and volumes.
  uint8_t SoftSoundTimbre = 0, SoftNoteVolume = 100, SoftClickVolume = 100;
  // The software sound is on for this session (the device's mark, below).
  bool SoftSoundOn = false;
  // The session's answer mode (1 written, 3 MIDI keyboard, 4 sung, 5 acoustic
  // instrument): the readings keep their clef, size and ranges apart.
  uint8_t AnswerMode = 1;
  bool Reading() const { return AnswerMode >= 3; }
  bool Instrumental() const { return AnswerMode == 3 || AnswerMode == 5; }
  bool Vocal() const { return AnswerMode == 4 || AnswerMode == 5; }

  uint8_t RangeLow() const { return RangeWord & 0xFF; }
  uint8_t RangeHigh() const { return RangeWord >> 8; }
};

// The nine groups of SaveMelodySettings, as characters 1..9 of its mask.
enum TMelodySaveGroup {
  msgCommands = 1, msgFrameColour, msgMaxInterval, msgRange, msgLedgerLines, msgStaves, msgInstrument,
  msgAutoSave, msgNoteCount
};

// The vocal range as stored (lowest note in the high byte) into the
// in-memory word: a stored value above 5631 gives the lowest note, a low
// byte above 25 the highest; a highest note not above the lowest becomes
// lowest + 12.
uint16_t StoredVocalRangeToWord(uint32_t stored, uint16_t current);
uint32_t VocalRangeToStored(uint16_t word);

// The highlight that goes with a page colour of the pupil's choice (both
// $00BBGGRR): grey pages take 0x95AAFF; otherwise each component is turned
// away from the page's so the highlight stands out on it.
uint32_t HighlightForPageColour(uint32_t page);

// The outputs marked for the software sound (`ASLDeviceArray`, bit n for
// output n; all of them when nothing is stored), and one output's mark
// stored back.
uint32_t ReadAslDeviceMask();
void WriteAslDevice(uint16_t device, bool on);

// The defaults of a free session (ResetSettings).
TMelodySettings DefaultMelodySettings();
// Defaults, then the pupil's row (user code not 0) or the registry, each
// record field applied only inside its accepted range. `answerMode` as in
// TMelodySettings: a reading takes its own clef and note count.
TMelodySettings LoadMelodySettings(const TUser& user, uint8_t answerMode = 1);
// The accepted fields of s.Record into the settings (free practice).
void ApplyMelodyRecord(TMelodySettings& s);
// `mask`: nine "0"/"1" characters, character k selecting group k. The
// record keeps the stored bytes of the groups not selected. False when
// nothing could be written.
bool SaveMelodySettings(const TUser& user, TMelodySettings& s, const QString& mask);
// MsgSaveParams' LParam as the mask: binary digits, most significant first,
// left-padded with "0" to nine characters.
QString MelodySaveMask(uint32_t bits);
// The save dialog's "default" button.
bool SaveDefaultMelodySettings(const TUser& user, TMelodySettings& s);
// Closing without storing the settings: only byte 19 of the stored record.
bool SaveMelodyAutoSaveParamsFlag(const TUser& user, TMelodySettings& s);

// The session record from the generator. `voices` 1..4; `answerMode` 3 or 5
// names an instrumental reading session, 4 a sung one. The window adds the
// user and the duration. A session without an answered note has nothing to
// store (Saved).
void FillMelodyResult(TResultat& r, const TMelodyGenerator& g, int voices, bool polyphonic, int answerMode,
                      const TMelodySettings& s);

}  // namespace vocaris
