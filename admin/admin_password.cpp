/*
 * Guards the opening of the administration program with a password kept under the suite's
 * machine-wide registry key. The window is a small state machine: it asks for the password, or
 * takes a new one typed twice, and closes with the accepting code only from the asking or the
 * password-set state. Checking and storing are free functions that the window calls; they share
 * one registry value, which holds either a hash or an older scrambled form. The typed password
 * stays in first_ only between the two entries of a new one.
 */
#include "admin/admin_password.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_help.h"
#include "admin/admin_messages.h"
#include "dbstructure/passwords.h"
#include "foundation/language.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

const QString kAdminPasswordValue = QStringLiteral("AdminPassW");

void PassFieldColour(QLineEdit* edit, bool yellow) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, yellow ? QColor(Qt::yellow) : QColor(Qt::white));
  edit->setPalette(palette);
}

}  // namespace

// Shifts each character's low byte by its position counted from 1, down at odd positions and up at
// even ones: codes 97, 98, 99 become 96, 100, 96. Needed only to recognise values stored in the
// older form.
QString ScrambleAdminPassword(const QString& text) {
  QString out = text;
  for (int i = 0; i < out.size(); ++i) {
    const int position = i + 1;
    const int shifted = (out[i].unicode() & 0xFF) + ((position % 2 == 1) ? -position : position);
    // The remainder of a negative number is negative in C++, hence the added 256: code 1 at
    // position 3 gives -2, stored as 254.
    out[i] = QChar(char16_t((shifted % 256 + 256) % 256));
  }
  return out;
}

// A key that cannot be opened and an absent or empty value both count as missing, which sends the
// window to the definition of a password; wrong is answered only when something is stored.
int CheckAdminPassword(const QString& text) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return kAdminPasswordMissing;
  const QString stored = reg.ReadString(kAdminPasswordValue).value_or(QString());
  if (stored.isEmpty()) return kAdminPasswordMissing;  // never an empty password
  if (text.isEmpty()) return kAdminPasswordWrong;
  if (IsPasswordHash(stored)) return CheckPassword(text, stored) ? kAdminPasswordRight : kAdminPasswordWrong;
  // A value of an older installation: recognised once, then kept hashed.
  if (ScrambleAdminPassword(text) != stored) return kAdminPasswordWrong;
  // The result is not looked at: the password was right whether or not the conversion could be
  // written, and while the old form stays, the next right entry tries again.
  StoreAdminPassword(text);
  return kAdminPasswordRight;
}

bool StoreAdminPassword(const QString& text) {
  if (text.isEmpty()) return false;
  const QString hash = HashPassword(text);
  // Anything not recognised as a hash would later be compared as the older scrambled form, so it
  // is never written.
  if (!IsPasswordHash(hash)) return false;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(SuiteMachineKey(), true) || !reg.WriteString(kAdminPasswordValue, hash)) return false;
  reg.CloseKey();
  // The key is closed, reopened and read back, so true means that the stored value is this very
  // hash and not just that the write was accepted.
  return reg.OpenKeyReadOnly(SuiteMachineKey()) && reg.ReadString(kAdminPasswordValue).value_or(QString()) == hash;
}

TForm_Pass::TForm_Pass(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_Pass"));
  setWindowTitle(AdminText("Mot de passe de l'administrateur", "Administrator password"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Label1->setMinimumWidth(380);
  layout->addWidget(Label1);
  Label2 = new QLabel(this);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  layout->addWidget(Label2);
  auto* entry = new QHBoxLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setEchoMode(QLineEdit::Password);
  entry->addWidget(Edit1, 1);
  Button2 = new QPushButton(this);
  entry->addWidget(Button2);
  layout->addLayout(entry);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(this);
  Button1->setDefault(true);
  Button3 = new QPushButton(this);
  buttons->addWidget(Button1);
  buttons->addWidget(Button3);
  buttons->addStretch(1);
  HelpButton = AddAdminHelpButton(this, buttons);
  layout->addLayout(buttons);
  auto* change = new QHBoxLayout;
  Label3 = new QLabel(this);
  Button4 = new QPushButton(this);
  ComboBox2 = new QComboBox(this);
  ComboBox2->addItems({QStringLiteral("Français"), QStringLiteral("English")});
  change->addWidget(Label3);
  change->addWidget(Button4);
  change->addStretch(1);
  change->addWidget(ComboBox2);
  layout->addLayout(change);

  // Set before the signal is connected, so that showing the current language does not run the
  // change handler.
  ComboBox2->setCurrentIndex(AdminLanguageSetting == 1 ? 1 : 0);
  RelabelPasswordWindow();
  connect(Button1, &QPushButton::clicked, this, &TForm_Pass::Button1Click);
  connect(Button2, &QPushButton::clicked, this, [this] {
    Edit1->clear();
    if (Edit1->isVisible()) Edit1->setFocus();
  });
  connect(Button3, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Button4, &QPushButton::clicked, this, &TForm_Pass::Button4Click);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index == AdminLanguageSetting) return;
    AdminLanguageSetting = index == 1 ? 1 : 0;
    UseToolkitTranslation(AdminLanguageSetting);  // the boxes' own buttons too
    RelabelPasswordWindow();
  });
}

// Rebuilds the texts from state_, so changing language halfway keeps the step and what was typed.
// The step titles are also set by the mode methods: a change of wording must be made in both
// places.
void TForm_Pass::RelabelPasswordWindow() {
  setWindowTitle(AdminText("Mot de passe de l'administrateur", "Administrator password"));
  Label1->setText(GetAdminText(7129));
  switch (state_) {
    case kAsking: Label2->setText(GetAdminText(7130)); break;
    case kNewPassword: Label2->setText(AdminText("Entrez le nouveau mot de passe", "Enter the new password")); break;
    case kConfirming: Label2->setText(AdminText("Confirmez le nouveau mot de passe", "Confirm the new password")); break;
    case kPasswordSet: Label2->setText(AdminText("Mot de passe validé", "Password accepted")); break;
  }
  Label3->setText(GetAdminText(7135));
  Button2->setText(GetAdminText(7131));
  Button3->setText(GetAdminText(7132));
  Button1->setText(state_ == kPasswordSet ? AdminText("Ouvrir", "Open") : GetAdminText(7133));
  Button4->setText(GetAdminText(7134));
  RelabelAdminHelpButton(HelpButton);
  adjustSize();
}

// A right answer is remembered in known_, which from then on lets Button4Click start a change
// without asking for the current password again.
int TForm_Pass::CheckTypedPassword() {
  const int result = CheckAdminPassword(Edit1->text());
  if (result == kAdminPasswordRight) known_ = true;
  return result;
}

void TForm_Pass::Button1Click() {
  switch (state_) {
    case kAsking: {
      const int result = CheckTypedPassword();
      if (result == kAdminPasswordWrong) {
        ShowMessage(AdminText("Mot de passe non valable", "Invalid password"));
        Edit1->clear();
        Edit1->setFocus();
      } else if (result == kAdminPasswordMissing) {
        ShowMessage(AdminText("Le mot de passe n'a pas été trouvé\rVous devez définir un mot de passe.",
                              "No password was found\rYou must define a password."));
        // With nothing stored there is no current password to prove, so the change step is opened
        // directly.
        known_ = true;
        Button4Click();
      } else {
        done(kAdminPasswordRight);
      }
      return;
    }
    case kNewPassword:
      if (Edit1->text().isEmpty()) {
        ShowMessage(AdminText("Le mot de passe ne peut pas être vide", "The password cannot be empty"));
        Edit1->setFocus();
        return;
      }
      ConfirmPasswordMode();
      return;
    case kConfirming:
      if (Edit1->text() != first_) {
        ShowMessage(AdminText("Les deux mots de passe ne sont pas identiques", "The two passwords are not the same"));
        // Both entries start again, since the error may be in the first one as well.
        EnterNewPasswordMode();
        return;
      }
      // The only step of the window that saves a new password; on failure the state goes back to
      // the first entry, so the window cannot accept from here.
      if (!StoreAdminPassword(first_)) {
        ShowMessage(AdminText("Le mot de passe n'a pas pu être enregistré : le programme ne peut pas être "
                              "ouvert.\rVérifiez les droits d'écriture des réglages de cet ordinateur.",
                              "The password could not be saved: the program cannot open.\rCheck the write "
                              "rights on this computer's settings."));
        EnterNewPasswordMode();
        return;
      }
      PasswordSetMode();
      return;
    case kPasswordSet:
      done(kAdminPasswordRight);
      return;
  }
}

// Starts a change of password, taking the field's content as the current one unless known_ is
// already set. The field and its clear button are shown first because PasswordSetMode hides them.
void TForm_Pass::Button4Click() {
  Edit1->show();
  Button2->show();
  if (known_ || CheckTypedPassword() != kAdminPasswordWrong) {
    known_ = true;
    EnterNewPasswordMode();
    return;
  }
  // The message is chosen before the field is cleared, since an empty entry and a wrong one give
  // the same result.
  ShowMessage(Edit1->text().isEmpty() ? AdminText("Vous devez d'abord entrer le mot de passe en cours",
                                                  "You must first enter the current password")
                                      : AdminText("Mot de passe invalide", "Invalid password"));
  Edit1->clear();
  Edit1->setFocus();
}

void TForm_Pass::EnterNewPasswordMode() {
  Label2->setText(AdminText("Entrez le nouveau mot de passe", "Enter the new password"));
  Edit1->clear();
  // Hidden until the new password is saved, so a change cannot be restarted between the two
  // entries.
  Button4->hide();
  Label3->hide();
  PassFieldColour(Edit1, true);
  Edit1->setFocus();
  first_.clear();
  state_ = kNewPassword;
}

void TForm_Pass::ConfirmPasswordMode() {
  Label2->setText(AdminText("Confirmez le nouveau mot de passe", "Confirm the new password"));
  // Copied before the field is emptied for the second entry, which is compared with it.
  first_ = Edit1->text();
  Edit1->clear();
  PassFieldColour(Edit1, true);
  Edit1->setFocus();
  state_ = kConfirming;
}

void TForm_Pass::PasswordSetMode() {
  Button1->setText(AdminText("Ouvrir", "Open"));
  Edit1->clear();
  Edit1->hide();
  Button2->hide();
  Button4->show();
  Label3->show();
  Label2->setText(AdminText("Mot de passe validé", "Password accepted"));
  first_.clear();
  state_ = kPasswordSet;
}

// The new password is written at its confirmation, not on closing, so leaving the window by
// Button3 afterwards does not undo it.
bool AskAdminPassword() {
  TForm_Pass window;
  return ExecDialog(window) == kAdminPasswordRight;
}

}  // namespace vocaris
