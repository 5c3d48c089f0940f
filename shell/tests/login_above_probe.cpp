// Started by the stacking test on a virtual display with a window manager:
// the login window over a full-screen owner, as it opens over the main
// window; the owner is then activated (as when a box over it closes, or the
// pupil clicks beside the login window) and the login window must still be
// seen. Exit code: 0 seen, 1 hidden, 3 the windows could not be set up.
// Arguments: the screenshot file to write.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/login_window.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  int code = 3;
  QWidget owner;
  QPalette dark = owner.palette();
  dark.setColor(QPalette::Window, QColor(16, 32, 64));
  owner.setPalette(dark);
  owner.setAutoFillBackground(true);
  owner.showFullScreen();
  vocaris::TForm_UserName* login = nullptr;
  QTimer::singleShot(700, &owner, [&] {
    login = new vocaris::TForm_UserName(&owner, nullptr);
    if (login->Tag == vocaris::TForm_UserName::kRefusedTag) QApplication::exit(3);
    login->show();
    QTimer::singleShot(700, &owner, [&] {
      owner.activateWindow();
      owner.raise();
      // The window manager may take a moment on a busy machine: look again
      // for a few seconds before saying the window is hidden.
      auto* look = new QTimer(&owner);
      int tries = 0;
      QObject::connect(look, &QTimer::timeout, &owner, [&, look] {
        const double seen = vocaris::testing::ShareSeenOnScreen(login);
        code = seen < 0.9 ? 1 : 0;
        if (code != 0 && ++tries < 20) return;
        fprintf(stderr, "login window seen %.2f\n", seen);
        look->stop();
        if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        QApplication::quit();
      });
      look->start(250);
    });
  });
  QTimer::singleShot(20000, &app, [] { QApplication::exit(3); });
  app.exec();
  fflush(stderr);
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
