#include <gtest/gtest.h>

#include <QDir>

#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "notation/tests/notation_test_support.h"
#include "notation/tests/test_batuca.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::TestBatuca;

void SaveScreenshot(const QImage& image, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  image.save(::vocaris::testing::ScreenshotFolder() + "/" + name);
}

// Two bars of 4/4: a dotted quarter and an eighth, a triplet of eighths, a
// dotted quarter tied over the bar line, then eighths, four sixteenths, a
// dotted eighth with its sixteenth and a quarter rest.
void WriteFourFour(TestBatuca& c) {
  c.Begin(4, 4);
  for (float d : {576.f, 192.f, 128.f, 128.f, 128.f, 576.f, 192.f, 96.f, 96.f, 96.f, 96.f, 288.f, 96.f})
    c.Write(d);
  c.Write(384, true);
  c.MakeBeams();
  c.Relayout();
  c.End();
}

void WriteSixEight(TestBatuca& c) {
  c.Begin(6, 8);
  for (float d : {288.f, 96.f, 192.f, 96.f, 96.f, 96.f, 96.f, 384.f, 64.f, 64.f, 64.f, 192.f, 576.f}) c.Write(d);
  c.MakeBeams();
  c.Relayout();
  c.End();
}

using testing::InkCount;
using testing::IsInk;

// The pixels that make the rhythm readable: every head on its line, every
// beam level over its stems, ties, the tuplet number, bar lines, and the
// time signature.
void CheckWrittenRhythm(const TestBatuca& c) {
  const QImage& image = c.Surface;
  for (int k = 1; k < c.Counter; ++k) {
    const TSignG* s = c.Signs[static_cast<size_t>(k)];
    const TGlyphLayout& l = s->Layout();
    if (s->Rest) {
      EXPECT_GT(InkCount(image, s->geometry()), 10) << "rest " << k;
      continue;
    }
    const int headX = s->Left() + l.Margin + l.HeadWidth / 2;
    EXPECT_TRUE(IsInk(image, headX, s->Baseline)) << "head " << k;
    EXPECT_TRUE(IsInk(image, headX, s->Baseline - c.Size / 3)) << "head " << k;
    // The stem, from the head up to its end.
    EXPECT_TRUE(IsInk(image, s->StemXCanvas, (s->Baseline + s->StemEndY) / 2)) << "stem " << k;
    if (s->DotCount > 0) {
      EXPECT_TRUE(IsInk(image, s->Left() + l.DotX + l.DotDiameter / 2, s->Top() + l.DotBottom - l.DotDiameter / 2))
          << "dot " << k;
    }
  }
  for (const TBeam* b : c.Beams) {
    // The first level joins the first and the last beamable stem.
    const TSignG* f = b->Members[static_cast<size_t>(b->FirstBeamable)];
    const TSignG* l = b->Members[static_cast<size_t>(b->LastBeamable)];
    const int mx = (f->StemXCanvas + l->StemXCanvas) / 2;
    const int my = (f->StemEndY + l->StemEndY) / 2 + b->Thickness / 2;
    EXPECT_TRUE(IsInk(image, mx, my)) << "beam at " << mx;
  }
  for (int k = 1; k < c.Counter; ++k) {
    const TSignG* s = c.Signs[static_cast<size_t>(k)];
    if (s->Tie != nullptr) {
      const TTie* t = s->Tie;
      EXPECT_GT(InkCount(image, QRect(t->Left() + t->width() / 2 - 1, t->Top(), 3, t->height())), 2) << "tie " << k;
    }
    if (s->IsLastOfTriolet()) {
      const TTriolet* b = s->Triolet;
      EXPECT_GT(InkCount(image, QRect(b->Left() + b->NumberPos.x() - c.Size / 2, b->Top(), c.Size, b->height())), 8)
          << "tuplet number";
    }
  }
  for (const TBarG* bar : c.Bars)
    if (bar != nullptr && bar->BarLineKind != 0) {
      EXPECT_EQ(InkCount(image, QRect(bar->Left(), bar->Top() + c.Size / 2, bar->width(), 1)) > 0, true)
          << "bar line " << bar->Number;
    }
  // The time signature's figures over the first staff space and below.
  EXPECT_GT(InkCount(image, c.Fractions.front()->geometry()), 50);
}

TEST(RhythmCanvas, TwoBarsInFourFour) {
  TestBatuca c(1000, 150, 12);
  c.SpacingBase = 96;
  WriteFourFour(c);
  c.Redraw();
  CheckWrittenRhythm(c);
  // What was written: the tie over the bar line holds 384 + 192, and the
  // bars are full.
  ASSERT_EQ(c.Counter - 1, 15);
  EXPECT_EQ(c.Signs[6]->Duration, 384);
  EXPECT_TRUE(c.Signs[7]->Tied);
  EXPECT_EQ(c.Signs[7]->Duration, 192);
  EXPECT_EQ(c.Signs[7]->BarG()->Number, 2);
  EXPECT_EQ(c.Bars[1]->Remaining, 0);
  EXPECT_EQ(c.Bars[2]->Remaining, 0);
  // Beams: the triplet, two eighths, four sixteenths, dotted eighth and sixteenth.
  ASSERT_EQ(c.Beams.size(), 4u);
  EXPECT_EQ(c.Beams[0]->Members.size(), 3u);
  EXPECT_EQ(c.Beams[2]->BeamCount, 2);
  EXPECT_EQ(c.Signs[3]->Triolet, c.Signs[5]->Triolet);
  EXPECT_TRUE(c.Signs[5]->GroupClosed);
  // The screenshot is the canvas as the objects drew it, message by message.
  SaveScreenshot(c.Surface.copy(0, 0, c.StaffEnd + 10, c.Surface.height()), "rhythm_two_bars_4_4.png");
}

TEST(RhythmCanvas, TwoBarsInSixEight) {
  TestBatuca c(1000, 170, 16);
  c.SpacingBase = 96;
  WriteSixEight(c);
  c.Redraw();
  CheckWrittenRhythm(c);
  ASSERT_EQ(c.Beams.size(), 3u);
  // The dotted eighth's sixteenth carries a left stub of the second level.
  const TSignG* sixteenth = c.Signs[2];
  const TBeam* beam = c.Beams[0];
  const int level2 = sixteenth->StemEndY + beam->Thickness + beam->Gap + beam->Thickness / 2;
  EXPECT_TRUE(IsInk(c.Surface, sixteenth->StemXCanvas - beam->StubWidth / 2, level2));
  EXPECT_FALSE(IsInk(c.Surface, sixteenth->StemXCanvas + beam->StubWidth / 2, level2));
  // A dotted quarter ends the second bar, after the sixteenth triplet.
  ASSERT_NE(c.Signs[10]->Triolet, nullptr);
  EXPECT_EQ(c.Signs[10]->Triolet->Text, "3");
  EXPECT_TRUE(c.Signs[9]->Tied);
  EXPECT_EQ(c.Signs[c.Counter - 1]->Duration, 576);
  SaveScreenshot(c.Surface.copy(0, 0, c.StaffEnd + 10, c.Surface.height()), "rhythm_two_bars_6_8.png");
}

}  // namespace
}  // namespace vocaris
