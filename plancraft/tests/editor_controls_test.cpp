// The editor's small controls: push buttons, the integer field with arrows,
// the session-limit panel, and the drawn interval tables.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "plancraft/editor_controls.h"
#include "plancraft/interval_tables.h"
#include "plancraft/testing/editor_driver.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

TEST(EditorPushButtons, BevelsFollowTheLeftButtonOnlyAndSizesFollowTheScreenAndTheReference) {
  QWidget owner;
  owner.resize(700, 510);
  TBouton button(&owner, 1024);
  EXPECT_EQ(button.Caption()->font().pixelSize(), 26);  // round(0.025 x 1024)
  int clicks = 0;
  button.Clicked = [&] { ++clicks; };
  owner.show();
  QTest::mousePress(&button, Qt::RightButton);
  EXPECT_FALSE(button.Raised());
  QTest::mouseRelease(&button, Qt::RightButton);
  EXPECT_EQ(clicks, 0);
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_TRUE(button.Raised());
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_FALSE(button.Raised());
  EXPECT_EQ(clicks, 1);
  // A press on the caption is a press on the button.
  QTest::mouseClick(button.Caption(), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);

  TMelo_Bouton melo(&owner, 1024);
  EXPECT_EQ(melo.Caption()->font().pixelSize(), 18);
  EXPECT_EQ(TMelo_Bouton::FontHeightForScreen(600), 14);
  melo.LayoutLarge();
  EXPECT_EQ(melo.size(), QSize(100, 30));
  EXPECT_EQ(melo.y(), 41);
}

TEST(EditorSpinEdit, TypedValuesAreHeldWithinTheRange) {
  QWidget form;
  TNewSPinEdit edit(&form);
  edit.SetMin(20);
  edit.SetMax(400);
  QLineEdit other(&form);
  other.move(0, 40);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A value is typed digit by digit through numbers below the minimum; it is
  // raised only when the editing ends (Return, or the focus leaving).
  struct Case {
    const char* typed;
    bool byReturn;
    const char* shown;
    int value;
  };
  for (const Case& c : {Case{"120", false, "120", 120}, Case{"3", false, "20", 20}, Case{"", true, "20", 20},
                        Case{"500", false, "400", 400}, Case{"7", true, "20", 20}}) {
    vt::EditorRetype(edit.Edit(), c.typed);
    if (c.byReturn) QTest::keyClick(edit.Edit(), Qt::Key_Return);
    else other.setFocus();
    EXPECT_EQ(edit.Edit()->text(), c.shown) << c.typed;
    EXPECT_EQ(edit.GetValue(), c.value) << c.typed;
  }
  // While a number under the minimum is being typed, the value read is the minimum.
  vt::EditorRetype(edit.Edit(), "1");
  EXPECT_EQ(edit.Edit()->text(), "1");
  EXPECT_EQ(edit.GetValue(), 20);
  vt::EditorRetype(edit.Edit(), "60");
  QTest::mouseClick(edit.findChildren<QToolButton*>()[0], Qt::LeftButton);
  EXPECT_EQ(edit.GetValue(), 61);
}

TEST(EditorTimeLimit, TheSummaryTellsTheLimitAndAReadOnlyPanelCannotBeChanged) {
  int changes = 0;
  TPanelTimeLimit limit(nullptr, [&] { ++changes; }, "lecture de notes");
  limit.FillChoices();
  limit.show();
  EXPECT_EQ(limit.LimitBox->text(), "Limitation d'une session de lecture de notes");
  EXPECT_EQ(limit.height(), 22);
  QTest::mouseClick(limit.LimitBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, limit.LimitBox->height() / 2));
  ASSERT_TRUE(limit.LimitOn());
  EXPECT_TRUE(limit.ExpandButton->isVisible());
  EXPECT_TRUE(limit.NumberEdit->isEnabled());
  EXPECT_FALSE(limit.DurationEdit->isEnabled());
  QTest::mouseClick(limit.ExpandButton, Qt::LeftButton);
  EXPECT_EQ(limit.height(), 140);
  EXPECT_EQ(limit.ExpandButton->text(), "Refermer");
  struct Case {
    const char* typed;
    const char* summary;
  };
  for (const Case& c : {Case{"12", "12  évènements"}, Case{"1", "1  évènement"}}) {
    limit.NumberEdit->setFocus();
    QTest::keyClick(limit.NumberEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(limit.NumberEdit, c.typed);
    EXPECT_EQ(limit.Summary->text(), c.summary);
  }
  EXPECT_EQ(limit.Number(), 1);
  // A duration of 1 h 05.
  QTest::mouseClick(limit.KindTime, Qt::LeftButton, Qt::NoModifier, QPoint(6, limit.KindTime->height() / 2));
  EXPECT_TRUE(limit.DurationEdit->isEnabled());
  limit.DurationEdit->setTime(QTime(1, 5));
  EXPECT_EQ(limit.Summary->text(), "1 h  5 mn");
  EXPECT_NEAR(limit.Duration(), 65 / 1440.0, 1e-9);
  EXPECT_GE(changes, 4);
  // Unchecked: collapsed; a panel back to no number and no time says so.
  QTest::mouseClick(limit.LimitBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, limit.LimitBox->height() / 2));
  EXPECT_EQ(limit.height(), 22);
  EXPECT_FALSE(limit.Expanded());
  limit.Reset();
  EXPECT_EQ(limit.Summary->text(), "1évènement");
  // Read-only: nothing can be switched on.
  limit.SetReadOnly(true);
  QTest::mouseClick(limit.LimitBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, limit.LimitBox->height() / 2));
  EXPECT_FALSE(limit.LimitOn());
  EXPECT_FALSE(limit.ExpandButton->isVisible());
}

TEST(EditorIntervalTables, TheIntervalMapTheLastTwoOpenIntervalsAndThePointerGeometry) {
  QWidget owner;
  owner.resize(900, 400);
  TSpanivoDemo table(&owner);
  EXPECT_EQ(table.Columns(), 15);
  EXPECT_EQ(table.OpenCount(), 24);
  // The tritone and its compound have two cells each; every cell follows.
  table.ToggleInterval(6);
  EXPECT_FALSE(table.CellAt(4, 6).Open);
  EXPECT_FALSE(table.CellAt(5, 2).Open);
  EXPECT_EQ(table.CellAt(4, 6).Hint, "Ouvrir l'intervalle  ");
  table.ToggleInterval(6);
  EXPECT_TRUE(table.CellAt(4, 6).Open && table.CellAt(5, 2).Open);
  EXPECT_EQ(table.CellAt(12, 2).Semitones, 18);
  EXPECT_EQ(table.CellAt(8, 4).Semitones, 12);
  EXPECT_FALSE(table.CellAt(8, 3).Present);
  // Never fewer than two open.
  for (int s = 3; s <= 24; ++s) table.CloseInterval(s);
  table.ToggleInterval(1);
  table.ToggleInterval(2);
  EXPECT_EQ(table.OpenCount(), 2);
  // Pointer geometry: each cell's centre gives its interval; right of the table gives 0.
  for (int s : {1, 7, 12, 24}) {
    const QPoint c = table.CentreOfInterval(s);
    EXPECT_EQ(table.SemitonesAt(c.x(), c.y()), s) << s;
  }
  EXPECT_EQ(table.ColumnAt(table.TotalWidth() + 5), 0);
  EXPECT_EQ(table.RowAt(0), 0);
  // Defaults of a table made with nothing.
  TTableauD plain(&owner, 0, 0);
  EXPECT_EQ(plain.Columns(), 8);
  EXPECT_EQ(plain.Rows(), 6);
}

TEST(EditorIntervalTables, AGroupTableTogglesByClicksAndCopiesItsSelection) {
  QWidget owner;
  owner.resize(400, 300);
  TTableauGroup table(&owner);
  table.SetCellSize(40, 24);
  TFlags25 selection{};
  for (int i = 1; i <= 12; ++i) selection[i] = 1;
  table.Selection = &selection;
  int changes = 0;
  table.Changed = [&] { ++changes; };
  owner.show();
  EXPECT_EQ(table.OpenCount(), 12);
  vt::ClickIntervals(&table, {5});
  EXPECT_EQ(selection[5], 0);
  // Right click on 9: 9..12 close; again: they open.
  vt::ClickIntervals(&table, {9}, Qt::RightButton);
  EXPECT_EQ(table.OpenCount(), 7);
  vt::ClickIntervals(&table, {9}, Qt::RightButton);
  EXPECT_EQ(table.OpenCount(), 11);
  EXPECT_EQ(selection[5], 0);
  EXPECT_EQ(changes, 3);
  // Read-only: clicks ignored, the state still shown.
  table.ReadOnly = true;
  vt::ClickIntervals(&table, {1});
  EXPECT_TRUE(table.OpenFlags[1]);
  selection[1] = 0;
  table.ShowGroupState();
  EXPECT_FALSE(table.OpenFlags[1]);
}

}  // namespace
}  // namespace vocaris::plancraft
