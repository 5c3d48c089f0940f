// The rhythm blobs of the shared base, as another installation or a damaged
// file may have left them: a cycle's `Patterns`, a pattern row's `ValPat`,
// `SilNote` and `Tied`, a series' `Serie`. What reads back whole must pack
// to the same bytes again.

#include <algorithm>
#include <cstdlib>

#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/patterns/rhythm_series.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  const QByteArray bytes = fuzzing::FuzzBytes(data, size);
  const int count = static_cast<int>(std::min<size_t>(size / 86 + 1, 200));

  const std::vector<TPatternPack> records = UnpackCyclePatterns(bytes, count);
  for (const TPatternPack& record : records) {
    const TRhythmPattern pattern = UnpackPatternRecord(record);
    ReadMetre(pattern.Numerator, pattern.Denominator, TMetreCodeSet::Series);
    ReadMetre(pattern.Numerator, pattern.Denominator, TMetreCodeSet::PatternEditor);
    CycleTimeSignature(pattern.Numerator, pattern.Denominator);
    PatternDepths(pattern.Grid);
  }
  if (!records.empty() && UnpackCyclePatterns(PackCyclePatterns(records), static_cast<int>(records.size())) != records)
    std::abort();

  const qsizetype third = bytes.size() / 3;
  UnpackPatternBlobs(bytes.left(third), bytes.mid(third, third), bytes.mid(2 * third), size > 0 ? data[0] : 0,
                     size > 1 ? data[1] : 0);

  SerieBlobSize(bytes);
  const TRhythmList list = UnpackSerieBlob(bytes);
  if (list.Count > 100) std::abort();
  list.TotalDuration();
  PackSerieBlob(list);
  return 0;
}
