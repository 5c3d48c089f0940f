// The backup window's place of backups, driven as the administrator drives
// it.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "admin/admin_backup.h"
#include "admin/admin_main_window.h"
#include "admin/backup_windows.h"
#include "admin/folder_chooser.h"
#include "admin/tests/admin_fixture.h"

namespace vocaris::testing {
namespace {

class BackupWindows : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    NoValidRemoteBase = true;
  }
};

// Whether the place of backups is typed in the window's field or in the
// folder chooser's, it goes into its Safe sub-folder while the box below the
// field is ticked (as the box is at first), once only; unticked, the place is
// taken as it is.
TEST_F(BackupWindows, ATypedOrChosenPlaceGoesIntoItsSafeFolderWhileTheBoxIsTicked) {
  TForm_BaseSave window;
  window.show();
  ASSERT_TRUE(window.CheckBox1->isChecked());
  const auto type = [](QLineEdit* field, const QString& place) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, place);
  };
  const auto typed = [&](const QString& place) {
    type(window.Edit1, place);
    QTest::keyClick(window.Edit1, Qt::Key_Return);
  };
  const auto chosen = [&](const QString& place) {
    Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
      type(chooser.Edit1, place);
      QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
      return dialog.result();
    });
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    Dialogs().SetDialogHandler(nullptr);
  };
  const QString root = TestRoot();
  const struct {
    const char* what;
    std::function<void(const QString&)> give;
    QString place;
    bool ticked;
    QString taken;
  } cases[] = {
      {"typed", typed, root + "/cle-usb", true, root + "/cle-usb/Safe"},
      {"typed with its Safe folder", typed, root + "/disque/Safe", true, root + "/disque/Safe"},
      {"typed, the box unticked", typed, root + "/partage", false, root + "/partage"},
      {"chosen", chosen, root + "/cle-usb-2", true, root + "/cle-usb-2/Safe"},
      {"chosen with its Safe folder", chosen, root + "/disque-2/Safe", true, root + "/disque-2/Safe"},
      {"chosen, the box unticked", chosen, root + "/partage-2", false, root + "/partage-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(c.place));
    if (window.CheckBox1->isChecked() != c.ticked) QTest::keyClick(window.CheckBox1, Qt::Key_Space);
    ASSERT_EQ(window.CheckBox1->isChecked(), c.ticked);
    c.give(c.place);
    EXPECT_EQ(window.Location(), c.taken);
    EXPECT_EQ(window.Edit1->text(), QDir::toNativeSeparators(c.taken));
    EXPECT_EQ(AdminReadLines(TargetSavePath()).value(0), c.taken);
  }
  // The backup goes where the field says.
  QTest::keyClick(window.CheckBox1, Qt::Key_Space);
  ASSERT_EQ(window.Location(), root + "/partage-2/Safe");
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  EXPECT_EQ(ReadSaveList(root + "/partage-2/Safe").names.size(), 1);
  EXPECT_FALSE(QFile::exists(root + "/partage-2/SaveList.vct"));
}

}  // namespace
}  // namespace vocaris::testing
