#include "setup/uninstall_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/setup_messages.h"
#include "setup/uninstaller.h"

namespace vocaris::vocuninst {

TForm1::TForm1(TUninstaller& uninstaller, QWidget* parent) : QDialog(parent), uninstaller_(uninstaller) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(UnInstall_Lang(9017));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 18);
  layout->setSpacing(16);
  Label1 = new QLabel(UnInstall_Lang(9001).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);

  // The removal's progress, shown once it starts.
  Label_Step = new QLabel(this);
  Label_Step->setWordWrap(true);
  QFont bold = Label_Step->font();
  bold.setBold(true);
  Label_Step->setFont(bold);
  layout->addWidget(Label_Step);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 0);  // busy until the tools tell their progress
  ProgressBar->setTextVisible(false);
  layout->addWidget(ProgressBar);
  Label_Output = new QLabel(UnInstall_Lang(9021), this);
  layout->addWidget(Label_Output);
  Memo_Output = new QPlainTextEdit(this);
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

  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(UnInstall_Lang(9002), this);
  Button2 = new QPushButton(UnInstall_Lang(9003), this);
  Button2->setDefault(true);
  Button1->setMinimumWidth(96);
  Button2->setMinimumWidth(96);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addSpacing(18);
  buttons->addWidget(Button2);
  buttons->addStretch();
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm1::ShowProgress() {
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(Label_Step), static_cast<QWidget*>(ProgressBar),
                     static_cast<QWidget*>(Label_Output), static_cast<QWidget*>(Memo_Output)})
    w->show();
  // Room for the tools' output, and no more resizing while it comes.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->activate();
  setFixedSize(sizeHint());
}

void TForm1::Button1Click() {
  if (running_) return;
  running_ = true;
  ShowProgress();
  TUninstaller::Watch watch;
  watch.Step = [this](const QString& step) { Label_Step->setText(step); };
  watch.package.WaitingForLock = [this] { waitingForLock_ = true; };
  watch.package.Line = [this](const QString& line) {
    Memo_Output->appendPlainText(line);
    // The lock had: the tools go on with the removal.
    if (waitingForLock_ && !line.startsWith(QLatin1String("Waiting for cache lock")) &&
        !line.startsWith(QLatin1String("E: "))) {
      waitingForLock_ = false;
      Label_Step->setText(UnInstall_Lang(9018));
    }
  };
  watch.package.Progress = [this](int percent, const QString& step) {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(percent);
    ProgressBar->setTextVisible(true);
    ProgressBar->setToolTip(step);
  };
  watch.Done = [this](TUninstaller::Outcome) {
    running_ = false;
    accept();
  };
  uninstaller_.StartUninstall(std::move(watch));
}

void TForm1::Button2Click() { reject(); }

void TForm1::reject() {
  if (!running_) QDialog::reject();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

}  // namespace vocaris::vocuninst
