#pragma once
// For tests: a session manager of the desktop's own protocol (the
// `xsmp_manager` program beside the tests), driven from the test. While it
// waits for the manager's lines the test program's events are handled, so
// that its own client answers the manager as in a real run. The manager is
// started as spawned_process.h starts its programs (ThreadSanitizer keeps
// following the test's locks); its end is checked: a manager that does not
// end at "quit", or ends with a failure (a sanitizer's report at its exit),
// fails the test that drove it.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

class TXsmpManager {
public:
  // `arguments`: e.g. {"--no-first-save"}, {"--no-interaction"}.
  explicit TXsmpManager(const QStringList& arguments = {}) {
    if (process_.Start(BuildBinFolder() + QStringLiteral("/xsmp_manager"), arguments))
      address_ = WaitFor("address ").mid(8);
    else
      ADD_FAILURE() << "xsmp_manager could not be started";
  }
  ~TXsmpManager() {
    if (killed_ || process_.Pid() <= 0) return;
    if (process_.Running()) {
      process_.Write("quit\n");
      // A busy machine may take seconds to end it; a minute is a hang.
      if (!process_.WaitForExit(60000)) {
        process_.Kill();
        ADD_FAILURE() << "xsmp_manager still ran a minute after quit";
        return;
      }
    }
    EXPECT_TRUE(process_.ExitedNormally() && process_.ExitCode() == 0)
        << "xsmp_manager ended with " << process_.ExitCode() << " (a sanitizer's report is above)";
  }

  // The manager's address (SESSION_MANAGER), empty when it did not start.
  QByteArray Address() const { return address_; }
  // "checkpoint", "logout", "logout-cancelled".
  void Send(const QByteArray& command) { process_.Write(command + '\n'); }
  // The next line not yet taken that starts with `prefix` (every line before
  // it is taken too); empty when none came within `ms`.
  QByteArray WaitFor(const QByteArray& prefix, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      while (next_ < lines_.size())
        if (const QByteArray line = lines_[next_++]; line.startsWith(prefix)) return line;
      if (timer.elapsed() > ms) return {};
      if (const std::optional<QByteArray> line = process_.ReadLine(10, true)) lines_.append(line->trimmed());
    }
  }
  // Every line the manager has said so far.
  QList<QByteArray> Lines() {
    while (const std::optional<QByteArray> line = process_.ReadLine(0)) lines_.append(line->trimmed());
    return lines_;
  }
  // The manager goes at once, as when it crashes.
  void Kill() {
    killed_ = true;
    process_.Kill();
  }

private:
  TSpawnedProcess process_;
  QByteArray address_;
  QList<QByteArray> lines_;
  qsizetype next_ = 0;
  bool killed_ = false;
};

}  // namespace vocaris::testing
