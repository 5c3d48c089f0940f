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

// The file whose lock stands for `name`, in the session's runtime folder.
// Its content means nothing: whatever a killed copy left there is locked
// again by the next one.
QString InstanceLockFile(const QString& name);

}  // namespace vocaris
