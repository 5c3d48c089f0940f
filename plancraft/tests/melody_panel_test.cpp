// The melody cycle panel in the editor's main window, driven with the mouse
// and the keyboard: a cycle of one and of four voices built, stored in the
// base, imported again, written to a .mlo file and read back; the checks
// that stop a save; the range rules on the intervals; the screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QComboBox>
#include <QSlider>
#include <QSqlQuery>
#include <QTest>

#include "plancraft/cadre_dir_window.h"
#include "plancraft/clef_dialog.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/import_base_form.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/melody_panel.h"
#include "plancraft/replication_window.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/voice_overlap_dialog.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "foundation/language.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class MelodyPanelTest : public vt::TEditorWindowTest {
protected:
  MelodyPanelTest() : TEditorWindowTest({QSize(1100, 800)}) {}
  TMeloCommandBars& Bars() { return *window_->MeloBars; }
  TPanelMeloDir* Panel() { return window_->MelodyPanel(); }

  void NewMelodyCycle() {
    window_->ComboBox1->show();
    window_->ComboBox1->setCurrentIndex(2);
    emit window_->ComboBox1->activated(2);
    vt::ClickButton(Bars().ToolButton29);
    ASSERT_TRUE(Panel());
  }
  void ClickRadio(QAbstractButton* b) {
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
  }
  // Moves the pointer over a note picker of the range system (role 2 low,
  // 3 high) until it shows `pitch`, then clicks: the picker is fixed there.
  // A fixed picker is released by a click wherever the pointer is. (An
  // octave sign left by an earlier note shifts the first sweep: a second one
  // reads the staff plainly.)
  void ClickPicker(int role, int pitch) {
    TPanelMeloDir* panel = Panel();
    const bool fixed = role == 2 ? panel->LowFixed : panel->HighFixed;
    for (int sweep = 0; sweep < 3; ++sweep)
      for (int s = 1; s <= panel->RangeSystem->StaffCount(); ++s) {
        staves::TStaff* staff = panel->RangeSystem->Staff(s, role - 1);
        auto y = [staff](int position) { return staff->HalfInterline / 2 + position * staff->Interline / 2; };
        if (fixed) {
          QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(staff->width() / 2, y(staff->Position)));
          return;
        }
        for (int p = 0; p < staff->PositionCount; ++p) {
          QTest::mouseMove(staff, QPoint(staff->width() / 2, y(p)));
          if (panel->PickerPitch(role) == pitch) {
            QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, QPoint(staff->width() / 2, y(p)));
            return;
          }
        }
      }
    ADD_FAILURE() << "no position shows " << pitch;
  }
  void SaveAs(const QString& name) {
    Dialogs().Then([name](QDialog& d) {
      auto& save = static_cast<TForm_SaveDial&>(d);
      vt::EditorRetype(save.Edit1, name);
      vt::ClickButton(save.Button_Save);
    });
    vt::ClickButton(Bars().ToolButton32);
  }
  void ImportFromBase(const QString& name) {
    Dialogs().Then([this, name](QDialog&) {
      TForm2& form = *window_->ImportForm;
      for (int r = 0; r < form.Grid->rowCount(); ++r)
        if (form.Grid->item(r, 0)->text() == name) form.Grid->selectRow(r);
      vt::ClickButton(form.Button_Import);
    });
    vt::ClickButton(Bars().ToolButton31);
  }
  void ExportTo(const QString& path, const QString& name) {
    window_->ChooseMloSaveFile = [path, name](QWidget*, const QString& proposed) {
      EXPECT_EQ(proposed, name + ".mlo");
      return path;
    };
    Dialogs().Then([name](QDialog& d) {
      auto& names = static_cast<TForm_FileDesingner&>(d);
      EXPECT_EQ(d.windowTitle(), "Enregistrer dans un fichier");
      vt::EditorRetype(names.Edit_Name, name);
      vt::EditorType(names.Edit_Description, "exporté");
      vt::ClickButton(names.Button_Continue);
    });
    vt::ClickButton(Bars().ToolButton35);
  }
  void ImportFile(const QString& path) {
    window_->ChooseMloOpenFile = [path](QWidget*) { return path; };
    Dialogs().Then([](QDialog& d) {
      auto& names = static_cast<TForm_FileDesingner&>(d);
      EXPECT_FALSE(names.Edit_Name->isEnabled());
      vt::ClickButton(names.Button_Continue);
    });
    vt::ClickButton(Bars().ToolButton34);
  }
  // The cycle the panel shows, as the base would store it, and the limit of
  // the chosen voice count.
  static TMeloCycleRow Row(TPanelMeloDir* p, int voices) { return MeloCycleRow(p->CycleState(voices)); }
  static void ExpectSameCycle(const TMeloCycleRow& a, const TMeloCycleRow& b, bool sameTempo = true) {
    EXPECT_EQ(a.Cle, b.Cle);
    EXPECT_EQ(a.Polyphonie, b.Polyphonie);
    EXPECT_EQ(std::tie(a.LowNote, a.HighNote, a.CountStartNotes, a.CountFinalNotes, a.Mode, a.Tonic),
              std::tie(b.LowNote, b.HighNote, b.CountStartNotes, b.CountFinalNotes, b.Mode, b.Tonic));
    EXPECT_EQ(a.ISelect, b.ISelect);
    EXPECT_EQ(a.Overlaps, b.Overlaps);
    EXPECT_EQ(std::tie(a.LineUp, a.LineDown), std::tie(b.LineUp, b.LineDown));
    EXPECT_EQ(a.Event, b.Event);
    EXPECT_NEAR(a.Time, b.Time, 1e-9);
    if (sameTempo) EXPECT_EQ(a.Tempo, b.Tempo);
  }
};

TEST_F(MelodyPanelTest, AOneVoiceCycleIsRefusedUntilCompleteThenStoredImportedAndExchanged) {
  NewMelodyCycle();
  TPanelMeloDir* panel = Panel();
  EXPECT_EQ(panel->ModuleIndex, 2);
  EXPECT_FALSE(panel->Complete);
  // No voice count: refused.
  vt::Dialogs().Clear();
  vt::ClickButton(Bars().ToolButton32);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{QString::fromUtf8(kMeloNoVoiceText)});
  // The Action menu's keys reach the melody commands.
  vt::Dialogs().Clear();
  QTest::keyClick(window_.get(), Qt::Key_F10);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{QString::fromUtf8(kMeloNoVoiceText)});
  ClickRadio(Bars().Voices[0]);
  EXPECT_TRUE(panel->Complete);
  EXPECT_TRUE(Bars().LimitBars[0]->isVisible());
  EXPECT_FALSE(Bars().LimitBars[1]->isVisible());
  // The range not fixed: refused, with the file's own wording for a file.
  vt::Dialogs().Clear();
  vt::ClickButton(Bars().ToolButton32);
  vt::ClickButton(Bars().ToolButton35);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList({QString::fromUtf8(kMeloRangeNotFixedText),
                                                     QString::fromUtf8(kMeloFileRangeNotFixedText)}));
  EXPECT_FALSE(ReadMeloCycle(db_, "Nouveau"));

  // The pickers keep three semitones between them: a free picker pushes the
  // other one, and stops short of a fixed one.
  auto sweep = [&](int role) {
    staves::TStaff* staff = panel->RangeSystem->Staff(1, role - 1);
    for (int p = 0; p < staff->PositionCount; ++p) {
      QTest::mouseMove(staff, QPoint(staff->width() / 2, staff->HalfInterline / 2 + p * staff->Interline / 2));
      EXPECT_GE(panel->HighNote - panel->LowNote, 3) << p;
    }
  };
  sweep(2);
  sweep(3);
  ClickPicker(2, 60);
  sweep(3);
  EXPECT_EQ(panel->LowNote, 60);
  ClickPicker(2, 60);

  // A range of five semitones leaves intervals 6 to 24 out; releasing a
  // note opens all of them again.
  ClickPicker(2, 60);
  ClickPicker(3, 65);
  EXPECT_TRUE(panel->LowFixed && panel->HighFixed);
  EXPECT_EQ(panel->RangeSystem->Staff(1, 1)->NoteColor, QColor(255, 0, 0));
  EXPECT_EQ(panel->RangeSystem->Staff(1, 2)->NoteColor, QColor(0, 0, 255));
  EXPECT_EQ(panel->RangeSystem->Staff(1, 1)->StaffSelected, 1);
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(panel->Intervals.Selected[n], n <= 5 ? 1 : 0) << n;
  ClickPicker(3, 65);
  EXPECT_FALSE(panel->HighFixed);
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(panel->Intervals.Selected[n], 1) << n;
  ClickPicker(3, 79);

  // The other settings, as a teacher types and clicks them.
  vt::EditorRetype(panel->StartEdit->Edit(), "5");
  vt::EditorRetype(panel->FinalEdit->Edit(), "9");
  panel->LinesUpEdit->setFocus();
  QTest::keyClick(panel->LinesUpEdit, Qt::Key_Down);
  QTest::keyClick(panel->LinesUpEdit, Qt::Key_Down);
  vt::EditorRetype(panel->TempoEdit->Edit(), "7");
  TPanelTimeLimit* limit = panel->Limits[0];
  ASSERT_EQ(limit->parentWidget(), Bars().LimitBars[0]);
  ClickRadio(limit->LimitBox);
  vt::ClickButton(limit->ExpandButton);
  limit->NumberEdit->setFocus();
  for (int i = 0; i < 14; ++i) QTest::keyClick(limit->NumberEdit, Qt::Key_Up);
  EXPECT_GE(Bars().LimitBars[0]->height(), limit->height());
  vt::ClickButton(limit->ExpandButton);
  // The scale dialog: another kind and tonic.
  int chosenKind = 0, chosenTonic = 0;
  Dialogs().Then([&](QDialog& d) {
    auto& scale = static_cast<TForm_Gamme&>(d);
    QTest::mouseClick(scale.KindButtons[3], Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, scale.KindButtons[3]->height() / 2));
    scale.ComboBox1->setFocus();
    QTest::keyClick(scale.ComboBox1, Qt::Key_Down);
    chosenKind = scale.Kind;
    chosenTonic = scale.NoteIndex;
    QTest::mouseClick(scale.BitBtn_OK, Qt::LeftButton);
  });
  QTest::mouseClick(panel->ScaleButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_NE(chosenKind, 1);
  EXPECT_EQ(panel->Mode, chosenKind);
  EXPECT_EQ(panel->Tonic, chosenTonic);
  EXPECT_EQ(panel->ScaleButton->CaptionText(), ScaleButtonCaption(chosenTonic, chosenKind));
  // The interval-selection dialog closes the major second.
  ASSERT_TRUE(panel->Intervals.Selected[2]);
  Dialogs().Then([](QDialog& d) {
    auto& select = static_cast<TForm_Inter_Select&>(d);
    QTest::mouseClick(select.Table, Qt::LeftButton, Qt::NoModifier, select.Table->CentreOfInterval(2));
    QTest::mouseClick(select.BitBtn2, Qt::LeftButton);
  });
  QTest::mouseClick(panel->EditLink, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(panel->Intervals.Selected[2]);

  const TMeloCycleRow built = Row(panel, 1);
  // F12, and "r" in the module list, hand the cycle to the replication window.
  for (int way = 0; way < 2; ++way) {
    Dialogs().Then([&built](QDialog& d) {
      auto& replication = static_cast<TForm_replication&>(d);
      EXPECT_EQ(replication.Source().Module, 2);
      ExpectSameCycle(replication.Source().Melo, built);
      d.done(1);
    });
    // The window is active again once a dialog has closed, as after a real one.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    if (way == 0) QTest::keyClick(window_.get(), Qt::Key_F12);
    else QTest::keyClick(window_->ComboBox1, Qt::Key_R);
  }
  EXPECT_TRUE(Dialogs().AllUsed());
  EXPECT_EQ(std::tie(built.LowNote, built.HighNote, built.CountStartNotes, built.CountFinalNotes),
            std::make_tuple(uint8_t(60), uint8_t(79), uint8_t(5), uint8_t(9)));
  EXPECT_EQ(std::tie(built.LineUp, built.LineDown, built.Tempo, built.Event),
            std::make_tuple(uint8_t(2), uint8_t(4), uint16_t(7), limit->NumberEdit->value()));
  EXPECT_EQ(built.Event, 14);
  EXPECT_EQ(built.ISelect, 0xF80002u);  // the second, and 20 to 24 semitones: wider than the range
  SaveAs("Monodie");
  const std::optional<TMeloCycleRow> stored = ReadMeloCycle(db_, "Monodie");
  ASSERT_TRUE(stored);
  ExpectSameCycle(*stored, built);
  EXPECT_EQ(stored->Polyphonie, 128);
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_TRUE(window_->ConstructionBar->isVisible());
  // A change marks the stored cycle.
  vt::EditorRetype(panel->FinalEdit->Edit(), "8");
  EXPECT_EQ(panel->State, TDirPanel::StateChanged);
  EXPECT_FALSE(window_->ConstructionBar->isVisible());

  // Imported from the base: the same cycle, both notes fixed.
  vt::ClickButton(Bars().ToolButton29);
  ImportFromBase("Monodie");
  panel = Panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->TitleText(), "Monodie");
  EXPECT_TRUE(Bars().Voices[0]->isChecked());
  EXPECT_TRUE(panel->LowFixed && panel->HighFixed);
  ExpectSameCycle(Row(panel, Bars().CheckedVoices()), built);
  EXPECT_TRUE(panel->Limits[0]->LimitOn());
  Shot(window_.get(), "plancraft_melody_one_voice");

  // Out to a .mlo file and back: the same cycle, marked not stored; the
  // file carries no validation time.
  const QString path = vt::TestRoot() + "/Monodie.mlo";
  ExportTo(path, "Monodie");
  const auto lines = ReadExchangeFile(path);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->mid(0, 5), QStringList({"[Cadre Cantabo]", "Monodie", "exporté", QString::number(0x28532), "128"}));
  ImportFile(path);
  panel = Panel();
  EXPECT_EQ(panel->TitleText(), "Monodie\rnon enregistré");
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_FALSE(window_->ConstructionBar->isVisible());
  ExpectSameCycle(Row(panel, Bars().CheckedVoices()), built, false);
  EXPECT_EQ(panel->TempoEdit->GetValue(), 5);
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(MelodyPanelTest, AFourVoiceCycleKeepsItsOverlapsClefsAndTwoStaffSystemEverywhere) {
  NewMelodyCycle();
  TPanelMeloDir* panel = Panel();
  // The voice-overlap dialog's slider, moved with the keyboard.
  auto overlapTo = [this](int steps) {
    Dialogs().Then([steps](QDialog& d) {
      auto& overlap = static_cast<TForm_VoiceOverlap&>(d);
      EXPECT_TRUE(overlap.TrackBar1->isVisible());
      overlap.TrackBar1->setFocus();
      for (int i = 0; i < steps; ++i) QTest::keyClick(overlap.TrackBar1, Qt::Key_Right);
      QTest::keyClick(&d, Qt::Key_Escape);
    });
  };
  panel->OpenClefDialog = [](TPanelMeloDir& p, int staff) {
    // The staves-and-clefs dialog puts a C clef on line 4 on the tenor staff.
    EXPECT_EQ(staff, 3);
    p.VoiceStaves[2]->ReplaceClef(6, 1);
    SendWindowMessage(HandleOf(&p), MsgChildClosed, 1190, 0);
  };
  // Only the chosen voice count's overlap button works.
  ClickRadio(Bars().Voices[1]);
  EXPECT_TRUE(panel->OverlapButtons[0]->isEnabled());
  EXPECT_FALSE(panel->OverlapButtons[1]->isEnabled());
  overlapTo(3);
  QTest::mouseClick(panel->OverlapButtons[0], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
  EXPECT_EQ(panel->OverlapButtons[0]->Overlap(), 3);
  EXPECT_TRUE(panel->OverlapButtons[0]->toolTip().endsWith("= 30%"));
  // Three voices: soprano, alto and bass.
  ClickRadio(Bars().Voices[2]);
  auto shown = [panel](int v) { return panel->VoiceStaves[v]->Staff(1, 1)->isVisible(); };
  EXPECT_TRUE(shown(0) && shown(1) && !shown(2) && shown(3));
  EXPECT_TRUE(panel->VoiceLabels[1]->isVisible());
  EXPECT_FALSE(panel->VoiceLabels[2]->isVisible());
  overlapTo(5);
  QTest::mouseClick(panel->OverlapButtons[1], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
  ClickRadio(Bars().Voices[3]);
  EXPECT_TRUE(shown(0) && shown(1) && shown(2) && shown(3));
  overlapTo(10);
  QTest::mouseClick(panel->OverlapButtons[2], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
  // The bars of four voices fill the inner width whatever the overlap.
  const std::array<QRect, 4> bars = panel->OverlapButtons[2]->BarRects();
  EXPECT_EQ(bars[0].left(), 5);
  EXPECT_NEAR(bars[3].left() + bars[3].width(), panel->OverlapButtons[2]->width() - 5, 1);
  QTest::mouseClick(panel->VoiceStaves[2]->Clef(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  EXPECT_EQ(MeloUnitVoiceClefs()[2], 6);
  // Two staves for the range.
  ClickRadio(panel->SystemTwo);
  EXPECT_FALSE(panel->LowFixed);
  EXPECT_EQ(panel->RangeSystem->StaffCount(), 2);
  ClickPicker(2, 43);
  ClickPicker(3, 81);
  // The 4-voice limit: a duration of one hour.
  TPanelTimeLimit* limit = panel->Limits[3];
  ClickRadio(limit->LimitBox);
  vt::ClickButton(limit->ExpandButton);
  ClickRadio(limit->KindTime);
  limit->DurationEdit->setFocus();
  QTest::keyClick(limit->DurationEdit, Qt::Key_Up);
  vt::ClickButton(limit->ExpandButton);

  const TMeloCycleRow built = Row(panel, 4);
  EXPECT_EQ(built.Cle, 0x76410u);  // two staves (7), then the voices' kinds - 2
  EXPECT_EQ(built.Overlaps, 3u * 65536 + 5 * 256 + 10);
  EXPECT_EQ(built.Polyphonie, 16);
  EXPECT_EQ(built.Event, 0);
  EXPECT_NEAR(built.Time, 1.0 / 24, 1e-9);
  SaveAs("Choral");
  const std::optional<TMeloCycleRow> stored = ReadMeloCycle(db_, "Choral");
  ASSERT_TRUE(stored);
  ExpectSameCycle(*stored, built);
  Shot(window_.get(), "plancraft_melody_four_voices_stored");

  // Back from the base, and through a .mlo file (two staves written as 9).
  vt::ClickButton(Bars().ToolButton29);
  EXPECT_EQ(Panel()->OverlapButtons[2]->Overlap(), 0);  // a new panel starts without overlaps
  ImportFromBase("Choral");
  panel = Panel();
  EXPECT_TRUE(panel->SystemTwo->isChecked());
  EXPECT_TRUE(Bars().Voices[3]->isChecked());
  EXPECT_TRUE(Bars().LimitBars[3]->isVisible());
  ExpectSameCycle(Row(panel, 4), built);
  const QString path = vt::TestRoot() + "/Choral.mlo";
  ExportTo(path, "Choral");
  EXPECT_EQ(ReadExchangeFile(path)->value(3), QString::number(0x98632));
  EXPECT_EQ(ReadExchangeFile(path)->value(20), QString::number(3 * 65536 + 5 * 256 + 10));
  ImportFile(path);
  panel = Panel();
  EXPECT_TRUE(panel->SystemTwo->isChecked());
  ExpectSameCycle(Row(panel, Bars().CheckedVoices()), built);

  // The cycle viewer shows the stored cycle read-only.
  const TMeloCycleRow inBase = *ReadMeloCycle(db_, "Choral");
  Dialogs().Then([this, inBase](QDialog& d) {
    auto& viewer = static_cast<TForm_CadreViewer&>(d);
    auto* shown = static_cast<TPanelMeloDir*>(viewer.Panel());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->ReadOnly);
    EXPECT_FALSE(shown->EditLink->isVisible());
    EXPECT_FALSE(shown->SystemGroup->isEnabled());
    EXPECT_EQ(shown->Limits[3]->parentWidget(), shown);
    ExpectSameCycle(MeloCycleRow(shown->CycleState(4)), inBase);
    // The overlap can be looked at, not changed.
    Dialogs().Then([](QDialog& o) {
      auto& overlap = static_cast<TForm_VoiceOverlap&>(o);
      EXPECT_FALSE(overlap.TrackBar1->isVisible());
      overlap.TrackBar1->setValue(2);
      QTest::keyClick(&o, Qt::Key_Escape);
    });
    QTest::mouseClick(shown->OverlapButtons[2], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    EXPECT_EQ(shown->OverlapButtons[2]->Overlap(), 10);
    d.done(1);
  });
  window_->Viewer->Preview(2, "Choral", QString());
  EXPECT_TRUE(Dialogs().AllUsed());
}

// A click on a voice staff's clef opens the staves-and-clefs dialog on it;
// the clef moved on its slider is the voice's clef once the dialog closes.
TEST_F(MelodyPanelTest, AClefClickOpensTheClefDialogAndItsChoiceBecomesTheVoiceClef) {
  NewMelodyCycle();
  TPanelMeloDir* panel = Panel();
  ClickRadio(Bars().Voices[3]);
  // The tenor's clef (the clefs are shared by every melody panel of a run).
  const int before = panel->VoiceStaves[2]->Clef(1)->ClefKind;
  const int after = before < 8 ? before + 1 : before - 1;
  QTest::mouseClick(panel->VoiceStaves[2]->Clef(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  QPointer<TForm_System> dialog = panel->ClefDialog;
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
  EXPECT_EQ(dialog->ClefKind(), before);
  dialog->TrackBar_Cle->setFocus();
  QTest::keyClick(dialog->TrackBar_Cle, after > before ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_EQ(panel->VoiceStaves[2]->Clef(1)->ClefKind, after);
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
  EXPECT_EQ(MeloUnitVoiceClefs()[2], after);
  // The range system's clef too, while it has one staff.
  QTest::mouseClick(panel->RangeSystem->Clef(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  ASSERT_TRUE(panel->ClefDialog);
  EXPECT_EQ(panel->ClefDialog->ClefKind(), 2);
  QTest::keyClick(panel->ClefDialog.data(), Qt::Key_Escape);
}

TEST_F(MelodyPanelTest, ScreenshotsInBothLanguages) {
  // The editor has no message table: both pictures show its French texts.
  for (const char* lang : {"fr", "en"}) {
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    NewMelodyCycle();
    TPanelMeloDir* panel = Panel();
    ClickRadio(Bars().Voices[3]);
    Dialogs().Then([](QDialog& d) {
      static_cast<TForm_VoiceOverlap&>(d).TrackBar1->setFocus();
      for (int i = 0; i < 3; ++i) QTest::keyClick(static_cast<TForm_VoiceOverlap&>(d).TrackBar1, Qt::Key_Right);
      QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::mouseClick(panel->OverlapButtons[2], Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    ClickPicker(2, 55);
    ClickPicker(3, 76);
    ClickRadio(panel->Limits[3]->LimitBox);
    Shot(window_.get(), QString("plancraft_melody_panel_%1").arg(lang));
    vt::Dialogs().QueueAnswer(mrYes);
  }
  SetInterfaceLanguage(0);
}

}  // namespace
}  // namespace vocaris::plancraft
