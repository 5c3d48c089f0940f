// Started by the clef dialog's stacking test on a virtual display with a
// window manager: an editor window with a staff, the clef dialog opened on
// its clef, then the editor window clicked and raised as a teacher does
// while the dialog is open. The dialog has to stay seen above it.
// Exit code: 0 seen, 1 dialog hidden, 3 no set-up.
// Arguments: the screenshot file to write.

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "plancraft/clef_dialog.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  int code = 3;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Plancraft"));
  window.resize(900, 600);
  QPalette p = window.palette();
  p.setColor(QPalette::Window, QColor(0, 255, 255));
  window.setPalette(p);
  window.setAutoFillBackground(true);
  auto system = vocaris::plancraft::staves::TStaffs::CreateSingle(&window, 2, 200, 2, 40, 9, 1, 2, 2,
                                                                   Qt::white, Qt::black);
  window.show();
  QTimer::singleShot(700, &window, [&] {
    auto* dialog = vocaris::plancraft::OpenClefDialog(&window, system.get(), 2, 1, 0);
    QTimer::singleShot(600, &window, [&, dialog] {
      // The teacher goes back to the editor window.
      window.raise();
      window.activateWindow();
      auto* look = new QTimer(&window);
      int tries = 0;
      QObject::connect(look, &QTimer::timeout, &window, [&, look, dialog] {
        const double seen = vocaris::testing::ShareSeenOnScreen(dialog);
        code = seen < 0.9 ? 1 : 0;
        if (code != 0 && ++tries < 12) return;
        fprintf(stderr, "clef dialog seen %.2f\n", seen);
        look->stop();
        if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        dialog->close();
        QApplication::exit(code);
      });
      look->start(250);
    });
  });
  QTimer::singleShot(20000, &app, [] { QApplication::exit(3); });
  app.exec();
  fflush(stderr);
  std::_Exit(code);
}
