/*
 * Lets the teacher pick a curriculum exchange file, shows what could be read from it and reports
 * whether its import was confirmed. OpenSchemaFileDialog resets the options, has ChooseSchemaFile
 * choose and read a file before the window appears, then runs the dialog modally. The import is
 * not done here: the caller gets the path, while the globals ReportExistingCycles and
 * EditImportedCycleProperties carry the two options. The name label and the entries and raw lines
 * kept in members feed the preview, which therefore does not read the file again.
 */
#include "plancraft/exchange_file_dialog.h"
#include "plancraft/save_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/curriculum_model.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/curriculum_organiser.h"
#include "curriculum/exchange_files.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

// This dialog writes it only when Importer is clicked, so after a cancelled run it still holds
// what it held before.
bool EditImportedCycleProperties = false;


namespace {
// Stays allocated when the first file choice is cancelled, so that the next call reuses it; once
// the dialog has been run, it is deleted.
TForm_ViewSchemFileDialog* g_schemFileDialog = nullptr;
}

TForm_ViewSchemFileDialog::TForm_ViewSchemFileDialog(TForm_ShemaOrganize& organiser, QWidget* parent)
    : QDialog(parent), organiser_(organiser) {
  AddEditorHelpKey(this, kCurriculumHelpContext, kExchangeHelpAnchor);
  setWindowTitle(QStringLiteral("VOCARIS   Accès à un fichier de Schéma Directeur"));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(197, 242, 211));
  setPalette(p);
  setAutoFillBackground(true);
  Label_Name = new QLabel(this);
  Label_File = new QLabel(this);
  Label_Count = new QLabel(this);
  Label_Damaged = new QLabel(this);
  {
    QPalette red = Label_Damaged->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Label_Damaged->setPalette(red);
    QFont bold = Label_Damaged->font();
    bold.setBold(true);
    Label_Damaged->setFont(bold);
    Label_Damaged->setWordWrap(true);
    Label_Damaged->hide();
  }
  Memo_Cycles = new QPlainTextEdit(this);
  Memo_Instruments = new QPlainTextEdit(this);
  Memo_Comment = new QPlainTextEdit(this);
  for (QPlainTextEdit* m : {Memo_Cycles, Memo_Instruments, Memo_Comment}) {
    m->setReadOnly(true);
    m->setMinimumHeight(90);
  }
  CheckBox_Report = new QCheckBox(QStringLiteral("Utilisation de cycles existants signalée"), this);
  CheckBox_Report->setToolTip(
      QStringLiteral("Cocher cette case pour être averti de la préexistence d'un cycle dans la base locale\n(l'opération "
                     "sera moins rapide et plus contraignante)"));
  CheckBox_Edit = new QCheckBox(QStringLiteral("Éditer les propriétés des nouveaux cycles importés"), this);
  CheckBox_Edit->setToolTip(
      QStringLiteral("Cocher cette case pour avoir à éditer les propriétés de classement de tous les nouveaux cycles "
                     "importés, tels que :\n-Catégories\n-Niveau\n-Modification du nom\n-Édition d'un "
                     "commentaire\n\nCette option facultative complique l'opération et la rend plus contraignante"));
  Button_Import = new QPushButton(QStringLiteral("Importer"), this);
  Button_Import->setToolTip(QStringLiteral("Importer ce schéma directeur dans la base locale"));
  Button_Preview = new QPushButton(QStringLiteral("Aperçu"), this);
  Button_Preview->setToolTip(QStringLiteral("Visualiser le schéma sous forme d'arborescence"));
  Button_Abort = new QPushButton(QStringLiteral("Abandon"), this);
  Button_Abort->setToolTip(QStringLiteral("quitter sans rien faire"));
  Button_Other = new QPushButton(QStringLiteral("Autre fichier"), this);
  Button_Other->setToolTip(QStringLiteral("Explore le fichier ShemaDirector suivant"));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Nom du Schéma directeur :"), this), 0, 0);
  grid->addWidget(Label_Name, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nom du fichier :"), this), 1, 0);
  grid->addWidget(Label_File, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nombre de cycles :"), this), 2, 0);
  grid->addWidget(Label_Count, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* memos = new QGridLayout;
  memos->addWidget(new QLabel(QStringLiteral("Liste des noms de cycles"), this), 0, 0);
  memos->addWidget(Memo_Cycles, 1, 0, 3, 1);
  memos->addWidget(new QLabel(QStringLiteral("Instruments"), this), 0, 1);
  memos->addWidget(Memo_Instruments, 1, 1);
  memos->addWidget(new QLabel(QStringLiteral("Commentaires"), this), 2, 1);
  memos->addWidget(Memo_Comment, 3, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button_Import, Button_Preview, Button_Other, Button_Abort}) {
    // Push buttons in a QDialog are auto-default, so Return could otherwise press one of them,
    // such as the import.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Label_Damaged);
  layout->addLayout(memos, 1);
  layout->addWidget(CheckBox_Report);
  layout->addWidget(CheckBox_Edit);
  layout->addLayout(buttons);
  resize(620, 460);

  // Default chooser, kept unless OpenSchemaFileDialog is given another. Cancelling the Qt dialog
  // gives an empty string, which ChooseSchemaFile takes as no choice.
  ChooseFile = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), ShmFolder(),
                                        QStringLiteral("Fichiers de Schéma Directeur (*.shm)"));
  };
  // clicked comes from the teacher's action and not from setChecked, so code that resets the box
  // must also reset the flag.
  connect(CheckBox_Report, &QCheckBox::clicked, this, [](bool on) { ReportExistingCycles = on; });
  connect(Button_Import, &QPushButton::clicked, this, [this] {
    // Copied before the dialog closes, because the check box is destroyed with the dialog before
    // the caller goes on.
    EditImportedCycleProperties = CheckBox_Edit->isChecked();
    done(4);
  });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { done(1); });
  connect(Button_Preview, &QPushButton::clicked, this, [this] { ButtonPreviewClick(); });
  connect(Button_Other, &QPushButton::clicked, this, [this] {
    Memo_Cycles->clear();
    Memo_Instruments->clear();
    Memo_Comment->clear();
    ChooseSchemaFile();
  });
}

// Returns false only when no file was chosen. A damaged file still gives true: the dialog then
// opens with import and preview disabled, and the teacher can try another file.
bool TForm_ViewSchemFileDialog::ChooseSchemaFile() {
  // The file dialog opens over whichever window the teacher sees: this one
  // once shown, the editor's before.
  QWidget* over = isVisible() || !parentWidget() ? this : parentWidget();
  const QString chosen = ChooseFile ? ChooseFile(over) : QString();
  if (chosen.isEmpty()) return false;
  KeepShmFolder(chosen);
  organiser_.SetExternalFile(chosen);
  Label_File->setText(QFileInfo(chosen).fileName());
  FilePath = QFileInfo(chosen).absoluteFilePath();
  // The whole file is read now, so that a damaged one is said before any
  // import is offered; what it shows is only what could be read.
  const std::optional<QStringList> lines = ReadExchangeFile(chosen);
  // Two cases count as damaged: the file could not be read at all, or its lines were rejected by
  // ReadShmFile. The test order matters, since lines may be dereferenced only when it holds a
  // value.
  const bool damaged = !lines || !ReadShmFile(*lines);
  Label_Damaged->setText(QString::fromUtf8(kDamagedShmText));
  Label_Damaged->setVisible(damaged);
  Button_Import->setEnabled(!damaged);
  Button_Preview->setEnabled(!damaged);
  // A damaged file still shows its fields if its first line is the expected header; otherwise the
  // list is empty. value() gives an empty string past the end, so a file cut after three lines
  // shows its name and instruments, no comment and a count of 0.
  const QStringList l =
      lines && !lines->isEmpty() && lines->first() == QLatin1String(kShmHeader) ? *lines : QStringList();
  if (damaged) ShowMessage(QString::fromUtf8(kInvalidExchangeFile));
  // Positions in the file: 0 the header, 1 the name, 2 the instruments, 3 the comment, 5 the cycle
  // entries as comma text.
  Label_Name->setText(l.value(1));
  instrumentLine_ = l.value(2);
  commentLine_ = l.value(3);
  cadres_ = FromCommaText(l.value(5));
  Label_Count->setText(QString::number(cadres_.size()));
  QStringList cycles;
  for (const QString& entry : cadres_) {
    const TCadreEntryParts parts = SplitCadreEntry(entry);
    // The module as its windows name it ("Pulsaro").
    QString module = ModuleNameOfDigit(parts.Digit);
    // An empty string has no first character to change, so an empty module name is left alone and
    // the entry ends in "()".
    if (!module.isEmpty()) module[0] = module[0].toUpper();
    cycles << parts.Name + QLatin1String(" (") + module + QLatin1Char(')');
  }
  Memo_Cycles->setPlainText(cycles.join(QLatin1Char('\n')));
  Memo_Instruments->setPlainText(FromCommaText(instrumentLine_).join(QLatin1Char('\n')));
  Memo_Comment->setPlainText(MemoOfComment(JoinCommentLines(FromCommaText(commentLine_))));
  return true;
}

// Builds a temporary curriculum from the fields of the last file read and shows it in the
// organiser, run modally from this dialog.
void TForm_ViewSchemFileDialog::ButtonPreviewClick() {
  TShemaDirecteur preview;
  // The comment goes before the instruments here, the reverse of their order in the file; both are
  // the raw comma-text lines, not the text shown in the memos.
  preview.LoadFromCadres(Label_Name->text().left(kCurriculumNameLength), JoinListLines(cadres_), commentLine_,
                         instrumentLine_);
  organiser_.ExternalPreview = true;
  organiser_.ExternalName = preview.Name;
  organiser_.BuildTree(preview.Cadres);
  ExecDialog(organiser_);
}

// A cancelled first choice returns false and leaves path untouched. Once the dialog has run, path
// is set even if the teacher gave up, so the caller must go by the result.
bool OpenSchemaFileDialog(TForm_ShemaOrganize& organiser, QString& path,
                          const std::function<QString(QWidget*)>& chooseFile) {
  // Over the editor's window, which the organiser belongs to, and centred on it.
  if (!g_schemFileDialog) g_schemFileDialog = new TForm_ViewSchemFileDialog(organiser, organiser.parentWidget());
  TForm_ViewSchemFileDialog& dialog = *g_schemFileDialog;
  // Without a chooser the dialog keeps the one it has, which may come from an earlier call whose
  // choice was cancelled.
  if (chooseFile) dialog.ChooseFile = chooseFile;
  dialog.FilePath.clear();
  dialog.CheckBox_Report->setChecked(false);
  ReportExistingCycles = false;
  if (!dialog.ChooseSchemaFile()) return false;  // kept for the next call
  // Only Importer closes with 4; Abandon gives 1.
  const bool imported = ExecDialog(dialog) == 4;
  path = dialog.FilePath;
  delete g_schemFileDialog;
  g_schemFileDialog = nullptr;
  return imported;
}

}  // namespace vocaris::plancraft
