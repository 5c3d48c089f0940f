/*
 * Two dialogs for the metronome, player and trainer sounds of the rhythm window: one picks their
 * instruments and the volume, the other their pitches on a drawn piano keyboard. Each edits its
 * own copy of the sounds, plays choices over MIDI while it is open, and sends the result to the
 * window as packed messages only from its `ApplyClick`. The pitch dialog holds white key numbers 1
 * to 52 and converts them to and from MIDI notes with the functions at the top. A dialog given no
 * MIDI output makes its own, so hanging notes must be released in `closeEvent` before that output
 * goes.
 */
#include "exercises/patterns/rhythm_sound_dialogs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "notation/pitch_naming.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"
#include "shell/midi_setup.h"
#include "sound/midi_out.h"

namespace vocaris {

namespace {

// Channels of the three sounds.
constexpr int kSoundPlayerChannel = 0, kSoundTrainerChannel = 1, kSoundMetronomeChannel = 2;
// The first five notes of the C major scale from middle C, which `HearTick` plays in a loop.
const int kHearNotes[5] = {60, 62, 64, 65, 67};
// Indexed metronome, player, trainer, like `Keys` and the radio buttons. This differs from the
// channel order above (player, trainer, metronome), so an index here must not be used as a
// channel.
const QColor kPitchMarks[3] = {QColor(128, 128, 0), QColor(128, 0, 0), QColor(128, 0, 128)};

// A short MIDI message holds the status byte lowest, then the data bytes. Program 5 on channel 2
// gives 0x0005C2; a program change has no second data byte.
uint32_t SoundProgramChange(int program, int channel) { return (uint32_t(program) << 8) | (0xC0u | uint32_t(channel)); }
// Notes start at the full velocity of 127: note 60 on channel 2 gives 0x7F3C92.
uint32_t SoundNoteOn(int note, int channel) { return (0x7Fu << 16) | (uint32_t(note) << 8) | (0x90u | uint32_t(channel)); }
// The channel must be the one the note was started on, or the note keeps sounding.
uint32_t SoundNoteOff(int note, int channel) { return (0x40u << 16) | (uint32_t(note) << 8) | (0x80u | uint32_t(channel)); }

// With no output object or no open handle the message is silently dropped, so callers may send
// without checking, even after `closeEvent` has cleared `Midi`.
void SoundSend(TMidiOut* midi, uint32_t message) {
  if (midi && midi->Handle) MidiOutShortMsg(midi->Handle, message);
}

}  // namespace

// ---------------------------------------------------------------- notes

TNoteOctave SplitNoteOctave(int note) {
  // Zero and below mean no note; 255 cannot be mistaken for a pitch class.
  if (note <= 0) return {255, 0};
  int steps = 0;
  // Climbs by octaves until the note reaches the octave starting at 108, the top C of the piano.
  // Note 60 takes four steps to 108, giving class 0 and 4 steps; note 21 takes eight to 117,
  // giving class 9.
  while (note < 108) {
    note += 12;
    ++steps;
  }
  return {static_cast<uint8_t>(note - 108), steps};
}

// White keys count from 1 at note 21 (the lowest A), seven to an octave. Key 24 gives k = 3 and
// index 2, so 24 + 36 = 60; key 52 gives 108. Key 0 means no key and gives note 0. There is no
// upper check, so callers keep to 52.
int WhiteKeyToNote(int key) {
  if (key <= 0) return 0;
  static const int kOctaveWhites[7] = {21, 23, 24, 26, 28, 29, 31};
  const int k = (key - 1) / 7;
  return kOctaveWhites[(key - 1) % 7] + 12 * k;
}

// The inverse of `WhiteKeyToNote` for white notes; a black note gives the white key just below it.
// Notes outside the piano's 21 to 108 give 0, meaning no key.
int NoteToWhiteKey(int note) {
  if (note < 21 || note > 108) return 0;
  int d = note - 20, k = 0;
  // Stops at 12, not 11, because d counts from 1. For note 60, d goes 40, 28, 16, 4 with k = 3;
  // step 4 is key 3, so the result is 3 + 21 = 24. Note 61 ends at step 5, also key 3, and gives
  // 24 too.
  while (d > 12) {
    d -= 12;
    ++k;
  }
  static const int kKeyOfStep[13] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7};
  return kKeyOfStep[d] + 7 * k;
}

// The shown numbering has no octave 0: results of 0 and below move down by one. Note 60 shows 3
// and note 36 shows 1, but note 24 comes to 0 and shows -1, and note 21 shows -2.
int ShownOctave(int note) {
  const int n = 7 - SplitNoteOctave(note).StepsToC8;
  return n <= 0 ? n - 1 : n;
}

QString NoteNameAndOctave(int note) {
  return PitchClassName(SplitNoteOctave(note).PitchClass).left(9) + QStringLiteral("  ") +
         QString::number(ShownOctave(note));
}

// ---------------------------------------------------------------- instrument dialog

TForm_Midi_SetUpRyt::TForm_Midi_SetUpRyt(QWidget* owner, WindowHandle window)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), window_(window) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  // `close()` also destroys the dialog, so a pointer from `CreateWithSounds` must not be kept past
  // closing.
  setAttribute(Qt::WA_DeleteOnClose);
  ApplyPatternFont(this);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0, 0, 128));
  p.setColor(QPalette::WindowText, Qt::yellow);
  setPalette(p);
  setAutoFillBackground(true);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(12, 10, 240, 22);
  Label_Group = new QLabel(this);
  Label_Group->setGeometry(12, 40, 240, 20);
  RadioButtonMet = new QRadioButton(this);
  RadioButtonPla = new QRadioButton(this);
  RadioButtonTra = new QRadioButton(this);
  RadioButtonMet->setGeometry(24, 62, 220, 22);
  RadioButtonPla->setGeometry(24, 84, 220, 22);
  RadioButtonTra->setGeometry(24, 106, 220, 22);
  // `CreateWithSounds` starts with the player's instrument to agree with this choice; change both
  // together.
  RadioButtonPla->setChecked(true);
  Label_Instrument = new QLabel(this);
  Label_Instrument->setGeometry(12, 138, 240, 20);
  Edit_Instrument = new QLineEdit(this);
  Edit_Instrument->setReadOnly(true);
  Edit_Instrument->setCursor(Qt::DragMoveCursor);
  Edit_Instrument->setGeometry(12, 158, 240, 26);
  // The field is read-only; the filter turns a click on it into opening the instrument menu.
  Edit_Instrument->installEventFilter(this);
  Label_Clicquez = new QLabel(this);
  Label_Clicquez->setGeometry(12, 188, 240, 36);
  Label_Volume = new QLabel(this);
  Label_Volume->setGeometry(268, 10, 70, 20);
  Label_Volume->setAlignment(Qt::AlignCenter);
  TrackBar_Volume = new QSlider(Qt::Vertical, this);
  TrackBar_Volume->setRange(0, 65534);
  TrackBar_Volume->setSingleStep(600);
  TrackBar_Volume->setPageStep(4000);
  // Puts value 0 at the top, so the slider holds the distance from full volume: the top sends
  // 65534 and the bottom sends 0. `Activated` applies the same reversal when it reads the volume
  // back.
  TrackBar_Volume->setInvertedAppearance(true);
  TrackBar_Volume->setGeometry(290, 32, 26, 190);
  Label_NotVol = new QLabel(this);
  Label_NotVol->setWordWrap(true);
  Label_NotVol->setGeometry(258, 32, 92, 190);
  Label_NotVol->hide();
  CheckBoxAutoSave = new QCheckBox(this);
  CheckBoxAutoSave->setGeometry(12, 230, 330, 22);
  BitBtn_Ok = new QPushButton(this);
  BitBtn1 = new QPushButton(this);
  BitBtn_Ok->setGeometry(12, 258, 160, 30);
  BitBtn1->setGeometry(186, 258, 160, 30);
  for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, RadioButtonMet, RadioButtonPla, RadioButtonTra,
                                                    CheckBoxAutoSave}) {
    QPalette wp = w->palette();
    wp.setColor(QPalette::WindowText, Qt::yellow);
    w->setPalette(wp);
  }
  PopupMenuInstrument = new QMenu(this);
  BuildInstrumentSubmenus([this](QAction* item) { ChooseProgram(item->data().toInt()); }, PopupMenuInstrument);
  for (QRadioButton* r : {RadioButtonMet, RadioButtonPla, RadioButtonTra})
    connect(r, &QRadioButton::clicked, this, [this] { SoundClick(); });
  // The volume acts while the slider moves, unlike instrument choices, which reach the window only
  // through `ApplyClick`.
  connect(TrackBar_Volume, &QSlider::valueChanged, this, [this](int v) {
    if (Midi) Midi->SetVolume(static_cast<uint16_t>(TrackBar_Volume->maximum() - v));
  });
  // Starting only arms the timer, so the first note comes after one interval of 500 ms.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    if (on) HearTimer.start();
    else StopHearing();
  });
  HearTimer.setInterval(500);
  connect(&HearTimer, &QTimer::timeout, this, [this] { HearTick(); });
  connect(BitBtn_Ok, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
  setFixedSize(358, 298);
  // Must follow the creation of all controls and the menu, since it fills every one of them.
  Relabel();
  CentrePatternWindow(this);
}

TForm_Midi_SetUpRyt* TForm_Midi_SetUpRyt::CreateWithSounds(QWidget* owner, const TRhythmSounds& sounds,
                                                           TMidiOut* midi, WindowHandle window) {
  auto* d = new TForm_Midi_SetUpRyt(owner, window);
  d->Sounds = sounds;
  d->Midi = midi;
  // Without an output from the caller the dialog owns one until `closeEvent`. It has to be in
  // place before `Activated`, which reads its volume and sends the program.
  if (!d->Midi) {
    d->own_ = std::make_unique<TMidiOut>();
    d->Midi = d->own_.get();
  }
  d->CurrentProgram = sounds.PlayerInstrument;
  d->show();
  d->Activated();
  return d;
}

TForm_Midi_SetUpRyt::~TForm_Midi_SetUpRyt() { UnregisterWindow(handle_); }

void TForm_Midi_SetUpRyt::Relabel() {
  setWindowTitle(PatternText(491));
  CheckBox1->setText(PatternText(492));
  Label_Group->setText(PatternText(493));
  RadioButtonMet->setText(PatternText(494));
  RadioButtonPla->setText(PatternText(495));
  RadioButtonTra->setText(PatternText(496));
  Label_Instrument->setText(PatternText(201));
  Label_Clicquez->setText(PatternText(206));
  Label_Volume->setText(PatternText(199));
  Label_NotVol->setText(PatternText(200));
  CheckBoxAutoSave->setText(PatternText(505));
  BitBtn_Ok->setText(PatternText(350));
  BitBtn1->setText(PatternText(263));
  QString name;
  // Programs are kept from 0, as MIDI sends them, but names are looked up from 1, hence the + 1
  // here and at the other lookups.
  GeneralMidiProgramName(CurrentProgram + 1, name);
  Edit_Instrument->setText(name);
  // The menu is built anew so that its entries follow the language; each new entry again carries
  // its program number as data.
  PopupMenuInstrument->clear();
  BuildInstrumentSubmenus([this](QAction* item) { ChooseProgram(item->data().toInt()); }, PopupMenuInstrument);
}

void TForm_Midi_SetUpRyt::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      wasActive_ = true;
      // Coming back to the front reads the volume and sends the program again, as either may have
      // changed meanwhile.
      Activated();
    } else if (wasActive_ && isVisible()) {
      close();  // leaving the dialog closes it
    }
  }
}

void TForm_Midi_SetUpRyt::Send(uint32_t message) { SoundSend(Midi, message); }

// Whichever sound is being edited, its instrument is tried on the metronome channel, because
// `HearTick` plays there.
void TForm_Midi_SetUpRyt::ProgramChange() { Send(SoundProgramChange(CurrentProgram, kSoundMetronomeChannel)); }

void TForm_Midi_SetUpRyt::Activated() {
  // Gives the window this dialog's handle; a `MsgAutoSaveState` message to it then sets the check
  // box through `HandleMessage`.
  SendWindowMessage(window_, MsgRhythmNotify, 40, handle_);
  QString name;
  GeneralMidiProgramName(CurrentProgram + 1, name);
  Edit_Instrument->setText(name);
  const bool volume = Midi && Midi->VolumeSupported;
  TrackBar_Volume->setEnabled(volume);
  TrackBar_Volume->setVisible(volume);
  Label_NotVol->setVisible(!volume);
  if (volume) {
    // Without the blocker, showing the current volume would fire `valueChanged` and write the
    // volume back to the device.
    const QSignalBlocker quiet(TrackBar_Volume);
    TrackBar_Volume->setValue(TrackBar_Volume->maximum() - Midi->RightVolume);
  }
  ProgramChange();
}

// Stores the program under the checked sound in the local copy only. If the scale is running, its
// next note already uses the new instrument.
void TForm_Midi_SetUpRyt::ChooseProgram(int program) {
  CurrentProgram = program;
  QString name;
  GeneralMidiProgramName(program + 1, name);
  Edit_Instrument->setText(name);
  if (RadioButtonMet->isChecked()) Sounds.MetronomeInstrument = static_cast<uint8_t>(program);
  else if (RadioButtonPla->isChecked()) Sounds.PlayerInstrument = static_cast<uint8_t>(program);
  else Sounds.TrainerInstrument = static_cast<uint8_t>(program);
  ProgramChange();
}

// Switches to the stored instrument of the newly chosen sound. `CurrentProgram` has to be set
// first, as both the program change and the name read it.
void TForm_Midi_SetUpRyt::SoundClick() {
  CurrentProgram = RadioButtonMet->isChecked()   ? Sounds.MetronomeInstrument
                   : RadioButtonPla->isChecked() ? Sounds.PlayerInstrument
                                                 : Sounds.TrainerInstrument;
  ProgramChange();
  QString name;
  GeneralMidiProgramName(CurrentProgram + 1, name);
  Edit_Instrument->setText(name);
}

// Releases the previous note before starting the next, so only one sounds at a time.
// `PreviousNote` is -1 when nothing sounds.
void TForm_Midi_SetUpRyt::HearTick() {
  if (PreviousNote >= 0) Send(SoundNoteOff(PreviousNote, kSoundMetronomeChannel));
  PreviousNote = kHearNotes[NextNoteIndex];
  NextNoteIndex = (NextNoteIndex + 1) % 5;
  Send(SoundNoteOn(PreviousNote, kSoundMetronomeChannel));
}

// The place in the scale is kept: stopped after note 64, the next start goes on with 65. Calling
// it with nothing sounding sends nothing.
void TForm_Midi_SetUpRyt::StopHearing() {
  HearTimer.stop();
  if (PreviousNote >= 0) Send(SoundNoteOff(PreviousNote, kSoundMetronomeChannel));
  PreviousNote = -1;
}

void TForm_Midi_SetUpRyt::ApplyClick() {
  // Keeps the high byte of the volume, so that it fits beside the three instruments in one word.
  const int volume = Midi ? Midi->RightVolume >> 8 : 0;
  // From the top byte down: volume, metronome, player, trainer. Volume byte 0x40 with instruments
  // 12, 0 and 40 gives 0x400C0028.
  SendWindowMessage(window_, MsgRhythmNotify, 30,
                    (volume & 0xFF) << 24 | Sounds.MetronomeInstrument << 16 | Sounds.PlayerInstrument << 8 |
                        Sounds.TrainerInstrument);
  SendWindowMessage(window_, MsgRhythmNotify, 41, CheckBoxAutoSave->isChecked() ? 1 : 0);
  close();
}

MsgResult TForm_Midi_SetUpRyt::HandleMessage(uint32_t msg, WParam, LParam lParam) {
  if (msg == MsgAutoSaveState) CheckBoxAutoSave->setChecked(lParam != 0);
  return 0;
}

bool TForm_Midi_SetUpRyt::eventFilter(QObject* o, QEvent* e) {
  if (o == Edit_Instrument && e->type() == QEvent::MouseButtonRelease) {
    // Opens the menu one field height below the field's lower edge. `popup` returns at once; the
    // choice arrives later through `ChooseProgram`.
    PopupMenuInstrument->popup(mapToGlobal(Edit_Instrument->geometry().topLeft() +
                                           QPoint(0, 2 * Edit_Instrument->height())));
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void TForm_Midi_SetUpRyt::closeEvent(QCloseEvent* e) {
  // Has to come before `Midi` is cleared, or the note-off would be dropped and the last note would
  // hang.
  StopHearing();
  SendWindowMessage(window_, MsgChildClosed, 16, 0);
  own_.reset();
  Midi = nullptr;
  QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- keyboard

namespace rhythm_pitch {

TClavierH::TClavierH(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive only while a button is held and hovering would not sound.
  setMouseTracking(true);
  KeyColour.fill(Qt::white);
  setFixedSize(53 * 9, 47);
}

void TClavierH::FillKey(int key, const QColor& colour) {
  // Lets callers pass key 0, the value for a pitch off the keyboard, without a check.
  if (key < 1 || key > 52) return;
  KeyColour[key] = colour;
  update();
}

void TClavierH::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor outline = palette().color(QPalette::WindowText);
  for (int k = 1; k <= 52; ++k) {
    // Keys are 9 pixels apart but 10 wide, so neighbours overlap at their edges.
    const QRect r(9 * k - 1, 0, 10, 46);
    p.fillRect(r, KeyColour[k]);
    p.setPen(outline);
    p.drawRect(r);
  }
  // Black keys go on last, over the white ones. The pattern repeats every 63 pixels (7 keys of 9):
  // the first loop draws the one between keys 1 and 2 and its repeats, the second the other four
  // of each octave.
  for (int i = 0; i <= 7; ++i) p.fillRect(QRect(16 + 63 * i, 0, 5, 26), outline);
  for (int i = 0; i <= 6; ++i)
    for (int x : {33, 43, 59, 69}) p.fillRect(QRect(x + 63 * i, 0, 5, 26), outline);
}

void TClavierH::mouseMoveEvent(QMouseEvent* e) {
  // Only x is passed on, so black keys are mere drawing: a point on one is treated like the point
  // below it on a white key.
  if (OnHover) OnHover(KeyAt(static_cast<int>(e->position().x())));
}

void TClavierH::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(KeyAt(static_cast<int>(e->position().x())));
}

void TClavierH::leaveEvent(QEvent*) {
  if (OnLeave) OnLeave();
}

}  // namespace rhythm_pitch

// ---------------------------------------------------------------- pitch dialog

TForm_Batuca_Pitch::TForm_Batuca_Pitch(TMidiOut* midi, WindowHandle window)
    : QWidget(qobject_cast<QWidget*>(ObjectOf(window)), Qt::Dialog | Qt::WindowStaysOnTopHint), Midi(midi),
      window_(window) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  setAttribute(Qt::WA_DeleteOnClose);
  ApplyPatternFont(this);
  Panel1 = new QLabel(this);
  Panel1->setGeometry(6, 6, 110, 22);
  Panel2 = new QLabel(this);
  Panel2->setGeometry(118, 6, 110, 22);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Sunken);
  RadioButtonMet = new QRadioButton(this);
  RadioButtonPla = new QRadioButton(this);
  RadioButtonTra = new QRadioButton(this);
  RadioButtonMet->setChecked(true);
  const std::array<QRadioButton*, 3> radios{RadioButtonMet, RadioButtonPla, RadioButtonTra};
  for (int s = 0; s < 3; ++s) {
    radios[s]->setGeometry(6, 34 + s * 24, 18, 22);
    connect(radios[s], &QRadioButton::clicked, this, [this] { RadioClick(); });
    LabelPanels[s] = new QLabel(this);
    LabelPanels[s]->setGeometry(26, 34 + s * 24, 118, 22);
    // The radio buttons carry no text, so the coloured labels take clicks for them.
    LabelPanels[s]->installEventFilter(this);
    ValuePanels[s] = new QLabel(this);
    ValuePanels[s]->setGeometry(146, 34 + s * 24, 82, 22);
    for (QLabel* l : {LabelPanels[s], ValuePanels[s]}) {
      l->setAutoFillBackground(true);
      QPalette lp = l->palette();
      lp.setColor(QPalette::Window, kPitchMarks[s]);
      lp.setColor(QPalette::WindowText, Qt::white);
      l->setPalette(lp);
      l->setIndent(4);
    }
  }
  Label1 = new QLabel(this);
  Label1->setGeometry(236, 2, 245, 56);
  Label1->setWordWrap(true);
  ApplyPatternFont(Label1, 11);
  CheckBoxAutosave = new QCheckBox(this);
  CheckBoxAutosave->setGeometry(236, 60, 245, 20);
  BitBtnAppliquer = new QPushButton(this);
  BitBtnAnnuler = new QPushButton(this);
  BitBtnAppliquer->setGeometry(236, 84, 118, 26);
  BitBtnAnnuler->setGeometry(362, 84, 118, 26);
  connect(BitBtnAppliquer, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(BitBtnAnnuler, &QPushButton::clicked, this, [this] { close(); });
  setFixedSize(487, 163);
  Keyboard = new TRhythmPitchKeys(this);
  // Needs the fixed size set above: height 163 puts the keyboard at y = 116, flush with the
  // bottom.
  Keyboard->move(5, height() - 47);
  Keyboard->OnHover = [this](int key) { HoverKey(key); };
  Keyboard->OnPress = [this](int key) { PressKey(key); };
  Keyboard->OnLeave = [this] { LeaveKeyboard(); };
  // Comes last because it ends in `ShowChosenNotes`, which uses the value panels and the keyboard.
  Relabel();
}

TForm_Batuca_Pitch* TForm_Batuca_Pitch::CreateWithSounds(const TRhythmSounds& sounds, TMidiOut* midi,
                                                         WindowHandle window) {
  auto* d = new TForm_Batuca_Pitch(midi, window);
  d->Sounds = sounds;
  if (!d->Midi) {
    d->own_ = std::make_unique<TMidiOut>();
    d->Midi = d->own_.get();
  }
  // Order metronome, player, trainer. From here the pitches live as white keys, so a black note
  // such as 61 becomes key 24 and is applied as 60.
  d->Keys = {NoteToWhiteKey(sounds.MetronomePitch), NoteToWhiteKey(sounds.PlayerPitch),
             NoteToWhiteKey(sounds.TrainerPitch)};
  d->ProgramChanges();
  d->Send(SoundNoteOff(0, kSoundMetronomeChannel));
  d->ShowChosenNotes();
  CentrePatternWindow(d);
  return d;
}

TForm_Batuca_Pitch::~TForm_Batuca_Pitch() { UnregisterWindow(handle_); }

void TForm_Batuca_Pitch::Relabel() {
  setWindowTitle(PatternText(497));
  Panel1->setText(PatternText(248));
  LabelPanels[0]->setText(PatternText(494));
  LabelPanels[1]->setText(PatternText(495));
  LabelPanels[2]->setText(PatternText(496));
  // One wrapped paragraph: the table's line break does not fit this width.
  Label1->setText(PatternText(499).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
  CheckBoxAutosave->setText(PatternText(505));
  BitBtnAppliquer->setText(PatternText(350));
  BitBtnAnnuler->setText(PatternText(263));
  ShowChosenNotes();
}

void TForm_Batuca_Pitch::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      wasActive_ = true;
      ShowChosenNotes();
      SendWindowMessage(window_, MsgRhythmNotify, 40, handle_);
    } else if (wasActive_ && isVisible()) {
      close();  // leaving the dialog closes it
    }
  }
}

void TForm_Batuca_Pitch::Send(uint32_t message) { SoundSend(Midi, message); }

// Loads each sound's instrument on its own channel, so that hovering is heard with the instrument
// of the chosen sound.
void TForm_Batuca_Pitch::ProgramChanges() {
  Send(SoundProgramChange(Sounds.PlayerInstrument, kSoundPlayerChannel));
  Send(SoundProgramChange(Sounds.TrainerInstrument, kSoundTrainerChannel));
  Send(SoundProgramChange(Sounds.MetronomeInstrument, kSoundMetronomeChannel));
}

int TForm_Batuca_Pitch::MarkedSound() const {
  return RadioButtonMet->isChecked() ? 0 : (RadioButtonPla->isChecked() ? 1 : 2);
}

QColor TForm_Batuca_Pitch::MarkColour(int sound) const { return kPitchMarks[sound]; }

void TForm_Batuca_Pitch::ShowChosenNotes() {
  for (int s = 0; s < 3; ++s) ValuePanels[s]->setText(NoteNameAndOctave(WhiteKeyToNote(Keys[s])));
  // The old mark is cleared before the new one is drawn. In the reverse order, two sounds sharing
  // a key would leave it white.
  Keyboard->FillKey(Keys[marked_], Qt::white);
  marked_ = MarkedSound();
  Keyboard->FillKey(Keys[marked_], MarkColour(marked_));
}

void TForm_Batuca_Pitch::RadioClick() {
  const int s = MarkedSound();
  // The channel is held as a digit character, which `HoverKey` turns back into a number.
  // Metronome, player and trainer map to 2, 0 and 1, matching the channel constants.
  AuditionChannel = s == 0 ? '2' : (s == 1 ? '0' : '1');
  ShowChosenNotes();
}

void TForm_Batuca_Pitch::HoverKey(int key) {
  // Moves within one key are ignored; otherwise every mouse move would strike the note again.
  if (key <= 0 || key > 52 || key == HoveredKey) return;
  // The key being left gets back its mark if it is the chosen one, and white otherwise.
  if (HoveredKey) Keyboard->FillKey(HoveredKey, HoveredKey == Keys[marked_] ? MarkColour(marked_) : Qt::white);
  HoveredKey = key;
  Keyboard->FillKey(key, QColor(0, 255, 255));
  const int channel = AuditionChannel - '0';
  if (PendingNoteOff) Send(PendingNoteOff);
  const int note = WhiteKeyToNote(key);
  Send(SoundNoteOn(note, channel));
  Panel2->setText(NoteNameAndOctave(note));
  // The whole message is stored, channel included, so the release matches the note even if another
  // sound is chosen meanwhile. Zero can mean none because a real note-off has a nonzero status
  // byte.
  PendingNoteOff = SoundNoteOff(note, channel);
}

void TForm_Batuca_Pitch::LeaveKeyboard() {
  if (PendingNoteOff) Send(PendingNoteOff);
  PendingNoteOff = 0;
  if (HoveredKey) Keyboard->FillKey(HoveredKey, HoveredKey == Keys[marked_] ? MarkColour(marked_) : Qt::white);
  // Forgetting the key lets it sound again when the mouse comes back to it.
  HoveredKey = 0;
}

// Moves the marked sound to this key. Only `Keys` changes; the pitches in `Sounds` are written in
// `ApplyClick`.
void TForm_Batuca_Pitch::PressKey(int key) {
  if (key < 1 || key > 52) return;
  const int s = MarkedSound();
  Keyboard->FillKey(Keys[s], Qt::white);
  Keys[s] = key;
  marked_ = s;
  Keyboard->FillKey(key, MarkColour(s));
  ValuePanels[s]->setText(NoteNameAndOctave(WhiteKeyToNote(key)));
  ProgramChanges();
}

void TForm_Batuca_Pitch::ApplyClick() {
  Sounds.MetronomePitch = static_cast<uint8_t>(WhiteKeyToNote(Keys[0]));
  Sounds.PlayerPitch = static_cast<uint8_t>(WhiteKeyToNote(Keys[1]));
  Sounds.TrainerPitch = static_cast<uint8_t>(WhiteKeyToNote(Keys[2]));
  // Packs metronome, player, trainer from the high byte down. Keys 24, 25 and 26 are notes 60, 62
  // and 64 and give 0x3C3E40.
  SendWindowMessage(window_, MsgRhythmNotify, 33,
                    Sounds.MetronomePitch << 16 | Sounds.PlayerPitch << 8 | Sounds.TrainerPitch);
  SendWindowMessage(window_, MsgRhythmNotify, 41, CheckBoxAutosave->isChecked() ? 1 : 0);
  close();
}

MsgResult TForm_Batuca_Pitch::HandleMessage(uint32_t msg, WParam, LParam lParam) {
  // Any nonzero lParam ticks the box; other messages are ignored.
  if (msg == MsgAutoSaveState) CheckBoxAutosave->setChecked(lParam != 0);
  return 0;
}

bool TForm_Batuca_Pitch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease)
    for (int s = 0; s < 3; ++s)
      if (o == LabelPanels[s]) {
        (s == 0 ? RadioButtonMet : (s == 1 ? RadioButtonPla : RadioButtonTra))->setChecked(true);
        // `setChecked` does not emit `clicked`, so the channel and the marks have to be updated by
        // hand.
        RadioClick();
        return true;
      }
  return QWidget::eventFilter(o, e);
}

void TForm_Batuca_Pitch::closeEvent(QCloseEvent* e) {
  // The sounding note is released while the output still exists; clearing `PendingNoteOff` keeps a
  // later leave event from sending it again.
  if (PendingNoteOff) Send(PendingNoteOff);
  PendingNoteOff = 0;
  own_.reset();
  Midi = nullptr;
  QWidget::closeEvent(e);
}

}  // namespace vocaris
