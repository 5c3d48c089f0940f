#pragma once
// For tests: the desktop session ends (logout, shutdown) while an exercise
// window holds a pupil's scored session that is not stored yet. The session
// manager's request goes through the entry point its signal is connected
// to; SIGTERM and SIGHUP are real signals raised in the test program, whose
// handlers are installed and whose run's end closes the main window instead
// of ending the test program. Then: the session is stored without a
// question, as it stood, the profile window shows the stored mark, and the
// next start names the exercise and the mark.

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include "controls/tests/control_test_support.h"
#include "exercises/frame/exercise_window.h"
#include "foundation/language.h"
#include "platform/quit_signals.h"
#include "platform/testing/test_env.h"
#include "shell/login_rules.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/testing/installed_base.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

struct TDesktopEnd {
  const char* Name;
  int Signal;  // 0: the session manager's commit request
};
inline constexpr TDesktopEnd kDesktopEnds[] = {{"session manager", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// Ends the desktop session under `main` that way.
inline void EndDesktopSession(const TDesktopEnd& end, TForm_Vocaris& main) {
  static const bool installed = [] {
    QuitOnTerminationSignals();
    AtSessionEnd(&TExerciseWindow::KeepOpenSessionsUnasked);
    return true;
  }();
  (void)installed;
  bool ended = false;
  SetEndRunAfterSignal([&main, &ended] {
    ended = true;
    main.close();
  });
  if (end.Signal == 0) {
    SessionEnds(0);
    main.close();  // the logout goes on: the signal or the window system ends the run
  } else {
    ::raise(end.Signal);
    // The handler wakes the event loop through its pipe.
    for (int i = 0; i < 100 && !ended; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ended);
    EXPECT_EQ(TerminationSignalReceived(), end.Signal);
  }
  Settle();
  Settle();
  SetEndRunAfterSignal(nullptr);
}

// The last row stored (Session, Score), the pupil's profile and the next
// start's notice agree with `shownMark`, the mark the window showed; nothing
// was asked. `rows`: the rows there should be.
inline void ExpectKeptAsShown(const QString& pupil, int shownMark, int rows) {
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), rows);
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

}  // namespace vocaris::testing
