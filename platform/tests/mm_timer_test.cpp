/*
 * Tests timers, sleeping, thread priority and the pause gate. Most timer tests install a virtual
 * clock first, so that time moves only when the test advances it and due callbacks can be checked
 * exactly. The others use real threads and real time, with loose bounds.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/mm_timer.h"

namespace vocaris {
namespace {

TEST(MmTimer, PeriodicTicksFollowTheirFixedStartUnderAVirtualClock) {
  TVirtualClock clock;
  std::vector<int64_t> ticks;
  const TimerId id = TimeSetEvent(10, true, [&] { ticks.push_back(ClockMicros()); });
  clock.AdvanceMs(35);
  // Each tick sees its own due time, not the 35 ms the clock was moved to.
  EXPECT_EQ(ticks, (std::vector<int64_t>{10000, 20000, 30000}));
  // Reaches 39999 microseconds, one short of the fourth tick.
  clock.AdvanceMicros(4999);
  EXPECT_EQ(ticks.size(), 3u);
  clock.AdvanceMicros(1);
  EXPECT_EQ(ticks.back(), 40000);
  TimeKillEvent(id);
  clock.AdvanceMs(100);
  EXPECT_EQ(ticks.size(), 4u);
  // 35 + 5 + 100 ms.
  EXPECT_EQ(TimeGetTime(), 140u);
}

TEST(MmTimer, OneShotTimersRunOnceInTimeOrder) {
  TVirtualClock clock;
  std::vector<int> order;
  TimeSetEvent(30, false, [&] { order.push_back(30); });
  TimeSetEvent(10, false, [&] { order.push_back(10); });
  const TimerId cancelled = TimeSetEvent(20, false, [&] { order.push_back(20); });
  TimeKillEvent(cancelled);
  clock.AdvanceMs(100);
  EXPECT_EQ(order, (std::vector<int>{10, 30}));
}

TEST(MmTimer, SleepersWaitForTheVirtualTime) {
  TVirtualClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    SleepMs(250);
    woke = true;
  });
  // The sleeper must be waiting before time moves; otherwise its 250 ms would start from a later
  // moment.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.AdvanceMs(249);
  EXPECT_FALSE(woke);
  clock.AdvanceMs(1);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(MmTimer, RealTimersTickWithoutDriftAndStopWhenKilled) {
  // The real clock: only an ordering check and a loose bound, no exact timing.
  std::atomic<int> ticks{0};
  std::atomic<int64_t> last{0};
  const int64_t start = ClockMicros();
  const TimerId id = TimeSetEvent(2, true, [&] {
    last = ClockMicros();
    ++ticks;
  });
  while (ticks < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TimeKillEvent(id);
  // No callback may count after the kill returns, or the comparison below fails.
  const int after = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ticks, after);
  // Tick k is due at start + 2k ms: the 20th tick cannot come before 40 ms.
  EXPECT_GE(last - start, 40000 - 1000);
}

TEST(MmTimer, KillingATimerFromItsOwnCallbackIsAllowed) {
  TVirtualClock clock;
  int runs = 0;
  // Declared first because the callback captures it by reference; no tick can run before the clock
  // advances, so it holds the real id by then.
  TimerId id = 0;
  id = TimeSetEvent(5, true, [&] {
    ++runs;
    TimeKillEvent(id);
  });
  clock.AdvanceMs(50);
  // Ten periods fit in 50 ms, but the first run ends the timer.
  EXPECT_EQ(runs, 1);
}

TEST(MmTimer, ATimingThreadRunsInRealTimeWhenAllowedAndElseStaysAsItWas) {
  // Where real time is allowed (a privileged user, or a real-time limit) the
  // thread gets it; elsewhere the call fails quietly and changes nothing.
  std::thread worker([] {
    const bool raised = RaiseTimingThreadPriority();
    int policy = -1;
    sched_param param{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    if (raised) {
      EXPECT_EQ(policy, SCHED_FIFO);
      EXPECT_GE(param.sched_priority, 1);
      EXPECT_LE(param.sched_priority, kTimingThreadPriority);
    } else {
      EXPECT_EQ(policy, SCHED_OTHER);
    }
  });
  worker.join();
}

TEST(PauseGate, AWorkerWaitsWhileTheGateIsClosed) {
  TPauseGate gate;
  std::atomic<int> passed{0};
  // Closed before the worker exists, so it cannot slip through.
  gate.Close();
  std::thread worker([&] {
    gate.Wait();
    ++passed;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passed, 0);
  gate.Open();
  worker.join();
  EXPECT_EQ(passed, 1);
  gate.Wait();  // open: passes at once
}

}  // namespace
}  // namespace vocaris
