/*
 * Connects the exercise windows to the shell and the desktop session.
 */
#include "vocaris/exercise_windows.h"

#include "exercises/frame/exercise_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "platform/desktop_session.h"
#include "platform/quit_signals.h"

namespace vocaris {

void RegisterExerciseWindows() {
  RegisterIntervalWindow();
  RegisterMelodyWindow();
  RegisterIntonationWindow();
  RegisterRhythmWindow();
  // These two calls only hand over function addresses; the handlers are for session end and
  // logout, so open sessions are dealt with then.
  AtSessionEnd(&TExerciseWindow::KeepOpenSessionsUnasked);
  AtLogoutSave(&TExerciseWindow::EndOpenSessionsAtLogout);
}

}  // namespace vocaris
