#pragma once
// The backup window and the restore window of the administration program,
// and the two small lists they share in the data folder: `Targetsave.vct`
// (the backup locations in use) and `RemoteBase.vct` (the other base last
// restored or backed up).

#include <QDialog>
#include <QString>
#include <QStringList>

#include "admin/admin_backup.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace vocaris {

QString TargetSavePath();
QString RemoteBaseListPath();
// "Save_25-03-2011_14.05.09" shown as "25/03/2011  à   14:05:09".
QString BackupItemText(const QString& name);

// The newest listed backup whose two databases are sound (one a restore
// takes), among the places the restore window opens on for the local base
// `base`: the place it remembers, the one the last backup went to, and the
// base's own Safe folder. `searched` names those places (the way on of a
// refusal says where none was found). Empty when none is sound.
struct TSoundBackup {
  QString location;
  QString name;
  QStringList searched;
  bool IsEmpty() const { return name.isEmpty(); }
};
TSoundBackup NewestSoundBackup(const QString& base);

// The question asked before the last restore of `base` is cancelled, and
// what is said once it is: the action named as the button clicked for it
// (`action`, its caption) names it.
QString CancelRestoreQuestionFor(const QString& base, const QString& action);
QString RestoreCancelledText(const QString& base, const QString& action);

class TForm_BaseSave : public QDialog {
  Q_OBJECT
public:
  explicit TForm_BaseSave(QWidget* parent = nullptr);
  ~TForm_BaseSave() override;

  void RelabelBackupWindow();
  void SetLocationToBaseSafe(const QString& base);
  QString Location() const { return location_; }
  int KeepCount() const;

  QLineEdit* Edit1 = nullptr;
  QSpinBox* Edit2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
              *Button6 = nullptr, *HelpButton = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label_BLocale = nullptr, *Label_RemoteBase = nullptr,
         *Label_AutreBase = nullptr;

  // Backs `base` up into the location and says so when it is done.
  TBackupResult BackUp(const QString& base, bool localBase);

private:
  void SetLocation(const QString& location);
  QString InSafeFolder(const QString& location);
  void TypedLocation();
  void KeepChanged(int value);
  void ChooseOtherLocation();
  void BackUpOther();

  bool ready_ = false;
  QString location_, otherLocation_, localBase_, remoteBase_, otherRemoteBase_;
  QString named_;  // the place typed or chosen, when its Safe folder was added to it
};

class TForm_BaseRecup : public QDialog {
  Q_OBJECT
public:
  explicit TForm_BaseRecup(QWidget* parent = nullptr);
  ~TForm_BaseRecup() override;

  void RelabelRestoreWindow();
  void FillBackupList(const QString& location);
  // What is asked before `backup` replaces the base `target`.
  QString RestoreQuestion(const QString& target, const QString& backup) const;
  void SetLocationToBaseSafe(const QString& base);
  QString Location() const { return location_; }
  QString LastRestoredBase;
  int RestoredItemIndex = -1;
  // The bases a restore of this window replaced while a database of theirs
  // was not sound (the restore's box said what it kept).
  QStringList ReplacedUnsound;

  QLineEdit* Edit1 = nullptr;
  QListWidget* RadioGroup1 = nullptr;
  QLabel* Memo1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
              *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *HelpButton = nullptr;
  QLabel *Label1 = nullptr, *Label_BLocale = nullptr, *Label_RemoteBase = nullptr, *Label_AutreBase = nullptr,
         *ListTitle = nullptr;

private:
  void Restore(int which);
  void DeleteRestoredBackup();
  void CancelRestore();
  void ChooseOtherLocation();
  void ItemSelected();
  void MarkItem(int index, const QString& mark);
  QString FaultMark(int index) const;

  QString location_, otherLocation_, localBase_, remoteBase_, otherRemoteBase_;
  QStringList names_;
  bool remoteEnabled_ = false;
};

}  // namespace vocaris
