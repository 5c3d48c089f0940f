// Dialog stacking under a real window manager: a virtual display (Xvfb) with
// openbox, and the stacking probe on it. Skipped where either is missing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/testing/test_env.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris {
namespace {

TEST(DialogStacking, TheWrongPasswordBoxStaysAboveThePromptAndTheLoginWindowUnderAWindowManager) {
  testing::MakeProgramBase({"Anne", "Bruno"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();

  QDir().mkpath(testing::ScreenshotFolder());
  const QString shot = testing::ScreenshotFolder() + "/stacking_openbox_wrong_password.png";
  // 1: the box is hidden; 2: the prompt is hidden; 3: nothing could be set up.
  // The probe waits for each window to be taken by the window manager, then
  // for the box to be seen above the prompt; its limit only stops a hang.
  EXPECT_EQ(desktop.RunProbe(testing::BuildBinFolder() + "/stacking_probe", {shot}, 110000), 0);
}

// The login window stays above the full-screen main window it belongs to,
// even when the main window is activated under it; another program's window,
// once in use, comes above it.
TEST(DialogStacking, TheLoginWindowStaysAboveTheMainWindowButNotAboveAnotherProgram) {
  testing::MakeProgramBase({"Anne"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  const QString shot = testing::ScreenshotFolder() + "/stacking_openbox_login_under_another_program.png";
  EXPECT_EQ(desktop.RunProbe(testing::BuildBinFolder() + "/login_above_probe", {shot}, 45000), 0);
}

// The main window's hint belongs to it: shown while the pointer rests on a
// block of the active main window, gone when the pointer leaves the block,
// when another window covers the main window, and when a block is clicked.
TEST(HintStacking, TheHintLivesWithTheMainWindowUnderAWindowManager) {
  testing::MakeProgramBase({"Anne"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  EXPECT_EQ(desktop.RunProbe(testing::BuildBinFolder() + "/hint_probe", {testing::ScreenshotFolder()}, 60000), 0);
}

// An exercise window that closes while the help window is open hands the
// main window back at once: the next click on a block is not taken to bring
// it to the front, it opens the block's window.
TEST(HelpStacking, AfterAnExerciseClosesUnderTheHelpTheFirstClickOnABlockOpensIt) {
  testing::MakeProgramBase({"Anne"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  const int code =
      desktop.RunProbe(testing::BuildBinFolder() + "/help_click_probe", {testing::ScreenshotFolder()}, 60000);
  if (code == 21) GTEST_SKIP() << "xdotool is not installed";
  EXPECT_EQ(code, 0);
}

// A left click on "other tasks" opens the menu and chooses nothing, every
// time, with the display's own pointer; only a click on an item chooses it.
TEST(OtherTasksMenu, AClickOnTheLabelOpensTheMenuAndChoosesNothingUntilAnItemIsClicked) {
  testing::MakeProgramBase({"Anne"});
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  const int code =
      desktop.RunProbe(testing::BuildBinFolder() + "/other_tasks_probe", {testing::ScreenshotFolder()}, 150000);
  if (code == 21) GTEST_SKIP() << "xdotool is not installed";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vocaris
