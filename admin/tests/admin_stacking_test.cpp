// The administration's boxes under a real window manager: a virtual display
// (Xvfb) with openbox, and the stacking probe on it. Skipped where either is
// missing.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

int AdminFreeDisplay() {
  for (int n = 150 + int(QCoreApplication::applicationPid() % 50); n < 450; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      return n;
  return -1;
}

TEST(AdminStacking, TheWrongPasswordBoxIsSeenAboveThePasswordWindow) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (xvfb.isEmpty() || openbox.isEmpty()) GTEST_SKIP() << "Xvfb or openbox is not installed";
  const int n = AdminFreeDisplay();
  if (n < 0) GTEST_SKIP() << "no free display";
  const QString display = QStringLiteral(":%1").arg(n);
  QProcess server, manager;
  server.start(xvfb, {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForStarted(5000));
  for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i) QThread::msleep(50);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  manager.setProcessEnvironment(env);
  manager.start(openbox, {});
  ASSERT_TRUE(manager.waitForStarted(5000));
  QThread::msleep(800);

  QDir().mkpath(testing::ScreenshotFolder());
  QProcess probe;
  env.insert("QT_QPA_PLATFORM", "xcb");
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  probe.start(testing::BuildBinFolder() + "/admin_stacking_probe",
              {testing::ScreenshotFolder() + "/admin_stacking_openbox_wrong_password.png"});
  ASSERT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitCode(), 0);
  for (QProcess* p : {&manager, &server}) {
    p->terminate();
    if (!p->waitForFinished(3000)) p->kill();
    p->waitForFinished(1000);
  }
}

}  // namespace
}  // namespace vocaris
