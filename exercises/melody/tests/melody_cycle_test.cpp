// The melody window in a curriculum cycle: the rules of its length and
// counters, the window opened for a cycle, and a pupil's curriculum session
// through the whole program (login in curriculum mode, the melody window in
// cycle mode, melodies written until the cycle is validated, the progress
// stored).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>

#include "controls/bouton.h"
#include "controls/ctrl_params.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/testing/curriculum_rows.h"
#include "exercises/frame/testing/cycle_progress.h"
#include "exercises/frame/testing/session_duration.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_cycle.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/staff_system.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_reading.h"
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

// The dialogs have no meta-object of their own: findChild cannot tell them apart.
template <typename T>
T* DialogOf(QWidget* w) {
  for (QDialog* d : w->findChildren<QDialog*>())
    if (auto* t = dynamic_cast<T*>(d)) return t;
  return nullptr;
}

using testing::PointAndClick;
using testing::Row;
using testing::Settle;

// ---------------------------------------------------------------- rules

TEST(MelodyCycleRules, CountersMoveWithRightAnswersAndMissesInTimeOnly) {
  struct Step {
    bool inTime, allRight;
    uint8_t level, misses;  // after the step
    TMeloLengthMove move;
  };
  // From Level 0, Misses 0, one sequence of checks.
  const Step steps[] = {
      {true, true, 1, 0, TMeloLengthMove::None},
      {true, false, 1, 1, TMeloLengthMove::None},   // a first miss keeps the level
      {true, true, 2, 0, TMeloLengthMove::Up},      // a right answer in between clears Misses
      {false, false, 2, 0, TMeloLengthMove::Up},    // too late: nothing changes
      {true, false, 2, 1, TMeloLengthMove::Up},
      {true, false, 1, 2, TMeloLengthMove::Down},   // the second miss lowers the level
      {true, false, 0, 3, TMeloLengthMove::Down},
      {true, false, 0, 4, TMeloLengthMove::Down},   // never below 0, Misses keeps growing
      {true, true, 1, 0, TMeloLengthMove::None},
  };
  TMeloCounters c;
  int n = 0;
  for (const Step& s : steps) {
    CountMeloAnswer(c, s.inTime, s.allRight);
    EXPECT_EQ(c.Level, s.level) << "step " << n;
    EXPECT_EQ(c.Misses, s.misses) << "step " << n;
    EXPECT_EQ(MeloLengthMove(c), s.move) << "step " << n;
    ++n;
  }
}

TEST(MelodyCycleRules, LengthStepsAnswerTimesAndTheTimeWindow) {
  struct Case {
    bool up;
    int notes, bound;
    TMeloLengthStep expected;
  };
  const Case cases[] = {
      {true, 5, 8, {false, true, 6}},
      {true, 8, 8, {true, false, 8}},   // at the final length: validated
      {true, 9, 8, {true, false, 9}},
      {false, 5, 3, {false, true, 4}},
      {false, 3, 3, {false, false, 3}}, // the shortest melody stays
      {false, 3, 5, {false, false, 3}},
  };
  for (const Case& c : cases) {
    const TMeloLengthStep s = c.up ? MeloLevelUp(c.notes, c.bound) : MeloLevelDown(c.notes, c.bound);
    EXPECT_EQ(s.Validate, c.expected.Validate) << c.notes << "/" << c.bound;
    EXPECT_EQ(s.Changed, c.expected.Changed) << c.notes << "/" << c.bound;
    EXPECT_EQ(s.NoteCount, c.expected.NoteCount) << c.notes << "/" << c.bound;
  }
  // Seconds per note: 0 counts as 5; no time of day (negative, an hour or more) too.
  struct Time {
    int16_t tempo;
    double seconds;
  };
  for (const Time& t : {Time{0, 5}, Time{75, 75}, Time{1, 1}, Time{-3, 5}, Time{3600, 5}, Time{3599, 3599}})
    EXPECT_NEAR(MeloCycleAnswerTime(t.tempo) * 86400.0, t.seconds, 1e-6) << t.tempo;
  // 5 s a note counts 6 units of 1/100000 day: six notes are in time up to 38 units later.
  const TDateTime q = 46000.5, perNote = MeloCycleAnswerTime(0);
  EXPECT_TRUE(MeloAnswerInTime(q, q + 38.0 / 100000 + 1e-9, perNote, 6));
  EXPECT_FALSE(MeloAnswerInTime(q, q + 39.0 / 100000 + 1e-9, perNote, 6));
  // 1 min 15 s a note: 87 units.
  EXPECT_TRUE(MeloAnswerInTime(q, q + 89.0 / 100000 + 1e-9, MeloCycleAnswerTime(75), 1));
  EXPECT_FALSE(MeloAnswerInTime(q, q + 90.0 / 100000 + 1e-9, MeloCycleAnswerTime(75), 1));
}

TEST(MelodyCycleRules, TheCycleRowConfiguresVoicesClefsOverlapAndRange) {
  TMeloParams p;
  p.Cle = (7u << 16) | 0x3210;
  p.Overlaps = (4u << 16) | (3u << 8) | 2u;
  p.LowNote = 55;
  p.HighNote = 79;
  p.LineUp = 2;
  p.LineDown = 3;
  p.Mode = 2;
  p.Tonic = 5;
  p.CountStartNotes = 4;
  p.CountFinalNotes = 9;
  p.Tempo = 0;
  struct Case {
    uint8_t polyphonie;
    int voices;
    uint8_t overlap;
    bool doubleStaff;
    uint8_t staffs, clef1, clef4;
  };
  const Case cases[] = {
      {128, 1, 9, true, 2, 9, 8},  // grand staff (7 in bits 16-19), own overlap kept
      {1, 1, 9, true, 2, 9, 8},
      {64, 2, 4, false, 2, 2, 5},
      {32, 3, 3, false, 3, 2, 5},
      {16, 4, 2, false, 4, 2, 5},
      {4, 4, 2, false, 4, 2, 5},
      {99, 1, 9, true, 2, 9, 8},  // not a voice value: one voice
  };
  for (const Case& c : cases) {
    const TMeloCycleConfig k = MeloCycleConfig(c.polyphonie, p, 0x81, 9);
    EXPECT_EQ(k.Voices, c.voices) << int(c.polyphonie);
    EXPECT_EQ(k.VoiceOverlap, c.overlap) << int(c.polyphonie);
    EXPECT_EQ(k.DoubleStaff, c.doubleStaff) << int(c.polyphonie);
    EXPECT_EQ(k.StaffCount, c.staffs) << int(c.polyphonie);
    EXPECT_EQ(k.Clef1, c.clef1) << int(c.polyphonie);
    EXPECT_EQ(k.Clef4, c.clef4) << int(c.polyphonie);
    EXPECT_EQ(k.RangeWord, 55 | (79 << 8));
    EXPECT_EQ(k.IntervalMask, 0x81u);
    EXPECT_EQ(k.MinNotes, 4);
    EXPECT_EQ(k.MaxNotes, 9);
  }
  const TMeloCycleConfig two = MeloCycleConfig(64, p, 0, 0);
  EXPECT_EQ(two.Clef2, 3);
  EXPECT_EQ(two.Clef3, 4);
  // One voice: 0 is the treble clef, 5 the F clef on line 3.
  for (const auto& [bits, clef] : {std::pair{0u, 2}, std::pair{5u, 7}}) {
    p.Cle = bits << 16;
    const TMeloCycleConfig one = MeloCycleConfig(128, p, 0, 0);
    EXPECT_FALSE(one.DoubleStaff);
    EXPECT_EQ(one.StaffCount, 1);
    EXPECT_EQ(one.Clef1, clef);
  }
}

// ---------------------------------------------------------------- the window and the program

const QString kMu = QString(kProgressSeparator);

bool WriteNote(TStaff* st, int note) {
  for (int y = 0; y < st->height(); ++y) {
    testing::Move(st, QPointF(3, y));
    if (StaffPositionToNote(st->CurrentPosition, st) == note) {
      testing::Click(st, QPointF(3, y));
      return true;
    }
  }
  return false;
}

// Writes the melody on the staff (one voice), right or with its first note wrong.
void WriteMelody(TForm_Cantabo* w, bool right) {
  TCantabo* m = w->Canvas()->MonoEngine();
  for (int i = 1; i <= m->NoteCount; ++i) {
    TStaff* st = w->Canvas()->Staffs()->Column(1, i)->Staff;
    const int note = m->MelodyNotes[i];
    if (!right && i == 1) {
      bool written = false;
      for (int d : {2, -2, 1, -1, 3, -3})
        if ((written = WriteNote(st, note + d))) break;
      EXPECT_TRUE(written);
    } else {
      EXPECT_TRUE(WriteNote(st, note)) << "note " << note << " at " << i;
    }
  }
  testing::Move(w->Canvas(), QPointF(2, 2));
}

class MelodyCycleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Bruno", "Anne"}));
    RegisterProgramWindows();
    RegisterMelodyWindow();
    SetClockForTesting([this] { return now_; });
    QSqlDatabase db = OpenCurriculumData().SchemaBase();
    using testing::InsertCycle;
    // One voice on the treble clef, 3 to 4 notes within an octave.
    const QVariantMap one{{"polyphonie", 128}, {"Clé", 0},        {"LowNote", 60},      {"HighNote", 72},
                          {"LineUp", 2},       {"LineDown", 2},   {"Mode", 1},          {"Tonic", 1},
                          {"ISelect", 0},      {"Tempo", 0},      {"countStartNotes", 3}, {"countFinalNotes", 4}};
    ASSERT_TRUE(InsertCycle(db, "ShemMelo", "Dictée", one));
    QVariantMap longer = one;
    longer["countStartNotes"] = 5;
    longer["countFinalNotes"] = 9;
    ASSERT_TRUE(InsertCycle(db, "ShemMelo", "Suite", longer));
    QVariantMap two = one;
    two["polyphonie"] = 64;
    two["Clé"] = 0x60;  // top staff treble, second staff F clef
    two["Overlaps"] = 3 << 16;
    two["Tempo"] = 75;
    two["ISelect"] = 0x3;
    two["countFinalNotes"] = 9;
    ASSERT_TRUE(InsertCycle(db, "ShemMelo", "Deux voix", two));
    ASSERT_TRUE(testing::InsertCurriculum(db, "Mélodies", {"30%Dictée", "31%Suite"}));
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Mélodies"));
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Melody, nullptr);
    RegisterCycleOpener(TModule::Melody, nullptr);
    Settle();
    SetClockForTesting(nullptr);
    FreeCurriculumData();
    ExitVocaris();
  }
  void LogIn(TForm_Vocaris& main, const QString& pupil) { testing::LogInForCurriculum(main, pupil); }
  void WaitPlayed(TForm_Cantabo* w) {
    testing::RunUntil(clock_, [w] { return w->CommandState() == 3; }, clock_.NowMicros() / 1000 + 60000);
    ASSERT_EQ(w->CommandState(), 3);
  }
  // The current melody answered (played first when none is), then checked.
  void Answer(TForm_Cantabo* w, bool right) {
    if (w->CommandState() == 0 || w->CommandState() == 2) PointAndClick(w->CommandButton);
    ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
    WriteMelody(w, right);
    PointAndClick(w->AnswerButton);
  }
  // Moves on to the next melody unless a length change already played one.
  void Next(QPointer<TForm_Cantabo> w) {
    if (!w || !w->isVisible() || w->CommandState() != 3) return;
    if (w->NextButton->isVisible()) PointAndClick(w->NextButton);
    else w->NextMelody();
  }

  TVirtualClock clock_;
  TDateTime now_ = 46000.5;
};

TUser CyclePupil(const QString& entry, const QString& state, const QString& progress) {
  TUser u;
  u.Name = "Anne";
  u.Code = 2;
  u.Evolution = true;
  u.Schema = "Mélodies";
  u.Cycles << entry;
  u.CycleIndexes << "0";
  u.CycleStates << state;
  u.CycleProgress << progress;
  return u;
}

TEST_F(MelodyCycleProgram, ATwoVoiceCycleOpensLockedCountsEachVoiceAndTheExitButtonKeepsLengthAndCounters) {
  TUser u = CyclePupil("31%Deux voix", "07", "0100");
  QPointer<TForm_Cantabo> w = OpenMelodyCycle(u, 1, 0, 0);
  ASSERT_TRUE(w);
  w->showNormal();
  Settle();
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_TRUE(w->ExerciseStarted());
  EXPECT_TRUE(w->Polyphonic());
  EXPECT_EQ(w->VoiceCount(), 2);
  ASSERT_TRUE(w->Canvas() && w->Canvas()->PolyEngine());
  EXPECT_EQ(w->Canvas()->NoteCount, 7);
  EXPECT_EQ(w->Settings().VoiceOverlap, 3);
  EXPECT_EQ(w->Settings().Clef1, 2);
  EXPECT_EQ(w->Settings().Clef2, 8);
  EXPECT_EQ(w->Settings().RangeWord, 60 | (72 << 8));
  EXPECT_FALSE(w->Settings().AutoSaveParams);
  EXPECT_TRUE(w->ResAutSave->isChecked());
  EXPECT_FALSE(w->ResAutSave->isEnabled());
  EXPECT_FALSE(w->ParamImport->isEnabled());
  // Staves, clefs, note count, scale and intervals are the cycle's.
  EXPECT_FALSE(w->Taille1->isEnabled());
  EXPECT_FALSE(w->System2->isEnabled());
  EXPECT_TRUE(w->ModeVoir->isChecked());
  EXPECT_TRUE(w->Adaptor1->isChecked());
  w->Tonalite1->trigger();
  TForm_Gamme* scale = DialogOf<TForm_Gamme>(w);
  ASSERT_NE(scale, nullptr);
  EXPECT_FALSE(scale->BitBtn_OK->isEnabled());
  scale->close();
  Settle();
  w->ISelect->trigger();
  TForm_Inter_Select* intervals = DialogOf<TForm_Inter_Select>(w);
  ASSERT_NE(intervals, nullptr);
  EXPECT_FALSE(intervals->BitBtn2->isEnabled());
  intervals->close();
  Settle();
  EXPECT_EQ(w->Cycle().Counters.Level, 1);
  EXPECT_EQ(w->Cycle().Counters.Misses, 0);
  EXPECT_NEAR(w->Generator()->AnswerTimeLimit * 86400.0, 75.0, 1e-6);
  EXPECT_NEAR(u.CycleTimeValue * 86400.0, 75.0, 1e-6);
  EXPECT_TRUE(w->Generator()->Adaptator);
  // Seconds and minor seconds are kept out.
  EXPECT_EQ(w->Generator()->IntervalWeights[1], 0);
  EXPECT_EQ(w->Generator()->IntervalWeights[2], 0);
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Deux voix"));
  EXPECT_TRUE(w->windowTitle().contains(GetMessageText(1172)));
  EXPECT_TRUE(w->windowTitle().contains(GetMessageText(758) + "\u00A0: Mélodies"));

  // Lengthening by hand stops at the cycle's final length.
  testing::Dialogs().Clear();
  w->SetNoteCount(12);
  EXPECT_EQ(w->Canvas()->NoteCount, 9);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(842)));
  w->SetNoteCount(7);

  // One check of two voices counts twice: both right lengthen the melody.
  PointAndClick(w->CommandButton);
  testing::RunUntil(clock_, [&] { return w->CommandState() == 3; }, clock_.NowMicros() / 1000 + 60000);
  ASSERT_EQ(w->CommandState(), 3);
  TPolyCantabo* p = w->Canvas()->PolyEngine();
  for (int v = 1; v <= 2; ++v)
    for (int i = 1; i <= 7; ++i)
      EXPECT_TRUE(WriteNote(w->Canvas()->Staffs()->Column(v, i)->Staff, p->MelodyNotes[v][i])) << v << "/" << i;
  testing::Move(w->Canvas(), QPointF(2, 2));
  PointAndClick(w->AnswerButton);
  EXPECT_TRUE(p->AllRight);
  EXPECT_EQ(w->Canvas()->NoteCount, 8);
  EXPECT_EQ(w->Cycle().Counters.Level, 0);

  PointAndClick(w->ExitButton);
  Settle();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_EQ(u.CycleStates[0], "08");
  EXPECT_EQ(u.CycleProgress[0], "0000");
  if (w) delete w.data();
}

TEST_F(MelodyCycleProgram, ACycleMissingFromTheBaseOpensNoWindow) {
  testing::Dialogs().Clear();
  TUser u = CyclePupil("31%Absent", "05", "0000");
  EXPECT_EQ(OpenMelodyCycle(u, 1, 0, 0), nullptr);
  EXPECT_EQ(Form_Cantabo, nullptr);
  EXPECT_FALSE(testing::Dialogs().ShownTexts().isEmpty());  // the reader told the pupil
  EXPECT_EQ(OpenMelodyCycle(u, 2, 0, 0), nullptr);          // no such line
  EXPECT_EQ(u.CycleStates[0], "05");
  EXPECT_EQ(u.CycleProgress[0], "0000");
}

TEST_F(MelodyCycleProgram, MissesShortenTheMelodyAndTheWorkingTimeEndsTheSession) {
  TUser u = CyclePupil("31%Suite", "06", "0000");
  QPointer<TForm_Cantabo> w = OpenMelodyCycle(u, 1, 0, 10.0 / 1440);
  ASSERT_TRUE(w);
  w->showNormal();
  w->resize(1100, 780);
  Settle();
  EXPECT_EQ(w->Cycle().ObjectiveKind, 1);
  EXPECT_TRUE(w->Clock->Countdown);
  ASSERT_EQ(w->Canvas()->NoteCount, 6);
  // Two misses in time: one note less.
  ASSERT_NO_FATAL_FAILURE(Answer(w, false));
  EXPECT_EQ(w->Cycle().Counters.Misses, 1);
  Next(w);
  ASSERT_NO_FATAL_FAILURE(Answer(w, false));
  EXPECT_EQ(w->Canvas()->NoteCount, 5);
  EXPECT_EQ(w->Cycle().Counters.Misses, 0);
  // At the shortest melody further misses leave the length.
  ASSERT_NO_FATAL_FAILURE(Answer(w, false));
  Next(w);
  ASSERT_NO_FATAL_FAILURE(Answer(w, false));
  EXPECT_EQ(w->Canvas()->NoteCount, 5);
  EXPECT_EQ(w->Cycle().Counters.Misses, 2);
  Next(w);
  // An answer given too late changes nothing.
  ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
  now_ += 60.0 / 86400;
  WriteMelody(w, true);
  PointAndClick(w->AnswerButton);
  EXPECT_EQ(w->Cycle().Counters.Level, 0);
  EXPECT_EQ(w->Cycle().Counters.Misses, 2);
  // The countdown reaches zero: length and counters are kept.
  SendWindowMessage(w->Handle(), WM_CLOCKALERT, 5, 0);
  Settle();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_EQ(u.CycleStates[0], "05");
  EXPECT_EQ(u.CycleProgress[0], "0002");
  if (w) delete w.data();
}

TEST_F(MelodyCycleProgram, ANumberOfAnswersEndsTheSessionWithItsCounters) {
  TUser u = CyclePupil("31%Suite", "06", "0000");
  QPointer<TForm_Cantabo> w = OpenMelodyCycle(u, 1, 2, 1.0);
  ASSERT_TRUE(w);
  w->showNormal();
  w->resize(1100, 780);
  Settle();
  EXPECT_EQ(w->Cycle().ObjectiveKind, 2);
  EXPECT_EQ(w->Cycle().TimeObjective, 0);
  EXPECT_FALSE(w->Clock->Countdown);
  ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  Next(w);
  ASSERT_TRUE(w && w->isVisible());
  ASSERT_NO_FATAL_FAILURE(Answer(w, false));
  Settle();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_EQ(u.CycleStates[0], "06");
  EXPECT_EQ(u.CycleProgress[0], "0101");
  if (w) delete w.data();
}

TEST_F(MelodyCycleProgram, ScreenshotsOfACycleInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    TUser u = CyclePupil("31%Suite", "06", "0000");
    QPointer<TForm_Cantabo> w = OpenMelodyCycle(u, 1, 0, 0);
    ASSERT_TRUE(w);
    w->showNormal();
    w->resize(1100, 780);
    w->Relabel();
    Settle();
    PointAndClick(w->CommandButton);
    ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
    w->Clock->TimerFired();
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    EXPECT_TRUE(w->grab().save(::vocaris::testing::ScreenshotFolder() + "/cantabo_cycle_" + (lang ? "en" : "fr") + ".png"));
    w->close();
    Settle();
    if (w) delete w.data();
  }
}

TEST_F(MelodyCycleProgram, APupilMastersHerMelodyCycleAndItsFollowUpIsStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  EXPECT_TRUE(main.Router().EvolutionMode) << testing::Dialogs().ShownTexts().join('|').toStdString() << " / "
      << Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString().toStdString();
  ASSERT_EQ(main.Session.OpenCycleCount(), 1);
  QPointer<TForm_Cantabo> w = Form_Cantabo;
  ASSERT_TRUE(w);
  w->MaximiseOnStart = false;
  w->showNormal();
  w->resize(1100, 780);
  Settle();
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Dictée"));
  EXPECT_EQ(w->Canvas()->NoteCount, 3);

  // Two right answers in time: four notes, and a new melody plays at once.
  ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  EXPECT_EQ(w->Cycle().Counters.Level, 1);
  Next(w);
  ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  EXPECT_EQ(w->Canvas()->NoteCount, 4);
  EXPECT_EQ(w->Cycle().Counters.Level, 0);
  EXPECT_EQ(w->CommandState(), 1);
  // Two more at the final length validate the cycle.
  testing::Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  Next(w);
  ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  Settle();
  Settle();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains("Le cycle Dictée\nest validé."))
      << testing::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(Form_Cantabo, nullptr);
  EXPECT_FALSE(main.Router().EvolutionMode);
  // The validated cycle gave way to its follow-up, stored with its start state.
  const QString stored =
      Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString();
  EXPECT_EQ(stored, "31%05" + kMu + "0000\r\n") << stored.toStdString();
  EXPECT_EQ(testing::Count("SELECT count(*) FROM VocarData WHERE Session = 'Cantabo 1 voix'"), 1);
}

// Every end of a session, free or in a cycle, stores the duration the
// pupil's Quit would: the clock's, which runs while the window is active.
TEST_F(MelodyCycleProgram, EveryEndOfASessionStoresTheDurationQuitWould) {
  auto advance = [this](int seconds) {
    now_ += seconds / 86400.0;
    clock_.AdvanceMs(seconds * 1000);
  };
  testing::TDurationWalk walk;
  walk.Open = [this](TForm_Vocaris& main, bool curriculum) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", curriculum));
    if (!curriculum) PointAndClick(main.Block(kMelodyBlock));
    QPointer<TForm_Cantabo> w = Form_Cantabo;
    ASSERT_TRUE(w);
    w->MaximiseOnStart = false;
    w->showNormal();
    w->resize(1100, 780);
    Settle();
    if (!curriculum) {
      PointAndClick(w->StartButtons[TForm_Cantabo::scMono]);
      Settle();
      if (w->ResAutSave->isChecked()) w->ResAutSave->trigger();
    }
    testing::Activate(w);
    if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
    ASSERT_NO_FATAL_FAILURE(Answer(w, true));
    ASSERT_TRUE(w->Clock->Running());
  };
  walk.Work = [advance](int seconds) {
    advance(seconds);
    Form_Cantabo->Clock->TimerFired();
  };
  walk.Away = [advance](int seconds) { testing::AwayFrom(Form_Cantabo, [&] { advance(seconds); }); };
  walk.SetAutoSave = [] { Form_Cantabo->ResAutSave->trigger(); };
  walk.Quit = [] {
    PointAndClick(Form_Cantabo->ExitButton);
    Settle();
  };
  walk.Window = []() -> QWidget* { return Form_Cantabo; };
  walk.Expected = [](bool, int active, int) {
    EXPECT_GE(Form_Cantabo->Clock->GetTime() * 86400.0, active - 0.5);
    return Form_Cantabo->Clock->GetElapsedText();
  };
  walk.Between = [] {
    ExitVocaris();
    // The cycle from its start each time: the level a session stored would
    // lengthen the next melody at its first right answer.
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Mélodies"));
  };
  testing::ExpectEveryEndStoresTheDurationQuitWould(walk);
}

// Every end of a cycle's session stores the pupil's place in it as her Quit
// would: the melody length and the level counters (a logout or a signal
// stored nothing of it).
TEST_F(MelodyCycleProgram, EveryEndOfACycleStoresTheProgressQuitWould) {
  testing::TProgressWalk walk;
  walk.Pupil = "Anne";
  walk.Curriculum = "Mélodies";
  walk.Open = [this](TForm_Vocaris& main) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
    QPointer<TForm_Cantabo> w = Form_Cantabo;
    ASSERT_TRUE(w);
    w->MaximiseOnStart = false;
    w->showNormal();
    w->resize(1100, 780);
    Settle();
    ASSERT_NO_FATAL_FAILURE(Answer(w, true));
  };
  // A wrong melody: a miss counted, the length kept.
  walk.Work = [this] {
    QPointer<TForm_Cantabo> w = Form_Cantabo;
    ASSERT_TRUE(w);
    Next(w);
    ASSERT_NO_FATAL_FAILURE(Answer(w, false));
    ASSERT_TRUE(w);
  };
  walk.Quit = [] {
    PointAndClick(Form_Cantabo->ExitButton);
    Settle();
  };
  walk.Window = []() -> QWidget* { return Form_Cantabo; };
  walk.Expected = [] {
    const TMeloCounters& c = Form_Cantabo->Cycle().Counters;
    return TCycleStart{QString("%1").arg(Form_Cantabo->Settings().NoteCount, 2, 16, QChar('0')).toUpper(),
                       EncodeMeloCycleState(c.Level, c.Misses)};
  };
  walk.Between = [this] {
    ExitVocaris();
    now_ += 60.0 / 86400.0;  // the next session starts later
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Mélodies"));
  };
  testing::ExpectEveryEndStoresTheProgressQuitWould(walk);
}

}  // namespace
}  // namespace vocaris
