// The rhythm window's sound output: the device menu, the choice of the MIDI
// output and its recovery, the reset, and the software sound.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>

#include "exercises/frame/pupil_settings.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_window.h"
#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/midi_out.h"
#include "platform/registry.h"
#include "sound/midi_out.h"

namespace vocaris {

namespace {

// The mask holds one bit per output number: a mask of 5 (binary 101) marks outputs 0 and 2. A
// negative mask marks none, and an output from 32 on has no bit.
bool RhythmDeviceMarked(int32_t mask, uint16_t device) {
  return mask >= 0 && device < 32 && ((static_cast<uint32_t>(mask) >> device) & 1u) != 0;
}

// The outputs marked for the software sound are the desktop user's, shared
// by the exercise windows.
void WriteRhythmAslDevice(int32_t& mask, uint16_t device, bool on) {
  // Shifting a 32-bit value by 32 or more is undefined, so such an output is left out before the
  // shift.
  if (device >= 32) return;
  uint32_t bits = mask < 0 ? 0u : static_cast<uint32_t>(mask);  // -1: none stored yet
  // With a mask of 5, turning output 1 on gives 7 and turning output 0 off gives 4; the other bits
  // keep their state.
  bits = on ? bits | (1u << device) : bits & ~(1u << device);
  mask = static_cast<int32_t>(bits);
  // The caller's mask is already updated here, so the choice holds in memory even when the key
  // does not open.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKey(ExerciseRegistryKey(), true)) reg.WriteInteger(QStringLiteral("ASLDeviceArray"), mask);
}

}  // namespace

// Needs MenuHelp and ComboBox1 to exist already. The menu entries are made without text, which
// RelabelDevices fills in.
void TForm_Pulsaro::BuildDeviceControls() {
  MenuDecice = new QMenu(this);
  menuBar()->insertMenu(MenuHelp->menuAction(), MenuDecice);
  menuChangeOut = MenuDecice->addAction(QString(), this, [this] {
    ComboBox1->setCurrentIndex(midiDevice_);
    ComboBox1->show();
    ComboBox1->raise();
    Button_Combo->show();
    Button_Combo->raise();
    ComboBox1->setFocus();
  });
  MenuResetDevice = MenuDecice->addAction(QString(), this, [this] { MenuResetDeviceClick(); });
  ASL_Menu = MenuDecice->addAction(QString(), this, [this] { ASLMenuClick(); });
  ASL_Menu->setCheckable(true);
  Button_Combo = new QPushButton(ComboBox1->parentWidget());
  Button_Combo->hide();
  connect(Button_Combo, &QPushButton::clicked, this, [this] {
    ComboBox1->hide();
    Button_Combo->hide();
  });
  // Qt emits activated for the user's choice only, even of the entry already shown. The
  // setCurrentIndex calls in this code therefore never come back into ChooseMidiDevice.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseMidiDevice(index); });
  // The software sound of the output in use, as the desktop user left it.
  settings_.SoftSoundOn = AudioOutAvailable() && RhythmDeviceMarked(settings_.AslDeviceMask, midiDevice_);
  ASL_Menu->setChecked(settings_.SoftSoundOn);
  if (Canvas) Canvas->SetSoftwareSound(settings_.SoftSoundOn, settings_.SoftMetronomeVolume, settings_.SoftNoteVolume);
  UpdateDeviceMenus();
}

void TForm_Pulsaro::RelabelDevices() {
  MenuDecice->setTitle(GetMessageText(510));
  menuChangeOut->setText(GetMessageText(511));
  MenuResetDevice->setText(GetMessageText(639));
  ASL_Menu->setText(GetMessageText(767));
  Button_Combo->setText(GetMessageText(195));
  Button_Combo->setToolTip(GetMessageText(197));
  ComboBox1->setToolTip(GetMessageText(196));
}

void TForm_Pulsaro::UpdateDeviceMenus() {
  // The menu pointer stands for all the controls made in BuildDeviceControls: before that call
  // there is nothing to update.
  if (!MenuDecice) return;
  MenuDecice->menuAction()->setVisible(activity_ != 0);
  // The software sound serves the tapping: reading only, with a sound output.
  ASL_Menu->setVisible(activity_ == 1 && AudioOutAvailable());
  if (activity_ == 0) {
    ComboBox1->hide();
    Button_Combo->hide();
  }
}

void TForm_Pulsaro::ChooseMidiDevice(int index) {
  if (!Canvas) return;
  // An index of -1, no entry, counts as output 0.
  index = std::max(index, 0);
  const uint16_t previous = midiDevice_;
  // Choosing the output in use again does nothing while it is open, but tries to open it when it
  // is closed.
  if (index == previous && Canvas->OutputOpen()) return;
  if (trainingOn_) StopTraining();
  Canvas->StopPlayback();
  Canvas->StopMetronome();
  // On failure the earlier output is selected again and the box put back; midiDevice_, the
  // settings and the stored choice have not been touched yet.
  if (!Canvas->SelectOutput(static_cast<uint16_t>(index))) {
    MessageDlg(GetMessageText(13) + GetMessageText(16), DialogType::Warning, DialogButton::OK);
    Canvas->SelectOutput(previous);
    ComboBox1->setCurrentIndex(previous);
    return;
  }
  midiDevice_ = static_cast<uint16_t>(index);
  settings_.MidiOutDevice = midiDevice_;
  deviceName_ = ComboBox1->itemText(index);
  WriteMidiOutDevice(midiDevice_);
  ApplySounds();
  // The software sound follows the mark of the device now in use.
  if (AudioOutAvailable() && RhythmDeviceMarked(settings_.AslDeviceMask, midiDevice_) != ASL_Menu->isChecked()) {
    // The flag and the menu's check mark change together, so flipping the flag brings both to the
    // device's mark. setChecked does not emit triggered, so ASLMenuClick does not run and the mask
    // is not rewritten.
    settings_.SoftSoundOn = !settings_.SoftSoundOn;
    ASL_Menu->setChecked(settings_.SoftSoundOn);
    Canvas->SetSoftwareSound(settings_.SoftSoundOn, settings_.SoftMetronomeVolume, settings_.SoftNoteVolume);
  }
}

// Tries the output in use first, then the others in number order: with three outputs and number 1
// in use, the order is 1, 0, 2. A substitute is not passed to WriteMidiOutDevice, unlike the
// user's own choice.
bool TForm_Pulsaro::OpenMidiOutput() {
  if (!Canvas) return false;
  if (Canvas->OutputOpen()) return true;
  if (Canvas->SelectOutput(midiDevice_)) {
    ApplySounds();
    return true;
  }
  const int count = static_cast<int>(MidiOutGetNumDevs());
  for (int i = 0; i < count; ++i) {
    if (i == midiDevice_ || !Canvas->SelectOutput(static_cast<uint16_t>(i))) continue;
    midiDevice_ = static_cast<uint16_t>(i);
    settings_.MidiOutDevice = midiDevice_;
    ComboBox1->setCurrentIndex(i);
    deviceName_ = ComboBox1->itemText(i);
    ApplySounds();
    return true;
  }
  MessageDlg(GetMessageText(14) + GetMessageText(15), DialogType::Warning, DialogButton::OK);
  // With no output at all the window closes, so a caller must not go on after false.
  close();
  return false;
}

void TForm_Pulsaro::OnMidiOutStatus(WParam w, LParam l) {
  if (w != 1 || l != 0 || !Canvas) return;
  // A closed output is only tried again, with no message and no move to another one.
  if (!Canvas->OutputOpen()) {
    Canvas->SelectOutput(midiDevice_);
    return;
  }
  // The output in use has gone wrong: the first that opens takes over.
  const int count = static_cast<int>(MidiOutGetNumDevs());
  // The search starts at 0 and does not skip the output in use, so that one can be selected again.
  for (int i = 0; i < count; ++i) {
    if (!Canvas->SelectOutput(static_cast<uint16_t>(i))) continue;
    midiDevice_ = static_cast<uint16_t>(i);
    settings_.MidiOutDevice = midiDevice_;
    ComboBox1->setCurrentIndex(i);
    deviceName_ = ComboBox1->itemText(i);
    ApplySounds();
    return;
  }
  ShowMessage(GetMessageText(14) + GetMessageText(15));
}

void TForm_Pulsaro::MenuResetDeviceClick() {
  if (Canvas && Canvas->OutputOpen()) MidiOutReset(Canvas->OutputHandle());
}

void TForm_Pulsaro::ASLMenuClick() {
  // Qt has already switched the check mark when this runs, so isChecked gives the new state.
  settings_.SoftSoundOn = ASL_Menu->isChecked();
  WriteRhythmAslDevice(settings_.AslDeviceMask, midiDevice_, settings_.SoftSoundOn);
  if (Canvas) Canvas->SetSoftwareSound(settings_.SoftSoundOn, settings_.SoftMetronomeVolume, settings_.SoftNoteVolume);
  MarkSoundChanged();
}

}  // namespace vocaris
