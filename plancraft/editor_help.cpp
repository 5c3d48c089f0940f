#include "plancraft/editor_help.h"

#include <QWidget>

#include "foundation/message_tables.h"
#include "platform/help.h"

namespace vocaris::plancraft {

QString PlancraftHelpFile() {
  const QString english = QString::fromLatin1(kPlancraftEnglishHelp);
  return InterfaceLanguage == 1 && HelpPresent(english) ? english : QString::fromLatin1(kPlancraftHelp);
}

void AddEditorHelpKey(QWidget* window, int topic) {
  OpenHelpOnF1(window, [topic] { OpenHelpPage(PlancraftHelpFile(), topic); });
}

}  // namespace vocaris::plancraft
