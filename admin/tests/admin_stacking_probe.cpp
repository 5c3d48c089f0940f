// Started by the administration's stacking test on a virtual display with a
// window manager: the password window, and the wrong-password box over it
// (the box has to be seen, the window must not fall behind anything else).
// Exit code: 0 both seen, 1 box hidden, 2 window hidden, 3 no set-up.
// Arguments: the screenshot file to write.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "admin/admin_password.h"
#include "platform/dialogs.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!vocaris::StoreAdminPassword(QStringLiteral("orgue"))) return 3;
  int code = 3;
  vocaris::TForm_Pass window;
  QTimer::singleShot(700, &window, [&] {
    window.Edit1->setText(QStringLiteral("flute"));
    auto* look = new QTimer(&window);
    int tries = 0;
    QObject::connect(look, &QTimer::timeout, &window, [&, look] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || box == &window) return;
      const double boxSeen = vocaris::testing::ShareSeenOnScreen(box);
      const double windowSeen = vocaris::testing::ShareSeenOnScreen(&window);
      code = boxSeen < 0.9 ? 1 : windowSeen < 0.4 ? 2 : 0;
      if (code != 0 && ++tries < 30) return;
      fprintf(stderr, "box seen %.2f, window seen %.2f\n", boxSeen, windowSeen);
      look->stop();
      if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
      box->close();
      window.reject();
    });
    look->start(250);
    window.Button1->click();  // the wrong password: the box opens over the window
  });
  QTimer::singleShot(20000, &app, [] { QApplication::exit(3); });
  vocaris::ExecDialog(window);
  fflush(stderr);
  std::_Exit(code);
}
