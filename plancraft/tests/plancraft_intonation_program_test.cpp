// The curriculum editor and the training program together, for the
// intonation module: a teacher builds a reading cycle in the editor's
// intonation panel with the mouse, stores it in a curriculum, and a pupil
// enrolled in it reads her notes on a MIDI keyboard until the cycle is
// validated.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>

#include "controls/tests/control_test_support.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/intonation_commands.h"
#include "plancraft/intonation_panel.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/justavo_window_links.h"
#include "foundation/message_tables.h"
#include "platform/midi_in.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/curriculum_login.h"

namespace vocaris {
namespace {

using plancraft::TPanelIntonDir;
namespace vt = vocaris::testing;

class PlancraftIntonationProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(vt::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
    RegisterIntonationWindow();
  }
  void TearDown() override {
    if (Form_Justavo) {
      Form_Justavo->close();
      vt::Settle();
    }
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Intonation, nullptr);
    RegisterCycleOpener(TModule::Intonation, nullptr);
    vt::Settle();
    FreeCurriculumData();
    ExitVocaris();
  }
  // Points at a pitch on the staff of a role and clicks it: the note is fixed.
  static void FixNote(TPanelIntonDir* panel, int role, int pitch) {
    plancraft::staves::TStaff* staff = panel->PickerStaff(role);
    ASSERT_TRUE(staff);
    int8_t accidental = 0;
    const int p = plancraft::staves::NoteToStaffPosition(pitch, staff->KeySignature, staff, accidental);
    ASSERT_TRUE(p > 0 && p < staff->PositionCount) << pitch;
    const QPoint at(staff->width() / 2, staff->HalfInterline / 2 + p * staff->Interline / 2);
    QTest::mouseMove(staff, at);
    QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, at);
  }
};

TEST_F(PlancraftIntonationProgram, AReadingCycleBuiltInTheEditorIsValidatedByAPupil) {
  {
    plancraft::TDataModuleShemaDir data;
    plancraft::TForm_CadreDir editor(data);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    vt::TEditorDialogs dialogs;
    plancraft::TIntonationCommands* inton = editor.Intonation;

    // A new curriculum; an intonation cycle: notes read on the pad around D4,
    // two ledger lines each side.
    vt::ClickButton(editor.ToolButton8);
    editor.ComboBox1->setCurrentIndex(1);
    emit editor.ComboBox1->activated(1);
    vt::ClickButton(inton->ToolButton13);
    TPanelIntonDir* panel = inton->Panel();
    ASSERT_TRUE(panel);
    QRadioButton* reading = inton->RadioButtons[0];
    QTest::mouseClick(reading, Qt::LeftButton, Qt::NoModifier, QPoint(8, reading->height() / 2));
    for (QSpinBox* lines : {panel->LinesAboveEdit, panel->LinesBelowEdit}) {
      lines->setFocus();
      QTest::keyClick(lines, Qt::Key_Down);
      QTest::keyClick(lines, Qt::Key_Down);
    }
    ASSERT_EQ(std::tuple(panel->LinesAbove, panel->LinesBelow), std::tuple(2, 2));
    FixNote(panel, TPanelIntonDir::RoleLow, 60);
    FixNote(panel, TPanelIntonDir::RoleHigh, 64);
    FixNote(panel, TPanelIntonDir::RoleStart, 62);
    ASSERT_TRUE(panel->StartFixed && panel->LowFixed && panel->HighFixed);
    vt::EditorRetype(panel->TempoEdit->Edit(), "5");

    vt::StoreCycleAs(dialogs, inton->ToolButton21, "Lire");
    ASSERT_TRUE(editor.ConstructionBar->isVisible());
    vt::ClickButton(editor.ToolButton52);
    EXPECT_EQ(editor.Curriculum->Cadres, QStringList{"20%Lire"});
    vt::StoreCurriculumAs(editor, dialogs, "Notes");
    EXPECT_EQ(editor.Label_Schema->text(), "Notes");
    EXPECT_TRUE(dialogs.AllUsed());
    QSqlQuery q(data.SchemaDataBase());
    ASSERT_TRUE(q.exec("SELECT Client FROM ShemInton WHERE Nom = 'Lire'") && q.next());
    EXPECT_EQ(q.value(0).toString(), "Notes\r\n");
  }

  // The pupil enrolled reads every note of the range on her keyboard.
  {
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Anne", "Notes"));
  }
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(vt::LogInForCurriculum(main, "Anne"));
  QPointer<TForm_Justavo> w = Form_Justavo;
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->CycleMode);
  EXPECT_EQ(w->Activity, jaPadReading);
  EXPECT_EQ(w->Range, 60 | (64 << 8));
  EXPECT_TRUE(w->windowTitle().endsWith(GetMessageText(759) + "\u00A0: Lire"));
  vt::PointAndClick(w->CommandButton);
  vt::Settle();
  vt::Dialogs().Clear();
  // Each note is answered before the next is played, however long a busy
  // machine takes; the limit only stops a hang.
  constexpr int kHangMs = 60000;
  for (int k = 0; k < 40 && w; ++k) {
    const uint32_t note = w->Engine()->CurrentNote;
    keyboard->Inject(0x500090u | (note << 8));
    keyboard->Flush();
    QElapsedTimer t;
    t.start();
    while (w && w->Engine() && w->Engine()->AnswerCount <= k && t.elapsed() < kHangMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!w || !w->Engine()) break;
    keyboard->Inject(0x400080u | (note << 8));
    keyboard->Flush();
    t.restart();
    while (w && w->Engine() && w->Answered && t.elapsed() < kHangMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  vt::Settle();
  vt::Settle();
  EXPECT_FALSE(w);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().join('|').contains("Le cycle Lire\nest validé."))
      << vt::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(vt::Count("SELECT count(*) FROM VocarData WHERE Session = 'Lecture'"), 1);
}

}  // namespace
}  // namespace vocaris
