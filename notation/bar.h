#pragma once
// The time signature (TFraction) and the bar (TBar, and TBarG, the bar that
// lists its signs) of the rhythm canvas. Neither paints itself: each renders
// its bitmap and asks its parent canvas to copy or erase it
// (MsgFractionPaint, MsgBarPaint; WParam 0 draw, 1 erase; LParam its handle).

#include <QColor>
#include <array>
#include <cstdint>

#include "notation/canvas_item.h"

namespace vocaris {

class TSignVal;
class TSignG;

class TFraction : public TCanvasItem {
public:
  // Kind 0 numbers, 1 common time (4/4), 2 cut time (2/2).
  TFraction(QWidget* owner, uint8_t numerator, uint8_t denominator, uint8_t kind, uint16_t unitSize, int left,
            int top, const QColor& figureColour);

  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  uint8_t Kind = 0;
  QColor FigureColour = Qt::black;
  QColor ControlColour = Qt::white;
  uint16_t UnitSize = 8;
  int16_t TopKept = 0;
  // While set, the bitmap is the figures alone; else they stand on the
  // control colour (so an erase clears the whole box).
  bool Transparent = true;

  void SetSize();
  void Render();
  void RequestPaint();
  void PostPaint();
  void Erase();
  void ClearBitmap();
  void SetTopY(int y);
  void SetUnitSize(uint16_t size);
  void SetDenominator(uint8_t d);
  void SetFraction(uint8_t n, uint8_t d);
  void SetKind(uint8_t kind);

  // The image the canvas copies: the bitmap, with its background when opaque.

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void RenderNumbers();
  void RenderSign(bool cut);
  void SetTransparent(bool on);
  QImage ink_;  // the figures on a transparent background
};

// Width of the time signature's numbers, as the fraction lays them out.
int FractionNumberWidth(uint8_t number, uint16_t unitSize);

class TBar : public TCanvasItem {
public:
  // A bar without a place: stores the metre and registers with the owner
  // (MsgBarRegister, WParam the number, LParam the handle).
  TBar(QWidget* owner, uint8_t numerator, uint8_t denominator, uint16_t number);
  // The full constructor: also places, sizes and renders the bar line.
  TBar(QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number, uint16_t size,
       uint8_t barLineKind, const QColor& lineColour);
  ~TBar() override;

  uint16_t Number = 1;
  uint16_t Count = 0;
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  uint16_t Tempo = 60;
  uint32_t TimingFactor = 0;
  TSignVal* LastSign = nullptr;
  float Length = 0;
  float Filled = 0;
  float Remaining = 0;
  uint8_t BarLineKind = 0;
  QColor LineColour = Qt::black;
  QColor ControlColour = Qt::white;
  uint16_t Size = 8;
  TBar* PreviousBar = nullptr;
  bool Shown = false;
  uint16_t FirstSignOffset = 0;
  // Width of the bar with its signs: the last sign's right edge minus the
  // bar's left (the bitmap keeps the bar line's own width).
  int Extent = 0;

  void SetSize();
  void Render();
  virtual void RequestPaint();
  void PostBarPaint();
  void Erase();
  void SetTempo(uint16_t bpm);
  // The bar line of the bar's kind at (0, 0) of the painter, `height` high.
  void DrawBarLine(QPainter& painter) const;
  void UpdateTiming();

protected:
  // For descendants: the full set-up without registering; the descendant
  // registers (RegisterWithOwner) once it is whole, so the owner sees it as
  // what it is.
  struct TNoRegister {};
  TBar(TNoRegister, QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number,
       uint16_t size, uint8_t barLineKind, const QColor& lineColour);
  void RegisterWithOwner();

private:
  void Init(uint8_t numerator, uint8_t denominator, uint16_t number);
};

// Width of a bar line of the kind at the given size.
int BarLineWidth(uint8_t kind, uint16_t size);
// Draws a bar line of the kind (2 thin, 8 final: thin and thick...) at (0, 0)
// of the painter, `height` high.
void DrawBarLineOf(QPainter& painter, uint8_t kind, uint16_t size, int height, const QColor& colour);
// Where the ink of a thin (2) or final (8) bar line drawn at x 0 begins and
// ends (first and one past the last column).
struct TInkSpan {
  int From = 0;
  int To = 0;
};
TInkSpan BarLineInk(uint8_t kind, uint16_t size);

void SetBarFilled(TBar* bar, float ticks);
void SetBarSignCount(TBar* bar, uint16_t n);
void AppendSignToBar(TBar* bar, TSignVal* sign);

class TBarG : public TBar {
public:
  static constexpr int kMaxSigns = 255;

  TBarG(QWidget* owner, uint8_t numerator, uint8_t denominator, int left, int top, uint16_t number, uint16_t size,
        uint8_t barLineKind, const QColor& lineColour);
  ~TBarG() override;

  // Signs[k] is the k-th sign of the bar (1-based; 0 unused).
  std::array<TSignG*, kMaxSigns + 1> Signs{};
  TBarG* NextBar = nullptr;

  TSignG* FirstSign() const { return Signs[1]; }
  void Relayout();
};

// Erases the bar and sets its left; the caller repaints it.
void MoveBar(TBar* bar, int x);

}  // namespace vocaris
