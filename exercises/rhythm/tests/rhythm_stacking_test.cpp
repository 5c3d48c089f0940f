// The rhythm material's windows opened from the rhythm window under a real
// window manager: a virtual display (Xvfb) with openbox, and the stacking
// probe on it. Skipped where either is missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "platform/testing/test_env.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris {
namespace {

TEST(RhythmDialogStacking, EachDialogOfTheRhythmWindowIsSeenAboveItUnderAWindowManager) {
  testing::MakeProgramBase({"Anne"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  // 10 + n: the n-th dialog is hidden; 4: the shortcut helper took the
  // keyboard from the rhythm window; 3: nothing could be set up.
  // 5: the shortcut helper stayed above another program's window. In both
  // languages.
  for (const char* language : {"fr", "en"}) {
    const int probe = desktop.RunProbe(testing::BuildBinFolder() + "/rhythm_stacking_probe",
                                       {testing::ScreenshotFolder(), QString::fromLatin1(language)}, 90000);
    EXPECT_EQ(probe, 0) << language;
  }
}

}  // namespace
}  // namespace vocaris
