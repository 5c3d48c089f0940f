#pragma once
// The administrator's password: asked when the program starts, defined when
// there is none, changed when the current one is known. It is kept in the
// machine settings (`AdminPassW`) as a salted hash, never in the clear; a
// missing value means that no password is defined yet.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vocaris {

enum TAdminPasswordCheck { kAdminPasswordWrong = 0, kAdminPasswordMissing = 2, kAdminPasswordRight = 5 };

// The scrambling of older installations (each character shifted by its
// position), still recognised in a stored value until it is replaced.
QString ScrambleAdminPassword(const QString& text);
int CheckAdminPassword(const QString& text);
// False when the text is empty or the value could not be written.
bool StoreAdminPassword(const QString& text);

class TForm_Pass : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Pass(QWidget* parent = nullptr);

  enum State { kAsking = 0, kNewPassword = 5, kConfirming = 10, kPasswordSet = 12 };
  int PassState() const { return state_; }

  void RelabelPasswordWindow();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* HelpButton = nullptr;
  QComboBox* ComboBox2 = nullptr;

private:
  void Button1Click();
  void Button4Click();
  int CheckTypedPassword();
  void EnterNewPasswordMode();
  void ConfirmPasswordMode();
  void PasswordSetMode();

  int state_ = kAsking;
  bool known_ = false;
  QString first_;
};

// Shows the window modally; true when it closed to open the program.
bool AskAdminPassword();

}  // namespace vocaris
