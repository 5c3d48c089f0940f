#pragma once
// The start of the curriculum editor: one copy per computer, the local data
// folder of the suite, then the main window.

namespace vocaris::plancraft {

// The checks before any window; false when the program must stop (after
// its message).
bool PlancraftStartupChecks();
int PlancraftMain(int argc, char** argv);

}  // namespace vocaris::plancraft
