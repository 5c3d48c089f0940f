#pragma once
// How the rhythm exercise writes the rhythms of a rhythm cycle: staff,
// beaming, rests inside beams, stem direction, note size, syncopated
// writing, double dots, and the bars of a series. The rhythm cycle panel's
// parameter button opens `TForm_BatucaParam` modally on the cycle's three
// values and takes them back when it is confirmed (result 4).

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace vocaris::plancraft {

class TForm_BatucaParam : public QDialog {
public:
  static constexpr int kConfirmed = 4;
  static constexpr int kHelpContext = 4021;

  // Display flags of 524288 (hexadecimal 80000) or more leave the dialog's
  // own choices.
  TForm_BatucaParam(QWidget* owner, int displayFlags, int noteSize, int bars);

  void ConfirmClick();
  void CancelClick();

  // What the dialog gives back after it was confirmed.
  int DisplayFlags = 0;
  int NoteSize = 9;
  int NumBar = 3;
  // Whether the chosen size differs from the one the dialog was opened with.
  bool SizeChanged = false;

  QCheckBox *CheckBox_Beam, *CheckBox_Staff, *CheckBox_SilInBeam, *CheckBox_Syncope, *CheckBox_dbpoint,
      *CheckBoxAutosave;
  QGroupBox *GroupBox_Stems, *GroupBox_Size;
  QRadioButton *RadioButton_Up, *RadioButton_Down, *RadioButtonSmall, *RadioButtonMiddle, *RadioButtonGrand;
  QComboBox* ComboBox_Size;
  QLabel *Label_Custom, *Label_NumBar;
  QSpinBox* SpinEdit_NumBar;
  QWidget* Panel_Autosave;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The size the box shows: its number, 9 when it is not one.
  int BoxSize() const;
  void SizeTyped();
  void PresetChecked(int size);
  void CheckPresetOf(int size);
  int openedSize_ = 9;
  bool settingSize_ = false;
};

}  // namespace vocaris::plancraft
