// The one main() of every test program: a QApplication on the offscreen
// platform, and a hermetic environment per test so that tests run in parallel.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "platform/dialogs.h"
#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "platform/system_log.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

namespace {

std::unique_ptr<QTemporaryDir> g_root;
QString g_givenRoot;  // a parent test's folder for this run (VOCARIS_TEST_ROOT)
std::unique_ptr<TDialogScript> g_dialogs;

void SetEnv(const char* name, const QString& value) { qputenv(name, value.toUtf8()); }

class HermeticListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // A test that runs itself as a child process reads what the child left.
    g_givenRoot = qEnvironmentVariable("VOCARIS_TEST_ROOT");
    if (g_givenRoot.isEmpty()) g_root = std::make_unique<QTemporaryDir>();
    const QString root = TestRoot();
    for (const char* sub : {"home", "config", "program", "base", "runtime", "vartmp"})
      QDir(root).mkpath(QString::fromLatin1(sub));
    SetEnv("HOME", root + "/home");
    SetEnv("XDG_CONFIG_HOME", root + "/config");
    SetEnv("XDG_RUNTIME_DIR", root + "/runtime");
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The closing notes' folders, in place of the machine's /var/tmp; what
    // would go to the system's log stays in the test.
    SetEnv("VOCARIS_CLOSING_NOTES_ROOT", root + "/vartmp");
    SetSystemLogForTesting([](const QString&) {});
    SetEnv("VOCARIS_REGISTRY_USER", root + "/config/user.reg.ini");
    SetEnv("VOCARIS_REGISTRY_MACHINE", root + "/config/machine.reg.ini");
    SetEnv("VOCARIS_PROGRAM_DIR", root + "/program");
    SetEnv("VOCARIS_BASE_DIR", root + "/base");
    SetEnv("VOCARIS_COMPUTER_NAME", QStringLiteral("TESTPC"));
    qunsetenv("VOCARIS_ADMIN");
    SetEnv("VOCARIS_MIDI", QStringLiteral("recording"));
    SetEnv("VOCARIS_AUDIO", QStringLiteral("offline"));
    SetEnv("VOCARIS_SCREEN_SAVER", QStringLiteral("offline"));
    g_dialogs = std::make_unique<TDialogScript>();
    ResetMidiOutDevices();
    ResetMidiInDevices();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    g_dialogs.reset();
    g_root.reset();
  }
};

}  // namespace

QString TestRoot() { return !g_givenRoot.isEmpty() ? g_givenRoot : g_root ? g_root->path() : QString(); }
void UseRealDialogs() { g_dialogs.reset(); }
QString TestProgramFolder() { return TestRoot() + "/program"; }
QString TestBaseFolder() { return TestRoot() + "/base"; }
TDialogScript& Dialogs() { return *g_dialogs; }

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Found at run time rather than compiled in, so that the objects of two clones
// of the tree are the same and the compiler cache serves both.
QString BuildBinFolder() { return QCoreApplication::applicationDirPath(); }
QString ScreenshotFolder() { return QDir::cleanPath(BuildBinFolder() + "/../screenshots"); }

}  // namespace vocaris::testing

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new vocaris::testing::HermeticListener);
  return RUN_ALL_TESTS();
}
