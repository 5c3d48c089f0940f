/*
 * Registers two window factories under TModule::Melody, one for free practice and one for a
 * curriculum cycle, and wraps the window each of them makes in a link.
 */
#include "exercises/melody/melody_window_links.h"

#include "exercises/frame/exercise_window_link.h"
#include "exercises/melody/melody_window.h"
#include "shell/curriculum_session.h"
#include "shell/routing.h"

namespace vocaris {

void RegisterMelodyWindow() {
  RegisterExerciseWindow(TModule::Melody, []() -> std::unique_ptr<TExerciseWindowLink> {
    // The device is opened when an exercise is chosen: the window always opens.
    return LinkExerciseWindow(TForm_Cantabo::CreateFreeMode(nullptr, FrameWindowUser()), false);
  });
  // The cycle receives its user by reference from the caller, while free practice asks
  // FrameWindowUser() each time its factory runs.
  RegisterCycleOpener(TModule::Melody,
                      [](TUser& user, int cycleNumber, int32_t count,
                         TDateTime time) -> std::unique_ptr<TExerciseWindowLink> {
                        return LinkExerciseWindow(OpenMelodyCycle(user, cycleNumber, count, time), false);
                      });
}

}  // namespace vocaris
