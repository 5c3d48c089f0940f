#pragma once
// The replication window: from the intonation or melody cycle shown in the
// editor, a batch of new cycles transposed into a set of keys, changed to
// another mode, or given other activities (intonation) or another number of
// voices (melody), stored as new rows of the cycle table all together or not
// at all. Modal; the rules it applies are in replication.h.

#include <QDialog>
#include <array>

#include "plancraft/replication.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vocaris::plancraft {

class TDataModuleShemaDir;

class TForm_replication : public QDialog {
public:
  explicit TForm_replication(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // Keeps the source (module 1 intonation or 2 melody, its name as the panel
  // shows it) and sets the window up for it.
  void Prepare(const TExchangeCycle& source, const QStringList& comment);

  void RadioGroup1Click(int type);
  void ComboBox_tonaliteChange(int entry);
  void KeyBoxClick();
  void ComboBox_modeChange(int entry);
  void ComboBox_voiceChange(int entry);
  void Button1Click();  // Envoyer
  void Button3Click();  // the comment panel

  // What the controls ask for now.
  TReplicaRequest Request() const;
  int ReplicaCountShown() const;
  int KeyCount() const { return static_cast<int>(Keys().size()); }
  std::vector<int> Keys() const;
  int StoredCount() const { return storedCount_; }
  const TExchangeCycle& Source() const { return source_; }

  QGroupBox* RadioGroup1;
  QButtonGroup* ReplicaTypes;
  std::array<QRadioButton*, 3> TypeButtons{};
  QComboBox *ComboBox_tonalite, *ComboBox_mode, *ComboBox_voice, *DBLookupComboBox1;
  QGroupBox* GroupBox1;
  std::array<QCheckBox*, 15> KeyBoxes{};
  QLabel *LabelKeyCount, *Label_tonalite, *Panel4, *Panel5, *Label8, *Label9;
  QLineEdit *Edit1, *Edit_Level;
  QPushButton *Button1, *Button2, *Button3, *Button4;
  QWidget* CommentPanel;
  QPlainTextEdit* Memo1;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowCounts();
  void FillCategories();
  bool Intonation() const { return source_.Module == 1; }
  int SourceMode() const;
  int SourceVoices() const;

  TDataModuleShemaDir& data_;
  TExchangeCycle source_;
  int type_ = 0;
  bool modeAvailable_ = true;
  std::vector<uint8_t> targetActivities_;
  int targetVoices_ = 1;
  int storedCount_ = 0;
  bool filling_ = false;
};

// The intonation commands' entry: the values the panel's save would store.
// Opens the window modally on the editor's data module; gives the number of
// cycles stored while it was open.
int ReplicateIntonationCycle(const QString& nameText, uint8_t clef, uint8_t activity, const QStringList* comment,
                             int linesBelow, int linesAbove, int tempo, double time, int event, uint32_t intervalMask,
                             int tonic, int mode, int startNote, int highNote, int lowNote, QWidget* parent = nullptr);
// The melody panel's entry. `polyphonyWord`: the polyphonie code in its low
// byte and the three voice-overlap values in bits 16-31; `notesWord`: start
// count x 256 + final count.
int ReplicateMelodyCycle(const QString& nameText, uint32_t polyphonyWord, uint32_t clef, const QStringList* comment,
                         int linesBelow, int linesAbove, int tempo, double time, int event, uint32_t intervalMask,
                         int tonic, int mode, uint16_t notesWord, int highNote, int lowNote, QWidget* parent = nullptr);

}  // namespace vocaris::plancraft
