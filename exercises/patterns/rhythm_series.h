#pragma once
// A rhythm series: one finished rhythm, a list of durations each a note or a
// rest. In memory it is the rhythm list that the generator writes and the
// canvas draws; stored, it is the `Serie` blob of a `SerieRyt` row.

#include <QByteArray>
#include <cstdint>

#include "foundation/rhythm_packing.h"

namespace vocaris {

// Items in places 1 to Count (at most 300) of the entries; place 0 unused.
struct TRhythmList {
  static constexpr int Capacity = 300;
  TSeriesEntryList Items{};
  uint16_t Count = 0;

  // Appends a note or rest; false (and nothing changes) when the list is full.
  bool Append(float duration, bool rest);
  // The sum of the durations of items 1 to Count.
  double TotalDuration() const;
};

// The `Serie` blob: the count byte (the first 100 items at most) and a 5-byte
// cell per item, exactly 1 + 5 x n bytes. Its `Size` is the stored count.
QByteArray PackSerieBlob(const TRhythmList& list);
int SerieBlobSize(const QByteArray& blob);
// The events the blob holds whole, at most 100; other fields of the items are
// cleared.
TRhythmList UnpackSerieBlob(const QByteArray& blob);

}  // namespace vocaris
