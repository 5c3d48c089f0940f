#pragma once
// The synchronisation test TForm_synchrotest: a metronome click against a
// flashing indicator on the same beat, output by output, and per output the
// choice of the software sound (ASL) for rhythmic and melodic reading. The
// user judges by ear and eye; nothing is measured.

#include <QDialog>
#include <QList>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTextBrowser;

namespace vocaris {

class TCustomPanel32;
class TForm_InitMidiOut;
class TMetroGraph;
class TMetroNin;

// The explanations on synchronisation, in the interface language.
class TForm_Help : public QDialog {
public:
  explicit TForm_Help(QWidget* owner);
  QTextBrowser* RichEdit1;
};

class TForm_synchrotest : public QDialog {
public:
  explicit TForm_synchrotest(TForm_InitMidiOut* main);
  ~TForm_synchrotest() override;

  void FormActivate();
  void FormDeactivate();
  // The ASL bit set from the boxes, into the main window's choice.
  void FormClose();
  void RadioGroup1Click(int index);
  void CheckBox1Click(bool checked);
  void Button1Click();
  void Button2Click();

  TMetroNin& Metronome() { return *metronome_; }
  TMetroGraph* Indicator;
  QStatusBar* StatusBar1;
  QLabel* StatusText;  // the hint shown in the status bar
  QGroupBox* RadioGroup1;
  QButtonGroup* outputButtons;
  QList<QRadioButton*> OutputItems;
  QGroupBox* GroupBox1;
  QList<QCheckBox*> AslBoxes;
  QLabel* Memo1;
  TCustomPanel32 *Panel1, *Panel2;
  QCheckBox* CheckBox1;
  QLabel* Label1;
  QPushButton *Button1, *Button2;

  // Kept from one opening to the next in a run.
  static bool AslTestKept;

protected:
  // The long part of a hint goes to the status bar.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void ShowOutputItem(int index);
  QCheckBox* CreateOutputCheckBox(int index, const QString& name);
  TForm_InitMidiOut* main_;
  std::unique_ptr<TMetroNin> metronome_;
  bool helpOpen_ = false;
};

}  // namespace vocaris
