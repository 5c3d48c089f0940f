/*
 * Opens the administration program's help page and gives a window two ways to it, the F1 key and a
 * button. Both read the window's anchor property only when used, so it may be set after they are
 * added. The button brings the key with it, and a window already marked as having the key gets no
 * second one.
 */
#include "admin/admin_help.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "admin/admin_messages.h"
#include "platform/help.h"

namespace vocaris {

QString AdminHelpFile() {
  return AdminLanguageSetting == 1 ? QStringLiteral("Vocaris_eng.chm") : QStringLiteral("Vocaris.chm");
}

bool OpenAdminHelp(const QString& anchor) { return OpenHelpPageAt(AdminHelpFile(), kAdminHelpContext, anchor); }

namespace {
void OpenWindowHelp(const QPointer<QWidget>& window) {
  // An anchor never set reads as an empty string, and a destroyed window gives one too: no
  // paragraph is then named.
  OpenAdminHelp(window ? window->property("adminHelpAnchor").toString() : QString());
}
}  // namespace

void AddAdminHelpKey(QWidget* window) {
  if (window->property("adminHelpKey").toBool()) return;  // one is enough
  window->setProperty("adminHelpKey", true);
  OpenHelpOnF1(window, [w = QPointer<QWidget>(window)] { OpenWindowHelp(w); });
}

QPushButton* AddAdminHelpButton(QWidget* window, QBoxLayout* row) {
  auto* button = new QPushButton(window);
  button->setObjectName(QStringLiteral("HelpButton"));
  // Otherwise Enter in a dialog could press Help.
  button->setAutoDefault(false);
  RelabelAdminHelpButton(button);
  QObject::connect(button, &QPushButton::clicked, window, [w = QPointer<QWidget>(window)] { OpenWindowHelp(w); });
  row->addWidget(button);
  AddAdminHelpKey(window);
  return button;
}

void RelabelAdminHelpButton(QPushButton* button) {
  button->setText(AdminText("Aide", "Help"));
  button->setToolTip(AdminText("L'aide d'AdminVocaris (F1)", "AdminVocaris help (F1)"));
}

}  // namespace vocaris
