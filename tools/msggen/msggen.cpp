// Reads a message table: one line per number, "number<TAB>french<TAB>english",
// where the two characters \r and \n stand for a carriage return and a line
// feed (any other backslash is itself); lines starting with # are comments. Writes a C++
// source with the two tables as arrays of UTF-8 literals indexed by number.
// A number listed twice, out of range, or with a malformed line stops the build.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[i + 1];
      if (n == 'r') { out += '\r'; ++i; continue; }
      if (n == 'n') { out += '\n'; ++i; continue; }
    }
    out += s[i];
  }
  return out;
}

// A C++ literal of the UTF-8 bytes; octal escapes never run into the next byte.
std::string Literal(const std::string& s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { out += '\\'; out += char(c); }
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c >= 0x7F) { std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
    else out += char(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: msggen table.tsv symbol max out.cpp\n";
    return 2;
  }
  const std::string symbol = argv[2];
  const long max = std::strtol(argv[3], nullptr, 10);
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) { std::cerr << "cannot read " << argv[1] << "\n"; return 1; }
  std::vector<const std::string*> fr(max + 1, nullptr), en(max + 1, nullptr);
  std::vector<std::string> store;
  store.reserve(2 * (max + 1));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    if (line.back() == '\t') cells.push_back("");
    char* end = nullptr;
    const long n = cells.empty() ? -1 : std::strtol(cells[0].c_str(), &end, 10);
    if (cells.size() != 3 || *end != '\0' || n < 0 || n > max) {
      std::cerr << argv[1] << ":" << lineNo << ": malformed line\n";
      return 1;
    }
    if (fr[n]) { std::cerr << argv[1] << ":" << lineNo << ": number " << n << " listed twice\n"; return 1; }
    store.push_back(Unescape(cells[1]));
    fr[n] = &store.back();
    store.push_back(Unescape(cells[2]));
    en[n] = &store.back();
  }
  std::ofstream out(argv[4], std::ios::binary);
  out << "// Generated from " << argv[1] << "; edit that file, not this one.\n"
      << "namespace vocaris::msgdata {\n";
  for (int lang = 0; lang < 2; ++lang) {
    auto& table = lang == 0 ? fr : en;
    out << "extern const char* const " << symbol << (lang == 0 ? "_French" : "_English") << "[" << max + 1
        << "];\nconst char* const " << symbol << (lang == 0 ? "_French" : "_English") << "[" << max + 1 << "] = {\n";
    for (long n = 0; n <= max; ++n) out << "  " << (table[n] ? Literal(*table[n]) : "nullptr") << ",\n";
    out << "};\n";
  }
  out << "}  // namespace vocaris::msgdata\n";
  return out ? 0 : 1;
}
