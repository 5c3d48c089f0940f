// Started by the dialog-stacking test on a virtual display with a window
// manager: opens the real login window, a password prompt over it, and the
// wrong-password box over both, then checks on the screen itself that each
// is seen above the one below. Exit code: 0 all seen, 1 box hidden, 2
// prompt hidden, 3 the windows could not be set up.
// Arguments: the screenshot file to write.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/dialogs.h"
#include "shell/login_window.h"
#include "shell/password_dialogs.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  using vocaris::testing::FramedByTheManager;
  using vocaris::testing::WhenState;
  int code = 3;
  auto* login = new vocaris::TForm_UserName(nullptr, nullptr);
  if (login->Tag == vocaris::TForm_UserName::kRefusedTag) return 3;
  login->show();
  // Each step waits for the window manager to have taken the window before
  // it: seconds on a loaded machine.
  WhenState(login, [login] { return FramedByTheManager(login); }, [&] {
    vocaris::TForm_PassWord prompt(login);
    prompt.Edit1->setText(QStringLiteral("not the password"));
    WhenState(&prompt, [&prompt] { return FramedByTheManager(&prompt); }, [&] {
      // The box is seen above the prompt once the manager has put it there:
      // looked at until it is, for a minute at most.
      QElapsedTimer sinceOpened;
      auto* look = new QTimer(&prompt);
      QObject::connect(look, &QTimer::timeout, &prompt, [&, look] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || box == &prompt) return;
        if (!sinceOpened.isValid()) sinceOpened.start();
        if (!FramedByTheManager(box)) return;
        const double boxSeen = vocaris::testing::ShareSeenOnScreen(box);
        const double promptSeen = vocaris::testing::ShareSeenOnScreen(&prompt);
        code = boxSeen < 0.9 ? 1 : promptSeen < 0.5 ? 2 : 0;
        if (code != 0 && sinceOpened.elapsed() < 60000) return;
        fprintf(stderr, "box seen %.2f, prompt seen %.2f\n", boxSeen, promptSeen);
        look->stop();
        if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        box->close();
      });
      look->start(100);
      prompt.Button1->click();  // the wrong password: the box opens over the prompt
      prompt.reject();
    });
    vocaris::ExecDialog(prompt);
    QApplication::quit();
  });
  // Only against a hang, within the test's own limit.
  QTimer::singleShot(100000, &app, [] { QApplication::exit(3); });
  app.exec();
  fflush(stderr);
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
