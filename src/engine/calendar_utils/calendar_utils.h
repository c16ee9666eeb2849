// Calendar arithmetic shared by the date and time operators, the date
// built-ins and the calendar module: month steps with the month-end rule,
// the bounds of months, quarters and years, durations (calendar months plus
// fixed nanoseconds) added to dates, times of day and date-times, and the
// public-holiday test. Failures are thrown as ExpressionError.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/error/error.h"
#include "engine/values/date_time.h"
#include "engine/values/duration.h"

namespace zelk::ops {

// Month steps stay within these years; the date type itself reaches further,
// which only the addition of fixed days and nanoseconds can use.
inline constexpr int32_t kFirstMonthStepYear = 1;
inline constexpr int32_t kLastMonthStepYear = 9999;
// The largest span, in whole seconds either way, that may be added to a date
// or a date-time in one step.
inline constexpr int64_t kMaxTimeSpanSeconds = 9'223'372'036'854'775;

// "The resulting date is outside the valid range." ("date") and its
// date-time twin, with no category: a step past the calendar's ends.
values::ExpressionError outside_range(std::string_view what);

// The date `months` calendar months later (earlier when negative). The last
// day of a month maps to the last day of the target month, and a day past the
// target month's end is clamped to it: 28 Feb 2023 + 1 month is 31 Mar 2023,
// 30 Jan + 1 month is the end of February. Fails (no category) when the
// resulting year leaves 1..9999.
values::Date add_months(values::Date date, int32_t months);

// Period bounds in the date's own year.
values::Date start_of_month(values::Date date);
values::Date end_of_month(values::Date date);
values::Date start_of_quarter(values::Date date);
values::Date end_of_quarter(values::Date date);
values::Date start_of_year(values::Date date);
values::Date end_of_year(values::Date date);

// Whether the date is a public holiday (observed days included) of the
// holiday calendar in effect.
bool is_public_holiday(values::Date date);

// Months first (with the month-end rule), then the whole days. Fails when
// the nanoseconds are not whole days, the months need more than 32 bits or
// the result leaves the valid range.
values::Date add_duration_to_date(values::Date date, const values::Duration& duration);
// Wraps around midnight, dropping whole days; refuses calendar months.
values::Time add_duration_to_time(values::Time time, const values::Duration& duration);
// Months to the date part first, then the exact nanoseconds.
values::DateTime add_duration_to_datetime(const values::DateTime& datetime, const values::Duration& duration);

}  // namespace zelk::ops
