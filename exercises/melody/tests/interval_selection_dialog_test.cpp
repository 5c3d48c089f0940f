/*
 * Tests the choice of melody intervals in two layers: free functions that turn a range width into
 * grid columns and open flags into weights, then the dialog driven by synthetic mouse and key
 * events. The engine's range, scale and weights are the input, so a test sets them before it calls
 * Open(). Results are read from the grid's open flags, the engine's weights and the messages that
 * the owner window recorded. Closing is a deferred delete, so a test that checks for it runs
 * Flush() first.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;

TEST(IntervalSelectionRules, TheGridShowsTheIntervalsUpToTheRangeWidth) {
  // Width 0 falls back to the full 15 columns, the same count as 24 and above. In between,
  // neighbouring widths may share a count: 1 and 2 both give 2 columns, 22 and 23 both give 14.
  const struct {
    int width, cols;
  } cases[] = {{0, 15}, {1, 2},   {2, 2},   {3, 3},   {5, 4},   {7, 5},   {8, 6},   {10, 7},  {12, 8},
               {13, 9}, {15, 10}, {17, 11}, {19, 12}, {20, 13}, {22, 14}, {23, 14}, {24, 15}, {30, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(SelectionColumnCount(c.width), c.cols) << c.width;
    // The columns hold every interval up to the width.
    if (c.width >= 1 && c.width <= 24) EXPECT_GE(TTableGrid::MaxIntervalForCols(c.cols), c.width) << c.width;
  }
}

// Interval 2 is open with weight 0 and gets the default 10; 4 and 7 keep their 7; closed intervals
// drop to 0. The returned 7 is the widest open interval, not the weight that happens to equal it.
TEST(IntervalSelectionRules, ApplyingZeroesClosedIntervalsAndGivesOpenOnesAWeight) {
  std::array<bool, 25> open{};
  std::array<uint8_t, 25> weights{};
  weights.fill(7);
  weights[2] = 0;
  open[2] = open[4] = open[7] = true;
  EXPECT_EQ(ApplyIntervalSelection(open, weights), 7);
  for (size_t i = 0; i <= 24; ++i) EXPECT_EQ(weights[i], i == 2 ? 10 : (i == 4 || i == 7) ? 7 : 0) << i;
  open.fill(false);
  EXPECT_EQ(ApplyIntervalSelection(open, weights), 0);
}

// The dialog deletes itself after closing, so it is held by a QPointer: it turns null then, and
// the delete in TearDown does nothing.
class IntervalSelection : public ::testing::Test {
protected:
  // The dialog goes before the engine and the window it was given. The interface language is a
  // global and would otherwise leak into later tests.
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  // Overwrites the guarded pointer without deleting what it pointed to, so a test that opens a
  // second dialog must first close or delete the earlier one.
  TForm_Inter_Select* Open() {
    dialog = new TForm_Inter_Select(window.handle, &engine);
    dialog->show();
    return dialog;
  }
  // Hovers then clicks the cell of an interval.
  void ClickInterval(int interval, Qt::MouseButton button) {
    TTableauSel* t = dialog->Table;
    const auto cells = t->Grid.CellsOf(interval);
    // An ASSERT leaves just this helper; the calling test runs on. Choose an interval that the
    // grid draws for the current width.
    ASSERT_FALSE(cells.empty()) << interval;
    const QRect r = t->Grid.CellRect(cells[0].first, cells[0].second);
    testing::Move(t, r.center());
    testing::Move(t, r.center() + QPoint(1, 0));
    testing::Press(t, r.center(), button);
  }
  // The dialog frees itself when it closes.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // The index is the interval in semitones. The dialog must still exist.
  bool IsOpen(int interval) const { return dialog->Table->Grid.OpenFlags[static_cast<size_t>(interval)]; }
  // The weights come last because that call takes no argument and can work only from what the
  // engine already holds.
  void SetScale(uint8_t kind) {
    TScaleSteps mode;
    GetScaleSteps(kind, mode);
    engine.ScaleKind = kind;
    engine.SetScale(0, mode);
    engine.Mode = mode;
    engine.WeightIntervalsFromScale();
  }
  testing::TTestWindow window;
  TJustavo engine;
  QPointer<TForm_Inter_Select> dialog;
};

TEST_F(IntervalSelection, OpensWithAsManyColumnsAsTheRangeHolds) {
  // 60..72 spans 12 semitones and gives 8 columns. 60..60 has width 0 and 60..90 has 30, beyond
  // the 24 of the grid, so both give 15.
  for (auto [low, high, cols] : {std::tuple{60, 72, 8}, std::tuple{60, 60, 15}, std::tuple{60, 90, 15}}) {
    engine.RangeLow = static_cast<uint8_t>(low);
    engine.RangeHigh = static_cast<uint8_t>(high);
    TForm_Inter_Select* d = Open();
    EXPECT_EQ(d->Table->Grid.Cols, cols) << low << ".." << high;
    EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgDialogOpened, 0, d->Handle()}}));
    delete d;
    // Drops anything sent while the dialog was deleted, so the next pass compares its opening
    // message alone.
    window.Take();
  }
}

TEST_F(IntervalSelection, OnlyTheScalesIntervalsWithinTheRangeSwitch) {
  engine.RangeLow = 48;
  engine.RangeHigh = 72;
  SetScale(6);  // whole tone: no minor second
  // Precondition: with interval 1 in the scale, the refused click below would prove nothing.
  ASSERT_FALSE(engine.SelectedIntervals[1]);
  Open();
  const bool before = IsOpen(1);
  ClickInterval(1, Qt::LeftButton);
  EXPECT_EQ(IsOpen(1), before);
  // Interval 2 belongs to the scale and starts open, so the first click closes it and the second
  // opens it again.
  ClickInterval(2, Qt::LeftButton);
  EXPECT_FALSE(IsOpen(2));
  ClickInterval(2, Qt::LeftButton);
  EXPECT_TRUE(IsOpen(2));

  // A narrower range: the wider intervals do not switch.
  delete dialog.data();
  SetScale(1);
  engine.RangeHigh = 58;  // 10 semitones; the grid shows up to 11
  Open();
  // The grid has room for interval 11 although the range stops at 10. Without a drawn cell there
  // would be nothing to click.
  ASSERT_GE(TTableGrid::MaxIntervalForCols(dialog->Table->Grid.Cols), 11);
  const bool eleven = IsOpen(11);
  ClickInterval(11, Qt::LeftButton);
  EXPECT_EQ(IsOpen(11), eleven);
}

TEST_F(IntervalSelection, TwoIntervalsAlwaysStayOpen) {
  engine.RangeLow = 60;
  engine.RangeHigh = 72;
  // The dialog derives its open flags from these weights: nonzero is open, zero is closed. Just 3
  // and 5 start open, so closing 3 would leave a single interval and the click is refused.
  for (int i = 1; i <= 24; ++i) engine.IntervalWeights[static_cast<size_t>(i)] = (i == 3 || i == 5) ? 10 : 0;
  Open();
  EXPECT_TRUE(IsOpen(3) && IsOpen(5));
  EXPECT_FALSE(IsOpen(4));
  ClickInterval(3, Qt::LeftButton);
  EXPECT_TRUE(IsOpen(3));
}

TEST_F(IntervalSelection, RightClickRemovesTheWiderIntervalsThenRestoresThemAll) {
  engine.RangeLow = 48;
  engine.RangeHigh = 72;
  Open();
  ClickInterval(5, Qt::LeftButton);  // closed by hand before
  ASSERT_FALSE(IsOpen(5));
  ClickInterval(3, Qt::RightButton);
  // The right click closes the clicked interval too: 3 and above are closed, 1 and 2 stay.
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(IsOpen(i), i < 3) << i;
  EXPECT_TRUE(dialog->Table->RestoreNext);
  ClickInterval(10, Qt::RightButton);  // restores every interval up to the width
  for (int i = 1; i <= 24; ++i) EXPECT_TRUE(IsOpen(i)) << i;
  EXPECT_FALSE(dialog->Table->RestoreNext);
}

TEST_F(IntervalSelection, ApplyWritesTheWeightsAndTellsTheWidestCancelLeavesThem) {
  engine.RangeLow = 48;
  engine.RangeHigh = 72;
  engine.IntervalWeights.fill(0);
  for (int i : {2, 3, 4, 7, 9}) engine.IntervalWeights[static_cast<size_t>(i)] = 6;
  const auto before = engine.IntervalWeights;
  TForm_Inter_Select* d = Open();
  // From 2, 3, 4, 7 and 9 this closes 3 and 9 and opens 12, edits that cancelling must throw away.
  ClickInterval(3, Qt::LeftButton);
  ClickInterval(9, Qt::LeftButton);
  ClickInterval(12, Qt::LeftButton);  // opened: weight 10
  window.Take();
  d->BitBtn1Click();  // "Annuler"
  EXPECT_EQ(engine.IntervalWeights, before);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 12, 0}}));
  Flush();
  EXPECT_TRUE(dialog.isNull());

  // The cancelled edits left no trace, so this dialog starts from 2, 3, 4, 7 and 9 again. Closing
  // 3 and 9 leaves 7 as the widest, which is the last value of the closing message; after
  // cancelling it was 0.
  d = Open();
  ClickInterval(3, Qt::LeftButton);
  ClickInterval(9, Qt::LeftButton);
  window.Take();
  testing::Click(d->BitBtn2);
  for (size_t i = 0; i <= 24; ++i)
    EXPECT_EQ(engine.IntervalWeights[i], (i == 2 || i == 4 || i == 7) ? 6 : 0) << i;
  EXPECT_EQ(engine.SavedWeights, engine.IntervalWeights);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 12, 7}}));
}

TEST_F(IntervalSelection, LosingTheFocusClosesWithoutApplying) {
  const auto before = engine.IntervalWeights;
  Open();
  ClickInterval(12, Qt::LeftButton);
  window.Take();
  // Sent straight to the dialog, so the test does not depend on a window manager moving the focus.
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(dialog, &deactivate);
  Flush();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(engine.IntervalWeights, before);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 12, 0}}));
}

TEST_F(IntervalSelection, WhatsThisOnTheGridOpensItsHelpPage) {
  const QString folder = HelpFolder(CurrentHelpFileName());
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (const char* name : {"/65.html", "/popup/2111.txt", "/popup/2103.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("help");
  }
  THelpRecorder help;
  TForm_Inter_Select* d = Open();
  const auto before = engine.IntervalWeights;
  // The flag serves one click: the grid click uses it up, asks for help and leaves interval 4
  // open.
  d->WhatsThis = true;
  ClickInterval(4, Qt::LeftButton);
  EXPECT_TRUE(IsOpen(4));  // the click only asked for help
  EXPECT_FALSE(d->WhatsThis);
  QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), d->Panel1->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(d->Panel1, &whatsThis);
  testing::Key(d, Qt::Key_F1);
  // The order matters: the grid's page, then the popup from the WhatsThis event on the panel, then
  // the popup from F1.
  ASSERT_EQ(help.Requests().size(), 3);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/65.html"));
  EXPECT_EQ(help.Requests()[1].kind, THelpRequest::Popup);
  EXPECT_EQ(help.Requests()[2].kind, THelpRequest::Popup);
  EXPECT_TRUE(d->HelpShown);
  EXPECT_EQ(engine.IntervalWeights, before);
}

TEST_F(IntervalSelection, TheDialogTakesTheScreenWidthUpTo1152Pixels) {
  for (auto [screen, width] : {std::pair{800, 800}, std::pair{1024, 1024}, std::pair{1600, 1152}}) {
    // Must exist before Open(), as the dialog takes its width from the screen: 1600 pixels are cut
    // to 1152, while 800 and 1024 are used in full.
    TScreenOverride s(QSize(screen, 768));
    TForm_Inter_Select* d = Open();
    EXPECT_EQ(d->width(), width);
    EXPECT_LE(d->Table->mapTo(d, QPoint(d->Table->width(), 0)).x(), d->width());
    EXPECT_LE(d->BitBtn2->geometry().bottom(), d->height());
    delete d;
  }
}

TEST_F(IntervalSelection, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  TScreenOverride screen(QSize(1280, 1024));
  engine.RangeLow = 48;
  engine.RangeHigh = 72;
  SetScale(1);
  TForm_Inter_Select* d = Open();
  ClickInterval(6, Qt::LeftButton);
  ClickInterval(13, Qt::LeftButton);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    AnnounceLanguageChange(d);
    EXPECT_EQ(d->windowTitle(), GetMessageText(247));
    EXPECT_EQ(d->Panel1->text(), GetMessageText(232).trimmed());
    EXPECT_EQ(d->Label2->text(), GetMessageText(246).trimmed());
    EXPECT_EQ(d->BitBtn2->text(), GetMessageText(350));
    // These labels wrap, so their fit is checked by the height they need at their width; the panel
    // below is checked by width.
    for (QLabel* l : {d->Label1, d->Label2})
      EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->text().toStdString();
    EXPECT_LE(d->Panel1->sizeHint().width(), d->Panel1->width());
    EXPECT_LE(d->Table->geometry().bottom(), d->Panel1->y());
    d->grab().save(testing::ScreenshotPath(QString("interval_selection_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
