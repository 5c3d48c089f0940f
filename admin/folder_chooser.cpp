/*
 * Tests whether a folder can serve as a base, lists places where one may be found, and runs the
 * dialog that picks one. The edit field holds the choice: the tree and the list of places write
 * into it, and Apply reads it back through ChosenFolder. In the folder modes Apply closes the
 * window with the mode's number as result; in designation mode it stores the text in a global and
 * leaves the window open for the other buttons to close. Refusals go through NotValid, which gets
 * its reason from ChosenFolderFault. The caller sets mode and target first, since Apply branches
 * on them.
 */
#include "admin/folder_chooser.h"

#include <QDir>
#include <QListWidget>
#include <QStorageInfo>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/admin_base.h"
#include "admin/admin_help.h"
#include "admin/admin_messages.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace vocaris {

// Both outlive the window. The constructor reads DesignatedBaseText for its label and for the text
// Undo goes back to, so a value set earlier shows in the next window built.
QString DesignatedBaseText;
QString OtherComputerText;

// Not a pure test: a folder that holds both databases but no NetDir gets one, and the answer is
// false when it cannot be made.
bool IsUsableBaseFolder(const QString& folder) {
  const QString dir = TrimTrailingBackslash(folder);
  // An empty path would make QDir look in the working folder.
  if (dir.isEmpty()) return false;
  const QDir d(dir);
  // Each database is looked for on its own, so Base.abs in the folder itself and SchemaBase.abs in
  // ShemaBase pass together.
  if (!d.exists(QStringLiteral("Base.abs")) && !d.exists(QStringLiteral("Base/Base.abs"))) return false;
  if (!d.exists(QStringLiteral("SchemaBase.abs")) && !d.exists(QStringLiteral("ShemaBase/SchemaBase.abs"))) return false;
  // Made through the base's opened folder, with the base's sharing: never
  // through a link another account put at the base's folders.
  const TBaseFolder base = TBaseFolder::Open(dir);
  return base.IsFolder(QStringLiteral("NetDir")) || base.MakeFolder(QStringLiteral("NetDir"));
}

// Looks at the two subfolders only, not at the databases in them, and creates nothing.
bool HasBaseAndSchemaFolders(const QString& folder) {
  const QDir d(TrimTrailingBackslash(folder));
  return !folder.isEmpty() && QFileInfo(d.filePath(QStringLiteral("Base"))).isDir() &&
         QFileInfo(d.filePath(QStringLiteral("ShemaBase"))).isDir();
}

// Mounts are kept by type, whatever their path; usual folders only if they exist. With mounts
// /mnt/srv (cifs) and / (ext4) and an existing /mnt as usual folder, the result is /mnt/srv, /mnt.
QStringList NetworkPlaces(const QList<QPair<QString, QString>>& mounts, const QStringList& usual) {
  static const QStringList kNetworkTypes = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "fuse.sshfs", "sshfs",
                                            "davfs", "fuse.davfs", "9p", "afs", "glusterfs", "ceph"};
  QStringList places;
  for (const auto& [point, type] : mounts)
    if (kNetworkTypes.contains(type, Qt::CaseInsensitive) && !places.contains(point)) places << point;
  for (const QString& folder : usual)
    if (QFileInfo(folder).isDir() && !places.contains(folder)) places << folder;
  return places;
}

QStringList NetworkPlaces() {
  QList<QPair<QString, QString>> mounts;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    mounts.append({volume.rootPath(), QString::fromLatin1(volume.fileSystemType())});
  const QString user = qEnvironmentVariable("USER");
  return NetworkPlaces(mounts, {QStringLiteral("/mnt"), QStringLiteral("/media"),
                                QStringLiteral("/run/media/") + user, QStringLiteral("/net")});
}

QStringList BasePlaces(const QString& current, const QStringList& shares) {
  QStringList places;
  const auto add = [&places](const QString& folder) {
    // Cleaned before the comparison, so that /mnt/ and /mnt count as one place.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (!clean.isEmpty() && QFileInfo(clean).isDir() && !places.contains(clean)) places << clean;
  };
  // The parent, so that the current base appears among its neighbours: /srv/vocaris/B gives
  // /srv/vocaris.
  if (!current.isEmpty()) add(QFileInfo(QDir::cleanPath(current)).absolutePath());
  add(SharedDataFolder());
  for (const QString& share : shares) add(share);
  // Guarantees a non-empty list, which OpenAtBasePlaces relies on when it takes the first place.
  // For a base at /B the parent already is "/", which then stays first and is not repeated.
  add(QStringLiteral("/"));
  return places;
}

// The checks run from the general to the particular, so the first one that fails gives the reason.
// In base folder mode this may create NetDir, as IsUsableBaseFolder does.
QString ChosenFolderFault(const QString& folder, int mode) {
  const QString dir = TrimTrailingBackslash(folder);
  const QString shown = QDir::toNativeSeparators(dir);
  if (dir.isEmpty()) return AdminText("Aucun dossier n'est indiqué.", "No folder is given.");
  const QFileInfo info(dir);
  if (!info.exists()) return AdminText("Le dossier %1 n'existe pas.", "The folder %1 does not exist.").arg(shown);
  if (!info.isDir()) return AdminText("%1 n'est pas un dossier.", "%1 is not a folder.").arg(shown);
  // A folder needs the execute right to be entered; without this test its databases would be
  // reported as missing when they only cannot be reached.
  if (!info.isReadable() || !info.isExecutable())
    return AdminText("Le dossier %1 ne peut pas être lu avec les droits de ce compte.",
                     "The folder %1 cannot be read with this account's rights.")
        .arg(shown);
  const QDir d(dir);
  const bool main = d.exists(QStringLiteral("Base.abs")) || d.exists(QStringLiteral("Base/Base.abs"));
  const bool schema = d.exists(QStringLiteral("SchemaBase.abs")) || d.exists(QStringLiteral("ShemaBase/SchemaBase.abs"));
  if (mode == kChooseBaseTree) {
    if (HasBaseAndSchemaFolders(dir)) return {};
    return AdminText("Le dossier %1 n'est pas un dossier de base de Vocaris : il n'a pas les sous-dossiers "
                     "Base et ShemaBase.",
                     "The folder %1 is not a Vocaris database folder: it lacks the subfolders Base and "
                     "ShemaBase.")
        .arg(shown);
  }
  if (mode == kChooseAnyFolder) return {};
  // One file is named at a time: with both missing it is Base.abs, and SchemaBase.abs only once
  // Base.abs is found.
  if (!main || !schema)
    return AdminText("Le dossier %1 n'est pas un dossier de base de Vocaris : %2 n'y est pas (ni dans son "
                     "sous-dossier %3).",
                     "The folder %1 is not a Vocaris database folder: %2 is not there (nor in its subfolder %3).")
        .arg(shown, main ? QStringLiteral("SchemaBase.abs") : QStringLiteral("Base.abs"),
             main ? QStringLiteral("ShemaBase") : QStringLiteral("Base"));
  // Both databases were found above, so what can still fail here is making NetDir.
  if (!IsUsableBaseFolder(dir))
    return AdminText("Le dossier de verrous NetDir ne peut pas être créé dans %1.",
                     "The lock folder NetDir cannot be made in %1.")
        .arg(shown);
  return {};
}

bool TForm_ouline::IsChosenBaseValid(const QString& folder) {
  const QString dir = TrimTrailingBackslash(folder);
  return !dir.isEmpty() && QFileInfo(dir).isDir() && IsUsableBaseFolder(dir);
}

TForm_ouline::TForm_ouline(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_ouline"));
  auto* layout = new QVBoxLayout(this);
  TopPanel = new QWidget(this);
  auto* top = new QVBoxLayout(TopPanel);
  top->setContentsMargins(4, 4, 4, 4);
  Label1 = new QLabel(AdminText("Base de données Vocaris actuelle :", "Current Vocaris database:"), TopPanel);
  Label2 = new QLabel(TopPanel);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  top->addWidget(Label1);
  top->addWidget(Label2);
  layout->addWidget(TopPanel);

  GroupBox1 = new QGroupBox(AdminText("Indiquer l'ordinateur distant", "Give the remote computer"), this);
  auto* grid = new QGridLayout(GroupBox1);
  Edit1 = new QLineEdit(GroupBox1);
  grid->addWidget(Edit1, 0, 0, 1, 4);
  Button_RecBackupDir = new QPushButton(GroupBox1);
  Button_Annule = new QPushButton(GroupBox1);
  Button_Hiden = new QPushButton(GroupBox1);
  Button_Exit = new QPushButton(GroupBox1);
  Button_Abort = new QPushButton(GroupBox1);
  grid->addWidget(Button_RecBackupDir, 1, 0);
  grid->addWidget(Button_Annule, 1, 1);
  grid->addWidget(Button_Hiden, 1, 2);
  grid->addWidget(Button_Exit, 1, 3);
  RadioGroup1 = new QGroupBox(GroupBox1);
  auto* radios = new QHBoxLayout(RadioGroup1);
  RadioNetwork = new QRadioButton(RadioGroup1);
  RadioDesktop = new QRadioButton(RadioGroup1);
  radios->addWidget(RadioNetwork);
  radios->addWidget(RadioDesktop);
  grid->addWidget(RadioGroup1, 2, 0, 1, 3);
  grid->addWidget(Button_Abort, 2, 3);
  layout->addWidget(GroupBox1);

  model_ = new QFileSystemModel(this);
  // Symbolic links are left out of the tree.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  model_->setRootPath(QStringLiteral("/"));
  ShellTreeView1 = new QTreeView(this);
  ShellTreeView1->setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) ShellTreeView1->hideColumn(column);
  ShellTreeView1->header()->hide();
  ShellTreeView1->setMinimumHeight(220);
  ListPlaces = new QListWidget(this);
  ListPlaces->setMaximumHeight(110);
  layout->addWidget(ListPlaces);
  layout->addWidget(ShellTreeView1, 1);
  auto* helpRow = new QHBoxLayout;
  helpRow->addStretch(1);
  HelpButton = AddAdminHelpButton(this, helpRow);
  layout->addLayout(helpRow);
  resize(520, 560);

  // Taken once, when the window is built: hiding and showing the window again does not move the
  // point Undo returns to.
  remembered_ = DesignatedBaseText;
  Label2->setText(DesignatedBaseText);
  // The starting state is set before the signals are connected, so no handler runs and Changed
  // stays false; that is why the root and the places are set by hand here.
  RadioNetwork->setChecked(true);
  SetRoot(QStringLiteral("/"));
  ShowPlaces(true);
  RelabelChooser();
  connect(ListPlaces, &QListWidget::currentTextChanged, this, [this](const QString& place) {
    // The text is empty when the list loses its current item, as when it is cleared.
    if (place.isEmpty()) return;
    // A place outside the tree's top becomes its top.
    const QString top = model_->filePath(ShellTreeView1->rootIndex());
    // The added slashes compare whole folder names: with /mnt as top, /mnt2/ does not start with
    // /mnt/ and becomes the new top, while /mnt itself counts as inside. The top "/" already ends
    // in one and gets no second.
    if (top.isEmpty() || !(place + QLatin1Char('/')).startsWith(top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/')))
      SetRoot(place);
    ShowFolder(place);
    Changed = true;
  });

  // The folders above the one shown are read in the background: it is
  // brought into view again as each of them comes in.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
    // Passes for the shown folder and those above it: with /srv/B shown, the loading of /srv
    // scrolls again, that of /home does not.
    if (shownFolder_.isEmpty() || !(shownFolder_ + QLatin1Char('/')).startsWith(loaded)) return;
    ShellTreeView1->scrollTo(model_->index(shownFolder_), QAbstractItemView::PositionAtCenter);
  });
  // Must come after setModel, which gives the view a new selection model.
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid()) Edit1->setText(model_->filePath(index));
          });
  // textEdited reports typing, not setText, so the places' handler and Apply set Changed
  // themselves.
  connect(Edit1, &QLineEdit::textEdited, this, [this] { Changed = true; });
  connect(RadioNetwork, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SetRoot(QStringLiteral("/"));
    ShowPlaces(on);
  });
  connect(RadioDesktop, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SetRoot(QDir::homePath());
  });
  connect(ShellTreeView1, &QTreeView::doubleClicked, this, [this] { SetRoot(QStringLiteral("/")); });
  connect(Button_RecBackupDir, &QPushButton::clicked, this, &TForm_ouline::Apply);
  connect(Button_Annule, &QPushButton::clicked, this, &TForm_ouline::Undo);
  // The result tells target, button and change together: 1 (changed) or 2 for this computer, 11 or
  // 12 for another. Button_Hiden gives 4 or 5, and 14 or 15.
  connect(Button_Exit, &QPushButton::clicked, this, [this] { done(ChooserTarget + (Changed ? 1 : 2)); });
  connect(Button_Hiden, &QPushButton::clicked, this, [this] { done(ChooserTarget + (Changed ? 4 : 5)); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] {
    Changed = false;
    done(mrCancel);
  });
}

void TForm_ouline::SetMode(int mode, const QString& title) {
  ChooserMode = mode;
  // The help's paragraph on what the folder is chosen for: base folders for
  // the synchronisation, any folder for the backups, the designation and
  // the bases' places.
  setProperty("adminHelpAnchor", QString::fromLatin1(mode == kChooseBaseFolder ? kAdminHelpSync
                                                      : mode == kChooseDesignation ? kAdminHelpPlaces
                                                                                   : kAdminHelpBackups));
  setWindowTitle(title);
  ShowDesignationButtons(mode == kChooseDesignation);
}

void TForm_ouline::ShowTopPanel(bool shown) { TopPanel->setVisible(shown); }
void TForm_ouline::ShowRootChoice(bool shown) {
  RadioGroup1->setVisible(shown);
  ShowPlaces(shown && RadioNetwork->isChecked());
}

// The shares are read anew each time, so one mounted since the last call appears. This also
// replaces whatever OpenAtBasePlaces put in the list.
void TForm_ouline::ShowPlaces(bool shown) {
  // The whole file system stays in the tree; the list puts other computers'
  // shares, and the folders where they are usually mounted, first.
  ListPlaces->clear();
  if (shown) ListPlaces->addItems(NetworkPlaces());
  ListPlaces->setVisible(shown);
}

void TForm_ouline::ShowDesignationButtons(bool shown) {
  Button_Annule->setVisible(shown);
  Button_Hiden->setVisible(shown);
  Button_Exit->setVisible(shown);
}

// Moves only the top of the tree; the field keeps its text.
void TForm_ouline::SetRoot(const QString& folder) {
  ShellTreeView1->setRootIndex(model_->index(folder));
}

void TForm_ouline::ShowFolder(const QString& folder) {
  // A name that is no folder here, such as another computer's, leaves the tree and the field as
  // they are.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  const QModelIndex index = model_->index(folder);
  ShellTreeView1->setCurrentIndex(index);
  ShellTreeView1->scrollTo(index);
  ShellTreeView1->expand(index);
  // Comes after setCurrentIndex, whose handler writes the model's path into the field: the folder
  // as given has the last word.
  Edit1->setText(folder);
  shownFolder_ = folder;
}

void TForm_ouline::OpenAtBasePlaces(const QString& current) {
  const QStringList places = BasePlaces(current, NetworkPlaces());
  // Keeps the places' handler from running while the list is refilled, so that opening the window
  // does not count as a change.
  const QSignalBlocker quiet(ListPlaces);
  ListPlaces->clear();
  ListPlaces->addItems(places);
  ListPlaces->setVisible(true);
  SetRoot(places.value(0));
  // An empty or vanished current base falls back to the first place.
  ShowFolder(QFileInfo(current).isDir() ? QDir::cleanPath(current) : places.value(0));
}

QString TForm_ouline::ChosenFolder() const { return TrimTrailingBackslash(Edit1->text().trimmed()); }

void TForm_ouline::RelabelChooser() {
  // A title given through SetMode survives a new labelling; only an empty one takes the default.
  if (windowTitle().isEmpty()) setWindowTitle(GetAdminText(7094));
  // The hints are written on several lines; each stays two seconds.
  const auto hint = [](QPushButton* button, int text, int tip) {
    button->setText(GetAdminText(text));
    button->setToolTip(GetAdminText(tip).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    button->setToolTipDuration(2000);
  };
  hint(Button_RecBackupDir, 7080, 7083);
  hint(Button_Annule, 7086, 7087);
  hint(Button_Hiden, 7081, 7084);
  hint(Button_Exit, 7082, 7085);
  hint(Button_Abort, 7088, 7089);
  RadioNetwork->setText(GetAdminText(7090));
  RadioDesktop->setText(GetAdminText(7091));
}

void TForm_ouline::NotValid(const QString& folder) {
  QString why = ChosenFolderFault(folder, ChooserMode == kChooseDesignation ? kChooseBaseFolder : ChooserMode);
  // The folder is examined a second time here and may pass by now, leaving no reason; indexing an
  // empty string would be out of range.
  if (!why.isEmpty()) why[0] = why[0].toLower();  // after the colon
  MessageDlg(AdminText("Répertoire non valide : %1", "Invalid folder: %1").arg(why), DialogType::Warning,
             DialogButton::OK);
  Edit1->setFocus();
}

// A refused folder leaves the window open with the field focused, and nothing is stored.
void TForm_ouline::Apply() {
  const QString folder = ChosenFolder();
  switch (ChooserMode) {
    case kChooseAnyFolder:
      // Only an empty field is refused: a typed folder that does not exist yet is accepted in this
      // mode.
      if (folder.isEmpty()) return NotValid(folder);
      done(kChooseAnyFolder);
      return;
    case kChooseBaseFolder:
      if (!IsChosenBaseValid(folder)) return NotValid(folder);
      done(kChooseBaseFolder);
      return;
    case kChooseBaseTree:
      if (!HasBaseAndSchemaFolders(folder)) return NotValid(folder);
      done(kChooseBaseTree);
      return;
    default:
      break;
  }
  if (ChooserTarget == kTargetOtherComputer) {
    OtherComputerText = folder;  // a share mounted here, or a name: what it reaches is checked when applied
  } else {
    // The same test as in base folder mode, so NetDir may be created before the base is
    // designated.
    if (!IsChosenBaseValid(folder)) return NotValid(folder);
    DesignatedBaseText = folder;
  }
  Label2->setText(QDir::toNativeSeparators(folder));
  // The field keeps the folder taken: the tree shows it as its current item
  // (a tree given the focus without one would take its first folder).
  ShowFolder(folder);
  Changed = true;
}

void TForm_ouline::Undo() {
  // Compared before the old text is put back; afterwards both would be equal and Changed could
  // only be false.
  Changed = DesignatedBaseText != remembered_;
  DesignatedBaseText = remembered_;
  Label2->setText(remembered_);
}

}  // namespace vocaris
