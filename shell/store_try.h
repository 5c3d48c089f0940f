#pragma once
// The interface thread tries a store of the base now: a commit or a lock
// file of another computer is waited for a fraction of a second, sleeping,
// never with a box; a base held longer fails the store at once as in use,
// and the caller keeps what it was storing (store_wait.h, unsaved_session.h).

#include <QString>

namespace vocaris {

// While one lives on the interface thread, the base's statements and locks
// of this thread are tried now: a held base fails the store at once as in
// use (the caller keeps the session and has it stored behind).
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
  // Says so: a store that found the base held and kept what it stored.
  static void NoteBaseFoundHeld();

private:
  struct TState;
  TState* state_;
};

// Why the base may be held, as far as this computer can tell: the
// administration's reservation of the base (a backup under way) from a live
// holder, else another program or computer; in the interface's language.
// `backup`: whether it is the administration's.
QString BaseHeldCause(bool* backup = nullptr);
// What a window says when the base is held as it opens or reads: `said`
// (what it could not do), the administration's backup when that is what
// holds it, and to try again in a moment.
QString BaseHeldText(const QString& said);

}  // namespace vocaris
