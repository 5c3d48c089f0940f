/*
 * Draws an octave sign into its own buffer and keeps it linked with the signs of the neighbouring
 * staves. The constructor joins the chain, SetInterline sets height and vertical place, and the
 * layout methods set the horizontal extent before drawing. Work that involves the whole chain is
 * passed to staffcol. Value steers it all: its sign picks the side of the staff, its size is the
 * number shown, and equality with the next sign joins the lines.
 */
#include "notation/octave_sign.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/staff_column.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris {

TOctaveTranspose::TOctaveTranspose(QWidget* owner, TStaff* staff) : TMusicControl(owner) {
  setVisible(false);
  RegisterWindow(this);
  if (staff == nullptr) return;
  Staff = staff;
  BackgroundColor = staff->BackgroundColor;
  LineColor = staff->LineColor;
  resize(std::max(1, staff->width()), std::max(9, staff->Interline + staff->Interline / 2));
  if (staff->PreviousStaff) PreviousSign = staff->PreviousStaff->OctaveSign;
  if (staff->NextStaff) NextSign = staff->NextStaff->OctaveSign;
  // The neighbours are pointed back at this sign, so the links agree in both directions.
  if (PreviousSign) PreviousSign->NextSign = this;
  if (NextSign) NextSign->PreviousSign = this;
}

TOctaveTranspose::~TOctaveTranspose() { staffcol::UnlinkSign(*this); }

void TOctaveTranspose::Render() {
  QImage& b = EnsureBuffer();
  const int w = width();
  const int h = height();
  QPainter p(&b);
  // Source mode replaces old pixels outright, alpha included, instead of blending the background
  // over the previous drawing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(b.rect(), BackgroundColor);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // The dashed line: the ink and the background alternate every 3 1/3 pixels.
  QPen dash(LineColor, 1);
  // Qt measures dashes in pen widths, so these lengths are pixels only while the pen is 1 wide.
  dash.setDashPattern({10.0 / 3.0, 10.0 / 3.0});
  dash.setCapStyle(Qt::FlatCap);
  p.setPen(dash);
  // The end hook, which turns towards the staff, is left out when the next sign carries the line
  // on.
  const bool joinedOnward = NextSign && NextSign->Value == Value;
  if (Value > 0) {
    const int lineY = h / 3;
    p.drawLine(QPointF(10, lineY + 0.5), QPointF(w - 2, lineY + 0.5));
    if (!joinedOnward) p.drawLine(QPointF(w - 1.5, lineY), QPointF(w - 1.5, h));
  } else if (Value < 0) {
    const int lineY = h - h / 3;
    p.drawLine(QPointF(10, lineY + 0.5), QPointF(w - 2, lineY + 0.5));
    if (!joinedOnward) p.drawLine(QPointF(w - 1.5, lineY), QPointF(w - 1.5, 1));
  }

  QFont font(QStringLiteral("Liberation Serif"));
  font.setBold(true);
  font.setItalic(true);
  // round(0.8 x Height) points, at 96 pixels per inch.
  font.setPixelSize(std::max(1, static_cast<int>(Round(Round(0.8 * h) * 96.0 / 72.0))));
  p.setFont(font);
  const QString text = QString::number(std::abs(Value));
  const QFontMetrics metrics(font);
  const QRect box(0, -2, metrics.horizontalAdvance(text), metrics.height());
  // The line starts at x = 10 whatever the number's width, so the dashes under the number are
  // blanked before it is drawn.
  p.fillRect(box, BackgroundColor);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(LineColor);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
  update();
}

// Keeps the right end level with the staff's when there is no accidental: staff x 100, width 400
// and sign height 13 give x 87 and width 413. The geometry comes first because Render draws to the
// current width.
void TOctaveTranspose::LayoutAlone() {
  TStaff* staff = Staff;
  if (staff == nullptr) return;
  if (TAlteration* accidental = staff->Accidental)
    setGeometry(accidental->x(), y(), staff->width() + accidental->width(), height());
  else
    setGeometry(staff->x() - height(), y(), staff->width() + height(), height());
  Render();
}

void TOctaveTranspose::JoinPrevious() { staffcol::JoinSignToPrevious(*this); }

void TOctaveTranspose::Relayout() { staffcol::RelayoutSignChain(*this); }

// An interline of 10 gives height 15, and a sign above the staff starts 25 pixels over it. A
// height of 10 or less becomes 11. Render is not called from here.
void TOctaveTranspose::SetInterline(int interline) {
  int h = interline + interline / 2;
  if (h <= 10) h = 11;
  TStaff* staff = Staff;
  int top = y();
  if (staff != nullptr) top = Value > 0 ? staff->y() - h - interline : staff->y() + staff->height();
  setGeometry(x(), top, width(), h);
}

void TOctaveTranspose::Paint() { staffcol::PaintSignInChain(*this); }

MsgResult TOctaveTranspose::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgOctaveShiftBeep)
    for (int k = 0; k < 3; ++k) Beep();
  return 0;
}

}  // namespace vocaris
