#include "setup/uninstall_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/setup_messages.h"
#include "setup/uninstaller.h"

namespace vocaris::vocuninst {

TForm1::TForm1(TUninstaller& uninstaller, QWidget* parent) : QDialog(parent), uninstaller_(uninstaller) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(UnInstallLanguage == 1 ? QStringLiteral("Uninstalling Vocaris")
                                        : QStringLiteral("Désinstallation de Vocaris"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 18);
  layout->setSpacing(20);
  Label1 = new QLabel(UnInstall_Lang(9001).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(UnInstall_Lang(9002), this);
  Button2 = new QPushButton(UnInstall_Lang(9003), this);
  Button2->setDefault(true);
  Button1->setMinimumWidth(96);
  Button2->setMinimumWidth(96);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addSpacing(18);
  buttons->addWidget(Button2);
  buttons->addStretch();
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm1::Button1Click() {
  uninstaller_.RunUninstall();
  accept();
}

void TForm1::Button2Click() { reject(); }

}  // namespace vocaris::vocuninst
