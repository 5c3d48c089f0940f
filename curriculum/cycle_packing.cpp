/*
 * Converts practice settings between flag arrays, bit masks, packed bytes and text, and turns
 * mode, key, note and activity codes into names. Flag arrays count from slot 1, and the 12-bit and
 * 24-bit masks are inverted: a clear bit means the flag is on, so mask 0 turns every flag on. The
 * eight-flag bytes work the other way, a set bit meaning on. Nothing here keeps state; each
 * packing routine has a counterpart that must change with it, or values already packed read back
 * differently.
 */
#include "curriculum/cycle_packing.h"

#include <algorithm>

#include "foundation/message_tables.h"

namespace vocaris {

// Slot i goes to bit i-1, set when the flag is 0: with only flags 1 and 3 on, the mask is
// 0xFFFFFA. Slot 0 is ignored.
uint32_t FlagsToMask24(const TFlags25& flags) {
  uint32_t mask = 0;
  for (int i = 1; i <= 24; ++i)
    if (flags[i] == 0) mask |= 1u << (i - 1);
  return mask;
}

uint32_t BoolFlagsToMask24(const TFlags25& flags) {
  TFlags25 reduced{};
  for (int i = 1; i <= 24; ++i) reduced[i] = flags[i] != 0 ? 1 : 0;
  return FlagsToMask24(reduced);
}

TFlags25 Mask24ToFlags(uint32_t mask) {
  TFlags25 out{};
  for (int i = 1; i <= 24; ++i) out[i] = (mask & (1u << (i - 1))) == 0 ? 1 : 0;
  return out;
}

TFlags25 Mask24ToMarks(uint32_t mask) {
  TFlags25 out{};
  for (int i = 1; i <= 24; ++i)
    if ((mask & (1u << (i - 1))) == 0) out[i] = 10;
  return out;
}

// Slots on in both inputs come out as 10, not 1. Slot 0 ends as 0, since Mask24ToMarks leaves it
// so.
TFlags25 IntersectFlagsWithMask24(const TFlags25& flags, uint32_t mask) {
  TFlags25 out = Mask24ToMarks(mask);
  for (int i = 0; i <= 24; ++i)
    if (flags[i] == 0) out[i] = 0;
  return out;
}

TFlags25 FlagsToOneZero(const TFlags25& flags) {
  TFlags25 out{};
  for (int i = 0; i <= 24; ++i) out[i] = flags[i] != 0 ? 1 : 0;
  return out;
}

// Twelve 12-bit words fit in 18 bytes: the low bytes first, then one byte per pair of words
// holding their upper four bits, the even-indexed word in the high half. Words 0xABC and 0x123
// give b[0]=0xBC, b[1]=0x23 and b[12]=0xA1. Bits 12 to 15 of a word are lost.
TGroupBytes PackGroupWords(const TGroupWords& words) {
  TGroupBytes b{};
  for (int k = 0; k < 12; ++k) b[k] = static_cast<uint8_t>(words[k] & 0xFF);
  for (int j = 0; j < 6; ++j)
    b[12 + j] = static_cast<uint8_t>((((words[2 * j] >> 8) & 0x0F) << 4) | ((words[2 * j + 1] >> 8) & 0x0F));
  return b;
}

TGroupWords UnpackGroupWords(const TGroupBytes& b) {
  TGroupWords w{};
  for (int j = 0; j < 6; ++j) {
    w[2 * j] = static_cast<uint16_t>((b[12 + j] >> 4) * 256);
    w[2 * j + 1] = static_cast<uint16_t>((b[12 + j] & 15) * 256);
  }
  for (int k = 0; k < 12; ++k) w[k] = static_cast<uint16_t>(w[k] + b[k]);
  return w;
}

uint16_t FlagsToMask12(const TFlags25& flags) {
  uint16_t mask = 0;
  for (int k = 1; k <= 12; ++k)
    if (flags[k] == 0) mask = static_cast<uint16_t>(mask | (1u << (k - 1)));
  return mask;
}

// Writes slots 1 to 12 only; the caller's other slots keep their values.
void Mask12ToFlags(uint16_t word, TFlags25& flags) {
  for (int k = 1; k <= 12; ++k) flags[k] = (word & (1u << (k - 1))) == 0 ? 1 : 0;
}

std::vector<TFlags25> GroupWordsToFlagSets(int count, const TGroupWords& words) {
  std::vector<TFlags25> sets;
  for (int i = 0; i < count && i < 12; ++i) {
    TFlags25 record{};
    Mask12ToFlags(words[i], record);
    sets.push_back(record);
  }
  return sets;
}

// f1 lands in the top bit and f8 in the lowest, so f1 and f8 alone give 0x81. UnpackActivityByte
// reads the same order, with f1 as Flags[0].
uint8_t PackEightFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8) {
  const bool flags[8] = {f1, f2, f3, f4, f5, f6, f7, f8};
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i)
    if (flags[i]) value = static_cast<uint8_t>(value | (0x80u >> i));
  return value;
}

TActivityFlags UnpackActivityByte(uint8_t value) {
  TActivityFlags out;
  for (int i = 0; i < 8; ++i) {
    out.Flags[i] = (value & (0x80u >> i)) != 0;
    if (out.Flags[i]) ++out.Count;
  }
  return out;
}

int PolyphonyToVoices(uint8_t polyphony) {
  switch (polyphony >> 4) {
    case 1: return 4;
    case 2: return 3;
    case 4: return 2;
    default: return 1;
  }
}

// Sets one bit of the high half, index 0 giving 128 and index 3 giving 16. PolyphonyToVoices reads
// it back as index + 1: index 1 gives 64, which is 2 voices. An index out of range gives 0, which
// reads back as 1 voice.
uint8_t VoicesToPolyphony(int voiceIndex) {
  if (voiceIndex < 0 || voiceIndex > 3) return 0;
  return static_cast<uint8_t>((1u << (3 - voiceIndex)) << 4);
}

QString GroupWordsToText(int count, const TGroupWords& words) {
  QString text;
  for (int i = 0; i < count && i < 12; ++i) text += QString::number(words[i]) + QLatin1Char(';');
  return text;
}

// Each number needs its closing semicolon, as GroupWordsToText writes it. An unreadable field
// counts as 0 and reading goes on: "12;x;7;" gives 12, 0, 7.
TGroupWords TextToGroupWords(const QString& text) {
  TGroupWords words{};
  QString rest = text;
  for (int i = 0; i < 12; ++i) {
    const int at = rest.indexOf(QLatin1Char(';'));
    if (at < 1) continue;  // no field, or an empty one: this word and the rest stay 0
    bool ok = false;
    const uint value = rest.left(at).toUInt(&ok);
    words[i] = ok ? static_cast<uint16_t>(value) : 0;
    rest.remove(0, at + 1);
  }
  return words;
}

// Byte 0 is skipped: the data starts at index 1, as HexToBytes lays it out. A count past the end
// is cut to the bytes present.
QString BytesToHex(const QByteArray& buffer, int16_t count) {
  if (count <= 0) return QStringLiteral("erreur sur count");
  QString text;
  const int last = std::min<int>(count, static_cast<int>(buffer.size()) - 1);
  text.reserve(2 * std::max(last, 0));
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 1; i <= last; ++i) {
    const auto b = static_cast<uint8_t>(buffer[i]);
    text += QLatin1Char(kDigits[b >> 4]);
    text += QLatin1Char(kDigits[b & 15]);
  }
  return text;
}

namespace {

int CyclePackingHexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// Empty text leaves the buffer untouched, old content included.
void HexToBytes(const QString& text, QByteArray& buffer) {
  if (text.isEmpty()) return;
  if (buffer.size() < kHexBufferSize) buffer.resize(kHexBufferSize, '\0');
  // Capped one below the size because the clearing loop also writes index `length`.
  const int length = static_cast<int>(std::min<qsizetype>(text.size(), buffer.size() - 1));
  for (int i = 0; i <= length; ++i) buffer[i] = '\0';
  int position = 1;
  for (int i = 0; i < length; i += 2, ++position) {
    const int high = CyclePackingHexDigit(text[i]);
    if (i + 1 >= length) {
      // An odd last digit becomes a byte of its own: "1AF" gives 0x1A, then 0x0F.
      buffer[position] = static_cast<char>(high < 0 ? 0 : high);
      break;
    }
    const int low = CyclePackingHexDigit(text[i + 1]);
    buffer[position] = static_cast<char>(high < 0 || low < 0 ? 0 : high * 16 + low);
  }
}

// Unlike HexToBytes, fills from index 0 and refuses a wrong length or a bad digit; `out` changes
// only on success.
bool HexToBytesExact(const QString& text, int byteCount, QByteArray& out) {
  if (byteCount < 0 || text.size() != 2 * static_cast<qsizetype>(byteCount)) return false;
  QByteArray bytes(byteCount, '\0');
  for (int i = 0; i < byteCount; ++i) {
    const int high = CyclePackingHexDigit(text[2 * i]);
    const int low = CyclePackingHexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  out = bytes;
  return true;
}

// ---------------------------------------------------------------- names

QString ModeDisplayName(int mode) {
  static const int kTexts[] = {0, 232, 233, 0, 234, 235, 236, 237, 238, 239, 240};
  if (mode >= 1 && mode <= 10 && kTexts[mode] != 0) return GetMessageText(kTexts[mode]);
  return QStringLiteral("indéterminé");
}

QString ModeShortName(int mode) {
  static const char* const kNames[] = {nullptr, "Maj", "minM", nullptr, "minH", "Chro",
                                       "Ton",   "m1-2", "m2-1", "Pchi",  "Pjap"};
  if (mode >= 1 && mode <= 10 && kNames[mode]) return QLatin1String(kNames[mode]);
  return QStringLiteral("--");
}

// Keys run from -7 to 7, and the results are indexes into NoteNameOfIndex's table: key 0 gives 1,
// "Do", and key 1 gives 13, "Sol".
int MajorTonicOfKey(int key, int fallback) {
  static const int kTonics[15] = {0, 12, 3, 15, 6, 18, 10, 1, 13, 4, 16, 7, 19, 11, 2};
  return key >= -7 && key <= 7 ? kTonics[key + 7] : fallback;
}

int MinorTonicOfKey(int key, int fallback) {
  static const int kTonics[15] = {15, 6, 18, 10, 1, 13, 4, 16, 7, 19, 11, 2, 14, 5, 17};
  return key >= -7 && key <= 7 ? kTonics[key + 7] : fallback;
}

// Mode 3 takes the minor table although the mode name tables have no entry for it; modes outside 1
// to 4 return the fallback.
int TonicOfKey(int key, int mode, int fallback) {
  if (mode == 1) return MajorTonicOfKey(key, fallback);
  if (mode >= 2 && mode <= 4) return MinorTonicOfKey(key, fallback);
  return fallback;
}

QString NoteNameOfIndex(int index, const QString& current) {
  static const char* const kNames[21] = {"Dob", "Do",  "Do#", "Réb",  "Ré",  "Ré#",  "Mib", "Mi",  "Mi#", "Fab", "Fa",
                                         "Fa#", "Solb", "Sol", "Sol#", "Lab", "La", "La#", "Sib", "Si",  "Si#"};
  return index >= 0 && index <= 20 ? QString::fromUtf8(kNames[index]) : current;
}

// Matches single values only, so a combination such as 48 gives "inconnu".
QString ActivityShortName(int activity) {
  switch (activity) {
    case 16: return QStringLiteral("LectCha");
    case 32: return QStringLiteral("DicNot");
    case 64: return QStringLiteral("LectIns");
    case 128: return QStringLiteral("LectNot");
    default: return QStringLiteral("inconnu");
  }
}

}  // namespace vocaris
