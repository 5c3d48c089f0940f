// Dialog stacking under a real window manager: a virtual display (Xvfb) with
// openbox, and the stacking probe on it. Skipped where either is missing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/testing/test_env.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

// A display number nobody uses on this machine.
int FreeDisplayNumber() {
  for (int n = 90 + int(QCoreApplication::applicationPid() % 50); n < 400; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      return n;
  return -1;
}

class VirtualDesktop {
public:
  bool Start(const QString& xvfb, const QString& wm) {
    const int n = FreeDisplayNumber();
    if (n < 0) return false;
    display_ = QStringLiteral(":%1").arg(n);
    server_.start(xvfb, {display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(5000)) return false;
    for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
      QThread::msleep(50);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    manager_.setProcessEnvironment(env);
    manager_.start(wm, {});
    if (!manager_.waitForStarted(5000)) return false;
    QThread::msleep(800);  // the manager takes the screen
    return manager_.state() == QProcess::Running;
  }
  ~VirtualDesktop() {
    for (QProcess* p : {&manager_, &server_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(1000);
    }
  }
  const QString& Display() const { return display_; }

private:
  QString display_;
  QProcess server_, manager_;
};

TEST(DialogStacking, TheWrongPasswordBoxStaysAboveThePromptAndTheLoginWindowUnderAWindowManager) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (xvfb.isEmpty() || openbox.isEmpty()) GTEST_SKIP() << "Xvfb or openbox is not installed";
  testing::MakeProgramBase({"Anne", "Bruno"});
  VirtualDesktop desktop;
  if (!desktop.Start(xvfb, openbox)) GTEST_SKIP() << "no virtual display could be started";

  QDir().mkpath(testing::ScreenshotFolder());
  const QString shot = testing::ScreenshotFolder() + "/stacking_openbox_wrong_password.png";
  QProcess probe;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", desktop.Display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  probe.setProcessEnvironment(env);
  probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  probe.start(testing::BuildBinFolder() + "/stacking_probe", {shot});
  ASSERT_TRUE(probe.waitForFinished(30000));
  // 1: the box is hidden; 2: the prompt is hidden; 3: nothing could be set up.
  EXPECT_EQ(probe.exitCode(), 0);
}

}  // namespace
}  // namespace vocaris
