#include "exercises/intervals/interval_window.h"

#include <QAction>
#include <QRegularExpression>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/ctrl_tempo.h"
#include "controls/dial_vocar_form.h"
#include "controls/exchange_window.h"
#include "controls/horloge.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_keys.h"
#include "exercises/intervals/interval_results.h"
#include "exercises/intervals/interval_window_links.h"
#include "curriculum/curriculum_model.h"
#include "foundation/dial_vocar.h"
#include "foundation/language.h"
#include "foundation/help_loader.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"
#include "shell/curriculum_reading.h"
#include "shell/keep_settings_dialog.h"
#include "shell/main_window.h"
#include "shell/midi_setup.h"
#include "shell/popup_menu.h"
#include "sound/midi_input.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

TForm_Spanivo* Form_Spanivo = nullptr;

TSpanivoHooks& SpanivoHooks() {
  static TSpanivoHooks hooks = DefaultSpanivoHooks();
  return hooks;
}

namespace {

constexpr TColor kCommandColour = 0x800000;  // navy
constexpr TColor kButtonGradient = 0xFFFF80;

QString Msg(uint32_t n) { return GetMessageText(n); }

// The client panel: a blue gradient under the whole window.
class TGradientPanel : public QWidget {
public:
  TGradientPanel(QWidget* parent, QColor top, QColor bottom) : QWidget(parent), top_(top), bottom_(bottom) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    p.fillRect(rect(), g);
  }

private:
  QColor top_, bottom_;
};

// The score and answer boxes: a sunken box with centred bold text.
QLabel* MakeBox(QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setAlignment(Qt::AlignCenter);
  box->setAutoFillBackground(true);
  box->setStyleSheet(QStringLiteral("QLabel { background: #0000ff; color: white; border: 2px inset #8080c0; }"));
  return box;
}

void SetBoxColour(QLabel* box, const char* background) {
  box->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border: 2px inset #8080c0; }")
                         .arg(QLatin1String(background)));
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
  void SetLowNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetLowNote(note);
  }
  void SetHighNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetHighNote(note);
  }
  void SetStartNote(uint8_t note) override {
    if (TSpanivo* e = window_.Engine()) e->SetStartNote(note);
  }
  TMidiOut* MidiOut() override { return window_.Engine() ? window_.Engine()->MidiOut.get() : nullptr; }

private:
  TForm_Spanivo& window_;
};

void SetFontPixels(QWidget* w, int pixels, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(pixels, 6));
  f.setBold(bold);
  w->setFont(f);
}

}  // namespace

// ---------------------------------------------------------------- construction

TForm_Spanivo* TForm_Spanivo::CreateFreeMode(QWidget* owner, const TUser& user) {
  return new TForm_Spanivo(owner, user);
}

TForm_Spanivo* TForm_Spanivo::CreateCycleMode(QWidget* owner, TUser& user, int cycleIndex) {
  auto* w = new TForm_Spanivo(owner, user);
  // A window without a device still opens: its table tries the output again
  // when the mode is built.
  w->failed_ = false;
  w->cycleMode_ = true;
  w->closing_ = false;
  w->cycle_.User = &user;
  w->cycle_.Index = cycleIndex;
  w->cycle_.Entry = cycleIndex >= 0 && cycleIndex < user.Cycles.size() ? user.Cycles[cycleIndex] : QString();
  w->ShowStartScreen(false);
  w->Bouton_Retour->hide();
  w->Relabel();
  return w;
}

TForm_Spanivo::TForm_Spanivo(QWidget* owner, const TUser& user) : TExerciseWindow(owner, user, 6) {
  Form_Spanivo = this;
  Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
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
  Horloge = THorloge::CreateForForm(Panel322, 0, 0, 40, kCommandColour);
  Horloge->MessageWindow = handle_;
  Horloge->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic,
                                                    Label_Juste, Label_Total, Label_Note, Label_Melodic, LabelPitREf,
                                                    Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5})
    w->hide();
  ShowStartScreen(true);
  playing_ = false;
  cycleMode_ = false;
  Relabel();
  resize(1024, 740);
  LayoutBottomPanel();
  LayoutButtons();
}

TForm_Spanivo::~TForm_Spanivo() {
  qApp->removeEventFilter(this);
  if (midiSetup_) delete midiSetup_.data();
  UnregisterWindow(handle_);
  handle_ = 0;
  if (!closing_) DestroyTables();
  FreeMidiInputs();
  if (Form_Spanivo == this) Form_Spanivo = nullptr;
}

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
  Panel321 = new TGradientPanel(this, QColor(0, 0, 150), QColor(0, 40, 255));
  setCentralWidget(Panel321);
  Panel321->setMouseTracking(true);  // the background's help context
  Panel322 = new TGradientPanel(Panel321, QColor(0, 0, 110), QColor(0, 0, 70));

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
  Label_aide1 = MakeLabel(Panel321, "#c0d0ff");
  Label_Aide2 = MakeLabel(Panel321, "#c0d0ff");
  Label_Aide3 = MakeLabel(Panel321, "#c0d0ff");
  Label_Aide4 = MakeLabel(Panel321, "#80ff80");
  Label_Aide5 = MakeLabel(Panel321, "#80ff80");
  for (QLabel* l : {LabelPitREf, Label_Aide4, Label_Aide5}) {
    l->setCursor(Qt::PointingHandCursor);
  }
  ComboBox1 = new QComboBox(Panel321);
  Button_Combo = new QPushButton(Panel321);
  ComboBox1->hide();
  Button_Combo->hide();
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
    if (!table_) return;
    if (index < 0) index = 0;
    EnsureDevice();
    TMidiOut& out = *Engine()->MidiOut;
    if (!out.TryOpenDevice(static_cast<uint8_t>(index))) {
      MessageDlg(Msg(13) + Msg(16), DialogType::Warning, DialogButton::OK);
      ComboBox1->setCurrentIndex(midiDevice_);
      out.TryOpenDevice(static_cast<uint8_t>(midiDevice_));
    } else {
      midiDevice_ = static_cast<uint16_t>(index);
      deviceName_ = ComboBox1->itemText(index);
      table_->OutputOpen = true;
      Engine()->Interval->SetMidiHandle(out.Handle);
      TRegistry reg(RegistryRoot::CurrentUser);
      if (reg.OpenKey(QStringLiteral("Software\\Vocaris"), true))
        reg.WriteInteger(QStringLiteral("MidiOutDevice"), index);
    }
    Engine()->Interval->SetMidiHandle(out.Handle);
  });
  connect(Button_Combo, &QPushButton::clicked, this, [this] {
    ComboBox1->hide();
    Button_Combo->hide();
  });

  CTempo1 = new TCtrlTempo2(Panel321);
  CTempo1->hide();
  CTempo1->OnChange = [this](TCtrlBase&) {
    if (TSpanivo* e = Engine()) e->Interval->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
    if (table_) table_->setFocus();
  };

  Bouton_Interv = MakeButton(0x800080, 0xFF80FF, clAqua);
  Bouton_Explain = MakeButton(0x808000, 0xFFFF80, clAqua);
  Bouton_Sens = MakeButton(0x800000, 0xFF8080, clAqua);
  Bouton_Exit = MakeButton(0x760080, kButtonGradient, clWhite);
  Bouton_Retour = MakeButton(0x800036, kButtonGradient, clWhite);
  Bouton_Command = MakeButton(kCommandColour, kButtonGradient, clWhite);
  Bouton_Melo = MakeButton(0xCE8A00, kButtonGradient, clWhite);

  Bouton_Interv->OnClick = [this](TShapedButton&) {
    StartIntervalMode(settings_.IESelect);
    ShowStartScreen(false);
    if (table_) table_->show();
  };
  Bouton_Sens->OnClick = [this](TShapedButton&) {
    StartDirectionMode();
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

void TForm_Spanivo::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto item = [this](QMenu* menu, const QKeySequence& shortcut, std::function<void()> action) {
    QAction* a = menu->addAction(QString());
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
  };
  Fichier = bar->addMenu(QString());
  SaveConfig = item(Fichier, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { OpenSettingsDialog(); });
  Paramshare = Fichier->addMenu(QString());
  ParamImport = item(Paramshare, {}, [this] { ImportParams(); });
  ParamExport = item(Paramshare, {}, [this] { ExportParams(); });
  Fichier->addSeparator();
  Exit2 = item(Fichier, {}, [this] {
    CloseExercise();
    hide();
  });

  Rendu1 = bar->addMenu(QString());
  Resultat1 = item(Rendu1, QKeySequence(Qt::CTRL | Qt::Key_G), [this] { OpenReport(0); });
  Resultat2 = item(Rendu1, QKeySequence(Qt::CTRL | Qt::Key_D), [this] { OpenReport(1); });
  ResAutSave = item(Rendu1, {}, [this] { autoSaveOptionChanged_ = true; });
  ResAutSave->setCheckable(true);

  SetUp1 = bar->addMenu(QString());
  Tessiture1 = item(SetUp1, QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
    Tessiture1->setEnabled(false);
    if (SpanivoHooks().OpenRangeDialog && Engine()) SpanivoHooks().OpenRangeDialog(*this, *Engine());
  });
  PitchRefer = item(SetUp1, {}, [this] {
    if (IntervalTable()) ShowDialogMessage(1175);
  });

  Voir1 = bar->addMenu(QString());
  HorlogeItem = item(Voir1, {}, [this] { Horloge->setVisible(HorlogeItem->isChecked() && table_); });
  HorlogeItem->setCheckable(true);
  HorlogeItem->setChecked(true);

  Command1 = bar->addMenu(QString());
  RePlay1 = item(Command1, {}, [this] { Replay(); });
  Pause = item(Command1, QKeySequence(Qt::CTRL | Qt::Key_H), [this] { ClockStopped(); });
  Command1->addSeparator();
  Harmonic1 = item(Command1, {}, [this] {
    if (melodic_) ModeClick();
    Harmonic1->setChecked(true);
    Melodic1->setChecked(false);
  });
  Melodic1 = item(Command1, {}, [this] {
    if (!melodic_) ModeClick();
    Melodic1->setChecked(true);
    Harmonic1->setChecked(false);
  });
  Harmonic1->setCheckable(true);
  Melodic1->setCheckable(true);
  Melodic1->setChecked(true);
  Command1->addSeparator();
  AutoMaticM = item(Command1, {}, [] {});
  RePlayAuto = item(Command1, {}, [] {});
  AutoMaticM->setCheckable(true);
  RePlayAuto->setCheckable(true);
  Next2 = item(Command1, {}, [this] {
    SetCommand(3, 74);
    CommandClick();
  });
  Adaptor1 = item(Command1, {}, [this] {
    if (TSpanivoTableau* t = IntervalTable()) t->Engine->Adaptator = Adaptor1->isChecked();
  });
  Adaptor1->setCheckable(true);

  Device = bar->addMenu(QString());
  Change = item(Device, QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    if (!table_) return;
    ComboBox1->setCurrentIndex(midiDevice_);
    ComboBox1->show();
    Button_Combo->show();
  });
  SetUp = item(Device, QKeySequence(Qt::CTRL | Qt::Key_I), [this] { OpenMidiSetup(); });
  DeviceInfo = item(Device, {}, [this] { ShowMessage(deviceName_); });

  help1 = bar->addMenu(QString());
  hlpTableau = item(help1, QKeySequence(Qt::Key_F2), [this] {
    OpenHelp(11);
  });
  hlpGeneral = item(help1, QKeySequence(Qt::Key_F1), [this] {
    OpenHelp(helpContext_, true);
  });
  Vocaris1 = item(help1, QKeySequence(Qt::Key_F3), [this] {
    OpenHelp(11, true);
  });
  WebSiteItem = AddWebSiteItem(help1);
  APropos1 = AddAboutItem(help1);

  PopupMenu1 = new TSkinnedPopupMenu(this);
  Pop1 = item(PopupMenu1, {}, [this] { Replay(); });
  N8 = PopupMenu1->addSeparator();
  Pop2 = item(PopupMenu1, {}, [this] { Transpose(); });
  Pop3 = item(PopupMenu1, {}, [this] {
    if (Pop3->text() == Msg(74)) {
      SetCommand(3, 74);
      CommandClick();
    } else if (TSpanivoTableau* t = IntervalTable(); t && !t->ExamplePlaying) {
      t->PlayExample();
    }
  });
  N9 = PopupMenu1->addSeparator();
  Pop4 = item(PopupMenu1, {}, [this] {
    if (TSpanivoTableau* t = IntervalTable(); t && SpanivoHooks().ShowQuotation)
      SpanivoHooks().ShowQuotation(*this, t->ExampleInterval);
  });
  N10 = PopupMenu1->addSeparator();
  Pop5 = item(PopupMenu1, QKeySequence(Qt::Key_F12), [this] { ToggleIntervalAt(PointerCol, PointerRow); });
  N11 = PopupMenu1->addSeparator();
  Pop6 = item(PopupMenu1, {}, [this] {
    if (Pop6->text() == Msg(95) && !cycleMode_)
      ReturnClick();
    else if (Pop6->text() == Msg(84))
      ExitClick();
    else if (Pop6->text() == Msg(73)) {
      QuitHelp();
      OpenHelp(helpContext_);
    }
  });
  N12 = PopupMenu1->addSeparator();
  for (QAction* sep : {N8, N9, N10, N11, N12}) sep->setVisible(false);
  // The item shows its F12, but the key works through the window's keys
  // (the cell last entered), not through the menu.
  Pop5->setShortcutContext(Qt::WidgetShortcut);

  for (QAction* a : {Adaptor1, Tessiture1, PitchRefer, Change, SetUp, DeviceInfo, Resultat1, Resultat2, Harmonic1,
                     Melodic1, RePlay1, Next2})
    a->setEnabled(false);
}

// The options of the commands menu from the settings, and back.
void TForm_Spanivo::ApplyCommandOptions() {
  AutoMaticM->setChecked(settings_.AutoMatique);
  RePlayAuto->setChecked(settings_.RejouerAuto);
  Adaptor1->setChecked(settings_.Adaptator);
  ResAutSave->setChecked(user_.Code != 0 && settings_.ResultsAutoSave);
  ResAutSave->setEnabled(user_.Code != 0);
}

bool TForm_Spanivo::AutoMatique() const { return AutoMaticM->isChecked(); }

QColor TForm_Spanivo::WindowColour() const { return QColor(0, 0, 255); }

void TForm_Spanivo::Relabel() {
  QString title = QStringLiteral("Spanivo") + (user_.Code != 0 ? QStringLiteral("   ") + user_.Name : QString());
  if (cycleMode_)
    title += QLatin1String("  ***  ") + Msg(1172) + QLatin1String("  ***  ") + Msg(758) + QLatin1String(" : ") +
             user_.Schema + QLatin1String(" *** ") + Msg(759) + QLatin1String(" : ") + cycle_.CycleName();
  setWindowTitle(title);
  if (!table_) SetPrompt(WelcomeLine());
  Bouton_Interv->CaptionList = {Msg(178) + QLatin1Char('\r') + Msg(179)};
  Bouton_Interv->SetHint(Msg(184));
  Bouton_Explain->SetCaption(Msg(190));
  Bouton_Explain->SetHint(Msg(191));
  Bouton_Sens->CaptionList = {Msg(178) + QLatin1Char('\r') + Msg(180)};
  Bouton_Sens->SetHint(Msg(185));
  Bouton_Exit->SetCaption(Msg(84));
  Bouton_Exit->SetHint(Msg(183) + QLatin1Char(' ') + Msg(173));
  Bouton_Retour->SetCaption(Msg(95));
  Bouton_Retour->SetHint(Msg(187));
  Bouton_Command->SetCaption(Msg(commandState_ == 1 ? 181 : commandState_ == 2 ? 182 : 74));
  Bouton_Command->SetHint(Msg(188));
  Bouton_Melo->SetCaption(Msg(melodic_ ? 72 : 71));
  Bouton_Melo->SetHint(Msg(186));
  Edit_Melodic->setText(Msg(melodic_ ? 71 : 72));
  CTempo1->SetTempoHint_1(Msg(189));
  CTempo1->SetTempoHint10(Msg(194));
  CTempo1->SetEditHint(Msg(360));
  CTempo1->setToolTip(Msg(360));
  Label_aide1->setText(Msg(1165));
  Label_Aide2->setText(Msg(1166));
  Label_Aide3->setText(Msg(1167));
  Label_Aide4->setText(Msg(1168));
  Label_Aide5->setText(Msg(1169));
  ComboBox1->setToolTip(Msg(196));
  Button_Combo->setToolTip(Msg(197));
  Button_Combo->setText(Msg(195));
  PitchRefer->setText(Msg(1177));
  LabelPitREf->setText(Msg(1174) + PitchClassName(ReferencePitchClass));
  Fichier->setTitle(Msg(125));
  SaveConfig->setText(Msg(130));
  Paramshare->setTitle(Msg(1311));
  ParamImport->setText(Msg(1157));
  ParamExport->setText(Msg(1158));
  Exit2->setText(Msg(131));
  Rendu1->setTitle(Msg(124));
  Resultat1->setText(Msg(132));
  Resultat2->setText(Msg(133));
  ResAutSave->setText(Msg(134));
  SetUp1->setTitle(Msg(123));
  Tessiture1->setText(Msg(137));
  Voir1->setTitle(QLatin1Char('&') + Msg(392));
  HorlogeItem->setText(Msg(144));
  Command1->setTitle(Msg(127));
  RePlay1->setText(Msg(66));
  Pause->setText(Msg(153));
  Harmonic1->setText(Msg(72));
  Melodic1->setText(Msg(71));
  AutoMaticM->setText(Msg(155));
  RePlayAuto->setText(Msg(156));
  Next2->setText(Msg(74));
  Adaptor1->setText(QStringLiteral("&Adaptator"));
  Device->setTitle(Msg(128));
  Change->setText(Msg(162));
  SetUp->setText(Msg(1310));
  DeviceInfo->setText(Msg(163));
  help1->setTitle(Msg(129));
  hlpTableau->setText(Msg(164));
  hlpGeneral->setText(Msg(165));
  APropos1->setText(Msg(166));
  Vocaris1->setText(QStringLiteral("Vocaris"));
  Label_Juste->setText(Msg(1312));
  Label_Total->setText(Msg(403).trimmed());
  Label_Note->setText(Msg(1313));
  Label_Melodic->setText(QString());
  // The table's headers and cell hints follow a change of language too.
  if (table_ && (table_->Grid.OpenHint != Msg(67) || table_->Grid.ClosedHint != Msg(68))) {
    table_->Grid.OpenHint = Msg(67);
    table_->Grid.ClosedHint = Msg(68);
    table_->SetTexts();
    RelayoutTable();
  }
  LayoutButtons();
}

QString TForm_Spanivo::WelcomeLine() const {
  return Msg(177) + QStringLiteral("  ") + Msg(173) + QStringLiteral("  :  ") + Msg(172);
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
  int right = Panel321->width() - 10;
  for (TCustomIntonButton* b : {Bouton_Command, Bouton_Retour, Bouton_Exit})
    if (b->isVisibleTo(this) && b->y() < Label_Activite->y() + Label_Activite->height()) right = std::min(right, b->x() - 10);
  int pixels = h * 24 / 600;
  QFont f = Label_Activite->font();
  f.setPixelSize(pixels);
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
    Horloge->move(Edit_Melodic->geometry().right() + 1 + static_cast<int>(w * 0.01), (ph - Horloge->height()) / 2);
  } else if (Horloge) {
    const int clockH = std::min(static_cast<int>(ph * 0.8), (w - x - gap) / 2);
    Horloge->SetClockHeight(clockH);
    const int left = x + std::max(0, (w - x - Horloge->width()) / 2);
    Horloge->move(left, (ph - Horloge->height()) / 2);
  }
}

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
  for (QLabel* l : {Label_Aide4, Label_Aide5}) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->adjustSize();
  }
  LabelPitREf->move(Label_Activite->x(), Label_Activite->geometry().bottom() + 5);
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
  const int btnFont = std::max(bh * 2 / 5, 9);
  for (TCustomIntonButton* b : {Bouton_Exit, Bouton_Retour, Bouton_Command, Bouton_Melo}) {
    b->resize(bw, bh);
    b->FontHeight = -btnFont;
    b->MouseActionFontSize = std::max(btnFont * 3 / 4, 8);
    b->update();
  }
  Bouton_Exit->move(w - 10 - bw, top);
  Bouton_Retour->move(Bouton_Exit->x() - 10 - bw, top);
  Bouton_Command->move((Bouton_Retour->isVisible() || !cycleMode_ ? Bouton_Retour->x() : Bouton_Exit->x()) - 10 - bw,
                       top);
  Bouton_Melo->move(Bouton_Command->x(), top + bh + 15);
  CTempo1->setGeometry(Bouton_Exit->x(), top + bh + 15, bw, static_cast<int>(h * 0.1));
  // The device list and its hide button share the width of Return and Exit.
  const int listTop = top + bh + 15 + static_cast<int>(h * 0.1) + 10;
  const int hideWidth = std::max(80, Button_Combo->sizeHint().width());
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
    const int font = static_cast<int>(std::min(sw, sh) / 4.2);
    // Two-line captions share the height.
    s.b->FontHeight = -std::max(s.b->Caption().contains(QLatin1Char('\r')) ? font * 4 / 5 : font, 9);
    // The longest line fits the face.
    for (const QString& line : s.b->Caption().split(QLatin1Char('\r'))) {
      while (-s.b->FontHeight > 9 && QFontMetrics(s.b->Font()).horizontalAdvance(line.simplified()) > sw - 24)
        ++s.b->FontHeight;
    }
    s.b->MouseActionFontSize = std::max(-s.b->FontHeight * 3 / 4, 8);
    s.b->update();
  }
  FitPrompt();
}

void TForm_Spanivo::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize screen = ScreenSize();
  if (Panel321->width() < screen.width() * 0.3 || Panel321->height() < screen.height() * 0.3) return;
  LayoutBottomPanel();
  LayoutButtons();
  if (table_) {
    table_->Grid.RefWidth = Panel321->width();
    table_->Grid.RefHeight = Panel321->height();
    RelayoutTable();
  }
}

void TForm_Spanivo::RelayoutTable() {
  table_->Relayout();
  if (TSpanivoTableau* t = IntervalTable()) {
    // Closed intervals show closed again after the relayout.
    for (int i = 1; i <= 12; ++i)
      if (settings_.IESelect & (1u << (i - 1)))
        for (auto [c, r] : t->Grid.CellsOf(i)) {
          t->Grid.Cell(c, r).Open = false;
          t->Grid.Cell(c, r).Picture = TCellPicture::Closed;
          t->Grid.Cell(c, r).Hint = t->Grid.ClosedHint;
          t->RedrawCell(c, r);
        }
  }
}

void TForm_Spanivo::ShowStartScreen(bool show) {
  for (TCustomIntonButton* b : {Bouton_Interv, Bouton_Sens, Bouton_Explain}) b->setVisible(show && !cycleMode_);
  Bouton_Exit->show();
}

// ---------------------------------------------------------------- modes

TSpanivoTableau* TForm_Spanivo::IntervalTable() const { return dynamic_cast<TSpanivoTableau*>(table_); }
TSensTableau* TForm_Spanivo::DirectionTable() const { return dynamic_cast<TSensTableau*>(table_); }
TSpanivo* TForm_Spanivo::Engine() const { return table_ ? table_->Engine.get() : nullptr; }

void TForm_Spanivo::StartIntervalMode(uint16_t mask) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (cycleMode_) cycle_.GroupCount = static_cast<uint8_t>(GetCountGroupFromDataInter(cycle_.Entry));
  if (DirectionTable()) DestroyTables();
  if (midiInputsFreed_ || midiInputs_.empty()) CreateMidiInputs();
  LabelPitREf->setText(Msg(1174) + PitchClassName(ReferencePitchClass));
  LabelPitREf->show();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic,
                                                    Label_Juste, Label_Total, Label_Note, Label_Melodic})
    w->show();
  for (QAction* a : {Change, SetUp, DeviceInfo, Resultat1, Resultat2, Tessiture1, Adaptor1, PitchRefer})
    a->setEnabled(true);
  SetPrompt(Msg(86));
  if (!cycleMode_) Bouton_Retour->show();
  SetCommand(1, 181);
  Bouton_Command->show();
  melodic_ = true;
  Bouton_Melo->SetCaption(Msg(72));
  Edit_Melodic->setText(Msg(71));
  Bouton_Melo->show();
  CTempo1->show();
  Horloge->Stop();
  Horloge->Reset();
  Horloge->setVisible(HorlogeItem->isChecked());

  auto* table = new TSpanivoTableau(Panel321, this);
  table->setGeometry(0, 0, Panel321->width(), Panel321->height() - Panel322->height());
  table->Grid.RefWidth = Panel321->width();
  table->Grid.RefHeight = Panel321->height();
  table->Relayout();
  table->setMouseTracking(true);
  Panel322->raise();
  SendMain(MsgExerciseRegister, 0, handle_);
  TSpanivo& e = *table->Engine;
  e.Interval->SetInstruments(settings_.Instrument);
  e.Interval->SetMidiHandle(e.MidiOut->Handle);
  e.Interval->Melody->PlayBlock().NotifyWindow = handle_;
  e.Interval->Chords->PlayBlock().NotifyWindow = handle_;
  CTempo1->ShowTempo(e.Interval->Tempo);
  // A cycle goes on from its group's mastery; free practice starts at zero.
  for (size_t i = 1; i <= 12; ++i) {
    e.Mastery[i] = cycleMode_ ? cycle_.GroupState[i - 1] : 0;
    e.ErrorCounter[i] = 0;
  }
  for (QLabel* l : {Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5}) l->hide();
  for (QLabel* l : {Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5}) l->show();
  e.Adaptator = Adaptor1->isChecked();
  if (mask != 0)
    for (int i = 0; i < 12; ++i)
      if (mask & (1u << i)) table->ToggleInterval(i + 1);
  settings_.IESelect = mask;
  if (MaximiseOnStart) showMaximized();
  LayoutBottomPanel();
  LayoutButtons();
  QApplication::restoreOverrideCursor();
}

void TForm_Spanivo::StartDirectionMode() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (IntervalTable()) DestroyTables();
  if (midiInputsFreed_ || midiInputs_.empty()) CreateMidiInputs();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Label_Juste,
                                                    Label_Total, Label_Note})
    w->show();
  LabelPitREf->hide();
  Edit_Melodic->hide();
  Label_Melodic->hide();
  Bouton_Melo->hide();
  for (QAction* a : {Change, SetUp, DeviceInfo, Resultat1, Tessiture1}) a->setEnabled(true);
  for (QAction* a : {Resultat2, Adaptor1, PitchRefer}) a->setEnabled(false);
  SetPrompt(Msg(85));
  SetCommand(1, 181);
  Bouton_Command->show();
  CTempo1->show();
  Horloge->Stop();
  Horloge->Reset();
  Horloge->setVisible(HorlogeItem->isChecked());

  auto* table = new TSensTableau(Panel321, this);
  table->Grid.RefWidth = Panel321->width();
  table->Grid.RefHeight = Panel321->height();
  table->Relayout();
  table->setMouseTracking(true);
  SendMain(MsgExerciseRegister, 0, handle_);
  TSpanivo& e = *table->Engine;
  e.Interval->SetInstruments(settings_.Instrument);
  e.Interval->SetMidiHandle(e.MidiOut->Handle);
  e.Interval->Melody->PlayBlock().NotifyWindow = handle_;
  CTempo1->ShowTempo(e.Interval->Tempo);
  for (QLabel* l : {Label_aide1, Label_Aide2, Label_Aide3}) l->hide();
  for (QLabel* l : {Label_Aide4, Label_Aide5}) l->show();
  if (MaximiseOnStart) showMaximized();
  LayoutBottomPanel();
  LayoutButtons();
  QApplication::restoreOverrideCursor();
}

void TForm_Spanivo::DestroyTables() {
  // The set-up window plays on the engine's output, which goes with the table.
  if (midiSetup_) {
    midiSetup_->close();
    delete midiSetup_.data();
  }
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  TTableau3D* table = table_;
  table_ = nullptr;
  delete table;  // its destructor tells SetActiveTable(nullptr)
  table_ = nullptr;
  FreeMidiInputs();
}

void TForm_Spanivo::SetCommand(uint8_t state, uint32_t caption) {
  commandState_ = state;
  Bouton_Command->SetCaption(Msg(caption));
  Bouton_Command->ButtonColor = kCommandColour;
  Bouton_Command->update();
}

void TForm_Spanivo::PlayCurrent() {
  SetPrompt(Msg(86));
  if (TSensTableau* t = DirectionTable()) {
    Q_UNUSED(t);
    SetPrompt(Msg(85));
  }
  Bouton_Retour->hide();
  Bouton_Exit->hide();
  playing_ = true;
  Engine()->PlayQuestion();
}

void TForm_Spanivo::CommandClick() {
  if (paused_ || !table_) return;
  TSpanivo& e = *Engine();
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  if (!table_) return;
  if (commandState_ == 1) Horloge->Start();
  if (commandState_ == 1 || commandState_ == 3) {
    ClearTriedIntervals();
    e.NewQuestion();
    e.Solved = false;
    table_->RightShown = false;
    if (commandState_ == 3 && ++NextPressCount > 10) {
      ShowDialogText(Msg(865) + QStringLiteral("\r\n\r\n") + Msg(859) + QStringLiteral("\r\n") + Msg(860) +
                     QStringLiteral("\r\n") + Msg(861) + QStringLiteral("\r\n\r\n") + Msg(868) +
                     QStringLiteral("\r\n\r\n") + Msg(864));
      NextPressCount = 0;
    }
    SetCommand(2, 182);
  }
  // Only the mark goes: the question just asked is the one to play.
  if (table_->Grid.Marked) {
    table_->RemoveAnswerMark();
    pendingCol_ = pendingRow_ = 255;
  }
  PlayCurrent();
}

void TForm_Spanivo::ModeClick() {
  TSpanivoTableau* t = IntervalTable();
  if (!t || paused_) return;
  t->StopExample();
  EnsureDeviceBeforeSound();
  ApplyMelodic(!melodic_);
  if (commandState_ == 2) PlayCurrent();
}

void TForm_Spanivo::ApplyMelodic(bool melodic) {
  melodic_ = melodic;
  Bouton_Melo->SetCaption(Msg(melodic ? 72 : 71));
  Edit_Melodic->setText(Msg(melodic ? 71 : 72));
  Harmonic1->setChecked(!melodic);
  Melodic1->setChecked(melodic);
  if (TSpanivo* e = Engine()) e->Interval->SetMelodic(melodic);
}

void TForm_Spanivo::Replay() {
  TSpanivo* e = Engine();
  if (!e || e->QuestionCount == 0 || paused_) return;
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  if (!table_) return;
  PlayCurrent();
}

void TForm_Spanivo::Transpose() {
  TSpanivo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  if (!table_) return;
  const int lower = e->Direction < 0 ? e->Interval->SecondNote() : e->Interval->BaseNote;
  e->Interval->PlayTransposed(lower <= 64 ? 12 : -12);
}

void TForm_Spanivo::ClearTriedIntervals() { TriedIntervals.fill(false); }

void TForm_Spanivo::ShowScores(bool withRight) {
  const TSpanivo& e = *Engine();
  Edit_Total->setText(QString::number(e.AnswerCount));
  if (withRight) Edit_Juste->setText(QString::number(e.RightCount));
  Edit_Note->setText(QString::number(e.Score));
}

void TForm_Spanivo::ShowRight() {
  SetBoxColour(Edit_1, "#008000");
  Edit_1->setText(Msg(193));
  SetPrompt(Msg(306));
  TSpanivo& e = *Engine();
  if (!e.Solved) {
    ShowScores(true);
    e.Solved = true;
    table_->RightShown = true;
  }
}

void TForm_Spanivo::ShowWrong() {
  SetBoxColour(Edit_1, "#ff0000");
  Edit_1->setText(Msg(192));
  SetPrompt(Msg(307));
  if (!Engine()->Solved) ShowScores(false);
}

void TForm_Spanivo::ClearAnswerBox() {
  SetBoxColour(Edit_1, "#0000ff");
  Edit_1->clear();
}

// ---------------------------------------------------------------- answers

void TForm_Spanivo::MarkAnswer(TTableau3D& table, int col, int row) {
  TSpanivo& e = *table.Engine;
  if (cycleEnding_ || table.Grid.Marked || e.QuestionCount == 0 || !table.Grid.IsDataCell(col, row)) return;
  if (&table == IntervalTable()) {
    const TCellule& cell = table.Grid.Cell(col, row);
    if (!cell.Open && cell.Interval != 0 && cycleMode_ && cycle_.ObjectiveKind == 2) {
      // A closed cell chosen in a count objective still counts as an answer.
      inAnswer_ = true;
      if (--cycle_.Remaining <= 0) EndObjective();
      inAnswer_ = false;
      return;
    }
    if (!cell.Open || cell.Interval == 0) return;
    if (TriedIntervals[cell.Interval]) {
      SetPrompt(Msg(305));
      table.Grid.Marked = true;
      table.Grid.MarkedCol = col;
      table.Grid.MarkedRow = row;
      return;
    }
    TriedIntervals[cell.Interval] = true;
    e.CheckAnswer(cell.Interval);
    table.DrawAnswerMark(col, row);
    // Stored at the next close even when this mark is never cleared.
    results_.Saved = false;
    e.AnswerRight ? ShowRight() : ShowWrong();
    if (AutoMatique() && e.AnswerRight) {
      table.RightShown = false;
      SetCommand(3, 74);
    }
    if (cycleMode_) {
      inAnswer_ = true;
      const TGroupMove move = GroupMoveAfterAnswer(e.IntervalWeights, e.Mastery, e.ErrorCounter, e.WrongTries);
      if (move == TGroupMove::Next) NextGroup();
      else if (move == TGroupMove::Previous) PreviousGroup();
      else if (cycle_.ObjectiveKind == 2 && --cycle_.Remaining <= 0) EndObjective();
      inAnswer_ = false;
    }
    return;
  }
  // The direction table: column 2 descends, column 3 ascends.
  if (col != 2 && col != 3) return;
  e.CheckDirection(static_cast<uint8_t>(col));
  table.DrawAnswerMark(col, row);
  results_.Saved = false;
  if (e.AnswerRight) {
    ShowRight();
  } else {
    ShowWrong();
    table.repaint();
    auto* sens = dynamic_cast<TSensTableau*>(&table);
    if (sens && sens->KeyAnswer) {
      const int rightCol = col == 2 ? 3 : 2;
      TCellule& cell = table.Grid.Cell(rightCol, 2);
      for (int i = 0; i < 3; ++i) {
        cell.Picture = TCellPicture::Right;
        table.RedrawCell(rightCol, 2);
        table.repaint();
        Sleep(250);
        cell.Picture = TCellPicture::Open;
        table.RedrawCell(rightCol, 2);
        table.repaint();
        Sleep(250);
      }
    }
  }
  if (AutoMatique()) SetCommand(3, 74);
  if (cycleMode_) {
    inAnswer_ = true;
    if (DirectionCycleDone(e.IntervalWeights, e.Mastery, e.DirectionStreak)) ValidateCycle();
    else if (cycle_.ObjectiveKind == 2 && --cycle_.Remaining <= 0) EndObjective();
    inAnswer_ = false;
  }
}

void TForm_Spanivo::ClearAnswerMark(TTableau3D& table) {
  table.RemoveAnswerMark();
  // The cycle ends after this answer: no further question.
  if (cycleEnding_) return;
  EnsureDeviceBeforeSound();
  if (table_ != &table) return;
  TSpanivo& e = *table.Engine;
  const bool direction = &table == DirectionTable();
  if (direction ? AutoMatique() : e.AnswerRight) {
    if (AutoMatique()) {
      SetCommand(2, direction ? 182 : 66);
      e.Solved = false;
      ClearTriedIntervals();
      e.NewQuestion();
      PlayCurrent();
    } else {
      SetCommand(3, 74);
    }
  } else if (direction) {
    SetCommand(3, 74);
  } else if (RePlayAuto->isChecked()) {
    PlayCurrent();
  }
  results_.Saved = false;
}

void TForm_Spanivo::KeyAnswer(int col, int row, int delayMs) {
  TSpanivoTableau* t = IntervalTable();
  if (!t || !t->Grid.IsDataCell(col, row)) return;
  const TCellule& cell = t->Grid.Cell(col, row);
  if (!cell.Open || cell.Interval == 0 || t->Engine->QuestionCount == 0) return;
  const bool already = TriedIntervals[cell.Interval];
  if (already && t->Grid.Marked) t->ClearAnswerMark();
  if (IntervalTable() != t) return;
  if (!t->Engine->Solved) {
    // The mark of the last answer (a wrong key answer waits here) goes first.
    if (t->Grid.Marked) t->ClearAnswerMark();
    if (IntervalTable() != t) return;
    t->MarkAnswer(col, row);
    if (NextPressCount > 0) --NextPressCount;
    pendingCol_ = col;
    pendingRow_ = row;
  }
  if (IntervalTable() == t && !already && t->Engine->Solved && t->Grid.Marked) {
    Sleep(delayMs);
    t->ClearAnswerMark();
    pendingCol_ = pendingRow_ = 255;
  }
}

void TForm_Spanivo::ToggleIntervalAt(int col, int row) {
  TSpanivoTableau* t = IntervalTable();
  if (!t || col < 2 || row < 2 || !t->Grid.IsDataCell(col, row)) return;
  const TCellule& cell = t->Grid.Cell(col, row);
  if (cell.Interval == 0) return;
  if (cell.Open && t->Grid.CountOpenCells() < 3) return;
  const bool wasOpen = cell.Open;
  const int interval = cell.Interval;
  t->ToggleInterval(interval);
  if (t->Grid.Cell(col, row).Open != wasOpen && interval >= 1 && interval <= 16)
    settings_.IESelect ^= static_cast<uint16_t>(1u << (interval - 1));
}

bool TForm_Spanivo::KeyDown(uint16_t key) {
  if (!table_ || paused_) return false;
  if (DirectionTable()) return DirectionKey(key);
  TSpanivoTableau* t = IntervalTable();
  const TIntervalKey k = IntervalTableKey(key, InterfaceLanguage);
  using A = TIntervalKeyAction;
  switch (k.Action) {
    case A::AnswerInterval: {
      const auto [c, r] = CellOfInterval(k.Interval);
      KeyAnswer(c, r, k.DelayMs);
      return true;
    }
    case A::AnswerPointer:
      if (PointerCol == 0 || PointerRow == 0) return true;
      KeyAnswer(PointerCol, PointerRow, k.DelayMs);
      return true;
    case A::Command: CommandClick(); return true;
    case A::Harmonic:
      if (Bouton_Melo->isVisible() && melodic_) ModeClick();
      return true;
    case A::Melodic:
      if (Bouton_Melo->isVisible() && !melodic_) ModeClick();
      return true;
    case A::ToggleMode:
      if (Bouton_Melo->isVisible()) ModeClick();
      return true;
    case A::Next:
      SetCommand(3, 74);
      CommandClick();
      return true;
    case A::ReplayPrevious: t->Engine->ReplayPrevious(); return true;
    case A::Replay:
      if (t->Engine->QuestionCount > 0) t->Engine->PlayQuestion();
      return true;
    case A::Transpose: Transpose(); return true;
    case A::ToggleInterval: ToggleIntervalAt(t->Grid.LastHoverCol, t->Grid.LastHoverRow); return true;
    default: return false;
  }
}

bool TForm_Spanivo::DirectionKey(uint16_t key) {
  TSensTableau* t = DirectionTable();
  if (t->Grid.Marked) {
    CommandClick();
    return true;
  }
  t->KeyAnswer = key == VK_UP || key == VK_DOWN;
  const TIntervalKey k = DirectionTableKey(key);
  using A = TIntervalKeyAction;
  TSpanivo& e = *t->Engine;
  auto answer = [&](int col, int delay) {
    if (e.QuestionCount == 0) {
      CommandClick();
      return;
    }
    t->MarkAnswer(col, 2);
    Sleep(delay);
    if (!directionTableGone_ && DirectionTable() == t) t->ClearAnswerMark();
  };
  switch (k.Action) {
    case A::AnswerPointer:
      if (PointerCol < 2 || PointerRow < 2) return true;
      if (e.QuestionCount == 0) {
        CommandClick();
      } else if (!e.Solved) {
        t->MarkAnswer(PointerCol, 2);
        Sleep(k.DelayMs);
        if (!directionTableGone_ && DirectionTable() == t) t->ClearAnswerMark();
      }
      return true;
    case A::AnswerDown: answer(2, k.DelayMs); return true;
    case A::AnswerUp: answer(3, k.DelayMs); return true;
    case A::Command: CommandClick(); return true;
    case A::Next:
      SetCommand(3, 74);
      CommandClick();
      return true;
    case A::ReplayPrevious: e.ReplayPrevious(); return true;
    case A::Replay:
      if (e.QuestionCount > 0) e.PlayQuestion();
      return true;
    case A::Transpose: Transpose(); return true;
    default: return false;
  }
}

void TForm_Spanivo::MidiInput(uint32_t message) {
  const auto note = MidiAnswerNote(message);
  if (!note) return;
  // The reference dialog (or any message of the system's dialog) is open:
  // the key sets the reference note.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = dynamic_cast<TForm_DialVocar*>(w);
    if (dialog && dialog->isVisible()) {
      ReferencePitchClass = PitchClassAndOctave(*note).PitchClass;
      dialog->CloseFromOutside();
      LabelPitREf->setText(Msg(1174) + PitchClassName(ReferencePitchClass));
      LabelPitREf->adjustSize();
      return;
    }
  }
  const int pitchClass = ((int(*note) - ReferencePitchClass) % 12 + 12) % 12;
  if (TSpanivoTableau* t = IntervalTable()) {
    if (t->ExamplePlaying || t->Engine->QuestionCount == 0) return;
    const auto [c, r] = CellOfPitchClass(pitchClass);
    if (t->Grid.Cell(c, r).Open) {
      t->MarkAnswer(c, r);
      if (IntervalTable() != t) return;
      Sleep(200);
      t->ClearAnswerMark();
      if (IntervalTable() != t) return;
    }
  }
  for (auto& in : midiInputs_) {
    try {
      in->Start();
    } catch (const EMidiInputError&) {
    }
  }
}


// Installed on the application: the window follows the pointer over its
// table, takes the keys of its controls and the clicks on its labels.
bool TForm_Spanivo::eventFilter(QObject* watched, QEvent* event) {
  if (table_ && watched == table_) {
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      PointerCol = table_->Grid.ColumnAt(at.x());
      PointerRow = table_->Grid.RowAt(at.y());
    } else if (event->type() == QEvent::Leave) {
      PointerCol = PointerRow = 0;
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      QTimer::singleShot(0, this, [this, global] { PopupAt(global); });
    }
  }
  // The window sees every key of its controls first, as a form that
  // previews keys; a key it takes goes no further (the tempo box does not
  // get the digits that answer).
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    if (KeyDown(VirtualKeyCode(*static_cast<QKeyEvent*>(event), KeyboardLayoutForLanguage(InterfaceLanguage))))
      return true;
    return false;
  }
  if (watched == Panel321 && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      const bool withTable = table_ != nullptr;
      for (QAction* a : {Pop1, Pop2, Pop3, Pop4, Pop5}) a->setVisible(withTable);
      Pop4->setVisible(false);
      Pop5->setVisible(false);
      Pop1->setText(Msg(66));
      Pop2->setText(Msg(82));
      Pop3->setText(Msg(74));
      Pop6->setText(Msg(withTable ? 95 : 84));
      Pop6->setVisible(true);
      for (QAction* sep : {N8, N9, N10, N11, N12}) sep->setVisible(false);
      PopupMenu1->PopupFrom(this, mouse->globalPosition().toPoint());
    }
  } else if (watched == Panel321 && event->type() == QEvent::MouseMove) {
    if (IntervalTable()) helpContext_ = 218;
    // The pointer has left the table: its hovered cell shows plain again.
    if (table_ && table_->Grid.PrevHoverCol != TTableGrid::kNone) {
      table_->HoverLeave();
      table_->Grid.PrevHoverCol = table_->Grid.PrevHoverRow = TTableGrid::kNone;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Label_Aide4) ShowDialogMessage(IntervalTable() ? 1215 : 1216);
    if (watched == Label_Aide5) ShowDialogMessage(IntervalTable() ? 1211 : 1217);
    if (watched == LabelPitREf) PitchRefer->trigger();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm_Spanivo::SetPopup(const TTablePopup& popup) {
  QAction* items[] = {nullptr, Pop1, Pop2, Pop3, Pop4, Pop5, Pop6};
  for (int i = 1; i <= 6; ++i) {
    items[i]->setVisible(popup.Visible[static_cast<size_t>(i)]);
    items[i]->setText(popup.Captions[static_cast<size_t>(i)]);
  }
  QAction* separators[] = {N8, N9, N10, N11, N12};
  for (int i = 8; i <= 12; ++i) separators[i - 8]->setVisible(popup.SeparatorVisible[static_cast<size_t>(i)]);
  tablePopupOpens_ = popup.AutoPopup;
}

void TForm_Spanivo::PopupAt(const QPoint& global) {
  // The table opens its menu over its cells only, and never an empty one.
  if (!table_ || paused_ || !tablePopupOpens_) return;
  const QList<QAction*> items = PopupMenu1->actions();
  if (std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isVisible() && !a->isSeparator(); }))
    return;
  PopupMenu1->PopupFrom(this, global);
}

TForm_Midi_SetUp* TForm_Spanivo::MidiSetup() const { return midiSetup_.data(); }

// The instrument and volume set-up, on the output of the table's engine; one
// at a time.
void TForm_Spanivo::OpenMidiSetup() {
  TSpanivo* e = Engine();
  if (!e) return;
  if (midiSetup_) {
    midiSetup_->activateWindow();
    return;
  }
  EnsureDeviceBeforeSound();
  if (!table_) return;
  auto* setup = new TForm_Midi_SetUp(this, settings_.Instrument, e->MidiOut.get(), handle_, midiSetupEngine_.get());
  midiSetup_ = setup;
  MidiSetupDialog = setup;
  setup->show();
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

void TForm_Spanivo::SetActiveTable(TTableau3D* table) {
  table_ = table;
  if (!table) helpContext_ = 213;
}

void TForm_Spanivo::ReleaseQuotationWindow() {
  if (SpanivoHooks().CloseQuotation) SpanivoHooks().CloseQuotation(*this);
}

// ---------------------------------------------------------------- return, exit, close

void TForm_Spanivo::ReturnClick() {
  if (playing_ || paused_) return;
  Bouton_Retour->hide();
  ReleaseQuotationWindow();
  if (ResAutSave->isChecked() && user_.Code != 0) {
    SaveResults();
    results_.Saved = true;
  } else {
    KeepUnsavedSession();
  }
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
  if (cycleMode_) {
    EndObjective();
    return;
  }
  CloseExercise();
  hide();
}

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
  if (closing_) {
    QApplication::restoreOverrideCursor();
    return;
  }
  if (!(ResAutSave->isChecked() || cycleMode_)) KeepUnsavedSession();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (autoSaveOptionChanged_ && user_.Code != 0) SaveResultsAutoSaveOption(user_, ResAutSave->isChecked());
  if (settings_.AutoSaveSettings) {
    SaveSettings(isgCommands | isgRange | isgInstrument | isgAutoSave);
  } else if (!cycleMode_) {
    SaveIntervalAutoSaveFlag(user_, settings_);
  }
  if ((ResAutSave->isChecked() || cycleMode_) && user_.Code != 0) {
    SaveResults();
    results_.Saved = true;
  }
  if (Horloge) Horloge->Stop();
  DestroyTables();
  // A cycle may end while a question plays (its time is up): the player has
  // gone with the table and will not say so.
  playing_ = false;
  closing_ = true;
  if (cycle_.Validated) {
    hide();
    ShowDialogText(Msg(838) + cycle_.CycleName() + QLatin1Char('\r') + Msg(839));
  }
  QuitHelp();
  TellMainClosed();
  QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- results and settings

void TForm_Spanivo::FillResultRecord() {
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  if (TSpanivo* e = Engine()) {
    const bool keep = results_.Saved;
    FillIntervalResult(results_, *e, DirectionTable() != nullptr);
    if (results_.Answers > 0) results_.Saved = keep;
  }
  FillDuration(cycleMode_ ? cycle_.ActiveTime : -1);
}

void TForm_Spanivo::SaveResults() { SaveFilledResults(); }

void TForm_Spanivo::ResetStatistics() {
  if (TSpanivo* e = Engine()) e->ResetStatistics();
}

void TForm_Spanivo::SaveDefaultSettings() { SaveDefaultIntervalSettings(user_); }

void TForm_Spanivo::SaveSettingsBits(uint32_t bits) {
  SaveSettings(bits & (isgCommands | isgRange | isgInstrument | isgAutoSave));
}

void TForm_Spanivo::SaveSettings(uint32_t groups) {
  settings_.AutoMatique = AutoMaticM->isChecked();
  settings_.RejouerAuto = RePlayAuto->isChecked();
  settings_.Adaptator = Adaptor1->isChecked();
  SaveIntervalSettings(user_, settings_, groups);
}

void TForm_Spanivo::OpenSettingsDialog() {
  OpenSaveParamDialog(TSaveParamOwnerKind::Interval, settings_.AutoSaveSettings);
}

void TForm_Spanivo::ImportParams() {
  TIntervalImport imported;
  if (ImportIntervalParams(this, imported)) {
    settings_.Record = imported.Params;
    settings_.IESelect = imported.Selection;
  }
  const TIntervalParams& r = settings_.Record;
  // A file from elsewhere: a range the engine cannot play is not taken.
  if (r[1] >= 21 && r[1] <= 106 && r[2] >= 23 && r[2] <= 108 && r[1] < r[2]) {
    settings_.RangeLow = r[1];
    settings_.RangeHigh = r[2];
  }
  RePlayAuto->setChecked(r[5] != 0);
  AutoMaticM->setChecked(r[4] != 0);
  Adaptor1->setChecked(r[6] != 0);
  if (TSpanivo* e = Engine()) {
    e->SetLowNote(settings_.RangeLow);
    e->SetHighNote(settings_.RangeHigh);
  }
  if (TSpanivoTableau* t = IntervalTable()) {
    if (settings_.IESelect != 0) {
      for (int i = 1; i <= 12; ++i)
        if (!t->Grid.OpenFlags[static_cast<size_t>(i)]) t->ToggleInterval(i);
      for (int i = 0; i < 12; ++i)
        if (settings_.IESelect & (1u << i)) t->ToggleInterval(i + 1);
    }
    t->Engine->Adaptator = Adaptor1->isChecked();
    t->Engine->ResetStatistics();
    t->Engine->NewQuestion();
  }
}

void TForm_Spanivo::ExportParams() {
  TIntervalParams r = settings_.Record;
  r[1] = settings_.RangeLow;
  r[2] = settings_.RangeHigh;
  r[4] = AutoMaticM->isChecked();
  r[5] = RePlayAuto->isChecked();
  r[6] = Adaptor1->isChecked();
  ExportIntervalParams(this, r, settings_.IESelect);
}

void TForm_Spanivo::OpenReport(uint8_t kind) {
  if (kind == 1 && DirectionTable()) return;
  ReportKind = kind;
  OpenReportWindow();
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
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  TSpanivo& e = *Engine();
  e.MidiOut->ResetAndClose();
  e.MidiOut->IsOpen = false;
  OpenCloseMidiOut();
  table_->OutputOpen = false;
}

void TForm_Spanivo::ReattachDevices() {
  if (!table_) return;
  TSpanivo& e = *Engine();
  if (!e.MidiOut->IsOpen && midiDevice_ <= 255) {
    table_->OutputOpen = e.MidiOut->TryOpenDevice(static_cast<uint8_t>(midiDevice_));
    e.Interval->SetMidiHandle(e.MidiOut->Handle);
  }
  SendMain(MsgExerciseRegister, 0, handle_);
  if (!paused_ && commandState_ != 1) Horloge->Start();
}

void TForm_Spanivo::CreateMidiInputs() {
  midiInputs_.clear();
  const uint32_t count = MidiInGetNumDevs();
  for (uint32_t i = 0; i < count; ++i) {
    auto input = std::make_unique<TMidiInput>();
    try {
      input->SetDeviceID(static_cast<uint16_t>(i));
      input->OwnerWindow = handle_;
      input->Open();
      input->Start();
    } catch (const EMidiInputError&) {
      // A keyboard that does not start gives no answers; the others still do.
    }
    midiInputs_.push_back(std::move(input));
  }
  midiInputsFreed_ = false;
}

void TForm_Spanivo::FreeMidiInputs() {
  midiInputs_.clear();
  midiInputsFreed_ = true;
}

void TForm_Spanivo::ClockStopped() { ShowPause(); }

void TForm_Spanivo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relabel();
  if (event->type() != QEvent::ActivationChange || closing_) return;
  if (isActiveWindow()) {
    if (cycleMode_ && cycle_.ActiveStart == 0) cycle_.ActiveStart = Now();
    QuitHelp();
    if (!paused_ && table_ && commandState_ != 1) Horloge->Start();
    SendMain(MsgChildClosed, 10, 0);
    SendMain(MsgExerciseActivated, 0, handle_);
    if (midiInputsFreed_ && table_) {
      CreateMidiInputs();
      ReleaseDevices();
      ReattachDevices();
    }
  } else if (cycleMode_) {
    CloseActivePeriod();
  }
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

// ---------------------------------------------------------------- the curriculum cycle

void TForm_Spanivo::AfterAnswer(std::function<void()> action) {
  cycleEnding_ = true;
  QTimer::singleShot(0, this, std::move(action));
}

void TForm_Spanivo::CloseActivePeriod() {
  if (cycle_.ActiveStart == 0) return;
  cycle_.ActiveTime += Now() - cycle_.ActiveStart;
  cycle_.ActiveStart = 0;
}

void TForm_Spanivo::SetTimeObjective(TDateTime time) {
  cycle_.Remaining = 0;
  cycle_.TimeObjective = time > 0 ? time : 0;
  cycle_.ObjectiveKind = time > 0 ? 1 : 0;
  SetClockCountdown(Horloge, cycle_.TimeObjective);
  cycle_.ActiveTime = 0;
  cycle_.ActiveStart = Now();
}

void TForm_Spanivo::SetCountObjective(int32_t count) {
  cycle_.TimeObjective = 0;
  cycle_.Remaining = count;
  cycle_.ObjectiveKind = count > 0 ? 2 : 0;
  SetClockCountdown(Horloge, 0);
  cycle_.ActiveTime = 0;
  cycle_.ActiveStart = Now();
}

void TForm_Spanivo::NextGroup() {
  const TGroupStep step = NextGroupStep(cycle_.GroupNumber, cycle_.GroupCount, cycle_.GoBack);
  if (step.Validate) {
    ValidateCycle();
    return;
  }
  cycle_.GoBack = false;
  if (!step.Moved) return;
  cycle_.GroupNumber = step.Group;
  cycle_.SetState(HexByte(step.Group));
  cycle_.SetProgress(QString(24, QLatin1Char('0')));
  cycle_.GroupState = {};
  TSpanivoTableau* t = IntervalTable();
  if (!t) return;
  TSpanivo& e = *t->Engine;
  for (size_t i = 1; i <= 12; ++i) e.Mastery[i] = e.ErrorCounter[i] = 0;
  const uint16_t mask = GetIESelectfromGroup(cycle_.Entry, step.Group);
  settings_.IESelect = mask;
  for (int i = 1; i <= 12; ++i)
    if (!t->Grid.OpenFlags[static_cast<size_t>(i)]) {
      t->ToggleInterval(i);
      e.IntervalWeights[static_cast<size_t>(i)] = 10;
    }
  for (int i = 0; i < 12; ++i)
    if (mask & (1u << i)) t->ToggleInterval(i + 1);
  // Played when the pupil clears the answer mark.
  ClearTriedIntervals();
  e.NewQuestion();
}

void TForm_Spanivo::PreviousGroup() {
  if (cycle_.GroupNumber == 0) return;
  cycle_.GoBack = true;
  NextGroup();
  cycle_.GoBack = false;
}

void TForm_Spanivo::ValidateCycle() {
  if (cycle_.Validated || closing_) return;
  if (inAnswer_) {
    AfterAnswer([this] { ValidateCycle(); });
    return;
  }
  cycle_.Validated = true;
  CloseActivePeriod();
  cycle_.SetProgress(cycle_.Progress() + QLatin1Char('@'));
  CloseExercise();
}

void TForm_Spanivo::EndObjective() {
  if (closing_) return;
  if (inAnswer_) {
    AfterAnswer([this] { EndObjective(); });
    return;
  }
  hide();
  if (Form_Vocaris) Form_Vocaris->update();
  CloseActivePeriod();
  if (TSpanivo* e = Engine()) {
    std::array<uint8_t, 12> mastery{};
    for (size_t i = 0; i < 12; ++i) mastery[i] = e->Mastery[i + 1];
    cycle_.SetProgress(GroupStateToHex(mastery));
  }
  CloseExercise();
}

// ---------------------------------------------------------------- messages

MsgResult TForm_Spanivo::HandleMessage(uint32_t msg, WParam w, LParam l) {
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
      playing_ = false;
      if (table_ && !cycleMode_) Bouton_Retour->show();
      Bouton_Exit->show();
      return 0;
    case MsgMidiSetupClosed:
      settings_.Instrument = static_cast<uint8_t>(w & 0xFF);
      return 0;
    case MsgTheoryShown: helpOpen_ = true; return 0;
    case MsgDialogOpened: lastDialog_ = static_cast<WindowHandle>(l); return 0;
    case MsgMidiOutStatus: {
      if (!table_) return 0;
      TSpanivo& e = *Engine();
      if (w == 1 && l == 0 && statusRetries_ > 10) {
        table_->OutputOpen = false;
        return 0;
      }
      ++statusRetries_;
      uint16_t id = 0;
      if (e.MidiOut->OpenFirstAvailable(id)) {
        table_->OutputOpen = true;
        midiDevice_ = id;
        ComboBox1->setCurrentIndex(id);
        deviceName_ = ComboBox1->currentText();
        e.Interval->SetMidiHandle(e.MidiOut->Handle);
      } else {
        ShowMessage(Msg(14) + Msg(15));
      }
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
      if (TSpanivo* e = Engine()) e->Interval->SetInstruments(static_cast<uint8_t>(w & 0xFF));
      return 0;
    case MsgMidiInput:
      if (w == 0) MidiInput(static_cast<uint32_t>(l));
      return 0;
    case WM_CLOCKALERT:
      if (w == 5 && cycleMode_) {
        SetClockCountdown(Horloge, 0);
        EndObjective();
      }
      return 0;
    default: return 0;
  }
}

}  // namespace vocaris
