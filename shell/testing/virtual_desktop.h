#pragma once
// For tests: a virtual display (Xvfb) with a window manager on it, for the
// checks of dialog stacking that only a real window manager shows.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <memory>
#include <string>

namespace vocaris::testing {

// A display number nobody uses on this machine.
inline int FreeDisplayNumber() {
  for (int n = 90 + int(QCoreApplication::applicationPid() % 600); n < 1000; ++n)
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
  // Starts Xvfb with openbox; empty when they run, else why the test cannot.
  QString StartWithOpenbox() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty()) return QStringLiteral("Xvfb or openbox is not installed");
    return Start(xvfb, openbox) ? QString() : QStringLiteral("no virtual display could be started");
  }
  ~VirtualDesktop() {
    for (QProcess* p : {&manager_, &server_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(1000);
    }
  }
  const QString& Display() const { return display_; }

  // Runs a probe program on this display and gives its exit code (-1 when
  // it did not end within `timeoutMs`). The probe's messages go to ours.
  int RunProbe(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(program, arguments);
    if (!probe.waitForFinished(timeoutMs)) {
      probe.kill();
      probe.waitForFinished(1000);
      return -1;
    }
    return probe.exitCode();
  }

private:
  QString display_;
  QProcess server_, manager_;
};

// A virtual display with openbox on it; none when Xvfb or openbox is not
// installed or no display could be started, with the reason in `skipReason`.
inline std::unique_ptr<VirtualDesktop> StartOpenboxDesktop(std::string& skipReason) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (xvfb.isEmpty() || openbox.isEmpty()) {
    skipReason = "Xvfb or openbox is not installed";
    return nullptr;
  }
  auto desktop = std::make_unique<VirtualDesktop>();
  if (!desktop->Start(xvfb, openbox)) {
    skipReason = "no virtual display could be started";
    return nullptr;
  }
  return desktop;
}

}  // namespace vocaris::testing
