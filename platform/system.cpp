#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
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

QString DataFolder() {
  const QString env = qEnvironmentVariable("VOCARIS_DATA_DIR");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Vocaris");
}

uint8_t OsCodeOf(const QString& kernelType, const QString& kernelVersion, QString* diagnostic) {
  bool numbered = false;
  kernelVersion.section(QLatin1Char('.'), 0, 0).toInt(&numbered);
  if (kernelType.compare(QLatin1String("linux"), Qt::CaseInsensitive) == 0 && numbered) {
    if (diagnostic) *diagnostic = QSysInfo::prettyProductName();
    return kOsCodeLinux;
  }
  if (diagnostic)
    *diagnostic = QLatin1String("KernelType = ") + kernelType + QLatin1String("\rKernelVersion = ") + kernelVersion;
  return 0;
}

uint8_t GetOsCode(QString* diagnostic) {
  return OsCodeOf(QSysInfo::kernelType(), QSysInfo::kernelVersion(), diagnostic);
}

int GetOsBits() { return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? 64 : 32; }

QString GetOsName() {
  QString diagnostic;
  if (GetOsCode(&diagnostic) == 0) return QLatin1String("Os non reconnu") + diagnostic;
  return QLatin1String("Linux ") + QSysInfo::kernelVersion() + QLatin1String(" - ") + diagnostic +
         QStringLiteral(" - version %1 bits").arg(GetOsBits());
}

}  // namespace vocaris
