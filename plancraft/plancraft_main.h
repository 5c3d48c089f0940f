#pragma once
// The start of the curriculum editor: one copy per computer, the local data
// folder of the suite, then the main window.

#include <QString>

namespace vocaris::plancraft {

// The checks before any window; false when the program must stop (after
// its message).
bool PlancraftStartupChecks();
// Why the editor cannot open its bases, empty when it can: no base made yet
// (saying where it was looked for), or a base another program holds.
class TDataModuleShemaDir;
QString PlancraftBaseProblem(TDataModuleShemaDir& data);
int PlancraftMain(int argc, char** argv);

}  // namespace vocaris::plancraft
