#pragma once
// For tests: every way a pupil's session ends stores the duration the
// pupil's Quit would store at that moment. One walk per end and mode: the
// pupil scores, works 100 s, leaves the window for another one for 50 s,
// comes back and works 94 s more; then the session ends that way. The clocks
// are the test's: the date-time clock moves only with the walk, the session
// clock's timer is fired by the walk.
// - Ends: the window's Quit (Yes to its question), its title bar's close box
//   (Yes likewise), automatic saving (free practice), the program quit from
//   its main window, the session manager's
//   logout, SIGTERM, SIGHUP, a checkpoint of the manager, 20 s more, then
//   its logout; and the Quit whose store neither the base nor the settings
//   take, its failure box left open 30 s before space is freed and Retry.
// - Modes: free practice, and a curriculum cycle (whose duration is the time
//   its window was active; a checkpoint counts nothing twice).

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "controls/horloge.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "platform/testing/disk_full.h"

namespace vocaris::testing {

struct TDurationWalk {
  // Logs the pupil in on `main` (in curriculum mode or not), opens the
  // exercise, or the cycle, and scores a session not stored yet, automatic
  // saving off in free practice.
  std::function<void(TForm_Vocaris& main, bool curriculum)> Open;
  // The pupil works on: every clock the window reads moves `seconds`.
  std::function<void(int seconds)> Work;
  // Another window is the active one for `seconds`.
  std::function<void(int seconds)> Away;
  // Free practice: the results menu's automatic saving on.
  std::function<void()> SetAutoSave;
  // The window's own Quit (the pupil says Yes if it asks about the session).
  std::function<void()> Quit;
  // The exercise's window while it is open, else null (its title bar's
  // close box is the window manager's close of it).
  std::function<QWidget*()> Window;
  // The duration the running clock gives now, as a row stores it, after
  // `active` seconds of work with the window active and `all` seconds in all.
  std::function<QString(bool curriculum, int active, int all)> Expected;
  // After each walk (the program's end as a test needs it).
  std::function<void()> Between;
};

// Logs `pupil` in through the user block, in curriculum mode or not (the
// login window may remember the mode).
inline void LogInInMode(TForm_Vocaris& main, const QString& pupil, bool curriculum) {
  PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  Type(Form_UserName->Edit1, pupil);
  if (Form_UserName->CheckBox_Evolution->isChecked() != curriculum) Form_UserName->CheckBox_Evolution->click();
  Form_UserName->Button_Open->click();
  Settle();
  ASSERT_EQ(main.CurrentUser.Name, pupil) << Dialogs().ShownTexts().join('|').toStdString();
  ASSERT_EQ(main.Router().EvolutionMode, curriculum);
}

// Makes `window` the active one, as the window manager would.
inline void Activate(QWidget* window) {
  window->activateWindow();
  QApplication::processEvents();
  Settle();
  // The offscreen platform may not follow a request of a window it did not expose.
  if (!window->isActiveWindow()) QApplication::setActiveWindow(window);
  Settle();
}

// Another window is the active one while `away` runs; then `window` again.
inline void AwayFrom(QWidget* window, const std::function<void()>& away) {
  auto activate = [](QWidget* w) { Activate(w); };
  QWidget other;
  other.show();
  activate(&other);
  ASSERT_FALSE(window->isActiveWindow());
  away();
  activate(window);
  ASSERT_TRUE(window->isActiveWindow());
}

// The duration of the last row stored.
inline QString LastStoredDuration() {
  return Row(QStringLiteral("SELECT Duree FROM VocarData ORDER BY rowid DESC LIMIT 1")).value(0).toString();
}

// A duration of `seconds` as the windows' clock writes it ("3 m 14 s").
inline QString ClockDuration(int seconds) {
  return THorloge::FormatTimeText(QStringLiteral("%1:%2:%3")
                                      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                      .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

inline void ExpectEveryEndStoresTheDurationQuitWould(const TDurationWalk& walk) {
  InstallDesktopEndHandlers();
  TXsmpManager manager;
  ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
  ASSERT_FALSE(manager.WaitFor("saved").isEmpty());
  enum TEnd { Quit, CloseBox, AutoSave, MainWindowQuit, ManagerLogout, Sigterm, Sighup, CheckpointThenLogout,
              FailureBoxOpen };
  const struct {
    const char* name;
    TEnd end;
  } ends[] = {{"Quit", Quit},       {"the close box", CloseBox},
              {"automatic saving", AutoSave}, {"the program quit from its main window", MainWindowQuit},
              {"the manager's logout", ManagerLogout},
              {"SIGTERM", Sigterm}, {"SIGHUP", Sighup},             {"a checkpoint, then the logout", CheckpointThenLogout},
              {"Quit, the failure box open 30 s, Retry", FailureBoxOpen}};
  for (const bool curriculum : {false, true}) {
    for (const auto& e : ends) {
      // A cycle stores its session whatever the menu says.
      if (curriculum && e.end == AutoSave) continue;
      SCOPED_TRACE(std::string(curriculum ? "curriculum, " : "free practice, ") + e.name);
      const int rows = StoredRows();
      QString expected;
      {
        TForm_Vocaris main;
        walk.Open(main, curriculum);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
        walk.Work(100);
        walk.Away(50);
        walk.Work(94);
        int active = 194, all = 244;
        Dialogs().Clear();
        switch (e.end) {
          case Quit:
          case CloseBox:
          case AutoSave:
            if (e.end == AutoSave) walk.SetAutoSave();
            expected = walk.Expected(curriculum, active, all);
            Dialogs().QueueAnswer(mrYes);
            if (e.end == CloseBox) {
              CloseByWindowManager(*walk.Window());
              Settle();
              Settle();
            } else {
              walk.Quit();
            }
            Settle();
            break;
          case MainWindowQuit:
            // Free practice asks whether to keep the session, as the window's
            // own close does; a cycle keeps it without a word.
            expected = walk.Expected(curriculum, active, all);
            Dialogs().QueueAnswer(mrYes);
            main.close();  // what the main window's Quit item does first
            Settle();
            break;
          case FailureBoxOpen: {
            expected = walk.Expected(curriculum, active, all);
            auto full = std::make_unique<TDiskFull>(0);
            int boxes = 0;
            Dialogs().SetBoxHandler([&](TMessageBox& box) {
              if (!box.Button(DialogButton::Retry) || !box.Button(DialogButton::Cancel)) return;
              ++boxes;
              walk.Away(30);  // the box is the active window while the pupil reads it
              full.reset();
              Dialogs().QueueAnswer(mrRetry);
            });
            // Free practice asks first whether to save; a cycle saves unasked.
            if (!curriculum) Dialogs().QueueAnswer(mrYes);
            walk.Quit();
            Settle();
            Dialogs().SetBoxHandler(nullptr);
            EXPECT_EQ(boxes, 1) << Dialogs().ShownTexts().join(" | ").toStdString();
            break;
          }
          case CheckpointThenLogout:
            Checkpoint(manager);
            walk.Work(20);
            active += 20;
            all += 20;
            [[fallthrough]];
          case ManagerLogout:
          case Sigterm:
          case Sighup:
            expected = walk.Expected(curriculum, active, all);
            EndDesktopSessionAndRejoin(kDesktopEnds[e.end == Sigterm ? 1 : e.end == Sighup ? 2 : 0], main, manager);
            break;
        }
        EXPECT_EQ(walk.Window(), nullptr);
        main.close();
        Settle();
      }
      Settle();
      Dialogs().Clear();
      EXPECT_EQ(StoredRows(), rows + 1);
      EXPECT_FALSE(expected.isEmpty());
      EXPECT_EQ(LastStoredDuration(), expected);
      TakeSessionsKeptAtSessionEnd();
      if (walk.Between) walk.Between();
    }
  }
  LeaveDesktopSessionManager();
}

}  // namespace vocaris::testing
