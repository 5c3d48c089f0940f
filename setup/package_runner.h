#pragma once
// The one place where the suite's package meets the system's package tools:
// install a package file (and wait for the end), tell whether a package is
// installed, and start its removal (without waiting).

#include <QString>
#include <memory>

namespace vocaris {

// The suite's package: its name for the package tools, and the file name of
// the package that the installer looks for.
extern const char* const kSuitePackageName;
extern const char* const kSuitePackageFile;

class TPackageRunner {
public:
  virtual ~TPackageRunner() = default;
  // False when the tools could not be started or reported a failure.
  virtual bool Install(const QString& packageFile) = 0;
  virtual bool IsInstalled(const QString& name) = 0;
  // Removes the package (and what it configured) and waits for the end;
  // false when the tools could not start or reported a failure.
  virtual bool Remove(const QString& name) = 0;
};

// The system's package tools: apt-get and dpkg-query, found on PATH. Below
// another system root (an image of a computer being prepared) dpkg works on
// that root's own package database, its maintainer scripts run from here
// with DPKG_ROOT set, and the image's dependencies are its own affair.
class TDebianPackageRunner : public TPackageRunner {
public:
  bool Install(const QString& packageFile) override;
  bool IsInstalled(const QString& name) override;
  bool Remove(const QString& name) override;
};

// The runner the programs use: the system's tools unless a test put another.
TPackageRunner& PackageRunner();
void SetPackageRunnerForTesting(std::unique_ptr<TPackageRunner> runner);

}  // namespace vocaris
