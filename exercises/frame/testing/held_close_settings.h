#pragma once
// For tests: an exercise window closed while another program holds the
// base, after a third program changed the pupil's record: what the close
// writes of her settings (kept, then written behind or at the next start)
// never puts back what the window read before that change.

#include <QSqlQuery>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "dbstructure/connection.h"
#include "exercises/frame/testing/cycle_progress.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_base.h"
#include "platform/dialogs.h"
#include "platform/testing/test_env.h"
#include "shell/data_module.h"
#include "shell/store_wait.h"
#include "shell/testing/base_holder.h"
#include "shell/testing/installed_base.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

// Sets fields of `pupil`'s record as another program would, on a connection
// of its own.
inline void SetPupilFieldsElsewhere(const QString& pupil, const QVariantMap& values) {
  TDataModule1 module;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    QSqlQuery q(module.Base());
    ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE VocarUser SET \"%1\" = ? WHERE \"Prénom\" = ?").arg(it.key())));
    q.addBindValue(it.value());
    q.addBindValue(pupil);
    ASSERT_TRUE(q.exec()) << it.key().toStdString();
  }
}

inline QVariant PupilField(const QString& pupil, const QString& field) {
  const QVariantList row =
      Row(QStringLiteral("SELECT \"%1\" FROM VocarUser WHERE \"Prénom\" = '%2'").arg(field, pupil));
  return row.isEmpty() ? QVariant() : row[0];
}

// The pupil opens the window (her settings read), another program then
// changes `others` of her record and her curriculum place, and she leaves
// while a third program holds the base: with her session stored (automatic
// saving) or let go. The base is let go while the program runs, or only
// after its end. Each time: the other program's fields are still there once
// everything kept is written, and nothing stays kept.
inline void ExpectAHeldCloseLeavesAnotherProgramsSettings(const TSessionSteps& steps, QVariantMap others) {
  others.insert(QStringLiteral("CurrentCycle"), QStringLiteral("A 3 2 0"));
  SetBackgroundStoreWaitForTesting(4000);
  // The interface thread tries the base a moment, as the program does.
  SetInterfaceThreadBaseWaitMs(TStoreWait::kTryNowMs);
  if (DataModule1) DataModule1->CloseDatabaseSession();
  // Each walk starts from her record as it was, so that the other program's
  // change is one every time.
  QVariantMap before;
  for (auto it = others.cbegin(); it != others.cend(); ++it) before.insert(it.key(), PupilField(steps.Pupil, it.key()));
  for (const bool sessionStored : {true, false}) {
    for (const bool letGoAfterTheEnd : {false, true}) {
      SCOPED_TRACE(sessionStored ? "the session stored at the close" : "the session let go at the close");
      SCOPED_TRACE(letGoAfterTheEnd ? "let go after the program's end" : "let go while the program runs");
      ASSERT_NO_FATAL_FAILURE(SetPupilFieldsElsewhere(steps.Pupil, before));
      {
        TForm_Vocaris main;
        int shown = -1;
        steps.Score(main, shown);
        if (::testing::Test::HasFatalFailure()) return;
        if (sessionStored)
          steps.SetAutoSave(true);
        else
          Dialogs().QueueAnswer(mrNo);
        ASSERT_NO_FATAL_FAILURE(SetPupilFieldsElsewhere(steps.Pupil, others));
        {
          TBaseHeldByAnotherProgram holder;
          {
            const TClockMover time(steps.Clock);
            steps.Leave();
          }
          EXPECT_FALSE(steps.WindowOpen());
          // The run's end gives the store thread up: what it kept waits for the next start.
          if (letGoAfterTheEnd) EndBackgroundStores();
        }
        if (!letGoAfterTheEnd) EXPECT_TRUE(SettleBackgroundStoresForTesting());
        main.close();
        Settle();
      }
      if (steps.Between) steps.Between();
      // The next start.
      TellSessionsOfLastRun();
      for (auto it = others.cbegin(); it != others.cend(); ++it)
        EXPECT_TRUE(SameSetting(PupilField(steps.Pupil, it.key()), it.value()))
            << it.key().toStdString() << ": " << PupilField(steps.Pupil, it.key()).toString().toStdString() << " for "
            << it.value().toString().toStdString();
      EXPECT_TRUE(KeptPupilFields(steps.Pupil).isEmpty());
      EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    }
  }
  SetInterfaceThreadBaseWaitMs(0);
}

// The pupil's curriculum place, moved by her work, is kept as she quits
// over a held base; another program moved it meanwhile, or did not. Once
// the base is let go her row holds the other program's place, or hers.
inline void ExpectAPlaceKeptAtAHeldQuitGoesInOnlyOverTheOneRead(const TProgressWalk& walk) {
  SetBackgroundStoreWaitForTesting(4000);
  SetInterfaceThreadBaseWaitMs(TStoreWait::kTryNowMs);
  if (DataModule1) DataModule1->CloseDatabaseSession();
  const QString elsewhere = QStringLiteral("A 3 2 0");
  for (const bool movedElsewhere : {true, false}) {
    SCOPED_TRACE(movedElsewhere ? "moved by another program" : "left alone");
    QString expected;
    {
      TForm_Vocaris main;
      walk.Open(main);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
      walk.Work();
      if (::testing::Test::HasFatalFailure()) return;
      TUser user = main.CurrentUser;
      const TCycleStart line = walk.Expected();
      user.CycleStates[0] = line.State;
      user.CycleProgress[0] = line.Progress;
      expected = CurrentCycleText(user);
      if (movedElsewhere)
        ASSERT_NO_FATAL_FAILURE(SetPupilFieldsElsewhere(walk.Pupil, {{QStringLiteral("CurrentCycle"), elsewhere}}));
      {
        TBaseHeldByAnotherProgram holder;
        walk.Quit();
        Settle();
        EXPECT_FALSE(KeptPupilFields(walk.Pupil).isEmpty()) << "the place kept";
      }
      EXPECT_TRUE(SettleBackgroundStoresForTesting());
      main.close();
      Settle();
    }
    EXPECT_EQ(PupilField(walk.Pupil, QStringLiteral("CurrentCycle")).toString(), movedElsewhere ? elsewhere : expected);
    EXPECT_TRUE(KeptPupilFields(walk.Pupil).isEmpty());
    Dialogs().Clear();
    TakeSessionsKeptAtSessionEnd();
    if (walk.Between) walk.Between();
  }
  SetInterfaceThreadBaseWaitMs(0);
}

}  // namespace vocaris::testing
