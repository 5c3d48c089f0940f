#include "platform/elevation.h"

#include <QEventLoop>
#include <QProcess>
#include <cstdio>

namespace vocaris {

bool PkexecFoundNoAgent(const QByteArray& errors) {
  // pkexec's own words, which it never translates. Where no agent is
  // registered it falls back on asking in the terminal, and without one (a
  // program started from a menu) says it could not make that textual agent.
  return errors.contains("No authentication agent found") || errors.contains("no authentication agent") ||
         errors.contains("Error creating textual authentication agent");
}

bool PkexecPasswordRefused(const QByteArray& errors) {
  // The helper that checks the password says why it failed; pkexec's text
  // agent then reports the failure.
  return errors.contains("pam_authenticate failed") || errors.contains("AUTHENTICATION FAILED");
}

int RunThroughPkexec(const QString& program, const QStringList& arguments, const QByteArray& input) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  QByteArray errors;
  const auto drain = [&] {
    const QByteArray chunk = process.readAllStandardError();
    fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
    errors = (errors + chunk).right(8192);  // its last lines say why
  };
  QObject::connect(&process, &QProcess::readyReadStandardError, drain);
  // The system's window asking for the password may stay open a long time:
  // no time limit, and this program's windows stay drawn meanwhile.
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  process.start(QStringLiteral("pkexec"), QStringList{program} + arguments);
  if (!process.waitForStarted()) return kElevationNotStarted;
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  if (process.state() != QProcess::NotRunning) loop.exec();
  drain();
  if (process.exitStatus() != QProcess::NormalExit) return kElevationNotObtained;
  const int status = process.exitCode();
  if (status == kElevationNotObtained && PkexecFoundNoAgent(errors)) return kElevationNoAgent;
  if (status == kElevationNotObtained && PkexecPasswordRefused(errors)) return kElevationWrongPassword;
  return status;
}

}  // namespace vocaris
