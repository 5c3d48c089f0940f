#include "setup/setup_help.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "platform/help.h"

namespace vocaris {

namespace {

// Takes F1 on its way up from the focused control to the window.
class TSetupHelpKey : public QObject {
public:
  TSetupHelpKey(QWidget* window, std::function<uint8_t()> language) : QObject(window), language_(std::move(language)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        OpenSetupHelp(language_());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<uint8_t()> language_;
};

}  // namespace

QString SetupHelpFile(uint8_t language) {
  return language == 1 ? QStringLiteral("Vocaris_eng.chm") : QStringLiteral("Vocaris.chm");
}

bool OpenSetupHelp(uint8_t language) { return OpenHelpPage(SetupHelpFile(language), kSetupHelpContext); }

void AddSetupHelpKey(QWidget* window, std::function<uint8_t()> language) {
  window->installEventFilter(new TSetupHelpKey(window, std::move(language)));
}

}  // namespace vocaris
