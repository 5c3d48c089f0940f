// The rights test: real writes to the machine and user settings and to the
// data folder.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "shell/rights.h"

namespace vocaris::testing {
namespace {

// A settings file below a plain file can never be written, not even by root.
QString Unwritable(const QString& name) {
  // The blocker is a plain file, so a path below it has no directory to be created in and opening
  // it for writing fails whatever the user's permissions. The name keeps the blockers apart:
  // "machine" gives blocker-machine/settings.ini.
  const QString blocker = TestRoot() + "/blocker-" + name;
  QFile f(blocker);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  return blocker + "/settings.ini";
}

TEST(Rights, CodesAndTheirMessagesFollowWhatCanReallyBeWritten) {
  EXPECT_EQ(TestRegistryRights(), kFullRights);
  EXPECT_EQ(RightsReportNumber(kFullRights), 501);
  EXPECT_TRUE(HasFullRights());
  // Nothing is left behind.
  EXPECT_FALSE(TRegistry(RegistryRoot::LocalMachine).KeyExists("SOFTWARE\\DeleteMe"));
  EXPECT_FALSE(TRegistry(RegistryRoot::CurrentUser).KeyExists("SOFTWARE\\DeleteMe"));

  // The environment belongs to the whole process, so the old values are kept and put back at the
  // end; otherwise later tests would go on using the unwritable paths.
  const QByteArray machine = qgetenv("VOCARIS_REGISTRY_MACHINE");
  qputenv("VOCARIS_REGISTRY_MACHINE", Unwritable("machine").toUtf8());
  EXPECT_EQ(TestRegistryRights(), 3135);  // may use the suite, not administer it
  EXPECT_EQ(RightsReportNumber(3135), 500);
  EXPECT_FALSE(HasFullRights());
  const QByteArray user = qgetenv("VOCARIS_REGISTRY_USER");
  qputenv("VOCARIS_REGISTRY_USER", Unwritable("user").toUtf8());
  const int neither = TestRegistryRights();
  // 3135 has the bit 4 set (its low six bits are all ones), so the code above still carries it. It
  // must go once the user settings cannot be written either.
  EXPECT_EQ(neither & 4, 0);
  EXPECT_EQ(RightsReportNumber(neither), 503);
  qputenv("VOCARIS_REGISTRY_MACHINE", machine);
  qputenv("VOCARIS_REGISTRY_USER", user);
}

TEST(Rights, AStaleTestKeyIsReusedAndRemoved) {
  TRegistry reg(RegistryRoot::LocalMachine);
  // The key is planted with a value inside, so the probe must cope with a key that exists already
  // and is not empty.
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\DeleteMe", true));
  ASSERT_TRUE(reg.WriteString("EraseMe", "left over"));
  EXPECT_EQ(TestRegistryRights(), kFullRights);
  EXPECT_FALSE(reg.KeyExists("SOFTWARE\\DeleteMe"));
}

TEST(Rights, TheDataFolderMustTakeAFile) {
  EXPECT_TRUE(CanWriteDataFolder(TestRoot() + "/data/new"));  // made when missing
  EXPECT_TRUE(QDir(TestRoot() + "/data/new").isEmpty());
  // Both settings files are writable here, so the refusal can come from the data folder alone.
  qputenv("VOCARIS_DATA_DIR", Unwritable("data").toUtf8());
  EXPECT_FALSE(HasFullRights());
  qunsetenv("VOCARIS_DATA_DIR");
}

TEST(SystemVersion, OnlyAKnownKernelIsRecognised) {
  // A kernel name counts in either case, but not without a version: "linux" with an empty one
  // gives 0.
  struct Case {
    const char* type;
    const char* version;
    uint8_t code;
  } cases[] = {{"linux", "6.1.0-13-amd64", kOsCodeLinux}, {"Linux", "5.10.0", kOsCodeLinux},
               {"linux", "", 0}, {"winnt", "10.0.19045", 0}, {"darwin", "23.1.0", 0}};
  for (const Case& c : cases) {
    QString diagnostic;
    EXPECT_EQ(OsCodeOf(c.type, c.version, &diagnostic), c.code) << c.type << " " << c.version;
    if (c.code == 0) EXPECT_TRUE(diagnostic.contains(c.type));
  }
  // From here the running machine itself is asked, so these checks need a Linux kernel.
  EXPECT_EQ(GetOsCode(), kOsCodeLinux);
  EXPECT_TRUE(OsStartupCheck());
  EXPECT_TRUE(GetOsName().endsWith(QStringLiteral(" bits")));
}

}  // namespace
}  // namespace vocaris::testing
