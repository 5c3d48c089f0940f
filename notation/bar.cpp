/*
 * Draws time signatures and bar lines, and keeps the timing of bars and their links to signs and
 * neighbouring bars. Both kinds of item render into a Bitmap of their own, hide the widget, and
 * ask the owner by message to paint or erase them. Changes therefore follow an order: erase with
 * the old size and place, change, render again, and have the item painted. Bars, signs and
 * neighbours hold plain pointers to one another, so the destructors take back those that still
 * lead to the dying bar.
 */
#include "notation/bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/bar_placement.h"
#include "notation/figures.h"
#include "notation/sign_g.h"
#include "notation/beams.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

using pixels::R;
// Integer divisions such as s / 7 give 0 at small sizes; one pixel keeps the line visible.
int Pen(int w) { return w == 0 ? 1 : w; }

}  // namespace

// ---------------------------------------------------------------- TFraction

TFraction::TFraction(QWidget* owner, uint8_t numerator, uint8_t denominator, uint8_t kind, uint16_t unitSize,
                     int left, int top, const QColor& figureColour)
    : TCanvasItem(owner), Numerator(numerator), Denominator(denominator), Kind(kind), FigureColour(figureColour),
      UnitSize(std::max<uint16_t>(unitSize, 1)), TopKept(static_cast<int16_t>(top)) {
  // Kinds 1 and 2 stand for 4/4 and 2/2 whatever numbers were passed. A denominator of 0 is kept,
  // because Render takes it to mean that nothing is drawn.
  if (kind == 1) {
    Numerator = 4;
    if (denominator != 0) Denominator = 4;
  } else if (kind == 2) {
    Numerator = 2;
    if (denominator != 0) Denominator = 2;
  }
  move(left, top);
  SetSize();
  Render();
  RequestPaint();
}

void TFraction::SetSize() {
  setGeometry(x(), TopKept, 3 * UnitSize, 5 * UnitSize);
  // The blank ink_ made here is what remains when Render has nothing to draw, so SetSize has to
  // run first.
  ink_ = QImage(width(), height(), QImage::Format_ARGB32_Premultiplied);
  ink_.fill(Qt::transparent);
  SetTransparent(Transparent);
}

void TFraction::SetTransparent(bool on) {
  Transparent = on;
  // Bitmap is derived from ink_: either the bare ink or the ink over an opaque ground of
  // ControlColour. It must be made again whenever ink_ changes.
  if (on) {
    Bitmap = ink_;
  } else {
    Bitmap = QImage(ink_.size(), QImage::Format_ARGB32_Premultiplied);
    Bitmap.fill(ControlColour);
    QPainter p(&Bitmap);
    p.drawImage(0, 0, ink_);
  }
}

int FractionNumberWidth(uint8_t number, uint16_t unitSize) {
  const int tens = static_cast<int>(number * 0.1);
  const int units = number % 10;
  if (tens == 0) return FigureWidth(units, unitSize);
  // Two figures are parted by a fifth of the unit size, so 12 at unit size 10 takes the widths of
  // 1 and 2 plus 2 pixels. RenderNumbers must use the same gap.
  return FigureWidth(units, unitSize) + FigureWidth(tens, unitSize) + R(unitSize * 0.2);
}

void TFraction::RenderNumbers() {
  // At most two figures can be drawn; with a larger number the method returns before it touches
  // ink_ or the geometry.
  if (Numerator > 99 || Denominator > 99) return;
  const int u = UnitSize;
  const int wn = FractionNumberWidth(Numerator, u);
  const int wd = FractionNumberWidth(Denominator, u);
  const bool numeratorWider = wn >= wd;
  const uint8_t wider = numeratorWider ? Numerator : Denominator;
  const int width = std::max(wn, wd) + (wider >= 10 ? R(u * 0.2) : 0);
  setGeometry(x(), TopKept, std::max(width, 1), 5 * u);
  ink_ = QImage(this->width(), height(), QImage::Format_ARGB32_Premultiplied);
  ink_.fill(Qt::transparent);
  // The narrower number is centred under or over the wider one: widths of 24 and 10 shift the
  // denominator by 7.
  const int shift = std::abs(wn - wd) / 2;
  QPainter p(&ink_);
  auto drawNumber = [&](uint8_t number, int x0, int y0) {
    const int tens = static_cast<int>(number * 0.1);
    int x = x0;
    if (tens != 0) {
      DrawFigure(p, tens, x, y0, u, FigureColour);
      x += FigureWidth(tens, u) + R(u * 0.2);
    }
    DrawFigure(p, number % 10, x, y0, u, FigureColour);
  };
  drawNumber(Numerator, numeratorWider ? 0 : shift, 0);
  const int yd = R(u * 0.08) == 0 ? 2 * u + 1 : 2 * u + R(u * 0.07);
  drawNumber(Denominator, numeratorWider ? shift : 0, yd);
}

void TFraction::RenderSign(bool cut) {
  const int u = UnitSize;
  setGeometry(x(), TopKept, FigureWidth(10, u) + R(u * 0.2), 5 * u);
  ink_ = QImage(width(), height(), QImage::Format_ARGB32_Premultiplied);
  ink_.fill(Qt::transparent);
  QPainter p(&ink_);
  // The cut sign starts higher than the common one by its own offset, as its ink differs in
  // height.
  if (cut) DrawCutTimeSign(p, 1, u - CutTimeSignOffset(u), u, FigureColour);
  else DrawCommonTimeSign(p, 1, u, u, FigureColour);
}

void TFraction::Render() {
  if (Denominator != 0) {
    if (Kind == 0) RenderNumbers();
    else if (Kind == 1) RenderSign(false);
    else if (Kind == 2) RenderSign(true);
  }
  // The drawing methods replaced ink_, so Bitmap is refreshed here. Render does not ask for
  // painting itself: after SetFraction, SetDenominator or SetUnitSize the caller has to do that.
  SetTransparent(Transparent);
  setVisible(false);
  Erased = true;
}

void TFraction::RequestPaint() { SendToOwner(MsgFractionPaint, 0, Handle()); }
void TFraction::PostPaint() { PostToOwner(MsgFractionPaint, 0, Handle()); }

void TFraction::Erase() {
  // The opaque picture is put in place for the owner while it erases. Afterwards Transparent is
  // true, whatever it was before.
  SetTransparent(false);
  SendToOwner(MsgFractionPaint, 1, Handle());
  SetTransparent(true);
}

void TFraction::ClearBitmap() {
  ink_.fill(Qt::transparent);
  SetTransparent(false);
}

void TFraction::SetTopY(int y) {
  TopKept = static_cast<int16_t>(y);
  SetTop(y);
}

void TFraction::SetUnitSize(uint16_t size) {
  // Erasing comes first, while the geometry and Bitmap still match what was last painted.
  Erase();
  ClearBitmap();
  UnitSize = std::max<uint16_t>(size, 1);
  SetSize();
  Render();
}

void TFraction::SetDenominator(uint8_t d) {
  Erase();
  Denominator = d;
  Render();
}

void TFraction::SetFraction(uint8_t n, uint8_t d) {
  Erase();
  Numerator = n;
  Denominator = d;
  Render();
}

void TFraction::SetKind(uint8_t kind) {
  Erase();
  Kind = kind;
  // Unlike in the constructor, a denominator of 0 is replaced here too, so a blank fraction
  // becomes visible.
  if (kind == 1) {
    Numerator = 4;
    Denominator = 4;
  } else if (kind == 2) {
    Numerator = 2;
    Denominator = 2;
  }
  if (kind == 0) {
    // Blank until the next SetFraction.
    ClearBitmap();
    return;
  }
  Render();
  RequestPaint();
}

void TFraction::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  WParam button = 0;
  if (event->button() == Qt::RightButton) button = 1;
  else if (event->button() == Qt::MiddleButton) button = 2;
  SendToOwner(MsgFractionClick, button, 0);
}

// ---------------------------------------------------------------- TBar

int BarLineWidth(uint8_t kind, uint16_t size) {
  // These widths must leave room for what DrawBarLineOf draws for the same kind. At size 10, kinds
  // 5 to 8 take 27, 25, 50 and 20 pixels.
  switch (kind) {
    case 5: return R(2.5 * size) + 2;
    case 6: return R(2.5 * size);
    case 7: return 5 * size;
    case 8: return 2 * size;
    default: return size;
  }
}

void TBar::Init(uint8_t numerator, uint8_t denominator, uint16_t number) {
  Numerator = numerator;
  Denominator = denominator;
  Number = number;
  Tempo = 60;
  Length = BarLength(numerator, denominator);
  Filled = 0;
  // Filled and Remaining add up to Length; SetBarFilled keeps it so.
  Remaining = Length;
  Count = 0;
  UpdateTiming();
}

TBar::TBar(QWidget* owner, uint8_t numerator, uint8_t denominator, uint16_t number) : TCanvasItem(owner) {
  Init(numerator, denominator, number);
  RegisterWithOwner();
}

// Leaves registration to the caller, for the sake of TBarG: while this constructor runs, the
// object is still a plain TBar, and an owner told of it now could not recognise it as a TBarG.
TBar::TBar(TNoRegister, QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number,
           uint16_t size, uint8_t barLineKind, const QColor& lineColour)
    : TCanvasItem(owner) {
  Init(numerator, denominator, number);
  Size = std::max<uint16_t>(size, 1);
  BarLineKind = barLineKind;
  LineColour = lineColour;
  move(left, top);
  SetSize();
}

TBar::TBar(QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number, uint16_t size,
           uint8_t barLineKind, const QColor& lineColour)
    : TBar(TNoRegister{}, owner, numerator, denominator, left, top, number, size, barLineKind, lineColour) {
  RegisterWithOwner();
  Render();
}

TBar::~TBar() {
  // The owner is asked to erase while the bar and its Bitmap are still whole. The loop that
  // follows walks back from the last sign and stops at the first one belonging to another bar.
  Erase();
  // Nothing keeps pointing at a bar that is gone.
  for (TSignVal* s = LastSign; s != nullptr && s->Bar == this; s = s->Previous) s->Bar = nullptr;
  // The neighbour's link is cut only if it still leads here, since it may have been joined to
  // another bar meanwhile.
  if (auto* previous = dynamic_cast<TBarG*>(PreviousBar); previous != nullptr && previous->NextBar == this)
    previous->NextBar = nullptr;
  if (auto* self = dynamic_cast<TBarG*>(this); self != nullptr && self->NextBar != nullptr &&
                                               self->NextBar->PreviousBar == this)
    self->NextBar->PreviousBar = nullptr;
  PreviousBar = nullptr;
}

void TBar::RegisterWithOwner() { SendToOwner(MsgBarRegister, Number, Handle()); }

void TBar::UpdateTiming() {
  // With denominator 4, tempo 60 gives 24000 and tempo 120 gives 12000. A zero denominator or
  // tempo leaves the former factor and avoids dividing by zero.
  if (Denominator != 0 && Tempo != 0) TimingFactor = static_cast<uint32_t>(Denominator) * 360000u / Tempo;
}

void TBar::SetTempo(uint16_t bpm) {
  Tempo = bpm;
  UpdateTiming();
}

void TBar::SetSize() {
  resize(BarLineWidth(BarLineKind, Size), 4 * Size);
  ResetBitmap();
}

void TBar::DrawBarLine(QPainter& p) const { DrawBarLineOf(p, BarLineKind, Size, height(), LineColour); }

void DrawBarLineOf(QPainter& p, uint8_t kind, uint16_t size, int h, const QColor& colour) {
  const int s = std::max<int>(size, 1);
  const int d = s / 6 + 2;
  const int thin = Pen(s / 7);
  const int thick = Pen(s / 3);
  // The x is the middle of the stroke, which covers x - pen / 2 up to pen pixels. That is why
  // single lines are placed at pen / 2 + 1: they then begin at column 1.
  auto line = [&](int x, int pen) { p.fillRect(QRect(x - pen / 2, 0, pen, h), colour); };
  // The dots are centred in the second and third spaces. At size 20, d is 5 and they start at 28
  // and 48.
  int y1 = s + s / 2 - d / 2, y2 = s / 2 + 2 * s - d / 2;
  if (s <= 2) y1 = y2 = 0;
  else if (s <= 7) {
    // Sizes 3 to 7 take rows 0 to 4; the bounds of the test above and the table's length belong
    // together.
    static const int fixed[5][2] = {{5, 8}, {6, 10}, {7, 12}, {8, 14}, {9, 16}};
    y1 = fixed[s - 3][0];
    y2 = fixed[s - 3][1];
  }
  auto dots = [&](int x) {
    for (int y : {y1, y2}) {
      if (s < 5) {
        p.fillRect(QRect(x, y, 1, 1), colour);
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(x, y, d, d));
      }
    }
  };
  switch (kind) {
    case 1:
      for (int y = 0; y < h; y += 2) p.fillRect(QRect(1, y, 1, 1), colour);
      break;
    case 2: line(Pen(s / 14) / 2 + 1, Pen(s / 14)); break;
    case 3: line(thin / 2 + 1, thin); break;
    case 4: line(thick / 2 + 1, thick); break;
    case 5: {
      dots(1);
      // At size 20 the dots are 5 wide, the thin line stands at 13 and the thick one at 21,
      // covering columns 18 to 23.
      const int thinX = thin / 2 + 2 * d + 2;
      line(thinX, thin);
      line(thick / 2 + (s > 6 ? thinX + 2 * thin : s + 3) + 1, thick);
      break;
    }
    case 6: {
      // The mirror of kind 5: thick line, thin line, then dots. At size 20 the lines stand at 5
      // and 13.
      const int thickX = thick / 2 + 2;
      line(thickX, thick);
      const int thinX = thickX + R(1.2 * thick) + 1;
      line(thinX, thin);
      dots(thinX + R(1.5 * d));
      break;
    }
    case 7: {
      dots(1);
      int x = thin / 2 + R(0.45 * s) + 2;
      line(x, thin);
      x += R(0.325 * s) + 1;
      line(x, thick);
      x += R(0.435 * s) + 1;
      line(x, thin);
      dots(x + R(1.5 * d));
      break;
    }
    case 8:
      line(thin / 2 + 2, thin);
      line(thin / 2 + R(0.325 * s) + 3 + thick / 2, thick);
      break;
    default: break;  // 0 and kinds above 8: blank
  }
}

TInkSpan BarLineInk(uint8_t kind, uint16_t size) {
  const int s = std::max<int>(size, 1);
  const auto span = [](int x, int pen) { return TInkSpan{x - pen / 2, x - pen / 2 + pen}; };
  // Repeats the positions DrawBarLineOf uses for kinds 2 and 8, so both must be changed together.
  // To lies one past the last inked column: kind 8 at size 40 gives 2 to 31. For other kinds the
  // full width is returned.
  if (kind == 2) return span(Pen(s / 14) / 2 + 1, Pen(s / 14));
  if (kind == 8) {
    const int thin = Pen(s / 7);
    const int thick = Pen(s / 3);
    return {span(thin / 2 + 2, thin).From, span(thin / 2 + R(0.325 * s) + 3 + thick / 2, thick).To};
  }
  return {0, BarLineWidth(kind, size)};
}

void TBar::Render() {
  ResetBitmap();
  QPainter p(&Bitmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawBarLine(p);
  // The painter must be finished before the owner is asked to paint, as it would otherwise still
  // be active on Bitmap.
  p.end();
  setVisible(false);
  RequestPaint();
}

void TBar::RequestPaint() {
  if (parentWidget() != nullptr) SendToOwner(MsgBarPaint, 0, Handle());
}

void TBar::PostBarPaint() {
  if (parentWidget() != nullptr) PostToOwner(MsgBarPaint, 0, Handle());
}

void TBar::Erase() {
  if (parentWidget() != nullptr) SendToOwner(MsgBarPaint, 1, Handle());
}

void SetBarFilled(TBar* bar, float ticks) {
  bar->Filled = ticks;
  bar->Remaining = bar->Length - ticks;
}

void SetBarSignCount(TBar* bar, uint16_t n) { bar->Count = n; }

void AppendSignToBar(TBar* bar, TSignVal* sign) {
  if (bar == nullptr || sign == nullptr) return;
  // A sign numbered 1, or one entering a bar without a last sign, is linked to the last sign of
  // the previous bar, so the chain runs on across bar lines. With no such sign it stays unlinked
  // but still becomes LastSign. Count is set separately.
  if (sign->Number > 1 && bar->LastSign != nullptr) sign->LinkAfter(bar->LastSign);
  else if (bar->PreviousBar != nullptr && bar->PreviousBar->LastSign != nullptr)
    sign->LinkAfter(bar->PreviousBar->LastSign);
  bar->LastSign = sign;
}

// ---------------------------------------------------------------- TBarG

TBarG::TBarG(QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number,
             uint16_t size, uint8_t barLineKind, const QColor& lineColour)
    : TBar(TNoRegister{}, owner, numerator, denominator, left, top, number, size, barLineKind, lineColour) {
  RegisterWithOwner();
  Render();
}

TBarG::~TBarG() {
  // This has to happen here, because Signs and NextBar belong to this class, and in the base
  // destructor the object no longer counts as a TBarG.
  for (TSignG* s : Signs)
    if (s != nullptr && s->Bar == this) s->Bar = nullptr;
  if (NextBar != nullptr && NextBar->PreviousBar == this) NextBar->PreviousBar = nullptr;
  if (auto* previous = dynamic_cast<TBarG*>(PreviousBar); previous != nullptr && previous->NextBar == this)
    previous->NextBar = nullptr;
}

void MoveBar(TBar* bar, int x) {
  // The bar is erased at its old place before it moves; this function does not itself ask for
  // painting at the new one.
  bar->Erase();
  bar->SetLeft(x);
}

void TBarG::Relayout() {
  TSignG* first = Signs[1];
  if (first == nullptr) return;
  // Signs are counted from 1. With the bar at 100, an offset of 20 and the first sign at 90, the
  // shift is 30.
  first->ShiftBy(Left() + FirstSignOffset - first->Left());
  // A tie over the bar line ends at the first sign: it follows it too.
  if (first->Tie != nullptr) first->Tie->Update();
  // Going from left to right matters: each sign is set against the right edge of the one before,
  // which must already have moved. A missing sign ends the loop, and the signs after it stay where
  // they are.
  for (int k = 2; k <= std::min<int>(Count, kMaxSigns); ++k) {
    TSignG* sign = Signs[k];
    TSignG* before = Signs[k - 1];
    if (sign == nullptr || before == nullptr) break;
    sign->ShiftBy(before->RightEdge - sign->Left());
    if (sign->Tie != nullptr) sign->Tie->Update();
    // A triplet is redone at its last sign, when the signs before it have their new places.
    if (sign->Triolet != nullptr && sign->IsLastOfTriolet()) sign->Triolet->Redo();
  }
}

}  // namespace vocaris
