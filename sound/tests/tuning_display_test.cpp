/*
 * Checks the lamp column through its public methods, without a running event loop: which lamp a
 * deviation lights, the colour tables, and the layout after a resize. The expected numbers are
 * worked out by hand, so a change to the rounding or the colour steps shows here first. The last
 * test also leaves a screenshot for the eye.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "sound/tuning_display.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(TuningDisplay, OneLampLitWithItsNeighboursHalfLit) {
  TViewTune view;
  // Halves go to the even lamp: 0.125 makes 2.5 steps and lights lamp 2, 0.175 makes 3.5 and
  // lights lamp 4. 0.9 makes 18 steps and is held at lamp 10.
  const struct {
    float deviation;
    int lit;
  } cases[] = {{0.0f, 0}, {0.5f, 10}, {-0.5f, -10}, {-0.025f, 0}, {0.125f, 2}, {0.175f, 4}, {0.9f, 10}};
  for (const auto& c : cases) {
    view.ShowDeviation(c.deviation);
    EXPECT_EQ(view.LitLamp(), c.lit) << c.deviation;
    int lit = 0, half = 0;
    for (int n = -10; n <= 10; ++n) {
      const uint8_t state = view.Lamp(n)->State;
      if (state == 1) {
        ++lit;
        EXPECT_EQ(n, c.lit);
      }
      if (state == 2) {
        ++half;
        EXPECT_EQ(std::abs(n - c.lit), 1);
      }
    }
    EXPECT_EQ(lit, 1);
    // An end lamp has a neighbour on one side only, so a single lamp is half-lit there.
    EXPECT_EQ(half, std::abs(c.lit) == 10 ? 1 : 2) << c.deviation;
  }
}

TEST(TuningDisplay, ColoursRunFromGreenToBlueAndRed) {
  const auto c = TViewTune::MakeTuneColours();
  // The values are $00BBGGRR: lamp 10 lit, 0x00CF3012, is red 18, green 48, blue 207.
  const struct {
    int lamp;
    uint32_t on, off, half, mark;
  } rows[] = {{10, 0x00CF3012, 0x00681809, 0x0091220D, 0x00FFFFC0}, {2, 0x0017E802, 0x000C7401, 0x0010A201, 0x00FFFFC0},
              {1, 0x0000FF00, 0x00007800, 0x0000B400, 0x00FFFFC0},  {0, 0x0000FF00, 0x00007800, 0x0000B400, 0x00FAFFFA},
              {-1, 0x0000FF00, 0x00007800, 0x0000B400, 0x00C0FFFF}, {-2, 0x0002E817, 0x0001740C, 0x0001A210, 0x00C0FFFF},
              {-10, 0x001230CF, 0x00091868, 0x000D2291, 0x00C0FFFF}};
  for (const auto& r : rows) {
    const int i = r.lamp + 10;
    EXPECT_EQ(c.On[i], FromColorRef(r.on)) << r.lamp;
    EXPECT_EQ(c.Off[i], FromColorRef(r.off)) << r.lamp;
    EXPECT_EQ(c.Half[i], FromColorRef(r.half)) << r.lamp;
    EXPECT_EQ(c.Mark[i], FromColorRef(r.mark)) << r.lamp;
  }
}

TEST(TuningDisplay, SizeLimitsAndAPicture) {
  TViewTune view;
  view.SetViewWidth(3);
  view.SetViewHeight(50);
  // Sizes below the minimum are raised to 5 wide and 20 * 5 + 1 = 101 high.
  EXPECT_EQ(view.size(), QSize(5, 101));
  view.SetViewWidth(24);
  view.SetViewHeight(420);
  EXPECT_EQ(view.Lamp(10)->geometry().top(), 0);  // the sharp end at the top
  EXPECT_GT(view.Lamp(-10)->geometry().top(), view.Lamp(0)->geometry().top());
  // 0.15 makes 3 steps, hence lamp 3 below.
  view.ShowDeviation(0.15f);
  const QImage image = view.grab().toImage();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  image.save(::vocaris::testing::ScreenshotFolder() + "/tuning_lamps.png");
  // The lit lamp's pale centre is there.
  const QRect lamp = view.Lamp(3)->geometry();
  const QColor centre = image.pixelColor(lamp.center());
  EXPECT_GT(centre.red(), 200);
  EXPECT_GT(centre.green(), 200);
}

}  // namespace
}  // namespace vocaris
