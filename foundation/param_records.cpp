/*
 * Turns exercise settings and scale steps into hexadecimal text and back. The encoders append
 * items in a fixed order and the decoders pick the same items out by 1-based position through
 * TItemReader, so an encoder and its decoder have to change together. The settings decoders fill a
 * copy of the record and hand it over only after the last item is read. DecodeIntonationParams and
 * DecodeMelodyParams tell the compact layout from the long one by text length alone, so adding or
 * dropping a character there changes which layout is read.
 */
#include "foundation/param_records.h"

#include <algorithm>

namespace vocaris {

// Assembled by shifts, so the result does not depend on the machine's byte order. Bytes 02 01 00
// 00 give 0x102, which the compact texts write as 00000102.
uint32_t TIntonationMelodyParams::IntervalMask() const {
  return static_cast<uint32_t>(Bytes[22]) | static_cast<uint32_t>(Bytes[23]) << 8 |
         static_cast<uint32_t>(Bytes[24]) << 16 | static_cast<uint32_t>(Bytes[25]) << 24;
}

void TIntonationMelodyParams::SetIntervalMask(uint32_t mask) {
  for (int i = 0; i < 4; ++i) Bytes[22 + i] = static_cast<uint8_t>(mask >> (8 * i));
}

std::optional<uint32_t> ReadHexItem(QStringView item) {
  // Eight digits fill the 32 bits exactly; a ninth would push the first one out of the shift
  // below.
  if (item.isEmpty() || item.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (const QChar c : item) {
    const char16_t u = c.unicode();
    uint32_t digit;
    if (u >= u'0' && u <= u'9')
      digit = u - u'0';
    else if (u >= u'A' && u <= u'F')
      digit = u - u'A' + 10;
    else if (u >= u'a' && u <= u'f')
      digit = u - u'a' + 10;
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// The width is a minimum: HexDigits(0x1A, 1) gives "1A". An item written with one digit must
// therefore be at most 15, or each later item moves off the position its decoder reads.
QString HexDigits(uint32_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

namespace {

// A flag byte of 255 is written as 1, so it keeps the width asked for and reads back as 1.
QString BoolDigits(uint8_t value, int digits) { return HexDigits(value != 0 ? 1 : 0, digits); }

// Reads the items of one text by 1-based position. An item without a
// fallback that does not convert spoils the whole reading.
class TItemReader {
public:
  // Keeps a reference, so the text must outlive the reader; the decoders hold the padded text in a
  // local variable for this.
  explicit TItemReader(const QString& text) : text_(text) {}

  std::optional<uint32_t> Item(int position, int width) const {
    if (position > text_.size()) return std::nullopt;
    // mid stops at the end of the text, so an item cut short is read from what is left: a
    // two-digit item with only "5" remaining gives 5, not 0x50.
    return ReadHexItem(QStringView(text_).mid(position - 1, width));
  }
  uint32_t Required(int position, int width) {
    const std::optional<uint32_t> v = Item(position, width);
    // The failure sticks. Reading goes on with 0 in place of the item, and Commit or the decoder
    // asks Ok once at the end.
    if (!v) ok_ = false;
    return v.value_or(0);
  }
  // Leaves ok_ alone, so damage in such an item cannot reject the text.
  uint32_t Or(int position, int width, uint32_t fallback) const {
    return Item(position, width).value_or(fallback);
  }
  // A single character read as a decimal digit.
  uint8_t Digit(int position, uint8_t fallback) const {
    if (position > text_.size()) return fallback;
    const char16_t u = text_.at(position - 1).unicode();
    return (u >= u'0' && u <= u'9') ? static_cast<uint8_t>(u - u'0') : fallback;
  }
  bool Ok() const { return ok_; }

private:
  const QString& text_;
  bool ok_ = true;
};

uint8_t Byte(uint32_t value) { return static_cast<uint8_t>(value); }

uint8_t InRange(uint32_t value, uint32_t low, uint32_t high, uint8_t otherwise) {
  return (value >= low && value <= high) ? static_cast<uint8_t>(value) : otherwise;
}

QString PaddedWithZeros(const QString& text, int length) {
  return text.size() >= length ? text : text + QString(length - text.size(), QLatin1Char('0'));
}

QString CutAtNul(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  return nul < 0 ? text : text.left(nul);
}

// The 19 items the two long forms share.
QString EncodeLongCommon(const TIntonationMelodyParams& r) {
  QString text = BoolDigits(r[0], 2);
  // Bytes 3 and 4 are skipped here; the melody form adds them at its end, so both long forms agree
  // in their first 38 characters.
  for (const int i : {1, 2, 5, 6, 7, 8, 9, 10}) text += HexDigits(r[i], 2);
  for (int i = 11; i <= 19; ++i) text += BoolDigits(r[i], 2);
  return text + HexDigits(r[20], 2);
}

// The bytes 11-19 as read from one digit each (compact forms) or two digits
// each (long forms); the last is a decimal digit of which only the final
// character counts.
void ReadFlags11to19(TItemReader& in, int position, int width, TIntonationMelodyParams& r) {
  for (int i = 11; i <= 18; ++i) r[i] = Byte(in.Required(position + (i - 11) * width, width));
  // With position 19 and width 2 this is character 19 + 16 + 1 = 36. Digit does not touch ok_, so
  // damage here gives 0, while damage in bytes 11 to 18 rejects the text.
  r[19] = in.Digit(position + 8 * width + width - 1, 0);
}

bool Commit(const TItemReader& in, const TIntonationMelodyParams& decoded, TIntonationMelodyParams& record) {
  if (!in.Ok()) return false;
  record = decoded;
  return true;
}

}  // namespace

QString EncodeIntervalParams(const TIntervalParams& record) {
  QString text;
  for (int i = 0; i <= 2; ++i) text += HexDigits(record[i], 2);
  for (int i = 3; i <= 7; ++i) text += BoolDigits(record[i], 2);
  return text;
}

bool DecodeIntervalParams(const QString& text, TIntervalParams& record) {
  const QString padded = PaddedWithZeros(text, 16);
  TItemReader in(padded);
  TIntervalParams decoded;
  for (int i = 0; i < 8; ++i) decoded[i] = Byte(in.Required(1 + 2 * i, 2));
  if (!in.Ok()) return false;
  record = decoded;
  return true;
}

QString EncodeIntonationParamsLong(const TIntonationMelodyParams& record) { return EncodeLongCommon(record); }

QString EncodeMelodyParamsLong(const TIntonationMelodyParams& record) {
  return EncodeLongCommon(record) + HexDigits(record[3], 2) + HexDigits(record[4], 2);
}

QString EncodeIntonationParams(const TIntonationMelodyParams& r) {
  QString text = BoolDigits(r[0], 1);
  for (const int i : {1, 2, 5, 6}) text += HexDigits(r[i], 1);
  // Byte 9 is not written; the interval mask stands where the melody form has it, and decoding
  // keeps the caller's byte 9.
  text += HexDigits(r[7], 2) + HexDigits(r[8], 2) + HexDigits(r.IntervalMask(), 8) + HexDigits(r[10], 1);
  for (int i = 11; i <= 19; ++i) text += BoolDigits(r[i], 1);
  text += HexDigits(r[20], 2);
  // One digit carries instrumental dictation (1), the voice tuning assistant
  // (2) and the fifth bit of the key index (4), so that keys 16 to 20 fit the
  // stored 32 characters; older texts (digits 0 to 3) read as before.
  text += QString::number(2 * (r[28] != 0 ? 1 : 0) + (r[21] != 0 ? 1 : 0) + 4 * ((r[27] >> 4) & 1));
  // Key index 20 is 0x14: the low digit 4 goes here and the upper bit has added 4 to the digit
  // before. The last character repeats byte 28, which the decoder takes from the shared digit, so
  // a text cut to 32 characters loses nothing.
  return text + HexDigits(r[26], 1) + HexDigits(r[27] & 0xF, 1) + BoolDigits(r[28], 1);
}

QString EncodeMelodyParams(const TIntonationMelodyParams& r) {
  QString text = BoolDigits(r[0], 1);
  for (const int i : {1, 2, 5, 6}) text += HexDigits(r[i], 1);
  text += HexDigits(r[7], 2) + HexDigits(r[8], 2) + HexDigits(r[9], 2) + HexDigits(r[10], 1);
  for (int i = 11; i <= 19; ++i) text += BoolDigits(r[i], 1);
  // The key index gets two digits here, so no bit of it needs a shared digit. Bytes 21 and 28 are
  // not part of this form.
  text += HexDigits(r[20], 2) + HexDigits(r[3], 1) + HexDigits(r[4], 1) + HexDigits(r.IntervalMask(), 8);
  return text + HexDigits(r[26], 1) + HexDigits(r[27], 2);
}

bool DecodeIntonationParamsLong(const QString& text, TIntonationMelodyParams& record) {
  // After padding, a missing item reads as 0 and not as its fallback; the fallbacks below serve
  // damaged characters. An empty text thus gives byte 7 the value 0, not 59, while bytes 1 and 2
  // become 2 and 8 through their range check.
  const QString padded = PaddedWithZeros(text, 39);
  TItemReader in(padded);
  TIntonationMelodyParams r = record;
  r[0] = Byte(in.Required(1, 2));
  r[1] = InRange(in.Required(3, 2), 2, 8, 2);
  r[2] = InRange(in.Required(5, 2), 2, 8, 8);
  r[5] = Byte(in.Or(7, 2, 3));
  r[6] = Byte(in.Or(9, 2, 3));
  r[7] = Byte(in.Or(11, 2, 59));
  r[8] = Byte(in.Or(13, 2, 84));
  r[9] = Byte(in.Or(15, 2, 12));
  r[10] = Byte(in.Or(17, 2, 1));
  ReadFlags11to19(in, 19, 2, r);
  r[20] = Byte(in.Required(37, 2));
  // The long form has no items for bytes 26 and 27, so they get fixed values; the melody
  // counterpart keeps the caller's.
  r[26] = 1;
  r[27] = 1;
  return Commit(in, r, record);
}

bool DecodeMelodyParamsLong(const QString& text, TIntonationMelodyParams& record) {
  const QString padded = PaddedWithZeros(text, 43);
  TItemReader in(padded);
  TIntonationMelodyParams r = record;
  r[0] = Byte(in.Required(1, 2));
  r[1] = InRange(in.Required(3, 2), 2, 8, 2);
  r[2] = InRange(in.Required(5, 2), 2, 8, 8);
  for (int i = 5; i <= 10; ++i) r[i] = Byte(in.Required(7 + 2 * (i - 5), 2));
  ReadFlags11to19(in, 19, 2, r);
  r[20] = Byte(in.Or(37, 2, 5));
  // Two fallbacks act in turn: damaged characters give 2, which is in range and stays, while a
  // readable value outside 2 to 8, such as the padding's 00, gives 3.
  r[3] = InRange(in.Or(39, 2, 2), 2, 8, 3);
  r[4] = InRange(in.Or(41, 2, 8), 2, 8, 5);
  return Commit(in, r, record);
}

namespace {

bool DecodeIntonationCompact(const QString& text, TIntonationMelodyParams& record) {
  TItemReader in(text);
  TIntonationMelodyParams r = record;
  r[0] = Byte(in.Required(1, 1));
  r[1] = InRange(in.Required(2, 1), 2, 8, 2);
  r[2] = InRange(in.Required(3, 1), 2, 8, 8);
  r[5] = Byte(in.Or(4, 1, 3));
  r[6] = Byte(in.Or(5, 1, 3));
  r[7] = Byte(in.Or(6, 2, 59));
  r[8] = Byte(in.Or(8, 2, 84));
  r.SetIntervalMask(in.Or(10, 8, 0));
  r[10] = InRange(in.Or(18, 1, 1), 1, 4, 1);
  ReadFlags11to19(in, 19, 1, r);
  r[20] = Byte(in.Required(28, 2));
  // Instrumental dictation and the voice tuning assistant share one digit.
  const uint8_t both = in.Digit(30, 2);
  // A digit 7 sets byte 21, byte 28 and the key's upper bit; with a next key digit of 4 the index
  // becomes 4 | 16 = 20. A damaged digit counts as 2, which sets byte 28 alone.
  r[21] = both & 1;
  r[28] = (both >> 1) & 1;
  r[26] = Byte(in.Required(31, 1));
  r[27] = static_cast<uint8_t>(Byte(in.Required(32, 1)) | (((both >> 2) & 1) << 4));
  return Commit(in, r, record);
}

bool DecodeMelodyCompact(const QString& text, TIntonationMelodyParams& record) {
  TItemReader in(text);
  TIntonationMelodyParams r = record;
  r[0] = Byte(in.Required(1, 1));
  r[1] = InRange(in.Required(2, 1), 2, 8, 2);
  r[2] = InRange(in.Required(3, 1), 2, 8, 8);
  r[5] = Byte(in.Required(4, 1));
  r[6] = Byte(in.Required(5, 1));
  r[7] = Byte(in.Required(6, 2));
  r[8] = Byte(in.Required(8, 2));
  r[9] = Byte(in.Required(10, 2));
  r[10] = Byte(in.Required(12, 1));
  if (r[10] == 0) r[10] = 1;
  ReadFlags11to19(in, 13, 1, r);
  r[20] = Byte(in.Or(22, 2, 5));
  // Here a damaged digit gives 1, which is below the range and so also ends as 3.
  r[3] = InRange(in.Or(24, 1, 1), 2, 8, 3);
  r[4] = InRange(in.Or(25, 1, 8), 2, 8, 5);
  r.SetIntervalMask(in.Or(26, 8, 0));
  r[26] = Byte(in.Required(34, 1));
  // In a text of 35 characters only one digit is left for this item, and it is read as the whole
  // value.
  r[27] = Byte(in.Required(35, 2));
  return Commit(in, r, record);
}

// The long form read through the choosing decoders: it carries no interval
// selection mask, so the mask is cleared.
bool DecodeLongWithoutMask(bool (*decodeLong)(const QString&, TIntonationMelodyParams&), const QString& text,
                           TIntonationMelodyParams& record) {
  // A second copy is needed because the mask is cleared after the decoder has succeeded; on
  // failure the caller's mask must survive.
  TIntonationMelodyParams r = record;
  if (!decodeLong(text, r)) return false;
  r.SetIntervalMask(0);
  record = r;
  return true;
}

}  // namespace

bool DecodeIntonationParams(const QString& text, TIntonationMelodyParams& record) {
  const QString cut = CutAtNul(text);
  // Any other length, even an empty text, is read as the long form.
  if (cut.size() == 32 || cut.size() == 33) return DecodeIntonationCompact(cut, record);
  return DecodeLongWithoutMask(DecodeIntonationParamsLong, cut, record);
}

bool DecodeMelodyParams(const QString& text, TIntonationMelodyParams& record) {
  const QString cut = CutAtNul(text);
  if (cut.size() == 35 || cut.size() == 36) return DecodeMelodyCompact(cut, record);
  return DecodeLongWithoutMask(DecodeMelodyParamsLong, cut, record);
}

void EncodeScaleText(uint8_t count, const std::array<uint8_t, 11>& steps, QString& text) {
  // A chromatic scale counts 12 notes but has only 11 steps to write.
  const int n = std::min<int>(count, 11);
  for (int i = 0; i < n; ++i) text += HexDigits(steps[i], 2);
}

void DecodeScaleText(const QString& text, TScaleRecord& scale) {
  if (text.isEmpty()) return;
  const TItemReader in(text);
  for (int i = 0; i < 11; ++i) scale.Steps[i] = Byte(in.Or(1 + 2 * i, 2, 0));
  // The text carries no count, so a shorter scale comes back as 11 steps with zeros at its end.
  scale.Count = 11;
}

}  // namespace vocaris
