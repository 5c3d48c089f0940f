#include "exercises/intonation/justavo_window_links.h"

#include "exercises/frame/exercise_window_link.h"
#include "exercises/intonation/justavo_window.h"
#include "shell/routing.h"

namespace vocaris {

void RegisterIntonationWindow() {
  RegisterExerciseWindow(TModule::Intonation, []() -> std::unique_ptr<TExerciseWindowLink> {
    // Without any MIDI output the window has told the pupil, and the program ends.
    return LinkExerciseWindow(TForm_Justavo::CreateFreeMode(nullptr, FrameWindowUser()), true);
  });
}

}  // namespace vocaris
