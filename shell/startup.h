#pragma once
// The start-up and the exit of the training program, and the first-run
// preparation of a local base.

#include <QString>
#include <QWidget>
#include <memory>

#include "shell/main_window.h"

namespace vocaris {

// Runs the structure library from the program's folder (false when it is
// missing or fails).
bool RunStructureInstall(int language);
// Installs a local base on a machine that has none yet, as an installation
// would: a data folder, its lock folder, the machine settings naming it, and
// both databases from the structure library. True when a valid base is there.
bool PrepareLocalBase();

// The start-up steps before the main window; false when the program must
// stop at once (another instance, no sound output).
bool StartVocaris();
// From the moment the run's end is decided until the process is gone, a
// second start waits for this copy rather than wake it.
void MarkVocarisEnding();
// Tests: how long a second start waits for a copy that ends.
void SetEndingCopyWaitForTesting(int ms);
// The walk at the end: the store thread ends or gives up its waits, this
// computer's locks are released, its name forgotten (not while a store left
// in its commit still runs).
void ExitVocaris();
// The run's last step once its loop has returned with `code`: the walk at
// the end unless the program's Quit made it already; a store left in its
// commit ends with the process, at once (_exit), as after a kill. Returns
// `code` otherwise.
int EndVocarisRun(int code);

int VocarisMain(int argc, char** argv);

}  // namespace vocaris
