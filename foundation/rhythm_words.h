#pragma once
// Packed settings of the rhythm exercise: the nine sound bytes `MidiParam`,
// the display and session option word, and the result blob `RytParam`.

#include <array>
#include <cstdint>

namespace vocaris {

// Nine sound settings of the rhythm window, in their fixed order.
using TMidiParam = std::array<uint8_t, 9>;

TMidiParam StoreRhythmParamBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                 uint8_t b6, uint8_t b7, uint8_t b8);
// The nine bytes, a zero byte taking its default: 115, -, -, 60, 60, 64, 98,
// 125, 80 (bytes 1 and 2 have none).
TMidiParam UnpackRhythmSoundParams(const TMidiParam& midiParam);

// Bits 0-7 of the option word, also kept alone as the option byte. Bit 4
// (note size) is not unpacked.
struct TRhythmOptionFlags {
  bool BeamEighths = false;        // bit 0
  bool ShowStaff = false;          // bit 1
  bool RestsInBeams = false;       // bit 2
  bool StemsDown = false;          // bit 3, stored inverted
  bool SyncopatedWriting = false;  // bit 5
  bool DoubleDots = false;         // bit 6
  bool AutoSaveSettings = false;   // bit 7
  bool operator==(const TRhythmOptionFlags&) const = default;
};
// The option word: the option byte, then bits 8-13 of session options.
struct TRhythmDisplayFlags {
  TRhythmOptionFlags Options;
  bool AutoSaveSessions = false;   // bit 8
  bool WritingModality = false;    // bit 9: the first writing choice
  bool FindTimeSignature = false;  // bit 10: the pupil finds the time signature
  bool ShowTestPlayback = false;   // bit 11
  bool ShowCorrection = false;     // bit 12: the correction rather than the score
  bool FurtherOption = false;      // bit 13
  bool operator==(const TRhythmDisplayFlags&) const = default;
};

TRhythmDisplayFlags UnpackRhythmDisplayFlags(uint32_t word);
TRhythmOptionFlags UnpackRhythmOptionFlags(uint8_t options);

// Set the bit counted from 1 (values 128, 256, 512, 1024) to `value`; the
// other bits stay. Return true.
bool SetRhythmFlagBit8(uint32_t& word, bool value);
bool SetRhythmFlagBit9(uint32_t& word, bool value);
bool SetRhythmFlagBit10(uint32_t& word, bool value);
bool SetRhythmFlagBit11(uint32_t& word, bool value);
// Bit values 256 := b2, 512 := b1, 1024, 2048, 4096, 8192 := b3 to b6; the
// other bits stay. Returns true.
bool SetRhythmFlagBits9to14(uint32_t& word, bool b1, bool b2, bool b3, bool b4, bool b5, bool b6);

// The rhythm session record, byte for byte, and the result blob made from it.
using TRhythmSessionBytes = std::array<uint8_t, 50>;
using TRytParam = std::array<uint8_t, 42>;
// Byte 0, the six 16-bit counts at 5-16, the mark at 19 and the seven 32-bit
// values at 20-47; the user name and question count are left out.
TRytParam CopyRhythmSessionRecord(const TRhythmSessionBytes& record);

// Whether bit `index` (from 0) of `value` is set; false for a negative value
// or an index outside 0-31.
bool TestBit(int index, int32_t value);

}  // namespace vocaris
