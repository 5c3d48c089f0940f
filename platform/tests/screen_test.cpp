/*
 * Checks that screen overrides stack by scope, the innermost live one deciding the reported size
 * and depth.
 */
#include <gtest/gtest.h>

#include "platform/screen.h"

namespace vocaris {
namespace {

TEST(Screen, OverridesNestAndGiveTheRealScreenBack) {
  // Read before any override exists, as the baseline for the last two checks.
  const QSize real = ScreenSize();
  const int realDepth = ScreenColourDepth();
  EXPECT_GT(real.width(), 0);
  EXPECT_GT(realDepth, 0);
  {
    TScreenOverride outer(QSize(800, 600), 16);
    EXPECT_EQ(ScreenWidth(), 800);
    EXPECT_EQ(ScreenColourDepth(), 16);
    {
      TScreenOverride inner(QSize(1920, 1080));
      EXPECT_EQ(ScreenSize(), QSize(1920, 1080));
      EXPECT_EQ(ScreenHeight(), 1080);
      // The inner override gives no depth, and 32 is expected: the outer 16 is not inherited.
      EXPECT_EQ(ScreenColourDepth(), 32);
    }
    EXPECT_EQ(ScreenSize(), QSize(800, 600));
  }
  EXPECT_EQ(ScreenSize(), real);
  EXPECT_EQ(ScreenColourDepth(), realDepth);
}

}  // namespace
}  // namespace vocaris
