#include "explorer/report_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "controls/dial_vocar_form.h"
#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "dbstructure/schema.h"
#include "explorer/explorer_main.h"
#include "explorer/explorer_shared.h"
#include "explorer/explorer_messages.h"
#include "explorer/report_texts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/save_file.h"
#include "platform/dialogs.h"
#include "platform/single_instance.h"
#include "platform/quit_signals.h"
#include "dbstructure/base_swap.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/startup_checks.h"

namespace vocaris {

namespace {

constexpr const char* kReportConnection = "LaBase";

QString ReportText(uint32_t id) { return OptelLanguage(id).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// A click in a date field selects the part under the pointer (day, month or
// year), as the tab key does: typed digits then replace it. Left alone, the
// click only places the cursor, and a whole part refuses every digit typed.
class TSelectDatePartOnClick : public QObject {
public:
  explicit TSelectDatePartOnClick(QDateEdit* date) : QObject(date), date_(date) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    // The field places its cursor first; a drag that selected text keeps it.
    watched->event(event);
    if (!static_cast<QLineEdit*>(watched)->hasSelectedText()) date_->setSelectedSection(date_->currentSection());
    return true;
  }

private:
  QDateEdit* date_;
};

// The width of the reports' header and footer on the screen: the page's
// width within its margins.
int ReportTextWidthPixels(const QWidget* w) { return qRound(190.0 / 25.4 * w->logicalDpiX()); }

}  // namespace

QString ReportBaseFromCommandLine(const QString& commandLine) {
  const qsizetype at = commandLine.indexOf(QLatin1String("ndx12"));
  return at < 0 ? QString() : commandLine.mid(at + 5);
}

// ---------------------------------------------------------------- TForm_config

TForm_config::TForm_config(QWidget* owner) : QDialog(owner) {
  setAutoFillBackground(true);
  QPalette sky = palette();
  sky.setColor(QPalette::Window, QColor(166, 202, 240));
  setPalette(sky);
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Label1 = new QLabel(this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button4 = new QPushButton(this);
  Button3 = new QPushButton(this);
  ComboBox1 = new QComboBox(this);
  top->addWidget(Label1);
  top->addStretch();
  top->addWidget(ComboBox1);
  for (QPushButton* b : {Button1, Button2, Button4, Button3}) {
    b->setAutoDefault(false);
    top->addWidget(b);
  }
  root->addLayout(top);
  RichEdit1 = new QTextEdit(this);
  RichEdit2 = new QTextEdit(this);
  Label2 = new QLabel(this);
  Label2->setFont(bold);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* lower = new QWidget(splitter);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(Label2);
  lowerLayout->addWidget(RichEdit2);
  splitter->addWidget(RichEdit1);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  root->addWidget(splitter, 1);
  for (QTextEdit* e : {RichEdit1, RichEdit2}) {
    e->setAcceptRichText(true);
    e->setLineWrapMode(QTextEdit::FixedPixelWidth);
    e->setLineWrapColumnOrWidth(ReportTextWidthPixels(this));
    e->installEventFilter(this);
    connect(e, &QTextEdit::textChanged, this, [this] {
      if (!loading_) SetChanged(true);
    });
    connect(e, &QTextEdit::cursorPositionChanged, this, [this, e] {
      if (e == current_) ShowAlignment();
    });
  }
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { reject(); });
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { ComboBox1Click(i); });
  current_ = RichEdit1;
  Relabel();

  // The default texts, replaced by the files' when they exist.
  loading_ = true;
  QTextCursor c(RichEdit1->document());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  QTextCharFormat title;
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(18);
  f.setBold(true);
  title.setFont(f);
  c.insertText(QStringLiteral("Vocaris, ") + OptelLanguage(5045), title);
  c.insertBlock(centred);
  f.setPointSize(10);
  f.setBold(false);
  QTextCharFormat plain;
  plain.setFont(f);
  c.insertText(OptelLanguage(5044), plain);
  QTextCursor d(RichEdit2->document());
  d.setBlockFormat(centred);
  f.setPointSize(9);
  plain.setFont(f);
  d.insertText(AttendanceContactText(), plain);
  d.insertBlock(centred);
  loading_ = false;
  resize(ReportTextWidthPixels(this) + 60, 520);
}

void TForm_config::Relabel() {
  setWindowTitle(ExplorerLanguage == 1 ? QStringLiteral("Header, footers")
                                       : QStringLiteral("Entête, pieds de page"));
  Label1->setText(OptelLanguage(5051));
  Label2->setText(OptelLanguage(5052));
  Button1->setText(OptelLanguage(5047));
  Button2->setText(OptelLanguage(5048));
  Button4->setText(OptelLanguage(5049));
  Button3->setText(OptelLanguage(5050));
  const int index = ComboBox1->currentIndex();
  ComboBox1->clear();
  ComboBox1->addItems(OptelLanguage(5053).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  ComboBox1->setCurrentIndex(std::max(0, index));
}

void TForm_config::LoadFiles() {
  loading_ = true;
  LoadReportText(kReportHeaderFile, *RichEdit1->document());
  LoadReportText(kReportFooterFile, *RichEdit2->document());
  loading_ = false;
  SetChanged(false);
}

void TForm_config::SetChanged(bool changed) {
  Button2->setEnabled(changed);
  Button4->setEnabled(changed);
}

void TForm_config::ShowAlignment() {
  const Qt::Alignment a = current_->alignment() & Qt::AlignHorizontal_Mask;
  ComboBox1->setCurrentIndex(a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0);
}

void TForm_config::ComboBox1Click(int item) {
  const Qt::Alignment a[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  if (item < 0 || item > 2) return;
  current_->setAlignment(a[item]);
  SetChanged(true);
}

void TForm_config::Button1Click() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, current_->currentFont(), this, OptelLanguage(5047));
  if (!ok) return;
  QTextCharFormat f;
  f.setFont(chosen);
  current_->mergeCurrentCharFormat(f);
}

void TForm_config::Button2Click() {
  const bool ok = SaveReportText(kReportHeaderFile, *RichEdit1->document()) &&
                  SaveReportText(kReportFooterFile, *RichEdit2->document());
  if (!ok) {
    MessageDlg(ReportTextFolder(), DialogType::Error, DialogButton::OK);
    return;
  }
  SetChanged(false);
  accept();
}

void TForm_config::Button4Click() { LoadFiles(); }

bool TForm_config::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == RichEdit1 || watched == RichEdit2)) {
    current_ = static_cast<QTextEdit*>(watched);
    ShowAlignment();
  }
  // The footer keeps its height: no new line from the keyboard.
  if (event->type() == QEvent::KeyPress && watched == RichEdit2) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_config::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LoadFiles();
  RichEdit1->setFocus();
}

// ---------------------------------------------------------------- TAttendanceGridModel

bool TAttendanceGridModel::SetQuery(QSqlDatabase db, const QStringList* names, const TReportPeriod& period) {
  beginResetModel();
  db_ = db;
  pages_.clear();
  unread_.clear();
  values_.clear();
  count_ = 0;
  QStringList conditions;
  order_ = QStringLiteral("\"DateS\", \"TimeS\", \"Utilisateur\"");
  if (names) {
    // Sessions of one moment keep the order of the names.
    QStringList marks, cases;
    for (const QString& name : *names) {
      marks << QStringLiteral("?");
      values_ << name;
    }
    conditions << QStringLiteral("\"Utilisateur\" IN (%1)").arg(marks.join(QLatin1String(", ")));
    for (int i = 0; i < names->size(); ++i) cases << QStringLiteral("WHEN ? THEN %1").arg(i);
    order_ = QStringLiteral("\"DateS\", \"TimeS\", CASE \"Utilisateur\" %1 END").arg(cases.join(QLatin1Char(' ')));
  }
  // The end day is included, whether a day is stored with a time or without.
  if (period.on) {
    conditions << QStringLiteral("\"DateS\" >= ? AND \"DateS\" < ?");
    values_ << period.from.toString(Qt::ISODate) << period.to.addDays(1).toString(Qt::ISODate);
  }
  where_ = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
  bool read = true;
  if (!names || !names->isEmpty()) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM \"VocarData\"") + where_);
    for (const QVariant& v : values_) q.addBindValue(v);
    if (q.exec() && q.next())
      count_ = q.value(0).toInt();
    else
      read = false;
  }
  if (names) values_ += QVariantList(names->begin(), names->end());  // for the order's cases
  endResetModel();
  return read;
}

void TAttendanceGridModel::Clear() {
  beginResetModel();
  db_ = QSqlDatabase();
  pages_.clear();
  unread_.clear();
  count_ = 0;
  endResetModel();
}

void TAttendanceGridModel::SetHeaders(const QStringList& headers) {
  headers_ = headers;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TAttendanceGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }
int TAttendanceGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

const std::vector<TAttendanceGridModel::TCell>& TAttendanceGridModel::Page(int page) const {
  static const std::vector<TCell> none;
  if (const auto found = pages_.constFind(page); found != pages_.constEnd()) return *found;
  if (unread_.contains(page)) return none;
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT \"Utilisateur\", \"DateS\" FROM \"VocarData\"") + where_ + QStringLiteral(" ORDER BY ") +
            order_ + QStringLiteral(" LIMIT ? OFFSET ?"));
  for (const QVariant& v : values_) q.addBindValue(v);
  q.addBindValue(kPageRows);
  q.addBindValue(page * kPageRows);
  std::vector<TCell> cells;
  bool read = q.exec();
  if (read) {
    while (q.next()) {
      const QString stored = q.value(1).toString();
      const QDate d = QDate::fromString(stored.left(10), Qt::ISODate);
      cells.push_back({q.value(0).toString(), d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : stored});
    }
    read = !q.lastError().isValid();
  }
  if (!read) {
    // Not kept as a page of no rows: told once, tried again by the next
    // action that shows it.
    unread_.insert(page);
    if (onUnread_) onUnread_();
    return none;
  }
  if (pages_.size() > 64) pages_.clear();  // a grid shows a few pages at once
  return pages_[page] = std::move(cells);
}

void TAttendanceGridModel::ReadRows(int first, int last) const {
  first = std::max(0, first);
  last = std::min(last, count_ - 1);
  if (first > last) return;
  for (int page = first / kPageRows; page <= last / kPageRows; ++page) Page(page);
}

QVariant TAttendanceGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count_) return {};
  const std::vector<TCell>& cells = Page(index.row() / kPageRows);
  const std::size_t at = static_cast<std::size_t>(index.row() % kPageRows);
  if (at >= cells.size()) return {};  // rows deleted meanwhile
  return index.column() == 0 ? cells[at].user : cells[at].date;
}

QVariant TAttendanceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headers_.value(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- TForm1

std::function<QDate()> TForm1::Today = [] { return QDate::currentDate(); };

TForm1::TForm1(const QString& baseFolder, QWidget* parent)
    : QWidget(parent), base_(baseFolder), file_{base_, QStringLiteral("Base/Base.abs")} {
  db_ = opener_.Open(file_, QLatin1String(kReportConnection));
  if (!db_.isOpen()) refusal_ = opener_.Refusal(ExplorerLanguage == 1);
  printer_.setPageSize(QPageSize(QPageSize::A4));
  printer_.setFullPage(true);
  BuildControls();
  ReloadTexts();
  DateTimePicker_end->setDate(Today());
  DateTimePicker_start->setDate(Today().addDays(-30));
  FillUsers();
  SetReportKind(1);
  Relabel();
  // Wide enough for both grids' columns whole (the sessions' date too), and
  // placed whole on the screen: left to the window manager, it may go where
  // it runs below the screen (beside the explorer that started it).
  FitOnScreen(this, QSize(980, 621));
  building_ = false;
  RebuildFilters();
}

TForm1::~TForm1() {
  Sessions->Clear();
  db_ = QSqlDatabase();
  CloseVocarDatabase(QLatin1String(kReportConnection));
}

void TForm1::BuildControls() {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC9, 0x93, 0xFF));
  setPalette(pal);
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  Label5 = new QLabel(this);
  QFont title = Label5->font();
  title.setPointSize(title.pointSize() + 3);
  title.setBold(true);
  Label5->setFont(title);
  // Two lines whatever the language: what lies below (the buttons above
  // all) stays in the same place in French and in English.
  Label5->setFixedHeight(QFontMetrics(title).lineSpacing() * 2 + 4);
  left->addWidget(Label5);

  GroupBox1 = new QGroupBox(this);
  auto* kinds = new QVBoxLayout(GroupBox1);
  SimpleList = new QRadioButton(GroupBox1);
  GroupedList = new QRadioButton(GroupBox1);
  userSelected = new QRadioButton(GroupBox1);
  BulletinAll = new QRadioButton(GroupBox1);
  BulletinSelect = new QRadioButton(GroupBox1);
  int kind = 0;
  for (QRadioButton* r : {SimpleList, GroupedList, userSelected, BulletinAll, BulletinSelect}) {
    kinds->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, kind] { SetReportKind(kind); });
    ++kind;
  }
  left->addWidget(GroupBox1);

  auto* period = new QGridLayout;
  CheckBox1 = new QCheckBox(this);
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { RebuildFilters(); });
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  DateTimePicker_start = new QDateEdit(this);
  DateTimePicker_end = new QDateEdit(this);
  for (QDateEdit* d : {DateTimePicker_start, DateTimePicker_end}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (QLineEdit* text = d->findChild<QLineEdit*>()) text->installEventFilter(new TSelectDatePartOnClick(d));
  }
  connect(DateTimePicker_start, &QDateEdit::dateChanged, this, [this] { DateStartChange(); });
  connect(DateTimePicker_end, &QDateEdit::dateChanged, this, [this] { DateEndChange(); });
  period->addWidget(CheckBox1, 0, 0, 1, 2);
  period->addWidget(Label2, 1, 0);
  period->addWidget(DateTimePicker_start, 1, 1);
  period->addWidget(Label3, 2, 0);
  period->addWidget(DateTimePicker_end, 2, 1);
  left->addLayout(period);

  auto* buttons = new QGridLayout;
  Button1 = new QPushButton(this);
  Button4 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button7 = new QPushButton(this);
  Button3 = new QPushButton(this);
  buttons->addWidget(Button1, 0, 0);
  buttons->addWidget(Button2, 0, 1);
  buttons->addWidget(Button4, 1, 0);
  buttons->addWidget(Button7, 1, 1);
  buttons->addWidget(Button3, 2, 1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { close(); });
  Label_langue = new QLabel(this);
  ComboBox2 = new QComboBox(this);
  ComboBox2->addItems({QStringLiteral("Français"), QStringLiteral("English")});
  connect(ComboBox2, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { ComboBox2Change(i); });
  // The language and the program's help side by side.
  Button_Help = new QPushButton(this);
  connect(Button_Help, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), 5004); });
  auto* languageRow = new QHBoxLayout;
  languageRow->addWidget(ComboBox2, 1);
  languageRow->addWidget(Button_Help);
  buttons->addLayout(languageRow, 2, 0);
  left->addLayout(buttons);

  Label4 = new QLabel(this);
  left->addWidget(Label4);
  Memo1 = new QListWidget(this);
  Memo1->setMaximumHeight(110);
  left->addWidget(Memo1);
  auto* memoButtons = new QHBoxLayout;
  Button5 = new QPushButton(this);
  Button6 = new QPushButton(this);
  memoButtons->addWidget(Button5);
  memoButtons->addWidget(Button6);
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  left->addLayout(memoButtons);
  left->addStretch();
  Label_base = new QLabel(this);
  left->addWidget(Label_base);
  Panel7 = new QLabel(this);
  Panel7->setAutoFillBackground(true);
  QPalette black = Panel7->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  Panel7->setPalette(black);
  Panel7->setContentsMargins(6, 3, 6, 3);
  left->addWidget(Panel7);
  root->addLayout(left, 0);

  auto* right = new QVBoxLayout;
  Label_BaseNote = MakeBaseReplacedNote(this);
  right->addWidget(Label_BaseNote);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);
  auto grid = [splitter](int columns) {
    auto* g = new QTableWidget(0, columns, splitter);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
  };
  DBGrid1 = grid(2);
  DBGrid1->setColumnWidth(0, 130);
  // The sessions: as many as the base holds, read where the grid shows them.
  DBGrid2 = new QTableView(splitter);
  Sessions = new TAttendanceGridModel(DBGrid2);
  DBGrid2->setModel(Sessions);
  DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid2->verticalHeader()->setDefaultSectionSize(22);
  DBGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid2->horizontalHeader()->setStretchLastSection(true);
  DBGrid2->setColumnWidth(0, 130);
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] { RebuildFilters(); });
  OnListUse(DBGrid1, [this] { ReadUsersAgain(); });
  // Sessions the base would not give are tried again by the user's next
  // move in the grid (a scroll, a key, a press), never by a mere repaint.
  Sessions->SetOnPageUnread([this] {
    const bool held = BaseFoundHeldInThisAction();
    QMetaObject::invokeMethod(this, [this, held] { SaySessionsUnread(held); }, Qt::QueuedConnection);
  });
  connect(DBGrid2->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReadSessionsAgain(); });
  connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ReadSessionsAgain(); });
  OnListUse(DBGrid2, [this] { ReadSessionsAgain(true); });
  right->addWidget(splitter, 1);
  root->addLayout(right, 1);
}

void TForm1::Relabel() {
  setWindowTitle(OptelLanguage(5043));
  for (QLabel* note : {Label_UsersNote, Label_SessionsNote})
    if (note && !note->isHidden()) note->setText(ListNotReadText(note->property("held").toBool()));
  GroupedList->setText(OptelLanguage(5018));
  userSelected->setText(OptelLanguage(5019));
  BulletinAll->setText(OptelLanguage(5020));
  BulletinSelect->setText(OptelLanguage(5021));
  CheckBox1->setText(OptelLanguage(5022));
  Label2->setText(OptelLanguage(5023));
  Label3->setText(OptelLanguage(5024));
  Button1->setText(OptelLanguage(5025));
  Button4->setText(OptelLanguage(50206));
  Button2->setText(OptelLanguage(5027));
  Button7->setText(OptelLanguage(5028));
  Button7->setToolTip(OptelLanguage(5046));
  Button3->setText(OptelLanguage(5029));
  Label4->setText(OptelLanguage(5030));
  Button6->setText(OptelLanguage(5031));
  Button5->setText(OptelLanguage(5032));
  Label5->setText(ReportText(5033));
  DBGrid1->setHorizontalHeaderLabels({OptelLanguage(5034), OptelLanguage(5035)});
  Sessions->SetHeaders({OptelLanguage(5036), OptelLanguage(5037)});
  FitGridWidths();
  GroupBox1->setTitle(OptelLanguage(5038));
  SimpleList->setText(OptelLanguage(5039));
  ComboBox2->setCurrentIndex(ExplorerLanguage == 1 ? 1 : 0);
  if (!Label_BaseNote->isHidden()) SetBaseNote();
  Button_Help->setText(GetMessageText(401));
  // No text is cut, in either language.
  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button_Help})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
  SetBaseLabel();
}

void TForm1::FitGridWidths() {
  // The names take the room the dates leave them (a name longer still ends
  // with an ellipsis); the dates and every heading whole, in either language.
  for (QTableView* grid : std::initializer_list<QTableView*>{DBGrid1, DBGrid2}) {
    QHeaderView* header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The users' last date has its time; the sessions' dates have none.
    const QString widest = grid == DBGrid1 ? QStringLiteral("00/00/0000 00:00") : QStringLiteral("00/00/0000");
    const int date = grid->fontMetrics().horizontalAdvance(widest) + 20;
    grid->setColumnWidth(1, std::max(date, header->sectionSizeHint(1)));
    grid->setTextElideMode(Qt::ElideRight);
    // The splitter never makes a grid narrower than its headings beside its
    // row numbers, which widen with the rows listed (thousands of sessions).
    const QHeaderView* rows = grid->verticalHeader();
    grid->setMinimumWidth(header->sectionSizeHint(0) + grid->columnWidth(1) + 2 * grid->frameWidth() +
                          (rows->isHidden() ? 0 : rows->sizeHint().width()) +
                          grid->verticalScrollBar()->sizeHint().width());
  }
}

void TForm1::SetBaseLabel() {
  const QString mine = QDir::cleanPath(base_);
  QString remote;
  QString text;
  if (mine == QDir::cleanPath(GetLocalBaseDir()))
    text = OptelLanguage(5040);
  else if (GetDesignatedRemoteBaseDir(remote) && mine == QDir::cleanPath(remote))
    text = OptelLanguage(5041);
  else
    text = OptelLanguage(5042) + QStringLiteral(" : ") + base_;
  Label_base->setText(text);
  Label_base->setToolTip(text);
  Panel7->setText(base_);
}

void TForm1::FillUsers() {
  const QString keep = CurrentUser();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  QVector<QStringList> rows;
  const bool read = q.exec(QStringLiteral("SELECT \"Prénom\", \"Last date\" FROM \"VocarUser\" ORDER BY \"Code\""));
  if (read)
    while (q.next()) {
      const QDateTime last = q.value(1).toDateTime();
      rows.push_back({q.value(0).toString(), last.isValid() ? last.toString(QStringLiteral("dd/MM/yyyy hh:mm"))
                                                            : q.value(1).toString()});
    }
  const QSignalBlocker block(DBGrid1);
  DBGrid1->setRowCount(static_cast<int>(rows.size()));
  int current = rows.isEmpty() ? -1 : 0;
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 2; ++c) DBGrid1->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    if (rows[r].value(0) == keep) current = r;
  }
  if (current >= 0) DBGrid1->setCurrentCell(current, 0);
  FitGridWidths();
  ShowReadNote(DBGrid1, Label_UsersNote, read);
}

void TForm1::ShowReadNote(QAbstractScrollArea* grid, QLabel*& note, bool read) {
  ShowReadNote(grid, note, read, !read && BaseFoundHeldInThisAction());
}

void TForm1::ShowReadNote(QAbstractScrollArea* grid, QLabel*& note, bool read, bool held) {
  held = held && !read;
  if (!note && !read) {
    note = new QLabel(grid->viewport());
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
  }
  if (!note) return;
  note->setText(read ? QString() : ListNotReadText(held));
  note->setProperty("held", held);
  note->setGeometry(8, 8, std::max(100, grid->viewport()->width() - 16), 80);
  note->setVisible(!read);
  // Coming back to the front says nothing: the box it would open takes the
  // front, which would read and say it again. At the window's making, the
  // program says why its base did not open.
  if (held && !refreshing_ && !building_) SayBaseHeldOnce(ExplorerBaseHeldText());
}

void TForm1::ReadUsersAgain() {
  if (building_ || !Label_UsersNote || Label_UsersNote->isHidden()) return;
  FillUsers();
  // The sessions of the selection may be the users grid's pupil's.
  if (Label_UsersNote->isHidden()) RebuildFilters();
}

void TForm1::SaySessionsUnread(bool held) {
  if (sessionsUnreadSaid_ || !Sessions->HasUnreadPage()) return;
  sessionsUnreadSaid_ = true;
  // Over the rows it could not read: they are not sessions that are not there.
  ShowReadNote(DBGrid2, Label_SessionsNote, false, held);
}

void TForm1::ReadSessionsAgain(bool wholeList) {
  if (building_) return;
  if (!Sessions->HasUnreadPage()) {
    // Sessions that could not even be counted are listed again by the
    // user's own use of the list, never by what the listing itself moves
    // (its current row, its scroll bar).
    if (wholeList && Label_SessionsNote && !Label_SessionsNote->isHidden()) RebuildFilters();
    return;
  }
  Sessions->RetryUnreadPages();
  // The rows in view are read within the action, so that it knows at once
  // whether they came, and says a base still held once.
  const int first = std::max(0, DBGrid2->rowAt(0));
  int last = DBGrid2->rowAt(DBGrid2->viewport()->height() - 1);
  if (last < 0) last = Sessions->rowCount() - 1;
  Sessions->ReadRows(first, last);
  const bool read = !Sessions->HasUnreadPage();
  sessionsUnreadSaid_ = !read;
  ShowReadNote(DBGrid2, Label_SessionsNote, read);
  DBGrid2->viewport()->update();
}

QString TForm1::CurrentUser() const {
  const int row = DBGrid1 ? DBGrid1->currentRow() : -1;
  return row >= 0 && DBGrid1->item(row, 0) ? DBGrid1->item(row, 0)->text() : QString();
}

QStringList TForm1::SelectedUsers() const {
  QStringList names;
  for (int i = 0; i < Memo1->count(); ++i) names << Memo1->item(i)->text();
  return names;
}

TReportPeriod TForm1::Period() const {
  return {CheckBox1->isChecked(), DateTimePicker_start->date(), DateTimePicker_end->date()};
}

void TForm1::SetReportKind(int kind) {
  ReadUsersAgain();
  kind_ = std::clamp(kind, 0, 4);
  QRadioButton* buttons[] = {SimpleList, GroupedList, userSelected, BulletinAll, BulletinSelect};
  buttons[kind_]->setChecked(true);
  // Yellow while the selection list is in use.
  const bool selection = kind_ == 2 || kind_ == 4;
  for (QWidget* w : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(DBGrid1->horizontalHeader())}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, selection ? QColor(255, 255, 160) : palette().color(QPalette::Base));
    pal.setColor(QPalette::Button, selection ? QColor(255, 255, 0) : QApplication::palette().color(QPalette::Button));
    w->setPalette(pal);
  }
  RebuildFilters();
}

void TForm1::Button5Click() {
  ReadUsersAgain();
  const QString user = CurrentUser();
  if (user.isEmpty()) return;
  for (const QString& name : SelectedUsers())
    if (FoldName(name) == FoldName(user)) {
      MessageDlg(QStringLiteral("Utilisateur déjà sélectionné"), DialogType::Information, DialogButton::OK);
      return;
    }
  Memo1->addItem(user);
  RebuildFilters();
}

void TForm1::Button6Click() {
  delete Memo1->takeItem(Memo1->currentRow());
  RebuildFilters();
}

void TForm1::DateStartChange() {
  if (DateTimePicker_end->date() < DateTimePicker_start->date()) DateTimePicker_end->setDate(DateTimePicker_start->date());
  RebuildFilters();
}

void TForm1::DateEndChange() {
  if (DateTimePicker_end->date() < DateTimePicker_start->date()) DateTimePicker_start->setDate(DateTimePicker_end->date());
  RebuildFilters();
}

void TForm1::RebuildFilters() {
  if (!DBGrid2 || !db_.isOpen() || building_) return;
  // The sessions the report of this kind draws on: the selected pupils (or
  // the users grid's pupil) for kinds 2 and 4, everybody otherwise.
  const TReportPeriod period = Period();
  bool read = true;
  if (kind_ == 2 || kind_ == 4) {
    QStringList names = SelectedUsers();
    if (names.isEmpty() && !CurrentUser().isEmpty()) names << CurrentUser();
    read = Sessions->SetQuery(db_, &names, period);
  } else {
    read = Sessions->SetQuery(db_, nullptr, period);
  }
  sessionsUnreadSaid_ = false;
  FitGridWidths();
  ShowReadNote(DBGrid2, Label_SessionsNote, read);
}

void TForm1::ReloadTexts() {
  header_ = std::make_unique<QTextDocument>();
  footer_ = std::make_unique<QTextDocument>();
  if (!LoadReportText(kReportHeaderFile, *header_)) header_.reset();
  if (!LoadReportText(kReportFooterFile, *footer_)) footer_.reset();
}

void TForm1::FollowBase() {
  // Nothing may keep the former connection when the follow closes it.
  const bool replaced = ConnectionReplacedAtName(QLatin1String(kReportConnection), file_);
  if (replaced) {
    Sessions->Clear();
    db_ = QSqlDatabase();
  }
  const int followed = opener_.Followed();
  db_ = opener_.Open(file_, QLatin1String(kReportConnection));
  if (!replaced && opener_.Followed() == followed) return;
  FillUsers();
  RebuildFilters();
  SetBaseNote();
}

void TForm1::SetBaseNote() {
  const bool english = ExplorerLanguage == 1;
  QString text = BaseReplacedText(file_, english);
  if (db_.isOpen())
    text += QLatin1Char(' ') + (english ? QStringLiteral("The pupils, the sessions and the reports are now those of "
                                                         "the base now in its place.")
                                        : QStringLiteral("Les élèves, les séances et les relevés sont désormais ceux "
                                                         "de la base qui est maintenant à sa place."));
  else
    text += QStringLiteral("\n\n") + opener_.FailureText(GetMessageText(169), english);  // held: who holds it
  Label_BaseNote->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Label_BaseNote->show();
}

TReportPlan TForm1::Plan() {
  FollowBase();
  ReadUsersAgain();
  ReadSessionsAgain(true);
  return BuildAttendanceReport(db_, kind_, Period(), SelectedUsers(), CurrentUser(), Today());
}

bool TForm1::PrintTo(QPrinter& printer) { return PrintPlan(Plan(), printer); }

bool TForm1::PrintPlan(const TReportPlan& plan, QPrinter& printer) {
  if (plan.Empty()) return false;
  printer.setFullPage(true);
  printer.setDocName(OptelLanguage(5045));
  // A PDF file is written by the report's own writer (text and lines, a few
  // bytes a character, page after page); printers and the preview keep the
  // painter.
  QPaintEngine* engine = printer.paintEngine();
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && engine &&
      engine->type() == QPaintEngine::Pdf)
    return WriteAttendancePdf(plan, {header_.get(), footer_.get()}, printer.outputFileName(), printer.pageLayout(),
                              printer.resolution());
  QPainter p;
  if (!p.begin(&printer)) return false;
  const QSizeF size = printer.pageLayout().fullRectPixels(printer.resolution()).size();
  PaintAttendanceReport(plan, {header_.get(), footer_.get()}, &p, size, printer.resolution(),
                        [&] { printer.newPage(); });
  return p.end();
}

void TForm1::Button1Click() {
  // Planned once: the preview draws its pages from this plan.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TReportPlan plan = Plan();
  QApplication::restoreOverrideCursor();
  // Held: said as such, never shown or printed as a report with nothing in it.
  if (BaseFoundHeldInThisAction() || OpenHeld()) {
    SayBaseHeldOnce(ExplorerBaseHeldText());
    return;
  }
  if (plan.Empty()) {
    // A base that took the opened one's place and does not open is said as such.
    ShowMessage(db_.isOpen() ? OptelLanguage(5083) : opener_.Refusal(ExplorerLanguage == 1));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QPrintPreviewDialog preview(&printer_, this);
  preview.setWindowTitle(OptelLanguage(5025));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &plan](QPrinter* p) { PrintPlan(plan, *p); });
  FitOnScreen(&preview, QSize(900, 760));
  QApplication::restoreOverrideCursor();
  ExecDialog(preview);
}

void TForm1::Button2Click() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TReportPlan plan = Plan();
  QApplication::restoreOverrideCursor();
  // Held: said as such, never shown or printed as a report with nothing in it.
  if (BaseFoundHeldInThisAction() || OpenHeld()) {
    SayBaseHeldOnce(ExplorerBaseHeldText());
    return;
  }
  if (plan.Empty()) {
    // A base that took the opened one's place and does not open is said as such.
    ShowMessage(db_.isOpen() ? OptelLanguage(5083) : opener_.Refusal(ExplorerLanguage == 1));
    return;
  }
  // The dialog offers the printers and printing to a PDF file.
  NameReportInLanguage();
  QPrintDialog dialog(&printer_, this);
  dialog.setWindowTitle(OptelLanguage(5027));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool printed = PrintPlan(plan, printer_);
  QApplication::restoreOverrideCursor();
  if (!printed) {
    // A file is replaced only when whole: the old one, if any, is intact.
    const QString to = printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
    MessageDlg(OptelLanguage(5084).arg(to), DialogType::Error, DialogButton::OK);
  }
}

void TForm1::NameReportInLanguage() {
  // The print dialog proposes a file named after the document: in the
  // window's language, also when a file was proposed in the other one before.
  printer_.setDocName(OptelLanguage(5045));
  const QFileInfo file(printer_.outputFileName());
  if (printer_.outputFileName().isEmpty()) return;
  for (const QString& name : {OptelLangFr(5045), OptelLangEn(5045)})
    if (file.completeBaseName() == name && name != OptelLanguage(5045))
      printer_.setOutputFileName(file.dir().filePath(OptelLanguage(5045) + QLatin1Char('.') + file.suffix()));
}

void TForm1::Button4Click() {
  NameReportInLanguage();
  QPrintDialog dialog(&printer_, this);
  dialog.setWindowTitle(OptelLanguage(50206));
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  ExecDialog(dialog);
}

void TForm1::Button7Click() {
  TForm_config config(this);
  if (ExecDialog(config) == QDialog::Accepted) ReloadTexts();
}

void TForm1::ComboBox2Change(int language) {
  if (language < 0 || language == ExplorerLanguage) return;
  SetExplorerRunLanguage(language);
  Relabel();
}

void TForm1::Refresh() {
  FollowBase();
  FillUsers();
  RebuildFilters();
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    // Other computers may have saved sessions meanwhile.
    if (isActiveWindow() && !wasActive_) {
      refreshing_ = true;
      Refresh();
      refreshing_ = false;
    }
    wasActive_ = isActiveWindow();
  }
  if (event->type() == QEvent::LanguageChange) Relabel();
}


// ---------------------------------------------------------------- program

QString ReportOpenProblem(const TForm1& main, bool fromMenu) {
  const QString access = fromMenu ? BaseAccessText(MissingBaseFolder()) : QString();
  if (!access.isEmpty()) return access;
  if (main.OpenHeld()) return ExplorerBaseHeldText();
  const bool english = ExplorerLanguage == 1;
  const QString notFound = english ? QStringLiteral("The Vocaris database was not found")
                                   : QStringLiteral("la base de données de vocaris n'a pas été trouvée");
  return BaseOpenFailureText(notFound, main.OpenRefusal(), QString(), english);
}

int ReportMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("VocarReport"));
  InstallVocarDialogs();
  InstallHelpExampleLinks();
  InstallExplorerHelpKey(5004);
  UseReadableGreyedTexts();
  GetRegistrySoftwareRoot();
  ReadComputerName();
  SetExplorerLanguages(0);
  const TInstanceLock instance = ClaimFirstInstance(QStringLiteral("OptelReport_is_running"));
  if (instance.Claim == TInstanceClaim::Blocked) {
    SayInstanceBlocked(instance, QStringLiteral("ReportVocarExplorer"), ReadLanguageSetting() == 1);
    return 0;
  }
  if (instance.Claim == TInstanceClaim::Running) {
    MessageDlg(OptelLangFr(5001), DialogType::Warning, DialogButton::OK);
    return 0;
  }
  ReadExplorerLanguage();
  QStringList args = QApplication::arguments();
  args.removeFirst();
  // The explorer that starts the program passes the language of its run first.
  if (!args.isEmpty() && LanguageOfReportArgument(args.first()) >= 0)
    SetExplorerRunLanguage(LanguageOfReportArgument(args.takeFirst()));
  QString base = ReportBaseFromCommandLine(args.join(QLatin1Char(' ')));
  const bool fromMenu = base.isEmpty();
  if (fromMenu) base = GetBaseDir();
  FinishBaseSwapOf(base);
  const TBaseSession session(QStringLiteral("ReportVocarExplorer"), base);
  TForm1 main(base);
  if (!main.Connected()) {
    // Started from the menu: the reason may be the computer's (no base
    // designated) or the account's (not in the suite's group).
    MessageDlg(ReportOpenProblem(main, fromMenu), DialogType::Error, DialogButton::OK);
    return 1;
  }
  main.show();
  // An unattended run for the checks of the whole suite (VOCARIS_REPORT_CHECK
  // names a folder): the report of the default kind goes to report.pdf, then
  // the base label to base.txt, and the program ends.
  const QString check = qEnvironmentVariable("VOCARIS_REPORT_CHECK");
  if (!check.isEmpty()) {
    QDir().mkpath(check);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(check + QLatin1String("/report.pdf"));
    main.PrintTo(printer);
    // Last, and whole in one step: once it is there, the report is complete.
    SaveFileWhole(check + QLatin1String("/base.txt"), main.Label_base->text().toUtf8());
    return 0;
  }
  return app.exec();
}

}  // namespace vocaris
