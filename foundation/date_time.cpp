/*
 * Converts between calendar fields, QDateTime and day counts; the QDateTime forms go through
 * EncodeDateTime and DecodeDateTime, which do the arithmetic. Now takes its value from one
 * replaceable clock shared by the program.
 */
#include "foundation/date_time.h"

#include "foundation/numbers.h"

namespace vocaris {

namespace {
constexpr int64_t kMsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);
std::function<TDateTime()> g_clock;
}  // namespace

DecodedDateTime DecodeDateTime(TDateTime value) {
  // Rounding comes before the split so that a carry reaches the day: 1.9999999999 becomes day 2 at
  // 00:00, not day 1 at 24:00.
  const int64_t total = Round(value * kMsPerDay);
  const int64_t days = total / kMsPerDay;  // truncates toward zero, like the stored format
  int64_t ms = total % kMsPerDay;
  // The sign belongs to the day alone: -1.25 is day -1 with 21600000 ms left, so 29 December 1899
  // at 06:00.
  if (ms < 0) ms = -ms;
  const QDate date = kEpoch.addDays(days);
  DecodedDateTime d;
  d.year = date.year();
  d.month = date.month();
  d.day = date.day();
  d.dayOfWeek = date.dayOfWeek();
  d.hour = static_cast<int>(ms / 3600000);
  d.minute = static_cast<int>(ms / 60000 % 60);
  d.second = static_cast<int>(ms / 1000 % 60);
  d.msec = static_cast<int>(ms % 1000);
  return d;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const double days = static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
  const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
  // Before the epoch the time moves the count further from zero, as decoding expects: day -1 at
  // 06:00 gives -1.25, not -0.75.
  return days >= 0 ? days + time : days - time;
}

TDateTime ToDateTime(const QDateTime& value) {
  const QTime t = value.time();
  const QDate d = value.date();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime ToQDateTime(TDateTime value) {
  const DecodedDateTime d = DecodeDateTime(value);
  return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.msec));
}

TDateTime Now() { return g_clock ? g_clock() : ToDateTime(QDateTime::currentDateTime()); }

void SetClockForTesting(std::function<TDateTime()> clock) { g_clock = std::move(clock); }

}  // namespace vocaris
