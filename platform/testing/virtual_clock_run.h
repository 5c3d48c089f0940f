#pragma once
// Tests driven by a virtual clock: the interface thread's events handled
// after each millisecond, up to a moment of that clock.

#include <QCoreApplication>
#include <cstdint>

#include "platform/mm_timer.h"

namespace vocaris::testing {

inline void RunClockTo(TVirtualClock& clock, int64_t ms) {
  while (clock.NowMicros() < ms * 1000) {
    QCoreApplication::processEvents();
    clock.AdvanceMs(1);
  }
  QCoreApplication::processEvents();
}

}  // namespace vocaris::testing
