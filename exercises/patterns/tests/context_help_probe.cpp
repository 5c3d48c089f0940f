// Started by the context help test on a virtual display with a window
// manager: the value chooser (a tool window that stays on top), Shift+F1 for
// the help mode, then a click on the dotted value. The popup help must be on
// the screen, above the chooser, once the click is over, and the click must
// not have dotted the value. Exit code: 0 seen; 10 no popup; 11 the popup
// hidden; 12 the click acted on the chooser; 3 nothing could be set up.
// Arguments: the folder for the screenshot.

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "exercises/patterns/value_chooser.h"
#include "foundation/help_loader.h"
#include "notation/val_draw.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  // The help installed beside the programs, not the test's empty folder.
  qunsetenv("VOCARIS_PROGRAM_DIR");
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!LoadHelpPopupControl()) return 3;
  TForm_ValSelect box;
  box.show();
  int code = 3;
  QTimer::singleShot(800, &box, [&] {
    box.activateWindow();
    QTest::keyClick(&box, Qt::Key_F1, Qt::ShiftModifier);
    QTest::mouseClick(box.Glyphs[12], Qt::LeftButton);
    // The window manager may take a moment: look for a few seconds.
    auto* look = new QTimer(&box);
    auto tries = std::make_shared<int>(0);
    QObject::connect(look, &QTimer::timeout, &box, [&, look, tries] {
      QWidget* popup = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QWhatsThat")) popup = w;
      const double seen = popup ? testing::ShareSeenOnScreen(popup) : 0.0;
      if (seen < 0.9 && ++*tries < 20) return;
      look->stop();
      fprintf(stderr, "popup %s, seen %.2f\n", popup ? "shown" : "missing", seen);
      code = popup == nullptr ? 10 : seen < 0.9 ? 11 : box.Modifier != 0 ? 12 : 0;
      if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/context_help_openbox_value_chooser.png");
      QApplication::quit();
    });
    look->start(250);
  });
  QTimer::singleShot(30000, &app, [] { QApplication::exit(3); });
  app.exec();
  fflush(stderr);
  std::_Exit(code);
}
