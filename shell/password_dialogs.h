#pragma once
// The two small password windows: TForm_PassWordChange takes a new password
// typed twice (a pupil's own, handed back to the caller, or the supervisor's,
// stored hashed in the machine settings), and TForm_PassWord asks for a
// password and checks it (a pupil's own against its stored hash, or the
// supervisor's, announced to the asking window with MsgPasswordAccepted).
// Typed passwords are never shown.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "platform/messages.h"

namespace vocaris {

constexpr int kOwnPasswordMode = 12;

// The supervisor password was just accepted: while it still is the
// installation's default the supervisor is told so and the change dialog
// opens (its close announced to `ownerWindow`). True when it opened.
bool AskNewSupervisorPasswordWhileDefault(QWidget* owner, WindowHandle ownerWindow);

class TForm_PassWordChange : public QDialog, public TMessageReceiver {
public:
  // `mode` 12: a pupil's own password (run modally by AskNewPassword); any
  // other value: the supervisor password, shown modeless at once, announcing
  // its close to `ownerWindow` with MsgPasswordChangeClosed.
  TForm_PassWordChange(QWidget* owner, int mode, WindowHandle ownerWindow = 0);
  ~TForm_PassWordChange() override;

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  void Relabel();

  // The confirmed entry (mode 12).
  QString Entry() const { return first_; }
  bool Confirming() const { return confirming_; }
  int Tag = 0;

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton *Button_Ok, *Button_Abort;

  void Button_OkClick();
  void Button_AbortClick();

protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FirstStep();
  void Finish();
  bool SupervisorMode() const { return Tag != kOwnPasswordMode; }

  WindowHandle handle_ = 0;
  WindowHandle owner_ = 0;
  bool confirming_ = false;
  bool closing_ = false;
  QString first_;
};

class TForm_PassWord : public QDialog, public TMessageReceiver {
public:
  // Prompt mode 0 (supervisor password), Button1 with its default caption:
  // the accepted message carries WParam 0.
  explicit TForm_PassWord(QWidget* owner);
  ~TForm_PassWord() override;
  static TForm_PassWord* CreateWithCaption(QWidget* owner, const QString& caption);
  static TForm_PassWord* CreateWithMode(QWidget* owner, int promptMode);

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  void Relabel();

  // The supervisor rule: letter case ignored; see CheckSupervisorPassword.
  static bool CheckSupervisorPassword(const QString& typed);

  int PromptMode = 0;
  WindowHandle AnswerWindow = 0;
  // Mode 5: the stored form (hash) of the password expected.
  static QString ExpectedPassword;

  QLabel* Label_Enter;
  QLineEdit* Edit1;
  QPushButton *Button1, *Button2, *Button3;

  void Button1Click();
  void Button2Click();
  void Button3Click();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void Refused();
  WindowHandle handle_ = 0;
  bool closing_ = false;
  // The message Button1 bears (0: a caption the creator gave as plain text),
  // and the prompt text the window set itself; both follow the language
  // unless the creator replaced them.
  uint32_t captionMessage_ = 394;
  QString ownPrompt_;
};

// A new password for the pupil, typed twice: the text (empty when the pupil
// confirmed an empty entry, meaning no password), or nothing when the pupil
// quit, in which case the old password stays.
std::optional<QString> AskNewPassword();
// Asks for the pupil's password; true when the typed text matches the stored
// form `expected` exactly, false when the pupil quit.
bool AskUserPassword(const QString& expected);

}  // namespace vocaris
