/*
 * Runs the main window together with the real login window on a base made for each test. A press
 * on the user block opens the login window, reachable through the global Form_UserName; its button
 * changes the main window's CurrentUser, and once the window is closed and freed the global is
 * null again. Freeing and other postponed work needs Settle() before the outcome can be checked.
 * The last test has another holder keep the base busy and bounds how long one action waits.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <QFile>
#include <QLineEdit>
#include <functional>

#include "controls/tests/control_test_support.h"
#include "dbstructure/held_base.h"
#include "dbstructure/user.h"
#include "foundation/message_tables.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/store_try.h"
#include "shell/testing/base_holder.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::Settle;

// A menu block acts on the press.
void ClickBlock(QWidget* w) { testing::Press(w, QPointF(3, 3)); }

class ProgramWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure inside a helper ends only that helper; the macro also ends SetUp(), so no
    // windows are registered over a base that was not made.
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
  }
  // Unregisters the login window before the program's exit routine runs, so the next test
  // registers it afresh.
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    ExitVocaris();
  }
};

TEST_F(ProgramWindows, TheUserBlockLogsAPupilInAndOutThroughTheRealLoginWindow) {
  TForm_Vocaris main;
  ClickBlock(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  EXPECT_TRUE(Form_UserName->isVisible());
  // The interval block is unavailable while the login window is open and comes back once a user is
  // logged in.
  EXPECT_TRUE(main.Block(kIntervalBlock)->Disabled());

  testing::Type(Form_UserName->Edit1, "Anne");
  Form_UserName->Button_Open->click();
  Settle();
  EXPECT_EQ(main.CurrentUser.Name, "Anne");
  EXPECT_NE(main.CurrentUser.Code, 0);
  EXPECT_EQ(Form_UserName, nullptr);  // closed and freed
  EXPECT_FALSE(main.Block(kIntervalBlock)->Disabled());
  EXPECT_FALSE(main.Block(kUserBlock)->Disabled());
  EXPECT_TRUE(main.windowTitle().contains("Anne"));

  // Back in the login window the logged-in record is offered for closing.
  ClickBlock(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  // The same Button_Open now closes the open record: CurrentUser.Code returns to 0, which means
  // nobody is logged in.
  EXPECT_TRUE(Form_UserName->UserIsOpen);
  Form_UserName->Button_Open->click();
  Settle();
  EXPECT_EQ(main.CurrentUser.Code, 0);
  EXPECT_EQ(Form_UserName, nullptr);
}

TEST_F(ProgramWindows, TheLanguageSwitchReachesTheOpenLoginWindow) {
  QDir().mkpath(ProgramFolder() + "/help/Vocaris_eng");
  // Opening for writing creates the page, empty, and the temporary QFile closes it at the end of
  // the statement.
  QFile(ProgramFolder() + "/help/Vocaris_eng/index.html").open(QIODevice::WriteOnly);
  TForm_Vocaris main;
  ClickBlock(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  // Confirms the French start; otherwise the change to English below would prove nothing.
  ASSERT_EQ(Form_UserName->windowTitle(), FrenchMessageText(320));
  main.English1Click();
  EXPECT_EQ(Form_UserName->windowTitle(), EnglishMessageText(320));
  EXPECT_EQ(Form_UserName->RadioGroup1->title(), EnglishMessageText(335));
  EXPECT_EQ(Form_UserName->Quit->text(), EnglishMessageText(84));
  main.Franais1Click();
  EXPECT_EQ(Form_UserName->windowTitle(), FrenchMessageText(320));
  Form_UserName->close();
  Settle();
}

TEST_F(ProgramWindows, ClosingTheMainWindowClosesAnOpenLoginWindow) {
  // Declared outside the block because it has to outlive the main window; it turns null when the
  // login window is deleted.
  QPointer<TForm_UserName> login;
  {
    TForm_Vocaris main;
    ClickBlock(main.Block(kUserBlock));
    login = Form_UserName;
    ASSERT_FALSE(login.isNull());
  }
  Settle();
  EXPECT_TRUE(login.isNull());
}

// One user action waits for a held base once: the 'Dossiers' block and the
// login's button each try the base one moment, counted in SQLite's looks at
// it (the first statement that finds it held ends the action; those after it
// give up at their first look), then say so at once with the way on; the
// next try, the base free, does the work.
TEST_F(ProgramWindows, TheDossiersBlockAndTheLoginWaitForAHeldBaseOnce) {
  TForm_Vocaris main;
  // The cases run in order on the same main window, so the second may find the login window left
  // open by the first. `prepare` runs while the base is free and may be null.
  const struct {
    const char* action;
    std::function<void()> prepare;  // with the base free
    std::function<void()> act;
    std::function<bool()> done;
  } cases[] = {
      {"Dossiers", nullptr, [&] { ClickBlock(main.Block(kUserBlock)); },
       [&] { return Form_UserName && Form_UserName->isVisible(); }},
      {"the login's button",
       [&] {
         // Pressing the block again is needed only when no login window is open. The field is
         // cleared because `prepare` runs twice, and the name from the first attempt may still be
         // in it.
         if (!Form_UserName) ClickBlock(main.Block(kUserBlock));
         ASSERT_NE(Form_UserName, nullptr);
         Form_UserName->Edit1->clear();
         testing::Type(Form_UserName->Edit1, "Anne");
       },
       [&] {
         if (Form_UserName) Form_UserName->Button_Open->click();
       },
       [&] { return main.CurrentUser.Name == "Anne"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    if (c.prepare) ASSERT_NO_FATAL_FAILURE(c.prepare());
    Settle();
    {
      // The base stays held until this block ends; the second attempt comes after it.
      testing::TBaseHeldByAnotherProgram holder;
      testing::Dialogs().Clear();
      // Reset after the preparation, directly before the action, so that its looks alone are
      // counted.
      ResetBaseHeldLooksForTesting();
      c.act();
      const TBaseHeldLooks looks = BaseHeldLooksForTesting();
      EXPECT_GE(looks.statements, 1);
      // The first statement may use all the looks that fit into kInterfaceBaseWaitMs, and each
      // later one a single look. With three statements the limit is that number plus two; waiting
      // in full for each would exceed it.
      EXPECT_LE(looks.looks, BaseHeldLooksWithin(kInterfaceBaseWaitMs) + looks.statements - 1)
          << looks.statements << " statements";
      const QStringList shown = testing::Dialogs().ShownTexts();
      // Exactly one message, however many statements gave up, and fatal because the next line
      // reads it.
      ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
      EXPECT_EQ(shown[0], BaseHeldText(GetMessageText(169)));
      EXPECT_TRUE(main.CurrentUser.Name.isEmpty());
      Settle();
    }
    Settle();
    testing::Dialogs().Clear();
    if (c.prepare) ASSERT_NO_FATAL_FAILURE(c.prepare());
    ResetBaseHeldLooksForTesting();
    c.act();
    Settle();
    EXPECT_TRUE(c.done());
    // No statement found the base held, so the second try succeeded without waiting and without a
    // message.
    EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  }
}

}  // namespace
}  // namespace vocaris
