/*
 * Drives the clash dialogs and the one-cycle file form as a user would, and checks the texts shown
 * and the answer each call brings back. A test first installs a handler with WhenShown, then calls
 * an Ask method; while that call runs, the handler shows the dialog, clicks its buttons and hands
 * back the result. The cycle and curriculum questions return an Answered flag and a Choice number,
 * while the file form returns a bool and fills the caller's strings. The last test saves pictures
 * of two of the dialogs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "plancraft/clash_dialogs.h"
#include "plancraft/save_dialogs.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class ClashDialogs : public ::testing::Test {
protected:
  // The program's own font (its main sets it), not whichever face the
  // machine's fonts make the default.
  void SetUp() override {
    // This switch is global and the first test turns it on, so it is put back here rather than
    // trusted to be off; otherwise the outcome would depend on the order of the tests.
    ReportExistingCycles = false;
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  }
  void TearDown() override { QApplication::setFont(before_); }
  // Initialised when the fixture is constructed, thus before SetUp changes the font, so TearDown
  // can put the earlier one back.
  const QFont before_ = QApplication::font();
  // Must be called before the Ask call that opens the dialog. The result is read after act has
  // run, so it reflects the button act clicked. The actions capture the test's locals by reference
  // and rely on running while the test body is still active.
  void WhenShown(std::function<void(QDialog&)> act) {
    vt::Dialogs().SetDialogHandler([act](QDialog& d) {
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      act(d);
      return d.result();
    });
  }
};

TEST_F(ClashDialogs, APerfectCloneIsUsedWithoutAskingUnlessAsked) {
  TForm_Schemadialog w;
  // The first argument is the module counted from 0: 3 is the one the texts call pulsaro. With a
  // perfect clone and the report switch off, the answer is 3, the same number the first choice
  // would give, and no dialog opens.
  const auto silent = w.AskImportedCycleSolution(3, "Noires", "Noires", true, true);
  EXPECT_TRUE(silent.Answered);
  EXPECT_EQ(silent.Choice, 3);
  EXPECT_EQ(vt::Dialogs().DialogCount(), 0);

  ReportExistingCycles = true;
  WhenShown([&](QDialog&) {
    EXPECT_EQ(w.Choices.size(), 2);
    EXPECT_TRUE(w.Memo1->toPlainText().contains("clône parfait"));
    EXPECT_EQ(w.Panel_Bottom->palette().color(QPalette::Window), QColor(252, 148, 223));
    // Choices counts from 0 and its answers start at 3, so Choices[1] gives 4 and, in the next
    // test, Choices[2] gives 5. The numbers 1 and 2 are left for refusing and closing.
    QTest::mouseClick(w.Choices[1], Qt::LeftButton);
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
  });
  EXPECT_EQ(w.AskImportedCycleSolution(3, "Noires", "Noires", true, true).Choice, 4);
}

TEST_F(ClashDialogs, OtherObjectivesOfferToModifyTheExistingCycle) {
  TForm_Schemadialog w;
  WhenShown([&](QDialog&) {
    // An ASSERT inside a lambda leaves the lambda, not the test. Here it keeps Choices[2] from
    // being read out of range.
    ASSERT_EQ(w.Choices.size(), 3);
    const QStringList lines = w.Memo1->toPlainText().split('\n');
    EXPECT_EQ(lines[0], "Enregistrement d'un cycle importé");
    EXPECT_EQ(lines[1], "Nom du Cycle importé: \"Noires bis\"");
    EXPECT_EQ(lines[2], QString(44, '*'));
    EXPECT_EQ(lines[3], "Un Cycle directif de type pulsaro de même contenu pédagogique a été trouvé dans la Base locale");
    EXPECT_EQ(lines[4], " et dont le nom est différent");
    EXPECT_EQ(lines[5], "Le nom du cycle déjà en place est : Noires");
    EXPECT_TRUE(lines.contains("Ces deux cycles diffèrent seulement par la limitation temporelle."));
    EXPECT_EQ(lines.last(), "  et l'utiliser.");
    QTest::mouseClick(w.Choices[2], Qt::LeftButton);
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
  });
  EXPECT_EQ(w.AskImportedCycleSolution(3, "Noires", "Noires bis", false, false).Choice, 5);

  WhenShown([&](QDialog&) { QTest::mouseClick(w.Button_Refuse, Qt::LeftButton); });
  EXPECT_EQ(w.AskImportedCycleSolution(0, "A", "A", false, true).Choice, 1);
  WhenShown([&](QDialog& d) { d.reject(); });  // closed from the title bar
  // Closing the window still counts as answered but has its own number, 2, so a caller can tell it
  // from the refuse button's 1.
  const auto closed = w.AskImportedCycleSolution(0, "A", "A", false, true);
  EXPECT_TRUE(closed.Answered);
  EXPECT_EQ(closed.Choice, 2);
}

TEST_F(ClashDialogs, CurriculumClashTellsRefusedAndRenamedCycles) {
  TForm_Schemadialog w;
  WhenShown([&](QDialog&) {
    const QString text = w.Memo1->toPlainText();
    EXPECT_TRUE(text.contains("nombre de cycles refusés = 2"));
    // The counts passed below are 2 refused and 0 renamed; a count of zero gets no line in the
    // text.
    EXPECT_FALSE(text.contains("renommés"));
    EXPECT_TRUE(text.contains("- Enregistrer quand même ce nouveau schéma diminué"));
    EXPECT_FALSE(text.contains("même contenu pédagogique"));
    QTest::mouseClick(w.Choices[1], Qt::LeftButton);
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);
  });
  // The empty second name means no curriculum of the same content is in place, hence no sentence
  // about one.
  const auto stored = w.AskImportedSchemaSolution("Débutants", "", 1, 2, 0);
  EXPECT_TRUE(stored.Answered);
  EXPECT_EQ(stored.Choice, 4);

  WhenShown([&](QDialog&) {
    const QString text = w.Memo1->toPlainText();
    EXPECT_TRUE(text.contains("et dont le nom est identique"));
    EXPECT_TRUE(text.contains("mais le contenu sera le même.\nnombre de cycles renommés = 3"));
    EXPECT_TRUE(text.contains("  pour utiliser celui qui existe déjà : Débutants"));
    QTest::mouseClick(w.Button_Apply, Qt::LeftButton);  // the first choice: do not store
  });
  const auto kept = w.AskImportedSchemaSolution("Débutants", "Débutants", 0, 0, 3);
  // Not storing is reported as not answered although a button was clicked, so a caller has to read
  // Choice as well to know what was picked.
  EXPECT_FALSE(kept.Answered);
  EXPECT_EQ(kept.Choice, 3);
}

TEST_F(ClashDialogs, OneCycleFileFormAsksForAName) {
  TForm_FileDesingner f;
  // Longer than the field takes: 150 characters go in, the field shows 100, and the caller's
  // string is cut to 100 when the form is accepted.
  QString name, description = QString(150, 'd');
  WhenShown([&](QDialog&) {
    EXPECT_EQ(f.Edit_Description->text().size(), 100);
    // With the name still empty this click brings the message and leaves the form open, which is
    // why the name can be typed and the button clicked again within the same call.
    QTest::mouseClick(f.Button_Continue, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Le nom du cadre est une information obligatoire");
    QTest::keyClicks(f.Edit_Name, "Quintes");
    QTest::mouseClick(f.Button_Continue, Qt::LeftButton);
  });
  EXPECT_TRUE(f.Ask("Enregistrer dans un fichier", 0, name, description, true));
  EXPECT_EQ(name, "Quintes");
  EXPECT_EQ(description.size(), 100);

  WhenShown([&](QDialog&) {
    EXPECT_FALSE(f.Edit_Name->isEnabled());
    QTest::mouseClick(f.Button_Cancel, Qt::LeftButton);
  });
  // The last argument decides whether the name may be edited. The field is enabled again after the
  // call, so a form opened once with a fixed name can be used again.
  EXPECT_FALSE(f.Ask("Importer depuis un fichier", 1, name, description, false));
  EXPECT_TRUE(f.Edit_Name->isEnabled());
}

TEST_F(ClashDialogs, Screenshots) {
  // Saving a picture does not create missing folders, so the folder has to exist first.
  QDir().mkpath(vt::ScreenshotFolder());
  TForm_Schemadialog w;
  WhenShown([&](QDialog& d) {
    EXPECT_TRUE(d.grab().save(vt::ScreenshotFolder() + "/plancraft_cycle_clash.png"));
    d.reject();
  });
  w.AskImportedCycleSolution(2, "Dictée 1", "Dictée un", false, false);
  TForm_FileDesingner f;
  QString name = "Quintes", description = "Quintes justes";
  WhenShown([&](QDialog& d) {
    EXPECT_TRUE(d.grab().save(vt::ScreenshotFolder() + "/plancraft_one_cycle_file.png"));
    d.reject();
  });
  f.Ask("Enregistrer dans un fichier", 0, name, description, true);
}

}  // namespace
}  // namespace vocaris::plancraft
