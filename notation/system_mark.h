#pragma once
// The mark at the left of a system of staves: the system line that joins
// them, with a brace for two staves that carry one part (treble and bass of
// one melody) or a bracket for staves of several voices.

#include <QColor>
#include <QWidget>

class QPainter;

namespace vocaris {

class TSystemMark : public QWidget {
public:
  enum class TKind { Line, Brace, Bracket };

  explicit TSystemMark(QWidget* owner);

  TKind Kind = TKind::Line;
  int TopLineY = 0;     // top line of the first staff
  int BottomLineY = 0;  // bottom line of the last staff
  int Interline = 8;
  int LineWidth = 1;
  QColor Ink = Qt::black;

  // The mark's width for a kind at a staff space: what the system's staves
  // leave free at their left.
  static int WidthFor(TKind kind, int interline);
  // Places the mark with its system line at x `lineX` (the staves' left).
  void Place(TKind kind, int lineX, int topLineY, int bottomLineY, int interline, int lineWidth);
  // Draws the mark with its system line at x `lineX` on any painter.
  void PaintTo(QPainter& painter, int lineX) const;

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vocaris
