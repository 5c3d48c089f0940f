/*
 * Runs the synchronisation test dialog, in which a metronome drives the flashing indicator and
 * sounds through the main window's MIDI output or through ASL. The constructor builds one radio
 * button and one ASL box per output, fills them from the main window's choice and connects the
 * signals last. Picking an output goes through the main window first, and the metronome then takes
 * over the resulting handle. Showing, hiding and activation start and stop the beat, except while
 * the help window is open. FormClose carries the ticked boxes back into the main window's choice.
 */
#include "soundtest/synchro_test.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "controls/panels.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "sound/midi_out.h"
#include "soundtest/init_midi_out.h"
#include "soundtest/metronome.h"
#include "soundtest/sonoprobe_messages.h"

namespace vocaris {

// Written by FormClose and read at the end of the constructor, so a new dialog takes up the ASL
// test where the last one left it.
bool TForm_synchrotest::AslTestKept = false;

namespace {

// Splits a "short|long" hint: the short part becomes the tooltip, the long part the status tip
// that event() shows at the bottom. Without a bar the status tip is empty.
void SetSyncHint(QWidget* w, uint32_t n) {
  const QString hint = LanguageMidiOut(n);
  const int bar = hint.indexOf(QLatin1Char('|'));
  w->setToolTip(ShortHint(hint));
  w->setStatusTip(bar < 0 ? QString() : hint.mid(bar + 1).trimmed());
}

// UTF-8 text with HTML tags, shown through setHtml. The English text below has the same sections,
// so a change here needs its counterpart there.
const char* const kSyncHelpFrench =
    "<h2>Synchronisation Audio</h2>"
    "<p>La lecture rythmique de <b>Pulsaro</b> demande que la sortie son reste synchrone avec le son du "
    "métronome, la frappe de la touche (clavier de l'ordinateur ou instrument MIDI) et le son de cette frappe.</p>"
    "<p>Une mauvaise synchronisation fait entendre chaque signe rythmique trop tard par rapport à l'horloge du "
    "programme, même lorsque l'on apprend à anticiper.</p>"
    "<h3>Causes</h3><ul>"
    "<li>L'ordinateur n'a pas de carte son dédiée : la carte intégrée synthétise le MIDI par logiciel, ce qui "
    "coûte du temps de calcul et ajoute de la latence, sans perte de qualité.</li>"
    "<li>Un synthétiseur logiciel est choisi alors que des sorties matérielles sans latence existent.</li></ul>"
    "<h3>Remèdes</h3><ul>"
    "<li>Installer une carte son matérielle.</li>"
    "<li>Brancher une carte son externe ou un instrument MIDI (piano numérique, synthétiseur, expandeur) en "
    "USB.</li>"
    "<li>Utiliser le système ASL, un son logiciel léger (très simple dans cette version) qui contourne le "
    "MIDI.</li></ul>"
    "<p>ASL ne concerne que la lecture rythmique et la lecture mélodique instrumentale ; il demande une sortie "
    "audio et il est choisi automatiquement pour les sorties dont la case est cochée dans le volet de "
    "droite.</p>";

const char* const kSyncHelpEnglish =
    "<h2>Audio synchronization</h2>"
    "<p>Rhythmic reading in <b>Pulsaro</b> needs the audio output to stay synchronous with the sound of the "
    "metronome, the key stroke (computer keyboard or MIDI instrument) and the sound of that stroke.</p>"
    "<p>Bad synchronization makes every rhythmic sign sound too late against the program's clock, even when "
    "you learn to anticipate.</p>"
    "<h3>Causes</h3><ul>"
    "<li>The computer has no dedicated sound card: the integrated card synthesizes MIDI in software, which costs "
    "processor time and adds latency, without lowering the quality.</li>"
    "<li>A software synthesizer is selected while hardware outputs without latency exist.</li></ul>"
    "<h3>Remedies</h3><ul>"
    "<li>Install a hardware sound card.</li>"
    "<li>Connect an external sound card or a MIDI instrument (digital piano, synthesizer, expander) by USB.</li>"
    "<li>Use the ASL system, a light software sound (very simple in this version) that bypasses MIDI.</li></ul>"
    "<p>ASL concerns only rhythmic reading and instrumental melodic reading; it needs an audio output and is "
    "selected automatically for the outputs whose boxes are ticked in the right-hand pane.</p>";

// Plain text, unlike the help pages above: the label shows the two line breaks as a blank line,
// which they would no longer be if tags made it rich text.
const char* const kNoAslFrench =
    "Le système ASL n'est pas disponible sur cet ordinateur : il lui faut une sortie audio, qui n'a pas été "
    "trouvée.\n\nUn ordinateur équipé d'une carte son matérielle a certainement une sortie MIDI qui convient : "
    "dans ce cas, ni ASL ni sortie audio supplémentaire ne sont nécessaires.";

const char* const kNoAslEnglish =
    "The ASL system is not available on this computer: it needs an audio output, and none was found.\n\n"
    "A computer with a hardware sound card certainly has a suitable MIDI output: in that case neither ASL nor "
    "another audio output is needed.";

// A gradient panel with a thin frame, its children kept clear of it.
void SyncFramePanel(TCustomPanel32* panel, QLayout* layout) {
  panel->SetBorder(2);
  panel->SetColorBorder(0x8A5A2A);  // steel blue (BGR)
  layout->setContentsMargins(14, 10, 14, 10);
}

}  // namespace

TForm_Help::TForm_Help(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form_Help"));
  InstallSonoprobeHelp(this);
  setWindowTitle(QStringLiteral("Synchronisation"));
  auto* root = new QVBoxLayout(this);
  RichEdit1 = new QTextBrowser(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->document()->setDocumentMargin(12);
  // The language is read once, here; a window already open keeps its text.
  RichEdit1->setHtml(QString::fromUtf8(MidiOutLanguage == 1 ? kSyncHelpEnglish : kSyncHelpFrench));
  root->addWidget(RichEdit1);
  resize(560, 480);
}

TForm_synchrotest::TForm_synchrotest(TForm_InitMidiOut* main)
    : QDialog(main, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), main_(main) {
  setObjectName(QStringLiteral("Form_synchrotest"));
  InstallSonoprobeHelp(this);
  resize(580, 420);
  setMinimumSize(580, 420);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(9, 9, 9, 0);

  auto* top = new QHBoxLayout;
  Indicator = new TMetroGraph(this);
  Indicator->setObjectName(QStringLiteral("Indicator"));
  top->addWidget(Indicator, 0, Qt::AlignTop);
  Panel2 = new TCustomPanel32(this);
  Panel2->SetGradientColors(0xF0E0D0, 0xFFFFFF, false, false, false);
  auto* explain = new QVBoxLayout(Panel2);
  SyncFramePanel(Panel2, explain);
  Label1 = new QLabel(Panel2);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  explain->addWidget(Label1);
  top->addWidget(Panel2, 1);
  root->addLayout(top);

  Panel1 = new TCustomPanel32(this);
  Panel1->SetGradientColors(clGray, clWhite, false, false, false);
  auto* aslTest = new QHBoxLayout(Panel1);
  SyncFramePanel(Panel1, aslTest);
  CheckBox1 = new QCheckBox(Panel1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  aslTest->addWidget(CheckBox1);
  root->addWidget(Panel1);

  auto* lists = new QHBoxLayout;
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* outputs = new QVBoxLayout(RadioGroup1);
  // The button ids are the output indices, so checkedId() can be compared with a device index
  // directly. It is -1 when nothing is checked, which matches no output.
  outputButtons = new QButtonGroup(this);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* boxes = new QVBoxLayout(GroupBox1);
  const int count = main_->OutputCount();
  for (int i = 0; i < count; ++i) {
    auto* item = new QRadioButton(ShownOutputName(i, main_->MidiOut()->Devices[i].Name), RadioGroup1);
    item->setObjectName(QStringLiteral("Output%1").arg(i));
    outputButtons->addButton(item, i);
    outputs->addWidget(item);
    // OutputItems and AslBoxes grow in step, one entry each per pass, so position i in both lists
    // is output i.
    OutputItems << item;
    boxes->addWidget(CreateOutputCheckBox(i, ShownOutputName(i, main_->MidiOut()->Devices[i].Name)));
  }
  outputs->addStretch();
  boxes->addStretch();
  lists->addWidget(RadioGroup1, 1);
  lists->addWidget(GroupBox1, 1);
  Memo1 = new QLabel(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setWordWrap(true);
  Memo1->setFrameShape(QFrame::StyledPanel);
  Memo1->setAutoFillBackground(true);
  Memo1->setMargin(10);
  Memo1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Memo1->hide();
  // Memo1 shares the right-hand place with GroupBox1. Only one of them is shown, depending on
  // whether ASL can be used.
  lists->addWidget(Memo1, 1);
  root->addLayout(lists, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Button2 = new QPushButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  for (QPushButton* b : {Button2, Button1}) {
    b->setMinimumWidth(110);
    buttons->addWidget(b);
  }
  root->addLayout(buttons);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  // The long hints run over two lines rather than past the window's edge.
  StatusText = new QLabel(StatusBar1);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  StatusText->setWordWrap(true);
  StatusText->setMinimumHeight(2 * StatusText->fontMetrics().lineSpacing());
  StatusBar1->addWidget(StatusText, 1);
  root->addWidget(StatusBar1);

  // The indicator must exist by now, since the metronome is built on its handle.
  metronome_ = std::make_unique<TMetroNin>(Indicator->Handle);
  // Handle 0 stands for no open output.
  metronome_->SetMidiHandle(main_->MidiOut()->IsOpen ? main_->MidiOut()->Handle : 0);
  // button() gives null for an index without a button, as when the list is empty; then nothing is
  // checked.
  if (QAbstractButton* chosen = outputButtons->button(main_->Choice().Chosen)) chosen->setChecked(true);
  // Bit i belongs to box i: a value of 5 (binary 101) ticks boxes 0 and 2 and leaves box 1 empty.
  for (int i = 0; i < AslBoxes.size(); ++i) AslBoxes[i]->setChecked((main_->Choice().Asl >> i) & 1);

  setWindowTitle(LanguageMidiOut(137));
  GroupBox1->setTitle(LanguageMidiOut(138));
  SetSyncHint(GroupBox1, 142);
  SetSyncHint(RadioGroup1, 143);
  Label1->setText(Lines(LanguageMidiOut(145)));
  RadioGroup1->setTitle(LanguageMidiOut(139) + LanguageMidiOut(140));
  CheckBox1->setText(LanguageMidiOut(156));
  SetSyncHint(CheckBox1, 146);
  // The labels of the two buttons come from the training program's table, their hints from this
  // program's own. SetSonoprobeLanguage keeps both in the same language.
  Button1->setText(GetMessageText(557));
  SetSyncHint(Button1, 147);
  Button2->setText(GetMessageText(401));
  SetSyncHint(Button2, 148);

  // The ASL sound is prepared only if the main window has direct sound. When either is lacking,
  // the boxes are hidden but keep the ticks set above, so FormClose still returns the stored bits
  // unchanged.
  if (main_->DirectSound() && metronome_->PrepareAslSound()) {
    CheckBox1->setEnabled(true);
  } else {
    CheckBox1->setEnabled(false);
    Memo1->setText(QString::fromUtf8(MidiOutLanguage == 1 ? kNoAslEnglish : kNoAslFrench));
    Memo1->show();
    GroupBox1->hide();
  }
  // Needs the checked button set above, because an entry's text depends on whether it is selected.
  for (int i = 0; i < count; ++i) ShowOutputItem(i);

  connect(outputButtons, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { CheckBox1Click(on); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Must follow the connections: setChecked emits toggled, and it is CheckBox1Click that switches
  // the metronome to ASL. Done earlier, the box would be ticked while the beat still used MIDI.
  if (CheckBox1->isEnabled() && AslTestKept) CheckBox1->setChecked(true);
}

// Stops the beat while the indicator still exists: the metronome, a member, is destroyed before
// the base class deletes the child widgets. The destructor is defined here because unique_ptr
// needs the complete TMetroNin.
TForm_synchrotest::~TForm_synchrotest() { metronome_->Stop(); }

QCheckBox* TForm_synchrotest::CreateOutputCheckBox(int index, const QString& name) {
  auto* box = new QCheckBox(name, GroupBox1);
  box->setObjectName(QStringLiteral("Asl%1").arg(index));
  SetSyncHint(box, 144);
  AslBoxes << box;
  return box;
}

// A selected output that is not the open one shows text 149 in place of its name. If output 2 is
// checked but could not be opened, entry 2 shows that text and the others their names.
void TForm_synchrotest::ShowOutputItem(int index) {
  TMidiOut* out = main_->MidiOut();
  const bool open = out->IsOpen && out->CurrentDevice == index;
  const bool selected = outputButtons->checkedId() == index;
  OutputItems[index]->setText(selected && !open ? LanguageMidiOut(149) : ShownOutputName(index, out->Devices[index].Name));
}

// A child's status tip climbs through its parents to this dialog, and returning true ends its way
// here. When the pointer leaves the child, Qt sends an empty tip, which clears the line.
bool TForm_synchrotest::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    StatusText->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QDialog::event(event);
}

void TForm_synchrotest::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TForm_synchrotest::hideEvent(QHideEvent* event) {
  FormDeactivate();
  QDialog::hideEvent(event);
}

// The beat runs only while this window is the active one. Changes during the help window are left
// to Button2Click, and those of a hidden dialog are ignored. Showing the dialog and its activation
// can call Start twice in a row.
void TForm_synchrotest::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || helpOpen_ || !isVisible()) return;
  if (isActiveWindow()) FormActivate();
  else FormDeactivate();
}

void TForm_synchrotest::FormActivate() { metronome_->Start(); }

void TForm_synchrotest::FormDeactivate() { metronome_->Stop(); }

// Starts from the present bits and changes only those that have a box, so bits of outputs not
// listed survive. With three outputs, a value of 5 and only boxes 1 and 2 ticked, bit 0 is cleared
// (4), bit 1 set (6) and bit 2 stays, giving 6.
void TForm_synchrotest::FormClose() {
  int32_t bits = main_->Choice().Asl;
  for (int i = 0; i < AslBoxes.size() && i < 32; ++i) {
    if (AslBoxes[i]->isChecked()) bits |= int32_t(1u << i);
    else bits &= ~int32_t(1u << i);
  }
  main_->Choice().Asl = bits;
  AslTestKept = CheckBox1->isChecked();
  metronome_->Stop();
}

void TForm_synchrotest::RadioGroup1Click(int index) {
  // The main window selects the same output; the metronome follows it.
  main_->RadioGroup1Click(index);
  // Checking the button from code does not emit clicked, so this only brings the main window's
  // display into line.
  if (QAbstractButton* item = main_->outputButtons->button(index)) item->setChecked(true);
  TMidiOut* out = main_->MidiOut();
  // Read after the main window has switched, since the handle may have changed or the output may
  // have failed to open.
  metronome_->SetMidiHandle(out->IsOpen ? out->Handle : 0);
  // All entries are renewed: the one just left must get its name back as well.
  for (int i = 0; i < OutputItems.size(); ++i) ShowOutputItem(i);
}

// Runs on every change of the box, also when the constructor ticks it. The output list is disabled
// during ASL, which bypasses MIDI, and its title ends with text 141 instead of 140. Switching off
// also returns the metronome to the MIDI sound.
void TForm_synchrotest::CheckBox1Click(bool checked) {
  metronome_->SetAsl(checked);
  RadioGroup1->setEnabled(!checked);
  RadioGroup1->setTitle(LanguageMidiOut(139) + LanguageMidiOut(checked ? 141 : 140));
  if (checked) {
    Panel1->SetGradientColors(clWhite, clGray, true, true, false);
  } else {
    metronome_->UseMidiSound();
    Panel1->SetGradientColors(clGray, clWhite, true, true, false);
  }
}

// reject() hides the dialog, and hideEvent then stops the beat. The boxes are not read here; that
// is the work of FormClose.
void TForm_synchrotest::Button1Click() { reject(); }

// Silences the beat while the help is read. The flag is set before the help opens, so that the
// activation changes it causes do not reach the metronome through changeEvent. The inner block
// destroys the help window before the flag is cleared and the beat starts again.
void TForm_synchrotest::Button2Click() {
  helpOpen_ = true;
  metronome_->Stop();
  {
    TForm_Help help(this);
    ExecDialog(help);
  }
  helpOpen_ = false;
  metronome_->Start();
}

}  // namespace vocaris
