#include "shell/login_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QWindow>
#include <QSqlQuery>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

#include "controls/control_support.h"
#include "dbstructure/passwords.h"
#include "dbstructure/user.h"
#include "shell/store_try.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/curriculum_choice.h"
#include "shell/data_module.h"
#include "shell/password_dialogs.h"
#include "shell/routing.h"
#include "shell/startup_checks.h"
#include "foundation/general_helpers.h"

namespace vocaris {

TForm_UserName* Form_UserName = nullptr;
std::function<void(TForm_UserName&)> TForm_UserName::OpenCurriculumChooserHook = OpenCurriculumChooser;
std::function<int(TForm_UserName&)> TForm_UserName::OpenProgressWindowHook = OpenCurriculumProgress;
std::function<void()> TForm_UserName::StartExplorerHook;

namespace {

constexpr int kWidth = 584;
constexpr int kHeight = 388;
constexpr int kLeft = 12, kLeftWidth = 264;
constexpr int kRight = 292, kRightWidth = 280;

const QColor kAqua(0, 255, 255);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);

class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QString M(int n) { return GetMessageText(static_cast<uint32_t>(n)); }

// "A name has 25 characters at most." (kLongestUserName).
constexpr int kNameLimitText = 1478;

// Whether `after` is `before` with combining marks (accents) put in at one
// place, and nothing else; `at` is told where.
bool MarksInsertedOnly(const QString& before, const QString& after, qsizetype* at = nullptr) {
  if (after.size() <= before.size()) return false;
  qsizetype head = 0;
  while (head < before.size() && before[head] == after[head]) ++head;
  const qsizetype tail = before.size() - head;
  if (after.right(tail) != before.right(tail)) return false;
  const QString inserted = after.mid(head, after.size() - before.size());
  if (at != nullptr) *at = head;
  return std::all_of(inserted.begin(), inserted.end(), [](QChar c) { return c.isMark(); });
}

// Whether the letter of `text` that holds position `at` is one accented
// letter of its own, as a dead key gives it: a letter and its accents that
// compose into a single character ("e" and an acute accent typed as its own
// key make "é"). A second accent on an accented letter composes into none.
bool ComposesIntoOneLetter(const QString& text, qsizetype at) {
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  letters.setPosition(at);
  const qsizetype start = letters.isAtBoundary() ? at : letters.toPreviousBoundary();
  letters.setPosition(at);
  const qsizetype end = letters.toNextBoundary();
  if (start < 0 || end <= start) return false;
  const QList<uint> composed = text.mid(start, end - start).normalized(QString::NormalizationForm_C).toUcs4();
  return composed.size() == 1 && !QChar::isMark(composed.front());
}

QFont BaseFont(int px, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A name in the browse display, left of its arrows: whole at the display's
// size, else in a smaller bold down to 12 px, else cut with "…" (the field
// above shows it whole once chosen).
void ShowNameInDisplay(QLabel* display, const QString& name) {
  const int room = display->contentsRect().width();
  QFont f;
  for (int px = 17; px >= 12; --px) {
    f = BaseFont(px, true);
    if (QFontMetrics(f).horizontalAdvance(name) <= room) break;
  }
  display->setFont(f);
  display->setText(QFontMetrics(f).elidedText(name, Qt::ElideRight, room));
}

// Dates read in the interface's language.
QLocale InterfaceLocale() { return QLocale(InterfaceLanguage == 1 ? QLocale::English : QLocale::French); }

// A button's text and the pupil it acts on, one blank apart.
QString Named(const QString& text, const QString& name) { return text.trimmed() + QLatin1Char(' ') + NameInText(name); }

QString AlreadyOpenText(const QString& computer) { return M(1205) + QLatin1Char('\r') + M(1206) + computer; }

}  // namespace

void TClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (OnClick && isEnabled()) OnClick();
}

// ---------------------------------------------------------------- up-down

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  Prior = new QToolButton(this);
  Prior->setArrowType(Qt::LeftArrow);
  Prior->setGeometry(0, 0, 28, 28);
  Next = new QToolButton(this);
  Next->setArrowType(Qt::RightArrow);
  Next->setGeometry(30, 0, 28, 28);
  resize(58, 28);
  connect(Prior, &QToolButton::clicked, this, [this] { Click(false); });
  connect(Next, &QToolButton::clicked, this, [this] { Click(true); });
}

void TUpDown::SetRange(int minimum, int maximum) {
  min_ = minimum;
  max_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void TUpDown::Click(bool next) {
  if (!isEnabled()) return;
  if (next ? position_ >= max_ : position_ <= min_) return;
  position_ += next ? 1 : -1;
  if (OnClick) OnClick(next);
}

void TUpDown::setToolTip(const QString& text) {
  QWidget::setToolTip(text);
  Prior->setToolTip(text);
  Next->setToolTip(text);
}

// ---------------------------------------------------------------- creation

// A dialog of its owner for the window manager: it stays above the
// full-screen main window even when that is activated under it, while the
// program is the one in use; another program's windows come above it.
TForm_UserName::TForm_UserName(QWidget* owner, const TUser* loggedIn)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  handle_ = RegisterWindow(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // On the window as shown (its widget flags would hide it to change).
    if (QWindow* shown = windowHandle()) shown->setFlag(Qt::WindowStaysOnTopHint, state == Qt::ApplicationActive);
  });
  setFixedSize(kWidth, kHeight);
  setFont(BaseFont(13));
  setAutoFillBackground(true);
  BuildControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }

  // A fresh shared data module on the current base.
  delete DataModule1;
  DataModule1 = nullptr;
  module_ = CurrentBaseDir.isEmpty() ? new TDataModule1() : TDataModule1::CreateOnBase(CurrentBaseDir).release();
  DataModule1 = module_;

  setWindowTitle(M(320));
  QSqlQuery probe(module_->Base());
  if (!module_->Base().isOpen() || !probe.exec(QStringLiteral("SELECT COUNT(*) FROM VocarUser"))) {
    const QString missing = MissingBaseFolder();
    // Held by another program: said at once, with who holds it when that is
    // known (the administration's backup) and the way on.
    if (missing.isEmpty() && module_->BaseHeldIn(probe.lastError()))
      ShowMessage(BaseHeldText(M(169)));
    else
      ShowMessage(!missing.isEmpty() ? MissingBaseText(missing) : module_->OpenFailureText(M(169)));
    Tag = kRefusedTag;
    return;
  }
  module_->Table_User.Open();
  ReloadNames();
  // The browse starts in the middle of its range: the arrows can walk the
  // whole list either way.
  UpDown1->SetMax(2 * static_cast<int>(names_.size()));
  UpDown1->SetPosition(static_cast<int>(names_.size()));
  Relabel();
  Panel5->hide();
  SetWindowColour(kAqua);
  UpdatePasswordHint();
  if (loggedIn != nullptr && loggedIn->Code != 0 && !loggedIn->Name.isEmpty()) {
    OpenUserName = loggedIn->Name;
    UserIsOpen = true;
    SetEditTextQuietly(OpenUserName);
    const int at = names_.indexOf(OpenUserName);
    if (at >= 0) current_ = at;
  }
}

TForm_UserName::~TForm_UserName() {
  UnregisterWindow(handle_);
  delete supervisorPrompt_.data();
  if (Form_UserName == this) Form_UserName = nullptr;
  // A window freed without being closed (it refused to open) still frees its module.
  if (module_ != nullptr && DataModule1 == module_) {
    delete module_;
    DataModule1 = nullptr;
  }
}

void TForm_UserName::BuildControls() {
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setGeometry(kLeft, 8, kLeftWidth, 104);
  for (int i = 0; i < 3; ++i) {
    RadioItems[i] = new QRadioButton(RadioGroup1);
    RadioItems[i]->setGeometry(12, 26 + i * 24, kLeftWidth - 20, 22);
    connect(RadioItems[i], &QRadioButton::clicked, this, [this, i] { RadioGroup1Click(i); });
  }
  RadioItems[0]->setChecked(true);

  SessionPanel = new QFrame(this);
  SessionPanel->setFrameShape(QFrame::StyledPanel);
  SessionPanel->setGeometry(kLeft, 120, kLeftWidth, 92);
  Label_LastSession = new QLabel(SessionPanel);
  Label_LastSession->setFont(BaseFont(13, true));
  Label_Session = new QLabel(SessionPanel);
  Label_LastsessionDate = new QLabel(SessionPanel);
  Label_Date = new QLabel(SessionPanel);
  Label_LastSessionScore = new QLabel(SessionPanel);
  Label_Score = new QLabel(SessionPanel);

  Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setGeometry(kLeft, 220, kLeftWidth, 160);
  // The heading opens the curriculum library as the name under it does: the
  // help sends the pupil to "Parcours de formation".
  Label1 = new TClickLabel(Panel1);
  Label1->setFont(BaseFont(13, true));
  Label1->setGeometry(10, 6, kLeftWidth - 20, 20);
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->OnClick = [this] { Label3Click(); };
  Label2 = new QLabel(Panel1);
  Label2->setGeometry(10, 28, kLeftWidth - 20, 18);
  Label3 = new TClickLabel(Panel1);
  Label3->setGeometry(10, 46, kLeftWidth - 20, 20);
  Label3->setFont(BaseFont(13, true));
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->OnClick = [this] { Label3Click(); };
  CheckBox_Evolution = new QCheckBox(Panel1);
  CheckBox_Evolution->setGeometry(10, 70, kLeftWidth - 20, 22);
  connect(CheckBox_Evolution, &QCheckBox::toggled, this, [this] { CheckBox_EvolutionClick(); });
  TimePanel = new QWidget(Panel1);
  TimePanel->setGeometry(10, 96, kLeftWidth - 20, 28);
  CheckBox2 = new QCheckBox(TimePanel);
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
  DateTimePicker1 = new QTimeEdit(TimePanel);
  DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  DateTimePicker1->setTime(QTime(0, 15));
  connect(DateTimePicker1, &QTimeEdit::timeChanged, this, [this] { DateTimePicker1Change(); });
  Panel5 = new TClickLabel(Panel1);
  Panel5->setGeometry(10, 128, kLeftWidth - 20, 24);
  Panel5->setAlignment(Qt::AlignCenter);
  Panel5->setFrameShape(QFrame::Panel);
  Panel5->setFrameShadow(QFrame::Raised);
  Panel5->setCursor(Qt::PointingHandCursor);
  Panel5->OnClick = [this] { Panel5Click(); };

  Label_Prompt1 = new QLabel(this);
  Label_Prompt1->setGeometry(kRight, 12, kRightWidth, 18);
  Label_Prompt1->setFont(BaseFont(13, true));
  Label_Prompt2 = new QLabel(this);
  Label_Prompt2->setGeometry(kRight, 31, kRightWidth, 18);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(kRight, 56, kRightWidth, 28);
  // A name has the length of "Prénom" in the base (files and peers rely on
  // it), in letters as the pupil sees them; a new name that reaches it, typed
  // or pasted, is told so before the profile exists, never cut without a
  // word nor inside a letter.
  Edit1->setFont(BaseFont(15));
  connect(Edit1, &QLineEdit::textChanged, this, [this] {
    KeepNameLimit();
    Edit1Change();
    ShowNameLimit();
  });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (Button_Open->isVisible()) Button_Open->click();
  });
  DBText1 = new QLabel(this);
  DBText1->setGeometry(kRight, 92, kRightWidth - 64, 28);
  DBText1->setFont(BaseFont(17, true));
  UpDown1 = new TUpDown(this);
  UpDown1->move(kRight + kRightWidth - 58, 92);
  UpDown1->SetRange(0, 1000);
  UpDown1->OnClick = [this](bool next) { UpDown1Click(next); };
  Label_Browse = new QLabel(this);
  Label_Browse->setGeometry(kRight, 124, kRightWidth, 36);
  Label_Browse->setFont(BaseFont(12));
  Label_NameLimit = new QLabel(this);
  Label_NameLimit->setGeometry(kRight, 124, kRightWidth, 38);
  Label_NameLimit->setFont(BaseFont(12, true));
  Label_NameLimit->setWordWrap(true);
  {
    QPalette red = Label_NameLimit->palette();
    red.setColor(QPalette::WindowText, QColor(176, 0, 0));
    Label_NameLimit->setPalette(red);
  }
  Label_NameLimit->hide();
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(kRight, 96, kRightWidth, 22);  // create mode only: in the name display's place
  Button_Open = new QPushButton(this);
  Button_Open->setGeometry(kRight, 166, kRightWidth, 34);
  Button_Open->setFont(BaseFont(14, true));
  Button_Open->setAutoDefault(false);
  connect(Button_Open, &QPushButton::clicked, this, [this] { Button_OpenClick(); });
  Button1 = new QPushButton(this);
  Button1->setGeometry(kRight, 212, kRightWidth, 28);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Button_ChangePassWord = new QPushButton(this);
  Button_ChangePassWord->setGeometry(kRight, 212, kRightWidth, 28);
  Button_ChangePassWord->setAutoDefault(false);
  Button_ChangePassWord->hide();
  connect(Button_ChangePassWord, &QPushButton::clicked, this, [this] { Button_ChangePassWordClick(); });
  Label_PassWord = new QLabel(this);
  Label_PassWord->setGeometry(kRight, kHeight - 30, kRightWidth, 20);
  Label_PassWord->setFont(BaseFont(12));

  PopupMenu1 = new QMenu(this);
  Explorer = PopupMenu1->addAction(QString(), this, [this] { ExplorerClick(); });
  PassWord = PopupMenu1->addAction(QString(), this, [this] { PassWordClick(); });
  PopupMenu1->addSeparator();
  Quit = PopupMenu1->addAction(QString(), this, [this] { QuitClick(); });
}

void TForm_UserName::Relabel() {
  setWindowTitle(M(320));
  RadioGroup1->setTitle(M(335));
  RadioItems[0]->setText(M(333));
  RadioItems[1]->setText(M(334));
  RadioItems[2]->setText(M(341));
  Label_LastSession->setText(M(336));
  Label_LastsessionDate->setText(WithColon(M(270)) + QLatin1Char(' '));
  Label_LastSessionScore->setText(WithColon(M(277)) + QLatin1Char(' '));
  CheckBox_Evolution->setText(M(1172));
  Label2->setText(M(758));
  Label1->setText(M(690));
  Label_NameLimit->setText(M(kNameLimitText));
  CheckBox1->setText(M(402));
  if (Label3->text().isEmpty()) Label3->setText(M(744));
  Panel5->setText(M(1191));
  Panel5->setToolTip(M(1199));
  UpDown1->setToolTip(M(1193));
  Edit1->setToolTip(M(1194));
  Button1->setText(M(402) + QStringLiteral("…"));
  Button1->setToolTip(M(1196));
  DBText1->setToolTip(M(1195));
  CheckBox_Evolution->setToolTip(M(1197));
  Label3->setToolTip(M(1198));
  Label1->setToolTip(M(1198));
  CheckBox2->setText(M(1200));
  CheckBox2->setToolTip(M(1201));
  DateTimePicker1->setToolTip(M(1202));
  Button_ChangePassWord->setText(LoginText(TLoginText::ChangeSupervisorPassword));
  Explorer->setText(LoginText(TLoginText::BrowseProfiles));
  PassWord->setText(M(399));
  Quit->setText(M(84));
  LayOut();
  if (activated_) RefreshModeTexts();
}

// The open button names the pupil it acts on; a name too long for the button
// is shortened with an ellipsis and shown whole in the button's tip.
void TForm_UserName::SetOpenCaption(const QString& text) {
  const int room = Button_Open->width() - 16;
  const QString shown = Button_Open->fontMetrics().elidedText(text, Qt::ElideRight, room);
  Button_Open->setText(shown);
  Button_Open->setToolTip(shown == text ? QString() : text);
}

// The texts that depend on the mode and the record shown, after a language change.
void TForm_UserName::RefreshModeTexts() {
  UpdatePasswordHint();
  switch (mode_) {
    case OpenMode:
      if (UserIsOpen && !Edit1->isVisible()) {
        SetPrompts(M(373), M(372));
        SetOpenCaption(Named(M(337), OpenUserName));
      } else {
        SetPrompts(M(327), row_ ? M(UserIsOpen ? 372 : 328) : QString());
        if (row_)
          SetOpenCaption(UserIsOpen ? Named(M(337), row_->Name) : Named(M(329), row_->Name));
      }
      Label_Browse->setText(M(321) + QLatin1Char('\n') + M(322));
      if (!row_ || row_->Schema.isEmpty()) Label3->setText(M(744));
      ShowLastSession();
      break;
    case CreateMode:
      if (Edit1->text().isEmpty()) {
        SetPrompts(M(332), M(328));
        SetOpenCaption(M(330));
      } else {
        Edit1Change();
      }
      break;
    case DeleteMode:
      if (AwaitingSupervisorPassword) {
        SetPrompts(M(693), M(343));
        SetOpenCaption(M(344));
      } else {
        SetPrompts(M(345), M(346));
        if (row_) SetOpenCaption(Named(M(347), row_->Name));
        ShowLastSession();
      }
      break;
  }
}

void TForm_UserName::LayOut() {
  const QFontMetrics bold(Label_LastSession->font()), plain(font());
  Label_LastSession->setGeometry(10, 6, kLeftWidth - 20, 18);
  Label_Session->setGeometry(10, 26, kLeftWidth - 20, 18);
  const int prefix = std::max(plain.horizontalAdvance(Label_LastsessionDate->text()),
                              plain.horizontalAdvance(Label_LastSessionScore->text())) + 4;
  Label_LastsessionDate->setGeometry(10, 46, prefix, 18);
  Label_Date->setGeometry(10 + prefix, 46, kLeftWidth - 20 - prefix, 18);
  Label_LastSessionScore->setGeometry(10, 66, prefix, 18);
  Label_Score->setGeometry(10 + prefix, 66, kLeftWidth - 20 - prefix, 18);
  const int boxW = QFontMetrics(CheckBox2->font()).horizontalAdvance(CheckBox2->text()) + 30;
  CheckBox2->setGeometry(0, 3, boxW, 22);
  DateTimePicker1->setGeometry(boxW + 6, 0, 96, 26);
}

// ---------------------------------------------------------------- table and records

void TForm_UserName::ReloadNames() {
  if (module_ != nullptr) names_ = UserNames(module_->Base());
}

void TForm_UserName::CloseVocarUser() {
  if (module_ == nullptr) return;
  module_->UsersLockByCaller = false;
  module_->Table_User.Close();
}

void TForm_UserName::SetPrompts(const QString& first, const QString& second) {
  Label_Prompt1->setText(first);
  Label_Prompt2->setText(second);
}

void TForm_UserName::SetWindowColour(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, colour.isValid() ? colour : QApplication::palette().color(QPalette::Window));
  // The system's light grey for disabled texts vanishes on aqua and lime: a
  // dark grey, still paler than the black of the enabled texts, reads at 4.5:1.
  const QColor disabled(72, 72, 72);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  setPalette(p);
}

void TForm_UserName::SetEditLook(bool password, const QColor& base, const QColor& text) {
  Edit1->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  QPalette p = Edit1->palette();
  p.setColor(QPalette::Base, base.isValid() ? base : QApplication::palette().color(QPalette::Base));
  p.setColor(QPalette::Text, text.isValid() ? text : QApplication::palette().color(QPalette::Text));
  Edit1->setPalette(p);
}

void TForm_UserName::SetEditTextQuietly(const QString& text) {
  settingEdit_ = true;
  Edit1->setText(text);
  settingEdit_ = false;
}

void TForm_UserName::SetChecksQuietly(bool evolution, bool limited, const QTime& time) {
  settingChecks_ = true;
  CheckBox_Evolution->setChecked(evolution);
  CheckBox2->setChecked(limited);
  DateTimePicker1->setTime(time.isValid() ? time : QTime(0, 15));
  settingChecks_ = false;
}

void TForm_UserName::UpdateTimePanel() { DateTimePicker1->setVisible(CheckBox2->isChecked()); }

void TForm_UserName::UpdatePasswordHint() {
  // The supervisor password is never shown to the pupils; the README and the
  // help say what the installation's default is.
  Label_PassWord->clear();
  Label_PassWord->hide();
}

void TForm_UserName::ShowNothing() {
  current_ = -1;
  row_.reset();
  DBText1->clear();
  DBText1->hide();
  Button_Open->hide();
  if (mode_ == OpenMode) Label_Prompt2->clear();
}

void TForm_UserName::ShowCurriculum(bool followEvolution) {
  if (row_ && !row_->Schema.isEmpty()) {
    CheckBox_Evolution->setEnabled(true);
    SetChecksQuietly(row_->Evolution, row_->TimeLimited, row_->TimeLimitation);
    Label3->setText(row_->Schema);
    LoginSchema = row_->Schema;
    Panel5->show();
    if (followEvolution) TimePanel->setVisible(row_->Evolution);
  } else {
    SetChecksQuietly(false, row_ && row_->TimeLimited, row_ ? row_->TimeLimitation : QTime(0, 15));
    CheckBox_Evolution->setEnabled(false);
    Label3->setText(M(744));
    LoginSchema.clear();
    Panel5->hide();
    TimePanel->hide();
  }
  UpdateTimePanel();
}

void TForm_UserName::ShowLastSession() {
  if (!row_) {
    Label_Session->clear();
    Label_Date->clear();
    Label_Score->clear();
    return;
  }
  if (!row_->PassWord.isEmpty()) {
    Label_Session->setText(M(691));
    Label_Date->setText(M(692));
    Label_Score->setText(QStringLiteral("** / 20"));
    return;
  }
  Label_Session->setText(SessionDisplayName(row_->LastSession));
  Label_Date->setText(row_->LastDate.isValid() ? InterfaceLocale().toString(row_->LastDate.date(), QLocale::LongFormat)
                                                : QString());
  Label_Score->setText(row_->LastSession.isEmpty() ? QString() : QString::number(row_->LastScore) + QLatin1String(" / 20"));
}

void TForm_UserName::ShowRecord(int index, ShowKind kind) {
  if (index < 0 || index >= names_.size() || module_ == nullptr) return;
  std::optional<TUserRow> row = ReadUserRow(module_->Base(), names_[index]);
  if (!row) {
    // Gone meanwhile (deleted from another computer): read the list again.
    ReloadNames();
    ShowNothing();
    return;
  }
  current_ = index;
  row_ = std::move(row);
  RecordPosition = index + 1;
  ShowNameInDisplay(DBText1, row_->Name);
  DBText1->show();
  LoginName = row_->Name;
  ShowCurriculum(kind != ShowKind::Search);
  if (mode_ == OpenMode) {
    if (!OpenUserName.isEmpty() && row_->Name == OpenUserName) {
      UserIsOpen = true;
      Label_Prompt2->setText(M(372));
      SetOpenCaption(Named(M(kind == ShowKind::Search ? 373 : 337), row_->Name));
    } else {
      UserIsOpen = false;
      Label_Prompt2->setText(M(328));
      SetOpenCaption(Named(M(329), row_->Name));
    }
    Button1->show();
    Panel1->show();
    if (!row_->Schema.isEmpty()) HelpContext = 17;
  } else if (mode_ == DeleteMode) {
    SetOpenCaption(Named(M(347), row_->Name));
  }
  Button_Open->show();
  ShowLastSession();
}

// ---------------------------------------------------------------- activation and modes

void TForm_UserName::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
  Edit1->setFocus();
}

void TForm_UserName::FormActivate() {
  if (names_.isEmpty()) {
    RadioItems[0]->setEnabled(false);
    SetMode(CreateMode);
    return;
  }
  if (mode_ != OpenMode) return;
  EnterOpenMode();
  if (UserIsOpen) {
    Edit1->hide();
    SetPrompts(M(373), M(372));
    if (current_ >= 0) ShowRecord(current_, ShowKind::Activation);
    SetOpenCaption(Named(M(337), OpenUserName));
  }
}

void TForm_UserName::SetMode(Mode mode) {
  mode_ = mode;
  for (int i = 0; i < 3; ++i) {
    const QSignalBlocker block(RadioItems[i]);
    RadioItems[i]->setChecked(i == mode);
  }
  switch (mode) {
    case OpenMode: EnterOpenMode(); break;
    case CreateMode: EnterCreateMode(); break;
    case DeleteMode: EnterDeleteMode(); break;
  }
  ShowNameLimit();
}

void TForm_UserName::KeepNameLimit() {
  const QString text = Edit1->text();
  const QString before = std::exchange(nameBefore_, text);
  if (AwaitingSupervisorPassword) return;
  QString kept = text;
  if (LetterCount(text) > kLongestUserName) {
    kept = LeftLetters(text, kLongestUserName);
  } else if (qsizetype at = 0; LetterCount(before) >= kLongestUserName && MarksInsertedOnly(before, text, &at) &&
                                 !ComposesIntoOneLetter(text, at)) {
    // A name at its limit takes no more accents than make its letters the
    // accented letters a keyboard gives: an accent typed as its own key
    // after "e" makes "é" (as a dead key would), but a second accent on "é"
    // would pile marks on one letter.
    kept = before;
  }
  if (kept == text) return;
  nameBefore_ = kept;
  const int cursor = Edit1->cursorPosition();
  const QSignalBlocker quiet(Edit1);
  Edit1->setText(kept);
  Edit1->setCursorPosition(std::min<int>(cursor, kept.size()));
}

void TForm_UserName::ShowNameLimit() {
  const bool reached =
      mode_ == CreateMode && !AwaitingSupervisorPassword && LetterCount(Edit1->text()) >= kLongestUserName;
  Label_NameLimit->setVisible(reached);
}

void TForm_UserName::RadioGroup1Click(int index) {
  if (index < 0 || index > 2 || !RadioItems[index]->isEnabled()) return;
  SetMode(static_cast<Mode>(index));
}

void TForm_UserName::LogOut() {
  if (OpenUserName.isEmpty()) return;
  RemoveActiveUser(OpenUserName);
  LoginName.clear();
  LoginCode = 0;
  LoginSchema.clear();
  LoginCycles.clear();
  UserIsOpen = false;
  OpenUserName.clear();
  SendWindowMessage(MainWindow(), MsgLoginDone, 0, handle_);
}

void TForm_UserName::EnterOpenMode() {
  if (names_.isEmpty()) {
    SetMode(CreateMode);
    return;
  }
  mode_ = OpenMode;
  AwaitingSupervisorPassword = false;
  Edit1->show();
  SetEditTextQuietly(QString());
  SetEditLook(false, QColor(), QColor());
  CheckBox1->hide();
  CheckBox1->setChecked(false);
  SetWindowColour(kAqua);
  SetPrompts(M(327), QString());
  Label_Browse->setText(M(321) + QLatin1Char('\n') + M(322));
  Label_Browse->show();
  for (QWidget* w : {static_cast<QWidget*>(DBText1), static_cast<QWidget*>(UpDown1), static_cast<QWidget*>(SessionPanel)}) {
    w->show();
    w->setEnabled(true);
  }
  Button_ChangePassWord->hide();
  HelpContext = 16;
  if (current_ < 0 || current_ >= names_.size()) current_ = 0;
  ShowRecord(current_, ShowKind::Browse);
  Edit1->setFocus();
}

void TForm_UserName::EnterCreateMode() {
  mode_ = CreateMode;
  LogOut();
  AwaitingSupervisorPassword = false;
  CheckBox1->show();
  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button_ChangePassWord),
                     static_cast<QWidget*>(DBText1), static_cast<QWidget*>(UpDown1), static_cast<QWidget*>(Panel1),
                     static_cast<QWidget*>(Label_Browse), static_cast<QWidget*>(Button_Open)})
    w->hide();
  SessionPanel->hide();
  Edit1->show();
  SetEditTextQuietly(QString());
  SetEditLook(false, QColor(), QColor());
  SetWindowColour(QColor());
  SetPrompts(M(332), M(328));
  SetOpenCaption(M(330));
  Edit1->setFocus();
  HelpContext = 18;
}

void TForm_UserName::EnterDeleteMode() {
  mode_ = DeleteMode;
  CheckBox1->hide();
  Button1->hide();
  Panel1->hide();
  LogOut();
  if (SupervisorGranted) {
    EnterSelectionState();
    return;
  }
  AwaitingSupervisorPassword = true;
  Edit1->show();
  SetEditTextQuietly(QString());
  SetEditLook(true, kBlue, Qt::white);
  SetWindowColour(kLime);
  SetPrompts(M(693), M(343));
  SessionPanel->hide();
  row_.reset();
  ShowLastSession();
  SetOpenCaption(M(344));
  Button_Open->show();
  for (QWidget* w : {static_cast<QWidget*>(UpDown1), static_cast<QWidget*>(DBText1), static_cast<QWidget*>(Label_Browse),
                     static_cast<QWidget*>(Button_ChangePassWord)})
    w->hide();
  UpdatePasswordHint();
  HelpContext = 19;
  Edit1->setFocus();
}

void TForm_UserName::EnterSelectionState() {
  AwaitingSupervisorPassword = false;
  SetWindowColour(kLime);
  SetEditTextQuietly(QString());
  SetEditLook(false, kYellow, Qt::black);
  SetPrompts(M(345), M(346));
  DBText1->clear();
  DBText1->show();
  UpDown1->show();
  UpDown1->setEnabled(true);
  Label_Browse->hide();
  SessionPanel->show();
  row_.reset();
  current_ = -1;
  ShowLastSession();
  Button_Open->hide();
  Button_ChangePassWord->show();
  Edit1->setFocus();
}

// ---------------------------------------------------------------- typing and browsing

void TForm_UserName::Edit1Change() {
  if (settingEdit_ || AwaitingSupervisorPassword) return;
  QString text = Edit1->text();
  if (mode_ == CreateMode) {
    int blanks = 0;
    while (blanks < text.size() && text[blanks] == QLatin1Char(' ')) ++blanks;
    if (blanks > 0) {
      text.remove(0, blanks);
      SetEditTextQuietly(text);
    }
    SetOpenCaption(M(330) + text);
    Button_Open->setVisible(!text.isEmpty());
    const bool same = std::any_of(names_.cbegin(), names_.cend(),
                                  [&](const QString& n) { return SameUserName(n, text); });
    if (!text.isEmpty() && same) {
      SetPrompts(M(325), M(326));
      Button_Open->hide();
    } else {
      SetPrompts(M(332), M(331));
    }
    return;
  }
  if (text.isEmpty()) {
    // Nothing named: no record to act on.
    DBText1->hide();
    Button_Open->hide();
    Button1->hide();
    Label_Prompt2->clear();
    return;
  }
  ReloadNames();
  const int found = FindUserForTyping(names_, text);
  if (found < 0) return;
  ShowRecord(found, ShowKind::Search);
  UpDown1->SetPosition(static_cast<int>(names_.size()));
}

void TForm_UserName::UpDown1Click(bool next) {
  TWaitCursor wait;
  ReloadNames();
  if (names_.isEmpty()) return;
  int at = current_;
  if (row_) at = names_.indexOf(row_->Name);
  if (at < 0) {
    at = 0;
  } else if (next) {
    if (at < names_.size() - 1) ++at;
  } else if (at > 0) {
    --at;
  }
  SetEditTextQuietly(QString());
  ShowRecord(at, ShowKind::Browse);
}

// ---------------------------------------------------------------- the action button

void TForm_UserName::Button_OpenClick() {
  // What each mode reads and writes waits for no held base: said at once,
  // the window stays for the next try.
  if (module_ && module_->BaseHeldNow()) {
    ShowMessage(BaseHeldText(M(169)));
    return;
  }
  switch (mode_) {
    case OpenMode: OpenModeButton(); break;
    case CreateMode: CreateModeButton(); break;
    case DeleteMode: DeleteModeButton(); break;
  }
}

void TForm_UserName::OpenModeButton() {
  std::optional<TWaitCursor> wait(std::in_place);
  if (!IsBaseAvailable()) {
    ShowMessage(M(1207));
    return;
  }
  if (!row_) return;
  QString computer;
  if (!UserIsOpen && FindActiveUser(row_->Name, computer)) {
    ShowMessage(AlreadyOpenText(computer));
    return;
  }
  if (UserIsOpen) {
    // Closing the logged-in record: its active-users line goes whatever the caption says.
    bool refused = false;
    RemoveActiveUser(row_->Name, &refused);
    if (refused) {
      wait.reset();
      ShowMessage(ActiveUserNotRemovedText(row_->Name));
    }
    LoginName.clear();
    LoginCode = 0;
    LoginSchema.clear();
    LoginCycles.clear();
  } else {
    if (!row_->PassWord.isEmpty()) {
      wait.reset();
      if (!AskUserPassword(row_->PassWord)) return;
    }
    // The pupil's line goes in before the login is done: a reservation by
    // the administration since the check above refuses it.
    bool reserved = false;
    if (!AddActiveUser(row_->Name, &reserved)) {
      if (reserved) {
        wait.reset();
        ShowMessage(M(1207));
        return;
      }
      // Logged in all the same, unlisted: said, with the file and why.
      wait.reset();
      ShowMessage(ActiveUserNotListedText());
    }
    LoginName = row_->Name;
    LoginCode = row_->Code;
    LoginCycles = row_->CurrentCycle;
    LoginSchema = row_->Schema;
  }
  // Another record opened over the logged-in one: the earlier pupil leaves
  // the active users, or that record would stay barred on every other computer.
  if (!UserIsOpen && !OpenUserName.isEmpty() && OpenUserName != LoginName) RemoveActiveUser(OpenUserName);
  hide();
  SendWindowMessage(MainWindow(), MsgLoginDone, 0, handle_);
  CloseVocarUser();
  if (!LoginName.isEmpty()) OpenUserName = LoginName;
  close();
}

void TForm_UserName::CreateModeButton() {
  if (!IsBaseAvailable()) {
    ShowMessage(M(1207));
    return;
  }
  const QString name = Edit1->text().trimmed();
  if (name.isEmpty()) return;
  if (HasForbiddenNamePart(name)) {
    ShowMessage(M(840) + QLatin1String(kActiveUserSeparator) + M(841));
    return;
  }
  QString password;
  if (CheckBox1->isChecked()) {
    const std::optional<QString> chosen = AskNewPassword();
    // Quitting the password dialog creates nothing: the pupil asked for protection.
    if (!chosen) return;
    password = *chosen;
  }
  if (module_ == nullptr) return;
  TCreateUserResult result;
  {
    TWaitCursor wait;
    result = CreateUser(*module_, name, password);
  }
  if (result == TCreateUserResult::Duplicate) {
    ShowMessage(M(323) + M(324));
    return;
  }
  if (result != TCreateUserResult::Created) return;
  ReloadNames();
  module_->Table_User.Open();
  UpDown1->SetMax(2 * static_cast<int>(names_.size()));
  UpDown1->setEnabled(true);
  RadioItems[0]->setEnabled(true);
  current_ = names_.indexOf(name);
  SetMode(OpenMode);
}

void TForm_UserName::DeleteModeButton() {
  if (AwaitingSupervisorPassword) {
    AwaitingSupervisorPassword = false;
    const QString typed = Edit1->text();
    SetEditTextQuietly(QString());
    if (!CheckSupervisorPassword(typed)) {
      MessageDlg(M(348), DialogType::Warning, DialogButton::OK);
      EnterDeleteMode();
      return;
    }
    SupervisorGranted = true;
    EnterSelectionState();
    if (AskNewSupervisorPasswordWhileDefault(this, handle_)) PasswordChangeOpen = true;
    return;
  }
  if (!row_) return;
  const QString name = row_->Name;
  QString computer;
  if (FindActiveUser(name, computer)) {
    ShowMessage(AlreadyOpenText(computer));
    return;
  }
  if (MessageDlg(M(355) + name + QLatin1String("  \r") + M(356), DialogType::Confirmation,
                 DialogButton::Yes | DialogButton::Abort) != mrYes) {
    SetMode(OpenMode);
    return;
  }
  if (module_ == nullptr) return;
  {
    TWaitCursor wait;
    DeleteUser(*module_, name);
  }
  ReloadNames();
  UpDown1->SetMax(2 * static_cast<int>(names_.size()));
  LoginName.clear();
  LoginCode = 0;
  row_.reset();
  current_ = -1;
  if (names_.isEmpty()) RadioItems[0]->setEnabled(false);
  SetMode(OpenMode);
}

// ---------------------------------------------------------------- own password and curriculum panel

bool TForm_UserName::WriteShownUser(const QVariantMap& values) {
  if (!row_ || module_ == nullptr) return false;
  const bool ok = WriteUserFields(*module_, row_->Name, row_->Code, values);
  if (!ok) Beep();
  ReopenOnShown();
  return ok;
}

void TForm_UserName::ReopenOnShown() {
  if (module_ == nullptr) return;
  module_->Table_User.Open();
  ReloadNames();
  if (!row_) return;
  const int at = names_.indexOf(row_->Name);
  if (at < 0) {
    ShowNothing();
    return;
  }
  current_ = at;
  if (std::optional<TUserRow> fresh = ReadUserRow(module_->Base(), row_->Name)) row_ = std::move(fresh);
}

void TForm_UserName::Button1Click() {
  if (!row_) return;
  // A new password always needs the old one, even where the settings were unlocked.
  if (!row_->PassWord.isEmpty() && !AskUserPassword(row_->PassWord)) return;
  const std::optional<QString> chosen = AskNewPassword();
  // Quitting keeps the old password; a confirmed empty entry removes it.
  if (!chosen) return;
  const QString stored = HashPassword(*chosen);
  // A password that could not be hashed must not end up as "no password".
  if (!chosen->isEmpty() && stored.isEmpty()) {
    Beep();
    return;
  }
  WriteShownUser({{QStringLiteral("PassWord"), stored}});
  ShowLastSession();
}

bool TForm_UserName::MayChangeShownRecord() {
  if (!row_) return false;
  if (row_->PassWord.isEmpty() || passwordGivenFor_ == row_->Name) return true;
  if (!AskUserPassword(row_->PassWord)) return false;
  // Asked once per record while the window is open: the time picker changes
  // at every step of its arrows.
  passwordGivenFor_ = row_->Name;
  return true;
}

void TForm_UserName::RestoreShownChecks() {
  if (!row_) return;
  SetChecksQuietly(row_->Evolution && !row_->Schema.isEmpty(), row_->TimeLimited, row_->TimeLimitation);
  TimePanel->setVisible(CheckBox_Evolution->isChecked());
  UpdateTimePanel();
}

void TForm_UserName::CheckBox_EvolutionClick() {
  if (settingChecks_) return;
  if (!MayChangeShownRecord()) {
    RestoreShownChecks();
    return;
  }
  WriteShownUser({{QStringLiteral("Evolution"), CheckBox_Evolution->isChecked()}});
  TimePanel->setVisible(CheckBox_Evolution->isChecked());
}

void TForm_UserName::CheckBox2Click() {
  if (settingChecks_) return;
  if (!MayChangeShownRecord()) {
    RestoreShownChecks();
    return;
  }
  WriteShownUser({{QStringLiteral("TimeLimited"), CheckBox2->isChecked()}});
  UpdateTimePanel();
}

void TForm_UserName::DateTimePicker1Change() {
  if (settingChecks_) return;
  if (!MayChangeShownRecord()) {
    RestoreShownChecks();
    return;
  }
  WriteShownUser({{QStringLiteral("TimeLimitation"), TimeText(DateTimePicker1->time())}});
}

void TForm_UserName::Label3Click() {
  if (OpenCurriculumChooserHook && row_) OpenCurriculumChooserHook(*this);
}

void TForm_UserName::CurriculumChanged() {
  ReopenOnShown();
  ShowCurriculum(true);
}

void TForm_UserName::Panel5Click() {
  if (!OpenProgressWindowHook || LoginSchema.isEmpty()) return;
  if (OpenProgressWindowHook(*this) == 12) close();
}

// ---------------------------------------------------------------- supervisor password, menu

void TForm_UserName::Button_ChangePassWordClick() { OpenSupervisorPasswordChange(); }

void TForm_UserName::OpenSupervisorPasswordChange() {
  PasswordChangeOpen = true;
  new TForm_PassWordChange(this, 0, handle_);
}

void TForm_UserName::PassWordClick() {
  if (supervisorPrompt_) {
    supervisorPrompt_->close();
    delete supervisorPrompt_.data();
  }
  supervisorPrompt_ = TForm_PassWord::CreateWithCaption(this, M(398));
  supervisorPrompt_->AnswerWindow = handle_;
  supervisorPrompt_->show();
}

void TForm_UserName::ExplorerClick() {
  if (StartExplorerHook) {
    StartExplorerHook();
    return;
  }
  // One explorer at a time: a running one is left alone. Its handle is the
  // main window's, which ends it when the program comes back to the front.
  if (ExplorerProcess && ExplorerProcess->state() != QProcess::NotRunning) return;
  StartChildProgram(ExplorerProcess, QStringLiteral("VocarExplorer.exe"));
}

void TForm_UserName::QuitClick() { close(); }

MsgResult TForm_UserName::HandleMessage(uint32_t msg, WParam, LParam lParam) {
  if (msg == MsgPasswordAccepted) {
    OpenSupervisorPasswordChange();
  } else if (msg == MsgPasswordChangeClosed && lParam == 15) {
    PasswordChangeOpen = false;
    if (closing_) {
      deleteLater();
    } else {
      UpdatePasswordHint();
    }
  }
  return 0;
}

// ---------------------------------------------------------------- keys, menu, closing

void TForm_UserName::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    OpenHelpPage(CurrentHelpFileName(), HelpContext);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TForm_UserName::contextMenuEvent(QContextMenuEvent* e) { PopupMenu1->popup(e->globalPos()); }

void TForm_UserName::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The main window's language switch reaches every open window this way.
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_UserName::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  closing_ = true;
  {
    TWaitCursor wait;
    if (supervisorPrompt_) supervisorPrompt_->hide();
    CloseVocarUser();
    if (module_ != nullptr && DataModule1 == module_) {
      delete module_;
      DataModule1 = nullptr;
    }
    module_ = nullptr;
  }
  PostWindowMessage(MainWindow(), MsgChildClosed, 25, 0);
  // While the supervisor dialog is open the window is only hidden; its close frees it.
  setAttribute(Qt::WA_DeleteOnClose, !PasswordChangeOpen);
  e->accept();
}

}  // namespace vocaris
