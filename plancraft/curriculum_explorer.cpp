/*
 * Lists the curricula of the base in use and shows the details of the selected one. RefreshList
 * reads them into rows_ and fills the grid in the same order, then RowChanged copies the current
 * row into the text boxes. commentRow_ names the row whose comment is in the editor, and
 * SaveComment writes it back before another row or a new list takes its place. filling_ silences
 * the selection signal while the code itself changes the grid. Opening a curriculum fills the
 * Chosen fields and ends the dialog with 4; the close button ends it with 1.
 */
#include "plancraft/curriculum_explorer.h"

#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QSqlQuery>

#include "plancraft/editor_help.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/curriculum_store.h"
#include "dbstructure/held_base.h"
#include "plancraft/comment_refusal.h"
#include "plancraft/editor_data_module.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

// A digit outside 1 to 4 gives an empty suffix, so the cycle is still listed by its name alone.
QString ExplorerModuleSuffix(int digit) {
  switch (digit) {
    case 1: return QStringLiteral("  (Spanivo)");
    case 2: return QStringLiteral("  (Justavo)");
    case 3: return QStringLiteral("  (Cantabo)");
    case 4: return QStringLiteral("  (Pulsaro)");
    default: return QString();
  }
}

}  // namespace

TForm_ShemaExplor::TForm_ShemaExplor(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("VOCARIS Mode Évolution. Liste des Schémas Directeurs"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 192));
  setPalette(pal);
  setAutoFillBackground(true);

  Grid = new QTableWidget(0, 2, this);
  Grid->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Nombre de Cycles")});
  // The count's heading whole, whatever the font; the names take the rest of
  // the grid's width (a longer one ends with an ellipsis), so that the grid
  // never needs to be scrolled sideways.
  Grid->setColumnWidth(1, std::max(110, Grid->horizontalHeader()->sectionSizeHint(1)));
  Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  Grid->setTextElideMode(Qt::ElideRight);
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setMinimumWidth(395);
  Label_Instruments = new QLabel(QStringLiteral("Recommandé pour l'étude de :"), this);
  Label_Cadres = new QLabel(QStringLiteral("Liste des cycles (n- = rang hiérarchique)"), this);
  Label_Users = new QLabel(QStringLiteral("Liste des Utilisateurs inscrits"), this);
  Label_Comment = new QLabel(QStringLiteral("Commentaire du schéma en cours"), this);
  Memo_Instruments = new QPlainTextEdit(this);
  Memo_Cadres = new QPlainTextEdit(this);
  Memo_Users = new QPlainTextEdit(this);
  Memo_Comment = new QPlainTextEdit(this);
  // The comment box is left out: RefreshList makes it writable or not, depending on whether there
  // are curricula.
  for (QPlainTextEdit* m : {Memo_Instruments, Memo_Cadres, Memo_Users}) m->setReadOnly(true);
  Memo_Comment->setToolTip(QStringLiteral("Ce commentaire est modifiable"));
  Button_Open = new QPushButton(QStringLiteral("Ouvrir"), this);
  Button_Open->setToolTip(QStringLiteral("Ouvrir le shema directeur"));
  Button_Close = new QPushButton(QStringLiteral("Fermer"), this);
  Button_Close->setToolTip(QStringLiteral("Ferme cette fenêtre"));
  Button_Delete = new QPushButton(QStringLiteral("Supprimer"), this);
  Button_Delete->setToolTip(QStringLiteral("Supprimer le schéma directeur de la base en cours"));
  // Push buttons in a QDialog are auto-default, so without this Enter could press one of them
  // while the teacher is in the list.
  for (QPushButton* b : {Button_Open, Button_Close, Button_Delete}) b->setAutoDefault(false);
  CheckBox_Instrument = new QCheckBox(QStringLiteral("Recherche par instrument"), this);
  ComboBox_Instrument = new QComboBox(this);
  ComboBox_Instrument->setToolTip(QStringLiteral("Liste d'instruments"));
  ComboBox_Instrument->setMaxVisibleItems(25);
  ComboBox_Instrument->setEnabled(false);
  ComboBox_Instrument->setMinimumWidth(180);
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);

  auto* tools = new QHBoxLayout;
  tools->addWidget(Button_Open);
  tools->addWidget(Button_Delete);
  tools->addWidget(Button_Close);
  tools->addSpacing(20);
  tools->addWidget(CheckBox_Instrument);
  tools->addWidget(ComboBox_Instrument);
  tools->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(Grid, 0, 0, 6, 1);
  grid->addWidget(Label_Instruments, 0, 1);
  grid->addWidget(Memo_Instruments, 1, 1);
  grid->addWidget(Label_Cadres, 2, 1);
  grid->addWidget(Memo_Cadres, 3, 1);
  grid->addWidget(Label_Users, 4, 1);
  grid->addWidget(Memo_Users, 5, 1);
  grid->addWidget(Label_Comment, 6, 0, 1, 2);
  grid->addWidget(Memo_Comment, 7, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 3);
  layout->addLayout(tools);
  layout->addLayout(grid, 1);
  layout->addWidget(StatusBar1);
  resize(860, 560);

  connect(Button_Open, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
  // The window closes even if the base refuses the comment; the text is then on the clipboard. The
  // result 1 equals QDialog::Accepted, so a caller must compare with 4 to know that a curriculum
  // was chosen.
  connect(Button_Close, &QPushButton::clicked, this, [this] {
    SaveComment();
    done(1);
  });
  connect(Button_Delete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
  connect(CheckBox_Instrument, &QCheckBox::clicked, this, [this] {
    ComboBox_Instrument->setEnabled(CheckBox_Instrument->isChecked());
    RefreshList();
  });
  connect(ComboBox_Instrument, &QComboBox::activated, this, [this] { RefreshList(); });
  connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { RowChanged(); });
  connect(Grid, &QTableWidget::cellClicked, this, [this] { UpdateDeleteButton(); });
  // The table view answers Ctrl+C itself with the current cell's text, so a shortcut takes the key
  // first. Its context limits it to the grid having the focus, which leaves Ctrl+C in the text
  // boxes to copy their own selection.
  auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), Grid);
  copy->setContext(Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, [this] {
    if (!rows_.isEmpty()) CopyList();
  });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { ButtonOpenClick(); });
}

void TForm_ShemaExplor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The instruments are read at the first showing only, while the curricula are read again each
  // time. The first entry, "Sans", is the one RefreshList takes as no filter.
  if (ComboBox_Instrument->count() == 0) {
    QSqlQuery q(data_.SchemaDataBase());
    ComboBox_Instrument->addItem(QStringLiteral("Sans"));
    if (q.exec(QStringLiteral("SELECT Nom FROM InstrumentList ORDER BY rowid")))
      while (q.next()) ComboBox_Instrument->addItem(q.value(0).toString());
  }
  RefreshList();
}

// Empty lines are skipped. The number of spaces after the dash makes up for the step's length:
// step 0 gives "0-  " and step 12 gives "12- ", both four characters, so one- and two-digit steps
// take the same number of places.
QString TForm_ShemaExplor::CadresDisplayText(const QStringList& cadres) {
  QStringList out;
  for (const QString& line : cadres) {
    if (line.isEmpty()) continue;
    const QString step = QString::number(StepOfEntry(line));
    out << step + (step.size() == 1 ? QStringLiteral("-  ") : QStringLiteral("- ")) + CycleNameFromEntry(line) +
               ExplorerModuleSuffix(ModuleDigitOfEntry(line));
  }
  return out.join(QLatin1Char('\n'));
}

void TForm_ShemaExplor::RefreshList() {
  // Must come first: the comment can only be matched to its curriculum while rows_ and commentRow_
  // still describe the old list.
  SaveComment();
  filling_ = true;
  rows_.clear();
  Memo_Comment->clear();
  ChosenCadres.clear();
  QSqlDatabase db = data_.SchemaDataBase();
  QSqlQuery q(db);
  const QString instrument = ComboBox_Instrument->currentText();
  // The filter applies only with the box checked and a real instrument chosen. It looks for the
  // name anywhere within the Instrument text.
  if (CheckBox_Instrument->isChecked() && !instrument.isEmpty() && instrument != QLatin1String("Sans")) {
    q.prepare(QStringLiteral("SELECT Nom FROM ShemasDirector WHERE instr(Instrument, ?) > 0 ORDER BY rowid"));
    q.addBindValue(instrument);
  } else {
    q.prepare(QStringLiteral("SELECT Nom FROM ShemasDirector ORDER BY rowid"));
  }
  // The names are all fetched before any row is read, so this query is finished when
  // ReadCurriculumRow begins its own work on the base.
  QStringList names;
  bool read = q.exec();
  while (read && q.next()) names << q.value(0).toString();
  for (const QString& n : names) {
    // A curriculum that cannot be read is left out of the list, but if the base was found held,
    // the whole reading counts as failed.
    if (auto row = ReadCurriculumRow(db, n))
      rows_ << *row;
    else if (BaseFoundHeldInThisAction())
      read = false;
  }
  // A list that could not be read is never shown as one without curricula.
  if (!read) rows_.clear();
  // Grid row r must stay rows_[r]: the other methods use the grid's current row directly as an
  // index into rows_. Sorting the grid alone would break this.
  Grid->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < rows_.size(); ++r) {
    const TCurriculumRow& row = rows_[r];
    // The lock mark is part of the displayed text, so code that needs the curriculum's name takes
    // it from rows_ and not from the cell.
    auto* name = new QTableWidgetItem(row.Locked ? row.Nom + QStringLiteral("    (verrouillé)") : row.Nom);
    if (row.Locked) name->setBackground(QColor(128, 255, 128));
    Grid->setItem(r, 0, name);
    Grid->setItem(r, 1, new QTableWidgetItem(QString::number(row.CountCadre)));
  }
  const bool any = !rows_.isEmpty();
  Button_Open->setVisible(any);
  Button_Delete->setVisible(any);
  Memo_Comment->setReadOnly(!any);
  filling_ = false;
  // No comment belongs to a row yet, so the RowChanged calls below cannot save old text into the
  // new list.
  commentRow_ = -1;
  if (any) Grid->selectRow(0);
  // Called directly as well, because selectRow emits nothing when the selection does not change
  // and is not called at all for an empty list. A second run only fills the same texts again.
  RowChanged();
  ShowReadNote(read);
}

void TForm_ShemaExplor::ShowReadNote(bool read) {
  // The label is created at the first failed reading; until then a successful one has nothing to
  // hide.
  if (!Label_ListNote && read) return;
  if (!Label_ListNote) {
    // A child of the viewport, so that it lies over the area where the rows would be.
    Label_ListNote = new QLabel(Grid->viewport());
    Label_ListNote->setAlignment(Qt::AlignCenter);
    Label_ListNote->setWordWrap(true);
  }
  Label_ListNote->setText(read ? QString()
                               : QStringLiteral("La liste des schémas directeurs n'a pas pu être lue.\r") +
                                     data_.BaseBusyText());
  // The message texts break lines with a carriage return; the label is given newlines instead.
  Label_ListNote->setText(Label_ListNote->text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // The width follows the viewport less 8 pixels on each side, but is at least 100: a viewport of
  // 395 gives 379.
  Label_ListNote->setGeometry(8, 8, std::max(100, Grid->viewport()->width() - 16), 120);
  Label_ListNote->setVisible(!read);
  if (!read && BaseFoundHeldInThisAction()) SayBaseHeldOnce(data_.BaseBusyText());
}

void TForm_ShemaExplor::RowChanged() {
  if (filling_) return;
  // Saves the comment of the row being left, commentRow_, before the texts below overwrite the
  // editor. The grid's current row is already the new one.
  if (!SaveComment(true)) {
    // Back to the comment's row, its text still in the editor.
    filling_ = true;
    // The selection is put back under filling_; otherwise its signal would enter RowChanged again
    // and try the refused save a second time.
    Grid->selectRow(commentRow_);
    filling_ = false;
    UpdateDeleteButton();
    return;
  }
  const int r = Grid->currentRow();
  if (r < 0 || r >= rows_.size()) {
    for (QPlainTextEdit* m : {Memo_Instruments, Memo_Cadres, Memo_Users, Memo_Comment}) m->clear();
    return;
  }
  const TCurriculumRow& row = rows_[r];
  Memo_Instruments->setPlainText(SplitListLines(row.Instrument).join(QLatin1Char('\n')));
  ChosenCadres = JoinListLines(row.Cadres);
  Memo_Cadres->setPlainText(CadresDisplayText(row.Cadres));
  Memo_Users->setPlainText(row.Users.join(QLatin1Char('\n')));
  Memo_Comment->setPlainText(MemoOfComment(row.Comment));
  // Filling the editor must not count as typing: only a change made after this point marks the
  // comment as one to save, for the row recorded next.
  Memo_Comment->document()->setModified(false);
  commentRow_ = r;
  UpdateDeleteButton();
}

void TForm_ShemaExplor::UpdateDeleteButton() {
  const int r = Grid->currentRow();
  Button_Delete->setVisible(r >= 0 && r < rows_.size() && !rows_[r].Locked);
}

// Returns true when there is nothing to save as well as after a successful write. On refusal,
// `staying` keeps the document marked as modified, so that the next row change tries again;
// without it the mark is dropped, and a later call does not repeat the attempt or the message.
bool TForm_ShemaExplor::SaveComment(bool staying) {
  if (commentRow_ < 0 || commentRow_ >= rows_.size() || !Memo_Comment->document()->isModified()) return true;
  const QString comment = CommentOfMemo(Memo_Comment->toPlainText(), rows_[commentRow_].Comment);
  QSqlQuery q(data_.SchemaDataBase());
  q.prepare(QStringLiteral("UPDATE ShemasDirector SET Comment = ? WHERE Nom = ?"));
  q.addBindValue(comment);
  q.addBindValue(rows_[commentRow_].Nom);
  if (q.exec()) {
    // Keeps the row in memory equal to the base, so that showing it again or opening it gives the
    // new comment.
    rows_[commentRow_].Comment = comment;
    Memo_Comment->document()->setModified(false);
    return true;
  }
  // A base replaced or held: the teacher's words are not lost, and told so.
  if (!staying) Memo_Comment->document()->setModified(false);
  // The editor's text is read here, before returning, because RefreshList clears the editor right
  // after its call.
  SayCommentNotSaved(data_.BaseBusyText(), Memo_Comment->toPlainText(), staying);
  return false;
}

void TForm_ShemaExplor::ButtonOpenClick() {
  // Comes before the row is read, so that ChosenComment holds what was just typed. If the base
  // refuses it, the curriculum opens with its stored comment.
  SaveComment();
  const int r = Grid->currentRow();
  if (r < 0 || r >= rows_.size()) return;
  const TCurriculumRow& row = rows_[r];
  ChosenName = row.Nom;
  ChosenLocked = row.Locked;
  ChosenComment = row.Comment;
  ChosenCadres = JoinListLines(row.Cadres);
  ChosenInstruments = row.Instrument;
  done(4);
}

void TForm_ShemaExplor::ButtonDeleteClick() {
  const int r = Grid->currentRow();
  if (r < 0 || r >= rows_.size()) return;
  // A copy, since it must outlast the message box, during which rows_ is not protected from being
  // refilled.
  const QString name = rows_[r].Nom;
  const QString question = QStringLiteral("Êtes-vous sûr de vouloir supprimer le schéma directeur\r\"") + name +
                           QStringLiteral("\"\rde la ") + data_.BaseLabel + QStringLiteral(" ?");
  // DeleteSchema runs only after a Yes, as the second condition is not evaluated otherwise. Only a
  // failed deletion enters the block.
  if (MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::Cancel) == mrYes &&
      data_.Store().DeleteSchema(name) == TStoreResult::Failed) {
    // Held by another program: said once, and the list stays as it was read
    // (nothing changed), so that the same click works once the base is free.
    if (BaseFoundHeldInThisAction()) {
      SayBaseHeldOnce(data_.BaseBusyText());
      return;
    }
    ShowMessage(data_.BaseBusyText());
  }
  // With no comment row set, the save at the start of RefreshList does nothing, and no comment is
  // written for a curriculum just deleted.
  commentRow_ = -1;
  RefreshList();
}

// Copies the cells as displayed, the lock mark included, with a tab between columns and a line end
// between rows: a locked curriculum with three cycles gives its name, the mark, a tab and 3.
void TForm_ShemaExplor::CopyList() {
  QStringList lines;
  for (int r = 0; r < Grid->rowCount(); ++r)
    lines << Grid->item(r, 0)->text() + QLatin1Char('\t') + Grid->item(r, 1)->text();
  if (!lines.isEmpty()) {
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
    // Moving to the last row changes the selection, so RowChanged runs, with its saving of an
    // edited comment.
    Grid->setCurrentCell(Grid->rowCount() - 1, 0);
  }
}

void TForm_ShemaExplor::keyPressEvent(QKeyEvent* event) {
  // Reached when the focused child did not use the key itself, for instance from a button.
  if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier && !rows_.isEmpty()) {
    CopyList();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vocaris::plancraft
