#pragma once
// The quotations of the interval exercise as we ship them, and the bytes of
// the quotation file "VocarCit.vct" made from them at build time. Plain C++:
// shared by the library and the generator of the file.
//
// The file: single-byte Windows-1252 text, CR LF line ends. For interval n
// (1..12 semitones) lines 3n, 3n+1 and 3n+2 (from 0) hold the title and two
// lines of text; lines 0 to 2 are not used; an empty title means that the
// interval has no quotation.

#include <array>
#include <string>

namespace vocaris {

inline constexpr const char* kQuotationFileName = "VocarCit.vct";

struct TQuotationText {
  const char* Title;  // UTF-8
  const char* Line1;
  const char* Line2;
};

// Index 1..12 by interval; index 0 stands for the unused first lines. Each
// describes our own example file of the interval (F2min.mid ... F8jus.mid)
// and names a well-known tune of the public domain that opens with the same
// interval, where there is one.
const std::array<TQuotationText, 13>& ShippedQuotations();

// The file's bytes; false when a text holds a character that Windows-1252
// lacks (the generator then fails the build).
bool QuotationFileBytes(const std::array<TQuotationText, 13>& quotations, std::string& bytes);

}  // namespace vocaris
