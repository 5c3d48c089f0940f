#pragma once
// The drawn interval tables of the curriculum editor: interval numbers in
// columns, qualities in rows, each cell an interval of so many semitones,
// open or closed. `TTableauD` is the drawn table with its headers and hover
// feedback, `TSpanivoDemo` fills it with the intervals from the minor second
// to the double octave, and `TTableauGroup` is the clickable table of one
// interval group of a cycle.

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

#include "curriculum/cycle_packing.h"

namespace vocaris::plancraft {

class TTableauD : public QWidget {
public:
  enum Picture : uint8_t { PicOpen, PicAbsent, PicClosedBlue, PicClosedRed, PicGreen };
  struct Cell {
    bool Hovered = false;
    bool Present = false;
    bool Open = false;
    Picture Look = PicAbsent;
    QString Label1, Label2, Hint;
    int Semitones = 0;
  };
  static constexpr int kMaxColumns = 15;
  static constexpr int kMaxRows = 12;

  // Columns 1-15 (8 when 0 or above 15), rows (6 when 0); column 1 and row 1
  // are the headers.
  TTableauD(QWidget* owner, int columns, int rows, int columnGap = 1, int rowGap = 1);

  // Cell size in pixels; the control takes the size that follows.
  void SetCellSize(int cellWidth, int cellHeight);
  int ColumnAt(int x) const;
  int RowAt(int y) const;
  int SemitonesAt(int x, int y) const;
  QRect CellRect(int column, int row) const;
  // The header column is wider than the interval columns.
  int HeaderWidth() const;
  // The centre of the first cell of an interval, for pointing at it.
  QPoint CentreOfInterval(int semitones) const;

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  int TotalWidth() const { return totalWidth_; }
  int TotalHeight() const { return totalHeight_; }
  const Cell& CellAt(int column, int row) const { return cells_[column][row]; }
  int HoveredColumn() const { return hoverColumn_; }
  int HoveredRow() const { return hoverRow_; }
  QString CornerNumber() const { return cornerNumber_; }

  // The headings as drawn: one font size for the column headings and the
  // row labels, never below kReadablePixels; a column heading drops its
  // ordinal ending ("2nde" -> "2") when the columns are too narrow for it, a
  // row label takes its short form ("min.") when the header column is, and
  // a label (or the corner caption) still too wide is shortened with a full
  // stop.
  static constexpr int kReadablePixels = 9;
  struct THeadings {
    QStringList Columns, Rows;  // columns 2.., rows 2..
    int ColumnPixels = 0, RowPixels = 0;
  };
  THeadings Headings() const;

  std::array<bool, 25> OpenFlags{};

protected:
  virtual void ResetCells();
  virtual void SetHeaderTexts() {}
  virtual QString CornerCaption() const { return QString(); }
  // The caption where the whole one does not fit; empty: the whole one shortened.
  virtual QString CornerShortCaption() const { return QString(); }
  virtual void EnterCell(int column, int row);
  virtual void LeaveCell();

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

  Cell cells_[kMaxColumns + 1][kMaxRows + 1];
  int columns_, rows_, columnGap_, rowGap_;
  int cellWidth_ = 40, cellHeight_ = 30, topMargin_ = 15, rightMargin_ = 20;
  int totalWidth_ = 0, totalHeight_ = 0;
  int hoverColumn_ = 0, hoverRow_ = 0;
  QString cornerNumber_;

private:
  void Relayout();
  void DrawCellPicture(QPainter& p, const QRect& r, Picture look) const;
};

class TSpanivoDemo : public TTableauD {
public:
  TSpanivoDemo(QWidget* owner, int columns = 15, int rows = 6);

  // Opens a closed interval, closes an open one unless no more than two
  // intervals were open (at least two always stay open); every cell of the
  // count follows.
  void ToggleInterval(int semitones);
  void ToggleIntervalRed(int semitones);
  void CloseInterval(int semitones);
  void OpenInterval(int semitones);
  int OpenCount() const;
  // Whether the table has a cell of that many semitones.
  bool HasInterval(int semitones) const;

protected:
  void ResetCells() override;
  void SetHeaderTexts() override;
  QString CornerCaption() const override { return QStringLiteral("demi-tons"); }
  QString CornerShortCaption() const override { return QStringLiteral("½ ton"); }
  void mousePressEvent(QMouseEvent*) override {}

  void Toggle(int semitones, Picture closedLook);
  void SetOpen(int semitones, bool open, Picture closedLook);
};

// The table of one interval group: left click opens or closes an interval,
// right click toggles every interval from the clicked one up (and the next
// right click opens the closed ones again).
class TTableauGroup : public TSpanivoDemo {
public:
  // count 12: the intervals up to the octave; 24: up to the double octave.
  TTableauGroup(QWidget* parent, int count = 12, bool readOnly = false);

  void ShowGroupState();
  // Re-lays the table out to its parent's width and height.
  void LayOut(int width, int height);

  int Count() const { return count_; }
  bool ReadOnly = false;
  bool RightToggle = false;
  TFlags25* Selection = nullptr;
  const TFlags25* Allowed = nullptr;
  QLabel* CountLabel = nullptr;
  TFlags25 OwnCopy{};
  // After every change the teacher makes.
  std::function<void()> Changed;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  int count_;
};

}  // namespace vocaris::plancraft
