#pragma once
// For tests: a store of a pupil's session that fails at the session's end,
// each way the base can refuse it and each way the session can end. The
// session is then neither stored nor lost: the pupil is told, it is kept,
// and the next start offers it; stored from there, its row holds the
// pupil's figures as the window counted them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "platform/dialogs.h"
#include "platform/testing/test_env.h"
#include "shell/main_window.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

// The program's time moves on whenever the program waits on `clock` (the
// test's virtual clock, when there is one), as the real one would: a wait
// for a lock then ends.
class TClockMover {
public:
  explicit TClockMover(TVirtualClock* clock) : clock_(clock) {
    if (!clock_) return;
    const int idle = clock_->Sleepers();
    mover_ = std::thread([this, idle] {
      while (!stop_) {
        if (clock_->Sleepers() > idle)
          clock_->AdvanceMs(50);
        else
          std::this_thread::yield();
      }
    });
  }
  ~TClockMover() {
    stop_ = true;
    if (mover_.joinable()) mover_.join();
  }
  TClockMover(const TClockMover&) = delete;
  TClockMover& operator=(const TClockMover&) = delete;

private:
  TVirtualClock* clock_;
  std::atomic<bool> stop_{false};
  std::thread mover_;
};

// The base's folders and files made read-only, as a share mounted read-only
// or a base whose rights were taken back leaves them. Root writes through
// modes: this thread (where the stores run) gives up that right meanwhile.
class TReadOnlyBase {
public:
  explicit TReadOnlyBase(TVirtualClock* clock) : time_(clock) {
    const QString base = TestBaseFolder();
    for (const QString& folder : {QStringLiteral("/Base"), QStringLiteral("/ShemaBase"), QStringLiteral("/NetDir")}) {
      QDirIterator files(base + folder, QDir::Files | QDir::Hidden);
      while (files.hasNext()) Take(files.next(), 0444);
      Take(base + folder, 0555);
    }
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, caps_) != 0) return;
    saved_ = caps_[0].effective;
    caps_[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header, caps_) == 0;
  }
  ~TReadOnlyBase() {
    if (dropped_) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      caps_[0].effective = saved_;
      ::syscall(SYS_capset, &header, caps_);
    }
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it)
      ::chmod(QFile::encodeName(it->first).constData(), it->second);
  }
  TReadOnlyBase(const TReadOnlyBase&) = delete;
  TReadOnlyBase& operator=(const TReadOnlyBase&) = delete;

private:
  void Take(const QString& path, mode_t mode) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
    modes_.emplace_back(path, st.st_mode & 07777);
    ::chmod(QFile::encodeName(path).constData(), mode);
  }
  std::vector<std::pair<QString, mode_t>> modes_;
  __user_cap_data_struct caps_[2]{};
  uint32_t saved_ = 0;
  bool dropped_ = false;
  TClockMover time_;
};

// The results lock held by another computer past the wait for it: the pupil
// (or, unattended, the program) gives up waiting.
class TResultsLockHeld {
public:
  explicit TResultsLockHeld(TVirtualClock* clock) : path_(TestBaseFolder() + "/NetDir/Vcdata1db.jlk"), time_(clock) {
    QFile held(path_);
    EXPECT_TRUE(held.open(QIODevice::WriteOnly | QIODevice::Truncate));
    held.write("ljqzn31\r\nPC2");
    // The question whether to wait longer is answered No.
    Dialogs().SetBoxHandler([](TMessageBox& box) {
      if (box.Button(DialogButton::Retry)) Dialogs().QueueAnswer(mrCancel);
    });
  }
  ~TResultsLockHeld() {
    Dialogs().SetBoxHandler(nullptr);
    QFile::remove(path_);
  }
  TResultsLockHeld(const TResultsLockHeld&) = delete;
  TResultsLockHeld& operator=(const TResultsLockHeld&) = delete;

private:
  QString path_;
  TClockMover time_;
};

// The last row stored, in the columns that carry a pupil's figures.
inline QVariantList LastStoredFigures() {
  return Row(QStringLiteral("SELECT Utilisateur, Session, Score, Questions, Duree FROM VocarData ORDER BY rowid DESC "
                            "LIMIT 1"));
}

// The next start offers the one kept session (`pupil`'s, marked `mark`,
// with what was said of its failure) and stores it at the pupil's Yes: the
// row is the one kept, and the pupil's profile shows its mark. `rows`: the
// rows stored before.
inline void ExpectTheNextStartOffersAndStoresIt(const QString& pupil, int mark, int rows) {
  const QList<TKeptSession> kept = KeptUnsavedSessions();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].Session.Pupil, pupil);
  EXPECT_EQ(kept[0].Session.Mark, mark);
  EXPECT_EQ(kept[0].Session.Row.value("Score").toInt(), mark);
  EXPECT_TRUE(kept[0].Why.contains(GetMessageText(451).trimmed())) << kept[0].Why.toStdString();
  TForm_Vocaris next;
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  TellSessionsOfLastRun();
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << Dialogs().ShownTexts().join(" | ").toStdString();
  const QString offer = Dialogs().ShownTexts()[0];
  EXPECT_TRUE(offer.contains(pupil) && offer.contains(QString::number(mark) + QStringLiteral(" sur 20")) &&
              offer.contains(QStringLiteral("n'a pas pu être enregistrée")) &&
              offer.contains(GetMessageText(451).trimmed()))
      << offer.toStdString();
  EXPECT_EQ(StoredRows(), rows + 1);
  const QVariantList stored = LastStoredFigures();
  ASSERT_EQ(stored.size(), 5);
  for (const auto& [i, field] : {std::pair{0, "Utilisateur"}, {1, "Session"}, {2, "Score"}, {3, "Questions"}, {4, "Duree"}})
    EXPECT_EQ(stored[i].toString(), kept[0].Session.Row.value(field).toString()) << field;
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = '%1'").arg(pupil)), mark);
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  Dialogs().Clear();
  TellSessionsOfLastRun();
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << "offered once";
  next.close();
  Settle();
}

// A real end whose write the base refuses: nothing waits for a click, no row
// is there, and the next start offers the pupil's session, saying it was not
// saved and why, and stores it once.
inline void ExpectARefusedWriteAtTheEndIsOfferedAtTheNextStart(const TSessionSteps& steps) {
  TForm_Vocaris main;
  int shown = -1;
  steps.Score(main, shown);
  if (::testing::Test::HasFatalFailure()) return;
  const int rows = StoredRows();
  // The base refuses the row by a trigger of the test's own, which the
  // programs would otherwise refuse to open the base for.
  const TForeignTriggersAllowedForTesting refusingTrigger;
  auto refuse = [](bool on) {
    TDataModuleUse module;
    QSqlQuery q(module->Base());
    return q.exec(on ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON VocarData BEGIN SELECT RAISE(ABORT, "
                                      "'full'); END")
                     : QStringLiteral("DROP TRIGGER refuse"));
  };
  ASSERT_TRUE(refuse(true));
  Dialogs().Clear();
  EXPECT_TRUE(EndDesktopSession(kDesktopEnds[1], main));
  EXPECT_FALSE(steps.WindowOpen());
  ASSERT_TRUE(refuse(false));
  EXPECT_EQ(StoredRows(), rows);
  EXPECT_TRUE(TakeSessionsKeptAtSessionEnd().isEmpty()) << "not told as stored";
  main.close();
  Settle();
  if (steps.Between) steps.Between();
  ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartOffersAndStoresIt(steps.Pupil, shown, rows));
}

// Every way the store fails, at every way the session ends: the session
// scored by `steps` is not stored, the pupil is told, and the next start
// offers it and stores it with those figures.
inline void ExpectAFailedStoreIsKeptForTheNextStart(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  enum TFailure { ReadOnly, LockHeld };
  enum TEnd { OwnWayAutoSave, CloseBoxYes, Sigterm };
  const std::pair<TFailure, const char*> failures[] = {{ReadOnly, "the base read-only"},
                                                       {LockHeld, "the results lock held past its wait"}};
  const std::pair<TEnd, const char*> ends[] = {
      {OwnWayAutoSave, "its own way home, results saved automatically"},
      {CloseBoxYes, "the close box, the pupil saying Yes"},
      {Sigterm, "SIGTERM"}};
  for (const auto& [failure, failureName] : failures) {
    for (const auto& [end, endName] : ends) {
      SCOPED_TRACE(std::string(failureName) + ", " + endName);
      const int rows = StoredRows();
      int shown = -1;
      int questions = -1;
      {
        TForm_Vocaris main;
        steps.Score(main, shown);
        if (::testing::Test::HasFatalFailure()) return;
        questions = steps.Questions();
        if (end == OwnWayAutoSave) steps.SetAutoSave(true);
        Dialogs().Clear();
        {
          std::unique_ptr<TReadOnlyBase> readOnly;
          std::unique_ptr<TResultsLockHeld> lockHeld;
          if (failure == ReadOnly)
            readOnly = std::make_unique<TReadOnlyBase>(steps.Clock);
          else
            lockHeld = std::make_unique<TResultsLockHeld>(steps.Clock);
          switch (end) {
            case OwnWayAutoSave: (steps.Return ? steps.Return : steps.Leave)(); break;
            case CloseBoxYes:
              CloseByWindowManager(*steps.Window());
              Settle();
              Settle();
              break;
            case Sigterm: EndDesktopSession(kDesktopEnds[1], main); break;
          }
        }
        EXPECT_EQ(StoredRows(), rows);
        // Told at once, but at the desktop's end, where nobody is there to
        // read it: the refusal then waits with the session.
        if (end != Sigterm) {
          EXPECT_TRUE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
          bool toldKept = false;
          for (const QString& text : Dialogs().ShownTexts()) toldKept = toldKept || text.contains(KeptSessionNote());
          EXPECT_TRUE(toldKept) << Dialogs().ShownTexts().join(" | ").toStdString();
        }
        // Nothing of it is left to ask about or store in the window.
        if (steps.WindowOpen()) {
          Dialogs().Clear();
          steps.Leave();
          for (const QString& text : Dialogs().ShownTexts()) EXPECT_FALSE(text.contains(steps.Pupil)) << text.toStdString();
        }
        EXPECT_FALSE(steps.WindowOpen());
        EXPECT_EQ(StoredRows(), rows);
        main.close();
        Settle();
      }
      if (steps.Between) steps.Between();
      ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartOffersAndStoresIt(steps.Pupil, shown, rows));
      // The figures the window counted are the row's.
      const QVariantList stored = LastStoredFigures();
      ASSERT_EQ(stored.size(), 5);
      EXPECT_EQ(stored[2].toInt(), shown);
      EXPECT_EQ(stored[3].toInt(), questions);
      if (steps.Between) steps.Between();
    }
  }
}

// A session whose store failed at its end is stored at the next occasion,
// before the session then stored, which stays the pupil's last session.
inline void ExpectAKeptSessionGoesInWithTheNextOne(const TSessionSteps& steps) {
  int first = -1, second = -1;
  const int rows = StoredRows();
  {
    TForm_Vocaris main;
    steps.Score(main, first);
    if (::testing::Test::HasFatalFailure()) return;
    steps.SetAutoSave(true);
    {
      const TReadOnlyBase readOnly(steps.Clock);
      steps.Leave();
    }
    ASSERT_EQ(KeptUnsavedSessions().size(), 1);
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  {
    TForm_Vocaris main;
    steps.Score(main, second);
    steps.AnswerMore(second);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_NE(second, first);
    steps.SetAutoSave(true);
    Dialogs().Clear();
    steps.Leave();
    EXPECT_FALSE(RefusalShown());
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(StoredRows(), rows + 2);
  EXPECT_EQ(Count("SELECT Score FROM VocarData ORDER BY rowid LIMIT 1 OFFSET " + QString::number(rows)), first);
  EXPECT_EQ(LastStoredMark(), second);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = '%1'").arg(steps.Pupil)),
            second);
}

}  // namespace vocaris::testing
