#pragma once
// The part of the installer's and the uninstaller's windows that follows the
// package tools: the current step, their progress (busy until they tell it)
// and their output as it comes, hidden until a run starts. A window that
// shows it stays alive while the tools run and cannot be closed meanwhile.

#include <QDialog>
#include <functional>

#include "setup/package_runner.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vocaris {

class TPackageProgress {
public:
  // Adds the panel's widgets to `layout` (hidden); `outputCaption` heads the
  // tools' output.
  // While another package manager holds the database, a button
  // (`cancelCaption`) ends the waiting run: nothing has changed yet.
  TPackageProgress(QWidget* owner, QVBoxLayout* layout, const QString& outputCaption,
                   const QString& cancelCaption = QString());

  void Show();
  void SetStep(const QString& step) const;
  // The events of one run: every line into the output, the tools' measure
  // into the bar; while another package manager holds the database the step
  // says `waiting`, and returns to `running` once the tools go on.
  TPackageEvents Events(const QString& running, const QString& waiting);

  QLabel* Label_Step = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label_Output = nullptr;
  QPlainTextEdit* Memo_Output = nullptr;
  QPushButton* Button_CancelWait = nullptr;

private:
  bool waitingForLock_ = false;
};

// A dialog that refuses to close while its run goes on.
class TPackageRunDialog : public QDialog {
public:
  using QDialog::QDialog;
  void reject() override;
  bool Running() const { return running_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  bool running_ = false;
};

}  // namespace vocaris
