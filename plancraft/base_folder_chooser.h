#pragma once
// The editor's chooser of a remote base folder: browse the network or the
// desktop in a folder tree, designate a folder as the network base folder,
// undo that, and close for good or by hiding the window so that the network
// need not be browsed again at the next use.

#include <QComboBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace vocaris::plancraft {

class TDataModuleShemaDir;

// The editor's network base folder: shown and written by the chooser,
// validated and switched to by the editor after the chooser closes.
extern QString NetworkBaseFolder;

class TForm_ouline : public QDialog {
public:
  // Results of the window.
  enum : int { ClosedChanged = 1, ClosedUnchanged = 2, HiddenChanged = 4, HiddenUnchanged = 5 };

  explicit TForm_ouline(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // Where "Réseau" and "Bureau" root the tree.
  void SetRoots(const QString& network, const QString& desktop);

  void ButtonApplyClick();
  void ButtonByeClick();
  void ButtonSeeYouClick();
  void ButtonUndoClick();
  void ButtonCancelClick();
  void ExploreChanged();

  bool Changed() const { return changed_; }
  QString StartingFolder() const { return startingFolder_; }

  QLabel *Label_Current, *Label_CurrentTitle;
  QLineEdit* Edit_Folder;
  QTreeView* ShellTree;
  QFileSystemModel* Model;
  QComboBox* ComboBox_Explore;
  QPushButton *Button_Apply, *Button_Bye, *Button_SeeYou, *Button_Undo, *Button_Cancel;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void TreeSelectionChanged();
  TDataModuleShemaDir& data_;
  QString startingFolder_;
  QString networkRoot_, desktopRoot_;
  bool changed_ = false;
};

// Opens the chooser modally (keeping a window that was hidden with
// "Au revoir"), and switches the data module to the network base folder
// when the window closed with a change and the folder holds a base.
// Returns the window's result.
int OpenBaseFolderChooser(TDataModuleShemaDir& data, QWidget* parent = nullptr);
// The window kept by "Au revoir", or null.
TForm_ouline* KeptBaseFolderChooser();
void FreeBaseFolderChooser();

}  // namespace vocaris::plancraft
