// The interval window: its panels, boxes and buttons, its creation and
// layout, the tables' requests to the window, the return to the start screen,
// its closing, its MIDI output and activation, and the messages it answers.
// Its menus, activities, answer input and settings have files of their own
// (interval_menus.cpp, interval_activities.cpp, interval_input.cpp,
// interval_window_settings.cpp); its curriculum cycle is in interval_cycle.cpp.
#include "exercises/intervals/interval_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>

#include "controls/melo_buttons.h"
#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/frame/exercise_look.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intervals/interval_window_parts.h"
#include "foundation/dial_vocar.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/main_window.h"
#include "shell/midi_setup.h"
#include "sound/midi_input.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

// The constructor points this at the new window and the destructor clears it if it still points
// there, so when a second window has taken over, the end of the first leaves the pointer alone.
TForm_Spanivo* Form_Spanivo = nullptr;

// The hooks are built from the defaults on the first call, whatever order static objects start in.
// The result is a reference to one shared object, so a hook replaced by one caller is what later
// callers get.
TSpanivoHooks& SpanivoHooks() {
  static TSpanivoHooks hooks = DefaultSpanivoHooks();
  return hooks;
}

namespace {


// The score and answer boxes: a sunken box with centred bold text.
QLabel* MakeBox(QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setAlignment(Qt::AlignCenter);
  box->setAutoFillBackground(true);
  box->setStyleSheet(QStringLiteral("QLabel { background: #0000ff; color: white; border: 2px inset #8080c0; }"));
  return box;
}

QLabel* MakeLabel(QWidget* parent, const char* colour = "white") {
  auto* label = new QLabel(parent);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(QLatin1String(colour)));
  return label;
}

// The start buttons carry two-line captions ("Reconnaître" / "les
// Intervalles"); the face is the intonation look, the lines are drawn here.
class TTwoLineButton : public TCustomIntonButton {
public:
  using TCustomIntonButton::TCustomIntonButton;

protected:
  // The base class paints the face with a single empty caption, then the real caption list is put
  // back and its lines are drawn on top. The text is read before the swap, while the list still
  // holds it.
  void paintEvent(QPaintEvent* event) override {
    const QStringList saved = CaptionList;
    const QString text = Caption();
    CaptionList = QStringList{QString()};
    TCustomIntonButton::paintEvent(event);
    CaptionList = saved;
    const QStringList lines = text.split(QLatin1Char('\r'));
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = Font();
    QColor colour = ToQColor(FontColor);
    if (MouseOver() && MouseAction) colour = ToQColor(MouseActionColor);
    p.setFont(f);
    const QRectF face = FaceRect().adjusted(4, 4, -4, -4);
    // split returns at least one element, so the max merely guards the division. With two lines
    // each gets half the face: the first sits at the bottom of the upper half and the second at
    // the top of the lower half, so they meet in the middle.
    const double lineH = face.height() / std::max<qsizetype>(lines.size(), 1);
    for (int i = 0; i < lines.size(); ++i) {
      const QRectF r(face.left(), face.top() + i * lineH, face.width(), lineH);
      const int align = Qt::AlignHCenter | (lines.size() == 1 ? Qt::AlignVCenter : i == 0 ? Qt::AlignBottom : Qt::AlignTop);
      p.setPen(QColor(0, 0, 0, 150));
      p.drawText(r.translated(1.2, 1.2), align, lines[i].simplified());
      p.setPen(colour);
      p.drawText(r, align, lines[i].simplified());
    }
  }
};

// The set-up window works on the engine of the table shown when it acts:
// the table may change or go while the window is open.
class TSpanivoMidiSetupEngine : public TMidiSetupEngine {
public:
  explicit TSpanivoMidiSetupEngine(TForm_Spanivo& window) : window_(window) {}
  uint8_t LowNote() const override {
    return window_.Engine() ? window_.Engine()->GetLowNote() : window_.RangeLowNote();
  }
  uint8_t HighNote() const override {
    return window_.Engine() ? window_.Engine()->GetHighNote() : window_.RangeHighNote();
  }
  // Without a table there is no engine, and a note set then is dropped. The two getters above fall
  // back on the window's own range instead.
  void SetLowNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetLowNote(note);
  }
  void SetHighNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetHighNote(note);
  }
  void SetStartNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetStartNote(note);
  }
  // The engine keeps ownership of the output. The pointer is null without a table and must not be
  // kept once the table goes.
  TMidiOut* MidiOut() override { return window_.Engine() ? window_.Engine()->MidiOut.get() : nullptr; }

private:
  TForm_Spanivo& window_;
};

// Callers derive the size from the window's height, which can round down to 0. The floor of 6
// keeps the value valid, since Qt refuses pixel sizes of 0 or less.
void SetFontPixels(QWidget* w, int pixels, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(pixels, 6));
  f.setBold(bold);
  w->setFont(f);
}

}  // namespace

// The call replaces the whole style sheet, so the text colour and border of MakeBox are repeated
// here and must be changed in both places.
void SetBoxColour(QLabel* box, const char* background) {
  box->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border: 2px inset #8080c0; }")
                         .arg(QLatin1String(background)));
}

// ---------------------------------------------------------------- construction

TForm_Spanivo* TForm_Spanivo::CreateFreeMode(QWidget* owner, const TUser& user) {
  return new TForm_Spanivo(owner, user);
}

TForm_Spanivo* TForm_Spanivo::CreateCycleMode(QWidget* owner, TUser& user, int cycleIndex) {
  auto* w = new TForm_Spanivo(owner, user);
  // A window without a device still opens: its table tries the output again
  // when the mode is built.
  w->failed_ = false;
  // The constructor ends in free mode with the start screen shown, so the cycle state is set after
  // it, and the start screen and labels are then done again for the new mode.
  w->cycleMode_ = true;
  w->closing_ = false;
  // The address of the user is stored, not a copy, so the user must outlive the window's cycle.
  w->cycle_.User = &user;
  w->cycle_.Index = cycleIndex;
  // An index outside the user's list, such as -1, gives an empty entry instead of an out-of-range
  // read.
  w->cycle_.Entry = cycleIndex >= 0 && cycleIndex < user.Cycles.size() ? user.Cycles[cycleIndex] : QString();
  w->ShowStartScreen(false);
  w->Bouton_Retour->hide();
  w->Relabel();
  return w;
}

TForm_Spanivo::TForm_Spanivo(QWidget* owner, const TUser& user) : TExerciseWindow(owner, user, 6) {
  Form_Spanivo = this;
  Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  // The filter sees the events of the whole application, so the destructor takes it off before it
  // dismantles anything else.
  qApp->installEventFilter(this);
  settings_ = LoadIntervalSettings(user_);

  BuildControls();
  BuildMenus();
  ApplyCommandOptions();

  // FormCreate: the MIDI keyboards, and the main window learns that an
  // exercise works.
  NextPressCount = 0;
  CreateMidiInputs();
  midiSetupEngine_ = std::make_unique<TSpanivoMidiSetupEngine>(*this);

  ProbeMidiOutputs(ComboBox1);
  Horloge = CreateSessionClock(Panel322, 0, 0, 40, kCommandColour);
  Horloge->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic,
                                                    Label_Juste, Label_Total, Label_Note, Label_Melodic, LabelPitREf,
                                                    Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5})
    w->hide();
  ShowStartScreen(true);
  playing_ = false;
  cycleMode_ = false;
  Relabel();
  // A hidden widget gets its resize event no sooner than when it is about to be shown, so the two
  // layout calls below do not wait for resizeEvent.
  ResizeWithinScreen(QSize(1024, 740));
  LayoutBottomPanel();
  LayoutButtons();
}

// The set-up window goes first, while this window and the engine adapter that refers to it still
// exist. The pointer is null if that window has already gone. Tables are destroyed here unless
// CloseExercise has already done so, which closing_ records.
TForm_Spanivo::~TForm_Spanivo() {
  qApp->removeEventFilter(this);
  if (midiSetup_) delete midiSetup_.data();
  UnregisterWindow(handle_);
  handle_ = 0;
  if (!closing_) DestroyTables();
  FreeMidiInputs();
  if (Form_Spanivo == this) Form_Spanivo = nullptr;
}

// Each button starts hidden; ShowStartScreen and the modes decide which ones appear.
TCustomIntonButton* TForm_Spanivo::MakeButton(TColor colour, TColor colour2, TColor fontColour) {
  auto* b = new TTwoLineButton(Panel321);
  b->ButtonColor = colour;
  b->ButtonColor1 = colour2;
  b->FontColor = fontColour;
  b->FontName = QStringLiteral("Liberation Sans");
  b->FontBold = true;
  b->hide();
  return b;
}

void TForm_Spanivo::BuildControls() {
  // The client panels: blue gradients under the whole window and its score band.
  Panel321 = new TExercisePanel(this, QColor(0, 0, 150), QColor(0, 40, 255));
  setCentralWidget(Panel321);
  Panel321->setMouseTracking(true);  // the background's help context
  Panel322 = new TExercisePanel(Panel321, QColor(0, 0, 110), QColor(0, 0, 70));

  Edit_1 = MakeBox(Panel322);
  Edit_Juste = MakeBox(Panel322);
  Edit_Total = MakeBox(Panel322);
  Edit_Note = MakeBox(Panel322);
  Edit_Melodic = MakeBox(Panel322);
  SetBoxColour(Edit_Melodic, "#00408a");
  Label_Juste = MakeLabel(Panel322, "#c0e0ff");
  Label_Total = MakeLabel(Panel322, "#c0e0ff");
  Label_Note = MakeLabel(Panel322, "#c0e0ff");
  Label_Melodic = MakeLabel(Panel322, "#c0e0ff");
  for (QLabel* l : {Label_Juste, Label_Total, Label_Note, Label_Melodic}) l->setAlignment(Qt::AlignCenter);

  Label_Activite = MakeLabel(Panel321, "#ffff80");
  LabelPitREf = MakeLabel(Panel321, "#80ffff");
  // The help lines in white: the pale blue read under 4.5:1 on the bright end of the blue.
  Label_aide1 = MakeLabel(Panel321, "white");
  Label_Aide2 = MakeLabel(Panel321, "white");
  Label_Aide3 = MakeLabel(Panel321, "white");
  Label_Aide4 = MakeLabel(Panel321, "#80ff80");
  Label_Aide5 = MakeLabel(Panel321, "#80ff80");
  for (QLabel* l : {LabelPitREf, Label_Aide4, Label_Aide5}) {
    l->setCursor(Qt::PointingHandCursor);
  }
  BuildDeviceBox(Panel321, ComboBox1, Button_Combo);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so the
  // selection made while answering MsgMidiOutStatus does not come back here.
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
    if (!table_) return;
    if (index < 0) index = 0;
    // A closed output is opened before the switch. The Interval object keeps a handle of its own,
    // so it is given the current one whatever the switch returns.
    EnsureDevice();
    TMidiOut& out = *Engine()->MidiOut;
    if (SwitchWindowOutput(out, ComboBox1, index)) table_->OutputOpen = true;
    Engine()->Interval->SetMidiHandle(out.Handle);
  });

  CTempo1 = new TCtrlTempo2(Panel321);
  CTempo1->hide();
  CTempo1->OnChange = [this](TCtrlBase&) {
    if (TSpanivo* e = Engine()) e->Interval->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
    // The focus goes back to the table, so that keys pressed next do not land in the tempo
    // control.
    if (table_) table_->setFocus();
  };

  // The start buttons' faces darken downwards (not to a pale tint): their aqua
  // captions stay readable over the whole face.
  Bouton_Interv = MakeButton(0x800080, 0x400040, clAqua);
  Bouton_Explain = MakeButton(0x808000, 0x303000, clAqua);
  Bouton_Sens = MakeButton(0x800000, 0x400000, clAqua);
  // The command buttons end in the shared steel blue: their white captions
  // read over the whole face, whatever its height.
  Bouton_Exit = MakeButton(0x760080, kButtonLowColour, clWhite);
  Bouton_Retour = MakeButton(0x800036, kButtonLowColour, clWhite);
  Bouton_Command = MakeButton(kCommandColour, kButtonLowColour, clWhite);
  Bouton_Melo = MakeButton(0xCE8A00, kButtonLowColour, clWhite);

  // The mode is started first because that is what creates the table; the start buttons are hidden
  // after that. The table is tested since the start may leave none.
  Bouton_Interv->OnClick = [this](TShapedButton&) {
    StartIntervalMode(settings_.IESelect);
    ShowStartScreen(false);
    if (table_) table_->show();
  };
  Bouton_Sens->OnClick = [this](TShapedButton&) {
    StartDirectionMode();
    // In cycle mode Return stays hidden, because there is no start screen to go back to.
    if (!cycleMode_) Bouton_Retour->show();
    ShowStartScreen(false);
    if (table_) table_->show();
  };
  Bouton_Explain->OnClick = [this](TShapedButton&) {
    QuitHelp();
    OpenHelp(261);
  };
  Bouton_Exit->OnClick = [this](TShapedButton&) { ExitClick(); };
  Bouton_Retour->OnClick = [this](TShapedButton&) { ReturnClick(); };
  Bouton_Command->OnClick = [this](TShapedButton&) { CommandClick(); };
  Bouton_Melo->OnClick = [this](TShapedButton&) { ModeClick(); };
}

QColor TForm_Spanivo::WindowColour() const { return QColor(0, 0, 255); }

QString TForm_Spanivo::WelcomeLine() const {
  return WelcomeText(SpanivoMsg(177), SpanivoMsg(173), SpanivoMsg(172));
}

void TForm_Spanivo::SetPrompt(const QString& text) {
  Label_Activite->setText(text);
  FitPrompt();
}

// The prompt line keeps its size unless it would run under the buttons on
// its right: then its font shrinks until it fits.
void TForm_Spanivo::FitPrompt() {
  const int h = Panel321->height();
  if (h <= 0) return;
  // The search starts from the full width and the full font size on each call, so the prompt grows
  // again once its text gets shorter or a button is hidden.
  int right = Panel321->width() - 10;
  // isVisibleTo also holds for a button whose window is not on screen yet. A button counts if its
  // top lies above the prompt's bottom. With a panel 1000 wide and the three buttons shown at x
  // 849, 698 and 547, the limit becomes 537.
  for (TCustomIntonButton* b : {Bouton_Command, Bouton_Retour, Bouton_Exit})
    if (b->isVisibleTo(this) && b->y() < Label_Activite->y() + Label_Activite->height()) right = std::min(right, b->x() - 10);
  int pixels = h * 24 / 600;
  QFont f = Label_Activite->font();
  f.setPixelSize(pixels);
  // The shrinking ends at 10 pixels even if the text is still too long, and the loop does not run
  // when the starting size is 10 or less.
  while (pixels > 10 && QFontMetrics(f).horizontalAdvance(Label_Activite->text()) > right - Label_Activite->x()) {
    f.setPixelSize(--pixels);
  }
  Label_Activite->setFont(f);
  Label_Activite->adjustSize();
}

// ---------------------------------------------------------------- layout

void TForm_Spanivo::LayoutBottomPanel() {
  const int w = Panel321->width(), h = Panel321->height();
  const int ph = static_cast<int>(h * 0.11);
  Panel322->setGeometry(0, h - ph, w, ph);
  const int gap = static_cast<int>(w * 0.0125);
  const int wide = static_cast<int>(w * 0.18125), narrow = static_cast<int>(w * 0.14125);
  const int labelH = static_cast<int>(ph * 0.30), boxTop = labelH + 2, boxH = ph - boxTop - 6;
  const int font = static_cast<int>(ph * 0.23);
  int x = gap;
  Edit_1->setGeometry(x, boxTop, wide, boxH);
  x += wide + gap;
  QLabel* boxes[] = {Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic};
  QLabel* labels[] = {Label_Juste, Label_Total, Label_Note, Label_Melodic};
  for (int i = 0; i < 4; ++i) {
    boxes[i]->setGeometry(x, boxTop, narrow, boxH);
    labels[i]->setGeometry(x, 1, narrow, labelH);
    SetFontPixels(labels[i], static_cast<int>(labelH * 0.75), true);
    x += narrow + gap;
  }
  for (QLabel* b : {Edit_1, Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic}) SetFontPixels(b, font, true);
  if (Horloge && DirectionTable()) {
    // Direction mode: 8 % of the client height, 1 % of its width right of
    // the (hidden) mode panel.
    Horloge->SetClockHeight(static_cast<int>(h * 0.08));
    // QRect's right() is the last pixel inside the box, hence the 1 added before the gap.
    Horloge->move(Edit_Melodic->geometry().right() + 1 + static_cast<int>(w * 0.01), (ph - Horloge->height()) / 2);
  } else if (Horloge) {
    // The clock is limited by the band's height and by half the width left over. In the 1000 by
    // 650 example that is the smaller of 56 and 85, so 56. The max below keeps a clock that is too
    // wide from sliding over the last box.
    const int clockH = std::min(static_cast<int>(ph * 0.8), (w - x - gap) / 2);
    Horloge->SetClockHeight(clockH);
    const int left = x + std::max(0, (w - x - Horloge->width()) / 2);
    Horloge->move(left, (ph - Horloge->height()) / 2);
  }
}

// The order matters: the labels are placed from the prompt's geometry, the command buttons are
// chained leftwards from Exit, and the tempo and device controls take their x from those buttons.
void TForm_Spanivo::LayoutButtons() {
  const int w = Panel321->width(), h = Panel321->height();
  if (w <= 0 || h <= 0) return;
  const int promptFont = h * 24 / 600;
  SetFontPixels(Label_Activite, promptFont, true);
  Label_Activite->move(w * 10 / 800, h * 56 / 600);
  Label_Activite->adjustSize();
  const int small = std::max(promptFont / 2, 9);
  for (QLabel* l : {LabelPitREf, Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5}) {
    SetFontPixels(l, small, false);
    l->adjustSize();
  }
  // SetFontPixels installs a fresh font without underline, so the underline is set again at each
  // layout, and the size is adjusted once more afterwards.
  for (QLabel* l : {Label_Aide4, Label_Aide5}) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->adjustSize();
  }
  LabelPitREf->move(Label_Activite->x(), Label_Activite->geometry().bottom() + 5);
  // While the pitch reference line is hidden, the help links move up to the place just below the
  // prompt.
  const int aideTop = (LabelPitREf->isVisible() ? LabelPitREf->geometry().bottom() : Label_Activite->geometry().bottom()) + 2;
  Label_Aide4->move(Label_Activite->x(), aideTop);
  Label_Aide5->move(Label_Aide4->geometry().right() + 50, aideTop);
  int y = h * 490 / 600;
  for (QLabel* l : {Label_aide1, Label_Aide2, Label_Aide3}) {
    l->move(Label_Activite->x(), y);
    y += l->height() + 2;
  }

  const int bw = static_cast<int>(w * 0.14125), bh = static_cast<int>(h * 0.055);
  const int top = h / 12;
  // FontHeight is held as a negative number, so its size is read with a minus sign, and counting
  // it up towards zero makes the text smaller.
  const int btnFont = std::max(bh * 2 / 5, 9);
  for (TCustomIntonButton* b : {Bouton_Exit, Bouton_Retour, Bouton_Command, Bouton_Melo}) {
    b->resize(bw, bh);
    b->FontHeight = -btnFont;
    b->MouseActionFontSize = std::max(btnFont * 3 / 4, 8);
    b->update();
  }
  Bouton_Exit->move(w - 10 - bw, top);
  Bouton_Retour->move(Bouton_Exit->x() - 10 - bw, top);
  // In free mode the place of Return stays reserved even while it is hidden, so Command does not
  // jump when Return appears. In cycle mode with Return hidden, Command moves up beside Exit: at
  // width 1000 its x is 698 instead of 547.
  Bouton_Command->move((Bouton_Retour->isVisible() || !cycleMode_ ? Bouton_Retour->x() : Bouton_Exit->x()) - 10 - bw,
                       top);
  Bouton_Melo->move(Bouton_Command->x(), top + bh + 15);
  CTempo1->setGeometry(Bouton_Exit->x(), top + bh + 15, bw, static_cast<int>(h * 0.1));
  // The device list and its hide button share the width of Return and Exit.
  const int listTop = top + bh + 15 + static_cast<int>(h * 0.1) + 10;
  const int hideWidth = std::max(80, Button_Combo->sizeHint().width());
  // The hide button ends at Exit's right edge and the list fills the space from Return's left edge
  // to 4 pixels before it. At width 1000 with an 80 pixel button, the list runs from 698 to 906
  // and the button starts at 910.
  Button_Combo->setGeometry(Bouton_Exit->x() + bw - hideWidth, listTop, hideWidth, 26);
  ComboBox1->setGeometry(Bouton_Retour->x(), listTop, Button_Combo->x() - 4 - Bouton_Retour->x(), 26);

  struct Start {
    TCustomIntonButton* b;
    double top, left, width;
  };
  for (const Start& s : {Start{Bouton_Interv, 0.31166, 0.297, 0.21}, Start{Bouton_Sens, 0.31166, 0.5125, 0.22},
                         Start{Bouton_Explain, 0.47, 0.40, 0.21}}) {
    const int sw = static_cast<int>(w * s.width), sh = static_cast<int>(h * 0.145);
    s.b->setGeometry(static_cast<int>(w * s.left), static_cast<int>(h * s.top), sw, sh);
    // For a 1000 by 650 panel a start button is 210 by 94, which gives a font of 22, or 17 when
    // the caption has two lines.
    const int font = static_cast<int>(std::min(sw, sh) / 4.2);
    // Two-line captions share the height.
    s.b->FontHeight = -std::max(s.b->Caption().contains(QLatin1Char('\r')) ? font * 4 / 5 : font, 9);
    // The longest line fits the face.
    for (const QString& line : s.b->Caption().split(QLatin1Char('\r'))) {
      // The size never goes up again between lines, so after the loop it suits the longest one,
      // unless the floor of 9 was reached first. The line is simplified for measuring because
      // paintEvent draws it that way.
      while (-s.b->FontHeight > 9 && QFontMetrics(s.b->Font()).horizontalAdvance(line.simplified()) > sw - 24)
        ++s.b->FontHeight;
    }
    s.b->MouseActionFontSize = std::max(-s.b->FontHeight * 3 / 4, 8);
    s.b->update();
  }
  // The prompt is fitted last, since it is measured against the final positions of the buttons.
  FitPrompt();
}

void TForm_Spanivo::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize screen = ScreenSize();
  // Below 30 % of the screen in either direction the last layout is kept. On a 1920 by 1080 screen
  // that means a panel narrower than 576 or lower than 324.
  if (Panel321->width() < screen.width() * 0.3 || Panel321->height() < screen.height() * 0.3) return;
  LayoutBottomPanel();
  LayoutButtons();
  if (table_) {
    // The reference size must be in the grid before RelayoutTable, which computes the new geometry
    // from it.
    table_->Grid.RefWidth = Panel321->width();
    table_->Grid.RefHeight = Panel321->height();
    RelayoutTable();
  }
}

// Requires a table; the caller tests for it.
void TForm_Spanivo::RelayoutTable() {
  table_->Relayout();
  // A set bit in IESelect means a closed interval, with bit i - 1 standing for interval i: 0x21
  // closes intervals 1 and 6. The relayout gives data cells their open or inactive state, so the
  // choice has to be applied again, to each cell that stands for the interval.
  if (TSpanivoTableau* t = IntervalTable()) {
    // Closed intervals show closed again after the relayout.
    for (int i = 1; i <= 12; ++i)
      if (settings_.IESelect & (1u << (i - 1)))
        for (auto [c, r] : t->Grid.CellsOf(i)) {
          t->Grid.Cell(c, r).Open = false;
          t->Grid.Cell(c, r).Picture = TCellPicture::Closed;
          t->Grid.Cell(c, r).Hint = t->Grid.ClosedHint;
          // The cell is redrawn last, once its state and picture have been changed.
          t->RedrawCell(c, r);
        }
  }
}

// In cycle mode the three start buttons stay hidden even when show is true. Exit is shown in
// either case, so there is a way out of each screen.
void TForm_Spanivo::ShowStartScreen(bool show) {
  for (TCustomIntonButton* b : {Bouton_Interv, Bouton_Sens, Bouton_Explain}) b->setVisible(show && !cycleMode_);
  Bouton_Exit->show();
}

// ---------------------------------------------------------------- window items

void TForm_Spanivo::EnableItem(TWindowItem item, bool on) {
  switch (item) {
    case TWindowItem::AutoMaticM: AutoMaticM->setEnabled(on); break;
    case TWindowItem::Harmonic1: Harmonic1->setEnabled(on); break;
    case TWindowItem::Melodic1: Melodic1->setEnabled(on); break;
    case TWindowItem::RePlay1: RePlay1->setEnabled(on); break;
    case TWindowItem::Next2: Next2->setEnabled(on); break;
    case TWindowItem::Pop5: Pop5->setEnabled(on); break;
  }
}

void TForm_Spanivo::CheckItem(TWindowItem item, bool on) {
  // Building a table checks "AutoMatique"; the pupil's stored choice wins.
  if (item == TWindowItem::AutoMaticM) return;
  if (item == TWindowItem::Harmonic1) Harmonic1->setChecked(on);
  if (item == TWindowItem::Melodic1) Melodic1->setChecked(on);
}

void TForm_Spanivo::SetDeviceName(const QString& name) { deviceName_ = name; }

// Losing the table resets the help context to 213. ReturnClick sets its own value after destroying
// the tables, so that its value is the one that remains.
void TForm_Spanivo::SetActiveTable(TTableau3D* table) {
  table_ = table;
  if (!table) helpContext_ = 213;
}

// The hook may be empty, and then nothing happens.
void TForm_Spanivo::ReleaseQuotationWindow() {
  if (SpanivoHooks().CloseQuotation) SpanivoHooks().CloseQuotation(*this);
}

// ---------------------------------------------------------------- return, exit, close

void TForm_Spanivo::ReturnClick() {
  // While a question plays or the session is paused the click is ignored, because the table it
  // would destroy is still in use.
  if (playing_ || paused_) return;
  Bouton_Retour->hide();
  ReleaseQuotationWindow();
  // The session ends before the tables go, as in CloseExercise, because the question engine
  // belongs to the table.
  EndSession();
  DestroyTables();
  Bouton_Command->hide();
  Bouton_Melo->hide();
  CTempo1->hide();
  Edit_Melodic->hide();
  Label_Melodic->hide();
  ShowStartScreen(true);
  for (QAction* a : {Adaptor1, Change, SetUp, DeviceInfo, PitchRefer, Tessiture1}) a->setEnabled(false);
  SetPrompt(WelcomeLine());
  helpContext_ = 21;
  for (QWidget* w : std::initializer_list<QWidget*>{Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5,
                                                    LabelPitREf, ComboBox1, Button_Combo})
    w->hide();
  Horloge->Stop();
  Horloge->Reset();
  Horloge->hide();
  for (QLabel* box : {Edit_Juste, Edit_Total, Edit_Note}) box->clear();
  ClearAnswerBox();
}

void TForm_Spanivo::ExitClick() {
  if (playing_ || paused_) return;
  // In cycle mode leaving means ending the objective. In free mode the exercise is closed and the
  // window is hidden, not deleted here.
  if (cycleMode_) {
    EndObjective();
    return;
  }
  CloseExercise();
  hide();
}

// A close request is refused while a question plays. After ExitClick the exercise is already
// closed, and the call to CloseExercise then returns early.
void TForm_Spanivo::closeEvent(QCloseEvent* event) {
  if (playing_) {
    event->ignore();
    return;
  }
  CloseExercise();
  if (Horloge) Horloge->Stop();
  event->accept();
}

void TForm_Spanivo::CloseExercise() {
  // A second call must not store the results or tell the main window again. Restoring the cursor
  // does nothing when no override is set.
  if (closing_) {
    QApplication::restoreOverrideCursor();
    return;
  }
  EndSession();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Results are stored while the table, and the engine it owns, still exist.
  StoreResultsAutoSave();
  // With automatic saving on, the settings groups listed here are written. Otherwise free mode
  // writes just the flag itself, so that switching it off is remembered, and cycle mode writes
  // nothing at this point.
  if (settings_.AutoSaveSettings) {
    SaveSettings(isgCommands | isgRange | isgInstrument | isgAutoSave);
  } else if (!cycleMode_) {
    SaveIntervalAutoSaveFlag(user_, settings_);
  }
  if (Horloge) Horloge->Stop();
  DestroyTables();
  // A cycle may end while a question plays (its time is up): the player has
  // gone with the table and will not say so.
  playing_ = false;
  // From here on changeEvent ignores activation changes, and the destructor does not destroy the
  // tables a second time.
  closing_ = true;
  if (cycle_.Validated) {
    hide();
    ShowDialogText(SpanivoMsg(838) + cycle_.CycleName() + QLatin1Char('\r') + SpanivoMsg(839));
  }
  QuitHelp();
  TellMainClosed();
  QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- devices

void TForm_Spanivo::EnsureDevice() {
  if (!table_) return;
  TSpanivo& e = *Engine();
  if (!table_->OutputOpen) {
    TMidiOut& out = *e.MidiOut;
    if (!OpenWindowOutput(out, ComboBox1, [&out](uint16_t& id) { return out.OpenDeviceOrFirst(id); })) return;
    table_->OutputOpen = true;
    e.Interval->SetMidiHandle(e.MidiOut->Handle);
  }
  statusRetries_ = 0;
  SendMain(MsgExerciseRegister, 0, handle_);
}

void TForm_Spanivo::ReleaseDevices() {
  if (!table_) return;
  // A running example is stopped before the output it might use is closed.
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  TSpanivo& e = *Engine();
  e.MidiOut->ResetAndClose();
  e.MidiOut->IsOpen = false;
  OpenCloseMidiOut();
  // This flag is what makes EnsureDevice and EnsureDeviceBeforeSound open the output again later.
  table_->OutputOpen = false;
}

void TForm_Spanivo::ReattachDevices() {
  if (!table_) return;
  TSpanivo& e = *Engine();
  // TryOpenDevice takes an 8-bit number, so larger ones are left out; a cast would turn 256 into
  // device 0.
  if (!e.MidiOut->IsOpen && midiDevice_ <= 255) {
    table_->OutputOpen = e.MidiOut->TryOpenDevice(static_cast<uint8_t>(midiDevice_));
    e.Interval->SetMidiHandle(e.MidiOut->Handle);
  }
  SendMain(MsgExerciseRegister, 0, handle_);
  // The clock runs on unless the session is paused or the command state is 1, the same test that
  // changeEvent makes on activation.
  if (!paused_ && commandState_ != 1) Horloge->Start();
}

void TForm_Spanivo::ClockStopped() { ShowPause(); }

void TForm_Spanivo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  // A language change has been dealt with above. What follows is for activation changes, and not
  // once the exercise is closed, when the tables are gone.
  if (event->type() != QEvent::ActivationChange || closing_) return;
  if (isActiveWindow()) {
    QuitHelp();
    if (!paused_ && table_ && commandState_ != 1) Horloge->Start();
    SendMain(MsgChildClosed, 10, 0);
    SendMain(MsgExerciseActivated, 0, handle_);
    // This undoes the freeing done on deactivation. The output is released first, because
    // ReattachDevices opens it only when it is marked closed.
    if (midiInputsFreed_ && table_) {
      CreateMidiInputs();
      ReleaseDevices();
      ReattachDevices();
    }
  }
  // The state is asked again rather than taken from an else, so a window that lost its activation
  // during the calls above is handled here too.
  if (!isActiveWindow() && table_) {
    // The pupil is elsewhere: the session time stops with the window and
    // the MIDI keyboards answer no more until it is active again.
    if (!paused_) Horloge->Stop();
    FreeMidiInputs();
    if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  }
}

// A closed output (handed over, or taken by an example file) opens again
// before a sound; the help goes first.
void TForm_Spanivo::EnsureDeviceBeforeSound() {
  if (!table_ || table_->OutputOpen) return;
  QuitHelp();
  EnsureDevice();
}

// ---------------------------------------------------------------- messages

MsgResult TForm_Spanivo::HandleMessage(uint32_t msg, WParam w, LParam l) {
  // The shared frame handles its messages first, and what it accepts does not reach the switch.
  if (HandleFrameMessage(msg, w, l)) return 0;
  switch (msg) {
    case MM_MCINOTIFY:
      if (TSpanivoTableau* t = IntervalTable()) {
        t->StopExample();
        // Only the working window takes the output back; another one may
        // hold it now.
        if (isActiveWindow()) {
          if (!t->OutputOpen) t->ReopenOutput();
          t->Engine->Interval->SetMidiHandle(t->Engine->MidiOut->Handle);
        }
      }
      return 0;
    case MsgPlayerEnd:
      // Clearing the flag lets Return, Exit and closing work again. Return comes back just in free
      // mode and with a table present.
      playing_ = false;
      if (table_ && !cycleMode_) Bouton_Retour->show();
      Bouton_Exit->show();
      return 0;
    case MsgMidiSetupClosed:
      // The instrument is the low byte of w. Here it is kept in the settings, whereas
      // MsgInstrumentChosen passes it to the engine for the sound.
      settings_.Instrument = static_cast<uint8_t>(w & 0xFF);
      return 0;
    case MsgTheoryShown: helpOpen_ = true; return 0;
    case MsgDialogOpened: lastDialog_ = static_cast<WindowHandle>(l); return 0;
    case MsgMidiOutStatus: {
      if (!table_) return 0;
      TSpanivo& e = *Engine();
      // For the message with w 1 and l 0 the count allows eleven attempts: it reads 0 at the first
      // and 10 at the eleventh, and the twelfth message gives up. EnsureDevice sets it back to 0.
      if (w == 1 && l == 0 && statusRetries_ > 10) {
        table_->OutputOpen = false;
        return 0;
      }
      ++statusRetries_;
      uint16_t id = 0;
      if (e.MidiOut->OpenFirstAvailable(id)) {
        table_->OutputOpen = true;
        midiDevice_ = id;
        // The device number doubles as the list index. The name is read from the list afterwards,
        // so it belongs to the new selection.
        ComboBox1->setCurrentIndex(id);
        deviceName_ = ComboBox1->currentText();
        e.Interval->SetMidiHandle(e.MidiOut->Handle);
      } else {
        ShowMessage(SpanivoMsg(14) + SpanivoMsg(15));
      }
      // The window registers even when no output could be opened.
      SendMain(MsgExerciseRegister, 0, handle_);
      return 0;
    }
    case MsgChildClosed:
      if (w == 1) {
        if (table_ && table_->Grid.Marked) table_->RemoveAnswerMark();
        for (QLabel* box : {Edit_Juste, Edit_Total, Edit_Note}) box->clear();
        Horloge->Reset();
      } else if (w == 4) {
        Tessiture1->setEnabled(true);
      }
      // 5: the quotation window is gone.
      return 0;
    case MsgInstrumentChosen:
      // Without a table there is no engine and the choice has no effect here.
      if (TSpanivo* e = Engine()) e->Interval->SetInstruments(static_cast<uint8_t>(w & 0xFF));
      return 0;
    case MsgMidiInput:
      if (w == 0) MidiInput(static_cast<uint32_t>(l));
      return 0;
    case WM_CLOCKALERT:
      // In cycle mode the alert with w 5 ends the objective, possibly in the middle of a question,
      // which is why CloseExercise clears playing_ itself. In free mode the alert is ignored.
      if (w == 5 && cycleMode_) {
        SetClockCountdown(Horloge, 0);
        EndObjective();
      }
      return 0;
    default: return 0;
  }
}
}  // namespace vocaris
