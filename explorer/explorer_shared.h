#pragma once
// What the explorer's windows share with its start and with the report
// program: the run's language and the argument that passes it on, and the
// note shown once the base was replaced under a window.

#include <QString>
#include <functional>

class QAbstractScrollArea;
class QLabel;
class QWidget;

namespace vocaris {

// The argument that starts the report program in `language`, and the
// language such an argument asks for (-1: none).
QString ReportLanguageArgument(int language);
int LanguageOfReportArgument(const QString& argument);
// The language chosen for the run: the message tables, the help file and an
// open help window follow it.
void SetExplorerRunLanguage(int language);
// The note a window shows above its lists once the base was replaced under
// it (a restore or a move made elsewhere): wrapped, dark on light yellow,
// hidden until the window sets its text and shows it. Its close button
// (named by BaseNoteCloseText) hides it until the window shows it again;
// `closed` then lets the window lay itself out without it.
QLabel* MakeBaseReplacedNote(QWidget* parent, std::function<void()> closed = {});
QString BaseNoteCloseText(bool english);
// Calls `used` as the user takes to `list` (a press in it, a key typed in
// it), before the list itself handles it: a list that could not be read is
// read again then.
void OnListUse(QAbstractScrollArea* list, std::function<void()> used);

}  // namespace vocaris
