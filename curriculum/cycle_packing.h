#pragma once
// The compact forms in which cycle rows keep their settings: interval sets as
// 24-bit masks with inverted bits (bit k-1 SET means interval k is OFF), the
// interval groups of an interval cycle as 18 packed bytes, and the voice code
// of a melody or intonation cycle. Plain functions without state; the
// curriculum editor builds its own packing on the same rules.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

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

// Bit k-1 set exactly when flag k is 0, for k = 1..12; bytes 13-24 ignored.
uint16_t FlagsToMask12(const TFlags25& flags);
// Writes bytes 1-12 of `flags` (1 when bit k-1 is clear); the other bytes
// keep their values. Bits above bit 11 are not read.
void Mask12ToFlags(uint16_t word, TFlags25& flags);
// The flag sets of the first `count` (at most 12) group words; bytes 1-12
// of each record carry the flags, the others are 0.
std::vector<TFlags25> GroupWordsToFlagSets(int count, const TGroupWords& words);

// The first flag in bit 7 ... the eighth in bit 0.
uint8_t PackEightFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8);
struct TActivityFlags {
  std::array<bool, 8> Flags{};  // Flags[0] is bit 7
  int Count = 0;                // how many are set
};
TActivityFlags UnpackActivityByte(uint8_t value);

// High nibble 1 -> 4 voices, 2 -> 3, 4 -> 2, anything else 1.
int PolyphonyToVoices(uint8_t polyphony);
// Voice index 0..3 -> 128, 64, 32, 16; any other index -> 0.
uint8_t VoicesToPolyphony(int voiceIndex);

// The first `count` words in decimal, each followed by ";" ("4095;12;").
QString GroupWordsToText(int count, const TGroupWords& words);
// Twelve words read field by field; an empty field ends the reading (it and
// every word after it are 0), a field that is not a number reads as 0.
TGroupWords TextToGroupWords(const QString& text);

// Hexadecimal text of byte buffers. Buffers are 32 768 bytes whose data
// start at position 1 (position 0 carries none).
constexpr int kHexBufferSize = 32768;
// Two upper-case digits per byte for positions 1..count; "erreur sur count"
// for a count of 0 or less. A count past the buffer stops at its end.
QString BytesToHex(const QByteArray& buffer, int16_t count);
// Decodes the pairs of `text` into positions 1, 2, ... of `buffer` after
// clearing positions 0..length of the text; a pair that is not hexadecimal
// gives 0, a lone last digit its own value. An empty text leaves the buffer
// as it is. The buffer is grown to kHexBufferSize when smaller; a text
// longer than the buffer can hold is cut, never written past the end.
void HexToBytes(const QString& text, QByteArray& buffer);
// The strict reading of an exchange file's pattern line: exactly
// 2 * byteCount hexadecimal digits, else nothing.
bool HexToBytesExact(const QString& text, int byteCount, QByteArray& out);

// ---------------------------------------------------------------- names

// Scale modes: 1 major, 2 melodic minor, 3 descending melodic minor,
// 4 harmonic minor, 5 chromatic, 6 whole tone, 7 mode 1-2, 8 mode 2-1,
// 9 Chinese pentatonic, 10 Japanese pentatonic.
QString ModeDisplayName(int mode);  // message texts 232-240; "indéterminé" else
QString ModeShortName(int mode);    // "Maj", "minM", ...; "--" else
// Note-name index of the tonic of a key signature (-7..7); `fallback` for
// any other key.
int MajorTonicOfKey(int key, int fallback);
int MinorTonicOfKey(int key, int fallback);
// Mode 1 the major tonic, modes 2-4 the minor one, else `fallback`.
int TonicOfKey(int key, int mode, int fallback);
// "Dob", "Do", "Do#", ... "Si#" for 0..20; `current` for any other index.
QString NoteNameOfIndex(int index, const QString& current = QString());
// 16 "LectCha", 32 "DicNot", 64 "LectIns", 128 "LectNot"; "inconnu" else.
QString ActivityShortName(int activity);

}  // namespace vocaris
