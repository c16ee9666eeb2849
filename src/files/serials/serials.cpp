// Serial numbers: whole days from the epoch, the seconds of the day over
// 86400 and the nanoseconds over the nanoseconds of a day; read back to the
// millisecond.
#include "files/serials/serials.h"

#include <cmath>

namespace zelk::serials {

namespace {

using values::kNanosPerDay;
using values::kSecondsPerDay;

// The 1900 system's serials count from 1899-12-30 from its leap day on.
constexpr int64_t kEpoch1900 = values::days_from_civil(1899, 12, 30);
constexpr int64_t kEpoch1904 = values::days_from_civil(1904, 1, 1);
// The serial of 1900-02-29, which the 1900 system counts and no calendar has.
constexpr int64_t kLeapDay1900 = 60;
constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kNanosPerMilli = 1'000'000;
// Serials convert up to the end of year 9999 (2,958,465 is 9999-12-31 in the
// 1900 system); from this one on they stay numbers.
constexpr double kLastSerial = 2'958'466.0;

// The days the serials hold: serial 1 to the last day of year 9999.
constexpr int64_t kFirstHeldDay = values::days_from_civil(1900, 1, 1);
constexpr int64_t kLastHeldDay = values::days_from_civil(9999, 12, 31);

double day_fraction(values::Time time) {
  return static_cast<double>(time.seconds_since_midnight()) / static_cast<double>(kSecondsPerDay) +
         static_cast<double>(time.nanos()) / static_cast<double>(kNanosPerDay);
}

}  // namespace

bool holds(values::Date date) {
  const int64_t day = date.days_since_epoch();
  return day >= kFirstHeldDay && day <= kLastHeldDay;
}

double date_serial(values::Date date) {
  const int64_t days = date.days_since_epoch() - kEpoch1900;
  // Before the leap day the serials run one behind the days from 1899-12-30.
  return static_cast<double>(days > kLeapDay1900 ? days : days - 1);
}

double datetime_serial(const values::DateTime& datetime) { return date_serial(datetime.date) + day_fraction(datetime.time); }

double time_serial(values::Time time) { return day_fraction(time); }

std::optional<double> duration_days(const values::Duration& duration) {
  if (duration.months != 0) return std::nullopt;
  return static_cast<double>(duration.nanos) / static_cast<double>(kNanosPerDay);
}

std::optional<values::Duration> duration_of_days(double days) {
  // Past 2^53 milliseconds a double no longer counts each one.
  constexpr double kMostMillis = 9'007'199'254'740'992.0;
  const double millis = std::round(days * static_cast<double>(kMillisPerDay));
  if (!(std::fabs(millis) < kMostMillis)) return std::nullopt;
  return values::Duration{0, static_cast<values::i128>(static_cast<int64_t>(millis)) * kNanosPerMilli, std::nullopt};
}

std::optional<Moment> moment_of(double serial, bool date1904) {
  if (!(serial >= 0 && serial < kLastSerial)) return std::nullopt;
  const int64_t millis = std::llround(serial * static_cast<double>(kMillisPerDay));
  Moment moment{millis / kMillisPerDay, {}, millis % kMillisPerDay};
  if (!date1904 && moment.days == kLeapDay1900) {
    moment.date = {1900, 2, 29};
    return moment;
  }
  int64_t day = date1904 ? kEpoch1904 + moment.days : kEpoch1900 + moment.days;
  if (!date1904 && moment.days < kLeapDay1900) ++day;
  moment.date = values::Date::from_days(day)->ymd();
  return moment;
}

}  // namespace zelk::serials
