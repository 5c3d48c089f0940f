#pragma once
// The uninstaller's one window: a question and two buttons; once the user
// said yes, the steps of the removal, the package tools' progress and their
// output as it comes. The window stays alive while the tools run, and one
// removal at a time runs from it.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vocaris {

class TUninstaller;

namespace vocuninst {

class TForm1 : public QDialog {
public:
  explicit TForm1(TUninstaller& uninstaller, QWidget* parent = nullptr);

  void Button1Click();
  void Button2Click();
  // While the removal runs the window cannot be closed.
  void reject() override;

  bool Running() const { return running_; }

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* Label_Step = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label_Output = nullptr;
  QPlainTextEdit* Memo_Output = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void ShowProgress();

  TUninstaller& uninstaller_;
  bool running_ = false;
  bool waitingForLock_ = false;
};

}  // namespace vocuninst
}  // namespace vocaris
