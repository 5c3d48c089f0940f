#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <unistd.h>

#include "platform/registry.h"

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

QString CompanionPath(const QString& documentedName) {
  static const QHash<QString, QString> kFiles = {
      {QStringLiteral("vocaris.exe"), QStringLiteral("Vocaris")},
      {QStringLiteral("plancraft.exe"), QStringLiteral("Plancraft")},
      {QStringLiteral("vocarexplorer.exe"), QStringLiteral("VocarExplorer")},
      {QStringLiteral("reportvocarexplorer.exe"), QStringLiteral("ReportVocarExplorer")},
      {QStringLiteral("adminvocaris.exe"), QStringLiteral("AdminVocaris")},
      {QStringLiteral("sonoprobe.exe"), QStringLiteral("Sonoprobe")},
      {QStringLiteral("netstall.exe"), QStringLiteral("Netstall")},
      {QStringLiteral("vocuninst.exe"), QStringLiteral("VocUnInst")},
      {QStringLiteral("vocarupdate.dll"), QStringLiteral("libVocarUpDate.so")},
      {QStringLiteral("vocarmid.dll"), QStringLiteral("libVocarMid.so")},
  };
  const QString file = kFiles.value(documentedName.toLower(), documentedName);
  return ProgramFile(file);
}

bool IsUserAdministrator() {
  const QByteArray forced = qgetenv("VOCARIS_ADMIN");
  if (!forced.isEmpty()) return forced != "0";
  if (geteuid() == 0) return true;
  const QFileInfo hive(RegistryHiveFile(RegistryRoot::LocalMachine));
  return hive.exists() ? hive.isWritable() : QFileInfo(hive.absolutePath()).isWritable();
}

}  // namespace vocaris
