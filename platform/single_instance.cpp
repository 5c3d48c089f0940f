#include "platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <map>
#include <memory>

#include "platform/system.h"

namespace vocaris {

bool IsFirstInstance(const QString& name) {
  static std::map<QString, std::unique_ptr<QLockFile>> held;
  const QString dir = SessionRuntimeFolder();
  const QString path = dir + QLatin1String("/vocaris-") + name + QLatin1String(".lock");
  if (held.count(path)) return true;
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);  // only a dead process's lock is stale
  if (!lock->tryLock(0)) return false;
  held[path] = std::move(lock);
  return true;
}

}  // namespace vocaris
