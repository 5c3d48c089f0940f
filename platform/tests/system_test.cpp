#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "platform/local_channel.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(System, CompanionsAreFoundInTheProgramFolderOnly) {
  const QString dir = testing::TestProgramFolder();
  const struct {
    const char* documented;
    const char* file;
  } cases[] = {{"Sonoprobe.exe", "Sonoprobe"},
               {"VOCARUPDATE.DLL", "libVocarUpDate.so"},
               {"VocarMid.dll", "libVocarMid.so"},
               {"ReportVocarExplorer.exe", "ReportVocarExplorer"},
               {"Vocaris.chm", "Vocaris.chm"}};
  for (const auto& c : cases) EXPECT_EQ(CompanionPath(c.documented), dir + "/" + c.file) << c.documented;
}

TEST(System, ComputerNameIsUpperCaseAndAtMostFifteenCharacters) {
  qputenv("VOCARIS_COMPUTER_NAME", "salle-de-musique-2");
  EXPECT_EQ(ComputerName(), "SALLE-DE-MUSIQU");
}

TEST(System, AdministratorRightsCanBeForced) {
  qputenv("VOCARIS_ADMIN", "0");
  EXPECT_FALSE(IsUserAdministrator());
  qputenv("VOCARIS_ADMIN", "1");
  EXPECT_TRUE(IsUserAdministrator());
  qunsetenv("VOCARIS_ADMIN");
}

// Without a session runtime folder, the running programs' folder (channel and
// locks) is the user's own and the display's own: two logins of one account
// on two displays never share it; the screen number does not count.
TEST(System, RuntimeFolderIsPerUserAndPerDisplayWithoutXdgRuntimeDir) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR"), display = qgetenv("DISPLAY"),
                   wayland = qgetenv("WAYLAND_DISPLAY");
  const QString root = testing::TestRoot() + "/tmp-runtime";
  QDir().mkpath(root);
  qunsetenv("XDG_RUNTIME_DIR");
  qunsetenv("WAYLAND_DISPLAY");
  qputenv("TMPDIR", root.toUtf8());
  const struct {
    const char* display;
    const char* folder;
  } cases[] = {{":147", "147"}, {":147.0", "147"}, {":0", "0"}, {"localhost:10.0", "localhost_10"}, {"", "nodisplay"}};
  QStringList folders;
  for (const auto& c : cases) {
    qputenv("DISPLAY", c.display);
    const QString folder = SessionRuntimeFolder();
    EXPECT_EQ(folder, QStringLiteral("%1/vocaris-%2/%3").arg(root).arg(getuid()).arg(c.folder)) << c.display;
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    qputenv("DISPLAY", ":147");
    EXPECT_EQ(LocalChannelFolder(), SessionRuntimeFolder() + "/vocaris-channel");
  }
  // The session's own runtime folder, when there is one, is used as it is.
  qputenv("XDG_RUNTIME_DIR", runtime);
  EXPECT_EQ(SessionRuntimeFolder(), QString::fromLocal8Bit(runtime));
  qputenv("TMPDIR", tmp);
  qputenv("DISPLAY", display);
  if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
}

}  // namespace
}  // namespace vocaris
