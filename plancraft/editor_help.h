#pragma once
// The curriculum editor's own help: its pages in help/Plancraft, and in
// help/Plancraft_eng for an English interface, shown in the suite's help
// window; and F1 for the editor's windows that have no help key of their own.

#include <QString>

class QWidget;

namespace vocaris::plancraft {

constexpr const char* kPlancraftHelp = "Plancraft.chm";
// The topics of the editor's help: its curriculum commands and the four
// cycle panels.
constexpr int kCurriculumHelpContext = 51;
constexpr int kMelodyHelpContext = 54;
constexpr const char* kPlancraftEnglishHelp = "Plancraft_eng.chm";

// "Plancraft_eng.chm" while the interface is English and that help is
// installed, else "Plancraft.chm".
QString PlancraftHelpFile();

// The paragraph of the curriculum page on exchanging curricula through files.
constexpr const char* kExchangeHelpAnchor = "exchange";

// F1, wherever the focus is in `window`, opens `topic` of the editor's help,
// at `anchor` when one is given.
void AddEditorHelpKey(QWidget* window, int topic, const char* anchor = nullptr);
// Opens `topic` of the editor's help, at `anchor` when one is given.
void OpenEditorHelp(int topic, const char* anchor = nullptr);

}  // namespace vocaris::plancraft
