/*
 * Tests the painted buttons from their parts upwards: the colour sets that hold gradient stops,
 * the functions that draw symbols, and then the buttons that use both. Symbols are drawn into a
 * transparent image and compared pixel by pixel. Buttons are checked through their properties,
 * their bitmap and simulated mouse events. The button tests depend on painting: SetState paints
 * the body and gives the button its hit region, and until that exists the mouse has no effect.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/button_colours.h"
#include "controls/gdip_buttons.h"
#include "controls/tests/control_test_support.h"

namespace vocaris {
namespace {

using testing::TTestWindow;

// ---- colour sets

TEST(ButtonColorCollection, StopsSurviveTheFormFileRoundTrip) {
  TButtonColorCollection set;
  set.AddColors(3);
  EXPECT_EQ(set.Item(2).ColorIndex, 2);
  set.SetColor(0, 0xFF0000FFu);
  set.SetColor(1, 0x80ABCDEFu);
  set.SetColor(2, 0x00000001u);
  const QStringList texts = set.ToTexts();
  // Each stop becomes eight hex digits, alpha first, and leading zeros are kept, so the value 1 is
  // written as 00000001.
  EXPECT_EQ(texts, QStringList({"FF0000FF", "80ABCDEF", "00000001"}));
  TButtonColorCollection back;
  QVariantList values;
  for (const QString& t : texts) values << t;
  back.FromValues(values);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.GetColor(i), set.GetColor(i));
  // Opaque blue stored as a string, an int or a 64-bit int; other kinds skipped.
  struct Case {
    // Wider values are cut to their low 32 bits: 0x7FFF0000FF and the nine digits 1FF0000FF both
    // end in FF0000FF. As an int the same colour is the negative number -16776961, and its bits
    // must come back unchanged.
    QVariant value;
    bool read;
  } cases[] = {{QVariant(QStringLiteral("FF0000FF")), true},
               {QVariant(static_cast<int>(0xFF0000FFu)), true},
               {QVariant(qlonglong(0x7FFF0000FFLL)), true},
               {QVariant(QStringLiteral("1FF0000FF")), true},
               {QVariant(1.5), false},
               {QVariant(QStringLiteral("blue")), false}};
  for (const Case& c : cases) {
    ARGB colour = 0;
    EXPECT_EQ(TButtonColorCollection::ColorFromValue(c.value, colour), c.read) << c.value.toString().toStdString();
    // The colour is compared just for values that were read; for a refused value the test checks
    // the return value and nothing more.
    if (c.read) {
      EXPECT_EQ(colour, 0xFF0000FFu) << c.value.toString().toStdString();
    }
  }
}

TEST(ButtonColorCollection, WritesPastTheLastStopChangeNothing) {
  TButtonColorCollection set;
  // Two stops have the indices 0 and 1, so the writes to 2, 5 and -1 below all miss. They must
  // neither fail nor make the set longer, and reading index 9 gives 0.
  set.AddColors(2);
  set.SetColor(1, 0xFF112233u);
  set.SetAlpha(2, 0x10);
  set.SetColorQuiet(5, 0x12345678u);
  set.SetColor(-1, 0x12345678u);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetColor(1), 0xFF112233u);
  EXPECT_EQ(set.GetColor(9), 0u);
  // Replaces the top byte and keeps the colour: FF112233 with alpha 40 becomes 40112233.
  set.SetAlpha(1, 0x40);
  EXPECT_EQ(set.GetColor(1), 0x40112233u);
}

// ---- symbols

QImage Render(const std::function<void(QPainter&)>& draw, QSize size = QSize(80, 80)) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  // Starting from full transparency lets the tests take any alpha above 0 as a drawn pixel.
  img.fill(Qt::transparent);
  QPainter g(&img);
  draw(g);
  return img;
}

// The image drawn in a box at the origin equals the image drawn in a box at
// (dx, dy), moved back.
void ExpectMovesWithItsBox(const std::function<void(QPainter&, float, float)>& draw, int dx, int dy,
                           const char* what) {
  // Both pictures are 80 pixels square, so only the part that stays inside after the move is
  // compared: with a move of 10 and 20 that is 70 by 60 pixels. The moves are whole pixels, so
  // smoothed edges must match exactly as well.
  const QImage at0 = Render([&](QPainter& g) { draw(g, 0, 0); });
  const QImage moved = Render([&](QPainter& g) { draw(g, dx, dy); });
  int inked = 0;
  for (int y = 0; y + dy < 80; ++y)
    for (int x = 0; x + dx < 80; ++x) {
      ASSERT_EQ(at0.pixel(x, y), moved.pixel(x + dx, y + dy)) << what << " at " << x << "," << y;
      inked += qAlpha(at0.pixel(x, y)) > 0;
    }
  // Two blank pictures would also be equal, so a minimum of drawn pixels proves that the shape was
  // there.
  EXPECT_GT(inked, 50) << what;
}

TEST(Symbols, EveryShapeMovesWithItsBox) {
  ExpectMovesWithItsBox([](QPainter& g, float x, float y) { FillApplySymbol(g, 0xFF008000u, 90, x, y, 40, 40); },
                        10, 10, "apply");
  ExpectMovesWithItsBox([](QPainter& g, float x, float y) { FillCancelSymbol(g, 0xFFFF0000u, 90, x, y, 40, 40); },
                        10, 10, "cancel");
  ExpectMovesWithItsBox([](QPainter& g, float x, float y) { FillPlaySymbol(g, 0xFF00FF00u, x, y, 30, 30); }, 7, 3,
                        "play");
  // The directions run from 0 to 3; 4 is used further down as the first unknown one.
  for (int d = 0; d < 4; ++d) {
    ExpectMovesWithItsBox([d](QPainter& g, float x, float y) { FillArrow(d, g, 0xFF0000FFu, x, y, 40, 30); }, 10,
                          20, "arrow");
    ExpectMovesWithItsBox([d](QPainter& g, float x, float y) { FillArrowBar(d, g, 0xFF0000FFu, x, y, 40, 40); },
                          10, 20, "arrow with bar");
  }
  ExpectMovesWithItsBox([](QPainter& g, float x, float y) { DrawGlowFrame(g, 0xFFFF0000u, x, y, 40, 40); }, 5, 8,
                        "glow");
}

TEST(Symbols, ArrowTrianglePointsTheWayOfItsDirection) {
  std::array<QPointF, 3> p;
  // The tip comes first, then the two ends of the base. Direction 0 points right: the tip is at
  // 57.5 and the base at 42.5, which puts the 15 pixels of depth evenly around the middle, 50. The
  // base runs from 7.5 to 42.5.
  ASSERT_TRUE(ArrowPoints(0, p, 0, 0, 100, 50));
  // d = min(15, 24) = 15, base 35 long.
  EXPECT_EQ(p[0], QPointF(57.5, 25));
  EXPECT_EQ(p[1], QPointF(42.5, 7.5));
  EXPECT_EQ(p[2], QPointF(42.5, 42.5));
  // Direction 3 points up, since y grows downwards: the tip at 42.5 is above the base at 57.5. The
  // box has its sides swapped, so the measures are the same as before.
  ASSERT_TRUE(ArrowPoints(3, p, 0, 0, 50, 100));
  EXPECT_EQ(p[0], QPointF(25, 42.5));
  EXPECT_EQ(p[1].y(), 57.5);
  EXPECT_FALSE(ArrowPoints(4, p, 0, 0, 10, 10));
}

TEST(Symbols, NothingForAnUnknownDirectionOrATinyFrame) {
  const QImage arrow = Render([](QPainter& g) { FillArrowBar(4, g, 0xFF000000u, 0, 0, 40, 40); });
  const QImage frame = Render([](QPainter& g) { DrawGlowFrame(g, 0xFF000000u, 0, 0, 4, 4); });
  for (const QImage& img : {arrow, frame})
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST(Symbols, GlowFrameFadesSquareBySquare) {
  const QImage img = Render([](QPainter& g) { DrawGlowFrame(g, 0xFFFF0000u, 0, 0, 40, 40); });
  // Sides 39, 37, 35, 33; alphas 255, 197, 139, 81 (step 230 / 4 rounds to 58).
  const int alphas[] = {255, 197, 139, 81};
  // Square i lies i pixels inside the box, so (20, i), (i, 20) and (39 - i, 20) are on its top,
  // left and right sides. Its alpha is 255 - 58 * i; the tolerance of 2 allows for rounding.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(qAlpha(img.pixel(20, i)), alphas[i], 2) << i;
    EXPECT_NEAR(qAlpha(img.pixel(i, 20)), alphas[i], 2) << i;
    EXPECT_NEAR(qAlpha(img.pixel(39 - i, 20)), alphas[i], 2) << i;
  }
  // Row 4 is already inside the innermost square and stays clear, and column 40 is the first one
  // outside the box.
  EXPECT_EQ(qAlpha(img.pixel(20, 4)), 0);
  EXPECT_EQ(qAlpha(img.pixel(40, 20)), 0);
}

// ---- buttons

// A shown window: Qt resizes a shown button at once.
struct ButtonFixture : ::testing::Test {
  TTestWindow window{nullptr, QSize(400, 300)};
  void SetUp() override { window.show(); }
};

using RoundRectButton = ButtonFixture;
using EllipseButton = ButtonFixture;

TEST_F(RoundRectButton, ApplySymbolSitsLeftOfTheCaption) {
  auto* b = new TRoundRectButton(&window);
  b->show();
  b->resize(200, 100);
  b->SetCaption("OK");
  b->SetTypeButton(ttb_Apply);
  ASSERT_EQ(b->SymbolIndex(), 0);
  const TSymbol& s = b->Symbol(0);
  // In a button 100 high the symbol keeps 10 pixels free above and below, which leaves 80. It ends
  // at 90 across, and the caption starts another 10 further on, at 100.
  EXPECT_EQ(std::tie(s.X, s.Y, s.Width, s.Height), std::make_tuple(10, 10, 80, 80));
  EXPECT_EQ(s.Color, b->Color1());
  EXPECT_EQ(b->CaptionLeftPadding, 100);
  EXPECT_EQ(b->CaptionHAlign, haLeft);
  // A resize to the same size sends no event, so the height goes to 101 and back. The resize
  // places the symbol by its own margin, 8 instead of 10.
  b->resize(200, 101);
  b->resize(200, 100);
  EXPECT_EQ(std::tie(b->Symbol(0).X, b->Symbol(0).Y), std::make_tuple(8, 8));
  b->SetTypeButton(ttb_normal);
  EXPECT_EQ(b->SymbolCount(), 0);
  EXPECT_EQ(b->CaptionLeftPadding, 0);
  b->TypeColored = true;
  b->SetTypeButton(ttb_Cancel);
  EXPECT_EQ(b->Symbol(0).Color, 0xFFFF0000u);
}

TEST_F(RoundRectButton, GradientKindAndMultipleStopsGoTogether) {
  TRoundRectButton b(&window);
  EXPECT_EQ(b.TypeGradiant(), ttgr_Linear);
  // The two settings change each other: several stops select the centre gradient, and choosing the
  // linear one switches several stops off again.
  b.SetMultiGrad(true);
  EXPECT_EQ(b.TypeGradiant(), ttgr_Center);
  b.SetTypeGradiant(ttgr_Linear);
  EXPECT_FALSE(b.MultiGrad());
  // A paint with a linear body leaves the first and last stops half transparent.
  b.SetState(0);
  EXPECT_EQ(b.Colors.GetColor(0) >> 24, 120u);
  EXPECT_EQ(b.Colors.GetColor(4) >> 24, 120u);
  b.SetTypeGradiant(ttgr_Center);
  // The paint for a centre gradient sets the end stop's alpha back to 255, so the transparency
  // left by the linear paint doesn't last.
  b.SetState(0);
  EXPECT_EQ(b.Colors.GetColor(4) >> 24, 255u);
}

TEST_F(RoundRectButton, ColourSettersMoveTheSetsEnds) {
  TRoundRectButton b(&window);
  // The single colours are the ends of a set of five stops: the first is stop 0 and the second is
  // stop 4. It works the other way too, as assigning a whole set below updates both single
  // colours.
  b.SetColorDown1(0xFF102030u);
  b.SetColor2(0xFF405060u);
  EXPECT_EQ(b.ColorsDown.GetColor(0), 0xFF102030u);
  EXPECT_EQ(b.Colors.GetColor(4) & 0xFFFFFF, 0x405060u);  // its alpha is the paint's
  TButtonColorCollection set;
  set.AddColors(5);
  for (int i = 0; i < 5; ++i) set.SetColor(i, 0xFF000000u + i);
  b.SetColorsUp(set);
  EXPECT_EQ(b.ColorUp1(), 0xFF000000u);
  EXPECT_EQ(b.ColorUp2(), 0xFF000004u);
}

TEST_F(RoundRectButton, DisabledLooksBlackAndWhiteAndEveryColourComesBack) {
  auto* b = new TRoundRectButton(&window);
  b->resize(120, 40);
  b->SetTypeGradiant(ttgr_Center);
  // Remembered before the button is disabled, because the black and white look replaces colours
  // that have to return when it is enabled again.
  const ARGB down1 = b->ColorDown1(), down2 = b->ColorDown2(), c1 = b->Color1();
  const QStringList sets[] = {b->Colors.ToTexts(), b->ColorsUp.ToTexts(), b->ColorsDown.ToTexts()};
  b->setEnabled(false);
  EXPECT_TRUE(b->BlackandWhite);
  // The body runs from a white centre to a black edge.
  const QImage img = b->Bitmap();
  EXPECT_GT(qGray(img.pixel(60, 20)), 200);
  EXPECT_LT(qGray(img.pixel(3, 20)), 80);
  // Paints each state while the button is disabled. If one of these paints stored its grey colours
  // in the sets, the comparisons after enabling would fail.
  for (int state : {1, 2, 0}) b->SetState(state);
  b->setEnabled(true);
  EXPECT_FALSE(b->BlackandWhite);
  EXPECT_EQ(b->ColorDown1(), down1);
  EXPECT_EQ(b->ColorDown2(), down2);
  EXPECT_EQ(b->Color1(), c1);
  EXPECT_EQ(b->ColorsUp.ToTexts(), sets[1]);
  EXPECT_EQ(b->ColorsDown.ToTexts(), sets[2]);
}

TEST_F(RoundRectButton, OneColourSchemeLeavesTheStoredStateColoursAlone) {
  TRoundRectButton b(&window);
  b.StateChanging = ttsc_unicol_1;
  const QStringList up = b.ColorsUp.ToTexts(), down = b.ColorsDown.ToTexts();
  const ARGB up1 = b.ColorUp1(), down2 = b.ColorDown2();
  // With the one-colour scheme, the hover and down looks have to be worked out during the paint
  // without being written back to the stored colours or the gradient kind.
  for (int state : {1, 2, 0}) b.SetState(state);
  EXPECT_EQ(b.ColorsUp.ToTexts(), up);
  EXPECT_EQ(b.ColorsDown.ToTexts(), down);
  EXPECT_EQ(b.ColorUp1(), up1);
  EXPECT_EQ(b.ColorDown2(), down2);
  EXPECT_EQ(b.TypeGradiant(), ttgr_Linear);
}

TEST_F(RoundRectButton, SwitchShowsItsDownLookAndSecondCaption) {
  auto* b = new TRoundRectButton(&window);
  b->resize(100, 40);
  b->SetCaption("Off");
  b->SetFontSize(10);
  b->Switch = true;
  b->SwitchCaption = true;
  // Just one caption was given, so the list is completed with "Active" as the text for the down
  // position.
  b->SetSwitchState(tss_down);
  EXPECT_EQ(b->CaptionList(), QStringList({"Off", "Active"}));
  EXPECT_EQ(b->Caption(), "Active");
  // Down colours whether the mouse is over it or not: the body is the same.
  b->SetState(1);
  // A pixel near the left edge, clear of the small centred caption, so that it shows the body's
  // colour.
  const QRgb hover = b->Bitmap().pixel(6, 20);
  b->SetState(2);
  EXPECT_EQ(b->Bitmap().pixel(6, 20), hover);
  b->SetSwitchState(tss_up);
  b->SetState(2);
  // With the switch up, state 2 gives another colour here, which proves that the match above
  // wasn't due to a pixel that never changes.
  EXPECT_NE(b->Bitmap().pixel(6, 20), hover);
  // The switch is already up, yet the call isn't ignored: it takes the button from state 2 back to
  // 0.
  b->SetSwitchState(tss_up);
  EXPECT_EQ(b->Caption(), "Off");
  EXPECT_EQ(b->State(), 0);
}

TEST_F(RoundRectButton, MouseMovesThroughHoverAndDown) {
  auto* b = new TRoundRectButton(&window);
  b->setGeometry(10, 10, 120, 40);
  int clicks = 0;
  b->OnClick = [&](TBaseButton&) { ++clicks; };
  // Paints the button so that it has a hit region; without one the moves below would do nothing.
  b->SetState(0);
  ASSERT_TRUE(b->HasHitRegion());
  testing::Move(b, QPointF(60, 20));
  EXPECT_TRUE(b->Hover());
  EXPECT_EQ(b->State(), 1);
  testing::Press(b, QPointF(60, 20));
  EXPECT_EQ(b->State(), 2);
  testing::Release(b, QPointF(60, 20));
  // The pointer is still over the button after the release, so it returns to hover and not to
  // rest.
  EXPECT_EQ(b->State(), 1);
  EXPECT_EQ(clicks, 1);
  // Positions are relative to the button, which is 120 by 40, so this point is well outside it.
  testing::Move(b, QPointF(300, 200));
  EXPECT_FALSE(b->Hover());
  EXPECT_EQ(b->State(), 0);
  b->setEnabled(false);
  testing::Move(b, QPointF(60, 20));
  EXPECT_FALSE(b->Hover());
}

TEST_F(RoundRectButton, UnpaintedButtonIgnoresTheMouse) {
  TRoundRectButton b;  // no parent: nothing is painted
  b.resize(100, 40);
  testing::Move(&b, QPointF(50, 20));
  testing::Press(&b, QPointF(50, 20));
  EXPECT_FALSE(b.HasHitRegion());
  EXPECT_FALSE(b.Hover());
  EXPECT_EQ(b.State(), 0);
}

TEST_F(EllipseButton, HitRegionIsTheEllipse) {
  auto* b = new TCustomEllipseButton(&window);
  b->setGeometry(0, 0, 100, 60);
  // Painted after the size is set, so that the region fits the 100 by 60 ellipse.
  b->SetState(0);
  EXPECT_TRUE(b->HitRegion().contains(QPointF(50, 30)));
  // For (3, 3) the ellipse formula gives (47/50)² + (27/30)², about 1.69. That is above 1, so the
  // point is outside, although it is within the button's rectangle.
  EXPECT_FALSE(b->HitRegion().contains(QPointF(3, 3)));
  testing::Move(b, QPointF(3, 3));
  EXPECT_FALSE(b->Hover());
  EXPECT_EQ(b->Centre(), QPoint(50, 30));
  EXPECT_FLOAT_EQ(b->FontSize(), 20);
  EXPECT_FLOAT_EQ(b->ShadowSize(), 12);
  // The corner outside the ellipse shows the window through it.
  EXPECT_EQ(qAlpha(b->Bitmap().pixel(1, 1)), 0);
}

}  // namespace
}  // namespace vocaris
