#pragma once
// The count-in display of the reading activities: four slots, "4" at the
// left down to "1" at the right, drawn on the melody canvas one figure per
// count-in tick.

#include <QColor>
#include <QRect>
#include <array>
#include <cstdint>

class QPainter;
class QWidget;

namespace vocaris {

class TPreRolRect {
public:
  // The figures live in a small view of their own over the canvas, so the
  // staff controls never cover them.
  explicit TPreRolRect(QWidget* canvas);
  ~TPreRolRect();
  TPreRolRect(const TPreRolRect&) = delete;
  TPreRolRect& operator=(const TPreRolRect&) = delete;
  void DrawFigure();
  void Step();
  void Reset();
  void Clear();
  // Places and repaints the view (after a change of place, size or colour).
  void Sync();
  void SetSize(int s);
  void SetLeft(int x);
  void SetTop(int y);
  // Paints the shown figures (the canvas calls it from its paint).
  void PaintOn(QPainter& p) const;

  QRect AreaRect;
  int FigureSize = 20;
  int Left = 0, Top = 0;
  bool Visible = false;
  int8_t Figure = 4;
  // Slots 1..4 left to right; a slot shows its figure once it was drawn.
  std::array<bool, 5> SlotShown{};
  QColor FigureColour = Qt::green;
  QColor Background = Qt::white;

private:
  QRect SlotRect(int slot) const;
  QWidget* canvas_;
  QWidget* view_ = nullptr;
};

}  // namespace vocaris
