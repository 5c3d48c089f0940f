#pragma once
// The installer's and uninstaller's help: their page of the suite's help, in
// the language of the program, from F1 in any of their windows and from the
// help button of each.

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace vocaris {

// The context of the installation page in the suite's help.
constexpr int kSetupHelpContext = 5102;

// "Vocaris.chm" for French (0), "Vocaris_eng.chm" for English (1).
QString SetupHelpFile(uint8_t language);
// Opens the page in the help window; false when it cannot be shown (a box
// has said why).
bool OpenSetupHelp(uint8_t language);
// F1 in `window`, whichever of its controls has the focus, opens the page in
// the language `language` gives at that moment.
void AddSetupHelpKey(QWidget* window, std::function<uint8_t()> language);

}  // namespace vocaris
