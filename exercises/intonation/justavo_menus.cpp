// The intonation window's menus: their items and captions, and the settings
// menu's dialogs (staves and clefs, scale, range, vocal range, intervals,
// tuning fork, ledger lines, instrument and volume, the detector's filter),
// with the frame colours and the canvas rebuilt on new staves.
#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window_parts.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/melody_range_dialog.h"
#include "exercises/melody/melody_settings.h"
#include "exercises/melody/reference_note_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/staff_system.h"
#include "exercises/melody/vocal_range.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "platform/dialogs.h"
#include "shell/filter_window.h"
#include "shell/keep_settings_dialog.h"
#include "shell/main_window.h"
#include "shell/midi_setup.h"
#include "shell/staves_dialog.h"
#include "sound/dx_sound.h"
#include "sound/midi_out.h"
#include "sound/wave_to_midi.h"
#include "foundation/general_helpers.h"

namespace vocaris {

namespace {

// What the range dialog asks of the window.
class TJustavoRangeOwner : public TMelodyRangeOwner {
public:
  // Each owner class in this namespace is a thin adapter that holds a reference to the window and
  // copies none of its state, so it must not outlive the window it was built on.
  explicit TJustavoRangeOwner(TForm_Justavo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  void SetRangeWord(uint16_t range) override { w_.SetRange(range); }
  void SetInstrumentalRange(uint8_t low, uint8_t high) override {
    // The two notes travel in one word, low note in the low byte and high note in the high byte:
    // 48 and 72 (0x30 and 0x48) give 0x4830.
    w_.SetRange(static_cast<uint16_t>(low | (high << 8)));
  }
  // Before the first question there is no asked note to put back, so the answer is false then, as
  // it is without an engine.
  bool RestoreNoteOnDeactivate() const override { return w_.Engine() && w_.Engine()->QuestionCount > 0; }
  bool ReceivesDialogOpened() const override { return true; }
  bool CurriculumMode() const override { return w_.CycleMode; }
  // Tessiture1Click switches this item off before the dialog opens; this gives the dialog a way to
  // switch it on again.
  void EnableRangeItem() override { w_.Tessiture1->setEnabled(true); }

private:
  TForm_Justavo& w_;
};

// Packs the page colour with red in the lowest byte, lets HighlightForPageColour choose the note
// colour, and unpacks the result in the same byte order. A page of red 16, green 32, blue 48 goes
// in as 0x302010.
QColor NoteColourForPage(const QColor& page) {
  // The contrast rule works on the Windows colour value ($00bbggrr).
  const uint32_t bgr = (uint32_t(page.blue()) << 16) | (uint32_t(page.green()) << 8) | uint32_t(page.red());
  const uint32_t note = HighlightForPageColour(bgr);
  return QColor(note & 0xFF, (note >> 8) & 0xFF, (note >> 16) & 0xFF);
}

// What the vocal-range dialog asks of the window.
class TJustavoVocalOwner : public TVocalRangeOwner {
public:
  explicit TJustavoVocalOwner(TForm_Justavo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  bool ReceivesDialogOpened() const override { return true; }
  TJustavo* VocalRangeEngine() override { return w_.Engine(); }
  // With no engine the dialog still gets a usable note number, 60, instead of a null access.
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
  // The engine's limits take precedence; without an engine the pair comes from the window's range
  // word, low byte here and high byte in HighNote.
  uint8_t LowNote() const override { return w_.Engine() ? w_.Engine()->RangeLow : (w_.Range & 0xFF); }
  uint8_t HighNote() const override { return w_.Engine() ? w_.Engine()->RangeHigh : (w_.Range >> 8); }
  void SetLowNote(uint8_t note) override {
    // Writes go to the engine alone. With no engine the value is dropped, and the window's own
    // range word stays as it was.
    if (TJustavo* e = w_.Engine()) e->RangeLow = note;
  }
  void SetHighNote(uint8_t note) override {
    if (TJustavo* e = w_.Engine()) e->RangeHigh = note;
  }
  void SetStartNote(uint8_t note) override {
    if (TJustavo* e = w_.Engine()) e->SetCurrentNote(note);
  }
  // The pointer is borrowed: the engine keeps ownership, and the result is null while there is no
  // engine.
  TMidiOut* MidiOut() override { return w_.Engine() ? w_.Engine()->MidiOut.get() : nullptr; }

private:
  TForm_Justavo& w_;
};

}  // namespace

// Creates the items with empty captions and connects their handlers. The texts come from Relabel,
// which can run again for another language without rebuilding a menu. Relabel uses these pointers
// unchecked, so the menus have to be built before its first call.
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
    // While the exercise is paused the item stays clickable but does nothing.
    if (!paused_) close();
  });

  Rendu1 = bar->addMenu(QString());
  Resultat1 = Rendu1->addAction(QString(), this, [this] {
    // OpenReportWindow takes no argument, so the kind has to be set before the call.
    reportKind_ = 0;  // summary
    OpenReportWindow();
  });
  Resultat2 = Rendu1->addAction(QString(), this, [this] {
    reportKind_ = 1;  // detailed
    OpenReportWindow();
  });
  ResAutSave = AddResultsAutoSaveItem(Rendu1);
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
  // Without an open keyboard only the check state changes. Otherwise the keyboard is rebuilt for
  // the range first and placed afterwards, because the rebuild can change its size.
  connect(sizeClavier, &QAction::toggled, this, [this] {
    if (!keyboard_) return;
    keyboard_->RebuildKeyboard(FullKeyboardRange());
    PlaceFullKeyboard();
  });
  // The six settings items start switched off. Each of their handlers also switches its own item
  // off before opening its dialog, so that the same dialog is not opened twice.
  for (QAction* a : {Systeme1, Tonalite1, Tessiture1, TVocale, ISelect, SPDiapason}) a->setEnabled(false);

  visual = bar->addMenu(QString());
  System2 = visual->addMenu(QString());
  auto* staves = new QActionGroup(this);
  // The lambda takes count by value, since the loop variable is gone by the time of the click. The
  // action group keeps one of the two items checked at a time.
  for (int count : {1, 2}) {
    QAction* a = System2->addAction(QString(), this, [this, count] {
      // The choice is stored before the rebuild. With no canvas yet, the stored choice is the
      // whole effect.
      DoubleStaves = count == 2;
      if (canvas_) RebuildCanvas();
    });
    a->setCheckable(true);
    staves->addAction(a);
    (count == 1 ? Simple : double1) = a;
  }
  Lines = visual->addAction(QString(), this, [this] {
    // The result can be null, hence the test. In cycle mode the dialog still opens, but with this
    // button switched off.
    TForm_Lines* d = OpenLedgerLinesDialog(handle_, LinesAbove, LinesBelow, this);
    if (d && CycleMode) d->BitBtn_Appliquer->setEnabled(false);
  });
  Colors = visual->addMenu(QString());
  PageColor1 = Colors->addAction(QString(), this, [this] {
    QColorDialog dialog(PageColour, this);
    // A cancelled dialog leaves both the page and the note colour as they were.
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    PageColour = dialog.currentColor();
    // The note colour follows from the new page colour, so that notes stay distinguishable on it.
    // A note colour set earlier by a frame is replaced here.
    NoteColour = NoteColourForPage(PageColour);
    if (canvas_) {
      // The canvas and its page each hold their own copy of the colours, so both are updated.
      // Changing one alone would leave them out of step.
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
    // Unlike the page colour, a new ink leaves the note colour untouched.
    if (canvas_) {
      canvas_->InkColour = InkColour;
      canvas_->Page()->SetInkColour(InkColour);
    }
  });
  CadreColor = visual->addMenu(QString());
  auto* frames = new QActionGroup(this);
  // Frames count from 1, so entry f of FrameItems belongs to frame f in ApplyFrameColour and to
  // message 148 + f in Relabel. Entry 0 is not filled here.
  for (int f = 1; f <= 4; ++f) {
    QAction* a = CadreColor->addAction(QString(), this, [this, f] { ApplyFrameColour(f); });
    a->setCheckable(true);
    frames->addAction(a);
    FrameItems[static_cast<size_t>(f)] = a;
  }
  ModeVoir = visual->addAction(QString());
  ModeVoir->setCheckable(true);
  // The item is also the lasting record of this choice: RebuildCanvas reads its check state to
  // show or hide the label on the new canvas.
  connect(ModeVoir, &QAction::toggled, this, [this](bool on) {
    if (canvas_) canvas_->ScaleLabel->setVisible(on);
  });
  Horloge = visual->addAction(QString());
  Horloge->setCheckable(true);
  // Checked before the connection is made, so this first setting does not run the handler.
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
    // Skipping counts as a right answer for the flow only: the flag makes the Next... methods move
    // on to a new note, while the answer counters are left alone.
    Engine()->AnswerRight = true;
    const bool automatic = AutoMatic1->isChecked();
    // NextDictationQuestion goes on to a new note only when AutoMatic1 is checked; otherwise it
    // would just set the command state. The item is therefore forced on for the call, and the
    // pupil's own setting is put back afterwards.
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
    // The scale is played from the engine's present tonic and mode, so it follows the last choice
    // applied by ApplyScaleChoice.
    if (TJustavo* e = Engine(); e && !paused_) e->PlayScale(e->TonicPitchClass, e->Mode, handle_);
  });
  EntendrelaGamme1->setShortcut(QKeySequence(Qt::Key_G));
  // The caption argument is ignored, as Relabel sets the texts. The initial state is set before
  // the action is returned, so handlers connected later do not run for it.
  auto check = [this](const QString&, bool on) {
    QAction* a = Commandes1->addAction(QString());
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  Solution1 = check(QString(), true);
  Solution1->setShortcut(QKeySequence(Qt::Key_F5));
  // Switching off hides the button at once. Switching on shows it only in the csReplay state,
  // which NextQuestion and PresentQuestion set while a note is waiting for its answer. In other
  // states it stays hidden until the next question.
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
    // ToggleFullKeyboard is called only when the item and the keyboard disagree. If the item
    // becomes checked while a keyboard already exists, nothing is toggled, so the two cannot drift
    // into opposite states.
    if (Activity == jaDictation && on != (keyboard_ != nullptr)) ToggleFullKeyboard();
  });
  SoundSupport1 = check(QString(), true);
  // The support is updated first and the controls are laid out after it, so that the layout sees
  // the result.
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
  // Connected to triggered, not toggled, so setting the check from code does not touch the staves.
  // Checked means the accidentals of the answer slot, number 3, are unlocked in each system that
  // has one.
  connect(AlterationDroped, &QAction::triggered, this, [this](bool on) {
    if (!canvas_) return;
    for (int sys = 1; sys <= canvas_->SystemCount; ++sys)
      if (TAlteration* a = canvas_->Page()->SlotAccidental(sys, 3)) a->Locked = !on;
  });

  Priphrique1 = bar->addMenu(QString());
  Changer1 = Priphrique1->addAction(QString(), this, [this] {
    int left = 280;
    // Keeps the device box inside its parent. With a parent 400 wide and a box 150 wide, 280 + 150
    // passes the edge, so left becomes 250.
    if (left + ComboBox1->width() > ComboBox1->parentWidget()->width())
      left = ComboBox1->parentWidget()->width() - ComboBox1->width();
    // The box sits directly below its button: the button is at the top, and the box starts at the
    // button's height.
    ComboBox1->move(left, Button_Combo->height());
    Button_Combo->move(left, 0);
    ShowDeviceBox(ComboBox1, Button_Combo);
  });
  Changer1->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  Changer1->setEnabled(false);
  SetUp = Priphrique1->addAction(QString(), this, [this] { SetUpClick(); });
  SetUp->setEnabled(false);

  // The contents of the exercise's help and its page for what the pupil is doing.
  const THelpMenu& help = AddHelpMenu(bar, [this] { OpenHelp(helpContext_ + 1, true); },
                                      [this] { OpenHelp(helpContext_, true); });
  // The help lambdas read helpContext_ at the moment of the click, so a later FollowActivityHelp
  // takes effect without rebuilding this menu.
  Aide1 = help.Menu;
  Sommaire1 = help.Contents;
  ContexteF11 = help.Context;
  Vocaris2 = help.Program;
  WebSiteItem = help.WebSite;
  APropos = help.About;
}

// Has to run after Activity changes, because the help items use the stored number and not the
// activity itself. Page 31 serves when no activity is running.
void TForm_Justavo::FollowActivityHelp() {
  helpContext_ = Activity == jaNone ? 31 : ActivityHelpContext(Activity);
}

// Sets the window's texts again in the current language while keeping the state of the exercise:
// the command state is passed back unchanged, and a verdict already on show is not overwritten. It
// is safe to call repeatedly, and parts that do not exist yet are skipped where they are optional.
void TForm_Justavo::Relabel() {
  // The user's name joins the title only for a non-zero user code.
  setWindowTitle(QStringLiteral("Justavo") + (user_.Code != 0 ? QStringLiteral(" - ") + NameInText(user_.Name) : QString()));
  const std::pair<TCustomIntonButton*, std::pair<uint32_t, uint32_t>> captions[] = {
      {DictationButton, {205, 203}}, {ReadButton, {301, 299}}, {InstrumentButton, {700, 698}},
      {SingButton, {795, 793}},      {ReturnButton, {95, 187}}, {SolutionButton, {304, 78}}};
  // In each pair the first number is the caption's message and the second the hint's.
  for (const auto& [b, texts] : captions) {
    if (!b) continue;
    b->CaptionList = {JustavoLines(texts.first)};
    b->SetHint(JustavoLines(texts.second));
    b->update();
  }
  // Has to follow the loop, which has just given this button its normal caption. Only the caption
  // changes; the hint from the loop stays.
  if (!SharedAudioCaptureAvailable) SingButton->CaptionList = {JustavoLines(1476)};
  ExitButton->CaptionList = {JustavoMsg(84)};
  ExitButton->SetHint(JustavoMsg(183) + QLatin1Char(' ') + JustavoMsg(176));
  SetCommandState(commandState_);
  // Two cases leave the label alone: a cycle with no activity running, and a note already
  // answered, whose feedback would otherwise be lost.
  if (Activity == jaNone && !CycleMode)
    Label_Activite->setText(WelcomeText(JustavoMsg(177), JustavoMsg(176), JustavoMsg(174)));
  else if (Activity != jaNone && !Answered)
    Label_Activite->setText(JustavoLines(ActivityTextMessage(Activity)));
  Label_ShortCut->setText(JustavoLines(1170));
  Label_ShortCut->adjustSize();
  // Once a note is answered, this field holds the verdict, which is kept. It is filled again only
  // when empty or while an answer is awaited.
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
  // Frames 1 to 4 take messages 149 to 152, which follow directly on the submenu title's 148.
  for (int f = 1; f <= 4; ++f) FrameItems[static_cast<size_t>(f)]->setText(JustavoMsg(148 + static_cast<uint32_t>(f)));
  ModeVoir->setText(JustavoMsg(143));
  Horloge->setText(JustavoMsg(144));
  Filtre->setText(JustavoMsg(822));
  Commandes1->setTitle(JustavoMsg(127));
  // The ampersand makes Qt use the caption's first letter as the menu mnemonic.
  Suivant->setText(QLatin1Char('&') + JustavoMsg(74));
  Pause->setText(JustavoMsg(153));
  // In cycle mode this caption is left as it stands.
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
  RelabelHelpMenu(164, 165);
  // The parts the window holds, so nothing of the other language stays.
  if (pad_) pad_->Relabel();
  if (keyboard_) keyboard_->Relabel();
  if (support_) support_->Relabel();
  if (canvas_) {
    // The scale label and the clefs carry texts drawn in the old language, so they are renewed on
    // the existing canvas without rebuilding it.
    canvas_->UpdateScaleLabel();
    if (TStaffs* staffs = canvas_->Page()->Staffs()) staffs->RelabelClefs();
  }
  RelabelParts();
  // New texts have new widths, so the controls are placed again, but not before the first layout
  // has been prepared.
  if (LayoutReady) LayoutControls();
}

// ---------------------------------------------------------------- settings menus

void TForm_Justavo::Systeme1Click() {
  if (!canvas_ || !Systeme1->isEnabled()) return;
  // In a cycle the staves can be changed during sung reading only.
  if (CycleMode && Activity != jaSungReading) return;
  Systeme1->setEnabled(false);
  auto* d = new TForm_System(canvas_->Page(), handle_, this);
  // In pad reading the dialog opens without these two controls. That activity compares note
  // letters and counts its readings without accidentals.
  if (Activity == jaPadReading) {
    d->TrackBar_Armure->hide();
    d->BitBtnArmature->hide();
  }
  ExecDialog(*d);
  // The dialog is deleted here although the window is its parent; otherwise each opening would
  // leave one more child until the window closes. The item comes back on only after that.
  delete d;
  Systeme1->setEnabled(true);
}

void TForm_Justavo::Tessiture1Click() {
  TJustavo* e = Engine();
  if (!e || !Tessiture1->isEnabled()) return;
  // The dialog works on the live engine and may change its current note. The note is kept here and
  // put back afterwards, so the question still waiting for an answer remains the same.
  const uint8_t current = e->CurrentNote;
  EnsureMidiOut();
  Tessiture1->setEnabled(false);
  // The owner lives in this call's frame, so the dialog must have finished with it by the time
  // OpenMelodyRangeDialog returns.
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
  // The dialog is remembered because this method does not wait for a choice: ApplyScaleChoice
  // reads it from here later. For the same reason the menu item is not switched on again at the
  // end.
  scaleDialog_ = d;
  if (d && CycleMode) d->BitBtn_OK->hide();
}

void TForm_Justavo::ISelectClick() {
  TJustavo* e = Engine();
  if (!e) return;
  // The item is left off when this method returns, since the dialog may still be open then.
  // SPDiapasonClick does the same.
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
  // The current note goes in by address, so the dialog can alter the value that is put back into
  // the engine below.
  OpenVocalRangeDialog(owner, detector_, this, &current);
  // The detector reports to the window again, over the new vocal range.
  if (detector_) {
    detector_->SetNotifyWindow(handle_);
    detector_->SetNoteRange(VocalRange);
  }
  // In sung reading the notes asked must lie within the voice, so the exercise takes over the new
  // vocal range. The other activities keep their own range.
  if (Activity == jaSungReading) SetRange(VocalRange);
  e->CurrentNote = current;
  TVocale->setEnabled(true);
}

void TForm_Justavo::SetUpClick() {
  TJustavo* e = Engine();
  if (!e) return;
  // This window is shown without blocking, so a second click can arrive while it is open. That
  // click brings the open one forward instead of creating another.
  if (midiSetup_) {
    midiSetup_->activateWindow();
    return;
  }
  // The adapter is a member, not a local as in the range and vocal-range handlers, because the
  // set-up window keeps a plain pointer to it after this method has returned. It is created once
  // and reused.
  if (!midiSetupEngine_) midiSetupEngine_ = std::make_shared<TJustavoMidiSetupEngine>(*this);
  auto* setup = new TForm_Midi_SetUp(this, Instrument, e->MidiOut.get(), handle_, midiSetupEngine_.get());
  midiSetup_ = setup;
  setup->show();
}

void TForm_Justavo::FiltreClick() {
  TForm_Filter* f = FilterForm();
  if (!f) return;
  f->setVisible(!f->isVisible());
  // The click has already flipped the checkmark by itself. Setting it from the real visibility
  // keeps both in step, also when the filter window was closed in another way.
  Filtre->setChecked(f->isVisible());
}

// Stores a frame choice together with its three colours, then rebuilds the canvas so that it takes
// them. Numbers outside the range are pulled to its ends: 0 becomes 1 and 7 becomes 4.
void TForm_Justavo::ApplyFrameColour(int frame) {
  frame = std::clamp(frame, 1, 4);
  FrameColour = static_cast<uint8_t>(frame);
  // setChecked does not emit triggered, the signal the item's lambda is connected to, so this does
  // not call the method again.
  if (QAction* a = FrameItems[static_cast<size_t>(frame)]) a->setChecked(true);
  // Each frame comes with its page, ink and note colours (Windows $bbggrr).
  auto bgr = [](uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
  switch (frame) {
    case 1:
      // Before the window is first laid out the panel has no size yet.
      PageColour = JustavoPanelColourAt(Panel321->size().isEmpty() ? size() : Panel321->size(), QPoint(80, 100));
      // The lowest byte is red, so 0xA4FFFF means red 255, green 255, blue 164: a pale yellow.
      InkColour = bgr(0xA4FFFF);
      // A light cyan: readable on the blue page (4.5:1 at least, as text),
      // apart from the yellow ink; the pale rose of old stood at 3:1.
      NoteColour = QColor(160, 255, 255);
      break;
    case 2:
      PageColour = bgr(0xE3E3F7);
      InkColour = Qt::black;
      NoteColour = QColor(190, 0, 0);  // a deep red; pure red stood at 3:1 on the pink page
      break;
    case 3:
      PageColour = bgr(0xE8EDAB);
      InkColour = Qt::black;
      NoteColour = QColor(170, 0, 90);  // a deep magenta, to stand out from the pale page
      break;
    default:
      PageColour = bgr(0xF7EFEC);
      InkColour = Qt::black;
      // In this byte order 0xFF0000 is pure blue, not red.
      NoteColour = bgr(0xFF0000);
      break;
  }
  if (canvas_) RebuildCanvas();
}

// Carries the dialog's choice into the engine and the window, then redraws the staves. If the
// remembered dialog is gone or of another type, the cast gives null and nothing changes.
void TForm_Justavo::ApplyScaleChoice() {
  auto* d = dynamic_cast<TForm_Gamme*>(scaleDialog_.data());
  TJustavo* e = Engine();
  if (!d || !e) return;
  const TScaleChoice c = d->Choice();
  e->Mode = c.Steps;
  e->ScaleKind = c.ScaleKind;
  e->KeyIndex = c.KeyIndex;
  // The window keeps its own copy of the scale beside the engine's.
  ScaleType = c.ScaleKind;
  Tonic = c.KeyIndex;
  const uint8_t tonicClass = TonicClassOfKeyIndex(c.KeyIndex);
  e->SetScale(tonicClass, c.Steps);
  e->TonicPitchClass = tonicClass;
  // The flag is set before AdaptReferenceToTonic is called, so that call already finds the pupil's
  // new choice in the engine.
  e->AdaptReference = c.AdaptReference;
  e->AdaptReferenceToTonic(tonicClass);
  // Hidden during the rebuild, so that half-drawn staves are not seen.
  canvas_->hide();
  canvas_->Rebuild();
  canvas_->UpdateScaleLabel();
  canvas_->show();
  LayoutControls();
  activateWindow();
}

void TForm_Justavo::ApplyLedgerLines(int above, int below) {
  // The counts are stored even without a canvas, so a canvas created later can use them.
  LinesAbove = static_cast<uint8_t>(above);
  LinesBelow = static_cast<uint8_t>(below);
  if (!canvas_) return;
  // Qt stacks override cursors, so this call needs exactly one matching restore after the rebuild.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RebuildCanvas();
  QApplication::restoreOverrideCursor();
}

void TForm_Justavo::RebuildCanvas() {
  if (!canvas_) return;
  // A new canvas on the new staves; the engine and its session go across.
  std::unique_ptr<TJustavo> engine = std::move(canvas_->Engine);
  // What the old canvas alone knows is read before it is deleted: the MIDI state, the key
  // signature and the slots' click behaviour.
  const bool open = canvas_->MidiOutOpen;
  const int key = canvas_->Page()->KeyCount(1);
  // Slots count from 1, so entry 0 stays unused. The first system speaks for the others, because
  // the new canvas may have a different number of systems.
  std::array<std::pair<bool, uint8_t>, 4> slotStates{};
  for (int slot = 1; slot <= 3; ++slot) {
    TStaff* st = canvas_->Page()->SlotStaff(1, slot);
    slotStates[static_cast<size_t>(slot)] = {st->Locked, st->ClickMode};
  }
  delete canvas_;
  canvas_ = nullptr;
  CreateCanvas();
  // The new canvas comes with an engine of its own. Its MIDI output is released first, then the
  // next line replaces that engine with the one carried over, which holds the session's counts and
  // its own output.
  canvas_->Engine->ResetMidiOut();
  canvas_->Engine = std::move(engine);
  canvas_->MidiOutOpen = open;
  canvas_->SetKeySignatureAll(key);
  canvas_->UpdateScaleLabel();
  // The new page shows the scale as the old one did.
  canvas_->ScaleLabel->setVisible(ModeVoir->isChecked());
  for (int slot = 1; slot <= 3; ++slot)
    for (int s = 1; s <= canvas_->SystemCount; ++s) {
      TStaff* st = canvas_->Page()->SlotStaff(s, slot);
      st->SetLocked(slotStates[static_cast<size_t>(slot)].first);
      st->ClickMode = slotStates[static_cast<size_t>(slot)].second;
      // Outside dictation the answer slot's staff is marked as selected in each system.
      if (Activity != jaDictation && slot == 3) st->Selected = true;
    }
  canvas_->Rebuild();
  // The top margin grows with the panel: a height of 590 gives 10 pixels.
  canvas_->move(1, Panel321->height() / 59);
  TJustavo* e = Engine();
  // The current note is drawn again on the new staves, except in a dictation still unanswered,
  // where showing it would give the answer away.
  if (e && e->QuestionCount > 0 && (Activity != jaDictation || Answered)) ShowCurrentNote(e->CurrentNote);
  canvas_->show();
  LayoutControls();
}
}  // namespace vocaris
