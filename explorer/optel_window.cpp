/*
 * Shows a base's sessions in a grid and lets a teacher search them by name, activity or date, open
 * reports, delete sessions and change base. Each search becomes a query for ShowSessions, which
 * opens sessions_, resets the grid model over it and tells an empty result from a failed read.
 * Button_dateClick is the search the window returns to after activation, a closed folder or a
 * switched base. Password prompts answer by a message that reaches HandleMessage. When module_
 * follows a replaced base, its watch closes the list before and AfterFollow rereads it after.
 */
#include "explorer/optel_window.h"

#include "exercises/rhythm/rhythm_report_window.h"
#include "explorer/folder_chooser.h"
#include "explorer/tutor_window.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "controls/control_support.h"
#include "controls/panels.h"
#include "dbstructure/base_database.h"
#include "dbstructure/held_base.h"
#include "dbstructure/schema.h"
#include "explorer/explorer_shared.h"
#include "explorer/explorer_messages.h"
#include "foundation/general_helpers.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/password_dialogs.h"
#include "shell/routing.h"
#include "shell/session_report.h"

namespace vocaris {

namespace {

QString Msg(uint32_t n) { return GetMessageText(n); }

// A field read as an integer, or the default when it is not a number.
int FieldValue(const QString& text, int fallback) {
  // An empty or lettered text fails to convert, so such a field takes the fallback and is not read
  // as 0.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

// Like FieldValue, but a text that is no number stays without a value. That keeps an empty field
// apart from a typed 0: in CorrectDateFields the comparison with 0 is false for it.
std::optional<int> StrictValue(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

// Two texts shown as one, one blank between them whatever blanks the first
// ends with.
QString Joined(QString lead, const QString& rest) {
  while (lead.endsWith(QLatin1Char(' '))) lead.chop(1);
  // Joined("Page  ", "3") gives "Page 3". With an empty rest the result ends in exactly one blank,
  // which is how FolderOf prepares its lead.
  return lead + QLatin1Char(' ') + rest;
}

// The lead of the open folder's label before a name ("Le dossier de ",
// "The profile of "), its French elision kept.
QString FolderOf(const QString& name) { return BeforeName(Joined(Msg(339), QString()), name); }

QString RemoveBlanks(QString text) {
  text.remove(QLatin1Char(' '));
  return text;
}

}  // namespace

// The constructor and Button_dateClick take the day from here, so assigning another function moves
// the window's dates to another day.
std::function<QDate()> TForm_optel::Today = [] { return QDate::currentDate(); };

// The same day one month back, held to the length of that month: 31 July gives 30 June, and 31
// March gives 28 February, in leap years too. January goes to December of the year before, which
// has 31 days and needs no limit; the months not listed below also follow a month of 31 days.
QDate OneMonthEarlier(QDate today) {
  if (today.month() == 1) return QDate(today.year() - 1, 12, today.day());
  int day = today.day();
  const int m = today.month();
  if (m == 3) day = std::min(day, 28);
  if (m == 5 || m == 7 || m == 10 || m == 12) day = std::min(day, 30);
  return QDate(today.year(), m - 1, day);
}

// Corrects the typed fields in steps that build on each other, then makes the dates from them. The
// corrected fields are returned as well, so that the window can show what was really searched. A
// date whose numbers name no real day stays unset, and the caller then leaves its list alone.
TDateSearch CorrectDateFields(const TDateFields& typed, QDate today, QDate fallback) {
  TDateSearch out;
  TDateFields f = typed;
  const int Y = today.year(), M = today.month(), D = today.day();
  // This year replaces a year the rules below refuse: with 2024 as today's year, a typed 1985
  // becomes 2024, while 1990 stays.
  const QString y = QString::number(Y);
  // 1. The year of the date.
  if ((f.year.size() > 1 && FieldValue(f.year, 3000) <= 1989) || f.year.size() <= 1) f.year = y;
  if (f.year.size() == 2) f.year = QStringLiteral("19") + f.year;
  if (f.year.size() == 3) f.year = y;
  // 2. Month, day and year out of range.
  if (FieldValue(f.month, 12) > 12) f.month = QString::number(M);
  // Only the outer limit is held here: day 31 passes whatever the month, and a day its month lacks
  // is found when the date is made.
  if (FieldValue(f.day, 1) > 31) f.day = QStringLiteral("1");
  if (FieldValue(f.year, 3000) == 0) f.year = QStringLiteral("1");
  // 3. Nothing after today.
  if (FieldValue(f.year, 3000) > Y) f.year = y;
  // Needs the year corrected first. With 10 May 2024 as today, a typed 2030 has just become 2024,
  // so a typed month 9 now lies in this year and becomes 5.
  if (FieldValue(f.year, 3000) == Y && FieldValue(f.month, 12) > M) f.month = QString::number(M);
  if (FieldValue(f.month, 12) == M && FieldValue(f.day, 1) > D) f.day = QString::number(D);
  // 4. Zeros.
  for (QString* field : {&f.dayA, &f.monthA, &f.yearA, &f.dayB, &f.monthB})
    if (StrictValue(*field) == 0) *field = QStringLiteral("1");
  // A zero end year becomes this year, not 1 like the other zeros. The 1900 only keeps a text that
  // is no number from counting as zero; such a year is filled in when `to` is made.
  if (FieldValue(f.yearB, 1900) == 0) f.yearB = y;
  for (QString* field : {&f.month, &f.day})
    if (StrictValue(*field) == 0) *field = QStringLiteral("1");
  out.fields = f;
  // 5. The dates.
  const auto d = StrictValue(f.day), m = StrictValue(f.month), yy = StrictValue(f.year);
  // All three parts must be numbers here: an empty one is not filled in, as it is for the period
  // below.
  if (d && m && yy && QDate(*yy, *m, *d).isValid()) out.date = QDate(*yy, *m, *d);
  // A missing part of the end comes from today, a missing part of the start from `fallback`. With
  // 10 May 2024 as today, an empty end day gives the 10th of the month that was typed.
  const QDate to(FieldValue(f.yearB, Y), FieldValue(f.monthB, M), FieldValue(f.dayB, D));
  const QDate from(FieldValue(f.yearA, fallback.year()), FieldValue(f.monthA, fallback.month()),
                   FieldValue(f.dayA, fallback.day()));
  if (to.isValid()) out.to = to;
  if (from.isValid()) out.from = from;
  return out;
}

// Gives the place of the first name that begins with the typed text, else of a near one, else -1.
// The order of `names` is kept, so in an unsorted list the first match need not be the first in
// the alphabet.
int FindNearestName(const QStringList& names, const QString& typed) {
  auto find = [&](const QString& key) {
    // Key and names go through the same folding, so that they are compared on equal terms.
    const QString folded = FoldName(key);
    for (int i = 0; i < names.size(); ++i)
      if (FoldName(names[i]).startsWith(folded)) return i;
    return -1;
  };
  const QString key = RemoveBlanks(typed);
  int found = find(key);
  // An empty key has no letter to lower, so the result of the plain search stands for it.
  if (found >= 0 || key.isEmpty()) return found;
  // The nearest name before it: lower the last letter until a name begins so.
  QString near = typed;
  while (!near.isEmpty() && near.at(0) == QLatin1Char(' ')) near.remove(0, 1);
  near = near.toLower();
  // Only the last letter changes. With marc and mona listed, mp finds nothing, is lowered to mo
  // and finds mona. Each round takes one off the letter's code, so the loop ends: once the letter
  // is below a, the answer is -1.
  while (!near.isEmpty()) {
    found = find(near);
    if (found >= 0) return found;
    const QChar last = near.at(near.size() - 1);
    if (last < QLatin1Char('a')) return -1;
    near[near.size() - 1] = QChar(last.unicode() - 1);
  }
  return -1;
}

// ---------------------------------------------------------------- grid

QVariant TSessionGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole && index.column() == 4) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // Cells are fetched from the session list as the grid asks for them, so painting can be what
  // meets a page the base will not give.
  const TSessionRow& r = list_.Row(index.row());
  switch (index.column()) {
    case 0: return r.user;
    case 1: return SessionDisplayText(r.session);
    case 2: {
      // Only the first ten characters are parsed, so a time behind them does no harm: 2024-05-03
      // shows as 03/05/2024. A text that is no such date is shown as it was stored.
      const QDate d = QDate::fromString(r.date.left(10), Qt::ISODate);
      return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : r.date;
    }
    // A row without a user leaves the score and the count of questions blank, as zeros would look
    // like a real result.
    case 3: return r.user.isEmpty() ? QVariant() : QVariant(r.score);
    case 4: return r.user.isEmpty() ? QVariant() : QVariant(r.questions);
  }
  return {};
}

QVariant TSessionGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  switch (section) {
    case 0: return Msg(425);
    case 1: return Msg(368).trimmed();
    case 2: return Msg(1359);
    case 3: return OptelLanguage(5016);
    case 4: return Msg(199);
  }
  return {};
}

// ---------------------------------------------------------------- window

TForm_optel::TForm_optel(const QString& commandLine, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form_optel"));
  // Password prompts and reports send their messages to this handle; the destructor gives it back.
  handle_ = RegisterWindow(this);
  // The order of what follows matters. Controls and menus must exist before the base items are
  // checked, and the date fields and periodFallback_ must be filled before a command line ending
  // in 1 runs BaseVocarislocale1Click, which searches by date at once.
  BuildControls();
  sessions_.SetOnPageUnread([this] {
    // Whether the base is held is asked now, while the action whose read failed is still under
    // way. The note and the message wait for the event loop, because the failed read may come from
    // the grid painting its cells.
    const bool held = BaseFoundHeldInThisAction();
    QMetaObject::invokeMethod(this, [this, held] { SayPageUnread(held); }, Qt::QueuedConnection);
  });
  BuildMenus();
  LoadNames();
  namePos_ = static_cast<int>(names_.size());  // the first activation puts the list on its end

  // Buttons, password and the dates.
  passwordValidated_ = false;
  Label_UserOpen->hide();
  change_menu->setVisible(false);
  Button1->hide();
  const QDate today = Today();
  Edit_day->setText(QString::number(today.day()));
  Edit_month->setText(QString::number(today.month()));
  Edit_year->setText(QString::number(today.year()));
  Edit_dayB->setText(QString::number(today.day()));
  Edit_monthB->setText(QString::number(today.month()));
  Edit_yearB->setText(QString::number(today.year()));
  periodFallback_ = OneMonthEarlier(today);
  Edit_dayA->setText(QString::number(periodFallback_.day()));
  Edit_monthA->setText(QString::number(periodFallback_.month()));
  Edit_yearA->setText(QString::number(periodFallback_.year()));
  // Within a 768-pixel screen, frame and all, and wide enough for every column.
  FitOnScreen(this, QSize(1100, 640));

  // The base in use.
  QString network;
  if (GetNetworkBaseDir(network)) {
    BaseDistanteDesigne->setChecked(true);
    SetStatus(Joined(OptelLanguage(5013), module_.BaseFolder()));
  } else {
    BaseVocarislocale1->setChecked(true);
    SetStatus(OptelLanguage(5012));
  }
  const QString trimmed = commandLine.trimmed();
  // Only the last character counts: 1 switches to the local base, 2 marks the designated one as in
  // use without switching, and anything else leaves things as set above.
  const QChar last = trimmed.isEmpty() ? QChar() : trimmed.at(trimmed.size() - 1);
  const int code = last.isDigit() ? last.digitValue() : 0;
  if (code == 1) BaseVocarislocale1Click();
  if (code == 2) {
    BaseDistanteDesigne->setChecked(true);
    SetStatus(Joined(OptelLanguage(5013), module_.BaseFolder()));
  }
  lastActivity_ = -1;
  RelabelExplorer();
  // An index set in code does not raise `activated`, so this does not run ComboBox2Change.
  ComboBox2->setCurrentIndex(ExplorerLanguage == 1 ? 1 : 0);
  openButtonState_ = 1;
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // An activation that comes before the window was ever shown lists nothing; showEvent arranges
    // the first listing.
    if (state == Qt::ApplicationActive && shown_once_) Activated();
  });
  // The list's statements never outlive the connection they were made on.
  moduleWatch_ = module_.Watch({[this] {
                                  // A list open at this moment is noted so that AfterFollow opens
                                  // it again. The `||` keeps that note if this runs a second time
                                  // before then, when the list is already closed.
                                  relist_ = relist_ || sessions_.IsOpen();
                                  CloseSessions();
                                },
                                [this] { AfterFollow(); }});
}

TForm_optel::~TForm_optel() {
  EndReport();
  // A tutors' window not yet freed watches the module, which goes before
  // the window's children do.
  // (Told apart by their C++ type: the tutors' window declares no type of
  // its own to the toolkit, whose cast would take any window for one.)
  QList<QPointer<QWidget>> tutors;
  // The search goes through all levels, so one window found may be a child of another. Deleting
  // the outer one also deletes the inner one; its guarded pointer is then null, and deleting null
  // does nothing.
  for (QWidget* child : findChildren<QWidget*>())
    if (dynamic_cast<TForm_Tuteur*>(child)) tutors << child;
  for (const QPointer<QWidget>& window : tutors) delete window.data();
  // The watch's callbacks capture this window, so they have to go before it does.
  module_.Unwatch(moduleWatch_);
  UnregisterWindow(handle_);
}

void TForm_optel::BuildControls() {
  auto* central = new QWidget(this);
  central->setAutoFillBackground(true);
  QPalette grey = central->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  // Greyed texts stay readable on the yellow and green panels (at least
  // 4.5:1 against the green) while they still look off beside the black ones.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    grey.setColor(QPalette::Disabled, role, QColor(80, 80, 80));
  central->setPalette(grey);
  setCentralWidget(central);

  Panel321 = new TCustomPanel32(central);
  Panel321->setObjectName(QStringLiteral("Panel321"));
  Panel321->SetGradientColors(clYellow, clLime, false, false, false);
  Panel321->SetBorder(6);
  Panel321->setGeometry(0, 0, 355, 560);
  QWidget* left = Panel321;
  auto label = [&](QWidget* parent, const char* name, int x, int y, int w, int h = 20) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
  };
  auto edit = [&](QWidget* parent, const char* name, int x, int y, int w, int max) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 24);
    e->setMaxLength(max);
    // The edit's own palette: a greyed date stays readable too.
    QPalette greyed = e->palette();
    greyed.setColor(QPalette::Disabled, QPalette::Text, QColor(80, 80, 80));
    e->setPalette(greyed);
    return e;
  };

  GroupBoxName = new QGroupBox(left);
  GroupBoxName->setGeometry(16, 10, 323, 44);
  RadioButtonUser = new QRadioButton(GroupBoxName);
  RadioButtonUser->setObjectName(QStringLiteral("RadioButtonUser"));
  RadioButtonUser->setGeometry(10, 12, 140, 24);
  RadioButtonUser->setChecked(true);
  RadioButtonTutor = new QRadioButton(GroupBoxName);
  RadioButtonTutor->setObjectName(QStringLiteral("RadioButtonTutor"));
  RadioButtonTutor->setGeometry(160, 12, 150, 24);
  GroupBoxName->hide();
  // `clicked` comes from a press, not from setChecked, so SwitchNameMode can set these two buttons
  // without being called again by them.
  connect(RadioButtonUser, &QRadioButton::clicked, this, [this] { SwitchNameMode(TNameMode::Pupil); });
  connect(RadioButtonTutor, &QRadioButton::clicked, this, [this] { SwitchNameMode(TNameMode::Tutor); });

  Label_User = label(left, "Label_User", 20, 62, 315);
  Edit1 = edit(left, "Edit1", 20, 84, 315, 25);
  // textChanged also answers to clear() in the code. UpDown1Click, Button_OpenClick and
  // AfterSwitch use that to close the open folder through Edit1Change; on a field that is already
  // empty nothing fires, and they allow for it.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (Button_Open->isVisible()) Button_Open->click();
  });
  Label_Current = label(left, "Label_Current", 20, 114, 315);
  DBText1 = label(left, "DBText1", 20, 136, 245, 24);
  QFont bold = DBText1->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  DBText1->setFont(bold);
  UpDownLeft = new QToolButton(left);
  UpDownLeft->setObjectName(QStringLiteral("UpDownLeft"));
  UpDownLeft->setArrowType(Qt::LeftArrow);
  UpDownLeft->setGeometry(275, 136, 28, 24);
  UpDownRight = new QToolButton(left);
  UpDownRight->setObjectName(QStringLiteral("UpDownRight"));
  UpDownRight->setArrowType(Qt::RightArrow);
  UpDownRight->setGeometry(305, 136, 28, 24);
  connect(UpDownLeft, &QToolButton::clicked, this, [this] { UpDown1Click(false); });
  connect(UpDownRight, &QToolButton::clicked, this, [this] { UpDown1Click(true); });
  Label_Open = label(left, "Label_Open", 20, 166, 315);
  Button_Open = new QPushButton(left);
  Button_Open->setObjectName(QStringLiteral("Button_Open"));
  Button_Open->setGeometry(20, 188, 315, 30);
  connect(Button_Open, &QPushButton::clicked, this, [this] { Button_OpenClick(); });
  for (QWidget* w : {static_cast<QWidget*>(DBText1), static_cast<QWidget*>(Label_Current),
                     static_cast<QWidget*>(Label_Open), static_cast<QWidget*>(Button_Open)})
    w->hide();

  auto* panel3 = new QGroupBox(left);
  panel3->setObjectName(QStringLiteral("Panel3"));
  panel3->setGeometry(16, 230, 323, 70);
  CheckBox_Activite = new QCheckBox(panel3);
  CheckBox_Activite->setObjectName(QStringLiteral("CheckBox_Activite"));
  CheckBox_Activite->setGeometry(10, 8, 24, 24);
  // The box starts no search of its own; Button_dateClick and Button_OpenClick look at it when
  // they run.
  connect(CheckBox_Activite, &QCheckBox::clicked, this, [this] { update(); });
  Label_Activite = label(panel3, "Label_Activite", 36, 10, 270);
  ComboBox1 = new QComboBox(panel3);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(10, 36, 303, 26);
  ComboBox1->setMaxVisibleItems(12);
  // The entries start empty: an entry's place in the list is its activity number, and
  // RelabelExplorer fills in the text by that number. Sorting or inserting entries would make the
  // searches ask for the wrong activity.
  for (int i = 0; i < kActivityCount; ++i) ComboBox1->addItem(QString());
  ComboBox1->setCurrentIndex(-1);
  connect(ComboBox1, &QComboBox::activated, this, [this](int i) { ComboBox1Change(i); });

  auto* panel2 = new QGroupBox(left);
  panel2->setObjectName(QStringLiteral("Panel2"));
  panel2->setGeometry(16, 310, 323, 232);
  RadioButton_date = new QRadioButton(panel2);
  RadioButton_date->setObjectName(QStringLiteral("RadioButton_date"));
  RadioButton_date->setGeometry(10, 10, 24, 24);
  Label_Date = label(panel2, "Label_Date", 36, 12, 200);
  Label_DateEnter = label(panel2, "Label_DateEnter", 36, 36, 200);
  Edit_day = edit(panel2, "Edit_day", 36, 58, 34, 2);
  Edit_month = edit(panel2, "Edit_month", 74, 58, 34, 2);
  Edit_year = edit(panel2, "Edit_year", 112, 58, 56, 4);
  RadioButton_Periode = new QRadioButton(panel2);
  RadioButton_Periode->setObjectName(QStringLiteral("RadioButton_Periode"));
  RadioButton_Periode->setGeometry(10, 96, 24, 24);
  Label_after = label(panel2, "Label_after", 36, 98, 200);
  Edit_dayA = edit(panel2, "Edit_dayA", 36, 120, 34, 2);
  Edit_monthA = edit(panel2, "Edit_monthA", 74, 120, 34, 2);
  Edit_yearA = edit(panel2, "Edit_yearA", 112, 120, 56, 4);
  Label_before = label(panel2, "Label_before", 36, 154, 200);
  Edit_dayB = edit(panel2, "Edit_dayB", 36, 176, 34, 2);
  Edit_monthB = edit(panel2, "Edit_monthB", 74, 176, 34, 2);
  Edit_yearB = edit(panel2, "Edit_yearB", 112, 176, 56, 7);
  Button_date = new QPushButton(QStringLiteral("Go"), panel2);
  Button_date->setObjectName(QStringLiteral("Button_date"));
  Button_date->setGeometry(248, 20, 62, 196);
  connect(Button_date, &QPushButton::clicked, this, [this] { Button_dateClick(); });
  auto enableDateMode = [this] {
    const bool single = RadioButton_date->isChecked();
    for (QWidget* w : {Edit_day, Edit_month, Edit_year}) w->setEnabled(single);
    Label_Date->setEnabled(single);
    for (QWidget* w : {Edit_dayA, Edit_monthA, Edit_yearA, Edit_dayB, Edit_monthB, Edit_yearB}) w->setEnabled(!single);
    for (QWidget* w : {Label_after, Label_before}) w->setEnabled(!single);
  };
  connect(RadioButton_date, &QRadioButton::toggled, this, enableDateMode);
  RadioButton_Periode->setChecked(true);
  // Called by hand for the start: RadioButton_date was never checked, so checking the other button
  // does not toggle it and the connection above stays silent.
  enableDateMode();

  Panel4 = new TCustomPanel32(central);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->SetGradientColors(clYellow, clLime, false, false, false);
  Panel4->SetBorder(4);
  Label_UserOpen = label(Panel4, "Label_UserOpen", 12, 8, 250, 40);
  Label_UserOpen->setWordWrap(true);
  Label_Langue = label(Panel4, "Label_Langue", 272, 8, 100);
  ComboBox2 = new QComboBox(Panel4);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->addItems({QStringLiteral("Français"), QStringLiteral("English")});
  connect(ComboBox2, &QComboBox::activated, this, [this](int i) { ComboBox2Change(i); });
  Button_voir = new QPushButton(Panel4);
  Button_voir->setObjectName(QStringLiteral("Button_voir"));
  connect(Button_voir, &QPushButton::clicked, this, [this] { OpenSessionReport(); });
  Button_Delete = new QPushButton(Panel4);
  Button_Delete->setObjectName(QStringLiteral("Button_Delete"));
  connect(Button_Delete, &QPushButton::clicked, this, [this] { Button_DeleteClick(); });
  Button1 = new QPushButton(Panel4);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Button_Exit = new QPushButton(Panel4);
  Button_Exit->setObjectName(QStringLiteral("Button_Exit"));
  connect(Button_Exit, &QPushButton::clicked, this, [this] { close(); });
  Label_PassValid = label(Panel4, "Label_PassValid", 12, 92, 300);

  // The model takes its cells from sessions_ itself, so whatever opens or closes that list must
  // also reset the model, as ShowSessions and CloseSessions do.
  model_ = new TSessionGridModel(sessions_, this);
  DBGrid1 = new QTableView(central);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(model_);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->setDefaultSectionSize(22);
  DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid1->setColumnWidth(0, 127);
  DBGrid1->setColumnWidth(1, 300);  // "Cantabo : Dictée mélodique à 4 voix" whole
  DBGrid1->setColumnWidth(2, 90);
  DBGrid1->setColumnWidth(3, 60);
  DBGrid1->setColumnWidth(4, 70);
  // The pupils' names take the room the other columns leave; a name longer
  // still ends with an ellipsis.
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DBGrid1->horizontalHeader()->setMinimumSectionSize(40);
  DBGrid1->setTextElideMode(Qt::ElideRight);
  connect(DBGrid1, &QTableView::doubleClicked, this, [this] { OpenSessionReport(); });
  // Rows the base would not give are tried again by the teacher's next move
  // in the list (a scroll, a key, a click), never by a mere repaint.
  connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReadShownRowsAgain(); });
  // The selection model came with setModel above; this connection cannot be made before it.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ReadShownRowsAgain(); });
  OnListUse(DBGrid1, [this] { ReadShownRowsAgain(); });

  // A closed note gives its room back to the grid.
  Label_BaseNote = MakeBaseReplacedNote(central, [this] { LayOutWindow(); });

  StatusBar1 = new QLabel(central);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setAutoFillBackground(true);
  QPalette yellow = StatusBar1->palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 0));
  StatusBar1->setPalette(yellow);
  QFont status(QStringLiteral("Liberation Sans"));
  status.setPixelSize(16);
  status.setBold(true);
  StatusBar1->setFont(status);
  StatusBar1->setContentsMargins(8, 0, 8, 0);
}

void TForm_optel::BuildMenus() {
  command_Menu = menuBar()->addMenu(QString());
  Voir_Menu = command_Menu->addAction(QString(), this, [this] { OpenSessionReport(); });
  Delete_Menu = command_Menu->addAction(QString(), this, [this] { Button_DeleteClick(); });
  command_Menu->addSeparator();
  // The group is exclusive by default, so a click has already moved the check mark when its
  // handler starts.
  auto* bases = new QActionGroup(this);
  BaseVocarislocale1 = command_Menu->addAction(QString(), this, [this] { BaseVocarislocale1Click(); });
  BaseDistanteDesigne = command_Menu->addAction(QString(), this, [this] { BaseDistanteDesigneClick(); });
  BaseChange = command_Menu->addAction(QString(), this, [this] { BaseChangeClick(); });
  for (QAction* a : {BaseVocarislocale1, BaseDistanteDesigne, BaseChange}) {
    a->setCheckable(true);
    bases->addAction(a);
  }
  command_Menu->addSeparator();
  Impression1 = command_Menu->addAction(QString(), this, [this] { Impression1Click(); });
  command_Menu->addSeparator();
  _Exit = command_Menu->addAction(QString(), this, [this] { close(); });

  Pass_Menu = menuBar()->addMenu(QString());
  valid_menu = Pass_Menu->addAction(QString(), this, [this] { valid_menuClick(); });
  change_menu = Pass_Menu->addAction(QString());

  MenuSee = menuBar()->addMenu(QString());
  MenuTuteur = MenuSee->addAction(QString());
  MenuTuteur->setCheckable(true);
  // Shown or hidden, the choice starts again at the pupils, so that tutor mode does not stay on
  // with its buttons out of sight.
  connect(MenuTuteur, &QAction::toggled, this, [this](bool on) {
    GroupBoxName->setVisible(on);
    RadioButtonUser->setChecked(true);
    if (mode_ != TNameMode::Pupil) SwitchNameMode(TNameMode::Pupil);
  });

  TuteurMenu = menuBar()->addMenu(QString());
  NewTuteur = TuteurMenu->addAction(QString());
  TutorModif = TuteurMenu->addAction(QString());
  TutorDelete = TuteurMenu->addAction(QString());
  connect(NewTuteur, &QAction::triggered, this, [this] { TutorCommand(1); });
  connect(TutorModif, &QAction::triggered, this, [this] { TutorCommand(2); });
  connect(TutorDelete, &QAction::triggered, this, [this] { TutorCommand(3); });
  connect(TuteurMenu, &QMenu::aboutToShow, this, [this] {
    // A base that would not say (held by another program) greys nothing:
    // the window chosen says why it lists no one.
    bool read = true;
    const bool any = !TutorNames(module_.Base(), &read).isEmpty() || !read;
    TutorModif->setEnabled(any);
    TutorDelete->setEnabled(any);
  });

  Help_Menu = menuBar()->addMenu(QString());
  help_item = Help_Menu->addAction(QString(), this, [] {
    OpenHelpTopic(CurrentHelpFileName(), 5001);
  });
}

void TForm_optel::RelabelExplorer() {
  setWindowTitle((ExplorerLanguage == 1 ? QStringLiteral("Vocaris: Explorer  version ")
                                        : QStringLiteral("Vocaris : Explorateur  version ")) +
                 QStringLiteral(VOCARIS_SUITE_VERSION));
  // The label is made by the first ShowListNote, so the constructor's call comes here before it
  // exists.
  if (Label_NoSession) Label_NoSession->setText(ListNoteText());
  if (!Label_BaseNote->isHidden()) ShowBaseNote(true);
  Label_User->setText(Msg(382));
  Label_Current->setText(Msg(383));
  Label_Activite->setText(Msg(384));
  Label_Date->setText(Msg(385));
  Label_DateEnter->setText(Msg(386));
  Label_before->setText(Msg(387));
  Label_after->setText(Msg(388));
  Label_PassValid->setText(Msg(passwordValidated_ ? 390 : 389));
  Button1->setText(Msg(391));
  Button_voir->setText(Msg(392) + QLatin1Char(' ') + OptelLanguage(5017));
  Button_Delete->setText(Msg(393));
  Button_Exit->setText(Msg(84));
  _Exit->setText(Msg(84));
  valid_menu->setText(Msg(passwordValidated_ ? 397 : 398));
  change_menu->setText(Msg(399));
  command_Menu->setTitle(Msg(400));
  Voir_Menu->setText(Msg(392) + QLatin1Char(' ') + Msg(609));
  Delete_Menu->setText(Msg(393));
  Help_Menu->setTitle(Msg(401));
  help_item->setText(Msg(164));
  Pass_Menu->setTitle(Msg(402));
  MenuSee->setTitle(Msg(392));
  MenuTuteur->setText(Msg(610));
  TuteurMenu->setTitle(Msg(665));
  NewTuteur->setText(Msg(662));
  TutorModif->setText(Msg(663));
  TutorDelete->setText(Msg(664));
  RadioButtonUser->setText(Msg(425));
  RadioButtonTutor->setText(Msg(426));
  CheckBox_Activite->setToolTip(Msg(1138));
  Button_date->setToolTip(Msg(1139));
  ComboBox1->setToolTip(Msg(1140));
  UpDownLeft->setToolTip(Msg(1141));
  UpDownRight->setToolTip(Msg(1141));
  Edit1->setToolTip(Msg(1142));
  Button_voir->setToolTip(Msg(1143));
  Button_Delete->setToolTip(Msg(1144));
  BaseVocarislocale1->setText(Msg(1353));
  BaseDistanteDesigne->setText(Msg(1354));
  BaseChange->setText(Msg(1355));
  Impression1->setText(Msg(1356));
  Label_Langue->setText(OptelLanguage(5015));
  for (int i = 0; i < kActivityCount; ++i) ComboBox1->setItemText(i, ActivityText(i));
  model_->headerDataChanged(Qt::Horizontal, 0, 4);
  // Every heading whole, in either language.
  {
    // The least widths, the same as BuildControls sets. A heading that needs more in the present
    // language widens its column; column 0 is left out because it stretches.
    static constexpr int kWidths[] = {127, 300, 90, 60, 70};
    for (int c = 1; c < 5; ++c)
      DBGrid1->setColumnWidth(c, std::max(kWidths[c], DBGrid1->horizontalHeader()->sectionSizeHint(c)));
  }
  RadioButton_Periode->setChecked(true);
  if (Label_UserOpen->text().size() > 5)
    Label_UserOpen->setText(FolderOf(openFolder_) + QLatin1Char('\n') + QLatin1Char(' ') + Msg(340));
  const QString name = CurrentName();
  // State 0 means that the button closes the open folder, 1 that it opens the name shown. The
  // texts are built anew from that state, since the old ones are in the former language.
  Button_Open->setText(openButtonState_ == 0 ? Joined(Msg(337), openFolder_) : Msg(329) + name);
  // The folder texts follow the language in the state they describe.
  Label_Open->setText(Msg(openButtonState_ == 0 ? 372 : 328));
  if (openButtonState_ == 0) Label_Current->setText(Msg(373));
  // The status bar follows the language too.
  const bool local = statusText_ == OptelLangFr(5012) || statusText_ == OptelLangEn(5012);
  if (BaseVocarislocale1->isChecked() || local)
    SetStatus(OptelLanguage(5012));
  else if (BaseDistanteDesigne->isChecked() || BaseChange->isChecked())
    SetStatus(Joined(OptelLanguage(5013), module_.BaseFolder()));
  LayOutRight();
}

void TForm_optel::LayOutRight() {
  // The top band's buttons sized to their texts, in both languages.
  int x = 12;
  const int top = 50;
  for (QPushButton* b : {Button_voir, Button_Delete, Button1, Button_Exit}) {
    // A text 72 wide gives a button of 100, and the next one starts at 12 + 100 + 8 = 120.
    const int w = b->fontMetrics().horizontalAdvance(b->text()) + 28;
    b->setGeometry(x, top, w, 32);
    // A hidden button takes no room, so Button1 leaves no gap while no password is in force.
    // isVisibleTo answers for the button alone, and so also works before the window is shown.
    if (b->isVisibleTo(Panel4)) x += w + 8;
  }
  const int langW = std::max(Label_Langue->fontMetrics().horizontalAdvance(Label_Langue->text()) + 8, 60);
  const int bandW = Panel4->width();
  // Placed from the right edge. In a band 740 wide with a language label of 60, the box starts at
  // 620, the label runs from 552 to 612, and the folder text fills 12 to 552.
  ComboBox2->setGeometry(bandW - 120, 10, 108, 26);
  Label_Langue->setGeometry(bandW - 128 - langW, 12, langW, 22);
  Label_UserOpen->setGeometry(12, 4, std::max(100, bandW - 140 - langW), 44);
  Label_PassValid->setGeometry(x + 8, top + 6, std::max(80, bandW - x - 16), 22);
}

void TForm_optel::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayOutWindow();
}

void TForm_optel::LayOutWindow() {
  // In a central area of 1100 by 600, the grid starts at y = 100 and is 736 wide and 470 high. A
  // note 40 high moves its top to 144 and leaves it 426. Showing or hiding the note therefore has
  // to be followed by this method.
  const int w = centralWidget()->width(), h = centralWidget()->height();
  const int statusH = 26;
  Panel321->setGeometry(0, 0, 355, h - statusH);
  Panel4->setGeometry(360, 0, w - 360, 96);
  int top = 100;
  if (Label_BaseNote->isVisibleTo(this)) {
    const int noteH = Label_BaseNote->heightForWidth(w - 364);
    Label_BaseNote->setGeometry(360, top, w - 364, noteH);
    top += noteH + 4;
  }
  DBGrid1->setGeometry(360, top, w - 364, h - statusH - top - 4);
  StatusBar1->setGeometry(0, h - statusH, w, statusH);
  LayOutRight();
}

void TForm_optel::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_once_) {
    // From now on the application's activations, handled in the constructor's connection, refresh
    // the list as well.
    shown_once_ = true;
    // The first activation lists the default period's sessions.
    QTimer::singleShot(0, this, [this] { Activated(); });
  }
}

void TForm_optel::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) RelabelExplorer();
}

void TForm_optel::Activated() {
  // Taken before the search, which selects row 0 of the new list.
  const int row = SelectedRow();
  Button_dateClick();  // rows written meanwhile show
  if (lastActivity_ >= 0) ComboBox1->setCurrentIndex(lastActivity_);
  // An earlier read of the names may have failed, so an empty list is tried again.
  if (names_.isEmpty()) LoadNames();
  // The constructor leaves the place one past the end: with 12 names, 12 becomes 11 here. With no
  // names it becomes 0, which CurrentName still answers with an empty name.
  namePos_ = std::clamp(namePos_, 0, std::max(0, static_cast<int>(names_.size()) - 1));
  if (row >= 0) SelectRow(std::min(row, sessions_.Count() - 1));
  update();
}

void TForm_optel::SetStatus(const QString& text) {
  statusText_ = text;
  StatusBar1->setText(text);
}

QString TForm_optel::StatusText() const { return statusText_; }

// ---------------------------------------------------------------- names

bool TForm_optel::LoadNames() {
  // Emptied before the query, so that a failed read leaves no names from the former mode or base.
  // The result tells that case from a table without names. The place namePos_ is not touched;
  // callers that change the base set or clamp it.
  names_.clear();
  QSqlQuery q(module_.Base());
  const bool tutors = mode_ == TNameMode::Tutor;
  // In creation order until the first mode switch, then alphabetical.
  QString sql = tutors ? QStringLiteral("SELECT \"Prénom\" FROM \"VocarTuteur\"")
                       : QStringLiteral("SELECT \"Prénom\" FROM \"VocarUser\"");
  sql += namesSorted_ ? QStringLiteral(" ORDER BY \"Prénom\" COLLATE VOCAR_NOCASE")
                      : (tutors ? QString() : QStringLiteral(" ORDER BY \"Code\""));
  if (!q.exec(sql)) return false;
  while (q.next()) names_ << q.value(0).toString();
  return true;
}

// True means that the names were read, even when there are none, so a caller that needs a name
// also tests names_. A failed read is tried again at the next call, as names_ is still empty then.
bool TForm_optel::NamesRead() {
  if (!names_.isEmpty() || LoadNames()) return true;
  if (BaseFoundHeldInThisAction()) SayBaseHeldOnce(ExplorerBaseHeldText());
  return false;
}

QString TForm_optel::CurrentName() const {
  // Places outside the list are expected: one past the end after construction, or 0 in a base
  // without names. Both give an empty name.
  return namePos_ >= 0 && namePos_ < names_.size() ? names_[namePos_] : QString();
}

void TForm_optel::ShowName(int index) {
  // The -1 of FindNearestName falls through here: the former place is kept and its name shown
  // again.
  if (index >= 0 && index < names_.size()) namePos_ = index;
  DBText1->setText(CurrentName());
}

// Runs for typing and for clear() in the code. An emptied field closes the open folder; any other
// text moves to the nearest name and offers to open it, without searching yet.
void TForm_optel::Edit1Change() {
  const QString text = Edit1->text();
  if (text.isEmpty()) {
    for (QWidget* w : {static_cast<QWidget*>(DBText1), static_cast<QWidget*>(Label_Current),
                       static_cast<QWidget*>(Label_Open), static_cast<QWidget*>(Button_Open)})
      w->hide();
    openFolder_.clear();
    Label_UserOpen->clear();
    Label_UserOpen->hide();
    const bool folderWasOpen = folderOpen_;
    // Goes false before the search below, since Button_dateClick would otherwise keep to the
    // folder being closed.
    folderOpen_ = false;
    openButtonState_ = 1;
    CloseSessions();
    // A closed folder gives way to the sessions of the dates shown, as when
    // the explorer comes to the front, not to an empty list.
    if (folderWasOpen) Button_dateClick();
    return;
  }
  if (names_.isEmpty()) return;
  for (QWidget* w : {static_cast<QWidget*>(DBText1), static_cast<QWidget*>(Label_Current),
                     static_cast<QWidget*>(Label_Open), static_cast<QWidget*>(Button_Open)})
    w->show();
  ShowName(FindNearestName(names_, text));
  const QString name = CurrentName();
  Button_Open->setText(Msg(329) + name);
  Label_Open->setText(Msg(328));
  Label_Current->setText(Msg(383));
  openButtonState_ = 1;
  if (!openFolder_.isEmpty() && name == openFolder_) {
    Label_Open->setText(Msg(372));
    Button_Open->setText(Joined(Msg(373), name));
  }
}

void TForm_optel::UpDown1Click(bool next) {
  if (!NamesRead() || names_.isEmpty()) return;
  // Held at both ends, without going round: on the last of 5 names, place 4, the right arrow stays
  // at 4.
  const int at = std::clamp(namePos_ + (next ? 1 : -1), 0, static_cast<int>(names_.size()) - 1);
  // Clearing a filled field runs Edit1Change, which hides the name and closes any open folder;
  // that is why the name is shown again only afterwards. If the field was empty already, nothing
  // runs and an open folder stays open, and only then can the comparison with openFolder_ below
  // succeed.
  Edit1->clear();
  ShowName(at);
  const QString name = CurrentName();
  if (name.isEmpty()) return;
  for (QWidget* w : {static_cast<QWidget*>(DBText1), static_cast<QWidget*>(Label_Current),
                     static_cast<QWidget*>(Label_Open), static_cast<QWidget*>(Button_Open)})
    w->show();
  Button_Open->setText(Msg(329) + name);
  Label_Open->setText(Msg(328));
  openButtonState_ = 1;
  if (name == openFolder_) {
    Button_Open->setText(Joined(Msg(337), name));
    Label_Open->setText(Msg(372));
    Label_Current->setText(Msg(373));
  } else {
    Label_Current->setText(Msg(338));
  }
  Edit1->setFocus();
}

void TForm_optel::Button_OpenClick() {
  // Names that could not be read open no folder (not a nameless one).
  if (!NamesRead()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString name = CurrentName();
  // One button both opens and closes: the name shown against openFolder_ decides which, not the
  // button's caption.
  if (name != openFolder_) {
    const QString before = openFolder_;
    openFolder_ = name;
    // The chosen activity narrows the folder only while its box is checked; -1 stands for no
    // activity, and is also what ActivityEntry gives when none is chosen.
    const int activity = CheckBox_Activite->isChecked() ? ActivityEntry() : -1;
    if (activity < 0) ComboBox1->setCurrentIndex(-1);
    if (!ShowSessions(FolderQuery(mode_, name, activity))) {
      // Not opened: the same button tries again.
      openFolder_ = before;
      QApplication::restoreOverrideCursor();
      return;
    }
    Label_UserOpen->setText(FolderOf(name) + QLatin1Char('\n') + QLatin1Char(' ') + Msg(340));
    Label_UserOpen->show();
    Label_Open->setText(Msg(372));
    Label_Current->setText(Msg(373));
    Button_Open->setText(Joined(Msg(337), name));
    openButtonState_ = 0;
    folderOpen_ = true;
  } else {
    // Two ways lead to a closed folder. With text in the field, clear() runs Edit1Change, which
    // closes the folder, sets folderOpen_ to false and lists the dates' sessions, so the block
    // below is skipped. With the field already empty no signal comes, folderOpen_ is still true,
    // and the block does the same work. Doing both would search twice.
    const bool folderWasOpen = folderOpen_;
    Edit1->clear();  // closes the folder (an emptied field lists the dates' sessions)
    if (folderOpen_ || !folderWasOpen) {
      // The field was empty already (a name reached by the arrows).
      folderOpen_ = false;
      openFolder_.clear();
      CloseSessions();
      if (folderWasOpen) Button_dateClick();
    }
    openButtonState_ = 1;
  }
  QApplication::restoreOverrideCursor();
}

// Each list keeps its own place and whether its name was showing. Both are stored before
// Button_OpenClick can run, because clearing the field there hides the name.
void TForm_optel::SwitchNameMode(TNameMode mode) {
  if (mode == mode_) return;
  (mode_ == TNameMode::Pupil ? pupilPos_ : tutorPos_) = namePos_;
  (mode_ == TNameMode::Pupil ? pupilNameShown_ : tutorNameShown_) = DBText1->isVisible();
  if (folderOpen_) {
    Button_OpenClick();
    Label_Current->setText(Msg(339));
    Label_Open->setText(Msg(322));
  }
  // Set before NamesRead, which reads the table that mode_ selects; names_ is emptied too, or
  // NamesRead would find names and read nothing.
  mode_ = mode;
  namesSorted_ = true;
  names_.clear();
  NamesRead();  // the other list's names, or why they are not there
  ShowName(mode == TNameMode::Pupil ? pupilPos_ : tutorPos_);
  Button_Open->setText(Msg(329) + CurrentName());
  const bool shown = mode == TNameMode::Pupil ? pupilNameShown_ : tutorNameShown_;
  DBText1->setVisible(shown);
  Button_Open->setVisible(shown);
  RadioButtonUser->setChecked(mode == TNameMode::Pupil);
  RadioButtonTutor->setChecked(mode == TNameMode::Tutor);
}

// ---------------------------------------------------------------- lists

int TForm_optel::ActivityEntry() const { return ComboBox1->currentIndex(); }

// The searches of this window all end here. The query is kept even when the read fails, so that
// AfterFollow and DeleteSelectedSession can run it again. The result is true for a list that was
// read, empty or not, and Button_OpenClick opens a folder only on true.
bool TForm_optel::ShowSessions(const TSessionQuery& query) {
  lastQuery_ = query;
  // A new list may report its own unread page once.
  pageUnreadSaid_ = false;
  const bool read = sessions_.Open(module_.Base(), query);
  // Reset whether or not the read succeeded: the rows the grid knew belong to the former list.
  model_->Reset();
  if (sessions_.Count() > 0) SelectRow(0);
  if (read) {
    ShowListNote(sessions_.Count() == 0 ? TListNote::NoSession : TListNote::None);
    return true;
  }
  // Said, never shown as a search that found nothing.
  const bool held = BaseFoundHeldInThisAction();
  ShowListNote(held ? TListNote::Held : TListNote::NotRead);
  if (held)
    SayBaseHeldOnce(ExplorerBaseHeldText());
  else
    Beep();
  return false;
}

// lastQuery_ is left alone on purpose of use: the watch closes the list here when the base is
// replaced, and AfterFollow then needs the query to open it again.
void TForm_optel::CloseSessions() {
  pageUnreadSaid_ = false;
  sessions_.Close();
  model_->Reset();
  ShowListNote(TListNote::None);
}

void TForm_optel::ReadShownRowsAgain() {
  // Scrolls, keys, presses and row changes all come here, so the usual case, with nothing unread,
  // has to end at once.
  if (!sessions_.IsOpen() || !sessions_.HasUnreadPage()) return;
  sessions_.RetryUnreadPages();
  pageUnreadSaid_ = false;  // this action says a base still held once
  // The rows in view are read within the action, so that it knows at once
  // whether they came.
  const int first = std::max(0, DBGrid1->rowAt(0));
  // rowAt gives -1 below the last row, so a list shorter than the grid is taken to its end.
  int last = DBGrid1->rowAt(DBGrid1->viewport()->height() - 1);
  if (last < 0) last = sessions_.Count() - 1;
  // One row per page is enough to have the page read. If a page held 50 rows and rows 40 to 70
  // were in view, the loop would read row 40 and stop before 90; the call for the last row after
  // it then brings in the second page.
  for (int row = first; row <= last; row += TSessionList::kPageRows) sessions_.Row(row);
  sessions_.Row(last);
  // The note goes only when no page is left unread, and only if it speaks of unread rows.
  if (!sessions_.HasUnreadPage() && (listNote_ == TListNote::NotRead || listNote_ == TListNote::Held))
    ShowListNote(TListNote::None);
  DBGrid1->viewport()->update();
}

void TForm_optel::SayPageUnread(bool held) {
  // Runs from the event loop, after the failed read, so the pages may have come or the list been
  // closed meanwhile; then there is nothing to say. One repaint can queue several of these calls,
  // and the flag lets only the first speak.
  if (pageUnreadSaid_ || !sessions_.HasUnreadPage()) return;
  pageUnreadSaid_ = true;
  // Over the rows it could not read: they are not a list that ends there.
  ShowListNote(held ? TListNote::Held : TListNote::NotRead);
  if (held)
    SayBaseHeldOnce(ExplorerBaseHeldText());
  else
    Beep();
}

QString TForm_optel::ListNoteText() const {
  switch (listNote_) {
    case TListNote::None: return QString();
    case TListNote::NoSession: return ExplorerNoSessionText();
    case TListNote::NotRead: return ListNotReadText(false);
    case TListNote::Held: return ListNotReadText(true);
  }
  return QString();
}

void TForm_optel::ShowListNote(TListNote note) {
  listNote_ = note;
  // Made when first needed, as a child of the viewport so that it lies over the rows.
  if (!Label_NoSession) {
    Label_NoSession = new QLabel(DBGrid1->viewport());
    Label_NoSession->setObjectName(QStringLiteral("Label_NoSession"));
    Label_NoSession->setAlignment(Qt::AlignCenter);
    Label_NoSession->setWordWrap(true);
    // Readable over rows, when it says the rows below could not be read.
    Label_NoSession->setAutoFillBackground(true);
  }
  Label_NoSession->setText(ListNoteText());
  // Placed anew at each call, as the viewport may have changed its width; 100 is the least width
  // even in a narrow grid.
  Label_NoSession->setGeometry(8, 8, std::max(100, DBGrid1->viewport()->width() - 16), 60);
  Label_NoSession->setVisible(note != TListNote::None);
}

int TForm_optel::SelectedRow() const {
  const QModelIndex i = DBGrid1->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TForm_optel::SelectRow(int row) {
  // Callers count on this: the last row of an empty list is -1 in Activated, and
  // DeleteSelectedSession asks for row 0 without knowing whether any row is left.
  if (row < 0 || row >= sessions_.Count()) return;
  DBGrid1->setCurrentIndex(model_->index(row, 0));
  DBGrid1->selectRow(row);
}

void TForm_optel::ComboBox1Change(int entry) {
  if (entry < 0) return;
  // Choosing an activity lists it at once, within the open folder if there is one, whatever the
  // box and the date fields say.
  ShowSessions(ActivityQuery(entry, mode_, openFolder_));
  // Kept so that Activated can put the entry back; a date search without the box sets it to -1
  // again.
  lastActivity_ = entry;
}

// Searches by the date fields, the folder while one is open, and the activity while its box is
// checked. It is both the handler of the date button and the way other methods refresh the list,
// so it must work from the fields alone.
void TForm_optel::Button_dateClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TDateFields typed{Edit_day->text(),  Edit_month->text(),  Edit_year->text(),
                          Edit_dayA->text(), Edit_monthA->text(), Edit_yearA->text(),
                          Edit_dayB->text(), Edit_monthB->text(), Edit_yearB->text()};
  const TDateSearch search = CorrectDateFields(typed, Today(), periodFallback_);
  const TDateFields& f = search.fields;
  // The corrected fields are shown before the dates are judged, so that the teacher sees what was
  // searched, or what was refused.
  Edit_day->setText(f.day);
  Edit_month->setText(f.month);
  Edit_year->setText(f.year);
  Edit_dayA->setText(f.dayA);
  Edit_monthA->setText(f.monthA);
  Edit_yearA->setText(f.yearA);
  Edit_dayB->setText(f.dayB);
  Edit_monthB->setText(f.monthB);
  Edit_yearB->setText(f.yearB);
  const bool single = RadioButton_date->isChecked();
  QApplication::restoreOverrideCursor();
  // A date that does not exist (31 February): the list stays as it is.
  if (single ? !search.date : !(search.from && search.to)) {
    Beep();
    return;
  }
  int activity = -1;
  if (CheckBox_Activite->isChecked() && ActivityEntry() >= 0) {
    activity = ActivityEntry();
  } else {
    // The search below covers every activity, so the box must not go on showing one that was not
    // applied.
    ComboBox1->setCurrentIndex(-1);
    lastActivity_ = -1;
  }
  // A single date is searched as a period with the same day at both ends: 3 May becomes 3 May to 3
  // May.
  const QDate from = single ? *search.date : *search.from;
  const QDate to = single ? *search.date : *search.to;
  // The folder narrows the search only while folderOpen_ is true; an empty name stands for no
  // folder.
  ShowSessions(DateQuery(from, to, mode_, folderOpen_ ? openFolder_ : QString(), activity));
}

// ---------------------------------------------------------------- sessions

namespace {

// A report shown over the list goes back to it with Escape, as a dialog does:
// the key, left unused by whatever has the focus, reaches the window.
class TCloseOnEscape : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
        static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
      return false;
    static_cast<QWidget*>(watched)->close();
    return true;
  }
};

// The report is the filter's parent, so the filter goes with it and needs no removal.
void CloseOnEscape(QWidget* report) { report->installEventFilter(new TCloseOnEscape(report)); }

}  // namespace

void TForm_optel::OpenSessionReport() {
  const int row = SelectedRow();
  // The button, the menu and a double click all come here, also with no list open or no row
  // selected. A row without a user has no session to open.
  if (!sessions_.IsOpen() || row < 0 || sessions_.Row(row).user.isEmpty()) return;
  // The report needs the whole stored record, which is read only now. An empty record opens
  // nothing, and the base's being held is said when that was the reason.
  const QSqlRecord record = sessions_.FullRow(row);
  if (record.isEmpty()) {
    if (BaseFoundHeldInThisAction()) SayBaseHeldOnce(ExplorerBaseHeldText());
    return;
  }
  loader_.LoadSessionResult(record);
  // Rhythm results go into their own window, which is handed the result directly; the other
  // reports ask for theirs by message.
  if (loader_.IsRhythm()) {
    auto* rhythm = TForm_ResultatRyt::CreateForSession(this, loader_.Rhythm(), HandleOf(this), true);
    rhythm->SetCommentText(loader_.Comment());
    rhythm->setWindowModality(Qt::ApplicationModal);
    CloseOnEscape(rhythm);
    rhythm->show();
    if (OnReportShown) OnReportShown(rhythm);
    return;
  }
  // Filled before the report is made, because the report asks this window for it and HandleMessage
  // answers with the address of this member. The report is application-modal, so the list cannot
  // put another session in shown_ while it is open.
  shown_ = loader_.Result();
  auto* report = new TForm_Resultat(this);  // fetches shown_ through MsgResultRequest
  report->SetCommentText(loader_.Comment());
  report->setWindowModality(Qt::ApplicationModal);
  CloseOnEscape(report);
  report->show();
  if (OnReportShown) OnReportShown(report);
}

MsgResult TForm_optel::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgResultRequest:
      // The answer is a second message, sent to the window whose handle came in lParam. It carries
      // a pointer to shown_, whose content lasts only until the next report is opened.
      if (wParam == 0) SendWindowMessage(static_cast<WindowHandle>(lParam), MsgResultRecord, 2,
                                         reinterpret_cast<LParam>(&shown_));
      return 1;
    case MsgPasswordAccepted:
      PasswordAccepted(static_cast<int>(wParam));
      return 1;
    case MsgCommentText:
      return 0;  // the comment is not stored from the explorer
  }
  return 0;
}

void TForm_optel::Button_DeleteClick() {
  const int row = SelectedRow();
  if (!sessions_.IsOpen() || row < 0 || sessions_.Row(row).user.isEmpty()) return;
  if (passwordValidated_) {
    // With the password already given, the window sends itself the message a prompt would send,
    // with code 0, so that a deletion starts in PasswordAccepted either way.
    SendWindowMessage(handle_, MsgPasswordAccepted, 0, 0);
    return;
  }
  std::unique_ptr<TForm_PassWord> prompt(new TForm_PassWord(this));
  // The prompt reports to this window by message, so nothing is left to do here once it returns.
  prompt->AnswerWindow = handle_;
  ExecDialog(*prompt);
}

void TForm_optel::DeleteSelectedSession() {
  const int row = SelectedRow();
  if (!sessions_.IsOpen() || row < 0) return;
  // A copy: if DeleteSession finds the base replaced, the watch closes the list this row came from
  // while the deletion still needs it.
  const TSessionRow target = sessions_.Row(row);
  if (target.user.isEmpty()) return;
  // Asked once, whatever the password state.
  const QDate day = QDate::fromString(target.date.left(10), Qt::ISODate);
  const QString question = Msg(393) + QLatin1Char(' ') + Msg(609) + QStringLiteral(" ?\r") + target.user +
                           QStringLiteral(", ") + SessionDisplayText(target.session) + QStringLiteral(", ") +
                           day.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + target.time.left(5);
  if (MessageDlg(question, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) != mrYes) return;
  // Compared again after the deletion: a changed value means that module_ went over to a replaced
  // base meanwhile, which the message then has to say.
  const int followed = module_.Followed();
  QString why;
  const TDataModule2::TDeletion deletion = module_.DeleteSession(target, &why);
  const bool replaced = module_.Followed() != followed;
  // Nothing deleted: the list stays as it is, the held base said once.
  if (deletion == TDataModule2::TDeletion::Failed && BaseFoundHeldInThisAction()) {
    SayBaseHeldOnce(ExplorerBaseHeldText());
    return;
  }
  // The list again, on the row before (from the base now at the name).
  ShowSessions(lastQuery_);
  // With row 5 deleted, row 4 is selected; with row 0 deleted, row 0 again, which is now the
  // session that followed it.
  SelectRow(row >= 1 ? row - 1 : 0);
  // Shown only after the list has been read again, since its texts say which base the lists now
  // show.
  const QString said = DeletionText(deletion, replaced, why);
  if (!said.isEmpty())
    ShowMessageBox(said, deletion == TDataModule2::TDeletion::Deleted ? DialogType::Information : DialogType::Warning,
                   DialogButton::OK);
}

// An empty text means that no message is needed: a plain deletion can be seen in the list. A
// failure is answered first, whether or not the base was replaced. What remains is four cases,
// deleted or not found, in the same base or in the one now at its place.
QString TForm_optel::DeletionText(TDataModule2::TDeletion deletion, bool replaced, const QString& why) const {
  const bool english = ExplorerLanguage == 1;
  using D = TDataModule2::TDeletion;
  if (deletion == D::Failed) return OperationFailedText(why.isEmpty() ? QString() : BaseRefusalInLanguage(why, english));
  if (!replaced)
    return deletion == D::Deleted ? QString()
                                  : (english ? QStringLiteral("This session is no longer in the base (it was deleted "
                                                              "meanwhile): nothing was deleted.")
                                             : QStringLiteral("Cette séance n'est plus dans la base (elle a été "
                                                              "supprimée entre-temps) : rien n'a été supprimé."));
  const QString lead = BaseReplacedText(module_.BaseFile(), english) + QStringLiteral("\r\r");
  if (deletion == D::Deleted)
    return lead + (english ? QStringLiteral("The session was deleted from the base now in its place. The lists now "
                                            "show that base.")
                           : QStringLiteral("La séance a été supprimée de la base qui est maintenant à sa place. Les "
                                            "listes montrent désormais cette base."));
  return lead + (english ? QStringLiteral("This session is not in the base now in its place: nothing was deleted. "
                                          "The lists now show that base.")
                         : QStringLiteral("Cette séance n'est pas dans la base qui est maintenant à sa place : rien "
                                          "n'a été supprimé. Les listes montrent désormais cette base."));
}

void TForm_optel::valid_menuClick() {
  // The same menu entry gives the password and takes it back, as its text says in each state.
  if (passwordValidated_) {
    Button1Click();
    return;
  }
  std::unique_ptr<TForm_PassWord> prompt(TForm_PassWord::CreateWithCaption(this, Msg(398)));
  prompt->AnswerWindow = handle_;
  ExecDialog(*prompt);
}

void TForm_optel::Button1Click() {
  passwordValidated_ = false;
  Label_PassValid->setText(Msg(389));
  Button1->hide();
  valid_menu->setText(Msg(398));
  // Button1 is hidden now, so the texts after it move left.
  LayOutRight();
}

// Receives the code of the prompt that was accepted. 0 deletes the selected session, and 2 to 4
// run tutor commands 1 to 3, undoing the +1 of TutorCommand: TutorModif is command 2, asks with 3
// and comes back as 2. Other codes only put the password in force.
void TForm_optel::PasswordAccepted(int code) {
  // Set before any command runs: TutorCommand tests it and would ask for the password again.
  passwordValidated_ = true;
  valid_menu->setText(Msg(397));
  Label_PassValid->setText(Msg(390));
  Button1->show();
  LayOutRight();
  if (code == 0) DeleteSelectedSession();
  if (code >= 2 && code <= 4) TutorCommand(code - 1);
}

// Commands 1, 2 and 3 are those of NewTuteur, TutorModif and TutorDelete. Without a password this
// call only asks for it, and the accepted prompt calls the method a second time.
void TForm_optel::TutorCommand(int mode) {
  if (!passwordValidated_) {
    std::unique_ptr<TForm_PassWord> prompt(TForm_PassWord::CreateWithMode(this, mode + 1));
    prompt->AnswerWindow = handle_;
    ExecDialog(*prompt);  // an accepted password comes back as the message, which runs the command
    return;
  }
  // The prompt that let the supervisor in stands on top of every program
  // until this command returns: the tutor window would be made to stand
  // there with it, over the administration's questions. Gone first, it
  // leaves the tutor window above this explorer only.
  for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    if (dynamic_cast<TForm_PassWord*>(dialog) && dialog->isVisible()) dialog->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A guarded pointer, because the window may already have freed itself when its dialog ends; it
  // is closed below only if it is still there.
  QPointer<TForm_Tuteur> window = TForm_Tuteur::CreateForMode(this, module_, mode);
  QApplication::restoreOverrideCursor();
  ExecDialog(*window);
  if (window) window->close();  // it frees itself on closing
  // Names or tutors may have changed.
  LoadNames();
}

// ---------------------------------------------------------------- bases

void TForm_optel::EndReport() { EndChildProgram(report_); }

void TForm_optel::Impression1Click() {
  // The report program comes up in the language of this run.
  StartChildProgram(report_, QStringLiteral("ReportVocarExplorer.exe"),
                    {ReportLanguageArgument(ExplorerLanguage), QStringLiteral("ndx12") + module_.BaseFolder()});
}

// Switches to a folder and marks `item` as the base in use. The folder is tested before SwitchBase
// is tried, so an unusable one leaves the present base open. The two refusals have different
// messages: the folder holds no base, or the base would not open.
bool TForm_optel::RunSwitch(const QString& folder, QAction* item) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool usable = IsUsableBaseDir(folder);
  const bool ok = usable && module_.SwitchBase(folder);
  QApplication::restoreOverrideCursor();
  if (!usable) {
    ShowMessageBox(InvalidBaseFolderText(), DialogType::Warning, DialogButton::OK);
    return false;
  }
  if (!ok) {
    ShowMessageBox(OperationFailedText(module_.OpenRefusal()), DialogType::Warning, DialogButton::OK);
    baseRefusalSaid_ = true;
    return false;
  }
  item->setChecked(true);
  // Cleaned paths are compared, so a trailing slash does not make the local base look like a
  // distant one.
  if (QDir::cleanPath(module_.BaseFolder()) == QDir::cleanPath(GetInstallDir()))
    SetStatus(OptelLanguage(5012));
  else
    SetStatus(Joined(OptelLanguage(5013), module_.BaseFolder()));
  AfterSwitch();
  return true;
}

void TForm_optel::AfterFollow() {
  LoadNames();
  // The base now in place may hold fewer names than the one before.
  namePos_ = std::clamp(namePos_, 0, std::max(0, static_cast<int>(names_.size()) - 1));
  if (DBText1->isVisible()) ShowName(namePos_);
  // Only a list that was open when the base was replaced is read again, with the same query on the
  // new base.
  if (relist_) ShowSessions(lastQuery_);
  relist_ = false;
  ShowBaseNote(true);
}

void TForm_optel::ShowBaseNote(bool shown) {
  // The text is fetched at each showing, so RelabelExplorer calls this to have it written anew.
  if (shown) Label_BaseNote->setText(module_.FollowedText());
  Label_BaseNote->setVisible(shown);
  // The grid's top depends on whether the note shows.
  LayOutWindow();
}

// Runs after each successful switch. Unlike AfterFollow, which repeats the last query, it forgets
// the folder and goes back to the search by dates, for the names of the old base mean nothing in
// the new one.
void TForm_optel::AfterSwitch() {
  // The names and the sessions of the new base; a folder of the old one closes.
  ShowBaseNote(false);
  relist_ = false;
  // Closes an open folder only if the field held text; the two lines below cover a folder reached
  // by the arrows, when the field was empty.
  Edit1->clear();
  openFolder_.clear();
  folderOpen_ = false;
  LoadNames();
  // The last name is the current one after a switch, as it is after the first activation.
  namePos_ = std::max(0, static_cast<int>(names_.size()) - 1);
  Button_dateClick();
}

// Also run by the constructor when the command line ends in 1, before the window is shown.
void TForm_optel::BaseVocarislocale1Click() {
  EndReport();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = module_.SwitchBase(GetLocalBaseDir());
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ShowMessageBox(OperationFailedText(module_.OpenRefusal()), DialogType::Warning, DialogButton::OK);
    baseRefusalSaid_ = true;
    return;
  }
  BaseVocarislocale1->setChecked(true);
  SetStatus(OptelLanguage(5012));
  AfterSwitch();
}

void TForm_optel::BaseDistanteDesigneClick() {
  EndReport();
  QString folder;
  // Without a designated folder nothing is switched, and the check mark that the click moved goes
  // back to the item of the base in use.
  if (!GetDesignatedRemoteBaseDir(folder)) {
    ShowMessageBox(Msg(1210), DialogType::Warning, DialogButton::OK);
    (module_.BaseFolder() == QDir::cleanPath(GetLocalBaseDir()) ? BaseVocarislocale1 : BaseDistanteDesigne)
        ->setChecked(true);
    return;
  }
  RunSwitch(folder, BaseDistanteDesigne);
}

void TForm_optel::BaseChangeClick() {
  EndReport();
  if (!chooser_) chooser_ = new TForm_ouline(this, module_.BaseFolder());
  // A chooser kept from before still holds the folder of its last use, and the base may have
  // changed since by another command.
  chooser_->SetCurrentBaseFolder(module_.BaseFolder());
  const int result = ExecDialog(*chooser_);
  const QString folder = chooser_->CurrentBaseFolder();
  // 4 and 5 mean only hidden: the chooser is kept with its tree. After any other result it is
  // freed, and the next use builds a new one. deleteLater leaves the window alive until control is
  // back in the event loop.
  if (result != 4 && result != 5) {
    chooser_->deleteLater();
    chooser_ = nullptr;
  } else {
    chooser_->setResult(0);
  }
  // 0 is what a dialog gives when it is dismissed, as with Escape, and counts as no change. That
  // leaves 1 and 4, a change followed by closing or by hiding, to go on to the switch.
  if (result == 2 || result == 5 || result == 0) {
    // Nothing switched: the item of the base in use stays checked.
    (module_.BaseFolder() == QDir::cleanPath(GetLocalBaseDir()) ? BaseVocarislocale1 : BaseDistanteDesigne)
        ->setChecked(true);
    return;
  }
  RunSwitch(folder, BaseChange);
}

void TForm_optel::ComboBox2Change(int language) {
  // Entry 0 is French and 1 English, the same numbers as ExplorerLanguage, so the entry can be
  // compared with it directly.
  if (language < 0 || language == ExplorerLanguage) return;
  // Has to come before RelabelExplorer, which takes its texts from the tables this call sets.
  SetExplorerRunLanguage(language);
  RelabelExplorer();
}

}  // namespace vocaris
