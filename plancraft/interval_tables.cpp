/*
 * Draws a grid of musical intervals, numbers across and qualities down, and keeps which of the 24
 * semitone steps are open. The base table owns geometry, headings, painting and hover, the middle
 * class fills the cells from a fixed map and holds the open and close rules, and the group table
 * turns clicks into changes of a caller's selection. Mouse positions become a column and row, then
 * a semitone count, and from there everything is keyed by semitones. OpenFlags holds the state,
 * while each cell carries only its look and hint. Cells must be filled before headings are set,
 * because filling clears them.
 */
#include "plancraft/interval_tables.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace vocaris::plancraft {

namespace {

constexpr QColor kTableTeal(0, 128, 128);
constexpr QColor kTableNavy(0, 0, 128);
constexpr QColor kTableDarkBlue(0, 32, 64);
constexpr QColor kTableHoverGreen(80, 255, 0);

// Interval number (2-15) and quality row (2 diminished .. 6 augmented) of
// every cell that holds an interval, with its semitones.
struct TablesMapCell {
  int number, row, semitones;
};
// Two distances stand twice under different names: 6 semitones is both the augmented fourth and
// the diminished fifth, and 18 is the same pair an octave higher. Code that looks up a cell by
// semitones must therefore expect two matches.
constexpr TablesMapCell kTablesMap[] = {
    {2, 3, 1},   {2, 5, 2},   {3, 3, 3},   {3, 5, 4},   {4, 4, 5},   {4, 6, 6},   {5, 2, 6},
    {5, 4, 7},   {6, 3, 8},   {6, 5, 9},   {7, 3, 10},  {7, 5, 11},  {8, 4, 12},  {9, 3, 13},
    {9, 5, 14},  {10, 3, 15}, {10, 5, 16}, {11, 4, 17}, {11, 6, 18}, {12, 2, 18}, {12, 4, 19},
    {13, 3, 20}, {13, 5, 21}, {14, 3, 22}, {14, 5, 23}, {15, 4, 24},
};

// The ending completes the French ordinal after the digit, so 2 gives "2nde" and 8 gives "8ave".
QString TablesSuffix(int number) {
  switch (number) {
    case 2: return QStringLiteral("nde");
    case 3: return QStringLiteral("rce");
    case 4: return QStringLiteral("rte");
    case 5: return QStringLiteral("nte");
    case 6: return QStringLiteral("xte");
    case 7:
    case 9: return QStringLiteral("ème");
    case 8: return QStringLiteral("ave");
    default: return QStringLiteral("ème");
  }
}

// Both lists are indexed by row minus 2, since row 1 holds the column headings; their order must
// match the row numbers in kTablesMap.
const char* const kTablesQualities[] = {"diminuée", "mineure", "juste", "majeure", "augmentée"};
const char* const kTablesShortQualities[] = {"dim.", "min.", "juste", "maj.", "aug."};

QFont TablesFont(int pixelHeight) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(5, pixelHeight));
  f.setBold(true);
  return f;
}

// The largest pixel size from `from` down to the readable one at which every
// text fits `width`; 0 when none does.
int FittingPixels(const QStringList& texts, int width, int from) {
  // A start size below the readable one skips the loop and returns 0, the same answer as "nothing
  // fits", so callers raise `from` to at least kReadablePixels.
  for (int size = from; size >= TTableauD::kReadablePixels; --size) {
    const QFontMetrics m(TablesFont(size));
    if (std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return m.horizontalAdvance(t) <= width; }))
      return size;
  }
  return 0;
}

// The text, or as much of it as fits `width` followed by a full stop.
QString ShortenedToFit(QString text, const QFontMetrics& m, int width) {
  if (m.horizontalAdvance(text) <= width) return text;
  while (text.size() > 1 && m.horizontalAdvance(text + QLatin1Char('.')) > width) text.chop(1);
  // At least one letter stays before the stop, so in a very narrow cell the result can still be
  // wider than `width`.
  return text + QLatin1Char('.');
}

}  // namespace

// ---------------------------------------------------------------- TTableauD

TTableauD::THeadings TTableauD::Headings() const {
  // Chooses texts and one font size for the present cell size. Columns fall back from "2nde" to
  // "2", rows from the full quality to the short one and then to a cut text. Both lists start at
  // table index 2, so painting reads them at a - 2 and i - 2.
  THeadings h;
  QStringList numbers;
  for (int a = 2; a <= columns_; ++a) {
    h.Columns << cells_[a][1].Label1 + cells_[a][1].Label2;
    numbers << cells_[a][1].Label1;
  }
  const int columnWidth = cellWidth_ - 4;
  // The search starts at half the cell height: a cell 30 high tries 15 pixels first, while the
  // rows below start at 12.
  h.ColumnPixels = FittingPixels(h.Columns, columnWidth, std::max(kReadablePixels, cellHeight_ * 5 / 10));
  if (h.ColumnPixels == 0) {
    h.Columns = numbers;
    // If even the bare numbers are too wide, they are drawn at the readable size all the same.
    h.ColumnPixels =
        std::max(kReadablePixels, FittingPixels(numbers, columnWidth, std::max(kReadablePixels, cellHeight_ * 5 / 10)));
  }
  QStringList shortRows;
  for (int i = 2; i <= rows_; ++i) {
    h.Rows << cells_[1][i].Label1;
    shortRows << (cells_[1][i].Label2.isEmpty() ? cells_[1][i].Label1 : cells_[1][i].Label2);
  }
  const int rowWidth = HeaderWidth() - 4;
  const int rowFrom = std::max(kReadablePixels, cellHeight_ * 4 / 10);
  h.RowPixels = FittingPixels(h.Rows, rowWidth, rowFrom);
  // Rows switches to the short labels only when those fit; otherwise it keeps the full ones, and
  // these are what the last fallback cuts.
  if (h.RowPixels == 0 && (h.RowPixels = FittingPixels(shortRows, rowWidth, rowFrom)) != 0) h.Rows = shortRows;
  if (h.RowPixels == 0) {
    h.RowPixels = kReadablePixels;
    const QFontMetrics m(TablesFont(kReadablePixels));
    for (QString& label : h.Rows) label = ShortenedToFit(label, m, rowWidth);
  }
  // One size for all the headings: the smaller of the two.
  h.ColumnPixels = h.RowPixels = std::min(h.ColumnPixels, h.RowPixels);
  return h;
}

TTableauD::TTableauD(QWidget* owner, int columns, int rows, int columnGap, int rowGap)
    : QWidget(owner),
      columns_(columns == 0 || columns > kMaxColumns ? 8 : columns),
      rows_(rows == 0 ? 6 : std::min(rows, kMaxRows)),
      columnGap_(columnGap == 0 ? 1 : columnGap),
      rowGap_(rowGap == 0 ? 1 : rowGap) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would not
  // light up cells.
  setMouseTracking(true);
  OpenFlags.fill(false);
  const int ownerWidth = owner ? owner->width() : 640;
  const int ownerHeight = owner ? owner->height() : 480;
  // A first size taken from the owner, which derived tables may replace. With no owner and 8
  // columns with gaps of 1, it is 640 / 8 - 8 / 3 = 78 wide and 480 / 10 = 48 high.
  SetCellSize(std::max(20, ownerWidth / columns_ - columns_ * columnGap_ / 3), std::max(14, ownerHeight / 10));
}

void TTableauD::SetCellSize(int cellWidth, int cellHeight) {
  cellWidth_ = std::max(8, cellWidth);
  cellHeight_ = std::max(8, cellHeight);
  Relayout();
}

// Recomputes everything derived from the cell size. The half cells at the top and right are
// margins outside the grid. Cells of 40 by 20 with 8 columns, 6 rows and gaps of 1 give a width of
// 64 + 280 + 9 + 20 = 373 and a height of 120 + 7 + 10 = 137.
void TTableauD::Relayout() {
  topMargin_ = cellHeight_ / 2;
  rightMargin_ = cellWidth_ / 2;
  totalWidth_ = HeaderWidth() + cellWidth_ * (columns_ - 1) + columnGap_ * (columns_ + 1) + cellWidth_ / 2;
  totalHeight_ = cellHeight_ * rows_ + rowGap_ * (rows_ + 1) + cellHeight_ / 2;
  resize(totalWidth_, totalHeight_);
  update();
}

// Clears the heading labels and hover marks along with the intervals, but leaves OpenFlags alone.
void TTableauD::ResetCells() {
  for (auto& column : cells_)
    for (Cell& c : column) c = Cell();
}

// 1.6 cells in whole numbers; TTableauGroup::LayOut and the TTableauSel constructor build the same
// factor into their width formulas, so a change here must be made there too.
int TTableauD::HeaderWidth() const { return cellWidth_ * 8 / 5; }

// Columns and rows count from 1, and column 1 is the wide header. With cells 40 wide and gaps of
// 1, column 2 starts at 64 + 2 = 66.
QRect TTableauD::CellRect(int a, int i) const {
  const int x = (a == 1 ? 0 : HeaderWidth() + (a - 2) * cellWidth_) + a * columnGap_ - columnGap_ / 2;
  if (a == 1) return QRect(x, (i - 1) * cellHeight_ + i * rowGap_ + topMargin_, HeaderWidth(), cellHeight_);
  const int y = (i - 1) * cellHeight_ + i * rowGap_ + topMargin_;
  return QRect(x, y, cellWidth_, cellHeight_);
}

int TTableauD::ColumnAt(int x) const {
  // The header column is wider than the others.
  if (x > totalWidth_ - rightMargin_ || x < 0) return 0;
  if (x <= HeaderWidth() + columnGap_) return 1;
  const int rest = x - HeaderWidth() - columnGap_;
  // Finds the first b whose b columns reach as far as `rest`. With cells 40 wide and gaps of 1, x
  // = 150 leaves 85; 85 / 2 = 42 exceeds 41, 85 / 3 = 28 does not, so the answer is column 4.
  for (int b = 1; b < columns_; ++b)
    if (cellWidth_ + columnGap_ >= rest / b) return b + 1;
  return 0;
}

int TTableauD::RowAt(int y) const {
  // Row 0 means the margin above the grid, just as column 0 means a point beside it.
  if (y < topMargin_) return 0;
  for (int b = 1; b <= rows_; ++b)
    if (cellHeight_ + rowGap_ >= (y - topMargin_) / b) return b;
  return 0;
}

// Callers take 0 as "no interval here", which covers points off the grid.
int TTableauD::SemitonesAt(int x, int y) const {
  const int a = ColumnAt(x), i = RowAt(y);
  if (a < 1 || i < 1 || a > columns_ || i > rows_) return 0;
  return cells_[a][i].Semitones;
}

QPoint TTableauD::CentreOfInterval(int semitones) const {
  // Columns are searched from left to right, so 6 semitones gives the augmented fourth and not the
  // diminished fifth. A value found nowhere gives the point (0, 0).
  for (int a = 2; a <= columns_; ++a)
    for (int i = 2; i <= rows_; ++i)
      if (cells_[a][i].Semitones == semitones) return CellRect(a, i).center();
  return {};
}

void TTableauD::DrawCellPicture(QPainter& p, const QRect& r, Picture look) const {
  auto diagonal = [&](const QColor& a, const QColor& b, const QColor& c) {
    QLinearGradient g(r.bottomLeft(), r.topRight());
    g.setColorAt(0, a);
    g.setColorAt(0.55, b);
    g.setColorAt(1, c);
    p.fillRect(r, g);
  };
  switch (look) {
    case PicOpen: diagonal(Qt::black, QColor(0, 0, 255), Qt::white); break;
    case PicGreen: diagonal(Qt::black, QColor(0, 200, 0), Qt::white); break;
    case PicAbsent: {
      QRadialGradient g(r.center(), std::max(r.width(), r.height()) * 0.7);
      g.setColorAt(0, QColor(255, 128, 128));
      g.setColorAt(1, QColor(60, 0, 0));
      p.fillRect(r, g);
      break;
    }
    case PicClosedBlue:
    case PicClosedRed:
      // The blue closed look shares its gradient with the open one; only the green hatching drawn
      // over it tells them apart.
      if (look == PicClosedBlue) diagonal(Qt::black, QColor(0, 0, 255), Qt::white);
      else diagonal(Qt::black, QColor(255, 0, 0), Qt::white);
      p.fillRect(r, QBrush(QColor(0, 160, 0), Qt::DiagCrossPattern));
      break;
  }
}

void TTableauD::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const THeadings headings = Headings();
  // The frame leaves out the top and right half-cell margins.
  const QRect frame(1, topMargin_ + 1, totalWidth_ - rightMargin_, totalHeight_ - topMargin_ - 2);
  p.fillRect(frame, kTableTeal);
  p.setPen(Qt::black);
  p.drawRect(frame);
  for (int a = 1; a <= columns_; ++a)
    for (int i = 1; i <= rows_; ++i) {
      const QRect r = CellRect(a, i);
      const Cell& c = cells_[a][i];
      if (a == 1 && i == 1) {  // the corner
        p.fillRect(r, kTableTeal);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The caption in the headings' size: whole, else its short form,
        // else shortened.
        const QFontMetrics m(TablesFont(headings.RowPixels));
        QString caption = CornerCaption();
        if (m.horizontalAdvance(caption) > r.width() - 4 && !CornerShortCaption().isEmpty())
          caption = CornerShortCaption();
        p.setFont(TablesFont(headings.RowPixels));
        p.setPen(kTableDarkBlue);
        p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignTop, ShortenedToFit(caption, m, r.width() - 4));
        p.setPen(QColor(192, 192, 192));
        p.setFont(TablesFont(std::max(9, cellHeight_ * 2 / 5)));
        // Under the caption stands the semitone count of the cell below the mouse, set by
        // EnterCell and blanked by LeaveCell.
        p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignBottom, cornerNumber_);
        continue;
      }
      if (a == 1 || i == 1) {  // the headers
        p.fillRect(r, kTableTeal);
        p.setPen(QPen(kTableNavy, 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const bool hot = (a == 1 && i == hoverRow_) || (i == 1 && a == hoverColumn_);
        p.setPen(hot ? kTableHoverGreen : kTableDarkBlue);
        if (i == 1) {
          p.setFont(TablesFont(headings.ColumnPixels));
          p.drawText(r.adjusted(1, 0, -1, 0), Qt::AlignCenter, headings.Columns.value(a - 2));
        } else {
          p.setFont(TablesFont(headings.RowPixels));
          p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, headings.Rows.value(i - 2));
        }
        continue;
      }
      DrawCellPicture(p, r, c.Look);
      if (c.Hovered) {
        p.setPen(QPen(kTableHoverGreen, 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
      }
    }
  // The lines between the cells.
  p.setPen(QPen(kTableNavy, columnGap_));
  for (int b = 1; b <= columns_; ++b) {
    // Each line falls in the gap after column b: with cells 40 wide and gaps of 1, the first is at
    // 65, between the header ending at 64 and column 2 starting at 66.
    const int x = HeaderWidth() + columnGap_ + (b - 1) * (cellWidth_ + columnGap_);
    p.drawLine(x, topMargin_ + 1, x, totalHeight_ - 1);
  }
  p.setPen(QPen(kTableNavy, rowGap_));
  for (int c = 1; c < rows_; ++c) {
    const int y = c * (cellHeight_ + rowGap_) + topMargin_ + rowGap_ / 2;
    p.drawLine(1, y, totalWidth_ - rightMargin_, y);
  }
}

void TTableauD::EnterCell(int column, int row) {
  hoverColumn_ = column;
  hoverRow_ = row;
  cells_[column][row].Hovered = true;
  cornerNumber_ = QString::number(cells_[column][row].Semitones);
  update();
}

void TTableauD::LeaveCell() {
  cornerNumber_ = QStringLiteral("     ");
  // The old cell must be unmarked before the indices are zeroed, or it would stay highlighted.
  // Index 0 means no cell is hovered.
  if (hoverColumn_ > 0 && hoverRow_ > 0) cells_[hoverColumn_][hoverRow_].Hovered = false;
  hoverColumn_ = hoverRow_ = 0;
  update();
}

void TTableauD::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int a = ColumnAt(pos.x()), i = RowAt(pos.y());
  if (a != hoverColumn_ || i != hoverRow_) {
    // The old highlight goes first in every case; a new one appears only over an interval, so
    // headings and empty cells leave nothing lit.
    LeaveCell();
    if (SemitonesAt(pos.x(), pos.y()) != 0) EnterCell(a, i);
  }
}

void TTableauD::leaveEvent(QEvent* event) {
  LeaveCell();
  QWidget::leaveEvent(event);
}

bool TTableauD::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int a = ColumnAt(help->pos().x()), i = RowAt(help->pos().y());
    if (a >= 2 && i >= 2 && a <= columns_ && i <= rows_ && cells_[a][i].Present)
      QToolTip::showText(help->globalPos(), cells_[a][i].Hint, this);
    else
      QToolTip::hideText();
    // Handled here even when there is no hint to show, so the base class doesn't process the
    // tooltip event as well.
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- TSpanivoDemo

TSpanivoDemo::TSpanivoDemo(QWidget* owner, int columns, int rows) : TTableauD(owner, columns, rows) {
  // The order matters: ResetCells wipes the heading labels that SetHeaderTexts writes.
  ResetCells();
  SetHeaderTexts();
}

void TSpanivoDemo::ResetCells() {
  TTableauD::ResetCells();
  for (const TablesMapCell& m : kTablesMap) {
    // A narrower table takes only the part of the map that fits: 8 columns hold 1 to 12 semitones,
    // 15 columns hold all 24.
    if (m.number > columns_ || m.row > rows_) continue;
    Cell& c = cells_[m.number][m.row];
    c.Present = true;
    c.Open = true;
    c.Look = PicOpen;
    c.Semitones = m.semitones;
    c.Hint = QStringLiteral("Fermer l'intervalle ");
  }
  // Flags open for all 24 intervals, even those without a cell in a narrow table. OpenCount
  // includes them, so a narrow table has to close them itself.
  OpenFlags.fill(true);
  OpenFlags[0] = false;
}

void TSpanivoDemo::SetHeaderTexts() {
  for (int a = 2; a <= columns_; ++a) {
    cells_[a][1].Label1 = QString::number(a);
    cells_[a][1].Label2 = TablesSuffix(a);
  }
  for (int i = 2; i <= std::min(rows_, 6); ++i) {
    cells_[1][i].Label1 = QString::fromUtf8(kTablesQualities[i - 2]);
    cells_[1][i].Label2 = QString::fromUtf8(kTablesShortQualities[i - 2]);
  }
}

bool TSpanivoDemo::HasInterval(int semitones) const {
  for (int a = 2; a <= columns_; ++a)
    for (int i = 2; i <= rows_; ++i)
      if (cells_[a][i].Present && cells_[a][i].Semitones == semitones) return true;
  return false;
}

int TSpanivoDemo::OpenCount() const {
  int n = 0;
  for (int s = 1; s <= 24; ++s) n += OpenFlags[s] ? 1 : 0;
  return n;
}

void TSpanivoDemo::SetOpen(int semitones, bool open, Picture closedLook) {
  if (semitones < 1 || semitones > 24) return;
  // The flag changes even when no cell shows the interval. The loop then runs to the end without
  // stopping at a match, because 6 and 18 semitones can each have two cells to update.
  OpenFlags[semitones] = open;
  for (int a = 2; a <= columns_; ++a)
    for (int i = 2; i <= rows_; ++i) {
      Cell& c = cells_[a][i];
      if (!c.Present || c.Semitones != semitones) continue;
      c.Open = open;
      c.Look = open ? PicOpen : closedLook;
      c.Hint = open ? QStringLiteral("Fermer l'intervalle ") : QStringLiteral("Ouvrir l'intervalle  ");
    }
  update();
}

void TSpanivoDemo::Toggle(int semitones, Picture closedLook) {
  if (semitones < 1 || semitones > 24) return;
  // Opening is always allowed, but closing needs more than two open intervals, so toggling cannot
  // go below two. CloseInterval and SetOpen do not apply this limit.
  const int openBefore = OpenCount();
  if (!OpenFlags[semitones]) SetOpen(semitones, true, closedLook);
  else if (openBefore > 2) SetOpen(semitones, false, closedLook);
}

void TSpanivoDemo::ToggleInterval(int semitones) { Toggle(semitones, PicClosedBlue); }
void TSpanivoDemo::ToggleIntervalRed(int semitones) { Toggle(semitones, PicClosedRed); }
void TSpanivoDemo::CloseInterval(int semitones) { SetOpen(semitones, false, PicClosedRed); }
void TSpanivoDemo::OpenInterval(int semitones) { SetOpen(semitones, true, PicClosedRed); }

// ---------------------------------------------------------------- TTableauGroup

TTableauGroup::TTableauGroup(QWidget* parent, int count, bool readOnly)
    : TSpanivoDemo(parent, count > 12 ? 15 : 8, 6), ReadOnly(readOnly), count_(count > 12 ? 24 : 12) {
  for (int s = 1; s <= 24; ++s) {
    // Intervals beyond the group's range are closed so that they count neither in the label nor
    // towards the two that must stay open.
    if (s > count_) SetOpen(s, false, PicClosedRed);
    OwnCopy[s] = s <= count_ ? 1 : 0;
  }
}

void TTableauGroup::ShowGroupState() {
  if (!Selection) return;
  for (int s = 1; s <= count_; ++s) {
    // An interval shows as open only if it is selected and, when an Allowed table is given,
    // allowed too. Selection is only read here; the next accepted click writes the shown state
    // back to it.
    const bool open = (*Selection)[s] != 0 && (!Allowed || (*Allowed)[s] != 0);
    if (open) OpenInterval(s);
    else CloseInterval(s);
    OwnCopy[s] = open ? 1 : 0;
  }
  if (CountLabel) CountLabel->setText(QString::number(OpenCount()));
}

void TTableauGroup::LayOut(int width, int height) {
  // The table fills the width: columns plus half a cell of margin.
  // columns - 1 cells, a header of 1.6 cells and half a cell of margin.
  const int cw = std::max(12, (width - columns_ - 2) * 10 / (10 * columns_ + 11));
  // Solves Relayout's height for the cell, with gaps of 1: a height of 200 and 6 rows give 192 * 2
  // / 13 = 29, and the table then takes 174 + 7 + 14 = 195.
  const int ch = std::max(10, (height - rows_ - 2) * 2 / (2 * rows_ + 1));
  SetCellSize(cw, ch);
  // Applies OwnCopy again after the resize, which also gives closed intervals the red look,
  // including those a left click had closed in blue.
  for (int s = 1; s <= count_; ++s)
    if (!OwnCopy[s]) CloseInterval(s);
}

void TTableauGroup::mousePressEvent(QMouseEvent* event) {
  if (ReadOnly) return;
  const QPoint pos = event->position().toPoint();
  const int clicked = SemitonesAt(pos.x(), pos.y());
  if (clicked < 1 || clicked > count_) return;
  if (event->button() == Qt::LeftButton) {
    ToggleInterval(clicked);
  } else if (event->button() == Qt::RightButton) {
    if (!RightToggle) {
      // Toggles each interval, so ones already closed in this stretch open. With all 12 open, a
      // right click on 1 closes 1 to 10, and the two-interval rule keeps 11 and 12.
      for (int s = clicked; s <= count_; ++s) ToggleIntervalRed(s);
      RightToggle = true;
    } else {
      // The second right click reopens only from the interval clicked this time; closed ones below
      // it stay closed.
      for (int s = clicked; s <= count_; ++s)
        if (!OpenFlags[s]) ToggleIntervalRed(s);
      RightToggle = false;
    }
  } else {
    return;
  }
  if (CountLabel) CountLabel->setText(QString::number(OpenCount()));
  for (int s = 1; s <= count_; ++s) {
    OwnCopy[s] = OpenFlags[s] ? 1 : 0;
    // The caller's entries become plain 1 or 0, whatever non-zero value they held before.
    if (Selection) (*Selection)[s] = OwnCopy[s];
  }
  // Called last, so the listener finds the label, OwnCopy and Selection already up to date.
  if (Changed) Changed();
}

}  // namespace vocaris::plancraft
