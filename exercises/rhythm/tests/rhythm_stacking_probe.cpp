// Started by the rhythm window's stacking test on a virtual display with a
// window manager: opens the rhythm window over the screen, starts a reading
// (the shortcut helper shows), then each window of the rhythm material from
// it, and checks on the screen itself that each is seen above the rhythm
// window. Exit code: 0 all seen, 10 + n the n-th window hidden, 4 the
// shortcut helper took the keyboard from the rhythm window, 3 the window
// could not be set up.
// Arguments: the folder for the screenshots.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dbstructure/user.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/rhythm_sound_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "exercises/rhythm/rhythm_window.h"
#include "shell/routing.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  TUser guest;
  TForm_Pulsaro* w = TForm_Pulsaro::Create(nullptr, guest);
  if (w->Tag() == kRefusedTag || w->Failed()) return 3;
  w->showMaximized();
  struct Step {
    const char* Name;
    std::function<QWidget*()> Open;
  };
  const std::vector<Step> steps = {
      {"shortcut_helper",
       [w] {
         // Shown as the reading started; the rhythm window keeps the keyboard.
         if (w->Dialogs().ShortCut && !w->Dialogs().ShortCut->isVisible()) w->Menu_Assistant->trigger();
         return static_cast<QWidget*>(w->Dialogs().ShortCut.data());
       }},
      {"pattern_editor", [w] { w->SeePatternClick(); return static_cast<QWidget*>(w->Dialogs().Pattern.data()); }},
      {"display", [w] { w->ShowDisplaySettings(); return static_cast<QWidget*>(w->Dialogs().Display.data()); }},
      {"tolerance", [w] { w->ToleranceClick(); return static_cast<QWidget*>(w->Dialogs().Tolerance.data()); }},
      {"instruments", [w] { w->MidiSetupClick(); return static_cast<QWidget*>(w->Dialogs().MidiSetup.data()); }},
      {"pitches",
       [w] {
         w->PitchClick();
         if (w->Dialogs().Pitch) w->Dialogs().Pitch->show();
         return static_cast<QWidget*>(w->Dialogs().Pitch.data());
       }},
      {"velocities", [w] { w->VelocityClick(); return static_cast<QWidget*>(w->Dialogs().Velocity.data()); }},
      {"time_signature", [w] { w->TimeSigChooserClick(); return static_cast<QWidget*>(w->Dialogs().TimeSig.data()); }},
      {"writing_box", [w] { w->ValueChooserClick(); return static_cast<QWidget*>(w->Dialogs().ValSelect.data()); }},
      {"report",
       [w] {
         w->MenuRendu->trigger();
         return static_cast<QWidget*>(w->ReportWindow());
       }},
  };
  int code = 0;
  size_t next = 0;
  std::function<void()> openNext;
  openNext = [&] {
    if (next >= steps.size()) {
      QApplication::quit();
      return;
    }
    const size_t index = next++;
    QWidget* dialog = steps[index].Open();
    if (dialog == nullptr) {
      code = 3;
      QApplication::quit();
      return;
    }
    // The window manager may take a moment on a busy machine: look again for
    // a few seconds before saying a window is hidden.
    auto* look = new QTimer(w);
    auto tries = std::make_shared<int>(0);
    QObject::connect(look, &QTimer::timeout, w, [&, look, dialog, index, tries] {
      const double seen = testing::ShareSeenOnScreen(dialog);
      if (seen < 0.9 && ++*tries < 30) return;
      look->stop();
      look->deleteLater();
      fprintf(stderr, "%s seen %.2f\n", steps[index].Name, seen);
      if (seen < 0.9 && code == 0) code = 10 + static_cast<int>(index);
      if (dialog == w->Dialogs().ShortCut.data() && !w->isActiveWindow() && code == 0) code = 4;
      if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/stacking_openbox_pulsaro_" +
                                                              steps[index].Name + ".png");
      dialog->hide();
      QTimer::singleShot(200, w, openNext);
    });
    look->start(250);
  };
  QTimer::singleShot(800, w, [&] {
    w->StartReading();
    QTimer::singleShot(300, w, openNext);
  });
  QTimer::singleShot(60000, &app, [] { QApplication::exit(3); });
  app.exec();
  fflush(stderr);
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
