// Started by the stacking test on a virtual display with a window manager:
// the login window over a full-screen owner, as it opens over the main
// window; the owner is then activated (as when a box over it closes, or the
// pupil clicks beside the login window) and the login window must still be
// seen. Then another program's window opens over the screen's middle and is
// activated: the login window goes under it, as every window of a program
// not in use does. Exit code: 0 as said, 1 the login window hidden under its
// owner, 2 the login window still above the other program, 3 the windows
// could not be set up. Arguments: the screenshot file to write; "--other"
// (the probe as the other program: a plain window, until it is killed).

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "shell/login_window.h"
#include "shell/testing/share_seen.h"

namespace {

// The other program: a window over the middle of the screen, in use.
int RunOtherProgram() {
  QWidget other;
  QPalette p = other.palette();
  p.setColor(QPalette::Window, QColor(200, 0, 200));
  other.setPalette(p);
  other.setAutoFillBackground(true);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  other.setGeometry(screen.center().x() - 400, screen.center().y() - 300, 800, 600);
  other.show();
  other.raise();
  other.activateWindow();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  if (argc > 1 && QByteArray(argv[1]) == "--other") return RunOtherProgram();
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  int code = 3;
  QWidget owner;
  QPalette dark = owner.palette();
  dark.setColor(QPalette::Window, QColor(16, 32, 64));
  owner.setPalette(dark);
  owner.setAutoFillBackground(true);
  owner.showFullScreen();
  vocaris::TForm_UserName* login = nullptr;
  QProcess other;
  // Looks every quarter second, for a few seconds (the window manager may
  // take a moment on a busy machine), until `done` says what it saw.
  auto lookUntil = [&](std::function<bool(double)> done, std::function<void(double)> then) {
    auto* look = new QTimer(&owner);
    auto tries = std::make_shared<int>(0);
    QObject::connect(look, &QTimer::timeout, &owner, [=, &login] {
      const double seen = vocaris::testing::ShareSeenOnScreen(login);
      if (!done(seen) && ++*tries < 20) return;
      look->stop();
      then(seen);
    });
    look->start(250);
  };
  QTimer::singleShot(700, &owner, [&] {
    login = new vocaris::TForm_UserName(&owner, nullptr);
    if (login->Tag == vocaris::TForm_UserName::kRefusedTag) QApplication::exit(3);
    login->show();
    QTimer::singleShot(700, &owner, [&] {
      owner.activateWindow();
      owner.raise();
      lookUntil([](double seen) { return seen >= 0.9; },
                [&](double seen) {
                  fprintf(stderr, "login window seen %.2f over its owner\n", seen);
                  if (seen < 0.9) {
                    code = 1;
                    QApplication::quit();
                    return;
                  }
                  other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other")});
                  lookUntil([](double seen) { return seen <= 0.1; },
                            [&](double seen) {
                              fprintf(stderr, "login window seen %.2f under another program\n", seen);
                              code = seen <= 0.1 ? 0 : 2;
                              if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
                              QApplication::quit();
                            });
                });
    });
  });
  QTimer::singleShot(40000, &app, [] { QApplication::exit(3); });
  app.exec();
  other.kill();
  other.waitForFinished(3000);
  fflush(stderr);
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
