/*
 * Draws bevelled gradient panels, then builds on them a box with a caption and a group of radio
 * buttons; a separate small base keeps a list of symbols, each painted by its own function. The
 * panel paints from a cached image: setters store a value and call Redraw, EnsureGeometry rebuilds
 * the image when the size has changed, and paintEvent copies it and lets OnPaintBuffer draw on
 * top. The caption box adds a label that follows border and size through Relayout. The radio group
 * extends that step to arrange its buttons, whose clicks reach OnClick through ButtonClicked.
 */
#include "controls/panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRadioButton>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
}  // namespace

// ---- TPreBaseButton

TPreBaseButton::TPreBaseButton(QWidget* parent) : QWidget(parent) {}

// Returns the new symbol's index for UpdateSymbol and DeleteSymbol. It holds only until a symbol
// with a lower index is deleted.
int TPreBaseButton::AddSymbol(int x, int y, int w, int h, int param, ARGB color, bool visible,
                              SymbolDrawProc proc) {
  symbols_.push_back({std::move(proc), x, y, w, h, param, color, visible});
  return SymbolCount() - 1;
}

// Replaces everything except the drawing function, which stays as AddSymbol set it. Asks for no
// repaint; an index out of range is ignored.
void TPreBaseButton::UpdateSymbol(int index, int x, int y, int w, int h, int param, ARGB color, bool visible) {
  if (index < 0 || index >= SymbolCount()) return;
  TSymbol& s = symbols_[index];
  s.X = x, s.Y = y, s.Width = w, s.Height = h, s.Param = param, s.Color = color, s.Visible = visible;
}

// Later symbols move down by one: after deleting 1, the former symbol 2 answers to index 1, so
// indices kept by callers must be adjusted.
void TPreBaseButton::DeleteSymbol(int index) {
  if (index < 0 || index >= SymbolCount()) return;
  symbols_.erase(symbols_.begin() + index);
}

// Paints in list order, so a later symbol covers an earlier one where they overlap.
void TPreBaseButton::PaintSymbols(QPainter& g) const {
  for (const TSymbol& s : symbols_)
    if (s.Visible && s.Proc) s.Proc(s.X, s.Y, s.Width, s.Height, s.Param, s.Color, g);
}

// ---- TCustomPanel32

TCustomPanel32::TCustomPanel32(QWidget* parent) : TPreCustomPanel32(parent) {
  // Tells Qt not to erase the widget before painting; paintEvent must therefore cover every pixel,
  // which the full-size background image does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  TCustomPanel32::SetDefaults();
  gradientType_ = gtLateral;
  SetGradientColors(0xD1CE00, kGradientBlack, false, false, true);
  wrapMode_ = WrapModeTile;
  semiTransparent_ = R(gradientAlpha_ * 100 / 255.0);
  bevelOn_ = true;
  bevelType_ = btLeft1;
  ComputeGeometry();
  setFont(MakeFont(QStringLiteral("Arial"), -13));
}

void TCustomPanel32::SetDefaults() {
  resize(350, 350);
  border_ = 15;
  showGradient_ = true;
  gradientAngle_ = 45;
  gradientAlpha_ = 255;
}

// Works out the gradient area and the four bevel strips, in the order left, top, right, bottom
// that DrawBevel's brushes share. Each strip runs from the widget's edge to border_ pixels inside
// and meets its neighbours on the corner diagonals. At 350 by 350 with border 15 the gradient area
// is 320 by 320, starting at (15, 15).
void TCustomPanel32::ComputeGeometry() {
  const int B = border_, W = width(), H = height();
  gradientRect_ = bevelOn_ ? QRect(B, B, W - 2 * B, H - 2 * B) : QRect(0, 0, W, H);
  bevels_[0] = QPolygon({QPoint(0, 0), QPoint(B, B), QPoint(B, H - B), QPoint(0, H)});
  bevels_[1] = QPolygon({QPoint(0, 0), QPoint(B, B), QPoint(W - B, B), QPoint(W, 0)});
  bevels_[2] = QPolygon({QPoint(W, 0), QPoint(W - B, B), QPoint(W - B, H - B), QPoint(W, H)});
  bevels_[3] = QPolygon({QPoint(0, H), QPoint(B, H - B), QPoint(W - B, H - B), QPoint(W, H)});
}

// Rebuilds only when the size differs from the last build or there is no image yet. A change of
// border or bevel at the same size is not noticed here, so those setters call ComputeGeometry
// themselves.
void TCustomPanel32::EnsureGeometry() {
  if (size() == lastSize_ && !background_.isNull()) return;
  ComputeGeometry();
  // At least one pixel each way: a QImage of zero width or height is null, and Redraw and
  // RedrawBackground do nothing with a null image.
  background_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  lastSize_ = size();
  RedrawBackground();
}

// Before the first image exists there is nothing to refresh; the stored values are picked up when
// EnsureGeometry builds it. A hidden panel still gets its image redrawn, only without a repaint
// request.
void TCustomPanel32::Redraw() {
  if (background_.isNull()) return;
  RedrawBackground();
  if (isVisible()) update();
}

void TCustomPanel32::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  EnsureGeometry();
}

// The reference is to the live cache, so its content changes with the next redraw or resize; copy
// the image to keep a snapshot.
const QImage& TCustomPanel32::Background() {
  EnsureGeometry();
  return background_;
}

void TCustomPanel32::SetColor1(TColor value) {
  // The border follows colour 1 as long as the two are equal. The test must come before color1_ is
  // overwritten, or it would compare with the new value.
  if (colorBorder_ == color1_) {
    colorBorder_ = value;
    gpColorBorder_ = ColorToARGB(value);
  }
  color1_ = value;
  gpColor1_ = ColorToARGB(value);
  Redraw();
}

void TCustomPanel32::SetColor2(TColor value) {
  color2_ = value;
  // Colour 2 is also the bevel's second colour, so both change together.
  gpColor2_ = bevelColor2_ = ColorToARGB(value);
  Redraw();
}

void TCustomPanel32::SetColorBorder(TColor value) {
  colorBorder_ = value;
  gpColorBorder_ = ColorToARGB(value);
  bevelColor2_ = ColorToARGB(color2_);
  Redraw();
}

// Sets both colours with at most one redraw. `repaint` counts only together with `redraw`; without
// `borderToo` the bevel keeps its two colours. The constructors pass false for both drawing flags,
// as no image exists yet.
void TCustomPanel32::SetGradientColors(TColor color1, TColor color2, bool redraw, bool repaint, bool borderToo) {
  color1_ = color1;
  gpColor1_ = ColorToARGB(color1);
  color2_ = color2;
  gpColor2_ = ColorToARGB(color2);
  if (borderToo) {
    colorBorder_ = color1;
    gpColorBorder_ = gpColor1_;
    bevelColor2_ = ColorToARGB(color2);
  }
  if (redraw && !background_.isNull()) {
    RedrawBackground();
    if (repaint && isVisible()) update();
  }
}

// Keeps the alpha and the percentage in step: 51 is stored as 20 percent. Only the two gradient
// colours take the alpha; the bevel colours keep theirs.
void TCustomPanel32::SetGradientAlpha(uint8_t value) {
  gradientAlpha_ = value;
  semiTransparent_ = R(value * 100 / 255.0);
  gpColor1_ = SetAlpha(gpColor1_, value);
  gpColor2_ = SetAlpha(gpColor2_, value);
  Redraw();
}

void TCustomPanel32::SetSemiTransparentPerCent(int value) {
  // Out-of-range percentages are clamped, which keeps the derived alpha within a byte: 20 gives
  // 51, 100 gives 255.
  semiTransparent_ = std::clamp(value, 0, 100);
  gradientAlpha_ = static_cast<uint8_t>(R(semiTransparent_ * 255 / 100.0));
  gpColor1_ = SetAlpha(gpColor1_, gradientAlpha_);
  gpColor2_ = SetAlpha(gpColor2_, gradientAlpha_);
  Redraw();
}

void TCustomPanel32::SetGradientAngle(int degrees) {
  gradientAngle_ = degrees;
  Redraw();
}

void TCustomPanel32::SetGradientType(TGradientType value) {
  gradientType_ = value;
  Redraw();
}

void TCustomPanel32::SetShowGradient(bool value) {
  if (value == showGradient_) return;
  showGradient_ = value;
  Redraw();
}

void TCustomPanel32::SetBevelType(TBevelType value) {
  if (value == bevelType_) return;
  bevelType_ = value;
  Redraw();
}

void TCustomPanel32::SetWrapMode(TWrapMode value) {
  wrapMode_ = value;
  Redraw();
}

void TCustomPanel32::SetBorder(int value) {
  if (value == border_) return;
  border_ = value;
  // The size has not changed, so EnsureGeometry would keep the old strips; they have to be
  // recomputed before the redraw.
  ComputeGeometry();
  Redraw();
}

void TCustomPanel32::SetBevelOn(bool value) {
  if (value == bevelOn_) return;
  bevelOn_ = value;
  // Without a bevel the gradient area grows to the whole widget, so the geometry must be renewed
  // before redrawing.
  ComputeGeometry();
  Redraw();
}

// Reads the cached image, so anything OnPaintBuffer draws on the widget is not seen. Points
// outside the image give white.
TColor TCustomPanel32::GetBackgroundColorAt(int x, int y) {
  EnsureGeometry();
  if (!background_.valid(x, y)) return clWhite;
  return QColorToColor(QColor::fromRgb(background_.pixel(x, y)));
}

// The white lasts only until something redraws the cache, such as a colour setter or a change of
// size.
void TCustomPanel32::ClearBackground() {
  EnsureGeometry();
  background_.fill(Qt::white);
  update();
}

void TCustomPanel32::RedrawBackground() {
  if (background_.isNull()) return;
  // White goes down first because gradient colours with alpha below 255 blend with what lies under
  // them, and the old picture must not show through.
  background_.fill(Qt::white);
  QPainter g(&background_);
  g.setRenderHint(QPainter::Antialiasing);
  if (gradientType_ == gtLateral) FillLinearGradient(g);
  else FillCentreGradient(g);
  // The bevel comes after the fill so that its strips lie on top.
  if (bevelOn_) DrawBevel(g);
}

void TCustomPanel32::FillLinearGradient(QPainter& g) {
  const bool flip = wrapMode_ != WrapModeTile && wrapMode_ != WrapModeClamp;
  const QColor c1 = ArgbToQColor(gpColor1_);
  // With the gradient switched off both ends get colour 1, which makes a plain fill; the centre
  // gradient does the same.
  const QColor c2 = ArgbToQColor(showGradient_ ? gpColor2_ : gpColor1_);
  g.fillRect(gradientRect_, AngleGradient(gradientRect_, c1, c2, gradientAngle_, true, flip));
}

void TCustomPanel32::FillCentreGradient(QPainter& g) {
  // The closed curve through the corners is near the ellipse through them.
  QRadialGradient rg(QPointF(0, 0), 1.0);
  rg.setColorAt(0, ArgbToQColor(showGradient_ ? gpColor2_ : gpColor1_));
  rg.setColorAt(1, ArgbToQColor(gpColor1_));
  QBrush brush(rg);
  // Stretches the unit circle to an ellipse with half-axes width / √2 and height / √2, which
  // passes through the four corners: at 350 by 350 the radius is about 247.5, the distance from
  // centre to corner. Colour 2 thus lies in the centre and colour 1 is reached exactly at the
  // corners. The minimum of 1 keeps the scale from being zero.
  QTransform t;
  t.translate(width() / 2.0, height() / 2.0);
  t.scale(std::max(width(), 1) / M_SQRT2, std::max(height(), 1) / M_SQRT2);
  brush.setTransform(t);
  g.fillRect(gradientRect_, brush);
}

void TCustomPanel32::DrawBevel(QPainter& g) {
  const int W = width(), H = height();
  int b = border_;
  bool outerFirst = true;
  // Each type picks the gradient's length, its repetition and which colour lies at the widget's
  // edge. With border 10, btLeft1 runs once across the strip, btDbLeft runs twice over 5 pixels,
  // and btCenter2 runs over 5 pixels and mirrors back. wrapMode_ is the member itself, so the
  // choice outlives this call and FillLinearGradient reads it at the next redraw.
  switch (bevelType_) {
    case btLeft1: wrapMode_ = WrapModeTile; break;
    case btCenter1: b = R(border_ / 2.0), wrapMode_ = WrapModeTileFlipXY, outerFirst = false; break;
    case btCenter2: b = R(border_ / 2.0), wrapMode_ = WrapModeTileFlipXY; break;
    case btRigth1: wrapMode_ = WrapModeTile, outerFirst = false; break;
    case btDbLeft: b = R(border_ / 2.0), wrapMode_ = WrapModeTile; break;
    case btDbRight: b = R(border_ / 2.0), wrapMode_ = WrapModeTile, outerFirst = false; break;
  }
  // No band to paint, and the gradients below would have no length to run over.
  if (b <= 0) return;
  const QColor outer = ArgbToQColor(outerFirst ? gpColorBorder_ : bevelColor2_);
  const QColor inner = ArgbToQColor(outerFirst ? bevelColor2_ : gpColorBorder_);
  const QGradient::Spread spread =
      wrapMode_ == WrapModeTileFlipXY ? QGradient::ReflectSpread : QGradient::RepeatSpread;
  auto brush = [&](QPointF from, QColor a, QPointF to, QColor c) {
    QLinearGradient lg(from, to);
    lg.setColorAt(0, a);
    lg.setColorAt(1, c);
    lg.setSpread(spread);
    return QBrush(lg);
  };
  // Same order as bevels_, since the loop pairs them by index. The right and bottom brushes list
  // their colours the other way round because they run towards the widget's edge, so `outer` ends
  // up on the outside on all four sides.
  const QBrush brushes[4] = {
      brush(QPointF(0, 0), outer, QPointF(b, 0), inner),
      brush(QPointF(0, 0), outer, QPointF(0, b), inner),
      brush(QPointF(W - b - 1, 0), inner, QPointF(W, 0), outer),
      brush(QPointF(0, H - b - 1), inner, QPointF(0, H), outer),
  };
  // Hard edges, so the four strips meet without seams on the diagonals.
  g.setRenderHint(QPainter::Antialiasing, false);
  g.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    g.setBrush(brushes[i]);
    g.drawPolygon(bevels_[i], Qt::WindingFill);
  }
}

void TCustomPanel32::paintEvent(QPaintEvent*) {
  EnsureGeometry();
  QPainter g(this);
  g.drawImage(0, 0, background_);
  // Drawn on the widget and not into the cache, so it runs anew at each paint and never
  // accumulates in the image.
  if (OnPaintBuffer) OnPaintBuffer(*this, g);
}

// Accepting the press keeps Qt from passing it on to the parent widget.
void TCustomPanel32::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TCustomPanel32::mouseReleaseEvent(QMouseEvent* e) {
  // Dragging off the panel before letting go cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Click();
  e->accept();
}

void TCustomPanel32::Click() {
  if (OnClick) OnClick(*this);
}

// ---- TCustomGroupBox32

TCustomGroupBox32::TCustomGroupBox32(QWidget* parent) : TCustomPanel32(parent) {
  resize(200, 150);
  SetGradientColors(clYellow, clLime, false, false, true);
  // Calls the base version on purpose: this class's SetBorder goes on to Relayout, which uses
  // label_, and the label is not created until the next line.
  TCustomPanel32::SetBorder(5);
  label_ = new QLabel(this);
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setText(QStringLiteral("un test dans create"));
  label_->setAlignment(captionAlign_ | Qt::AlignVCenter);
  label_->setFont(MakeFont(labelFontName_, labelFontHeight_));
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(labelColor_));
  label_->setPalette(pal);
  label_->setGeometry(Border(), Border(), width() - 2 * Border(),
                      R(std::abs(FontSizeFromHeight(labelFontHeight_)) * 1.5));
  label_->show();
}

void TCustomGroupBox32::SetCaption(const QString& text) {
  label_->setText(text);
  Relayout();
  update();
}

void TCustomGroupBox32::SetCaptionAlign(Qt::Alignment align) {
  captionAlign_ = align;
  label_->setAlignment(align | Qt::AlignVCenter);
}

void TCustomGroupBox32::SetCaptionFontHeight(int height) { ApplyCaptionFontHeight(height); }

void TCustomGroupBox32::ApplyCaptionFontHeight(int height) {
  TParamFont f;
  f.Height = height;
  // SetCaptionFont takes the style flags as given, so the current ones are passed along to survive
  // a change of height.
  f.Bold = labelBold_, f.Italic = labelItalic_, f.Underline = labelUnderline_;
  f.Color = labelColor_;
  f.Name = labelFontName_;
  SetCaptionFont(f);
  captionFontHeight_ = std::abs(height);
}

// A height of 0, a negative colour or an empty name keeps the current value; bold, italic and
// underline have no such "keep" value and are always replaced.
void TCustomGroupBox32::SetCaptionFont(const TParamFont& font) {
  applyingFont_ = true;
  if (font.Height != 0) labelFontHeight_ = font.Height;
  if (font.Color >= 0) labelColor_ = font.Color;
  labelBold_ = font.Bold, labelItalic_ = font.Italic, labelUnderline_ = font.Underline;
  if (!font.Name.isEmpty()) labelFontName_ = font.Name;
  QFont f = MakeFont(labelFontName_, labelFontHeight_, labelBold_, labelItalic_);
  f.setUnderline(labelUnderline_);
  label_->setFont(f);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(labelColor_));
  label_->setPalette(pal);
  // The group font follows the caption's size and face.
  fontName_ = labelFontName_;
  fontHeight_ = FontHeightFromSize(FontSizeFromHeight(labelFontHeight_));
  label_->resize(label_->width(), R(std::abs(FontSizeFromHeight(labelFontHeight_)) * 1.5));
  // Must be cleared before Relayout, because the radio group's version leaves its buttons alone
  // while the flag is set, and they have to move to suit the new label height.
  applyingFont_ = false;
  Relayout();
}

void TCustomGroupBox32::SetBorder(int value) {
  if (value == Border()) return;
  TCustomPanel32::SetBorder(value);
  Relayout();
}

void TCustomGroupBox32::resizeEvent(QResizeEvent* e) {
  TCustomPanel32::resizeEvent(e);
  Relayout();
}

// Keeps the label's height, which follows from the caption font, and fits only its place and width
// to the border and panel size.
void TCustomGroupBox32::Relayout() {
  label_->setGeometry(Border(), Border(), width() - 2 * Border(), label_->height());
}

// ---- TCustomRadioGroup32

TCustomRadioGroup32::TCustomRadioGroup32(QWidget* parent) : TCustomGroupBox32(parent) {
  captionFontColor_ = clBlack;
}

// Leaves 24 pixels beside the text for the indicator and spacing: a 50-pixel text gives a width of
// 74. The height is never below 17.
void TCustomRadioGroup32::FitButton(QRadioButton* button) {
  const QFontMetrics fm(button->font());
  button->resize(fm.horizontalAdvance(button->text()) + 20 + 4, std::max(17, fm.height() + 2));
}

void TCustomRadioGroup32::AddButton(const QString& caption) {
  auto* b = new QRadioButton(caption, this);
  // Qt's own exclusivity would not let the last checked button be unchecked, which index -1 needs.
  // ButtonClicked and SetItemIndex keep a single button checked instead.
  b->setAutoExclusive(false);
  b->setFont(MakeFont(FontName(), FontHeight()));
  QPalette pal = b->palette();
  pal.setColor(QPalette::WindowText, ToQColor(fontColor_));
  b->setPalette(pal);
  b->setCursor(Qt::PointingHandCursor);
  // clicked comes from a click and not from setChecked, so selecting by code does not raise
  // OnClick.
  QObject::connect(b, &QRadioButton::clicked, this, [this, b]() { ButtonClicked(b); });
  FitButton(b);
  b->show();
  buttons_.push_back(b);
  ArrangeButtons();
}

// Touches neither items_ nor itemIndex_; SyncButtons, which deletes from the end, puts the index
// right afterwards.
void TCustomRadioGroup32::DeleteButton(int index) {
  if (index < 0 || index >= ButtonCount()) return;
  delete buttons_[index];
  buttons_.erase(buttons_.begin() + index);
  ArrangeButtons();
}

void TCustomRadioGroup32::ApplyButtonFont(QRadioButton* button, const TParamFont& font) {
  QFont f = MakeFont(font.Name.isEmpty() ? button->font().family() : font.Name, font.Height, font.Bold,
                     font.Italic);
  // Height 0 means keep the size, so the button's present pixel size is put back into the newly
  // made font.
  if (font.Height == 0) f.setPixelSize(button->font().pixelSize());
  f.setUnderline(font.Underline);
  button->setFont(f);
  if (font.Color >= 0) {
    QPalette pal = button->palette();
    pal.setColor(QPalette::WindowText, ToQColor(font.Color));
    button->setPalette(pal);
  }
  // The text may now need more room. Positions depend on the panel, border, caption and button
  // count but not on button sizes, so no new arrangement is needed.
  FitButton(button);
}

void TCustomRadioGroup32::SetButtonFont(int index, const TParamFont& font) {
  if (index < 0 || index >= ButtonCount()) return;
  ApplyButtonFont(buttons_[index], font);
}

void TCustomRadioGroup32::SetButtonsFont(const TParamFont& font) {
  for (QRadioButton* b : buttons_) ApplyButtonFont(b, font);
}

void TCustomRadioGroup32::SetButtonEnabled(int index, bool enabled) {
  if (index < 0 || index >= ButtonCount()) return;
  buttons_[index]->setEnabled(enabled);
}

void TCustomRadioGroup32::SetItems(const QStringList& items) {
  items_ = items;
  SyncButtons();
}

// Matches the buttons to items_ by adding or deleting at the end, so the remaining ones keep their
// fonts and enabled state. Going from five items to three deletes buttons 4 and 3, and a selection
// at 4 becomes 2; an empty list ends with index -1.
void TCustomRadioGroup32::SyncButtons() {
  if (items_.isEmpty() && buttons_.empty()) return;
  if (items_.isEmpty()) {
    while (!buttons_.empty()) DeleteButton(ButtonCount() - 1);
  } else {
    while (ButtonCount() < items_.size()) AddButton(items_[ButtonCount()]);
    while (ButtonCount() > items_.size()) DeleteButton(ButtonCount() - 1);
  }
  for (int i = 0; i < ButtonCount(); ++i) {
    buttons_[i]->setText(items_[i]);
    FitButton(buttons_[i]);
  }
  // An index past the remaining buttons would name a button that is gone.
  if (itemIndex_ >= ButtonCount()) itemIndex_ = ButtonCount() - 1;
  // Sets every button afresh, as the index may have been lowered and a newly added button may be
  // the selected one.
  for (int i = 0; i < ButtonCount(); ++i) buttons_[i]->setChecked(i == itemIndex_);
  ArrangeButtons();
  update();
}

// Needs the buttons to exist: without them the index is dropped, not remembered, so set the items
// first. -1 or less selects nothing, and a value past the end selects the last button.
void TCustomRadioGroup32::SetItemIndex(int index) {
  if (buttons_.empty()) return;
  index = std::clamp(index, -1, ButtonCount() - 1);
  if (index == itemIndex_) return;
  if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) buttons_[itemIndex_]->setChecked(false);
  itemIndex_ = index;
  if (index >= 0) buttons_[index]->setChecked(true);
}

void TCustomRadioGroup32::SetColumns(int value) {
  // At least 1, because ArrangeButtons divides by it.
  columns_ = std::clamp(value, 1, 20);
  ArrangeButtons();
}

void TCustomRadioGroup32::SetCaptionFontColor(TColor color) {
  captionFontColor_ = color;
  QPalette pal = CaptionLabel()->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  CaptionLabel()->setPalette(pal);
  update();
}

void TCustomRadioGroup32::SetFontColor(TColor color) {
  fontColor_ = color;
  for (QRadioButton* b : buttons_) {
    QPalette pal = b->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    b->setPalette(pal);
  }
}

void TCustomRadioGroup32::SetCaption(const QString& text) {
  CaptionLabel()->setText(text);
  Relayout();
  update();
}

void TCustomRadioGroup32::SetCaptionFontHeight(int height) {
  ApplyCaptionFontHeight(height);
  ArrangeButtons();
  update();
}

void TCustomRadioGroup32::Relayout() {
  TCustomGroupBox32::Relayout();
  if (!applyingFont_) ArrangeButtons();
}

// Fills column by column. Five buttons in two columns give 3 rows, so button 3 starts the second
// column. With height 150, label height 20 and border 5, rowHeight is (150 - 20 - 10) / 3 = 40 and
// top0 is 8 + 20 + 5 = 33, placing the rows at 33, 73 and 113.
void TCustomRadioGroup32::ArrangeButtons() {
  const int n = ButtonCount();
  // Also guards the divisions below: without buttons, rows would be 0.
  if (n == 0) return;
  const int rows = n / columns_ + (n % columns_ > 0 ? 1 : 0);
  const int k = n / rows + 1;
  const int colWidth = R(width() * 0.03 / k) + (width() - 2 * Border()) / k;
  const int labelHeight = CaptionLabel()->height();
  const int rowHeight = (height() - labelHeight - 2 * Border()) / rows;
  const int top0 = rowHeight / 5 + labelHeight + Border();
  for (int i = 0; i < n; ++i) {
    QRadioButton* b = buttons_[i];
    FitButton(b);
    b->move((i / rows) * colWidth + Border() + 10, (i % rows) * rowHeight + top0);
  }
}

// Clicking the button already selected makes Qt uncheck it, so every button is set again here.
// itemIndex_ is updated before Click, so the OnClick handler reads the new choice; it is called
// even when the choice has not changed.
void TCustomRadioGroup32::ButtonClicked(QRadioButton* sender) {
  fromButton_ = true;
  for (int i = 0; i < ButtonCount(); ++i) {
    buttons_[i]->setChecked(buttons_[i] == sender);
    if (buttons_[i] == sender) itemIndex_ = i;
  }
  Click();
}

// Raises OnClick only for a click that came through ButtonClicked, so a click on the bare panel
// area does not count as a choice. The flag is cleared for the next click.
void TCustomRadioGroup32::Click() {
  if (fromButton_ && OnClick) OnClick(*this);
  fromButton_ = false;
}

}  // namespace vocaris
