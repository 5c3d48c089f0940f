// The backup window's place of backups, and the boxes the backups and
// restores show, driven as the administrator drives them.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "admin/admin_backup.h"
#include "admin/admin_main_window.h"
#include "admin/backup_windows.h"
#include "admin/folder_chooser.h"
#include "admin/tests/admin_fixture.h"
#include "dbstructure/testing/damaged_page.h"
#include "foundation/language.h"
#include "platform/screen.h"
#include "platform/testing/box_lines.h"
#include "platform/testing/screen_fit.h"
#include "platform/testing/spawned_process.h"

namespace vocaris::testing {
namespace {

const QDateTime kBackedUp(QDate(2026, 12, 16), QTime(1, 2, 38));

class BackupWindows : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    NoValidRemoteBase = true;
  }
  void TearDown() override {
    UseToolkitTranslation(0);
    TwoBases::TearDown();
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

// A refused restore names the backup's file, and the offer of own copies
// names the files and how they came by their names: in either language, at
// 1366×768, no path is cut after its first '/' and no option at a hyphen,
// and the buttons speak the box's language. Pictures are left for a person.
TEST_F(BackupWindows, TheBoxesOfARefusedRestoreAndOfOwnCopiesKeepPathsAndOptionsWhole) {
  TProgramFont font;
  TScreenOverride screen(QSize(1366, 768));
  const QString location = TestRoot() + "/Sauvegardes de la classe/VocarBase/Safe";
  ASSERT_TRUE(QDir().mkpath(location));
  ASSERT_EQ(BackupBase(b_, location, 5, true, kBackedUp), TBackupResult::Done);
  const QString backup = location + "/" + ReadSaveList(location).names.value(0);
  ASSERT_TRUE(WriteBytes(backup + "/Base.abs", "This is a text, not a database.\n"));
  ASSERT_EQ(RunProgram("cp", {"-al", b_, TestRoot() + "/B.snapshot"}), 0);
  QDir().mkpath(ScreenshotFolder());
  for (const auto& [language, suffix, yes, no] : {std::tuple{0, "fr", "&Oui", "&Non"}, std::tuple{1, "en", "&Yes", "&No"}}) {
    SCOPED_TRACE(suffix);
    AdminLanguageSetting = uint8_t(language);
    ASSERT_TRUE(UseToolkitTranslation(uint8_t(language)));
    QStringList pictures;
    Dialogs().Clear();
    Dialogs().SetBoxHandler([&, yes = yes, no = no, suffix = suffix](TMessageBox& box) {
      box.show();
      QApplication::processEvents();
      EXPECT_FALSE(box.TextArea()->horizontalScrollBar()->isVisible());
      const QString text = Dialogs().Shown().last().text;
      ExpectWordsBrokenOnlyWhereReadersExpect(text, ShownLines(*box.Text()), box.TextArea()->viewport()->width(),
                                              box.Text()->font());
      if (QAbstractButton* button = box.Button(DialogButton::Yes)) {
        EXPECT_EQ(button->text(), yes);
        EXPECT_EQ(box.Button(DialogButton::No)->text(), no);
      }
      const QString picture = QString("%1/admin_box_%2_%3.png")
                                  .arg(ScreenshotFolder(), text.contains("--link-dest") ? "own_copies" : "restore_refused",
                                       suffix);
      EXPECT_TRUE(box.grab().save(picture));
      pictures << picture;
      box.hide();
    });
    EXPECT_FALSE(BackupReadyToRestore(backup));
    Dialogs().QueueAnswer(mrNo);
    EXPECT_FALSE(OfferBaseFilesOwnCopies(b_));
    Dialogs().SetBoxHandler({});
    ASSERT_EQ(pictures.size(), 2) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(QDir::toNativeSeparators(backup + "/Base.abs")));
    EXPECT_TRUE(Dialogs().ShownTexts()[1].contains("--link-dest"));
  }
}

// The question asked before a restore says of either side which database
// cannot be read, and why: the main one in place of the counts, the
// curriculum one after them; in both languages.
TEST_F(BackupWindows, TheRestoreQuestionNamesADamagedDatabaseOfEitherSide) {
  const QString location = TestRoot() + "/question/Safe";
  ASSERT_TRUE(QDir().mkpath(location));
  ASSERT_EQ(BackupBase(b_, location, 5, true, kBackedUp), TBackupResult::Done);
  const QString backup = location + "/" + ReadSaveList(location).names.value(0);
  const QString backupSchema = backup + "/SchemaBase.abs";
  const QMap<QString, QByteArray> sound{{MainOf(b_), FileBytes(MainOf(b_))},
                                        {SchemaOf(b_), FileBytes(SchemaOf(b_))},
                                        {backupSchema, FileBytes(backupSchema)}};
  TForm_BaseRecup window;
  const struct {
    QString damaged;
    bool targetCounted;
  } cases[] = {{MainOf(b_), false}, {SchemaOf(b_), true}, {backupSchema, true}};
  for (const auto& c : cases)
    for (const int language : {0, 1}) {
      SCOPED_TRACE(c.damaged.toStdString() + (language ? " (English)" : ""));
      for (auto file = sound.cbegin(); file != sound.cend(); ++file) ASSERT_TRUE(WriteBytes(file.key(), file.value()));
      ASSERT_NO_FATAL_FAILURE(DamageOnePage(c.damaged));
      AdminLanguageSetting = uint8_t(language);
      const QString question = window.RestoreQuestion(b_, backup);
      const QString unreadable = language ? "cannot be read: " : "illisible : ";
      const QString damaged = language ? ": the database is damaged" : " : la base de données est endommagée";
      EXPECT_TRUE(question.contains(unreadable + QDir::toNativeSeparators(c.damaged) + damaged)) << question.toStdString();
      EXPECT_EQ(question.count(unreadable), 1) << question.toStdString();
      // The target's line: its counts unless its main database is the one.
      const QString targetLine = question.split('\r').value(2);
      EXPECT_EQ(targetLine.contains(language ? "pupils: " : "élèves : "), c.targetCounted) << question.toStdString();
      EXPECT_EQ(targetLine.contains(unreadable), c.damaged.startsWith(b_)) << question.toStdString();
    }
  AdminLanguageSetting = 0;
}

}  // namespace
}  // namespace vocaris::testing
