#pragma once
// The question an exercise window asks before it lets go of a scored session
// that is not stored yet (the pupil quits, or goes back to the start screen,
// with automatic saving off). A logged-in pupil's work is never dropped
// without a word.

#include <QStringList>

namespace vocaris {

struct TResultat;

// True when the session should be saved now: `r` (filled by the window) has
// answers, is not saved, belongs to a logged-in pupil, and the pupil answers
// Yes. No question is asked when there is nothing to lose.
bool AskToSaveUnsavedSession(const TResultat& r);

// A scored session stored without a question as the desktop session ended:
// `pupil`, the stored session's name (`Last Session`) and its mark. Kept
// for the desktop user until the next start says so.
void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark);
// A scored session whose write failed as the desktop session ended: nobody
// was there to read why, so `reason` (the refusal's own text) waits for the
// next start with it.
void NoteSessionNotKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark,
                                    const QString& reason);
// The sentences of the sessions noted either way, in the interface language
// ("Anne, your session « Rhythm reading » (mark: 17 out of 20) was saved ...";
// "... could not be saved ...", then the reason); the notes are then forgotten.
QStringList TakeSessionsKeptAtSessionEnd();

}  // namespace vocaris
