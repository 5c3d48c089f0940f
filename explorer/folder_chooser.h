#pragma once
// The base folder chooser TForm_ouline: the teacher picks a folder holding a
// base in a folder tree, or types its path, and applies it; the main window
// then works on that base. The window can be closed for good or only hidden,
// so that a slow network tree need not be read again.

#include <QDialog>
#include <QString>

class QButtonGroup;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace vocaris {

// What a base folder that cannot be used is told with, and why, in the
// explorer's language.
QString InvalidBaseFolderText();

class TForm_ouline : public QDialog {
public:
  // Results: 1 closed after a change, 2 closed without one (or cancelled),
  // 4 hidden after a change, 5 hidden without one.
  TForm_ouline(QWidget* owner, const QString& currentBaseFolder);

  // The base folder chosen (the starting one until a folder is applied).
  QString CurrentBaseFolder() const { return current_; }
  void SetCurrentBaseFolder(const QString& folder);
  bool Changed() const { return changed_; }

  void RadioGroup1Click(int item);
  void TreeSelectionChanged();
  void Button_RecBackupDirClick();
  void Button_AnnuleClick();
  void Button_HidenClick();
  void Button_ExitClick();
  void Button_AbortClick();
  void Relabel();

  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QGroupBox *GroupRemote = nullptr, *GroupBrowse = nullptr;
  QLineEdit* Edit1 = nullptr;
  QTreeView* ShellTreeView1 = nullptr;
  QRadioButton *RadioNetwork = nullptr, *RadioDesktop = nullptr;
  QPushButton *Button_RecBackupDir = nullptr, *Button_Annule = nullptr, *Button_Hiden = nullptr,
              *Button_Exit = nullptr, *Button_Abort = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QFileSystemModel* model_ = nullptr;
  QString current_, start_;
  bool changed_ = false;
};

}  // namespace vocaris
