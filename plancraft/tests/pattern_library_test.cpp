// The curriculum editor's rhythm patterns: the pattern editor on the figure
// grid, its library (save, browse, filter, choose, delete under the
// supervisor password), the name prompt and the note-or-rest dialog, all
// driven by mouse and keys; and their screenshots.
#include <gtest/gtest.h>

#include <QPushButton>

#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QTest>

#include "plancraft/editor_data_module.h"
#include "plancraft/pattern_editor_window.h"
#include "plancraft/pattern_library.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "foundation/language.h"
#include "notation/val_draw.h"
#include "platform/dialogs.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "shell/testing/virtual_desktop.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class PatternLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    ReadComputerName();
    data_ = std::make_unique<TDataModuleShemaDir>();
    library_ = std::make_unique<TDataModule2>(data_->MainFile());
  }
  void TearDown() override {
    SetPatternEditorDriver(nullptr);
    dialogs_.reset();
    library_.reset();
    data_.reset();
    SetInterfaceLanguage(0);
    ClearComputerName();
  }
  vt::TEditorDialogs& Dialogs() {
    if (!dialogs_) dialogs_ = std::make_unique<vt::TEditorDialogs>();
    return *dialogs_;
  }
  std::unique_ptr<TForm_Pattern> OpenEditor() {
    auto editor = std::make_unique<TForm_Pattern>(*library_);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    return editor;
  }
  static void Click(TForm_Pattern& editor, int row, int column, Qt::MouseButton button) {
    QTest::mouseClick(editor.Cells[row - 1][column - 1], button, {}, QPoint(30, 15));
  }
  // Saves through the menu and the save dialog, typing as a person does.
  static void SaveAs(TForm_Pattern& editor, const QString& name, const QString& level, const QString& category) {
    editor.Menu_Library->popup(editor.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(editor.Item_Save->isEnabled());
    editor.Menu_Library->hide();
    editor.Item_Save->trigger();
    TFOrm_PatDialog* dialog = editor.SaveDialog();
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClicks(dialog->Edit_Name, name);
    QTest::keyClicks(dialog->Edit_Level, level);
    QTest::keyClicks(dialog->Combo_Categorie->lineEdit(), category);
    QTest::mouseClick(dialog->Button_Save, Qt::LeftButton);
  }
  void InsertPattern(const QString& name, const QString& category, int level, uint8_t keepRow = 3) {
    TRhythmPattern p;
    p.Grid[keepRow - 1][1].KeepMark = 1;
    const TPatternRowBlobs blobs = PackPatternBlobs(p);
    TPatternRow row;
    row.Name = name;
    row.Date = QDateTime::currentDateTime();
    row.ValPat = blobs.ValPat;
    row.SilNote = blobs.SilNote;
    row.Tied = blobs.Tied;
    row.Niveau = level;
    row.Categorie = category;
    row.Commentaire = "Pour " + name;
    if (category != "-" && !library_->CategoryExists(category)) ASSERT_TRUE(library_->AddCategory(category));
    ASSERT_EQ(library_->InsertPattern(row), TPostResult::Posted);
  }
  static void Shot(QWidget* w, const QString& name) {
    QDir().mkpath(vt::ScreenshotFolder());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
  }

  std::unique_ptr<TDataModuleShemaDir> data_;
  std::unique_ptr<TDataModule2> library_;
  std::unique_ptr<vt::TEditorDialogs> dialogs_;
};

TEST_F(PatternLibrary, ComposedPatternWithTiesAndRestsIsSavedAndComesBackFromItsRow) {
  vt::Dialogs().Clear();
  auto editor = OpenEditor();
  EXPECT_FALSE(editor->PatternHasSelection());

  // Column 1 holds single notes: the left button changes nothing there.
  Click(*editor, 4, 1, Qt::LeftButton);
  EXPECT_EQ(editor->Compact[3][0].DevelopMark, 0);
  EXPECT_FALSE(editor->CellsChanged);
  // Flag B on row 3 column 2 goes to its triplet companion in row 15.
  Click(*editor, 3, 2, Qt::RightButton);
  EXPECT_EQ(editor->Compact[2][1].KeepMark, 1);
  EXPECT_EQ(editor->Compact[14][1].KeepMark, 1);
  EXPECT_TRUE(editor->CellsChanged);
  Click(*editor, 2, 3, Qt::LeftButton);
  EXPECT_EQ(editor->Compact[1][2].DevelopMark, 1);
  // The upper zone of the row-1 button inverts flag B, not flag A.
  QTest::mouseClick(editor->RowButtons[0], Qt::LeftButton, {}, QPoint(20, 5));
  for (int column = 1; column <= 9; ++column) {
    EXPECT_EQ(editor->Compact[0][column - 1].KeepMark, 1) << column;
    EXPECT_EQ(editor->Compact[0][column - 1].DevelopMark, 0) << column;
  }
  EXPECT_EQ(editor->Status, "  : non enregistré");

  // The eight column ties, one by one, tie the first note for all.
  for (int k = 2; k <= 9; ++k) QTest::mouseClick(editor->TieButtons[k - 1], Qt::LeftButton);
  EXPECT_TRUE(editor->Item_AllTied->isChecked());
  EXPECT_EQ(editor->Ties[0], 1);
  EXPECT_TRUE(editor->windowTitle().endsWith(" : la première note est liée à la précédente"));
  QTest::mouseClick(editor->TieButtons[2], Qt::LeftButton);
  EXPECT_FALSE(editor->Item_AllTied->isChecked());
  EXPECT_TRUE(editor->TieButtons[0]->Partial);
  EXPECT_EQ(editor->Ties[0], 0);

  // A rest: the half note may be a note or a rest, with a beep.
  editor->Item_Rests->trigger();
  TForm_SilNote* rests = editor->RestWindow();
  ASSERT_TRUE(rests->isVisible());
  QTest::mouseClick(rests->Glyphs[1], Qt::LeftButton);
  EXPECT_EQ(editor->Rests[1], 1);
  EXPECT_EQ(vt::Dialogs().Beeps(), 1);
  // Alla breve from the chooser.
  editor->Item_Signature->trigger();
  QTest::mouseClick(editor->TimeSigChooser()->TTSCB, Qt::LeftButton);
  EXPECT_EQ(editor->TimeSignatureKind, 4);

  ASSERT_NO_FATAL_FAILURE(SaveAs(*editor, "Valse", "-5", "Danse"));
  EXPECT_EQ(editor->Status, "  : Valse");
  const auto row = library_->ReadPattern("Valse");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Niveau, 5);
  EXPECT_EQ(row->Categorie, "Danse");
  EXPECT_TRUE(library_->CategoryExists("Danse"));
  EXPECT_EQ(row->Numera, 4);
  EXPECT_EQ(row->Denomina, 0);
  // The row unpacks to what the editor holds.
  const TRhythmPattern back = UnpackPatternBlobs(row->ValPat, row->SilNote, row->Tied, 4, 0);
  EXPECT_EQ(CompactPatternGrid(back.Grid), editor->Compact);
  EXPECT_EQ(back.Rests, editor->Rests);
  EXPECT_EQ(back.Ties, editor->Ties);

  // The same name again: a free name is proposed; No saves nothing, Yes
  // saves under the proposal. An empty name is refused.
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrNo);
  ASSERT_NO_FATAL_FAILURE(SaveAs(*editor, "Valse", "", ""));
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1);
  EXPECT_EQ(vt::Dialogs().ShownTexts()[0], "Le nom que vous avez choisi existe déjà\rAcceptez-vous celui-ci : \rValse~2");
  EXPECT_EQ(library_->PatternCount(), 1);
  vt::Dialogs().QueueAnswer(mrYes);
  ASSERT_NO_FATAL_FAILURE(SaveAs(*editor, "Valse", "abc", ""));
  const auto second = library_->ReadPattern("Valse~2");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Niveau, -1);
  EXPECT_EQ(second->Categorie, "-");
  vt::Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(SaveAs(*editor, "   ", "", ""));
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{"Entrez un nom de modèle"});
  // Opened three times, the dialog lists each category once.
  EXPECT_EQ(editor->SaveDialog()->Combo_Categorie->count(), library_->Categories().size());
  EXPECT_TRUE(editor->SaveDialog()->isVisible());
  QTest::mouseClick(editor->SaveDialog()->Button_Cancel, Qt::LeftButton);

  // Closing keeps the selection; the changed pattern has lost its name.
  editor->Item_Close->trigger();
  EXPECT_TRUE(editor->PatternHasSelection());
  EXPECT_TRUE(editor->Pattern().Name.isEmpty());
  EXPECT_FALSE(rests->isVisible());
}

TEST_F(PatternLibrary, EditPatternHandsThePatternBackOnlyWithASelection) {
  TEditorPattern pattern;
  pattern.Grid[2][1].KeepMark = 1;
  pattern.Grid[14][1].KeepMark = 1;
  pattern.Grid[1][2].DevelopMark = 1;
  pattern.Grid[1][2].DevelopNote = 2;
  pattern.Rests[4] = 2;
  pattern.Ties = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  pattern.Numerator = 6;
  pattern.Denominator = 8;
  pattern.Name = "Gigue";

  // A fresh editor closed at once: nothing selected.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    editor.close();
    EXPECT_EQ(editor.Status, "Pas de modèle sélectionné");
  });
  TEditorPattern empty;
  EXPECT_FALSE(EditPattern(empty));

  // Looked at and closed: everything comes back as it went in.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    EXPECT_EQ(editor.Grid[2][1].KeepMark, 1);
    EXPECT_EQ(editor.Grid[1][2].NoteMarks[1], 1);  // value 2 marks note 2
    EXPECT_TRUE(editor.Item_AllTied->isChecked());
    EXPECT_EQ(editor.windowTitle(),
              "Sélection des motifs rythmiques : Gigue : la première note est liée à la précédente");
    editor.close();
  });
  TEditorPattern copy = pattern;
  ASSERT_TRUE(EditPattern(copy));
  EXPECT_EQ(copy.Grid, pattern.Grid);
  EXPECT_EQ(copy.Rests, pattern.Rests);
  EXPECT_EQ(copy.Ties, pattern.Ties);
  EXPECT_EQ(copy.Numerator, 6);
  EXPECT_EQ(copy.Denominator, 8);
  EXPECT_EQ(copy.Name, "Gigue");

  // One figure more, and in the magnified figure of row 2 column 9 its
  // first note no longer divided: the pattern comes back without its name,
  // the figure's value with it.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    QTest::mouseClick(editor.Cells[4][3], Qt::RightButton, {}, QPoint(30, 15));
    QTest::mouseDClick(editor.Cells[1][8], Qt::LeftButton, {}, QPoint(30, 15));
    ASSERT_TRUE(editor.Magnified);
    ASSERT_TRUE(editor.Magnified->Boxes[0]->isEnabled());
    // Through the window, as the system delivers a click: a window that the
    // modal editor blocks would not get it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.Magnified));
    QTest::mouseClick(editor.Magnified->windowHandle(), Qt::LeftButton, {},
                      editor.Magnified->Boxes[0]->mapTo(editor.Magnified, QPoint(6, 10)));
    editor.close();
  });
  copy = pattern;
  ASSERT_TRUE(EditPattern(copy));
  EXPECT_EQ(copy.Grid[4][3].KeepMark, 1);
  EXPECT_EQ(copy.Grid[1][8].DevelopNote, 3);
  EXPECT_TRUE(copy.Name.isEmpty());

  // Every flag B cleared with the all button: nothing is handed back.
  SetPatternEditorDriver([](TForm_Pattern& editor) {
    TButtonSelect* all = editor.SelectAllButton;
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(30, 28));
    EXPECT_EQ(editor.Status, "Pas de modèle sélectionné");
    editor.close();
  });
  copy = pattern;
  EXPECT_FALSE(EditPattern(copy));
  EXPECT_EQ(copy.Grid, pattern.Grid);
  EXPECT_EQ(copy.Name, "Gigue");
}

TEST_F(PatternLibrary, BrowserFiltersChoosesAndDeletesUnderTheSupervisorPassword) {
  InsertPattern("Valse", "Danse", 5, 3);
  InsertPattern("Marche", "-", 50, 4);
  InsertPattern("Rondo", "Danse", 150, 5);
  ASSERT_TRUE(StoreSupervisorPassword("Maestro"));

  // Filtered by category and level, chosen with "Importer".
  Dialogs().Then([](QDialog& d) {
    auto& browser = dynamic_cast<TForm_ShowPattern2&>(d);
    EXPECT_EQ(browser.windowTitle(), "Importer un modèle");
    EXPECT_EQ(browser.RowCount(), 3);
    EXPECT_FALSE(browser.Label_AllCategories->isVisible());
    for (int i = 0; i < 10 && browser.Combo_Categorie->currentText() != "Danse"; ++i)
      QTest::keyClick(browser.Combo_Categorie, Qt::Key_Down);
    EXPECT_EQ(browser.Combo_Categorie->currentText(), "Danse");
    EXPECT_EQ(browser.RowCount(), 2);
    EXPECT_TRUE(browser.Label_AllCategories->isVisible());
    browser.Spin_Sup->selectAll();
    QTest::keyClicks(browser.Spin_Sup, "100");
    QTest::keyClick(browser.Spin_Sup, Qt::Key_Return);
    ASSERT_EQ(browser.RowCount(), 1);
    EXPECT_EQ(browser.Grid->item(0, 0)->text(), "Valse");
    EXPECT_EQ(browser.Memo_Comment->toPlainText(), "Pour Valse");
    // A click on the level box switches the level filter off.
    QTest::mouseClick(browser.Label_Level, Qt::LeftButton);
    EXPECT_TRUE(browser.Label_LevelOff->isVisible());
    ASSERT_EQ(browser.RowCount(), 2);
    QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {},
                      browser.Grid->visualItemRect(browser.Grid->item(0, 0)).center());
    EXPECT_EQ(browser.Grid->item(0, 0)->text(), "Rondo");
    vt::ClickButton(browser.Button_Import);
  });
  std::optional<TLibraryPattern> chosen = SelectPatternFromLibrary();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->Name, "Rondo");
  const auto rondo = library_->ReadPattern("Rondo");
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(chosen->ValPat.data()), 60), rondo->ValPat);
  EXPECT_EQ(chosen->Numerator, 4);
  EXPECT_EQ(chosen->Denominator, 4);

  // "Sans..." lists the patterns saved without a category; an empty list
  // opens nothing; the abandon button chooses nothing.
  Dialogs().Then([](QDialog& d) {
    auto& browser = dynamic_cast<TForm_ShowPattern2&>(d);
    QTest::keyClick(browser.Combo_Categorie, Qt::Key_End);
    ASSERT_EQ(browser.RowCount(), 1);
    EXPECT_EQ(browser.Grid->item(0, 0)->text(), "Marche");
    browser.Spin_Inf->selectAll();
    QTest::keyClicks(browser.Spin_Inf, "60");
    EXPECT_EQ(browser.RowCount(), 0);
    vt::ClickButton(browser.Button_Import);
    EXPECT_TRUE(browser.isVisible());
    vt::ClickButton(browser.Button_Cancel);
  });
  EXPECT_FALSE(SelectPatternFromLibrary());

  // Ctrl+Delete asks the supervisor password: a wrong one deletes nothing,
  // the right one in other letters deletes the row chosen in the list.
  vt::Dialogs().Clear();
  Dialogs().Then([](QDialog& d) {
    auto& browser = dynamic_cast<TForm_ShowPattern2&>(d);
    QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {},
                      browser.Grid->visualItemRect(browser.Grid->item(1, 0)).center());
    ASSERT_EQ(browser.Grid->item(1, 0)->text(), "Rondo");
    QTest::keyClick(browser.Grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(browser.RowCount(), 3);
    QTest::keyClick(browser.Grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(browser.RowCount(), 2);
    EXPECT_EQ(browser.Grid->item(0, 0)->text(), "Marche");
    EXPECT_EQ(browser.Grid->item(1, 0)->text(), "Valse");
    vt::ClickButton(browser.Button_Cancel);
  });
  Dialogs().Then([](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_PassWord&>(d);
    QTest::keyClicks(prompt.Edit1, "allegro");
    vt::ClickButton(prompt.Button1);
    EXPECT_TRUE(prompt.Edit1->text().isEmpty());
    vt::ClickButton(prompt.Button2);
  });
  Dialogs().Then([](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_PassWord&>(d);
    QTest::keyClicks(prompt.Edit1, "MAESTRO");
    QTest::keyClick(prompt.Edit1, Qt::Key_Return);
  });
  EXPECT_FALSE(SelectPatternFromLibrary());
  EXPECT_TRUE(Dialogs().AllUsed());
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{"Mot de passe non valide"});
  EXPECT_FALSE(library_->ReadPattern("Rondo"));
  EXPECT_TRUE(library_->ReadPattern("Valse"));
  EXPECT_TRUE(library_->ReadPattern("Marche"));
}

TEST_F(PatternLibrary, TheEditorImportsFromItsBrowserAndTheNamePromptNamesThePattern) {
  InsertPattern("Valse", "Danse", 5, 3);
  auto editor = OpenEditor();
  editor->Item_Import->trigger();
  auto* browser = dynamic_cast<TForm_ShowPattern2*>(editor->Browser());
  ASSERT_TRUE(browser && browser->isVisible());
  EXPECT_EQ(browser->Spin_Inf->value(), 0);
  EXPECT_EQ(browser->Spin_Sup->value(), 200);
  // No level editing in the editor's browser.
  QTest::mouseClick(browser->Grid->viewport(), Qt::LeftButton, {},
                    browser->Grid->visualItemRect(browser->Grid->item(0, 1)).center());
  EXPECT_FALSE(browser->Edit_Level->isVisible());
  QTest::keyClick(browser->Combo_Categorie, Qt::Key_Down);
  ASSERT_EQ(browser->Combo_Categorie->currentText(), "Danse");
  vt::ClickButton(browser->Button_Import);
  EXPECT_FALSE(browser->isVisible());
  EXPECT_EQ(editor->Compact[2][1].KeepMark, 1);
  EXPECT_EQ(editor->Pattern().Name, "Valse");
  EXPECT_EQ(editor->windowTitle(), "Sélection des motifs rythmiques : Valse : la première note est jouée telle qu'elle");
  EXPECT_FALSE(editor->CellsChanged);
  // Opened again, the browser starts from every category.
  editor->Item_Import->trigger();
  EXPECT_EQ(browser->Combo_Categorie->currentText(), "Toutes");
  EXPECT_FALSE(browser->Label_AllCategories->isVisible());
  vt::ClickButton(browser->Button_Cancel);

  // The name prompt: "Appliquer" gives the text typed, at most 12
  // characters; "Annuler" gives nothing.
  Dialogs().Then([](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_GetName&>(d);
    QTest::keyClicks(prompt.Edit1, "Valse lente du soir");
    vt::ClickButton(prompt.Button_Apply);
  });
  Dialogs().Then([](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_GetName&>(d);
    QTest::keyClicks(prompt.Edit1, "Bolero");
    vt::ClickButton(prompt.Button_Cancel);
  });
  EXPECT_EQ(AskPatternName(), "Valse lente ");
  EXPECT_EQ(AskPatternName(), "");
}

TEST_F(PatternLibrary, NoteOrRestDialogMovesEachValueThroughItsThreeChoices) {
  vt::Dialogs().Clear();
  auto editor = OpenEditor();
  editor->Item_Rests->trigger();
  TForm_SilNote* dialog = editor->RestWindow();
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Note ou Silence, à vous de choisir");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(dialog->Glyphs[1], Qt::LeftButton);
  EXPECT_EQ(editor->Rests[1], 0);
  EXPECT_EQ(vt::Dialogs().Beeps(), 3);
  struct Case {
    QPoint at;
    int index;  // 0: none changes
  };
  for (const Case& c : {Case{{40, 100}, 10}, Case{{5, 200}, 17}, Case{{280, 20}, 8}, Case{{100, 260}, 0}}) {
    const TRestPermissions before = editor->Rests;
    QTest::mouseClick(dialog, Qt::LeftButton, {}, c.at);
    TRestPermissions expected = before;
    if (c.index) expected[c.index - 1] = static_cast<uint8_t>((before[c.index - 1] + 1) % 3);
    EXPECT_EQ(editor->Rests, expected) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(PatternLibrary, TheEditorsWindowsAreSeenAboveItUnderAWindowManager) {
  std::string skip;
  const auto desktop = vt::StartOpenboxDesktop(skip);
  if (!desktop) GTEST_SKIP() << skip;
  QDir().mkpath(vt::ScreenshotFolder());
  // The probe works on this test's base: the test's settings and folders go
  // with the environment.
  const int probe = desktop->RunProbe(vt::BuildBinFolder() + "/pattern_stacking_probe",
                                     {vt::ScreenshotFolder() + "/plancraft_pattern_stacking_openbox.png"}, 40000);
  EXPECT_EQ(probe, 0);
}

// The time signature is chosen in a titled window beside the editor (not in
// the screen's corner), closed by its OK button.
TEST_F(PatternLibrary, TheTimeSignatureWindowOpensTitledBesideTheEditorWithAnOkButton) {
  auto editor = OpenEditor();
  editor->move(100, 60);
  editor->Item_Signature->trigger();
  TForm_TimeSig* chooser = editor->TimeSigChooser();
  ASSERT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->windowTitle(), "Mesure");
  EXPECT_TRUE(editor->frameGeometry().intersects(chooser->geometry())) << "placed away from the editor";
  EXPECT_FALSE(chooser->pos().isNull());
  QPushButton* ok = nullptr;
  for (QPushButton* b : chooser->findChildren<QPushButton*>())
    if (b->text() == "OK") ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(chooser->rect().contains(QRect(ok->pos(), ok->size())));
  Shot(chooser, "plancraft_time_signature_fr");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(chooser->isVisible());
}

TEST_F(PatternLibrary, ScreenshotsOfTheWindows) {
  InsertPattern("Valse", "Danse", 5, 3);
  InsertPattern("Marche", "-", 50, 4);
  // The editor has no message table: the pictures of both languages show
  // the same French texts.
  for (const char* lang : {"fr", "en"}) {
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    auto editor = OpenEditor();
    Click(*editor, 3, 2, Qt::RightButton);
    Click(*editor, 2, 3, Qt::LeftButton);
    Click(*editor, 2, 3, Qt::RightButton);
    QTest::mouseClick(editor->TieButtons[3], Qt::LeftButton);
    Shot(editor.get(), QString("plancraft_pattern_editor_%1").arg(lang));
    editor->Item_Rests->trigger();
    QTest::mouseClick(editor->RestWindow()->Glyphs[1], Qt::LeftButton);
    QTest::mouseClick(editor->RestWindow()->Glyphs[10], Qt::LeftButton);
    QTest::mouseClick(editor->RestWindow()->Glyphs[10], Qt::LeftButton);
    Shot(editor->RestWindow(), QString("plancraft_note_or_rest_%1").arg(lang));
    editor->Item_Save->trigger();
    QTest::keyClicks(editor->SaveDialog()->Edit_Name, "Valse lente");
    Shot(editor->SaveDialog(), QString("plancraft_pattern_save_%1").arg(lang));
    QTest::mouseClick(editor->SaveDialog()->Button_Comment, Qt::LeftButton);
    Shot(editor->SaveDialog(), QString("plancraft_pattern_save_comment_%1").arg(lang));
    QTest::mouseClick(editor->SaveDialog()->Button_Cancel, Qt::LeftButton);
    editor->Item_Import->trigger();
    Shot(editor->Browser(), QString("plancraft_pattern_browser_%1").arg(lang));
    editor->Browser()->close();

    const QString language = lang;
    Dialogs().Then([language](QDialog& d) {
      auto& prompt = dynamic_cast<TForm_GetName&>(d);
      QTest::keyClicks(prompt.Edit1, "Bolero");
      Shot(&prompt, "plancraft_pattern_name_" + language);
      vt::ClickButton(prompt.Button_Apply);
    });
    AskPatternName();
  }
}

}  // namespace
}  // namespace vocaris::plancraft
