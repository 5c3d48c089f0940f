#include "setup/package_runner.h"

#include <QFileInfo>
#include <QProcess>

#include "setup/setup_places.h"

namespace vocaris {

const char* const kSuitePackageName = "vocaris";
const char* const kSuitePackageFile = "Vocaris.deb";

namespace {

std::unique_ptr<TPackageRunner> g_packageRunner;

// Runs the package tools to their end (as long as they take), their output
// on this program's own.
bool RunPackageTool(const QString& program, const QStringList& arguments, const QString& folder = QString()) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedChannels);
  if (!folder.isEmpty()) tool.setWorkingDirectory(folder);
  tool.start(program, arguments);
  if (!tool.waitForStarted()) return false;
  tool.waitForFinished(-1);
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// dpkg on the image below the system root.
QStringList ImageDpkg(const QStringList& arguments) {
  return QStringList{QStringLiteral("--root=") + SystemRoot(), QStringLiteral("--force-script-chrootless")} +
         arguments;
}

}  // namespace

bool TDebianPackageRunner::Install(const QString& packageFile) {
  const QString file = QFileInfo(packageFile).absoluteFilePath();
  // The package's folder is its working folder, as for a package started by hand.
  const QString folder = QFileInfo(packageFile).absolutePath();
  if (!SystemRoot().isEmpty())
    return RunPackageTool(QStringLiteral("dpkg"), ImageDpkg({QStringLiteral("--force-depends"), QStringLiteral("-i"), file}),
                          folder);
  return RunPackageTool(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"), file}, folder);
}

bool TDebianPackageRunner::IsInstalled(const QString& name) {
  QStringList arguments{QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), name};
  if (!SystemRoot().isEmpty()) arguments.prepend(QStringLiteral("--admindir=") + UnderSystemRoot(QStringLiteral("/var/lib/dpkg")));
  QProcess query;
  query.start(QStringLiteral("dpkg-query"), arguments);
  if (!query.waitForStarted() || !query.waitForFinished(60000)) return false;
  return query.exitCode() == 0 && query.readAllStandardOutput().trimmed() == "installed";
}

bool TDebianPackageRunner::Remove(const QString& name) {
  if (!SystemRoot().isEmpty()) return RunPackageTool(QStringLiteral("dpkg"), ImageDpkg({QStringLiteral("--purge"), name}));
  return RunPackageTool(QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"), name});
}

TPackageRunner& PackageRunner() {
  if (!g_packageRunner) g_packageRunner = std::make_unique<TDebianPackageRunner>();
  return *g_packageRunner;
}

void SetPackageRunnerForTesting(std::unique_ptr<TPackageRunner> runner) { g_packageRunner = std::move(runner); }

}  // namespace vocaris
