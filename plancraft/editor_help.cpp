/*
 * Opens the editor's help, choosing its language anew at each opening, so a change of interface
 * language shows at the next F1.
 */
#include "plancraft/editor_help.h"

#include <QWidget>

#include "foundation/message_tables.h"
#include "platform/help.h"

namespace vocaris::plancraft {

QString PlancraftHelpFile() {
  const QString english = QString::fromLatin1(kPlancraftEnglishHelp);
  return InterfaceLanguage == 1 && HelpPresent(english) ? english : QString::fromLatin1(kPlancraftHelp);
}

void OpenEditorHelp(int topic, const char* anchor) {
  if (anchor)
    OpenHelpPageAt(PlancraftHelpFile(), topic, QString::fromLatin1(anchor));
  else
    OpenHelpPage(PlancraftHelpFile(), topic);
}

void AddEditorHelpKey(QWidget* window, int topic, const char* anchor) {
  // The anchor is kept as a pointer, not copied, so it must live as long as the key works.
  OpenHelpOnF1(window, [topic, anchor] { OpenEditorHelp(topic, anchor); });
}

}  // namespace vocaris::plancraft
