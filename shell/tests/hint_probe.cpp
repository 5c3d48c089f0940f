// Started by the hint test on a virtual display with a window manager: the
// real main window and its hint panel, driven by the pointer itself (the
// pointer is moved on the display, so the window manager and the X server
// make the events). Exit code: 0 when the hint lives as it should, else the
// number of the first step that failed; 20 when nothing could be set up.
// Arguments: the screenshot folder.

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "shell/hint_window.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/menu_blocks.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/probe_main_window.h"
#include "shell/testing/probe_steps.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shots = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  RegisterProgramWindows();
  if (!StartVocaris()) return 20;
  TForm_Hint hint;
  TForm_Vocaris* main = testing::ShowProbeMainWindow(hint);
  QWidget* block = main->Block(kUserBlock);
  const QPoint onBlock = block->mapToGlobal(block->rect().center());
  const QPoint offBlock = main->mapToGlobal(QPoint(8, main->height() - 8));
  // A window of the program over the main window, as an exercise window is.
  QWidget other;
  other.setWindowTitle(QStringLiteral("Exercise"));
  other.resize(500, 300);
  auto shot = [&](const QString& name) {
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/" + name);
  };
  const std::vector<testing::TProbeStep> steps = {
      {"the main window comes up active", [] {}, [main] { return main->isActiveWindow(); }},
      {"the pointer rests on a block: the hint shows and the block is lit", [&] { QCursor::setPos(onBlock + QPoint(3, 1)); },
       [&] { return hint.isVisible() && main->Block(kUserBlock)->IsHot(); }},
      {"the pointer leaves the block: the hint goes",
       [&] {
         shot(QStringLiteral("hint_over_block.png"));
         QCursor::setPos(offBlock);
       },
       [&] { return !hint.isVisible(); }},
      {"back on the block: the hint shows again", [&] { QCursor::setPos(onBlock); },
       [&] { return hint.isVisible(); }},
      {"another window covers the main window: the hint goes",
       [&] {
         other.move(onBlock + QPoint(200, -150));
         other.show();
         other.raise();
         other.activateWindow();
       },
       [&] { return other.isActiveWindow() && !hint.isVisible(); }},
      {"the pointer on the block while the other window is active: no hint",
       [&] {
         QCursor::setPos(onBlock + QPoint(-2, 2));
         QTimer::singleShot(400, [&] { QCursor::setPos(onBlock + QPoint(2, -2)); });
       },
       [&] { return !hint.isVisible(); }, true},
      {"the main window is active again and the block clicked: the hint goes",
       [&] {
         other.hide();
         main->activateWindow();
         QTimer::singleShot(600, [&] {
           QCursor::setPos(onBlock);
           QTimer::singleShot(500, [&] {
             const QPointF at = block->rect().center();
             QMouseEvent press(QEvent::MouseButtonPress, at, block->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(block, &press);
           });
         });
       },
       [&] { return !hint.isVisible() && Form_UserName != nullptr; }},
  };
  const int code = testing::RunProbeSteps(steps, "hint probe", 40, nullptr,
                                          [&] { shot(QStringLiteral("hint_failed_step.png")); });
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
