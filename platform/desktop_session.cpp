#include "platform/desktop_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QtGlobal>
#include <pwd.h>
#include <unistd.h>

#include <vector>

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

// The logout's save while its work runs: the manager's interaction style,
// whether the program asked and was given leave to speak, whether the manager
// called the logout off or sent its die meanwhile.
struct TLogoutSave {
  bool Running = false;
  int InteractStyle = SmInteractStyleNone;
  bool Asking = false;
  bool Granted = false;
  bool CalledOff = false;
  bool DiePending = false;
};
TLogoutSave g_logout;

std::vector<std::function<void()>>& LogoutWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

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

// The die, once the manager's message is read (not inside libSM's
// dispatch): the run ends and the connection closes.
void EndByDie() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        SessionEnds(kSessionManagerDie);
        LeaveDesktopSessionManager();
      },
      Qt::QueuedConnection);
}

// The logout's work, then the answer to its save request; a die that came
// meanwhile ends the run only now.
void RunLogoutWork() {
  const std::vector<std::function<void()>> work = LogoutWork();
  for (const std::function<void()>& w : work) w();
  if (g_conn) {
    if (g_logout.Granted && !g_logout.CalledOff) SmcInteractDone(g_conn, False);
    SmcSaveYourselfDone(g_conn, True);
  }
  const bool die = g_logout.DiePending;
  g_logout = {};
  if (die) EndByDie();
}

// A checkpoint ends nothing and asks nothing: the manager has its answer at
// once. The save that starts a logout runs the logout's work first.
void OnSaveYourself(SmcConn conn, SmPointer, int, Bool shutdown, int interactStyle, Bool) {
  SetProperties(conn);
  if (!shutdown || LogoutWork().empty() || g_logout.Running) {
    SmcSaveYourselfDone(conn, True);
    return;
  }
  g_logout = {};
  g_logout.Running = true;
  g_logout.InteractStyle = interactStyle;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { RunLogoutWork(); }, Qt::QueuedConnection);
}

void OnInteract(SmcConn, SmPointer) {
  if (!g_logout.Asking) return;
  g_logout.Asking = false;
  g_logout.Granted = true;
}

// The end of the desktop session.
void OnDie(SmcConn, SmPointer) {
  if (g_logout.Running) {
    g_logout.DiePending = true;
    g_logout.Asking = false;
    return;
  }
  EndByDie();
}

void OnSaveComplete(SmcConn, SmPointer) {}
// The logout is called off: the program carries on, and asks no more leave.
void OnShutdownCancelled(SmcConn, SmPointer) {
  if (!g_logout.Running) return;
  g_logout.CalledOff = true;
  g_logout.Asking = false;
}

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
  HoldOffWithRunEnds(g_notifier);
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

void AtLogoutSave(std::function<void()> work) { LogoutWork().push_back(std::move(work)); }

bool AskLeaveToSpeak() {
  if (!g_conn || !g_logout.Running || g_logout.CalledOff || g_logout.DiePending) return false;
  if (g_logout.Granted) return true;
  if (g_logout.InteractStyle == SmInteractStyleNone) return false;
  g_logout.Asking = true;
  if (!SmcInteractRequest(g_conn, SmDialogError, OnInteract, nullptr)) {
    g_logout.Asking = false;
    return false;
  }
  // The manager answers through the connection's notifier; the pupil's input
  // waits meanwhile.
  while (g_logout.Asking && g_conn)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  g_logout.Asking = false;
  return g_conn && g_logout.Granted && !g_logout.CalledOff && !g_logout.DiePending;
}

QByteArray DesktopSessionClientId() { return g_clientId; }

}  // namespace vocaris
