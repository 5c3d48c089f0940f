#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/elevation.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// A stand-in for pkexec on the PATH, saying what the real one says in each
// case; the status a caller gets decides which message it shows.
TEST(Elevation, PkexecsAnswerIsToldApartNoAgentFromRefusal) {
  const QByteArray path = qgetenv("PATH");
  const struct {
    const char* name;
    const char* script;  // empty: no pkexec at all
    int status;
  } cases[] = {
      {"no agent", "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
       kElevationNoAgent},
      {"refused", "echo 'Error executing command as another user: Not authorized' >&2\n"
                  "echo 'This incident has been reported.' >&2; exit 127",
       kElevationNotObtained},
      {"dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
       kElevationDismissed},
      // Given: the program runs, its input arrives, its own status comes back.
      {"given", "exec \"$@\"", 3},
      {"pkexec missing", "", kElevationNotStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = testing::TestRoot() + "/pkexec-" + QString::fromLatin1(c.name).replace(' ', '-');
    ASSERT_TRUE(QDir().mkpath(folder));
    if (*c.script) {
      QFile script(folder + "/pkexec");
      ASSERT_TRUE(script.open(QIODevice::WriteOnly));
      script.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (folder + ":/nonexistent").toUtf8());
    const int status =
        RunThroughPkexec("/bin/sh", {"-c", "read line; [ \"$line\" = secret ] && exit 3; exit 1"}, "secret\n");
    qputenv("PATH", path);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ElevationFailed(status), c.status != 3);
    EXPECT_EQ(ElevationCouldNotAsk(status), c.status == kElevationNoAgent || c.status == kElevationNotStarted);
  }
}

}  // namespace
}  // namespace vocaris
