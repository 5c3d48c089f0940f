/*
 * Sizes, paints and opens popup menus whose items are drawn as skinned strips. PopupFrom runs
 * SizeForOpening, which leaves the common item width in PopupItemWidth and the menu height in Tag,
 * then copies the window area below the menu into PopupBackground, and shows the menu last. From
 * there QMenu calls TPopupMenuStyle, which turns a menu item's style option into a TPopupItemView
 * and hands it to the measuring and drawing routines. Those read the width, font size and
 * background from the shared variables, so these must be set before the menu is laid out or
 * painted.
 */
#include "shell/popup_menu.h"

#include <QActionGroup>
#include <QEvent>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "controls/control_support.h"
#include "foundation/numbers.h"
#include "platform/screen.h"

namespace vocaris {

int32_t PopupItemWidth = 0;
int32_t PopupFontSize = 12;
QImage PopupBackground;

namespace {

const QColor kWindowGrey(42, 42, 42);  // the main window's colour, behind the rounded caps

// The gradient runs from y 0 to 28 in the picture's own pixels, so it fits a picture one strip
// high, painted from its top. The quick change between 0.45 and 0.55, about y 12.6 to 15.4, makes
// the break across the middle.
QLinearGradient StripGradient() {
  QLinearGradient g(0, 0, 0, kPopupItemHeight);
  g.setColorAt(0.0, QColor(96, 118, 170));
  g.setColorAt(0.45, QColor(40, 58, 112));
  g.setColorAt(0.55, QColor(24, 38, 86));
  g.setColorAt(1.0, QColor(12, 20, 52));
  return g;
}

}  // namespace

// Keeps the text near 16 pixels high at any resolution, because the strips have a fixed pixel
// height: points times pixels per inch over 72 comes to 1152 / 72 = 16. The max keeps a zero
// resolution from dividing by zero.
int32_t PopupFontSizeFor(int pixelsPerInch) {
  return static_cast<int32_t>(Round(1152.0 / std::max(1, pixelsPerInch)));
}

QFont PopupFont() { return MakeFont(QStringLiteral("Arial"), FontHeightFromSize(PopupFontSize), true); }

QString PopupItemText(const TPopupItemView& item) {
  QString text = item.caption;
  // Only the first ampersand goes, and before the shortcut is added, so one in the shortcut stays.
  const int amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0) text.remove(amp, 1);
  if (!item.shortcut.isEmpty()) text += QLatin1String("  ") + item.shortcut;
  // The chosen item of a group carries a round mark, as a radio item does.
  if (item.radio) text = (item.checked ? QStringLiteral("\u25CF  ") : QStringLiteral("   ")) + text;
  return text;
}

// Feeds the sizing, as ViewOfOption feeds the painting. Both must lead to the same text for an
// item, or the computed width will not fit what is drawn.
TPopupItemView PopupItemViewOf(const QAction* action) {
  TPopupItemView v;
  v.caption = action->isSeparator() ? QStringLiteral("-") : action->text();
  v.shortcut = action->shortcut().toString(QKeySequence::NativeText);
  v.radio = action->isCheckable() && action->actionGroup() && action->actionGroup()->isExclusive();
  v.checked = action->isChecked();
  v.visible = action->isVisible();
  v.subMenu = action->menu() != nullptr;
  return v;
}

// Two visible items and one separator give a height of 28 + 28 + 12 = 68. An empty list gives
// height 0 and width 20.
TPopupSizing ComputePopupSizing(const std::vector<TPopupItemView>& items, const QFontMetrics& metrics) {
  TPopupSizing s;
  for (const TPopupItemView& item : items) {
    if (!item.visible) continue;
    s.height += item.IsSeparator() ? kPopupSeparatorHeight : kPopupItemHeight;
    // The text as drawn, prefix and shortcut included, so that none is cut.
    const QString text = item.IsSeparator() ? QStringLiteral("-") : PopupItemText(item);
    s.itemWidth = std::max(s.itemWidth, metrics.horizontalAdvance(text));
  }
  // Ten pixels on either side of the text, which DrawPopupMenuItem starts 10 pixels in.
  s.itemWidth += 20;
  return s;
}

QSize MeasurePopupMenuItem(const TPopupItemView& item) {
  return QSize(PopupItemWidth, item.IsSeparator() ? kPopupSeparatorHeight : kPopupItemHeight);
}

QImage PopupLeftCapPicture() {
  QImage img(kPopupCapWidth, kPopupItemHeight, QImage::Format_RGB32);
  img.fill(kWindowGrey);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The shape is wider than the picture, so its right end is cut off and only the left corners
  // look round. The edge then runs on into the middle piece.
  path.addRoundedRect(QRectF(1.5, 1.5, kPopupCapWidth + 20, kPopupItemHeight - 3), 11, 11);
  p.setPen(QPen(QColor(150, 170, 215), 1));
  p.setBrush(StripGradient());
  p.drawPath(path);
  // A gloss along the top half.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRoundedRect(QRectF(4, 3, kPopupCapWidth + 20, 10), 5, 5);
  return img;
}

QImage PopupMiddlePicture() {
  QImage img(kPopupCapWidth, kPopupItemHeight, QImage::Format_RGB32);
  img.fill(kWindowGrey);
  QPainter p(&img);
  p.fillRect(QRect(0, 2, kPopupCapWidth, kPopupItemHeight - 3), StripGradient());
  // The border rows at y 1 and 26 and the gloss from y 3 continue those of the cap. Each row has
  // one colour from side to side, so the piece can be stretched to any width.
  p.fillRect(QRect(0, 1, kPopupCapWidth, 1), QColor(150, 170, 215));
  p.fillRect(QRect(0, kPopupItemHeight - 2, kPopupCapWidth, 1), QColor(150, 170, 215));
  p.fillRect(QRect(0, 3, kPopupCapWidth, 10), QColor(255, 255, 255, 40));
  return img;
}

QImage PopupStripPicture(int width) {
  // Two caps need 30 pixels; anything narrower would make them overlap.
  width = std::max(width, 2 * kPopupCapWidth);
  QImage strip(width, kPopupItemHeight, QImage::Format_RGB32);
  strip.fill(kWindowGrey);
  QPainter p(&strip);
  const QImage cap = PopupLeftCapPicture();
  p.drawImage(QRect(kPopupCapWidth, 0, width - kPopupCapWidth, kPopupItemHeight), PopupMiddlePicture());
  p.drawImage(0, 0, cap);
  // The left cap mirrored is the right cap, flush with the end so that no
  // sliver of the middle piece shows beyond it.
  p.drawImage(QRect(width - kPopupCapWidth, 0, kPopupCapWidth, kPopupItemHeight), cap.mirrored(true, false));
  return strip;
}

void DrawPopupMenuItem(const TPopupItemView& item, QPainter& canvas, const QRect& rect, bool selected,
                       QPoint clientOrigin) {
  canvas.save();
  // The rectangle is in menu coordinates while PopupBackground begins at the item area, so the
  // origin is subtracted: with origin (3, 3), a separator at y 59 reads the picture from y 56.
  if (item.IsSeparator()) {
    // Transparent: what lay under the menu.
    if (!PopupBackground.isNull()) canvas.drawImage(rect, PopupBackground, rect.translated(-clientOrigin));
    canvas.restore();
    return;
  }
  const QString text = PopupItemText(item);
  const QFont font = PopupFont();
  const int textHeight = QFontMetrics(font).height();
  // Text placed 10 pixels in and centred on the strip, 5 pixels down at the
  // documented size.
  const int textTop = std::max(0, (kPopupItemHeight - textHeight) / 2);
  if (selected) {
    canvas.setPen(ToQColor(clGray));
    canvas.setBrush(ToQColor(clNavy));
    // A one-pixel outline falls one pixel beyond the rectangle's width and height, hence the -1.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    canvas.setFont(font);
    canvas.setPen(ToQColor(clAqua));
    canvas.drawText(QRect(rect.left() + 10, rect.top() + textTop, rect.width() - 10, textHeight),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  } else {
    // The text is painted into the strip, so both reach the canvas in one copy. The strip is never
    // narrower than 30 pixels; a narrower item gets it squeezed into its rectangle.
    QImage strip = PopupStripPicture(PopupItemWidth);
    {
      QPainter sp(&strip);
      sp.setRenderHint(QPainter::TextAntialiasing);
      sp.setFont(font);
      sp.setPen(Qt::white);
      sp.drawText(QRect(10, textTop, strip.width() - 10, textHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  text);
    }
    canvas.drawImage(rect, strip, QRect(0, 0, strip.width(), kPopupItemHeight));
  }
  if (item.subMenu) {
    // The arrow that says a submenu opens from here.
    const int x = rect.right() - 14, y = rect.center().y();
    QPolygon arrow;
    arrow << QPoint(x, y - 4) << QPoint(x + 5, y) << QPoint(x, y + 4);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(selected ? ToQColor(clAqua) : QColor(Qt::white));
    canvas.drawPolygon(arrow);
  }
  canvas.restore();
}

// The 3 added on both axes skips the menu's frame, so the rectangle starts where the items do.
// With the menu opened at (500, 300) and the window's origin at (100, 50), it starts at (403,
// 253).
QRect PopupBackgroundRect(QPoint open, QPoint origin, QSize bitmap, QSize screen) {
  int left = open.x() - origin.x() + 3;
  // Two pixels past the right edge are tolerated before the side is switched; the bottom edge has
  // no such allowance. On a screen 1920 wide, opening at x 1800 with a 220-pixel bitmap reaches
  // 2020, so the rectangle moves 220 to the left.
  if (open.x() + bitmap.width() > screen.width() + 2) left = open.x() - origin.x() + 3 - bitmap.width();
  int top = open.y() - origin.y() + 3;
  if (open.y() + bitmap.height() > screen.height()) top = open.y() - origin.y() + 3 - bitmap.height();
  return QRect(QPoint(left, top), bitmap);
}

// Needs the final PopupItemWidth and menu height, since both set the size of the capture. The 6 is
// the frame above and below the items.
void PaintPopupMenuBackground(const QImage& window, int menuTag, QPoint open, QPoint origin) {
  const QSize size(PopupItemWidth + 20, menuTag + 6);
  const QRect from = PopupBackgroundRect(open, origin, size, ScreenSize());
  PopupBackground = QImage(size, QImage::Format_RGB32);
  // Where the menu reaches past the window there is no picture to copy, and this grey remains.
  PopupBackground.fill(kWindowGrey);
  QPainter p(&PopupBackground);
  p.drawImage(QPoint(0, 0), window, from);
}

// ---------------------------------------------------------------- style

TPopupMenuStyle::TPopupMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {

// QMenu passes caption and shortcut as one text parted by a tab: "&Open", tab, "Ctrl+O" is split
// back into the two fields. Without a tab the shortcut stays empty.
TPopupItemView ViewOfOption(const QStyleOptionMenuItem& o) {
  TPopupItemView v;
  if (o.menuItemType == QStyleOptionMenuItem::Separator) {
    v.caption = QStringLiteral("-");
    return v;
  }
  const int tab = o.text.indexOf(QLatin1Char('\t'));
  v.caption = tab >= 0 ? o.text.left(tab) : o.text;
  v.shortcut = tab >= 0 ? o.text.mid(tab + 1) : QString();
  v.radio = o.checkType == QStyleOptionMenuItem::Exclusive;
  v.checked = o.checked;
  v.subMenu = o.menuItemType == QStyleOptionMenuItem::SubMenu;
  return v;
}

}  // namespace

void TPopupMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (element == CE_MenuItem) {
    if (const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      // A disabled item keeps its normal strip even while it is the current one.
      const bool selected = (o->state & State_Selected) && (o->state & State_Enabled) &&
                            o->menuItemType != QStyleOptionMenuItem::Separator;
      DrawPopupMenuItem(ViewOfOption(*o), *painter, o->rect, selected,
                        QPoint(TSkinnedPopupMenu::kFrame, TSkinnedPopupMenu::kFrame));
      return;
    }
  }
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, kWindowGrey);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TPopupMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  if (element == PE_PanelMenu || element == PE_FrameMenu) {
    // A thin dark frame, lit at the top-left, around the strips.
    const QRect r = option->rect;
    // Only the panel is filled; the frame pass must leave the items inside it alone.
    if (element == PE_PanelMenu) painter->fillRect(r, kWindowGrey);
    painter->save();
    painter->setPen(QColor(90, 90, 90));
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    // The dark lines come second, so they win the two corners they share with the lit ones.
    painter->setPen(QColor(16, 16, 16));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize TPopupMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const {
  // The size Qt proposes is ignored for items; the width comes from PopupItemWidth, so all of them
  // line up.
  if (type == CT_MenuItem) {
    if (const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
      return MeasurePopupMenuItem(ViewOfOption(*o));
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TPopupMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // With the other margins at 0, the item area starts exactly kFrame pixels inside the menu. The
    // separator lookup in drawControl and the 3 in PopupBackgroundRect both rely on this.
    case PM_MenuPanelWidth: return TSkinnedPopupMenu::kFrame;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

// ---------------------------------------------------------------- menu

TSkinnedPopupMenu::TSkinnedPopupMenu(QWidget* parent) : QMenu(parent), style_(new TPopupMenuStyle) {
  // A widget does not take ownership of the style it is given, so the menu becomes its parent and
  // frees it.
  style_->setParent(this);
  setStyle(style_);
  setFont(PopupFont());
  // Every separator is drawn, as counted in Tag and in the captured background.
  setSeparatorsCollapsible(false);
}

std::vector<TPopupItemView> TSkinnedPopupMenu::Items() const {
  std::vector<TPopupItemView> items;
  for (const QAction* a : actions()) items.push_back(PopupItemViewOf(a));
  return items;
}

// Must run again before each opening, because actions, font size and the shared PopupItemWidth may
// have changed since. Tag gets the height of this menu alone, while the width may still grow for
// the submenus below.
void TSkinnedPopupMenu::SizeForOpening() {
  const QFont font = PopupFont();
  const TPopupSizing s = ComputePopupSizing(Items(), QFontMetrics(font));
  PopupItemWidth = s.itemWidth;
  Tag = s.height;
  setFont(font);
  // Submenus are drawn at the same width; their texts must fit too.
  for (QAction* a : actions()) {
    // Goes one level down. If this menu needs 180 pixels and a submenu 210, both are drawn 210
    // wide. The submenu borrows this menu's style, so its items go through the same drawing.
    if (QMenu* sub = a->menu()) {
      std::vector<TPopupItemView> subItems;
      for (const QAction* b : sub->actions()) subItems.push_back(PopupItemViewOf(b));
      PopupItemWidth = std::max(PopupItemWidth, ComputePopupSizing(subItems, QFontMetrics(font)).itemWidth);
      if (sub->style() != style_) sub->setStyle(style_);
      sub->setFont(font);
    }
  }
  // The item rectangles follow the new width.
  QEvent e(QEvent::StyleChange);
  // QMenu keeps the item rectangles it has computed; the event makes it drop them, and adjustSize
  // then asks for the new size.
  QCoreApplication::sendEvent(this, &e);
  adjustSize();
}

void TSkinnedPopupMenu::PopupFrom(QWidget* window, QPoint global) {
  SizeForOpening();
  // Without a window nothing is captured, and PopupBackground keeps its previous content.
  if (window) {
    const QImage picture = window->grab().toImage();
    PaintPopupMenuBackground(picture, Tag, global, window->mapToGlobal(QPoint(0, 0)));
  }
  popup(global);
}

}  // namespace vocaris
