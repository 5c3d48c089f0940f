#pragma once
// The end of a desktop session (logout, shutdown) or of a terminal asks a
// program to stop: SIGTERM or SIGHUP, or the session manager's "die"
// (desktop_session.h). Left to the default, the program dies on the spot and
// leaves its session record and its locks in the shared base, keeping the
// other computers out until they go stale. With these handlers the work a
// program registered with AtSessionEnd is done first, with nobody there to
// answer a question, then the end becomes the application's ordinary quit:
// every event loop returns, and `main` releases what it holds as at a normal
// end. The session manager's save requests (checkpoints, and the first step of
// a logout) end nothing.

#include <functional>

class QSocketNotifier;

namespace vocaris {

// The session manager's die, where a signal number would be.
constexpr int kSessionManagerDie = 0x100;

// Once, after the QCoreApplication is made (SIGINT too, so Ctrl+C in a
// terminal ends a run cleanly).
void QuitOnTerminationSignals();

// What ended the run (a signal, kSessionManagerDie), 0 when nothing did.
int TerminationSignalReceived();

// Work to do, without asking anyone, when the desktop session ends; run in
// the order registered, on the interface thread.
void AtSessionEnd(std::function<void()> work);

// Does that work now, the run going on, with whoever is there to answer: for
// an end the user chose that keeps what a session end keeps (the training
// program quit during a curriculum session).
void DoSessionEndWork();

// While one lives, the ends of the run that come from outside (a signal,
// the desktop's session manager) are not heard: their sockets are not
// listened to, so that nothing of a run's end runs inside a wait that lets
// the windows draw (the base structure's update). What came meanwhile is
// heard from the program's own loop once it goes.
class TRunEndsHeldOff {
public:
  TRunEndsHeldOff();
  ~TRunEndsHeldOff();
  TRunEndsHeldOff(const TRunEndsHeldOff&) = delete;
  TRunEndsHeldOff& operator=(const TRunEndsHeldOff&) = delete;
};
// A socket that brings an end of the run, held off by TRunEndsHeldOff.
void HoldOffWithRunEnds(QSocketNotifier* notifier);

// A real end of the run: `cause` is the signal or kSessionManagerDie. The
// work registered with AtSessionEnd runs, then the run ends through
// EndRunAfterSignal; no box waits for an answer meanwhile (each is answered
// as nobody would: No, Cancel), and what they said reaches the script of a
// test that has one.
void SessionEnds(int cause);

// How a signal ends the run: every event loop returns, and the windows close
// as when the user closes them unless a dialog is up. Tests replace it (an
// empty function restores it), so that a real signal can be sent to the test
// program without ending its run.
void SetEndRunAfterSignal(std::function<void()> endRun);

}  // namespace vocaris
