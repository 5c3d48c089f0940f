// The administration's boxes under a real window manager: a virtual display
// (Xvfb) with openbox, and the stacking probe on it. Skipped where either is
// missing.

#include <QDir>
#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris {
namespace {

TEST(AdminStacking, TheWrongPasswordBoxIsSeenAboveThePasswordWindow) {
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();

  QDir().mkpath(testing::ScreenshotFolder());
  const QString shot = testing::ScreenshotFolder() + "/admin_stacking_openbox_wrong_password.png";
  const int probe = desktop.RunProbe(testing::BuildBinFolder() + "/admin_stacking_probe", {shot}, 30000);
  EXPECT_EQ(probe, 0);
}

// The structure update's window stays over the window that asked for it,
// also once a click in that (deaf) window has raised it.
TEST(AdminStacking, TheStructureUpdatesWindowStaysAboveTheMainWindow) {
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();

  QDir().mkpath(testing::ScreenshotFolder());
  // Asked from the main window, and as the restore's window closes (then no
  // window of the program is active).
  for (const QString& how : {QString("asked"), QString("after-dialog")}) {
    SCOPED_TRACE(how.toStdString());
    const QString shot = testing::ScreenshotFolder() + "/admin_stacking_openbox_structure_update_" + how + ".png";
    QDir(testing::TestBaseFolder()).removeRecursively();
    QDir().mkpath(testing::TestBaseFolder());
    QStringList arguments{testing::TestBaseFolder(), shot};
    if (how == "after-dialog") arguments << "--after-dialog";
    EXPECT_EQ(desktop.RunProbe(testing::BuildBinFolder() + "/update_stacking_probe", arguments, 90000), 0);
  }
}

}  // namespace
}  // namespace vocaris
