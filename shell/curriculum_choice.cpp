/*
 * Enrols a pupil in a curriculum or takes the pupil out, and shows the window where this is
 * chosen. Apart from saving comment edits, the window only records a choice: a button closes it
 * with a result code, and OpenCurriculumChooser does the enrolment work once the window is
 * destroyed. The pupil's row and the curriculum's row are written one after the other, not in one
 * transaction, so the order of the steps decides what a failure leaves behind. Curriculum user
 * lists change through ChangeCurriculumUsers, which reads, alters and writes the row under one
 * hold of the lock.
 */
#include "shell/curriculum_choice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include "curriculum/curriculum_model.h"
#include "dbstructure/schema.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_progress.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/login_window.h"
#include "shell/password_dialogs.h"

namespace vocaris {

namespace {

QString M(uint32_t n) { return GetMessageText(n); }

QFont WindowFont(int px, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

const QString kNotFound = QStringLiteral("Schéma directeur non trouvé dans la base\rMessage Debug : Inscribe");

// Both sides are folded before comparing, so a list entry that differs from the pupil's name only
// in letter case counts as the same pupil.
bool HoldsName(const QStringList& users, const QString& name) {
  return std::any_of(users.cbegin(), users.cend(), [&](const QString& u) { return FoldName(u) == FoldName(name); });
}

// Reads and writes one curriculum's users under the curriculum lock, held by
// this caller from the read to the write so that no other computer's change
// slips in between; the lock goes on every path.
template <typename Change>
bool ChangeCurriculumUsers(const QString& schema, Change&& change) {
  TDataModuleShemaDir& module = OpenCurriculumData();
  // Without the lock nothing has been read or changed yet, and the flag below is still untouched,
  // so a plain return is enough.
  if (!TakeLockFile(QLatin1String(kSchemaLock))) return false;
  // UpdateCurriculum takes the same lock file itself unless this flag is set. The flag has to be
  // cleared on both ways out below, or later updates would run without taking the lock.
  module.CurriculumLockByCaller = true;
  bool ok = false;
  if (std::optional<TCurriculumRow> row = ReadCurriculumRow(module.SchemaBase(), schema)) {
    // The change sees the row as read under the lock and returns just the fields to write; an
    // empty map counts as success without a write. The update is addressed by row->Nom because
    // UpdateCurriculum searches for the stored name.
    QVariantMap values = change(*row);
    ok = values.isEmpty() || module.UpdateCurriculum(row->Nom, values);
  } else {
    // The lock is released before the message appears, so a message left open on this computer
    // does not keep others from the curricula.
    ok = false;
    module.CurriculumLockByCaller = false;
    ReleaseLockFile(QLatin1String(kSchemaLock));
    ShowMessage(kNotFound);
    return false;
  }
  module.CurriculumLockByCaller = false;
  ReleaseLockFile(QLatin1String(kSchemaLock));
  return ok;
}

// Removes each entry that matches the pupil after folding and returns the fields to write. With
// the users "Ana" and "BOB", taking out "bob" leaves "Ana" and does not mention Locked; taking out
// "Ana" as well empties the list and adds Locked = false.
QVariantMap WithoutUser(TCurriculumRow& row, const QString& pupil) {
  QStringList users = row.Users;
  users.erase(std::remove_if(users.begin(), users.end(), [&](const QString& u) { return FoldName(u) == FoldName(pupil); }),
              users.end());
  QVariantMap values{{QStringLiteral("Users"), JoinListLines(users)}};
  if (users.isEmpty()) values.insert(QStringLiteral("Locked"), false);
  return values;
}

// The Nom cells of curricula in use: light green, or blue with bold white
// text when focused, and the " (utilisé)" mark.
class TLockedDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Refresh stores the row's Locked flag under Qt::UserRole of the name cell. Cells of the count
    // column and unlocked names keep the standard look.
    const bool locked = index.data(Qt::UserRole).toBool();
    if (index.column() != 0 || !locked) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    const bool focused = option.state & QStyle::State_Selected;
    // The view uses one painter for many cells; without save and restore the bold font and the pen
    // would carry over to the cells drawn next.
    p->save();
    p->fillRect(option.rect, focused ? QColor(0, 0, 240) : QColor(128, 255, 128));
    QFont f = option.font;
    f.setBold(focused);
    p->setFont(f);
    p->setPen(focused ? Qt::white : Qt::black);
    const QRect text = option.rect.adjusted(5, 2, -2, 0);
    // The text is shortened with the painter's own metrics, taken after setFont, so the wider bold
    // letters of the focused row are measured correctly. The width must be that of the rectangle
    // drawn into.
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data().toString() + QLatin1Char(' ') + M(1293).trimmed(), Qt::ElideRight,
                                            text.width()));
    p->restore();
  }
};

}  // namespace

// ---------------------------------------------------------------- rules

QString CadreDisplayLine(const QString& entry, bool withStep) {
  // An entry is a module digit, a step, '%' and the cycle name. "13%Thirds" gives the suffix "
  // (Spanivo)"; dropping the digit leaves "3%Thirds", which becomes "3- Thirds (Spanivo)" with the
  // step and "Thirds (Spanivo)" without it.
  QString suffix;
  switch (ModuleDigitOfEntry(entry)) {
    case 1: suffix = QStringLiteral(" (Spanivo)"); break;
    case 2: suffix = QStringLiteral(" (Justavo)"); break;
    case 3: suffix = QLatin1String(" (") + M(1303) + QLatin1Char(')'); break;
    case 4: suffix = QLatin1String(" (") + M(1369) + QLatin1Char(')'); break;
    default: break;
  }
  QString line = entry.mid(1);
  const int at = line.indexOf(QLatin1Char('%'));
  // An entry without '%' has no step to separate, so what follows the digit is shown whole,
  // whatever withStep says.
  if (at < 0) return line + suffix;
  if (!withStep) return line.mid(at + 1) + suffix;
  // One blank after the dash: a second one for short steps would line the
  // names up only in a fixed-width font, which the list does not use.
  line.insert(at + 1, QLatin1Char(' '));
  // The blank went in behind this position, so the index still points at the '%' that the dash
  // replaces.
  line[at] = QLatin1Char('-');
  return line + suffix;
}

QString CadresDisplayText(const QStringList& cadres) {
  QStringList lines;
  // Steps that are all 0 (none given) number nothing: the names alone.
  bool steps = false;
  for (const QString& entry : cadres) {
    const int at = entry.indexOf(QLatin1Char('%'));
    // The position must be above 1 for at least one character to stand between the module digit
    // and '%'. One step other than 0 turns the numbers on for the whole list: "10%A" and "21%B"
    // show as "0- A (Spanivo)" and "1- B (Justavo)", whereas "10%A" and "20%B" show the names
    // without numbers.
    if (at > 1 && entry.mid(1, at - 1).toInt() != 0) steps = true;
  }
  for (const QString& entry : cadres) lines << CadreDisplayLine(entry, steps);
  return lines.join(QLatin1Char('\n'));
}

bool LeaveCurriculumRow(const QString& pupil, const QString& schema) {
  if (schema.isEmpty()) return false;
  // Checking before the lock is taken makes a vanished curriculum a quiet false;
  // ChangeCurriculumUsers would put up its not-found message instead.
  if (!ReadCurriculumRow(OpenCurriculumData().SchemaBase(), schema)) return false;  // nothing to leave
  return ChangeCurriculumUsers(schema, [&](TCurriculumRow& row) { return WithoutUser(row, pupil); });
}

bool EnrolUser(TDataModule1& module, const QString& pupil, const QString& chosen) {
  // The row is read afresh, so the old curriculum and the Code passed to the write come from the
  // base and not from what a window last showed.
  const std::optional<TUserRow> user = ReadUserRow(module.Base(), pupil);
  if (!user || chosen.isEmpty()) return false;
  // The result is not looked at: a former curriculum that no longer exists must not stop the pupil
  // from joining another one.
  if (!user->Schema.isEmpty()) LeaveCurriculumRow(user->Name, user->Schema);
  const std::optional<TCurriculumRow> target = ReadCurriculumRow(OpenCurriculumData().SchemaBase(), chosen);
  // The pupil's row gets the name as the curriculum's row spells it. When that row is not found,
  // the chosen text is stored as it is, and the call to ChangeCurriculumUsers below reports the
  // missing curriculum.
  const QString name = target ? target->Nom : chosen;
  // The emptied CurrentCycle makes ComputeCycleStates report each cycle of the new curriculum as
  // not started; progress kept from the former one would point at entries of another list.
  if (!WriteUserFields(module, user->Name, user->Code,
                       {{QStringLiteral("Schema"), name}, {QStringLiteral("CurrentCycle"), QString()}}))
    return false;
  return ChangeCurriculumUsers(chosen, [&](TCurriculumRow& row) {
    QStringList users = row.Users;
    // A name the list already holds (the two rows disagreed) is not repeated.
    if (!HoldsName(users, user->Name)) users << user->Name;
    // Both fields are written even when the name was already listed, so a curriculum with users
    // ends up marked as in use.
    return QVariantMap{{QStringLiteral("Users"), JoinListLines(users)}, {QStringLiteral("Locked"), true}};
  });
}

bool UnenrolUser(TDataModule1& module, const QString& pupil, const QString& selected) {
  const std::optional<TUserRow> user = ReadUserRow(module.Base(), pupil);
  if (!user) return false;
  // The pupil's row goes first. If this write fails, the curriculum's list is left as it was and
  // both rows still agree.
  if (!WriteUserFields(module, user->Name, user->Code,
                       {{QStringLiteral("Schema"), QString()},
                        {QStringLiteral("CurrentCycle"), QString()},
                        {QStringLiteral("Evolution"), false}}))
    return false;
  // The pupil has already left at this point, so a failure on the curriculum's side does not
  // change the result.
  ChangeCurriculumUsers(selected, [&](TCurriculumRow& row) { return WithoutUser(row, user->Name); });
  // This deletes the shared module, so a reference obtained earlier from OpenCurriculumData must
  // not be used afterwards; the next call makes a new module.
  FreeCurriculumData();
  return true;
}

// ---------------------------------------------------------------- chooser

namespace {
constexpr int kWidth = 900, kHeight = 580, kGridWidth = 384, kMargin = 12;
}

TForm_ShemaExplor::TForm_ShemaExplor(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  handle_ = RegisterWindow(this);
  setFont(WindowFont(13));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(232, 238, 248));
  // Greyed texts (the instrument list until the search is ticked) still read at 4.5:1.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, QColor(72, 72, 72));
  setPalette(pal);

  DBGrid1 = new QTableWidget(this);
  DBGrid1->setColumnCount(2);
  DBGrid1->setColumnWidth(0, 265);
  DBGrid1->setColumnWidth(1, 96);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  // A view does not take ownership of its delegate; the grid as parent is what frees it.
  DBGrid1->setItemDelegate(new TLockedDelegate(DBGrid1));
  DBGrid1->verticalHeader()->setDefaultSectionSize(24);

  CheckBox1 = new QCheckBox(this);
  DBLookupComboBox1 = new QComboBox(this);
  DBLookupComboBox1->setMaxVisibleItems(25);
  DBLookupComboBox1->setEnabled(false);
  BitBtn1 = new QPushButton(this);
  BitBtn3 = new QPushButton(this);
  BitBtn2 = new QPushButton(this);
  BitBtn4 = new QPushButton(this);
  // Push buttons in a QDialog are auto-default, so without this the Enter key could press one and
  // close the window with its result.
  for (QPushButton* b : {BitBtn1, BitBtn3, BitBtn2, BitBtn4}) b->setAutoDefault(false);
  BitBtn1->setFont(WindowFont(13, true));
  BitBtn3->setFont(WindowFont(13, true));
  LabelInstruments = new QLabel(this);
  LabelCycles = new QLabel(this);
  LabelComment = new QLabel(this);
  LabelUsers = new QLabel(this);
  for (QLabel* l : {LabelInstruments, LabelCycles, LabelComment, LabelUsers}) l->setFont(WindowFont(13, true));
  DBMemo2 = new QPlainTextEdit(this);
  DBMemo3 = new QPlainTextEdit(this);
  DBMemo1 = new QPlainTextEdit(this);
  DBMemo4 = new QPlainTextEdit(this);
  // DBMemo1 is left out because it holds the editable comment; Refresh makes it read-only when
  // there are no rows.
  for (QPlainTextEdit* m : {DBMemo2, DBMemo3, DBMemo4}) m->setReadOnly(true);

  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
    // Refresh sets filling_ while it rebuilds the grid, and these signals must then be ignored.
    // For a real change the order matters: the comment is saved while the memo still holds the old
    // row's text, and only then is the new row shown.
    if (filling_) return;
    SaveComment();
    ShowSelected();
    if (DataModuleShemaDir != nullptr) DataModuleShemaDir->CurrentRowChanged();
  });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this](int) { Refresh(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

  TDataModuleShemaDir& module = OpenCurriculumData();
  // From here on CurrentRowChanged sends its message to this window, which answers in
  // HandleMessage by choosing the buttons again.
  module.ChangeNotifyWindow = handle_;
  DBLookupComboBox1->addItems(module.InstrumentNames(InterfaceLanguage == 1));
  Relabel();
  Refresh();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
}

TForm_ShemaExplor::~TForm_ShemaExplor() {
  // The module may already be freed, or may by now report to another window; the handle is cleared
  // only when it is still this one.
  if (DataModuleShemaDir != nullptr && DataModuleShemaDir->ChangeNotifyWindow == handle_)
    DataModuleShemaDir->ChangeNotifyWindow = 0;
  UnregisterWindow(handle_);
}

void TForm_ShemaExplor::LayOut() {
  const int gridH = kHeight - 2 * kMargin;
  DBGrid1->setGeometry(kMargin, kMargin, kGridWidth, gridH);
  // With the constants above, x is 24 + 384 = 408 and w is 900 - 408 - 12 = 480, so each of the
  // two side-by-side memos is 235 wide.
  const int x = kMargin * 2 + kGridWidth, w = kWidth - x - kMargin;
  const int checkW = CheckBox1->sizeHint().width();
  CheckBox1->setGeometry(x, kMargin, checkW, 26);
  DBLookupComboBox1->setGeometry(x + checkW + 10, kMargin, std::max(120, w - checkW - 10), 26);
  const int half = (w - 10) / 2;
  int y = kMargin + 38;
  LabelInstruments->setGeometry(x, y, half, 20);
  LabelUsers->setGeometry(x + half + 10, y, half, 20);
  DBMemo2->setGeometry(x, y + 22, half, 78);
  DBMemo4->setGeometry(x + half + 10, y + 22, half, 78);
  y += 110;
  // The buttons in one row at the bottom: the enrolment on the left, the
  // tree and the close on the right; the two memos share what is left.
  const int by = kHeight - kMargin - 34;
  // What is taken off is the gap above the buttons, two label rows and the space between the
  // memos. With y = 160 and by = 534 this gives (534 - 14 - 160 - 44 - 10) / 2 = 153 for each
  // memo.
  const int memoH = (by - 14 - y - 2 * 22 - 10) / 2;
  LabelCycles->setGeometry(x, y, w, 20);
  DBMemo3->setGeometry(x, y + 22, w, memoH);
  y += 22 + memoH + 10;
  LabelComment->setGeometry(x, y, w, 20);
  DBMemo1->setGeometry(x, y + 22, w, memoH);
  auto width = [](QPushButton* b, int least) { return std::max(least, b->fontMetrics().horizontalAdvance(b->text()) + 32); };
  // The two buttons share one place and ChooseButtons shows one of them at a time, so both get the
  // width of the longer text.
  const int w1 = std::max(width(BitBtn1, 110), width(BitBtn3, 110));
  BitBtn1->setGeometry(x, by, w1, 34);
  BitBtn3->setGeometry(x, by, w1, 34);
  const int w2 = width(BitBtn2, 96), w4 = width(BitBtn4, 160);
  BitBtn2->setGeometry(kWidth - kMargin - w2, by, w2, 34);
  BitBtn4->setGeometry(kWidth - kMargin - w2 - 10 - w4, by, w4, 34);
}

void TForm_ShemaExplor::Relabel() {
  setWindowTitle(M(1292));
  DBGrid1->setHorizontalHeaderLabels({M(1279), M(1295)});
  CheckBox1->setText(M(1296));
  LabelInstruments->setText(M(1297));
  LabelCycles->setText(M(1298));
  LabelComment->setText(M(1299));
  LabelUsers->setText(M(1300));
  BitBtn1->setText(M(1301));
  BitBtn3->setText(M(1302));
  BitBtn2->setText(M(557));
  BitBtn4->setText(M(1309));
  // Some module names in the cycle list come from the message table. Rebuilding the text from
  // RawCycleList translates them without reading the base again.
  if (!RawCycleList.isEmpty()) DBMemo3->setPlainText(CadresDisplayText(SplitListLines(RawCycleList)));
  // The delegate fetches its in-use mark while painting, so a repaint is enough to change its
  // language. LayOut comes last because button and check box widths depend on the new texts.
  DBGrid1->viewport()->update();
  LayOut();
}

void TForm_ShemaExplor::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  // Coming back to the window reads the list again, which picks up changes made elsewhere in the
  // meantime.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

void TForm_ShemaExplor::closeEvent(QCloseEvent* e) {
  // Closing by the title bar does not pass through the button handlers, so a pending comment is
  // saved here too.
  SaveComment();
  QDialog::closeEvent(e);
}

void TForm_ShemaExplor::Refresh() {
  const QString previous = SelectedName();
  // This must come before rows_ is replaced, because SaveComment looks up the edited curriculum
  // there to learn its line ends.
  SaveComment();
  DBMemo1->clear();
  RawCycleList.clear();
  const QString instrument = DBLookupComboBox1->currentText();
  // An empty instrument and the entry "Sans" both mean no filter, even with the box ticked.
  const bool filter = CheckBox1->isChecked() && !instrument.isEmpty() && instrument != QLatin1String("Sans");
  rows_ = OpenCurriculumData().QueryCurricula(filter ? instrument : QString());
  filling_ = true;
  DBGrid1->clearContents();
  DBGrid1->setRowCount(static_cast<int>(rows_.size()));
  // When the curriculum selected before is no longer listed, the first row is selected.
  int keep = 0;
  for (int i = 0; i < rows_.size(); ++i) {
    auto* name = new QTableWidgetItem(rows_[i].Nom);
    name->setData(Qt::UserRole, rows_[i].Locked);
    auto* count = new QTableWidgetItem(QString::number(rows_[i].CountCadre));
    count->setTextAlignment(Qt::AlignCenter);
    DBGrid1->setItem(i, 0, name);
    DBGrid1->setItem(i, 1, count);
    if (rows_[i].Nom == previous) keep = i;
  }
  filling_ = false;
  const bool any = !rows_.isEmpty();
  // ChooseButtons returns early on an empty list, so hiding both buttons is settled here; with
  // rows, ShowSelected below leaves one of them visible.
  BitBtn1->setVisible(any);
  BitBtn3->setVisible(any);
  DBMemo1->setReadOnly(!any);
  if (any) {
    filling_ = true;
    DBGrid1->setCurrentCell(keep, 0);
    filling_ = false;
  }
  // The signal handler was muted during the filling, so the details have to be shown by a direct
  // call.
  ShowSelected();
}

QString TForm_ShemaExplor::SelectedName() const {
  const int row = DBGrid1->currentRow();
  return row >= 0 && row < rows_.size() ? rows_[row].Nom : QString();
}

void TForm_ShemaExplor::SelectRow(int row) { DBGrid1->setCurrentCell(row, 0); }

void TForm_ShemaExplor::ShowSelected() {
  const int row = DBGrid1->currentRow();
  if (row < 0 || row >= rows_.size()) {
    for (QPlainTextEdit* m : {DBMemo2, DBMemo3, DBMemo1, DBMemo4}) m->clear();
    RawCycleList.clear();
    // An empty commentOf_ makes SaveComment do nothing, so the cleared memo is not taken for an
    // edit.
    commentOf_.clear();
    commentShown_.clear();
    ChooseButtons();
    return;
  }
  const TCurriculumRow& r = rows_[row];
  DBMemo2->setPlainText(SplitListLines(r.Instrument).join(QLatin1Char('\n')));
  // The display text loses the module digit and sometimes the step, so the raw entries are kept
  // for the tree view and for Relabel.
  RawCycleList = JoinListLines(r.Cadres);
  DBMemo3->setPlainText(CadresDisplayText(r.Cadres));
  DBMemo1->setPlainText(r.Comment);
  commentOf_ = r.Nom;
  // The text is read back from the memo because the memo changes line ends: a stored "a\r\nb"
  // comes back as "a\nb". Comparing with the stored form would make an untouched comment look
  // edited.
  commentShown_ = DBMemo1->toPlainText();
  DBMemo4->setPlainText(r.Users.join(QLatin1Char('\n')));
  ChooseButtons();
}

void TForm_ShemaExplor::ChooseButtons() {
  if (rows_.isEmpty()) return;
  const int row = DBGrid1->currentRow();
  // The curriculum's own user list decides which button shows, not the curriculum named in the
  // pupil's row.
  const bool enrolled = row >= 0 && row < rows_.size() && HoldsName(rows_[row].Users, ChooserUserName);
  BitBtn3->setVisible(enrolled);
  BitBtn1->setVisible(!enrolled);
}

// The comment is the one field the chooser edits; the change goes to the
// curriculum's row under the curriculum lock. Only an edit is written, in
// the line ends the comment was stored with (the memo shows each as one).
void TForm_ShemaExplor::SaveComment() {
  if (commentOf_.isEmpty() || DBMemo1->isReadOnly()) return;
  const QString shown = DBMemo1->toPlainText();
  if (shown == commentShown_) return;
  for (TCurriculumRow& r : rows_) {
    // The row is found by commentOf_ and not by the selection, which has already moved on when the
    // row-change handler calls this.
    if (r.Nom != commentOf_) continue;
    QString comment = shown;
    if (r.Comment.contains(QLatin1String("\r\n"))) comment.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (OpenCurriculumData().UpdateCurriculum(r.Nom, {{QStringLiteral("Comment"), comment}})) {
      // The cached row and the reference text move on only after a successful write; otherwise a
      // later comparison would take the edit as stored.
      r.Comment = comment;
      commentShown_ = shown;
    }
  }
}

MsgResult TForm_ShemaExplor::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgCurriculumRowChanged) ChooseButtons();
  return 0;
}

void TForm_ShemaExplor::CheckBox1Click() {
  DBLookupComboBox1->setEnabled(CheckBox1->isChecked());
  Refresh();
}

void TForm_ShemaExplor::BitBtn1Click() {
  if (rows_.isEmpty()) {
    ShowMessage(M(1294));
    return;
  }
  // Nothing is enrolled here. The name is kept in ChosenSchema for OpenCurriculumChooser, which
  // reads it after the window has closed.
  ChosenSchema = SelectedName();
  SaveComment();
  done(Enrol);
}

void TForm_ShemaExplor::BitBtn3Click() {
  SaveComment();
  done(Leave);
}

void TForm_ShemaExplor::BitBtn2Click() {
  SaveComment();
  done(Closed);
}

void TForm_ShemaExplor::BitBtn4Click() {
  TForm_ShemaOrganize tree(this);
  tree.ToolButton8->hide();
  tree.ToolButton9->hide();
  // The raw entries are needed here, since the tree takes module and step from them. This view
  // names no pupil, so F5 re-activates nothing in it.
  tree.BuildTree(SplitListLines(RawCycleList), SelectedName());
  tree.Relabel();
  // The tree window ends with 12 when its link has started the editor; the chooser then closes too
  // and passes that on to the login window.
  if (ExecDialog(tree) == 12) done(EditorStarted);
}

// ---------------------------------------------------------------- the login window's hooks

void OpenCurriculumChooser(TForm_UserName& login) {
  const std::optional<TUserRow>& row = login.ShownRow();
  if (!row) return;
  if (!row->PassWord.isEmpty() && !AskUserPassword(row->PassWord)) return;
  OpenCurriculumData();
  int result = TForm_ShemaExplor::Closed;
  QString selected, chosen;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TForm_ShemaExplor chooser(&login);
    chooser.ChooserUserName = row->Name;
    // The constructor has already refreshed once, but with an empty user name; only this second
    // run can pick the right button for the pupil.
    chooser.Refresh();
    QApplication::restoreOverrideCursor();
    result = ExecDialog(chooser);
    // Both names are copied out because the chooser is destroyed at the end of this block, before
    // the writes below, of which UnenrolUser also frees the curriculum module.
    selected = chooser.SelectedName();
    chosen = chooser.ChosenSchema;
  }
  login.update();
  const QString pupil = row->Name;
  TDataModule1* module = DataModule1;
  switch (result) {
    case TForm_ShemaExplor::Enrol:
      if (module != nullptr) EnrolUser(*module, pupil, chosen);
      // The login window is told whether or not the write succeeded.
      login.CurriculumChanged();
      break;
    case TForm_ShemaExplor::Leave:
      if (module != nullptr) UnenrolUser(*module, pupil, selected);
      login.CurriculumChanged();
      break;
    case TForm_ShemaExplor::EditorStarted:
      // With this tag the module's destructor leaves its database connections open; it is set
      // before the login window closes.
      if (DataModuleShemaDir != nullptr) DataModuleShemaDir->Tag = 12;
      login.close();
      break;
    default: break;
  }
}

int OpenCurriculumProgress(TForm_UserName& login) {
  const int result = ShowPupilProgress(&login, login.LoginSchema, login.LoginName);
  // The tag is set as in the chooser's editor case, but here the login window is not closed; the
  // caller gets the result instead.
  if (result == 12 && DataModuleShemaDir != nullptr) DataModuleShemaDir->Tag = 12;
  return result;
}

}  // namespace vocaris
