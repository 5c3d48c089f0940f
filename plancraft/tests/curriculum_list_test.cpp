/*
 * Tests the grid that lists a curriculum's cycles, and its work with the organiser window. The
 * fixture fills a test base, loads a curriculum and hands the list a pointer to it, so that edits
 * made through the grid show up directly in the curriculum's entries. After each edit the tests
 * compare three things that have to agree: the entries, the rows of the grid and the modified
 * state. The organiser is the same object for the list and the test, so a handler can work it
 * while the list has it open.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include "plancraft/curriculum_list.h"
#include "plancraft/curriculum_organiser.h"
#include "plancraft/editor_data_module.h"
#include "curriculum/testing/curriculum_rows.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class CurriculumList : public ::testing::Test {
protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs on a half-filled base.
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    data_ = std::make_unique<TDataModuleShemaDir>();
    QSqlDatabase db = data_->SchemaDataBase();
    for (const char* name : {"A", "B"}) ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", name));
    ASSERT_TRUE(vt::InsertCycle(db, "ShemRythmo", "R"));
    organiser_ = std::make_unique<TForm_ShemaOrganize>(*data_);
    list_ = std::make_unique<TForm_ShemaList>(*data_, *organiser_);
    // An entry is a module digit counted from 1, a step digit, a percent sign and the name: 11%B
    // is cycle B of module 1, one step below A. Manque has no row in the base on purpose, to get a
    // missing cycle.
    curriculum_.LoadFromCadres("Un", "10%A\r\n11%B\r\n40%R\r\n20%Manque\r\n", "Note\r\n", "Piano\r\n");
    // The known starting state, against which the tests see an edit turn it to StateModified.
    curriculum_.State = TShemaDirecteur::StateLoaded;
    list_->Prepare(&curriculum_);
  }
  // The list goes first, then the organiser it was given, then the data module both were built on.
  // Left to the members' own destruction, curriculum_ would go before the list that was given its
  // address.
  void TearDown() override {
    list_.reset();
    organiser_.reset();
    data_.reset();
  }
  QStringList Names() {
    QStringList out;
    // A cell without an item counts as an empty name, so a blank row can be compared like the
    // others.
    for (int r = 0; r < list_->Grid->rowCount(); ++r) out << (list_->Grid->item(r, 0) ? list_->Grid->item(r, 0)->text() : "");
    return out;
  }
  std::unique_ptr<TDataModuleShemaDir> data_;
  std::unique_ptr<TForm_ShemaOrganize> organiser_;
  std::unique_ptr<TForm_ShemaList> list_;
  TShemaDirecteur curriculum_;
};

TEST_F(CurriculumList, RowsShowTheCyclesAndMissingOnes) {
  EXPECT_EQ(Names(), QStringList({"A", "B", "R", "Manque (manquant)"}));
  EXPECT_EQ(list_->Grid->item(3, 0)->background().color(), QColor(255, 128, 128));
  EXPECT_EQ(list_->Grid->item(2, 1)->text(), "pulsaro");
}

TEST_F(CurriculumList, MovingARowReordersTheCurriculumAndMarksIt) {
  // What dragging the number of row 3 onto row 1 does.
  list_->Grid->verticalHeader()->moveSection(2, 0);
  // Whole entries move and their digits stay as they were: 40%R comes first and still has step 0.
  EXPECT_EQ(curriculum_.Cadres, QStringList({"40%R", "10%A", "11%B", "20%Manque"}));
  // Moving a header section changes the visual order alone, and Names reads by logical row. This
  // therefore holds only because the grid was filled again in the new order.
  EXPECT_EQ(Names(), QStringList({"R", "A", "B", "Manque (manquant)"}));
  EXPECT_EQ(curriculum_.State, TShemaDirecteur::StateModified);
  EXPECT_EQ(list_->ResultCode, 4);
  EXPECT_TRUE(list_->Label_Name->text().endsWith("\n modifié"));

  // Already marked: a further move leaves the code as it is.
  list_->ResultCode = 1;
  list_->RowMoved(1, 2);
  EXPECT_EQ(list_->ResultCode, 1);
  list_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  QTest::mouseClick(list_->Button_Close, Qt::LeftButton);
  // The window ends with the code the list holds at that moment, here the 1 set by hand above.
  EXPECT_EQ(list_->result(), 1);
  EXPECT_FALSE(list_->Marked);
}

TEST_F(CurriculumList, RemovingACycleNotesItForTheNextSave) {
  list_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  list_->Grid->selectRow(1);
  QTest::mouseClick(list_->Button_Remove, Qt::LeftButton);
  EXPECT_EQ(curriculum_.Cadres, QStringList({"10%A", "40%R", "20%Manque"}));
  // Removed names are kept by module counted from 0, so B, whose entry starts with digit 1, is
  // found at index 0.
  EXPECT_EQ(curriculum_.RemovedCycles[0], QStringList({"B"}));
  EXPECT_EQ(Names(), QStringList({"A", "R", "Manque (manquant)"}));
  EXPECT_EQ(list_->ResultCode, 4);

  TShemaDirecteur one;
  one.LoadFromCadres("Seul", "10%A\r\n", "", "");
  list_->Prepare(&one);
  // Rows are counted from 1 in this call, whereas selectRow above counts from 0; the curriculum's
  // single entry is row 1.
  list_->RemoveSelectedCycle(1);
  EXPECT_TRUE(one.Cadres.isEmpty());
  EXPECT_EQ(list_->Grid->rowCount(), 1);  // one empty row stays
  EXPECT_EQ(Names(), QStringList({""}));
}

TEST_F(CurriculumList, TheOrganiserAppliesNewStepsAndItsDeleteKeyRemovesThroughTheList) {
  vt::Dialogs().SetDialogHandler([&](QDialog& d) {
    EXPECT_EQ(&d, organiser_.get());
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Drop R onto A, then remove B with the Delete key.
    organiser_->TreeView1->setCurrentItem(organiser_->TreeView1->topLevelItem(1));
    // The roots are A, R and Manque, since B hangs under A; item 1 is therefore R. It lands after
    // B as A's last child, and its entry goes from 40%R to 41%R.
    organiser_->TreeView1->DropAt(organiser_->TreeView1->visualItemRect(organiser_->TreeView1->topLevelItem(0)).center());
    QTest::mouseClick(organiser_->Button_Apply, Qt::LeftButton);
    return d.result();
  });
  list_->ButtonOrganiseClick();
  EXPECT_EQ(curriculum_.Cadres, QStringList({"10%A", "11%B", "41%R", "20%Manque"}));
  // Applying new steps replaces the entries but has to keep the report and the instruments.
  EXPECT_EQ(curriculum_.GetReport(), "Note\r\n");
  EXPECT_EQ(curriculum_.Instruments, "Piano\r\n");
  EXPECT_EQ(curriculum_.State, TShemaDirecteur::StateModified);

  organiser_->BuildTree(curriculum_.Cadres);
  organiser_->TreeView1->setCurrentItem(organiser_->TreeView1->topLevelItem(0)->child(0));  // B
  // The key press reaches the curriculum through the list, and the tree follows: A keeps R as its
  // one child.
  QTest::keyClick(organiser_->TreeView1, Qt::Key_Delete);
  EXPECT_EQ(curriculum_.Cadres, QStringList({"10%A", "41%R", "20%Manque"}));
  EXPECT_EQ(organiser_->TreeView1->topLevelItem(0)->childCount(), 1);
}

TEST_F(CurriculumList, Screenshot) {
  QDir().mkpath(vt::ScreenshotFolder());
  list_->StatusBar1->setText("base locale");
  list_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  EXPECT_TRUE(list_->grab().save(vt::ScreenshotFolder() + "/plancraft_curriculum_list.png"));
}

}  // namespace
}  // namespace vocaris::plancraft
