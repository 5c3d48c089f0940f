/*
 * Fills a rhythm list and converts it to and from its stored blob by way of the shared rhythm
 * event cells.
 */
#include "exercises/patterns/rhythm_series.h"

namespace vocaris {

bool TRhythmList::Append(float duration, bool rest) {
  if (Count >= Capacity) return false;
  // Raised before the write because items start at place 1: the first one goes to Items[1].
  ++Count;
  Items[Count] = {duration, static_cast<uint8_t>(rest ? 1 : 0), 0, 0};
  return true;
}

double TRhythmList::TotalDuration() const {
  double total = 0;
  for (int i = 1; i <= Count; ++i) total += Items[i].Value;
  return total;
}

QByteArray PackSerieBlob(const TRhythmList& list) {
  return PackRhythmEvents(CopyRhythmEventCells(list.Items, list.Count));
}

int SerieBlobSize(const QByteArray& blob) { return UnpackRhythmEvents(blob).Count; }

TRhythmList UnpackSerieBlob(const QByteArray& blob) {
  TRhythmList list;
  list.Count = CopyRhythmEventList(UnpackRhythmEvents(blob), list.Items);
  return list;
}

}  // namespace vocaris
