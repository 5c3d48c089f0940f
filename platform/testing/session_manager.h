#pragma once
// For tests: a session manager of the desktop's own protocol (the
// `xsmp_manager` program beside the tests), driven from the test. While it
// waits for the manager's lines the test program's events are handled, so
// that its own client answers the manager as in a real run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>

#include "platform/testing/test_env.h"

namespace vocaris::testing {

class TXsmpManager {
public:
  // `arguments`: e.g. {"--no-first-save"}.
  explicit TXsmpManager(const QStringList& arguments = {}) {
    process_.setProgram(BuildBinFolder() + QStringLiteral("/xsmp_manager"));
    process_.setArguments(arguments);
    process_.start();
    if (process_.waitForStarted(10000)) address_ = WaitFor("address ").mid(8);
  }
  ~TXsmpManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) process_.kill(), process_.waitForFinished(3000);
  }

  // The manager's address (SESSION_MANAGER), empty when it did not start.
  QByteArray Address() const { return address_; }
  // "checkpoint", "logout", "logout-cancelled".
  void Send(const QByteArray& command) {
    process_.write(command + '\n');
    process_.waitForBytesWritten(1000);
  }
  // The next line not yet taken that starts with `prefix` (every line before
  // it is taken too); empty when none came within `ms`.
  QByteArray WaitFor(const QByteArray& prefix, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      while (next_ < lines_.size())
        if (const QByteArray line = lines_[next_++]; line.startsWith(prefix)) return line;
      if (timer.elapsed() > ms) return {};
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      process_.waitForReadyRead(10);
      while (process_.canReadLine()) lines_.append(process_.readLine().trimmed());
    }
  }
  // Every line the manager has said so far.
  QList<QByteArray> Lines() {
    while (process_.canReadLine()) lines_.append(process_.readLine().trimmed());
    return lines_;
  }
  QProcess& Process() { return process_; }

private:
  QProcess process_;
  QByteArray address_;
  QList<QByteArray> lines_;
  qsizetype next_ = 0;
};

}  // namespace vocaris::testing
