#pragma once
// The notation controls' common base, the interactive staff and the plain
// staff segment.
//
// Every notation control draws into an off-screen ARGB image (its buffer) and
// paints that image. A staff (TStaff) is a column of a stave: five lines with
// room for ledger lines above and below, and a note head that follows the
// mouse pointer. It tells its windows by numbered messages where the pointer
// is (MsgStaffHover to its parent), what was clicked (MsgStaffClick1/2 to the
// owning form) and which staff was selected (MsgStaffSelect to its parent).
//
// Coordinates are pixels, y downward. A staff line at y occupies the pixel
// rows y .. y + LineWidth - 1; every control places its lines from the same
// top-line y of the parent, so neighbouring controls continue each other's
// lines.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QPainter;

namespace vocaris {

class TAlteration;
class TArmature;
class TCustomCle;
class TOctaveTranspose;

class TMusicControl : public QWidget {
public:
  explicit TMusicControl(QWidget* owner);

  QColor BackgroundColor = Qt::white;
  QColor LineColor = Qt::black;
  // A number the owner gives the control (sent back in some messages).
  intptr_t Tag = 0;

  // Draws the control onto another surface at (x, y).
  virtual void PaintTo(QPainter& canvas, int x, int y);
  // Fills the control's area of the buffer with the background colour.
  void ClearBuffer();
  // The off-screen image the control draws into; at least the control's size.
  const QImage& Buffer() const { return buffer_; }
  QWidget* Owner() const { return owner_; }

  // The control's own visibility flag, whether or not its window is shown.
  bool Visible() const { return !isHidden(); }
  // Shows the control when it has a parent (a control without one stays an
  // unshown object, never a window of its own).
  void ShowControl();

protected:
  // The buffer, grown (never shrunk) to at least w x h, new area in the
  // background colour.
  QImage& EnsureBuffer(int w, int h);
  QImage& EnsureBuffer() { return EnsureBuffer(width(), height()); }
  void paintEvent(QPaintEvent* event) override;

  QPointer<QWidget> owner_;
  QImage buffer_;
};

void PaintMusicControlTo(TMusicControl* control, QPainter* canvas, int x, int y);
void ClearMusicControl(TMusicControl* control);

// Horizontal line from x1 to x2 (inclusive), `thickness` rows from y down.
void DrawBitmapLine(QImage& bitmap, int x1, int y, const QColor& colour, int thickness, int x2);
// Vertical line from y1 to y2 (inclusive), `thickness` columns from x rightward.
void DrawBitmapVLine(QImage& bitmap, int x, int y1, const QColor& colour, int thickness, int y2);

// Moves the mouse pointer vertically by dy pixels. Tests replace it with a
// recorder; an empty function restores the real pointer.
using TPointerMover = std::function<void(int dy)>;
void SetPointerMover(TPointerMover mover);
void MovePointerBy(int dy);

class TStaff : public TMusicControl {
public:
  static constexpr int kMarkCount = 61;  // positions 0..60

  TStaff(QWidget* owner, TCustomCle* clef, TArmature* keySignature, TAlteration* accidental, int left,
         int topLineY, int width, int lineSpacing, int lineWidth, int ledgerAbove, int ledgerBelow);
  ~TStaff() override;

  // ---- Fields that the owners read and set.
  bool Locked = false;       // mouse moves and double clicks are ignored
  uint16_t StaffIndex = 0;   // identifier sent in every message: group x 256 + index
  uint16_t StaffGroup = 0;
  uint8_t ClickMode = 0;     // 1 sends MsgStaffClick1, 2 MsgStaffClick2 (and ignores double clicks)
  bool HoverSent = false;    // set once the first hover message was sent
  QPointer<TAlteration> Accidental;
  QPointer<TCustomCle> Clef;
  QColor NoteColor;
  QColor StateColor;
  std::array<uint8_t, kMarkCount> LineMarks{};  // 1 where a line is drawn at that position
  int8_t CurrentPosition = 0;
  int8_t PreviousPosition = 0;
  int8_t SavedPosition = 0;  // the position before the last move
  uint8_t LedgerAbove = 0, LedgerBelow = 0;
  int PositionCount = 0;     // 2 x (above + below) + 11
  uint8_t TopLinePosition = 0;
  int TopLineOffset = 0;     // y of the top line inside the control
  int TopLineY = 0;          // y of the top line in the parent
  int RightEdge = 0;
  QImage NoteHead;
  int LedgerLength = 0, HeadWidth = 0;
  uint8_t LineSpacing = 2, LineWidth = 1, Interline = 3, HalfInterline = 1;
  int LedgerX = 0, HeadX = 0, HeadY = 0;
  bool Active = false;       // the staff follows the pointer
  bool NoteVisible = false;
  bool Selected = false;
  bool UseStateColor = false;
  bool TintAccidental = false;
  QPointer<TArmature> KeySignature;
  QPointer<TStaff> PreviousStaff, NextStaff, PairedStaff;
  TStaff* ThisStaff = nullptr;
  QPointer<TOctaveTranspose> OctaveSign;
  uint8_t OverflowMode = 0;  // sides a note may leave the range: 0 none, 1 above, 2 below, 3 both
  QRect InnerRect;

  // ---- Geometry.
  void SetMetrics(int width, int lineSpacing, int lineWidth);
  void UpdateAlteration();
  // y of the note head's top at a position.
  int PositionToY(int position) const;
  // y of the middle of the note head at a position (where accidentals centre).
  double HeadCentreY(int position) const;
  // The staff identifier of the messages.
  uint32_t StaffId() const { return static_cast<uint32_t>(StaffGroup) * 256u + StaffIndex; }

  // ---- Drawing.
  void CreateNoteHead();
  void PrepareNoteHead();
  void DrawLines();
  void MarkLedgerLines(int position);
  void DrawLedgerLines();
  void Redraw();
  void DrawNote();
  void ShowNoteHead();
  void DrawNoteGlyph(const QImage& glyph);
  void MoveNoteHead(int position);
  void EraseNoteHead(int position);
  void ClearLedgerLines();
  void ClearOutsideStaff();
  void PaintTo(QPainter& canvas, int x, int y) override;
  void SetLocked(bool flag);

  // ---- Octave-shift sign.
  void ExtendOctaveShift();
  void ReduceOctaveShift();
  void RemoveOctaveShift();
  void ApplyOctaveShift();
  void SetOctaveShiftForPosition();

  // ---- Mouse, as the window system delivers it (also called by tests and by
  // the accidental control). Buttons: 0 left, 1 right, 2 middle.
  void MouseMove(int x, int y);
  void MouseDown(int button, int x, int y);
  void DblClick();

  // Draws the staff (lines, ledger lines, head) at (x, y) on any painter.
  void RenderStaff(QPainter& painter, int x, int y, bool withHead) const;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void ApplyLineLimits(int lineSpacing, int lineWidth);
  void ApplyWidthRule(int& width) const;
  void ComputeVerticalGeometry();
  void ComputeInnerRect();
  void Render();
  void MarkStaffLines();
  bool InRange(int position) const { return position > 0 && position < PositionCount; }
  void SetMark(int position, uint8_t value);
  TOctaveTranspose* EnsureOctaveSign(int8_t startValue);
  void FreeOctaveSign();
  void PlaceSignAbove(int extraRise, bool atAccidental);
  void PlaceSignBelow();
  void ShowSign();
  void SendToParent(uint32_t msg, intptr_t lParam);
  void SendToForm(uint32_t msg, intptr_t lParam);

  friend void TintStaffArea(TStaff* staff);

  QImage shownGlyph_;          // replaces the head until the head is drawn again
  bool headUnchecked_ = false; // the head shows even outside the range
};

// Free operations on a staff, as the owners call them.
void SetStaffTopLine(TStaff* staff, int y);
void SetStaffLeft(TStaff* staff, int x);
void ClearLedgerFlags(TStaff* staff);
void PrintStaff(TStaff* staff, QPainter& printer, int x, int y);
void FreePrintNoteHead();
void TintStaffArea(TStaff* staff);

class TVoidStaff : public TMusicControl {
public:
  TVoidStaff(QWidget* owner, int left, int topLineY, int width, int lineSpacing, int lineWidth);

  int TopLineY = 0;
  int TopOffset = 0;  // y of the first line in the buffer
  int BottomY = 0;    // TopLineY + Height
  int RightEdge = 0;
  uint8_t LineSpacing = 2, LineWidth = 1, Interline = 3;
  uint8_t BarKind = 0;  // 10 left bar line, 11 middle, 12 right, other none
  bool DoubleBar = false;

  virtual void Draw();
  virtual void Clear();
  void Refresh();
  void DrawBarLine(int kind);
  void PaintBarLineTo(int kind, QPainter& canvas, int x, int y);
  void PaintTo(QPainter& canvas, int x, int y) override;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  // The five lines and the bar line at (x, y) on any painter.
  void RenderLines(QPainter& painter, int x, int y) const;
  void RenderBar(QPainter& painter, int kind, int x, int y, bool onCanvas) const;
};

void SetVoidStaffTopLine(TVoidStaff* segment, int y);
void SetVoidStaffLineMetrics(TVoidStaff* segment, int lineSpacing, int lineWidth);
void SetVoidStaffWidth(TVoidStaff* segment, int width);
void SetVoidStaffLeft(TVoidStaff* segment, int x);

}  // namespace vocaris
