#include "plancraft/editor_help.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "foundation/message_tables.h"
#include "platform/help.h"

namespace vocaris::plancraft {

namespace {

// Watches a window for F1, which comes to it from whichever of its controls
// has the focus and lets the key go.
class TEditorHelpKey : public QObject {
public:
  TEditorHelpKey(QWidget* window, int topic) : QObject(window), topic_(topic) { window->installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        OpenHelpPage(PlancraftHelpFile(), topic_);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  int topic_;
};

}  // namespace

QString PlancraftHelpFile() {
  const QString english = QString::fromLatin1(kPlancraftEnglishHelp);
  return InterfaceLanguage == 1 && HelpPresent(english) ? english : QString::fromLatin1(kPlancraftHelp);
}

void AddEditorHelpKey(QWidget* window, int topic) { new TEditorHelpKey(window, topic); }

}  // namespace vocaris::plancraft
