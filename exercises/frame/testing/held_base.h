#pragma once
// For tests: a session stored while another program holds the base (the
// sqlite3 tool keeping BEGIN EXCLUSIVE on Base/Base.abs), longer than a
// store waits or for a few seconds only. The store waits once, the window
// drawn and saying so, and ends in one busy timeout with the row stored or
// the failure said and the session kept.

#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

#include "dbstructure/connection.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/failed_store.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "shell/session_report.h"
#include "shell/store_wait.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

// Another program holding the base's main database for writing until
// Release (or its end).
class TBaseHeldByAnotherProgram {
public:
  TBaseHeldByAnotherProgram() {
    tool_.setProgram(QStringLiteral("sqlite3"));
    tool_.setArguments({TestBaseFolder() + QStringLiteral("/Base/Base.abs")});
    tool_.start();
    EXPECT_TRUE(tool_.waitForStarted());
    Say("BEGIN EXCLUSIVE;\nSELECT 'held';\n", "held");
  }
  ~TBaseHeldByAnotherProgram() {
    Release();
    tool_.closeWriteChannel();
    if (!tool_.waitForFinished(10000)) tool_.kill();
    tool_.waitForFinished();
  }
  TBaseHeldByAnotherProgram(const TBaseHeldByAnotherProgram&) = delete;
  TBaseHeldByAnotherProgram& operator=(const TBaseHeldByAnotherProgram&) = delete;

  void Release() {
    if (!held_) return;
    Say("ROLLBACK;\nSELECT 'free';\n", "free");
    held_ = false;
  }
  bool Held() const { return held_; }

private:
  // Writes `commands` and waits for the tool's answer `done`.
  void Say(const char* commands, const QByteArray& done) {
    tool_.write(commands);
    QByteArray out;
    QElapsedTimer limit;
    limit.start();
    while (!out.contains(done) && limit.elapsed() < 60000 && tool_.state() == QProcess::Running)
      if (tool_.waitForReadyRead(1000)) out += tool_.readAllStandardOutput();
    ASSERT_TRUE(out.contains(done)) << out.toStdString() << tool_.readAllStandardError().toStdString();
    held_ = done == "held";
  }
  QProcess tool_;
  bool held_ = false;
};

// What the pupil saw while the store waited.
struct TStoreWaitSeen {
  std::optional<qint64> noteAtMs;  // the wait said, after this long (the program's clock)
  QString note;                    // what it said
  int paintedWhileWaiting = 0;     // paintings of the exercise window during the wait
  std::optional<qint64> boxAtMs;   // the failure box, this long after the pupil left
  QString box;
  qint64 realMs = 0;               // the whole end, on the wall clock
};

// Counts the paintings of a window while a store waits.
class TPaintsWhileWaiting : public QObject {
public:
  TPaintsWhileWaiting(QWidget* window, int& count) : window_(window), count_(count) {
    window_->installEventFilter(this);
  }
  ~TPaintsWhileWaiting() override {
    if (window_) window_->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && TStoreWait::Pumping()) ++count_;
    return false;
  }

private:
  QPointer<QWidget> window_;
  int& count_;
};

// The pupil scores a session with automatic saving, another program holds
// the base, and the pupil leaves the exercise; the holder lets go once the
// store has waited `releaseAfterMs` (never when negative).
inline TStoreWaitSeen LeaveWhileTheBaseIsHeld(const TSessionSteps& steps, TForm_Vocaris& main, int& shown,
                                             qint64 releaseAfterMs) {
  TStoreWaitSeen seen;
  steps.Score(main, shown);
  if (::testing::Test::HasFatalFailure()) return seen;
  steps.SetAutoSave(true);
  Dialogs().Clear();
  QWidget* window = steps.Window();
  TBaseHeldByAnotherProgram holder;
  TPaintsWhileWaiting paints(window, seen.paintedWhileWaiting);
  const qint64 start = ClockMicros();
  SetStoreWaitHookForTesting([&](qint64 waitedMs) {
    if (!seen.noteAtMs && !TStoreWait::NoteText().isEmpty()) {
      seen.noteAtMs = waitedMs;
      seen.note = TStoreWait::NoteText();
    }
    // Something of the window to draw again, as a pupil's pointer over it
    // or another window moved away asks.
    if (QWidget* w = steps.Window()) w->update();
    if (releaseAfterMs >= 0 && waitedMs >= releaseAfterMs) holder.Release();
  });
  Dialogs().SetBoxHandler([&](TMessageBox& box) {
    if (seen.boxAtMs || !box.Text()->text().contains(GetMessageText(451).trimmed())) return;
    seen.boxAtMs = (ClockMicros() - start) / 1000;
  });
  QElapsedTimer real;
  real.start();
  {
    const TClockMover time(steps.Clock);
    steps.Leave();
  }
  seen.realMs = real.elapsed();
  for (const QString& text : Dialogs().ShownTexts())
    if (seen.box.isEmpty() && text.contains(GetMessageText(451).trimmed())) seen.box = text;
  SetStoreWaitHookForTesting(nullptr);
  Dialogs().SetBoxHandler(nullptr);
  return seen;
}

// Held longer than any store waits (the tool would keep it 150 s and more):
// the wait is said within two seconds, the window is drawn meanwhile, and
// after one busy timeout in all the failure is said with its cause and the
// session kept, neither stored nor lost. Held 8 s: the session is stored,
// the wait said meanwhile.
inline void ExpectAStoreWaitsOnceForAHeldBase(const TSessionSteps& steps) {
  for (const qint64 releaseAfterMs : {qint64(-1), qint64(8000)}) {
    SCOPED_TRACE(releaseAfterMs < 0 ? "held longer than a store waits" : "held 8 s");
    const int rows = StoredRows();
    int shown = -1;
    TStoreWaitSeen seen;
    {
      TForm_Vocaris main;
      seen = LeaveWhileTheBaseIsHeld(steps, main, shown, releaseAfterMs);
      if (::testing::Test::HasFatalFailure()) return;
      main.close();
      Settle();
    }
    ASSERT_TRUE(seen.noteAtMs.has_value()) << "the wait was never said";
    EXPECT_LE(*seen.noteAtMs, 2000);
    EXPECT_TRUE(seen.note.contains(QString::fromUtf8("attente de la base")) &&
                seen.note.contains(QString::fromUtf8("Un autre programme")))
        << seen.note.toStdString();
    EXPECT_GT(seen.paintedWhileWaiting, 0) << "the window was not drawn during the wait";
    // The program's own waits run on its clock; SQLite's would run on the
    // wall clock, for a whole busy timeout each.
    EXPECT_LT(seen.realMs, kBusyTimeoutMs) << "a statement waited on its own";
    EXPECT_FALSE(steps.WindowOpen());
    if (releaseAfterMs < 0) {
      ASSERT_TRUE(seen.boxAtMs.has_value()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_LE(*seen.boxAtMs, 25000);
      EXPECT_GE(*seen.boxAtMs, kBusyTimeoutMs) << "the store gave up before its deadline";
      EXPECT_TRUE(seen.box.contains(StoreFaultText(TStoreFault::InUse))) << seen.box.toStdString();
      EXPECT_TRUE(KeptSaid()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_EQ(StoredRows(), rows);
      ASSERT_EQ(KeptUnsavedSessions().size(), 1);
      EXPECT_EQ(KeptUnsavedSessions()[0].Session.Mark, shown);
      if (steps.Between) steps.Between();
      // Once the base is free, the kept session goes in.
      EXPECT_TRUE(StoreKeptSessions());
      EXPECT_EQ(StoredRows(), rows + 1);
    } else {
      EXPECT_FALSE(seen.boxAtMs.has_value()) << seen.box.toStdString();
      EXPECT_FALSE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_EQ(StoredRows(), rows + 1);
      EXPECT_EQ(LastStoredMark(), shown);
      EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
      if (steps.Between) steps.Between();
    }
  }
}

}  // namespace vocaris::testing
