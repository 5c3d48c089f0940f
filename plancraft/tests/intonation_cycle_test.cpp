// The intonation cycle panel and the intonation commands of the editor's
// main window: building a cycle, the rules of the fixed notes and of the
// intervals, the base and the .ito files; and the screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/clef_dialog.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/replication_window.h"
#include "plancraft/import_base_form.h"
#include "plancraft/intonation_commands.h"
#include "plancraft/intonation_panel.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/scale_tables.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

double IntonMinutes(int m) { return m / 1440.0; }

TEST(IntonationRules, StoredLimitTitleWrapAndActivityCode) {
  struct LimitCase {
    double time;
    int count;
    TObjective expected;
  };
  const LimitCase limits[] = {
      {1.0, 12, {12, 0}},                              // no duration: the number
      {0.0, 7, {7, 0}},                                // a duration of nothing: the number
      {IntonMinutes(15), 12, {0, IntonMinutes(15)}},   // a duration wins over the number
      {IntonMinutes(13 * 60), 3, {3, 0}},              // over twelve hours: not a duration
  };
  for (const LimitCase& c : limits) {
    const TObjective o = IntonStoredLimit(c.time, c.count);
    EXPECT_EQ(o.Count, c.expected.Count) << c.time;
    EXPECT_DOUBLE_EQ(o.Time, c.expected.Time) << c.time;
  }

  struct TitleCase {
    const char* name;
    const char* title;
  };
  const TitleCase titles[] = {
      {"Lecture en sol", "Lecture en sol"},                       // 15 characters or fewer stay
      {"abcdefghijklmnopqrst", "abcdefghijklmn\ropqrst"},         // before the 15th character
      {"abcdefghijk lmnopqr", "abcdefghijk\r lmnopqr"},           // before the first blank at 9-15
      {"lectures en clef", "lectures\r en clef"},                 // the blank at position 9
      {"Lectures~2 modifié", "Lectures~2 \rmodifié"},             // before "modif"
      {"Lectures d\rmodifié", "Lectures d\rmodifié"},             // a break at 11 already
  };
  for (const TitleCase& c : titles) EXPECT_EQ(IntonTitleOfName(c.name), QString(c.title)) << c.name;

  EXPECT_EQ(IntonActivityCode({true, false, false, false}), 128);
  EXPECT_EQ(IntonActivityCode({false, true, false, false}), 64);
  EXPECT_EQ(IntonActivityCode({false, false, true, false}), 32);
  EXPECT_EQ(IntonActivityCode({false, false, false, true}), 16);
}

class IntonationCycle : public vt::TEditorWindowTest {
protected:
  IntonationCycle() : TEditorWindowTest({QSize(1024, 768)}) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TEditorWindowTest::SetUp());
    inton_ = window_->Intonation;
    vt::Dialogs().Clear();
  }
  void ChooseIntonation() {
    vt::ClickButton(window_->ToolButton8);
    window_->ComboBox1->setCurrentIndex(1);
    emit window_->ComboBox1->activated(1);
  }
  TPanelIntonDir* NewCycle() {
    ChooseIntonation();
    vt::ClickButton(inton_->ToolButton13);
    return inton_->Panel();
  }
  // The teacher points at a pitch on the staff of a role and clicks: a free
  // note follows the pointer and is fixed, a fixed one is freed.
  void ClickNote(int role, int pitch, int staffNumber = 1) {
    PointNote(role, pitch, staffNumber);
    staves::TStaff* staff = inton_->Panel()->PickerStaff(role, staffNumber);
    QTest::mouseClick(staff, Qt::LeftButton, Qt::NoModifier, lastPoint_);
  }
  void PointNote(int role, int pitch, int staffNumber = 1) {
    staves::TStaff* staff = inton_->Panel()->PickerStaff(role, staffNumber);
    ASSERT_TRUE(staff);
    int8_t accidental = 0;
    const int p = staves::NoteToStaffPosition(pitch, staff->KeySignature, staff, accidental);
    ASSERT_TRUE(p > 0 && p < staff->PositionCount) << pitch;
    lastPoint_ = QPoint(staff->width() / 2, staff->HalfInterline / 2 + p * staff->Interline / 2);
    QTest::mouseMove(staff, lastPoint_);
  }
  // The scale dialog opened by the scale button: a kind and a note chosen.
  void ChooseScaleWithTheButton(TPanelIntonDir* panel, int kindButton, const QString& note) {
    Dialogs().Then([=](QDialog& d) {
      auto& gamme = static_cast<TForm_Gamme&>(d);
      QRadioButton* kind = gamme.KindButtons[kindButton];
      QTest::mouseClick(kind, Qt::LeftButton, Qt::NoModifier, QPoint(6, kind->height() / 2));
      const int entry = gamme.ComboBox1->findText(note);
      ASSERT_GE(entry, 0) << note.toStdString();
      gamme.ComboBox1->setCurrentIndex(entry);
      QTest::mouseClick(gamme.BitBtn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(panel->ScaleButton, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  }
  void ClickActivity(int k) {
    QRadioButton* b = inton_->RadioButtons[k];
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
  }
  void ClickBox(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2)); }
  void Shot(QWidget* w, const QString& name) {
    QDir().mkpath(vt::ScreenshotFolder());
    EXPECT_TRUE(w->grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
  }
  void WriteFile(const QString& path, const QStringList& lines) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodeExchangeLines(lines));
  }

  TIntonationCommands* inton_ = nullptr;
  QPoint lastPoint_;
};

TEST_F(IntonationCycle, ANewCycleHasItsDefaultsAndItsActivityBarsShowTheChosenLimit) {
  ChooseIntonation();
  EXPECT_TRUE(inton_->CycleBar->isVisible());
  EXPECT_FALSE(inton_->ActivitiesBar->isVisible());
  EXPECT_TRUE(window_->rpliques1->isEnabled());
  QTest::keyClick(window_.get(), Qt::Key_F5);  // "Nouveau Cycle" of the module in the list
  TPanelIntonDir* panel = inton_->Panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(window_->ModuleIndex, 1);
  EXPECT_EQ(window_->HelpContext(), 53);
  // F2 opens the help page of the intonation cycles.
  const QString helpFolder = vt::TestProgramFolder() + "/help/Plancraft";
  QDir().mkpath(helpFolder);
  for (const char* page : {"index.html", "53.html"})
    ASSERT_TRUE(QFile::copy(vt::BuildBinFolder() + "/help/Plancraft/" + page, helpFolder + "/" + page));
  THelpRecorder help;
  QTest::keyClick(window_.get(), Qt::Key_F2);
  ASSERT_EQ(help.Requests().size(), 1);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("Plancraft/53.html"));
  EXPECT_EQ(panel->TitleText(), "Nouveau");
  EXPECT_EQ(std::tuple(panel->LowNote, panel->HighNote, panel->StartNote), std::tuple(57, 84, 72));
  EXPECT_EQ(std::tuple(panel->Mode, panel->Tonic), std::tuple(1, 1));
  EXPECT_EQ(panel->ScaleButton->CaptionText(), "Do majeur");
  EXPECT_EQ(panel->ScaleRecord.Count, 7);
  EXPECT_EQ(panel->ClefCode(), 2);
  EXPECT_EQ(panel->TempoEdit->GetValue(), 20);
  EXPECT_EQ(std::tuple(panel->LinesBelowEdit->value(), panel->LinesAboveEdit->value()), std::tuple(4, 4));
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 24);
  EXPECT_FALSE(panel->Complete);
  EXPECT_TRUE(inton_->ActivitiesBar->isVisible());
  for (TEditorBar* bar : inton_->ActivityBars) EXPECT_FALSE(bar->isVisible());

  // An activity shows its own bar with its limit panel, and completes the cycle.
  ClickActivity(2);
  EXPECT_TRUE(panel->Complete);
  EXPECT_TRUE(inton_->ActivityBars[2]->isVisible());
  EXPECT_EQ(panel->Limits[2]->parentWidget(), inton_->ActivityBars[2]);
  EXPECT_TRUE(panel->Limits[2]->isVisible());
  EXPECT_EQ(panel->Limits[2]->LimitBox->text(), "Limitation d'une session de dictée de notes");
  // Expanded, the bar grows with the limit panel; another activity collapses it.
  ClickBox(panel->Limits[2]->LimitBox);
  vt::ClickButton(panel->Limits[2]->ExpandButton);
  QCoreApplication::processEvents();
  EXPECT_GE(inton_->ActivityBars[2]->height(), 140);
  ClickActivity(0);
  EXPECT_FALSE(inton_->ActivityBars[2]->isVisible());
  EXPECT_TRUE(inton_->ActivityBars[0]->isVisible());
  ClickActivity(2);
  EXPECT_FALSE(panel->Limits[2]->Expanded());
  EXPECT_EQ(inton_->ChosenActivity(), 2);

  // Leaving the module hides every bar of it; the panel goes.
  window_->ComboBox1->setCurrentIndex(0);
  emit window_->ComboBox1->activated(0);
  for (QWidget* bar : inton_->Bars()) EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(window_->CyclePanel);
}

TEST_F(IntonationCycle, FixingTheNotesSetsTheRangeAndKeepsTheStartNoteInsideIt) {
  TPanelIntonDir* panel = NewCycle();
  vt::Dialogs().Clear();
  // The start note fixed, then a low note fixed above it: the start note follows.
  ClickNote(TPanelIntonDir::RoleStart, 67);
  EXPECT_TRUE(panel->StartFixed);
  EXPECT_EQ(panel->StartNote, 67);
  EXPECT_EQ(panel->PickerStaff(TPanelIntonDir::RoleStart)->NoteColor, QColor(0, 0x80, 0));
  ClickNote(TPanelIntonDir::RoleLow, 69);
  EXPECT_TRUE(panel->LowFixed);
  EXPECT_EQ(panel->LowNote, 69);
  EXPECT_EQ(panel->StartNote, 69);
  EXPECT_EQ(panel->StartSystem->NoteInCell(1), 69);
  EXPECT_TRUE(panel->StartFixed);
  EXPECT_EQ(panel->PickerStaff(TPanelIntonDir::RoleLow)->NoteColor, QColor(255, 0, 0));
  // A fixed note ignores the pointer; a click frees it.
  PointNote(TPanelIntonDir::RoleLow, 62);
  EXPECT_EQ(panel->LowNote, 69);
  ClickNote(TPanelIntonDir::RoleLow, 69);
  EXPECT_FALSE(panel->LowFixed);
  EXPECT_EQ(panel->PickerStaff(TPanelIntonDir::RoleLow)->NoteColor, QColor(Qt::black));
  // A high note fixed below the start note moves it down.
  ClickNote(TPanelIntonDir::RoleLow, 55);
  ClickNote(TPanelIntonDir::RoleHigh, 64);
  EXPECT_EQ(std::tuple(panel->LowNote, panel->HighNote, panel->StartNote), std::tuple(55, 64, 64));
  EXPECT_EQ(vt::Dialogs().Beeps(), 5);

  // The free high note moved down onto the low note stops two steps above it.
  ClickNote(TPanelIntonDir::RoleHigh, 64);
  ASSERT_FALSE(panel->HighFixed);
  PointNote(TPanelIntonDir::RoleHigh, 55);
  EXPECT_EQ(panel->HighNote, 59);  // B above G
  // With the range fixed, a free start note stays strictly inside it.
  ClickNote(TPanelIntonDir::RoleHigh, 72);
  ClickNote(TPanelIntonDir::RoleStart, 64);
  ASSERT_FALSE(panel->StartFixed);
  PointNote(TPanelIntonDir::RoleStart, 76);
  EXPECT_EQ(panel->StartNote, 71);
  PointNote(TPanelIntonDir::RoleStart, 53);
  EXPECT_EQ(panel->StartNote, 56);
  EXPECT_EQ(panel->StartSystem->NoteInCell(1), 56);

  // Both limits fixed: the table shows the intervals of the range only, the
  // cycle keeps every interval of its scale.
  EXPECT_EQ(panel->HighNote - panel->LowNote, 17);
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 17);
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(panel->Selected[n], 1) << n;
  // A stored cycle is marked changed by a fixed note.
  panel->State = TDirPanel::StateStored;
  ClickNote(TPanelIntonDir::RoleStart, 64);
  EXPECT_EQ(panel->State, TDirPanel::StateChanged);
  EXPECT_EQ(panel->TitleText(), "Nouveau\rmodifié");
  // Read-only: clicks and the pointer change nothing.
  panel->SetReadOnly(true);
  PointNote(TPanelIntonDir::RoleLow, 57);
  EXPECT_EQ(panel->LowNote, 55);
  ClickNote(TPanelIntonDir::RoleStart, 64);
  EXPECT_TRUE(panel->StartFixed);
  EXPECT_FALSE(panel->EditLink->isVisible());
  EXPECT_FALSE(panel->SystemBox->isEnabled());
}

TEST_F(IntonationCycle, AClefIsChangedOnOneStaffOnlyAndTheStartStaffSharesIt) {
  TPanelIntonDir* panel = NewCycle();
  panel->State = TDirPanel::StateStored;
  // A click on the clef opens the clef dialog; its slider at the bottom is
  // the F clef on line 4, applied at once; closing tells the panel.
  QTest::mouseClick(panel->RangeSystem->Clef(1), Qt::LeftButton);
  ASSERT_TRUE(panel->ClefDialog);
  EXPECT_EQ(panel->State, TDirPanel::StateChanged);
  TForm_System* dialog = panel->ClefDialog;
  dialog->TrackBar_Cle->setFocus();
  QTest::keyClick(dialog->TrackBar_Cle, Qt::Key_End);
  EXPECT_EQ(panel->RangeSystem->Clef(1)->ClefKind, 8);
  dialog->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->ClefDialog);
  EXPECT_EQ(panel->ClefCode(), 8);
  EXPECT_EQ(panel->StartSystem->Clef(1)->ClefKind, 8);
  // The notes keep their pitches under the new clef; the clef stays over a
  // change of ledger lines.
  EXPECT_EQ(panel->RangeSystem->NoteInCell(1), 57);
  // A dialog left open closes when the staves are built again.
  QTest::mouseClick(panel->RangeSystem->Clef(1), Qt::LeftButton);
  ASSERT_TRUE(panel->ClefDialog);
  panel->LinesAboveEdit->setFocus();
  QTest::keyClick(panel->LinesAboveEdit, Qt::Key_Down);
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->ClefDialog);
  EXPECT_EQ(panel->ClefCode(), 8);
  EXPECT_EQ(panel->RangeSystem->NoteInCell(1), 57);
  // Two staves: treble over bass, and a click on a clef does nothing.
  ClickBox(panel->TwoStavesButton);
  EXPECT_EQ(panel->RangeSystem->StaffCount(), 2);
  EXPECT_EQ(panel->RangeSystem->Clef(1)->ClefKind, 2);
  EXPECT_EQ(panel->RangeSystem->Clef(2)->ClefKind, 8);
  QTest::mouseClick(panel->RangeSystem->Clef(2), Qt::LeftButton);
  EXPECT_FALSE(panel->ClefDialog);
  // A low note on the lower staff is fixed there and on the upper one.
  ClickNote(TPanelIntonDir::RoleLow, 43, 2);
  EXPECT_TRUE(panel->LowFixed);
  EXPECT_EQ(panel->LowNote, 43);
  EXPECT_EQ(panel->PickerStaff(TPanelIntonDir::RoleLow, 1)->StaffSelected, 1);
}

TEST_F(IntonationCycle, TheScaleDialogsAnswersSetTheScaleAndItsIntervals) {
  TPanelIntonDir* panel = NewCycle();
  // Whole tone on F sharp, chosen in the scale dialog.
  ChooseScaleWithTheButton(panel, 4, "Fa dièse   = Sol bémol");
  TScaleRecord whole;
  GetScaleDegrees(6, whole);
  EXPECT_EQ(std::tuple(panel->Mode, panel->Tonic), std::tuple(6, 11));
  EXPECT_EQ(panel->ScaleButton->CaptionText(), "Fa dièse tons entiers");
  EXPECT_EQ(panel->ScaleRecord, whole);
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(panel->Allowed[n], n % 2 == 0 ? 1 : 0) << n;
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 12);
  // A cancelled dialog changes nothing.
  SendWindowMessage(HandleOf(window_.get()), MsgChildClosed, 9, 0);
  EXPECT_EQ(std::tuple(panel->Mode, panel->Tonic), std::tuple(6, 11));
  // Changing the system resets the notes and frees them; ledger lines keep both.
  ClickNote(TPanelIntonDir::RoleLow, 62);
  ClickNote(TPanelIntonDir::RoleHigh, 74);
  QSpinBox* below = panel->LinesBelowEdit;
  below->setFocus();
  QTest::keyClick(below, Qt::Key_Up);
  EXPECT_EQ(panel->LinesBelow, 5);
  EXPECT_TRUE(panel->LowFixed && panel->HighFixed);
  EXPECT_EQ(std::tuple(panel->LowNote, panel->HighNote), std::tuple(62, 74));
  ClickBox(panel->TwoStavesButton);
  EXPECT_TRUE(panel->TwoStaves());
  EXPECT_EQ(panel->ClefCode(), 9);
  EXPECT_FALSE(panel->LowFixed || panel->HighFixed || panel->StartFixed);
  EXPECT_EQ(std::tuple(panel->LowNote, panel->HighNote), std::tuple(62, 74));
  ClickBox(panel->OneStaffButton);
  EXPECT_EQ(std::tuple(panel->LowNote, panel->HighNote, panel->StartNote), std::tuple(57, 84, 72));
  EXPECT_EQ(panel->ClefCode(), 2);
}

TEST_F(IntonationCycle, AnIncompleteCycleIsRefusedByEverySave) {
  NewCycle();
  const QString noActivity = QString::fromUtf8(kIntonNoActivityText);
  const QString notFixed = QString::fromUtf8(kIntonNotesNotFixedText);
  vt::ClickButton(inton_->ToolButton21);
  vt::ClickButton(inton_->ToolButton24);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList({noActivity, noActivity}));
  ClickActivity(0);
  ClickNote(TPanelIntonDir::RoleLow, 60);
  ClickNote(TPanelIntonDir::RoleHigh, 72);
  vt::Dialogs().Clear();
  vt::ClickButton(inton_->ToolButton21);
  vt::ClickButton(inton_->ToolButton24);
  QTest::keyClick(window_->ComboBox1, Qt::Key_R);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList({notFixed, notFixed, notFixed}));
  EXPECT_FALSE(window_->ConstructionBar->isVisible());
  // Complete: the replication window opens on what the save would store.
  ClickNote(TPanelIntonDir::RoleStart, 67);
  Dialogs().Then([](QDialog& d) {
    auto& w = static_cast<TForm_replication&>(d);
    EXPECT_EQ(w.Edit1->text(), "");  // a new cycle's title is no name
    const TIntonCycleRow& r = w.Source().Inton;
    EXPECT_EQ(std::tuple(r.LowNote, r.HighNote, r.StartNote, r.Activite, r.Cle), std::tuple(60, 72, 67, 128, 2));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  QTest::keyClick(window_->ComboBox1, Qt::Key_R);
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(IntonationCycle, ACycleBuiltInThePanelIsStoredReimportedExportedAndReadBackEqual) {
  QSqlQuery(data_->VocarDataBase()).exec("INSERT INTO Categorie (\"Catégorie\") VALUES ('Lecture')");
  TPanelIntonDir* panel = NewCycle();
  // The teacher builds the cycle: dictation limited to 15 exercises, tempo
  // 50, five ledger lines above, harmonic minor on A, a fifth to a twelfth.
  ClickActivity(2);
  TPanelTimeLimit* limit = panel->Limits[2];
  ClickBox(limit->LimitBox);
  vt::EditorRetype(limit->NumberEdit, "15");
  vt::EditorRetype(panel->TempoEdit->Edit(), "50");
  panel->LinesAboveEdit->setFocus();
  QTest::keyClick(panel->LinesAboveEdit, Qt::Key_Up);
  ChooseScaleWithTheButton(panel, 2, "La");
  ClickNote(TPanelIntonDir::RoleLow, 57);
  ClickNote(TPanelIntonDir::RoleHigh, 76);
  ClickNote(TPanelIntonDir::RoleStart, 64);
  // Two intervals left out in the interval dialog; those wider than the
  // range (19 semitones) go out as it opens.
  Dialogs().Then([](QDialog& d) {
    auto& select = static_cast<TForm_Inter_Select&>(d);
    for (int semitones : {1, 13}) QTest::mouseClick(select.Table, Qt::LeftButton, Qt::NoModifier,
                                                    select.Table->CentreOfInterval(semitones));
    QTest::mouseClick(select.BitBtn2, Qt::LeftButton);
  });
  QTest::mouseClick(panel->EditLink, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  const TExchangeCycle built = inton_->CycleOfPanel(false);
  EXPECT_EQ(built.Inton.Activite, 32);
  EXPECT_EQ(built.Inton.Event, 15);
  EXPECT_EQ(built.Inton.Tempo, 50);
  EXPECT_EQ(built.Inton.LineUp, 5);
  EXPECT_EQ(std::tuple(built.Inton.Mode, built.Inton.Tonic), std::tuple(4, 16));
  EXPECT_EQ(built.Inton.ISelect, (1u << 0) | (1u << 12) | (0x1Fu << 19));
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 17);

  // Stored in the base under a typed name, with a category.
  Dialogs().Then([](QDialog& d) {
    auto& save = static_cast<TForm_SaveDial&>(d);
    EXPECT_EQ(save.Edit1->text(), "");  // a new cycle's title is no name
    vt::EditorRetype(save.Edit1, "Dictée mineure");
    save.ComboBox_Categorie->setCurrentIndex(0);
    vt::ClickButton(save.Button_Save);
  });
  vt::ClickButton(inton_->ToolButton21);
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_EQ(panel->CycleName, "Dictée mineure");
  EXPECT_TRUE(window_->ConstructionBar->isVisible());
  const std::optional<TIntonCycleRow> row = ReadIntonCycle(db_, "Dictée mineure");
  ASSERT_TRUE(row);
  EXPECT_EQ(std::tuple(row->Cle, row->Activite, row->LowNote, row->HighNote, row->StartNote),
            std::tuple(2, 32, 57, 76, 64));
  EXPECT_EQ(std::tuple(row->Mode, row->Tonic, row->Tempo, row->LineUp, row->LineDown), std::tuple(4, 16, 50, 5, 4));
  EXPECT_EQ(row->ISelect, built.Inton.ISelect);
  EXPECT_EQ(row->Event, 15);
  EXPECT_EQ(row->Time, 0);
  // Added to the curriculum as a cycle of the intonation module.
  vt::ClickButton(window_->ToolButton52);
  ASSERT_TRUE(window_->Curriculum);
  EXPECT_EQ(window_->Curriculum->Cadres, QStringList{"20%Dictée mineure"});

  // A new cycle, then the stored one imported from the base: equal.
  vt::ClickButton(inton_->ToolButton13);
  ASSERT_EQ(inton_->Panel()->TitleText(), "Nouveau");
  EXPECT_EQ(inton_->Panel()->State, TDirPanel::StateNew);
  EXPECT_EQ(inton_->ChosenActivity(), -1);
  Dialogs().Then([](QDialog& d) {
    auto& form = static_cast<TForm2&>(d);
    EXPECT_EQ(form.Label4->text(), "Cycle Justavo");
    ASSERT_EQ(form.Grid->rowCount(), 1);
    form.Grid->selectRow(0);
    vt::ClickButton(form.Button_Import);
  });
  vt::ClickButton(inton_->ToolButton20);
  panel = inton_->Panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->TitleText(), "Dictée mineure");
  EXPECT_EQ(panel->CycleName, "Dictée mineure");
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_TRUE(panel->Complete);
  EXPECT_TRUE(panel->StartFixed && panel->LowFixed && panel->HighFixed);
  EXPECT_EQ(panel->ScaleButton->CaptionText(), "La mineur harmonique");
  EXPECT_TRUE(inton_->RadioButtons[2]->isChecked());
  EXPECT_TRUE(inton_->ActivityBars[2]->isVisible());
  EXPECT_TRUE(panel->Limits[2]->LimitOn());
  EXPECT_EQ(panel->Limits[2]->Number(), 15);
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 17);
  EXPECT_EQ(panel->Selected[20], 0);
  EXPECT_EQ(panel->Selected[13], 0);
  const TExchangeCycle imported = inton_->CycleOfPanel(false);
  EXPECT_EQ(ShmCycleLines(imported).mid(1), ShmCycleLines(built).mid(1));

  // Exported as an .ito file, read back: the same cycle.
  const QString path = vt::TestRoot() + "/Dictee.ito";
  inton_->ChooseItoSaveFile = [&](QWidget*, const QString& proposed) {
    EXPECT_EQ(proposed, "Dictée mineure.ito");
    return path;
  };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    EXPECT_EQ(d.windowTitle(), "Enregistrer dans un fichier");
    vt::EditorType(names.Edit_Description, "Dictée, deuxième année");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(inton_->ToolButton24);
  const auto lines = ReadExchangeFile(path);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, QStringList({"[Cadre Justavo]", "Dictée mineure", "Dictée, deuxième année", "2", "32", "57",
                                 "76", "64", "4", "16", QString::number(built.Inton.ISelect), "15", "0", "0", "0",
                                 "15", "0", "0", "50", "5", "4"}));
  inton_->ChooseItoOpenFile = [&](QWidget*) { return path; };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    EXPECT_FALSE(names.Edit_Name->isEnabled());
    EXPECT_EQ(names.Edit_Description->text(), "Dictée, deuxième année");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(inton_->ToolButton23);
  panel = inton_->Panel();
  EXPECT_EQ(panel->TitleText(), "Dictée mineure\rnon enregistré");
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_TRUE(panel->Complete);
  EXPECT_FALSE(window_->ConstructionBar->isVisible());
  EXPECT_EQ(ShmCycleLines(inton_->CycleOfPanel(false)).mid(1), ShmCycleLines(built).mid(1));
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(IntonationCycle, ItoFilesAreReadWithTheirOwnDefaultsAndOneLimitForEveryActivity) {
  ChooseIntonation();
  const QString path = vt::TestRoot() + "/main.ito";
  inton_->ChooseItoOpenFile = [&](QWidget*) { return path; };
  // Instrumental reading with a two-staff system; lines 12-13 give 8
  // exercises whatever the instrumental lines say; the mask is unreadable.
  WriteFile(path, {"[Cadre Justavo]", "Deux portées", "", "9", "64", "43", "79", "60", "1", "1", "xyz", "8", "0", "0",
                   "00:20:00", "0", "0", "0", "20", "3", "2", "[Comment]", "Pour les pianistes", "", "ignoré"});
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(inton_->ToolButton23);
  TPanelIntonDir* panel = inton_->Panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->TwoStaves());
  EXPECT_EQ(std::tuple(panel->LinesAbove, panel->LinesBelow), std::tuple(3, 2));
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(panel->Selected[n], 0) << n;
  EXPECT_EQ(panel->IntervalTable->OpenCount(), 0);
  EXPECT_TRUE(inton_->RadioButtons[1]->isChecked());
  EXPECT_TRUE(panel->Limits[1]->LimitOn());
  EXPECT_EQ(panel->Limits[1]->Kind(), 0);
  EXPECT_EQ(panel->Limits[1]->Number(), 8);
  EXPECT_EQ(window_->CycleComment, QStringList{"Pour les pianistes"});

  // Unreadable numbers take the .ito defaults: no activity, low note 57.
  WriteFile(path, {"[Cadre Justavo]", "Défauts", "", "?", "?", "?", "?", "?", "?", "?", "0", "?", "0", "?", "0", "?",
                   "0", "?", "?", "?", "?"});
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(inton_->ToolButton23);
  panel = inton_->Panel();
  EXPECT_EQ(std::tuple(panel->ClefCode(), panel->LowNote, panel->HighNote, panel->StartNote), std::tuple(2, 57, 84, 72));
  EXPECT_EQ(inton_->ChosenActivity(), -1);
  EXPECT_FALSE(panel->Complete);
  EXPECT_EQ(panel->TempoEdit->GetValue(), 20);

  // Another module's file, or one cut short: refused, the panel stays.
  TDirPanel* before = window_->CyclePanel;
  for (const QStringList& bad : {QStringList{"[Cadre Spanivo]", "x", "", "False"},
                                 QStringList{"[Cadre Justavo]", "Court", "", "2", "128"}}) {
    WriteFile(path, bad);
    vt::Dialogs().Clear();
    vt::ClickButton(inton_->ToolButton23);
    EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{kInvalidExchangeFile});
    EXPECT_EQ(window_->CyclePanel, before);
  }
  // "Annuler" in the name dialog keeps the panel too.
  WriteFile(path, {"[Cadre Justavo]", "Annulé", "", "2", "128", "60", "72", "64", "1", "1", "0", "0", "0", "0", "0",
                   "0", "0", "0", "20", "4", "4"});
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Cancel); });
  vt::ClickButton(inton_->ToolButton23);
  EXPECT_EQ(window_->CyclePanel, before);
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(IntonationCycle, ALimitSwitchedOffIsNotStoredAndADurationIsStoredAsOne) {
  TPanelIntonDir* panel = NewCycle();
  ClickActivity(3);
  TPanelTimeLimit* limit = panel->Limits[3];
  ClickBox(limit->LimitBox);
  vt::EditorRetype(limit->NumberEdit, "12");
  EXPECT_EQ(inton_->CycleOfPanel(false).Inton.Event, 12);
  ClickBox(limit->LimitBox);
  EXPECT_EQ(inton_->CycleOfPanel(false).Inton.Event, 0);
  ClickBox(limit->LimitBox);
  ClickBox(limit->KindTime);
  limit->DurationEdit->setTime(QTime(0, 25));
  const TExchangeCycle c = inton_->CycleOfPanel(true);
  EXPECT_EQ(c.Inton.Event, 0);
  EXPECT_NEAR(c.Inton.Time, IntonMinutes(25), 1e-9);
  EXPECT_NEAR(c.Slots[0].Time, IntonMinutes(25), 1e-9);
  EXPECT_NEAR(c.Slots[3].Time, IntonMinutes(25), 1e-9);
  EXPECT_EQ(c.Slots[1].Count + c.Slots[2].Count, 0);
}

TEST_F(IntonationCycle, TheViewerShowsAStoredCycleReadOnlyWithTheLimitsOfItsActivities) {
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "Chanté",
                              {{"Clé", 9}, {"Activite", 16}, {"LowNote", 48}, {"HighNote", 72}, {"StartNote", 60},
                               {"Mode", 9}, {"Tonic", 13}, {"ISelect", 0}, {"Tempo", 25}, {"LineUp", 2},
                               {"LineDown", 2}, {"time", "00:10:00"}}));
  TForm_CadreViewer& viewer = *window_->Viewer;
  Dialogs().Then([&](QDialog&) {
    auto* panel = dynamic_cast<TPanelIntonDir*>(viewer.Panel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->ReadOnly);
    EXPECT_TRUE(panel->TwoStaves());
    EXPECT_FALSE(panel->EditLink->isVisible());
    EXPECT_FALSE(panel->SystemBox->isEnabled());
    EXPECT_EQ(panel->ScaleButton->CaptionText(), "Sol pentatonique chinois");
    // Chinese pentatonic: 1, 6, 11, 13, 18 and 23 are not in the scale.
    EXPECT_EQ(panel->IntervalTable->OpenCount(), 18);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(viewer.ActivityBars[k]->isVisible());
    ASSERT_TRUE(viewer.ActivityBars[3]->isVisible());
    TPanelTimeLimit* limit = panel->Limits[3];
    EXPECT_EQ(limit->parentWidget(), viewer.ActivityBars[3]);
    EXPECT_TRUE(limit->LimitOn());
    EXPECT_EQ(limit->Kind(), 1);
    EXPECT_FALSE(limit->isEnabled());
    EXPECT_GE(panel->y(), viewer.ActivityBars[3]->geometry().bottom());
    // A note clicked on a read-only panel is not freed.
    staves::TStaff* start = panel->PickerStaff(TPanelIntonDir::RoleStart);
    QTest::mouseClick(start, Qt::LeftButton, Qt::NoModifier, QPoint(start->width() / 2, start->height() / 2));
    EXPECT_TRUE(panel->StartFixed);
    Shot(&viewer, "plancraft_intonation_viewer");
    viewer.done(1);
  });
  EXPECT_TRUE(viewer.Preview(1, "Chanté", QString()));
  EXPECT_FALSE(viewer.Preview(1, "Absent", QString()));
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(IntonationCycle, ScreenshotsOfTheIntonationPanel) {
  vt::InsertCycle(db_, "ShemInton", "Lecture en fa, clé de fa",
                  {{"Clé", 8}, {"Activite", 128}, {"LowNote", 43}, {"HighNote", 64}, {"StartNote", 53}, {"Mode", 1},
                   {"Tonic", 10}, {"ISelect", 0}, {"Tempo", 40}, {"LineUp", 2}, {"LineDown", 3}, {"Event", 20.0}});
  // The editor has no message table: it speaks French whatever the user's
  // language, so both pictures show the same texts.
  for (const char* lang : {"fr", "en"}) {
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    TPanelIntonDir* panel = NewCycle();
    ClickActivity(1);
    ClickBox(panel->Limits[1]->LimitBox);
    ClickNote(TPanelIntonDir::RoleLow, 60);
    ClickNote(TPanelIntonDir::RoleHigh, 76);
    Shot(window_.get(), QString("plancraft_intonation_new_%1").arg(lang));
    Dialogs().Then([](QDialog& d) {
      auto& form = static_cast<TForm2&>(d);
      form.Grid->selectRow(0);
      vt::ClickButton(form.Button_Import);
    });
    vt::ClickButton(inton_->ToolButton20);
    ASSERT_TRUE(inton_->Panel());
    Shot(window_.get(), QString("plancraft_intonation_stored_%1").arg(lang));
  }
  SetInterfaceLanguage(0);
}

}  // namespace
}  // namespace vocaris::plancraft
