#include "setup/package_runner.h"

#include <QFileInfo>
#include <QProcess>

namespace vocaris {

const char* const kSuitePackageName = "vocaris";
const char* const kSuitePackageFile = "Vocaris.deb";

namespace {
std::unique_ptr<TPackageRunner> g_packageRunner;
}  // namespace

bool TDebianPackageRunner::Install(const QString& packageFile) {
  QProcess apt;
  apt.setProcessChannelMode(QProcess::ForwardedChannels);
  // The package's folder is its working folder, as for a package started by hand.
  apt.setWorkingDirectory(QFileInfo(packageFile).absolutePath());
  apt.start(QStringLiteral("apt-get"),
            {QStringLiteral("install"), QStringLiteral("-y"), QFileInfo(packageFile).absoluteFilePath()});
  if (!apt.waitForStarted()) return false;
  apt.waitForFinished(-1);  // as long as the tools take
  return apt.exitStatus() == QProcess::NormalExit && apt.exitCode() == 0;
}

bool TDebianPackageRunner::IsInstalled(const QString& name) {
  QProcess query;
  query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), name});
  if (!query.waitForStarted() || !query.waitForFinished(60000)) return false;
  return query.exitCode() == 0 && query.readAllStandardOutput().trimmed() == "installed";
}

bool TDebianPackageRunner::Remove(const QString& name) {
  return QProcess::startDetached(QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"), name});
}

TPackageRunner& PackageRunner() {
  if (!g_packageRunner) g_packageRunner = std::make_unique<TDebianPackageRunner>();
  return *g_packageRunner;
}

void SetPackageRunnerForTesting(std::unique_ptr<TPackageRunner> runner) { g_packageRunner = std::move(runner); }

}  // namespace vocaris
