#pragma once
// A base another program holds, as the interface thread of every program of
// the suite meets it (the rule lives in the connection layer, connection.h):
// tried a moment, then an outcome the caller says at once.

#include <QSqlDatabase>
#include <QString>

namespace vocaris {

// How long a statement run on the interface thread waits for a held base:
// a commit of another computer lasts milliseconds; longer is a hold (a
// backup, a long write) that no window waits out.
constexpr int kInterfaceBaseWaitMs = 300;

// A connection opened otherwise than by the connection layer (a look of
// SQLite's alone) takes its rule for a held base.
void TakeBaseWaitRule(QSqlDatabase db);

// While one lives, the interface thread's statements wait for a held base
// the busy timeout, as other threads' do: the administration's own long work
// (a backup, a restore, a synchronisation), which keeps its window drawn
// meanwhile and says the wait itself.
class TBaseLongWork {
 public:
  TBaseLongWork();
  ~TBaseLongWork();
  TBaseLongWork(const TBaseLongWork&) = delete;
  TBaseLongWork& operator=(const TBaseLongWork&) = delete;
};

// One user action waits for a held base once: once a statement of the
// interface thread has given up on it, the action's further statements fail
// at once, until the thread is back in the event loop the action ran from
// (not in a box the action opened), or the user clicks or types anywhere but
// in a message box: in a modal window the action opened, what the user does
// is an action of its own.
bool BaseFoundHeldInThisAction();
// Ends that now: the caller knows a new action begins.
void ForgetBaseFoundHeld();
// A task's own wait (TBaseBusyWait) gave up on a held base: the action's
// further statements do not wait either.
void NoteBaseFoundHeld();
// Counts the actions that found the base held: a window that says so keeps
// the count it said it for, and says it once per action.
int BaseHeldActionCount();

// Says `text` (what the program says of a held base) in a warning box,
// once per action that found the base held: the action's further failures
// on it add no box. False when it was said already.
bool SayBaseHeldOnce(const QString& text);

// For tests, which count rather than time the waits of the interface
// thread: the statements that found the base held there and every look
// SQLite took at it, each look after a pause; and the other threads' looks.
struct TBaseHeldLooks {
  int statements = 0, looks = 0;
  int otherThreadLooks = 0;  // the looks of every other thread
};
TBaseHeldLooks BaseHeldLooksForTesting();
// Counts from zero, and forgets a held base met earlier.
void ResetBaseHeldLooksForTesting();
// The looks one statement takes at a base held throughout a wait of `ms`
// (the pauses are counted, not timed: a busy machine takes as many).
int BaseHeldLooksWithin(int ms);

}  // namespace vocaris
