#pragma once
// One running copy of a program per user session: a named lock held for the
// life of the process (released by the system when the process ends).

#include <QString>
#include <sys/types.h>

namespace vocaris {

// How a start found its lock: taken (the first copy), held by another copy
// that runs, or out of reach because something else stands at its name.
enum class TInstanceClaim { First, Running, Blocked };

struct TInstanceLock {
  TInstanceClaim Claim = TInstanceClaim::Blocked;
  QString Path;  // the lock's file
  // Blocked: the kind of what stands there (S_IFIFO, S_IFDIR, S_IFLNK, ...;
  // S_IFREG for a file that cannot be opened), 0 when nothing could be made
  // there; and the system's error, when one was given.
  mode_t Type = 0;
  int Error = 0;
};

// Takes the lock of `name` for this process (a process asking again for a
// lock it holds finds it First).
TInstanceLock ClaimFirstInstance(const QString& name);

// True for the first instance (which keeps the lock), false when another
// process holds the name or something else stands at it.
bool IsFirstInstance(const QString& name);

// What keeps `program` from starting when its lock is Blocked: what stands
// where, and what to do, in English or French.
QString InstanceBlockedText(const TInstanceLock& lock, const QString& program, bool english);
// The same in a message box (through the dialogs layer).
void SayInstanceBlocked(const TInstanceLock& lock, const QString& program, bool english);

// A copy that ends says so for the rest of its life, which its end may make
// long (a slow share under its lock files): a second start then waits for
// its lock rather than wake a copy that is going. Only the holder of
// `name`'s lock marks it; the mark goes with the process, however it ends.
void MarkInstanceEnding(const QString& name);
// Whether the copy holding `name`'s lock has said that it ends.
bool InstanceEnding(const QString& name);
// Claims `name`'s lock once its ending holder has let it go, waiting up to
// `waitMs`: First once it is free; Running when the holder still ends then,
// or when the copy holding it now does not end (another start came first).
TInstanceLock ClaimInstanceAfterEnd(const QString& name, int waitMs);
// What a start says when the copy running ends and did not let its lock go
// in time, in English or French.
QString InstanceEndingText(const QString& program, bool english);

// The file whose lock stands for `name`, in the session's runtime folder.
// Its content means nothing: whatever a killed copy left there is locked
// again by the next one.
QString InstanceLockFile(const QString& name);
// The file whose lock says that the copy holding `name` ends.
QString InstanceEndingFile(const QString& name);

}  // namespace vocaris
