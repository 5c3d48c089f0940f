// The curriculum editor and the training program together, for the rhythm
// module: a teacher builds a reading cycle in the editor's rhythm panel (a
// pattern composed in the pattern editor, a second chosen in the pattern
// library, tolerances, tempo, display and objective set through their
// dialogs), stores it in a curriculum and writes it to a .rit file; a pupil
// enrolled in the curriculum gets the rhythm window on the cycle's patterns
// with the editor's settings, taps her series until the cycle is validated,
// and the session is stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSqlQuery>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/pattern_editor_window.h"
#include "plancraft/pattern_library.h"
#include "plancraft/rhythm_cycle_panel.h"
#include "plancraft/rhythm_display_dialog.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/tolerance_box.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_cycle.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "foundation/message_tables.h"
#include "platform/testing/virtual_clock_run.h"
#include "platform/screen.h"
#include "shell/base_dir.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/curriculum_login.h"
#include "curriculum/curriculum_store.h"
#include "curriculum/cycle_storage.h"
#include "exercises/patterns/starter_library.h"

namespace vocaris {
namespace {

using plancraft::TPanelRytDir;
namespace vt = vocaris::testing;

class PlancraftRhythmProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(vt::MakeProgramBase({"Anne"}));
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    ReadComputerName();
    RegisterProgramWindows();
    RegisterRhythmWindow();
  }
  void TearDown() override {
    if (RhythmWindow) {
      RhythmWindow->close();
      vt::Settle();
    }
    plancraft::SetPatternEditorDriver(nullptr);
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Rhythm, nullptr);
    RegisterCycleOpener(TModule::Rhythm, nullptr);
    vt::Settle();
    FreeCurriculumData();
    ClearComputerName();
    ExitVocaris();
  }
  // A tolerance moved in its dialog by slider keys.
  static void SetTolerance(vt::TEditorDialogs& dialogs, plancraft::TBoxTolerence* box, std::vector<Qt::Key> keys) {
    dialogs.Then([keys](QDialog& d) {
      auto& dialog = static_cast<plancraft::TForm_Tolerance&>(d);
      for (Qt::Key k : keys) QTest::keyClick(dialog.TrackBar1, k);
      vt::ClickButton(dialog.BitBtn_Ok);
    });
    QTest::mouseClick(box, Qt::LeftButton);
  }
  void RunTo(int64_t ms) { testing::RunClockTo(clock_, ms); }
  int64_t Now() const { return clock_.NowMicros() / 1000; }
  // A new series, armed with a click, every sign tapped in time on the
  // keyboard from the metronome's next tick; then the series is judged.
  void TapSeriesInTime(QPointer<TForm_Pulsaro> w) {
    if (w->Canvas->List.Count == 0) {
      vt::PointAndClick(w->ActionLabel(3));
      vt::Settle();
    }
    ASSERT_GT(w->Canvas->SignCount(), 0);
    vt::PointAndClick(w->TrainingButton);
    ASSERT_EQ(w->CommandState(), 4);
    // One beat of the metronome: the origin is its last tick.
    RunTo(Now() + 60000 / w->RytmBoxTempo1->Tempo() + 1);
    const int64_t origin = w->Canvas->Reading().Origin();
    const uint16_t before = w->Scoring().Session().SignCount;
    for (int i = 1; w && i <= w->Canvas->SignCount(); ++i) {
      RunTo(origin + w->Canvas->Reading().Onset(i) + 3);
      if (!w) break;
      QTest::keyPress(w->Canvas, Qt::Key_A);
      RunTo(Now() + 60);
      QTest::keyRelease(w->Canvas, Qt::Key_A);
    }
    const int64_t limit = Now() + 30000;
    while (w && w->isVisible() && w->Scoring().Session().SignCount == before && Now() < limit) RunTo(Now() + 1);
    vt::Settle();
  }

  TVirtualClock clock_;
};

TEST_F(PlancraftRhythmProgram, AReadingCycleBuiltInTheEditorIsRunAsBuiltAndValidatedByAPupil) {
  const QString file = vt::TestRoot() + "/Rythme.rit";
  TRythmoCycleRow built;
  {
    plancraft::TDataModuleShemaDir data;
    {
      // The library holds a waltz pattern.
      TDataModule2 library(data.MainFile());
      TRhythmPattern waltz;
      waltz.Grid[2][1].KeepMark = 1;
      const TPatternRowBlobs blobs = PackPatternBlobs(waltz);
      TPatternRow row;
      row.Name = "Valse";
      row.Date = QDateTime::currentDateTime();
      row.ValPat = blobs.ValPat;
      row.SilNote = blobs.SilNote;
      row.Tied = blobs.Tied;
      row.Numera = 3;
      row.Denomina = 4;
      row.Niveau = 10;
      ASSERT_EQ(library.InsertPattern(row), TPostResult::Posted);
    }
    plancraft::TForm_CadreDir editor(data);
    editor.resize(1024, 768);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    vt::TEditorDialogs dialogs;

    // A new curriculum; a rhythm cycle.
    vt::ClickButton(editor.ToolButton8);
    editor.ComboBox1->setCurrentIndex(3);
    emit editor.ComboBox1->activated(3);
    vt::ClickButton(editor.ToolButton40);
    TPanelRytDir* panel = editor.RhythmPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ActivityGroup->ItemIndex(), 0);  // reading

    // First pattern: halves and whole notes marked in the pattern editor,
    // named in the prompt.
    plancraft::SetPatternEditorDriver([](plancraft::TForm_Pattern& pattern) {
      vt::PointAndClick(pattern.Cells[0][1], Qt::RightButton);
      vt::PointAndClick(pattern.Cells[1][1], Qt::RightButton);
      pattern.close();
    });
    dialogs.Then([](QDialog& d) {
      auto& prompt = dynamic_cast<plancraft::TForm_GetName&>(d);
      QTest::keyClicks(prompt.Edit1, "Blanches");
      vt::ClickButton(prompt.Button_Apply);
    });
    vt::ClickButton(editor.ToolButton47);
    plancraft::SetPatternEditorDriver(nullptr);
    ASSERT_EQ(panel->PatternCount, 1);
    ASSERT_EQ(panel->Patterns[1]->Grid[1][1].KeepMark, 1);
    // Second pattern: the waltz, chosen in the library's browser.
    dialogs.Then([](QDialog& d) {
      auto& browser = dynamic_cast<plancraft::TForm_ShowPattern2&>(d);
      ASSERT_EQ(browser.RowCount(), 1);
      QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {},
                        browser.Grid->visualItemRect(browser.Grid->item(0, 0)).center());
      vt::ClickButton(browser.Button_Import);
    });
    vt::ClickButton(editor.ToolButton51);
    ASSERT_EQ(panel->PatternCount, 2);
    EXPECT_EQ(panel->Patterns[2]->Name, "Valse");

    // Tolerance 60 ms from start to end; tempo 120; four bars a series in
    // large notes without a staff; a session of 25 series.
    SetTolerance(dialogs, panel->BoxStart, {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown});
    SetTolerance(dialogs, panel->BoxEnd, {Qt::Key_PageUp});
    ASSERT_EQ(std::tuple(panel->StartTolerance, panel->EndTolerance), std::tuple(60, 60));
    for (int i = 0; i < 6; ++i) vt::ClickButton(panel->TempoUpDown->Up);
    ASSERT_EQ(panel->Tempo(), 120);
    dialogs.Then([](QDialog& d) {
      auto& display = static_cast<plancraft::TForm_BatucaParam&>(d);
      QTest::keyClick(display.SpinEdit_NumBar, Qt::Key_Up);
      QTest::mouseClick(display.RadioButtonGrand, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
      QTest::mouseClick(display.CheckBox_Staff, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
      vt::ClickButton(display.BitBtn1);
    });
    QTest::mouseClick(panel->ParamButton, Qt::LeftButton);
    QTest::mouseClick(panel->TimeLimit->LimitBox, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, panel->TimeLimit->LimitBox->height() / 2));
    vt::ClickButton(panel->TimeLimit->ExpandButton);
    vt::EditorRetype(panel->TimeLimit->NumberEdit, "25");
    vt::ClickButton(panel->TimeLimit->ExpandButton);
    built = panel->CycleRow();
    EXPECT_EQ(built.WorkParam, 120u * 65536 + 17 * 256 + (127 - 2));
    EXPECT_EQ(built.NumBar, 4);
    EXPECT_EQ(built.Event, 25);

    // Stored, added to a new curriculum, which is stored.
    vt::StoreCycleAs(dialogs, editor.ToolButton43, "Rythme");
    ASSERT_TRUE(editor.ConstructionBar->isVisible());
    vt::ClickButton(editor.ToolButton52);
    EXPECT_EQ(editor.Curriculum->Cadres, QStringList{"40%Rythme"});
    vt::StoreCurriculumAs(editor, dialogs, "Pulsations");
    EXPECT_EQ(editor.Label_Schema->text(), "Pulsations");
    const std::optional<TRythmoCycleRow> stored = ReadRythmoCycle(data.SchemaDataBase(), "Rythme");
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::tuple(stored->WorkParam, stored->NumBar, stored->CountPattern, stored->StartTolerance,
                         stored->EndTolerance, stored->Dictee, stored->Event),
              std::tuple(built.WorkParam, built.NumBar, built.CountPattern, built.StartTolerance, built.EndTolerance,
                         built.Dictee, built.Event));
    EXPECT_EQ(stored->Patterns.toHex(), built.Patterns.toHex());
    EXPECT_EQ(stored->PatternName, QStringList({"Blanches", "Valse"}));

    // Written to a .rit file, whose lines carry the stored cycle.
    editor.ChooseRitSaveFile = [&](QWidget*, const QString& proposed) {
      EXPECT_EQ(proposed, "Rythme.rit");
      return file;
    };
    dialogs.Then([](QDialog& d) {
      auto& names = static_cast<plancraft::TForm_FileDesingner&>(d);
      vt::EditorType(names.Edit_Description, "Blanches puis valse");
      vt::ClickButton(names.Button_Continue);
    });
    vt::ClickButton(editor.ToolButton46);
    EXPECT_TRUE(dialogs.AllUsed());
    const std::optional<QStringList> lines = ReadExchangeFile(file);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->mid(0, 12),
              QStringList({"[Cadre Pulsaro]", "Rythme", "Blanches puis valse", "0", "60", "60", "2", "4", "25", "0",
                           QString::number(built.WorkParam), "Blanches,Valse"}));
    EXPECT_EQ(lines->value(12), QString::fromLatin1(stored->Patterns.mid(1, 2 * 86).toHex().toUpper()));
  }

  // The pupil enrolled logs in for her curriculum: the rhythm window opens
  // on the cycle's first pattern with the editor's settings.
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Pulsations"));
  }
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(vt::LogInForCurriculum(main, "Anne"));
  ASSERT_TRUE(main.Router().EvolutionMode);
  QPointer<TForm_Pulsaro> w = RhythmWindow;
  ASSERT_TRUE(w);
  w->setWindowState(Qt::WindowNoState);
  w->resize(std::max(1200, ScreenWidth()), 800);  // narrower, the window hides the rhythm
  w->show();
  vt::Settle();
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_TRUE(w->windowTitle().contains(GetMessageText(759) + "\u00A0: Rythme")) << w->windowTitle().toStdString();
  EXPECT_EQ(w->CurrentActivity(), 1);
  EXPECT_EQ(w->Settings().TapTolerance, 60);
  EXPECT_EQ(std::tuple(w->Cycle().StartTolerance, w->Cycle().EndTolerance), std::tuple(60, 60));
  EXPECT_EQ(w->RytmBoxTempo1->Tempo(), 120);
  EXPECT_EQ(w->Settings().NumBar, 4);
  EXPECT_EQ(w->Settings().NoteSize, 17);
  EXPECT_FALSE(w->Canvas->StaffShown);
  EXPECT_EQ(w->Cycle().ObjectiveKind, 2);
  EXPECT_EQ(w->Cycle().ObjectiveCount, 25);
  EXPECT_EQ(w->Cycle().PatternCount, 2);
  EXPECT_EQ(w->Label_PatName->text(), "Blanches");
  ASSERT_NE(w->Dialogs().Pattern, nullptr);
  EXPECT_EQ(w->Dialogs().Pattern->Grid[1][1].KeepMark, 1);
  EXPECT_EQ(w->Dialogs().Pattern->Grid[2][1].KeepMark, 0);

  // The tolerance is at its end: once more than twenty signs are counted,
  // series tapped in time move on to the waltz, in 3/4, then validate the
  // cycle.
  for (int series = 0; series < 12 && w->Cycle().PatternNumber == 1; ++series)
    ASSERT_NO_FATAL_FAILURE(TapSeriesInTime(w));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Cycle().PatternNumber, 2);
  EXPECT_EQ(w->Label_PatName->text(), "Valse");
  EXPECT_EQ(w->Dialogs().Pattern->Grid[2][1].KeepMark, 1);
  EXPECT_EQ(std::tuple(w->Canvas->Numerator, w->Canvas->Denominator), std::tuple(3, 4));
  vt::Dialogs().Clear();
  for (int series = 0; series < 12 && w && w->isVisible(); ++series) ASSERT_NO_FATAL_FAILURE(TapSeriesInTime(w));
  vt::Settle();
  vt::Settle();
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().join('|').contains(GetMessageText(1208) + "Rythme\n" + GetMessageText(1209)))
      << vt::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(vt::Count("SELECT count(*) FROM VocarData WHERE Session = 'Lecture Ryth'"), 1);
}


// A teacher on a new base builds a rhythm reading cycle and a rhythm
// dictation cycle from the starter library's patterns and stores both in a
// curriculum.
TEST_F(PlancraftRhythmProgram, ATeacherBuildsReadingAndDictationCyclesFromTheStarterLibrary) {
  plancraft::TDataModuleShemaDir data;
  {
    QString why;
    std::optional<TStarterLibrary> library = ReadStarterLibraryFile(VOCARIS_STARTER_SOURCE, &why);
    ASSERT_TRUE(library) << why.toStdString();
    library->Cycles.clear();  // the teacher makes them
    library->Curricula.clear();
    TDataModule2 material(data.MainFile());
    TCurriculumStore unused{QSqlDatabase()};
    ASSERT_TRUE(WriteStarterLibrary(*library, material, unused, &why)) << why.toStdString();
  }
  plancraft::TForm_CadreDir editor(data);
  editor.resize(1024, 768);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  vt::TEditorDialogs dialogs;
  const auto importPattern = [&](const QString& name) {
    dialogs.Then([name](QDialog& d) {
      auto& browser = dynamic_cast<plancraft::TForm_ShowPattern2&>(d);
      ASSERT_GE(browser.RowCount(), 10);  // the starter library is there
      for (int r = 0; r < browser.RowCount(); ++r)
        if (browser.Grid->item(r, 0)->text() == name) {
          QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {},
                            browser.Grid->visualItemRect(browser.Grid->item(r, 0)).center());
          break;
        }
      vt::ClickButton(browser.Button_Import);
    });
    vt::ClickButton(editor.ToolButton51);
  };

  // A new curriculum; a rhythm reading cycle on two starter patterns.
  vt::ClickButton(editor.ToolButton8);
  editor.ComboBox1->setCurrentIndex(3);
  emit editor.ComboBox1->activated(3);
  vt::ClickButton(editor.ToolButton40);
  TPanelRytDir* panel = editor.RhythmPanel();
  ASSERT_TRUE(panel);
  importPattern("Blanches-noires");
  importPattern("Noires-croches");
  ASSERT_EQ(panel->PatternCount, 2);
  EXPECT_EQ(panel->Patterns[1]->Name, "Blanches-noires");
  vt::StoreCycleAs(dialogs, editor.ToolButton43, "Lire 1");
  vt::ClickButton(editor.ToolButton52);

  // A dictation cycle on a waltz pattern.
  vt::ClickButton(editor.ToolButton40);
  panel = editor.RhythmPanel();
  ASSERT_TRUE(panel);
  QTest::mouseClick(panel->ActivityGroup->Dictation, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
  ASSERT_EQ(panel->ActivityGroup->ItemIndex(), 1);
  importPattern("Valse blanches");
  ASSERT_EQ(panel->PatternCount, 1);
  vt::StoreCycleAs(dialogs, editor.ToolButton43, QString::fromUtf8("Écrire 1"));
  vt::ClickButton(editor.ToolButton52);
  EXPECT_EQ(editor.Curriculum->Cadres.size(), 2);
  vt::StoreCurriculumAs(editor, dialogs, "Rythmes");
  EXPECT_TRUE(dialogs.AllUsed());

  const std::optional<TCurriculumRow> curriculum = ReadCurriculumRow(data.SchemaDataBase(), "Rythmes");
  ASSERT_TRUE(curriculum);
  ASSERT_EQ(curriculum->Cadres.size(), 2);
  const std::optional<TRythmoCycleRow> reading = ReadRythmoCycle(data.SchemaDataBase(), "Lire 1");
  const std::optional<TRythmoCycleRow> dictation = ReadRythmoCycle(data.SchemaDataBase(), QString::fromUtf8("Écrire 1"));
  ASSERT_TRUE(reading && dictation);
  EXPECT_FALSE(reading->Dictee);
  EXPECT_TRUE(dictation->Dictee);
  EXPECT_EQ(reading->PatternName, QStringList({"Blanches-noires", "Noires-croches"}));
  EXPECT_EQ(dictation->PatternName, QStringList({"Valse blanches"}));
  // The records carry the library's patterns and their time signatures.
  const std::vector<TPatternPack> waltz = UnpackCyclePatterns(dictation->Patterns, dictation->CountPattern);
  ASSERT_EQ(waltz.size(), 1u);
  const TRhythmPattern read = UnpackPatternRecord(waltz[0]);
  EXPECT_EQ(CycleTimeSignature(read.Numerator, read.Denominator), (TTimeSignature{3, 4}));
  EXPECT_TRUE(read.Grid[7][6].KeepMark);  // the dotted half as half and quarter
  editor.grab().save(vt::ScreenshotPath("plancraft_starter_cycles_fr.png"));
}

}  // namespace
}  // namespace vocaris
