/*
 * Drives the example window as a user would: examples are started by their argument text, the
 * virtual clock plays them, and clicks, pointer moves or command messages act on the window. The
 * player's notices advance the display, so a test runs to a given notice and then looks at the
 * staves, accidentals, caption, button text or pixels. Staves S and accidentals A are indexed from
 * 1, one per note. Closing only schedules the deletion, so tests that check it run the deferred
 * deletes first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "foundation/tests/language_guard.h"
#include "helpplayer/example_library.h"
#include "helpplayer/example_window.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/sign_g.h"
#include "platform/local_channel.h"
#include "platform/testing/test_env.h"

namespace vocaris::midvoc {
namespace {

using ::vocaris::testing::Recorder;
using ::vocaris::testing::RunUntil;
using ::vocaris::testing::ClickOn;
using ::vocaris::testing::MoveOver;

// The results of mkpath and save are not checked: a picture that cannot be written does not fail a
// test.
void SaveShot(QWidget* w, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  w->grab().save(::vocaris::testing::ScreenshotFolder() + "/" + name);
}

// Red pixels of a staff's picture: the highlighted note head.
int RedPixels(TStaff* staff) {
  // The limits count only strong red. Black lines and white paper drop out, and so does a pale
  // edge pixel such as (255, 120, 120).
  const QImage image = staff->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
    }
  return n;
}

// LoadLibrary takes the language from the settings, so a test that wants another one must write it
// after SetUp. SetLanguage changes both the library's copy and the interface's, as captions and
// library have to agree; TearDown puts the library's copy back to 0.
class ExampleWindow : public ::testing::Test {
protected:
  void SetUp() override {
    Recorder(0)->Clear();
    LoadLibrary();
  }
  void TearDown() override {
    UnloadLibrary();
    Library().Language = 0;
  }
  void SetLanguage(uint8_t language) {
    Library().Language = language;
    InterfaceLanguage = language;
  }
  TForm_MidVoc* Window() { return Library().ExampleWindow; }
  // Runs until the window has handled `count` player notices of the run.
  void RunToNotice(int count) {
    // The null test must come first, as the others go through the pointer. The wait also ends if
    // the window closes or the run finishes early, so reaching the count is not guaranteed to the
    // caller.
    RunUntil(clock_, [&] { return Window() == nullptr || Window()->NoticeCount >= count || !Window()->Busy; });
  }
  TVirtualClock clock_;
  LanguageGuard language_{0};
};

TEST_F(ExampleWindow, AShownRunWritesItsNotesOneByOneAndNamesTheScale) {
  for (uint8_t language : {0, 1}) {
    SetLanguage(language);
    StartScaleExample("010600011");  // major, up from C, shown, one by one
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Window()->NoteCount, 8);
    RunToNotice(2);  // the program slot, then the first note
    EXPECT_TRUE(Window()->S[1]->NoteVisible);
    EXPECT_FALSE(Window()->S[2]->NoteVisible);
    EXPECT_EQ(Window()->Label_exemple->text(), language == 0 ? QStringLiteral("Do Majeur") : QStringLiteral("C Major"));
    EXPECT_TRUE(Window()->Playing);
    RunUntil(clock_, [&] { return !Window()->Busy; });
    // Every note on the next letter, none with an accidental.
    for (int k = 2; k <= 8; ++k) {
      // Positions count downwards on the staff: one letter higher is one less. Eight notes on
      // successive letters with no accidental are what C major must look like.
      EXPECT_EQ(Window()->S[k]->CurrentPosition, Window()->S[k - 1]->CurrentPosition - 1) << k;
      EXPECT_EQ(Window()->A[k]->Value, 0) << k;
    }
    SaveShot(Window(), language == 0 ? "vocarmid_run_fr.png" : "vocarmid_run_en.png");
    CloseExampleWindow();
  }
}

TEST_F(ExampleWindow, FirstNotesAndScaleNamesAreSpelledByTheRules) {
  struct Case {
    const char* argument;
    const char* caption;
    int8_t firstAccidental;
  };
  // The arguments end in display type 3, at index 8. "040680013" is preset 4 from note 68 with key
  // code 00, and "010601213" has key code 12.
  const Case cases[] = {
      {"040680013", "La bémol Mineur harmonique", -1},  // G sharp written as A flat
      {"070600013", "Do Mode 2-1 ", 0},                  // preset 7 takes the other mode's name
      {"080600013", "Do Mode 1-2 ", 0},
      {"010601213", "Do Majeur", 0},                     // two flats (code 12)
  };
  for (const Case& c : cases) {
    StartScaleExample(c.argument);
    ASSERT_NE(Window(), nullptr);
    // Display type 3 writes the notes at once; the first-note rule is for
    // played runs only, so play the same run shown one by one.
    CloseExampleWindow();
    QByteArray played(c.argument);
    // Changes only the display type from 3 to 1; it is done on a copy, since the argument is a
    // constant string.
    played[8] = '1';
    StartScaleExample(played.constData());
    RunUntil(clock_, [&] { return !Window()->Busy; });
    EXPECT_EQ(Window()->Label_exemple->text(), QString::fromUtf8(c.caption)) << c.argument;
    EXPECT_EQ(Window()->A[1]->Value, c.firstAccidental) << c.argument;
    CloseExampleWindow();
  }
  StartScaleExample("010601213");
  // Flats count as negative, so code 12 gives -2. Code 09 below leaves the key without
  // accidentals.
  EXPECT_EQ(Window()->KeyCount, -2);
  CloseExampleWindow();
  StartScaleExample("010600913");
  EXPECT_EQ(Window()->KeyCount, 0);
}

TEST_F(ExampleWindow, AChromaticRunWidensTheWindowToItsThirteenStaves) {
  // Preset 5 has twelve steps; with the octave on top that makes thirteen notes, from 60 to 72.
  StartScaleExample("050600013");
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->NoteCount, 13);
  ASSERT_NE(Window()->RightSegment, nullptr);
  // RightEdge is the last pixel column used, so one more is the width that the window has to
  // offer.
  EXPECT_LE(Window()->RightSegment->RightEdge + 1, Window()->width());
  EXPECT_TRUE(Window()->A[2]->Shown);  // C sharp after C, on the same line
  SaveShot(Window(), "vocarmid_chromatic.png");
}

TEST_F(ExampleWindow, TheButtonReplaysWithHighlightsAndSuspendsAndResumes) {
  StartScaleExample("010600011");
  // The first run has to end before the button offers a replay; while a run plays, the same button
  // pauses it.
  RunUntil(clock_, [&] { return !Window()->Busy; });
  EXPECT_EQ(Window()->BitBtn1->text(), QStringLiteral("Rejouer"));

  // Replay: the staves stay and each head turns red while it sounds.
  ClickOn(Window()->BitBtn1);
  EXPECT_EQ(Window()->DisplayType, 2);
  // Notice 1 is the program slot and notice 2 the first note. The count must start again with the
  // replay, or this wait would end at once on the notices of the first run.
  RunToNotice(3);  // the second note sounds
  EXPECT_EQ(Window()->BitBtn1->text(), QStringLiteral("Pause"));
  EXPECT_GT(RedPixels(Window()->S[2]), 10);
  EXPECT_EQ(RedPixels(Window()->S[1]), 0);
  EXPECT_EQ(RedPixels(Window()->S[3]), 0);

  // Suspend: the run holds, then goes on when resumed.
  ClickOn(Window()->BitBtn1);
  EXPECT_TRUE(Window()->Paused);
  EXPECT_EQ(Window()->BitBtn1->text(), QStringLiteral("Reprendre"));
  const int notices = Window()->NoticeCount;
  // The sounding note is allowed to end; with no sleeper left, the player is held. The five
  // seconds that follow would bring new notices if it were not.
  RunUntil(clock_, [&] { return clock_.Sleepers() == 0; }, 2000);
  clock_.AdvanceMs(5000);
  QCoreApplication::processEvents();
  EXPECT_EQ(Window()->NoticeCount, notices);
  SaveShot(Window(), "vocarmid_paused_fr.png");
  ClickOn(Window()->BitBtn1);
  EXPECT_FALSE(Window()->Paused);
  RunUntil(clock_, [&] { return !Window()->Busy; });
  EXPECT_FALSE(Window()->Playing);
  EXPECT_EQ(Window()->BitBtn1->text(), QStringLiteral("Rejouer"));
  // The last highlight has to be cleared too, not just handed from one head to the next.
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(RedPixels(Window()->S[k]), 0) << k;
}

TEST_F(ExampleWindow, TheCommandMessageAndTheExitButtonCloseIt) {
  StartScaleExample("010600013");
  QPointer<TForm_MidVoc> w = Window();
  // The same message with 14 must leave the window open; only 15 closes it here.
  SendWindowMessage(w->Handle(), RegisterWindowMessage(QStringLiteral("MidCommand")), 14, 0);
  EXPECT_TRUE(w->isVisible());
  SendWindowMessage(w->Handle(), RegisterWindowMessage(QStringLiteral("MidCommand")), 15, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(Window(), nullptr);

  // From another program of the suite, through the channel between programs.
  StartScaleExample("010600013");
  w = Window();
  EXPECT_GE(TLocalChannel::BroadcastFrom(QString(), RegisterWindowMessage(QStringLiteral("MidCommand")), 15, 0), 1);
  QElapsedTimer t;
  t.start();
  // The broadcast arrives through the event loop, so the test polls, with a limit in real time.
  // The explicit DeferredDelete pass carries out the deletion that processEvents may leave
  // pending.
  while (w != nullptr && t.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(w, nullptr);

  StartRhythmExample("03");
  w = Window();
  // Lets the rhythm get under way, so that the Exit button closes a window in mid-play; no thread
  // may be left asleep on the clock.
  RunUntil(clock_, [&] { return clock_.NowMicros() > 1500000; });
  ClickOn(w->BitBtn_Exit);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(clock_.Sleepers(), 0);
}

TEST_F(ExampleWindow, UnlockedStavesNameTheNoteUnderThePointer) {
  // After display type 3 come clef 2 and lock digit 1, which unlocks the staves.
  StartScaleExample("01060001321");  // shown at once, staves open to the mouse
  ASSERT_NE(Window(), nullptr);
  EXPECT_FALSE(Window()->Lock);
  TStaff* s = Window()->S[1];
  // Positions grow downwards and lines are two apart, so the top line plus 4 is the middle line.
  // The pointer goes two pixels below it, half way across the staff.
  MoveOver(s, QPoint(s->width() / 2, s->PositionToY(s->TopLinePosition + 4) + 2));
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window()->HoverText1.isEmpty());
  EXPECT_TRUE(Window()->Label_exemple->text().startsWith(Window()->HoverText1));
}

TEST_F(ExampleWindow, RhythmExamplesInBothLanguages) {
  for (uint8_t language : {0, 1}) {
    SetLanguage(language);
    StartRhythmExample("09");
    ASSERT_NE(Window(), nullptr);
    ASSERT_NE(Window()->Frame, nullptr);
    EXPECT_TRUE(Window()->ScrollBox1->isVisible());
    EXPECT_EQ(Window()->Label_exemple->text(), RhythmCaption(9));
    // The predicate goes through Frame on each pass, which is why the pointer is asserted first.
    RunUntil(clock_, [&] { return Window()->Frame->HighlightedSign() == 2; });
    SaveShot(Window(), language == 0 ? "vocarmid_rhythm_fr.png" : "vocarmid_rhythm_en.png");
    // A second rhythm replaces the one that plays.
    StartRhythmExample("17");
    EXPECT_EQ(Window()->Label_exemple->text(), RhythmCaption(17));
    RunUntil(clock_, [&] { return !Window()->Playing; });
    CloseExampleWindow();
    // Destroys the closed window before the next language starts its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace vocaris::midvoc
