// VocUnInst: removes the suite from the computer after a confirmation.

#include <QApplication>

#include "foundation/language.h"
#include "platform/registry.h"
#include "setup/setup_messages.h"
#include "setup/uninstall_window.h"
#include "setup/uninstaller.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  {
    TRegistry user(RegistryRoot::CurrentUser);
    int language = 0;
    if (user.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
      language = user.ReadInteger(QStringLiteral("Vocar_Lang")).value_or(0);
    UnInstallLanguage = language == 1 ? 1 : 0;
    UseToolkitTranslation(UnInstallLanguage.load());  // the dialogs' own buttons
  }
  // The title of the boxes that have none of their own.
  QApplication::setApplicationName(UnInstallLanguage == 1 ? QStringLiteral("Uninstallation")
                                                          : QStringLiteral("Désinstallation"));
  TUninstaller uninstaller;
  vocuninst::TForm1 window(uninstaller);
  window.exec();
  return 0;
}
