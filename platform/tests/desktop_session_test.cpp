// The program and the desktop's session manager, over the real protocol: its
// checkpoints and a logout it calls off end nothing and ask nothing; its die
// ends the run once, after the work of the session's end; the logout's own
// work runs before the program answers it, and may ask leave to speak; a
// manager that goes leaves the program running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <functional>
#include <optional>

#include "platform/desktop_session.h"
#include "platform/dialogs.h"
#include "platform/quit_signals.h"
#include "platform/testing/session_manager.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

int g_work = 0;
int g_asked = 0;
// What the logout's work does in a test; nothing unless set.
std::function<void()> g_logoutWork;

class DesktopSession : public ::testing::Test {
protected:
  DesktopSession() {
    static const bool registered = [] {
      AtLogoutSave([] {
        if (g_logoutWork) g_logoutWork();
      });
      AtSessionEnd([] {
        ++g_work;
        // A question nobody is there to answer.
        g_asked += MessageDlg("Save?", DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
      });
      return true;
    }();
    (void)registered;
    g_work = g_asked = 0;
    SetEndRunAfterSignal([this] { ++ends_; });
  }
  ~DesktopSession() override {
    g_logoutWork = nullptr;
    LeaveDesktopSessionManager();
    SetEndRunAfterSignal(nullptr);
  }
  int ends_ = 0;
};

TEST_F(DesktopSession, CheckpointsAndACalledOffLogoutEndNothingAndTheDieEndsTheRunOnce) {
  testing::TXsmpManager manager;
  ASSERT_FALSE(manager.Address().isEmpty());
  ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
  const QByteArray id = DesktopSessionClientId();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(manager.WaitFor("registered "), "registered " + id);
  // The first request every new client gets, then two checkpoints of the desktop.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) manager.Send("checkpoint");
    EXPECT_EQ(manager.WaitFor("done "), "done " + id + " 1");
    EXPECT_EQ(manager.WaitFor("saved"), "saved");
  }
  manager.Send("logout-cancelled");
  EXPECT_EQ(manager.WaitFor("done "), "done " + id + " 1");
  EXPECT_EQ(manager.WaitFor("cancelled"), "cancelled");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(g_work, 0);
  EXPECT_EQ(ends_, 0);
  EXPECT_TRUE(DesktopSessionManagerJoined());
  // What the manager needs to start the program again.
  QByteArray told;
  for (const QByteArray& line : manager.Lines())
    if (line.startsWith("properties " + id)) told += line.mid(12 + id.size()) + ' ';
  for (const char* name : {"RestartCommand", "CloneCommand", "Program", "UserID"})
    EXPECT_TRUE(told.contains(name)) << name << " in " << told.toStdString();

  testing::Dialogs().Clear();
  manager.Send("logout");
  EXPECT_EQ(manager.WaitFor("done "), "done " + id + " 1");
  EXPECT_EQ(manager.WaitFor("ended"), "ended");
  // The program leaves once its work is done.
  EXPECT_EQ(manager.WaitFor("closed "), "closed " + id);
  EXPECT_EQ(g_work, 1);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(TerminationSignalReceived(), kSessionManagerDie);
  EXPECT_FALSE(DesktopSessionManagerJoined());
  // The question was answered as nobody would, and the test's script saw it.
  EXPECT_EQ(g_asked, 0);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{"Save?"});
  for (const QByteArray& line : manager.Lines()) EXPECT_FALSE(line.startsWith("interact")) << line.toStdString();
}

// The logout's work runs once per logout and never at a checkpoint; it asks
// leave to speak, which a manager that allows interaction grants and one
// that does not refuses without a request. The program answers the logout
// only once its work is done, and the run's end comes after that work.
TEST_F(DesktopSession, TheLogoutsWorkAsksLeaveToSpeakBeforeTheAnswerAndTheDie) {
  const struct {
    const char* name;
    QStringList arguments;
    bool granted;
  } managers[] = {{"a manager that grants", {"--no-first-save"}, true},
                  {"a manager that refuses", {"--no-first-save", "--no-interaction"}, false}};
  for (const auto& m : managers) {
    SCOPED_TRACE(m.name);
    g_work = 0;
    ends_ = 0;
    testing::TXsmpManager manager(m.arguments);
    ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
    const QByteArray id = DesktopSessionClientId();
    QList<std::optional<bool>> leave;  // what each run of the work was told
    int workBeforeEnd = -1;
    g_logoutWork = [&] {
      leave.append(AskLeaveToSpeak());
      // Asked again, the answer stands without a second request.
      if (leave.last().value_or(false)) EXPECT_TRUE(AskLeaveToSpeak());
      workBeforeEnd = g_work;
    };
    manager.Send("checkpoint");
    EXPECT_EQ(manager.WaitFor("saved"), "saved");
    EXPECT_TRUE(leave.isEmpty()) << "a checkpoint runs no logout work";
    manager.Send("logout");
    EXPECT_EQ(manager.WaitFor("ended"), "ended");
    for (int i = 0; i < 100 && ends_ == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(leave.size(), 1);
    EXPECT_EQ(leave[0], std::optional<bool>(m.granted));
    EXPECT_EQ(workBeforeEnd, 0) << "the run's end waits for the logout's work";
    EXPECT_EQ(g_work, 1);
    EXPECT_EQ(ends_, 1);
    // The manager's lines in their order: the request, its end, then the answer.
    QList<QByteArray> said;
    for (const QByteArray& line : manager.Lines())
      if (line.startsWith("interact") || line.startsWith("done ") || line == "ended") said.append(line);
    const QList<QByteArray> expected =
        m.granted ? QList<QByteArray>{"interact " + id, "interact-done " + id, "done " + id + " 1", "ended"}
                  : QList<QByteArray>{"done " + id + " 1", "ended"};
    // The checkpoint's answer comes first.
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.first(), "done " + id + " 1");
    EXPECT_EQ(said.mid(1), expected);
    g_logoutWork = nullptr;
  }
}

TEST_F(DesktopSession, AManagerThatGoesLeavesTheProgramRunning) {
  testing::TXsmpManager manager({"--no-first-save"});
  ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
  ASSERT_FALSE(manager.WaitFor("registered ").isEmpty());
  manager.Kill();
  for (int i = 0; i < 100 && DesktopSessionManagerJoined(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(DesktopSessionManagerJoined());
  EXPECT_EQ(g_work, 0);
  EXPECT_EQ(ends_, 0);
}

// The toolkit would join the manager too, as a second client that turns the
// die into a plain quit: it is kept out, and the address goes back to the
// environment for the programs this one starts.
TEST_F(DesktopSession, TheToolkitIsKeptOutAndTheAddressGoesBackForChildPrograms) {
  testing::TXsmpManager manager({"--no-first-save"});
  qputenv("SESSION_MANAGER", manager.Address());
  KeepToolkitOutOfSessionManager();
  EXPECT_TRUE(ToolkitKeptOutOfSessionManager());
  EXPECT_TRUE(qEnvironmentVariableIsEmpty("SESSION_MANAGER"));
  ASSERT_TRUE(JoinDesktopSessionManager());
  EXPECT_EQ(qgetenv("SESSION_MANAGER"), manager.Address());
  EXPECT_EQ(manager.WaitFor("registered "), "registered " + DesktopSessionClientId());
  qunsetenv("SESSION_MANAGER");
}

}  // namespace
}  // namespace vocaris
