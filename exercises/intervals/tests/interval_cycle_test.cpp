// The interval window in a curriculum cycle: the rules of its groups and
// objective, and a pupil's curriculum session through the whole program
// (login in curriculum mode, the cycles' windows one after the other, the
// progress stored at the end).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include "controls/bouton.h"
#include "controls/horloge.h"
#include "controls/tests/control_test_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/cycle_packing.h"
#include "curriculum/testing/curriculum_rows.h"
#include "exercises/frame/testing/cycle_progress.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_close_settings.h"
#include "exercises/frame/testing/session_duration.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_cycle.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_keys.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/key_codes.h"
#include "platform/testing/test_env.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Row;
using testing::Settle;

// ---------------------------------------------------------------- rules

std::array<uint8_t, 25> OpenOnly(std::initializer_list<int> open) {
  std::array<uint8_t, 25> w{};
  for (int i : open) w[static_cast<size_t>(i)] = 10;
  return w;
}

TEST(IntervalCycleRules, GroupMovesFollowTheMasteryOfTheOpenIntervalsOnly) {
  struct Case {
    std::array<uint8_t, 25> weights;
    std::array<uint8_t, 13> mastery, errors;
    uint8_t wrongTries;
    TGroupMove expected;
  };
  const auto open12 = OpenOnly({1, 2});
  const Case cases[] = {
      {open12, {0, 3, 3}, {}, 0, TGroupMove::Next},
      {open12, {0, 3, 3, 0, 0}, {0, 4, 4}, 1, TGroupMove::Next},  // mastered wins
      {open12, {0, 3, 2}, {}, 0, TGroupMove::None},
      {OpenOnly({1, 2, 5}), {0, 3, 3, 0, 0, 0}, {}, 0, TGroupMove::None},  // a closed interval does not count, an open one does
      {open12, {0, 1, 2}, {0, 3, 3}, 1, TGroupMove::Previous},
      {open12, {0, 1, 2}, {0, 3, 3}, 0, TGroupMove::None},       // no wrong try on this question
      {open12, {0, 1, 3}, {0, 3, 3}, 1, TGroupMove::None},       // interval 2 is not failing more than mastered
      {open12, {0, 1, 0}, {0, 3, 2}, 1, TGroupMove::None},       // fewer than three errors
      {OpenOnly({13, 14}), {0, 3, 3}, {}, 0, TGroupMove::None},  // no open interval 1..12: no move
  };
  for (const Case& c : cases)
    EXPECT_EQ(GroupMoveAfterAnswer(c.weights, c.mastery, c.errors, c.wrongTries), c.expected);
}

TEST(IntervalCycleRules, GroupStepsAnswerTimeAndDirectionValidation) {
  struct Step {
    uint8_t group, count;
    bool goBack;
    TGroupStep expected;
  };
  const Step steps[] = {
      {9, 12, false, {false, true, 10}},  // "09" to "0A"
      {2, 2, false, {true, false, 2}},    // the last group validates
      {1, 2, true, {false, false, 1}},    // nothing before group 1
      {3, 5, true, {false, true, 2}},
      {3, 2, false, {true, false, 3}},    // beyond the count: never further
  };
  for (const Step& s : steps) {
    const TGroupStep got = NextGroupStep(s.group, s.count, s.goBack);
    EXPECT_EQ(got.Validate, s.expected.Validate);
    EXPECT_EQ(got.Moved, s.expected.Moved);
    EXPECT_EQ(got.Group, s.expected.Group);
  }
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_NEAR(CycleAnswerTime(0) * 86400.0, 12.0, 1e-9);
  EXPECT_NEAR(CycleAnswerTime(60) * 86400.0, 1.0, 1e-9);
  EXPECT_NEAR(CycleAnswerTime(90) * 86400.0, 0.667, 1e-9);

  const auto all = OpenOnly({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  std::array<uint8_t, 13> once{};
  once.fill(1);
  EXPECT_TRUE(DirectionCycleDone(all, once, 7));
  EXPECT_FALSE(DirectionCycleDone(all, once, 6));
  once[12] = 0;
  EXPECT_FALSE(DirectionCycleDone(all, once, 9));
}

// ---------------------------------------------------------------- the program

uint16_t KeyOfInterval(int interval) {
  if (interval <= 9) return static_cast<uint16_t>('0' + interval);
  if (interval == 10) return '0';
  return interval == 11 ? VK_OEM_4 : VK_OEM_PLUS;
}

QByteArray Groups(std::initializer_list<uint16_t> masks) {
  TGroupWords words{};
  size_t k = 0;
  for (uint16_t m : masks) words[k++] = m;
  const TGroupBytes packed = PackGroupWords(words);
  return QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<int>(packed.size()));
}

// Every interval 1..12 but these closed.
uint16_t AllBut(std::initializer_list<int> open) {
  uint16_t mask = 0x0FFF;
  for (int i : open) mask &= static_cast<uint16_t>(~(1u << (i - 1)));
  return mask;
}

const QString kMu = QString(kProgressSeparator);

class IntervalCycleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Bruno", "Anne"}));
    RegisterProgramWindows();
    RegisterIntervalWindow();
    SetClockForTesting([this] { return now_; });
    QSqlDatabase db = OpenCurriculumData().SchemaBase();
    using testing::InsertCycle;
    ASSERT_TRUE(InsertCycle(db, "ShemInter", "Deux groupes",
                            {{"CountGroup", 2}, {"Tempo", 60}, {"DataGroup", Groups({AllBut({1, 2}), AllBut({3, 4})})}}));
    ASSERT_TRUE(InsertCycle(db, "ShemInter", "Suite", {{"CountGroup", 1}, {"Tempo", 60}, {"DataGroup", Groups({AllBut({5})})}}));
    ASSERT_TRUE(InsertCycle(db, "ShemInter", "Trois réponses",
                            {{"CountGroup", 1}, {"Tempo", 60}, {"Event", 3.0}, {"DataGroup", Groups({AllBut({1, 2})})}}));
    ASSERT_TRUE(InsertCycle(db, "ShemMelo", "Dictée", {}));
    ASSERT_TRUE(testing::InsertCurriculum(db, "Intervalles", {"10%Deux groupes", "11%Suite", "10%Trois réponses"}));
    ASSERT_TRUE(
        testing::InsertCurriculum(db, "Chronométré", {"10%Deux groupes", "30%Dictée", "10%Trois réponses"}));
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Intervalles"));
    ASSERT_TRUE(EnrolUser(module, "Bruno", "Chronométré"));
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Intervals, nullptr);
    RegisterCycleOpener(TModule::Intervals, nullptr);
    Settle();
    SetClockForTesting(nullptr);
    FreeCurriculumData();
    ExitVocaris();
  }
  // Logs the pupil in with curriculum mode checked (and a time limit).
  void LogIn(TForm_Vocaris& main, const QString& pupil, QTime limit = QTime()) {
    PointAndClick(main.Block(kUserBlock));
    ASSERT_NE(Form_UserName, nullptr);
    testing::Type(Form_UserName->Edit1, pupil);
    ASSERT_TRUE(Form_UserName->CheckBox_Evolution->isEnabled());
    Form_UserName->CheckBox_Evolution->click();
    if (limit.isValid()) {
      Form_UserName->CheckBox2->click();
      Form_UserName->DateTimePicker1->setTime(limit);
    }
    Form_UserName->Button_Open->click();
    Settle();
    ASSERT_EQ(main.CurrentUser.Name, pupil) << testing::Dialogs().ShownTexts().join('|').toStdString();
  }
  void Key(TForm_Spanivo* w, uint16_t code) {
    const int key = QtKeyForVirtualKey(code, KeyboardLayoutForLanguage(InterfaceLanguage));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(static_cast<QWidget*>(w->Table()), &press);
  }
  void WaitPlayed(TForm_Spanivo* w) {
    // Bounded in real time too: a question that never ends fails the test.
    QElapsedTimer real;
    real.start();
    const int64_t limit = clock_.NowMicros() + 60000000;
    while (w->Playing() && clock_.NowMicros() < limit && real.elapsed() < 20000) {
      QCoreApplication::processEvents();
      if (clock_.Sleepers() > 0) clock_.AdvanceMs(1);
      else QThread::usleep(50);
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(w->Playing());
  }
  // The window's first question.
  TForm_Spanivo* Begin() {
    TForm_Spanivo* w = Form_Spanivo;
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    w->Sleep = [](int) {};
    PointAndClick(w->Bouton_Command);
    WaitPlayed(w);
    return w;
  }
  // Right answers until `done` holds (at most `limit` answers); each answer
  // is given in time (the date-time clock stands still).
  template <typename Done>
  int AnswerRightUntil(QPointer<TForm_Spanivo> w, Done done, int limit = 120) {
    int n = 0;
    while (w && !done() && n < limit) {
      Key(w, KeyOfInterval(w->Engine()->CurrentInterval));
      ++n;
      if (w && !w->Closing() && !done()) WaitPlayed(w);
    }
    return n;
  }

  TVirtualClock clock_;
  TDateTime now_ = 46000.5;
};

// The window alone, for the pupil's cycle line `entry` at `state`.
TUser CyclePupil(const QString& entry, const QString& state) {
  TUser u;
  u.Name = "Anne";
  u.Code = 2;
  u.Evolution = true;
  u.Schema = "Intervalles";
  u.Cycles << entry;
  u.CycleIndexes << "0";
  u.CycleStates << state;
  u.CycleProgress << QString(24, '0');
  return u;
}

TEST_F(IntervalCycleProgram, DirectionAndHarmonicCyclesGoingBackAGroupAndLeavingByTheExitButton) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCycle(db, "ShemInter", "Sens", {{"Sens", true}, {"Tempo", 99}}));
  ASSERT_TRUE(testing::InsertCycle(db, "ShemInter", "Accords",
                                   {{"CountGroup", 1}, {"Harmonie", true}, {"Tempo", 120}, {"DataGroup", Groups({AllBut({1, 2})})}}));

  // A direction cycle: seven right answers in a row in time, once every
  // interval was answered right, validate it.
  {
    TUser u = CyclePupil("10%Sens", "00");
    QPointer<TForm_Spanivo> w = OpenIntervalCycle(u, 1, 0, 0);
    ASSERT_TRUE(w && w->DirectionTable());
    EXPECT_NEAR(w->Engine()->AnswerTimeLimit * 86400.0, 12.0, 1e-6);  // no tempo in a direction cycle
    ASSERT_TRUE(Begin());
    testing::Dialogs().Clear();
    int n = 0;
    while (w && !w->Closing() && n++ < 400) {
      TSpanivo* e = w->Engine();
      w->MarkAnswer(*w->Table(), e->Direction > 0 ? 3 : 2, 2);
      if (w->Closing() || !w->Table()) break;
      w->ClearAnswerMark(*w->Table());
      QCoreApplication::processEvents();
      if (w && !w->Closing()) WaitPlayed(w);
    }
    Settle();
    EXPECT_EQ(u.CycleProgress[0], QString(24, '0') + "@");
    EXPECT_GE(n, 12);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(838) + "Sens\r"));
    if (w) delete w.data();
  }
  // A harmonic cycle plays its intervals together, and the pupil cannot change that.
  {
    TUser u = CyclePupil("10%Accords", "01");
    QPointer<TForm_Spanivo> w = OpenIntervalCycle(u, 1, 0, 0);
    ASSERT_TRUE(w && w->IntervalTable());
    EXPECT_FALSE(w->Melodic());
    EXPECT_FALSE(w->Bouton_Melo->isVisible());
    EXPECT_FALSE(w->Harmonic1->isEnabled());
    EXPECT_FALSE(w->Melodic1->isEnabled());
    EXPECT_NEAR(w->Engine()->AnswerTimeLimit * 86400.0, 0.5, 1e-6);
    w->close();
    Settle();
    if (w) delete w.data();
  }
  // In a count objective a closed cell chosen counts as an answer too.
  {
    TUser u = CyclePupil("10%Trois réponses", "01");
    QPointer<TForm_Spanivo> w = OpenIntervalCycle(u, 1, 3, 0);
    ASSERT_TRUE(w && w->IntervalTable());
    ASSERT_TRUE(Begin());
    TSpanivoTableau* t = w->IntervalTable();
    const auto [c, r] = t->Grid.CellsOf(7).front();  // the fifth, closed in this cycle
    ASSERT_FALSE(t->Grid.Cell(c, r).Open);
    w->MarkAnswer(*t, c, r);
    w->MarkAnswer(*t, c, r);
    EXPECT_EQ(w->Cycle().Remaining, 1);
    EXPECT_FALSE(w->Closing());
    w->MarkAnswer(*t, c, r);
    Settle();
    EXPECT_TRUE(!w || w->Closing());
    if (w) delete w.data();
  }
  // Going back from group 2 opens group 1 again; the exit button keeps the
  // group's mastery in the progress.
  {
    TUser u = CyclePupil("10%Deux groupes", "02");
    u.CycleProgress[0] = "000300000000000000000000";
    QPointer<TForm_Spanivo> w = OpenIntervalCycle(u, 1, 0, 0);
    ASSERT_TRUE(w && w->IntervalTable());
    EXPECT_EQ(w->Cycle().GroupNumber, 2);
    EXPECT_EQ(w->Engine()->Mastery[2], 3);  // the stored mastery goes on
    EXPECT_EQ(w->Settings().IESelect, AllBut({3, 4}));
    w->PreviousGroup();
    EXPECT_EQ(w->Cycle().GroupNumber, 1);
    EXPECT_EQ(u.CycleStates[0], "01");
    EXPECT_EQ(w->Settings().IESelect, AllBut({1, 2}));
    EXPECT_TRUE(w->IntervalTable()->Grid.OpenFlags[1]);
    EXPECT_FALSE(w->IntervalTable()->Grid.OpenFlags[3]);
    w->PreviousGroup();  // nothing before group 1
    EXPECT_EQ(w->Cycle().GroupNumber, 1);
    w->Engine()->Mastery[1] = 2;
    PointAndClick(w->Bouton_Exit);
    Settle();
    ASSERT_TRUE(!w || w->Closing());
    EXPECT_EQ(u.CycleProgress[0], "020000000000000000000000");
    if (w) delete w.data();
  }
}

TEST_F(IntervalCycleProgram, ScreenshotsOfACycleInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    TUser u = CyclePupil("10%Deux groupes", "01");
    QPointer<TForm_Spanivo> w = OpenIntervalCycle(u, 1, 0, 0);
    ASSERT_TRUE(w);
    w->showNormal();
    w->resize(1024, 740);
    Settle();
    ASSERT_TRUE(Begin());
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    EXPECT_TRUE(w->grab().save(::vocaris::testing::ScreenshotFolder() + "/interval_cycle_" + (lang ? "en" : "fr") + ".png"));
    w->close();
    Settle();
    if (w) delete w.data();
  }
  InterfaceLanguage = 0;
}

TEST_F(IntervalCycleProgram, APupilWorksHerCyclesInTurnValidatesOneAndHerProgressIsStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  const uint16_t anne = main.CurrentUser.Code;
  ASSERT_NE(anne, 0);
  // The session: the main window's blocks are disabled, the curriculum mode shown.
  EXPECT_TRUE(main.Router().EvolutionMode);
  EXPECT_EQ(main.Session.OpenCycleCount(), 2);
  EXPECT_EQ(main.windowTitle(), "Vocaris *** " + NameInText("Anne") + " *** " + GetMessageText(1172));
  EXPECT_TRUE(main.Label1->text().contains(GetMessageText(1172)));
  for (int b : {kUserBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock})
    EXPECT_TRUE(main.Block(b)->Disabled()) << b;

  // The first cycle's window: its first group, intervals 1 and 2 open.
  QPointer<TForm_Spanivo> w = Form_Spanivo;
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->CycleMode());
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Deux groupes"));
  EXPECT_TRUE(w->windowTitle().contains(GetMessageText(758) + "\u00A0: Intervalles"));
  EXPECT_FALSE(w->Bouton_Retour->isVisible());
  EXPECT_TRUE(w->ResAutSave->isChecked());
  EXPECT_FALSE(w->ResAutSave->isEnabled());
  EXPECT_EQ(w->Cycle().GroupNumber, 1);
  EXPECT_EQ(w->Cycle().GroupCount, 2);
  EXPECT_EQ(w->Cycle().ObjectiveKind, 0);
  EXPECT_NEAR(w->Engine()->AnswerTimeLimit * 86400.0, 1.0, 1e-6);
  ASSERT_TRUE(Begin());
  EXPECT_EQ(w->Engine()->OpenIntervalCount, 2);

  // Group 1 mastered: group 2 opens with cleared counters and its own intervals.
  const int firstGroupAnswers = AnswerRightUntil(w, [&] { return w->Cycle().GroupNumber == 2; });
  ASSERT_EQ(w->Cycle().GroupNumber, 2);
  EXPECT_EQ(main.CurrentUser.CycleStates[0], "02");
  EXPECT_EQ(main.CurrentUser.CycleProgress[0], QString(24, '0'));
  EXPECT_EQ(w->Settings().IESelect, AllBut({3, 4}));
  EXPECT_TRUE(w->IntervalTable()->Grid.OpenFlags[3] && w->IntervalTable()->Grid.OpenFlags[4]);
  EXPECT_FALSE(w->IntervalTable()->Grid.OpenFlags[1]);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(w->Engine()->Mastery[static_cast<size_t>(i)], 0);
  WaitPlayed(w);
  EXPECT_TRUE(w->Engine()->CurrentInterval == 3 || w->Engine()->CurrentInterval == 4);

  // Group 2, the last, mastered: the cycle is validated and the pupil told.
  testing::Dialogs().Clear();
  const int answers = firstGroupAnswers + AnswerRightUntil(w, [&] { return !w || w->Closing(); });
  ASSERT_TRUE(!w || w->Closing());
  EXPECT_EQ(main.CurrentUser.CycleProgress.value(0), "000000000000000000000000@");
  Settle();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(838) + "Deux groupes\r" +
                                                                  GetMessageText(839)))
      << testing::Dialogs().ShownTexts().join('|').toStdString();

  // The second cycle's window opens at once, with its objective of three answers.
  QPointer<TForm_Spanivo> w2 = Form_Spanivo;
  ASSERT_TRUE(w2);
  ASSERT_NE(w2.data(), w.data());
  EXPECT_TRUE(w2->windowTitle().endsWith(": Trois réponses"));
  EXPECT_EQ(w2->Cycle().ObjectiveKind, 2);
  EXPECT_EQ(w2->Cycle().Remaining, 3);
  now_ += 1.0 / 1440;  // the second session starts a minute later
  ASSERT_TRUE(Begin());
  EXPECT_TRUE(main.Block(kIntervalBlock)->Disabled());
  // Three right answers in time: the objective is reached.
  AnswerRightUntil(w2, [] { return false; }, 2);
  ASSERT_TRUE(w2 && !w2->Closing());
  EXPECT_EQ(w2->Cycle().Remaining, 1);
  Key(w2, KeyOfInterval(w2->Engine()->CurrentInterval));
  std::array<uint8_t, 12> mastery{};
  for (size_t i = 0; i < 12; ++i) mastery[i] = w2->Engine()->Mastery[i + 1];
  const QString expected = GroupStateToHex(mastery);
  EXPECT_NE(expected, QString(24, '0'));
  Settle();
  Settle();

  // The session has ended: the validated cycle gave way to its follow-up,
  // the progress is stored and the pupil logged out.
  EXPECT_EQ(Form_Spanivo, nullptr);
  EXPECT_FALSE(main.Router().EvolutionMode);
  EXPECT_EQ(main.CurrentUser.Code, 0);
  EXPECT_EQ(main.windowTitle(), "Vocaris *** " + GetMessageText(267));
  EXPECT_FALSE(main.Label1->isVisible());
  for (int b : {kUserBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock})
    EXPECT_FALSE(main.Block(b)->Disabled()) << b;
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(837).left(20)));
  const QString stored =
      Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString();
  EXPECT_EQ(stored, "11%01" + kMu + QString(24, '0') + "\r\n12%01" + kMu + expected + "\r\n");
  // Both sessions are among her results; the first counts the questions she
  // heard and answered, not the one drawn for the new group and replaced.
  EXPECT_EQ(testing::Count(QString("SELECT count(*) FROM VocarData WHERE \"User Code\" = %1").arg(anne)), 2);
  EXPECT_EQ(Row(QString("SELECT Questions FROM VocarData WHERE \"User Code\" = %1 ORDER BY rowid LIMIT 1").arg(anne))
                .value(0)
                .toInt(),
            answers);
  // The pupil stays enrolled: the curriculum goes on.
  EXPECT_EQ(Row(QString::fromUtf8("SELECT Schema FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0), "Intervalles");
}

TEST_F(IntervalCycleProgram, ATimeLimitIsSharedBetweenTheCyclesAndEndsEachWindow) {
  TForm_Vocaris main;
  testing::Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno", QTime(0, 3)));
  EXPECT_EQ(main.Session.OpenCycleCount(), 3);
  EXPECT_NEAR(main.Session.CycleTime * 86400.0, 60.0, 1e-6);

  // Each interval window counts its share down; at zero its progress is kept.
  int firstActive = 0;
  for (int cycle : {1, 3}) {
    QPointer<TForm_Spanivo> w = Form_Spanivo;
    ASSERT_TRUE(w) << cycle;
    EXPECT_EQ(main.Session.CycleNumber, cycle);
    EXPECT_EQ(w->Cycle().ObjectiveKind, 1);
    EXPECT_TRUE(w->Horloge->Countdown);
    EXPECT_EQ(w->Horloge->MinutesBox()->Text(), "01");
    const int started = static_cast<int>(clock_.NowMicros() / 1000000);
    ASSERT_TRUE(Begin());
    if (cycle == 1) AnswerRightUntil(w, [] { return false; }, 1);
    // The clock has run since the first question; it ends the window at its minute.
    const int ran = static_cast<int>(clock_.NowMicros() / 1000000) - started;
    int seconds = 0;
    while (w && !w->Closing() && seconds < 120) {
      ASSERT_TRUE(w->Horloge->Running());
      ++seconds;
      now_ += 1.0 / 86400.0;
      clock_.AdvanceMs(1000);
      w->Horloge->TimerFired();
    }
    ASSERT_TRUE(!w || w->Closing());
    EXPECT_NEAR(ran + seconds, 60, 2);
    if (cycle == 1) firstActive = seconds;
    Settle();
    // The melody cycle has no window in this program: the pupil is told and
    // it stays open for a later session.
    if (cycle == 1)
      EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains("\"Dictée\""))
          << testing::Dialogs().ShownTexts().join('|').toStdString();
  }
  EXPECT_EQ(Form_Spanivo, nullptr);
  EXPECT_FALSE(main.Router().EvolutionMode);
  const QStringList lines = SplitListLines(
      Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Bruno'")).value(0).toString());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("10%01" + kMu)) << lines[0].toStdString();
  EXPECT_NE(lines[0], "10%01" + kMu + QString(24, '0'));  // one interval answered right in time
  EXPECT_TRUE(lines[1].startsWith("31%")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "12%01" + kMu + QString(24, '0'));
  // The first session's duration is its active time (the date-time clock
  // stood still while the questions played).
  EXPECT_EQ(Row("SELECT Duree FROM VocarData").value(0).toString(),
            THorloge::FormatTimeText(QString("00:00:%1").arg(firstActive, 2, 10, QChar('0'))));
}

// Every end of a session, free or in a cycle, stores the duration the
// pupil's Quit would: a cycle's is its active time (a logout or a signal
// stored it empty), free practice's the clock's.
TEST_F(IntervalCycleProgram, EveryEndOfASessionStoresTheDurationQuitWould) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCurriculum(db, "Un cycle", {"10%Deux groupes"}));
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Un cycle"));
  }
  auto advance = [this](int seconds) {
    now_ += seconds / 86400.0;
    clock_.AdvanceMs(seconds * 1000);
  };
  testing::TDurationWalk walk;
  walk.Open = [this](TForm_Vocaris& main, bool curriculum) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", curriculum));
    if (!curriculum) {
      PointAndClick(main.Block(kIntervalBlock));
      ASSERT_NE(Form_Spanivo, nullptr);
      if (Form_Spanivo->ResAutSave->isChecked()) Form_Spanivo->ResAutSave->trigger();
      PointAndClick(Form_Spanivo->Bouton_Interv);
    }
    TForm_Spanivo* w = Begin();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Cycle().ObjectiveKind, 0);
    testing::Activate(w);
    if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
    Key(w, KeyOfInterval(w->Engine()->CurrentInterval));
    WaitPlayed(w);
    ASSERT_TRUE(w->Horloge->Running());
  };
  walk.Work = [advance](int seconds) {
    advance(seconds);
    Form_Spanivo->Horloge->TimerFired();
  };
  walk.Away = [advance](int seconds) { testing::AwayFrom(Form_Spanivo, [&] { advance(seconds); }); };
  walk.SetAutoSave = [] { Form_Spanivo->ResAutSave->trigger(); };
  walk.Quit = [] { PointAndClick(Form_Spanivo->Bouton_Exit); };
  walk.Window = []() -> QWidget* { return Form_Spanivo; };
  walk.Expected = [](bool curriculum, int active, int) {
    // Free practice: the clock, which ran while the window was active.
    EXPECT_GE(Form_Spanivo->Horloge->GetTime() * 86400.0, active - 0.5);
    return curriculum ? testing::ClockDuration(active) : Form_Spanivo->Horloge->GetElapsedText();
  };
  walk.Between = [] { ExitVocaris(); };
  testing::ExpectEveryEndStoresTheDurationQuitWould(walk);
}

// Every end of a cycle's session stores the pupil's place in it as her Quit
// would: the group reached and its mastery (a logout or a signal stored
// nothing of it).
TEST_F(IntervalCycleProgram, EveryEndOfACycleStoresTheProgressQuitWould) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCurriculum(db, "Un cycle", {"10%Deux groupes"}));
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Un cycle"));
  }
  testing::TProgressWalk walk;
  walk.Pupil = "Anne";
  walk.Curriculum = "Un cycle";
  walk.Open = [this](TForm_Vocaris& main) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
    ASSERT_NE(Begin(), nullptr);
    AnswerRightUntil(Form_Spanivo, [] { return false; }, 1);
  };
  // Two right answers in time: the mastery grows, short of the six that
  // would open the second group.
  walk.Work = [this] {
    ASSERT_NE(Form_Spanivo, nullptr);
    AnswerRightUntil(Form_Spanivo, [] { return false; }, 2);
    ASSERT_EQ(Form_Spanivo->Cycle().GroupNumber, 1);
  };
  walk.Quit = [] { PointAndClick(Form_Spanivo->Bouton_Exit); };
  walk.Window = []() -> QWidget* { return Form_Spanivo; };
  walk.Expected = [] {
    std::array<uint8_t, 12> mastery{};
    for (size_t i = 0; i < 12; ++i) mastery[i] = Form_Spanivo->Engine()->Mastery[i + 1];
    return TCycleStart{HexByte(Form_Spanivo->Cycle().GroupNumber), GroupStateToHex(mastery)};
  };
  walk.Between = [this] {
    ExitVocaris();
    now_ += 60.0 / 86400.0;  // the next session starts later
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Un cycle"));
  };
  testing::ExpectEveryEndStoresTheProgressQuitWould(walk);
}

// Her place kept as she quits over a held base goes in once the base is
// let go, unless another program moved it meanwhile: then that place stays.
TEST_F(IntervalCycleProgram, APlaceKeptAtAHeldQuitNeverUndoesOneAnotherProgramStored) {
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  ASSERT_TRUE(testing::InsertCurriculum(db, "Un cycle", {"10%Deux groupes"}));
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Un cycle"));
  }
  testing::TProgressWalk walk;
  walk.Pupil = "Anne";
  walk.Curriculum = "Un cycle";
  walk.Open = [this](TForm_Vocaris& main) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
    ASSERT_NE(Begin(), nullptr);
    AnswerRightUntil(Form_Spanivo, [] { return false; }, 1);
  };
  walk.Work = [this] { AnswerRightUntil(Form_Spanivo, [] { return false; }, 2); };
  walk.Quit = [] { PointAndClick(Form_Spanivo->Bouton_Exit); };
  walk.Window = []() -> QWidget* { return Form_Spanivo; };
  walk.Expected = [] {
    std::array<uint8_t, 12> mastery{};
    for (size_t i = 0; i < 12; ++i) mastery[i] = Form_Spanivo->Engine()->Mastery[i + 1];
    return TCycleStart{HexByte(Form_Spanivo->Cycle().GroupNumber), GroupStateToHex(mastery)};
  };
  walk.Between = [this] {
    ExitVocaris();
    now_ += 60.0 / 86400.0;
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Un cycle"));
  };
  testing::ExpectAPlaceKeptAtAHeldQuitGoesInOnlyOverTheOneRead(walk);
}

// A cycle's session whose write the base refuses at the desktop's end is
// not lost: the next start offers it, with the refusal, as it offers free
// practice's.
TEST_F(IntervalCycleProgram, ARefusedWriteOfACycleAtTheDesktopsEndIsOfferedAtTheNextStart) {
  testing::InstallDesktopEndHandlers();
  testing::TSessionSteps steps;
  steps.Pupil = "Anne";
  steps.Score = [this](TForm_Vocaris& main, int& shown) {
    ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
    ASSERT_NE(Begin(), nullptr);
    AnswerRightUntil(Form_Spanivo, [] { return false; }, 2);
    ASSERT_NE(Form_Spanivo, nullptr);
    shown = Form_Spanivo->Edit_Note->text().toInt();
  };
  steps.WindowOpen = [] { return Form_Spanivo != nullptr; };
  steps.Clock = &clock_;
  testing::ExpectARefusedWriteAtTheEndIsOfferedAtTheNextStart(steps);
}

// The desktop session ends while a question plays, when the window refuses
// to close: the cycle's session is stored all the same, with its duration.
TEST_F(IntervalCycleProgram, ACycleEndedWhileAQuestionPlaysIsStoredWithItsDuration) {
  testing::InstallDesktopEndHandlers();
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(testing::LogInInMode(main, "Anne", true));
  QPointer<TForm_Spanivo> w = Begin();
  ASSERT_TRUE(w);
  Key(w, KeyOfInterval(w->Engine()->CurrentInterval));
  WaitPlayed(w);
  now_ += 75.0 / 86400.0;
  PointAndClick(w->Bouton_Command);  // played again: the window refuses to close meanwhile
  ASSERT_TRUE(w->Playing());
  testing::EndDesktopSession(testing::kDesktopEnds[1], main);
  EXPECT_EQ(testing::StoredRows(), 1);
  EXPECT_EQ(testing::LastStoredDuration(), testing::ClockDuration(75));
  if (w) WaitPlayed(w);
}

}  // namespace
}  // namespace vocaris
