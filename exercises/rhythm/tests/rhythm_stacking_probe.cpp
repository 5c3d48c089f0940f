// Started by the rhythm window's stacking test on a virtual display with a
// window manager: opens the rhythm window over the screen, starts a reading
// (the shortcut helper shows), then each window of the rhythm material from
// it, and checks on the screen itself that each is seen above the rhythm
// window (the pattern editor again for a second time); then that the
// shortcut helper stays under another program's window. Exit code: 0 all
// seen, 10 + n the n-th window hidden, 4 the shortcut helper took the
// keyboard from the rhythm window, 5 the shortcut helper stayed above
// another program's window, 3 the window could not be set up.
// Arguments: the folder for the screenshots; "en" for the English texts
// (the screenshots' names then end in _en).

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
#include <QWidget>
#include "foundation/language.h"
#include "shell/routing.h"
#include "shell/testing/share_seen.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const bool english = argc > 2 && QByteArray(argv[2]) == "en";
  if (english) SetInterfaceLanguage(1);
  const QString suffix = english ? QStringLiteral("_en.png") : QStringLiteral(".png");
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
      {"pattern_editor_again",
       [w] { w->SeePatternClick(); return static_cast<QWidget*>(w->Dialogs().Pattern.data()); }},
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
  // Last: a window of another program over the screen; the shortcut helper
  // (shown, its rhythm window under the other) must not stay above it.
  QWidget other;
  other.setWindowTitle(QStringLiteral("Another program"));
  const auto otherProgram = [&] {
    TForm_ShortCut* helper = w->Dialogs().ShortCut.data();
    helper->show();
    other.showMaximized();
    other.raise();
    other.activateWindow();
    auto* look = new QTimer(w);
    auto tries = std::make_shared<int>(0);
    QObject::connect(look, &QTimer::timeout, w, [&, look, helper, tries] {
      const double seen = testing::ShareSeenOnScreen(helper);
      if (seen > 0.5 && ++*tries < 30) return;  // plain pixels of the helper may match the other window
      look->stop();
      look->deleteLater();
      fprintf(stderr, "shortcut helper over another program seen %.2f\n", seen);
      if (seen > 0.5 && code == 0) code = 5;
      if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/stacking_openbox_pulsaro_other_program" + suffix);
      QApplication::quit();
    });
    look->start(250);
  };
  openNext = [&] {
    if (next >= steps.size()) {
      otherProgram();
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
                                                              steps[index].Name + suffix);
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
