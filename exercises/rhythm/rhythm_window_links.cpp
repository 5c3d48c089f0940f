/*
 * Registers two makers of the rhythm window, one for free practice and one for a curriculum cycle,
 * each handing the window over wrapped in a link. Both give nullptr instead of a link when there
 * is no window to work with.
 */
#include "exercises/rhythm/rhythm_window_links.h"

#include "exercises/frame/exercise_window_link.h"
#include "exercises/rhythm/rhythm_cycle.h"
#include "exercises/rhythm/rhythm_window.h"
#include "shell/curriculum_session.h"
#include "shell/routing.h"

namespace vocaris {

namespace {

// The rhythm window's link also carries its refusal mark (no base session).
class TRhythmWindowLink : public TExerciseFrameLink<TForm_Pulsaro> {
 public:
  using TExerciseFrameLink<TForm_Pulsaro>::TExerciseFrameLink;
  int Tag() const override { return window_ ? window_->Tag() : 0; }
};

}  // namespace

void RegisterRhythmWindow() {
  RegisterExerciseWindow(TModule::Rhythm, []() -> std::unique_ptr<TExerciseWindowLink> {
    TForm_Pulsaro* window = TForm_Pulsaro::Create(nullptr, FrameWindowUser());
    if (window->Failed()) {  // no MIDI output: the pupil has been told
      window->deleteLater();
      // The zero delay leaves the program from the event loop, once this maker has returned its
      // nullptr.
      QTimer::singleShot(0, [] { LeaveVocaris(); });
      return nullptr;
    }
    return std::make_unique<TRhythmWindowLink>(window);
  });
  RegisterCycleOpener(TModule::Rhythm,
                      [](TUser& user, int cycleNumber, int32_t count,
                         TDateTime time) -> std::unique_ptr<TExerciseWindowLink> {
                        TForm_Pulsaro* window = StartRhythmCycle(user, cycleNumber, count, time);
                        // StartRhythmCycle can come back without a window, and no link is made
                        // around a null pointer.
                        if (!window) return nullptr;
                        return std::make_unique<TRhythmWindowLink>(window);
                      });
}

}  // namespace vocaris
