/*
 * Shows which base this computer is set to use, the local one or one designated on the network,
 * and lets a user with full rights change it here or on another computer whose share is mounted.
 * The pending choice lives in two values, DesignatedBaseText (the folder) and NetworkStartChoice
 * (whether the network base is taken). The constructor loads them into the widgets through
 * ShowCurrentDesignation, then RadioClicked and Designate work on them without writing settings
 * themselves. The Apply methods write both values together. A folder chooser is shared by
 * Designate and ApplyElsewhere, and its result code decides whether it is kept for the next use.
 */
#include "admin/designation_dialog.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/admin_base.h"
#include "admin/admin_help.h"
#include "admin/admin_messages.h"
#include "admin/folder_chooser.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"
#include "shell/rights.h"

namespace vocaris {

// Builds the widgets first, then reads the rights, fills in the captions and the current state,
// and connects the signals last. RelabelDesignationDialog and ShowCurrentDesignation dereference
// the widgets, so they must stay after the creation code.
TForm_AdminVocaris::TForm_AdminVocaris(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_AdminVocaris"));
  setWindowTitle(QStringLiteral("Administration Réseau de Vocaris"));
  auto* layout = new QVBoxLayout(this);
  Panel1 = new QLabel(this);
  QFont bold = Panel1->font();
  bold.setBold(true);
  Panel1->setFont(bold);
  layout->addWidget(Panel1);
  Panel2 = new QLabel(this);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Sunken);
  Panel2->setMinimumHeight(28);
  layout->addWidget(Panel2);
  RadioGroup1 = new QGroupBox(this);
  auto* radios = new QVBoxLayout(RadioGroup1);
  RadioLocal = new QRadioButton(RadioGroup1);
  RadioNetwork = new QRadioButton(RadioGroup1);
  radios->addWidget(RadioLocal);
  radios->addWidget(RadioNetwork);
  layout->addWidget(RadioGroup1);
  Panel4 = new QLabel(this);
  Panel4->setAutoFillBackground(true);
  Panel4->setMinimumHeight(24);
  layout->addWidget(Panel4);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button3 = new QPushButton(this);
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  HelpButton = AddAdminHelpButton(this, buttons);
  setProperty("adminHelpAnchor", QString::fromLatin1(kAdminHelpPlaces));
  buttons->addWidget(Button3);
  layout->addLayout(buttons);
  // A line of its own: shown once a base is designated, its caption whole
  // in either language beside the others.
  layout->addWidget(Button2, 0, Qt::AlignLeft);
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Label1->hide();
  layout->addWidget(Label1);
  Button4 = new QPushButton(this);
  layout->addWidget(Button4, 0, Qt::AlignLeft);
  setMinimumWidth(560);

  // Read once and kept for the life of the window. It must be set before ShowCurrentDesignation,
  // which enables the radios according to it and would otherwise undo the read-only state prepared
  // here.
  rights_ = HasFullRights();
  if (!rights_) {
    Button1->hide();
    Button2->hide();
    Label1->show();
    RadioGroup1->setEnabled(false);
    Button4->setEnabled(false);
  }
  RelabelDesignationDialog();
  ShowCurrentDesignation();
  connect(Button1, &QPushButton::clicked, this, &TForm_AdminVocaris::Designate);
  connect(Button2, &QPushButton::clicked, this, &TForm_AdminVocaris::ApplyHere);
  connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button4, &QPushButton::clicked, this, &TForm_AdminVocaris::ApplyElsewhere);
  // Uses clicked rather than toggled: setChecked in ShowCurrentDesignation does not emit clicked,
  // so loading the stored state never passes for a choice by the user.
  connect(RadioLocal, &QRadioButton::clicked, this, [this] { RadioClicked(0); });
  connect(RadioNetwork, &QRadioButton::clicked, this, [this] { RadioClicked(1); });
}

// The chooser is also a Qt child of this window. Deleting it here is sound because a QObject
// leaves its parent's child list when destroyed, so the base destructor does not delete it again;
// a null pointer is harmless.
TForm_AdminVocaris::~TForm_AdminVocaris() { delete chooser_; }

void TForm_AdminVocaris::RelabelDesignationDialog() {
  setWindowTitle(AdminText("Administration Réseau de Vocaris", "Vocaris network administration"));
  Panel1->setText(GetAdminText(7105));
  RadioGroup1->setTitle(GetAdminText(7106));
  RadioLocal->setText(GetAdminText(7004));
  RadioNetwork->setText(GetAdminText(7107));
  Button1->setText(GetAdminText(7108));
  Button2->setText(GetAdminText(7109));
  Button3->setText(GetAdminText(7110));
  Button4->setText(GetAdminText(7111));
  Button1->setToolTip(AdminText("Choisir le dossier de la base partagée sur le réseau",
                                "Choose the folder of the database shared on the network"));
  Button2->setToolTip(AdminText("Enregistrer ce choix dans les réglages de cet ordinateur",
                                "Save this choice in this computer's settings"));
  Button3->setToolTip(AdminText("Fermer cette fenêtre", "Close this window"));
  Button4->setToolTip(AdminText("Écrire ce choix dans les réglages d'un autre ordinateur dont le partage est monté ici",
                                "Write this choice into the settings of another computer whose share is mounted here"));
  RelabelAdminHelpButton(HelpButton);
  // "Cannot be changed" with its reason beside it, not only in its hint.
  Label1->setText(GetAdminText(7098) + QLatin1Char('\n') + GetAdminText(7099).replace(QLatin1Char('\r'), QLatin1Char(' ')));
  // The message separates its lines with carriage returns. The hint keeps them as line breaks,
  // while the label above joins them with spaces and leaves the wrapping to the widget.
  Label1->setToolTip(GetAdminText(7099).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// The colour shows only because Panel4 fills its own background, set in the constructor. The text
// is always white, so callers need to pass a dark colour; an empty text leaves a plain coloured
// band.
void TForm_AdminVocaris::SetStatus(const QString& text, const QColor& colour) {
  Panel4->setText(text);
  QPalette palette = Panel4->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, Qt::white);
  Panel4->setPalette(palette);
}

// Sorts the stored setting into three cases: no folder with the expected subfolders (local, radios
// locked), a usable folder with the network base chosen, and a usable folder with the local base
// chosen. NetworkStartChoice is set in each case to match the checked radio.
void TForm_AdminVocaris::ShowCurrentDesignation() {
  const QString stored = ReadRemoteBaseDir();
  if (!HasBaseSubfolders(stored)) {
    Panel2->setText(GetAdminText(7092));
    RadioLocal->setChecked(true);
    RadioGroup1->setEnabled(false);
    // Nothing to choose between until a remote base is designated: said so.
    QString reason = GetAdminText(7097);
    // The reason follows a colon, so its first letter is lowered. The test for empty protects the
    // access to character 0.
    if (!reason.isEmpty()) reason[0] = reason[0].toLower();
    // Both values go into a single arg call, so a percent sign inside the first text cannot be
    // taken for a place marker when the second is inserted.
    SetStatus(AdminText("%1 : %2", "%1: %2").arg(GetAdminText(7098), reason), QColor(0, 0, 160));
    NetworkStartChoice = false;
  } else if (IsNetworkBaseChosen()) {
    Panel2->setText(GetAdminText(7093) + DesignatedBaseText);
    RadioNetwork->setChecked(true);
    RadioGroup1->setEnabled(rights_);
    NetworkStartChoice = true;
  } else {
    Panel2->setText(GetAdminText(7092));
    RadioLocal->setChecked(true);
    RadioGroup1->setEnabled(rights_);
    NetworkStartChoice = false;
  }
  Button2->hide();
  // Reference value for Designate, which compares a new choice with it to tell whether there is
  // something to save.
  designatedAtOpening_ = DesignatedBaseText;
}

void TForm_AdminVocaris::RadioClicked(int item) {
  if (!rights_) return;
  Button2->setVisible(!Button2->isVisible());
  // Item 1 is the network radio, item 0 the local one. This changes the pending choice; the
  // settings are written later by ApplyHere or ApplyElsewhere.
  NetworkStartChoice = item == 1;
  Panel2->setText(item == 1 ? GetAdminText(7093) + QDir::toNativeSeparators(DesignatedBaseText) : GetAdminText(7092));
}

// Creates the chooser on first use or after a caller has deleted it. The mode is set again on each
// call because a kept chooser may last have served the other caller; ApplyElsewhere puts its own
// window title on afterwards.
TForm_ouline* TForm_AdminVocaris::Chooser() {
  if (chooser_ == nullptr) chooser_ = new TForm_ouline(this);
  chooser_->SetMode(kChooseDesignation, GetAdminText(7094));
  return chooser_;
}

void TForm_AdminVocaris::Designate() {
  TForm_ouline* chooser = Chooser();
  chooser->ChooserTarget = kTargetThisComputer;
  chooser->Label1->setText(GetAdminText(7102));
  chooser->Label2->setText(QDir::toNativeSeparators(DesignatedBaseText));
  chooser->ShowTopPanel(true);
  chooser->ShowFolder(DesignatedBaseText);
  const int result = ExecDialog(*chooser);
  // Results below 4, and 11 and 12, end the chooser's life; others, such as 5, keep it for the
  // next call. After the deletion the local pointer dangles, so the code below may use only the
  // result and DesignatedBaseText. Clearing chooser_ makes Chooser build a new one and keeps the
  // destructor from deleting twice.
  if (result < 4 || result == 11 || result == 12) {
    delete chooser_;
    chooser_ = nullptr;
  }
  if (result == mrCancel || result == 5) return;
  if (!TForm_ouline::IsChosenBaseValid(DesignatedBaseText)) {
    MessageDlg(GetAdminText(7104), DialogType::Warning, DialogButton::OK);
    return;
  }
  if (!rights_) return;
  // An exact, case-sensitive comparison of text: another spelling of the same folder counts as a
  // new designation and offers the save button.
  if (DesignatedBaseText != designatedAtOpening_) {
    Button2->show();
    SetStatus(GetAdminText(7101) + QDir::toNativeSeparators(DesignatedBaseText), QColor(202, 0, 0));
  } else {
    SetStatus(QString(), QColor(0, 0, 160));
    Button2->setVisible(NetworkStartChoice);
  }
}

bool TForm_AdminVocaris::ApplyDesignationHere() { return WriteNetworkBaseChoice(DesignatedBaseText, NetworkStartChoice); }

// Reports success or failure alone. ApplyElsewhere calls the same writer directly because it also
// wants the fault text for its message.
bool TForm_AdminVocaris::ApplyDesignationRemote(const QString& computer) {
  return WriteNetworkBaseChoiceRemote(computer, DesignatedBaseText, NetworkStartChoice);
}

void TForm_AdminVocaris::ApplyHere() {
  if (ApplyDesignationHere()) {
    Button2->hide();
    // The saved folder becomes the new reference, so choosing it again in Designate is no longer
    // announced as a change. On failure the reference and the button stay as they were, and the
    // user can try again.
    designatedAtOpening_ = DesignatedBaseText;
    Panel2->setText(QDir::toNativeSeparators(DesignatedBaseText));
    SetStatus(QString(), QColor(0, 0, 160));
  } else {
    MessageDlg(GetAdminText(7100), DialogType::Warning, DialogButton::OK);
  }
  // Lifts the lock ShowCurrentDesignation puts on the radios when no usable base is stored,
  // without reopening the window.
  RadioGroup1->setEnabled(true);
}

// Asks for the other computer's folder, then writes the pending base and start choice into its
// settings. This window's own reference folder and save button are left alone, since nothing was
// saved for this computer.
void TForm_AdminVocaris::ApplyElsewhere() {
  TForm_ouline* chooser = Chooser();
  chooser->ChooserTarget = kTargetOtherComputer;
  chooser->setWindowTitle(AdminText("Désigner la base pour un autre ordinateur",
                                    "Designate the database for another computer"));
  chooser->Label1->setText(AdminText("L'autre ordinateur : son partage monté ici\n(sa racine, son dossier /etc/xdg "
                                     "ou son dossier /etc/xdg/Vocaris)",
                                     "The other computer: its share mounted here\n(its root, its /etc/xdg folder or "
                                     "its /etc/xdg/Vocaris folder)"));
  chooser->Label2->setText(OtherComputerText);
  chooser->ShowTopPanel(true);
  const int result = ExecDialog(*chooser);
  const bool hidden = result > 13;
  if (!hidden && (result < 4 || result == 11 || result == 12)) {
    delete chooser_;
    chooser_ = nullptr;
  }
  // Only 11 and 14 go on to the write. For example, 11 deletes the chooser and continues, 14 keeps
  // it and continues, 12 deletes it and stops, and 5 keeps it and stops. An empty computer folder
  // also stops here, without a message.
  if ((result != 11 && result != 14) || OtherComputerText.isEmpty()) return;
  QString fault;
  if (!WriteNetworkBaseChoiceRemote(OtherComputerText, DesignatedBaseText, NetworkStartChoice, &fault)) {
    MessageDlg(GetAdminText(7103).arg(fault), DialogType::Warning, DialogButton::OK);
    return;
  }
  MessageDlg(AdminText("Les réglages de l'autre ordinateur sont écrits :\r%1",
                       "The other computer's settings are written:\r%1")
                 .arg(RemoteMachineSettingsFile(OtherComputerText)),
             DialogType::Information, DialogButton::OK);
}

}  // namespace vocaris
