#pragma once
// For tests: driving the curriculum editor's main window as a teacher does,
// with mouse and key events on its widgets, and answering its modal dialogs
// in the order they come.

#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QSize>
#include <QSqlDatabase>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/interval_panel.h"
#include "plancraft/save_dialogs.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

namespace vocaris::testing {

// Typing as a person does, accented letters included.
inline void EditorType(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
  }
}

// Replaces a line edit's text as a person does: select all, then type.
inline void EditorRetype(QWidget* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  EditorType(edit, text);
}

// The modal dialogs a test expects, each answered by its step; a dialog
// with no step left is rejected and counted as unexpected.
class TEditorDialogs {
public:
  TEditorDialogs() {
    Dialogs().SetDialogHandler([this](QDialog& d) {
      if (steps_.empty()) {
        ++unexpected_;
        ADD_FAILURE() << "unexpected dialog: " << d.windowTitle().toStdString();
        return 0;
      }
      auto step = std::move(steps_.front());
      steps_.pop_front();
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      step(d);
      const int result = d.result();
      d.hide();
      return result;
    });
  }
  ~TEditorDialogs() { Dialogs().SetDialogHandler(nullptr); }
  void Then(std::function<void(QDialog&)> step) { steps_.push_back(std::move(step)); }
  bool AllUsed() const { return steps_.empty(); }

private:
  std::deque<std::function<void(QDialog&)>> steps_;
  int unexpected_ = 0;
};

inline void ClickButton(QAbstractButton* b) {
  ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
}

// Stores the cycle shown under `name`: its module's store button, then the
// save-cycle dialog.
inline void StoreCycleAs(TEditorDialogs& dialogs, QAbstractButton* storeButton, const QString& name) {
  dialogs.Then([name](QDialog& d) {
    auto& save = static_cast<plancraft::TForm_SaveDial&>(d);
    EditorRetype(save.Edit1, name);
    ClickButton(save.Button_Save);
  });
  ClickButton(storeButton);
}

// Stores the curriculum being built under `name` through its save dialog.
inline void StoreCurriculumAs(plancraft::TForm_CadreDir& editor, TEditorDialogs& dialogs, const QString& name) {
  dialogs.Then([name](QDialog& d) {
    auto& save = static_cast<plancraft::TForm_SaveSchema&>(d);
    EditorType(save.Edit1, name);
    ClickButton(save.Button_Save);
  });
  ClickButton(editor.ToolButton3);
}

// Left clicks on interval cells of a group table, at the cells' centres.
inline void ClickIntervals(plancraft::TTableauGroup* table, std::initializer_list<int> semitones,
                           Qt::MouseButton button = Qt::LeftButton) {
  for (int s : semitones) {
    const QPoint at = table->CentreOfInterval(s);
    ASSERT_FALSE(at.isNull()) << s;
    QTest::mouseClick(table, button, Qt::NoModifier, at);
  }
}

// The editor's main window on the recorded test base, shown and exposed;
// the dialogs it opens answered by Dialogs(). As the editor's computer
// "EDITEUR" with the schema base open in db_, unless told otherwise.
struct TEditorWindowOptions {
  QSize Size;  // none: the window's own
  bool EditorComputer = true;
};

class TEditorWindowTest : public ::testing::Test {
protected:
  explicit TEditorWindowTest(TEditorWindowOptions options = {}) : options_(options) {}

  void SetUp() override {
    ASSERT_TRUE(RecordTestBase(TestBaseFolder()));
    if (options_.EditorComputer) {
      qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
      ReadComputerName();
    }
    data_ = std::make_unique<plancraft::TDataModuleShemaDir>();
    if (options_.EditorComputer) db_ = data_->SchemaDataBase();
    window_ = std::make_unique<plancraft::TForm_CadreDir>(*data_);
    if (options_.Size.isValid()) window_->resize(options_.Size);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    dialogs_.reset();
    window_.reset();
    db_ = QSqlDatabase();
    data_.reset();
    if (options_.EditorComputer) ClearComputerName();
  }
  TEditorDialogs& Dialogs() {
    if (!dialogs_) dialogs_ = std::make_unique<TEditorDialogs>();
    return *dialogs_;
  }
  // The widget's picture in the screenshot folder as `name`.png.
  void Shot(QWidget* w, const QString& name) {
    QDir().mkpath(ScreenshotFolder());
    EXPECT_TRUE(w->grab().save(ScreenshotFolder() + "/" + name + ".png"));
  }

  std::unique_ptr<plancraft::TDataModuleShemaDir> data_;
  QSqlDatabase db_;
  std::unique_ptr<plancraft::TForm_CadreDir> window_;
  std::unique_ptr<TEditorDialogs> dialogs_;

private:
  TEditorWindowOptions options_;
};

}  // namespace vocaris::testing
