#include "admin/backup_windows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/admin_messages.h"
#include "admin/admin_working.h"
#include "admin/folder_chooser.h"
#include "dbstructure/base_counts.h"
#include "dbstructure/base_database.h"
#include "admin/admin_help.h"
#include "platform/dialogs.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

QString SafeOf(const QString& base) { return AdminCleanFolder(base) + QLatin1String("/Safe"); }

QPushButton* BackupButton(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setMinimumHeight(28);
  button->setAutoDefault(false);  // Enter in the location field takes the place, nothing more
  return button;
}

QLabel* BackupLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  return label;
}

QString BackupShown(const QString& folder) { return QDir::toNativeSeparators(folder); }

// When a backup of a place was made, as its folder's name says (else as its
// folder's date).
QDateTime BackupMadeAt(const QString& place, const QString& name) {
  QDateTime at = QDateTime::fromString(name.mid(5), QStringLiteral("dd-MM-yyyy_HH.mm.ss"));
  if (!at.isValid()) at = QFileInfo(place + QLatin1Char('/') + name).lastModified();
  if (!at.isValid()) at = QDateTime::fromSecsSinceEpoch(0);
  return at;
}

// When the newest backup a place lists was made; invalid when it lists none.
QDateTime NewestBackupIn(const QString& place) {
  QDateTime newest;
  for (const QString& name : ReadSaveList(place).names) {
    const QDateTime at = BackupMadeAt(place, name);
    if (!newest.isValid() || at > newest) newest = at;
  }
  return newest;
}

// Both databases of a backup folder are sound, read as a restore reads
// them; nothing said, and no link it meets taken for the caller's.
bool BackupFolderRestorable(const QString& folder) {
  const QString link = AdminLinkRefused();
  QString why;
  const bool sound = !AdminLinkOnTheWay(folder) &&
                     AdminDatabaseSound(folder + QLatin1String("/Base.abs"), VocarDatabase::Main, &why) &&
                     AdminDatabaseSound(folder + QLatin1String("/SchemaBase.abs"), VocarDatabase::Schema, &why);
  AdminNoteLinkRefused(link);
  return sound;
}

// Whether a place of backups belongs to a base other than `bases` (this
// computer's): its newest backup was made of another base, as its note or
// its place says. Such a place is never where a window starts: a restore
// from it would put another base in place of this one.
bool PlaceOfAnotherBase(const QString& place, const QStringList& bases) {
  const QString clean = AdminCleanFolder(place);
  const QStringList names = ReadSaveList(clean).names;
  // Its newest backup tells; a place that lists none is told by where it is
  // (the Safe folder of a base), as such a backup would be.
  const QString backup = clean + QLatin1Char('/') + (names.isEmpty() ? QStringLiteral("Save_") : names.last());
  if (BackupBaseOf(backup).isEmpty()) return false;
  return std::none_of(bases.cbegin(), bases.cend(),
                      [&backup](const QString& base) { return !base.isEmpty() && IsBackupOfBase(backup, base); });
}

// Cuts every connection from the window's widgets to the window itself.
void DisconnectChildren(QWidget* window) {
  for (QObject* child : window->findChildren<QObject*>()) QObject::disconnect(child, nullptr, window, nullptr);
}

// The group of the three bases a backup or a restore works on (this
// computer's, the remote one, another one): a row each, its button and the
// label that names the base.
QGroupBox* ThreeBasesGroup(QWidget* owner, QPushButton*& localButton, QLabel*& localLabel, QPushButton*& remoteButton,
                           QLabel*& remoteLabel, QPushButton*& otherButton, QLabel*& otherLabel) {
  auto* box = new QGroupBox(owner);
  auto* group = new QGridLayout(box);
  int row = 0;
  for (auto [button, label] : {std::pair<QPushButton**, QLabel**>{&localButton, &localLabel},
                               {&remoteButton, &remoteLabel},
                               {&otherButton, &otherLabel}}) {
    *button = BackupButton(box);
    *label = BackupLabel(box);
    group->addWidget(*button, row, 0);
    group->addWidget(*label, row, 1);
    ++row;
  }
  group->setColumnStretch(1, 1);
  return box;
}

// The window's last row: its help button on the right.
QPushButton* HelpRow(QWidget* window, QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton* help = AddAdminHelpButton(window, row);
  window->setProperty("adminHelpAnchor", QString::fromLatin1(kAdminHelpBackups));
  layout->addLayout(row);
  return help;
}

}  // namespace

QString TargetSavePath() { return DataFolder() + QLatin1String("/Targetsave.vct"); }
QString RemoteBaseListPath() { return DataFolder() + QLatin1String("/RemoteBase.vct"); }

namespace {
// One of the two lists, in the data folder, made first on a computer where
// nothing was kept there yet.
void WriteDataList(const QString& path, const QStringList& lines) {
  MakeFolders(QFileInfo(path).absolutePath(), 0755);
  AdminWriteLines(path, lines);
}
}  // namespace

QString BackupItemText(const QString& name) {
  QString text = name.mid(5);
  text.replace(QLatin1Char('-'), QLatin1Char('/'));
  const int at = text.indexOf(QLatin1Char('_'));
  if (at >= 0) text.replace(at, 1, QLatin1Char(' ') + GetAdminText(7154) + QLatin1Char(' '));
  text.replace(QLatin1Char('.'), QLatin1Char(':'));
  return text;
}

TSoundBackup NewestSoundBackup(const QString& base) {
  TSoundBackup found;
  const QStringList targets = AdminReadLines(TargetSavePath());
  for (const QString& place : {targets.value(1), targets.value(0), SafeOf(base)}) {
    const QString clean = place.trimmed().isEmpty() ? QString() : AdminCleanFolder(place);
    if (!clean.isEmpty() && !found.searched.contains(clean)) found.searched << clean;
  }
  // Newest first, whichever place holds it: the first sound one is the way on.
  struct TListed {
    QDateTime at;
    QString place, name;
  };
  QList<TListed> listed;
  for (const QString& place : found.searched)
    for (const QString& name : ReadSaveList(place).names) listed.append({BackupMadeAt(place, name), place, name});
  std::stable_sort(listed.begin(), listed.end(), [](const TListed& a, const TListed& b) { return a.at > b.at; });
  for (const TListed& backup : listed)
    if (BackupFolderRestorable(backup.place + QLatin1Char('/') + backup.name)) {
      found.location = backup.place;
      found.name = backup.name;
      break;
    }
  return found;
}

QString CancelRestoreQuestionFor(const QString& base, const QString& action) {
  return AdminText("« %1 » : la base de Vocaris\r%2\rreprend l'état qu'elle avait juste avant que la dernière "
                   "sauvegarde récupérée prenne sa place.\r\rContinuer ?",
                   "\"%1\": the Vocaris database\r%2\rgoes back to what it was just before the backup last restored "
                   "took its place.\r\rGo on?")
      .arg(action, QDir::toNativeSeparators(base));
}

QString RestoreCancelledText(const QString& base, const QString& action) {
  return AdminText("« %1 » est fait : la base de Vocaris\r%2\rest revenue à l'état qu'elle avait avant que la "
                   "sauvegarde récupérée prenne sa place.",
                   "\"%1\" is done: the Vocaris database\r%2\ris back as it was before the backup last restored "
                   "took its place.")
      .arg(action, QDir::toNativeSeparators(base));
}

// ---------------------------------------------------------------- backup window

TForm_BaseSave::TForm_BaseSave(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_BaseSave"));
  auto* layout = new QVBoxLayout(this);
  auto* where = new QGridLayout;
  Label1 = BackupLabel(this);
  Edit1 = new QLineEdit(this);  // typed, or chosen with the buttons below
  where->addWidget(Label1, 0, 0, 1, 3);
  where->addWidget(Edit1, 1, 0, 1, 3);
  Button4 = BackupButton(this);
  Button5 = BackupButton(this);
  Button6 = BackupButton(this);
  where->addWidget(Button4, 2, 0);
  where->addWidget(Button5, 2, 1);
  where->addWidget(Button6, 2, 2);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setChecked(true);
  where->addWidget(CheckBox1, 3, 0, 1, 3);
  Label2 = BackupLabel(this);
  Edit2 = new QSpinBox(this);
  Edit2->setRange(1, 20);
  Edit2->setValue(5);
  if (auto* field = Edit2->findChild<QLineEdit*>()) field->setReadOnly(true);  // the arrows only
  where->addWidget(Label2, 4, 0, 1, 2);
  where->addWidget(Edit2, 4, 2);
  layout->addLayout(where);
  GroupBox1 = ThreeBasesGroup(this, Button1, Label_BLocale, Button2, Label_RemoteBase, Button3, Label_AutreBase);
  layout->addWidget(GroupBox1);
  HelpButton = HelpRow(this, layout);
  setMinimumWidth(640);

  localBase_ = AdminCleanFolder(GetLocalBaseDir());
  RelabelBackupWindow();
  connect(Button1, &QPushButton::clicked, this, [this] { BackUp(localBase_, true); });
  connect(Button2, &QPushButton::clicked, this, [this] { BackUp(remoteBase_, false); });
  connect(Edit1, &QLineEdit::editingFinished, this, [this] { TypedLocation(); });
  connect(Button3, &QPushButton::clicked, this, &TForm_BaseSave::BackUpOther);
  connect(Button4, &QPushButton::clicked, this, &TForm_BaseSave::ChooseOtherLocation);
  connect(Button5, &QPushButton::clicked, this, [this] { SetLocationToBaseSafe(localBase_); });
  connect(Button6, &QPushButton::clicked, this, [this] { SetLocationToBaseSafe(remoteBase_); });
  connect(Edit2, &QSpinBox::valueChanged, this, &TForm_BaseSave::KeepChanged);
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    QString location = location_;
    if (on && !location.endsWith(QLatin1String("/Safe"))) location += QLatin1String("/Safe");
    if (!on && location.endsWith(QLatin1String("/Safe"))) location.chop(5);
    SetLocation(location);
  });

  if (!HasBaseSubfolders(localBase_)) {
    ShowMessage(GetAdminText(7112));
    for (QPushButton* button : {Button1, Button2, Button3, Button5, Button6}) button->setEnabled(false);
    return;
  }
  if (NoValidRemoteBase) {
    Label_RemoteBase->setText(GetAdminText(7113));
    Button2->setEnabled(false);
    Button6->setText(GetAdminText(7114));
    Button6->setEnabled(false);
  } else {
    remoteBase_ = AdminCleanFolder(GetRemoteBaseDir().folder);
    Label_RemoteBase->setText(BackupShown(remoteBase_));
    Button6->setText(BackupShown(remoteBase_));
  }
  // What this window makes in the computer's bases (their Safe folders)
  // is made as the base's own, shared with its group as the base is,
  // whichever base a backup is of.
  for (const QString& base : {localBase_, remoteBase_})
    if (!base.isEmpty()) AdminGuardBase(base);
  QStringList targets = AdminReadLines(TargetSavePath());
  QString start = !targets.isEmpty() && !targets[0].isEmpty() ? targets[0] : SafeOf(localBase_);
  // A place remembered for a base this computer no longer uses (the base
  // moved, another designated, a new one made) is not where this one's
  // backups go.
  if (start != SafeOf(localBase_) && PlaceOfAnotherBase(start, {localBase_, remoteBase_})) {
    start = SafeOf(localBase_);
    targets[0] = start;
    WriteDataList(TargetSavePath(), targets);
  }
  SetLocation(start);
  if (targets.size() > 2) otherLocation_ = targets[2];
  const QStringList remote = AdminReadLines(RemoteBaseListPath());
  if (!remote.isEmpty()) otherRemoteBase_ = remote[0];
  ready_ = true;
}

int TForm_BaseSave::KeepCount() const { return Edit2->value(); }

// QWidget's destructor hides the window and then deletes the fields: the
// place field loses its focus and says its editing finished, after this
// class's members are gone. No field may call back into the window by then.
TForm_BaseSave::~TForm_BaseSave() { DisconnectChildren(this); }

void TForm_BaseSave::SetLocation(const QString& location) {
  location_ = AdminCleanFolder(location);
  Edit1->setText(BackupShown(location_));
  const TSaveList list = ReadSaveList(location_);
  const bool wasReady = ready_;
  ready_ = false;
  Edit2->setValue(list.exists ? list.keep : 5);
  ready_ = wasReady;
}

void TForm_BaseSave::KeepChanged(int value) {
  if (!ready_) return;
  TSaveList list = ReadSaveList(location_);
  if (!list.exists) return;
  list.keep = value;
  if (!WriteSaveList(location_, list))
    ShowMessage(AdminText("La liste %1 ne peut pas être écrite", "The list %1 cannot be written")
                    .arg(BackupShown(SaveListPath(location_))));
}

// A place typed or chosen, in its Safe sub-folder while the box says so.
QString TForm_BaseSave::InSafeFolder(const QString& location) {
  named_.clear();
  if (!CheckBox1->isChecked() || location.endsWith(QLatin1String("/Safe"))) return location;
  named_ = location;
  return location + QLatin1String("/Safe");
}

void TForm_BaseSave::SetLocationToBaseSafe(const QString& base) {
  const QString safe = SafeOf(base);
  AdminMakeFolder(safe);
  QStringList targets = AdminReadLines(TargetSavePath());
  if (targets.isEmpty()) targets << safe;
  targets[0] = safe;
  WriteDataList(TargetSavePath(), targets);
  if (!QFileInfo::exists(SaveListPath(safe))) WriteSaveList(safe, TSaveList{});
  SetLocation(safe);
}

void TForm_BaseSave::ChooseOtherLocation() {
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseAnyFolder, GetAdminText(7076));
  chooser.ShowTopPanel(false);
  chooser.ShowFolder(otherLocation_.isEmpty() ? location_ : otherLocation_);
  if (ExecDialog(chooser) != kChooseAnyFolder) return;
  const QString location = InSafeFolder(AdminCleanFolder(chooser.ChosenFolder()));
  otherLocation_ = location;
  SetLocation(location);
  QStringList targets = AdminReadLines(TargetSavePath());
  if (targets.isEmpty()) targets << location;
  targets[0] = location;
  while (targets.size() < 3) targets << QString();
  targets[2] = otherLocation_;
  WriteDataList(TargetSavePath(), targets);
}

void TForm_BaseSave::BackUpOther() {
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseBaseFolder, GetAdminText(7074));
  chooser.setProperty("adminHelpAnchor", QString::fromLatin1(kAdminHelpBackups));
  chooser.Button_RecBackupDir->setText(GetAdminText(7075));
  chooser.ShowTopPanel(false);
  chooser.ShowFolder(otherRemoteBase_);
  if (ExecDialog(chooser) != kChooseBaseFolder) return;
  const QString base = AdminCleanFolder(chooser.ChosenFolder());
  const QString remembered = otherRemoteBase_;
  BackUp(base, false);
  QStringList remote = AdminReadLines(RemoteBaseListPath());
  if (remote.isEmpty()) remote << QString();
  while (remote.size() < 2) remote << QString();
  remote[1] = remembered;
  WriteDataList(RemoteBaseListPath(), remote);
}

TBackupResult TForm_BaseSave::BackUp(const QString& base, bool localBase) {
  TypedLocation();
  // A place named that does not exist yet is made with its Safe folder (the
  // backup makes only the last folder of its place).
  if (!named_.isEmpty() && location_ == named_ + QLatin1String("/Safe")) AdminMakeFolder(named_);
  TBackupResult result;
  QString warning;
  {
    const TAdminWorking working(this, AdminText("Sauvegarde en cours : copie et vérification de la base…",
                                                "Backing up: copying and checking the database…"));
    result = BackupBase(base, location_, KeepCount(), localBase, QDateTime::currentDateTime(), &warning);
  }
  if (result == TBackupResult::Done && !warning.isEmpty()) {
    MessageDlg(warning, DialogType::Warning, DialogButton::OK);
  } else if (result == TBackupResult::Done) {
    const QStringList names = ReadSaveList(location_).names;
    const QString folder = location_ + QLatin1Char('/') + (names.isEmpty() ? QString() : names.last());
    MessageDlg(AdminText("La sauvegarde est faite.\rBase sauvegardée : %1\rSauvegarde : %2",
                         "The backup is done.\rDatabase backed up: %1\rBackup: %2")
                   .arg(BackupShown(base), BackupShown(folder)),
               DialogType::Information, DialogButton::OK);
  }
  return result;
}

void TForm_BaseSave::TypedLocation() {
  const QString typed = AdminCleanFolder(QDir::fromNativeSeparators(Edit1->text().trimmed()));
  if (typed.isEmpty() || typed == location_ || Edit1->text() == BackupShown(location_)) return;
  SetLocation(InSafeFolder(typed));
  QStringList targets = AdminReadLines(TargetSavePath());
  if (targets.isEmpty()) targets << location_;
  targets[0] = location_;
  WriteDataList(TargetSavePath(), targets);
}

void TForm_BaseSave::RelabelBackupWindow() {
  setWindowTitle(GetAdminText(7147));
  Label1->setText(GetAdminText(7137));
  Label2->setText(GetAdminText(7138));
  GroupBox1->setTitle(GetAdminText(7140));
  CheckBox1->setText(GetAdminText(7139));
  Button1->setText(GetAdminText(7141));
  Button2->setText(GetAdminText(7142));
  Button3->setText(GetAdminText(7143));
  Button4->setText(GetAdminText(7144));
  Button5->setText(GetAdminText(7145));
  if (Button6->text().isEmpty()) Button6->setText(GetAdminText(7146));
  Label_BLocale->setText(BackupShown(localBase_));
  Label_AutreBase->setText(GetAdminText(7062));
}

// ---------------------------------------------------------------- restore window

TForm_BaseRecup::TForm_BaseRecup(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_BaseRecup"));
  auto* layout = new QVBoxLayout(this);
  auto* where = new QGridLayout;
  Label1 = BackupLabel(this);
  Edit1 = new QLineEdit(this);  // typed, or chosen with the buttons below
  Button4 = BackupButton(this);
  Button5 = BackupButton(this);
  Button8 = BackupButton(this);
  where->addWidget(Label1, 0, 0, 1, 3);
  where->addWidget(Edit1, 1, 0, 1, 3);
  where->addWidget(Button4, 2, 0);
  where->addWidget(Button5, 2, 1);
  where->addWidget(Button8, 2, 2);
  layout->addLayout(where);
  ListTitle = BackupLabel(this);
  layout->addWidget(ListTitle);
  RadioGroup1 = new QListWidget(this);
  RadioGroup1->setMinimumHeight(140);
  layout->addWidget(RadioGroup1, 1);
  Memo1 = BackupLabel(this);
  Memo1->hide();
  layout->addWidget(Memo1);
  // One above the other: each caption whole, in either language.
  auto* marks = new QVBoxLayout;
  Button6 = BackupButton(this);
  Button7 = BackupButton(this);
  marks->addWidget(Button6);
  marks->addWidget(Button7);
  layout->addLayout(marks);
  GroupBox1 = ThreeBasesGroup(this, Button1, Label_BLocale, Button2, Label_RemoteBase, Button3, Label_AutreBase);
  layout->addWidget(GroupBox1);
  HelpButton = HelpRow(this, layout);
  setMinimumWidth(640);
  Button6->hide();
  Button7->hide();

  localBase_ = AdminCleanFolder(GetLocalBaseDir());
  RelabelRestoreWindow();
  connect(Button1, &QPushButton::clicked, this, [this] { Restore(1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Restore(2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Restore(3); });
  connect(Button4, &QPushButton::clicked, this, &TForm_BaseRecup::ChooseOtherLocation);
  connect(Button5, &QPushButton::clicked, this, [this] { SetLocationToBaseSafe(localBase_); });
  connect(Button8, &QPushButton::clicked, this, [this] { SetLocationToBaseSafe(remoteBase_); });
  connect(Button6, &QPushButton::clicked, this, &TForm_BaseRecup::DeleteRestoredBackup);
  connect(Button7, &QPushButton::clicked, this, &TForm_BaseRecup::CancelRestore);
  connect(RadioGroup1, &QListWidget::currentRowChanged, this, &TForm_BaseRecup::ItemSelected);
  connect(Edit1, &QLineEdit::editingFinished, this, [this] {
    const QString typed = AdminCleanFolder(QDir::fromNativeSeparators(Edit1->text().trimmed()));
    if (!typed.isEmpty() && typed != location_ && Edit1->text() != BackupShown(location_)) FillBackupList(typed);
  });

  for (QPushButton* button : {Button1, Button2, Button3}) button->setEnabled(false);
  if (!HasBaseSubfolders(localBase_)) {
    ShowMessage(GetAdminText(7112));
    return;
  }
  if (NoValidRemoteBase) {
    Label_RemoteBase->setText(GetAdminText(7113));
    Button8->setText(GetAdminText(7114));
    Button8->setEnabled(false);
  } else {
    remoteBase_ = AdminCleanFolder(GetRemoteBaseDir().folder);
    Label_RemoteBase->setText(BackupShown(remoteBase_));
    Button8->setText(BackupShown(remoteBase_));
    remoteEnabled_ = true;
  }
  bool exists = false;
  QStringList targets = AdminReadLines(TargetSavePath(), &exists);
  const QString lastBackupPlace = !targets.isEmpty() ? AdminCleanFolder(targets[0]) : QString();
  if (exists) {
    // The first line is the backup window's place: kept, for the next
    // opening to know where the last backup went.
    if (targets.isEmpty()) targets << QString();
    if (targets[0].trimmed().isEmpty()) targets[0] = SafeOf(localBase_);
    if (targets.size() == 1) {
      location_ = SafeOf(localBase_);
      otherLocation_ = SafeOf(localBase_);
    } else {
      otherLocation_ = targets[1];
      location_ = targets[1];
    }
  } else if (QFileInfo(SafeOf(localBase_)).isDir()) {
    targets = {SafeOf(localBase_), SafeOf(localBase_)};
    location_ = SafeOf(localBase_);
  }
  if (!targets.isEmpty()) WriteDataList(TargetSavePath(), targets);
  const QStringList remote = AdminReadLines(RemoteBaseListPath());
  if (!remote.isEmpty()) otherRemoteBase_ = remote[0];
  // Never on a place of another base than this computer's: the window
  // starts from this base's own place when the base changed since.
  const QStringList bases{localBase_, remoteBase_};
  if (!location_.isEmpty() && location_ != SafeOf(localBase_) && PlaceOfAnotherBase(location_, bases)) {
    location_ = SafeOf(localBase_);
    if (targets.size() > 1) targets[1] = location_;
    WriteDataList(TargetSavePath(), targets);
  }
  // Open on the place that holds the newest backup (where the last backup
  // went, a key as well as the base's own folder); between places whose
  // newest backups are as old, the one remembered, then the last backup's,
  // then the default place.
  QDateTime newest;
  QString newestPlace;
  for (const QString& place : {location_, lastBackupPlace, SafeOf(localBase_)}) {
    if (place.isEmpty() || (place != SafeOf(localBase_) && PlaceOfAnotherBase(place, bases))) continue;
    const QDateTime at = NewestBackupIn(place);
    if (at.isValid() && (!newest.isValid() || at > newest)) {
      newest = at;
      newestPlace = place;
    }
  }
  if (!newestPlace.isEmpty()) location_ = newestPlace;
  if (location_.isEmpty()) location_ = SafeOf(localBase_);
  FillBackupList(location_);
}

// As for the backup window: no field calls back once this class is gone.
TForm_BaseRecup::~TForm_BaseRecup() { DisconnectChildren(this); }

void TForm_BaseRecup::RelabelRestoreWindow() {
  setWindowTitle(GetAdminText(7148));
  Label1->setText(GetAdminText(7149));
  ListTitle->setText(GetAdminText(7150));
  GroupBox1->setTitle(GetAdminText(7151));
  Button1->setText(GetAdminText(7141));
  Button2->setText(GetAdminText(7142));
  Button3->setText(GetAdminText(7143));
  Button4->setText(GetAdminText(7144));
  Button5->setText(GetAdminText(7145));
  if (Button8->text().isEmpty()) Button8->setText(GetAdminText(7146));
  Button6->setText(GetAdminText(7152));
  Button7->setText(GetAdminText(7153));
  Label_BLocale->setText(BackupShown(localBase_));
  Label_AutreBase->setText(GetAdminText(7062));
}

void TForm_BaseRecup::FillBackupList(const QString& location) {
  location_ = AdminCleanFolder(location);
  Edit1->setText(BackupShown(location_));
  Memo1->clear();
  Memo1->hide();
  RadioGroup1->clear();
  names_.clear();
  for (QPushButton* button : {Button1, Button2, Button3}) button->setEnabled(false);
  const TSaveList list = ReadSaveList(location_);
  QString why;
  if (location_.isEmpty() || !QFileInfo(location_).isDir())
    why = GetAdminText(7069);
  else if (!list.exists)
    why = GetAdminText(7070) + QLatin1Char('\n') + GetAdminText(7071);
  else if (list.names.isEmpty())
    why = GetAdminText(7072);
  if (!why.isEmpty()) {
    Memo1->setText(why);
    Memo1->show();
    return;
  }
  names_ = list.names;
  for (int i = 0; i < names_.size(); ++i) {
    const QString fault = FaultMark(i);
    RadioGroup1->addItem(BackupItemText(names_[i]) + fault);
    if (!fault.isEmpty())
      RadioGroup1->item(i)->setToolTip(AdminText("Quand cette sauvegarde a été faite, des index de la base ne suivaient "
                                                 "plus ses lignes. Toutes ses lignes y sont : la récupération "
                                                 "reconstruit ses index.",
                                                 "When this backup was made, indexes of the database were out of step "
                                                 "with its rows. Every row is in it: the restore rebuilds its "
                                                 "indexes."));
  }
  RadioGroup1->setCurrentRow(RadioGroup1->count() - 1);
  Button1->setEnabled(true);
  Button3->setEnabled(true);
  Button2->setEnabled(remoteEnabled_);
}

void TForm_BaseRecup::MarkItem(int index, const QString& mark) {
  if (index < 0 || index >= RadioGroup1->count()) return;
  RadioGroup1->item(index)->setText(BackupItemText(names_[index]).left(25) + mark + FaultMark(index));
}

// A backup of a base whose indexes the full check found out of step is
// told apart in the list: restoring it rebuilds them.
QString TForm_BaseRecup::FaultMark(int index) const {
  if (index < 0 || index >= names_.size() || !BackupFullCheckFaulted(location_ + QLatin1Char('/') + names_[index]))
    return QString();
  return QLatin1String("   ") + AdminText("(base non saine : index à reconstruire)", "(database not sound: indexes to rebuild)");
}

void TForm_BaseRecup::Restore(int which) {
  QString target = which == 1 ? localBase_ : remoteBase_;
  if (which == 3) {
    TForm_ouline chooser(this);
    chooser.SetMode(kChooseBaseTree, GetAdminText(7074));
    chooser.Button_RecBackupDir->setText(GetAdminText(7075));
    chooser.ShowTopPanel(false);
    chooser.ShowFolder(otherRemoteBase_);
    if (ExecDialog(chooser) != kChooseBaseTree) return;
    target = AdminCleanFolder(chooser.ChosenFolder());
    otherRemoteBase_ = target;
  }
  const int index = RadioGroup1->currentRow();
  if (index < 0 || index >= names_.size()) return;
  if (!TakeAdminLock(target)) return;
  const QString backup = location_ + QLatin1Char('/') + names_[index];
  // Reading both sides for the question takes a while on a large base: the
  // window says so and stays drawn meanwhile.
  QString question;
  bool ready = false;
  {
    const TAdminWorking reading(this, AdminText("Lecture de la sauvegarde et de la base…",
                                                "Reading the backup and the database…"));
    ready = BackupReadyToRestore(backup);
    if (ready) question = RestoreQuestion(target, backup);
  }
  if (!ready || !AdminBaseFreeAndConfirmed({target}, question, true)) {
    ReleaseAdminLock();
    return;
  }
  bool restored = false;
  const bool whole = QFileInfo(target).isDir() && ReadSaveList(location_).names.contains(names_[index]) &&
                     MainBaseFileExists(backup) && SchemaBaseFileExists(backup);
  QString notes;
  std::optional<TAdminWorking> working;
  working.emplace(this, AdminText("Récupération en cours : copie et vérification de la sauvegarde…",
                                  "Restoring: copying and checking the backup…"));
  bool undoable = false;
  bool replacedUnsound = false;
  if (whole) restored = RestoreBaseFromBackup(target, backup, &notes, &undoable, &replacedUnsound);
  if (restored && replacedUnsound && !ReplacedUnsound.contains(target)) ReplacedUnsound << target;
  if (which == 3) {
    QStringList remote = AdminReadLines(RemoteBaseListPath());
    if (remote.isEmpty()) remote << QString();
    remote[0] = otherRemoteBase_;
    WriteDataList(RemoteBaseListPath(), remote);
  }
  if (restored) {
    LastRestoredBase = target;
    if (RestoredItemIndex >= 0 && RestoredItemIndex != index) MarkItem(RestoredItemIndex, QLatin1String("   ") + GetAdminText(7064));
    RestoredItemIndex = index;
    MarkItem(index, QLatin1String("     ") + GetAdminText(7063) + AdminDateText(QDate::currentDate()));
    Button6->show();
    // Nothing sound to put back: the copy kept is named in the box.
    Button7->setVisible(undoable);
    JournalOperation({GetAdminText(which == 1 ? 7119 : 7120), BackupShown(target), GetAdminText(7121), BackupShown(backup)});
  }
  working.reset();
  ReleaseAdminLock();
  // Said once the base is free again; a failed restore has said its reason.
  if (!whole)
    ShowMessage(AdminText("La récupération n'est pas faite : la base\r%1\rou la sauvegarde\r%2\rn'est plus entière. "
                          "Rien n'a été remplacé.",
                          "The restore is not done: the database\r%1\ror the backup\r%2\ris no longer whole. "
                          "Nothing was replaced.")
                    .arg(BackupShown(target), BackupShown(backup)));
  else if (restored)
    MessageDlg(AdminText("La récupération est faite : la base de Vocaris\r%1\rest celle de la sauvegarde du %2.",
                         "The restore is done: the Vocaris database\r%1\ris that of the backup of %2.")
                       .arg(BackupShown(target), BackupItemText(names_[index])) +
                   (undoable ? QStringLiteral("\r\r") + AdminText("« %1 » la remet dans l'état d'avant.",
                                                                   "\"%1\" puts it back as it was before.")
                                                             .arg(Button7->text())
                             : QString()) +
                   (notes.isEmpty() ? QString() : QStringLiteral("\r\r") + notes),
               notes.isEmpty() ? DialogType::Information : DialogType::Warning, DialogButton::OK);
}

namespace {
// What one side of the restore's question holds: its pupils and sessions, or
// why its main database cannot be read (a damaged one may count what it no
// longer holds); then why its curriculum database cannot be, if it cannot.
QString HoldsText(const QString& mainFile, const QString& schemaFile) {
  QString why, text;
  // Each reason inside the brackets, without the full stop that ends it alone.
  const auto clause = [&why] { return why.endsWith(QLatin1Char('.')) ? why.chopped(1) : why; };
  if (!AdminDatabaseSound(mainFile, VocarDatabase::Main, &why)) {
    text = AdminText("illisible : %1", "cannot be read: %1").arg(clause());
  } else {
    const TBaseDatabaseFile at = BaseDatabaseAt(mainFile);
    text = BaseCountsText(CountPupilsAndSessionsIn(at.Root, at.Rel));
  }
  if (!AdminDatabaseSound(schemaFile, VocarDatabase::Schema, &why))
    text += AdminText(" ; illisible : %1", "; cannot be read: %1").arg(clause());
  return text;
}
}  // namespace

QString TForm_BaseRecup::RestoreQuestion(const QString& target, const QString& backup) const {
  // The backup by the date the list shows, and what each side holds.
  const QString when = BackupItemText(QFileInfo(backup).fileName());
  // Counting a large base's rows takes seconds: the note says so, rather
  // than the check before it.
  AdminProgress(TAdminStep::Count, AdminText("la base", "the database"));
  const QString baseHolds = AdminWhileWorking([&] {
    return HoldsText(BaseDatabaseOf(target, VocarDatabase::Main).Path(), BaseDatabaseOf(target, VocarDatabase::Schema).Path());
  });
  AdminProgress(TAdminStep::Count, AdminText("la sauvegarde", "the backup"));
  const QString backupHolds = AdminWhileWorking([&] {
    return HoldsText(backup + QStringLiteral("/Base.abs"), backup + QStringLiteral("/SchemaBase.abs"));
  });
  const QString question = AdminText("Remplacer la base de Vocaris :\r%1\r(%3)\rpar la sauvegarde du %2\r(%4) ?",
                                     "Replace the Vocaris database:\r%1\r(%3)\rwith the backup of %2\r(%4)?")
                               .arg(BackupShown(target), when, baseHolds, backupHolds);
  // The base a move replaced, kept in the folder the moved base now holds:
  // restoring it brings that other base back in place of the current one.
  const TMovedOver moved = MovedOverBackup(backup);
  if (!moved.IsEmpty() && AdminSameFile(moved.base, target))
    return question + QStringLiteral("\r\r") +
           AdminText("Cette sauvegarde n'est pas celle de la base actuelle : c'est celle de l'autre base qui était "
                     "dans ce dossier avant que le déplacement du %1 y mette la base venue de :\r%2\rLa base "
                     "actuelle sera remplacée tout entière par cette autre base.",
                     "This backup is not of the current database: it is of the other database that was in this "
                     "folder before the move of %1 put there the database from:\r%2\rThe whole current database "
                     "will be replaced by that other database.")
               .arg(when, BackupShown(moved.movedFrom));
  // A backup of another base (another folder's, a base since moved or made
  // anew elsewhere) says so, and whose it is, before anything is replaced.
  if (!IsBackupOfBase(backup, target))
    return question + QStringLiteral("\r\r") +
           AdminText("Attention : cette sauvegarde n'est pas celle de cette base. Elle a été faite de la base :\r%1\r"
                     "La base actuelle sera remplacée tout entière par cette autre base.",
                     "Beware: this backup is not of this database. It was made of the database:\r%1\rThe whole "
                     "current database will be replaced by that other database.")
               .arg(PlantedTextShown(BackupShown(BackupBaseOf(backup))));
  return question + QStringLiteral("\r\r") +
         AdminText("Ce qui a été enregistré depuis cette sauvegarde sera remplacé.",
                   "What was saved since that backup will be replaced.");
}

void TForm_BaseRecup::ItemSelected() {
  if (RadioGroup1->count() == 0 || LastRestoredBase.isEmpty()) return;
  Button6->setVisible(RadioGroup1->currentRow() == RestoredItemIndex);
}

void TForm_BaseRecup::DeleteRestoredBackup() {
  const int index = RadioGroup1->currentRow();
  if (LastRestoredBase.isEmpty() || index < 0 || index >= names_.size()) return;
  TSaveList list = ReadSaveList(location_);
  if (!list.exists || !list.names.contains(names_[index])) return;
  const QString itemText = RadioGroup1->item(index)->text();
  const QString where = BackupShown(location_) + QLatin1String("\\  du ") + itemText;
  if (MessageDlg(GetAdminText(7073) + QLatin1Char('\r') + where, DialogType::Warning,
                 DialogButton::Yes | DialogButton::No) != mrYes)
    return;
  const QString folder = location_ + QLatin1Char('/') + names_[index];
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    AdminRemoveFile(file.absoluteFilePath());
  if (!AdminRemoveFolder(folder)) {
    ShowMessage(AdminText("La sauvegarde %1 ne peut pas être supprimée.", "The backup %1 cannot be deleted.")
                    .arg(BackupShown(folder)));
    return;
  }
  list.names.removeOne(names_[index]);
  WriteSaveList(location_, list);
  if (RestoredItemIndex == index)
    RestoredItemIndex = -1;
  else if (RestoredItemIndex > index)
    --RestoredItemIndex;
  names_.removeAt(index);
  delete RadioGroup1->takeItem(index);
  Button6->hide();
  RadioGroup1->setCurrentRow(RadioGroup1->count() - 1);
  JournalOperation({GetAdminText(7124), where});
}

void TForm_BaseRecup::CancelRestore() {
  if (LastRestoredBase.isEmpty()) return;
  if (RestoredItemIndex < 0 &&
      MessageDlg(GetAdminText(7066), DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes)
    return;
  if (!TakeAdminLock(LastRestoredBase)) return;
  if (!AdminBaseFreeAndConfirmed({LastRestoredBase}, CancelRestoreQuestionFor(LastRestoredBase, Button7->text()))) {
    ReleaseAdminLock();
    return;
  }
  const bool undone = UndoLastRestore(LastRestoredBase, Button7->text());
  ReleaseAdminLock();
  if (!undone) return;
  Button6->hide();
  Button7->hide();
  if (RestoredItemIndex >= 0) MarkItem(RestoredItemIndex, QLatin1String("   ") + GetAdminText(7064));
  JournalOperation({GetAdminText(7122), BackupShown(LastRestoredBase), GetAdminText(7123)});
  // Said as the restore itself is, once the base is free again.
  MessageDlg(RestoreCancelledText(LastRestoredBase, Button7->text()), DialogType::Information, DialogButton::OK);
}

void TForm_BaseRecup::ChooseOtherLocation() {
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseAnyFolder, GetAdminText(7068));
  chooser.ShowTopPanel(false);
  chooser.ShowFolder(otherLocation_.isEmpty() ? location_ : otherLocation_);
  if (ExecDialog(chooser) != kChooseAnyFolder) return;
  const QString chosen = AdminCleanFolder(chooser.ChosenFolder());
  if (chosen != location_) RestoredItemIndex = -1;
  location_ = otherLocation_ = chosen;
  bool exists = false;
  QStringList targets = AdminReadLines(TargetSavePath(), &exists);
  if (!exists || targets.isEmpty()) targets = {SafeOf(chosen)};
  if (targets.size() == 1) targets << location_;
  targets[1] = location_;
  WriteDataList(TargetSavePath(), targets);
  FillBackupList(location_);
  Button7->hide();
}

void TForm_BaseRecup::SetLocationToBaseSafe(const QString& base) {
  const QString safe = SafeOf(base);
  if (location_ == safe) return;
  location_ = safe;
  bool exists = false;
  QStringList targets = AdminReadLines(TargetSavePath(), &exists);
  if (!exists)
    targets = {safe, otherLocation_, safe};
  else if (targets.isEmpty())
    targets = {safe, otherLocation_};
  else if (targets.size() == 1)
    targets << otherLocation_;
  else
    targets[1] = otherLocation_;
  WriteDataList(TargetSavePath(), targets);
  FillBackupList(location_);
  Button7->hide();
}

}  // namespace vocaris
