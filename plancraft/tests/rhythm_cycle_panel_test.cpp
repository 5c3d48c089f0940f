// The rhythm cycle panel in the editor's main window: its patterns, its
// tolerances, tempo and working parameters, the base and the `.rit` files;
// the pattern panels; and the screenshots. The pattern editor and the
// library are stood in for by scripted windows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QTest>
#include <deque>

#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/import_base_form.h"
#include "plancraft/pattern_editor_window.h"
#include "plancraft/pattern_library.h"
#include "plancraft/rhythm_cycle_panel.h"
#include "plancraft/rhythm_display_dialog.h"
#include "plancraft/save_dialogs.h"
#include "plancraft/tolerance_box.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "foundation/language.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// A pattern whose every part survives packing: marks in rows 1-3, columns
// 1-4, choices of every kind, some tie flags.
TPatternContent RytTestPattern(int seed, const QString& name, uint8_t numerator = 3, uint8_t denominator = 4) {
  // The values depend on the seed so that patterns of different seeds can be told apart after a
  // trip through the base or a file.
  TPatternContent p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // Marks alternate like a chessboard, and the seed decides which colour is set: with seed 1
      // the cells where r + c is even.
      p.Grid[r][c].KeepMark = static_cast<uint8_t>((r + c + seed) % 2);
      // No mark in the first column, and only in the row where r + seed divides by 3: with seed 1
      // that is r = 2, with seed 3 it is r = 0.
      p.Grid[r][c].DevelopMark = static_cast<uint8_t>(c > 0 && (r + seed) % 3 == 0);
      p.Grid[r][c].DevelopNote = static_cast<uint8_t>((c + seed) % 3);
    }
  for (int k = 0; k < 24; ++k) p.Rests[k] = static_cast<uint8_t>((k + seed) % 3);
  // One flag, at an index from 1 to 8: seed 5 sets number 6, seed 8 comes round to number 1.
  p.Ties[static_cast<size_t>(1 + seed % 8)] = 1;
  p.Numerator = numerator;
  p.Denominator = denominator;
  p.Name = name;
  return p;
}

// The pattern editor and library, answering from a script.
class ScriptedPatternWindows {
public:
  // Keeps the current window functions, then puts its own in their place. They hold a pointer to
  // this object, so it must outlive every click that may call them, and the destructor has to put
  // the old ones back.
  ScriptedPatternWindows() : saved_(PatternWindows()) {
    PatternWindows().EditPattern = [this](QWidget*, const TPatternContent* pattern) {
      // The call is noted before the script is looked at, so an opening without a scripted answer
      // counts too. The pattern is copied, since the panel may change its own later; a new pattern
      // is noted as empty.
      Opened.push_back(pattern ? std::optional<TPatternContent>(*pattern) : std::nullopt);
      // An empty script acts like an editor closed without a result.
      if (Edits.empty()) return TPatternEditResult{};
      TPatternEditResult r = Edits.front();
      Edits.pop_front();
      return r;
    };
    PatternWindows().SelectFromLibrary = [this](QWidget*) {
      ++LibraryOpened;
      // Stays empty when no pattern is queued, which the panel takes as a cancelled choice.
      std::optional<TLibraryPattern> r;
      if (!Library.empty()) {
        r.emplace(std::move(Library.front()));
        Library.pop_front();
      }
      return r;
    };
    PatternWindows().AskPatternName = [this](QWidget*) {
      ++NamesAsked;
      // An empty name is the answer of a user who gives none.
      if (Names.empty()) return QString();
      const QString n = Names.front();
      Names.pop_front();
      return n;
    };
  }
  ~ScriptedPatternWindows() { PatternWindows() = saved_; }

  void Edit(const TPatternContent& pattern) { Edits.push_back({true, pattern}); }
  // The false flag says that the editor was left with nothing in it, and the content is then of no
  // interest.
  void EditEmptied() { Edits.push_back({false, {}}); }
  // Builds a library row by cutting the packed record: bytes 0 to 59, 60 to 65 and 66 to 83 go to
  // three separate fields. The time signature, bytes 84 and 85 of the record, has its own fields
  // in the row, so a signature of 0/0 can be given apart from the marks.
  void Stored(const TPatternContent& p) {
    TLibraryPattern l;
    l.Name = p.Name;
    l.Numerator = p.Numerator;
    l.Denominator = p.Denominator;
    const TPatternPack record = PackPatternRecord(p);
    std::copy(record.begin(), record.begin() + 60, l.ValPat.begin());
    std::copy(record.begin() + 60, record.begin() + 66, l.SilNote.begin());
    std::copy(record.begin() + 66, record.begin() + 84, l.Tied.begin());
    Library.push_back(l);
  }

  // Each queue is used up from the front, one entry for each opening.
  std::deque<TPatternEditResult> Edits;
  std::deque<TLibraryPattern> Library;
  std::deque<QString> Names;
  std::vector<std::optional<TPatternContent>> Opened;
  int LibraryOpened = 0, NamesAsked = 0;

private:
  TPatternWindows saved_;
};

// Goes on after a difference so that one run shows all the fields that do not match. The pattern
// bytes are compared as hexadecimal text, which makes a failure readable.
void ExpectSameRhythmCycle(const TRythmoCycleRow& a, const TRythmoCycleRow& b) {
  EXPECT_EQ(a.WorkParam, b.WorkParam);
  EXPECT_EQ(a.NumBar, b.NumBar);
  EXPECT_EQ(a.CountPattern, b.CountPattern);
  EXPECT_EQ(a.StartTolerance, b.StartTolerance);
  EXPECT_EQ(a.EndTolerance, b.EndTolerance);
  EXPECT_EQ(a.Dictee, b.Dictee);
  EXPECT_EQ(a.Event, b.Event);
  EXPECT_DOUBLE_EQ(a.Time, b.Time);
  EXPECT_EQ(a.Patterns.toHex(), b.Patterns.toHex());
  EXPECT_EQ(a.PatternName, b.PatternName);
}

// Adds to the editor's window test the steps that open a new rhythm cycle and move a tolerance.
class RhythmCyclePanel : public vt::TEditorWindowTest {
protected:
  RhythmCyclePanel() : TEditorWindowTest({QSize(1024, 768), false}) {}
  // Follows the user's path: new work, the rhythm module, then a new cycle. The buttons of the
  // rhythm bar are there only once the module is chosen, so the order must be kept. The result is
  // null if no panel was made.
  TPanelRytDir* NewRhythmCycle() {
    vt::ClickButton(window_->ToolButton8);
    window_->ComboBox1->setCurrentIndex(3);
    // setCurrentIndex alone does not emit activated, the signal of a user's choice.
    emit window_->ComboBox1->activated(3);
    EXPECT_TRUE(window_->RythmoBar->isVisible());
    vt::ClickButton(window_->ToolButton40);
    return window_->RhythmPanel();
  }
  // Moves a tolerance through its box and dialog by slider keys.
  void SetTolerance(TBoxTolerence* box, std::vector<Qt::Key> keys) {
    // The answer is queued before the click, since the dialog runs modally inside it. The keys are
    // copied because the function runs later.
    Dialogs().Then([keys](QDialog& d) {
      auto& dialog = static_cast<TForm_Tolerance&>(d);
      for (Qt::Key k : keys) QTest::keyClick(dialog.TrackBar1, k);
      vt::ClickButton(dialog.BitBtn_Ok);
    });
    QTest::mouseClick(box, Qt::LeftButton);
  }
};

// Follows the pattern list from empty to full and back by one, with the position of the panels.
// Patterns are numbered from 1.
TEST_F(RhythmCyclePanel, PatternsAreBuiltImportedRemovedAndKeptToSixteen) {
  ScriptedPatternWindows windows;
  TPanelRytDir* panel = NewRhythmCycle();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(window_->RythmoBuildBar->isVisible());
  EXPECT_TRUE(window_->RythmoSessionsBar->isVisible());
  // The choice of activity belongs to the panel but sits in the window's sessions bar.
  EXPECT_TRUE(window_->RythmoSessionsBar->isAncestorOf(panel->ActivityGroup));
  EXPECT_EQ(panel->TitleText(), "Nouveau");
  EXPECT_FALSE(panel->Complete);

  // An editor closed without a figure adds nothing; a nameless pattern gets
  // the name asked for, or is dropped without one.
  windows.EditEmptied();
  vt::ClickButton(window_->ToolButton47);
  EXPECT_EQ(panel->PatternCount, 0);
  // No name is queued, so the question gets an empty answer and the pattern is dropped.
  windows.Edit(RytTestPattern(1, ""));
  vt::ClickButton(window_->ToolButton47);
  EXPECT_EQ(panel->PatternCount, 0);
  windows.Edit(RytTestPattern(1, ""));
  windows.Names.push_back("Croches");
  vt::ClickButton(window_->ToolButton47);
  ASSERT_EQ(panel->PatternCount, 1);
  // Asked once for the dropped pattern and once for the kept one; the emptied editor asked
  // nothing.
  EXPECT_EQ(windows.NamesAsked, 2);
  EXPECT_FALSE(windows.Opened[0]);  // a new pattern starts empty
  EXPECT_EQ(panel->Patterns[1]->Name, "Croches");
  EXPECT_EQ(panel->Patterns[1]->pos(), QPoint(3, 75));
  EXPECT_TRUE(panel->Complete);

  // From the library: a stored pattern without a time signature reads 4/4.
  windows.Stored(RytTestPattern(2, "Sans mesure", 0, 0));
  vt::ClickButton(window_->ToolButton51);
  ASSERT_EQ(panel->PatternCount, 2);
  EXPECT_EQ(panel->Patterns[2]->Numerator, 4);
  EXPECT_EQ(panel->Patterns[2]->Denominator, 4);
  // The numerator is written into the packed record as well, not just shown: byte 84 holds it.
  EXPECT_EQ(PackPatternRecord(*panel->Patterns[2])[84], 4);
  // Panels follow each other 155 pixels apart, starting from x = 3.
  EXPECT_EQ(panel->Patterns[2]->pos(), QPoint(3 + 155, 75));
  vt::ClickButton(window_->ToolButton51);  // cancelled: nothing
  EXPECT_EQ(panel->PatternCount, 2);

  // Up to sixteen; the rows wrap at the panel's width.
  for (int n = 3; n <= 16; ++n) windows.Edit(RytTestPattern(n, QString("P%1").arg(n)));
  for (int n = 3; n <= 16; ++n) vt::ClickButton(window_->ToolButton47);
  ASSERT_EQ(panel->PatternCount, 16);
  // Counts the panels in a row. After the left margin of 3 each one takes 155, of which the last 5
  // are a gap the final panel does not need. A width of 1000 would give 1002 / 155, so six panels,
  // the last ending at 928.
  const int perRow = (panel->width() - 3 + 5) / 155;
  // The first panel that no longer fits goes back to x = 3, one row of 45 lower.
  EXPECT_EQ(panel->Patterns[perRow + 1]->pos(), QPoint(3, 75 + 45));
  const size_t opened = windows.Opened.size();
  windows.Edit(RytTestPattern(17, "Trop"));
  windows.Stored(RytTestPattern(18, "Trop"));
  vt::ClickButton(window_->ToolButton47);
  vt::ClickButton(window_->ToolButton51);
  EXPECT_EQ(panel->PatternCount, 16);
  EXPECT_EQ(windows.Opened.size(), opened);  // neither window was opened
  // Once for the pattern taken and once for the cancelled choice.
  EXPECT_EQ(windows.LibraryOpened, 2);

  // Removing the last one puts the next one in its place.
  const QPoint last = panel->Patterns[16]->pos();
  vt::ClickButton(window_->ToolButton49);
  EXPECT_EQ(panel->PatternCount, 15);
  EXPECT_EQ(panel->LayoutCursor, last);
  // The entry of a removed pattern is null again, not a pointer to a deleted panel.
  EXPECT_FALSE(panel->Patterns[16]);
  // "Trop" is still waiting, as the full panel never opened the editor; left there it would be the
  // next answer in place of "Retour".
  windows.Edits.clear();
  windows.Edit(RytTestPattern(19, "Retour"));
  vt::ClickButton(window_->ToolButton47);
  EXPECT_EQ(panel->Patterns[16]->pos(), last);
}

// Clicking a pattern panel opens the editor on it. The test goes through the possible answers: a
// new pattern, nothing, a pattern without a name, and an answer that a read-only panel must
// ignore.
TEST_F(RhythmCyclePanel, APatternPanelEditsACopyAndKeepsItsPatternWhenTheEditorGivesNothing) {
  ScriptedPatternWindows windows;
  TPanelRytDir* panel = NewRhythmCycle();
  windows.Edit(RytTestPattern(1, "Noires", 6, 8));
  vt::ClickButton(window_->ToolButton47);
  TPatternPanel* pattern = panel->Patterns[1];
  ASSERT_TRUE(pattern);
  const TPatternPack record = PackPatternRecord(*pattern);
  // Bytes 84 and 85, the last of the 86, hold the time signature.
  EXPECT_EQ(record[84], 6);
  EXPECT_EQ(record[85], 8);
  // Name and signature are no part of the grid, so the same seed with other values gives the grid
  // to compare with.
  EXPECT_EQ(UnpackPatternRecordContent(record).Grid, RytTestPattern(1, "").Grid);

  // Stored, then edited: the editor gets a copy, the panel the new pattern
  // and name, and the stored cycle shows it changed.
  panel->State = TDirPanel::StateStored;
  panel->SetTitleText("Rythmes");
  // Shown by hand, so that its hiding after the edit can be seen.
  window_->ConstructionBar->show();
  TPatternContent edited = RytTestPattern(5, "Blanches", 2, 2);
  windows.Edit(edited);
  QTest::mouseClick(pattern, Qt::LeftButton);
  // The first opening built the pattern, the second edits it.
  ASSERT_EQ(windows.Opened.size(), 2u);
  ASSERT_TRUE(windows.Opened[1]);
  EXPECT_EQ(windows.Opened[1]->Name, "Noires");
  EXPECT_EQ(windows.Opened[1]->Numerator, 6);
  EXPECT_TRUE(SamePattern(pattern->Content(), edited));
  // The state goes on a second line of the title, after a carriage return, and the name before it
  // is kept.
  EXPECT_EQ(panel->TitleText(), "Rythmes\rmodifié");
  // A stored cycle that was changed no longer matches the base, so the bar for stored cycles goes.
  EXPECT_FALSE(window_->ConstructionBar->isVisible());

  // Every cell emptied in the editor: the previous pattern stays.
  windows.EditEmptied();
  QTest::mouseClick(pattern, Qt::LeftButton);
  EXPECT_TRUE(SamePattern(pattern->Content(), edited));
  // A pattern that lost its name asks for one.
  TPatternContent unnamed = RytTestPattern(6, "");
  windows.Edit(unnamed);
  windows.Names.push_back("Syncopes");
  QTest::mouseClick(pattern, Qt::LeftButton);
  EXPECT_EQ(pattern->Name, "Syncopes");
  EXPECT_EQ(pattern->Grid, unnamed.Grid);

  // In a read-only panel the editor shows the pattern and nothing is kept.
  panel->SetReadOnly(true);
  windows.Edit(RytTestPattern(7, "Autre"));
  QTest::mouseClick(pattern, Qt::LeftButton);
  // Opened to build, to edit, emptied, without a name, and now read-only. The editor does open in
  // the last case, but its answer is dropped.
  EXPECT_EQ(windows.Opened.size(), 5u);
  EXPECT_EQ(pattern->Name, "Syncopes");
}

// The two limits push each other: whichever is moved past the other takes it along, so the final
// value stays at or below the initial one.
TEST_F(RhythmCyclePanel, TheFinalToleranceNeverExceedsTheInitialOne) {
  TPanelRytDir* panel = NewRhythmCycle();
  EXPECT_EQ(panel->StartTolerance, 90);
  EXPECT_EQ(panel->EndTolerance, 50);
  EXPECT_EQ(panel->BoxStart->CaptionLabel->text(), "Tolérance initiale  = 90 ms");
  // Initial down to 40 under a final of 50: both 40.
  SetTolerance(panel->BoxStart, {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown,
                                 Qt::Key_PageDown});
  // A page key moves the slider by 10, so five of them take 90 down to 40.
  EXPECT_EQ(panel->StartTolerance, 40);
  EXPECT_EQ(panel->EndTolerance, 40);
  // The other box has to show the value it was given, and the row to store must hold it too.
  EXPECT_EQ(panel->BoxEnd->Value, 40);
  EXPECT_EQ(panel->CycleRow().EndTolerance, 40u);
  // Final up to 100 over the initial: both 100.
  SetTolerance(panel->BoxEnd, {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp,
                               Qt::Key_PageUp});
  // Six pages up from 40 make 100.
  EXPECT_EQ(panel->EndTolerance, 100);
  EXPECT_EQ(panel->StartTolerance, 100);
  EXPECT_EQ(panel->BoxStart->CaptionLabel->text(), "Tolérance initiale  = 100 ms");
  // Dictation has no tapping: the boxes go.
  QTest::mouseClick(panel->ActivityGroup->Dictation, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
  EXPECT_FALSE(panel->BoxStart->isVisible());
  // The activity is stored as a flag, true for dictation.
  EXPECT_TRUE(panel->CycleRow().Dictee);
  QTest::mouseClick(panel->ActivityGroup->Reading, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
  EXPECT_TRUE(panel->BoxEnd->isVisible());
  // Read-only: the boxes' messages change nothing.
  panel->SetReadOnly(true);
  // Sent straight to the panel, as a box would send it, to prove that the panel itself refuses the
  // change.
  SendWindowMessage(HandleOf(panel), MsgToleranceBoxChanged, 3, 30);
  EXPECT_EQ(panel->StartTolerance, 100);
  // Confirms that every queued dialog step ran, so that a dialog which never opened cannot pass
  // unseen.
  EXPECT_TRUE(Dialogs().AllUsed());
}

// Takes one cycle through every form it can have: panel, base row, panel again, file, panel,
// second file. The row taken after building it is the measure for each later stage.
TEST_F(RhythmCyclePanel, ACycleGoesToTheBaseComesBackAndTravelsAsARitFile) {
  ScriptedPatternWindows windows;
  TPanelRytDir* panel = NewRhythmCycle();
  // Nothing to store without a pattern.
  vt::Dialogs().Clear();
  // Storing in the base and writing to a file must both refuse an empty cycle, which gives the two
  // messages counted below.
  vt::ClickButton(window_->ToolButton43);
  vt::ClickButton(window_->ToolButton46);
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 2);
  EXPECT_TRUE(vt::Dialogs().ShownTexts()[0].startsWith("Vous devez créer au moins un Modèle Rythmique"));

  // Three patterns, tolerances, tempo, working parameters, an objective.
  windows.Edit(RytTestPattern(1, "Noires"));
  windows.Edit(RytTestPattern(2, "Croches pointées", 6, 8));
  windows.Stored(RytTestPattern(3, "Triolets", 2, 4));
  vt::ClickButton(window_->ToolButton47);
  // Each click uses up one editor answer; the third pattern comes from the library, so the order
  // is Noires, Croches pointées, Triolets.
  vt::ClickButton(window_->ToolButton47);
  vt::ClickButton(window_->ToolButton51);
  SetTolerance(panel->BoxStart, {Qt::Key_PageUp});
  // One page and one single step down: 50 - 10 - 1 = 39. The initial value goes from 90 to 100.
  SetTolerance(panel->BoxEnd, {Qt::Key_PageDown, Qt::Key_Down});
  vt::ClickButton(panel->TempoUpDown->Up);
  vt::ClickButton(panel->TempoUpDown->Up);
  EXPECT_EQ(panel->Tempo(), 80);
  // Typed before the 80: 180, and the arrows go on from there.
  panel->TempoEdit->Edit()->setFocus();
  // The caret is put in front of the 80, so that typing "1" makes 180 and does not replace the
  // value.
  QTest::keyClick(panel->TempoEdit->Edit(), Qt::Key_Home);
  vt::EditorType(panel->TempoEdit->Edit(), "1");
  EXPECT_EQ(panel->TempoUpDown->Position(), 180);
  vt::ClickButton(panel->TempoUpDown->Up);
  // The arrow must start from the typed number. Had it kept its own old 80, the result would be
  // 90.
  EXPECT_EQ(panel->Tempo(), 190);
  // Queued before the click that opens the dialog. It raises the bars from 3 to 4, chooses the
  // large notes and turns the staff off.
  Dialogs().Then([](QDialog& d) {
    auto& display = static_cast<TForm_BatucaParam&>(d);
    EXPECT_EQ(display.SpinEdit_NumBar->value(), 3);
    QTest::keyClick(display.SpinEdit_NumBar, Qt::Key_Up);
    QTest::mouseClick(display.RadioButtonGrand, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    QTest::mouseClick(display.CheckBox_Staff, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    vt::ClickButton(display.BitBtn1);
  });
  QTest::mouseClick(panel->ParamButton, Qt::LeftButton);
  EXPECT_EQ(panel->ParamButton->NumBar, 4);
  EXPECT_EQ(panel->ParamButton->NoteSize, 17);
  // All seven flags make 127; the staff has the value 2, which leaves 125.
  EXPECT_EQ(panel->ParamButton->DisplayFlags, 127 - 2);  // no staff; the size changed
  QTest::mouseClick(panel->TimeLimit->LimitBox, Qt::LeftButton, Qt::NoModifier,
                    QPoint(6, panel->TimeLimit->LimitBox->height() / 2));
  vt::ClickButton(panel->TimeLimit->ExpandButton);
  // The number can be typed only after the limit is switched on and the group is opened out.
  vt::EditorRetype(panel->TimeLimit->NumberEdit, "25");
  const TRythmoCycleRow built = panel->CycleRow();
  EXPECT_EQ(built.StartTolerance, 100u);
  EXPECT_EQ(built.EndTolerance, 39u);
  // Three values share one number: tempo times 65536, note size times 256, and the flags. Here it
  // is 12451840 + 4352 + 125 = 12456317. The size and the flags must each stay under 256 or they
  // would run into the next value.
  EXPECT_EQ(built.WorkParam, 190u * 65536 + 17 * 256 + 125);
  EXPECT_EQ(built.Event, 25);

  // Stored in the base.
  Dialogs().Then([](QDialog& d) {
    // The save dialog opens with an empty name and is given one; the panel takes that name as its
    // title.
    auto& save = static_cast<TForm_SaveDial&>(d);
    EXPECT_EQ(save.Edit1->text(), "");  // a new cycle's title is no name
    vt::EditorRetype(save.Edit1, "Rythmes un");
    vt::ClickButton(save.Button_Save);
  });
  vt::ClickButton(window_->ToolButton43);
  EXPECT_EQ(panel->TitleText(), "Rythmes un");
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  // Read with plain SQL, so the stored form is checked without the code that loads it.
  QSqlQuery q(data_->SchemaDataBase());
  q.prepare("SELECT Patterns, CountPattern, PatternName, StartTolerance, EndTolerance, WorkParam, NumBar, Dictee, "
            "Event FROM ShemRythmo WHERE Nom = ?");
  q.addBindValue("Rythmes un");
  ASSERT_TRUE(q.exec() && q.next());
  const QByteArray blob = q.value(0).toByteArray();
  // Three records of 86 bytes make 258, with one zero byte before and one after them.
  ASSERT_EQ(blob.size(), 260);
  EXPECT_EQ(blob.front(), '\0');
  EXPECT_EQ(blob.back(), '\0');
  // Skips the zero byte and the first record, then takes byte 84 of the second: position 171.
  EXPECT_EQ(static_cast<uint8_t>(blob[1 + 86 + 84]), 6);  // the second pattern's 6/8
  EXPECT_EQ(q.value(1).toInt(), 3);
  // The names are kept in one column as lines, in the order of the patterns.
  EXPECT_EQ(SplitListLines(q.value(2).toString()), QStringList({"Noires", "Croches pointées", "Triolets"}));
  EXPECT_EQ(q.value(3).toInt(), 100);
  EXPECT_EQ(q.value(4).toInt(), 39);
  EXPECT_EQ(q.value(5).toLongLong(), 190LL * 65536 + 17 * 256 + 125);
  EXPECT_EQ(q.value(6).toInt(), 4);
  EXPECT_FALSE(q.value(7).toBool());
  EXPECT_EQ(q.value(8).toInt(), 25);
  // Ends the open query, so that it does not hold on to the table while the next steps use the
  // base.
  q.finish();
  // Added to the curriculum under the rhythm digit.
  vt::ClickButton(window_->ToolButton52);
  EXPECT_EQ(window_->Curriculum->Cadres, QStringList({"40%Rythmes un"}));

  // Imported again from the base: the same cycle.
  Dialogs().Then([](QDialog& d) {
    auto& form = static_cast<TForm2&>(d);
    ASSERT_EQ(form.Grid->rowCount(), 1);
    form.Grid->selectRow(0);
    vt::ClickButton(form.Button_Import);
  });
  vt::ClickButton(window_->ToolButton42);
  // Importing makes a new panel, so the old pointer must not be used any more.
  panel = window_->RhythmPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->TitleText(), "Rythmes un");
  EXPECT_EQ(panel->Patterns[2]->Name, "Croches pointées");
  EXPECT_TRUE(SamePattern(panel->Patterns[2]->Content(), RytTestPattern(2, "Croches pointées", 6, 8)));
  // The limit is on again because the stored objective is 25; the next test shows that 0 leaves it
  // off.
  EXPECT_TRUE(panel->TimeLimit->LimitOn());
  ExpectSameRhythmCycle(panel->CycleRow(), built);
  EXPECT_TRUE(window_->ConstructionBar->isVisible());

  // Written to a .rit file.
  const QString path = vt::TestRoot() + "/Rythmes.rit";
  // Takes the place of the system's file dialog. The proposed name is the title with the extension
  // added.
  window_->ChooseRitSaveFile = [&](QWidget*, const QString& proposed) {
    EXPECT_EQ(proposed, "Rythmes un.rit");
    return path;
  };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    EXPECT_EQ(d.windowTitle(), "Enregistrer dans un fichier");
    vt::EditorType(names.Edit_Description, "Premiers rythmes");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(window_->ToolButton46);
  const auto lines = ReadExchangeFile(path);
  ASSERT_TRUE(lines);
  // After the header come the name and the description, then among the numbers the tolerances 100
  // and 39, 3 patterns, 4 bars and the objective 25, and the packed parameters. The pattern names
  // share one line separated by commas, so a name with a space needs quotes.
  EXPECT_EQ(lines->mid(0, 12),
            QStringList({"[Cadre Pulsaro]", "Rythmes un", "Premiers rythmes", "0", "100", "39", "3", "4", "25", "0",
                         QString::number(190 * 65536 + 17 * 256 + 125), "Noires,\"Croches pointées\",Triolets"}));
  // Two hexadecimal digits for each byte: 3 × 86 × 2 = 516.
  EXPECT_EQ(lines->value(12).size(), 3 * 86 * 2);
  // The file leaves out the zero bytes that stand at both ends of the base's column.
  EXPECT_EQ(lines->value(12), QString::fromLatin1(blob.mid(1, 3 * 86).toHex().toUpper()));

  // Read back: the same cycle, not stored under that form yet.
  window_->ChooseRitFile = [&](QWidget*) { return path; };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    // The name comes from the file and cannot be changed here; the description is shown as it was
    // written.
    EXPECT_FALSE(names.Edit_Name->isEnabled());
    EXPECT_EQ(names.Edit_Description->text(), "Premiers rythmes");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(window_->ToolButton45);
  panel = window_->RhythmPanel();
  // The title says that this form is not in the base, although a cycle of that name is, and the
  // bar for stored cycles stays hidden.
  EXPECT_EQ(panel->TitleText(), "Rythmes un\rnon enregistré");
  EXPECT_FALSE(window_->ConstructionBar->isVisible());
  ExpectSameRhythmCycle(panel->CycleRow(), built);
  // And written again, byte for byte the same file.
  const QString again = vt::TestRoot() + "/Encore.rit";
  window_->ChooseRitSaveFile = [&](QWidget*, const QString&) { return again; };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    // The description is a line of the file, so the same text is needed for the two files to be
    // equal.
    vt::EditorType(names.Edit_Description, "Premiers rythmes");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(window_->ToolButton46);
  QFile first(path), second(again);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  // Compares the raw bytes, which also covers the encoding and the line ends.
  EXPECT_EQ(first.readAll(), second.readAll());
  EXPECT_TRUE(Dialogs().AllUsed());
}

// Bad files must give one message and no panel. A valid file then shows where each value goes, and
// that an objective of 0 means no limit.
TEST_F(RhythmCyclePanel, RitFilesThatAreRefusedAndAnObjectiveOfNoneLoadsTheLimitOff) {
  const QString path = vt::TestRoot() + "/essai.rit";
  // The hexadecimal form of one pattern of 86 bytes, 172 digits long.
  const QString hex = QString::fromLatin1(QByteArray(86, '\x11').toHex().toUpper());
  auto write = [&](const QStringList& lines) { ASSERT_TRUE(WriteExchangeFile(path, lines)); };
  // The one valid file; the refused ones below are copies of it with a single thing wrong. Its
  // packed parameters hold a tempo of 70, a note size of 9 and all the display flags, 127.
  const QStringList good = {"[Cadre Pulsaro]", "Essai", "", "0", "80", "60", "1", "2", "0", "0",
                            QString::number(70 * 65536 + 9 * 256 + 127), "Un", hex};
  window_->ChooseRitFile = [&](QWidget*) { return path; };
  vt::ClickButton(window_->ToolButton8);
  window_->ComboBox1->setCurrentIndex(3);
  emit window_->ComboBox1->activated(3);
  // In turn: the header of another module, 5 bytes of pattern where 86 are needed, and a pattern
  // count of 0 with an empty pattern line. The last one still has all its 13 lines, so counting
  // lines would not find it.
  const QStringList refused[] = {
      QStringList(good).replaceInStrings("[Cadre Pulsaro]", "[Cadre Cantabo]"),
      QStringList(good.mid(0, 12)) << "0011223344",                      // too short for a pattern
      QStringList(good.mid(0, 6)) << "0" << good.mid(7, 5) << "",  // no pattern at all
  };
  for (const QStringList& lines : refused) {
    write(lines);
    // Only the message of the current file may be in the list.
    vt::Dialogs().Clear();
    // F9, "Importer un cycle depuis un fichier", runs the rhythm module's command.
    QTest::keyClick(window_.get(), Qt::Key_F9);
    ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1) << lines.join('|').toStdString();
    EXPECT_EQ(vt::Dialogs().ShownTexts()[0], "Ce fichier n'est pas valide, ou il est corrompu");
    // The file is checked before a panel is made for it.
    EXPECT_FALSE(window_->RhythmPanel());
  }
  write(good);
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(window_->ToolButton45);
  TPanelRytDir* panel = window_->RhythmPanel();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->TimeLimit->LimitOn());
  // Taken out of the packed parameters, while the tolerances and the number of bars have lines of
  // their own.
  EXPECT_EQ(panel->Tempo(), 70);
  EXPECT_EQ(panel->StartTolerance, 80);
  EXPECT_EQ(panel->EndTolerance, 60);
  EXPECT_EQ(panel->ParamButton->NumBar, 2);
  EXPECT_EQ(panel->PatternCount, 1);
  EXPECT_EQ(panel->Patterns[1]->Name, "Un");
  EXPECT_TRUE(window_->RythmoBuildBar->isVisible());
}

// The viewer uses the same kind of panel as the editor, so each way of changing it has to be tried
// and found closed.
TEST_F(RhythmCyclePanel, TheCycleViewerShowsARhythmCycleReadOnly) {
  ScriptedPatternWindows windows;
  TPanelRytDir* panel = NewRhythmCycle();
  windows.Edit(RytTestPattern(1, "Noires"));
  vt::ClickButton(window_->ToolButton47);
  TExchangeCycle cycle;
  cycle.Module = 3;
  cycle.Rythmo = panel->CycleRow();
  // The save dialog is used without being shown: its name field is filled and Prepare is called,
  // so that the viewer below finds a cycle named "Vue".
  window_->SaveDial->Edit1->setText("Vue");
  ASSERT_TRUE(window_->SaveDial->Prepare(3, false, cycle));
  // Runs while the viewer is open, inside the Preview call below. It queues a further step of its
  // own for the parameters dialog, which opens on top of the viewer.
  Dialogs().Then([&](QDialog&) {
    auto* shown = dynamic_cast<TPanelRytDir*>(window_->Viewer->Panel());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->ReadOnly);
    EXPECT_EQ(shown->PatternCount, 1);
    EXPECT_FALSE(shown->ActivityGroup->isEnabled());
    // The parameters can be looked at, not changed.
    Dialogs().Then([](QDialog& d) {
      EXPECT_FALSE(static_cast<TForm_BatucaParam&>(d).BitBtn1->isVisible());
      // Ends the dialog as if it had been confirmed, though its button is hidden. The flags must
      // still be 127, so the panel does not rely on the hidden button alone.
      d.done(TForm_BatucaParam::kConfirmed);
    });
    QTest::mouseClick(shown->ParamButton, Qt::LeftButton);
    EXPECT_EQ(shown->ParamButton->DisplayFlags, 127);
    // The scripted editor returns another pattern; the name checked below shows that it was not
    // taken.
    windows.Edit(RytTestPattern(4, "Autre"));
    QTest::mouseClick(shown->Patterns[1], Qt::LeftButton);
    EXPECT_EQ(shown->Patterns[1]->Name, "Noires");
  });
  EXPECT_TRUE(window_->Viewer->Preview(3, "Vue", QString()));
  EXPECT_TRUE(Dialogs().AllUsed());
}

// The one functional test without the scripted windows: the marks, the name and the library
// pattern pass through the real ones.
TEST_F(RhythmCyclePanel, PatternsComeFromTheRealEditorLibraryAndNamePrompt) {
  // Set before the name is read, and cleared again at the end of the test.
  qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
  ReadComputerName();
  {
    // A library pattern stored without a time signature.
    TDataModule2 library(data_->MainFile());
    TRhythmPattern stored;
    stored.Grid[2][1].KeepMark = 1;
    // The library keeps marks, rests and ties in three separate columns, which this call fills
    // from one pattern.
    const TPatternRowBlobs blobs = PackPatternBlobs(stored);
    TPatternRow row;
    row.Name = "Valse";
    row.Date = QDateTime::currentDateTime();
    row.ValPat = blobs.ValPat;
    row.SilNote = blobs.SilNote;
    row.Tied = blobs.Tied;
    // Both parts of the signature are 0, the case that must read as 4/4 in the cycle.
    row.Numera = 0;
    row.Denomina = 0;
    row.Niveau = 10;
    ASSERT_EQ(library.InsertPattern(row), TPostResult::Posted);
  }
  TPanelRytDir* panel = NewRhythmCycle();
  // A figure marked in the editor; the pattern has no name yet: asked for.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    // A right click on a cell sets its KeepMark, checked below at the same row and column. The
    // editor is then closed, which hands the pattern over.
    QTest::mouseClick(editor.Cells[4][3], Qt::RightButton, {}, QPoint(30, 15));
    editor.close();
  });
  // This answers the question for a name, which comes after the editor has closed.
  Dialogs().Then([](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_GetName&>(d);
    QTest::keyClicks(prompt.Edit1, "Doubles");
    vt::ClickButton(prompt.Button_Apply);
  });
  vt::ClickButton(window_->ToolButton47);
  ASSERT_EQ(panel->PatternCount, 1);
  EXPECT_EQ(panel->Patterns[1]->Name, "Doubles");
  EXPECT_EQ(panel->Patterns[1]->Grid[4][3].KeepMark, 1);
  // Chosen in the library's browser.
  Dialogs().Then([](QDialog& d) {
    auto& browser = dynamic_cast<TForm_ShowPattern2&>(d);
    ASSERT_EQ(browser.RowCount(), 1);
    // The click goes to the viewport, because an item view gets its mouse events there, and it
    // aims at the middle of the first cell to select its row.
    QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {},
                      browser.Grid->visualItemRect(browser.Grid->item(0, 0)).center());
    vt::ClickButton(browser.Button_Import);
  });
  vt::ClickButton(window_->ToolButton51);
  ASSERT_EQ(panel->PatternCount, 2);
  EXPECT_EQ(panel->Patterns[2]->Name, "Valse");
  EXPECT_EQ(panel->Patterns[2]->Grid[2][1].KeepMark, 1);
  EXPECT_EQ(panel->Patterns[2]->Numerator, 4);
  EXPECT_EQ(panel->Patterns[2]->Denominator, 4);
  // A pattern panel opens the editor on its pattern; closed unchanged, it keeps it.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    // Proves that the editor was opened on the clicked pattern and not on an empty one.
    EXPECT_EQ(editor.Pattern().Name, "Valse");
    editor.close();
  });
  QTest::mouseClick(panel->Patterns[2], Qt::LeftButton);
  EXPECT_EQ(panel->Patterns[2]->Name, "Valse");
  // The driver is global; left in place it would act on editors opened by later tests.
  SetPatternEditorDriver(nullptr);
  EXPECT_TRUE(Dialogs().AllUsed());
  ClearComputerName();
}

// Stacking depends on the window manager, so this part runs as a separate program on a desktop of
// its own. Where that desktop cannot be started the test is skipped, with the reason.
TEST_F(RhythmCyclePanel, ItsDialogsAreSeenAboveTheMainWindowUnderAWindowManager) {
  std::string skip;
  const auto desktop = vt::StartOpenboxDesktop(skip);
  if (!desktop) GTEST_SKIP() << skip;
  QDir().mkpath(vt::ScreenshotFolder());
  // The probe works on this test's base: the settings and folders go with
  // the environment.
  const int probe = desktop->RunProbe(vt::BuildBinFolder() + "/plancraft_rhythm_stacking_probe",
                                     {vt::ScreenshotFolder() + "/plancraft_rhythm_stacking_openbox.png"}, 40000);
  // 0 means that both dialogs were seen above the main window. The limit of 40000 given to the run
  // is longer than the probe's own 30000, so a probe that hangs ends itself with code 3 first.
  EXPECT_EQ(probe, 0);
}

// Makes one picture for each interface language, with seven patterns, a changed tolerance and the
// limit switched on.
TEST_F(RhythmCyclePanel, Screenshots) {
  ScriptedPatternWindows windows;
  for (const char* lang : {"fr", "en"}) {
    // Set before the panel is made, so that its texts are built in that language: 1 for English, 0
    // for French.
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    TPanelRytDir* panel = NewRhythmCycle();
    for (int n = 1; n <= 7; ++n) windows.Edit(RytTestPattern(n, QString("Modèle %1").arg(n)));
    // All seven answers are queued first, then each click takes one, from "Modèle 1" to "Modèle
    // 7".
    for (int n = 1; n <= 7; ++n) vt::ClickButton(window_->ToolButton47);
    SetTolerance(panel->BoxEnd, {Qt::Key_PageUp});
    QTest::mouseClick(panel->TimeLimit->LimitBox, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, panel->TimeLimit->LimitBox->height() / 2));
    Shot(window_.get(), QString("plancraft_rhythm_panel_%1").arg(lang));
  }
  // The language is global, so it is put back to French for the tests that follow.
  SetInterfaceLanguage(0);
}

}  // namespace
}  // namespace vocaris::plancraft
