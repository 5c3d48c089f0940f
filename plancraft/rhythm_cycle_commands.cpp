// The main window's rhythm commands: the rhythm cycle bar (new cycle, load
// from and store in the base, read and write a `.rit` file), the bar that
// builds the cycle's patterns, and the bar that carries the panel's
// activity choice.

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QSqlQuery>

#include "controls/control_support.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/import_base_form.h"
#include "plancraft/rhythm_cycle_panel.h"
#include "plancraft/save_dialogs.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

// The number in the note is the same colour with blue in the high byte: 14652668 is 0xDF94FC,
// which gives red 0xFC, green 0x94 and blue 0xDF.
constexpr QColor kRytCommandsBar(0xFC, 0x94, 0xDF);  // 14652668
// Shown by both ways of storing, in the base and in a file, since neither accepts a cycle that has
// no pattern.
const char* const kRytNoPattern =
    "Vous devez créer au moins un Modèle Rythmique pour valider ce Cadre directif.\r\rCliquez sur \"Ajouter un "
    "Modèle de Progression\" puis créez ou importez un modèle.";
const char* const kRytFileFilter = "Fichiers de Cadre Pulsaro (*.rit)";
// A pattern line this short holds no pattern.
constexpr int kRytShortestPatternLine = 9;

}  // namespace

void TForm_CadreDir::BuildRhythmBars() {
  RythmoBar = new TEditorBar(kRytCommandsBar, QStringLiteral("Cadre Directif Pulsaro"), this);
  ToolButton40 = RythmoBar->AddButton(QStringLiteral("Nouveau Cycle"));
  ToolButton42 = RythmoBar->AddButton(QStringLiteral("Importer depuis la Base"));
  ToolButton43 = RythmoBar->AddButton(QStringLiteral("Enregistrer dans la Base"));
  ToolButton45 = RythmoBar->AddButton(QStringLiteral("Importer depuis un Fichier"));
  ToolButton46 = RythmoBar->AddButton(QStringLiteral("Enregistrer dans un Fichier"));
  RythmoBar->AddStretch();
  RythmoBuildBar = new TEditorBar(kRytCommandsBar, QStringLiteral("Construction du Cadre"), this);
  ToolButton47 = RythmoBuildBar->AddButton(QStringLiteral(" Construire un Modèle de progression "));
  ToolButton49 = RythmoBuildBar->AddButton(QStringLiteral("Retirer un Modèle de progression"));
  ToolButton51 = RythmoBuildBar->AddButton(QStringLiteral("Importer un Modèle de progression"));
  RythmoBuildBar->AddStretch();
  // Gets no button of its own: NewRhythmPanel places the current panel's activity choice here.
  RythmoSessionsBar = new TEditorBar(kRytCommandsBar, QStringLiteral("Sessions Pulsaro"), this);
  RythmoSessionsBar->AddStretch();

  connect(ToolButton40, &QToolButton::clicked, this, [this] { ToolButton40Click(); });
  connect(ToolButton42, &QToolButton::clicked, this, [this] { ToolButton42Click(); });
  connect(ToolButton43, &QToolButton::clicked, this, [this] { ToolButton43Click(); });
  connect(ToolButton45, &QToolButton::clicked, this, [this] { ToolButton45Click(); });
  connect(ToolButton46, &QToolButton::clicked, this, [this] { ToolButton46Click(); });
  connect(ToolButton47, &QToolButton::clicked, this, [this] { ToolButton47Click(); });
  connect(ToolButton49, &QToolButton::clicked, this, [this] { ToolButton49Click(); });
  connect(ToolButton51, &QToolButton::clicked, this, [this] { ToolButton51Click(); });
}

// Gives null when no cycle is open or when the open one belongs to another module. The test on
// ModuleIndex is what makes the static_cast valid, because TPanelRytDir sets it to 3 in its
// constructor; the handlers below rely on the null to do nothing.
TPanelRytDir* TForm_CadreDir::RhythmPanel() const {
  return CyclePanel && CyclePanel->ModuleIndex == 3 ? static_cast<TPanelRytDir*>(CyclePanel.data()) : nullptr;
}

// The common start of a new, an imported and a file-read cycle. The previous panel is released
// before the new one is built. The new one comes out empty, in StateNew and with ConstructionBar
// hidden, so a caller that loads a cycle must set the title, the state and that bar afterwards.
TPanelRytDir* TForm_CadreDir::NewRhythmPanel() {
  FreeCyclePanel();
  auto* panel = new TPanelRytDir(ClientArea);
  panel->setGeometry(ClientArea->rect());
  CyclePanel = panel;
  SetCurrentCyclePanel(panel);
  // An edit hides ConstructionBar. The bar comes back after a successful save in the base or an
  // import from it, and stays hidden for new cycles and cycles read from a file.
  panel->OnModified = [this] { ConstructionBar->hide(); };
  // The activity choice sits at the left of the sessions bar.
  if (auto* layout = qobject_cast<QBoxLayout*>(RythmoSessionsBar->layout())) layout->insertWidget(1, panel->ActivityGroup);
  RythmoSessionsBar->show();
  ConstructionBar->hide();
  ModuleIndex = 3;
  panel->State = TDirPanel::StateNew;
  panel->InCurriculum = false;
  panel->show();
  helpContext_ = panel->HelpContext;
  return panel;
}

void TForm_CadreDir::ToolButton40Click() {
  RythmoBuildBar->show();
  CycleComment.clear();
  // With no pattern yet, CheckComplete marks the fresh cycle as incomplete.
  NewRhythmPanel()->CheckComplete();
  ShowWelcome(false);
}

// Like the two handlers after it, does nothing without a rhythm panel; the panel itself refuses
// the change when it is read-only, already full, or has nothing to remove.
void TForm_CadreDir::ToolButton47Click() {
  if (TPanelRytDir* panel = RhythmPanel()) panel->AddNewPattern();
}

void TForm_CadreDir::ToolButton51Click() {
  if (TPanelRytDir* panel = RhythmPanel()) panel->ImportPattern();
}

void TForm_CadreDir::ToolButton49Click() {
  if (TPanelRytDir* panel = RhythmPanel()) panel->RemoveLastPattern();
}

void TForm_CadreDir::ToolButton43Click() {
  TPanelRytDir* panel = RhythmPanel();
  if (!panel) return;
  if (panel->PatternCount < 1) {
    MessageDlg(QString::fromUtf8(kRytNoPattern), DialogType::Warning, DialogButton::OK);
    return;
  }
  TExchangeCycle cycle;
  cycle.Module = 3;
  {
    // The inner block ends the wait cursor before the save dialog opens and waits for the user.
    TScopedWaitCursor wait;
    cycle.Rythmo = panel->CycleRow();
  }
  // CycleRow leaves the name empty, so the dialog receives a proposal made from the panel's title.
  SaveDial->Edit1->setText(CycleNameProposal(panel->TitleText()));
  SaveDial->StatusBar1->setText(StatusText());
  SaveDial->Memo1->setPlainText(CycleComment.join(QLatin1Char('\n')));
  if (SaveDial->Prepare(3, true, cycle)) {
    panel->State = TDirPanel::StateStored;
    ConstructionBar->show();
  }
}

void TForm_CadreDir::ToolButton42Click() {
  if (!data_.SchemaDataBase().isOpen()) {
    ShowMessage(data_.BaseBusyText());
    return;
  }
  // The import form and the curriculum entries number this kind of cycle 4, while the comment
  // lookup, the file functions and the panel use 3. The two numbers are not interchangeable.
  ImportForm->SetDataSource(4);
  ImportForm->StatusBar1->setText(StatusText());
  QStringList own;
  if (Curriculum)
    for (const QString& entry : Curriculum->Cadres)
      if (ModuleDigitOfEntry(entry) == 4) own << CycleNameFromEntry(entry);
  ImportForm->CurriculumCycles = own;
  if (ExecDialog(*ImportForm) != TForm2::ResultImport) return;
  // Held in an optional so that it can be ended early, before the failure message is shown.
  std::optional<TScopedWaitCursor> wait(std::in_place);
  const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(data_.SchemaDataBase(), ImportForm->ChosenName());
  // The comment is looked up only when the row was found, so the single test below covers a
  // missing row and a missing comment, and the later use of *row is valid.
  const std::optional<QStringList> comment = row ? ReadCycleComment(data_.SchemaDataBase(), 3, row->Nom) : std::nullopt;
  if (!comment) {
    wait.reset();
    SayCycleNotImported(data_, ImportForm->ChosenName());
    return;
  }
  // Nothing of the current cycle has been touched up to here: a failed import leaves the open
  // panel and its comment as they were.
  CycleComment = *comment;
  TPanelRytDir* panel = NewRhythmPanel();
  panel->LoadCycle(*row);
  panel->SetTitleText(row->Nom);
  panel->CycleName = row->Nom;
  panel->State = TDirPanel::StateStored;
  RythmoBuildBar->show();
  // Must follow NewRhythmPanel, which hides this bar.
  ConstructionBar->show();
  ShowWelcome(false);
}

void TForm_CadreDir::ToolButton46Click() {
  TPanelRytDir* panel = RhythmPanel();
  if (!panel) return;
  if (panel->PatternCount < 1) {
    MessageDlg(QString::fromUtf8(kRytNoPattern), DialogType::Warning, DialogButton::OK);
    return;
  }
  // Ask receives both strings by reference, so the name used for the file and for the cycle below
  // is the one that comes back from the dialog.
  QString name = CycleNameProposal(panel->TitleText()), description;
  if (!FileDesigner->Ask(QStringLiteral("Enregistrer dans un fichier"), 3, name, description, true)) return;
  const QString proposed = name + QStringLiteral(".rit");
  // A chooser set in ChooseRitSaveFile takes the place of the file dialog; an empty path from
  // either one cancels the command.
  const QString path = ChooseRitSaveFile ? ChooseRitSaveFile(this, proposed)
                                         : QFileDialog::getSaveFileName(this, QString(), proposed,
                                                                        QString::fromUtf8(kRytFileFilter));
  if (path.isEmpty()) return;
  TExchangeCycle cycle;
  cycle.Module = 3;
  cycle.Rythmo = panel->CycleRow();
  // Has to be filled in here because CycleRow leaves Nom empty.
  cycle.Rythmo.Nom = name;
  cycle.Description = description;
  cycle.Comment = CycleComment;
  QString error;
  if (!WriteExchangeFile(path, OneCycleFileLines(cycle), &error))
    MessageDlg(error.isEmpty() ? QStringLiteral("L'opération a échoué") : error, DialogType::Warning, DialogButton::OK);
  else
    TellDone(SavedInFileText(name, path));
}

void TForm_CadreDir::ToolButton45Click() {
  const QString path = ChooseRitFile ? ChooseRitFile(this)
                                     : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                    QString::fromUtf8(kRytFileFilter));
  if (path.isEmpty()) return;
  RythmoBuildBar->show();
  std::optional<TExchangeCycle> cycle;
  {
    TScopedWaitCursor wait;
    // The pattern line is the thirteenth, index 12. value() gives an empty string when the file
    // has fewer lines, so a short file fails the length test instead of reading out of range. Ten
    // characters after trimming are the least that pass.
    if (const auto lines = ReadExchangeFile(path)) {
      // A cycle without patterns is no cycle.
      if (lines->value(12).trimmed().size() > kRytShortestPatternLine) cycle = ReadOneCycleFile(3, *lines);
    }
  }
  // One message answers an unreadable file, a pattern line that is too short, a failed parse and a
  // parsed cycle that counts no pattern.
  if (!cycle || cycle->Rythmo.CountPattern < 1) {
    MessageDlg(QString::fromUtf8(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  QString name = cycle->Rythmo.Nom, description = cycle->Description;
  if (!FileDesigner->Ask(QStringLiteral("Importer depuis un fichier"), 3, name, description, false)) return;
  // Started after the dialog has closed, and kept until the panel is loaded.
  TScopedWaitCursor wait;
  CycleComment = cycle->Comment;
  TPanelRytDir* panel = NewRhythmPanel();
  panel->LoadCycle(cycle->Rythmo);
  // The title, not the state, tells the user that this cycle is not in the base yet.
  panel->SetTitleText(name + QStringLiteral("\rnon enregistré"));
  panel->State = TDirPanel::StateStored;
  ConstructionBar->hide();
  ShowWelcome(false);
}

}  // namespace vocaris::plancraft
