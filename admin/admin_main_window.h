#pragma once
// The administration program's main window: the two bases of a
// synchronisation (A the source, B the destination) with their kinds, and
// the buttons of every operation (designation of the remote base, moving the
// local base, backups, restores, structure update), the journal, language
// and help menus.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "admin/admin_sync.h"

class QAction;
class QGroupBox;
class QLabel;
class QThread;
class QPushButton;

namespace vocaris {

// No usable remote base is designated: the backup and restore windows then
// disable their remote-base choices.
extern bool NoValidRemoteBase;

// Loads the structure library from the program folder and runs its update
// (on the local base); false after its message when it is missing, cannot
// be loaded or fails.
bool RunStructureUpdate();
// Whether a database of the base lacks a table or a field of the current
// structure (what the update adds); false when it cannot be read.
bool BaseStructureOutOfDate(const QString& base);
// Message 7019 and, when the library said it, why the last update failed,
// in the administration's language.
QString StructureUpdateFailedText();
// What the forced structure update says when it ran to its end.
QString StructureUpdateDoneText(const QString& base);
// Files of the base's databases with more than one name (a quick backup's
// hard links) keep every pupil out of the base, and such files of its
// backups (`Safe`) keep a restore from taking them, and the copies kept to
// cancel the last restore are said as such: said, with the question
// whether to give each its own copy again, done on yes under the
// administration's reservation. A damaged copy of the last restore, which
// no own copy can mend, is named once (noted in the data folder), with the
// command that deletes it, and never offered. True when none but those
// copies is left.
bool OfferBaseFilesOwnCopies(const QString& base);

class TForm_Main : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm_Main(QWidget* parent = nullptr);
  ~TForm_Main() override;

  // The start-up: rights, password, bases. False when the program must stop.
  bool Start();

  void RelabelMainWindow();
  void UpdateDirectionPanel();
  void SetLanguage(int language);

  // The operations behind the buttons.
  void ChooseSource();
  void ChooseDestination();
  void ResetSourceToLocal();
  void ResetDestinationToLocal();
  void ResetSourceToRemote();
  void ResetDestinationToRemote();
  void RunSynchronisation();
  void CancelLastLocalRestore();
  void MoveLocalBaseClick();
  void DesignateRemoteBase();
  void OpenBackupWindow();
  void OpenRestoreWindow();

  // Whether the last restore's safety copies are still being judged (the
  // cancel button stays off until they are).
  bool JudgingLastRestore() const { return judging_ != 0; }

  // Resolves the database files of a folder into A's or B's.
  void ResolveSourceFiles(const QString& folder);
  void ResolveDestinationFiles(const QString& folder);

  QString SourceFolder, DestinationFolder;
  bool SourceValid = false, DestinationValid = false;
  int SourceKind = 7006, DestinationKind = 7006;
  QString LocalBase, RestoreBackupMain, RestoreBackupSchema;
  admin::TDataModule1 Data;

  // Tests: how the password is asked (the real window when empty), and how
  // the synchronisation is run (the data module when empty).
  std::function<bool()> PasswordCheck;
  // The structure update the window runs (RunStructureUpdate unless a test puts another).
  std::function<bool()> StructureUpdate;

  QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
              *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr,
              *Button11 = nullptr, *Button12 = nullptr, *Button13 = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* StaticText1 = nullptr;
  QAction *ActionShowJournal = nullptr, *ActionClearJournal = nullptr, *ActionFrench = nullptr,
          *ActionEnglish = nullptr, *ActionHelp = nullptr;
  QMenu *MenuJournal = nullptr, *MenuLanguage = nullptr, *MenuHelp = nullptr;

private:
  QLabel* Text(int id, QWidget* parent, bool small = true);
  void SetRemoteButtonsEnabled(bool enabled);
  void UpdateSyncButton();
  int KindOf(const QString& folder) const;
  void AfterChoice(bool source, const QString& folder, bool valid);
  void JudgeLastRestore();
  void EndJudgements();

  QList<QPair<QLabel*, int>> texts_;
  QLabel *titleA_ = nullptr, *titleB_ = nullptr;
  QLabel* panel2Text_ = nullptr;
  // The judgements of the safety copies under way: only the last one started
  // sets the button; each is waited for before the window goes.
  std::vector<std::unique_ptr<QThread>> judges_;
  int judging_ = 0, judgement_ = 0;
};

// The window's start (the password, then the opening questions): false when
// the run ends there, refused, or ended by the desktop session while a box
// was up (the box answered as nobody would).
bool StartAdministration(TForm_Main& main);

int AdminVocarisMain(int argc, char** argv);

}  // namespace vocaris
