#pragma once
// A session's store that finds the base held by another program (another
// computer's save, the administration's backup, any program keeping it)
// waits once, to one deadline for the whole store (the busy timeout from its
// first wait), never once per statement. The wait runs on the interface
// thread in short slices, between which the program's windows are drawn:
// input that would act is swallowed meanwhile (a box that opens then is used
// as any box is), the program's own sockets (a signal, the desktop's
// session manager) wait until the store is over, and a request to close a
// window is refused with a word. Once the wait lasts about a second, a note
// over the window says that the session waits for the base and, when it can
// be told, why.
//
// The wait stays on the interface thread rather than going to a worker:
// the store's locks ask their own questions in boxes, and its failure goes
// on to the keep path, both of which belong to this thread; SQLite waits on
// the store's own connection, which no other statement of the program uses.

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vocaris {

struct TStoreWaitState;

class TStoreWait {
public:
  // `over`: the window the note stands over; the active window when null.
  // Within another store's wait, the outer one decides.
  explicit TStoreWait(QWidget* over = nullptr);
  ~TStoreWait();
  TStoreWait(const TStoreWait&) = delete;
  TStoreWait& operator=(const TStoreWait&) = delete;

  // Whether a store on this thread is waiting for the base right now (and
  // letting the windows draw): whatever runs then must not start another
  // store inside it.
  static bool Waiting();
  // The administration's backup, when the store waited long enough to say
  // so and that is what held the base (the failure's words say "another
  // program" already); empty otherwise, or when no store runs.
  static QString WaitedForBackup();
  // The note's text shown now; empty when none.
  static QString NoteText();
  // A store just gave up on the held base: what follows in the same close
  // of its window (the pupil's settings) does not wait for the base again.
  // Over once a new store begins, or the program has stayed a few seconds
  // in its own loop with no box open.
  static bool BaseFoundHeld();

private:
  std::unique_ptr<TStoreWaitState> impl_;
};

// Why the base may be held, as far as this computer can tell: the
// administration's reservation of the base (a backup under way) from a live
// holder, else another program or computer; in the interface's language.
// `backup`: whether it is the administration's.
QString BaseHeldCause(bool* backup = nullptr);

// Tests: called with the milliseconds waited each time the waiting store
// lets the windows draw.
void SetStoreWaitHookForTesting(std::function<void(qint64 waitedMs)> hook);

}  // namespace vocaris
