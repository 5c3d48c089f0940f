/*
 * Checks the skinned popup menu from its measurements up to the finished picture. Item views are
 * turned into text, the text into a common width and a total height, and the opening point into
 * the rectangle of window picture copied as background. Drawing then uses that shared width and
 * background, so both must be set before an item is painted. The later tests run the same path
 * through real QAction menus, ending with one opened over a window.
 */
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/screen.h"
#include "shell/popup_menu.h"

namespace vocaris {
namespace {

// Restores the process-wide menu state after each test.
class PopupMenuTest : public ::testing::Test {
protected:
  // The width and font size are global and are changed by the tests, so they are saved here; size
  // 12 gives each test the same font metrics to start from.
  void SetUp() override {
    savedWidth = PopupItemWidth;
    savedSize = PopupFontSize;
    PopupFontSize = 12;
  }
  void TearDown() override {
    PopupItemWidth = savedWidth;
    PopupFontSize = savedSize;
    // The background is not saved but emptied, so no test can draw with a capture taken by
    // another.
    PopupBackground = QImage();
  }
  int32_t savedWidth = 0, savedSize = 0;
};

TEST_F(PopupMenuTest, FontSizeFollowsPixelsPerInch) {
  // The expected sizes agree with 12 * 96 / ppi, rounded: at 120 that is 9.6, hence 10, and at 144
  // exactly 8.
  EXPECT_EQ(PopupFontSizeFor(96), 12);
  EXPECT_EQ(PopupFontSizeFor(120), 10);
  EXPECT_EQ(PopupFontSizeFor(144), 8);
  PopupFontSize = 10;
  // 10 * 96 / 72 is 13.3, which gives 13 pixels.
  EXPECT_EQ(PopupFont().pixelSize(), 13);  // 10 points at 96 pixels per inch
}

TEST_F(PopupMenuTest, ItemTextDropsTheFirstAmpersandAndMarksRadioItems) {
  // The view's fields are text, shortcut, radio and checked. Only the first ampersand goes, so
  // "&&" leaves one. A shortcut follows after two spaces. A checked radio item begins with the
  // mark and two spaces, an unchecked one with three spaces.
  struct Case {
    TPopupItemView item;
    const char* text;
  } cases[] = {
      {{"&Quitter"}, "Quitter"},
      {{"Tom && Jerry"}, "Tom & Jerry"},
      {{"&Exit", "Ctrl+Q"}, "Exit  Ctrl+Q"},
      {{"Fran\u00e7ais", "", true, true}, "\u25CF  Fran\u00e7ais"},
      {{"English", "", true, false}, "   English"},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupItemText(c.item), QString::fromUtf8(c.text));
}

TEST_F(PopupMenuTest, SizingCountsVisibleItemsAndTheWholeDrawnText) {
  const QFontMetrics fm(PopupFont());
  // "-" stands for a separator. Three items of 28 and two separators of 12 make 108 pixels of
  // height, and the widest text plus 20 makes the width.
  std::vector<TPopupItemView> items = {{"VocarExplorer"}, {"-"}, {"&Quitter"}, {"-"}, {"A"}};
  TPopupSizing s = ComputePopupSizing(items, fm);
  EXPECT_EQ(s.height, 28 + 12 + 28 + 12 + 28);
  EXPECT_EQ(s.itemWidth, fm.horizontalAdvance(QStringLiteral("VocarExplorer")) + 20);

  // A hidden item counts neither in the height nor in the width.
  items.push_back({"A much longer caption than all others"});
  // The added caption is the longest of all, so counting it by mistake would change both the width
  // and the height.
  items.back().visible = false;
  EXPECT_EQ(ComputePopupSizing(items, fm).height, s.height);
  EXPECT_EQ(ComputePopupSizing(items, fm).itemWidth, s.itemWidth);

  // The radio mark and the shortcut are part of what is drawn, so they fit.
  const TPopupItemView radio{"VocarExplorer", "", true, true};
  EXPECT_EQ(ComputePopupSizing({radio}, fm).itemWidth, fm.horizontalAdvance(QStringLiteral("\u25CF  VocarExplorer")) + 20);
  const TPopupItemView shortcut{"VocarExplorer", "F2"};
  EXPECT_EQ(ComputePopupSizing({shortcut}, fm).itemWidth,
            fm.horizontalAdvance(QStringLiteral("VocarExplorer  F2")) + 20);

  // Measuring one item takes the shared width whatever its own caption, so the rows line up; only
  // the height tells a separator from an item.
  PopupItemWidth = 140;
  EXPECT_EQ(MeasurePopupMenuItem({"-"}), QSize(140, 12));
  EXPECT_EQ(MeasurePopupMenuItem({"&Quitter"}), QSize(140, 28));
}

TEST_F(PopupMenuTest, BackgroundUnderTheMenuFollowsItToTheLeftAndUpNearTheEdges) {
  const QSize screen(1024, 768), bitmap(200, 150);
  // The capture starts three pixels beyond the opening point, less the window's origin: 300 + 3 -
  // 40 = 263. If it would pass the screen's edge by more than two pixels, the bitmap's size is
  // subtracted as well: 900 + 200 exceeds 1024, so x is 903 - 200 = 703, whereas 826 + 200 = 1026
  // is still allowed and gives 829. The vertical cases work alike: 703 - 150 = 553.
  struct Case {
    const char* name;
    QPoint open, origin;
    QRect expected;
  } cases[] = {
      {"room on both sides", {300, 200}, {0, 0}, QRect(303, 203, 200, 150)},
      {"window away from the screen corner", {300, 200}, {40, 30}, QRect(263, 173, 200, 150)},
      {"near the right edge", {900, 200}, {0, 0}, QRect(703, 203, 200, 150)},
      {"right edge, within the two-pixel allowance", {826, 200}, {0, 0}, QRect(829, 203, 200, 150)},
      {"near the bottom edge", {300, 700}, {0, 0}, QRect(303, 553, 200, 150)},
      {"in the bottom-right corner", {1000, 760}, {0, 0}, QRect(803, 613, 200, 150)},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupBackgroundRect(c.open, c.origin, bitmap, screen), c.expected) << c.name;
}

TEST_F(PopupMenuTest, CapturedBackgroundShowsThroughSeparators) {
  // Fixes the screen size, on which the choice of side depends, so the result is the same on any
  // machine.
  TScreenOverride screen(QSize(1024, 768));
  // Each window pixel tells where it is.
  QImage window(1024, 768, QImage::Format_RGB32);
  // Red and green hold x and y modulo 256, blue the two quotients, so no two pixels are equal.
  // Pixel (883, 103) is red 115, green 103, blue 48.
  for (int y = 0; y < window.height(); ++y)
    for (int x = 0; x < window.width(); ++x) window.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
  PopupItemWidth = 100;
  // A width of 100 and a height of 80 give a capture of 120 by 86. Since 1000 + 120 passes the
  // right edge it lies to the left of the point, while vertically there is room and it starts at
  // 103.
  PaintPopupMenuBackground(window, 80, QPoint(1000, 100), QPoint(0, 0));
  ASSERT_EQ(PopupBackground.size(), QSize(120, 86));
  // Opened to the left of the point: the capture starts at 1003 - 120.
  EXPECT_EQ(PopupBackground.pixel(0, 0), window.pixel(883, 103));
  // The opposite corner: 883 + 119 = 1002 and 103 + 85 = 188. Together the two corners exclude a
  // shifted or scaled copy.
  EXPECT_EQ(PopupBackground.pixel(119, 85), window.pixel(1002, 188));

  QImage menu(106, 86, QImage::Format_RGB32);
  // Magenta has blue 255, and blue in the window picture stays at 50 or below, so an unpainted
  // pixel cannot pass for background.
  menu.fill(Qt::magenta);
  QPainter p(&menu);
  // Three pixels of frame and one item of 28 put the separator at y = 31.
  const QRect separator(3, 31, 100, 12);
  DrawPopupMenuItem({"-"}, p, separator, false);
  p.end();
  // Menu coordinates index the background directly, without an offset; the two opposite corners of
  // the separator show it.
  EXPECT_EQ(menu.pixel(3, 31), PopupBackground.pixel(3, 31));
  EXPECT_EQ(menu.pixel(102, 42), PopupBackground.pixel(102, 42));
  EXPECT_EQ(menu.pixel(3, 30), QColor(Qt::magenta).rgb());  // nothing outside the separator
}

// Counts the pixels whose three channel differences add up to less than `tolerance`, so the
// softened edges of letters count partly too. Against white, (245, 245, 245) differs by 30 and
// counts, (240, 240, 240) differs by 45 and does not. `r` must lie inside the image; QRect's
// bottom() and right() are the last row and column, hence the <=.
int CountNear(const QImage& img, const QRect& r, const QColor& c, int tolerance = 40) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance)
        ++n;
    }
  return n;
}

TEST_F(PopupMenuTest, ItemsAreSkinnedStripsAndTheSelectedOneIsNavyWithAquaText) {
  PopupItemWidth = 160;
  // Two strips of 28 one above the other, the plain one at y = 0 and the selected one at y = 28.
  QImage img(160, 56, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  DrawPopupMenuItem({"&Quitter"}, p, QRect(0, 0, 160, 28), false);
  DrawPopupMenuItem({"&Quitter"}, p, QRect(0, 28, 160, 28), true);
  p.end();
  // The unselected strip is the skin: its middle matches the middle piece,
  // the text on it white.
  const QImage strip = PopupStripPicture(160);
  EXPECT_EQ(img.pixel(150, 20), strip.pixel(150, 20));
  EXPECT_EQ(img.pixel(2, 1), strip.pixel(2, 1));  // the rounded left cap
  EXPECT_GT(CountNear(img, QRect(10, 0, 100, 28), Qt::white), 20);
  // Selected: navy with a grey outline, aqua text, no white.
  EXPECT_EQ(img.pixelColor(150, 42), ToQColor(clNavy));
  EXPECT_EQ(img.pixelColor(0, 28), ToQColor(clGray));
  EXPECT_GT(CountNear(img, QRect(10, 28, 100, 28), ToQColor(clAqua)), 20);
  // Aqua and white differ by 255 in red, far beyond the tolerance, so aqua letters cannot be
  // counted as white.
  EXPECT_EQ(CountNear(img, QRect(10, 28, 100, 28), Qt::white), 0);
}

TEST_F(PopupMenuTest, CapsAreTheDocumentedSizeAndMirrorEachOther) {
  EXPECT_EQ(PopupLeftCapPicture().size(), QSize(15, 28));
  EXPECT_EQ(PopupMiddlePicture().size(), QSize(15, 28));
  const QImage strip = PopupStripPicture(100);
  const QImage cap = PopupLeftCapPicture();
  for (int y = 0; y < 28; y += 3) {
    EXPECT_EQ(strip.pixel(0, y), cap.pixel(0, y)) << y;
    // The last column equals the left cap's first, so the right end is the left cap mirrored, not
    // repeated.
    EXPECT_EQ(strip.pixel(99, y), cap.pixel(0, y)) << y;
  }
}

// The main window's menu of other tasks.
struct TMainMenu {
  // Tests address actions by position: 1 is the first separator, 4 the language submenu. An entry
  // inserted before them shifts those numbers, and the count of seven items and six separators is
  // relied on too.
  explicit TMainMenu(QWidget* parent) : menu(parent) {
    menu.addAction(QStringLiteral("VocarExplorer"));
    menu.addSeparator();
    menu.addAction(GetMessageText(694));
    menu.addSeparator();
    QMenu* language = menu.addMenu(GetMessageText(856));
    // An action group is exclusive by default, so checking one language unchecks the other.
    auto* group = new QActionGroup(&menu);
    french = language->addAction(GetMessageText(857));
    english = language->addAction(GetMessageText(858));
    for (QAction* a : {french, english}) {
      a->setCheckable(true);
      group->addAction(a);
    }
    french->setChecked(true);
    menu.addSeparator();
    quit = menu.addAction(GetMessageText(84));
    menu.addSeparator();
    web = menu.addAction(QStringLiteral("www.vocaris.example"));
    menu.addSeparator();
    menu.addAction(GetMessageText(1204));
    menu.addSeparator();
    menu.addAction(GetMessageText(166));
  }
  TSkinnedPopupMenu menu;
  // Not owned here: the menu and its submenu own the actions, which live as long as this struct.
  QAction *french, *english, *quit, *web;
};

TEST_F(PopupMenuTest, MenuIsSizedFromItsVisibleItemsAndDrawnAtThatWidth) {
  TMainMenu m(nullptr);
  // The separators on both sides of the hidden entry stay visible, so the height loses 28 and
  // nothing more.
  m.web->setVisible(false);
  m.menu.SizeForOpening();
  // Seven items of which one is hidden, six separators.
  EXPECT_EQ(m.menu.Tag, 6 * 28 + 6 * 12);
  const QFontMetrics fm(PopupFont());
  int widest = 0;
  for (QAction* a : m.menu.actions())
    if (a->isVisible() && !a->isSeparator()) widest = std::max(widest, fm.horizontalAdvance(PopupItemText(PopupItemViewOf(a))));
  // At least, not exactly: the submenu's items share this width and may be the widest.
  EXPECT_GE(PopupItemWidth, widest + 20);
  // The menu is its items and a three-pixel frame.
  const QSize hint = m.menu.sizeHint();
  EXPECT_EQ(hint.width(), PopupItemWidth + 2 * TSkinnedPopupMenu::kFrame);
  EXPECT_EQ(hint.height(), m.menu.Tag + 2 * TSkinnedPopupMenu::kFrame);
  const auto views = m.menu.Items();
  EXPECT_TRUE(views[4].subMenu);
  const TPopupItemView french = PopupItemViewOf(m.french);
  EXPECT_TRUE(french.radio && french.checked);
}

TEST_F(PopupMenuTest, SubmenuItemsDrawnAtTheSharedWidthFitToo) {
  TSkinnedPopupMenu menu;
  menu.addAction(QStringLiteral("Short"));
  QMenu* sub = menu.addMenu(QStringLiteral("Lang"));
  QAction* longer = sub->addAction(QStringLiteral("A rather long submenu caption"));
  longer->setCheckable(true);
  (new QActionGroup(&menu))->addAction(longer);
  menu.SizeForOpening();
  // The submenu adds nothing to the height, yet its long caption sets the width for both menus.
  EXPECT_EQ(menu.Tag, 2 * 28);  // the submenu's items are not the menu's height
  const QFontMetrics fm(PopupFont());
  // The three leading spaces are those of an unchecked radio item: `longer` is checkable and
  // grouped but not checked.
  EXPECT_EQ(PopupItemWidth, fm.horizontalAdvance(QStringLiteral("   A rather long submenu caption")) + 20);
}

// Paints a vertical gradient with a glow off the centre, so the picture varies with position and a
// background copied from the wrong spot is likely to show.
QImage HomeScreenPicture(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(8, 10, 24));
  sky.setColorAt(1, QColor(30, 34, 58));
  p.fillRect(img.rect(), sky);
  QRadialGradient glow(size.width() * 0.3, size.height() * 0.4, size.width() * 0.4);
  glow.setColorAt(0, QColor(70, 80, 130, 140));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(img.rect(), glow);
  return img;
}

TEST_F(PopupMenuTest, ScreenshotOfTheMenuOverTheHomeScreen) {
  TScreenOverride screen(QSize(640, 480));
  testing::TTestWindow window(nullptr, QSize(640, 480));
  const QImage picture = HomeScreenPicture(window.size());
  QPalette pal = window.palette();
  // As the window's background brush the picture is painted by the window itself, so grabbing the
  // window yields it and the test can compare against the original.
  pal.setBrush(QPalette::Window, QBrush(picture));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  window.show();
  TMainMenu m(&window);
  const QPoint at(120, 60);
  m.menu.PopupFrom(&window, window.mapToGlobal(at));
  m.menu.setActiveAction(m.quit);
  ASSERT_FALSE(PopupBackground.isNull());

  // The menu drawn where it opened, over the window.
  QImage shot = window.grab().toImage();
  {
    // The inner block ends the painter before `shot` is read and saved.
    QPainter p(&shot);
    p.drawImage(at, m.menu.grab().toImage());
  }
  // A separator shows the window that lies under it.
  const QRect sep = m.menu.actionGeometry(m.menu.actions().at(1));
  // The separator's geometry is relative to the menu; adding the opening point turns it into
  // window coordinates.
  const QPoint probe = at + sep.center();
  // Compared with the original picture, not with another grab, so the pixel must have come through
  // capture and drawing unchanged.
  EXPECT_EQ(shot.pixel(probe), picture.pixel(probe));
  EXPECT_TRUE(shot.save(testing::ScreenshotPath(QStringLiteral("popup_menu.png"))));
  m.menu.hide();
}

}  // namespace
}  // namespace vocaris
