#include <gtest/gtest.h>

#include <QDialog>

#include "platform/dialogs.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(Dialogs, ScriptedBoxesRecordAndAnswerWithoutBlocking) {
  auto& script = testing::Dialogs();
  // No answer queued: the box's natural default.
  EXPECT_EQ(MessageDlg("a", DialogType::Confirmation, DialogButton::Yes | DialogButton::No), mrYes);
  EXPECT_EQ(MessageDlg("b", DialogType::Warning, DialogButton::OK | DialogButton::Cancel), mrOk);
  EXPECT_EQ(MessageDlg("c", DialogType::Warning, DialogButton::Cancel | DialogButton::No), mrNo);
  script.QueueAnswer(mrNo);
  EXPECT_EQ(MessageDlg("d", DialogType::Confirmation, DialogButton::Yes | DialogButton::No, "Cap"), mrNo);
  ShowMessage("e");
  Beep();
  Beep();
  EXPECT_EQ(script.ShownTexts(), (QStringList{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(script.Shown()[3].caption, "Cap");
  EXPECT_EQ(script.Beeps(), 2);
}

TEST(Dialogs, OwnDialogsGoToTheHandlerAndAreRejectedByDefault) {
  QDialog dialog;
  EXPECT_EQ(ExecDialog(dialog), QDialog::Rejected);
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    d.setWindowTitle("seen");
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(ExecDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.windowTitle(), "seen");
  EXPECT_EQ(testing::Dialogs().DialogCount(), 2);
}

TEST(Dialogs, ANestedScriptTakesOverAndGivesBack) {
  {
    TDialogScript inner;
    ShowMessage("inner");
    EXPECT_EQ(inner.ShownTexts(), QStringList{"inner"});
  }
  ShowMessage("outer");
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{"outer"});
}

}  // namespace
}  // namespace vocaris
