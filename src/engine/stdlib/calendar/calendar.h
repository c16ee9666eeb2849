// The calendar module: working days against the holiday calendar in force,
// month steps, year fractions and date differences the way spreadsheets
// count them, period bounds, week numbers, spreadsheet serials and epoch
// seconds as date-times, and a month laid out as a table of weeks. Part of
// the module is written in the language (`source`); the rest are the native
// members of `members`.
//
// The kernels below are what the members run once their arguments are
// read; each throws its refusal as an ExpressionError without a position
// (the call's position is added by the evaluator).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/stdlib/module_member.h"
#include "engine/values/date_time.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::calendar {

// The twelve native members, in declaration order: days_in_month,
// month_grid, edate, workday, networkdays, yearfrac, datedif, weeknum,
// period_start, period_end, from_serial, from_epoch.
Members members();

// The module's text in the language (is_weekend, is_business_day,
// next_business_day, previous_business_day, is_working_day,
// next_working_day, fiscal_quarter and their tests).
std::string_view source();

// The longest walk of workday and networkdays, in days either way.
inline constexpr int64_t kMaxWorkingDaySpan = 100'000;

// 28..31 days; "There is no month {} in year {}." (Value) when the year and
// month name no month of the date type.
int64_t month_length(int64_t year, int64_t month);

// The date `days` working days after (before, when negative) `start`:
// Saturdays, Sundays and the public holidays of the calendar in force do
// not count; 0 gives `start` itself whatever day it is.
values::Date workday(values::Date start, int64_t days);
// The working days from `start` to `end`, both included; negative when
// `end` comes first.
int64_t networkdays(values::Date start, values::Date end);

// The years between two dates under a day-count basis 0..4 (30/360 US,
// actual/actual, actual/360, actual/365, 30/360 European), never negative
// and normalised.
values::Decimal yearfrac(values::Date start, values::Date end, int64_t basis);

// The difference from `start` to `end` in the unit "Y", "M", "D", "YM",
// "YD" or "MD" (matched in upper case): whole years, whole months, days,
// months beyond the years, days beyond the years, days beyond the months.
int64_t datedif(values::Date start, values::Date end, std::string_view unit);

// The week of the year (1 for the week holding 1 January), weeks starting on
// Sunday or on Monday.
int64_t weeknum(values::Date date, bool monday_start);

enum class Bound { Start, End };
// The first or last day of the week (Monday to Sunday), month, quarter or
// year holding the date; `unit` is matched in lower case.
values::Date period(values::Date date, std::string_view unit, Bound bound);

// A spreadsheet serial (1 is 1900-01-01, with its phantom 29 February at
// 60) as a date-time, the fraction of the day to the nearest nanosecond.
values::DateTime from_serial(const values::Decimal& serial);
// Seconds since 1970-01-01T00:00:00 as a date-time.
values::DateTime from_epoch(double seconds);

// The seven month-grid column names from the week start on.
std::array<std::string_view, 7> columns(bool sunday_start);

// The month_grid member, whose check reads its week start from the call.
ModuleMember month_grid_member();

}  // namespace zelk::stdlib::calendar
