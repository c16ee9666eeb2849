// Month steps with the month-end rule, period bounds and durations added to
// dates, times and date-times.
#include "engine/calendar_utils/calendar_utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/error/error.h"
#include "engine/holidays/calendar.h"
#include "engine/values/date_time_format.h"

namespace zelk::ops {
namespace {

using values::Date;
using values::DateTime;
using values::Duration;
using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::kNanosPerDay;
using values::Time;

// Checks calendar arithmetic through tables of cases: stepping a date by months, finding the
// bounds of its month, quarter and year, asking whether it is a holiday, and adding durations to
// dates, clock times and date-times. Small parsers turn case text into values, and a wrapper turns
// a thrown error into an optional so that its message and category can be compared. Durations
// carry months and nanoseconds separately, and the expected results follow from applying the
// months first. The holiday test swaps the calendar in force inside a block, so it relies on that
// scope ending before its last check.
constexpr int64_t kNanosPerHour = int64_t{3600} * 1'000'000'000;

// Text that does not parse marks the test as failed but does not stop it: the caller goes on with
// a default Date, so later mismatches in the same case may only be a result of the bad literal.
Date date(std::string_view text) {
  auto d = values::parse_date(text, "%Y-%m-%d");
  EXPECT_TRUE(d) << text;
  return d.value_or(Date{});
}
Time time(std::string_view text) {
  auto t = values::parse_time(text, "%H:%M:%S%.f");
  EXPECT_TRUE(t) << text;
  return t.value_or(Time{});
}
DateTime datetime(std::string_view text) {
  auto t = values::parse_datetime(text, "%Y-%m-%dT%H:%M:%S%.f");
  EXPECT_TRUE(t) << text;
  return t.value_or(DateTime{});
}
// Leaves the display unit unset, since these tests compare only the calendar result.
Duration span(int64_t months, i128 nanos) { return Duration{months, nanos, std::nullopt}; }

// The error a call throws, or none.
template <class F>
std::optional<ExpressionError> error_of(F&& f) {
  // Only ExpressionError is turned into a value. Any other exception passes through and fails the
  // test in GoogleTest, so a wrong error type cannot be mistaken for an expected failure.
  try {
    f();
  } catch (const ExpressionError& e) {
    // Returns a copy, which outlives the handler, so callers can inspect the message and category
    // afterwards.
    return e;
  }
  return std::nullopt;
}

// Shared by month steps and date additions. The category beside it tells the two apart: none when
// the month step refuses, Value when the day part leaves the range.
constexpr std::string_view kDateRange = "The resulting date is outside the valid range.";

TEST(AddMonthsTest, KeepsMonthEndsAndClampsShortMonths) {
  struct Case {
    const char* start;
    int32_t months;
    const char* expected;
  };
  // Two rules meet here. A start on the last day of its month lands on the last day of the target,
  // so 2023-02-28 plus 1 gives 03-31, not 03-28. Another day is kept unless the target is too
  // short, so 2023-01-30 plus 1 gives 02-28. The long step back counts months from year 0: 9999 *
  // 12 + 11 = 119999, less 119987 leaves 12, which is January of year 1.
  const Case cases[] = {
      {"2023-01-31", 1, "2023-02-28"},       {"2024-01-31", 1, "2024-02-29"},   {"2024-02-29", 12, "2025-02-28"},
      {"2025-02-28", 12, "2026-02-28"},      {"2023-02-28", 1, "2023-03-31"},   {"2023-04-30", 1, "2023-05-31"},
      {"2023-01-30", 1, "2023-02-28"},       {"2024-01-30", 1, "2024-02-29"},   {"2024-03-31", -1, "2024-02-29"},
      {"2023-03-30", -1, "2023-02-28"},      {"2024-01-15", 0, "2024-01-15"},   {"2024-01-15", -13, "2022-12-15"},
      {"2024-11-30", 3, "2025-02-28"},       {"2024-02-29", -12, "2023-02-28"}, {"0001-01-01", 0, "0001-01-01"},
      {"9999-12-15", -119987, "0001-01-15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + std::to_string(c.months));
    EXPECT_EQ(add_months(date(c.start), c.months), date(c.expected));
  }
}

TEST(AddMonthsTest, RefusesYearsOutsideOneToNineThousand) {
  struct Case {
    const char* start;
    int32_t months;
  };
  // The first two rows step just past either end, into year 10000 and year 0. The int32_t limits
  // check that a huge step is refused and does not wrap: 2024 * 12 = 24288 months plus the maximum
  // no longer fits in 32 bits.
  const Case cases[] = {{"9999-12-15", 1},
                        {"0001-01-15", -1},
                        {"2024-01-01", std::numeric_limits<int32_t>::max()},
                        {"2024-01-01", std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + std::to_string(c.months));
    auto e = error_of([&] { add_months(date(c.start), c.months); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, kDateRange);
    EXPECT_FALSE(e->category);
  }
  // A year the date type holds but month steps do not: not even 0 months.
  const Date year_zero = *Date::from_ymd(0, 6, 1);
  // A step of 0 must still run the range check, so a shortcut that returns the date unchanged for
  // 0 months would break this.
  EXPECT_TRUE(error_of([&] { add_months(year_zero, 0); }));
}

TEST(PeriodBoundsTest, MonthsQuartersAndYears) {
  struct Case {
    const char* day;
    const char* som;
    const char* eom;
    const char* soq;
    const char* eoq;
  };
  // The years 2100 and 2000 test the century rule: 2100 is not a leap year and February ends on
  // the 28th, while 2000 divides by 400 and keeps the 29th. Days that are already a bound, such as
  // 2024-12-31, must map to themselves.
  const Case cases[] = {
      {"2024-05-05", "2024-05-01", "2024-05-31", "2024-04-01", "2024-06-30"},
      {"2024-12-31", "2024-12-01", "2024-12-31", "2024-10-01", "2024-12-31"},
      {"2100-02-10", "2100-02-01", "2100-02-28", "2100-01-01", "2100-03-31"},
      {"2000-02-10", "2000-02-01", "2000-02-29", "2000-01-01", "2000-03-31"},
      {"2023-09-30", "2023-09-01", "2023-09-30", "2023-07-01", "2023-09-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    const Date d = date(c.day);
    EXPECT_EQ(start_of_month(d), date(c.som));
    EXPECT_EQ(end_of_month(d), date(c.eom));
    EXPECT_EQ(start_of_quarter(d), date(c.soq));
    EXPECT_EQ(end_of_quarter(d), date(c.eoq));
    // Taking the first four characters as the year works because the table holds only four-digit
    // years.
    EXPECT_EQ(start_of_year(d).to_string(), std::string(c.day).substr(0, 4) + "-01-01");
    EXPECT_EQ(end_of_year(d).to_string(), std::string(c.day).substr(0, 4) + "-12-31");
  }
  // The bounds work across the whole range of the date type.
  EXPECT_EQ(end_of_year(Date::max()), Date::max());
  // Together with the next check this fixes the smallest date as January 1 of year -262144.
  // Finding a period's end by way of the first day of the next period would leave the type's range
  // at the largest date.
  EXPECT_EQ(start_of_year(Date::min()), Date::min());
  EXPECT_EQ(end_of_quarter(Date::min()).to_string(), "-262144-03-31");
}

TEST(PublicHolidayTest, AsksTheCalendarInForce) {
  // The built-in calendar, observed substitutes included.
  EXPECT_TRUE(is_public_holiday(date("2024-12-25")));
  // December 25, 2022 was a Sunday, so the Monday after it counts as well.
  EXPECT_TRUE(is_public_holiday(date("2022-12-26")));
  EXPECT_FALSE(is_public_holiday(date("2025-02-01")));
  {
    // The parsed calendar replaces the built-in one and does not add to it, which is why December
    // 25 stops being a holiday inside this block.
    const holidays::ScopedCalendar scoped(std::make_shared<const holidays::Calendar>(
        holidays::Calendar::parse("[[holiday]]\nname = \"Mid\"\ndate = \"06-15\"\n", "t.toml")));
    EXPECT_TRUE(is_public_holiday(date("2024-06-15")));
    EXPECT_FALSE(is_public_holiday(date("2024-12-25")));
  }
  // The scoped object is gone by now, so the built-in calendar must be back in force.
  EXPECT_TRUE(is_public_holiday(date("2024-12-25")));
}

TEST(AddDurationToDateTest, MonthsBeforeDays) {
  struct Case {
    const char* start;
    Duration duration;
    const char* expected;
  };
  // In the first row January 31 plus a month clamps to February 28, and the extra day then gives
  // March 1. 48 hours is accepted because it is exactly two days. The day part may reach year
  // 10000, which a month step may not.
  const Case cases[] = {
      {"2023-01-31", span(1, kNanosPerDay), "2023-03-01"},   {"2024-01-31", span(1, 0), "2024-02-29"},
      {"2024-01-31", span(0, -kNanosPerDay), "2024-01-30"},  {"2024-03-10", span(0, 48 * kNanosPerHour), "2024-03-12"},
      {"9999-12-31", span(0, kNanosPerDay), "+10000-01-01"}, {"2024-03-10", span(0, 0), "2024-03-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(add_duration_to_date(date(c.start), c.duration).to_string(), c.expected);
  }
}

TEST(AddDurationToDateTest, Failures) {
  struct Case {
    const char* name;
    Date start;
    Duration duration;
    std::string_view message;
    std::optional<ErrorCategory> category;
  };
  const Date day = *Date::from_ymd(2024, 1, 1);
  // This is 4 * (2^63 - 1) = 2^65 - 4 days. Cut to 64 bits it would become -4 and give a
  // believable date four days earlier, so the count has to be checked before it is narrowed.
  const i128 huge_days = i128{std::numeric_limits<int64_t>::max()} * 4 * kNanosPerDay;
  // 36 hours must fail and not be cut to one day, as 12 hours would be lost. 2^40 months is a
  // multiple of 2^32, so narrowing it to 32 bits would give 0 and silently add nothing. The last
  // row shows that an empty duration still goes through the month step's year check.
  const Case cases[] = {
      {"12 hours", day, span(0, 12 * kNanosPerHour), "A date cannot hold hours; use a datetime.", ErrorCategory::Value},
      {"36 hours", day, span(0, 36 * kNanosPerHour), "A date cannot hold hours; use a datetime.", ErrorCategory::Value},
      {"2^40 months", day, span(int64_t{1} << 40, 0), values::kOverflowMessage, ErrorCategory::Overflow},
      {"past the month steps", *Date::from_ymd(9999, 12, 15), span(1, 0), kDateRange, std::nullopt},
      {"past the date type", day, span(0, i128{200'000'000} * kNanosPerDay), kDateRange, ErrorCategory::Value},
      {"past 64-bit days", day, span(0, huge_days), kDateRange, ErrorCategory::Value},
      {"year 10000 takes nothing", *Date::from_ymd(10000, 1, 1), span(0, 0), kDateRange, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = error_of([&] { add_duration_to_date(c.start, c.duration); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, c.message);
    EXPECT_EQ(e->category, c.category);
  }
}

TEST(AddDurationToTimeTest, WrapsAroundMidnight) {
  struct Case {
    const char* start;
    i128 nanos;
    const char* expected;
  };
  // The result is the remainder over whole days, brought back to zero or above, so one correction
  // by a day is not enough. For the last row, 2^126 nanoseconds leaves 18:50:57.942052864 after
  // whole days; taking that from 12:00 and adding a day gives 17:09:02.057947136.
  const Case cases[] = {
      {"23:30:00", kNanosPerHour, "00:30:00"},
      {"10:00:00", 25 * kNanosPerHour, "11:00:00"},
      {"01:00:00", -2 * kNanosPerHour, "23:00:00"},
      {"23:59:59.5", 1'000'000'000, "00:00:00.500"},
      {"00:00:00", -1, "23:59:59.999999999"},
      {"12:00:00", 0, "12:00:00"},
      {"12:00:00", -i128{1} << 126, "17:09:02.057947136"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(add_duration_to_time(time(c.start), span(0, c.nanos)).to_string(), c.expected);
  }
  // One month is refused outright, as it has no fixed length that could be wrapped into a day.
  auto e = error_of([&] { add_duration_to_time(time("10:00:00"), span(1, 0)); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Calendar months or years cannot be added to a clock time.");
  EXPECT_EQ(e->category, ErrorCategory::Value);
}

TEST(AddDurationToDatetimeTest, MonthsThenExactNanoseconds) {
  struct Case {
    const char* start;
    Duration duration;
    const char* expected;
  };
  // Unlike a date, a date-time keeps the part of a day: January 31 10:00 plus a month is February
  // 29 10:00, and 36 hours later it is March 1 22:00. The last two rows borrow across midnight
  // into the leap day.
  const Case cases[] = {
      {"2024-01-31T10:00:00", span(1, 36 * kNanosPerHour), "2024-03-01T22:00:00"},
      {"2024-01-31T10:00:00", span(-1, 0), "2023-12-31T10:00:00"},
      {"2024-03-01T00:00:00", span(0, -1), "2024-02-29T23:59:59.999999999"},
      {"2024-03-01T00:00:00.25", span(0, -500'000'000), "2024-02-29T23:59:59.750"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(add_duration_to_datetime(datetime(c.start), c.duration).to_string(), c.expected);
  }
}

TEST(AddDurationToDatetimeTest, Failures) {
  const DateTime start = datetime("2024-01-01T00:00:00");
  auto overflow = error_of([&] { add_duration_to_datetime(start, span(int64_t{1} << 40, 0)); });
  ASSERT_TRUE(overflow);
  EXPECT_EQ(overflow->category, ErrorCategory::Overflow);

  auto months = error_of([&] { add_duration_to_datetime(datetime("9999-12-15T00:00:00"), span(1, 0)); });
  ASSERT_TRUE(months);
  EXPECT_EQ(months->message, kDateRange);
  // The month step's own error comes through unchanged, without a category, although the range
  // errors below carry Value.
  EXPECT_FALSE(months->category);

  // The first amount is 109.5 million days, about 299,800 years, which is a countable number of
  // days but too far for the type. The second is about 1.5 * 10^22 days, more than 64 bits can
  // count. Both must end in the same error.
  for (i128 nanos : {i128{300'000} * 365 * kNanosPerDay, -(i128{1} << 120)}) {
    auto e = error_of([&] { add_duration_to_datetime(start, span(0, nanos)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "The resulting datetime is outside the valid range.");
    EXPECT_EQ(e->category, ErrorCategory::Value);
  }
}

}  // namespace
}  // namespace zelk::ops
