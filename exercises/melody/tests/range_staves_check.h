#pragma once
// For the range dialogs' tests: the treble and bass lines form one grand
// staff, a brace and one system line at their left, no bar line opening
// either staff, none dividing them.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "exercises/melody/melody_range_dialog.h"

namespace vocaris::testing {

inline void ExpectGrandStaff(QWidget* dialog, const TRangeDialogParts& d) {
  ASSERT_NE(d.SystemMark, nullptr);
  EXPECT_EQ(d.SystemMark->Kind, TSystemMark::TKind::Brace);
  for (const TVoidStaff* s : {d.TrebleOpening, d.BassOpening, d.TrebleMiddle, d.BassMiddle}) EXPECT_EQ(s->BarKind, 0);
  const QImage image = dialog->grab().toImage();
  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 110; };
  const int u = d.TrebleStaff->Interline;
  const int lineX = d.TrebleOpening->x();
  const int trebleBottom = d.TrebleOpening->TopLineY + 4 * u, bassTop = d.BassOpening->TopLineY;
  ASSERT_LT(trebleBottom + 4, bassTop);
  // The system line runs between the staves, the brace left of it.
  for (int y = trebleBottom + 2; y < bassTop - 1; ++y) EXPECT_TRUE(dark(lineX, y)) << "system line at y " << y;
  int brace = 0;
  for (int x = d.SystemMark->x(); x < lineX - 1; ++x)
    for (int y = d.TrebleOpening->TopLineY; y <= d.BassOpening->TopLineY + 4 * u; ++y) brace += dark(x, y);
  EXPECT_GT(brace, 4 * u);
  // In each space of both staves, nothing dark across the opening (right of
  // the system line) and the middle: no bar line there.
  for (const TVoidStaff* s : {d.TrebleOpening, d.BassOpening, d.TrebleMiddle, d.BassMiddle})
    for (int k = 0; k < 4; ++k) {
      const int y = s->TopLineY + k * u + u / 2;
      for (int x = s->x() + (s == d.TrebleOpening || s == d.BassOpening ? 2 : 0); x < s->x() + s->width(); ++x)
        EXPECT_FALSE(dark(x, y)) << "bar line at x " << x << ", space " << k;
    }
}

}  // namespace vocaris::testing
