/*
 * Drives the clock control and the pause window through their public methods and checks the texts,
 * geometry, hints and messages that result. The fixture makes a fresh clock for each test on a
 * window that records what it receives, and names that window as the message target. Tests either
 * call Tick, which moves the display by one second, or move a virtual process clock forward and
 * call TimerFired, which works out how many seconds are due. Recorded messages are read with Take,
 * and a second Take after further actions sees just the newer ones.
 */
#include <gtest/gtest.h>

#include "controls/bouton.h"
#include "controls/horloge.h"
#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/mm_timer.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;
using Msgs = std::vector<TRecordedMessage>;

// The clock is created on the recording window, and MessageWindow must point there too, since the
// tests read the alert and stop messages from owner.
struct ClockFixture : ::testing::Test {
  TTestWindow owner;
  THorloge* clock = nullptr;
  void SetUp() override {
    clock = THorloge::CreateForForm(&owner, 10, 20, 60, clBlue);
    clock->MessageWindow = owner.handle;
  }
  void Show(const QString& h, const QString& m, const QString& s) {
    clock->HoursBox()->SetText(h);
    clock->MinutesBox()->SetText(m);
    clock->SecondsBox()->SetText(s);
  }
  QStringList Shown() const {
    return {clock->HoursBox()->Text(), clock->MinutesBox()->Text(), clock->SecondsBox()->Text()};
  }
};
using Clock = ClockFixture;

TEST(LightenColour70, MovesEachChannelSeventyPercentTowardsWhite) {
  // Each channel gains 70% of its distance to 255, rounded: 0x80 is 128, gains 88.9 and becomes
  // 217 (0xD9), while 0 gains 178.5 and ends at 178 (0xB2). The last row has a set top byte, which
  // must not reach the result.
  struct Case {
    TColor in, out;
  } cases[] = {{16711680, 16757426}, {0x000000, 0xB2B2B2}, {0xFFFFFF, 0xFFFFFF}, {0x808080, 0xD9D9D9},
               {static_cast<TColor>(0xFF0000FFu), 0xB2B2FF}};
  for (const Case& c : cases) EXPECT_EQ(LightenColour70(c.in), c.out) << std::hex << c.in;
}

TEST_F(Clock, NewClockIsStoppedResetAndLaidOut) {
  // The size argument 60 is the height here and the width is twice that, which gives each of the
  // three boxes 120 / 3 = 40.
  EXPECT_EQ(clock->geometry(), QRect(10, 20, 120, 60));
  EXPECT_EQ(Shown(), QStringList({"00", "00", "00"}));
  EXPECT_FALSE(clock->Running());
  EXPECT_FALSE(clock->Countdown);
  EXPECT_EQ(clock->Color1(), 8421504);
  EXPECT_EQ(clock->toolTip(), GetMessageText(424));
  // Boxes 31 high (Round(52 x 0.6)), 40 wide, side by side at the top.
  EXPECT_EQ(clock->HoursBox()->geometry(), QRect(0, 0, 40, 31));
  EXPECT_EQ(clock->MinutesBox()->geometry(), QRect(40, 0, 40, 31));
  EXPECT_EQ(clock->SecondsBox()->geometry(), QRect(80, 0, 40, 31));
  // Labels: height Round(35 x 0.55) = 19, under the boxes above the border.
  EXPECT_EQ(clock->UnitLabel(1)->geometry().topLeft(), QPoint(46, 37));
  EXPECT_EQ(clock->UnitLabel(1)->height(), 19);
  EXPECT_EQ(clock->HoursBox()->OwnColour(), LightenColour70(clBlue));
  // The edges are in the owner's coordinates: 10 + 120 = 130 and 20 + 60 = 80.
  EXPECT_EQ(clock->RightEdge, 130);
  EXPECT_EQ(clock->BottomEdge, 80);
  // For CreateForControl the size argument is the width, so 200 gives a height of 100, the same
  // 2:1 shape.
  THorloge* wide = THorloge::CreateForControl(&owner, 0, 0, 200, clRed);
  EXPECT_EQ(wide->size(), QSize(200, 100));
}

TEST_F(Clock, StartAndStopChangeTheLookAndTheHint) {
  clock->Start();
  EXPECT_TRUE(clock->Running());
  EXPECT_EQ(clock->Color1(), clBlue);
  EXPECT_EQ(clock->HoursBox()->Color1(), LightenColour70(clBlue));
  EXPECT_EQ(clock->toolTip(), GetMessageText(423));
  clock->Stop();
  EXPECT_FALSE(clock->Running());
  EXPECT_EQ(clock->HoursBox()->Color1(), 8421504);
}

TEST_F(Clock, CountdownReachesZeroAndAlertsOnTheNextTick) {
  // The handler changes the clock while Tick is still running, so Tick has to read the mode again
  // after sending the alert.
  owner.onMessage = [&](uint32_t msg, WParam, LParam) {
    if (msg == WM_CLOCKALERT) SetClockCountdown(clock, 0);  // as the exercise windows do
  };
  // Times are fractions of a day, so 2.0 / 86400 is two seconds.
  SetClockCountdown(clock, 2.0 / 86400);
  EXPECT_TRUE(clock->Countdown);
  clock->Tick();
  EXPECT_EQ(Shown(), QStringList({"00", "00", "01"}));
  clock->Tick();
  EXPECT_EQ(Shown(), QStringList({"00", "00", "00"}));
  // Showing zero is not yet the alert. The message goes out on the tick that finds the countdown
  // already at zero.
  EXPECT_TRUE(owner.Take().empty());
  clock->Tick();
  EXPECT_EQ(owner.Take(), (Msgs{{WM_CLOCKALERT, 5, 0}}));
  // The rest of the tick counts in the mode the owner chose.
  EXPECT_FALSE(clock->Countdown);
  // The handler has set the clock to zero and to counting up, and the same tick then adds its
  // second, hence 01 and not 00.
  EXPECT_EQ(Shown(), QStringList({"00", "00", "01"}));
}

TEST_F(Clock, TicksCarryAcrossMinutesHoursAndMidnight) {
  struct Case {
    bool countdown;
    QStringList from, to;
  } cases[] = {
      {true, {"01", "00", "00"}, {"00", "59", "59"}},
      {true, {"00", "10", "00"}, {"00", "09", "59"}},
      {false, {"00", "00", "00"}, {"00", "00", "01"}},
      {false, {"00", "58", "59"}, {"00", "59", "00"}},
      {false, {"05", "59", "59"}, {"06", "00", "00"}},
      {false, {"23", "59", "59"}, {"00", "00", "00"}},
  };
  // Mode and boxes are set directly, so each row is one isolated tick. None of the countdown rows
  // starts at zero, which is why no alert may be recorded at the end.
  for (const Case& c : cases) {
    clock->Countdown = c.countdown;
    Show(c.from[0], c.from[1], c.from[2]);
    clock->Tick();
    EXPECT_EQ(Shown(), c.to) << c.from.join(':').toStdString();
  }
  EXPECT_TRUE(owner.Take().empty());
}

TEST_F(Clock, CountdownLimitIsShownAsItsTimeOfDay) {
  // 0.0625 of a day is 1.5 hours, shown as 01:30:00. A limit of 0 switches the countdown off and
  // resets the boxes.
  SetClockCountdown(clock, 0.0625);
  EXPECT_EQ(Shown(), QStringList({"01", "30", "00"}));
  EXPECT_DOUBLE_EQ(clock->CountdownLimit, 0.0625);
  EXPECT_DOUBLE_EQ(clock->GetTime(), 0.0625);
  SetClockCountdown(clock, 0);
  EXPECT_FALSE(clock->Countdown);
  EXPECT_EQ(Shown(), QStringList({"00", "00", "00"}));
}

TEST_F(Clock, TimeTexts) {
  struct Case {
    QStringList boxes;
    QString elapsed;
  } cases[] = {{{"00", "05", "03"}, "05 m 03 s "},
               {{"1", "0", "7"}, "1 H 0 m 7 s "},
               {{"00", "00", "00"}, ""},
               {{"0", "0", "9"}, "9 s "}};
  // The elapsed text copies the boxes as written and drops leading zero parts: "00" hours vanish,
  // but zero minutes stay once hours are shown.
  for (const Case& c : cases) {
    Show(c.boxes[0], c.boxes[1], c.boxes[2]);
    EXPECT_EQ(clock->GetElapsedText(), c.elapsed) << c.boxes.join(':').toStdString();
  }
  // FormatTimeText differs from GetElapsedText: it strips leading zeros and leaves out a zero part
  // even in the middle, so 01:00:09 has no minutes.
  EXPECT_EQ(THorloge::FormatTimeText("01:00:09"), "1 H 9 s ");
  EXPECT_EQ(THorloge::FormatTimeText("00:12:00"), "12 m ");
  // A box that is not a number makes the whole time 0 instead of a partial value.
  Show("x", "1", "2");
  EXPECT_EQ(clock->GetTime(), 0);
}

TEST_F(Clock, OnlyARunningClockAnswersAClick) {
  testing::Click(clock, QPointF(60, 50));
  EXPECT_TRUE(owner.Take().empty());
  clock->Start();
  // Boxes and labels cover much of the clock, so a click on one of these children has to count as
  // a click on the clock itself.
  testing::Click(clock->MinutesBox(), QPointF(10, 10));
  EXPECT_EQ(owner.Take(), (Msgs{{WM_CLOCKSTOPPED, 0, 0}}));
  EXPECT_FALSE(clock->Running());
  EXPECT_EQ(clock->toolTip(), GetMessageText(424));
  clock->Start();
  testing::Click(clock->UnitLabel(2), QPointF(2, 2));
  EXPECT_EQ(owner.Take(), (Msgs{{WM_CLOCKSTOPPED, 0, 0}}));
}

TEST_F(Clock, KeepsTimeByTheProcessClock) {
  // The virtual clock is in place before Start, so the whole run is measured on it.
  TVirtualClock time;
  clock->Start();
  time.AdvanceMs(2500);
  clock->TimerFired();
  EXPECT_EQ(Shown(), QStringList({"00", "00", "02"}));  // two digits while counting up too
  // The 500 ms left over from the first firing must be kept: 2500 + 600 = 3100 ms makes three
  // seconds, where 600 ms alone would add none.
  time.AdvanceMs(600);
  clock->TimerFired();
  EXPECT_EQ(clock->SecondsBox()->Text(), "03");
  // An hour of timer firings, however irregular, counts an hour.
  for (int i = 0; i < 12000; ++i) {
    // 6000 firings of 390 ms and 6000 of 210 ms make 3,600,000 ms, exactly one hour on top of the
    // three seconds shown.
    time.AdvanceMs(i % 2 ? 210 : 390);
    clock->TimerFired();
  }
  EXPECT_EQ(Shown(), QStringList({"01", "00", "03"}));
  clock->Stop();
  time.AdvanceMs(5000);
  clock->TimerFired();
  EXPECT_EQ(clock->SecondsBox()->Text(), "03");
}

TEST_F(Clock, StoppingOnTheAlertEndsTheCatchingUp) {
  TVirtualClock time;
  owner.onMessage = [&](uint32_t msg, WParam, LParam) {
    if (msg == WM_CLOCKALERT) clock->Stop();
  };
  SetClockCountdown(clock, 1.0 / 86400);
  clock->Start();
  // Ten ticks fall due in one firing. The first reaches zero, the second alerts, and the Stop
  // inside the handler must cancel the other eight, so exactly one alert is recorded.
  time.AdvanceMs(10000);
  clock->TimerFired();
  EXPECT_EQ(owner.Take(), (Msgs{{WM_CLOCKALERT, 5, 0}}));
  EXPECT_FALSE(clock->Running());
}

TEST_F(Clock, HintFollowsTheLanguage) {
  LanguageGuard french(0);
  clock->Start();
  // The language changes while the clock runs, so the running hint 423 has to be fetched again
  // without a Start or Stop.
  InterfaceLanguage = 1;
  AnnounceLanguageChange(&owner);
  EXPECT_EQ(clock->toolTip(), EnglishMessageText(423));
}

// ---- pause window

TEST(PauseWindow, CentredWithItsTextsAndEndsOnce) {
  TScreenOverride screen(QSize(1024, 768));
  LanguageGuard english(1);
  TTestWindow owner;
  QPointer<TForm_Suspend> pause = new TForm_Suspend(&owner);
  // Centred on the 1024 x 768 screen: (1024 - 344) / 2 = 340 and (768 - 201) / 2 = 283, rounded
  // down.
  EXPECT_EQ(pause->geometry(), QRect(340, 283, 344, 201));
  EXPECT_EQ(pause->windowTitle(), "Session suspended");
  EXPECT_EQ(pause->Label1()->text(), EnglishMessageText(420));
  EXPECT_EQ(pause->Label2()->text(), EnglishMessageText(421));
  EXPECT_EQ(pause->Label3()->text(), EnglishMessageText(422));
  EXPECT_EQ(pause->BitBtnResume()->Caption(), "Resume");
  pause->show();
  testing::Click(pause->BitBtnResume());
  // Closing by the button is followed by a loss of activation, which would end the pause by
  // itself. The owner must still get a single message.
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(pause, &deactivate);
  EXPECT_EQ(owner.Take(), (Msgs{{WM_PAUSEENDED, 0, 0}}));
  // The window deletes itself through a deferred delete, which has to be flushed by hand as no
  // event loop runs here. The QPointer then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pause.isNull());
}

TEST(PauseWindow, LosingTheFocusEndsThePause) {
  TTestWindow owner;
  QPointer<TForm_Suspend> pause = TForm_Suspend::ShowPause(&owner);
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(pause, &deactivate);
  EXPECT_EQ(owner.Take(), (Msgs{{WM_PAUSEENDED, 0, 0}}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pause.isNull());
}

}  // namespace
}  // namespace vocaris
