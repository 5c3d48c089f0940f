/*
 * Lays out, paints and tracks the mouse over a table of intervals, with one column per interval
 * number and one row per quality. TTableGrid holds the geometry and the cell states; TTableauD
 * makes one picture per state, composes them in buffer_ and copies that to the screen.
 * TSpanivoDemo adds texts and hover feedback, TTableau3D an engine, an answer mark and shaded box
 * sides. Build has to run before the table can show anything; after it, a change sets a cell's
 * Picture and calls RedrawCell, which updates the buffer and requests a repaint.
 */
#include "exercises/intervals/interval_tables.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_window_link.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/screen.h"
#include "sound/midi_out.h"

namespace vocaris {

namespace {

// Interval layout: [column 2..15] -> the interval of rows 2..6 (diminished,
// minor, perfect, major, augmented); 0 where the column has no such quality.
constexpr uint8_t kLayout[16][7] = {
    {}, {},
    {0, 0, 0, 1, 0, 2, 0},   {0, 0, 0, 3, 0, 4, 0},   {0, 0, 0, 0, 5, 0, 6},   {0, 0, 6, 0, 7, 0, 0},
    {0, 0, 0, 8, 0, 9, 0},   {0, 0, 0, 10, 0, 11, 0}, {0, 0, 0, 0, 12, 0, 0},  {0, 0, 0, 13, 0, 14, 0},
    {0, 0, 0, 15, 0, 16, 0}, {0, 0, 0, 0, 17, 0, 18}, {0, 0, 18, 0, 19, 0, 0}, {0, 0, 0, 20, 0, 21, 0},
    {0, 0, 0, 22, 0, 23, 0}, {0, 0, 0, 0, 24, 0, 0},
};

// A size of at least 1 by 1 keeps the image from being null, which a QPainter could not draw on.
// The fill is needed because a new QImage has undefined pixels.
QImage NewPicture(int width, int height) {
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// 511 nested rectangles anchored at the top right, each a step lighter.
QImage RampPicture(int w, int h, int channel) {
  // The picture is one pixel higher than the cell, as CellRect expects. With w = 80 and h = 40 the
  // last rectangle (i = 510) starts at x = 51 and ends at y = 16, so the lightest colour lies in
  // the top right corner.
  QImage image = NewPicture(w, h + 1);
  QPainter p(&image);
  for (int i = 0; i <= 510; ++i)
    p.fillRect(QRect(QPoint(i * w / 800, 0), QPoint(w + 1, h - i * h / 800 + 1)), RampColour(i, channel));
  return image;
}

}  // namespace

// Runs from black to the full channel, then toward white by raising the other two. For channel 2,
// i = 255 gives (0, 0, 255) and i = 300 gives (44, 44, 255). Callers keep i within 0..510, which
// keeps each component within 0..255.
QColor RampColour(int i, int channel) {
  const int full = i <= 255 ? i : 255;
  const int other = i <= 255 ? 0 : i - 256;
  return QColor(channel == 0 ? full : other, channel == 1 ? full : other, channel == 2 ? full : other);
}

// ---------------------------------------------------------------- model

void TTableGrid::Setup(const TOwnerGeometry& owner) {
  OpenHint = GetMessageText(67);
  ClosedHint = GetMessageText(68);
  // With no cell remembered, the first move over the table counts as a change of cell.
  PrevHoverRow = HoverRow = PrevHoverCol = HoverCol = kNone;
  // kLayout and the header texts end at column 15, so a count outside 1..15 becomes 8.
  if (Cols < 1 || Cols > 15) Cols = 8;
  // A zero position means "choose one" only on an owner that is not a panel; on a panel, 0 stays
  // 0.
  if (!owner.IsPanel) {
    if (Left == 0) Left = 20;
    if (Top == 0) Top = owner.ClientHeight / 3;
  }
  if (Rows <= 0) Rows = 6;
  Rows = std::min(Rows, kMaxRows);
  if (GapX <= 0) GapX = 1;
  if (GapY <= 0) GapY = 1;
  // Few columns, or at least 80 pixels of owner for each, take their size from the owner. With a
  // width of 800 and a gap of 1, 6 columns get cells of 80 (a tenth), and 8 columns get 100 - 8 /
  // 3 = 98.
  if (Cols <= 8 || owner.ClientWidth >= Cols * 80) {
    CellWidth = Cols < 7 ? owner.ClientWidth / 10 : owner.Width / Cols - (GapX * Cols) / 3;
    CellHeight = owner.ClientHeight / 14;
  } else if (owner.IsPanel) {
    // On a panel with many columns the height follows the width: 600 pixels and 15 columns give 40
    // - 15 / 8 = 39, and a height of 33.
    CellWidth = owner.Width / Cols - (GapX * Cols) / 8;
    CellHeight = static_cast<int>(Round(CellWidth * 0.85));
  } else {
    // Here a cell size set beforehand is kept; only a zero is computed.
    if (CellWidth == 0) CellWidth = owner.Width / Cols - (GapX * Cols) / 3;
    if (CellHeight == 0) CellHeight = static_cast<int>(Round(CellWidth * 0.6));
  }
  // An owner not laid out yet gives no size: keep cells drawable.
  CellWidth = std::max(CellWidth, 8);
  CellHeight = std::max(CellHeight, 6);
  HalfCellHeight = CellHeight / 2;
  HalfCellWidth = CellWidth / 2;
  // The extra half cell is the strip on the right, and below the one at the top, that TTableau3D
  // fills with its box sides. 8 cells of 80 with gaps of 1 give 640 + 9 + 40 = 689.
  TotalWidth = CellWidth * Cols + GapX * (Cols + 1) + HalfCellWidth;
  TotalHeight = CellHeight * Rows + GapY * (Rows + 1) + HalfCellHeight;
}

// The reference size counts only from 30% of the screen upward: on a screen 1920 wide, a RefWidth
// below 576 gives way to the owner's width. Cells then take a tenth of the width and a fifteenth
// of the height, less a pixel, so 1000 by 600 gives 99 by 39. The column count plays no part,
// unlike in Setup.
void TTableGrid::Relayout(const TOwnerGeometry& owner, QSize screen) {
  int w = RefWidth, h = RefHeight;
  if (w < Round(screen.width() * 0.3)) w = owner.ClientWidth;
  if (h < Round(screen.height() * 0.3)) h = owner.ClientHeight;
  Top = h / 3;
  Left = 20;
  CellWidth = std::max(static_cast<int>(Round(w / 10.0)) - 1, 8);
  CellHeight = std::max(static_cast<int>(Round(h / 15.0)) - 1, 6);
  HalfCellHeight = CellHeight / 2;
  HalfCellWidth = CellWidth / 2;
  TotalWidth = (CellWidth + 1) * Cols + (Cols + 1) * GapX + HalfCellWidth;
  TotalHeight = (CellHeight + 1) * Rows + (Rows + 1) * GapY + HalfCellHeight;
}

// Places the cells from the current sizes and derives their pictures from the flags, so it must
// follow Setup or Relayout and the assignment of intervals. With cells of 80 by 40 and gaps of 1,
// cell (3, 2) lands at x = 160 + 3 = 163 and y = 40 + 2 + 20 = 62.
void TTableGrid::LayoutCells() {
  for (int c = 2; c <= Cols; ++c)
    for (int r = 2; r <= Rows; ++r) {
      TCellule& cell = Cell(c, r);
      cell.X = (c - 1) * CellWidth + c * GapX - GapX / 2;
      cell.Y = (r - 1) * CellHeight + r * GapY + HalfCellHeight;
      if (cell.Active) {
        // A new layout keeps closed intervals closed and a shown mark shown.
        cell.Open = cell.Interval > 24 || OpenFlags[cell.Interval];
        cell.Hint = cell.Open ? OpenHint : ClosedHint;
        const bool marked = Marked && c == MarkedCol && r == MarkedRow;
        if (!marked) cell.Picture = cell.Open ? TCellPicture::Open : TCellPicture::Closed;
      } else {
        // A cell without an interval is never open, which keeps the hover and answer pictures off
        // it.
        cell.Picture = TCellPicture::Inactive;
        cell.Open = false;
      }
    }
  // Headers sit in row 1 and column 1 with offsets of their own, because their pictures are
  // slightly smaller than those of the cells or start elsewhere.
  for (int c = 2; c <= Cols; ++c) {
    Cell(c, 1).X = (c - 1) * CellWidth + c * GapX - GapX / 2;
    Cell(c, 1).Y = GapY + HalfCellHeight + GapY / 2;
  }
  for (int r = 2; r <= Rows; ++r) {
    Cell(1, r).X = 2;
    Cell(1, r).Y = (r - 1) * (CellHeight + GapY) + HalfCellHeight;
  }
  Cell(1, 1).X = GapX;
  Cell(1, 1).Y = HalfCellHeight + GapY;
}

// Leaves texts, positions and pictures alone; LayoutCells brings Open and Picture back in line
// with the cleared cells.
void TTableGrid::ClearIntervals() {
  for (auto& column : Cells)
    for (TCellule& cell : column) {
      cell.Interval = 0;
      cell.Active = false;
    }
  OpenFlags.fill(false);
}

// Interval 6 fills two cells, (4, 6) and (5, 2), and so does 18, at (11, 6) and (12, 2). The open
// state is therefore kept per interval in OpenFlags, and each cell's Open is a copy of it.
void TTableGrid::SetIntervalLayout() {
  ClearIntervals();
  for (int c = 2; c <= std::min(Cols, 15); ++c)
    for (int r = 2; r <= std::min(Rows, 6); ++r) {
      TCellule& cell = Cell(c, r);
      cell.Interval = kLayout[c][r];
      cell.Active = cell.Interval != 0;
      cell.Open = cell.Active;
    }
  for (int i = 1; i <= MaxInterval(); ++i) OpenFlags[i] = true;
}

// The largest interval found in kLayout up to the given column, with all rows present: 4 columns
// give 6, 5 give 7, 8 give 12 and 11 give 18. A change to kLayout must be carried over here.
int TTableGrid::MaxIntervalForCols(int cols) {
  if (cols >= 2 && cols <= 4) return 2 * cols - 2;
  if (cols == 5) return 7;
  if (cols == 6 || cols == 7) return 2 * cols - 3;
  if (cols == 8) return 12;
  if (cols >= 9 && cols <= 11) return 2 * cols - 4;
  if (cols == 12) return 19;
  if (cols == 13 || cols == 14) return 2 * cols - 5;
  if (cols == 15) return 24;
  return 0;
}

// Counts open intervals rather than cells: 6 adds one although it stands in two cells.
int TTableGrid::CountOpenCells() const {
  int n = 0;
  for (int i = 1; i <= MaxInterval(); ++i) n += OpenFlags[i] ? 1 : 0;
  return n;
}

// A column or row ends at the grid line after it, where the next begins.
// (Testing x div c against the cell's width instead lets the hit area
// drift from the drawn cells by a pixel per column.)
int TTableGrid::ColumnAt(int x) const {
  // The half cell at the right belongs to the box side, not to a column. With cells of 80 and a
  // gap of 1, x = 80 is still column 1 and x = 81 is column 2.
  if (x > TotalWidth - HalfCellWidth || x < 0) return 0;
  for (int c = 1; c <= Cols; ++c)
    if (x < c * (CellWidth + GapX)) return c;
  return 0;
}

int TTableGrid::RowAt(int y) const {
  // The strip above the first row hits nothing. With a height of 40, a gap of 1 and a half height
  // of 20, y = 61 is still row 1 and y = 62, where the cells of row 2 begin, is row 2.
  if (y < HalfCellHeight) return 0;
  for (int r = 1; r <= Rows; ++r)
    if (y - HalfCellHeight <= r * (CellHeight + GapY)) return r;
  return 0;
}

// Gives 0 outside the grid, on a header and on an inactive cell alike. A closed cell still gives
// its interval, so that a click can open it again.
int TTableGrid::IntervalAt(int x, int y) const {
  const int c = ColumnAt(x), r = RowAt(y);
  if (c == 0 || r == 0) return 0;
  return Cell(c, r).Interval;
}

std::vector<std::pair<int, int>> TTableGrid::CellsOf(int interval) const {
  std::vector<std::pair<int, int>> cells;
  for (int c = 2; c <= Cols; ++c)
    for (int r = 2; r <= Rows; ++r)
      if (Cell(c, r).Active && Cell(c, r).Interval == interval) cells.push_back({c, r});
  return cells;
}

std::vector<std::pair<int, int>> TTableGrid::ToggleInterval(int interval, int minimumOpen) {
  std::vector<std::pair<int, int>> changed;
  if (interval < 0 || interval > 24) return changed;
  // Counted once, before the loop, so that both cells of interval 6 or 18 get the same treatment.
  // With a minimum of 3 and 3 open, a fresh count after the first cell would find 2 and leave the
  // second one open.
  const int n = CountOpenCells();
  for (auto [c, r] : CellsOf(interval)) {
    TCellule& cell = Cell(c, r);
    if (!cell.Open) {
      cell.Open = true;
      OpenFlags[static_cast<size_t>(interval)] = true;
      cell.Hint = OpenHint;
      cell.Picture = TCellPicture::Open;
      // Only cells that really changed are returned, so a refused closing gives an empty list and
      // nothing to redraw.
      changed.push_back({c, r});
    } else if (n >= minimumOpen) {
      cell.Open = false;
      OpenFlags[static_cast<size_t>(interval)] = false;
      cell.Hint = ClosedHint;
      cell.Picture = TCellPicture::Closed;
      changed.push_back({c, r});
    }
  }
  return changed;
}

QRect TTableGrid::CellRect(int col, int row) const {
  if (col == 1 && row == 1) return CornerRect();
  if (row == 1) return ColumnHeaderRect(col);
  if (col == 1) return RowHeaderRect(row);
  const TCellule& cell = Cell(col, row);
  // One pixel higher than the cell step, like the pictures of RampPicture.
  return QRect(cell.X, cell.Y, CellWidth, CellHeight + 1);
}

QRect TTableGrid::ColumnHeaderRect(int col) const {
  const TCellule& cell = Cell(col, 1);
  return QRect(cell.X, cell.Y, CellWidth, CellHeight);
}

// This size must match the images made in BuildRowHeaders, just as CornerRect sets the size used
// in BuildCorner.
QRect TTableGrid::RowHeaderRect(int row) const {
  const TCellule& cell = Cell(1, row);
  return QRect(cell.X, cell.Y, CellWidth - 1, CellHeight - 1);
}

QRect TTableGrid::CornerRect() const {
  return QRect(Cell(1, 1).X, Cell(1, 1).Y, CellWidth - GapX, CellHeight - GapY);
}

// Entering a cell takes two moves. Going from (3, 5) to (4, 4) first gives Leave, with (3, 5) to
// restore; the next move inside (4, 4) finds another previous cell and gives Enter; further moves
// there give neither. Enter and Leave thus never come together.
THoverStep TTableGrid::HoverMove(int x, int y) {
  THoverStep step;
  step.Col = ColumnAt(x);
  step.Row = RowAt(y);
  if (step.Col == HoverCol && step.Row == HoverRow) {
    if (step.Col != 0 && step.Row != 0 && Cell(step.Col, step.Row).Interval != 0) {
      if (step.Col != PrevHoverCol || step.Row != PrevHoverRow) {
        step.Enter = true;
        // A closed interval still gives Enter, so its headers light up, but its picture stays the
        // closed one.
        step.ShowHover = Cell(step.Col, step.Row).Open;
      }
      PrevHoverCol = step.Col;
      PrevHoverRow = step.Row;
    }
    return step;
  }
  step.Leave = true;
  step.RestoreCol = HoverCol;
  step.RestoreRow = HoverRow;
  // The cell last entered can differ from the one last crossed: a cell passed in a single move had
  // its headers recorded but never got the hover picture.
  step.RestoreCellCol = PrevHoverCol;
  step.RestoreCellRow = PrevHoverRow;
  PrevHoverCol = HoverCol;
  PrevHoverRow = HoverRow;
  HoverCol = step.Col;
  HoverRow = step.Row;
  return step;
}

// ---------------------------------------------------------------- TTableauD

TTableauD::TTableauD(QWidget* owner, bool ownerIsPanel, int top, int left, int cols, int rows, int gapX, int gapY)
    : QWidget(owner), ownerIsPanel_(ownerIsPanel) {
  Grid.Top = top;
  Grid.Left = left;
  Grid.Cols = cols;
  Grid.Rows = rows;
  Grid.GapX = gapX;
  Grid.GapY = gapY;
  // Without tracking, Qt sends moves only while a button is held, and hovering would do nothing.
  // The table stays hidden until it is shown explicitly.
  setMouseTracking(true);
  hide();
}

TTableauD::~TTableauD() = default;

// The client size leaves out the window frame, while Width includes it when the owner is a
// top-level window. Without a parent the sizes keep their defaults, and Setup's lower bounds still
// give drawable cells.
TOwnerGeometry TTableauD::OwnerGeometry() const {
  TOwnerGeometry g;
  if (const QWidget* owner = parentWidget()) {
    g.ClientWidth = owner->width();
    g.ClientHeight = owner->height();
    g.Width = owner->frameGeometry().width();
  }
  g.IsPanel = ownerIsPanel_;
  return g;
}

// The order matters: pictures need the cell size from Setup, LayoutCells needs the intervals from
// InitCells, and headers need their texts, their positions and the buffer that ResizeToGrid
// creates. The steps redefined in subclasses reach those versions only once the subclass is
// constructed, so the constructor of TTableauD does not call this.
void TTableauD::Build() {
  Grid.Setup(OwnerGeometry());
  InitCells();
  SetTexts();
  BuildOpenBitmap();
  BuildInactiveBitmap();
  BuildClosedBitmap();
  BuildWrongBitmap();
  BuildRightBitmap();
  Grid.LayoutCells();
  ResizeToGrid();
  BuildCorner();
  BuildColumnHeaders();
  BuildRowHeaders();
  PaintBuffer();
}

// The new buffer is empty, so a PaintBuffer has to follow before the table shows its content
// again.
void TTableauD::ResizeToGrid() {
  setGeometry(Grid.Left, Grid.Top, Grid.TotalWidth, Grid.TotalHeight);
  buffer_ = NewPicture(Grid.TotalWidth, Grid.TotalHeight);
}

// Repeats Build for a new size but skips InitCells and SetTexts; running them again would reopen
// the closed intervals.
void TTableauD::Relayout() {
  Grid.Relayout(OwnerGeometry(), ScreenSize());
  BuildOpenBitmap();
  BuildInactiveBitmap();
  BuildClosedBitmap();
  BuildWrongBitmap();
  BuildRightBitmap();
  Grid.LayoutCells();
  ResizeToGrid();
  BuildCorner();
  BuildColumnHeaders();
  BuildRowHeaders();
  PaintBuffer();
}

QFont TTableauD::TableFont(int pixelSize, bool bold) const {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(pixelSize, 6));
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Shrinks a pixel at a time until the trimmed text fits. It stops at 6 pixels, where a long text
// may still be wider than its place.
QFont TTableauD::FittedFont(int pixelSize, bool bold, const QString& text, int width) const {
  QFont font = TableFont(pixelSize, bold);
  while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text.trimmed()) > width)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

void TTableauD::BuildOpenBitmap() {
  OpenBitmap = RampPicture(Grid.CellWidth, Grid.CellHeight, 2);
  const int w = Grid.CellWidth, h = Grid.CellHeight;
  // The hover picture is the open one without its top 10 rows and right 10 columns, stretched back
  // to full size; losing the lightest corner makes it darker. A cell of 80 by 40 uses the part (0,
  // 10, 70, 30). Cells of 12 pixels or less are too small to cut and use the whole picture.
  const QRect source = w > 12 && h > 12 ? QRect(0, 10, w - 10, h - 10) : OpenBitmap.rect();
  HoverBitmap = OpenBitmap.copy(source).scaled(w, h + 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TTableauD::BuildInactiveBitmap() {
  const int w = Grid.CellWidth, h = Grid.CellHeight + 1;
  InactiveBitmap = NewPicture(w, h);
  QPainter p(&InactiveBitmap);
  // Each rectangle is inset equally on both sides, up to half the size at i = 255, so the colour
  // runs from black at the edge to light red in the middle.
  for (int i = 0; i <= 255; ++i) {
    const int dx = i * w / 510, dy = i * h / 510;
    p.fillRect(QRect(dx, dy, w - 2 * dx, h - 2 * dy), QColor(i, i / 2, i / 2));
  }
}

void TTableauD::BuildClosedBitmap() {
  ClosedBitmap = RampPicture(Grid.CellWidth, Grid.CellHeight, 2);
  QPainter p(&ClosedBitmap);
  // The pattern brush paints only its lines, so the blue ramp of an open cell stays visible
  // between them.
  p.fillRect(ClosedBitmap.rect(), QBrush(QColor(0, 128, 0), Qt::DiagCrossPattern));
}

// Channel 0 makes the wrong answer red; the right one below uses channel 1, green.
void TTableauD::BuildWrongBitmap() { WrongBitmap = RampPicture(Grid.CellWidth, Grid.CellHeight, 0); }

void TTableauD::BuildRightBitmap() { RightBitmap = RampPicture(Grid.CellWidth, Grid.CellHeight, 1); }

void TTableauD::DrawIntervalHeaders(bool columns) {
  if (columns) {
    for (int c = 2; c <= Grid.Cols; ++c)
      DrawColumnHeader(c, 1, table_colours::kHeader, Grid.Cell(c, 1).Text2, Grid.Cell(c, 1).Text1);
  } else {
    for (int r = 2; r <= Grid.Rows; ++r) DrawRowHeader(1, r, table_colours::kHeader, Grid.Cell(1, r).Text1);
  }
}

// The colour goes into the header images themselves and stays until they are drawn again with
// another one.
void TTableauD::DrawHoverHeaders(int col, int row, const QColor& colour) {
  DrawColumnHeader(col, 1, colour, Grid.Cell(col, 1).Text2, Grid.Cell(col, 1).Text1);
  DrawRowHeader(1, row, colour, Grid.Cell(1, row).Text1);
}

// Repaints the whole corner, so a blank value wipes the previous number. Font sizes are points
// turned into pixels at 4/3: a cell height of 40 gives size 13, hence 13 pixels for the caption
// and 17 for the value.
void TTableauD::DrawIntervalCorner(bool caption, bool captionBold, const QString& value, bool valueBold) {
  QImage& image = HeaderImage(1, 1);
  image.fill(table_colours::kTeal);
  {
    QPainter p(&image);
    p.setPen(table_colours::kBlue);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::TextAntialiasing);
    const int size = Grid.CellHeight / 3;
    if (caption) {
      p.setPen(table_colours::kHeader);
      p.setFont(FittedFont(static_cast<int>(Round((size - 3) * 4.0 / 3.0)), captionBold, Grid.Cell(1, 1).Text1,
                           image.width() - 4));
      p.drawText(QRect(2, 1, image.width(), image.height()), Qt::AlignLeft | Qt::AlignTop, Grid.Cell(1, 1).Text1);
    }
    if (!value.trimmed().isEmpty()) {
      p.setPen(table_colours::kSilver);
      p.setFont(TableFont(static_cast<int>(Round(size * 4.0 / 3.0)), valueBold));
      p.drawText(QRect(Grid.CellWidth / 3, Grid.CellHeight / 2, image.width(), image.height()),
                 Qt::AlignLeft | Qt::AlignTop, value);
    }
  }
  // Kept so that BuildCorner can draw the same value again after a new layout.
  Grid.Cell(1, 1).Text2 = value;
  CopyToBuffer(image, Grid.Cell(1, 1).X, Grid.Cell(1, 1).Y);
}

QImage& TTableauD::HeaderImage(int col, int row) {
  return ownImages_[static_cast<size_t>(col)][static_cast<size_t>(row)];
}

void TTableauD::InitCells() { Grid.ClearIntervals(); }

// Prepares blank images only; a subclass draws the texts on them. An image is replaced only when
// its size no longer fits.
void TTableauD::BuildColumnHeaders() {
  for (int c = 2; c <= Grid.Cols; ++c) {
    QImage& image = HeaderImage(c, 1);
    if (image.size() != QSize(Grid.CellWidth, Grid.CellHeight)) image = NewPicture(Grid.CellWidth, Grid.CellHeight);
    image.fill(table_colours::kTeal);
  }
}

void TTableauD::BuildRowHeaders() {
  for (int r = 2; r <= Grid.Rows; ++r) {
    QImage& image = HeaderImage(1, r);
    if (image.size() != QSize(Grid.CellWidth - 1, Grid.CellHeight - 1))
      image = NewPicture(Grid.CellWidth - 1, Grid.CellHeight - 1);
    image.fill(table_colours::kTeal);
    QPainter p(&image);
    p.setPen(table_colours::kNavy);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  }
}

void TTableauD::BuildCorner() {
  const QRect corner = Grid.CornerRect();
  QImage& image = HeaderImage(1, 1);
  if (image.size() != corner.size()) image = NewPicture(corner.width(), corner.height());
  image.fill(table_colours::kTeal);
}

void TTableauD::DrawColumnHeader(int col, int row, const QColor& colour, const QString& suffix,
                                 const QString& number) {
  QImage& image = HeaderImage(col, row);
  image.fill(table_colours::kTeal);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colour);
    const int cw = Grid.CellWidth, ch = Grid.CellHeight;
    // With a cell of 80 by 40 the number is 28 pixels high and starts at x = 14.
    const int numberHeight = static_cast<int>(Round(ch * 0.7));
    p.setFont(TableFont(numberHeight, true));
    const int numberX = cw / 5 - 2;
    p.drawText(QRect(numberX, cw / 12, cw, ch), Qt::AlignLeft | Qt::AlignTop, number);
    // The suffix stands against its number ("2nd", not "2 nd"); never further
    // right than its own place.
    const int afterNumber = numberX + p.fontMetrics().horizontalAdvance(number) + 1;
    // The limit for a cell of 80 is x = 32 after one digit and x = 45 after two. A text that is
    // not a number converts to 0 and gets the first limit.
    const int suffixX = std::min(afterNumber, number.toInt() > 9 ? cw * 4 / 7 : cw * 2 / 5);
    p.setFont(FittedFont(static_cast<int>(Round(ch * 0.5)), true, suffix, cw - suffixX - 2));
    p.drawText(QRect(suffixX, cw / 12, cw, ch), Qt::AlignLeft | Qt::AlignTop, suffix);
  }
  CopyToBuffer(image, Grid.Cell(col, row).X, Grid.Cell(col, row).Y);
}

void TTableauD::DrawRowHeader(int col, int row, const QColor& colour, const QString& text) {
  QImage& image = HeaderImage(col, row);
  image.fill(table_colours::kTeal);
  {
    QPainter p(&image);
    p.setPen(table_colours::kNavy);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colour);
    // A size in points, at 96 pixels to the inch.
    const int x = Grid.CellWidth / 12;
    // A height of 40 gives Round(8.8) = 9 points, so 12 pixels, then less if the text would not
    // fit beside its left margin.
    p.setFont(FittedFont(static_cast<int>(Round(Round(Grid.CellHeight * 0.22) * 4.0 / 3.0)), true, text,
                         image.width() - x - 3));
    p.drawText(QRect(x, Grid.CellWidth / 10, image.width(), image.height()), Qt::AlignLeft | Qt::AlignTop, text);
  }
  CopyToBuffer(image, Grid.Cell(col, row).X, Grid.Cell(col, row).Y);
}

// Headers have an image each, while data cells share one picture per state. The empty image is
// static because a reference is returned; drawing it has no effect.
const QImage& TTableauD::CellImage(int col, int row) const {
  static const QImage kNone;
  if (col == 1 || row == 1) return ownImages_[static_cast<size_t>(col)][static_cast<size_t>(row)];
  switch (Grid.Cell(col, row).Picture) {
    case TCellPicture::Open: return OpenBitmap;
    case TCellPicture::Inactive: return InactiveBitmap;
    case TCellPicture::Closed: return ClosedBitmap;
    case TCellPicture::Wrong: return WrongBitmap;
    case TCellPicture::Right: return RightBitmap;
    case TCellPicture::Hover: return HoverBitmap;
    case TCellPicture::None: break;
  }
  return kNone;
}

void TTableauD::CopyToBuffer(const QImage& image, int x, int y) {
  if (buffer_.isNull() || image.isNull()) return;
  {
    QPainter p(&buffer_);
    // Source mode replaces the pixels instead of blending, so no trace of the former picture shows
    // through transparent parts.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, image);
  }
  // Only requests a repaint of this rectangle; the screen changes later, in paintEvent.
  update(QRect(x, y, image.width(), image.height()));
}

void TTableauD::RedrawCell(int col, int row) {
  // Callers may pass a position outside the grid, such as column 0 after the mouse has left; it is
  // ignored.
  if (col < 1 || row < 1 || col > Grid.Cols || row > Grid.Rows) return;
  const QRect rect = Grid.CellRect(col, row);
  CopyToBuffer(CellImage(col, row), rect.x(), rect.y());
  if (col >= 2 && row >= 2) {
    // The grid line above the cell stays drawn over its picture's top edge.
    QPainter p(&buffer_);
    p.setPen(QPen(table_colours::kNavy, Grid.GapY));
    // The same line as in PaintGrid for the row before. With a height of 40 and a gap of 1, row 2
    // gives 41 + 20 + 1 = 62, exactly the top of its picture, so the copy above has just covered
    // it.
    const int y = (row - 1) * (Grid.CellHeight + Grid.GapY) + Grid.HalfCellHeight + 1 + Grid.GapY / 2;
    p.drawLine(rect.left(), y, rect.right(), y);
  }
}

void TTableauD::RestoreHoveredCell() { RestoreHoveredCell(Grid.PrevHoverCol, Grid.PrevHoverRow); }

void TTableauD::RestoreHoveredCell(int c, int r) {
  if (!Grid.IsDataCell(c, r)) return;
  TCellule& cell = Grid.Cell(c, r);
  // Closed and inactive cells never showed the hover picture, and a marked cell has to keep its
  // right or wrong colour.
  if (!cell.Active || !cell.Open || (Grid.Marked && c == Grid.MarkedCol && r == Grid.MarkedRow)) return;
  cell.Picture = TCellPicture::Open;
  RedrawCell(c, r);
}

// Copies the stored header images to the buffer again, so they must already be back in their
// normal colour.
void TTableauD::RestoreHeaders(int col, int row) {
  if (col < 2 || row < 2 || col > Grid.Cols || row > Grid.Rows) return;
  RedrawCell(col, 1);
  RedrawCell(1, row);
}

// Turns one step of the grid's hover state into drawing. HoverEnter and HoverLeave recolour the
// header images first, and the redraws after them bring those images into the buffer.
void TTableauD::HandleHover(int x, int y) {
  const THoverStep step = Grid.HoverMove(x, y);
  if (step.Enter) {
    TCellule& cell = Grid.Cell(step.Col, step.Row);
    const bool marked = Grid.Marked && step.Col == Grid.MarkedCol && step.Row == Grid.MarkedRow;
    if (step.ShowHover && !marked) {
      cell.Picture = TCellPicture::Hover;
      RedrawCell(step.Col, step.Row);
    }
    HoverEnter(x, y);
    RedrawCell(step.Col, 1);
    RedrawCell(1, step.Row);
    RedrawCell(1, 1);
  }
  if (step.Leave) {
    HoverLeave();
    RestoreHeaders(step.RestoreCol, step.RestoreRow);
    RestoreHoveredCell(step.RestoreCellCol, step.RestoreCellRow);
  }
}

void TTableauD::PaintGrid(QPainter& p) {
  const TTableGrid& g = Grid;
  // The half cell beyond this edge, like the strip above the grid, stays free for the box sides.
  const int right = g.TotalWidth - g.HalfCellWidth;
  const QRect background(QPoint(1, g.HalfCellHeight + 1), QPoint(right - 1, g.TotalHeight - 1));
  p.fillRect(background, table_colours::kTeal);
  p.setPen(QPen(Qt::black, g.GapX));
  p.setBrush(Qt::NoBrush);
  p.drawRect(background);
  for (int c = 2; c <= g.Cols; ++c)
    for (int r = 2; r <= g.Rows; ++r) p.drawImage(g.Cell(c, r).X, g.Cell(c, r).Y, CellImage(c, r));
  for (int c = 2; c <= g.Cols; ++c) p.drawImage(g.Cell(c, 1).X, g.Cell(c, 1).Y, CellImage(c, 1));
  for (int r = 2; r <= g.Rows; ++r) p.drawImage(g.Cell(1, r).X, g.Cell(1, r).Y, CellImage(1, r));
  // The lines go over the cells' edges, so that neighbouring rows stay apart.
  p.setPen(QPen(table_colours::kNavy, g.GapX));
  for (int c = 1; c <= g.Cols; ++c) {
    const int x = c * (g.CellWidth + g.GapX);
    p.drawLine(x, g.HalfCellHeight + 1, x, g.TotalHeight - 1);
  }
  p.setPen(QPen(table_colours::kNavy, g.GapY));
  // Stops before the last row, so no row line is drawn along the lower edge.
  for (int r = 1; r < g.Rows; ++r) {
    const int y = r * (g.CellHeight + g.GapY) + g.HalfCellHeight + 1 + g.GapY / 2;
    p.drawLine(1, y, right - 1, y);
  }
  p.drawImage(g.Cell(1, 1).X, g.Cell(1, 1).Y, CellImage(1, 1));
}

void TTableauD::PaintBuffer() {
  if (buffer_.isNull()) return;
  // Clearing first matters where PaintGrid does not draw: the strips at the top and right would
  // keep old pixels, and left transparent they show the owner behind.
  buffer_.fill(Qt::transparent);
  {
    QPainter p(&buffer_);
    PaintGrid(p);
  }
  update();
}

// Copies the finished buffer and draws nothing else, so a change that has not reached buffer_
// stays invisible.
void TTableauD::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, buffer_);
}

void TTableauD::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  HandleHover(at.x(), at.y());
}

// ---------------------------------------------------------------- TSpanivoDemo

namespace {

// Message numbers for GetMessageText: `number` fills Text1 of a column header and `suffix` fills
// Text2. Several columns share a suffix, such as 7 and 9, or 10 to 15.
struct HeaderTexts {
  uint16_t number, suffix;
};
// Columns 2..15.
constexpr HeaderTexts kColumnTexts[16] = {{0, 0},  {0, 0},  {28, 29}, {30, 31}, {32, 33}, {34, 35},
                                          {36, 37}, {38, 39}, {40, 41}, {42, 39}, {43, 44}, {45, 44},
                                          {46, 44}, {47, 44}, {48, 44}, {49, 44}};
// Rows 2..6: diminished, minor, perfect, major, augmented.
constexpr uint16_t kRowTexts[7] = {0, 0, 50, 52, 54, 53, 51};

}  // namespace

void SetIntervalTableTexts(TTableGrid& grid) {
  // The limits keep the index inside kColumnTexts, and in the loop below inside kRowTexts, when
  // the grid is larger than the interval layout.
  for (int c = 2; c <= std::min(grid.Cols, 15); ++c) {
    grid.Cell(c, 1).Text1 = GetMessageText(kColumnTexts[c].number);
    grid.Cell(c, 1).Text2 = GetMessageText(kColumnTexts[c].suffix);
  }
  for (int r = 2; r <= std::min(grid.Rows, 6); ++r) grid.Cell(1, r).Text1 = GetMessageText(kRowTexts[r]);
  grid.Cell(1, 1).Text1 = GetMessageText(62);
}

// Delegates first and builds afterwards: by then the object is a TSpanivoDemo, so Build reaches
// this class's own texts, headers and corner.
TSpanivoDemo::TSpanivoDemo(QWidget* owner, bool ownerIsPanel, int top, int left, int cols, int rows)
    : TSpanivoDemo(owner, ownerIsPanel, top, left, cols, rows, DeferBuild{}) {
  Build();
}

// For a subclass with steps of its own, which must call Build itself once it is constructed.
TSpanivoDemo::TSpanivoDemo(QWidget* owner, bool ownerIsPanel, int top, int left, int cols, int rows, DeferBuild)
    : TTableauD(owner, ownerIsPanel, top, left, cols, rows) {}

void TSpanivoDemo::InitCells() { Grid.SetIntervalLayout(); }

void TSpanivoDemo::SetTexts() { SetIntervalTableTexts(Grid); }

void TSpanivoDemo::BuildColumnHeaders() {
  // The base version goes first, since it makes the images that the texts are drawn on.
  TTableauD::BuildColumnHeaders();
  DrawIntervalHeaders(true);
}

void TSpanivoDemo::BuildRowHeaders() {
  TTableauD::BuildRowHeaders();
  DrawIntervalHeaders(false);
}

void TSpanivoDemo::DrawCorner(const QString& value, bool valueBold) { DrawIntervalCorner(true, false, value, valueBold); }

void TSpanivoDemo::BuildCorner() {
  TTableauD::BuildCorner();
  // Text2 holds the value last shown, so a new layout keeps it.
  DrawCorner(Grid.Cell(1, 1).Text2, true);
}

void TSpanivoDemo::HoverEnter(int x, int y) {
  const int c = Grid.ColumnAt(x), r = Grid.RowAt(y);
  if (!Grid.IsDataCell(c, r)) return;
  // Remembered apart from the grid's hover position, because HoverMove has already gone on to the
  // new cell when HoverLeave runs.
  Grid.LastHoverCol = c;
  Grid.LastHoverRow = r;
  Grid.Cell(c, r).Highlighted = true;
  // Over cell (5, 4), for example, the corner shows 7.
  DrawCorner(QString::number(Grid.Cell(c, r).Interval), true);
  DrawHoverHeaders(c, r, table_colours::kHover);
}

void TSpanivoDemo::HoverLeave() {
  // The blanks count as an empty value and wipe the number of the cell just left.
  DrawCorner(QStringLiteral("     "), true);
  const int c = Grid.LastHoverCol, r = Grid.LastHoverRow;
  if (!Grid.IsDataCell(c, r)) return;
  Grid.Cell(c, r).Highlighted = false;
  DrawHoverHeaders(c, r, table_colours::kHeader);
}

void TSpanivoDemo::ToggleInterval(int interval) {
  // The minimum of 3 means a closing is accepted from three open intervals down to two, and
  // refused when only two are open.
  for (auto [c, r] : Grid.ToggleInterval(interval, 3)) RedrawCell(c, r);
}

void TSpanivoDemo::PaintGrid(QPainter& p) {
  // Covers the whole buffer before the grid, so the strips at the top and right get this colour
  // instead of staying transparent.
  p.fillRect(buffer_.rect(), BackgroundColour);
  TTableauD::PaintGrid(p);
}

// ---------------------------------------------------------------- TTableau3D

namespace {
// One shared link with the default behaviour stands in for an absent window, so Window is never
// null and its calls need no test.
TIntervalWindowLink& NoWindow() {
  static TIntervalWindowLink link;
  return link;
}
}  // namespace

// Takes the range and the MIDI device from the window link, so the link must be able to answer
// while the table is being constructed. Build is not called here and remains to be done
// afterwards.
TTableau3D::TTableau3D(QWidget* owner, TIntervalWindowLink* window, bool ownerIsPanel, int top, int left, int cols,
                       int rows)
    : TTableauD(owner, ownerIsPanel, top, left, cols, rows), Window(window ? window : &NoWindow()) {
  OutputOpen = true;
  Engine = std::make_unique<TSpanivo>(Window->RangeLowNote(), Window->RangeHighNote());
  const uint16_t device = Window->MidiDevice();
  TMidiOut& out = *Engine->MidiOut;
  // The test comes before the cast: device 256 would otherwise wrap to 0 and open another device.
  OutputOpen = device <= 255 && out.TryOpenDevice(static_cast<uint8_t>(device));
  // The table of devices is read only within its size; beyond it the output's own DeviceName is
  // reported.
  Window->SetDeviceName(device < TMidiOut::kTableSize ? out.Devices[device].Name : out.DeviceName);
}

TTableau3D::~TTableau3D() = default;

void TTableau3D::Relayout() {
  // Must come before the base call, which ends by painting the grid. An empty TopBevel is the sign
  // that both sides have to be made again.
  TopBevel = QImage();  // rebuilt for the new size when the grid is painted
  TTableauD::Relayout();
}

void TTableau3D::BuildBevels() {
  BaseColour = Window->WindowColour();
  const TTableGrid& g = Grid;
  const double w = g.TotalWidth, h = g.TotalHeight, hw = g.HalfCellWidth, hh = g.HalfCellHeight;
  // The faces of a box seen from above right, each shaded by 511 polygons
  // that narrow toward the top-right corner.
  const QPointF corner(w, 0);
  const QPolygonF top({QPointF(0, hh), QPointF(w - hw, hh), corner, QPointF(hw, 0)});
  const QPolygonF side({QPointF(w - hw, hh), corner, QPointF(w, h - hh), QPointF(w - hw, h)});
  QImage whole = NewPicture(g.TotalWidth, g.TotalHeight);
  {
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Draws the face 511 times, each time smaller and closer to the corner, over the previous
    // ones. The starting value sets the darkest tone: from 120, step 255 uses 120 + 195 = 315,
    // which is (59, 59, 255). The side starts at 40 and so looks darker than the top.
    auto shade = [&](const QPolygonF& face, int darkest) {
      for (int i = 0; i <= 510; ++i) {
        const double k = 1.0 - i / 511.0;
        QPolygonF step;
        for (const QPointF& v : face) step << corner + (v - corner) * k;
        p.setBrush(RampColour(std::min(510, darkest + i * (510 - darkest) / 510), 2));
        p.drawPolygon(step);
      }
    };
    shade(top, 120);
    shade(side, 40);
    p.setPen(QPen(BaseColour.darker(150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(top);
    p.drawPolygon(side);
  }
  // Cut into two strips so that drawing them leaves the cells untouched; the top strip also holds
  // the part of the side next to the corner.
  TopBevel = whole.copy(0, 0, g.TotalWidth, g.HalfCellHeight);
  SideBevel = whole.copy(g.TotalWidth - g.HalfCellWidth, g.HalfCellHeight, g.HalfCellWidth,
                         g.TotalHeight - g.HalfCellHeight);
}

void TTableau3D::PaintGrid(QPainter& p) {
  // The grid goes first and the sides over it, since its column lines start at the lower edge of
  // the top strip.
  TTableauD::PaintGrid(p);
  if (TopBevel.isNull()) BuildBevels();
  p.drawImage(0, 0, TopBevel);
  p.drawImage(Grid.TotalWidth - Grid.HalfCellWidth, Grid.HalfCellHeight, SideBevel);
}

void TTableau3D::DrawAnswerMark(int col, int row) {
  // Only one mark at a time: a second is ignored until RemoveAnswerMark has run. The engine must
  // have judged the answer already, as its AnswerRight picks the colour.
  if (Grid.Marked || !Grid.IsDataCell(col, row) || !Grid.Cell(col, row).Open) return;
  Grid.Cell(col, row).Picture = Engine->AnswerRight ? TCellPicture::Right : TCellPicture::Wrong;
  Grid.Marked = true;
  Grid.MarkedCol = col;
  Grid.MarkedRow = row;
  RedrawCell(col, row);
}

void TTableau3D::RemoveAnswerMark() {
  if (Grid.IsDataCell(Grid.MarkedCol, Grid.MarkedRow)) {
    TCellule& cell = Grid.Cell(Grid.MarkedCol, Grid.MarkedRow);
    // The picture is put back only if it still shows the mark; a cell opened or closed in the
    // meantime keeps its newer picture.
    if (cell.Picture == TCellPicture::Right || cell.Picture == TCellPicture::Wrong)
      cell.Picture = cell.Open ? TCellPicture::Open : TCellPicture::Closed;
    RedrawCell(Grid.MarkedCol, Grid.MarkedRow);
  }
  // Runs even when no mark was set, so the window's answer box is emptied in either case.
  Window->ClearAnswerBox();
  // The marked position stays behind, which does no harm: layout, hover and restoring test Marked
  // before they use it.
  Grid.Marked = false;
}

// Draws on the table directly, without passing through Window.
void TTableau3D::MarkAnswer(int col, int row) { DrawAnswerMark(col, row); }

void TTableau3D::ClearAnswerMark() { RemoveAnswerMark(); }

// ---------------------------------------------------------------- window link

QFont TIntervalWindowLink::PopupFont() const {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(13);
  font.setBold(true);
  return font;
}

// The link's own version hands the mark straight back to the table that asked, so a table without
// a window still shows it.
void TIntervalWindowLink::MarkAnswer(TTableau3D& table, int col, int row) { table.DrawAnswerMark(col, row); }

void TIntervalWindowLink::ClearAnswerMark(TTableau3D& table) { table.RemoveAnswerMark(); }

}  // namespace vocaris
