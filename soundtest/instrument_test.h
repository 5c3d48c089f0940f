#pragma once
// The instrument test TForm_Midi_SetUpRyt: while the test tune plays, each of
// its four voices may take another General MIDI instrument, up to three
// voices may be muted, and the output's volume changed. Nothing is saved.

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vocaris {

class TMidiOut;
class TTestTune;

class TForm_Midi_SetUpRyt : public QDialog {
public:
  TForm_Midi_SetUpRyt(QWidget* owner, TTestTune& tune, TMidiOut* midiOut);

  void FormActivate();
  void RadioGroup1Click(int voice);  // 0..3
  void MuteClick(int voice, bool checked);
  void Edit_InstrumentClick();
  void ChooseInstrument(int program, const QString& caption);
  void TrackBar_VolumeChange(int position);
  void BitBtn1Click();
  void ResetInstruments();
  void Relabel();

  int SelectedVoice() const { return selected_; }
  int MutedCount() const { return muted_; }

  QGroupBox *RadioGroup1, *GroupBox1;
  std::array<QRadioButton*, 4> VoiceItems{};
  std::array<QCheckBox*, 4> MuteBoxes{};
  QLineEdit* Edit_Instrument;
  QMenu* PopupMenuInstrument;
  QSlider* TrackBar_Volume;
  QLabel *Label_Volume, *Label_Clicquez, *Label1;
  QPushButton* BitBtn1;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SendProgram(int voice);
  QString VoiceText(int voice) const;
  TTestTune& tune_;
  TMidiOut* midiOut_;
  int selected_ = 0;
  int muted_ = 0;
};

}  // namespace vocaris
