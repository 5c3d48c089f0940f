#pragma once
// The question an exercise window asks before it lets go of a scored session
// that is not stored yet (the pupil quits, or goes back to the start screen,
// with automatic saving off). A logged-in pupil's work is never dropped
// without a word.

namespace vocaris {

struct TResultat;

// True when the session should be saved now: `r` (filled by the window) has
// answers, is not saved, belongs to a logged-in pupil, and the pupil answers
// Yes. No question is asked when there is nothing to lose.
bool AskToSaveUnsavedSession(const TResultat& r);

}  // namespace vocaris
