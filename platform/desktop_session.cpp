#include "platform/desktop_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QtGlobal>
#include <pwd.h>
#include <unistd.h>

#include "platform/quit_signals.h"

// Last: the X headers define Bool, Status, True and False.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

namespace vocaris {

namespace {

SmcConn g_conn = nullptr;
QPointer<QSocketNotifier> g_notifier;
QByteArray g_address;
bool g_keptOut = false;
QByteArray g_clientId;

void SetProperty(SmcConn conn, const char* name, const char* type, QList<QByteArray> values) {
  QList<SmPropValue> v;
  for (QByteArray& value : values) v.append({static_cast<int>(value.size()), value.data()});
  SmProp prop{const_cast<char*>(name), const_cast<char*>(type), static_cast<int>(v.size()), v.data()};
  SmProp* props[] = {&prop};
  SmcSetProperties(conn, 1, props);
}

// What the manager needs to list the program and start it again at the next
// login, as the toolkit would have said.
void SetProperties(SmcConn conn) {
  const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
  SetProperty(conn, SmProgram, SmARRAY8, {program});
  SetProperty(conn, SmCloneCommand, SmLISTofARRAY8, {program});
  SetProperty(conn, SmRestartCommand, SmLISTofARRAY8, {program, QByteArrayLiteral("-session"), g_clientId});
  char hint = SmRestartIfRunning;
  SetProperty(conn, SmRestartStyleHint, SmCARD8, {QByteArray(&hint, 1)});
  SetProperty(conn, SmProcessID, SmARRAY8, {QByteArray::number(qint64(::getpid()))});
  if (const passwd* user = ::getpwuid(::geteuid())) SetProperty(conn, SmUserID, SmARRAY8, {QByteArray(user->pw_name)});
}

// A checkpoint and the first step of a logout alike: nothing ends and nothing
// is asked (no interaction is requested); the manager has its answer at once.
void OnSaveYourself(SmcConn conn, SmPointer, int, Bool, int, Bool) {
  SetProperties(conn);
  SmcSaveYourselfDone(conn, True);
}

// The end of the desktop session. Run once the manager's message is read, not
// inside libSM's dispatch: the run ends and the connection closes.
void OnDie(SmcConn, SmPointer) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        SessionEnds(kSessionManagerDie);
        LeaveDesktopSessionManager();
      },
      Qt::QueuedConnection);
}

void OnSaveComplete(SmcConn, SmPointer) {}
void OnShutdownCancelled(SmcConn, SmPointer) {}

// libICE's and libSM's own handlers end the process; a manager that goes or
// misbehaves only loses us our link to it.
void OnIceIOError(IceConn) {}
void OnIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void OnSmcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer) {}

void ReadMessages() {
  if (!g_conn) return;
  const IceProcessMessagesStatus status = IceProcessMessages(SmcGetIceConnection(g_conn), nullptr, nullptr);
  if (status == IceProcessMessagesConnectionClosed) {
    g_conn = nullptr;  // libICE freed it
    if (g_notifier) g_notifier->deleteLater();
  } else if (status == IceProcessMessagesIOError) {
    LeaveDesktopSessionManager();
  }
}

}  // namespace

void KeepToolkitOutOfSessionManager() {
  g_keptOut = true;
  g_address = qgetenv("SESSION_MANAGER");
  qunsetenv("SESSION_MANAGER");
}

bool ToolkitKeptOutOfSessionManager() { return g_keptOut; }

bool JoinDesktopSessionManager(const QByteArray& address) {
  // The programs this one starts speak to the manager themselves.
  if (g_keptOut && !g_address.isEmpty() && qEnvironmentVariableIsEmpty("SESSION_MANAGER"))
    qputenv("SESSION_MANAGER", g_address);
  QByteArray where = address.isEmpty() ? g_address : address;
  if (g_conn || where.isEmpty() || !QCoreApplication::instance()) return g_conn != nullptr;
  IceSetIOErrorHandler(OnIceIOError);
  IceSetErrorHandler(OnIceError);
  SmcSetErrorHandler(OnSmcError);
  SmcCallbacks callbacks{};
  callbacks.save_yourself.callback = OnSaveYourself;
  callbacks.die.callback = OnDie;
  callbacks.save_complete.callback = OnSaveComplete;
  callbacks.shutdown_cancelled.callback = OnShutdownCancelled;
  // A program the manager started again carries its earlier id.
  QByteArray previous;
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); gui && gui->isSessionRestored())
    previous = gui->sessionId().toLatin1();
  char* id = nullptr;
  char error[256] = {};
  g_conn = SmcOpenConnection(where.data(), nullptr, SmProtoMajor, SmProtoMinor,
                             SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                                 SmcShutdownCancelledProcMask,
                             &callbacks, previous.isEmpty() ? nullptr : previous.data(), &id, sizeof error, error);
  if (!g_conn) {
    qWarning("Vocaris: the session manager could not be joined: %s", error);
    return false;
  }
  g_clientId = id ? QByteArray(id) : QByteArray();
  ::free(id);
  SetProperties(g_conn);
  g_notifier = new QSocketNotifier(IceConnectionNumber(SmcGetIceConnection(g_conn)), QSocketNotifier::Read,
                                   QCoreApplication::instance());
  QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { ReadMessages(); });
  return true;
}

void LeaveDesktopSessionManager() {
  if (g_notifier) delete g_notifier.data();
  if (!g_conn) return;
  SmcConn conn = g_conn;
  g_conn = nullptr;
  g_clientId.clear();
  SmcCloseConnection(conn, 0, nullptr);
}

bool DesktopSessionManagerJoined() { return g_conn != nullptr; }

QByteArray DesktopSessionClientId() { return g_clientId; }

}  // namespace vocaris
