// The interval exercise as a pupil meets it in the program: logged in through
// the login window, opened from the intervals block of the main window, a
// session answered, the window closed and the result stored for that pupil.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "controls/bouton.h"
#include "dbstructure/connection.h"
#include "controls/tests/control_test_support.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_base.h"
#include "exercises/frame/testing/held_close_settings.h"
#include "exercises/frame/testing/menu_keys.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/intervals/quotations.h"
#include "exercises/intervals/interval_keys.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "foundation/message_tables.h"
#include "foundation/param_records.h"
#include "foundation/tests/language_guard.h"
#include "platform/key_codes.h"
#include "platform/testing/test_env.h"
#include "shell/testing/pupil_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/store_wait.h"
#include "shell/unsaved_session.h"
#include "shell/testing/installed_base.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Row;
using testing::Settle;

class IntervalProgram : public testing::TPupilSession {
public:
  IntervalProgram() : TPupilSession({"Bruno", "Anne"}, TModule::Intervals, RegisterIntervalWindow) {}
  void LogInAs(TForm_Vocaris& main, const QString& name) { LogIn(main, name); }
  void Key(uint16_t code) {
    const int key = QtKeyForVirtualKey(code, KeyboardLayoutForLanguage(InterfaceLanguage));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(static_cast<QWidget*>(Form_Spanivo->Table()), &press);
  }
  void WaitPlayed() {
    testing::RunUntil(clock_, [] { return !Form_Spanivo->Playing(); }, clock_.NowMicros() / 1000 + 60000);
    ASSERT_FALSE(Form_Spanivo->Playing());
  }

  TVirtualClock clock_;
};

uint16_t KeyOfInterval(int interval) {
  if (interval <= 9) return static_cast<uint16_t>('0' + interval);
  if (interval == 10) return '0';
  return interval == 11 ? VK_OEM_4 : VK_OEM_PLUS;
}

TEST_F(IntervalProgram, ALoggedInPupilWorksASessionFromTheIntervalsBlockAndItIsStoredForHer) {
  TForm_Vocaris main;
  PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  testing::Type(Form_UserName->Edit1, "Anne");
  Form_UserName->Button_Open->click();
  Settle();
  ASSERT_EQ(main.CurrentUser.Name, "Anne");
  const uint16_t anne = main.CurrentUser.Code;

  PointAndClick(main.Block(kIntervalBlock));
  ASSERT_NE(Form_Spanivo, nullptr);
  TForm_Spanivo* w = Form_Spanivo;
  w->Sleep = [](int) {};
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->User().Code, anne);
  EXPECT_TRUE(main.Block(kUserBlock)->Disabled());
  EXPECT_EQ(main.Router().Tag, kExerciseWorkingTag);

  PointAndClick(w->Bouton_Interv);
  ASSERT_NE(w->IntervalTable(), nullptr);
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  // Four questions; the third first answered wrong with a click on the table.
  for (int q = 1; q <= 4; ++q) {
    TSpanivo* e = w->Engine();
    const int asked = e->CurrentInterval;
    if (q == 3) {
      const auto [c, r] = CellOfInterval(asked % 12 + 1);
      PointAndClick(w->Table(), w->Table()->Grid.CellRect(c, r).center());
      PointAndClick(w->Table());  // clears the mark: the same question again
      WaitPlayed();
    }
    Key(KeyOfInterval(asked));
    WaitPlayed();
  }
  EXPECT_EQ(w->Edit_Note->text(), "16");  // 4 right of 5 answers, out of 20

  // The pupil asks for her sessions to be stored automatically.
  ASSERT_FALSE(w->ResAutSave->isChecked());
  w->ResAutSave->trigger();
  PointAndClick(w->Bouton_Exit);
  Settle();
  EXPECT_EQ(Form_Spanivo, nullptr);
  EXPECT_FALSE(main.Block(kUserBlock)->Disabled());
  EXPECT_EQ(main.Router().Tag, 0);
  const QVariantList row =
      Row(QString::fromUtf8("SELECT Utilisateur, \"User Code\", Score, Session FROM VocarData"));
  ASSERT_EQ(row.size(), 4);
  EXPECT_EQ(row[0], "Anne");
  EXPECT_EQ(row[1].toInt(), anne);
  EXPECT_EQ(row[2].toInt(), 16);
  EXPECT_EQ(row[3], "Spanivo");
  const QVariantList user = Row(QString::fromUtf8(
      "SELECT \"Last Session\", \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  ASSERT_EQ(user.size(), 2);
  EXPECT_EQ(user[0], "Spanivo");
  EXPECT_EQ(user[1].toInt(), 16);
  EXPECT_TRUE(Row(QString::fromUtf8(
                      "SELECT \"Last Session\" FROM VocarUser WHERE \"Prénom\" = 'Bruno' AND \"Last Session\" <> ''"))
                  .isEmpty());
}

// The desktop session ends with a scored session not stored yet: it is
// kept as the window showed it, without a question.
TEST_F(IntervalProgram, ADesktopLogoutKeepsTheScoredSessionAsShown) {
  testing::ExpectEachDesktopEndKeepsTheSession(
      "Anne",
      [this](TForm_Vocaris& main, int& shown) {
        ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
        PointAndClick(main.Block(kIntervalBlock));
        ASSERT_NE(Form_Spanivo, nullptr);
        TForm_Spanivo* w = Form_Spanivo;
        w->Sleep = [](int) {};
        ASSERT_FALSE(w->ResAutSave->isChecked());
        PointAndClick(w->Bouton_Interv);
        PointAndClick(w->Bouton_Command);
        WaitPlayed();
        // One wrong answer, then the right one: a mark below 20.
        const int asked = w->Engine()->CurrentInterval;
        const auto [c, r] = CellOfInterval(asked % 12 + 1);
        PointAndClick(w->Table(), w->Table()->Grid.CellRect(c, r).center());
        PointAndClick(w->Table());
        WaitPlayed();
        Key(KeyOfInterval(asked));
        WaitPlayed();
        shown = w->Edit_Note->text().toInt();
        ASSERT_LT(shown, 20);
      },
      [] { return Form_Spanivo != nullptr; }, [] { ExitVocaris(); });
}

// Anne's session at a mark below 20 (one wrong answer, then the right one),
// one more right answer, and her ways out of the window.
testing::TSessionSteps IntervalSteps(IntervalProgram& t) {
  testing::TSessionSteps steps;
  steps.Pupil = "Anne";
  steps.Score = [&t](TForm_Vocaris& main, int& shown) {
    ASSERT_NO_FATAL_FAILURE(t.LogInAs(main, "Anne"));
    PointAndClick(main.Block(kIntervalBlock));
    ASSERT_NE(Form_Spanivo, nullptr);
    TForm_Spanivo* w = Form_Spanivo;
    w->Sleep = [](int) {};
    if (w->ResAutSave->isChecked()) w->ResAutSave->trigger();
    PointAndClick(w->Bouton_Interv);
    PointAndClick(w->Bouton_Command);
    t.WaitPlayed();
    const int asked = w->Engine()->CurrentInterval;
    const auto [c, r] = CellOfInterval(asked % 12 + 1);
    PointAndClick(w->Table(), w->Table()->Grid.CellRect(c, r).center());
    PointAndClick(w->Table());
    t.WaitPlayed();
    t.Key(KeyOfInterval(asked));
    t.WaitPlayed();
    shown = w->Edit_Note->text().toInt();
  };
  steps.AnswerMore = [&t](int& shown) {
    // A new session asks its first question.
    if (Form_Spanivo->Engine()->QuestionCount == 0) {
      PointAndClick(Form_Spanivo->Bouton_Command);
      t.WaitPlayed();
    }
    t.Key(KeyOfInterval(Form_Spanivo->Engine()->CurrentInterval));
    t.WaitPlayed();
    shown = Form_Spanivo->Edit_Note->text().toInt();
  };
  steps.SetAutoSave = [](bool on) {
    if (Form_Spanivo->ResAutSave->isChecked() != on) Form_Spanivo->ResAutSave->trigger();
  };
  steps.Leave = [] {
    PointAndClick(Form_Spanivo->Bouton_Exit);
    Settle();
  };
  steps.Return = [] {
    PointAndClick(Form_Spanivo->Bouton_Retour);
    Settle();
  };
  steps.SaveFromReport = [] { testing::SaveFromTheSessionReport(*Form_Spanivo, *Form_Spanivo->Resultat1); };
  steps.WindowOpen = [] { return Form_Spanivo != nullptr; };
  steps.Window = []() -> QWidget* { return Form_Spanivo; };
  steps.Questions = [] { return int(Form_Spanivo->Engine()->QuestionCount); };
  steps.Between = [] { ExitVocaris(); };
  steps.Clock = &t.clock_;
  return steps;
}

// In both languages each title of the menu bar answers an Alt key of its own.
TEST_F(IntervalProgram, EachMenuTitleHasAnAltKeyOfItsOwn) {
  TForm_Vocaris main;
  PointAndClick(main.Block(kIntervalBlock));
  ASSERT_NE(Form_Spanivo, nullptr);
  PointAndClick(Form_Spanivo->Bouton_Interv);
  for (const uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    Form_Spanivo->Relabel();
    testing::ExpectMenuBarKeysApart(*Form_Spanivo);
  }
}

TEST_F(IntervalProgram, TheDesktopsCheckpointsEndNothingAndTheSessionIsStoredOnceWhole) {
  testing::ExpectCheckpointsEndNothing(IntervalSteps(*this));
}

TEST_F(IntervalProgram, SigtermAfterACheckpointEndsTheProgramByItselfWithTheWholeSession) {
  testing::ExpectTheProcessEndsBySignalAfterACheckpoint(IntervalSteps(*this));
}

TEST_F(IntervalProgram, ARefusedWriteAtTheDesktopsEndIsStoredAtTheNextStart) {
  testing::ExpectARefusedWriteAtTheEndIsOfferedAtTheNextStart(IntervalSteps(*this));
}

TEST_F(IntervalProgram, AStoreThatFailsAtTheSessionsEndIsKeptAndStoredAtTheNextStart) {
  testing::ExpectAFailedStoreIsKeptForTheNextStart(IntervalSteps(*this));
}

TEST_F(IntervalProgram, AKeptSessionGoesInBeforeTheNextSessionStored) {
  testing::ExpectAKeptSessionGoesInWithTheNextOne(IntervalSteps(*this));
}

TEST_F(IntervalProgram, ASessionNeitherStoredNorKeptIsNeverSaidKeptAndTheRetryStoresIt) {
  testing::ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(IntervalSteps(*this));
}

TEST_F(IntervalProgram, EveryFailedStoreSaysItsCause) {
  testing::ExpectEachFailedStoreSaysItsCause(IntervalSteps(*this));
}

TEST_F(IntervalProgram, AHeldBaseHasTheSessionKeptAndStoredBehindWhateverComesMeanwhile) {
  testing::ExpectAHeldBaseNeverHoldsTheProgram(IntervalSteps(*this));
}

// Another program holds the base for longer than any window may wait (a
// backup of the administration, a long write): the login window, the
// exercise's opening and the close's settings each answer within a moment.
// What cannot be read is said at once, in the pupil's words, with the way
// on; what a close writes is kept and written once the base is free. Both
// languages.
TEST_F(IntervalProgram, AHeldBaseStopsNoWindowAndLosesNoSetting) {
  SetInterfaceThreadBaseWaitMs(TStoreWait::kTryNowMs);
  if (DataModule1) DataModule1->CloseDatabaseSession();
  // Each action waits for the held base a bounded number of times, counted
  // in one statement's wait (a busy machine stretches each wait, never their
  // number); that it answers within a moment is the benchmark's to measure.
  const int oneWait = testing::LooksOfOneHeldWait();
  const auto waits = [oneWait](const std::function<void()>& action) {
    const int looks = testing::HeldBaseLooksOf(action);
    return (looks + oneWait - 1) / oneWait;
  };
  // One user action waits for the held base once, whatever its statements.
  constexpr int kWaits = 1;
  const auto noDatabaseWords = [](const QString& text) {
    for (const char* words : {"locked", "instruction impossible", "Unable to", "SQLITE", "constraint"})
      EXPECT_FALSE(text.contains(QLatin1String(words))) << text.toStdString();
  };
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    const LanguageGuard guard(language);
    const QString again = language ? "try again" : QString::fromUtf8("réessayez");
    {
      TForm_Vocaris main;
      // The login window, the base held: said at once, no window.
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        EXPECT_LE(waits([&] { PointAndClick(main.Block(kUserBlock)); }), kWaits);
        ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
        const QString said = testing::Dialogs().ShownTexts()[0];
        EXPECT_TRUE(said.startsWith(GetMessageText(169).section('\r', 0, 0)) && said.contains(again))
            << said.toStdString();
        noDatabaseWords(said);
        Settle();
      }
      // The login's reads, the base held once the window is open: said at
      // once, nobody logged in; the next try logs her in.
      PointAndClick(main.Block(kUserBlock));
      ASSERT_NE(Form_UserName, nullptr);
      testing::Type(Form_UserName->Edit1, "Anne");
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        EXPECT_LE(waits([] { Form_UserName->Button_Open->click(); }), kWaits);
        Settle();
        EXPECT_TRUE(main.CurrentUser.Name.isEmpty());
        const QString said = testing::Dialogs().ShownTexts().join(" | ");
        EXPECT_TRUE(said.contains(again)) << said.toStdString();
        noDatabaseWords(said);
      }
      if (Form_UserName) {
        Form_UserName->Button_Open->click();
        Settle();
      }
      if (main.CurrentUser.Name.isEmpty()) ASSERT_NO_FATAL_FAILURE(LogInAs(main, "Anne"));
      ASSERT_EQ(main.CurrentUser.Name, "Anne");
      // The exercise opened over the held base: said at once, and it opens
      // at the next click once the base is free.
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        EXPECT_LE(waits([&] { PointAndClick(main.Block(kIntervalBlock)); }), kWaits);
        EXPECT_EQ(Form_Spanivo, nullptr);
        ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
        const QString said = testing::Dialogs().ShownTexts()[0];
        EXPECT_TRUE(said.contains(StoreFaultText(TStoreFault::InUse, true)) && said.contains(again))
            << said.toStdString();
        noDatabaseWords(said);
      }
      PointAndClick(main.Block(kIntervalBlock));
      ASSERT_NE(Form_Spanivo, nullptr);
      const bool autoSave = !Form_Spanivo->ResAutSave->isChecked();
      Form_Spanivo->ResAutSave->trigger();
      // The close's settings over the held base: kept, the window gone at once.
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        EXPECT_LE(waits([] { PointAndClick(Form_Spanivo->Bouton_Exit); }), kWaits);
        Settle();
        EXPECT_EQ(Form_Spanivo, nullptr);
        EXPECT_EQ(KeptPupilFields("Anne").value("AutoSaveResult").toBool(), autoSave);
        for (const QString& text : testing::Dialogs().ShownTexts()) noDatabaseWords(text);
      }
      EXPECT_TRUE(SettleBackgroundStoresForTesting());
      EXPECT_TRUE(KeptPupilFields("Anne").isEmpty());
      EXPECT_EQ(testing::Count(QString::fromUtf8("SELECT AutoSaveResult FROM VocarUser WHERE \"Prénom\" = 'Anne'")),
                int(autoSave));
      main.close();
      Settle();
    }
    ExitVocaris();
  }
  SetInterfaceThreadBaseWaitMs(0);
}

// Her range changed on another computer after the window read it (50-70
// where it read 40-84): the close over a held base leaves it so.
TEST_F(IntervalProgram, AHeldCloseLeavesWhatAnotherProgramChangedOfHerRecord) {
  TIntervalParams other;
  other.Bytes = {1, 50, 70, 1, 1, 1, 0, 0};
  testing::ExpectAHeldCloseLeavesAnotherProgramsSettings(
      IntervalSteps(*this), {{"SpanivoParam", EncodeIntervalParams(other)}, {"InterParmvalide", true}});
}

// Reopened right after a close over a held base (its session kept), the
// window says it cannot read her settings while the base is still held, and
// once it is let go opens on hers (her range, the automatic saving the close
// kept), never on the defaults.
TEST_F(IntervalProgram, AWindowReopenedAfterAHeldCloseShowsHerSettingsOrSaysItCannotYet) {
  SetInterfaceThreadBaseWaitMs(TStoreWait::kTryNowMs);
  if (DataModule1) DataModule1->CloseDatabaseSession();
  SetBackgroundStoreWaitForTesting(4000);
  TIntervalParams hers;
  hers.Bytes = {1, 48, 72, 1, 1, 1, 0, 0};
  ASSERT_NO_FATAL_FAILURE(testing::SetPupilFieldsElsewhere(
      "Anne", {{"SpanivoParam", EncodeIntervalParams(hers)}, {"InterParmvalide", true}, {"AutoSaveResult", 0}}));
  const testing::TSessionSteps steps = IntervalSteps(*this);
  for (const bool reopenedWhileHeld : {true, false}) {
    SCOPED_TRACE(reopenedWhileHeld ? "reopened while held, then once let go" : "reopened once let go");
    {
      TForm_Vocaris main;
      int shown = -1;
      steps.Score(main, shown);
      if (HasFatalFailure()) return;
      ASSERT_EQ(Form_Spanivo->RangeLowNote(), 48);
      steps.SetAutoSave(true);
      {
        testing::TBaseHeldByAnotherProgram holder;
        {
          const testing::TClockMover time(steps.Clock);
          steps.Leave();
        }
        ASSERT_EQ(Form_Spanivo, nullptr);
        ASSERT_TRUE(TStoreWait::BaseFoundHeld());
        if (reopenedWhileHeld) {
          testing::Dialogs().Clear();
          PointAndClick(main.Block(kIntervalBlock));
          EXPECT_EQ(Form_Spanivo, nullptr);
          const QString said = testing::Dialogs().ShownTexts().join(" | ");
          EXPECT_TRUE(said.contains(StoreFaultText(TStoreFault::InUse, true))) << said.toStdString();
        }
      }
      PointAndClick(main.Block(kIntervalBlock));
      ASSERT_NE(Form_Spanivo, nullptr);
      EXPECT_EQ(Form_Spanivo->RangeLowNote(), 48);
      EXPECT_EQ(Form_Spanivo->RangeHighNote(), 72);
      EXPECT_TRUE(Form_Spanivo->ResAutSave->isChecked());
      EXPECT_TRUE(SettleBackgroundStoresForTesting());
      steps.Leave();
      main.close();
      Settle();
    }
    steps.Between();
  }
  SetInterfaceThreadBaseWaitMs(0);
}

TEST_F(IntervalProgram, ALogoutOverAHeldBaseIsAnsweredAtOnceWithTheSessionKept) {
  testing::ExpectALogoutOverAHeldBaseIsAnsweredAtOnce(IntervalSteps(*this));
}

TEST_F(IntervalProgram, ASessionKeptOrStoredMidwayLetsTheWindowGoOnWithANewOne) {
  testing::ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(IntervalSteps(*this));
}

TEST_F(IntervalProgram, AProgramKilledWhileItsSessionWaitsForTheBaseLosesNothing) {
  testing::ExpectAKilledProgramLosesNoSessionWaitingForTheBase(IntervalSteps(*this));
}

// The next start of the program killed above, run by that test only.
TEST(HeldBaseNextStart, DISABLED_Run) { testing::RunTheNextStartOfAKilledProgram(); }

TEST_F(IntervalProgram, AKeptSessionIsShownOnlyToItsOwnPupilAndStoredOnce) {
  testing::ExpectAKeptSessionIsItsOwnPupils(IntervalSteps(*this), "Bruno", testing::LogInPupil);
}

TEST_F(IntervalProgram, TheRangeAndExampleItemsOpenTheirDialogsAndTheAppliedRangeIsKept) {
  TForm_Vocaris main;
  PointAndClick(main.Block(kIntervalBlock));
  ASSERT_NE(Form_Spanivo, nullptr);
  TForm_Spanivo* w = Form_Spanivo;
  PointAndClick(w->Bouton_Interv);
  ASSERT_NE(w->Engine(), nullptr);

  QStringList opened;
  testing::Dialogs().SetDialogHandler([&](QDialog& dlg) {
    if (auto* range = dynamic_cast<TForm_Ambitus_Inter*>(&dlg)) {
      opened << "range";
      range->HoverOver(30);
      range->ClickKey(Qt::LeftButton, 0, 0);
      range->ClickKey(Qt::LeftButton, 0, 0);  // low limit on key 30 (C5)
      range->BitBtnAppliquerClick();
      return range->result();
    }
    if (dynamic_cast<TCitation_midi*>(&dlg)) opened << "quotation";
    return int(QDialog::Rejected);
  });
  w->Tessiture1->trigger();
  Settle();
  EXPECT_EQ(w->RangeLowNote(), 71);  // B4
  EXPECT_TRUE(w->Tessiture1->isEnabled());
  w->Pop4->trigger();
  EXPECT_EQ(opened, (QStringList{"range", "quotation"}));
  w->close();
  Settle();
}

// Every window the menus open, in the interval names and in the directions,
// from its item and its shortcut, closed each way a pupil closes one; the
// window then still answers and stores a session.
TEST_F(IntervalProgram, EveryDialogOpensAndClosesEachWayAndTheSessionIsStillStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(testing::LogInPupil(main, "Anne"));
  PointAndClick(main.Block(kIntervalBlock));
  TForm_Spanivo* w = Form_Spanivo;
  ASSERT_NE(w, nullptr);
  w->Sleep = [](int) {};
  QStringList seen;
  for (TCustomIntonButton* mode : {w->Bouton_Sens, w->Bouton_Interv}) {
    PointAndClick(mode);
    Settle();
    // Leaving, playing, pausing and the help pages are other tests' matter.
    const QList<QAction*> skip{w->Exit2,      w->RePlay1,     w->Pause,     w->Next2,     w->hlpTableau,
                               w->hlpGeneral, w->Vocaris1,    w->WebSiteItem, w->APropos1};
    testing::TDialogSweep sweep(*w, [&](QAction* a) { return skip.contains(a); });
    ASSERT_TRUE(sweep.Run());
    sweep.ExpectEachWayClosedEveryWindow();
    EXPECT_GE(sweep.DialogItems().size(), 3) << sweep.DialogItems().join(" | ").toStdString();
    seen += sweep.DialogItems();
    if (mode == w->Bouton_Sens) {
      PointAndClick(w->Bouton_Retour);
      Settle();
    }
  }
  ASSERT_EQ(Form_Spanivo, w);
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  Key(KeyOfInterval(w->Engine()->CurrentInterval));
  WaitPlayed();
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  testing::CloseByWindowManager(*w);
  Settle();
  EXPECT_EQ(Form_Spanivo, nullptr);
  EXPECT_EQ(testing::Count("SELECT count(*) FROM VocarData"), 1) << seen.join(" | ").toStdString();
  main.close();
  Settle();
}

}  // namespace
}  // namespace vocaris
