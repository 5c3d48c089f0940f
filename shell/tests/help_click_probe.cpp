// Started by the help-and-blocks test on a virtual display with a window
// manager: the real main window, a real exercise window and the help window,
// clicked with the display's own pointer (xdotool), so the window manager and
// the X server make every event. An exercise window closes while the help is
// open; the very next click on a block must open its window. Exit code: 0
// when it does, else the number of the first step that failed; 20 when
// nothing could be set up, 21 when the pointer tool is missing.
// Arguments: the screenshot folder.

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/help_window.h"
#include "platform/testing/help_pages.h"
#include "shell/hint_window.h"
#include "shell/main_window.h"
#include "shell/menu_blocks.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/probe_main_window.h"
#include "shell/testing/probe_steps.h"
#include "shell/widget_window_link.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace {

// An exercise window as the main window sees one: a window of its own that
// tells the main window when it closes.
class TProbeExercise : public QWidget, public vocaris::TMessageReceiver {
public:
  explicit TProbeExercise(vocaris::WParam closedCode) : closedCode_(closedCode) {
    handle_ = vocaris::RegisterWindow(this);
    setWindowTitle(QStringLiteral("Exercise"));
    resize(900, 600);
  }
  ~TProbeExercise() override { vocaris::UnregisterWindow(handle_); }
  vocaris::WindowHandle Handle() const { return handle_; }
  void Relabel() {}
  void SetHelpOpen(bool) {}
  vocaris::MsgResult HandleMessage(uint32_t, vocaris::WParam, vocaris::LParam) override { return 0; }

protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    vocaris::PostWindowMessage(vocaris::MainWindow(), vocaris::MsgChildClosed, closedCode_, 0);
  }

private:
  vocaris::WParam closedCode_;
  vocaris::WindowHandle handle_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vocaris;
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QString shots = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) return 21;
  const QByteArray page = "<html><body><h1>Vocaris</h1><p>Aide.</p></body></html>";
  if (!testing::WriteHelpPage(CurrentHelpFileName(), QStringLiteral("index.html"), page) ||
      !testing::WriteHelpPage(CurrentHelpFileName(), QStringLiteral("12.html"), page))
    return 20;
  RegisterProgramWindows();
  // The codes the main window knows each exercise window's close by.
  for (auto [module, code] : {std::pair{TModule::Intonation, WParam(7)}, std::pair{TModule::Melody, WParam(13)},
                              std::pair{TModule::Rhythm, WParam(17)}})
    RegisterExerciseWindow(module, [code] {
      return std::unique_ptr<TExerciseWindowLink>(new TWidgetWindowLink<TProbeExercise>(new TProbeExercise(code)));
    });
  if (!StartVocaris()) return 20;
  TForm_Hint hint;
  TForm_Vocaris* main = testing::ShowProbeMainWindow(hint);
  TExerciseRouter& router = main->Router();
  auto open = [&router](TModule m) { return router.WindowOpen[static_cast<int>(m)]; };
  // A real click at the middle of a block, by the display's pointer.
  auto click = [&](int block) {
    QWidget* b = main->Block(block);
    const QPoint at = b->mapToGlobal(b->rect().center());
    QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
  };
  auto shot = [&](const QString& name) {
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/" + name);
  };
  // The block clicked after the close: one the help window leaves uncovered.
  int nextBlock = kRhythmBlock;
  TModule nextModule = TModule::Rhythm;
  const std::vector<testing::TProbeStep> steps = {
      {"the main window comes up active", [] {}, [main] { return main->isActiveWindow(); }},
      {"a click on the melody block opens its window", [&] { click(kMelodyBlock); },
       [&] { return open(TModule::Melody); }},
      {"the help opens over the exercise",
       [&] { OpenHelpTopic(CurrentHelpFileName(), 12); },
       [&] { return THelpWindow::Current() != nullptr && THelpWindow::Current()->isVisible(); }},
      {"the exercise window closes while the help stays open",
       [&] {
         shot(QStringLiteral("help_click_exercise_and_help.png"));
         router.Window(TModule::Melody)->CloseWindow();
       },
       [&] { return !open(TModule::Melody) && THelpWindow::Current() != nullptr && THelpWindow::Current()->isVisible(); }},
      {"the first click on a block opens its window",
       [&] {
         shot(QStringLiteral("help_click_after_close.png"));
         const QRect help = THelpWindow::Current()->frameGeometry();
         for (auto [block, module] : {std::pair{kRhythmBlock, TModule::Rhythm}, std::pair{kMelodyBlock, TModule::Melody},
                                      std::pair{kIntonationBlock, TModule::Intonation}}) {
           QWidget* b = main->Block(block);
           if (!help.intersects(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) {
             nextBlock = block;
             nextModule = module;
             break;
           }
         }
         click(nextBlock);
       },
       [&] { return open(nextModule); }},
  };
  const int code =
      testing::RunProbeSteps(steps, "help click probe", 16, [&] { shot(QStringLiteral("help_click_opened.png")); },
                             [&] { shot(QStringLiteral("help_click_failed_step.png")); });
  // The windows go with the process: the probe only reports what it saw.
  std::_Exit(code);
}
