#pragma once
// The interval grids: one column per interval number (second ... double
// octave), one row per quality (diminished, minor, perfect, major,
// augmented), a header row, a header column and a corner cell.
//   TTableGrid    the model: geometry, cells, hit-testing, the hover state
//                 and opening or closing intervals; no drawing.
//   TTableauD     the widget: the cell pictures, headers and hover display,
//                 drawn into a buffer image that the widget shows.
//   TSpanivoDemo  the grid with its interval layout (intervals 1..24, the
//                 tritone twice), header texts and the hovered size.
//   TTableau3D    the interval window's grid with a shaded 3D edge; owns the
//                 question engine and shows a right or wrong mark.
// Cells are addressed [column][row], both from 1; row 1 holds the column
// headers, column 1 the row headers, [1][1] is the corner.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vocaris {

class TSpanivo;
class TIntervalWindowLink;

// Colours of the grids.
namespace table_colours {
inline const QColor kTeal(0, 128, 128);
inline const QColor kNavy(0, 0, 128);
inline const QColor kBlue(0, 0, 255);
inline const QColor kSilver(192, 192, 192);
inline const QColor kHeader(255, 255, 255);  // header texts: white reads 4.8:1 over the teal
inline const QColor kHover(80, 255, 0);    // headers of the hovered cell
}  // namespace table_colours

// Which shared state picture a data cell shows.
enum class TCellPicture : uint8_t { None, Open, Inactive, Closed, Wrong, Right, Hover };

struct TCellule {
  int X = 0, Y = 0;
  TCellPicture Picture = TCellPicture::None;  // headers and corner draw their own
  bool Highlighted = false;
  bool Active = false;
  bool Open = false;
  QString Text1, Text2;
  QString Hint;
  uint8_t Interval = 0;
};

// The size of what the table is laid out in.
struct TOwnerGeometry {
  int ClientWidth = 0;
  int ClientHeight = 0;
  int Width = 0;
  bool IsPanel = false;
};

// One step of the hover tracking, as the widget carries it out.
struct THoverStep {
  bool Enter = false;        // the pointer rests in a cell with an interval
  bool ShowHover = false;    // ... that just became the hovered one
  int Col = 0, Row = 0;      // the cell under the pointer
  bool Leave = false;        // the pointer moved into another cell
  int RestoreCol = 0, RestoreRow = 0;        // headers to redraw (last hovered)
  int RestoreCellCol = 0, RestoreCellRow = 0;  // cell to show open again (previous)
};

class TTableGrid {
public:
  static constexpr int kMaxCols = 16, kMaxRows = 12;
  static constexpr int kNone = 255;

  // Construction: default columns, rows and gaps, then the cell size and
  // the control's size from the owner.
  void Setup(const TOwnerGeometry& owner);
  // A new geometry from RefWidth/RefHeight (or the owner's client size when
  // they are below 30 % of the screen).
  void Relayout(const TOwnerGeometry& owner, QSize screen);
  // Positions of every cell; data cells get their open or inactive state.
  void LayoutCells();
  // The interval layout (intervals of the first columns; all open).
  void SetIntervalLayout();
  // Clears the interval of every cell.
  void ClearIntervals();

  static int MaxIntervalForCols(int cols);
  int MaxInterval() const { return MaxIntervalForCols(Cols); }
  // Open intervals 1..MaxInterval.
  int CountOpenCells() const;
  int ColumnAt(int x) const;
  int RowAt(int y) const;
  int IntervalAt(int x, int y) const;
  bool IsDataCell(int col, int row) const { return col >= 2 && col <= Cols && row >= 2 && row <= Rows; }
  TCellule& Cell(int col, int row) { return Cells[static_cast<size_t>(col)][static_cast<size_t>(row)]; }
  const TCellule& Cell(int col, int row) const { return Cells[static_cast<size_t>(col)][static_cast<size_t>(row)]; }
  // The data cells standing for an interval.
  std::vector<std::pair<int, int>> CellsOf(int interval) const;
  // Opens a closed interval or closes an open one while at least
  // `minimumOpen` intervals are open; the cells that changed.
  std::vector<std::pair<int, int>> ToggleInterval(int interval, int minimumOpen);
  QRect CellRect(int col, int row) const;
  QRect ColumnHeaderRect(int col) const;
  QRect RowHeaderRect(int row) const;
  QRect CornerRect() const;
  // Follows the pointer; the caller draws what the step says.
  THoverStep HoverMove(int x, int y);

  int HalfCellHeight = 0, HalfCellWidth = 0;
  int Cols = 8, Rows = 6;
  int CellWidth = 0, CellHeight = 0;
  int TotalWidth = 0, TotalHeight = 0;
  int GapX = 1, GapY = 1;
  int Left = 0, Top = 0;
  std::array<std::array<TCellule, kMaxRows + 1>, kMaxCols + 1> Cells{};
  int PrevHoverCol = kNone, HoverCol = kNone, PrevHoverRow = kNone, HoverRow = kNone;
  int LastHoverRow = 0, LastHoverCol = 0;
  bool Marked = false;
  int MarkedCol = 0, MarkedRow = 0;
  std::array<bool, 25> OpenFlags{};
  int RefWidth = 0, RefHeight = 0;
  QString OpenHint, ClosedHint;  // messages 67 and 68
};

class TTableauD : public QWidget {
public:
  // CreateWithLayout: the given geometry (0 for a default), then the
  // construction. The most derived class builds the table (Build).
  TTableauD(QWidget* owner, bool ownerIsPanel, int top = 0, int left = 0, int cols = 8, int rows = 6,
            int gapX = 1, int gapY = 1);
  ~TTableauD() override;

  virtual void BuildOpenBitmap();
  virtual void BuildInactiveBitmap();
  virtual void BuildClosedBitmap();
  virtual void BuildWrongBitmap();
  virtual void BuildRightBitmap();
  virtual void DrawColumnHeader(int col, int row, const QColor& colour, const QString& suffix,
                                const QString& number);
  virtual void DrawRowHeader(int col, int row, const QColor& colour, const QString& text);
  virtual void InitCells();
  virtual void BuildColumnHeaders();
  virtual void BuildRowHeaders();
  virtual void BuildCorner();
  virtual void SetTexts() {}
  virtual void HoverLeave() {}
  virtual void HoverEnter(int, int) {}
  virtual void Relayout();
  virtual void MarkAnswer(int col, int row) = 0;
  virtual void ClearAnswerMark() = 0;

  void SetCols(int n) { Grid.Cols = n; }
  // Draws a cell's picture into the buffer and repaints its rectangle.
  void RedrawCell(int col, int row);
  // The cell shows its open picture again (when active, open and unmarked).
  void RestoreHoveredCell();
  void RestoreHoveredCell(int col, int row);
  void RestoreHeaders(int col, int row);
  // The whole grid into the buffer.
  void PaintBuffer();
  // Carries out one hover step (a mouse move at x, y).
  void HandleHover(int x, int y);
  // The picture a cell shows now.
  const QImage& CellImage(int col, int row) const;
  const QImage& Buffer() const { return buffer_; }
  // Text the table writes in its headers and corner.
  QFont TableFont(int pixelSize, bool bold) const;
  // The same, made smaller when `text` would not fit in `width`.
  QFont FittedFont(int pixelSize, bool bold, const QString& text, int width) const;

  TTableGrid Grid;
  QImage OpenBitmap, InactiveBitmap, ClosedBitmap, WrongBitmap, RightBitmap, HoverBitmap;
  QColor BaseColour;
  bool OutputOpen = false;

protected:
  // The construction's last step, with the derived operations in place.
  void Build();
  virtual void PaintGrid(QPainter& p);
  TOwnerGeometry OwnerGeometry() const;
  // The header and corner pictures, owned by their cells.
  QImage& HeaderImage(int col, int row);
  void CopyToBuffer(const QImage& image, int x, int y);
  // What the interval tables share: the size and semitone headers, the two
  // headers of a hovered cell, and the corner with its caption and a value.
  void DrawIntervalHeaders(bool columns);
  void DrawHoverHeaders(int col, int row, const QColor& colour);
  void DrawIntervalCorner(bool caption, bool captionBold, const QString& value, bool valueBold);
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void ResizeToGrid();
  bool ownerIsPanel_;
  QImage buffer_;
  std::array<std::array<QImage, TTableGrid::kMaxRows + 1>, TTableGrid::kMaxCols + 1> ownImages_;
};

class TSpanivoDemo : public TTableauD {
public:
  TSpanivoDemo(QWidget* owner, bool ownerIsPanel, int top = 0, int left = 0, int cols = 15, int rows = 6);

  void InitCells() override;
  void BuildColumnHeaders() override;
  void BuildRowHeaders() override;
  void BuildCorner() override;
  void SetTexts() override;
  void HoverLeave() override;
  void HoverEnter(int x, int y) override;
  void MarkAnswer(int, int) override {}
  void ClearAnswerMark() override { update(); }
  // Opens or closes an interval; at least two stay open.
  void ToggleInterval(int interval);

  QColor BackgroundColour = table_colours::kTeal;

protected:
  struct DeferBuild {};
  TSpanivoDemo(QWidget* owner, bool ownerIsPanel, int top, int left, int cols, int rows, DeferBuild);
  void PaintGrid(QPainter& p) override;
  void DrawCorner(const QString& value, bool valueBold);
};

class TTableau3D : public TTableauD {
public:
  ~TTableau3D() override;

  void Relayout() override;
  // Shows the right or wrong mark on a chosen open cell.
  void MarkAnswer(int col, int row) override;
  // Restores the marked cell.
  void ClearAnswerMark() override;
  void BuildBevels();
  // What the base operations do, for the window's overrides to call.
  void DrawAnswerMark(int col, int row);
  void RemoveAnswerMark();

  QImage TopBevel, SideBevel;
  std::unique_ptr<TSpanivo> Engine;
  bool RightShown = false;
  TIntervalWindowLink* Window;

protected:
  // Creates the engine on the window's range and opens the window's device.
  TTableau3D(QWidget* owner, TIntervalWindowLink* window, bool ownerIsPanel, int top, int left, int cols, int rows);
  void PaintGrid(QPainter& p) override;
};

// The interval grid's header texts and corner caption from the message tables.
void SetIntervalTableTexts(TTableGrid& grid);

// The colour of rectangle i (0..510) of the state pictures' ramp: black to
// the full colour, then to white. `channel` picks the full colour: 0 red,
// 1 green, 2 blue.
QColor RampColour(int i, int channel);

}  // namespace vocaris
