/*
 * Provides the step buttons, the common edit and title handling of the numeric boxes, and the
 * tempo boxes built on it, one of which also shows a note for the beat. A button writes its new
 * number as text into its Edit; the text change calls the virtual EditChanged, which in the tempo
 * box checks the number, stores it and reports it through Changed. A timer in each tempo box
 * repeats the held button, found through the shared g_held. A click on the built-in note goes as a
 * message to its box, which shows or hides the attached panel.
 */
#include "controls/ctrl_tempo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;
// The button now pressed, shared by all boxes; RepeatTimerTick compares timers before it steps
// this button.
TUpDoButton* g_held = nullptr;
TBeatGlyphFactory g_glyphFactory;

// Spaces around the number are ignored, but the rest must be a whole number that fits an int: " 90
// " gives 90, while "- 5", "12.5" and an empty text give notANumber.
int NumberOf(const QString& text, int notANumber, bool* isNumber = nullptr) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (isNumber) *isNumber = ok;
  return ok ? v : notANumber;
}
}  // namespace

// ---- TUpDoButton

TUpDoButton::TUpDoButton(QWidget* owner, uint8_t direction) : TCustomEllipseButton(owner), Direction(direction) {
  NormalColor = clRed;
  SetColor1(ColorToARGB(clYellow));
  SetColor2(ColorToARGB(NormalColor));
  resize(20, 40);
  SetCaptionList({direction == 0 ? QStringLiteral("+") : QStringLiteral("-")});
  ParentBufferBackground = true;
  setFocusPolicy(Qt::NoFocus);
}

TUpDoButton* TUpDoButton::Held() { return g_held; }

void TUpDoButton::Resized() {
  TCustomEllipseButton::Resized();
  if (Direction == 0) {
    SetFontSize(height());
    SetShadowSize(height());
  } else {
    SetFontSize(R(width() * 0.8));
    SetShadowSize(FontSize());
  }
  // Outline and glow keep their proportions to the caption (4 and 18 strokes at 40 pixels).
  SetBorderWidth(static_cast<uint16_t>(std::max<int64_t>(1, Round(FontSize() * 0.1))));
  SetShadowWidth(static_cast<uint16_t>(std::max<int64_t>(1, Round(ShadowSize() * 0.45))));
}

// Storing and reporting are left to the box's EditChanged. With a maximum of 400, 395 plus 10
// gives 400; a further step writes the same text, for which QLineEdit emits no textChanged.
void TUpDoButton::StepFrom(int notANumber) {
  if (!Edit) return;
  int v = NumberOf(Edit->text(), notANumber);
  v = Direction == 0 ? v + Step : v - Step;
  v = std::max(v, Minimum);
  v = std::min(v, Maximum);
  Edit->setText(QString::number(v));
}

void TUpDoButton::StepOnce() { StepFrom(0); }

void TUpDoButton::mousePressEvent(QMouseEvent* e) {
  TCustomEllipseButton::mousePressEvent(e);
  g_held = this;
  update();
  // The first repeat comes only after the timer's 500 ms; a shorter press makes just the one step
  // of the release.
  if (RepeatTimer) RepeatTimer->start();
}

void TUpDoButton::mouseReleaseEvent(QMouseEvent* e) {
  if (RepeatTimer) {
    RepeatTimer->stop();
    // RepeatTimerTick has shortened the interval to 20 ms; the next hold must begin with the long
    // wait again.
    RepeatTimer->setInterval(500);
  }
  g_held = nullptr;
  if (e->button() == Qt::LeftButton) {
    TCustomEllipseButton::mouseReleaseEvent(e);
    SetColor2(ColorToARGB(NormalColor));
    // A left release steps once, also after a hold that has repeated. A text that is no number
    // counts as 60 here, where StepOnce counts it as 0.
    StepFrom(60);
  } else {
    SetColor2(ColorToARGB(NormalColor));
  }
}

void TUpDoButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Clear) Beep();
}

// ---- TCtrlBase

TCtrlBase::TCtrlBase(QWidget* parent) : TCustomPanel32(parent) {
  edit_ = new QLineEdit(this);
  edit_->setAlignment(Qt::AlignCenter);
  edit_->setFrame(true);
  edit_->installEventFilter(this);
  // Typed, stepped and program-written text all arrive here; EditChanged can tell what ShowInEdit
  // wrote by updating_.
  QObject::connect(edit_, &QLineEdit::textChanged, this, [this]() { EditChanged(); });
  QObject::connect(edit_, &QLineEdit::editingFinished, this, [this]() { EditingFinished(); });
  title_ = new QLabel(this);
  title_->setAttribute(Qt::WA_TranslucentBackground);
  plus1_ = new TUpDoButton(this, 0);
  minus1_ = new TUpDoButton(this, 1);
  for (TUpDoButton* b : {plus1_, minus1_}) {
    b->Edit = edit_;
    b->Step = 1;
  }
}

void TCtrlBase::SetButtonColors(TColor normal1, TColor normal2, TColor down1, TColor down2, TColor up1, TColor up2) {
  for (TUpDoButton* b : {plus1_, minus1_}) {
    b->Colors.SetColor(0, ColorToARGB(normal1));
    b->Colors.SetColor(4, ColorToARGB(normal2));
    b->ColorsDown.SetColor(0, ColorToARGB(down1));
    b->ColorsDown.SetColor(4, ColorToARGB(down2));
    b->ColorsUp.SetColor(0, ColorToARGB(up1));
    b->ColorsUp.SetColor(4, ColorToARGB(up2));
    b->SetState(b->State());
  }
  plus1_->LightAlpha = 250;
}

void TCtrlBase::SetTittleColor(TColor color) {
  if (color == tittleColor_) return;
  tittleColor_ = color;
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  title_->setPalette(pal);
}

void TCtrlBase::SetGWidth(int value) {
  gWidth_ = value;
  resize(value, height());
  // Qt holds back the resize event of a widget not yet shown and sends none for an unchanged size,
  // so the layout is also called directly.
  ArrangeControls();
}

void TCtrlBase::SetGHeight(int value) {
  gHeight_ = value;
  resize(width(), value);
  ArrangeControls();
}

void TCtrlBase::ApplyHint(QWidget* w, const QString& text) const {
  w->setToolTip(showHint_ ? DisplayText(text) : QString());
}

void TCtrlBase::SetEditHint(const QString& text) {
  editHint_ = text;
  ApplyHint(edit_, text);
}

void TCtrlBase::SetCtrShowhint(bool value) {
  showHint_ = value;
  ApplyHint(edit_, editHint_);
}

void TCtrlBase::ShowInEdit(const QString& text) {
  // The earlier value is restored instead of false, so a call made while updating_ is already set
  // does not end that state too early.
  const bool was = updating_;
  updating_ = true;
  edit_->setText(text);
  updating_ = was;
}

int TCtrlBase::EditNumber(int notANumber, bool* isNumber) const {
  return NumberOf(edit_->text(), notANumber, isNumber);
}

void TCtrlBase::SetEditColours(TColor background, TColor text, bool bold) {
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, ToQColor(background));
  pal.setColor(QPalette::Text, ToQColor(text));
  pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(background));
  pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(text));
  edit_->setPalette(pal);
  QFont f = edit_->font();
  f.setBold(bold);
  edit_->setFont(f);
}

void TCtrlBase::SetTitle(const QString& text, const QString& fontName, TColor colour, bool bold) {
  title_->setText(text);
  QFont f = MakeFont(fontName, titleFontHeight_ ? titleFontHeight_ : 16, bold);
  title_->setFont(f);
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(colour));
  title_->setPalette(pal);
  title_->adjustSize();
}

// Tries the wanted height, then goes down one at a time until the title fits between the borders:
// 172 pixels in a box 180 wide with border 4. Stopping at 1 ends the loop for a title that cannot
// fit.
void TCtrlBase::FitTitle(int fontHeight) {
  QFont f = title_->font();
  auto apply = [&](int h) {
    titleFontHeight_ = h;
    const QFont made = MakeFont(QStringLiteral("Arial"), h, f.bold(), f.italic());
    f.setPixelSize(made.pixelSize());
    title_->setFont(f);
    title_->adjustSize();
  };
  apply(fontHeight);
  while (width() - 2 * Border() < title_->width() && std::abs(titleFontHeight_) > 1)
    apply(std::abs(titleFontHeight_) - 1);
}

void TCtrlBase::EditKeyDown(int) {}

void TCtrlBase::Changed() {
  if (OnChange) OnChange(*this);
}

void TCtrlBase::resizeEvent(QResizeEvent* e) {
  TCustomPanel32::resizeEvent(e);
  ArrangeControls();
}

bool TCtrlBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
      const QString before = edit_->text();
      EditKeyDown(key);
      // An arrow that changes nothing, as at the end of the range or in a box without its own
      // EditKeyDown, goes on to the edit and moves the cursor.
      if (edit_->text() != before) return true;  // the arrow stepped the number
    }
  }
  return TCustomPanel32::eventFilter(watched, event);
}

// ---- TCtrlBase2

TCtrlBase2::TCtrlBase2(QWidget* parent) : TCtrlBase(parent) {
  plus10_ = new TUpDoButton(this, 0);
  minus10_ = new TUpDoButton(this, 1);
  for (TUpDoButton* b : {plus10_, minus10_}) {
    b->Edit = edit_;
    b->Step = 10;
  }
}

void TCtrlBase2::SetButtonColors(TColor normal1, TColor normal2, TColor down1, TColor down2, TColor up1,
                                 TColor up2) {
  TCtrlBase::SetButtonColors(normal1, normal2, down1, down2, up1, up2);
  for (TUpDoButton* b : {plus10_, minus10_}) {
    b->Colors.SetColor(0, ColorToARGB(normal1));
    b->Colors.SetColor(4, ColorToARGB(normal2));
    b->ColorsDown.SetColor(0, ColorToARGB(down1));
    b->ColorsDown.SetColor(4, ColorToARGB(down2));
    b->ColorsUp.SetColor(0, ColorToARGB(up1));
    b->ColorsUp.SetColor(4, ColorToARGB(up2));
    b->SetState(b->State());
  }
}

// ---- TCtrlTempo2

TCtrlTempo2::TCtrlTempo2(QWidget* parent) : TCtrlBase2(parent) {
  SetBorder(4);
  SetColor1(clLime);
  SetColor2(clYellow);
  edit_->setFont(MakeFont(QStringLiteral("Arial"), 20));
  SetTitle(QStringLiteral("Tempo"), QStringLiteral("Arial"), clNavy, true);
  timer_ = new QTimer(this);
  timer_->setInterval(500);
  QObject::connect(timer_, &QTimer::timeout, this, [this]() { RepeatTimerTick(); });
  for (TUpDoButton* b : {plus1_, plus10_, minus1_, minus10_}) {
    b->Minimum = 40;
    b->Maximum = 400;
    b->RepeatTimer = timer_;
  }
  SetButtonColors(0x008000, 0xFFFF00, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000);
}

// Does not report: ShowInEdit sets updating_, at which EditChanged returns. EditChanged therefore
// calls Changed itself after this.
void TCtrlTempo2::SetTempo(int value) {
  tempo_ = std::clamp(value, 40, 400);
  ShowInEdit(QString::number(tempo_));
}

// Leaves tempo_ alone, so Click can bring the stored tempo back.
void TCtrlTempo2::ShowTempo(int value) { ShowInEdit(QString::number(std::clamp(value, 40, 400))); }

void TCtrlTempo2::SetTempoHint_1(const QString& text) {
  hint1_ = text;
  ApplyHint(plus1_, text);
  ApplyHint(minus1_, text);
}

void TCtrlTempo2::SetTempoHint10(const QString& text) {
  hint10_ = text;
  ApplyHint(plus10_, text);
  ApplyHint(minus10_, text);
}

void TCtrlTempo2::SetCtrShowhint(bool value) {
  TCtrlBase::SetCtrShowhint(value);
  SetTempoHint_1(hint1_);
  SetTempoHint10(hint10_);
}

void TCtrlTempo2::RepeatTimerTick() {
  // After the first wait the timer runs at 20 ms, so 100 steps take about 2.5 seconds. The held
  // button may belong to another box, hence the comparison of timers.
  timer_->setInterval(20);
  if (TUpDoButton* held = TUpDoButton::Held(); held && held->RepeatTimer == timer_) held->StepOnce();
}

void TCtrlTempo2::EditChanged() {
  if (updating_) return;
  // While the pupil is still typing, an entry that may yet grow into a
  // tempo (nothing, or a number below 40) is left as typed until the
  // editing ends; rewriting it at once would make "120" impossible to type.
  const bool typing = edit_->isModified();
  bool isNumber = false;
  int value = EditNumber(60, &isNumber);
  // With 120 typed into an empty edit, the 1 and the 12 return below and the 120 is stored and
  // reported. Typed letters become 60 at once. Text from setText does not count as modified, so a
  // 20 written that way becomes 40 at once.
  if (!isNumber) {
    if (typing && edit_->text().trimmed().isEmpty()) return;
    ShowInEdit(QStringLiteral("60"));
    value = 60;
  } else if (typing && value < 40) {
    return;
  }
  SetTempo(value);
  Changed();
}

void TCtrlTempo2::EditingFinished() {
  bool isNumber = false;
  const int value = EditNumber(60, &isNumber);
  // A number in its final form was handled when it was entered; returning here avoids a second
  // report. An empty edit or a 39 goes on, no longer counted as typing, and becomes 60 or 40.
  if (isNumber && value >= 40 && QString::number(value) == edit_->text().trimmed()) return;
  edit_->setModified(false);
  EditChanged();
}

void TCtrlTempo2::EditKeyDown(int key) {
  if (key == Qt::Key_Left || key == Qt::Key_Down) minus1_->StepOnce();
  else if (key == Qt::Key_Up || key == Qt::Key_Right) plus1_->StepOnce();
}

void TCtrlTempo2::Click() {
  TCtrlBase2::Click();
  ShowInEdit(QString::number(tempo_));
}

// At 180 by 70 with border 4 the edit is 60 wide from x 60, and the buttons are about 24 wide. The
// left pair is centred between the box's edge and the edit, at 18, the right pair between edit and
// border, at 120 + (176 - 120 - 24) / 2 = 136.
void TCtrlTempo2::ArrangeControls() {
  if (arranging_) return;
  arranging_ = true;
  if (width() == 0) resize(120, height());
  const int W = width(), H = height();
  const int ew = R(W / 3.0), fh = R(H * 0.32);
  edit_->setFont(MakeFont(QStringLiteral("Arial"), fh, edit_->font().bold()));
  const int el = R((W - ew) / 2.0), et = R(H * 0.42);
  edit_->setGeometry(el, et, ew, CellHeightOf(fh) + 6);
  const int bw = R(W * 0.1333), bh = R(H * 0.2285);
  const int top = R(H * 0.35);
  const int left1 = R((el - bw) / 2.0);
  const int left10 = el + ew + R((W - Border() - el - ew - bw) / 2.0);
  plus1_->setGeometry(left1, top, bw, bh);
  plus10_->setGeometry(left10, top, bw, bh);
  minus1_->setGeometry(left1, top + bh + 2, bw, bh);
  minus10_->setGeometry(left10, top + bh + 2, bw, bh);
  FitTitle(R((et - R(H * 0.05) + 10) * 0.75));
  // The title stays clear of the arrow buttons below it.
  const int titleTop = R(H * 0.075) - 3;
  while (titleTop + title_->height() > top + 3 && std::abs(titleFontHeight_) > 6)
    FitTitle(std::abs(titleFontHeight_) - 1);
  title_->move(R((W - title_->width()) / 2.0) - R(titleFontHeight_ * 0.2), titleTop);
  arranging_ = false;
}

// ---- TCTempo

TCTempo::TCTempo(QWidget* parent) : TCtrlTempo2(parent) {
  ShowInEdit(QStringLiteral("60"));
  SetEditColours(clNavy, clAqua);
  SetCtrShowhint(true);
  SetGWidth(180);
  SetGHeight(70);
}

// ---- the rhythm box and its beat glyph

namespace {

// A plain note of the beat's value, used until the notation's glyph is installed.
class TBeatGlyph : public QWidget {
public:
  // Puts the head's centre on the reference line: with size 10 and the line at 52 the widget
  // starts at 16, and paintEvent draws the head 43 - 7 = 36 below its top.
  TBeatGlyph(QWidget* box, const TBeatGlyphLook& look) : QWidget(box), look_(look) {
    const int s = std::max(look.Size, 4);
    setGeometry(look.Left, look.ReferenceLine - R(3.6 * s), R(2.6 * s), R(4.3 * s));
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const double s = std::max(look_.Size, 4);
    // The plain value, dotted (x 1.5) or triplet (x 2/3), that the duration is.
    double plain = 384;
    bool dotted = false;
    for (double v : {1536.0, 768.0, 384.0, 192.0, 96.0, 48.0}) {
      // 576 matches 384 x 1.5 and is dotted; 256 matches 384 x 2/3 and is drawn as a plain 384. A
      // duration with no match also shows as 384, undotted.
      if (std::abs(look_.Duration - v) < 1 || std::abs(look_.Duration - v * 2 / 3) < 1) {
        plain = v;
        break;
      }
      if (std::abs(look_.Duration - v * 1.5) < 1) {
        plain = v, dotted = true;
        break;
      }
    }
    const QColor c = ToQColor(look_.Colour);
    const QPointF head(0.75 * s, height() - 0.7 * s);
    // The tilt is for the head alone; stem, flags and dot are drawn after the restore, in upright
    // coordinates.
    g.save();
    g.translate(head);
    g.rotate(-22);
    g.setPen(QPen(c, std::max(1.0, s / 7)));
    g.setBrush(plain >= 768 ? Qt::NoBrush : QBrush(c));
    g.drawEllipse(QRectF(-0.62 * s, -0.42 * s, 1.24 * s, 0.84 * s));
    g.restore();
    // 1536 has no stem; 768 and 384 have a stem alone, and 192, 96 and 48 add one, two and three
    // flags, set 0.7 of the size apart.
    if (plain < 1536) {
      const double x = head.x() + 0.56 * s, top = head.y() - 3.3 * s;
      g.setPen(QPen(c, std::max(1.0, s / 9)));
      g.drawLine(QPointF(x, head.y() - 0.15 * s), QPointF(x, top));
      int flags = plain <= 48 ? 3 : plain <= 96 ? 2 : plain <= 192 ? 1 : 0;
      g.setBrush(c);
      for (int i = 0; i < flags; ++i) {
        const double y = top + i * 0.7 * s;
        QPainterPath p(QPointF(x, y));
        p.cubicTo(QPointF(x + 0.2 * s, y + 0.6 * s), QPointF(x + 1.1 * s, y + 0.8 * s), QPointF(x + 0.8 * s, y + 1.7 * s));
        p.cubicTo(QPointF(x + 0.9 * s, y + 1.0 * s), QPointF(x + 0.4 * s, y + 0.8 * s), QPointF(x, y + 0.7 * s));
        g.setPen(Qt::NoPen);
        g.drawPath(p);
      }
    }
    if (dotted) {
      g.setPen(Qt::NoPen);
      g.setBrush(c);
      g.drawEllipse(QPointF(head.x() + 1.05 * s, head.y()), 0.17 * s, 0.17 * s);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    SendWindowMessage(HandleOf(parentWidget()), MsgValDrawClick, 0, 0);
  }

private:
  TBeatGlyphLook look_;
};

}  // namespace

void SetBeatGlyphFactory(TBeatGlyphFactory factory) { g_glyphFactory = std::move(factory); }

TRytmCtrlTempo2::TRytmCtrlTempo2(QWidget* parent) : TCtrlTempo2(parent) {
  RegisterWindow(this);
  SetTittleColor(clNavy);
  equals_ = new QLabel(QStringLiteral("="), this);
  equals_->setAttribute(Qt::WA_TranslucentBackground);
  QPalette pal = equals_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(clNavy));
  equals_->setPalette(pal);
  glyphSize_ = R(height() * 0.15);
  glyphBackground_ = GetBackgroundColorAt(R(width() * 0.05) + 50, 10);
  // Must be set before SetGWidth, whose layout makes the first glyph from it. The check after the
  // sizes acts only if that gave no glyph, as when a factory returns null.
  beatValue_ = 384;
  SetGWidth(180);
  SetGHeight(70);
  if (!glyph_) SetBeatUnit(beatValue_);
}

// Replaces the glyph instead of changing it, since the look is handed over once, when the glyph is
// made. Size, place and colours are therefore read afresh here, and ArrangeControls calls this
// again when the note needs another size.
void TRytmCtrlTempo2::SetBeatUnit(float value) {
  beatValue_ = value;
  if (glyph_) {
    delete glyph_.data();
    glyph_ = nullptr;
  }
  const QImage& bg = Background();
  glyphBackground_ = GetBackgroundColorAt(R(bg.width() * 0.02), R(bg.height() * 0.4));
  TBeatGlyphLook look;
  look.Duration = value;
  look.Size = glyphSize_;
  look.Left = R(width() * 0.05);
  look.ReferenceLine = R(height() * 0.75);
  look.Background = glyphBackground_;
  look.Colour = TittleColor();
  glyph_ = g_glyphFactory ? g_glyphFactory(this, look) : new TBeatGlyph(this, look);
  if (glyph_) {
    glyph_->setCursor(Qt::PointingHandCursor);
    // The note may be made while its window holds its updates, and would
    // then keep them held for good: the box showed "= 60" without its note.
    glyph_->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    glyph_->setAttribute(Qt::WA_UpdatesDisabled, false);
    glyph_->show();
  }
  equals_->update();
}

void TRytmCtrlTempo2::ArrangeControls() {
  if (arranging_ || !equals_) return;
  arranging_ = true;
  const int W = width(), H = height();
  const int ew = R(W / 4.0), fh = R(H * 0.3);
  edit_->setFont(MakeFont(QStringLiteral("Arial"), fh, edit_->font().bold()));
  const int el = R(W * 0.51), et = R(H * 0.42);
  const int eh = CellHeightOf(fh) + 6;
  edit_->setGeometry(el, et, ew, eh);
  const int bw = R(W * 0.1166), bh = R(H * 0.2);
  const int left1 = el - R(bw * 1.2), left10 = R(bw * 0.2) + el + ew;
  plus1_->setGeometry(left1, et, bw, bh);
  plus10_->setGeometry(left10, et, bw, bh);
  minus1_->setGeometry(left1, et + bh + Border(), bw, bh);
  minus10_->setGeometry(left10, et + bh + Border(), bw, bh);
  FitTitle(R((et - R(H * 0.05) + 11) * 0.65));
  title_->move(R((W - title_->width()) / 2.0), R(H * 0.075) - 3);
  arranging_ = false;
  // Comes after arranging_ is cleared, as the rest of the layout is then in place. The new size is
  // capped at 19.
  if (glyphSize_ != R(H * 0.15) || !glyph_) {
    glyphSize_ = std::min(R(GHeight() * 0.15), 19);
    SetBeatUnit(beatValue_);
  }
  QFont f = MakeFont(QStringLiteral("Arial"), fh, true);
  equals_->setFont(f);
  equals_->adjustSize();
  equals_->move(R(W * 0.25), R((eh - CellHeightOf(fh)) * 0.7) + et);
}

void TRytmCtrlTempo2::TogglePanel() {
  if (!AttachedPanel) return;
  // x() and y() are in the coordinates of the box's parent, so the panel lands just below the box
  // when both have the same parent.
  AttachedPanel->move(x() + 12, y() + height());
  // isHidden tells of the panel's own setting, so the toggle works even while the window around it
  // is not visible.
  AttachedPanel->setVisible(AttachedPanel->isHidden());
}

MsgResult TRytmCtrlTempo2::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgValDrawClick) TogglePanel();
  return 0;
}

}  // namespace vocaris
