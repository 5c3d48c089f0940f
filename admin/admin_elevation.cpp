/*
 * Runs the administration again under root rights and words the explanation when that fails.
 * ElevateAdministration sends the language along as an argument through RunElevated, and
 * AdminStartLanguage is what reads such an argument back. A status that counts as a failed
 * elevation becomes a warning box, while another one is passed on as this run's own result. Both
 * explanatory texts end with the advice built by WhatToDo. The only state kept here is the
 * replaceable runner.
 */
#include "admin/admin_elevation.h"

#include "admin/admin_messages.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace vocaris {

namespace {

// Returned by reference, so that what SetElevationRunnerForTesting assigns is what RunElevated
// later calls.
TElevationRunner& Runner() {
  static TElevationRunner runner;
  return runner;
}

// The agent is offered only where none could ask: where the system asked and
// was refused, another agent changes nothing.
QString WhatToDo(bool agent = true) {
  // Left without closing punctuation, because the ending depends on `agent`: a full stop when this
  // is the only advice, a semicolon when the second item follows.
  const QString sudo = AdminText(
      "Pour ouvrir l'administration :\r"
      "  - dans un terminal, tapez : sudo AdminVocaris\r"
      "    (un compte autorisé à utiliser sudo, avec son propre mot de passe)",
      "To open the administration:\r"
      "  - in a terminal, type: sudo AdminVocaris\r"
      "    (an account allowed to use sudo, with its own password)");
  if (!agent) return sudo + QLatin1Char('.');
  return sudo + AdminText(
      " ;\r"
      "  - ou installez un agent d'authentification pour votre bureau (paquet « lxpolkit » ou "
      "« policykit-1-gnome », ou celui de votre bureau), ouvrez une nouvelle session et reprenez "
      "« Administration de Vocaris » dans le menu.",
      ";\r"
      "  - or install an authentication agent for your desktop (package \"lxpolkit\" or "
      "\"policykit-1-gnome\", or your desktop's own), log in again and choose "
      "\"Vocaris administration\" in the menu again.");
}

}  // namespace

// An empty runner puts pkexec back, since RunElevated tests the runner before using it.
void SetElevationRunnerForTesting(TElevationRunner runner) { Runner() = std::move(runner); }

int RunElevated(const QString& program, const QStringList& arguments) {
  if (Runner()) return Runner()(program, arguments);
  return RunThroughPkexec(program, arguments);
}

int AdminStartLanguage(const QStringList& arguments) {
  // The first exact match wins: "--language=fr --language=en" gives 0. An unknown value such as
  // "--language=de" is passed over and leaves the choice to the account's setting.
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--language=en")) return 1;
    if (argument == QLatin1String("--language=fr")) return 0;
  }
  // Read-only, so asking for the language does not create the key; without the key the answer is
  // French.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris"))) return 0;
  // Only the low byte counts: 0x101 gives 1 (English), while 2 or a missing value gives 0
  // (French).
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
  else if (status == kElevationNoAgent)
    why = AdminText("Le système n'a pas pu demander le mot de passe de l'administrateur de l'ordinateur : aucun agent "
                    "d'authentification ne tourne dans cette session. L'administration de Vocaris ne s'ouvre pas.",
                    "The system could not ask for the computer administrator's password: no authentication agent "
                    "runs in this session. The Vocaris administration does not open.");
  else if (status == kElevationWrongPassword)
    why = AdminText("Le mot de passe de l'administrateur de l'ordinateur n'a pas été accepté : l'administration de "
                    "Vocaris ne s'ouvre pas. Relancez-la et tapez ce mot de passe de nouveau.",
                    "The computer administrator's password was not accepted: the Vocaris administration does not "
                    "open. Start it again and type that password again.");
  else
    // pkexec says the same whether the account may not have the rights or
    // the password it was asked for was refused.
    why = AdminText("Le système n'a pas donné les droits de l'administrateur de l'ordinateur (mot de passe non "
                    "accepté, ou compte non autorisé) : l'administration de Vocaris ne s'ouvre pas.",
                    "The system did not give the computer administrator's rights (the password was not accepted, "
                    "or the account may not have them): the Vocaris administration does not open.");
  // The agent is suggested only for a status meaning that the system could not ask; after a
  // refused password the advice stops at sudo.
  return why + QLatin1String("\r\r") + WhatToDo(ElevationCouldNotAsk(status));
}

QString NoRightsText() {
  // WhatToDo keeps its default here: no request was made, so a missing agent is not ruled out.
  return GetAdminText(7009) + QLatin1String("\r\r") +
         AdminText("Sur cet ordinateur, l'administration demande les droits de son administrateur (root).\r",
                   "On this computer, the administration needs the rights of its administrator (root).\r") +
         WhatToDo();
}

int ElevateAdministration(const QString& program, int language) {
  // The language is passed even when it is French, so the new run does not fall back on the
  // settings of the account it runs under.
  const int status =
      RunElevated(program, {language == 1 ? QStringLiteral("--language=en") : QStringLiteral("--language=fr")});
  if (ElevationFailed(status)) {
    MessageDlg(ElevationFailureText(status), DialogType::Warning, DialogButton::OK);
    // The pkexec failure status is replaced by a plain 1 once the box has told the cause.
    return 1;
  }
  return status;
}

}  // namespace vocaris
