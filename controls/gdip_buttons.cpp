/*
 * Draws a button's background, body, highlight and caption into an off-screen bitmap, and maps
 * mouse, focus and enable events to the look of that bitmap. SetState is the central step: it
 * remembers the state, catches up with a changed size, and runs the painting stages under one
 * shared painter. The body stage also sets the hit region, which later clips the highlight and
 * caption and decides what the mouse handlers count as inside. paintEvent copies the finished
 * bitmap to the screen and draws symbols over it. BeginPaint and EndPaint nest and must be paired,
 * because the outermost EndPaint is what requests the screen update.
 */
#include "controls/gdip_buttons.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
constexpr ARGB kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;

// Appends in order, so with five colours the first becomes stop 0 and the last stop 4, the two
// stops that must agree with the state's pair of single colours.
void FillSet(TButtonColorCollection& set, std::initializer_list<ARGB> colours) {
  for (ARGB c : colours) set.AddColor().Color = c;
}
}  // namespace

// What one body paint may overwrite. The single colours and gradient type are always saved; a set
// is present only if PrepareStateColours changed it, so an empty optional means there is nothing
// to put back.
struct TBaseButton::Saved {
  std::optional<TButtonColorCollection> colors, colorsUp, colorsDown;
  ARGB color1, color2, colorUp1, colorUp2, colorDown1, colorDown2;
  TTypeGradiant typeGradiant;
};

// Stops 0 and 4 of each set equal the default colour pair of that state, for example 0xFF0000FF
// and 0xFF87CEEB for normal. Change both places together, since the linear fill reads the pair and
// the radial fill reads the set.
TBaseButton::TBaseButton(QWidget* parent) : TPreBaseButton(parent), Colors(this), ColorsUp(this), ColorsDown(this) {
  FillSet(Colors, {0xFF0000FF, 0xFF00006A, 0xFF0000FF, 0xFF7171FF, 0xFF87CEEB});
  FillSet(ColorsUp, {0xFFFF0000, 0xFF000040, 0xFFFF0000, 0xFFFF0000, 0xFFFFFF00});
  FillSet(ColorsDown, {0xFF00FF00, 0xFF004000, 0xFF008000, 0xFF008000, 0xFF008000});
  Captioncolor = color1_, CaptionOncolor = colorUp1_, Captiondowncolor = colorDown1_;
  ShadowColor = color2_, ShadowOnColor = colorUp2_, ShadowDowncolor = colorDown2_;
  setGeometry(0, 0, 120, 120);
  // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
  // go unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // The divisor is the height set above. The defaults give 40 / 120 = 0.333 for the font and
  // shadow, 4 / 40 = 0.1 for the border and 18 / 40 = 0.45 for the shadow width.
  fontRatio_ = fontSize_ / 120.0f;
  shadowRatio_ = shadowSize_ / 120.0f;
  borderRatio_ = borderWidth_ / fontSize_;
  shadowWidthRatio_ = shadowWidth_ / shadowSize_;
}

TBaseButton::~TBaseButton() = default;

// StyleFont is a bit mask, so 5 gives bold and underlined. The size is held to at least 1 before
// the sign is turned, so a tiny or zero size never reaches MakeFont as 0.
QFont TBaseButton::CaptionFont(float emSize) const {
  QFont f = MakeFont(QStringLiteral("Arial"), -std::max(1, R(emSize)), (StyleFont & 1) != 0, (StyleFont & 2) != 0);
  f.setUnderline((StyleFont & 4) != 0);
  f.setStrikeOut((StyleFont & 8) != 0);
  return f;
}

// ---- paint cycle

void TBaseButton::RecreateBitmap() {
  // A QImage with a zero side is null and cannot be painted on, hence the minimum of one pixel.
  // When the size already fits, the old pixels are kept.
  const QSize s(std::max(width(), 1), std::max(height(), 1));
  if (bitmap_.size() == s) return;
  bitmap_ = QImage(s, QImage::Format_ARGB32_Premultiplied);
  bitmap_.fill(Qt::transparent);
}

// Only the outermost call opens a painter; inner calls reuse it together with its current clip.
// Each call needs its own EndPaint, or the painter stays open and nothing is presented.
void TBaseButton::BeginPaint() {
  if (paintNesting_++ == 0) {
    RecreateBitmap();
    painter_ = std::make_unique<QPainter>(&bitmap_);
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setRenderHint(QPainter::TextAntialiasing);
  }
}

// The painter is closed before presenting, so the bitmap is complete when it is handed on. A
// surplus call is ignored rather than driving the counter below zero.
void TBaseButton::EndPaint() {
  if (paintNesting_ == 0) return;
  if (--paintNesting_ == 0) {
    painter_.reset();
    PresentBitmap();
  }
}

// Does nothing while a paint is open; the outermost EndPaint calls it again. A pending part limits
// one update and is then cleared, so the next update covers the whole button.
void TBaseButton::PresentBitmap() {
  if (!parentWidget() || paintNesting_ > 0) return;
  if (!pendingPart_.isNull()) {
    update(pendingPart_);
    pendingPart_ = QRect();
  } else {
    update();
  }
  if (DoRefreshControls) RefreshChildButtons();
}

// Child buttons copy this button's bitmap as their background, so they must be repainted in their
// current state after it changes.
void TBaseButton::RefreshChildButtons() {
  for (QObject* o : children())
    if (auto* b = dynamic_cast<TBaseButton*>(o)) b->SetState(b->state_);
}

// The state is stored even without a parent, so a later paint can use it. CheckSize comes before
// BeginPaint because it may replace the bitmap the painter is opened on. The body must come first:
// it clears the bitmap and leaves the clip that PaintLight and PaintCaption then work under.
void TBaseButton::SetState(int state) {
  state_ = state;
  if (!parentWidget()) return;
  CheckSize();
  BeginPaint();
  PaintBody(state);
  PaintLight();
  PaintCaption();
  EndPaint();
}

// The outer pair delays the screen update until the hover flag is cleared as well.
void TBaseButton::ResetState() {
  BeginPaint();
  SetState(0);
  hover_ = false;
  EndPaint();
}

// An index outside the list leaves both the caption and the picture as they are.
void TBaseButton::SelectCaption(int line) {
  if (line < 0 || line >= captionList_.size()) return;
  caption_ = captionList_[line];
  SetState(state_);
}

// Right and bottom are exclusive: (10, 10, 30, 20) marks an area 20 wide and 10 high. If a paint
// is open, the rectangle waits and narrows the update made by the outermost EndPaint.
void TBaseButton::InvalidatePart(int left, int top, int right, int bottom) {
  pendingPart_ = QRect(left, top, right - left, bottom - top);
  PresentBitmap();
}

// Until the first body paint has called this, moves and presses have no visible effect. During a
// paint the same path becomes the clip for the stages that follow.
void TBaseButton::SetHitRegion(const QPainterPath& region) {
  hitRegion_ = region;
  hasHitRegion_ = true;
  if (painter_) painter_->setClipPath(region);
}

// Starts from an empty bitmap, then copies the piece of the parent's picture lying under the
// button. The clip is lifted first because a nested paint may still carry the one from the
// previous body.
void TBaseButton::PaintBackground() {
  QPainter& g = *painter_;
  g.save();
  g.setClipping(false);
  // Source mode replaces pixels. With the normal SourceOver mode, filling with transparent would
  // change nothing and the old picture would remain.
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(bitmap_.rect(), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QWidget* parent = parentWidget();
  const QImage* source = nullptr;
  if (auto* face = dynamic_cast<TPreBaseButton*>(parent)) source = face->GetFaceBitmap();
  else if (auto* panel = dynamic_cast<TPreCustomPanel32*>(parent)) source = panel->PaintBuffer();
  if (source && !source->isNull()) {
    // The button's geometry is in parent coordinates, so it serves directly as the source
    // rectangle in the parent's bitmap.
    g.drawImage(QPoint(0, 0), *source, geometry());
  } else if (BackGrounColor != 0) {
    g.fillRect(bitmap_.rect(), ToQColor(BackGrounColor));
  }
  // Otherwise the bitmap stays transparent and the parent shows through.
  g.restore();
}

// A switch takes its colours from its position and ignores the state passed in, so hovering does
// not recolour its body. The returned pointer refers to the live set, which lets FillBody see the
// temporary colours made by PrepareStateColours.
TBaseButton::StateColours TBaseButton::ColoursFor(int state) const {
  int s = state;
  if (Switch) s = switchState_ == tss_down ? 2 : 0;
  switch (s) {
    case 1: return {colorUp1_, colorUp2_, &ColorsUp};
    case 2: return {colorDown1_, colorDown2_, &ColorsDown};
    default: return {color1_, color2_, &Colors};
  }
}

// Swaps in temporary colours for one body paint and returns the real ones. The caller must hand
// the result to RestoreStateColours after filling, or the temporary colours become permanent.
// BlackandWhite takes precedence over StateChanging.
std::unique_ptr<TBaseButton::Saved> TBaseButton::PrepareStateColours(int state) {
  auto saved = std::make_unique<Saved>();
  saved->color1 = color1_, saved->color2 = color2_;
  saved->colorUp1 = colorUp1_, saved->colorUp2 = colorUp2_;
  saved->colorDown1 = colorDown1_, saved->colorDown2 = colorDown2_;
  saved->typeGradiant = typeGradiant_;
  if (BlackandWhite) {
    // The state's set and its two colours go from black to white (or back).
    auto blackWhite = [](TButtonColorCollection& set, ARGB& first, ARGB& second, bool ordered) {
      // The direction follows the numeric order of the two end colours, so the contrast keeps its
      // sense. Default normal: 0xFF0000FF is below 0xFF87CEEB, so stop 0 turns black and stop 4
      // white. Default down: 0xFF00FF00 is above 0xFF008000, so it is the other way round. Hover
      // passes false and always starts with black.
      const bool up = !ordered || set.GetColor(0) < set.GetColor(4);
      set.SetColorQuiet(0, up ? kBlack : kWhite);
      set.SetColorQuiet(4, up ? kWhite : kBlack);
      first = set.GetColor(0), second = set.GetColor(4);
    };
    saved->color1 = color1_, saved->color2 = color2_;
    if (state == 1) {
      saved->colorsUp = ColorsUp;
      blackWhite(ColorsUp, colorUp1_, colorUp2_, false);
    } else if (state == 2) {
      saved->colorsDown = ColorsDown;
      blackWhite(ColorsDown, colorDown1_, colorDown2_, true);
    } else {
      saved->colors = Colors;
      blackWhite(Colors, color1_, color2_, true);
    }
  } else if (StateChanging == ttsc_unicol_1) {
    // Hover and down are derived from the normal colours: hover as a linear fill, down as a
    // centred fill with the ends exchanged. With the defaults, normal runs from a blue edge to a
    // sky-blue centre, and down from a sky-blue edge to a blue centre.
    const ARGB first = Colors.GetColor(0), last = Colors.GetColor(4);
    if (state == 1) {
      typeGradiant_ = ttgr_Linear;
      saved->colorsUp = ColorsUp;
      ColorsUp.SetColorQuiet(0, first);
      ColorsUp.SetColorQuiet(4, last);
      colorUp1_ = first, colorUp2_ = last;
    } else if (state == 2) {
      typeGradiant_ = ttgr_Center;
      saved->colorsDown = ColorsDown;
      ColorsDown.SetColorQuiet(0, last);
      ColorsDown.SetColorQuiet(4, first);
      colorDown1_ = first, colorDown2_ = last;
    } else {
      typeGradiant_ = ttgr_Center;
    }
  }
  return saved;
}

// Takes ownership of the saved values. It runs after the body is filled, so PaintCaption, which
// comes later, compares the real colours again.
void TBaseButton::RestoreStateColours(std::unique_ptr<Saved> saved) {
  if (saved->colors) Colors.AssignColors(*saved->colors);
  if (saved->colorsUp) ColorsUp.AssignColors(*saved->colorsUp);
  if (saved->colorsDown) ColorsDown.AssignColors(*saved->colorsDown);
  color1_ = saved->color1, color2_ = saved->color2;
  colorUp1_ = saved->colorUp1, colorUp2_ = saved->colorUp2;
  colorDown1_ = saved->colorDown1, colorDown2_ = saved->colorDown2;
  typeGradiant_ = saved->typeGradiant;
}

// Fills the body with a linear gradient, a radial one, or both. A type that is neither ttgr_Linear
// nor ttgr_Center gets both, with the radial fill on top; the alpha of 120 on the end stops of
// Colors then lets the linear fill show through.
void TBaseButton::FillBody(const QPainterPath& body, const QRectF& linearRect, const QPainterPath& shape,
                           const QRectF& bounds, bool withCentre, int state) {
  const uint8_t alpha = typeGradiant_ != ttgr_Center ? 120 : 255;
  Colors.SetAlpha(0, alpha);
  Colors.SetAlpha(4, alpha);
  const StateColours c = ColoursFor(state);
  QPainter& g = *painter_;
  const QBrush linear =
      AngleGradient(linearRect, ArgbToQColor(c.first), ArgbToQColor(c.second), AngleGrad, false, false);
  // The path gradient: from the centre point outward to the shape's edge.
  const QPointF mid = bounds.center();
  // The lower limit prevents a division by zero when the bounds have no width or height.
  const double rx = std::max(bounds.width() / 2.0, 1e-3), ry = std::max(bounds.height() / 2.0, 1e-3);
  // The focus is expressed in units of the half axes. For a 120 by 120 ellipse the bounds are 123
  // wide with their middle at 59.5, so the centre point 60 gives 0.5 / 61.5, about 0.008.
  const QPointF focus = withCentre ? QPointF((centre_.x() - mid.x()) / rx, (centre_.y() - mid.y()) / ry)
                                   : QPointF(0, 0);
  // A Qt radial gradient is circular, so it is defined on the unit circle; the transform below
  // stretches it to the ellipse that fits the bounds.
  QRadialGradient rg(QPointF(0, 0), 1.0, focus);
  if (multiGrad_) {
    // Blend positions count from the edge inward while Qt counts from the centre outward, hence
    // the subtraction. The default 0.12 lands at 0.88, and stop 4 at 1.0 lands on the centre.
    // Positions must stay within 0 to 1, because Qt rejects others.
    for (int i = 0; i < 5; ++i) rg.setColorAt(1.0 - BlendPositions[i], ArgbToQColor(c.set->GetColor(i)));
  } else {
    rg.setColorAt(1.0, ArgbToQColor(c.set->GetColor(0)));
    rg.setColorAt(0.0, ArgbToQColor(c.set->GetColor(4)));
    // The mean of the two scales gives a solid core: 0.2 and 0.4 fill the inner 30 percent with
    // stop 4. The cap of 0.99 keeps the core's edge below the outer stop at 1.0.
    const double plateau = std::clamp((FocusscaleX + FocusscaleY) / 2.0, 0.0, 0.99);
    if (plateau > 0) rg.setColorAt(plateau, ArgbToQColor(c.set->GetColor(4)));
  }
  QBrush path(rg);
  QTransform t;
  t.translate(mid.x(), mid.y());
  t.scale(rx, ry);
  path.setTransform(t);
  g.save();
  g.setPen(Qt::NoPen);
  g.setClipPath(shape, Qt::IntersectClip);
  if (typeGradiant_ != ttgr_Center) g.fillPath(body, linear);
  if (typeGradiant_ != ttgr_Linear) g.fillPath(body, path);
  g.restore();
}

// Works out colour and position, then draws shadow, outline and text in that order so the text
// ends up on top. It needs an open painter.
void TBaseButton::PaintCaption() {
  if (!painter_) return;
  QPainter& g = *painter_;
  // Caption colour by state; a switch held down shows the states reversed.
  ARGB colour;
  // For a switch in the down position, state 0 takes the down colour and state 2 the normal one;
  // state 1 keeps the hover colour.
  const bool reversed = Switch && switchState_ == tss_down;
  const ARGB byState[3] = {Captioncolor, CaptionOncolor, Captiondowncolor};
  const int s = std::clamp(state_, 0, 2);
  colour = reversed ? byState[2 - s] : byState[s];
  if (BlackandWhite) colour = Colors.GetColor(0) < Colors.GetColor(4) ? kGrey : kBlack;
  const QFont font = CaptionFont(fontSize_);
  const QFontMetricsF fm(font);
  const double tw = fm.horizontalAdvance(caption_), th = fm.height();
  switch (CaptionHAlign) {
    case haLeft: captionLeft_ = CaptionLeftPadding; break;
    // A text 50 wide on a button 120 wide starts at 35.
    case haCenter: captionLeft_ = R((width() - tw) / 2); break;
    case haRight: captionLeft_ = R(width() - CaptionLeftPadding - tw); break;
    case haNone: captionLeft_ = 0; break;
  }
  switch (CaptionVAlign) {
    case vaTop: captionTop_ = CaptionTopPadding; break;
    // Top padding pushes a centred caption down, whereas for vaBottom it lifts the caption off the
    // lower edge. A text 46 high on a height of 120 with no padding starts at 37 + 2 = 39.
    case vaCenter: captionTop_ = R((height() - th) / 2) + 2 + CaptionTopPadding; break;
    case vaBottom: captionTop_ = R(height() - CaptionTopPadding - th); break;
    case vaNone: captionTop_ = 0; break;
  }
  // The position is stored before this exit, so CaptionLeft and CaptionTop are up to date even
  // without text.
  if (caption_.isEmpty()) return;
  PaintCaptionShadow();
  g.save();
  // Outline, a few strokes of faint black.
  if (borderWidth_ > 0) {
    const QFont outlineFont = CaptionFont(fontSize_ - 1);
    QPainterPath outline;
    // addText expects the baseline, so the font's ascent is added to the top. The outline font has
    // its own ascent, which keeps the tops of both texts level.
    outline.addText(QPointF(captionLeft_, captionTop_ + QFontMetricsF(outlineFont).ascent()), outlineFont, caption_);
    g.setBrush(Qt::NoBrush);
    // The strokes share one centre line and grow wider, so their faint blacks add up near the
    // letter edges and fade outward. A width of 4 draws strokes of 1, 2, 3 and 4.
    for (int w = 1; w <= borderWidth_; ++w) {
      QPen pen(QColor(0, 0, 0, 58), w);
      pen.setJoinStyle(Qt::RoundJoin);
      g.setPen(pen);
      g.drawPath(outline);
    }
  }
  g.setFont(font);
  g.setPen(ArgbToQColor(colour));
  g.drawText(QPointF(captionLeft_, captionTop_ + fm.ascent()), caption_);
  g.restore();
}

// Uses the caption position just computed by PaintCaption, so it must not run before that step. A
// shadow size of 0 turns it off; otherwise widening strokes of alpha 12 build up a soft halo.
void TBaseButton::PaintCaptionShadow() {
  if (shadowSize_ == 0 || !painter_) return;
  ARGB colour;
  const ARGB byState[3] = {ShadowColor, ShadowOnColor, ShadowDowncolor};
  colour = byState[std::clamp(state_, 0, 2)];
  if (BlackandWhite) colour = Colors.GetColor(0) < Colors.GetColor(4) ? kWhite : kGrey;
  const QFont font = CaptionFont(shadowSize_);
  QPainterPath path;
  path.addText(QPointF(captionLeft_ + ShadowShiftX, captionTop_ + ShadowShiftY + QFontMetricsF(font).ascent()),
               font, caption_);
  QPainter& g = *painter_;
  g.save();
  g.setBrush(Qt::NoBrush);
  for (int w = 1; w <= shadowWidth_; ++w) {
    QPen pen(ArgbToQColor(SetAlpha(colour, 12)), w);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.drawPath(path);
  }
  g.restore();
}

// A disabled button shows the normal state here, unless it is a switch, which gets state 1
// regardless.
void TBaseButton::PaintHover() { SetState(isEnabled() || Switch ? 1 : 0); }

void TBaseButton::PaintDown() { SetState(2); }

void TBaseButton::paintEvent(QPaintEvent*) {
  // Covers a size change that has not been painted yet. SetState asks for another update from
  // here, but on that next pass the sizes match, so it does not repeat.
  if (bitmap_.size() != size() && parentWidget()) {
    RecreateBitmap();
    SetState(state_);
  }
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.drawImage(0, 0, bitmap_);
  // Symbols go straight onto the widget, not into the bitmap, so child buttons that copy the
  // bitmap do not pick them up.
  PaintSymbols(g);
}

void TBaseButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  CheckSize();
  SetState(state_);
}

// The new size is recorded before Resized runs, so a nested call returns at once instead of
// recursing. The recorded size starts out invalid, which makes the first call run Resized.
void TBaseButton::CheckSize() {
  if (size() == lastSize_) return;
  lastSize_ = size();
  Resized();
}

void TBaseButton::Resized() {
  RecreateBitmap();
  centre_ = QPoint(width() / 2, height() / 2);
  PlaceSymbol(false);
}

// ---- mouse

namespace {
// The test uses the painted outline, so the corners around an ellipse do not count as inside
// although they belong to the widget.
bool Inside(const TBaseButton& b, const QPointF& p) { return b.HitRegion().contains(p); }
}  // namespace

void TBaseButton::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!hasHitRegion_ || !isEnabled()) return;
  const bool inside = Inside(*this, e->position());
  auto* parentButton = dynamic_cast<TBaseButton*>(parentWidget());
  // Only crossing the outline triggers a repaint. On entry a parent button gives up its hover
  // look, and on exit it gets it back, so the two are not highlighted together. Child buttons are
  // repainted because the face beneath them has changed.
  if (inside && !hover_) {
    BeginPaint();
    if (parentButton) {
      parentButton->SetState(0);
      parentButton->hover_ = false;
    }
    PaintHover();
    for (QObject* o : children())
      if (auto* b = dynamic_cast<TBaseButton*>(o)) b->SetState(0);
    EndPaint();
    hover_ = true;
  } else if (!inside && hover_) {
    if (parentButton) {
      parentButton->SetState(1);
      parentButton->hover_ = true;
    }
    SetState(0);
    hover_ = false;
  }
}

// A switch changes position on the press, while OnClick follows on release, so the handler already
// reads the new SwitchState. The down look needs an earlier move that set the hover flag.
void TBaseButton::mousePressEvent(QMouseEvent* e) {
  e->accept();
  pressedInside_ = e->button() == Qt::LeftButton;
  if (!hasHitRegion_ || !isEnabled() || !Inside(*this, e->position())) return;
  if (Switch) ApplySwitchCaption(switchState_ == tss_up ? tss_down : tss_up);
  if (hover_) {
    PaintDown();
    for (QObject* o : children())
      if (auto* b = dynamic_cast<TBaseButton*>(o)) b->SetState(0);
  }
}

void TBaseButton::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // A click needs a left press and a left release within the widget's rectangle. It is evaluated
  // before the flag is cleared, and OnClick is raised last, after the button has been repainted.
  const bool click = pressedInside_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressedInside_ = false;
  if (hasHitRegion_) {
    if (!hover_) {
      SetState(0);
    } else {
      PaintHover();
      for (QObject* o : children())
        if (auto* b = dynamic_cast<TBaseButton*>(o)) b->SetState(0);
    }
  }
  if (click && isEnabled() && OnClick) OnClick(*this);
}

void TBaseButton::CheckMouseLeave() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  // The test shrinks the rectangle by a pixel and also excludes its border, so at a width of 120
  // only columns 2 to 117 count as still inside. A pointer on the rim is treated as having left.
  if (rect().adjusted(1, 1, -1, -1).contains(p, true)) return;
  BeginPaint();
  if (hover_) SetState(0);
  hover_ = false;
  for (QObject* o : children())
    if (auto* b = dynamic_cast<TBaseButton*>(o)) b->SetState(0);
  EndPaint();
}

void TBaseButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  CheckMouseLeave();
  // CheckMouseLeave returns early while the pointer is over the interior, for example above a
  // child widget, so the hover look is cleared here for that case.
  if (hover_) SetState(0);
  hover_ = false;
}

void TBaseButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (hover_) {
    SetState(0);
    hover_ = false;
  }
}

// Qt also sends this event when an ancestor is enabled or disabled. BlackandWhite is overwritten
// each time, so a value set by hand lasts only until the next change.
void TBaseButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    BlackandWhite = !isEnabled();
    SetState(state_);
  }
}

// ---- properties

void TBaseButton::SetCaptionList(const QStringList& lines) {
  captionList_ = lines;
  // An empty list keeps the caption shown so far.
  if (!lines.isEmpty()) caption_ = lines[0];
  SetState(state_);
}

// Stores the size and its share of the height, 24 at a height of 120 giving 0.2, without
// repainting. At height 0 the previous ratio stays.
void TBaseButton::SetFontSize(float size) {
  fontSize_ = size;
  if (height() > 0) fontRatio_ = size / height();
}

void TBaseButton::SetShadowSize(float size) {
  shadowSize_ = size;
  if (height() > 0) shadowRatio_ = size / height();
}

void TBaseButton::SetShadowWidth(uint16_t value) {
  shadowWidth_ = value;
  // With no shadow size to divide by, the plain width is stored instead. SetBorderWidth differs:
  // it keeps the old ratio when the font size is 0.
  shadowWidthRatio_ = shadowSize_ != 0 ? value / shadowSize_ : value;
}

void TBaseButton::SetBorderWidth(uint16_t value) {
  borderWidth_ = value;
  if (fontSize_ != 0) borderRatio_ = value / fontSize_;
}

// These six setters change the single colour but not the stop in the set, so they affect the
// linear fill and not the radial one. TRoundRectButton overrides them to change both.
void TBaseButton::SetColor1(ARGB c) { color1_ = c, SetState(state_); }
void TBaseButton::SetColor2(ARGB c) { color2_ = c, SetState(state_); }
void TBaseButton::SetColorUp1(ARGB c) { colorUp1_ = c, SetState(state_); }
void TBaseButton::SetColorUp2(ARGB c) { colorUp2_ = c, SetState(state_); }
void TBaseButton::SetColorDown1(ARGB c) { colorDown1_ = c, SetState(state_); }
void TBaseButton::SetColorDown2(ARGB c) { colorDown2_ = c, SetState(state_); }

void TBaseButton::SetColors(const TButtonColorCollection& set) {
  Colors.AssignColors(set);
  color1_ = Colors.GetColor(0), color2_ = Colors.GetColor(4);
}

void TBaseButton::SetColorsUp(const TButtonColorCollection& set) {
  ColorsUp.AssignColors(set);
  colorUp1_ = ColorsUp.GetColor(0), colorUp2_ = ColorsUp.GetColor(4);
}

void TBaseButton::SetColorsDown(const TButtonColorCollection& set) {
  ColorsDown.AssignColors(set);
  colorDown1_ = ColorsDown.GetColor(0), colorDown2_ = ColorsDown.GetColor(4);
}

// This setter and SetMultiGrad each overwrite the other's value, so the last call wins. Neither
// repaints.
void TBaseButton::SetTypeGradiant(TTypeGradiant value) {
  typeGradiant_ = value;
  multiGrad_ = value != ttgr_Linear;
}

void TBaseButton::SetMultiGrad(bool value) {
  multiGrad_ = value;
  typeGradiant_ = value ? ttgr_Center : ttgr_Linear;
}

// Ignored unless Switch is on. The position is stored before SetState because the body and caption
// colours depend on it.
void TBaseButton::SetSwitchState(TSwitchState value) {
  if (!Switch) return;
  switchState_ = value;
  SetState(value == tss_up ? 0 : 2);
  ApplySwitchCaption(value);
}

void TBaseButton::ApplySwitchCaption(TSwitchState position) {
  switchState_ = position;
  if (!SwitchCaption) return;
  if (position == tss_up) {
    SelectCaption(0);
  } else {
    if (captionList_.size() < 2) captionList_.append(QStringLiteral("Active"));
    SelectCaption(1);
  }
}

// Refits the existing symbol to the current size, keeping its parameter, colour and visibility.
// For a tick on a 100 by 40 button after a resize, the side is 32 and the margin 3. For play and
// stop the side is the reference itself, not 0.8 of it as at creation.
void TBaseButton::PlaceSymbol(bool atCreation) {
  if (typeButton_ == ttb_normal || symbolIndex_ < 0) return;
  const int w = width(), h = height();
  int S, m;
  if (typeButton_ == ttb_Apply || typeButton_ == ttb_Cancel) {
    S = R(0.8 * std::min(w, h));
    m = atCreation ? R(0.1 * std::min(w, h)) : R(0.1 * S);
  } else {
    const int ref = SymbolReference > 0 ? SymbolReference : h;
    S = atCreation ? R(0.8 * ref) : ref;
    m = R((w - ref) / 1.9);
  }
  const TSymbol& s = Symbol(symbolIndex_);
  UpdateSymbol(symbolIndex_, m, m, S, S, s.Param, s.Color, s.Visible);
}

// Replaces the symbol: the old one is deleted first, so the button holds at most one of its own.
// The whole change is one paint, shown at the final EndPaint.
void TBaseButton::SetTypeButton(TTypeButton value) {
  if (value == typeButton_) return;
  BeginPaint();
  if (symbolIndex_ >= 0) DeleteSymbol(symbolIndex_);
  symbolIndex_ = -1;
  if (value == ttb_normal) {
    CaptionLeftPadding = 0;
    typeButton_ = value;
    SetState(state_);
    EndPaint();
    return;
  }
  const int w = width(), h = height();
  int S, m;
  if (value == ttb_Apply || value == ttb_Cancel) {
    S = R(0.8 * std::min(w, h));
    m = R(0.1 * std::min(w, h));
  } else {
    const int ref = SymbolReference > 0 ? SymbolReference : h;
    S = R(0.8 * ref);
    m = R((w - ref) / 1.9);
  }
  // Indexed by the TTypeButton value, so the order must follow the enum. Without TypeColored the
  // symbol takes the first normal colour as it is now and does not follow later changes.
  static const ARGB own[] = {0, 0xFF008000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00};
  SymbolColor = TypeColored ? own[value] : color1_;
  SymbolDrawProc proc;
  switch (value) {
    case ttb_Apply:
      proc = [](int x, int y, int sw, int sh, int param, ARGB c, QPainter& g) {
        FillApplySymbol(g, c, static_cast<uint8_t>(param), x, y, sw, sh);
      };
      break;
    case ttb_Cancel:
      proc = [](int x, int y, int sw, int sh, int param, ARGB c, QPainter& g) {
        FillCancelSymbol(g, c, static_cast<uint8_t>(param), x, y, sw, sh);
      };
      break;
    case ttb_Play:
      proc = [](int x, int y, int sw, int sh, int, ARGB c, QPainter& g) { FillPlaySymbol(g, c, x, y, sw, sh); };
      break;
    default:
      proc = [](int x, int y, int sw, int sh, int, ARGB c, QPainter& g) { FillStopSymbol(g, c, x, y, sw, sh); };
      break;
  }
  symbolIndex_ = AddSymbol(m, m, S, S, 40, SymbolColor, true, proc);
  if (IsRoundRect()) {
    // Moves the text past the symbol and a margin on both sides: a tick on a 120 by 40 button has
    // side 32 and margin 4, so the caption starts at 40.
    CaptionLeftPadding = S + 2 * m;
    CaptionHAlign = haLeft;
  } else {
    CaptionVAlign = vaBottom;
  }
  typeButton_ = value;
  SetState(state_);
  EndPaint();
}

// ---- ellipse

TCustomEllipseButton::TCustomEllipseButton(QWidget* parent) : TBaseButton(parent) { LightAngle = 90; }

// The temporary colours must enclose the fill, and PaintBackground must precede it because it
// clears the bitmap. The hit ellipse is 3 pixels larger than the body on each side, so the clip
// taken from it does not cut the antialiased rim.
void TCustomEllipseButton::PaintBody(int state) {
  auto saved = PrepareStateColours(state);
  BeginPaint();
  PaintBackground();
  const QRectF r(0, 0, width() - 1, height() - 1);
  const QRectF outer = r.adjusted(-2, -2, 2, 2);
  QPainterPath body;
  body.addEllipse(r);
  QPainterPath shape;
  shape.addEllipse(outer);
  FillBody(body, r, shape, outer, true, state);
  QPainterPath hit;
  hit.addEllipse(r.adjusted(-3, -3, 3, 3));
  SetHitRegion(hit);
  EndPaint();
  RestoreStateColours(std::move(saved));
}

void TCustomEllipseButton::PaintLight() {
  if (!Painter()) return;
  const QRectF light(R(width() / 10.0), R(height() / 50.0), std::trunc(0.8 * width()), std::trunc(0.6 * height()));
  // AngleGradient supplies just the direction and extent; its colours are replaced by the stops
  // below. The gradient is copied because the brush that owns it ends with the lambda. The cast
  // relies on that brush holding a linear gradient.
  QLinearGradient lg = [&] {
    const QBrush b = AngleGradient(light, Qt::white, ArgbToQColor(Color2()), LightAngle, false);
    return *static_cast<const QLinearGradient*>(b.gradient());
  }();
  lg.setStops({{0.0, QColor(255, 255, 255, LightAlpha)}, {0.8, QColor(255, 255, 255, 0)}, {1.0, QColor(0, 0, 0, 0)}});
  QPainter& g = *Painter();
  g.save();
  g.setPen(Qt::NoPen);
  g.setBrush(lg);
  g.drawEllipse(light);
  g.restore();
}

// Each size change resets both sizes to a fifth of the width or height, 24 at 120, replacing
// values set earlier through SetFontSize or SetShadowSize.
void TCustomEllipseButton::Resized() {
  TBaseButton::Resized();
  SetFontSize(0.2f * width());
  SetShadowSize(0.2f * height());
}

// ---- round rectangle

TCustomRoundRectButton::TCustomRoundRectButton(QWidget* parent) : TBaseButton(parent) {
  LightAngle = 0;
  typeGradiant_ = ttgr_Linear;
}

// The integer division makes the corner boxes radius / 2 wide: 20 gives boxes of 10, so the
// corners curve over 5 pixels. A radius of 1 gives 0 and a plain rectangle. The arcs run clockwise
// from the left edge, and each arcTo adds the straight side leading to it.
QPainterPath TCustomRoundRectButton::RoundRectPath(const QRectF& r, int radius) {
  const double d = radius / 2;
  QPainterPath p;
  if (d <= 0) {
    p.addRect(r);
    return p;
  }
  p.arcMoveTo(QRectF(r.x(), r.y(), d, d), 180);
  p.arcTo(QRectF(r.x(), r.y(), d, d), 180, -90);
  p.arcTo(QRectF(r.right() - d, r.y(), d, d), 90, -90);
  p.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
  p.arcTo(QRectF(r.x(), r.bottom() - d, d, d), 270, -90);
  p.closeSubpath();
  return p;
}

void TCustomRoundRectButton::SetTypeGradiant(TTypeGradiant value) { TBaseButton::SetTypeGradiant(value); }
void TCustomRoundRectButton::SetMultiGrad(bool value) { TBaseButton::SetMultiGrad(value); }

// The four border values are fractions of the button's size. Each setter also renews the remaining
// share, so left and right of 0.03 leave a width of 0.94; the next paint uses it.
void TCustomRoundRectButton::SetLightBorderL(float value) {
  lightL_ = value;
  lightWidth_ = 1 - lightL_ - lightR_;
}
void TCustomRoundRectButton::SetLightBorderR(float value) {
  lightR_ = value;
  lightWidth_ = 1 - lightL_ - lightR_;
}
void TCustomRoundRectButton::SetLightBorderT(float value) {
  lightT_ = value;
  lightHeight_ = 1 - lightT_ - lightB_;
}
void TCustomRoundRectButton::SetLightBorderB(float value) {
  lightB_ = value;
  lightHeight_ = 1 - lightT_ - lightB_;
}

// Follows the same order as the ellipse, but the hit region is the body itself and the radial
// gradient has its focus in the middle of the bounds.
void TCustomRoundRectButton::PaintBody(int state) {
  auto saved = PrepareStateColours(state);
  BeginPaint();
  PaintBackground();
  // Half a pixel in, so that the antialiased edge stays inside the bitmap.
  const QRectF r = QRectF(0, 0, width(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QRectF outer = r.adjusted(-2, -2, 2, 2);
  const QPainterPath body = RoundRectPath(r, radius_);
  FillBody(body, r, RoundRectPath(outer, radius_), outer, false, state);
  SetHitRegion(body);
  EndPaint();
  RestoreStateColours(std::move(saved));
}

void TCustomRoundRectButton::PaintLight() {
  if (!Painter()) return;
  const QRectF light(R(width() * lightL_), R(height() * lightT_), R(width() * lightWidth_), R(height() * lightHeight_));
  const QBrush b = AngleGradient(light, ArgbToQColor(Color1()), ArgbToQColor(Color2()), LightAngle, false);
  QLinearGradient lg = *static_cast<const QLinearGradient*>(b.gradient());
  // The highlight is brightest at 0.8 of the way and fades to nothing at both ends, unlike the
  // ellipse's, which starts bright.
  lg.setStops({{0.0, QColor(255, 255, 255, 0)}, {0.8, QColor(255, 255, 255, LightAlpha)}, {1.0, QColor(255, 255, 255, 0)}});
  QPainter& g = *Painter();
  g.save();
  g.setPen(Qt::NoPen);
  g.fillPath(RoundRectPath(light, lightRadius_), lg);
  g.restore();
}

// ---- TRoundRectButton

void TRoundRectButton::SetCaption(const QString& text) {
  caption_ = text;
  if (captionList_.isEmpty()) captionList_.append(text);
  else captionList_[0] = text;
  SetState(state_);
}

// Writes the colour and its stop together, so the linear and radial fills stay in step. Both
// references must belong to the same state, with stop 0 for a first colour and 4 for a second.
void TRoundRectButton::SetStateColour(ARGB& colour, TButtonColorCollection& set, int stop, ARGB c) {
  colour = c;
  set.SetColor(stop, c);
  SetState(state_);
}

void TRoundRectButton::SetColor1(ARGB c) { SetStateColour(color1_, Colors, 0, c); }
void TRoundRectButton::SetColor2(ARGB c) { SetStateColour(color2_, Colors, 4, c); }
void TRoundRectButton::SetColorUp1(ARGB c) { SetStateColour(colorUp1_, ColorsUp, 0, c); }
void TRoundRectButton::SetColorUp2(ARGB c) { SetStateColour(colorUp2_, ColorsUp, 4, c); }
void TRoundRectButton::SetColorDown1(ARGB c) { SetStateColour(colorDown1_, ColorsDown, 0, c); }
void TRoundRectButton::SetColorDown2(ARGB c) { SetStateColour(colorDown2_, ColorsDown, 4, c); }

}  // namespace vocaris
