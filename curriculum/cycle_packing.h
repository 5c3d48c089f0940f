#pragma once
// The compact forms in which cycle rows keep their settings: interval sets as
// 24-bit masks with inverted bits (bit k-1 SET means interval k is OFF), the
// interval groups of an interval cycle as 18 packed bytes, and the voice code
// of a melody or intonation cycle. Plain functions without state; the
// curriculum editor builds its own packing on the same rules.

#include <array>
#include <cstdint>

namespace vocaris {

// Flags numbered 1 to 24 in bytes 1 to 24; byte 0 carries no flag.
using TFlags25 = std::array<uint8_t, 25>;
// The 18 bytes of `DataGroup`, and the 12 group words they hold.
using TGroupBytes = std::array<uint8_t, 18>;
using TGroupWords = std::array<uint16_t, 12>;

// Bit i-1 set exactly when flag i is 0 (i = 1..24); higher bits 0.
uint32_t FlagsToMask24(const TFlags25& flags);
// The same after reducing every flag to 0 or 1 (byte 0 ignored).
uint32_t BoolFlagsToMask24(const TFlags25& flags);
// Byte 0 := 0; byte i := 1 when bit i-1 of the mask's low 24 bits is clear.
TFlags25 Mask24ToFlags(uint32_t mask);
// 10 for every interval the mask selects (bit clear), 0 elsewhere.
TFlags25 Mask24ToMarks(uint32_t mask);
// 10 where the flag is on and the mask selects the interval, else 0.
TFlags25 IntersectFlagsWithMask24(const TFlags25& flags, uint32_t mask);
// 1 where the flag is non-zero, else 0 (bytes 0 to 24).
TFlags25 FlagsToOneZero(const TFlags25& flags);

// Bytes 0-11: the low bytes of the words; bytes 12-17: the high nibbles of
// words 2j (upper half) and 2j+1 (lower half). Each word keeps 12 bits.
TGroupBytes PackGroupWords(const TGroupWords& words);
TGroupWords UnpackGroupWords(const TGroupBytes& bytes);

// High nibble 1 -> 4 voices, 2 -> 3, 4 -> 2, anything else 1.
int PolyphonyToVoices(uint8_t polyphony);

}  // namespace vocaris
