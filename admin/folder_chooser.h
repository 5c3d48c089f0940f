#pragma once
// The administration program's one folder chooser: a tree of folders with an
// edit field that takes the selected folder. Each caller sets its mode and
// captions, shows it modally and reads the field and the result.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class QListWidget;
class QWidget;

namespace vocaris {

// Modes (the window's tag) and results.
enum TChooserMode : int { kChooseDesignation = 0, kChooseAnyFolder = 233, kChooseBaseFolder = 235, kChooseBaseTree = 236 };
enum TChooserTarget : int { kTargetThisComputer = 0, kTargetOtherComputer = 10 };

// Written by the designation mode, read by the designation dialog and the
// main window.
extern QString DesignatedBaseText;
extern QString OtherComputerText;

// Base.abs (in the folder or its Base) and SchemaBase.abs (in the folder or
// its ShemaBase), and a lock folder NetDir, made when missing.
bool IsUsableBaseFolder(const QString& folder);
bool HasBaseAndSchemaFolders(const QString& folder);
// Why `folder` cannot be taken in `mode`, in the language in use: it is
// empty, does not exist, is not a folder, cannot be read, or lacks what a
// base folder holds; empty when it can be taken.
QString ChosenFolderFault(const QString& folder, int mode);

// Where other computers' folders are found here: the mounted network shares
// (of the file systems in `networkTypes`, as `mounts` lists them), then the
// usual mount points that exist (/mnt, /media, /run/media/<user>, /net).
// `mounts`: mount point and file-system type of each mounted volume.
QStringList NetworkPlaces(const QList<QPair<QString, QString>>& mounts, const QStringList& usual);
QStringList NetworkPlaces();
// Where a base may lie, first to last: the current base's parent, the
// suite's shared data folder, the places of `shares` (NetworkPlaces), and
// the whole computer ("/") last; folders that exist, each once.
QStringList BasePlaces(const QString& current, const QStringList& shares);

class TForm_ouline : public QDialog {
  Q_OBJECT
public:
  explicit TForm_ouline(QWidget* parent = nullptr);

  static bool IsChosenBaseValid(const QString& folder);

  int ChooserMode = kChooseAnyFolder;
  int ChooserTarget = kTargetThisComputer;
  bool Changed = false;

  // The caller's settings.
  void SetMode(int mode, const QString& title);
  void ShowTopPanel(bool shown);
  void ShowRootChoice(bool shown);
  // Only "Appliquer" and "Annuler" (the folder modes), or every button
  // (designation).
  void ShowDesignationButtons(bool shown);
  // The tree's root and the folder shown and put in the field.
  void SetRoot(const QString& folder);
  void ShowFolder(const QString& folder);
  // Opens the tree at the first of the places where a base may lie
  // (BasePlaces, listed above it), `current` chosen: a base is looked for
  // there, not in the whole file system.
  void OpenAtBasePlaces(const QString& current);
  QString ChosenFolder() const;

  void RelabelChooser();

  QWidget* TopPanel = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button_RecBackupDir = nullptr;
  QPushButton* Button_Annule = nullptr;
  QPushButton* Button_Hiden = nullptr;
  QPushButton* Button_Exit = nullptr;
  QPushButton* Button_Abort = nullptr;
  QPushButton* HelpButton = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* RadioNetwork = nullptr;
  QRadioButton* RadioDesktop = nullptr;
  QTreeView* ShellTreeView1 = nullptr;
  QListWidget* ListPlaces = nullptr;  // the network places with "Réseau", or where a base may lie

private:
  void ShowPlaces(bool shown);
  void Apply();
  void Undo();
  void NotValid(const QString& folder);

  QFileSystemModel* model_ = nullptr;
  QString remembered_;
  QString shownFolder_;  // kept in view while the tree is read
};

}  // namespace vocaris
