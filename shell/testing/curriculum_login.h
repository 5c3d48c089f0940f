#pragma once
// For tests: a pupil logs in from the main window's user block with the
// curriculum mode checked, typing her name and clicking as she does.

#include <QString>
#include <gtest/gtest.h>

#include "controls/tests/control_test_support.h"
#include "platform/testing/test_env.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/routing.h"

namespace vocaris::testing {

inline void LogInForCurriculum(TForm_Vocaris& main, const QString& pupil) {
  PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  Type(Form_UserName->Edit1, pupil);
  ASSERT_TRUE(Form_UserName->CheckBox_Evolution->isEnabled());
  Form_UserName->CheckBox_Evolution->click();
  Form_UserName->Button_Open->click();
  Settle();
  ASSERT_EQ(main.CurrentUser.Name, pupil) << Dialogs().ShownTexts().join('|').toStdString();
}

}  // namespace vocaris::testing
