#pragma once
// The end of a desktop session (logout, shutdown) or of a terminal asks a
// program to stop with SIGTERM or SIGHUP. Left to the default, the program
// dies on the spot and leaves its session record and its locks in the
// shared base, keeping the other computers out until they go stale. With
// these handlers the signal becomes the application's ordinary quit: every
// event loop returns, and `main` releases what it holds as at a normal end.

namespace vocaris {

// Once, after the QCoreApplication is made (SIGINT too, so Ctrl+C in a
// terminal ends a run cleanly).
void QuitOnTerminationSignals();

// The signal that ended the run, 0 when none did.
int TerminationSignalReceived();

}  // namespace vocaris
