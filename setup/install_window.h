#pragma once
// The installation window of Netstall (`TForm_Install`, caption "Installation
// de l'application"): opened modally by the launcher once its checks passed;
// tests the session's rights when it is made, then runs the installation on
// its continue button. While the package tools run, the window shows the
// step, their progress and their output as it comes; it stays alive, cannot
// be closed, and starts one installation at a time.

#include <functional>
#include <memory>

#include "setup/package_progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vocaris {

class TInstallation;

// While the installation runs the window cannot be closed.
class TForm_Install : public TPackageRunDialog {
public:
  // What the installation tells the launcher.
  struct Launcher {
    std::function<void()> Hide;
    std::function<void()> Show;
    std::function<void(const QString&)> SetNotice;
    std::function<void()> HideInstallButton;
    std::function<void()> StopProgram;
  };

  TForm_Install(TInstallation& installation, Launcher launcher, QWidget* parent = nullptr);

  // What the launcher's notice says after an installation that ended with
  // `outcome` (a TInstallation::Outcome), in the installer's language:
  // `baseForGroup` when only the suite's group may write the base, and
  // `packageFailure` how the package tools failed. Empty when the program
  // stops.
  static QString ClosingNotice(int outcome, bool baseForGroup, const QString& packageFailure);

  // False when the rights test refused the installation (the program stops).
  bool RightsGranted() const { return rightsGranted_; }
  void LoadCaptions();

  void Button_AbortClick();
  void StartInstall();
  // Completes a suite the package tools installed already (an earlier
  // completion failed or never ran), without the package's step.
  void FinishInstall();


  QLabel* Label_Text = nullptr;
  QLabel* Label_Step = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label_Output = nullptr;
  QPlainTextEdit* Memo_Output = nullptr;
  QPushButton* Button_Abort = nullptr;
  QPushButton* Button_Continue = nullptr;
  QPushButton* Button_Help = nullptr;

private:
  void ShowProgress();
  void SetStep(const QString& step);
  // After the package tools: the completion, or the failure told.
  void PackageDone(int outcome);

  // Tells the launcher how the installation ended and closes the window.
  void EndWith(int outcome);

  TInstallation& installation_;
  Launcher launcher_;
  std::unique_ptr<TPackageProgress> progress_;
  bool rightsGranted_ = false;
};

}  // namespace vocaris
