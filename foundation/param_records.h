#pragma once
// The settings records of the interval, intonation and melody exercises and
// their hexadecimal text forms: the compact form kept in the users table, the
// long form of the exchange file, and the scale text.
//
// Decoders never leave a half-decoded record: they work on a copy and hand it
// over only when the whole text was read. Damaged items that have a fallback
// take it; a damaged item without one makes the decoder return false and the
// caller's record stays as it was.

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/general_helpers.h"

namespace vocaris {

// The interval exercise's settings, byte for byte as the registry value `Param`
// holds them: 0 instrument, 1 lowest note, 2 highest note, 3 reserved (written
// as 1), 4 automatic mode, 5 automatic replay, 6 adaptive mode, 7 save the
// settings after each session.
struct TIntervalParams {
  std::array<uint8_t, 8> Bytes{};

  uint8_t& operator[](std::size_t i) { return Bytes[i]; }
  uint8_t operator[](std::size_t i) const { return Bytes[i]; }
  bool operator==(const TIntervalParams&) const = default;
};

// The intonation and melody exercises' settings, one layout for both, byte for
// byte as the registry value `Param4` holds them:
//   0 grand staff; 1-4 clef kinds (3 and 4 melody only); 5, 6 ledger lines
//   above and below plus 1; 7, 8 lowest and highest note; 9 interval limit;
//   10 frame colour 1-4; 11-19 solution mode, automatic, replay, quick
//   accidentals, automatic tuning pitch, colour correction, mute, adaptive,
//   save settings after each session; 20 melody note count; 21 instrumental
//   dictation; 22-25 interval selection mask (little-endian); 26, 27 exercise
//   settings; 28 voice tuning assistant.
struct TIntonationMelodyParams {
  std::array<uint8_t, 29> Bytes{};

  uint8_t& operator[](std::size_t i) { return Bytes[i]; }
  uint8_t operator[](std::size_t i) const { return Bytes[i]; }
  bool operator==(const TIntonationMelodyParams&) const = default;

  uint32_t IntervalMask() const;
  void SetIntervalMask(uint32_t mask);
};

// Reading and writing the hexadecimal items of the suite's texts.
// An item of 1 to 8 hexadecimal digits (either case) as a number; nothing for
// an empty item or one holding any other character.
std::optional<uint32_t> ReadHexItem(QStringView item);
// Upper-case hexadecimal digits of `value`, at least `digits` of them.
QString HexDigits(uint32_t value, int digits);

// 16 digits, two per byte.
QString EncodeIntervalParams(const TIntervalParams& record);
// Reads the 16-digit form (a shorter text is padded with "0"); false, with
// `record` unchanged, when a group is not hexadecimal.
bool DecodeIntervalParams(const QString& text, TIntervalParams& record);

// Long forms (two digits per item, as in the exchange file): 38 characters for
// intonation, 42 for melody.
QString EncodeIntonationParamsLong(const TIntonationMelodyParams& record);
QString EncodeMelodyParamsLong(const TIntonationMelodyParams& record);
// Compact forms (as in the users table): 33 characters for intonation, 36 for
// melody.
QString EncodeIntonationParams(const TIntonationMelodyParams& record);
QString EncodeMelodyParams(const TIntonationMelodyParams& record);

// Decoders write only the bytes their form carries (and its fixed values);
// the other bytes keep the caller's values. False, with `record` unchanged,
// when an item without a fallback is damaged.
bool DecodeIntonationParamsLong(const QString& text, TIntonationMelodyParams& record);
bool DecodeMelodyParamsLong(const QString& text, TIntonationMelodyParams& record);
// Either form, chosen by the length of the text cut at its first NUL (32 or 33
// characters intonation, 35 or 36 melody: compact); the long form also clears
// the interval selection mask, which it does not carry.
bool DecodeIntonationParams(const QString& text, TIntonationMelodyParams& record);
bool DecodeMelodyParams(const QString& text, TIntonationMelodyParams& record);

// Appends the first `count` steps (at most 11), two digits each, to `text`.
void EncodeScaleText(uint8_t count, const std::array<uint8_t, 11>& steps, QString& text);
// Reads steps 1 to 11 from the two-digit groups (a missing or damaged group
// gives 0) and sets the count to 11; an empty text leaves `scale` unchanged.
void DecodeScaleText(const QString& text, TScaleRecord& scale);

}  // namespace vocaris
