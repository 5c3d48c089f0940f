/*
 * Checks a panel that grows into a form of its own when the mouse rests on it and returns to its
 * parent when the mouse leaves, a message arrives or a countdown ends. Scene replaces the cursor
 * functions with a scripted position and fixes the screen size, so no real mouse or display
 * matters. Hovering is played in two steps, a move event and then HoverSettled, and the closing
 * timer is stepped by calling WatchTick. The cursor functions and the block on new inflations are
 * static and shared by the panels, so Scene resets them on entry and exit.
 */
#include <gtest/gtest.h>

#include "controls/inflate_panel.h"
#include "controls/tests/control_test_support.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

// A window at a known screen place holding one inflating panel, with a
// scripted cursor.
struct Scene {
  // Declared before the window so that the fixed screen size is in force when the window is built
  // and is removed after it.
  TScreenOverride screen{QSize(1024, 768)};
  QWidget window;
  TInFlatePanelGDIP* panel;
  QPoint cursor;
  Scene(QRect bounds = QRect(40, 30, 100, 20)) {
    TInFlatePanelGDIP::ClearInflateBlock();
    window.setGeometry(100, 100, 900, 600);
    panel = new TInFlatePanelGDIP(&window);
    panel->setGeometry(bounds);
    window.show();
    TInFlatePanelGDIP::CursorPos = [this] { return cursor; };
    TInFlatePanelGDIP::SetCursorPos = [this](QPoint p) { cursor = p; };
  }
  ~Scene() {
    // An inflated panel is a child of its own form, not of window, so it is deleted explicitly
    // instead of being left to the window.
    delete panel;
    TInFlatePanelGDIP::ClearInflateBlock();
    // The scripted functions capture this Scene, so they must be replaced before it goes out of
    // scope.
    TInFlatePanelGDIP::CursorPos = [] { return QCursor::pos(); };
    TInFlatePanelGDIP::SetCursorPos = [](QPoint p) { QCursor::setPos(p); };
  }
  // The mouse comes to rest at `at` (panel coordinates).
  void Rest(TInFlatePanelGDIP* p, QPoint at) {
    // The cursor is placed where the move event says it is. HoverSettled compares the two and does
    // not inflate if they differ.
    cursor = p->mapToGlobal(at);
    testing::Move(p, at);
    p->HoverSettled();
  }
};

TEST(InflatePanel, InflatedSizeBySizeMode) {
  struct Case {
    uint8_t mode;
    float own, screen;
    int fixedW, fixedH;
    QSize expected;
  } cases[] = {
      {0, 0, 0, 0, 0, {200, 40}},      {0, 3, 0, 0, 0, {300, 60}},       {1, 0, 0, 0, 0, {717, 538}},
      {1, 0, 0.96f, 0, 0, {717, 538}}, {1, 0, 0.5f, 0, 0, {512, 384}},   {2, 0, 0, 0, 0, {280, 120}},
      {3, 0, 0, 5, 2000, {10, 668}},   {3, 0, 0, 300, 150, {300, 150}},
  };
  Scene s;
  for (const Case& c : cases) {
    s.panel->SizeMode = c.mode;
    s.panel->OwnFactor = c.own;
    s.panel->ScreenFactor = c.screen;
    s.panel->FixedWidth = c.fixedW;
    s.panel->FixedHeight = c.fixedH;
    EXPECT_EQ(s.panel->InflatedSizeFor(), c.expected) << int(c.mode) << " " << c.own << " " << c.screen;
  }
}

TEST(InflatePanel, RestingMouseInflatesInPlaceAndLeavingDeflates) {
  for (bool centred : {false, true}) {
    Scene s;
    s.panel->CentreOnPanel = centred;
    s.panel->AddTextItem(QStringLiteral("Titre"), QPointF(2, 2));
    // Taken before the inflation, because afterwards the panel sits in another parent and maps
    // differently.
    const QPoint screenOrigin = s.panel->mapToGlobal(QPoint(0, 0));
    int inflates = 0, deflates = 0;
    s.panel->OnInflate = [&](TInFlatePanelGDIP&) { ++inflates; };
    s.panel->OnDeflate = [&](TInFlatePanelGDIP&) { ++deflates; };
    s.Rest(s.panel, QPoint(10, 10));
    ASSERT_TRUE(s.panel->Inflated());
    EXPECT_EQ(inflates, 1);
    EXPECT_EQ(TInFlatePanelGDIP::CurrentInflatedPanel(), s.panel);
    EXPECT_EQ(s.panel->size(), QSize(200, 40));
    EXPECT_EQ(s.panel->parentWidget(), s.panel->Form());
    // Centred growth spreads the extra size evenly: (200 - 100) / 2 = 50 to the left and (40 - 20)
    // / 2 = 10 upwards.
    const QPoint expected = centred ? screenOrigin - QPoint(50, 10) : screenOrigin;
    EXPECT_EQ(s.panel->Form()->geometry(), QRect(expected, QSize(200, 40)));
    // FormerRect is the panel's old place in the coordinates of the form, hence the difference of
    // the two origins.
    EXPECT_EQ(s.panel->FormerRect(), QRect(screenOrigin - expected, QSize(100, 20)));
    EXPECT_TRUE(TInFlatePanelGDIP::InflateBlock());

    // The pointer leaves the form: the panel returns to its place.
    s.cursor = QPoint(5, 5);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s.panel, &leave);
    EXPECT_FALSE(s.panel->Inflated());
    EXPECT_EQ(deflates, 1);
    EXPECT_EQ(s.panel->parentWidget(), &s.window);
    EXPECT_EQ(s.panel->geometry(), QRect(40, 30, 100, 20));
    EXPECT_EQ(TInFlatePanelGDIP::CurrentInflatedPanel(), nullptr);
  }
}

TEST(InflatePanel, FormStaysOnScreen) {
  // Near the right edge: one pixel inside; near the top-left: at 1.
  Scene right(QRect(850, 30, 100, 20));
  // The panel starts at 100 + 850 = 950, so a form 200 wide would reach 1150 and has to be pushed
  // left.
  right.Rest(right.panel, QPoint(5, 5));
  ASSERT_TRUE(right.panel->Inflated());
  // QRect::right is the last column inside the rectangle, so one is added to get the edge.
  EXPECT_EQ(right.panel->Form()->geometry().right() + 1, 1024 - 1);

  Scene corner(QRect(0, 0, 100, 20));
  corner.window.move(0, 0);
  corner.panel->CentreOnPanel = true;
  // Centring alone would put the form at (-50, -10).
  EXPECT_EQ(corner.panel->FormPosition(QSize(200, 40)), QPoint(1, 1));
}

TEST(InflatePanel, NoInflationWithoutARestingMouse) {
  Scene s;
  // A quick pass: the cursor has moved on when the wait ends.
  s.cursor = s.panel->mapToGlobal(QPoint(30, 10));
  testing::Move(s.panel, QPoint(10, 10));
  s.panel->HoverSettled();
  EXPECT_FALSE(s.panel->Inflated());
  // The right tenth never inflates.
  s.Rest(s.panel, QPoint(95, 10));
  EXPECT_FALSE(s.panel->Inflated());
  // Hover inflation switched off.
  s.panel->HoverInflate = 0;
  s.Rest(s.panel, QPoint(10, 10));
  EXPECT_FALSE(s.panel->Inflated());
}

TEST(InflatePanel, NoSecondInflationWithinTheDelayAfterADeflation) {
  Scene s;
  auto* other = new TInFlatePanelGDIP(&s.window);
  other->setGeometry(300, 30, 100, 20);
  other->show();
  s.Rest(s.panel, QPoint(10, 10));
  ASSERT_TRUE(s.panel->Inflated());
  SendWindowMessage(s.panel->Handle(), MsgInflateClose);
  EXPECT_FALSE(s.panel->Inflated());
  // Closing one panel leaves the shared block set, so the neighbour must stay small even under a
  // resting mouse.
  s.Rest(other, QPoint(10, 10));
  EXPECT_FALSE(other->Inflated());
  TInFlatePanelGDIP::ClearInflateBlock();  // the delay ran out
  s.Rest(other, QPoint(10, 10));
  EXPECT_TRUE(other->Inflated());
  // Deflating puts the panel back into the window, which then deletes it as its child.
  other->Deflate();
}

TEST(InflatePanel, CloseCountdown) {
  Scene s;
  s.panel->CloseMode = 1;
  s.Rest(s.panel, QPoint(10, 10));
  ASSERT_TRUE(s.panel->Inflated());
  EXPECT_EQ(s.panel->Countdown(), 2000);
  // Ctrl held over the panel pauses the count.
  QMouseEvent ctrlMove(QEvent::MouseMove, QPointF(20, 10), s.panel->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                       Qt::NoButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(s.panel, &ctrlMove);
  // A hundred ticks would be twice the whole count, so the panel can be open here just because the
  // count stands still.
  for (int i = 0; i < 100; ++i) s.panel->WatchTick();
  EXPECT_TRUE(s.panel->Inflated());
  // A plain move starts the count again; 49 steps of 50 ms leave it open, the 50th closes it.
  testing::Move(s.panel, QPoint(20, 10));
  for (int i = 0; i < 10; ++i) s.panel->WatchTick();
  // Each tick takes 40 off the count: 2000 - 10 x 40 = 1600. After a restart the fiftieth tick
  // brings it to 0.
  EXPECT_EQ(s.panel->Countdown(), 1600);
  SendWindowMessage(s.panel->Handle(), MsgInflateKeepOpen);
  EXPECT_EQ(s.panel->Countdown(), 2000);
  for (int i = 0; i < 49; ++i) s.panel->WatchTick();
  EXPECT_TRUE(s.panel->Inflated());
  s.panel->WatchTick();
  EXPECT_FALSE(s.panel->Inflated());
}

TEST(InflatePanel, KeysBeepAndGoNoFurther) {
  Scene s;
  TDialogScript script;
  testing::Key(s.panel, Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(script.Beeps(), 1);
}

TEST(InflatePanel, CursorFollowsTheInflation) {
  Scene s;
  s.panel->CursorAtInflate = 2;
  s.panel->CursorAtDeflate = 1;
  s.Rest(s.panel, QPoint(10, 10));
  const QPoint corner = s.panel->Form()->pos();
  // On inflation the cursor goes to the middle of the width and 80% of the height: 200 / 2 = 100
  // and 40 x 0.8 = 32.
  EXPECT_EQ(s.cursor, corner + QPoint(100, 32));
  s.panel->Deflate();
  // On deflation it goes to 95 of 100 across, inside the right tenth where hovering does not
  // inflate, so the panel does not open again at once.
  EXPECT_EQ(s.cursor, s.window.mapToGlobal(QPoint(40 + 95, 30 + 10)));
}

}  // namespace
}  // namespace vocaris
