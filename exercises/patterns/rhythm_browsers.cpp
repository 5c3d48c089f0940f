/*
 * A dialog that lists rhythm patterns or rhythm series, narrowed by category and level, and
 * reports the choice to another window by message. Changes to the filters lead to RunQuery, which
 * refills the grid and selects its first row. SelectRow stores that row's name in the shared data
 * module, and the comment, import, level edit and deletion all work from the stored name. filling_
 * is raised while code itself changes the combo, the spin boxes or the grid, so that their signals
 * do not start further queries. PrepareFiltered has to run before the user can choose, as it sets
 * the window that gets the messages.
 */
#include "exercises/patterns/rhythm_browsers.h"

#include <QCloseEvent>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

#include "controls/context_help.h"
#include "controls/control_support.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/password_dialogs.h"

namespace vocaris {

namespace {

// QLabel has no click signal, so a clickable label hands its events to the filter object, whose
// eventFilter acts on the mouse release.
QLabel* BrowserLabel(QWidget* parent, bool clickable, QObject* filter) {
  auto* l = new QLabel(parent);
  if (clickable) {
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(filter);
  }
  return l;
}

// A null or invalid date gives an empty cell.
QString BrowserDateText(const QVariant& v) {
  const QDate d = v.toDate();
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

}  // namespace

TRhythmBrowser::TRhythmBrowser(TDataModule2& data, bool series, QWidget* owner, bool frenchTexts)
    : QDialog(owner, Qt::Window | Qt::WindowStaysOnTopHint), WhyTopic(series ? 4007 : 4020), data_(data),
      series_(series), french_(frenchTexts) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  Grid = new QTableWidget(this);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(20);
  Grid->setColumnCount(series_ ? 4 : 3);
  Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Grid->installEventFilter(this);
  // Follows the user's moves in the grid. Moves made by RunQuery and SelectRow are held off by
  // filling_, or SelectRow would be entered again from inside itself.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) SelectRow(row);
  });
  connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // The level is column 2 for series, which have a size column before it, and column 1 for
    // patterns. The cursor position is mapped to the viewport because Edit_Level is a child of it.
    if (LevelEditing && column == (series_ ? 2 : 1)) EditLevelAt(row, Grid->viewport()->mapFromGlobal(QCursor::pos()));
    else Edit_Level->hide();
  });

  Label_Category = new QLabel(this);
  Combo_Categorie = new QComboBox(this);
  connect(Combo_Categorie, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) RunQuery();
  });
  Label_AllCategories = BrowserLabel(this, true, this);
  QPalette red = Label_AllCategories->palette();
  red.setColor(QPalette::WindowText, QColor(160, 0, 0));
  Label_AllCategories->setPalette(red);
  Label_Level = BrowserLabel(this, true, this);
  Box_Level = new QWidget(this);
  Box_Level->installEventFilter(this);
  Spin_Inf = new QSpinBox(Box_Level);
  // The spin box clamps what PrepareFiltered sets: for series a lower bound of 150 becomes 100,
  // and -1 becomes 0.
  Spin_Inf->setRange(series_ ? 0 : -1, series_ ? 100 : 200);
  Spin_Sup = new QSpinBox(Box_Level);
  Spin_Sup->setRange(-1, 200);
  Label_Between = BrowserLabel(Box_Level, true, this);
  Label_Between->setText(QStringLiteral("<=  N  <="));
  Label_Between->setAlignment(Qt::AlignCenter);
  for (QSpinBox* s : {Spin_Inf, Spin_Sup})
    connect(s, &QSpinBox::valueChanged, this, [this] {
      if (!filling_) RunQuery();
    });
  Label_LevelOff = BrowserLabel(this, true, this);
  Label_LevelOff->setAlignment(Qt::AlignCenter);
  Label_LevelOff->hide();  // the level sort is on at first
  Label_Signature = new QLabel(this);
  Label_Comment = new QLabel(this);
  Memo_Comment = new QPlainTextEdit(this);
  Memo_Comment->setReadOnly(true);
  Memo_Comment->installEventFilter(this);
  Edit_Level = new QLineEdit(Grid->viewport());
  Edit_Level->hide();
  connect(Edit_Level, &QLineEdit::returnPressed, this, [this] { PostLevel(); });
  Button_Import = new QPushButton(this);
  Button_Cancel = new QPushButton(this);
  Button_How = new QPushButton(this);
  Button_Why = new QPushButton(this);
  for (QPushButton* b : {Button_Import, Button_Cancel, Button_How, Button_Why}) {
    // In a QDialog, Return presses an auto-default button. With that off, Return in the level
    // editor posts the level without also pressing one of these.
    b->setAutoDefault(false);
    b->installEventFilter(this);
  }
  connect(Button_Import, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { close(); });
  connect(Button_How, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), 4031); });
  connect(Button_Why, &QPushButton::clicked, this, [this] { OpenHelpTopic(CurrentHelpFileName(), WhyTopic); });
  // Help requests open the window's topic ("Pourquoi ?").
  new TContextHelp(this, [this] { return WhyTopic; });
  // Both calls need all the controls to exist, so they come last.
  LayOut();
  Relabel();
}

TRhythmBrowser::~TRhythmBrowser() { UnregisterWindow(handle_); }

void TRhythmBrowser::LayOut() {
  Grid->setGeometry(8, 8, 330, 262);
  const int x = 350, w = 222;
  Label_Category->setGeometry(x, 8, w, 18);
  Combo_Categorie->setGeometry(x, 26, w, 26);
  Label_AllCategories->setGeometry(x, 54, w, 18);
  Label_Level->setGeometry(x, 80, w, 18);
  Box_Level->setGeometry(x, 98, w, 36);
  Spin_Inf->setGeometry(0, 4, 62, 26);
  Label_Between->setGeometry(64, 4, 94, 26);
  Spin_Sup->setGeometry(160, 4, 62, 26);
  // Lies on the same rectangle as Box_Level; SwitchLevelSort shows one as it hides the other.
  Label_LevelOff->setGeometry(x, 98, w, 36);
  Label_Signature->setGeometry(x, 142, w, 18);
  Button_Import->setGeometry(x, 172, 108, 30);
  Button_Cancel->setGeometry(x + 114, 172, 108, 30);
  Button_How->setGeometry(x, 208, 108, 30);
  Button_Why->setGeometry(x + 114, 208, 108, 30);
  Label_Comment->setGeometry(8, 278, 300, 18);
  // The memo covers x 8 to 571 and y 296 to 367. As right() and bottom() give the last pixel
  // inside, adding 9 leaves a margin of 8 and makes the window 580 x 376.
  Memo_Comment->setGeometry(8, 296, x + w - 8, 72);
  // The window ends at the comment memo's right and bottom edges.
  setFixedSize(Memo_Comment->geometry().right() + 9, Memo_Comment->geometry().bottom() + 9);
}

void TRhythmBrowser::Relabel() {
  setWindowTitle(Text(series_ ? 479 : 480));
  // Name, (series) size, level, date.
  QStringList heads{series_ ? PatternLiteral("Nom", "Name", french_) : PatternLiteral("Nommé", "Name", french_)};
  if (series_) heads << PatternLiteral("Dimension", "Size", french_);
  heads << Text(597) << Text(1359);
  Grid->setHorizontalHeaderLabels(heads);
  // Starts at 1 because the name column stretches over what the others leave. A caption 30 pixels
  // wide needs 44 and gets the minimum of 50, or 80 in the date column.
  for (int c = 1; c < heads.size(); ++c) {
    const int text = Grid->horizontalHeader()->fontMetrics().horizontalAdvance(heads[c]) + 14;
    Grid->setColumnWidth(c, std::max(c == heads.size() - 1 ? 80 : 50, text));
  }
  Label_Category->setText(Text(583));
  Label_Level->setText(Text(597));
  Label_AllCategories->setText(Text(594));
  Label_LevelOff->setText(Text(595) + QLatin1Char('\n') + Text(596));
  Label_Comment->setText(Text(584).trimmed() + Colon());
  Edit_Level->setToolTip(Text(834));
  Button_Import->setText(Text(1157));
  Button_Cancel->setText(Text(263));
  Button_How->setText(Text(1371));
  Button_Why->setText(Text(1372));
  // A filled combo has at least the entries for all and for no category. Fewer than two means it
  // has not been filled yet, as when the constructor calls this.
  if (Combo_Categorie->count() >= 2) {
    filling_ = true;
    // Asked before FillCategories, which clears the text this test reads.
    const bool all = AllCategories();
    FillCategories();
    if (all) Combo_Categorie->setCurrentIndex(Combo_Categorie->findText(Text(581)));
    filling_ = false;
  }
  // The signature label is built from translated words, so it is made again too.
  ShowCurrent();
}

void TRhythmBrowser::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// Rebuilds the list and keeps the selected text if it is still there, else falls back to all
// categories. For series the two special entries are sorted in among the names; for patterns they
// stand first and last. Callers raise filling_ first, because clearing and refilling change the
// index and would each start a query.
void TRhythmBrowser::FillCategories() {
  const QString current = Combo_Categorie->currentText();
  QStringList items = data_.Categories();
  const QString all = Text(581), none = Text(582);
  if (series_) {
    items << all << none;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  } else {
    items.prepend(all);
    items << none;
  }
  Combo_Categorie->clear();
  Combo_Categorie->addItems(items);
  const int keep = Combo_Categorie->findText(current);
  Combo_Categorie->setCurrentIndex(keep >= 0 ? keep : Combo_Categorie->findText(all));
}

bool TRhythmBrowser::AllCategories() const {
  const QString text = Combo_Categorie->currentText();
  // After a change of language the combo can still hold the French wording, so that counts as well
  // as the present one.
  return text.compare(FrenchMessageText(581), Qt::CaseInsensitive) == 0 ||
         text.compare(Text(581), Qt::CaseInsensitive) == 0;
}

void TRhythmBrowser::ShowFilteredCommon(WindowHandle notify, const QString& category, int lower, int upper) {
  // The query runs before the window is shown, so it appears already filled.
  PrepareFiltered(notify, category, lower, upper);
  show();
  raise();
  activateWindow();
}

void TRhythmBrowser::PrepareFiltered(WindowHandle notify, const QString& category, int lower, int upper) {
  TScopedWaitCursor wait;
  NotifyWindow = notify;
  ProposedCategory = category;
  lower = std::clamp(lower, -1, 200);
  upper = std::clamp(upper, -1, 200);
  // Crossed bounds collapse onto the lower one: 50 and 20 become 50 to 50.
  upper = std::max(upper, lower);
  filling_ = true;
  // The combo has two entries more than there are categories, so another difference means the list
  // is out of date. An empty combo gives -2 and is filled on first use.
  if (Combo_Categorie->count() - 2 != static_cast<int>(data_.Categories().size())) FillCategories();
  bool preselect = false;
  if (series_) {
    preselect = data_.CategoryExists(category.left(12));
  } else if (data_.CategoryExists(category)) {
    TRhythmFilter f;
    f.Category = category;
    // A pattern category is preselected only if a query on it returns something; otherwise the
    // combo stays as it was.
    preselect = !data_.QueryPattern(f).isEmpty();
  }
  if (preselect) {
    const int i = Combo_Categorie->findText(series_ ? category.left(12) : category);
    if (i >= 0) Combo_Categorie->setCurrentIndex(i);
  }
  // Both bounds are set while filling_ is up, so the single RunQuery below sees the final pair and
  // not a half-changed one.
  Spin_Inf->setValue(lower);
  Spin_Sup->setValue(upper);
  filling_ = false;
  RunQuery();
}

void TForm_ShowPattern::ShowFiltered(WindowHandle notify, const QString& category, int lower, int upper) {
  ShowFilteredCommon(notify, category, lower, upper);
}

void TForm_ShowSerie::ShowFiltered(WindowHandle notify, uint8_t context, const QString& category, int lower,
                                   int upper) {
  // Kept so that ImportClick can send it back with MsgSeriesChosen, which tells the receiver which
  // request is being answered.
  context_ = context;
  ShowFilteredCommon(notify, category, lower, upper);
}

// Reads the filter from the controls, refills the grid and selects the first row. The earlier
// selection is lost, so a caller that wants to keep it has to find the row again, as PostLevel
// does.
void TRhythmBrowser::RunQuery() {
  Memo_Comment->clear();
  TRhythmFilter filter;
  if (!AllCategories()) {
    const QString text = Combo_Categorie->currentText();
    // The entry for no category goes to the query as "-"; with all categories the field keeps its
    // default.
    filter.Category = text == Text(582) ? QStringLiteral("-") : text;
  }
  filter.Levels = LevelSort;
  filter.LevelInf = Spin_Inf->value();
  filter.LevelSup = Spin_Sup->value();
  filling_ = true;
  Grid->setRowCount(0);
  int n = 0;
  auto put = [this](int row, int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // The table takes ownership of the item, and setRowCount(0) deletes it at the next query.
    Grid->setItem(row, column, item);
  };
  if (series_) {
    const QList<TSerieRow> rows = data_.QuerySerie(filter);
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (const TSerieRow& r : rows) {
      put(n, 0, r.Name);
      put(n, 1, QString::number(r.Size));
      put(n, 2, QString::number(r.Niveau));
      put(n, 3, BrowserDateText(r.Date));
      ++n;
    }
  } else {
    const QList<TPatternRow> rows = data_.QueryPattern(filter);
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (const TPatternRow& r : rows) {
      put(n, 0, r.Name);
      put(n, 1, QString::number(r.Niveau));
      put(n, 2, BrowserDateText(r.Date.date()));
      ++n;
    }
  }
  // Set before SelectRow, which checks its index against this count.
  grid_rows_ = n;
  filling_ = false;
  Label_AllCategories->setVisible(!AllCategories());
  // With no rows, -1 makes SelectRow clear the stored name.
  SelectRow(n > 0 ? 0 : -1);
}

QString TRhythmBrowser::CurrentName() const { return series_ ? data_.CurrentSerie : data_.CurrentPattern; }

// Makes a row current in the grid and in the data module together. An index outside the list
// leaves the name empty, which clears the stored one and with it the signature and comment.
void TRhythmBrowser::SelectRow(int index) {
  QString name;
  if (index >= 0 && index < grid_rows_) {
    name = Grid->item(index, 0)->text();
    if (Grid->currentRow() != index) {
      filling_ = true;
      Grid->setCurrentCell(index, 0);
      filling_ = false;
    }
  }
  (series_ ? data_.CurrentSerie : data_.CurrentPattern) = name;
  ShowCurrent();
}

QString TRhythmBrowser::Colon() const { return PatternColon(french_); }

void TRhythmBrowser::ShowCurrent() {
  const QString name = CurrentName();
  // These values stand when there is no name or no record is found for it.
  int numerator = 0, denominator = 4;
  QString comment;
  if (!name.isEmpty()) {
    if (series_) {
      if (const auto r = data_.ReadSerie(name)) numerator = r->Numera, denominator = r->Denomina, comment = r->Commentaire;
    } else if (const auto r = data_.ReadPattern(name)) {
      numerator = r->Numera, denominator = r->Denomina, comment = r->Commentaire;
    }
  }
  const QString noMetre = PatternLiteral("sans mesure", "no metre", french_);
  const QString label = Text(488).trimmed() + Colon();
  Label_Signature->setText(name.isEmpty() ? label
                                          : label + QLatin1Char(' ') +
                                                ReadableTimeSignature(numerator, denominator, series_, noMetre));
  Memo_Comment->setPlainText(comment);
}

// The message carries no name: the chosen one is already in the data module. The call to close()
// then leads to closeEvent, so the receiver gets the level bounds after the choice.
void TRhythmBrowser::ImportClick() {
  Edit_Level->hide();
  if ((series_ ? data_.SerieCount() : data_.PatternCount()) == 0) return;
  if (series_) {
    // The series browser is off the screen before the receiver starts its work.
    hide();
    SendWindowMessage(NotifyWindow, MsgSeriesChosen, 2, context_);
  } else {
    SendWindowMessage(NotifyWindow, MsgPatternChosen, 2, 0);
  }
  close();
}

void TRhythmBrowser::SwitchLevelSort() {
  LevelSort = !LevelSort;
  Spin_Inf->setVisible(LevelSort);
  Spin_Sup->setVisible(LevelSort);
  Label_Between->setVisible(LevelSort);
  Box_Level->setVisible(LevelSort);
  Label_LevelOff->setVisible(!LevelSort);
  // The switch changes which rows qualify, so the list is read again.
  RunQuery();
}

void TRhythmBrowser::EditLevelAt(int gridRow, QPoint where) {
  if (gridRow < 0 || gridRow >= grid_rows_) return;
  // PostLevel writes to the current name, so the clicked row has to become current before the
  // editor opens.
  SelectRow(gridRow);
  levelEditRow_ = gridRow;
  Edit_Level->setText(Grid->item(gridRow, series_ ? 2 : 1)->text());
  // The editor opens around the click but never left of or above the viewport: a click at 10, 5
  // puts it at 0, 0.
  Edit_Level->setGeometry(std::max(0, where.x() - 20), std::max(0, where.y() - 10), 56, 22);
  Edit_Level->show();
  Edit_Level->setFocus();
  Edit_Level->selectAll();
}

void TRhythmBrowser::PostLevel() {
  // A copy, needed because RunQuery below replaces the stored name.
  const QString name = CurrentName();
  if (name.isEmpty()) return;
  bool ok = false;
  int level = Edit_Level->text().trimmed().toInt(&ok);
  // Text that is not a number, or is too large for an int, gives 40. A number above 200 is cut to
  // 200, so "250" stores 200.
  if (!ok) level = 40;
  level = std::min(level, 200);
  if (series_) data_.SetSerieLevel(name, level);
  else data_.SetPatternLevel(name, level);
  Edit_Level->hide();
  RunQuery();
  // Returns to the edited entry. If its new level falls outside the bounds it is no longer listed,
  // and the first row stays selected.
  for (int r = 0; r < grid_rows_; ++r)
    if (Grid->item(r, 0)->text() == name) SelectRow(r);
  Grid->setFocus();
}

// Deletes nothing itself: the password prompt gets this window's handle, and the deletion is done
// in HandleMessage when MsgPasswordAccepted arrives.
void TRhythmBrowser::AskDelete() {
  if (CurrentName().isEmpty()) return;
  std::unique_ptr<TForm_PassWord> prompt(new TForm_PassWord(this));
  prompt->AnswerWindow = handle_;
  ExecDialog(*prompt);
}

MsgResult TRhythmBrowser::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgPasswordAccepted) {
    const QString name = CurrentName();
    if (!name.isEmpty()) {
      if (series_) data_.DeleteSerie(name);
      else data_.DeletePattern(name);
    }
    RunQuery();
    if (series_) Grid->setFocus();
  }
  return 0;
}

void TRhythmBrowser::mousePressEvent(QMouseEvent* e) {
  Edit_Level->hide();
  QDialog::mousePressEvent(e);
}

// Watches the grid, the clickable labels, the level box, the comment memo and the buttons. A press
// on one of these other than the grid closes the level editor and still goes on to its target.
bool TRhythmBrowser::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && o != Grid) Edit_Level->hide();
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == Label_AllCategories) {
      filling_ = true;
      // The index changes under filling_ and the query is called directly, so it runs exactly
      // once, even if the entry was already selected.
      Combo_Categorie->setCurrentIndex(Combo_Categorie->findText(Text(581)));
      filling_ = false;
      RunQuery();
      return true;
    }
    if (o == Label_Level || o == Label_Between || o == Label_LevelOff || o == Box_Level) {
      SwitchLevelSort();
      // Ends the event here. Label_Between lies inside Box_Level, and a release passed on to the
      // box would switch the sort straight back.
      return true;
    }
  }
  if (o == Grid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
      AskDelete();
      return true;
    }
    // Down on the last row is swallowed. An empty grid is covered too, as its current row of -1
    // equals 0 - 1.
    if (k->key() == Qt::Key_Down && Grid->currentRow() == grid_rows_ - 1) return true;
  }
  return QDialog::eventFilter(o, e);
}

// Import and Cancel both end here, so the level bounds go back to the notified window either way.
// The base call is QWidget's, because QDialog's own handler would go through reject().
void TRhythmBrowser::closeEvent(QCloseEvent* e) {
  Edit_Level->hide();
  SendWindowMessage(NotifyWindow, series_ ? MsgSeriesLevels : MsgPatternLevels, static_cast<WParam>(Spin_Inf->value()),
                    Spin_Sup->value());
  QWidget::closeEvent(e);
}

}  // namespace vocaris
