// The curriculum editor and the training program together: a teacher builds
// a curriculum of interval cycles in the editor and stores it, a pupil
// enrolled in it works it in evolution mode, and the curriculum sent through
// a .shm file to another base arrives identical.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include "controls/bouton.h"
#include "controls/horloge.h"
#include "controls/tests/control_test_support.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_keys.h"
#include "foundation/message_tables.h"
#include "shell/curriculum_session.h"
#include "plancraft/curriculum_explorer.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/exchange_file_dialog.h"
#include "plancraft/plancraft_main.h"
#include "plancraft/save_dialogs.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/intervals/interval_cycle.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "platform/key_codes.h"
#include "platform/system.h"
#include "platform/testing/instance_lock.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/tests/sound_test_support.h"
#include "shell/testing/curriculum_login.h"

namespace vocaris {
namespace {

using plancraft::TForm_CadreDir;
using plancraft::TPanelInterDir;
namespace vt = vocaris::testing;

uint16_t PlancraftKeyOfInterval(int interval) {
  if (interval <= 9) return static_cast<uint16_t>('0' + interval);
  if (interval == 10) return '0';
  return interval == 11 ? VK_OEM_4 : VK_OEM_PLUS;
}

uint16_t PlancraftAllBut(std::initializer_list<int> open) {
  uint16_t mask = 0x0FFF;
  for (int i : open) mask &= static_cast<uint16_t>(~(1u << (i - 1)));
  return mask;
}

// A cycle row as both bases must hold it.
QVariantList CycleRowValues(QSqlDatabase db, const QString& name) {
  QSqlQuery q(db);
  q.prepare("SELECT Nom, Sens, Harmonie, Tempo, CountGroup, hex(DataGroup), Event, time, Client FROM ShemInter "
            "WHERE Nom = ?");
  q.addBindValue(name);
  QVariantList values;
  if (q.exec() && q.next())
    for (int i = 0; i < 9; ++i) values << q.value(i);
  return values;
}

QVariantList CurriculumRowValues(QSqlDatabase db, const QString& name) {
  QSqlQuery q(db);
  q.prepare("SELECT Nom, \"Count Cadre\", Cadres, Instrument, Comment, Locked FROM ShemasDirector WHERE Nom = ?");
  q.addBindValue(name);
  QVariantList values;
  if (q.exec() && q.next())
    for (int i = 0; i < 6; ++i) values << q.value(i);
  return values;
}

class PlancraftProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(vt::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
    RegisterIntervalWindow();
    SetClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Intervals, nullptr);
    RegisterCycleOpener(TModule::Intervals, nullptr);
    vt::Settle();
    SetClockForTesting(nullptr);
    FreeCurriculumData();
    ExitVocaris();
  }
  void WaitPlayed(TForm_Spanivo* w) {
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
  void Key(TForm_Spanivo* w, uint16_t code) {
    const int key = QtKeyForVirtualKey(code, KeyboardLayoutForLanguage(InterfaceLanguage));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(static_cast<QWidget*>(w->Table()), &press);
  }
  // Stores the cycle shown under `name` through the save-cycle dialog.
  void StoreCycle(TForm_CadreDir& editor, vt::TEditorDialogs& dialogs, const QString& name) {
    vt::StoreCycleAs(dialogs, editor.ToolButton16, name);
  }

  TVirtualClock clock_;
  TDateTime now_ = 46000.5;
};

TEST_F(PlancraftProgram, ACurriculumBuiltInTheEditorIsFollowedByAPupilAndTravelsToAnotherBaseUnchanged) {
  plancraft::TDataModuleShemaDir data;
  auto editor = std::make_unique<TForm_CadreDir>(data);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  vt::TEditorDialogs dialogs;

  // A new curriculum; the interval module.
  vt::ClickButton(editor->ToolButton8);
  ASSERT_TRUE(editor->ComboBox1->isVisible());
  editor->ComboBox1->setCurrentIndex(0);
  emit editor->ComboBox1->activated(0);
  ASSERT_TRUE(editor->InterBar->isVisible());

  // First cycle: two groups, the thirds, then the thirds and the fifth.
  vt::ClickButton(editor->ToolButton1);
  TPanelInterDir* panel = editor->IntervalPanel();
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->GroupCount, 1);
  vt::ClickIntervals(panel->Groups[1]->Table, {1, 2, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(panel->Groups[1]->CountLabel->text(), "2");
  vt::ClickButton(editor->ToolButton10);
  ASSERT_EQ(panel->GroupCount, 2);
  vt::ClickIntervals(panel->Groups[2]->Table, {1, 2, 5, 6, 8, 9, 10, 11, 12});
  vt::EditorRetype(panel->TempoEdit->Edit(), "60");
  EXPECT_EQ(panel->GetGroupWords()[0], PlancraftAllBut({3, 4}));
  EXPECT_EQ(panel->GetGroupWords()[1], PlancraftAllBut({3, 4, 7}));
  StoreCycle(*editor, dialogs, "Tierces");
  EXPECT_EQ(panel->TitleText(), "Tierces");
  // Each save that went through is said in the status line.
  EXPECT_TRUE(editor->DoneNote->text().endsWith("Cycle « Tierces » enregistré dans la base."))
      << editor->DoneNote->text().toStdString();
  EXPECT_EQ(panel->State, plancraft::TDirPanel::StateStored);
  ASSERT_TRUE(editor->ConstructionBar->isVisible());
  vt::ClickButton(editor->ToolButton52);
  EXPECT_TRUE(panel->InCurriculum);

  // Second cycle: the direction of the melody, with a limit of 10 exercises.
  vt::ClickButton(editor->ToolButton1);
  ASSERT_EQ(editor->IntervalPanel(), panel);  // the panel is reused
  EXPECT_EQ(panel->TitleText(), "Cadre non enregistré");
  vt::ClickButton(panel->DirectionBox);
  EXPECT_FALSE(editor->InterBuildBar->isVisible());
  QTest::mouseClick(panel->TimeLimit->LimitBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, panel->TimeLimit->LimitBox->height() / 2));
  ASSERT_TRUE(panel->TimeLimit->LimitOn());
  vt::ClickButton(panel->TimeLimit->ExpandButton);
  panel->TimeLimit->NumberEdit->setFocus();
  QTest::keyClick(panel->TimeLimit->NumberEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(panel->TimeLimit->NumberEdit, "10");
  StoreCycle(*editor, dialogs, "Sens");
  vt::ClickButton(editor->ToolButton52);
  EXPECT_EQ(editor->Curriculum->Cadres, QStringList({"10%Tierces", "10%Sens"}));

  // The curriculum stored in the base.
  vt::StoreCurriculumAs(*editor, dialogs, "Parcours");
  EXPECT_EQ(editor->Label_Schema->text(), "Parcours");
  EXPECT_TRUE(editor->DoneNote->text().endsWith("Schéma directeur « Parcours » enregistré dans la base."));
  QSqlDatabase base = data.SchemaDataBase();
  EXPECT_EQ(CurriculumRowValues(base, "Parcours").value(2).toString(), "10%Tierces\r\n10%Sens\r\n");
  const QVariantList tierces = CycleRowValues(base, "Tierces");
  ASSERT_FALSE(tierces.isEmpty());
  EXPECT_EQ(tierces.value(3).toInt(), 60);
  EXPECT_EQ(tierces.value(4).toInt(), 2);
  EXPECT_EQ(tierces.value(8).toString(), "Parcours\r\n");
  const QVariantList sens = CycleRowValues(base, "Sens");
  EXPECT_TRUE(sens.value(1).toBool());
  EXPECT_EQ(sens.value(4).toInt(), 0);  // a direction cycle counts no group
  EXPECT_EQ(sens.value(6).toInt(), 10);

  // Exported to a file.
  const QString shm = vt::TestRoot() + "/Parcours.shm";
  editor->SaveSchema->ChooseShmFile = [&](QWidget*, const QString& proposed) {
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Parcours.shm");  // in the user's folders, not the working one
    EXPECT_NE(QFileInfo(proposed).absolutePath(), QDir::currentPath());
    return shm;
  };
  dialogs.Then([&](QDialog& d) { vt::ClickButton(static_cast<plancraft::TForm_SaveSchema&>(d).Button_Save); });
  vt::ClickButton(editor->ToolButton7);
  ASSERT_TRUE(QFile::exists(shm));
  EXPECT_TRUE(editor->DoneNote->text().endsWith("« Parcours » enregistré dans le fichier " + shm + "."));
  EXPECT_TRUE(dialogs.AllUsed());

  // The pupil enrolled; the training program runs the first cycle with its
  // groups and tempo, and moves to the second group once the first is mastered.
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Parcours"));
  }
  {
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(vt::LogInForCurriculum(main, "Anne"));
    EXPECT_TRUE(main.Router().EvolutionMode);
    EXPECT_EQ(main.Session.OpenCycleCount(), 2);
    QPointer<TForm_Spanivo> w = Form_Spanivo;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->windowTitle().endsWith(": Tierces"));
    EXPECT_EQ(w->Cycle().GroupCount, 2);
    EXPECT_EQ(w->Settings().IESelect, PlancraftAllBut({3, 4}));
    EXPECT_NEAR(w->Engine()->AnswerTimeLimit * 86400.0, 1.0, 1e-6);  // tempo 60
    w->Sleep = [](int) {};
    vt::PointAndClick(w->Bouton_Command);
    WaitPlayed(w);
    int answers = 0;
    while (w && w->Cycle().GroupNumber == 1 && answers++ < 120) {
      EXPECT_TRUE(w->Engine()->CurrentInterval == 3 || w->Engine()->CurrentInterval == 4);
      Key(w, PlancraftKeyOfInterval(w->Engine()->CurrentInterval));
      if (w && w->Cycle().GroupNumber == 1) WaitPlayed(w);
    }
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Cycle().GroupNumber, 2);
    EXPECT_EQ(w->Settings().IESelect, PlancraftAllBut({3, 4, 7}));
    // The second group mastered, the cycle is validated; the second cycle
    // (direction, ten exercises) comes next.
    WaitPlayed(w);
    answers = 0;
    while (w && !w->Closing() && answers++ < 200) {
      Key(w, PlancraftKeyOfInterval(w->Engine()->CurrentInterval));
      if (w && !w->Closing()) WaitPlayed(w);
    }
    ASSERT_TRUE(!w || w->Closing());
    EXPECT_EQ(main.CurrentUser.CycleProgress.value(0).right(1), "@");
    vt::Settle();
    QPointer<TForm_Spanivo> w2 = Form_Spanivo;
    ASSERT_TRUE(w2);
    EXPECT_TRUE(w2->windowTitle().endsWith(": Sens")) << w2->windowTitle().toStdString();
    EXPECT_TRUE(w2->DirectionTable());
    EXPECT_EQ(w2->Cycle().Remaining, 10);
    w2->close();
    vt::Settle();
    vt::Settle();
    // Validated and without a follow-up, the first cycle (entry 0) has left
    // the pupil's list; the second (entry 1) goes on.
    const QString stored =
        vt::Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Anne'")).value(0).toString();
    EXPECT_TRUE(stored.startsWith("11%01")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("10%"));
  }

  // Another base: the file imported there gives the same rows.
  const QString other = vt::MakeTestBase(vt::TestRoot() + "/autre");
  ASSERT_TRUE(data.SwitchBase(other));
  editor->ChooseShmFile = [&](QWidget*) { return shm; };
  dialogs.Then([&](QDialog& d) {
    auto& chooser = static_cast<plancraft::TForm_ViewSchemFileDialog&>(d);
    EXPECT_EQ(chooser.Label_Name->text().contains("Parcours"), true);
    vt::ClickButton(chooser.Button_Import);
  });
  vt::ClickButton(editor->ToolButton5);
  EXPECT_TRUE(dialogs.AllUsed());
  EXPECT_EQ(editor->Label_Schema->text(), "Parcours");
  QSqlDatabase second = data.SchemaDataBase();
  EXPECT_NE(second.databaseName(), base.databaseName());
  QSqlDatabase first = OpenVocarDatabase(vt::TestBaseFolder() + "/ShemaBase/SchemaBase.abs", "PlancraftFirst",
                                         OpenMode::ExistingOnly);
  // The first base has the pupil enrolled (Locked); the copy does not.
  QVariantList original = CurriculumRowValues(first, "Parcours");
  ASSERT_FALSE(original.isEmpty());
  original[5] = false;
  EXPECT_EQ(CurriculumRowValues(second, "Parcours"), original);
  for (const char* cycle : {"Tierces", "Sens"})
    EXPECT_EQ(CycleRowValues(second, cycle), CycleRowValues(first, cycle)) << cycle;
  first = base = second = QSqlDatabase();
  CloseVocarDatabase("PlancraftFirst");
  editor.reset();
}

// The training program's popup menu starts the editor program of the
// program folder; a second copy on the same computer refuses to start.
TEST_F(PlancraftProgram, TheTrainingProgramStartsTheEditorWhichRunsOncePerComputer) {
  ASSERT_TRUE(QFile::link(vt::BuildBinFolder() + "/Plancraft", CompanionPath("Plancraft.exe")));
  std::unique_ptr<QProcess> process;
  {
    TForm_Vocaris main;
    main.MenuSchemDirClick();
    process = std::move(EditorProcess);
  }
  ASSERT_TRUE(process);
  ASSERT_TRUE(process->waitForStarted(10000));
  // Once the editor holds its single-instance lock (not once the lock's file
  // is there: it is made just before), this process is a second copy. A
  // loaded machine takes seconds to start it.
  QElapsedTimer waited;
  waited.start();
  while (!vt::HoldsInstanceLock(process->processId(), "Plancraft is runnong") && waited.elapsed() < 120000 &&
         process->state() == QProcess::Running)
    QThread::msleep(20);
  ASSERT_TRUE(vt::HoldsInstanceLock(process->processId(), "Plancraft is runnong"))
      << process->readAllStandardError().toStdString();
  vt::Dialogs().Clear();
  EXPECT_FALSE(plancraft::PlancraftStartupChecks());
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{"Ce programme est déjà en route"});
  EXPECT_EQ(process->state(), QProcess::Running);
  process->kill();
  process->waitForFinished(5000);
}

}  // namespace
}  // namespace vocaris
