#pragma once
// The exchange-file dialog: the teacher picks a curriculum file (.shm), sees
// its name, instruments, comment and cycles, may preview its tree, sets the
// two import options and confirms.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

namespace vocaris::plancraft {

class TForm_ShemaOrganize;

// The editor's flag asking that every new imported cycle be shown in the
// save-cycle dialog for its classification.
extern bool EditImportedCycleProperties;

// Said in the file dialog when the chosen file cannot be read whole.
constexpr const char* kDamagedShmText =
    "Ce fichier est endommagé (incomplet ou modifié) : il ne peut pas être importé. Choisissez un autre fichier.";

class TForm_ViewSchemFileDialog : public QDialog {
public:
  explicit TForm_ViewSchemFileDialog(TForm_ShemaOrganize& organiser, QWidget* parent = nullptr);

  // The file chooser; tests replace it.
  std::function<QString(QWidget* parent)> ChooseFile;

  // Chooses a file and shows what it holds; false when the choice was
  // cancelled. A file that is not a curriculum file is said so and the
  // dialog keeps what it showed.
  bool ChooseSchemaFile();
  void ButtonPreviewClick();

  QString FilePath;
  QLabel *Label_Name, *Label_File, *Label_Count;
  QLabel* Label_Damaged;  // shown, in red, when the chosen file cannot be imported
  QPlainTextEdit *Memo_Cycles, *Memo_Instruments, *Memo_Comment;
  QCheckBox *CheckBox_Report, *CheckBox_Edit;
  QPushButton *Button_Import, *Button_Preview, *Button_Abort, *Button_Other;

private:
  TForm_ShemaOrganize& organiser_;
  QString instrumentLine_, commentLine_;
  QStringList cadres_;
};

// The whole choice: true with the file's absolute path when the teacher
// confirmed with "Importer".
bool OpenSchemaFileDialog(TForm_ShemaOrganize& organiser, QString& path,
                          const std::function<QString(QWidget*)>& chooseFile = nullptr);

}  // namespace vocaris::plancraft
