// The rhythm window's menu bar: the activity, command, settings and help
// menus, the items of the dictation's writing, and their texts.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "controls/melo_buttons.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_widgets.h"
#include "foundation/message_tables.h"

namespace vocaris {

// Creates the items with empty texts; RelabelMenus fills them in through the stored pointers, so
// it can only run after this.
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
    // CommandClick would stop a playing series in state 1 and could break off an armed tapping in
    // state 4. The item therefore passes the click on only in states 0 and 3, where it starts or
    // replays.
    if (commandState_ == 0 || commandState_ == 3) CommandClick();
  });
  MenuReset = MenuCommand->addAction(QString(), this, [this] { GenerateSeries(); });
  Config = menuBar()->addMenu(QString());
  // No member keeps this action: RelabelMenus finds it as entry 0 of Config, so it must stay the
  // first one added.
  Config->addAction(QString(), this, [this] {
    if (ToleranceBox && ToleranceBox->OnClick) ToleranceBox->OnClick();
  });
  MenuHelp = menuBar()->addMenu(QString());
  MenuSommaire = MenuHelp->addAction(QString(), this, [this] { OpenHelp(4001, true); });
  MenuContexte = MenuHelp->addAction(QString(), this, [this] { OpenPageHelp(); });
  WebSiteItem = AddWebSiteItem(MenuHelp);
  Menuversion = AddAboutItem(MenuHelp);
  UpdateSaveMenus();
}

// Gives texts only to what BuildMenus made; the items of BuildWritingMenus get theirs in
// RelabelWritingMenus.
void TForm_Pulsaro::RelabelMenus() {
  MenuActif->setTitle(GetMessageText(125));
  MenuRendu->setText(GetMessageText(266).trimmed());
  MenuAutoSession->setText(GetMessageText(523));
  SaveParamMenu->setTitle(GetMessageText(500));
  AllMenu->setText(GetMessageText(501));
  WorkMenu->setText(GetMessageText(502));
  MidiMenu->setText(GetMessageText(503));
  MExit->setText(GetMessageText(131));
  MenuCommand->setTitle(GetMessageText(400));
  MenuPlay->setText(GetMessageText(548));
  MenuReset->setText(GetMessageText(447));
  Config->setTitle(GetMessageText(123));
  // value(0) yields a null pointer on an empty list, so this line counts on BuildMenus having
  // added the entry.
  Config->actions().value(0)->setText(GetMessageText(487));
  MenuHelp->setTitle(QStringLiteral("&") + GetMessageText(401));
  MenuSommaire->setText(QStringLiteral("&") + GetMessageText(630));
  MenuContexte->setText(QStringLiteral("&") + GetMessageText(631));
  Menuversion->setText(GetMessageText(629));
}

// The menu items of the dictation's writing, the exchange of the settings, and the
// reset item, which stops what plays or a tapping.
void TForm_Pulsaro::BuildWritingMenus() {
  scriptMenu->setEnabled(true);
  // Added behind the entry from BuildMenus, which keeps place 0 for RelabelMenus.
  MenuSigParam = Config->addAction(QString(), this, [this] { SigParamClick(); });
  MenuTestPlay = Config->addAction(QString(), this, [this] {
    ShowPlayTest();
    CorrectionOptionsChanged();
  });
  MenuTestPlay->setCheckable(true);
  MenuTestPlay->setChecked(settings_.Flags.ShowTestPlayback);
  CorrMode1 = Config->addMenu(QString());
  // MenuScore and MenuCorr2 work as a pair with exactly one checked. Qt flips the clicked item
  // before triggered is sent, so the handler sets the other to the opposite: a click on a checked
  // MenuScore unchecks it and checks MenuCorr2. setChecked does not send triggered, so the two
  // handlers don't call each other.
  MenuScore = CorrMode1->addAction(QString(), this, [this] {
    MenuCorr2->setChecked(!MenuScore->isChecked());
    CorrectionOptionsChanged();
  });
  MenuCorr2 = CorrMode1->addAction(QString(), this, [this] {
    MenuScore->setChecked(!MenuCorr2->isChecked());
    CorrectionOptionsChanged();
  });
  MenuScore->setCheckable(true);
  MenuCorr2->setCheckable(true);
  MenuCorr2->setChecked(settings_.Flags.ShowCorrection);
  MenuScore->setChecked(!settings_.Flags.ShowCorrection);
  MenuPlayCadre1 = new QAction(this);
  // Code 14 makes OnExerciseButton play the copy, unless the window is paused or closing; the item
  // works only while its button is on show.
  connect(MenuPlayCadre1, &QAction::triggered, this, [this] {
    if (PlayTestButton->isVisible()) OnExerciseButton(14, 0);
  });
  MenuCommand->insertAction(MenuReset, MenuPlayCadre1);
  MenuPlayCadre1->setEnabled(false);
  // The reset item stops what plays, or a tapping.
  disconnect(MenuReset, nullptr, nullptr, nullptr);
  // The slot from BuildMenus had to go first, or a click would also generate a series. In states 0
  // and 3 the item now does nothing.
  connect(MenuReset, &QAction::triggered, this, [this] {
    if (commandState_ == 1) CommandButton->Press();
    else if (commandState_ == 4) StopTraining();
  });
  ShareParam = new QMenu(this);
  // Inserted before MExit, so that the exit item stays at the end of the menu.
  MenuActif->insertMenu(MExit, ShareParam);
  ImportParamItem = ShareParam->addAction(QString(), this, [this] { ImportParam(); });
  ExportParamItem = ShareParam->addAction(QString(), this, [this] { ExportParam(); });
}

// MenuReset gets a text here and in RelabelMenus, and the later call wins: this one has to run
// second for the item to read as the stop command it has become.
void TForm_Pulsaro::RelabelWritingMenus() {
  MenuSigParam->setText(GetMessageText(547));
  MenuTestPlay->setText(GetMessageText(545));
  CorrMode1->setTitle(GetMessageText(265));
  MenuScore->setText(GetMessageText(573));
  MenuCorr2->setText(GetMessageText(574));
  MenuPlayCadre1->setText(GetMessageText(549));
  MenuReset->setText(GetMessageText(256));
  ShareParam->setTitle(GetMessageText(1156));
  ImportParamItem->setText(GetMessageText(1157));
  ExportParamItem->setText(GetMessageText(1158));
}

}  // namespace vocaris
