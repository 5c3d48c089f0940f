// What the drawn inputs share: the auto-repeat of a held arrow, the arrow
// symbols, the body panel that routes keys and the wheel to its control, the
// editor laid over a body, the arrow and item button, and the item list. The
// controls themselves: gdip_combobox.cpp, gdip_checkbox.cpp,
// gdip_spin_edit.cpp.
#include "controls/gdip_inputs.h"
#include "controls/gdip_input_parts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;

// One record serves the whole program, so one control at a time can repeat. The guarded pointer
// turns null if that control is deleted.
struct AutoRepeat {
  QPointer<TCustomControlForMe> control;
  int direction = 0;
  QTimer* timer = nullptr;
};
// The timer is made on first use and belongs to the application object, which must exist by then.
// It fires once per start, so each tick decides whether another follows.
AutoRepeat& Repeat() {
  static AutoRepeat r;
  if (!r.timer) {
    r.timer = new QTimer(QCoreApplication::instance());
    r.timer->setSingleShot(true);
    QObject::connect(r.timer, &QTimer::timeout, [] { AutoRepeatTick(); });
  }
  return r;
}
}  // namespace

// ---- Auto-repeat

void StartAutoRepeat(TCustomControlForMe* control, int direction) {
  AutoRepeat& r = Repeat();
  r.control = control;
  r.direction = direction;
  // The direction is kept in 8 bits here, so -1 is stored as 255; the tick uses the signed
  // r.direction.
  control->RepeatDirection = static_cast<uint8_t>(direction);
  r.timer->start(200);
}

// Stops the running repeat whichever control is passed; the argument just says whose
// RepeatDirection to clear, and may be null.
void StopAutoRepeat(TCustomControlForMe* control) {
  AutoRepeat& r = Repeat();
  if (control) control->RepeatDirection = 0;
  r.direction = 0;
  r.timer->stop();
  r.control = nullptr;
}

void AutoRepeatTick() {
  AutoRepeat& r = Repeat();
  if (!r.control || r.direction == 0) {
    StopAutoRepeat(r.control);
    return;
  }
  r.control->Step(r.direction);
  // Step runs outside code that may stop the repeat or delete the control, so both are checked
  // again before the timer is armed.
  if (r.direction != 0 && r.control) r.timer->start(50);
}

TCustomControlForMe* AutoRepeatControl() { return Repeat().control; }
// Gives 200 while waiting for the first repeat, 50 after that, and 0 when nothing repeats.
int AutoRepeatInterval() { return Repeat().timer->isActive() ? Repeat().timer->interval() : 0; }

TCustomControlForMe::~TCustomControlForMe() {
  // Ends the repeat while the control still exists, so the timer does not go on for a control that
  // is gone.
  if (AutoRepeatControl() == this) StopAutoRepeat(this);
}

// ---- Symbols

void DrawArrowSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
  if (h <= 0) return;
  // Maps param to the direction number FillArrow takes: 0 and 2 swap, 1 and 3 stay. The combo uses
  // 1 for closed and 3 for open. Other params draw nothing.
  static constexpr int direction[4] = {2, 1, 0, 3};
  if (param < 0 || param > 3) return;
  // A margin, so that the arrow sits inside the rounded face.
  const float mx = w * 0.22f, my = h * 0.22f;
  FillArrow(direction[param], g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
}

void DrawNavigatorSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
  if (h <= 0) return;
  // The low 16 bits hold the direction and the bits above select the shape: 0x00002 is a plain
  // arrow in direction 2, 0x10002 the same direction with a bar. The margin is 28% a side, leaving
  // 44% of the width and height.
  const int dir = param & 0xFFFF;
  const float mx = w * 0.28f, my = h * 0.28f;
  if ((param >> 16) == 1) FillArrowBar(dir, g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
  else FillArrow(dir, g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
}

// ---- TControlPanel

TControlPanel::TControlPanel(QWidget* parent) : TCustomLigthPanelGdp(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

// Hovering takes the focus, so keys and wheel act on the control under the pointer. With the list
// open the focus is left alone, or the list would lose its keys.
void TControlPanel::enterEvent(QEnterEvent* e) {
  TCustomLigthPanelGdp::enterEvent(e);
  hovered_ = true;
  if (!(HostControl && HostControl->ListOpen())) setFocus(Qt::MouseFocusReason);
}

void TControlPanel::leaveEvent(QEvent* e) {
  TCustomLigthPanelGdp::leaveEvent(e);
  if (!hovered_) return;
  hovered_ = false;
  if (!HostControl) return;
  HostControl->BodyMouseLeave();
  // The repeat must end here: keyReleaseEvent passes the key on once the pointer has left, so the
  // release would no longer stop it.
  if (HostControl->AutoRepeats()) StopAutoRepeat(HostControl);
}

// Keys count by their key codes only: a typed character is never taken for an arrow.
void TControlPanel::keyPressEvent(QKeyEvent* e) {
  if (!hovered_ || !HostControl) return TCustomLigthPanelGdp::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      HostControl->MoveCaret(e->key() == Qt::Key_Left ? 37 : 39);
      break;
    case Qt::Key_Up:
      HostControl->Step(-1);
      // Key repeats from the system also arrive as presses. Only the first one arms the timer;
      // otherwise each repeat would begin the 200 ms wait again.
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StartAutoRepeat(HostControl, -1);
      break;
    case Qt::Key_Down:
      // The combo box takes Down as its dialog key: it opens or closes the list.
      if (auto* combo = dynamic_cast<TCustomGpCombobox*>(HostControl)) {
        combo->ToggleList();
        break;
      }
      HostControl->Step(+1);
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StartAutoRepeat(HostControl, +1);
      break;
    default: return TCustomLigthPanelGdp::keyPressEvent(e);
  }
  e->accept();
}

void TControlPanel::keyReleaseEvent(QKeyEvent* e) {
  if (!hovered_ || !HostControl) return TCustomLigthPanelGdp::keyReleaseEvent(e);
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: HostControl->Activate(); break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The system also sends releases between its key repeats; they are skipped so that only the
      // real release ends the repeat.
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StopAutoRepeat(HostControl);
      break;
    default: return TCustomLigthPanelGdp::keyReleaseEvent(e);
  }
  e->accept();
}

void TControlPanel::wheelEvent(QWheelEvent* e) {
  if (!hovered_ || !HostControl) return e->ignore();
  // Rolling up gives a positive delta and steps towards the first item: 120 gives Step(-1), -120
  // gives Step(+1). An event makes one step whatever its size, and a purely sideways one makes
  // none.
  const int delta = e->angleDelta().y();
  if (delta != 0) HostControl->Step(delta < 0 ? +1 : -1);
  e->accept();
}

void TControlPanel::mousePressEvent(QMouseEvent* e) {
  TCustomLigthPanelGdp::mousePressEvent(e);
  if (HostControl && e->button() == Qt::LeftButton) HostControl->BodyClicked();
}

// Qt sends a double click in place of the second press, so it is passed on too and a fast second
// click still counts.
void TControlPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  TCustomLigthPanelGdp::mouseDoubleClickEvent(e);
  if (HostControl && e->button() == Qt::LeftButton) HostControl->BodyClicked();
}

// ---- TControlEdit

void TControlEdit::keyPressEvent(QKeyEvent* e) {
  // Both keys are accepted even without a callback, so they do not travel on to the body panel
  // beneath.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (OnCommit) OnCommit();
  } else if (e->key() == Qt::Key_Escape) {
    if (OnAbandon) OnAbandon();
  } else {
    return QLineEdit::keyPressEvent(e);
  }
  e->accept();
}

void TControlEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  if (OnCommit) OnCommit();
}

// ---- TGDIPUpDoButton

TGDIPUpDoButton::TGDIPUpDoButton(QWidget* parent) : TRoundRectButton(parent) {
  SetBorderWidth(1);
  CaptionHAlign = haLeft;
  setFocusPolicy(Qt::StrongFocus);
}

void TGDIPUpDoButton::enterEvent(QEnterEvent* e) {
  TRoundRectButton::enterEvent(e);
  hovered_ = true;
  if (!(HostControl && dynamic_cast<TCustomGpCombobox*>(HostControl) && HostControl->ListOpen()))
    setFocus(Qt::MouseFocusReason);
}

void TGDIPUpDoButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  TRoundRectButton::leaveEvent(e);
}

void TGDIPUpDoButton::mousePressEvent(QMouseEvent* e) {
  TRoundRectButton::mousePressEvent(e);
  // The parent gets the press if it claims its own buttons; otherwise the host does, and the
  // parent again if there is no host. An item button sits in the drop panel, which is no such
  // control, so its press reaches the combo through HostControl.
  auto* owner = dynamic_cast<TCustomControlForMe*>(parentWidget());
  TCustomControlForMe* target = owner && owner->TakesOwnButtonPresses() ? owner : (HostControl ? HostControl : owner);
  // Tag 11 steps up by one and tag 22 down by one. The step is made at once and the repeat is
  // armed afterwards, before ButtonPressed is told.
  if (e->button() == Qt::LeftButton && HostControl && HostControl->AutoRepeats() && (Tag == 11 || Tag == 22)) {
    const int dir = Tag == 11 ? +1 : -1;
    HostControl->Step(dir);
    StartAutoRepeat(HostControl, dir);
  }
  if (target) target->ButtonPressed(*this);
}

void TGDIPUpDoButton::mouseReleaseEvent(QMouseEvent* e) {
  TRoundRectButton::mouseReleaseEvent(e);
  // Qt sends the release to the pressed button even if the pointer has moved off it, so the repeat
  // ends there as well.
  if (e->button() == Qt::LeftButton && HostControl && HostControl->AutoRepeats()) StopAutoRepeat(HostControl);
}

void TGDIPUpDoButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TGDIPUpDoButton::keyPressEvent(QKeyEvent* e) {
  if (hovered_ && HostControl && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    HostControl->Activate();
    e->accept();
    return;
  }
  TRoundRectButton::keyPressEvent(e);
}

void TGDIPUpDoButton::wheelEvent(QWheelEvent* e) {
  // Only hosts that auto-repeat take the wheel on their buttons; otherwise the event is ignored
  // and goes on to the parent.
  if (hovered_ && HostControl && HostControl->AutoRepeats() && e->angleDelta().y() != 0) {
    HostControl->Step(e->angleDelta().y() < 0 ? +1 : -1);
    e->accept();
    return;
  }
  e->ignore();
}

// ---- TCGPStringList

int TCGPStringList::Add(const QString& s) {
  lines_.append(s);
  const int index = Count() - 1;
  if (OnAdd) OnAdd(index, s);
  return index;
}

void TCGPStringList::Set(int index, const QString& s) {
  // An index out of range changes nothing and calls nothing.
  if (index < 0 || index >= Count()) return;
  lines_[index] = s;
  if (OnChange) OnChange();
}

void TCGPStringList::Clear() {
  lines_.clear();
  if (OnChange) OnChange();
}

// Notifies even if the lines are the same; the combo filters that out by its key in SetItems.
void TCGPStringList::Assign(const QStringList& lines) {
  lines_ = lines;
  if (OnChange) OnChange();
}

// ---- Shared by the inputs

QPoint CaptionOrigin(const QRect& control, TCaptionPosition position, int width, int height) {
  // For a control at (100, 50) of 250 x 40 and a caption of 60 x 20: left gives (40, 60), top
  // (100, 30), right (350, 60), bottom (100, 90). The right edge is left + width because
  // QRect::right() is one less.
  const QRect& g = control;
  switch (position) {
    case pocatLeft: return QPoint(g.left() - width, g.top() + R((g.height() - height) * 0.5));
    case pocatTop: return QPoint(g.left(), g.top() - height);
    case pocatRight: return QPoint(g.left() + g.width(), g.top() + R((g.height() - height) * 0.5));
    case pocatBottom: return QPoint(g.left(), g.top() + g.height());
  }
  return {};
}

void StyleCaptionPanel(TInFlatePanelGDIP& panel, ARGB colour1, ARGB colour2, ARGB textColour) {
  // There are five stops, 0 to 4, and only the inner three are moved. The alpha falls from 150 to
  // 20 towards the middle and rises to 60 at the last stop; stop 0 keeps colour1's own alpha.
  panel.SetBlendPosition(1, 0.2f);
  panel.SetBlendPosition(2, 0.4f);
  panel.SetBlendPosition(3, 0.85f);
  panel.Colors.SetColorQuiet(0, colour1);
  panel.Colors.SetColorQuiet(1, SetAlpha(colour1, 150));
  panel.Colors.SetColorQuiet(2, SetAlpha(colour1, 20));
  panel.Colors.SetColorQuiet(3, SetAlpha(colour2, 20));
  panel.Colors.SetColorQuiet(4, SetAlpha(colour2, 60));
  panel.SetDefaultTextColor(textColour);
  panel.MultiGrad = true;
  panel.TypeGradiant = ttgr_Center;
  panel.FocusscaleX = 0.9f;
  panel.AlphaLight = 0;
  panel.SetRadius(10);
}

void SetFaceColours(TRoundRectButton& button, ARGB colour1, ARGB colour2, ARGB up1, ARGB up2) {
  button.SetColor1(colour1);
  button.SetColor2(colour2);
  button.SetColorUp1(up1);
  button.SetColorUp2(up2);
}

}  // namespace vocaris
