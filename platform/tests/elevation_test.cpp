#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "platform/testing/scripted_pkexec.h"

namespace vocaris {
namespace {

// A stand-in for pkexec on the PATH, saying what the real one says in each
// case; the status a caller gets decides which message it shows.
TEST(Elevation, PkexecsAnswerIsToldApartNoAgentFromRefusal) {
  const struct {
    const char* name;
    const char* script;  // empty: no pkexec at all
    int status;
  } cases[] = {
      {"no agent", "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
       kElevationNoAgent},
      // No agent registered and no terminal to ask in: started from a menu.
      {"no agent, no terminal", testing::kPkexecNoTerminal, kElevationNoAgent},
      {"refused", "echo 'Error executing command as another user: Not authorized' >&2\n"
                  "echo 'This incident has been reported.' >&2; exit 127",
       kElevationNotObtained},
      // A wrong password typed at pkexec's text agent (a terminal): the
      // helper's word, then pkexec's refusal.
      {"wrong password at the text agent",
       "echo 'polkit-agent-helper-1: pam_authenticate failed: Authentication failure' >&2\n"
       "echo 'Error executing command as another user: Not authorized' >&2\n"
       "echo 'This incident has been reported.' >&2; exit 127",
       kElevationWrongPassword},
      {"dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
       kElevationDismissed},
      // Given: the program runs, its input arrives, its own status comes back.
      {"given", "exec \"$@\"", 3},
      {"pkexec missing", "", kElevationNotStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TScriptedPkexec pkexec(QString::fromLatin1(c.name), c.script);
    const int status =
        RunThroughPkexec("/bin/sh", {"-c", "read line; [ \"$line\" = secret ] && exit 3; exit 1"}, "secret\n");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ElevationFailed(status), c.status != 3);
    EXPECT_EQ(ElevationCouldNotAsk(status), c.status == kElevationNoAgent || c.status == kElevationNotStarted);
  }
}

}  // namespace
}  // namespace vocaris
