#include "admin/admin_elevation.h"

#include <QEventLoop>
#include <QProcess>

#include "admin/admin_messages.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace vocaris {

namespace {

TElevationRunner& Runner() {
  static TElevationRunner runner;
  return runner;
}

QString WhatToDo() {
  return AdminText(
      "Pour ouvrir l'administration :\r"
      "  - dans un terminal, tapez : sudo AdminVocaris\r"
      "    (un compte autorisé à utiliser sudo, avec son propre mot de passe) ;\r"
      "  - ou installez un agent d'authentification pour votre bureau (paquet « lxpolkit » ou "
      "« policykit-1-gnome », ou celui de votre bureau), ouvrez une nouvelle session et reprenez "
      "« Administration de Vocaris » dans le menu.",
      "To open the administration:\r"
      "  - in a terminal, type: sudo AdminVocaris\r"
      "    (an account allowed to use sudo, with its own password);\r"
      "  - or install an authentication agent for your desktop (package \"lxpolkit\" or "
      "\"policykit-1-gnome\", or your desktop's own), log in again and choose "
      "\"Vocaris administration\" in the menu again.");
}

}  // namespace

void SetElevationRunnerForTesting(TElevationRunner runner) { Runner() = std::move(runner); }

int RunElevated(const QString& program, const QStringList& arguments) {
  if (Runner()) return Runner()(program, arguments);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  // The system's window asking for the password may stay open a long time:
  // no time limit, and this program's windows stay drawn meanwhile.
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  process.start(QStringLiteral("pkexec"), QStringList{program} + arguments);
  if (!process.waitForStarted()) return kElevationNotStarted;
  if (process.state() != QProcess::NotRunning) loop.exec();
  if (process.exitStatus() != QProcess::NormalExit) return kElevationNotObtained;
  return process.exitCode();
}

int AdminStartLanguage(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--language=en")) return 1;
    if (argument == QLatin1String("--language=fr")) return 0;
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris"))) return 0;
  return (reg.ReadInteger(QStringLiteral("Vocar_Lang")).value_or(0) & 0xFF) == 1 ? 1 : 0;
}

QString ElevationFailureText(int status) {
  QString why;
  if (status == kElevationDismissed)
    why = AdminText("La demande du mot de passe de l'administrateur de l'ordinateur a été fermée, ou ce mot de passe "
                    "n'a pas été accepté : l'administration de Vocaris ne s'ouvre pas.",
                    "The request for the computer administrator's password was closed, or the password was not "
                    "accepted: the Vocaris administration does not open.");
  else if (status == kElevationNotStarted)
    why = AdminText("La commande « pkexec », qui demande les droits de l'administrateur de l'ordinateur, n'est pas "
                    "installée : l'administration de Vocaris ne s'ouvre pas.",
                    "The \"pkexec\" command, which asks for the computer administrator's rights, is not installed: "
                    "the Vocaris administration does not open.");
  else
    why = AdminText("Le système n'a pas pu demander le mot de passe de l'administrateur de l'ordinateur (aucun agent "
                    "d'authentification ne tourne dans cette session), ou il a refusé ces droits à ce compte : "
                    "l'administration de Vocaris ne s'ouvre pas.",
                    "The system could not ask for the computer administrator's password (no authentication agent "
                    "runs in this session), or it refused these rights to this account: the Vocaris administration "
                    "does not open.");
  return why + QLatin1String("\r\r") + WhatToDo();
}

QString NoRightsText() {
  return GetAdminText(7009) + QLatin1String("\r\r") +
         AdminText("Sur cet ordinateur, l'administration demande les droits de son administrateur (root).\r",
                   "On this computer, the administration needs the rights of its administrator (root).\r") +
         WhatToDo();
}

int ElevateAdministration(const QString& program, int language) {
  const int status =
      RunElevated(program, {language == 1 ? QStringLiteral("--language=en") : QStringLiteral("--language=fr")});
  if (status == kElevationNotObtained || status == kElevationDismissed || status == kElevationNotStarted) {
    MessageDlg(ElevationFailureText(status), DialogType::Warning, DialogButton::OK);
    return 1;
  }
  return status;
}

}  // namespace vocaris
