// Started by the other-tasks test on a virtual display with a window manager:
// the real main window, its "other tasks" label clicked with the display's own
// pointer (xdotool), so the X server and the window manager make every event.
// Each click must open the menu and choose nothing; only a click on an item
// chooses it. The label is tried where the layout puts it and at the foot of
// the screen, where the menu opens over the label, under the pointer.
// Exit code: 0 when every step holds, else the number of the first step that
// failed; 20 when nothing could be set up, 21 when the pointer tool is missing.
// Arguments: the screenshot folder.

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "shell/hint_window.h"
#include "shell/main_window.h"
#include "shell/popup_menu.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/probe_main_window.h"
#include "shell/testing/probe_steps.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shots = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) return 21;
  RegisterProgramWindows();
  if (!StartVocaris()) return 20;
  TForm_Hint hint;
  TForm_Vocaris* main = testing::ShowProbeMainWindow(hint);
  TSkinnedPopupMenu* menu = main->PopupMenu1;

  // The items keep their place in the menu but start nothing here: the probe
  // only counts what the menu chose.
  std::vector<QAction*> items;
  for (QAction* a : menu->actions()) {
    items.push_back(a);
    if (QMenu* sub = a->menu())
      for (QAction* b : sub->actions()) items.push_back(b);
  }
  for (QAction* a : items) QObject::disconnect(a, &QAction::triggered, main, nullptr);
  std::vector<QAction*> chosen;
  QObject::connect(menu, &QMenu::triggered, [&chosen](QAction* a) { chosen.push_back(a); });

  auto xdo = [&](const QStringList& args) { QProcess::execute(xdotool, args); };
  auto labelCentre = [main] {
    return main->Label_action->mapToGlobal(main->Label_action->rect().center());
  };
  auto pointAtLabel = [&] {
    const QPoint at = labelCentre();
    xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
  };
  auto shot = [&](const QString& name) {
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/" + name);
  };
  auto openAndNothingChosen = [&] { return menu->isVisible() && chosen.empty(); };
  auto closedAndNothingChosen = [&] { return !menu->isVisible() && chosen.empty(); };

  // Up, active and still: the label is clicked where it stands for good (the
  // window manager may move or resize the window after it first shows).
  QPoint lastCentre(-1, -1);
  auto settled = [&] {
    const QPoint centre = main->Label_action->isVisible() ? labelCentre() : QPoint(-1, -1);
    const bool still = centre == lastCentre;
    lastCentre = centre;
    return main->isActiveWindow() && centre != QPoint(-1, -1) && still;
  };
  std::vector<testing::TProbeStep> steps = {
      // Full screen and still: the label is clicked where it stands for good.
      {"the main window comes up active over the whole screen", [] {}, settled},
      {"and stays so", [] {}, settled, true},
  };
  // A click as a hand makes it (press, a small slip, release) and as the
  // pointer tool makes it, five times each, where the label stands.
  auto clicks = [&](const char* where, int times) {
    for (int i = 0; i < times; ++i) {
      steps.push_back({where, [&] {
                         pointAtLabel();
                         xdo({"click", "1"});
                       },
                       openAndNothingChosen});
      steps.push_back({"and the menu stays open with nothing chosen", [] {}, openAndNothingChosen, true});
      steps.push_back({"Escape closes the menu", [&] { xdo({"key", "Escape"}); }, closedAndNothingChosen});
      steps.push_back({"a press held on the label chooses nothing",
                       [&] {
                         pointAtLabel();
                         xdo({"mousedown", "1"});
                         xdo({"mousemove_relative", "--", "0", "1"});
                         xdo({"mousemove_relative", "--", "1", "0"});
                       },
                       [&] { return chosen.empty(); }, true});
      steps.push_back({"its release opens the menu and chooses nothing", [&] { xdo({"mouseup", "1"}); },
                       openAndNothingChosen});
      steps.push_back({"and the menu stays open with nothing chosen", [] {}, openAndNothingChosen, true});
      steps.push_back({"Escape closes the menu", [&] { xdo({"key", "Escape"}); }, closedAndNothingChosen});
    }
  };
  clicks("a click on the label opens the menu and chooses nothing", 5);
  // Red only while the pointer is over the label: its menu closed with
  // Escape, the pointer leaves in one move, for a block (which cools nothing
  // of its own) or for the window's background.
  auto labelHot = [main] { return main->Label_action->IsHot(); };
  auto moveTo = [&](QPoint at) { xdo({"mousemove", QString::number(at.x()), QString::number(at.y())}); };
  const std::pair<const char*, std::function<QPoint()>> away[] = {
      {"the pointer leaves the label for a block in one move: it is no longer red",
       [main] {
         QWidget* b = main->Block(kIntervalBlock);
         return b->mapToGlobal(b->rect().center());
       }},
      {"the pointer leaves the label for the background in one move: it is no longer red",
       [main] { return main->mapToGlobal(QPoint(4, main->height() / 2)); }},
  };
  for (const auto& [what, where] : away) {
    steps.push_back({"a click on the label opens the menu",
                     [&] {
                       pointAtLabel();
                       xdo({"click", "1"});
                     },
                     openAndNothingChosen});
    steps.push_back({"Escape closes it, the label red under the pointer", [&] { xdo({"key", "Escape"}); },
                     [&] { return closedAndNothingChosen() && labelHot(); }});
    steps.push_back({what, [&moveTo, where = where] { moveTo(where()); }, [&] { return !labelHot(); }});
    steps.push_back({"and stays so", [] {}, [&] { return !labelHot(); }, true});
    steps.push_back({"back over the label, it is red again", [&] { pointAtLabel(); }, labelHot});
  }
  QPoint laidOut;
  steps.push_back({"the label moves to the foot of the screen, where the menu opens over it",
                   [&] {
                     shot(QStringLiteral("other_tasks_menu_closed.png"));
                     QLabel* l = main->Label_action;
                     laidOut = l->pos();
                     l->move(l->x(), main->height() - l->height() - 2);
                   },
                   [&] { return labelCentre().y() > main->height() - main->Label_action->height(); }});
  clicks("a click on the label at the foot opens the menu and chooses nothing", 3);
  // Choosing works: the first item, clicked once the menu is open.
  steps.push_back({"the label goes back and a click opens the menu",
                   [&] {
                     main->Label_action->move(laidOut);
                     pointAtLabel();
                     xdo({"click", "1"});
                   },
                   openAndNothingChosen});
  steps.push_back({"a click on the first item chooses it",
                   [&] {
                     shot(QStringLiteral("other_tasks_menu_open.png"));
                     const QRect first = menu->actionGeometry(menu->actions().front());
                     const QPoint at = menu->mapToGlobal(first.center());
                     xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
                   },
                   [&] { return chosen.size() == 1 && chosen.front() == main->VocarExplorer && !menu->isVisible(); }});
  const int code = testing::RunProbeSteps(steps, "other tasks probe", 40, [] {},
                                          [&] { shot(QStringLiteral("other_tasks_failed_step.png")); }, 120000);
  for (QAction* a : chosen) fprintf(stderr, "other tasks probe: chosen: %s\n", qPrintable(a->text()));
  std::_Exit(code);
}
