/*
 * Checks the menu blocks from the inside out: first the pure parts (perspective geometry, strip
 * mapping, pictures, the hot and cool state), then real TBloc1 widgets in a test window, and last
 * the six blocks laid out on a stage. The widget tests share a fixture that plays the owner: a
 * block turning hot sends MsgBlockHot with its handle, and the fixture answers by sending
 * MsgBlockCool to the others. Taking the recorded messages empties the record, so each check sees
 * what arrived since the last one.
 */
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <memory>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/menu_blocks.h"

namespace vocaris {
namespace {

using testing::Move;
using testing::Press;
using testing::TRecordedMessage;
using testing::TTestWindow;

// The centre of this size, (512, 384), is the vanishing point behind the expected numbers below,
// so another size would change them.
const QSize kClient(1024, 768);

// The vertical offset comes before the horizontal one, the reverse of the usual x, y order.
// Offsets count from the client centre to the top-left corner of the front face, so Params(-200,
// -300, ...) starts at (212, 184). The fields are 16 bits wide and the casts narrow without a
// check, so the arguments must fit.
TBlockParams Params(int oy, int ox, int D, int Z, int h, int w, int B = 768) {
  TBlockParams p;
  p.topOffset = static_cast<int16_t>(oy);
  p.leftOffset = static_cast<int16_t>(ox);
  p.beamBase = static_cast<int16_t>(B);
  p.distance = static_cast<int16_t>(D);
  p.depth = static_cast<int16_t>(Z);
  p.faceHeight = static_cast<int16_t>(h);
  p.faceWidth = static_cast<int16_t>(w);
  return p;
}

// Worked by hand from the perspective rule with the client centre (512, 384).
TEST(BlockGeometry, CornersBoundsAndCaptionForEachPlacement) {
  // Back corners are front offsets scaled by distance / (distance + depth) and rounded. In the
  // first case that is 800 / 880: the left offset -300 becomes -272.7, so -273 and 512 - 273 =
  // 239; the right one, -200, becomes -182 and gives 330. In the last case the factor is 100 /
  // 200, so -5 becomes -2.5, then -2, and gives 510.
  struct Case {
    const char* name;
    TBlockParams p;
    int x0, x1, y0, y1, bx0, bx1, by0, by1;
    QRect bounds;
    QPoint caption;
    bool right, left, top, bottom;
    int beamHeight, beamWidth;
  } cases[] = {
      {"left of and above the centre", Params(-200, -300, 800, 80, 50, 100), 212, 312, 184, 234, 239, 330, 202, 248,
       QRect(212, 184, 123, 66), QPoint(2, 10), true, false, false, true, 768 - 9, 23},
      {"right of and below the centre", Params(100, 200, 800, 80, 50, 100), 712, 812, 484, 534, 694, 785, 475, 520,
       QRect(694, 475, 120, 61), QPoint(23, 19), false, true, true, false, 768 - 4, 23},
      {"centred on both lines", Params(-25, -50, 800, 80, 50, 100), 462, 562, 359, 409, 467, 557, 361, 407,
       QRect(462, 359, 103, 52), QPoint(5, 10), false, false, false, false, 768 - 1, 23},
      // Sizes 0 become 75 x 60; -2.5 and 28.5 round to the even neighbours.
      {"default sizes, halves to even", Params(-3, -5, 100, 100, 0, 0), 507, 582, 381, 441, 510, 547, 382, 412,
       QRect(507, 381, 78, 62), QPoint(5, 10), false, false, false, false, 768, 184},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBlockGeometry g = TBlockGeometry::Compute(c.p, kClient, 1024);
    // Comparing the eight corners as one vector makes a failure print them together, which shows
    // at once whether one edge or the whole projection is off.
    EXPECT_EQ((std::vector<int>{g.x0, g.x1, g.y0, g.y1, g.bx0, g.bx1, g.by0, g.by1}),
              (std::vector<int>{c.x0, c.x1, c.y0, c.y1, c.bx0, c.bx1, c.by0, c.by1}));
    // The bounds reach a little past the corners: in the centred case the front face spans 462 to
    // 562, which is 100, while the expected width is 103.
    EXPECT_EQ(g.bounds, c.bounds);
    // The caption position counts from the corner of the bounds, not of the window. In the second
    // case the front face starts 712 - 694 = 18 across and 484 - 475 = 9 down, and the caption
    // sits 5 and 10 further in, at (23, 19).
    EXPECT_EQ(g.captionPos, c.caption);
    // A side shows when the back face sticks out past the front one on that edge: in the first
    // case 330 lies beyond 312 on the right and 248 beyond 234 at the bottom. In the centred cases
    // the back face lies wholly inside the front one, so none of the four shows.
    EXPECT_EQ(g.RightSideVisible(), c.right);
    EXPECT_EQ(g.LeftSideVisible(), c.left);
    EXPECT_EQ(g.TopFaceVisible(), c.top);
    EXPECT_EQ(g.BottomFaceVisible(), c.bottom);
    EXPECT_EQ(g.beamHeight, c.beamHeight);
    EXPECT_EQ(g.beamWidth, c.beamWidth);
    // Only a block whose top face shows gets the foot of the light.
    EXPECT_EQ(g.BeamFootRect().isEmpty(), !c.top);
    // The beam hangs from above the block down to its top.
    EXPECT_EQ(g.BeamRect().bottom() + 1, g.bounds.top());
  }
}

// The beam narrows with distance and does not depend on the face size. The expected widths fit
// about 18400 / distance: 184 at 100 and 23 at 800 in the cases above.
TEST(BlockGeometry, BeamWidthStaysInItsByteAndAZeroDistanceDoesNotDivideByZero) {
  // 18400 / 640 is 28.75, and the fraction is dropped rather than rounded up.
  EXPECT_EQ(TBlockGeometry::Compute(Params(100, 100, 640, 64, 64, 160), kClient, 1024).beamWidth, 28);
  // At distance 40 the quotient would be about 460, so the width must stop at 255 instead of
  // wrapping round.
  EXPECT_EQ(TBlockGeometry::Compute(Params(100, 100, 40, 64, 64, 160), kClient, 1024).beamWidth, 255);
  // With distance and depth both 0 the perspective factor would be 0 / 0 as well. The front face
  // does not depend on it and stays at 512 + 100 = 612.
  const TBlockGeometry g = TBlockGeometry::Compute(Params(100, 100, 0, 0, 64, 160), kClient, 1024);
  EXPECT_EQ(g.beamWidth, 255);
  EXPECT_EQ(g.x0, 612);
}

// A strip here is the row, its left and right ends, and the source row. Row k of n moves the left
// end by k / n of the way, so with n = 4 the left goes 0, 1, 2, 3 and the right 10, 9, 8, 7. The
// far edge itself, 4 to 6, is not drawn: row 9 is missing from the result.
TEST(StripMappers, RowsRunFromTheFirstSpanToTheLastWithSourceRowsInStep) {
  // A source rectangle whose second row is smaller than its first is read backwards, which is how
  // a face gets its texture upside down.
  const TSourceRect down{0, 0, 20, 8}, up{0, 8, 20, 0};
  EXPECT_EQ(MapRowsToTrapezoid(0, 10, down, 4, 5, 4, 6),
            (std::vector<TStrip>{{5, 0, 10, 0}, {6, 1, 9, 2}, {7, 2, 8, 4}, {8, 3, 7, 6}}));
  // Upside down: source rows counted from the bottom, the first one kept inside the texture.
  EXPECT_EQ(MapRowsToTrapezoid(0, 10, up, 4, 5, 4, 6),
            (std::vector<TStrip>{{5, 0, 10, 7}, {6, 1, 9, 6}, {7, 2, 8, 4}, {8, 3, 7, 2}}));
  // k (d - a) / n = 2.5 rounds to 2.
  EXPECT_EQ(MapRowsToTrapezoid(0, 20, down, 2, 0, 5, 20)[1], (TStrip{1, 2, 20, 4}));
  // A face of no thickness draws nothing.
  EXPECT_TRUE(MapRowsToTrapezoid(0, 10, down, 0, 5, 4, 6).empty());
  // A negative thickness arises when the face is turned away, and it must give an empty list just
  // as zero does.
  EXPECT_TRUE(MapRowsToTrapezoid(0, 10, down, -3, 5, 4, 6).empty());
}

// Unlike the rows, columns include the far edge, so a thickness of 2 gives three strips, at 10, 11
// and 12. The last one would read source column 6 of a texture 6 wide, so it is held at 5; read
// from the right, it is the first strip that needs this.
TEST(StripMappers, ColumnsIncludeBothEndsAndStayInsideTheTexture) {
  const TSourceRect right{0, 0, 6, 20}, left{6, 0, 0, 20};
  EXPECT_EQ(MapColumnsToTrapezoid(0, 4, right, 2, 10, 20, 16),
            (std::vector<TStrip>{{10, 0, 20, 0}, {11, 2, 18, 3}, {12, 4, 16, 5}}));
  // Mirroring changes the source columns alone; positions and spans are the same as above.
  EXPECT_EQ(MapColumnsToTrapezoid(0, 4, left, 2, 10, 20, 16),
            (std::vector<TStrip>{{10, 0, 20, 5}, {11, 2, 18, 3}, {12, 4, 16, 0}}));
  EXPECT_TRUE(MapColumnsToTrapezoid(0, 4, right, 0, 10, 20, 16).empty());
}

// Blue climbs first, one step per outline, and red and green follow once it is full: outline 132
// gives (0, 0, 132), while outline 260 gives 260 - 256 = 4 for both. Outline i sits at 100 i / 511
// across, fraction dropped, so outline 5 still falls on pixel 0 and outline 6 moves on to pixel 1.
TEST(BlockPictures, TextureRunsFromBlackThroughBlueToNearlyWhite) {
  const QImage t = MakeBlockTexture(100, 50);
  ASSERT_EQ(t.size(), QSize(100, 50));
  // Each pixel shows the last of the 511 outlines that passes over it.
  EXPECT_EQ(t.pixel(0, 0), qRgb(0, 0, 5));
  EXPECT_EQ(t.pixel(25, 12), qRgb(0, 0, 132));
  EXPECT_EQ(t.pixel(50, 25), qRgb(4, 4, 255));  // i = 260
  EXPECT_EQ(t.pixel(99, 49), qRgb(253, 253, 255));
  // Never darker along the diagonal.
  int last = -1;
  for (int k = 0; k < 50; ++k) {
    // The step of two across for one down keeps the walk on the diagonal of a picture twice as
    // wide as it is high.
    const QColor c = QColor::fromRgb(t.pixel(2 * k, k));
    const int level = c.red() + c.green() + c.blue();
    EXPECT_GE(level, last) << k;
    last = level;
  }
}

// The colours are compared with margins rather than exact values, so the shading may be tuned
// without breaking the test as long as the edge stays clearly bluer and darker than the middle.
TEST(BlockPictures, BeamIsNavyAtTheEdgesAndWhiteInTheMiddle) {
  const QImage b = MakeBeamPicture(28, true);
  ASSERT_EQ(b.size(), QSize(28, 30));
  // Both samples lie in the same row, so the difference comes from the position across the beam
  // alone.
  const QColor edge = b.pixelColor(0, 10), middle = b.pixelColor(14, 10);
  EXPECT_LT(edge.red(), middle.red() - 100);
  EXPECT_GT(edge.blue(), edge.red() + 40);
  EXPECT_GT(middle.red(), 230);
  EXPECT_GT(middle.green(), 230);
  // The foot's ellipse fills below the shaft only when asked for.
  EXPECT_GT(b.pixelColor(24, 27).alpha(), 200);
  EXPECT_LT(MakeBeamPicture(28, false).pixelColor(24, 27).alpha(), 50);
}

// The state object draws nothing and sends nothing: it returns what the widget has to do. A second
// move must ask for nothing, or the owner would get a notice for each mouse event; a second Cool
// must ask for nothing either.
TEST(BlockState, HotOnceCoolOnlyAfterNoticeAndDisabledIgnoresTheMouse) {
  TBlockState s;
  auto a = s.MouseMove();
  EXPECT_TRUE(a.makeHot && a.sendHot);
  a = s.MouseMove();
  EXPECT_FALSE(a.makeHot || a.sendHot);  // one notice per visit
  a = s.Cool();
  EXPECT_TRUE(a.makeCool);
  EXPECT_FALSE(s.hot || s.hotNoticeSent);
  EXPECT_FALSE(s.Cool().makeCool);

  s.disabled = true;
  EXPECT_FALSE(s.MouseMove().sendHot);
  EXPECT_FALSE(s.MouseDown().makeHot);
  EXPECT_FALSE(s.hot);
  // The block is enabled again just long enough to turn hot, since a disabled one would ignore the
  // move. A click would hide a hot block, so the refusal to hide below is due to the disabled
  // flag.
  s.disabled = false;
  s.MouseMove();
  s.disabled = true;  // a disabled block keeps its state
  EXPECT_FALSE(s.MouseDown().hide);
  EXPECT_TRUE(s.hot);
}

// Cool works only on a block that has sent its notice. A click that lit the block without one
// would leave it lit for good, so the first click has to do the same as a move. The second click,
// on a hot block, is the one that hides it.
TEST(BlockState, ClickOnACoolBlockNotifiesSoThatTheNextCoolReachesIt) {
  TBlockState s;
  auto a = s.MouseDown();
  EXPECT_TRUE(a.makeHot && a.sendHot);
  EXPECT_TRUE(s.Cool().makeCool);
  s.MouseMove();
  EXPECT_TRUE(s.MouseDown().hide);
}

// Four screen sizes, each with its own full width and client height. In the 800 x 600 row the
// frame is 790 wide and the client 580 high, which tells the inputs apart: the distance must be
// 800 and the beam base 580.
TEST(MainWindowBlockLayout, OffsetsFollowTheScreenBands) {
  struct Case {
    int W, H, Wf, Hc;
    int intervalsLeft, rhythmLeft, helpTop, userLeft;
  } cases[] = {
      {640, 480, 640, 460, -240, 208, 32, -270},
      {800, 600, 790, 580, -300, 245, 65, -345},
      {1024, 768, 1024, 740, -394, 320, 83, -462},
      {1280, 1024, 1280, 1000, -493, 400, 112, -590},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    const auto b = MainWindowBlockLayout(c.W, c.H, c.Wf, c.Hc);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[2].leftOffset, c.intervalsLeft);
    EXPECT_EQ(b[5].leftOffset, c.rhythmLeft);
    EXPECT_EQ(b[0].topOffset, c.helpTop);
    EXPECT_EQ(b[1].leftOffset, c.userLeft);
    EXPECT_EQ(b[1].distance, c.W);
    EXPECT_EQ(b[3].beamBase, c.Hc);
  }
  // The blocks do not share one distance: block 3 stands at 640 here, while block 1 stands at the
  // screen width, 1024.
  const auto b = MainWindowBlockLayout(1024, 768, 1024, 740);
  EXPECT_EQ(b[3].faceWidth, 160);
  EXPECT_EQ(b[3].faceHeight, 64);
  EXPECT_EQ(b[3].distance, 640);
}

// The main window's stand-in: records the messages and, like the main
// window, cools every other block when one turns hot.
class BlockWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<TTestWindow>(nullptr, kClient);
    background = QImage(kClient, QImage::Format_RGB32);
    background.fill(QColor(10, 60, 20));
    // The sender's handle travels in the LParam, and comparing it keeps the block that has just
    // turned hot from being cooled by its own notice.
    window->onMessage = [this](uint32_t msg, WParam, LParam l) {
      if (msg != MsgBlockHot) return;
      for (TCustomBloc* b : blocks)
        if (b->Handle() != static_cast<WindowHandle>(l)) SendWindowMessage(b->Handle(), MsgBlockCool);
    };
  }
  // The list does not own the blocks. A test that deletes one must take it out of the list first,
  // or the handler above would follow a dead pointer at the next notice.
  TBloc1* Add(const TBlockParams& p) {
    auto* b = new TBloc1(window.get(), p, background);
    blocks.push_back(b);
    return b;
  }
  std::unique_ptr<TTestWindow> window;
  QImage background;
  std::vector<TCustomBloc*> blocks;
};

TEST_F(BlockWindowTest, MovingFromBlockToBlockHandsTheLightOver) {
  TBloc1* a = Add(Params(100, -300, 800, 80, 50, 100));
  TBloc1* b = Add(Params(100, 200, 800, 80, 50, 100));
  window->show();

  // Two moves within the same block, but the single message expected next shows that the second
  // one is swallowed.
  Move(a, QPointF(20, 30));
  Move(a, QPointF(25, 35));
  EXPECT_EQ(window->Take(), (std::vector<TRecordedMessage>{{MsgBlockHot, 0, static_cast<LParam>(a->Handle())}}));
  EXPECT_TRUE(a->IsHot());
  EXPECT_TRUE(a->Beam()->isVisible());
  EXPECT_EQ(a->Beam()->geometry(), a->Geometry().BeamRect());
  EXPECT_EQ(a->CaptionLabel()->palette().color(QPalette::WindowText), ToQColor(clAqua));

  // The caption hands the mouse to its block.
  Move(b->CaptionLabel(), QPointF(2, 2));
  EXPECT_EQ(window->Take(), (std::vector<TRecordedMessage>{{MsgBlockHot, 0, static_cast<LParam>(b->Handle())}}));
  EXPECT_TRUE(b->IsHot());
  EXPECT_FALSE(a->IsHot());
  EXPECT_FALSE(a->Beam()->isVisible());
  EXPECT_EQ(a->CaptionLabel()->palette().color(QPalette::WindowText), ToQColor(clGray));

  // The background cools everything.
  for (TCustomBloc* x : blocks) SendWindowMessage(x->Handle(), MsgBlockCool);
  EXPECT_FALSE(b->IsHot());
  Move(b, QPointF(10, 10));
  EXPECT_EQ(window->Take().size(), 1u);  // a new visit, a new notice
}

// The press follows the move because a click on a cool block would otherwise light it too; both
// ways have to be shut.
TEST_F(BlockWindowTest, DisabledBlockIgnoresTheMouseAndKeepsItsState) {
  TBloc1* a = Add(Params(100, -300, 800, 80, 50, 100));
  window->show();
  a->SetDisabled(true);
  Move(a, QPointF(20, 30));
  Press(a, QPointF(20, 30));
  EXPECT_TRUE(window->Take().empty());
  EXPECT_FALSE(a->IsHot());
  EXPECT_TRUE(a->isVisible());
}

TEST_F(BlockWindowTest, ClickOnAHotBlockHidesItWithItsLight) {
  TBloc1* a = Add(Params(100, -300, 800, 80, 50, 100));
  window->show();
  Press(a, QPointF(20, 30));  // cool: turns hot and says so
  EXPECT_EQ(window->Take().size(), 1u);
  EXPECT_TRUE(a->Beam()->isVisible());
  Press(a, QPointF(20, 30));
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(a->Beam()->isVisible());
}

// The beam is a child of the window and not of the block, so Qt's parent rule does not remove it
// with the block. The block has to delete it itself, or the light would hang on in the window.
TEST_F(BlockWindowTest, DestroyingABlockTakesItsBeamAlong) {
  TBloc1* a = Add(Params(100, -300, 800, 80, 50, 100));
  QPointer<TBlocBeam> beam = a->Beam();
  ASSERT_EQ(beam->parentWidget(), window.get());
  blocks.clear();
  delete a;
  EXPECT_TRUE(beam.isNull());
}

TEST_F(BlockWindowTest, PaintsBackgroundTexturedFacesAndTheFootOfTheLight) {
  // At offset (-300, 100) the cap is 484 - 475 = 9 high and the right side 330 - 312 = 18 wide, so
  // the sample points 2 beyond the edges below land inside those faces.
  TBloc1* below = Add(Params(100, -300, 800, 80, 50, 100));  // right side and top face
  TBloc1* above = Add(Params(-200, 200, 800, 80, 50, 100));  // left side and bottom face
  window->show();
  const TBlockGeometry& g = below->Geometry();
  const QImage cool = below->Render();
  // Outside the faces the owner's picture shows through.
  EXPECT_EQ(cool.pixelColor(cool.width() - 1, 0), QColor(10, 60, 20));
  // The front face carries the top-left quarter of the texture: dark at its corner.
  const QColor corner = cool.pixelColor(g.L(g.x0), g.T(g.y0));
  EXPECT_LT(corner.red() + corner.green() + corner.blue(), 30);
  // Side and cap are textured, not background.
  EXPECT_NE(cool.pixelColor(g.L(g.x1) + 2, g.T(g.y0) + 10), QColor(10, 60, 20));
  EXPECT_NE(cool.pixelColor(g.L(g.x0) + 30, g.T(g.y0) - 2), QColor(10, 60, 20));

  Move(below, QPointF(20, 30));
  const QImage hot = below->Render();
  const QRect foot = g.BeamFootRect();
  ASSERT_FALSE(foot.isEmpty());
  bool changed = false;
  // The rows start at 0 because the foot may reach above the top of the block's own picture, where
  // there is no pixel to read.
  for (int x = foot.left(); x <= foot.right(); ++x)
    for (int y = std::max(0, foot.top()); y <= foot.bottom(); ++y) changed |= hot.pixel(x, y) != cool.pixel(x, y);
  EXPECT_TRUE(changed);
  // Cooling erases the foot.
  SendWindowMessage(below->Handle(), MsgBlockCool);
  // The whole picture is compared, so a single leftover pixel of light fails the test.
  EXPECT_EQ(below->Render(), cool);

  const TBlockGeometry& h = above->Geometry();
  const QImage up = above->Render();
  EXPECT_NE(up.pixelColor(h.L(h.x0) + 30, h.T(h.y1) + 2), QColor(10, 60, 20));  // bottom face
  EXPECT_NE(up.pixelColor(h.L(h.x0) - 2, h.T(h.y0) + 10), QColor(10, 60, 20));  // left side
}

// The home screen's picture, made here: a dark stage with a soft light.
QImage StageBackground(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(8, 10, 24));
  sky.setColorAt(0.55, QColor(30, 34, 58));
  sky.setColorAt(1, QColor(12, 12, 16));
  p.fillRect(img.rect(), sky);
  QRadialGradient glow(size.width() / 2.0, size.height() * 0.62, size.width() * 0.55);
  glow.setColorAt(0, QColor(70, 80, 130, 140));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(img.rect(), glow);
  p.setPen(QColor(255, 255, 255, 22));
  for (int x = -size.height(); x < size.width(); x += 48)
    p.drawLine(x, size.height(), x + size.height() / 2, size.height() / 2);
  return img;
}

TEST(MenuBlocksScreenshot, SixBlocksOnTheHomeScreen) {
  TScreenOverride screen(kClient);
  TTestWindow window(nullptr, kClient);
  const QImage stage = StageBackground(kClient);
  QPalette pal = window.palette();
  // The window paints the same picture that the blocks receive, so the parts of a block outside
  // its faces blend into it without a seam.
  pal.setBrush(QPalette::Window, QBrush(stage));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  const auto layout = MainWindowBlockLayout(1024, 768, 1024, 768);
  const QString captions[6] = {GetMessageText(401) + " ?", GetMessageText(338), QStringLiteral("Spanivo"),
                               QStringLiteral("Justavo"),  GetMessageText(1303), GetMessageText(1369)};
  const uint8_t sizes[6] = {11, 12, 14, 15, 15, 14};
  std::vector<TBloc1*> blocks;
  for (int i = 0; i < 6; ++i) {
    // Captions, sizes and layout go together by index, so reordering one means reordering the
    // other two.
    auto* b = new TBloc1(&window, layout[i], stage);
    b->SetCaptionSize(sizes[i]);
    b->SetCaption(captions[i]);
    blocks.push_back(b);
  }
  window.show();
  // Block 4 is lit before the picture is taken so that it shows the beam as well as the dark
  // blocks.
  Move(blocks[4], QPointF(30, 40));
  ASSERT_TRUE(blocks[4]->IsHot());
  // Every block stays on the screen with its caption inside its front face.
  for (TBloc1* b : blocks) {
    EXPECT_TRUE(QRect(QPoint(0, 0), kClient).contains(b->geometry())) << b->Caption().toStdString();
    const TBlockGeometry& g = b->Geometry();
    EXPECT_LE(b->CaptionLabel()->geometry().right(), g.L(g.x1)) << b->Caption().toStdString();
  }
  const QImage shot = window.grab().toImage();
  EXPECT_TRUE(shot.save(testing::ScreenshotPath(QStringLiteral("menu_blocks.png"))));
}

}  // namespace
}  // namespace vocaris
