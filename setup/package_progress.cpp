/*
 * Shows a run of the package tools inside a window laid out by the caller, and keeps a dialog open
 * meanwhile. The constructor builds the widgets hidden, Show reveals the panel, and Events hands
 * back callbacks that write to it as the runner reports lines, progress, a lock wait and the end.
 * The callbacks share one flag, which tells whether the step and the cancel button currently stand
 * for a lock wait.
 */
#include "setup/package_progress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vocaris {

TPackageProgress::TPackageProgress(QWidget* owner, QVBoxLayout* layout, const QString& outputCaption,
                                   const QString& cancelCaption) {
  Label_Step = new QLabel(owner);
  Label_Step->setWordWrap(true);
  Label_Step->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(Label_Step);
  ProgressBar = new QProgressBar(owner);
  ProgressBar->setRange(0, 0);  // busy until the tools tell their progress
  ProgressBar->setTextVisible(false);
  layout->addWidget(ProgressBar);
  Button_CancelWait = new QPushButton(cancelCaption.isEmpty() ? QStringLiteral("Annuler") : cancelCaption, owner);
  Button_CancelWait->setAutoDefault(false);
  Button_CancelWait->hide();
  layout->addWidget(Button_CancelWait, 0, Qt::AlignLeft);
  // The handler holds a bare pointer to the panel and goes only with the button, so the panel has
  // to outlive the button's last click.
  QObject::connect(Button_CancelWait, &QPushButton::clicked, Button_CancelWait, [this] {
    // One click is enough; WaitingForLock enables the button again for a later run.
    Button_CancelWait->setEnabled(false);
    PackageRunner().Cancel();
  });
  Label_Output = new QLabel(outputCaption, owner);
  layout->addWidget(Label_Output);
  Memo_Output = new QPlainTextEdit(owner);
  Memo_Output->setReadOnly(true);
  Memo_Output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo_Output->setMaximumBlockCount(2000);
  Memo_Output->setMinimumSize(520, 170);
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(Memo_Output->font().pointSizeF() * 0.9);
  Memo_Output->setFont(mono);
  layout->addWidget(Memo_Output, 1);
  for (QWidget* w : {static_cast<QWidget*>(Label_Step), static_cast<QWidget*>(ProgressBar),
                     static_cast<QWidget*>(Label_Output), static_cast<QWidget*>(Memo_Output)})
    w->hide();
}

void TPackageProgress::Show() {
  // The window keeps its size while the tools run: room for the longest
  // step (the wait for another package manager takes two lines) and for the
  // cancel button of that wait, so nothing below is pushed over the output.
  Label_Step->setMinimumHeight(2 * Label_Step->fontMetrics().lineSpacing());
  QSizePolicy keep = Button_CancelWait->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  Button_CancelWait->setSizePolicy(keep);
  for (QWidget* w : {static_cast<QWidget*>(Label_Step), static_cast<QWidget*>(ProgressBar),
                     static_cast<QWidget*>(Label_Output), static_cast<QWidget*>(Memo_Output)})
    w->show();
}

void TPackageProgress::SetStep(const QString& step) const { Label_Step->setText(step); }

TPackageEvents TPackageProgress::Events(const QString& running, const QString& waiting) {
  // A run that ended during its wait leaves the flag set; without this the next run's first line
  // would be taken for the end of a wait.
  waitingForLock_ = false;
  TPackageEvents events;
  // The reader calls WaitingForLock before Line for the same text, so the flag is already set when
  // the waiting line itself arrives; the checks below keep that line, and errors, from ending the
  // wait.
  events.Line = [this, running](const QString& line) {
    Memo_Output->appendPlainText(line);
    // The lock had: the tools go on.
    if (waitingForLock_ && !line.startsWith(QLatin1String("Waiting for cache lock")) &&
        !line.startsWith(QLatin1String("E: "))) {
      waitingForLock_ = false;
      Button_CancelWait->hide();
      SetStep(running);
    }
  };
  events.Progress = [this](int percent, const QString& step) {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(percent);
    ProgressBar->setTextVisible(true);
    ProgressBar->setToolTip(step);
  };
  events.WaitingForLock = [this, waiting] {
    waitingForLock_ = true;
    SetStep(waiting);
    Button_CancelWait->setEnabled(true);
    Button_CancelWait->show();
  };
  events.Finished = [this](const TPackageResult&) { Button_CancelWait->hide(); };
  return events;
}

void TPackageRunDialog::reject() {
  if (!running_) QDialog::reject();
}

void TPackageRunDialog::closeEvent(QCloseEvent* event) {
  // The window's close button comes here and Escape goes through reject, so both need the test.
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

}  // namespace vocaris
