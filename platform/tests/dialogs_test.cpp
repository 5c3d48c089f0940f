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

// Nobody is there (the desktop session ends): every box is answered at once
// with what does nothing, queued answers and the dialog handler are not used,
// and what was shown reaches the script underneath.
TEST(Dialogs, AnUnattendedScriptAnswersAsNobodyWouldAndHandsOnWhatItSaw) {
  testing::Dialogs().QueueAnswer(mrYes);
  testing::Dialogs().SetDialogHandler([](QDialog&) { return int(QDialog::Accepted); });
  {
    TDialogScript unattended(TDialogScript::Unattended);
    const struct {
      DialogButtons buttons;
      ModalResult answer;
    } boxes[] = {
        {DialogButton::Yes | DialogButton::No, mrNo},
        {DialogButton::Yes | DialogButton::No | DialogButton::Cancel, mrNo},
        {DialogButton::Retry | DialogButton::Cancel, mrCancel},
        {DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore, mrAbort},
        {DialogButton::OK, mrOk},
        {DialogButton::Yes, mrYes},
    };
    for (const auto& box : boxes) EXPECT_EQ(MessageDlg("box", DialogType::Confirmation, box.buttons), box.answer);
    QDialog dialog;
    EXPECT_EQ(ExecDialog(dialog), QDialog::Rejected);
    EXPECT_EQ(unattended.ShownTexts().size(), 6);
  }
  EXPECT_EQ(testing::Dialogs().ShownTexts().size(), 6);
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
  // The queued answer is still there for the test.
  EXPECT_EQ(MessageDlg("later", DialogType::Confirmation, DialogButton::Yes | DialogButton::No), mrYes);
}

}  // namespace
}  // namespace vocaris
