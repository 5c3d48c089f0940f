/*
 * Asks the session bus's screen-saver service to hold the saver off and hands back a hold carrying
 * what the release needs. An installed recorder is consulted first and answers both requests
 * itself, without the bus. Otherwise the request tries the known object paths in turn, and the
 * release goes to the path that answered.
 */
#include "platform/screen_saver.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vocaris {

namespace {

TScreenSaverRecorder* recorder = nullptr;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Some desktops serve the interface only on the short path.
const char* const kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// The interface thread waits for the answer: a stalled service must not
// freeze the window for long.
constexpr int kTimeoutMs = 1500;

bool Offline() { return qgetenv("VOCARIS_SCREEN_SAVER") == "offline"; }

QDBusMessage Call(const char* path, const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QLatin1String(path), kInterface, method);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
}

}  // namespace

TScreenSaverRecorder::TScreenSaverRecorder(bool serviceRuns) : previous_(recorder), serviceRuns_(serviceRuns) {
  recorder = this;
}
TScreenSaverRecorder::~TScreenSaverRecorder() { recorder = previous_; }

TScreenSaverHold InhibitScreenSaver(const QString& application, const QString& reason) {
  TScreenSaverHold hold;
  if (recorder) {
    if (!recorder->serviceRuns_) return hold;
    hold.held = true;
    // Cookies count up from 1 and are not reused after a release: two holds get 1 and 2, so each
    // UnInhibit matches one Inhibit.
    hold.cookie = recorder->nextCookie_++;
    ++recorder->active_;
    recorder->requests_.append({TScreenSaverRecorder::Request::Inhibit, hold.cookie, application});
    return hold;
  }
  if (Offline() || !QDBusConnection::sessionBus().isConnected()) return hold;
  // A timeout is not one of the errors that lead on to the next path, so a service that never
  // answers costs one wait of 1500 ms, not two.
  for (const char* path : kPaths) {
    const QDBusMessage reply = Call(path, QStringLiteral("Inhibit"), {application, reason});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      hold.held = true;
      hold.cookie = reply.arguments().first().toUInt();
      // Points to a string literal, so the hold may keep it without owning it.
      hold.path = path;
      return hold;
    }
    // Another error than a missing object: the service is absent or refuses.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject") &&
        reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
      break;
  }
  return hold;
}

void ReleaseScreenSaver(TScreenSaverHold& hold) {
  if (!hold.held) return;
  const TScreenSaverHold given = hold;
  // Emptied before anything is sent: a second release of the same hold returns at once, and a
  // failed call is not repeated.
  hold = TScreenSaverHold{};
  if (recorder) {
    --recorder->active_;
    recorder->requests_.append({TScreenSaverRecorder::Request::UnInhibit, given.cookie, QString()});
    return;
  }
  if (Offline() || !QDBusConnection::sessionBus().isConnected()) return;
  Call(given.path, QStringLiteral("UnInhibit"), {given.cookie});
}

}  // namespace vocaris
