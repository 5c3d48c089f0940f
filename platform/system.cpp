/*
 * Works out where the suite's files lie and which account, computer and system it runs on, several
 * answers yielding to an environment variable first. Companion and suite data paths are built from
 * the program folder, while the shared data folder hangs from the system root. Apart from a fixed
 * table of file names no state is kept here, so a variable changed during the run counts at the
 * next call. Asking for the session's runtime folder may create folders; the other paths are only
 * computed or tested.
 */
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "platform/registry.h"

namespace vocaris {

QString ProgramFolder() {
  const QString env = qEnvironmentVariable("VOCARIS_PROGRAM_DIR");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString& name) { return QDir(ProgramFolder()).filePath(name); }

QString SuiteDataFolder() { return SuiteDataFolderFor(ProgramFolder()); }

QString SuiteDataFolderFor(const QString& program) {
  // Resolved as text: /usr/lib/vocaris gives /usr/share/vocaris.
  const QString shared = QDir::cleanPath(program + QLatin1String("/../../share/vocaris"));
  // Both tests must hold, so a build tree keeps its own files even beside an installed share
  // folder. A trailing slash on `program` leaves fileName() empty and so selects the program
  // folder.
  if (QFileInfo(program).fileName() == QLatin1String("vocaris") && QFileInfo(shared).isDir()) return shared;
  return program;
}

QString SuiteDataFile(const QString& name) { return QDir(SuiteDataFolder()).filePath(name); }

QString SystemRoot() {
  QString root = QDir::cleanPath(qEnvironmentVariable("VOCARIS_SYSTEM_ROOT"));
  // "/" becomes empty because callers append a path that starts with a slash: "/" + "/var/lib"
  // would double it.
  if (root == QLatin1String(".") || root == QLatin1String("/")) root.clear();
  return root;
}

QString UnderSystemRoot(const QString& path) { return SystemRoot() + QDir::cleanPath(QLatin1Char('/') + path); }

QString SharedDataFolder() {
  const QString varLib = UnderSystemRoot(QStringLiteral("/var/lib"));
  if (!QFileInfo(varLib).isDir()) return QString();
  return varLib + QLatin1String("/vocaris");
}

QString AccountName() { return AccountNameOf(geteuid()); }

QString AccountNameOf(uint uid) {
  // Copied into a QString at once, since a later account lookup may overwrite what getpwuid points
  // to.
  if (const passwd* account = getpwuid(uid_t(uid))) return QString::fromLocal8Bit(account->pw_name);
  return QString::number(uid);
}

QString ComputerName() {
  QString name = qEnvironmentVariable("VOCARIS_COMPUTER_NAME");
  if (name.isEmpty()) name = QSysInfo::machineHostName();
  // Cut after the upper-casing, which can lengthen a name (ß becomes SS); "salle-informatique"
  // gives "SALLE-INFORMATI".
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
  // The keys are lower case, so the lookup ignores case; an unknown name keeps the case it was
  // given.
  const QString file = kFiles.value(documentedName.toLower(), documentedName);
  return ProgramFile(file);
}

bool IsUserAdministrator() {
  const QByteArray forced = qgetenv("VOCARIS_ADMIN");
  // Any value but exactly "0" forces yes, even "false"; an empty one forces nothing.
  if (!forced.isEmpty()) return forced != "0";
  if (geteuid() == 0) return true;
  const QFileInfo hive(RegistryHiveFile(RegistryRoot::LocalMachine));
  // Before the settings file exists, the right to create it in its folder decides.
  return hive.exists() ? hive.isWritable() : QFileInfo(hive.absolutePath()).isWritable();
}

QString DataFolder() {
  const QString env = qEnvironmentVariable("VOCARIS_DATA_DIR");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Vocaris");
}

namespace {

// The display this program shows on, as a folder name: "wayland-0",
// "localhost_10"; the screen number goes (one display, one set of programs).
QString DisplayFolderName() {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) {
    display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
    if (dot > colon) display.truncate(dot);
  }
  QString name;
  // Slashes become underscores too, so a display given as a path still makes a single folder name;
  // ":0" ends as "0".
  for (const QChar c : display)
    name += c.isLetterOrNumber() && c.unicode() < 128 ? c : c == QLatin1Char('-') ? c : QLatin1Char('_');
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  return name.isEmpty() ? QStringLiteral("nodisplay") : name;
}

// A folder of ours alone: made private, refused when another user owns it.
bool PrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  const QFileInfo info(path);
  // isDir() follows links, hence the separate refusal of a link, even one leading to a folder of
  // ours.
  if (!info.isDir() || info.isSymLink() || info.ownerId() != getuid()) return false;
  return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

QString SessionRuntimeFolder() {
  // Tested first because Qt makes up a runtime folder of its own when the variable is unset, with
  // no part for the display.
  if (!qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty()) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime;
  }
  const QString display = DisplayFolderName();
  // Without a runtime folder of the session's own, the temporary folder is
  // shared by every login: one folder per user, then one per display.
  const QString user = QDir::tempPath() + QStringLiteral("/vocaris-%1").arg(getuid());
  // The user's folder is checked before the display's is made inside it.
  if (PrivateFolder(user) && PrivateFolder(user + QLatin1Char('/') + display)) return user + QLatin1Char('/') + display;
  // Someone else holds the name in the temporary folder: the user's cache.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QLatin1String("/vocaris-runtime/") + display;
  PrivateFolder(cache);
  return cache;
}

uint8_t OsCodeOf(const QString& kernelType, const QString& kernelVersion, QString* diagnostic) {
  bool numbered = false;
  // Only whether the first part reads as a number matters: "6.1.0-18-amd64" passes by its "6".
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

// The diagnostic serves both outcomes: the distribution's name for a known system, the kernel's
// own report otherwise.
QString GetOsName() {
  QString diagnostic;
  if (GetOsCode(&diagnostic) == 0) return QLatin1String("Os non reconnu") + diagnostic;
  return QLatin1String("Linux ") + QSysInfo::kernelVersion() + QLatin1String(" - ") + diagnostic +
         QStringLiteral(" - version %1 bits").arg(GetOsBits());
}

}  // namespace vocaris
