#pragma once
// The start of the results explorer: one copy per session, a base that the
// training program has prepared, the language of the user; then the main
// window.

#include <QString>

namespace vocaris {

// The checks before any window; false when the program must stop (after its
// message, in French: the language is not read yet).
bool ExplorerStartupChecks();
// The user's language (`Vocar_Lang`), for both message tables and the help.
void ReadExplorerLanguage();

int ExplorerMain(int argc, char** argv);

}  // namespace vocaris
