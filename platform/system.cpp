#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace vocaris {

QString ProgramFolder() {
  const QString env = qEnvironmentVariable("VOCARIS_PROGRAM_DIR");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString& name) { return QDir(ProgramFolder()).filePath(name); }

QString ComputerName() {
  QString name = qEnvironmentVariable("VOCARIS_COMPUTER_NAME");
  if (name.isEmpty()) name = QSysInfo::machineHostName();
  return name.toUpper().left(15);
}

}  // namespace vocaris
