#include "platform/quit_signals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vocaris {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

// Only what a signal handler may do: note the signal and wake the event
// loop through the pipe.
void OnSignal(int number) {
  const int saved = errno;
  g_signal = number;
  const char byte = char(number);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void QuitOnTerminationSignals() {
  if (g_pipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // exit() first: from now on every event loop, a dialog's too, returns
    // at once, so no window holds the end up by asking a question nobody is
    // there to answer.
    QCoreApplication::exit(0);
    // The windows then close as when the user closes them (a pupil's login
    // is given up, a child program ended), unless a dialog is up: closing
    // windows under a dialog's own code is not safe, and they go with main.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget())
      QApplication::closeAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

int TerminationSignalReceived() { return g_signal; }

}  // namespace vocaris
