// The drawn arrow controls: the pair of arrow buttons, the navigator and the
// spin edit with its caption panel.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "controls/gdip_input_parts.h"
#include "controls/gdip_inputs.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
}  // namespace

// ---- TPanelCaptionSingle

TPanelCaptionSingle::TPanelCaptionSingle(QWidget* parent) : TInFlatePanelGDIP(parent) {
  // Item 0 holds the caption. It is added before AdjustToHeight, which positions that item by
  // index.
  resize(100, 30);
  HoverInflate = 0;
  StyleCaptionPanel(*this, 0xFF9090FF, 0xFFFFFFFE, captionColor_);
  AddTextItem(caption_, QPointF(5, 5));
  AdjustToHeight();
}

// The panel may go before its client does, for instance when their common parent is destroyed, so
// a spin edit is told to forget it. The cast gives null for another kind of client or for none.
TPanelCaptionSingle::~TPanelCaptionSingle() {
  if (auto* spin = dynamic_cast<TCustomGpSpinEdit*>(client_.data())) spin->CaptionPanelDestroyed();
}

// Text size and offset follow the height: 30 pixels give a size of 24 and an item at (3, 2.7).
void TPanelCaptionSingle::AdjustToHeight() {
  SetItemFontSize(0.8f * height());
  SetTextItemPosition(0, QPointF(0.1 * height(), 0.09 * height()));
}

void TPanelCaptionSingle::SetCaption(const QString& text) {
  caption_ = text;
  BeginUpdate();
  SetTextItemText(0, text);
  EndUpdate();
}

void TPanelCaptionSingle::SetCaptionColor(ARGB c) {
  SetDefaultTextColor(c);
  captionColor_ = c;
  SetTextItem(0, caption_, c);
}

// The panel becomes a sibling of the control, because LayoutCaption places it with the control's
// geometry, which is in the parent's coordinates. Qt hides a widget when its parent changes, and
// the layout call also sets its visibility again. A null control leaves the old client in place.
void TPanelCaptionSingle::SetClient(TCustomControlForMe* control) {
  if (!control) return;
  setParent(control->parentWidget());
  client_ = control;
  control->LayoutCaption();
}

void TPanelCaptionSingle::resizeEvent(QResizeEvent* e) {
  TInFlatePanelGDIP::resizeEvent(e);
  AdjustToHeight();
  RepaintAll();
}

// ---- Arrow-button containers

void ColourArrowButton(TGDIPUpDoButton* b) {
  SetFaceColours(*b, 0xFF55AAFF, 0xFFAAFFFF, 0xFF55FFAA, 0xFF55FFAA);
  b->SetColorDown1(0xFFFFAA55);
  b->SetColorDown2(0xFFFFAA55);
}

// Each button gets its symbol 0 before Layout runs, since Layout reads that symbol's colour and
// updates it.
TCustomGpUpDownButton::TCustomGpUpDownButton(QWidget* parent) : TCustomControlForMe(parent) {
  resize(40, 25);
  first_ = new TGDIPUpDoButton(this);
  second_ = new TGDIPUpDoButton(this);
  first_->Tag = 11;
  second_->Tag = 22;
  for (TGDIPUpDoButton* b : {first_, second_}) {
    ColourArrowButton(b);
    b->AddSymbol(0, 0, width(), height(), 0, arrowColor_, true, DrawArrowSymbol);
  }
  Layout();
}

void TCustomGpUpDownButton::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const bool stacked = orientation_ == 1;
  // The last argument of the symbol selects the arrow's direction: 1 and 3 for the stacked pair, 0
  // and 2 side by side.
  const int params[2] = {stacked ? 1 : 0, stacked ? 3 : 2};
  if (stacked) {
    // First (down) at the bottom, second (up) above it.
    const int h1 = height() / 2;
    // The second button takes the odd pixel: a height of 25 gives the first 12 and the second 13,
    // with no gap between them.
    first_->setGeometry(0, height() - h1, width(), h1);
    second_->setGeometry(0, 0, width(), height() - h1);
  } else {
    const int w1 = width() / 2;
    first_->setGeometry(0, 0, w1, height());
    second_->setGeometry(w1, 0, width() - w1, height());
  }
  int i = 0;
  for (TGDIPUpDoButton* b : {first_, second_}) {
    b->SetRadius(3);
    b->SetLightRadius(std::min(width(), height()));
    b->LightAngle = stacked ? 0 : 90;
    // A disabled button keeps the colour its symbol already has, so a resize does not turn an
    // arrow greyed at a bound back to the normal colour.
    const ARGB c = b->isEnabled() && isEnabled() ? arrowColor_ : b->Symbol(0).Color;
    b->UpdateSymbol(0, 0, 0, b->width(), b->height(), params[i++], c, true);
    b->UpdateColors();
  }
}

// One press makes two reports: OnMouseDown with 1011 or 1022 (the button's tag plus 1000), then
// OnClick with 1 for the first button and 0 for the second. Either callback may be unset.
void TCustomGpUpDownButton::ButtonPressed(TGDIPUpDoButton& b) {
  if (OnMouseDown) OnMouseDown(*this, b.Tag + 1000, 0);
  if (OnClick) OnClick(*this, &b == first_ ? 1 : 0);
}

void TCustomGpUpDownButton::SetOrientation(uint8_t value) {
  orientation_ = value;
  Layout();
}

// The symbols are recoloured before Layout, which would otherwise carry on with the old colour on
// a disabled button.
void TCustomGpUpDownButton::SetSymbolColor(ARGB c) {
  arrowColor_ = c;
  for (TGDIPUpDoButton* b : {first_, second_}) b->UpdateSymbol(0, 0, 0, b->width(), b->height(), b->Symbol(0).Param, c, true);
  Layout();
}

void TCustomGpUpDownButton::SetButtonColor1(ARGB c) {
  first_->SetColor1(c);
  second_->SetColor1(c);
}

void TCustomGpUpDownButton::SetButtonColor2(ARGB c) {
  first_->SetColor2(c);
  second_->SetColor2(c);
}

void TCustomGpUpDownButton::SetHostControl(TCustomControlForMe* host) {
  first_->HostControl = host;
  second_->HostControl = host;
}

namespace {
void ShowArrow(TGDIPUpDoButton* b, ARGB colour, bool enabled) {
  const TSymbol& s = b->Symbol(0);
  b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, colour, true);
  // A disabled widget gets no mouse events, so its state is reset before it is switched off.
  if (!enabled) b->ResetState();
  b->setEnabled(enabled);
  b->UpdateColors();
}
}  // namespace

// Stacked: the second button is the up arrow, the first the down arrow.
void TCustomGpUpDownButton::ShowAtMaximum() {
  // While the whole pair is disabled the arrows are left as they are; the spin edit applies its
  // bounds again when it is enabled.
  if (!isEnabled()) return;
  ShowArrow(first_, arrowColor_, true);
  ShowArrow(second_, kDisabledGrey, false);
}

void TCustomGpUpDownButton::ShowAtMinimum() {
  if (!isEnabled()) return;
  ShowArrow(first_, kDisabledGrey, false);
  ShowArrow(second_, arrowColor_, true);
}

void TCustomGpUpDownButton::ShowInRange() {
  if (!isEnabled()) return;
  ShowArrow(first_, arrowColor_, true);
  ShowArrow(second_, arrowColor_, true);
}

void TCustomGpUpDownButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

TCustomGpNavigator::TCustomGpNavigator(QWidget* parent) : TCustomControlForMe(parent) {
  resize(200, 30);
  // The order is first, previous, next, last; Layout, ButtonPressed and changeEvent all rely on
  // these indexes.
  const int tags[4] = {33, 11, 22, 44};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new TGDIPUpDoButton(this);
    buttons_[i]->Tag = tags[i];
    ColourArrowButton(buttons_[i]);
    buttons_[i]->AddSymbol(0, 0, 20, 20, 0, arrowColor_, true, DrawNavigatorSymbol);
  }
  Layout();
}

void TCustomGpNavigator::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const bool row = orientation_ == 0;
  // Direction and bar of first, previous, next, last.
  const int rowParams[4] = {2 | 1 << 16, 2, 0, 0 | 1 << 16};
  // The low bits give the direction and bit 16 adds the bar, so first and previous differ only in
  // that bit.
  const int columnParams[4] = {1 | 1 << 16, 1, 3, 3 | 1 << 16};
  for (int i = 0; i < 4; ++i) {
    TGDIPUpDoButton* b = buttons_[i];
    if (row) {
      const int w = width() / 4;
      // The last button takes what the division leaves over: a width of 202 gives 50, 50, 50 and
      // 52.
      b->setGeometry(i * w, 0, i == 3 ? width() - 3 * w : w, height());
      b->LightAngle = 90;
    } else {
      // Top to bottom: last, next, previous, first.
      const int h = height() / 4;
      const int slot = 3 - i;
      b->setGeometry(0, slot * h, width(), slot == 3 ? height() - 3 * h : h);
      b->LightAngle = 0;
    }
    b->SetRadius(3);
    b->SetLightRadius(std::min(width(), height()));
    b->UpdateSymbol(0, 0, 0, b->width(), b->height(), row ? rowParams[i] : columnParams[i],
                    b->Symbol(0).Color, true);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::ButtonPressed(TGDIPUpDoButton& b) {
  if (OnMouseDown) OnMouseDown(*this, b.Tag + 1000, 0);
  // OnClick numbers the buttons backwards: first 3, previous 2, next 1, last 0.
  const int kind = &b == buttons_[0] ? 3 : &b == buttons_[1] ? 2 : &b == buttons_[2] ? 1 : 0;
  if (OnClick) OnClick(*this, kind);
}

void TCustomGpNavigator::SetOrientation(uint8_t value) {
  orientation_ = value;
  Layout();
}

// The new colour is remembered even while the navigator is disabled and drawn grey; changeEvent
// brings it back on enabling.
void TCustomGpNavigator::SetSymbolColor(ARGB c) {
  arrowColor_ = c;
  for (TGDIPUpDoButton* b : buttons_) {
    const TSymbol& s = b->Symbol(0);
    b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, isEnabled() ? c : kDisabledGrey, true);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  for (int i = 0; i < 4; ++i) {
    TGDIPUpDoButton* b = buttons_[i];
    // At the first position, first and previous stay off.
    const bool off = !isEnabled() || (position_ == 0 && i < 2);
    const TSymbol& s = b->Symbol(0);
    b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, off ? kDisabledGrey : arrowColor_, true);
    // Qt disables the children along with their parent, so the buttons' own flags are set only
    // while the navigator is enabled.
    if (isEnabled()) b->setEnabled(!off);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

// The value text is item 0 of the body and must exist before Layout moves it. The body and both
// arrows get this control as their host.
TCustomGpSpinEdit::TCustomGpSpinEdit(QWidget* parent) : TCustomControlForMe(parent) {
  setFocusPolicy(Qt::TabFocus);
  resize(190, 25);
  body_ = new TControlPanel(this);
  body_->HostControl = this;
  body_->SetColor1(0xFF9090FF);
  body_->SetColor2(0xFFFFFFFE);
  body_->SetDefaultTextColor(textColor_);
  body_->AddTextItem(QStringLiteral("0"), QPointF(5, 3));
  upDown_ = new TCustomGpUpDownButton(this);
  upDown_->setObjectName(QStringLiteral("UpDown"));
  upDown_->SetOrientation(1);
  upDown_->SetHostControl(this);
  Layout();
}

// The caption panel is a child of this control's parent, so Qt does not delete it along with this
// control. If there is none, the delete has no effect.
TCustomGpSpinEdit::~TCustomGpSpinEdit() {
  StopAutoRepeat(this);
  delete captionPanel_.data();
}

void TCustomGpSpinEdit::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const int h = height();
  // The arrows take 0.6 of the height: at 190 by 25 they are 15 wide and the body 175. The body's
  // width stops at 0 when the control is narrower than its arrows.
  const int w = R(0.6 * h);
  upDown_->setGeometry(width() - w, 0, w, h);
  body_->setGeometry(0, 0, std::max(0, width() - w), h);
  body_->LightLeftBorder = R(0.1 * h);
  body_->LightTopBorder = R(0.1 * h);
  body_->SetRadius(10);
  body_->SetTextItemPosition(0, QPointF(R(0.1 * h), R(0.05 * h)));
  body_->SetItemFontSize(R(0.8 * h));
  body_->RepaintAll();
  if (hasCaption_) LayoutCaption();
}

// The maximum is tested first, so when Min equals Max and both flags are set, the up arrow is the
// one that goes grey.
void TCustomGpSpinEdit::ApplyBounds() {
  if (DisableAtMaximum && value_ >= Max) upDown_->ShowAtMaximum();
  else if (DisableAtMinimum && Min >= value_) upDown_->ShowAtMinimum();
  else upDown_->ShowInRange();
}

// Clamps, stores and shows the value without calling OnChange; only Step reports. Auto-repeat
// stops when a bound is overstepped, not when it is reached: with Max 10, the step to 10 lets it
// run and the next request, 11, ends it.
void TCustomGpSpinEdit::SetValue(int v) {
  if (v > Max) {
    StopAutoRepeat(this);
    v = Max;
  } else if (v < Min) {
    StopAutoRepeat(this);
    v = Min;
  }
  value_ = v;
  ApplyBounds();
  body_->SetTextItem(0, QString::number(value_), isEnabled() ? textColor_ : kDisabledGrey);
}

// -1 (up) raises the value, +1 (down) lowers it; a step that a bound holds back reports nothing.
void TCustomGpSpinEdit::Step(int direction) {
  const int before = value_;
  SetValue(value_ - direction);
  if (value_ != before && OnChange) OnChange(*this);
}

void TCustomGpSpinEdit::BodyMouseLeave() {
  EditStarted = 0;
  StopAutoRepeat(this);
}

void TCustomGpSpinEdit::SetHasCaption(bool value) {
  if (value == hasCaption_) return;
  // The flag and captionPanel_ must both be set before SetClient, because that calls
  // LayoutCaption, which returns early without them.
  hasCaption_ = value;
  if (!value) {
    delete captionPanel_.data();
    return;
  }
  auto* p = new TPanelCaption(parentWidget());
  captionPanel_ = p;
  p->SetCaption(caption_);
  p->SetClient(this);
  hasCaption_ = true;
  p->setVisible(!isHidden());
}

// The text is kept even without a panel, and SetHasCaption hands it over later. The layout follows
// because the panel's width depends on the text.
void TCustomGpSpinEdit::SetCaption(const QString& text) {
  caption_ = text;
  if (captionPanel_) captionPanel_->SetCaption(text);
  LayoutCaption();
}

void TCustomGpSpinEdit::LayoutCaption() {
  TPanelCaption* p = captionPanel_.data();
  if (!hasCaption_ || !p) return;
  // isHidden tests this control's own flag, so a parent that is not shown yet does not collapse
  // the caption.
  p->setVisible(!isHidden());
  const int ch = R(height() * captionRate_);
  // The font size has to be set before the text is measured. With ch 20 and a text 51.3 wide, the
  // width is ceil(53.3) + 4 = 58; an empty caption takes the control's width.
  p->SetItemFontSize(0.8f * ch);
  const int cw = isHidden() ? 0
                 : caption_.isEmpty()
                     ? width()
                     : static_cast<int>(std::ceil(p->MeasureTextWidth(caption_) + 0.1 * ch)) + 4;
  p->setGeometry(QRect(CaptionOrigin(geometry(), captionPos_, cw, ch), QSize(cw, ch)));
}

void TCustomGpSpinEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

// Being a sibling, the caption does not follow this control by itself, so moving, showing and
// hiding each lay it out again.
void TCustomGpSpinEdit::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  body_->SetTextItem(0, QString::number(value_), isEnabled() ? textColor_ : kDisabledGrey);
  // The arrow calls do nothing while disabled, so a value set in that time reaches the arrows
  // here.
  if (isEnabled()) ApplyBounds();
}

}  // namespace vocaris
