/*
 * Runs the exercise window where a pupil reads rhythms (activity 1) or takes them as dictation
 * (activity 2), chosen on a home page (activity 0). The constructor opens the database session,
 * loads the settings and builds the controls, then Relabel, ShowWorkingPage and LayOut give them
 * texts, visibility and places; these run again when the language, page or size changes. Buttons,
 * clock and canvas hold the central panel's handle, and the panel passes their messages to
 * HandleMessage, which hands them out. EnterActivity and BackToHome begin and end a session,
 * sharing activity_, session_ and the canvas.
 */
#include "exercises/rhythm/rhythm_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window_rules.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/sign_g.h"
#include "notation/val_draw.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/data_module.h"
#include "shell/main_window.h"
#include "shell/routing.h"
#include "sound/midi_out.h"
#include "foundation/general_helpers.h"

namespace vocaris {

// The constructor points this at the new window. The destructor clears it only while it still
// points at the window going away, so a window opened in the meantime keeps its entry.
TForm_Pulsaro* RhythmWindow = nullptr;

namespace {

QString PulsaroMsg(uint32_t n) { return GetMessageText(n); }
int PulsaroRound(double x) { return static_cast<int>(Round(x)); }

// The client area under the menu: it carries the page colours and passes the
// messages of the buttons and the canvas to the window.
class TPulsaroPanel : public QWidget, public TMessageReceiver {
 public:
  explicit TPulsaroPanel(TForm_Pulsaro* window) : QWidget(window), window_(window) { handle_ = RegisterWindow(this); }
  ~TPulsaroPanel() override { UnregisterWindow(handle_); }
  // Answers 0 once detached. The panel is a child widget, so it is destroyed only after the
  // window's own destructor body has run; a message arriving in between must not reach a window
  // that is already taken apart.
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    return window_ ? window_->HandleMessage(msg, w, l) : 0;
  }
  void Detach() { window_ = nullptr; }
  QColor Colour = ToQColor(kRhythmHomeColour);

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colour); }

 private:
  TForm_Pulsaro* window_;
  WindowHandle handle_ = 0;
};

// The working page's header: a vertical gradient of the activity's colours.
class TPulsaroHeader : public QWidget {
 public:
  using QWidget::QWidget;
  QColor Top = Qt::white, Bottom = Qt::white;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Top);
    g.setColorAt(1, Bottom);
    p.fillRect(rect(), g);
  }
};

// An activity button of the home page: its caption in the largest font that fits.
class TPulsaroActivityButton : public TCustomBouton_PolyMono {
 public:
  using TCustomBouton_PolyMono::TCustomBouton_PolyMono;

 protected:
  // The base class paints the button with an empty caption, then the real one is put back and
  // drawn here. CaptionList has to be restored before the end, because Relabel and the next
  // painting rely on it.
  void paintEvent(QPaintEvent* event) override {
    const QString text = Caption();
    const QStringList saved = CaptionList;
    CaptionList = QStringList{QString()};
    TCustomBouton_PolyMono::paintEvent(event);
    CaptionList = saved;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF face = FaceRect().adjusted(6, 6, -6, -6);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    // The search starts from the height and goes down a pixel at a time until the text fits the
    // width. A face 100 high starts at 45 px (100 / 2.2, cut). At 8 px it stops without measuring,
    // so a very long caption may still be wider than the face.
    int px = std::max(8, static_cast<int>(face.height() / 2.2));
    for (; px > 8; --px) {
      f.setPixelSize(px);
      if (QFontMetrics(f).horizontalAdvance(text) <= face.width()) break;
    }
    // Needed when the loop ran down to 8: the last size set inside it was then 9, or none at all
    // when the search started at 8.
    f.setPixelSize(px);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(face.translated(1.2, 1.2), Qt::AlignCenter, text);
    p.setPen(MouseOver() ? QColor(Qt::yellow) : QColor(0, 0xFF, 0xFF));
    p.drawText(face, Qt::AlignCenter, text);
  }
};

}  // namespace


// ---------------------------------------------------------------- creation

TForm_Pulsaro* TForm_Pulsaro::Create(QWidget* owner, const TUser& user) { return new TForm_Pulsaro(owner, user); }

// The order of the steps matters. The panel comes before the database check because the destructor
// detaches it even for a refused window. Settings are loaded before BuildControls, which reads
// note size, bars, tolerance and display flags from them, and BuildMenus runs first because
// BuildControls ticks MenuAutoSession.
TForm_Pulsaro::TForm_Pulsaro(QWidget* owner, const TUser& user) : TExerciseWindow(owner, user, 17) {
  RhythmWindow = this;
  auto* panel = new TPulsaroPanel(this);
  panel_ = panel;
  setCentralWidget(panel_);
  {
    // Without its database session the window goes at once, after saying why.
    TDataModuleUse module;
    // A refusal leaves the constructor here, before any control is built and with constructed_
    // still false. LayOut and the event handlers test the canvas or constructed_ for this reason,
    // and closeEvent then saves no settings.
    if (!module->Connect()) {
      tag_ = kRefusedTag;
      ShowMessage(module->OpenFailureText(PulsaroMsg(169)));
      return;
    }
  }
  // This is the size the window takes when the user leaves the maximised state set on the next
  // line.
  ResizeWithinScreen(QSize(1024, 740));
  setWindowState(Qt::WindowMaximized);  // it lives over the whole screen
  // The fallback note size follows the screen height, the factor being 9/1024: a screen 1024 high
  // gives 9. One 600 high gives 5.27, which the lower limit raises to 6. LoadRhythmSettings uses
  // it when no note size is stored.
  middleNoteSize_ = static_cast<uint8_t>(std::max(6, PulsaroRound(ScreenHeight() * 0.0087890625)));
  session_.UserName = user_.Code != 0 ? user_.Name : QString();
  // Only the whole part of Now() is kept as the session's date; StartTime and EndTime keep the
  // fraction too.
  session_.SessionDate = static_cast<double>(static_cast<int64_t>(Now()));
  settings_ = LoadRhythmSettings(user_, middleNoteSize_);
  BuildMenus();
  BuildControls();
  BuildSeriesLinks();
  BuildWritingControls();
  ProbeMidiOutputs(ComboBox1);
  if (!Failed()) {
    // The device the probing settled on replaces the stored one in the settings. If the canvas
    // cannot select it, device 0 is tried instead.
    settings_.MidiOutDevice = midiDevice_;
    if (!Canvas->SelectOutput(midiDevice_)) Canvas->SelectOutput(0);
  }
  ApplySounds();
  BuildDeviceControls();
  Relabel();
  ShowWorkingPage(false);
  LayOut();
  // Set last on purpose: until now tempo changes, activation changes and the scroll bar part of
  // resizeEvent are ignored, since they would work on a half-built window.
  constructed_ = true;
}

TForm_Pulsaro::~TForm_Pulsaro() {
  closing_ = true;
  constructed_ = false;
  dialogs_.reset();
  // Detached before the report and the canvas go, so that messages sent while they stop and close
  // are answered with 0 by the panel and not handled by this window.
  static_cast<TPulsaroPanel*>(panel_)->Detach();
  if (report_) delete report_.data();
  if (Canvas) {
    Canvas->StopPlayback();
    Canvas->StopMetronome();
    // Deleted by hand, with its sounds stopped first, rather than left to the scroll area that
    // owns it. The pointer is cleared because LayOut and the event handlers take a null canvas as
    // the sign to do nothing.
    delete Canvas;
    Canvas = nullptr;
  }
  UnregisterWindow(handle_);
  handle_ = 0;
  if (RhythmWindow == this) RhythmWindow = nullptr;
  if (tag_ != kRefusedTag) TellMainClosed();  // a refused window never opened
}

void TForm_Pulsaro::BuildControls() {
  Panel321 = new TPulsaroHeader(panel_);
  Panel_Page1 = new QWidget(panel_);
  Panel_Page1->setAttribute(Qt::WA_StyledBackground);
  Panel_Page1->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #85e08b, stop:1 #2c8a48);"));
  Label_Bienvenue = new QLabel(Panel_Page1);
  Label_Bienvenue->setStyleSheet(QStringLiteral("QLabel { color: #000080; background: transparent; }"));
  ReadingButton = new TPulsaroActivityButton(Panel_Page1);
  // Faces dark from top to bottom: the light captions read on every part.
  ReadingButton->ButtonColor = 0x800080;
  ReadingButton->ButtonColor1 = 0x3A003A;
  // The two activity buttons post a message instead of starting the activity inside their own
  // click. HandleMessage takes MsgChildClosed with 28 as theirs and starts the reading for 1 and
  // the dictation for 2.
  ReadingButton->OnClick = [this](TShapedButton&) { PostWindowMessage(HandleOf(panel_), MsgChildClosed, 28, 1); };
  DictationButton = new TPulsaroActivityButton(Panel_Page1);
  DictationButton->ButtonColor = 0x800000;
  DictationButton->ButtonColor1 = 0x3A0000;
  DictationButton->OnClick = [this](TShapedButton&) { PostWindowMessage(HandleOf(panel_), MsgChildClosed, 28, 2); };

  RytmBoxTempo1 = new TRytmCtrlTempo2(Panel321);
  RytmBoxTempo1->SetTempo(60);
  // Whether the metronome ticks is read before the tempo is set. One that was ticking is stopped
  // and started again so that it runs at the new tempo; one that was silent stays silent.
  RytmBoxTempo1->OnChange = [this](TCtrlBase&) {
    if (!constructed_ || !Canvas) return;
    MetronomePanel->hide();
    const bool ticking = Canvas->Metronome().On();
    Canvas->SetTempo(RytmBoxTempo1->Tempo());
    if (ticking) {
      Canvas->StopPlayback();
      Canvas->StopMetronome();
      Canvas->StartMetronome();
    }
  };
  MetronomePanel = new TPanelMet(panel_);
  MetronomePanel->OnChoose = [this](float ticks) {
    RytmBoxTempo1->SetBeatUnit(ticks);
    const bool ticking = Canvas->Metronome().On();
    Canvas->SetBeatTicks(ticks);
    if (ticking) {  // the metronome goes on at the new beat
      Canvas->StopPlayback();
      Canvas->StopMetronome();
      Canvas->StartMetronome();
    }
  };
  RytmBoxTempo1->AttachedPanel = MetronomePanel;
  ToleranceBox = new TBoxTolerence(Panel321);
  ToleranceBox->Tolerance = settings_.TapTolerance;
  ToleranceBox->OnClick = [this] {
    // The tolerance dialog comes with the rhythm settings dialogs; meanwhile
    // a click steps through the usual tolerances.
    SetTapTolerance(NextTolerance(settings_.TapTolerance));
  };
  Label_SerieName = new QLabel(Panel321);
  Label_SerieName->installEventFilter(this);
  // The header's gradient runs from pale yellow to magenta: its texts sit on
  // white plates of their own, which keep their colours readable over all of it.
  Label_SerieName->setStyleSheet(
      QStringLiteral("QLabel { color: #000080; font-weight: bold; background: white; padding: 0 3px; }"));
  Label_PatName = new QLabel(Panel321);
  Label_PatName->installEventFilter(this);
  Label_PatName->setStyleSheet(
      QStringLiteral("QLabel { color: #800000; font-weight: bold; background: white; padding: 0 3px; }"));
  LabelScoreRead = new QLabel(Panel321);
  LabelScoreRead->setStyleSheet(
      QStringLiteral("QLabel { color: #c00000; font-weight: bold; background: white; padding: 0 3px; }"));
  LabelScoreRead->hide();

  RadioGroup_Origine = new QGroupBox(panel_);
  RadioGroup_Origine->setStyleSheet(QStringLiteral("QGroupBox { color: #000080; font-weight: bold; background: #f0f0f0; }"
                                                   " QRadioButton { color: #000080; font-weight: normal; }"
                                                   // An origin that cannot be chosen looks so.
                                                   " QRadioButton:disabled { color: #6d6d6d; }"));
  auto* originLayout = new QVBoxLayout(RadioGroup_Origine);
  for (size_t i = 0; i < OriginItems.size(); ++i) {
    OriginItems[i] = new QRadioButton(RadioGroup_Origine);
    originLayout->addWidget(OriginItems[i]);
    // Connected to clicked and not to toggled: clicked comes from the user alone, so the
    // setChecked below selects the starting origin without running OriginClick.
    connect(OriginItems[i], &QRadioButton::clicked, this, [this, i] { OriginClick(static_cast<int>(i)); });
  }
  OriginItems[1]->setChecked(true);

  GenesisPanel = new TPanelGenesis(panel_);
  // The panel reports which of its five actions was clicked, 0 to 4; any other number is ignored.
  GenesisPanel->OnClick = [this](int which) {
    switch (which) {
      case 0: ImportSeriesClick(false); break;
      case 1: SeePatternClick(); break;
      case 2: ImportPatternClick(); break;
      case 3: GenerateSeries(); break;
      case 4: WritingBoxLabelClick(); break;
      default: break;
    }
  };
  GenesisPanel->ShowForOrigin(1);
  GenesisPanel->SetCreateAvailable(false);

  GroupBoxSwitch = new QGroupBox(Panel321);
  GroupBoxSwitch->setStyleSheet(QStringLiteral("QGroupBox { background: #ffffff; border: 1px solid #808080; }"));
  auto* switchLayout = new QHBoxLayout(GroupBoxSwitch);
  RadioButtonGene = new QRadioButton(GroupBoxSwitch);
  RadioButtonExe = new QRadioButton(GroupBoxSwitch);
  switchLayout->addWidget(RadioButtonGene);
  switchLayout->addWidget(RadioButtonExe);
  RadioButtonGene->setChecked(true);
  RadioButtonExe->setEnabled(false);
  GroupBoxSwitch->hide();

  Panel_NumBar = new QWidget(Panel321);
  Panel_NumBar->setAttribute(Qt::WA_StyledBackground);
  Panel_NumBar->setStyleSheet(QStringLiteral("background: #ffffe0;"));
  Label2 = new QLabel(Panel_NumBar);
  Label2->setStyleSheet(QStringLiteral("color: #000080;"));
  Edit_NumBar = new QLineEdit(Panel_NumBar);
  // The number cannot be typed. PopupMenu1 offers 1 to 12, so a choice made there always hands
  // SetNumBar a value in that range, and two characters are enough to show it.
  Edit_NumBar->setReadOnly(true);
  Edit_NumBar->setMaxLength(2);
  Edit_NumBar->setAlignment(Qt::AlignCenter);
  Edit_NumBar->setCursor(Qt::PointingHandCursor);
  Edit_NumBar->installEventFilter(this);
  PopupMenu1 = new QMenu(Edit_NumBar);
  for (int bars = 1; bars <= 12; ++bars)
    PopupMenu1->addAction(QString::number(bars), this, [this, bars] { SetNumBar(static_cast<uint8_t>(bars)); });

  Panel_Lecteur = new QWidget(panel_);
  Panel_trainer = new QWidget(panel_);
  Panel_Correction = new QWidget(panel_);
  ScrollBox1 = new QScrollArea(panel_);
  // LayOut sizes the canvas itself, as wide as the page nearly is and as high as its rows need. A
  // resizable scroll area would override that size.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Canvas = new TBatucaCadre2(ScrollBox1, 0, 0, 400, 1000);
  ScrollBox1->setWidget(Canvas);
  // The canvas sends its messages to the panel, which hands them to HandleMessage.
  Canvas->Notify = HandleOf(panel_);
  Canvas->SetNoteSize(settings_.NoteSize);
  Canvas->Clear();  // its staff and time signature at that size
  Canvas->SpacingMode = 1;
  Canvas->Stems = settings_.Flags.Options.StemsDown ? 1 : 0;
  Canvas->Beaming = settings_.Flags.Options.BeamEighths;
  Canvas->StaffShown = settings_.Flags.Options.ShowStaff;
  Canvas->RestsInBeams = settings_.Flags.Options.RestsInBeams;
  Canvas->DoubleDots = settings_.Flags.Options.DoubleDots;
  Canvas->SetTolerance(settings_.TapTolerance);
  Canvas->Generator().SetBarCount(settings_.NumBar);
  // Has to follow the lines above, so that the pupil's copy takes over the settings just given to
  // the canvas. A display setting added here later belongs before this call.
  Canvas->CopySettingsToCopy();
  // The pupil's copy lies over the scroll box while "Réalisation" is chosen.
  Canvas->CopyHost()->setParent(panel_, Qt::Widget);
  Canvas->CopyHost()->hide();
  // One connection serves both buttons, because they exclude each other: choosing RadioButtonGene
  // switches RadioButtonExe off, which brings the model back. BackToHome relies on this when it
  // checks RadioButtonGene.
  connect(RadioButtonExe, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ShowCopyView();
    else ShowModelView();
  });
  // Created hidden and empty; the constructor passes it to ProbeMidiOutputs, so it has to exist
  // before that call.
  ComboBox1 = new QComboBox(Panel321);
  ComboBox1->hide();

  // The buttons report to the panel (the most recent form given to them).
  ExitButton = new TExit_Button(panel_);
  BackButton = new TBack_Button(panel_);
  BackButton->hide();
  CommandButton = new TCommand_Button(panel_);
  // Play, replay, stop.
  CommandButton->SetStateCaption(1, 458);
  SuspendButton = new TSuspend_Button(panel_);
  PlayTestButton = new TPlayTest_Button(panel_);
  TrainingButton = new TTraining_Button(panel_);
  // It starts the scored reading, not a practice: "Lecture" / "Reading".
  TrainingButton->CaptionIds[1] = kScoredReadingCaption;
  TrainingButton->ReloadTexts();
  CorrectionButton = new TCorrection_Button(panel_);
  SolutionButton = new TSolution_Button(panel_);
  NextButton = new TNext_Button(panel_);
  // The buttons are created on panel_ and then moved into their group's panel. Qt hides a widget
  // when its parent changes, so those wanted at the start of a page are shown again by
  // ShowWorkingPage.
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{CommandButton, SuspendButton, PlayTestButton})
    b->setParent(Panel_Lecteur);
  TrainingButton->setParent(Panel_trainer);
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{CorrectionButton, SolutionButton, NextButton})
    b->setParent(Panel_Correction);
  TicTacButton = new TTicTac_Button(panel_);
  // Button and canvas are tied both ways: the button's clicks reach OnTicTac through the panel,
  // and the canvas gets the button's own handle.
  TicTacButton->TargetHandle = HandleOf(panel_);
  Canvas->MetronomeButton = HandleOf(TicTacButton);
  EraseButton = new TErase_Button(panel_);
  EraseButton->TargetHandle = HandleOf(panel_);
  Clock = THorloge::CreateForForm(panel_, 0, 0, 24, 0x008000);
  // Through this handle the clock reports that the pupil stopped it and that a set time has been
  // reached, both dealt with in HandleMessage.
  Clock->MessageWindow = HandleOf(panel_);
  Edit_NumBar->setText(QString::number(settings_.NumBar));
  MenuAutoSession->setChecked(settings_.AutoSaveResults);
  // Qt places later siblings above earlier ones, and this panel was made near the start. Without
  // raising it, it would open under the origin box, the scroll box and the buttons.
  MetronomePanel->raise();
}

// ---------------------------------------------------------------- texts and layout

void TForm_Pulsaro::Relabel() {
  // Puts every text in the current language, at the start and again on each language change. Texts
  // change the sizes of labels and buttons, so the layout follows near the end, and the graphs are
  // made anew because they get their captions when constructed. A user code of 0 is a guest, named
  // by message 267.
  QString caption = PulsaroMsg(1369);
  caption += QStringLiteral(" - ") + (user_.Code != 0 ? NameInText(user_.Name) : PulsaroMsg(267));
  setWindowTitle(caption);
  Label_Bienvenue->setText(PulsaroMsg(177) + QStringLiteral("\n      ") + PulsaroMsg(600));
  ReadingButton->CaptionList = {PulsaroMsg(599)};
  DictationButton->CaptionList = {PulsaroMsg(598)};
  ReadingButton->SetHint(PulsaroMsg(512));
  DictationButton->SetHint(PulsaroMsg(513));
  UpdateSeriesCaption();
  // Three cases: outside a cycle an available pattern keeps its label, translated from the text it
  // shows now; in a cycle the cycle's own pattern name is shown if it has one; otherwise message
  // 468 stands in.
  if (patternAvailable_ && !CurriculumMode())
    Label_PatName->setText(PatternLabelInLanguage(Label_PatName->text()));
  else
    Label_PatName->setText(CurriculumMode() && !cycle_->PatternName.isEmpty() ? cycle_->PatternName : PulsaroMsg(468));
  Label_SerieName->setToolTip(PulsaroMsg(471));
  Label_PatName->setToolTip(PulsaroMsg(474));
  ShowScoreText(questionMark_);
  RadioGroup_Origine->setTitle(PulsaroMsg(1363));
  // Item i takes message 441 + i, so item 2 takes 443. The messages have to stay consecutive and
  // in the order of the buttons.
  for (size_t i = 0; i < OriginItems.size(); ++i) OriginItems[i]->setText(PulsaroMsg(441 + static_cast<uint32_t>(i)) + QLatin1Char(' '));
  static constexpr uint32_t kGenesisTexts[5] = {444, 445, 446, 447, 448};
  for (size_t i = 0; i < 5; ++i) GenesisPanel->Labels[i]->setText(PulsaroMsg(kGenesisTexts[i]));
  RadioButtonGene->setText(PulsaroMsg(524));
  RadioButtonExe->setText(PulsaroMsg(525));
  // The message can hold its line break spelled out as the four characters \r\n rather than as
  // control characters; each such group becomes a real newline.
  Label2->setText(PulsaroMsg(464).replace(QStringLiteral("\\r\\n"), QStringLiteral("\n")));
  Edit_NumBar->setToolTip(PulsaroMsg(460));
  ComboBox1->setToolTip(PulsaroMsg(196));
  ExitButton->SetHint(PulsaroMsg(459));
  BackButton->SetHint(PulsaroMsg(187));
  CommandButton->SetHint(PulsaroMsg(455));
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{CommandButton, SuspendButton, PlayTestButton,
                                                              TrainingButton, CorrectionButton, SolutionButton,
                                                              NextButton})
    b->ReloadTexts();
  ExitButton->ReloadTexts();
  BackButton->ReloadTexts();
  EraseButton->SetLanguage(InterfaceLanguage);
  RelabelMenus();
  if (MenuDecice) RelabelDevices();
  ToleranceBox->update();
  RelabelSeriesLinks();
  RelabelWritingControls();
  // The activity menu's items answer their letters, as in the other exercises.
  GiveMenuMnemonics(MenuActif);
  SetCycleCaption();
  RelabelParts();
  LayOut();
  if (SessionGraph) MakeGraphs();
}

// Works out every place from the panel's width and height, with lower limits in pixels for small
// windows. Controls are placed from the edges of those placed before them, so the order of the
// steps cannot be changed freely. It changes no page's visibility: ShowWorkingPage decides that,
// and callers run LayOut after it. It returns at once while there is no canvas, since resize
// events can come that early.
void TForm_Pulsaro::LayOut() {
  if (!panel_ || !Canvas) return;
  const int W = panel_->width(), H = panel_->height();
  const bool wide = W >= 900;
  const int fontA = wide ? PulsaroRound(H * 0.02) : PulsaroRound(H * 0.016);
  const int t = std::max(2, PulsaroRound(H * 0.004));
  QFont labelFont(QStringLiteral("Liberation Sans"));
  labelFont.setPixelSize(std::max(11, fontA));
  labelFont.setBold(true);

  // The tempo box is the starting point for the column on the left and for the tolerance box. On a
  // panel of 1920 x 1000 it is 367 wide and 82 high, with a margin t of 4.
  RytmBoxTempo1->setGeometry(t, t, PulsaroRound(W * 0.191), std::max(40, PulsaroRound(H * 0.082)));
  const QRect tempo = RytmBoxTempo1->geometry();
  // Wider on a wide screen, where its caption is set larger.
  ToleranceBox->setGeometry(tempo.right() + 6, tempo.top(), std::max(180, PulsaroRound(W * 0.125)),
                            std::max(34, tempo.height() / 2));
  const int originTop = tempo.bottom() + std::max(3, H / 200);
  const int originH = std::max(96, PulsaroRound(H * 0.14));
  RadioGroup_Origine->setGeometry(1, originTop, PulsaroRound(W * 0.19125), originH);
  QFont itemFont(QStringLiteral("Liberation Sans"));
  itemFont.setPixelSize(std::max(11, PulsaroRound(H * 0.016)));
  RadioGroup_Origine->setFont(itemFont);
  GenesisPanel->setGeometry(RadioGroup_Origine->geometry().right() + 1, originTop, PulsaroRound(W * 0.2325), originH);
  // Heights of the label centres as parts of the origin box's height. With originH 140, label 1 is
  // centred at 14 + 4 = 18, label 2 at 60 and label 3 at 102. Labels 0 and 4 have the same place
  // and would cover each other if shown together.
  static constexpr double kLabelTops[5] = {0.38, 0.10, 0.40, 0.70, 0.38};
  for (size_t i = 0; i < 5; ++i) {
    QLabel* l = GenesisPanel->Labels[i];
    l->setFont(labelFont);
    l->adjustSize();
    l->move(6, PulsaroRound(originH * kLabelTops[i]) - l->height() / 2 + 4);
  }
  const int genesisRight = GenesisPanel->geometry().right();
  // Working header.
  const int numLeft = genesisRight + 6;
  Panel_NumBar->setGeometry(numLeft, t, PulsaroRound(W * 0.18), std::max(40, PulsaroRound(H * 0.055)));
  QFont small(QStringLiteral("Liberation Sans"));
  small.setPixelSize(std::max(10, Panel_NumBar->height() / 3 - 1));
  Label2->setFont(small);
  Label2->setGeometry(4, 2, PulsaroRound(Panel_NumBar->width() * 0.8), Panel_NumBar->height() - 4);
  QFont editFont = small;
  editFont.setPixelSize(std::max(12, PulsaroRound(Panel_NumBar->height() * 0.39)));
  Edit_NumBar->setFont(editFont);
  Edit_NumBar->setGeometry(PulsaroRound(Panel_NumBar->width() * 0.84), 4, PulsaroRound(Panel_NumBar->width() * 0.14),
                           Panel_NumBar->height() - 8);
  // In dictation the switch takes the tolerance box's place.
  GroupBoxSwitch->setGeometry(ToleranceBox->x(), t, std::min(PulsaroRound(W * 0.25), numLeft - 6 - ToleranceBox->x()),
                              ToleranceBox->height() + 8);
  QFont nameFont(QStringLiteral("Liberation Sans"));
  nameFont.setPixelSize(std::max(11, PulsaroRound(H * 0.018)));
  nameFont.setBold(true);
  for (QLabel* l : {Label_SerieName, Label_PatName, LabelScoreRead}) l->setFont(nameFont);
  Label_SerieName->setGeometry(numLeft, Panel_NumBar->geometry().bottom() + 4, PulsaroRound(W * 0.35), nameFont.pixelSize() + 8);
  Label_PatName->setGeometry(numLeft, Label_SerieName->geometry().bottom() + 2, PulsaroRound(W * 0.35), nameFont.pixelSize() + 8);
  LabelScoreRead->setGeometry(Panel_NumBar->geometry().right() + 10, t + 4, PulsaroRound(W * 0.2), nameFont.pixelSize() + 8);

  // Button panels right of the genesis panel, below the names.
  const int bx = 9;
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{CommandButton, SuspendButton, PlayTestButton,
                                                              TrainingButton, CorrectionButton, SolutionButton,
                                                              NextButton}) {
    // Sized before anything is placed, because buttonH, panelW and the positions below are read
    // from the resulting sizes.
    b->SizeToFormSmall();
  }
  // The player panel, and below it the trainer (reading) or the correction
  // panel (dictation), at the same left.
  const int buttonH = CommandButton->height();
  const int panelW = CommandButton->width() + SuspendButton->width() + 30;
  const int panelTop = Label_PatName->geometry().bottom() + 2;
  Panel_Lecteur->setGeometry(numLeft, panelTop, panelW, buttonH + 6);
  Panel_trainer->setGeometry(numLeft, Panel_Lecteur->geometry().bottom() + 1, panelW, buttonH + 6);
  // The same rectangle as Panel_trainer. That works because ShowWorkingPage shows the trainer in
  // activity 1 and this panel in activity 2, never both.
  Panel_Correction->setGeometry(numLeft, Panel_Lecteur->geometry().bottom() + 1, panelW, buttonH + 6);
  CommandButton->move(bx, 3);
  SuspendButton->move(CommandButton->geometry().right() + 10, 3);
  // Shares its place with SuspendButton, so only one of the two may be visible at a time.
  // CorrectionButton and NextButton share a place in the same way.
  PlayTestButton->move(CommandButton->geometry().right() + 10, 3);
  TrainingButton->move(bx, 3);
  CorrectionButton->move(bx, 3);
  NextButton->move(bx, 3);
  SolutionButton->move(CorrectionButton->geometry().right() + 10, 3);
  // The metronome button as large as the two panels beside it allow (up to a
  // ninth of the window's height): without sound it is the beat to tap by.
  const int tic = std::max(32, std::min(H / 9, Panel_trainer->geometry().bottom() - panelTop));
  TicTacButton->setGeometry(Panel_Lecteur->geometry().right() + 8, panelTop, tic, tic);
  EraseButton->setGeometry(TicTacButton->geometry().right() + 5, panelTop, tic, tic);

  ExitButton->SizeToFormSmall();
  ExitButton->move(W - ExitButton->width() - 4, 2);
  BackButton->SizeToFormSmall();
  BackButton->move(ExitButton->x(), ExitButton->geometry().bottom() + 2);
  const int clockH = std::max(28, PulsaroRound(H * 0.055));
  Clock->SetClockHeight(clockH);
  Clock->move(W - Clock->width() - 6, BackButton->geometry().bottom() + 6);
  // GraphRect depends on the erase button and the clock, so the test comes after both are placed.
  // Graphs whose place is unchanged are kept. Testing SessionGraph is enough, as both graphs are
  // made and freed together.
  if (SessionGraph && (SessionGraph->geometry() != GraphRect(0) || QuestionGraph->geometry() != GraphRect(1)))
    MakeGraphs();

  // The header holds the button panels and the right column whole, whatever
  // the screen: on a short one they reach below the origin box.
  const int headerH =
      std::max({RadioGroup_Origine->geometry().bottom(), Panel_trainer->geometry().bottom(),
                Panel_Correction->geometry().bottom(), EraseButton->geometry().bottom(), GraphRect(1).bottom()}) +
      4;
  Panel321->setGeometry(0, 0, W, headerH);
  // The home page covers exactly the header's area, which reaches below the origin box, so it
  // hides the controls lying there when it is raised.
  Panel_Page1->setGeometry(0, 0, W, headerH);

  // Home page: the welcome text left, the two activities right of the middle.
  QFont welcome(QStringLiteral("Liberation Serif"));
  welcome.setPixelSize(std::max(16, PulsaroRound(H * 0.045)));
  welcome.setBold(true);
  Label_Bienvenue->setFont(welcome);
  Label_Bienvenue->adjustSize();
  Label_Bienvenue->move(PulsaroRound(W * 0.05), (headerH - Label_Bienvenue->height()) / 2);
  const int bh = std::min(PulsaroRound(H * 0.15), headerH - 20), bw = PulsaroRound(W * 0.16);
  ReadingButton->setGeometry(W / 2, (headerH - bh) / 2, bw, bh);
  DictationButton->setGeometry(W / 2 + bw + 10, (headerH - bh) / 2, bw, bh);

  // The output box, when asked for, under the tolerance box.
  ComboBox1->setGeometry(ToleranceBox->x(), ToleranceBox->geometry().bottom() + 4,
                         std::max(120, GenesisPanel->x() - ToleranceBox->x() - 90), 24);
  if (Button_Combo) Button_Combo->setGeometry(ComboBox1->geometry().right() + 4, ComboBox1->y(), 80, 24);
  ScrollBox1->setGeometry(0, headerH, W, H - headerH);
  // The copy has the scroll box's own rectangle and so covers the model completely when it is
  // shown.
  Canvas->CopyHost()->setGeometry(ScrollBox1->geometry());
  Canvas->Copy()->resize(PulsaroRound(0.99 * W), ScrollBox1->height());
  // At least as high as the visible area, so that the page is filled even without rows. With
  // RowTop giving 900 and a UnitSize of 9, the height is 900 + 72 = 972, and a scroll box 700 high
  // scrolls.
  const int canvasH = std::max(ScrollBox1->height(), Canvas->RowCount() > 0 ? Canvas->RowTop(Canvas->RowCount()) + 8 * Canvas->UnitSize : 0);
  Canvas->resize(PulsaroRound(0.99 * W), canvasH);
  LayOutWritingControls();
  FitScoreLabel();
  PlaceShortCutHelper();
}

void TForm_Pulsaro::ShowScoreText(uint8_t mark) {
  LabelScoreRead->setText(ScoreText(mark));
  FitScoreLabel();
}

// Gives the score all the room up to the exit button and wraps it when one line is too long. With
// 300 pixels free, a line of 150 stays as it is, while one of 420 becomes 300 wide and wraps. The
// width never goes below 40, even when the free room is smaller or negative. It has to run after
// the exit button is placed and after each change of text.
void TForm_Pulsaro::FitScoreLabel() {
  QLabel* label = LabelScoreRead;
  // Measured in the face and padding its style gives it, which a label never
  // shown yet has not taken.
  label->ensurePolished();
  // The label lies in the header and the exit button directly on the panel, so both edges are
  // converted to the panel's coordinates before they are compared.
  const int left = label->mapTo(panel_, QPoint(0, 0)).x();
  const int right = ExitButton->mapTo(panel_, QPoint(0, 0)).x() - 6;
  // The label's own measure on one line: its text, padding and indent.
  label->setWordWrap(false);
  const int line = label->sizeHint().width();
  const int width = std::max(40, std::min(line, right - left));
  label->setWordWrap(width < line);
  label->resize(width, std::max(label->fontMetrics().height() + 8, label->heightForWidth(width)));
}

void TForm_Pulsaro::resizeEvent(QResizeEvent* event) {
  TExerciseWindow::resizeEvent(event);
  LayOut();
  if (!constructed_ || !Canvas) return;
  // The exercise is laid out for the whole width of the screen: a narrower
  // window shows its left part, and scrolls sideways to the rest.
  const bool wide = width() >= ScreenWidth() - 4;
  // Up to four pixels short of the screen's width still counts as full width: on a screen 1920
  // wide, 1916 is enough.
  ScrollBox1->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  Canvas->CopyHost()->setVisible(activity_ == 2 && RadioButtonExe->isChecked());
}

void TForm_Pulsaro::changeEvent(QEvent* event) {
  TExerciseWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  if (event->type() == QEvent::WindowStateChange) {
    // Restored from the task bar, a window that was maximised comes back
    // maximised (laid out for the screen, its rhythm shown), whatever state
    // the window system restores it to.
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (windowState() & Qt::WindowMinimized) {
      // Remembers on minimising whether the window was maximised. A second state change while
      // still minimised has no maximised state to look at, so it keeps what was remembered.
      restoreMaximised_ = (old & Qt::WindowMaximized) != 0 || (old & Qt::WindowMinimized && restoreMaximised_);
    } else if ((old & Qt::WindowMinimized) && restoreMaximised_ && !(windowState() & Qt::WindowMaximized)) {
      restoreMaximised_ = false;
      // Delayed until the event loop runs again, so that the state is not changed while Qt is
      // still reporting a change. Going from maximised to minimised to normal thus ends maximised.
      // The flag is cleared first, so a later restore to normal by the user is respected. With
      // this as context, the call is dropped if the window is destroyed before it runs.
      QTimer::singleShot(0, this, [this] { setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); });
    }
  }
  if (event->type() != QEvent::ActivationChange || !constructed_ || closing_ || !Canvas) return;
  if (isActiveWindow()) {
    // The session clock starts again only within an activity and when the session is not paused.
    if (!paused_ && activity_ != 0) StartSessionClock();
    SendMain(MsgExerciseActivated, 0, handle_);
    TakeDevices();
    SendMain(MsgExerciseRegister, 0, handle_);
  } else {
    // The shortcut helper is part of the window: the keys it gets come back
    // here. Leaving the helper for another window counts as leaving this one.
    if (dialogs_ && Dialogs().ShortCut && QApplication::activeWindow() == Dialogs().ShortCut.data()) return;
    LeaveWindow();
  }
}

// Sets each page back to its starting look. It reads activity_ to choose between the controls and
// colours of reading and dictation, so callers set activity_ first: EnterActivity to the new
// activity, BackToHome to 0.
void TForm_Pulsaro::ShowWorkingPage(bool working) {
  auto* panel = static_cast<TPulsaroPanel*>(panel_);
  // Each page starts from the origin's links; the dictation's writing box,
  // signature chooser and copy go with it (closed, so the writing box's link
  // reads "show" again).
  if (dialogs_ && Dialogs().ValSelect && Dialogs().ValSelect->isVisible()) Dialogs().ValSelect->close();
  writingBoxOpen_ = false;
  if (dialogs_ && Dialogs().TimeSig && Dialogs().TimeSig->isVisible()) Dialogs().TimeSig->close();
  Canvas->CopyHost()->hide();
  OriginItems[2]->setEnabled(true);
  GenesisPanel->ShowForOrigin(Origin());
  // The bar count and the pattern name belong to origin 1 and are hidden for the others.
  Panel_NumBar->setVisible(Origin() == 1);
  Label_PatName->setVisible(Origin() == 1);
  Panel_Page1->setVisible(!working);
  Panel321->setVisible(working);
  // The menus are hidden in the menu bar through their menuAction; the visibility of a QMenu
  // itself concerns its popup.
  for (QMenu* m : {MenuActif, MenuCommand, Config, MenuHelp}) m->menuAction()->setVisible(working);
  // Shown on both pages. On the home page this box and the genesis panel lie under Panel_Page1,
  // which is raised over them further down.
  RadioGroup_Origine->setVisible(true);
  GenesisPanel->setVisible(true);
  ToleranceBox->setVisible(working && activity_ == 1);
  Panel_Lecteur->setVisible(working);
  Panel_trainer->setVisible(working && activity_ == 1);
  Panel_Correction->setVisible(working && activity_ == 2);
  GroupBoxSwitch->setVisible(working && activity_ == 2);
  BackButton->setVisible(working);
  Clock->setVisible(true);
  if (!working) {
    panel->Colour = ToQColor(kRhythmHomeColour);
  } else {
    const TRhythmPageColours c = RhythmPageColours(activity_);
    panel->Colour = ToQColor(c.Window);
    auto* header = static_cast<TPulsaroHeader*>(Panel321);
    header->Top = ToQColor(c.HeaderTop);
    header->Bottom = ToQColor(c.HeaderBottom);
  }
  CommandButton->show();
  SuspendButton->hide();
  PlayTestButton->hide();
  TrainingButton->setVisible(activity_ == 1);
  // Correction comes with something written on the copy.
  CorrectionButton->hide();
  SolutionButton->hide();
  NextButton->hide();
  Panel_Page1->raise();
  // Raised after the home page, which would otherwise cover it and leave the pupil without a way
  // out there.
  ExitButton->raise();
  UpdateDeviceMenus();
  panel_->update();
}

// ---------------------------------------------------------------- activities

void TForm_Pulsaro::EnterActivity(uint8_t activity) {
  // Begins a new session in the given activity. The activity is stored before ShowWorkingPage and
  // MakeGraphs, which both read it. The session counts differently from the window: reading is 1
  // here and 0 there, dictation 2 here and 1 there.
  activity_ = activity;
  commandState_ = 0;
  CommandButton->SetState(0);
  Canvas->SetDenominator(4);
  scoring_.EnterActivity();
  session_.Activity = activity == 1 ? 0 : 1;
  session_.StartTime = Now();
  resultsSaved_ = false;
  // MakeGraphs carries the percentages of existing graphs over to the new ones. Freeing them first
  // makes the new session start from zero.
  FreeGraphs();
  ShowWorkingPage(true);
  LayOut();
  // Comes after LayOut, because the graphs are placed by the clock and the erase button.
  MakeGraphs();
  Clock->Reset();
  StartSessionClock();
}

void TForm_Pulsaro::BackToHome() {
  if (Dialogs().ShortCut) Dialogs().ShortCut->hide();
  // In a cycle only the shortcut helper has been hidden by now, and the exercise goes on
  // untouched.
  if (CurriculumMode()) return;  // a cycle has no home page
  Canvas->StopPlayback();
  Canvas->StopMetronome();
  if (trainingOn_) StopTraining();
  if (Canvas->CorrectionWindow()) Canvas->CorrectionWindow()->close();
  // The next activity starts a new session: this one is saved or let go now,
  // as on closing.
  session_.EndTime = Now();
  // Called once sound and tapping have stopped and the end time is set, but before the scoring,
  // activity_ and the canvases are cleared, so the session ends with its own data still there.
  EndSession();
  FreeGraphs();
  scoring_.LeaveActivities();
  activity_ = 0;
  commandState_ = 0;
  answerShown_ = false;
  Canvas->Clear();
  Canvas->ClearList();
  Canvas->Copy()->ClearList();
  Canvas->Copy()->Clear();
  // Chosen before the other button is disabled. If the copy was on view, this switches it back to
  // the model through the toggled connection.
  RadioButtonGene->setChecked(true);
  RadioButtonExe->setEnabled(false);
  Canvas->show();
  Canvas->CopyHost()->hide();
  LabelScoreRead->hide();
  LabelSigChoice->hide();
  GroupBoxTellSig->hide();
  GroupBoxModalit->hide();
  Label_SolutionNow->hide();
  writing_->HideAnswer();
  solutionShown_ = verdictShown_ = false;
  ShowWorkingPage(false);
  LayOut();  // the emptied canvas fills the page again
  Clock->Stop();
  ShortCutHelperLeaveActivity();
}

// Place of the session graph (0) and of the question graph (1) just below it. On a panel of 1920 x
// 1000 with the erase button further left, left is 1488, the width 384 and the height 22, and the
// second graph lies 26 lower. The width does not go below 60.
QRect TForm_Pulsaro::GraphRect(int which) const {
  const int W = panel_->width(), H = panel_->height();
  const int left = std::max(PulsaroRound(W * 0.775), EraseButton->geometry().right() + 10);
  const int width = std::max(60, std::min(PulsaroRound(W * 0.2), W - left - 6));
  const int height = std::max(14, PulsaroRound(H * 0.022));
  return QRect(left, Clock->geometry().bottom() + 8 + which * (height + 4), width, height);
}

void TForm_Pulsaro::MakeGraphs() {
  // Made again on a language change (their captions are their own) and when
  // their place changes size (their bars are measured when set).
  std::array<int, 5> session{}, question{};
  for (int i = 0; i < 5; ++i) {
    // Read before FreeGraphs deletes the old graphs. Where there are none, the values stay at
    // zero.
    if (SessionGraph) session[static_cast<size_t>(i)] = SessionGraph->Percent(i);
    if (QuestionGraph) question[static_cast<size_t>(i)] = QuestionGraph->Percent(i);
  }
  FreeGraphs();
  const QRect a = GraphRect(0), b = GraphRect(1);
  // The constructor takes top, left, height, width, which is not the order of QRect.
  SessionGraph = new TBatucaTrainingRes(Panel321, PulsaroMsg(368), a.top(), a.left(), a.height(), a.width());
  QuestionGraph = new TBatucaTrainingRes(Panel321, PulsaroMsg(509), b.top(), b.left(), b.height(), b.width());
  SessionGraph->SetAll(session);
  QuestionGraph->SetAll(question);
  SessionGraph->setVisible(activity_ != 0);
  QuestionGraph->setVisible(activity_ != 0);
}

// Both pointers are cleared together, because other methods test SessionGraph alone before using
// either graph.
void TForm_Pulsaro::FreeGraphs() {
  delete SessionGraph;
  delete QuestionGraph;
  SessionGraph = QuestionGraph = nullptr;
}

void TForm_Pulsaro::OpenPageHelp() { OpenHelp(HelpContext(), true); }

// ---------------------------------------------------------------- messages

MsgResult TForm_Pulsaro::HandleMessage(uint32_t msg, WParam w, LParam l) {
  // The pupil stopped the clock: the tapping stops before the pause window shows.
  if (msg == WM_CLOCKSTOPPED && trainingOn_) StopTraining();
  // Messages common to all exercise windows are tried first, then those of the series, and what is
  // left goes through the switch. The answer is 1 for a message dealt with and 0 otherwise.
  if (HandleFrameMessage(msg, w, l)) return 1;
  // MsgRhythmNotify is kept from the series handler at this point because OnNotify offers its
  // codes to OnSeriesNotify itself.
  if (msg != MsgRhythmNotify && HandleSeriesMessage(msg, w, l)) return 1;
  switch (msg) {
    case WM_EXERCISEBUTTON: OnExerciseButton(w, l); return 1;
    case WM_TICTAC: OnTicTac(w); return 1;
    case MsgRhythmNotify: OnNotify(w, l); return 1;
    case MsgChildClosed:
      if (w == 28) {
        if (l == 1) StartReading();
        if (l == 2) StartDictation();
      } else {
        OnDialogClosed(w);
      }
      return 1;
    case MsgRhythmEvent:
      // Once the window is closing, events still under way are dropped.
      if (closing_) return 0;
      OnRhythmEvent(w);
      return 1;
    case WM_CLOCKALERT:
      // The cycle's working time is over: the pupil's place is kept.
      if (w == 5 && CurriculumMode()) {
        // The countdown is cleared before the cycle's state is stored. Other alerts, and this one
        // outside a cycle, are taken without doing anything.
        SetClockCountdown(Clock, 0);
        StoreCycleState();
      }
      return 1;
    case WM_KEYDOWN: KeyCommand(static_cast<int>(w)); return 1;
    case MsgShortcutKey: ShortcutCommand(static_cast<int>(w), l); return 1;
    case MsgMidiOutStatus: OnMidiOutStatus(w, l); return 1;
    case MsgExerciseRegister: return 1;
    default: return 0;
  }
}

// The series part sees each code first, and only what it leaves is handled here. For codes 60 and
// 67, l is the address of a QString or 0 for no comment; the text is copied at once, so it need
// only exist while the message is handled.
void TForm_Pulsaro::OnNotify(WParam code, LParam l) {
  if (OnSeriesNotify(code, l)) return;
  switch (code) {
    case 60: {  // the report asks for the saving, with the pupil's comment
      if (l) resultMemo_ = *reinterpret_cast<const QString*>(l);
      bool behind = false;
      // The saving is done whether or not a report is there. report_ is tested only afterwards, so
      // a report that has gone by then is not told of the result.
      if (const bool saved = SaveSessionResult(true, &behind); report_) report_->SaveDone(saved, behind);
      break;
    }
    case 67:  // the report closes
      if (l) resultMemo_ = *reinterpret_cast<const QString*>(l);
      break;
    case 140: break;  // a series is being generated
    case 150:  // the cycle moved to another pattern: reading goes on with a new series
      // Outside a cycle, in dictation or with another value of l, nothing is generated.
      if (l == 1 && CurriculumMode() && activity_ == 1) GenerateSeries();
      break;
    default: break;
  }
}

QLabel* TForm_Pulsaro::ActionLabel(int i) const { return GenesisPanel->Labels[static_cast<size_t>(i)]; }

QWidget* TForm_Pulsaro::ToleranceBoxWidget() const { return ToleranceBox; }

TForm_ResultatRyt* TForm_Pulsaro::ReportWindow() const { return report_.data(); }

// ---------------------------------------------------------------- devices

void TForm_Pulsaro::ReleaseDevices() {
  if (!Canvas) return;
  // Tapping is stopped before its output is taken away.
  if (trainingOn_) StopTraining();
  Canvas->ReleaseOutput();
  // The shared output handle is left closed for the window taking over.
  OpenCloseMidiOut();
}

void TForm_Pulsaro::TakeDevices() { OpenMidiOutput(); }

// ---------------------------------------------------------------- closing

void TForm_Pulsaro::closeEvent(QCloseEvent* event) {
  // Set first, so that rhythm events and activation changes caused by the closing itself are
  // ignored. Sound and tapping stop next, then the session is ended, and the settings are saved
  // while everything is still in place.
  closing_ = true;
  if (Canvas) {
    session_.EndTime = Now();
    Canvas->StopPlayback();
    Canvas->StopMetronome();
    if (trainingOn_) Canvas->StopReading();
    trainingOn_ = false;
    EndSession();
  }
  // A window refused at the start never loaded its settings, so it must not write any. Writing and
  // sound settings are saved only if the pupil asked for automatic saving; the assistant flag and
  // the level filters are passed on for saving regardless.
  if (constructed_) {
    if (settings_.AutoSaveWork) SaveWorkSettings();
    if (settings_.AutoSaveSounds) SaveSoundSettings();
    SaveRhythmAssistantSetting(user_, settings_);
    SaveRhythmLevelFilters(user_, settings_);
  }
  if (report_) report_->close();
  if (dialogs_) {
    // The dialogs are only hidden here; the destructor frees them.
    if (Dialogs().ValSelect) Dialogs().ValSelect->hide();
    if (Dialogs().TimeSig) Dialogs().TimeSig->hide();
    if (Dialogs().ShortCut) Dialogs().ShortCut->hide();
  }
  QuitHelp();
  event->accept();
  TellMainClosed();
  // The object is destroyed once control is back in the event loop, so this handler and its
  // callers can still finish with it.
  deleteLater();
}

}  // namespace vocaris
