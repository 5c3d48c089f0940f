#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/horloge.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/melody_range_dialog.h"
#include "exercises/melody/melody_settings.h"
#include "exercises/melody/reference_note_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/vocal_range.h"
#include "exercises/melody/staff_system.h"
#include "foundation/dial_vocar.h"
#include "foundation/general_helpers.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "platform/dialogs.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/filter_window.h"
#include "shell/keep_settings_dialog.h"
#include "shell/midi_setup.h"
#include "shell/main_window.h"
#include "shell/staves_dialog.h"
#include "sound/dx_sound.h"
#include "sound/midi_input.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

TForm_Justavo* Form_Justavo = nullptr;

namespace {

QString JustavoMsg(uint32_t n) { return GetMessageText(n); }
int JustavoR(double x) { return static_cast<int>(Round(x)); }
// Labels show "\r" as a line break.
QString JustavoLines(uint32_t n) { return JustavoMsg(n).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// The full-window gradient of the window: light cyan in the lower left to
// deep blue in the upper right.
QLinearGradient JustavoPanelGradient(QSize size) {
  QLinearGradient g(0, size.height(), size.width(), 0);
  g.setColorAt(0, QColor(0x80, 0xFF, 0xFF));
  g.setColorAt(0.35, QColor(0x20, 0x60, 0xC8));
  g.setColorAt(1, QColor(0x00, 0x00, 0xA0));
  return g;
}

// The panel's colour at a point (the grey frame's page takes it).
QColor JustavoPanelColourAt(QSize size, QPoint at) {
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(QColor(0x20, 0x60, 0xC8));
  QPainter p(&pixel);
  p.translate(-at.x(), -at.y());
  p.fillRect(QRect(QPoint(0, 0), size), JustavoPanelGradient(size));
  p.end();
  return pixel.pixelColor(0, 0);
}

class TJustavoPanel : public QWidget {
public:
  explicit TJustavoPanel(QWidget* parent) : QWidget(parent) {}
  std::function<void()> OnResize;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), JustavoPanelGradient(size()));
  }
  void resizeEvent(QResizeEvent*) override {
    if (OnResize) OnResize();
  }
};

// A button whose caption may run over several lines (split at the line
// breaks of its message), in the largest font that fits its face.
class TJustavoButton : public TCustomIntonButton {
public:
  using TCustomIntonButton::TCustomIntonButton;

protected:
  void paintEvent(QPaintEvent* event) override {
    const QStringList saved = CaptionList;
    const QString text = Caption();
    CaptionList = QStringList{QString()};
    TCustomIntonButton::paintEvent(event);
    CaptionList = saved;
    QColor colour = isEnabled() ? ToQColor(FontColor) : QColor(0x60, 0x60, 0x80);
    if (isEnabled() && MouseOver() && MouseAction) colour = ToQColor(MouseActionColor);
    PaintFittedCaption(this, FaceRect().adjusted(5, 4, -5, -4), text, -FontHeight, 0.4, colour);
  }
};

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

// What the range dialog asks of the window.
class TJustavoRangeOwner : public TMelodyRangeOwner {
public:
  explicit TJustavoRangeOwner(TForm_Justavo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  void SetRangeWord(uint16_t range) override { w_.SetRange(range); }
  void SetInstrumentalRange(uint8_t low, uint8_t high) override {
    w_.SetRange(static_cast<uint16_t>(low | (high << 8)));
  }
  bool RestoreNoteOnDeactivate() const override { return w_.Engine() && w_.Engine()->QuestionCount > 0; }
  bool ReceivesDialogOpened() const override { return true; }
  bool CurriculumMode() const override { return w_.CycleMode; }
  void EnableRangeItem() override { w_.Tessiture1->setEnabled(true); }

private:
  TForm_Justavo& w_;
};

QColor NoteColourForPage(const QColor& page) {
  // The contrast rule works on the Windows colour value ($00bbggrr).
  const uint32_t bgr = (uint32_t(page.blue()) << 16) | (uint32_t(page.green()) << 8) | uint32_t(page.red());
  const uint32_t note = HighlightForPageColour(bgr);
  return QColor(note & 0xFF, (note >> 8) & 0xFF, (note >> 16) & 0xFF);
}

// The keyboard shortcuts of an activity. Sung reading has its message; the
// tables carry none for the other activities, so the window writes its own.
QString JustavoShortcutHelp(TJustavoActivity activity, bool instrumentalDictation) {
  if (activity == jaSungReading) return JustavoLines(1228);
  const bool english = InterfaceLanguage == 1;
  QStringList lines;
  if (activity == jaPadReading) {
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer over a note name and press",
                                  "Enter or A (slow), Q (medium) or W (fast): the name answers,",
                                  "then the next note comes.", "", "Space: hear the note again",
                                  "N: next question", "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris sur un nom de note et appuyer sur",
                                  "Entrée ou A (lent), Q (moyen) ou W (rapide) : le nom répond,",
                                  "puis la note suivante arrive.", "", "Espace : réentendre la note",
                                  "N : question suivante", "S : voir la solution"};
  } else if (activity == jaKeyboardReading || instrumentalDictation) {
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer over a key of the keyboard and press",
                                  "Enter or A (slow), Q (medium) or W (fast): the key answers,",
                                  "then the next note comes.", "", "Space: hear the note again",
                                  "N: next question", "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris sur une touche du clavier et appuyer sur",
                                  "Entrée ou A (lent), Q (moyen) ou W (rapide) : la touche répond,",
                                  "puis la note suivante arrive.", "", "Espace : réentendre la note",
                                  "N : question suivante", "S : voir la solution"};
  } else {
    lines = english ? QStringList{"To practise faster:", "", "Hold the pointer at the height of the note on the staff",
                                  "and press Q or W: the note answers, and after a right answer",
                                  "the next note comes.", "", "Space or R: hear the note again",
                                  "D: hear the reference note", "G: hear the scale", "N: next question",
                                  "S: show the solution"}
                    : QStringList{"Pour s'entraîner plus rapidement :", "",
                                  "Garder la souris à la hauteur de la note sur la portée",
                                  "et appuyer sur Q ou W : la note répond, et après une bonne réponse",
                                  "la note suivante arrive.", "", "Espace ou R : réentendre la note",
                                  "D : entendre la note de référence", "G : entendre la gamme",
                                  "N : question suivante", "S : voir la solution"};
  }
  return lines.join(QLatin1Char('\n'));
}

// What the vocal-range dialog asks of the window.
class TJustavoVocalOwner : public TVocalRangeOwner {
public:
  explicit TJustavoVocalOwner(TForm_Justavo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  bool ReceivesDialogOpened() const override { return true; }
  TJustavo* VocalRangeEngine() override { return w_.Engine(); }
  uint8_t CurrentNote() const override { return w_.Engine() ? w_.Engine()->CurrentNote : 60; }
  uint16_t VocalRangeWord() const override { return w_.VocalRange; }
  void SetVocalRange(uint16_t range) override { w_.VocalRange = range; }
  bool ReferenceToneOn() const override { return w_.SoundSupport1->isChecked(); }

private:
  TForm_Justavo& w_;
};

// What the instrument and volume window reads and writes of the engine.
class TJustavoMidiSetupEngine : public TMidiSetupEngine {
public:
  explicit TJustavoMidiSetupEngine(TForm_Justavo& w) : w_(w) {}
  uint8_t LowNote() const override { return w_.Engine() ? w_.Engine()->RangeLow : (w_.Range & 0xFF); }
  uint8_t HighNote() const override { return w_.Engine() ? w_.Engine()->RangeHigh : (w_.Range >> 8); }
  void SetLowNote(uint8_t note) override {
    if (TJustavo* e = w_.Engine()) e->RangeLow = note;
  }
  void SetHighNote(uint8_t note) override {
    if (TJustavo* e = w_.Engine()) e->RangeHigh = note;
  }
  void SetStartNote(uint8_t note) override {
    if (TJustavo* e = w_.Engine()) e->SetCurrentNote(note);
  }
  TMidiOut* MidiOut() override { return w_.Engine() ? w_.Engine()->MidiOut.get() : nullptr; }

private:
  TForm_Justavo& w_;
};

}  // namespace

// ---------------------------------------------------------------- creation

TForm_Justavo* TForm_Justavo::CreateFreeMode(QWidget* owner, const TUser& user) {
  auto* w = new TForm_Justavo(owner, user, false);
  if (w->Failed()) return w;
  // The home screen already has the screen's size, as every activity and the
  // curriculum have: its buttons and texts are laid out for it.
  w->setWindowState(Qt::WindowMaximized);
  w->LayoutReady = true;
  w->ActivityReleased = false;
  w->LayoutActivityButtons();
  w->LayoutControls();
  return w;
}

TForm_Justavo* TForm_Justavo::CreateCycleMode(QWidget* owner, const TUser& user) {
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
  CycleMode = cycleMode;
  pauseEndNeedsActivation_ = true;
  auto* panel = new TJustavoPanel(this);
  panel->OnResize = [this] {
    // A window made very small keeps its layout.
    const QSize screen = ScreenSize();
    if (Panel321->height() < JustavoR(screen.width() * 0.25) || Panel321->width() < JustavoR(screen.height() * 0.3))
      return;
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
  resize(1024, 740);
  BuildMenus();
  BuildButtons();
  BuildScoreBoard();

  ComboBox1 = new QComboBox(Panel321);
  ComboBox1->hide();
  Button_Combo = new QPushButton(Panel321);
  Button_Combo->hide();
  connect(Button_Combo, &QPushButton::clicked, this, [this] {
    ComboBox1->hide();
    Button_Combo->hide();
  });
  CTempo1 = new TCTempo(Panel321);
  CTempo1->SetTempo(80);
  CTempo1->OnChange = [this](TCtrlBase&) {
    if (TJustavo* e = Engine()) e->Note->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
  };
  CTempo1->hide();
  // The outputs listed; the window's own output opens with the first activity.
  ProbeMidiOutputs(ComboBox1);
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (index < 0) index = 0;
    if (TJustavo* e = Engine()) {
      EnsureMidiOut();
      if (!e->MidiOut->TryOpenDevice(static_cast<uint8_t>(index))) {
        MessageDlg(JustavoMsg(13) + JustavoMsg(16), DialogType::Warning, DialogButton::OK);
        e->MidiOut->TryOpenDevice(static_cast<uint8_t>(midiDevice_));
        ComboBox1->setCurrentIndex(midiDevice_);
        return;
      }
      e->Note->SetMidiHandle(e->MidiOut->Handle);
    }
    midiDevice_ = static_cast<uint16_t>(index);
    deviceName_ = ComboBox1->itemText(index);
    WriteMidiOutDevice(midiDevice_);
  });

  settings_ = LoadJustavoSettings(user_);
  ApplySettings();
  Clock = THorloge::CreateForForm(Panel321, 5, 2, std::max(20, height() * 9 / 100), 0xFF0000);
  Clock->MessageWindow = handle_;
  Clock->Stop();
  Clock->hide();
  ResultsSaved = true;
  Relabel();
}

TForm_Justavo::~TForm_Justavo() {
  alive_ = false;
  delete pad_.data();
  delete keyboard_.data();
  delete support_.data();
  ReleaseDetector();
  delete canvas_;
  canvas_ = nullptr;
  static_cast<TJustavoPanel*>(Panel321)->OnResize = nullptr;
  UnregisterWindow(handle_);
  handle_ = 0;
  if (Form_Justavo == this) Form_Justavo = nullptr;
  TellMainClosed();
}

TJustavo* TForm_Justavo::Engine() const { return canvas_ ? canvas_->Engine.get() : nullptr; }

void TForm_Justavo::BuildButtons() {
  struct TLook {
    TCustomIntonButton** button;
    TColor colour;
    TJustavoActivity activity;
  };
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
    const TJustavoActivity a = l.activity;
    b->OnClick = [this, a](TShapedButton&) {
      if (!paused_) StartFreeActivity(a);
    };
    b->setVisible(!CycleMode);
    *l.button = b;
  }
  // Sung reading listens through the capture device.
  SingButton->setEnabled(SharedAudioCaptureAvailable);
  ExitButton = MakeJustavoButton(Panel321, 0xFFFF80, 0x760080);
  ExitButton->OnClick = [this](TShapedButton&) {
    if (!paused_) close();
  };
  if (!CycleMode) {
    ReturnButton = MakeJustavoButton(Panel321, 0xFFFF80, 0x800300);
    ReturnButton->OnClick = [this](TShapedButton&) {
      if (!paused_) ReturnToHome();
    };
    ReturnButton->hide();
  }
  CommandButton = MakeJustavoButton(Panel321, 0xFFFF80, 0x747700);
  CommandButton->OnClick = [this](TShapedButton&) { CommandClick(); };
  CommandButton->hide();
  SolutionButton = MakeJustavoButton(Panel321, 0xA4FFA4, 0x368000);
  SolutionButton->OnClick = [this](TShapedButton&) { SolutionClick(); };
  SolutionButton->hide();
  Label_Activite = new QLabel(Panel321);
  Label_Activite->setStyleSheet(QStringLiteral("QLabel { color: #00ffff; background: transparent; }"));
  Label_Activite->setAttribute(Qt::WA_TransparentForMouseEvents);
  Label_ShortCut = new QLabel(Panel321);
  Label_ShortCut->setStyleSheet(QStringLiteral("QLabel { color: #ffff80; background: transparent; }"));
  Label_ShortCut->setCursor(Qt::PointingHandCursor);
  Label_ShortCut->installEventFilter(this);
  Label_ShortCut->hide();
}

void TForm_Justavo::FitVerdict() {
  // The verdict is written whole: a smaller letter rather than a cut word.
  const int size = Edit_1->property("verdictSize").toInt();
  if (size <= 0) return;
  QFont font = Edit_1->font();
  font.setPixelSize(size);
  const int room = Edit_1->width() - 10;
  while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(Edit_1->text()) > room)
    font.setPixelSize(font.pixelSize() - 1);
  Edit_1->setFont(font);
}

void TForm_Justavo::BuildScoreBoard() {
  auto edit = [this] {
    auto* e = new QLineEdit(Panel321);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFocusPolicy(Qt::NoFocus);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: #0000ff; color: #000080; border: 1px solid #80c0ff; }"));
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

void TForm_Justavo::BuildMenus() {
  QMenuBar* bar = menuBar();
  Fichier1 = bar->addMenu(QString());
  SaveConfig = Fichier1->addAction(QString(), this, [this] { OpenSaveParamDialog(TSaveParamOwnerKind::Intonation, AutoSaveSettings); });
  SaveConfig->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  ParamShareMenu = Fichier1->addMenu(QString());
  ImportParam = ParamShareMenu->addAction(QString(), this, [this] { ImportParamClick(); });
  ExportParam = ParamShareMenu->addAction(QString(), this, [this] { ExportParamClick(); });
  Fichier1->addSeparator();
  Quitter1 = Fichier1->addAction(QString(), this, [this] {
    if (!paused_) close();
  });

  Rendu1 = bar->addMenu(QString());
  Resultat1 = Rendu1->addAction(QString(), this, [this] {
    reportKind_ = 0;  // summary
    OpenReportWindow();
  });
  Resultat2 = Rendu1->addAction(QString(), this, [this] {
    reportKind_ = 1;  // detailed
    OpenReportWindow();
  });
  ResAutSave = Rendu1->addAction(QString());
  ResAutSave->setCheckable(true);
  connect(ResAutSave, &QAction::triggered, this, [this] { autoSaveResultChanged_ = true; });
  Resultat1->setEnabled(false);
  Resultat2->setEnabled(false);

  SetUp1 = bar->addMenu(QString());
  Systeme1 = SetUp1->addAction(QString(), this, [this] { Systeme1Click(); });
  Systeme1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
  Tonalite1 = SetUp1->addAction(QString(), this, [this] { Tonalite1Click(); });
  Tonalite1->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  Tessiture1 = SetUp1->addAction(QString(), this, [this] { Tessiture1Click(); });
  Tessiture1->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  TVocale = SetUp1->addAction(QString(), this, [this] { TVocaleClick(); });
  TVocale->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  ISelect = SetUp1->addAction(QString(), this, [this] { ISelectClick(); });
  ISelect->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  SPDiapason = SetUp1->addAction(QString(), this, [this] { SPDiapasonClick(); });
  SPDiapason->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
  sizeClavier = SetUp1->addAction(QString());
  sizeClavier->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  sizeClavier->setCheckable(true);
  sizeClavier->setVisible(false);
  connect(sizeClavier, &QAction::toggled, this, [this] {
    if (!keyboard_) return;
    keyboard_->RebuildKeyboard(FullKeyboardRange());
    PlaceFullKeyboard();
  });
  for (QAction* a : {Systeme1, Tonalite1, Tessiture1, TVocale, ISelect, SPDiapason}) a->setEnabled(false);

  visual = bar->addMenu(QString());
  System2 = visual->addMenu(QString());
  auto* staves = new QActionGroup(this);
  for (int count : {1, 2}) {
    QAction* a = System2->addAction(QString(), this, [this, count] {
      DoubleStaves = count == 2;
      if (canvas_) RebuildCanvas();
    });
    a->setCheckable(true);
    staves->addAction(a);
    (count == 1 ? Simple : double1) = a;
  }
  Lines = visual->addAction(QString(), this, [this] {
    TForm_Lines* d = OpenLedgerLinesDialog(handle_, LinesAbove, LinesBelow, this);
    if (d && CycleMode) d->BitBtn_Appliquer->setEnabled(false);
  });
  Colors = visual->addMenu(QString());
  PageColor1 = Colors->addAction(QString(), this, [this] {
    QColorDialog dialog(PageColour, this);
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    PageColour = dialog.currentColor();
    NoteColour = NoteColourForPage(PageColour);
    if (canvas_) {
      canvas_->PageColour = PageColour;
      canvas_->NoteColour = NoteColour;
      canvas_->Page()->SetPageColour(PageColour);
      canvas_->Page()->SetNoteColour(NoteColour);
    }
  });
  GraphColor1 = Colors->addAction(QString(), this, [this] {
    QColorDialog dialog(InkColour, this);
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    InkColour = dialog.currentColor();
    if (canvas_) {
      canvas_->InkColour = InkColour;
      canvas_->Page()->SetInkColour(InkColour);
    }
  });
  CadreColor = visual->addMenu(QString());
  auto* frames = new QActionGroup(this);
  for (int f = 1; f <= 4; ++f) {
    QAction* a = CadreColor->addAction(QString(), this, [this, f] { ApplyFrameColour(f); });
    a->setCheckable(true);
    frames->addAction(a);
    FrameItems[static_cast<size_t>(f)] = a;
  }
  ModeVoir = visual->addAction(QString());
  ModeVoir->setCheckable(true);
  connect(ModeVoir, &QAction::toggled, this, [this](bool on) {
    if (canvas_) canvas_->ScaleLabel->setVisible(on);
  });
  Horloge = visual->addAction(QString());
  Horloge->setCheckable(true);
  Horloge->setChecked(true);
  connect(Horloge, &QAction::toggled, this, [this](bool on) {
    if (Clock && canvas_) Clock->setVisible(on);
  });
  Filtre = visual->addAction(QString(), this, [this] { FiltreClick(); });
  Filtre->setCheckable(true);
  Filtre->setVisible(false);

  Commandes1 = bar->addMenu(QString());
  Suivant = Commandes1->addAction(QString(), this, [this] {
    if (!Engine() || paused_) return;
    Engine()->AnswerRight = true;
    const bool automatic = AutoMatic1->isChecked();
    AutoMatic1->setChecked(true);
    switch (Activity) {
      case jaDictation: NextDictationQuestion(); break;
      case jaPadReading: NextPadQuestion(); break;
      case jaKeyboardReading: NextKeyboardQuestion(); break;
      default: break;
    }
    AutoMatic1->setChecked(automatic);
  });
  Suivant->setEnabled(false);
  Pause = Commandes1->addAction(QString(), this, [this] { ShowPause(); });
  Pause->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
  EntendrelaGamme1 = Commandes1->addAction(QString(), this, [this] {
    if (TJustavo* e = Engine(); e && !paused_) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
  });
  EntendrelaGamme1->setShortcut(QKeySequence(Qt::Key_G));
  auto check = [this](const QString&, bool on) {
    QAction* a = Commandes1->addAction(QString());
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  Solution1 = check(QString(), true);
  Solution1->setShortcut(QKeySequence(Qt::Key_F5));
  connect(Solution1, &QAction::toggled, this, [this](bool on) {
    if (!on)
      SolutionButton->hide();
    else if (commandState_ == csReplay)
      SolutionButton->show();
  });
  AutoMatic1 = check(QString(), true);
  ReplayAuto = check(QString(), true);
  AlterationDroped = check(QString(), false);
  DiapasonAuto = check(QString(), true);
  FeuVert = check(QString(), false);
  Mute = check(QString(), false);
  Mute->setShortcut(QKeySequence(Qt::Key_F11));
  Mute->setEnabled(false);
  Dicteinstrumentale1 = check(QString(), false);
  Dicteinstrumentale1->setShortcut(QKeySequence(Qt::Key_F10));
  connect(Dicteinstrumentale1, &QAction::toggled, this, [this](bool on) {
    if (Activity == jaDictation && on != (keyboard_ != nullptr)) ToggleFullKeyboard();
  });
  SoundSupport1 = check(QString(), true);
  connect(SoundSupport1, &QAction::toggled, this, [this] {
    UpdateSoundSupport();
    LayoutControls();
  });
  SoundSupport1->setShortcut(QKeySequence(Qt::Key_F9));
  SoundSupport1->setEnabled(false);
  Adaptor1 = check(QString(), false);
  // Only the pupil's click reaches the engine.
  connect(Adaptor1, &QAction::triggered, this, [this](bool on) {
    if (TJustavo* e = Engine()) e->Adaptator = on;
  });
  connect(AlterationDroped, &QAction::triggered, this, [this](bool on) {
    if (!canvas_) return;
    for (int sys = 1; sys <= canvas_->SystemCount; ++sys)
      if (TAlteration* a = canvas_->Page()->SlotAccidental(sys, 3)) a->Locked = !on;
  });

  Priphrique1 = bar->addMenu(QString());
  Changer1 = Priphrique1->addAction(QString(), this, [this] {
    int left = 280;
    if (left + ComboBox1->width() > ComboBox1->parentWidget()->width())
      left = ComboBox1->parentWidget()->width() - ComboBox1->width();
    ComboBox1->move(left, Button_Combo->height());
    Button_Combo->move(left, 0);
    ComboBox1->setCurrentIndex(midiDevice_);
    ComboBox1->show();
    Button_Combo->show();
    ComboBox1->raise();
    Button_Combo->raise();
  });
  Changer1->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  Changer1->setEnabled(false);
  SetUp = Priphrique1->addAction(QString(), this, [this] { SetUpClick(); });
  SetUp->setEnabled(false);

  Aide1 = bar->addMenu(QString());
  Sommaire1 = Aide1->addAction(QString(), this, [this] { OpenHelp(helpContext_ + 1, true); });
  Sommaire1->setShortcut(QKeySequence(Qt::Key_F2));
  ContexteF11 = Aide1->addAction(QString(), this, [this] { OpenHelp(helpContext_, true); });
  ContexteF11->setShortcut(QKeySequence(Qt::Key_F1));
  Vocaris2 = Aide1->addAction(QString(), this, [this] { OpenHelp(11, true); });
  Vocaris2->setShortcut(QKeySequence(Qt::Key_F3));
  WebSiteItem = AddWebSiteItem(Aide1);
  APropos = AddAboutItem(Aide1);
}

void TForm_Justavo::Relabel() {
  setWindowTitle(QStringLiteral("Justavo") + (user_.Code != 0 ? QStringLiteral("   ") + user_.Name : QString()));
  const std::pair<TCustomIntonButton*, std::pair<uint32_t, uint32_t>> captions[] = {
      {DictationButton, {205, 203}}, {ReadButton, {301, 299}}, {InstrumentButton, {700, 698}},
      {SingButton, {795, 793}},      {ReturnButton, {95, 187}}, {SolutionButton, {304, 78}}};
  for (const auto& [b, texts] : captions) {
    if (!b) continue;
    b->CaptionList = {JustavoLines(texts.first)};
    b->SetHint(JustavoLines(texts.second));
    b->update();
  }
  if (!SharedAudioCaptureAvailable) SingButton->CaptionList = {JustavoLines(1476)};
  ExitButton->CaptionList = {JustavoMsg(84)};
  ExitButton->SetHint(JustavoMsg(183) + QLatin1Char(' ') + JustavoMsg(176));
  SetCommandState(commandState_);
  if (Activity == jaNone && !CycleMode)
    Label_Activite->setText(JustavoMsg(177) + QStringLiteral("   ") + JustavoMsg(176) + QStringLiteral(" :  ") +
                            JustavoMsg(174));
  else if (Activity != jaNone && !Answered)
    Label_Activite->setText(JustavoLines(ActivityTextMessage(Activity)));
  Label_ShortCut->setText(JustavoLines(1170));
  Label_ShortCut->adjustSize();
  if (Edit_1->text().isEmpty() || !Answered) Edit_1->setText(Activity == jaNone ? QString() : JustavoMsg(265));
  Label_Juste->setText(JustavoMsg(1312));
  Label_Total->setText(JustavoMsg(403));
  Label_Note->setText(JustavoMsg(1313));
  CTempo1->SetTempoHint_1(JustavoMsg(189));
  CTempo1->SetTempoHint10(JustavoMsg(194));
  CTempo1->setToolTip(JustavoMsg(360));
  ComboBox1->setToolTip(JustavoMsg(196));
  Button_Combo->setToolTip(JustavoMsg(197));
  Button_Combo->setText(JustavoMsg(195));
  Fichier1->setTitle(JustavoMsg(125));
  SaveConfig->setText(JustavoMsg(130));
  ParamShareMenu->setTitle(JustavoMsg(1311));
  ImportParam->setText(JustavoMsg(1157));
  ExportParam->setText(JustavoMsg(1158));
  Quitter1->setText(JustavoMsg(131));
  Rendu1->setTitle(JustavoMsg(124));
  Resultat1->setText(JustavoMsg(132));
  Resultat2->setText(JustavoMsg(133));
  ResAutSave->setText(JustavoMsg(134));
  SetUp1->setTitle(JustavoMsg(123));
  Systeme1->setText(JustavoMsg(135));
  Tonalite1->setText(JustavoMsg(136));
  Tessiture1->setText(JustavoMsg(137));
  TVocale->setText(JustavoMsg(798));
  ISelect->setText(JustavoMsg(138));
  SPDiapason->setText(JustavoMsg(139));
  sizeClavier->setText(JustavoMsg(716));
  visual->setTitle(JustavoMsg(126));
  System2->setTitle(JustavoMsg(140));
  Simple->setText(JustavoMsg(145));
  double1->setText(JustavoMsg(146));
  Lines->setText(JustavoMsg(141));
  Colors->setTitle(JustavoMsg(142));
  PageColor1->setText(JustavoMsg(1314));
  GraphColor1->setText(JustavoMsg(147));
  CadreColor->setTitle(JustavoMsg(148));
  for (int f = 1; f <= 4; ++f) FrameItems[static_cast<size_t>(f)]->setText(JustavoMsg(148 + static_cast<uint32_t>(f)));
  ModeVoir->setText(JustavoMsg(143));
  Horloge->setText(JustavoMsg(144));
  Filtre->setText(JustavoMsg(822));
  Commandes1->setTitle(JustavoMsg(127));
  Suivant->setText(QLatin1Char('&') + JustavoMsg(74));
  Pause->setText(JustavoMsg(153));
  if (!CycleMode) EntendrelaGamme1->setText(JustavoMsg(255));
  Solution1->setText(JustavoMsg(154));
  AutoMatic1->setText(JustavoMsg(155));
  ReplayAuto->setText(JustavoMsg(156));
  AlterationDroped->setText(JustavoMsg(157));
  DiapasonAuto->setText(JustavoMsg(158));
  FeuVert->setText(JustavoMsg(159));
  Mute->setText(JustavoMsg(160));
  Dicteinstrumentale1->setText(JustavoMsg(757));
  SoundSupport1->setText(JustavoMsg(796));
  Adaptor1->setText(JustavoMsg(161));
  Priphrique1->setTitle(JustavoMsg(128));
  Changer1->setText(JustavoMsg(162));
  SetUp->setText(JustavoMsg(1310));
  Aide1->setTitle(JustavoMsg(129));
  Sommaire1->setText(JustavoMsg(164));
  ContexteF11->setText(JustavoMsg(165).remove(QRegularExpression(QStringLiteral("\\s+F1$"))));
  Vocaris2->setText(QStringLiteral("Vocaris"));
  APropos->setText(JustavoMsg(166));
  if (canvas_) canvas_->UpdateScaleLabel();
  if (LayoutReady) LayoutControls();
}

// ---------------------------------------------------------------- layout

void TForm_Justavo::LayoutActivityButtons() {
  const int W = Panel321->width(), H = Panel321->height();
  const int h = H / 6, w = W / 7;
  DictationButton->setGeometry(W / 2 - w, H / 3, w, h);
  ReadButton->setGeometry(DictationButton->x(), DictationButton->geometry().bottom() + 1 + 5, w, h);
  const int wide = JustavoR(w * 1.38);
  InstrumentButton->setGeometry(DictationButton->geometry().right() + 1 + 5,
                                DictationButton->y() + JustavoR(h * 0.5) + 5, wide, h);
  SingButton->setGeometry(InstrumentButton->x(), InstrumentButton->geometry().bottom() + 1 + 5, wide, h);
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) {
    b->BevelWidth = std::min(3, b->width() / 30);
    b->FontHeight = -std::max(8, ReadButton->width() / ((b == SingButton && !b->isEnabled()) ? 6 : 5));
  }
}

void TForm_Justavo::HideControls() {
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

void TForm_Justavo::LayoutControls() {
  if (!LayoutReady) return;
  const int W = Panel321->width(), H = Panel321->height();
  const int commandLeft = JustavoR(W * 0.85);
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
  place(SolutionButton, JustavoR(H / 3.65));
  if (Activity == jaNone && !CycleMode) LayoutActivityButtons();
  QFont activity(QStringLiteral("Liberation Sans"));
  activity.setBold(true);
  activity.setPixelSize(std::max(10, W / 35));
  Label_Activite->setFont(activity);
  if (canvas_) {
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(std::max(9, JustavoR(bw / 9.0)));
    Label_ShortCut->setFont(small);
    Label_ShortCut->adjustSize();
    Label_ShortCut->move(canvas_->geometry().right() + 1 + 10, H / 22);
    Label_Activite->adjustSize();
    const int free = commandLeft - canvas_->geometry().right() - 12;
    Label_Activite->setGeometry(canvas_->geometry().right() + 8, JustavoR(H / 2.9), std::max(free, 60),
                                Label_Activite->sizeHint().height());
  } else {
    Label_Activite->adjustSize();
    Label_Activite->move(W / 13, H / 5);
  }
  // The score board under the command column.
  const QRect sol = SolutionButton->geometry();
  QFont editFont(QStringLiteral("Liberation Sans"));
  editFont.setPixelSize(std::max(9, JustavoR(H / 28.0)));
  editFont.setBold(true);
  QFont labelFont(QStringLiteral("Liberation Sans"));
  labelFont.setPixelSize(std::max(9, JustavoR(W / 42.0 * 89 / 96)));
  const std::pair<QWidget*, double> board[] = {{Edit_1, 1.7},       {Label_Juste, 1.53}, {Edit_Juste, 1.455},
                                               {Label_Total, 1.325}, {Edit_Total, 1.27},  {Label_Note, 1.175},
                                               {Edit_Note, 1.13}};
  for (const auto& [w, divisor] : board) {
    const bool isEdit = qobject_cast<QLineEdit*>(w) != nullptr;
    w->setFont(isEdit ? editFont : labelFont);
    const int height = isEdit ? QFontMetrics(editFont).height() + 8 : QFontMetrics(labelFont).height() + 2;
    w->setGeometry(sol.x(), JustavoR(H / divisor), sol.width(), height);
  }
  Edit_1->setProperty("verdictSize", editFont.pixelSize());
  FitVerdict();
  ExitButton->show();
  Label_Activite->setVisible(Label_Activite->text() != QStringLiteral("Evolution"));
  if (canvas_) {
    if (ReturnButton) ReturnButton->show();
    CommandButton->show();
    SolutionButton->setVisible(Solution1->isChecked() && commandState_ == csReplay);
    CTempo1->show();
    ShowScoreBoard();
    PlaceFullKeyboard();
    if (support_) {
      support_->PlaceOver(canvas_->x(), canvas_->y(), canvas_->height(), canvas_->width());
      support_->raise();
    }
    if (pad_) {
      // Right under the canvas when it fits, else at the bottom.
      const int top = canvas_->geometry().bottom() + 1;
      pad_->PlacePad();
      pad_->move(canvas_->x(), top + pad_->height() <= H ? top : H - pad_->height());
      pad_->raise();
    }
    if (detector_) {
      const TPage* page = canvas_->Page();
      const QPoint at = canvas_->mapTo(Panel321, QPoint(page->TuningViewX, 0));
      detector_->ShowTuningView(at.x(), at.y() + JustavoR(page->TuningViewY) - JustavoR(page->PageHeight * 0.2), 8,
                                JustavoR(page->PageHeight * 0.5));
    }
  } else if (!CycleMode) {
    for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->show();
  }
  // The clock and the tempo under the solution button.
  const int tw = JustavoR(W / 7.4) + 3;
  Clock->SetClockHeight(std::max(16, JustavoR(H * 0.09)));
  Clock->move(sol.center().x() - Clock->width() / 2, sol.bottom() + 1 + JustavoR(H * 0.01));
  const int tempoTop = (Clock->isVisible() ? Clock->geometry().bottom() + 1 : sol.bottom() + 1) + JustavoR(H * 0.01);
  CTempo1->setGeometry(sol.center().x() - tw / 2, tempoTop, tw, std::max(24, JustavoR(tw * 0.4)));
  ComboBox1->resize(CycleMode ? 146 : 260, ComboBox1->sizeHint().height());
  Button_Combo->resize(ComboBox1->width(), Button_Combo->sizeHint().height());
}

void TForm_Justavo::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

// ---------------------------------------------------------------- activities

void TForm_Justavo::CreateCanvas() {
  TCadreOwnerSettings s;
  s.doubleStaves = DoubleStaves;
  s.pageColour = PageColour;
  s.inkColour = InkColour;
  s.noteColour = NoteColour;
  s.frameColour = FrameColour;
  s.clef1 = Clef1;
  s.clef2 = Clef2;
  s.midiDevice = midiDevice_;
  s.quickAccidental = AlterationDroped->isChecked();
  const int H = Panel321->height();
  const int interline = StaffCount() == 1 ? H / 44 : H / 52;
  canvas_ = new TNotaCadre(Panel321, s, std::max(4, interline), 1, LinesAbove, LinesBelow);
  canvas_->TuningFork->NotifyWindow = handle_;
  canvas_->TuningFork->OnOpenDialog = [this] {
    if (SPDiapason->isEnabled()) SPDiapasonClick();
  };
  canvas_->OnClefChanged = [this](int system, int kind) { (system == 1 ? Clef1 : Clef2) = static_cast<uint8_t>(kind); };
  canvas_->OnClefClick = [this] { Systeme1Click(); };
  canvas_->Page()->OnFinishEditing = [this] {
    Systeme1->setEnabled(true);
    LayoutControls();
  };
  if (!canvas_->MidiDeviceName.isEmpty()) deviceName_ = canvas_->MidiDeviceName;
}

void TForm_Justavo::StartActivity() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int W = Panel321->width(), H = Panel321->height();
  Label_Activite->move(JustavoR(W * 0.85), JustavoR(H / 2.9));
  SetActivityText(87);
  if (ReturnButton) ReturnButton->show();
  SetCommandState(csStart);
  CommandButton->show();
  CreateCanvas();
  TJustavo& e = *canvas_->Engine;
  for (int i = 1; i <= 24; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 0);
  for (int i = 1; i <= MaxInterval && i <= 24; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 10);
  // In free practice the intervals the pupil closed stay closed.
  if (!CycleMode)
    for (int i = 1; i <= 24; ++i)
      if (IntervalMask & (1u << (i - 1))) e.SetIntervalWeight(static_cast<uint8_t>(i), 0);
  e.BuildIntervalList();
  canvas_->move(1, H / 59);
  const uint16_t range = Activity == jaSungReading ? VocalRange : Range;
  e.RangeLow = static_cast<uint8_t>(range & 0xFF);
  e.RangeHigh = static_cast<uint8_t>(range >> 8);
  e.SetLowNote(e.RangeLow);
  e.SetHighNote(e.RangeHigh);
  e.Note->SetInstrument(Instrument);
  e.Note->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
  e.ScaleKind = ScaleType;
  e.KeyIndex = Tonic;
  TScaleSteps mode{};
  GetScaleSteps(ScaleType, mode);
  const uint8_t tonicClass = TonicClassOfKeyIndex(Tonic);
  e.TonicPitchClass = tonicClass;
  e.SetScale(tonicClass, mode);
  e.ComputeReachableNotes();
  canvas_->UpdateScaleLabel();
  LockSlot(true, 1);
  LockSlot(true, 2);
  if (Activity == jaPadReading || Activity == jaKeyboardReading || Activity == jaSungReading) {
    for (int s = 1; s <= canvas_->SystemCount; ++s) {
      TStaff* st = canvas_->Page()->SlotStaff(s, 3);
      st->Selected = true;
      st->ClickMode = 0;
      if (TAlteration* a = canvas_->Page()->SlotAccidental(s, 3)) a->Locked = true;
    }
    LockSlot(true, 3);
    for (int slot = 1; slot <= 3; ++slot) ClearNoteSlot(slot);
    CTempo1->show();
    helpContext_ = ActivityHelpContext(Activity);
    SetActivityText(ActivityTextMessage(Activity));
    Dicteinstrumentale1->setEnabled(false);
  } else {
    Activity = jaDictation;
    Dicteinstrumentale1->setVisible(true);
    Dicteinstrumentale1->setEnabled(true);
  }
  EnableActivityMenus(true);
  ShowScoreBoard();
  Clock->Stop();
  Clock->Reset();
  if (Activity == jaDictation) {
    Resultat1->setEnabled(true);
    Resultat2->setEnabled(true);
    SPDiapason->setEnabled(true);
    ModeVoir->setEnabled(true);
    CTempo1->SetTempo(80);
    CTempo1->show();
    helpContext_ = ActivityHelpContext(jaDictation);
    if (Dicteinstrumentale1->isChecked()) ToggleFullKeyboard();
  }
  Label_ShortCut->show();
  ColourNoteSlot(3);
  ActivityReleased = false;
  Answered = false;
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  heldPitch_.Reset();
  QApplication::restoreOverrideCursor();
}

void TForm_Justavo::EnableActivityMenus(bool inActivity) {
  for (QAction* a : {SetUp, Systeme1, Tonalite1, Tessiture1, ISelect, Changer1}) a->setEnabled(inActivity);
}

void TForm_Justavo::StartFreeActivity(TJustavoActivity activity) {
  if (canvas_ || CycleMode) return;
  if (activity == jaSungReading && !SharedAudioCaptureAvailable) {
    MessageDlg(JustavoMsg(1475), DialogType::Warning, DialogButton::OK);
    return;
  }
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->hide();
  Activity = activity;
  StartActivity();
  Activity = activity;
  if (activity != jaPadReading) canvas_->SetKeySignatureAll(KeySignatureOfTonic(ScaleType, Tonic));
  switch (activity) {
    case jaPadReading:
      // Reading with the pad names notes of C major.
      canvas_->Engine->KeyIndex = 1;
      {
        TScaleSteps major{};
        GetScaleSteps(1, major);
        canvas_->Engine->SetScale(0, major);
        canvas_->Engine->ComputeReachableNotes();
      }
      for (QAction* a : {Tonalite1, ModeVoir, Resultat1, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1})
        a->setEnabled(false);
      Resultat2->setEnabled(true);
      Mute->setEnabled(true);
      Clock->Stop();
      Clock->Reset();
      CreatePad(canvas_->width());
      NextPresses = 0;
      break;
    case jaKeyboardReading:
      for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1})
        a->setEnabled(false);
      Tonalite1->setEnabled(true);
      Resultat1->setEnabled(true);
      Resultat2->setEnabled(true);
      Mute->setEnabled(true);
      sizeClavier->setVisible(true);
      OpenFullKeyboard();
      NextPresses = 0;
      break;
    case jaSungReading:
      for (QAction* a : {Tonalite1, Resultat1, Resultat2, SoundSupport1, TVocale, Mute}) a->setEnabled(true);
      for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, ReplayAuto, Adaptor1, Tessiture1})
        a->setEnabled(false);
      Filtre->setVisible(true);
      if (!AcquireDetector())
        MessageDlg(JustavoMsg(1475), DialogType::Warning, DialogButton::OK);
      else
        UpdateSoundSupport();
      break;
    default: break;
  }
  canvas_->Rebuild();
  canvas_->move(1, Panel321->height() / 59);
  canvas_->show();
  LayoutControls();
  Clock->setVisible(Horloge->isChecked());
  LayoutControls();
}

void TForm_Justavo::StartPadReading() {
  Activity = jaPadReading;
  StartActivity();
  canvas_->Engine->KeyIndex = 1;
  TScaleSteps major{};
  GetScaleSteps(1, major);
  canvas_->Engine->SetScale(0, major);
  for (QAction* a : {Tonalite1, ModeVoir, Resultat1, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1,
                     Tessiture1})
    a->setEnabled(false);
  Resultat2->setEnabled(true);
  Mute->setEnabled(true);
  CreatePad(0);
  canvas_->show();
}

void TForm_Justavo::StartKeyboardReading() {
  Activity = jaKeyboardReading;
  StartActivity();
  for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1}) a->setEnabled(false);
  Tonalite1->setEnabled(true);
  Resultat1->setEnabled(true);
  Resultat2->setEnabled(true);
  Mute->setEnabled(true);
  sizeClavier->setVisible(true);
  OpenFullKeyboard();
  canvas_->show();
}

void TForm_Justavo::StartSungReading() {
  Activity = jaSungReading;
  StartActivity();
  for (QAction* a : {Tonalite1, Resultat1, Resultat2, SoundSupport1, TVocale, Mute}) a->setEnabled(true);
  for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, ReplayAuto, Adaptor1, AutoMatic1}) a->setEnabled(false);
  if (AcquireDetector()) UpdateSoundSupport();
  canvas_->show();
}

void TForm_Justavo::CreatePad(int width) {
  delete pad_.data();
  pad_ = TForm_Lecture::CreateWithWidth(Panel321, handle_, width);
  pad_->PauseMs = static_cast<int>(Round(3000.0 / std::max(1, CTempo1->Tempo())));
  pad_->show();
  pad_->raise();
}

void TForm_Justavo::SendPad(WParam w, LParam l) {
  if (pad_) SendWindowMessage(pad_->Handle(), MsgPadState, w, l);
}

void TForm_Justavo::ReleaseActivity() {
  if (pad_) {
    pad_->Closing = true;
    delete pad_.data();
  }
  delete keyboard_.data();
  delete support_.data();
  ReleaseDetector();
  ComboBox1->hide();
  Button_Combo->hide();
  delete canvas_;
  canvas_ = nullptr;
  Label_Activite->clear();
  SetUp->setEnabled(false);
  Answered = false;
  if (pauseWindow_) delete pauseWindow_.data();
  ActivityReleased = true;
}

void TForm_Justavo::ReturnToHome() {
  if (paused_) return;
  if (ResAutSave->isChecked() && !ResultsSaved) SaveResults();
  else KeepUnsavedSession();
  ReturnButton->hide();
  ClearPadCounts();
  if (Activity == jaSungReading) Filtre->setVisible(false);
  Activity = jaNone;
  helpContext_ = 31;
  ReleaseActivity();
  CommandButton->hide();
  SolutionButton->hide();
  CTempo1->hide();
  for (QAction* a : {Systeme1, Tonalite1, Tessiture1, TVocale, ISelect, SPDiapason, Resultat1, Resultat2, Mute,
                     SoundSupport1, Changer1})
    a->setEnabled(false);
  for (QAction* a : {DiapasonAuto, Adaptor1, AlterationDroped, AutoMatic1, ReplayAuto, Tessiture1}) a->setEnabled(true);
  Suivant->setEnabled(false);
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->show();
  Label_Activite->setText(JustavoMsg(177) + QStringLiteral("   ") + JustavoMsg(176) + QStringLiteral(" :  ") +
                          JustavoMsg(174));
  for (QLineEdit* e : {Edit_1, Edit_Juste, Edit_Total, Edit_Note}) e->clear();
  for (QWidget* w : {static_cast<QWidget*>(Edit_1), static_cast<QWidget*>(Label_Juste),
                     static_cast<QWidget*>(Edit_Juste), static_cast<QWidget*>(Label_Total),
                     static_cast<QWidget*>(Edit_Total), static_cast<QWidget*>(Label_Note),
                     static_cast<QWidget*>(Edit_Note)})
    w->hide();
  Clock->Reset();
  Clock->hide();
  Label_ShortCut->hide();
  sizeClavier->setVisible(false);
  SetCommandState(csStart);
  LayoutControls();
}

void TForm_Justavo::SetCommandState(TCommandState state) {
  commandState_ = state;
  CommandButton->CaptionList = {JustavoMsg(CommandCaptionMessage(state))};
  CommandButton->SetHint(JustavoMsg(CommandHintMessage(state)));
  CommandButton->update();
}

void TForm_Justavo::SetActivityText(uint32_t message) {
  Label_Activite->setText(JustavoLines(message));
  if (canvas_ && LayoutReady) LayoutControls();
}

void TForm_Justavo::CommandClick() {
  if (paused_ || !canvas_) return;
  if (!canvas_->MidiOutOpen) {
    if (HelpOpen) {
      QuitHelp();
      HelpOpen = false;
    }
    EnsureMidiOut();
    MidiRetries = 0;
  }
  if (commandState_ == csStart) {
    NextQuestion();
    Clock->Start();
    return;
  }
  if (commandState_ == csNext) {
    if (Solution1->isChecked()) SolutionButton->show();
    switch (Activity) {
      case jaDictation: {
        const bool automatic = AutoMatic1->isChecked();
        AutoMatic1->setChecked(true);
        NextDictationQuestion();
        AutoMatic1->setChecked(automatic);
        SetActivityText(87);
        for (int s = 1; s <= canvas_->SystemCount; ++s) {
          TStaff* st = canvas_->Page()->SlotStaff(s, 3);
          st->ClickMode = 2;
          st->SetLocked(false);
        }
        break;
      }
      case jaPadReading: NextPadQuestion(); break;
      case jaKeyboardReading:
        NextKeyboardQuestion();
        SendKeyboard(6);
        break;
      case jaSungReading: NextSungQuestion(); break;
      default: break;
    }
    if (++NextPresses > 10) {
      QString tip = JustavoMsg(865) + "\r\n\r\n" + JustavoMsg(859) + "\r\n" + JustavoMsg(860) + "\r\n" + JustavoMsg(861) +
                    "\r\n\r\n";
      if (Activity == jaPadReading) tip += JustavoMsg(862) + "\r\n\r\n";
      tip += JustavoMsg(863) + "\r\n\r\n" + JustavoMsg(864);
      ShowMessage(tip);
      NextPresses = 0;
    }
  }
  if (commandState_ == csReplay && Engine()) Engine()->PlayCurrentNote();
}

void TForm_Justavo::SolutionClick() {
  if (paused_ || !canvas_) return;
  if (!canvas_->MidiOutOpen) {
    if (HelpOpen) {
      QuitHelp();
      HelpOpen = false;
    }
    EnsureMidiOut();
  }
  ColourNoteSlot(3);
  ShowNoteInSlot(canvas_->Engine->CurrentNote, 3);
  ColourNoteSlot(3);
  ShowSolution();
}

// ---------------------------------------------------------------- note slots

void TForm_Justavo::ClearNoteSlot(int slot) {
  if (!canvas_ || slot < 1 || slot > 3) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    TNoteGraph* g = canvas_->Page()->Staffs()->Column(s, slot);
    if (g) g->ClearColumn();
    if (st) st->Redraw();
  }
}

uint8_t TForm_Justavo::ShowNoteInSlot(uint8_t note, int slot) {
  if (!canvas_) return 5;
  if (slot < 1 || slot > 3) return 5;
  TStaffs* staffs = canvas_->Page()->Staffs();
  // The slot's locks stay as they were: the staff system frees what it writes.
  std::array<std::pair<bool, uint8_t>, 3> kept{};
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    kept[static_cast<size_t>(s)] = {st->Locked, st->ClickMode};
  }
  const int result = staffs->PlaceNote(note, slot);
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    st->SetLocked(kept[static_cast<size_t>(s)].first);
    st->ClickMode = kept[static_cast<size_t>(s)].second;
  }
  return static_cast<uint8_t>(result);
}

void TForm_Justavo::SetSlotFrozen(bool frozen, int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) st->Selected = frozen;
}

void TForm_Justavo::LockSlot(bool locked, int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) st->SetLocked(locked);
}

void TForm_Justavo::ColourNoteSlot(int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) {
      st->NoteColor = NoteColour;
      st->PrepareNoteHead();
      if (st->NoteVisible) st->DrawNote();
    }
}

uint8_t TForm_Justavo::AnswerSlotNote() const {
  if (!canvas_) return 0;
  uint8_t note = 0;
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, 3);
    if (st && st->NoteVisible) note = StaffPositionToNote(st->CurrentPosition, st);
  }
  return note;
}

// ---------------------------------------------------------------- questions

void TForm_Justavo::NextQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  Suivant->setEnabled(true);
  e->NextNote();
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  if (Activity == jaDictation) {
    if (DiapasonAuto->isChecked())
      e->PlayReferenceAndNote();
    else
      e->PlayCurrentNote();
  } else {
    ShowNoteInSlot(e->CurrentNote, 3);
    if (!Mute->isChecked()) e->PlayCurrentNote();
  }
  SetCommandState(csReplay);
  e->QuestionTime = Now();
  if (Solution1->isChecked()) SolutionButton->show();
  SendPad(1);
  SendKeyboard(1);
}

void TForm_Justavo::PresentQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  if (e->QuestionCount > 2) ShowNoteInSlot(e->PreviousNote, 1);
  ClearNoteSlot(3);
  if (Activity != jaSungReading) SetCommandState(csReplay);
  if (AttemptCount > 24) QApplication::beep();
  if (Activity != jaDictation) {
    ShowNoteInSlot(e->CurrentNote, 3);
    if (e->QuestionCount > 1) ShowNoteInSlot(e->LastNote, 2);
  } else if (e->QuestionCount > 1) {
    ShowNoteInSlot(e->LastNote, 2);
  }
  e->QuestionTime = Now();
}

void TForm_Justavo::AnswerFromStaff(uint8_t note) {
  SetActivityText(87);
  if (Answered)
    NextDictationQuestion();
  else
    AnswerNote(note);
}

void TForm_Justavo::AnswerNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    SetActivityText(89);
    Answered = true;
    SetSlotFrozen(true, 3);
    return;
  }
  answeredNotes_[note & 0x7F] = true;
  Answered = true;
  SetSlotFrozen(true, 3);
  e->CheckAnswer(note);
  Edit_Total->setText(QString::number(e->AnswerCount));
  Edit_Juste->setText(QString::number(e->RightCount));
  Edit_Note->setText(QString::number(e->Score));
  e->CountersShown = false;
  ResultsSaved = false;
  if (e->AnswerRight)
    ShowRightFeedback();
  else
    ShowWrongFeedback();
  CycleCountAnswer(e->AnswerRight, note);
}

void TForm_Justavo::ColourFeedback(const QColor& page) {
  // "Corrigé couleur": the page says right or wrong, with black lines.
  if (!FeuVert->isChecked() || !canvas_) return;
  canvas_->PageColour = page;
  canvas_->Page()->SetPageColour(page);
  canvas_->Page()->SetInkColour(Qt::black);
  canvas_->update();
}

void TForm_Justavo::ShowRightFeedback() {
  TJustavo* e = Engine();
  ColourFeedback(QColor(0, 0x80, 0));
  Edit_1->setStyleSheet(QStringLiteral("QLineEdit { background: #008000; color: white; border: 1px solid #80c0ff; }"));
  Edit_1->setText(JustavoMsg(193));
  FitVerdict();
  SetActivityText(306);
  if (e && !e->CountersShown) e->CountersShown = true;
  if (canvas_)
    if (TStaff* st = canvas_->Page()->SlotStaff(1, 3)) {
      st->SetLocked(true);
      if (st->PairedStaff) st->PairedStaff->SetLocked(true);
    }
  SetCommandState(csNext);
  SolutionButton->hide();
}

void TForm_Justavo::ShowWrongFeedback() {
  ColourFeedback(QColor(0xFF, 0, 0));
  Edit_1->setStyleSheet(QStringLiteral("QLineEdit { background: #ff0000; color: white; border: 1px solid #80c0ff; }"));
  Edit_1->setText(JustavoMsg(192));
  FitVerdict();
  const int tag = Label_Activite->property("directionTag").toInt();
  SetActivityText(tag == 109 ? 93 : tag == 111 ? 92 : 307);
}

void TForm_Justavo::CountReading(bool right, uint8_t given) {
  TJustavo* e = Engine();
  CountReadingPosition(right);
  Answered = right;
  if (right) {
    ++e->RightCount;
    e->AnswerRight = true;
  } else {
    ++e->WrongCount;
    e->AnswerRight = false;
  }
  ++e->AnswerCount;
  e->Score = static_cast<uint8_t>(e->RightCount * 20 / e->AnswerCount);
  ResultsSaved = false;
  const int juste = Edit_Juste->text().toInt() + (right ? 1 : 0);
  const int total = Edit_Total->text().toInt() + 1;
  Edit_Juste->setText(QString::number(juste));
  Edit_Total->setText(QString::number(total));
  Edit_Note->setText(QString::number(BoardMark(juste, total)));
  if (right) {
    Label_Activite->setProperty("directionTag", 0);
    ShowRightFeedback();
    SendPad(0);
    if (pad_) {
      pad_->ForgetLastCell();
      pad_->LastAnswerWrong = false;
    }
    SendKeyboard(5, given);
    SendKeyboard(2);
    if (keyboard_) keyboard_->LastAnswerWrong = false;
  } else {
    ShowWrongFeedback();
    SetCommandState(csNext);
    SendPad(1);
    if (pad_) pad_->LastAnswerWrong = true;
    if (Activity == jaKeyboardReading) {
      SendKeyboard(7, given);
      SendKeyboard(1);
    }
    if (keyboard_) keyboard_->LastAnswerWrong = true;
  }
  CycleCountAnswer(right, given);
}

void TForm_Justavo::AnswerNoteName(uint8_t cell) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0 || cell < 1 || cell > 8) return;
  if (answeredCells_[cell]) {
    if (pad_) pad_->LastAnswerWrong = true;
    SetActivityText(89);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredCells_[cell] = true;
  const int letter = NoteLetterIndex(e->CurrentNote, 1);
  CountReading(letter == (cell == 8 ? 1 : cell), e->CurrentNote);
}

void TForm_Justavo::AnswerPlayedNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (Activity == jaDictation) {
    AnswerNote(note);
    return;
  }
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    if (RepeatedKey) {
      RepeatedKey = false;
      return;
    }
    if (keyboard_) keyboard_->LastAnswerWrong = true;
    SendKeyboard(7, note);
    SetActivityText(89);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredNotes_[note & 0x7F] = true;
  CountReading(note == e->CurrentNote, note);
}

void TForm_Justavo::AnswerSungNote(uint8_t note) {
  TJustavo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (note >= 20 && note <= 109 && answeredNotes_[note]) {
    const int tag = Label_Activite->property("directionTag").toInt();
    SetActivityText(tag == 109 ? 93 : tag == 111 ? 92 : 91);
    SetSlotFrozen(true, 3);
    return;
  }
  answeredNotes_[note & 0x7F] = true;
  const bool right = note == e->CurrentNote;
  if (!right) Label_Activite->setProperty("directionTag", note > e->CurrentNote ? 111 : 109);
  CountReading(right, note);
  if (right && AutoMatic1->isChecked() && !ActivityReleased) {
    e->CountersShown = false;
    NextSungQuestion();
  }
}

void TForm_Justavo::AfterNextQuestion() {
  if (FeuVert->isChecked() && canvas_) {
    canvas_->PageColour = PageColour;
    canvas_->Page()->SetPageColour(PageColour);
    canvas_->Page()->SetInkColour(InkColour);
    canvas_->update();
  }
  Edit_1->setStyleSheet(QStringLiteral("QLineEdit { background: #0000ff; color: #000080; border: 1px solid #80c0ff; }"));
  Edit_1->clear();
  if (Solution1->isChecked()) SolutionButton->show();
}

void TForm_Justavo::NextDictationQuestion() {
  TJustavo* e = Engine();
  if (!e || CountQuestionObjective()) return;
  Answered = false;
  ResultsSaved = false;
  SetSlotFrozen(false, 3);
  AfterNextQuestion();
  if (e->AnswerRight) {
    if (AutoMatic1->isChecked()) {
      e->CountersShown = false;
      e->NextNote();
      e->PlayCurrentNote();
      PresentQuestion();
      if (TStaff* st = canvas_->Page()->SlotStaff(1, 3)) {
        st->ClickMode = 2;
        st->SetLocked(false);
        if (st->PairedStaff) {
          st->PairedStaff->ClickMode = 2;
          st->PairedStaff->SetLocked(false);
        }
      }
    } else {
      SetCommandState(csNext);
    }
  } else if (ReplayAuto->isChecked()) {
    e->PlayCurrentNote();
  }
}

void TForm_Justavo::NextPadQuestion() {
  if (Activity == jaKeyboardReading) {
    NextKeyboardQuestion();
    return;
  }
  TJustavo* e = Engine();
  if (!e || CountQuestionObjective()) return;
  Answered = false;
  AfterNextQuestion();
  if (e->AnswerRight) {
    e->CountersShown = false;
    e->NextNote();
    PresentQuestion();
    SetActivityText(88);
    if (!Mute->isChecked()) e->PlayCurrentNote();
    CommandButton->CaptionList = {JustavoMsg(302)};
    CommandButton->SetHint(JustavoMsg(649));
    CommandButton->update();
    SendPad(1);
  } else {
    SetCommandState(csNext);
  }
}

void TForm_Justavo::NextKeyboardQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  Answered = false;
  AfterNextQuestion();
  if (e->AnswerRight) {
    e->CountersShown = false;
    e->NextNote();
    PresentQuestion();
    SetActivityText(88);
    if (!Mute->isChecked()) e->PlayCurrentNote();
    CommandButton->CaptionList = {JustavoMsg(302)};
    CommandButton->SetHint(JustavoMsg(649));
    CommandButton->update();
    SendKeyboard(1);
  } else {
    SetCommandState(csNext);
  }
}

void TForm_Justavo::NextSungQuestion() {
  TJustavo* e = Engine();
  if (!e) return;
  Answered = false;
  AfterNextQuestion();
  heldPitch_.Reset();
  if (e->AnswerRight) {
    e->CountersShown = false;
    e->NextNote();
    PresentQuestion();
    SetActivityText(90);
    SetCommandState(csNext);
    CommandButton->SetHint(JustavoMsg(677));
  } else {
    SetCommandState(csNext);
  }
}

void TForm_Justavo::ShowSolution() {
  TJustavo* e = Engine();
  if (!e) return;
  // The name of the note as the answer slot shows it (its position and accidental).
  QString name;
  for (int sys = 1; sys <= canvas_->SystemCount; ++sys) {
    TStaff* st = canvas_->Page()->SlotStaff(sys, 3);
    if (!st || !st->NoteVisible) continue;
    StaffPositionLetterName(st->CurrentPosition, st, name);
    if (st->Accidental && st->Accidental->Value != 0) name += QLatin1Char(' ') + AccidentalName(st->Accidental->Value);
    break;
  }
  switch (Activity) {
    case jaDictation: Label_Activite->setText(JustavoMsg(304) + QLatin1Char('\n') + name); break;
    case jaSungReading: e->PlayCurrentNote(); break;
    default: Label_Activite->setText(name); break;
  }
  if (Activity != jaDictation) ColourNoteSlot(3);
  // The pad names the note: steps 1 B .. 7 C.
  SendPad(5, 8 - NoteLetterIndex(e->CurrentNote, 1));
  SendKeyboard(5, e->CurrentNote);
  Answered = true;
  e->AnswerRight = true;
  SetCommandState(csNext);
  SolutionButton->hide();
  LockSlot(true, 3);
  if (LayoutReady) LayoutControls();
}

// ---------------------------------------------------------------- input

void TForm_Justavo::HandleInput(WParam w, LParam l) {
  TInputState state{Activity, Answered, paused_, LastKeyNote, RepeatedKey};
  const TInputRoute route = RouteStaffClick2(state, w, l);
  RepeatedKey = state.repeatedKey;
  switch (route.action) {
    case TInputAction::AnswerFromStaff: AnswerFromStaff(route.note); break;
    case TInputAction::NextPadQuestion: NextPadQuestion(); break;
    case TInputAction::Replay:
      if (TJustavo* e = Engine()) e->PlayCurrentNote();
      break;
    case TInputAction::AnswerNoteName: AnswerNoteName(route.note); break;
    case TInputAction::ShowSolution: ShowSolution(); break;
    case TInputAction::DictationPlayed:
      AnswerPlayedNote(route.note);
      if (LayoutReady) ShowCurrentNote(route.note);
      LastKeyNote = route.note;
      if (Engine() && !Engine()->AnswerRight) NextDictationQuestion();
      break;
    case TInputAction::AnswerPlayedNote: AnswerPlayedNote(route.note); break;
    case TInputAction::AnswerSungNote: AnswerSungNote(route.note); break;
    case TInputAction::ShowCurrentNote:
      if (TJustavo* e = Engine()) ShowNoteInSlot(e->CurrentNote, 3);
      break;
    case TInputAction::None: break;
  }
  if (route.clearAnswered) Answered = false;
  if (route.rememberKey) LastKeyNote = route.note;
  if (route.lowerNextPresses && NextPresses > 0) --NextPresses;
}

void TForm_Justavo::OnPitchChanged(uint8_t note) {
  // A sung note answers once, when the singer stops.
  if (const std::optional<uint8_t> ended = heldPitch_.Report(note))
    SendWindowMessage(handle_, MsgStaffClick2, *ended, StaffClick2LParam(3, 11));
}

TForm_Lecture* TForm_Justavo::Pad() const { return pad_.data(); }
TForm_GrandClavier* TForm_Justavo::FullKeyboard() const { return keyboard_.data(); }
TForm_SoundSupportInterface* TForm_Justavo::SoundSupportWindow() const { return support_.data(); }

uint16_t TForm_Justavo::FullKeyboardRange() const {
  if (sizeClavier->isChecked()) return static_cast<uint16_t>(21 | (108 << 8));
  const int low = std::max(21, (Range & 0xFF) - 1), high = std::min(108, (Range >> 8) + 1);
  return static_cast<uint16_t>(low | (high << 8));
}

void TForm_Justavo::OpenFullKeyboard() {
  if (keyboard_) return;
  const int H = Panel321->height();
  keyboard_ = new TForm_GrandClavier(Panel321, FullKeyboardRange(), JustavoR(H * 0.2),
                                     std::max(100, Edit_Juste->x() - 10), handle_);
  keyboard_->PauseMs = static_cast<int>(Round(6000.0 / std::max(1, CTempo1->Tempo())));
  keyboard_->show();
  PlaceFullKeyboard();
}

void TForm_Justavo::ToggleFullKeyboard() {
  if (Activity != jaDictation) return;
  if (keyboard_) {
    delete keyboard_.data();
    return;
  }
  OpenFullKeyboard();
}

void TForm_Justavo::PlaceFullKeyboard() {
  if (!keyboard_) return;
  const int H = Panel321->height();
  const int top = canvas_ ? canvas_->geometry().bottom() + 2 : H - keyboard_->height();
  const int left = JustavoR((Edit_Juste->x() - keyboard_->width() - 10) / 2.0) + 1;
  keyboard_->move(std::max(0, left), top + keyboard_->height() <= H ? top : H - keyboard_->height());
  keyboard_->raise();
}

void TForm_Justavo::SendKeyboard(WParam w, LParam l) {
  if (keyboard_) SendWindowMessage(keyboard_->Handle(), MsgPadState, w, l);
}

void TForm_Justavo::UpdateSoundSupport() {
  if (!detector_) return;
  if (SoundSupport1->isChecked()) {
    detector_->SetReferenceTone(1);
    if (!support_) {
      support_ = new TForm_SoundSupportInterface(Panel321, detector_);
      support_->show();
    }
    if (canvas_) {
      support_->PlaceOver(canvas_->x(), canvas_->y(), canvas_->height(), canvas_->width());
      support_->raise();
    }
  } else {
    detector_->StopReferenceTone();
    delete support_.data();
  }
}

bool TForm_Justavo::AcquireDetector() {
  if (detector_) return true;
  TWaveToMidiControl* d = AcquireWaveToMidi(this, KeptDXSound, KeptCaptureStream, KeptInputFilter);
  if (!d || !d->HasCapture()) {
    if (d) ReleaseWaveToMidi();
    return false;
  }
  detector_ = d;
  d->SetNotifyWindow(handle_);
  d->SetNoteRange(VocalRange);
  d->SetReferenceToneVolume(SupportVolume);
  d->SetFilterOn(FilterOnSetting);
  d->SetFilterLowCut(settings_.FilterBandPass >> 16);
  d->SetFilterHighCut(settings_.FilterBandPass & 0xFFFF);
  d->SetBoosterOn(BoosterOnSetting);
  d->SetBoosterCoef(BoosterLevel);
  filterDetector_ = std::make_shared<TWaveToMidiDetector>(d);
  ShowFilterFormFor(handle_, filterDetector_.get(), FilterOnSetting);
  d->StopReferenceTone();
  heldPitch_.Reset();
  return true;
}

void TForm_Justavo::ReleaseDetector() {
  if (!detector_) return;
  SupportVolume = detector_->ToneVolume();
  delete support_.data();
  ReleaseFilterForm();
  filterDetector_.reset();
  detector_->StopReferenceTone();
  detector_->HideTuningView();
  detector_ = nullptr;
  ReleaseWaveToMidi();
}

MsgResult TForm_Justavo::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (!alive_) return 0;
  switch (msg) {
    case MsgStaffClick2: HandleInput(w, l); return 0;
    case MsgStaffClick1: {
      const int16_t h = static_cast<int16_t>(static_cast<uint32_t>(l) >> 16);
      if (!paused_ && (h == 0 || h == 1))
        if (TJustavo* e = Engine()) e->PlayPitch(static_cast<uint8_t>(l & 0xFF));
      return 0;
    }
    case MsgPitchChanged: OnPitchChanged(static_cast<uint8_t>(w)); return 0;
    case MsgCaptureSilence:
      if (detector_) detector_->ReportSilence();
      return 0;
    case MsgCapturePitch:
      if (detector_) detector_->AnalyseNow(static_cast<uint8_t>(w));
      return 0;
    case MsgLedgerLines: {
      const TLedgerLines lines = DecodeLedgerLines(w);
      ApplyLedgerLines(lines.above, lines.below);
      return 0;
    }
    case MsgSetupClosed: Instrument = static_cast<uint8_t>(w & 0xFF); return 0;
    case MsgDialogShown:
      if (w != 4) SendWindowMessage(static_cast<WindowHandle>(w), MsgSystemHideKey, 0, 0);
      return 0;
    case MsgTheoryShown: HelpOpen = true; return 0;
    case MsgMidiOutStatus:
      if (w == 1 && l == 0) {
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
          if (canvas_) {
            if (TJustavo* e = Engine(); e && e->AnswerRight && AutoMatic1->isChecked()) {
              e->CountersShown = false;
              e->NextNote();
              e->PlayCurrentNote();
            } else if (commandState_ != csStart) {
              SetCommandState(csNext);
            }
          }
          for (QLineEdit* e : {Edit_Juste, Edit_Note, Edit_Total}) e->clear();
          Clock->Reset();
          return 0;
        case 4:
          if (Activity == jaSungReading) {
            const int low = std::max<int>(Range & 0xFF, VocalRange & 0xFF);
            const int high = std::min<int>(Range >> 8, VocalRange >> 8);
            if (low <= high) SetRange(static_cast<uint16_t>(low | (high << 8)));
          }
          if (TJustavo* e = Engine(); e && e->QuestionCount > 0) ShowCurrentNote(e->CurrentNote);
          return 0;
        case 9:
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
    e->ResetMidiOut();
    e->MidiOut->ResetAndClose();
    e->MidiOut->IsOpen = false;
    canvas_->MidiOutOpen = false;
  }
}

void TForm_Justavo::TakeDevices() {
  EnsureMidiOut();
  if (scaleDialog_)
    if (auto* d = dynamic_cast<TForm_Gamme*>(scaleDialog_.data()); d && Engine()) d->SetEngine(Engine());
}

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

// ---------------------------------------------------------------- settings menus

void TForm_Justavo::Systeme1Click() {
  if (!canvas_ || !Systeme1->isEnabled()) return;
  if (CycleMode && Activity != jaSungReading) return;
  Systeme1->setEnabled(false);
  auto* d = new TForm_System(canvas_->Page(), handle_, this);
  if (Activity == jaPadReading) {
    d->TrackBar_Armure->hide();
    d->BitBtnArmature->hide();
  }
  ExecDialog(*d);
  delete d;
  Systeme1->setEnabled(true);
}

void TForm_Justavo::Tessiture1Click() {
  TJustavo* e = Engine();
  if (!e || !Tessiture1->isEnabled()) return;
  const uint8_t current = e->CurrentNote;
  EnsureMidiOut();
  Tessiture1->setEnabled(false);
  TJustavoRangeOwner owner(*this);
  OpenMelodyRangeDialog(owner, e, false, this);
  e->CurrentNote = current;
  Tessiture1->setEnabled(true);
}

void TForm_Justavo::Tonalite1Click() {
  TJustavo* e = Engine();
  if (!e) return;
  Tonalite1->setEnabled(false);
  TForm_Gamme* d = OpenScaleDialog(handle_, e, Instrument, this);
  scaleDialog_ = d;
  if (d && CycleMode) d->BitBtn_OK->hide();
}

void TForm_Justavo::ISelectClick() {
  TJustavo* e = Engine();
  if (!e) return;
  ISelect->setEnabled(false);
  TForm_Inter_Select* d = OpenIntervalSelectionDialog(handle_, e, this);
  if (d && CycleMode) d->BitBtn2->hide();
}

void TForm_Justavo::SPDiapasonClick() {
  TJustavo* e = Engine();
  if (!e) return;
  SPDiapason->setEnabled(false);
  OpenReferenceNoteDialog(handle_, e, this);
}

void TForm_Justavo::TVocaleClick() {
  TJustavo* e = Engine();
  if (!e || !TVocale->isEnabled()) return;
  TVocale->setEnabled(false);
  TJustavoVocalOwner owner(*this);
  uint8_t current = e->CurrentNote;
  OpenVocalRangeDialog(owner, detector_, this, &current);
  // The detector reports to the window again, over the new vocal range.
  if (detector_) {
    detector_->SetNotifyWindow(handle_);
    detector_->SetNoteRange(VocalRange);
  }
  if (Activity == jaSungReading) SetRange(VocalRange);
  e->CurrentNote = current;
  TVocale->setEnabled(true);
}

void TForm_Justavo::SetUpClick() {
  TJustavo* e = Engine();
  if (!e) return;
  if (midiSetup_) {
    midiSetup_->activateWindow();
    return;
  }
  if (!midiSetupEngine_) midiSetupEngine_ = std::make_shared<TJustavoMidiSetupEngine>(*this);
  auto* setup = new TForm_Midi_SetUp(this, Instrument, e->MidiOut.get(), handle_, midiSetupEngine_.get());
  midiSetup_ = setup;
  setup->show();
}

void TForm_Justavo::FiltreClick() {
  TForm_Filter* f = FilterForm();
  if (!f) return;
  f->setVisible(!f->isVisible());
  Filtre->setChecked(f->isVisible());
}

void TForm_Justavo::ApplyFrameColour(int frame) {
  frame = std::clamp(frame, 1, 4);
  FrameColour = static_cast<uint8_t>(frame);
  if (QAction* a = FrameItems[static_cast<size_t>(frame)]) a->setChecked(true);
  // Each frame comes with its page, ink and note colours (Windows $bbggrr).
  auto bgr = [](uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
  switch (frame) {
    case 1:
      // Before the window is first laid out the panel has no size yet.
      PageColour = JustavoPanelColourAt(Panel321->size().isEmpty() ? size() : Panel321->size(), QPoint(80, 100));
      InkColour = bgr(0xA4FFFF);
      // A pale rose: the salmon of old hardly showed on the blue page.
      NoteColour = bgr(0xC0C0FF);
      break;
    case 2:
      PageColour = bgr(0xE3E3F7);
      InkColour = Qt::black;
      NoteColour = bgr(0x0000FF);
      break;
    case 3:
      PageColour = bgr(0xE8EDAB);
      InkColour = Qt::black;
      NoteColour = bgr(0x6400C8);  // a deep magenta, to stand out from the pale page
      break;
    default:
      PageColour = bgr(0xF7EFEC);
      InkColour = Qt::black;
      NoteColour = bgr(0xFF0000);
      break;
  }
  if (canvas_) RebuildCanvas();
}


void TForm_Justavo::ApplyScaleChoice() {
  auto* d = dynamic_cast<TForm_Gamme*>(scaleDialog_.data());
  TJustavo* e = Engine();
  if (!d || !e) return;
  const TScaleChoice c = d->Choice();
  e->Mode = c.Steps;
  e->ScaleKind = c.ScaleKind;
  e->KeyIndex = c.KeyIndex;
  ScaleType = c.ScaleKind;
  Tonic = c.KeyIndex;
  const uint8_t tonicClass = TonicClassOfKeyIndex(c.KeyIndex);
  e->SetScale(tonicClass, c.Steps);
  e->TonicPitchClass = tonicClass;
  e->AdaptReference = c.AdaptReference;
  e->AdaptReferenceToTonic(tonicClass);
  canvas_->hide();
  canvas_->Rebuild();
  canvas_->UpdateScaleLabel();
  canvas_->show();
  LayoutControls();
  activateWindow();
}

void TForm_Justavo::ApplyLedgerLines(int above, int below) {
  LinesAbove = static_cast<uint8_t>(above);
  LinesBelow = static_cast<uint8_t>(below);
  if (!canvas_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RebuildCanvas();
  QApplication::restoreOverrideCursor();
}

void TForm_Justavo::RebuildCanvas() {
  if (!canvas_) return;
  // A new canvas on the new staves; the engine and its session go across.
  std::unique_ptr<TJustavo> engine = std::move(canvas_->Engine);
  const bool open = canvas_->MidiOutOpen;
  const int key = canvas_->Page()->KeyCount(1);
  std::array<std::pair<bool, uint8_t>, 4> slotStates{};
  for (int slot = 1; slot <= 3; ++slot) {
    TStaff* st = canvas_->Page()->SlotStaff(1, slot);
    slotStates[static_cast<size_t>(slot)] = {st->Locked, st->ClickMode};
  }
  delete canvas_;
  canvas_ = nullptr;
  CreateCanvas();
  canvas_->Engine->ResetMidiOut();
  canvas_->Engine = std::move(engine);
  canvas_->MidiOutOpen = open;
  canvas_->SetKeySignatureAll(key);
  canvas_->UpdateScaleLabel();
  for (int slot = 1; slot <= 3; ++slot)
    for (int s = 1; s <= canvas_->SystemCount; ++s) {
      TStaff* st = canvas_->Page()->SlotStaff(s, slot);
      st->SetLocked(slotStates[static_cast<size_t>(slot)].first);
      st->ClickMode = slotStates[static_cast<size_t>(slot)].second;
      if (Activity != jaDictation && slot == 3) st->Selected = true;
    }
  canvas_->Rebuild();
  canvas_->move(1, Panel321->height() / 59);
  TJustavo* e = Engine();
  if (e && e->QuestionCount > 0 && (Activity != jaDictation || Answered)) ShowCurrentNote(e->CurrentNote);
  canvas_->show();
  LayoutControls();
}

// ---------------------------------------------------------------- settings

void TForm_Justavo::ApplySettings() {
  const TJustavoSettings& st = settings_;
  DoubleStaves = st.DoubleStaves;
  Clef1 = st.Clef1;
  Clef2 = st.Clef2;
  LinesAbove = st.LinesAbove;
  LinesBelow = st.LinesBelow;
  SetRange(st.Range);
  VocalRange = st.VocalRange;
  MaxInterval = st.MaxInterval;
  IntervalMask = st.IntervalMask;
  ScaleType = st.ScaleType;
  Tonic = st.Tonic;
  Instrument = st.Instrument;
  SupportVolume = st.SupportVolume;
  AutoSaveSettings = st.AutoSaveSettings;
  // The detector's filter and booster belong to the program while it runs.
  FilterOnSetting = st.FilterOn;
  BoosterOnSetting = st.BoosterOn;
  BoosterLevel = std::min<uint8_t>(st.BoosterCoef, 3);
  ApplyFrameColour(st.FrameColour);
  (DoubleStaves ? double1 : Simple)->setChecked(true);
  Solution1->setChecked(st.Solution);
  AutoMatic1->setChecked(st.AutoMatic);
  ReplayAuto->setChecked(st.ReplayAuto);
  AlterationDroped->setChecked(st.QuickAccidental);
  DiapasonAuto->setChecked(st.DiapasonAuto);
  FeuVert->setChecked(st.ColourCorrection);
  Mute->setChecked(st.Mute);
  Adaptor1->setChecked(st.Adaptator);
  SoundSupport1->setChecked(st.SoundSupport);
  Dicteinstrumentale1->setChecked(st.InstrumentalDictation);
  ResAutSave->setEnabled(st.AutoSaveResultEnabled);
  ResAutSave->setChecked(st.AutoSaveResultEnabled && st.AutoSaveResult);
}

void TForm_Justavo::CollectSettings() {
  TJustavoSettings& st = settings_;
  st.DoubleStaves = DoubleStaves;
  st.Clef1 = Clef1;
  st.Clef2 = Clef2;
  st.LinesAbove = LinesAbove;
  st.LinesBelow = LinesBelow;
  st.Range = Range;
  st.VocalRange = VocalRange;
  st.MaxInterval = MaxInterval;
  st.FrameColour = FrameColour;
  st.ScaleType = ScaleType;
  st.Tonic = Tonic;
  st.Instrument = Instrument;
  st.AutoSaveSettings = AutoSaveSettings;
  st.Solution = Solution1->isChecked();
  st.AutoMatic = AutoMatic1->isChecked();
  st.ReplayAuto = ReplayAuto->isChecked();
  st.QuickAccidental = AlterationDroped->isChecked();
  st.DiapasonAuto = DiapasonAuto->isChecked();
  st.ColourCorrection = FeuVert->isChecked();
  st.Mute = Mute->isChecked();
  st.Adaptator = Adaptor1->isChecked();
  st.SoundSupport = SoundSupport1->isChecked();
  st.InstrumentalDictation = Dicteinstrumentale1->isChecked();
  // The intervals closed now: those the engine gives no weight.
  if (TJustavo* e = Engine()) {
    uint32_t mask = 0;
    for (int i = 1; i <= 24; ++i)
      if (e->IntervalWeights[static_cast<size_t>(i)] == 0) mask |= 1u << (i - 1);
    IntervalMask = mask;
  }
  st.IntervalMask = IntervalMask;
  if (detector_) {
    SupportVolume = detector_->ToneVolume();
    st.FilterBandPass = (uint32_t(std::lround(detector_->GetFilterLowCut())) << 16) |
                        (uint32_t(std::lround(detector_->GetFilterHighCut())) & 0xFFFF);
  }
  st.SupportVolume = SupportVolume;
  st.FilterOn = FilterOnSetting;
  st.BoosterOn = BoosterOnSetting;
  st.BoosterCoef = BoosterLevel;
}

void TForm_Justavo::SaveSettings(const QString& mask) {
  CollectSettings();
  SaveJustavoSettings(user_, settings_, mask);
}

void TForm_Justavo::ExportParamClick() {
  TJustavo* e = Engine();
  if (!e) return;
  CollectSettings();
  TIntonationMelodyParams r = settings_.Record;
  r[0] = DoubleStaves;
  r[7] = static_cast<uint8_t>(Range & 0xFF);
  r[8] = static_cast<uint8_t>(Range >> 8);
  r[1] = Clef1;
  r[2] = Clef2;
  r[5] = LinesAbove;  // the exchange file carries the counts themselves
  r[6] = LinesBelow;
  r[9] = 24;
  r[10] = FrameColour;
  r[11] = Solution1->isChecked();
  r[12] = AutoMatic1->isChecked();
  r[13] = ReplayAuto->isChecked();
  r[14] = AlterationDroped->isChecked();
  r[15] = DiapasonAuto->isChecked();
  r[16] = FeuVert->isChecked();
  r[17] = Mute->isChecked();
  r[18] = Adaptor1->isChecked();
  std::array<uint8_t, 24> weights{};
  for (int i = 1; i <= 24; ++i) weights[static_cast<size_t>(i - 1)] = e->IntervalWeights[static_cast<size_t>(i)];
  const uint32_t word = (uint32_t(e->Mode.Count) << 16) | (uint32_t(e->ScaleKind) << 8) | e->KeyIndex;
  ExportIntonationParams(this, r, weights, word, e->Mode.Steps, static_cast<uint32_t>(CTempo1->Tempo()));
}

void TForm_Justavo::ImportParamClick() {
  TIntonationMelodyImport in;
  in.Params = settings_.Record;
  if (!ImportIntonationParams(this, in)) return;
  const TIntonationMelodyParams& r = in.Params;
  settings_.Record = r;
  // The exchange file carries the ledger-line counts themselves.
  TJustavoSettings imported = settings_;
  ApplyJustavoRecord(imported);
  if (r[5] >= 1 && r[5] <= 14) imported.LinesAbove = r[5];
  if (r[6] >= 1 && r[6] <= 14) imported.LinesBelow = r[6];
  imported.ScaleType = ScaleType;
  imported.Tonic = Tonic;
  imported.IntervalMask = IntervalMask;
  imported.Instrument = Instrument;
  settings_ = imported;
  ApplySettings();
  if (TJustavo* e = Engine()) {
    if (Activity != jaPadReading && (in.ScaleWord >> 16) != 0) {
      e->Mode = in.Scale;
      e->ScaleKind = static_cast<uint8_t>((in.ScaleWord >> 8) & 0xFF);
      e->KeyIndex = static_cast<uint8_t>(in.ScaleWord & 0xFF);
      e->TonicPitchClass = TonicClassOfKeyIndex(e->KeyIndex);
      ScaleType = e->ScaleKind;
      Tonic = e->KeyIndex;
      canvas_->UpdateScaleLabel();
    }
    for (int i = 1; i <= 24; ++i) e->SetIntervalWeight(static_cast<uint8_t>(i), in.Weights[static_cast<size_t>(i - 1)]);
    e->BuildIntervalList();
    e->ResetMidiOut();
  }
  if (in.Instrument != 0) CTempo1->SetTempo(static_cast<int>(in.Instrument));
  if (canvas_) {
    RebuildCanvas();
    canvas_->SetKeySignatureAll(Activity == jaPadReading ? 0 : KeySignatureOfTonic(ScaleType, Tonic));
    EnsureMidiOut();
  }
}

void TForm_Justavo::SaveSettingsBits(uint32_t bits) {
  // The dialog's groups, most significant first: commands, frame colour,
  // largest interval, range, ledger lines, staves, instrument, auto-save.
  SaveSettings(QString::fromStdString(SettingGroupMaskText(static_cast<uint16_t>(bits & 0xFFFF))));
}

void TForm_Justavo::SaveDefaultSettings() {
  CollectSettings();
  ResetStoredJustavoSettings(user_, settings_);
}

// ---------------------------------------------------------------- results

void TForm_Justavo::FillResultRecord() {
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  TJustavo* e = Engine();
  if (!e) return;
  static const char* const kSessionNames[] = {"Justavo", "Justavo", "Lecture", "Lecture instrumentale",
                                              "Lecture chantée"};
  results_.SessionName = QString::fromUtf8(kSessionNames[Activity <= jaSungReading ? Activity : 0]);
  results_.SessionKind = static_cast<uint8_t>(Activity == jaDictation ? 3 : 3 + Activity - 1);
  results_.SessionDate = e->SessionDate;
  results_.SessionStart = e->SessionTime;
  results_.Questions = e->QuestionCount;
  results_.Answers = e->AnswerCount;
  results_.WrongAnswers = e->WrongCount;
  results_.RightAnswers = e->RightCount;
  results_.Mark = e->Score;
  results_.AskedByInterval = e->Asked;
  results_.AnswersByInterval = e->Answered;
  results_.ErrorsByInterval = e->Wrong;
  results_.AnsweredNotAsked = e->AnsweredAs;
  results_.Confusion = e->Confusion;
  results_.ErrorPercent = e->ErrorPercent;
  results_.ConfusionPercent = e->ConfusionPercent;
  QString tonic, scale;
  SpelledPitchName(e->KeyIndex, tonic);
  ScaleTypeName(e->ScaleKind, scale);
  results_.ScaleName = tonic + QStringLiteral("  ") + scale;
  results_.ClefCount = clefCount_;
  results_.ClefCodes = &clefList_;
  const bool pad = Activity == jaPadReading;
  results_.ExactReadings = pad ? &padRight_ : nullptr;
  results_.InexactReadings = pad ? &padWrong_ : nullptr;
  results_.ExactReadingsByAccidental = pad ? nullptr : &readRight_;
  results_.InexactReadingsByAccidental = pad ? nullptr : &readWrong_;
  results_.RangeLow = e->RangeLow;
  results_.RangeHigh = e->RangeHigh;
  FillDuration(cycle_ ? cycle_->ActiveTime + (cycle_->Ended || cycle_->ActivatedAt == 0 ? 0 : Now() - cycle_->ActivatedAt)
                      : -1);
  if (results_.Answers == 0) ResultsSaved = true;
  results_.Saved = ResultsSaved;
}

void TForm_Justavo::SaveResults() {
  if (ResultsSaved || !canvas_) return;
  FillResultRecord();
  if (ResultsSaved) return;  // nothing answered
  // Marked saved only once the row is in the base: a failed write is tried
  // again at the next occasion.
  if (SaveSessionResult(results_, QString())) {
    ResultsSaved = true;
    results_.Saved = true;
  }
}

void TForm_Justavo::ClearPadCounts() {
  padRight_ = {};
  padWrong_ = {};
  readRight_ = {};
  readWrong_ = {};
  clefList_ = {};
  clefCount_ = 0;
}

void TForm_Justavo::CountReadingPosition(bool right) {
  TJustavo* e = Engine();
  if (!canvas_ || !e) return;
  TStaff* shown = nullptr;
  int system = 0;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, 3); st && st->NoteVisible) {
      shown = st;
      system = s;
    }
  if (!shown) return;
  const int clef = canvas_->Page()->ClefKind(system);
  if (clef < 2 || clef > 8) return;
  const int accidental = Activity == jaPadReading || !shown->Accidental ? 0 : shown->Accidental->Value;
  // The clefs of the session in order of first use.
  if (e->QuestionCount <= 1 && clefCount_ == 0) {
    clefList_ = {};
    clefList_[1] = static_cast<uint8_t>(clef);
    clefCount_ = 1;
  } else {
    bool known = false;
    for (int i = 1; i <= clefCount_; ++i) known = known || clefList_[static_cast<size_t>(i)] == clef;
    if (!known && clefCount_ < 7) clefList_[static_cast<size_t>(++clefCount_)] = static_cast<uint8_t>(clef);
  }
  const int position =
      ClefNotePosition(clef, e->CurrentNote - accidental, LinesAbove, LinesBelow).Position;
  if (position < -29 || position > 29) return;
  const size_t c = static_cast<size_t>(clef - 2), p = static_cast<size_t>(position + 29);
  if (Activity == jaPadReading) {
    ++(right ? padRight_ : padWrong_)[c][p];
  } else {
    const size_t a = static_cast<size_t>(std::clamp(accidental, -2, 2) + 2);
    ++(right ? readRight_ : readWrong_)[c][a][p];
  }
}

void TForm_Justavo::ResetStatistics() {
  if (TJustavo* e = Engine()) e->ResetStatistics();
  if (Activity == jaKeyboardReading) {
    readRight_ = {};
    readWrong_ = {};
  }
  ResultsSaved = true;
}

void TForm_Justavo::CloseExercise() {
  if (Closing) return;
  hide();
  if (detector_) detector_->StopReferenceTone();
  if (autoSaveResultChanged_) WritePupilAutoSaveResult(user_, ResAutSave->isChecked());
  if (ResAutSave->isChecked() && !ResultsSaved) SaveResults();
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
  if (paused_) {
    event->ignore();
    return;
  }
  // Leaving a cycle keeps the pupil's place in it.
  if (CycleMode) StoreCycleSession();
  CloseExercise();
  if (Clock) Clock->Stop();
  event->accept();
  TellMainClosed();
}

void TForm_Justavo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  if (event->type() != QEvent::ActivationChange || Closing || !canvas_) return;
  if (isActiveWindow()) {
    // The session time runs again with the window, and a cycle counts its
    // active time from here.
    StartSessionClock();
    if (cycle_ && !cycle_->Ended && cycle_->ActivatedAt == 0) cycle_->ActivatedAt = Now();
    SendMain(MsgExerciseActivated, 0, handle_);
    // The MIDI keyboards answer again, the pad comes to the front and the
    // pitch detector reports to this window.
    if (pad_) {
      pad_->raise();
      pad_->PadAcquireMidiInputs();
    }
    if (keyboard_) keyboard_->KeyboardAcquireMidiInputs();
    if (Activity == jaSungReading && detector_) detector_->SetNotifyWindow(handle_);
    update();
  } else {
    // The pupil is elsewhere: the session time and a cycle's active time stop.
    StopSessionClock();
    if (cycle_ && !cycle_->Ended && cycle_->ActivatedAt != 0) {
      cycle_->ActiveTime += Now() - cycle_->ActivatedAt;
      cycle_->ActivatedAt = 0;
    }
    if (pad_) pad_->PadReleaseMidiInputs();
    if (keyboard_) keyboard_->KeyboardReleaseMidiInputs();
  }
}

bool TForm_Justavo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label_ShortCut && event->type() == QEvent::MouseButtonRelease && Activity != jaNone) {
    ShowDialogText(JustavoShortcutHelp(Activity, Dicteinstrumentale1->isChecked()));
    return true;
  }
  return TExerciseWindow::eventFilter(watched, event);
}

void TForm_Justavo::keyPressEvent(QKeyEvent* event) {
  const uint16_t key = VirtualKeyCode(*event, KeyboardLayoutForLanguage(InterfaceLanguage));
  if (canvas_ && !paused_) {
    static constexpr uint16_t kJustavoAnswerKeys[] = {13, 65, 81, 87, 186, 192, 220, 226};
    const bool answerKey = std::find(std::begin(kJustavoAnswerKeys), std::end(kJustavoAnswerKeys), key) !=
                           std::end(kJustavoAnswerKeys);
    if (Activity == jaPadReading && answerKey && pad_) {
      pad_->KeyAnswer(key);
      return;
    }
    if (Activity == jaKeyboardReading && answerKey && keyboard_ && keyboard_->Piano()) {
      const int wait = keyboard_->Piano()->KeyAnswer(key);
      if (cycle_ && cycle_->RangeWidened) {
        NextKeyboardQuestion();
        cycle_->RangeWidened = false;
      } else if (LayoutReady && keyboard_) {
        keyboard_->Piano()->KeyNext(key, wait);
      }
      return;
    }
    if ((Activity == jaPadReading || Activity == jaKeyboardReading) && key == 32) {
      CommandClick();
      return;
    }
    const bool reading = Activity == jaPadReading || Activity == jaKeyboardReading;
    switch (key) {
      case 78:  // N: the next question
        if (reading || Activity == jaDictation || Activity == jaSungReading) {
          SetCommandState(csNext);
          CommandClick();
          return;
        }
        break;
      case 83:  // S: the solution
        if (SolutionButton->isVisible()) SolutionClick();
        return;
      default: break;
    }
    if (!reading) {
      switch (key) {
        case 8:
          if (detector_) detector_->AbortCaptureRead();
          return;
        case 32:
        case 82:
          if (Activity == jaSungReading) {
            if (TJustavo* e = Engine()) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
          } else {
            CommandClick();
          }
          return;
        case 37:
        case 39:
          if (support_) support_->show();
          Clock->Start();
          return;
        case 68:
          if (TJustavo* e = Engine()) e->PlayReferenceNote();
          return;
        case 70:
          FiltreClick();
          Clock->Start();
          return;
        case 71:
          if (TJustavo* e = Engine()) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
          return;
        case 86:
          if (support_) support_->setVisible(!support_->isVisible());
          Clock->Start();
          return;
        default: break;
      }
      if (answerKey && Dicteinstrumentale1->isChecked() && keyboard_ && keyboard_->Piano()) {
        const int wait = keyboard_->Piano()->KeyAnswer(key);
        if (LayoutReady && keyboard_) keyboard_->Piano()->KeyNext(key, wait);
        return;
      }
      if (canvas_->KeyDown(key)) {
        // A key answer may be given again at once (except Enter, A and 186).
        if (answerKey && key != 13 && key != 65 && key != 186) {
          Answered = false;
          SetSlotFrozen(false, 3);
        }
        return;
      }
    }
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace vocaris
