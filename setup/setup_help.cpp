/*
 * Ties F1 in a setup window to the installation page of the suite's help.
 */
#include "setup/setup_help.h"

#include <QWidget>

#include "platform/help.h"

namespace vocaris {

QString SetupHelpFile(uint8_t language) {
  // Any value but 1, 2 for instance, gives the French file.
  return language == 1 ? QStringLiteral("Vocaris_eng.chm") : QStringLiteral("Vocaris.chm");
}

bool OpenSetupHelp(uint8_t language) { return OpenHelpPage(SetupHelpFile(language), kSetupHelpContext); }

void AddSetupHelpKey(QWidget* window, std::function<uint8_t()> language) {
  OpenHelpOnF1(window, [language = std::move(language)] { OpenSetupHelp(language()); });
}

}  // namespace vocaris
