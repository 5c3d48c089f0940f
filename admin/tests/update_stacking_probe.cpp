// Started by the administration's stacking test on a virtual display with a
// window manager: a main window asks for the structure update of an empty
// base folder; once the update's window is up, the main window is raised as
// a click on it would raise it. The update's window has to be seen all the
// while: an administrator who clicks the deaf main window must still see
// what the update does.
// Exit code: 0 seen, 1 hidden when it opened, 2 hidden once the main window
// was raised, 3 no set-up.
// Arguments: the base folder, the screenshot file to write, and
// --after-dialog for an update that starts as a window of the main one
// closes (the restore's).

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "dbstructure/up_date.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "shell/testing/share_seen.h"

namespace {

QWidget* UpdateWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().contains(QString::fromUtf8("Mise à jour"))) return w;
  return nullptr;
}

// The share of the window's written pixels (its texts: most of it is the
// same plain grey as the window behind it) found on the screen where it
// stands.
double TextSeenOnScreen(QWidget* w) {
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QImage own = w->grab().toImage().convertToFormat(screen.format());
  const QColor plain = w->palette().color(QPalette::Window);
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  const auto differ = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >= 24;
  };
  int same = 0, total = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) {
      const QPoint p = at + QPoint(x, y);
      if (!screen.rect().contains(p) || !differ(own.pixelColor(x, y), plain)) continue;
      ++total;
      if (!differ(own.pixelColor(x, y), screen.pixelColor(p))) ++same;
    }
  return total == 0 ? 0.0 : double(same) / total;
}

// Lets the window manager do its work for a while.
void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  if (argc < 2) return 3;
  const QString base = QString::fromLocal8Bit(argv[1]);
  const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const bool afterDialog = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("--after-dialog");
  {
    vocaris::TRegistry reg(vocaris::RegistryRoot::LocalMachine);
    if (!reg.OpenKey(QStringLiteral("Software\\Ormavel\\Vocaris"), true) ||
        !reg.WriteString(QStringLiteral("VocarBase"), base))
      return 3;
  }
  vocaris::TDialogScript answers;  // the update's notes answered as their default
  QWidget main;
  main.setWindowTitle(QStringLiteral("Administration"));
  auto* button = new QPushButton(QStringLiteral("Exécuter la mise à jour"), &main);
  button->move(20, 20);
  main.resize(900, 600);
  main.show();
  int code = 3;
  bool looked = false;
  vocaris::SetUpdateStepHookForTesting([&](const char*) {
    if (looked) return false;
    looked = true;
    QWidget* window = UpdateWindow();
    if (window == nullptr) return false;
    QElapsedTimer clock;
    clock.start();
    while (!vocaris::testing::FramedByTheManager(window) && clock.elapsed() < 10000) Pump(50);
    Pump(500);
    const double opened = TextSeenOnScreen(window);
    // What the window manager does on a click in the main window.
    main.raise();
    main.activateWindow();
    Pump(1000);
    const double raised = TextSeenOnScreen(window);
    fprintf(stderr, "update window seen %.2f when it opened, %.2f once the main window was raised\n", opened, raised);
    code = opened < 0.9 ? 1 : raised < 0.9 ? 2 : 0;
    if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    return false;
  });
  vocaris::testing::WhenState(
      &main, [&] { return vocaris::testing::FramedByTheManager(&main) && main.isActiveWindow(); },
      [&] {
        Pump(300);
        if (afterDialog) {
          // As after a restore: a window of the main one runs and closes, and
          // the update starts at once, before the main window is active again.
          QDialog dialog(&main);
          dialog.setWindowTitle(QStringLiteral("Récupérer une sauvegarde"));
          dialog.resize(500, 300);
          vocaris::testing::WhenState(&dialog, [&] { return vocaris::testing::FramedByTheManager(&dialog); },
                                      [&] { dialog.accept(); });
          dialog.exec();
        }
        if (!vocaris::InstallTables()) code = 3;
        QApplication::exit(0);
      });
  QTimer::singleShot(60000, &app, [] { QApplication::exit(3); });
  app.exec();
  vocaris::SetUpdateStepHookForTesting(nullptr);
  fflush(stderr);
  std::_Exit(looked ? code : 3);
}
