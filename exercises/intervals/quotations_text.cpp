/*
 * Holds the quotation texts and turns them into the bytes of the quotation file.
 * QuotationFileBytes walks the entries in order and writes three lines for each, recoding every
 * line through AppendWindows1252. The interval itself is not written: a quotation is found again
 * only by its line position, so the order of the entries and the three lines of each must be kept.
 * One character that cannot be recoded makes the whole conversion fail.
 */
#include "exercises/intervals/quotations_text.h"

#include <cstdint>

namespace vocaris {

const std::array<TQuotationText, 13>& ShippedQuotations() {
  // Each example starts on middle C (do), rises by the interval, sounds the
  // two notes together, then plays its short phrase over a low C.
  static const std::array<TQuotationText, 13> kQuotations = {{
      {"Vocaris - exemples musicaux des intervalles", "Chaque exemple part du do du milieu du clavier",
       "et commence par l'intervalle, ascendant."},
      {"Seconde mineure - exemple de Vocaris",
       "Do, ré bémol, puis la phrase : do, ré bémol, do, si, do.",
       "À retenir : « La Lettre à Élise » (Beethoven), mi - ré dièse."},
      {"Seconde majeure - exemple de Vocaris",
       "Do, ré, puis la phrase : do, ré, mi, ré, do.",
       "À retenir : « Frère Jacques » (chanson populaire), do - ré - mi."},
      {"Tierce mineure - exemple de Vocaris",
       "Do, mi bémol, puis la phrase : do, mi bémol, ré, do, si bémol, do.",
       "À retenir : la « Berceuse » de Brahms, mi, mi, sol."},
      {"Tierce majeure - exemple de Vocaris",
       "Do, mi, puis la phrase : do, mi, sol, mi, do.",
       "À retenir : « When the Saints » (chant traditionnel), do - mi - fa - sol."},
      {"Quarte juste - exemple de Vocaris",
       "Do, fa, puis la phrase : do, fa, mi, ré, do.",
       "À retenir : la marche nuptiale de « Lohengrin » (Wagner), do - fa."},
      {"Triton - exemple de Vocaris",
       "Do, fa dièse (ou sol bémol), puis la phrase : do, fa dièse, sol, fa, mi.",
       "À retenir : le violon de la « Danse macabre » (Saint-Saëns), la - mi bémol."},
      {"Quinte juste - exemple de Vocaris",
       "Do, sol, puis la phrase : do, sol, fa, mi, ré, do.",
       "À retenir : « Ah ! vous dirai-je, maman » (air populaire), do, do, sol, sol."},
      {"Sixte mineure - exemple de Vocaris",
       "Do, la bémol, puis la phrase : do, la bémol, sol, fa, sol.",
       "À retenir : la sixte mineure retombe volontiers d'un demi-ton sur la quinte."},
      {"Sixte majeure - exemple de Vocaris",
       "Do, la, puis la phrase : do, la, sol, fa, mi, do.",
       "À retenir : « My Bonnie Lies over the Ocean » (air écossais), sol - mi."},
      {"Septième mineure - exemple de Vocaris",
       "Do, si bémol, puis la phrase : do, si bémol, la, sol, fa.",
       "À retenir : la septième mineure se détend en descendant par degrés."},
      {"Septième majeure - exemple de Vocaris",
       "Do, si, puis la phrase : do, si, do, sol, do.",
       "À retenir : la septième majeure appelle l'octave, un demi-ton plus haut."},
      {"Octave - exemple de Vocaris",
       "Do, do aigu, puis la phrase : do, do aigu, si, sol, mi, do.",
       "À retenir : la même note, un étage plus haut."},
  }};
  return kQuotations;
}

namespace {

// UTF-8 to Windows-1252 for the characters our texts use: ASCII and the
// Latin-1 letters (the same code points in both), plus the few typographic
// signs of the code page's 0x80..0x9F block.
bool AppendWindows1252(const char* text, std::string& out) {
  // Read as unsigned, since a signed char would make bytes from 0x80 up negative and defeat the
  // range tests.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    if (c >= 0x80) {
      int more = 0;
      // Two-byte form: é is C3 A9, giving 3 from the lead byte, then (3 << 6) | 0x29 = 0xE9, which
      // is also its Windows-1252 byte.
      if ((c & 0xE0) == 0xC0) {
        c &= 0x1F;
        more = 1;
      } else if ((c & 0xF0) == 0xE0) {
        c &= 0x0F;
        more = 2;
      } else {
        // A stray continuation byte or the lead of a four-byte character; the code page has
        // nothing beyond U+FFFF.
        return false;
      }
      for (; more > 0; --more) {
        // The closing NUL fails this test too, so a sequence cut short never reads past the end of
        // the text.
        if ((*p & 0xC0) != 0x80) return false;
        c = (c << 6) | (*p++ & 0x3F);
      }
    }
    if (c < 0x20 && c != '\t') return false;  // a control character would break the lines
    // U+0080 to U+009F are left out, because the code page uses those bytes for other signs.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A sign missing from this list is refused even if the code page has it, so a text that needs
    // one needs a case here.
    switch (c) {
      case 0x20AC: out.push_back('\x80'); break;  // euro
      case 0x2013: out.push_back('\x96'); break;  // en dash
      case 0x2014: out.push_back('\x97'); break;  // em dash
      case 0x2019: out.push_back('\x92'); break;  // right single quote
      case 0x2026: out.push_back('\x85'); break;  // ellipsis
      case 0x0153: out.push_back('\x9C'); break;  // oe
      case 0x0152: out.push_back('\x8C'); break;  // OE
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool QuotationFileBytes(const std::array<TQuotationText, 13>& quotations, std::string& bytes) {
  bytes.clear();
  for (const TQuotationText& q : quotations) {
    for (const char* line : {q.Title, q.Line1, q.Line2}) {
      // A null pointer still yields an empty line, which keeps the later entries in place. On
      // failure, bytes holds only the part written so far.
      if (!AppendWindows1252(line ? line : "", bytes)) return false;
      bytes += "\r\n";
    }
  }
  return true;
}

}  // namespace vocaris
