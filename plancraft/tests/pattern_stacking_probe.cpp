// Started by the pattern editor's stacking test on a virtual display with a
// window manager, on the test's base: a main window, the pattern editor run
// modally over it, and in turn the magnified figure, the note-or-rest dialog, the save dialog and
// the library browser over the editor; each must be seen on the screen, and
// the editor must stay above the main window.
// Exit code: 0 all seen, 1 a window hidden, 2 the window under it hidden, 3
// nothing could be set up. Arguments: the screenshot file.

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "plancraft/editor_data_module.h"
#include "plancraft/pattern_editor_window.h"
#include "plancraft/pattern_library.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "shell/testing/share_seen.h"

namespace {

// Looks a few times (the window manager may take a moment) at how much of
// `top` and of `below` the screen shows.
int PatternStackingLook(QWidget* top, QWidget* below, const char* what) {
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
  return topSeen < 0.9 ? 1 : belowSeen < 0.2 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  vocaris::plancraft::TDataModuleShemaDir data;
  if (!QFileInfo::exists(data.MainFile())) return 3;
  QWidget main;
  main.setWindowTitle(QStringLiteral("Plancraft"));
  main.resize(1000, 700);
  main.show();
  int code = 3;
  QTimer::singleShot(700, &main, [&] {
    auto* editor = dynamic_cast<vocaris::plancraft::TForm_Pattern*>(QApplication::activeModalWidget());
    if (!editor) {
      QApplication::exit(3);
      return;
    }
    editor->CellClick(3, 2, 1);
    code = 0;
    editor->OpenMagnified(2, 3);
    if (!editor->Magnified) {
      code = 3;
    } else {
      code = std::max(code, PatternStackingLook(editor->Magnified, editor, "magnified figure"));
      editor->Magnified->hide();
    }
    editor->Item_Rests->trigger();
    code = std::max(code, PatternStackingLook(editor->RestWindow(), editor, "note-or-rest dialog"));
    editor->RestWindow()->hide();
    editor->Item_Save->trigger();
    code = std::max(code, PatternStackingLook(editor->SaveDialog(), editor, "save dialog"));
    if (!shot.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    editor->SaveDialog()->close();
    editor->Item_Import->trigger();
    code = std::max(code, PatternStackingLook(editor->Browser(), editor, "library browser"));
    editor->Browser()->close();
    code = std::max(code, PatternStackingLook(editor, &main, "pattern editor"));
    editor->close();
  });
  QTimer::singleShot(30000, &app, [] { std::_Exit(3); });
  QTimer::singleShot(0, &main, [&] {
    vocaris::plancraft::TEditorPattern pattern;
    vocaris::plancraft::EditPattern(pattern, &main);
    QApplication::exit(0);
  });
  app.exec();
  fflush(stderr);
  std::_Exit(code);
}
