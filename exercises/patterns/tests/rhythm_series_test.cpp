/*
 * Packs rhythm lists into the series blob and reads them back, covering the exact bytes, the limit
 * of 100 stored items and input cut short.
 */
#include <gtest/gtest.h>

#include "exercises/patterns/rhythm_series.h"

namespace vocaris {
namespace {

TEST(RhythmSeries, BlobHoldsTheExactBytes) {
  TRhythmList list;
  list.Append(384, false);
  list.Append(192, true);
  list.Append(1536, false);
  const QByteArray blob = PackSerieBlob(list);
  // One count byte, then five bytes an item: the flag first, the value in the last two with its
  // high byte first, 01 80 being 384.
  EXPECT_EQ(blob.toHex(), QByteArray("03" "0030000180" "01300000c0" "0040000600"));
  EXPECT_EQ(SerieBlobSize(blob), 3);
  const TRhythmList back = UnpackSerieBlob(blob);
  ASSERT_EQ(back.Count, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(back.Items[i].Value, list.Items[i].Value);
    EXPECT_EQ(back.Items[i].Flag, list.Items[i].Flag);
  }
}

TEST(RhythmSeries, OnlyTheFirstHundredItemsAreStored) {
  TRhythmList list;
  for (int i = 0; i < 150; ++i) list.Append(i % 2 ? 128 : 256, i % 3 == 0);
  const QByteArray blob = PackSerieBlob(list);
  ASSERT_EQ(blob.size(), 1 + 5 * 100);
  EXPECT_EQ(SerieBlobSize(blob), 100);
  const TRhythmList back = UnpackSerieBlob(blob);
  ASSERT_EQ(back.Count, 100);
  // Items count from 1, so item 100 is the last one stored.
  EXPECT_EQ(back.Items[100].Value, list.Items[100].Value);
  EXPECT_EQ(back.Items[100].Flag, list.Items[100].Flag);
  EXPECT_EQ(back.Items[101].Value, 0);
}

TEST(RhythmSeries, TruncatedBlobAndFullList) {
  TRhythmList list;
  for (int i = 0; i < 4; ++i) list.Append(96, false);
  // 13 bytes are the count, two items of five and two bytes left over, which are dropped although
  // the count byte says 4.
  EXPECT_EQ(UnpackSerieBlob(PackSerieBlob(list).left(13)).Count, 2);  // two whole cells
  EXPECT_EQ(UnpackSerieBlob(QByteArray()).Count, 0);

  TRhythmList full;
  for (int i = 0; i < TRhythmList::Capacity; ++i) ASSERT_TRUE(full.Append(48, false));
  EXPECT_FALSE(full.Append(48, false));
  EXPECT_EQ(full.Count, 300);
  EXPECT_EQ(full.TotalDuration(), 300 * 48);
}

}  // namespace
}  // namespace vocaris
