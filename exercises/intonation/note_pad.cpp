/*
 * Shows a row of eight note-name cells above a line of text, and turns mouse, answer-key and MIDI
 * input into MsgStaffClick2 messages for the exercise window. Mouse and key input pass through
 * Press, which finds the cell, and SendPadAnswer, which drops repeats; MIDI input goes straight
 * from OnMidi to the exercise window. MsgPadState sets the line's text and whether a click on it
 * sends cell 9 or 10. The MIDI inputs are opened at construction and are closed for a while when a
 * key release is handled.
 */
#include "exercises/intonation/note_pad.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "exercises/intonation/justavo_rules.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/midi_in.h"
#include "platform/window_messages.h"
#include "sound/midi_input.h"

namespace vocaris {

namespace {

// Windows colour values ($02bbggrr) of the cells; the eighth is the first.
constexpr uint32_t kPadCellColours[8] = {0x8888FF, 0x00BFFF, 0x00FFFF, 0x59EA02,
                                         0xBDE000, 0xFF8888, 0xFA88FD, 0x8888FF};

// Red is the lowest byte: 0x00BFFF becomes red 255, green 191, blue 0.
QColor PadColour(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

TForm_Lecture* TForm_Lecture::CreateWithWidth(QWidget* owner, WindowHandle exerciseWindow, int width) {
  return new TForm_Lecture(owner, exerciseWindow, width);
}

TForm_Lecture::TForm_Lecture(QWidget* owner, WindowHandle exerciseWindow, int width)
    : QWidget(owner), exercise_(exerciseWindow), givenWidth_(width) {
  hide();
  handle_ = RegisterWindow(this);
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 0x60, 0x60));  // a deep teal: its aqua line reads at 4.5:1
  setPalette(pal);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setBold(true);
  f.setPixelSize(19);
  setFont(f);
  for (int i = 1; i <= 8; ++i) {
    auto* l = new QLabel(this);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    // The labels lie over the cells and would take the mouse there; the filter passes their events
    // on to the pad.
    l->installEventFilter(this);
    l->setMouseTracking(true);
    NameLabels[static_cast<size_t>(i)] = l;
  }
  Label1 = new QLabel(this);
  QFont lf = f;
  lf.setPixelSize(16);
  Label1->setFont(lf);
  Label1->setStyleSheet(QStringLiteral("QLabel { color: #00ffff; background: transparent; }"));
  Label1->setAlignment(Qt::AlignCenter);
  // Clicks on the line fall through to the pad, where CellAt turns them into 9 or 10.
  Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The texts must be set before PlacePad, which centres each name by its size.
  Relabel();
  PlacePad();
  // Comes after RegisterWindow, since the inputs are opened with handle_.
  PadAcquireMidiInputs();
}

TForm_Lecture::~TForm_Lecture() {
  Closing = true;
  PadReleaseMidiInputs();
  UnregisterWindow(handle_);
}

void TForm_Lecture::SetPadWidth(int width) {
  givenWidth_ = width;
  PlacePad();
}

void TForm_Lecture::PlacePad() {
  QWidget* owner = parentWidget();
  const int ownerWidth = owner ? owner->width() : 760;
  const int ownerHeight = owner ? owner->height() : 560;
  // Without a given width, the eight cells together take three quarters of the owner: 760 *
  // 0.09375 = 71.25, so 71 pixels each. A given 600 makes cells of 75.
  CellWidth = givenWidth_ > 0 ? static_cast<int>(Round(givenWidth_ / 8.0)) : static_cast<int>(Round(ownerWidth * 0.09375));
  CellWidth = std::max(CellWidth, 24);
  const int height = kCellHeight + 30;
  resize(8 * CellWidth, height);
  move(x(), ownerHeight - height - 10);
  for (int i = 1; i <= 8; ++i) PlaceName(i);
  Label1->setGeometry(0, kCellHeight, width(), height - kCellHeight);
  update();
}

int TForm_Lecture::CellAt(QPoint p) const {
  int cell;
  if (p.y() < kCellHeight) {
    // With cells of 75 pixels, x = 160 gives 160 / 75 + 1 = 3. Points beyond either end are
    // clamped to the nearest cell, and the eighth cell counts as the first because it bears the
    // same name.
    cell = std::clamp(p.x() / std::max(1, CellWidth) + 1, 1, 8);
    if (cell == 8) cell = 1;
  } else {
    cell = SolutionOffered ? 10 : 9;
  }
  return cell;
}

void TForm_Lecture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 8; ++i) {
    const QRect r(i * CellWidth, 0, CellWidth, kCellHeight - 1);
    p.setPen(QPen(QColor(0, 0x40, 0x40), 3));
    p.setBrush(PadColour(kPadCellColours[i]));
    p.drawRect(r.adjusted(1, 1, -1, -1));
  }
}

void TForm_Lecture::PlaceName(int cell) {
  QLabel* l = NameLabels[static_cast<size_t>(cell)];
  l->adjustSize();
  l->move((cell - 1) * CellWidth + (CellWidth - l->width()) / 2, (kCellHeight - l->height()) / 2);
}

void TForm_Lecture::Highlight(int cell) {
  // Staying on the same cell costs no restyling. Since CellAt turns 8 into 1, pointing at the
  // eighth cell lights the first name.
  if (cell < 1 || cell > 8 || cell == highlighted_) return;
  if (highlighted_ >= 1 && highlighted_ <= 8) {
    NameLabels[static_cast<size_t>(highlighted_)]->setStyleSheet(
        QStringLiteral("QLabel { color: black; background: transparent; }"));
    PlaceName(highlighted_);
  }
  highlighted_ = cell;
  // The chosen name in white on a dark red plate: red letters on the pads'
  // pinks and blues read at 2:1 at best.
  NameLabels[static_cast<size_t>(cell)]->setStyleSheet(
      QStringLiteral("QLabel { color: white; background: #b00000; border-radius: 3px; padding: 0 3px; }"));
  // The plate's padding changes the label's size, so the name is centred again.
  PlaceName(cell);
}

void TForm_Lecture::mouseMoveEvent(QMouseEvent* e) {
  const int cell = CellAt(e->position().toPoint());
  // Over the line below the cells, the last name stays lit.
  if (cell <= 8) Highlight(cell);
}

void TForm_Lecture::mousePressEvent(QMouseEvent* e) {
  const int button = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
  Press(button, e->position().toPoint());
}

bool TForm_Lecture::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && label != Label1 && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
    auto* me = static_cast<QMouseEvent*>(event);
    // The event's position is relative to the label, while CellAt expects pad coordinates.
    const QPoint at = label->mapTo(this, me->position().toPoint());
    if (event->type() == QEvent::MouseMove) {
      Highlight(CellAt(at));
    } else {
      const int button = me->button() == Qt::LeftButton ? 0 : me->button() == Qt::RightButton ? 1 : 2;
      Press(button, at);
    }
    // Ends the event here, so one press is not handled a second time by the pad.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_Lecture::Press(int button, QPoint at) {
  const int cell = CellAt(at);
  SendPadAnswer(button == 2 ? 5 : 3, cell, button == 1);
}

void TForm_Lecture::SendPadAnswer(int kind, int cell, bool rightButton) {
  if (Label1->text().isEmpty()) return;
  if (rightButton) {
    // The right button asks for the next question.
    lastSent_ = 0;
    SendWindowMessage(exercise_, MsgStaffClick2, 0, StaffClick2LParam(3, 9));
    return;
  }
  // A name is not sent twice running: 3, 3 sends one message, while 3, 5, 3 sends three. Cells 9
  // and 10 are sent each time.
  if (cell > 7 || cell != lastSent_) {
    lastSent_ = cell;
    SendWindowMessage(exercise_, MsgStaffClick2, 0, StaffClick2LParam(kind, cell));
  }
}

void TForm_Lecture::DoWait(int ms) { WaitOrSleep(Wait, ms); }

void TForm_Lecture::KeyAnswer(uint16_t key) {
  const int ms = AnswerKeyPauseMs(key);
  // A negative pause marks a key that does not answer.
  if (ms < 0) return;
  const QPoint at = PointerPos ? PointerPos() : mapFromGlobal(QCursor::pos());
  Press(0, at);
  // On the line the press is already the whole request. On a cell, the second press below asks for
  // the next question after the pause.
  if (Closing || at.y() >= kCellHeight) return;
  DoWait(ms);
  if (!Closing) Press(1, at);
}

void TForm_Lecture::OnMidi(uint32_t message) {
  // The second byte is the note number: 0x00403C90 holds 0x3C, note 60. Number 0 is dropped.
  if (((message >> 8) & 0x7F) == 0) return;
  const std::optional<TMidiKeyAnswer> a = MidiKeyToStaffClick2(jaPadReading, message);
  if (!a) return;
  if ((a->lParam >> 16) == 0) {
    // A release: the next question, after a pause when the answer was right.
    PadReleaseMidiInputs();
    // The inputs stay closed through the pause and the send, so keys played meanwhile start no
    // further answer.
    if (!LastAnswerWrong) DoWait(PauseMs);
    SendWindowMessage(exercise_, MsgStaffClick2, a->wParam, a->lParam);
    if (!Closing) PadAcquireMidiInputs();
    return;
  }
  SendWindowMessage(exercise_, MsgStaffClick2, a->wParam, a->lParam);
}

void TForm_Lecture::Relabel() {
  for (int i = 1; i <= 8; ++i)
    NameLabels[static_cast<size_t>(i)]->setText(GetMessageText(i == 8 ? 871 : 870 + static_cast<uint32_t>(i)));
  // State and step are kept in fields so that the line can be rebuilt at any time. State 5 puts a
  // note name before text 74.
  switch (lineState_) {
    case 0:
    case 4: Label1->setText(GetMessageText(74)); break;
    case 1:
    case 3: Label1->setText(GetMessageText(78)); break;
    case 5:
      Label1->setText(GetMessageText(303) + StepLetterName(lineStep_) + QStringLiteral(" ... ") + GetMessageText(74));
      break;
    default: break;
  }
}

void TForm_Lecture::PadReleaseMidiInputs() { CloseMidiInputs(inputs_); }

void TForm_Lecture::PadAcquireMidiInputs() {
  // Inputs already open are kept, so a second call opens nothing twice.
  if (!inputs_.empty() || Closing) return;
  inputs_ = OpenAllMidiInputs(handle_);
}

MsgResult TForm_Lecture::HandleMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case MsgMidiInput:
      if (w == 0) OnMidi(static_cast<uint32_t>(l));
      return 0;
    case MsgPadState:
      if (w > 5 || w == 2) return 0;
      // States 3 and 4 change only the text; what a click on the line sends stays as it was.
      if (w == 0 || w == 5) SolutionOffered = false;
      if (w == 1) SolutionOffered = true;
      lineState_ = static_cast<int>(w);
      lineStep_ = static_cast<int>(l);
      Relabel();
      return 0;
    default: return 0;
  }
}

}  // namespace vocaris
