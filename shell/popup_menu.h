#pragma once
// The skinned popup menus of the main window and of the interval window:
// every item is a 28-pixel strip of two end caps and a stretched middle piece
// with white bold text; a separator shows what lay under the menu, captured
// when the menu opens.

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <cstdint>
#include <vector>

namespace vocaris {

// Width of every item of the menu about to open: widest text + 20.
extern int32_t PopupItemWidth;
// Point size of the menu text; set by the main window from its pixels per inch.
extern int32_t PopupFontSize;
// The window area under the menu, captured when it opens.
extern QImage PopupBackground;

constexpr int kPopupItemHeight = 28;
constexpr int kPopupSeparatorHeight = 12;
constexpr int kPopupCapWidth = 15;

// round(1152 / pixels per inch): 12 at 96, 10 at 120.
int32_t PopupFontSizeFor(int pixelsPerInch);
QFont PopupFont();

// What the drawing and measuring of one item need to know.
struct TPopupItemView {
  TPopupItemView() = default;
  TPopupItemView(const QString& caption_, const QString& shortcut_ = QString(), bool radio_ = false,
                 bool checked_ = false)
      : caption(caption_), shortcut(shortcut_), radio(radio_), checked(checked_) {}
  QString caption;   // as given, "&" included; "-" is a separator
  QString shortcut;  // empty when none
  bool radio = false;
  bool checked = false;
  bool visible = true;
  bool subMenu = false;
  bool IsSeparator() const { return caption == QLatin1String("-"); }
};

// The text the item shows: the first "&" removed, the shortcut after two
// blanks, "x  " or three blanks before a radio item.
QString PopupItemText(const TPopupItemView& item);

// QMenu's own view of an item.
TPopupItemView PopupItemViewOf(const QAction* action);

struct TPopupSizing {
  int32_t itemWidth = 0;  // becomes PopupItemWidth
  int32_t height = 0;     // becomes the menu's Tag
};
// Sizes a menu before it opens; hidden items do not count.
TPopupSizing ComputePopupSizing(const std::vector<TPopupItemView>& items, const QFontMetrics& metrics);

// Item size: PopupItemWidth wide, 12 high for a separator, else 28.
QSize MeasurePopupMenuItem(const TPopupItemView& item);
// `clientOrigin` is where the menu's item area starts on `canvas` (inside
// its frame); the background under a separator is looked up from there.
void DrawPopupMenuItem(const TPopupItemView& item, QPainter& canvas, const QRect& rect, bool selected,
                       QPoint clientOrigin = QPoint());

// The rectangle of the window (client coordinates) that lies under a menu
// opened at `open` (screen), the window's client origin on the screen being
// `origin`; near the right or bottom screen edge the menu opens to the left
// of or above the point, and so does the rectangle.
QRect PopupBackgroundRect(QPoint open, QPoint origin, QSize bitmap, QSize screen);
// Captures `window` (its picture as a client-sized image) under a menu of
// height `menuTag` into PopupBackground.
void PaintPopupMenuBackground(const QImage& window, int menuTag, QPoint open, QPoint origin);

// The left cap "LBPOPMENU" and the middle piece "CPOPMENU", 15 x 28.
QImage PopupLeftCapPicture();
QImage PopupMiddlePicture();
// The unselected strip of PopupItemWidth x 28, without text.
QImage PopupStripPicture(int width);

// Routes a QMenu's item measuring and drawing to the routines above.
class TPopupMenuStyle : public QProxyStyle {
public:
  TPopupMenuStyle();
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// A popup menu drawn with the skin. Its owner fills it with actions
// (addSeparator for "-", exclusive action groups for radio items).
class TSkinnedPopupMenu : public QMenu {
public:
  static constexpr int kFrame = 3;
  explicit TSkinnedPopupMenu(QWidget* parent = nullptr);

  // Sizes the menu as the owner does before opening it: PopupItemWidth and Tag.
  void SizeForOpening();
  // Sizes the menu, captures `window` under it and pops it up at `global`.
  void PopupFrom(QWidget* window, QPoint global);

  int32_t Tag = 0;  // height of the visible items
  std::vector<TPopupItemView> Items() const;

private:
  TPopupMenuStyle* style_;
};

}  // namespace vocaris
