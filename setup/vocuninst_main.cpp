// VocUnInst: removes the suite from the computer after a confirmation.

#include <QApplication>
#include <QLocale>
#include <optional>
#include <sys/stat.h>

#include "platform/acting_account.h"

#include "foundation/language.h"
#include "platform/registry.h"
#include "setup/setup_messages.h"
#include "setup/uninstall_window.h"
#include "setup/uninstaller.h"

int main(int argc, char** argv) {
  // Run as root: nothing it or the package tools make is writable by
  // another account, whatever creation mask it inherited.
  umask(022);
  using namespace vocaris;
  // Root's own home, never the account's whose environment it kept.
  TakeRootsOwnHome();
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  {
    TRegistry user(RegistryRoot::CurrentUser);
    std::optional<int> language;
    if (user.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
      language = user.ReadInteger(QStringLiteral("Vocar_Lang"));
    UnInstallLanguage = UninstallerLanguage(language, QLocale::system().nativeLanguageName());
    UseToolkitTranslation(UnInstallLanguage.load());  // the dialogs' own buttons
  }
  // The title of every box, in the uninstaller's language.
  QApplication::setApplicationName(QStringLiteral("VocUnInst"));
  QApplication::setApplicationDisplayName(UnInstall_Lang(9017));
  if (!vocuninst::OnlyUninstallerOpen()) return 1;
  TUninstaller uninstaller;
  vocuninst::TForm1 window(uninstaller);
  window.exec();
  return 0;
}
