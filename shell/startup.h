#pragma once
// The start-up and the exit of the training program, and the first-run
// preparation of a local base.

#include <QString>
#include <QWidget>
#include <memory>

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
// The walk at the end: this computer's locks are released, its name forgotten.
void ExitVocaris();

// The main window of the training program as far as the start-up needs it:
// it chooses the base, cleans this computer's active-user lines, brings the
// database structure up to date and ends the splash.
class TForm_Vocaris : public QWidget {
public:
  TForm_Vocaris();
  ~TForm_Vocaris() override;
};

int VocarisMain(int argc, char** argv);

}  // namespace vocaris
