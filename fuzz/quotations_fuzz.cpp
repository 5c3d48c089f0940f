// The quotations file (VocarCit.vct) and the quotation of every interval.

#include "exercises/intervals/quotations.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  const TQuotationFile file = TQuotationFile::Parse(fuzzing::FuzzBytes(data, size));
  for (int interval = 0; interval <= 13; ++interval) file.ForInterval(interval);
  return 0;
}
