#pragma once
// Date-times as day counts: days since 30 December 1899, the time of day as
// the fraction, the form the suite does its arithmetic on.

#include <QDateTime>
#include <cstdint>
#include <functional>

namespace vocaris {

using TDateTime = double;

struct DecodedDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int dayOfWeek = 7;  // 1 Monday .. 7 Sunday
};

// Splits to the millisecond, rounding to the nearest one.
DecodedDateTime DecodeDateTime(TDateTime value);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
TDateTime ToDateTime(const QDateTime& value);  // local time
QDateTime ToQDateTime(TDateTime value);

// The current local date-time; tests replace the clock.
TDateTime Now();
void SetClockForTesting(std::function<TDateTime()> clock);  // empty restores the real clock

}  // namespace vocaris
