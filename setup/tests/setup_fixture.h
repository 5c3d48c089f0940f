#pragma once
// Shared pieces of the installation tests: a temporary system root, a staged
// package of the suite made of the build's own files, and a package runner
// that lays a staged package's files down below the root and takes them
// away again.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "setup/package_runner.h"

namespace vocaris::testing {

// TestRoot()/root as the system root, with var/lib, usr/bin and the menu
// folder; the current folder is TestRoot()/cd.
QString MakeSystemRoot();

// What a staged package holds besides the programs.
struct StageOptions {
  bool databases = true;       // Base/NBase.abs and ShemaBase/NSchemaBase.abs
  bool structureLibrary = true;  // the real libVocarUpDate.so (else a file that is not a library)
  QString numCd = QStringLiteral("Vocaris\n9.8\n");  // empty: no NumCD.txt
};
// A staged package below `stage` (usr/lib/vocaris, usr/bin links, the menu
// entry), made from the build's files.
void MakeStagedSuite(const QString& stage, const StageOptions& options = {});

// Every file, link and folder below a folder, relative to it.
QStringList TreeOf(const QString& folder);

// How the next run of the package tools goes. By default it succeeds, its
// lines coming one per turn of the event loop.
struct TToolScript {
  QStringList lines;      // the tools' output
  bool lockHeld = false;  // another package manager keeps the database: the
                          // tools wait, give up with apt's words and exit 100;
                          // nothing changes
  bool lockWaited = false;  // ... releases it after a wait: the run goes on
  int exitCode = 0;       // a failing maintainer script: an installation
                          // lays the files down and leaves the package in
                          // `stateAfterFailure`; a removal changes nothing
  QString stateAfterFailure = QStringLiteral("half-configured");
  QString stateAfterSuccess = QStringLiteral("installed");  // what the database says after a good install
  bool hold = false;      // the run waits before its end until Release()
};

class TFileLayingRunner : public TPackageRunner {
public:
  // Installing `packageFile` lays down the tree staged in `stage`; a package
  // file without a stage installs nothing (a failed package).
  void Stage(const QString& packageFile, const QString& stage) { stages_[packageFile] = stage; }
  // The next run follows `script`; the runs after it, the default.
  void Script(const TToolScript& script) { script_ = script; }
  // Lets a held run end.
  void Release();
  bool Holding() const { return holding_; }

  bool StartInstall(const QString& packageFile, TPackageEvents events) override;
  bool StartRemove(const QString& name, TPackageEvents events) override;
  bool Running() const override { return running_; }
  QString Status(const QString& name) override;

  QStringList installs;  // the package files installed, in order
  QStringList removals;  // the package names removed

private:
  // Plays the tools: the lines, one per turn of the event loop, then the end.
  void Play(bool install, QStringList lines, std::function<int()> work, TPackageEvents events);
  bool Lay(const QString& packageFile);
  void Unlay();

  QMap<QString, QString> stages_;
  QStringList laid_;  // below the system root, in the order laid down
  QString state_;     // the package's state in the "database"; empty: unknown
  TToolScript script_;
  bool running_ = false;
  bool holding_ = false;
  std::function<void()> release_;
  QObject context_;  // the runs' timers end with the runner
};

// Installs a runner of this kind for the test and returns it.
TFileLayingRunner& UseFileLayingRunner();

}  // namespace vocaris::testing

#include <gtest/gtest.h>

namespace vocaris::testing {

// A test with a system root and a file-laying runner, both gone at its end.
class SetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = MakeSystemRoot();
    runner = &UseFileLayingRunner();
  }
  void TearDown() override {
    SetPackageRunnerForTesting(nullptr);
    qunsetenv("VOCARIS_SYSTEM_ROOT");
  }
  // Stages a package in TestRoot()/stage and puts its file in the current
  // folder's WDATA (or in `folder`); returns the package file.
  QString StagePackage(const StageOptions& options = {}, const QString& folder = QString());

  QString root;
  TFileLayingRunner* runner = nullptr;
};

}  // namespace vocaris::testing
