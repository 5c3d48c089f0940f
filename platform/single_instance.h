#pragma once
// One running copy of a program per user session: a named lock held for the
// life of the process (released by the system when the process ends).

#include <QString>

namespace vocaris {

// True for the first instance (which keeps the lock), false when another
// process holds the name.
bool IsFirstInstance(const QString& name);

// The file whose lock stands for `name`, in the session's runtime folder.
// Its content means nothing: whatever a killed copy left there is locked
// again by the next one.
QString InstanceLockFile(const QString& name);

}  // namespace vocaris
