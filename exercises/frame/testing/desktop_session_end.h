#pragma once
// For tests: the desktop session around an exercise window that holds a
// pupil's scored session not stored yet. The session manager is a real one
// of the desktop's protocol (`xsmp_manager`, platform/testing/session_manager.h)
// joined by the test program; SIGTERM and SIGHUP are real signals raised in
// the test program, whose handlers are installed and whose run's end closes
// the main window instead of ending the test program.
// - Only a real end (the manager's logout, whose request the program answers
//   once the session is stored, then its die; SIGTERM, SIGHUP) ends the
//   pupil's session: it is stored without a question, as it stood,
//   the profile shows the stored mark, and the next start names the exercise
//   and the mark, once.
// - The manager's checkpoints end nothing: the pupil goes on, and the session
//   is stored once, with its final figures, however it ends.
// - A real end in a process of its own ends it by itself within seconds, no
//   box waiting for a click.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QString>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "controls/tests/control_test_support.h"
#include "dbstructure/connection.h"
#include "exercises/frame/exercise_window.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/desktop_session.h"
#include "platform/mm_timer.h"
#include "platform/quit_signals.h"
#include "platform/testing/session_manager.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/testing/installed_base.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

struct TDesktopEnd {
  const char* Name;
  int Signal;  // or kSessionManagerDie: the manager's logout
};
inline constexpr TDesktopEnd kDesktopEnds[] = {
    {"session manager's logout", kSessionManagerDie}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// The program's handlers of a real end, once per test program.
inline void InstallDesktopEndHandlers() {
  static const bool installed = [] {
    QuitOnTerminationSignals();
    AtSessionEnd(&TExerciseWindow::KeepOpenSessionsUnasked);
    AtLogoutSave(&TExerciseWindow::EndOpenSessionsAtLogout);
    return true;
  }();
  (void)installed;
}

// Ends the desktop session under `main` that way; `manager`, when given, is
// the one the test program has joined already (else one is started for a
// logout). Whether the run ended.
inline bool EndDesktopSession(const TDesktopEnd& end, TForm_Vocaris& main, TXsmpManager* manager = nullptr) {
  InstallDesktopEndHandlers();
  bool ended = false;
  SetEndRunAfterSignal([&main, &ended] {
    ended = true;
    main.close();
  });
  if (end.Signal == kSessionManagerDie) {
    std::unique_ptr<TXsmpManager> own;
    if (!manager) {
      own = std::make_unique<TXsmpManager>(QStringList{"--no-first-save"});
      manager = own.get();
      EXPECT_TRUE(JoinDesktopSessionManager(manager->Address()));
    }
    manager->Send("logout");
    EXPECT_EQ(manager->WaitFor("ended"), "ended");
    for (int i = 0; i < 100 && !ended; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(manager->WaitFor("closed ").isEmpty());  // the program left the manager
  } else {
    ::raise(end.Signal);
    // The handler wakes the event loop through its pipe.
    for (int i = 0; i < 100 && !ended; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(TerminationSignalReceived(), end.Signal);
  Settle();
  Settle();
  SetEndRunAfterSignal(nullptr);
  return ended;
}

// The same end inside a table of ends whose test program has joined
// `manager`: after a logout, which the program leaves the manager with, it
// joins the manager again for the next walk, as its next run would.
inline void EndDesktopSessionAndRejoin(const TDesktopEnd& end, TForm_Vocaris& main, TXsmpManager& manager) {
  EndDesktopSession(end, main, &manager);
  if (end.Signal != kSessionManagerDie) return;
  EXPECT_TRUE(JoinDesktopSessionManager(manager.Address()));
  EXPECT_FALSE(manager.WaitFor("saved").isEmpty());
}

// The session rows stored, and the mark of the last.
inline int StoredRows() { return Count("SELECT count(*) FROM VocarData"); }
inline int LastStoredMark() { return Count("SELECT Score FROM VocarData ORDER BY rowid DESC LIMIT 1"); }

// A refusal of the base was shown ("Compte-rendu de session : non enregistré").
inline bool RefusalShown() {
  for (const QString& text : Dialogs().ShownTexts())
    if (text.contains(GetMessageText(451).trimmed())) return true;
  return false;
}

// The last row stored (Session, Score), the pupil's profile and the next
// start's notice agree with `shownMark`, the mark the window showed; nothing
// was asked. `rows`: the rows there should be.
inline void ExpectKeptAsShown(const QString& pupil, int shownMark, int rows) {
  EXPECT_EQ(StoredRows(), rows);
  const QVariantList row = Row(QStringLiteral("SELECT Session, Score FROM VocarData ORDER BY rowid DESC LIMIT 1"));
  ASSERT_EQ(row.size(), 2);
  EXPECT_EQ(row[1].toInt(), shownMark);
  for (const QString& text : Dialogs().ShownTexts()) EXPECT_FALSE(text.contains(pupil)) << text.toStdString();
  // The profile window, opened on the pupil from a new start.
  TForm_Vocaris main;
  PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  Type(Form_UserName->Edit1, pupil);
  Settle();
  EXPECT_EQ(Form_UserName->Label_Score->text(), QString::number(row[1].toInt()) + QStringLiteral(" / 20"));
  EXPECT_EQ(Form_UserName->Label_Session->text(), SessionDisplayName(row[0].toString()));
  const QStringList told = TakeSessionsKeptAtSessionEnd();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(pupil)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(SessionDisplayName(row[0].toString()))) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(QString::number(shownMark) + QStringLiteral(" sur 20")) ||
              told[0].contains(QString::number(shownMark) + QStringLiteral(" out of 20")))
      << told[0].toStdString();
  EXPECT_TRUE(TakeSessionsKeptAtSessionEnd().isEmpty());  // told once
  Form_UserName->close();
  main.close();
  Settle();
}

// The whole walk, once for each way the desktop session ends: `score` logs
// `pupil` in on the main window it is given, opens the exercise and scores a
// session not stored yet, setting `shown` to the mark the window shows; the
// session then ends that way; `windowOpen` tells whether the exercise window
// is still there; `between` runs after each way.
inline void ExpectEachDesktopEndKeepsTheSession(const QString& pupil,
                                                const std::function<void(TForm_Vocaris&, int& shown)>& score,
                                                const std::function<bool()>& windowOpen,
                                                const std::function<void()>& between = {}) {
  int rows = 0;
  for (const TDesktopEnd& end : kDesktopEnds) {
    SCOPED_TRACE(end.Name);
    int shown = -1;
    {
      TForm_Vocaris main;
      score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      Dialogs().Clear();
      EndDesktopSession(end, main);
      EXPECT_FALSE(windowOpen());
    }
    ExpectKeptAsShown(pupil, shown, ++rows);
    if (between) between();
  }
}

// What a window's test gives the walks below.
struct TSessionSteps {
  QString Pupil;
  // Logs the pupil in on `main`, opens the exercise and scores a session not
  // stored yet, automatic saving off; `shown`: the mark the window shows.
  std::function<void(TForm_Vocaris& main, int& shown)> Score;
  // More answers in the same session, that change its mark; `shown` follows.
  std::function<void(int& shown)> AnswerMore;
  // The results menu's automatic saving in the open window.
  std::function<void(bool on)> SetAutoSave;
  // The pupil leaves the exercise (its exit), which asks about a session
  // not stored unless it stores it itself.
  std::function<void()> Leave;
  // The pupil goes back to the exercise's start screen, which ends the
  // session the same way; none where the window has no way back.
  std::function<void()> Return;
  // The pupil opens the session's report, saves the session from it and
  // closes it; the window goes on.
  std::function<void()> SaveFromReport;
  std::function<bool()> WindowOpen;
  std::function<QWidget*()> Window;
  // What the session's row holds in its Questions field, as the window counts it.
  std::function<int()> Questions;
  // The clock the test runs the program on, when it is not the real one.
  TVirtualClock* Clock = nullptr;
  // Whether the window's clock times the session (its row's duration), and
  // so starts again with a new one; the rhythm window's times the activity.
  bool ClockTimesSession = true;
  // After each walk (the program's end as a test needs it).
  std::function<void()> Between;
};

// The report every exercise window but the rhythm one opens (`open`, an
// item of its results menu), saved and closed as the pupil does it.
inline void SaveFromTheSessionReport(QWidget& window, QAction& open) {
  open.trigger();
  Settle();
  auto* report = window.findChild<TForm_Resultat*>();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->Save1->isEnabled());
  report->Save1->trigger();
  report->close();
  Settle();
  EXPECT_EQ(window.findChild<TForm_Resultat*>(), nullptr);
}

// A checkpoint asks the test program to save: it answers, and the session
// goes on.
inline void Checkpoint(TXsmpManager& manager) {
  manager.Send("checkpoint");
  EXPECT_EQ(manager.WaitFor("saved"), "saved");
}

// The manager's checkpoints end nothing: at a mark, a checkpoint, more
// answers, then the session ends each way; it is stored once with its final
// mark, never refused, and only a real end is told at the next start.
inline void ExpectCheckpointsEndNothing(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  TXsmpManager manager;  // a new client is asked to save at once, as desktops do
  ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
  ASSERT_FALSE(manager.WaitFor("saved").isEmpty());
  enum TEnd { PupilSaves, AutoSave, TwoCheckpointsPupilLetsGo, ManagerLogout, Sigterm };
  const struct {
    const char* name;
    TEnd end;
  } walks[] = {{"the pupil saves", PupilSaves},
               {"automatic saving", AutoSave},
               {"two checkpoints, the pupil lets it go", TwoCheckpointsPupilLetsGo},
               {"the manager's logout", ManagerLogout},
               {"SIGTERM", Sigterm}};
  int rows = StoredRows();
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.name);
    int shown = -1;
    TForm_Vocaris main;
    steps.Score(main, shown);
    if (::testing::Test::HasFatalFailure()) return;
    Dialogs().Clear();
    Checkpoint(manager);
    const int atCheckpoint = shown;
    if (walk.end == TwoCheckpointsPupilLetsGo) {
      Checkpoint(manager);
    } else {
      steps.AnswerMore(shown);
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_NE(shown, atCheckpoint) << "the more answers change the mark";
    }
    ASSERT_TRUE(steps.WindowOpen()) << "a checkpoint closes nothing";
    EXPECT_EQ(StoredRows(), rows) << "a checkpoint stores nothing";
    switch (walk.end) {
      case PupilSaves:
        Dialogs().QueueAnswer(mrYes);
        steps.Leave();
        ++rows;
        break;
      case AutoSave:
        steps.SetAutoSave(true);
        steps.Leave();
        ++rows;
        break;
      case TwoCheckpointsPupilLetsGo:
        Dialogs().QueueAnswer(mrNo);
        steps.Leave();
        break;
      case ManagerLogout:
      case Sigterm:
        EndDesktopSession(walk.end == Sigterm ? kDesktopEnds[1] : kDesktopEnds[0], main, &manager);
        ++rows;
        EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << Dialogs().ShownTexts().join(" | ").toStdString();
        break;
    }
    Settle();
    EXPECT_FALSE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(StoredRows(), rows);
    if (walk.end != TwoCheckpointsPupilLetsGo) EXPECT_EQ(LastStoredMark(), shown);
    const QStringList told = TakeSessionsKeptAtSessionEnd();
    EXPECT_EQ(told.size(), walk.end == ManagerLogout || walk.end == Sigterm ? 1 : 0) << told.join(" | ").toStdString();
    if (told.size() == 1) EXPECT_TRUE(told[0].contains(steps.Pupil)) << told[0].toStdString();
    if (walk.end == ManagerLogout) {
      // The program left the manager with the run: join it again for the next walk.
      ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
      ASSERT_FALSE(manager.WaitFor("saved").isEmpty());
    }
    if (steps.WindowOpen()) steps.Leave();
    main.close();
    Settle();
    if (steps.Between) steps.Between();
  }
  LeaveDesktopSessionManager();
}

// In a test's child program: its loop runs until its parent writes a line
// on its standard input; false when that input ends first.
inline bool RunUntilALineOnStdin() {
  for (char c = 0; c != '\n';) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0 && ::read(STDIN_FILENO, &c, 1) != 1) return false;
  }
  return true;
}

// A line of `process` that starts with `prefix` (what follows it), within
// `ms`; empty if none.
inline QByteArray ReadLineStarting(TSpawnedProcess& process, const QByteArray& prefix, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    if (const std::optional<QByteArray> line = process.ReadLine(50)) {
      if (const QByteArray l = line->trimmed(); l.startsWith(prefix)) return l.mid(prefix.size());
    } else if (!process.Running()) {
      return {};
    }
  }
  return {};
}

// The same end in a program of its own: scored, a checkpoint of the manager,
// more answers, then SIGTERM, as a logout sends it. The process ends by itself
// within seconds (its boxes are real ones that would wait for a click), with
// one row holding the final mark and one notice for the next start. The test
// runs itself as that program: call it first thing in the test.
inline void ExpectTheProcessEndsBySignalAfterACheckpoint(const TSessionSteps& steps) {
  if (qEnvironmentVariableIsSet("VOCARIS_DESKTOP_END_CHILD")) {
    // The child: the program as a pupil meets it, over the manager it was given.
    InstallDesktopEndHandlers();
    ASSERT_TRUE(JoinDesktopSessionManager(qgetenv("SESSION_MANAGER")));
    TForm_Vocaris main;
    int shown = -1;
    steps.Score(main, shown);
    if (::testing::Test::HasFatalFailure()) return;
    std::printf("\nscored %d\n", shown);
    std::fflush(stdout);
    if (!RunUntilALineOnStdin()) return;
    steps.AnswerMore(shown);
    if (::testing::Test::HasFatalFailure()) return;
    UseRealDialogs();
    std::printf("\nanswered %d\n", shown);
    std::fflush(stdout);
    QCoreApplication::exec();  // until the end
    return;
  }
  TXsmpManager manager;
  ASSERT_FALSE(manager.Address().isEmpty());
  const QString root = TestRoot() + QStringLiteral("/child");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VOCARIS_DESKTOP_END_CHILD"), QStringLiteral("1"));
  env.insert(QStringLiteral("VOCARIS_TEST_ROOT"), root);
  env.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLatin1(manager.Address()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  TSpawnedProcess child;
  ASSERT_TRUE(child.Start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())},
                          env.toStringList()));
  const QByteArray scored = ReadLineStarting(child, "scored ");
  ASSERT_FALSE(scored.isEmpty()) << child.ReadAvailable().toStdString();
  ASSERT_FALSE(manager.WaitFor("registered ").isEmpty());
  ASSERT_FALSE(manager.WaitFor("saved").isEmpty());
  Checkpoint(manager);
  child.Write("more\n");
  const QByteArray answered = ReadLineStarting(child, "answered ");
  ASSERT_FALSE(answered.isEmpty()) << child.ReadAvailable().toStdString();
  EXPECT_NE(answered, scored);
  QElapsedTimer timer;
  timer.start();
  child.Signal(SIGTERM);
  const bool ended = child.WaitForExit(10000);
  const qint64 took = timer.elapsed();
  if (!ended) child.Kill();
  ASSERT_TRUE(ended) << "the program still ran 10 s after SIGTERM: " << child.ReadAvailable().toStdString();
  EXPECT_LT(took, 10000);
  EXPECT_TRUE(child.ExitedNormally());
  EXPECT_EQ(child.ExitCode(), 0) << child.ReadAvailable().toStdString();
  EXPECT_FALSE(manager.WaitFor("closed ").isEmpty());
  // What the child left: one row with the final mark, one notice.
  {
    const QString connection = QStringLiteral("child base");
    QSqlDatabase db = OpenBaseDatabase(root + QStringLiteral("/base"), QStringLiteral("Base/Base.abs"), connection,
                                       OpenMode::ExistingOnly);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), max(Score) FROM VocarData")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), answered.toInt());
    q.finish();
    db = QSqlDatabase();
    CloseVocarDatabase(connection);
  }
  const QByteArray ownSettings = qgetenv("VOCARIS_REGISTRY_USER");
  qputenv("VOCARIS_REGISTRY_USER", (root + QStringLiteral("/config/user.reg.ini")).toUtf8());
  const QStringList told = TakeSessionsKeptAtSessionEnd();
  qputenv("VOCARIS_REGISTRY_USER", ownSettings);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(steps.Pupil)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(QString::fromLatin1(answered) + QStringLiteral(" sur 20")) ||
              told[0].contains(QString::fromLatin1(answered) + QStringLiteral(" out of 20")))
      << told[0].toStdString();
}

}  // namespace vocaris::testing
