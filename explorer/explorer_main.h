#pragma once
// The start of the results explorer: one copy per session, a base that the
// training program has prepared, the language of the user; then the main
// window.

#include <QString>

namespace vocaris {

// The checks before any window; false when the program must stop (after its
// message, in the user's language).
bool ExplorerStartupChecks();
// Why the base in `folder` cannot be used, in the user's language, naming
// the entry at fault: something else than a database at a database's name,
// or a database the training program never made there (message 718).
QString UnpreparedBaseText(const QString& folder);
class TForm_optel;
// Whether the main window's base opened; when it did not (something in the
// way that only opening finds, as a FIFO at a journal's name), says why
// unless the window already has.
bool ExplorerBaseOpened(TForm_optel& main);
// The user's language (`Vocar_Lang`), for both message tables and the help.
void ReadExplorerLanguage();
// Greyed texts of every window of the program (menus, boxes, dialogs) dark
// enough to read on their light backgrounds (at least 4.5:1).
void UseReadableGreyedTexts();
// The paragraph of the explorer's help page on a session's report.
constexpr const char* kExplorerReportHelpAnchor = "report";
// The paragraph on supervisors (tutors), which their window opens.
constexpr const char* kExplorerSupervisorsHelpAnchor = "supervisors";
// F1 in any window of the program (its main window, its dialogs and boxes)
// opens `topic` of the help of the run's language, in the help window; the
// help window's own keys are left to it.
void InstallExplorerHelpKey(int topic);

int ExplorerMain(int argc, char** argv);

}  // namespace vocaris
