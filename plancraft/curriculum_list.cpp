/*
 * Shows the cycles of one curriculum in order and lets the teacher move, remove or reorganise
 * them. Prepare must run before the window is shown: it sets the curriculum here and in the
 * organiser, and fills the grid. Changes go into the curriculum's own data at once, not at
 * closing, and the grid is then brought into line with them. Marked makes sure the title label
 * gets its "modifié" note once per showing, and ResultCode is what the close button returns.
 */
#include "plancraft/curriculum_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/cycle_storage.h"
#include "plancraft/curriculum_organiser.h"
#include "plancraft/editor_data_module.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

TForm_ShemaList::TForm_ShemaList(TDataModuleShemaDir& data, TForm_ShemaOrganize& organiser, QWidget* parent)
    : QDialog(parent), data_(data), organiser_(organiser) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Cycles inclus dans le Schéma directeur"));
  Button_Organise = new QPushButton(QStringLiteral("Organiser"), this);
  Button_Organise->setToolTip(QStringLiteral("Accéder à l'arborescence pour organiser la hiérarchie des cycles"));
  Button_Remove = new QPushButton(QStringLiteral("Retirer"), this);
  Button_Remove->setToolTip(QStringLiteral("Retire le cycle sélectioné de la liste"));
  Button_Close = new QPushButton(QStringLiteral("Fermer"), this);
  Button_Close->setToolTip(QStringLiteral("Ferme la fenêtre"));
  Label_Name = new QLabel(this);
  Label_Name->setToolTip(QStringLiteral("Nom du schéma en cours"));
  Grid = new QTableWidget(0, 2, this);
  Grid->setHorizontalHeaderLabels({QStringLiteral("Cadre directif"), QStringLiteral("type de Cadre")});
  Grid->setColumnWidth(0, 247);
  Grid->setColumnWidth(1, 129);
  Grid->verticalHeader()->setFixedWidth(33);
  Grid->verticalHeader()->setSectionsMovable(true);
  Grid->verticalHeader()->setToolTip(
      QStringLiteral("Modifier l'ordre des cycles en déplaçant les rangées : click dans la partie gauche"));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setMinimumSize(33 + 247 + 129 + 24, 300);
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);

  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {Button_Organise, Button_Remove, Button_Close}) {
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  tools->addWidget(Label_Name, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(Grid, 1);
  layout->addWidget(StatusBar1);

  connect(Button_Organise, &QPushButton::clicked, this, [this] { ButtonOrganiseClick(); });
  connect(Button_Remove, &QPushButton::clicked, this, [this] { RemoveSelectedCycle(); });
  connect(Button_Close, &QPushButton::clicked, this, [this] { done(ResultCode); });
  // The header gives positions from 0, while RowMoved counts from 1: the third row dragged to the
  // top arrives as 2 and 0 and is passed on as 3 and 1. filling_ ignores the moves FillGrid makes
  // itself.
  connect(Grid->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    if (!filling_) RowMoved(from + 1, to + 1);
  });
}

void TForm_ShemaList::Prepare(TShemaDirecteur* curriculum) {
  Curriculum = curriculum;
  ResultCode = 1;
  Label_Name->setText(curriculum ? curriculum->Name : QString());
  organiser_.Curriculum = curriculum;
  // Lets the organiser remove a cycle through this window, so that grid and curriculum change
  // together. The callback holds `this`, so it must not be called once this window is gone.
  organiser_.RemoveSelectedCycle = [this](int row) { RemoveSelectedCycle(row); };
  FillGrid();
}

void TForm_ShemaList::FillGrid() {
  filling_ = true;
  // The loop takes each section by its logical number and moves it back to that position. With the
  // third row dragged first the order is 2, 0, 1; the first step gives 0, 2, 1 and the second 0,
  // 1, 2.
  QHeaderView* header = Grid->verticalHeader();
  // A moved row goes back to its place: the entries' order is the curriculum's.
  for (int visual = 0; visual < header->count(); ++visual) header->moveSection(header->visualIndex(visual), visual);
  const QStringList cadres = Curriculum ? Curriculum->Cadres : QStringList();
  Grid->setRowCount(static_cast<int>(std::max<qsizetype>(cadres.size(), 0)));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int r = 0; r < cadres.size(); ++r) {
    const QString name = CycleNameFromEntry(cadres[r]);
    const int digit = ModuleDigitOfEntry(cadres[r]);
    auto* nameItem = new QTableWidgetItem(name);
    // Without a digit from 1 to 4 there is no module to search, so the entry is shown by name
    // after a beep and the base is not asked.
    if (digit < 1 || digit > 4) {
      Beep();
    } else if (!CycleExists(data_.SchemaDataBase(), digit - 1, name)) {
      // Only the cell carries this mark; the entry in Cadres keeps the plain name, which is why
      // RemoveSelectedCycle reads the name from there.
      nameItem->setText(name + QStringLiteral(" (manquant)"));
      nameItem->setBackground(QColor(255, 128, 128));
    }
    Grid->setItem(r, 0, nameItem);
    Grid->setItem(r, 1, new QTableWidgetItem(ModuleNameOfEntry(cadres[r])));
    Grid->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
  }
  QApplication::restoreOverrideCursor();
  filling_ = false;
}

void TForm_ShemaList::MarkModified() {
  // A second call would add the note to the label again.
  if (Marked) return;
  Label_Name->setText(Label_Name->text() + QStringLiteral("\n modifié"));
  Marked = true;
  if (Curriculum) Curriculum->State = TShemaDirecteur::StateModified;
}

void TForm_ShemaList::RowMoved(int from, int to) {
  if (!Curriculum || to > Curriculum->Cadres.size() || from < 1 || from > Curriculum->Cadres.size()) return;
  // The positions count from 1 here: moving 3 to 1 turns A, B, C into C, A, B.
  Curriculum->Cadres.move(from - 1, to - 1);
  if (Curriculum->State == TShemaDirecteur::StateLoaded) Curriculum->State = TShemaDirecteur::StateModified;
  if (!Marked) {
    MarkModified();
    ResultCode = 4;
  }
  // The header shows the drag only as a displaced section. Refilling undoes that and writes the
  // entries in their new order, with fresh row numbers.
  FillGrid();
}

// `row` counts from 1; zero or less means the selected row. With nothing selected currentRow is
// -1, which becomes 0 and is turned away by the range check.
void TForm_ShemaList::RemoveSelectedCycle(int row) {
  if (Grid->rowCount() == 0) return;
  if (row <= 0) row = Grid->currentRow() + 1;
  if (row <= 0 || row > Grid->rowCount()) return;
  const QString type = Grid->item(row - 1, 1) ? Grid->item(row - 1, 1)->text() : QString();
  const QString name = Curriculum && row <= Curriculum->Cadres.size() ? CycleNameFromEntry(Curriculum->Cadres[row - 1])
                                                                       : QString();
  const int module = ModuleIndexFromName(type);
  if (Curriculum && !name.isEmpty()) {
    Curriculum->RemoveCycle(module, name);
    Curriculum->AddForeignCycle(module, name);
  }
  // The last remaining row is emptied instead of removed, so the grid keeps one blank line.
  if (Grid->rowCount() > 1) {
    Grid->removeRow(row - 1);
  } else {
    Grid->setItem(0, 0, new QTableWidgetItem);
    Grid->setItem(0, 1, new QTableWidgetItem);
  }
  ResultCode = 4;
  MarkModified();
}

void TForm_ShemaList::ButtonOrganiseClick() {
  if (!Curriculum) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  organiser_.BuildTree(Curriculum->Cadres);
  organiser_.StatusBar1->setText(StatusBar1->text());
  QApplication::restoreOverrideCursor();
  // The tree is taken over only for result 4. Any other result drops it, but a removal already
  // made through the callback stands.
  if (ExecDialog(organiser_) != 4) return;
  // Only the cycles come from the tree; the name, report and instruments are passed back in
  // unchanged.
  Curriculum->LoadFromCadres(Curriculum->Name, organiser_.TreeToCadres(), Curriculum->GetReport(),
                             Curriculum->Instruments);
  // Set after the load, so that the load cannot leave another state behind, and set here because
  // MarkModified returns early when Marked is already true.
  Curriculum->State = TShemaDirecteur::StateModified;
  FillGrid();
  MarkModified();
}

// Both accept and reject end here, so the next showing can add its note again.
void TForm_ShemaList::done(int result) {
  Marked = false;
  QDialog::done(result);
}

}  // namespace vocaris::plancraft
