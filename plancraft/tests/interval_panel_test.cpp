// The interval cycle panel and its groups: the rules that keep two
// intervals open, the right-click sweeps, the "modifié" mark, and the
// limits on adding and removing groups.
#include <gtest/gtest.h>

#include <QTest>

#include "plancraft/interval_panel.h"
#include "plancraft/interval_tables.h"
#include "plancraft/testing/editor_driver.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

TFlags25 IntervalPanelAllOpen() {
  TFlags25 r{};
  for (int i = 1; i <= 12; ++i) r[i] = 1;
  return r;
}

class IntervalPanel : public ::testing::Test {
protected:
  std::unique_ptr<TPanelInterDir> Make(uint8_t view, int groups = 1) {
    owner_.resize(1000, 640);
    std::vector<TFlags25> records(static_cast<size_t>(groups), IntervalPanelAllOpen());
    auto panel = std::make_unique<TPanelInterDir>(&owner_, view, records, groups, 56, false);
    panel->setGeometry(owner_.rect());
    SetCurrentCyclePanel(panel.get());
    owner_.show();
    return panel;
  }
  void RightClickBox(TCDCheckBox* box) { QTest::mousePress(box, Qt::RightButton, Qt::NoModifier, QPoint(6, 6)); }
  void ClickBox(TCDCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2)); }
  QWidget owner_;
};

TEST_F(IntervalPanel, CheckBoxGroupsKeepTwoIntervalsAndSweepFromTheRightClickedBox) {
  auto panel = Make(1);
  TPanelGroup* g = panel->Groups[1];
  ASSERT_TRUE(g->Boxes);
  QList<TCDCheckBox*>& boxes = g->Boxes->Boxes;
  // From box 5 of a full group: 5..12 unchecked, 1..4 kept.
  RightClickBox(boxes[4]);
  EXPECT_EQ(g->Boxes->CheckedCount(), 4);
  EXPECT_EQ(g->CountLabel->text(), "4");
  EXPECT_EQ(g->Word(), 0x0FF0);
  // Down to two: unchecking either of them is undone at once.
  ClickBox(boxes[0]);
  ClickBox(boxes[1]);
  ASSERT_EQ(g->Boxes->CheckedCount(), 2);
  ClickBox(boxes[2]);
  EXPECT_TRUE(boxes[2]->isChecked());
  EXPECT_EQ(g->Boxes->CheckedCount(), 2);
  // From box 1 of a full group: 1..10 unchecked, 11 and 12 stay.
  for (TCDCheckBox* b : boxes)
    if (!b->isChecked()) ClickBox(b);
  ASSERT_EQ(g->Boxes->CheckedCount(), 12);
  RightClickBox(boxes[0]);
  EXPECT_EQ(g->Boxes->CheckedCount(), 2);
  EXPECT_TRUE(boxes[10]->isChecked() && boxes[11]->isChecked());
  // A box that is not managed cannot be changed.
  boxes[0]->Managed = false;
  ClickBox(boxes[0]);
  EXPECT_FALSE(boxes[0]->isChecked());
}

TEST_F(IntervalPanel, TheFirstChangeOfAStoredCycleMarksItOnceANewCycleNever) {
  auto panel = Make(0);
  int hidden = 0;
  panel->OnModified = [&] { ++hidden; };
  vt::ClickIntervals(panel->Groups[1]->Table, {12});
  EXPECT_EQ(panel->TitleText(), "Cadre non enregistré");
  panel->State = TDirPanel::StateStored;
  panel->CycleSaved("Quintes~2");
  panel->InCurriculum = true;
  vt::ClickIntervals(panel->Groups[1]->Table, {11});
  vt::ClickIntervals(panel->Groups[1]->Table, {10});
  EXPECT_EQ(panel->TitleText(), "Quintes~2\rmodifié");
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(panel->InCurriculum);
  panel->StripTitleMark();
  EXPECT_EQ(panel->TitleText(), "Quintes~2");
  panel->StripTitleMark();
  EXPECT_EQ(panel->TitleText(), "Quintes~2");
}

TEST_F(IntervalPanel, GroupsAreAddedUpToTwelveNeverAfterAFullGroupAndTheFirstIsNeverRemoved) {
  auto panel = Make(0);
  vt::Dialogs().Clear();
  EXPECT_FALSE(panel->AddGroup());
  EXPECT_TRUE(vt::Dialogs().ShownTexts().value(0).startsWith("Ce cadre préparatoire a tous les intervalles ouverts"));
  EXPECT_EQ(panel->GroupCount, 1);
  for (int n = 1; n < 12; ++n) {
    vt::ClickIntervals(panel->Groups[n]->Table, {12});
    ASSERT_TRUE(panel->AddGroup()) << n;
  }
  vt::ClickIntervals(panel->Groups[12]->Table, {12});
  EXPECT_FALSE(panel->AddGroup());
  EXPECT_EQ(panel->GroupCount, 12);
  for (int n = 0; n < 14; ++n) panel->RemoveLastGroup();
  EXPECT_EQ(panel->GroupCount, 1);
  EXPECT_TRUE(panel->Complete);
  // A direction cycle stores no group, whatever was shown.
  vt::ClickButton(panel->DirectionBox);
  EXPECT_EQ(panel->State, TDirPanel::StateChanged);  // even a new cycle
  EXPECT_FALSE(panel->Groups[1]->isVisible());
  EXPECT_EQ(panel->CycleRow(true).CountGroup, 0);
  EXPECT_EQ(panel->CycleRow(false).CountGroup, 1);
  EXPECT_TRUE(panel->Complete);
}

// Headings of every table size the panel lays out, from one roomy group to
// twelve stacked narrow ones: one readable size per kind of heading, each
// heading whole within its cell (an ordinal ending goes whole, never cut).
TEST(IntervalTables, HeadingsAreReadableWholeAndOfOneSize) {
  QWidget owner;
  owner.resize(1000, 640);
  struct Case {
    int count, width, height;
  };
  const Case cases[] = {{12, 980, 560}, {12, 980, 60}, {24, 980, 560}, {24, 640, 90}, {24, 360, 200}, {12, 360, 200}};
  for (const Case& c : cases) {
    TTableauGroup table(&owner, c.count, false);
    table.LayOut(c.width, c.height);
    const TTableauD::THeadings h = table.Headings();
    const std::string where =
        std::to_string(c.count) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(h.Columns.size(), table.Columns() - 1) << where;
    EXPECT_GE(h.ColumnPixels, TTableauD::kReadablePixels) << where;
    EXPECT_EQ(h.RowPixels, h.ColumnPixels) << where;
    QFont columnFont(QStringLiteral("Liberation Sans")), rowFont = columnFont;
    columnFont.setBold(true);
    columnFont.setPixelSize(h.ColumnPixels);
    rowFont.setBold(true);
    rowFont.setPixelSize(h.RowPixels);
    for (int a = 2; a <= table.Columns(); ++a) {
      const QString heading = h.Columns[a - 2];
      EXPECT_LE(QFontMetrics(columnFont).horizontalAdvance(heading), table.CellWidth()) << where << " " << a;
      // The number with its whole ending, or the number alone.
      const QString number = QString::number(a);
      EXPECT_TRUE(heading == number || heading == number + table.CellAt(a, 1).Label2) << heading.toStdString();
    }
    for (const QString& label : h.Rows)
      EXPECT_LE(QFontMetrics(rowFont).horizontalAdvance(label), table.HeaderWidth()) << where << label.toStdString();
  }
  // Where there is room, the headings read in full.
  TTableauGroup roomy(&owner, 24, false);
  roomy.LayOut(980, 560);
  const TTableauD::THeadings h = roomy.Headings();
  EXPECT_EQ(h.Columns.mid(0, 2), QStringList({"2nde", "3rce"}));
  EXPECT_EQ(h.Columns[8], QString::fromUtf8("10ème"));
  EXPECT_EQ(h.Rows, QStringList({"diminuée", "mineure", "juste", "majeure", "augmentée"}));
}

}  // namespace
}  // namespace vocaris::plancraft
