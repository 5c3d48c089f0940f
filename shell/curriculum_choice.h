#pragma once
// Enrolment in a curriculum: the chooser of the curriculum library, opened by
// the login window for the pupil it shows, and the writes on both sides: the
// pupil's row names the curriculum (with an empty progress) and the
// curriculum's row lists the pupil among its users and is marked in use
// (`Locked`). Leaving undoes both. The pupil's row is always found by its
// exact name, so a vanished row never leads to writing another pupil's; the
// users lock and the curriculum lock are never held together, and each is
// released on every path.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "curriculum/cycle_storage.h"
#include "platform/messages.h"

namespace vocaris {

class TDataModule1;
class TForm_UserName;

// ---------------------------------------------------------------- rules

// The cycle list as the chooser shows it: "3- Name (Spanivo)" for an
// interval cycle at step 3; a list whose steps are all 0 shows the names
// without them.
QString CadreDisplayLine(const QString& entry, bool withStep = true);
QString CadresDisplayText(const QStringList& cadres);

// Takes the pupil off the `Users` list of the curriculum `schema` (letter
// case ignored) under the curriculum lock; `Locked` cleared when the list
// becomes empty. Nothing is written when the curriculum is not found.
bool LeaveCurriculumRow(const QString& pupil, const QString& schema);

// The pupil (exact stored name) joins `chosen`: leaves the curriculum the
// row names first, then the row gets `Schema` and an empty `CurrentCycle`,
// then the curriculum's row gets the pupil in `Users` and `Locked`. False
// when the pupil's row is not there (nothing written) or the curriculum is
// gone (message; the pupil's row already names it).
bool EnrolUser(TDataModule1& module, const QString& pupil, const QString& chosen);
// The pupil leaves `selected`: the row loses `Schema`, `CurrentCycle` and
// `Evolution`; the curriculum's row loses the pupil. False when the pupil's
// row is not there (nothing written).
bool UnenrolUser(TDataModule1& module, const QString& pupil, const QString& selected);

// ---------------------------------------------------------------- chooser

class TForm_ShemaExplor : public QDialog, public TMessageReceiver {
public:
  enum Result { Closed = 1, Enrol = 4, Leave = 5, EditorStarted = 12 };

  explicit TForm_ShemaExplor(QWidget* owner = nullptr);
  ~TForm_ShemaExplor() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  // Lists the curricula again (the instrument filter when checked).
  void Refresh();

  QString ChooserUserName;
  QString ChosenSchema;
  QString RawCycleList;
  // The `Nom` of the selected curriculum (empty without rows).
  QString SelectedName() const;
  void SelectRow(int row);

  // What the controls do (also called by tests).
  void BitBtn1Click();  // enrol
  void BitBtn3Click();  // unenrol
  void BitBtn2Click();  // close
  void BitBtn4Click();  // tree of the cycles
  void CheckBox1Click();

  QTableWidget* DBGrid1;
  QCheckBox* CheckBox1;
  QComboBox* DBLookupComboBox1;
  QPushButton *BitBtn1, *BitBtn3, *BitBtn2, *BitBtn4;
  QLabel *LabelInstruments, *LabelCycles, *LabelComment, *LabelUsers;
  QPlainTextEdit *DBMemo2, *DBMemo3, *DBMemo1, *DBMemo4;

protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void ChooseButtons();
  void ShowSelected();
  void SaveComment();
  void LayOut();

  WindowHandle handle_ = 0;
  QList<TCurriculumRow> rows_;
  QString commentOf_;  // the curriculum whose comment the memo holds
  QString commentShown_;  // that comment as the memo showed it
  bool filling_ = false;
};

// The login window's chooser: asks the shown pupil's own password when there
// is one, shows the chooser and carries out its result.
void OpenCurriculumChooser(TForm_UserName& login);
// The login window's progress view of its pupil (result 12: the editor was started).
int OpenCurriculumProgress(TForm_UserName& login);

}  // namespace vocaris
