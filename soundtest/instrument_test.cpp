/*
 * Changes the sound of the four-voice test tune while it plays. Instruments and velocities are
 * written straight into the shared tune_, and a program change goes to the tune's output at the
 * same time, so that tune and device agree. RadioGroup1Click records the voice in selected_, and
 * the instrument menu then acts on that voice through ChooseInstrument. Each show passes through
 * FormActivate, which rebuilds the texts and selects the first voice again, while the mutes stay
 * as they were.
 */
#include "soundtest/instrument_test.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "shell/midi_setup.h"
#include "sound/midi_out.h"
#include "soundtest/sonoprobe_messages.h"
#include "soundtest/test_tune.h"

namespace vocaris {

namespace {

// Programs are stored from 0, but the lookup is called with numbers from 1: program 0 asks for
// name 1, program 127 for name 128.
QString InstrumentTestName(int program) {
  QString name;
  GeneralMidiProgramName(program + 1, name);
  return name;
}

}  // namespace

// The window owns neither the tune nor the output, so both must outlive it. midiOut may be null;
// the volume controls are then hidden.
TForm_Midi_SetUpRyt::TForm_Midi_SetUpRyt(QWidget* owner, TTestTune& tune, TMidiOut* midiOut)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), tune_(tune), midiOut_(midiOut) {
  setObjectName(QStringLiteral("Form_Midi_SetUpRyt"));
  InstallSonoprobeHelp(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 12, 14, 12);
  root->setSpacing(10);
  auto* voices = new QHBoxLayout;
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* items = new QVBoxLayout(RadioGroup1);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* mutes = new QVBoxLayout(GroupBox1);
  for (int v = 0; v < 4; ++v) {
    VoiceItems[v] = new QRadioButton(RadioGroup1);
    VoiceItems[v]->setObjectName(QStringLiteral("Voice%1").arg(v + 1));
    items->addWidget(VoiceItems[v]);
    // setChecked does not emit clicked, so code that checks a voice must call RadioGroup1Click
    // itself. The mute boxes use toggled, which also fires when code changes a box;
    // ResetInstruments relies on that.
    connect(VoiceItems[v], &QRadioButton::clicked, this, [this, v] { RadioGroup1Click(v); });
    MuteBoxes[v] = new QCheckBox(GroupBox1);
    MuteBoxes[v]->setObjectName(QStringLiteral("CheckBox%1").arg(v + 1));
    mutes->addWidget(MuteBoxes[v]);
    connect(MuteBoxes[v], &QCheckBox::toggled, this, [this, v](bool on) { MuteClick(v, on); });
  }
  voices->addWidget(RadioGroup1, 1);
  voices->addWidget(GroupBox1);
  root->addLayout(voices);

  Label_Clicquez = new QLabel(this);
  Label_Clicquez->setObjectName(QStringLiteral("Label_Clicquez"));
  root->addWidget(Label_Clicquez);
  Edit_Instrument = new QLineEdit(this);
  Edit_Instrument->setObjectName(QStringLiteral("Edit_Instrument"));
  Edit_Instrument->setReadOnly(true);
  Edit_Instrument->setCursor(Qt::PointingHandCursor);
  // QLineEdit has no click signal, so eventFilter catches the mouse press and opens the menu.
  Edit_Instrument->installEventFilter(this);
  root->addWidget(Edit_Instrument);
  PopupMenuInstrument = new QMenu(this);

  auto* volume = new QHBoxLayout;
  Label_Volume = new QLabel(this);
  TrackBar_Volume = new QSlider(Qt::Horizontal, this);
  TrackBar_Volume->setObjectName(QStringLiteral("TrackBar_Volume"));
  TrackBar_Volume->setRange(0, 65535);
  // Position 0 is the loudest: it stands on the right.
  TrackBar_Volume->setInvertedAppearance(true);
  volume->addWidget(Label_Volume);
  volume->addWidget(TrackBar_Volume, 1);
  root->addLayout(volume);
  connect(TrackBar_Volume, &QSlider::valueChanged, this, [this](int p) { TrackBar_VolumeChange(p); });

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QPalette notice = Label1->palette();
  notice.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label1->setPalette(notice);
  root->addWidget(Label1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setMinimumWidth(110);
  bottom->addWidget(BitBtn1);
  root->addLayout(bottom);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  setMinimumWidth(400);
  Relabel();
}

QString TForm_Midi_SetUpRyt::VoiceText(int v) const {
  return LanguageMidiOut(157) + QLatin1Char(' ') + QString::number(v + 1) + QStringLiteral(" : ") +
         InstrumentTestName(tune_.Voice(v).Instrument);
}

void TForm_Midi_SetUpRyt::Relabel() {
  setWindowTitle(GetMessageText(491));
  BitBtn1->setText(GetMessageText(557));
  Label_Volume->setText(GetMessageText(199));
  Label_Clicquez->setText(Lines(LanguageMidiOut(150)));
  RadioGroup1->setTitle(QLatin1Char(' ') + GetMessageText(493) + QLatin1Char(' '));
  Label1->setText(Lines(LanguageMidiOut(151)));
  GroupBox1->setTitle(QLatin1Char(' ') + LanguageMidiOut(158) + QLatin1Char(' '));
  for (int v = 0; v < 4; ++v) VoiceItems[v]->setText(VoiceText(v));
  // Emptied first because this runs again on each show. The data of an item must be the program
  // counted from 0, as ChooseInstrument stores it unchanged.
  PopupMenuInstrument->clear();
  BuildInstrumentSubmenus(
      [this](QAction* item) { ChooseInstrument(item->data().toInt(), item->text()); }, PopupMenuInstrument);
  adjustSize();
}

void TForm_Midi_SetUpRyt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TForm_Midi_SetUpRyt::FormActivate() {
  Relabel();
  const bool volume = midiOut_ && midiOut_->VolumeSupported;
  TrackBar_Volume->setVisible(volume);
  Label_Volume->setVisible(volume);
  if (volume) {
    // Without the blocker, placing the slider would call TrackBar_VolumeChange and write the left
    // level back to the output. The scale is reversed: level 50000 gives position 15535, and 65535
    // gives 0.
    QSignalBlocker quiet(TrackBar_Volume);
    TrackBar_Volume->setValue(65535 - midiOut_->LeftVolume);
  }
  VoiceItems[0]->setChecked(true);
  RadioGroup1Click(0);
}

// Builds a program change: status 0xC0 with the channel in its low four bits, then the program in
// the second byte. Voice v uses channel value v + 1, so voice 0 with instrument 40 gives 0x28C1.
void TForm_Midi_SetUpRyt::SendProgram(int v) {
  MidiOutShortMsg(tune_.Output(), (uint32_t(tune_.Voice(v).Instrument) << 8) | 0xC0u | uint32_t(v + 1));
}

void TForm_Midi_SetUpRyt::RadioGroup1Click(int v) {
  selected_ = v;
  SendProgram(v);
  Edit_Instrument->setText(InstrumentTestName(tune_.Voice(v).Instrument));
  VoiceItems[v]->setText(VoiceText(v));
}

void TForm_Midi_SetUpRyt::ChooseInstrument(int program, const QString& caption) {
  tune_.Voice(selected_).Instrument = static_cast<uint8_t>(program);
  SendProgram(selected_);
  RadioGroup1Click(selected_);
  // RadioGroup1Click has just written the looked-up name here; the text of the chosen menu entry
  // replaces it.
  Edit_Instrument->setText(caption);
}

// muted_ must equal the number of checked boxes, so only real changes of a box may arrive here.
// Clearing a box sets the velocity to 127, whatever it was before.
void TForm_Midi_SetUpRyt::MuteClick(int v, bool checked) {
  if (checked) {
    if (muted_ >= 3) {
      // At most three voices are muted: the box is cleared again at once.
      QSignalBlocker quiet(MuteBoxes[v]);
      // Unblocked, this would call MuteClick again with false, and muted_ would drop to 2 with
      // three boxes still checked.
      MuteBoxes[v]->setChecked(false);
      return;
    }
    tune_.Voice(v).Velocity = 0;
    ++muted_;
  } else {
    tune_.Voice(v).Velocity = 127;
    --muted_;
  }
}

void TForm_Midi_SetUpRyt::Edit_InstrumentClick() {
  PopupMenuInstrument->popup(Edit_Instrument->mapToGlobal(QPoint(0, 2 * Edit_Instrument->height())));
}

bool TForm_Midi_SetUpRyt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Instrument && event->type() == QEvent::MouseButtonPress) {
    Edit_InstrumentClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_Midi_SetUpRyt::TrackBar_VolumeChange(int position) {
  if (midiOut_) midiOut_->SetVolume(static_cast<uint16_t>(65535 - position));
}

void TForm_Midi_SetUpRyt::BitBtn1Click() { reject(); }

// Clearing a checked box fires toggled, so MuteClick restores the velocity and lowers muted_; a
// box already clear fires nothing. The last voice stays selected until the next FormActivate.
void TForm_Midi_SetUpRyt::ResetInstruments() {
  for (QCheckBox* box : MuteBoxes) box->setChecked(false);
  for (int v = 0; v < 4; ++v) tune_.Voice(v).Instrument = 0;
  for (int v = 0; v < 4; ++v) {
    VoiceItems[v]->setChecked(true);
    RadioGroup1Click(v);
  }
}

}  // namespace vocaris
