#pragma once
// For the probes on a virtual display: the main window shown as the program
// shows it, full screen and active, with the hint window following it.

#include "shell/hint_window.h"
#include "shell/main_window.h"

namespace vocaris::testing {

// The main window goes with the probe's process, as the probes end by _Exit.
inline TForm_Vocaris* ShowProbeMainWindow(TForm_Hint& hint) {
  HintWindow = &hint;
  auto* main = new TForm_Vocaris;
  hint.Follow(main);
  main->showFullScreen();
  main->activateWindow();
  return main;
}

}  // namespace vocaris::testing
