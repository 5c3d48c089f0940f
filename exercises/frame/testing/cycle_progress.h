#pragma once
// For tests: every way a curriculum session ends stores the pupil's progress
// as her Quit would at that moment. One walk per end: the pupil, logged in
// in curriculum mode on a curriculum of one cycle, scores in the cycle's
// window and works on so that the cycle's place moves; then the session
// ends that way, and her row is read back.
// - Ends: the window's exit (Quit: the cycle's end, then the sequence's), its
//   title bar's close box, the program quit from its main window, the session manager's logout, SIGTERM, SIGHUP, and a checkpoint of the
//   manager, more work, then its logout.
// - Read back: `CurrentCycle` as Quit writes it from the window's place at
//   that moment (the checkpoint stores nothing, the logout once), the last
//   session and score those of the session stored, the pupil still enrolled.

#include <QString>
#include <functional>
#include <gtest/gtest.h>

#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "shell/curriculum_reading.h"

namespace vocaris::testing {

struct TProgressWalk {
  QString Pupil;
  QString Curriculum;
  // Logs the pupil in on `main` in curriculum mode (LogInInMode), the
  // cycle's window opens; she scores.
  std::function<void(TForm_Vocaris& main)> Open;
  // She works on: the cycle's place (its state or its progress) moves.
  std::function<void()> Work;
  // The window's exit.
  std::function<void()> Quit;
  // The cycle's window while it is open, else null (its title bar's close
  // box is the window manager's close of it).
  std::function<QWidget*()> Window;
  // The cycle's state and progress the window's Quit would write now.
  std::function<TCycleStart()> Expected;
  // After each walk (the program's end as a test needs it; the pupil back
  // at the cycle's start).
  std::function<void()> Between;
};

inline void ExpectEveryEndStoresTheProgressQuitWould(const TProgressWalk& walk) {
  InstallDesktopEndHandlers();
  TXsmpManager manager;
  ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
  ASSERT_FALSE(manager.WaitFor("saved").isEmpty());
  enum TEnd { Quit, CloseBox, MainWindowQuit, ManagerLogout, Sigterm, Sighup, CheckpointThenLogout };
  const struct {
    const char* name;
    TEnd end;
  } ends[] = {{"Quit", Quit},       {"the close box", CloseBox},
              {"the program quit from its main window", MainWindowQuit},
              {"the manager's logout", ManagerLogout},
              {"SIGTERM", Sigterm}, {"SIGHUP", Sighup},
              {"a checkpoint, then the logout", CheckpointThenLogout}};
  const QString pupilRow = QStringLiteral("FROM VocarUser WHERE \"Prénom\" = '%1'").arg(walk.Pupil);
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    const int rows = StoredRows();
    const QString before = Row(QStringLiteral("SELECT CurrentCycle ") + pupilRow).value(0).toString();
    QString expected, atStart;
    {
      TForm_Vocaris main;
      walk.Open(main);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
      ASSERT_TRUE(main.Router().EvolutionMode);
      ASSERT_EQ(main.Session.OpenCycleCount(), 1) << "a curriculum of one cycle";
      // The windows write the cycle's lines at its end only.
      atStart = CurrentCycleText(main.CurrentUser);
      walk.Work();
      if (::testing::Test::HasFatalFailure()) return;
      Dialogs().Clear();
      // The pupil's lines with the cycle's place as Quit writes it.
      auto expectedText = [&main, &walk] {
        TUser user = main.CurrentUser;
        const TCycleStart line = walk.Expected();
        user.CycleStates[0] = line.State;
        user.CycleProgress[0] = line.Progress;
        return CurrentCycleText(user);
      };
      switch (e.end) {
        case Quit:
          expected = expectedText();
          walk.Quit();
          Settle();
          EXPECT_FALSE(main.Router().EvolutionMode) << "the sequence ended";
          break;
        case CloseBox:
          expected = expectedText();
          CloseByWindowManager(*walk.Window());
          Settle();
          Settle();
          Settle();
          break;
        case MainWindowQuit:
          expected = expectedText();
          main.close();  // what the main window's Quit item does first
          Settle();
          break;
        case CheckpointThenLogout:
          Checkpoint(manager);
          EXPECT_EQ(Row(QStringLiteral("SELECT CurrentCycle ") + pupilRow).value(0).toString(), before)
              << "a checkpoint stores nothing";
          ASSERT_NE(walk.Window(), nullptr) << "a checkpoint closes nothing";
          walk.Work();
          if (::testing::Test::HasFatalFailure()) return;
          [[fallthrough]];
        case ManagerLogout:
        case Sigterm:
        case Sighup:
          expected = expectedText();
          EndDesktopSessionAndRejoin(kDesktopEnds[e.end == Sigterm ? 1 : e.end == Sighup ? 2 : 0], main, manager);
          break;
      }
      EXPECT_EQ(walk.Window(), nullptr);
      main.close();
      Settle();
    }
    Settle();
    EXPECT_NE(expected, atStart) << "the walk moves the cycle's place";
    EXPECT_EQ(StoredRows(), rows + 1);
    const QVariantList user =
        Row(QStringLiteral("SELECT CurrentCycle, \"Last Session\", \"Last score\", Schema, \"Last date\" ") + pupilRow);
    const QVariantList session = Row(QStringLiteral("SELECT Session, Score FROM VocarData ORDER BY rowid DESC LIMIT 1"));
    ASSERT_EQ(user.size(), 5);
    ASSERT_EQ(session.size(), 2);
    EXPECT_EQ(user[0].toString(), expected);
    EXPECT_EQ(user[1].toString(), session[0].toString());
    EXPECT_EQ(user[2].toInt(), session[1].toInt());
    EXPECT_EQ(user[3].toString(), walk.Curriculum) << "still enrolled";
    EXPECT_FALSE(user[4].isNull());
    Dialogs().Clear();
    TakeSessionsKeptAtSessionEnd();
    if (walk.Between) walk.Between();
  }
  LeaveDesktopSessionManager();
}

}  // namespace vocaris::testing
