#pragma once
// The curriculum editor's rhythm patterns: the pattern editor on a pattern
// of a rhythm cycle, the pattern library (table `Pattern` of the main base
// in use) to import a pattern from, and the prompt for a pattern's name.
// These are the entry points the rhythm cycle panel and its pattern panels
// use; the windows behind them are the rhythm material's own, in their
// curriculum-editor form (French texts, modal).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "foundation/rhythm_packing.h"

class QWidget;

namespace vocaris::plancraft {

class TForm_Pattern;

// A pattern as a rhythm cycle carries it: the compact figure grid (flag A,
// flag B and value of each cell), the 24 note-or-rest choices, the nine tie
// flags, the time signature and the name.
struct TEditorPattern {
  TPatternGrid Grid{};
  TRestPermissions Rests{};
  TTieFlags Ties{};
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  QString Name;
};

// Runs the pattern editor modally on a copy of `pattern` (a default
// `TEditorPattern` is the empty pattern of a new one). True when the editor
// closed with at least one figure marked for use as written; `pattern` then
// holds the edited pattern, its name emptied when a figure was changed (the
// caller asks for a new one with AskPatternName). False: `pattern` is left
// as it was.
bool EditPattern(TEditorPattern& pattern, QWidget* parent = nullptr);

// A pattern of the library as stored.
struct TLibraryPattern {
  QString Name;
  int Numerator = 4;
  int Denominator = 4;
  TValPat ValPat{};
  TSilNote SilNote{};  // zeros when the row has none
  TTied Tied{};        // zeros when the row has none
};

// The pattern browser (`TForm_ShowPattern2`), run through ExecDialog, so a
// test's dialog handler answers it: the pattern chosen with "Importer", nothing
// when the browser was closed otherwise.
std::optional<TLibraryPattern> SelectPatternFromLibrary(QWidget* parent = nullptr);

// The name prompt (`TForm_GetName`, through ExecDialog): what was typed, empty after "Annuler".
QString AskPatternName(QWidget* parent = nullptr);

// Tests: drives the modal pattern editor instead of a user. The driver gets
// the shown editor and must close it. Empty: the editor runs modally.
void SetPatternEditorDriver(std::function<void(TForm_Pattern&)> driver);

}  // namespace vocaris::plancraft
