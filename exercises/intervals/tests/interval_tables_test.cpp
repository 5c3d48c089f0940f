/*
 * Checks the interval and direction tables without the real exercise window. A fake window stands
 * in for it: the tables read its state (device, pause, modes) and report back marks, menu states,
 * popup contents and help contexts, which the tests then inspect. The grid tests work on sizes,
 * hit-testing and open flags alone; the table tests send mouse moves and clicks and follow them
 * through the engine to the cell pictures. A table reports to its window while being destroyed
 * too, so the window has to outlive it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/midi_file_player.h"
#include "exercises/engine/tests/engine_test_support.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

// The interval window as the tables see it: records what they tell it.
class FakeWindow : public TIntervalWindowLink {
public:
  uint16_t MidiDevice() const override { return device; }
  WindowHandle Handle() const override { return handle; }
  bool Paused() const override { return paused; }
  bool CycleMode() const override { return cycle; }
  bool AutoMatique() const override { return automatique; }
  void SetDeviceName(const QString& name) override { deviceName = name; }
  void SetActiveTable(TTableau3D* table) override { active = table; }
  void SetHelpContext(int context) override { help = context; }
  void EnableItem(TWindowItem item, bool on) override { enabled[static_cast<int>(item)] = on; }
  void CheckItem(TWindowItem item, bool on) override { checked[static_cast<int>(item)] = on; }
  void SetPopup(const TTablePopup& p) override { popup = p; }
  void ClearAnswerBox() override { ++answerBoxCleared; }
  void ClearTriedIntervals() override { ++triedCleared; }
  void SetDirectionTableGone(bool gone) override { directionGone = gone; }
  // Records the call first and then lets the base class carry it out, so marks also counts the
  // requests that the table goes on to refuse.
  void MarkAnswer(TTableau3D& table, int col, int row) override {
    marks.push_back({col, row});
    TIntervalWindowLink::MarkAnswer(table, col, row);
  }
  // Counts the request and passes it on; clears says how often the table asked, while Grid.Marked
  // says whether the mark is gone.
  void ClearAnswerMark(TTableau3D& table) override {
    ++clears;
    TIntervalWindowLink::ClearAnswerMark(table);
  }

  uint16_t device = 0;
  WindowHandle handle = 0;
  // The defaults are a running exercise with automatic next questions; a test changes just the
  // flag it is about.
  bool paused = false, cycle = false, automatique = true;
  QString deviceName;
  TTableau3D* active = nullptr;
  int help = 0;
  // Keyed by the TWindowItem value. Reading an item that was never set inserts false, so a false
  // entry proves a switch-off when the item was seen true before.
  std::map<int, bool> enabled, checked;
  TTablePopup popup;
  int answerBoxCleared = 0, triedCleared = 0, clears = 0;
  bool directionGone = false;
  std::vector<std::pair<int, int>> marks;
};

// Columns and rows count from 1. Row 1 and column 1 hold the headers, so the intervals start at
// cell (2, 2).
QPoint Centre(const TTableGrid& g, int col, int row) { return g.CellRect(col, row).center(); }

// mkpath also succeeds when the folder exists already, so the tests may save in any order.
void SaveShot(const QImage& image, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  image.save(::vocaris::testing::ScreenshotFolder() + "/" + name);
}

// A panel of the interval window's size with the table laid out on it.
struct PanelWith {
  // The reference size goes into the grid before Relayout, which derives the cell sizes from it.
  // The panel is the table's Qt parent and deletes it; declare the window before this struct so
  // that it is still there when the table signs off.
  explicit PanelWith(FakeWindow& window, QSize size = {1000, 640}) {
    panel.resize(size);
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(40, 60, 140));
    panel.setPalette(pal);
    table = new TSpanivoTableau(&panel, &window);
    table->Grid.RefWidth = size.width();
    table->Grid.RefHeight = size.height();
    table->Relayout();
    table->show();
  }
  QWidget panel;
  TSpanivoTableau* table;
};

TEST(TableGrid, OwnersGiveTheCellSizesAndBadColumnCountsFallBackToEight) {
  // In the first row 1000 / 8 = 125, less 8 / 3 = 2 in whole numbers, gives 123. For 15 columns
  // the factor applies to the cell's own width: 61 * 0.6 = 36.6 becomes a height of 37, and 65 *
  // 0.85 = 55.25 becomes 55. Column counts of 0 and 16 both turn into 8.
  const struct {
    int cols;
    TOwnerGeometry owner;
    int wantCols, cellWidth, cellHeight, left, top;
  } cases[] = {
      {0, {1000, 700, 1000, false}, 8, 123, 50, 20, 233},   // 1000 / 8 - 8 / 3
      {16, {1000, 700, 1000, true}, 8, 123, 50, 0, 0},
      {5, {1000, 700, 1000, false}, 5, 100, 50, 20, 233},   // fewer than 7 columns: a tenth
      {15, {1000, 700, 1000, false}, 15, 61, 37, 20, 233},  // narrow for 15: 0.6 of the width
      {15, {1000, 700, 1000, true}, 15, 65, 55, 0, 0},      // on a panel: 0.85
      {15, {1300, 700, 1300, false}, 15, 81, 50, 20, 233},  // wide enough for 80 a column
  };
  for (const auto& c : cases) {
    TTableGrid g;
    g.Cols = c.cols;
    g.Setup(c.owner);
    EXPECT_EQ(g.Cols, c.wantCols) << c.cols;
    EXPECT_EQ(g.CellWidth, c.cellWidth) << c.cols;
    EXPECT_EQ(g.CellHeight, c.cellHeight) << c.cols;
    EXPECT_EQ(g.Left, c.left) << c.cols;
    EXPECT_EQ(g.Top, c.top) << c.cols;
    EXPECT_EQ(g.Rows, 6);
    // The total is the cells, one pixel of line on both sides of every column, and half a cell
    // more: 123 * 8 + 9 + 61 = 1054 for the first case. The height follows the same rule with its
    // six rows and seven lines.
    EXPECT_EQ(g.TotalWidth, g.CellWidth * g.Cols + g.Cols + 1 + g.CellWidth / 2);
    EXPECT_EQ(g.TotalHeight, g.CellHeight * 6 + 7 + g.CellHeight / 2);
  }
  TTableGrid g;
  g.RefWidth = 900;
  g.RefHeight = 600;
  // The reference size wins over the much smaller owner: 900 / 10 - 1 = 89, and the top lies at a
  // third of 600.
  g.Relayout({200, 100, 200, true}, QSize(1280, 1024));
  EXPECT_EQ(g.CellWidth, 89);
  EXPECT_EQ(g.CellHeight, 39);
  EXPECT_EQ(g.Top, 200);
  // 30 % of 1280 is 384, so 300 is too small to count and the width comes from the owner: 500 / 10
  // - 1 = 49.
  g.RefWidth = 300;  // below 30 % of the screen: the owner's size counts
  g.Relayout({500, 100, 500, true}, QSize(1280, 1024));
  EXPECT_EQ(g.CellWidth, 49);
}

TEST(TableGrid, TheWidestIntervalFollowsTheColumnCount) {
  // Indexed by column count and given in semitones: 8 columns reach the octave (12), 15 reach two
  // octaves (24). Counts with no interval column, or beyond 15, give 0.
  const int want[17] = {0, 0, 2, 4, 6, 7, 9, 11, 12, 14, 16, 18, 19, 21, 23, 24, 0};
  for (int cols = 0; cols <= 16; ++cols) EXPECT_EQ(TTableGrid::MaxIntervalForCols(cols), want[cols]) << cols;
}

TEST(TableGrid, HitTestingFindsEveryCellAndItsIntervalAndNothingOutsideTheGrid) {
  TTableGrid g;
  g.Cols = 15;
  g.Setup({1000, 700, 1000, true});
  g.SetIntervalLayout();
  g.LayoutCells();
  // Indexed [column][row] with index 0 unused; 0 marks a cell without an interval. The tritones
  // stand twice: 6 at (4, 6) and (5, 2), 18 at (11, 6) and (12, 2).
  const int layout[16][7] = {{}, {}, {0, 0, 0, 1, 0, 2, 0},   {0, 0, 0, 3, 0, 4, 0},   {0, 0, 0, 0, 5, 0, 6},
                             {0, 0, 6, 0, 7, 0, 0},           {0, 0, 0, 8, 0, 9, 0},   {0, 0, 0, 10, 0, 11, 0},
                             {0, 0, 0, 0, 12, 0, 0},          {0, 0, 0, 13, 0, 14, 0}, {0, 0, 0, 15, 0, 16, 0},
                             {0, 0, 0, 0, 17, 0, 18},         {0, 0, 18, 0, 19, 0, 0}, {0, 0, 0, 20, 0, 21, 0},
                             {0, 0, 0, 22, 0, 23, 0},         {0, 0, 0, 0, 24, 0, 0}};
  for (int c = 1; c <= 15; ++c)
    for (int r = 1; r <= 6; ++r) {
      const QPoint at = Centre(g, c, r);
      EXPECT_EQ(g.ColumnAt(at.x()), c) << c << "," << r;
      EXPECT_EQ(g.RowAt(at.y()), r) << c << "," << r;
      // The corners of each data cell answer for it too.
      if (c >= 2 && r >= 2) {
        EXPECT_EQ(g.IntervalAt(at.x(), at.y()), layout[c][r]) << c << "," << r;
        const QRect cell = g.CellRect(c, r);
        EXPECT_EQ(g.ColumnAt(cell.left() + 1), c);
        EXPECT_EQ(g.RowAt(cell.bottom() - 1), r);
      }
    }
  // The extra half cell lies to the right of the columns and above the rows. Points there belong
  // to no column or row and must answer 0.
  EXPECT_EQ(g.ColumnAt(g.TotalWidth - g.HalfCellWidth + 1), 0);
  EXPECT_EQ(g.RowAt(g.HalfCellHeight - 1), 0);
  EXPECT_EQ(g.IntervalAt(g.TotalWidth - 2, Centre(g, 2, 3).y()), 0);
  EXPECT_EQ(g.CellsOf(6), (std::vector<std::pair<int, int>>{{4, 6}, {5, 2}}));
  // Intervals are counted here, not cells: 26 cells hold an interval, but 6 and 18 have two each,
  // which leaves 24.
  EXPECT_EQ(g.CountOpenCells(), 24);
}

TEST(TableGrid, TogglingKeepsAMinimumOpenAndMovesBothTritoneCells) {
  TTableGrid g;
  g.Cols = 15;
  g.Setup({1000, 700, 1000, true});
  g.SetIntervalLayout();
  g.LayoutCells();
  // The result lists the cells that changed, two for the tritone. An empty list means that the
  // toggle was refused.
  EXPECT_EQ(g.ToggleInterval(6, 3).size(), 2u);
  EXPECT_FALSE(g.Cell(4, 6).Open);
  EXPECT_FALSE(g.Cell(5, 2).Open);
  EXPECT_EQ(g.Cell(5, 2).Picture, TCellPicture::Closed);
  EXPECT_EQ(g.Cell(5, 2).Hint, GetMessageText(68));
  EXPECT_EQ(g.CountOpenCells(), 23);
  // Interval 6 is closed at this point, so its toggle opens it. Skipping 3 and 9 therefore leaves
  // three open: 3, 6 and 9.
  for (int i = 1; i <= 24; ++i)
    if (i != 3 && i != 9) g.ToggleInterval(i, 3);  // 6 opens again, the others close
  EXPECT_EQ(g.CountOpenCells(), 3);
  // The second argument is the number of open intervals needed for closing one more, not the
  // number that remains. With three open a limit of 3 still lets 6 close; with two open it refuses
  // 3, while a limit of 2 lets it go and leaves one.
  g.ToggleInterval(6, 3);
  EXPECT_EQ(g.CountOpenCells(), 2);
  EXPECT_TRUE(g.ToggleInterval(3, 3).empty());  // two left: it stays open
  EXPECT_TRUE(g.OpenFlags[3]);
  EXPECT_EQ(g.ToggleInterval(3, 2).size(), 1u);  // the answer table allows down to one
  // A new layout keeps closed intervals closed.
  g.LayoutCells();
  EXPECT_FALSE(g.Cell(3, 3).Open);
  EXPECT_EQ(g.Cell(3, 3).Picture, TCellPicture::Closed);
  EXPECT_TRUE(g.Cell(6, 5).Open);
}

TEST(DemoTable, RestingInAnOpenCellShowsItsSizeAndGreenHeadersUntilThePointerMovesOn) {
  LanguageGuard english(1);
  QWidget owner;
  owner.resize(1000, 700);
  TSpanivoDemo demo(&owner, false);
  // A reference, so the checks below read the grid as it stands after each hover.
  const TTableGrid& g = demo.Grid;
  ASSERT_EQ(g.Cols, 15);
  const QPoint third = Centre(g, 3, 5), fifth = Centre(g, 5, 4);
  // The hover picture needs two moves within the same cell; the first one just notes where the
  // pointer is.
  demo.HandleHover(third.x(), third.y());
  EXPECT_EQ(g.Cell(3, 5).Picture, TCellPicture::Open);  // one move is not a rest
  demo.HandleHover(third.x() + 1, third.y());
  EXPECT_EQ(g.Cell(3, 5).Picture, TCellPicture::Hover);
  EXPECT_TRUE(g.Cell(3, 5).Highlighted);
  EXPECT_EQ(g.Cell(1, 1).Text2, "4");
  // Looks for one exactly matching pixel, which is enough to tell whether a header was drawn in
  // the hover colour.
  auto hasColour = [](const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(demo.CellImage(3, 1), table_colours::kHover));
  EXPECT_TRUE(hasColour(demo.CellImage(1, 5), table_colours::kHover));
  SaveShot(demo.Buffer(), "interval_demo_table_hover.png");

  // A single move into another cell already puts the old cell and its headers back; the second
  // move lights the new one.
  demo.HandleHover(fifth.x(), fifth.y());
  demo.HandleHover(fifth.x(), fifth.y() + 1);
  EXPECT_EQ(g.Cell(3, 5).Picture, TCellPicture::Open);
  EXPECT_FALSE(g.Cell(3, 5).Highlighted);
  EXPECT_FALSE(hasColour(demo.CellImage(3, 1), table_colours::kHover));
  EXPECT_EQ(g.Cell(5, 4).Picture, TCellPicture::Hover);
  EXPECT_EQ(g.Cell(1, 1).Text2, "7");
  // The buffer shows the hover picture where the cell is.
  const QRect cell = g.CellRect(5, 4);
  // The picture is drawn from the cell's top left corner, so the buffer's pixel is compared with
  // the bitmap's pixel at the same offset.
  EXPECT_EQ(demo.Buffer().pixelColor(cell.center()), demo.HoverBitmap.pixelColor(cell.center() - cell.topLeft()));

  demo.ToggleInterval(6);
  EXPECT_FALSE(g.OpenFlags[6]);
  EXPECT_EQ(demo.Buffer().pixelColor(g.CellRect(4, 6).center()),
            demo.ClosedBitmap.pixelColor(g.CellRect(4, 6).center() - g.CellRect(4, 6).topLeft()));
}

TEST(DemoTable, StatePicturesShadeFromDarkToLight) {
  QWidget owner;
  owner.resize(1000, 700);
  TSpanivoDemo demo(&owner, false, 0, 0, 8, 6);
  const QImage& open = demo.OpenBitmap;
  ASSERT_EQ(open.size(), QSize(demo.Grid.CellWidth, demo.Grid.CellHeight + 1));
  const QColor bottomLeft = open.pixelColor(0, open.height() - 1), topRight = open.pixelColor(open.width() - 1, 0);
  EXPECT_EQ(bottomLeft.red() + bottomLeft.green(), 0);
  EXPECT_LT(bottomLeft.blue(), 20);
  EXPECT_GT(topRight.red(), 240);
  EXPECT_EQ(topRight.blue(), 255);
  EXPECT_GT(demo.RightBitmap.pixelColor(open.width() / 2, open.height() / 2).green(), 200);
  EXPECT_GT(demo.WrongBitmap.pixelColor(open.width() / 2, open.height() / 2).red(), 200);
  // 300 is more than one channel can take: green stays full at 255 and the rest, 300 - 256 = 44,
  // goes to red and blue, which lightens the colour.
  EXPECT_EQ(RampColour(300, 1), QColor(44, 255, 44));
}

TEST(AnswerTable, TheWindowGetsItsTableMenusAndHelpAndTheDeviceIsOpened) {
  FakeWindow window;
  {
    // The inner scope destroys the table while the window still exists, so that what it reports on
    // leaving can be checked after the brace.
    PanelWith p(window);
    EXPECT_EQ(window.active, p.table);
    EXPECT_TRUE(p.table->OutputOpen);
    EXPECT_FALSE(window.deviceName.isEmpty());
    EXPECT_TRUE(window.checked[int(TWindowItem::AutoMaticM)]);
    EXPECT_TRUE(window.enabled[int(TWindowItem::Harmonic1)]);
    EXPECT_TRUE(window.enabled[int(TWindowItem::Next2)]);
    EXPECT_EQ(window.help, 218);
    EXPECT_EQ(p.table->Engine->GetLowNote(), 40);
    EXPECT_EQ(p.table->Grid.MaxInterval(), 12);
    EXPECT_EQ(p.table->Grid.CountOpenCells(), 12);
    // Relayout for the panel: a tenth and a fifteenth of its size.
    EXPECT_EQ(p.table->Grid.CellWidth, 99);
    EXPECT_EQ(p.table->Grid.CellHeight, 42);
    EXPECT_EQ(p.table->geometry(), QRect(20, 213, p.table->Grid.TotalWidth, p.table->Grid.TotalHeight));

    // One move is enough to change the help context, unlike the hover picture. Both tritone cells
    // share 222, and the empty cell (2, 2) goes back to the table's own 218.
    const struct {
      int col, row, context;
    } hovers[] = {{3, 3, 29}, {2, 5, 28}, {4, 6, 222}, {5, 2, 222}, {8, 4, 214}, {7, 5, 213}, {2, 2, 218}};
    for (const auto& h : hovers) {
      const QPoint at = Centre(p.table->Grid, h.col, h.row);
      p.table->MouseMove(at.x(), at.y());
      EXPECT_EQ(window.help, h.context) << h.col << "," << h.row;
    }
  }
  EXPECT_EQ(window.active, nullptr);
  EXPECT_EQ(window.help, 213);
  EXPECT_FALSE(window.enabled[int(TWindowItem::Harmonic1)]);
  EXPECT_FALSE(window.popup.Visible[1]);

  FakeWindow unusable;
  // No output opens for this device number; the table is still built, with OutputOpen false.
  unusable.device = 30;
  PanelWith q(unusable);
  EXPECT_FALSE(q.table->OutputOpen);
}

TEST(AnswerTable, ClicksAnswerAfterAQuestionClearAMarkAndDoNothingWhilePaused) {
  FakeWindow window;
  PanelWith p(window);
  TSpanivoTableau& t = *p.table;
  const QPoint minorThird = Centre(t.Grid, 3, 3);

  // Without a question the press marks nothing, yet it fills in the popup: five items of 28 and
  // four separators of 12 make a height of 188.
  t.MouseDown(Qt::LeftButton, minorThird.x(), minorThird.y());  // no question yet
  EXPECT_TRUE(window.marks.empty());
  EXPECT_TRUE(window.popup.AutoPopup);
  EXPECT_EQ(window.popup.Captions[5], GetMessageText(67));
  EXPECT_EQ(window.popup.Height, 5 * 28 + 4 * 12);
  EXPECT_GT(window.popup.ItemWidth, 20);

  // The first draw picks the interval by adding up the weights. At 10 apiece, 0 to 9 is interval
  // 1, 10 to 19 is interval 2, and 20 falls on interval 3.
  testing::ScriptedDraws draws{20, 0, 30};  // a minor third
  t.Engine->SetRandomSource(draws.Source());
  t.Engine->NewQuestion();
  // The engine gets the answer before the click, so that the mark has a verdict to show: Right for
  // the interval asked.
  t.Engine->CheckAnswer(3);
  t.MouseDown(Qt::RightButton, minorThird.x(), minorThird.y());
  EXPECT_TRUE(window.marks.empty());  // the right button only opens the popup
  t.MouseDown(Qt::LeftButton, minorThird.x(), minorThird.y());
  EXPECT_EQ(window.marks, (std::vector<std::pair<int, int>>{{3, 3}}));
  EXPECT_TRUE(t.Grid.Marked);
  EXPECT_EQ(t.Grid.Cell(3, 3).Picture, TCellPicture::Right);
  SaveShot(t.grab().toImage(), "interval_answer_table_right.png");

  // The fake window records this request although the table refuses it, which is why marks holds
  // two entries from here on.
  t.MarkAnswer(2, 3);  // a second mark before clearing is ignored
  EXPECT_EQ(t.Grid.Cell(2, 3).Picture, TCellPicture::Open);
  t.MouseDown(Qt::LeftButton, minorThird.x(), minorThird.y());
  EXPECT_EQ(window.clears, 1);
  EXPECT_EQ(window.answerBoxCleared, 1);
  EXPECT_FALSE(t.Grid.Marked);
  EXPECT_EQ(t.Grid.Cell(3, 3).Picture, TCellPicture::Open);
  EXPECT_EQ(window.marks.size(), 2u);  // the click cleared, it did not answer

  // A right answer shown, no automatic next question: wait for the command.
  t.RightShown = true;
  window.automatique = false;
  t.MouseDown(Qt::LeftButton, minorThird.x(), minorThird.y());
  EXPECT_EQ(window.marks.size(), 2u);
  window.automatique = true;

  window.paused = true;
  // Emptied so that a height of 0 afterwards shows that a paused table does not even prepare the
  // popup.
  window.popup = {};
  t.MouseDown(Qt::LeftButton, minorThird.x(), minorThird.y());
  EXPECT_EQ(window.marks.size(), 2u);
  EXPECT_EQ(window.popup.Height, 0);

  // Closed cells take no mark.
  window.paused = false;
  t.RightShown = false;
  t.ToggleInterval(8);
  // Calls the drawing step directly, without the window. Cell (6, 3) holds interval 8, which was
  // closed just before.
  t.DrawAnswerMark(6, 3);
  EXPECT_FALSE(t.Grid.Marked);
}

TEST(AnswerTable, ClosingAndOpeningIntervalsKeepsTheirWeightsAndAtLeastOneOpen) {
  FakeWindow window;
  PanelWith p(window);
  TSpanivoTableau& t = *p.table;
  TSpanivo& e = *t.Engine;
  e.IntervalWeights[4] = 40;  // raised by the adaptation
  // Closing moves the weight to ClosedWeights and puts 0 in the engine, so the interval is not
  // drawn; opening brings back the adapted 40 rather than a fresh 10.
  t.ToggleInterval(4);
  EXPECT_EQ(e.IntervalWeights[4], 0);
  EXPECT_EQ(t.Grid.Cell(3, 5).Hint, GetMessageText(68));
  t.ToggleInterval(4);
  EXPECT_EQ(e.IntervalWeights[4], 40);

  t.ToggleInterval(6);
  EXPECT_EQ(t.ClosedWeights[6], 10);
  EXPECT_FALSE(t.Grid.Cell(4, 6).Open);
  EXPECT_FALSE(t.Grid.Cell(5, 2).Open);
  // Interval 6 is left out because it is already closed and a toggle would open it. Intervals 9
  // and 11 stay open.
  for (int i = 1; i <= 12; ++i)
    if (i != 6 && i != 9 && i != 11) t.ToggleInterval(i);
  EXPECT_EQ(t.Grid.CountOpenCells(), 2);

  // Each question takes three draws. With 9 and 11 open at weight 10, the first 0 falls on 9; once
  // 9 is closed, 5 can fall only on 11.
  testing::ScriptedDraws draws{0, 0, 30, 5, 0, 30};  // the major sixth, then after closing it
  e.SetRandomSource(draws.Source());
  e.NewQuestion();
  ASSERT_EQ(e.CurrentInterval, 9);
  e.QuestionPut = true;  // heard
  // The replacement takes the dropped question's place in the count, so QuestionCount stays at 1.
  // The tried intervals are cleared because they belonged to the old question.
  t.ToggleInterval(9);  // the interval being asked: a new question in its place
  EXPECT_EQ(window.triedCleared, 1);
  EXPECT_EQ(e.QuestionCount, 1);
  EXPECT_EQ(e.CurrentInterval, 11);
  t.ToggleInterval(11);  // the last one stays open
  EXPECT_TRUE(t.Grid.OpenFlags[11]);
  EXPECT_EQ(e.IntervalWeights[11], 10);
  EXPECT_EQ(e.QuestionCount, 1);

  // A new layout after a resize keeps them closed.
  t.Relayout();
  EXPECT_FALSE(t.Grid.Cell(4, 6).Open);
  EXPECT_EQ(t.Grid.Cell(4, 6).Picture, TCellPicture::Closed);
  EXPECT_TRUE(t.Grid.Cell(7, 5).Open);
}

// Puts the octave's example file where the table looks for it and gives the fake window a real
// receiver handle, so that the player's end message can arrive. QFile::copy does not overwrite, so
// each test must start with a program folder that lacks the file.
class Examples : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(::vocaris::testing::BuildBinFolder() + "/F8jus.mid", testing::TestProgramFolder() + "/F8jus.mid"));
    window_.handle = receiver_.handle;
  }
  TVirtualClock clock_;
  testing::RecordingWindow receiver_;
  FakeWindow window_;
};

TEST_F(Examples, TheOctaveCellPlaysItsExampleOnTheDeviceTheExerciseLetGo) {
  PanelWith p(window_);
  TSpanivoTableau& t = *p.table;
  const QPoint octave = Centre(t.Grid, 8, 4);
  // The move sets ExampleInterval, from which PlayExample chooses its file.
  t.MouseMove(octave.x(), octave.y());
  ASSERT_EQ(t.ExampleInterval, 12);
  testing::Recorder(0)->Clear();
  // The exercise's own output has to close before the example plays on the device; ReopenOutput
  // takes it back afterwards.
  t.PlayExample();
  EXPECT_FALSE(t.OutputOpen);
  EXPECT_FALSE(t.Engine->MidiOut->IsOpen);
  EXPECT_TRUE(t.ExamplePlaying);
  EXPECT_TRUE(t.ExampleFile.endsWith("/F8jus.mid"));
  testing::RunUntil(clock_, [&] { return receiver_.Has(MM_MCINOTIFY); });
  std::vector<int> notes;
  // Keeps the note-ons of the first channel: status 0x90 in the low byte, then the note, then the
  // velocity. A note-on with velocity 0 is a release in MIDI and is left out.
  for (uint32_t m : testing::Recorder(0)->Messages())
    if ((m & 0xFF) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], 60);
  EXPECT_EQ(notes[1], 72);
  EXPECT_TRUE(t.ReopenOutput());

  // Another example stops the first before it starts.
  t.PlayExample();
  TLecteurMidi* first = t.ExamplePlayer.get();
  ASSERT_NE(first, nullptr);
  t.PlayExample();
  EXPECT_NE(t.ExamplePlayer.get(), nullptr);
  // Stopping also destroys the player, so the pointer is null afterwards.
  t.StopExample();
  EXPECT_FALSE(t.ExamplePlaying);
  EXPECT_EQ(t.ExamplePlayer, nullptr);
}

TEST_F(Examples, AMissingExampleFileIsNamedToTheUser) {
  LanguageGuard english(1);
  PanelWith p(window_);
  TSpanivoTableau& t = *p.table;
  // Cell (4, 4) holds interval 5, whose file F4jus.mid the fixture does not copy.
  const QPoint fourth = Centre(t.Grid, 4, 4);
  t.MouseMove(fourth.x(), fourth.y());
  testing::Dialogs().Clear();
  t.PlayExample();
  EXPECT_FALSE(t.ExamplePlaying);
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text, GetMessageText(167) + "F4jus.mid" + GetMessageText(168));
  // No interval under the pointer: nothing, and nothing said.
  t.MouseMove(2, 2);
  t.PlayExample();
  EXPECT_EQ(testing::Dialogs().Shown().size(), 1);
}

TEST(DirectionTable, ArrowsAnswerTheDirectionOnlyOnceAQuestionWasAsked) {
  LanguageGuard english(1);
  FakeWindow window;
  QWidget form;
  form.resize(1000, 700);
  {
    // Owned by the form but deleted by hand at the end of the block, so that its sign-off can be
    // checked while form and window still exist.
    auto* t = new TSensTableau(&form, &window);
    EXPECT_EQ(window.active, t);
    EXPECT_FALSE(window.directionGone);
    EXPECT_TRUE(window.popup.Visible[1]);
    EXPECT_FALSE(window.popup.Visible[5]);
    EXPECT_EQ(window.popup.Height, 28);
    EXPECT_EQ(t->Grid.Cols, 3);
    EXPECT_EQ(t->Grid.Rows, 2);
    EXPECT_EQ(t->Grid.Left, 250);
    EXPECT_EQ(t->Grid.Top, 233);
    // In this table the cell's interval stands for a direction: 1 in column 2 is down, 2 in column
    // 3 is up.
    EXPECT_EQ(t->Grid.Cell(2, 2).Interval, 1);
    EXPECT_EQ(t->Grid.Cell(3, 2).Interval, 2);

    const QPoint up = Centre(t->Grid, 3, 2), down = Centre(t->Grid, 2, 2);
    // All set to true first, so that the false values afterwards show that the press itself hid
    // the popup items.
    window.popup.Visible.fill(true);
    t->MouseDown(Qt::LeftButton, up.x(), up.y());
    EXPECT_TRUE(window.marks.empty());
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(window.popup.Visible[i]) << i;

    t->HandleHover(up.x(), up.y());
    t->HandleHover(up.x(), up.y() + 1);
    EXPECT_EQ(t->Grid.Cell(1, 2).Text1, GetMessageText(64));
    t->Engine->SetRandomSource([](int) { return 0; });  // downward
    t->Engine->NewQuestion();
    // The argument is the column of the arrow. Column 3 means up while the question goes down, so
    // the mark comes out Wrong.
    t->Engine->CheckDirection(3);
    t->MouseDown(Qt::LeftButton, up.x(), up.y());
    EXPECT_EQ(window.marks, (std::vector<std::pair<int, int>>{{3, 2}}));
    EXPECT_EQ(t->Grid.Cell(3, 2).Picture, TCellPicture::Wrong);
    QImage shot(form.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(40, 60, 140));
    {
      // The form is never shown, so the table's buffer is painted onto a plain ground at its
      // place. The scope ends the painter before the image is saved.
      QPainter painter(&shot);
      painter.drawImage(t->geometry().topLeft(), t->Buffer());
    }
    SaveShot(shot, "interval_direction_table.png");
    t->MouseDown(Qt::LeftButton, down.x(), down.y());  // clears rather than answers
    EXPECT_EQ(window.marks.size(), 1u);
    EXPECT_FALSE(t->Grid.Marked);
    // One move into the other cell already empties the header text; showing a new one takes a
    // second move.
    t->HandleHover(down.x(), down.y());
    EXPECT_EQ(t->Grid.Cell(1, 2).Text1.trimmed(), "");

    window.paused = true;
    t->MouseDown(Qt::LeftButton, down.x(), down.y());
    EXPECT_EQ(window.marks.size(), 1u);
    window.paused = false;
    t->MouseDown(Qt::LeftButton, down.x(), down.y());
    EXPECT_EQ(window.marks.size(), 2u);
    delete t;
  }
  EXPECT_TRUE(window.directionGone);
  EXPECT_EQ(window.active, nullptr);
  EXPECT_FALSE(window.enabled[int(TWindowItem::RePlay1)]);
}

TEST(AnswerTable, ScreenshotOfTheIntervalTableWithAHoveredCellInBothLanguages) {
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    FakeWindow window;
    PanelWith p(window, {1000, 640});
    TSpanivoTableau& t = *p.table;
    const QPoint fifth = Centre(t.Grid, 5, 4);
    // Two moves light the fifth, and closing interval 1 puts a closed cell in the same picture.
    t.MouseMove(fifth.x(), fifth.y());
    t.MouseMove(fifth.x() + 1, fifth.y());
    t.ToggleInterval(1);
    SaveShot(p.panel.grab().toImage(), language == 1 ? "interval_answer_table_en.png" : "interval_answer_table_fr.png");
    EXPECT_EQ(t.Grid.Cell(1, 1).Text2, "7");
  }
}

}  // namespace
}  // namespace vocaris
