/*
 * Tests the window that chooses the network base folder, using two test bases: one registered as
 * the local base, the other below a folder that plays the network. Each test gives WhenShown the
 * clicks to make, then calls OpenBaseFolderChooser, which runs them and returns how the window
 * ended. Checks among the clicks follow NetworkBaseFolder; those after the call look at the
 * result, the base the editor has open and whether the window was kept.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTest>

#include "plancraft/base_folder_chooser.h"
#include "plancraft/editor_data_module.h"
#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;


class BaseFolderChooser : public ::testing::Test {
protected:
  void SetUp() override {
    local_ = vt::MakeTestBase(vt::TestBaseFolder());
    remote_ = vt::MakeTestBase(vt::TestRoot() + "/reseau/serveur");
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", local_);
    // Built after the registry value is written, so that the module starts on local_.
    data_ = std::make_unique<TDataModuleShemaDir>();
    // Not a fixture member, so a value set by an earlier test would carry over.
    NetworkBaseFolder.clear();
  }
  void TearDown() override {
    // A window hidden with Button_SeeYou outlives its call, so it is freed while the data module
    // it was opened on still exists.
    FreeBaseFolderChooser();
    data_.reset();
  }
  // The handler keeps its own copy of `act` and stays set until the next call replaces it. `act`
  // must finish with a button that closes or hides the window, because the result is read straight
  // after it.
  void WhenShown(std::function<void(TForm_ouline&)> act) {
    vt::Dialogs().SetDialogHandler([act](QDialog& d) {
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      auto& w = static_cast<TForm_ouline&>(d);
      w.SetRoots(vt::TestRoot() + "/reseau", vt::TestRoot());
      act(w);
      return d.result();
    });
  }
  QString local_, remote_;
  std::unique_ptr<TDataModuleShemaDir> data_;
};

TEST_F(BaseFolderChooser, AppliedFolderBecomesTheNetworkBaseAndTheEditorSwitches) {
  WhenShown([&](TForm_ouline& w) {
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.Button_Bye->hasFocus());
    // A folder without a base is refused.
    w.Edit_Folder->setText(vt::TestRoot() + "/reseau");
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Répertoire non valide");
    EXPECT_TRUE(NetworkBaseFolder.isEmpty());
    w.Edit_Folder->clear();
    w.Edit_Folder->setFocus();
    QTest::keyClicks(w.Edit_Folder, remote_);
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
    EXPECT_EQ(NetworkBaseFolder, remote_);
    EXPECT_EQ(w.Label_Current->text(), remote_);
    QTest::mouseClick(w.Button_Bye, Qt::LeftButton);
  });
  EXPECT_EQ(OpenBaseFolderChooser(*data_), TForm_ouline::ClosedChanged);
  EXPECT_EQ(data_->SchemaFile(), remote_ + "/ShemaBase/SchemaBase.abs");
  EXPECT_EQ(data_->BaseLabel, "base distante");
  EXPECT_FALSE(KeptBaseFolderChooser());  // freed when closed for good
}

TEST_F(BaseFolderChooser, UndoCancelAndTheKeptWindow) {
  NetworkBaseFolder = remote_;
  WhenShown([&](TForm_ouline& w) {
    QTest::mouseClick(w.Button_Undo, Qt::LeftButton);  // nothing changed: cleared
    EXPECT_FALSE(w.Changed());
    QTest::mouseClick(w.Button_SeeYou, Qt::LeftButton);
  });
  // The editor is on local_ although NetworkBaseFolder names remote_, so a switch made without a
  // change would show in the check of SchemaFile below.
  EXPECT_EQ(OpenBaseFolderChooser(*data_), TForm_ouline::HiddenUnchanged);
  TForm_ouline* kept = KeptBaseFolderChooser();
  ASSERT_TRUE(kept);
  EXPECT_EQ(data_->SchemaFile(), local_ + "/ShemaBase/SchemaBase.abs");  // nothing switched

  // Kept and shown again; a folder picked in the tree, applied, then undone:
  // the start folder comes back and the window says it changed.
  WhenShown([&](TForm_ouline& w) {
    EXPECT_EQ(&w, kept);
    w.ComboBox_Explore->setCurrentIndex(1);
    // QComboBox signals only a real change of index, hence the detour through 1 before 0.
    w.ComboBox_Explore->setCurrentIndex(0);
    QTest::qWait(200);  // the folder model lists the folders in the background
    const QModelIndex server = w.Model->index(vt::TestRoot() + "/reseau/serveur");
    ASSERT_TRUE(server.isValid());
    w.ShellTree->setCurrentIndex(server);
    EXPECT_EQ(w.Edit_Folder->text(), remote_);
    // The folder picked in the tree is already the network base; local_ differs from it, which
    // gives Undo something to take back.
    w.Edit_Folder->setText(local_);
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
    EXPECT_EQ(NetworkBaseFolder, local_);
    QTest::mouseClick(w.Button_Undo, Qt::LeftButton);
    EXPECT_EQ(NetworkBaseFolder, remote_);
    EXPECT_TRUE(w.Changed());
    QTest::mouseClick(w.Button_SeeYou, Qt::LeftButton);
  });
  // NetworkBaseFolder is back at its starting value, yet the applied change still counts: the
  // editor now moves from local_ to remote_.
  EXPECT_EQ(OpenBaseFolderChooser(*data_), TForm_ouline::HiddenChanged);
  EXPECT_EQ(data_->SchemaFile(), remote_ + "/ShemaBase/SchemaBase.abs");

  // Typing alone counts as a change; "Annuler" forgets it.
  WhenShown([&](TForm_ouline& w) {
    QTest::keyClicks(w.Edit_Folder, "x");
    EXPECT_TRUE(w.Changed());
    QTest::mouseClick(w.Button_Cancel, Qt::LeftButton);
  });
  EXPECT_EQ(OpenBaseFolderChooser(*data_), TForm_ouline::ClosedUnchanged);
  EXPECT_FALSE(KeptBaseFolderChooser());
}

TEST_F(BaseFolderChooser, Screenshot) {
  QDir().mkpath(vt::ScreenshotFolder());
  NetworkBaseFolder = remote_;
  WhenShown([&](TForm_ouline& w) {
    QTest::qWait(200);
    w.ShellTree->expandAll();
    QTest::qWait(50);
    EXPECT_TRUE(w.grab().save(vt::ScreenshotFolder() + "/plancraft_base_folder_chooser.png"));
    w.ButtonCancelClick();
  });
  OpenBaseFolderChooser(*data_);
}

}  // namespace
}  // namespace vocaris::plancraft
