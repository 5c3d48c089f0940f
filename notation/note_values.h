#pragma once
// Note values measured in ticks (1536 to the whole note): the accepted values,
// beat values, the cutting of a duration into a writable value, flag counts
// and the names of values as notes and rests.

#include <QString>
#include <array>
#include <cstdint>

namespace vocaris {

inline constexpr float kTicksPerWhole = 1536.0f;
inline constexpr float kLargestSignDuration = 2304.0f;

inline constexpr std::array<float, 32> NoteValueTable = {
    4,   6,   8,   12,  16,  21,  24,  32,  36,  42,  48,   64,   72,   84,   96,   128,
    144, 168, 192, 256, 288, 336, 384, 512, 576, 672, 768, 1024, 1152, 1344, 1536, 2304};
inline constexpr std::array<float, 7> BeatValueTable = {96, 192, 256, 384, 512, 576, 768};
inline constexpr std::array<float, 32> SplitTable = {
    6,   6,   12,  12,  16,  21,  24,  24,  36,  42,  48,   48,   72,   84,   96,   96,
    144, 168, 192, 192, 288, 336, 384, 384, 576, 672, 768, 768, 1152, 1344, 1536, 2304};
inline constexpr std::array<float, 32> PlainSplitTable = {
    6,   6,   12,  12,  16,  16,  24,  24,  36,  36,  48,   48,   72,   72,   96,   96,
    144, 144, 192, 192, 288, 288, 384, 384, 576, 576, 768, 768, 1152, 1152, 1536, 2304};

// While 0, double-dotted values are not accepted. Interface thread only: the
// placement of a duration clears and sets it for each sign.
extern uint8_t DoubleDotsAllowed;

bool IsDottedValue(float d);        // 4.5 x 2^k
bool IsDoubleDottedValue(float d);  // 21 x 2^k
bool IsTupletValue(float d);        // 4 x 2^k, the ternary family
bool IsAcceptedValue(float d);
inline bool IsAcceptedValue2(float d) { return IsAcceptedValue(d); }
bool IsAcceptedPlainValue(float d);
bool IsBeatValue(float d);

struct TDurationSplit {
  float Value = 0;
  float Rest = 0;
};
// The largest writable part of d and what is left; both 0 outside 6..2304.
TDurationSplit SplitDuration(float d);

// Flags of a lone note of duration d, also the number of beams it needs.
uint8_t FlagCount(float d);

// Message number of the value's name as a note (the rest is 36 further on);
// 0 for a duration without a name.
uint32_t NoteValueMessage(float d);
// "Indéterminé" for a duration without a name.
QString NoteValueName(float d);
QString RestValueName(float d);

}  // namespace vocaris
