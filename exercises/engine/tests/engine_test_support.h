#pragma once
// Scripted random draws and a fixed clock for the engine tests.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

#include "exercises/engine/exercise_engine.h"
#include "foundation/date_time.h"

namespace vocaris::testing {

// Hands out the queued draws in order and records the range of each draw.
class ScriptedDraws {
public:
  ScriptedDraws() = default;
  ScriptedDraws(std::initializer_list<int> draws) : draws_(draws) {}
  void Queue(std::initializer_list<int> draws) { draws_.insert(draws_.end(), draws); }
  TRandomSource Source() {
    return [this](int k) {
      ranges.push_back(k);
      if (draws_.empty()) {
        ADD_FAILURE() << "an unscripted draw of random " << k;
        return 0;
      }
      const int d = draws_.front();
      draws_.pop_front();
      return d;
    };
  }
  bool Exhausted() const { return draws_.empty(); }
  std::vector<int> ranges;

private:
  std::deque<int> draws_;
};

// The process clock stands at a given date-time for the test's life.
class FixedClock {
public:
  explicit FixedClock(TDateTime at) : now_(at) {
    SetClockForTesting([this] { return now_; });
  }
  ~FixedClock() { SetClockForTesting(nullptr); }
  void Set(TDateTime at) { now_ = at; }
  void AdvanceSeconds(double s) { now_ += s / 86400.0; }

private:
  TDateTime now_;
};

}  // namespace vocaris::testing
