#pragma once
// For tests: the training program on a base with pupils, its windows and one
// exercise window registered; a pupil logs in from the main window's user
// block and opens the exercise from its block.

#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "controls/tests/control_test_support.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/routing.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"

namespace vocaris::testing {

// Logs `name` in through the user block and its name window.
inline void LogInPupil(TForm_Vocaris& main, const QString& name) {
  PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  Type(Form_UserName->Edit1, name);
  Form_UserName->Button_Open->click();
  Settle();
  ASSERT_EQ(main.CurrentUser.Name, name);
}

// Opens the exercise of `block` (its window is `form` once open), not
// maximised, at `size`; nullptr when no window opened.
template <class TWindow>
TWindow* OpenExerciseBlock(TForm_Vocaris& main, int block, TWindow* const& form, QSize size = QSize(1100, 780)) {
  PointAndClick(main.Block(block));
  TWindow* w = form;
  if (!w) return nullptr;
  w->MaximiseOnStart = false;
  w->resize(size);
  w->show();
  Settle();
  return w;
}

// The fixture: `registerWindow` registers the exercise window of `module`.
// A window that `openWindow` still finds open at the end is closed first.
class TPupilSession : public ::testing::Test {
protected:
  TPupilSession(QStringList pupils, TModule module, void (*registerWindow)(), QWidget* (*openWindow)() = nullptr)
      : pupils_(std::move(pupils)), module_(module), registerWindow_(registerWindow), openWindow_(openWindow) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramBase(pupils_));
    RegisterProgramWindows();
    registerWindow_();
  }
  void TearDown() override {
    if (QWidget* w = openWindow_ ? openWindow_() : nullptr) {
      w->close();
      Settle();
      Settle();
    }
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(module_, nullptr);
    Settle();
    ExitVocaris();
  }
  void LogIn(TForm_Vocaris& main, const QString& name) { LogInPupil(main, name); }

private:
  QStringList pupils_;
  TModule module_;
  void (*registerWindow_)();
  QWidget* (*openWindow_)();
};

}  // namespace vocaris::testing
