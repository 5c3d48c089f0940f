/*
 * Tests two small melody dialogs that hand back their answers in different ways. The ledger-line
 * dialog works through messages to its owner window, with both counts packed into one number, and
 * frees itself after closing. The voice overlap dialog is run modally and answers through its
 * dialog result, which the opening function turns back into an overlap. In both cases the
 * arithmetic is tested apart from the widgets, and the widgets are then driven by keys, clicks or
 * a dialog handler.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include "controls/bouton.h"
#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/voice_overlap_dialog.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;

// Values out of range are not clamped: "13" gives 2, not 12. A leading space is accepted, while a
// trailing letter as in "1x" spoils the whole entry.
TEST(LedgerLinesRules, EntriesAreReadAsNumbersUpToTwelveElseTwo) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"12", 12}, {"7", 7}, {" 3", 3}, {"13", 2}, {"15", 2},
               {"99", 2}, {"x", 2},  {"", 2},  {"-1", 2}, {"1x", 2}};
  for (const auto& c : cases) EXPECT_EQ(LedgerLinesValue(c.text), c.value) << c.text;
}

// Holds the recording owner window and a guarded pointer that turns null once the closed dialog
// has been freed.
class LedgerLines : public ::testing::Test {
protected:
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  TForm_Lines* Open(int above, int below) {
    dialog = OpenLedgerLinesDialog(window.handle, above, below);
    return dialog;
  }
  // Closing posts a deferred delete. Until it is delivered here, the guarded pointer still points
  // to the closed dialog.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  testing::TTestWindow window;
  QPointer<TForm_Lines> dialog;
};

// With 12 above and 0 below the message carries 12 x 100 + 0 = 1200. In the second part "15" and
// "x" are both unusable and count as 2, hence 202.
TEST_F(LedgerLines, ApplySendsAboveTimesHundredPlusBelow) {
  TForm_Lines* d = Open(3, 4);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgDialogShown, static_cast<WParam>(d->Handle()), 0}}));
  EXPECT_EQ(d->LineSup->Edit->text(), "3");
  d->LineSup->Edit->setText("12");
  d->LineInf->Edit->clear();
  testing::Type(d->LineInf->Edit, "0");
  testing::Click(d->BitBtn_Appliquer);
  Flush();
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgLedgerLines, 1200, 0}}));
  EXPECT_TRUE(dialog.isNull());

  d = Open(1, 1);
  // Discards the announcement of the opening, so that the next Take() returns the answer alone.
  window.Take();
  d->LineSup->Edit->setText("15");
  d->LineInf->Edit->setText("x");
  testing::Click(d->BitBtn_Appliquer);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgLedgerLines, 202, 0}}));
}

TEST_F(LedgerLines, TheArrowsStepWithinZeroToTwelve) {
  TForm_Lines* d = Open(11, 1);
  // Two clicks from 11 would reach 13, and two down from 1 would reach -1; the arrows stop at 12
  // and 0.
  testing::Click(d->LineSup->Up);
  testing::Click(d->LineSup->Up);
  EXPECT_EQ(d->LineSup->Edit->text(), "12");
  testing::Click(d->LineInf->Down);
  testing::Click(d->LineInf->Down);
  EXPECT_EQ(d->LineInf->Edit->text(), "0");
  testing::Key(d->LineInf->Edit, Qt::Key_Up);
  EXPECT_EQ(d->LineInf->Edit->text(), "1");
}

TEST_F(LedgerLines, CancelAndLosingTheFocusSendNothing) {
  TForm_Lines* d = Open(2, 2);
  // Empties the record of the first dialog before it is cancelled, so a message sent by cancelling
  // would still be seen at the end.
  window.Take();
  testing::Click(d->BitBtn_Annuler);
  Flush();
  EXPECT_TRUE(dialog.isNull());
  d = Open(2, 2);
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(d, &deactivate);
  Flush();
  EXPECT_TRUE(dialog.isNull());
  // Only the second dialog's announcement: no ledger-line message.
  const auto got = window.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, MsgDialogShown);
}

TEST_F(LedgerLines, TheoryTellsTheOwnerAndOpensItsTopic) {
  const QString folder = HelpFolder(CurrentHelpFileName());
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile page(folder + "/318.html");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("theory");
  // Closing flushes the text to disk before the dialog looks for its theory page.
  page.close();
  THelpRecorder help;
  TForm_Lines* d = Open(0, 0);
  window.Take();
  testing::Click(d->BitBtntheoria);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgTheoryShown, 0, d->Handle()}}));
  ASSERT_EQ(help.Requests().size(), 1);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/318.html"));
}

TEST_F(LedgerLines, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  TForm_Lines* d = Open(2, 3);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    AnnounceLanguageChange(d);
    EXPECT_EQ(d->windowTitle(), GetMessageText(313));
    EXPECT_EQ(d->Label_LineSup->text(), GetMessageText(1318));
    EXPECT_EQ(d->BitBtn_Appliquer->Caption(), GetMessageText(350));
    for (QLabel* l : {d->Label_LineSup, d->Label_LineInf}) EXPECT_LE(l->sizeHint().width(), l->width());
    d->grab().save(testing::ScreenshotPath(QString("ledger_lines_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

// ---------------------------------------------------------------- voice overlap

TEST(VoiceOverlapRules, BarsTakeTheGeneratorsShareOfTheRange) {
  // The cases fit a share of 1000 / (10 x voices - overlap x (voices - 1)) percent, and a shift of
  // (10 - overlap) tenths of the bar. For overlap 5 and 4 voices: 1000 / 25 = 40 %, 168 of 420
  // pixels, shift 84. The last bar then ends at 3 x 84 + 168 = 420, the full width.
  const struct {
    int overlap, voices, width, percent, barWidth, shift;
  } cases[] = {
      {0, 4, 400, 25, 100, 100},  // side by side, end to end
      {10, 4, 400, 100, 400, 0},  // one range for all: stacked
      {5, 2, 400, 67, 268, 134},  // 1000/15 = 66.7
      {0, 1, 400, 100, 400, 400},
      {3, 3, 420, 42, 176, 123},  // 1000/24 = 41.7; 0.7 x 176 = 123.2
      {5, 4, 420, 40, 168, 84},
  };
  for (const auto& c : cases) {
    const TVoiceBarLayout l = VoiceBarLayout(c.overlap, c.voices, c.width);
    EXPECT_EQ(l.Percent, c.percent) << c.overlap << "/" << c.voices;
    EXPECT_EQ(l.BarWidth, c.barWidth) << c.overlap << "/" << c.voices;
    EXPECT_EQ(l.BarShift, c.shift) << c.overlap << "/" << c.voices;
  }
}

TEST(VoiceOverlapDialog, BarsFollowTheTrackBarAndTheResultIsOverlapPlusOne) {
  TForm_VoiceOverlap d(0, 4);
  EXPECT_EQ(d.StaticText1->text(), "0 %");
  EXPECT_EQ(d.Panel1->height(), 18 * 4 + 5);
  for (int i = 1; i <= 4; ++i) {
    // Voices count from 1 in the array, and rows are 18 pixels apart below a 5 pixel margin.
    const QRect r = d.VoiceBars[static_cast<size_t>(i)]->geometry();
    EXPECT_EQ(r.width(), d.Panel1->width() / 4);
    EXPECT_EQ(r.top(), 5 + (i - 1) * 18);
    // QRect::right() is the last pixel inside the bar, so the next bar starts one further on and
    // the two touch.
    if (i > 1) EXPECT_EQ(r.left(), d.VoiceBars[static_cast<size_t>(i - 1)]->geometry().right() + 1);
  }
  EXPECT_EQ(d.VoiceBars[1]->text(), "voix 1");
  // End takes the track bar to its maximum of 10: one range for all the voices, with the bars
  // stacked at the same left edge.
  testing::Key(d.TrackBar1, Qt::Key_End);
  EXPECT_EQ(d.Overlap, 10);
  EXPECT_EQ(d.StaticText1->text(), "100 %");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(d.VoiceBars[static_cast<size_t>(i)]->geometry().left(), 1);
  d.reject();
  // 10 + 1 = 11. Thanks to the offset an overlap of 0 gives 1 and stays distinct from
  // QDialog::Rejected, which is 0.
  EXPECT_EQ(d.result(), 11);
}

TEST(VoiceOverlapDialog, OpenedModallyGivesTheNewOverlapExceptInCurriculumMode) {
  // The handler plays the user: it moves the bar from 4 to 7 and closes, so the dialog's result is
  // 8 and the function returns 7. In curriculum mode the same move is ignored and 4 comes back.
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    auto& d = static_cast<TForm_VoiceOverlap&>(dialog);
    d.TrackBar1->setValue(d.TrackBar1->value() + 3);
    d.reject();
    return d.result();
  });
  EXPECT_EQ(OpenVoiceOverlapDialog(4, 3, false), 7);
  EXPECT_EQ(OpenVoiceOverlapDialog(4, 3, true), 4);
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    dialog.reject();
    return dialog.result();
  });
  EXPECT_EQ(OpenVoiceOverlapDialog(6, 2, false), 6);  // closed without moving
  // The handler is shared with the other tests, so it must not stay installed.
  testing::Dialogs().SetDialogHandler(nullptr);
}

TEST(VoiceOverlapDialog, RelabelsAndLooksFinishedInBothLanguages) {
  for (bool curriculum : {false, true}) {
    TForm_VoiceOverlap d(3, 4);
    if (curriculum) d.SetCurriculumMode();
    d.show();
    for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
      InterfaceLanguage = lang;
      AnnounceLanguageChange(&d);
      EXPECT_TRUE(d.windowTitle().startsWith(GetMessageText(732)));
      // Curriculum mode is recognised by extra title text, which must survive relabelling and be
      // absent in the normal mode.
      EXPECT_EQ(d.windowTitle().contains(GetMessageText(1178)), curriculum);
      EXPECT_EQ(d.Label5->text(), GetMessageText(733));
      for (QLabel* l : {d.Label2, d.Label3, d.Label4, d.Label6, d.StaticText1})
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
      if (!curriculum)
        d.grab().save(testing::ScreenshotPath(QString("voice_overlap_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
    }
  }
  // No fixture restores the global language here, so the test does it itself.
  InterfaceLanguage = 0;
}

}  // namespace
}  // namespace vocaris
