#include "platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace vocaris {

bool IsFirstInstance(const QString& name) {
  static std::map<QString, std::unique_ptr<QLockFile>> held;
  if (held.count(name)) return true;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  auto lock = std::make_unique<QLockFile>(dir + QLatin1String("/vocaris-") + name + QLatin1String(".lock"));
  lock->setStaleLockTime(0);  // only a dead process's lock is stale
  if (!lock->tryLock(0)) return false;
  held[name] = std::move(lock);
  return true;
}

}  // namespace vocaris
