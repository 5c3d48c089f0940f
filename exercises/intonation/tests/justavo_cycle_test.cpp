// The intonation curriculum cycle: its range rules without a window, and a
// cycle run through the main window's session sequence.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include "controls/tests/control_test_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/testing/curriculum_rows.h"
#include "exercises/frame/testing/cycle_progress.h"
#include "exercises/frame/testing/session_duration.h"
#include "dbstructure/user.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_cycle.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/intonation/reading_canvas.h"
#include "controls/horloge.h"
#include "foundation/date_time.h"
#include "foundation/message_tables.h"
#include "platform/midi_in.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/curriculum_login.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Row;
using testing::Settle;

TEST(IntonCycleRules, MasteredWeakAndTheProgressDigit) {
  struct Case {
    int right, asked;
    bool mastered, weak;
    uint8_t digit;
  } cases[] = {{2, 5, true, true, 4},   {1, 1, false, false, 10}, {2, 1, true, false, 15},
               {0, 2, false, true, 0},  {5, 7, true, false, 7},   {9, 1, true, false, 15},  // 90 held to 15
               {0, 0, false, false, 0}, {2, 6, false, true, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(IntonNoteMastered(c.right, c.asked), c.mastered) << c.right << "/" << c.asked;
    EXPECT_EQ(IntonNoteWeak(c.right, c.asked), c.weak) << c.right << "/" << c.asked;
    EXPECT_EQ(IntonProgressDigit(c.right, c.asked), c.digit) << c.right << "/" << c.asked;
  }
  // The stored text keeps one digit per note even for a held value.
  TNoteValues notes{};
  notes[60 - 21] = IntonProgressDigit(9, 1);
  notes[61 - 21] = 4;
  EXPECT_EQ(EncodeIntonNoteProgress(notes, 60 | (62 << 8)), "F40");
}

bool CMajor(int n) {
  const int pc = n % 12;
  return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

TEST(IntonCycleRules, TheRangeTestByActivity) {
  TIntonNoteCounts right{}, asked{};
  TIntonRangeView v;
  v.low = 60;
  v.high = 64;
  v.right = &right;
  v.asked = &asked;
  v.isScaleNote = CMajor;
  v.isReachable = [](int n) { return n != 62; };
  // Nothing asked: the pad widens (an unasked note never holds it back);
  // dictation and the other readings are held by every scale note.
  v.activity = jaPadReading;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::Widen);
  v.activity = jaKeyboardReading;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::None);
  // All reachable scale notes mastered: dictation widens (62 is out of reach).
  for (int n : {60, 64}) right[static_cast<size_t>(n)] = asked[static_cast<size_t>(n)] = 2;
  v.activity = jaDictation;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::Widen);
  v.activity = jaSungReading;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::None);
  // A weak scale note narrows; a weak note out of the scale does not.
  asked[61] = 3;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::None);
  asked[62] = 3;
  right[62] = 1;
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::Narrow);
  v.activity = jaDictation;  // unreachable: no narrowing on its account, and it does not hold widening
  EXPECT_EQ(IntonRangeTest(v), TIntonRangeMove::Widen);
}

TEST(IntonCycleRules, WideningNarrowingAndTheVocalRange) {
  auto below = [](int n) {
    for (int m = n - 1; m >= 21; --m)
      if (CMajor(m)) return m;
    return n;
  };
  auto above = [](int n) {
    for (int m = n + 1; m <= 108; ++m)
      if (CMajor(m)) return m;
    return n;
  };
  TIntonRangeStep s = WidenIntonRange(60, 64, 55, 72, below, above);
  EXPECT_EQ(s.low, 59);
  EXPECT_EQ(s.high, 65);
  EXPECT_TRUE(s.moved);
  EXPECT_FALSE(s.validate);
  s = WidenIntonRange(60, 72, 60, 72, below, above);  // covering the target: validated
  EXPECT_TRUE(s.validate);
  EXPECT_FALSE(s.moved);
  s = WidenIntonRange(55, 72, 55, 77, below, above);
  EXPECT_EQ(s.low, 55);
  EXPECT_EQ(s.high, 74);
  // Narrowing moves an end only more than 2 semitones from the centre...
  s = NarrowIntonRange(57, 67, 62, 0, below, above);
  EXPECT_EQ(s.low, 59);
  EXPECT_EQ(s.high, 65);
  s = NarrowIntonRange(60, 64, 62, 0, below, above);
  EXPECT_FALSE(s.moved);
  // ...then widens again to hold the second smallest open interval.
  s = NarrowIntonRange(60, 64, 62, 7, below, above);
  EXPECT_GE(s.high - s.low, 7);
  EXPECT_EQ(s.high, 66);
  EXPECT_EQ(s.low, 57);
  // Sung reading: target and range brought into the voice.
  const TIntonVocalFit f = FitIntoVocalRange(55, 67, {48, 72, 50, 62, 56});
  EXPECT_EQ(f.targetLow, 55);
  EXPECT_EQ(f.targetHigh, 67);
  EXPECT_EQ(f.low, 55);
  EXPECT_EQ(f.high, 67);
  EXPECT_GT(f.centre, f.low);
  EXPECT_LT(f.centre, f.high);
}

class JustavoCycleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Bruno", "Anne"}));
    RegisterProgramWindows();
    RegisterIntonationWindow();
    QSqlDatabase db = OpenCurriculumData().SchemaBase();
    // Pad reading around D4 with the whole target already reached: three
    // natural notes to master.
    const QVariantMap pad{{"Activite", 128}, {"Clé", 2},   {"StartNote", 62}, {"LowNote", 60},
                          {"HighNote", 64},  {"LineUp", 2}, {"LineDown", 2},   {"Mode", 1},
                          {"Tonic", 1},      {"ISelect", 0}, {"Tempo", 1}};
    ASSERT_TRUE(testing::InsertCycle(db, "ShemInton", "Lire", pad));
    QVariantMap dictation = pad;
    dictation["Activite"] = 32;
    dictation["HighNote"] = 72;
    ASSERT_TRUE(testing::InsertCycle(db, "ShemInton", "Ecouter", dictation));
    ASSERT_TRUE(testing::InsertCurriculum(db, "Notes", {"20%Lire", "21%Ecouter"}));
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Notes"));
  }
  void TearDown() override {
    if (Form_Justavo) {
      Form_Justavo->close();
      Settle();
    }
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Intonation, nullptr);
    RegisterCycleOpener(TModule::Intonation, nullptr);
    Settle();
    FreeCurriculumData();
    ExitVocaris();
  }
  void LogIn(TForm_Vocaris& main, const QString& pupil) { testing::LogInForCurriculum(main, pupil); }
};

// The pupil reads her notes on a MIDI keyboard until every note of the range
// is mastered: the cycle is validated, its result stored, and the session
// goes on to the follow-up cycle.
TEST_F(JustavoCycleProgram, APadReadingCycleIsValidatedThroughTheSessionSequence) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  ASSERT_TRUE(main.Router().EvolutionMode);
  QPointer<TForm_Justavo> w = Form_Justavo;
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->CycleMode);
  EXPECT_EQ(w->Activity, jaPadReading);
  EXPECT_FALSE(w->DictationButton->isVisible());
  EXPECT_EQ(w->Range, 60 | (64 << 8));
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Lire"));
  EXPECT_TRUE(w->ResAutSave->isChecked());
  EXPECT_FALSE(w->AutoSaveSettings);
  PointAndClick(w->CommandButton);
  Settle();
  now += 125.0 / 86400.0;  // the pupil reads for a while
  testing::Dialogs().Clear();
  for (int k = 0; k < 40 && w; ++k) {
    const uint32_t note = w->Engine()->CurrentNote;
    keyboard->Inject(0x500090u | (note << 8));
    keyboard->Flush();
    // Each wait ends on the state it waits for; its limit only stops a hang.
    testing::WaitUntil([&] { return !w || !w->Engine() || w->Engine()->AnswerCount > k; }, 60000);
    if (!w || !w->Engine()) break;
    keyboard->Inject(0x400080u | (note << 8));
    keyboard->Flush();
    testing::WaitUntil([&] { return !w || !w->Engine() || !w->Answered; }, 60000);
  }
  Settle();
  Settle();
  EXPECT_FALSE(w);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains("Le cycle Lire\nest validé."))
      << testing::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(testing::Count("SELECT count(*) FROM VocarData WHERE Session = 'Lecture'"), 1);
  // Its duration is the whole time the window was active, to the validation.
  EXPECT_EQ(Row("SELECT Duree FROM VocarData").value(0).toString(), testing::ClockDuration(125));
  EXPECT_EQ(Form_Justavo, nullptr);
  EXPECT_FALSE(main.Router().EvolutionMode);
  // The validated cycle gave way to its follow-up, stored with its start range.
  const QString stored =
      Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString();
  EXPECT_EQ(stored, "21%3C40" + QString(kProgressSeparator) + "00\r\n") << stored.toStdString();
}

// Leaving a dictation cycle by its exit button keeps the range and one
// progress digit per note, held to one hexadecimal digit.
TEST_F(JustavoCycleProgram, LeavingACycleStoresItsRangeAndProgress) {
  TUser u;
  u.Name = "Anne";
  u.Code = 2;
  u.Evolution = true;
  u.Schema = "Notes";
  u.Cycles << "21%Ecouter";
  u.CycleIndexes << "0";
  u.CycleStates << "3C40";
  u.CycleProgress << QString(kProgressSeparator) + "88888";
  QPointer<TForm_Justavo> w = OpenIntonationCycle(u, 1, 0, 0);
  ASSERT_TRUE(w);
  Settle();
  EXPECT_EQ(w->Activity, jaDictation);
  EXPECT_EQ(w->Cycle().NoteRight[60], 8);  // seeded from the stored digits
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  const int target = e->CurrentNote;
  // The note answered right on the staff, in time.
  bool answered = false;
  for (int sys = 1; sys <= w->Canvas()->SystemCount && !answered; ++sys) {
    TStaff* st = w->Canvas()->Page()->SlotStaff(sys, 3);
    for (int y = 0; y < st->height() && !answered; ++y) {
      testing::Move(st, QPointF(3, y));
      if (st->NoteVisible && StaffPositionToNote(st->CurrentPosition, st) == target) {
        testing::Click(st, QPointF(3, y));
        answered = true;
      }
    }
  }
  ASSERT_TRUE(answered);
  Settle();
  EXPECT_EQ(e->RightCount, 1);
  PointAndClick(w->ExitButton);
  Settle();
  Settle();
  EXPECT_EQ(u.CycleStates[0], "3C40");
  QString digits(5, QLatin1Char('0'));
  digits[target - 60] = QLatin1Char('F');  // (8 + 1) x 10 / 1, held to 15
  EXPECT_EQ(u.CycleProgress[0], digits);
  EXPECT_EQ(testing::Count("SELECT count(*) FROM VocarData WHERE Session = 'Justavo'"), 1);
  if (w) delete w.data();
}

// While the pupil works in another window, neither the session clock nor the
// cycle's active time runs.
TEST_F(JustavoCycleProgram, TimeSpentInAnotherWindowIsNotCounted) {
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  const TDateTime minute = 1.0 / 1440.0;
  TUser u;
  u.Name = "Anne";
  u.Code = 2;
  u.Evolution = true;
  u.Schema = "Notes";
  u.Cycles << "21%Ecouter";
  u.CycleIndexes << "0";
  u.CycleStates << "3C40";
  u.CycleProgress << QString(kProgressSeparator) + "00000";
  QPointer<TForm_Justavo> w = OpenIntonationCycle(u, 1, 0, 0);
  ASSERT_TRUE(w);
  auto activate = [](QWidget* window) {
    window->activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(window, 2000));
    Settle();
  };
  activate(w);
  if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
  PointAndClick(w->CommandButton);
  Settle();
  EXPECT_TRUE(w->Clock->Running());
  now += minute;
  QWidget other;
  other.show();
  activate(&other);
  ASSERT_FALSE(w->isActiveWindow());
  EXPECT_FALSE(w->Clock->Running());
  EXPECT_NEAR(w->ActiveTime(), minute, 1e-9);
  now += 10 * minute;  // away
  activate(w);
  EXPECT_TRUE(w->Clock->Running());
  now += minute;
  activate(&other);
  EXPECT_NEAR(w->ActiveTime(), 2 * minute, 1e-9);
  activate(w);
  PointAndClick(w->ExitButton);
  Settle();
  Settle();
  if (w) delete w.data();
}

// Every end of a session, free or in a cycle, stores the duration the
// pupil's Quit would: a cycle's is its active time (a validation lost the last
// period), free practice's the clock's.
TEST_F(JustavoCycleProgram, EveryEndOfASessionStoresTheDurationQuitWould) {
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  TVirtualClock clock;
  auto advance = [&](int seconds) {
    now += seconds / 86400.0;
    clock.AdvanceMs(seconds * 1000);
  };
  testing::TDurationWalk walk;
  walk.Open = [](TForm_Vocaris& main, bool curriculum) {
    auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
    ASSERT_TRUE(keyboard);
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", curriculum));
    QPointer<TForm_Justavo> w =
        curriculum ? Form_Justavo : testing::OpenExerciseBlock(main, kIntonationBlock, Form_Justavo);
    ASSERT_TRUE(w);
    if (!curriculum) {
      if (w->ResAutSave->isChecked()) w->ResAutSave->trigger();
      PointAndClick(w->InstrumentButton);
      Settle();
    }
    testing::Activate(w);
    if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
    PointAndClick(w->CommandButton);
    Settle();
    // One note read right: far from mastering the range.
    const uint32_t note = w->Engine()->CurrentNote;
    keyboard->Inject(0x500090u | (note << 8));
    keyboard->Flush();
    for (int i = 0; i < 200 && w && w->Engine()->AnswerCount == 0; ++i) Settle();
    keyboard->Inject(0x400080u | (note << 8));
    keyboard->Flush();
    Settle();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Engine()->AnswerCount, 1);
    ASSERT_TRUE(w->Clock->Running());
  };
  walk.Work = [advance](int seconds) {
    advance(seconds);
    Form_Justavo->Clock->TimerFired();
  };
  walk.Away = [advance](int seconds) { testing::AwayFrom(Form_Justavo, [&] { advance(seconds); }); };
  walk.SetAutoSave = [] { Form_Justavo->ResAutSave->trigger(); };
  walk.Quit = [] {
    PointAndClick(Form_Justavo->ExitButton);
    Settle();
    Settle();
  };
  walk.Window = []() -> QWidget* { return Form_Justavo; };
  walk.Expected = [](bool curriculum, int active, int) {
    EXPECT_GE(Form_Justavo->Clock->GetTime() * 86400.0, active - 0.5);
    return curriculum ? testing::ClockDuration(active) : Form_Justavo->Clock->GetElapsedText();
  };
  walk.Between = [] {
    ExitVocaris();
    Settle();
    // The cycle starts again: the notes read right would master the range.
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Notes"));
  };
  testing::ExpectEveryEndStoresTheDurationQuitWould(walk);
}

// Every end of a cycle's session stores the pupil's place in it as her Quit
// would: the working range and each note's progress digit (a logout or a
// signal stored nothing of it).
TEST_F(JustavoCycleProgram, EveryEndOfACycleStoresTheProgressQuitWould) {
  TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0);
  SetClockForTesting([&now] { return now; });
  struct RealClockAgain {
    ~RealClockAgain() { SetClockForTesting({}); }
  } realClockAgain;
  // The note asked, read right on the MIDI keyboard.
  auto readRight = [] {
    auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
    ASSERT_TRUE(keyboard);
    QPointer<TForm_Justavo> w = Form_Justavo;
    ASSERT_TRUE(w);
    const int answers = w->Engine()->AnswerCount;
    const uint32_t note = w->Engine()->CurrentNote;
    keyboard->Inject(0x500090u | (note << 8));
    keyboard->Flush();
    for (int i = 0; i < 200 && w && w->Engine()->AnswerCount == answers; ++i) Settle();
    keyboard->Inject(0x400080u | (note << 8));
    keyboard->Flush();
    Settle();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Engine()->AnswerCount, answers + 1);
  };
  testing::TProgressWalk walk;
  walk.Pupil = "Anne";
  walk.Curriculum = "Notes";
  walk.Open = [readRight](TForm_Vocaris& main) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
    QPointer<TForm_Justavo> w = Form_Justavo;
    ASSERT_TRUE(w);
    testing::Activate(w);
    if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
    PointAndClick(w->CommandButton);
    Settle();
    ASSERT_NO_FATAL_FAILURE(readRight());
  };
  walk.Work = readRight;
  walk.Quit = [] {
    PointAndClick(Form_Justavo->ExitButton);
    Settle();
    Settle();
  };
  walk.Window = []() -> QWidget* { return Form_Justavo; };
  walk.Expected = [] {
    const TIntonationCycle& c = Form_Justavo->Cycle();
    const uint16_t range = Form_Justavo->Range;
    TNoteValues progress{};
    for (int n = range & 0xFF; n <= range >> 8; ++n) {
      const size_t k = static_cast<size_t>(n);
      progress[k - 21] = c.NoteProgress[k] != 0 ? c.NoteProgress[k] : IntonProgressDigit(c.NoteRight[k], c.NoteAsked[k]);
    }
    return TCycleStart{HexByte(static_cast<uint8_t>(range & 0xFF)) + HexByte(static_cast<uint8_t>(range >> 8)),
                       EncodeIntonNoteProgress(progress, range)};
  };
  walk.Between = [&now] {
    ExitVocaris();
    Settle();
    now += 60.0 / 86400.0;  // the next session starts later
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Notes"));
  };
  testing::ExpectEveryEndStoresTheProgressQuitWould(walk);
}

}  // namespace
}  // namespace vocaris
