#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "notation/bar.h"
#include "notation/figures.h"
#include "notation/tests/notation_test_support.h"
#include "notation/tests/test_batuca.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::InkBox;
using testing::InkCount;
using testing::IsInk;
using testing::TestBatuca;

// An object's bitmap (ink on transparent) as the canvas shows it on white.
QImage OnWhite(const QImage& bitmap) {
  QImage out(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, bitmap);
  return out;
}

QImage Blank(int w, int h, QColor c = Qt::white) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(c);
  return image;
}

TEST(Figures, WidthsAndOffsets) {
  EXPECT_EQ(FigureWidth(11, 14), 0);
  EXPECT_EQ(FigureWidth(-1, 14), 0);
  EXPECT_EQ(FigureWidth(1, 14), 16);  // round(1.1122 x 14)
  EXPECT_EQ(FigureWidth(0, 10), 16);
  EXPECT_EQ(FigureWidth(10, 10), 16);
  for (int s : {6, 9, 14, 23}) EXPECT_EQ(FigureWidth(6, s), FigureWidth(9, s)) << s;
  EXPECT_EQ(CutTimeSignOffset(12), 5);
}

TEST(Figures, EveryDigitStaysInItsBox) {
  const int s = 14;
  for (int digit = 0; digit <= 9; ++digit) {
    QImage image = Blank(60, 60);
    QPainter p(&image);
    DrawFigure(p, digit, 10, 10, s, Qt::black);
    p.end();
    const QRect ink = InkBox(image, image.rect());
    ASSERT_FALSE(ink.isNull()) << digit;
    EXPECT_GE(ink.left(), 9) << digit;
    EXPECT_LE(ink.right(), 10 + FigureWidth(digit, s) + 1) << digit;
    EXPECT_GE(ink.top(), 9) << digit;
    EXPECT_LE(ink.bottom(), 10 + 28) << digit;  // about 1.9 sizes high
    EXPECT_GE(ink.height(), 24) << digit;
  }
}

TEST(Figures, OneHasItsFootAndZeroItsHole) {
  QImage image = Blank(40, 40);
  {
    QPainter p(&image);
    DrawFigureOne(p, 5, 5, 14, Qt::black);
  }
  // The foot spans the figure's width at y + 26.
  EXPECT_TRUE(IsInk(image, 5 + 3, 5 + 25));
  EXPECT_TRUE(IsInk(image, 5 + 14, 5 + 25));
  EXPECT_FALSE(IsInk(image, 5 + 8, 5 + 28));

  // The hole of the zero takes the colour of the canvas's top-left pixel.
  QImage tinted = Blank(40, 40, QColor(200, 230, 255));
  {
    QPainter p(&tinted);
    DrawFigureZero(p, 5, 5, 14, Qt::black);
  }
  EXPECT_EQ(tinted.pixelColor(5 + 11, 5 + 13), QColor(200, 230, 255));
  EXPECT_TRUE(IsInk(tinted, 5 + 2, 5 + 13));
}

TEST(Figures, CommonAndCutTimeSigns) {
  QImage common = Blank(50, 60), cut = Blank(50, 60);
  {
    QPainter p(&common);
    DrawCommonTimeSign(p, 5, 12, 12, Qt::black);
    QPainter q(&cut);
    DrawCutTimeSign(q, 5, 12 - CutTimeSignOffset(12), 12, Qt::black);
  }
  const QRect c = InkBox(common, common.rect());
  EXPECT_NEAR(c.height(), 2.5 * 12, 4);
  EXPECT_NEAR(c.width(), 1.6 * 12, 3);
  // The cut-time stroke runs through the middle of the C, above and below it.
  const QRect k = InkBox(cut, cut.rect());
  EXPECT_LT(k.top(), c.top());
  EXPECT_GT(k.bottom(), c.bottom());
  EXPECT_TRUE(IsInk(cut, 5 + 11, 12 + 12));
}

TEST(Fraction, KindsSizesAndPaintRequests) {
  TestBatuca canvas;
  auto* common = new TFraction(&canvas, 3, 8, 1, 12, 20, 30, Qt::black);
  EXPECT_EQ(common->Numerator, 4);
  EXPECT_EQ(common->Denominator, 4);
  EXPECT_EQ(common->height(), 60);
  ASSERT_EQ(canvas.Of(MsgFractionPaint).size(), 1u);
  EXPECT_EQ(canvas.Of(MsgFractionPaint)[0].w, 0u);
  EXPECT_EQ(canvas.Of(MsgFractionPaint)[0].l, common->Handle());
  EXPECT_TRUE(common->isHidden());

  // Kind 1 without a denominator keeps 4/0 and draws nothing.
  auto* empty = new TFraction(&canvas, 3, 0, 1, 12, 20, 30, Qt::black);
  EXPECT_EQ(empty->Numerator, 4);
  EXPECT_EQ(empty->Denominator, 0);
  EXPECT_EQ(InkCount(OnWhite(empty->Bitmap), empty->Bitmap.rect()), 0);

  // 12/8: as wide as the two-digit numerator plus a fifth of the unit; the
  // denominator shifted right by half the difference.
  auto* twelve = new TFraction(&canvas, 12, 8, 0, 10, 0, 0, Qt::black);
  const int wide = FractionNumberWidth(12, 10);
  EXPECT_EQ(wide, FigureWidth(2, 10) + FigureWidth(1, 10) + 2);
  EXPECT_EQ(twelve->width(), wide + 2);
  const QRect denominator = InkBox(OnWhite(twelve->Bitmap), QRect(0, 21, twelve->width(), 29));
  EXPECT_NEAR(denominator.left(), (wide - FigureWidth(8, 10)) / 2, 2);

  // SetKind(0) leaves an empty, opaque fraction until the next SetFraction.
  canvas.got.clear();
  twelve->SetKind(0);
  EXPECT_FALSE(twelve->Transparent);
  EXPECT_EQ(InkCount(OnWhite(twelve->Bitmap), twelve->Bitmap.rect()), 0);
  EXPECT_EQ(qAlpha(twelve->Bitmap.pixel(1, 1)), 255);
  ASSERT_EQ(canvas.Of(MsgFractionPaint).size(), 1u);
  EXPECT_EQ(canvas.Of(MsgFractionPaint)[0].w, 1u);  // only the erase
  twelve->SetFraction(3, 4);
  twelve->RequestPaint();
  EXPECT_GT(InkCount(OnWhite(twelve->Bitmap), twelve->Bitmap.rect()), 20);

  // A click reports the button to the parent.
  canvas.got.clear();
  testing::SendMouse(twelve, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, 2, 2);
  ASSERT_EQ(canvas.Of(MsgFractionClick).size(), 1u);
  EXPECT_EQ(canvas.Of(MsgFractionClick)[0].w, 1u);
}

TEST(Bar, LengthTempoAndRegistration) {
  const struct {
    uint8_t n, q;
    float length;
  } cases[] = {{3, 4, 1152}, {6, 8, 1152}, {5, 8, 960}, {2, 2, 1536}, {7, 16, 672}, {4, 0, 2147483648.0f}};
  TestBatuca canvas;
  uint16_t number = 1;
  for (const auto& c : cases) {
    canvas.got.clear();
    auto* bar = new TBar(&canvas, c.n, c.q, number);
    EXPECT_EQ(bar->Length, c.length);
    EXPECT_EQ(bar->Remaining, c.length);
    EXPECT_EQ(bar->Tempo, 60);
    if (c.q != 0) {
      EXPECT_EQ(bar->TimingFactor, c.q * 6000u);
    }
    ASSERT_EQ(canvas.Of(MsgBarRegister).size(), 1u);
    EXPECT_EQ(canvas.Of(MsgBarRegister)[0].w, number);
    EXPECT_EQ(canvas.Of(MsgBarRegister)[0].l, bar->Handle());
    bar->SetTempo(90);
    if (c.q != 0) {
      EXPECT_EQ(bar->TimingFactor, c.q * 360000u / 90);
    }
    SetBarFilled(bar, 100);
    EXPECT_EQ(bar->Remaining, c.length - 100);
    ++number;
  }
}

TEST(Bar, BarLinesOfEveryKind) {
  TestBatuca canvas;
  const int s = 14;
  for (uint8_t kind = 0; kind <= 9; ++kind) {
    auto* bar = new TBarG(&canvas, 4, 4, 10, 20, static_cast<uint16_t>(kind + 1), s, kind, Qt::black);
    EXPECT_EQ(bar->width(), BarLineWidth(kind, s)) << int(kind);
    EXPECT_EQ(bar->height(), 4 * s);
    const QImage b = OnWhite(bar->Bitmap);
    // Columns holding ink over the whole height: the bar's lines.
    std::vector<int> lines;
    for (int x = 0; x < b.width(); ++x)
      if (InkCount(b, QRect(x, 0, 1, b.height())) == b.height()) lines.push_back(x);
    const int ink = InkCount(b, b.rect());
    switch (kind) {
      case 0: case 9: EXPECT_EQ(ink, 0) << int(kind); break;
      case 1: EXPECT_EQ(ink, (4 * s + 1) / 2); break;  // a dotted line
      case 2: EXPECT_EQ(lines.size(), static_cast<size_t>(s / 14)); break;
      case 3: EXPECT_EQ(lines.size(), static_cast<size_t>(s / 7)); break;
      case 4: EXPECT_EQ(lines.size(), static_cast<size_t>(s / 3)); break;
      case 5: case 6:
        // Thin and thick line plus two dots in the second and third spaces.
        EXPECT_EQ(lines.size(), static_cast<size_t>(s / 7 + s / 3)) << int(kind);
        EXPECT_GT(ink, 4 * s * (s / 7 + s / 3) + 8) << int(kind);
        break;
      case 7: EXPECT_EQ(lines.size(), static_cast<size_t>(2 * (s / 7) + s / 3)); break;
      case 8:
        EXPECT_EQ(lines.size(), static_cast<size_t>(s / 7 + s / 3));
        EXPECT_LT(lines.back(), b.width());
        break;
      default: break;
    }
  }
  // The repeat dots of an end repeat stand in the second and third spaces.
  auto* repeat = new TBarG(&canvas, 4, 4, 0, 0, 20, s, 5, Qt::black);
  const int d = s / 6 + 2;
  const QImage r = OnWhite(repeat->Bitmap);
  EXPECT_TRUE(IsInk(r, 1 + d / 2, s + s / 2));
  EXPECT_TRUE(IsInk(r, 1 + d / 2, 2 * s + s / 2));
  EXPECT_FALSE(IsInk(r, 1 + d / 2, 2 * s));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// Time signatures and bar lines on a staff, for a person to look at.
TEST(Fraction, TimeSignaturesScreenshot) {
  testing::TestBatuca canvas(760, 110, 14);
  struct F {
    uint8_t n, d, kind;
  } fractions[] = {{4, 4, 1}, {2, 2, 2}, {3, 4, 0}, {6, 8, 0}, {12, 8, 0}, {5, 4, 0}, {7, 16, 0}, {9, 8, 0}};
  int x = 20;
  uint16_t number = 1;
  for (const F& f : fractions) {
    auto* fraction = new TFraction(&canvas, f.n, f.d, f.kind, 14, x, canvas.TopLine, Qt::black);
    x = fraction->Right() + 14;
    const uint8_t kind = number % 2 ? 8 : 3;
    auto* bar = new TBarG(&canvas, f.n, f.d, x, canvas.TopLine, number++, 14, kind, Qt::black);
    x = bar->Right() + 14;
  }
  for (uint8_t kind : {5, 6, 7}) {
    auto* bar = new TBarG(&canvas, 4, 4, x, canvas.TopLine, number++, 14, kind, Qt::black);
    x = bar->Right() + 14;
  }
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  canvas.Surface.save(::vocaris::testing::ScreenshotFolder() + "/time_signatures_and_bar_lines.png");
  EXPECT_GT(InkCount(canvas.Surface, QRect(20, canvas.TopLine + 14, 20, 28)), 60);  // the common-time C
}

}  // namespace
}  // namespace vocaris
