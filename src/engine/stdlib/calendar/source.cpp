// The calendar module's text in the language. Its test blocks are parsed
// with it but never run on import; tests/scripts/stdlib/calendar.zelk holds
// the same expectations.
#include "engine/stdlib/calendar/calendar.h"

namespace zelk::stdlib::calendar {

namespace {

// Holds the calendar module's weekday, working-day and fiscal-quarter functions as program text,
// which source() hands out. WEEKDAY counts from 0 on Monday, so next_business_day adds 3 days on a
// Friday and previous_business_day takes 3 off on a Monday. next_working_day steps to the next
// weekday and calls itself until is_working_day accepts the date; its example reaches 2026-01-05
// only when the calendar in force lists both 2026-01-01 and 2026-01-02. fiscal_quarter adds 12
// before the modulus so that months before the start stay non-negative: January with a July start
// gives (1 - 7 + 12) % 12 = 6, quarter 3.
constexpr std::string_view kSource = R"zelk(//! Working days, month steps, year fractions and date differences, the way
//! spreadsheets count them. Public holidays come from the holiday calendar
//! in force (the project's holidays.toml, or the built-in one).
//! import "calendar" as calendar

/// Whether `d` falls on a Saturday or a Sunday.
/// ```zelk
/// is_weekend(2026-10-03)
/// // => TRUE
/// ```
fn is_weekend(d: date) -> boolean = d::WEEKDAY == 5 or d::WEEKDAY == 6

/// Whether `d` is a weekday, Monday to Friday; holidays are not looked at.
/// ```zelk
/// is_business_day(2026-10-04)
/// // => FALSE
/// ```
fn is_business_day(d: date) -> boolean = not is_weekend(d)

/// The next weekday after `d`, never `d` itself.
/// ```zelk
/// next_business_day(2026-10-02)
/// // => 2026-10-05
/// ```
fn next_business_day(d: date) -> date = if d::WEEKDAY == 4 then d + 3d else if d::WEEKDAY == 5 then d + 2d else d + 1d

/// The last weekday before `d`, never `d` itself.
/// ```zelk
/// previous_business_day(2026-10-05)
/// // => 2026-10-02
/// ```
fn previous_business_day(d: date) -> date = if d::WEEKDAY == 0 then d - 3d else if d::WEEKDAY == 6 then d - 2d else d - 1d

/// Whether `d` is a weekday that is not a public holiday.
/// ```zelk
/// is_working_day(2026-01-01)
/// // => FALSE
/// ```
fn is_working_day(d: date) -> boolean = is_business_day(d) and not is_public_holiday(d)

/// The next working day after `d`: weekends and public holidays are skipped.
/// ```zelk
/// next_working_day(2025-12-31)
/// // => 2026-01-05
/// ```
/// Spreadsheet: WORKDAY(d, 1) with the holidays listed.
fn next_working_day(d: date) -> date do
  let n = next_business_day(d)
  if is_working_day(n) then n else next_working_day(n)
end

/// The quarter, 1 to 4, of a fiscal year that starts in month
/// `fiscal_year_start_month` (1 gives the calendar quarters).
/// ```zelk
/// fiscal_quarter(2026-10-15, 7)
/// // => 2
/// ```
fn fiscal_quarter(d: date, fiscal_year_start_month: int) -> int = ((d::MONTH - fiscal_year_start_month + 12) % 12) // 3 + 1

test "business days skip weekends" do
  expect is_weekend(2026-10-03)
  expect not is_business_day(2026-10-04)
  expect next_business_day(2026-10-02) == 2026-10-05
end

test "working days skip weekends and public holidays" do
  expect is_working_day(2026-01-05)
  expect not is_working_day(2026-01-01)
  expect not is_working_day(2026-01-03)
  expect next_working_day(2025-12-31) == 2026-01-05
  expect next_working_day(2026-01-05) == 2026-01-06
end

test "fiscal quarters count from the fiscal year's start" do
  expect fiscal_quarter(2026-10-15, 7) == 2
  expect fiscal_quarter(2026-01-15, 1) == 1
end
)zelk";

}  // namespace

// The view points into a string literal, so it stays valid for the whole run and needs no owner.
// The literal ends at the first closing parenthesis followed by zelk and a quote, so the text must
// not contain that sequence.
std::string_view source() { return kSource; }

}  // namespace zelk::stdlib::calendar
