/*
 * Lets the user pick a MIDI output by ear and save it for other programs. Choosing an output runs
 * SelectOutput, which opens the device, records it in choice_, gives its handle to tune_ and has
 * ShowOutputState set the buttons to match. Without a sound card output 0 counts as silent, so it
 * gets no tune and is not offered for saving. RefreshCaptions rewrites the texts in the current
 * language and then reapplies the output's state. Activation broadcasts 1, and closing passes
 * through reject, which offers an unsaved choice for saving and broadcasts 0.
 */
#include "soundtest/init_midi_out.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/panels.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/local_channel.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "soundtest/instrument_test.h"
#include "soundtest/no_sound.h"
#include "soundtest/sonoprobe_messages.h"
#include "soundtest/synchro_test.h"

namespace vocaris {

namespace {

QString SonoM(uint32_t n) { return LanguageMidiOut(n); }

// One text carries both hints, split at the first bar: what follows it becomes the status tip, and
// a text without a bar clears the status tip, so none is left over from another language.
void SonoSetHint(QWidget* w, uint32_t n) {
  const QString hint = LanguageMidiOut(n);
  const int bar = hint.indexOf(QLatin1Char('|'));
  w->setToolTip(ShortHint(hint));
  w->setStatusTip(bar < 0 ? QString() : hint.mid(bar + 1).trimmed());
}

// Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a scope
// keeps it balanced on an early return too, as in FormCreate when there is no device.
class TWaitCursorSono {
public:
  TWaitCursorSono() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursorSono() { QApplication::restoreOverrideCursor(); }
};

// A gradient panel with a thin frame, its children kept clear of it.
void SonoFramePanel(TCustomPanel32* panel, QLayout* layout) {
  panel->SetBorder(2);
  panel->SetColorBorder(0x8A5A2A);  // steel blue (BGR)
  layout->setContentsMargins(14, 10, 14, 10);
}

}  // namespace

// ---------------------------------------------------------------- target dialog

TForm_dialog::TForm_dialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Form_dialog"));
  InstallSonoprobeHelp(this);
  setWindowTitle(GetMessageText(1116));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 14, 16, 14);
  root->setSpacing(12);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  root->addWidget(Label1);
  GroupBox1 = new QGroupBox(GetMessageText(1117), this);
  auto* boxes = new QVBoxLayout(GroupBox1);
  CheckBoxDemo = new QCheckBox(GetMessageText(1118), GroupBox1);
  CheckBoxFull = new QCheckBox(GetMessageText(1119), GroupBox1);
  CheckBoxLectivo = new QCheckBox(SonoM(159), GroupBox1);
  for (QCheckBox* box : {CheckBoxDemo, CheckBoxFull, CheckBoxLectivo}) boxes->addWidget(box);
  root->addWidget(GroupBox1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonYes = new QPushButton(GetMessageText(306), this);
  ButtonIgnore = new QPushButton(SonoM(153), this);
  for (QPushButton* b : {ButtonYes, ButtonIgnore}) {
    b->setMinimumWidth(110);
    buttons->addWidget(b);
  }
  root->addLayout(buttons);
  ButtonYes->setDefault(true);
  connect(ButtonYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonIgnore, &QPushButton::clicked, this, &QDialog::reject);

  // Only the programs this computer has are offered. The two editions
  // exclude each other: the demonstration edition's box, never enabled, is
  // there only when the full edition is not.
  const bool full = FullEditionInstalled();
  CheckBoxFull->setChecked(full);
  CheckBoxFull->setVisible(full);
  CheckBoxDemo->setChecked(!full);
  CheckBoxDemo->setEnabled(false);
  CheckBoxDemo->setVisible(!full);
  const bool lectivo = LectivoPresent();
  CheckBoxLectivo->setChecked(lectivo);
  CheckBoxLectivo->setVisible(lectivo);
  // Connected after the first setChecked calls, so the starting states do not each rebuild the
  // text; the one call below does it once all boxes are set.
  connect(CheckBoxFull, &QCheckBox::toggled, this, [this] { RebuildText(); });
  connect(CheckBoxLectivo, &QCheckBox::toggled, this, [this] { RebuildText(); });
  RebuildText();
  setMinimumWidth(460);
  adjustSize();
}

// A hidden box is also a cleared one, so it adds nothing here. With the full edition and Lectivo
// both present and ticked, the result is kTargetFull | kTargetLectivo.
int TForm_dialog::TargetBits() const {
  return (CheckBoxDemo->isChecked() ? kTargetDemo : 0) | (CheckBoxFull->isChecked() ? kTargetFull : 0) |
         (CheckBoxLectivo->isChecked() ? kTargetLectivo : 0);
}

void TForm_dialog::RebuildText() {
  QString target;
  if (CheckBoxDemo->isChecked()) target = QStringLiteral("VocarisDemo");
  else if (CheckBoxFull->isChecked()) target = SonoM(152);
  else if (CheckBoxLectivo->isChecked()) target = QStringLiteral("Lectivo");
  // French sets a blank before its question mark, English none.
  Label1->setText(Lines(GetMessageText(1115) + QLatin1Char('\r') + target +
                        (MidiOutLanguage == 1 ? QStringLiteral("?") : QStringLiteral(" ?"))));
  // With every box clear there is nothing to save for.
  ButtonYes->setEnabled(TargetBits() != 0);
}

// ---------------------------------------------------------------- main window

TForm_InitMidiOut::TForm_InitMidiOut(TLocalChannel* channel, bool directSound)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowStaysOnTopHint),
      directSound_(directSound),
      channel_(channel) {
  setObjectName(QStringLiteral("Form_InitMidiOut"));
  InstallSonoprobeHelp(this);
  Handle = RegisterWindow(this);
  FormCreate();
}

// The tune is stopped here while midiOut_ still exists, since members are destroyed only after
// this body. The main window is cleared only if it is still this one.
TForm_InitMidiOut::~TForm_InitMidiOut() {
  tune_.StopTestTune();
  if (MainWindow() == Handle) SetMainWindow(0);
}

namespace {
// Output 0 is the built-in synthesiser, which plays through the sound card:
// without one it opens but nothing can be heard.
bool SilentSynthesiser(int index) { return index == 0 && !AudioOutAvailable(); }
}  // namespace

// Without a card a single output can only be the silent synthesiser at index 0; a second entry may
// still be heard, so with two or more outputs this is false.
bool TForm_InitMidiOut::NothingAudible() const { return !AudioOutAvailable() && OutputCount() <= 1; }

int TForm_InitMidiOut::OutputCount() const { return midiOut_ ? std::min<int>(midiOut_->DeviceCount, TMidiOut::kTableSize) : 0; }

void TForm_InitMidiOut::FormCreate() {
  TWaitCursorSono wait;
  SetMainWindow(Handle);
  resize(639, 430);
  setMinimumSize(639, 430);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  Panel1 = new TCustomPanel32(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->SetGradientColors(0xFFE7C8, 0xFFFFFF, false, false, false);  // pale blue to white (BGR)
  auto* top = new QVBoxLayout(Panel1);
  SonoFramePanel(Panel1, top);
  Label1 = new QLabel(Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  top->addWidget(Label1);
  root->addWidget(Panel1);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(10, 10, 10, 6);
  middle->setSpacing(10);
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  outputLayout_ = new QVBoxLayout(RadioGroup1);
  // Ids in this group are output indexes, and a group is exclusive unless told otherwise, so one
  // output at most is checked at a time.
  outputButtons = new QButtonGroup(this);
  middle->addWidget(RadioGroup1, 1);

  Panel2 = new TCustomPanel32(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  colour1_ = 0xF0D8B0;  // light blue
  colour2_ = 0xFFF8F0;
  Panel2->SetGradientColors(colour1_, colour2_, false, false, false);
  auto* right = new QVBoxLayout(Panel2);
  SonoFramePanel(Panel2, right);
  right->setSpacing(6);
  Label2 = new QLabel(Panel2);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignCenter);
  Label_inform = new QLabel(Panel2);
  Label_inform->setObjectName(QStringLiteral("Label_inform"));
  Label_inform->setWordWrap(true);
  Label_inform->setAlignment(Qt::AlignCenter);
  Button1 = new QPushButton(Panel2);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setMinimumHeight(54);
  QFont big = Button1->font();
  // pointSizeF is -1 for a font set in pixels, which then has to be scaled by its pixel size: 10
  // points become 13.5, while 12 pixels become 16.
  if (big.pointSizeF() > 0) big.setPointSizeF(big.pointSizeF() * 1.35);
  else big.setPixelSize(big.pixelSize() * 4 / 3);
  big.setBold(true);
  Button1->setFont(big);
  Button_Nosound = new QPushButton(Panel2);
  Button_Nosound->setObjectName(QStringLiteral("Button_Nosound"));
  Button6 = new QPushButton(Panel2);
  Button6->setObjectName(QStringLiteral("Button6"));
  Button3 = new QPushButton(Panel2);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button_Choice = new QPushButton(Panel2);
  Button_Choice->setObjectName(QStringLiteral("Button_Choice"));
  QFont bold = Button_Choice->font();
  bold.setBold(true);
  Button_Choice->setFont(bold);
  right->addWidget(Label2);
  right->addWidget(Label_inform);
  right->addWidget(Button1);
  right->addWidget(Button_Nosound);
  right->addStretch();
  right->addWidget(Button6);
  right->addWidget(Button3);
  right->addWidget(Button_Choice);
  middle->addWidget(Panel2, 1);
  root->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(10, 4, 10, 10);
  Button4 = new QPushButton(this);
  Button4->setObjectName(QStringLiteral("Button4"));
  Button2 = new QPushButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Français"), QStringLiteral("English")});
  ComboBox1->setMinimumWidth(120);
  // The box shows the language in use, named by the label beside it.
  LabelLanguage = new QLabel(this);
  LabelLanguage->setObjectName(QStringLiteral("LabelLanguage"));
  LabelLanguage->setBuddy(ComboBox1);
  bottom->addWidget(Button4);
  bottom->addStretch();
  bottom->addWidget(LabelLanguage);
  bottom->addSpacing(6);
  bottom->addWidget(ComboBox1);
  bottom->addSpacing(10);
  bottom->addWidget(Button2);
  root->addLayout(bottom);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button_Nosound, &QPushButton::clicked, this, [this] { Button_NosoundClick(); });
  connect(Button_Choice, &QPushButton::clicked, this, [this] { Button_ChoiceClick(); });
  // activated comes only from the user's choice, so the setCurrentIndex in RefreshCaptions does
  // not call back here. idClicked likewise ignores setChecked, which is why FormCreate follows
  // setChecked with SelectOutput.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox1Change(i); });
  connect(outputButtons, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });

  midiOut_ = std::make_unique<TMidiOut>();
  // With no device the early return leaves created_ false, so activation broadcasts nothing and
  // reject goes straight to closing, without FormClose.
  if (midiOut_->DeviceCount == 0) {
    ShowMessageBox(Lines(SonoM(120)), DialogType::Warning, DialogButton::OK);
    return;
  }
  LoadChoice(choice_, ChoiceTarget(), *midiOut_);
  midiOut_->SelectDevice(static_cast<uint8_t>(choice_.Chosen));
  for (int i = 0; i < OutputCount(); ++i) {
    auto* item = new QRadioButton(ShownOutputName(i, midiOut_->Devices[i].Name), RadioGroup1);
    item->setObjectName(QStringLiteral("Output%1").arg(i));
    outputButtons->addButton(item, i);
    outputLayout_->addWidget(item);
    outputItems_ << item;
  }
  outputLayout_->addStretch();
  // Nothing to save for the other programs while nothing can be heard.
  Button_Choice->setVisible(!NothingAudible());
  // button() gives null for an index that is not listed; then no radio button is checked and
  // SelectOutput returns without a change.
  if (QAbstractButton* chosen = outputButtons->button(choice_.Chosen)) chosen->setChecked(true);
  SelectOutput(choice_.Chosen);
  // If the chosen output did not open, the first one that does takes its place. SelectOutput then
  // writes it to choice_.Chosen, so FormClose can see a difference from the saved choice and ask
  // about it.
  if (!midiOut_->IsOpen) {
    for (int i = 0; i < OutputCount(); ++i) {
      if (!midiOut_->TryOpenDevice(static_cast<uint8_t>(i))) continue;
      outputButtons->button(i)->setChecked(true);
      SelectOutput(i);
      break;
    }
  }
  Button_Nosound->hide();
  if (!directSound_) Button6->setEnabled(false);
  // Set only when the widgets and the output are ready, because changeEvent and reject act on it.
  created_ = true;
  RefreshCaptions();
}

// The state is worked out afresh from midiOut_ rather than taken from the message; status values
// other than 1 and other messages are ignored.
MsgResult TForm_InitMidiOut::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgMidiOutStatus && wParam == 1)
    ShowOutputState(midiOut_ && midiOut_->IsOpen && !SilentSynthesiser(midiOut_->CurrentDevice) ? 1 : 0);
  return 0;
}

void TForm_InitMidiOut::Broadcast(WParam wParam) {
  const uint32_t msg = RegisterWindowMessage(QString::fromLatin1(kRegisteredMidiOutTest));
  if (channel_) channel_->Broadcast(msg, wParam, 0);
  else TLocalChannel::BroadcastFrom(QString(), msg, wParam, 0);
}

void TForm_InitMidiOut::ReceiveMidiOutTest(WParam wParam) {
  if (wParam != 10) return;
  // A second start: this one comes to the front.
  showNormal();
  raise();
  activateWindow();
  update();
}

void TForm_InitMidiOut::FormActivate() {
  TWaitCursorSono wait;
  Broadcast(1);
}

void TForm_InitMidiOut::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // closed_ matters while FormClose runs its save dialog: when that closes, this window may become
  // active again, and without the flag a 1 would go out during closing.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && created_ && !closed_) FormActivate();
}

void TForm_InitMidiOut::SelectOutput(int index) {
  if (!midiOut_ || index < 0 || index >= OutputCount()) return;
  // Notes of the tune still sounding on the output left behind are ended.
  if (tune_.Playing() && midiOut_->IsOpen && midiOut_->CurrentDevice != index) MidiOutReset(midiOut_->Handle);
  midiOut_->SelectDevice(static_cast<uint8_t>(index));
  if (!midiOut_->IsOpen) midiOut_->TryOpenDevice(static_cast<uint8_t>(index));
  choice_.Chosen = index;
  const bool heard = midiOut_->IsOpen && !SilentSynthesiser(index);
  // The synthesiser without a card can be open and have a handle, yet tune_ gets 0, the same as
  // for an output that would not open.
  tune_.SetOutput(heard ? midiOut_->Handle : 0);
  ShowOutputState(heard ? 1 : 0);
}

void TForm_InitMidiOut::RadioGroup1Click(int index) { SelectOutput(index); }

void TForm_InitMidiOut::SetTuneCaption(bool playing) {
  Button1->setText(SonoM(playing ? 114 : 113));
  SonoSetHint(Button1, playing ? 103 : 102);
}

// State 0 means the output cannot be heard, whether closed or silent; any other value takes the
// second half. Both halves set whether Button1 is enabled, so Button_NosoundClick can read the
// state back from it.
void TForm_InitMidiOut::ShowOutputState(int state) {
  QPalette pal = Label2->palette();
  // The silent synthesiser is not offered to the other programs.
  Button_Choice->setEnabled(!SilentSynthesiser(choice_.Chosen));
  if (state == 0) {
    // StopTestTune hides Button_Nosound and SetTuneCaption writes its own text on Button1, so both
    // come before the lines that show the one and relabel the other.
    if (tune_.Playing()) StopTestTune();
    SetTuneCaption(false);
    Label2->setText(midiOut_ && SilentSynthesiser(midiOut_->CurrentDevice) ? Lines(NoSoundCardLine(MidiOutLanguage == 1))
                                                                          : SonoM(110));
    pal.setColor(QPalette::WindowText, QColor(0, 150, 0));
    Label2->setPalette(pal);
    Panel2->SetGradientColors(clGray, clWhite, true, true, false);
    Button1->setText(SonoM(112));
    Button1->setEnabled(false);
    Label_inform->hide();
    Button_Nosound->show();
    Button_Nosound->setEnabled(true);
    Button_Nosound->setText(SonoM(116));
    Button6->setEnabled(false);
    Button3->setEnabled(false);
    return;
  }
  Label2->setText(Lines(SonoM(109)));
  Label2->setPalette(QPalette());
  Panel2->SetGradientColors(colour1_, colour2_, true, true, false);
  if (tune_.Playing()) {
    Button1->setText(SonoM(114));
    Button_Nosound->show();
  } else {
    Button1->setText(SonoM(111));
    Button_Nosound->hide();
  }
  Label_inform->show();
  Button_Nosound->setText(SonoM(115).trimmed());
  Button1->setEnabled(true);
  Button6->setEnabled(directSound_);
  Button3->setEnabled(true);
}

void TForm_InitMidiOut::StartTestTune() {
  tune_.StartTestTune();
  Label_inform->setText(Lines(SonoM(136)));
  Button_Nosound->show();
}

void TForm_InitMidiOut::StopTestTune() {
  tune_.StopTestTune();
  Label_inform->setText(Lines(SonoM(128)));
  Button_Nosound->hide();
}

void TForm_InitMidiOut::Button1Click() {
  if (tune_.Playing()) {
    SetTuneCaption(false);
    StopTestTune();
  } else {
    StartTestTune();
    SetTuneCaption(true);
  }
}

void TForm_InitMidiOut::Button2Click() {
  // close() on a visible dialog ends in reject(), where the saving question may be asked, so the
  // tune is silenced before that.
  StopTestTune();
  SetTuneCaption(false);
  close();
}

void TForm_InitMidiOut::Button4Click() {
  tune_.ResetVoices();
  if (instruments_) instruments_->ResetInstruments();
}

void TForm_InitMidiOut::Button3Click() {
  if (!instruments_) instruments_ = new TForm_Midi_SetUpRyt(this, tune_, midiOut_.get());
  // The form opens over a sounding tune, so one is started if needed; after the form closes the
  // tune is stopped even if it was already playing.
  if (!tune_.Playing()) {
    StartTestTune();
    SetTuneCaption(true);
  }
  ExecDialog(*instruments_);
  StopTestTune();
  SetTuneCaption(false);
}

void TForm_InitMidiOut::Button6Click() {
  // The tune is ended before the synchronisation window opens, and it is not restarted afterwards.
  // FormClose is called by hand once the dialog has returned, while the object still exists.
  StopTestTune();
  SetTuneCaption(false);
  TForm_synchrotest window(this);
  ExecDialog(window);
  window.FormClose();
}

void TForm_InitMidiOut::Button_NosoundClick() {
  StopTestTune();
  // ShowOutputState enables Button1 only for an output that can be heard, so its state answers
  // that here; SetTuneCaption below changes the text but not the enabled state.
  const bool open = Button1->isEnabled();
  // The silent synthesiser is open, not busy: the page names the sound card.
  const bool silent = midiOut_ && midiOut_->IsOpen && SilentSynthesiser(midiOut_->CurrentDevice);
  SetTuneCaption(false);
  // SetTuneCaption has just written 113, the caption of a stopped tune; an unusable output gets
  // 112 back.
  if (!open) Button1->setText(SonoM(112));
  TForm_NoSound window(this, open || silent);
  ExecDialog(window);
  if (!open) Button_Nosound->show();  // the question stays at hand while nothing can be heard
  update();
  // For a usable output Button_Nosound is shown only once the tune has been started, so starting
  // it again restores what was there before the click.
  if (open) {
    StartTestTune();
    SetTuneCaption(true);
  }
}

int TForm_InitMidiOut::ChooseSaveTargets() {
  TForm_dialog dialog(this);
  // 0 stands for no saving. An accepted dialog cannot return it, as RebuildText disables ButtonYes
  // when no box is ticked.
  if (ExecDialog(dialog) != QDialog::Accepted) return 0;
  return dialog.TargetBits();
}

void TForm_InitMidiOut::Button_ChoiceClick() {
  if (SilentSynthesiser(choice_.Chosen)) return;
  const int bits = ChooseSaveTargets();
  if (bits == 0) return;
  SaveChoice(choice_, bits, midiOut_->Devices[choice_.Chosen].Name);
}

void TForm_InitMidiOut::ComboBox1Change(int index) {
  // The box's index is the language number, 0 for French and 1 for English, so the order of the
  // items in FormCreate must stay as it is.
  if (index < 0 || index == MidiOutLanguage) return;
  SetSonoprobeLanguage(static_cast<uint8_t>(index));
  RefreshCaptions();
}

void TForm_InitMidiOut::RefreshCaptions() {
  setWindowTitle(SonoM(131));
  RadioGroup1->setTitle(SonoM(132));
  // The built-in synthesiser is no output one can hear without a sound card.
  const bool card = AudioOutAvailable();
  // Output 0 is left out when there is no card. Two listed outputs then give count 1 and the
  // singular sentence, with the no-card line put before it; one listed output gives count 0 and
  // the no-card line with its advice instead.
  const int count = OutputCount() - (!card && OutputCount() > 0 ? 1 : 0);
  const QString countText = !card && count == 0 ? NoSoundCardLine(MidiOutLanguage == 1) + QLatin1Char('\r') +
                                                     NoSoundCardAdvice(MidiOutLanguage == 1)
                            : count == 1 ? SonoM(123) + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') +
                                             SonoM(121) + QLatin1Char(' ') + SonoM(124) + SonoM(125)
                                       : SonoM(130) + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') +
                                             SonoM(122) + QLatin1Char(' ') + SonoM(124) + SonoM(126);
  Label1->setText(Lines(!card && count > 0 ? NoSoundCardLine(MidiOutLanguage == 1) + QLatin1Char('\r') + countText
                                            : countText));
  Button_Choice->setText(SonoM(127));
  Label_inform->setText(Lines(SonoM(tune_.Playing() ? 136 : 128)));
  SonoSetHint(RadioGroup1, 101);
  SonoSetHint(Button_Nosound, 104);
  SonoSetHint(Button_Choice, 107);
  SonoSetHint(Button3, 105);
  SonoSetHint(Button6, 106);
  SonoSetHint(Button4, 108);
  Button6->setText(SonoM(133));
  Button3->setText(SonoM(134));
  Button4->setText(SonoM(135));
  Button2->setText(GetMessageText(84));
  LabelLanguage->setText(SonoM(155));
  for (int i = 0; i < outputItems_.size() && midiOut_ && i < int(midiOut_->Devices.size()); ++i)
    outputItems_[i]->setText(ShownOutputName(i, midiOut_->Devices[i].Name));
  ComboBox1->setCurrentIndex(MidiOutLanguage == 1 ? 1 : 0);
  // ShowOutputState writes Button1's text afterwards, as 111, 112 or 114, so what lasts from this
  // call is the hint.
  SetTuneCaption(tune_.Playing());
  // The texts that depend on the selected output's state.
  ShowOutputState(midiOut_ && midiOut_->IsOpen && !SilentSynthesiser(midiOut_->CurrentDevice) ? 1 : 0);
  // Comes last, as the text 133 was set above and has to give way to 129 when directSound_ is off.
  if (!directSound_) {
    Button6->setEnabled(false);
    Button6->setText(SonoM(129));
  }
}

void TForm_InitMidiOut::FormClose() {
  // Asks to save only when the output or Asl differs from what was saved. Whether the dialog is
  // accepted or refused, Broadcast(0) follows.
  if ((choice_.Chosen != choice_.Saved || int64_t(choice_.Asl) != choice_.SavedAsl) && !SilentSynthesiser(choice_.Chosen))
    Button_ChoiceClick();
  Broadcast(0);
}

// The title bar's close button, Escape and Button2 all arrive here. closed_ is set before
// FormClose, so a second call while the save dialog is open neither asks nor broadcasts again.
void TForm_InitMidiOut::reject() {
  if (!closed_ && created_) {
    closed_ = true;
    FormClose();
    tune_.StopTestTune();
  }
  QDialog::reject();
}

}  // namespace vocaris
