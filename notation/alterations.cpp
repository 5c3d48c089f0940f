/*
 * Shows a note's accidental beside its staff, lets clicks and drags change it, and draws key
 * signatures on a staff segment of their own. A changed value goes through UpdateLayout, which
 * sets the geometry, and then Refresh, which redraws the buffer; the order matters because drawing
 * uses the bounds that layout computed. The two controls meet in StepAccidental: SetKey fills it,
 * and DecideShown reads it through the staff to leave out an accidental the key already gives.
 * Free functions at the end hold the placement and scaling rules, and the controls call them with
 * their own metrics.
 */
#include "notation/alterations.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/numbers.h"
#include "notation/glyphs.h"
#include "notation/octave_sign.h"
#include "notation/pitch_naming.h"

namespace vocaris {

namespace {

using pixels::R;

// Zero and values outside -2..2 fall to the natural, so a caller that wants no sign must not draw
// at all.
MusicGlyph AccidentalGlyph(int value) {
  switch (value) {
    case -2: return MusicGlyph::DoubleFlat;
    case -1: return MusicGlyph::Flat;
    case 1: return MusicGlyph::Sharp;
    case 2: return MusicGlyph::DoubleSharp;
    default: return MusicGlyph::Natural;
  }
}

// Fills `glyph` with its origin at (x, y), scaled by `factor` about the origin.
void FillGlyph(QPainter& painter, MusicGlyph glyph, double x, double y, double staffSpace, double factor,
               const QColor& colour) {
  // The natural is drawn by its own function and not from a path here, so its factor goes in
  // through the staff space.
  if (glyph == MusicGlyph::Natural) {
    DrawNaturalSign(painter, x, y, staffSpace * factor, colour);
    return;
  }
  const QPainterPath path = MusicGlyphPath(glyph, staffSpace);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Translating before scaling keeps (x, y) itself unscaled: the path shrinks about its origin,
  // and that origin still lands on the given point.
  painter.translate(x, y);
  painter.scale(factor, factor);
  painter.fillPath(path, colour);
  painter.restore();
}

}  // namespace

// ---------------------------------------------------------------- TAlteration

TAlteration::TAlteration(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing, int lineWidth)
    : TSign(owner, staff, left, topLineY, lineSpacing, lineWidth) {
  resize(2 * (LineSpacing + LineWidth), std::max(height(), 1));
  GlyphLeft = R(0.2 * width());
  if (staff != nullptr) {
    // The staff gets a pointer back to this control; MouseMove relies on it to reach the
    // accidental of a paired staff.
    staff->Accidental = this;
    TopLineY = staff->TopLineY;
    DefaultPosition = staff->TopLinePosition + 3;
  } else {
    move(x(), topLineY - Interline);
  }
  // Value must be set before UpdateLayout, which picks the glyph bounds by it.
  Value = 0;
  FirstMove = true;
  UpdateLayout();
  // Without tracking, Qt sends move events only while a button is held, whereas MouseMove asks for
  // no button.
  setMouseTracking(true);
  ShowControl();
  // The staff starts where this control ends, so this has to follow UpdateLayout, which computes
  // RightEdge.
  if (staff != nullptr) SetStaffLeft(staff, RightEdge);
}

TAlteration* TAlteration::CreateCompact(QWidget* owner, TStaff* staff, int left, int topLineY, int lineSpacing,
                                        int lineWidth) {
  auto* control = new TAlteration(owner, staff, left, topLineY, lineSpacing, lineWidth);
  control->Compact = true;
  control->UpdateLayout();
  return control;
}

void TAlteration::UpdateLayout() {
  const int w = 2 * (Interline + LineWidth);
  int h;
  int top;
  if (TStaff* staff = Staff) {
    h = staff->height() + 2 * Interline + LineWidth;
    TopLineY = staff->TopLineY;
    // The control reaches two interlines higher than the staff. LineOffset is the top line's y
    // inside the control, so the lines of both meet: with Interline 10, TopLineY 100 and
    // TopLineOffset 30 it is 50, and the control's top is 50.
    LineOffset = staff->TopLineOffset + 2 * Interline;
    top = TopLineY - LineOffset;
    // All but the last term is integer arithmetic. With Interline 10, position 4 and a flat this
    // is 20 + 10 - 1 - 5 = 24, and GlyphBottom becomes 54. Flats are set higher than the other
    // signs.
    GlyphTop = Interline * staff->CurrentPosition / 2 + Interline - Interline / 9 -
               (Value < 0 ? R(Interline / 2.0) : R(Interline / 4.0));
  } else {
    h = 10 * Interline;
    LineOffset = 2 * Interline;
    top = y();
    GlyphTop = (DefaultPosition - 1) * Interline / 2 - (Value < 0 ? Interline / 2 + Interline / 6 : 0);
  }
  setGeometry(x(), top, w, h);
  GlyphBottom = GlyphTop + 3 * Interline;
  GlyphRight = w;
  // For a width of 20 a sharp spans 10 to 20, or 4 to 15 in the compact layout. These bounds do
  // not move the drawn sign, which RenderGlyph aligns by width().
  if (Value == 1) {
    const int half = R(0.5 * w);
    if (Compact) {
      GlyphLeft = R(0.2 * w);
      GlyphRight = R(1.5 * half);
    } else {
      GlyphLeft = half;
      GlyphRight = 2 * half;
    }
  } else if (Value == 0) {
    GlyphLeft = w / 2;
  }
  RightEdge = x() + w;
}

bool TAlteration::DecideShown() const {
  TStaff* staff = Staff;
  if (staff != nullptr && staff->KeySignature && !AlwaysShow) {
    // A step outside 1..7 has no entry in the key, so the sign is shown. With one sharp in the
    // key, step 4 holds 1: a note there with Value 1 shows nothing, while Value 0 shows a natural.
    // On a step the key leaves alone, Value 0 is hidden.
    const int step = StaffPositionStep(staff->CurrentPosition, staff);
    if (step >= 1 && step <= 7 && staff->KeySignature->StepAccidental[step] == Value) return false;
  }
  return true;
}

void TAlteration::RenderGlyph(QPainter& painter, int x, int y) const {
  // Centred on the note's line or space; right-aligned against the note.
  double centre;
  if (TStaff* staff = Staff)
    centre = 2 * Interline + staff->HeadCentreY(staff->CurrentPosition);
  else
    centre = (DefaultPosition - 1) * Interline / 2.0 + 1.5 * Interline;
  // The sign ends at least one pixel short of the control's right side, and is shrunk if wider
  // than the control less one pixel.
  RenderAccidentalGlyph(painter, Value, x + width() - std::max(1, R(0.1 * Interline)), y + centre, Interline,
                        width() - 1, LineColor);
}

void TAlteration::RenderAt(QPainter& painter, int x, int y, bool clearAll) {
  // Shown is decided afresh at every rendering, so what the mouse handlers put there lasts only
  // until the next one. The partial clearing below takes a band from one interline above GlyphTop
  // to one below GlyphBottom; UpdateLayout must have run for the current Value and position, or
  // the band misses the old sign.
  Shown = DecideShown();
  if (clearAll)
    painter.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  else
    painter.fillRect(QRect(x, y + GlyphTop - Interline, width(), GlyphBottom - GlyphTop + 2 * Interline),
                     BackgroundColor);
  // A disabled value can still be held in Value; it just draws no sign.
  if (Shown && IsValueEnabled(Value)) RenderGlyph(painter, x, y);
}

void TAlteration::Draw() {
  if (!Staff) return;
  QImage& b = EnsureBuffer();
  QPainter p(&b);
  // Source mode replaces the buffer's pixels, alpha included, so nothing of the former picture
  // shows through. The sign and the lines then need SourceOver again to blend their edges.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(b.rect(), BackgroundColor);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  RenderAt(p, 0, 0, true);
  RenderLines(p, 0, width() - 1, LineOffset);
  update();
}

void TAlteration::PaintTo(QPainter& canvas, int x, int y) {
  if (!Staff) return;
  // The background fill in RenderAt has to come before the base class paints, or it would cover
  // what that draws.
  RenderAt(canvas, x, y, false);
  TSign::PaintTo(canvas, x, y);
}

void TAlteration::PrintAt(QPainter& printer, int x, int y) {
  if (!Staff) return;
  RenderAt(printer, x, y, false);
  TSign::PrintAt(printer, x, y);
}

void TAlteration::Refresh() {
  TStaff* staff = Staff;
  if (!Visible() || staff == nullptr) return;
  if (staff->Active && staff->NoteVisible) {
    Draw();
  } else {
    // With the staff inactive or its note hidden, the qualified base call passes by this class's
    // Draw, and no accidental is rendered.
    ClearBuffer();
    TSign::Draw();
  }
  if (staff->OctaveSign) staff->OctaveSign->Paint();
  if (staff->NextStaff && staff->NextStaff->OctaveSign) staff->NextStaff->OctaveSign->Paint();
}

void TAlteration::Clear() {
  TSign::Clear();
  TSign::Draw();
}

void TAlteration::SetLineMetrics(int lineSpacing, int lineWidth) {
  TSign::SetLineMetrics(lineSpacing, lineWidth);
  UpdateLayout();
}

void TAlteration::SetTopLine(int y) {
  TopLineY = y;
  // With a staff, UpdateLayout reads TopLineY from it again, so the staff must have its new top
  // line before this call.
  UpdateLayout();
  GlyphLeft = width() / 2;
}

// The value follows the pointer by differences. The first move after entering only records the
// origin; afterwards each move of more than one interline away from it changes the value by one
// step and makes that y the new origin. With Interline 10 and origin 100, y 95 does nothing, y 89
// raises the value, and the next rise needs y 78.
void TAlteration::MouseMove(int, int y) {
  TStaff* staff = Staff;
  if (!DragMode || Frozen || staff == nullptr || staff->Selected) return;
  if (FirstMove) {
    FirstMove = false;
    DragOriginY = y;
    LastY = y;
    return;
  }
  if (y == LastY) return;
  LastY = y;
  TAlteration* target = nullptr;
  // If this staff shows no note but its paired staff does, the drag changes the accidental of that
  // one, while the origin and LastY stay with this control.
  if (staff->NoteVisible)
    target = this;
  else if (staff->PairedStaff && staff->PairedStaff->NoteVisible)
    target = staff->PairedStaff->Accidental;
  if (target == nullptr) return;
  if (DragOriginY - y > Interline)
    target->Value = static_cast<int8_t>(std::min(2, target->Value + 1));
  else if (y - DragOriginY > Interline)
    target->Value = static_cast<int8_t>(std::max(-2, target->Value - 1));
  else
    return;
  // The origin moves even when the value is already at its limit of -2 or 2, so turning back
  // counts from here.
  DragOriginY = y;
  target->UpdateLayout();
  target->Shown = true;
  target->Refresh();
}

void TAlteration::MouseDown(int button, bool leftHeld, int x, int y) {
  if (Locked) return;
  TStaff* staff = Staff;
  // In drag mode a left press is a click on the staff, or on the paired staff if only that shows
  // its note. Afterwards both accidentals are frozen, so that further pointer movement here does
  // not alter the note just clicked.
  if (DragMode) {
    if (button != 0 || !leftHeld || staff == nullptr) return;
    TStaff* paired = staff->PairedStaff;
    TStaff* target = (!staff->NoteVisible && paired && paired->NoteVisible) ? paired : staff;
    target->MouseDown(0, x, y);
    Frozen = true;
    if (paired && paired->Accidental) paired->Accidental->Frozen = true;
    return;
  }
  Shown = true;
  if (staff == nullptr || !staff->Active || !staff->NoteVisible || staff->Locked) return;
  if (button == 1) {
    // At the limit the value steps back instead of wrapping round: repeated right clicks from 0
    // give 1, 2, 1, 2. Left clicks do the same downward.
    Value = static_cast<int8_t>(Value >= 2 ? 1 : Value + 1);
    UpdateLayout();
    Refresh();
  } else if (button == 0) {
    Value = static_cast<int8_t>(Value <= -2 ? -1 : Value - 1);
    UpdateLayout();
    Refresh();
  }
  // This is reached for the middle button too, which selects the staff without changing the value.
  // Once it is selected, MouseMove ignores drags.
  staff->Selected = true;
}

void TAlteration::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(p.x(), p.y());
}

void TAlteration::mousePressEvent(QMouseEvent* event) {
  int button = -1;
  if (event->button() == Qt::LeftButton) button = 0;
  if (event->button() == Qt::RightButton) button = 1;
  if (event->button() == Qt::MiddleButton) button = 2;
  const QPoint p = event->position().toPoint();
  // Other buttons leave -1 and are dropped. In a press event Qt's buttons() already includes the
  // button just pressed, so a left press arrives with leftHeld true.
  if (button >= 0) MouseDown(button, (event->buttons() & Qt::LeftButton) != 0, p.x(), p.y());
}

void TAlteration::leaveEvent(QEvent*) {
  // A new drag measures from where the pointer comes back in.
  FirstMove = true;
}

void SetAlterationLeft(TAlteration* control, int x) {
  if (control == nullptr) return;
  control->move(x, control->y());
  // Moving the widget does not touch RightEdge, so it is brought into step by hand.
  control->RightEdge = x + control->width();
}

// ---------------------------------------------------------------- TArmature

TArmature::TArmature(QWidget* owner, int left, int topLineY, int, int lineSpacing, int lineWidth)
    : TVoidStaff(owner, left, topLineY, std::max(lineSpacing, 1) + std::clamp(lineWidth, 1, 5), lineSpacing,
                 lineWidth) {
  // Two interlines are added above and below for signs that stand off the staff. With Interline 10
  // and TopLineY 100 the control starts at 80, and TopOffset 20 keeps the top line at its place.
  setGeometry(x(), TopLineY - 2 * Interline, width(), height() + 4 * Interline);
  TopOffset = 2 * Interline;
  BottomY = TopLineY + height() - 2 * Interline;
  RightEdge = x() + width();
  BuildSignGlyph();
  Draw();
}

void TArmature::SetKey(int count) {
  count = std::clamp(count, -7, 7);
  Count = static_cast<int8_t>(count);
  StepAccidental = KeySignatureStepAccidentals(count);
  BuildSignGlyph();
  Clear();
  // The width is one cell more than the number of signs, so three flats at Interline 10 take 40
  // pixels. Count has to be set before BuildSignGlyph, which chooses sharp or flat by its sign.
  resize((std::abs(count) + 1) * GlyphWidth(), height());
  RightEdge = x() + width();
  Draw();
}

void TArmature::SetColor(const QColor& colour) {
  LineColor = colour;
  // The colour is baked into SignGlyph, so the image must be built again.
  BuildSignGlyph();
  Draw();
}

void TArmature::SetLineMetrics(int lineSpacing, int lineWidth) {
  // The limits make the sum fit its byte: 250 + 5 is exactly 255.
  LineSpacing = static_cast<uint8_t>(std::clamp(lineSpacing, 1, 250));
  LineWidth = static_cast<uint8_t>(std::clamp(lineWidth, 1, 5));
  Interline = static_cast<uint8_t>(LineSpacing + LineWidth);
  TopOffset = 2 * Interline;
  setGeometry(x(), TopLineY - 2 * Interline, (std::abs(Count) + 1) * GlyphWidth(),
              8 * Interline + LineWidth + 4);
  BottomY = TopLineY + height() - 2 * Interline;
  RightEdge = x() + width();
  BuildSignGlyph();
  Draw();
}

std::vector<int> TArmature::SignTops() const {
  // Clef is a QPointer and turns null when the clef is destroyed; the signs then stand as in the
  // treble clef.
  return KeySignatureSignTops(Count, Interline, TopOffset, Clef ? Clef->KeySignatureOffset : 0);
}

std::vector<double> TArmature::SignCentres() const {
  return KeySignatureSignCentres(Count, Interline, LineWidth, TopOffset, Clef ? Clef->KeySignatureOffset : 0);
}

void TArmature::BuildSignGlyph() {
  const int w = std::max<int>(GlyphWidth(), 1);
  SignGlyph = QImage(w, 3 * w, QImage::Format_ARGB32_Premultiplied);
  SignGlyph.fill(BackgroundColor);
  const MusicGlyph glyph = Count > 0 ? MusicGlyph::Sharp : MusicGlyph::Flat;
  const QRectF ink = MusicGlyphPath(glyph, Interline).boundingRect();
  if (ink.isEmpty()) return;
  // A sign wider than 0.92 of the cell shrinks to that, and a narrower one keeps its size. With a
  // cell of 10 and ink 11.5 wide the factor is 0.8.
  const double factor = std::min(1.0, 0.92 * w / ink.width());
  QPainter p(&SignGlyph);
  FillGlyph(p, glyph, w / 2.0 - (ink.left() + ink.width() / 2) * factor,
            Count > 0 ? 1.5 * Interline : 1.8 * Interline, Interline, factor, LineColor);
}

void TArmature::RenderSigns(QPainter& painter, int x, int y) const {
  RenderKeySignatureSigns(painter, Count, x, y, SignCentres(), GlyphWidth(), Interline, LineColor);
}

void TArmature::Draw() {
  if (!Visible()) return;
  LineWidth = std::min<uint8_t>(LineWidth, 5);
  // Interline is derived again from its two parts, so the signs' spacing agrees with the line
  // width used below.
  Interline = static_cast<uint8_t>(LineSpacing + LineWidth);
  QImage& b = EnsureBuffer(width() + 1, height() + 1);
  QPainter p(&b);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(b.rect(), BackgroundColor);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  RenderSigns(p, 0, 0);
  RenderLines(p, 0, -LineWidth / 2);
  update();
}

void TArmature::PaintTo(QPainter& canvas, int x, int y) {
  canvas.fillRect(QRect(x, y, width(), height()), BackgroundColor);
  RenderSigns(canvas, x, y);
  RenderLines(canvas, x, y - LineWidth / 2);
}

void SetKeySignatureTopLine(TArmature* control, int y) {
  if (control == nullptr) return;
  control->TopLineY = y;
  // The picture is laid out relative to the control's own top, so moving the widget needs no new
  // drawing here.
  control->move(control->x(), y - 2 * control->Interline);
  control->TopOffset = 2 * control->Interline;
  control->BottomY = y + control->height() - 2 * control->Interline;
}

// ---------------------------------------------------------------- shared rules

std::array<int8_t, 8> KeySignatureStepAccidentals(int count) {
  std::array<int8_t, 8> steps{};
  count = std::clamp(count, -7, 7);
  if (count > 0) {
    int step = 1;
    for (int k = 0; k < count; ++k) {
      // Steps count downward from B, so three steps further down name the note a fifth higher, and
      // the subtraction keeps the result in 1..7. The sharps come as 4, 7, 3, 6, 2, 5, 1, which is
      // F C G D A E B.
      step = step + 3 > 7 ? step - 4 : step + 3;
      steps[step] = 1;
    }
  } else if (count < 0) {
    int step = -3;
    for (int k = 0; k < -count; ++k) {
      // Starting from -3, the first round gives 1, which is B. The flats go on as 5, 2, 6, 3, 7,
      // 4: E A D G C F.
      step = step + 4 > 7 ? step - 3 : step + 4;
      steps[step] = -1;
    }
  }
  return steps;
}

namespace {

// Where each clef's signs stand, in half interlines below the top line, in the
// order they are drawn, as engravers set them: the zigzag of the treble staff
// moved with the clef, kept within a step of the staff. A plain shift of the
// treble pattern would not do: in the tenor clef the first sharp would rise
// above the staff, in the soprano and mezzo-soprano clefs the flats would
// break their zigzag, and the bass clef's seventh flat would leave its octave.
// Indexed by the clef's key-signature offset (-2 .. 4).
struct TKeyPlaces {
  int8_t offset;
  std::array<int8_t, 7> sharps, flats;
};
// A place of 0 is the top line and -1 the space above it, so the treble row puts its first sharp
// on the line and its third above it.
constexpr std::array<TKeyPlaces, 7> kKeyPlaces = {{
    {0, {0, 3, -1, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3, 7}},   // treble
    {2, {2, 5, 1, 4, 7, 3, 6}, {6, 3, 7, 4, 8, 5, 9}},    // F clef on the 4th line
    {4, {4, 0, 3, -1, 2, 5, 1}, {1, 5, 2, 6, 3, 7, 4}},   // F clef on the 3rd line
    {-2, {5, 1, 4, 0, 3, -1, 2}, {2, 6, 3, 7, 4, 8, 5}},  // C clef on the 1st line
    {3, {3, 6, 2, 5, 1, 4, 0}, {0, 4, 1, 5, 2, 6, 3}},    // C clef on the 2nd line
    {1, {1, 4, 0, 3, 6, 2, 5}, {5, 2, 6, 3, 7, 4, 8}},    // C clef on the 3rd line
    {-1, {6, 2, 5, 1, 4, 0, 3}, {3, 0, 4, 1, 5, 2, 6}},   // C clef on the 4th line
}};

}  // namespace

std::vector<int> KeySignaturePlaces(int count, int clefOffset) {
  const TKeyPlaces* places = &kKeyPlaces[0];
  for (const TKeyPlaces& p : kKeyPlaces)
    if (p.offset == clefOffset) places = &p;
  std::vector<int> out;
  // A count of 0 gives an empty list, and counts beyond seven either way are cut to the table's
  // length.
  for (int k = 0; k < std::min(std::abs(count), 7); ++k) {
    int h = count > 0 ? places->sharps[static_cast<size_t>(k)] : places->flats[static_cast<size_t>(k)];
    // An offset of no clef: the treble pattern moved, folded into the staff.
    if (places->offset != clefOffset) {
      // Folding by 7 moves a sign a whole octave, so it keeps its note name. With offset 5 the
      // fifth treble sharp goes from 5 to 10 and is folded to 3.
      h += clefOffset;
      while (h < -1) h += 7;
      while (h > 8) h -= 7;
    }
    out.push_back(h);
  }
  return out;
}

std::vector<int> KeySignatureSignTops(int count, int interline, int topOffset, int clefOffset) {
  // A sign's top lies a fixed distance above the line or space it stands for.
  const double drop = count > 0 ? 1.5 * interline : 1.8 * interline;
  std::vector<int> out;
  for (int h : KeySignaturePlaces(count, clefOffset))
    out.push_back(static_cast<int>(std::floor(topOffset + h * interline / 2.0 - drop)));
  return out;
}

std::vector<double> KeySignatureSignCentres(int count, int interline, int lineWidth, int topOffset, int clefOffset) {
  const double half = interline / 2.0;
  // Places are measured from the middle of the line's thickness: with topOffset 20, line width 2
  // and interline 10 the first treble flat lies at 21 + 20 = 41.
  const double topLine = topOffset + lineWidth / 2.0;
  std::vector<double> out;
  for (int h : KeySignaturePlaces(count, clefOffset)) out.push_back(topLine + h * half);
  return out;
}

void RenderKeySignatureSigns(QPainter& painter, int count, double x, double y, const std::vector<double>& centres,
                             double cell, int interline, const QColor& colour) {
  if (count == 0) return;
  const MusicGlyph glyph = count > 0 ? MusicGlyph::Sharp : MusicGlyph::Flat;
  const QRectF ink = MusicGlyphPath(glyph, interline).boundingRect();
  if (ink.isEmpty()) return;
  // Sharps are wider than a sign's cell: they shrink to fit it.
  const double factor = std::min(1.0, 0.92 * cell / ink.width());
  // The number of signs comes from `centres`; `count` only chooses between sharp and flat. The
  // origin is set back by the scaled middle of the ink, which puts the ink, and not the glyph's
  // origin, in the middle of the cell.
  for (size_t k = 0; k < centres.size(); ++k) {
    const double originX = x + k * cell + cell / 2.0 - (ink.left() + ink.width() / 2) * factor;
    FillGlyph(painter, glyph, originX, y + centres[k], interline, factor, colour);
  }
}

void RenderAccidentalGlyph(QPainter& painter, int value, double rightX, double centreY, int interline,
                           double maxWidth, const QColor& colour) {
  const MusicGlyph glyph = AccidentalGlyph(value);
  const QRectF ink = MusicGlyphPath(glyph, interline).boundingRect();
  if (ink.isEmpty()) return;
  const double factor = std::min(1.0, maxWidth / ink.width());
  // The glyph is scaled about its origin, so its right side is scaled as well before being
  // subtracted. Ink ending at 12 with factor 0.75 puts the origin 9 left of rightX.
  FillGlyph(painter, glyph, rightX - ink.right() * factor, centreY, interline, factor, colour);
}

}  // namespace vocaris
