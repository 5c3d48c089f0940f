/*
 * Checks how the progress text stored for a pupil turns into a state for each cycle of a
 * curriculum tree, and how a supervisor changes it. Two tests call the rules directly; the others
 * build a new base and drive TForm_ShemaOrganize through its handlers, reading its widgets.
 * ShowProgress leads from the user's row to the tree nodes; a reactivation sits in
 * WorkingSituation until the apply button and an accepted password write it to the row. The
 * situations, CurrentBaseDir, DataModule1 and InterfaceLanguage are shared by the whole program,
 * so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlQuery>

#include "controls/tests/control_test_support.h"
#include "curriculum/testing/curriculum_rows.h"
#include "foundation/message_tables.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_progress.h"
#include "shell/curriculum_reading.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::InsertCurriculum;
using testing::InsertCycle;

// Stands between state and progress in a stored line: "11%01" + kMu + "00" holds state 01 and
// progress 00.
const QString kMu = QString(kProgressSeparator);
// The first digit gives the cycle's type, the second its step, and the name follows the percent
// sign. Steps 0, 1, 2, 1, 0 make B and D children of A, C a child of B, and E a second root.
const QStringList kTree = {"10%A", "11%B", "12%C", "11%D", "30%E"};

std::vector<uint8_t> Codes(std::initializer_list<int> codes) {
  std::vector<uint8_t> out;
  for (int c : codes) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// The second digit of a progress line is a position in the tree, not a step: "14%01" opens entry
// 4, E, whose step is 0. State 2 marks an open cycle, 3 a cycle nested below an open one, 1 the
// others. With B open, C gets 3 while A, D and E get 1. Empty progress gives 3 throughout.
TEST(CurriculumProgressRules, StatesFollowTheOpenCyclesAndTheirSteps) {
  struct Case {
    QString progress;
    std::vector<uint8_t> states;
  };
  // In the case with "1x", the unreadable line is number 1 counted from 0, so it opens B, while
  // "13" opens D; C gets 3 because it lies below B.
  const Case cases[] = {
      {"", Codes({3, 3, 3, 3, 3})},
      {"11%01" + kMu + "00\r\n", Codes({1, 2, 3, 1, 1})},
      {"10%01\r\n14%01\r\n", Codes({2, 3, 3, 3, 2})},
      {"13%01\r\n1x%01\r\n", Codes({1, 2, 3, 2, 1})},  // not a number: the line's own number
      {"19%01\r\n", Codes({1, 1, 1, 1, 1})},           // past the end: ignored
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeCycleStates(kTree, c.progress), c.states) << c.progress.toStdString();
}

TEST(CurriculumProgressRules, TreeNestsByStepAndSkipsEntriesWithoutATable) {
  const QStringList entries = {"10%A", "12%B", "11%C", "22%D", "50%H", "30%E", "x1%F"};
  const std::vector<TTreeNodePlan> plan = PlanTree(entries);
  // The loop below indexes expected by the plan's size, so a longer plan must end the test here
  // rather than read past the array.
  ASSERT_EQ(plan.size(), 6u);
  struct Expect {
    int entry, parent, level;
  };
  // Parent is a position in the plan, not in entries. H is left out, so E, entry 5, sits at plan
  // position 4, and that is the parent F reports. B jumps from step 0 to step 2 yet lands at level
  // 1; C, back at step 1, is its sibling.
  const Expect expected[] = {{0, -1, 0}, {1, 0, 1}, {2, 0, 1}, {3, 2, 2}, {5, -1, 0}, {6, 4, 1}};
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Entry, expected[i].entry) << i;
    EXPECT_EQ(plan[i].Parent, expected[i].parent) << i;
    EXPECT_EQ(plan[i].Level, expected[i].level) << i;
  }
}

// Gives each test Anne, enrolled in "Plan" with B open, and Paul, a bystander whose row must stay
// empty whatever is stored for others.
class CurriculumProgress : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = testing::MakeInstalledBase();
    // Must come before the data modules open, because OpenCurriculumData takes the folder of its
    // main file from here.
    CurrentBaseDir = base_;
    testing::Dialogs().Clear();
    module_ = TDataModule1::CreateOnBase(base_);
    DataModule1 = module_.get();
    ASSERT_EQ(CreateUser(*module_, "Anne", QString()), TCreateUserResult::Created);
    ASSERT_EQ(CreateUser(*module_, "Paul", QString()), TCreateUserResult::Created);
    QSqlDatabase db = OpenCurriculumData().SchemaBase();
    ASSERT_TRUE(InsertCurriculum(db, "Plan", kTree, {"Anne"}));
    // D gets no row on purpose, so that its node has to show as missing. A, B and C go into the
    // interval table and E into the melody table, matching their type digits 1 and 3.
    for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(InsertCycle(db, "ShemInter", name, {{"Tempo", 72}}));
    ASSERT_TRUE(InsertCycle(db, "ShemMelo", "E", {{"polyphonie", 64}}));
    ASSERT_TRUE(StoreCurrentCycle(*module_, "Anne", "11%01" + kMu + QString(24, '0') + "\r\n"));
    window_ = std::make_unique<TForm_ShemaOrganize>();
    window_->ResetProgressWindow();
  }
  // The window goes while the data module still exists, and DataModule1 is cleared before module_
  // frees the object it points to.
  void TearDown() override {
    window_.reset();
    DataModule1 = nullptr;
    module_.reset();
    FreeCurriculumData();
    StoredSituation().clear();
    WorkingSituation().clear();
    CurrentBaseDir.clear();
    ClearComputerName();
    InterfaceLanguage = 0;
  }
  // Neither lookup is checked for null, so call this after ShowProgress and for an entry that has
  // a node.
  uint8_t StateOf(int entry) { return window_->NodeOfItem(window_->ItemOfEntry(entry))->State; }
  QString base_;
  std::unique_ptr<TDataModule1> module_;
  std::unique_ptr<TForm_ShemaOrganize> window_;
};

TEST_F(CurriculumProgress, ThePupilViewShowsEachCycleFromTheStoredProgress) {
  // The curriculum is stored as "Plan"; the lower-case name must find it too.
  window_->ShowProgress("plan", "Anne");
  const int expected[] = {1, 2, 3, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(StateOf(i), expected[i]) << i;
  EXPECT_TRUE(window_->Label3->text().startsWith(GetMessageText(1183) + "Anne\n"));
  EXPECT_FALSE(window_->Label_modifState->isHidden());
  EXPECT_TRUE(window_->ToolButton8->isHidden());

  // D is gone from its table: its node says so in red.
  const TInfoNode* d = window_->NodeOfItem(window_->ItemOfEntry(3));
  EXPECT_EQ(d->Missing, 1);
  EXPECT_EQ(d->NodeImage(), 4);
  window_->ShowDetails(window_->ItemOfEntry(3));
  EXPECT_TRUE(window_->Memo1->toPlainText().contains(GetMessageText(1285)));
  // A melody cycle after an interval cycle with a tempo shows no tempo of its own.
  window_->ShowDetails(window_->ItemOfEntry(4));
  EXPECT_FALSE(window_->Memo1->toPlainText().contains(GetMessageText(1290)));
  EXPECT_TRUE(window_->Memo1->toPlainText().contains(GetMessageText(608) + GetMessageText(751))) << window_->Memo1->toPlainText().toStdString();
  window_->ShowDetails(window_->ItemOfEntry(0));
  EXPECT_TRUE(window_->Memo1->toPlainText().contains(GetMessageText(1290).trimmed() + " : 72"));
  EXPECT_TRUE(window_->Memo1->toPlainText().contains(GetMessageText(1286) + " : " + GetMessageText(1282)));

  // Nothing to show for a curriculum that is not there.
  TForm_ShemaOrganize other;
  // Windows share both situations, so what the first window left there is removed before the
  // second one looks for its curriculum.
  StoredSituation().clear();
  WorkingSituation().clear();
  other.ShowProgress("Absent", "Anne");
  EXPECT_EQ(other.TreeView1->topLevelItemCount(), 0);
}

TEST_F(CurriculumProgress, ReactivationIsStoredOnlyOnceTheSupervisorPasswordIsAccepted) {
  window_->ShowProgress("Plan", "Anne");
  // F5 on the cycle in training does nothing.
  window_->TreeView1->setCurrentItem(window_->ItemOfEntry(1));
  window_->ReactivateSelected();
  EXPECT_FALSE(window_->Modified());

  window_->TreeView1->setCurrentItem(window_->ItemOfEntry(2));
  window_->ReactivateSelected();
  ASSERT_TRUE(window_->Modified());
  // From 1, 2, 3, 1, 1, choosing C at index 2 sets the entries before it to 1, C itself to 2 and
  // those after it to 0.
  const int expected[] = {1, 1, 2, 0, 0};
  for (int i = 0; i < 5; ++i)
    if (i != 3) EXPECT_EQ(StateOf(i), expected[i]) << i;
  EXPECT_EQ(WorkingSituation(), Codes({1, 1, 2, 0, 0}));
  // Type 1, index 2, then a fresh start: state 01 and 24 zeros. The line for B is gone, so C is
  // the one open cycle.
  const QString newCycle = "12%01" + kMu + QString(24, '0') + "\r\n";
  EXPECT_EQ(window_->NewCurrentCycle(), newCycle);
  EXPECT_FALSE(window_->ToolButton8->isHidden());
  EXPECT_TRUE(window_->Label3->text().startsWith(GetMessageText(1184)));

  // Apply asks for the supervisor password first; a wrong one writes nothing.
  const QString before = ReadCurrentCycle(*module_, "Anne");
  window_->ToolButton8Click();
  TForm_PassWord* prompt = window_->PasswordPrompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->Label_Enter->text(), GetMessageText(1185));
  EXPECT_EQ(prompt->Button1->text(), GetMessageText(1179));
  // The same prompt takes the second attempt, so a refused password must leave it usable.
  prompt->Edit1->setText("faux");
  prompt->Button1Click();
  EXPECT_EQ(ReadCurrentCycle(*module_, "Anne"), before);
  prompt->Edit1->setText("kestrivol");
  prompt->Button1Click();
  EXPECT_EQ(ReadCurrentCycle(*module_, "Anne"), newCycle);
  EXPECT_EQ(ReadCurrentCycle(*module_, "Paul"), "");
  EXPECT_FALSE(window_->Modified());
  EXPECT_TRUE(window_->ToolButton8->isHidden());
  EXPECT_EQ(StoredSituation(), WorkingSituation());

  // A second change in the same window is stored without asking again.
  window_->TreeView1->setCurrentItem(window_->ItemOfEntry(0));
  window_->ReactivateSelected();
  window_->ToolButton8Click();
  EXPECT_TRUE(ReadCurrentCycle(*module_, "Anne").startsWith("10%01"));
  EXPECT_TRUE(window_->ToolButton8->isHidden());

  // Restore goes back to what is stored.
  window_->TreeView1->setCurrentItem(window_->ItemOfEntry(2));
  window_->ReactivateSelected();
  window_->ToolButton9Click();
  EXPECT_FALSE(window_->Modified());
  EXPECT_EQ(StateOf(0), 2);
  EXPECT_TRUE(ReadCurrentCycle(*module_, "Anne").startsWith("10%01"));
}

TEST_F(CurriculumProgress, APupilWhoseRowIsGoneGetsNothingWritten) {
  window_->ShowProgress("Plan", "Zoé");
  EXPECT_EQ(StateOf(0), 3);  // no progress: nothing started
  window_->TreeView1->setCurrentItem(window_->ItemOfEntry(4));
  window_->ReactivateSelected();
  ASSERT_TRUE(window_->Modified());
  // Sends the acceptance message straight to the window, so the store step runs without the
  // prompt. It finds no row for this pupil, and the change must stay pending.
  window_->HandleMessage(MsgPasswordAccepted, 0, 0);
  EXPECT_TRUE(window_->Modified());  // still shown as a change not stored
  EXPECT_EQ(ReadCurrentCycle(*module_, "Paul"), "");
  EXPECT_TRUE(ReadCurrentCycle(*module_, "Anne").startsWith("11%"));
  // A store that fails must still release the users' lock.
  EXPECT_EQ(ReadLockLines(kUsersLock).value(0), "free");
}

TEST_F(CurriculumProgress, TheEditorLinkSaysSoWhenTheEditorIsNotInstalled) {
  window_->ShowProgress("Plan", "Anne");
  window_->Label2Click();
  EXPECT_EQ(window_->result(), 0);
  ASSERT_FALSE(testing::Dialogs().ShownTexts().isEmpty());
  EXPECT_EQ(testing::Dialogs().ShownTexts().last(), GetMessageText(1203));
}

TEST_F(CurriculumProgress, Screenshots) {
  for (uint8_t lang : {0, 1}) {
    InterfaceLanguage = lang;
    // The previous round left its reactivation of C in the shared situations; the new window must
    // start from the stored progress.
    StoredSituation().clear();
    WorkingSituation().clear();
    TForm_ShemaOrganize w;
    w.ResetProgressWindow();
    w.ShowProgress("Plan", "Anne");
    // Without this, isVisible() is false for the buttons and the width check below would pass
    // without measuring any.
    w.show();
    w.ShowDetails(w.ItemOfEntry(0));
    const QString suffix = lang == 1 ? "en" : "fr";
    EXPECT_TRUE(w.grab().save(testing::ScreenshotPath("curriculum_progress_" + suffix + ".png")));
    // The title and the cycle's details: no doubled blank, the colon as the language writes it.
    for (const QString& line : (w.Label3->text() + '\n' + w.Memo1->toPlainText()).split('\n')) {
      EXPECT_FALSE(line.trimmed().contains("  ")) << "[" << line.toStdString() << "]";
      // English must have no blank between a word and its colon, French must have one: "Tempo :
      // 72" passes in French and fails in English.
      EXPECT_FALSE(line.contains(QRegularExpression(lang == 1 ? "\\w +:" : "\\w:"))) << line.toStdString();
    }
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty())
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();
    w.TreeView1->setCurrentItem(w.ItemOfEntry(2));
    w.ReactivateSelected();
    EXPECT_TRUE(w.grab().save(testing::ScreenshotPath("curriculum_progress_modified_" + suffix + ".png")));
  }
}

}  // namespace
}  // namespace vocaris
