#pragma once
// For tests: a session stored while another program holds the base (the
// sqlite3 tool keeping BEGIN EXCLUSIVE on Base/Base.abs), longer than a
// store waits or for a few seconds only. The session is kept at once and
// stored behind, by the program's own thread, while the program goes on.

#include <QLabel>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "controls/horloge.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/failed_store.h"
#include "foundation/tests/language_guard.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/system.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/testing/base_holder.h"
#include "shell/session_report.h"
#include "shell/store_wait.h"
#include "shell/testing/virtual_desktop.h"
#include "shell/unsaved_session.h"
#include "platform/local_channel.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::testing {

// The administration's reservation of the base, as a backup under way
// writes it, by a run that is alive (this one), for as long as this lives.
class TAdministrationBackingUp {
public:
  TAdministrationBackingUp() {
    const QString netDir = TestBaseFolder() + "/NetDir/";
    // The administration names the computer it runs on (whether this run
    // has read its own name yet or not).
    const QString computer = ComputerName();
    const QStringList holder = QStringList{computer, "root",
                                           QDateTime::currentDateTime().toString(Qt::ISODate),
                                           computer + "/" +
                                               QString::number(QCoreApplication::applicationPid()) + "/0"} +
                               RunIdentityLines();
    Write(netDir + "AdminVocaris.jlk", holder.join("\r\n").toUtf8() + "\r\n");
    Write(netDir + kActiveUsersFile, QByteArray(kAdministrationLine) + "\r\n");
  }
  ~TAdministrationBackingUp() {
    const QString netDir = TestBaseFolder() + "/NetDir/";
    QFile::remove(netDir + "AdminVocaris.jlk");
    Write(netDir + kActiveUsersFile, QByteArray());
  }
  TAdministrationBackingUp(const TAdministrationBackingUp&) = delete;
  TAdministrationBackingUp& operator=(const TAdministrationBackingUp&) = delete;

private:
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
  }
};

// What happens while a session waits behind for a held base.
enum class TWaitEvent {
  None,
  SoundTest,    // the sound test program's message (its start), which closes the exercise windows
  DeleteLater,  // the window whose session waits freed by code
  CloseByCode,  // the window whose session waits closed by code (the main window where it is gone)
  TimerBox,     // a box opened by a timer
  Sigterm,
  Logout,       // the session manager's save request, then its die
  Quit,         // the program's own end
};

inline bool EndsTheRun(TWaitEvent e) {
  return e == TWaitEvent::Sigterm || e == TWaitEvent::Logout || e == TWaitEvent::Quit;
}

// Fires `event` under `main`, as it would come while a session waits behind.
inline void FireWhileWaiting(TWaitEvent event, const TSessionSteps& steps, TForm_Vocaris& main) {
  switch (event) {
    case TWaitEvent::None: break;
    case TWaitEvent::SoundTest: {
      TLocalChannel soundSetup;
      ASSERT_TRUE(soundSetup.Open());
      soundSetup.Broadcast(RegisterWindowMessage(kRegisteredMidiOutTest), 1, 0);
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      break;
    }
    case TWaitEvent::DeleteLater:
      if (QWidget* w = steps.Window()) w->deleteLater();
      break;
    case TWaitEvent::CloseByCode:
      if (QWidget* w = steps.Window())
        w->close();
      else
        main.close();
      break;
    case TWaitEvent::TimerBox:
      QTimer::singleShot(0, [] { ShowMessage(QStringLiteral("A timer's box")); });
      break;
    case TWaitEvent::Sigterm: EndDesktopSession(kDesktopEnds[1], main); break;
    case TWaitEvent::Logout: EndDesktopSession(kDesktopEnds[0], main); break;
    case TWaitEvent::Quit:
      main.close();
      EndBackgroundStores();
      break;
  }
}

// The boxes that said this session was not saved.
inline int FailureBoxes() {
  int n = 0;
  for (const QString& text : Dialogs().ShownTexts())
    if (text.contains(GetMessageText(451).trimmed())) ++n;
  return n;
}

// A machine busy with other work while it lives: a loop that never sleeps
// on every core, as other builds and tests beside the program make it.
class TBusyMachine {
public:
  TBusyMachine() {
    for (unsigned i = 0, n = std::max(1u, std::thread::hardware_concurrency()); i < n; ++i)
      loops_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~TBusyMachine() {
    stop_ = true;
    for (std::thread& t : loops_) t.join();
  }
  TBusyMachine(const TBusyMachine&) = delete;
  TBusyMachine& operator=(const TBusyMachine&) = delete;

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// The looks one statement of the interface thread takes at a base another
// program holds before it gives up (the interface thread's bound): the unit
// in which tests count an action's waits for a held base, which a busy
// machine makes longer but never more numerous.
inline int LooksOfOneHeldWait() { return BaseHeldLooksWithin(kInterfaceBaseWaitMs); }

// The looks of the interface thread at a held base while `action` runs,
// past the single look each of its statements after the first takes once
// the action has found the base held.
inline int HeldBaseLooksOf(const std::function<void()>& action) {
  const TBaseHeldLooks before = BaseHeldLooksForTesting();
  action();
  const TBaseHeldLooks after = BaseHeldLooksForTesting();
  const int statements = after.statements - before.statements;
  return after.looks - before.looks - std::max(statements - 1, 0);
}

// Runs the program's loop until the note of a session waiting behind
// stands over the program's window (a limit only against a hang).
inline bool WaitForTheStoreWaitNote() {
  QElapsedTimer limit;
  limit.start();
  while (StoreWaitNoteText().isEmpty() && limit.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return !StoreWaitNoteText().isEmpty();
}

// The pupil scores a session with automatic saving and leaves the exercise
// while another program holds the base (with `backup`, the administration's
// backup): the exercise ends at once, nothing of the program waits, the
// session is kept before anything waits for the base, and a note over the
// main window says it waits. Meanwhile `event` comes; the holder lets go
// midway, or never. Then, whatever came: no crash, one row with the mark
// shown once the base is free (at the latest by the next start and login),
// nothing left kept, a failure told once at most and only while its pupil
// is there.
inline void ExpectAHeldBaseNeverHoldsTheProgram(const TSessionSteps& steps) {
  const struct {
    const char* name;
    TWaitEvent event;
    bool releaseMidway;
    bool backup;
    uint8_t language;
  } cases[] = {
      {"let go midway", TWaitEvent::None, true, false, 0},
      {"held past the wait, by the administration's backup, in English", TWaitEvent::None, false, true, 1},
      {"the sound test starts, let go midway", TWaitEvent::SoundTest, true, false, 0},
      {"the sound test starts, held past the wait", TWaitEvent::SoundTest, false, false, 0},
      {"the window freed by code", TWaitEvent::DeleteLater, true, false, 1},
      {"the window closed by code, held past the wait", TWaitEvent::CloseByCode, false, false, 0},
      {"a timer's box", TWaitEvent::TimerBox, true, false, 0},
      {"SIGTERM, let go midway", TWaitEvent::Sigterm, true, false, 0},
      {"SIGTERM, held past the wait", TWaitEvent::Sigterm, false, false, 1},
      {"the logout, let go midway", TWaitEvent::Logout, true, false, 0},
      {"the logout, held past the wait", TWaitEvent::Logout, false, false, 0},
      {"the program quits", TWaitEvent::Quit, false, false, 0},
  };
  // The program's own thread waits a few seconds here, not a busy timeout.
  constexpr int kWaitMs = 4000;
  const int oneWait = LooksOfOneHeldWait();
  SetBackgroundStoreWaitForTesting(kWaitMs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LanguageGuard language(c.language);
    const int rows = StoredRows();
    int shown = -1;
    QString note;
    {
      TForm_Vocaris main;
      steps.Score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      std::unique_ptr<TAdministrationBackingUp> reservation;
      if (c.backup) reservation = std::make_unique<TAdministrationBackingUp>();
      steps.SetAutoSave(true);
      Dialogs().Clear();
      auto holder = std::make_unique<TBaseHeldByAnotherProgram>();
      // The window stays for what is done to it by code: the pupil goes back
      // to its start screen, which ends the session as leaving does.
      const bool stays = (c.event == TWaitEvent::DeleteLater || c.event == TWaitEvent::CloseByCode) && steps.Return;
      const int looks = HeldBaseLooksOf([&] {
        const TClockMover time(steps.Clock);
        (stays ? steps.Return : steps.Leave)();
      });
      // Nothing of the program waited for the base: the session's store
      // tried it a moment, the close's settings a look more at most.
      EXPECT_LE(looks, 2 * oneWait);
      EXPECT_EQ(steps.WindowOpen(), stays);
      ASSERT_EQ(KeptUnsavedSessions().size(), 1) << "kept before the wait";
      EXPECT_EQ(KeptUnsavedSessions()[0].Session.Mark, shown);
      EXPECT_TRUE(BackgroundStoresPending());
      bool fired = false;
      SetStoreWaitHookForTesting([&](qint64 waitedMs) {
        if (note.isEmpty()) note = StoreWaitNoteText();
        if (waitedMs >= 1200 && !fired) {
          fired = true;
          FireWhileWaiting(c.event, steps, main);
        }
        if (c.releaseMidway && waitedMs >= 2000 && holder) holder->Release();
      });
      EXPECT_TRUE(SettleBackgroundStoresForTesting(kWaitMs + 30000));
      SetStoreWaitHookForTesting(nullptr);
      EXPECT_TRUE(fired || c.event == TWaitEvent::None);
      Settle();
      // Told once at most, and only while its pupil is there to read it.
      const int failures = FailureBoxes();
      if (c.releaseMidway || EndsTheRun(c.event))
        EXPECT_EQ(failures, 0) << Dialogs().ShownTexts().join(" | ").toStdString();
      else
        EXPECT_LE(failures, 1) << Dialogs().ShownTexts().join(" | ").toStdString();
      if (failures == 1) {
        for (const QString& text : Dialogs().ShownTexts())
          if (text.contains(GetMessageText(451).trimmed())) {
            EXPECT_TRUE(text.contains(StoreFaultText(TStoreFault::InUse, true))) << text.toStdString();
            EXPECT_FALSE(text.contains(StoreFaultText(TStoreFault::InUse))) << "no advice to try again";
            EXPECT_TRUE(text.contains(KeptSessionNote())) << text.toStdString();
            if (c.backup) EXPECT_TRUE(text.contains("The administration is backing up the base.")) << text.toStdString();
          }
      }
      if (c.releaseMidway && !EndsTheRun(c.event)) {
        EXPECT_EQ(StoredRows(), rows + 1);
        EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
      }
      holder.reset();
      if (steps.WindowOpen()) steps.Leave();
      main.close();
      Settle();
    }
    EXPECT_TRUE(note.contains(c.language == 1 ? QString("waiting for the base") : QString("attente de la base")))
        << note.toStdString();
    if (c.backup) EXPECT_TRUE(note.contains("The administration is backing up the base.")) << note.toStdString();
    // The next start and the pupil's login: one row with the mark shown.
    TellSessionsOfLastRun();
    Dialogs().Clear();
    StoreKeptSessionsAtLogin(steps.Pupil);
    EXPECT_EQ(StoredRows(), rows + 1);
    EXPECT_EQ(LastStoredMark(), shown);
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    TakeSessionsKeptAtSessionEnd();
    if (steps.Between) steps.Between();
  }
  SetBackgroundStoreWaitForTesting(0);
}

// A session that leaves its window while the window goes on (the report's
// Save, a logout called off) is, for the window, a session stored, whether
// the base stores it, holds it (kept, and stored behind) or refuses it (kept
// after the refusal): what the pupil does next is a new session, with its
// own start and counters. More answers, the base free again, the pupil
// leaves and saves: two rows of two starts, each with its own questions and
// mark as the window counted them (none of the first counted again in the
// second); nothing stays kept, and no refusal is told, then or at the next
// start and login. The base held, the machine is busy with other work
// throughout, and the answers come as the note that the session waits comes
// up over the window, or once it stands there: the pupil is still at the
// window, and every answer counts.
inline void ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  enum TMidway { ReportSave, LogoutCalledOff };
  enum TBase { Free, Held, ReadOnly };
  const struct {
    const char* name;
    TMidway midway;
    TBase base;
    bool noteFirst;  // the pupil answers once the note stands over the window
  } cases[] = {
      {"the report's Save, the base held", ReportSave, Held, false},
      {"the report's Save, the base held, the note up before the answers", ReportSave, Held, true},
      {"a logout called off, the base held", LogoutCalledOff, Held, false},
      {"a logout called off, the session stored", LogoutCalledOff, Free, false},
      {"a logout called off, the base read-only: kept after the refusal", LogoutCalledOff, ReadOnly, false},
  };
  // The base is held while the pupil answers more, however long that takes
  // here: the program's own thread waits for it meanwhile.
  struct TLongWait {
    TLongWait() { SetBackgroundStoreWaitForTesting(120000); }
    ~TLongWait() { SetBackgroundStoreWaitForTesting(0); }
  } const longWait;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = StoredRows();
    const auto stored = [rows](const char* column, int row) {
      return Count(QStringLiteral("SELECT %1 FROM VocarData ORDER BY rowid LIMIT 1 OFFSET %2").arg(column).arg(rows + row));
    };
    std::optional<TBusyMachine> busy;
    if (c.base == Held) busy.emplace();
    {
      TForm_Vocaris main;
      int firstMark = -1;
      steps.Score(main, firstMark);
      if (::testing::Test::HasFatalFailure()) return;
      const int firstQuestions = steps.Questions();
      // The session's clock as it stands: the new session's starts again.
      // The first session took 42 s on the window's clock.
      THorloge* clock = nullptr;  // told apart by its type: it declares none to the toolkit
      if (steps.ClockTimesSession && steps.Window && steps.Window())
        for (QObject* o : steps.Window()->findChildren<QObject*>())
          if (!clock) clock = dynamic_cast<THorloge*>(o);
      if (clock && !clock->Countdown) clock->SecondsBox()->SetText(QStringLiteral("42"));
      const TDateTime firstClock = clock ? clock->GetTime() : 0;
      Dialogs().Clear();
      auto holder = c.base == Held ? std::make_unique<TBaseHeldByAnotherProgram>() : nullptr;
      {
        const auto readOnly = c.base == ReadOnly ? std::make_unique<TReadOnlyBase>(steps.Clock) : nullptr;
        const TClockMover time(c.base == ReadOnly ? nullptr : steps.Clock);
        if (c.midway == ReportSave) {
          steps.SaveFromReport();
        } else {
          TXsmpManager manager(QStringList{"--no-first-save"});
          ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
          manager.Send("logout-cancelled");
          EXPECT_FALSE(manager.WaitFor("done ").isEmpty());
          EXPECT_EQ(manager.WaitFor("cancelled"), "cancelled");
          LeaveDesktopSessionManager();
        }
      }
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(steps.WindowOpen());
      // Kept behind, it is not said saved before it is: the note over the
      // window says so once the base takes it.
      if (c.base == Held)
        for (const QString& text : Dialogs().ShownTexts())
          EXPECT_FALSE(text.contains(QString::fromUtf8("séance est enregistrée")) || text.contains("has been saved"))
              << text.toStdString();
      // The base held is not read meanwhile.
      if (c.base != Held) EXPECT_EQ(StoredRows(), rows + (c.base == Free ? 1 : 0));
      EXPECT_EQ(KeptUnsavedSessions().size(), c.base == Free ? 0 : 1);
      EXPECT_LT(steps.Questions(), firstQuestions) << "the new session counts none of the first's questions";
      if (clock && firstClock > 0) EXPECT_LT(clock->GetTime(), firstClock) << "the new session's clock goes on from the first's";
      if (c.noteFirst) {
        // The pupil is back at the window as the report goes (the window
        // manager's doing), and the note comes up over it.
        steps.Window()->activateWindow();
        ASSERT_TRUE(WaitForTheStoreWaitNote());
        EXPECT_TRUE(steps.Window()->isActiveWindow()) << "the note took the pupil away from the window";
        const QLabel* note = steps.Window()->findChild<QLabel*>(QStringLiteral("StoreWaitNote"));
        ASSERT_NE(note, nullptr) << "the note stands on its own, not over the window";
        EXPECT_GE(note->geometry().top(), steps.Window()->height() / 2)
            << "the note hides the middle of the exercise, where it is answered";
      }
      int mark = -1;
      steps.AnswerMore(mark);
      if (::testing::Test::HasFatalFailure()) return;
      const int questions = steps.Questions();
      if (holder) holder->Release();
      EXPECT_TRUE(SettleBackgroundStoresForTesting());
      Dialogs().QueueAnswer(mrYes);
      steps.Leave();
      EXPECT_FALSE(steps.WindowOpen());
      EXPECT_FALSE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
      EXPECT_EQ(StoredRows(), rows + 2);
      EXPECT_EQ(stored("Questions", 0), firstQuestions);
      EXPECT_EQ(stored("Score", 0), firstMark);
      EXPECT_EQ(stored("Questions", 1), questions);
      EXPECT_EQ(stored("Score", 1), mark);
      EXPECT_EQ(Count(QStringLiteral("SELECT count(DISTINCT DateS || ' ' || TimeS) FROM "
                                     "(SELECT DateS, TimeS FROM VocarData ORDER BY rowid DESC LIMIT 2)")),
                2);
      holder.reset();
      main.close();
      Settle();
    }
    // The next start and the pupil's login find nothing to store or refuse.
    Dialogs().Clear();
    TellSessionsOfLastRun();
    StoreKeptSessionsAtLogin(steps.Pupil);
    EXPECT_FALSE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(StoredRows(), rows + 2);
    TakeSessionsKeptAtSessionEnd();
    if (steps.Between) steps.Between();
  }
}

// The lines of the boxes shown that name `pupil`'s session with `mark`.
inline int ToldOfMark(const QStringList& texts, int mark) {
  int n = 0;
  for (const QString& text : texts)
    for (const QString& line : text.split(QLatin1Char('\r')))
      if (line.contains(QStringLiteral("%1 sur 20").arg(mark)) || line.contains(QStringLiteral("%1 out of 20").arg(mark)))
        ++n;
  return n;
}

// The logout's save request comes while a scored session is open and
// another program holds the base: the program answers within moments, the
// session kept. The logout is then called off (the pupil goes on; the
// session is stored behind once the base is free) or goes on to its die (the
// program ends; the next start stores it and the pupil's login tells it,
// once).
inline void ExpectALogoutOverAHeldBaseIsAnsweredAtOnce(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  // The answer waits the end's bound at most, counted in the interface
  // thread's own waits.
  const int oneWait = LooksOfOneHeldWait();
  constexpr int kEndWaits = TStoreWait::kEndOfRunMs / TStoreWait::kTryNowMs + 1;
  for (const bool die : {false, true}) {
    SCOPED_TRACE(die ? "the logout goes on to its die" : "the logout is called off");
    const int rows = StoredRows();
    int shown = -1;
    {
      TXsmpManager manager(QStringList{"--no-first-save"});
      TForm_Vocaris main;
      steps.Score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
      const QByteArray id = DesktopSessionClientId();
      Dialogs().Clear();
      auto holder = std::make_unique<TBaseHeldByAnotherProgram>();
      bool ended = false;
      SetEndRunAfterSignal([&main, &ended] {
        ended = true;
        main.close();
      });
      const int looks = HeldBaseLooksOf([&] {
        manager.Send(die ? "logout" : "logout-cancelled");
        EXPECT_EQ(manager.WaitFor("done "), "done " + id + " 1");
      });
      // The die may follow within the wait for the answer: the run's end
      // waits the end's bound too.
      EXPECT_LE(looks, (die ? 2 : 1) * kEndWaits * oneWait) << "the save request waited for the base";
      ASSERT_EQ(KeptUnsavedSessions().size(), 1);
      EXPECT_EQ(KeptUnsavedSessions()[0].Session.Mark, shown);
      if (die) {
        EXPECT_EQ(manager.WaitFor("ended"), "ended");
        for (int i = 0; i < 200 && !ended; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(BackgroundStoresPending()) << "nothing waits for the base at the end";
        holder->Release();
      } else {
        EXPECT_EQ(manager.WaitFor("cancelled"), "cancelled");
        holder->Release();
        EXPECT_TRUE(SettleBackgroundStoresForTesting());
        EXPECT_EQ(StoredRows(), rows + 1);
        EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
        LeaveDesktopSessionManager();
      }
      EXPECT_EQ(FailureBoxes(), 0) << Dialogs().ShownTexts().join(" | ").toStdString();
      SetEndRunAfterSignal(nullptr);
      holder.reset();
      if (steps.WindowOpen()) steps.Leave();
      main.close();
      Settle();
    }
    // The next start, then the pupil's login: one row, told once at most.
    TellSessionsOfLastRun();
    Dialogs().Clear();
    StoreKeptSessionsAtLogin(steps.Pupil);
    EXPECT_EQ(StoredRows(), rows + 1);
    EXPECT_EQ(LastStoredMark(), shown);
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(ToldOfMark(Dialogs().ShownTexts(), shown), die ? 1 : 0) << Dialogs().ShownTexts().join(" | ").toStdString();
    if (steps.Between) steps.Between();
  }
}

// The next start of a program killed while its session waited, in a
// program of its own over what the killed one left (VOCARIS_TEST_ROOT): the
// start stores what stayed kept, then the pupil logs in. It prints the rows,
// the last one's mark, how often the login named that mark, and its duration.
inline void RunTheNextStartOfAKilledProgram() {
  if (!qEnvironmentVariableIsSet("VOCARIS_HELD_KILL_PUPIL")) GTEST_SKIP() << "run by the killed program's test";
  // The next start on the same computer, which takes back the lock files its
  // killed run left (another computer waits for them).
  qputenv("VOCARIS_COMPUTER_NAME", "PC1");
  ReadComputerName();
  TellSessionsOfLastRun();
  Dialogs().Clear();
  StoreKeptSessionsAtLogin(qEnvironmentVariable("VOCARIS_HELD_KILL_PUPIL"));
  // Killed while it claimed a lock file, the program left the claim, which
  // holds that lock until it is stale (10 s): the session stays kept, and a
  // login after that stores it.
  if (!KeptUnsavedSessions().isEmpty()) {
    QThread::msleep(11000);
    StoreKeptSessionsAtLogin(qEnvironmentVariable("VOCARIS_HELD_KILL_PUPIL"));
  }
  const QVariantList row = Row(QStringLiteral("SELECT Score, Duree FROM VocarData ORDER BY rowid DESC LIMIT 1"));
  std::printf("\nnext %d %d %d [%s]\n", StoredRows(), row.isEmpty() ? -1 : row[0].toInt(),
              ToldOfMark(Dialogs().ShownTexts(), row.isEmpty() ? -1 : row[0].toInt()),
              row.isEmpty() ? "-" : qPrintable(row[1].toString()));
  std::fflush(stdout);
}

// The program killed (SIGKILL) at several moments while its session waits
// for a held base, in a program of its own: kept before anything waited, the
// session is stored by the next start, once, with the mark and duration the
// pupil left with, and the login tells it at most once. The test runs itself
// as that program (call it first thing in the test), and its next start as
// the test HeldBaseNextStart.DISABLED_Run of the same test program
// (RunTheNextStartOfAKilledProgram).
inline void ExpectAKilledProgramLosesNoSessionWaitingForTheBase(const TSessionSteps& steps) {
  const QByteArray role = qgetenv("VOCARIS_HELD_KILL_CHILD");
  if (role == "run") {
    TForm_Vocaris main;
    int shown = -1;
    steps.Score(main, shown);
    if (::testing::Test::HasFatalFailure()) return;
    steps.SetAutoSave(true);
    std::printf("\nscored %d\n", shown);
    std::fflush(stdout);
    if (!RunUntilALineOnStdin()) return;
    steps.Leave();
    const QList<TKeptSession> kept = KeptUnsavedSessions();
    std::printf("\nleft %lld [%s]\n", static_cast<long long>(kept.size()),
                kept.isEmpty() ? "-" : qPrintable(kept[0].Session.Row.value(QStringLiteral("Duree")).toString()));
    std::fflush(stdout);
    QCoreApplication::exec();  // until killed
    return;
  }
  enum TMoment { AtOnce, MidWait, JustLetGo, DisplayGone };
  const std::pair<TMoment, const char*> moments[] = {
      {AtOnce, "killed as soon as the pupil left"},
      {MidWait, "killed two seconds into the wait"},
      {JustLetGo, "killed as the base is let go"},
      {DisplayGone, "its display gone two seconds into the wait"}};
  int walk = 0;
  for (const auto& [moment, name] : moments) {
    SCOPED_TRACE(name);
    const QString root = TestRoot() + QStringLiteral("/killed%1").arg(walk++);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QStringList filter{QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VOCARIS_TEST_ROOT"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VOCARIS_HELD_KILL_CHILD"), QStringLiteral("run"));
    QByteArray scored;
    QList<QByteArray> left;
    // The display the program runs on, where it is the display that goes.
    std::unique_ptr<VirtualDesktop> desktop;
    if (moment == DisplayGone) {
      desktop = std::make_unique<VirtualDesktop>();
      if (const QString why = desktop->StartWithOpenbox(); !why.isEmpty()) {
        std::printf("not tried, %s: %s\n", name, qPrintable(why));
        continue;
      }
      env.insert(QStringLiteral("DISPLAY"), desktop->Display());
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    {
      TSpawnedProcess child;
      ASSERT_TRUE(child.Start(QCoreApplication::applicationFilePath(), filter, env.toStringList()));
      scored = ReadLineStarting(child, "scored ");
      ASSERT_FALSE(scored.isEmpty()) << child.ReadAvailable().toStdString();
      TBaseHeldByAnotherProgram holder(root + QStringLiteral("/base"));
      child.Write("leave\n");
      const QByteArray leftLine = ReadLineStarting(child, "left ");
      const qsizetype space = leftLine.indexOf(' ');
      ASSERT_GT(space, 0) << child.ReadAvailable().toStdString();
      left = {leftLine.left(space), leftLine.mid(space + 1)};
      EXPECT_EQ(left[0], "1") << "kept before the wait";
      if (moment == MidWait || moment == DisplayGone) QThread::msleep(2000);
      if (moment == JustLetGo) {
        QThread::msleep(1000);
        holder.Release();
        QThread::msleep(30);
      }
      if (moment == DisplayGone) {
        desktop.reset();
        // The program ends with its display, by itself.
        EXPECT_TRUE(child.WaitForExit(20000));
        if (child.Running()) child.Kill();
      } else {
        child.Kill();
      }
      EXPECT_TRUE(child.WaitForExit(10000));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VOCARIS_HELD_KILL_CHILD"));
    env.insert(QStringLiteral("VOCARIS_HELD_KILL_PUPIL"), steps.Pupil);
    TSpawnedProcess next;
    ASSERT_TRUE(next.Start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=HeldBaseNextStart.*"),
                            QStringLiteral("--gtest_also_run_disabled_tests")},
                           env.toStringList()));
    const QByteArray nextLine = ReadLineStarting(next, "next ");
    const qsizetype bracket = nextLine.indexOf(" [");
    ASSERT_GT(bracket, 0) << next.ReadAvailable().toStdString();
    QList<QByteArray> after = nextLine.left(bracket).split(' ');
    after.append(nextLine.mid(bracket + 1));
    ASSERT_EQ(after.size(), 4) << nextLine.toStdString();
    EXPECT_TRUE(next.WaitForExit(60000));
    EXPECT_EQ(after[0], "1") << "one row";
    EXPECT_EQ(after[1], scored) << "the mark the pupil left with";
    EXPECT_EQ(after[3], left[1]) << "the duration the pupil left with";
    EXPECT_LE(after[2].toInt(), 1) << "told once at most";
    if (moment != JustLetGo) EXPECT_EQ(after[2], "1") << "told at the login";
  }
}

}  // namespace vocaris::testing
