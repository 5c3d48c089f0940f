/*
 * Runs the melody exercise window from its start screen to the storing of its results. A click on
 * a start choice comes back as a posted message to StartChoice, which derives the answer mode and
 * voice count, loads the settings for them and lets StartExercise build the canvas, boxes, buttons
 * and clock. The canvas owns the generator and reaches the window through hooks; commandState_ is
 * the progress they share. Settings live in settings_, but the menu ticks, the tempo box and the
 * generator's interval weights are gathered back into it before a save. Layout, activation and
 * message handlers therefore have to cope with a canvas that does not exist yet or is already
 * gone. CloseExercise does the final storing once, guarded by closingDone_.
 */
#include "exercises/melody/melody_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <array>
#include <functional>
#include <vector>
#include <QSlider>

#include "controls/bouton.h"
#include "controls/ctrl_params.h"
#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/horloge.h"
#include "exercises/frame/exercise_look.h"
#include "controls/melo_buttons.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/key_codes.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "foundation/dial_vocar.h"
#include "shell/about_box.h"
#include "shell/keep_settings_dialog.h"
#include "shell/main_window.h"
#include "sound/frequency.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "foundation/general_helpers.h"

namespace vocaris {

// The window created last. The destructor clears it only when it still points at the window being
// destroyed, so a newer window that has taken the pointer over keeps it.
TForm_Cantabo* Form_Cantabo = nullptr;

namespace {

QString Msg(uint32_t n) { return GetMessageText(n); }
using pixels::R;

// Every caption a button may show fits its face: the font of the exercise
// buttons, smaller when a caption would be cut; the mouse-over font no larger.
void FitButtonCaption(TMelo_Bouton& b) {
  // The button's own caption strings and its non-zero message numbers from index 1 up are measured
  // together, so the font does not have to change when the button switches caption.
  QStringList captions = b.CaptionList;
  for (size_t i = 1; i < b.CaptionIds.size(); ++i)
    if (b.CaptionIds[i] != 0) captions << Msg(b.CaptionIds[i]);
  const QRectF face = b.FaceRect();
  // A caption has to leave 2 pixels of the face's height and 8 of its width free; one caption that
  // is too wide rejects the size for the whole button.
  auto fits = [&](const QFont& f) {
    const QFontMetricsF m(f);
    if (m.height() > face.height() - 2) return false;
    for (const QString& c : captions)
      if (m.horizontalAdvance(c) > face.width() - 8) return false;
    return true;
  };
  // The size is lowered pixel by pixel and written to the button before each new measurement,
  // because the test measures the button's own font. With a start of 12 and a first fit at 10, the
  // loop tries 12, 11 and 10. It stops at 8 even when a caption still does not fit.
  int height = ExerciseButtonFontHeight(ScreenWidth());
  b.FontHeight = height;
  while (height > 8 && !fits(b.Font())) b.FontHeight = --height;
  b.MouseActionFontSize = std::min(b.MouseActionFontSize, b.FontSize());
  b.update();
}

// The window's client area under the menu: the deep blue gradient of the
// exercise windows, on which the buttons, the controls and the canvas live.
// The exercise buttons and the canvas talk to it as to their window; it
// passes their messages on, and lays the window out when its size changes.
class TCantaboPanel : public TExercisePanel, public TMessageReceiver {
public:
  explicit TCantaboPanel(TForm_Cantabo* window)
      : TExercisePanel(window, QColor(0, 0, 0x50), QColor(0x10, 0x30, 0xA0)), window_(window) {
    // The panel has a message handle of its own, separate from the window's, so that controls
    // placed on it can address it; it is given back in the destructor.
    handle_ = RegisterWindow(this);
  }
  ~TCantaboPanel() override { UnregisterWindow(handle_); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    return window_ ? window_->HandleMessage(msg, w, l) : 0;
  }
  // The window is going: its messages stop here.
  void Detach() {
    // Called from the window's destructor. The panel is a Qt child and is deleted later, in the
    // base class destructor, when the window's own members are gone; without the cleared pointer a
    // late message or resize would reach a half-destroyed object. From here on HandleMessage
    // answers 0.
    window_ = nullptr;
    OnResize = nullptr;
  }

private:
  TForm_Cantabo* window_;
  WindowHandle handle_ = 0;
};

// A start choice: its caption on one or two lines (split at "\r"), in the
// largest font that fits the face.
using TStartButton = TFittedCaptionButton<TCustomBouton_PolyMono>;

struct TStartLook {
  // Message table numbers. A caption2 of 0 gives a one-line button, and a hint of 0 makes Relabel
  // join the two captions into the tooltip. The table is indexed by the start choice itself, which
  // is why entry 0 is empty.
  uint32_t caption1, caption2, hint;
  TColor colour, colour1;
};
// By start choice: captions (line 2 optional), hint, colours.
const TStartLook kStartLooks[8] = {
    {},
    {608, 728, 0, 0x8000AA, 0xFFFF80},
    {608, 729, 0, 0x80AA00, 0xFFFF80},
    {608, 730, 0, 0x00E090, 0xFFFF80},
    {608, 731, 0, 0xFF8000, 0xFFFF80},
    {813, 0, 832, 0xFF8000, 0xFFFF80},
    {827, 819, 830, 0xFF8000, 0x800080},
    {827, 823, 831, 0xFF8000, 0xFFFF80},
};

}  // namespace

// ---------------------------------------------------------------- creation

TForm_Cantabo* TForm_Cantabo::CreateFreeMode(QWidget* owner, const TUser& user) {
  return new TForm_Cantabo(owner, user);
}

TForm_Cantabo::TForm_Cantabo(QWidget* owner, const TUser& user) : TExerciseWindow(owner, user, 13) {
  Form_Cantabo = this;
  alive_ = true;
  pauseEndNeedsActivation_ = true;
  auto* panel = new TCantaboPanel(this);
  // The panel reports its size changes here, also those that come while the window is being built
  // or taken down; alive_ filters out the latter. Which layout runs depends on whether a choice
  // has been made.
  panel->OnResize = [this] {
    if (!alive_) return;
    if (!exerciseStarted_) LayoutStartScreen();
    else LayoutExercise();
  };
  Panel321 = panel;
  setCentralWidget(Panel321);
  // Menus and start screen must exist before Relabel, which uses their actions, labels and device
  // list without testing for null.
  BuildMenus();
  BuildStartScreen();
  qApp->installEventFilter(this);
  ResizeWithinScreen(QSize(1024, 740));
  Relabel();
  LayoutStartScreen();
}

TForm_Cantabo::~TForm_Cantabo() {
  // Cleared first, so that a resize during the teardown no longer starts a layout. The
  // application-wide event filter goes next, before the objects it looks at disappear.
  alive_ = false;
  qApp->removeEventFilter(this);
  ReleasePitchDetector();
  if (canvas_) {
    // The generator belongs to the canvas, so the melody is stopped while both still exist.
    // Setting canvas_ to null afterwards makes Generator() return null for whatever still runs.
    if (TMelodyGenerator* g = Generator()) g->StopMelody();
    canvas_->StopPlay();
    delete canvas_;
    canvas_ = nullptr;
  }
  static_cast<TCantaboPanel*>(Panel321)->Detach();
  UnregisterWindow(handle_);
  handle_ = 0;
  if (Form_Cantabo == this) Form_Cantabo = nullptr;
  TellMainClosed();
}

void TForm_Cantabo::BuildStartScreen() {
  for (int c = scMono; c <= scAudio; ++c) {
    auto* b = new TStartButton(Panel321);
    b->CaptionMargin = {6, 6};
    b->SpareLines = 0.6;
    b->ButtonColor = kStartLooks[c].colour;
    b->ButtonColor1 = kStartLooks[c].colour1;
    b->FontColor = 0x800000;  // navy
    b->FontBold = true;
    b->GradientAngle = 1200;
    b->Tag = c;
    // The choice travels in the LParam of MsgChildClosed with WParam 28, which HandleMessage
    // passes on to StartChoice.
    b->OnClick = [this, c](TShapedButton&) {
      // Posted: the start buttons go while the choice is acted on.
      PostWindowMessage(handle_, MsgChildClosed, 28, c);
    };
    StartButtons[static_cast<size_t>(c)] = b;
  }
  // The sung and acoustic readings listen through the capture device.
  for (int c : {scSung, scAudio}) StartButtons[static_cast<size_t>(c)]->setEnabled(SharedAudioCaptureAvailable);
  Label_Activite = new QLabel(Panel321);
  Label_Activite->setStyleSheet(QStringLiteral("QLabel { color: #9fffff; background: transparent; }"));
  // Clicks go through the welcome text to whatever lies under it.
  Label_Activite->setAttribute(Qt::WA_TransparentForMouseEvents);
  Label_ShortCut = new QLabel(Panel321);
  Label_ShortCut->setStyleSheet(QStringLiteral("QLabel { color: #ffff80; background: transparent; }"));
  Label_ShortCut->setCursor(Qt::PointingHandCursor);
  Label_ShortCut->hide();
  Label_ShortCut->installEventFilter(this);
  BuildDeviceBox(Panel321, ComboBox1, Button_Combo);
  ExitButton = new TExit_Button(Panel321);
  ExitButton->GradientAngle = 300;
  ExitButton->show();
}

void TForm_Cantabo::BuildMenus() {
  // Menus and actions are created without text. Relabel gives them their captions, so a language
  // change goes through the same code as the first display.
  QMenuBar* bar = menuBar();
  Fichier1 = bar->addMenu(QString());
  SaveConfig = Fichier1->addAction(QString(), this, [this] { OpenSaveDialog(); });
  SaveConfig->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  Paramshare = Fichier1->addMenu(QString());
  ParamImport = Paramshare->addAction(QString(), this, [this] { ImportParams(); });
  ParamExpor = Paramshare->addAction(QString(), this, [this] { ExportParams(); });
  Fichier1->addSeparator();
  Quitter1 = Fichier1->addAction(QString(), this, [this] { close(); });
  Rendu1 = bar->addMenu(QString());
  Resultat1 = Rendu1->addAction(QString(), this, [this] { OpenReport(); });
  ResAutSave = AddResultsAutoSaveItem(Rendu1);
  visual = bar->addMenu(QString());
  Horloge = visual->addAction(QString());
  Horloge->setCheckable(true);
  // Ticked before the signal is connected, so building the menu does not run the handler. The same
  // order is kept for Solution1 below, whose handler would write to settings_.
  Horloge->setChecked(true);
  connect(Horloge, &QAction::toggled, this, [this](bool on) {
    if (Clock) Clock->setVisible(on);
  });
  Commandes1 = bar->addMenu(QString());
  Suivant = Commandes1->addAction(QString(), this, [this] { NextMelody(); });
  Suivant->setEnabled(false);
  Pause = Commandes1->addAction(QString(), this, [this] { ClockStopped(); });
  Pause->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
  Commandes1->addSeparator();
  Solution1 = Commandes1->addAction(QString());
  Solution1->setCheckable(true);
  Solution1->setChecked(true);
  // The tick takes effect at once: it is stored in settings_ and shows or hides the button. In a
  // reading the button stays hidden whatever the tick says, since a reading offers no solution.
  connect(Solution1, &QAction::toggled, this, [this](bool on) {
    settings_.Solution = on;
    if (SolutionButton) SolutionButton->setVisible(on && exerciseStarted_ && !readingMode_);
  });
  AlterationDroped = Commandes1->addAction(QString());
  AlterationDroped->setCheckable(true);
  connect(AlterationDroped, &QAction::toggled, this, [this](bool on) { settings_.QuickAccidentals = on; });
  FeuVert = Commandes1->addAction(QString());
  FeuVert->setCheckable(true);
  connect(FeuVert, &QAction::toggled, this, [this](bool on) { settings_.ColourCorrection = on; });
  BuildSettingsMenus();
  // The contents of the exercise's help and its page for what the pupil is doing.
  const THelpMenu& help = AddHelpMenu(bar, [this] { OpenHelp(helpContext_ + 1, true); },
                                      [this] { OpenHelp(helpContext_, true); });
  Aide1 = help.Menu;
  Sommaire1 = help.Contents;
  ContexteF11 = help.Context;
  Vocaris2 = help.Program;
  WebSiteItem = help.WebSite;
  APropos = help.About;
  // The exercise's menus come with the exercise.
  for (QMenu* m : {Rendu1, visual, Commandes1}) m->menuAction()->setVisible(false);
  // Saving and exchanging parameters work on a running exercise, so both stay grey until
  // StartExercise enables them.
  SaveConfig->setEnabled(false);
  Paramshare->menuAction()->setEnabled(false);
}

// Runs at construction, again when StartExercise has added its controls, and on each language
// change. That is why the boxes, exercise buttons and canvas are tested for null here, while the
// menus and start labels are not.
void TForm_Cantabo::Relabel() {
  setWindowTitle(QStringLiteral("Cantabo") + (user_.Code != 0 ? QStringLiteral(" - ") + NameInText(user_.Name) : QString()));
  SetCycleCaption();  // the curriculum cycle's caption
  for (int c = scMono; c <= scAudio; ++c) {
    TBouton* b = StartButtons[static_cast<size_t>(c)];
    if (!b) continue;
    const TStartLook& look = kStartLooks[c];
    QString caption = Msg(look.caption1);
    if (look.caption2) caption += QLatin1Char('\r') + Msg(look.caption2);
    b->CaptionList = {caption};
    b->SetHint(look.hint ? Msg(look.hint) : Msg(look.caption1) + QLatin1Char(' ') + Msg(look.caption2));
    b->update();
  }
  Label_Activite->setText(WelcomeText(Msg(177), Msg(409), Msg(175)));
  // The message table separates lines with a carriage return; a QLabel breaks lines at a newline.
  Label_ShortCut->setText(Msg(1171).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Label_ShortCut->setToolTip(Msg(1168));
  Label_ShortCut->adjustSize();
  Fichier1->setTitle(Msg(125));
  SaveConfig->setText(Msg(130));
  Paramshare->setTitle(Msg(1156));
  ParamImport->setText(Msg(1157));
  ParamExpor->setText(Msg(1158));
  Quitter1->setText(Msg(131));
  Rendu1->setTitle(Msg(124));
  Resultat1->setText(Msg(132));
  ResAutSave->setText(Msg(134));
  visual->setTitle(QLatin1Char('&') + Msg(1308));
  Horloge->setText(Msg(144));
  Commandes1->setTitle(Msg(127));
  Suivant->setText(Msg(74));
  Pause->setText(Msg(153));
  Solution1->setText(Msg(78));
  AlterationDroped->setText(Msg(157));
  FeuVert->setText(Msg(159));
  RelabelSettingsMenus();
  RelabelHelpMenu(190, 1315);
  ComboBox1->setToolTip(Msg(196));
  Button_Combo->setToolTip(Msg(197));
  Button_Combo->setText(Msg(195));
  // The parameter boxes take their titles from the tables themselves.
  for (QWidget* box : std::initializer_list<QWidget*>{CSizeNote1, CTempo1})
    if (box) {
      // sendEvent delivers the event before it returns, so the boxes have already reread their
      // titles when the tempo hint and tooltip are set below.
      QEvent change(QEvent::LanguageChange);
      QCoreApplication::sendEvent(box, &change);
    }
  if (CTempo1) {
    CTempo1->SetTempoHint10(Msg(194));
    CTempo1->setToolTip(Msg(844));
  }
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{ExitButton, CommandButton, SolutionButton,
                                                              SuspendButton, NextButton, AnswerButton})
    if (b) b->ReloadTexts();
  if (canvas_) {
    canvas_->Relabel();
    ShowScore();
  }
  RelabelParts();
  if (!exerciseStarted_) LayoutStartScreen();
}

void TForm_Cantabo::LayoutStartScreen() {
  const int W = Panel321->width(), H = Panel321->height();
  // The buttons share a unit of a seventh of the width by a sixth of the height. The four written
  // choices form a two by two block around the middle, the sung and acoustic readings stand left
  // of it and the MIDI reading right of its lower row. On a panel 1024 by 700 the unit is 146 by
  // 116, mono starts at x 366, duo at 512, the sung reading at 210 and the MIDI reading at 668.
  const int w = W / 7, h = H / 6;
  auto place = [&](int c, int left, int top) {
    TBouton* b = StartButtons[static_cast<size_t>(c)];
    if (!b) return;
    b->setGeometry(left, top, w, h);
    b->BevelWidth = std::min(w / 40, 3);
    const bool noCapture = (c == scSung || c == scAudio) && !SharedAudioCaptureAvailable;
    // Without a capture device the two readings that listen get a font of an eighth of the width
    // instead of two ninths of the shorter side: 18 instead of 25 on a button of 146 by 116. The
    // size does not go below 8.
    b->FontHeight = -std::max(8, (c == scSung || c == scAudio) && noCapture ? w / 8 : std::min(w, h) * 2 / 9);
    b->MouseActionFontSize = b->FontSize() + 1;
    b->setVisible(!exerciseStarted_);
    b->update();
  };
  place(scMono, W / 2 - w, H / 3);
  place(scDuo, W / 2, H / 3);
  place(scTrio, W / 2 - w, H / 3 + h);
  place(scQuattro, W / 2, H / 3 + h);
  place(scSung, W / 2 - 2 * w - 10, H / 3);
  place(scMidi, W / 2 + w + 10, H / 3 + h);
  place(scAudio, W / 2 - 2 * w - 10, H / 3 + h);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(10, W / 35));
  f.setBold(true);
  Label_Activite->setFont(f);
  Label_Activite->adjustSize();
  Label_Activite->move(W / 13, H / 5);
  Label_Activite->setVisible(!exerciseStarted_);
  if (ExitButton) {
    ExitButton->SizeToForm();
    ExitButton->show();
    ExitButton->raise();
  }
}

// ---------------------------------------------------------------- the start choice

void TForm_Cantabo::StartChoice(int choice) {
  // The choice arrives by a posted message, so a second click may already be queued when the first
  // one is acted on. The flag set right after this test makes the later one do nothing.
  if (exerciseStarted_ || choice < scMono || choice > scAudio) return;
  exerciseStarted_ = true;
  for (TBouton* b : StartButtons)
    if (b) b->hide();
  Label_Activite->hide();
  // Relies on the order of the choices: the readings come after the written ones, and the written
  // ones are numbered by their voice count, which the line for voices_ uses directly.
  readingMode_ = choice >= scSung;
  // Answer modes: 3 played on a MIDI keyboard, 4 sung, 5 on an acoustic instrument.
  answerMode_ = choice == scMidi ? 3 : choice == scSung ? 4 : choice == scAudio ? 5 : 1;
  voices_ = readingMode_ ? 1 : choice;
  polyphonic_ = !readingMode_ && choice >= scDuo;
  helpContext_ = polyphonic_ ? 3002 : 3000;
  // Has to follow the answer mode, since a reading loads its own clef and note count instead of
  // those of the written exercise.
  settings_ = LoadMelodySettings(user_, answerMode_);
  // The temperament kept by the desktop user (a pupil keeps the program's).
  if (user_.Code == 0) SetTuningSystem(settings_.Tempered);
  ShowResultsAutoSave(settings_.ResultsAutoSave);
  // Where a tick changes, its toggled handler writes the same value back to settings_, so menu and
  // settings agree from here on.
  Solution1->setChecked(settings_.Solution);
  AlterationDroped->setChecked(settings_.QuickAccidentals);
  FeuVert->setChecked(settings_.ColourCorrection);
  // Three voices give 3 staves, a reading 2 (model and answer), a single voice 2 with the double
  // staff and otherwise 1.
  settings_.StaffCount =
      polyphonic_ ? static_cast<uint8_t>(voices_) : (readingMode_ || settings_.DoubleStaff ? 2 : 1);
  if (MaximiseOnStart) showMaximized();
  StartExercise();
  if (answerMode_ == 4 || answerMode_ == 5) AcquirePitchDetector();
}

void TForm_Cantabo::StartExercise() {
  if (!ProbeMidiOutputs(ComboBox1)) return;
  // Must come before anything that asks for the generator, because Generator() returns the
  // canvas's engine.
  CreateCanvas();
  TMelodyGenerator* g = Generator();
  // Instruments: with two or three voices the lowest voice plays slot 4.
  if (!polyphonic_) {
    canvas_->MonoEngine()->SetInstrument(static_cast<uint8_t>(settings_.MelodyInstrument), 0);
    canvas_->MonoEngine()->MelodyProgram = static_cast<uint8_t>(settings_.MelodyInstrument);
  } else {
    for (int v = 1; v <= voices_; ++v) {
      // Slots do not follow the voice number to the end. Three voices use slots 1, 2 and 4, which
      // with the default instruments gives 72, 0 and 43; two voices use slots 1 and 4, giving 72
      // and 43.
      const int slot = v == voices_ ? 4 : v;
      canvas_->PolyEngine()->SetInstrument(settings_.VoiceInstruments[static_cast<size_t>(slot)],
                                           static_cast<uint8_t>(v));
    }
    canvas_->ShowInstrumentNames();
  }
  g->ScaleInstrument = static_cast<uint8_t>(settings_.MelodyInstrument);
  // Scale and intervals: a closed interval (mask bit i-1) has weight 0.
  TScaleSteps mode;
  GetScaleSteps(settings_.ScaleKind, mode);
  g->ScaleKind = settings_.ScaleKind;
  g->KeyIndex = settings_.Tonic;
  // KeyIndexPitchClass answers 255 for a key index without a pitch class; the scale is then built
  // on 0 instead of passing 255 on as a note.
  g->SetScale(KeyIndexPitchClass(settings_.Tonic) == 255 ? 0 : KeyIndexPitchClass(settings_.Tonic), mode);
  g->SetIntervalWeight(0, 0);
  for (int i = 1; i <= 24; ++i) {
    // The mask and the widest interval both close intervals. With MaxInterval 12 and mask 4,
    // interval 3 gets weight 0, the others from 1 to 12 get 10, and 13 to 24 get 0. Interval 0 is
    // closed separately above, outside the mask.
    const bool closed = (settings_.IntervalMask >> (i - 1)) & 1u;
    g->SetIntervalWeight(static_cast<uint8_t>(i), closed || i > settings_.MaxInterval ? 0 : 10);
  }
  // Taken from the finished weights, so it has to be called again after a group of them changes,
  // as ImportParams does.
  g->CountSelectedIntervals();
  // A reading takes the range of the instrument or of the voice.
  const uint16_t range = !readingMode_ ? settings_.RangeWord
                         : answerMode_ == 4 ? settings_.VocalRange
                                            : settings_.InstrumentalRange;
  g->SetRange(range, settings_.VoiceOverlap);
  if (polyphonic_) canvas_->PolyEngine()->CenterVoiceNotes();
  g->NoteCount = settings_.NoteCount;
  const int key = KeySignatureOfTonic(settings_.ScaleKind, settings_.Tonic);
  for (int s = 1; s <= canvas_->Staffs()->StaffCountValue; ++s) canvas_->Staffs()->SetKeySignature(s, key);
  canvas_->Relayout();
  canvas_->DrawNoteNumbers();

  CTempo1 = new TCTempo(Panel321);
  CTempo1->SetTempo(settings_.StoredTempo);
  CTempo1->OnChange = [this](TCtrlBase&) {
    // The stored tempo is one byte and is capped at 255, while the players and the canvas below
    // receive the box's own value. A tempo of 300 would be heard as 300 and kept as 255.
    settings_.StoredTempo = static_cast<uint8_t>(std::min(255, CTempo1->Tempo()));
    if (!canvas_) return;
    if (canvas_->MonoEngine()) canvas_->MonoEngine()->Note->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
    if (TPolyCantabo* p = canvas_->PolyEngine())
      for (int v = 1; v <= p->VoiceCount; ++v) p->VoiceNoteObjects[v]->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
    canvas_->SetTempo(CTempo1->Tempo());
  };
  // Called by hand once, because the tempo was set before the handler was attached; this brings
  // the stored tempo to the note objects and the canvas.
  CTempo1->OnChange(*CTempo1);
  CSizeNote1 = new TCtrlSizeNote2(Panel321);
  CSizeNote1->SetSizeNote(settings_.NoteCount);
  CSizeNote1->ShowSizeNote(settings_.NoteCount);
  // A value equal to the current note count is ignored, so setting the box from code to the count
  // already in force does not start another change.
  CSizeNote1->OnChange = [this](TCtrlBase&) {
    if (isVisible() && exerciseStarted_ && CSizeNote1->SizeNote() != settings_.NoteCount)
      SetNoteCount(CSizeNote1->SizeNote());
  };

  CreateExerciseButtons();
  Clock = CreateSessionClock(Panel321, 5, 2, std::max(20, Panel321->height() * 7 / 100), 0xFF0000);
  Clock->Stop();
  Clock->setVisible(Horloge->isChecked());

  for (QMenu* m : {Rendu1, visual, Commandes1}) m->menuAction()->setVisible(true);
  ShowSettingsMenus();
  SaveConfig->setEnabled(true);
  Paramshare->menuAction()->setEnabled(true);
  Label_ShortCut->show();
  commandState_ = 0;
  activatedOnce_ = false;
  canvas_->show();
  CTempo1->show();
  CSizeNote1->show();
  // Called again now that the new controls exist, to give them their texts. LayoutExercise follows
  // because it uses the clock and both boxes without testing for null.
  Relabel();
  LayoutExercise();
  // The generator plays through an output of its own, opened now.
  canvas_->OutputOpen = false;
  OpenMidiOutput();
}

void TForm_Cantabo::CreateCanvas() {
  TMeloCadre::TColours colours;
  if (readingMode_) {
    // The model row and the answer row in one clef, zoomed to the length.
    canvas_ = TMeloCadre::CreateReading(Panel321, settings_.NoteCount, settings_.LedgerAbove, settings_.LedgerBelow,
                                        colours, settings_.Clef1, answerMode_);
    // The zoom, mask and transposition are set before Relayout, so that the arrangement is made
    // with them.
    canvas_->SetScaleFactor(ReadingZoom());
    canvas_->EchoPlayedNotes = true;
    // The advance cannot hide more notes than the melody has: an advance of 7 with 5 notes masks
    // 5.
    canvas_->MaskCount = std::min(settings_.Advance, settings_.NoteCount);
    canvas_->Transposition = settings_.Transposition;
    canvas_->Relayout();
  } else if (!polyphonic_) {
    // The double staff has the fixed clefs 2 and 8, whatever the settings hold; a single staff
    // takes Clef1 and Clef4 from them.
    if (settings_.DoubleStaff)
      canvas_ = TMeloCadre::CreateSingle(Panel321, 2, settings_.NoteCount, true, settings_.LedgerAbove,
                                         settings_.LedgerBelow, colours, 2, 8);
    else
      canvas_ = TMeloCadre::CreateSingle(Panel321, 1, settings_.NoteCount, false, settings_.LedgerAbove,
                                         settings_.LedgerBelow, colours, settings_.Clef1, settings_.Clef4);
  } else {
    // The clefs are handed over in the order 1, 4, 3, 2, not by their numbers. The parameter
    // record uses yet another order (1, 4, 2, 3), so neither list can be copied from the other.
    canvas_ = TMeloCadre::CreateVoices(Panel321, voices_, settings_.NoteCount, settings_.LedgerAbove,
                                       settings_.LedgerBelow, colours,
                                       {settings_.Clef1, settings_.Clef4, settings_.Clef3, settings_.Clef2});
  }
  // The hooks capture this window, so the canvas must not outlive it; the destructor deletes the
  // canvas for that reason. commandState_ is kept here, and the canvas reads and writes it through
  // two of the hooks.
  canvas_->Hooks.SolutionMode = [this] { return Solution1->isChecked(); };
  canvas_->Hooks.NextButtonClick = [this] { NextMelody(); };
  canvas_->Hooks.CommandState = [this] { return int(commandState_); };
  canvas_->Hooks.SetCommandState = [this](int s) { commandState_ = static_cast<uint8_t>(s); };
  canvas_->Hooks.WindowVisible = [this] { return isVisible(); };
  canvas_->Hooks.StartByVoice = [this] { StartByVoice(); };
  // The canvas is made before the exercise buttons, so the button may still be missing when the
  // hook is called.
  canvas_->Hooks.ArmAnswerButton = [this] {
    if (AnswerButton) AnswerButton->ShowIdle();
  };
  canvas_->AnswerMode = answerMode_;
  canvas_->VoiceOverlap = settings_.VoiceOverlap;
}

void TForm_Cantabo::CreateExerciseButtons() {
  CommandButton = new TCommand_Button(Panel321);
  SolutionButton = new TSolution_Button(Panel321);
  SuspendButton = new TSuspend_Button(Panel321);
  NextButton = new TNext_Button(Panel321);
  // One member serves two kinds of button, so layout, relabelling and the hook need not know
  // whether the exercise is a reading.
  if (readingMode_) AnswerButton = new TMidi_Button(Panel321);
  else AnswerButton = new TCorrection_Button(Panel321);
  CommandButton->SetState(0);
  CommandButton->show();
  SolutionButton->setVisible(Solution1->isChecked() && !readingMode_);
  SuspendButton->hide();
  NextButton->hide();
  AnswerButton->hide();
}

TMelodyGenerator* TForm_Cantabo::Generator() const { return canvas_ ? canvas_->Engine() : nullptr; }

// ---------------------------------------------------------------- layout

void TForm_Cantabo::LayoutExercise() {
  if (!canvas_) return;
  // Comes first because the layout of the controls measures the canvas's top edge to know how high
  // the band above it is.
  canvas_->Relayout();
  canvas_->PlaceTuningFork();
  for (TMelo_Bouton* b : std::initializer_list<TMelo_Bouton*>{ExitButton, CommandButton, SolutionButton,
                                                              SuspendButton, NextButton, AnswerButton}) {
    if (!b) continue;
    // Polyphonic and reading windows place theirs after the boxes.
    if (polyphonic_ || readingMode_) {
      b->SizeToFormSmall();
    } else {
      b->SizeToForm();
      FitButtonCaption(*b);
    }
    b->raise();
  }
  LayoutControls();
}

void TForm_Cantabo::PlaceSmallButtons() {
  const int W = Panel321->width();
  const int band = canvas_->y();
  // Right of the boxes of the band: tempo, note count, the reading's
  // transposition and advance, the shortcut label.
  int left = 0;
  // isHidden() looks at the control's own state, so boxes count even while the window itself is
  // not on screen. The extra 1 is needed because QRect::right() is the last pixel inside the
  // rectangle.
  for (QWidget* box : std::initializer_list<QWidget*>{CTempo1, CSizeNote1, CTranspose1, CMaskNote1, Label_ShortCut})
    if (box && !box->isHidden()) left = std::max(left, box->geometry().right() + 1);
  // A column per pair of buttons that may show together, upper row first;
  // the reading shows no solution.
  std::vector<std::pair<TMelo_Bouton*, TMelo_Bouton*>> columns;
  if (!readingMode_) columns.push_back({SolutionButton, nullptr});
  columns.push_back({NextButton, AnswerButton});
  columns.push_back({SuspendButton, CommandButton});
  columns.push_back({nullptr, ExitButton});
  const int n = static_cast<int>(columns.size());
  const int gap = std::max(4, W / 150);
  const int right = R(0.973 * W);
  // The width is what the free room allows, between 40 and a seventh of the panel. For a reading
  // on a width of 1024 with boxes ending at 400, there are 3 columns, gap 6 and right edge 996;
  // the room would allow 190, so the limit of 146 applies.
  const int width = std::max(40, std::min(W / 7, (right - left - (n + 1) * gap) / n));
  const int gapY = 3;
  // Two rows with three gaps of 3 pixels have to fit in the band. A band of 60 gives buttons 25
  // high, at 3 and 32; a band of 100 gives the upper limit of 34, with the lower row at 63.
  const int height = std::max(18, std::min(34, (band - 3 * gapY) / 2));
  for (int c = 0; c < n; ++c) {
    // Counted from the right edge, so the last column ends exactly there. With the width 146 and
    // gap 6 of the example above, three columns start at 546, 698 and 850.
    const int x = right - (n - c) * width - (n - 1 - c) * gap;
    const std::array<TMelo_Bouton*, 2> pair = {columns[static_cast<size_t>(c)].first,
                                               columns[static_cast<size_t>(c)].second};
    for (int row = 0; row < 2; ++row) {
      TMelo_Bouton* b = pair[static_cast<size_t>(row)];
      if (!b) continue;
      // The geometry is set before the caption is fitted, since the fitting measures the button's
      // face.
      b->setGeometry(x, row == 0 ? gapY : std::max(gapY, band - gapY - height), width, height);
      FitButtonCaption(*b);
    }
  }
}

void TForm_Cantabo::LayoutControls() {
  if (!canvas_) return;
  const int W = Panel321->width();
  const bool small = polyphonic_ || readingMode_;
  const double a = polyphonic_ ? 0.56 * Panel321->height() : Panel321->height();
  const int b = R(0.002 * a), c = R(0.01 * a);
  const int canvasTop = canvas_->y();
  int clockHeight, tempoTop, tempoHeight, boxHeight;
  if (small) {
    // The clock sits on the canvas's LED band, left of the first LED; the
    // tempo and note-count boxes fill the band above the canvas.
    static const double kFactors[] = {1.4, 1.4, 2, 2.8, 2.5};
    // The strip count is the index into the factors, so it is held to 1..4; factor 0 is not used.
    // Two strips with LEDs 30 high give 2 * 30 = 60 less the margin c, which is 4 on a polyphonic
    // panel 700 high, so the clock is 56 high.
    const int strips = std::clamp<int>(canvas_->StripCount, 1, 4);
    const int ledHeight = canvas_->Strip(1) ? canvas_->Strip(1)->height() : 30;
    clockHeight = std::max(16, R(kFactors[strips] * ledHeight) - c);
    tempoTop = b;
    tempoHeight = std::max(20, canvasTop - c);
    boxHeight = tempoHeight;
  } else {
    // With one written voice the clock and the tempo box share the band above the canvas. For a
    // panel 800 high and a canvas top of 100, the clock is 48 high, the tempo box starts at 52 and
    // is 40 high, which leaves 8 pixels above the canvas.
    clockHeight = std::max(16, R(canvasTop / 2.0) - 2);
    tempoTop = clockHeight + R(0.005 * a);
    tempoHeight = std::max(20, canvasTop - clockHeight - c - R(0.005 * a));
    boxHeight = clockHeight;
  }
  // Set before the tempo box is placed, because that box is at least as wide as the clock.
  Clock->SetClockHeight(clockHeight);
  Clock->move(R(0.005 * W), small ? canvasTop + 2 : b);
  CTempo1->setGeometry(R(0.005 * W), tempoTop, std::max(Clock->width(), R(0.11 * W)), tempoHeight);
  const int gap = R(0.006 * a);
  CSizeNote1->setGeometry(CTempo1->geometry().right() + gap, b, R(0.15 * W), boxHeight);
  // Decided before the small buttons are placed: they start right of the boxes that are not
  // hidden, so a reading gains the label's room.
  Label_ShortCut->setVisible(!readingMode_);
  // The device list opens under its hide button, both right-aligned with Exit.
  const int hideHeight = Button_Combo->sizeHint().height();
  Button_Combo->setGeometry(ExitButton->geometry().right() - 280, 2, 280, hideHeight);
  ComboBox1->setGeometry(Button_Combo->x(), Button_Combo->geometry().bottom() + 2, 280, 22);
  if (small) Label_ShortCut->move(CSizeNote1->geometry().right() + gap, b + 4);
  else Label_ShortCut->move(CSizeNote1->x(), CSizeNote1->geometry().bottom() + 4);
  LayoutReadingBoxes();
  // Last of the placements, because it measures where the boxes set above end. The clock is then
  // raised, as it lies on the canvas in these windows.
  if (small) PlaceSmallButtons();
  Clock->raise();
}

void TForm_Cantabo::resizeEvent(QResizeEvent* event) {
  // The client panel lays the window out when it takes its new size.
  QMainWindow::resizeEvent(event);
}

// ---------------------------------------------------------------- MIDI output

void TForm_Cantabo::OpenMidiOutput() {
  // This is reached on every activation, so an output that is already open is left as it is and
  // the window only registers itself with the main window again.
  if (!canvas_ || canvas_->OutputOpen) {
    SendMain(MsgExerciseRegister, 0, handle_);
    return;
  }
  TMelodyGenerator* g = Generator();
  if (!g->MidiOut) g->MidiOut = TMidiOut::CreateClosed();
  TMidiOut& out = *g->MidiOut;
  // On failure OutputOpen stays false and the window is not registered, so the next activation or
  // output status message tries again.
  if (!OpenWindowOutput(out, ComboBox1, [&out](uint16_t& id) { return out.OpenFirstAvailable(id); })) return;
  canvas_->OutputOpen = true;
  if (canvas_->MonoEngine()) canvas_->MonoEngine()->Note->SetMidiHandle(g->MidiOut->Handle);
  SendMain(MsgExerciseRegister, 0, handle_);
}

void TForm_Cantabo::ReleaseMidiOutput() {
  if (!canvas_) return;
  TMelodyGenerator* g = Generator();
  // The melody stops before its output is closed, so that it does not go on playing into a closed
  // device. With the output object dropped and OutputOpen cleared, the next OpenMidiOutput creates
  // and opens a new one.
  g->StopMelody();
  if (g->MidiOut) {
    g->MidiOut->ResetAndClose();
    g->MidiOut.reset();
  }
  OpenCloseMidiOut();
  canvas_->OutputOpen = false;
}

// ---------------------------------------------------------------- activation, closing

void TForm_Cantabo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  // A language change is handled before this test, so the start screen follows it too; activation
  // matters only between the start of the exercise and its closing.
  if (event->type() != QEvent::ActivationChange || !exerciseStarted_ || closingDone_) return;
  if (isActiveWindow()) {
    // The clock resumes only for a running exercise that is not paused. The first activation just
    // sets activatedOnce_ below, so it does not start the clock.
    if (!paused_ && activatedOnce_ && commandState_ != 0) Clock->Start();
    SendMain(MsgExerciseActivated, 0, handle_);
    OpenMidiOutput();
    activatedOnce_ = true;
    if (answerMode_ == 3) canvas_->OpenMidiInputs(true);
  } else if (canvas_) {
    // An inactive window does not count time and gives up the MIDI inputs, which are opened again
    // on the next activation. In command state 1 the playback is stopped as well and the button is
    // set to state 1.
    Clock->Stop();
    if (answerMode_ == 3) canvas_->CloseMidiInputs();
    if (commandState_ == 1) {
      StopPlayback(true);
      CommandButton->SetState(1);
    }
  }
}

void TForm_Cantabo::closeEvent(QCloseEvent* event) {
  if (canvas_) {
    hide();
    // Playback ends and the output is released before CloseExercise, so nothing sounds while
    // results and settings are being stored.
    if (TMelodyGenerator* g = Generator()) {
      g->StopMelody();
      if (g->MidiOut) {
        g->MidiOut->ResetAndClose();
        g->MidiOut.reset();
      }
    }
  }
  CloseExercise();
  if (Clock) Clock->Stop();
  event->accept();
  // The main window frees the window through its link once told.
  TellMainClosed();
}

void TForm_Cantabo::ExitCommand() {
  // A curriculum cycle ends its objective here.
  if (curriculumMode_) {
    EndObjective();
    return;
  }
  close();
}

void TForm_Cantabo::ClockStopped() {
  if (exerciseStarted_) ShowPause();
}

// State 0 is the one StartExercise leaves, before the pupil has begun; time does not count until
// it changes.
bool TForm_Cantabo::ClockMayRun() const { return canvas_ && commandState_ != 0; }

void TForm_Cantabo::StartNewSession() {
  ResetStatistics();
  RestartSessionClock();  // as when the report closes
}

void TForm_Cantabo::ResetStatistics() {
  if (TMelodyGenerator* g = Generator()) {
    g->ResetStatistics();
    // The wrong notes the row gives with the answers are the session's too.
    g->SessionWrongNotes = 0;
    g->SessionIntervalErrors = 0;
  }
}

// ---------------------------------------------------------------- results and settings

void TForm_Cantabo::FillResultRecord() {
  if (!canvas_) return;
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  // FillMelodyResult decides Saved anew from the answers. A session with answers gets back the
  // mark it had before, so refreshing the record does not change whether it counts as stored;
  // without answers the new decision stands.
  const bool keep = results_.Saved;
  FillMelodyResult(results_, *Generator(), voices_, polyphonic_, answerMode_, settings_);
  if (results_.Answers > 0) results_.Saved = keep;
  FillDuration();
}

void TForm_Cantabo::CloseExercise() {
  // Makes a second call harmless: results, settings and the message to the main window are dealt
  // with once.
  if (closingDone_) return;
  if (exerciseStarted_ && canvas_) EndSession();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StoreResultsAutoSave();
  if (exerciseStarted_ && canvas_) {
    // With automatic saving all nine groups are stored. Without it only the flag itself is
    // written, so that the choice not to save is remembered; a curriculum cycle leaves even that
    // alone.
    if (settings_.AutoSaveParams)
      SaveSettings(QStringLiteral("111111111"));
    else if (!curriculumMode_)
      SaveMelodyAutoSaveParamsFlag(user_, settings_);
  }
  closingDone_ = true;
  QApplication::restoreOverrideCursor();
  SendMain(MsgChildClosed, 9, 0);
  QuitHelp();
}

void TForm_Cantabo::SaveSettings(const QString& mask) {
  // The settings are first brought up to date from the device list, the menu, the tempo box and
  // the generator; `mask` then selects what reaches the stored record.
  CollectDeviceSettings();
  settings_.Solution = Solution1->isChecked();
  settings_.QuickAccidentals = AlterationDroped->isChecked();
  settings_.ColourCorrection = FeuVert->isChecked();
  if (CTempo1) settings_.StoredTempo = static_cast<uint8_t>(std::min(255, CTempo1->Tempo()));
  if (TMelodyGenerator* g = Generator()) {
    // The closed intervals as the generator holds them; those above the
    // widest interval are closed by it, and keep the pupil's choice.
    uint32_t closed = 0;
    // With a widest interval of 12, interval 5 at weight 0 sets bit 4. Interval 15 also has weight
    // 0, but only because of the limit, so its bit is taken from the old mask; otherwise widening
    // the limit later would find it closed.
    for (int i = 1; i <= 24; ++i) {
      const uint32_t bit = 1u << (i - 1);
      if (i <= settings_.MaxInterval ? g->IntervalWeights[static_cast<size_t>(i)] == 0
                                     : (settings_.IntervalMask & bit) != 0)
        closed |= bit;
    }
    settings_.IntervalMask = closed;
  }
  SaveMelodySettings(user_, settings_, mask);
}

void TForm_Cantabo::OpenSaveDialog() { OpenSaveParamDialog(TSaveParamOwnerKind::Melody, settings_.AutoSaveParams); }

void TForm_Cantabo::OpenReport() { OpenReportWindow(); }

void TForm_Cantabo::SaveDefaultSettings() { SaveDefaultMelodySettings(user_, settings_); }

// For example, bits 5 is binary 101 and becomes "000000101", which selects groups 7 and 9: the
// instrument and the note count.
void TForm_Cantabo::SaveSettingsBits(uint32_t bits) { SaveSettings(MelodySaveMask(bits)); }

void TForm_Cantabo::ExportParams() {
  TMelodyGenerator* g = Generator();
  if (!g) return;
  // Starts from a copy of the stored record, so bytes not set below go out as they are there and
  // settings_ is not changed by an export.
  TIntonationMelodyParams r = settings_.Record;
  r[0] = settings_.DoubleStaff;
  // The record keeps the clefs in the order 1, 4, 2, 3; ImportParams reads the same positions, so
  // the two must change together.
  r[1] = settings_.Clef1;
  r[2] = settings_.Clef4;
  r[3] = settings_.Clef2;
  r[4] = settings_.Clef3;
  r[5] = settings_.LedgerAbove;
  r[6] = settings_.LedgerBelow;
  r[7] = settings_.RangeLow();
  r[8] = settings_.RangeHigh();
  // Written as 24 whatever MaxInterval is. The limit shows in the weights instead: StartExercise
  // gives the intervals above it weight 0.
  r[9] = 24;
  r[10] = settings_.FrameColour;
  r[14] = AlterationDroped->isChecked();
  r[16] = FeuVert->isChecked();
  r[18] = settings_.Adaptor;
  r[20] = settings_.NoteCount;
  std::array<uint8_t, 24> weights{};
  // Weight i of the generator goes to element i - 1, as the exported list has no place for
  // interval 0. ImportParams shifts back the same way.
  for (int i = 1; i <= 24; ++i) weights[static_cast<size_t>(i - 1)] = g->IntervalWeights[static_cast<size_t>(i)];
  // From the top byte down: voice overlap, number of scale steps, scale kind, key index. Overlap
  // 0, 7 steps, kind 1 and key 1 give 0x00070101.
  const uint32_t word = (uint32_t(canvas_->VoiceOverlap) << 24) | (uint32_t(g->Mode.Count) << 16) |
                        (uint32_t(g->ScaleKind) << 8) | g->KeyIndex;
  ExportMelodyParams(this, r, weights, word, g->Mode.Steps, CTempo1 ? CTempo1->Tempo() : 90);
}

void TForm_Cantabo::ImportParams() {
  TMelodyGenerator* g = Generator();
  if (!g) return;
  TIntonationMelodyImport in;
  in.Params = settings_.Record;
  // Until this succeeds only the local copy has been touched, so a refused or failed import leaves
  // the exercise as it was.
  if (!ImportMelodyParams(this, in)) return;
  const TIntonationMelodyParams& r = in.Params;
  settings_.Record = r;
  // The overlap is the top byte of the scale word, limited to 10; a byte of 12 becomes 10.
  settings_.VoiceOverlap = static_cast<uint8_t>(std::min<uint32_t>(10, in.ScaleWord >> 24));
  // From here on an imported byte outside its range is skipped and the present setting stays, so
  // one bad field does not spoil the others.
  auto clef = [](uint8_t b) { return b >= 2 && b <= 8; };
  if (clef(r[1])) settings_.Clef1 = r[1];
  if (clef(r[2])) settings_.Clef4 = r[2];
  if (clef(r[3])) settings_.Clef2 = r[3];
  if (clef(r[4])) settings_.Clef3 = r[4];
  if (r[5] >= 1 && r[5] <= 14) settings_.LedgerAbove = r[5];
  if (r[6] >= 1 && r[6] <= 14) settings_.LedgerBelow = r[6];
  // Lowest and highest note are accepted together or not at all, and the highest must lie above
  // the lowest. 60 and 84 give the word 60 + 84 * 256 = 21564.
  if (r[7] >= 21 && r[7] <= 106 && r[8] >= 23 && r[8] <= 108 && r[8] > r[7])
    settings_.RangeWord = static_cast<uint16_t>(r[7] | (r[8] << 8));
  if (r[9] >= 3 && r[9] <= 24) settings_.MaxInterval = r[9];
  if (r[10] >= 1 && r[10] <= 4) settings_.FrameColour = r[10];
  // Setting the ticks also updates settings_ through their toggled handlers; the fields without a
  // menu action here are written directly.
  Solution1->setChecked(r[11] != 0);
  AlterationDroped->setChecked(r[14] != 0);
  FeuVert->setChecked(r[16] != 0);
  settings_.Adaptor = r[18] != 0;
  settings_.AutoSaveParams = r[19] != 0;
  // A byte of 0 keeps the present note count; otherwise 2 becomes 3 and 25 becomes 20. It stays in
  // a local variable, because SetNoteCount makes the change once the generator has its new values.
  const int count = std::clamp<int>(r[20] == 0 ? settings_.NoteCount : r[20], 3, 20);
  g->SetRange(settings_.RangeWord, settings_.VoiceOverlap);
  g->KeyIndex = in.ScaleWord & 0xFF;
  g->ScaleKind = static_cast<uint8_t>((in.ScaleWord >> 8) & 0xFF);
  g->Mode = in.Scale;
  for (int i = 1; i <= 24; ++i) g->SetIntervalWeight(static_cast<uint8_t>(i), in.Weights[static_cast<size_t>(i - 1)]);
  g->CountSelectedIntervals();
  // Despite its name this field is used as a tempo. Zero leaves the tempo alone; otherwise the
  // handler is called by hand, as in StartExercise, to pass it to the players.
  if (in.Instrument != 0 && CTempo1) {
    CTempo1->SetTempo(static_cast<int>(in.Instrument));
    CTempo1->OnChange(*CTempo1);
  }
  // Only scale kinds 1, 2 and 4 set a new key signature; with the others the staves keep the one
  // they have.
  if (g->ScaleKind == 1 || g->ScaleKind == 2 || g->ScaleKind == 4) {
    const int key = KeySignatureOfTonic(g->ScaleKind, g->KeyIndex);
    for (int s = 1; s <= canvas_->Staffs()->StaffCountValue; ++s) canvas_->Staffs()->SetKeySignature(s, key);
  }
  SetNoteCount(count);
  OpenMidiOutput();
}

// ---------------------------------------------------------------- messages

bool TForm_Cantabo::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application and sees the events of its other windows too, so
  // each test has to narrow them down to this window.
  if (watched == Label_ShortCut && event->type() == QEvent::MouseButtonRelease) {
    ShowDialogMessage(1229);
    return true;
  }
  // The window sees every key of its controls first; a key it takes goes no
  // further.
  if (canvas_ && !readingMode_ && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl or Alt are let through, so that menu shortcuts such as Ctrl+S still
    // work. For other keys the answer of KeyDown decides whether the focused control gets to see
    // them.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    return KeyDown(VirtualKeyCode(*key, KeyboardLayoutForLanguage(InterfaceLanguage)));
  }
  return QMainWindow::eventFilter(watched, event);
}

MsgResult TForm_Cantabo::HandleMessage(uint32_t msg, WParam w, LParam l) {
  // The shared menu and frame handlers come first; a message that either of them takes does not
  // reach the cases below.
  if (HandleMenuMessage(msg, w, l) || HandleFrameMessage(msg, w, l)) return 0;
  switch (msg) {
    case MsgPlayerEnd: OnPlayerEnd(); return 0;
    case MsgStaffClick1:
    case MsgStaffClick2:
    case MsgCanvasKey:
      if (canvas_) SendWindowMessage(canvas_->Handle, msg, w, l);
      return 0;
    case WM_EXERCISEBUTTON: OnExerciseButton(w, l); return 0;
    case MsgChildClosed:
      // MsgChildClosed has two uses here: 28 is the posted start choice, with the choice in l, and
      // 1 sets the clock back to its beginning. Other values are ignored.
      if (w == 28) {
        StartChoice(static_cast<int>(l));
      } else if (w == 1) {
        if (Clock) Clock->Reset();
      }
      return 0;
    case MsgMidiOutStatus:
      // Only status 1 with l 0 leads to an attempt to open the output, and only once there is a
      // canvas; OpenMidiOutput leaves an open output untouched.
      if (!canvas_ || w != 1 || l != 0) return 0;
      OpenMidiOutput();
      return 0;
    case WM_CLOCKALERT:
      // A curriculum cycle's time objective ends here.
      if (curriculumMode_ && w == 5) {
        // The countdown is set to 0 before the objective ends, so it is no longer running when
        // EndObjective takes over.
        if (Clock) SetClockCountdown(Clock, 0);
        EndObjective();
      }
      return 0;
    default: return 0;
  }
}

}  // namespace vocaris
