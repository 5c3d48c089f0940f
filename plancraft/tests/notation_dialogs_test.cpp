// The editor's interval-selection, scale and voice-overlap dialogs, driven
// through mouse and key events on their widgets; and their screenshots.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "plancraft/clef_dialog.h"
#include "plancraft/dir_panel.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/voice_overlap_dialog.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "shell/testing/virtual_desktop.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// A window that keeps the numbered messages it receives.
class NotationDialogsReceiver : public QWidget, public TMessageReceiver {
public:
  NotationDialogsReceiver() { RegisterWindow(this); }
  ~NotationDialogsReceiver() override { UnregisterWindow(HandleOf(this)); }
  // Messages are logged in arrival order and answered with 0. For a child-closed message with w
  // equal to 10, l carries the address of a scale record. It is copied here, during the call, so
  // that tests can read `scale` later without following the number kept in `received`.
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    received.push_back({msg, w, l});
    if (msg == MsgChildClosed && w == 10) scale = *reinterpret_cast<const TScaleRecord*>(l);
    return 0;
  }
  struct Message {
    uint32_t msg;
    WParam w;
    LParam l;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> received;
  TScaleRecord scale;
};

// Renders the widget into a pixmap, so the picture holds that widget alone and not the desktop
// around it. A failed save fails the test.
void NotationDialogsShot(QWidget& w, const char* name) {
  QDir().mkpath(vt::ScreenshotFolder());
  EXPECT_TRUE(w.grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
}

// Runs `act` on the modal dialog once it is shown.
template <class Dialog>
void NotationDialogsWhenShown(std::function<void(Dialog&)> act) {
  // The handler has to be installed before the call that opens the modal dialog, because that call
  // returns only after the dialog is done. `act` is copied into the handler, but what the tests'
  // lambdas capture by reference must still be alive when the dialog opens.
  vt::Dialogs().SetDialogHandler([act](QDialog& d) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* dialog = dynamic_cast<Dialog*>(&d);
    EXPECT_NE(dialog, nullptr);
    if (dialog) act(*dialog);
    // The result is read after `act` has pressed its buttons, so the code that opened the dialog
    // learns of an accept or a cancel from the click itself.
    return d.result();
  });
}

// Clicks the table cell of an interval given in semitones. A null point means that the interval
// has no cell. The assertion then leaves this helper before clicking, but the calling test goes
// on.
void ClickInterval(TForm_Inter_Select& d, int semitones, Qt::MouseButton button = Qt::LeftButton) {
  const QPoint at = d.Table->CentreOfInterval(semitones);
  ASSERT_FALSE(at.isNull()) << semitones;
  QTest::mouseClick(d.Table, button, Qt::NoModifier, at);
}

// Builds a weight table in which slot i stands for the interval of i semitones. Slots not listed
// stay 0, which means closed; the listed ones get `weight`, by default the 10 that the dialog
// gives to an interval it opens.
TFlags25 NotationDialogsWeights(std::initializer_list<int> open, uint8_t weight = 10) {
  TFlags25 w{};
  for (int i : open) w[i] = weight;
  return w;
}

// An availability table that excludes nothing beforehand, so that any zero found in it later was
// put there by the selection code.
TFlags25 NotationDialogsOnes() {
  TFlags25 a;
  a.fill(1);
  return a;
}

// ---------------------------------------------------------------- interval selection

TEST(IntervalSelectDialog, ColumnsFollowTheRangeWidth) {
  // Pairs of range width in semitones and expected column count. The octave 60..72 has width 12
  // and gives 8 columns; two octaves have width 24 and give 15. Width 0 gives 15 as well, the same
  // as the widest range.
  const std::pair<int, int> cases[] = {{1, 2},  {2, 2},   {3, 3},   {6, 4},   {7, 5},   {9, 6},  {11, 7}, {12, 8},
                                       {13, 9}, {16, 10}, {18, 11}, {19, 12}, {21, 13}, {23, 14}, {24, 15}, {0, 15}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(IntervalSelectColumns(width), columns) << width;
}

TEST(IntervalSelectDialog, ClicksOpenAndCloseWithinTheScaleAndTheRangeThenApply) {
  NotationDialogsReceiver owner;
  // One octave (60..72), major: every interval up to the octave may open.
  TFlags25 weights = NotationDialogsWeights({1, 2, 3, 4, 5, 7, 12, 19});
  weights[7] = 3;  // a weight of its own, kept by "apply"
  // Passed by reference and narrowed in place. The slots beyond the range are already 0 when the
  // dialog is shown, which is why the handler can check them through this variable.
  TFlags25 availability = NotationDialogsOnes();
  int highest = -1;
  NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
    EXPECT_EQ(d.windowTitle(), "Sélection des intervalles utilisés");
    EXPECT_EQ(d.Table->Columns(), 8);
    EXPECT_EQ(d.Panel1->text(), "Majeur");
    for (int i = 13; i <= 24; ++i) EXPECT_EQ(availability[i], 0) << i;
    EXPECT_FALSE(d.Table->HasInterval(19));  // wider than the range: not shown
    // Left: one interval closes, then opens again with weight 10.
    ClickInterval(d, 5);
    EXPECT_FALSE(d.Table->OpenFlags[5]);
    // The caller's weights follow each click at once, before anything is applied, so a cancel has
    // to put the old values back.
    EXPECT_EQ(weights[5], 0);
    ClickInterval(d, 9);
    EXPECT_TRUE(d.Table->OpenFlags[9]);
    EXPECT_EQ(weights[9], 10);
    // Right on 4: every available interval from 4 to 12 toggles.
    ClickInterval(d, 4, Qt::RightButton);
    // Before this click 1, 2, 3, 4, 7, 9 and 12 were open. Inverting 4 to 12 closes 4, 7, 9 and 12
    // and opens 5, 6, 8, 10 and 11, while the intervals below 4 keep their state.
    for (int i : {4, 7, 9, 12}) EXPECT_FALSE(d.Table->OpenFlags[i]) << i;
    for (int i : {5, 6, 8, 10, 11}) EXPECT_TRUE(d.Table->OpenFlags[i]) << i;
    EXPECT_TRUE(d.Table->OpenFlags[1] && d.Table->OpenFlags[3]);
    // The next right click reopens every closed one.
    ClickInterval(d, 2, Qt::RightButton);
    // This second right click is not another inversion: 5, 6, 8, 10 and 11 were open and stay so,
    // while 4, 7, 9 and 12 come back.
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(d.Table->OpenFlags[i]) << i;
    ClickInterval(d, 11);  // closed again
    NotationDialogsShot(d, "plancraft_interval_selection");
    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
  });
  // The range packs the upper note into the high byte and the lower note into the low byte: 72 *
  // 256 + 60 = 18492, a width of 12 semitones. The next argument, 1, selects the scale shown as
  // "Majeur".
  EXPECT_TRUE(SelectIntervals(&owner, 72 * 256 + 60, 1, weights, availability, false, &highest));
  for (int i : {1, 2, 3, 4, 5, 6, 8, 9, 10, 12}) EXPECT_EQ(weights[i], 10) << i;
  // Interval 7 was closed and reopened on the way, yet it gets back its original weight of 3 and
  // not the default 10.
  EXPECT_EQ(weights[7], 3);
  EXPECT_EQ(weights[11], 0);
  EXPECT_EQ(weights[19], 10);  // out of the range: left as it was
  // The highest open interval is taken over the whole table, so 19 counts although the dialog
  // could not show it in this range.
  EXPECT_EQ(highest, 19);
  ASSERT_FALSE(owner.received.empty());
  EXPECT_EQ(owner.received.front().msg, MsgDialogOpened);
  EXPECT_NE(owner.received.front().l, 0);
}

TEST(IntervalSelectDialog, IntervalsOutsideTheScaleStayClosedAndCancelChangesNothing) {
  // Chinese pentatonic over two octaves: 1, 6, 11, 13, 18 and 23 are not in it.
  const TFlags25 before = NotationDialogsWeights({2, 3, 5, 7, 12, 17});
  TFlags25 weights = before;
  TFlags25 availability = NotationDialogsOnes();
  // The second pass starts from the weights the first one restored, so a cancel that left a change
  // behind would also upset the next pass. `availability` is not reset and enters the second pass
  // already narrowed.
  for (const bool byEscape : {false, true}) {
    NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
      EXPECT_EQ(d.Table->Columns(), 15);
      EXPECT_EQ(d.Panel1->text(), "Pentatonique chinois");
      EXPECT_EQ(availability[6], 0);
      ClickInterval(d, 6);  // not in the scale: stays closed
      EXPECT_FALSE(d.Table->OpenFlags[6]);
      ClickInterval(d, 4);  // in the scale: opens
      ClickInterval(d, 2);  // closes
      EXPECT_EQ(weights[4], 10);
      EXPECT_EQ(weights[2], 0);
      if (byEscape) QTest::keyClick(&d, Qt::Key_Escape);
      else QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    });
    EXPECT_FALSE(SelectIntervals(nullptr, 84 * 256 + 60, 9, weights, availability));
    // Intervals 4 and 2 were really changed while the dialog was open, so equality here proves a
    // restore and not merely that nothing was touched.
    EXPECT_EQ(weights, before) << byEscape;
  }
}

TEST(IntervalSelectDialog, OnAWideScreenTwoOctavesFitWithTheirRules) {
  // The override has to be in place before the dialog opens, because the layout under test depends
  // on the screen size.
  TScreenOverride screen(QSize(1600, 1000));
  TFlags25 weights = NotationDialogsWeights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                             21, 22, 23, 24});
  TFlags25 availability = NotationDialogsOnes();
  NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
    EXPECT_EQ(d.Table->Columns(), 15);
    EXPECT_LE(d.width(), 1152 + 40);
    // Nothing stands past the window's edge.
    EXPECT_LE(d.Table->x() + d.Table->TotalWidth() - d.Table->CellWidth() / 2, d.width());
    for (QWidget* w : {static_cast<QWidget*>(d.Label1), static_cast<QWidget*>(d.Label2),
                       static_cast<QWidget*>(d.BitBtn1)})
      EXPECT_LE(w->geometry().right(), d.width()) << w->metaObject()->className();
    EXPECT_LE(d.Label2->sizeHint().width(), d.Label2->width());
    // A right click acts from the clicked interval up to the top of the range. At 24 that is a
    // single interval, so 23 keeps its weight of 10.
    ClickInterval(d, 24, Qt::RightButton);  // the double octave closes
    EXPECT_FALSE(d.Table->OpenFlags[24]);
    NotationDialogsShot(d, "plancraft_interval_selection_two_octaves");
    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
  });
  EXPECT_TRUE(SelectIntervals(nullptr, 84 * 256 + 60, 5, weights, availability));
  EXPECT_EQ(weights[24], 0);
  EXPECT_EQ(weights[23], 10);
}

TEST(IntervalSelectDialog, TheHelpButtonMakesTheNextClickAskForHelp) {
  const QString folder = HelpFolder("Vocaris.chm");
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (const char* name : {"/index.html", "/65.html", "/2104.html", "/popup/2111.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("aide");
  }
  // Records the help requests so that the test can compare them in order. It is created before the
  // dialog opens, so that none is missed.
  THelpRecorder help;
  const TFlags25 before = NotationDialogsWeights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  TFlags25 weights = before;
  TFlags25 availability = NotationDialogsOnes();
  NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
    // Qt sends this event when the question-mark button of the title bar is pressed; sending it
    // directly avoids depending on a window frame.
    QEvent enter(QEvent::EnterWhatsThisMode);
    QCoreApplication::sendEvent(&d, &enter);
    EXPECT_TRUE(d.HelpMode);
    ClickInterval(d, 5);
    EXPECT_TRUE(d.Table->OpenFlags[5]);  // only help
    EXPECT_FALSE(d.HelpMode);
    // The previous click used up help mode, so it must be entered again before the panel can be
    // asked about.
    QCoreApplication::sendEvent(&d, &enter);
    QTest::mouseClick(d.Panel1, Qt::LeftButton);
    QTest::keyClick(&d, Qt::Key_F1);
    // Read-only: apply cannot be pressed.
    EXPECT_FALSE(d.BitBtn2->isEnabled());
    // A disabled button must not react to the mouse. The dialog staying visible shows that the
    // click did not apply and close it.
    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    d.BitBtn1->click();
  });
  EXPECT_FALSE(SelectIntervals(nullptr, 72 * 256 + 60, 1, weights, availability, true));
  EXPECT_EQ(weights, before);
  // Three actions, three requests: the click on the table opens a page, the click on the panel
  // shows the text of its popup file, and F1 opens the dialog's own page.
  ASSERT_EQ(help.Requests().size(), 3);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/65.html"));
  EXPECT_EQ(help.Requests()[1], (THelpRequest{THelpRequest::Popup, "aide"}));
  EXPECT_TRUE(help.Requests()[2].target.endsWith("/2104.html"));
}

TEST(IntervalSelectDialog, TheZoomButtonOfAnIntervalGroupEditsItsIntervals) {
  QWidget owner;
  owner.resize(400, 300);
  TFlags25 record{};
  for (int i = 1; i <= 12; ++i) record[i] = 1;
  TPanelGroup group(&owner, TPanelGroup::FormTable, record, 300, 220);
  group.show();
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  ASSERT_TRUE(group.ZoomButton && group.ZoomButton->isVisible());
  NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
    ClickInterval(d, 3);
    ClickInterval(d, 10);
    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
  });
  // The click returns only after the modal dialog has closed, so its handler is set beforehand and
  // the group can be checked straight away.
  QTest::mouseClick(group.ZoomButton, Qt::LeftButton);
  // The word has a bit set for each closed interval, with interval i at bit i - 1. Closing 3 and
  // 10 sets bits 2 and 9, which is 4 + 512 = 516, and leaves 12 - 2 = 10 open for the label.
  EXPECT_EQ(group.Word(), (1 << 2) | (1 << 9));
  EXPECT_EQ(group.CountLabel->text(), "10");
  EXPECT_FALSE(group.Table->OpenFlags[3]);
  // The group keeps plain 0 or 1 flags, so the dialog's weight of 10 must not leak into its
  // selection.
  for (int i = 1; i <= 12; ++i) EXPECT_LE(group.Selection[i], 1);

  // Cancelled: the group is as it was.
  NotationDialogsWhenShown<TForm_Inter_Select>([&](TForm_Inter_Select& d) {
    ClickInterval(d, 5);
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
  });
  QTest::mouseClick(group.ZoomButton, Qt::LeftButton);
  EXPECT_EQ(group.Word(), (1 << 2) | (1 << 9));
}

// ---------------------------------------------------------------- scale

TEST(GammeDialog, NameTablesAndTheEntryOfEverySpelledNote) {
  // Indices 0 to 20 run through seven note letters with flat, natural and sharp for each. Index 11
  // is 3 * 3 + 2, the fourth letter with a sharp: "Fa dièse". An index past the end gives an empty
  // name.
  EXPECT_EQ(GammeNoteName(0), "Do bémol");
  EXPECT_EQ(GammeNoteName(11), "Fa dièse");
  EXPECT_EQ(GammeNoteName(20), "Si dièse");
  EXPECT_EQ(GammeNoteName(21), "");
  EXPECT_EQ(GammeKindName(3), "mineur mélodique desc");
  EXPECT_EQ(GammeKindName(10), "pentatonique japonais");
  EXPECT_EQ(GammeKindName(0), "");

  // The list of a kind may spell a note differently from its index. Index 5 is D sharp, which the
  // major list shows as "Mi bémol" and kind 2 as "Ré dièse". The comparison is exact, so the
  // trailing and doubled spaces in these texts matter.
  const struct {
    int kind, index;
    const char* entry;
  } cases[] = {
      {1, 5, "Mi bémol"},  {1, 8, "Fa"},   {1, 9, "Mi"},        {1, 14, "La bémol"}, {1, 17, "Si bémol"},
      {1, 20, "Do"},       {1, 0, "Do bémol"}, {1, 12, "Sol bémol"}, {2, 0, "Si"},  {4, 3, "Do dièse"},
      {2, 12, "Fa dièse "}, {4, 20, "Do"}, {2, 5, "Ré dièse"},  {6, 0, "Si"},      {7, 3, "Do dièse  = Ré bémol"},
      {9, 6, "Ré dièse  = Mi bémol"}, {10, 12, "Fa dièse   = Sol bémol"}, {5, 15, "Sol dièse  = La bémol"},
      {8, 18, "La dièse  = Si bémol"}, {5, 20, "Do"}, {6, 9, "Mi"}, {6, 8, "Fa"},
  };
  for (const auto& c : cases) {
    const auto list = GammeNoteList(c.kind);
    const int entry = GammeEntryOfIndex(c.kind, c.index);
    // Stops the test before a negative entry could be used as an index into the list.
    ASSERT_GE(entry, 0);
    EXPECT_EQ(list[entry].Text, QString::fromUtf8(c.entry)) << c.kind << " " << c.index;
  }
  // Kinds 1 and 4 offer 15 spelled tonics; kind 9 offers one entry for each of the 12 sounds, with
  // both spellings in one text.
  EXPECT_EQ(GammeNoteList(1).size(), 15u);
  EXPECT_EQ(GammeNoteList(4).size(), 15u);
  EXPECT_EQ(GammeNoteList(9).size(), 12u);
}

TEST(GammeDialog, AKindAndANoteChosenWithTheMouseAndKeysAreSentToTheMainWindow) {
  NotationDialogsReceiver main;
  // The dialog reports to the registered main window, not to its owner, which is null here. The
  // registration is cleared at the end because `main` is a local of this test.
  SetMainWindow(HandleOf(&main));
  NotationDialogsWhenShown<TForm_Gamme>([&](TForm_Gamme& d) {
    // Opened on the melodic minor of C flat: the minor list, on "Si".
    EXPECT_EQ(d.windowTitle(), "Gamme utilisée");
    EXPECT_TRUE(d.KindButtons[1]->isChecked());
    EXPECT_EQ(d.GroupBox2->title(), "Tonique");
    EXPECT_EQ(d.ComboBox1->currentText(), "Si");
    NotationDialogsShot(d, "plancraft_scale_dialog");
    // Whole tone: a reference note, one entry per sound; F sharp is kept.
    d.NoteIndex = 11;
    // A radio button reacts only over its indicator and label, so the click is aimed near the left
    // edge instead of at the middle of a possibly wider widget.
    QTest::mouseClick(d.KindButtons[4], Qt::LeftButton, Qt::NoModifier, QPoint(6, d.KindButtons[4]->height() / 2));
    EXPECT_EQ(d.GroupBox2->title(), "Note de référence");
    EXPECT_EQ(d.ComboBox1->count(), 12);
    EXPECT_EQ(d.ComboBox1->currentText(), "Fa dièse   = Sol bémol");
    d.ComboBox1->setFocus();
    QTest::keyClick(d.ComboBox1, Qt::Key_Down);
    QTest::keyClick(d.ComboBox1, Qt::Key_Up);
    // F sharp (11) and G flat (12) share one entry. Leaving it and coming back must give the sharp
    // index again.
    EXPECT_EQ(d.NoteIndex, 11);
    QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
  });
  const auto choice = ChooseScale(nullptr, 2, 0);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->Kind, 6);
  EXPECT_EQ(choice->NoteIndex, 11);
  ASSERT_EQ(main.received.size(), 2u);
  EXPECT_EQ(main.received[0].msg, MsgChildClosed);
  EXPECT_EQ(main.received[0].w, 9u);
  // The kind is in the high word and the note in the low word: 6 * 65536 + 11 = 393227. The scale
  // record itself follows in a second message, with w equal to 10.
  EXPECT_EQ(main.received[0].l, 6 * 65536 + 11);
  EXPECT_EQ(main.received[1].w, 10u);
  EXPECT_EQ(main.scale.Count, 6);
  // The steps are semitones above the reference note, which is not stored itself: a whole-tone
  // scale starts with 2, and its fifth step is 10.
  EXPECT_EQ(main.scale.Steps[0], 2);
  EXPECT_EQ(main.scale.Steps[4], 10);
  EXPECT_EQ(choice->Scale, main.scale);

  // Cancel: nothing chosen; the main window hears 9 with 0, unless the
  // panel is read-only.
  main.received.clear();
  for (const bool readOnly : {false, true}) {
    NotationDialogsWhenShown<TForm_Gamme>([&](TForm_Gamme& d) {
      QTest::mouseClick(d.KindButtons[0], Qt::LeftButton, Qt::NoModifier, QPoint(6, d.KindButtons[0]->height() / 2));
      QTest::mouseClick(d.BitBtn_Annuler, Qt::LeftButton);
    });
    EXPECT_FALSE(ChooseScale(nullptr, 9, 13, readOnly));
  }
  // One message for two cancelled dialogs: the writable one reports 0 and the read-only one is
  // silent. Neither sends a scale record.
  EXPECT_EQ(main.received, (std::vector<NotationDialogsReceiver::Message>{{MsgChildClosed, 9, 0}}));
  SetMainWindow(0);
}

TEST(GammeDialog, APresetMessageShowsAnotherKindAndNote) {
  TForm_Gamme d(nullptr, 1, 1);
  EXPECT_EQ(d.ComboBox1->currentText(), "Do");
  // Here the kind is in the low word and the note in the high word, the reverse of the closing
  // message. Note 14 is G sharp, which kind 4 keeps as "Sol dièse" where the major list would show
  // "La bémol". The dialog need not be visible to take the message.
  SendWindowMessage(HandleOf(&d), MsgScaleDialogPreset, 4 | (14 << 16), 0);
  EXPECT_EQ(d.Kind, 4);
  EXPECT_TRUE(d.KindButtons[2]->isChecked());
  EXPECT_EQ(d.ComboBox1->currentText(), "Sol dièse");
  EXPECT_EQ(d.Scale.Count, 7);
}

TEST(GammeDialog, HelpFromTheKeyboardAndTheCaptionsHelpButton) {
  const QString folder = HelpFolder("Vocaris.chm");
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (const char* name : {"/index.html", "/43.html", "/popup/2091.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("gamme");
  }
  THelpRecorder help;
  TForm_Gamme d(nullptr, 1, 1);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QTest::keyClick(&d, Qt::Key_F1);
  // A what's-this event carries both the local and the global position; it is sent to the combo
  // box, as if the user had picked that control with the help pointer.
  QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), d.ComboBox1->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(d.ComboBox1, &whatsThis);
  ASSERT_EQ(help.Requests().size(), 2);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/43.html"));
  EXPECT_EQ(help.Requests()[1], (THelpRequest{THelpRequest::Popup, "gamme"}));
}

// ---------------------------------------------------------------- voice overlap

TEST(VoiceOverlapDialog, BarsFollowTheOverlap) {
  const struct {
    int overlap, voices, panel, width, shift;
  } cases[] = {
      {5, 3, 481, 240, 120},  // 50 % of the width, half a bar apart (240.5 to even)
      {10, 4, 481, 481, 0},   // all on top of one another
      {0, 4, 481, 120, 120},  // one after the other across the width
      {0, 1, 481, 481, 481},
      {3, 2, 400, 236, 165},  // round(1000 / 17) = 59 %
  };
  for (const auto& c : cases) {
    // The shift is the bar width times (10 - overlap) / 10, rounded down: for overlap 3, 236 * 7 /
    // 10 gives 165. The first bar and the shifts of the others together fill about the panel
    // width, as in 240 + 2 * 120 = 480 of 481.
    const TOverlapBars bars = OverlapBarLayout(c.overlap, c.voices, c.panel);
    EXPECT_EQ(bars.Width, c.width) << c.overlap << " " << c.voices;
    EXPECT_EQ(bars.Shift, c.shift) << c.overlap << " " << c.voices;
  }
}

TEST(VoiceOverlapDialog, TheSliderMovesTheBarsAndClosingGivesTheOverlap) {
  NotationDialogsWhenShown<TForm_VoiceOverlap>([&](TForm_VoiceOverlap& d) {
    EXPECT_EQ(d.windowTitle(), "Tessitures partielles des voix");
    EXPECT_EQ(d.StaticText1->text(), "50 %");
    // The panel grows by 18 pixels a voice plus a margin of 5. The third bar therefore sits at y =
    // 5 + 2 * 18 = 41 and x = 1 + 2 * 120 = 241.
    EXPECT_EQ(d.Panel1->geometry(), QRect(8, 200, 481, 3 * 18 + 5));
    EXPECT_EQ(d.VoiceBars[0]->geometry(), QRect(1, 5, 240, 15));
    EXPECT_EQ(d.VoiceBars[2]->geometry(), QRect(241, 41, 240, 15));
    EXPECT_EQ(d.VoiceBars[1]->text(), "voix 2");
    // Bars are created only for the voices asked for; the slot after the third stays null.
    EXPECT_EQ(d.VoiceBars[3], nullptr);
    NotationDialogsShot(d, "plancraft_voice_overlap");
    d.TrackBar1->setFocus();
    QTest::keyClick(d.TrackBar1, Qt::Key_Right);
    QTest::keyClick(d.TrackBar1, Qt::Key_Right);
    EXPECT_EQ(d.StaticText1->text(), "70 %");
    EXPECT_EQ(d.VoiceBars[1]->x(), 1 + d.VoiceBars[0]->width() * 3 / 10);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  // Escape does not cancel here: the overlap reached with the slider, 5 + 2 = 7, is returned all
  // the same.
  EXPECT_EQ(ChooseVoiceOverlap(nullptr, 5, 3), 7);
}

// ---------------------------------------------------------------- clef

TEST(ClefDialog, TheSliderChangesTheStaffsClefAtOnceAndClosingTellsTheOwner) {
  NotationDialogsReceiver panel;
  panel.resize(420, 260);
  QPalette p = panel.palette();
  p.setColor(QPalette::Window, Qt::white);
  panel.setPalette(p);
  auto system = staves::TStaffs::CreateSingle(&panel, 2, 80, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  system->PlaceNote(60, 1);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // The dialog is not modal, so this call returns while it is open. It frees itself after closing,
  // and the QPointer then becomes null instead of dangling.
  QPointer<TForm_System> d = OpenClefDialog(&panel, system.get(), 2, 1, HandleOf(&panel));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
  EXPECT_EQ(d->windowTitle(), "Système");
  // The clef being edited is drawn green while the dialog is open. The colour must survive each
  // change of clef, and it goes back to black on closing.
  EXPECT_EQ(system->Clef(1)->LineColor, QColor(0, 128, 0));
  ASSERT_TRUE(d->PreviewClef);
  EXPECT_EQ(d->PreviewClef->ClefKind, 2);
  NotationDialogsShot(*d, "plancraft_clef_dialog");
  // Down the slider, one clef at a time, to the F clef on line 4: the staff
  // has it before the dialog closes, and its note keeps its pitch.
  d->TrackBar_Cle->setFocus();
  // The slider starts at clef 2, and six steps of one lead to 8.
  for (int i = 0; i < 6; ++i) QTest::keyClick(d->TrackBar_Cle, Qt::Key_Down);
  EXPECT_EQ(d->ClefKind(), 8);
  EXPECT_EQ(d->PreviewClef->ClefKind, 8);
  EXPECT_EQ(system->Clef(1)->ClefKind, 8);
  EXPECT_EQ(system->NoteInCell(1), 60);
  EXPECT_EQ(system->Clef(1)->LineColor, QColor(0, 128, 0));
  // The key area is placed against the right edge of the preview clef, so it has to move when a
  // clef of another width is chosen.
  EXPECT_EQ(d->PreviewKeyArea->x(), d->PreviewClef->RightEdge);
  NotationDialogsShot(*d, "plancraft_clef_dialog_f4");
  QTest::keyClick(d.data(), Qt::Key_Escape);
  // The dialog's deletion happens in the event loop, which this wait keeps running.
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }));
  EXPECT_EQ(system->Clef(1)->LineColor, QColor(Qt::black));
  ASSERT_FALSE(panel.received.empty());
  EXPECT_EQ(panel.received.back(), (NotationDialogsReceiver::Message{MsgChildClosed, 1190, 0}));
}

TEST(ClefDialog, ASystemFreedWhileTheDialogIsOpenIsLeftAlone) {
  NotationDialogsReceiver panel;
  auto system = staves::TStaffs::CreateSingle(&panel, 7, 80, 2, 10, 9, 1, 2, 2, Qt::white, Qt::black);
  QPointer<TForm_System> d = OpenClefDialog(&panel, system.get(), 7, 1, HandleOf(&panel));
  // The staff goes away while the dialog still refers to it. The slider must go on changing the
  // preview, from 7 to 6, without touching the freed staff.
  system.reset();
  d->TrackBar_Cle->setFocus();
  QTest::keyClick(d->TrackBar_Cle, Qt::Key_Up);
  EXPECT_EQ(d->PreviewClef->ClefKind, 6);
  d->close();
  // Closing still tells the owner, exactly once and without waiting for the event loop.
  EXPECT_EQ(panel.received.size(), 1u);
}

TEST(ClefDialog, StaysSeenAboveTheEditorUnderAWindowManager) {
  std::string skip;
  const auto desktop = vt::StartOpenboxDesktop(skip);
  // Without a desktop to run on, `skip` holds the reason and the test is skipped instead of
  // failing.
  if (!desktop) GTEST_SKIP() << skip;

  QDir().mkpath(vt::ScreenshotFolder());
  // Stacking order depends on a real window manager, so a separate program checks it on that
  // desktop and reports success with exit code 0.
  const int probe = desktop->RunProbe(vt::BuildBinFolder() + "/plancraft_clef_stacking_probe",
                                     {vt::ScreenshotFolder() + "/plancraft_clef_dialog_openbox.png"}, 30000);
  EXPECT_EQ(probe, 0);
}

}  // namespace
}  // namespace vocaris::plancraft
