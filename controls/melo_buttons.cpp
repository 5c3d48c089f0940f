/*
 * Implements the buttons of an exercise window, which report clicks as WM_EXERCISEBUTTON commands
 * to the form recorded in g_exerciseForm. For the TMelo_Bouton family a release runs through
 * mouseReleaseEvent and MouseUp to the subclass's Clicked, which sends a command number and
 * changes caption, hint and state. The metronome and erase buttons are plain widgets that talk to
 * their own TargetHandle and are driven by messages sent back to them. TrainingBusy is shared: the
 * training button sets it while running, and the command button then ignores clicks.
 */
#include "controls/melo_buttons.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "controls/control_pictures.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;
// The form given to the button constructed last; sizes and commands go by it, not by each button's
// parent. A destroyed form reads as null, and the client sizes are then 0.
QPointer<QWidget> g_exerciseForm;
}  // namespace

bool TrainingBusy = false;

QWidget* CurrentExerciseForm() { return g_exerciseForm.data(); }

// A screen 1920 wide gives 113 * 0.17, that is 19. Widths below 400 or above 4000 keep the first
// factor and give 12.
int ExerciseButtonFontHeight(int screenWidth) {
  double k = 0.109;
  if (screenWidth >= 400 && screenWidth <= 700) k = 0.12;
  else if (screenWidth >= 701 && screenWidth <= 1500) k = 0.159;
  else if (screenWidth >= 1501 && screenWidth <= 2020) k = 0.17;
  else if (screenWidth >= 2021 && screenWidth <= 4000) k = 0.22;
  return R(113 * k);
}

QString ExitButtonHint() {
  // No message names what the buttons leave; the wording is the buttons' own.
  const QString what = InterfaceLanguage == 1 ? QStringLiteral("the exercise") : QStringLiteral("l'exercice");
  return GetMessageText(183) + QLatin1Char(' ') + what;
}

// ---- TMelo_Bouton

TMelo_Bouton::TMelo_Bouton(QWidget* form, int captionCount, int hintCount, bool screenSized)
    : TBouton(form), CaptionIds(captionCount + 1, 0), HintIds(hintCount + 1, 0), ScreenSized(screenSized) {
  // The id lists are one longer than the counts: index 0 stays unused, and captions and hints are
  // numbered from 1.
  g_exerciseForm = form;
  FontColor = clWhite;
  FontHeight = ExerciseButtonFontHeight(ScreenWidth());
  FontName = QStringLiteral("Arial");
  ApplyIntonLook(*this);
  ButtonColor1 = 0x2A2A2A;
}

QString TMelo_Bouton::GetText(uint32_t number) { return GetMessageText(number); }

int TMelo_Bouton::ClientWidth() const { return g_exerciseForm ? g_exerciseForm->width() : 0; }
int TMelo_Bouton::ClientHeight() const { return g_exerciseForm ? g_exerciseForm->height() : 0; }

// Sets the size and the top; x is kept for the subclass to choose. A 1400 x 850 form gives a 200 x
// 50 button at y 68 with bevel 3; below 90 pixels wide the bevel gets thinner. ScreenSized changes
// the size only, as the top is still taken from the form.
void TMelo_Bouton::SizeToForm() {
  const int w = ScreenSized ? ScreenWidth() / 7 : ClientWidth() / 7;
  const int h = ScreenSized ? ScreenHeight() / 17 : ClientHeight() / 17;
  resize(w, h);
  BevelWidth = std::min(w / 30, 3);
  move(x(), R(ClientHeight() * 0.08));
}

// Works from the form even when ScreenSized is set.
void TMelo_Bouton::SizeToFormSmall() {
  const int w = R(ClientWidth() / 7.0);
  // Never thinner than a line of its caption with a little air around it.
  resize(w, std::max(R(ClientHeight() / 33.0), 34));
  BevelWidth = std::min(R(w / 50.0), 3);
  move(x(), R(ClientHeight() * 0.047));
}

// A negative fraction leaves that coordinate as it is: (0.83, -1) on a form 1000 wide moves x to
// 830 and keeps y.
void TMelo_Bouton::PlaceAt(double leftFraction, double topFraction) {
  move(leftFraction >= 0 ? R(leftFraction * ClientWidth()) : x(),
       topFraction >= 0 ? R(topFraction * ClientHeight()) : y());
}

// Goes back to the first caption and hint, so a subclass with several states has to show its own
// again afterwards.
void TMelo_Bouton::ReloadTexts() {
  if (CaptionIds.size() > 1) ShowCaption(1);
  if (HintIds.size() > 1) ShowHint(HintIds[1]);
}

void TMelo_Bouton::ShowCaption(int index) {
  if (index <= 0 || index >= static_cast<int>(CaptionIds.size())) return;
  SetCaption(GetText(CaptionIds[index]));
}

// Ids are written by index into lists sized by the constructor, so neither list may be longer than
// the counts given there, and at least one caption is required.
void TMelo_Bouton::Init(std::initializer_list<uint32_t> captions, std::initializer_list<uint32_t> hints,
                        TColor colour, TColor colour1, bool visible, int tag) {
  int i = 1;
  for (uint32_t n : captions) CaptionIds[i++] = n;
  i = 1;
  for (uint32_t n : hints) HintIds[i++] = n;
  CaptionList.append(GetText(CaptionIds[1]));
  ButtonColor = colour;
  ButtonColor1 = colour1;
  setVisible(visible);
  if (HintIds.size() > 1) SetHint(GetText(HintIds[1]));
  SetShowHint(true);
  Tag = tag;
}

// The window's handler may destroy this button. A caller that touches members after sending has to
// hold a QPointer to itself and test it.
void TMelo_Bouton::SendCommand(WParam w, LParam l) {
  SendWindowMessage(HandleOf(CurrentExerciseForm()), WM_EXERCISEBUTTON, w, l);
}

void TMelo_Bouton::PostCommand(WParam w, LParam l) {
  PostWindowMessage(HandleOf(CurrentExerciseForm()), WM_EXERCISEBUTTON, w, l);
}

void TMelo_Bouton::mousePressEvent(QMouseEvent* e) {
  if (parentWidget()) parentWidget()->update();
  // Other buttons are accepted here, so the press neither reaches TBouton nor goes on to the
  // parent.
  if (e->button() == Qt::LeftButton) TBouton::mousePressEvent(e);
  else e->accept();
}

void TMelo_Bouton::MouseUp(Qt::MouseButton button, QPointF pos) { Clicked(button, pos); }

void TMelo_Bouton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    BevelInner = BevelOuter = bvLowered;
    repaint();
    TBouton::mouseReleaseEvent(e);
  } else {
    e->accept();
  }
  // Comes last because Clicked may end in the destruction of this button. It runs for every mouse
  // button; a subclass that wants only the left one has to test for it.
  MouseUp(e->button(), e->position());
}

void TMelo_Bouton::changeEvent(QEvent* e) {
  TBouton::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) ReloadTexts();
}

// ---- exit and return

TExit_Button::TExit_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 1, 1, screenSized) {
  SizeToForm();
  Init({84}, {183}, 0xAF4701, kButtonLowColour, true, 2);
  // Init has set the bare text of message 183; the full hint replaces it, as it must again after
  // each ReloadTexts.
  SetHint(ExitButtonHint());
}

void TExit_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.83, -1);
  MouseActionFontSize = FontSize();
}

void TExit_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.83, -1);
  MouseActionFontSize = FontSize();
}

void TExit_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  SetHint(ExitButtonHint());
}

void TExit_Button::Clicked(Qt::MouseButton button, QPointF) {
  // Posted: the window may close itself, and this button with it.
  if (button == Qt::LeftButton) PostCommand(2, 0);
}

TBack_Button::TBack_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 1, 1, screenSized) {
  SizeToForm();
  Init({95}, {183}, 0x800000, 0x2A2A2A, true, 13);
  SetHint(ExitButtonHint());
}

void TBack_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.83, -1);
  MouseActionFontSize = FontSize();
}

void TBack_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.83, -1);
}

void TBack_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  SetHint(ExitButtonHint());
}

void TBack_Button::Clicked(Qt::MouseButton button, QPointF) {
  if (button != Qt::LeftButton) return;
  // Sent rather than posted, so the button may be gone when the call returns.
  QPointer<TBack_Button> self(this);
  SendCommand(13, 0);
  if (self) MouseActionFontSize = FontSize();
}

// ---- command

TCommand_Button::TCommand_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 6, 5, screenSized) {
  SizeToForm();
  Init({181, 182, 74, 256, 814, 816}, {188, 647, 646, 648, 815}, 0x747700, kButtonLowColour, false, 1);
  FontName = QStringLiteral("Arial");
  State = 0;
  // The flag belongs to the process: left set by an earlier training, it would make this new
  // button deaf to clicks.
  TrainingBusy = false;
}

void TCommand_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.68, -1);
  MouseActionFontSize = FontSize();
}

void TCommand_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.68, -1);
  MouseActionFontSize = FontSize();
}

// Shows the caption and hint of number n without touching State, so the next click still acts on
// the old state.
void TCommand_Button::ShowState(int n) {
  static const uint32_t hints[] = {0, 188, 647, 646, 648};
  if (n < 1 || n > 4) return;
  ShowCaption(n);
  ShowHint(hints[n]);
}

// Captions run one ahead of the states: state 0 shows caption 1. States 3 and 4 share caption 4,
// and 6 shows caption 5. Any other value is stored but leaves the texts alone.
void TCommand_Button::SetState(uint8_t state) {
  State = state;
  switch (state) {
    case 0: ShowCaption(1), ShowHint(188); break;
    case 1: ShowCaption(2), ShowHint(647); break;
    case 2: ShowCaption(3), ShowHint(646); break;
    case 3:
    case 4: ShowCaption(4), ShowHint(648); break;
    case 6: ShowCaption(5), ShowHint(815); break;
    default: break;
  }
}

// Takes effect the next time the caption is shown. Captions 5 and 6 cannot be replaced.
void TCommand_Button::SetStateCaption(int n, uint32_t number) {
  if (n >= 1 && n <= 4) CaptionIds[n] = number;
}

void TCommand_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  // The base class has just put back caption 1; this returns to the texts of the current state.
  SetState(State);
}

void TCommand_Button::Press() {
  if (isHidden()) return;
  // The point (1, 1) lies in the left part of the button, so this sends the plain command without
  // the 15 and 16 around it.
  MouseUp(Qt::LeftButton, QPointF(1, 1));
}

void TCommand_Button::Clicked(Qt::MouseButton, QPointF pos) {
  if (TrainingBusy) return;
  QPointer<TCommand_Button> self(this);
  // Kept because the commands carry the state at the click, while the window may change State as
  // it handles them.
  const uint8_t before = State;
  const int w = width();
  const int a = R(w * 0.6);
  // The right-hand 40 % of the button also carries a value from 100 to 400. On a button 200 wide a
  // is 120, and a click at x 160 sends 40 * 300 / 80 + 100 = 250. Command 15 brings the value
  // before the button's own command, and 16 follows it.
  if (pos.x() > a && w > a) {
    SendCommand(15, R((pos.x() - a) * 300 / (w - a)) + 100);
    if (!self) return;
    SendCommand(static_cast<WParam>(Tag), before);
    if (!self) return;
    SendCommand(16, 0);
  } else {
    SendCommand(static_cast<WParam>(Tag), before);
  }
  if (!self) return;
  // Reads State afresh, so a state set by the window during the command is the starting point: 3
  // becomes 1, and 0, 1, 2, 4 and 6 become 3.
  switch (State) {
    case 0: case 1: case 2: case 4: case 6:
      ShowCaption(4), ShowHint(648), State = 3;
      break;
    case 3:
      ShowCaption(2), ShowHint(647), State = 1;
      break;
    default:
      break;
  }
}

// ---- solution

TSolution_Button::TSolution_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 1, 1, screenSized) {
  SizeToForm();
  Init({304}, {78}, 0x006A00, kButtonLowColour, false, 3);
  State = 0;
}

void TSolution_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.38, 0.016);
  MouseActionFontSize = FontSize();
}

void TSolution_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.38, 0.016);
  MouseActionFontSize = FontSize();
}

// State 1 marks the caption as the window's text, which protects it from ReloadTexts until
// ResetLook.
void TSolution_Button::ShowAnswer(const QString& caption, const QString& hint) {
  SetCaption(caption);
  answerHint_ = hint;
  SetHint(hint);
  ButtonColor = clYellow;
  FontColor = clNavy;
  State = 1;
  update();
}

void TSolution_Button::ResetLook() {
  ShowCaption(1);
  ShowHint(78);
  ButtonColor = clGreen;
  FontColor = clWhite;
  State = 0;
  update();
}

void TSolution_Button::ReloadTexts() {
  // An answer on show is the window's text: it stays.
  if (State == 1) return;
  TMelo_Bouton::ReloadTexts();
}

void TSolution_Button::Clicked(Qt::MouseButton, QPointF) { SendCommand(3, 0); }

// ---- suspend

TSuspend_Button::TSuspend_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 2, 2, screenSized) {
  SizeToForm();
  Init({257, 258}, {644, 645}, 0xFF0000, kButtonLowColour, false, 4);
  // Remembered because the button turns black while State is 1 and has to find its way back.
  NormalColor = 0xFF0000;
  FontColor = clWhite;
  State = 0;
}

void TSuspend_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.68, 0.016);
  // Replaces the bevel the base class has just set, so it has to follow that call.
  BevelWidth = width() / 50;
  MouseActionFontSize = FontSize();
}

void TSuspend_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.68, 0.016);
  BevelWidth = R(width() / 50.0);
  MouseActionFontSize = FontSize();
}

// Back to the first state whatever the current one, and hidden; the owner has to show the button
// again.
void TSuspend_Button::Reset() {
  State = 0;
  ShowCaption(1);
  Tag = 4;
  ButtonColor = NormalColor;
  hide();
}

void TSuspend_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  if (State == 1) ShowCaption(2), ShowHint(645);
  else ShowCaption(1), ShowHint(644);
}

// The command goes out before the switch, so Tag always names the coming action: the first click
// sends 4, the next 5, then 4 again.
void TSuspend_Button::Clicked(Qt::MouseButton, QPointF) {
  QPointer<TSuspend_Button> self(this);
  SendCommand(static_cast<WParam>(Tag), 0);
  if (!self) return;
  if (State == 0) {
    ShowCaption(2), ShowHint(645);
    Tag = 5, State = 1, ButtonColor = clBlack;
  } else {
    ShowCaption(1), ShowHint(644);
    Tag = 4, State = 0, ButtonColor = NormalColor;
  }
  update();
}

// ---- play test and next

TPlayTest_Button::TPlayTest_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 1, 1, screenSized) {
  SizeToForm();
  Init({75}, {76}, 0x800000, 0x2A2A2A, false, 14);
}

void TPlayTest_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.53, 0.016);
  MouseActionFontSize = FontSize();
}

void TPlayTest_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.53, 0.016);
  MouseActionFontSize = FontSize();
}

void TPlayTest_Button::Clicked(Qt::MouseButton, QPointF) { SendCommand(14, 0); }

TNext_Button::TNext_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 1, 1, screenSized) {
  SizeToForm();
  Init({74}, {646}, 0x800080, kButtonLowColour, false, 6);
}

// The same place as TPlayTest_Button, so on one form the two would cover each other if both were
// visible.
void TNext_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.53, 0.016);
  MouseActionFontSize = FontSize();
}

void TNext_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.53, 0.016);
  MouseActionFontSize = FontSize();
}

void TNext_Button::Clicked(Qt::MouseButton, QPointF) { SendCommand(6, 0); }

// ---- correction, sung and MIDI reading

TPreCorrection_Button::TPreCorrection_Button(QWidget* form, int captionCount, int hintCount, bool screenSized)
    : TMelo_Bouton(form, captionCount, hintCount, screenSized) {
  // Done here so that the derived constructors only have to call Init.
  TPreCorrection_Button::SizeToForm();
  move(x(), R(0.016 * ClientHeight()));
}

void TPreCorrection_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.53, -1);
  MouseActionFontSize = FontSize();
}

void TPreCorrection_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.53, -1);
  MouseActionFontSize = FontSize();
}

TCorrection_Button::TCorrection_Button(QWidget* form, bool screenSized)
    : TPreCorrection_Button(form, 1, 1, screenSized) {
  Init({265}, {79}, 0x0000D0, kButtonLowColour, true, 8);
}

void TCorrection_Button::Clicked(Qt::MouseButton, QPointF) { SendCommand(8, 0); }

TReading_Button::TReading_Button(QWidget* form, uint32_t caption, bool screenSized)
    : TPreCorrection_Button(form, 2, 1, screenSized) {
  Init({caption, 256}, {817}, 0x0000D0, kButtonLowColour, true, 9);
  State = 0;
}

void TReading_Button::ShowIdle() {
  ShowCaption(1);
  Tag = 10;
  State = 0;
  update();
}

// Lets the window set the look without a command being sent. Modes other than 1 and 2 change
// nothing and only repaint.
void TReading_Button::ShowMode(int mode) {
  if (mode == 1) {
    ShowCaption(1);
    Tag = 10, State = 0;
  } else if (mode == 2) {
    ShowCaption(2);
    Tag = 9, State = 1;
  }
  update();
}

void TReading_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  // A reading under way keeps its "Stop".
  if (State == 1) ShowCaption(2);
}

// Unlike the suspend button, this one switches first and sends the new Tag: the first click sends
// 9, the second 10. Nothing is touched after the send, so no QPointer is needed.
void TReading_Button::Clicked(Qt::MouseButton, QPointF) {
  if (State == 0) {
    ShowCaption(2);
    Tag = 9, State = 1;
  } else {
    ShowCaption(1);
    Tag = 10, State = 0;
  }
  SendCommand(static_cast<WParam>(Tag), 0);
}

// ---- training

TTraining_Button::TTraining_Button(QWidget* form, bool screenSized) : TMelo_Bouton(form, 3, 1, screenSized) {
  SizeToForm();
  Init({454, 256, 457}, {456}, 0x0000D0, 0x2A2A2A, false, 9);
}

void TTraining_Button::SizeToForm() {
  TMelo_Bouton::SizeToForm();
  PlaceAt(0.68, -1);
  MouseActionFontSize = FontSize();
}

void TTraining_Button::SizeToFormSmall() {
  TMelo_Bouton::SizeToFormSmall();
  PlaceAt(0.68, -1);
  MouseActionFontSize = FontSize();
}

void TTraining_Button::ReloadTexts() {
  TMelo_Bouton::ReloadTexts();
  // The caption of the state the button is in: "Prêt..." armed, "Stop" running.
  if (State == 1) ShowCaption(3);
  else if (State == 3) ShowCaption(2);
}

// State 3 raises TrainingBusy and state 0 lowers it; state 1 leaves it as it was. Captions do not
// follow the state numbers: 0, 1 and 3 show captions 1, 3 and 2. Other values are stored without a
// visible change.
void TTraining_Button::SetState(uint8_t state) {
  switch (state) {
    case 0: ShowCaption(1), TrainingBusy = false, SubState = 1; break;
    case 1: ShowCaption(3), SubState = 3; break;
    case 3: ShowCaption(2), TrainingBusy = true, SubState = 2; break;
    default: break;
  }
  State = state;
}

// Key 9 acts as a right click and 13 as a left one, which makes a difference in state 1 only:
// there 9 sends command 12 and 13 sends Tag. A hidden button ignores both.
void TTraining_Button::PressKey(int key) {
  if (isHidden()) return;
  if (key == 9) MouseUp(Qt::RightButton, QPointF(1, 1));
  else if (key == 13) MouseUp(Qt::LeftButton, QPointF(1, 1));
}

// Each case changes the state before sending, so the window's handler sees the new one and the
// button may be destroyed by it.
void TTraining_Button::Clicked(Qt::MouseButton button, QPointF) {
  switch (State) {
    case 0:
      ShowCaption(3), SubState = 3, State = 1;
      SendCommand(static_cast<WParam>(Tag), 0);
      break;
    case 1:
      // State stays 1 here; the window moves it on through SetState.
      SendCommand(button == Qt::RightButton ? 12 : static_cast<WParam>(Tag), 0);
      break;
    case 3:
      // TrainingBusy falls before the command goes out, so the command button already works again
      // while the window handles it.
      ShowCaption(1), SubState = 1, State = 0, TrainingBusy = false;
      SendCommand(static_cast<WParam>(Tag), 0);
      break;
    default:
      SendCommand(static_cast<WParam>(Tag), 0);
      break;
  }
}

// ---- metronome

namespace {
// Frames are 60 pixels square and lie side by side: frame 2 starts at x 120. A missing picture
// draws nothing.
void DrawFrameOf(QPainter& g, const QImage& strip, int frame, const QRect& target) {
  if (strip.isNull()) return;
  g.setRenderHint(QPainter::SmoothPixmapTransform);
  g.drawImage(target, strip, QRect(frame * 60, 0, 60, 60));
}
}  // namespace

TTicTac_Button::TTicTac_Button(QWidget* form) : QWidget(form) {
  g_exerciseForm = form;
  bitmap_ = ControlPicture(QStringLiteral("TICTAC"));
  setCursor(Qt::PointingHandCursor);
  flashEnd_ = new QTimer(this);
  flashEnd_->setSingleShot(true);
  flashEnd_->setInterval(kFlashMs);
  QObject::connect(flashEnd_, &QTimer::timeout, this, [this] {
    flashing_ = false;
    update();
  });
  // Registration gives the widget a handle, through which WM_TICTAC messages reach HandleMessage.
  RegisterWindow(this);
}

// Restarting the timer lets each beat glow for its full time; beats that come faster than kFlashMs
// leave the face lit and only change the number.
void TTicTac_Button::Flash(LParam beat) {
  beat_ = static_cast<int>(beat);
  flashing_ = true;
  ++flashes_;
  flashEnd_->start();
  update();
}

void TTicTac_Button::PlaceOnForm() {
  const int ch = g_exerciseForm ? g_exerciseForm->height() : height();
  // A square of a ninth of the form's height: 900 gives 100 x 100, at y 72. Without a form the
  // button's own height is used.
  resize(ch / 9, ch / 9);
  move(x(), R(ch * 0.08));
}

void TTicTac_Button::DrawIdle() {
  shown_ = 0;
  update();
}

void TTicTac_Button::DrawTick() {
  shown_ = 1;
  update();
}

void TTicTac_Button::paintEvent(QPaintEvent*) {
  QPainter g(this);
  // The 60-pixel frame is drawn to the button's size.
  DrawFrameOf(g, bitmap_, Running || shown_ != 0 ? shown_ : 0, rect());
  if (!(Running && flashing_)) return;
  // The beat: the face lit, the pendulum seen through, the number on top.
  const bool first = beat_ == 1;
  const QColor lit = first ? QColor(225, 40, 20) : QColor(255, 196, 0);
  g.setRenderHint(QPainter::Antialiasing);
  g.fillRect(rect(), QColor(lit.red(), lit.green(), lit.blue(), 205));
  const int edge = std::max(2, width() / 15);
  g.setPen(QPen(first ? QColor(120, 0, 0) : QColor(150, 90, 0), edge));
  g.setBrush(Qt::NoBrush);
  // The pen straddles the line it draws, so the frame is moved in by half its width: 90 pixels
  // wide gives an edge of 6 and an inset of 3.
  g.drawRect(QRectF(rect()).adjusted(edge / 2.0, edge / 2.0, -edge / 2.0, -edge / 2.0));
  // A beat of 0 or less lights the face without a number.
  if (beat_ <= 0) return;
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(std::max(10, height() * 2 / 3));
  g.setFont(f);
  g.setPen(first ? Qt::white : Qt::black);
  g.drawText(rect(), Qt::AlignCenter, QString::number(beat_));
}

// A click only asks, with 10 to start and 11 to stop. Running changes when the answer arrives in
// HandleMessage, so a refused start leaves the button stopped.
void TTicTac_Button::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (!Running) {
    DrawTick();
    Frame = 1;
    SendWindowMessage(TargetHandle, WM_TICTAC, 10, 0);
  } else {
    SendWindowMessage(TargetHandle, WM_TICTAC, 11, 0);
  }
}

// w 1 starts, 2 stops and 0 is a beat, with the beat's number in l. Beats that arrive while
// stopped are ignored, so a late one cannot light the button again.
MsgResult TTicTac_Button::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (msg != WM_TICTAC) return 0;
  if (w == 1) {
    Running = true;
    // The start is a beat of its own: the pendulum leaves its rest at once.
    shown_ = 1;
    Frame = 1;
    Flash(l);
  } else if (w == 2) {
    Running = false;
    flashing_ = false;
    flashEnd_->stop();
    beat_ = 0;
    DrawIdle();
  } else if (w == 0 && Running) {
    // Swings between pictures 1 and 2. The start leaves Frame at 1, so the first beat after it
    // shows picture 2 and the next picture 1.
    shown_ = Frame == 0 ? 1 : 2;
    Frame = Frame == 0 ? 1 : 0;
    Flash(l);
  }
  return 0;
}

// ---- erase

TErase_Button::TErase_Button(QWidget* form) : QWidget(form) {
  g_exerciseForm = form;
  bitmap_ = ControlPicture(QStringLiteral("ERASE"));
  // A disabled widget gets no mouse events, so clicks count only after the window has armed the
  // button with message value 0.
  setEnabled(false);
  setCursor(Qt::PointingHandCursor);
  RegisterWindow(this);
}

void TErase_Button::PlaceOnForm() {
  const int ch = g_exerciseForm ? g_exerciseForm->height() : height();
  resize(ch / 9, ch / 9);
  move(x(), R(ch * 0.08));
}

void TErase_Button::SetLanguage(int language) {
  bitmap_ = ControlPicture(language == 1 ? QStringLiteral("ERASE_ENG") : QStringLiteral("ERASE"));
  update();
}

void TErase_Button::DrawFrame(int frame) {
  shown_ = frame ? 1 : 0;
  update();
}

void TErase_Button::paintEvent(QPaintEvent*) {
  QPainter g(this);
  DrawFrameOf(g, bitmap_, shown_, rect());
}

// A click on the armed button sends 20 with Value and disarms it; it then stays disabled until the
// window arms it again. A click on an enabled but unarmed button only arms it and sends nothing.
void TErase_Button::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (!Armed) {
    DrawFrame(1);
    Armed = true;
    setEnabled(true);
  } else {
    DrawFrame(0);
    Armed = false;
    SendWindowMessage(TargetHandle, WM_ERASEBUTTON, 20, Value);
    setEnabled(false);
  }
}

// w 0 arms and 1 disarms, each setting flag, enabling and picture together; other values only
// repaint.
MsgResult TErase_Button::HandleMessage(uint32_t msg, WParam w, LParam) {
  if (msg != WM_ERASEBUTTON) return 0;
  if (w == 0) {
    Armed = true;
    setEnabled(true);
    shown_ = 1;
  } else if (w == 1) {
    Armed = false;
    setEnabled(false);
    shown_ = 0;
  }
  update();
  return 0;
}

void TErase_Button::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SetLanguage(InterfaceLanguage);
}

}  // namespace vocaris
