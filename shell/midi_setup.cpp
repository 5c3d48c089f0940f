/*
 * Runs a small modeless window that sets MIDI volume and instrument and plays a looping test
 * phrase. The instrument menu feeds ChooseInstrument, which sends the program to the output,
 * reports it to the owner window and moves the exercise engine's note range to fit the instrument.
 * Volume goes to the engine's output, while program changes and test notes go to MidiOut, which
 * the window creates itself if none was given. The test phrase runs from a timer through the
 * shared MidiSetupDialog and TestNote, so it must be stopped before the output is deleted. Closing
 * does this first, then sends the result to the owner.
 */
#include "shell/midi_setup.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <atomic>

#include "foundation/help_loader.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"

namespace vocaris {

TForm_Midi_SetUp* MidiSetupDialog = nullptr;
uint8_t TestNote = 0;
// First note of the phrase, used by a tick that finds no note sounding; 60 is middle C.
uint8_t NextTestNote = 60;

namespace {

// Timer id and a running flag. StopTestPhrase swaps the flag to false, so a second stop, for
// instance from the destructor after closeEvent, does not kill the timer again.
std::atomic<TimerId> testTimer{0};
std::atomic<bool> testTimerRuns{false};

// One submenu: name becomes the menu's object name, and the two lists hold its eight captions. The
// English caption also names the menu item when French is shown. Order matters, because the
// position of a caption gives its program number.
struct TInstrumentGroup {
  const char* name;
  const char* french[8];
  const char* english[8];
};

// Kept exactly as the captions were always shown, misspellings included.
constexpr TInstrumentGroup kGroups[16] = {
    {"gPiano", {"Piano1", "Piano2", "Piano3", "Honky-Tonk", "Electric Piano1", "Electric piano2", "Harpsichord", "Claves"},
     {"Acoustic_Grand_Piano", "Bright_Acoustic_Piano", "Electric_Grand_Piano", "Honkytonk_Piano", "Rhodes_Piano",
      "Chorus_Piano", "Harpsichord", "Clavinet"}},
    {"gPercuChr", {"Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular-Bell", "Santur"},
     {"Celesta", "Glockenspiel", "Music_Box", "Vibraphone", "Marimba", "Xylophone", "Tubulars_bells", "Dulcimer"}},
    {"gOrgues", {"Organ1", "Organ2", "Organ3", "Church Org1", "Reed Organ", "Accordion", "Harmonica", "Bandoneon"},
     {"Hammond_Organ", "Percuss_Organ", "Rock_Organ", "Church_Organ", "Reed_Organ", "Accordion", "Harmonica",
      "Tango_Accordion"}},
    {"gGuitares", {"Nylon-Str Gt", "Steel-Str Gt", "Jazz Gt", "Clean Gt", "Muted Gt", "Overdrive Gt", "Distorsion Gt",
                   "Gt Harmonica"},
     {"Acoustic_Guitar_1", "Acoustic_Guitar_2", "Electric_Guitar_1", "Electric_Guitar_2", "Electric_Guitar_3",
      "Overdriven_Guitar", "Distorsion_Guitar", "Guitar_Harmonics"}},
    {"gBasses", {"Acoustic Bs", "Fingered Bs", "Picked Bs", "Fretless Bs", "Slap Bs1", "Slap Bs2", "Synth bass1",
                 "Synth bass2"},
     {"Acoustic_bass", "Electric_Bass_1", "Electric_Bass_2", "Fretless_Bass", "Slap_Bass_1", "Slap_Bass_2",
      "Synth_Bass_1", "Synth_Bass_2"}},
    {"gCordes", {"Violin", "Viola", "Cello", "Contrabass", "Tremolo Str", "Pizzicato Str", "Harp", "Timpani"},
     {"Violin", "Viola", "Cello", "Contra_Bass", "Tremomlo_Strings", "Pizzicato_Strings", "Orchestral_Harp", "Timpani"}},
    {"gEnsembles", {"Strings", "Slow", "Syn.Strings1", "Syn.Strings2", "Choir Aahs", "Voice Ohhs", "Syn Vox",
                    "Orchestra Hit"},
     {"String_Ensemble_1", "String_Ensemble_2", "Synth_String_1", "Synth_String_2", "Choir_Aahs", "Voice_Oohs",
      "Synth_Voice", "Orchestra_Hit"}},
    {"gCuivres", {"Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass", "Synth Brass 1",
                  "Synth Brass 2"},
     {"Trumpet", "Trombone", "Tuba", "Muted_Trumpet", "French_Horn", "Brass_Section", "Synth_Brass_1", "Synth_Brass_2"}},
    {"gAnches", {"Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet"},
     {"Soprano_Sax", "Alto_Sax", "Tenor_Sax", "Baritone_Sax", "Oboe", "English_Horn", "Bassoon", "Clarinet"}},
    {"gFlutes", {"Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina"},
     {"Piccolo", "Flute", "Recorder", "Pan_Flute", "Bottle_Blow", "Shaku", "Whistle", "Ocarina"}},
    {"gSyntheLead", {"Square Wave", "Saw Wave", "Syn. Calliope", "Chiffer Lead", "Charang", "Solo Vox", "5th Saw Wave",
                     "Bass  && Lead"},
     {"Lead_1", "Lead_2", "Lead_3", "Lead_4", "Lead_5", "Lead_6", "Lead_7", "Lead_8"}},
    {"gSynthePad", {"Fantasia", "Warm Pad", "Polysynth", "Space Voice", "Bowed Glass", "Metal Pad", "Halo Pad",
                    "Sweep Pad"},
     {"Pad_1", "Pad_2", "Pad_3", "Pad_4", "Pad_5", "Pad_6", "Pad_7", "Pad_8"}},
    {"gSyntheEffet", {"Ice Rain", "Soundtrack", "Crystal", "Athmosphere", "Brightness", "Goblin", "Echo Drops",
                      "Star Theme"},
     {"FX_1", "FX_2", "FX_3", "FX_4", "FX_5", "FX_6", "FX_7", "FX_8"}},
    {"gEthnicDiv", {"Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag Pipe", "Kokyu", "Shanai"},
     {"Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai"}},
    {"gPercussion", {"Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko", "Melo Tom", "Synth Drum",
                     "Reverse Cym."},
     {"Tinkle_Bell", "Agogo", "Steel_Drums", "Wood_block", "Taiko_Drum", "Melodic_Tom", "Synth_Drum", "Reverse_Cymbal"}},
    {"gEffets", {"Gt. Fret Noise", "Fl. Keyclick", "Seashore", "Bird", "Telephone", "Helicopter", "Applause", "Gun Shot"},
     {"Guitar_Fret_Noise", "Breath_Noise", "Seashore", "Bird_Tweet", "Telephone_Ring", "Helicopter", "Applause",
      "Gunshot"}},
};

// Playable notes, low to high, as MIDI note numbers for a run of programs.
struct TRange {
  uint8_t first, low, high;  // from program `first` up to the next entry
};
// Must stay sorted by first and begin with program 0: InstrumentRange keeps the last entry that
// does not exceed the program. Program 5 has no row and so takes row 4, 28 to 103; programs from
// 96 up share the last row.
constexpr TRange kRanges[] = {
    {0, 21, 108},  {4, 28, 103},  {6, 41, 89},   {7, 36, 96},   {8, 60, 108},  {9, 28, 108},  {10, 60, 84},
    {11, 53, 89},  {12, 48, 84},  {13, 65, 96},  {14, 60, 77},  {15, 60, 84},  {16, 36, 96},  {19, 21, 108},
    {20, 36, 96},  {21, 53, 89},  {22, 60, 84},  {23, 53, 89},  {24, 40, 84},  {26, 55, 88},  {27, 40, 86},
    {32, 28, 55},  {40, 55, 96},  {41, 48, 84},  {42, 36, 72},  {43, 28, 55},  {44, 23, 103}, {47, 36, 57},
    {48, 36, 96},  {52, 48, 79},  {54, 48, 84},  {55, 48, 72},  {56, 58, 94},  {57, 34, 75},
    {58, 58, 55},  // the lowest above the highest, as it always was
    {59, 58, 82},  {60, 41, 77},  {61, 36, 96},  {64, 54, 87},  {65, 49, 80},  {66, 42, 75},  {67, 37, 68},
    {68, 58, 91},  {69, 52, 81},  {70, 34, 72},  {71, 50, 91},  {72, 74, 108}, {73, 60, 96},  {77, 55, 84},
    {78, 60, 96},  {79, 60, 84},  {80, 21, 108}, {82, 48, 96},  {85, 48, 84},  {86, 36, 96},  {87, 21, 108},
    {88, 36, 96},  {91, 48, 84},  {92, 48, 96},  {93, 21, 108}, {94, 36, 96},  {96, 21, 108},
};

// A null output drops the message, so callers need no check of their own after closeEvent has
// cleared MidiOut.
void SendShort(TMidiOut* out, uint32_t message) {
  if (out) MidiOutShortMsg(out->Handle, message);
}

}  // namespace

std::array<QMenu*, 16> BuildInstrumentSubmenus(std::function<void(QAction*)> onClick, QMenu* popup) {
  std::array<QMenu*, 16> menus{};
  // Language 1 selects the English captions; every other value shows the French ones.
  const bool english = InterfaceLanguage == 1;
  for (int g = 0; g < 16; ++g) {
    // The submenu titles are sixteen consecutive messages, 884 to 899, in the same order as
    // kGroups.
    QMenu* sub = popup->addMenu(GetMessageText(884 + g));
    sub->setObjectName(QString::fromLatin1(kGroups[g].name));
    for (int i = 0; i < 8; ++i) {
      const QString caption = QString::fromLatin1(english ? kGroups[g].english[i] : kGroups[g].french[i]);
      QAction* item = sub->addAction(caption);
      // The object name stays English in both languages, so an item can be found by the same name
      // whatever its caption says.
      item->setObjectName(QString::fromLatin1(kGroups[g].english[i]));
      item->setCheckable(false);
      item->setEnabled(true);
      // Zero-based program number: Violin is group 5, item 0, which gives 40. ChooseInstrument
      // reads it back from here.
      item->setData(g * 8 + i);
      // Each connection holds its own copy of onClick, and with popup as the context it ends when
      // popup is destroyed.
      QObject::connect(item, &QAction::triggered, popup, [onClick, item] { onClick(item); });
    }
    menus[g] = sub;
  }
  return menus;
}

// Builds the controls by hand, then announces the window to its owner. MidiOut and Engine are
// borrowed pointers, unless no output was passed: then a new one is made and OwnsMidiOut records
// that this window must delete it.
TForm_Midi_SetUp::TForm_Midi_SetUp(QWidget* ownerForm, uint16_t program, TMidiOut* midiOut, WindowHandle owner,
                                   TMidiSetupEngine* engine)
    : QDialog(ownerForm, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint),
      Program(program),
      MidiOut(midiOut),
      Engine(engine),
      owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  if (!MidiOut) {
    MidiOut = new TMidiOut();
    OwnsMidiOut = true;
  }
  setFixedSize(300, 230);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(12);
  setFont(f);

  Label_Volume = new QLabel(this);
  Label_Volume->setGeometry(12, 8, 80, 18);
  Label_Volume->setAlignment(Qt::AlignHCenter);
  TrackBar_Volume = new QSlider(Qt::Vertical, this);
  TrackBar_Volume->setGeometry(32, 30, 40, 150);
  TrackBar_Volume->setRange(0, 65535);
  TrackBar_Volume->setSingleStep(600);
  TrackBar_Volume->setPageStep(4000);
  TrackBar_Volume->setTickInterval(6500);
  TrackBar_Volume->setTickPosition(QSlider::TicksBothSides);
  // Top of the bar is loud, as the position counts down from full volume.
  TrackBar_Volume->setInvertedAppearance(true);
  Panel_NotVol = new QWidget(this);
  Panel_NotVol->setGeometry(8, 30, 96, 150);
  Label_NotVol = new QLabel(Panel_NotVol);
  Label_NotVol->setGeometry(0, 0, 96, 150);
  Label_NotVol->setWordWrap(true);
  Panel_NotVol->hide();

  Label_Instrument = new QLabel(this);
  Label_Instrument->setGeometry(116, 8, 176, 18);
  Edit_Instrument = new QLineEdit(this);
  Edit_Instrument->setGeometry(116, 30, 176, 24);
  Edit_Instrument->setReadOnly(true);
  // QLineEdit has no clicked signal, so eventFilter watches for the mouse release that opens the
  // menu.
  Edit_Instrument->installEventFilter(this);
  Label_Clicquez = new QLabel(this);
  Label_Clicquez->setGeometry(116, 60, 176, 48);
  Label_Clicquez->setWordWrap(true);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(116, 120, 176, 20);
  Button1 = new QPushButton(this);
  Button1->setGeometry(116, 190, 90, 26);
  // Keeps the Enter key from pressing this button, which would close the window as cancelled.
  Button1->setAutoDefault(false);
  PopupMenuInstrument = new QMenu(this);

  // valueChanged also fires when code moves the slider, which is why FormActivate blocks signals
  // around setValue.
  connect(TrackBar_Volume, &QSlider::valueChanged, this, [this] { TrackBar_VolumeChange(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
  Relabel();
  TestNote = 0;
  NextTestNote = 60;
  InstrumentName = QStringLiteral("Piano1");
  // Handle is stored inside the call, so the owner receives a handle that is already registered.
  // This happens before the instrument menu is filled.
  SendWindowMessage(owner_, MsgDialogShown, WParam(Handle = RegisterWindow(this)), 0);
  Cancelled = false;
  BuildInstrumentMenu();
}

TForm_Midi_SetUp::~TForm_Midi_SetUp() {
  // The phrase stops before the output goes, since stopping sends a note-off through MidiOut.
  // After a normal close the output is already deleted and OwnsMidiOut is false, so nothing is
  // freed twice.
  StopTestPhrase();
  if (OwnsMidiOut) delete MidiOut;
  // Cleared only if it still points here, so that a newer window's pointer survives.
  if (MidiSetupDialog == this) MidiSetupDialog = nullptr;
}

void TForm_Midi_SetUp::Relabel() {
  setWindowTitle(GetMessageText(198));
  CheckBox1->setText(GetMessageText(492));
  Label_Volume->setText(GetMessageText(199));
  Label_Instrument->setText(GetMessageText(201));
  // The message marks its line breaks with carriage returns; the label breaks lines at newlines.
  Label_Clicquez->setText(GetMessageText(206).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Button1->setText(GetMessageText(263));
  Label_NotVol->setText(GetMessageText(200));
}

void TForm_Midi_SetUp::BuildInstrumentMenu() {
  // Without this, a language change would add a second set of submenus below the first.
  PopupMenuInstrument->clear();
  BuildInstrumentSubmenus([this](QAction* item) { ChooseInstrument(item); }, PopupMenuInstrument);
}

// 0xC2 is a program change on the third MIDI channel, the one the test notes use. Status sits in
// the low byte and the program above it: program 40 (0x28) gives 0x28C2.
void TForm_Midi_SetUp::SendProgramChange() { SendShort(MidiOut, (uint32_t(Program) << 8) | 0xC2); }

// Runs at each activation, not just the first, so the name, the volume and the instrument on the
// output are refreshed whenever the user returns to the window.
void TForm_Midi_SetUp::FormActivate() {
  SendWindowMessage(owner_, MsgExerciseTakeOver, 0, 0);
  // The name lookup takes programs counted from 1, whereas Program counts from 0.
  GeneralMidiProgramName(Program + 1, InstrumentName);
  Edit_Instrument->setText(InstrumentName);
  TMidiOut* engineOut = Engine ? Engine->MidiOut() : nullptr;
  if (engineOut && engineOut->VolumeSupported) {
    TrackBar_Volume->setEnabled(true);
    TrackBar_Volume->show();
    Panel_NotVol->hide();
    const QSignalBlocker quiet(TrackBar_Volume);  // showing the volume must not set it
    // The slider runs opposite to the volume: a volume of 50000 puts it at 15535, and
    // TrackBar_VolumeChange turns that back into 50000.
    TrackBar_Volume->setValue(65535 - engineOut->RightVolume);
  } else {
    TrackBar_Volume->setEnabled(false);
    TrackBar_Volume->hide();
    Panel_NotVol->show();
  }
  SendProgramChange();
}

void TForm_Midi_SetUp::TrackBar_VolumeChange() {
  if (TMidiOut* out = Engine ? Engine->MidiOut() : nullptr) out->SetVolume(uint16_t(65535 - TrackBar_Volume->value()));
}

void TForm_Midi_SetUp::Edit_InstrumentClick() {
  // Two edit heights below its top edge: the edit starts at 30 and is 24 high, so the menu opens
  // at 78 in window coordinates.
  const QPoint at = Edit_Instrument->geometry().topLeft() + QPoint(0, Edit_Instrument->height() * 2);
  PopupMenuInstrument->popup(mapToGlobal(at));
}

// Takes the last table row whose first is not above the program. Program 46 stops at row 44 and
// gets 23 to 103. Program 58 gets a low of 58 above a high of 55, so callers must not assume that
// low is below high.
void TForm_Midi_SetUp::InstrumentRange(int program) {
  const TRange* r = kRanges;
  for (const TRange& e : kRanges)
    if (e.first <= program) r = &e;
  InstrumentLow = r->low;
  InstrumentHigh = r->high;
}

// Switches the instrument at once, asks for confirmation from program 96 up, and after that
// reports the choice and fits the engine's range. A refusal puts back the old program, its sound
// and its name, and leaves the owner and the engine untouched.
void TForm_Midi_SetUp::ChooseInstrument(QAction* item) {
  const uint16_t old = Program;
  Program = uint16_t(item->data().toInt());
  Edit_Instrument->setText(item->text());
  // Sent before the question, so a running test phrase already plays the new instrument while the
  // user decides.
  SendProgramChange();
  bool keep = true;
  if (Program >= 96) {
    asking_ = true;  // the question box takes the focus; the window must stay
    keep = MessageDlg(GetMessageText(202), DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
    asking_ = false;
  }
  if (!keep) {
    Program = old;
    SendProgramChange();
    GeneralMidiProgramName(Program + 1, InstrumentName);
    Edit_Instrument->setText(InstrumentName);
    return;
  }
  InstrumentName = item->text();
  // Reloads the instrument's own range, because the end of this method overwrites both fields with
  // the engine's.
  InstrumentRange(Program);
  SendWindowMessage(owner_, MsgInstrumentChosen, Program, 0);
  if (!Engine) return;
  const int engineLow = Engine->LowNote(), engineHigh = Engine->HighNote();
  const int distance = engineHigh - engineLow;
  // Starts from the notes common to the exercise and the instrument. If there are at least two,
  // that overlap becomes the new range.
  int low = std::max<int>(engineLow, InstrumentLow);
  int high = std::min<int>(engineHigh, InstrumentHigh);
  // With no overlap, the range keeps its width and moves to the nearer end of the instrument. An
  // exercise of 60 to 72 on program 32 (28 to 55) gives low 60 and high 55, so low becomes 55 - 12
  // and the result is 43 to 55. On program 72 (74 to 108) it becomes 74 to 86.
  if (high <= low) {
    if (low == InstrumentLow)
      high = low + distance;
    else if (high == InstrumentHigh)
      low = high - distance;
    // 21 and 108 are the lowest and highest keys of an 88-key piano.
    low = std::max(low, 21);
    high = std::min(high, 108);
  }
  Engine->SetLowNote(uint8_t(low));
  Engine->SetHighNote(uint8_t(high));
  Engine->SetStartNote(uint8_t(high));
  // Read back from the engine, so the fields hold the range it now reports rather than the values
  // asked for.
  InstrumentLow = Engine->LowNote();
  InstrumentHigh = Engine->HighNote();
}

// Ends the sounding note and starts the next in the cycle 60, 62, 64, 65, 67, then 60 again.
// TestNote 0 means silence: that tick sends no note-off and begins with NextTestNote.
void TestPhraseTimerProc() {
  TForm_Midi_SetUp* dialog = MidiSetupDialog;
  if (!dialog) return;
  uint8_t next = NextTestNote;
  if (TestNote != 0) {
    // Note-off on the third channel: velocity in the third byte, note in the second, status 0x82
    // in the lowest. Note 60 gives 0x403C82.
    SendShort(dialog->MidiOut, (0x40u << 16) | (uint32_t(TestNote) << 8) | 0x82);
    switch (TestNote) {
      case 60: next = 62; break;
      case 62: next = 64; break;
      case 64: next = 65; break;
      case 65: next = 67; break;
      default: next = 60; break;
    }
  }
  SendShort(dialog->MidiOut, (0x7Fu << 16) | (uint32_t(next) << 8) | 0x92);
  TestNote = next;
}

void TForm_Midi_SetUp::StartTestPhrase() {
  // A repeating half-second tick, so one round of five notes lasts 2.5 seconds. An id of 0 means
  // that no timer was started, and the flag then stays false.
  const TimerId id = TimeSetEvent(500, true, [] { TestPhraseTimerProc(); });
  testTimer = id;
  testTimerRuns = id != 0;
}

// The timer goes first, so that no later tick starts a note after the note-off. Resetting TestNote
// makes a repeated call silent and lets the next phrase begin at NextTestNote.
void TForm_Midi_SetUp::StopTestPhrase() {
  if (testTimerRuns.exchange(false)) TimeKillEvent(testTimer);
  if (TestNote != 0) SendShort(MidiOut, (0x40u << 16) | (uint32_t(TestNote) << 8) | 0x82);
  TestNote = 0;
}

void TForm_Midi_SetUp::CheckBox1Click() {
  if (CheckBox1->isChecked())
    StartTestPhrase();
  else
    StopTestPhrase();
}

void TForm_Midi_SetUp::Button1Click() {
  // Must be set before close(), because closeEvent reads it to decide what the owner is told.
  Cancelled = true;
  close();
}

bool TForm_Midi_SetUp::event(QEvent* e) {
  // Losing the focus counts as accepting: Cancelled stays false, so closeEvent reports the current
  // program.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  // It closes when it loses the focus, but not to its own menu.
  if (e->type() == QEvent::WindowDeactivate && isVisible() && !PopupMenuInstrument->isVisible() && !asking_ &&
      !closed_)
    close();
  return QDialog::event(e);
}

void TForm_Midi_SetUp::FormHelp() { ShowPopupHelp(kHelpContext); }

void TForm_Midi_SetUp::changeEvent(QEvent* e) {
  // Relabel covers the fixed texts; the menu captions are chosen while the menu is built, so it
  // has to be rebuilt.
  if (e->type() == QEvent::LanguageChange) {
    Relabel();
    BuildInstrumentMenu();
  }
  QDialog::changeEvent(e);
}

void TForm_Midi_SetUp::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) return FormHelp();
  QDialog::keyPressEvent(e);
}

// The release opens the menu and is still passed on, so the edit handles it as usual.
bool TForm_Midi_SetUp::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Edit_Instrument && e->type() == QEvent::MouseButtonRelease) Edit_InstrumentClick();
  return QDialog::eventFilter(watched, e);
}

// The body runs once. closed_ is set first, so a deactivation caused by closing does not call
// close() again. The phrase is stopped while the output still exists, and the owner gets the
// program before the closing message.
void TForm_Midi_SetUp::closeEvent(QCloseEvent* e) {
  if (closed_) return QDialog::closeEvent(e);
  closed_ = true;
  StopTestPhrase();
  if (OwnsMidiOut) {
    delete MidiOut;
    MidiOut = nullptr;
    OwnsMidiOut = false;
  }
  // A choice made earlier was already reported by ChooseInstrument; cancelling holds back just
  // this final repeat.
  if (!Cancelled) SendWindowMessage(owner_, MsgInstrumentChosen, Program, 0);
  // The last value tells the owner how the window ended: 5 for the button, 0 otherwise.
  SendWindowMessage(owner_, MsgSetupClosed, Program, Cancelled ? 5 : 0);
  QDialog::closeEvent(e);
}

}  // namespace vocaris
