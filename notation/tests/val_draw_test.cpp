#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "notation/note_values.h"
#include "notation/val_draw.h"
#include "notation/tests/notation_test_support.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::InkBox;
using testing::InkCount;
using testing::IsInk;
using testing::MessageLog;

TValDraw* Glyph(QWidget* owner, float d, bool rest, int size, bool tie = false, uint8_t stem = 0, int line = 100) {
  return new TValDraw(owner, d, rest, static_cast<uint16_t>(size), 10, line, tie, stem, false, Qt::white, Qt::black);
}

TEST(ValDraw, QuarterNoteLayout) {
  MessageLog owner;
  TValDraw* q = Glyph(&owner, 384, false, 9, false, 0, 100);
  const TGlyphLayout& l = q->Layout();
  EXPECT_EQ(l.HeadWidth, 10);
  EXPECT_EQ(l.Margin, 1);
  EXPECT_EQ(l.StemBottom - l.StemTop + 9 / 6, 30);  // the stem L = 29, to the head centre
  EXPECT_EQ(l.HeadCentreY, 30);
  EXPECT_EQ(q->y(), 70);
  EXPECT_EQ(l.StemX, 12);
  EXPECT_EQ(l.StemPen, 1);
  EXPECT_EQ(q->width(), 19);
  EXPECT_EQ(q->height(), 35);
  EXPECT_TRUE(q->isHidden());
  // Head and stem are where the layout says.
  const QImage& image = q->NormalImage();
  EXPECT_TRUE(IsInk(image, 1 + 5, 30));
  EXPECT_TRUE(IsInk(image, 12, 10));
  EXPECT_FALSE(IsInk(image, 4, 10));

  // Rendering again keeps place and size.
  const QRect before = q->geometry();
  q->GlyphColor = Qt::darkBlue;
  q->Render();
  EXPECT_EQ(q->geometry(), before);

  // A tied quarter: a left pad of round(1.7 S) + 1 and its arc left of the head.
  TValDraw* tied = Glyph(&owner, 384, false, 9, true);
  EXPECT_EQ(tied->Layout().Margin, 15 + 1);
  const QRect arc = InkBox(tied->NormalImage(), QRect(0, 0, 15, tied->height()));
  EXPECT_FALSE(arc.isNull());
  EXPECT_LE(arc.right(), 16);
}

TEST(ValDraw, FlagsDotsTripletMarksAndRests) {
  MessageLog owner;
  struct Case {
    float d;
    int flags, dots;
    bool tuplet, stem;
  } cases[] = {
      {128, 1, 0, true, true},   {144, 2, 1, false, true}, {336, 1, 2, false, true},
      {1536, 0, 0, false, false}, {1024, 0, 0, true, false}, {48, 3, 0, false, true},
  };
  for (const Case& c : cases) {
    TValDraw* g = Glyph(&owner, c.d, false, 12);
    EXPECT_EQ(g->Flags, c.flags) << c.d;
    EXPECT_EQ(g->Dots, c.dots) << c.d;
    EXPECT_EQ(g->Tuplet, c.tuplet) << c.d;
    const TGlyphLayout& l = g->Layout();
    // A stem column above the head for stemmed values, none for whole notes.
    EXPECT_EQ(InkCount(g->NormalImage(), QRect(l.StemX, l.StemTop + 2, 1, 8)) > 4, c.stem) << c.d;
    if (c.flags > 0) {  // the flag hangs right of the stem top
      EXPECT_GT(InkCount(g->NormalImage(), QRect(l.StemX + 2, l.StemTop, g->width() - l.StemX - 2, 3 * 12)), 10)
          << c.d;
    }
    if (c.dots > 0) {
      EXPECT_TRUE(IsInk(g->NormalImage(), l.DotX + l.DotDiameter / 2, l.DotBottom - l.DotDiameter / 2)) << c.d;
    }
    if (c.tuplet && !c.stem) {  // a whole note's "3" under the head
      EXPECT_GT(InkCount(g->NormalImage(), QRect(0, l.HeadCentreY + 7, g->width(), g->height())), 6) << c.d;
    }
    if (c.tuplet && c.stem) {  // else over the stem
      EXPECT_GT(InkCount(g->NormalImage(), QRect(0, 0, g->width(), l.StemTop)), 6) << c.d;
    }
  }
  // Stem down: the flags hang mirrored from the stem's bottom, the "3" under it.
  TValDraw* down = Glyph(&owner, 128, false, 12, false, 1);
  const TGlyphLayout& l = down->Layout();
  EXPECT_EQ(l.StemX, l.Margin);
  EXPECT_GT(InkCount(down->NormalImage(), QRect(l.StemX + 2, l.StemBottom - 30, 20, 30)), 10);
  EXPECT_GT(InkCount(down->NormalImage(), QRect(0, l.StemBottom + 1, down->width(), 14)), 6);
  EXPECT_EQ(InkCount(down->NormalImage(), QRect(0, 0, down->width(), l.HeadCentreY - 12 / 2 - 1)), 0);

  // A half-note triplet has a hollow head at every size; its rest is a half rest.
  for (int s : {5, 9, 12, 15, 16, 20}) {
    TValDraw* h = Glyph(&owner, 512, false, s);
    const TGlyphLayout& hl = h->Layout();
    EXPECT_FALSE(IsInk(h->NormalImage(), hl.Margin + hl.HeadWidth / 2, hl.HeadCentreY)) << s;
    TValDraw* b = Glyph(&owner, 384, false, s);
    EXPECT_TRUE(IsInk(b->NormalImage(), b->Layout().Margin + b->Layout().HeadWidth / 2, b->Layout().HeadCentreY)) << s;
  }
  // Rests: a dotted quarter rest is round(1.5g) + g wide; double-dotted,
  // round(1.5g) + round(1.2g) and the room its second dot needs.
  EXPECT_EQ(Glyph(&owner, 576, true, 10)->width(), 15 + 10);
  EXPECT_EQ(Glyph(&owner, 672, true, 10)->width(), 15 + 12 + 2);
  // The half rest sits on its line, the whole rest hangs from it.
  TValDraw* half = Glyph(&owner, 768, true, 10, false, 0, 100);
  TValDraw* whole = Glyph(&owner, 1536, true, 10, false, 0, 100);
  EXPECT_EQ(whole->y(), 100);
  EXPECT_TRUE(IsInk(whole->NormalImage(), 1 + 5 + 3, 2));
  EXPECT_LT(half->y(), 100);
  EXPECT_TRUE(IsInk(half->NormalImage(), 4 + 1 + 3, 100 - half->y() - 2));
  // Eighth to 128th rests: one hook per flag.
  for (float d : {192.f, 96.f, 48.f, 24.f, 12.f}) {
    TValDraw* r = Glyph(&owner, d, true, 12);
    EXPECT_GT(InkCount(r->NormalImage(), r->NormalImage().rect()), 20 * r->Flags) << d;
  }
}

// Every dot of a dotted or double-dotted rest is drawn whole, inside the
// glyph, apart from the rest and from the other dot, at every size.
TEST(ValDraw, EveryDotOfADottedRestIsDrawnWhole) {
  MessageLog owner;
  const struct {
    float d;
    int dots;
  } cases[] = {{2304, 1}, {1152, 1}, {576, 1}, {288, 1}, {144, 1},
               {2688, 2}, {1344, 2}, {672, 2}, {336, 2}, {168, 2}, {84, 2}};
  for (int size : {6, 9, 12, 16, 20}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "duration " << c.d << " size " << size);
      TValDraw* r = Glyph(&owner, c.d, true, size);
      const TGlyphLayout& l = r->Layout();
      ASSERT_EQ(l.Dots, c.dots);
      const QImage& image = r->NormalImage();
      int previousRight = -1;
      for (int k = 0; k < l.Dots; ++k) {
        const int left = l.DotX + k * l.DotSpacing;
        const QRect dot(left, l.DotBottom - l.DotDiameter, l.DotDiameter, l.DotDiameter);
        EXPECT_TRUE(image.rect().contains(dot)) << "dot " << k;
        EXPECT_TRUE(IsInk(image, dot.center().x(), dot.center().y())) << "dot " << k;
        EXPECT_GT(left, previousRight + 1) << "dot " << k;  // a gap between the dots
        previousRight = dot.right();
      }
    }
  }
}

// Flags are drawn with weight, never as hairlines: right of the stem, every
// flag brings solid ink, and more solid ink than grey antialiasing.
TEST(ValDraw, FlagsHaveWeightAtEverySize) {
  MessageLog owner;
  for (int size : {6, 9, 12, 16, 20}) {
    for (const float d : {192.f, 96.f, 48.f}) {
      SCOPED_TRACE(::testing::Message() << "duration " << d << " size " << size);
      TValDraw* g = Glyph(&owner, d, false, size);
      const TGlyphLayout& l = g->Layout();
      const QImage& image = g->NormalImage();
      int solid = 0, grey = 0;
      for (int y = l.StemTop; y < std::min(image.height(), l.HeadCentreY - size / 2); ++y)
        for (int x = l.StemX + 2; x < image.width(); ++x) {
          const int level = qGray(image.pixel(x, y));
          if (level < 128) ++solid;
          else if (level < 240) ++grey;
        }
      EXPECT_GE(solid, g->Flags * size * size / 4);
      EXPECT_GT(solid, grey);
    }
  }
}

TEST(ValDraw, PointingSelectingAndMessages) {
  MessageLog owner;
  TValDraw* g = Glyph(&owner, 192, false, 12);
  g->Tag = 7;
  g->setVisible(true);
  const QPoint head(g->Layout().Margin + g->Layout().HeadWidth / 2, g->Layout().HeadCentreY);
  testing::Move(g, 3, 3);
  testing::Move(g, 4, 3);
  ASSERT_EQ(owner.Of(MsgValDrawHover).size(), 2u);
  EXPECT_EQ(owner.Of(MsgValDrawHover)[0].w, 7u);
  testing::SendMouse(g, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, 3, 3);
  ASSERT_EQ(owner.Of(MsgValDrawClick).size(), 1u);
  EXPECT_EQ(owner.Of(MsgValDrawClick)[0].w, 7u);
  EXPECT_EQ(owner.Of(MsgValDrawClick)[0].l, 1);

  EXPECT_EQ(g->PointedImage().pixelColor(head).rgb(), QColor(0, 0, 128).rgb());
  EXPECT_EQ(g->SelectedImage().pixelColor(head).rgb(), QColor(0, 255, 0).rgb());
  g->ShowPointed();
  EXPECT_EQ(&g->ShownImage(), &g->PointedImage());
  g->Repaint();
  EXPECT_EQ(&g->ShownImage(), &g->NormalImage());
  g->Select();
  g->Repaint();
  EXPECT_EQ(&g->ShownImage(), &g->SelectedImage());
  g->Unselect();
  EXPECT_EQ(&g->ShownImage(), &g->NormalImage());
}

// The ink of a glyph in its owner's coordinates, leaving out the rows above
// `fromRow` of its image.
QRect InkInOwner(const TValDraw* g, int fromRow = 0) {
  const QImage& image = g->NormalImage();
  return InkBox(image, QRect(0, fromRow, image.width(), image.height() - fromRow)).translated(g->x(), g->y());
}

// A triplet value is drawn as its plain value is, at the same height, with
// its "3" on the stem's side (above a stem up, below a stem down; above a
// rest), clear of the glyph.
TEST(ValDraw, TripletsSitWhereThePlainValuesSit) {
  MessageLog owner;
  struct Case {
    float triplet, plain;
  };
  const Case cases[] = {{1024, 1536}, {512, 768}, {256, 384}, {128, 192}, {64, 96}};
  for (const int size : {10, 14, 20}) {
    for (const Case& c : cases) {
      // Rests: the glyph under the band is the plain rest, where it stands.
      const TValDraw* rest = Glyph(&owner, c.triplet, true, size);
      const TValDraw* plainRest = Glyph(&owner, c.plain, true, size);
      const int band = static_cast<int>(std::lround(1.3 * size));
      const QRect r = InkInOwner(rest, band + 1);
      const QRect pr = InkInOwner(plainRest);
      EXPECT_NEAR(r.top(), pr.top(), 1) << size << " rest " << c.triplet;
      EXPECT_NEAR(r.bottom(), pr.bottom(), 1) << size << " rest " << c.triplet;
      EXPECT_GT(InkCount(rest->NormalImage(), QRect(0, 0, rest->width(), band)), 3) << size << " rest " << c.triplet;
      if (IsWholeLike(c.plain)) continue;
      for (const uint8_t stem : {uint8_t{0}, uint8_t{1}}) {
        const TValDraw* note = Glyph(&owner, c.triplet, false, size, false, stem);
        const TValDraw* plain = Glyph(&owner, c.plain, false, size, false, stem);
        EXPECT_EQ(note->y() + note->Layout().HeadCentreY, plain->y() + plain->Layout().HeadCentreY);
        const QRect n = InkInOwner(note);
        const QRect p = InkInOwner(plain);
        const std::string what = std::to_string(size) + (stem == 1 ? " down " : " up ") + std::to_string(c.triplet);
        if (stem == 0) {
          EXPECT_LT(n.top(), p.top() - size / 3) << what;  // the "3" over the stem
          EXPECT_NEAR(n.bottom(), p.bottom(), 1) << what;
        } else {
          EXPECT_NEAR(n.top(), p.top(), 1) << what;
          EXPECT_GT(n.bottom(), p.bottom() + size / 3) << what;  // the "3" under the stem
        }
      }
    }
  }
}

// Every dot of a dotted or double-dotted value is drawn whole inside its
// glyph, flagged values with the stem up included.
TEST(ValDraw, DotsAreWhole) {
  MessageLog owner;
  for (const int size : {10, 14, 20})
    for (const float d : {576.0f, 288.0f, 144.0f, 672.0f, 336.0f, 168.0f})
      for (const uint8_t stem : {uint8_t{0}, uint8_t{1}}) {
        const TValDraw* g = Glyph(&owner, d, false, size, false, stem);
        const TGlyphLayout& l = g->Layout();
        const int last = l.DotX + (l.Dots - 1) * l.DotSpacing;
        EXPECT_LE(last + l.DotDiameter, g->width()) << size << " " << d;
        const QRect dot(last, l.DotBottom - l.DotDiameter, l.DotDiameter, l.DotDiameter);
        EXPECT_GE(InkCount(g->NormalImage(), dot), l.DotDiameter * l.DotDiameter / 3) << size << " " << d;
      }
}

// A palette of every value as a note and as a rest, for a person to look at.
TEST(ValDraw, PaletteScreenshot) {
  QWidget owner;
  const float values[] = {1536, 768, 384, 192, 96, 48, 24, 12, 1152, 576, 288, 144, 672, 336, 1024, 512, 256, 128, 64};
  QImage sheet(1040, 230, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 10;
  for (float d : values) {
    TValDraw* note = Glyph(&owner, d, false, 14, false, 0, 80);
    TValDraw* rest = Glyph(&owner, d, true, 14, false, 0, 175);
    p.drawImage(x, note->y(), note->NormalImage());
    p.drawImage(x + (note->x() - 10), rest->y(), rest->NormalImage());
    x += std::max(note->width(), rest->width()) + 14;
  }
  p.fillRect(QRect(0, 80, sheet.width(), 1), QColor(180, 180, 180));
  p.fillRect(QRect(0, 175, sheet.width(), 1), QColor(180, 180, 180));
  p.end();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  sheet.save(::vocaris::testing::ScreenshotFolder() + "/note_value_glyphs.png");
  EXPECT_GT(InkCount(sheet, sheet.rect()), 2000);
}

}  // namespace
}  // namespace vocaris
