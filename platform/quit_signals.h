#pragma once
// The end of a desktop session (logout, shutdown) or of a terminal asks a
// program to stop: the session manager first asks it to keep its data
// (QGuiApplication::commitDataRequest, saveStateRequest), then SIGTERM or
// SIGHUP end it. Left to the default, the program dies on the spot and
// leaves its session record and its locks in the shared base, keeping the
// other computers out until they go stale. With these handlers the work a
// program registered with AtSessionEnd is done first (nobody is there to
// answer a question any more), then the signal becomes the application's
// ordinary quit: every event loop returns, and `main` releases what it holds
// as at a normal end.

#include <functional>

namespace vocaris {

// Once, after the QCoreApplication is made (SIGINT too, so Ctrl+C in a
// terminal ends a run cleanly).
void QuitOnTerminationSignals();

// The signal that ended the run, 0 when none did.
int TerminationSignalReceived();

// Work to do, without asking anyone, when the desktop session ends; run in
// the order registered, on the interface thread.
void AtSessionEnd(std::function<void()> work);

// Where a termination signal and the session manager's requests lead: the
// work registered with AtSessionEnd. `signal` is the signal (0 for the
// session manager, which may still cancel the logout: the run goes on).
// After a signal the run then ends through EndRunAfterSignal.
void SessionEnds(int signal);

// How a signal ends the run: every event loop returns, and the windows close
// as when the user closes them unless a dialog is up. Tests replace it (an
// empty function restores it), so that a real signal can be sent to the test
// program without ending its run.
void SetEndRunAfterSignal(std::function<void()> endRun);

}  // namespace vocaris
