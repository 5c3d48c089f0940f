/*
 * Lists the cycles of one module from the local base so that the teacher can filter, edit, delete
 * or choose one. SetDataSource picks the module; showing the form then fills the categories and
 * has Reload read the rows into rows_, whose positions are those of the grid. Each selection goes
 * through CycleChanged, which saves the pending comment, decides what may be edited or deleted and
 * loads the new comment. filling_ silences the grid's signals while code changes it, and
 * commentRow_ is the row whose comment is in the editor. The chosen name is left in
 * LastImportCycleName.
 */
#include "plancraft/import_base_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/comment_refusal.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/save_dialogs.h"
#include "dbstructure/held_base.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

// Static, so it outlives the form: selecting a cycle updates it, and the next showing starts on
// that cycle, or on the first row if it is not in the list.
QString TForm2::LastImportCycleName;

namespace {

// The texts that change with the module. The order of types matters: an item's position is what
// ImportFormTypeCondition receives, so moving one here means moving its condition too.
struct ImportFormModuleTexts {
  const char* label;
  const char* column;
  const char* other;
  std::vector<const char*> types;
};

const ImportFormModuleTexts& ImportFormTexts(int module) {
  static const ImportFormModuleTexts kTexts[] = {
      {"Cycle Spanivo", "Type", "Type", {"Sens mélodique", "Mélodique", "Harmonique"}},
      {"Cycle Justavo", "Activité", "Activité",
       {"Lecture de notes", "Lecture instrumentale", "Dictée de notes", "Lecture chantée"}},
      {"Cycle Cantabo", "Polyphonie", "Polyphonie",
       {"Monodique (1 voix)", "Polyphonique 2 voix", "Polyphonique 3 voix", "Polyphonique 4 voix"}},
      {"Cycle Pulsaro", "Activité", "Type", {"Lecture rythmique", "Dictée rythmique"}},
  };
  // Modules count from 1. The clamp turns 0 into the first entry and 9 into the fourth instead of
  // reading outside the table.
  return kTexts[std::clamp(module, 1, 4) - 1];
}

// The type condition of a module's type item, as SQL over the row's own
// fields; empty for none.
QString ImportFormTypeCondition(int module, int item) {
  switch (module) {
    case 1: {
      // A comparison with NULL is not true in SQL, so unset fields are tested apart and count as
      // 0. Sens wins over Harmonie: a row with both set is listed under item 0 only, as Reload
      // also labels it.
      static const char* const k[] = {"Sens <> 0", "(Harmonie = 0 OR Harmonie IS NULL) AND (Sens = 0 OR Sens IS NULL)",
                                      "Harmonie <> 0 AND (Sens = 0 OR Sens IS NULL)"};
      return item >= 0 && item < 3 ? QString::fromLatin1(k[item]) : QString();
    }
    case 2:
    case 3: {
      // Item 0 is 128 and each next item half of that: for module 3, item 1 gives "polyphonie =
      // 64", the rows Reload labels "2 voix".
      static const int k[] = {128, 64, 32, 16};
      if (item < 0 || item > 3) return QString();
      return QStringLiteral("%1 = %2").arg(module == 2 ? "Activite" : "polyphonie").arg(k[item]);
    }
    case 4:
      if (item == 0) return QStringLiteral("(Dictee = 0 OR Dictee IS NULL)");
      if (item == 1) return QStringLiteral("Dictee <> 0");
      return QString();
    default: return QString();
  }
}

}  // namespace

TForm2::TForm2(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Un Cadre Directif constitue un Cycle dans un Schéma Directeur"));
  setAutoFillBackground(true);
  Grid = new QTableWidget(0, 4, this);
  Grid->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Catégorie"), QStringLiteral("Niveau"),
                                   QStringLiteral("Type")});
  const int widths[] = {170, 100, 56, 169};
  for (int c = 0; c < 4; ++c) Grid->setColumnWidth(c, widths[c]);
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setMinimumWidth(520);
  {
    QPalette p = Grid->palette();
    p.setColor(QPalette::Button, QColor(166, 203, 240));
    Grid->setPalette(p);
  }
  Label4 = new QLabel(this);
  QFont big = Label4->font();
  big.setPixelSize(18);
  big.setBold(true);
  Label4->setFont(big);
  Button_Import = new QPushButton(QStringLiteral("Importer"), this);
  Button_Import->setToolTip(QStringLiteral("Pour ouvrir Ce Cadre Directif afin de le modifier ou de le copier"));
  Button_Abort = new QPushButton(QStringLiteral("Fermer"), this);
  Button_Abort->setToolTip(QStringLiteral("Ferme cette fenêtre sans rien faire"));
  Button_DelFrame = new QPushButton(QStringLiteral("Supprimer Le Cadre sélectionné"), this);
  Button_DelFrame->setToolTip(QStringLiteral("Supprime ce Cycle de la base locale,"));
  // Return in the filter boxes applies the filter; it never imports.
  for (QPushButton* b : {Button_Import, Button_Abort, Button_DelFrame}) b->setAutoDefault(false);
  CheckBox_Categories = new QCheckBox(QStringLiteral("Catégories"), this);
  DBLookupComboBox1 = new QComboBox(this);
  // The filter fields stay disabled until their box is ticked; SetDataSource puts them back in
  // that state.
  DBLookupComboBox1->setEnabled(false);
  CheckBox_Other = new QCheckBox(QStringLiteral("Autre"), this);
  ComboBox1 = new QComboBox(this);
  CheckBox_Level = new QCheckBox(QStringLiteral("Niveau"), this);
  Edit_low = new QLineEdit(QStringLiteral("0"), this);
  Edit_high = new QLineEdit(QStringLiteral("200"), this);
  for (QLineEdit* e : {Edit_low, Edit_high}) {
    e->setMaxLength(3);
    e->setFixedWidth(44);
    e->setEnabled(false);
  }
  Label_Clients = new QLabel(QStringLiteral("Schémas Directeurs Clients :"), this);
  DBRichEdit1 = new QTextEdit(this);
  DBRichEdit1->setReadOnly(true);
  Label3 = new QLabel(QStringLiteral("en rouge : schema verrouillé"), this);
  Label3->setToolTip(QStringLiteral("Suppression interdite :\nle cycle est utilisé par\nun schéma directeur verrouillé"));
  {
    QPalette p = Label3->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    Label3->setPalette(p);
  }
  Label_Comment = new QLabel(QStringLiteral("Commentaires   (modifiable)"), this);
  DBMemo2 = new QPlainTextEdit(this);
  DBMemo2->setToolTip(QStringLiteral("ici apparaît un commentaire modifiable à propos de ce cadre directif"));
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  StatusBar1->setAutoFillBackground(true);

  auto* side = new QGridLayout;
  int r = 0;
  side->addWidget(Label4, r++, 0, 1, 4);
  side->addWidget(Button_Import, r, 0, 1, 2);
  side->addWidget(Button_Abort, r++, 2, 1, 2);
  side->addWidget(Button_DelFrame, r++, 0, 1, 4);
  side->addWidget(CheckBox_Categories, r, 0);
  side->addWidget(DBLookupComboBox1, r++, 1, 1, 3);
  side->addWidget(CheckBox_Other, r, 0);
  side->addWidget(ComboBox1, r++, 1, 1, 3);
  side->addWidget(CheckBox_Level, r, 0);
  auto* levels = new QHBoxLayout;
  levels->addWidget(new QLabel(QStringLiteral("<"), this));
  levels->addWidget(Edit_low);
  levels->addWidget(new QLabel(QStringLiteral("<  N  <"), this));
  levels->addWidget(Edit_high);
  levels->addStretch(1);
  side->addLayout(levels, r++, 1, 1, 3);
  side->addWidget(Label_Clients, r++, 0, 1, 4);
  side->addWidget(DBRichEdit1, r++, 0, 1, 4);
  side->addWidget(Label3, r++, 0, 1, 4);
  side->addWidget(Label_Comment, r++, 0, 1, 4);
  side->addWidget(DBMemo2, r++, 0, 1, 4);
  auto* body = new QHBoxLayout;
  body->addWidget(Grid, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 2);
  layout->addLayout(body, 1);
  layout->addWidget(StatusBar1);
  resize(900, 520);

  connect(Button_Import, &QPushButton::clicked, this, [this] { ButtonImportClick(); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] {
    // Keeps the selected cycle, so that the form opens on it next time even though nothing is
    // imported.
    LastImportCycleName = ChosenName();
    done(ResultClosed);
  });
  connect(Button_DelFrame, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
  // clicked and not toggled: SetDataSource unticks boxes by code, and that must not start a read
  // of the list.
  connect(CheckBox_Categories, &QCheckBox::clicked, this, [this] {
    DBLookupComboBox1->setEnabled(CheckBox_Categories->isChecked());
    ApplyFilter();
  });
  connect(CheckBox_Other, &QCheckBox::clicked, this, [this] {
    // typeClause_ is the item the query uses; it is taken again here because the box's current
    // item may have been set by code. With no item selected it is -1, which gives no condition.
    typeClause_ = ComboBox1->currentIndex();
    ApplyFilter();
  });
  connect(CheckBox_Level, &QCheckBox::clicked, this, [this] {
    Edit_low->setEnabled(CheckBox_Level->isChecked());
    Edit_high->setEnabled(CheckBox_Level->isChecked());
    ApplyFilter();
  });
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { ApplyFilter(); });
  // activated comes only from the teacher's choice, so refilling the box does not touch
  // typeIndex_, the item to restore when the form is shown again or changes module.
  connect(ComboBox1, &QComboBox::activated, this, [this](int i) {
    typeClause_ = i;
    typeIndex_ = i;
    ApplyFilter();
  });
  connect(Edit_low, &QLineEdit::editingFinished, this, [this] { ApplyFilter(); });
  connect(Edit_high, &QLineEdit::editingFinished, this, [this] { ApplyFilter(); });
  // Also emitted when code selects a row, hence the filling_ test at the start of CycleChanged.
  connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { CycleChanged(); });
  connect(Grid, &QTableWidget::cellChanged, this, [this](int row, int column) { CellEdited(row, column); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
    // Only the type column imports on a double click, because in the other three a double click
    // may open the cell for editing.
    if (column == 3 && Button_Import->isEnabled()) ButtonImportClick();
  });
}

// ModuleCode counts from 1 but the table lookup from 0.
QString TForm2::Table() const { return CycleTableOfModule(ModuleCode - 1); }

// Prepares the form for one module without reading any cycle; the list is read when the form is
// shown. The type box keeps its tick, so showEvent must take its condition again for the new
// module.
void TForm2::SetDataSource(int moduleCode) {
  ModuleCode = std::clamp(moduleCode, 1, 4);
  CheckBox_Categories->setChecked(false);
  CheckBox_Level->setChecked(false);
  DBLookupComboBox1->setEnabled(false);
  Edit_low->setEnabled(false);
  Edit_high->setEnabled(false);
  const ImportFormModuleTexts& t = ImportFormTexts(ModuleCode);
  Label4->setText(QString::fromUtf8(t.label));
  Grid->horizontalHeaderItem(3)->setText(QString::fromUtf8(t.column));
  CheckBox_Other->setText(QString::fromUtf8(t.other));
  ComboBox1->clear();
  for (const char* item : t.types) ComboBox1->addItem(QString::fromUtf8(item));
  // The modules do not offer the same number of types: item 3 kept from the third module does not
  // exist among the two of the fourth, so nothing is selected there.
  ComboBox1->setCurrentIndex(typeIndex_ < ComboBox1->count() ? typeIndex_ : -1);
}

void TForm2::FillCategories() {
  QSqlQuery q(data_.VocarDataBase());
  if (!q.exec(QStringLiteral("SELECT \"Catégorie\" FROM Categorie ORDER BY rowid"))) {
    // The categories read before stay to choose from.
    if (BaseFoundHeldInThisAction()) SayBaseHeldOnce(data_.BaseBusyText());
    return;
  }
  // Remembered because clear() loses it. If the category is no longer in the table, setCurrentText
  // finds no match and the first one stays selected.
  const QString current = DBLookupComboBox1->currentText();
  DBLookupComboBox1->clear();
  while (q.next()) DBLookupComboBox1->addItem(q.value(0).toString());
  DBLookupComboBox1->setCurrentText(current);
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QColor colour = CycleColour(ModuleCode - 1);
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  setPalette(p);
  // Has to come before Reload, which takes the category filter from this box.
  FillCategories();
  if (typeIndex_ >= 0 && typeIndex_ < ComboBox1->count()) ComboBox1->setCurrentIndex(typeIndex_);
  // The item may have changed, or gone to -1, with the module since the filter was last used.
  if (CheckBox_Other->isChecked()) typeClause_ = ComboBox1->currentIndex();
  Reload(LastImportCycleName);
  Grid->setFocus();
}

// Brings both limits back to usable numbers and writes them into the fields. Text that is no
// number becomes 0 for the low limit and 200 for the high one; 350 becomes 199 and 200
// respectively.
void TForm2::NormaliseLevels() {
  bool ok = false;
  int low = Edit_low->text().toInt(&ok);
  if (!ok) low = 0;
  Edit_low->setText(low >= 200 ? QStringLiteral("199") : QString::number(low));
  int high = Edit_high->text().toInt(&ok);
  if (!ok) high = 200;
  Edit_high->setText(high > 200 ? QStringLiteral("200") : QString::number(high));
}

void TForm2::ApplyFilter() {
  // Before Reload, which takes the limits straight from the text of the fields.
  if (CheckBox_Level->isChecked()) NormaliseLevels();
  Reload(ChosenName());
}

// Reads the list again with the present filters and selects keepName, or the first row if it is
// not there. A failed read leaves an empty grid covered by a note.
void TForm2::Reload(const QString& keepName) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Must precede the clearing of rows_, since the comment is saved under the name held there.
  SaveComment();
  // Every cell set below would otherwise come back through CellEdited as if the teacher had typed
  // it.
  filling_ = true;
  rows_.clear();
  QStringList where;
  QVariantList binds;
  // Conditions and bound values are added in the same order, because the ? marks are filled by
  // position.
  if (CheckBox_Categories->isChecked() && !DBLookupComboBox1->currentText().isEmpty()) {
    where << QStringLiteral("Categorie = ?");
    binds << DBLookupComboBox1->currentText();
  }
  if (CheckBox_Level->isChecked()) {
    where << QStringLiteral("Level >= ? AND Level <= ?");
    // Both limits are included: 10 and 20 list the levels 10 to 20.
    binds << Edit_low->text().toInt() << Edit_high->text().toInt();
  }
  if (CheckBox_Other->isChecked()) {
    const QString type = ImportFormTypeCondition(ModuleCode, typeClause_);
    if (!type.isEmpty()) where << type;
  }
  // Each module yields two columns, a constant 0 filling in where it has one field, so that
  // positions 5 and 6 can be read for all of them.
  QString typeField;
  switch (ModuleCode) {
    case 1: typeField = QStringLiteral("Sens, Harmonie"); break;
    case 2: typeField = QStringLiteral("Activite, 0"); break;
    case 3: typeField = QStringLiteral("polyphonie, 0"); break;
    default: typeField = QStringLiteral("Dictee, 0"); break;
  }
  QSqlQuery q(data_.SchemaDataBase());
  // With category and level ticked the end reads WHERE (Categorie = ?) AND (Level >= ? AND Level
  // <= ?). The table name cannot be bound and is quoted instead. Passing the three texts to one
  // arg() call replaces them in a single pass, so a % inside one is not taken for a marker.
  q.prepare(QStringLiteral("SELECT Nom, Categorie, Level, Comment, Client, %1 FROM %2%3 ORDER BY rowid")
                .arg(typeField, QuoteIdentifier(Table()),
                     where.isEmpty() ? QString() : QStringLiteral(" WHERE (") + where.join(QStringLiteral(") AND (")) + QLatin1Char(')')));
  for (const QVariant& v : binds) q.addBindValue(v);
  listRead_ = q.exec();
  if (listRead_) {
    while (q.next()) {
      Row row;
      row.Nom = q.value(0).toString();
      row.Categorie = q.value(1).toString();
      row.Level = q.value(2).toInt();
      row.Comment = q.value(3).toString();
      row.Client = SplitListLines(q.value(4).toString());
      const int a = q.value(5).toInt();
      const bool b = q.value(6).toBool();
      switch (ModuleCode) {
        case 1:
          // A direction takes precedence over the harmonic flag, as in the type filter; with
          // neither, the cycle is melodic.
          row.TypeText = a ? QStringLiteral("Sens") : b ? QStringLiteral("Harmonique") : QStringLiteral("Mélodique");
          break;
        case 2:
          // A value outside these four gives an empty type, and the row is still listed.
          row.TypeText = a == 16    ? QStringLiteral("lecture chantée")
                         : a == 32  ? QStringLiteral("dictée de notes")
                         : a == 64  ? QStringLiteral("lecture instrumentale")
                         : a == 128 ? QStringLiteral("lecture de notes")
                                    : QString();
          break;
        case 3:
          row.TypeText = a == 16    ? QStringLiteral("4 voix")
                         : a == 32  ? QStringLiteral("3 voix")
                         : a == 64  ? QStringLiteral("2 voix")
                         : a == 128 ? QStringLiteral("1 voix")
                                    : QString();
          break;
        default: row.TypeText = a ? QStringLiteral("Dictée rythmique") : QStringLiteral("Lecture rythmique"); break;
      }
      rows_ << row;
    }
    // A list cut short is no list: none is shown rather than part of one.
    if (q.lastError().isValid()) {
      // next() returns false at the end of the rows and on an error alike; lastError tells them
      // apart.
      listRead_ = false;
      rows_.clear();
    }
  }
  Grid->setRowCount(static_cast<int>(rows_.size()));
  // -1 stands for an empty list; otherwise row 0 is selected unless a name matches below.
  int keep = rows_.isEmpty() ? -1 : 0;
  for (int r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    Grid->setItem(r, 0, new QTableWidgetItem(row.Nom));
    Grid->setItem(r, 1, new QTableWidgetItem(row.Categorie));
    auto* level = new QTableWidgetItem(QString::number(row.Level));
    level->setTextAlignment(Qt::AlignCenter);
    Grid->setItem(r, 2, level);
    auto* type = new QTableWidgetItem(row.TypeText);
    // The type is worked out from one or two fields, and CellEdited has no way to write it back.
    type->setFlags(type->flags() & ~Qt::ItemIsEditable);
    Grid->setItem(r, 3, type);
    if (row.Nom.compare(keepName, Qt::CaseInsensitive) == 0) keep = r;
  }
  filling_ = false;
  // The old row number means nothing in the new list. With -1, SaveComment has nothing to write
  // until CycleChanged loads a comment.
  commentRow_ = -1;
  if (keep >= 0) Grid->selectRow(keep);
  // Called directly as well, because an empty list selects nothing and a row already selected
  // sends no signal.
  CycleChanged();
  QApplication::restoreOverrideCursor();
  ShowReadNote();
}

// Covers the grid with the reason when the list could not be read. The label is created at the
// first failure, then reused and hidden again after a successful read.
void TForm2::ShowReadNote() {
  if (!Label_ListNote && listRead_) return;
  if (!Label_ListNote) {
    Label_ListNote = new QLabel(Grid->viewport());
    Label_ListNote->setAlignment(Qt::AlignCenter);
    Label_ListNote->setWordWrap(true);
  }
  // Worked out once and used twice: to choose the explanation, and to report the held base after
  // the note is in place.
  const bool held = !listRead_ && BaseFoundHeldInThisAction();
  QString text;
  if (!listRead_) {
    text = QStringLiteral("La liste des cycles n'a pas pu être lue.\r");
    if (held || data_.ReplacedFile())
      text += data_.BaseBusyText();
    else
      text += QStringLiteral("La base a refusé la lecture. Fermez cette fenêtre, puis rouvrez-la ; si la liste ne "
                             "peut toujours pas être lue, la base est peut-être endommagée : l'administration de "
                             "Vocaris peut la restaurer depuis une sauvegarde.");
  }
  // The texts separate their lines with a carriage return, while a label breaks lines at a
  // newline.
  Label_ListNote->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // Leaves 8 pixels on each side: a viewport 500 wide gives a note of 484, never less than 100.
  Label_ListNote->setGeometry(8, 8, std::max(100, Grid->viewport()->width() - 16), 140);
  Label_ListNote->setVisible(!listRead_);
  if (held) SayBaseHeldOnce(data_.BaseBusyText());
}

void TForm2::SayRefused(const QString& text) {
  if (BaseFoundHeldInThisAction())
    SayBaseHeldOnce(text);
  else
    ShowMessage(text);
}

// Empty when no row is current, which Reload treats as no cycle to keep.
QString TForm2::ChosenName() const {
  const int r = Grid->currentRow();
  return r >= 0 && r < rows_.size() ? rows_[r].Nom : QString();
}

// Runs for each new selection. It saves the comment of the row being left, lists the curricula
// that use the new cycle, and from these decides on deletion and renaming before showing the new
// comment. It also runs at the end of Reload.
void TForm2::CycleChanged() {
  if (filling_) return;
  if (!SaveComment(true)) {
    // Back to the comment's cycle, its text still in the editor.
    filling_ = true;
    Grid->selectRow(commentRow_);
    filling_ = false;
    return;
  }
  const int r = Grid->currentRow();
  const bool any = r >= 0 && r < rows_.size();
  bool lockedClient = false, anyClient = false, clientsUnread = false;
  DBRichEdit1->clear();
  if (any) {
    // Curricula of the Client list that still exist; the locked ones in red.
    for (const QString& client : rows_[r].Client) {
      const auto row = ReadCurriculumRow(data_.SchemaDataBase(), client);
      // No row has two meanings: with the base held the curriculum is merely unread, otherwise it
      // is taken as gone and left out.
      if (!row && BaseFoundHeldInThisAction()) {
        clientsUnread = true;
        break;
      }
      if (!row) continue;
      anyClient = true;
      lockedClient = lockedClient || row->Locked;
      // The colour applies to the text appended after it, so it is set for each name.
      DBRichEdit1->setTextColor(row->Locked ? Qt::red : palette().color(QPalette::Text));
      DBRichEdit1->append(client);
    }
  }
  if (clientsUnread) {
    // Not known to be gone: the list as the cycle keeps it, and no deletion
    // on the strength of a read that failed.
    DBRichEdit1->clear();
    DBRichEdit1->setTextColor(palette().color(QPalette::Text));
    for (const QString& client : rows_[r].Client) DBRichEdit1->append(client);
    anyClient = true;
    SayBaseHeldOnce(data_.BaseBusyText());
  }
  Label3->setVisible(lockedClient);
  // A cycle named in CurriculumCycles can be neither deleted nor renamed here, even if no client
  // is stored for it.
  const bool inCurriculum = any && CurriculumCycles.contains(rows_[r].Nom, Qt::CaseInsensitive);
  Button_DelFrame->setEnabled(any && !anyClient && !inCurriculum);
  Button_Import->setEnabled(any);
  // Changing an item's flags sends cellChanged, which must not reach CellEdited.
  filling_ = true;
  for (int row = 0; row < rows_.size(); ++row) {
    // Stricter than deletion: a listed client that no longer exists still prevents renaming,
    // though it does not disable the delete button.
    const bool nameEditable = row == r && rows_[row].Client.isEmpty() && !inCurriculum;
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = Grid->item(row, c);
      // Category and level can be edited on the selected row only, so an edit concerns the cycle
      // whose details are shown.
      const bool editable = c == 0 ? nameEditable : row == r;
      item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    }
  }
  filling_ = false;
  DBMemo2->setPlainText(any ? SplitListLines(rows_[r].Comment).join(QLatin1Char('\n')) : QString());
  DBMemo2->setReadOnly(!any);
  // Marks the loaded text as unchanged, so that SaveComment writes only after the teacher has
  // typed.
  DBMemo2->document()->setModified(false);
  // Set together with the text: SaveComment takes from it the name under which the editor's
  // content is stored.
  commentRow_ = any ? r : -1;
  if (any) LastImportCycleName = rows_[r].Nom;
}

// True when the comment was stored or there was nothing to store. With staying, a failure keeps
// the text marked as changed, so the next change of row tries again; without it the mark is
// dropped, so that later calls neither retry nor repeat the message.
bool TForm2::SaveComment(bool staying) {
  if (commentRow_ < 0 || commentRow_ >= rows_.size() || !DBMemo2->document()->isModified()) return true;
  const QString comment = JoinListLines(DBMemo2->toPlainText().split(QLatin1Char('\n')));
  QSqlQuery q(data_.SchemaDataBase());
  q.prepare(QStringLiteral("UPDATE %1 SET Comment = ? WHERE Nom = ?").arg(QuoteIdentifier(Table())));
  q.addBindValue(comment);
  q.addBindValue(rows_[commentRow_].Nom);
  if (q.exec()) {
    rows_[commentRow_].Comment = comment;
    DBMemo2->document()->setModified(false);
    return true;
  }
  // A base replaced or held: the teacher's words are not lost, and told so.
  if (!staying) DBMemo2->document()->setModified(false);
  SayCommentNotSaved(data_.BaseBusyText(), DBMemo2->toPlainText(), staying);
  return false;
}

// Writes one edited cell to the base and, only if that succeeds, to rows_. Whatever goes wrong,
// the cell is put back from rows_, so the grid does not keep a value that was turned down.
void TForm2::CellEdited(int row, int column) {
  if (filling_ || row < 0 || row >= rows_.size()) return;
  Row& r = rows_[row];
  const QString text = Grid->item(row, column)->text().trimmed();
  QSqlQuery q(data_.SchemaDataBase());
  const QString table = QuoteIdentifier(Table());
  bool ok = true;
  bool refused = false;  // by the base (replaced or held), not for the teacher's entry
  // Separates a refusal by the base, which is reported at the end, from an entry that is not
  // acceptable, which is not reported there.
  const auto write = [&] {
    refused = !q.exec();
    return !refused;
  };
  if (column == 0) {
    // An empty or unchanged name is put back without a message. Checks that need no write come
    // first, and the search for an existing cycle of that name follows.
    if (text.isEmpty() || text == r.Nom || !data_.CycleBeforePost(text, false)) {
      ok = false;
    } else if (FindStoredName(data_.SchemaDataBase(), Table(), text)) {
      // Only the part before the first carriage return is shown, with an OK button alone: here
      // there is nothing to choose.
      MessageDlg(QString::fromUtf8(kNameTakenQuestion).section(QLatin1Char('\r'), 0, 0), DialogType::Warning,
                 DialogButton::OK);
      ok = false;
    } else {
      q.prepare(QStringLiteral("UPDATE %1 SET Nom = ? WHERE Nom = ?").arg(table));
      q.addBindValue(text);
      q.addBindValue(r.Nom);
      ok = write();
      // The name is the key of the other updates, so rows_ must follow the base at once or the
      // next edit would match no row.
      if (ok) r.Nom = text;
    }
  } else if (column == 1) {
    q.prepare(QStringLiteral("UPDATE %1 SET Categorie = ? WHERE Nom = ?").arg(table));
    // Cut to 15 characters, and rows_ gets the same cut text below.
    q.addBindValue(text.left(15));
    q.addBindValue(r.Nom);
    ok = write();
    if (ok) r.Categorie = text.left(15);
  } else if (column == 2) {
    bool number = false;
    const int level = text.toInt(&number);
    if (number) {
      q.prepare(QStringLiteral("UPDATE %1 SET Level = ? WHERE Nom = ?").arg(table));
      q.addBindValue(level);
      q.addBindValue(r.Nom);
      ok = write();
      if (ok) r.Level = level;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    // Putting the old text back changes the cell too, and without the flag it would be handled as
    // a new edit.
    filling_ = true;
    Grid->item(row, column)->setText(column == 0 ? r.Nom : column == 1 ? r.Categorie : QString::number(r.Level));
    filling_ = false;
    if (refused) SayRefused(data_.BaseBusyText());
  }
}

void TForm2::ButtonImportClick() {
  LastImportCycleName = ChosenName();
  // An empty list gives its own result, so that the caller can tell it from a real choice.
  done(rows_.isEmpty() ? ResultEmpty : ResultImport);
}

void TForm2::ButtonDeleteClick() {
  const int r = Grid->currentRow();
  if (r < 0 || r >= rows_.size()) return;
  // A copy, so that the name and clients asked about are those deleted, whatever happens to rows_
  // while the question is open.
  const Row row = rows_[r];
  // Counts the names stored with the cycle, including curricula that no longer exist. As the
  // button is disabled when an existing client is found, the question mostly concerns such
  // leftover names.
  const int n = static_cast<int>(row.Client.size());
  if (n >= 1) {
    const QString q = QStringLiteral("Ce cadre est utilisé par ") + QString::number(n) +
                      (n == 1 ? QStringLiteral(" schéma directeur") : QStringLiteral(" schémas directeurs")) +
                      QStringLiteral("\rsi vous le supprimez les schémas directeurs clients ne seront plus valides\r"
                                     "êtes-vous sur de vouloir le supprimer ?");
    if (MessageDlg(q, DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes) return;
  }
  if (data_.Store().DeleteCycle(row.Nom, ModuleCode) == TStoreResult::Failed) {
    // Nothing was deleted: the list stands as it was read.
    SayRefused(data_.BaseBusyText());
    return;
  }
  // No name is kept, so the first remaining row is selected.
  Reload(QString());
}

// Import, close and Escape all end here, which makes it the place for the last save. A failure
// does not keep the form open: the teacher is told and it closes.
void TForm2::done(int result) {
  SaveComment();
  ClearChoice();
  QDialog::done(result);
}

// Gives nothing both when the query fails and when no cycle has that name; an existing cycle gives
// its comment's lines. Here moduleIndex counts from 0, unlike ModuleCode.
std::optional<QStringList> ReadCycleComment(QSqlDatabase db, int moduleIndex, const QString& name) {
  QSqlQuery q(db);
  const QString table = QuoteIdentifier(CycleTableOfModule(moduleIndex));
  q.prepare(QStringLiteral("SELECT Comment FROM %1 WHERE Nom = ?").arg(table));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return std::nullopt;
  return SplitListLines(q.value(0).toString());
}

// Tries the causes in turn: a held base, then a replaced file, and only then the guess that the
// cycle was deleted or renamed elsewhere, which would mislead if the base itself were the trouble.
void SayCycleNotImported(TDataModuleShemaDir& data, const QString& name) {
  const QString head = QStringLiteral("Le cycle « ") + name + QStringLiteral(" » n'a pas été importé.\r");
  if (BaseFoundHeldInThisAction()) {
    SayBaseHeldOnce(head + data.BaseBusyText());
    return;
  }
  if (data.ReplacedFile()) {
    ShowMessage(head + data.BaseBusyText());
    return;
  }
  ShowMessage(head + QStringLiteral("Il n'a pas pu être lu dans la base : il a peut-être été supprimé ou renommé "
                                    "depuis un autre poste. Rouvrez la liste des cycles et choisissez-le de nouveau."));
}

}  // namespace vocaris::plancraft
