#pragma once
// The accidental control (TAlteration), which stands left of a staff and
// shows the accidental of the note under the pointer; the pupil changes it by
// clicks or by dragging. And the key-signature control (TArmature): a short
// five-line segment with up to seven sharps or flats, which also tells for
// every step of the octave the accidental the key gives.

#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <vector>

#include "notation/music_control.h"
#include "notation/signs.h"

namespace vocaris {

class TAlteration : public TSign {
public:
  TAlteration(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth);
  // The narrow layout of the session report.
  static TAlteration* CreateCompact(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing,
                                    int lineWidth);

  int8_t Value = 0;  // -2 double flat .. 2 double sharp
  bool Shown = false;
  bool AlwaysShow = false;  // show even when the key signature gives the same accidental
  std::array<bool, 5> ValueEnabled{true, true, true, true, true};  // values -2..2
  bool Locked = false;
  bool DragMode = false;  // the value follows drags; a click goes to the staff
  bool Frozen = false;    // drags are ignored until the staff's pointer moves again
  bool FirstMove = true;
  int DragOriginY = 0, LastY = 0;
  bool Compact = false;
  int DefaultPosition = 5;  // the glyph's position without a staff
  int GlyphLeft = 0, GlyphRight = 0, GlyphTop = 0, GlyphBottom = 0;

  bool IsValueEnabled(int value) const { return value >= -2 && value <= 2 && ValueEnabled[value + 2]; }
  void SetValueEnabled(int value, bool enabled) {
    if (value >= -2 && value <= 2) ValueEnabled[value + 2] = enabled;
  }
  // Whether the glyph is to be drawn: not when the key signature already gives
  // the same accidental (unless AlwaysShow).
  bool DecideShown() const;

  void UpdateLayout() override;
  void Draw() override;
  void PaintTo(QPainter& canvas, int x, int y) override;
  void PrintAt(QPainter& printer, int x, int y) override;
  void Refresh() override;
  void Clear() override;
  void SetLineMetrics(int lineSpacing, int lineWidth) override;
  void SetTopLine(int y) override;

  // Buttons: 0 left, 1 right, 2 middle; leftHeld: the left button is down.
  void MouseMove(int x, int y);
  void MouseDown(int button, bool leftHeld, int x, int y);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void RenderGlyph(QPainter& painter, int x, int y) const;
  void RenderAt(QPainter& painter, int x, int y, bool clearAll);
};

void SetAlterationLeft(TAlteration* control, int x);

class TArmature : public TVoidStaff {
public:
  TArmature(QWidget* owner, int left, int topLineY, int width, int lineSpacing, int lineWidth);

  int8_t Count = 0;  // -7..7, sharps positive
  // By step within the octave counted downward, 1 B .. 7 C (index 0 unused):
  // 1 sharp, -1 flat, 0 none.
  std::array<int8_t, 8> StepAccidental{};
  QImage SignGlyph;  // one sharp or flat, Interline wide and 3 x Interline high
  QPointer<TCustomCle> Clef;

  void SetKey(int count);
  void SetColor(const QColor& colour);
  void SetLineMetrics(int lineSpacing, int lineWidth);
  void Draw() override;
  void PaintTo(QPainter& canvas, int x, int y) override;

  int GlyphWidth() const { return Interline; }
  // The tops of the signs in the order they are drawn (Count of them), inside
  // the control.
  std::vector<int> SignTops() const;
  // The y inside the control of the line or space each sign stands for.
  std::vector<double> SignCentres() const;

private:
  void BuildSignGlyph();
  void RenderSigns(QPainter& painter, int x, int y) const;
};

void SetKeySignatureTopLine(TArmature* control, int y);

// ---- The drawing and the rules of accidentals and key signatures, shared by
// every set of staff controls.

// What a key signature of `count` (-7..7, sharps positive) gives each step of
// the octave counted downward, 1 B .. 7 C (index 0 unused): 1, -1 or 0.
std::array<int8_t, 8> KeySignatureStepAccidentals(int count);
// Where the signs stand in drawing order, in half interlines below the top
// line, for the clef of that key-signature offset (0 treble, 2 bass, ...).
std::vector<int> KeySignaturePlaces(int count, int clefOffset);
// The tops of the signs in drawing order, from the y of the top line
// (`topOffset`) and the clef's key-signature offset.
std::vector<int> KeySignatureSignTops(int count, int interline, int topOffset, int clefOffset);
// The y of the line or space each sign stands for.
std::vector<double> KeySignatureSignCentres(int count, int interline, int lineWidth, int topOffset, int clefOffset);
// The signs, one `cell` wide each from x, on those centres.
void RenderKeySignatureSigns(QPainter& painter, int count, double x, double y, const std::vector<double>& centres,
                             double cell, int interline, const QColor& colour);
// One accidental (-2..2), centred on `centreY`, its right side at `rightX`,
// shrunk to `maxWidth` when wider.
void RenderAccidentalGlyph(QPainter& painter, int value, double rightX, double centreY, int interline,
                           double maxWidth, const QColor& colour);

}  // namespace vocaris
