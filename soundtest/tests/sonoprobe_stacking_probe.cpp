// Started by the stacking test of the sound test program on a virtual display
// with a window manager: opens the real main window (which stays on top), then
// each of its modal windows in turn, and checks on the screen itself that
// each is seen above the main window. Exit code: 0 all seen, 1 one hidden
// (named on the error output), 3 the main window could not be set up.
// Arguments: the screenshot file to write (the first modal window seen).

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "soundtest/init_midi_out.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  vocaris::TForm_InitMidiOut main(nullptr, true);
  if (!main.Created()) return 3;
  main.show();
  int code = 0;
  QTimer::singleShot(700, &main, [&] {
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"target dialog", [&] { main.Button_ChoiceClick(); }},
        {"synchronisation test", [&] { main.Button6Click(); }},
        {"instrument test", [&] { main.Button3Click(); }},
        {"no-sound explanation", [&] { main.Button_NosoundClick(); }},
    };
    bool first = true;
    for (const auto& [name, open] : openers) {
      bool seen = false;
      int tries = 0;
      QTimer look;
      look.setInterval(150);
      QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // The window manager may take a moment on a busy machine.
        seen = vocaris::testing::ShareSeenOnScreen(box) >= 0.9;
        if (!seen && ++tries < 30) return;
        if (seen && first && !shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        first = false;
        box->reject();
      });
      look.start();
      open();
      look.stop();
      if (!seen) {
        std::fprintf(stderr, "the %s is hidden behind the main window\n", name);
        code = 1;
      }
    }
    QApplication::exit(code);
  });
  return app.exec();
}
