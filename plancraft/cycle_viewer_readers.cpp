/*
 * Finds the cycle to preview, first in the base and then in a curriculum file. In the file, a
 * block is a module header followed by the cycle's name, and only the lines of the matching block
 * are parsed. A cycle from the file must also hold some content for its module before it is
 * returned.
 */
#include "plancraft/cycle_viewer_readers.h"

#include <QFileInfo>

#include "plancraft/editor_data_module.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {
// Indexed by module, in the same order as the cases of ReadCycleFromFile.
const char* const kViewerModules[] = {"Spanivo", "Justavo", "Cantabo", "Pulsaro"};
}

std::optional<TExchangeCycle> ReadCycleFromFile(int moduleIndex, const QString& name, const QString& path) {
  // Also keeps the index inside kViewerModules for the message at the end.
  if (moduleIndex < 0 || moduleIndex > 3) return std::nullopt;
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    ShowMessage(QStringLiteral("fichier externe non trouvé"));
    return std::nullopt;
  }
  const std::optional<QStringList> read = ReadExchangeFile(path);
  if (!read || read->isEmpty() || read->first() != QLatin1String(kShmHeader)) {
    ShowMessage(QStringLiteral("La fenêtre d'aprçu tente de lire un fichier non valide"));
    return std::nullopt;
  }
  const QStringList& lines = *read;
  const QString header = ShmBlockHeader(moduleIndex);
  for (int h = 1; h + 1 < lines.size(); ++h) {
    if (lines[h] != header || lines[h + 1] != name) continue;
    // The block runs to the next header or the end of the file.
    int end = h + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) ++end;
    std::optional<TExchangeCycle> cycle = ReadShmCycleLines(moduleIndex, lines.mid(h + 1, end - h - 1));
    if (!cycle) return std::nullopt;
    bool valid = true;
    switch (moduleIndex) {
      case 0:
        // Keeps the name and direction flag only and puts every other field back to its default.
        if (cycle->Inter.Sens) {
          TInterCycleRow bare;
          bare.Nom = cycle->Inter.Nom;
          bare.Sens = true;
          cycle->Inter = bare;
        }
        // A direction-only cycle is valid without groups; any other interval cycle needs at least
        // one.
        valid = cycle->Inter.Sens || cycle->Inter.CountGroup != 0;
        break;
      case 1: valid = cycle->Inton.Activite != 0; break;
      case 2: valid = cycle->Melo.CountFinalNotes != 0; break;
      case 3: valid = cycle->Rythmo.CountPattern != 0; break;
    }
    if (!valid) return std::nullopt;
    return cycle;
  }
  ShowMessage(QStringLiteral("Le cadre ") + QLatin1String(kViewerModules[moduleIndex]) + QStringLiteral(" :") + name +
              QStringLiteral(" n'a pas été trouvé"));
  return std::nullopt;
}

std::optional<TViewerCycle> FindViewerCycle(TDataModuleShemaDir& data, int moduleIndex, const QString& name,
                                            const QString& externalFile) {
  // A cycle held by the base wins, and the file is not opened at all.
  if (std::optional<TExchangeCycle> stored = data.Store().ReadExchangeCycle(moduleIndex, name))
    return TViewerCycle{*stored, false};
  if (moduleIndex == 3 && name.isEmpty()) {
    ShowMessage(QStringLiteral("Cadre non trouvé"));
    return std::nullopt;
  }
  if (std::optional<TExchangeCycle> fromFile = ReadCycleFromFile(moduleIndex, name, externalFile))
    return TViewerCycle{*fromFile, true};
  // Follows whatever message ReadCycleFromFile has already shown, and is the only one when the
  // block was found but its content was refused.
  ShowMessage(QStringLiteral("Les informations pour ce cadre ne sont pas valides"));
  return std::nullopt;
}

}  // namespace vocaris::plancraft
