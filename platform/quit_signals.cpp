#include "platform/quit_signals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/dialogs.h"

namespace vocaris {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

std::vector<std::function<void()>>& SessionEndWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

void EndRunAsQuit() {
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
}

std::function<void()>& EndRun() {
  static std::function<void()> endRun = EndRunAsQuit;
  return endRun;
}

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

namespace {
QList<QPointer<QSocketNotifier>>& RunEndNotifiers() {
  static QList<QPointer<QSocketNotifier>> notifiers;
  return notifiers;
}
int g_heldOff = 0;
}  // namespace

void HoldOffWithRunEnds(QSocketNotifier* notifier) {
  RunEndNotifiers().removeAll(nullptr);
  RunEndNotifiers().append(notifier);
  if (g_heldOff > 0) notifier->setEnabled(false);
}

TRunEndsHeldOff::TRunEndsHeldOff() {
  if (g_heldOff++ > 0) return;
  for (const QPointer<QSocketNotifier>& n : RunEndNotifiers())
    if (n) n->setEnabled(false);
}

TRunEndsHeldOff::~TRunEndsHeldOff() {
  if (--g_heldOff > 0) return;
  // Level-triggered: what waits on a socket is heard at the loop's next turn.
  for (const QPointer<QSocketNotifier>& n : RunEndNotifiers())
    if (n) n->setEnabled(true);
}

void AtSessionEnd(std::function<void()> work) { SessionEndWork().push_back(std::move(work)); }

void DoSessionEndWork() {
  // A copy: the work may register nothing more, but must not see the list move under it.
  const std::vector<std::function<void()>> work = SessionEndWork();
  for (const auto& w : work) w();
}

void SetEndRunAfterSignal(std::function<void()> endRun) {
  EndRun() = endRun ? std::move(endRun) : std::function<void()>(EndRunAsQuit);
}

void SessionEnds(int cause) {
  // A second end while the first's work runs (SIGTERM on the manager's die) adds nothing.
  static bool ending = false;
  if (ending) return;
  ending = true;
  if (cause != 0) g_signal = cause;
  const TDialogScript unattended(TDialogScript::Unattended);
  DoSessionEndWork();
  EndRun()();
  ending = false;
}

void QuitOnTerminationSignals() {
  if (g_pipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  HoldOffWithRunEnds(notifier);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    int last = 0;
    for (ssize_t n; (n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0;) last = static_cast<unsigned char>(bytes[n - 1]);
    if (last != 0) SessionEnds(last);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

int TerminationSignalReceived() { return g_signal; }

}  // namespace vocaris
