// Writes the quotation file of the interval exercise ("VocarCit.vct") into
// the folder given on the command line.

#include <cstdio>
#include <fstream>
#include <string>

#include "exercises/intervals/quotations_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string bytes;
  if (!vocaris::QuotationFileBytes(vocaris::ShippedQuotations(), bytes)) {
    std::fprintf(stderr, "a quotation holds a character outside Windows-1252\n");
    return 1;
  }
  const std::string path = std::string(argv[1]) + "/" + vocaris::kQuotationFileName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
