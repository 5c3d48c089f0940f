#pragma once
// One running copy of a program per user session: a named lock held for the
// life of the process (released by the system when the process ends).

#include <QString>

namespace vocaris {

// True for the first instance (which keeps the lock), false when another
// process holds the name.
bool IsFirstInstance(const QString& name);

}  // namespace vocaris
