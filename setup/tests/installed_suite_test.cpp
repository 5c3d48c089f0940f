#include "exercises/patterns/rhythm_data.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "setup/tests/setup_fixture.h"
#include "shell/base_dir.h"

namespace vocaris {
namespace {

QProcessEnvironment SuiteEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VOCARIS_PROGRAM_DIR");  // the installed programs find their companions beside themselves
  return env;
}

QString RunToEnd(QProcess& p, const QString& program, const QStringList& args, int ms) {
  p.setProcessEnvironment(p.processEnvironment().isEmpty() ? SuiteEnvironment() : p.processEnvironment());
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted()) return "not started: " + program;
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished();
    return "timed out: " + QString::fromLocal8Bit(p.readAll());
  }
  return QString::fromLocal8Bit(p.readAll());
}

// The whole road of an installation: the build installed into an image of a
// computer, Netstall's completion, and the training program starting on the
// new shared base.
TEST(InstalledSuite, CmakeInstallThenCompletionGivesASuiteThatStartsOnTheNewBase) {
  const QString root = testing::MakeSystemRoot();
  const QString build = QDir::cleanPath(testing::BuildBinFolder() + "/..");

  QProcess install;
  QProcessEnvironment env = SuiteEnvironment();
  env.insert("DESTDIR", root);
  install.setProcessEnvironment(env);
  const QString installOut =
      RunToEnd(install, VOCARIS_CMAKE_COMMAND, {"--install", build, "--prefix", "/usr"}, 100000);
  ASSERT_EQ(install.exitCode(), 0) << installOut.toStdString();
  const QString folder = root + "/usr/lib/vocaris";
  for (const char* file : {"Vocaris", "VocarExplorer", "Netstall", "VocUnInst", "libVocarUpDate.so",
                           "libvocaris_platform.so"})
    EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file;
  for (const char* file : {"NumCD.txt", "UninstCgg.vct", "Base/NBase.abs", "help/Vocaris/index.html", "VocarCit.vct"})
    EXPECT_TRUE(QFileInfo(root + "/usr/share/vocaris/" + file).isFile()) << file;
  EXPECT_TRUE(QFileInfo(root + "/usr/share/applications/fr.ormavel.Vocaris.desktop").isFile());
  EXPECT_EQ(QFileInfo(root + "/usr/bin/Vocaris").canonicalFilePath(), QFileInfo(folder + "/Vocaris").canonicalFilePath());

  // The English of what the package installs spells the word as the
  // administration's own texts do ("synchronization").
  {
    QStringList english;
    for (const QString& entry : QDir(root + "/usr/share/applications").entryList({"*.desktop"}))
      for (const QString& line : QString::fromUtf8(testing::FileBytes(root + "/usr/share/applications/" + entry)).split('\n'))
        if (!line.contains("[fr]")) english << entry + ": " + line;
    for (const QString& line :
         QString::fromUtf8(testing::FileBytes(root + "/usr/share/polkit-1/actions/fr.ormavel.vocaris.policy")).split('\n'))
      if (line.contains("<message") && !line.contains("xml:lang")) english << "policy: " + line;
    const QString help = root + "/usr/share/vocaris/help/Vocaris_eng";
    for (const QString& page : QDir(help).entryList({"*.html"}))
      english << page + ": " + QString::fromUtf8(testing::FileBytes(help + "/" + page));
    EXPECT_GT(english.filter(QRegularExpression("[Ss]ynchroniz")).size(), 2);
    EXPECT_EQ(english.filter(QRegularExpression("[Ss]ynchronis")), QStringList());
  }

  QProcess complete;
  const QString completeOut = RunToEnd(complete, root + "/usr/bin/Netstall", {"--complete"}, 60000);
  ASSERT_EQ(complete.exitCode(), 0) << completeOut.toStdString();
  const QString base = root + "/var/lib/vocaris/VocarBase";
  EXPECT_EQ(GetLocalBaseDir(), base);
  EXPECT_TRUE(QFile::exists(root + "/var/log/vocaris/VocarisInstall_Log.txt"));
  {
    // The new base holds the starter rhythm material the package ships.
    TDataModule2 data(base + "/Base/Base.abs");
    EXPECT_GT(data.PatternCount(), 10);
    EXPECT_GT(data.SerieCount(), 10);
  }

  // A lock this computer still holds: the training program releases it at
  // start, in the base it works on.
  const QString lock = base + "/NetDir/Vcusersdb.jlk";
  {
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ljqzn31\r\nTESTPC\r\n");
  }
  QDir().mkpath(testing::ScreenshotFolder());
  const QString shot = testing::ScreenshotFolder() + "/installed_vocaris.png";
  QFile::remove(shot);
  // A user whose sound output is set up: the first start would otherwise stop
  // on the offer to start the sound test program installed beside it.
  {
    TRegistry user(RegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
    user.WriteInteger("MidiOutDevice", 0);
  }
  QProcess vocaris;
  QProcessEnvironment run = SuiteEnvironment();
  run.insert("VOCARIS_QUIT_AFTER_MS", "1500");
  run.insert("VOCARIS_SCREENSHOT", shot);
  vocaris.setProcessEnvironment(run);
  vocaris.setWorkingDirectory(testing::TestRoot());
  const QString vocarisOut = RunToEnd(vocaris, root + "/usr/bin/Vocaris", {}, 60000);
  EXPECT_EQ(vocaris.exitCode(), 0) << vocarisOut.toStdString();
  EXPECT_TRUE(QFile::exists(shot)) << vocarisOut.toStdString();
  EXPECT_EQ(ReadLockLines("Vcusersdb.jlk").value(0), "free");
  QFile f(lock);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("free")) << vocarisOut.toStdString();
  qunsetenv("VOCARIS_SYSTEM_ROOT");
}

}  // namespace
}  // namespace vocaris
