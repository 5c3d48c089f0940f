#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/testing/test_env.h"
#include "setup/package_runner.h"

namespace vocaris {
namespace {

// The system's package tools, played by scripts on PATH that note their
// arguments and answer as the test says.
class DebianRunner : public ::testing::Test {
protected:
  void SetUp() override {
    tools = testing::TestRoot() + "/tools";
    calls = testing::TestRoot() + "/calls.txt";
    QDir().mkpath(tools);
    Script("apt-get", "echo \"apt-get $*\" >> '" + calls + "'\nexit ${FAKE_APT_EXIT:-0}\n");
    Script("dpkg-query", "echo \"dpkg-query $*\" >> '" + calls + "'\n"
                         "[ \"$3\" = vocaris ] && [ \"$FAKE_INSTALLED\" = 1 ] && printf installed && exit 0\n"
                         "[ \"$3\" = vocaris ] && printf not-installed && exit 0\n"
                         "exit 1\n");
    path = qgetenv("PATH");
    qputenv("PATH", (tools + ":").toUtf8() + path);
  }
  void TearDown() override {
    qputenv("PATH", path);
    qunsetenv("FAKE_APT_EXIT");
    qunsetenv("FAKE_INSTALLED");
  }
  void Script(const QString& name, const QString& body) {
    QFile f(tools + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body).toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
  }
  QStringList Calls() {
    QFile f(calls);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  QString tools, calls;
  QByteArray path;
};

TEST_F(DebianRunner, InstallWaitsForTheToolsAndTakesTheirVerdict) {
  TDebianPackageRunner runner;
  EXPECT_TRUE(runner.Install(testing::TestRoot() + "/cd/../Vocaris.deb"));
  EXPECT_EQ(Calls(), QStringList{"apt-get install -y " + testing::TestRoot() + "/Vocaris.deb"});
  qputenv("FAKE_APT_EXIT", "100");
  EXPECT_FALSE(runner.Install(testing::TestRoot() + "/Vocaris.deb"));
}

TEST_F(DebianRunner, TheInstalledStateComesFromThePackageDatabase) {
  TDebianPackageRunner runner;
  EXPECT_FALSE(runner.IsInstalled("vocaris"));
  qputenv("FAKE_INSTALLED", "1");
  EXPECT_TRUE(runner.IsInstalled("vocaris"));
  EXPECT_FALSE(runner.IsInstalled("unknown"));
  EXPECT_EQ(Calls().value(0), "dpkg-query -W -f=${db:Status-Status} vocaris");
}

TEST_F(DebianRunner, RemovalWaitsForTheToolsAndTakesTheirVerdict) {
  TDebianPackageRunner runner;
  Script("apt-get", "sleep 1\necho \"apt-get $*\" >> '" + calls + "'\nexit ${FAKE_APT_EXIT:-0}\n");
  EXPECT_TRUE(runner.Remove("vocaris"));
  EXPECT_EQ(Calls(), QStringList{"apt-get purge -y vocaris"});
  qputenv("FAKE_APT_EXIT", "100");
  EXPECT_FALSE(runner.Remove("vocaris"));
}

// An image of a computer: dpkg works on the image's own package database and
// runs the maintainer scripts from here.
TEST_F(DebianRunner, BelowAnotherSystemRootDpkgWorksOnThatRoot) {
  const QString root = testing::TestRoot() + "/image";
  qputenv("VOCARIS_SYSTEM_ROOT", root.toUtf8());
  Script("dpkg", "echo \"dpkg $*\" >> '" + calls + "'\n");
  Script("dpkg-query", "echo \"dpkg-query $*\" >> '" + calls + "'\nprintf installed\n");
  TDebianPackageRunner runner;
  EXPECT_TRUE(runner.Install(testing::TestRoot() + "/Vocaris.deb"));
  EXPECT_TRUE(runner.IsInstalled("vocaris"));
  EXPECT_TRUE(runner.Remove("vocaris"));
  qunsetenv("VOCARIS_SYSTEM_ROOT");
  const QString dpkg = "dpkg --root=" + root + " --force-script-chrootless ";
  EXPECT_EQ(Calls(), (QStringList{dpkg + "--force-depends -i " + testing::TestRoot() + "/Vocaris.deb",
                                  "dpkg-query --admindir=" + root + "/var/lib/dpkg -W -f=${db:Status-Status} vocaris",
                                  dpkg + "--purge vocaris"}));
}

}  // namespace
}  // namespace vocaris
