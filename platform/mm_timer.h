#pragma once
// Time for the sound layer: a millisecond clock, sleeps, and periodic or
// one-shot timers with 1 ms resolution running on a timer thread.
//
// The clock is process-wide and can be replaced by a virtual clock in tests:
// then sleeps and timers wait until the test advances the time, so timing is
// judged without waiting on the wall clock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace vocaris {

// Milliseconds since the clock started (wraps like a 32-bit counter).
uint32_t TimeGetTime();
// Microseconds since the clock started.
int64_t ClockMicros();
// Sleeps the calling thread until the clock reaches the time (microseconds).
void SleepUntilMicros(int64_t when);
void SleepMs(uint32_t ms);
// The same, ending early once *abort is true and WakeSleepers() was called;
// false when it ended early.
bool SleepUntilMicros(int64_t when, const std::atomic<bool>& abort);
void WakeSleepers();

// Gives the calling thread (a timer or player thread) real-time scheduling
// where the user may have it, so a busy machine does not make it late;
// elsewhere it quietly stays at normal priority. True when raised.
bool RaiseTimingThreadPriority();
// The real-time priority asked for (what a comparison should run at).
constexpr int kTimingThreadPriority = 20;

// A clock that only moves when told to.
class TVirtualClock {
public:
  TVirtualClock();   // installs itself as the process clock, at time 0
  ~TVirtualClock();  // gives the real clock back
  int64_t NowMicros() const;
  void AdvanceMs(int64_t ms);
  // Sleepers due on the way wake, and have left their sleep, before it returns.
  void AdvanceMicros(int64_t us);
  // Blocks until at least `count` threads sleep on this clock (up to a
  // generous real-time limit); lets a test step a worker deterministically.
  bool WaitForSleepers(int count);
  int Sleepers() const;

private:
  friend void SleepUntilMicros(int64_t);
  friend bool SleepUntilMicros(int64_t, const std::atomic<bool>&);
  friend void WakeSleepers();
  bool Sleep(int64_t when, const std::atomic<bool>* abort);
  // Moves to `t` and waits until every sleeper due by then has woken.
  void MoveTo(int64_t t);
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_ = 0;
  std::multiset<int64_t> deadlines_;  // of the threads sleeping now
};

// Timers: a callback run on the timer thread once after `delayMs`, or every
// `periodMs` from the moment the timer was set. Periodic ticks are scheduled
// from that fixed start (start + k x period), so they do not drift.
using TimerId = uint32_t;
TimerId TimeSetEvent(uint32_t delayMs, bool periodic, std::function<void()> callback);
// Cancels a timer; when it returns, its callback is not running and will not
// run again (unless called from that very callback).
void TimeKillEvent(TimerId id);

// A cooperative pause for worker threads: the worker calls Wait() between
// notes; while the gate is closed it waits there.
class TPauseGate {
public:
  void Close();
  void Open();
  bool IsClosed() const { return closed_.load(); }
  void Wait();

private:
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::condition_variable opened_;
};

}  // namespace vocaris
