#pragma once
// The uninstaller's one window: a question and two buttons; once the user
// said yes, the steps of the removal, the package tools' progress and their
// output as it comes. The window stays alive while the tools run, and one
// removal at a time runs from it.

#include <memory>

#include "setup/package_progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vocaris {

class TUninstaller;

namespace vocuninst {

// Whether this is the only uninstaller open in the session (it stays so for
// the life of the process). A second copy's window would lie exactly over
// the first one's: it says so instead, in the user's language, and opens none.
bool OnlyUninstallerOpen();
// The name of its single-instance lock.
inline constexpr char kUninstallerInstance[] = "VocUnInstIsRunning";

// While the removal runs the window cannot be closed.
class TForm1 : public TPackageRunDialog {
public:
  explicit TForm1(TUninstaller& uninstaller, QWidget* parent = nullptr);

  void Button1Click();
  void Button2Click();

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button_Help = nullptr;
  QLabel* Label_Step = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label_Output = nullptr;
  QPlainTextEdit* Memo_Output = nullptr;

private:
  void ShowProgress();

  TUninstaller& uninstaller_;
  std::unique_ptr<TPackageProgress> progress_;
};

}  // namespace vocuninst
}  // namespace vocaris
