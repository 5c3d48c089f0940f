#include "setup/tests/setup_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "platform/testing/test_env.h"
#include "setup/setup_places.h"

namespace vocaris::testing {

namespace {

void WriteFixtureFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

void CopyFixtureFile(const QString& from, const QString& to) {
  QDir().mkpath(QFileInfo(to).absolutePath());
  QFile::remove(to);
  ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

}  // namespace

QString MakeSystemRoot() {
  const QString root = TestRoot() + "/root";
  for (const char* sub : {"var/lib", "var/log", "usr/bin", "usr/share/applications", "etc"}) QDir(root).mkpath(sub);
  qputenv("VOCARIS_SYSTEM_ROOT", root.toUtf8());
  QDir(TestRoot()).mkpath("cd");
  QDir(TestRoot()).mkpath("home/Desktop");  // where the installation log begins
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
    QFile::setPermissions(dir + "/" + program, QFile::permissions(dir + "/" + program) | QFile::ExeOwner);
  }
  if (options.structureLibrary) {
    CopyFixtureFile(bin + "/libVocarUpDate.so", dir + "/libVocarUpDate.so");
    CopyFixtureFile(bin + "/libvocaris_platform.so", dir + "/libvocaris_platform.so");
  } else {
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
  QFile::link("../lib/vocaris/Vocaris", stage + "/usr/bin/Vocaris");
  WriteFixtureFile(stage + "/usr/share/applications/fr.ormavel.Vocaris.desktop", "[Desktop Entry]\nName=Vocaris\n");
}

QStringList TreeOf(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(folder).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

bool TFileLayingRunner::Install(const QString& packageFile) {
  installs << packageFile;
  const auto it = stages_.constFind(QFileInfo(packageFile).absoluteFilePath());
  if (it == stages_.cend()) return false;
  const QString root = UnderSystemRoot("/");
  const QString stage = *it;
  for (const QString& rel : TreeOf(stage)) {
    const QFileInfo from(stage + "/" + rel);
    const QString to = QDir::cleanPath(root + "/" + rel);
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) continue;  // the system's own folders
    if (from.isSymLink())
      std::filesystem::create_symlink(std::filesystem::read_symlink(from.filePath().toStdString()), to.toStdString());
    else if (from.isDir())
      QDir().mkpath(to);
    else
      QFile::copy(from.filePath(), to);
    laid_ << to;
  }
  installed_ = true;
  return true;
}

bool TFileLayingRunner::IsInstalled(const QString& name) { return installed_ && name == kSuitePackageName; }

bool TFileLayingRunner::Remove(const QString& name) {
  removals << name;
  if (!IsInstalled(name)) return false;
  for (int i = laid_.size() - 1; i >= 0; --i) {
    const QFileInfo info(laid_[i]);
    if (info.isDir() && !info.isSymLink())
      QDir().rmdir(laid_[i]);  // a folder the suite's files alone filled
    else
      QFile::remove(laid_[i]);
  }
  laid_.clear();
  installed_ = false;
  return true;
}

TFileLayingRunner& UseFileLayingRunner() {
  auto runner = std::make_unique<TFileLayingRunner>();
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
  WriteFixtureFile(package, "package");
  runner->Stage(QFileInfo(package).absoluteFilePath(), stage);
  return package;
}

}  // namespace vocaris::testing
