/*
 * Provides one microsecond clock for the process, with sleeps, timers and a pause gate built on
 * it. While a TVirtualClock exists, g_virtual redirects the clock and the sleeps to it, and timer
 * callbacks run on the thread that advances it; otherwise they run on the queue's own thread. Lock
 * order is the queue's mutex first, then the virtual clock's, because the queue reads and moves
 * the clock while locked.
 */
#include "platform/mm_timer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace vocaris {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Zero point of real time: sleeps and timer waits turn microseconds back into a steady_clock time
// by adding them to this.
const SteadyClock::time_point g_start = SteadyClock::now();
std::atomic<TVirtualClock*> g_virtual{nullptr};

int64_t RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - g_start).count();
}

struct Timer {
  int64_t start;   // microseconds
  int64_t period;  // microseconds; 0 for a one-shot timer
  int64_t ticks;   // ticks run so far
  std::function<void()> callback;
  // Counted from `start`, not from the last run, so late callbacks cause no drift. With start
  // 5000, period 2000 and 3 ticks run, the next is due at 5000 + 2000 * 4 = 13000.
  int64_t Due() const { return start + (period ? period * (ticks + 1) : 0); }
};

// All timers of the process. In real time a thread runs them; under a
// virtual clock they run while the test advances the clock.
class TimerQueue {
public:
  ~TimerQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock so that Run cannot miss it between testing quit_ and starting to wait.
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  TimerId Add(int64_t delayUs, bool periodic, std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    const TimerId id = ++lastId_;
    const int64_t now = ClockMicros();
    // A one-shot timer is due at start + delay: keep the delay in `start`.
    timers_[id] = periodic ? Timer{now, std::max<int64_t>(delayUs, 1000), 0, std::move(callback)}
                           : Timer{now + delayUs, 0, 0, std::move(callback)};
    // The thread starts with the first timer. It blocks on mutex_ until Add returns, so it finds
    // the timer in the map.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return id;
  }

  // Once this returns, the callback is neither running nor due to run again, except when called
  // from inside a callback. The caller must not hold a lock that the callback needs, or both wait
  // forever.
  void Kill(TimerId id) {
    std::unique_lock<std::mutex> lock(mutex_);
    timers_.erase(id);
    // Wait for a running callback of this timer, unless we are inside it.
    if (std::this_thread::get_id() != runner_)
      idle_.wait(lock, [&] { return running_ != id; });
    changed_.notify_all();
  }

  // Runs every timer due at or before `until`, in time order, moving the
  // virtual clock to each due time first.
  void RunDueUntil(int64_t until, const std::function<void(int64_t)>& setNow) {
    for (;;) {
      std::function<void()> callback;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Searched afresh for each tick, since a callback may add or kill timers. From 0 to 5000,
        // a timer of period 2000 runs at 2000 and 4000; its next tick at 6000 ends the loop.
        auto next = Earliest();
        if (next == timers_.end() || next->second.Due() > until) return;
        setNow(next->second.Due());
        callback = TakeTick(next, lock);
      }
      callback();
      Finish();
    }
  }

private:
  using Map = std::map<TimerId, Timer>;

  Map::iterator Earliest() {
    auto best = timers_.end();
    // The strict comparison lets the lowest id, the timer added first, win when due times are
    // equal.
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (best == timers_.end() || it->second.Due() < best->second.Due()) best = it;
    return best;
  }

  // Marks a tick as running and returns its callback; a one-shot timer is
  // removed, a periodic one counts the tick.
  std::function<void()> TakeTick(Map::iterator it, std::unique_lock<std::mutex>&) {
    running_ = it->first;
    runner_ = std::this_thread::get_id();
    // A copy, because the map entry may be erased below, or by Kill while the callback runs.
    std::function<void()> callback = it->second.callback;
    if (it->second.period == 0)
      timers_.erase(it);
    else
      ++it->second.ticks;
    return callback;
  }

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 means no callback is running; Add hands out ids from 1.
    running_ = 0;
    runner_ = std::thread::id();
    idle_.notify_all();
  }

  void Run() {
    RaiseTimingThreadPriority();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (g_virtual.load() != nullptr) {  // the test's clock runs the timers
        // Polls, because installing or destroying a virtual clock does not signal this condition.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      auto next = Earliest();
      if (next == timers_.end()) {
        changed_.wait(lock);
        continue;
      }
      const int64_t due = next->second.Due();
      if (RealMicros() < due) {
        // Add and Kill cut this wait short; the loop then picks the earliest timer again.
        changed_.wait_until(lock, g_start + std::chrono::microseconds(due));
        continue;
      }
      std::function<void()> callback = TakeTick(next, lock);
      // Unlocked during the callback so that it can itself add or kill timers.
      lock.unlock();
      callback();
      Finish();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_, idle_;
  Map timers_;
  TimerId lastId_ = 0;
  TimerId running_ = 0;
  std::thread::id runner_;
  bool quit_ = false;
  std::thread thread_;
};

TimerQueue& Timers() {
  static TimerQueue queue;
  return queue;
}

}  // namespace

bool RaiseTimingThreadPriority() {
  // Without the right to the priority asked for, the user's own real-time
  // limit (RLIMIT_RTPRIO) may still allow a lower one.
  int priority = std::min(kTimingThreadPriority, sched_get_priority_max(SCHED_FIFO));
  for (int attempt = 0; attempt < 2; ++attempt) {
    sched_param param{};
    param.sched_priority = priority;
    if (priority > 0 && pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0 || int(limit.rlim_cur) >= priority) break;
    // Second try with the soft limit: if 50 was refused and the limit is 20, ask for 20.
    priority = int(limit.rlim_cur);
  }
  return false;
}

int64_t ClockMicros() {
  TVirtualClock* v = g_virtual.load();
  return v ? v->NowMicros() : RealMicros();
}

// Wraps to 0 after 2^32 ms, about 49.7 days, so compare times by unsigned difference.
uint32_t TimeGetTime() { return static_cast<uint32_t>(ClockMicros() / 1000); }

void SleepUntilMicros(int64_t when) {
  if (TVirtualClock* v = g_virtual.load()) {
    v->Sleep(when, nullptr);
    return;
  }
  std::this_thread::sleep_until(g_start + std::chrono::microseconds(when));
}

namespace {
std::mutex g_sleepMutex;
std::condition_variable g_sleepWake;
}  // namespace

// False when `abort` is set, even if the time was reached. Set the flag before calling
// WakeSleepers, which makes each sleeper test its own flag again.
bool SleepUntilMicros(int64_t when, const std::atomic<bool>& abort) {
  if (TVirtualClock* v = g_virtual.load()) return v->Sleep(when, &abort);
  std::unique_lock<std::mutex> lock(g_sleepMutex);
  g_sleepWake.wait_until(lock, g_start + std::chrono::microseconds(when), [&] { return abort.load(); });
  return !abort.load();
}

void WakeSleepers() {
  {
    // Looks idle but matters: a sleeper that has tested its flag and not yet begun waiting holds
    // this mutex, so the notify cannot fall in between.
    std::lock_guard<std::mutex> lock(g_sleepMutex);
  }
  g_sleepWake.notify_all();
  if (TVirtualClock* v = g_virtual.load()) {
    std::lock_guard<std::mutex> lock(v->mutex_);
    v->changed_.notify_all();
  }
}

// Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, too large for 32 bits.
void SleepMs(uint32_t ms) { SleepUntilMicros(ClockMicros() + int64_t(ms) * 1000); }

TVirtualClock::TVirtualClock() { g_virtual.store(this); }

TVirtualClock::~TVirtualClock() {
  g_virtual.store(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = INT64_MAX / 2;  // release any sleeper (without waiting for them)
  changed_.notify_all();
}

int64_t TVirtualClock::NowMicros() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void TVirtualClock::AdvanceMs(int64_t ms) { AdvanceMicros(ms * 1000); }

// The clock never moves back here. After moving it, waits up to 10 real seconds until the sleepers
// now due have left Sleep, so they are awake before the next step.
void TVirtualClock::MoveTo(int64_t t) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (t > now_) now_ = t;
  changed_.notify_all();
  changed_.wait_for(lock, std::chrono::seconds(10),
                    [&] { return deadlines_.empty() || *deadlines_.begin() > now_; });
}

void TVirtualClock::AdvanceMicros(int64_t us) {
  const int64_t target = NowMicros() + us;
  Timers().RunDueUntil(target, [this](int64_t t) { MoveTo(t); });
  // Covers the stretch after the last tick. Time jumps from tick to tick, so a sleeper due between
  // two ticks wakes at the later one.
  MoveTo(target);
}

bool TVirtualClock::Sleep(int64_t when, const std::atomic<bool>* abort) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Each sleeper has its own entry, even for equal times, and erases just that one. The first
  // notify serves WaitForSleepers, the second MoveTo.
  auto mine = deadlines_.insert(when);
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= when || (abort && abort->load()); });
  deadlines_.erase(mine);
  changed_.notify_all();
  return !(abort && abort->load());
}

int TVirtualClock::Sleepers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(deadlines_.size());
}

// Call before advancing, so that the threads under test are already asleep. False if fewer than
// `count` are after 10 real seconds.
bool TVirtualClock::WaitForSleepers(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return static_cast<int>(deadlines_.size()) >= count; });
}

// Timers share one thread, so a slow callback delays the others. A periodic delay below 1 ms is
// raised to 1 ms.
TimerId TimeSetEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) {
  return Timers().Add(int64_t(delayMs) * 1000, periodic, std::move(callback));
}

void TimeKillEvent(TimerId id) { Timers().Kill(id); }

void TPauseGate::Close() { closed_ = true; }

void TPauseGate::Open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changed under the lock so that a thread about to block in Wait does not miss the notify.
    closed_ = false;
  }
  opened_.notify_all();
}

void TPauseGate::Wait() {
  // An open gate costs no lock. If it closes again before a waiter wakes, that waiter keeps
  // waiting.
  if (!closed_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  opened_.wait(lock, [&] { return !closed_.load(); });
}

}  // namespace vocaris
