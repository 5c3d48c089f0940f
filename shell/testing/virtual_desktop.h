#pragma once
// For tests: a virtual display (Xvfb) with a window manager on it, for the
// checks of dialog stacking that only a real window manager shows.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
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

// The next number after `n` that nobody uses.
inline int NextFreeDisplayNumber(int n) {
  for (++n; n < 1000; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      return n;
  return -1;
}

class VirtualDesktop {
public:
  // Starts the display and the window manager (openbox) and returns once
  // each is ready: the display once the server says it takes clients, the
  // manager once it runs its start-up command, after it has taken the
  // screen. A loaded machine takes seconds for each; a minute each at most.
  bool Start(const QString& xvfb, const QString& wm) {
    int n = FreeDisplayNumber();
    // Another test may take the number first: its server then ends, and the
    // next free number is tried.
    for (int attempt = 0; n >= 0 && attempt < 5; ++attempt, n = NextFreeDisplayNumber(n)) {
      display_ = QStringLiteral(":%1").arg(n);
      // -displayfd: the server writes the display's number once it is ready.
      server_.start(xvfb, {display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-displayfd", "1"});
      if (!server_.waitForStarted(60000)) return false;
      if (WaitFor([this] { return server_.canReadLine() || server_.waitForReadyRead(100); },
                  [this] { return server_.state() == QProcess::Running; }))
        break;
      if (server_.state() == QProcess::Running) return false;  // never ready: ended with the object
    }
    if (server_.state() != QProcess::Running) return false;
    if (!folder_.isValid()) return false;
    const QString ready = folder_.filePath(QStringLiteral("manager-ready"));
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    manager_.setProcessEnvironment(env);
    manager_.start(wm, {"--startup", touch + QLatin1Char(' ') + ready});
    if (!manager_.waitForStarted(60000)) return false;
    return WaitFor([&] { return QFileInfo::exists(ready); }, [this] { return !manager_.waitForFinished(0); });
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
  // Polls `ready` until it holds, while `alive` does, for a minute at most.
  template <typename Ready, typename Alive>
  static bool WaitFor(Ready ready, Alive alive) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
      if (!alive() || clock.elapsed() > 60000) return false;
      QThread::msleep(20);
    }
    return true;
  }

  QString display_;
  QTemporaryDir folder_;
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
