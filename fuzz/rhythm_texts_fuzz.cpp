// Rhythm pattern and series texts (exchange files, the patterns base), and
// the packed event cells behind them.

#include "foundation/rhythm_packing.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  for (const QString& line : fuzzing::FuzzLines(fuzzing::FuzzText(data, size))) {
    DecodePatternText(line);
    TRhythmSeriesHeader header;
    TRhythmEventList events;
    DecodeRhythmSeriesText(line, header, events);
  }
  UnpackRhythmEvents(fuzzing::FuzzBytes(data, size));
  return 0;
}
