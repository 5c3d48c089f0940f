/*
 * Shows 24 note values in three coloured bands of eight and lets a click step the state of each
 * one. A click on a glyph or on the cell around it arrives as the same message in HandleMessage,
 * which passes the code to CycleState; that changes the byte behind bytes_ and recolours the
 * glyphs. Codes run from 1 to 24, one above the index into the bytes and into Glyphs.
 */
#include "exercises/patterns/rest_window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/context_help.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "notation/val_draw.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
constexpr int kRestBandHeight = 80;
constexpr int kRestColumn = 36;
constexpr int kRestBandsBottom = 250;
constexpr int kRestHelpContext = 4017;
const QColor kRestBandColours[3] = {QColor(0x20, 0x1D, 0x87), QColor(0x1A, 0x6C, 0x2D), QColor(0x6D, 0x18, 0x2C)};
}  // namespace

float TForm_SilNote::CodeDuration(int code) {
  const int line = (code - 1) / 8, k = (code - 1) % 8;
  const float first[3] = {1536.0F, 2304.0F, 1024.0F};
  return first[line] / static_cast<float>(1 << k);
}

QColor TForm_SilNote::StateColour(int state) {
  switch (state) {
    case 1: return QColor(0xFF, 0x80, 0xC0);
    case 2: return Qt::yellow;
    default: return QColor(0x00, 0xFF, 0xFF);
  }
}

TForm_SilNote::TForm_SilNote(QWidget* owner, bool frenchTexts)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), french_(frenchTexts) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  for (int code = 1; code <= 24; ++code) {
    const int band = (code - 1) / 8, col = (code - 1) % 8;
    auto* g = new TValDraw(this, CodeDuration(code), false, 7, 0, 0, false, 0, false, kRestBandColours[band],
                           StateColour(0));
    g->Tag = code;
    const int left = col * kRestColumn + (kRestColumn - g->width()) / 2;
    const int top = band * kRestBandHeight + (kRestBandHeight - g->height()) / 2;
    // A glyph larger than its cell starts just inside the cell's left or top edge and does not
    // cover the neighbour before it.
    g->move(std::max(left, col * kRestColumn + 1), std::max(top, band * kRestBandHeight + 1));
    g->show();
    Glyphs[code - 1] = g;
  }
  auto legend = [this](int state) {
    auto* l = new QLabel(this);
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, StateColour(state));
    l->setPalette(lp);
    return l;
  };
  Label_NoteOnly = legend(0);
  Label_NoteOrRest = legend(1);
  Label_RestOnly = legend(2);
  Label_Hint = new QLabel(this);
  QPalette hp = Label_Hint->palette();
  hp.setColor(QPalette::WindowText, Qt::white);
  Label_Hint->setPalette(hp);
  Button_Help = new QPushButton(QStringLiteral("?"), this);
  connect(Button_Help, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), kRestHelpContext); });
  // F1 and the help mode open the window's topic too.
  new TContextHelp(this, [] { return kRestHelpContext; });
  Label_NoteOnly->setGeometry(4, 256, 88, 18);
  Label_NoteOrRest->setGeometry(94, 256, 90, 18);
  Label_RestOnly->setGeometry(186, 256, 97, 18);
  Label_Hint->setGeometry(6, 278, 240, 18);
  Button_Help->setGeometry(255, 276, 24, 22);
  setFixedSize(285, 302);
  // Has to follow the setGeometry calls, because Relabel fits the legend font to the label widths.
  Relabel();
  Recolour();
}

TForm_SilNote::~TForm_SilNote() { UnregisterWindow(handle_); }

void TForm_SilNote::Relabel() {
  setWindowTitle(Text(431));
  Label_NoteOnly->setText(Text(427));
  Label_NoteOrRest->setText(Text(428));
  Label_RestOnly->setText(Text(429));
  Label_Hint->setText(Text(430));
  // One font for the three legends, small enough for the widest of them.
  QFont f = font();
  const auto fits = [&f](QLabel* l) { return QFontMetrics(f).horizontalAdvance(l->text()) <= l->width(); };
  // Starts again from the window's own font at each call, so shorter texts get a larger size back.
  // It stops at 9 pixels even if a text is still too wide.
  while (f.pixelSize() > 9 && !(fits(Label_NoteOnly) && fits(Label_NoteOrRest) && fits(Label_RestOnly)))
    f.setPixelSize(f.pixelSize() - 1);
  for (QLabel* l : {Label_NoteOnly, Label_NoteOrRest, Label_RestOnly}) l->setFont(f);
}

void TForm_SilNote::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_SilNote::Recolour() {
  for (int code = 1; code <= 24; ++code) {
    TValDraw* g = Glyphs[code - 1];
    g->GlyphColor = StateColour((*bytes_)[code - 1]);
    g->Render();
    g->show();
  }
}

void TForm_SilNote::ShowForPattern() {
  // SetBytes does not repaint, so the glyphs take on the colours of newly set bytes here.
  Recolour();
  show();
  raise();
}

void TForm_SilNote::CycleState(int code) {
  if (Locked || code < 1 || code > 24) return;
  uint8_t& b = (*bytes_)[code - 1];
  // Runs 0, 1, 2 and back to 0, written straight into the caller's bytes.
  b = static_cast<uint8_t>((b + 1) % 3);
  if (BeepOnChange) Beep();
  Recolour();
}

MsgResult TForm_SilNote::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgValDrawClick) {
    CycleState(static_cast<int>(wParam));
    // A glyph's release goes on to the window afterwards: answered already.
    glyphAnswered_ = !selfSending_;
  }
  return 0;
}

void TForm_SilNote::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (glyphAnswered_) {
    glyphAnswered_ = false;
    return;
  }
  if (pos.y() > kRestBandsBottom || pos.y() < 0) return;
  // A release at x 100, y 90 gives first 8 and column 100 / 36 + 1 = 3, so code 11. The clamp
  // keeps the far edges within columns 1-8.
  const int first = pos.y() <= 80 ? 0 : (pos.y() <= 160 ? 8 : 16);
  const int column = std::clamp(pos.x() / kRestColumn + 1, 1, 8);
  selfSending_ = true;
  SendWindowMessage(handle_, MsgValDrawClick, static_cast<WParam>(first + column), 0);
  selfSending_ = false;
}

void TForm_SilNote::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int band = 0; band < 3; ++band) {
    const int top = band * kRestBandHeight;
    // The last band is 90 high instead of 80 and ends where clicks stop counting.
    const int bottom = band == 2 ? kRestBandsBottom : top + kRestBandHeight;
    p.fillRect(QRect(0, top, width(), bottom - top), kRestBandColours[band]);
  }
  p.setPen(Qt::white);
  for (int x = kRestColumn; x < width(); x += kRestColumn) p.drawLine(x, 0, x, kRestBandsBottom);
  p.drawLine(0, 80, width(), 80);
  p.drawLine(0, 160, width(), 160);
}

}  // namespace vocaris
