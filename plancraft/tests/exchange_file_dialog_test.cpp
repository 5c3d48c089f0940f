/*
 * Drives OpenSchemaFileDialog end to end with real widgets, but with no one at the screen. The
 * file choice is a lambda passed in by the test. Each dialog goes to the installed handler, which
 * shows it, checks its labels, clicks its buttons and returns the result that a modal run would
 * have given. The value returned by OpenSchemaFileDialog then tells whether the import went
 * through.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "plancraft/clash_dialogs.h"
#include "plancraft/curriculum_organiser.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/exchange_file_dialog.h"
#include "curriculum/testing/curriculum_rows.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class ExchangeFileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, whose resets do nothing on null
    // pointers.
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    data_ = std::make_unique<TDataModuleShemaDir>();
    organiser_ = std::make_unique<TForm_ShemaOrganize>(*data_);
    path_ = vt::TestRoot() + "/debutants.shm";
    QFile::copy(":/fixtures/debutants.shm", path_);
    // A global that outlives each test. The import test clicks its check box once and expects
    // true, so it has to start from false.
    EditImportedCycleProperties = false;
  }
  void TearDown() override {
    // The organiser was built on a reference to the data module, so it goes first.
    organiser_.reset();
    data_.reset();
  }
  std::unique_ptr<TDataModuleShemaDir> data_;
  std::unique_ptr<TForm_ShemaOrganize> organiser_;
  QString path_;
};

TEST_F(ExchangeFileDialog, ShowsTheFilePreviewsItsTreeAndImports) {
  int organiserShown = 0;
  // The handler is re-entered: the click on Button_Preview brings the organiser here while the
  // file dialog is still open. The identity test must therefore come before the static_cast, which
  // is right only for the file dialog.
  vt::Dialogs().SetDialogHandler([&](QDialog& d) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    if (&d == organiser_.get()) {
      ++organiserShown;
      EXPECT_TRUE(organiser_->ExternalPreview);
      EXPECT_EQ(organiser_->ExternalFile, path_);
      // Dictée 1 holds Lecture Sol and Absent; digit 5 has no node.
      EXPECT_EQ(organiser_->TreeView1->topLevelItemCount(), 2);
      // The recursive search counts both levels: 2 top-level items plus 2 children make 4.
      EXPECT_EQ(organiser_->TreeView1->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive).size(), 4);
      QTest::mouseClick(organiser_->Button_Close, Qt::LeftButton);
      return d.result();
    }
    auto& dialog = static_cast<TForm_ViewSchemFileDialog&>(d);
    EXPECT_EQ(dialog.Label_Name->text(), "Débutants");
    EXPECT_EQ(dialog.Label_File->text(), "debutants.shm");
    EXPECT_EQ(dialog.Label_Count->text(), "5");
    EXPECT_EQ(dialog.Memo_Instruments->toPlainText(), "Piano\nFlûte à bec");
    EXPECT_TRUE(dialog.Memo_Cycles->toPlainText().startsWith("Quintes (Spanivo)\nDictée 1 (Cantabo)"));
    // isVisible is false for any child of a hidden window, so this check means something only
    // after the show above.
    EXPECT_FALSE(dialog.Label_Damaged->isVisible());
    EXPECT_TRUE(dialog.Button_Import->isEnabled());
    QTest::mouseClick(dialog.Button_Preview, Qt::LeftButton);
    // A check box reacts only over its indicator and label, so the click lands 8 pixels from the
    // left edge, not in the middle of a possibly wider widget.
    const auto onBox = [](QWidget* w) { return QPoint(8, w->height() / 2); };
    QTest::mouseClick(dialog.CheckBox_Report, Qt::LeftButton, Qt::NoModifier, onBox(dialog.CheckBox_Report));
    EXPECT_TRUE(ReportExistingCycles);
    QTest::mouseClick(dialog.CheckBox_Edit, Qt::LeftButton, Qt::NoModifier, onBox(dialog.CheckBox_Edit));
    QTest::mouseClick(dialog.Button_Import, Qt::LeftButton);
    return d.result();
  });
  QString path;
  EXPECT_TRUE(OpenSchemaFileDialog(*organiser_, path, [&](QWidget*) { return path_; }));
  EXPECT_EQ(path, QFileInfo(path_).absoluteFilePath());
  EXPECT_EQ(organiserShown, 1);
  EXPECT_TRUE(EditImportedCycleProperties);
}

TEST_F(ExchangeFileDialog, CancelledChoiceAndInvalidFile) {
  QString path = "avant";
  EXPECT_FALSE(OpenSchemaFileDialog(*organiser_, path, [](QWidget*) { return QString(); }));
  // An empty choice ends the call before any dialog is built.
  EXPECT_EQ(vt::Dialogs().DialogCount(), 0);

  const QString bad = vt::TestRoot() + "/faux.shm";
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Cadre Spanivo]\r\n");
  f.close();
  // Not a curriculum file, and a curriculum file cut short: both said
  // damaged before any import is offered.
  const QString cut = vt::TestRoot() + "/coupe.shm";
  ASSERT_TRUE(QFile::copy(path_, cut));
  // Only the last 40 bytes go, so the name can still be read; the handler below expects an empty
  // name for the other file alone.
  ASSERT_TRUE(QFile::resize(cut, QFile(cut).size() - 40));
  for (const QString& file : {bad, cut}) {
    // Both passes produce the same message, and the exact list comparison after the call allows it
    // once.
    vt::Dialogs().Clear();
    vt::Dialogs().SetDialogHandler([&](QDialog& d) {
      auto& dialog = static_cast<TForm_ViewSchemFileDialog&>(d);
      EXPECT_EQ(dialog.Label_Name->text().isEmpty(), file == bad);
      d.show();
      EXPECT_TRUE(dialog.Label_Damaged->isVisible());
      EXPECT_EQ(dialog.Label_Damaged->text(), QString::fromUtf8(kDamagedShmText));
      EXPECT_FALSE(dialog.Button_Import->isEnabled());
      EXPECT_FALSE(dialog.Button_Preview->isEnabled());
      // A click on the disabled button must leave the dialog open.
      QTest::mouseClick(dialog.Button_Import, Qt::LeftButton);
      EXPECT_TRUE(d.isVisible());
      QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton);
      return d.result();
    });
    EXPECT_FALSE(OpenSchemaFileDialog(*organiser_, path, [&](QWidget*) { return file; })) << file.toStdString();
    EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{"Ce fichier n'est pas valide, ou il est corrompu"});
  }

  // The file is sound this time, so the false result comes from the abort alone.
  vt::Dialogs().SetDialogHandler([&](QDialog& d) {
    auto& dialog = static_cast<TForm_ViewSchemFileDialog&>(d);
    d.show();
    QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton);
    return d.result();
  });
  EXPECT_FALSE(OpenSchemaFileDialog(*organiser_, path, [&](QWidget*) { return path_; }));
}

TEST_F(ExchangeFileDialog, Screenshot) {
  // Saving an image does not create missing folders.
  QDir().mkpath(vt::ScreenshotFolder());
  vt::Dialogs().SetDialogHandler([&](QDialog& d) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.grab().save(vt::ScreenshotFolder() + "/plancraft_exchange_file_dialog.png"));
    d.reject();
    return d.result();
  });
  QString path;
  OpenSchemaFileDialog(*organiser_, path, [&](QWidget*) { return path_; });
}

}  // namespace
}  // namespace vocaris::plancraft
