// The drawn check box: the box with its tick and frame symbols, and the body
// that carries the caption.
#include <QEvent>
#include <QPainter>

#include "controls/gdip_inputs.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
}  // namespace

// ---- TCustomGpCheckBox

TCustomGpCheckBox::TCustomGpCheckBox(QWidget* parent) : TCustomControlForMe(parent) {
  // Qt holds back the resize event of a widget that is not yet shown, so nothing is placed by this
  // call. The Layout() at the end of the constructor does it, once both children, both symbols and
  // text item 0 exist.
  resize(190, 25);
  box_ = new TGDIPUpDoButton(this);
  box_->setObjectName(QStringLiteral("Case"));
  box_->SetRadius(2);
  box_->HostControl = this;
  box_->SetColor1(0xFF55AAFF);
  box_->SetColor2(0xFFAAFFFF);
  // A param of 0 draws nothing, which is how the tick is switched off. The tick is inset by a
  // tenth on each side: in a 20 x 20 box it fills 16 x 16 from (2, 2).
  const auto tick = [](int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
    if (param) FillTickSymbol(g, color, x + 0.1f * w, y + 0.1f * h, 0.8f * w, 0.8f * h);
  };
  const auto frame = [](int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
    if (param) DrawGlowFrame(g, color, x, y, w, h);
  };
  // The order of the two AddSymbol calls is fixed: RewriteSymbols addresses the tick as symbol 0
  // and the frame as symbol 1. The params given here are replaced when Layout() runs below.
  box_->AddSymbol(0, 0, 20, 20, 0, checkColor_, true, tick);
  box_->AddSymbol(0, 0, 20, 20, 1, checkColor_, true, frame);
  body_ = new TControlPanel(this);
  body_->HostControl = this;
  body_->SetColor1(color1_);
  body_->SetColor2(color2_);
  body_->SetDefaultTextColor(textColor_);
  body_->AddTextItem(caption_, QPointF(5, 3));
  Layout();
}

// Both symbols are derived afresh from checked_, doFrame_ and the enabled state, so a setter just
// stores its field and calls this.
void TCustomGpCheckBox::RewriteSymbols() {
  const ARGB c = isEnabled() ? checkColor_ : kDisabledGrey;
  box_->UpdateSymbol(0, 0, 0, box_->width(), box_->height(), checked_ ? 1 : 0, c, true);
  box_->UpdateSymbol(1, 0, 0, box_->width(), box_->height(), doFrame_ ? 1 : 0, c, true);
  box_->UpdateColors();
}

// The box is a square as high as the control and the body takes the rest. At 190 x 25 the box is
// 25 x 25, and the body starts at x = 25, is 165 wide and has a font size of 15.
void TCustomGpCheckBox::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const int h = height();
  box_->setGeometry(0, 0, h, h);
  box_->SetLightBorderL(0.13f);
  box_->SetLightBorderT(0.13f);
  box_->SetLightBorderR(0.13f);
  box_->SetLightBorderB(0.13f);
  box_->SetLightRadius(R(0.2 * h));
  body_->setGeometry(h, 0, std::max(0, width() - h), h);
  body_->LightLeftBorder = R(0.1 * h);
  body_->LightTopBorder = R(0.1 * h);
  body_->SetRadius(10);
  body_->SetTextItemPosition(0, QPointF(R(0.1 * h), R(0.15 * h)));
  body_->SetItemFontSize(R(0.6 * h));
  RewriteSymbols();
  body_->RepaintAll();
}

// OnClick runs after the state has changed, so a handler sees the new value. SetChecked by itself
// does not call it.
void TCustomGpCheckBox::Toggle() {
  if (!isEnabled()) return;
  SetChecked(!checked_);
  if (OnClick) OnClick(*this);
}

void TCustomGpCheckBox::Activate() {
  Toggle();
  box_->UpdateColors();
}

// The caption is stored in full colour terms elsewhere; here the grey is picked if the control is
// disabled. Calling this again with caption_ therefore serves as a recolour.
void TCustomGpCheckBox::SetCaption(const QString& text) {
  caption_ = text;
  body_->SetTextItem(0, text, isEnabled() ? textColor_ : kDisabledGrey);
}

void TCustomGpCheckBox::SetChecked(bool value) {
  checked_ = value;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetDoFrame(bool value) {
  doFrame_ = value;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetCheckColor(ARGB c) {
  checkColor_ = c;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetColor1(ARGB c) {
  color1_ = c;
  body_->SetColor1(c);
  body_->RepaintAll();
}

void TCustomGpCheckBox::SetColor2(ARGB c) {
  color2_ = c;
  body_->SetColor2(c);
  body_->RepaintAll();
}

void TCustomGpCheckBox::SetCheckBtnColor1(ARGB c) {
  box_->SetColor1(c);
  box_->SetColorUp1(0);
}

void TCustomGpCheckBox::SetCheckBtnColor2(ARGB c) {
  box_->SetColor2(c);
  box_->SetColorUp2(c);
  box_->SetColorDown2(0);
}

// While the control is disabled the new colour is just remembered; the caption stays grey until
// changeEvent calls SetCaption again.
void TCustomGpCheckBox::SetTextColor(ARGB c) {
  textColor_ = c;
  SetCaption(caption_);
}

void TCustomGpCheckBox::SetLightAlpha(uint8_t value) {
  body_->AlphaLight = value;
  body_->RepaintAll();
}

void TCustomGpCheckBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

// The symbol colour and the caption colour are both chosen from isEnabled() when written, so both
// must be written again when it changes.
void TCustomGpCheckBox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  box_->setEnabled(isEnabled());
  RewriteSymbols();
  SetCaption(caption_);
}

}  // namespace vocaris
