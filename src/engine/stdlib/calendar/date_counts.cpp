// Counting between dates the way spreadsheets do: month lengths, year
// fractions under the five day-count bases, datedif's units, week numbers
// and the bounds of weeks, months, quarters and years.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/error/error.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::stdlib::calendar {

using values::Date;
using values::Decimal;
using values::ErrorCategory;
using values::throw_error;
using values::YearMonthDay;

namespace {

constexpr int64_t kDaysPer360Year = 360;
constexpr int64_t kDaysPer30Month = 30;
constexpr int64_t kMonthsPerYear = 12;

// Both operands are small exact integers or quotients of them, and every
// divisor is positive, so the quotient always exists.
Decimal quotient(const Decimal& a, const Decimal& b) { return *a.checked_div(b); }
Decimal quotient(int64_t a, int64_t b) { return quotient(Decimal::from_i64(a), Decimal::from_i64(b)); }

bool is_last_of_february(const YearMonthDay& d) { return d.month == 2 && d.day == values::days_in_month(d.year, 2); }

// Years of 360 days, months of 30, from the day numbers of a 30/360 rule.
Decimal thirty_360(const YearMonthDay& a, const YearMonthDay& b, int64_t e1, int64_t e2) {
  const int64_t days = (int64_t{b.year} - a.year) * kDaysPer360Year +
                       (int64_t{b.month} - int64_t{a.month}) * kDaysPer30Month + (e2 - e1);
  return quotient(days, kDaysPer360Year);
}

Decimal thirty_360_us(const YearMonthDay& a, const YearMonthDay& b) {
  int64_t e1 = a.day;
  int64_t e2 = b.day;
  const bool february_end = is_last_of_february(a);
  if (february_end && is_last_of_february(b)) e2 = 30;
  if (february_end) e1 = 30;
  if (b.day == 31 && (a.day == 30 || a.day == 31 || february_end)) e2 = 30;
  if (a.day == 31) e1 = 30;
  return thirty_360(a, b, e1, e2);
}

// Days over the length of the year, or over the mean length of the years
// the span touches.
Decimal actual_actual(Date from, Date to) {
  const int64_t days = to.days_since(from);
  const int32_t y1 = from.year();
  const int32_t y2 = to.year();
  if (y1 == y2) return quotient(days, values::days_in_year(y1));
  const int64_t years_length = values::days_from_civil(int64_t{y2} + 1, 1, 1) - values::days_from_civil(y1, 1, 1);
  const Decimal mean_length = quotient(years_length, int64_t{y2} - y1 + 1);
  return quotient(Decimal::from_i64(days), mean_length);
}

}  // namespace

int64_t month_length(int64_t year, int64_t month) {
  const bool fits = year >= std::numeric_limits<int32_t>::min() && year <= std::numeric_limits<int32_t>::max() &&
                    month >= 0 && month <= std::numeric_limits<uint32_t>::max();
  if (!fits || !Date::from_ymd(static_cast<int32_t>(year), static_cast<uint32_t>(month), 1))
    throw_error(ErrorCategory::Value, fmt::format("There is no month {} in year {}.", month, year));
  return values::days_in_month(year, static_cast<uint32_t>(month));
}

Decimal yearfrac(Date start, Date end, int64_t basis) {
  const Date from = std::min(start, end);
  const Date to = std::max(start, end);
  const YearMonthDay a = from.ymd();
  const YearMonthDay b = to.ymd();
  Decimal years;
  switch (basis) {
    case 0: years = thirty_360_us(a, b); break;
    case 1: years = actual_actual(from, to); break;
    case 2: years = quotient(to.days_since(from), 360); break;
    case 3: years = quotient(to.days_since(from), 365); break;
    case 4: years = thirty_360(a, b, std::min<int64_t>(a.day, 30), std::min<int64_t>(b.day, 30)); break;
    default: throw_error(ErrorCategory::Value, "calendar::yearfrac's basis must be 0 to 4.");
  }
  return years.normalize();
}

int64_t datedif(Date start, Date end, std::string_view unit) {
  if (start > end) throw_error(ErrorCategory::Value, "calendar::datedif's start comes after its end.");
  const YearMonthDay a = start.ymd();
  const YearMonthDay b = end.ymd();
  // Whole months; at most about 6.3 million over the date range, so every
  // multiple of it below fits a 32-bit month step.
  const int64_t months = (int64_t{b.year} - a.year) * kMonthsPerYear + (int64_t{b.month} - int64_t{a.month}) -
                         (b.day < a.day ? 1 : 0);
  const std::string upper = values::unicode::to_upper(unit);
  if (upper == "D") return end.days_since(start);
  if (upper == "M") return months;
  if (upper == "Y") return months / kMonthsPerYear;
  if (upper == "YM") return months % kMonthsPerYear;
  if (upper == "YD")
    return end.days_since(ops::add_months(start, static_cast<int32_t>(months / kMonthsPerYear * kMonthsPerYear)));
  if (upper == "MD") return end.days_since(ops::add_months(start, static_cast<int32_t>(months)));
  throw_error(ErrorCategory::Value, fmt::format("calendar::datedif's unit must be Y, M, D, YM, YD or MD, not {}.",
                                                values::debug_quoted(upper)));
}

int64_t weeknum(Date date, bool monday_start) {
  // 1 January exists in every year of the range.
  const uint32_t first_weekday = Date::from_ymd(date.year(), 1, 1)->weekday_from_monday();
  const int64_t offset = monday_start ? first_weekday : (first_weekday + 1) % 7;
  return (date.ordinal() + offset - 1) / 7 + 1;
}

Date period(Date date, std::string_view unit, Bound bound) {
  const std::string lower = values::unicode::to_lower(unit);
  const bool start = bound == Bound::Start;
  if (lower == "week") {
    const int64_t weekday = date.weekday_from_monday();
    const std::optional<Date> day = date.checked_add_days(start ? -weekday : 6 - weekday);
    if (!day) throw ops::outside_range("date");
    return *day;
  }
  if (lower == "month") return start ? ops::start_of_month(date) : ops::end_of_month(date);
  if (lower == "quarter") return start ? ops::start_of_quarter(date) : ops::end_of_quarter(date);
  if (lower == "year") return start ? ops::start_of_year(date) : ops::end_of_year(date);
  throw_error(ErrorCategory::Value, fmt::format("A period is \"week\", \"month\", \"quarter\" or \"year\", not {}.",
                                                values::debug_quoted(lower)));
}

}  // namespace zelk::stdlib::calendar
