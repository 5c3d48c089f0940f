/*
 * Pins the main window's layout arithmetic to fixed numbers: size bands, background choice and
 * painting, font sizes and label positions. Each test passes literal sizes to free functions and
 * compares the results, so no window is opened. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "shell/main_window_rules.h"

namespace vocaris {
namespace {

TEST(MainWindowRules, ScreenBandsAndThePictureChosenByWidth) {
  struct TCase {
    int W, H, widthBand, heightBand;
    const char* picture;
  };
  // Rows sit on both sides of the limits: width 700 gives band 0 and 701 gives 1, while 1200 gives
  // 2 and 1201 gives 3. The picture changes separately, between 1209 and 1210. Widths under the
  // lowest band do not give 0: 599 expects 3, and height 399 expects 2.
  const TCase cases[] = {
      {1024, 768, 2, 2, "Vocarflittle"},  {800, 600, 1, 1, "Vocarflittle"}, {1280, 1024, 3, 2, "VocarFond"},
      {1210, 800, 3, 2, "VocarFond"},     {1209, 800, 3, 2, "Vocarflittle"}, {1200, 700, 2, 1, "Vocarflittle"},
      {1201, 701, 3, 2, "Vocarflittle"},  {600, 400, 0, 0, "Vocarflittle"},  {700, 500, 0, 0, "Vocarflittle"},
      {701, 501, 1, 1, "Vocarflittle"},   {900, 399, 1, 2, "Vocarflittle"},  {599, 480, 3, 0, "Vocarflittle"},
      {1920, 1080, 3, 2, "VocarFond"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(QString("%1x%2").arg(c.W).arg(c.H).toStdString());
    EXPECT_EQ(WidthBand(c.W), c.widthBand);
    EXPECT_EQ(HeightBand(c.H), c.heightBand);
    EXPECT_EQ(BackgroundPictureName(c.W), c.picture);
  }
  EXPECT_EQ(BackgroundPictureSize("VocarFond"), QSize(2280, 1280));
  EXPECT_EQ(BackgroundPictureSize("Vocarflittle"), QSize(1200, 800));
}

TEST(MainWindowRules, TheBackgroundIsCutOrLeavesBlackMargins) {
  // 1300 x 1400 uses the large picture, cut at the right, black below it.
  const QImage tall = MakeBackgroundBitmap(QSize(1300, 1400));
  EXPECT_EQ(tall.size(), QSize(1300, 1400));
  EXPECT_EQ(tall.pixel(10, 1300), qRgb(0, 0, 0));
  // Row 1200 is still inside the 1280-high picture, so this shows that the black at row 1300 is
  // margin.
  EXPECT_NE(tall.pixel(10, 1200), qRgb(0, 0, 0));
  // 1100 x 900 uses the small one: black right of x 1200 is off screen, below y 800 black.
  const QImage small = MakeBackgroundBitmap(QSize(1100, 900));
  EXPECT_EQ(small.pixel(500, 850), qRgb(0, 0, 0));
  // An exact pixel match means the picture is drawn from the top left corner without scaling.
  EXPECT_EQ(small.copy(0, 0, 1100, 800), MakeBackgroundPicture("Vocarflittle").copy(0, 0, 1100, 800));
}

TEST(MainWindowRules, FontSizesAndLabelPlaces) {
  const TMainWindowFonts at96 = MainWindowFonts(1024, 768, 96);
  EXPECT_EQ(at96.exitLabel, 23);     // 22.528
  EXPECT_EQ(at96.baseLabel, 10);     // 10.5 -> even
  EXPECT_EQ(at96.actionLabel, 12);   // 11.52
  EXPECT_EQ(at96.blockCaption, 18);  // 17.92
  EXPECT_EQ(at96.helpCaption, 17);   // 16.64
  const TMainWindowFonts at120 = MainWindowFonts(1920, 1080, 120);
  EXPECT_EQ(at120.exitLabel, 34);     // 33.792
  EXPECT_EQ(at120.blockCaption, 27);  // 26.88
  // Follows height alone, 10.5 x 1080 / 768, whereas exitLabel follows width and DPI: 22.528 x
  // 1920 / 1024 x 96 / 120.
  EXPECT_EQ(at120.baseLabel, 15);     // 14.77

  const TLabelPlaces p = PlaceLabels(QSize(1024, 768), 768, QSize(1024, 24), QSize(60, 30), QSize(200, 16));
  EXPECT_EQ(p.status, QPoint(0, 744));
  // Two label widths in from the right, and resting on the status line: 744 - 30 = 714.
  EXPECT_EQ(p.exit, QPoint(1024 - 120, 714));
  EXPECT_EQ(p.base, QPoint(256, 384));
  EXPECT_EQ(p.action, QPoint(341, 15 + 384 + 16));  // round(768 x 0.01953125) = 15
}

}  // namespace
}  // namespace vocaris
