#include "platform/system_log.h"

#include <QMutex>
#include <syslog.h>

namespace vocaris {

namespace {
QMutex g_captureMutex;
std::function<void(const QString&)> g_capture;
}  // namespace

void LogToSystem(const QString& text) {
  {
    const QMutexLocker lock(&g_captureMutex);
    if (g_capture) {
      g_capture(text);
      return;
    }
  }
  // One message a line: a text of several lines stays one entry.
  QString line = text;
  line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  ::openlog("Vocaris", LOG_PID, LOG_USER);
  ::syslog(LOG_WARNING, "%s", line.toUtf8().constData());
  ::closelog();
}

void SetSystemLogForTesting(std::function<void(const QString&)> capture) {
  const QMutexLocker lock(&g_captureMutex);
  g_capture = std::move(capture);
}

}  // namespace vocaris
