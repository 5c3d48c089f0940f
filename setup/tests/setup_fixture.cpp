/*
 * Builds a small pretend computer below the test folder and plays the package tools on it, with no
 * real apt or dpkg run. A staged tree stands for a package's contents and is found again by the
 * absolute path of a dummy package file. StartInstall and StartRemove give Play the lines to show
 * and the work to do at the end; Play feeds the lines through the event loop, then lets the work
 * change the files and the recorded state. MakeSystemRoot has to come first, because files are
 * laid below the root it sets.
 */
#include "setup/tests/setup_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "platform/testing/test_env.h"
#include "setup/setup_places.h"

namespace vocaris::testing {

namespace {

// The assertion leaves only this helper: the test is marked failed, but its caller goes on.
void WriteFixtureFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

void CopyFixtureFile(const QString& from, const QString& to) {
  QDir().mkpath(QFileInfo(to).absolutePath());
  // QFile::copy refuses to overwrite, and a test may stage into the same folder more than once.
  QFile::remove(to);
  ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

}  // namespace

QString MakeSystemRoot() {
  const QString root = TestRoot() + "/root";
  for (const char* sub : {"var/lib", "var/log", "usr/bin", "usr/lib", "usr/share/applications", "etc"})
    QDir(root).mkpath(sub);
  qputenv("VOCARIS_SYSTEM_ROOT", root.toUtf8());
  QDir(TestRoot()).mkpath("cd");
  QDir(TestRoot()).mkpath("home/Desktop");  // where the installation log begins
  // The folder has to exist by now, since setCurrent fails on a missing one. StagePackage's
  // default WDATA lies below it.
  QDir::setCurrent(TestRoot() + "/cd");
  return root;
}

void MakeStagedSuite(const QString& stage, const StageOptions& options) {
  const QString dir = stage + "/usr/lib/vocaris";
  const QString bin = BuildBinFolder();
  const QString shipped = QDir::cleanPath(bin + "/../shipped");
  QDir().mkpath(dir);
  // The programs need only be there; the structure library is the real one.
  for (const char* program : {"Vocaris", "VocarExplorer"}) {
    WriteFixtureFile(dir + "/" + program, "#!/bin/sh\nexit 0\n");
    // A newly written file has no execute permission, so the owner's is added to those it has.
    QFile::setPermissions(dir + "/" + program, QFile::permissions(dir + "/" + program) | QFile::ExeOwner);
  }
  if (options.structureLibrary) {
    CopyFixtureFile(bin + "/libVocarUpDate.so", dir + "/libVocarUpDate.so");
    CopyFixtureFile(bin + "/libvocaris_platform.so", dir + "/libvocaris_platform.so");
  } else {
    // The platform library is left out as well, so a test that mends the installation can copy
    // both in.
    WriteFixtureFile(dir + "/libVocarUpDate.so", "not a library");
  }
  // What is the same on every computer, where the package puts it.
  const QString data = stage + "/usr/share/vocaris";
  if (options.databases) {
    CopyFixtureFile(shipped + "/Base/NBase.abs", data + "/Base/NBase.abs");
    CopyFixtureFile(shipped + "/ShemaBase/NSchemaBase.abs", data + "/ShemaBase/NSchemaBase.abs");
  }
  if (!options.numCd.isEmpty()) WriteFixtureFile(data + "/NumCD.txt", options.numCd.toUtf8());
  CopyFixtureFile(shipped + "/UninstCgg.vct", data + "/UninstCgg.vct");
  QDir().mkpath(stage + "/usr/bin");
  // The target is relative to the link's own folder: from usr/bin it leads to
  // usr/lib/vocaris/Vocaris, in the stage and equally below the system root.
  QFile::link("../lib/vocaris/Vocaris", stage + "/usr/bin/Vocaris");
  WriteFixtureFile(stage + "/usr/share/applications/fr.ormavel.Vocaris.desktop", "[Desktop Entry]\nName=Vocaris\n");
}

QStringList TreeOf(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(folder).relativeFilePath(it.next());
  // Sorting puts a folder before its contents ("usr/lib" before "usr/lib/vocaris"), the order in
  // which Lay creates them and which Unlay reverses.
  entries.sort();
  return entries;
}

bool TFileLayingRunner::Lay(const QString& packageFile) {
  // The key is the absolute path, the form StagePackage registers; a path without a stage lays
  // nothing and returns false.
  const auto it = stages_.constFind(QFileInfo(packageFile).absoluteFilePath());
  if (it == stages_.cend()) return false;
  const QString root = UnderSystemRoot("/");
  const QString stage = *it;
  for (const QString& rel : TreeOf(stage)) {
    const QFileInfo from(stage + "/" + rel);
    const QString to = QDir::cleanPath(root + "/" + rel);
    // exists() follows links and is false for a dangling one, hence the second test. What is
    // skipped is not recorded in laid_, so Unlay leaves it in place.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) continue;  // the system's own folders
    // Links are tested first because isDir() looks through them. read_symlink keeps the relative
    // target, so the new link points into the root and not back to the stage.
    if (from.isSymLink())
      std::filesystem::create_symlink(std::filesystem::read_symlink(from.filePath().toStdString()), to.toStdString());
    else if (from.isDir())
      QDir().mkpath(to);
    else
      QFile::copy(from.filePath(), to);
    laid_ << to;
  }
  return true;
}

void TFileLayingRunner::Unlay() {
  // Backwards, so that a folder's files are gone before rmdir, which removes only empty folders,
  // reaches it.
  for (int i = laid_.size() - 1; i >= 0; --i) {
    const QFileInfo info(laid_[i]);
    if (info.isDir() && !info.isSymLink())
      QDir().rmdir(laid_[i]);  // a folder the suite's files alone filled
    else
      QFile::remove(laid_[i]);
  }
  laid_.clear();
}

void TFileLayingRunner::Play(bool install, QStringList lines, std::function<int()> work, TPackageEvents events) {
  // Set before any timer fires, so a second start in the same turn is already refused.
  running_ = true;
  const TToolScript script = script_;
  // A script serves one run; the next gets the defaults unless a test sets another.
  script_ = TToolScript();
  // apt's own words (apt-get 2.6 in the C locale): it says it waits every
  // second, and gives up with one error line.
  const QString waiting =
      "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 "
      "(unattended-upgr)...";
  if (script.lockWaited) lines = QStringList{waiting, waiting} + lines;
  // A held lock wins over the script's other outcomes: its lines and the real work are both
  // replaced, so no file or state changes.
  if (script.lockHeld) {
    // apt reads nothing before it has the lock.
    lines = QStringList{waiting, waiting, waiting,
                        "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another "
                        "process using it?"};
    work = [] { return 100; };
  } else if (script.exitCode != 0) {
    // The lambda captures the earlier `work` by value before the assignment, so it calls the
    // original and not itself. A failed installation still lays the files, then its state is
    // overwritten.
    work = [this, work, script, install] {
      if (install) {
        work();
        state_ = script.stateAfterFailure;
      }
      return script.exitCode;
    };
  } else if (!script.stateAfterSuccess.isEmpty()) {
    // Also the ordinary path, as stateAfterSuccess is "installed" by default. A removal ends in
    // "not-installed" and is left alone by the state test.
    work = [this, work, script] {
      const int code = work();
      if (code == 0 && state_ == "installed") state_ = script.stateAfterSuccess;
      return code;
    };
  }
  // The lines go through the same reading as the real tools' output.
  auto shared = std::make_shared<TPackageEvents>(std::move(events));
  // It keeps a bare pointer to the events, so the step below captures both and they live equally
  // long.
  auto output = std::make_shared<TPackageToolOutput>(shared.get());
  // The chain holds itself only through what is scheduled next (a timer or
  // the release), so it is freed once it ends, whatever event loop runs.
  auto step = std::make_shared<std::function<void(int)>>();
  // A strong pointer here would make the function own itself and never be freed.
  std::weak_ptr<std::function<void(int)>> self = step;
  *step = [this, lines, work, hold = script.hold, shared, output, self](int at) {
    if (at < lines.size()) {
      output->Feed(lines[at].toUtf8() + "\n");
      QTimer::singleShot(0, &context_, [next = self.lock(), at] { (*next)(at + 1); });
      return;
    }
    // With three lines, steps 0 to 2 feed them, step 3 holds and Release schedules step 4.
    // release_ is still set then, which lets that step pass on to the end.
    if (hold && !release_) {
      holding_ = true;
      release_ = [this, next = self.lock(), at] {
        QTimer::singleShot(0, &context_, [next, at] { (*next)(at + 1); });
      };
      return;
    }
    release_ = nullptr;
    holding_ = false;
    TPackageResult result;
    result.tool = "apt-get";
    result.started = true;
    // The work runs before the result is reported, so whoever handles the events finds files and
    // state already changed.
    result.exitCode = work();
    output->Flush();
    output->Complete(result);
    // Cleared before Finished is called, so that its handler may start another run.
    running_ = false;
    if (shared->Finished) shared->Finished(result);
  };
  // Even the first line waits for the event loop, so the start call returns before any event
  // arrives.
  QTimer::singleShot(0, &context_, [step] { (*step)(0); });
}

void TFileLayingRunner::Release() {
  if (release_) release_();
}

// True means only that the run began; its outcome comes later through the events. A refused start
// is not recorded in `installs`.
bool TFileLayingRunner::StartInstall(const QString& packageFile, TPackageEvents events) {
  if (running_) return false;
  installs << packageFile;
  const QStringList lines{"Reading package lists...", "pmstatus:dpkg-exec:0:Running dpkg",
                          "Preparing to unpack " + QFileInfo(packageFile).absoluteFilePath() + " ...",
                          "Unpacking vocaris (9.8) ...", "pmstatus:vocaris:50:Installing vocaris",
                          "Setting up vocaris (9.8) ...", "pmstatus:vocaris:100:Installed vocaris"};
  Play(true, script_.lines.isEmpty() ? lines : script_.lines,
       [this, packageFile] {
         if (!Lay(packageFile)) return 100;  // no such package
         state_ = "installed";
         return 0;
       },
       std::move(events));
  return true;
}

bool TFileLayingRunner::StartRemove(const QString& name, TPackageEvents events) {
  if (running_) return false;
  removals << name;
  const QStringList lines{"Reading package lists...", "Removing vocaris (9.8) ...", "Purging configuration files for vocaris (9.8) ..."};
  Play(false, script_.lines.isEmpty() ? lines : script_.lines,
       [this, name] {
         // Any other state can be removed, "half-configured" included, so a test can clear up
         // after a failed installation.
         if (state_.isEmpty() || state_ == "not-installed" || name != kSuitePackageName) {
           return 100;  // E: Unable to locate package
         }
         Unlay();
         // The package's own script, as the purge runs it.
         QProcess postrm;
         // DPKG_ROOT is added to the inherited environment to point the script at the test's root.
         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
         env.insert("DPKG_ROOT", SystemRoot());
         postrm.setProcessEnvironment(env);
         postrm.start("sh", {BuildBinFolder() + "/package_postrm", "purge"});
         // This blocks the event loop for up to 30 seconds. On failure the files are already gone,
         // but the state stays as it was.
         if (!postrm.waitForFinished(30000) || postrm.exitCode() != 0) return 1;
         state_ = "not-installed";
         return 0;
       },
       std::move(events));
  return true;
}

QString TFileLayingRunner::Status(const QString& name) { return name == kSuitePackageName ? state_ : QString(); }

TFileLayingRunner& UseFileLayingRunner() {
  auto runner = std::make_unique<TFileLayingRunner>();
  // Taken before the move empties `runner`; it is good only while this runner stays installed.
  TFileLayingRunner& ref = *runner;
  SetPackageRunnerForTesting(std::move(runner));
  return ref;
}

}  // namespace vocaris::testing

namespace vocaris::testing {

QString SetupTest::StagePackage(const StageOptions& options, const QString& folder) {
  const QString stage = TestRoot() + "/stage";
  MakeStagedSuite(stage, options);
  const QString where = folder.isEmpty() ? TestRoot() + "/cd/WDATA" : folder;
  QDir().mkpath(where);
  const QString package = where + "/" + kSuitePackageFile;
  // The content is never read: the runner goes by the path alone.
  WriteFixtureFile(package, "package");
  runner->Stage(QFileInfo(package).absoluteFilePath(), stage);
  return package;
}

}  // namespace vocaris::testing
