// Exchange files (.vcp) as the import reads them: the whole file, then each
// of its four sections.

#include "foundation/exchange_file.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  TExchangeFile file;
  if (ParseExchangeFile(fuzzing::FuzzBytes(data, size), file) != TExchangeFileState::Valid) return 0;
  TIntervalImport interval;
  ParseIntervalSection(file.Sections[exInterval], interval);
  TIntonationMelodyImport tone;
  ParseIntonationMelodySection(file.Sections[exIntonation], false, tone);
  ParseIntonationMelodySection(file.Sections[exMelody], true, tone);
  TRhythmImport rhythm;
  ParseRhythmSection(file.Sections[exRhythm], rhythm);
  RhythmSectionNotice(file.Sections[exRhythm]);
  return 0;
}
