/*
 * Runs a software installation from a modal window and reports its end to the launcher.
 * StartInstall hands the package step to TInstallation with a callback; PackageDone takes the
 * result, has AchInstCpl complete the base and the computer's settings if the package went in, and
 * passes the final outcome to EndWith. FinishInstall goes straight to that completion. EndWith
 * alone turns an outcome into launcher calls and closes the window, while ClosingNotice only words
 * the notice. running_ keeps a second start or an abort out between StartInstall and the end of
 * PackageDone.
 */
#include "setup/install_window.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "setup/installateur.h"
#include "setup/package_runner.h"
#include "setup/setup_help.h"
#include "setup/setup_messages.h"
#include "setup/setup_rights.h"

namespace vocaris {

TForm_Install::TForm_Install(TInstallation& installation, Launcher launcher, QWidget* parent)
    : TPackageRunDialog(parent), installation_(installation), launcher_(std::move(launcher)) {
  setObjectName(QStringLiteral("Form_Install"));
  setMinimumWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 18);
  layout->setSpacing(14);
  Label_Text = new QLabel(this);
  QFont big = Label_Text->font();
  // Relative to the platform's own font: 10 points become 12.5.
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  Label_Text->setFont(big);
  Label_Text->setWordWrap(true);
  Label_Text->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label_Text);

  // The installation's progress, shown once it starts.
  progress_ = std::make_unique<TPackageProgress>(this, layout, QString(),
                                                 NstaLanguage.load() == 1 ? QStringLiteral("Cancel") : QStringLiteral("Annuler"));
  // Second names for widgets progress_ made; LoadCaptions writes through Label_Output, so
  // progress_ has to exist before it is called.
  Label_Step = progress_->Label_Step;
  ProgressBar = progress_->ProgressBar;
  Label_Output = progress_->Label_Output;
  Memo_Output = progress_->Memo_Output;

  auto* buttons = new QHBoxLayout;
  Button_Abort = new QPushButton(this);
  Button_Continue = new QPushButton(this);
  Button_Continue->setDefault(true);
  // Enter continues, as the default button says; the abort takes a click or Escape.
  Button_Continue->setFocus();
  Button_Help = new QPushButton(this);
  // A dialog's push buttons are auto-default: with the focus here, Enter would open the help
  // instead of continuing.
  Button_Help->setAutoDefault(false);
  buttons->addWidget(Button_Abort);
  buttons->addStretch();
  buttons->addWidget(Button_Help);
  buttons->addWidget(Button_Continue);
  layout->addLayout(buttons);
  // The language is read when help is asked for, not captured now, so a later change of language
  // is followed.
  AddSetupHelpKey(this, [] { return NstaLanguage.load(); });
  connect(Button_Help, &QPushButton::clicked, this, [] { OpenSetupHelp(NstaLanguage.load()); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { Button_AbortClick(); });
  connect(Button_Continue, &QPushButton::clicked, this, [this] { StartInstall(); });

  TInstallLog& log = installation_.Log();
  log.AddAndWrite(TLogLine("Form_Install.Create  entrée: CurDir  = ", "Form_Install.Create  entry: CurDir  = ") +
                  QDir::currentPath());
  // A refusal is only recorded and reported: the window is still built and StartInstall does not
  // test it, so the caller has to ask RightsGranted() first.
  rightsGranted_ = HasFullRights();
  if (!rightsGranted_) {
    ReportRights();
    log.AddAndWrite(TLogLine("Le système ou la session n'autorise pas l'installation du logiciel",
                             "The system or the session does not allow installing the software"));
  }
  log.AddAndWrite(TLogLine("Form_Install.Create : sortie", "Form_Install.Create: exit"));
  LoadCaptions();
}

void TForm_Install::LoadCaptions() {
  setWindowTitle(Nsta_Language(170));
  Label_Text->setText(Nsta_Language(136));
  Label_Output->setText(Nsta_Language(174));
  Button_Abort->setText(Nsta_Language(146));
  Button_Continue->setText(Nsta_Language(151));
  Button_Help->setText(NstaLanguage.load() == 1 ? QStringLiteral("Help") : QStringLiteral("Aide"));
}

// Closes without going through EndWith: the launcher gets no notice and its program is not
// stopped.
void TForm_Install::Button_AbortClick() {
  if (running_) return;
  MessageDlg(Nsta_Language(508), DialogType::Custom, DialogButton::OK, Nsta_Language(101));
  reject();
}

// Neither button is enabled again afterwards, since each way out of the run ends in EndWith, which
// closes the window.
void TForm_Install::ShowProgress() {
  Button_Abort->setEnabled(false);
  Button_Continue->setEnabled(false);
  progress_->Show();
  adjustSize();
}

void TForm_Install::SetStep(const QString& step) { progress_->SetStep(step); }

void TForm_Install::StartInstall() {
  if (running_) return;
  // Set before any other work, as the window goes on handling events while the package tools run.
  running_ = true;
  if (launcher_.Hide) launcher_.Hide();
  TInstallLog& log = installation_.Log();
  log.AddAndWrite(TLogLine("StartInstall : entrée", "StartInstall: entry"));
  installation_.DeleteOldModuleSettings();
  ShowProgress();
  SetStep(Nsta_Language(171));
  log.AddAndWrite(TLogLine("StartInstall : avant RunPackageInstall", "StartInstall: before RunPackageInstall"));
  // StartPackageInstall wraps the Finished event given here: the progress display's own handler
  // runs first, then PackageDone. The message's marks start at %2, which takes the lock timeout in
  // seconds.
  TPackageEvents events = progress_->Events(
      Nsta_Language(171), Nsta_Language(172).replace(QLatin1String("%2"), QString::number(kPackageLockTimeoutSeconds)));
  // The callback may run before this call returns, when the package is not found or the tools are
  // busy. PackageDone then closes the window from inside it, so the progress must be set up
  // earlier and nothing may follow.
  installation_.StartPackageInstall(std::move(events), [this](TInstallation::Outcome outcome) { PackageDone(int(outcome)); });
}

// The outcome travels as an int because the header only declares TInstallation ahead and cannot
// name its nested Outcome. Stopped matches neither branch below: StartPackageInstall has already
// told the user, and EndWith stops the program.
void TForm_Install::PackageDone(int result) {
  auto outcome = TInstallation::Outcome(result);
  if (outcome == TInstallation::Outcome::Completed) {
    SetStep(Nsta_Language(173));
    // An empty range makes the bar a busy indicator, as the completion reports no amount of work
    // done.
    ProgressBar->setRange(0, 0);
    // The completion works on this thread: its step is drawn before it starts.
    repaint();
    // Completed meant only that the package is installed; the completion's own outcome replaces it
    // and may still be Failed, NotInstalled or Stopped.
    outcome = installation_.AchInstCpl();
  } else if (outcome == TInstallation::Outcome::PackageFailed) {
    installation_.Log().AddAndWrite(TLogLine("StartInstall : l'outil des paquets a échoué, installation non achevée",
                                             "StartInstall: the package tools failed, installation not completed"));
    MessageDlg(installation_.PackageFailure(), DialogType::Error, DialogButton::OK, Nsta_Language(101));
  }
  installation_.Log().AddAndWrite(
      TLogLine("StartInstall : sortie après RunPackageInstall", "StartInstall: exit after RunPackageInstall"));
  // Cleared before EndWith, which closes a window that cannot be closed during a run.
  running_ = false;
  EndWith(int(outcome));
}

void TForm_Install::FinishInstall() {
  if (launcher_.Hide) launcher_.Hide();
  installation_.Log().AddAndWrite(TLogLine("FinishInstall : achèvement d'une installation inachevée",
                                           "FinishInstall: completing an installation not completed"));
  EndWith(int(installation_.AchInstCpl()));
}

QString TForm_Install::ClosingNotice(int outcome, bool baseForGroup, const QString& packageFailure) {
  switch (TInstallation::Outcome(outcome)) {
    case TInstallation::Outcome::Completed:
      // Accounts outside the group cannot write the base: the administrator
      // learns it here, with the way to add them.
      return Nsta_Language(150) + (baseForGroup ? QLatin1String("\n\n") + Nsta_Language(521) : QString());
    case TInstallation::Outcome::NotInstalled:
      return QStringList{Nsta_Language(160), Nsta_Language(161), Nsta_Language(162), Nsta_Language(163)}.join(
          QLatin1Char('\n'));
    case TInstallation::Outcome::Failed:
      return Nsta_Language(160) + QLatin1Char('\n') + Nsta_Language(161);
    // The failure text separates its lines with \r, and only the first two are kept: "A\rB\rC"
    // gives "A" and "B" under the heading.
    case TInstallation::Outcome::PackageFailed:
      // The box told the whole failure; the launcher keeps how the tool ended.
      return Nsta_Language(160) + QLatin1Char('\n') + packageFailure.section(QLatin1Char('\r'), 0, 0) +
             QLatin1Char('\n') + packageFailure.section(QLatin1Char('\r'), 1, 1);
    case TInstallation::Outcome::Stopped:
      break;
  }
  return QString();
}

void TForm_Install::EndWith(int result) {
  const auto outcome = TInstallation::Outcome(result);
  switch (outcome) {
    // A base that was kept or designated needs no box. The box becomes a warning when the settings
    // had named a base that was missing or incomplete.
    case TInstallation::Outcome::Completed:
      // A base the completion made or took up on a computer that had one
      // may not be the school's: said before the end, with how to designate
      // the school's own.
      if ((installation_.Origin() == TInstallation::BaseOrigin::Made ||
           installation_.Origin() == TInstallation::BaseOrigin::TakenUp) &&
          !installation_.MadeFirstBase())
        MessageDlg(installation_.BaseNotice().join(QLatin1String("\r\r")),
                   installation_.ReplacedVocarBase().isEmpty() ? DialogType::Information : DialogType::Warning,
                   DialogButton::OK, Nsta_Language(101));
      if (launcher_.HideInstallButton) launcher_.HideInstallButton();
      break;
    case TInstallation::Outcome::NotInstalled:
    case TInstallation::Outcome::Failed:
    case TInstallation::Outcome::PackageFailed:
      break;
    case TInstallation::Outcome::Stopped:
      if (launcher_.StopProgram) launcher_.StopProgram();
      break;
  }
  // Stopped yields an empty notice, so SetNotice is skipped after StopProgram.
  if (const QString notice = ClosingNotice(result, installation_.BaseForGroup(), installation_.PackageFailure());
      !notice.isEmpty() && launcher_.SetNotice)
    launcher_.SetNotice(notice);
  // Only a completed installation accepts, so the dialog's result tells success from every other
  // end.
  if (outcome == TInstallation::Outcome::Completed)
    accept();
  else
    reject();
}

}  // namespace vocaris
