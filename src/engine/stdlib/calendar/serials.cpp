// Date-times from numbers: spreadsheet serial days (with the phantom
// 29 February 1900 the 1900 date system counts) and Unix epoch seconds.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/error/error.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/values/powers_of_ten.h"

namespace zelk::stdlib::calendar {

using values::Date;
using values::DateTime;
using values::Decimal;
using values::ErrorCategory;
using values::throw_error;
using values::Time;
using values::u128;

namespace {

// Serial 60 stands for 1900-02-29, which never was: serials below it count
// from 1899-12-31, serials above it from 1899-12-30.
constexpr int64_t kPhantomLeapDay = 60;
constexpr int64_t kDaysBeforeSerialOne = values::days_from_civil(1899, 12, 31);
constexpr int64_t kDaysBeforeSerialSixtyOne = values::days_from_civil(1899, 12, 30);

[[noreturn]] void serial_out_of_range() {
  throw_error(ErrorCategory::Value, "calendar::from_serial's serial is out of range.");
}

// A fraction of a day (0 <= f < 1) in nanoseconds, rounded half to even.
// A day is 864 * 10^11 ns, so f * day = mantissa * 864 / 10^(scale - 11),
// computed exactly: the mantissa is below 10^28, the product below 2^128.
int64_t day_fraction_nanos(const Decimal& fraction) {
  constexpr uint32_t kDayExponent = 11;
  constexpr u128 kDayDigits = 864;
  const u128 scaled = fraction.mantissa() * kDayDigits;
  if (fraction.scale() <= kDayExponent)
    return static_cast<int64_t>(scaled * values::kU128Pow10[kDayExponent - fraction.scale()]);
  const u128 divisor = values::kU128Pow10[fraction.scale() - kDayExponent];
  u128 nanos = scaled / divisor;
  const u128 rest = scaled % divisor;
  if (2 * rest > divisor || (2 * rest == divisor && nanos % 2 == 1)) ++nanos;
  return static_cast<int64_t>(nanos);
}

// Division and remainder rounding toward negative infinity (b > 0); the
// remainder is never negative.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
constexpr int64_t floor_mod(int64_t a, int64_t b) { return a % b < 0 ? a % b + b : a % b; }

// floor(x) as a 64-bit integer, held at the 64-bit limits beyond them.
int64_t saturating_floor(double x) {
  const double down = std::floor(x);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (down >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  if (down < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(down);
}

}  // namespace

DateTime from_serial(const Decimal& serial) {
  const Decimal floor = serial.floor();
  const std::optional<int64_t> whole = floor.to_i64();
  if (!whole) serial_out_of_range();
  if (*whole == kPhantomLeapDay)
    throw_error(ErrorCategory::Value, "Serial 60 is Excel's 1900-02-29, a date that never existed.");
  if (*whole < 1) throw_error(ErrorCategory::Value, "Excel serial dates start at 1 (1900-01-01).");
  // whole >= 1 and the offsets are negative, so the sum cannot overflow.
  const std::optional<Date> date =
      Date::from_days((*whole < kPhantomLeapDay ? kDaysBeforeSerialOne : kDaysBeforeSerialSixtyOne) + *whole);
  if (!date) serial_out_of_range();
  // Nearly a whole day rounds up to the next midnight; checked_add carries it.
  const std::optional<DateTime> result = DateTime{*date, Time()}.checked_add(day_fraction_nanos(*serial.checked_sub(floor)));
  if (!result) serial_out_of_range();
  return *result;
}

DateTime from_epoch(double seconds) {
  const int64_t whole = saturating_floor(seconds);
  const int64_t day = floor_div(whole, values::kSecondsPerDay);
  const auto second_of_day = static_cast<uint32_t>(floor_mod(whole, values::kSecondsPerDay));
  // The fraction is exact in binary; only the scaling to nanoseconds rounds.
  const double nanos = std::round((seconds - std::floor(seconds)) * 1e9);
  const auto limited = static_cast<uint32_t>(std::clamp(nanos, 0.0, double{std::numeric_limits<uint32_t>::max()}));
  // Past the end of a second only a leap second (at second 59) holds it.
  const std::optional<Date> date = Date::from_days(day);
  const std::optional<Time> time = Time::from_seconds_nanos(second_of_day, limited);
  if (!date || !time) throw_error(ErrorCategory::Value, "calendar::from_epoch's seconds are out of range.");
  return DateTime{*date, *time};
}

}  // namespace zelk::stdlib::calendar
