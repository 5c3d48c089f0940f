/*
 * Drives the windows that list, save and classify patterns and series, by mouse, keys and direct
 * calls, and checks what they show, what reaches the database and which messages the owner gets.
 * Each test stores its rows through data_, opens a window on that same data module, then compares
 * the widgets with the rows. Windows given owner_.Handle report to the recorder, whose list grows
 * through a whole test, so message counts are running totals. Password prompts are answered by a
 * dialog handler, which has to be installed before the action that raises the prompt.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/window_messages.h"
#include "shell/password_dialogs.h"

namespace vocaris {
namespace {

// owner_ is a fixture member while the windows are locals of the tests, so the recorder outlives
// them and can still take what they send on closing.
class RhythmBrowsers : public testing::TRhythmBase {
protected:
  // The 6 / 8 signature and the "sur <name>" comment are fixed here because the browser's labels
  // are checked against them. A failed ASSERT leaves only this helper: the calling test goes on
  // with the row missing.
  void AddPattern(const QString& name, const QString& category, int level) {
    TPatternRow row;
    row.Name = name;
    row.Categorie = category;
    row.Niveau = level;
    row.Numera = 6;
    row.Denomina = 8;
    row.Commentaire = "sur " + name;
    row.Date = QDateTime(QDate(2026, 12, 10), QTime(9, 30));
    ASSERT_EQ(data_->InsertPattern(row), TPostResult::Posted);
  }
  // Name, category, level and date are enough for the browser; size and notes keep the row's
  // defaults. The save dialog's test covers those.
  void AddSerie(const QString& name, const QString& category, int level) {
    TSerieRow row;
    row.Name = name;
    row.Categorie = category;
    row.Niveau = level;
    row.Date = QDate(2026, 12, 11);
    ASSERT_EQ(data_->InsertSerie(row), TPostResult::Posted);
  }
  // Column 0 holds the name in the grids read here. Rows come out in grid order, so comparisons
  // with this list check the sorting as well as the filter.
  static QStringList Names(const TRhythmBrowser& b) {
    QStringList out;
    for (int r = 0; r < b.Grid->rowCount(); ++r) out << b.Grid->item(r, 0)->text();
    return out;
  }
  static QStringList Items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
  }
  testing::TMessageRecorder owner_;
};

TEST_F(RhythmBrowsers, ThePatternBrowserFiltersByCategoryAndLevel) {
  for (const char* c : {"Anne", "Jazz"}) ASSERT_TRUE(data_->AddCategory(c));
  AddPattern("Anne 1", "Anne", 3);
  AddPattern("Anne 2", "Anne", 12);
  AddPattern("Libre", "-", 5);
  TForm_ShowPattern browser(*data_);
  // Bounds are clamped; "Jazz" has no pattern and is not preselected.
  browser.ShowFiltered(owner_.Handle, "Jazz", -5, 250);
  // -5 is raised to -1 and 250 lowered to 200, the ends of the level range in this browser.
  EXPECT_EQ(browser.Spin_Inf->value(), -1);
  EXPECT_EQ(browser.Spin_Sup->value(), 200);
  // Here the entry for all categories comes first and the one for none comes last, with the real
  // categories between them. The series browser sorts all of its entries together instead.
  EXPECT_EQ(Items(browser.Combo_Categorie), QStringList({"Toutes", "Anne", "Jazz", "Sans..."}));
  EXPECT_EQ(Names(browser), QStringList({"Anne 1", "Anne 2", "Libre"}));
  EXPECT_FALSE(browser.Label_AllCategories->isVisible());
  EXPECT_EQ(browser.Label_Signature->text(), GetMessageText(488) + "\u00A0: 6 / 8");
  EXPECT_EQ(browser.Memo_Comment->toPlainText(), "sur Anne 1");

  // "Sans..." selects the rows stored with "-" as their category, which is how "Libre" was added.
  browser.Combo_Categorie->setCurrentText("Sans...");
  EXPECT_EQ(Names(browser), QStringList({"Libre"}));
  EXPECT_TRUE(browser.Label_AllCategories->isVisible());
  QTest::mouseClick(browser.Label_AllCategories, Qt::LeftButton);
  EXPECT_EQ(browser.Combo_Categorie->currentText(), "Toutes");
  // The stored levels are 3, 12 and 5, so the range 4 to 10 leaves only the 5 of "Libre".
  browser.Spin_Inf->setValue(4);
  browser.Spin_Sup->setValue(10);
  EXPECT_EQ(Names(browser), QStringList({"Libre"}));
  // A click on the level label turns the level sort off.
  QTest::mouseClick(browser.Label_Level, Qt::LeftButton);
  EXPECT_TRUE(browser.Label_LevelOff->isVisible());
  // All three rows are back although the spin boxes still hold 4 and 10: the bounds are ignored,
  // not reset.
  EXPECT_EQ(Names(browser).size(), 3);
  browser.close();
  // Closing hands the bounds to the owner, lower in W and upper in L, even with the level sort
  // off.
  ASSERT_EQ(owner_.Of(MsgPatternLevels).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgPatternLevels)[0].W, 4u);
  EXPECT_EQ(owner_.Of(MsgPatternLevels)[0].L, 10);

  // A proposed category with patterns is preselected; lower above upper meet.
  browser.ShowFiltered(owner_.Handle, "Anne", 7, 3);
  EXPECT_EQ(browser.Combo_Categorie->currentText(), "Anne");
  // The lower bound wins: with 7 and 3 asked for, the upper one is raised to 7.
  EXPECT_EQ(browser.Spin_Sup->value(), 7);
}

TEST_F(RhythmBrowsers, TimeSignsAreShownAsTheTeacherReadsThem) {
  // Denominator 0 codes a sign in the numerator: the editor's kinds for
  // patterns, the symbol codes for series; the stored pair is left as it is.
  struct Case {
    int numera, denomina;
    bool series;
    const char* shown;
  };
  // The same pair can read differently by kind: 3 over 0 is 4 / 4 for a pattern but no measure for
  // a series, and 4 over 0 is 2 / 2 against no measure. A denominator other than 0 is shown as
  // stored, so the series pair 2 over 2 stays 2 / 2 and is not taken for a code.
  const Case cases[] = {
      {3, 0, false, "4 / 4"}, {4, 0, false, "2 / 2"}, {5, 0, false, "sans mesure"}, {1, 0, false, "4 / 4"},
      {2, 0, false, "2 / 2"}, {6, 8, false, "6 / 8"}, {1, 0, true, "4 / 4"},        {2, 0, true, "2 / 2"},
      {3, 0, true, "sans mesure"}, {4, 0, true, "sans mesure"}, {2, 2, true, "2 / 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadableTimeSignature(c.numera, c.denomina, c.series, "sans mesure"), c.shown)
        << c.numera << "/" << c.denomina;

  TPatternRow row;
  row.Name = "Alla breve";
  row.Numera = 4;
  row.Denomina = 0;
  ASSERT_EQ(data_->InsertPattern(row), TPostResult::Posted);
  TForm_ShowPattern browser(*data_);
  browser.ShowFiltered(owner_.Handle, "", -1, 200);
  EXPECT_EQ(browser.Label_Signature->text(), GetMessageText(488) + "\u00A0: 2 / 2");
  // Showing the sign must not write it back: the stored denominator is still the 0 that marks a
  // code.
  EXPECT_EQ(data_->ReadPattern("Alla breve")->Denomina, 0);
  // In English, no blank before the colon.
  LanguageGuard english(1);
  TForm_ShowPattern englishBrowser(*data_);
  englishBrowser.ShowFiltered(owner_.Handle, "", -1, 200);
  EXPECT_EQ(englishBrowser.Label_Signature->text(), "Time signature: 2 / 2");
  EXPECT_EQ(englishBrowser.Label_Comment->text(), "Comment:");
}

TEST_F(RhythmBrowsers, LevelsAreEditedInPlaceAndRowsDeletedUnderThePassword) {
  AddPattern("Anne 1", "Anne", 3);
  AddPattern("Anne 2", "Anne", 12);
  TForm_ShowPattern browser(*data_);
  browser.ShowFiltered(owner_.Handle, "", -1, 200);
  // The click below is aimed at a cell's rectangle, so the window has to be on screen and laid out
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
  // A click on the level cell of the second row opens the level edit there.
  const QRect cell = browser.Grid->visualItemRect(browser.Grid->item(1, 1));
  QTest::mouseClick(browser.Grid->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(browser.Edit_Level->isVisible());
  EXPECT_EQ(browser.Edit_Level->text(), "12");
  browser.Edit_Level->selectAll();
  QTest::keyClicks(browser.Edit_Level, "x9");
  QTest::keyClick(browser.Edit_Level, Qt::Key_Return);
  // Text that is no number becomes 40 in this edit, whereas ReadLevelText turns such text into -1.
  EXPECT_EQ(data_->ReadPattern("Anne 2")->Niveau, 40);  // not a number
  EXPECT_FALSE(browser.Edit_Level->isVisible());
  // Opens the edit on row 0 directly, without a click; 500 is then cut to the upper limit of 200.
  browser.EditLevelAt(0, QPoint(10, 10));
  browser.Edit_Level->setText("500");
  QTest::keyClick(browser.Edit_Level, Qt::Key_Return);
  EXPECT_EQ(data_->ReadPattern("Anne 1")->Niveau, 200);
  // Both level changes were writes to the pattern table, and the lock has been given back after
  // them.
  EXPECT_EQ(testing::LockFileBytes("Vcpattedb.jlk"), QByteArray("free\r\n"));

  // Ctrl+Delete asks the supervisor password; accepted, the row goes.
  browser.SelectRow(0);
  int prompts = 0;
  // Plays the supervisor: it reports the password as accepted to the window that asked, without
  // typing one. The cast to a reference throws if any other dialog turns up, so an unexpected
  // message box cannot pass for a prompt.
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    ++prompts;
    auto& prompt = dynamic_cast<TForm_PassWord&>(d);
    SendWindowMessage(prompt.AnswerWindow, MsgPasswordAccepted, 0, prompt.Handle());
    return 0;
  });
  browser.Grid->setFocus();
  QTest::keyClick(browser.Grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(data_->ReadPattern(Names(browser).isEmpty() ? "" : "Anne 1").has_value());
  EXPECT_EQ(Names(browser), QStringList({"Anne 2"}));

  // Import tells the owner and closes; with no row it does nothing.
  QTest::mouseClick(browser.Button_Import, Qt::LeftButton);
  ASSERT_EQ(owner_.Of(MsgPatternChosen).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgPatternChosen)[0].W, 2u);
  // The owner finds the chosen name in CurrentPattern, so this has to be set along with the
  // message.
  EXPECT_EQ(data_->CurrentPattern, "Anne 2");
  EXPECT_FALSE(browser.isVisible());
  // Removes the last row so that the browser reopens empty. The count of MsgPatternChosen then
  // stays at 1, the earlier import.
  ASSERT_TRUE(data_->DeletePattern("Anne 2"));
  browser.ShowFiltered(owner_.Handle, "", -1, 200);
  QTest::mouseClick(browser.Button_Import, Qt::LeftButton);
  EXPECT_TRUE(browser.isVisible());
  EXPECT_EQ(owner_.Of(MsgPatternChosen).size(), 1u);
}

TEST_F(RhythmBrowsers, TheSeriesBrowserSortsItsCategoriesAndHandsBackItsContext) {
  for (const char* c : {"Zoé", "Anne", "Solo"}) ASSERT_TRUE(data_->AddCategory(QString::fromUtf8(c)));
  AddSerie("Marche", "Solo", 2);
  AddSerie("Galop", "-", 8);
  TForm_ShowSerie browser(*data_);
  // The proposed category (cut to 12) is preselected though no series bears it.
  browser.ShowFiltered(owner_.Handle, 7, "Anne", -1, 50);
  // One sorted list, the two special entries included: "Sans..." falls before "Solo" and "Toutes"
  // before "Zoé".
  EXPECT_EQ(Items(browser.Combo_Categorie),
            QStringList({"Anne", "Sans...", "Solo", "Toutes", QString::fromUtf8("Zoé")}));
  EXPECT_EQ(browser.Combo_Categorie->currentText(), "Anne");
  EXPECT_EQ(browser.Spin_Inf->value(), 0);  // the lower bound starts at 0 here
  // The preselected category filters at once, and neither series bears it. The pattern browser
  // would have fallen back to all categories.
  EXPECT_TRUE(Names(browser).isEmpty());
  browser.Combo_Categorie->setCurrentText("Toutes");
  EXPECT_EQ(Names(browser), QStringList({"Galop", "Marche"}));
  QTest::mouseClick(browser.Button_Import, Qt::LeftButton);
  ASSERT_EQ(owner_.Of(MsgSeriesChosen).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgSeriesChosen)[0].W, 2u);
  // The 7 given to ShowFiltered comes back untouched in L, so the owner can tell which request is
  // being answered.
  EXPECT_EQ(owner_.Of(MsgSeriesChosen)[0].L, 7);
  EXPECT_EQ(data_->CurrentSerie, "Galop");
  // The import alone sends the levels too; the test never closes the window itself.
  ASSERT_EQ(owner_.Of(MsgSeriesLevels).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgSeriesLevels)[0].L, 50);
}

TEST_F(RhythmBrowsers, TheSeriesSaveDialogWritesTheRowUnderItsLock) {
  ASSERT_TRUE(data_->AddCategory("Anne"));
  TRhythmList list;
  // Makes 150 notes, more than a row keeps, and flags each seventh one, first at i = 6.
  for (int i = 0; i < 150; ++i) list.Append(i % 4 == 3 ? 192.0F : 384.0F, i % 7 == 6);
  TForm_SerieDial dialog(*data_);
  dialog.ShowForSeries(&list, list.Count, 4, 4, 1, 96, owner_.Handle, "Anne");
  EXPECT_EQ(dialog.Combo_Categorie->currentText(), "Anne");
  // An empty name is refused with its text.
  QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  // Compares the whole list of shown texts, so a second message would fail as well.
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{GetMessageText(588)});
  QTest::keyClicks(dialog.Edit_Name, "Marche");
  QTest::keyClicks(dialog.Edit_Level, "-12");
  dialog.Combo_Categorie->setEditText("Nouvelle cat");
  QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  const auto row = data_->ReadSerie("Marche");
  ASSERT_TRUE(row);
  // Only 100 of the 150 notes are stored.
  EXPECT_EQ(row->Size, 100);
  EXPECT_EQ(row->Serie.size(), 501);
  EXPECT_EQ(row->Numera, 1);  // common time as its symbol code
  EXPECT_EQ(row->Denomina, 0);
  EXPECT_EQ(row->Tempo, 96);
  // The sign is dropped: "-12" was typed and 12 is stored, as ReadLevelText does with "-7".
  EXPECT_EQ(row->Niveau, 12);
  EXPECT_EQ(row->Categorie, "Nouvelle cat");
  // A category typed into the box rather than picked is created by the save. This one has exactly
  // 12 characters, so it is kept whole.
  EXPECT_TRUE(data_->CategoryExists("Nouvelle cat"));
  // Stored items count from 1: the note flagged at i = 6 is found at index 7.
  EXPECT_EQ(UnpackSerieBlob(row->Serie).Items[7].Flag, 1);
  ASSERT_EQ(owner_.Of(MsgSeriesChosen).size(), 1u);
  // From this dialog L is the address of the name, while the browser puts its context number there
  // under the same message. The recorder keeps only the address, so the string must still exist
  // when it is read here.
  EXPECT_EQ(*reinterpret_cast<const QString*>(owner_.Of(MsgSeriesChosen)[0].L), "Marche");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.Edit_Name->text().isEmpty());
  EXPECT_EQ(testing::LockFileBytes("Vcseriedb.jlk"), QByteArray("free\r\n"));

  // Another computer holds the series: the save says so at once.
  {
    // The braces end the file's life, which closes it, so the lock is on disk before the dialog
    // looks for it.
    QFile f(testing::TestBaseFolder() + "/NetDir/Vcseriedb.jlk");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ljqzn31\r\nPC2");
  }
  // Drops the refusal shown earlier, so that the list below holds only the text about the lock.
  testing::Dialogs().Clear();
  dialog.ShowForSeries(&list, 3, 3, 4, 0, 60, owner_.Handle, "");
  QTest::keyClicks(dialog.Edit_Name, "Galop");
  EXPECT_FALSE(dialog.SaveClick());
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{QString::fromUtf8("Table occupée ! Attendez.")});
  EXPECT_FALSE(data_->ReadSerie("Galop"));
}

TEST_F(RhythmBrowsers, TheCategoryEditorAddsCutsSuffixesAndDeletesUnderThePassword) {
  ASSERT_TRUE(data_->AddCategory("Anne"));
  TForm_Categorie editor(*data_, "Paul");
  editor.show();
  QTest::mouseClick(editor.Button_New, Qt::LeftButton);
  ASSERT_TRUE(editor.Edit_Name->isVisible());
  EXPECT_EQ(editor.Edit_Name->text(), "Paul");  // the proposed category
  // The first click opens the name field and relabels the button; the second one saves.
  EXPECT_EQ(editor.Button_New->text(), GetMessageText(521));
  editor.Edit_Name->clear();
  // Cut to 12 characters this leaves "Percussions" and a blank, and trimming the blank gives 11.
  QTest::keyClicks(editor.Edit_Name, "Percussions 1");  // 13 characters
  QTest::mouseClick(editor.Button_New, Qt::LeftButton);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{GetMessageText(764)});
  EXPECT_TRUE(data_->CategoryExists("Percussions"));  // cut, then trimmed
  EXPECT_FALSE(editor.Edit_Name->isVisible());
  EXPECT_EQ(editor.Button_Delete->text(), GetMessageText(393));
  // A name in use takes "~1", within 12 characters.
  for (const char* name : {"Anne", "Percussions"}) {
    editor.NewClick();
    editor.Edit_Name->setText(name);
    // Return in the field saves just as the second click does.
    QTest::keyClick(editor.Edit_Name, Qt::Key_Return);
  }
  EXPECT_TRUE(data_->CategoryExists("Anne~1"));
  // "Percussions~1" would take 13 characters, so the name gives up its last letter to make room
  // for the suffix.
  EXPECT_TRUE(data_->CategoryExists("Percussion~1"));

  // Deleting asks the password once; validated, it deletes at once.
  int prompts = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    ++prompts;
    auto& prompt = dynamic_cast<TForm_PassWord&>(d);
    SendWindowMessage(prompt.AnswerWindow, MsgPasswordAccepted, 0, prompt.Handle());
    return 0;
  });
  const int before = static_cast<int>(data_->Categories().size());
  const QString first = editor.CurrentCategory();
  QTest::mouseClick(editor.Button_Delete, Qt::LeftButton);
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(data_->CategoryExists(first));
  // The same handler answers this prompt, bringing the count to 2. From then on a deletion no
  // longer asks, whereas the password given for the first deletion covered that one alone.
  editor.Item_Validate->trigger();
  EXPECT_TRUE(editor.PasswordValidated);
  EXPECT_EQ(editor.Label_Password->text(), GetMessageText(390));
  QTest::mouseClick(editor.Button_Delete, Qt::LeftButton);
  EXPECT_EQ(prompts, 2);  // the validation only
  EXPECT_EQ(static_cast<int>(data_->Categories().size()), before - 2);
  editor.Item_Validate->trigger();
  EXPECT_EQ(editor.Item_Validate->text(), GetMessageText(590));
}

TEST_F(RhythmBrowsers, GridHeadingsFollowTheLanguage) {
  TForm_ShowPattern patterns(*data_);
  TForm_ShowSerie series(*data_);
  TForm_Categorie categories(*data_, "Paul");
  TForm_ShowPattern frenchCopy(*data_, nullptr, true);  // the curriculum editor's
  // Reads the titles and checks their width in one go, so each call after a change of language
  // also proves that the columns fit the new words, with 8 pixels to spare.
  const auto heads = [](const QTableWidget* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QString text = grid->horizontalHeaderItem(c)->text();
      out << text;
      // Not cut: the stretched name column aside, each column holds its title.
      if (c > 0) EXPECT_LE(grid->horizontalHeader()->fontMetrics().horizontalAdvance(text) + 8, grid->columnWidth(c));
    }
    return out;
  };
  EXPECT_EQ(heads(patterns.Grid), QStringList({QString::fromUtf8("Nommé"), "Niveau", "Date"}));
  EXPECT_EQ(heads(series.Grid), QStringList({"Nom", "Dimension", "Niveau", "Date"}));
  EXPECT_EQ(heads(categories.Grid), QStringList({QString::fromUtf8("nom de la catégorie")}));
  // A change of language relabels the open windows.
  SetInterfaceLanguage(1);
  // Read straight after the switch with no events processed between, so the relabelling has to be
  // done within the language change itself.
  EXPECT_EQ(heads(patterns.Grid), QStringList({"Name", "Level", "Date"}));
  EXPECT_EQ(heads(series.Grid), QStringList({"Name", "Size", "Level", "Date"}));
  EXPECT_EQ(heads(categories.Grid), QStringList({"category name"}));
  // Built with true as its last argument, this browser keeps its French headings whatever the
  // interface language.
  EXPECT_EQ(heads(frenchCopy.Grid), QStringList({QString::fromUtf8("Nommé"), "Niveau", "Date"}));
  SetInterfaceLanguage(0);
  EXPECT_EQ(heads(series.Grid), QStringList({"Nom", "Dimension", "Niveau", "Date"}));
}

TEST_F(RhythmBrowsers, ScreenshotsInBothLanguages) {
  for (const char* c : {"Anne", "Jazz"}) ASSERT_TRUE(data_->AddCategory(c));
  AddPattern("Valse lente", "Anne", 3);
  AddPattern("Marche", "Jazz", 12);
  AddSerie("Galop", "Anne", 4);
  TForm_ShowPattern patterns(*data_);
  patterns.ShowFiltered(owner_.Handle, "Anne", -1, 200);
  // Screenshots ends by setting language 0 again, so the windows built after it start in French.
  Screenshots(patterns, "pattern_browser");
  TForm_ShowSerie series(*data_);
  series.ShowFiltered(owner_.Handle, 0, "", -1, 200);
  Screenshots(series, "series_browser");
  TForm_SerieDial save(*data_);
  TRhythmList list;
  // A count of 0 is enough here: the dialog is only shown, nothing is saved.
  save.ShowForSeries(&list, 0, 4, 4, 0, 80, owner_.Handle, "Anne");
  Screenshots(save, "series_save_dialog");
  TForm_Categorie categories(*data_, "Paul");
  categories.show();
  Screenshots(categories, "category_editor");
  // No button text is cut in either language.
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    SetInterfaceLanguage(language);
    // The windows stay open from the screenshots and are measured again in each language. The loop
    // ends in English; TearDown puts French back.
    for (QPushButton* b : {patterns.Button_Import, patterns.Button_Cancel, patterns.Button_How, patterns.Button_Why,
                           save.Button_Save, save.Button_Cancel, save.Button_Comment})
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << b->text().toStdString();
  }
}

}  // namespace
}  // namespace vocaris
