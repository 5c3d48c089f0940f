#pragma once
// The question an exercise window asks before it lets go of a scored session
// that is not stored yet (the pupil quits, or goes back to the start screen,
// with automatic saving off), and what becomes of a session whose store
// failed: kept, tried again, offered at the next start. A logged-in pupil's
// work is never dropped without a word.

#include <QList>
#include <QStringList>

#include "shell/session_report.h"

class QWidget;

namespace vocaris {

// True when the session should be saved now: `r` (filled by the window) has
// answers, is not saved, belongs to a logged-in pupil, and the pupil answers
// Yes. No question is asked when there is nothing to lose.
bool AskToSaveUnsavedSession(const TResultat& r);

// A scored session stored without a question as the desktop session ended:
// `pupil`, the stored session's name (`Last Session`) and its mark. Kept
// for the desktop user until that pupil's next login says so (pupils share
// desktop accounts: nobody else is shown it).
void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark);
// The sentences of the sessions so noted of pupil `of` (every pupil's when
// empty), in the interface language ("Anne, your session « Rhythm reading »
// (mark: 17 out of 20) was saved ..."); those notes are then forgotten.
QStringList TakeSessionsKeptAtSessionEnd(const QString& of = QString());

// ---- sessions whose store failed at their end
// Such a session is kept, row and all, in the desktop user's settings
// (a file only that account reads), and stored without a question as soon
// as the base takes it: before the next session stored, at each start, at
// each pupil's login. The pupil asked for it to be saved (Yes, automatic
// saving, a curriculum cycle, the desktop's end), so nobody is asked again,
// and nobody can let another pupil's session go: only storing it ends its
// keeping, or the deletion of its pupil's record with all their results.
// Its pupil, and only its pupil, is told at login that it was stored.
struct TKeptSession {
  TStoredSession Session;
  QString Why;        // what the pupil was told of the failure
  bool AtDesktopEnd;  // it failed as the desktop session ended
};
// Whether the session was kept; when not, `Why` says why the settings could
// not take it (a full disk, a file where the settings folder goes, the
// settings' lock held), in the interface language.
struct TKeepResult {
  bool Kept = false;
  QString Why;
};
TKeepResult KeepUnsavedSession(const TStoredSession& session, const QString& why, bool atDesktopEnd);
// The kept sessions, oldest first.
QList<TKeptSession> KeptUnsavedSessions();
// What the pupil is told with a failure at a session's end when the session
// is kept: it is stored by itself as soon as the base takes it.
QString KeptSessionNote();
// What the pupil is told when the session could not be kept either (`why`:
// the settings' cause and what puts it right), with the question: try again
// once it is put right, or let the session go. It names the pupil, the
// session and its mark, for a pupil who lets it go to give the teacher.
QString NotKeptQuestion(const TStoredSession& session, const QString& why);
// The closing note of a session that neither the base nor the settings took
// as the desktop session ended (`why`: both refusals): told to its pupil at
// their next login as lost, with its mark and what kept it out, for the
// teacher. When the settings refuse the note as well, it waits in a folder
// of this account that nobody else may enter, outside the home folder, under
// the system's folder for temporary files that outlive a restart (/var/tmp,
// or VOCARIS_CLOSING_NOTES_ROOT): vocaris-<uid>, or, when another account
// took that name, vocaris-<uid>-<random>. The next start moves it into the
// settings. With no place at all, its words go to the system's log.
void NoteSessionLostAtSessionEnd(const TStoredSession& session, const QString& why);
// The settings' refusal (`why`, as KeepUnsavedSession gives it) as a
// sentence of its own: "It could not be kept on this computer either: …."
QString NotKeptSentence(const QString& why);
// Stores the kept sessions, oldest first and without a word (a question of
// the locks takes the answer that does nothing), each into its own pupil
// record (the same code and name, never another record of that name), each
// noted for its pupil's next login. One the base refuses for a cause of its
// own stays kept and the next ones still go in; a cause of the whole base
// (read-only, full, damaged, in use) stops there. A session whose row the
// base already holds as kept counts as stored; one whose pupil record was
// deleted from the base it was kept for is let go, said at the next login
// under that name; one kept for a record of another base waits for it.
// A session held in more than one place (kept again, or also in an earlier
// version's list) is one session: stored once, told once. A kept file that
// cannot be read back is set aside beside it (".damaged", never deleted),
// written in the administrator's journal and told at the next login.
// Nothing is tried while the base is read-only. True when none is left.
bool StoreKeptSessions();
// A pupil has logged in (`code`: their record's, 0 when unknown): the kept
// sessions are stored when the base takes them, and this pupil is told of
// each of theirs stored since their last login, at the desktop's end
// included, and of each the base refused just now (no other pupil's is
// shown).
void StoreKeptSessionsAtLogin(const QString& pupil, qint64 code = 0);

// How a session's store ended.
enum class TStoreOutcome { Stored, Kept, Failed };

// Stores `s` now; when the base is held, keeps it on this computer (in the
// desktop user's settings) and leaves it to the program's own thread to
// store as soon as the base takes it: Kept. While sessions wait behind
// already, `s` is kept and waits after them, so that sessions go in in the
// order they ended. Failed when the base refused it for another cause, or
// held it and the settings refused it too: `notSaved` says what the pupil is
// to be told, `fault` its cause. `over`: the window the wait's note stands
// over (the active window when null).
TStoreOutcome StoreOrKeepSession(const TStoredSession& s, QString* notSaved, TStoreFault* fault, bool atDesktopEnd,
                                 QWidget* over = nullptr);
// StoreOrKeepSession of the record's row, a failure told in a box: true
// once stored or kept.
bool SaveSessionResult(const TResultat& r, const QString& comment);

// ---- a pupil's settings a close could not write (the base held)
// Kept beside the sessions, the later values of a field over the earlier,
// and written to the pupil's record by the program's own thread once the
// base lets them (after the stores queued before), else at the next store,
// start or login. Until then the pupil's settings read from the base are
// these (KeptPupilFields). `values`: fields of `VocarUser`; `was`: what the
// base held of them as this run last read it, and of what they belong to
// (the curriculum `Schema` of a place `CurrentCycle`). A field kept with the
// value it was changed from goes in only while the base still holds that
// value, and what it belongs to as it was: a value another computer stored
// since wins (the pupil enrolled elsewhere or taken off her curriculum
// included), and this run's is let go. Kept again, a field keeps the value
// it was first changed from.
bool KeepPupilFields(const QString& pupil, const QVariantMap& values, const QVariantMap& was = {});
// Whether two values of a field are the same setting: the base gives back
// integers for booleans, and text or bytes as the field was written.
bool SameSetting(const QVariant& a, const QVariant& b);
// The fields kept for `pupil` in the base in use, not yet written.
QVariantMap KeptPupilFields(const QString& pupil);
// Has the program's own thread write the kept fields, after the writes
// queued before them.
void WriteKeptPupilFieldsBehind();

// What the start does of the last run: the kept sessions are stored when
// the base takes them (without a word: nobody has logged in yet; each pupil
// is told at login), the settings file made private when an earlier
// version left it readable by others, and the session records this
// computer's killed runs left in the base's lock folder removed.
void TellSessionsOfLastRun();

// Tests, which count the writes of the kept lists rather than time them:
// how many there have been so far in this run.
int KeptListWritesForTesting();

}  // namespace vocaris
