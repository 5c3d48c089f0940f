#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "exercises/rhythm/rhythm_scoring.h"
#include "exercises/rhythm/training_results.h"
#include "controls/testing/contrast.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

QImage Rendered(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  w.render(&image);
  return image;
}

QRgb Pixel(const QImage& image, int x) { return image.pixel(x, image.height() / 2) & 0xFFFFFF; }

TEST(TrainingResults, SegmentsInTheirOrderAndColours) {
  QWidget owner;
  owner.resize(300, 100);
  TBatucaTrainingRes graph(&owner, QStringLiteral("Question"), 10, 10, 20, 200);
  EXPECT_TRUE(graph.isHidden());
  EXPECT_EQ(graph.LabelWidth(), 50);
  EXPECT_EQ(graph.BarWidth(), 150);
  // The scorer's order: missing, late, correct, early, other.
  graph.SetAll(RhythmPercentages({2, 1, 5, 1, 1}, 10));
  EXPECT_EQ(graph.SegmentWidth(TBatucaTrainingRes::kResMissing), 29);  // 20 % of 145
  EXPECT_EQ(graph.SegmentWidth(TBatucaTrainingRes::kResCorrect), 72);  // 72.5 to the even 72
  EXPECT_EQ(graph.SegmentWidth(TBatucaTrainingRes::kResEarly), 14);
  const QImage image = Rendered(graph);
  // From x 53: black 29, blue 14, lime 72, red 14, yellow to the end.
  EXPECT_EQ(Pixel(image, 60), 0x000000u);
  EXPECT_EQ(Pixel(image, 88), 0x0000FFu);
  EXPECT_EQ(Pixel(image, 120), 0x00FF00u);
  EXPECT_EQ(Pixel(image, 175), 0xFF0000u);
  EXPECT_EQ(Pixel(image, 190), 0xFFFF00u);
  EXPECT_EQ(Pixel(image, 0), 0x800080u);  // the label, its caption fitted within
  // The white caption reads over its label (the bright magenta gave 2.9:1).
  TBatucaTrainingRes bare(&owner, QStringLiteral(" "), 10, 10, 20, 200);  // a caption that draws nothing
  bare.SetAll(RhythmPercentages({2, 1, 5, 1, 1}, 10));
  ASSERT_EQ(bare.LabelWidth(), graph.LabelWidth());
  const testing::TTextContrast caption =
      testing::MeasureTextContrast(image, Rendered(bare), Qt::white, QRect(0, 0, graph.LabelWidth(), 20));
  EXPECT_GT(caption.InkPixels, 10);
  EXPECT_GE(caption.Lowest, 4.5);
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  QImage big = image.scaled(image.size() * 3);
  big.save(folder + QStringLiteral("/rhythm_training_results.png"));
}

TEST(TrainingResults, EdgeCases) {
  QWidget owner;
  TBatucaTrainingRes empty(&owner, QStringLiteral("Session longue"), 0, 0, 20, 200);
  EXPECT_EQ(empty.Caption(), QStringLiteral("Session "));
  // Nothing counted yet: an empty bar, not all of the stray taps' yellow.
  const QImage zero = Rendered(empty);
  EXPECT_EQ(Pixel(zero, 60), QColor(Qt::gray).rgb() & 0xFFFFFFu);
  EXPECT_EQ(Pixel(zero, 190), QColor(Qt::gray).rgb() & 0xFFFFFFu);
  empty.SetMissing(100);
  const QImage missing = Rendered(empty);
  EXPECT_EQ(Pixel(missing, 60), 0x000000u);
  EXPECT_EQ(Pixel(missing, 196), 0x000000u);
}

TEST(TrainingResults, PrintedGraph) {
  QWidget owner;
  TBatucaTrainingRes graph(&owner, QStringLiteral("Séance"), 0, 0, 20, 200);
  graph.SetAll({0, 0, 50, 50, 0});
  QImage page(500, 120, QImage::Format_ARGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    graph.PrintTo(p, 10, 60, 400, 20);
  }
  // o = 400 - 100 - 5 = 295: early from m = 110 for 148 (147.5 to even 148),
  // then correct.
  EXPECT_EQ(page.pixel(150, 50) & 0xFFFFFF, 0x3030FFu);
  EXPECT_EQ(page.pixel(300, 50) & 0xFFFFFF, 0x30FF30u);
  // The label, left of its caption: the screen's dark plate, where the white
  // caption reads (the bright magenta gave 3.1:1).
  EXPECT_EQ(page.pixel(18, 60) & 0xFFFFFF, 0x800080u);
  TBatucaTrainingRes bare(&owner, QStringLiteral(" "), 0, 0, 20, 200);
  bare.SetAll({0, 0, 50, 50, 0});
  QImage plain(page.size(), QImage::Format_ARGB32);
  plain.fill(Qt::white);
  {
    QPainter p(&plain);
    bare.PrintTo(p, 10, 60, 400, 20);
  }
  const testing::TTextContrast caption = testing::MeasureTextContrast(page, plain, Qt::white, QRect(10, 20, 100, 60));
  EXPECT_GT(caption.InkPixels, 10);
  EXPECT_GE(caption.Lowest, 4.5);
}

// A narrow graph (a small screen) widens its label rather than shrink its
// caption to a size nobody reads; the bar keeps half the graph.
TEST(TrainingResults, ANarrowGraphKeepsItsCaptionLegible) {
  QWidget owner;
  for (const QString caption : {QStringLiteral("Session"), QStringLiteral("Question"), QStringLiteral("Série")})
    for (const int width : {120, 160, 256}) {
      TBatucaTrainingRes graph(&owner, caption, 0, 0, 15, width);
      EXPECT_GE(graph.CaptionFont().pixelSize(), 11) << caption.toStdString() << " " << width;
      EXPECT_GE(graph.BarWidth(), width / 2);
      EXPECT_EQ(graph.LabelWidth() + graph.BarWidth(), width);
    }
}

}  // namespace
}  // namespace vocaris
