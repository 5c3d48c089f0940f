#pragma once
// The small controls that stand at the left of a staff and draw a five-line
// segment behind their glyph: the base TSign, and the clefs. A clef tells the
// pitch routines which note lies on the top line (its reference step) and the
// key signature where its sharps and flats go; a left click on it asks the
// owner to open the clef dialog (MsgClefClick, WParam 8, LParam its Tag).
//
// Clef kinds: 2 treble, 3..6 C clef on lines 1..4, 7 F clef on line 3,
// 8 F clef on line 4.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <cstdint>

#include "notation/glyphs.h"
#include "notation/music_control.h"

namespace vocaris {

class TSign : public TMusicControl {
public:
  TSign(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);

  uint8_t LineWidth = 1;    // 1..5; 1 whenever the spacing is below 8
  uint8_t LineSpacing = 2;  // at least 2
  uint8_t Interline = 3;    // spacing + line width
  int LineOffset = 0;       // y of the top line inside the control
  int TopLineY = 0;         // y of the staff's top line in the parent
  int RightEdge = 0;
  QPointer<TStaff> Staff;
  uint8_t ClefKind = 0;
  uint8_t ReferenceStep = 0;
  int8_t KeySignatureOffset = 0;  // half interlines downward
  int8_t PositionShift = 0;       // 25 - ReferenceStep

  void PaintTo(QPainter& canvas, int x, int y) override;
  virtual void Draw();
  virtual void Refresh();
  virtual void SetLineMetrics(int lineSpacing, int lineWidth);
  virtual void UpdateLayout() {}
  virtual void Clear();
  virtual void PrintAt(QPainter& printer, int x, int y);
  virtual void SetTopLine(int y);

protected:
  // Spacing and width within their limits, and the interline.
  void ApplyLineLimits(int lineSpacing, int lineWidth);
  // The five lines from x0 to x1 (inclusive), the top one at row y0.
  void RenderLines(QPainter& painter, int x0, int x1, int y0) const;
};

class TCustomCle : public TSign {
public:
  TCustomCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);

  // The glyph of the clef at the control's size (ARGB, strokes in LineColor).
  QImage Glyph;

  // The rectangle the glyph stands in, inside the control.
  virtual QRect GlyphRect() const = 0;
  MusicGlyph GlyphKind() const { return glyphKind_; }
  // Index 0..4 from the top of the staff line the clef names.
  int ClefLine() const { return clefLine_; }

  void Draw() override;
  void Refresh() override;
  void PaintTo(QPainter& canvas, int x, int y) override;
  void PrintAt(QPainter& printer, int x, int y) override;
  void SetLineMetrics(int lineSpacing, int lineWidth) override;
  void SetTopLine(int y) override;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Kind, reference step and offsets of the table of clefs, then the size.
  void SetClefValues(uint8_t kind, int8_t keySignatureOffset, MusicGlyph glyph, int clefLine);
  void UpdateClefSize();
  virtual void UpdateGlyphOffset() {}
  void RenderGlyph(QPainter& painter, int x, int y) const;

private:
  QColor glyphColour_;
  MusicGlyph glyphKind_ = MusicGlyph::TrebleClef;
  int clefLine_ = 3;
};

class TSolCle : public TCustomCle {
public:
  TSolCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
  QRect GlyphRect() const override;
};

class TFaCle : public TCustomCle {
public:
  TFaCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
  QRect GlyphRect() const override;
};

class TFaCle4 : public TFaCle {
public:
  TFaCle4(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};

class TFaCle3 : public TFaCle {
public:
  TFaCle3(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};

class TUtCle : public TCustomCle {
public:
  TUtCle(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
  int GlyphOffset = 0;
  QRect GlyphRect() const override;

protected:
  void UpdateGlyphOffset() override;
  double offsetFactor_ = 1.7;
};

class TUtCle1 : public TUtCle {
public:
  TUtCle1(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};
class TUtCle2 : public TUtCle {
public:
  TUtCle2(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};
class TUtCle3 : public TUtCle {
public:
  TUtCle3(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};
class TUtCle4 : public TUtCle {
public:
  TUtCle4(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
};

// A clef of kind 2..8 (2 TSolCle, 3..6 TUtCle1..4, 7 TFaCle3, 8 TFaCle4);
// nullptr for any other kind.
TCustomCle* CreateClefOfKind(int kind, QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing,
                             int lineWidth);

void SetSignLeft(TSign* clef, int x);
// Fills a clef glyph centred across `rect`, its reference line on the staff
// line at `lineY`, scaled down about that point when wider than the rectangle.
void RenderClefGlyph(QPainter& painter, MusicGlyph glyph, const QRect& rect, double lineY, int interline,
                     const QColor& colour);
// Draws the whole source into the rectangle with smooth resampling.
void StretchGlyph(const QRect& destination, QImage& target, const QImage& source);

}  // namespace vocaris
