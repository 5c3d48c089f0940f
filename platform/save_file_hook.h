#pragma once
// Tests: a look inside SaveFileWhole (platform/save_file.h).

#include <QString>
#include <functional>

namespace vocaris {

// Called on the writing thread with the path SaveFileWhole writes, once its
// temporary file is written whole, before it takes the name.
void SetSaveFileHookForTesting(std::function<void(const QString& path)> hook);

}  // namespace vocaris
