/*
 * Checks the tree window in which a curriculum's cycles are arranged by depth. Entries go in
 * through BuildTree, where step digits become depths, and come back out through TreeToCadres,
 * where depths become step digits again. Between the two, the tests move nodes, drop them, delete
 * them and ask for their description, which is looked up in a small test base. Callbacks set by a
 * test take the place of the viewer and the list, so the arguments the window passes to them can
 * be checked too.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "plancraft/curriculum_organiser.h"
#include "plancraft/editor_data_module.h"
#include "curriculum/testing/curriculum_rows.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class CurriculumOrganiser : public ::testing::Test {
protected:
  // One cycle for each of the four modules, with the columns from which the descriptions are made;
  // the expected texts below depend on these values.
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    data_ = std::make_unique<TDataModuleShemaDir>();
    QSqlDatabase db = data_->SchemaDataBase();
    ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", "A", {{"Tempo", 60}, {"Harmonie", true}}));
    ASSERT_TRUE(vt::InsertCycle(db, "ShemInton", "B", {{"Activite", 64}}));
    ASSERT_TRUE(vt::InsertCycle(db, "ShemMelo", "C", {{"polyphonie", 32}}));
    ASSERT_TRUE(vt::InsertCycle(db, "ShemRythmo", "D", {{"Dictee", true}}));
  }
  // The windows are locals of the test bodies, so they are gone before the data module they were
  // built on is released.
  void TearDown() override { data_.reset(); }
  // Depth of every node in tree order, with its name.
  static QStringList Shape(TForm_ShemaOrganize& w) {
    QStringList out;
    for (QTreeWidgetItemIterator it(w.TreeView1); *it; ++it) {
      int depth = 0;
      // Counts the ancestors: for C under B under A it passes B, then A, and gives "..C"; a root
      // has none and gets no dot.
      for (auto* p = (*it)->parent(); p; p = p->parent()) ++depth;
      out << QString(depth, '.') + (*it)->text(0);
    }
    return out;
  }
  std::unique_ptr<TDataModuleShemaDir> data_;
};

TEST_F(CurriculumOrganiser, StepsBecomeDepthsAndBack) {
  TForm_ShemaOrganize w(*data_);
  struct Case {
    QStringList cadres;
    QStringList shape;
    const char* back;
  };
  // A step can go at most one level below the node before it. 33%C after 21%B asks for depth 3 but
  // gets 2 and is written back as 32%C; 12%A has nothing before it, so it becomes a root and comes
  // back as 10%A. A module digit that cannot be read comes back as 1, as x1%Y shows.
  const Case cases[] = {
      {{"10%A", "21%B", "33%C", "11%D"}, {"A", ".B", "..C", ".D"}, "10%A\r\n21%B\r\n32%C\r\n11%D\r\n"},
      {{"12%A", "10%B"}, {"A", "B"}, "10%A\r\n10%B\r\n"},
      {{"10%A", "21%B", "32%C", "40%D"}, {"A", ".B", "..C", "D"}, "10%A\r\n21%B\r\n32%C\r\n40%D\r\n"},
      {{"10%A", "50%Accords", "x1%Y", "21%B"}, {"A", ".Y", ".B"}, "10%A\r\n11%Y\r\n21%B\r\n"},  // digit 5: no node
      {{"10%A  "}, {"A  "}, "10%A\r\n"},  // trailing blanks are lost
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    // The same window serves all the cases, so each build has to replace the earlier tree
    // completely.
    w.BuildTree(c.cadres);
    EXPECT_EQ(Shape(w), c.shape) << qPrintable(c.cadres.join(' '));
    EXPECT_EQ(w.TreeToCadres(), c.back) << qPrintable(c.cadres.join(' '));
    // Building a tree is not a change by the user, even when steps were corrected on the way, so
    // there is nothing to apply yet.
    EXPECT_FALSE(w.Button_Apply->isEnabled());
    EXPECT_FALSE(w.Modified);
  }
}

TEST_F(CurriculumOrganiser, NodesTellTheirActivityAndMissingCycles) {
  TForm_ShemaOrganize w(*data_);
  w.BuildTree({"10%A", "20%B", "30%C", "40%D", "10%Absent"});
  const QList<QTreeWidgetItem*> nodes = w.TreeView1->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive);
  ASSERT_EQ(nodes.size(), 5);
  auto activity = [&](int i) { return nodes[i]->data(0, TForm_ShemaOrganize::ActivityRole).toString(); };
  EXPECT_EQ(activity(0), "Reconnaissance des intervalles\nMode Harmonique\nTempo de validation = 60");
  EXPECT_EQ(activity(1), "Lecture instrumentale");
  EXPECT_EQ(activity(2), "dictée\nmélodique à trois voix");
  EXPECT_EQ(activity(3), "Dictée de rythme");
  w.ShowNodeInfo(nodes[4]);
  EXPECT_TRUE(w.Memo1->toPlainText().endsWith("Ce cadre est manquant dans la base locale"));
  // The type comes from the entry's module digit, 1 for spanivo, so it can be told even though the
  // base has no such cycle.
  EXPECT_TRUE(w.Memo1->toPlainText().startsWith("Nom du cycle = Absent\ntype : Cadre directif  spanivo"));
  EXPECT_EQ(w.Memo1->palette().color(QPalette::Base), QColor(Qt::red));
  w.ShowNodeInfo(nodes[2]);
  EXPECT_TRUE(w.Memo1->toPlainText().endsWith("Activité : dictée\nmélodique à trois voix"));
}

TEST_F(CurriculumOrganiser, DropsRearrangeTheTreeAndEnableApply) {
  TForm_ShemaOrganize w(*data_);
  w.BuildTree({"10%A", "21%B", "32%C", "40%D"});
  QTreeWidgetItem* a = w.TreeView1->topLevelItem(0);
  QTreeWidgetItem* b = a->child(0);
  QTreeWidgetItem* d = w.TreeView1->topLevelItem(1);
  // Accepting this would hang A below its own descendant and cut the whole branch off from the
  // roots. The refusal must also leave the tree as it was, since the next moves start from it.
  EXPECT_FALSE(w.TreeView1->MoveItem(a, b->child(0)));  // not inside its own sub-tree
  EXPECT_TRUE(w.TreeView1->MoveItem(d, b));
  EXPECT_EQ(Shape(w), QStringList({"A", ".B", "..C", "..D"}));
  EXPECT_TRUE(w.TreeView1->MoveItem(b, nullptr));  // to the roots, with its sub-tree
  EXPECT_EQ(Shape(w), QStringList({"A", "B", ".C", ".D"}));
  // Module digits stay with their cycles and step digits follow the new depths: B goes from 21 to
  // 20, C from 32 to 31, D from 40 to 41.
  EXPECT_EQ(w.TreeToCadres(), "10%A\r\n20%B\r\n31%C\r\n41%D\r\n");

  // A drop enables "Appliquer".
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // DropAt moves the current item, so B has to be made current before the drop.
  w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(1));
  // The rectangle is in viewport coordinates, which is also what DropAt and the mouse events sent
  // to the viewport expect.
  const QPoint onA = w.TreeView1->visualItemRect(w.TreeView1->topLevelItem(0)).center();
  // The end of a drag over A (a drag itself needs a window system's drag loop).
  w.TreeView1->DropAt(onA);
  EXPECT_EQ(Shape(w), QStringList({"A", ".B", "..C", "..D"}));
  EXPECT_TRUE(w.Modified);
  EXPECT_TRUE(w.Button_Apply->isEnabled());
  QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
  // Ends with 4, the same number the curriculum list uses for a changed curriculum.
  EXPECT_EQ(w.result(), 4);
}

TEST_F(CurriculumOrganiser, RightClickOpensTheViewerAndDeleteRemovesTheCycle) {
  TForm_ShemaOrganize w(*data_);
  TShemaDirecteur curriculum;
  curriculum.LoadFromCadres("Un", "10%A\r\n21%B\r\n30%C\r\n", "", "");
  w.Curriculum = &curriculum;
  QList<std::pair<int, QString>> previews;
  // The module is counted from 0 here: the entry 21%B starts with 2, so the viewer is asked for
  // module 1.
  w.PreviewCycle = [&](int module, const QString& name) { previews.append({module, name}); };
  QList<int> removed;
  w.RemoveSelectedCycle = [&](int row) {
    removed << row;
    // The row arrives counted from 1 while Cadres counts from 0. B is entry 1, so the callback
    // gets row 2.
    const QString entry = curriculum.Cadres[row - 1];
    curriculum.RemoveCycle(ModuleDigitOfEntry(entry) - 1, CycleNameFromEntry(entry));
  };
  w.BuildTree(curriculum.Cadres);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTreeWidgetItem* b = w.TreeView1->topLevelItem(0)->child(0);
  const QPoint onB = w.TreeView1->visualItemRect(b).center();
  QTest::mouseMove(w.TreeView1->viewport(), onB);
  w.TreeView1->setCurrentItem(b);  // what the hot tracking does under the pointer
  QTest::mouseClick(w.TreeView1->viewport(), Qt::RightButton, Qt::NoModifier, onB);
  // An ASSERT, because previews[0] is read next and must exist.
  ASSERT_EQ(previews.size(), 1);
  EXPECT_EQ(previews[0], std::make_pair(1, QString("B")));

  QTest::keyClick(w.TreeView1, Qt::Key_Delete);
  EXPECT_EQ(removed, QList<int>({2}));
  EXPECT_EQ(vt::Dialogs().Beeps(), 1);
  // The callback changes the curriculum alone, so B can vanish from the tree only if the window
  // refreshes it afterwards.
  EXPECT_EQ(Shape(w), QStringList({"A", "C"}));
}

TEST_F(CurriculumOrganiser, ExternalPreviewAndScreenshot) {
  QDir().mkpath(vt::ScreenshotFolder());
  TForm_ShemaOrganize w(*data_);
  // The preview flag, the name and the file are set before the tree is built, as in this mode the
  // window shows a curriculum that cannot be applied.
  w.ExternalPreview = true;
  w.ExternalName = "Débutants";
  w.SetExternalFile("/tmp/debutants.shm");
  w.BuildTree({"10%A", "21%B", "32%C", "10%Absent", "40%D"});
  // The window is not shown yet, so isVisible() would be false for any of its children; isHidden()
  // tells that the button itself was hidden.
  EXPECT_TRUE(w.Button_Apply->isHidden());
  EXPECT_TRUE(w.Memo1->toPlainText().endsWith("Nom du schéma : Débutants"));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.ShowNodeInfo(w.TreeView1->topLevelItem(0)->child(0));
  EXPECT_TRUE(w.grab().save(vt::ScreenshotFolder() + "/plancraft_curriculum_organiser.png"));
  QTest::mouseClick(w.Button_Close, Qt::LeftButton);
  EXPECT_EQ(w.result(), 1);
  // Closing clears the flag, so the next use of the same window does not start as a preview.
  EXPECT_FALSE(w.ExternalPreview);
}

}  // namespace
}  // namespace vocaris::plancraft
