/*
 * Draws and runs the small controls of the working page: the tolerance box, the beat-unit chooser
 * and the origin's labels. They hold no exercise logic and report the user's choice through
 * callbacks, which may be left unset. The chooser differs in that it is registered as a window and
 * follows the mouse through messages, keeping the last glyph pointed at in pointed_ until a click
 * reports it.
 */
#include "exercises/rhythm/rhythm_window_widgets.h"

#include <QEvent>
#include <QPainter>

#include "controls/control_support.h"
#include "notation/val_draw.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

// On the panel's black: a light blue that reads as a link, lime under the
// mouse, grey when not available.
const QString kGenesisLabelStyle = QStringLiteral(
    "QLabel { color: #66a3ff; } QLabel:hover { color: #00ff00; } QLabel:disabled { color: #808080; }");

}  // namespace

// ---------------------------------------------------------------- the tolerance box

void TBoxTolerence::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
  QFont f(QStringLiteral("Liberation Sans"));
  // The size starts from the box's height, 17 pixels for a height of 40, and the loop below
  // reduces it until the caption leaves 8 pixels free. It stops at 8 pixels even if the text is
  // still too wide.
  f.setPixelSize(std::max(10, height() / 2 - 3));
  // The caption whole within the box, whatever the language and the screen.
  while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(Text()) > width() - 8) f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  const int y1 = QFontMetrics(f).height() + 1;
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, width(), y1), Qt::AlignCenter, Text());
  // The ground is painted before the bar, and the centre line last, so that it stays visible
  // across the bar.
  p.fillRect(QRect(0, y1, width(), height() - y1), QColor(0, 0xFF, 0));
  const TToleranceBar bar = ToleranceBarOf(Tolerance, width());
  p.setPen(Qt::white);
  p.setBrush(ToQColor(bar.Colour));
  p.drawRect(QRect(bar.Left, y1, bar.Right - bar.Left, std::min(10, height() - y1)));
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(width() / 2, y1, width() / 2, height());
}

// ---------------------------------------------------------------- the beat-unit chooser

TPanelMet::TPanelMet(QWidget* parent) : QWidget(parent) {
  handle_ = RegisterWindow(this);
  resize(136, 84);
  // Tags start at 1, so slot 0 of glyphs_ stays null and pointed_ can use 0 for no glyph.
  for (int tag = 1; tag <= 10; ++tag) {
    auto* glyph = new TValDraw(this, BeatTicksOf(tag), false, 7, 0, 0, false, 0, false, Qt::white, Qt::black);
    glyph->Tag = tag;
    glyph->PointedColor = Qt::red;
    glyph->Render();  // the pointed look in red; drawn hidden, shown here
    glyph->show();
    const int row = tag <= 5 ? 0 : 1;
    // Places the glyphs five to a row, with their lower edges at 40 and 82 whatever their heights.
    // Tag 7, for instance, goes to the second row at x = 4 + 1 * 26 = 30.
    glyph->move(4 + ((tag - 1) % 5) * 26, std::max(1, (row == 0 ? 40 : 82) - glyph->height()));
    glyphs_[static_cast<size_t>(tag)] = glyph;
  }
  hide();
}

TPanelMet::~TPanelMet() { UnregisterWindow(handle_); }

void TPanelMet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

MsgResult TPanelMet::HandleMessage(uint32_t msg, WParam w, LParam) {
  const int tag = static_cast<int>(w);
  // The range test protects the index into glyphs_, and a repeated hover over the same glyph is
  // ignored. The former glyph is repainted plain before the new one is shown as pointed.
  if (msg == MsgValDrawHover && tag != pointed_ && tag >= 1 && tag <= 10) {
    if (pointed_ != 0) glyphs_[static_cast<size_t>(pointed_)]->Repaint();
    glyphs_[static_cast<size_t>(tag)]->ShowPointed();
    pointed_ = tag;
  } else if (msg == MsgValDrawClick) {
    // The choice is the glyph last pointed at, not the tag in the message. A click before any
    // hover only closes the panel.
    if (pointed_ != 0 && OnChoose) OnChoose(BeatTicksOf(pointed_));
    hide();
  }
  return 0;
}

// ---------------------------------------------------------------- the origin's action labels

TPanelGenesis::TPanelGenesis(QWidget* parent) : QWidget(parent) {
  for (QLabel*& l : Labels) {
    l = new QLabel(this);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(kGenesisLabelStyle);
    l->installEventFilter(this);
    l->hide();
  }
}

// Hides all the labels first, so an origin other than 0, 1 or 2 leaves the panel empty.
void TPanelGenesis::ShowForOrigin(int origin) {
  for (QLabel* l : Labels) l->hide();
  if (origin == 0) Labels[0]->show();
  if (origin == 1) Labels[1]->show(), Labels[2]->show(), Labels[3]->show();
  if (origin == 2) Labels[4]->show();
}

void TPanelGenesis::SetCreateAvailable(bool available) {
  QLabel* l = Labels[3];
  // A disabled label also stops counting as a click target, as eventFilter tests isEnabled.
  l->setEnabled(available);
  l->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
  l->setStyleSheet(kGenesisLabelStyle);
}

void TPanelGenesis::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

bool TPanelGenesis::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (int i = 0; i < 5; ++i)
      if (watched == Labels[static_cast<size_t>(i)] && Labels[static_cast<size_t>(i)]->isEnabled() && OnClick) {
        OnClick(i);
        // Returning true ends the event here. A release on a disabled label, or with no callback
        // set, goes on to the usual handling.
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vocaris
