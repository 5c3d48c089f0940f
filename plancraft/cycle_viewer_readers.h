#pragma once
// Where the cycle viewer finds a cycle: in its module's table of the
// curriculum base, else in the curriculum file last chosen in the
// exchange-file dialog. The file is read with the exchange-file reader's
// defaults for lines that do not parse.

#include <QString>
#include <optional>

#include "curriculum/exchange_files.h"

namespace vocaris::plancraft {

class TDataModuleShemaDir;

struct TViewerCycle {
  TExchangeCycle Cycle;
  bool External = false;  // read from the file, not the base
};

// The block of the module whose name line equals `name` (letter case
// included) in a curriculum file; the messages tell why nothing is given.
// A direction-only interval cycle carries no tempo, groups or objective.
std::optional<TExchangeCycle> ReadCycleFromFile(int moduleIndex, const QString& name, const QString& path);
// The base first, then the file; "Les informations pour ce cadre ne sont pas
// valides" when neither gives a valid cycle.
std::optional<TViewerCycle> FindViewerCycle(TDataModuleShemaDir& data, int moduleIndex, const QString& name,
                                            const QString& externalFile);

}  // namespace vocaris::plancraft
