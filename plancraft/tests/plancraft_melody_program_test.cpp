// The curriculum editor and the training program together, for the melody
// module: a teacher builds a two-voice dictation cycle in the editor's
// melody panel with the mouse and the keyboard, stores it in a curriculum
// and writes it to a .mlo file; a pupil enrolled in the curriculum gets the
// melody window with the cycle's voices, staves, range, scale, intervals,
// overlap, ledger lines, answer time and objective, and writes her melodies
// until the cycle is validated and its session stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSqlQuery>

#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/melody_commands.h"
#include "plancraft/melody_panel.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/voice_overlap_dialog.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_cycle.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/melody/staff_system.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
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

using plancraft::TPanelMeloDir;
namespace vt = vocaris::testing;

class PlancraftMelodyProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(vt::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
    RegisterMelodyWindow();
    SetClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    if (Form_Cantabo) {
      Form_Cantabo->close();
      vt::Settle();
    }
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Melody, nullptr);
    RegisterCycleOpener(TModule::Melody, nullptr);
    vt::Settle();
    SetClockForTesting(nullptr);
    FreeCurriculumData();
    ExitVocaris();
  }
  static void ClickRadio(QAbstractButton* b) {
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
  }
  // Sweeps the pointer over the range pickers of a role (2 low, 3 high)
  // until one shows `pitch`, then clicks it: the note is fixed there.
  static void FixRangeNote(TPanelMeloDir* panel, int role, int pitch) {
    for (int s = 1; s <= panel->RangeSystem->StaffCount(); ++s) {
      plancraft::staves::TStaff* staff = panel->RangeSystem->Staff(s, role - 1);
      for (int p = 0; p < staff->PositionCount; ++p) {
        const QPoint at(staff->width() / 2, staff->HalfInterline / 2 + p * staff->Interline / 2);
        QTest::mouseMove(staff, at);
        if (panel->PickerPitch(role) == pitch) {
          QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, at);
          return;
        }
      }
    }
    ADD_FAILURE() << "no position shows " << pitch;
  }
  // Writes `note` on a staff of the melody window by pointing at its position.
  static bool WriteNote(TStaff* st, int note) {
    for (int y = 0; y < st->height(); ++y) {
      vt::Move(st, QPointF(3, y));
      if (StaffPositionToNote(st->CurrentPosition, st) == note) {
        vt::Click(st, QPointF(3, y));
        return true;
      }
    }
    return false;
  }
  // The melody played, then both voices written right and checked.
  void AnswerRight(TForm_Cantabo* w) {
    if (w->CommandState() == 0 || w->CommandState() == 2) vt::PointAndClick(w->CommandButton);
    vt::RunUntil(clock_, [w] { return w->CommandState() == 3; }, clock_.NowMicros() / 1000 + 60000);
    ASSERT_EQ(w->CommandState(), 3);
    TPolyCantabo* p = w->Canvas()->PolyEngine();
    ASSERT_TRUE(p);
    for (int v = 1; v <= 2; ++v)
      for (int i = 1; i <= w->Canvas()->NoteCount; ++i)
        ASSERT_TRUE(WriteNote(w->Canvas()->Staffs()->Column(v, i)->Staff, p->MelodyNotes[v][i])) << v << "/" << i;
    vt::Move(w->Canvas(), QPointF(2, 2));
    vt::PointAndClick(w->AnswerButton);
  }

  TVirtualClock clock_;
  TDateTime now_ = 46000.5;
};

TEST_F(PlancraftMelodyProgram, ATwoVoiceCycleBuiltInTheEditorIsRunAsBuiltAndValidatedByAPupil) {
  const QString file = vt::TestRoot() + "/Choral.mlo";
  TMeloCycleRow built;
  {
    plancraft::TDataModuleShemaDir data;
    plancraft::TForm_CadreDir editor(data);
    editor.resize(1100, 800);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    vt::TEditorDialogs dialogs;
    plancraft::TMeloCommandBars& bars = *editor.MeloBars;

    // A new curriculum; a melody cycle of two voices.
    vt::ClickButton(editor.ToolButton8);
    editor.ComboBox1->setCurrentIndex(2);
    emit editor.ComboBox1->activated(2);
    vt::ClickButton(bars.ToolButton29);
    TPanelMeloDir* panel = editor.MelodyPanel();
    ASSERT_TRUE(panel);
    ClickRadio(bars.Voices[1]);
    // The voices overlap by 40 %.
    dialogs.Then([](QDialog& d) {
      auto& overlap = static_cast<plancraft::TForm_VoiceOverlap&>(d);
      overlap.TrackBar1->setFocus();
      for (int i = 0; i < 4; ++i) QTest::keyClick(overlap.TrackBar1, Qt::Key_Right);
      QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::mouseClick(panel->OverlapButtons[0], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    ASSERT_EQ(panel->OverlapButtons[0]->Overlap(), 4);
    // The range on two staves, C3 to D5.
    ClickRadio(panel->SystemTwo);
    FixRangeNote(panel, 2, 48);
    FixRangeNote(panel, 3, 74);
    ASSERT_TRUE(panel->LowFixed && panel->HighFixed);
    // Three notes growing to four; two ledger lines above, three below; 40 s a note.
    vt::EditorRetype(panel->FinalEdit->Edit(), "4");
    panel->LinesUpEdit->setFocus();
    QTest::keyClick(panel->LinesUpEdit, Qt::Key_Down);
    QTest::keyClick(panel->LinesUpEdit, Qt::Key_Down);
    panel->LinesDownEdit->setFocus();
    QTest::keyClick(panel->LinesDownEdit, Qt::Key_Down);
    vt::EditorRetype(panel->TempoEdit->Edit(), "40");
    // G major, chosen in the scale dialog.
    dialogs.Then([](QDialog& d) {
      auto& scale = static_cast<plancraft::TForm_Gamme&>(d);
      QTest::mouseClick(scale.KindButtons[0], Qt::LeftButton, Qt::NoModifier,
                        QPoint(6, scale.KindButtons[0]->height() / 2));
      scale.ComboBox1->setFocus();
      for (int i = 0; i < 20 && scale.NoteIndex != 13; ++i) QTest::keyClick(scale.ComboBox1, Qt::Key_Down);
      ASSERT_EQ(scale.NoteIndex, 13);
      QTest::mouseClick(scale.BitBtn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(panel->ScaleButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(std::tuple(panel->Mode, panel->Tonic), std::tuple(uint8_t(1), uint8_t(13)));
    // No tritone.
    dialogs.Then([](QDialog& d) {
      auto& select = static_cast<plancraft::TForm_Inter_Select&>(d);
      QTest::mouseClick(select.Table, Qt::LeftButton, Qt::NoModifier, select.Table->CentreOfInterval(6));
      QTest::mouseClick(select.BitBtn2, Qt::LeftButton);
    });
    QTest::mouseClick(panel->EditLink, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_FALSE(panel->Intervals.Selected[6]);
    // A session of twelve melodies for two voices.
    plancraft::TPanelTimeLimit* limit = panel->Limits[1];
    ClickRadio(limit->LimitBox);
    vt::ClickButton(limit->ExpandButton);
    vt::EditorRetype(limit->NumberEdit, "12");
    vt::ClickButton(limit->ExpandButton);
    built = plancraft::MeloCycleRow(panel->CycleState(2));
    EXPECT_EQ(built.Polyphonie, 64);
    EXPECT_EQ(built.Event, 12);
    EXPECT_EQ(built.ISelect, 1u << 5);

    // Stored, added to a new curriculum, which is stored.
    vt::StoreCycleAs(dialogs, bars.ToolButton32, "Choral");
    ASSERT_TRUE(editor.ConstructionBar->isVisible());
    vt::ClickButton(editor.ToolButton52);
    EXPECT_EQ(editor.Curriculum->Cadres, QStringList{"30%Choral"});
    vt::StoreCurriculumAs(editor, dialogs, "Chorals");
    EXPECT_EQ(editor.Label_Schema->text(), "Chorals");
    const std::optional<TMeloCycleRow> stored = ReadMeloCycle(data.SchemaDataBase(), "Choral");
    ASSERT_TRUE(stored);
    EXPECT_EQ(plancraft::MeloStateOfRow(*stored).Voices, 2);
    EXPECT_EQ(stored->Cle, built.Cle);
    EXPECT_EQ(stored->Overlaps, built.Overlaps);
    EXPECT_EQ(std::tuple(stored->LowNote, stored->HighNote, stored->CountStartNotes, stored->CountFinalNotes),
              std::tuple(uint8_t(48), uint8_t(74), uint8_t(3), uint8_t(4)));

    // Written to a .mlo file: read back, the same cycle but for the
    // validation time, which the file does not carry.
    editor.ChooseMloSaveFile = [&](QWidget*, const QString& proposed) {
      EXPECT_EQ(proposed, "Choral.mlo");
      return file;
    };
    dialogs.Then([](QDialog& d) {
      auto& names = static_cast<plancraft::TForm_FileDesingner&>(d);
      vt::EditorType(names.Edit_Description, "Deux voix en sol");
      vt::ClickButton(names.Button_Continue);
    });
    vt::ClickButton(bars.ToolButton35);
    EXPECT_TRUE(dialogs.AllUsed());
    const std::optional<QStringList> lines = ReadExchangeFile(file);
    ASSERT_TRUE(lines);
    const std::optional<TExchangeCycle> read = plancraft::ReadMeloFile(*lines);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Melo.Nom, "Choral");
    TMeloCycleRow fromFile = plancraft::MeloCycleRow(plancraft::MeloStateOfFile(*read));
    EXPECT_NE(read->Melo.Cle, built.Cle);  // the file's own clef word
    EXPECT_EQ(fromFile.Cle, built.Cle);
    EXPECT_EQ(std::tuple(fromFile.Polyphonie, fromFile.LowNote, fromFile.HighNote, fromFile.CountStartNotes,
                         fromFile.CountFinalNotes, fromFile.Mode, fromFile.Tonic, fromFile.ISelect, fromFile.Overlaps,
                         fromFile.LineUp, fromFile.LineDown, fromFile.Event),
              std::tuple(built.Polyphonie, built.LowNote, built.HighNote, built.CountStartNotes,
                         built.CountFinalNotes, built.Mode, built.Tonic, built.ISelect, built.Overlaps, built.LineUp,
                         built.LineDown, built.Event));
  }

  // The pupil enrolled logs in for her curriculum: the melody window opens
  // on the cycle as the editor built it.
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Chorals"));
  }
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(vt::LogInForCurriculum(main, "Anne"));
  ASSERT_TRUE(main.Router().EvolutionMode);
  QPointer<TForm_Cantabo> w = Form_Cantabo;
  ASSERT_TRUE(w);
  w->MaximiseOnStart = false;
  w->showNormal();
  w->resize(1100, 780);
  vt::Settle();
  EXPECT_TRUE(w->CurriculumMode());
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Choral"));
  EXPECT_EQ(w->VoiceCount(), 2);
  ASSERT_TRUE(w->Canvas() && w->Canvas()->PolyEngine());
  EXPECT_EQ(w->Canvas()->NoteCount, 3);
  EXPECT_EQ(w->Settings().RangeWord, 48 | (74 << 8));
  EXPECT_EQ(w->Settings().VoiceOverlap, 4);
  EXPECT_EQ(std::tuple(w->Settings().ScaleKind, w->Settings().Tonic), std::tuple(uint8_t(1), uint8_t(13)));
  EXPECT_EQ(w->Settings().IntervalMask, built.ISelect);
  EXPECT_EQ(w->Generator()->IntervalWeights[6], 0);
  EXPECT_GT(w->Generator()->IntervalWeights[5], 0);
  EXPECT_EQ(std::tuple(w->Settings().LedgerAbove, w->Settings().LedgerBelow), std::tuple(uint8_t(2), uint8_t(3)));
  EXPECT_NEAR(w->Generator()->AnswerTimeLimit * 86400.0, 40.0, 1e-6);
  EXPECT_EQ(w->Cycle().ObjectiveKind, 2);
  EXPECT_EQ(w->Cycle().CountObjective, 12);
  // The soprano on the treble clef, the bass on the F clef, as the editor showed them.
  EXPECT_EQ(w->Canvas()->Staffs()->ClefKind(1), 2);
  EXPECT_EQ(w->Canvas()->Staffs()->ClefKind(2), 8);

  // A check of both voices right lengthens the melody to four notes; a
  // second one at the final length validates the cycle.
  ASSERT_NO_FATAL_FAILURE(AnswerRight(w));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Canvas()->NoteCount, 4);
  vt::Dialogs().Clear();
  if (w->NextButton->isVisible()) vt::PointAndClick(w->NextButton);
  ASSERT_NO_FATAL_FAILURE(AnswerRight(w));
  vt::Settle();
  vt::Settle();
  EXPECT_FALSE(w && w->isVisible());
  EXPECT_TRUE(vt::Dialogs().ShownTexts().join('|').contains("Le cycle Choral\nest validé."))
      << vt::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(vt::Count("SELECT count(*) FROM VocarData WHERE Session = 'Cantabo 2 voix'"), 1);
  if (w) delete w.data();
}

// Every voice count as the editor stores it and as the melody window opens
// it: the staves and their clefs from the top (soprano, then alto, tenor and
// bass as the count has them), one or two staves for one voice, and the
// overlap of the count.
TEST_F(PlancraftMelodyProgram, EachVoiceCountOpensWithTheEditorsStavesClefsAndOverlap) {
  struct Case {
    int voices;
    bool twoStaves;
    std::vector<int> clefs;  // of the window's staves, from the top
    int overlap;  // -1: one voice, the window's own
  };
  const Case cases[] = {
      {1, false, {7}, -1},  // one voice: the range staff's clef
      {1, true, {2, 8}, -1},
      {2, false, {3, 7}, 3},
      {3, false, {3, 4, 7}, 5},
      {4, true, {3, 4, 6, 7}, 8},
  };
  plancraft::TDataModuleShemaDir data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voices);
    plancraft::TMeloCycleState s;
    s.Voices = c.voices;
    s.TwoStaves = c.twoStaves;
    s.RangeClef = 7;
    s.VoiceClefs = {3, 4, 6, 7};
    s.Overlaps = {3, 5, 8};
    s.LowNote = 48;
    s.HighNote = 76;
    s.LowFixed = s.HighFixed = true;
    TExchangeCycle cycle;
    cycle.Module = 2;
    cycle.Melo = plancraft::MeloCycleRow(s);
    const QString name = QStringLiteral("Voix %1%2").arg(c.voices).arg(c.twoStaves ? "b" : "");
    QString stored;
    ASSERT_EQ(data.Store().StoreCycle(cycle, name, {}, &stored), TStoreResult::Stored);

    TUser u;
    u.Name = "Anne";
    u.Code = 2;
    u.Evolution = true;
    u.Schema = "Chorals";
    u.Cycles << "30%" + stored;
    u.CycleIndexes << "0";
    u.CycleStates << "03";
    u.CycleProgress << "0000";
    QPointer<TForm_Cantabo> w = OpenMelodyCycle(u, 1, 0, 0);
    ASSERT_TRUE(w);
    w->MaximiseOnStart = false;
    w->showNormal();
    vt::Settle();
    EXPECT_EQ(w->VoiceCount(), c.voices);
    QList<int> shown;
    for (int staff = 1; staff <= w->Canvas()->Staffs()->StaffCountValue; ++staff)
      shown << w->Canvas()->Staffs()->ClefKind(staff);
    EXPECT_EQ(shown, QList<int>(c.clefs.begin(), c.clefs.end()));
    if (c.overlap >= 0) EXPECT_EQ(w->Settings().VoiceOverlap, c.overlap);
    EXPECT_EQ(w->Settings().RangeWord, 48 | (76 << 8));
    w->close();
    vt::Settle();
    if (w) delete w.data();
  }
}

}  // namespace
}  // namespace vocaris
