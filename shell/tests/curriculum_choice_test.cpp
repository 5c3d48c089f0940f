/*
 * Exercises enrolling pupils in curricula and leaving them, from the text rules for cycle lists up
 * to the windows. The fixture builds a fresh base for each test, and the tests then call the
 * enrolment functions directly, drive the chooser alone, or reach it through the login window.
 * Results are read back from the database rather than from the widgets' state alone, because an
 * enrolment is recorded twice: in the pupil's row and in the curriculum's list of users. Modal
 * dialogs are answered by handlers installed beforehand, and the two lock files are checked after
 * the writes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QSqlQuery>

#include "controls/testing/contrast.h"
#include "controls/tests/control_test_support.h"
#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "foundation/message_tables.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_progress.h"
#include "shell/curriculum_reading.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/login_window.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::InsertCurriculum;
using testing::InsertCycle;
using testing::InsertRow;

// A list whose steps are all 0 (none given) shows no numbers: the names and
// modules alone.
TEST(CurriculumChoiceRules, CycleListsShowStepDashNameAndModule) {
  // An entry is one module digit, then the step, then % and the name. "212%Lecture" splits into
  // module 2 and step 12, not 21 and 2. Digit 5 yields no module name, so "50%Accords" ends
  // without brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"13%Intervalles", "3- Intervalles (Spanivo)"},
      {"212%Lecture", "12- Lecture (Justavo)"},
      {"30%Mélodie", "0- Mélodie (Cantabo)"},
      {"41%Rythme", "1- Rythme (Pulsaro)"},
      {"50%Accords", "0- Accords"},
  };
  // A single line keeps its "0-", since the rule that drops the numbers needs the whole list to
  // decide.
  for (const auto& [entry, shown] : cases) EXPECT_EQ(CadreDisplayLine(QString::fromUtf8(entry)), QString::fromUtf8(shown));
  EXPECT_EQ(CadresDisplayText({"10%A", "21%B"}), "0- A (Spanivo)\n1- B (Justavo)");
  // "400%B" is module 4 with step "00", which counts as 0, so neither entry has a step and both
  // numbers go. In the list before it, the 1 of "21%B" is enough to keep the "0-" of A.
  EXPECT_EQ(CadresDisplayText({"10%A", "400%B"}), "A (Spanivo)\nB (Pulsaro)");
}

// Gives each test its own base with two pupils, three curricula and three instruments. The tests
// rely on these exact rows: sorted by name, Chanteurs, Débutants and Flûtistes are rows 0, 1 and 2
// of the chooser.
class CurriculumChoice : public ::testing::Test {
protected:
  // CurrentBaseDir and DataModule1 are set before the first call that may need them; the
  // curriculum data is opened last, once the pupils exist.
  void SetUp() override {
    base_ = testing::MakeInstalledBase();
    CurrentBaseDir = base_;
    testing::Dialogs().Clear();
    module_ = TDataModule1::CreateOnBase(base_);
    DataModule1 = module_.get();
    ASSERT_EQ(CreateUser(*module_, "Anne", QString()), TCreateUserResult::Created);
    ASSERT_EQ(CreateUser(*module_, "Paul", QString()), TCreateUserResult::Created);
    db_ = OpenCurriculumData().SchemaBase();
    // Paul is put in the curriculum's user list only; his own row still has an empty Schema. Tests
    // that need both sides to agree must write the pupil's row themselves.
    ASSERT_TRUE(InsertCurriculum(db_, "Débutants", {"10%A", "21%B"}, {"Paul"}, "Piano\r\nFlûte\r\n", "Pour commencer"));
    ASSERT_TRUE(InsertCurriculum(db_, "Flûtistes", {"10%A", "30%M", "41%R"}, {}, "Flûte\r\n"));
    ASSERT_TRUE(InsertCurriculum(db_, "Chanteurs", {"20%B"}, {}, "Voix\r\n"));
    ASSERT_TRUE(InsertCycle(db_, "ShemInter", "A"));
    for (const char* name : {"Piano", "Flûte", "Voix"})
      ASSERT_TRUE(InsertRow(db_, "InstrumentList", {{"Nom", QString::fromUtf8(name)}, {"Name", QString::fromUtf8(name)}}));
  }
  // The order matters: db_ lets go of its share of the connection before FreeCurriculumData(), and
  // DataModule1 is cleared before the object it points to is destroyed. The globals are reset so
  // that a language or folder does not leak into the next test.
  void TearDown() override {
    db_ = QSqlDatabase();
    DataModule1 = nullptr;
    module_.reset();
    FreeCurriculumData();
    CurrentBaseDir.clear();
    ClearComputerName();
    InterfaceLanguage = 0;
  }
  // Reads the row afresh at each call, opening the curriculum data again if an action has freed
  // it. A missing row comes back as a default one, so it looks the same as a curriculum without
  // users.
  TCurriculumRow Curriculum(const QString& name) {
    return ReadCurriculumRow(OpenCurriculumData().SchemaBase(), name).value_or(TCurriculumRow{});
  }
  // Needs module_, so it cannot be used once a test has handed the base over to the login window.
  TUserRow User(const QString& name) { return ReadUserRow(module_->Base(), name).value_or(TUserRow{}); }
  // Looks at the first line of each lock; value(0) gives a default value when there are no lines,
  // so an empty lock counts as free.
  void ExpectLocksFree() {
    EXPECT_NE(ReadLockLines(kUsersLock).value(0), kLockHeld);
    EXPECT_NE(ReadLockLines(kSchemaLock).value(0), kLockHeld);
  }
  QString base_;
  QSqlDatabase db_;
  // Owns the module that the global DataModule1 points to; the two must be cleared together.
  std::unique_ptr<TDataModule1> module_;
};

TEST_F(CurriculumChoice, EnrolmentMovesThePupilFromItsOldCurriculumToTheNewOne) {
  ASSERT_TRUE(WriteUserFields(*module_, "Paul", 0, {{"Schema", QString::fromUtf8("Débutants")}, {"CurrentCycle", "10%01\r\n"}}));
  // The name is given in lower case, yet the pupil's row must receive the spelling stored in the
  // curriculum. CurrentCycle is emptied too, since it pointed into the curriculum he left.
  ASSERT_TRUE(EnrolUser(*module_, "Paul", "flûtistes"));
  EXPECT_EQ(User("Paul").Schema, "Flûtistes");
  EXPECT_EQ(User("Paul").CurrentCycle, "");
  EXPECT_EQ(Curriculum("Flûtistes").Users, QStringList({"Paul"}));
  EXPECT_TRUE(Curriculum("Flûtistes").Locked);
  // The old curriculum lost its only pupil and is no longer in use.
  EXPECT_TRUE(Curriculum("Débutants").Users.isEmpty());
  EXPECT_FALSE(Curriculum("Débutants").Locked);
  ExpectLocksFree();

  // A name the list already holds is not repeated.
  ASSERT_TRUE(EnrolUser(*module_, "Paul", "Flûtistes"));
  EXPECT_EQ(Curriculum("Flûtistes").Users, QStringList({"Paul"}));

  ASSERT_TRUE(EnrolUser(*module_, "Anne", "Flûtistes"));
  EXPECT_EQ(Curriculum("Flûtistes").Users, QStringList({"Paul", "Anne"}));
  ASSERT_TRUE(UnenrolUser(*module_, "Paul", "Flûtistes"));
  EXPECT_EQ(Curriculum("Flûtistes").Users, QStringList({"Anne"}));
  // Paul has left but Anne remains, so the curriculum stays in use; the flag falls only when the
  // last pupil goes.
  EXPECT_TRUE(Curriculum("Flûtistes").Locked);
  EXPECT_EQ(User("Paul").Schema, "");
  ASSERT_TRUE(UnenrolUser(*module_, "Anne", "Flûtistes"));
  // Must be checked before the next Curriculum() call, because that helper opens the curriculum
  // data again.
  EXPECT_EQ(DataModuleShemaDir, nullptr);  // freed after leaving
  EXPECT_FALSE(Curriculum("Flûtistes").Locked);
  ExpectLocksFree();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

TEST_F(CurriculumChoice, AMissingPupilOrCurriculumNeverLeadsToWritingAnotherRow) {
  // The pupil's row is gone: nothing is written anywhere.
  EXPECT_FALSE(EnrolUser(*module_, "Zoé", "Flûtistes"));
  EXPECT_FALSE(EnrolUser(*module_, "Pau", "Flûtistes"));  // only a beginning of a name
  EXPECT_TRUE(Curriculum("Flûtistes").Users.isEmpty());
  EXPECT_FALSE(UnenrolUser(*module_, "Zoé", "Débutants"));
  EXPECT_EQ(Curriculum("Débutants").Users, QStringList({"Paul"}));
  // Still empty from SetUp: the refused calls for other names did not touch Paul's row.
  EXPECT_EQ(User("Paul").Schema, "");
  ExpectLocksFree();

  // The curriculum vanished meanwhile: the message, the pupil's row names it,
  // no other curriculum changes, and the lock goes.
  EXPECT_FALSE(EnrolUser(*module_, "Anne", "Disparu"));
  EXPECT_EQ(testing::Dialogs().ShownTexts(),
            QStringList({QString::fromUtf8("Schéma directeur non trouvé dans la base\rMessage Debug : Inscribe")}));
  EXPECT_EQ(User("Anne").Schema, "Disparu");
  for (const char* name : {"Débutants", "Flûtistes", "Chanteurs"})
    EXPECT_FALSE(Curriculum(QString::fromUtf8(name)).Users.contains("Anne")) << name;
  ExpectLocksFree();
}

TEST_F(CurriculumChoice, TheChooserListsFiltersAndOffersTheRightButton) {
  TForm_ShemaExplor chooser;
  chooser.ChooserUserName = "PAUL";  // stored as "Paul": letter case does not matter
  chooser.Refresh();
  ASSERT_EQ(chooser.DBGrid1->rowCount(), 3);
  EXPECT_EQ(chooser.DBGrid1->item(0, 0)->text(), "Chanteurs");
  // The row's UserRole data carries the in-use flag.
  EXPECT_TRUE(chooser.DBGrid1->item(1, 0)->data(Qt::UserRole).toBool());  // Débutants is in use
  chooser.SelectRow(1);
  // Paul's own row names no curriculum, so the swap from the enrol button to the leave button
  // comes from the user list of Débutants.
  EXPECT_TRUE(chooser.BitBtn1->isHidden());
  EXPECT_FALSE(chooser.BitBtn3->isHidden());
  EXPECT_EQ(chooser.DBMemo3->toPlainText(), "0- A (Spanivo)\n1- B (Justavo)");
  // The memo shows the readable form, while the raw entries are kept beside it with their CR LF
  // separators.
  EXPECT_EQ(chooser.RawCycleList, "10%A\r\n21%B\r\n");
  chooser.SelectRow(2);
  EXPECT_FALSE(chooser.BitBtn1->isHidden());
  EXPECT_TRUE(chooser.BitBtn3->isHidden());

  // The tree of the cycles: a preview without apply or restore.
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    // The handler stands in for the user and its return value becomes the dialog's result; 0
    // answers any other dialog.
    auto* tree = dynamic_cast<TForm_ShemaOrganize*>(&d);
    if (tree == nullptr) return 0;
    EXPECT_EQ(tree->Label3->text(), GetMessageText(758) + QString::fromUtf8(" Flûtistes"));
    // Flûtistes has three cycles but two distinct steps, 0 for A and M and 1 for R, hence two
    // top-level items.
    EXPECT_EQ(tree->TreeView1->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->ToolButton8->isHidden());
    EXPECT_TRUE(tree->ToolButton9->isHidden());
    tree->ReactivateSelected();  // nothing to re-activate in a preview
    EXPECT_FALSE(tree->Modified());
    return 1;
  });
  chooser.BitBtn4Click();
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
  // Closing the preview with 1 must not count as a choice in the chooser itself.
  EXPECT_EQ(chooser.result(), 0);

  // The instrument search: the second curriculum of the filtered list is chosen.
  chooser.DBLookupComboBox1->setCurrentText(QString::fromUtf8("Flûte"));
  chooser.CheckBox1->setChecked(true);
  // setChecked() does not emit clicked, so the click handler is called by hand.
  chooser.CheckBox1Click();
  // Débutants and Flûtistes both list Flûte; Chanteurs has only Voix and drops out.
  ASSERT_EQ(chooser.DBGrid1->rowCount(), 2);
  // "Sans" (no instrument) lists the whole library, checked or not.
  chooser.DBLookupComboBox1->addItem("Sans");
  chooser.DBLookupComboBox1->setCurrentText("Sans");
  chooser.Refresh();
  EXPECT_EQ(chooser.DBGrid1->rowCount(), 3);
  chooser.DBLookupComboBox1->setCurrentText(QString::fromUtf8("Flûte"));
  chooser.Refresh();
  ASSERT_EQ(chooser.DBGrid1->rowCount(), 2);
  // Row numbers follow the filtered list: Flûtistes is row 1 now, though it was row 2 in the full
  // one.
  chooser.SelectRow(1);
  chooser.BitBtn1Click();
  EXPECT_EQ(chooser.result(), TForm_ShemaExplor::Enrol);
  EXPECT_EQ(chooser.ChosenSchema, QString::fromUtf8("Flûtistes"));

  // An edited comment goes to the curriculum's row, under its lock.
  chooser.SelectRow(0);
  chooser.DBMemo1->setPlainText("Nouveau commentaire");
  // Leaving the row is what saves the edited comment; there is no separate save step.
  chooser.SelectRow(1);
  EXPECT_EQ(Curriculum("Débutants").Comment, "Nouveau commentaire");
  // A comment stored with CR LF line ends (as the curriculum editor writes
  // them) is not written again by moving between rows; an edit keeps them.
  QSqlQuery crlf(db_);
  crlf.prepare("UPDATE ShemasDirector SET Comment = ? WHERE Nom = ?");
  crlf.addBindValue("Ligne 1\r\nLigne 2");
  crlf.addBindValue(QString::fromUtf8("Débutants"));
  ASSERT_TRUE(crlf.exec());
  chooser.Refresh();
  // Row 0 has to be left for a save to be tried. The memo returns its text with plain LF, so a
  // direct comparison with the stored CR LF text would see a change where there is none.
  for (const int row : {0, 1, 0}) chooser.SelectRow(row);
  EXPECT_EQ(Curriculum("Débutants").Comment, "Ligne 1\r\nLigne 2");
  chooser.DBMemo1->appendPlainText("Ligne 3");
  chooser.SelectRow(1);
  EXPECT_EQ(Curriculum("Débutants").Comment, "Ligne 1\r\nLigne 2\r\nLigne 3");
  ExpectLocksFree();
}

TEST_F(CurriculumChoice, AnEmptyLibraryOffersNoEnrolment) {
  QSqlQuery(db_).exec("DELETE FROM ShemasDirector");
  TForm_ShemaExplor chooser;
  chooser.Refresh();
  EXPECT_EQ(chooser.DBGrid1->rowCount(), 0);
  EXPECT_TRUE(chooser.BitBtn1->isHidden());
  EXPECT_TRUE(chooser.DBMemo1->isReadOnly());
  // Calling the handler directly passes by the hidden button, so the handler itself must refuse
  // and show the message.
  chooser.BitBtn1Click();
  EXPECT_EQ(chooser.result(), 0);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList({GetMessageText(1294)}));
}

TEST_F(CurriculumChoice, TheLoginWindowEnrolsAndLeavesThroughTheChooser) {
  DataModule1 = nullptr;  // the login window makes its own
  module_.reset();
  auto* login = new TForm_UserName(nullptr);
  login->show();
  testing::Type(login->Edit1, "Anne");
  ASSERT_TRUE(login->ShownRow());
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    auto* chooser = dynamic_cast<TForm_ShemaExplor*>(&d);
    if (chooser == nullptr) return 0;
    chooser->SelectRow(2);  // Flûtistes
    chooser->BitBtn1Click();
    // The click has already set the chooser's result; returning it passes that on as the answer of
    // the modal call.
    return chooser->result();
  });
  login->Label3Click();
  EXPECT_EQ(login->Label3->text(), QString::fromUtf8("Flûtistes"));
  EXPECT_EQ(login->LoginSchema, QString::fromUtf8("Flûtistes"));
  EXPECT_FALSE(login->Panel5->isHidden());
  EXPECT_TRUE(login->CheckBox_Evolution->isEnabled());
  EXPECT_EQ(Curriculum("Flûtistes").Users, QStringList({"Anne"}));

  // Replaces the first handler. Anne is now a user of row 2, so the same row offers leaving
  // instead of enrolling.
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    auto* chooser = dynamic_cast<TForm_ShemaExplor*>(&d);
    if (chooser == nullptr) return 0;
    chooser->SelectRow(2);
    EXPECT_FALSE(chooser->BitBtn3->isHidden());
    chooser->BitBtn3Click();
    return chooser->result();
  });
  login->Label3Click();
  EXPECT_EQ(login->Label3->text(), GetMessageText(744));
  EXPECT_TRUE(login->Panel5->isHidden());
  EXPECT_FALSE(login->CheckBox_Evolution->isEnabled());
  EXPECT_FALSE(Curriculum("Flûtistes").Locked);
  ExpectLocksFree();

  // The progress panel opens the pupil's progress; the editor started from it closes the login window.
  ASSERT_TRUE(EnrolUser(*DataModule1, "Anne", QString::fromUtf8("Débutants")));
  login->CurriculumChanged();
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    auto* tree = dynamic_cast<TForm_ShemaOrganize*>(&d);
    if (tree == nullptr) return 0;
    EXPECT_TRUE(tree->Label3->text().contains("Anne"));
    EXPECT_EQ(tree->NodeOfItem(tree->ItemOfEntry(0))->State, csNotStarted);
    // This result has to travel through the login window into DataModuleShemaDir->Tag, and the
    // window closes on it.
    return 12;
  });
  // The window may delete itself once closed. The QPointer then turns null, and the final delete
  // does nothing; otherwise it frees the window.
  QPointer<TForm_UserName> watched(login);
  login->Panel5Click();
  EXPECT_EQ(DataModuleShemaDir->Tag, 12);
  DataModuleShemaDir->Tag = 0;
  EXPECT_FALSE(login->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete watched.data();
}

TEST_F(CurriculumChoice, Screenshots) {
  for (uint8_t lang : {0, 1}) {
    // Set before the chooser is built, so that its texts are made in the language under test.
    InterfaceLanguage = lang;
    TForm_ShemaExplor chooser;
    chooser.ChooserUserName = "Anne";
    chooser.Refresh();
    chooser.show();
    chooser.SelectRow(1);
    const QString suffix = lang == 1 ? "en" : "fr";
    EXPECT_TRUE(chooser.grab().save(testing::ScreenshotPath("curriculum_choice_" + suffix + ".png")));
    for (QAbstractButton* b : chooser.findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty())
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();
    for (QLabel* l : chooser.findChildren<QLabel*>())
      if (l->isVisible()) EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    // The instrument list, greyed until the search is ticked, still reads.
    QComboBox* list = chooser.DBLookupComboBox1;
    // Both conditions make the measurement meaningful: the list must really be greyed, and must
    // show a text to measure.
    ASSERT_FALSE(list->isEnabled());
    ASSERT_FALSE(list->currentText().isEmpty());
    const QImage shot = chooser.grab().toImage();
    const int kept = list->currentIndex();
    // With no current item the list is drawn without its text, so the two pictures differ just
    // where the letters are. The index is put back before the palette and the failure text are
    // read.
    list->setCurrentIndex(-1);
    const QImage bare = chooser.grab().toImage();
    list->setCurrentIndex(kept);
    const testing::TTextContrast c = testing::MeasureTextContrast(
        shot, bare, list->palette().color(QPalette::Disabled, QPalette::ButtonText), list->geometry());
    // The pixel count guards the contrast check: if the pictures hardly differed, the lowest
    // contrast would say nothing about the text.
    EXPECT_GT(c.InkPixels, 20);
    EXPECT_GE(c.Lowest, 4.5) << list->currentText().toStdString();
  }
}

}  // namespace
}  // namespace vocaris
