// The rhythm window's menu bar: the activity, command, settings and help
// menus, and their texts.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "foundation/message_tables.h"

namespace vocaris {

void TForm_Pulsaro::BuildMenus() {
  MenuActif = menuBar()->addMenu(QString());
  MenuRendu = MenuActif->addAction(QString(), this, [this] { MenuRenduClick(); });
  MenuAutoSession = MenuActif->addAction(QString(), this, [this] { MenuAutoSessionClick(); });
  MenuAutoSession->setCheckable(true);
  MenuAutoSession->setEnabled(user_.Code != 0);
  SaveParamMenu = MenuActif->addMenu(QString());
  AllMenu = SaveParamMenu->addAction(QString(), this, [this] {
    SaveWorkSettings();
    SaveSoundSettings();
  });
  WorkMenu = SaveParamMenu->addAction(QString(), this, [this] { SaveWorkSettings(); });
  MidiMenu = SaveParamMenu->addAction(QString(), this, [this] { SaveSoundSettings(); });
  MenuActif->addSeparator();
  MExit = MenuActif->addAction(QString(), this, [this] {
    if (CurriculumMode()) StoreCycleState();
    else close();
  });
  MenuCommand = menuBar()->addMenu(QString());
  MenuPlay = MenuCommand->addAction(QString(), this, [this] {
    if (commandState_ == 0 || commandState_ == 3) CommandClick();
  });
  MenuReset = MenuCommand->addAction(QString(), this, [this] { GenerateSeries(); });
  Config = menuBar()->addMenu(QString());
  Config->addAction(QString(), this, [this] {
    if (ToleranceBox && ToleranceBox->OnClick) ToleranceBox->OnClick();
  });
  MenuHelp = menuBar()->addMenu(QString());
  MenuSommaire = MenuHelp->addAction(QString(), this, [this] { OpenHelp(4001, true); });
  MenuContexte = MenuHelp->addAction(QString(), this, [this] { OpenHelp(HelpContext(), true); });
  WebSiteItem = AddWebSiteItem(MenuHelp);
  Menuversion = AddAboutItem(MenuHelp);
  UpdateSaveMenus();
}

void TForm_Pulsaro::RelabelMenus() {
  MenuActif->setTitle(GetMessageText(125));
  MenuRendu->setText(GetMessageText(266).trimmed());
  MenuAutoSession->setText(GetMessageText(523));
  SaveParamMenu->setTitle(GetMessageText(500));
  AllMenu->setText(GetMessageText(501));
  WorkMenu->setText(GetMessageText(502));
  MidiMenu->setText(GetMessageText(503));
  MExit->setText(GetMessageText(84));
  MenuCommand->setTitle(GetMessageText(400));
  MenuPlay->setText(GetMessageText(548));
  MenuReset->setText(GetMessageText(447));
  Config->setTitle(GetMessageText(123));
  Config->actions().value(0)->setText(GetMessageText(487));
  MenuHelp->setTitle(QStringLiteral("&") + GetMessageText(401));
  MenuSommaire->setText(QStringLiteral("&") + GetMessageText(630));
  MenuContexte->setText(QStringLiteral("&") + GetMessageText(631));
  Menuversion->setText(GetMessageText(629));
}

}  // namespace vocaris
