// The help mode and a popup help under a real window manager: a virtual
// display (Xvfb) with openbox, and the probe on it. Skipped where either is
// missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include "platform/testing/test_env.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris {
namespace {

TEST(ContextHelpStacking, ThePopupOfAClickInTheHelpModeStaysAboveTheValueChooser) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (xvfb.isEmpty() || openbox.isEmpty()) GTEST_SKIP() << "Xvfb or openbox is not installed";
  testing::VirtualDesktop desktop;
  if (!desktop.Start(xvfb, openbox)) GTEST_SKIP() << "no virtual display could be started";
  QDir().mkpath(testing::ScreenshotFolder());
  const int probe =
      desktop.RunProbe(testing::BuildBinFolder() + "/context_help_probe", {testing::ScreenshotFolder()}, 60000);
  EXPECT_EQ(probe, 0);
}

}  // namespace
}  // namespace vocaris
