// The rhythm window's ways out with a scored session not saved yet, and every
// window its menus open, opened and closed each way, in reading and in
// dictation, with a session then still stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QTest>

#include "controls/bouton.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_base.h"
#include "exercises/frame/testing/held_close_settings.h"
#include "exercises/frame/testing/menu_keys.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_reading.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "exercises/rhythm/tests/dictation_pupil.h"
#include "exercises/rhythm/tests/pattern_from_editor.h"
#include "exercises/rhythm/tests/pupil_screens.h"
#include "foundation/tests/language_guard.h"
#include "notation/sign_g.h"
#include "platform/testing/virtual_clock_run.h"
#include "platform/dialogs.h"
#include "platform/midi_in.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "shell/main_window.h"
#include "shell/routing.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/pupil_session.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::PointAndClick;
using testing::Settle;

class RhythmExits : public testing::TPupilSession {
public:
  TScreenOverride screen_{testing::kSchoolScreen};
  RhythmExits()
      : TPupilSession({"Anne"}, TModule::Rhythm, RegisterRhythmWindow,
                      [] { return static_cast<QWidget*>(RhythmWindow); }) {}

  TForm_Pulsaro* Open(TForm_Vocaris& main) {
    PointAndClick(main.Block(kRhythmBlock));
    TForm_Pulsaro* w = RhythmWindow;
    if (w) testing::ShowOnTheScreen(w);
    return w;
  }
  void RunTo(int64_t ms) { testing::RunClockTo(clock_, ms); }
  int64_t Now() const { return clock_.NowMicros() / 1000; }
  // A series made and tapped from the keyboard, to its mark: on time, or
  // with its second tapped note `lateMs` late, or not tapped at all.
  void TapASeries(TForm_Pulsaro* w, int lateMs = 0, bool missSecond = false) {
    if (!w->PatternAvailable()) ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
    PointAndClick(w->ActionLabel(3));
    Settle();
    ASSERT_GE(w->Canvas->SignCount(), 2);
    PointAndClick(w->TrainingButton);
    RunTo(Now() + 1001);
    const int64_t origin = w->Canvas->Reading().Origin();
    const int before = w->Scoring().Session().SignCount;
    int tapped = 0;
    for (int i = 1; i <= w->Canvas->SignCount(); ++i) {
      const TSignG* s = w->Canvas->Sign(i);
      if (s->Rest || s->Tied) continue;
      RunTo(origin + w->Canvas->Reading().Onset(i) + 4 + (++tapped == 2 ? lateMs : 0));
      if (tapped == 2 && missSecond) continue;
      QTest::keyPress(w->Canvas, Qt::Key_A);
      RunTo(Now() + 60);
      QTest::keyRelease(w->Canvas, Qt::Key_A);
    }
    const int64_t limit = Now() + 15000;
    while (w->Scoring().Session().SignCount == before && Now() < limit) RunTo(Now() + 1);
    ASSERT_GT(w->Scoring().Session().SignCount, before);
  }
  // A dictation made, written on the copy (its last value too short when
  // `oneWrong`) and corrected, its score window closed.
  void WriteADictation(TForm_Pulsaro* w, bool oneWrong) {
    if (!w->PatternAvailable()) ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
    const int before = w->Scoring().Session().SignCount;
    ASSERT_TRUE(testing::ClickShown(w->NextButton->isVisible() ? static_cast<QWidget*>(w->NextButton) : w->ActionLabel(3)));
    ASSERT_GT(w->Canvas->List.Count, 0);
    ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, !oneWrong));
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton)) << "the Correction button is not shown";
    ASSERT_NE(w->Canvas->CorrectionWindow(), nullptr);
    w->Canvas->CorrectionWindow()->close();
    Settle();
    ASSERT_GT(w->Scoring().Session().SignCount, before);
  }
  // Anne's session (a reading tapped with one note late, or a dictation with
  // one value too short), one more series that changes the mark, and her ways
  // out of the window.
  testing::TSessionSteps Steps(bool reading) {
    testing::TSessionSteps steps;
    steps.Pupil = "Anne";
    steps.Score = [this, reading](TForm_Vocaris& main, int& shown) {
      ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
      TForm_Pulsaro* w = Open(main);
      ASSERT_NE(w, nullptr);
      if (w->MenuAutoSession->isChecked()) w->MenuAutoSession->trigger();
      PointAndClick(reading ? w->ReadingButton : w->DictationButton);
      Settle();
      if (reading)
        ASSERT_NO_FATAL_FAILURE(TapASeries(w, 120));
      else
        ASSERT_NO_FATAL_FAILURE(WriteADictation(w, true));
      shown = w->Scoring().Session().Mark;
    };
    steps.AnswerMore = [this, reading](int& shown) {
      if (reading)
        ASSERT_NO_FATAL_FAILURE(TapASeries(RhythmWindow, 0, true));  // a note missed
      else
        ASSERT_NO_FATAL_FAILURE(WriteADictation(RhythmWindow, false));
      shown = RhythmWindow->Scoring().Session().Mark;
    };
    steps.SetAutoSave = [](bool on) {
      if (RhythmWindow->MenuAutoSession->isChecked() != on) RhythmWindow->MenuAutoSession->trigger();
    };
    steps.Leave = [] {
      RhythmWindow->MExit->trigger();
      Settle();
      Settle();
    };
    steps.Return = [] {
      PointAndClick(RhythmWindow->BackButton);
      Settle();
    };
    steps.SaveFromReport = [this] {
      RhythmWindow->MenuRendu->trigger();
      Settle();
      ASSERT_NE(RhythmWindow->ReportWindow(), nullptr);
      RhythmWindow->ReportWindow()->Save1->trigger();
      RhythmWindow->ReportWindow()->close();
      Settle();
      RunTo(Now() + 3000);  // the pupil has read the report
    };
    steps.WindowOpen = [] { return RhythmWindow != nullptr; };
    steps.Window = []() -> QWidget* { return RhythmWindow; };
    steps.Questions = [] { return int(RhythmWindow->Scoring().Session().SignCount); };
    steps.Clock = &clock_;
    steps.ClockTimesSession = false;
    return steps;
  }
  static int Asked() {
    int n = 0;
    for (const QString& t : testing::Dialogs().ShownTexts()) n += t.contains("Anne") && t.contains("20");
    return n;
  }
  static int Rows() { return Count("SELECT count(*) FROM VocarData"); }

  TVirtualClock clock_;
};

// Reading, tapped and scored, then each way on: the session is asked about
// (or saved when results save themselves) before it can go.
TEST_F(RhythmExits, AScoredReadingIsAskedAboutOnEveryWayOut) {
  struct TWay {
    const char* name;
    bool autoSave;
    ModalResult answer;
    int rowsAfter;
  };
  const TWay ways[] = {
      {"return, then dictation, then exit", false, mrYes, 1},
      {"return, the pupil lets it go", false, mrNo, 0},
      {"exit item", false, mrYes, 1},
      {"close box", false, mrYes, 1},
      {"program quits", false, mrYes, 1},
      {"return with results saved automatically", true, mrNone, 1},
  };
  int rows = 0;
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Pulsaro* w = Open(main);
    ASSERT_NE(w, nullptr);
    if (w->MenuAutoSession->isChecked() != way.autoSave) w->MenuAutoSession->trigger();
    PointAndClick(w->ReadingButton);
    Settle();
    ASSERT_NO_FATAL_FAILURE(TapASeries(w));
    testing::Dialogs().Clear();
    if (way.answer != mrNone) testing::Dialogs().QueueAnswer(way.answer);
    const QString name = way.name;
    if (name.startsWith("return")) {
      PointAndClick(w->BackButton);
      Settle();
      EXPECT_EQ(Asked(), way.autoSave ? 0 : 1);
      EXPECT_EQ(Rows(), rows + way.rowsAfter);
      // The dictation opened next and left: nothing more to ask about.
      PointAndClick(w->DictationButton);
      Settle();
      ASSERT_EQ(w->CurrentActivity(), 2);
      w->MExit->trigger();
    } else if (name == "exit item") {
      w->MExit->trigger();
    } else if (name == "program quits") {
      main.close();
    } else {
      testing::CloseByWindowManager(*w);
    }
    Settle();
    Settle();
    EXPECT_EQ(RhythmWindow, nullptr);
    EXPECT_EQ(Asked(), way.autoSave ? 0 : 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    rows += way.rowsAfter;
    EXPECT_EQ(Rows(), rows);
    main.close();
    Settle();
  }
}

// The desktop session ends over a reading tapped with one note late: the
// session is kept with the mark the window gave, and the profile shows that
// mark, not a share of the right taps.
TEST_F(RhythmExits, ADesktopLogoutKeepsTheScoredReadingAsShown) {
  testing::ExpectEachDesktopEndKeepsTheSession(
      "Anne",
      [this](TForm_Vocaris& main, int& shown) {
        ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
        TForm_Pulsaro* w = Open(main);
        ASSERT_NE(w, nullptr);
        if (w->MenuAutoSession->isChecked()) w->MenuAutoSession->trigger();
        PointAndClick(w->ReadingButton);
        Settle();
        ASSERT_NO_FATAL_FAILURE(TapASeries(w, 120));
        const TRhythmSessionCounters& c = w->Scoring().Session();
        shown = c.Mark;
        EXPECT_EQ(c.Late, 1);
        EXPECT_NE(shown, c.Correct * 20 / c.SignCount);
      },
      [] { return RhythmWindow != nullptr; });
}

TEST_F(RhythmExits, TheDesktopsCheckpointsEndNothingAndTheReadingIsStoredOnceWhole) {
  testing::ExpectCheckpointsEndNothing(Steps(true));
}

TEST_F(RhythmExits, TheDesktopsCheckpointsEndNothingAndTheDictationIsStoredOnceWhole) {
  testing::ExpectCheckpointsEndNothing(Steps(false));
}

TEST_F(RhythmExits, SigtermAfterACheckpointEndsTheProgramByItselfWithTheWholeReading) {
  testing::ExpectTheProcessEndsBySignalAfterACheckpoint(Steps(true));
}

TEST_F(RhythmExits, SigtermAfterACheckpointEndsTheProgramByItselfWithTheWholeDictation) {
  testing::ExpectTheProcessEndsBySignalAfterACheckpoint(Steps(false));
}

TEST_F(RhythmExits, AStoreThatFailsAtTheReadingsEndIsKeptAndOfferedAtTheNextStart) {
  testing::ExpectAFailedStoreIsKeptForTheNextStart(Steps(true));
}

TEST_F(RhythmExits, AStoreThatFailsAtTheDictationsEndIsKeptAndOfferedAtTheNextStart) {
  testing::ExpectAFailedStoreIsKeptForTheNextStart(Steps(false));
}

TEST_F(RhythmExits, ALogoutOverAReadingNothingTakesAsksLeaveToSpeakOrLeavesAClosingNote) {
  testing::ExpectALogoutAsksLeaveToSpeakWhenNothingTakesTheSession(Steps(true));
}

TEST_F(RhythmExits, AReadingNeitherStoredNorKeptIsNeverSaidKeptAndTheRetryStoresIt) {
  testing::ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(Steps(true));
}

TEST_F(RhythmExits, ADictationNeitherStoredNorKeptIsNeverSaidKeptAndTheRetryStoresIt) {
  testing::ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(Steps(false));
}

TEST_F(RhythmExits, EveryFailedStoreOfAReadingSaysItsCause) {
  testing::ExpectEachFailedStoreSaysItsCause(Steps(true));
}

TEST_F(RhythmExits, EveryFailedStoreOfADictationSaysItsCause) {
  testing::ExpectEachFailedStoreSaysItsCause(Steps(false));
}

// Her level filters changed on another computer after the window read
// them: the close, which writes them each time, leaves them so.
TEST_F(RhythmExits, AHeldCloseLeavesWhatAnotherProgramChangedOfHerRecord) {
  testing::ExpectAHeldCloseLeavesAnotherProgramsSettings(
      Steps(true), {{"MinLevelPat", 7}, {"MaxLevelPat", 150}, {"MinLevelSerie", 3}, {"MaxLevelSerie", 90}});
}

TEST_F(RhythmExits, AKeptReadingGoesInBeforeTheNextSessionStored) {
  testing::ExpectAKeptSessionGoesInWithTheNextOne(Steps(true));
}

TEST_F(RhythmExits, AReadingKeptOrStoredMidwayLetsTheWindowGoOnWithANewOne) {
  testing::ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(Steps(true));
}

TEST_F(RhythmExits, ADictationKeptOrStoredMidwayLetsTheWindowGoOnWithANewOne) {
  testing::ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(Steps(false));
}

TEST_F(RhythmExits, ARefusedWriteAtTheDesktopsEndIsOfferedAtTheNextStart) {
  testing::ExpectARefusedWriteAtTheEndIsOfferedAtTheNextStart(Steps(true));
}

// A session the pupil saved from the report, then more series: what follows
// is a session of its own, stored as a second row when she saves again, not
// refused as the first one's double.
TEST_F(RhythmExits, ASessionSavedFromTheReportThenGoingOnIsStoredAgainAsANewRow) {
  TForm_Vocaris main;
  int shown = -1;
  const testing::TSessionSteps steps = Steps(true);
  steps.Score(main, shown);
  ASSERT_FALSE(HasFatalFailure());
  testing::Dialogs().Clear();
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    RhythmWindow->MenuRendu->trigger();
    Settle();
    ASSERT_NE(RhythmWindow->ReportWindow(), nullptr);
    RhythmWindow->ReportWindow()->Save1->trigger();
    EXPECT_TRUE(RhythmWindow->ResultsSaved());
    EXPECT_EQ(Rows(), save);
    EXPECT_EQ(testing::LastStoredMark(), shown);
    RhythmWindow->ReportWindow()->close();
    Settle();
    RunTo(Now() + 3000);  // the pupil has read the report
    if (save == 1) ASSERT_NO_FATAL_FAILURE(steps.AnswerMore(shown));
  }
  EXPECT_FALSE(testing::RefusalShown()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_EQ(Count("SELECT count(DISTINCT TimeS) FROM VocarData"), 2);
  steps.Leave();
  EXPECT_EQ(Asked(), 0);
  main.close();
  Settle();
}

// Every window of the menus, in reading and in dictation, from its item and
// its shortcut, closed each way; a reading is then still marked and stored.
TEST_F(RhythmExits, EveryDialogOpensAndClosesEachWayAndTheSessionIsStillStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  QStringList seen;
  for (TBouton* activity : {w->DictationButton, w->ReadingButton}) {
    PointAndClick(activity);
    Settle();
    // Leaving, playing and the help pages are other tests' matter.
    const QList<QAction*> skip{w->MExit,         w->MenuPlay,     w->MenuReset,    w->MenuSommaire,
                               w->MenuContexte,  w->Menuversion,  w->WebSiteItem,  w->MenuTestPlay,
                               w->MenuPlayCadre1, w->Refresh_Menu};
    testing::TDialogSweep sweep(*w, [&](QAction* a) { return skip.contains(a); });
    ASSERT_TRUE(sweep.Run());
    sweep.ExpectEachWayClosedEveryWindow();
    EXPECT_GE(sweep.DialogItems().size(), 3) << sweep.DialogItems().join(" | ").toStdString();
    seen += sweep.DialogItems();
    if (activity == w->DictationButton) {
      testing::Dialogs().Clear();
      PointAndClick(w->BackButton);
      Settle();
    }
  }
  ASSERT_EQ(RhythmWindow, w);
  ASSERT_EQ(w->CurrentActivity(), 1);
  ASSERT_NO_FATAL_FAILURE(TapASeries(w));
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  testing::CloseByWindowManager(*w);
  Settle();
  Settle();
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_EQ(Rows(), 1) << seen.join(" | ").toStdString();
  main.close();
  Settle();
}

// The activity menu, in reading and in dictation, in both languages: each
// item answers a letter of its own, as the other exercises' menus do; so does
// each title of the menu bar.
TEST_F(RhythmExits, TheActivityMenuItemsHaveMnemonicsOfTheirOwn) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  for (TBouton* activity : {w->ReadingButton, w->DictationButton}) {
    PointAndClick(activity);
    Settle();
    for (const uint8_t language : {uint8_t(0), uint8_t(1)}) {
      LanguageGuard guard(language);
      w->Relabel();
      testing::ExpectMenuBarKeysApart(*w);
      for (QMenu* menu : {w->MenuActif, w->SaveParamMenu}) {
        QSet<int> keys;
        for (QAction* a : menu->actions()) {
          if (a->isSeparator() || a->text().isEmpty()) continue;
          const QKeySequence key = QKeySequence::mnemonic(a->text());
          EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
          EXPECT_FALSE(keys.contains(key[0].toCombined())) << a->text().toStdString();
          keys.insert(key[0].toCombined());
        }
      }
    }
    PointAndClick(w->BackButton);
    Settle();
  }
}

}  // namespace
}  // namespace vocaris
