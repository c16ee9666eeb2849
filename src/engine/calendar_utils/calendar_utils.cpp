// Calendar arithmetic: month steps, period bounds, durations added to
// calendar values, and the public-holiday test.
#include "engine/calendar_utils/calendar_utils.h"

#include <fmt/format.h>

#include <limits>

#include "engine/error/error.h"
#include "engine/holidays/calendar.h"

namespace zelk::ops {

using values::Date;
using values::DateTime;
using values::Duration;
using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::kNanosPerDay;
using values::kNanosPerSecond;
using values::kSecondsPerDay;
using values::Time;

namespace {

// Moves dates by calendar months, finds period bounds and adds durations, throwing an
// ExpressionError where no result can be given. Durations added to a date or a datetime take one
// path: month_step narrows the months to 32 bits, add_months moves the date, and the fixed
// nanoseconds go on top of what that gave. Month arithmetic is done on a single 64-bit count of
// months, which make_date's callers split back into year, month and day.
constexpr uint32_t kMonthsPerYear = 12;
constexpr uint32_t kMonthsPerQuarter = 3;

Date make_date(int64_t year, uint32_t month, uint32_t day) {
  // Callers pass an existing day of a year the date type holds.
  return *Date::from_ymd(static_cast<int32_t>(year), month, day);
}

// The months of a duration as a month step; a step beyond 32 bits is an
// overflow rather than a range error, whatever the date.
int32_t month_step(const Duration& duration) {
  if (duration.months < std::numeric_limits<int32_t>::min() || duration.months > std::numeric_limits<int32_t>::max())
    throw ExpressionError::overflow();
  return static_cast<int32_t>(duration.months);
}

// Rounds toward negative infinity where plain division rounds toward zero: -1 over 12 gives -1,
// not 0. The month index add_months takes from the remainder therefore stays within 0 to 11 for
// negative totals too.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a % b < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

ExpressionError outside_range(std::string_view what) {
  return ExpressionError(fmt::format("The resulting {} is outside the valid range.", what));
}

Date add_months(Date date, int32_t months) {
  const values::YearMonthDay start = date.ymd();
  const int64_t total = int64_t{start.year} * kMonthsPerYear + (start.month - 1) + months;
  const int64_t year = floor_div(total, kMonthsPerYear);
  // Tested for a step of 0 as well, so adding days alone still fails when the starting date lies
  // outside these years.
  if (year < kFirstMonthStepYear || year > kLastMonthStepYear) throw outside_range("date");
  const auto month = static_cast<uint32_t>(total - year * kMonthsPerYear) + 1;
  const uint32_t target_length = values::days_in_month(year, month);
  const bool was_month_end = start.day == values::days_in_month(start.year, start.month);
  // 28 Feb 2023 plus 12 months totals 24289, which is year 2024, month 2; the start was a month's
  // last day, so the day becomes 29.
  const uint32_t day = was_month_end || start.day > target_length ? target_length : start.day;
  return make_date(year, month, day);
}

Date start_of_month(Date date) {
  const values::YearMonthDay d = date.ymd();
  return make_date(d.year, d.month, 1);
}

Date end_of_month(Date date) {
  const values::YearMonthDay d = date.ymd();
  return make_date(d.year, d.month, values::days_in_month(d.year, d.month));
}

Date start_of_quarter(Date date) {
  const values::YearMonthDay d = date.ymd();
  // August gives 8 - 7 % 3 = 7, so July.
  return make_date(d.year, d.month - (d.month - 1) % kMonthsPerQuarter, 1);
}

Date end_of_quarter(Date date) {
  const values::YearMonthDay d = date.ymd();
  const uint32_t last_month = d.month - (d.month - 1) % kMonthsPerQuarter + (kMonthsPerQuarter - 1);
  return make_date(d.year, last_month, values::days_in_month(d.year, last_month));
}

Date start_of_year(Date date) { return make_date(date.year(), 1, 1); }

Date end_of_year(Date date) { return make_date(date.year(), kMonthsPerYear, 31); }

bool is_public_holiday(Date date) {
  // active() hands back its own reference before the calendar's year cache
  // is locked, so the two locks are never held together.
  return holidays::active()->is_holiday(date);
}

Date add_duration_to_date(Date date, const Duration& duration) {
  if (duration.nanos % kNanosPerDay != 0)
    throw ExpressionError::with_category("A date cannot hold hours; use a datetime.", ErrorCategory::Value);
  const int32_t months = month_step(duration);
  // Months before days matters: 30 Jan 2023 plus a month and a day is 28 Feb, then 1 Mar; days
  // first would end on 28 Feb.
  const Date stepped = add_months(date, months);
  const i128 days = duration.nanos / kNanosPerDay;
  constexpr int64_t kMaxSpanDays = kMaxTimeSpanSeconds / kSecondsPerDay;
  std::optional<Date> result;
  // The bound is checked while the count is still 128 bits wide, since the cast to 64 bits could
  // change a larger one. A count beyond it leaves the result empty and meets the same error as a
  // failed addition.
  if (days >= -kMaxSpanDays && days <= kMaxSpanDays) result = stepped.checked_add_days(static_cast<int64_t>(days));
  // Unlike the range error add_months throws, this one carries the Value category.
  if (!result) throw outside_range("date").category_if_unset(ErrorCategory::Value);
  return *result;
}

Time add_duration_to_time(Time time, const Duration& duration) {
  if (duration.months != 0)
    throw ExpressionError::with_category("Calendar months or years cannot be added to a clock time.",
                                         ErrorCategory::Value);
  return time.wrapping_add(duration.nanos);
}

DateTime add_duration_to_datetime(const DateTime& datetime, const Duration& duration) {
  const int32_t months = month_step(duration);
  const DateTime stepped{add_months(datetime.date, months), datetime.time};
  // Whole seconds rounded down; the fraction left over is never negative.
  i128 seconds = duration.nanos / kNanosPerSecond;
  // Division truncates toward zero, so -1.5 seconds gives -1 with a negative remainder and is
  // corrected to -2. The seconds serve only the bound below; the addition uses the exact
  // nanoseconds.
  if (duration.nanos % kNanosPerSecond < 0) seconds -= 1;
  std::optional<DateTime> result;
  if (seconds >= -kMaxTimeSpanSeconds && seconds <= kMaxTimeSpanSeconds) result = stepped.checked_add(duration.nanos);
  if (!result) throw outside_range("datetime").category_if_unset(ErrorCategory::Value);
  return *result;
}

}  // namespace zelk::ops
