/*
 * Asks whether to remove the suite, and runs the removal from the same window. The constructor
 * builds the question and the progress part together and leaves the window at a fixed size. A yes
 * goes through Button1Click, which enlarges the window and hands TUninstaller a set of callbacks;
 * these write each step into the progress part and finally close the dialog. A no closes it with
 * nothing started. The running_ flag spans the whole run, from the click to the Done callback.
 */
#include "setup/uninstall_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/control_support.h"
#include "platform/dialogs.h"
#include "platform/single_instance.h"
#include "setup/setup_help.h"
#include "setup/setup_messages.h"
#include "setup/uninstaller.h"

namespace vocaris::vocuninst {

// Silent when the claim is First; any other result shows one box and returns false, with a text of
// its own when the claim is Blocked.
bool OnlyUninstallerOpen() {
  const TInstanceLock instance = ClaimFirstInstance(QLatin1String(kUninstallerInstance));
  if (instance.Claim == TInstanceClaim::First) return true;
  if (instance.Claim == TInstanceClaim::Blocked)
    SayInstanceBlocked(instance, QStringLiteral("VocUnInst"), UnInstallLanguage.load() == 1);
  else
    MessageDlg(UnInstall_Lang(9030), DialogType::Warning, DialogButton::OK, UnInstall_Lang(9017));
  return false;
}

TForm1::TForm1(TUninstaller& uninstaller, QWidget* parent) : TPackageRunDialog(parent), uninstaller_(uninstaller) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(UnInstall_Lang(9017));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 18);
  layout->setSpacing(16);
  // The setup texts break lines with a carriage return, which the label needs as a newline.
  Label1 = new QLabel(UnInstall_Lang(9001).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);

  // The removal's progress, shown once it starts.
  progress_ = std::make_unique<TPackageProgress>(this, layout, UnInstall_Lang(9021),
                                                 UnInstallLanguage.load() == 1 ? QStringLiteral("Cancel") : QStringLiteral("Annuler"));
  // These four point at widgets of progress_, so both names reach the same objects.
  Label_Step = progress_->Label_Step;
  ProgressBar = progress_->ProgressBar;
  Label_Output = progress_->Label_Output;
  Memo_Output = progress_->Memo_Output;
  QFont bold = Label_Step->font();
  bold.setBold(true);
  Label_Step->setFont(bold);

  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(UnInstall_Lang(9002), this);
  Button2 = new QPushButton(UnInstall_Lang(9003), this);
  Button2->setDefault(true);
  Button1->setAutoDefault(false);  // Enter answers the default "Non", never the removal
  Button1->setMinimumWidth(96);
  Button2->setMinimumWidth(96);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addSpacing(18);
  buttons->addWidget(Button2);
  buttons->addStretch();
  Button_Help = new QPushButton(UnInstallLanguage.load() == 1 ? QStringLiteral("Help") : QStringLiteral("Aide"), this);
  Button_Help->setAutoDefault(false);
  buttons->addWidget(Button_Help);
  layout->addLayout(buttons);
  AddSetupHelpKey(this, [] { return UnInstallLanguage.load(); });
  connect(Button_Help, &QPushButton::clicked, this, [] { OpenSetupHelp(UnInstallLanguage.load()); });
  setFixedSize(sizeHint());
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm1::ShowProgress() {
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  progress_->Show();
  // Room for the tools' output, and no more resizing while it comes.
  setMinimumSize(0, 0);
  // The constructor's setFixedSize set both limits; the window can grow only once both are lifted.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Recomputes the layout now, so that the sizeHint below counts the widgets just shown.
  layout()->activate();
  // Grown downwards from where the question stood, its buttons would fall
  // off a small screen: the grown window is put back on the screen, whole.
  FitOnScreen(this, sizeHint());
  // Locks the size FitOnScreen settled on, which may differ from the hint.
  setFixedSize(size());
}

void TForm1::Button1Click() {
  if (running_) return;
  // Set before StartUninstall, which can call Done before it returns, for example when rights are
  // refused; set afterwards, it would stay true.
  running_ = true;
  ShowProgress();
  TUninstaller::Watch watch;
  watch.Step = [this](const QString& step) { progress_->SetStep(step); };
  watch.package = progress_->Events(UnInstall_Lang(9018), UnInstall_Lang(9019).replace(
                                                              QLatin1String("%2"), QString::number(kPackageLockTimeoutSeconds)));
  // Each outcome ends in accept, so the dialog's result does not tell whether anything was
  // removed; the uninstaller's own box has already said so.
  watch.Done = [this](TUninstaller::Outcome) {
    running_ = false;
    accept();
  };
  uninstaller_.StartUninstall(std::move(watch));
}

void TForm1::Button2Click() { reject(); }

}  // namespace vocaris::vocuninst
