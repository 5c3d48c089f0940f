#pragma once
// The curriculum editor's two storage dialogs: `TForm_SaveDial` stores one
// cycle as a new row of its module's table (from the editor's cycle panel or
// from a block of a curriculum file being imported); `TForm_SaveSchema`
// stores the curriculum being edited in the base, new or in place of the one
// it was loaded from, or in a `.shm` file. Fixed French texts, as every
// window of the editor.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "curriculum/curriculum_store.h"
#include "curriculum/exchange_files.h"
#include "plancraft/editor_help.h"

namespace vocaris::plancraft {

class TDataModuleShemaDir;

// The colour that marks a module (index 0-3) in the editor's windows.
QColor CycleColour(int moduleIndex);

// A name field of at most `maxLength` letters that the exchange files can
// keep: a refused letter, or a name that reached its length, is said at once
// in `hint` (hidden while there is nothing to say).
void GuardExchangeName(QLineEdit* edit, QLabel* hint, int maxLength);
// Puts a proposed name in a guarded field, saying so when it had to be cut.
void ProposeExchangeName(QLineEdit* edit, QLabel* hint, const QString& name);
// The folder the import and the export of a `.shm` file open in: `last`
// while it exists, else the folder of the last exchange file (a setting of
// the account, kept from run to run), else the user's documents.
QString ShmFolder(const QString& last = QString());
// Keeps the folder of an exchange file just read or written for the next
// import or export.
void KeepShmFolder(const QString& file);

// What the editor's status line says once a save or an export went through,
// in the interface language.
QString CycleSavedText(const QString& name);
QString CurriculumSavedText(const QString& name);
QString SavedInFileText(const QString& name, const QString& path);

class TForm_SaveDial : public QDialog {
public:
  explicit TForm_SaveDial(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // Takes the cycle to store; shows the dialog modally when `show`, else
  // stores at once under the name already in `Edit1`. True when a cycle was
  // stored. False without showing anything when the category list cannot
  // be read.
  bool Prepare(int moduleIndex, bool show, const TExchangeCycle& cycle);
  // Stores one block of a `.shm` file being imported; see
  // TCurriculumStore::SaveImportedCycle. Sends no message to the main window.
  std::optional<QString> SaveImportedCycle(const QString& header, const QStringList& lines, bool show,
                                           const TCurriculumStore::TClashQuestion& clash);

  void Button_SaveClick();
  void Button_AbortClick();
  void Button_MemoClick();

  int HelpContext() const { return helpContext_; }

  QLineEdit *Edit1, *Edit_Level;
  QComboBox* ComboBox_Categorie;
  QPlainTextEdit* Memo1;
  QPushButton *Button_Save, *Button_Abort, *Button_Memo;
  QLabel *Label1, *Label2, *Label_Categorie, *StatusBar1;
  QLabel* NameHint;

  int CycleModule = 0;
  bool ImportMode = false;
  QString ImportedName;  // the name the exchange file gave the cycle being imported
  QString SavedCycleName;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  TDataModuleShemaDir& data_;
  TExchangeCycle pending_;
  int helpContext_ = kCurriculumHelpContext;
  int normalHeight_ = 0;
};

class TForm_SaveSchema : public QDialog {
public:
  explicit TForm_SaveSchema(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // target 0: the curriculum base; 1: a file. False, showing nothing, when
  // the curriculum is missing or has no entry.
  bool Prepare(const QString& name, TShemaDirecteur* curriculum, int target);

  void Button_SaveClick();
  void Button_ModifClick();
  void Button_MemoClick();
  void InstrumentChosen();
  void Button2Click();

  // The file chooser of the save to a file; tests replace it.
  std::function<QString(QWidget* parent, const QString& proposed)> ChooseShmFile;

  QLineEdit* Edit1;
  QComboBox* DBLookupComboBox1;
  QPlainTextEdit *Memo1, *Memo2, *Memo3;
  QPushButton *Button_Save, *Button_Modif, *Button_Abort, *Button_Memo, *Button2, *Button3;
  QLabel *Label1, *Label4, *Label_existmodif, *Label_NoMerge, *StatusBar1;
  QLabel* NameHint;
  QWidget* Panel1;

  int SaveTarget = 0;
  bool ReplaceMode = false;
  bool ExportMode = false;
  QString KeyBuffer = QStringLiteral("sssssss");
  QString SavedName;
  QString DoneText;  // what went through at the last opening, for the status line
  // Where the developer's text export goes: a fixed sub-folder of the
  // current folder.
  QString ExportFolder;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SaveToBase();
  void ExportAsText();
  void LeaveExportMode();
  void SaveToShmFile();
  QStringList InstrumentLines() const;

  TDataModuleShemaDir& data_;
  TShemaDirecteur* curriculum_ = nullptr;
  int normalHeight_ = 0;
  // The name the red line speaks of, and whether it is shown for it.
  QString notedName_;
  bool existNoted_ = false;
  bool replaceable_ = false;  // the noted curriculum may be replaced (not locked)
};

}  // namespace vocaris::plancraft
