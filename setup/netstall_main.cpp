// Netstall: installs the suite's package and completes the installation.
//   Netstall             the launcher window
//   Netstall --complete  completes a suite laid down beside this program
//                        (by the package tools or `cmake --install`), with
//                        no window; its notices go to the terminal

#include <QApplication>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/language.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "setup/installateur.h"
#include "setup/launcher_window.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/setup_rights.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  // The completion opens no window: it runs from a terminal without a
  // display too (an administrator's remote session).
  const bool complete = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--complete") == 0; });
  if (complete && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("Netstall"));
  NstaLanguage = InstallerLanguageFromLocale(QLocale::system().nativeLanguageName());
  UseToolkitTranslation(NstaLanguage.load());  // the dialogs' own buttons
  // Every box names its title (a display name would be added by the window
  // system to every window's title).

  TInstallation installation;
  installation.SetLanguage(NstaLanguage.load());
  installation.Log().Begin(GetDesktopFolder());

  if (complete) {
    TDialogScript quiet;
    int code = 1;
    if (!HasFullRights()) {
      ReportRights();
    } else {
      installation.SetInstallFolder(ProgramFolder());
      const auto outcome = installation.AchInstCpl();
      if (outcome == TInstallation::Outcome::Completed) {
        code = 0;
        fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(150)));
        if (installation.BaseForGroup()) fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(521)));
        fprintf(stderr, "Netstall: VocarBase = %s\n", qPrintable(installation.NewVocarBase()));
      } else if (outcome == TInstallation::Outcome::NotInstalled) {
        fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(161)));
      }
    }
    for (const QString& text : quiet.ShownTexts())
      fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    fprintf(stderr, "Netstall: log in %s\n", qPrintable(installation.Log().Path()));
    return code;
  }

  netstall::TForm1 launcher(installation);
  launcher.show();
  return app.exec();
}
