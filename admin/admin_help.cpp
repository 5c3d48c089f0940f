#include "admin/admin_help.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "admin/admin_messages.h"
#include "platform/help.h"

namespace vocaris {

namespace {

// Takes F1 on its way up from the focused control to the window: the
// controls of these windows give that key no use of their own.
class TAdminHelpKey : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return QObject::eventFilter(watched, event);
    OpenAdminHelp();
    return true;
  }
};

}  // namespace

QString AdminHelpFile() {
  return AdminLanguageSetting == 1 ? QStringLiteral("Vocaris_eng.chm") : QStringLiteral("Vocaris.chm");
}

bool OpenAdminHelp() { return OpenHelpPage(AdminHelpFile(), kAdminHelpContext); }

void AddAdminHelpKey(QWidget* window) {
  if (window->property("adminHelpKey").toBool()) return;  // one is enough
  window->setProperty("adminHelpKey", true);
  window->installEventFilter(new TAdminHelpKey(window));
}

QPushButton* AddAdminHelpButton(QWidget* window, QBoxLayout* row) {
  auto* button = new QPushButton(window);
  button->setObjectName(QStringLiteral("HelpButton"));
  button->setAutoDefault(false);
  RelabelAdminHelpButton(button);
  QObject::connect(button, &QPushButton::clicked, window, [] { OpenAdminHelp(); });
  row->addWidget(button);
  AddAdminHelpKey(window);
  return button;
}

void RelabelAdminHelpButton(QPushButton* button) {
  button->setText(AdminText("Aide", "Help"));
  button->setToolTip(AdminText("L'aide d'AdminVocaris (F1)", "AdminVocaris help (F1)"));
}

}  // namespace vocaris
