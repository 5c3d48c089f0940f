// The hexadecimal parameter records kept in the settings, the users table
// and the exchange files: every line through every record decoder.

#include "foundation/param_records.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  for (const QString& line : fuzzing::FuzzLines(fuzzing::FuzzText(data, size))) {
    TIntervalParams interval;
    DecodeIntervalParams(line, interval);
    TIntonationMelodyParams record;
    DecodeIntonationParamsLong(line, record);
    DecodeMelodyParamsLong(line, record);
    DecodeIntonationParams(line, record);
    DecodeMelodyParams(line, record);
    TScaleRecord scale;
    DecodeScaleText(line, scale);
    ReadHexItem(QStringView(line).left(8));
  }
  return 0;
}
