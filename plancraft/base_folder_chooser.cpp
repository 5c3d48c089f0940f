/*
 * Lets the user pick a remote base folder in a modal window and has the data module switch to it
 * afterwards. The window writes NetworkBaseFolder directly: applying validates and stores a
 * folder, undoing puts back the one found when the window was built. The closing buttons turn
 * changed_ and the choice between freeing and hiding into one result code. OpenBaseFolderChooser
 * reads that code to decide whether to delete the single window kept in g_keptChooser and whether
 * to switch the base.
 */
#include "plancraft/base_folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "plancraft/editor_data_module.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

QString NetworkBaseFolder;

namespace {

// The window is also a child of the parent it was built with, so that parent has to call
// FreeBaseFolderChooser before it goes, or this pointer is left dangling.
TForm_ouline* g_keptChooser = nullptr;

void ChooserColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

TForm_ouline::TForm_ouline(TDataModuleShemaDir& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), data_(data) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Recherche de Bases Vocaris distantes"));
  // Read once, at construction. A window kept by "Au revoir" and opened again still undoes to this
  // folder, not to the one in force at its latest opening.
  startingFolder_ = NetworkBaseFolder;
  networkRoot_ = QStringLiteral("/");
  desktopRoot_ = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!QFileInfo(desktopRoot_).isDir()) desktopRoot_ = QDir::homePath();

  auto* current = new QWidget(this);
  ChooserColour(current, QPalette::Window, QColor(0, 0, 128));
  Label_CurrentTitle = new QLabel(QStringLiteral("Base de donnée Vocaris actuelle :"), current);
  Label_Current = new QLabel(NetworkBaseFolder, current);
  for (QLabel* l : {Label_CurrentTitle, Label_Current}) ChooserColour(l, QPalette::WindowText, Qt::white);
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->addWidget(Label_CurrentTitle);
  currentLayout->addWidget(Label_Current);

  auto* group = new QGroupBox(QStringLiteral("Indiquer l'ordinateur distant"), this);
  ChooserColour(group, QPalette::Window, QColor(192, 192, 192));
  Edit_Folder = new QLineEdit(group);
  Model = new QFileSystemModel(this);
  Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  Model->setRootPath(networkRoot_);
  ShellTree = new QTreeView(group);
  ShellTree->setModel(Model);
  for (int c = 1; c < Model->columnCount(); ++c) ShellTree->hideColumn(c);
  ShellTree->setHeaderHidden(true);
  ShellTree->setRootIndex(Model->index(networkRoot_));
  ShellTree->setMinimumSize(360, 260);
  auto* exploreLabel = new QLabel(QStringLiteral("Explorer "), group);
  ComboBox_Explore = new QComboBox(group);
  ComboBox_Explore->addItems({QStringLiteral("Réseau"), QStringLiteral("Bureau")});
  auto* explore = new QHBoxLayout;
  explore->addWidget(exploreLabel);
  explore->addWidget(ComboBox_Explore, 1);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(Edit_Folder);
  groupLayout->addWidget(ShellTree, 1);
  groupLayout->addLayout(explore);

  Button_Apply = new QPushButton(QStringLiteral("Appliquer"), this);
  Button_Apply->setToolTip(
      QStringLiteral("Applique les modifications et\nDésigne cet emplacement comme\nnouvelle base"));
  Button_Bye = new QPushButton(QStringLiteral("Adieu"), this);
  Button_Bye->setToolTip(QStringLiteral("Ferme cette fenêtre en libérant la mémoire"));
  Button_SeeYou = new QPushButton(QStringLiteral("Au revoir"), this);
  Button_SeeYou->setToolTip(QStringLiteral(
      "Ferme cette fenêtre en conservant son état.\nPermet de revenir sans attendre la réponse du réseaux."));
  Button_Undo = new QPushButton(QStringLiteral("Défaire"), this);
  Button_Undo->setToolTip(QStringLiteral("Supprime les modifications et\nrétablit la base d'origine"));
  Button_Cancel = new QPushButton(QStringLiteral("Annuler"), this);
  Button_Cancel->setToolTip(QStringLiteral("Ferme la fenêtre sans appliquer les modifications"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button_Apply, Button_Bye, Button_SeeYou, Button_Undo, Button_Cancel}) {
    b->setToolTipDuration(3000);
    // In a QDialog, push buttons are auto-default unless told otherwise, and Enter typed in
    // Edit_Folder would press one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(current);
  layout->addWidget(group, 1);
  layout->addLayout(buttons);

  connect(Button_Apply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
  connect(Button_Bye, &QPushButton::clicked, this, [this] { ButtonByeClick(); });
  connect(Button_SeeYou, &QPushButton::clicked, this, [this] { ButtonSeeYouClick(); });
  connect(Button_Undo, &QPushButton::clicked, this, [this] { ButtonUndoClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  // Connected after the list is filled, as adding the first item changes the current index.
  connect(ComboBox_Explore, &QComboBox::currentIndexChanged, this, [this] { ExploreChanged(); });
  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeSelectionChanged(); });
  connect(Edit_Folder, &QLineEdit::textChanged, this, [this] { changed_ = true; });
}

void TForm_ouline::SetRoots(const QString& network, const QString& desktop) {
  networkRoot_ = network;
  desktopRoot_ = desktop;
  ExploreChanged();
}

void TForm_ouline::ExploreChanged() {
  const QString root = ComboBox_Explore->currentIndex() == 1 ? desktopRoot_ : networkRoot_;
  // setRootPath makes the model load and watch the folder; the view shows it only through its own
  // root index, so both are needed.
  Model->setRootPath(root);
  ShellTree->setRootIndex(Model->index(root));
}

void TForm_ouline::TreeSelectionChanged() {
  const QModelIndex index = ShellTree->currentIndex();
  if (index.isValid()) Edit_Folder->setText(Model->filePath(index));
}

// Validates the text as typed, so a path need not be picked in the tree. A refused folder leaves
// NetworkBaseFolder alone, and an accepted one is only noted: the data module switches once the
// window has closed.
void TForm_ouline::ButtonApplyClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool valid = data_.IsValidBaseFolder(Edit_Folder->text());
  QApplication::restoreOverrideCursor();
  if (valid) {
    NetworkBaseFolder = Edit_Folder->text();
    Label_Current->setText(NetworkBaseFolder);
    changed_ = true;
  } else {
    MessageDlg(QStringLiteral("Répertoire non valide"), DialogType::Warning, DialogButton::OK);
  }
  ShellTree->setFocus();
}

void TForm_ouline::ButtonByeClick() { done(changed_ ? ClosedChanged : ClosedUnchanged); }
void TForm_ouline::ButtonSeeYouClick() { done(changed_ ? HiddenChanged : HiddenUnchanged); }

void TForm_ouline::ButtonUndoClick() {
  // Compared before the folder is put back, since afterwards the two are equal. Undoing a folder
  // that was applied is itself a change, which makes the closing code lead to a switch back.
  changed_ = NetworkBaseFolder != startingFolder_;
  NetworkBaseFolder = startingFolder_;
  Label_Current->setText(NetworkBaseFolder);
}

void TForm_ouline::ButtonCancelClick() {
  changed_ = false;
  done(ClosedUnchanged);
}

void TForm_ouline::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Button_Bye->setFocus();
}

TForm_ouline* KeptBaseFolderChooser() { return g_keptChooser; }

void FreeBaseFolderChooser() {
  delete g_keptChooser;
  g_keptChooser = nullptr;
}

int OpenBaseFolderChooser(TDataModuleShemaDir& data, QWidget* parent) {
  if (!g_keptChooser) g_keptChooser = new TForm_ouline(data, parent);
  g_keptChooser->setResult(0);
  // A kept window may still show the folder of its last use.
  g_keptChooser->Label_Current->setText(NetworkBaseFolder);
  const int result = ExecDialog(*g_keptChooser);
  // Codes 0 (closed without a button), 1 and 2 free the window, 4 and 5 keep it. The window may be
  // gone after this line, so only result is used from here on.
  if (result < TForm_ouline::HiddenChanged) FreeBaseFolderChooser();
  if ((result == TForm_ouline::ClosedChanged || result == TForm_ouline::HiddenChanged) &&
      data.IsValidBaseFolder(NetworkBaseFolder))
    data.SwitchBase(NetworkBaseFolder);
  return result;
}

}  // namespace vocaris::plancraft
