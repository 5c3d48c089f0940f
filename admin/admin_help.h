#pragma once
// The administration program's help: its page of the suite's help, in the
// language of the run, from F1 in any of its windows, from the main window's
// Help menu and from the help button of each of its dialogs.

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace vocaris {

// The context of the program's page in the suite's help.
constexpr int kAdminHelpContext = 5101;

// "Vocaris.chm" in French, "Vocaris_eng.chm" in English.
QString AdminHelpFile();
// The paragraphs of the page, by their ids.
constexpr const char* kAdminHelpSync = "sync";
constexpr const char* kAdminHelpBackups = "backups";
constexpr const char* kAdminHelpPlaces = "places";

// Opens the program's page in the help window, at the paragraph `anchor`
// names when it is not empty; false when it cannot be shown (a box has said
// why).
bool OpenAdminHelp(const QString& anchor = QString());
// F1 in `window`, whichever of its controls has the focus, opens the page
// (at the window's paragraph, the "adminHelpAnchor" property of the window,
// when it has one).
void AddAdminHelpKey(QWidget* window);
// A help button in `window`, added to `row` (F1 included); its caption
// follows the language with RelabelAdminHelpButton. Both open the window's
// paragraph as F1 does.
QPushButton* AddAdminHelpButton(QWidget* window, QBoxLayout* row);
void RelabelAdminHelpButton(QPushButton* button);

}  // namespace vocaris
