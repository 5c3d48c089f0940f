// The melody window's settings menus: the configuration menu (scale, interval
// selection, tuning fork, ledger lines, voice overlap, hearing the scale), the
// display items (scale label, frame colours) and the mute and voice-start
// commands; and the messages the modeless dialogs send back.
//
// Each modeless dialog disables its item while it is open and enables it
// again when it reports back, so the window never opens two of one kind.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QScreen>
#include <QPushButton>
#include <algorithm>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QColorDialog>
#include <optional>

#include "controls/bouton.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_range_dialog.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/reference_note_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/staff_system.h"
#include "exercises/melody/vocal_range.h"
#include "exercises/melody/voice_overlap_dialog.h"
#include "platform/audio_out.h"
#include "shell/soft_sound_windows.h"
#include "shell/staves_dialog.h"
#include "sound/pseudo_midi_sound.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/window_messages.h"
#include "shell/filter_window.h"
#include "shell/midi_setup.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "controls/ctrl_params.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

namespace {
QString Text(uint32_t n) { return GetMessageText(n); }

// What the range dialog asks of the window.
class TCantaboRangeOwner : public TMelodyRangeOwner {
public:
  // Holds only a reference, so it must not outlive the window; the menu commands create it on the
  // stack around the dialog call.
  explicit TCantaboRangeOwner(TForm_Cantabo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  void SetRangeWord(uint16_t range) override { w_.SetRangeWord(range); }
  void SetInstrumentalRange(uint8_t low, uint8_t high) override {
    // A range travels as one word, lowest note in the low byte and highest in the high byte: 48 to
    // 72 becomes 48 + 72 * 256 = 18480.
    const uint16_t range = static_cast<uint16_t>(low | (high << 8));
    w_.Settings().InstrumentalRange = range;
    w_.SetRangeWord(range);
    // The generator is told directly as well, with an overlap of 0, so that it follows the new
    // range at once and not only the stored settings.
    if (TMelodyGenerator* g = w_.Generator()) g->SetRange(range, 0);
  }
  uint8_t VoiceOverlap() const override { return w_.Settings().VoiceOverlap; }
  bool CurriculumMode() const override { return w_.CurriculumMode(); }

private:
  TForm_Cantabo& w_;
};

// What the vocal-range dialog asks of the window: its one-voice generator
// and its stored vocal range.
class TCantaboVocalOwner : public TVocalRangeOwner {
public:
  explicit TCantaboVocalOwner(TForm_Cantabo& w) : w_(w) {}
  WindowHandle Handle() const override { return w_.Handle(); }
  TJustavo* VocalRangeEngine() override { return w_.Generator(); }
  // Without a generator the dialog still gets a note to start from, 60.
  uint8_t CurrentNote() const override { return w_.Generator() ? w_.Generator()->CurrentNote : 60; }
  uint16_t VocalRangeWord() const override { return w_.Settings().VocalRange; }
  // Keeps three places in step: the stored vocal range, the window's current range word and the
  // generator. TVocaleClick later reads the stored one back.
  void SetVocalRange(uint16_t range) override {
    w_.Settings().VocalRange = range;
    w_.SetRangeWord(range);
    if (TMelodyGenerator* g = w_.Generator()) g->SetRange(range, 0);
  }

private:
  TForm_Cantabo& w_;
};

// The staves of the canvas in the staves-and-clefs dialog.
QColor ColourOfRef(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The inverse of ColourOfRef: red goes in the lowest byte, so red 255, green 128, blue 0 gives
// 0x0080FF. The alpha value is dropped.
uint32_t RefOfColour(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

// The colour dialog, through the dialogs seam; nothing when cancelled.
std::optional<QColor> ChooseColourFor(QWidget* parent, const QColor& initial) {
  QColorDialog dialog(initial, parent);
  // An empty result lets the callers leave the current colour untouched instead of applying the
  // initial one.
  if (ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.currentColor();
}

// What the MIDI set-up window reads and writes of the generator on screen.
class TCantaboMidiSetupEngine : public TMidiSetupEngine {
public:
  explicit TCantaboMidiSetupEngine(TForm_Cantabo& w) : w_(w) {}
  // The generator's limits come first and the stored range stands in when there is none. The
  // setters below have no such fallback: without a generator they do nothing.
  uint8_t LowNote() const override { return w_.Generator() ? w_.Generator()->RangeLow : w_.Settings().RangeLow(); }
  uint8_t HighNote() const override {
    return w_.Generator() ? w_.Generator()->RangeHigh : w_.Settings().RangeHigh();
  }
  void SetLowNote(uint8_t note) override {
    if (TMelodyGenerator* g = w_.Generator()) g->RangeLow = note;
  }
  void SetHighNote(uint8_t note) override {
    if (TMelodyGenerator* g = w_.Generator()) g->RangeHigh = note;
  }
  void SetStartNote(uint8_t note) override {
    if (TMelodyGenerator* g = w_.Generator()) g->SetCurrentNote(note);
  }
  // The generator keeps ownership of the output; the set-up window only borrows the pointer.
  TMidiOut* MidiOut() override { return w_.Generator() ? w_.Generator()->MidiOut.get() : nullptr; }

private:
  TForm_Cantabo& w_;
};
}  // namespace

// Creates the actions without texts, which RelabelSettingsMenus supplies, and leaves the two
// settings menus hidden until ShowSettingsMenus has matched them to the exercise. Both of those
// methods use the pointers set here, so this one must run first.
void TForm_Cantabo::BuildSettingsMenus() {
  QMenuBar* bar = menuBar();
  SetUp1 = new QMenu(bar);
  bar->insertMenu(visual->menuAction(), SetUp1);
  Systeme1 = SetUp1->addAction(QString(), this, [this] { Systeme1Click(); });
  Systeme1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
  Tonalite1 = SetUp1->addAction(QString(), this, [this] {
    TMelodyGenerator* g = Generator();
    if (!g) return;
    // Disabled before the dialog opens and enabled again by MsgScaleDialogDone, not by the message
    // that applies the choice, so the dialog can apply several scales while it stays open.
    Tonalite1->setEnabled(false);
    TForm_Gamme* d = OpenScaleDialog(handle_, g, static_cast<uint8_t>(settings_.MelodyInstrument), this);
    if (d && curriculumMode_) d->BitBtn_OK->setEnabled(false);  // the cycle's scale stays
  });
  ISelect = SetUp1->addAction(QString(), this, [this] {
    TMelodyGenerator* g = Generator();
    if (!g) return;
    // Enabled again in HandleMenuMessage, when the dialog reports with code 12.
    ISelect->setEnabled(false);
    TForm_Inter_Select* d = OpenIntervalSelectionDialog(handle_, g, this);
    if (d && curriculumMode_) d->BitBtn2->setEnabled(false);  // the cycle's intervals stay
  });
  Tessiture1 = SetUp1->addAction(QString(), this, [this] {
    TMelodyGenerator* g = Generator();
    if (!g || !Tessiture1->isEnabled()) return;
    Tessiture1->setEnabled(false);
    // The owner lives on the stack, which is enough because the dialog call returns only when the
    // dialog is done with it; the item is enabled again right here for the same reason.
    TCantaboRangeOwner owner(*this);
    OpenMelodyRangeDialog(owner, g, false, this);
    // The result is read from the generator, not from the dialog's return value, so the settings
    // hold whatever limits the generator now has.
    settings_.RangeWord = static_cast<uint16_t>(g->RangeLow | (g->RangeHigh << 8));
    // The settings record keeps its own copy of both limits, which must follow the range word.
    settings_.Record[7] = settings_.RangeLow();
    settings_.Record[8] = settings_.RangeHigh();
    Tessiture1->setEnabled(true);
    // A melody still playing is brought to its end through the message the window receives when
    // playback finishes.
    if (commandState_ == 1) SendWindowMessage(handle_, MsgPlayerEnd, 0, 0);
    canvas_->update();
    OpenMidiOutput();
  });
  TVocale = SetUp1->addAction(QString(), this, [this] { TVocaleClick(); });
  TVocale->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  TInstrumentale = SetUp1->addAction(QString(), this, [this] { TInstrumentaleClick(); });
  TInstrumentale->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  SPDiapason = SetUp1->addAction(QString(), this, [this] { SPDiapasonClick(); });
  Menu_Overlap = SetUp1->addAction(QString(), this, [this] {
    // The overlap concerns neighbouring voices, so the command does nothing with a single one.
    if (!canvas_ || !polyphonic_) return;
    const uint8_t overlap = OpenVoiceOverlapDialog(settings_.VoiceOverlap, static_cast<uint8_t>(voices_),
                                                   curriculumMode_, this);
    settings_.VoiceOverlap = overlap;
    canvas_->SetVoiceOverlap(overlap);
    // The generator receives the unchanged range together with the new overlap, since SetRange
    // takes both.
    if (TMelodyGenerator* g = Generator()) g->SetRange(settings_.RangeWord, settings_.VoiceOverlap);
  });
  Temperament = SetUp1->addMenu(QString());
  // A QActionGroup is exclusive by default, so checking one tuning unchecks the others.
  auto* tunings = new QActionGroup(this);
  for (int t = 0; t <= 2; ++t) {
    QAction* a = Temperament->addAction(QString(), this, [t] { SetTuningSystem(static_cast<uint8_t>(t)); });
    a->setCheckable(true);
    tunings->addAction(a);
    TemperamentItems[static_cast<size_t>(t)] = a;  // MenuTEOJ, MenuTEQJ, MenuTE15J
  }
  SetUp1->addSeparator();
  PlayGamme1 = SetUp1->addAction(QString(), this, [this] {
    TMelodyGenerator* g = Generator();
    if (!g || paused_) return;
    int tonic = KeyIndexPitchClass(g->KeyIndex);
    // 255 marks a key index that has no pitch class; the generator's own tonic takes its place.
    if (tonic == 255) tonic = g->TonicPitchClass;
    if (!polyphonic_) {
      // One voice is shifted by the transposition, and the loop below brings a negative result
      // back up: tonic 0 with a shift of -2 becomes 10. Without it the cast to uint8_t would turn
      // -2 into 254.
      tonic += canvas_->Transposition;
      while (tonic < 0) tonic += 12;
    }
    g->PlayScale(static_cast<uint8_t>(tonic), g->Mode, handle_);
  });

  visual->addSeparator();
  System2 = visual->addMenu(QString());
  auto* staves = new QActionGroup(this);
  // The two items are built in one loop; the count is captured by value, so each keeps its own
  // number of staves.
  for (int count : {1, 2}) {
    QAction* a = System2->addAction(QString(), this, [this, count] { SetStaffCount(count); });
    a->setCheckable(true);
    staves->addAction(a);
    (count == 1 ? Simple : double1) = a;
  }
  Lines = visual->addAction(QString(), this, [this] {
    TForm_Lines* d = OpenLedgerLinesDialog(handle_, settings_.LedgerAbove, settings_.LedgerBelow, this);
    if (d && curriculumMode_) d->BitBtn_Appliquer->setEnabled(false);
  });
  Filtre = visual->addAction(QString(), this, [this] {
    TForm_Filter* f = FilterForm();
    if (!f) return;
    // At the right edge of the window, its bottom at 90 % of the screen.
    const QRect client(mapToGlobal(QPoint(0, 0)), size());
    const int screenHeight = screen() ? screen()->geometry().height() : 768;
    // The vertical place is the 90 % line less the form's height: on a screen 1000 pixels high a
    // form of 300 starts at 600.
    f->move(client.right() - f->width(), screenHeight * 9 / 10 - f->height());
    // The level is compared with 3 before it is used as an index, and an empty slot is skipped.
    if (BoosterLevel <= 3 && f->BoosterItems[BoosterLevel]) f->BoosterItems[BoosterLevel]->setChecked(true);
    f->setVisible(!f->isVisible());
    // A click has already flipped the check mark by itself; this sets it to what the form really
    // shows.
    Filtre->setChecked(f->isVisible());
  });
  Filtre->setCheckable(true);
  // Stays hidden until AcquirePitchDetector has a detector for the filter window to work on.
  Filtre->setVisible(false);
  ModeVoir = visual->addAction(QString());
  ModeVoir->setCheckable(true);
  // Connected to toggled, so a change made by code through setChecked reaches the canvas as well
  // as a click does.
  connect(ModeVoir, &QAction::toggled, this, [this](bool on) {
    if (canvas_) canvas_->ShowScaleLabel(on);
  });
  Colors = visual->addMenu(QString());
  PageColor1 = Colors->addAction(QString(), this, [this] { PageColor1Click(); });
  GraphColor1 = Colors->addAction(QString(), this, [this] { GraphColor1Click(); });
  CadreColor = Colors->addMenu(QString());
  auto* frames = new QActionGroup(this);
  for (int preset = 1; preset <= 4; ++preset) {
    // Connected to the click only, so the setChecked call inside ApplyFrameColour does not call
    // that method again.
    QAction* a = CadreColor->addAction(QString(), this, [this, preset] { ApplyFrameColour(preset); });
    a->setCheckable(true);
    frames->addAction(a);
    FramePresets[static_cast<size_t>(preset)] = a;
  }

  Priphrique1 = new QMenu(bar);
  bar->addMenu(Priphrique1);  // before the help menu, added next
  Changer1 = Priphrique1->addAction(QString(), this, [this] { ShowDeviceBox(ComboBox1, Button_Combo); });
  SetUp = Priphrique1->addAction(QString(), this, [this] { OpenMidiSetup(); });
  instrumentdefault = Priphrique1->addAction(QString(), this, [this] { DefaultVoiceInstruments(); });
  ASL_Menu = Priphrique1->addAction(QString());
  ASL_Menu->setCheckable(true);
  // Uses triggered and not toggled: ShowSettingsMenus and SetSoftSound call setChecked themselves,
  // and with toggled those calls would come back here and write the device's mark again.
  connect(ASL_Menu, &QAction::triggered, this, [this](bool on) { SetSoftSound(on); });
  Menuvolumes = Priphrique1->addAction(QString(), this, [this] { MenuvolumesClick(); });

  Commandes1->addSeparator();
  Taille1 = Commandes1->addAction(QString(), this, [this] {
    if (CSizeNote1) CSizeNote1->Unlock();
  });
  Adaptor1 = Commandes1->addAction(QString());
  Adaptor1->setCheckable(true);
  connect(Adaptor1, &QAction::toggled, this, [this](bool on) {
    // Also runs when ShowSettingsMenus restores the check mark and that changes it, so the
    // generator takes the stored value without a click.
    settings_.Adaptor = on;
    if (TMelodyGenerator* g = Generator()) {
      g->Adaptator = on;
      g->AdaptIntervalWeights();
    }
  });
  MenuDiatonicTolerance = Commandes1->addAction(QString());
  MenuDiatonicTolerance->setCheckable(true);
  connect(MenuDiatonicTolerance, &QAction::toggled, this, [this](bool on) {
    // Only the one-voice engine has this setting; it takes 50 when checked and 0 when not.
    if (TCantabo* m = canvas_ ? canvas_->MonoEngine() : nullptr) m->DiatonicTolerance = on ? 50 : 0;
  });
  Muet = Commandes1->addAction(QString());
  Muet->setCheckable(true);
  // Checked: the canvas no longer echoes the notes the pupil plays or writes.
  connect(Muet, &QAction::toggled, this, [this](bool off) {
    // The item means mute, the canvas field means echo, hence the negation. ShowSettingsMenus
    // reverses it when it sets the check mark.
    if (canvas_) canvas_->EchoPlayedNotes = !off;
  });
  MicroStart = Commandes1->addAction(QString());
  MicroStart->setCheckable(true);
  connect(MicroStart, &QAction::toggled, this, [this](bool on) {
    if (canvas_) canvas_->WaitingForStart = on;
  });

  // Hidden until ShowSettingsMenus knows which kind of exercise is on screen.
  for (QMenu* m : {SetUp1, Priphrique1}) m->menuAction()->setVisible(false);
}

// Fits the menus to the exercise: items that do not apply are hidden, and check marks are taken
// from the settings, the program's globals or the canvas. Parts that must happen once, the reading
// boxes and the device box connections, are guarded so that a second call does not repeat them.
void TForm_Cantabo::ShowSettingsMenus() {
  for (QMenu* m : {SetUp1, Priphrique1}) m->menuAction()->setVisible(true);
  Adaptor1->setChecked(settings_.Adaptor);
  // One voice written down: one staff or a grand staff.
  System2->menuAction()->setVisible(!polyphonic_ && !readingMode_);
  (settings_.DoubleStaff ? double1 : Simple)->setChecked(true);
  MenuDiatonicTolerance->setVisible(!polyphonic_);
  // The tuning is a program-wide value, so it is checked against the three items before it serves
  // as an index.
  if (TuningSystem <= 2) TemperamentItems[TuningSystem]->setChecked(true);
  // The boxes are created once; on later calls CTranspose1 is no longer null and the block is
  // skipped.
  if (readingMode_ && !CTranspose1) {
    // The reading's own boxes: a transposing instrument's shift and the
    // notes hidden ahead of the one being read.
    CTranspose1 = new TCTranspose(Panel321);
    // The starting value is given before OnChange is assigned, so it cannot be reported back as a
    // change by the pupil.
    CTranspose1->SetTranspose(canvas_->Transposition);
    CTranspose1->OnChange = [this](TCtrlBase&) {
      if (canvas_) canvas_->Transposition = CTranspose1->Transpose();
      settings_.Transposition = static_cast<int8_t>(CTranspose1->Transpose());
    };
    CMaskNote1 = new TCMaskNote(Panel321);
    // The limit is set before the value, so the stored count is judged against the current number
    // of notes.
    CMaskNote1->SetMaskLimit(settings_.NoteCount);
    CMaskNote1->SetMaskNote(canvas_->MaskCount);
    CMaskNote1->OnChange = [this](TCtrlBase&) {
      settings_.Advance = CMaskNote1->MaskNote();
      if (canvas_) canvas_->MaskCount = CMaskNote1->MaskNote();
    };
    CTranspose1->show();
    CMaskNote1->show();
  }
  // A second connection would make each choice in the box call ChooseMidiDevice twice.
  if (!deviceBoxWired_) {
    deviceBoxWired_ = true;
    // The button hides the box (the frame's device box); the window takes the keys again.
    connect(Button_Combo, &QPushButton::clicked, this, [this] { setFocus(); });
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseMidiDevice(index); });
  }
  instrumentdefault->setVisible(polyphonic_);
  // The readings: one voice's sung and instrumental ranges, and the
  // software sound when the sound output works.
  TVocale->setVisible(readingMode_);
  TInstrumentale->setVisible(readingMode_);
  ASL_Menu->setVisible(readingMode_ && AudioOutAvailable());
  // The software sound goes with the output: on when the output is marked for it.
  settings_.SoftSoundOn = readingMode_ && AudioOutAvailable() && midiDevice_ < 32 &&
                          ((ReadAslDeviceMask() >> midiDevice_) & 1u) != 0;
  // The mask has one bit for each output: with midiDevice_ 3 and a mask of 8, 8 >> 3 leaves 1 and
  // the sound is on. Devices from 32 up are excluded, because a 32-bit value cannot be shifted
  // that far.
  ASL_Menu->setChecked(settings_.SoftSoundOn);
  if (canvas_) {
    canvas_->SetSynthTimbre(settings_.SoftSoundTimbre);
    // The synthesiser is only ever switched on here; when the item is unchecked the canvas is left
    // as it is.
    if (ASL_Menu->isChecked()) canvas_->SetSoftSynth(true, settings_.SoftClickVolume, settings_.SoftNoteVolume);
  }
  Menuvolumes->setVisible(ASL_Menu->isVisible());
  // The volumes can be changed only while the software sound is on; SetSoftSound keeps the same
  // rule.
  Menuvolumes->setEnabled(ASL_Menu->isChecked());
  Menu_Overlap->setVisible(polyphonic_);
  // The sung start and the scale label belong to the reading of one voice.
  MicroStart->setVisible(readingMode_);
  Muet->setChecked(canvas_ && !canvas_->EchoPlayedNotes);
  if (canvas_) {
    // The canvas calls the tuning-fork command through this hook, so the command does not always
    // come from the menu.
    canvas_->Hooks.TuningForkDialog = [this] { SPDiapasonClick(); };
    // A clef changed on the canvas is the settings' clef too.
    canvas_->Hooks.ClefsChanged = [this] { TakeClefsFromStaves(); };
  }
  // Comes last and passes through the clamp, so a stored preset outside 1 to 4 still yields a
  // valid colour scheme and check mark.
  ApplyFrameColour(settings_.FrameColour);
}

// Sets every text from the message tables again, so it serves both the first labelling and a later
// change of language. The actions from BuildSettingsMenus must exist; the reading boxes may be
// missing.
void TForm_Cantabo::RelabelSettingsMenus() {
  SetUp1->setTitle(Text(123));
  Systeme1->setText(Text(135));
  TVocale->setText(Text(798));
  TInstrumentale->setText(Text(1317));
  Colors->setTitle(Text(142));
  PageColor1->setText(Text(1314));
  GraphColor1->setText(Text(147));
  ASL_Menu->setText(Text(767));
  Menuvolumes->setText(Text(199) + QLatin1Char(' ') + Text(851));
  Tonalite1->setText(Text(136));
  ISelect->setText(Text(138));
  Tessiture1->setText(Text(137));
  SPDiapason->setText(Text(139));
  Menu_Overlap->setText(Text(735));
  PlayGamme1->setText(Text(255));
  Lines->setText(Text(141));
  System2->setTitle(Text(140));
  Simple->setText(Text(145));
  double1->setText(Text(146));
  ModeVoir->setText(Text(143));
  Filtre->setText(Text(822));
  CadreColor->setTitle(Text(148));
  // The presets use consecutive messages: 1 to 4 take numbers 149 to 152.
  for (int preset = 1; preset <= 4; ++preset) FramePresets[static_cast<size_t>(preset)]->setText(Text(148 + preset));
  Muet->setText(Text(160));
  Taille1->setText(Text(1316));
  Adaptor1->setText(Text(161));
  MenuDiatonicTolerance->setText(Text(845));
  Temperament->setTitle(Text(846));
  for (int t = 0; t <= 2; ++t) TemperamentItems[static_cast<size_t>(t)]->setText(Text(847 + t));
  // The boxes take their titles and instrument list from the tables themselves.
  for (QWidget* box : std::initializer_list<QWidget*>{CTranspose1, CMaskNote1})
    if (box) {
      // A LanguageChange event is sent to each box that exists, so it refreshes its own texts.
      QEvent change(QEvent::LanguageChange);
      QCoreApplication::sendEvent(box, &change);
    }
  // One test is enough for both tooltips, since ShowSettingsMenus creates the two boxes together.
  if (CTranspose1) {
    CTranspose1->setToolTip(Text(1273));
    CMaskNote1->setToolTip(Text(1274));
  }
  Priphrique1->setTitle(Text(128));
  Changer1->setText(Text(162));
  SetUp->setText(Text(1310));
  instrumentdefault->setText(Text(1137));
  MicroStart->setText(Text(1324));
}

void TForm_Cantabo::SPDiapasonClick() {
  TMelodyGenerator* g = Generator();
  // The enabled state is tested by hand because the canvas hook calls this method directly, and a
  // disabled action blocks only its own menu and shortcut.
  if (!g || !SPDiapason->isEnabled()) return;
  // Enabled again by HandleMenuMessage when the dialog reports with code 11.
  SPDiapason->setEnabled(false);
  canvas_->ClearStatusText();
  OpenReferenceNoteDialog(handle_, g, this);
}

void TForm_Cantabo::ApplyFrameColour(int preset) {
  // Values outside the presets move to the nearest one: 0 becomes 1 and 9 becomes 4. The array
  // index and the stored value both rely on this.
  preset = std::clamp(preset, 1, 4);
  settings_.FrameColour = static_cast<uint8_t>(preset);
  if (QAction* a = FramePresets[static_cast<size_t>(preset)]) a->setChecked(true);
  if (!canvas_) return;
  canvas_->SetColourScheme(preset);
  canvas_->update();
}

// Copies the dialog's choice to the generator, the settings and the settings record, then lets the
// generator rebuild its scale and its reference note. The three copies must stay equal, because
// other methods read the scale from different ones.
void TForm_Cantabo::ApplyScaleChoice(LParam dialog) {
  TForm_Gamme* d = ScaleDialogOf(dialog);
  TMelodyGenerator* g = Generator();
  if (!d || !g) return;
  const TScaleChoice c = d->Choice();
  g->Mode = c.Steps;
  g->ScaleKind = c.ScaleKind;
  g->KeyIndex = c.KeyIndex;
  settings_.ScaleKind = c.ScaleKind;
  settings_.Tonic = c.KeyIndex;
  settings_.Record[26] = c.ScaleKind;
  settings_.Record[27] = c.KeyIndex;
  const uint8_t pitchClass = KeyIndexPitchClass(c.KeyIndex);
  // A key index without a pitch class, marked by 255, is given tonic 0, both here and in
  // TonicPitchClass.
  g->SetScale(pitchClass == 255 ? 0 : pitchClass, c.Steps);
  g->TonicPitchClass = pitchClass == 255 ? 0 : pitchClass;
  g->AdaptReference = c.AdaptReference;
  // Follows the assignments of the tonic and of AdaptReference, so that the reference is adapted
  // with the new values.
  g->AdaptReferenceToTonic(g->TonicPitchClass);
  // Showing the label again makes a visible one follow the new scale; a hidden one stays hidden.
  if (canvas_->ScaleLabelShown) canvas_->ShowScaleLabel(true);
}

void TForm_Cantabo::ApplyLedgerLines(int above, int below) {
  // The settings take the values even without a canvas.
  settings_.LedgerAbove = static_cast<uint8_t>(above);
  settings_.LedgerBelow = static_cast<uint8_t>(below);
  if (!canvas_) return;
  canvas_->LedgerAbove = settings_.LedgerAbove;
  canvas_->LedgerBelow = settings_.LedgerBelow;
  canvas_->RebuildStaves(0, 0, canvas_->Linked);
  if (TMelodyGenerator* g = Generator()) {
    // The key signature is worked out again from the scale and set on each staff after the
    // rebuild.
    const int key = KeySignatureOfTonic(g->ScaleKind, g->KeyIndex);
    for (int s = 1; s <= canvas_->Staffs()->StaffCountValue; ++s) canvas_->Staffs()->SetKeySignature(s, key);
  }
  canvas_->DrawNoteNumbers();
  canvas_->update();
}

void TForm_Cantabo::ChooseMidiDevice(int index) {
  // A box with nothing selected reports -1, which is treated as the first device.
  index = std::max(index, 0);
  // The box first goes back to the device in use, so it does not show the new one before the
  // switch has succeeded.
  ComboBox1->setCurrentIndex(midiDevice_);
  TMelodyGenerator* g = Generator();
  if (g) {
    // The generator may have no output yet, so one is opened before the switch; if there is still
    // none, the method gives up.
    if (!canvas_->OutputOpen) OpenMidiOutput();
    if (!g->MidiOut) return;
    if (!SwitchWindowOutput(*g->MidiOut, ComboBox1, index)) {
      // After a failed switch the note object is given the output's present handle, so it does not
      // keep one from before the attempt.
      if (canvas_->MonoEngine()) canvas_->MonoEngine()->Note->SetMidiHandle(g->MidiOut->Handle);
      return;
    }
    // Opened: the output's own record of its device follows (SelectDevice
    // would see the device already current and keep the old name).
    g->MidiOut->DeviceName = g->MidiOut->Devices[static_cast<size_t>(index)].Name;
    // The newly opened device has not received the volume yet, so it is applied before any note
    // sounds.
    g->MidiOut->ApplyVolume();
    // The note object keeps its own handle and must be given the one of the new device.
    if (canvas_->MonoEngine()) canvas_->MonoEngine()->Note->SetMidiHandle(g->MidiOut->Handle);
    // The melody starts again near the bottom of the range.
    if (TPolyCantabo* p = canvas_->PolyEngine())
      for (int v = 1; v <= p->VoiceCount; ++v) p->TryVoiceNote(v, p->RangeLow + 2);
    else
      g->LastNote = static_cast<uint8_t>(g->RangeLow + 2);
  } else {
    // Without a generator there is no output to switch; the choice is handed on for the window to
    // keep.
    KeepWindowOutput(ComboBox1, index);
  }
}

void TForm_Cantabo::OpenMidiSetup() {
  TMelodyGenerator* g = Generator();
  if (!g) return;
  // A set-up window that is already open is brought to the front instead of opening a second one.
  if (midiSetup_) {
    midiSetup_->activateWindow();
    return;
  }
  // Created once and held by this window, because the set-up window receives only a raw pointer
  // and goes on using it after this method returns.
  if (!midiSetupEngine_) midiSetupEngine_ = std::make_shared<TCantaboMidiSetupEngine>(*this);
  auto* setup = new TForm_Midi_SetUp(this, settings_.MelodyInstrument, g->MidiOut.get(), handle_,
                                     midiSetupEngine_.get());
  midiSetup_ = setup;
  setup->show();
}

// Sets the instrument of one voice, or of all of them when the voice number is outside 1 to the
// number of voices. The one-voice engine ignores the number. HandleMenuMessage calls this with the
// values sent by the MIDI set-up window.
void TForm_Cantabo::ApplyInstrument(uint8_t program, int voice) {
  settings_.MelodyInstrument = program;
  if (TCantabo* m = canvas_ ? canvas_->MonoEngine() : nullptr) {
    m->SetInstrument(program, 0);
    m->MelodyProgram = program;
    return;
  }
  TPolyCantabo* p = canvas_ ? canvas_->PolyEngine() : nullptr;
  if (!p) return;
  if (voice >= 1 && voice <= p->VoiceCount) {
    p->SetInstrument(program, static_cast<uint8_t>(voice));
    // The lowest voice of two or three plays slot 4.
    const int slot = voice == p->VoiceCount && p->VoiceCount < 4 && voice > 1 ? 4 : voice;
    // The settings are kept by slot, not by voice: for three voices, voice 3 is stored in slot 4
    // and slot 3 is left alone. DefaultVoiceInstruments uses the same rule.
    settings_.VoiceInstruments[static_cast<size_t>(slot)] = program;
  } else {
    for (int v = 1; v <= p->VoiceCount; ++v) p->SetInstrument(program, static_cast<uint8_t>(v));
    // All four slots are filled, even with fewer voices, so the choice also holds if the number of
    // voices grows.
    for (int slot = 1; slot <= 4; ++slot) settings_.VoiceInstruments[static_cast<size_t>(slot)] = program;
    p->ReferenceInstrument = program;
  }
  canvas_->ShowInstrumentNames();
}

void TForm_Cantabo::DefaultVoiceInstruments() {
  TPolyCantabo* p = canvas_ ? canvas_->PolyEngine() : nullptr;
  if (!p) return;
  const int n = p->VoiceCount;
  // Entry 0 is not used, as slots start at 1. Two voices play 72 and 43, three play 72, 0 and 43,
  // four play 72, 0, 16 and 43, the lowest voice always reading slot 4.
  settings_.VoiceInstruments = {0, 72, uint8_t(n == 2 ? 43 : 0), uint8_t(n == 3 ? 43 : 16), 43};
  for (int v = 1; v <= n; ++v) {
    // A single voice keeps slot 1, because the test v > 1 stops it from counting as the lowest
    // one; with four voices each number is its own slot.
    const int slot = v == n && n < 4 && v > 1 ? 4 : v;
    p->SetInstrument(settings_.VoiceInstruments[static_cast<size_t>(slot)], static_cast<uint8_t>(v));
  }
  canvas_->ShowInstrumentNames();
}

void TForm_Cantabo::SetStaffCount(int count) {
  if (!canvas_ || polyphonic_ || readingMode_) return;
  const bool grand = count == 2;
  (grand ? double1 : Simple)->setChecked(true);
  // Both the setting and the canvas must already agree with the request before the rebuild is
  // skipped; if only one does, the staves are rebuilt.
  if (grand == settings_.DoubleStaff && canvas_->Linked == grand) return;
  // There is no return between this line and restoreOverrideCursor at the end; an early exit added
  // here would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  settings_.DoubleStaff = grand;
  settings_.SavedDoubleStaff = grand;
  settings_.StaffCount = static_cast<uint8_t>(count);
  if (grand) {
    // The two clefs are set before the rebuild, which creates the staves from them. Going back to
    // one staff leaves Clefs as it is.
    canvas_->Clefs[1] = 2;
    canvas_->Clefs[2] = 8;
  }
  canvas_->RebuildStaves(count, 0, grand);
  if (TMelodyGenerator* g = Generator()) {
    // The staves have just been rebuilt, so the signature is set on each of them again.
    const int key = KeySignatureOfTonic(g->ScaleKind, g->KeyIndex);
    for (int s = 1; s <= canvas_->Staffs()->StaffCountValue; ++s) canvas_->Staffs()->SetKeySignature(s, key);
  }
  canvas_->DrawNoteNumbers();
  canvas_->show();
  canvas_->update();
  QApplication::restoreOverrideCursor();
}

void TForm_Cantabo::LayoutReadingBoxes() {
  // The transposition box exists only for readings, so in other exercises there is nothing to
  // place.
  if (!CTranspose1 || !CSizeNote1) return;
  const QRect size = CSizeNote1->geometry();
  // The gap is a twenty-fifth of the size box, at least 4 pixels: a width of 200 gives 8, a width
  // of 80 gives 4. Both boxes copy the size box's dimensions and stand to its right in a row.
  const int gap = std::max(4, size.width() / 25);
  CTranspose1->setGeometry(size.right() + gap, size.y(), size.width(), size.height());
  CMaskNote1->setGeometry(CTranspose1->geometry().right() + gap, size.y(), size.width(), size.height());
}

// The sung and acoustic readings: the shared detector listens for the
// canvas, over the melody's range, with the program's filter and booster.
void TForm_Cantabo::AcquirePitchDetector() {
  // The detector is shared, so it is taken once and given back once; the flag pairs this method
  // with ReleasePitchDetector.
  if (!canvas_ || detectorAcquired_) return;
  TWaveToMidiControl* d = AcquireWaveToMidi(canvas_, KeptDXSound, KeptCaptureStream, KeptInputFilter);
  // When no detector is available the flag stays false, so a later call can try again.
  if (!d) return;
  detectorAcquired_ = true;
  // The pupil's detector settings become the program's.
  FilterOnSetting = settings_.FilterOn;
  BoosterOnSetting = settings_.BoosterOn;
  // Limited to 3, since the level also serves as an index of the filter form's booster items.
  BoosterLevel = std::min<uint8_t>(settings_.BoosterCoef, 3);
  d->SetFilterOn(FilterOnSetting);
  d->SetBoosterOn(BoosterOnSetting);
  d->SetBoosterCoef(BoosterLevel);
  d->ShowTuningView(5, canvas_->height() - 70, 140, 8);
  // Answer mode 4 listens over the vocal range, the other modes over the instrumental one.
  d->SetNoteRange(answerMode_ == 4 ? settings_.VocalRange : settings_.InstrumentalRange);
  d->SetReferenceToneVolume(static_cast<uint8_t>(std::clamp(settings_.VocalVolume, 0, 127)));
  // Both cut-offs share one 32-bit word, low cut in the upper half and high cut in the lower: 80
  // and 1200 are stored as 80 * 65536 + 1200 = 5244080.
  d->SetFilterLowCut(settings_.FilterBandPass >> 16);
  d->SetFilterHighCut(settings_.FilterBandPass & 0xFFFF);
  d->StopReferenceTone();
  canvas_->PitchDetector = d;
  filterDetector_ = std::make_shared<TWaveToMidiDetector>(d);
  ShowFilterFormFor(handle_, filterDetector_.get(), FilterOnSetting);
  Filtre->setVisible(true);
  Filtre->setChecked(FilterForm() && FilterForm()->isVisible());
}

// The way back from AcquirePitchDetector: copies the live values into the settings. It must run
// before ReleasePitchDetector, which clears the canvas's detector pointer, or the detector's
// values are skipped.
void TForm_Cantabo::CollectDeviceSettings() {
  settings_.Tempered = TuningSystem;
  if (canvas_) settings_.Transposition = canvas_->Transposition;
  if (canvas_ && canvas_->PitchDetector) {
    TWaveToMidiControl* d = canvas_->PitchDetector;
    settings_.VocalVolume = d->ToneVolume();
    // The cut-offs are rounded to whole numbers before packing, and the mask keeps the high cut
    // from spilling into the upper half.
    settings_.FilterBandPass = (uint32_t(std::lround(d->GetFilterLowCut())) << 16) |
                               (uint32_t(std::lround(d->GetFilterHighCut())) & 0xFFFF);
    settings_.FilterOn = FilterOnSetting;
    settings_.BoosterOn = BoosterOnSetting;
    settings_.BoosterCoef = BoosterLevel;
  }
  if (canvas_) settings_.SoftSoundOn = canvas_->SoftSynthOn;
}

void TForm_Cantabo::ReleasePitchDetector() {
  if (!detectorAcquired_) return;
  detectorAcquired_ = false;
  // Users of the detector go first: the canvas drops its pointer, then the filter form and the
  // wrapper it works through are released, and only then the detector itself.
  if (canvas_) canvas_->PitchDetector = nullptr;
  ReleaseFilterForm();
  filterDetector_.reset();
  ReleaseWaveToMidi();
}

// Returns true when the message belonged to one of the settings dialogs, and false so that the
// caller can handle the others.
bool TForm_Cantabo::HandleMenuMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case MsgChildClosed:
      // A scale message without a dialog in l is not applied; it matches none of the tests below
      // and is returned as not handled.
      if (w == 9 && l != 0) {
        ApplyScaleChoice(l);
        return true;
      }
      if (w == 4) return true;  // the range dialog, handled where it was opened
      if (w == 11) {
        SPDiapason->setEnabled(true);
        return true;
      }
      if (w == 12) {
        // A zero or negative value means no new largest interval, so the old one stays.
        if (l > 0) settings_.MaxInterval = static_cast<uint8_t>(l);
        if (TMelodyGenerator* g = Generator()) {
          // Rebuilt from nothing on each report: interval i sets bit i - 1 when its weight is 0,
          // so a mask of 4 means that only interval 3 is left out.
          settings_.IntervalMask = 0;
          for (int i = 1; i <= 24; ++i)
            if (g->IntervalWeights[static_cast<size_t>(i)] == 0) settings_.IntervalMask |= 1u << (i - 1);
        }
        ISelect->setEnabled(true);
        return true;
      }
      return false;
    case MsgScaleDialogDone: Tonalite1->setEnabled(true); return true;
    case MsgKeySignatureChosen:
      if (canvas_) {
        for (int s = 1; s <= canvas_->Staffs()->StaffCountValue; ++s)
          canvas_->Staffs()->SetKeySignature(s, static_cast<int>(l));
        canvas_->Relayout();
        canvas_->DrawNoteNumbers();
      }
      return true;
    case MsgMidiSetupClosed:
      // A value of 5 in l leaves the instruments as they are. Otherwise l is the voice, and w is
      // cut to 0 to 127, the range of MIDI programs.
      if (l != 5) ApplyInstrument(static_cast<uint8_t>(w & 0x7F), static_cast<int>(l));
      return true;
    case MsgClefChanged: ApplyClefChange(static_cast<int>(w), static_cast<int>(l)); return true;
    // Both counts travel in one number, the lines above times 100 plus the lines below: 203 means
    // 2 above and 3 below.
    case MsgLedgerLines: ApplyLedgerLines(static_cast<int>(w / 100), static_cast<int>(w % 100)); return true;
    default: return false;
  }
}

}  // namespace vocaris

namespace vocaris {

void TForm_Cantabo::Systeme1Click() {
  if (!canvas_ || !canvas_->Staffs() || !Systeme1->isEnabled()) return;
  canvas_->ClearStatusText();
  // Keeps the command from being started again while the dialog is open; it is enabled as soon as
  // the clefs have been taken over.
  Systeme1->setEnabled(false);
  TForm_System* d = polyphonic_ ? TForm_System::CreateFromWindow(canvas_->Staffs(), handle_, voices_, this)
                                : new TForm_System(canvas_->Staffs(), handle_, this);
  ExecDialog(*d);
  delete d;
  // The clefs are read from the staves themselves, however the dialog was closed, so the settings
  // match what is on screen.
  TakeClefsFromStaves();
  Systeme1->setEnabled(true);
}

// Stores one staff's clef in the settings and in the settings record. The staff number is first
// turned into a slot, where 4 is the lowest staff, so changes of the canvas, the dialog and the
// messages all end in the same place.
void TForm_Cantabo::ApplyClefChange(int staff, int kind) {
  // Kinds outside 2 to 8 are dropped before the cast, and the settings keep the old clef.
  if (kind < 2 || kind > 8) return;
  // With two voices the second staff, with three the third, is the lowest.
  if ((voices_ == 2 && staff == 2) || (voices_ == 3 && staff == 3)) staff = 4;
  // The lower half of a grand staff is kept in slot 4 too, so Clef2 stays free for a real second
  // voice.
  if (!polyphonic_ && settings_.DoubleStaff && staff == 2) staff = 4;
  const uint8_t k = static_cast<uint8_t>(kind);
  switch (staff) {
    case 1: settings_.Clef1 = k; break;
    case 2: settings_.Clef2 = k; break;
    case 3: settings_.Clef3 = k; break;
    case 4: settings_.Clef4 = k; break;
    default: return;
  }
  // In a reading the first entry of the record is left untouched, though Clef1 itself has changed.
  if (!readingMode_) settings_.Record[1] = settings_.Clef1;
  // The record has its own order: the lowest staff comes second, before Clef2 and Clef3.
  settings_.Record[2] = settings_.Clef4;
  settings_.Record[3] = settings_.Clef2;
  settings_.Record[4] = settings_.Clef3;
}

void TForm_Cantabo::TakeClefsFromStaves() {
  TStaffs* staffs = canvas_ ? canvas_->Staffs() : nullptr;
  if (!staffs) return;
  // A reading's answer row repeats the model's clef.
  const int count = readingMode_ ? 1 : staffs->StaffCountValue;
  // Goes through ApplyClefChange, so the slot rules are applied in one place only.
  for (int s = 1; s <= count; ++s) ApplyClefChange(s, staffs->ClefKind(s));
}

void TForm_Cantabo::BringRangeOntoScale(uint16_t range) {
  TMelodyGenerator* g = Generator();
  if (!g) return;
  // The word is split again into low and high byte, and both ends are moved onto notes of the
  // scale.
  const range_rules::TNoteRange r = range_rules::SnapRangeToScale(*g, range & 0xFF, range >> 8);
  g->RangeLow = r.Low;
  g->RangeHigh = r.High;
  const int width = g->RangeHigh - g->RangeLow;
  // Intervals wider than the range cannot occur in it, so they are switched off: 60 to 72 is 12
  // wide, which removes 13 to 24. The lower bound of 1 protects the arrays if the width comes out
  // negative.
  for (int i = std::max(1, width + 1); i <= 24; ++i) {
    // The weight is saved before it is set to 0; in the other order only the zero would be kept.
    g->SavedWeights[static_cast<size_t>(i)] = g->IntervalWeights[static_cast<size_t>(i)];
    g->IntervalWeights[static_cast<size_t>(i)] = 0;
    g->SelectedIntervals[static_cast<size_t>(i)] = false;
  }
  g->AdaptReferenceToTonic(g->TonicPitchClass);
  g->WeightIntervalsFromScale();
  g->RestoreSavedWeights();
  g->SaveAndClipWeights();
  // Counting and listing come after the changes to the weights and the selection, so that they
  // work on the final values.
  g->CountSelectedIntervals();
  g->BuildIntervalList();
  g->GetLastPitchIOK();
  // Taken from the generator and not from the argument, since snapping may have moved either end.
  settings_.RangeWord = static_cast<uint16_t>(g->RangeLow | (g->RangeHigh << 8));
}

void TForm_Cantabo::TVocaleClick() {
  TMelodyGenerator* g = Generator();
  if (!g || polyphonic_ || !readingMode_ || !TVocale->isEnabled()) return;
  TVocale->setEnabled(false);
  OpenMidiOutput();
  TCantaboVocalOwner owner(*this);
  // Passed by address, so the dialog can replace it; the current note is the starting value.
  uint8_t startNote = g->CurrentNote;
  const int result = OpenVocalRangeDialog(owner, canvas_->PitchDetector, this, &startNote);
  // The dialog may have listened through the same detector, so its reports are directed to the
  // canvas again, whatever the result.
  if (canvas_->PitchDetector) canvas_->PitchDetector->SetNotifyForm(canvas_);
  // Only result 3 applies the range. The owner has stored it in the settings by then, which is why
  // it is read from there.
  if (result == 3) {
    BringRangeOntoScale(settings_.VocalRange);
    // The detector follows the vocal range only in answer mode 4, the same rule as in
    // AcquirePitchDetector.
    if (canvas_->PitchDetector && answerMode_ == 4) canvas_->PitchDetector->SetNoteRange(settings_.VocalRange);
    g->TryTargetNote(startNote);
  }
  TVocale->setEnabled(true);
  canvas_->update();
}

void TForm_Cantabo::TInstrumentaleClick() {
  TMelodyGenerator* g = Generator();
  if (!g || polyphonic_ || !readingMode_ || !TInstrumentale->isEnabled()) return;
  canvas_->ClearStatusText();
  TInstrumentale->setEnabled(false);
  // Saved before the dialog opens and tried again after it, even when the dialog was cancelled,
  // because the generator's current note may have changed meanwhile.
  const uint8_t startNote = g->CurrentNote;
  TCantaboRangeOwner owner(*this);
  const int result = OpenMelodyRangeDialog(owner, g, true, this);
  TInstrumentale->setEnabled(true);
  if (result == 3) {
    // The detector listens over the new range in answer mode 5 only. It gets the range as chosen,
    // while the generator's is moved onto the scale on the next line.
    if (canvas_->PitchDetector && answerMode_ == 5) canvas_->PitchDetector->SetNoteRange(settings_.InstrumentalRange);
    BringRangeOntoScale(settings_.InstrumentalRange);
  }
  g->TryTargetNote(startNote);
  canvas_->update();
}

void TForm_Cantabo::PageColor1Click() {
  const std::optional<QColor> chosen = ChooseColourFor(this, canvas_ ? canvas_->PageColour : QColor(Qt::white));
  // A cancelled dialog leaves both colours alone. The canvas is tested only here, so the dialog
  // opens even without one, starting from white.
  if (!chosen || !canvas_) return;
  const uint32_t page = RefOfColour(*chosen);
  // The highlight is derived from the page colour, so both are set together. The helper works on
  // packed colours, hence the conversion there and back.
  canvas_->SetChosenPageColour(*chosen, ColourOfRef(HighlightForPageColour(page)));
}

void TForm_Cantabo::GraphColor1Click() {
  const std::optional<QColor> chosen = ChooseColourFor(this, canvas_ ? canvas_->LineColour : QColor(Qt::black));
  if (!chosen || !canvas_) return;
  // The canvas is given the colour through its own method and not by writing LineColour, so it can
  // update what depends on it.
  canvas_->SetGraphicsColour(*chosen);
}

void TForm_Cantabo::SetSoftSound(bool on) {
  settings_.SoftSoundOn = on;
  // The choice is stored for the output in use; ShowSettingsMenus reads it back from the mask, so
  // each device keeps its own state.
  WriteAslDevice(midiDevice_, on);
  ASL_Menu->setChecked(on);
  Menuvolumes->setEnabled(on);
  if (canvas_) canvas_->SetSoftSynth(on, settings_.SoftClickVolume, settings_.SoftNoteVolume);
}

void TForm_Cantabo::MenuvolumesClick() {
  // The volumes belong to the synthesiser object, which may not exist yet; without it there is
  // nothing to set up.
  if (!canvas_ || !canvas_->SoftSynth) return;
  ShowSoftSoundSetup(canvas_->SoftSynth.get());
  // The pupil's choice is kept for the session and stored with the settings.
  TPseudoMidiSound& sound = *canvas_->SoftSynth;
  settings_.SoftSoundTimbre = sound.Timbre();
  settings_.SoftNoteVolume = sound.NoteVolume();
  settings_.SoftClickVolume = sound.ClickVolume();
  canvas_->SynthTimbre = settings_.SoftSoundTimbre;
  // The volumes are handed back to the canvas with the sound switched on, so it uses the values
  // just stored.
  canvas_->SetSoftSynth(true, settings_.SoftClickVolume, settings_.SoftNoteVolume);
}

}  // namespace vocaris
