// The intonation window: its panel and command buttons, its creation and
// layout, the messages it answers, its MIDI output, its closing and its
// activation. Its menus, activities, questions, answer input and settings
// have files of their own (justavo_menus.cpp, justavo_activities.cpp,
// justavo_questions.cpp, justavo_input.cpp, justavo_window_settings.cpp).
#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "controls/melo_buttons.h"
#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/frame/exercise_look.h"
#include "exercises/intonation/justavo_window_parts.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/scale_dialog.h"
#include "foundation/dial_vocar.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/main_window.h"
#include "sound/dx_sound.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

// The window created last. The constructor sets it, and the destructor clears it only if it still
// points to the window being destroyed, so a newer window is not lost.
TForm_Justavo* Form_Justavo = nullptr;

namespace {

// The full-window gradient of the window: light cyan in the lower left to
// deep blue in the upper right.
QLinearGradient JustavoPanelGradient(QSize size) {
  QLinearGradient g(0, size.height(), size.width(), 0);
  g.setColorAt(0, QColor(0x80, 0xFF, 0xFF));
  g.setColorAt(0.35, QColor(0x20, 0x60, 0xC8));
  g.setColorAt(1, QColor(0x00, 0x00, 0xA0));
  return g;
}

}  // namespace

// The panel's colour at a point (the grey frame's page takes it).
QColor JustavoPanelColourAt(QSize size, QPoint at) {
  // Paints the whole gradient shifted by -at, so that the wanted point falls on the single pixel
  // of this image. The fill beforehand gives a defined colour when the point lies outside the
  // panel, where the gradient is not painted.
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(QColor(0x20, 0x60, 0xC8));
  QPainter p(&pixel);
  p.translate(-at.x(), -at.y());
  p.fillRect(QRect(QPoint(0, 0), size), JustavoPanelGradient(size));
  p.end();
  return pixel.pixelColor(0, 0);
}

namespace {

// A button whose caption may run over several lines (split at the line
// breaks of its message), in the largest font that fits its face.
using TJustavoButton = TFittedCaptionButton<TCustomIntonButton>;

// A command-column or activity button with its two colours (Windows $bbggrr values).
TCustomIntonButton* MakeJustavoButton(QWidget* parent, TColor first, TColor second) {
  auto* b = new TJustavoButton(parent);
  b->ButtonColor = first;
  b->ButtonColor1 = second;
  b->GradientAngle = 1600;
  b->FontColor = clWhite;
  b->FontBold = true;
  return b;
}

}  // namespace

// ---------------------------------------------------------------- creation

TForm_Justavo* TForm_Justavo::CreateFreeMode(QWidget* owner, const TUser& user) {
  // A window that failed is still returned, without any layout; the caller has to test Failed()
  // and owns the window in either case.
  auto* w = new TForm_Justavo(owner, user, false);
  if (w->Failed()) return w;
  // The home screen already has the screen's size, as every activity and the
  // curriculum have: its buttons and texts are laid out for it.
  w->setWindowState(Qt::WindowMaximized);
  // Must be set before LayoutControls, which returns at once while it is false.
  w->LayoutReady = true;
  w->ActivityReleased = false;
  w->LayoutActivityButtons();
  w->LayoutControls();
  return w;
}

TForm_Justavo* TForm_Justavo::CreateCycleMode(QWidget* owner, const TUser& user) {
  // The layout stays switched off here, so LayoutControls does nothing until LayoutReady is set
  // elsewhere. The text "Evolution" is also a mark: LayoutControls keeps the label hidden as long
  // as it holds exactly that.
  auto* w = new TForm_Justavo(owner, user, true);
  w->LayoutReady = false;
  w->Closing = false;
  w->CycleMode = true;
  w->Label_Activite->setText(QStringLiteral("Evolution"));
  w->Label_Activite->hide();
  w->EntendrelaGamme1->setText(JustavoMsg(255));
  return w;
}

TForm_Justavo::TForm_Justavo(QWidget* owner, const TUser& user, bool cycleMode)
    : TExerciseWindow(owner, user, 7) {
  Form_Justavo = this;
  alive_ = true;
  // Set before BuildButtons, which reads it to decide whether the activity buttons show and
  // whether a return button is created at all.
  CycleMode = cycleMode;
  pauseEndNeedsActivation_ = true;
  auto* panel = new TExercisePanel(this, JustavoPanelGradient);
  panel->OnResize = [this] {
    // A window made very small keeps its layout.
    const QSize screen = ScreenSize();
    if (Panel321->height() < pixels::R(screen.width() * 0.25) || Panel321->width() < pixels::R(screen.height() * 0.3))
      return;
    // Resizes also arrive while the window is being built or closed, when there is nothing to lay
    // out. The canvas is rebuilt and moved first because LayoutControls places the pad, the
    // shortcut label and the answer text from its geometry.
    if (alive_ && LayoutReady) {
      if (canvas_ && width() > 314) {
        canvas_->Rebuild();
        canvas_->move(1, Panel321->height() / 59);
      }
      LayoutControls();
    }
  };
  Panel321 = panel;
  setCentralWidget(Panel321);
  ResizeWithinScreen(QSize(1024, 740));
  BuildMenus();
  BuildButtons();
  BuildScoreBoard();

  BuildDeviceBox(Panel321, ComboBox1, Button_Combo);
  CTempo1 = new TCTempo(Panel321);
  CTempo1->SetTempo(80);
  CTempo1->OnChange = [this](TCtrlBase&) {
    if (TJustavo* e = Engine()) e->Note->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
  };
  CTempo1->hide();
  // The outputs listed; the window's own output opens with the first activity.
  ProbeMidiOutputs(ComboBox1);
  // Qt sends activated only for a choice made by the user, so the setCurrentIndex calls elsewhere
  // do not come back here. With an engine, its output is opened if need be and then switched, and
  // the notes get the new handle only if the switch succeeded. Without one, only the choice is
  // kept.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (index < 0) index = 0;
    if (TJustavo* e = Engine()) {
      EnsureMidiOut();
      if (SwitchWindowOutput(*e->MidiOut, ComboBox1, index)) e->Note->SetMidiHandle(e->MidiOut->Handle);
    } else {
      KeepWindowOutput(ComboBox1, index);
    }
  });

  // The menus, buttons and score board exist by now, so the loaded settings can be applied to
  // them; the texts are written last, by Relabel.
  settings_ = LoadJustavoSettings(user_);
  ApplySettings();
  // The clock starts at nine hundredths of the window's height but at least 20: a height of 740
  // gives 66. LayoutControls sizes it again later.
  Clock = CreateSessionClock(Panel321, 5, 2, std::max(20, height() * 9 / 100), 0xFF0000);
  Clock->Stop();
  Clock->hide();
  ResultsSaved = true;
  Relabel();
}

TForm_Justavo::~TForm_Justavo() {
  // Cleared first, so that messages and resizes reaching the window during its destruction are
  // ignored.
  alive_ = false;
  delete pad_.data();
  delete keyboard_.data();
  delete support_.data();
  ReleaseDetector();
  // The canvas owns the engine, so it goes after the pad, the keyboard, the support and the
  // detector. With the pointer set to null, Engine() returns null from here on.
  delete canvas_;
  canvas_ = nullptr;
  // The panel is a child widget that Qt destroys after this destructor has run, and its handler
  // captured this window, so the handler is taken away now.
  static_cast<TExercisePanel*>(Panel321)->OnResize = nullptr;
  UnregisterWindow(handle_);
  handle_ = 0;
  if (Form_Justavo == this) Form_Justavo = nullptr;
  TellMainClosed();
}

// The engine belongs to the canvas: this is null until an activity has created one and again after
// the canvas is gone. Callers test the result each time and must not keep the pointer beyond the
// canvas.
TJustavo* TForm_Justavo::Engine() const { return canvas_ ? canvas_->Engine.get() : nullptr; }

void TForm_Justavo::BuildButtons() {
  struct TLook {
    TCustomIntonButton** button;
    TColor colour;
    TJustavoActivity activity;
  };
  // Colours are in blue-green-red order, so 0x0080FF is red 255, green 128 and blue 0, an orange.
  const TLook looks[] = {{&DictationButton, 0x80FF00, jaDictation},
                         {&ReadButton, 0xFF8000, jaPadReading},
                         {&InstrumentButton, 0x0080FF, jaKeyboardReading},
                         {&SingButton, 0x4F20FF, jaSungReading}};
  for (const TLook& l : looks) {
    auto* b = new TJustavoButton(Panel321);
    b->ButtonColor = l.colour;
    b->ButtonColor1 = 0xFFFF80;
    b->FontColor = 0x800000;  // navy
    b->FontBold = true;
    b->SetShowHint(true);
    // Copied so that the click handler holds the value itself; the table is local and is gone when
    // the click comes.
    const TJustavoActivity a = l.activity;
    b->OnClick = [this, a](TShapedButton&) {
      if (!paused_) StartFreeActivity(a);
    };
    b->setVisible(!CycleMode);
    *l.button = b;
  }
  // Sung reading listens through the capture device.
  SingButton->setEnabled(SharedAudioCaptureAvailable);
  ExitButton = MakeJustavoButton(Panel321, kButtonLowColour, 0x760080);
  ExitButton->OnClick = [this](TShapedButton&) {
    if (!paused_) close();
  };
  // In cycle mode there is no return button, which is why HideControls and LayoutControls test the
  // pointer before using it.
  if (!CycleMode) {
    ReturnButton = MakeJustavoButton(Panel321, kButtonLowColour, 0x800300);
    ReturnButton->OnClick = [this](TShapedButton&) {
      if (!paused_) ReturnToHome();
    };
    ReturnButton->hide();
  }
  CommandButton = MakeJustavoButton(Panel321, kButtonLowColour, 0x747700);
  CommandButton->OnClick = [this](TShapedButton&) { CommandClick(); };
  CommandButton->hide();
  SolutionButton = MakeJustavoButton(Panel321, 0x006A00, 0x368000);
  SolutionButton->OnClick = [this](TShapedButton&) { SolutionClick(); };
  SolutionButton->hide();
  Label_Activite = new QLabel(Panel321);
  Label_Activite->setStyleSheet(QStringLiteral("QLabel { color: #00ffff; background: transparent; }"));
  Label_Activite->setAttribute(Qt::WA_TransparentForMouseEvents);
  Label_ShortCut = new QLabel(Panel321);
  Label_ShortCut->setStyleSheet(QStringLiteral("QLabel { color: #ffff80; background: transparent; }"));
  Label_ShortCut->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so its mouse events are passed to this window as an event
  // filter.
  Label_ShortCut->installEventFilter(this);
  Label_ShortCut->hide();
}

void TForm_Justavo::FitVerdict() {
  // The verdict is written whole: a smaller letter rather than a cut word.
  const int size = Edit_1->property("verdictSize").toInt();
  if (size <= 0) return;
  QFont font = Edit_1->font();
  font.setPixelSize(size);
  // Ten pixels are kept free for the borders. The letter shrinks one pixel at a time and stops at
  // 8, even if the text is still too wide.
  const int room = Edit_1->width() - 10;
  while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(Edit_1->text()) > room)
    font.setPixelSize(font.pixelSize() - 1);
  Edit_1->setFont(font);
}

void TForm_Justavo::BuildScoreBoard() {
  // The boxes are read-only and take no focus, so clicking one does not draw the keyboard away
  // from the window. All of them stay hidden until ShowScoreBoard.
  auto edit = [this] {
    auto* e = new QLineEdit(Panel321);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFocusPolicy(Qt::NoFocus);
    e->setStyleSheet(JustavoVerdictIdleStyle());
    e->hide();
    return e;
  };
  auto label = [this] {
    auto* l = new QLabel(Panel321);
    l->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    l->setAlignment(Qt::AlignCenter);
    l->hide();
    return l;
  };
  Edit_1 = edit();

  Label_Juste = label();
  Edit_Juste = edit();
  Label_Total = label();
  Edit_Total = edit();
  Label_Note = label();
  Edit_Note = edit();
  // The counters read navy on white; the verdict box has its own colours.
  for (QLineEdit* e : {Edit_Juste, Edit_Total, Edit_Note})
    e->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: #000080; border: 1px solid #80c0ff; }"));
}

// ---------------------------------------------------------------- layout

void TForm_Justavo::LayoutActivityButtons() {
  // Two columns that meet near the middle, the right one wider and half a button lower. In a panel
  // of 1400 x 900 the buttons are 200 x 150: dictation at (500, 300), reading below it at y = 455,
  // the keyboard button at x = 705. QRect::bottom() and right() give the last pixel inside, hence
  // the + 1 before each gap of 5.
  const int W = Panel321->width(), H = Panel321->height();
  const int h = H / 6, w = W / 7;
  DictationButton->setGeometry(W / 2 - w, H / 3, w, h);
  ReadButton->setGeometry(DictationButton->x(), DictationButton->geometry().bottom() + 1 + 5, w, h);
  const int wide = pixels::R(w * 1.38);
  InstrumentButton->setGeometry(DictationButton->geometry().right() + 1 + 5,
                                DictationButton->y() + pixels::R(h * 0.5) + 5, wide, h);
  SingButton->setGeometry(InstrumentButton->x(), InstrumentButton->geometry().bottom() + 1 + 5, wide, h);
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) {
    b->BevelWidth = std::min(3, b->width() / 30);
    // The letter size comes from the reading button for all four, so the wider buttons do not get
    // larger letters. A disabled sung reading button takes a sixth of that width instead of a
    // fifth: 33 instead of 40 for a width of 200.
    b->FontHeight = -std::max(8, ReadButton->width() / ((b == SingButton && !b->isEnabled()) ? 6 : 5));
  }
}

void TForm_Justavo::HideControls() {
  // The clock, the device box and the shortcut label are not in this list; hiding them is left to
  // the caller.
  for (QWidget* w : std::initializer_list<QWidget*>{Label_Activite, DictationButton, ReadButton, InstrumentButton,
                                                     SingButton, CTempo1, Edit_1, Label_Juste, Edit_Juste,
                                                     Label_Total, Edit_Total, Label_Note, Edit_Note, ExitButton,
                                                     CommandButton, SolutionButton})
    if (w) w->hide();
  if (ReturnButton) ReturnButton->hide();
}

void TForm_Justavo::ShowScoreBoard() {
  for (QWidget* w : {static_cast<QWidget*>(Edit_1), static_cast<QWidget*>(Label_Juste),
                     static_cast<QWidget*>(Edit_Juste), static_cast<QWidget*>(Label_Total),
                     static_cast<QWidget*>(Edit_Total), static_cast<QWidget*>(Label_Note),
                     static_cast<QWidget*>(Edit_Note)})
    w->show();
}

// Places everything on the panel, and can be called again after any change of size, text or state.
// The order matters: the command column comes first, the score board and the clock take their
// place from the solution button, the pad from the score board, and the answer text and tempo from
// the clock. Hidden widgets are placed too, because their geometry is still used.
void TForm_Justavo::LayoutControls() {
  if (!LayoutReady) return;
  const int W = Panel321->width(), H = Panel321->height();
  // For a panel of 1400 x 900 the column starts at 1190 with buttons of 200 x 52 and letters 28
  // pixels high.
  const int commandLeft = pixels::R(W * 0.85);
  const int bh = H / 17, bw = W / 7;
  auto place = [&](TCustomIntonButton* b, int top) {
    if (!b) return;
    b->setGeometry(commandLeft, top, bw, bh);
    b->BevelWidth = std::min(3, bw / 30);
    b->FontHeight = -std::max(8, bw / 7);
  };
  place(ExitButton, H / 22);
  place(ReturnButton, H / 8);
  place(CommandButton, H / 5);
  place(SolutionButton, pixels::R(H / 3.65));
  if (Activity == jaNone && !CycleMode) LayoutActivityButtons();
  QFont activity(QStringLiteral("Liberation Sans"));
  activity.setBold(true);
  activity.setPixelSize(std::max(10, W / 35));
  Label_Activite->setFont(activity);
  if (canvas_) {
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(std::max(9, pixels::R(bw / 9.0)));
    Label_ShortCut->setFont(small);
    Label_ShortCut->adjustSize();
    Label_ShortCut->move(canvas_->geometry().right() + 1 + 10, H / 22);
    // Placed with the clock below, which may stand left of the column.
  } else {
    Label_Activite->adjustSize();
    Label_Activite->move(W / 13, H / 5);
  }
  // The score board under the command column.
  const QRect sol = SolutionButton->geometry();
  QFont editFont(QStringLiteral("Liberation Sans"));
  editFont.setPixelSize(std::max(9, pixels::R(H / 28.0)));
  editFont.setBold(true);
  // The three labels share one font, so the loop below shrinks it until the longest of them fits,
  // but not under 8 pixels.
  QFont labelFont(QStringLiteral("Liberation Sans"));
  labelFont.setPixelSize(std::max(9, pixels::R(W / 42.0 * 89 / 96)));
  // Each label whole in the column's width.
  for (QLabel* l : {Label_Juste, Label_Total, Label_Note})
    while (labelFont.pixelSize() > 8 && QFontMetrics(labelFont).horizontalAdvance(l->text()) > sol.width() - 4)
      labelFont.setPixelSize(labelFont.pixelSize() - 1);
  // Each divisor gives a wished top as a fraction of the panel height: for 900, the verdict box at
  // 900 / 1.7, about 529. The entries must stay in order from top to bottom, since each one is
  // pushed below the one before it: a label ending at 626 moves a box meant for 618 down to 627.
  const std::pair<QWidget*, double> board[] = {{Edit_1, 1.7},       {Label_Juste, 1.53}, {Edit_Juste, 1.455},
                                               {Label_Total, 1.325}, {Edit_Total, 1.27},  {Label_Note, 1.175},
                                               {Edit_Note, 1.13}};
  // Each at its height of the window, or under the one above when that
  // comes lower: a label never sits on its box.
  int below = 0;
  for (const auto& [w, divisor] : board) {
    const bool isEdit = qobject_cast<QLineEdit*>(w) != nullptr;
    w->setFont(isEdit ? editFont : labelFont);
    const int height = isEdit ? QFontMetrics(editFont).height() + 8 : QFontMetrics(labelFont).height() + 2;
    const int top = std::max(pixels::R(H / divisor), below + 1);
    w->setGeometry(sol.x(), top, sol.width(), height);
    below = top + height;
  }
  // FitVerdict reads this size as its starting point, so it must be stored before the call.
  Edit_1->setProperty("verdictSize", editFont.pixelSize());
  FitVerdict();
  ExitButton->show();
  Label_Activite->setVisible(Label_Activite->text() != QStringLiteral("Evolution"));
  if (canvas_) {
    if (ReturnButton) ReturnButton->show();
    CommandButton->show();
    // The button needs both the ticked menu entry and the replay state; each layout decides this
    // afresh.
    SolutionButton->setVisible(Solution1->isChecked() && commandState_ == csReplay);
    CTempo1->show();
    ShowScoreBoard();
    PlaceFullKeyboard();
    if (support_) {
      support_->PlaceOver(canvas_->x(), canvas_->y(), canvas_->height(), canvas_->width());
      support_->raise();
    }
    if (pad_) {
      // Right under the canvas when it fits, else at the bottom; never under
      // the score board.
      const int top = canvas_->geometry().bottom() + 1;
      // The pad ends 10 pixels before the score board, so the board must already have its new
      // place here.
      pad_->SetPadWidth(std::min(canvas_->width(), Edit_Juste->x() - 10 - canvas_->x()));
      pad_->move(canvas_->x(), top + pad_->height() <= H ? top : H - pad_->height());
      pad_->raise();
    }
    if (detector_) {
      const TPage* page = canvas_->Page();
      // The page gives the tuning view's position in canvas coordinates, while the view is placed
      // on the panel. It is raised by a fifth of the page height and is half a page high.
      const QPoint at = canvas_->mapTo(Panel321, QPoint(page->TuningViewX, 0));
      detector_->ShowTuningView(at.x(), at.y() + pixels::R(page->TuningViewY) - pixels::R(page->PageHeight * 0.2), 8,
                                pixels::R(page->PageHeight * 0.5));
    }
  } else if (!CycleMode) {
    for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->show();
  }
  // The clock and the tempo under the solution button, the clock no wider
  // than the window leaves it.
  const int tw = pixels::R(W / 7.4) + 3;
  int clockHeight = std::max(16, pixels::R(H * 0.09));
  // The clock is centred on the solution button, so half its width counts towards the right edge.
  // With W = 1400 that centre is 1289 and the limit 1398: a clock 218 wide just fits, one of 219
  // is made smaller. Below a height of 16 it is no longer reduced.
  Clock->SetClockHeight(clockHeight);
  while (clockHeight > 16 && sol.center().x() + (Clock->width() + 1) / 2 > W - 2)
    Clock->SetClockHeight(--clockHeight);
  Clock->move(sol.center().x() - Clock->width() / 2, sol.bottom() + 1 + pixels::R(H * 0.01));
  if (canvas_) {
    // What the pupil's answer was ("trop haut"...), whole between the canvas
    // and the clock, in a smaller letter when it must.
    const int left = canvas_->geometry().right() + 8;
    const int right = std::min(commandLeft, Clock->isVisible() ? Clock->x() : commandLeft) - 4;
    // The font was set to its full size earlier in this function, so the text can grow back when
    // there is room again. It shrinks to 9 pixels at the least, and the label keeps a width of 40
    // even if the gap is narrower.
    QFont f = Label_Activite->font();
    while (f.pixelSize() > 9 && QFontMetrics(f).size(0, Label_Activite->text()).width() > right - left)
      f.setPixelSize(f.pixelSize() - 1);
    Label_Activite->setFont(f);
    Label_Activite->setGeometry(left, pixels::R(H / 2.9), std::max(right - left, 40),
                                QFontMetrics(f).size(0, Label_Activite->text()).height() + 2);
  }
  // Without a visible clock the tempo moves up to just under the solution button.
  const int tempoTop = (Clock->isVisible() ? Clock->geometry().bottom() + 1 : sol.bottom() + 1) + pixels::R(H * 0.01);
  CTempo1->setGeometry(sol.center().x() - tw / 2, tempoTop, tw, std::max(24, pixels::R(tw * 0.4)));
  ComboBox1->resize(CycleMode ? 146 : 260, ComboBox1->sizeHint().height());
  Button_Combo->resize(ComboBox1->width(), Button_Combo->sizeHint().height());
}

// The layout follows the panel's own resize through its OnResize handler, so nothing is placed
// here.
void TForm_Justavo::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

// Messages that the switch does not finish go on to HandleFrameMessage. The result is 0 in every
// case, so a sender can't tell from it whether a message was used.
MsgResult TForm_Justavo::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (!alive_) return 0;
  switch (msg) {
    case MsgStaffClick2: HandleInput(w, l); return 0;
    case MsgStaffClick1: {
      // The high half of l is read as a signed number and the low byte is the pitch: 0x0001003C
      // plays pitch 60, while 0xFFFF003C gives -1 and is ignored.
      const int16_t h = static_cast<int16_t>(static_cast<uint32_t>(l) >> 16);
      if (!paused_ && (h == 0 || h == 1))
        if (TJustavo* e = Engine()) e->PlayPitch(static_cast<uint8_t>(l & 0xFF));
      return 0;
    }
    case MsgPitchChanged: OnPitchChanged(static_cast<uint8_t>(w)); return 0;
    // Each analysed block tells the held-note record what was heard up to
    // where in the sound, so that a sung answer is the note held.
    case MsgCaptureSilence:
      if (detector_) {
        // The silence is entered in the held-note record before the detector reports it, so that
        // whatever the report sets off finds the record up to date.
        heldPitch_.Heard(0, detector_->HeardMs());
        detector_->ReportSilence();
      }
      return 0;
    case MsgCapturePitch:
      if (detector_) {
        detector_->AnalyseNow(static_cast<uint8_t>(w));
        // Tested a second time because the analysis may lead to the detector being released before
        // it returns.
        if (detector_) heldPitch_.Heard(detector_->LastNote(), detector_->HeardMs());
      }
      return 0;
    case MsgLedgerLines: {
      const TLedgerLines lines = DecodeLedgerLines(w);
      ApplyLedgerLines(lines.above, lines.below);
      return 0;
    }
    case MsgSetupClosed: Instrument = static_cast<uint8_t>(w & 0xFF); return 0;
    case MsgDialogShown:
      // Here w is the handle of the dialog shown, except for the value 4, which gets no message.
      if (w != 4) SendWindowMessage(static_cast<WindowHandle>(w), MsgSystemHideKey, 0, 0);
      return 0;
    case MsgTheoryShown: HelpOpen = true; return 0;
    case MsgMidiOutStatus:
      if (w == 1 && l == 0) {
        // The counter allows eleven tries, from 0 to 10; after that the output is marked closed
        // and the window no longer registers. EnsureMidiOut sets it back to 0 when it gets
        // through.
        if (MidiRetries > 10) {
          if (canvas_) canvas_->MidiOutOpen = false;
          return 0;
        }
        ++MidiRetries;
        if (TJustavo* e = Engine()) {
          uint16_t id = midiDevice_;
          if (e->MidiOut->OpenFirstAvailable(id)) {
            canvas_->MidiOutOpen = true;
            midiDevice_ = id;
            // Setting the index from code does not send activated, so the device just opened is
            // not switched a second time.
            ComboBox1->setCurrentIndex(id);
            deviceName_ = ComboBox1->currentText();
            e->Note->SetMidiHandle(e->MidiOut->Handle);
          } else {
            MessageDlg(JustavoMsg(14) + JustavoMsg(15), DialogType::Warning, DialogButton::OK);
          }
        }
      }
      SendMain(MsgExerciseRegister, 0, handle_);
      return 0;
    case MsgKeySignatureChosen:
      if (canvas_) canvas_->SetKeySignatureAll(static_cast<int8_t>(l & 0xFF));
      return 0;
    case MsgInstrumentChosen:
      if (TJustavo* e = Engine()) e->Note->SetInstrument(static_cast<uint8_t>(w & 0xFF));
      return 0;
    case MsgScaleDialogDone: Tonalite1->setEnabled(true); return 0;
    case MsgChildClosed:
      switch (w) {
        case 1:
          // The report saved the session. A note still to be answered stays,
          // the new session's first; else the next one comes as after an answer.
          if (canvas_ && !NoteToAnswer()) {
            // As after an answer: the next note presented to be answered.
            if (TJustavo* e = Engine(); e && e->AnswerRight && AutoMatic1->isChecked() && commandState_ != csStart)
              GoToNextQuestion();
            else if (commandState_ != csStart)
              SetCommandState(csNext);
          }
          for (QLineEdit* e : {Edit_Juste, Edit_Note, Edit_Total}) e->clear();
          Clock->Reset();
          return 0;
        case 4:
          if (Activity == jaSungReading) {
            // Sung reading keeps to the notes common to the exercise range and the voice: 60 to 84
            // with a voice of 53 to 67 becomes 60 to 67. If they have no note in common, the range
            // stays as it is.
            const int low = std::max<int>(Range & 0xFF, VocalRange & 0xFF);
            const int high = std::min<int>(Range >> 8, VocalRange >> 8);
            if (low <= high) SetRange(static_cast<uint16_t>(low | (high << 8)));
          }
          if (TJustavo* e = Engine(); e && e->QuestionCount > 0) ShowCurrentNote(e->CurrentNote);
          return 0;
        case 9:
          // A zero l means there is no choice to apply, but the menu entry is enabled again in
          // both cases.
          if (l != 0) {
            scaleDialog_ = ScaleDialogOf(l);
            ApplyScaleChoice();
          }
          Tonalite1->setEnabled(true);
          return 0;
        case 11: SPDiapason->setEnabled(true); return 0;
        case 12:
          if (l > 0) MaxInterval = static_cast<uint8_t>(l & 0xFF);
          ISelect->setEnabled(true);
          return 0;
        case 27: sizeClavier->toggle(); return 0;
        case 32:
          if (l == 1) Clock->Start();
          return 0;
        default: break;
      }
      break;
    case MsgExerciseTakeOver: EnsureMidiOut(); return 0;
    case WM_CLOCKALERT:
      // A cycle's time objective ends here.
      if (CycleMode && w == 5) {
        SetClockCountdown(Clock, 0);
        EndCycleSession();
      }
      return 0;
    default: break;
  }
  if (HandleFrameMessage(msg, w, l)) return 0;
  return 0;
}

// ---------------------------------------------------------------- devices

void TForm_Justavo::EnsureMidiOut() {
  // Can be called again at any time: an output already open is left alone. When opening fails, the
  // function returns before the retry counter is reset and before the window registers. Without an
  // engine it only does those last two steps.
  TJustavo* e = Engine();
  if (e && !canvas_->MidiOutOpen) {
    TMidiOut& out = *e->MidiOut;
    if (!OpenWindowOutput(out, ComboBox1, [&out](uint16_t& id) { return out.OpenDeviceOrFirst(id); })) return;
    canvas_->MidiOutOpen = true;
    e->Note->SetMidiHandle(out.Handle);
  }
  MidiRetries = 0;
  SendMain(MsgExerciseRegister, 0, handle_);
}

void TForm_Justavo::ReleaseMidiOut() {
  if (TJustavo* e = Engine()) {
    // The engine resets the output while it is still open, and only then is it closed. Both flags
    // are cleared so that the next EnsureMidiOut opens it again.
    e->ResetMidiOut();
    e->MidiOut->ResetAndClose();
    e->MidiOut->IsOpen = false;
    canvas_->MidiOutOpen = false;
  }
}

void TForm_Justavo::TakeDevices() {
  EnsureMidiOut();
  // The dialog is held by a guarded pointer and may be gone; one that is still open is given the
  // engine of the present canvas.
  if (scaleDialog_)
    if (auto* d = dynamic_cast<TForm_Gamme*>(scaleDialog_.data()); d && Engine()) d->SetEngine(Engine());
}

// The low byte is the lowest note and the high byte the highest: 21564 is 60 | (84 << 8). The
// value is kept even without an engine. With one, both limits are set before the reachable notes
// are computed, because the computation has to see the new pair.
void TForm_Justavo::SetRange(uint16_t range) {
  Range = range;
  if (TJustavo* e = Engine()) {
    e->RangeLow = static_cast<uint8_t>(range & 0xFF);
    e->RangeHigh = static_cast<uint8_t>(range >> 8);
    e->SetLowNote(e->RangeLow);
    e->SetHighNote(e->RangeHigh);
    e->ComputeReachableNotes();
  }
  if (Activity == jaSungReading && detector_) detector_->SetNoteRange(range);
  // The keyboard follows the range, a key wider on each side.
  if (LayoutReady && !sizeClavier->isChecked() && keyboard_) {
    keyboard_->RebuildKeyboard(FullKeyboardRange());
    PlaceFullKeyboard();
  }
}

void TForm_Justavo::CloseExercise() {
  // Lets the closing work run once, however often it is asked for; the flag itself is set at the
  // very end.
  if (Closing) return;
  hide();
  if (detector_) detector_->StopReferenceTone();
  // Results are stored before the session ends and before ReleaseActivity gives up what belongs to
  // the activity.
  StoreResultsAutoSave();
  EndSession();
  // With automatic saving on, all groups are stored. With it off, free mode writes only that
  // choice, so that the next start finds it off, and cycle mode stores nothing.
  if (AutoSaveSettings)
    SaveSettings(QString::fromLatin1(kAllSettingGroups));
  else if (!CycleMode)
    SaveJustavoAutoSaveFlag(user_, false);
  if (cycle_ && cycle_->Validated)
    ShowDialogText(GetMessageText(838) + cycle_->CycleName() + QLatin1Char('\n') + GetMessageText(839));
  ReleaseActivity();
  QuitHelp();
  LayoutReady = false;
  Closing = true;
}

// ---------------------------------------------------------------- events

void TForm_Justavo::closeEvent(QCloseEvent* event) {
  // While the window is paused the close is refused, as the exit button already does by ignoring
  // its click.
  if (paused_) {
    event->ignore();
    return;
  }
  CloseExercise();
  if (Clock) Clock->Stop();
  event->accept();
  TellMainClosed();
}

void TForm_Justavo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  // Clocks and MIDI inputs concern only a running activity, so without a canvas, or once the
  // window has closed, a change of activation is ignored.
  if (event->type() != QEvent::ActivationChange || Closing || !canvas_) return;
  if (isActiveWindow()) {
    // The session time runs again with the window (the frame counts a
    // cycle's active time).
    StartSessionClock();
    SendMain(MsgExerciseActivated, 0, handle_);
    // The MIDI keyboards answer again, the pad comes to the front and the
    // pitch detector reports to this window.
    if (pad_) {
      pad_->raise();
      pad_->PadAcquireMidiInputs();
    }
    if (keyboard_) keyboard_->KeyboardAcquireMidiInputs();
    // Only sung reading uses the detector, and its messages go to the window that was activated
    // last.
    if (Activity == jaSungReading && detector_) detector_->SetNotifyWindow(handle_);
    update();
  } else {
    // The pupil is elsewhere: the session time stops.
    StopSessionClock();
    // The inputs are given up while another window is active and taken back on return, so the pad
    // and the keyboard do not answer keys meant for elsewhere.
    if (pad_) pad_->PadReleaseMidiInputs();
    if (keyboard_) keyboard_->KeyboardReleaseMidiInputs();
  }
}
}  // namespace vocaris
