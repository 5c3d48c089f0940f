/*
 * Registers two openers under the intonation module, one for free practice and one for a
 * curriculum cycle, each returning its window wrapped in a link.
 */
#include "exercises/intonation/justavo_window_links.h"

#include "exercises/frame/exercise_window_link.h"
#include "exercises/intonation/justavo_window.h"
#include "shell/curriculum_session.h"
#include "shell/routing.h"

namespace vocaris {

void RegisterIntonationWindow() {
  RegisterExerciseWindow(TModule::Intonation, []() -> std::unique_ptr<TExerciseWindowLink> {
    // Without any MIDI output the window has told the pupil, and the program ends.
    return LinkExerciseWindow(TForm_Justavo::CreateFreeMode(nullptr, FrameWindowUser()), true);
  });
  // The cycle opener is handed its pupil, while the free-practice one asks FrameWindowUser() each
  // time it runs.
  RegisterCycleOpener(TModule::Intonation,
                      [](TUser& user, int cycleNumber, int32_t count,
                         TDateTime time) -> std::unique_ptr<TExerciseWindowLink> {
                        return LinkExerciseWindow(OpenIntonationCycle(user, cycleNumber, count, time), false);
                      });
}

}  // namespace vocaris
