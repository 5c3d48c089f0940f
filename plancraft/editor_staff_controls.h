#pragma once
// The curriculum editor's own staff controls: the small staves on which the
// intonation and melody panels show and pick single notes (the start note, the
// low and high limits of a range), with their clefs, key signatures,
// accidental controls and octave signs.
//
// They are lighter than the training program's notation controls: no
// off-screen buffer; each control keeps its state and paints it whenever the
// window system asks, and an operation repaints only the (small) control it
// changes. The classes keep the
// notation names but live in their own namespace, so both sets link into one
// program without meeting. The pitch model (staff step numbers, clef
// reference steps, octave shifts), the staff column's arithmetic and drawing
// (notation/staff_column.h) and the engraved glyphs are the notation
// library's; the note spelling is the editor's own (editor_staff_system.h).
//
// Geometry: pixels, y downward. A staff position counts half interlines
// downward from the top of a staff control (I = spacing + line width); a
// staff with `above` ledger lines above and `below` below has N = 2 x above +
// 2 x below + 11 positions 0..N, its five lines at T, T+2 .. T+8 with
// T = 2 x above + 2. Position 0 lies above the staff's range, N below it.
//
// Messages (sent synchronously):
// - MsgStaffClick1 / MsgStaffClick2 (by ClickMode) from a press on a staff
//   that shows its note, to the window that holds it: WParam = staff id
//   (StaffNumber x 256 + CellIndex), LParam = button x 65536 + NoteRole x 256
//   + (note & 0x7F), button 0 left, 1 right, 2 middle.
// - MsgStaffHover from the pointer moving to a new position, to the staff's
//   parent: WParam = staff id, LParam = NoteRole.
// - MsgClefClick from a left-button release on a clef, to its owner:
//   WParam 8, LParam = the clef's Tag (its staff number).

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>

#include "notation/staff_column.h"

class QPainter;

namespace vocaris::plancraft::staves {

class TAlteration;
class TArmature;
class TCustomCle;
class TOctaveTranspose;
class TStaff;

// ---------------------------------------------------------------- base

class TMusicControl : public QWidget {
public:
  explicit TMusicControl(QWidget* owner);

  // Set: Refresh of clefs and accidental controls draws nothing, and the
  // staff system never shows the control again.
  uint8_t Frozen = 0;
  QColor BackgroundColor = Qt::white;
  QColor LineColor = Qt::black;
  int Tag = 0;

  QWidget* Owner() const { return owner_; }
  // Paints the control onto another surface at (x, y).
  virtual void PaintTo(QPainter& canvas, int x, int y);

protected:
  // Paints the control's whole state; called from the paint event.
  virtual void Render(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;

  QPointer<QWidget> owner_;
};

// Fills the control with its background colour (repaints it from its state).
void ClearMusicControl(TMusicControl* control);

// ---------------------------------------------------------------- TStaff

class TStaff : public TMusicControl {
public:
  static constexpr int kMarkCount = 64;

  // Builds a one-note staff; with a clef, spacing and line width are the
  // clef's and the clef's staff becomes this one; an accidental control is
  // attached at the staff's left.
  TStaff(QWidget* owner, int ledgerBelow, int ledgerAbove, int lineWidth, int spacing, int width, int topLineY,
         int left, TAlteration* alteration, TArmature* keySignature, TCustomCle* clef);
  ~TStaff() override;

  uint8_t PointerLocked = 0;  // 1: the pointer moves nothing (clicks still reported)
  uint8_t CellIndex = 0;      // 1..20, low byte of the staff id
  uint8_t StaffNumber = 0;    // 1..4, high byte of the staff id
  uint8_t ClickMode = 0;      // 1 MsgStaffClick1, 2 MsgStaffClick2, other none
  QPointer<TAlteration> Alteration;
  QPointer<TCustomCle> Clef;
  QColor NoteColor = Qt::black;
  std::array<uint8_t, kMarkCount> LedgerMarks{};  // 1 where a line is drawn at that position
  int8_t Position = 0;
  int8_t PreviousPosition = 0;
  int8_t PositionBefore = 0;
  uint8_t LedgerAbove = 0, LedgerBelow = 0;
  uint16_t PositionCount = 11;  // N
  uint8_t TopLinePosition = 2;  // T
  uint16_t TopLineInside = 0;   // y of the top line inside the control
  uint16_t TopLineY = 0;        // y of the top line in the parent
  int RightEdge = 0;
  QImage NoteBitmap;
  uint8_t LedgerLength = 0, NoteWidth = 0;
  uint8_t Spacing = 2, LineWidth = 1, Interline = 3, HalfInterline = 1;
  int LedgerX = 0, NoteX = 0;
  int NoteY = 0;
  uint8_t HoldsNote = 0;
  uint8_t NoteShown = 0;
  uint8_t StaffSelected = 0;
  QPointer<TArmature> KeySignature;
  QPointer<TStaff> PreviousStaff, NextStaff, LinkedStaff;
  QPointer<TOctaveTranspose> OctaveSign;  // owned
  uint8_t RangeMode = 0;  // 0 no octave sign; 1 above only; 2 below only; 3 both
  uint8_t NoteRole = 0;   // 1 start note, 2 low limit, 3 high limit

  uint16_t StaffId() const { return static_cast<uint16_t>(StaffNumber * 256 + CellIndex); }
  // The note a press would report now (0 when the staff shows none).
  int ShownNote() const;

  void PrepareNoteBitmap();
  void Redraw();
  void RedrawAroundNote();
  void DrawLines();
  void DrawLedgerLines();
  void DrawCurrentNote();
  void MarkLedgerLines(int position);
  void ClearLedgerLines();
  void EraseNoteHead(int position);
  void MoveNoteHead(int position);
  int PositionToY(int position) const;
  void SetLocked(bool flag);

  // Octave signs: each step shifts the pitch by 7 positions (one octave).
  void ExtendOctaveShift();
  void ReduceOctaveShift();
  void RemoveOctaveShift();
  void ApplyOctaveShift();
  void SetOctaveShiftForPosition();
  void FreeOctaveSign();

  // The pointer, as the window system delivers it. Buttons 0 left, 1 right, 2 middle.
  void MouseMove(int y);
  void MouseDown(int button);

protected:
  void Render(QPainter& painter) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  bool InRange(int p) const { return p > 0 && p < PositionCount; }
  void SetMark(int position, uint8_t value);
  TOctaveTranspose* EnsureOctaveSign(int startValue);
  void PlaceSignAbove(int extraRise);
  void PlaceSignBelow();
  void ShowSign();
  void ResetAlteration();
  bool hovered_ = false;  // a first pointer move always counts as a new position
};

void ClearLedgerFlags(TStaff* staff);
void SetStaffLeft(TStaff* staff, int left);

// ---------------------------------------------------------------- segments

class TVoidStaff : public TMusicControl {
public:
  TVoidStaff(QWidget* owner, int lineWidth, int spacing, int width, int topLineY, int left);

  uint8_t LineWidth = 1, Spacing = 2, Interline = 3;
  int TopLineY = 0;
  int TopLineInside = 0;
  int RightEdge = 0;
  uint8_t BarKind = 0;  // 10 left, 11 middle, 12 right, other none

  virtual void Draw();
  virtual void Clear();
  void Refresh();
  void PaintTo(QPainter& canvas, int x, int y) override;
  void PaintBarLineTo(QPainter& canvas, int x, int y);

protected:
  void Render(QPainter& painter) override;
  void RenderLines(QPainter& painter, int x, int y) const;
  void RenderBar(QPainter& painter, int x, int y) const;
};

void SetVoidStaffLeft(TVoidStaff* segment, int left);

class TArmature : public TVoidStaff {
public:
  TArmature(QWidget* owner, int lineWidth, int spacing, int topLineY, int left);

  int8_t Count = 0;                     // -7..7, sharps positive
  std::array<int8_t, 8> StepAccidental{};  // by step 1 B .. 7 C (index 0 unused)
  QPointer<TCustomCle> Clef;

  int GlyphWidth() const { return Spacing + LineWidth; }
  void SetKey(int count);
  void SetLineMetrics(int spacing, int lineWidth);
  void Draw() override;
  void PaintTo(QPainter& canvas, int x, int y) override;

protected:
  void Render(QPainter& painter) override;
};

// ---------------------------------------------------------------- signs

class TSign : public TMusicControl {
public:
  TSign(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);

  uint8_t LineWidth = 1, Spacing = 2, Interline = 3;
  int TopLineInside = 0;
  int TopLineY = 0;
  int RightEdge = 0;
  QPointer<TStaff> Staff;

  virtual void Draw();
  virtual void Refresh() {}
  virtual void SetLineMetrics(int spacing, int lineWidth);
  virtual void UpdateLayout() {}
  virtual void PrintAt(QPainter& printer, int x, int y);
  virtual void SetTopLine(int) {}
  // Repaints the control from its state (the state says what shows).
  void Clear();
  void PaintTo(QPainter& canvas, int x, int y) override;

protected:
  void Render(QPainter& painter) override;
  void RenderLines(QPainter& painter, int x, int y) const;
  void ApplyLineLimits(int spacing, int lineWidth);
};

class TCustomCle : public TSign {
public:
  TCustomCle(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);

  uint8_t ClefKind = 0;
  uint8_t ReferenceStep = 0;
  int8_t KeyOffset1 = 0;  // where the key signature's signs go (half interlines)
  int8_t KeyOffset2 = 0;  // 25 - ReferenceStep: positions between this clef and the treble clef

  // The glyph's rectangle inside the control.
  virtual QRect GlyphRect() const = 0;

  void Draw() override;
  void Refresh() override;
  void SetLineMetrics(int spacing, int lineWidth) override;
  void SetTopLine(int y) override;
  void PaintTo(QPainter& canvas, int x, int y) override;
  void PrintAt(QPainter& printer, int x, int y) override;

protected:
  void SetClefValues(int kind, int offset1, int glyphLine);
  virtual void UpdateGlyphShift() {}
  void UpdateSize();
  void RenderGlyph(QPainter& painter, int x, int y) const;
  void Render(QPainter& painter) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  int glyphLine_ = 3;  // the staff line (0 top .. 4 bottom) the clef names
};

class TSolCle : public TCustomCle {
public:
  TSolCle(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
  QRect GlyphRect() const override;
};

class TFaCle : public TCustomCle {
public:
  using TCustomCle::TCustomCle;
  QRect GlyphRect() const override;
};
class TFaCle3 : public TFaCle {
public:
  TFaCle3(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};
class TFaCle4 : public TFaCle {
public:
  TFaCle4(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};

class TUtCle : public TCustomCle {
public:
  using TCustomCle::TCustomCle;
  int GlyphShift = 0;
  QRect GlyphRect() const override;

protected:
  void UpdateGlyphShift() override;
  double shiftFactor_ = 1.7;
};
class TUtCle1 : public TUtCle {
public:
  TUtCle1(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};
class TUtCle2 : public TUtCle {
public:
  TUtCle2(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};
class TUtCle3 : public TUtCle {
public:
  TUtCle3(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};
class TUtCle4 : public TUtCle {
public:
  TUtCle4(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);
};

// A clef of kind 2 treble, 3..6 C clef on lines 1..4, 7 F clef on line 3,
// 8 F clef on line 4; nullptr for any other kind.
TCustomCle* CreateClefOfKind(int kind, QWidget* owner, int lineWidth, int spacing, int topLineY, int left,
                             TStaff* staff);

void SetSignLeft(TSign* sign, int left);

class TAlteration : public TSign {
public:
  TAlteration(QWidget* owner, int lineWidth, int spacing, int topLineY, int left, TStaff* staff);

  int8_t Value = 0;  // -2 double flat .. 2 double sharp
  std::array<bool, 5> Allowed{true, true, true, true, true};  // values -2..2
  uint8_t Shown = 0;        // the glyph is drawn (unless the key signature gives it)
  uint8_t KeyOverride = 0;  // draw even when the key signature gives the same accidental
  int GlyphTop = 0, GlyphBottom = 0, GlyphX = 0;
  uint8_t NoMouse = 0;   // clicks do nothing (every editor panel sets it)
  uint8_t DragLock = 0;  // released by the staff on every new position

  bool IsAllowed(int value) const { return value >= -2 && value <= 2 && Allowed[value + 2]; }
  // The glyph is drawn: not when the key signature gives the same accidental.
  bool GlyphVisible() const;

  void UpdateLayout() override;
  void Draw() override;
  void Refresh() override;
  void SetTopLine(int y) override;
  void SetLineMetrics(int spacing, int lineWidth) override;
  void PaintTo(QPainter& canvas, int x, int y) override;

protected:
  void Render(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// ---------------------------------------------------------------- octave sign

// "8", "15", "22" or "29" with a dotted line above (positive values) or
// below (negative) a staff; neighbouring cells' signs of one value join.
class TOctaveTranspose : public QWidget {
public:
  // A sign for `staff`; with no staff it has no colours or links.
  TOctaveTranspose(QWidget* owner, TStaff* staff);
  ~TOctaveTranspose() override;

  int8_t Value = 0;  // 8, 15, 22, 29 above; -8 .. -29 below; 0 while being freed
  QPointer<TOctaveTranspose> PreviousSign, NextSign;
  QPointer<TStaff> Staff;
  QColor BackgroundColor = Qt::white;
  QColor FontColor = Qt::black;

  void Render();
  void LayoutAlone();
  void JoinPrevious();
  void Relayout();
  // Joins the previous sign of the same value or lays out alone, and repaints.
  void Paint();
  bool JoinsPrevious() const { return staffcol::SignJoinsPrevious(*this); }
  // Positions the shift moves the pitch by: value - 1 above, value + 1 below.
  int Shift() const { return Value > 0 ? Value - 1 : Value < 0 ? Value + 1 : 0; }

protected:
  void paintEvent(QPaintEvent* event) override;
};

// ---------------------------------------------------------------- pitch

// The note at a position on a staff, with the staff's accidental control's
// value; 0 without a staff or a clef.
int StaffPositionToNote(int position, const TStaff* staff);
// The step within the octave (1 B .. 7 C) at a position; 0 without a clef.
int StaffPositionStep(int position, const TStaff* staff);

}  // namespace vocaris::plancraft::staves
