// The rhythm window in a curriculum cycle: the adaptation rules, a reading
// cycle tapped in virtual time, a dictation cycle written item by item, the
// objectives, and a pupil's curriculum session through the whole program
// (login in curriculum mode, the rhythm cycle validated, its follow-up
// stored).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QGroupBox>
#include <QTest>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/testing/curriculum_rows.h"
#include "exercises/frame/testing/cycle_progress.h"
#include "exercises/frame/testing/session_duration.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_cycle.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/tests/dictation_pupil.h"
#include "exercises/rhythm/tests/pattern_from_editor.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "foundation/general_helpers.h"
#include "exercises/rhythm/tests/pupil_screens.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/sign_g.h"
#include "platform/testing/virtual_clock_run.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/tests/sound_test_support.h"
#include "shell/testing/curriculum_login.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Row;
using testing::Settle;

// ---------------------------------------------------------------- rules

TEST(RhythmCycleRules, ToleranceStepsRoundAndNeverStall) {
  struct Case {
    int start, end, step;
  };
  // 8.4 and 8 give 8; a gap too small to round to a step still moves by
  // one, or a reading cycle could never end.
  for (const Case c : {Case{90, 50, 8}, Case{92, 50, 8}, Case{62, 50, 2}, Case{63, 50, 3}, Case{52, 50, 1},
                       Case{50, 50, 0}})
    EXPECT_EQ(RhythmToleranceStep(c.start, c.end), c.step) << c.start << "-" << c.end;
}

TEST(RhythmCycleRules, ReadingTightensTempoThenToleranceThenMovesOnAndValidates) {
  const TRhythmCycleLimits limits{90, 50, 8, 120};
  // The pupil slowed the tempo to 95: it comes back up first, 10 at a time.
  TRhythmCyclePlace place{1, 2, 90, 95};
  std::vector<int> tempos, tolerances;
  int patternChanges = 0;
  bool validated = false;
  for (int i = 0; i < 20 && !validated; ++i) {
    const TRhythmCycleStep s = RhythmCycleSuccess(place, limits, true);
    EXPECT_EQ(int(s.TempoChanged) + int(s.ToleranceChanged) + int(s.PatternChanged) + int(s.Validate), 1) << i;
    if (s.TempoChanged) tempos.push_back(s.Place.Tempo);
    if (s.ToleranceChanged) tolerances.push_back(s.Place.Tolerance);
    if (s.PatternChanged) {
      ++patternChanges;
      EXPECT_EQ(s.Place.Pattern, 2);
      EXPECT_EQ(s.Place.Tolerance, 90);  // a new pattern starts loose again
    }
    validated = s.Validate;
    place = s.Place;
  }
  EXPECT_EQ(tempos, (std::vector<int>{105, 115, 120}));
  EXPECT_EQ(tolerances, (std::vector<int>{82, 74, 66, 58, 50, 82, 74, 66, 58, 50}));
  EXPECT_EQ(patternChanges, 1);
  EXPECT_TRUE(validated);
  EXPECT_EQ(place.Pattern, 2);

  // A gap of 42 steps by 8 and stops at the end.
  const TRhythmCycleLimits odd{92, 50, RhythmToleranceStep(92, 50), 60};
  EXPECT_EQ(RhythmCycleSuccess({1, 1, 52, 60}, odd, true).Place.Tolerance, 50);
}

TEST(RhythmCycleRules, FailuresLoosenTheToleranceThenGoBackAPattern) {
  const TRhythmCycleLimits limits{90, 50, 8, 120};
  struct Case {
    TRhythmCyclePlace place;
    bool reading;
    TRhythmCyclePlace after;
    bool toleranceChanged, patternChanged;
  };
  const Case cases[] = {
      {{2, 3, 50, 100}, true, {2, 3, 58, 100}, true, false},   // the tempo is never lowered
      {{2, 3, 86, 120}, true, {2, 3, 90, 120}, true, false},   // not above the start
      {{2, 3, 90, 120}, true, {1, 3, 90, 120}, false, true},   // at the start: back one pattern
      {{1, 3, 90, 120}, true, {1, 3, 90, 120}, false, false},  // the first pattern: nothing
      {{3, 3, 50, 120}, false, {2, 3, 90, 120}, false, true},  // dictation moves the patterns only
  };
  for (const Case& c : cases) {
    const TRhythmCycleStep s = RhythmCycleFailure(c.place, limits, c.reading);
    EXPECT_EQ(s.Place, c.after) << c.place.Pattern << "/" << c.place.Tolerance;
    EXPECT_EQ(s.ToleranceChanged, c.toleranceChanged);
    EXPECT_EQ(s.PatternChanged, c.patternChanged);
    EXPECT_FALSE(s.Validate);
  }
  // Dictation: a success moves on at once, at the last pattern it validates.
  EXPECT_TRUE(RhythmCycleSuccess({1, 2, 90, 60}, limits, false).PatternChanged);
  EXPECT_TRUE(RhythmCycleSuccess({2, 2, 90, 60}, limits, false).Validate);
  // The stored state and how it reads back.
  EXPECT_EQ(RhythmCycleStateText(2, 90), "020000005A");
  const TRhythmState back = DecodeRythmoCycleState(RhythmCycleStateText(12, 255));
  EXPECT_EQ(back.Level, 12);
  EXPECT_EQ(back.Tolerance, 255u);
}

// ---------------------------------------------------------------- the window and the program


// No mark: the bars of 4/4 and 2/2 split into halves.
TPatternPack BeatsPattern(uint8_t numerator, uint8_t denominator) {
  TRhythmPattern p;
  p.Numerator = numerator;
  p.Denominator = denominator;
  return PackPatternRecord(p);
}

class RhythmCycleProgram : public ::testing::Test {
 protected:
  TScreenOverride screen_{testing::kSchoolScreen};
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Bruno", "Anne"}));
    RegisterProgramWindows();
    RegisterRhythmWindow();
    QSqlDatabase db = OpenCurriculumData().SchemaBase();
    // Reading at 200, twelve bars of halves (25 signs a series), 90 down to 50 ms.
    const QVariantMap reading{{"WorkParam", (200 << 16) | 0x03},
                              {"NumBar", 12},
                              {"CountPattern", 2},
                              {"StartTolerance", 90},
                              {"EndTolerance", 50},
                              {"Dictee", false},
                              {"Patterns", PackCyclePatterns({BeatsPattern(4, 4), BeatsPattern(0, 0)})},
                              {"PatternName", JoinListLines({"Noires", "Encore"})}};
    ASSERT_TRUE(testing::InsertCycle(db, "ShemRythmo", "Pulsation", reading));
    QVariantMap tight = reading;
    tight["StartTolerance"] = 60;
    tight["EndTolerance"] = 60;
    ASSERT_TRUE(testing::InsertCycle(db, "ShemRythmo", "Serrée", tight));
    QVariantMap dictation = reading;
    dictation["Dictee"] = true;
    dictation["NumBar"] = 2;
    dictation["Patterns"] = PackCyclePatterns({BeatsPattern(4, 4), BeatsPattern(2, 0)});
    ASSERT_TRUE(testing::InsertCycle(db, "ShemRythmo", "Dictée", dictation));
    ASSERT_TRUE(testing::InsertCycle(db, "ShemRythmo", "Suite", reading));
    ASSERT_TRUE(testing::InsertCurriculum(db, "Rythmes", {"40%Serrée", "41%Suite"}));
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Rythmes"));
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Rhythm, nullptr);
    RegisterCycleOpener(TModule::Rhythm, nullptr);
    Settle();
    FreeCurriculumData();
    ExitVocaris();
  }
  void LogIn(TForm_Vocaris& main, const QString& pupil) { testing::LogInForCurriculum(main, pupil); }
  static void Shape(TForm_Pulsaro* w) { testing::ShowOnTheScreen(w); }
  void RunTo(int64_t ms) { testing::RunClockTo(clock_, ms); }
  int64_t Now() const { return clock_.NowMicros() / 1000; }
  template <typename Done>
  void RunUntil(Done done, int64_t forMs) {
    const int64_t limit = Now() + forMs;
    while (!done() && Now() < limit) RunTo(Now() + 1);
  }
  // A new series, armed with a real click, tapped on the keyboard: every
  // sign in time, or the first alone; then the series is judged.
  void TapSeries(QPointer<TForm_Pulsaro> w, bool inTime) {
    if (w->Canvas->List.Count == 0) {
      PointAndClick(w->ActionLabel(3));
      Settle();
    }
    ASSERT_GT(w->Canvas->SignCount(), 20);
    PointAndClick(w->TrainingButton);
    ASSERT_EQ(w->CommandState(), 4);
    RunTo(Now() + 301);
    const int64_t origin = w->Canvas->Reading().Origin();
    const uint16_t before = w->Scoring().Session().SignCount;
    // The tapping starts with the first tap: a series missed is one whose
    // first sign alone is tapped.
    {
      for (int i = 1; i <= (inTime ? w->Canvas->SignCount() : 1); ++i) {
        RunTo(origin + w->Canvas->Reading().Onset(i) + 3);
        QTest::keyPress(w->Canvas, Qt::Key_A);
        RunTo(Now() + 60);
        QTest::keyRelease(w->Canvas, Qt::Key_A);
      }
    }
    RunUntil([&] { return !w || w->Scoring().Session().SignCount != before || !w->isVisible(); }, 30000);
    Settle();
  }
  // A new series when none waits (its Next button, else "générer la série"),
  // written on the copy with the value chooser, right or with its last value
  // halved; corrected with the Correction button, which must be shown.
  static void WriteDictation(TForm_Pulsaro* w, bool right) {
    if (w->Canvas->List.Count == 0 || w->NextButton->isVisible()) {
      if (w->NextButton->isVisible()) ASSERT_TRUE(testing::ClickShown(w->NextButton));
      else ASSERT_TRUE(testing::ClickShown(w->ActionLabel(3)));
    }
    ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, right));
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton)) << "the Correction button is not shown";
  }

  TVirtualClock clock_;
};

TUser CyclePupil(const QString& entry, const QString& state, const QString& progress) {
  TUser u;
  u.Name = "Anne";
  u.Code = 2;
  u.Evolution = true;
  u.Schema = "Rythmes";
  u.Cycles << entry;
  u.CycleIndexes << "0";
  u.CycleStates << state;
  u.CycleProgress << progress;
  return u;
}

TEST_F(RhythmCycleProgram, AReadingCycleTightensItsToleranceLoosensItAndTheExitKeepsThePlace) {
  // Stored: pattern 1 at 90 ms, five signs counted, all in time.
  TUser u = CyclePupil("40%Pulsation", "010000005A", "0000050000");
  QPointer<TForm_Pulsaro> w = StartRhythmCycle(u, 1, 0, 0);
  ASSERT_TRUE(w);
  Shape(w);
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_EQ(w->CurrentActivity(), 1);
  EXPECT_FALSE(w->BackButton->isVisible());
  EXPECT_FALSE(w->ReadingButton->isVisible());
  EXPECT_FALSE(w->RadioGroup_Origine->isEnabled());
  EXPECT_FALSE(w->ToleranceBoxWidget()->isEnabled());
  // Neither the tolerance nor the pattern is the pupil's to change.
  EXPECT_FALSE(w->Config->actions().value(0)->isEnabled());
  EXPECT_FALSE(w->ActionLabel(2)->isEnabled());
  EXPECT_TRUE(w->Settings().AutoSaveResults);
  EXPECT_EQ(w->Settings().TapTolerance, 90);
  EXPECT_EQ(w->Settings().NumBar, 12);
  EXPECT_EQ(w->RytmBoxTempo1->Tempo(), 200);
  EXPECT_EQ(w->Cycle().ToleranceStep, 8);
  EXPECT_EQ(w->Label_PatName->text(), "Noires");
  // The pattern editor shows the cycle's pattern, locked with its signature chooser and rest window.
  ASSERT_NE(w->Dialogs().Pattern, nullptr);
  EXPECT_TRUE(w->Dialogs().Pattern->Locked);
  EXPECT_FALSE(w->Dialogs().Pattern->Item_Import->isEnabled());
  EXPECT_FALSE(w->Dialogs().Pattern->Item_AllTied->isEnabled());
  EXPECT_TRUE(w->Dialogs().Pattern->TimeSigChooser()->Locked);
  EXPECT_TRUE(w->Dialogs().Pattern->RestWindow()->Locked);
  EXPECT_TRUE(w->Dialogs().Pattern->windowTitle().contains(" *** Noires *** "));
  EXPECT_FALSE(w->scriptMenu->isEnabled());
  EXPECT_EQ(w->Scoring().CycleCounters, (TRhythmCounts{0, 0, 5, 0, 0}));
  EXPECT_EQ(w->Scoring().CycleMark, 20);
  const QString title = w->windowTitle();
  EXPECT_TRUE(title.contains(GetMessageText(1172))) << title.toStdString();
  EXPECT_TRUE(title.contains(GetMessageText(758) + "\u00A0: Rythmes"));
  EXPECT_TRUE(title.contains(GetMessageText(759) + "\u00A0: Pulsation *** Motif\u00A0: 1/2 = Noires *** "));
  EXPECT_TRUE(title.endsWith("Score interne : " + QString::number(w->Scoring().CycleMark) + " / 20"));

  // Every sign in time: the first counted series is a success, the tolerance tightens by a step.
  ASSERT_NO_FATAL_FAILURE(TapSeries(w, true));
  EXPECT_EQ(w->Settings().TapTolerance, 82);
  EXPECT_EQ(w->Canvas->Reading().Tolerance, 82);
  EXPECT_EQ(w->Scoring().CycleCounters, TRhythmCounts{});
  EXPECT_TRUE(w->windowTitle().endsWith("Score interne : 0 / 20"));
  EXPECT_EQ(w->Cycle().PatternNumber, 1);
  // Nothing tapped: a failure loosens it back.
  PointAndClick(w->ActionLabel(3));
  Settle();
  const uint16_t signs = w->Scoring().Session().SignCount;
  ASSERT_NO_FATAL_FAILURE(TapSeries(w, false));
  EXPECT_GT(w->Scoring().Session().SignCount, signs);
  EXPECT_EQ(w->Settings().TapTolerance, 90);
  EXPECT_EQ(w->Cycle().PatternNumber, 1);

  // The exit button keeps the pattern, the tolerance and the counters.
  PointAndClick(w->ExitButton);
  Settle();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_EQ(u.CycleStates[0], "010000005A");
  EXPECT_EQ(u.CycleProgress[0], "0000000000");
  if (w) delete w.data();
}

TEST_F(RhythmCycleProgram, DictationStreaksMoveThePatternsAndTheWorkingTimeStoresThePlace) {
  TUser u = CyclePupil("40%Dictée", "010000005A", "0400");
  QPointer<TForm_Pulsaro> w = StartRhythmCycle(u, 1, 0, 10.0 / 1440);
  ASSERT_TRUE(w);
  Shape(w);
  EXPECT_EQ(w->CurrentActivity(), 2);
  EXPECT_EQ(w->Cycle().ObjectiveKind, 1);
  EXPECT_TRUE(w->Clock->Countdown);
  EXPECT_EQ(w->Scoring().CycleMark, 4);
  EXPECT_EQ(w->Canvas->Denominator, 4);
  // Two more perfect dictations make six in a row: the second pattern, in 2/2.
  ASSERT_NO_FATAL_FAILURE(WriteDictation(w, true));
  EXPECT_EQ(w->Scoring().CycleMark, 5);
  EXPECT_TRUE(w->windowTitle().endsWith("Score interne : réussies 5, ratées 0")) << w->windowTitle().toStdString();
  ASSERT_NO_FATAL_FAILURE(WriteDictation(w, true));
  EXPECT_EQ(w->Cycle().PatternNumber, 2);
  EXPECT_EQ(w->Label_PatName->text(), "Encore");
  EXPECT_EQ(w->Canvas->Numerator, 2);
  EXPECT_EQ(w->Canvas->Denominator, 2);
  EXPECT_EQ(w->Canvas->Generator().Denominator(), 2);
  EXPECT_TRUE(w->windowTitle().contains("Motif\u00A0: 2/2 = Encore *** "));
  // Five faulty ones in a row go back to the first pattern.
  for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(WriteDictation(w, false));
  EXPECT_EQ(w->Cycle().PatternNumber, 1);
  EXPECT_EQ(w->Canvas->Denominator, 4);
  ASSERT_NO_FATAL_FAILURE(WriteDictation(w, false));
  EXPECT_EQ(w->Scoring().BadStreak, 1);
  // The countdown reaches zero: pattern, tolerance and streaks are kept.
  SendWindowMessage(w->Handle(), WM_CLOCKALERT, 5, 0);
  Settle();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_EQ(u.CycleStates[0], "010000005A");
  EXPECT_EQ(u.CycleProgress[0], "0001");
  if (w) delete w.data();
}

TEST_F(RhythmCycleProgram, ACycleMissingFromTheBaseOpensNoWindow) {
  testing::Dialogs().Clear();
  TUser u = CyclePupil("40%Absent", "01", "");
  EXPECT_EQ(StartRhythmCycle(u, 1, 0, 0), nullptr);
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_FALSE(testing::Dialogs().ShownTexts().isEmpty());
  EXPECT_EQ(StartRhythmCycle(u, 2, 0, 0), nullptr);
  EXPECT_EQ(u.CycleStates[0], "01");
}

TEST_F(RhythmCycleProgram, ScreenshotsOfACycleInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    TUser u = CyclePupil("40%Pulsation", "010000005A", "");
    QPointer<TForm_Pulsaro> w = StartRhythmCycle(u, 1, 0, 0);
    ASSERT_TRUE(w);
    Shape(w);
    w->Relabel();
    PointAndClick(w->ActionLabel(3));
    Settle();
    EXPECT_TRUE(w->windowTitle().contains(GetMessageText(1172)));
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath(QStringLiteral("pulsaro_cycle_") + (lang ? "en" : "fr") + ".png")));
    w->close();
    Settle();
    if (w) delete w.data();
  }
}

TEST_F(RhythmCycleProgram, APupilMastersHerRhythmCycleAndItsFollowUpIsStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  ASSERT_TRUE(main.Router().EvolutionMode) << testing::Dialogs().ShownTexts().join('|').toStdString();
  ASSERT_EQ(main.Session.OpenCycleCount(), 1);
  QPointer<TForm_Pulsaro> w = RhythmWindow;
  ASSERT_TRUE(w);
  Shape(w);
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_EQ(w->Settings().TapTolerance, 60);  // the enrolment's start state
  EXPECT_TRUE(w->windowTitle().contains(GetMessageText(759) + "\u00A0: Serrée"));
  // The tolerance is at its end already: a success moves on to the second
  // pattern and a new series comes at once.
  ASSERT_NO_FATAL_FAILURE(TapSeries(w, true));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Cycle().PatternNumber, 2);
  Settle();
  EXPECT_GT(w->Canvas->List.Count, 0);
  testing::Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(TapSeries(w, true));
  Settle();
  Settle();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(1208) + "Serrée\n" +
                                                                 GetMessageText(1209)))
      << testing::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_FALSE(main.Router().EvolutionMode);
  // The validated cycle gave way to its follow-up, stored with its start state.
  const QString stored =
      Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString();
  EXPECT_EQ(stored, "41%010000005A\r\n") << stored.toStdString();
  // The session was saved on the way out, as a cycle's always is.
  EXPECT_EQ(testing::Count("SELECT count(*) FROM VocarData WHERE Session = 'Lecture Ryth'"), 1);
}

// Every end of a rhythm session, reading or dictation, free or in a cycle,
// stores the duration Quit would: from the activity's start to that end (a
// report opened on the way stamped an end the later ones kept).
TEST_F(RhythmCycleProgram, EveryEndOfASessionStoresTheDurationQuitWould) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCurriculum(db, "Dictées", {"40%Dictée"}));
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  auto advance = [&now](int seconds) { now += seconds / 86400.0; };
  // A series tapped on time on the keyboard, to its mark.
  auto tap = [this](TForm_Pulsaro* w) {
    if (w->Canvas->List.Count == 0) {
      PointAndClick(w->ActionLabel(3));
      Settle();
    }
    ASSERT_GE(w->Canvas->SignCount(), 2);
    PointAndClick(w->TrainingButton);
    RunTo(Now() + 1001);
    const int64_t origin = w->Canvas->Reading().Origin();
    const uint16_t before = w->Scoring().Session().SignCount;
    for (int i = 1; i <= w->Canvas->SignCount(); ++i) {
      const TSignG* sign = w->Canvas->Sign(i);
      if (sign->Rest || sign->Tied) continue;
      RunTo(origin + w->Canvas->Reading().Onset(i) + 3);
      QTest::keyPress(w->Canvas, Qt::Key_A);
      RunTo(Now() + 60);
      QTest::keyRelease(w->Canvas, Qt::Key_A);
    }
    RunUntil([&] { return w->Scoring().Session().SignCount != before; }, 30000);
    Settle();
    ASSERT_NE(w->Scoring().Session().SignCount, before);
  };
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "reading" : "dictation");
    TDateTime started = 0;
    testing::TDurationWalk walk;
    walk.Open = [&](TForm_Vocaris& main, bool curriculum) {
      {
        TDataModule1 module;  // the cycle from its start each time
        ASSERT_TRUE(EnrolUser(module, "Anne", reading ? "Rythmes" : "Dictées"));
      }
      started = now;
      ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", curriculum));
      if (!curriculum) PointAndClick(main.Block(kRhythmBlock));
      QPointer<TForm_Pulsaro> w = RhythmWindow;
      ASSERT_TRUE(w);
      Shape(w);
      if (!curriculum) {
        if (w->MenuAutoSession->isChecked()) w->MenuAutoSession->trigger();
        PointAndClick(reading ? w->ReadingButton : w->DictationButton);
        Settle();
        ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
      }
      testing::Activate(w);
      if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
      if (reading) {
        ASSERT_NO_FATAL_FAILURE(tap(w));
      } else {
        ASSERT_NO_FATAL_FAILURE(WriteDictation(w, false));
        ASSERT_NE(w->Canvas->CorrectionWindow(), nullptr);
        w->Canvas->CorrectionWindow()->close();
        Settle();
      }
      ASSERT_TRUE(w);
      ASSERT_GT(w->Scoring().Session().SignCount, 0);
      // The pupil looks at her report and goes on.
      advance(30);
      w->MenuRenduClick();
      Settle();
      ASSERT_NE(w->ReportWindow(), nullptr);
      w->ReportWindow()->close();
      Settle();
      testing::Activate(w);
    };
    walk.Work = advance;
    walk.Away = [advance](int seconds) { testing::AwayFrom(RhythmWindow, [&] { advance(seconds); }); };
    walk.SetAutoSave = [] { RhythmWindow->MenuAutoSession->trigger(); };
    walk.Quit = [] {
      RhythmWindow->MExit->trigger();
      Settle();
      Settle();
    };
    walk.Window = []() -> QWidget* { return RhythmWindow; };
    walk.Expected = [&started](bool, int, int all) {
      return FormatSessionDuration(started, started + (30 + all) / 86400.0);
    };
    walk.Between = [] {
      ExitVocaris();
      Settle();
    };
    testing::ExpectEveryEndStoresTheDurationQuitWould(walk);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

// Every end of a rhythm cycle's session, reading or dictation, stores the
// pupil's place in it as her Quit would: pattern, tolerance and counters (a
// logout or a signal stored nothing of it).
TEST_F(RhythmCycleProgram, EveryEndOfACycleStoresTheProgressQuitWould) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCurriculum(db, "Dictées", {"40%Dictée"}));
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "reading" : "dictation");
    const QString curriculum = reading ? "Rythmes" : "Dictées";
    {
      TDataModule1 module;
      ASSERT_TRUE(EnrolUser(module, "Anne", curriculum));
    }
    testing::TProgressWalk walk;
    walk.Pupil = "Anne";
    walk.Curriculum = curriculum;
    // A series missed, or a dictation written wrong: the counters move.
    auto work = [this, reading] {
      QPointer<TForm_Pulsaro> w = RhythmWindow;
      ASSERT_TRUE(w);
      if (reading) {
        ASSERT_NO_FATAL_FAILURE(TapSeries(w, false));
      } else {
        ASSERT_NO_FATAL_FAILURE(WriteDictation(w, false));
        if (w && w->Canvas->CorrectionWindow()) w->Canvas->CorrectionWindow()->close();
        Settle();
      }
      ASSERT_TRUE(w && w->isVisible());
    };
    walk.Open = [work, reading](TForm_Vocaris& main) {
      ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
      QPointer<TForm_Pulsaro> w = RhythmWindow;
      ASSERT_TRUE(w);
      Shape(w);
      ASSERT_EQ(w->CurrentActivity(), reading ? 1 : 2);
      ASSERT_NO_FATAL_FAILURE(work());
    };
    walk.Work = work;
    walk.Quit = [] {
      RhythmWindow->MExit->trigger();
      Settle();
      Settle();
    };
    walk.Window = []() -> QWidget* { return RhythmWindow; };
    walk.Expected = [] {
      TForm_Pulsaro* w = RhythmWindow;
      const TRhythmCycle& c = w->Cycle();
      const TRhythmScoring& scoring = w->Scoring();
      const TRhythmCounts& k = scoring.CycleCounters;
      auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
      return TCycleStart{RhythmCycleStateText(c.PatternNumber, w->Settings().TapTolerance),
                         c.Activity == 1 ? EncodeRythmoCycleProgress({byte(k.Missing), byte(k.Late), byte(k.Correct),
                                                                      byte(k.Early), byte(k.Other)})
                                         : EncodeRythmoCycleState(scoring.CycleMark, scoring.BadStreak)};
    };
    walk.Between = [&now, curriculum] {
      ExitVocaris();
      Settle();
      now += 60.0 / 86400.0;  // the next session starts later
      TDataModule1 module;
      ASSERT_TRUE(EnrolUser(module, "Anne", curriculum));
    };
    testing::ExpectEveryEndStoresTheProgressQuitWould(walk);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

}  // namespace
}  // namespace vocaris
