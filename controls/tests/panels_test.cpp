/*
 * Checks the gradient panels, the buttons' symbol list, the group box, the radio group and the
 * component that paints a gradient under a form. Colours are tested in two ways:
 * GetBackgroundColorAt samples a panel's background without showing it, and grab renders a widget
 * into an image whose pixels are read. Gradient samples are compared with a tolerance, flat
 * colours exactly. Panel colours come in two forms, TColor with blue in the high byte and ARGB
 * with alpha on top, and the setters are expected to keep both in step.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRadioButton>

#include "controls/degrad_form.h"
#include "controls/gdip_buttons.h"
#include "controls/panels.h"
#include "controls/tests/control_test_support.h"

namespace vocaris {
namespace {

// Colours within a few steps of each other (gradients are sampled, not exact).
::testing::AssertionResult Near(QColor a, QColor b, int tolerance = 6) {
  if (std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
      std::abs(a.blue() - b.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.name().toStdString() << " is not near " << b.name().toStdString();
}

QColor At(TCustomPanel32& p, int x, int y) { return ToQColor(p.GetBackgroundColorAt(x, y)); }

TEST(Panel32, NewPanelIsTurquoiseToBlackInsideAFifteenPixelBevel) {
  TPanel32 panel;
  EXPECT_EQ(panel.size(), QSize(350, 350));
  // The same turquoise in both notations: 0xD1CE00 is blue D1, green CE, red 00, which as opaque
  // ARGB reads 0xFF00CED1.
  EXPECT_EQ(panel.Color1(), 0xD1CE00);
  EXPECT_EQ(panel.GPColor1(), 0xFF00CED1u);
  EXPECT_EQ(panel.GPColor2(), 0xFF000000u);
  EXPECT_EQ(panel.ColorBorder(), 0xD1CE00);
  EXPECT_EQ(panel.Border(), 15);
  EXPECT_EQ(panel.SemiTransparentPerCent(), 100);
  EXPECT_EQ(panel.BevelType(), btLeft1);
  // A border of 15 on each side leaves 350 - 30 = 320.
  EXPECT_EQ(panel.GradientRect(), QRect(15, 15, 320, 320));
  const QColor turquoise(0x00, 0xCE, 0xD1);
  // 45 degrees: from the top-left corner of the gradient to the bottom-right.
  EXPECT_TRUE(Near(At(panel, 16, 16), turquoise, 10));
  EXPECT_TRUE(Near(At(panel, 333, 333), Qt::black, 10));
  // The centre lies halfway to black, so each channel is about half of its value in the turquoise.
  EXPECT_TRUE(Near(At(panel, 175, 175), QColor(0, 0x67, 0x68), 10));
  // btLeft1: the bevel runs from the border colour outside to Color2 inside.
  EXPECT_TRUE(Near(At(panel, 0, 175), turquoise, 20));
  EXPECT_TRUE(Near(At(panel, 14, 175), Qt::black, 25));
}

TEST(Panel32, BorderColourFollowsColor1OnlyWhileTheyAreEqual) {
  TPanel32 panel;
  // A new panel has equal border and main colours, so the border follows here. After
  // SetColorBorder makes them differ, the next SetColor1 must leave it alone.
  panel.SetColor1(clRed);
  EXPECT_EQ(panel.ColorBorder(), clRed);
  EXPECT_EQ(panel.GPColorBorder(), 0xFFFF0000u);
  panel.SetColorBorder(clBlue);
  panel.SetColor1(clLime);
  EXPECT_EQ(panel.ColorBorder(), clBlue);
  EXPECT_EQ(panel.GPColor1(), 0xFF00FF00u);
}

TEST(Panel32, AlphaAndTransparencyFollowEachOther) {
  TPanel32 panel;
  panel.SetGradientAlpha(128);
  // 128 of 255 is 50.2%, shown as 50. The other way, 10% of 255 is 25.5 and becomes 26.
  EXPECT_EQ(panel.SemiTransparentPerCent(), 50);
  EXPECT_EQ(panel.GPColor1() >> 24, 128u);
  EXPECT_EQ(panel.GPColor2() >> 24, 128u);
  panel.SetSemiTransparentPerCent(10);
  EXPECT_EQ(panel.GradientAlpha(), 26);
  EXPECT_EQ(panel.GPColor2() >> 24, 26u);
  // A colour setter gives full alpha back.
  panel.SetColor1(clRed);
  EXPECT_EQ(panel.GPColor1() >> 24, 255u);
}

TEST(Panel32, WithoutGradientBothKindsArePlainColor1) {
  for (TGradientType type : {gtLateral, GtCenter}) {
    TPanel32 panel;
    panel.resize(120, 80);
    panel.SetGradientType(type);
    panel.SetColor1(0x4080C0);
    panel.SetShowGradient(false);
    // The three points lie inside the 15-pixel bevel of the 120 x 80 panel, and being a flat fill
    // they must match exactly for both gradient kinds.
    for (QPoint p : {QPoint(16, 16), QPoint(60, 40), QPoint(100, 60)})
      EXPECT_EQ(panel.GetBackgroundColorAt(p.x(), p.y()), 0x4080C0) << type << " at " << p.x();
  }
}

TEST(Panel32, CentreGradientRunsFromTheEdgeColourToTheCentreColour) {
  TPanel32 panel;
  panel.resize(200, 200);
  panel.SetBevelOn(false);
  panel.SetGradientType(GtCenter);
  panel.SetColor1(clRed);
  panel.SetColor2(clWhite);
  // In this kind Color1 belongs to the edge and Color2 to the centre. With the bevel off, the
  // gradient reaches the panel's outer pixels.
  EXPECT_TRUE(Near(At(panel, 100, 100), Qt::white, 8));
  EXPECT_TRUE(Near(At(panel, 1, 1), Qt::red, 12));
}

TEST(Panel32, BorderAndBevelShapeTheGradientRectangle) {
  TPanel32 panel;
  panel.resize(100, 60);
  panel.SetBorder(6);
  EXPECT_EQ(panel.GradientRect(), QRect(6, 6, 88, 48));
  // Entry 2 is the right side: its outer edge runs the full height at x = 100, its inner edge at
  // 94 is 6 shorter at both ends, so neighbouring sides meet on the diagonal.
  EXPECT_EQ(panel.BevelPolygons()[2], QPolygon({QPoint(100, 0), QPoint(94, 6), QPoint(94, 54), QPoint(100, 60)}));
  panel.SetBevelOn(false);
  EXPECT_EQ(panel.GradientRect(), QRect(0, 0, 100, 60));
  // Switching the bevel off must not forget the border: 6 is back without being set again.
  panel.SetBevelOn(true);
  EXPECT_EQ(panel.GradientRect(), QRect(6, 6, 88, 48));
}

TEST(Panel32, PaintDrawsTheBackgroundThenTheOwnersDrawing) {
  TPanel32 panel;
  panel.resize(60, 40);
  panel.SetColor1(clBlue);
  panel.SetShowGradient(false);
  int painted = 0;
  panel.OnPaintBuffer = [&](TCustomPanel32& sender, QPainter& g) {
    EXPECT_EQ(&sender, &panel);
    ++painted;
    g.fillRect(QRect(30, 20, 4, 4), Qt::red);
  };
  const QImage shot = panel.grab().toImage();
  EXPECT_EQ(painted, 1);
  // Both points are inside the border of 15, the first outside the red square and the second
  // within it, which shows that the owner's drawing lands on top.
  EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shot.pixel(31, 21)), QColor(Qt::red));
}

TEST(PreBaseButton, SymbolsKeepTheirAttributesWhenOneIsDeleted) {
  TRoundRectButton b;
  std::vector<int> drawn;
  // Each symbol gets a procedure that records its own number, so the test can tell whose procedure
  // ended up at which index.
  auto proc = [&](int id) {
    return [&drawn, id](int, int, int, int, int, ARGB, QPainter&) { drawn.push_back(id); };
  };
  b.AddSymbol(1, 2, 3, 4, 5, 0xFF000001u, true, proc(0));
  b.AddSymbol(10, 20, 30, 40, 50, 0xFF000002u, true, proc(1));
  EXPECT_EQ(b.AddSymbol(11, 21, 31, 41, 51, 0xFF000003u, false, proc(2)), 2);
  b.DeleteSymbol(1);
  // Indexes outside the list, 7 and -1, must be ignored without changing the count.
  b.DeleteSymbol(7);
  b.UpdateSymbol(-1, 0, 0, 0, 0, 0, 0, true);
  ASSERT_EQ(b.SymbolCount(), 2);
  // After the deletion the third symbol moves to index 1, and its position, size, parameter,
  // colour, visibility and procedure all have to move with it.
  const TSymbol& s = b.Symbol(1);
  EXPECT_EQ(std::tie(s.X, s.Y, s.Width, s.Height, s.Param), std::make_tuple(11, 21, 31, 41, 51));
  EXPECT_EQ(s.Color, 0xFF000003u);
  EXPECT_FALSE(s.Visible);
  QImage img(10, 10, QImage::Format_ARGB32);
  QPainter g(&img);
  s.Proc(0, 0, 0, 0, 0, 0, g);
  EXPECT_EQ(drawn, std::vector<int>{2});
}

// ---- group box and radio group

TEST(GroupBox32, CaptionFontSetsTheLabelHeightFromItsSize) {
  TCustomGroupBox32 group;
  EXPECT_EQ(group.size(), QSize(200, 150));
  EXPECT_EQ(group.Border(), 5);
  EXPECT_EQ(group.Color1(), clYellow);
  // The label height is one and a half times the size in points: 15 gives 22 and 24 gives 36.
  // Points are the font height x 72 / 96.
  EXPECT_EQ(group.CaptionLabel()->height(), 22);  // height 20 is 15 points
  TParamFont f;
  f.Height = 32;  // 24 points
  f.Color = clRed;
  group.SetCaptionFont(f);
  EXPECT_EQ(group.CaptionLabel()->height(), 36);
  EXPECT_EQ(group.CaptionLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
  TParamFont keep;  // height 0, colour -1: both kept
  group.SetCaptionFont(keep);
  EXPECT_EQ(group.CaptionLabel()->height(), 36);
  EXPECT_EQ(group.CaptionLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The label keeps the border of 5 on both sides: 200 - 10 = 190.
  EXPECT_EQ(group.CaptionLabel()->geometry(), QRect(5, 5, 190, 36));
}

TEST(RadioGroup32, ColumnsAndItemIndexAreClamped) {
  TRadioGroup32 group;
  // Without buttons there is nothing to select, so the index stays at -1 and is not remembered for
  // later items.
  group.SetItemIndex(2);
  EXPECT_EQ(group.ItemIndex(), -1);  // no button: unchanged
  group.SetItems({"a", "b", "c"});
  struct Case {
    // Too high an index selects the last button, a negative one none. The -5 row follows a
    // selection on purpose: Qt does not let setChecked(false) clear the checked button of an
    // exclusive group, so clearing needs its own handling.
    int set, expected;
  } cases[] = {{7, 2}, {-5, -1}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    group.SetItemIndex(c.set);
    EXPECT_EQ(group.ItemIndex(), c.expected) << c.set;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(group.Button(i)->isChecked(), i == c.expected);
  }
  group.SetColumns(0);
  EXPECT_EQ(group.Columns(), 1);
  group.SetColumns(25);
  EXPECT_EQ(group.Columns(), 20);
}

TEST(RadioGroup32, ItemsMakeTheButtonsAndClearingRemovesThem) {
  TRadioGroup32 group;
  group.SetItems({"un", "deux", "trois"});
  ASSERT_EQ(group.ButtonCount(), 3);
  EXPECT_EQ(group.Button(2)->text(), "trois");
  group.SetItems({"one", "two"});
  ASSERT_EQ(group.ButtonCount(), 2);
  EXPECT_EQ(group.Button(0)->text(), "one");
  group.SetItems({});
  EXPECT_EQ(group.ButtonCount(), 0);
}

TEST(RadioGroup32, FewerItemsThanTheCheckedIndexKeepAValidIndex) {
  TRadioGroup32 group;
  group.SetItems({"a", "b", "c", "d"});
  group.SetItemIndex(3);
  // The former index 3 no longer exists, so the last remaining button takes over and the index and
  // the checked button stay in agreement.
  group.SetItems({"a", "b"});
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_TRUE(group.Button(1)->isChecked());
}

TEST(RadioGroup32, ButtonsFillColumnByColumn) {
  TRadioGroup32 group;
  group.resize(300, 150);
  group.SetItems({"a", "b", "c", "d", "e"});
  group.SetColumns(2);
  // rows 3; k = 5 div 3 + 1 = 2; column 4 + 145; rows (150 - 22 - 10) div 3 = 39; top 7 + 22 + 5.
  const int colWidth = 149, rowHeight = 39, top0 = 34;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(group.Button(i)->pos(), QPoint((i / 3) * colWidth + 15, (i % 3) * rowHeight + top0)) << i;
}

TEST(RadioGroup32, OnlyAClickOnARadioButtonRaisesOnClick) {
  testing::TTestWindow window;
  auto* group = new TRadioGroup32(&window);
  group->SetItems({"a", "b", "c"});
  int clicks = 0;
  group->OnClick = [&](TCustomPanel32&) { ++clicks; };
  // Selecting from code must stay silent, otherwise a program that sets the index would trigger
  // its own click handler.
  group->SetItemIndex(1);
  EXPECT_EQ(clicks, 0);
  testing::Click(group, QPointF(190, 140));  // the panel itself
  EXPECT_EQ(clicks, 0);
  group->Button(2)->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(group->ItemIndex(), 2);
  group->Button(2)->click();  // clicking the checked one keeps it checked
  EXPECT_TRUE(group->Button(2)->isChecked());
  EXPECT_FALSE(group->Button(1)->isChecked());
}

// ---- gradient form

class PaintingForm : public QWidget {
public:
  int paints = 0;
  bool draws = true;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    if (!draws) return;
    QPainter g(this);
    g.fillRect(QRect(40, 40, 10, 10), Qt::red);
  }
};

TEST(DegradForm, GradientUnderTheFormsOwnPainting) {
  PaintingForm form;
  form.resize(200, 100);
  auto* gradient = new TDegradForm(&form);
  gradient->SetColor1(clLime);
  gradient->SetColor2(clWhite);
  gradient->SetGradientAngle(45);
  int parentPaints = 0;
  gradient->ParentOnPaint = [&](QObject* sender, QPainter&) {
    EXPECT_EQ(sender, gradient);
    ++parentPaints;
  };
  QImage shot = form.grab().toImage();
  EXPECT_TRUE(Near(shot.pixel(0, 0), Qt::green, 8));
  EXPECT_TRUE(Near(shot.pixel(199, 99), Qt::white, 8));
  // The form's red square is still visible, so the gradient is painted first and the form's own
  // paintEvent runs after it.
  EXPECT_EQ(QColor(shot.pixel(45, 45)), QColor(Qt::red));
  EXPECT_EQ(form.paints, 1);
  EXPECT_EQ(parentPaints, 1);
  // A new angle repaints with it: 0 degrees runs left to right only.
  gradient->SetGradientAngle(0);
  shot = form.grab().toImage();
  // The bottom-left and top-right corners tell the angles apart: at 0 degrees they have the pure
  // end colours, at 45 a mixture.
  EXPECT_TRUE(Near(shot.pixel(0, 99), Qt::green, 8));
  EXPECT_TRUE(Near(shot.pixel(199, 0), Qt::white, 8));
  EXPECT_EQ(parentPaints, 2);
  // Gone with its component, the form paints alone again.
  delete gradient;
  form.draws = false;
  // With its own painting off and a blue background filled by Qt, a remaining gradient would show
  // as green in the corner.
  form.setAutoFillBackground(true);
  QPalette pal = form.palette();
  pal.setColor(QPalette::Window, Qt::blue);
  form.setPalette(pal);
  shot = form.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::blue));
}

TEST(DegradForm, FormWithoutPaintingOfItsOwnGetsTheGradient) {
  // A plain QWidget draws nothing itself, so both corners have to come from the component, whose
  // default angle runs from top left to bottom right.
  QWidget form;
  form.resize(100, 100);
  auto* gradient = new TDegradForm(&form);
  gradient->SetColor1(clBlue);
  gradient->SetColor2(clRed);
  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(Near(shot.pixel(0, 0), Qt::blue, 8));
  EXPECT_TRUE(Near(shot.pixel(99, 99), Qt::red, 8));
}

}  // namespace
}  // namespace vocaris
