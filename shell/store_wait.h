#pragma once
// A session's store never waits for a held base on the interface thread.
// The interface thread tries the store now (a commit or a lock file of
// another computer is waited for a fraction of a second, never with a box);
// when another program or computer holds the base, the session is kept in
// the desktop user's settings first (unsaved_session.h), then stored by a
// thread of the program's own (here), which waits for the base up to one
// busy timeout on connections of its own. Nothing of the program runs on that wait's
// stack: the windows, the pupil's other work, a logout, a signal, a message
// of another program all go on in the program's own loop, and whatever
// ends meanwhile (the window closed or freed, the program quitting) finds
// the session kept. Once stored, the kept copy goes; when the base stays
// held, it stays kept for the next store, start or login, and its pupil is
// told once. A note over the program's window says that the session waits
// for the base, why and for how long.

#include <QString>
#include <QVariantMap>
#include <functional>

#include "shell/session_report.h"
#include "shell/store_try.h"

class QWidget;

namespace vocaris {

// A write done behind by the program's own thread, after those before it,
// waiting for the base up to one busy timeout.
struct TWriteBehind {
  // Runs on that thread, on connections of its own (`module`, opened and
  // closed there), its statements and lock files bound to the wait's end,
  // which `over` tells (passed, or the program ending): true once written,
  // else `failure` holds what is known of why.
  std::function<bool(TDataModule1& module, TStoreFailure& failure, const std::function<bool()>& over)> Work;
  // Told on the interface thread, for this account's settings only (not
  // told when the program ends first).
  std::function<void(bool written, const TStoreFailure& failure)> Done;
  // A session's store: its row. The note over the window speaks of it, and
  // StoredInBackground finds it; `Over` is the window the note stands over
  // (the active one when null).
  QVariantMap SessionRow;
  QWidget* Over = nullptr;
};
void WriteBehind(TWriteBehind write);
// Whether the program's own thread has this session row to store.
bool StoredInBackground(const QVariantMap& row);
// Whether a session waits to be stored behind.
bool BackgroundStoresPending();
// The program ends (or a test): the thread gives up its waits at once and is
// joined; a step of its lock files under way is waited for whole, a commit
// it is inside a moment at most (what it had not stored stays kept, and the
// next start finds it stored or stores it). A thread left in its commit
// takes, frees and claims nothing in the lock folder any more.
void EndBackgroundStores();
// Whether a thread an end left inside a commit still runs: the program then
// ends at once, without tearing down what the thread still uses.
bool BackgroundStoreLeftRunning();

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
