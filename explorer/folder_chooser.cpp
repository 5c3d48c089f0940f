/*
 * Lets the teacher pick a base folder, by tree or by typed path, and reports the outcome through
 * the dialog's result code. Browsing only fills the path field; a folder counts once
 * Button_RecBackupDirClick has found it usable and stored it in current_. The window that opened
 * the dialog then reads CurrentBaseFolder and does the switching itself. Alongside, changed_
 * records that something was touched, and the closing buttons turn it into the code. start_ keeps
 * the folder given at construction for the two buttons that go back to it.
 */
#include "explorer/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include "explorer/explorer_messages.h"
#include "explorer/session_queries.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"

namespace vocaris {

QString InvalidBaseFolderText() {
  return ExplorerLanguage == 1
             ? QStringLiteral("Invalid folder: it holds no Vocaris database (its Base and ShemaBase folders with "
                              "their files), or it cannot be read.")
             : QStringLiteral("Répertoire non valide : il ne contient pas de base de Vocaris (ses dossiers Base et "
                              "ShemaBase avec leurs fichiers), ou il ne peut pas être lu.");
}

namespace {

// The tree's two roots: every mounted folder (network shares are mounted
// under the file system's root here) or the user's desktop folders.
QString FolderChooserRoot(int item) {
  if (item == 1) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A desktop folder that does not exist would leave the tree without a root, so the home folder
    // stands in.
    return QDir(desktop).exists() ? desktop : QDir::homePath();
  }
  return QDir::rootPath();
}

}  // namespace

TForm_ouline::TForm_ouline(QWidget* owner, const QString& currentBaseFolder)
    : QDialog(owner), current_(currentBaseFolder), start_(currentBaseFolder) {
  resize(599, 504);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 10);
  auto* band = new QWidget(this);
  band->setAutoFillBackground(true);
  QPalette navy = band->palette();
  navy.setColor(QPalette::Window, QColor(0, 0, 128));
  navy.setColor(QPalette::WindowText, Qt::white);
  band->setPalette(navy);
  auto* bandLayout = new QVBoxLayout(band);
  Label1 = new QLabel(band);
  Label2 = new QLabel(current_, band);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bandLayout->addWidget(Label1);
  bandLayout->addWidget(Label2);
  root->addWidget(band);

  GroupRemote = new QGroupBox(this);
  QGroupBox* group = GroupRemote;
  auto* g = new QVBoxLayout(group);
  Edit1 = new QLineEdit(group);
  // textEdited answers to typing only; a path written by TreeSelectionChanged does not raise it,
  // which is why that method sets changed_ itself.
  connect(Edit1, &QLineEdit::textEdited, this, [this] { changed_ = true; });
  g->addWidget(Edit1);
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  model_->setRootPath(FolderChooserRoot(0));
  ShellTreeView1 = new QTreeView(group);
  ShellTreeView1->setModel(model_);
  // The model reads from its root path, but the view shows only what lies under its own root
  // index, so both are set, here and in RadioGroup1Click.
  ShellTreeView1->setRootIndex(model_->index(FolderChooserRoot(0)));
  // The model's other columns describe files; only the folder name in column 0 stays.
  for (int c = 1; c < model_->columnCount(); ++c) ShellTreeView1->hideColumn(c);
  ShellTreeView1->header()->hide();
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { TreeSelectionChanged(); });
  auto* treeRow = new QHBoxLayout;
  treeRow->addWidget(ShellTreeView1, 1);
  GroupBrowse = new QGroupBox(group);
  QGroupBox* radio = GroupBrowse;
  auto* r = new QVBoxLayout(radio);
  RadioNetwork = new QRadioButton(radio);
  RadioDesktop = new QRadioButton(radio);
  RadioNetwork->setChecked(true);
  r->addWidget(RadioNetwork);
  r->addWidget(RadioDesktop);
  r->addStretch();
  connect(RadioNetwork, &QRadioButton::clicked, this, [this] { RadioGroup1Click(0); });
  connect(RadioDesktop, &QRadioButton::clicked, this, [this] { RadioGroup1Click(1); });
  treeRow->addWidget(radio);
  g->addLayout(treeRow, 1);
  root->addWidget(group, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 0, 10, 0);
  Button_RecBackupDir = new QPushButton(this);
  Button_Annule = new QPushButton(this);
  Button_Hiden = new QPushButton(this);
  Button_Exit = new QPushButton(this);
  Button_Abort = new QPushButton(this);
  for (QPushButton* b : {Button_RecBackupDir, Button_Annule, Button_Hiden, Button_Exit, Button_Abort}) {
    // Without this, Enter in the path field would press one of these buttons, as a dialog gives
    // auto-default buttons that key.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  connect(Button_RecBackupDir, &QPushButton::clicked, this, [this] { Button_RecBackupDirClick(); });
  connect(Button_Annule, &QPushButton::clicked, this, [this] { Button_AnnuleClick(); });
  connect(Button_Hiden, &QPushButton::clicked, this, [this] { Button_HidenClick(); });
  connect(Button_Exit, &QPushButton::clicked, this, [this] { Button_ExitClick(); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { Button_AbortClick(); });
  root->addLayout(buttons);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Relabel();
}

void TForm_ouline::Relabel() {
  setWindowTitle(OptelLanguage(5014));
  const bool english = ExplorerLanguage == 1;
  Label1->setText(english ? QStringLiteral("Current Vocaris database:")
                          : QStringLiteral("Base de données Vocaris actuelle :"));
  GroupRemote->setTitle(english ? QStringLiteral("Give the remote computer")
                                : QStringLiteral("Indiquer l'ordinateur distant"));
  GroupBrowse->setTitle(english ? QStringLiteral("Browse") : QStringLiteral("Explorer"));
  Button_RecBackupDir->setText(GetMessageText(350));
  // The message tables break lines with a carriage return, the tooltip with a line feed.
  Button_RecBackupDir->setToolTip(OptelLanguage(5004).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Button_Hiden->setText(GetMessageText(1357));
  Button_Hiden->setToolTip(OptelLanguage(5005).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Button_Exit->setText(GetMessageText(1358));
  Button_Exit->setToolTip(OptelLanguage(5006));
  Button_Annule->setText(OptelLanguage(5007));
  Button_Annule->setToolTip(OptelLanguage(5008).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Button_Abort->setText(GetMessageText(263));
  Button_Abort->setToolTip(OptelLanguage(5009));
  RadioNetwork->setText(OptelLanguage(5010));
  RadioDesktop->setText(OptelLanguage(5011));
}

// Keeps current_ and the label that shows it in step. It leaves changed_ alone, so the caller
// decides whether this counts as a change.
void TForm_ouline::SetCurrentBaseFolder(const QString& folder) {
  current_ = folder;
  Label2->setText(folder);
}

void TForm_ouline::RadioGroup1Click(int item) {
  const QString root = FolderChooserRoot(item);
  model_->setRootPath(root);
  ShellTreeView1->setRootIndex(model_->index(root));
}

void TForm_ouline::TreeSelectionChanged() {
  const QModelIndex index = ShellTreeView1->currentIndex();
  // With no current folder in the tree there is no path to copy, and what was typed stays.
  if (!index.isValid()) return;
  Edit1->setText(QDir::toNativeSeparators(model_->filePath(index)));
  changed_ = true;
}

// Applies the folder in the path field. An empty path is refused before the disk is asked, and a
// refused folder leaves current_ as it was, so closing afterwards still gives the last folder that
// was accepted.
void TForm_ouline::Button_RecBackupDirClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString folder = QDir::fromNativeSeparators(Edit1->text().trimmed());
  const bool usable = !folder.isEmpty() && IsUsableBaseDir(folder);
  // The wait cursor goes before the warning opens, or it would stay over the message.
  QApplication::restoreOverrideCursor();
  if (!usable) {
    MessageDlg(InvalidBaseFolderText(), DialogType::Warning, DialogButton::OK);
    ShellTreeView1->setFocus();
    return;
  }
  SetCurrentBaseFolder(folder);
  changed_ = true;
  ShellTreeView1->setFocus();
}

void TForm_ouline::Button_AnnuleClick() {
  // Compared before current_ is overwritten: going back from an applied folder is itself a change
  // the owner has to act on, going back from the starting one is not. Cleaned paths keep a
  // trailing slash from counting as a difference.
  changed_ = QDir::cleanPath(current_) != QDir::cleanPath(start_);
  SetCurrentBaseFolder(start_);
}

// 4 and 5 tell the owner to keep this window, with its tree already read, for the next use.
void TForm_ouline::Button_HidenClick() { done(changed_ ? 4 : 5); }

void TForm_ouline::Button_ExitClick() { done(changed_ ? 1 : 2); }

void TForm_ouline::Button_AbortClick() {
  // Whatever was applied is dropped, and code 2 is given without looking at changed_, so the owner
  // switches nothing.
  SetCurrentBaseFolder(start_);
  changed_ = false;
  done(2);
}

void TForm_ouline::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Button_Exit->setFocus();
}

void TForm_ouline::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

}  // namespace vocaris
