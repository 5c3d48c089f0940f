#pragma once
// Colour sets of the painted buttons and panels (five ARGB stops per visual
// state) and the small symbols painted over them: stop, play, tick, cross,
// arrows, arrows with a bar and a fading frame.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

#include "controls/control_support.h"

class QPainter;
class QWidget;

namespace vocaris {

class TButtonColorCollection;

struct TButtonColorElement {
  ARGB Color = 0;
  QWidget* OwnerControl = nullptr;
  int32_t ColorIndex = 0;  // the count minus one when it was added; not renumbered
  // Copies the colour only.
  void Assign(const TButtonColorElement& source) { Color = source.Color; }
};

class TButtonColorCollection {
public:
  explicit TButtonColorCollection(QWidget* owner = nullptr) : OwnerControl(owner) {}

  TButtonColorElement& AddColor();
  void AddColors(int count);
  int Count() const { return static_cast<int>(items_.size()); }
  const TButtonColorElement& Item(int index) const { return items_.at(index); }

  // An index outside the set reads 0 and writes nothing.
  ARGB GetColor(int index) const;
  void SetColor(int index, ARGB color);
  void SetAlpha(int index, uint8_t alpha);
  void SetColorQuiet(int index, ARGB color);
  // Copies the colours stop by stop (as many as both sets hold).
  void AssignColors(const TButtonColorCollection& source);

  // Form-file form of one stop: eight upper-case hexadecimal digits.
  static QString ColorToText(ARGB color);
  // Reads a stored stop: an int (as is), a text of hexadecimal digits (cut to
  // 32 bits) or a 64-bit int (cut); false for any other kind of value.
  static bool ColorFromValue(const QVariant& value, ARGB& color);
  QStringList ToTexts() const;
  void FromValues(const QVariantList& values);

  QWidget* OwnerControl;

private:
  std::vector<TButtonColorElement> items_;
};

// Symbol routines. Boxes are in pixels of the painter; each routine fills with
// antialiasing and leaves the painter's pen and brush as it found them.
// Directions: 0 right, 1 down, 2 left, 3 up.
void FillSymbolRect(const QRectF& rect, QPainter& g, ARGB color);
void FillStopSymbol(QPainter& g, ARGB color, float x, float y, float w, float h);
void FillPlaySymbol(QPainter& g, ARGB color, float x, float y, float w, float h);
void FillTriangle(const std::array<QPointF, 3>& points, QPainter& g, ARGB color);
// False for a direction outside 0..3.
bool ArrowPoints(int direction, std::array<QPointF, 3>& points, float x, float y, float w, float h);
void FillArrow(int direction, QPainter& g, ARGB color, float x, float y, float w, float h);
bool ArrowBarPoints(int direction, QRectF& bar, std::array<QPointF, 3>& points, float x, float y, float w,
                    float h);
void FillArrowBar(int direction, QPainter& g, ARGB color, float x, float y, float w, float h);
void DrawGlowFrame(QPainter& g, ARGB color, float x, float y, float w, float h);
void FillTickSymbol(QPainter& g, ARGB color, float x, float y, float w, float h);
void FillApplySymbol(QPainter& g, ARGB color, uint8_t alpha, float x, float y, float w, float h);
void FillCancelSymbol(QPainter& g, ARGB color, uint8_t alpha, float x, float y, float w, float h);

}  // namespace vocaris
