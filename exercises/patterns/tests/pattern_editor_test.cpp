#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "notation/val_draw.h"
#include "foundation/message_tables.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

class PatternEditor : public testing::TRhythmBase {
protected:
  void SetUp() override {
    TRhythmBase::SetUp();
    editor_ = std::make_unique<TForm_Pattern>(*data_);
    editor_->NotifyWindow = owner_.Handle;
    editor_->TimeSigPartner = canvas_.Handle;
    editor_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
  }
  void TearDown() override {
    editor_.reset();
    TRhythmBase::TearDown();
  }
  TRytCell* Cell(int row, int column) { return editor_->Cells[row - 1][column - 1]; }
  void Click(int row, int column, Qt::MouseButton button) {
    QTest::mouseClick(Cell(row, column), button, {}, QPoint(30, 15));
  }
  // Saves through the menu and the save dialog, typing the name and level.
  void SaveAs(const QString& name, const QString& level = QString(), const QString& category = QString()) {
    editor_->SaveClick();
    TFOrm_PatDialog* dialog = editor_->SaveDialog();
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClicks(dialog->Edit_Name, name);
    QTest::keyClicks(dialog->Edit_Level, level);
    dialog->Combo_Categorie->setEditText(QString());
    QTest::keyClicks(dialog->Combo_Categorie->lineEdit(), category);
    QTest::mouseClick(dialog->Button_Save, Qt::LeftButton);
  }
  testing::TMessageRecorder owner_, canvas_;
  std::unique_ptr<TForm_Pattern> editor_;
};

TEST_F(PatternEditor, ClicksOnCellsMarkTheGridAndTheLinkedTripletCells) {
  Click(3, 2, Qt::RightButton);  // keep the two eighths of the quarter beat
  Click(2, 3, Qt::LeftButton);   // develop the dotted figure of the half beat
  EXPECT_EQ(editor_->Grid[2][1].KeepMark, 1);
  EXPECT_EQ(editor_->Grid[14][1].KeepMark, 1);  // row 15 goes with row 3
  EXPECT_EQ(editor_->Grid[1][2].DevelopMark, 1);
  EXPECT_EQ(editor_->Grid[12][1].KeepMark, 0);  // row 13 is never marked
  EXPECT_EQ(editor_->KeepDepth[0], 3);
  EXPECT_EQ(editor_->KeepDepth[2], 15);
  EXPECT_EQ(editor_->DevelopDepth[0], 2);

  // Single notes and the finest cells do not develop, but the click still
  // makes the pattern unsaved; the right button keeps them.
  owner_.Received.clear();
  editor_->Status.clear();
  Click(4, 1, Qt::LeftButton);
  Click(6, 5, Qt::LeftButton);
  EXPECT_EQ(editor_->Grid[3][0].DevelopMark, 0);
  EXPECT_EQ(editor_->Grid[5][4].DevelopMark, 0);
  EXPECT_EQ(editor_->Status, "  : " + GetMessageText(451));
  ASSERT_FALSE(owner_.Of(MsgPatternEditorState).empty());
  EXPECT_EQ(owner_.Of(MsgPatternEditorState).back().W, 1u);
  Click(6, 5, Qt::RightButton);
  EXPECT_EQ(editor_->Grid[5][4].KeepMark, 1);
  EXPECT_EQ(editor_->KeepDepth[0], 6);
  Click(6, 5, Qt::RightButton);
  EXPECT_EQ(editor_->KeepDepth[0], 3);

  // The compact grid follows every click.
  EXPECT_EQ(editor_->Compact, CompactPatternGrid(editor_->Grid));
}

TEST_F(PatternEditor, SelectButtonsMarkWholeRowsAndColumnsAndClearAll) {
  const auto zoneClick = [](TButtonSelect* b, QPoint p) { QTest::mouseClick(b, Qt::LeftButton, {}, p); };
  zoneClick(editor_->RowButtons[3], QPoint(20, 28));  // disc zone of row 4
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(editor_->Grid[3][c - 1].KeepMark, 1) << c;
  zoneClick(editor_->ColumnButtons[1], QPoint(8, 10));  // square zone of column 2
  for (int r = 1; r <= 12; ++r)
    EXPECT_EQ(editor_->Grid[r - 1][1].DevelopMark, editor_->Grid[r - 1][1].NoDevelop ? 0 : 1) << r;
  // Column 1 has no square zone: both halves keep.
  zoneClick(editor_->ColumnButtons[0], QPoint(8, 10));
  EXPECT_EQ(editor_->Grid[0][0].KeepMark, 1);
  EXPECT_EQ(editor_->Grid[0][0].DevelopMark, 0);

  // The red disc of select-all clears every keep mark: no pattern.
  zoneClick(editor_->SelectAllButton, QPoint(30, 28));
  EXPECT_EQ(editor_->KeepDepth, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(editor_->Status, GetMessageText(468));
  EXPECT_FALSE(editor_->SavedFlag);
  EXPECT_TRUE(editor_->CanSave());  // the develop marks still make a pattern
  // The green bar clears every develop mark: nothing left to save.
  zoneClick(editor_->SelectAllButton, QPoint(30, 8));
  EXPECT_EQ(editor_->DevelopDepth, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_FALSE(editor_->CanSave());
}

TEST_F(PatternEditor, TieButtonsAndTheFirstNoteTiedForAll) {
  for (int k = 2; k <= 9; ++k) {
    QTest::mouseClick(editor_->TieButtons[k - 1], Qt::LeftButton);
    EXPECT_EQ(editor_->TieButtons[0]->Partial, k < 9) << k;
  }
  EXPECT_TRUE(editor_->TieButtons[0]->Set);
  EXPECT_TRUE(editor_->Item_AllTied->isChecked());
  EXPECT_EQ(editor_->Ties[0], 0);  // the buttons leave the flag for all alone
  QTest::mouseClick(editor_->TieButtons[0], Qt::LeftButton);  // unchecks: all nine clear
  EXPECT_EQ(editor_->Ties, TTieFlags{});
  editor_->Item_AllTied->trigger();
  EXPECT_EQ(editor_->Ties, (TTieFlags{1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(editor_->windowTitle().endsWith(GetMessageText(433).mid(4)));
}

TEST_F(PatternEditor, ASavedPatternHoldsTheMarksRestsTiesAndTimeSignature) {
  Click(3, 2, Qt::RightButton);
  Click(2, 9, Qt::RightButton);
  Click(8, 3, Qt::LeftButton);
  QTest::mouseClick(editor_->TieButtons[2], Qt::LeftButton);
  editor_->RestsClick();
  QTest::mouseClick(editor_->RestWindow()->Glyphs[2], Qt::LeftButton);  // code 3: note or rest
  // A numeric change first: the later common-time click keeps the numeric kind.
  editor_->SignatureClick();
  TForm_TimeSig* chooser = editor_->TimeSigChooser();
  chooser->SpinNumerator->setValue(3);
  QTest::mouseClick(chooser->TTSC, Qt::LeftButton);
  EXPECT_EQ(editor_->TimeSignatureKind, 1);

  ASSERT_NO_FATAL_FAILURE(SaveAs("Valse", "250", "Anne"));
  const auto row = data_->ReadPattern("Valse");
  ASSERT_TRUE(row);
  TRhythmPattern expected;
  expected.Grid = editor_->Grid;
  expected.Rests = editor_->Rests;
  expected.Ties = editor_->Ties;
  const TPatternRowBlobs blobs = PackPatternBlobs(expected);
  EXPECT_EQ(row->ValPat, blobs.ValPat);
  EXPECT_EQ(row->SilNote, blobs.SilNote);
  EXPECT_EQ(row->Tied, blobs.Tied);
  // Row 3 column 2 is the 20th cell: the low half of byte 9 holds its keep bit.
  EXPECT_EQ(static_cast<uint8_t>(row->ValPat[9]) & 0x04, 0x04);
  EXPECT_EQ(static_cast<uint8_t>(row->SilNote[0]), 0x04);  // code 3 in bits 3-2
  EXPECT_EQ(static_cast<uint8_t>(row->Tied[0]), 0x40);     // column 3 -> flag 2 -> bit 6
  EXPECT_EQ(row->Niveau, 200);
  EXPECT_EQ(row->Categorie, "Anne");
  EXPECT_EQ(row->Numera, 3);  // the common-time click leaves the chooser's 3/4
  EXPECT_EQ(row->Denomina, 4);
  EXPECT_TRUE(data_->CategoryExists("Anne"));
  EXPECT_EQ(editor_->Status, "  : Valse");
  EXPECT_FALSE(editor_->SavedFlag);
  EXPECT_EQ(testing::LockFileBytes("Vcpattedb.jlk"), QByteArray("free\r\n"));
  EXPECT_FALSE(editor_->SaveDialog()->isVisible());
  EXPECT_TRUE(editor_->SaveDialog()->Edit_Name->text().isEmpty());
}

TEST_F(PatternEditor, RefusingTheProposedNameSavesNothingButKeepsTheNewCategory) {
  Click(3, 2, Qt::RightButton);
  ASSERT_NO_FATAL_FAILURE(SaveAs("Valse"));
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrNo);
  ASSERT_NO_FATAL_FAILURE(SaveAs("valse", "", "Jazz"));
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_TRUE(testing::Dialogs().Shown()[0].text.endsWith("\rvalse~2"));
  EXPECT_EQ(data_->PatternCount(), 1);
  EXPECT_TRUE(data_->CategoryExists("Jazz"));
  EXPECT_FALSE(editor_->SaveDialog()->isVisible());
  EXPECT_TRUE(editor_->SaveDialog()->Edit_Name->text().isEmpty());
  EXPECT_EQ(testing::LockFileBytes("Vcpattedb.jlk"), QByteArray("free\r\n"));
  // Accepted, it is stored under the proposal; the symbol kinds are stored as codes.
  editor_->TimeSignatureKind = 5;
  testing::Dialogs().QueueAnswer(mrYes);
  ASSERT_NO_FATAL_FAILURE(SaveAs("valse"));
  const auto row = data_->ReadPattern("valse~2");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Numera, 5);
  EXPECT_EQ(row->Denomina, 0);
  EXPECT_EQ(row->Categorie, "-");
  EXPECT_EQ(testing::Dialogs().Beeps(), 1);
}

TEST_F(PatternEditor, LoadingThroughTheBrowserAndClosingHandsThePatternOver) {
  TRhythmPattern stored;
  stored.Grid[4][1].KeepMark = 1;   // row 5 column 2
  stored.Grid[7][3].DevelopMark = 1;  // row 8 column 4
  stored.Rests[23] = 2;
  const TPatternRowBlobs blobs = PackPatternBlobs(stored);
  TPatternRow row;
  row.Name = "Ternaire";
  row.ValPat = blobs.ValPat;  // no rests, no ties stored
  row.Numera = 3;
  row.Denomina = 0;
  ASSERT_EQ(data_->InsertPattern(row), TPostResult::Posted);

  editor_->ImportClick();
  TForm_ShowPattern* browser = editor_->Browser();
  ASSERT_TRUE(browser->isVisible());
  QTest::mouseClick(browser->Button_Import, Qt::LeftButton);
  EXPECT_FALSE(browser->isVisible());
  EXPECT_EQ(editor_->Grid[4][1].KeepMark, 1);
  EXPECT_EQ(editor_->Grid[16][1].KeepMark, 0);  // stored grids are taken as they are
  EXPECT_EQ(editor_->Grid[7][3].DevelopMark, 1);
  EXPECT_EQ(editor_->Rests, TRestPermissions{});
  EXPECT_EQ(editor_->TimeSignatureKind, 3);
  EXPECT_EQ(editor_->Status, "  : Ternaire");
  EXPECT_EQ(editor_->KeepDepth[0], 5);
  EXPECT_EQ(editor_->DevelopDepth[1], 8);

  // The browser's level range went on to the owner as it closed.
  ASSERT_EQ(owner_.Of(MsgPatternLevels).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgPatternLevels)[0].L, 200);
  owner_.Received.clear();
  editor_->close();
  std::vector<uint32_t> order;
  for (const auto& m : owner_.Received) order.push_back(m.Msg);
  EXPECT_EQ(order, (std::vector<uint32_t>{MsgPatternGrid, MsgPatternRests, MsgPatternTies,
                                          MsgPatternDepth, MsgPatternDepth, MsgPatternEditorState}));
  EXPECT_EQ(reinterpret_cast<const TFigureGrid*>(owner_.Of(MsgPatternGrid)[0].L), &editor_->Grid);
  const auto depth = owner_.Of(MsgPatternDepth);
  EXPECT_EQ(depth[0].W, 0u);
  EXPECT_EQ((*reinterpret_cast<const std::array<uint8_t, 3>*>(depth[0].L))[0], 5);
  // Common time goes to the canvas as its kind.
  ASSERT_EQ(canvas_.Of(MsgTimeSignature).size(), 1u);
  EXPECT_EQ(canvas_.Of(MsgTimeSignature)[0].W, 3u);
  EXPECT_EQ(canvas_.Of(MsgTimeSignature)[0].L, 4 * 65536);
}

TEST_F(PatternEditor, ClosingWithoutKeepMarksOrWhileLocked) {
  Click(3, 2, Qt::RightButton);
  Click(3, 2, Qt::RightButton);
  editor_->close();
  ASSERT_EQ(owner_.Of(MsgPatternDepth).size(), 1u);
  EXPECT_EQ(owner_.Of(MsgPatternDepth)[0].W, 2u);
  EXPECT_EQ(editor_->Status, GetMessageText(468));
  EXPECT_EQ(owner_.Of(MsgPatternEditorState).back().W, 0u);
  EXPECT_TRUE(canvas_.Of(MsgTimeSignature).empty());

  owner_.Received.clear();
  editor_->show();
  editor_->Lock();
  Click(3, 2, Qt::RightButton);
  EXPECT_EQ(editor_->Grid[2][1].KeepMark, 0);
  EXPECT_FALSE(editor_->Item_Import->isEnabled());
  editor_->RestsClick();
  QTest::mouseClick(editor_->RestWindow()->Glyphs[0], Qt::LeftButton);
  EXPECT_EQ(editor_->Rests[0], 0);
  editor_->close();
  ASSERT_EQ(owner_.Received.size(), 1u);
  EXPECT_EQ(owner_.Received[0].Msg, MsgPatternEditorState);
  EXPECT_EQ(owner_.Received[0].W, 12u);
}

TEST_F(PatternEditor, TheMagnifiedCellChoosesTheNotesThatDevelop) {
  QTest::mouseDClick(Cell(2, 9), Qt::LeftButton, {}, QPoint(30, 15));  // three eighths of a triplet
  TForm_conteneur* popup = editor_->Magnified;
  ASSERT_NE(popup, nullptr);
  const TFigureCell& cell = editor_->Grid[1][8];
  ASSERT_TRUE(popup->Boxes[2]->isEnabled());
  QTest::mouseClick(popup->Boxes[0], Qt::LeftButton);
  QTest::mouseClick(popup->Boxes[1], Qt::LeftButton);
  EXPECT_EQ(cell.MarkCount, 1);
  EXPECT_EQ(cell.DevelopNote, 3);
  // Unchecking the last one checks its neighbour instead.
  QTest::mouseClick(popup->Boxes[2], Qt::LeftButton);
  EXPECT_TRUE(popup->Boxes[1]->isChecked());
  EXPECT_EQ(cell.NoteMarks, (std::array<uint8_t, 3>{0, 1, 0}));
  EXPECT_EQ(cell.DevelopNote, 2);
  EXPECT_EQ(editor_->Compact[1][8].DevelopNote, 2);
  popup->hide();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor_->Magnified, nullptr);
  // Figures without the per-note choice show their boxes disabled.
  QTest::mouseDClick(Cell(2, 3), Qt::LeftButton, {}, QPoint(30, 15));
  ASSERT_NE(editor_->Magnified, nullptr);
  EXPECT_FALSE(editor_->Magnified->Boxes[0]->isEnabled());
}

TEST_F(PatternEditor, ScreenshotsInBothLanguages) {
  Click(3, 2, Qt::RightButton);
  Click(2, 3, Qt::LeftButton);
  Click(4, 7, Qt::LeftButton);
  Click(4, 7, Qt::RightButton);
  QTest::mouseClick(editor_->TieButtons[3], Qt::LeftButton);
  Screenshots(*editor_, "pattern_editor");
  editor_->RestsClick();
  Screenshots(*editor_->RestWindow(), "pattern_rest_permissions");
  editor_->SignatureClick();
  Screenshots(*editor_->TimeSigChooser(), "pattern_time_signature");
  editor_->SaveClick();
  editor_->SaveDialog()->CommentClick();
  Screenshots(*editor_->SaveDialog(), "pattern_save_dialog");
  // The same texts fit in both languages: every menu title is drawn whole.
  SetInterfaceLanguage(1);
  EXPECT_EQ(editor_->Menu_Library->title(), GetMessageText(575));
  EXPECT_TRUE(editor_->windowTitle().startsWith(GetMessageText(432)));
}

}  // namespace
}  // namespace vocaris
