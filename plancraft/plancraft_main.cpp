/*
 * Starts the curriculum editor, runs its main window and cleans up after it. PlancraftMain sets up
 * the application, then passes a row of gates: no other instance, the base not reserved, the base
 * files present and open. Each refusal is told to the user and ends the run with code 0; otherwise
 * the event loop's code is returned.
 */
#include "plancraft/plancraft_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include "controls/dial_vocar_form.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/editor_data_module.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/dialogs.h"
#include "platform/single_instance.h"
#include "platform/quit_signals.h"
#include "foundation/message_tables.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/startup_checks.h"

namespace vocaris::plancraft {

bool PlancraftStartupChecks() {
  const TInstanceLock instance = ClaimFirstInstance(QStringLiteral("Plancraft is runnong"));
  if (instance.Claim == TInstanceClaim::Blocked) {
    SayInstanceBlocked(instance, QStringLiteral("Plancraft"), false);
    return false;
  }
  if (instance.Claim == TInstanceClaim::Running) {
    MessageDlg(QStringLiteral("Ce programme est déjà en route"), DialogType::Warning, DialogButton::OK);
    // No event loop runs at this point, so pending events are handled here before the program
    // ends.
    QCoreApplication::processEvents();
    return false;
  }
  GetRegistrySoftwareRoot();
  return true;
}

// An empty text means that the base can be used. Missing files are examined first, and an access
// problem takes precedence over the advice to complete the installation; only then are the two
// connections checked.
QString PlancraftBaseProblem(TDataModuleShemaDir& data) {
  if (!QFileInfo::exists(data.SchemaFile()) || !QFileInfo::exists(data.MainFile())) {
    const TFrenchWords french;
    if (QString access = BaseAccessText(data.DataFolder); !access.isEmpty()) return access;
    return QStringLiteral("Aucune base de Vocaris n'existe encore sur cet ordinateur.\r"
                          "Elle a été cherchée dans le dossier :\r%1\r\r"
                          "L'achèvement de l'installation la prépare : demandez-le à l'administrateur de "
                          "l'ordinateur (sudo Netstall --complete).")
        .arg(data.DataFolder);
  }
  if (!data.SchemaDataBase().isOpen() || !data.VocarDataBase().isOpen()) return data.BaseBusyText();
  return {};
}

int PlancraftMain(int argc, char** argv) {
  // Must exist before the message boxes that the checks below may show.
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("Plancraft"));
  QApplication::setApplicationDisplayName(QStringLiteral("Plancraft"));
  InstallVocarDialogs();
  InstallHelpExampleLinks();
  // The editor speaks French, its file dialogs too; its help and the rhythm
  // windows it shares with the training program follow the user's language.
  UseToolkitTranslation(0);
  ReadComputerName();
  if (!PlancraftStartupChecks()) return 0;
  // Any setting other than 1 counts as 0.
  InterfaceLanguage = ReadLanguageSetting() == 1 ? 1 : 0;
  // Runs before the availability check and before the data module opens the bases.
  FinishInterruptedBaseChanges();
  // The administration's reservation keeps the editor out as it keeps pupils out.
  if (!IsBaseAvailable()) {
    MessageDlg(FrenchMessageText(1207), DialogType::Warning, DialogButton::OK);
    return 0;
  }
  // Declared before `data`, so the session outlasts the data module.
  const TBaseSession session(QStringLiteral("Plancraft"), GetBaseDir());
  TDataModuleShemaDir data;
  if (const QString problem = PlancraftBaseProblem(data); !problem.isEmpty()) {
    MessageDlg(problem, DialogType::Warning, DialogButton::OK);
    return 0;
  }
  int code = 0;
  {
    // The inner block destroys the main window before the lock files are released, while `data` is
    // still alive for it.
    TForm_CadreDir main(data);
    main.show();
    code = app.exec();
  }
  ReleaseAllLockFiles();
  return code;
}

}  // namespace vocaris::plancraft
