#include "admin/admin_help.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "admin/admin_messages.h"
#include "platform/help.h"

namespace vocaris {

QString AdminHelpFile() {
  return AdminLanguageSetting == 1 ? QStringLiteral("Vocaris_eng.chm") : QStringLiteral("Vocaris.chm");
}

bool OpenAdminHelp() { return OpenHelpPage(AdminHelpFile(), kAdminHelpContext); }

void AddAdminHelpKey(QWidget* window) {
  if (window->property("adminHelpKey").toBool()) return;  // one is enough
  window->setProperty("adminHelpKey", true);
  OpenHelpOnF1(window, [] { OpenAdminHelp(); });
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
