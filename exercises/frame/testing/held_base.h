#pragma once
// For tests: a session stored while another program holds the base (the
// sqlite3 tool keeping BEGIN EXCLUSIVE on Base/Base.abs), longer than a
// store waits or for a few seconds only. The store waits once, the window
// drawn and saying so, and ends in one busy timeout with the row stored or
// the failure said and the session kept.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "dbstructure/connection.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/failed_store.h"
#include "foundation/tests/language_guard.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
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

// The administration's reservation of the base, as a backup under way
// writes it, by a run that is alive (this one), for as long as this lives.
class TAdministrationBackingUp {
public:
  TAdministrationBackingUp() {
    const QString netDir = TestBaseFolder() + "/NetDir/";
    const QStringList holder = QStringList{CurrentComputerName(), "root",
                                           QDateTime::currentDateTime().toString(Qt::ISODate),
                                           CurrentComputerName() + "/" +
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

// What the pupil saw while the store waited.
struct TStoreWaitSeen {
  std::optional<qint64> noteAtMs;  // the wait said, after this long (the program's clock)
  QString note;                    // what it said
  int paintedWhileWaiting = 0;     // paintings of the exercise window during the wait
  std::optional<qint64> boxAtMs;   // the failure box, this long after the pupil left
  QString box;
  qint64 realMs = 0;               // the whole end, on the wall clock
  // A store asked for while the windows draw during the wait (a timer's, a
  // message's): refused at once as the base in use, never run inside it.
  std::optional<TStoreFault> nested;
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
    if (event->type() == QEvent::Paint && TStoreWait::Waiting()) ++count_;
    return false;
  }

private:
  QPointer<QWidget> window_;
  int& count_;
};

// The pupil scores a session with automatic saving, another program holds
// the base (with `backup`, the administration's backup), and the pupil
// leaves the exercise; the holder lets go once the store has waited
// `releaseAfterMs` (never when negative).
inline TStoreWaitSeen LeaveWhileTheBaseIsHeld(const TSessionSteps& steps, TForm_Vocaris& main, int& shown,
                                             qint64 releaseAfterMs, bool backup) {
  TStoreWaitSeen seen;
  steps.Score(main, shown);
  if (::testing::Test::HasFatalFailure()) return seen;
  std::unique_ptr<TAdministrationBackingUp> reservation;
  if (backup) reservation = std::make_unique<TAdministrationBackingUp>();
  steps.SetAutoSave(true);
  Dialogs().Clear();
  QWidget* window = steps.Window();
  TBaseHeldByAnotherProgram holder;
  TPaintsWhileWaiting paints(window, seen.paintedWhileWaiting);
  const qint64 start = ClockMicros();
  bool nestedAsked = false;
  SetStoreWaitHookForTesting([&](qint64 waitedMs) {
    // What a timer or a message asks while the windows draw.
    if (!nestedAsked) {
      nestedAsked = true;
      QTimer::singleShot(0, [&seen, &steps] {
        TStoredSession other;
        other.Pupil = steps.Pupil;
        other.Row = {{"Utilisateur", steps.Pupil}, {"Session", "Spanivo"}, {"Score", 1}};
        TStoreFault fault = TStoreFault::None;
        EXPECT_FALSE(StoreSession(other, nullptr, &fault));
        seen.nested = fault;
      });
    }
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
// the wait said meanwhile. Held by the administration's backup: the wait
// and the failure say so, in the pupil's language.
inline void ExpectAStoreWaitsOnceForAHeldBase(const TSessionSteps& steps) {
  const struct {
    const char* name;
    qint64 releaseAfterMs;  // never when negative
    bool backup;
    uint8_t language;
    const char* said;  // what the note says of the cause
  } cases[] = {
      {"held by another program longer than a store waits", -1, false, 0, "Un autre programme ou un autre ordinateur"},
      {"held 8 s", 8000, false, 0, "Un autre programme ou un autre ordinateur"},
      {"held by the administration's backup, in English", -1, true, 1, "The administration is backing up the base."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LanguageGuard language(c.language);
    const int rows = StoredRows();
    int shown = -1;
    TStoreWaitSeen seen;
    {
      TForm_Vocaris main;
      seen = LeaveWhileTheBaseIsHeld(steps, main, shown, c.releaseAfterMs, c.backup);
      if (::testing::Test::HasFatalFailure()) return;
      main.close();
      Settle();
    }
    ASSERT_TRUE(seen.noteAtMs.has_value()) << "the wait was never said";
    EXPECT_LE(*seen.noteAtMs, 2000);
    EXPECT_TRUE(seen.note.contains(c.language == 1 ? QString("waiting for the base") : QString("attente de la base")) &&
                seen.note.contains(QString::fromUtf8(c.said)))
        << seen.note.toStdString();
    EXPECT_GT(seen.paintedWhileWaiting, 0) << "the window was not drawn during the wait";
    EXPECT_EQ(seen.nested, TStoreFault::InUse);
    // The program's own waits run on its clock; SQLite's would run on the
    // wall clock, for a whole busy timeout each: on the test's clock the end
    // takes no whole busy timeout of the wall clock, on the real one never
    // two.
    EXPECT_LT(seen.realMs, steps.Clock ? kBusyTimeoutMs : 2 * kBusyTimeoutMs) << "a statement waited on its own";
    EXPECT_FALSE(steps.WindowOpen());
    if (c.releaseAfterMs < 0) {
      ASSERT_TRUE(seen.boxAtMs.has_value()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_LE(*seen.boxAtMs, 25000);
      EXPECT_GE(*seen.boxAtMs, kBusyTimeoutMs) << "the store gave up before its deadline";
      EXPECT_TRUE(seen.box.contains(StoreFaultText(TStoreFault::InUse))) << seen.box.toStdString();
      EXPECT_EQ(seen.box.contains(QString::fromUtf8(c.said)), c.backup) << seen.box.toStdString();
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
