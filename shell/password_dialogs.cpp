/*
 * Provides two password boxes: one asks for a new password twice, the other checks a typed one.
 * The change box either stores the supervisor password itself or, run modally, hands the entry
 * back to AskNewPassword. The prompt either compares with ExpectedPassword and returns a modal
 * result, or checks the supervisor password and reports success by window message. After such a
 * success, a supervisor password that is still the default leads straight into the change box. In
 * both classes closing_ keeps focus changes and nested calls from closing a window twice.
 */
#include "shell/password_dialogs.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "dbstructure/passwords.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/window_messages.h"
#include "shell/login_rules.h"

namespace vocaris {

// Shared by all prompts but read in mode 5 alone; AskUserPassword fills it just before the prompt
// runs and empties it afterwards.
QString TForm_PassWord::ExpectedPassword;

namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QFont DialogFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  return f;
}

// Uses the current width and height, so it must run after Relabel has fixed the size.
void Centre(QWidget* w) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    w->move((s.width() - w->width()) / 2, (s.height() - w->height()) / 2);
  }
}

// Buttons wide enough for their caption in either language.
int ButtonWidth(const QPushButton* b, int minimum) {
  // The 24 pixels leave room around the text: a 70-pixel caption with a minimum of 90 gives a
  // button of 94.
  return std::max(minimum, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24);
}

// A warning box over a prompt or the login window: the dialog seam keeps it
// above every always-on-top window, and the window stays where it is.
void WarnAbove(QWidget* /*window*/, const QString& text) { MessageDlg(text, DialogType::Warning, DialogButton::OK); }

// The text is message n in one of the two languages.
bool IsMessage(const QString& text, uint32_t n) { return text == FrenchMessageText(n) || text == EnglishMessageText(n); }

}  // namespace

// ---------------------------------------------------------------- TForm_PassWordChange

TForm_PassWordChange::TForm_PassWordChange(QWidget* owner, int mode, WindowHandle ownerWindow)
    : QDialog(owner, kDialogFlags), Tag(mode), owner_(ownerWindow) {
  handle_ = RegisterWindow(this);
  setFont(DialogFont());
  // The product and the box's purpose, in the interface's language.
  setWindowTitle(QStringLiteral("Vocaris - ") + GetMessageText(402));
  Label1 = new QLabel(this);
  Edit1 = new QLineEdit(this);
  Edit1->setMaxLength(10);
  // Typed twice, so it need not be shown.
  Edit1->setEchoMode(QLineEdit::Password);
  Button_Ok = new QPushButton(this);
  Button_Abort = new QPushButton(this);
  // Enter in the edit already arrives through returnPressed. An auto-default button would be
  // pressed by the same key as well, and one Enter could run both steps.
  for (QPushButton* b : {Button_Ok, Button_Abort}) b->setAutoDefault(false);
  connect(Button_Ok, &QPushButton::clicked, this, [this] { Button_OkClick(); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { Button_AbortClick(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button_OkClick(); });
  FirstStep();
  Centre(this);
  // In supervisor mode the box shows itself, runs modeless and deletes itself on closing. The
  // other mode lives on the stack of AskNewPassword, so it must not get WA_DeleteOnClose.
  if (SupervisorMode()) {
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    Edit1->setFocus();
  }
}

TForm_PassWordChange::~TForm_PassWordChange() { UnregisterWindow(handle_); }

// Sets the texts for the current step and lays the box out again. The buttons are placed from the
// right edge, Button_Abort outermost.
void TForm_PassWordChange::Relabel() {
  Label1->setText(GetMessageText(confirming_ ? 352 : 349));
  Button_Ok->setText(GetMessageText(confirming_ ? 354 : 350));
  Button_Abort->setText(GetMessageText(263));
  const int okW = ButtonWidth(Button_Ok, 90), abortW = ButtonWidth(Button_Abort, 90);
  const int labelW = QFontMetrics(font()).horizontalAdvance(GetMessageText(349));
  const int labelW2 = QFontMetrics(font()).horizontalAdvance(GetMessageText(352));
  // Both steps' label texts are measured, so moving on does not cut off the longer one. Labels of
  // 200 and 250 pixels with two 90-pixel buttons give the largest of 260, 232, 282 and 220, so the
  // box is 282 wide.
  const int w = std::max({260, labelW + 32, labelW2 + 32, okW + abortW + 40});
  Label1->setGeometry(16, 14, w - 32, 20);
  Edit1->setGeometry(16, 40, w - 32, 26);
  Button_Ok->setGeometry(w - 16 - abortW - 8 - okW, 80, okW, 28);
  Button_Abort->setGeometry(w - 16 - abortW, 80, abortW, 28);
  setFixedSize(w, 122);
}

// Used at the start and again after a mismatch, so the user then types both entries anew.
void TForm_PassWordChange::FirstStep() {
  confirming_ = false;
  first_.clear();
  Edit1->clear();
  Relabel();
  Edit1->setFocus();
}

// Handles both steps: the first call remembers the entry and asks again, the second compares.
// Spaces at either end are dropped both times, so "abc " and "abc" match. An empty entry is
// refused in supervisor mode only.
void TForm_PassWordChange::Button_OkClick() {
  if (closing_) return;
  const QString entry = Edit1->text().trimmed();
  if (!confirming_) {
    if (SupervisorMode() && entry.isEmpty()) {
      closing_ = true;  // the box takes the focus: no closing for that
      MessageDlg(GetMessageText(351), DialogType::Warning, DialogButton::OK);
      closing_ = false;
      Edit1->setFocus();
      return;
    }
    first_ = entry;
    confirming_ = true;
    Edit1->clear();
    Relabel();
    Edit1->setFocus();
    return;
  }
  if (entry != first_) {
    // As above, the warning takes the focus, and event() would otherwise close the supervisor box.
    closing_ = true;
    MessageDlg(GetMessageText(353), DialogType::Warning, DialogButton::OK);
    closing_ = false;
    FirstStep();
    return;
  }
  Finish();
}

namespace {

// Neither this account nor the computer's administrator wrote it: refused,
// or nothing could ask for the administrator's password at all.
void SayNotStored(int status) {
  // Status 0 means the system route did store the password, so there is nothing to report.
  if (status == 0) return;
  MessageDlg(ElevationCouldNotAsk(status) ? LoginText(TLoginText::SupervisorPasswordNoAgent) : GetMessageText(98),
             DialogType::Warning, DialogButton::OK);
}

}  // namespace

// In own-password mode this merely accepts, and AskNewPassword reads the entry. In supervisor mode
// it first tries to write directly, then through the system, and closes whatever the outcome.
void TForm_PassWordChange::Finish() {
  if (!SupervisorMode()) {
    accept();
    return;
  }
  // Stays set to the end, since the message boxes below take the focus and the window closes
  // anyway.
  closing_ = true;
  if (first_ == QLatin1String(kBlankPasswordEntry)) {
    // The marker switches the protection off: only on an explicit yes.
    if (MessageDlg(LoginText(TLoginText::ConfirmNoSupervisorPassword), DialogType::Confirmation, DialogButton::Yes | DialogButton::No) ==
        mrYes) {
      // The system route runs only if clearing directly fails, and it is given the marker as it
      // stands. Answering no leaves the stored password unchanged.
      if (!ClearSupervisorPassword()) SayNotStored(StoreSupervisorPasswordThroughSystem(QLatin1String(kBlankPasswordEntry)));
    }
  } else if (StoreSupervisorPassword(first_)) {
    // The new password takes effect now: the supervisor is told so.
    MessageDlg(LoginText(TLoginText::SupervisorPasswordChanged), DialogType::Information, DialogButton::OK);
  } else {
    // Here the system route gets the value made by SupervisorPasswordValueOf, not the typed text.
    const int status = StoreSupervisorPasswordThroughSystem(SupervisorPasswordValueOf(first_));
    if (status == 0)
      MessageDlg(LoginText(TLoginText::SupervisorPasswordChanged), DialogType::Information, DialogButton::OK);
    else
      SayNotStored(status);
  }
  first_.clear();
  close();
}

// Forgets the first entry on both paths. reject() ends the modal run without acceptance; the
// supervisor box uses close(), so that closeEvent informs the owner.
void TForm_PassWordChange::Button_AbortClick() {
  first_.clear();
  if (SupervisorMode()) {
    closing_ = true;
    close();
  } else {
    reject();
  }
}

void TForm_PassWordChange::keyPressEvent(QKeyEvent* e) {
  // Escape takes the same path as the button, so first_ is cleared and a supervisor box goes
  // through close().
  if (e->key() == Qt::Key_Escape) {
    Button_AbortClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TForm_PassWordChange::event(QEvent* e) {
  // The supervisor dialog goes away when it loses the focus.
  if (e->type() == QEvent::LanguageChange) Relabel();
  if (e->type() == QEvent::WindowDeactivate && SupervisorMode() && !closing_ && isVisible()) {
    // Set before the close is queued, so a second deactivation queues no other and Button_OkClick
    // ignores a late Enter.
    closing_ = true;
    // Closing waits for the event loop, so the window does not close while still handling its own
    // deactivation. With this as the context, the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, this, [this] { close(); });
  }
  return QDialog::event(e);
}

void TForm_PassWordChange::closeEvent(QCloseEvent* e) {
  if (SupervisorMode() && owner_ != 0) {
    const WindowHandle owner = owner_;
    // Cleared before sending, so a further close event does not inform the owner twice. The
    // message is the same whether a password was stored or not.
    owner_ = 0;
    SendWindowMessage(owner, MsgPasswordChangeClosed, 0, 15);
  }
  QDialog::closeEvent(e);
}

// Returns true once the change box is open, without waiting for a new password. The object made
// with new is not kept, because in supervisor mode it deletes itself on closing.
bool AskNewSupervisorPasswordWhileDefault(QWidget* owner, WindowHandle ownerWindow) {
  if (!SupervisorPasswordIsDefault()) return false;
  MessageDlg(DefaultPasswordWarning(), DialogType::Warning, DialogButton::OK);
  new TForm_PassWordChange(owner, 0, ownerWindow);
  return true;
}

// Cancelling gives nullopt, which differs from an empty string: in this mode an empty entry can be
// confirmed.
std::optional<QString> AskNewPassword() {
  TForm_PassWordChange dialog(nullptr, kOwnPasswordMode);
  if (ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.Entry();
}

// ---------------------------------------------------------------- TForm_PassWord

TForm_PassWord::TForm_PassWord(QWidget* owner) : QDialog(owner, kDialogFlags) {
  handle_ = RegisterWindow(this);
  setFont(DialogFont());
  Label_Enter = new QLabel(this);
  Edit1 = new QLineEdit(this);
  Edit1->setEchoMode(QLineEdit::Password);
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button3 = new QPushButton(this);
  for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
  Relabel();
  Centre(this);
}

TForm_PassWord::~TForm_PassWord() { UnregisterWindow(handle_); }

// Messages 394 and 398 are recognised in both languages, and Relabel translates them later. Any
// other caption leaves captionMessage_ at 0 and stays as given.
TForm_PassWord* TForm_PassWord::CreateWithCaption(QWidget* owner, const QString& caption) {
  auto* prompt = new TForm_PassWord(owner);
  prompt->Button1->setText(caption);
  // A caption that is one of the window's own messages follows the language.
  prompt->captionMessage_ = 0;
  for (uint32_t n : {394u, 398u})
    if (caption == FrenchMessageText(n) || caption == EnglishMessageText(n)) prompt->captionMessage_ = n;
  // The constructor laid the window out before Button1 had its caption, so the widths have to be
  // worked out again.
  prompt->Relabel();
  return prompt;
}

// Modes 2 to 5 take message 398 as the button's caption. Mode 5 compares with ExpectedPassword;
// the others check the supervisor password.
TForm_PassWord* TForm_PassWord::CreateWithMode(QWidget* owner, int promptMode) {
  auto* prompt = new TForm_PassWord(owner);
  prompt->PromptMode = promptMode;
  if (promptMode >= 2 && promptMode <= 5) {
    prompt->Button1->setText(GetMessageText(398));
    prompt->captionMessage_ = 398;
  }
  prompt->Relabel();
  return prompt;
}

void TForm_PassWord::Relabel() {
  setWindowTitle(GetMessageText(402));
  // A prompt text set by the creator stays as it was given.
  if (Label_Enter->text().isEmpty() || Label_Enter->text() == ownPrompt_) {
    ownPrompt_ = GetMessageText(342);
    Label_Enter->setText(ownPrompt_);
  }
  Button3->setText(GetMessageText(395));
  Button2->setText(GetMessageText(396));
  if (captionMessage_ != 0 && (Button1->text().isEmpty() || IsMessage(Button1->text(), captionMessage_)))
    Button1->setText(GetMessageText(captionMessage_));
  const int w1 = ButtonWidth(Button1, 90), w2 = ButtonWidth(Button2, 80), w3 = ButtonWidth(Button3, 90);
  const int labelW = QFontMetrics(font()).horizontalAdvance(Label_Enter->text());
  // The 48 pixels beside the buttons are two gaps of 8 and two margins of 16. Widths of 90, 80 and
  // 90 give 308, which puts Button1 at 16, Button3 at 114 and Button2 at 212.
  const int w = std::max({300, labelW + 32, w1 + w2 + w3 + 16 + 32});
  Label_Enter->setGeometry(16, 14, w - 32, 20);
  Edit1->setGeometry(16, 40, w - 32, 26);
  Button1->setGeometry(16, 80, w1, 28);
  Button3->setGeometry(w - 16 - w2 - 8 - w3, 80, w3, 28);
  Button2->setGeometry(w - 16 - w2, 80, w2, 28);
  setFixedSize(w, 122);
}

// The namespace prefix is needed: without it the method would call itself without end.
bool TForm_PassWord::CheckSupervisorPassword(const QString& typed) { return vocaris::CheckSupervisorPassword(typed); }

void TForm_PassWord::showEvent(QShowEvent* e) {
  // Reset here, so a prompt that was closed and is shown again can close once more.
  closing_ = false;
  QDialog::showEvent(e);
  Edit1->setFocus();
}

void TForm_PassWord::closeEvent(QCloseEvent* e) {
  closing_ = true;
  QDialog::closeEvent(e);
}

void TForm_PassWord::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// Leaves the prompt open with an empty, focused edit for another try.
void TForm_PassWord::Refused() {
  WarnAbove(this, GetMessageText(348));
  Edit1->clear();
  Edit1->setFocus();
}

// Mode 5 ends through accept(), which AskUserPassword waits for. Other modes send the answer to
// AnswerWindow, close the prompt and then offer to replace a default supervisor password.
void TForm_PassWord::Button1Click() {
  const QString typed = Edit1->text();
  if (PromptMode == 5) {
    if (CheckPassword(typed, ExpectedPassword)) {
      Edit1->clear();
      accept();
    } else {
      Refused();
    }
    return;
  }
  if (!CheckSupervisorPassword(typed)) {
    Refused();
    return;
  }
  Edit1->clear();
  // A button showing message 394 answers 0. Otherwise the answer is the mode, but at least 1: mode
  // 3 gives 3 and mode 0 gives 1, so it cannot be mistaken for the first case.
  const WParam w = IsMessage(Button1->text(), 394) ? 0 : static_cast<WParam>(std::max(PromptMode, 1));
  SendWindowMessage(AnswerWindow, MsgPasswordAccepted, w, handle_);
  // Read before closing, since it is needed as the parent of the change box afterwards.
  QWidget* owner = parentWidget();
  // The receiver may already have closed the prompt while handling the message; closing_ shows
  // that.
  if (!closing_) close();
  // The 0 means that no window is told when the change box closes.
  AskNewSupervisorPasswordWhileDefault(owner, 0);
}

void TForm_PassWord::Button2Click() {
  Edit1->clear();
  // The modal run of mode 5 needs a rejected result; the other modes just close.
  if (PromptMode == 5)
    reject();
  else
    close();
}

void TForm_PassWord::Button3Click() {
  Edit1->clear();
  Edit1->setFocus();
}

// Runs a mode 5 prompt to its end and deletes it on return. The expected password must be set
// before the prompt runs, because Button1Click compares with it, and it is cleared after either
// outcome.
bool AskUserPassword(const QString& expected) {
  std::unique_ptr<TForm_PassWord> prompt(TForm_PassWord::CreateWithMode(nullptr, 5));
  TForm_PassWord::ExpectedPassword = expected;
  const bool ok = ExecDialog(*prompt) == QDialog::Accepted;
  TForm_PassWord::ExpectedPassword.clear();
  return ok;
}

}  // namespace vocaris
