// The help mode and a popup help under a real window manager: a virtual
// display (Xvfb) with openbox, and the probe on it. Skipped where either is
// missing.

#include <gtest/gtest.h>

#include <QDir>

#include "platform/testing/test_env.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris {
namespace {

TEST(ContextHelpStacking, ThePopupOfAClickInTheHelpModeStaysAboveTheValueChooser) {
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  const int probe =
      desktop.RunProbe(testing::BuildBinFolder() + "/context_help_probe", {testing::ScreenshotFolder()}, 60000);
  EXPECT_EQ(probe, 0);
}

}  // namespace
}  // namespace vocaris
