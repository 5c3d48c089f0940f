/*
 * Converts between QString and Windows-1252 bytes. Both directions share kHigh, indexed by byte
 * minus 0x80, while ASCII and 0xA0 to 0xFF keep their value; ByteOf is the reverse lookup behind
 * both ToWindows1252 and IsWindows1252.
 */
#include "foundation/text_codec.h"

namespace vocaris {

namespace {
// 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Returns -1 for a unit without a byte, such as either half of a surrogate pair, so a character
// beyond U+FFFF becomes two question marks.
int ByteOf(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u && u != 0) return 0x80 + i;
  return -1;
}
}  // namespace

QString FromWindows1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Where char is signed, 0xE9 would otherwise be negative, miss the range test and turn into
    // U+FFE9.
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0)
      out += QChar(kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(b));
    else
      out += QChar(char16_t(b));
  }
  return out;
}

QByteArray ToWindows1252(const QString& text, bool* lossless) {
  QByteArray out;
  out.reserve(text.size());
  bool ok = true;
  for (QChar c : text) {
    const int b = ByteOf(c);
    if (b < 0) ok = false;
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  if (lossless) *lossless = ok;
  return out;
}

bool IsWindows1252(const QString& text) {
  for (QChar c : text)
    if (ByteOf(c) < 0) return false;
  return true;
}

}  // namespace vocaris
