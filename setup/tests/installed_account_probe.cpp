// What an account of an installed computer reaches, told by the suite's own
// routines with the account's real settings and no test environment: the
// package test runs it as ordinary accounts of an installed system.
//   installed_account_probe base [en]       the base this account works on, or why none
//   installed_account_probe make-pupil NAME a pupil made as the login window makes one
//   installed_account_probe pupils          the pupils of the base
//   installed_account_probe store-session NAME   a session stored as the exercises store one
//   installed_account_probe sessions        the number of stored sessions
//   installed_account_probe library         the rhythm patterns, series and categories
//   installed_account_probe admin-password TEXT  the administrator's password set
//   installed_account_probe supervisor-change TEXT  the default supervisor password replaced from
//                                           the window that asks for it (the login window's own)
//   installed_account_probe supervisor-check TEXT   whether the supervisor password is TEXT
// Exit status 0 when the step succeeded.

#include <QApplication>
#include <QTime>
#include <QSqlQuery>
#include <cstdio>

#include "dbstructure/connection.h"
#include "dbstructure/passwords.h"
#include "exercises/patterns/rhythm_data.h"
#include "foundation/message_tables.h"
#include "platform/registry.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "platform/dialogs.h"
#include <QLineEdit>
#include "shell/session_report.h"
#include "shell/unsaved_session.h"
#include "shell/startup_checks.h"
#include "setup/tests/sample_session.h"

namespace {

using namespace vocaris;

void Say(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  printf("%s\n", qPrintable(out));
}

int Sessions() {
  QString error;
  int rows = -1;
  {
    QSqlDatabase db = OpenVocarDatabase(GetMainBaseDir() + "/Base.abs", "probe", OpenMode::ExistingOnly, &error);
    QSqlQuery q(db);
    if (q.exec("SELECT count(*) FROM VocarData") && q.next()) rows = q.value(0).toInt();
  }
  CloseVocarDatabase("probe");
  return rows;
}

int Run(const QStringList& args) {
  const QString command = args.value(1);
  const QString name = args.value(2);
  if (command == "base") {
    InterfaceLanguage = name == "en" ? 1 : 0;
    if (const QString missing = MissingBaseFolder(); !missing.isEmpty()) {
      Say(MissingBaseText(missing));
      return 2;
    }
    Say("base: " + GetBaseDir());
    return 0;
  }
  if (command == "make-pupil") {
    TDataModule1 module;
    const TCreateUserResult result = CreateUser(module, name, QString());
    Say(result == TCreateUserResult::Created ? "made: " + name : "not made: " + name);
    return result == TCreateUserResult::Created ? 0 : 1;
  }
  if (command == "pupils") {
    TDataModule1 module;
    Say("pupils: " + UserNames(module.Base()).join(", "));
    return 0;
  }
  if (command == "store-session") {
    // A session of its own each time (the base keeps one per pupil and
    // start), and a failure said here rather than in a box nobody sees.
    TDialogScript answers;
    TResultat r = testing::SampleSession(name);
    const QTime now = QTime::currentTime();
    r.SessionStart = EncodeDateTime(1899, 12, 30, now.hour(), now.minute(), now.second(), now.msec());
    const bool ok = SaveSessionResult(r, QString());
    for (const QString& text : answers.ShownTexts()) Say("said: " + text);
    Say(ok ? "stored" : "not stored");
    return ok ? 0 : 1;
  }
  if (command == "sessions") {
    const int rows = Sessions();
    Say("sessions: " + QString::number(rows));
    return rows >= 0 ? 0 : 1;
  }
  if (command == "library") {
    TDataModule2 data(GetMainBaseDir() + "/Base.abs");
    Say(QStringLiteral("library: %1 patterns, %2 series, %3 categories")
            .arg(data.PatternCount())
            .arg(data.SerieCount())
            .arg(data.Categories().size()));
    return data.PatternCount() > 0 ? 0 : 1;
  }
  if (command == "admin-password") {
    TRegistry reg(RegistryRoot::LocalMachine);
    const bool ok = reg.OpenKey(SuiteMachineKey(), true) && reg.WriteString("AdminPassW", HashPassword(name));
    Say(ok ? "admin password set" : "admin password not set");
    return ok ? 0 : 1;
  }
  if (command == "supervisor-change") {
    // The training program asks for a new password while it is the default.
    TDialogScript answers;
    QWidget owner;
    if (!AskNewSupervisorPasswordWhileDefault(&owner, 0)) {
      Say("the supervisor password is not the default");
      return 1;
    }
    TForm_PassWordChange* window = owner.findChild<TForm_PassWordChange*>();
    if (window == nullptr) {
      Say("no window asks for a new password");
      return 1;
    }
    for (int i = 0; i < 2; ++i) {
      window->Edit1->setText(name);
      window->Button_OkClick();
    }
    for (const QString& text : answers.ShownTexts()) Say("said: " + text);
    const bool ok = CheckSupervisorPassword(name) && !SupervisorPasswordIsDefault();
    Say(ok ? "supervisor password changed" : "supervisor password not changed");
    return ok ? 0 : 1;
  }
  if (command == "supervisor-check") {
    const bool ok = CheckSupervisorPassword(name);
    Say(ok ? "accepted" : "refused");
    return ok ? 0 : 1;
  }
  Say("unknown command: " + command);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return Run(QApplication::arguments());
}
