#pragma once
// The question an exercise window asks before it lets go of a scored session
// that is not stored yet (the pupil quits, or goes back to the start screen,
// with automatic saving off), and what becomes of a session whose store
// failed: kept, tried again, offered at the next start. A logged-in pupil's
// work is never dropped without a word.

#include <QList>
#include <QStringList>

#include "shell/session_report.h"

namespace vocaris {

// True when the session should be saved now: `r` (filled by the window) has
// answers, is not saved, belongs to a logged-in pupil, and the pupil answers
// Yes. No question is asked when there is nothing to lose.
bool AskToSaveUnsavedSession(const TResultat& r);

// A scored session stored without a question as the desktop session ended:
// `pupil`, the stored session's name (`Last Session`) and its mark. Kept
// for the desktop user until the next start says so.
void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark);
// The sentences of the sessions so noted, in the interface language ("Anne,
// your session « Rhythm reading » (mark: 17 out of 20) was saved ..."); the
// notes are then forgotten.
QStringList TakeSessionsKeptAtSessionEnd();

// ---- sessions whose store failed at their end
// Such a session is kept, row and all, for the desktop user: it is tried
// again before the next session stored, and whatever is still there is
// offered at the next start. Nothing else ever drops it but the pupil's No.
struct TKeptSession {
  TStoredSession Session;
  QString Why;        // what the pupil was told of the failure
  bool AtDesktopEnd;  // it failed as the desktop session ended
};
void KeepUnsavedSession(const TStoredSession& session, const QString& why, bool atDesktopEnd);
// The kept sessions, oldest first.
QList<TKeptSession> KeptUnsavedSessions();
// What the pupil is told with a failure at a session's end: the session is
// kept, tried again and offered at the next start.
QString KeptSessionNote();
// Stores the kept sessions, oldest first and without a word (a question of
// the locks takes the answer that does nothing); stops at the first that
// fails. True when none is left.
bool StoreKeptSessions();
// The next start: each kept session is offered with its pupil, its mark and
// why it was not saved. Yes stores it (a failure is told, and it is offered
// again at the following start); No lets it go.
void OfferKeptSessions();

// What the start tells of the last run: the sessions stored as the desktop
// session ended, then the kept sessions offered.
void TellSessionsOfLastRun();

}  // namespace vocaris
