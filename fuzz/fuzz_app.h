#pragma once
// For the targets that drive the toolkit's widgets: the application and one
// host (windows, base...) made at the first input and kept for the whole run.
// At exit the process leaves with its status before any static object made
// earlier is destroyed: by then the main thread's storage, which the
// toolkit's fonts need to be torn down, is already gone, and tearing the
// host or the glyph cache down would crash in the toolkit. The glyph cache
// is therefore made before the exit hook.

#include <stdlib.h>

#include <QApplication>
#include <cstdio>

#include "notation/glyphs.h"

namespace vocaris::fuzzing {

// `prepare` runs before the application is made (environment variables).
template <typename Host>
Host& FuzzWidgetHost(void (*prepare)() = nullptr) {
  static Host* host = [prepare] {
    if (prepare) prepare();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    MusicFontAvailable();
    auto* made = new Host;
    on_exit(
        [](int status, void* h) {
          static_cast<Host*>(h)->AtExit();
          std::fflush(nullptr);
          _Exit(status);
        },
        made);
    return made;
  }();
  return *host;
}

}  // namespace vocaris::fuzzing
