#pragma once
// The sound test program's main window TForm_InitMidiOut: the MIDI outputs of
// the computer, the four-voice test tune on the selected one, the instrument
// and synchronisation tests, the no-sound explanations, and the saved choice
// for the other programs.

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/messages.h"
#include "soundtest/sound_choice.h"
#include "soundtest/test_tune.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace vocaris {

class TCustomPanel32;
class TLocalChannel;
class TMidiOut;
class TForm_Midi_SetUpRyt;
class TForm_synchrotest;

// The window that asks for which programs the choice is saved.
class TForm_dialog : public QDialog {
public:
  explicit TForm_dialog(QWidget* owner);
  // The target bits of the boxes; 0 when every box is clear.
  int TargetBits() const;
  void RebuildText();

  QLabel* Label1;
  QGroupBox* GroupBox1;
  QCheckBox *CheckBoxDemo, *CheckBoxFull, *CheckBoxLectivo;
  QPushButton *ButtonYes, *ButtonIgnore;
};

class TForm_InitMidiOut : public QDialog, public TMessageReceiver {
public:
  // `channel` carries "MidiOutTest" to and from the training program; may be
  // null. `directSound`: whether the software sound can play.
  TForm_InitMidiOut(TLocalChannel* channel, bool directSound);
  ~TForm_InitMidiOut() override;

  // False when the computer has no MIDI output (message 120 was shown).
  bool Created() const { return created_; }

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle = 0;

  // Handlers.
  void FormActivate();
  void RadioGroup1Click(int index);
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button6Click();
  void Button_NosoundClick();
  void Button_ChoiceClick();
  void ComboBox1Change(int index);
  // "MidiOutTest" from another program.
  void ReceiveMidiOutTest(WParam wParam);

  void SelectOutput(int index);
  void ShowOutputState(int state);
  void RefreshCaptions();
  int ChooseSaveTargets();
  void StartTestTune();
  void StopTestTune();

  TMidiOut* MidiOut() const { return midiOut_.get(); }
  TTestTune& Tune() { return tune_; }
  TSoundChoice& Choice() { return choice_; }
  bool DirectSound() const { return directSound_; }
  int OutputCount() const;
  // No output of the list can be heard: the built-in synthesiser without a
  // sound card is all there is.
  bool NothingAudible() const;
  TForm_Midi_SetUpRyt* InstrumentWindow() const { return instruments_; }

  TCustomPanel32 *Panel1, *Panel2;
  QLabel *Label1, *Label2, *Label_inform, *LabelLanguage;
  QGroupBox* RadioGroup1;
  QButtonGroup* outputButtons;
  QPushButton *Button1, *Button_Nosound, *Button6, *Button3, *Button_Choice, *Button4, *Button2;
  QComboBox* ComboBox1;

  // Closing (quit button, title bar, Escape) ends here.
  void reject() override;

protected:
  void changeEvent(QEvent* event) override;

private:
  void FormCreate();
  void FormClose();
  void Broadcast(WParam wParam);
  void SetTuneCaption(bool playing);
  bool created_ = false;
  bool closed_ = false;
  bool directSound_ = false;
  TLocalChannel* channel_;
  std::unique_ptr<TMidiOut> midiOut_;
  TSoundChoice choice_;
  TTestTune tune_;
  TForm_Midi_SetUpRyt* instruments_ = nullptr;
  QVBoxLayout* outputLayout_ = nullptr;
  QList<QRadioButton*> outputItems_;
  uint32_t colour1_ = 0, colour2_ = 0;
};

}  // namespace vocaris
