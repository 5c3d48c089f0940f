#pragma once
// A session's store never waits for a held base on the interface thread.
// The interface thread tries the store now (a commit or a lock file of
// another computer is waited for a fraction of a second, never with a box);
// when another program or computer holds the base, the session is kept in
// the desktop user's settings first, then stored by a thread of the
// program's own, which waits for the base up to one busy timeout on
// connections of its own. Nothing of the program runs on that wait's
// stack: the windows, the pupil's other work, a logout, a signal, a message
// of another program all go on in the program's own loop, and whatever
// ends meanwhile (the window closed or freed, the program quitting) finds
// the session kept. Once stored, the kept copy goes; when the base stays
// held, it stays kept for the next store, start or login, and its pupil is
// told once. A note over the program's window says that the session waits
// for the base, why and for how long.

#include <QString>
#include <functional>

#include "shell/session_report.h"

class QWidget;

namespace vocaris {

// While one lives on the interface thread, the base's statements and locks
// of this thread are tried now: a held base fails the store at once as in
// use (the caller keeps the session and leaves it to StoreKeptInBackground).
class TStoreWait {
public:
  // `waitMs`: how long a held base is waited for (sleeping, no event
  // handled) before the store gives up.
  explicit TStoreWait(int waitMs = kTryNowMs);
  ~TStoreWait();
  TStoreWait(const TStoreWait&) = delete;
  TStoreWait& operator=(const TStoreWait&) = delete;

  // A commit of another computer lasts milliseconds; a session kept and
  // stored behind is no worse for a base held longer than this.
  static constexpr int kTryNowMs = 300;
  // At the run's end (a logout, a signal) all its writes together wait this
  // long at most: what the base refuses then is kept, or said at the next start.
  static constexpr int kEndOfRunMs = 1000;

  // A store just found the base held: what follows in the same close of its
  // window (the pupil's settings) does not wait for the base. Over once a
  // new store begins, or the program has stayed a few seconds in its own
  // loop with no box open.
  static bool BaseFoundHeld();

private:
  struct TState;
  TState* state_;
};

// How a session's store ended.
enum class TStoreOutcome { Stored, Kept, Failed };

// Stores `s` now; when the base is held, keeps it on this computer (in the
// desktop user's settings) and leaves it to the program's own thread to
// store as soon as the base takes it: Kept. Failed when the base refused it
// for another cause, or held it and the settings refused it too: `notSaved`
// says what the pupil is to be told, `fault` its cause. `over`: the window
// the wait's note stands over (the active window when null).
TStoreOutcome StoreOrKeepSession(const TStoredSession& s, QString* notSaved, TStoreFault* fault, bool atDesktopEnd,
                                 QWidget* over = nullptr);

// Stores `s`, kept already, on the program's own thread, waiting for the
// base up to one busy timeout. Stored: the kept copy goes. Still held: it
// stays kept, and its pupil, when still logged in, is told once.
void StoreKeptInBackground(const TStoredSession& s, QWidget* over = nullptr);
// Another write of a close that found the base held (the pupil's settings),
// done by the same thread after the sessions before it, waiting as they do:
// `work` runs there on connections of its own and fills what is known of a
// failure; `done` is told on the interface thread whether it was written.
void WriteBehind(std::function<bool(TDataModule1&, TStoreFailure&)> work,
                 std::function<void(bool written, const TStoreFailure&)> done);
// Whether the program's own thread has this row to store (the kept
// sessions' own store leaves it to it).
bool StoredInBackground(const QVariantMap& row);
// Whether a session waits to be stored behind.
bool BackgroundStoresPending();
// The program ends (or a test): the thread gives up its wait at once and
// is joined; what it had not stored stays kept.
void EndBackgroundStores();

// Why the base may be held, as far as this computer can tell: the
// administration's reservation of the base (a backup under way) from a live
// holder, else another program or computer; in the interface's language.
// `backup`: whether it is the administration's.
QString BaseHeldCause(bool* backup = nullptr);

// The note's text shown now; empty when none.
QString StoreWaitNoteText();

// Tests: called on the interface thread with the milliseconds the oldest
// session has waited, each time the note is brought up to date.
void SetStoreWaitHookForTesting(std::function<void(qint64 waitedMs)> hook);
// Tests: how long the program's own thread waits for the base (the busy
// timeout when 0).
void SetBackgroundStoreWaitForTesting(int ms);
// Tests: runs the interface thread's loop until no session waits behind
// (or `limitMs` passed); true when none does.
bool SettleBackgroundStoresForTesting(int limitMs = 60000);

}  // namespace vocaris
