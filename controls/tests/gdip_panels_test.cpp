/*
 * Renders the panels and reads pixels back from their bitmaps, next to plain checks on text items,
 * drops, colours and repaint counts. The shared scene switches the light band off so that the
 * pixels read are those of the gradient. Drop placement goes through replaceable random functions,
 * which lets the tests fix the positions or count the calls. Where a test changes colours or the
 * enabled state, it calls RepaintAll before it reads the bitmap.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/gdip_buttons.h"
#include "controls/gdip_panels.h"
#include "controls/tests/control_test_support.h"

namespace vocaris {
namespace {

// Integer mean of the three channels, from 0 for black to 255 for white; alpha is left out.
int Brightness(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

// A lit panel whose body shows plainly: no light band over it.
struct PlainLitPanel {
  QWidget window;
  TLigthPanelGdiP* panel;
  PlainLitPanel(QSize size = QSize(200, 100)) {
    window.resize(400, 300);
    panel = new TLigthPanelGdiP(&window);
    panel->setGeometry(QRect(QPoint(10, 10), size));
    panel->AlphaLight = 0;
    panel->TypeGradiant = ttgr_Linear;
    // At angle 0 the gradient runs from left to right, so stop 0 shows at the left edge and stop 4
    // at the right. The pixel checks rely on this.
    panel->AngleGrad = 0;
  }
};

TEST(GdipPanels, PlainPanelPaintsNothingOfItsOwn) {
  QWidget window;
  auto* panel = new TCustomPanelGDIP(&window);
  panel->AddTextItem(QStringLiteral("texte"), QPointF(2, 2));
  panel->RepaintAll();
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->size(), QSize(120, 120));
  // Either no bitmap was made at all or its centre is fully transparent; both mean the panel
  // painted no background.
  EXPECT_TRUE(panel->BodyBitmap().isNull() || panel->BodyBitmap().pixelColor(60, 60).alpha() == 0);
}

TEST(GdipPanels, DisabledPanelRunsBlackToWhiteAndKeepsItsStops) {
  for (bool ascending : {true, false}) {
    PlainLitPanel p;
    // The grey run follows the brightness of the end stops. Ascending goes from 85 to 192, so
    // black is on the left; descending goes from 85 to 5, so the sides swap.
    p.panel->Colors.SetColor(0, ascending ? 0xFF0000FF : 0xFFFF0000);
    p.panel->Colors.SetColor(4, ascending ? 0xFF87CEEB : 0xFF000010);
    // Saved before disabling, to show that the grey is used for painting and never written into
    // the panel's own stops.
    const ARGB stop0 = p.panel->Colors.GetColor(0), stop4 = p.panel->Colors.GetColor(4);
    p.panel->setEnabled(false);
    p.window.show();
    QCoreApplication::processEvents();
    p.panel->RepaintAll();
    const QImage& body = p.panel->BodyBitmap();
    const int left = Brightness(body.pixel(2, 50)), right = Brightness(body.pixel(197, 50));
    if (ascending) {
      EXPECT_LT(left, 20);
      EXPECT_GT(right, 235);
    } else {
      EXPECT_GT(left, 235);
      EXPECT_LT(right, 20);
    }
    EXPECT_EQ(p.panel->Colors.GetColor(0), stop0);
    EXPECT_EQ(p.panel->Colors.GetColor(4), stop4);
    // Enabled again: its own colours come back.
    p.panel->setEnabled(true);
    QCoreApplication::processEvents();
    p.panel->RepaintAll();
    const QRgb c = p.panel->BodyBitmap().pixel(1, 50);
    // The pixel lies slightly inside the gradient, so it is near stop 0 but need not equal it.
    EXPECT_NEAR(qRed(c), qRed(stop0), 12);
    EXPECT_NEAR(qGreen(c), qGreen(stop0), 12);
    EXPECT_NEAR(qBlue(c), qBlue(stop0), 12);
  }
}

// One drop per grid cell, anywhere in the cell.
TEST(GdipPanels, DropsLieOnTheDensityGrid) {
  // 0 and 31 are the two extremes within a cell of 32, so both corners of the range are tried.
  for (int pick : {0, 31}) {
    PlainLitPanel p;
    // Held below n, so a call with a smaller range still gets a valid answer.
    p.panel->Random = [pick](int n) { return std::min(pick, n - 1); };
    p.panel->RandomUnit = [] { return 0.5; };
    p.window.show();
    p.panel->SetShowDrop(true);
    const auto& drops = p.panel->DropPositions();
    // Cells that would cross the edge are left out: 200 / 32 gives 6 columns and 100 / 32 gives 3
    // rows, so 18 drops.
    ASSERT_EQ(drops.size(), 18u);  // x0 0..160, y0 0..64
    std::vector<QPoint> expected;
    for (int x0 = 0; x0 <= 160; x0 += 32)
      for (int y0 = 0; y0 <= 64; y0 += 32) expected.push_back(QPoint(x0 + pick, y0 + pick));
    // The vectors are compared in order, so the drops must come column by column, top to bottom in
    // each.
    EXPECT_EQ(drops, expected);
    EXPECT_TRUE(p.panel->DropsRendered());
    // A drop shows on the composition at its place.
    bool painted = false;
    const QImage& d = p.panel->DropBitmap();
    for (int x = drops[0].x(); x < drops[0].x() + 16 && !painted; ++x)
      for (int y = drops[0].y(); y < drops[0].y() + 17; ++y)
        if (qAlpha(d.pixel(x, y)) > 0) painted = true;
    EXPECT_TRUE(painted);
  }
}

TEST(GdipPanels, TextChangeKeepsTheDropsWhereTheyAre) {
  PlainLitPanel p;
  p.window.show();
  p.panel->AddTextItem(QStringLiteral("a"), QPointF(5, 5));
  p.panel->SetShowDrop(true);
  const auto before = p.panel->DropPositions();
  int calls = 0;
  // The drops are already placed, so a count above zero would mean that the text change scattered
  // them again.
  p.panel->Random = [&calls](int) { return ++calls % 7; };
  p.panel->SetTextItem(0, QStringLiteral("b"), 0xFFFF0000);
  EXPECT_EQ(p.panel->DropPositions(), before);
  EXPECT_EQ(calls, 0);
  // A new density scatters them again on the next full paint.
  p.panel->SetDropDensity(50);
  p.panel->RepaintAll();
  // With cells of 50, a 200 by 100 panel holds 4 columns and 2 rows.
  EXPECT_EQ(p.panel->DropPositions().size(), 4u * 2u);
}

TEST(GdipPanels, TextItems) {
  PlainLitPanel p;
  p.panel->Colors.SetColor(0, 0xFFFFFFFF);
  p.panel->Colors.SetColor(4, 0xFFFFFFFF);
  p.panel->SetDefaultTextColor(0xFF00FF00);
  p.window.show();
  // Full block characters fill their cells, so a pixel inside the text has the pure text colour
  // instead of a blended edge.
  EXPECT_EQ(p.panel->AddTextItem(QStringLiteral("██"), QPointF(20, 30)), 0);
  EXPECT_EQ(p.panel->TextItem(0).Color, 0xFF00FF00u);
  EXPECT_EQ(p.panel->TextItem(0).Size, -1.0f);
  p.panel->SetTextItem(3, QStringLiteral("x"), 0xFFFF0000);  // past the end: nothing
  ASSERT_EQ(p.panel->TextItemCount(), 1);
  EXPECT_EQ(p.panel->TextItem(0).Text, QStringLiteral("██"));

  p.panel->SetTextItem(0, QStringLiteral("██"), 0xFFFF0000);
  // Read without a RepaintAll, so SetTextItem has to bring the bitmap up to date by itself.
  const QImage& body = p.panel->BodyBitmap();
  // The text stands at its position, in its colour, and nowhere before it.
  EXPECT_EQ(body.pixel(25, 38) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(body.pixel(10, 38) & 0xFFFFFF, 0xFFFFFFu);

  p.panel->SetItemFontSize(32);
  // Measured in the item font at its new size.
  const float wide = p.panel->MeasureTextWidth(QStringLiteral("MMMM"));
  p.panel->SetItemFontSize(16);
  // Doubling the font size should double the width; the tolerance leaves room for rounding of
  // glyph widths.
  EXPECT_NEAR(wide, 2 * p.panel->MeasureTextWidth(QStringLiteral("MMMM")), 3);
}

TEST(GdipPanels, ColourPropertiesAndTheLightBandColours) {
  TLigthPanelGdiP panel;
  // The set keeps its stops; the light band has its own pair.
  EXPECT_EQ(panel.Color2(), 0xFF87CEEBu);
  EXPECT_EQ(panel.LightColor2(), 0xFF00FFFFu);
  EXPECT_EQ(panel.AlphaLight, 150);
  panel.SetColor1(0xFF112233);
  EXPECT_EQ(panel.Colors.GetColor(0), 0xFF112233u);
  // SetColor1 writes to both places, the first stop of the set and the first colour of the light
  // band.
  EXPECT_EQ(panel.LightColor1(), 0xFF112233u);
  TButtonColorCollection set;
  set.AddColors(5);
  for (int i = 0; i < 5; ++i) set.SetColor(i, 0xFF000000u + i);
  panel.SetColors(set);
  EXPECT_EQ(panel.Color1(), 0xFF000000u);
  // Assigning a whole set also refreshes the light band, whose second colour comes from the last
  // stop, index 4 of 5.
  EXPECT_EQ(panel.LightColor2(), 0xFF000004u);
  EXPECT_EQ(panel.Colors.GetColor(2), 0xFF000002u);
}

struct CountingPanel : TCustomLigthPanelGdp {
  using TCustomLigthPanelGdp::TCustomLigthPanelGdp;
  int repaints = 0;
  // Counts the call and then does the real work, so the panel behaves as usual while being
  // watched.
  void RepaintAll() override {
    ++repaints;
    TCustomLigthPanelGdp::RepaintAll();
  }
};

TEST(GdipPanels, UpdateBracketRepaintsOnceAtTheClose) {
  CountingPanel panel;
  panel.AddTextItem(QStringLiteral("a"), QPointF());
  // Adding the item may have repainted already, so counting starts here.
  panel.repaints = 0;
  panel.BeginUpdate();
  panel.SetTextItemText(0, QStringLiteral("b"));
  panel.SetTextItemText(0, QStringLiteral("c"));
  EXPECT_EQ(panel.repaints, 0);
  panel.EndUpdate();
  EXPECT_EQ(panel.repaints, 1);
  EXPECT_EQ(panel.TextItem(0).Text, QStringLiteral("c"));
}

// A painted button on a panel shows the panel's picture around its rounded corners.
TEST(GdipPanels, ButtonOnAPanelTakesItsBackgroundFromThePanel) {
  PlainLitPanel p;
  // Both end stops get the same green, so the expected corner colour does not depend on where the
  // button sits.
  p.panel->Colors.SetColor(0, 0xFF20C040);
  p.panel->Colors.SetColor(4, 0xFF20C040);
  auto* button = new TRoundRectButton(p.panel);
  button->setGeometry(40, 20, 80, 40);
  p.window.show();
  QCoreApplication::processEvents();
  p.panel->RepaintAll();
  const QImage face = button->Bitmap();
  ASSERT_FALSE(face.isNull());
  // The corner pixel lies outside the rounded outline, so it must show the panel's green and not
  // the button's face. The mask drops the alpha byte.
  EXPECT_EQ(face.pixel(0, 0) & 0xFFFFFF, 0x20C040u);
}

}  // namespace
}  // namespace vocaris
