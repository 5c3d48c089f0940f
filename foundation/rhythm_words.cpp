/*
 * Reads and writes the packed settings of the rhythm exercise and condenses a session record into
 * a result blob. Bit and SetBit count bits from 0, while the setters are named from 1 and so pass
 * one less than their number. Setters change the caller's word in place; the other functions
 * return new values and keep no state.
 */
#include "foundation/rhythm_words.h"

#include <algorithm>

namespace vocaris {

namespace {

bool Bit(uint32_t word, int index) { return (word >> index & 1) != 0; }

void SetBit(uint32_t& word, int index, bool value) {
  const uint32_t mask = uint32_t{1} << index;
  word = value ? word | mask : word & ~mask;
}

}  // namespace

TMidiParam StoreRhythmParamBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                 uint8_t b6, uint8_t b7, uint8_t b8) {
  return {b0, b1, b2, b3, b4, b5, b6, b7, b8};
}

TMidiParam UnpackRhythmSoundParams(const TMidiParam& midiParam) {
  static constexpr TMidiParam kDefaults = {115, 0, 0, 60, 60, 64, 98, 125, 80};
  TMidiParam bytes;
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = midiParam[k] != 0 ? midiParam[k] : kDefaults[k];
  return bytes;
}

TRhythmOptionFlags UnpackRhythmOptionFlags(uint8_t options) {
  TRhythmOptionFlags f;
  f.BeamEighths = Bit(options, 0);
  f.ShowStaff = Bit(options, 1);
  f.RestsInBeams = Bit(options, 2);
  // Stored inverted: an option byte of 0 gives StemsDown true and the other fields false.
  f.StemsDown = !Bit(options, 3);
  f.SyncopatedWriting = Bit(options, 5);
  f.DoubleDots = Bit(options, 6);
  f.AutoSaveSettings = Bit(options, 7);
  return f;
}

TRhythmDisplayFlags UnpackRhythmDisplayFlags(uint32_t word) {
  TRhythmDisplayFlags f;
  f.Options = UnpackRhythmOptionFlags(static_cast<uint8_t>(word));
  f.AutoSaveSessions = Bit(word, 8);
  f.WritingModality = Bit(word, 9);
  f.FindTimeSignature = Bit(word, 10);
  f.ShowTestPlayback = Bit(word, 11);
  f.ShowCorrection = Bit(word, 12);
  f.FurtherOption = Bit(word, 13);
  return f;
}

// Writes value 128, the bit UnpackRhythmOptionFlags reads as AutoSaveSettings.
bool SetRhythmFlagBit8(uint32_t& word, bool value) {
  SetBit(word, 7, value);
  return true;
}

bool SetRhythmFlagBit9(uint32_t& word, bool value) {
  SetBit(word, 8, value);
  return true;
}

bool SetRhythmFlagBit10(uint32_t& word, bool value) {
  SetBit(word, 9, value);
  return true;
}

bool SetRhythmFlagBit11(uint32_t& word, bool value) {
  SetBit(word, 10, value);
  return true;
}

bool SetRhythmFlagBits9to14(uint32_t& word, bool b1, bool b2, bool b3, bool b4, bool b5, bool b6) {
  // The first two arguments go to the two lowest bits in swapped order.
  SetBit(word, 8, b2);
  SetBit(word, 9, b1);
  SetBit(word, 10, b3);
  SetBit(word, 11, b4);
  SetBit(word, 12, b5);
  SetBit(word, 13, b6);
  return true;
}

// The pieces fill the blob exactly: 1 + 12 + 1 + 28 = 42 bytes. Changing one length shifts the
// offsets after it.
TRytParam CopyRhythmSessionRecord(const TRhythmSessionBytes& record) {
  TRytParam blob{};
  blob[0] = record[0];
  std::copy_n(record.begin() + 5, 12, blob.begin() + 1);
  blob[13] = record[19];
  std::copy_n(record.begin() + 20, 28, blob.begin() + 14);
  return blob;
}

bool TestBit(int index, int32_t value) {
  if (value < 0 || index < 0 || index >= 32) return false;
  // Index 31 gives false for any value, since a set top bit makes the value negative and returns
  // earlier.
  return (static_cast<uint32_t>(value) >> index & 1) != 0;
}

}  // namespace vocaris
