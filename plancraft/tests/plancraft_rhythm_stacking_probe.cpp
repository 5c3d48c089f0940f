// Started by the rhythm cycle panel's stacking test on a virtual display with
// a window manager, on the test's base: the editor's main window with a new
// rhythm cycle, then the tolerance dialog and the rhythm display dialog run
// modally over it; each must be seen on the screen above the main window.
// Exit code: 0 all seen, 1 a dialog hidden, 2 the main window hidden, 3
// nothing could be set up. Arguments: the screenshot file.

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "plancraft/cadre_dir_window.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/rhythm_cycle_panel.h"
#include "plancraft/tolerance_box.h"
#include "shell/testing/share_seen.h"

namespace {

// Waits for the modal dialog, looks a few times at how much of it and of the
// window under it the screen shows, then closes it.
void RytStackingLookAndClose(QWidget* below, const char* what, const QString& shot, int& code) {
  QWidget* top = nullptr;
  for (int tries = 0; tries < 50 && (!top || top == below); ++tries) {
    QApplication::processEvents();
    QThread::msleep(100);
    top = QApplication::activeModalWidget();
  }
  auto* dialog = qobject_cast<QDialog*>(top);
  if (!dialog || top == below) {
    code = 3;
    return;
  }
  double topSeen = 0, belowSeen = 0;
  for (int tries = 0; tries < 30; ++tries) {
    QApplication::processEvents();
    QThread::msleep(150);
    QApplication::processEvents();
    topSeen = vocaris::testing::ShareSeenOnScreen(top);
    belowSeen = vocaris::testing::ShareSeenOnScreen(below);
    if (topSeen >= 0.9 && belowSeen >= 0.2) break;
  }
  fprintf(stderr, "%s seen %.2f, under it %.2f\n", what, topSeen, belowSeen);
  code = std::max(code, topSeen < 0.9 ? 1 : belowSeen < 0.2 ? 2 : 0);
  if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
  dialog->reject();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  vocaris::plancraft::TDataModuleShemaDir data;
  if (!QFileInfo::exists(data.MainFile())) return 3;
  vocaris::plancraft::TForm_CadreDir window(data);
  window.show();
  int code = 3;
  QTimer::singleShot(700, &window, [&] {
    window.ComboBox1->show();
    window.ComboBox1->setCurrentIndex(3);
    window.ComboBox1Change();
    window.ToolButton40Click();
    vocaris::plancraft::TPanelRytDir* panel = window.RhythmPanel();
    if (!panel) std::_Exit(3);
    code = 0;
    QTimer::singleShot(0, &window, [&] { RytStackingLookAndClose(&window, "tolerance dialog", shot, code); });
    panel->BoxStart->BoxClick();
    QTimer::singleShot(0, &window, [&] { RytStackingLookAndClose(&window, "rhythm display dialog", QString(), code); });
    panel->ParamButton->OpenDialog();
    QApplication::exit(0);
  });
  QTimer::singleShot(30000, &app, [] { std::_Exit(3); });
  app.exec();
  fflush(stderr);
  std::_Exit(code);
}
