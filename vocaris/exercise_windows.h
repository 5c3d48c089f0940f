#pragma once
// The training program's wiring: the shell opens the exercise windows only
// through the registrations made here, so the shell library never includes
// the exercises that sit above it.

namespace vocaris {

// Registers the interval, melody, intonation and rhythm windows with the
// main window's routing (and the curriculum session's cycle openers); the
// end of the desktop session keeps their scored sessions.
void RegisterExerciseWindows();

}  // namespace vocaris
