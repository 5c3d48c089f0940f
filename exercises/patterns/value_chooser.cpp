/*
 * Draws a palette of note glyphs and turns clicks and keys on it into a current rhythm value and
 * into commands for another window. Glyph clicks and the keys that stand for them meet in
 * GlyphClick, which works by tag: it changes the parts of the value and calls Recompute, which
 * derives the duration, rebuilds the large glyph and refreshes the lit glyphs and the text line.
 * Commands leave through Command for CommandTarget, while showing, closing, activation and help
 * requests are reported to RhythmWindow. The glyphs report as messages, the other zones through
 * mouse events of the window and of two clickable labels.
 */
#include "exercises/patterns/value_chooser.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "controls/context_help.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/language.h"
#include "notation/note_values.h"
#include "notation/val_draw.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
constexpr int kValueLeftPanel = 78;
// The height of 163 leaves out the extra row and the value line. PlaceValueLine adds them: 183 in
// all, or 208 with the row.
constexpr int kValueClientW = 354, kValueClientH = 163, kValueExtraH = 25, kValueLineH = 20;
const QColor kValueNavy(0, 0, 128), kValuePurple(128, 0, 128), kValueTeal(0, 96, 96);
const QColor kValueBody(64, 64, 96);
// The glyph under the mouse: bright on every band and on the body (the
// glyphs' own navy would vanish on the note and rest band).
const QColor kValuePointed(255, 255, 0);
// Popup help contexts: the large glyph, the eight values, then by tag note,
// rest, dotted, double-dotted, triplet and tie; the strip and the extra row.
constexpr int kValueHelpLarge = TForm_ValSelect::kWindowHelp, kValueHelpValues = 5343, kValueHelpErase = 5350, kValueHelpBack = 5351,
              kValueHelpExtraRow = 5352;
// Tags 10 to 15 map one to one on contexts 5344 to 5349, so tag 12 gives 5346. A tag outside both
// ranges falls back on the window's own context.
int ValueChooserGlyphHelp(int tag) {
  if (tag >= 1 && tag <= 8) return kValueHelpValues;
  if (tag >= 10 && tag <= 15) return 5344 + (tag - 10);
  return kValueHelpLarge;
}

// Each step of k halves the length: 1 gives 1536 ticks, 3 gives 384, 8 gives 12. As 12 divides by
// both 4 and 3, the dotted, double-dotted and triplet forms of all eight stay whole numbers. k
// must be at least 1, or the shift count turns negative.
float ValueChooserBase(int k) { return 1536.0F / static_cast<float>(1 << (k - 1)); }

}  // namespace

// The order matters. The glyphs must exist before Recompute, or ShowStates finds nothing to light,
// and PlaceValueLine must come before it too, because Relabel fits its text to the width of
// Label_Value.
TForm_ValSelect::TForm_ValSelect(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowContextHelpButtonHint) {
  handle_ = RegisterWindow(this);
  Help = new TContextHelp(this, nullptr);
  Help->Zones = [this](QPoint pos) { return HelpZoneAt(pos); };
  // Every help request takes the window away from the rhythm window.
  Help->OnRequest = [this] { SendWindowMessage(RhythmWindow, MsgRhythmNotify, 130, 0); };
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  setMouseTracking(true);
  // Modifier glyphs in their bands, over the eight values.
  const struct {
    int tag;
    // Pictures on a fixed base of 384, whatever BaseValue is: 576 is dotted (x 1.5), 672
    // double-dotted (x 1.75) and 256 a triplet (x 2/3).
    float duration;
    bool rest, tie;
    // The same colour as the band that paintEvent fills at this glyph's place; the two have to
    // change together.
    QColor band;
  } modifiers[] = {{10, 384, false, false, kValueNavy},  {11, 384, true, false, kValueNavy},
                   {12, 576, false, false, kValuePurple}, {13, 672, false, false, kValuePurple},
                   {14, 256, false, false, kValuePurple}, {15, 384, false, true, kValueTeal}};
  int x = kValueLeftPanel + 6;
  for (const auto& m : modifiers) {
    auto* g = new TValDraw(this, m.duration, m.rest, 5, 0, 0, m.tie, 0, false, m.band, Qt::white);
    g->PointedColor = kValuePointed;
    g->Render();
    g->Tag = m.tag;
    TContextHelp::SetContext(g, ValueChooserGlyphHelp(m.tag));
    g->move(x + (44 - g->width()) / 2, std::max(1, (60 - g->height()) / 2));
    g->show();
    Glyphs[m.tag] = g;
    x += 45;
  }
  for (int k = 1; k <= 8; ++k) {
    auto* g = new TValDraw(this, ValueChooserBase(k), false, 7, 0, 0, false, 0, false, kValueBody, Qt::white);
    g->PointedColor = kValuePointed;
    g->Render();
    g->Tag = k;
    TContextHelp::SetContext(g, kValueHelpValues);
    // Cells 32 wide at steps of 34 start at x 84, so the eighth ends at 84 + 238 + 32 = 354,
    // exactly the client width.
    g->move(kValueLeftPanel + 6 + (k - 1) * 34 + (32 - g->width()) / 2, 62 + std::max(0, (62 - g->height()) / 2));
    g->show();
    Glyphs[k] = g;
  }
  StripRect = QRect(kValueLeftPanel, 128, kValueClientW - kValueLeftPanel, kValueClientH - 128);
  BackArrowRect = QRect(kValueLeftPanel + 6, 132, 40, 27);
  Label_EraseAll = new QLabel(this);
  Label_EraseAll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label_EraseAll->setGeometry(kValueClientW - 160, 132, 152, 27);
  Label_EraseAll->installEventFilter(this);
  TContextHelp::SetContext(Label_EraseAll, kValueHelpErase);
  ExtraRowRect = QRect(0, kValueClientH, kValueClientW, kValueExtraH);
  Label_BarLine = new QLabel(this);
  Label_BarLine->setGeometry(40, kValueClientH + 3, 300, 19);
  Label_BarLine->installEventFilter(this);
  TContextHelp::SetContext(Label_BarLine, kValueHelpExtraRow);
  Label_BarLine->hide();
  for (QLabel* l : {Label_EraseAll, Label_BarLine}) l->setMouseTracking(true);
  Label_Value = new QLabel(this);
  Label_Value->setAlignment(Qt::AlignCenter);
  {
    QPalette vp = Label_Value->palette();
    vp.setColor(QPalette::WindowText, QColor(220, 220, 220));
    Label_Value->setPalette(vp);
  }
  PlaceValueLine();
  if (const QScreen* s = QGuiApplication::primaryScreen())
    move(s->geometry().width() * 45 / 100, s->geometry().height() * 57 / 100);
  Recompute();
  Relabel();
}

TForm_ValSelect::~TForm_ValSelect() { UnregisterWindow(handle_); }

void TForm_ValSelect::Relabel() {
  Label_EraseAll->setText(PatternText(436));
  Label_BarLine->setText(PatternText(541));
  setWindowTitle(PatternText(1364));
  const QString name = Rest ? RestValueName(Duration) : NoteValueName(Duration);
  const QString value =
      name.trimmed() + QStringLiteral(" - ") + QString::number(Duration) + PatternLiteral(" ticks midi", " MIDI ticks");
  // The longest names ("double-dotted 128th rest") take a smaller letter.
  QFont f = font();
  const int room = Label_Value->width() - 8;
  // Tries 13 pixels down to 9 and stops at the first size that fits. If even 9 is too wide, f
  // stays at 9, the text is elided in the middle and the tool tip carries it whole.
  for (int pixels = 13; pixels >= 9; --pixels) {
    f.setPixelSize(pixels);
    if (QFontMetrics(f).horizontalAdvance(value) <= room) break;
  }
  Label_Value->setFont(f);
  Label_Value->setText(QFontMetrics(f).horizontalAdvance(value) <= room
                           ? value
                           : QFontMetrics(f).elidedText(value, Qt::ElideMiddle, room));
  Label_Value->setToolTip(Label_Value->text() == value ? QString() : value);
}

// The value line sits at y 163, or 188 below the extra row, and the fixed window size follows it.
// ExtraRow must therefore be set before the call.
void TForm_ValSelect::PlaceValueLine() {
  const int top = kValueClientH + (ExtraRow ? kValueExtraH : 0);
  Label_Value->setGeometry(0, top, kValueClientW, kValueLineH);
  setFixedSize(kValueClientW, top + kValueLineH);
}

void TForm_ValSelect::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  if (e->type() == QEvent::ActivationChange && isActiveWindow())
    SendWindowMessage(RhythmWindow, MsgRhythmNotify, 110, 0);
}

void TForm_ValSelect::ShowExtraRow() {
  if (ExtraRow) return;
  ExtraRow = true;
  Label_BarLine->show();
  PlaceValueLine();
}

void TForm_ValSelect::HideExtraRow() {
  if (!ExtraRow) return;
  ExtraRow = false;
  Label_BarLine->hide();
  PlaceValueLine();
}

// The order of the tests matters: the back arrow lies inside the strip, so a strip test made first
// would hide it. mouseReleaseEvent keeps the same order for the same reason.
int TForm_ValSelect::HelpZoneAt(QPoint pos) const {
  if (pos.x() < kValueLeftPanel && pos.y() < kValueClientH) return kValueHelpLarge;
  if (BackArrowRect.contains(pos)) return kValueHelpBack;
  if (StripRect.contains(pos)) return kValueHelpErase;
  if (ExtraRow && ExtraRowRect.contains(pos)) return kValueHelpExtraRow;
  return 0;
}

void TForm_ValSelect::Command(WParam command) {
  // With no target set the command is dropped, while the value can still be chosen.
  if (CommandTarget) SendWindowMessage(CommandTarget, MsgEditSigns, command, 0);
}

// Works from the base value, not from the previous Duration, so changes do not pile up: base 3
// dotted is 576, and a switch to triplet then gives 256, not two thirds of 576.
void TForm_ValSelect::Recompute() {
  float d = ValueChooserBase(BaseValue);
  if (Modifier == 1) d *= 1.5F;
  else if (Modifier == 2) d *= 1.75F;
  else if (Modifier == 3) d = d * 2.0F / 3.0F;
  Duration = d;
  // Null on the first call, which delete accepts. Any pointer to the former large glyph is dead
  // from here on.
  delete Large;
  // The largest glyph that fits the left panel.
  for (int size = 9; size >= 3; --size) {
    Large = new TValDraw(this, Duration, Rest, static_cast<uint16_t>(size), 0, 0, Tie, 0, false, Qt::white, Qt::black);
    Large->Tag = 9;
    TContextHelp::SetContext(Large, kValueHelpLarge);
    // Size 3 is kept even if it does not fit, so Large is a live glyph after the loop and needs no
    // test below.
    if ((Large->width() <= kValueLeftPanel - 4 && Large->height() <= kValueClientH - 4) || size == 3) break;
    delete Large;
  }
  Large->move((kValueLeftPanel - Large->width()) / 2, (kValueClientH - Large->height()) / 2);
  Large->show();
  ShowStates();
  Relabel();
}

void TForm_ValSelect::ShowStates() {
  for (int k = 1; k <= 15; ++k) {
    TValDraw* g = Glyphs[k];
    // Slot 9 stays empty: the large glyph carries tag 9 but is held in Large, not in the array.
    if (!g) continue;
    bool on = false;
    if (k <= 8) on = k == BaseValue;
    else if (k == 10) on = !Rest;
    else if (k == 11) on = Rest;
    else if (k >= 12 && k <= 14) on = Modifier == k - 11;
    else if (k == 15) on = Tie;
    if (on) g->Select();
    else g->Unselect();
  }
}

void TForm_ValSelect::GlyphClick(int tag, int button) {
  bool changed = false;
  if (tag >= 1 && tag <= 8) {
    // The left button starts again from a plain note; another button swaps only the base value.
    // From a dotted rest, tag 4 gives a note of 192 ticks with the left button and a dotted rest
    // of 288 with another.
    if (button == 0) {
      Rest = false;
      Modifier = 0;
      Tie = false;
    }
    BaseValue = tag;
    changed = true;
  } else if (tag == 9) {
    // The value does not change here, so Recompute is not called; it would delete the large glyph
    // while that glyph's own click is being handled.
    Command(button == 0 ? 0 : 1);
  } else if (tag == 10 || tag == 11) {
    // "Note" and "rest" write the value chosen, as a note or a rest; another
    // button only chooses which of the two the large glyph writes.
    const bool rest = tag == 11;
    if (rest != Rest) {
      Rest = rest;
      // Done before the command goes out, so that Rest, Duration and the large glyph already agree
      // when it arrives.
      Recompute();
    }
    if (button == 0) Command(0);
  } else if (tag >= 12 && tag <= 14) {
    // Choosing the active modifier again clears it, and choosing another replaces it, so two are
    // never on together.
    Modifier = Modifier == tag - 11 ? 0 : tag - 11;
    changed = true;
  } else if (tag == 15) {
    Tie = !Tie;
    changed = true;
  }
  if (changed) Recompute();
}

MsgResult TForm_ValSelect::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  const int tag = static_cast<int>(wParam);
  if (msg == MsgValDrawClick) {
    GlyphClick(tag, static_cast<int>(lParam));
    // The glyph's release goes on to the window afterwards: answered already.
    glyphAnswered_ = true;
  } else if (msg == MsgValDrawHover && tag != pointed_) {
    // The glyph left behind is redrawn before the new one lights up. The chosen base value is not
    // given the pointed look. Tags 0 and 9 have no glyph in the array and only update pointed_.
    if (pointed_ >= 1 && pointed_ <= 15 && Glyphs[pointed_]) Glyphs[pointed_]->Repaint();
    if (tag >= 1 && tag <= 15 && Glyphs[tag] && !(tag <= 8 && tag == BaseValue)) Glyphs[tag]->ShowPointed();
    pointed_ = tag;
  }
  return 0;
}

void TForm_ValSelect::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kValueBody);
  p.fillRect(QRect(0, 0, kValueLeftPanel, kValueClientH), Qt::white);
  p.fillRect(QRect(kValueLeftPanel + 2, 0, 90, 60), kValueNavy);
  p.fillRect(QRect(kValueLeftPanel + 92, 0, 135, 60), kValuePurple);
  p.fillRect(QRect(kValueLeftPanel + 227, 0, kValueClientW - kValueLeftPanel - 227, 60), kValueTeal);
  p.fillRect(StripRect, QColor(40, 40, 60));
  p.fillRect(Label_Value->geometry(), QColor(40, 40, 60));
  p.setPen(QColor(96, 96, 128));
  p.drawLine(0, Label_Value->y(), kValueClientW - 1, Label_Value->y());
  // The back arrow.
  const QColor arrow = arrowHot_ ? QColor(0, 255, 0) : QColor(220, 220, 220);
  QPainterPath path;
  // Leaves 32 by 15 pixels: a head 12 wide on the left, and a shaft in the middle third, starting
  // 5 pixels down.
  const QRect a = BackArrowRect.adjusted(4, 6, -4, -6);
  path.moveTo(a.left(), a.center().y());
  path.lineTo(a.left() + 12, a.top());
  path.lineTo(a.left() + 12, a.top() + a.height() / 3);
  path.lineTo(a.right(), a.top() + a.height() / 3);
  path.lineTo(a.right(), a.bottom() - a.height() / 3);
  path.lineTo(a.left() + 12, a.bottom() - a.height() / 3);
  path.lineTo(a.left() + 12, a.bottom());
  path.closeSubpath();
  p.fillPath(path, arrow);
  QPalette lp = Label_EraseAll->palette();
  lp.setColor(QPalette::WindowText, eraseHot_ ? QColor(0, 255, 0) : QColor(220, 220, 220));
  Label_EraseAll->setPalette(lp);
  if (ExtraRow) {
    p.fillRect(ExtraRowRect, QColor(230, 230, 230));
    QPalette bp = Label_BarLine->palette();
    bp.setColor(QPalette::WindowText, barHot_ ? Qt::red : Qt::black);
    Label_BarLine->setPalette(bp);
    if (barHot_) {
      p.setPen(Qt::red);
      for (int i = 0; i < 5; ++i) p.drawLine(8, ExtraRowRect.top() + 5 + i * 3, 30, ExtraRowRect.top() + 5 + i * 3);
      p.drawLine(20, ExtraRowRect.top() + 5, 20, ExtraRowRect.top() + 17);
    }
  }
}

void TForm_ValSelect::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int button = e->button() == Qt::LeftButton ? 0 : 1;
  // HandleMessage sets the flag and the release that follows clears it. Without this, a click on
  // the large glyph would be answered a second time by the left panel below.
  if (glyphAnswered_) {
    glyphAnswered_ = false;
    return;
  }
  if (pos.x() < kValueLeftPanel && pos.y() < kValueClientH) GlyphClick(9, button);
  else if (BackArrowRect.contains(pos)) GlyphClick(9, 1);
  else if (StripRect.contains(pos)) Command(2);
  else if (ExtraRow && ExtraRowRect.contains(pos)) Command(3);
}

void TForm_ValSelect::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const bool arrow = BackArrowRect.contains(pos), bar = ExtraRow && ExtraRowRect.contains(pos);
  if (arrow != arrowHot_ || bar != barHot_ || eraseHot_) {
    arrowHot_ = arrow;
    barHot_ = bar;
    eraseHot_ = false;
    update();
  }
}

bool TForm_ValSelect::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == Label_EraseAll) Command(2);
    if (o == Label_BarLine) Command(3);
    // The release stops here. Both labels lie inside zones that mouseReleaseEvent answers with the
    // same commands, so passing it on would send the command twice.
    return true;
  }
  if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
    const bool in = e->type() == QEvent::Enter;
    if (o == Label_EraseAll) eraseHot_ = in;
    if (o == Label_BarLine) barHot_ = in;
    update();
  }
  return QWidget::eventFilter(o, e);
}

// Keys take the same paths as clicks, so N and S write at once, while D, P, T and L only change
// the value. Alt with a digit stands for the other mouse button and so keeps rest, modifier and
// tie. B is swallowed without effect while the extra row is hidden.
void TForm_ValSelect::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool alt = e->modifiers() & Qt::AltModifier;
  if (key == Qt::Key_Backspace || key == Qt::Key_W) GlyphClick(9, 1);
  else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_A) GlyphClick(9, 0);
  else if (key == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) Command(2);
  else if (key >= Qt::Key_1 && key <= Qt::Key_8) GlyphClick(key - Qt::Key_0, alt ? 1 : 0);
  else if (key == Qt::Key_B) {
    if (ExtraRow) Command(3);
  } else if (key == Qt::Key_D) GlyphClick(13, 0);
  else if (key == Qt::Key_L) GlyphClick(15, 0);
  else if (key == Qt::Key_N) GlyphClick(10, 0);
  else if (key == Qt::Key_P) GlyphClick(12, 0);
  else if (key == Qt::Key_S) GlyphClick(11, 0);
  else if (key == Qt::Key_T) GlyphClick(14, 0);
  else QWidget::keyPressEvent(e);
}

void TForm_ValSelect::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  SendWindowMessage(RhythmWindow, MsgWritingBox, 2, 0);
}

void TForm_ValSelect::closeEvent(QCloseEvent* e) {
  SendWindowMessage(RhythmWindow, MsgWritingBox, 1, 0);
  QWidget::closeEvent(e);
}

}  // namespace vocaris
